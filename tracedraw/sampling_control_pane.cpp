// sampling_control_pane.cpp — the sampling control pane and its window.
#include "tracedraw/sampling_control_pane.h"

#include "foundation/branded_string.h"
#include "hostclient/host_services.h"
#include "hostclient/runtime_ids.h"
#include "platform/win/kernel/module.h"
#include "tracedraw/data_window.h"

namespace TrellLib {

namespace {

// The pane's texts, loaded once each.
const Qor::String& StartText() {
  static const Qor::String text = LoadBrandedString(ThisModuleHandle(), kTextStart, true);
  return text;
}
const Qor::String& StopText() {
  static const Qor::String text = LoadBrandedString(ThisModuleHandle(), kTextStop, true);
  return text;
}

const Qor::String& TipText() {
  static const Qor::String text =
      LoadBrandedString(ThisModuleHandle(), kCmdStartStopSampling, true);
  return text;
}

template <class I>
I* Query(IUnknown* object, REFIID iid) {
  void* raw = nullptr;
  if (object == nullptr || FAILED(object->QueryInterface(iid, &raw))) return nullptr;
  return static_cast<I*>(raw);
}

}  // namespace

// ---- SamplingControlPane ----------------------------------------------------------------------

EventTableEntry SamplingControlPane::kivEventTable[] = {
    EventTableHeader(),
    OnObserverEvent<SamplingControlPane, LONG_PTR>(
        &RunTimeIdPointer<KivSamplingEventGUID, kSamplingEventState>,
        &SamplingControlPane::OnSamplingFlag),
    OnObserverEvent<SamplingControlPane, LONG_PTR>(
        &RunTimeIdPointer<KivSamplingEventGUID, kSamplingEventStopped>,
        &SamplingControlPane::OnSamplingStopped),
    OnObserverEvent<SamplingControlPane, LONG_PTR>(
        &RunTimeIdPointer<KivSamplingEventGUID, kSamplingEventIdle>,
        &SamplingControlPane::OnSamplingOver),
    OnObserverEvent<SamplingControlPane, IUnknown*>(&FixedId<kHostEventDocumentClosing>,
                                                    &SamplingControlPane::OnDocumentClosing),
    EventTableEnd()};

SamplingControlPane::SamplingControlPane(IUnknown* hostDataDocument) : document_(hostDataDocument) {
  if (document_ == nullptr) return;
  document_->AddRef();
  if (auto* sampling = Query<IHostSamplingDocument>(document_, IID_IHostSamplingDocument)) {
    sampling->GetSamplingState(&state_);
    sampling->Release();
  }
  if (IKivMenuService* menus = GetHostMenuService()) {
    if (auto* commands = Query<IKivMenuCommands>(menus, IID_IKivMenuCommands)) {
      IKivCommand* found = nullptr;
      if (commands->FindCommand(kStartStopSamplingCommand, &found) == S_OK && found != nullptr) {
        command_ = Query<IKivCommand>(found, IID_IKivCommand);
        found->Release();
      }
      commands->Release();
    }
  }
  // The document's subject, then the host application's.
  if (auto* subject = Query<ISubject>(document_, IID_ISubject)) {
    AddSubject(subject);
    subject->Release();
  }
  if (IHostAppServices* app = GetHostAppServices()) {
    if (auto* subject = Query<ISubject>(app, IID_ISubject)) {
      AddSubject(subject);
      subject->Release();
    }
  }
}

SamplingControlPane::~SamplingControlPane() {
  stateChanged_ = nullptr;
  beforeToggle_ = nullptr;
  if (command_ != nullptr) command_->Release();
  if (state_ != nullptr) state_->Release();
  if (document_ != nullptr) document_->Release();
}

void SamplingControlPane::SetSamplingState(bool sampling) {
  ShowSamplingState(sampling);
  if (stateChanged_) stateChanged_(sampling);
}

void SamplingControlPane::UpdateRecordingState() {
  if (state_ == nullptr) return;
  SetRecordingState(state_->QueryRecordingState(kRecordingStateQuery) != 0);
}

void SamplingControlPane::StartStop() {
  if (command_ == nullptr) return;
  if (beforeToggle_) beforeToggle_();
  command_->Execute(0);
}

void SamplingControlPane::OnSamplingFlag(LONG_PTR flag) {
  if (!closed_ && (flag & 0xFF) != 0) SetSamplingState(true);
}

void SamplingControlPane::OnSamplingStopped(LONG_PTR) { SetSamplingState(false); }

void SamplingControlPane::OnSamplingOver(LONG_PTR) {
  if (!closed_) SetSamplingState(false);
}

void SamplingControlPane::OnDocumentClosing(IUnknown* object) {
  if (closed_ || object == nullptr) return;
  auto* sampling = Query<IHostSamplingDocument>(document_, IID_IHostSamplingDocument);
  if (sampling == nullptr) return;
  IUnknown* site = nullptr;
  if (SUCCEEDED(sampling->GetSiteObject(&site)) && site != nullptr) {
    if (site == object) closed_ = true;
    site->Release();
  }
  sampling->Release();
}

// ---- SamplingControlPaneWin -------------------------------------------------------------------

SamplingControlPaneWin::SamplingControlPaneWin(owl::TWindow* parent, IUnknown* hostDataDocument,
                                               HFONT font)
    : SamplingControlPane(hostDataDocument), TrellDraw::FixedGadgetWindow(parent, font) {
  button_ = new UxSizableButtonGadget(kCmdStartStopSampling, kGlyphStart,
                                      owl::TButtonTextGadget::sBitmapText,
                                      owl::TButtonGadget::Command, true, owl::TButtonGadget::Up,
                                      SIZE{20, 20}, kGlyphStop);
  button_->SetLayoutStyle(owl::TButtonTextGadget::lTextRight);
  button_->WideAsPossible = true;
  button_->SetMargins(owl::TMargins{8, 0, 0, 0});
  // The state the host is in now.
  SetSamplingState(SamplingState() != nullptr && SamplingState()->IsNotSampling() == 0);
  Insert(*button_);
}

SamplingControlPaneWin::~SamplingControlPaneWin() = default;

void SamplingControlPaneWin::SetupWindow() {
  TrellDraw::FixedGadgetWindow::SetupWindow();
  owl::TSize measured;
  button_->GetDesiredSize(measured);
  button_->SetShrinkWrap(false, false);
  button_->SetSize(owl::TSize(0, measured.cy));
  UpdateRecordingState();
}

LRESULT SamplingControlPaneWin::EvCommand(owl::uint id, HWND control, owl::uint notifyCode) {
  if (control == nullptr && static_cast<int>(id) == kCmdStartStopSampling) {
    StartStop();
    return 0;
  }
  return TrellDraw::FixedGadgetWindow::EvCommand(id, control, notifyCode);
}

void SamplingControlPaneWin::EvCommandEnable(owl::TCommandEnabler& enabler) {
  if (static_cast<int>(enabler.GetId()) != kCmdStartStopSampling) {
    TrellDraw::FixedGadgetWindow::EvCommandEnable(enabler);
    return;
  }
  // The tooltip's enabler gets the tip, string 22032; only the button's own follows the state.
  if (dynamic_cast<owl::TTooltipEnabler*>(&enabler) != nullptr) {
    enabler.SetText(TipText().c_str());
    return;
  }
  IHostSamplingState* state = SamplingState();
  if (state == nullptr) return;  // the button keeps its last state
  const bool sampling = state->IsNotSampling() == 0;
  enabler.Enable(state->IsCommandUnavailable() == 0);
  enabler.SetCheck(sampling ? owl::TCommandEnabler::Checked : owl::TCommandEnabler::Unchecked);
  enabler.SetText((sampling ? StopText() : StartText()).c_str());
}

void SamplingControlPaneWin::ShowSamplingState(bool sampling) {
  if (button_ == nullptr) return;
  button_->SetText((sampling ? StopText() : StartText()).c_str());
  button_->SetButtonState(sampling ? owl::TButtonGadget::Down : owl::TButtonGadget::Up);
  if (HWindow != nullptr) button_->Invalidate(false);
}

void SamplingControlPaneWin::SetRect(const RECT& rect) {
  if (HWindow == nullptr) return;
  ::MoveWindow(HWindow, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, TRUE);
  // The button takes the new width (the gadget window re-tiles on its own only when it wraps in
  // neither direction).
  LayoutSession();
}

RECT SamplingControlPaneWin::GetRect() const { return TrellDraw::WindowRectInParent(HWindow); }

SIZE SamplingControlPaneWin::GetDesiredSize() const {
  owl::TSize size;
  const_cast<SamplingControlPaneWin*>(this)->TGadgetWindow::GetDesiredSize(size);
  return SIZE{size.cx, size.cy};
}

bool SamplingControlPaneWin::IsEnabled() const {
  return HWindow != nullptr && ::IsWindowEnabled(HWindow);
}

void SamplingControlPaneWin::Enable(bool enable) {
  if (HWindow != nullptr) ::EnableWindow(HWindow, enable ? TRUE : FALSE);
}

void SamplingControlPaneWin::SetRecordingState(bool) {}

}  // namespace TrellLib
