// popup.cpp — Qor::Popup.
#include "controls/popup.h"

#include <algorithm>

#include "hostclient/host_application.h"
#include "platform/owl/dc.h"

namespace Qor {

DEFINE_RESPONSE_TABLE1(Popup, owl::TWindow)
EV_WM_ERASEBKGND, END_RESPONSE_TABLE;

namespace {
constexpr POINT kOffset{2, 2};  // from the requested point to the window's corner
constexpr int kExtraWidth = 5, kExtraHeight = 2;
constexpr int kLiftGap = 3;  // px between the point and a popup moved above it
}  // namespace

Popup::Popup(owl::TWindow* parent, POINT screenPoint, const std::u16string& text)
    : owl::TWindow(parent, nullptr), text_(text), font_(std::make_unique<owl::TGadgetWindowFont>()) {
  Attr.Style = WS_POPUP | WS_DISABLED | WS_BORDER;
  Attr.ExStyle = 0;
  owl::TScreenDC dc;
  HGDIOBJ old = dc.SelectObject(*font_);
  owl::TRect r(0, 0, kWrapWidth, 0);
  dc.DrawText(text_, r, DT_CALCRECT | DT_WORDBREAK);
  dc.SelectObject(old);
  position_ = POINT{screenPoint.x + kOffset.x, screenPoint.y + kOffset.y};
  Attr.X = position_.x;
  Attr.Y = position_.y;
  Attr.W = r.Width() + kExtraWidth;
  Attr.H = r.Height() + kExtraHeight;
  Create();
}

Popup::~Popup() = default;

bool Popup::Create() {
  if (!HWindow && !owl::TWindow::Create()) return false;
  if (IsApplicationVisible()) ShowWindow(SW_SHOWNOACTIVATE);
  return true;
}

void Popup::SetupWindow() {
  owl::TWindow::SetupWindow();
  MONITORINFO info{};
  info.cbSize = sizeof info;
  GetMonitorInfoW(MonitorFromPoint(position_, MONITOR_DEFAULTTONEAREST), &info);
  const RECT work = info.rcWork;
  const int x = std::min<int>(position_.x, work.right - kRightMargin - Attr.W);
  int y = position_.y;
  if (position_.y + Attr.H > work.bottom) y = position_.y - Attr.H - kLiftGap;
  SetWindowPos(nullptr, x, y, Attr.W, Attr.H, SWP_NOZORDER | SWP_NOACTIVATE);
}

bool Popup::EvEraseBkgnd(HDC) { return true; }  // Paint fills the whole client area

void Popup::Paint(owl::TDC& dc, bool, owl::TRect&) {
  owl::TRect client = GetClientRect();
  HBRUSH background = ::CreateSolidBrush(kBackground);
  dc.FillRect(client, background);
  ::DeleteObject(background);
  HGDIOBJ old = dc.SelectObject(*font_);
  dc.SetBkColor(kBackground);
  dc.SetBkMode(TRANSPARENT);
  dc.SetTextColor(RGB(0, 0, 0));
  client.Offset(1, 0);
  dc.DrawText(text_, client, DT_LEFT | DT_WORDBREAK);
  dc.SelectObject(old);
}

}  // namespace Qor
