// CWtlBitmapButton over a push button: image placement, the luminance-grey copy, the colour key
// of pixel (0, 0), and the switch between the two bitmaps when the button is disabled.
#include "controls/bitmap_button.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "controls/gdiplus_bitmap.h"
#include "controls/tests/controls_test_support.h"
#include "platform/win/kernel/templates.h"
#include "platform/win/user/controls.h"
#include "platform/win/user/dialog.h"
#include "platform/win/user/window_dc.h"
#include "testsuite/imagecheck/golden.h"

namespace {

using controls_test::ControlsTest;

INT_PTR CALLBACK PlainDialog(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

// The buttons are push buttons of a dialog template, moved to exact pixel rectangles.
class BitmapButtonTest : public ControlsTest {
 protected:
  void SetUp() override {
    ControlsTest::SetUp();
    sw::DialogTemplate t;
    t.style = WS_POPUP | WS_VISIBLE;
    t.x = 60;
    t.y = 60;
    t.cx = 80;
    t.cy = 37;  // 120 x 60 pixels with the 6 x 13 base units at 96 DPI
    for (WORD id : {1, 2}) {
      sw::DialogItemTemplate item;
      item.style = WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON;
      item.cx = 20;
      item.cy = 10;
      item.id = id;
      item.windowClass.isOrdinal = true;
      item.windowClass.ordinal = kClassAtomButton;
      t.items.push_back(item);
    }
    owner_ = sw::CreateDialogFromTemplate(nullptr, t, nullptr, &PlainDialog, 0);
    ASSERT_NE(owner_, nullptr);
  }
  HWND AddButton(int id, RECT r) {
    HWND button = GetDlgItem(owner_, id);
    MoveWindow(button, r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
    return button;
  }
  HWND owner_ = nullptr;
};

// A w x h bitmap of straight ARGB pixels.
std::unique_ptr<Gdiplus::Bitmap> MakeImage(int w, int h, std::initializer_list<Gdiplus::ARGB> px) {
  auto b = std::make_unique<Gdiplus::Bitmap>(w, h, Gdiplus::PixelFormat32bppARGB);
  int i = 0;
  for (Gdiplus::ARGB p : px) {
    b->SetPixel(i % w, i / w, Gdiplus::Color(p));
    ++i;
  }
  return b;
}

TEST_F(BitmapButtonTest, ImageIsCentredWithTruncatedHalves) {
  HWND button = AddButton(1, {5, 5, 15, 12});  // a 10 x 7 client
  WTLControls::CWtlBitmapButton b;
  ASSERT_TRUE(b.SubclassWindow(button));
  auto image = MakeImage(3, 3, {});
  b.SetImage(image.get());
  const RECT r = b.GetImageRect();
  EXPECT_EQ(r.left, 3);
  EXPECT_EQ(r.top, 2);
  EXPECT_EQ(r.right, 6);
  EXPECT_EQ(r.bottom, 5);
  b.SetImage(nullptr);  // nothing changes
  EXPECT_EQ(b.GetImageSize().cx, 3);
}

TEST_F(BitmapButtonTest, GreyCopyHasTheLuminanceAndKeepsAlpha) {
  HWND button = AddButton(1, {5, 5, 45, 35});
  WTLControls::CWtlBitmapButton b;
  ASSERT_TRUE(b.SubclassWindow(button));
  auto image = MakeImage(3, 1, {0xFFFF0000, 0xFF00FF00, 0xFF0000FF});
  b.SetImage(image.get());
  ASSERT_NE(b.DisabledBitmap(), nullptr);
  gdi::SurfacePtr grey = gdi::GetBitmapSurface(b.DisabledBitmap());
  // 0.299 x 255 = 76.2, 0.587 x 255 = 149.7, 0.114 x 255 = 29.1.
  const int expected[3] = {76, 150, 29};
  for (int x = 0; x < 3; ++x) {
    const std::uint32_t p = grey->At(x, 0);
    EXPECT_EQ(p >> 24, 255u) << x;
    for (int shift : {16, 8, 0})
      EXPECT_LE(std::abs(static_cast<int>((p >> shift) & 0xFF) - expected[x]), 1) << x;
  }
  gdi::SurfacePtr colour = gdi::GetBitmapSurface(b.NormalBitmap());
  EXPECT_EQ(colour->At(0, 0), 0xFFFF0000u);
}

TEST_F(BitmapButtonTest, DisabledButtonBlitsTheGreyCopyAndKeysOutPixelZero) {
  HWND button = AddButton(1, {10, 10, 50, 40});  // 40 x 30
  WTLControls::CWtlBitmapButton b;
  ASSERT_TRUE(b.SubclassWindow(button));
  // White at (0, 0) is the key: the white pixel at (2, 2) is left out as well.
  auto image = MakeImage(3, 3,
                         {0xFFFFFFFF, 0xFFFF0000, 0xFFFF0000,  //
                          0xFFFF0000, 0xFFFF0000, 0xFFFF0000,  //
                          0xFFFF0000, 0xFFFF0000, 0xFFFFFFFF});
  b.SetImage(image.get());
  const RECT r = b.GetImageRect();  // (18, 13) in the button
  ASSERT_EQ(r.left, 18);
  ASSERT_EQ(r.top, 13);
  auto pixel = [&](int x, int y) {
    InvalidateRect(button, nullptr, TRUE);
    gdi::Surface s = sw::RenderWindow(owner_);
    return s.ColorAt(10 + x, 10 + y);
  };
  const COLORREF face = pixel(2, 15);  // the button's own face, left of the image
  EXPECT_EQ(pixel(r.left + 1, r.top + 1), RGB(255, 0, 0));
  EXPECT_EQ(pixel(r.left, r.top), face);
  EXPECT_EQ(pixel(r.left + 2, r.top + 2), face);

  EnableWindow(button, FALSE);
  const COLORREF grey = pixel(r.left + 1, r.top + 1);
  EXPECT_LE(std::abs(GetRValue(grey) - 76), 1);
  EXPECT_EQ(GetRValue(grey), GetGValue(grey));
  EXPECT_EQ(pixel(r.left + 2, r.top + 2), pixel(2, 15));  // the key is the grey white

  EnableWindow(button, TRUE);  // no new SetImage
  EXPECT_EQ(pixel(r.left + 1, r.top + 1), RGB(255, 0, 0));
}

TEST_F(BitmapButtonTest, PictureOfAnEnabledAndADisabledButton) {
  HWND enabled = AddButton(1, {10, 10, 50, 40});
  HWND disabled = AddButton(2, {60, 10, 100, 40});
  std::unique_ptr<Gdiplus::Bitmap> image(LoadPngResourceBitmap(1005));
  ASSERT_NE(image, nullptr);
  WTLControls::CWtlBitmapButton a, b;
  ASSERT_TRUE(a.SubclassWindow(enabled));
  ASSERT_TRUE(b.SubclassWindow(disabled));
  a.SetImage(image.get());
  b.SetImage(image.get());
  EnableWindow(disabled, FALSE);
  InvalidateRect(owner_, nullptr, TRUE);
  gdi::Surface s = sw::RenderWindow(owner_);
  // The 16 x 16 image sits at (12, 7) in each 40 x 30 button.
  Gdiplus::Color c;
  image->GetPixel(8, 8, &c);
  const COLORREF centre = s.ColorAt(10 + 12 + 8, 10 + 7 + 8);
  if (c.GetA() == 255) {
    EXPECT_EQ(centre, c.ToCOLORREF());
  }
  const COLORREF greyCentre = s.ColorAt(60 + 12 + 8, 10 + 7 + 8);
  EXPECT_EQ(GetRValue(greyCentre), GetGValue(greyCentre));
  EXPECT_TRUE(imagecheck::MatchesGolden(s, "bitmap_button"));
}

}  // namespace
