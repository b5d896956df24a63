// A module's icons and bitmaps (LoadIconW, LoadBitmapW, LoadImageW, images of template statics),
// and the monitors answering the theme library's DPI and work-area questions.
#include <gtest/gtest.h>

#include "platform/rc/rc_binary.h"
#include "platform/theme/system_parameters.h"
#include "platform/win/gdi/gdi.h"
#include "platform/win/gdi/user_draw.h"
#include "platform/win/gdi/wingdi.h"
#include "platform/win/kernel/resources.h"
#include "platform/win/user/controls.h"
#include "platform/win/user/desktop.h"
#include "platform/win/user/dialog.h"

namespace {

using Bytes = std::vector<BYTE>;

void Put16(Bytes& b, unsigned v) {
  b.push_back(static_cast<BYTE>(v));
  b.push_back(static_cast<BYTE>(v >> 8));
}
void Put32(Bytes& b, unsigned v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}

// A 24-bit BITMAPINFOHEADER DIB. `pixel(x, y)` gives COLORREF of row y counted from the top;
// `mask_rows` (icons) appends an AND mask whose row bytes `mask_row(y)` gives (top-down y).
Bytes Dib24(int w, int h, COLORREF (*pixel)(int, int), bool icon = false,
            Bytes (*mask_row)(int) = nullptr) {
  Bytes b;
  Put32(b, 40);
  Put32(b, w);
  Put32(b, icon ? 2 * h : h);
  Put16(b, 1);
  Put16(b, 24);
  for (int i = 0; i < 6; ++i) Put32(b, 0);
  int stride = (w * 3 + 3) / 4 * 4;
  for (int y = h - 1; y >= 0; --y) {  // bottom-up
    for (int x = 0; x < w; ++x) {
      COLORREF c = pixel(x, y);
      b.push_back(GetBValue(c));
      b.push_back(GetGValue(c));
      b.push_back(GetRValue(c));
    }
    for (int p = w * 3; p < stride; ++p) b.push_back(0);
  }
  if (icon) {
    int mask_stride = (w + 31) / 32 * 4;
    for (int y = h - 1; y >= 0; --y) {
      Bytes row = mask_row ? mask_row(y) : Bytes{};
      row.resize(static_cast<size_t>(mask_stride), 0);
      b.insert(b.end(), row.begin(), row.end());
    }
  }
  return b;
}

constexpr COLORREF kRed = RGB(255, 0, 0), kGreen = RGB(0, 255, 0), kBlue = RGB(0, 0, 255),
                   kWhite = RGB(255, 255, 255);
constexpr WORD kBitmap = 126, kIcon = 300;

class ImageResources : public ::testing::Test {
 protected:
  void SetUp() override {
    sw::ResetDesktop();
    // Bitmap 126, 2 x 2: red, green / blue, white.
    bitmap = Dib24(2, 2, [](int x, int y) {
      return y == 0 ? (x == 0 ? kRed : kGreen) : (x == 0 ? kBlue : kWhite);
    });
    // Icon 300: a 16 x 16 red image whose left half is masked out, and a 32 x 32 blue one.
    small = Dib24(
        16, 16, [](int, int) { return kRed; }, true, [](int) { return Bytes{0xFF}; });
    large = Dib24(
        32, 32, [](int, int) { return kBlue; }, true);
    Put16(group, 0);
    Put16(group, 1);
    Put16(group, 2);
    auto entry = [&](int size, size_t bytes, WORD id) {
      group.push_back(static_cast<BYTE>(size));
      group.push_back(static_cast<BYTE>(size));
      group.push_back(0);
      group.push_back(0);
      Put16(group, 1);
      Put16(group, 24);
      Put32(group, static_cast<unsigned>(bytes));
      Put16(group, id);
    };
    entry(16, small.size(), 1);
    entry(32, large.size(), 2);
    items = {{RT_BITMAP, MAKEINTRESOURCEW(kBitmap), 0x0409, bitmap.data(),
              static_cast<DWORD>(bitmap.size())},
             {RT_ICON, MAKEINTRESOURCEW(1), 0x0409, small.data(), static_cast<DWORD>(small.size())},
             {RT_ICON, MAKEINTRESOURCEW(2), 0x0409, large.data(), static_cast<DWORD>(large.size())},
             {RT_GROUP_ICON, MAKEINTRESOURCEW(kIcon), 0x0409, group.data(),
              static_cast<DWORD>(group.size())}};
    ASSERT_TRUE(RegisterModuleResources(module, items.data(), items.size()));
  }
  void TearDown() override {
    UnregisterModuleResources(module, items.data());
    sw::ResetDesktop();
  }
  // The icon drawn at its own size over white.
  gdi::Surface DrawnOnWhite(HICON icon) {
    SIZE size = gdi::GetIconSize(icon);
    HBITMAP target = gdi::CreateBitmapFromSurface(gdi::Surface(size.cx, size.cy, 0xFFFFFFFF));
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, target);
    DrawIconEx(dc, 0, 0, icon, size.cx, size.cy, 0, nullptr, DI_NORMAL);
    gdi::Surface out = *gdi::GetDcSurface(dc);
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(target);
    return out;
  }
  HMODULE module = reinterpret_cast<HMODULE>(0x1C0A000);
  Bytes bitmap, small, large, group;
  std::vector<ResourceItem> items;
};

TEST_F(ImageResources, LoadIconPicksTheSystemIconSizeFromTheGroupAndShares) {
  HICON icon = LoadIconW(module, MAKEINTRESOURCEW(kIcon));
  ASSERT_TRUE(icon);
  EXPECT_EQ(gdi::GetIconSize(icon).cx, 32);
  EXPECT_EQ(DrawnOnWhite(icon).ColorAt(5, 5), kBlue);
  EXPECT_EQ(LoadIconW(module, MAKEINTRESOURCEW(kIcon)), icon);
  EXPECT_EQ(LoadIconW(module, MAKEINTRESOURCEW(301)), nullptr);
}

TEST_F(ImageResources, SmallIconKeepsItsMaskTransparent) {
  auto icon =
      static_cast<HICON>(LoadImageW(module, MAKEINTRESOURCEW(kIcon), IMAGE_ICON, 16, 16, 0));
  ASSERT_TRUE(icon);
  ASSERT_EQ(gdi::GetIconSize(icon).cx, 16);
  gdi::Surface drawn = DrawnOnWhite(icon);
  EXPECT_EQ(drawn.ColorAt(2, 3), kWhite);  // masked: the background shows
  EXPECT_EQ(drawn.ColorAt(12, 3), kRed);
  DestroyIcon(icon);
}

TEST_F(ImageResources, BitmapsDecodeTopDownAndStretchOnRequest) {
  HBITMAP bmp = LoadBitmapW(module, MAKEINTRESOURCEW(kBitmap));
  ASSERT_TRUE(bmp);
  auto s = gdi::GetBitmapSurface(bmp);
  ASSERT_EQ(s->width, 2);
  EXPECT_EQ(s->ColorAt(0, 0), kRed);
  EXPECT_EQ(s->ColorAt(1, 0), kGreen);
  EXPECT_EQ(s->ColorAt(0, 1), kBlue);
  EXPECT_EQ(s->ColorAt(1, 1), kWhite);
  DeleteObject(bmp);

  auto big = static_cast<HBITMAP>(
      LoadImageW(module, MAKEINTRESOURCEW(kBitmap), IMAGE_BITMAP, 4, 4, LR_DEFAULTCOLOR));
  ASSERT_TRUE(big);
  auto b = gdi::GetBitmapSurface(big);
  ASSERT_EQ(b->width, 4);
  EXPECT_EQ(b->ColorAt(1, 1), kRed);
  EXPECT_EQ(b->ColorAt(3, 0), kGreen);
  EXPECT_EQ(b->ColorAt(0, 3), kBlue);
  EXPECT_EQ(b->ColorAt(2, 2), kWhite);
  DeleteObject(big);

  EXPECT_EQ(LoadBitmapW(module, MAKEINTRESOURCEW(999)), nullptr);
  EXPECT_EQ(LoadImageW(module, MAKEINTRESOURCEW(kBitmap), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE),
            nullptr);
}

TEST_F(ImageResources, TemplateStaticsShowTheImagesTheirOrdinalsName) {
  DialogTemplate t;
  t.style = WS_POPUP;
  t.cx = 100;
  t.cy = 50;
  auto item = [](DWORD style, DWORD id, WORD image) {
    DialogItemTemplate it;
    it.style = style | WS_CHILD | WS_VISIBLE;
    it.cx = 10;
    it.cy = 10;
    it.id = id;
    it.windowClass.isOrdinal = true;
    it.windowClass.ordinal = kClassAtomStatic;
    it.title.isOrdinal = true;
    it.title.ordinal = image;
    return it;
  };
  t.items = {item(SS_BITMAP, 10, kBitmap), item(SS_ICON, 11, kIcon)};
  HWND dlg = sw::CreateDialogFromTemplate(module, t, nullptr, nullptr, 0);
  ASSERT_TRUE(dlg);
  auto bmp =
      reinterpret_cast<HBITMAP>(SendMessageW(GetDlgItem(dlg, 10), STM_GETIMAGE, IMAGE_BITMAP, 0));
  ASSERT_TRUE(bmp);
  EXPECT_EQ(gdi::GetBitmapSurface(bmp)->ColorAt(0, 0), kRed);
  EXPECT_EQ(SendMessageW(GetDlgItem(dlg, 11), STM_GETICON, 0, 0),
            reinterpret_cast<LRESULT>(LoadIconW(module, MAKEINTRESOURCEW(kIcon))));
  DestroyWindow(dlg);
}

TEST(MonitorWiring, ThemeAsksTheDesktopForDpiAndWorkArea) {
  sw::ResetDesktop();
  HMONITOR primary = MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
  sw::MonitorSpec spec = *sw::GetMonitorSpec(primary);
  spec.work = RECT{0, 30, 1920, 1080};  // task bar at the top
  ASSERT_TRUE(sw::SetMonitorSpec(primary, spec));
  RECT work{};
  ASSERT_TRUE(SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0));
  EXPECT_EQ(work.top, 30);
  EXPECT_EQ(work.bottom, 1080);

  HMONITOR second = sw::AddMonitor(
      sw::MonitorSpec{RECT{1920, 0, 3840, 1080}, RECT{1920, 0, 3840, 1040}, 144, 144});
  UINT dx = 0, dy = 0;
  ASSERT_EQ(GetDpiForMonitor(second, MDT_EFFECTIVE_DPI, &dx, &dy), S_OK);
  EXPECT_EQ(dx, 144u);
  EXPECT_EQ(dy, 144u);
  ASSERT_EQ(GetDpiForMonitor(primary, MDT_EFFECTIVE_DPI, &dx, &dy), S_OK);
  EXPECT_EQ(dx, 96u);
  sw::ResetDesktop();
}

}  // namespace
