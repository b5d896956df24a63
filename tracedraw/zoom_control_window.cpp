// zoom_control_window.cpp — the zoom control: its gadgets, commands, enablers, ratio texts and
// the show-latest flash.
#include "tracedraw/zoom_control_window.h"

#include <array>
#include <sstream>
#include <string>

#include "platform/win/kernel/module.h"
#include "platform/win/kernel/resources.h"
#include "platform/win/user/commctrl.h"
#include "tracedraw/data_window.h"
#include "tracedraw/fixed_gadget_window.h"

namespace TrellDraw {

namespace {

// Samples per pixel of the menu commands 1130 to 1150.
constexpr std::array<double, 21> kMenuRatios = {0.1,   0.2,   0.5,   1,      2,      5,    10,
                                                20,    50,    100,   200,    500,    1000, 2000,
                                                5000,  10000, 20000, 50000,  100000, 200000, 500000};

// Tooltip texts of the buttons.
constexpr int kTipExpand = 26006;
constexpr int kTipCompress = 26007;
constexpr int kTipRatio = 26008;
constexpr int kTipScrollWhileSampling = 26009;
constexpr int kTipAutoScale = 26011;
constexpr int kTipShowLatest = 26014;

// Glyph sizes of compress and expand, in 96-DPI pixels.
constexpr SIZE kStepGlyph{18, 16};
constexpr int kGadgetSpacing = 4;

// The measure of the ratio button: the widest text it shows.
constexpr const char16_t* kRatioMeasure = u" 5000:1 ";

std::u16string Widen(const std::string& s) { return std::u16string(s.begin(), s.end()); }

}  // namespace

ZoomControlWin::ZoomControlWin(owl::TWindow* parent, DataPane& pane, std::uint32_t flags)
    : QorControls::UxNoEraseGadgetWindow(parent), pane_(pane), flags_(flags) {
  if ((flags & kZoomClipSiblings) != 0) Attr.Style |= WS_CLIPSIBLINGS;
  Attr.Style &= ~WS_BORDER;
  SetShrinkWrap(true, true);
  SetMargins(owl::TMargins{0, 0, 0, 0});
}

ZoomControlWin::~ZoomControlWin() {
  if (showLatest_ != nullptr) showLatest_->Stop();
}

void ZoomControlWin::SetupWindow() {
  // The ratio's text at the window's DPI, as the time axis's.
  if (GetFont() == nullptr) SetFont(GadgetTextFont(HWindow));
  // The gadgets need the window's handle (the ratio menu's commands come here), so they are made
  // now, before the gadget window lays them out.
  if ((flags_ & kZoomShowLatest) != 0) {
    showLatest_ = new UxSizableButtonGadget(kCmdShowLatest, kCmdShowLatest,
                                            owl::TButtonTextGadget::sBitmap,
                                            owl::TButtonGadget::Command, true,
                                            owl::TButtonGadget::Up, SIZE{0, 0});
    Insert(*showLatest_);
  }
  if ((flags_ & kZoomAutoScale) != 0) {
    autoScale_ = new UxSizableButtonGadget(kCmdAutoScale, kCmdAutoScale,
                                           owl::TButtonTextGadget::sBitmap,
                                           owl::TButtonGadget::Command, true,
                                           owl::TButtonGadget::Up, SIZE{0, 0});
    Insert(*autoScale_);
  }
  compress_ = new UxSizableButtonGadget(kCmdCompress, kCmdCompress,
                                        owl::TButtonTextGadget::sBitmap,
                                        owl::TButtonGadget::Command, true, owl::TButtonGadget::Up,
                                        kStepGlyph);
  Insert(*compress_);
  // A missing menu resource leaves the button an empty menu.
  HMENU menu = ::LoadMenuW(ThisModuleHandle(), u"XCOMPRESSEXPAND");
  ratio_ = new Qor::UxButtonMenuGadget(menu, HWindow);
  if (menu != nullptr) ::DestroyMenu(menu);
  Insert(*ratio_);
  expand_ = new UxSizableButtonGadget(kCmdExpand, kCmdExpand, owl::TButtonTextGadget::sBitmap,
                                      owl::TButtonGadget::Command, true, owl::TButtonGadget::Up,
                                      kStepGlyph);
  Insert(*expand_);
  for (owl::TGadget* g = FirstGadget(); g != nullptr; g = NextGadget(*g)) {
    g->SetIgnoreEnablerText(true);
  }

  QorControls::UxNoEraseGadgetWindow::SetupWindow();

  // The ratio button keeps the size its widest text needs; the others its height.
  const std::u16string own = ratio_->GetText();
  ratio_->SetShrinkWrap(true, true);
  ratio_->SetText(kRatioMeasure);
  owl::TSize measured;
  ratio_->GetDesiredSize(measured);
  ratio_->SetText(own.c_str());
  ratio_->SetShrinkWrap(false, false);
  ratio_->SetSize(measured);
  for (owl::TGadget* g = FirstGadget(); g != nullptr; g = NextGadget(*g)) {
    if (g == ratio_) continue;
    owl::TMargins m = g->GetMargins();
    m.Left = m.Right = kGadgetSpacing;
    g->SetMargins(m);
    g->SetShrinkWrap(true, false);
    owl::TSize size;
    g->GetDesiredSize(size);
    g->SetSize(owl::TSize(size.cx, measured.cy));
  }
  LayoutSession();
}

LRESULT ZoomControlWin::EvCommand(owl::uint id, HWND control, owl::uint notifyCode) {
  const int command = static_cast<int>(id);
  if (control == nullptr) {
    if (command >= kCmdFirstRatio && command <= kCmdLastRatio) {
      pane_.SelectRatioMenuItem(1, command);
      return 0;
    }
    switch (command) {
      case kCmdCompress: pane_.StepRatio(false); return 0;
      case kCmdExpand: pane_.StepRatio(true); return 0;
      case kCmdShowLatest: pane_.ShowLatest(); return 0;
      case kCmdAutoScale: pane_.AutoFitHorizontally(); return 0;
      case kCmdScrollWhileSampling:
        if (showLatest_ != nullptr) {
          pane_.ScrollWhileSampling(showLatest_->GetButtonState() != owl::TButtonGadget::Down);
        }
        return 0;
      case kCmdRatio: return 0;  // the button opens its menu itself
      default: break;
    }
  }
  return QorControls::UxNoEraseGadgetWindow::EvCommand(id, control, notifyCode);
}

void ZoomControlWin::EvCommandEnable(owl::TCommandEnabler& enabler) {
  const int id = static_cast<int>(enabler.GetId());
  if (id >= kCmdFirstRatio && id <= kCmdLastRatio) {
    bool checked = false;
    pane_.EnableRatioMenuItem(1, id, &checked);
    enabler.SetCheck(checked ? owl::TCommandEnabler::Checked : owl::TCommandEnabler::Unchecked);
    return;
  }
  int tip = 0, question = 0;
  UxSizableButtonGadget* direct = nullptr;
  switch (id) {
    case kCmdExpand: tip = kTipExpand, question = 1, direct = expand_; break;
    case kCmdCompress: tip = kTipCompress, question = 2; break;
    case kCmdRatio: tip = kTipRatio, question = 3; break;
    case kCmdAutoScale: tip = kTipAutoScale, question = 4; break;
    case kCmdShowLatest: tip = kTipShowLatest, question = 5, direct = showLatest_; break;
    case kCmdScrollWhileSampling: tip = kTipScrollWhileSampling; break;
    default: QorControls::UxNoEraseGadgetWindow::EvCommandEnable(enabler); return;
  }
  if (dynamic_cast<owl::TTooltipEnabler*>(&enabler) != nullptr) {
    const Qor::String& text =
        id == kCmdAutoScale && !autoScaleTooltip_.IsEmpty() ? autoScaleTooltip_ : Text(tip);
    enabler.SetText(text.c_str());
    return;
  }
  if (question == 0) return;
  const bool enabled = pane_.IsEnabled(question);
  enabler.Enable(enabled);
  if (direct != nullptr) direct->SetEnabled(enabled);
}

void ZoomControlWin::ActivateTooltip(bool active) {
  if (GetTooltip() != nullptr) ::SendMessageW(GetTooltip(), TTM_ACTIVATE, active ? TRUE : FALSE, 0);
}

LRESULT ZoomControlWin::WindowProc(UINT msg, WPARAM wparam, LPARAM lparam) {
  switch (msg) {
    case WM_INITMENUPOPUP:
      pane_.FillRatioMenu(reinterpret_cast<HMENU>(wparam), kCmdFirstRatio, kCmdLastRatio + 1);
      return 0;
    case WM_LBUTTONDOWN:
      ActivateTooltip(false);
      ActivateTooltip(true);
      break;
    case WM_LBUTTONUP:
      // The click leaves the keyboard with the data window.
      if (pane_.WindowHandle() != nullptr) ::SetFocus(pane_.WindowHandle());
      ActivateTooltip(true);
      break;
    default:
      break;
  }
  return QorControls::UxNoEraseGadgetWindow::WindowProc(msg, wparam, lparam);
}

// ---- ZoomControlElement -----------------------------------------------------------------------

void ZoomControlWin::SetRect(const RECT& rect) {
  if (HWindow == nullptr) return;
  const bool empty = rect.right <= rect.left || rect.bottom <= rect.top;
  ::ShowWindow(HWindow, empty ? SW_HIDE : SW_SHOWNA);
  ::MoveWindow(HWindow, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, FALSE);
}

RECT ZoomControlWin::GetRect() const { return WindowRectInParent(HWindow); }

SIZE ZoomControlWin::GetDesiredSize() const {
  owl::TSize size;
  const_cast<ZoomControlWin*>(this)->TGadgetWindow::GetDesiredSize(size);
  size.cy = ratio_ != nullptr ? ratio_->GetBounds().Height() : 0;
  return SIZE{size.cx, size.cy};
}

bool ZoomControlWin::IsEnabled() const { return HWindow != nullptr && ::IsWindowEnabled(HWindow); }

void ZoomControlWin::Enable(bool enable) {
  if (HWindow != nullptr) ::EnableWindow(HWindow, enable ? TRUE : FALSE);
}

void ZoomControlWin::ShowRatio(const Qor::Rational& ratio) { SetRatioText(RatioText(ratio)); }

void ZoomControlWin::SetRatioText(const Qor::String& text) {
  ratioText_ = text;
  if (ratio_ == nullptr) return;
  ratio_->SetText(text.c_str());
  ratio_->Invalidate(false);
}

void ZoomControlWin::SetAutoScaleTooltip(const Qor::String& text) { autoScaleTooltip_ = text; }

void ZoomControlWin::SetLatestData(bool atLatest) {
  if (showLatest_ == nullptr) return;
  const bool flash = pane_.Sampling() && !atLatest;
  if (flash == flashing_) return;
  flashing_ = flash;
  if (flash) {
    showLatest_->SetFlashState(3);
    showLatest_->Start(0.1);
  } else {
    showLatest_->SetFlashState(0);
    showLatest_->Stop();
    showLatest_->Invalidate(false);
  }
}

bool ZoomControlWin::RatioOfCommand(int command, Qor::Rational* ratio) const {
  if (ratio == nullptr || command < kCmdFirstRatio || command > kCmdLastRatio) return false;
  std::int32_t n = 0, d = 1;
  ApproximateRational(kMenuRatios[static_cast<std::size_t>(command - kCmdFirstRatio)], &n, &d);
  *ratio = MakeRational(n, d);
  return true;
}

Qor::String ZoomControlWin::FormatRatio(const Qor::Rational& ratio) {
  const double x = static_cast<double>(ratio.numerator) / static_cast<double>(ratio.denominator);
  std::ostringstream out;
  out.precision(3);
  // A value that rounds to 1000 or more in three digits goes over to thousands ("k"), so that no
  // text takes the exponent form ("1e+03"), which the ratio button has no room for.
  constexpr double kThousands = 999.5;
  if (x >= kThousands) {
    out << x / 1000 << "k:1";
  } else if (x >= 1) {
    out << x << ":1";
  } else if (x == 0) {
    out << "x?";
  } else if (1 / x >= kThousands) {
    out << "x" << 1 / x / 1000 << "k";
  } else {
    out << "x" << 1 / x;
  }
  return Qor::String(std::u16string_view(Widen(out.str())));
}

Qor::String ZoomControlWin::RatioText(const Qor::Rational& ratio) const {
  return FormatRatio(ratio);
}

void ZoomControlWin::Invalidate(bool erase) {
  if (HWindow != nullptr) ::InvalidateRect(HWindow, nullptr, erase ? TRUE : FALSE);
}

const Qor::String& ZoomControlWin::Text(int id) {
  auto found = texts_.find(id);
  if (found != texts_.end()) return found->second;
  const WCHAR* text = nullptr;
  const int n = ::LoadStringW(ThisModuleHandle(), static_cast<UINT>(id),
                              reinterpret_cast<LPWSTR>(&text), 0);
  Qor::String loaded =
      n > 0 && text != nullptr ? Qor::String(std::u16string_view(text, static_cast<std::size_t>(n)))
                               : Qor::String();
  return texts_.emplace(id, loaded).first->second;
}

}  // namespace TrellDraw
