// analysis_manager_client.cpp — the document's part in the host's analysis manager: registration
// with the settings hand-over, the answers to the manager's requests, and the report of settings
// changes.
#include "document/analysis_manager_client.h"

#include "document/cardyx_document.h"
#include "document/settings_streams.h"
#include "document/setting_ids.h"
#include "foundation/branded_string.h"
#include "hostclient/module_state.h"

namespace AnalysisManager {

// Ties the document to the host's analysis manager. Registration stores the manager and the cookie
// it gives, then offers both settings objects; the request handlers and the change report use that
// pair and do nothing while the manager is null. Clear and re-apply act only when the manager's
// state for this client is non-zero and the document has settings to report.
const char16_t* ClientCaption() {
  static const Qor::String caption = LoadBrandedString(ModuleState::Instance(), 2010, true);
  return caption.c_str();
}

}  // namespace AnalysisManager

namespace Cardyx {

namespace {

HostPosition ToHostPosition(const DataPosition* position) {
  if (position == nullptr) return HostPosition{};
  return HostPosition{position->tick, position->record};
}

}  // namespace

bool CardyxDocument::SettingsObjectLoaded(int kind) const {
  // A kind other than 0 reads the second slot, so the kind has to be checked first, as
  // HasSettingsOfKind does.
  const PersistSettings* object = settingsObjects_[kind == 0 ? 0 : 1];
  return object != nullptr && object->Loaded();
}

bool CardyxDocument::HasSettingsToReport() const {
  return settingsHandedOver_ || SettingsObjectLoaded(0) || SettingsObjectLoaded(1);
}

bool CardyxDocument::HasSettingsOfKind(std::int32_t kind) const {
  if (kind != 0 && kind != 1) return false;
  // A completed hand-over counts for both kinds, whichever object is loaded.
  return settingsHandedOver_ || SettingsObjectLoaded(kind);
}

bool CardyxDocument::RegisterWithAnalysisManager() {
  // Reset first, so that a failed registration leaves the request handlers switched off instead of
  // using an earlier manager.
  analysisManager_ = nullptr;
  IAnalysisManager* manager = nullptr;
  if (FAILED(GetAnalysisManager(HostDocument(), &manager, 0, 0)) || manager == nullptr)
    return false;
  // Held without a reference: the host keeps its manager for as long as it keeps the document.
  manager->Release();
  analysisManager_ = manager;
  manager->RegisterClient(AnalysisManager::ClientCaption(), AnalysisManager::kClientKey,
                          &analysisManagerCookie_);
  bool taken = false;
  for (DWORD kind = 0; kind < 2; ++kind) {
    // A failed hand-over of one object does not stop the other.
    IUnknown* object = nullptr;
    if (FAILED(GetSettingsObject(kind, 2, nullptr, &object)) || object == nullptr) continue;
    IPersistStreamInit* persist = nullptr;
    const HRESULT hr =
        object->QueryInterface(IID_IPersistStreamInit, reinterpret_cast<void**>(&persist));
    // The query gave persist a reference of its own, so this one can go before the result is
    // looked at.
    object->Release();
    if (FAILED(hr) || persist == nullptr) continue;
    const VARIANT_BOOL loaded =
        SettingsObjectLoaded(static_cast<int>(kind)) ? VARIANT_TRUE : VARIANT_FALSE;
    // Only S_OK counts as taken; another success code such as S_FALSE does not. One object taken
    // out of two is enough for the method to return true.
    if (manager->HandOverSettings(analysisManagerCookie_, static_cast<LONG>(kind), persist,
                                  loaded) == S_OK)
      taken = true;
    persist->Release();
  }
  return taken;
}

void CardyxDocument::OnAnalysisManagerReportRange(std::uint32_t request) {
  if (analysisManager_ == nullptr || !HasSettingsToReport()) return;
  std::shared_ptr<ModelBaseNoTpl> setup = GetWorkflowSetupModel();
  if (!setup) return;
  const HostPosition start = ToHostPosition(setup->GetDataPositionSetting(kSettingRegionStart));
  const HostPosition end = ToHostPosition(setup->GetDataPositionSetting(kSettingRegionEnd));
  analysisManager_->ReportRange(analysisManagerCookie_, request, start, end);
}

bool CardyxDocument::AnalysisManagerWantsAction() {
  if (analysisManager_ == nullptr || !HasSettingsToReport()) return false;
  SHORT state = 0;
  // A failed call counts as a state of zero, so no action follows.
  return SUCCEEDED(analysisManager_->GetClientState(analysisManagerCookie_, &state)) && state != 0;
}

void CardyxDocument::OnAnalysisManagerClear() {
  if (AnalysisManagerWantsAction()) OnClearAnalysis();
}

void CardyxDocument::OnAnalysisManagerReapply() {
  if (AnalysisManagerWantsAction()) ReapplyAllCalibrations();
}

void CardyxDocument::OnAnalysisManagerClearEvent(std::uint32_t) { OnAnalysisManagerClear(); }
void CardyxDocument::OnAnalysisManagerReapplyEvent(std::uint32_t) { OnAnalysisManagerReapply(); }

void CardyxDocument::ReportSettingsChangedToAnalysisManager() {
  if (analysisManager_ == nullptr) return;
  SHORT state = 0;
  // Asked directly and not through AnalysisManagerWantsAction, because a change is reported even
  // when HasSettingsToReport would be false.
  if (SUCCEEDED(analysisManager_->GetClientState(analysisManagerCookie_, &state)) && state != 0)
    analysisManager_->SettingsChanged(analysisManagerCookie_);
}

}  // namespace Cardyx
