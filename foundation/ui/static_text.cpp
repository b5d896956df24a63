/*
 * Draws a piece of text in a child window. SetText stores the text in stream_ and asks for a
 * repaint, EvSize turns the alignment members into alignFlags_ and offsets_, and Paint uses all
 * three. An alignment set after a size event counts only from the next one.
 */
#include "foundation/ui/static_text.h"

#include "platform/owl/dc.h"

namespace {
// The font shared by every StaticText: the default GUI font, made by the first window.
HFONT SharedFont() {
  // Made once, on the first call, and shared by all windows, so the code below deletes only
  // ownFont_.
  static const HFONT font = [] {
    LOGFONTW lf{};
    GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof(lf), &lf);
    return CreateFontIndirectW(&lf);
  }();
  return font;
}
}  // namespace

DEFINE_RESPONSE_TABLE1(StaticText, owl::TWindow)
EV_WM_SIZE, END_RESPONSE_TABLE;

StaticText::StaticText(owl::TWindow* parent)
    : owl::TWindow(parent),
      textColour(GetSysColor(COLOR_BTNTEXT)),
      backgroundColour(GetSysColor(COLOR_BTNFACE)) {
  Attr.Style = WS_CHILD | WS_VISIBLE;
  Attr.X = Attr.Y = 0;
  Attr.W = 0;
  Attr.H = 20;
  SharedFont();
}

StaticText::~StaticText() {
  if (HWindow != nullptr && ::IsWindow(HWindow)) Destroy();
  if (ownFont_ != nullptr) DeleteObject(ownFont_);
}

void StaticText::SetText(std::u16string_view text) {
  // A stream in a failed state would ignore the seek and the write, so the state is cleared first.
  stream_.clear();
  stream_.seekp(0);
  stream_.write(text.data(), static_cast<std::streamsize>(text.size()));
  if (HWindow != nullptr && ::IsWindow(HWindow)) Invalidate(true);
}

// Takes ownership: the next call or the destructor deletes the font. Null brings back the shared
// font.
void StaticText::SetOwnFont(HFONT font) {
  if (ownFont_ != nullptr) DeleteObject(ownFont_);
  ownFont_ = font;
}

HFONT StaticText::Font() const { return ownFont_ ? ownFont_ : SharedFont(); }

void StaticText::EvSize(uint sizeType, const owl::TSize& size) {
  owl::TWindow::EvSize(sizeType, size);
  HDC screen = GetDC(nullptr);
  HGDIOBJ old = SelectObject(screen, Font());
  TEXTMETRICW tm{};
  GetTextMetricsW(screen, &tm);
  SelectObject(screen, old);
  ReleaseDC(nullptr, screen);
  charWidth_ = tm.tmAveCharWidth;
  charHeight_ = tm.tmHeight;
  alignFlags_ = horizontalAlign | verticalAlign;
  offsets_ = POINT{0, 0};
  if (horizontalAlign == 6) offsets_.x = Attr.W / 2;
  // Vertical centring is done by offset: height 20 and font height 14 start the text at 3. The
  // bits of 6 are then removed from the flags unless horizontalAlign needs them.
  if (verticalAlign == 6) {
    offsets_.y = (Attr.H - charHeight_) / 2;
    if (horizontalAlign != 6) alignFlags_ &= ~6u;
  }
  Invalidate(true);
}

void StaticText::Paint(owl::TDC& dc, bool, owl::TRect&) {
  SetBkColor(dc, inverted ? RGB(0, 0, 0) : backgroundColour);
  SetTextColor(dc, inverted ? RGB(255, 255, 255) : textColour);
  SetTextAlign(dc, alignFlags_);
  HGDIOBJ old = SelectObject(dc, Font());
  const Qor::String text = stream_.GetString();
  const RECT client = GetClientRect();
  // ETO_OPAQUE fills the whole client area with the background colour in the same call, which also
  // covers the old text.
  ExtTextOutW(dc, origin.x + offsets_.x, origin.y + offsets_.y, ETO_OPAQUE, &client, text.c_str(),
              static_cast<UINT>(text.Length()), nullptr);
  SelectObject(dc, old);
}
