// What the relation plots, the Loop View and `vireonix plot` draw when the recording has fewer
// loops than a relation's fit needs: the first one, two and three beats of the bundled recording.
// A least-squares line needs two included loops (dP/dt max and PRSW against EDV, the Loop View's
// linear ESPVR and its exponential EDPVR through two points); the PVA plots need PVA values,
// which under the exponential EDPVR the render draws need three loops. A relation without its fit
// has no line and no equation, and no note that an equation is left out (there is none); with it,
// its line in the relation's colour and its equation (or, where the plot is too small, its
// note). Each window is drawn alone at 400x300 and 96 DPI, its line calls and texts observed.
// Whatever the fit, every included loop is a point where its values lie on the plot's axes, read
// from the axes' own labels, once the plot has the data to show: the dP/dt, PRSW and saline plots
// count a single loop record as too little and keep their axes' home range.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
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
#include "platform/images/image_codecs.h"
#include "platform/win/gdi/gdi.h"
#include "testsuite/imagecheck/golden.h"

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

// The loops of the fixtures as `vireonix analyze` lists them in loops.tsv (first beats of the
// bundled recording; Vp is 0, so the saline plot's Ves is the loop's).
struct LoopValues {
  double ved, ves, pes, sw, dpdtMax, pva;  // pva NaN: the column is empty
};
const std::vector<LoopValues>& FixtureLoops(int loops) {
  constexpr double kNone = NAN;
  static const std::vector<LoopValues> one = {
      {56.0112991, 13.9591999, 71.6185989, 2507.98924, 6199.80029, kNone}};
  static const std::vector<LoopValues> two = {
      {56.0112991, 13.9591999, 71.6185989, 2507.98924, 6199.80029, kNone},
      {56.1211014, 13.6619997, 70.5783005, 2510.17864, 6185.00146, kNone}};
  static const std::vector<LoopValues> three = {
      {56.0112991, 13.9591999, 71.6185989, 2507.98924, 6199.80029, 3002.14117},
      {56.1211014, 13.6619997, 70.5783005, 2510.17864, 6185.00146, 3004.10083},
      {56.1796989, 13.9398003, 72.0102997, 2511.06016, 6240.90186, 3009.76741}};
  return loops == 1 ? one : loops == 2 ? two : three;
}

// The marker colour of the loops' points (0x000000E1), with the antialiasing of the cross.
bool PointColour(COLORREF c) {
  return GetRValue(c) >= 150 && GetGValue(c) <= 90 && GetBValue(c) <= 90;
}

// A numeric axis label as drawn on the picture's own surface: its value and centre.
struct Label {
  double value;
  double cx, cy;
  LONG top, right;
};

// A linear map value -> pixel through the labels of one axis (the first and the last).
bool AxisMap(const std::vector<Label>& labels, bool horizontal, double& a, double& b) {
  if (labels.size() < 2) return false;
  const Label& p = labels.front();
  const Label& q = labels.back();
  const double pp = horizontal ? p.cx : p.cy, qp = horizontal ? q.cx : q.cy;
  if (q.value == p.value) return false;
  a = (qp - pp) / (q.value - p.value);
  b = pp - a * p.value;
  return true;
}

TEST_P(FewLoops, EveryIncludedLoopIsAPointWhereItsValuesLieOnTheAxes) {
  const int loops = GetParam();
  struct Plot {
    const char* window;
    double LoopValues::*x;
    double LoopValues::*y;
    int shown;  // the loop records the plot needs before it scales its axes to the data
  };
  const Plot plots[] = {{"prsw", &LoopValues::ved, &LoopValues::sw, 2},
                        {"dpdt", &LoopValues::ved, &LoopValues::dpdtMax, 2},
                        {"saline", &LoopValues::ved, &LoopValues::ves, 2},
                        {"pva-edv", &LoopValues::ved, &LoopValues::pva, 1},
                        {"pva-esp", &LoopValues::pes, &LoopValues::pva, 1}};
  for (const Plot& plot : plots) {
    SCOPED_TRACE(std::string(plot.window) + ", " + std::to_string(loops) + " loops");
    std::vector<Label> labels;
    gdi::SetOpObserver([&](const gdi::Op& op, gdi::DcKind kind, const gdi::Surface* target) {
      if (op.kind != gdi::OpKind::kText || kind == gdi::DcKind::kMemory || target == nullptr ||
          target->width != 320 || target->height != 240 || op.text.empty())
        return;
      const std::string text = Utf16ToUtf8(op.text);
      std::size_t used = 0;
      double value = 0;
      try {
        value = std::stod(text, &used);
      } catch (...) {
        return;
      }
      if (used != text.size()) return;
      const LONG left = op.rect.left + op.surfaceOrigin.x, right = op.rect.right + op.surfaceOrigin.x;
      const LONG top = op.rect.top + op.surfaceOrigin.y, bottom = op.rect.bottom + op.surfaceOrigin.y;
      labels.push_back({value, (left + right) / 2.0, (top + bottom) / 2.0, top, right});
    });
    Vireonix::RenderOptions options;
    options.analysis.recording = recording_;
    options.analysis.outDir = dir_ / "points";
    options.names = {plot.window};
    options.width = 320;
    options.height = 240;
    options.dpi = 96;
    std::ostringstream out, err;
    const int code = Vireonix::RunRender(options, CARDYX_MODULE_PATH, out, err, false);
    gdi::SetOpObserver(nullptr);
    ASSERT_EQ(code, 0) << err.str();
    std::ifstream file(dir_ / "points" / (std::string(plot.window) + ".png"), std::ios::binary);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(file)),
                                          std::istreambuf_iterator<char>());
    const auto picture = img::DecodePng(bytes);
    ASSERT_TRUE(picture.has_value());
    imagecheck::WritePicture(*picture, "few_loops_points_" + std::string(plot.window) + "_" +
                                           std::to_string(loops));
    // The labels of the horizontal axis share their top, those of the vertical axis their right
    // edge (the last paint's labels count: a window may paint more than once).
    std::map<LONG, std::vector<Label>> byTop, byRight;
    for (const Label& l : labels) {
      byTop[l.top].push_back(l);
      byRight[l.right].push_back(l);
    }
    std::vector<Label> xs, ys;
    for (auto& [top, row] : byTop)
      if (row.size() >= 3 && row.size() > xs.size() && row.front().cx != row.back().cx) xs = row;
    for (auto& [right, column] : byRight)
      if (column.size() >= 3 && column.size() > ys.size() && column.front().cy != column.back().cy)
        ys = column;
    int expected = 0;
    for (const LoopValues& loop : FixtureLoops(loops)) expected += std::isnan(loop.*plot.y) ? 0 : 1;
    if (expected == 0 || loops < plot.shown) {
      // No loop has the value (PVA needs the ESPVR and EDPVR to meet), or a single loop record,
      // which the dP/dt, PRSW and saline plots count as not enough data to show: their axes keep
      // their home range and no point stands in the plot.
      int marked = 0;
      for (int y = 0; y < picture->height; ++y)
        for (int x = 0; x < picture->width; ++x) marked += PointColour(picture->ColorAt(x, y)) ? 1 : 0;
      EXPECT_EQ(marked, 0);
      continue;
    }
    double ax = 0, bx = 0, ay = 0, by = 0;
    ASSERT_TRUE(AxisMap(xs, true, ax, bx) && AxisMap(ys, false, ay, by))
        << xs.size() << " x labels, " << ys.size() << " y labels";
    // The axes are a range around the points, not 0 to 1: the labels span more than nothing
    // and hold every point's value.
    for (const LoopValues& loop : FixtureLoops(loops)) {
      const double px = ax * (loop.*plot.x) + bx, py = ay * (loop.*plot.y) + by;
      SCOPED_TRACE("point (" + std::to_string(loop.*plot.x) + ", " + std::to_string(loop.*plot.y) +
                   ") expected at (" + std::to_string(px) + ", " + std::to_string(py) + ")");
      EXPECT_GT(px, xs.front().cx - 60);
      EXPECT_LT(px, xs.back().cx + 60);
      // The marker is a cross of a few pixels: its colour within 3 pixels of the spot.
      int found = 0;
      for (int y = static_cast<int>(std::lround(py)) - 3; y <= std::lround(py) + 3; ++y)
        for (int x = static_cast<int>(std::lround(px)) - 3; x <= std::lround(px) + 3; ++x)
          if (x >= 0 && y >= 0 && x < picture->width && y < picture->height)
            found += PointColour(picture->ColorAt(x, y)) ? 1 : 0;
      EXPECT_GE(found, 3);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Beats, FewLoops, ::testing::Values(1, 2, 3),
                         [](const auto& info) { return std::to_string(info.param) + "Loops"; });

}  // namespace
}  // namespace few_loops_relations_test
