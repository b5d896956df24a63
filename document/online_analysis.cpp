// online_analysis.cpp — the document as the host's online data sink: while the host samples with
// online mode on, the loops are read from the internal loop channel as the host's calculation
// finishes them, and the views are told of each batch.
//
// The document keeps no online state of its own: online mode (setting 35) decides whether the sink
// is registered and whether data are read, and the open loop reader lives in the results model.
#include <new>

#include "document/cardyx_document.h"
#include "document/setting_ids.h"
#include "platform/com/com_object.h"

namespace Cardyx {

namespace {

constexpr LONG kSinkPriority = 200;
constexpr LONG kSinkBlockSize = static_cast<LONG>(0x80000000u);
// The sampling-state query's arguments: any record, any kind of sampling.
constexpr LONG kSamplingStateWhich = 0;
constexpr LONG kSamplingStateMask = -1;
// ReadNewLoopEvents' limit that reads every loop that is ready.
constexpr std::int32_t kEveryReadyLoop = 0x7FFFFFFF;

}  // namespace

// ---- helpers ------------------------------------------------------------------------------------

bool CardyxDocument::OnlineModeOn() {
  std::shared_ptr<ModelBaseNoTpl> setup = GetWorkflowSetupModel();
  const bool* online = setup ? setup->GetBoolSetting(kSettingOnlineMode) : nullptr;
  return online != nullptr && *online;
}

bool CardyxDocument::HostSamplingState() {
  ITrellDataDocument* data = DataDocument();
  if (data == nullptr) return false;
  ComPtr<IHostSamplingInfo> sampling;
  if (FAILED(data->QueryInterface(IID_IHostSamplingInfo, sampling.ReleaseAndGetVoidAddress())) ||
      !sampling)
    return false;
  LONG state = 0;
  return SUCCEEDED(sampling->GetSamplingState(kSamplingStateWhich, kSamplingStateMask, &state)) &&
         state != 0;
}

IHostOnlineDataSource* CardyxDocument::OnlineDataSource() {
  ComPtr<IHostRecording> recording(Recording(), false);
  if (!recording) return nullptr;
  IHostOnlineDataSource* online = nullptr;
  if (FAILED(recording->GetOnlineDataSource(&online))) return nullptr;
  return online;
}

void CardyxDocument::UpdateOnlineSink() {
  ComPtr<IHostOnlineDataSource> online(OnlineDataSource(), false);
  if (!online) return;
  IOnlineDataSink* sink = this;
  online->RemoveSink(sink);
  if (OnlineModeOn()) online->AddSink(sink);
}

// ---- the sink's operations ----------------------------------------------------------------------

HRESULT CardyxDocument::GetSinkInfo(ULONGLONG* channels, SHORT* flags) {
  if (channels != nullptr) *channels = 0;
  if (flags != nullptr) *flags = -1;
  return S_OK;
}

HRESULT CardyxDocument::OnStartSampling(IUnknown*) {
  OnSamplingStart();
  return S_OK;
}

void CardyxDocument::OnSamplingStart() {
  // Without an installed loop calculation there is nothing to read loops from yet.
  if (!results_->First().Installed()) {
    startingSampling_ = true;
    struct Done {
      bool& flag;
      ~Done() { flag = false; }
    } done{startingSampling_};
    RunAnalysis(true);
  }
  results_->InstallPvaCalculation();
  AddChangeFlags(kChangeAnalysisPass | kChangeLoopResults);
  NotifyViews();
  RedrawHostDisplay();
}

HRESULT CardyxDocument::OnRecordStart(LONG, LONG, double, RecordStartTime, LONG, LONG,
                                      SHORT startFlag) {
  ITrellDataDocument* data = DataDocument();
  ComPtr<IHostSamplingInfo> sampling;
  LONG record = -1;
  if (data == nullptr ||
      FAILED(data->QueryInterface(IID_IHostSamplingInfo, sampling.ReleaseAndGetVoidAddress())) ||
      !sampling || FAILED(sampling->GetSampledRecord(kSampledRecordRequest, &record)))
    return E_FAIL;
  if (startFlag != 0 && OnlineModeOn())
    results_->StartLoopEventReader(results_->First().LoopType(), record, 0);
  return S_OK;
}

HRESULT CardyxDocument::OnNewData(LONG, LONG, LONG) {
  ReadOnlineLoops();
  return S_OK;
}

void CardyxDocument::ReadOnlineLoops() {
  try {
    const bool online = OnlineModeOn();
    if (!HostSamplingState() || !online) return;
    if (results_->ReadNewLoopEvents(kEveryReadyLoop) <= 0) return;
    AddChangeFlags(kChangeAnalysisPass | kChangeLoopResults);
    NotifyViews();
    RedrawHostDisplay();
  } catch (const std::bad_alloc&) {
    // Sampling goes on; the next new data tries again.
    ShowOutOfMemoryMessage();
  }
}

HRESULT CardyxDocument::OnRecordEnd(LONG, LONG) {
  // The loops that the record's end completed reach the views before the reader closes.
  ReadOnlineLoops();
  if (OnlineModeOn() && HostSamplingState()) results_->ReleaseLoopEventReader();
  return S_OK;
}

HRESULT CardyxDocument::OnStopSampling(LONG) {
  OnSamplingStop();
  return S_OK;
}

void CardyxDocument::OnSamplingStop() {
  try {
    if (analysisRunPending_) {
      analysisRunPending_ = false;
      // A whole run: every cache starts afresh and ends as the offline analysis leaves it.
      if (RunAnalysis(true)) return;
    }
    RefreshAfterSampling();
  } catch (const std::bad_alloc&) {
    ShowOutOfMemoryMessage();
  }
}

void CardyxDocument::RefreshAfterSampling() {
  if (resultsHost_->IsSampling()) return;
  results_->RefreshAfterSampling();
  AddChangeFlags(kChangeAnalysisPass | kChangeLoopResults);
  NotifyViews(true);
  RedrawHostDisplay();
}
HRESULT CardyxDocument::OnDataDiscarded(LONG) { return S_OK; }
HRESULT CardyxDocument::Reserved1() { return E_NOTIMPL; }
HRESULT CardyxDocument::Reserved2() { return E_NOTIMPL; }
HRESULT CardyxDocument::OnSourceChanged(IUnknown*) { return S_OK; }

HRESULT CardyxDocument::GetPriority(LONG* priority) {
  if (priority != nullptr) *priority = kSinkPriority;
  return S_OK;
}

HRESULT CardyxDocument::GetBlockSize(LONG, LONG, LONG, LONG* ticks) {
  if (ticks != nullptr) *ticks = kSinkBlockSize;
  return S_OK;
}

}  // namespace Cardyx
