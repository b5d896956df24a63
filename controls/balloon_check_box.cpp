// balloon_check_box.cpp — QorControls::TBalloonCheckBox.
#include "controls/balloon_check_box.h"

#include <cmath>

#include "controls/balloon_help.h"

namespace QorControls {

// Turns the check box's mouse and key messages into one hover timer and the balloon it opens.
// EvMouseMove starts the timer, EvTimer sets shown_ and calls ShowBalloon, and further moves then
// call ShowBalloon directly. Suppress stops this cycle, and WM_MOUSELEAVE resets the flags for the
// next visit. Apart from the hover timer's own ticks, messages still reach the base class.
DEFINE_RESPONSE_TABLE1(TBalloonCheckBox, owl::TCheckBox)
EV_WM_MOUSEMOVE, EV_WM_TIMER, EV_WM_LBUTTONDOWN, EV_WM_RBUTTONDOWN, EV_WM_MBUTTONDOWN,
    EV_WM_KEYDOWN, END_RESPONSE_TABLE;

TBalloonCheckBox::TBalloonCheckBox(owl::TWindow* parent, int id, LPCWSTR text, int x, int y,
                                   int w, int h, owl::TModule* module)
    : owl::TCheckBox(parent, id, text, x, y, w, h, module) {}

TBalloonCheckBox::TBalloonCheckBox(owl::TWindow* parent, int resourceId, owl::TModule* module)
    : owl::TCheckBox(parent, resourceId, module) {}

void TBalloonCheckBox::EvMouseMove(owl::uint modKeys, const owl::TPoint& point) {
  // Leave tracking is requested once per visit; if the request fails, tracking_ stays false and
  // the next move tries again.
  if (!tracking_) {
    TRACKMOUSEEVENT tme{sizeof tme, TME_LEAVE, HWindow, 0};
    tracking_ = TrackMouseEvent(&tme) != FALSE;
    suppressed_ = false;
  }
  // Measured from the last accepted position, so slow drift adds up: 2 pixels do nothing, 2 more
  // make 4 and count.
  const double dx = point.x - lastMouse_.x, dy = point.y - lastMouse_.y;
  if (std::sqrt(dx * dx + dy * dy) > kMoveTolerance) {
    lastMouse_ = point;
    if (balloonEnabled && !suppressed_) {
      if (shown_)
        ShowBalloon();
      else
        SetTimer(kHoverTimer, static_cast<owl::uint>(hoverDelayMs));
    }
  }
  owl::TCheckBox::EvMouseMove(modKeys, point);
}

void TBalloonCheckBox::EvTimer(owl::uint timerId) {
  if (timerId != kHoverTimer) {
    owl::TCheckBox::EvTimer(timerId);
    return;
  }
  // Window timers repeat, so it is stopped before the balloon opens.
  KillTimer(kHoverTimer);
  shown_ = true;
  ShowBalloon();
}

void TBalloonCheckBox::Suppress() {
  KillTimer(kHoverTimer);
  shown_ = false;
  suppressed_ = true;
}

void TBalloonCheckBox::EvLButtonDown(owl::uint modKeys, const owl::TPoint& point) {
  Suppress();
  owl::TCheckBox::EvLButtonDown(modKeys, point);
}

void TBalloonCheckBox::EvRButtonDown(owl::uint modKeys, const owl::TPoint& point) {
  Suppress();
  owl::TCheckBox::EvRButtonDown(modKeys, point);
}

void TBalloonCheckBox::EvMButtonDown(owl::uint modKeys, const owl::TPoint& point) {
  Suppress();
  owl::TCheckBox::EvMButtonDown(modKeys, point);
}

void TBalloonCheckBox::EvKeyDown(owl::uint key, owl::uint repeatCount, owl::uint flags) {
  Suppress();
  owl::TCheckBox::EvKeyDown(key, repeatCount, flags);
}

LRESULT TBalloonCheckBox::WindowProc(UINT msg, WPARAM wparam, LPARAM lparam) {
  if (msg == WM_MOUSELEAVE) {
    // The leave request is used up, so tracking_ must drop for the next move to renew it.
    shown_ = suppressed_ = tracking_ = false;
    KillTimer(kHoverTimer);
  }
  return owl::TCheckBox::WindowProc(msg, wparam, lparam);
}

WTL::CBalloonHelp* TBalloonCheckBox::MakeBalloon() { return new WTL::CBalloonHelp; }

void TBalloonCheckBox::ShowBalloon() {
  WTL::CBalloonHelp* balloon = MakeBalloon();
  const owl::TRect screen = GetWindowRect();
  // A check box at screen (100, 200) anchors the balloon at (107, 207).
  balloon->SetAnchorPoint(POINT{screen.left + kAnchorOffset.x, screen.top + kAnchorOffset.y});
  if (icon != nullptr) balloon->SetIconResource(icon);  // the mouse tolerance is the default, 3
  if (!balloon->Create(HWindow, title.c_str(), content.c_str(), nullptr,
                       extraOptions | kBaseOptions, nullptr, 0, kBalloonFormat)) {
    // Without a window the balloon cannot delete itself, and there is nothing to set the timeout
    // on.
    delete balloon;
    return;
  }
  if (balloonTimeoutMs > 0)
    ::SetTimer(balloon->m_hWnd, 1, static_cast<UINT>(balloonTimeoutMs), nullptr);
}

}  // namespace QorControls
