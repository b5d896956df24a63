// The equations of the four relation plots and the Loop View at the smallest sizes `render` and
// `plot` take (320x240 and 400x300; 100x100 is checked for texts drawn inside the window), at 72,
// 96 and 144 DPI, over the bundled recording as recorded and with its pressures and volumes
// scaled by 1e12: each relation the picture draws shows its name, with its whole equation or a
// note that the equation is left out, and every such text lies inside the picture. (On the Loop
// View at 144 DPI and 320x240 the EDPVR equation of the scaled recording fits in no way, and was
// left out without a word.) The Loop View alone also at heights about 200, where its plot is only
// a few lines high: both equations or their notes, or one note naming both, never one over the
// other (at 144 DPI and 320x200 the EDPVR equation was dropped below the plot's bottom, its
// place taken by the ESPVR's second line). The Loop View says an equation is left out in its
// control row where the row has room, and then in no note over the loops (at 144 DPI and 320x240
// two notes hid the middle of every loop).
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "host/cli/picture_job.h"
#include "host/cli/render_command.h"
#include "host/tests/scaled_recording.h"
#include "platform/base/utf.h"
#include "platform/win/gdi/gdi.h"

namespace equation_texts_test {
namespace {

namespace fs = std::filesystem;

struct Case {
  unsigned dpi;
  int width, height;
  double magnitude;
  bool loopOnly = false;
  // False where the Loop View's plot holds no note without hiding loops: at 144 DPI and 170x200
  // it is narrower than any note ("ESPVR:" at 6 points, 29 pixels): the equations are then left
  // out, said by the row where it can. (At 260x200 the graph keeps half the view's height, and
  // its plot holds the notes.)
  bool notesFit = true;
};

std::string Name(const Case& c) {
  return std::to_string(c.dpi) + "Dpi" + std::to_string(c.width) + "x" + std::to_string(c.height) +
         (c.magnitude != 1.0 ? "Scaled" : "") + (c.loopOnly ? "Loop" : "");
}

class EquationTexts : public ::testing::TestWithParam<Case> {
 protected:
  void TearDown() override { Vireonix::SetScreenDpi(static_cast<unsigned>(dpi_)); }
  int dpi_ = gdi::ScreenCaps().dpiX;
};

TEST_P(EquationTexts, EachRelationShowsItsEquationOrSaysItIsLeftOut) {
  const Case& c = GetParam();
  const fs::path dir =
      fs::temp_directory_path() / ("equation_texts_" + std::to_string(::getpid()) + Name(c));
  fs::remove_all(dir);
  fs::create_directories(dir);
  Vireonix::RenderOptions options;
  options.analysis.recording = fs::path(CARDYX_EXAMPLES_DIR) / "mouse_lv_preload_reduction.txt";
  if (c.magnitude != 1.0) {
    HostTests::WriteScaledRecording(options.analysis.recording, dir / "scaled.txt", c.magnitude);
    options.analysis.recording = dir / "scaled.txt";
  }
  options.analysis.outDir = dir / "out";
  options.names = {"prsw", "dpdt", "pva-edv", "pva-esp", "loop"};
  if (c.loopOnly) options.names = {"loop"};
  options.width = c.width;
  options.height = c.height;
  options.dpi = c.dpi;
  // The first line of each relation's text starts with its name, then " = " (a relation plot's
  // "PRSW = 65.1 * Ved …") or ":" (the Loop View's "ESPVR: Pes = …", and every note); the two PVA
  // plots both say "PVA". One note may name several ("ESPVR, EDPVR: equations left out").
  std::map<std::u16string, int> expected = {
      {u"PRSW", 1}, {u"dP/dt max", 1}, {u"PVA", 2}, {u"ESPVR", 1}, {u"EDPVR", 1}};
  if (c.loopOnly) expected = {{u"ESPVR", 1}, {u"EDPVR", 1}};
  std::map<std::u16string, int> found;
  std::vector<std::string> outside;
  // The rows of every equation text drawn in the Loop View's picture: no two may overlap.
  std::map<const gdi::Surface*, std::vector<std::pair<RECT, std::string>>> drawn;
  std::vector<std::string> overlapping;
  std::vector<std::u16string> equationTexts;
  // The Loop View's notes stand in its control row ("Equations left out", on one line or two),
  // never on the loops; the row's note names the relations it leaves out.
  std::vector<std::string> notesOnThePlot;
  bool rowNote = false;
  gdi::SetOpObserver([&](const gdi::Op& op, gdi::DcKind, const gdi::Surface* target) {
    if (op.kind != gdi::OpKind::kText || target == nullptr) return;
    if (op.text == u"Equations left out" || op.text == u"Equation left out" ||
        op.text == u"Equations" || op.text == u"Equation")
      rowNote = true;
    if (c.loopOnly && op.text.find(u": ") != std::u16string::npos &&
        op.text.find(u"left out") != std::u16string::npos)
      notesOnThePlot.push_back(Utf16ToUtf8(op.text));
    const bool note = op.text.find(u"left out") != std::u16string::npos;
    const bool equation = op.text.find(u" = ") != std::u16string::npos;
    const std::size_t colon = op.text.find(u": ");
    const std::u16string names = note && colon != std::u16string::npos
                                     ? u", " + op.text.substr(0, colon) + u","
                                     : std::u16string();
    bool relation = false;
    for (const auto& [name, count] : expected) {
      const bool named = names.find(u", " + name + u",") != std::u16string::npos;
      if (!named && op.text.rfind(name + u":", 0) != 0 && op.text.rfind(name + u" =", 0) != 0)
        continue;
      relation = true;
      // A name with its equation ("ESPVR: Pes = …") or a note ("EDPVR: equation left out").
      if (note || equation) ++found[name];
      if (!note && !equation) outside.push_back(Utf16ToUtf8(op.text) + " (neither)");
      if (op.rect.left < 0 || op.rect.top < 0 || op.rect.right > target->width ||
          op.rect.bottom > target->height)
        outside.push_back(Utf16ToUtf8(op.text));
    }
    if (!relation && !note && !equation) return;  // not an equation's text (an axis, a control)
    if (relation || note) equationTexts.push_back(op.text);
    if (!c.loopOnly) return;  // the pictures of one run may share a surface's address
    // The same text where it stood before starts a new paint of the picture.
    auto& earlier = drawn[target];
    for (const auto& [rect, text] : earlier) {
      if (text == Utf16ToUtf8(op.text) && rect.left == op.rect.left && rect.top == op.rect.top) {
        earlier.clear();
        break;
      }
    }
    for (const auto& [rect, text] : earlier) {
      const bool rows = op.rect.top < rect.bottom && rect.top < op.rect.bottom;
      const bool columns = op.rect.left < rect.right && rect.left < op.rect.right;
      if (rows && columns) overlapping.push_back(Utf16ToUtf8(op.text) + " over " + text);
    }
    earlier.push_back({op.rect, Utf16ToUtf8(op.text)});
  });
  std::ostringstream out, err;
  const int code = Vireonix::RunRender(options, CARDYX_MODULE_PATH, out, err, false);
  gdi::SetOpObserver(nullptr);
  ASSERT_EQ(code, 0) << err.str();
  EXPECT_TRUE(outside.empty()) << testing::PrintToString(outside);
  EXPECT_TRUE(overlapping.empty()) << testing::PrintToString(overlapping);
  if (rowNote) {
    EXPECT_TRUE(notesOnThePlot.empty()) << testing::PrintToString(notesOnThePlot);
  }
  if (rowNote) found[u"ESPVR"] = found[u"EDPVR"] = 1;  // the row says what the plot left out
  if (c.width > 100 && c.notesFit) {
    for (const auto& [name, count] : expected) EXPECT_GE(found[name], count) << Utf16ToUtf8(name);
  }
  if (!c.notesFit) {
    // The plot holds no note: only the control row may say that the equations are left out.
    EXPECT_TRUE(notesOnThePlot.empty()) << testing::PrintToString(notesOnThePlot);
    for (const std::u16string& text : equationTexts)
      EXPECT_TRUE(text == u"left out" || text == u"Equations left out")
          << Utf16ToUtf8(text);  // (both relations are shown)
  }
  fs::remove_all(dir);
}

std::vector<Case> Cases() {
  std::vector<Case> cases;
  for (const unsigned dpi : {72u, 96u, 144u})
    for (const auto& [w, h] : {std::pair{100, 100}, std::pair{320, 240}, std::pair{400, 300}})
      for (const double magnitude : {1.0, 1e12}) cases.push_back({dpi, w, h, magnitude});
  for (const unsigned dpi : {96u, 144u})
    for (const int w : {320, 300, 260, 170})
      cases.push_back({dpi, w, 200, 1.0, true, !(dpi == 144u && w == 170)});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Smallest, EquationTexts, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return Name(info.param); });

}  // namespace
}  // namespace equation_texts_test
