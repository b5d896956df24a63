// step_dlg_model_handler.cpp — the step page's observer of its model and of the document.
#include "workflow/step_dlg_model_handler.h"

#include "document/cardyx_document.h"
#include "hostclient/kiv_guids.h"
#include "hostclient/runtime_ids.h"
#include "platform/win/user/winuser.h"

namespace Cardyx {
namespace {
const DWORD* DataChangedEventIdPointer() {
  return RunTimeIdPointer<CardyxDocumentGUID, kViewsRefreshEvent>();
}
const DWORD* AnalysisUpdatedEventIdPointer() {
  return RunTimeIdPointer<CardyxDocumentGUID, kAnalysisUpdatedEvent>();
}
}  // namespace

EventTableEntry StepDlgModelHandler::kivEventTable[] = {
    EventTableHeader(),
    OnObserverEvent<StepDlgModelHandler, const ModelChangedPayload*>(
        &ModelChangedEventIdPointer, &StepDlgModelHandler::HandleModelChanged),
    OnObserverEvent<StepDlgModelHandler, const ModelCheckFailedPayload*>(
        &ModelCheckFailedEventIdPointer, &StepDlgModelHandler::HandleCheckFailed),
    OnObserverEvent<StepDlgModelHandler, ModelBaseNoTpl*>(&ModelAppliedEventIdPointer,
                                                          &StepDlgModelHandler::HandleApplied),
    OnObserverEvent<StepDlgModelHandler, ModelBaseNoTpl*>(&ModelDisabledEventIdPointer,
                                                          &StepDlgModelHandler::HandleDisabled),
    OnObserverEvent<StepDlgModelHandler, LONG_PTR>(&AnalysisUpdatedEventIdPointer,
                                                   &StepDlgModelHandler::HandleAnalysisUpdated),
    OnObserverEvent<StepDlgModelHandler, LONG_PTR>(&DataChangedEventIdPointer,
                                                   &StepDlgModelHandler::HandleDataChanged),
    EventTableEnd()};

StepDlgModelHandler::StepDlgModelHandler(CardyxDocument& document, int modelId)
    : document_(document), model_(document.GetModel(modelId)) {
  if (model_) Register(static_cast<ISubject*>(model_.get()));
  if (ISubject* subject = DocumentSubject()) Register(subject);
  registered_ = true;
}

StepDlgModelHandler::~StepDlgModelHandler() { Unregister(); }

HRESULT StepDlgModelHandler::QueryInterface(REFIID iid, void** out) {
  if (out == nullptr) return E_POINTER;
  if (iid == IID_IUnknown) {
    *out = static_cast<IKivCommandHandler*>(this);
    AddRef();
    return S_OK;
  }
  return QueryHandlerInterface(iid, out);
}

ISubject* StepDlgModelHandler::DocumentSubject() const { return document_.Subject(); }

void StepDlgModelHandler::Unregister() {
  if (!registered_) return;
  registered_ = false;
  if (model_) static_cast<ISubject*>(model_.get())->Detach(static_cast<IObserver*>(this));
  if (ISubject* subject = DocumentSubject()) subject->Detach(static_cast<IObserver*>(this));
}

void StepDlgModelHandler::SendPanelWarning(const Qor::String& title, const Qor::String& message) {
  if (HWND page = PageWindow(); page != nullptr && ::IsWindow(page))
    ::SendMessageW(::GetParent(page), kPanelSetWarning, reinterpret_cast<WPARAM>(title.c_str()),
                   reinterpret_cast<LPARAM>(message.c_str()));
}

void StepDlgModelHandler::ClearPanelWarning() {
  if (HWND page = PageWindow(); page != nullptr && ::IsWindow(page))
    ::SendMessageW(::GetParent(page), kPanelSetWarning, 0, 0);
}

void StepDlgModelHandler::SendPanelDone(bool done) {
  if (HWND page = PageWindow(); page != nullptr && ::IsWindow(page))
    ::SendMessageW(::GetParent(page), kPanelSetDone, done ? 1 : 0, 0);
}

void StepDlgModelHandler::RenotifyModelChanged() {
  if (!model_) return;
  ModelChangedPayload payload{model_.get(), model_->GetBoundSettingIds()};
  HandleModelChanged(&payload);
}

void StepDlgModelHandler::HandleModelChanged(const ModelChangedPayload* payload) {
  // Also for a refused commit: the page shows the refused values; the model's reason reached the
  // panel's warning with event 35 just before.
  if (payload == nullptr) return;
  // An open edit that another door ends: the boxes may show text no model holds, so the page
  // shows every value again.
  if (!PageUpdating() && typedEdits_.ChangedElsewhere() && model_) {
    OnModelChanged(model_->GetBoundSettingIds());
    return;
  }
  OnModelChanged(payload->changed);
}

void StepDlgModelHandler::HandleCheckFailed(const ModelCheckFailedPayload* payload) {
  if (payload != nullptr) SendPanelWarning(payload->caption, payload->message);
  OnCheckFailed();
}

void StepDlgModelHandler::HandleApplied(ModelBaseNoTpl*) {
  SendPanelDone(true);
  ClearPanelWarning();
  CallCalibrationApplied();
}

void StepDlgModelHandler::HandleDisabled(ModelBaseNoTpl*) {
  SendPanelDone(false);
  ClearPanelWarning();
  CallCalibrationDisabled();
}

void StepDlgModelHandler::HandleAnalysisUpdated(LONG_PTR) { RenotifyModelChanged(); }

void StepDlgModelHandler::HandleDataChanged(LONG_PTR) { CallDataChanged(); }

}  // namespace Cardyx
