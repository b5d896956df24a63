// settings_warning_dialog.cpp — QorControls::DialogSettingsWarningDlg and BitmapWindow.
#include "controls/settings_warning_dialog.h"

#include "foundation/ui/window_utils.h"
#include "platform/owl/dc.h"
#include "platform/win/kernel/module.h"

namespace QorControls {

// ---- BitmapWindow ------------------------------------------------------------------------------

DEFINE_RESPONSE_TABLE1(BitmapWindow, owl::TStatic)
EV_WM_PAINT, EV_WM_ERASEBKGND, END_RESPONSE_TABLE;

BitmapWindow::BitmapWindow(owl::TWindow* parent, int resourceId, HINSTANCE bitmapModule,
                           LPCWSTR bitmapName, int mode)
    : owl::TStatic(parent, resourceId), mode_(mode) {
  try {
    bitmap_ = std::make_unique<owl::TBitmap>(bitmapModule, bitmapName);
  } catch (const owl::TXGdi&) {
    bitmap_.reset();
  }
}

BitmapWindow::~BitmapWindow() = default;

void BitmapWindow::SetupWindow() {
  owl::TStatic::SetupWindow();
  SetWindowLongPtrW(HWindow, GWL_STYLE, GetWindowLongPtrW(HWindow, GWL_STYLE) | SS_NOTIFY);
  const owl::TRect client = GetClientRect();
  source_ = RECT{0, 0, client.Width(), client.Height()};
  if (mode_ == kSizeToBitmap && bitmap_) {
    SetWindowPos(nullptr, 0, 0, bitmap_->Width(), bitmap_->Height(),
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    // The control now has the bitmap's size: the whole bitmap is drawn, unscaled.
    source_ = RECT{0, 0, bitmap_->Width(), bitmap_->Height()};
  }
}

bool BitmapWindow::EvEraseBkgnd(HDC) { return true; }  // EvPaint fills what it paints

void BitmapWindow::EvPaint() {
  owl::TPaintDC dc(HWindow);
  const owl::TRect painted(dc.Ps.rcPaint);
  dc.FillRect(painted, ::GetSysColorBrush(COLOR_3DFACE));
  if (!bitmap_) return;
  owl::TMemoryDC memory(dc);
  HGDIOBJ old = memory.SelectObject(*bitmap_);
  const owl::TRect client = GetClientRect();
  const COLORREF key = ::GetPixel(memory, 0, 0);
  if (!::TransparentBlt(dc, client.left, client.top, client.Width(), client.Height(), memory,
                        source_.left, source_.top, source_.right - source_.left,
                        source_.bottom - source_.top, key))
    ::BitBlt(dc, 0, 0, bitmap_->Width(), bitmap_->Height(), memory, 0, 0, SRCCOPY);
  memory.SelectObject(old);
}

// ---- DialogSettingsWarningDlg ------------------------------------------------------------------

namespace {
constexpr const char16_t* kCaption = u"Vireonix";
}

DialogSettingsWarningDlg::DialogSettingsWarningDlg(owl::TWindow* parent, std::u16string reason)
    : Qor::DialogBase(parent, u"INVALIDSETTINGSDLG"),
      reason_(std::move(reason)),
      icon_(new owl::TStatic(this, kIconId)),
      marker_(new BitmapWindow(this, kMarkerId, ThisModuleHandle(),
                               MAKEINTRESOURCEW(kMarkerBitmap), BitmapWindow::kSizeToBitmap)) {}

void DialogSettingsWarningDlg::SetupWindow() {
  Qor::DialogBase::SetupWindow();
  SetWindowText(kCaption);
  icon_->SendMessage(STM_SETICON, reinterpret_cast<WPARAM>(LoadIconW(nullptr, IDI_HAND)));
  if (!reason_.empty())
    if (HWND reason = ::GetDlgItem(HWindow, kReasonId)) ::SetWindowTextW(reason, reason_.c_str());
  // Centred on the work area of the nearest monitor, then kept inside it.
  RECT r = GetWindowRect();
  MONITORINFO info{};
  info.cbSize = sizeof info;
  if (GetMonitorInfoW(MonitorFromRect(&r, MONITOR_DEFAULTTONEAREST), &info)) {
    const RECT& work = info.rcWork;
    const int w = r.right - r.left, h = r.bottom - r.top;
    r.left = work.left + (work.right - work.left - w) / 2;
    r.top = work.top + (work.bottom - work.top - h) / 2;
    r.right = r.left + w;
    r.bottom = r.top + h;
  }
  FitRectToMonitor(&r);
  SetWindowPos(nullptr, r.left, r.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace QorControls
