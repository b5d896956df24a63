// The DPI-sized themed button gadget: sizes and layouts at 96 and 144 DPI, glyph reloading when the
// window moves between monitors, the looks on pixels, command enabling, the mouse and themes.
#include "controls/ux_sizable_button_gadget.h"

#include <gtest/gtest.h>

#include <string>

#include "controls/tests/ux_gadget_test_support.h"
#include "controls/ux_menu_gadget.h"
#include "platform/owl/dc.h"
#include "platform/theme/uxtheme.h"
#include "platform/win/user/desktop.h"
#include "platform/win/user/modal_script.h"
#include "platform/win/user/ui_test.h"
#include "platform/win/user/window_dc.h"
#include "testsuite/imagecheck/golden.h"

// The file's own namespace: its helpers and using-directives stay out of the other test files
// compiled with it in one unity batch.
namespace ux_sizable_button_gadget_test {

namespace {

using controls_test::GadgetTest;
using owl::TButtonGadget;
using owl::TButtonTextGadget;
using owl::TRect;
using owl::TSize;

constexpr int kSvgGlyph = 214;   // a 16 x 16 SVG glyph when asked for 16 x 16
constexpr int kPngGlyph = 1005;  // a 16 x 16 PNG
constexpr int kId = 301;
constexpr int kBorders = 8;  // a button gadget's raised border (2) and margins (2), both sides

std::string Str(const RECT& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) +
         "," + std::to_string(r.bottom);
}

// Text size in the font the gadgets use here (no font set: the screen DC's default).
SIZE TextExtent(const std::u16string& text) {
  HDC dc = GetDC(nullptr);
  SIZE s{0, 0};
  GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &s);
  TEXTMETRICW tm{};
  GetTextMetricsW(dc, &tm);
  ReleaseDC(nullptr, dc);
  return SIZE{s.cx, tm.tmHeight};
}

// Exposes the unbuffered drawing and the mouse state for the tests.
class ProbeGadget : public UxSizableButtonGadget {
 public:
  using UxSizableButtonGadget::PaintUnbuffered;
  using UxSizableButtonGadget::UxSizableButtonGadget;
};

UxSizableButtonGadget* TextGlyphGadget(int id = kId, const char16_t* text = u"Go") {
  auto* g = new ProbeGadget(id, kSvgGlyph, TButtonTextGadget::sBitmapText, TButtonGadget::Command,
                            true, TButtonGadget::Up, SIZE{16, 16});
  g->SetText(text);
  return g;
}

UxSizableButtonGadget* GlyphGadget(int resource = kSvgGlyph, SIZE size = {16, 16}, int id = kId) {
  return new ProbeGadget(resource, id, TButtonGadget::Command, size);
}

// A 16 x 16 glyph: left half opaque red, right half the opaque light grey of old bitmaps.
Gdiplus::Bitmap* RedAndGreyGlyph(Gdiplus::PixelFormat format) {
  auto* b = new Gdiplus::Bitmap(16, 16, format);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x)
      b->SetPixel(x, y,
                  x < 8 ? Gdiplus::Color(255, 255, 0, 0) : Gdiplus::Color(255, 192, 192, 192));
  return b;
}

std::string LastThemedBackground() {
  std::string last;
  for (const std::string& call : theme::CallLog())
    if (call.rfind("DrawThemeBackground", 0) == 0) last = call;
  return last;
}

void ExpectNear(COLORREF actual, int r, int g, int b, int tolerance, const char* what) {
  EXPECT_NEAR(GetRValue(actual), r, tolerance) << what;
  EXPECT_NEAR(GetGValue(actual), g, tolerance) << what;
  EXPECT_NEAR(GetBValue(actual), b, tolerance) << what;
}

owl::TPoint CentreOfBounds(const owl::TGadget& g) {
  const TRect& b = g.GetBounds();
  return owl::TPoint((b.left + b.right) / 2, (b.top + b.bottom) / 2);
}

using UxSizableButtonGadgetTest = GadgetTest;

// ---- Sizes and layouts --------------------------------------------------------------------------

struct DpiCase {
  const char* name;
  int frameX;          // the 144-DPI monitor starts at 1920
  int glyph;           // 16 scaled
  int gap;             // 2 scaled
  int extraX, extraY;  // 10 x 4 scaled
};

class GadgetDpiTest : public GadgetTest, public ::testing::WithParamInterface<DpiCase> {};

TEST_P(GadgetDpiTest, GlyphGapAndExtraSizeAreScaled) {
  const DpiCase& c = GetParam();
  MakeFrame(c.frameX);
  UxSizableButtonGadget* glyphOnly = GlyphGadget();
  UxSizableButtonGadget* withText = TextGlyphGadget(kId + 1);
  UxSizableButtonGadget* extra = GlyphGadget(kSvgGlyph, {16, 16}, kId + 2);
  extra->SetExtraSize(SIZE{10, 4});
  UxSizableButtonGadget* hidden = GlyphGadget(kSvgGlyph, {16, 16}, kId + 3);
  for (auto* g : {glyphOnly, withText, extra, hidden}) window_->Insert(*g);
  Create();
  hidden->SetVisible(false);

  ASSERT_NE(glyphOnly->GetGlyphImage(0), nullptr);
  EXPECT_EQ(glyphOnly->GetGlyphImage(0)->GetWidth(), static_cast<UINT>(c.glyph));
  EXPECT_TRUE(glyphOnly->GlyphFromSvg(0));
  TSize size;
  glyphOnly->GetDesiredSize(size);
  EXPECT_EQ(size, TSize(kBorders + c.glyph, kBorders + c.glyph));

  const SIZE text = TextExtent(u"Go");
  withText->GetDesiredSize(size);  // layout 2: glyph, gap, text
  EXPECT_EQ(size.cx, kBorders + c.glyph + c.gap + text.cx);
  EXPECT_EQ(size.cy, std::max<int>(kBorders + c.glyph, kBorders + text.cy));

  extra->GetDesiredSize(size);
  EXPECT_EQ(size, TSize(kBorders + c.glyph + c.extraX, kBorders + c.glyph + c.extraY));

  hidden->GetDesiredSize(size);
  EXPECT_EQ(size, TSize(0, 0));
}

INSTANTIATE_TEST_SUITE_P(Monitors, GadgetDpiTest,
                         ::testing::Values(DpiCase{"At96", 100, 16, 2, 10, 4},
                                           DpiCase{"At144", 2000, 24, 3, 15, 6}),
                         [](const auto& info) { return std::string(info.param.name); });

struct LayoutCase {
  const char* name;
  TButtonTextGadget::TLayoutStyle layout;
  int frameX;
  int glyph, gap;
};

class GadgetLayoutTest : public GadgetTest, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(GadgetLayoutTest, TextAndGlyphTakeTheirPlaces) {
  const LayoutCase& c = GetParam();
  MakeFrame(c.frameX);
  UxSizableButtonGadget* g = TextGlyphGadget(kId, u"Start");
  g->SetLayoutStyle(c.layout);
  window_->Insert(*g);
  Create();
  const SIZE t = TextExtent(u"Start");
  const bool across =
      c.layout == TButtonTextGadget::lTextLeft || c.layout == TButtonTextGadget::lTextRight;
  TSize desired;
  g->GetDesiredSize(desired);
  if (across) {
    EXPECT_EQ(desired.cx, kBorders + c.glyph + c.gap + t.cx);
    EXPECT_EQ(desired.cy, std::max<int>(kBorders + c.glyph, kBorders + t.cy));
  } else {
    // The wider of glyph and text; the glyph counted once.
    EXPECT_EQ(desired.cx, std::max<int>(kBorders + c.glyph, kBorders + t.cx));
    EXPECT_EQ(desired.cy, kBorders + c.glyph + t.cy + c.gap);
  }
  const TRect b = g->GetBounds();
  EXPECT_EQ(b.Width(), desired.cx);
  EXPECT_EQ(b.Height(), desired.cy);
  const TRect inner(b.left + 4, b.top + 4, b.right - 4, b.bottom - 4);
  TRect text, glyph;
  g->GetTextGlyphRects(text, glyph);
  TRect wantText = inner, wantGlyph = inner;
  switch (c.layout) {
    case TButtonTextGadget::lTextLeft:
      wantText.right = inner.left + t.cx;
      wantGlyph.left = wantText.right + c.gap;
      break;
    case TButtonTextGadget::lTextTop:
      wantText.bottom = inner.top + t.cy;
      wantGlyph.top = wantText.bottom + c.gap;
      break;
    case TButtonTextGadget::lTextRight:
      wantGlyph.right = inner.left + c.glyph;
      wantText.left = wantGlyph.right + c.gap;
      break;
    case TButtonTextGadget::lTextBottom:
      wantGlyph.bottom = inner.top + c.glyph;
      wantText.top = wantGlyph.bottom + c.gap;
      break;
  }
  EXPECT_EQ(Str(text), Str(wantText));
  EXPECT_EQ(Str(glyph), Str(wantGlyph));
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, GadgetLayoutTest,
    ::testing::Values(LayoutCase{"TextLeftAt96", TButtonTextGadget::lTextLeft, 100, 16, 2},
                      LayoutCase{"TextTopAt96", TButtonTextGadget::lTextTop, 100, 16, 2},
                      LayoutCase{"TextRightAt96", TButtonTextGadget::lTextRight, 100, 16, 2},
                      LayoutCase{"TextBottomAt96", TButtonTextGadget::lTextBottom, 100, 16, 2},
                      LayoutCase{"TextLeftAt144", TButtonTextGadget::lTextLeft, 2000, 24, 3},
                      LayoutCase{"TextBottomAt144", TButtonTextGadget::lTextBottom, 2000, 24, 3}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(UxSizableButtonGadgetTest, MovingToAnotherDpiRendersTheSvgGlyphAgainAndKeepsThePng) {
  MakeFrame(100);
  UxSizableButtonGadget* svg = GlyphGadget(kSvgGlyph, {16, 16}, kId);
  UxSizableButtonGadget* png = GlyphGadget(kPngGlyph, {0, 0}, kId + 1);
  window_->Insert(*svg);
  window_->Insert(*png);
  Create();
  ASSERT_NE(png->GetGlyphImage(0), nullptr);
  EXPECT_FALSE(png->GlyphFromSvg(0));
  EXPECT_EQ(png->GetGlyphImage(0)->GetPixelFormat(), Gdiplus::PixelFormat32bppPARGB);
  Gdiplus::Bitmap* pngImage = png->GetGlyphImage(0);
  EXPECT_EQ(svg->GetGlyphImage(0)->GetWidth(), 16u);

  MoveFrame(2000, 100);
  window_->LayoutSession();
  EXPECT_EQ(svg->GetGlyphImage(0)->GetWidth(), 24u);
  EXPECT_EQ(svg->GetGlyphImage(0)->GetHeight(), 24u);
  EXPECT_EQ(png->GetGlyphImage(0), pngImage);  // the same pixels
  EXPECT_EQ(png->GetGlyphImage(0)->GetWidth(), 16u);
  EXPECT_EQ(png->GetCurrentGlyphSize().cx, 16);
  // Both get the room of a 16-pixel glyph at 144 DPI.
  EXPECT_EQ(svg->GetBounds().Width(), kBorders + 24);
  EXPECT_EQ(png->GetBounds().Width(), kBorders + 24);

  MoveFrame(100, 100);
  window_->LayoutSession();
  EXPECT_EQ(svg->GetGlyphImage(0)->GetWidth(), 16u);
}

TEST_F(UxSizableButtonGadgetTest, SetGlyphTakesTheImageAndItsSize) {
  MakeFrame();
  UxSizableButtonGadget* g = GlyphGadget();
  window_->Insert(*g);
  Create();
  g->SetGlyph(0, new Gdiplus::Bitmap(20, 12, Gdiplus::PixelFormat32bppARGB), SIZE{0, 0});
  EXPECT_FALSE(g->GlyphFromSvg(0));
  EXPECT_EQ(g->GetCurrentGlyphSize().cx, 20);
  EXPECT_EQ(g->GetBounds().Width(), kBorders + 20);  // laid out again
  EXPECT_EQ(g->GetBounds().Height(), kBorders + 12);
  g->SetGlyph(0, new Gdiplus::Bitmap(20, 12, Gdiplus::PixelFormat32bppARGB), SIZE{18, 18});
  EXPECT_EQ(g->GetBounds().Width(), kBorders + 18);
  // No longer an SVG rendering: a DPI change keeps it.
  MoveFrame(2000, 100);
  window_->LayoutSession();
  EXPECT_EQ(g->GetGlyphImage(0)->GetWidth(), 20u);
  EXPECT_EQ(g->GetBounds().Width(), kBorders + 27);  // 18 scaled
}

// ---- Looks --------------------------------------------------------------------------------------

class GadgetLooksTest : public GadgetTest {
 protected:
  // A themed glyph-only gadget of 24 x 24 at (2, 2) whose glyph is the red and grey test glyph.
  void MakeThemed(Gdiplus::PixelFormat format = Gdiplus::PixelFormat32bppARGB) {
    theme::SetThemed(true);
    MakeFrame();
    gadget_ = GlyphGadget();
    window_->Insert(*gadget_);
    Create();
    gadget_->SetGlyph(0, RedAndGreyGlyph(format), SIZE{0, 0});
    ASSERT_EQ(Str(gadget_->GetBounds()), Str(RECT{2, 2, 26, 26}));
    ASSERT_NE(gadget_->GetTheme(), nullptr);
  }
  gdi::Surface Render() {
    InvalidateRect(*window_, nullptr, TRUE);
    return sw::RenderWindow(*window_);
  }
  UxSizableButtonGadget* gadget_ = nullptr;
};

// Glyph at (6, 6)-(22, 22): red at x 6..13, grey at 14..21. Themed face: (225, 225, 225) inside
// a (173, 173, 173) frame.
TEST_F(GadgetLooksTest, GlyphColoursEnabledDisabledAndTransparentGrey) {
  MakeThemed();
  gdi::Surface s = Render();
  EXPECT_EQ(s.ColorAt(8, 14), RGB(255, 0, 0));
  EXPECT_EQ(s.ColorAt(18, 14), RGB(225, 225, 225));  // the grey of a non-PARGB glyph is clear
  gadget_->SetEnabled(false);
  s = Render();
  EXPECT_EQ(s.ColorAt(8, 14), RGB(102, 102, 102));  // 40 % grey silhouette
  EXPECT_EQ(s.ColorAt(18, 14), RGB(225, 225, 225));
  EXPECT_EQ(LastThemedBackground(), "DrawThemeBackground BUTTON 1/4");
}

TEST_F(GadgetLooksTest, PremultipliedGlyphKeepsItsGrey) {
  MakeThemed(Gdiplus::PixelFormat32bppPARGB);
  gdi::Surface s = Render();
  EXPECT_EQ(s.ColorAt(18, 14), RGB(192, 192, 192));
}

TEST_F(GadgetLooksTest, PressedFillInsetByTwoPixels) {
  MakeThemed();
  ui::MouseDown(*window_, {14, 14});
  EXPECT_TRUE(gadget_->GetMouseState() & UxSizableButtonGadget::kPressed);
  gdi::Surface s = Render();
  EXPECT_EQ(LastThemedBackground(), "DrawThemeBackground BUTTON 1/3");
  // ARGB 0x14007ED2 over (225, 225, 225): c = (20 x blue + 235 x 225) / 255.
  ExpectNear(s.ColorAt(4, 4), 207, 217, 224, 1, "inset corner");
  ExpectNear(s.ColorAt(23, 23), 207, 217, 224, 1, "far inset corner");
  EXPECT_EQ(s.ColorAt(3, 3), RGB(225, 225, 225));  // the 2-pixel ring keeps the face
  ui::MouseUp(*window_, {14, 14});
}

TEST_F(GadgetLooksTest, FlashPulsesWithTheSystemTime) {
  EXPECT_EQ(UxSizableButtonGadget::FlashColour(0) >> 24, 128u);
  EXPECT_EQ(UxSizableButtonGadget::FlashColour(1250) >> 24, 0u);  // sin(1.5 pi) = -1
  EXPECT_EQ(UxSizableButtonGadget::FlashColour(0) & 0xFFFFFFu, 0xC8F0FFu);
  MakeThemed();
  gadget_->SetFlashState(3);
  gdi::Surface s = Render();  // t = 0: (200, 240, 255) at alpha 128 over 225
  ExpectNear(s.ColorAt(4, 4), 212, 233, 240, 1, "t = 0");
  sw::clock::Advance(1250);
  s = Render();
  EXPECT_EQ(s.ColorAt(4, 4), RGB(225, 225, 225));  // alpha 0
  // The gadget's own timer repaints it.
  gadget_->Start(0.1);
  sw::ClearWindowDisplayList(*window_);
  sw::clock::Advance(100);
  EXPECT_FALSE(sw::GetWindowDisplayList(*window_)->empty());
  gadget_->Stop();
}

TEST_F(GadgetLooksTest, ThemedStatesFollowTheGadget) {
  MakeThemed();
  Render();
  EXPECT_EQ(LastThemedBackground(), "DrawThemeBackground BUTTON 1/1");
  ui::MouseMove(*window_, {14, 14});
  EXPECT_TRUE(gadget_->GetMouseState() & UxSizableButtonGadget::kHot);
  Render();
  EXPECT_EQ(LastThemedBackground(), "DrawThemeBackground BUTTON 1/2");
  gadget_->SetButtonState(TButtonGadget::Down);
  Render();
  EXPECT_EQ(LastThemedBackground(), "DrawThemeBackground BUTTON 1/3");
}

TEST_F(GadgetLooksTest, IndeterminateDrawsNeitherGlyphNorText) {
  MakeThemed();
  gadget_->SetButtonState(TButtonGadget::Indeterminate);
  gdi::Surface s = Render();
  EXPECT_EQ(s.ColorAt(8, 14), RGB(225, 225, 225));
}

// The text of the unbuffered paint, recorded on a memory DC.
struct TextCase {
  const char* name;
  TButtonTextGadget::TAlign align;
  UINT alignFlag;
  bool enabled;
};

class GadgetTextTest : public GadgetTest, public ::testing::WithParamInterface<TextCase> {};

TEST_P(GadgetTextTest, DrawTextFlagsAndDisabledEtching) {
  const TextCase& c = GetParam();
  MakeFrame();
  auto* g = static_cast<ProbeGadget*>(TextGlyphGadget(kId, u"Record"));
  g->SetAlign(c.align);
  window_->Insert(*g);
  Create();
  g->SetEnabled(c.enabled);
  HDC screen = GetDC(nullptr);
  HDC mem = CreateCompatibleDC(screen);
  HBITMAP bmp = CreateCompatibleBitmap(screen, 200, 60);
  HGDIOBJ old = SelectObject(mem, bmp);
  {
    owl::TDC dc(mem);
    g->PaintUnbuffered(dc);
  }
  std::vector<const gdi::Op*> texts;
  for (const gdi::Op& op : *gdi::GetBitmapDisplayList(bmp))
    if (op.kind == gdi::OpKind::kMarker && op.label == "DrawText" && op.text == u"Record")
      texts.push_back(&op);
  // No end ellipsis: a caption is drawn whole or not at all.
  const UINT base = DT_SINGLELINE | DT_NOCLIP | DT_VCENTER;
  ASSERT_EQ(texts.size(), c.enabled ? 1u : 2u);
  for (const gdi::Op* op : texts)
    EXPECT_EQ(op->options & (base | DT_CENTER | DT_RIGHT | DT_END_ELLIPSIS), base | c.alignFlag);
  if (c.enabled) {
    EXPECT_EQ(texts[0]->textColor, GetSysColor(COLOR_BTNTEXT));
  } else {
    // Etched: the highlight one pixel right and down, then the shadow in place.
    EXPECT_EQ(texts[0]->textColor, GetSysColor(COLOR_BTNHIGHLIGHT));
    EXPECT_EQ(texts[1]->textColor, GetSysColor(COLOR_BTNSHADOW));
    EXPECT_EQ(texts[0]->rect.left, texts[1]->rect.left + 1);
    EXPECT_EQ(texts[0]->rect.top, texts[1]->rect.top + 1);
  }
  SelectObject(mem, old);
  DeleteObject(bmp);
  DeleteDC(mem);
  ReleaseDC(nullptr, screen);
}

INSTANTIATE_TEST_SUITE_P(
    Alignments, GadgetTextTest,
    ::testing::Values(TextCase{"Left", TButtonTextGadget::aLeft, DT_LEFT, true},
                      TextCase{"Centre", TButtonTextGadget::aCenter, DT_CENTER, true},
                      TextCase{"Right", TButtonTextGadget::aRight, DT_RIGHT, true},
                      TextCase{"DisabledCentre", TButtonTextGadget::aCenter, DT_CENTER, false}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Command enabling, mouse, themes
// ---------------------------------------------------------------

TEST_F(UxSizableButtonGadgetTest, IdleCommandEnablingThroughTheGadgetsEnabler) {
  MakeFrame();
  UxSizableButtonGadget* plain = TextGlyphGadget(kId, u"Start");
  UxSizableButtonGadget* ignoring = TextGlyphGadget(kId + 1, u"Start");
  ignoring->SetIgnoreEnablerText(true);
  ignoring->SetIgnoreEnablerCheck(true);
  UxSizableButtonGadget* glyphOnly = GlyphGadget(kSvgGlyph, {16, 16}, kId + 2);
  for (auto* g : {plain, ignoring, glyphOnly}) window_->Insert(*g);
  int gadgetEnablers = 0;
  frame_->onEnable = [&](owl::TCommandEnabler& e) {
    if (dynamic_cast<UxSizableButtonGadgetEnabler*>(&e)) ++gadgetEnablers;
    e.Enable(false);
    e.SetText(u"Stop");
    e.SetCheck(owl::TCommandEnabler::Checked);
  };
  Create();  // pumps: the idle pass asks the command chain
  EXPECT_GE(gadgetEnablers, 3);
  EXPECT_FALSE(plain->GetEnabled());
  EXPECT_EQ(plain->GetText(), u"Stop");
  EXPECT_EQ(plain->GetButtonState(), TButtonGadget::Down);
  EXPECT_FALSE(ignoring->GetEnabled());
  EXPECT_EQ(ignoring->GetText(), u"Start");
  EXPECT_EQ(ignoring->GetButtonState(), TButtonGadget::Up);
  EXPECT_EQ(glyphOnly->GetText(), u"");  // shows no text: keeps none
}

TEST_F(UxSizableButtonGadgetTest, MouseHotPressedAndCommand) {
  MakeFrame();
  UxSizableButtonGadget* g = GlyphGadget();
  window_->Insert(*g);
  Create();
  const int tracked = sw::TrackMouseLeaveRequests();
  ui::MouseMove(*window_, {10, 10});
  EXPECT_TRUE(g->GetMouseState() & UxSizableButtonGadget::kHot);
  ui::MouseMove(*window_, {12, 12});
  EXPECT_EQ(sw::TrackMouseLeaveRequests(), tracked + 1);  // asked once while inside
  ui::MouseMove(*frame_, {200, 100});                     // off the gadget window
  EXPECT_FALSE(g->GetMouseState() & UxSizableButtonGadget::kHot);

  ui::MouseMove(*window_, {10, 10});
  ui::MouseDown(*window_, {10, 10});
  EXPECT_EQ(g->GetMouseState() & (UxSizableButtonGadget::kPressed | UxSizableButtonGadget::kHot),
            UxSizableButtonGadget::kPressed);
  EXPECT_TRUE(frame_->commands.empty());
  ui::MouseUp(*window_, {10, 10});
  EXPECT_FALSE(g->GetMouseState() & UxSizableButtonGadget::kPressed);
  ASSERT_EQ(frame_->commands.size(), 1u);
  EXPECT_EQ(frame_->commands[0], static_cast<UINT>(kId));
}

TEST_F(UxSizableButtonGadgetTest, ThemeFollowsTheSystem) {
  MakeFrame();
  UxSizableButtonGadget* g = GlyphGadget();
  window_->Insert(*g);
  Create();
  EXPECT_EQ(g->GetTheme(), nullptr);
  theme::SetThemed(true);
  SendMessageW(*window_, WM_SYSCOLORCHANGE, 0, 0);
  EXPECT_NE(g->GetTheme(), nullptr);
  // A gadget made while the main window exists opens its theme at once.
  std::unique_ptr<UxSizableButtonGadget> early(GlyphGadget());
  EXPECT_NE(early->GetTheme(), nullptr);
  theme::SetThemed(false);
  SendMessageW(*window_, WM_SYSCOLORCHANGE, 0, 0);
  EXPECT_EQ(g->GetTheme(), nullptr);
}

// ---- Pictures
// -------------------------------------------------------------------------------------

struct PictureCase {
  const char* name;  // the picture; the golden is "controls_" + name
  int frameX;
};

class GadgetPictureTest : public GadgetTest, public ::testing::WithParamInterface<PictureCase> {};

// Two gadget windows, plain above and themed below, each with a normal, a hot, a pressed, a
// checked, a disabled and a menu gadget.
TEST_P(GadgetPictureTest, NormalHotPressedCheckedDisabledAndMenuGadgetsPlainAndThemed) {
  const PictureCase& c = GetParam();
  frame_ = std::make_unique<controls_test::GadgetFrame>(c.frameX, 100, 600, 100);
  HMENU menu = CreatePopupMenu();
  AppendMenuW(menu, MF_STRING, 40201, u"Sampling");
  AppendMenuW(menu, MF_STRING, 40202, u"Review");
  struct Row {
    QorControls::UxGadgetWindow* window;
    std::vector<UxSizableButtonGadget*> gadgets;
  } rows[2];
  for (int r = 0; r < 2; ++r) {
    auto* w = new QorControls::UxBorderlessGadgetWindow(frame_.get());
    w->Attr.X = 0;
    w->Attr.Y = r * 50;
    w->Attr.W = 600;
    w->Attr.H = 40;
    rows[r].window = w;
    const struct {
      int glyph;
      const char16_t* text;
      TButtonGadget::TType type;
    } specs[] = {{214, u"Start", TButtonGadget::Command},
                 {215, u"Hot", TButtonGadget::Command},
                 {216, u"Pressed", TButtonGadget::Command},
                 {217, u"Checked", TButtonGadget::NonExclusive},
                 {215, u"Disabled", TButtonGadget::Command}};
    int id = 500 + r * 10;
    for (const auto& spec : specs) {
      auto* g = new UxSizableButtonGadget(id++, spec.glyph, TButtonTextGadget::sBitmapText,
                                          spec.type, true, TButtonGadget::Up, SIZE{16, 16});
      g->SetText(spec.text);
      w->Insert(*g);
      rows[r].gadgets.push_back(g);
    }
    auto* m = new Qor::UxButtonMenuGadget(menu, nullptr);
    w->Insert(*m);
    rows[r].gadgets.push_back(m);
  }
  DestroyMenu(menu);
  Create();

  // The lower row follows the visual style switched on now.
  theme::SetThemed(true);
  theme::SetPartColor("BUTTON", 1, 1, TMT_FILLCOLOR, RGB(245, 245, 245));
  theme::SetPartColor("BUTTON", 1, 1, TMT_BORDERCOLOR, RGB(208, 208, 208));
  theme::SetPartColor("BUTTON", 1, 2, TMT_FILLCOLOR, RGB(229, 241, 251));
  theme::SetPartColor("BUTTON", 1, 2, TMT_BORDERCOLOR, RGB(0, 120, 215));
  theme::SetPartColor("BUTTON", 1, 3, TMT_FILLCOLOR, RGB(204, 228, 247));
  theme::SetPartColor("BUTTON", 1, 3, TMT_BORDERCOLOR, RGB(0, 84, 153));
  theme::SetPartColor("BUTTON", 1, 4, TMT_FILLCOLOR, RGB(244, 244, 244));
  theme::SetPartColor("BUTTON", 1, 4, TMT_BORDERCOLOR, RGB(220, 220, 220));
  SendMessageW(*rows[1].window, WM_THEMECHANGED, 0, 0);
  SendMessageW(*rows[1].window, WM_SYSCOLORCHANGE, 0, 0);
  ASSERT_EQ(rows[0].gadgets[0]->GetTheme(), nullptr);
  ASSERT_NE(rows[1].gadgets[0]->GetTheme(), nullptr);

  for (Row& row : rows) {
    auto& g = row.gadgets;
    g[1]->MouseEnter(0, CentreOfBounds(*g[1]));
    g[2]->LButtonDown(0, CentreOfBounds(*g[2]));
    g[3]->SetButtonState(TButtonGadget::Down);
    g[4]->SetEnabled(false);
  }
  gdi::Surface s = sw::RenderWindow(*frame_);

  // Hand-known pixels of the themed row: the pressed fill 0x14007ED2 over the pressed face
  // (204, 228, 247) two pixels in, and the normal face one pixel in.
  const TRect pressed = rows[1].gadgets[2]->GetBounds();
  ExpectNear(s.ColorAt(pressed.left + 2, 50 + pressed.top + 2), 188, 220, 244, 1, "pressed");
  const TRect normal = rows[1].gadgets[0]->GetBounds();
  EXPECT_EQ(s.ColorAt(normal.left + 1, 50 + normal.top + 1), RGB(245, 245, 245));
  // The plain row's normal gadget is the flat button face.
  const TRect plain = rows[0].gadgets[0]->GetBounds();
  EXPECT_EQ(s.ColorAt(plain.left + 1, plain.top + 1), GetSysColor(COLOR_BTNFACE));

  EXPECT_TRUE(imagecheck::MatchesGolden(s, std::string("controls_") + c.name));
  imagecheck::WritePicture(s, c.name);
  rows[0].gadgets[2]->LButtonUp(0, owl::TPoint(-1, -1));
  rows[1].gadgets[2]->LButtonUp(0, owl::TPoint(-1, -1));
}

INSTANTIATE_TEST_SUITE_P(Dpi, GadgetPictureTest,
                         ::testing::Values(PictureCase{"gadgets_96", 100},
                                           PictureCase{"gadgets_144", 2000}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

}  // namespace ux_sizable_button_gadget_test
