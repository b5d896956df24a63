// What the relation plots, the Loop View and `vireonix plot` draw when the recording has fewer
// loops than a relation's fit needs: the first one, two and three beats of the bundled recording.
// A least-squares line needs two included loops (dP/dt max and PRSW against EDV, the Loop View's
// linear ESPVR and its exponential EDPVR through two points); the PVA plots need PVA values,
// which under the exponential EDPVR the render draws need three loops. A relation without its fit
// has no line and no equation, and no note that an equation is left out (there is none); with it,
// its line in the relation's colour and its equation (or, where the plot is too small, its
// note). Each window is drawn alone at 400x300 and 96 DPI, its line calls and texts observed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "host/cli/picture_job.h"
#include "host/cli/plot_command.h"
#include "host/cli/render_command.h"
#include "host/tests/scaled_recording.h"
#include "platform/base/utf.h"
#include "platform/win/gdi/gdi.h"

namespace few_loops_relations_test {
namespace {

namespace fs = std::filesystem;

// The fitted line's colour in the relation plots, and the Loop View's ESPVR and EDPVR.
constexpr COLORREF kRelationLine = RGB(128, 128, 128);
constexpr COLORREF kEspvrLine = RGB(200, 100, 100);
constexpr COLORREF kEdpvrLine = RGB(8, 137, 170);

struct Relation {
  const char* window;   // render's name, or "plot" for `vireonix plot`
  std::u16string name;  // the name its equation and its note start with
  COLORREF line;        // its line's colour (render only)
  int loopsForFit;      // the fewest loops that give the line and the equation
};

const std::vector<Relation>& Relations() {
  static const std::vector<Relation> relations = {{"prsw", u"PRSW", kRelationLine, 2},
                                                  {"dpdt", u"dP/dt max", kRelationLine, 2},
                                                  {"pva-edv", u"PVA", kRelationLine, 3},
                                                  {"pva-esp", u"PVA", kRelationLine, 3},
                                                  {"loop", u"ESPVR", kEspvrLine, 2},
                                                  {"loop", u"EDPVR", kEdpvrLine, 2},
                                                  {"plot", u"ESPVR", 0, 2},
                                                  {"plot", u"EDPVR", 0, 2}};
  return relations;
}

// What one drawing showed: the colours of its line calls and its texts.
struct Drawn {
  std::set<COLORREF> lineColours;
  std::vector<std::u16string> texts;
};

class FewLoops : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("few_loops_" + std::to_string(::getpid()) + "_" + std::to_string(GetParam()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    recording_ = dir_ / "beats.txt";
    // 250 samples hold one loop, 350 two, 450 three.
    HostTests::WriteRecordingHead(fs::path(CARDYX_EXAMPLES_DIR) / "mouse_lv_preload_reduction.txt",
                                  recording_, 150 + 100 * GetParam());
  }
  void TearDown() override {
    gdi::SetOpObserver(nullptr);
    Vireonix::SetScreenDpi(static_cast<unsigned>(dpi_));
    fs::remove_all(dir_);
  }

  // Draws `window` (a render name, or "plot") and records its line calls and texts.
  Drawn Draw(const std::string& window) {
    Drawn drawn;
    gdi::SetOpObserver([&](const gdi::Op& op, gdi::DcKind, const gdi::Surface*) {
      if (op.kind == gdi::OpKind::kPolyline) drawn.lineColours.insert(op.pen.color);
      if (op.kind == gdi::OpKind::kText) drawn.texts.push_back(op.text);
    });
    std::ostringstream out, err;
    int code = 0;
    if (window == "plot") {
      Vireonix::PlotOptions options;
      options.analysis.recording = recording_;
      options.analysis.outDir = dir_ / "plot";
      code = Vireonix::RunPlot(options, CARDYX_MODULE_PATH, out, err, false);
    } else {
      Vireonix::RenderOptions options;
      options.analysis.recording = recording_;
      options.analysis.outDir = dir_ / window;
      options.names = {window};
      options.width = 400;
      options.height = 300;
      options.dpi = 96;
      code = Vireonix::RunRender(options, CARDYX_MODULE_PATH, out, err, false);
    }
    gdi::SetOpObserver(nullptr);
    EXPECT_EQ(code, 0) << err.str();
    // The fixture holds the loops it is meant to.
    if (window == "plot") {
      EXPECT_NE(out.str().find("Loops plotted: " + std::to_string(GetParam()) + "\n"),
                std::string::npos)
          << out.str();
    }
    return drawn;
  }

  fs::path dir_, recording_;
  int dpi_ = gdi::ScreenCaps().dpiX;
};

// Whether `text` is the relation's equation or its note: it starts with the name and " =" (a
// relation plot's "PRSW = 19.9 * Ved …") or ":" (the Loop View's "ESPVR: Pes = …", the plot's
// legend "ESPVR: P = …", a note "ESPVR: equation left out"), or a note names it among others
// ("ESPVR, EDPVR: equations left out").
bool Names(const std::u16string& text, const std::u16string& name) {
  if (text.rfind(name + u" =", 0) == 0 || text.rfind(name + u":", 0) == 0) return true;
  const std::size_t colon = text.find(u": ");
  return colon != std::u16string::npos && text.find(u"left out") != std::u16string::npos &&
         (u", " + text.substr(0, colon) + u",").find(u", " + name + u",") != std::u16string::npos;
}

TEST_P(FewLoops, ARelationWithoutItsFitHasNoLineAndNoEquation) {
  const int loops = GetParam();
  std::map<std::string, Drawn> drawn;
  for (const Relation& r : Relations())
    if (drawn.count(r.window) == 0) drawn[r.window] = Draw(r.window);
  for (const Relation& r : Relations()) {
    const bool fitted = loops >= r.loopsForFit;
    SCOPED_TRACE(std::string(r.window) + ", " + Utf16ToUtf8(r.name) + ", " + std::to_string(loops) +
                 " loops");
    const Drawn& d = drawn[r.window];
    int named = 0;
    for (const std::u16string& text : d.texts) named += Names(text, r.name) ? 1 : 0;
    // (A window may paint more than once: its equation is drawn each time.)
    EXPECT_EQ(named > 0, fitted) << testing::PrintToString(d.texts);
    if (r.line != 0) {
      EXPECT_EQ(d.lineColours.count(r.line), fitted ? 1u : 0u);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Beats, FewLoops, ::testing::Values(1, 2, 3),
                         [](const auto& info) { return std::to_string(info.param) + "Loops"; });

}  // namespace
}  // namespace few_loops_relations_test
