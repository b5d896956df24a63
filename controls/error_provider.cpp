// error_provider.cpp — QorControls::ErrorProvider.
#include "controls/error_provider.h"

#include <cmath>

#include "controls/balloon_help.h"
#include "foundation/ui/window_utils.h"
#include "platform/owl/dc.h"
#include "platform/win/user/shell.h"

namespace QorControls {

DEFINE_RESPONSE_TABLE1(ErrorProvider, owl::TStatic)
EV_WM_PAINT, EV_WM_ERASEBKGND, EV_WM_MOUSEMOVE, EV_WM_LBUTTONDOWN, EV_WM_MBUTTONDOWN,
    EV_WM_RBUTTONDOWN, EV_WM_TIMER, EV_WM_MOUSELEAVE, END_RESPONSE_TABLE;

namespace {

// Integer division truncates: 96 DPI gives 12, 120 gives 15 and 144 gives 18.
int ScaledSize(UINT dpi) { return ErrorProvider::kDesignSize * static_cast<int>(dpi) / 96; }

// The three stock icons at `size` pixels, in the order error, warning, information; nullptr when
// any of them cannot be had.
HIMAGELIST MakeIconList(int size) {
  HIMAGELIST list = ImageList_Create(size, size, ILC_COLOR32 | ILC_MASK, 3, 1);
  if (list == nullptr) return nullptr;
  ImageList_SetBkColor(list, CLR_NONE);
  for (SHSTOCKICONID id : {SIID_ERROR, SIID_WARNING, SIID_INFO}) {
    SHSTOCKICONINFO info{};
    info.cbSize = sizeof info;
    const HRESULT hr = SHGetStockIconInfo(id, SHGSI_ICON | SHGSI_SMALLICON, &info);
    const bool added = SUCCEEDED(hr) && info.hIcon != nullptr &&
                       ImageList_AddIcon(list, info.hIcon) >= 0;
    // The shell hands over ownership of the icon and the image list keeps its own copy, so the
    // handle is destroyed whether or not the add worked.
    if (info.hIcon != nullptr) DestroyIcon(info.hIcon);
    // One failed icon discards the whole list, because IconIndex relies on the fixed positions 0,
    // 1 and 2.
    if (!added) {
      ImageList_Destroy(list);
      return nullptr;
    }
  }
  return list;
}

}  // namespace

// Within each group the first bit tested wins and an empty group gets its default. So 0 becomes
// 0x9, and 0x72 (link, information, warning, tip popup) becomes 0x52: warning beats information,
// and the link bit lies outside both groups and is kept.
int NormaliseErrorProviderFlags(int flags) {
  using F = ErrorProvider;
  const int icon = (flags & F::kWarningIcon)  ? F::kWarningIcon
                   : (flags & F::kErrorIcon) ? F::kErrorIcon
                   : (flags & F::kInfoIcon)  ? F::kInfoIcon
                                             : F::kErrorIcon;
  const int hover = (flags & F::kBalloon)    ? F::kBalloon
                    : (flags & F::kTipPopup) ? F::kTipPopup
                    : (flags & F::kNoHover)  ? F::kNoHover
                                             : F::kBalloon;
  constexpr int kGroups =
      F::kWarningIcon | F::kErrorIcon | F::kInfoIcon | F::kBalloon | F::kTipPopup | F::kNoHover;
  return (flags & ~kGroups) | icon | hover;
}

ErrorProvider::ErrorProvider(owl::TWindow* parent, int id, int x, int y, int width, int height,
                             owl::TModule* module, int flagsIn)
    : owl::TStatic(parent, id, u"", x, y, width, height, module), flags(flagsIn) {
  Init();
}

ErrorProvider::ErrorProvider(owl::TWindow* parent, FromResourceTag)
    : owl::TStatic(parent, kDefaultControlId), flags(kErrorIcon | kBalloon) {
  Init();
}

ErrorProvider* ErrorProvider::ErrorProviderFromResource(owl::TWindow* parent) {
  return new ErrorProvider(parent, FromResourceTag{});
}

// Shared by both constructors. No window exists yet, so the icon size comes from the DPI reported
// for a null window, and the hidden and transparent styles go into the creation attributes.
void ErrorProvider::Init() {
  icons_ = MakeIconList(ScaledSize(GetWindowDpi(nullptr).first));
  title.clear();
  message.clear();
  Attr.Style &= ~WS_VISIBLE;
  Attr.ExStyle |= WS_EX_TRANSPARENT;
}

// The popup was created with this object as its parent, so it is destroyed first, while this
// object is still whole.
ErrorProvider::~ErrorProvider() {
  popup_.reset();
  clickCallback = nullptr;
  linkCallback = nullptr;
  if (icons_ != nullptr) ImageList_Destroy(icons_);
}

// Works before the window exists too: the texts are stored, but nothing is shown then, and
// SetupWindow leaves the icon hidden.
void ErrorProvider::SetError(const std::u16string& errorTitle, const std::u16string& errorMessage) {
  title = errorTitle;
  message = errorMessage;
  if (HWindow) ShowWindow(SW_SHOW);
}

void ErrorProvider::ClearError() {
  title.clear();
  message.clear();
  if (HWindow) ShowWindow(SW_HIDE);
}

void ErrorProvider::SetLink(const std::u16string& text, std::function<void()> callback) {
  linkText = text;
  linkCallback = std::move(callback);
  flags |= kLink;
}

void ErrorProvider::SetupWindow() {
  owl::TStatic::SetupWindow();
  // A control bound from a template exists already: it gets the creation state now.
  const LONG_PTR style = GetWindowLongPtrW(HWindow, GWL_STYLE);
  // Hidden through ShowWindow first, so that the screen is updated; writing the style bit alone
  // would not do that. SS_NOTIFY is added because a static without it gets no mouse messages.
  if (style & WS_VISIBLE) ::ShowWindow(HWindow, SW_HIDE);
  SetWindowLongPtrW(HWindow, GWL_STYLE, (style & ~WS_VISIBLE) | SS_NOTIFY);
  SetWindowLongPtrW(HWindow, GWL_EXSTYLE,
                    GetWindowLongPtrW(HWindow, GWL_EXSTYLE) | WS_EX_TRANSPARENT);
  flags = NormaliseErrorProviderFlags(flags);
  // The creation rectangle in the parent's client coordinates.
  RECT r = GetWindowRect();
  ::MapWindowPoints(nullptr, ::GetParent(HWindow), reinterpret_cast<POINT*>(&r), 2);
  const auto [dpiX, dpiY] = GetWindowDpi(HWindow);
  const int w = ScaledSize(dpiX), h = ScaledSize(dpiY);
  // Only the left and bottom edges survive: with a bottom of 40 at 96 DPI the icon covers y = 28
  // to 40, whatever height was asked for.
  MoveWindow(r.left, r.bottom - h, w, h, true);
}

// The indexes match the order in which MakeIconList adds the icons; error is the fallback.
int ErrorProvider::IconIndex() const {
  return (flags & kWarningIcon) ? 1 : (flags & kInfoIcon) ? 2 : 0;
}

bool ErrorProvider::EvEraseBkgnd(HDC) { return true; }  // transparent: the parent shows through

void ErrorProvider::EvPaint() {
  owl::TPaintDC dc(HWindow);
  if (icons_ != nullptr) ImageList_Draw(icons_, IconIndex(), dc, 0, 0, ILD_NORMAL);
}

void ErrorProvider::EvMouseMove(owl::uint, const owl::TPoint& point) {
  // Leave tracking is one-shot: Windows drops it after WM_MOUSELEAVE, and EvMouseLeave clears the
  // flag so that the next move asks again.
  if (!tracking_) {
    TRACKMOUSEEVENT tme{sizeof tme, TME_LEAVE, HWindow, 0};
    tracking_ = TrackMouseEvent(&tme) != FALSE;
  }
  if (flags & kBalloon) {
    const double dx = point.x - lastMouse_.x, dy = point.y - lastMouse_.y;
    // The distance is measured from the point where a move last opened a balloon, not from the
    // previous move, so slow movement adds up. From (0, 0), a move to (2, 2) is 2.83 px and does
    // nothing, while (3, 1) is 3.16 px and opens a new balloon.
    if (std::sqrt(dx * dx + dy * dy) > kMoveTolerance) {
      lastMouse_ = point;
      ShowBalloon();
    }
  } else if (flags & kTipPopup) {
    StartTip();
  }
  DefaultProcessing();
}

// Setting a timer that is already running restarts its interval, so the tip appears only once the
// mouse has paused for a full tick. Once popupShown_ is set, further moves no longer touch the
// timer.
void ErrorProvider::StartTip() {
  if (!popupShown_ && !message.empty()) SetTimer(kTipTimer, kTipTickMs);
}

// The balloon or tip is started before the user's callback runs.
void ErrorProvider::EvLButtonDown(owl::uint modKeys, const owl::TPoint& point) {
  EvMButtonDown(modKeys, point);
  if (clickCallback) clickCallback();
}

// Shared by all three buttons. A click opens a balloon without the distance test and leaves
// lastMouse_ as it was.
void ErrorProvider::EvMButtonDown(owl::uint, const owl::TPoint&) {
  if (flags & kBalloon)
    ShowBalloon();
  else if (flags & kTipPopup)
    StartTip();
}

void ErrorProvider::EvRButtonDown(owl::uint modKeys, const owl::TPoint& point) {
  EvMButtonDown(modKeys, point);
}

// One timer both opens and closes the tip. The first tick (50 ms) creates the popup, the 100th
// reaches 5000 and still keeps it, and the 101st (5050) stops the timer and removes it.
void ErrorProvider::EvTimer(owl::uint timerId) {
  if (timerId != kTipTimer || message.empty()) return;
  hoverMs_ += kTipTickMs;
  if (hoverMs_ <= kTipDurationMs) {
    if ((flags & kTipPopup) && !popupShown_) {
      POINT cursor{};
      GetCursorPos(&cursor);
      popup_ = std::make_unique<Qor::Popup>(
          this, POINT{cursor.x + kTipOffset.x, cursor.y + kTipOffset.y}, message);
      popupShown_ = true;
    }
    return;
  }
  KillTimer(kTipTimer);
  hoverMs_ = 0;
  // popupShown_ stays true here, so an expired tip does not return while the mouse stays on the
  // icon; RemoveTip clears the flag when it leaves.
  popup_.reset();
}

void ErrorProvider::RemoveTip() {
  KillTimer(kTipTimer);
  popup_.reset();
  popupShown_ = false;
  // A new hover starts a new tip time.
  hoverMs_ = 0;
}

void ErrorProvider::EvMouseLeave() {
  if (flags & kTipPopup) RemoveTip();
  tracking_ = false;
}

WTL::CBalloonHelp* ErrorProvider::MakeBalloon() { return new WTL::CBalloonHelp; }

// Each call makes a new balloon and keeps no pointer to it. After a successful Create the balloon
// deletes itself; after a failed one it has to be deleted here.
void ErrorProvider::ShowBalloon() {
  WTL::CBalloonHelp* balloon = MakeBalloon();
  balloon->SetAnchorWindow(HWindow);  // the mouse tolerance is the balloon's default, 3
  balloon->SetStockIcon((flags & kInfoIcon)    ? SIID_INFO
                        : (flags & kErrorIcon) ? SIID_ERROR
                                               : SIID_WARNING);
  UINT options = kBalloonOptions;
  // The flag alone is not enough: without both a text and a callback the balloon opens with the
  // plain options.
  if ((flags & kLink) && !linkText.empty() && linkCallback) {
    balloon->linkText = linkText;
    balloon->linkCallback = linkCallback;
    options = kBalloonLinkOptions;
  }
  if (!balloon->Create(HWindow, title.c_str(), message.c_str(), nullptr, options, nullptr, 0,
                       kBalloonFormat)) {
    delete balloon;
    return;
  }
  // The icon's screen rectangle: the balloon closes once the cursor leaves it (and, with the
  // link's allowance, the balloon window).
  POINT origin{0, 0};
  ::ClientToScreen(HWindow, &origin);
  const owl::TRect client = GetClientRect();
  // Set only after Create has succeeded, in screen coordinates.
  balloon->hotRect = RECT{origin.x, origin.y, origin.x + client.Width(), origin.y + client.Height()};
}

}  // namespace QorControls
