// gadgets.cpp — the gadget window and its gadgets.
#include "platform/owl/gadgets.h"

#include <algorithm>

#include "platform/owl/dc.h"
#include "platform/win/user/commctrl.h"

namespace owl {
namespace {

// Average character width and height of a font (the window's, or the GUI font).
SIZE FontMetrics(HFONT font) {
  // Measures on the screen's DC, so it works before the gadget window has been created. A null
  // font leaves that DC's own font in use.
  HDC dc = ::GetDC(nullptr);
  HGDIOBJ old = font ? ::SelectObject(dc, font) : nullptr;
  TEXTMETRICW tm{};
  ::GetTextMetricsW(dc, &tm);
  if (old) ::SelectObject(dc, old);
  ::ReleaseDC(nullptr, dc);
  // At least 1 by 1: if the metrics call fails, tm is still zero and the sizes computed from it
  // would collapse.
  return SIZE{std::max<LONG>(tm.tmAveCharWidth, 1), std::max<LONG>(tm.tmHeight, 1)};
}

// Measures the actual string, unlike FontMetrics, whose average width suits a fixed number of
// characters.
int TextWidth(HFONT font, const std::u16string& text) {
  if (text.empty()) return 0;
  HDC dc = ::GetDC(nullptr);
  HGDIOBJ old = font ? ::SelectObject(dc, font) : nullptr;
  SIZE s{0, 0};
  ::GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &s);
  if (old) ::SelectObject(dc, old);
  ::ReleaseDC(nullptr, dc);
  return s.cx;
}

// Null while the gadget is outside a window; callers then measure and paint with the DC's current
// font.
HFONT WindowFont(const TGadget& g) {
  return g.GetGadgetWindow() ? g.GetGadgetWindow()->GetFont() : nullptr;
}

}  // namespace

// ---- TGadget ----------------------------------------------------------------------------------

TGadget::TGadget(int id, TBorderStyle border) : id_(id), border_(border) {}

// The early return matters because idle-time command enabling repeats the same answer again and
// again, and each Invalidate would cause a repaint.
void TGadget::SetEnabled(bool enabled) {
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  Invalidate();
}

// In a shrink-wrapped direction this is the frame alone, to which derived classes add their
// content; otherwise it is the present size. With a border width of 1 and margins of 2 the frame
// takes 6 pixels.
void TGadget::GetDesiredSize(TSize& size) {
  int b = BorderWidth();
  size = TSize(shrink_wrap_width_ ? 2 * b + margins_.Left + margins_.Right : bounds_.Width(),
               shrink_wrap_height_ ? 2 * b + margins_.Top + margins_.Bottom : bounds_.Height());
}

// The layout asks GetDesiredSize again, so the size given here carries through just in a direction
// that is not shrink-wrapped.
void TGadget::SetSize(const TSize& size) {
  SetBounds(TRect(bounds_.left, bounds_.top, bounds_.left + size.cx, bounds_.top + size.cy));
  if (window_ && window_->HWindow) window_->LayoutSession();
}

TRect TGadget::GetInnerRect() const {
  int b = BorderWidth();
  return TRect(bounds_.left + b + margins_.Left, bounds_.top + b + margins_.Top,
               bounds_.right - b - margins_.Right, bounds_.bottom - b - margins_.Bottom);
}

void TGadget::Paint(TDC& dc) { PaintBorder(dc); }

void TGadget::PaintBorder(TDC& dc) {
  if (border_ == None) return;
  RECT r = bounds_;
  if (border_ == Plain) {
    ::FrameRect(dc, &r, ::GetSysColorBrush(COLOR_WINDOWFRAME));
    return;
  }
  UINT edge = border_ == Raised     ? BDR_RAISEDINNER
              : border_ == Recessed ? BDR_SUNKENOUTER
                                    : EDGE_BUMP;
  ::DrawEdge(dc, &r, edge, BF_RECT);
}

void TGadget::MouseEnter(uint, const TPoint&) { mouse_over_ = true; }
void TGadget::MouseLeave(uint, const TPoint&) { mouse_over_ = false; }
// Taking the capture is what brings the button-up back: EvLButtonUp forwards to the capturing
// gadget alone, even when the mouse has left it. An override that wants LButtonUp must call this.
void TGadget::LButtonDown(uint, const TPoint&) {
  if (window_) window_->GadgetSetCapture(*this);
}
void TGadget::LButtonUp(uint, const TPoint&) {
  if (window_) window_->GadgetReleaseCapture(*this);
}
void TGadget::RButtonDown(uint, const TPoint&) {}
void TGadget::RButtonUp(uint, const TPoint&) {}

// Without a window there is nothing to repaint, so properties can be set before creation.
void TGadget::Invalidate(bool erase) {
  if (window_ && window_->HWindow) window_->InvalidateRect(bounds_, erase);
}

void TGadget::Update() {
  if (window_ && window_->HWindow) window_->UpdateWindow();
}

// ---- TTextGadget ----------------------------------------------------------------------------

TTextGadget::TTextGadget(int id, TBorderStyle border, TAlign align, uint num_chars, LPCWSTR text)
    : TGadget(id, border), align_(align), num_chars_(num_chars), text_(text ? text : u"") {}

// Null counts as empty text. No layout is needed, since the desired width comes from num_chars_
// and not from the text.
void TTextGadget::SetText(LPCWSTR text) {
  std::u16string t = text ? text : u"";
  if (t == text_) return;
  text_ = t;
  Invalidate();
}

// Reserves room for num_chars_ average characters: 10 at 6 pixels each add 60 to the frame.
void TTextGadget::GetDesiredSize(TSize& size) {
  TGadget::GetDesiredSize(size);
  SIZE m = FontMetrics(WindowFont(*this));
  if (shrink_wrap_width_) size.cx += static_cast<int>(num_chars_) * m.cx;
  if (shrink_wrap_height_) size.cy += m.cy;
}

void TTextGadget::Paint(TDC& dc) {
  PaintBorder(dc);
  if (text_.empty()) return;
  TRect r = GetInnerRect();
  HGDIOBJ old = WindowFont(*this) ? dc.SelectObject(WindowFont(*this)) : nullptr;
  dc.SetBkMode(TRANSPARENT);
  dc.SetTextColor(::GetSysColor(GetEnabled() ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
  UINT align = align_ == Left ? DT_LEFT : align_ == Center ? DT_CENTER : DT_RIGHT;
  dc.DrawText(text_, r, align | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
  // The DC is shared by the gadgets painted in the same pass, so the font selected here must not
  // stay in it.
  if (old) dc.SelectObject(old);
}

// ---- TButtonGadget ----------------------------------------------------------------------------

TButtonGadget::TButtonGadget(HBITMAP glyph, int id, TType type, bool enabled, TState state, bool)
    : TGadget(id, Raised), glyph_(glyph), type_(type), state_(state) {
  SetMargins(TMargins{2, 2, 2, 2});
  // No window is attached yet, so this just sets the flag. The qualified call keeps virtual
  // dispatch out of the constructor.
  TGadget::SetEnabled(enabled);
}

// Falls back to 16 by 16 without a readable bitmap, so that a button lacking a glyph still gets a
// usable size.
SIZE TButtonGadget::GlyphSize() const {
  BITMAP bm{};
  if (glyph_ && ::GetObjectW(glyph_, sizeof bm, &bm)) return SIZE{bm.bmWidth, bm.bmHeight};
  return SIZE{16, 16};
}

void TButtonGadget::GetDesiredSize(TSize& size) {
  TGadget::GetDesiredSize(size);
  SIZE g = GlyphSize();
  if (shrink_wrap_width_) size.cx += g.cx;
  if (shrink_wrap_height_) size.cy += g.cy;
}

// Changes the look but posts no command, which lets an enabler set the state without triggering
// the action.
void TButtonGadget::SetButtonState(TState state) {
  if (state_ == state) return;
  state_ = state;
  Invalidate();
}

// The enabler lives on the stack, which works because SendMessage returns after the handler has
// finished; a posted message would carry a dead pointer. The handler's calls on the enabler change
// this gadget.
void TButtonGadget::CommandEnable() {
  if (!GetGadgetWindow() || !GetGadgetWindow()->HWindow) return;
  TButtonGadgetEnabler enabler(GetGadgetWindow()->HWindow, *this);
  ::SendMessageW(GetGadgetWindow()->HWindow, WM_COMMAND_ENABLE, 0,
                 reinterpret_cast<LPARAM>(&enabler));
}

void TButtonGadget::PaintGlyph(TDC& dc, const TRect& rect) {
  if (!glyph_ || state_ == Indeterminate) return;
  SIZE g = GlyphSize();
  HDC mem = ::CreateCompatibleDC(dc);
  HGDIOBJ old = ::SelectObject(mem, glyph_);
  // Centres the glyph and shifts it one pixel right and down while the button looks pressed. For a
  // rectangle from 2 to 26 and a 16-pixel glyph, x is (2 + 26 - 16) / 2 = 6, or 7 when down.
  int x = (rect.left + rect.right - g.cx) / 2 + (pressed_ || state_ == Down ? 1 : 0);
  int y = (rect.top + rect.bottom - g.cy) / 2 + (pressed_ || state_ == Down ? 1 : 0);
  ::BitBlt(dc, x, y, g.cx, g.cy, mem, 0, 0, SRCCOPY);
  ::SelectObject(mem, old);
  ::DeleteDC(mem);
}

// Also fills the face, so it has to run before the glyph or text is drawn. The edge appears just
// while the button is down or under the mouse, giving a flat button otherwise.
void TButtonGadget::PaintBorder(TDC& dc) {
  RECT r = GetBounds();
  ::FillRect(dc, &r, ::GetSysColorBrush(COLOR_BTNFACE));
  bool down = pressed_ || state_ == Down;
  if (down || mouse_over_) ::DrawEdge(dc, &r, down ? BDR_SUNKENOUTER : BDR_RAISEDINNER, BF_RECT);
}

void TButtonGadget::Paint(TDC& dc) {
  PaintBorder(dc);
  PaintGlyph(dc, GetInnerRect());
}

void TButtonGadget::LButtonDown(uint keys, const TPoint& point) {
  if (!GetEnabled()) return;
  pressed_ = true;
  Invalidate();
  TGadget::LButtonDown(keys, point);
}

void TButtonGadget::LButtonUp(uint keys, const TPoint& point) {
  // Saved before the reset, because the activation test below needs to know that the press began
  // on this gadget.
  bool was = pressed_;
  pressed_ = false;
  TGadget::LButtonUp(keys, point);
  Invalidate();
  // Releasing outside the bounds cancels the click, and so does being disabled between press and
  // release.
  if (was && GetBounds().Contains(point) && GetEnabled()) Activate(point);
}

// The raised edge depends on mouse_over_, so leaving needs a repaint to remove it.
void TButtonGadget::MouseLeave(uint keys, const TPoint& point) {
  TGadget::MouseLeave(keys, point);
  Invalidate();
}

// The state changes before the command goes out, so the command's handler sees the new one. A
// NonExclusive button that is Indeterminate goes Down.
void TButtonGadget::Activate(const TPoint&) {
  if (type_ == NonExclusive) {
    SetButtonState(state_ == Down ? Up : Down);
  } else if (type_ == Exclusive && GetGadgetWindow()) {
    // The neighbouring exclusive gadgets form the group.
    SetButtonState(Down);
    for (TGadget* g = GetGadgetWindow()->FirstGadget(); g; g = GetGadgetWindow()->NextGadget(*g)) {
      auto* b = dynamic_cast<TButtonGadget*>(g);
      if (b && b != this && b->type_ == Exclusive) b->SetButtonState(Up);
    }
  }
  // The command is posted, so its handler runs after the mouse handling has unwound. The id is in
  // the low word and the notification code is 0, which is what EV_COMMAND matches.
  TGadgetWindow* w = GetGadgetWindow();
  if (!w || !w->HWindow) return;
  ::PostMessageW(w->CommandTarget(), WM_COMMAND, static_cast<WPARAM>(GetId()), 0);
}

void TButtonGadgetEnabler::Enable(bool enable) {
  TCommandEnabler::Enable(enable);
  gadget_.SetEnabled(enable);
}

void TButtonGadgetEnabler::SetText(LPCWSTR text) {
  TCommandEnabler::SetText(text);
  if (gadget_.GetIgnoreEnablerText()) return;
  // Text goes to gadgets that can show it: a TButtonTextGadget whose style includes sText. Others
  // ignore it.
  if (auto* t = dynamic_cast<TButtonTextGadget*>(&gadget_);
      t && (t->GetStyle() & TButtonTextGadget::sText))
    t->SetText(text);
}

void TButtonGadgetEnabler::SetCheck(int state) {
  TCommandEnabler::SetCheck(state);
  if (gadget_.GetIgnoreEnablerCheck()) return;
  // Values other than Checked and Indeterminate raise the button.
  gadget_.SetButtonState(state == Checked         ? TButtonGadget::Down
                         : state == Indeterminate ? TButtonGadget::Indeterminate
                                                  : TButtonGadget::Up);
}

// ---- TButtonTextGadget ------------------------------------------------------------------------

TButtonTextGadget::TButtonTextGadget(int id, HBITMAP glyph, TStyle style, TType type, bool enabled,
                                     TState state, bool shared_glyph, uint num_chars)
    : TButtonGadget(glyph, id, type, enabled, state, shared_glyph),
      style_(style),
      num_chars_(num_chars) {}

// Repaints without a new layout, so the gadget keeps its width until the next LayoutSession, and
// text too long for it ends in an ellipsis.
void TButtonTextGadget::SetText(LPCWSTR text) {
  std::u16string t = text ? text : u"";
  if (t == text_) return;
  text_ = t;
  Invalidate();
}

void TButtonTextGadget::GetDesiredSize(TSize& size) {
  // Skips TButtonGadget's version on purpose: that one adds the glyph whatever the style, while
  // here it counts just with sBitmap.
  TGadget::GetDesiredSize(size);
  SIZE glyph = (style_ & sBitmap) ? GlyphSize() : SIZE{0, 0};
  SIZE text{0, 0};
  if (style_ & sText) {
    SIZE m = FontMetrics(WindowFont(*this));
    // num_chars_ acts as a minimum width: text 52 pixels wide with 10 characters of 6 pixels gets
    // 60.
    text.cx = std::max(TextWidth(WindowFont(*this), text_), static_cast<int>(num_chars_) * m.cx);
    text.cy = m.cy;
  }
  // Must equal the gap in LayoutTextGlyph, or the text gets less room than was measured. With a
  // 16-pixel glyph and 60 pixels of text side by side, the content is 16 + 2 + 60 = 78 wide;
  // stacked, it is 60.
  int gap = (style_ == sBitmapText) ? 2 : 0;
  const bool across = layout_ == lTextLeft || layout_ == lTextRight;
  if (shrink_wrap_width_)
    size.cx += across ? glyph.cx + gap + text.cx : std::max(glyph.cx, text.cx);
  if (shrink_wrap_height_)
    size.cy += across ? std::max(glyph.cy, text.cy) : glyph.cy + gap + text.cy;
}

// Pins the glyph to the side opposite the text and gives the text what is left after the gap. For
// lTextRight, an inner rectangle from 4 to 84 and a 16-pixel glyph, the glyph gets 4 to 20 and the
// text 22 to 84. With one part shown, it has the whole rectangle.
void TButtonTextGadget::LayoutTextGlyph(const TRect& inner, TRect& text_rect, TRect& glyph_rect) {
  text_rect = glyph_rect = inner;
  if (style_ != sBitmapText) return;
  SIZE g = GlyphSize();
  const int gap = 2;
  switch (layout_) {
    case lTextLeft:
      glyph_rect.left = inner.right - g.cx;
      text_rect.right = glyph_rect.left - gap;
      break;
    case lTextRight:
      glyph_rect.right = inner.left + g.cx;
      text_rect.left = glyph_rect.right + gap;
      break;
    case lTextTop:
      glyph_rect.top = inner.bottom - g.cy;
      text_rect.bottom = glyph_rect.top - gap;
      break;
    case lTextBottom:
      glyph_rect.bottom = inner.top + g.cy;
      text_rect.top = glyph_rect.bottom + gap;
      break;
  }
}

void TButtonTextGadget::Paint(TDC& dc) {
  PaintBorder(dc);
  // An Indeterminate button shows its face and neither text nor glyph, in line with PaintGlyph.
  if (GetButtonState() == Indeterminate) return;
  TRect text_rect, glyph_rect;
  LayoutTextGlyph(GetInnerRect(), text_rect, glyph_rect);
  if (style_ & sText) PaintText(dc, text_rect, text_);
  if (style_ & sBitmap) PaintGlyph(dc, glyph_rect);
}

void TButtonTextGadget::PaintText(TDC& dc, TRect& rect, const std::u16string& text) {
  HGDIOBJ old = WindowFont(*this) ? dc.SelectObject(WindowFont(*this)) : nullptr;
  dc.SetBkMode(TRANSPARENT);
  dc.SetTextColor(::GetSysColor(GetEnabled() ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
  UINT align = align_ == aLeft ? DT_LEFT : align_ == aCenter ? DT_CENTER : DT_RIGHT;
  dc.DrawText(text, rect, align | DT_SINGLELINE | DT_NOCLIP | DT_END_ELLIPSIS | DT_VCENTER);
  if (old) dc.SelectObject(old);
}

// ---- TGadgetWindow ----------------------------------------------------------------------------

DEFINE_RESPONSE_TABLE1(TGadgetWindow, TWindow)
EV_WM_SIZE, EV_WM_MOUSEMOVE, EV_WM_LBUTTONDOWN, EV_WM_LBUTTONDBLCLK, EV_WM_LBUTTONUP,
    EV_WM_RBUTTONDOWN, EV_WM_RBUTTONUP, EV_WM_MOUSELEAVE, END_RESPONSE_TABLE;

TGadgetWindow::TGadgetWindow(TWindow* parent, TTileDirection direction, HFONT font, TModule* module)
    : TWindow(parent, nullptr, module), direction_(direction), font_(font) {
  Attr.Style = (parent ? WS_CHILD | WS_VISIBLE : WS_POPUP) | WS_CLIPCHILDREN | WS_CLIPSIBLINGS;
}

TGadgetWindow::~TGadgetWindow() {
  // Deleted while its window lives, the window is destroyed later by the base class, after this
  // class's part is gone: its tooltip goes now.
  if (tooltip_ != nullptr && ::IsWindow(tooltip_)) ::DestroyWindow(tooltip_);
  tooltip_ = nullptr;
  // Inserted gadgets belong to the window, so they must come from new; one taken out with Remove
  // belongs to the caller again.
  for (TGadget* g : gadgets_) delete g;
}

void TGadgetWindow::GetWindowClass(WNDCLASSW& wc) {
  TWindow::GetWindowClass(wc);
  // The class brush may be a system colour index plus one; the offset keeps colour 0 apart from a
  // null brush.
  wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<std::uintptr_t>(COLOR_BTNFACE + 1));
}

// The order counts: the font has to be set before the layout measures with it, and the tooltip
// must exist before SetTool, which does nothing without one.
void TGadgetWindow::SetupWindow() {
  TWindow::SetupWindow();
  if (font_) SetWindowFont(font_, false);
  tooltip_ = ::CreateWindowExW(0, TOOLTIPS_CLASSW, nullptr, WS_POPUP, 0, 0, 0, 0, HWindow, nullptr,
                               nullptr, nullptr);
  for (TGadget* g : gadgets_) {
    SetTool(*g);
    g->Created();
  }
  LayoutSession();
}

void TGadgetWindow::CleanupWindow() {
  if (tooltip_ != nullptr) {
    ::DestroyWindow(tooltip_);
    // Cleared so that the destructor does not destroy the tooltip a second time.
    tooltip_ = nullptr;
  }
  TWindow::CleanupWindow();
}

void TGadgetWindow::SetFont(HFONT font) {
  font_ = font;
  if (HWindow) {
    SetWindowFont(font, false);
    LayoutSession();
  }
}

// An unknown or null sibling means the front of the list for Before and the end otherwise.
// Inserting C After A into A, B gives A, C, B.
void TGadgetWindow::Insert(TGadget& gadget, TPlacement placement, TGadget* sibling) {
  auto it = sibling ? std::find(gadgets_.begin(), gadgets_.end(), sibling) : gadgets_.end();
  if (sibling && it != gadgets_.end()) {
    if (placement == After) ++it;
  } else {
    it = placement == Before ? gadgets_.begin() : gadgets_.end();
  }
  gadgets_.insert(it, &gadget);
  // Set before Inserted, so that the hook can reach the window. Created follows at once if the
  // window exists, or else from SetupWindow.
  gadget.window_ = this;
  gadget.Inserted();
  if (HWindow) {
    SetTool(gadget);
    gadget.Created();
    LayoutSession();
  }
}

TGadget* TGadgetWindow::Remove(TGadget& gadget) {
  auto it = std::find(gadgets_.begin(), gadgets_.end(), &gadget);
  if (it == gadgets_.end()) return nullptr;
  gadgets_.erase(it);
  // Mouse handling calls through these two pointers, so they must not outlive the gadget's stay in
  // the list.
  if (capture_ == &gadget) capture_ = nullptr;
  if (hot_ == &gadget) hot_ = nullptr;
  // The hook still sees window_, which is cleared straight after it.
  gadget.Removed();
  gadget.window_ = nullptr;
  if (HWindow) LayoutSession();
  return &gadget;
}

// Null after the last gadget, or for one not in this window, which ends loops started with
// FirstGadget.
TGadget* TGadgetWindow::NextGadget(TGadget& gadget) const {
  auto it = std::find(gadgets_.begin(), gadgets_.end(), &gadget);
  if (it == gadgets_.end() || ++it == gadgets_.end()) return nullptr;
  return *it;
}

TGadget* TGadgetWindow::GadgetWithId(int id) const {
  for (TGadget* g : gadgets_)
    if (g->GetId() == id) return g;
  return nullptr;
}

TGadget* TGadgetWindow::GadgetFromPoint(const TPoint& point) const {
  for (TGadget* g : gadgets_)
    if (g->PtIn(point)) return g;
  return nullptr;
}

// Adds up the sizes along the tiling direction and takes the largest across it. Horizontally,
// gadgets of 20 by 22 and 30 by 18 need 50 by 22 plus the margins.
void TGadgetWindow::GetDesiredSize(TSize& size) {
  int along = 0, across = 0;
  for (TGadget* g : gadgets_) {
    if (!g->IsVisible()) continue;
    TSize s;
    g->GetDesiredSize(s);
    along += direction_ == Horizontal ? s.cx : s.cy;
    across = std::max(across, direction_ == Horizontal ? s.cy : s.cx);
  }
  if (direction_ == Horizontal)
    size = TSize(along + margins_.Left + margins_.Right, across + margins_.Top + margins_.Bottom);
  else
    size = TSize(across + margins_.Left + margins_.Right, along + margins_.Top + margins_.Bottom);
}

// Sizes the window if it shrink-wraps, works out the room left over, then places the visible
// gadgets one after another. Call it after a change that affects sizes; before creation it does
// nothing, as SetupWindow runs it.
void TGadgetWindow::LayoutSession() {
  if (!HWindow) return;
  TSize desired;
  GetDesiredSize(desired);
  TRect client = GetClientRect();
  if (shrink_wrap_width_ || shrink_wrap_height_) {
    TRect wr = GetWindowRect();
    int w = shrink_wrap_width_ ? desired.cx : wr.Width();
    int h = shrink_wrap_height_ ? desired.cy : wr.Height();
    if (w != wr.Width() || h != wr.Height()) {
      ::SetWindowPos(HWindow, nullptr, 0, 0, w, h, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
      // The resize changed the client area, and the placement below depends on it.
      client = GetClientRect();
    }
  }
  // Room left for gadgets that take all they can.
  int fixed = 0, wide = 0;
  for (TGadget* g : gadgets_) {
    if (!g->IsVisible()) continue;
    if (g->WideAsPossible) {
      ++wide;
      continue;
    }
    TSize s;
    g->GetDesiredSize(s);
    fixed += direction_ == Horizontal ? s.cx : s.cy;
  }
  // With a client width of 300, margins of 4 on both sides and fixed gadgets taking 192, 100
  // pixels remain, so two WideAsPossible gadgets get 50 each.
  int room = (direction_ == Horizontal ? client.Width() - margins_.Left - margins_.Right
                                       : client.Height() - margins_.Top - margins_.Bottom) -
             fixed;
  int pos = direction_ == Horizontal ? margins_.Left : margins_.Top;
  for (TGadget* g : gadgets_) {
    if (!g->IsVisible()) continue;
    TSize s;
    g->GetDesiredSize(s);
    if (g->WideAsPossible && wide > 0) {
      // Zero when the fixed gadgets overflow the window, since negative widths would move later
      // gadgets back. The remainder of the division stays unused at the end.
      int share = std::max(room / wide, 0);
      (direction_ == Horizontal ? s.cx : s.cy) = share;
    }
    // Across the tiling direction a gadget is stretched to fill the client area, whatever size it
    // asked for.
    TRect b = direction_ == Horizontal
                  ? TRect(pos, margins_.Top, pos + s.cx, client.Height() - margins_.Bottom)
                  : TRect(margins_.Left, pos, client.Width() - margins_.Right, pos + s.cy);
    g->SetBounds(b);
    pos += direction_ == Horizontal ? s.cx : s.cy;
    SetTool(*g);
  }
  Invalidate();
}

HWND TGadgetWindow::CommandTarget() const {
  return Parent && Parent->HWindow ? Parent->HWindow : HWindow;
}

// The command handlers are asked first and can override the resource. In the resource string the
// tip follows the newline: "Open a file\nOpen" gives "Open", and a string without one is used
// whole. Ids of 0 or less have no string.
std::u16string TGadgetWindow::GetHintText(int id) {
  if (HWindow) {
    TTooltipEnabler enabler(HWindow, id);
    ::SendMessageW(HWindow, WM_COMMAND_ENABLE, 0, reinterpret_cast<LPARAM>(&enabler));
    if (enabler.GetTextSet()) return enabler.GetText();
  }
  if (!GetModule() || id <= 0) return {};
  std::u16string text = GetModule()->LoadString(static_cast<UINT>(id));
  size_t newline = text.find(u'\n');
  return newline == std::u16string::npos ? text : text.substr(newline + 1);
}

void TGadgetWindow::SetTool(TGadget& gadget) {
  if (!tooltip_ || !HWindow) return;
  std::u16string text = GetHintText(gadget.GetId());
  TTTOOLINFOW ti{sizeof ti,          0,       HWindow,     static_cast<UINT_PTR>(gadget.GetId()),
                 gadget.GetBounds(), nullptr, text.data(), 0};
  ::SendMessageW(tooltip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&ti));
}

void TGadgetWindow::GadgetSetCapture(TGadget& gadget) {
  capture_ = &gadget;
  SetCapture();
}

// A gadget that does not hold the capture cannot release another's. capture_ is cleared first
// because ReleaseCapture sends WM_CAPTURECHANGED before it returns.
void TGadgetWindow::GadgetReleaseCapture(TGadget& gadget) {
  if (capture_ != &gadget) return;
  capture_ = nullptr;
  if (::GetCapture() == HWindow) ReleaseCapture();
}

bool TGadgetWindow::IdleAction(long idle_count) {
  // Enabling runs handlers that may insert or remove gadgets, which would invalidate an iterator
  // over gadgets_ itself. The second loop therefore checks that a gadget is still listed.
  std::vector<TGadget*> gadgets = gadgets_;
  for (TGadget* g : gadgets) g->CommandEnable();
  // Tip texts may follow the command chain's state (e.g. a start/stop button).
  for (TGadget* g : gadgets)
    if (std::find(gadgets_.begin(), gadgets_.end(), g) != gadgets_.end()) SetTool(*g);
  return TWindow::IdleAction(idle_count);
}

void TGadgetWindow::Paint(TDC& dc, bool, TRect& rect) {
  for (TGadget* g : gadgets_) {
    if (!g->IsVisible()) continue;
    if ((g->GetBounds() & rect).IsEmpty()) continue;
    g->Paint(dc);
  }
}

void TGadgetWindow::EvSize(uint size_type, const TSize& size) {
  TWindow::EvSize(size_type, size);
  // Shrink-wrapping sizes the window from LayoutSession itself; re-tile only.
  if (!shrink_wrap_width_ && !shrink_wrap_height_) LayoutSession();
}

// Hover stays frozen during a capture. Otherwise the old gadget is told of the leave before the
// new one is entered; either can be null over bare window.
void TGadgetWindow::EvMouseMove(uint keys, const TPoint& point) {
  if (capture_) return;
  TGadget* g = GadgetFromPoint(point);
  if (g != hot_) {
    if (hot_) hot_->MouseLeave(keys, point);
    hot_ = g;
    if (hot_) hot_->MouseEnter(keys, point);
  }
  // Leave tracking is one-shot: the system drops it once WM_MOUSELEAVE is sent, and tracking_
  // avoids asking again until then.
  if (!tracking_) {
    TRACKMOUSEEVENT tme{sizeof tme, TME_LEAVE, HWindow, HOVER_DEFAULT};
    tracking_ = ::TrackMouseEvent(&tme) != 0;
  }
}

LRESULT TGadgetWindow::WindowProc(UINT msg, WPARAM wparam, LPARAM lparam) {
  if (msg == WM_SYSCOLORCHANGE) {
    // A copy, so a SysColorChange override can change the list without breaking the loop.
    std::vector<TGadget*> gadgets = gadgets_;
    for (TGadget* g : gadgets) g->SysColorChange();
    Invalidate();
    return 0;
  }
  return TWindow::WindowProc(msg, wparam, lparam);
}

void TGadgetWindow::EvLButtonDown(uint keys, const TPoint& point) {
  TGadget* g = GadgetFromPoint(point);
  if (g && g->GetEnabled()) g->LButtonDown(keys, point);
}

// A quick second click presses the gadget again.
void TGadgetWindow::EvLButtonDblClk(uint keys, const TPoint& point) { EvLButtonDown(keys, point); }

void TGadgetWindow::EvLButtonUp(uint keys, const TPoint& point) {
  // Goes to the gadget that was pressed, wherever the mouse is now; without a capture the release
  // is dropped.
  if (capture_) capture_->LButtonUp(keys, point);
}

void TGadgetWindow::EvRButtonDown(uint keys, const TPoint& point) {
  if (TGadget* g = GadgetFromPoint(point); g && g->GetEnabled()) g->RButtonDown(keys, point);
}

// Over bare window or a disabled gadget the message takes its default course, which is where the
// system generates WM_CONTEXTMENU.
void TGadgetWindow::EvRButtonUp(uint keys, const TPoint& point) {
  if (TGadget* g = GadgetFromPoint(point); g && g->GetEnabled())
    g->RButtonUp(keys, point);
  else
    DefaultProcessing();
}

void TGadgetWindow::EvMouseLeave() {
  tracking_ = false;
  if (hot_ && !capture_) {
    TGadget* h = hot_;
    // Cleared before the call, so code reached from MouseLeave no longer finds the gadget marked
    // as hot. The point (-1, -1) stands for a place outside.
    hot_ = nullptr;
    h->MouseLeave(0, TPoint(-1, -1));
  }
}

}  // namespace owl
