// One-pixel lines saved as vectors (SVG, read back through librsvg) stand on the very pixels the
// raster gives them: a tick from (8, 0) to (8, 4) fills rows 0 to 3 of column 8 in both, never
// half of rows 0 to 4 as a stroke along the pixel centres would.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/images/image_codecs.h"
#include "platform/win/gdi/gdi.h"

namespace vector_lines_test {
namespace {

constexpr int kWidth = 16, kHeight = 12;
constexpr COLORREF kBlack = RGB(0, 0, 0);

// The picture a drawing gives on a white 16x12 bitmap: the raster's pixels, and the SVG of its
// display list rendered by librsvg.
struct Pictures {
  gdi::Surface raster;
  gdi::Surface vector;
};

Pictures Draw(const std::function<void(HDC)>& draw) {
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bitmap = CreateBitmap(kWidth, kHeight, 1, 32, nullptr);
  HGDIOBJ old = SelectObject(dc, bitmap);
  RECT all{0, 0, kWidth, kHeight};
  HBRUSH white = CreateSolidBrush(RGB(255, 255, 255));
  FillRect(dc, &all, white);
  DeleteObject(white);
  gdi::GetDisplayList(dc)->clear();
  draw(dc);
  const std::string path = (std::filesystem::temp_directory_path() /
                            ("vector_lines_" + std::to_string(::getpid()) + ".svg"))
                               .string();
  EXPECT_TRUE(gdi::SaveOpsAsSvg(*gdi::GetDisplayList(dc), kWidth, kHeight, path, 0xFFFFFFFFu));
  std::ifstream file(path, std::ios::binary);
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(file)),
                                        std::istreambuf_iterator<char>());
  std::filesystem::remove(path);
  auto vector = img::RenderSvg(bytes, kWidth, kHeight);
  Pictures pictures{*gdi::GetBitmapSurface(bitmap), vector ? *vector : gdi::Surface()};
  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteDC(dc);
  return pictures;
}

int Luminance(COLORREF c) { return (GetRValue(c) + GetGValue(c) + GetBValue(c)) / 3; }

TEST(VectorLines, OnePixelLinesCoverTheRastersPixels) {
  using Pixels = std::set<std::pair<int, int>>;
  const auto line = [](std::vector<POINT> points, int style = PS_SOLID) {
    return [points, style](HDC dc) {
      HPEN pen = CreatePen(style, 1, kBlack);
      HGDIOBJ old = SelectObject(dc, pen);
      SetBkMode(dc, TRANSPARENT);
      Polyline(dc, points.data(), static_cast<int>(points.size()));
      DeleteObject(SelectObject(dc, old));
    };
  };
  const struct {
    const char* name;
    std::function<void(HDC)> draw;
    Pixels inked;  // the pixels the line fills, its end point left out
  } cases[] = {
      {"a tick downwards", line({{8, 0}, {8, 4}}), {{8, 0}, {8, 1}, {8, 2}, {8, 3}}},
      {"a tick upwards", line({{3, 9}, {3, 6}}), {{3, 9}, {3, 8}, {3, 7}}},
      {"a rule rightwards", line({{2, 5}, {7, 5}}), {{2, 5}, {3, 5}, {4, 5}, {5, 5}, {6, 5}}},
      {"a rule leftwards", line({{12, 1}, {9, 1}}), {{12, 1}, {11, 1}, {10, 1}}},
      {"a diagonal", line({{1, 1}, {5, 5}}), {{1, 1}, {2, 2}, {3, 3}, {4, 4}}},
      {"a corner", line({{10, 4}, {13, 4}, {13, 7}}),
       {{10, 4}, {11, 4}, {12, 4}, {13, 4}, {13, 5}, {13, 6}}},
      // Dots of three pixels and gaps of three, the pattern running on along the line.
      {"a dotted rule", line({{0, 10}, {12, 10}}, PS_DOT),
       {{0, 10}, {1, 10}, {2, 10}, {6, 10}, {7, 10}, {8, 10}}},
      {"a frame",
       [](HDC dc) {
         HGDIOBJ pen = SelectObject(dc, CreatePen(PS_SOLID, 1, kBlack));
         HGDIOBJ brush = SelectObject(dc, GetStockObject(NULL_BRUSH));
         Rectangle(dc, 2, 2, 6, 5);
         SelectObject(dc, brush);
         DeleteObject(SelectObject(dc, pen));
       },
       {{2, 2}, {3, 2}, {4, 2}, {5, 2}, {2, 3}, {5, 3}, {2, 4}, {3, 4}, {4, 4}, {5, 4}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Pictures p = Draw(c.draw);
    ASSERT_EQ(p.vector.width, kWidth);
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        const bool inked = c.inked.count({x, y}) != 0;
        EXPECT_EQ(Luminance(p.raster.ColorAt(x, y)), inked ? 0 : 255) << "raster " << x << "," << y;
        // librsvg's edges of the pixel rectangles: within a few levels of the raster's.
        EXPECT_NEAR(Luminance(p.vector.ColorAt(x, y)), inked ? 0 : 255, 8)
            << "vector " << x << "," << y;
      }
    }
  }
}

// A pen of one pixel that is no cosmetic pen (a check mark's geometric pen, an ellipse's outline)
// is stroked by the raster without smoothing: the vector drawing fills the same pixels.
TEST(VectorLines, OnePixelGeometricStrokesMatchTheRasterPixelForPixel) {
  const struct {
    const char* name;
    std::function<void(HDC)> draw;
  } cases[] = {
      {"a check mark",
       [](HDC dc) {
         LOGBRUSH lb{BS_SOLID, kBlack, 0};
         HPEN pen = ExtCreatePen(PS_GEOMETRIC | PS_ENDCAP_FLAT, 1, &lb, 0, nullptr);
         HGDIOBJ old = SelectObject(dc, pen);
         const POINT mark[] = {{3, 6}, {6, 9}, {12, 2}};
         Polyline(dc, mark, 3);
         DeleteObject(SelectObject(dc, old));
       }},
      {"an ellipse outline",
       [](HDC dc) {
         HGDIOBJ pen = SelectObject(dc, CreatePen(PS_SOLID, 1, kBlack));
         HGDIOBJ brush = SelectObject(dc, GetStockObject(NULL_BRUSH));
         Ellipse(dc, 2, 1, 14, 11);
         SelectObject(dc, brush);
         DeleteObject(SelectObject(dc, pen));
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Pictures p = Draw(c.draw);
    ASSERT_EQ(p.vector.width, kWidth);
    int inked = 0;
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        const int raster = Luminance(p.raster.ColorAt(x, y));
        inked += raster < 128;
        EXPECT_NEAR(Luminance(p.vector.ColorAt(x, y)), raster, 8) << x << "," << y;
      }
    }
    EXPECT_GT(inked, 8);  // the stroke is there to compare
  }
}

}  // namespace
}  // namespace vector_lines_test
