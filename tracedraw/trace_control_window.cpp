// trace_control_window.cpp — the trace control: its gadgets, commands, enablers and tooltips.
#include "tracedraw/trace_control_window.h"

#include "foundation/branded_string.h"
#include "platform/win/kernel/module.h"
#include "platform/win/user/commctrl.h"
#include "tracedraw/data_window.h"
#include "tracedraw/preview_pane.h"

namespace TrellDraw {

namespace {

constexpr int kTipStack = 26000;
constexpr int kTipOverlay = 26001;
constexpr int kTipSourceOnly = 26002;
constexpr SIZE kGlyph{18, 16};

}  // namespace

TraceControlWin::TraceControlWin(owl::TWindow* parent, PreviewDataPane& pane, std::uint32_t flags)
    : ButtonBarWindow(parent), pane_(pane), allowed_(flags) {
  Attr.Style &= ~WS_BORDER;
  SetShrinkWrap(true, true);
  SetMargins(owl::TMargins{0, 0, 0, 0});
}

void TraceControlWin::SetupWindow() {
  stack_ = new UxSizableButtonGadget(kCmdTraceStack, kGlyphTraceStack,
                                     owl::TButtonTextGadget::sBitmap, owl::TButtonGadget::Command,
                                     true, owl::TButtonGadget::Up, kGlyph);
  Insert(*stack_);
  overlay_ = new UxSizableButtonGadget(kCmdTraceOverlay, kGlyphTraceOverlay,
                                       owl::TButtonTextGadget::sBitmap,
                                       owl::TButtonGadget::Command, true, owl::TButtonGadget::Up,
                                       kGlyph);
  Insert(*overlay_);
  auto* spacer = new owl::TTextGadget(kTraceSpacerId, owl::TGadget::None, owl::TTextGadget::Left,
                                      0, u"");
  spacer->WideAsPossible = true;
  Insert(*spacer);
  sourceOnly_ = new UxSizableButtonGadget(kCmdTraceSourceOnly, kGlyphTraceSourceOnly,
                                          owl::TButtonTextGadget::sBitmap,
                                          owl::TButtonGadget::NonExclusive, true,
                                          owl::TButtonGadget::Up, kGlyph);
  Insert(*sourceOnly_);
  ButtonBarWindow::SetupWindow();
  SetAllowedButtons(allowed_);
}

UxSizableButtonGadget* TraceControlWin::Button(int command) const {
  switch (command) {
    case kCmdTraceStack: return stack_;
    case kCmdTraceOverlay: return overlay_;
    case kCmdTraceSourceOnly: return sourceOnly_;
    default: return nullptr;
  }
}

bool TraceControlWin::SourceOnlyDown() const {
  return sourceOnly_ != nullptr && sourceOnly_->GetButtonState() == owl::TButtonGadget::Down;
}

void TraceControlWin::Click(int command) {
  UxSizableButtonGadget* button = Button(command);
  if (button == nullptr || !button->GetEnabled()) return;
  if (button == sourceOnly_) {
    sourceOnly_->SetButtonState(SourceOnlyDown() ? owl::TButtonGadget::Up
                                                 : owl::TButtonGadget::Down);
  }
  if (HWindow != nullptr) ::SendMessageW(HWindow, WM_COMMAND, static_cast<WPARAM>(command), 0);
}

LRESULT TraceControlWin::EvCommand(owl::uint id, HWND control, owl::uint notifyCode) {
  if (control == nullptr) {
    switch (static_cast<int>(id)) {
      case kCmdTraceStack:
        pane_.TraceControlCommand(kCmdTraceStack, 0, 0);
        lastStack_ = true;
        return 0;
      case kCmdTraceOverlay:
        pane_.TraceControlCommand(kCmdTraceOverlay, 0, 0);
        lastStack_ = false;
        return 0;
      case kCmdTraceSourceOnly:
        if (SourceOnlyDown()) {
          pane_.TraceControlCommand(kCmdTraceSourceOnly, 1, 0);
        } else {
          pane_.TraceControlCommand(kCmdTraceSourceOnly, 2, 0);
          pane_.TraceControlCommand(lastStack_ ? kCmdTraceStack : kCmdTraceOverlay, 0, 0);
        }
        return 0;
      default: break;
    }
  }
  return ButtonBarWindow::EvCommand(id, control, notifyCode);
}

void TraceControlWin::EvCommandEnable(owl::TCommandEnabler& enabler) {
  const int id = static_cast<int>(enabler.GetId());
  int tip = 0;
  bool enabled = false;
  switch (id) {
    case kCmdTraceStack:
      tip = kTipStack;
      enabled = !SourceOnlyDown() && (allowed_ & 2u) != 0;
      break;
    case kCmdTraceOverlay:
      tip = kTipOverlay;
      enabled = !SourceOnlyDown() && (allowed_ & 4u) != 0;
      break;
    case kCmdTraceSourceOnly:
      tip = kTipSourceOnly;
      enabled = (allowed_ & 8u) != 0;
      break;
    default: ButtonBarWindow::EvCommandEnable(enabler); return;
  }
  if (dynamic_cast<owl::TTooltipEnabler*>(&enabler) != nullptr) {
    enabler.SetText(Text(tip).c_str());
    return;
  }
  enabler.Enable(enabled);
}

void TraceControlWin::Enable(bool enable) {
  if (HWindow != nullptr) ::EnableWindow(HWindow, enable ? TRUE : FALSE);
}

void TraceControlWin::SetAllowedButtons(std::uint32_t mask) {
  allowed_ = mask;
  if (stack_ != nullptr) stack_->SetEnabled((mask & 2u) != 0);
  if (overlay_ != nullptr) overlay_->SetEnabled((mask & 4u) != 0);
  if (sourceOnly_ != nullptr) sourceOnly_->SetEnabled((mask & 8u) != 0);
}

}  // namespace TrellDraw
