// The theme switch, themed parts and failures, buffered animation, system parameters and DPI.
#include <gtest/gtest.h>

#include "platform/theme/system_parameters.h"
#include "platform/theme/uxtheme.h"

namespace {

class Theme : public ::testing::Test {
 protected:
  void SetUp() override {
    theme::Reset();
    dc_ = CreateCompatibleDC(nullptr);
    bmp_ = CreateBitmap(40, 30, 1, 32, nullptr);
    old_ = SelectObject(dc_, bmp_);
  }
  void TearDown() override {
    SelectObject(dc_, old_);
    DeleteObject(bmp_);
    DeleteDC(dc_);
    theme::Reset();
  }
  HDC dc_;
  HBITMAP bmp_;
  HGDIOBJ old_;
};

TEST_F(Theme, NotThemedByDefault) {
  EXPECT_FALSE(IsAppThemed());
  EXPECT_EQ(OpenThemeData(nullptr, u"BUTTON"), nullptr);
  SIZE size;
  EXPECT_EQ(GetThemePartSize(nullptr, dc_, TTP_CLOSE, 0, nullptr, TS_TRUE, &size), E_INVALIDARG);
}

TEST_F(Theme, ThemedPartsSizesColoursAndInjectedFailures) {
  theme::SetThemed(true);
  HTHEME tip = OpenThemeData(nullptr, u"Unknown;TOOLTIP");
  ASSERT_NE(tip, nullptr);
  SIZE size{};
  ASSERT_EQ(GetThemePartSize(tip, dc_, TTP_CLOSE, 1, nullptr, TS_TRUE, &size), S_OK);
  EXPECT_EQ(size.cx, 14);
  ASSERT_EQ(GetThemePartSize(tip, dc_, TTP_BALLOONSTEM, 1, nullptr, TS_TRUE, &size), S_OK);
  EXPECT_EQ(size.cy, 21);
  COLORREF c = 0;
  ASSERT_EQ(GetThemeColor(tip, TTP_BALLOON, 0, TMT_BORDERCOLOR, &c), S_OK);
  EXPECT_EQ(c, RGB(204, 204, 204));
  const HRESULT injected = static_cast<HRESULT>(0xA0048210u);
  theme::FailCall("GetThemePartSize", injected);
  EXPECT_EQ(GetThemePartSize(tip, dc_, TTP_CLOSE, 1, nullptr, TS_TRUE, &size), injected);
  theme::ClearFailures();
  EXPECT_EQ(CloseThemeData(tip), S_OK);
  EXPECT_EQ(CloseThemeData(tip), E_HANDLE);
}

TEST_F(Theme, DrawThemeBackgroundRecordsAndPaintsTheSimpleLook) {
  theme::SetThemed(true);
  HTHEME button = OpenThemeData(nullptr, u"BUTTON");
  RECT r{2, 2, 12, 10};
  ASSERT_EQ(DrawThemeBackground(button, dc_, BP_PUSHBUTTON, 3, &r, nullptr), S_OK);
  gdi::DrawLog log(*gdi::GetDisplayList(dc_));
  ASSERT_EQ(log.Labelled("ThemeBackground BUTTON 1/3").size(), 1u);
  EXPECT_EQ(GetPixel(dc_, 2, 2), RGB(173, 173, 173));  // border
  EXPECT_EQ(GetPixel(dc_, 5, 5), RGB(225, 225, 225));  // face
  EXPECT_EQ(GetPixel(dc_, 12, 10), RGB(0, 0, 0));      // outside stays as it was
  CloseThemeData(button);
}

TEST_F(Theme, TextExtentIsTheDrawTextCalcRect) {
  theme::SetThemed(true);
  HTHEME text = OpenThemeData(nullptr, u"TEXTSTYLE");
  RECT bound{0, 0, 60, 0}, extent{}, calc{0, 0, 60, 0};
  ASSERT_EQ(GetThemeTextExtent(text, dc_, 4, 0, u"Some words to wrap", -1,
                               DT_WORDBREAK | DT_CALCRECT, &bound, &extent),
            S_OK);
  DrawTextW(dc_, u"Some words to wrap", -1, &calc, DT_WORDBREAK | DT_CALCRECT);
  EXPECT_EQ(extent.right, calc.right);
  EXPECT_EQ(extent.bottom, calc.bottom);
  CloseThemeData(text);
}

TEST_F(Theme, BufferedAnimationRefusesOrPaintsTheFinalState) {
  RECT r{5, 5, 15, 15};
  HDC from = reinterpret_cast<HDC>(1), to = reinterpret_cast<HDC>(1);
  EXPECT_EQ(
      BeginBufferedAnimation(nullptr, dc_, &r, BPBF_COMPATIBLEBITMAP, nullptr, nullptr, &from, &to),
      nullptr);
  EXPECT_EQ(from, nullptr);
  EXPECT_EQ(to, nullptr);

  theme::SetAnimationPaintsFinalState(true);
  BP_ANIMATIONPARAMS anim{sizeof(BP_ANIMATIONPARAMS), 0, BPAS_LINEAR, 80};
  HANIMATIONBUFFER buf =
      BeginBufferedAnimation(nullptr, dc_, &r, BPBF_COMPATIBLEBITMAP, nullptr, &anim, &from, &to);
  ASSERT_NE(buf, nullptr);
  ASSERT_NE(to, nullptr);
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  FillRect(to, &r, red);  // the final state, in the target's coordinates
  DeleteObject(red);
  EXPECT_EQ(GetPixel(dc_, 5, 5), RGB(0, 0, 0));
  ASSERT_EQ(EndBufferedAnimation(buf, TRUE), S_OK);
  EXPECT_EQ(GetPixel(dc_, 5, 5), RGB(255, 0, 0));
  EXPECT_EQ(GetPixel(dc_, 14, 14), RGB(255, 0, 0));
  EXPECT_EQ(GetPixel(dc_, 15, 15), RGB(0, 0, 0));
  EXPECT_EQ(EndBufferedAnimation(buf, TRUE), E_INVALIDARG);
  EXPECT_FALSE(BufferedPaintRenderAnimation(nullptr, dc_));
}

TEST(SystemParameters, NonClientMetricsSizesAndFonts) {
  theme::ResetSystemParameters();
  NONCLIENTMETRICSW m{};
  m.cbSize = 504;
  ASSERT_TRUE(SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, m.cbSize, &m, 0));
  EXPECT_EQ(sizeof(NONCLIENTMETRICSW), 504u);
  EXPECT_EQ(m.lfMessageFont.lfHeight, -12);  // 9 pt at 96 dpi
  EXPECT_EQ(std::u16string(m.lfMessageFont.lfFaceName), u"Segoe UI");
  NONCLIENTMETRICSW legacy{};
  legacy.cbSize = 500;
  legacy.iPaddedBorderWidth = 77;
  ASSERT_TRUE(SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, 500, &legacy, 0));
  EXPECT_EQ(legacy.iPaddedBorderWidth, 77);  // beyond cbSize: untouched
  NONCLIENTMETRICSW bad{};
  bad.cbSize = 400;
  EXPECT_FALSE(SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, 400, &bad, 0));
  BOOL anim = TRUE;
  ASSERT_TRUE(SystemParametersInfoW(SPI_GETTOOLTIPANIMATION, 0, &anim, 0));
  EXPECT_FALSE(anim);
  theme::Parameters().workArea = RECT{0, 0, 800, 560};
  RECT work{};
  ASSERT_TRUE(SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0));
  EXPECT_EQ(work.bottom, 560);
  theme::ResetSystemParameters();
  EXPECT_FALSE(SystemParametersInfoW(0xFFFF, 0, &work, 0));
}

TEST(Dpi, ScreenDpiUnlessAProviderAnswers) {
  UINT x = 0, y = 0;
  HMONITOR mon = reinterpret_cast<HMONITOR>(0x10);
  ASSERT_EQ(GetDpiForMonitor(mon, MDT_EFFECTIVE_DPI, &x, &y), S_OK);
  EXPECT_EQ(x, 96u);
  theme::SetMonitorDpiProvider([mon](HMONITOR m, UINT* dx, UINT* dy) {
    if (m != mon) return false;
    *dx = 144;
    *dy = 120;
    return true;
  });
  ASSERT_EQ(GetDpiForMonitor(mon, MDT_EFFECTIVE_DPI, &x, &y), S_OK);
  EXPECT_EQ(x, 144u);
  EXPECT_EQ(y, 120u);
  EXPECT_EQ(GetDpiForMonitor(nullptr, MDT_EFFECTIVE_DPI, &x, &y), E_INVALIDARG);
  theme::SetMonitorDpiProvider(nullptr);
}

}  // namespace
