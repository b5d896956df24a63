// The Help button lies over the graph in the four relation plots and the Loop View: in the picture
// `vireonix render` writes, at 96 and 144 DPI, its glyph (a blue disc) is where the button drew
// it, not covered by the graph painted after it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "host/cli/picture_job.h"
#include "host/cli/render_command.h"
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

}  // namespace
}  // namespace graph_help_button_test
