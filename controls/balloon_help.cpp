/*
 * Implements a themed balloon window that points at an anchor, falling back to plain GDI drawing
 * wherever a themed call fails. Create stores the texts and options, then PositionWindow measures
 * through the layout functions, picks a quadrant, places the window and has MakeRegion build its
 * outline. Painting runs the same layout functions with drawing switched on, so measured and drawn
 * positions come from one place. Mouse, timer, activation and user-action paths end in Hide, which
 * posts WM_CLOSE, so the object outlives the handler that asked for closing. Balloons that watch
 * user actions share one list and one pair of hook handles.
 */
#include "controls/balloon_help.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "foundation/locale_info.h"
#include "foundation/ui/window_utils.h"
#include "foundation/xqor.h"
#include "platform/theme/system_parameters.h"
#include "platform/win/gdi/wingdi.h"

namespace WTL {

namespace {

// The balloons that close at the user's next action, and the hooks that hear of it.
std::vector<CBalloonHelp*>& Watched() {
  // Holds plain pointers and owns nothing: a balloon must take itself out before it dies, which
  // OnDestroy and the destructor both see to through StopWatchingUserActions.
  static std::vector<CBalloonHelp*> watched;
  return watched;
}
// Shared by all watching balloons. Null means not installed, and both go back to null when the
// last balloon leaves the list.
HHOOK g_keyboardHook = nullptr;
HHOOK g_focusHook = nullptr;

// Covers presses in the client area only; the WM_NC variants for the margin and tail are not
// counted. The double-click messages belong here because they arrive in place of the second
// button-down.
bool IsButtonPress(UINT msg) {
  switch (msg) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONDBLCLK:
      return true;
    default:
      return false;
  }
}

}  // namespace

namespace {

// Inside the drawing and measuring methods this throw lands in the method's own catch and leads to
// the plain GDI path. From BalloonTheme::Close it reaches the caller, so each call to Close sits
// in a try block.
[[noreturn]] void ThemeFailure(const char16_t* text) {
  throw XQor(Qor::String(text), QOR_E_GENERAL);
}

// Both settings must be on for a fade. The variables start as FALSE, so a query that fails counts
// as off and the balloon appears or goes without animation.
bool TooltipFadeOn() {
  BOOL animation = FALSE, fade = FALSE;
  SystemParametersInfoW(SPI_GETTOOLTIPANIMATION, 0, &animation, 0);
  SystemParametersInfoW(SPI_GETTOOLTIPFADE, 0, &fade, 0);
  return animation && fade;
}

// The right and bottom edges are outside, as usual for a RECT: with left 0 and right 14, x = 13 is
// inside and x = 14 is not.
bool Inside(const RECT& r, POINT p) {
  return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}
// Negative extents count as empty too. An empty rectangle doubles as "not set yet" for hotRect and
// linkRect_.
bool EmptyRect(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

// A DC of its own with a bitmap of the given size, selected until destruction.
class MemoryCanvas {
 public:
  // The members are initialised in declaration order, and each needs the one before it, so dc_,
  // bitmap_ and old_ must stay declared in that order. Sizes are raised to at least 1, which
  // covers an empty clip box in OnPaint.
  MemoryCanvas(HDC like, int width, int height)
      : dc_(CreateCompatibleDC(like)),
        bitmap_(CreateCompatibleBitmap(like != nullptr ? like : dc_, std::max(width, 1),
                                       std::max(height, 1))),
        old_(SelectObject(dc_, bitmap_)) {}
  // The earlier bitmap goes back first, because GDI does not delete a bitmap that is still
  // selected into a DC.
  ~MemoryCanvas() {
    SelectObject(dc_, old_);
    DeleteObject(bitmap_);
    DeleteDC(dc_);
  }
  // A copy would release the same DC and bitmap twice.
  MemoryCanvas(const MemoryCanvas&) = delete;
  MemoryCanvas& operator=(const MemoryCanvas&) = delete;
  HDC dc() const { return dc_; }
  HBITMAP bitmap() const { return bitmap_; }

 private:
  HDC dc_;
  HBITMAP bitmap_;
  HGDIOBJ old_;
};

void FillWith(HDC dc, const RECT& r, COLORREF colour) {
  HBRUSH brush = CreateSolidBrush(colour);
  FillRect(dc, &r, brush);
  DeleteObject(brush);
}

}  // namespace

// ---- Theme holders ---------------------------------------------------------------------------

HTHEME CBalloonHelp::BalloonTheme::Get() {
  // Opens the handle on first use and keeps it until Close. Failure throws instead of returning
  // null, so callers can pass the result straight to a theme call and handle both kinds of failure
  // in one catch. The window member must be set before the first call; Create does this.
  if (theme == nullptr) {
    theme = QorLinkingUtils::OpenThemeData(window, className.c_str());
    if (theme == nullptr) {
      Qor::String text(u"Could not open theme data for the given class: ");
      text += Qor::String(className.c_str());
      text += Qor::String(u".");
      throw XQor(text, QOR_E_GENERAL);
    }
  }
  return theme;
}

void CBalloonHelp::BalloonTheme::Close() {
  if (theme == nullptr) return;
  // The member is cleared before the handle is closed, so a failed close leaves no stale handle
  // behind: a second Close does nothing and the next Get opens afresh.
  HTHEME closing = theme;
  theme = nullptr;
  if (FAILED(QorLinkingUtils::CloseThemeData(closing)))
    ThemeFailure(u"Failed to close theme data.");
}

// ---- Construction ----------------------------------------------------------------------------

CBalloonHelp::CBalloonHelp()
    : textColor(GetSysColor(COLOR_INFOTEXT)), backgroundColor(GetSysColor(COLOR_INFOBK)) {
  // The larger of the two DPI values scales both lengths, and ceil rounds up so that neither
  // shrinks below its nominal size. At 96 DPI margin_ is 8 and tail_ is 20; at 120 DPI the scale
  // is 1.25, giving 10 and 25.
  const auto [dpiX, dpiY] = GetWindowDpi(nullptr);
  const double scale = std::max(dpiX, dpiY) / 96.0;
  margin_ = static_cast<int>(std::ceil(8 * scale));
  tail_ = static_cast<int>(std::ceil(20 * scale));
  tooltipTheme_.className = u"TOOLTIP";
  textTheme_.className = u"TEXTSTYLE";
}

CBalloonHelp::~CBalloonHelp() {
  // Comes first so that the hook procedures can no longer find this object in the shared list
  // while it is being torn down.
  StopWatchingUserActions();
  if (icon_ != nullptr) ImageList_Destroy(icon_);
  // Close can throw, and an exception leaving a destructor ends the program. Two separate try
  // blocks let the second handle close even if the first one fails.
  try {
    tooltipTheme_.Close();
  } catch (const XQor&) {
  }
  try {
    textTheme_.Close();
  } catch (const XQor&) {
  }
  if (region_ != nullptr) DeleteObject(region_);
  // Only the bold title font was created here. contentFont_ is left alone, as it may be the stock
  // font that Create puts in.
  if (titleFont_ != nullptr) DeleteObject(titleFont_);
}

// ATL calls this once the window is gone, as the last use of the object. A balloon with
// kDeleteOnDestroy must therefore come from new, and nobody may touch it after the window has been
// destroyed.
void CBalloonHelp::OnFinalMessage(HWND) {
  if (options_ & kDeleteOnDestroy) delete this;
}

// Asks for a higher system version than ThemedText. On version 5.1 with themes on, the texts and
// close button are themed while the frame and tail are drawn plainly.
bool CBalloonHelp::ThemedBackground() const {
  const Qor::OsInfoRecord& os = Qor::OsInfo();
  return QorLinkingUtils::IsAppThemed() && os.platformId == 2 && os.majorVersion >= 6;
}

bool CBalloonHelp::ThemedText() const {
  const Qor::OsInfoRecord& os = Qor::OsInfo();
  return QorLinkingUtils::IsAppThemed() && os.platformId == 2 &&
         (os.majorVersion >= 6 || (os.majorVersion == 5 && os.minorVersion >= 1));
}

BOOL CBalloonHelp::ProcessWindowMessage(HWND, UINT msg, WPARAM wparam, LPARAM lparam,
                                        LRESULT& result, DWORD mapId) {
  // Only the default message map is served. For messages without a handler the FALSE return passes
  // them on to default processing, which is how a posted WM_CLOSE comes to destroy the window.
  if (mapId != 0) return FALSE;
  // A press closes a balloon that closes at the user's next action; the press is then handled
  // as before (the close is posted).
  if (closeOnUserAction && IsButtonPress(msg)) CloseForUserAction();
  using Handler = LRESULT (CBalloonHelp::*)(UINT, WPARAM, LPARAM, BOOL&);
  Handler handler = nullptr;
  switch (msg) {
    case WM_PAINT:
      handler = &CBalloonHelp::OnPaint;
      break;
    case WM_ERASEBKGND:
      handler = &CBalloonHelp::OnEraseBackground;
      break;
    case WM_NCPAINT:
      handler = &CBalloonHelp::OnNcPaint;
      break;
    case WM_NCCALCSIZE:
      handler = &CBalloonHelp::OnNcCalcSize;
      break;
    case WM_PRINT:
      handler = &CBalloonHelp::OnPrint;
      break;
    case WM_MOUSEMOVE:
      handler = &CBalloonHelp::OnMouseMove;
      break;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:  // a quick second click (the class has CS_DBLCLKS) presses alike
      handler = &CBalloonHelp::OnLButtonDown;
      break;
    case WM_LBUTTONUP:
      handler = &CBalloonHelp::OnLButtonUp;
      break;
    case WM_CAPTURECHANGED:
      handler = &CBalloonHelp::OnCaptureChanged;
      break;
    case WM_MOUSEACTIVATE:
      handler = &CBalloonHelp::OnMouseActivate;
      break;
    case WM_ACTIVATEAPP:
      handler = &CBalloonHelp::OnActivateApp;
      break;
    case WM_TIMER:
      handler = &CBalloonHelp::OnTimer;
      break;
    case WM_SYSCOLORCHANGE:
    case WM_THEMECHANGED:
      handler = &CBalloonHelp::OnThemeChanged;
      break;
    case WM_DESTROY:
      handler = &CBalloonHelp::OnDestroy;
      break;
    default:
      return FALSE;
  }
  // Handlers count as having dealt with the message unless they clear this flag, as OnDestroy
  // does.
  BOOL handled = TRUE;
  // No exception may travel out through the window procedure into the system code that called it.
  // A handler that throws is treated as done, with result 0.
  try {
    result = (this->*handler)(msg, wparam, lparam, handled);
  } catch (...) {
    result = 0;
    return TRUE;
  }
  return handled;
}

// ---- Create ----------------------------------------------------------------------------------

bool CBalloonHelp::Create(HWND parent, LPCWSTR title, LPCWSTR content, const POINT* anchor,
                          UINT options, LPCWSTR url, UINT timeoutMs, UINT format) {
  // The layout reads content_, options_, format_ and the anchor, so all of them are stored before
  // PositionWindow runs. Without an anchor argument the earlier anchor_ stays in force, for
  // example one given by SetAnchorWindow.
  content_ = content != nullptr ? content : u"";
  options_ = options;
  format_ = format;
  url_ = url != nullptr ? url : u"";
  timeoutMs_ = timeoutMs;
  if (anchor != nullptr) anchor_ = *anchor;

  // Both fonts must exist before PositionWindow, because measuring selects them into the DC. The
  // title font is a bold copy of the content font, made once and kept, so a content font set after
  // that does not change the title.
  if (contentFont_ == nullptr) contentFont_ = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  if (titleFont_ == nullptr) {
    LOGFONTW font{};
    GetObjectW(contentFont_, sizeof font, &font);
    font.lfWeight = FW_BOLD;
    titleFont_ = CreateFontIndirectW(&font);
  }

  // Calling Create on a live balloon reuses its window. The title is kept only as the window's
  // caption, and LayoutTitleLine reads it back from there.
  if (m_hWnd != nullptr) {
    SetWindowText(title);
  } else {
    // The window starts with no size, because the size depends on measuring with its DC.
    // PositionWindow gives it the real one.
    RECT none{0, 0, 0, 0};
    const DWORD exStyle = WS_EX_TOOLWINDOW | ((options & kTopmost) ? WS_EX_TOPMOST : 0);
    using Base = ATL::CWindowImpl<CBalloonHelp, ATL::CWindow, ATL::CWinTraits<WS_POPUP, 0>>;
    if (Base::Create(parent, &none, title, WS_POPUP, exStyle) == nullptr) return false;
  }
  // The themes open against this window, so this precedes the measuring below. The property set
  // next holds a raw pointer into content_, which may move whenever the string is assigned; that
  // is why each Create sets it again and OnDestroy removes it.
  tooltipTheme_.window = m_hWnd;
  textTheme_.window = m_hWnd;
  ::SetPropW(m_hWnd, kContentProperty, const_cast<char16_t*>(content_.c_str()));

  PositionWindow();
  // start_ is the reference point for IsPointInHotArea: how far the mouse has moved is judged from
  // where it was at this moment.
  GetCursorPos(&start_);
  // With the capture, mouse moves outside the balloon can reach OnMouseMove too, which
  // kCloseOnMouseMove needs in order to notice the cursor leaving.
  SetCapture();
  // Timer 1 closes the balloon once in OnTimer. A timeout of 0 means that it stays until something
  // else closes it.
  if (timeoutMs_ != 0) SetTimer(1, timeoutMs_);
  if (closeOnUserAction) WatchUserActions();

  // By now the balloon is placed, and its timeout and watch have begun; just the showing is left
  // out.
  if (options_ & kCreateHidden) return true;
  // SW_SHOWNA shows the balloon without activating it, so the user's window keeps the focus. The
  // same call is the fallback when fading is off or AnimateWindow fails.
  if (options_ & kShowNoFade) {
    ShowWindow(SW_SHOWNA);
  } else if (!TooltipFadeOn() || !AnimateWindow(m_hWnd, static_cast<DWORD>(fadeMs_), AW_BLEND)) {
    ShowWindow(SW_SHOWNA);
  }
  UpdateWindow();
  return true;
}

// Ends by posting WM_CLOSE instead of destroying the window at once. Callers depend on that:
// OnLButtonUp still uses linkCallback, url_ and m_hWnd after calling Hide, even when
// kDeleteOnDestroy is set.
void CBalloonHelp::Hide() {
  if (m_hWnd == nullptr) return;
  if (!(options_ & kCloseNoFade) && TooltipFadeOn())
    AnimateWindow(m_hWnd, static_cast<DWORD>(fadeMs_), AW_BLEND | AW_HIDE);
  PostMessage(WM_CLOSE);
}

// ---- Anchor and icons ------------------------------------------------------------------------

void CBalloonHelp::SetAnchorWindow(HWND window) {
  RECT r{};
  ::GetWindowRect(window, &r);
  // Takes the middle of the window: edges at 100 and 300 give 100 + 200 / 2 = 200.
  anchor_ = POINT{r.left + (r.right - r.left) / 2, r.top + (r.bottom - r.top) / 2};
  PositionWindow();
}

// The caller keeps the icon. GetIconInfo hands out new bitmaps that must be deleted here, and the
// image list takes copies, so they can go as soon as they have been added. If no list can be made,
// the balloon loses its earlier icon.
void CBalloonHelp::SetIcon(HICON icon) {
  ICONINFO info{};
  if (icon == nullptr || !GetIconInfo(icon, &info)) return;
  BITMAP bm{};
  GetObjectW(info.hbmColor != nullptr ? info.hbmColor : info.hbmMask, sizeof bm, &bm);
  HIMAGELIST list = ImageList_Create(bm.bmWidth, bm.bmHeight, ILC_COLOR24 | ILC_MASK, 1, 1);
  if (list != nullptr) ImageList_Add(list, info.hbmColor, info.hbmMask);
  if (info.hbmColor != nullptr) DeleteObject(info.hbmColor);
  if (info.hbmMask != nullptr) DeleteObject(info.hbmMask);
  if (icon_ != nullptr) ImageList_Destroy(icon_);
  icon_ = list;
  PositionWindow();
}

void CBalloonHelp::SetIconBitmap(HICON icon) {
  const auto [dpiX, dpiY] = GetWindowDpi(m_hWnd);
  // A 16-pixel icon at 96 DPI, scaled for each axis: at 144 DPI it is 16 * 144 / 96 = 24.
  const int width = static_cast<int>(16 * dpiX / 96), height = static_cast<int>(16 * dpiY / 96);
  HIMAGELIST list = nullptr;
  {
    MemoryCanvas large(nullptr, 32, 32);
    FillWith(large.dc(), RECT{0, 0, 32, 32}, backgroundColor);
    DrawIconEx(large.dc(), 0, 0, icon, 32, 32, 0, nullptr, DI_NORMAL);
    MemoryCanvas small(nullptr, width, height);
    SetStretchBltMode(small.dc(), HALFTONE);
    StretchBlt(small.dc(), 0, 0, width, height, large.dc(), 0, 0, 32, 32, SRCCOPY);
    list = ImageList_Create(width, height, ILC_COLOR24 | ILC_MASK, 1, 1);
    // The image list copies the pixels; the bitmap is still selected, which the copy allows.
    if (list != nullptr) ImageList_AddMasked(list, small.bitmap(), backgroundColor);
  }
  if (icon_ != nullptr) ImageList_Destroy(icon_);
  icon_ = list;
  PositionWindow();
}

void CBalloonHelp::SetStockIcon(SHSTOCKICONID id) {
  SHSTOCKICONINFO info{};
  info.cbSize = sizeof info;
  const HRESULT hr = SHGetStockIconInfo(id, SHGSI_ICON | SHGSI_LARGEICON, &info);
  // On failure the earlier icon is removed and the balloon is laid out again without one, so no
  // icon from a former message remains.
  if (FAILED(hr) || info.hIcon == nullptr) {
    if (info.hIcon != nullptr) DestroyIcon(info.hIcon);
    if (icon_ != nullptr) ImageList_Destroy(icon_);
    icon_ = nullptr;
    PositionWindow();
    return;
  }
  // SetIconBitmap only draws from the handle, so the icon obtained here can and must be destroyed
  // right after.
  SetIconBitmap(info.hIcon);
  DestroyIcon(info.hIcon);
}

void CBalloonHelp::SetIconResource(LPCWSTR name) {
  // System icons are shared handles: drawn, never destroyed.
  if (HICON icon = LoadIconW(nullptr, name)) SetIconBitmap(icon);
}

// ---- Measuring and drawing texts -------------------------------------------------------------

SIZE CBalloonHelp::MeasureText(HDC dc, BalloonTheme& theme, int part, int state,
                               const std::u16string& text, UINT format, const RECT& bounds,
                               bool link) {
  // Tries the theme first. A failure to open the theme or to measure lands in the catch and goes
  // on to DrawTextW, so the caller gets a size either way.
  if (ThemedText()) {
    try {
      RECT extent{0, 0, 0, 0};
      if (FAILED(QorLinkingUtils::GetThemeTextExtent(theme.Get(), dc, part, state, text.c_str(),
                                                     format, &bounds, &extent)))
        ThemeFailure(u"Error calling UxThemeDLL::GetThemeTextExtent().");
      return SIZE{extent.right - extent.left, extent.bottom - extent.top};
    } catch (const XQor&) {
      // The plain measurement below.
    }
  }
  RECT r = bounds;
  DrawTextW(dc, text.c_str(), -1, &r, format | DT_CALCRECT);
  // A plainly drawn link needs one more row for its underline, which LayoutContent draws at bottom
  // - 1. A text 13 high is reported as 14, and the two places must stay in step.
  return SIZE{r.right - r.left, r.bottom - r.top + (link ? 1 : 0)};
}

void CBalloonHelp::DrawTextPart(HDC dc, BalloonTheme& theme, int part, int state,
                                const std::u16string& text, UINT format, const RECT& rect) {
  if (ThemedText()) {
    try {
      if (FAILED(::DrawThemeText(theme.Get(), dc, part, state, text.c_str(), -1, format, 0, &rect)))
        ThemeFailure(u"Error calling UxThemeDLL::DrawThemeText().");
      return;
    } catch (const XQor&) {
      // The plain text below.
    }
  }
  const int oldMode = SetBkMode(dc, TRANSPARENT);
  RECT r = rect;
  DrawTextW(dc, text.c_str(), -1, &r, format);
  SetBkMode(dc, oldMode);
}

SIZE CBalloonHelp::CloseButtonSize() {
  // The size is stored as well as returned, because CloseButtonRect reads closeSize_. The title
  // line must therefore have been laid out with kCloseButton before hit tests or drawing use that
  // rectangle; PositionWindow does this during Create.
  closeSize_ = SIZE{14, 14};
  if (ThemedText()) {
    try {
      SIZE size{0, 0};
      if (FAILED(QorLinkingUtils::GetThemePartSize(tooltipTheme_.Get(), nullptr, TTP_CLOSE, 1,
                                                   nullptr, TS_TRUE, &size)))
        ThemeFailure(u"Error calling UxThemeDLL::GetThemePartSize().");
      closeSize_ = size;
    } catch (const XQor&) {
      // A failed size query keeps 14 x 14, as every other themed failure keeps the plain form.
    }
  }
  return closeSize_;
}

// Gives client coordinates, flush with the top edge. Anything but kCloseAtLeft puts the button at
// the right, so with a client width of 184 and a 14-pixel button it spans 170 to 184.
RECT CBalloonHelp::CloseButtonRect() {
  RECT client{0, 0, 0, 0};
  GetClientRect(&client);
  const SIZE size = closeSize_;
  if (format_ & kCloseAtLeft) return RECT{0, 0, size.cx, size.cy};
  return RECT{client.right - size.cx, 0, client.right, size.cy};
}

void CBalloonHelp::DrawCloseButton(HDC dc, const RECT& rect) {
  const bool pressed = (closeState_ & kClosePressed) != 0;
  const bool hot = (closeState_ & kCloseHot) != 0;
  if (ThemedText()) {
    try {
      // A press shows only while the cursor is over the button: held down but moved off, it is
      // drawn as state 1, the same as an untouched button.
      const int state = hot ? (pressed ? 3 : 2) : 1;
      if (FAILED(QorLinkingUtils::DrawThemeBackground(tooltipTheme_.Get(), dc, TTP_CLOSE, state,
                                                      &rect)))
        ThemeFailure(u"Error calling UxThemeDLL::DrawThemeBackground().");
      return;
    } catch (const XQor&) {
      // The plain button below.
    }
  }
  RECT r = rect;
  // closeState_ goes into the DrawFrameControl flags as it is, so the kClose values must remain
  // valid DFCS state bits.
  const UINT drawn = hot ? closeState_ : kCloseFlat;
  DrawFrameControl(dc, &r, DFC_CAPTION, DFCS_CAPTIONCLOSE | drawn);
}

// Measures and, if asked, draws icon, close button and title. Measuring callers pass a client
// width of 0, so only the returned size counts then, not the positions worked out on the way. A
// side effect on either path is a fresh closeSize_.
SIZE CBalloonHelp::LayoutTitleLine(HDC dc, POINT origin, int clientWidth, bool draw) {
  int width = 0, height = 0;
  int titleLeft = origin.x, titleRight = origin.x + clientWidth;
  if (icon_ != nullptr) {
    int iw = 0, ih = 0;
    ImageList_GetIconSize(icon_, &iw, &ih);
    width += iw;
    height = std::max(height, ih);
    if (draw) {
      const int x = (format_ & kIconAtRight) ? origin.x + clientWidth - iw : origin.x;
      const int y = origin.y + static_cast<int>(2 * GetWindowDpi(m_hWnd).second / 96);
      ImageList_SetBkColor(icon_, backgroundColor);
      ImageList_Draw(icon_, 0, dc, x, y, ILD_NORMAL);
    }
    // The flags decide which side gives way to the icon. With a 16-pixel icon before the title, a
    // 14-pixel close button at the right, a margin of 8 and a client width of 184, the title runs
    // from 16 + 8 = 24 to 184 - 14 - 8 = 162.
    if (format_ & kTitleAfterIcon) titleLeft += iw + margin_;
    if (format_ & kIconAtRight) titleRight -= iw + margin_;
  }
  if (options_ & kCloseButton) {
    const SIZE size = CloseButtonSize();
    width += size.cx;
    height = std::max<int>(height, size.cy);
    if (format_ & kCloseAtLeft)
      titleLeft += margin_ + size.cx;
    else if (format_ & kCloseAtRight)
      titleRight -= size.cx + margin_;
    if (draw) {
      RECT r = CloseButtonRect();
      // CloseButtonRect is relative to the client corner, so the origin is added for callers that
      // draw elsewhere.
      r = RECT{r.left + origin.x, r.top + origin.y, r.right + origin.x, r.bottom + origin.y};
      DrawCloseButton(dc, r);
    }
  }
  // The caption is the only store of the title, and this buffer limits what is shown to 255
  // characters.
  WCHAR buffer[256] = {};
  if (m_hWnd != nullptr) GetWindowText(buffer, 256);
  const std::u16string title(buffer);
  if (!title.empty()) {
    if (width > 0) width += margin_;
    // Bits 9 and 10 of format_ become the low two DrawText bits, which hold the horizontal
    // alignment: 0x200 gives 1, DT_CENTER, and 0x400 gives 2, DT_RIGHT.
    const UINT format = ((format_ >> 9) & 3) | DT_SINGLELINE | DT_EXPANDTABS | DT_NOPREFIX;
    HGDIOBJ old = SelectObject(dc, titleFont_);
    const SIZE size =
        MeasureText(dc, tooltipTheme_, TTP_BALLOONTITLE, 1, title, format, RECT{0, 0, 0, 0}, false);
    width += size.cx;
    height = std::max<int>(height, size.cy);
    if (draw)
      DrawTextPart(dc, tooltipTheme_, TTP_BALLOONTITLE, 1, title, format,
                   RECT{titleLeft, origin.y, titleRight, origin.y + height});
    SelectObject(dc, old);
  }
  return SIZE{width, height};
}

SIZE CBalloonHelp::LayoutContent(HDC dc, POINT origin, bool draw) {
  // Without content and link the size is zero, and PositionWindow adds only its fixed margins and
  // the tail.
  if (content_.empty() && linkText.empty()) return SIZE{0, 0};
  const RECT work = GetWorkArea();
  const int workWidth = work.right - work.left;
  // Text wraps at half the work area's width, rounded up: 1366 gives 683 and 1367 gives 684.
  const RECT area{origin.x, origin.y, origin.x + workWidth - workWidth / 2,
                  origin.y + (work.bottom - work.top)};
  // Same scheme as the title's, but with bits 5 and 6 of format_: 0x20 centres and 0x40 aligns
  // right.
  const UINT format = ((format_ >> 5) & 3) | DT_WORDBREAK | DT_EXPANDTABS | DT_NOPREFIX;
  HGDIOBJ old = SelectObject(dc, contentFont_);
  int width = 0, height = 0;
  if (!content_.empty()) {
    const SIZE size = MeasureText(dc, tooltipTheme_, TTP_BALLOON, 1, content_, format, area, false);
    if (draw)
      DrawTextPart(dc, tooltipTheme_, TTP_BALLOON, 1, content_, format,
                   RECT{area.left, area.top, area.right, area.top + size.cy});
    width = std::max<int>(width, size.cx);
    height += size.cy;
  }
  if (!linkText.empty()) {
    constexpr int kHyperlink = 6, kHyperlinkNormal = 2;
    RECT bounds = area;
    // The link starts directly under the content, whose height has been added up above.
    bounds.top += height;
    const SIZE size =
        MeasureText(dc, textTheme_, kHyperlink, kHyperlinkNormal, linkText, format, bounds, true);
    if (draw) {
      const RECT r{bounds.left, bounds.top, bounds.left + size.cx, bounds.top + size.cy};
      // Stays false if the theme cannot be opened or the draw fails, so the link then gets the
      // plain coloured and underlined form.
      bool themed = false;
      if (ThemedText()) {
        try {
          if (FAILED(::DrawThemeText(textTheme_.Get(), dc, kHyperlink, kHyperlinkNormal,
                                     linkText.c_str(), -1, format, 0, &r)))
            ThemeFailure(u"Error calling UxThemeDLL::DrawThemeText().");
          themed = true;
        } catch (const XQor&) {
        }
      }
      if (!themed) {
        const COLORREF linkColour = RGB(0, 0, 132);
        const COLORREF oldColour = SetTextColor(dc, linkColour);
        const int oldMode = SetBkMode(dc, TRANSPARENT);
        RECT t = r;
        DrawTextW(dc, linkText.c_str(), -1, &t, format);
        HPEN pen = CreatePen(PS_SOLID, 1, linkColour);
        HGDIOBJ oldPen = SelectObject(dc, pen);
        MoveToEx(dc, r.left, r.bottom - 1, nullptr);
        // LineTo leaves out its end point, so r.right + 1 is needed to colour the pixel at
        // r.right.
        LineTo(dc, r.right + 1, r.bottom - 1);
        // The pen has to leave the DC before it can be deleted.
        SelectObject(dc, oldPen);
        DeleteObject(pen);
        SetBkMode(dc, oldMode);
        SetTextColor(dc, oldColour);
      }
      // Recorded only when drawing, in the coordinates of the painted client area, which are those
      // the mouse handlers compare with. Until the first paint the link has no area that can be
      // clicked.
      linkRect_ = r;
    }
    width = std::max<int>(width, size.cx);
    height += size.cy;
  }
  SelectObject(dc, old);
  return SIZE{width, height};
}

SIZE CBalloonHelp::GetContentSize() {
  HDC dc = ::GetDC(m_hWnd);
  const SIZE title = LayoutTitleLine(dc, POINT{0, 0}, 0, false);
  const SIZE content = LayoutContent(dc, POINT{0, 0}, false);
  ::ReleaseDC(m_hWnd, dc);
  int width = std::max(title.cx, content.cx);
  if (minContentWidth > 0 && minContentWidth > width) width = minContentWidth;
  // One margin separates title and content. This equals the client size that PositionWindow allows
  // for: its 3 margins and tail, less the 2 margins and tail that OnNcCalcSize takes off.
  return SIZE{width, margin_ + title.cy + content.cy};
}

// ---- Layout ----------------------------------------------------------------------------------

RECT CBalloonHelp::GetWorkArea() const {
  MONITORINFO info{};
  info.cbSize = sizeof info;
  // Uses the monitor nearest to the anchor, so an anchor outside every screen still gets a work
  // area.
  if (!GetMonitorInfoW(MonitorFromPoint(anchor_, MONITOR_DEFAULTTONEAREST), &info))
    return RECT{0, 0, 0, 0};
  return info.rcWork;
}

// Numbers the quadrants 0 upper right, 1 upper left, 2 lower left and 3 lower right; a point
// exactly on a middle line counts as right or lower. In a work area of 1920 x 1040 the middles are
// 960 and 520, so (1800, 1000) is 3. Code elsewhere tests quadrant_ < 2 for a tail on top.
int CBalloonHelp::GetAnchorQuadrant() const {
  const RECT work = GetWorkArea();
  const int midX = work.left + (work.right - work.left) / 2;
  const int midY = work.top + (work.bottom - work.top) / 2;
  const bool right = anchor_.x >= midX, lower = anchor_.y >= midY;
  if (!lower) return right ? 0 : 1;
  return right ? 3 : 2;
}

int CBalloonHelp::StemState() const {
  // Indexed by quadrant. The mask keeps the index within the four entries.
  static constexpr int kStates[4] = {3, 1, 6, 4};
  return kStates[quadrant_ & 3];
}

// Does the complete layout again and may be called whenever anchor, icon or text changes; before
// the window exists it does nothing, and Create catches up. The order matters: the quadrant picks
// the tail's points, the tip gives the window position, and the region is built from the corrected
// points.
void CBalloonHelp::PositionWindow() {
  if (m_hWnd == nullptr) return;
  HDC dc = ::GetWindowDC(m_hWnd);
  const SIZE title = LayoutTitleLine(dc, POINT{0, 0}, 0, false);
  const SIZE content = LayoutContent(dc, POINT{0, 0}, false);
  ::ReleaseDC(m_hWnd, dc);

  int inner = std::max(title.cx, content.cx);
  if (minContentWidth > 0 && minContentWidth > inner) inner = minContentWidth;
  const int width = inner + 2 * margin_;
  // The three margins lie above the title, between title and content, and below the content.
  const int height = title.cy + content.cy + 3 * margin_ + tail_;

  workArea_ = GetWorkArea();
  quadrant_ = GetAnchorQuadrant();
  // The tail sits about a quarter of the way in from the side where the anchor lies. With width
  // 200 and tail_ 20, q is 45: in quadrant 0 the tip is at x = 155, in quadrant 1 at x = 45. The
  // base lies slightly inside the body, so the two shapes join without a gap.
  const int q = (width - tail_) / 4;
  switch (quadrant_) {
    case 0:
      baseA_ = POINT{3 * q, tail_ + 1};
      tip_ = POINT{3 * q + tail_, 1};
      baseB_ = POINT{3 * q + tail_, tail_ + 1};
      break;
    case 1:
      baseA_ = POINT{q + tail_, tail_ + 1};
      tip_ = POINT{q, 1};
      baseB_ = POINT{q, tail_ + 1};
      break;
    case 2:
      baseA_ = POINT{q + tail_, height - tail_ - 2};
      tip_ = POINT{q, height - 2};
      baseB_ = POINT{q, height - tail_ - 2};
      break;
    default:
      baseA_ = POINT{3 * q, height - tail_ - 2};
      tip_ = POINT{3 * q + tail_, height - 2};
      baseB_ = POINT{3 * q + tail_, height - tail_ - 2};
      break;
  }
  // Keeps the tail off the outermost margin at either side. The bounds are in order because width
  // is at least two margins.
  auto clampX = [&](POINT& p) { p.x = std::clamp<LONG>(p.x, margin_, width - margin_); };
  clampX(baseA_);
  clampX(tip_);
  clampX(baseB_);

  // Places the window so that the tip falls on the anchor, then finds the shift that brings it
  // back into the work area. In quadrant 0 with anchor x = 1900, tip 155 and width 200, x is 1745
  // and would end at 1945; a work area ending at 1920 gives dx = -25.
  const int x = anchor_.x - tip_.x, y = anchor_.y - tip_.y;
  const RECT& work = workArea_;
  int dx = 0, dy = 0;
  if (x < work.left)
    dx = work.left - x;
  else if (x + width < work.right)
    dx = 0;
  else
    dx = work.right - width - x;
  // The vertical limits let the window stick out by the tail's length, so a tail on top can still
  // reach an anchor at the screen edge: for anchor y = 0, y is -1, and -1 + 20 is not above 0, so
  // nothing moves.
  if (y + tail_ < work.top)
    dy = work.top - tail_ - y;
  else if (y + height - tail_ < work.bottom)
    dy = 0;
  else
    dy = work.bottom + tail_ - height - y;
  // The tip moves against the window's shift and stays on the anchor: with dx = -25 it goes from
  // 155 to 180, and 1720 + 180 is 1900 again. Without kMoveWholeTail the base stays, which slants
  // the tail. The clamps below win over the anchor if it is too close to the edge.
  tip_.x -= dx;
  if (options_ & kMoveWholeTail) {
    baseA_.x -= dx;
    baseB_.x -= dx;
  }
  clampX(baseA_);
  clampX(tip_);
  clampX(baseB_);

  // The frame (margin and tail side) depends on the quadrant as well as the size.
  SetWindowPos(nullptr, x + dx, y + dy, width, height,
               SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
  // Defaults to the first placement. A rectangle set beforehand is kept, and later moves do not
  // update it.
  if (EmptyRect(hotRect)) hotRect = RECT{x + dx, y + dy, x + dx + width, y + dy + height};

  HRGN region = MakeRegion(width, height);
  // region_ is a private copy, since the handle given to the window may no longer be used here. It
  // lets an unchanged shape skip the call that redraws the window, and PaintNonClient and
  // DrawOutlines trace their frames along it.
  if (region_ == nullptr || !EqualRgn(region, region_)) {
    if (region_ == nullptr) region_ = CreateRectRgn(0, 0, 0, 0);
    CombineRgn(region_, region, nullptr, RGN_COPY);
    ::SetWindowRgn(m_hWnd, region, TRUE);  // the window owns it from here on
  } else {
    DeleteObject(region);
  }
  UpdateWindow();
}

// Returns a new region in window coordinates that the caller owns. It also records in themed_ and
// themedRegion_ which form was built, so that PaintNonClient draws the parts that match the
// window's outline.
HRGN CBalloonHelp::MakeRegion(int width, int height) {
  const bool tailTop = quadrant_ < 2;
  RECT body = tailTop ? RECT{0, tail_, width, height} : RECT{0, 0, width, height - tail_};
  themed_ = ThemedLayout{};
  themed_.quadrant = quadrant_;
  if (ThemedBackground()) {
    try {
      HDC dc = ::GetWindowDC(m_hWnd);
      // Used if the theme does not report a size for the stem.
      SIZE stem{21, 21};
      SIZE queried{0, 0};
      if (SUCCEEDED(QorLinkingUtils::GetThemePartSize(tooltipTheme_.Get(), dc, TTP_BALLOONSTEM,
                                                      StemState(), nullptr, TS_TRUE, &queried)))
        stem = queried;
      RECT stemRect;
      // In the right-hand quadrants the tip is the stem's right edge, in the left-hand ones its
      // left edge. With tip (155, 1) and the 21 x 21 default, the stem covers x 134 to 155 and y 1
      // to 22, while the body starts at y = 21, so they overlap by one row.
      stemRect.left = (quadrant_ == 0 || quadrant_ == 3) ? tip_.x - stem.cx : tip_.x;
      stemRect.right = stemRect.left + stem.cx;
      stemRect.top = tailTop ? tip_.y : tip_.y - tail_;
      stemRect.bottom = stemRect.top + stem.cy;
      RECT bodyRect =
          tailTop ? RECT{0, stem.cy, width, height} : RECT{0, 0, width, height - stem.cy};
      themed_.stem = stemRect;
      themed_.body = bodyRect;
      HRGN bodyRegion = nullptr, stemRegion = nullptr;
      const bool ok = SUCCEEDED(::GetThemeBackgroundRegion(tooltipTheme_.Get(), dc, TTP_BALLOON, 1,
                                                           &bodyRect, &bodyRegion)) &&
                      SUCCEEDED(::GetThemeBackgroundRegion(tooltipTheme_.Get(), dc, TTP_BALLOONSTEM,
                                                           StemState(), &stemRect, &stemRegion));
      ::ReleaseDC(m_hWnd, dc);
      // Either region may have been created before the other call failed, so both are checked and
      // released before the plain shape takes over.
      if (!ok) {
        if (bodyRegion != nullptr) DeleteObject(bodyRegion);
        if (stemRegion != nullptr) DeleteObject(stemRegion);
        ThemeFailure(u"Error calling UxThemeDLL::GetThemeBackgroundRegion().");
      }
      CombineRgn(bodyRegion, bodyRegion, stemRegion, RGN_OR);
      DeleteObject(stemRegion);
      themedRegion_ = true;
      return bodyRegion;
    } catch (const XQor&) {
      // The plain region below.
    }
  }
  themedRegion_ = false;
  const POINT triangle[3] = {baseA_, tip_, baseB_};
  HRGN tail = CreatePolygonRgn(triangle, 3, ALTERNATE);
  HRGN region =
      CreateRoundRectRgn(body.left, body.top, body.right, body.bottom, 3 * margin_, 3 * margin_);
  CombineRgn(region, region, tail, RGN_OR);
  DeleteObject(tail);
  return region;
}

// ---- Painting --------------------------------------------------------------------------------

void CBalloonHelp::PaintClient(HDC dc, const RECT& client, bool background) {
  if (background) FillWith(dc, client, backgroundColor);
  const SIZE title =
      LayoutTitleLine(dc, POINT{client.left, client.top}, client.right - client.left, true);
  // Repeats the gap of one margin that PositionWindow counted in the height; changing one alone
  // would cut off or misplace the content.
  LayoutContent(dc, POINT{client.left, client.top + title.cy + margin_}, true);
}

LRESULT CBalloonHelp::OnPaint(UINT, WPARAM wparam, LPARAM, BOOL&) {
  RECT client{0, 0, 0, 0};
  GetClientRect(&client);
  // A DC passed in wParam is painted directly, without BeginPaint. The background is filled only
  // when the theme does not supply it.
  if (wparam != 0) {
    PaintClient(reinterpret_cast<HDC>(wparam), client, !ThemedBackground());
    return 0;
  }
  PAINTSTRUCT ps{};
  HDC dc = ::BeginPaint(m_hWnd, &ps);
  if (dc == nullptr) return 0;
  // The client is not filled here, because the themed body that PaintNonClient draws in the window
  // DC extends under the client area as well.
  if (ThemedBackground()) {
    PaintClient(dc, client, false);
  } else {
    RECT box{0, 0, 0, 0};
    GetClipBox(dc, &box);
    // The plain form is composed off screen and copied in one go, which avoids flicker. Only the
    // clip box is buffered. The viewport shift lets the layout keep client coordinates: with
    // box.left = 40, x = 50 lands in column 10. It is reset before the copy so that (0, 0) means
    // the canvas corner again.
    MemoryCanvas canvas(dc, box.right - box.left, box.bottom - box.top);
    SetViewportOrgEx(canvas.dc(), -box.left, -box.top, nullptr);
    PaintClient(canvas.dc(), client, true);
    SetViewportOrgEx(canvas.dc(), 0, 0, nullptr);
    BitBlt(dc, box.left, box.top, box.right - box.left, box.bottom - box.top, canvas.dc(), 0, 0,
           SRCCOPY);
  }
  ::EndPaint(m_hWnd, &ps);
  return 0;
}

void CBalloonHelp::DrawOutlines(HDC dc) {
  if (region_ == nullptr) return;
  const COLORREF bg = backgroundColor, text = textColor;
  // Mixes one third of the colour with two thirds of white. The largest result is 85 + 170 = 255,
  // so no channel overflows; a channel of 0 becomes 170.
  const COLORREF light =
      RGB(GetRValue(bg) / 3 + 170, GetGValue(bg) / 3 + 170, GetBValue(bg) / 3 + 170);
  const COLORREF dark = RGB(GetRValue(text) / 3 + 2 * (GetRValue(bg) / 3),
                            GetGValue(text) / 3 + 2 * (GetGValue(bg) / 3),
                            GetBValue(text) / 3 + 2 * (GetBValue(bg) / 3));
  // Works on a copy, because the offsets below would otherwise shift region_ and spoil the
  // comparison in PositionWindow.
  HRGN outline = CreateRectRgn(0, 0, 0, 0);
  CombineRgn(outline, region_, nullptr, RGN_COPY);
  HBRUSH lightBrush = CreateSolidBrush(light);
  HBRUSH darkBrush = CreateSolidBrush(dark);
  OffsetRgn(outline, 1, 1);
  FrameRgn(dc, outline, lightBrush, 2, 2);
  // Moving by -2 after the +1 leaves the dark frame one pixel up and left of the true outline, and
  // it is drawn over the light one.
  OffsetRgn(outline, -2, -2);
  FrameRgn(dc, outline, darkBrush, 2, 2);
  DeleteObject(lightBrush);
  DeleteObject(darkBrush);
  DeleteObject(outline);
}

// Expects a DC whose origin is the window's corner. OnNcPaint keeps the client out of the copy, so
// that text already painted is not covered. OnPrint includes it and asks for the plain form, then
// paints the client on top.
void CBalloonHelp::PaintNonClient(HDC dc, bool excludeClient, bool allowThemed) {
  RECT window{0, 0, 0, 0};
  GetWindowRect(&window);
  const int width = window.right - window.left, height = window.bottom - window.top;
  bool painted = false;
  // Needs themedRegion_ as well, since themed_.body and themed_.stem fit the window's outline only
  // if MakeRegion succeeded with the theme.
  if (allowThemed && ThemedBackground() && themedRegion_) {
    try {
      if (FAILED(QorLinkingUtils::DrawThemeBackground(tooltipTheme_.Get(), dc, TTP_BALLOON, 1,
                                                      &themed_.body)) ||
          FAILED(QorLinkingUtils::DrawThemeBackground(tooltipTheme_.Get(), dc, TTP_BALLOONSTEM,
                                                      StemState(), &themed_.stem)))
        ThemeFailure(u"Error calling UxThemeDLL::DrawThemeBackground()");
      painted = true;
    } catch (const XQor&) {
      // The plain frame below.
    }
  }
  if (!painted) {
    MemoryCanvas canvas(dc, width, height);
    FillWith(canvas.dc(), RECT{0, 0, width, height}, backgroundColor);
    if (region_ != nullptr) {
      HBRUSH frame = CreateSolidBrush(textColor);
      FrameRgn(canvas.dc(), region_, frame, 1, 1);
      DeleteObject(frame);
    }
    // The exclusion changes the DC's clipping, and RestoreDC undoes that so that the outlines
    // below are not clipped by it.
    const int saved = SaveDC(dc);
    if (excludeClient) {
      RECT client{0, 0, 0, 0};
      GetClientRect(&client);
      // This must describe the same client position as OnNcCalcSize, or the copy would cover part
      // of the client or leave a strip unpainted.
      const int top = margin_ + (quadrant_ < 2 ? tail_ : 0);
      ExcludeClipRect(dc, margin_, top, margin_ + client.right, top + client.bottom);
    }
    BitBlt(dc, 0, 0, width, height, canvas.dc(), 0, 0, SRCCOPY);
    RestoreDC(dc, saved);
  }
  if (options_ & kDoubleOutline) DrawOutlines(dc);
}

LRESULT CBalloonHelp::OnNcPaint(UINT, WPARAM, LPARAM, BOOL&) {
  HDC dc = ::GetWindowDC(m_hWnd);
  if (dc == nullptr) return 0;
  PaintNonClient(dc, true, true);
  ::ReleaseDC(m_hWnd, dc);
  return 0;
}

LRESULT CBalloonHelp::OnNcCalcSize(UINT, WPARAM, LPARAM lparam, BOOL&) {
  // With wParam TRUE the first member of the structure is the proposed rectangle as well.
  auto* r = reinterpret_cast<RECT*>(lparam);
  if (r == nullptr) return 0;
  const bool tailTop = quadrant_ < 2;
  // Turns the window rectangle into the client rectangle. At 96 DPI, a 200 x 120 window with its
  // tail on top keeps x 8 to 192 and y 28 to 112, a client of 184 x 84.
  r->left += margin_;
  r->right -= margin_;
  r->top += margin_ + (tailTop ? tail_ : 0);
  r->bottom -= margin_ + (tailTop ? 0 : tail_);
  // Create begins with an empty rectangle, where left would become 8 and right -8. Raising right
  // and bottom gives an empty client instead of an inverted one.
  r->right = std::max(r->right, r->left);
  r->bottom = std::max(r->bottom, r->top);
  return 0;
}

// Draws into a DC supplied by the sender, which is how AnimateWindow obtains the picture for the
// fade. Both frame and client use the plain form here.
LRESULT CBalloonHelp::OnPrint(UINT, WPARAM wparam, LPARAM lparam, BOOL&) {
  HDC dc = reinterpret_cast<HDC>(wparam);
  if (dc == nullptr) return 0;
  POINT origin{0, 0};
  GetViewportOrgEx(dc, &origin);
  if (lparam & PRF_NONCLIENT) {
    PaintNonClient(dc, false, false);
    // After the frame the origin moves from the window corner to the client corner, by (8, 28) at
    // 96 DPI with the tail on top. Without PRF_NONCLIENT the DC is taken to start at the client
    // already. The sender's origin is put back at the end.
    SetViewportOrgEx(dc, origin.x + margin_, origin.y + margin_ + (quadrant_ < 2 ? tail_ : 0),
                     nullptr);
  }
  RECT client{0, 0, 0, 0};
  GetClientRect(&client);
  if (lparam & PRF_CLIENT)
    PaintClient(dc, client, true);
  else if (lparam & PRF_ERASEBKGND)
    FillWith(dc, client, backgroundColor);
  SetViewportOrgEx(dc, origin.x, origin.y, nullptr);
  return 0;
}

// ---- Mouse, activation and timers ------------------------------------------------------------

bool CBalloonHelp::IsPointInHotArea(POINT point) {
  RECT balloon{0, 0, 0, 0};
  GetWindowRect(&balloon);
  balloon = RECT{balloon.left - tolerance_, balloon.top - tolerance_, balloon.right + tolerance_,
                 balloon.bottom + tolerance_};
  // Stretches the area up or down to the row where the cursor started, so moving from there
  // towards the balloon does not close it. The + 1 is needed because Inside leaves out the bottom
  // row.
  balloon.top = std::min(balloon.top, start_.y);
  balloon.bottom = std::max(balloon.bottom, start_.y + 1);
  const bool inBalloon = (options_ & kMayEnterBalloon) && Inside(balloon, point);
  if (options_ & kCloseOutsideHotRect)
    return (!EmptyRect(hotRect) && Inside(hotRect, point)) || inBalloon;
  if (inBalloon) return true;
  return std::abs(point.x - start_.x) <= tolerance_ && std::abs(point.y - start_.y) <= tolerance_;
}

// Shared by real mouse moves and the polling timer. The closing test comes first, and once Hide
// has been called there is no point in updating button or cursor.
void CBalloonHelp::HandleMouseMove(POINT client) {
  if (options_ & kCloseOnMouseMove) {
    POINT screen = client;
    ClientToScreen(&screen);
    if (!IsPointInHotArea(screen)) {
      Hide();
      return;
    }
  }
  if (options_ & kCloseButton) {
    const RECT button = CloseButtonRect();
    const bool over = Inside(button, client);
    const bool pressed = (closeState_ & kClosePressed) != 0;
    // The pressed bit survives while the cursor is off the button, so dragging back shows the
    // button pushed again. Redrawing only on a change avoids flicker.
    const UINT state = over ? (pressed ? kCloseHotPushed : kCloseHot)
                            : (kCloseFlat | (pressed ? kClosePressed : 0));
    if (state != closeState_) {
      closeState_ = state;
      HDC dc = ::GetDC(m_hWnd);
      DrawCloseButton(dc, button);
      ::ReleaseDC(m_hWnd, dc);
    }
    // A cursor that leaves quickly may send no further move message here. While it is over the
    // button, timer 2 checks again after 100 ms; OnTimer stops the timer and this line starts it
    // anew if the cursor is still there.
    if (over) SetTimer(2, 100);
  }
  if (options_ & kLinkIsHyperlink)
    ::SetCursor(LoadCursorW(nullptr, Inside(linkRect_, client) ? IDC_HAND : IDC_ARROW));
}

LRESULT CBalloonHelp::OnMouseMove(UINT, WPARAM, LPARAM lparam, BOOL&) {
  // The casts to SHORT keep the sign: with the mouse captured, positions left of or above the
  // client arrive as, say, 0xFFFB, which must become -5 and not 65531.
  HandleMouseMove(POINT{static_cast<SHORT>(LOWORD(lparam)), static_cast<SHORT>(HIWORD(lparam))});
  return 0;
}

LRESULT CBalloonHelp::OnLButtonDown(UINT, WPARAM, LPARAM lparam, BOOL&) {
  const POINT p{static_cast<SHORT>(LOWORD(lparam)), static_cast<SHORT>(HIWORD(lparam))};
  if (options_ & (kCloseOnButtonA | kCloseOnButtonB | kCloseOnButtonC)) {
    Hide();
    return 0;
  }
  if ((options_ & kCloseButton) && Inside(CloseButtonRect(), p)) {
    closeState_ = kCloseHotPushed;
    HDC dc = ::GetDC(m_hWnd);
    DrawCloseButton(dc, CloseButtonRect());
    ::ReleaseDC(m_hWnd, dc);
    // The capture makes sure that the release arrives here even if the button goes up outside the
    // balloon.
    SetCapture();
  } else if ((options_ & kLinkIsHyperlink) && Inside(linkRect_, p)) {
    SetCapture();
  }
  return 0;
}

LRESULT CBalloonHelp::OnLButtonUp(UINT, WPARAM, LPARAM lparam, BOOL&) {
  const POINT p{static_cast<SHORT>(LOWORD(lparam)), static_cast<SHORT>(HIWORD(lparam))};
  if (closeState_ & kClosePressed) {
    // ReleaseCapture leads straight into OnCaptureChanged, which sets closeState_ to flat. The
    // test below therefore uses the release point and not the hot bit. Letting go outside the
    // button cancels the click.
    closeState_ &= ~kClosePressed;
    ::ReleaseCapture();
    if (Inside(CloseButtonRect(), p)) Hide();
  } else if ((options_ & kLinkIsHyperlink) && !EmptyRect(linkRect_)) {
    ::ReleaseCapture();
    if (Inside(linkRect_, p)) {
      Hide();
      if (linkCallback) linkCallback();
    }
  } else if (!url_.empty()) {
    // Reached only if no close press is pending and no drawn link is in play; then a release opens
    // url_ wherever it happens.
    Hide();
    ShellExecuteW(m_hWnd, nullptr, url_.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
  }
  return 0;
}

LRESULT CBalloonHelp::OnCaptureChanged(UINT, WPARAM, LPARAM, BOOL&) {
  if (options_ & kCloseButton) {
    // Losing the capture in the middle of a press drops the press, so a later button release is
    // not taken for a click on the close button.
    closeState_ = kCloseFlat;
    HDC dc = ::GetDC(m_hWnd);
    DrawCloseButton(dc, CloseButtonRect());
    ::ReleaseDC(m_hWnd, dc);
  }
  return 0;
}

LRESULT CBalloonHelp::OnActivateApp(UINT, WPARAM wparam, LPARAM, BOOL&) {
  // wParam is zero when the application is losing activation; gaining it does nothing.
  if (!wparam && (options_ & kCloseOnDeactivate)) Hide();
  return 0;
}

LRESULT CBalloonHelp::OnTimer(UINT, WPARAM wparam, LPARAM, BOOL&) {
  if (wparam == 1) {
    // Stopped first, because the window lives on until the posted WM_CLOSE is handled and the
    // timer could fire again meanwhile.
    KillTimer(1);
    Hide();
  } else if (wparam == 2) {
    KillTimer(2);
    POINT p{0, 0};
    GetCursorPos(&p);
    ScreenToClient(&p);
    // Uses the current cursor position in place of a mouse message, so the button returns to flat
    // after the cursor has left without one.
    HandleMouseMove(p);
  }
  return 0;
}

LRESULT CBalloonHelp::OnThemeChanged(UINT, WPARAM, LPARAM, BOOL&) {
  // The handles belong to the old theme and must not be used further. They are closed in separate
  // blocks, so a failure with one does not keep the other open.
  try {
    tooltipTheme_.Close();
  } catch (const XQor&) {
  }
  try {
    textTheme_.Close();
  } catch (const XQor&) {
  }
  // The handles reopen on first use while styles are in use.
  return 0;
}

LRESULT CBalloonHelp::OnDestroy(UINT, WPARAM, LPARAM, BOOL& handled) {
  ::RemovePropW(m_hWnd, kContentProperty);
  StopWatchingUserActions();
  // Releases the capture only if this window holds it; another window's capture is not disturbed.
  if (::GetCapture() == m_hWnd) ::ReleaseCapture();
  // Lets default processing of WM_DESTROY follow.
  handled = FALSE;
  return 0;
}

// ---- Closing at the user's next action --------------------------------------------------------

void CBalloonHelp::WatchUserActions() {
  // Focus going to this window later does not count as a user action. This and the flag below are
  // refreshed on every Create, before the early return, while the list entry is made just once.
  focusAtShow_ = ::GetFocus();
  closingForUser_ = false;
  if (watching_) return;  // Create again on a shown balloon
  watching_ = true;
  Watched().push_back(this);
  if (g_keyboardHook == nullptr)
    g_keyboardHook = SetWindowsHookExW(WH_KEYBOARD, &CBalloonHelp::KeyboardHook, nullptr, 0);
  if (g_focusHook == nullptr)
    g_focusHook = SetWindowsHookExW(WH_CBT, &CBalloonHelp::FocusHook, nullptr, 0);
}

void CBalloonHelp::StopWatchingUserActions() {
  // Runs from OnDestroy and again from the destructor; the flag makes the second call do nothing.
  // The hooks stay as long as another balloon is still in the list.
  if (!watching_) return;
  watching_ = false;
  std::erase(Watched(), this);
  if (!Watched().empty()) return;
  if (g_keyboardHook != nullptr) UnhookWindowsHookEx(g_keyboardHook);
  if (g_focusHook != nullptr) UnhookWindowsHookEx(g_focusHook);
  g_keyboardHook = g_focusHook = nullptr;
}

void CBalloonHelp::CloseForUserAction() {
  if (closingForUser_ || m_hWnd == nullptr) return;
  // Set before Hide, because the fade takes time and the same action may be reported more than
  // once, for example as a key press and a focus change. Only the first report closes the balloon;
  // WatchUserActions clears the flag.
  closingForUser_ = true;
  Hide();
}

LRESULT CALLBACK CBalloonHelp::KeyboardHook(int code, WPARAM wparam, LPARAM lparam) {
  // Kept in a local variable because closing the last balloon can set the global to null before
  // CallNextHookEx is reached.
  const HHOOK self = g_keyboardHook;
  // A key going down (bit 31 of the key data clear) closes every watched balloon.
  if (code == HC_ACTION && (static_cast<DWORD>(lparam) & 0x80000000u) == 0) {
    // Walks a copy, since Hide can cause messages to be handled that remove balloons from the
    // shared list, which would invalidate the iteration.
    const std::vector<CBalloonHelp*> watched = Watched();
    for (CBalloonHelp* balloon : watched) balloon->CloseForUserAction();
  }
  return CallNextHookEx(self, code, wparam, lparam);
}

LRESULT CALLBACK CBalloonHelp::FocusHook(int code, WPARAM wparam, LPARAM lparam) {
  const HHOOK self = g_focusHook;
  if (code == HCBT_SETFOCUS) {
    // For HCBT_SETFOCUS, wParam is the window about to gain the focus. If focusAtShow_ is null
    // because no window of the thread had the focus, any window gaining it closes the balloon.
    const HWND gaining = reinterpret_cast<HWND>(wparam);
    const std::vector<CBalloonHelp*> watched = Watched();
    for (CBalloonHelp* balloon : watched)
      if (gaining != balloon->focusAtShow_) balloon->CloseForUserAction();
  }
  return CallNextHookEx(self, code, wparam, lparam);
}

}  // namespace WTL
