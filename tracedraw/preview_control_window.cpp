// preview_control_window.cpp — the preview control: its exclusive buttons, commands, enablers and
// tooltips.
#include "tracedraw/preview_control_window.h"

#include "foundation/branded_string.h"
#include "foundation/string_streams.h"
#include "platform/win/kernel/module.h"
#include "platform/win/user/commctrl.h"
#include "tracedraw/data_window.h"
#include "tracedraw/preview_pane.h"

namespace TrellDraw {

namespace {

constexpr int kTipSource = 26003;
constexpr int kTipStart = 26004;
constexpr int kTipPause = 26005;
constexpr UINT kTextNoSampling = 26010;
constexpr SIZE kGlyph{18, 16};

}  // namespace

PreviewControlWin::PreviewControlWin(owl::TWindow* parent, PreviewDataPane& pane,
                                     std::uint32_t paneFlags)
    : ButtonBarWindow(parent), pane_(pane), paneFlags_(paneFlags) {
  // Creation reads Attr.Style, so the border must be cleared here, before the window exists.
  Attr.Style &= ~WS_BORDER;
  SetShrinkWrap(true, true);
  SetMargins(owl::TMargins{0, 0, 0, 0});
}

void PreviewControlWin::SetupWindow() {
  const bool withSource = (paneFlags_ & kPreviewNoSourceButton) == 0;
  // Without the source button source_ stays null, and the other methods test for that. Either way
  // just one button starts pressed: source when it is made, otherwise start.
  if (withSource) {
    source_ = new UxSizableButtonGadget(kCmdPreviewSource, kGlyphPreviewSource,
                                        owl::TButtonTextGadget::sBitmap,
                                        owl::TButtonGadget::Exclusive, true,
                                        owl::TButtonGadget::Down, kGlyph);
    Insert(*source_);
  }
  start_ = new UxSizableButtonGadget(kCmdPreviewStart, kGlyphPreviewStart,
                                     owl::TButtonTextGadget::sBitmap,
                                     owl::TButtonGadget::Exclusive, true,
                                     withSource ? owl::TButtonGadget::Up : owl::TButtonGadget::Down,
                                     kGlyph);
  Insert(*start_);
  pause_ = new UxSizableButtonGadget(kCmdPreviewPause, kGlyphPreviewPause,
                                     owl::TButtonTextGadget::sBitmap,
                                     owl::TButtonGadget::Exclusive, true, owl::TButtonGadget::Up,
                                     kGlyph);
  Insert(*pause_);
  // The base set-up comes last so that it runs with the buttons already inserted.
  ButtonBarWindow::SetupWindow();
}

// Null for a foreign command, for a source button that was left out, and for every command before
// SetupWindow has run; callers must check.
UxSizableButtonGadget* PreviewControlWin::Button(int command) const {
  switch (command) {
    case kCmdPreviewSource: return source_;
    case kCmdPreviewStart: return start_;
    case kCmdPreviewPause: return pause_;
    default: return nullptr;
  }
}

void PreviewControlWin::Click(int command) {
  UxSizableButtonGadget* button = Button(command);
  if (button == nullptr || !button->GetEnabled()) return;
  // The loop relies on the three commands being consecutive. Click(101) leaves 100 up, 101 down
  // and 102 up; a missing source button is skipped.
  for (int c = kCmdPreviewSource; c <= kCmdPreviewPause; ++c) {
    if (UxSizableButtonGadget* b = Button(c)) {
      b->SetButtonState(c == command ? owl::TButtonGadget::Down : owl::TButtonGadget::Up);
    }
  }
  // SendMessageW returns only after the command is handled, so the pane has already reacted when
  // Click ends. The zero lParam arrives in EvCommand as a null control, which its switch requires.
  if (HWindow != nullptr) ::SendMessageW(HWindow, WM_COMMAND, static_cast<WPARAM>(command), 0);
}

// Unlike Click, this does not ask whether the button is enabled.
void PreviewControlWin::ResetToSource() {
  // Without a source button the states stay as they are; the loop would otherwise pop up both
  // remaining buttons and leave none pressed. The command is still sent.
  if (source_ != nullptr) {
    for (int c = kCmdPreviewSource; c <= kCmdPreviewPause; ++c) {
      if (UxSizableButtonGadget* b = Button(c)) {
        b->SetButtonState(c == kCmdPreviewSource ? owl::TButtonGadget::Down
                                                 : owl::TButtonGadget::Up);
      }
    }
  }
  if (HWindow != nullptr) ::SendMessageW(HWindow, WM_COMMAND, kCmdPreviewSource, 0);
}

// Each case sets the state before it notifies, because the notification reads the document
// pointers that the state change may replace. Pause passes true since the recording stays on show.
// Messages from a real child control go to the base.
LRESULT PreviewControlWin::EvCommand(owl::uint id, HWND control, owl::uint notifyCode) {
  if (control == nullptr) {
    switch (static_cast<int>(id)) {
      case kCmdPreviewSource:
        pane_.SetPreviewState(kPreviewSource);
        pane_.NotifyPreviewChanged(false);
        return 0;
      case kCmdPreviewStart:
        pane_.SetPreviewState(kPreviewSampling);
        pane_.NotifyPreviewChanged(true);
        return 0;
      case kCmdPreviewPause:
        pane_.SetPreviewState(kPreviewPaused);
        pane_.NotifyPreviewChanged(true);
        return 0;
      default: break;
    }
  }
  return ButtonBarWindow::EvCommand(id, control, notifyCode);
}

Qor::String PreviewControlWin::TooltipText(int command) {
  switch (command) {
    case kCmdPreviewSource: return Text(kTipSource);
    case kCmdPreviewStart:
      // The service is looked up at each request, so the text follows a service that is set later.
      if (pane_.SamplingService() != nullptr) return Text(kTipStart);
      // The message is formatted on the first request without a service and reused from then on.
      if (noSampling_.IsEmpty()) {
        Qor::OFormatStringStream format(
            LoadBrandedString(ThisModuleHandle(), kTextNoSampling, true));
        format << u"Voltrune";
        noSampling_ = format.GetString();
      }
      return noSampling_;
    case kCmdPreviewPause: return Text(kTipPause);
    default: return Qor::String();
  }
}

void PreviewControlWin::EvCommandEnable(owl::TCommandEnabler& enabler) {
  const int id = static_cast<int>(enabler.GetId());
  if (id < kCmdPreviewSource || id > kCmdPreviewPause) {
    ButtonBarWindow::EvCommandEnable(enabler);
    return;
  }
  // Tooltip requests arrive through the same handler as enabling requests. They are answered and
  // left here, so that asking for a text never changes a button's state.
  if (dynamic_cast<owl::TTooltipEnabler*>(&enabler) != nullptr) {
    enabler.SetText(TooltipText(id).c_str());
    return;
  }
  const bool service = pane_.SamplingService() != nullptr;
  switch (id) {
    case kCmdPreviewStart:
      // With a service the enabled state is left as it is.
      if (!service) enabler.Enable(false);
      break;
    case kCmdPreviewPause:
      // Pausing needs a service and something other than the source on show: with source pressed
      // it is disabled, with start pressed it is enabled. Without a source button the service
      // alone decides.
      enabler.Enable(service && (source_ == nullptr ||
                                 source_->GetButtonState() != owl::TButtonGadget::Down));
      break;
    default:
      break;
  }
}

// Gadgets are not windows, so EnableWindow alone would not change their own enabled flags, which
// Click tests.
void PreviewControlWin::Enable(bool enable) {
  for (owl::TGadget* g = FirstGadget(); g != nullptr; g = NextGadget(*g)) g->SetEnabled(enable);
  if (HWindow != nullptr) ::EnableWindow(HWindow, enable ? TRUE : FALSE);
}

}  // namespace TrellDraw
