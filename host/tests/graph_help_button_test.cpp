// The Help button lies over the graph in the four relation plots and the Loop View: in the picture
// `vireonix render` writes, at 96 and 144 DPI, its glyph (a blue disc) is where the button drew
// it, not covered by the graph painted after it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "host/cli/picture_job.h"
#include "host/cli/render_command.h"
#include "platform/base/utf.h"
#include "platform/images/image_codecs.h"
#include "platform/win/gdi/gdi.h"
#include "testsuite/imagecheck/golden.h"

namespace graph_help_button_test {
namespace {

namespace fs = std::filesystem;

class KeepScreenDpi {
 public:
  ~KeepScreenDpi() { Vireonix::SetScreenDpi(static_cast<unsigned>(dpi_)); }

 private:
  int dpi_ = gdi::ScreenCaps().dpiX;
};

// A pixel of the glyph's disc: clearly blue.
bool Blue(COLORREF c) { return GetBValue(c) >= 160 && GetRValue(c) <= 90 && GetGValue(c) <= 140; }

TEST(GraphHelpButton, StaysAboveTheGraphInTheRelationPlotsAndTheLoopView) {
  const KeepScreenDpi keep;
  const fs::path dir = fs::temp_directory_path() / ("help_button_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  for (const unsigned dpi : {96u, 144u}) {
    for (const char* name : {"prsw", "dpdt", "pva-edv", "pva-esp", "loop"}) {
      SCOPED_TRACE(std::string(name) + " at " + std::to_string(dpi) + " DPI");
      // Where the button's glyph lands on the window's surface: the last image drawn by a
      // window DC (not into a buffer) in the picture's lower left corner.
      RECT glyph{0, 0, 0, 0};
      gdi::SetOpObserver([&](const gdi::Op& op, gdi::DcKind kind, const gdi::Surface* target) {
        if (kind == gdi::DcKind::kMemory || target == nullptr) return;
        if (op.kind != gdi::OpKind::kTransparentBlt && op.kind != gdi::OpKind::kAlphaBlend &&
            op.kind != gdi::OpKind::kBlit)
          return;
        const RECT r{op.rect.left + op.surfaceOrigin.x, op.rect.top + op.surfaceOrigin.y,
                     op.rect.right + op.surfaceOrigin.x, op.rect.bottom + op.surfaceOrigin.y};
        const LONG w = r.right - r.left, h = r.bottom - r.top;
        // The glyph is small: 16 pixels at 96 DPI, 24 at 144.
        if (w < 8 || h < 8 || w > 40 || h > 40) return;
        if (r.left > target->width / 3 || r.top < target->height / 2) return;
        glyph = r;
      });
      Vireonix::RenderOptions options;
      options.analysis.recording = fs::path(CARDYX_EXAMPLES_DIR) / "mouse_lv_preload_reduction.txt";
      options.analysis.outDir = dir;
      options.names = {name};
      options.width = 640;
      options.height = 400;
      options.dpi = dpi;
      std::ostringstream out, err;
      const int code = Vireonix::RunRender(options, CARDYX_MODULE_PATH, out, err, false);
      gdi::SetOpObserver(nullptr);
      ASSERT_EQ(code, 0) << err.str();
      ASSERT_GT(glyph.right, glyph.left) << "no glyph drawn";
      std::ifstream file(dir / (std::string(name) + ".png"), std::ios::binary);
      const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(file)),
                                            std::istreambuf_iterator<char>());
      const auto picture = img::DecodePng(bytes);
      ASSERT_TRUE(picture.has_value());
      imagecheck::WritePicture(*picture, std::string("graph_help_button_") + name + "_" +
                                             std::to_string(dpi));
      int blue = 0, pixels = 0;
      for (LONG y = glyph.top; y < glyph.bottom; ++y) {
        for (LONG x = glyph.left; x < glyph.right; ++x) {
          ++pixels;
          blue += Blue(picture->ColorAt(x, y)) ? 1 : 0;
        }
      }
      // The disc fills about half of its square.
      EXPECT_GT(blue, pixels / 4) << blue << " of " << pixels << " pixels blue at (" << glyph.left
                                  << "," << glyph.top << ")";
    }
  }
  fs::remove_all(dir);
}

// No axis number lies under the Help button, in the four relation plots and the Loop View, at
// sizes from render's smallest (100x100) through plot's smallest (400x300) and beyond, at 96 and
// 144 DPI: the axes keep clear of the button's corner. The numbers are taken from the drawing
// calls and followed through the blits that copy the graph's buffers onto the window; the
// button's place is that of the window DC it paints on, clipped to its size (30 x 23 pixels at
// 96 DPI).
struct ButtonCase {
  const char* name;
  unsigned dpi;
  std::vector<std::pair<int, int>> sizes;
};

class HelpButtonOverAxes : public ::testing::TestWithParam<ButtonCase> {};

TEST_P(HelpButtonOverAxes, CoversNoAxisNumber) {
  const KeepScreenDpi keep;
  const ButtonCase& c = GetParam();
  const fs::path dir =
      fs::temp_directory_path() / ("help_axes_" + std::to_string(::getpid()) + "_" + c.name);
  fs::remove_all(dir);
  const double f = c.dpi / 96.0;
  const LONG bw = static_cast<LONG>(30 * f), bh = static_cast<LONG>(23 * f);
  const std::regex number(R"(-?[0-9]+(\.[0-9]+)?(e-?[0-9]+)?)");
  const auto overlaps = [](const RECT& a, const RECT& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
  };
  const auto shift = [](RECT r, LONG dx, LONG dy) {
    return RECT{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
  };
  const auto describe = [](const RECT& r) {
    std::ostringstream s;
    s << "(" << r.left << "," << r.top << ")-(" << r.right << "," << r.bottom << ")";
    return s.str();
  };
  int buttons = 0, numbers = 0;
  for (const auto& [width, height] : c.sizes) {
    SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
    using Key = std::pair<const gdi::Surface*, std::uint64_t>;
    struct Number {
      std::string text;
      RECT box;  // surface pixels
    };
    std::map<Key, std::vector<Number>> shown;
    std::map<Key, std::vector<RECT>> button;  // the button's places on each window surface
    gdi::SetOpObserver([&](const gdi::Op& op, gdi::DcKind kind, const gdi::Surface* target) {
      if (target == nullptr) return;
      const Key key{target, target->serial};
      const LONG ox = op.surfaceOrigin.x, oy = op.surfaceOrigin.y;
      // The button paints on its own window's DC: clipped to its client area, bw x bh.
      if (kind != gdi::DcKind::kMemory && op.clipIsBox && op.clipBox.left == 0 &&
          op.clipBox.top == 0 && op.clipBox.right == bw && op.clipBox.bottom == bh) {
        const RECT r = shift(op.clipBox, ox, oy);
        std::vector<RECT>& places = button[key];
        if (std::none_of(places.begin(), places.end(), [&](const RECT& p) {
              return p.left == r.left && p.top == r.top;
            }))
          places.push_back(r);
      }
      if (op.kind == gdi::OpKind::kBlit && op.sourceSurface != nullptr) {
        // The source's numbers inside the copied rectangle arrive.
        for (const Number& n : shown[{op.sourceSurface, op.sourceSurface->serial}]) {
          if (!overlaps(n.box, op.sourceRect)) continue;
          shown[key].push_back(
              {n.text, shift(n.box, op.rect.left - op.sourceRect.left + ox,
                             op.rect.top - op.sourceRect.top + oy)});
        }
        return;
      }
      if (op.kind != gdi::OpKind::kText || !std::regex_match(Utf16ToUtf8(op.text), number))
        return;
      // The glyphs' bodies: from the em square's top to the baseline.
      const int leading = std::max(0, op.font.ascent + op.font.descent - op.font.emHeight);
      RECT body = op.rect;
      body.top = op.rect.top + leading;
      body.bottom = op.rect.top + op.font.ascent;
      shown[key].push_back({Utf16ToUtf8(op.text), shift(body, ox, oy)});
    });
    Vireonix::RenderOptions options;
    options.analysis.recording = fs::path(CARDYX_EXAMPLES_DIR) / "mouse_lv_preload_reduction.txt";
    options.analysis.outDir = dir;
    options.names = {"prsw", "dpdt", "pva-edv", "pva-esp", "loop"};
    options.width = width;
    options.height = height;
    options.dpi = c.dpi;
    std::ostringstream out, err;
    const int code = Vireonix::RunRender(options, CARDYX_MODULE_PATH, out, err, false);
    gdi::SetOpObserver(nullptr);
    ASSERT_EQ(code, 0) << err.str();
    for (const auto& [key, places] : button) {
      ++buttons;
      for (const Number& n : shown[key]) {
        ++numbers;
        for (const RECT& b : places)
          EXPECT_FALSE(overlaps(n.box, b))
              << "\"" << n.text << "\" " << describe(n.box) << " under the button " << describe(b);
      }
    }
  }
  // The buttons were found (one cut by a view narrower than it is not), and numbers beside them.
  EXPECT_GE(buttons, static_cast<int>(c.sizes.size()) * 4);
  EXPECT_GT(numbers, 0);
  fs::remove_all(dir);
}

std::vector<std::pair<int, int>> Sizes(std::initializer_list<int> widths,
                                       std::initializer_list<int> heights) {
  std::vector<std::pair<int, int>> sizes;
  for (const int w : widths)
    for (const int h : heights) sizes.emplace_back(w, h);
  return sizes;
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, HelpButtonOverAxes,
    ::testing::Values(
        ButtonCase{"Dpi96Small", 96, Sizes({100, 130, 170, 220}, {100, 150, 200, 240})},
        ButtonCase{"Dpi96Large", 96, Sizes({320, 400, 640, 1200}, {240, 300, 400, 600})},
        ButtonCase{"Dpi144Small", 144, Sizes({100, 130, 170, 220}, {100, 150, 200, 240})},
        ButtonCase{"Dpi144Large", 144, Sizes({320, 400, 640, 1200}, {240, 300, 400, 600})}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace graph_help_button_test
