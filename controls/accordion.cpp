// accordion.cpp — the collapsible panel: animation on timer 113, header painting (buffered
// cross-fade of the hot look where available), the warning balloon and the parent's protocol.
#include "controls/accordion.h"

#include <algorithm>
#include <cmath>
#include <cwctype>

#include "controls/balloon_help.h"
#include "controls/gdiplus_bitmap.h"
#include "controls/gdiplus_starter.h"
#include "foundation/locale_info.h"
#include "foundation/ui/window_utils.h"
#include "platform/theme/system_parameters.h"
#include "platform/theme/uxtheme.h"
#include "platform/win/user/shell.h"

namespace QorControls {

namespace {

// Runs a child panel whose height slides between its header alone and the header plus a content
// window. A click or SetExpanded asks the parent through WM_NOTIFY, sets a target height and
// starts the timer; OnTimer then moves the window towards that height and settles state_ on its
// last tick. expanded_ holds the wanted state at once, while state_ also records transitions
// started by a click. Painting compares hot_ with paintedHot_, the look last put on screen, to
// decide whether to cross-fade. Resizes made by the timer bypass OnWindowPosChanging, which treats
// other height changes as coming from outside.
constexpr UINT kDoneIcon = 6020, kArrowCollapsed = 6021, kWarningIcon = 6022, kArrowExpanded = 6023,
               kHeaderButton = 6024, kArrowCollapsedHot = 6026, kArrowExpandedHot = 6027;
[[maybe_unused]] constexpr UINT kHeaderButtonHot = 6025;  // the hot header button: not drawn

// Lengths must match before units are compared, so "segoe ui" matches "Segoe UI" but "Segoe UI
// Light" does not.
bool SameFaceIgnoringCase(const WCHAR* face, const std::u16string& other) {
  std::u16string a(face);
  if (a.size() != other.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::towlower(a[i]) != std::towlower(other[i])) return false;
  return true;
}

// Right and bottom edges are excluded: a rectangle from 0 to 16 holds 15 but not 16, and an empty
// rectangle holds no point.
bool Inside(const RECT& r, POINT p) {
  return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}
bool Empty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

int Width(const RECT& r) { return r.right - r.left; }
int Height(const RECT& r) { return r.bottom - r.top; }

}  // namespace

Accordion::Accordion() { GdiplusStarter::Ensure(); }

// The window goes first, while the members its last messages use still exist and before the title
// font is deleted.
Accordion::~Accordion() {
  if (m_hWnd && ::IsWindow(m_hWnd)) ::DestroyWindow(m_hWnd);
  if (titleFont_) ::DeleteObject(titleFont_);
}

// True from Windows NT 6.0 on, where the buffered paint API exists. OnCreate and OnNcDestroy both
// ask this, which keeps the init and uninit calls paired.
bool Accordion::BufferedPaintAvailable() const {
  const Qor::OsInfoRecord& os = Qor::OsInfo();
  return os.platformId == 2 && os.majorVersion >= 6;
}

// Images load on first use and stay owned by the slot, so callers must not delete the result. A
// failed load leaves the slot empty: the caller gets null and the next call tries again.
Gdiplus::Bitmap* Accordion::Load(Image& slot, UINT id) {
  if (!slot) slot.reset(LoadPngResourceBitmap(id));
  return slot.get();
}

// SendMessageW returns only after the parent has handled the notification, so a record on the
// stack is enough and the caller can read back what the parent wrote into it.
LRESULT Accordion::Notify(UINT code, NMHDR* header) {
  NMHDR plain{};
  if (!header) header = &plain;
  const int id = ::GetDlgCtrlID(m_hWnd);
  header->hwndFrom = m_hWnd;
  header->idFrom = static_cast<UINT_PTR>(id);
  header->code = code;
  return ::SendMessageW(::GetParent(m_hWnd), WM_NOTIFY, static_cast<WPARAM>(id),
                        reinterpret_cast<LPARAM>(header));
}

RECT Accordion::HeaderRect() {
  RECT r{};
  ::GetClientRect(m_hWnd, &r);
  r.bottom = r.top + headerHeight_;
  return r;
}

// UpdateWindow paints before returning, so on a visible panel paintedHot_ has caught up with hot_
// when the callers go on to notify the parent.
void Accordion::RepaintHeaderNow() {
  RECT header = HeaderRect();
  ::InvalidateRect(m_hWnd, &header, FALSE);
  ::UpdateWindow(m_hWnd);
}

int Accordion::ContentHeight() const {
  if (!content_) return 0;
  RECT r{};
  ::GetClientRect(content_, &r);
  return Height(r);
}

// ---- Creation and destruction ------------------------------------------------------------------

LRESULT Accordion::OnCreate(UINT, WPARAM, LPARAM lparam, BOOL&) {
  const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
  if (BufferedPaintAvailable()) QorLinkingUtils::BufferedPaintInit();

  LOGFONTW lf{};
  ::SystemParametersInfoW(SPI_GETICONTITLELOGFONT, sizeof(lf), &lf, 0);
  // Segoe UI has a separate semibold face, chosen by name; other fonts get weight 600 instead. The
  // 17 characters and their terminator fit the 32 of lfFaceName.
  if (SameFaceIgnoringCase(lf.lfFaceName, u"Segoe UI")) {
    const std::u16string semibold = u"Segoe UI Semibold";
    std::copy(semibold.begin(), semibold.end(), lf.lfFaceName);
    lf.lfFaceName[semibold.size()] = 0;
  } else {
    lf.lfWeight = 600;
  }
  titleFont_ = ::CreateFontIndirectW(&lf);

  // The panel may appear under a resting mouse, so the first hot look comes from the cursor
  // position instead of waiting for a mouse message. A new panel is all header, hence the test
  // against the whole client area.
  POINT cursor{};
  ::GetCursorPos(&cursor);
  ::ScreenToClient(m_hWnd, &cursor);
  RECT client{};
  ::GetClientRect(m_hWnd, &client);
  hot_ = Inside(client, cursor);

  // The creation height becomes the header height. Equal start and target heights mean that no
  // animation is pending, which OnWindowPosChanging relies on.
  collapsedHeight_ = startHeight_ = targetHeight_ = headerHeight_ = create->cy;
  lastWidth_ = create->cx;
  return 0;
}

LRESULT Accordion::OnNcDestroy(UINT, WPARAM, LPARAM, BOOL& handled) {
  if (BufferedPaintAvailable()) QorLinkingUtils::BufferedPaintUnInit();
  // Child windows are already destroyed when WM_NCDESTROY arrives, so the handle is only
  // forgotten, not destroyed again.
  content_ = nullptr;
  handled = FALSE;  // the window base unbinds the object
  return 0;
}

// ---- Sizes and animation -----------------------------------------------------------------------

LRESULT Accordion::OnSize(UINT, WPARAM, LPARAM lparam, BOOL&) {
  const int width = static_cast<short>(LOWORD(lparam));
  if (content_) {
    RECT r{};
    ::GetWindowRect(content_, &r);
    // The content follows the panel's width but keeps its own height, from which the expanded
    // height is computed.
    if (Width(r) != width)
      ::SetWindowPos(content_, nullptr, 0, 0, width, Height(r),
                     SWP_NOMOVE | SWP_NOACTIVATE | SWP_NOZORDER);
    if (width != lastWidth_) {
      RECT header = HeaderRect();
      ::InvalidateRect(m_hWnd, &header, FALSE);
      lastWidth_ = width;
    }
    ::InvalidateRect(m_hWnd, nullptr, FALSE);
  }
  return 0;
}

LRESULT Accordion::OnWindowPosChanging(UINT, WPARAM, LPARAM lparam, BOOL& handled) {
  handled = FALSE;
  const auto* pos = reinterpret_cast<const WINDOWPOS*>(lparam);
  // Without a size change the cy field carries no meaning and must not be read.
  if (pos->flags & SWP_NOSIZE) return 0;
  // An idle collapsed panel is all header, so resizing it from 24 to 30 makes the header 30 high.
  // This must run before the block below, which resets heights and state and would make an
  // interrupted collapse look idle.
  if (state_ == kCollapsed && targetHeight_ == startHeight_) headerHeight_ = pos->cy;
  RECT client{};
  ::GetClientRect(m_hWnd, &client);
  // Animation steps do not get here, because OnTimer passes SWP_NOSENDCHANGING.
  if (pos->cy != Height(client)) {
    // A resize from outside ends a running animation in the state the expanded flag implies.
    startHeight_ = targetHeight_ = pos->cy;
    ::KillTimer(m_hWnd, kAnimationTimer);
    state_ = expanded_ ? kExpanded : kCollapsed;
  }
  return 0;
}

void Accordion::StartAnimation() {
  // The animation runs from the height the panel has now, so a reversal mid-way does not jump
  // back to where the interrupted animation began.
  RECT client{};
  ::GetClientRect(m_hWnd, &client);
  startHeight_ = Height(client);
  startTick_ = ::GetTickCount();
}

UINT_PTR Accordion::SetExpanded(bool expand) {
  // Content must agree with the flag too: an expanded panel that received no content asks the
  // parent again. A repeated collapse before the content is destroyed likewise notifies again and
  // restarts the animation.
  if (expanded_ == expand && (content_ != nullptr) == expand) return 0;
  expanded_ = expand;
  if (expand) {
    AccordionNotify notify{};
    notify.content = nullptr;
    Notify(kAccordionExpanding, &notify.hdr);
    // Content still present from an interrupted collapse is kept, and whatever window the parent
    // offers is then ignored. A null or dead handle leaves the panel without content.
    if (!content_ && notify.content && ::IsWindow(notify.content)) {
      content_ = notify.content;
      ::SetParent(content_, m_hWnd);
      RECT client{}, own{};
      ::GetClientRect(m_hWnd, &client);
      ::GetClientRect(content_, &own);
      ::SetWindowPos(content_, nullptr, 0, headerHeight_, Width(client), Height(own),
                     SWP_SHOWWINDOW | SWP_NOACTIVATE | SWP_NOZORDER);
    }
  } else {
    Notify(kAccordionCollapsing);
  }
  // Computed after the content is attached, since its height counts: 24 for the header plus 200 of
  // content gives 224, or 24 with no content.
  targetHeight_ = collapsedHeight_ + (expand ? ContentHeight() : 0);
  StartAnimation();
  ignoreNextClick_ = false;
  // Reusing the timer id replaces a running timer, so a reversal does not leave two. Windows
  // raises the zero interval to its minimum.
  return ::SetTimer(m_hWnd, kAnimationTimer, 0, nullptr);
}

LRESULT Accordion::OnTimer(UINT, WPARAM wparam, LPARAM, BOOL& handled) {
  if (wparam != kAnimationTimer) {
    handled = FALSE;
    return 0;
  }
  // Unsigned subtraction stays correct when the tick count wraps. The value is sampled once, so
  // the step that reaches the exact target is also the one that finishes below.
  const DWORD elapsed = ::GetTickCount() - startTick_;
  // Linear interpolation: from 24 to 224 after 60 of 120 ms gives 24 + 200 / 120 * 60 = 124. From
  // 120 ms on the target itself is used, however late the tick comes.
  int height = targetHeight_;
  if (elapsed < kAnimationMs)
    height = startHeight_ + static_cast<int>(static_cast<double>(targetHeight_ - startHeight_) /
                                             kAnimationMs * elapsed);
  // SWP_NOSENDCHANGING is essential: otherwise OnWindowPosChanging would take this step for an
  // outside resize and kill the timer.
  RECT client{};
  ::GetClientRect(m_hWnd, &client);
  ::SetWindowPos(m_hWnd, nullptr, 0, 0, Width(client), std::max(height, collapsedHeight_),
                 SWP_NOSENDCHANGING | SWP_NOACTIVATE | SWP_NOZORDER | SWP_NOMOVE);
  ::RedrawWindow(m_hWnd, nullptr, nullptr, RDW_UPDATENOW | RDW_ERASE | RDW_INVALIDATE);
  if (elapsed >= kAnimationMs) {
    startHeight_ = height;
    ::KillTimer(m_hWnd, kAnimationTimer);
    // The content is destroyed only now, so it stays visible while the panel slides shut and can
    // be reused if the collapse is reversed.
    if (!expanded_ && !keepContent_ && content_) {
      ::DestroyWindow(content_);
      content_ = nullptr;
    }
    state_ = expanded_ ? kExpanded : kCollapsed;
    // Makes OnPaint skip the cross-fade for this one synchronous paint, so the settled arrow
    // appears at once.
    immediatePaint_ = true;
    ::InvalidateRect(m_hWnd, nullptr, FALSE);
    ::UpdateWindow(m_hWnd);
    immediatePaint_ = false;
  }
  // Sent after the resize, and on the last tick after state_ has settled, so the parent can lay
  // out its other windows from the panel's current size.
  Notify(kAccordionTick);
  return 0;
}

LRESULT Accordion::OnRefit(UINT, WPARAM, LPARAM, BOOL&) {
  if (!expanded_) return 0;
  // The panel slides from its present height to the new one; state_ is not changed until the last
  // tick.
  targetHeight_ = headerHeight_ + ContentHeight();
  StartAnimation();
  ::SetTimer(m_hWnd, kAnimationTimer, 0, nullptr);
  return 0;
}

LRESULT Accordion::OnSetWarning(UINT, WPARAM wparam, LPARAM lparam, BOOL&) {
  const auto* title = reinterpret_cast<const WCHAR*>(wparam);
  const auto* text = reinterpret_cast<const WCHAR*>(lparam);
  // Either pointer being null clears the warning. The strings are copied, so the sender's buffers
  // are not needed after the message returns.
  if (title && text) {
    warningTitle_ = title;
    warningText_ = text;
    warning_ = true;
  } else {
    warning_ = false;
  }
  RECT header = HeaderRect();
  ::InvalidateRect(m_hWnd, &header, FALSE);
  return 0;
}

LRESULT Accordion::OnSetDone(UINT, WPARAM wparam, LPARAM, BOOL&) {
  done_ = wparam != 0;
  RECT header = HeaderRect();
  ::InvalidateRect(m_hWnd, &header, FALSE);
  return 0;
}

// ---- Mouse -------------------------------------------------------------------------------------

LRESULT Accordion::OnMouseMove(UINT, WPARAM, LPARAM lparam, BOOL&) {
  // The signed casts keep coordinates left of or above the panel negative: 0xFFFF becomes -1, not
  // 65535.
  const POINT point{static_cast<short>(LOWORD(lparam)), static_cast<short>(HIWORD(lparam))};
  RECT header = HeaderRect();
  hot_ = Inside(header, point);
  // Compared with the look last painted, not with the previous hot_, so a change that has not
  // reached the screen is still caught.
  if (hot_ != paintedHot_) {
    RepaintHeaderNow();
    Notify(kAccordionHotChanged);
  }
  // Leave tracking ends once WM_MOUSELEAVE has been delivered, so it is requested again on every
  // move.
  TRACKMOUSEEVENT track{sizeof(TRACKMOUSEEVENT), TME_LEAVE, m_hWnd, 0};
  ::TrackMouseEvent(&track);

  POINT screen = point;
  ::ClientToScreen(m_hWnd, &screen);
  if (warning_) {
    RECT icon = IconRect();
    ::MapWindowPoints(m_hWnd, nullptr, reinterpret_cast<POINT*>(&icon), 2);
    // The balloon opens only when the mouse enters the icon; the initial lastMouse_ of -32768
    // makes a first move onto it count as entering. A filled balloonRect_ blocks another balloon
    // until a move off the icon empties it.
    const bool inside = Inside(icon, screen);
    const bool wasInside = Inside(icon, lastMouse_);
    if (inside && !wasInside && Empty(balloonRect_)) {
      balloonRect_ = icon;
      ShowWarningBalloon();
    } else if (!inside) {
      balloonRect_ = RECT{0, 0, 0, 0};
    }
  }
  // Updated without a warning as well, so a warning set while the mouse rests on the icon's place
  // opens no balloon until the mouse enters afresh.
  lastMouse_ = screen;
  return 0;
}

LRESULT Accordion::OnMouseLeave(UINT, WPARAM, LPARAM, BOOL&) {
  hot_ = false;
  buttonHot_ = false;
  if (paintedHot_) {
    RepaintHeaderNow();
    Notify(kAccordionLeftHot);
  }
  return 0;
}

LRESULT Accordion::OnLButtonUp(UINT, WPARAM, LPARAM, BOOL&) {
  if (!ignoreNextClick_) {
    // state_ changes before SetExpanded, so the parent already sees the transition when notified.
    // A click during a collapse turns it back into an expansion.
    if (state_ == kCollapsed || state_ == kCollapsing) {
      state_ = kExpanding;
      SetExpanded(true);
    } else {
      state_ = kCollapsing;
      SetExpanded(false);
    }
  }
  ignoreNextClick_ = false;
  return 0;
}

LRESULT Accordion::OnLButtonDblClk(UINT, WPARAM, LPARAM, BOOL&) {
  // A double click arrives as down, up, double click, up. The first release toggles the panel and
  // this flag swallows the second, so the panel toggles once.
  ignoreNextClick_ = true;
  return 0;
}

WTL::CBalloonHelp* Accordion::MakeBalloon() { return new WTL::CBalloonHelp; }

void Accordion::ShowWarningBalloon() {
  WTL::CBalloonHelp* balloon = MakeBalloon();
  // balloonRect_ is in screen coordinates and must be filled before the call, as OnMouseMove does.
  // The anchor is its centre: edges 100 and 116 give 108.
  const POINT anchor{(balloonRect_.left + balloonRect_.right) / 2,
                     (balloonRect_.top + balloonRect_.bottom) / 2};
  balloon->SetAnchorPoint(anchor);
  if (!Empty(balloonRect_)) balloon->hotRect = balloonRect_;
  balloon->SetStockIcon(SIID_WARNING);  // the mouse tolerance is the balloon's default, 3
  if (!balloon->Create(m_hWnd, warningTitle_.c_str(), warningText_.c_str(), nullptr, 0x87E00,
                       nullptr, 0, 0x2111))
    delete balloon;  // otherwise it deletes itself when it closes
}

// ---- Geometry and painting ---------------------------------------------------------------------

int Accordion::Indent() const {
  LOGFONTW lf{};
  if (!titleFont_ || !::GetObjectW(titleFont_, sizeof(lf), &lf)) return 0;
  // Relies on lfHeight being negative, as it is for a font given by character height: -12 gives
  // 9.6, cut to 9.
  return static_cast<int>(-0.8 * lf.lfHeight);
}

RECT Accordion::ArrowRect() {
  RECT header = HeaderRect();
  // The normal collapsed arrow is measured whichever arrow is drawn, so the position does not
  // shift between states. In a client 300 wide, an arrow of 16 and an indent of 9 give x = 275.
  Gdiplus::Bitmap* arrow = Load(arrowCollapsed_, kArrowCollapsed);
  const int w = arrow ? static_cast<int>(arrow->GetWidth()) : 0;
  const int h = arrow ? static_cast<int>(arrow->GetHeight()) : 0;
  const int x = header.right - w - Indent();
  const int y = (headerHeight_ - h) / 2;
  return RECT{x, y, x + w, y + h};
}

RECT Accordion::IconRect() {
  // A warning takes precedence over the done icon. This choice must match the one in DrawHeader,
  // or the icon would be placed by the wrong image's size. The empty result also contains no mouse
  // point.
  Gdiplus::Bitmap* icon =
      warning_ ? Load(warningIcon_, kWarningIcon) : (done_ ? Load(doneIcon_, kDoneIcon) : nullptr);
  if (!icon) return RECT{0, 0, 0, 0};
  const int w = static_cast<int>(icon->GetWidth()), h = static_cast<int>(icon->GetHeight());
  const int y = (headerHeight_ - h) / 2;
  return RECT{0, y, w, y + h};
}

RECT Accordion::TitleRect(HDC dc) {
  const int d = Indent();
  RECT header = HeaderRect();
  // One extra character leaves room for the terminator; the string is then cut to the length
  // actually copied.
  std::u16string text(static_cast<size_t>(::GetWindowTextLengthW(m_hWnd)) + 1, u'\0');
  text.resize(
      static_cast<size_t>(::GetWindowTextW(m_hWnd, text.data(), static_cast<int>(text.size()))));
  // DT_CALCRECT measures with the font selected in the device context, so the title font must be
  // in place first.
  HGDIOBJ old = ::SelectObject(dc, titleFont_);
  RECT measured{0, 0, 0, 0};
  ::DrawTextW(dc, text.c_str(), -1, &measured, DT_CALCRECT | DT_SINGLELINE);
  ::SelectObject(dc, old);
  // With an icon the indent counts twice: 9 + 9 + 16 puts the text at 34, without one at 9.
  int left = d;
  if (warning_ || done_) left += d + Width(IconRect());
  Gdiplus::Bitmap* button = Load(headerButton_, kHeaderButton);
  const int buttonWidth = button ? static_cast<int>(button->GetWidth()) : 0;
  const int top = (headerHeight_ - Height(measured)) / 2;
  // The header button's width is kept free although DrawHeader does not draw it. A title too long
  // for the space ends at this limit, and DrawTitle shortens it with an ellipsis.
  const int right = std::min<int>(header.right - buttonWidth - d, left + Width(measured));
  return RECT{left, top, right, top + Height(measured)};
}

void Accordion::DrawBackground(HDC, bool) {}  // nothing in the gradient look

void Accordion::DrawHeader(HDC dc, bool hot) {
  RECT header = HeaderRect();
  // Uses the hot argument, not hot_, because OnPaint draws the old and the new look in one pass.
  const COLORREF top = hot ? RGB(240, 240, 240) : RGB(237, 237, 237);
  const COLORREF bottom = hot ? RGB(224, 224, 224) : RGB(222, 222, 222);
  // Vertex colours have 16 bits per channel, so each byte moves to the high half: 237 becomes
  // 0xED00.
  TRIVERTEX vertices[2] = {
      {header.left, header.top, static_cast<COLOR16>(GetRValue(top) << 8),
       static_cast<COLOR16>(GetGValue(top) << 8), static_cast<COLOR16>(GetBValue(top) << 8), 0},
      {header.right, header.bottom, static_cast<COLOR16>(GetRValue(bottom) << 8),
       static_cast<COLOR16>(GetGValue(bottom) << 8), static_cast<COLOR16>(GetBValue(bottom) << 8),
       0}};
  GRADIENT_RECT mesh{0, 1};
  ::GradientFill(dc, vertices, 2, &mesh, 1, GRADIENT_FILL_RECT_V);

  // A click sets kExpanding and flips the arrow at once; a direct SetExpanded call leaves state_
  // alone, so there the arrow flips on the last tick.
  const bool collapsed = state_ == kCollapsed;
  Gdiplus::Bitmap* arrow = nullptr;
  Gdiplus::Bitmap* collapsedHot = Load(arrowCollapsedHot_, kArrowCollapsedHot);
  Gdiplus::Bitmap* expandedHot = Load(arrowExpandedHot_, kArrowExpandedHot);
  Gdiplus::Bitmap* collapsedNormal = Load(arrowCollapsed_, kArrowCollapsed);
  Gdiplus::Bitmap* expandedNormal = Load(arrowExpanded_, kArrowExpanded);
  // Arrows are used in pairs: if either hot image is missing, the hot header falls back to the
  // normal pair, and without a complete pair no arrow is drawn.
  if (hot && collapsedHot && expandedHot)
    arrow = collapsed ? collapsedHot : expandedHot;
  else if (collapsedNormal && expandedNormal)
    arrow = collapsed ? collapsedNormal : expandedNormal;

  Gdiplus::Graphics graphics(dc);
  if (arrow) {
    RECT place = ArrowRect();
    graphics.DrawImage(arrow, place.left, place.top);
  }
  Gdiplus::Bitmap* icon =
      warning_ ? Load(warningIcon_, kWarningIcon) : (done_ ? Load(doneIcon_, kDoneIcon) : nullptr);
  if (icon) {
    RECT place = IconRect();
    graphics.DrawImage(icon, place.left, place.top);
  }
}

void Accordion::DrawTitle(HDC dc, bool hot) {
  RECT rect = TitleRect(dc);
  std::u16string text(static_cast<size_t>(::GetWindowTextLengthW(m_hWnd)) + 1, u'\0');
  text.resize(
      static_cast<size_t>(::GetWindowTextW(m_hWnd, text.data(), static_cast<int>(text.size()))));
  // The done colour overrides the hot one, but a warning cancels it, as it does for the icon.
  const COLORREF colour = done_ && !warning_ ? RGB(53, 91, 39)
                          : hot              ? GetHotTitleColour()
                                             : GetTitleColour();
  HGDIOBJ oldFont = ::SelectObject(dc, titleFont_);
  const int oldMode = ::SetBkMode(dc, TRANSPARENT);
  const COLORREF oldColour = ::SetTextColor(dc, colour);
  ::DrawTextW(dc, text.c_str(), -1, &rect, DT_END_ELLIPSIS | DT_SINGLELINE);
  ::SetTextColor(dc, oldColour);
  ::SetBkMode(dc, oldMode);
  ::SelectObject(dc, oldFont);
}

LRESULT Accordion::OnPaint(UINT, WPARAM, LPARAM, BOOL&) {
  PAINTSTRUCT ps{};
  HDC dc = ::BeginPaint(m_hWnd, &ps);
  // When BufferedPaintRenderAnimation returns true it has drawn a frame of a running cross-fade,
  // and nothing more may be painted over it.
  if (!BufferedPaintAvailable() || immediatePaint_) {
    DrawBackground(dc, hot_);
    DrawHeader(dc, hot_);
    DrawTitle(dc, hot_);
  } else if (!QorLinkingUtils::BufferedPaintRenderAnimation(m_hWnd, dc)) {
    DrawBackground(dc, hot_);
    RECT header = HeaderRect();
    // A duration of 80 ms applies only when the hot look changed; other repaints use 0 and show
    // the final look directly.
    BP_ANIMATIONPARAMS animation{sizeof(BP_ANIMATIONPARAMS), 0, BPAS_LINEAR,
                                 paintedHot_ != hot_ ? 80u : 0u};
    HDC from = nullptr, to = nullptr;
    HANIMATIONBUFFER buffer = ::BeginBufferedAnimation(m_hWnd, dc, &header, BPBF_COMPATIBLEBITMAP,
                                                       nullptr, &animation, &from, &to);
    if (buffer) {
      if (from) {
        DrawHeader(from, paintedHot_);
        DrawTitle(from, paintedHot_);
      }
      if (to) {
        DrawHeader(to, hot_);
        DrawTitle(to, hot_);
      }
      QorLinkingUtils::EndBufferedAnimation(buffer);
    } else {
      // No cross-fade: the header is painted in its current state at once.
      DrawHeader(dc, hot_);
      DrawTitle(dc, hot_);
    }
  }
  // Must follow the drawing: set earlier, it would make both frames of the cross-fade equal.
  paintedHot_ = hot_;
  ::EndPaint(m_hWnd, &ps);
  return 0;
}

}  // namespace QorControls
