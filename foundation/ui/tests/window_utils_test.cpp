#include "foundation/ui/window_utils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "foundation/ui/static_text.h"
#include "foundation/xqor.h"
#include "platform/win/gdi/gdi.h"
#include "platform/win/user/desktop.h"
#include "platform/win/user/window_dc.h"

namespace {

struct StepCase {
  const char* name;
  double in;
  double up;    // NaN: not checked
  double down;  // NaN: not checked
};

class NiceStepTest : public ::testing::TestWithParam<StepCase> {};

TEST_P(NiceStepTest, FollowsOneTwoFiveSequence) {
  const StepCase& c = GetParam();
  if (!std::isnan(c.up)) {
    double v = c.in;
    EXPECT_NEAR(StepNiceValueUp(v), c.up, 1e-12 * c.up);
    EXPECT_NEAR(v, c.up, 1e-12 * c.up);
  }
  if (!std::isnan(c.down)) {
    double v = c.in;
    EXPECT_NEAR(StepNiceValueDown(v), c.down, 1e-12 * c.down);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Values, NiceStepTest,
    ::testing::Values(StepCase{"One", 1, 2, 0.5}, StepCase{"Two", 2, 5, 1},
                      StepCase{"Three", 3, NAN, 2}, StepCase{"FourPointFour", 4.4, 5, NAN},
                      StepCase{"Five", 5, 10, 2}, StepCase{"NinePointFour", 9.4, 10, NAN},
                      StepCase{"NinePointSixRoundsToTen", 9.6, 20, NAN},
                      StepCase{"Ten", 10, NAN, 5}, StepCase{"ThreeHundredths", 0.03, 0.05, NAN},
                      StepCase{"OneTenth", 0.1, NAN, 0.05}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HsvColorTest, PrimaryColoursGreyAndBlack) {
  HsvColor red(RGB(255, 0, 0));
  EXPECT_EQ(red.hue, 0);
  EXPECT_EQ(red.saturation, 1);
  EXPECT_EQ(red.value, 1);
  EXPECT_EQ(HsvColor(RGB(0, 0, 255)).hue, 240);
  EXPECT_EQ(HsvColor(RGB(0, 255, 0)).hue, 120);
  HsvColor black(RGB(0, 0, 0));
  EXPECT_EQ(black.value, 0);
  EXPECT_EQ(black.saturation, 0);
  EXPECT_EQ(black.hue, -1);
  HsvColor grey(RGB(128, 128, 128));
  EXPECT_EQ(grey.saturation, 0);
  EXPECT_EQ(grey.hue, 0);
  // Magenta lies between blue and red: (r - g) / delta + 4 with b maximal is 5, i.e. 300 degrees.
  EXPECT_EQ(HsvColor(RGB(255, 0, 255)).hue, 300);
  EXPECT_EQ(HsvColor(0x12000000u | RGB(1, 2, 3)).topByte, 0x12000000u);
}

TEST(HsvColorTest, RoundTripRestoresChannels) {
  for (COLORREF c : {RGB(10, 200, 30), RGB(250, 120, 5), RGB(60, 60, 200), RGB(200, 0, 180)}) {
    HsvColor hsv(c);
    const double r = hsv.r, g = hsv.g, b = hsv.b;
    hsv.UpdateRgb();
    EXPECT_NEAR(hsv.r, r, 1e-12);
    EXPECT_NEAR(hsv.g, g, 1e-12);
    EXPECT_NEAR(hsv.b, b, 1e-12);
  }
}

TEST(LightenColorTest, WhiteStaysWhiteAndOutOfRangeAmountsCountAsOne) {
  EXPECT_EQ(LightenColor(RGB(255, 255, 255), 0), RGB(255, 255, 255));
  EXPECT_EQ(LightenColor(RGB(200, 40, 40), 5), LightenColor(RGB(200, 40, 40), 1));
  EXPECT_EQ(LightenColor(RGB(200, 40, 40), -5), LightenColor(RGB(200, 40, 40), 1));
  // Pure red lightened by 0.5: s' = 0.5, e = 1 - 0.5 + 0.5 = 1, v' = 1; rgb (1, 0.5, 0.5),
  // truncated to (255, 127, 127).
  EXPECT_EQ(LightenColor(RGB(255, 0, 0), 0.5), RGB(255, 127, 127));
  // Pure red darkened by 0.5: s' = clamp(1.5) = 1, e = 1 - 1 - 0.5 = -0.5, v' = 1 - 0.5 = 0.5;
  // rgb (0.5, 0, 0) -> (127, 0, 0).
  EXPECT_EQ(LightenColor(RGB(255, 0, 0), -0.5), RGB(127, 0, 0));
}

TEST(FitRectToMonitorTest, MovesIntoWorkAreaEdgeByEdge) {
  sw::ResetDesktop();
  // The primary monitor of the stand-in desktop; read its work area to build the cases.
  MONITORINFO info{};
  info.cbSize = sizeof(info);
  POINT origin{0, 0};
  ASSERT_TRUE(GetMonitorInfoW(MonitorFromPoint(origin, MONITOR_DEFAULTTONEAREST), &info));
  const RECT w = info.rcWork;
  RECT below{w.left + 10, w.bottom - 50, w.left + 110, w.bottom + 50};
  FitRectToMonitor(&below);
  EXPECT_EQ(below.bottom, w.bottom);
  EXPECT_EQ(below.top, w.bottom - 100);
  RECT wide{w.left + 30, w.top + 5, w.left + 30 + (w.right - w.left) + 200, w.top + 25};
  FitRectToMonitor(&wide);
  EXPECT_EQ(wide.left, w.left);
  EXPECT_EQ(wide.top, w.top + 5);
  RECT inside{w.left + 5, w.top + 5, w.left + 50, w.top + 50};
  FitRectToMonitor(&inside);
  EXPECT_EQ(inside.left, w.left + 5);
  EXPECT_EQ(inside.top, w.top + 5);
}

LANGID chineseUi() { return 0x0804; }
LANGID koreanUi() { return 0x0412; }

TEST(DialogFontTest, DefaultPointSizeFollowsUiLanguage) {
  SetUiLanguageQuery(&chineseUi);
  EXPECT_EQ(DefaultDialogPointSize(0), 12);
  HDC screen = GetDC(nullptr);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
  // 12 points at the screen's DPI: 12 * dpi / 72 (hand formula, rounded as MulDiv rounds).
  EXPECT_EQ(MakeDialogFont(screen, 0, 0).lfHeight, (12 * dpi + 36) / 72);
  SetUiLanguageQuery(&koreanUi);
  EXPECT_EQ(MakeDialogFont(screen, 0, 0).lfHeight, (10 * dpi + 36) / 72);
  SetUiLanguageQuery(nullptr);
  LOGFONTW rotated = MakeDialogFont(screen, 9, 900);
  EXPECT_EQ(rotated.lfOutPrecision, OUT_TT_ONLY_PRECIS);
  EXPECT_EQ(rotated.lfEscapement, 900);
  EXPECT_EQ(MakeDialogFont(screen, 9, 0).lfOutPrecision, OUT_DEFAULT_PRECIS);
  EXPECT_EQ(std::u16string(MakeDialogFont(screen, 9, 0).lfFaceName), u"MS Shell Dlg 2");
  EXPECT_EQ(MakeDialogFontEx(nullptr, 9, true, true).lfWeight, FW_BOLD);
  EXPECT_EQ(MakeDialogFontEx(nullptr, 9, true, true).lfUnderline, 1);
  FontAndMetrics gui;
  MakeDefaultGuiFont(gui, screen, true);
  ASSERT_NE(gui.font, nullptr);
  const LOGFONTW made = gui.font->GetObject();
  EXPECT_EQ(made.lfWeight, FW_BOLD);
  EXPECT_EQ(made.lfPitchAndFamily, 18);
  EXPECT_EQ(made.lfHeight, (10 * dpi + 36) / 72);
  EXPECT_TRUE(gui.font->IsOwned());
  EXPECT_GT(gui.metrics.tmHeight, 0);
  ReleaseDC(nullptr, screen);
}

TEST(DialogFontTest, OwlFontsCarryTheDialogFontDescription) {
  SetUiLanguageQuery(nullptr);
  HDC screen = GetDC(nullptr);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
  std::unique_ptr<owl::TFont> font;
  MakeDialogFont(font, screen, 9, 900);
  ASSERT_NE(font, nullptr);
  EXPECT_TRUE(font->IsOwned());
  LOGFONTW lf = font->GetObject();
  EXPECT_EQ(font->GetFaceName(), u"MS Shell Dlg 2");
  EXPECT_EQ(lf.lfHeight, (9 * dpi + 36) / 72);
  EXPECT_EQ(lf.lfEscapement, 900);
  EXPECT_EQ(lf.lfOrientation, 900);
  EXPECT_EQ(lf.lfWeight, FW_NORMAL);
  EXPECT_EQ(lf.lfOutPrecision, OUT_TT_ONLY_PRECIS);  // rotated text needs outline fonts
  EXPECT_EQ(lf.lfPitchAndFamily, FF_SWISS | VARIABLE_PITCH);

  MakeDialogFontEx(font, nullptr, 0, true, true);  // replaces the earlier font
  lf = font->GetObject();
  EXPECT_EQ(lf.lfHeight, (10 * dpi + 36) / 72);  // 0 points: the default 10 points
  EXPECT_EQ(lf.lfWeight, FW_BOLD);
  EXPECT_EQ(lf.lfUnderline, 1);
  EXPECT_EQ(lf.lfItalic, 0);
  EXPECT_EQ(lf.lfEscapement, 0);
  EXPECT_EQ(lf.lfOutPrecision, OUT_DEFAULT_PRECIS);  // the screen is a raster display
  ReleaseDC(nullptr, screen);
}

TEST(PathBufferTest, AssignAndAppendTruncateWithinTheBuffer) {
  PathBuffer path;
  std::u16string longText(600, u'a');
  path.Assign(longText.c_str());
  EXPECT_EQ(std::u16string(path.text).size(), 511u);
  path.Assign(u"/usr");
  AppendPathComponent(path, u"/lib");
  EXPECT_EQ(std::u16string(path.text), u"/usr/lib");
  AppendPathComponent(path, longText.c_str());
  EXPECT_EQ(std::u16string(path.text).size(), 511u);
}

TEST(ScreenBitMapDcTest, OwnsABitmapOnlyForPositiveSizes) {
  {
    ScreenBitMapDC dc(20, 10);
    EXPECT_NE(dc.Bitmap(), nullptr);
    BITMAP bm{};
    GetObjectW(dc.Bitmap(), sizeof(bm), &bm);
    EXPECT_EQ(bm.bmWidth, 20);
    EXPECT_EQ(bm.bmHeight, 10);
  }
  ScreenBitMapDC empty(0, 10);
  EXPECT_EQ(empty.Bitmap(), nullptr);
  EXPECT_NE(empty.Handle(), nullptr);
  ScreenBitMapDC negative(10, -1);
  EXPECT_EQ(negative.Bitmap(), nullptr);
}

TEST(ScreenBitMapDcTest, DestructionFreesTheDcAndItsBitmap) {
  const size_t live = gdi::LiveObjectCount();
  {
    ScreenBitMapDC dc(30, 20);
    EXPECT_GT(gdi::LiveObjectCount(), live);
    SetViewportOrgEx(dc.Handle(), 5, 7, nullptr);
    EXPECT_EQ(GetCurrentObject(dc.Handle(), OBJ_BITMAP), dc.Bitmap());
  }
  EXPECT_EQ(gdi::LiveObjectCount(), live);
}

TEST(ScreenBitMapDcTest, ABitmapThatCannotBeMadeThrowsTheSystemErrorAsHresult) {
  const size_t live = gdi::LiveObjectCount();
  try {
    // 2^30 pixels: more than any bitmap the system hands out (ERROR_NOT_ENOUGH_MEMORY, 8).
    ScreenBitMapDC dc(1 << 15, 1 << 15);
    ADD_FAILURE() << "no exception";
  } catch (const XQor& e) {
    // The exception adds the system's text for the code on a second line.
    EXPECT_EQ(std::string(e.what()).rfind("ScreenBitMapDC:: ctor fail\n", 0), 0u) << e.what();
    EXPECT_EQ(static_cast<std::uint32_t>(e.Code()), 0x80070008u);
  }
  EXPECT_EQ(gdi::LiveObjectCount(), live);
}

}  // namespace

namespace {

TEST(Draw3dFrameTest, FourOnePixelStripsInLightGreyAndBackgroundRestored) {
  auto surface = std::make_shared<gdi::Surface>(40, 30);
  HDC dc = gdi::CreateSurfaceDC(surface, POINT{0, 0}, RECT{0, 0, 40, 30}, gdi::DcKind::kMemory);
  SetBkColor(dc, RGB(1, 2, 3));
  Draw3dFrame(dc, RECT{5, 6, 25, 16});
  EXPECT_EQ(GetBkColor(dc), RGB(1, 2, 3));
  gdi::DrawLog log(*gdi::GetDisplayList(dc));
  // Opaque empty text outputs: the filled rectangle is the op's first rect, in the background
  // colour.
  const auto fills = log.Texts();
  ASSERT_EQ(fills.size(), 4u);
  const RECT expected[] = {{5, 6, 25, 7}, {5, 6, 6, 16}, {24, 6, 25, 16}, {5, 15, 25, 16}};
  for (int i = 0; i < 4; ++i) {
    ASSERT_EQ(fills[i]->rects.size(), 1u);
    EXPECT_NE(fills[i]->options & ETO_OPAQUE, 0u);
    EXPECT_EQ(fills[i]->rects[0].left, expected[i].left) << i;
    EXPECT_EQ(fills[i]->rects[0].top, expected[i].top) << i;
    EXPECT_EQ(fills[i]->rects[0].right, expected[i].right) << i;
    EXPECT_EQ(fills[i]->rects[0].bottom, expected[i].bottom) << i;
    EXPECT_EQ(fills[i]->bkColor, RGB(195, 195, 195)) << i;
  }
  DeleteDC(dc);
}

HWND TestMainWindow() { return reinterpret_cast<HWND>(0x77); }

LRESULT CALLBACK PlainProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  return DefWindowProcW(hwnd, msg, wparam, lparam);
}

TEST(TopmostWindowTest, HostMainWindowFirstThenTheTopLevelWindowOnTop) {
  sw::ResetDesktop();
  SetMainWindowQuery(nullptr);
  EXPECT_EQ(GetTopmostWindow(), nullptr);
  WNDCLASSW wc{};
  wc.lpfnWndProc = &PlainProc;
  wc.lpszClassName = u"TopmostTestWindow";
  RegisterClassW(&wc);
  HWND first = CreateWindowExW(0, u"TopmostTestWindow", u"", WS_OVERLAPPEDWINDOW, 0, 0, 10, 10,
                               nullptr, nullptr, nullptr, nullptr);
  HWND second = CreateWindowExW(0, u"TopmostTestWindow", u"", WS_OVERLAPPEDWINDOW, 0, 0, 10, 10,
                                nullptr, nullptr, nullptr, nullptr);
  CreateWindowExW(0, u"TopmostTestWindow", u"", WS_CHILD, 0, 0, 5, 5, second, nullptr, nullptr,
                  nullptr);
  // The window on top of the Z order among the top-level ones (the first met walking down).
  EXPECT_EQ(GetTopmostWindow(), GetTopWindow(nullptr));
  EXPECT_TRUE(GetTopmostWindow() == first || GetTopmostWindow() == second);
  SetMainWindowQuery(&TestMainWindow);
  EXPECT_EQ(GetTopmostWindow(), reinterpret_cast<HWND>(0x77));
  SetMainWindowQuery(nullptr);
  DestroyWindow(first);
  DestroyWindow(second);
}

}  // namespace

namespace {

TEST(StaticTextTest, PaintsItsStreamTextOpaqueWithAlignmentOffsets) {
  sw::ResetDesktop();
  owl::TWindow parent(static_cast<owl::TWindow*>(nullptr), u"parent");
  parent.Attr.W = 300;
  parent.Attr.H = 100;
  parent.Attr.Style |= WS_VISIBLE;
  ASSERT_TRUE(parent.Create());
  auto* text = new StaticText(&parent);
  text->Attr.W = 120;
  text->Attr.H = 30;
  text->horizontalAlign = 6;  // TA_CENTER
  text->verticalAlign = 6;
  ASSERT_TRUE(text->Create());
  SendMessageW(text->GetHandle(), WM_SIZE, 0, MAKELPARAM(120, 30));
  text->Stream() << u"Loops: " << 12;
  // Offsets from the attributes: x = 120 / 2; y = (30 - font height) / 2.
  HDC screen = GetDC(nullptr);
  HGDIOBJ old = SelectObject(screen, text->Font());
  TEXTMETRICW tm{};
  GetTextMetricsW(screen, &tm);
  SelectObject(screen, old);
  ReleaseDC(nullptr, screen);
  EXPECT_EQ(text->Offsets().x, 60);
  EXPECT_EQ(text->Offsets().y, (30 - tm.tmHeight) / 2);
  EXPECT_EQ(text->AlignFlags(), 6u);  // both centred: the flags stay
  text->inverted = true;
  sw::ClearWindowDisplayList(parent.GetHandle());
  text->Invalidate(true);
  text->UpdateWindow();
  gdi::DrawLog log(*sw::GetWindowDisplayList(parent.GetHandle()));
  const gdi::Op* op = log.FindText(u"Loops: 12");
  ASSERT_NE(op, nullptr);
  EXPECT_NE(op->options & ETO_OPAQUE, 0u);
  EXPECT_EQ(op->textColor, RGB(255, 255, 255));
  EXPECT_EQ(op->bkColor, RGB(0, 0, 0));

  // Centred vertically only: the centring bits leave the flags.
  text->horizontalAlign = 0;
  SendMessageW(text->GetHandle(), WM_SIZE, 0, MAKELPARAM(120, 30));
  EXPECT_EQ(text->AlignFlags(), 0u);
  EXPECT_EQ(text->Offsets().x, 0);
}

TEST(StaticTextTest, SetTextReplacesTheWholeTextAndRepaints) {
  sw::ResetDesktop();
  owl::TWindow parent(static_cast<owl::TWindow*>(nullptr), u"parent");
  parent.Attr.W = 300;
  parent.Attr.H = 100;
  parent.Attr.Style |= WS_VISIBLE;
  ASSERT_TRUE(parent.Create());
  auto* text = new StaticText(&parent);
  text->Attr.W = 200;
  ASSERT_TRUE(text->Create());
  text->Stream() << u"EDV = 123.4 ml";
  EXPECT_EQ(text->Text().View(), u"EDV = 123.4 ml");
  text->SetText(u"ESP");  // shorter: nothing of the old text may remain
  EXPECT_EQ(text->Text().View(), u"ESP");
  text->Stream() << u" = " << 7;  // later writes append to the new text
  EXPECT_EQ(text->Text().View(), u"ESP = 7");
  text->SetText(u"");
  EXPECT_EQ(text->Text().View(), u"");
  text->SetText(u"Loop 3");
  sw::ClearWindowDisplayList(parent.GetHandle());
  text->UpdateWindow();  // SetText invalidated the window
  gdi::DrawLog log(*sw::GetWindowDisplayList(parent.GetHandle()));
  EXPECT_NE(log.FindText(u"Loop 3"), nullptr);
  EXPECT_EQ(log.FindText(u"EDV = 123.4 ml"), nullptr);

  StaticText unattached(nullptr);  // no window yet: only the text changes
  unattached.SetText(u"x");
  EXPECT_EQ(unattached.Text().View(), u"x");
}

}  // namespace
