// `vireonix render --format svg` draws the picture the PNG shows: every window render draws, at
// 96 and 144 DPI (and the Loop View and a relation plot at their smallest sizes at 72, 96 and 144
// DPI), is rendered both ways and the SVG, rasterised by librsvg onto nothing (so a place the SVG
// leaves transparent where the PNG paints it reads as such), is compared with the PNG block by
// block. Each 8x8 block's mean opacity may differ by at most kAlphaTolerance and its mean
// luminance by at most kBlockTolerance (anti-aliased lines and glyph outlines against the
// raster's pixel rules), and
// each text's box (as the PNG's drawing calls place it) holds as much ink in the SVG as in the
// PNG, so a child window, a control or a text drawn anywhere but where the PNG has it fails by
// name. Every one-pixel line (an axis tick, a frame, a grid line, a check mark) is compared pixel
// by pixel on and beside its pixels, so a line standing half a pixel off (straddling two rows
// where the PNG fills one) fails there. The pictures (the SVG rasterised beside its PNG) are written to $CARDYX_UI_OUT.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "host/cli/picture_job.h"
#include "host/cli/render_command.h"
#include "platform/base/utf.h"
#include "platform/images/image_codecs.h"
#include "platform/win/gdi/gdi.h"
#include "testsuite/imagecheck/golden.h"

namespace svg_picture_test {
namespace {

namespace fs = std::filesystem;

// A block of 8x8 pixels differs when its mean luminance differs by more than this (of 255).
constexpr double kBlockTolerance = 24.0;
// A block differs when its mean opacity differs by more than this (of 255): both pictures are
// opaque wherever they are drawn, the PNG everywhere.
constexpr double kAlphaTolerance = 2.0;
constexpr int kBlock = 8;
// A pixel on or beside a one-pixel line differs when its ink differs by more than this (of 255):
// a black line half a pixel off covers its end pixels half, 128 off.
constexpr double kLinePixelTolerance = 64.0;

std::vector<std::uint8_t> ReadBytes(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(file)),
                                   std::istreambuf_iterator<char>());
}

// Luminance of a premultiplied pixel laid over white.
double Luminance(std::uint32_t pixel) {
  const double a = (pixel >> 24) & 0xFF;
  const double r = ((pixel >> 16) & 0xFF) + (255 - a);
  const double g = ((pixel >> 8) & 0xFF) + (255 - a);
  const double b = (pixel & 0xFF) + (255 - a);
  return 0.299 * r + 0.587 * g + 0.114 * b;
}

// The mean ink (255 less the luminance) of the pixels of `r` inside the surface.
double Ink(const gdi::Surface& s, const RECT& r) {
  double sum = 0;
  long count = 0;
  for (LONG y = std::max<LONG>(r.top, 0); y < std::min<LONG>(r.bottom, s.height); ++y) {
    for (LONG x = std::max<LONG>(r.left, 0); x < std::min<LONG>(r.right, s.width); ++x) {
      sum += 255 - Luminance(s.pixels[static_cast<std::size_t>(y) * s.width + x]);
      ++count;
    }
  }
  return count ? sum / count : 0;
}

// The mean opacity (0 to 255) of the pixels of `r` inside the surface.
double Opacity(const gdi::Surface& s, const RECT& r) {
  double sum = 0;
  long count = 0;
  for (LONG y = std::max<LONG>(r.top, 0); y < std::min<LONG>(r.bottom, s.height); ++y) {
    for (LONG x = std::max<LONG>(r.left, 0); x < std::min<LONG>(r.right, s.width); ++x) {
      sum += s.pixels[static_cast<std::size_t>(y) * s.width + x] >> 24;
      ++count;
    }
  }
  return count ? sum / count : 0;
}

// The pixels of a one-pixel line from a to b, b left out (Bresenham's walk), given to plot.
template <typename Plot>
void LinePixels(POINT a, POINT b, Plot&& plot) {
  const int dx = std::abs(b.x - a.x), dy = std::abs(b.y - a.y);
  const int sx = a.x < b.x ? 1 : -1, sy = a.y < b.y ? 1 : -1;
  int x = a.x, y = a.y, err = dx - dy;
  while (x != b.x || y != b.y) {
    plot(x, y);
    const int e2 = 2 * err;
    if (e2 > -dy) err -= dy, x += sx;
    if (e2 < dx) err += dx, y += sy;
  }
}

// The screen's DPI as it was, put back when the test ends (a render sets it for the process).
class KeepScreenDpi {
 public:
  ~KeepScreenDpi() { Vireonix::SetScreenDpi(static_cast<unsigned>(dpi_)); }

 private:
  int dpi_ = gdi::ScreenCaps().dpiX;
};

struct SvgCase {
  std::string name;
  unsigned dpi;
  int width = 640, height = 400;
};

void PrintTo(const SvgCase& c, std::ostream* os) {
  *os << c.name << " at " << c.dpi << " DPI, " << c.width << "x" << c.height;
}

// Every window at 96 and 144 DPI; and the Loop View and a relation plot at the smallest sizes
// render and plot take, at 72, 96 and 144 DPI, where their equations stand smaller, on two lines
// or as a note, on their white boxes over the data; and the cuvette view at small sizes.
std::vector<SvgCase> Cases() {
  std::vector<SvgCase> cases;
  for (const unsigned dpi : {96u, 144u})
    for (const std::string& name : Vireonix::RenderNames()) cases.push_back({name, dpi});
  for (const unsigned dpi : {72u, 96u, 144u}) {
    cases.push_back({"loop", dpi, 320, 240});
    cases.push_back({"prsw", dpi, 400, 300});
  }
  // The cuvette view at the sizes where its group box stands (empty or filled) or goes, and
  // where its table shrinks to a row or none.
  for (const unsigned dpi : {96u, 144u}) {
    cases.push_back({"cuvette", dpi, 320, 240});
    cases.push_back({"cuvette", dpi, 400, 300});
    cases.push_back({"cuvette", dpi, 600, 100});
  }
  return cases;
}

class SvgPicture : public ::testing::TestWithParam<SvgCase> {
  KeepScreenDpi dpi_;
};

TEST_P(SvgPicture, DrawsEveryTextAndControlWhereThePngHasIt) {
  const SvgCase& c = GetParam();
  std::string id = c.name + "_" + std::to_string(c.dpi);
  if (c.width != 640 || c.height != 400)
    id += "_" + std::to_string(c.width) + "x" + std::to_string(c.height);
  const fs::path dir = fs::temp_directory_path() / ("svg_picture_" + std::to_string(::getpid()) + "_" + id);
  fs::remove_all(dir);
  Vireonix::RenderOptions options;
  options.analysis.recording = fs::path(CARDYX_EXAMPLES_DIR) / "mouse_lv_preload_reduction.txt";
  options.analysis.outDir = dir;
  options.names = {c.name};
  options.width = c.width;
  options.height = c.height;
  options.dpi = c.dpi;

  // The texts the PNG's drawing calls place on their windows' surfaces (not those drawn into
  // offscreen buffers, which arrive as images), each with its box in surface pixels.
  struct Text {
    std::string text;
    RECT box;
  };
  std::vector<Text> texts;
  // The pixels on and beside the one-pixel lines drawn on the windows' surfaces (pens of one
  // pixel copied as they are, each segment's pixels and their four neighbours).
  std::set<std::pair<LONG, LONG>> linePixels;
  gdi::SetOpObserver([&](const gdi::Op& op, gdi::DcKind kind, const gdi::Surface*) {
    if (kind == gdi::DcKind::kMemory) return;
    const bool outline = op.kind == gdi::OpKind::kPolyline ||
                         op.kind == gdi::OpKind::kPolygon || op.kind == gdi::OpKind::kRectangle;
    if (outline && !op.pen.Null() && op.pen.width <= 1 && op.rop2 == R2_COPYPEN) {
      std::vector<POINT> points = op.points;
      std::vector<int> counts = op.counts;
      if (op.kind == gdi::OpKind::kRectangle) {
        const RECT& r = op.rect;
        points = {{r.left, r.top}, {r.right - 1, r.top}, {r.right - 1, r.bottom - 1},
                  {r.left, r.bottom - 1}, {r.left, r.top}};
        counts = {5};
      }
      const auto plot = [&](int x, int y) {
        const LONG px = x + op.surfaceOrigin.x, py = y + op.surfaceOrigin.y;
        for (const auto& [ox, oy] : {std::pair{0, 0}, {1, 0}, {-1, 0}, {0, 1}, {0, -1}})
          linePixels.insert({px + ox, py + oy});
      };
      std::size_t start = 0;
      for (const int n : counts) {
        for (int i = 0; i + 1 < n; ++i) LinePixels(points[start + i], points[start + i + 1], plot);
        if (op.kind == gdi::OpKind::kPolygon && n > 1)
          LinePixels(points[start + n - 1], points[start], plot);
        start += static_cast<std::size_t>(n);
      }
      return;
    }
    if (op.kind != gdi::OpKind::kText) return;
    if (std::all_of(op.text.begin(), op.text.end(), [](char16_t ch) { return ch == u' '; })) return;
    const LONG ox = op.surfaceOrigin.x, oy = op.surfaceOrigin.y;
    const RECT& clip = op.clipBox;
    // What of the text's box its clip lets through (the box itself for a clip of many pieces).
    RECT box{std::max(op.rect.left, clip.left), std::max(op.rect.top, clip.top),
             std::min(op.rect.right, clip.right), std::min(op.rect.bottom, clip.bottom)};
    if (op.font.escapement != 0 || box.right <= box.left || box.bottom <= box.top) return;
    texts.push_back({Utf16ToUtf8(op.text), RECT{box.left + ox, box.top + oy, box.right + ox,
                                                box.bottom + oy}});
  });
  std::ostringstream out, err;
  const int pngCode = Vireonix::RunRender(options, CARDYX_MODULE_PATH, out, err, false);
  gdi::SetOpObserver(nullptr);
  ASSERT_EQ(pngCode, 0) << err.str();
  options.svg = true;
  ASSERT_EQ(Vireonix::RunRender(options, CARDYX_MODULE_PATH, out, err, false), 0) << err.str();

  const auto png = img::DecodePng(ReadBytes(dir / (c.name + ".png")));
  ASSERT_TRUE(png.has_value());
  const std::vector<std::uint8_t> svgBytes = ReadBytes(dir / (c.name + ".svg"));
  double width = 0, height = 0;
  ASSERT_TRUE(img::SvgIntrinsicSize(svgBytes, &width, &height));
  // The SVG is as large as the PNG, in pixels.
  EXPECT_EQ(width, png->width);
  EXPECT_EQ(height, png->height);
  // Onto a transparent page, with nothing under it: whatever the SVG does not paint stays
  // transparent (and reads as white below, but fails the opacity check).
  auto svg = img::RenderSvg(svgBytes, png->width, png->height);
  ASSERT_TRUE(svg.has_value());
  imagecheck::WritePicture(*png, "svg_picture_" + id + "_png");
  imagecheck::WritePicture(*svg, "svg_picture_" + id + "_svg");

  int differing = 0, seeThrough = 0;
  std::string where, seeThroughWhere;
  for (int y = 0; y < png->height; y += kBlock) {
    for (int x = 0; x < png->width; x += kBlock) {
      const RECT block{x, y, x + kBlock, y + kBlock};
      if (std::abs(Opacity(*png, block) - Opacity(*svg, block)) > kAlphaTolerance &&
          ++seeThrough <= 8)
        seeThroughWhere += " (" + std::to_string(x) + "," + std::to_string(y) + ")";
      const double d = std::abs(Ink(*png, block) - Ink(*svg, block));
      if (d <= kBlockTolerance) continue;
      if (++differing <= 8) where += " (" + std::to_string(x) + "," + std::to_string(y) + ")";
    }
  }
  EXPECT_EQ(seeThrough, 0) << "blocks whose opacity differs by more than " << kAlphaTolerance
                           << ":" << seeThroughWhere;
  EXPECT_EQ(differing, 0) << "blocks differing by more than " << kBlockTolerance << ":" << where;

  // The one-pixel lines stand on the PNG's pixels: on and beside each line the two pictures
  // agree pixel by pixel (away from texts, whose glyphs the two draw with their own smoothing).
  int offLine = 0;
  std::string offWhere;
  for (const auto& at : linePixels) {
    const LONG x = at.first, y = at.second;
    if (x < 0 || y < 0 || x >= png->width || y >= png->height) continue;
    if (std::any_of(texts.begin(), texts.end(), [&](const Text& t) {
          return x >= t.box.left - 1 && x <= t.box.right && y >= t.box.top - 1 &&
                 y <= t.box.bottom;
        }))
      continue;
    const RECT pixel{x, y, x + 1, y + 1};
    const double d = std::abs(Ink(*png, pixel) - Ink(*svg, pixel));
    if (d > kLinePixelTolerance && ++offLine <= 8)
      offWhere += " (" + std::to_string(x) + "," + std::to_string(y) + ": " +
                  std::to_string(static_cast<int>(d)) + ")";
  }
  EXPECT_EQ(offLine, 0) << "pixels on or beside one-pixel lines differing by more than "
                        << kLinePixelTolerance << ":" << offWhere;

  // Each text the PNG shows (ink in its box) is in the SVG at the same place. (The sampling pane
  // draws its texts into buffers: the blocks above compare them.)
  for (const Text& t : texts) {
    const double inPng = Ink(*png, t.box);
    if (inPng < 8) continue;  // painted over later, or out of the picture
    const double inSvg = Ink(*svg, t.box);
    EXPECT_NEAR(inSvg, inPng, std::max(12.0, inPng * 0.35))
        << "\"" << t.text << "\" at (" << t.box.left << "," << t.box.top << ")-(" << t.box.right
        << "," << t.box.bottom << ")";
  }
  fs::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(EveryWindow, SvgPicture, ::testing::ValuesIn(Cases()),
                         [](const auto& info) {
                           std::string n = info.param.name + "_" + std::to_string(info.param.dpi);
                           if (info.param.width != 640 || info.param.height != 400)
                             n += "_" + std::to_string(info.param.width) + "x" +
                                  std::to_string(info.param.height);
                           std::replace(n.begin(), n.end(), '-', '_');
                           return n;
                         });

}  // namespace
}  // namespace svg_picture_test
