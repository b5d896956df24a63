// analysis_run.cpp — the document's analysis controller: the commands and messages that start,
// clear and re-select an analysis, switch online mode and the loop markers; the run itself
// (formulas, one pass over the region, the analysed-channel mark); and the reactions to host
// events that make an analysis stale.
#include "document/analysis_run.h"

#include <algorithm>
#include <charconv>
#include <functional>
#include <new>
#include <string>

#include "analysis/channel_calc_class.h"
#include "analysis/formula_texts.h"
#include "document/calibrators.h"
#include "document/cardyx_document.h"
#include "document/message_handlers.h"
#include "document/document_ids.h"
#include "document/setting_ids.h"
#include "foundation/branded_string.h"
#include "hostclient/channel_calc_interfaces.h"
#include "hostclient/host_commands.h"
#include "hostclient/host_services.h"
#include "hostclient/kiv_guids.h"
#include "hostclient/module_state.h"
#include "hostclient/query_face.h"
#include "hostclient/runtime_ids.h"
#include "platform/com/com_object.h"

namespace Cardyx {

namespace {

// Turns commands and host events into values in the workflow setup model, and those values into a
// pass over the recorded data. Handlers write the region, the online flag and the exists flag
// first and call RunAnalysis afterwards, because the run reads them back from the model.
// RunAnalysis checks that a run is possible, installs the formulas and calls AnalyseRange, which
// feeds the loop event reader record by record and then notifies the views. Change flags added on
// the way go with that notice. The handlers that change the analysis by command leave early while
// the host is sampling.
constexpr std::int32_t kOpenEnd = 0x7FFFFFFF;
// Serves as the start of the data and, written to both ends, as the empty region that
// RegionIsEmpty recognises.
constexpr DataPosition kNoRegion{0, 0};
constexpr DWORD kSelectionKindFlags = 0x801E0000;
constexpr double kSelectionTop = 32000.0;
constexpr double kSelectionBottom = -32000.0;
constexpr DWORD kParameterMaskAll = 0xFFFF;

// Message box styles and answers.
constexpr DWORD kOk = 0x00000000;             // MB_OK
constexpr DWORD kOkCancel = 0x00000001;       // MB_OKCANCEL
constexpr DWORD kIconExclamation = 0x00000030;
constexpr DWORD kIconInformation = 0x00000040;
constexpr DWORD kTaskModal = 0x00002000;
constexpr LONG kIdOk = 1;

// String-table ids.
constexpr UINT kCaptionString = 174;
constexpr UINT kAnalyzeChannelString = 1085;
constexpr UINT kAnalyzeSelectionString = 1086;
constexpr UINT kDiscontinuousString = 22942;
constexpr UINT kEcgSourceLostString = 22943;

Qor::String ModuleString(UINT id) { return LoadBrandedString(ModuleState::Instance(), id, true); }

LONG ShowRunMessageBox(UINT textId, DWORD style) {
  return ShowDocumentMessageBox(ModuleString(textId), ModuleString(kCaptionString), style);
}

// Clears the bit in the change-flag word on every way out of the scope.
class ChangeFlagScope {
 public:
  ChangeFlagScope(CardyxDocument& document, std::int32_t bit) : document_(document), bit_(bit) {
    document_.AddChangeFlags(bit_);
  }
  ~ChangeFlagScope() { document_.ClearChangeFlags(bit_); }
  // A copy would clear the bit at its own end of scope while the original still relies on it.
  ChangeFlagScope(const ChangeFlagScope&) = delete;
  ChangeFlagScope& operator=(const ChangeFlagScope&) = delete;

 private:
  CardyxDocument& document_;
  std::int32_t bit_;
};

// Ticks are compared only within one record. From tick 500 of record 2 to tick 100 of record 3 is
// not empty, although the end tick is the smaller number.
bool RegionIsEmpty(DataPosition start, DataPosition end) {
  return start.record == end.record && end.tick <= start.tick;
}

}  // namespace

// Answers kIdOk when the host services are missing or something throws, so a caller that offers OK
// and Cancel then goes on as if OK had been chosen.
LONG ShowDocumentMessageBox(const Qor::String& text, const Qor::String& caption, DWORD style) {
  try {
    IHostAppServices* services = GetHostAppServices();
    if (services == nullptr) return kIdOk;
    HWND owner = nullptr;
    services->GetMainWindow(&owner);
    // Preset, so that a host call that writes no answer also counts as OK.
    LONG answer = kIdOk;
    services->ShowMessageBox(0, text.c_str(), caption.c_str(), style, 0, &answer, 0, 0,
                             reinterpret_cast<LONG_PTR>(owner));
    return answer;
  } catch (...) {
    return kIdOk;
  }
}

// ---- arithmetic ---------------------------------------------------------------------------------

std::int64_t AnalysisBlockSize(std::int64_t total) {
  // One hundredth of the total, at most 10000; below 1000 the whole total is one block. 5000000
  // ticks give 10000, 300000 give 3000, and 50000 would give 500 and so become a single block of
  // 50000. A whole-total block is therefore always under 100000, which fits the 32-bit step used
  // by the reader.
  std::int64_t block = total / 100;
  if (block > 10000) block = 10000;
  if (block < 1000) block = total;
  return block;
}

int ProgressPercent(double progressed, std::int64_t total) {
  // Nothing to do counts as finished, which also keeps the division below away from zero.
  if (total <= 0) return 100;
  const double percent = progressed * 100.0 / static_cast<double>(total);
  // The cast cuts the fraction off, so 999 of 1000 shows 99 and 100 appears only when the total is
  // reached. Progress beyond the total stays at 100.
  return percent >= 100.0 ? 100 : static_cast<int>(percent);
}

DataPosition EarlierPosition(DataPosition a, DataPosition b) {
  // The record decides before the tick: tick 900 of record 1 is earlier than tick 10 of record 2.
  if (a.record != b.record) return a.record < b.record ? a : b;
  return a.tick <= b.tick ? a : b;
}

SetupSettings ReadSetupSettings(const ModelBaseNoTpl& setup) {
  SetupSettings s;
  // A setting the model does not hold leaves the member at its SetupSettings default; the other
  // reads below follow the same rule.
  auto readInt = [&](int id, std::int32_t& out) {
    if (const std::int32_t* v = setup.GetIntSetting(id)) out = *v;
  };
  auto readChannel = [&](int id, std::int32_t& out) {
    if (const std::int32_t* v = setup.GetChannelSetting(id)) out = *v;
  };
  readChannel(kSettingPressureChannel, s.pressureChannel);
  readChannel(kSettingVolumeChannel, s.volumeChannel);
  readInt(kSettingAnalysisRegion, s.wholeChannel);
  readInt(kSettingDetectionSource, s.loopDetectionFromEcg);
  if (const Qor::String* v = setup.GetStringSetting(kSettingQrsSource)) s.ecgEventSource = *v;
  if (const double* v = setup.GetDoubleSetting(kSettingMinPeakHeight)) s.minimumPeakHeight = *v;
  if (const double* v = setup.GetDoubleSetting(kSettingMinPeriod)) s.minimumPeriod = *v;
  if (const bool* v = setup.GetBoolSetting(kSettingOnlineMode)) s.online = *v;
  if (const DataPosition* v = setup.GetDataPositionSetting(kSettingRegionStart))
    s.analysisStart = *v;
  if (const DataPosition* v = setup.GetDataPositionSetting(kSettingRegionEnd)) s.analysisEnd = *v;
  readInt(kSettingStrokeVolumeMethod, s.strokeVolumeMode);
  readInt(kSettingEndSystoleMethod, s.endSystolicMode);
  readInt(kSettingEjectionFractionMethod, s.ejectionFractionMethod);
  return s;
}

TauSettings ReadTauSettings(const ModelBaseNoTpl* tau) {
  TauSettings t;
  if (tau != nullptr) {
    if (const std::int32_t* v = tau->GetIntSetting(kSettingTauModel)) t.tauType = *v;
  }
  return t;
}

// ---- host queries -------------------------------------------------------------------------------

bool CardyxDocument::IsSampling() { return resultsHost_->IsSampling(); }

DataPosition CardyxDocument::DataEnd() {
  // The end is asked for no particular channel. When the interface is missing or the call fails,
  // the result is kEndOfData and not an empty position, so callers must be ready for an end beyond
  // the real records.
  ComPtr<IHostDataEnd> end = QueryFace<IHostDataEnd>(DataDocument(), IID_IHostDataEnd);
  HostPosition position;
  if (!end || FAILED(end->GetDataEnd(static_cast<LONG>(kNoChannel), &position)))
    return kEndOfData;
  return {position.offset, position.block};
}

namespace {

// A null recording, a failed call and a negative count all become 0, so that loops over the
// records simply do not run. RecordLengthOf treats lengths the same way.
std::int32_t RecordCountOf(IHostRecording* recording) {
  LONG count = 0;
  if (recording == nullptr || FAILED(recording->GetRecordCount(&count)) || count < 0) return 0;
  return count;
}

std::int32_t RecordLengthOf(IHostRecording* recording, std::int32_t record) {
  LONG ticks = 0;
  if (recording == nullptr || FAILED(recording->GetRecordLength(record, &ticks)) || ticks < 0)
    return 0;
  return ticks;
}

}  // namespace

void CardyxDocument::RefreshHostDisplay() {
  ComPtr<IHostDisplayRefresh> refresh =
      QueryFace<IHostDisplayRefresh>(DataDocument(), IID_IHostDisplayRefresh);
  if (refresh) refresh->RefreshDisplay();
}

void CardyxDocument::RedrawHostDisplay() {
  ComPtr<IHostDisplayRefresh> refresh =
      QueryFace<IHostDisplayRefresh>(DataDocument(), IID_IHostDisplayRefresh);
  if (refresh) refresh->Redraw();
}

// ---- commands -----------------------------------------------------------------------------------

namespace {
// The payload of a scriptable command without parameters: the data kind 0.
struct NoParameters {
  std::int32_t dataKind = 0;
};
}  // namespace

// Sends the number as a message with a payload of data kind 0, so the menu commands do no analysis
// work themselves. AnalyseRange takes the same way to clear a cancelled pass.
void CardyxDocument::SendOwnCommand(WORD number) {
  SendNewMessage(MakeMessageRecord(GetCardyxId(number), 0, NoParameters{}), 0);
}

void CardyxDocument::OnAnalyzeCommand() { SendOwnCommand(257); }
void CardyxDocument::OnClearAnalysisCommand() { SendOwnCommand(258); }
void CardyxDocument::OnReselectCommand() { SendOwnCommand(259); }
void CardyxDocument::OnOnlineModeCommand() { SendOwnCommand(260); }
void CardyxDocument::OnShowLoopMarkersCommand() { SendOwnCommand(261); }

void CardyxDocument::OnUpdateAnalyzeCommand(IKivCommandEnabler* enabler) {
  if (enabler == nullptr) return;
  // Set before the region is looked at, so the command is enabled or disabled even when the model
  // or its region setting is missing.
  enabler->Enable(IsSampling() ? VARIANT_FALSE : VARIANT_TRUE);
  static const Qor::String channel = ModuleString(kAnalyzeChannelString);
  static const Qor::String selection = ModuleString(kAnalyzeSelectionString);
  std::shared_ptr<ModelBaseNoTpl> setup = GetWorkflowSetupModel();
  const std::int32_t* region = setup ? setup->GetIntSetting(kSettingAnalysisRegion) : nullptr;
  if (region == nullptr) return;
  // Region 1 is the whole channel and 0 the selection; with another value the caption stays as it
  // is.
  if (*region == 1) enabler->SetText(channel.c_str());
  if (*region == 0) enabler->SetText(selection.c_str());
}

void CardyxDocument::OnUpdateAnalysisRegionCommand(IKivCommandEnabler* enabler) {
  if (enabler == nullptr) return;
  std::shared_ptr<ModelBaseNoTpl> setup = GetWorkflowSetupModel();
  bool enabled = false;
  if (setup && !IsSampling()) {
    const bool* exists = setup->GetBoolSetting(kSettingAnalysisExists);
    const DataPosition* start = setup->GetDataPositionSetting(kSettingRegionStart);
    const DataPosition* end = setup->GetDataPositionSetting(kSettingRegionEnd);
    // Two equal ends mark a region that has been cleared, as OnClearAnalysis writes the same
    // position to both, so there is nothing to select again.
    enabled = exists != nullptr && *exists && start != nullptr && end != nullptr && !(*start == *end);
  }
  enabler->Enable(enabled ? VARIANT_TRUE : VARIANT_FALSE);
}

namespace {
void UpdateCheckedCommand(IKivCommandEnabler* enabler, bool sampling, const bool* checked) {
  if (enabler == nullptr) return;
  enabler->Enable(sampling ? VARIANT_FALSE : VARIANT_TRUE);
  enabler->SetCheck(checked != nullptr && *checked ? 1 : 0, 1);
}
}  // namespace

void CardyxDocument::OnUpdateOnlineModeCommand(IKivCommandEnabler* enabler) {
  std::shared_ptr<ModelBaseNoTpl> setup = GetWorkflowSetupModel();
  UpdateCheckedCommand(enabler, IsSampling(),
                       setup ? setup->GetBoolSetting(kSettingOnlineMode) : nullptr);
}

void CardyxDocument::OnUpdateShowLoopMarkersCommand(IKivCommandEnabler* enabler) {
  std::shared_ptr<ModelBaseNoTpl> setup = GetWorkflowSetupModel();
  UpdateCheckedCommand(enabler, IsSampling(),
                       setup ? setup->GetBoolSetting(kSettingLoopMarkers) : nullptr);
}

// ---- messages -----------------------------------------------------------------------------------

namespace {
template <SettingType T>
void Write(ModelBaseNoTpl& model, int id, const SettingMemberType<T>& value) {
  SetSettingValue<T>(model, id, value, true);
}
void WritePosition(ModelBaseNoTpl& model, int id, DataPosition value) {
  Write<SettingType::kDataPosition>(model, id, value);
}
void WriteBool(ModelBaseNoTpl& model, int id, bool value) {
  Write<SettingType::kBool>(model, id, value);
}
void WriteInt(ModelBaseNoTpl& model, int id, std::int32_t value) {
  Write<SettingType::kInt>(model, id, value);
}
// A missing position reads as tick 0 of record 0, so a region never written looks empty.
DataPosition ReadPosition(const ModelBaseNoTpl& model, int id) {
  const DataPosition* v = model.GetDataPositionSetting(id);
  return v != nullptr ? *v : kNoRegion;
}
}  // namespace

LONG CardyxDocument::OnAnalyzeNow() {
  if (IsSampling()) return 0;
  std::shared_ptr<ModelBaseNoTpl> setup = GetWorkflowSetupModel();
  std::shared_ptr<ModelBaseNoTpl> loopView = GetModel(kModelLoopView);
  if (!setup) return 0;
  DataPosition start = kNoRegion, end = kNoRegion;
  // Region 0 takes the host's selection, region 1 everything from the start to the present end of
  // the data. Any other value keeps both ends at kNoRegion.
  if (ReadInt(*setup, kSettingAnalysisRegion) == 0) {
    HostPosition s, e;
    ComPtr<IHostSelectionRange> range =
        QueryFace<IHostSelectionRange>(SelectionComponent(), IID_IHostSelectionRange);
    if (range && SUCCEEDED(range->GetSelectionRange(&s, &e))) {
      start = {s.offset, s.block};
      end = {e.offset, e.block};
    } else {
      start = end = kEndOfData;
    }
  } else if (ReadInt(*setup, kSettingAnalysisRegion) == 1) {
    start = kNoRegion;
    end = DataEnd();
  }
  // A start in the open-end record names no place in the data, so the region falls back to the
  // empty one.
  if (start.record == kOpenEnd) start = end = kNoRegion;
  // Stands after the fallback above, so that an online analysis has an open end even when no
  // selection was found.
  if (ReadBool(*setup, kSettingOnlineMode)) end = kEndOfData;
  WritePosition(*setup, kSettingRegionStart, start);
  WritePosition(*setup, kSettingRegionEnd, end);
  WriteBool(*setup, kSettingAnalysisExists, true);
  // Captured only while no volume calibration is applied, so that an applied one is not taken for
  // the base.
  if (!volumeCalibrator_->IsApplied())
    volumeCalibrator_->CaptureBaseConversion(GetVolumeChannel());
  // AnalyseRange hands the stored exclusions to the results, so they are emptied before the run;
  // otherwise those of the earlier analysis would apply to the new loops.
  if (loopView) Write<SettingType::kIndexSet>(*loopView, kSettingExcludedLoops, IndexSet{});
  SetSettingsModified();
  setup->Commit();
  if (loopView) loopView->Commit();
  RunAnalysis(true);
  return 0;
}

LONG CardyxDocument::OnClearAnalysis() {
  if (IsSampling()) return 0;
  std::shared_ptr<ModelBaseNoTpl> setup = GetWorkflowSetupModel();
  if (!setup) return 0;
  // Remembered here because the flag is written false before the rest of the clearing, and the
  // toggle further down depends on the old value.
  const bool wasOnline = ReadBool(*setup, kSettingOnlineMode);
  if (wasOnline) WriteBool(*setup, kSettingOnlineMode, false);
  const std::int32_t pressure = GetPressureChannel();
  results_->First().RemoveAnalysisCalculations(pressure);
  results_->Second().RemoveAnalysisCalculations(pressure);
  WritePosition(*setup, kSettingRegionStart, kNoRegion);
  WritePosition(*setup, kSettingRegionEnd, kNoRegion);
  WriteBool(*setup, kSettingAnalysisExists, false);
  // The online flag is false and the region empty by now, so this toggle switches online mode on
  // again. With no analysis marked as existing it asks nothing, and starts a new region at the
  // record after the last one: data ending in record 4 gives tick 0 of record 5.
  if (wasOnline) ToggleOnlineMode(false);
  AddChangeFlags(kChangeAnalysisPass | kChangeLoopResults);
  ForgetSelectionPastLoops();
  NotifyViews();
  RefreshHostDisplay();
  RefreshHostDisplay();
  SetSettingsModified();
  setup->Commit();
  return 0;
}

LONG CardyxDocument::OnReselectAnalyzedRegion() {
  if (IsSampling()) return 0;
  std::shared_ptr<ModelBaseNoTpl> setup = GetWorkflowSetupModel();
  if (!setup) return 0;
  const DataPosition start = ReadPosition(*setup, kSettingRegionStart);
  DataPosition end = ReadPosition(*setup, kSettingRegionEnd);
  // The whole channel ends where the data ends now. The end is asked for any channel, as every
  // other end-of-data query of the document.
  if (ReadInt(*setup, kSettingAnalysisRegion) == 1) end = DataEnd();
  if (!ReadBool(*setup, kSettingAnalysisExists)) return 0;
  ComPtr<IHostSelectionEdit> selection =
      QueryFace<IHostSelectionEdit>(SelectionComponent(), IID_IHostSelectionEdit);
  if (!selection) return 0;
  const HostSelectionKind kind{kSelectionKindFlags, 0, 0};
  const HostPosition s{start.tick, start.record}, e{end.tick, end.record};
  // The old selection goes first. The time range is then set before each of the two channels, so
  // that pressure and volume are selected over the same stretch.
  selection->ResetSelection();
  selection->SetTimeRange(s, e, &kind);
  selection->SelectChannel(GetPressureChannel(), kSelectionTop, kSelectionBottom);
  selection->SetTimeRange(s, e, &kind);
  selection->SelectChannel(GetVolumeChannel(), kSelectionTop, kSelectionBottom);
  return 0;
}

LONG CardyxDocument::OnToggleOnlineMode() {
  ToggleOnlineMode(false);
  return 0;
}

LONG CardyxDocument::OnToggleEventMarkers() {
  if (IsSampling()) return 0;
  std::shared_ptr<ModelBaseNoTpl> setup = GetWorkflowSetupModel();
  if (!setup) return 0;
  const bool markers = !ReadBool(*setup, kSettingLoopMarkers);
  WriteBool(*setup, kSettingLoopMarkers, markers);
  // The stored analysedChannel_ is passed as the channel marked so far; only RunAnalysis changes
  // it.
  results_->RetagAnalysisChannel(GetPressureChannel(), analysedChannel_,
                                 ReadBool(*setup, kSettingLoopMarkers));
  SetSettingsModified();
  setup->Commit();
  return 0;
}

// Switching on opens the end of the region and starts a run; switching off fixes the end at the
// present end of the data and makes no new pass. With quiet set, the method gives up without a
// change where it would otherwise have to ask the user.
void CardyxDocument::ToggleOnlineMode(bool quiet) {
  if (IsSampling()) return;
  std::shared_ptr<ModelBaseNoTpl> setup = GetWorkflowSetupModel();
  if (!setup) return;
  const bool old = ReadBool(*setup, kSettingOnlineMode);
  DataPosition start = ReadPosition(*setup, kSettingRegionStart);
  const DataPosition end = ReadPosition(*setup, kSettingRegionEnd);
  const bool exists = ReadBool(*setup, kSettingAnalysisExists);
  const DataPosition dataEnd = DataEnd();
  const bool empty = RegionIsEmpty(start, end);
  bool confirmed = false;
  // New data is added behind the present end, so an existing region that stops earlier would leave
  // a gap. With a region ending at tick 500 and data ending at tick 900 of the same record the
  // user is asked; with both at 900 the analysis just goes on.
  if (!old && exists && !empty && !(end == dataEnd)) {
    if (quiet) return;
    if (ShowRunMessageBox(kDiscontinuousString, kOkCancel | kIconInformation | kTaskModal) !=
        kIdOk)
      return;
    confirmed = true;
  }
  WriteBool(*setup, kSettingOnlineMode, !old);
  if (!old) {
    if (empty) start = dataEnd;
    if (confirmed) {
      const std::int32_t pressure = GetPressureChannel();
      results_->First().RemoveAnalysisCalculations(pressure);
      results_->Second().RemoveAnalysisCalculations(pressure);
      // The old calculations are gone once the user has agreed, and the region kind changes to the
      // whole channel.
      WriteInt(*setup, kSettingAnalysisRegion, 1);
    }
    if (confirmed || !exists) {
      ComPtr<IHostRecording> recording(Recording(), false);
      const std::int32_t records = RecordCountOf(recording.Get());
      // A fresh online analysis begins with the next record: data ending in record 4 gives record
      // 5, and a recording without records gives record 0. An analysis that already reached the
      // data end skips this and keeps its start.
      start = {0, records > 0 ? dataEnd.record + 1 : 0};
    }
    WritePosition(*setup, kSettingRegionStart, start);
    SetAnalysisRegionEndSetting(*setup, kEndOfData);
    WriteBool(*setup, kSettingAnalysisExists, true);
    RunAnalysis(true);
  } else {
    WritePosition(*setup, kSettingRegionStart, start);
    // Replaces the open end, so that data recorded after the switch does not enter the region.
    WritePosition(*setup, kSettingRegionEnd, dataEnd);
    InstallAnalysisFormulas(false);
    // What the online gates withheld is computed over the loops read so far.
    RefreshAfterSampling();
  }
  SetSettingsModified();
  setup->Commit();
  UpdateOnlineSink();
}

// ---- the run ------------------------------------------------------------------------------------

bool CardyxDocument::RunAnalysis(bool markModified) {
  std::shared_ptr<ModelBaseNoTpl> setup = GetWorkflowSetupModel();
  // Any missing precondition ends the run before something is changed. The check of
  // reapplyingCalibrations_ holds back the runs that rebinding the channels could start, since
  // ReapplyAllCalibrations makes one run itself at the end.
  if (!ready_ || reapplyingCalibrations_ || !setup || !ReadBool(*setup, kSettingAnalysisExists))
    return false;
  const std::int32_t pressure = GetPressureChannel();
  if (pressure == kNoChannel || GetVolumeChannel() == kNoChannel) return false;
  // While the host samples online the pass would close the online reader (the rest of the
  // record would never be read) and change the calculations being sampled: the run waits for the
  // end of sampling, which runs it. The start of sampling's own run reads nothing yet.
  if (!startingSampling_ && OnlineModeOn() && IsSampling()) {
    // The false returned here means postponed, not refused; callers that only see the result
    // cannot tell the two apart.
    analysisRunPending_ = true;
    return false;
  }
  ++analysisRuns_;
  // A lost source is reported once. The source text is emptied and detection set back to 0 before
  // the formulas are installed below, because they are built from these settings; the flag is then
  // cleared so that the next run stays silent.
  if (ecgSourceLost_ != 0) {
    ShowRunMessageBox(kEcgSourceLostString, kIconExclamation | kOk);
    Write<SettingType::kString>(*setup, kSettingQrsSource, Qor::String());
    WriteInt(*setup, kSettingDetectionSource, 0);
    setup->Commit();
    ecgSourceLost_ = 0;
  }
  AddChangeFlags(kChangeNewLoopSet);
  if (internalChannels_) InstallAnalysisFormulas(false);
  // The mark comes off the earlier channel before the pass and goes onto the pressure channel
  // after it. analysedChannel_ is updated last, since both calls need the earlier value.
  results_->RetagAnalysisChannel(-1, analysedChannel_, false);
  if (markModified) SetSettingsModified();
  try {
    AnalyseRange(pressure);
  } catch (const std::bad_alloc&) {
    // Running out of memory ends only the pass: the channel is still marked, the event still fired
    // and true returned.
    ShowOutOfMemoryMessage();
  }
  results_->RetagAnalysisChannel(pressure, analysedChannel_,
                                 ReadBool(*setup, kSettingLoopMarkers));
  analysedChannel_ = pressure;
  FireHostDataEvent(52, static_cast<DWORD>(results_->First().LoopType().id));
  return true;
}

// Builds the formula texts from the setup and tau settings and installs them as calculations. With
// either channel unset, or without a setup model, it leaves the installed calculations alone.
void CardyxDocument::InstallAnalysisFormulas(bool fromSelection) {
  const std::int32_t pressure = GetPressureChannel();
  const std::int32_t volume = GetVolumeChannel();
  std::shared_ptr<ModelBaseNoTpl> setup = GetWorkflowSetupModel();
  if (pressure == kNoChannel || volume == kNoChannel || !setup) return;
  SetupSettings settings = ReadSetupSettings(*setup);
  // The channels as the document uses them (the model may hold an index the data lacks).
  settings.pressureChannel = pressure;
  settings.volumeChannel = volume;
  std::shared_ptr<ModelBaseNoTpl> tauModel = GetModel(kModelTau);
  const TauSettings tau = ReadTauSettings(tauModel.get());
  // For workflow kind 3 the formula can be limited to the host's selection. It then goes to the
  // second result set alone, after the calculations on the pressure channel have been removed.
  // Without a selection both ends stay at kEndOfData, the same values the general case below uses.
  if (ReadInt(*setup, kSettingWorkflowKind) == 3 && fromSelection) {
    DataPosition start = kEndOfData, end = kEndOfData;
    HostPosition s, e;
    ComPtr<IHostSelectionRange> range =
        QueryFace<IHostSelectionRange>(SelectionComponent(), IID_IHostSelectionRange);
    if (range && range->GetSelectionRange(&s, &e) == S_OK) {
      start = {s.offset, s.block};
      end = {e.offset, e.block};
    }
    results_->RemoveAnalysisCalculations(pressure);
    const Qor::String analyzer = BuildAnalyzerFormulaWithVolume(settings, tau, start, end);
    results_->Second().InstallAnalysisCalculations(analyzer.ToStdString(), u"", u"");
    return;
  }
  const Qor::String a = BuildAnalyzerFormula(settings, tau, false, kEndOfData, kEndOfData);
  const Qor::String v = volumeCalibrator_->BuildVolumeExpression(volume);
  const Qor::String b = BuildAnalyzerFormulaWithVolume(settings, tau, kEndOfData, kEndOfData);
  // The order of the arguments differs from the order in which they are built: the analyzer text
  // with volume comes first, then the volume expression, then the plain analyzer text.
  results_->First().InstallAnalysisCalculations(b.ToStdString(), v.ToStdString(), a.ToStdString());
}

// Reads one record from one tick up to another in steps and returns true only when the progress
// callback asks to stop. A reader that does not start gives false, so the caller goes on with the
// next record.
bool CardyxDocument::ReadLoopsOfRecord(std::int32_t record, std::int32_t from, std::int32_t to,
                                       std::int32_t blockSize,
                                       const std::function<bool(std::int32_t)>& progress) {
  struct ReaderScope {
    CardyxData& results;
    // Releases the reader on each way out: the normal end, a stop by the callback, a failed start
    // or an exception.
    ~ReaderScope() { results.ReleaseLoopEventReader(); }
  } scope{*results_};
  bool ok = results_->StartLoopEventReader(results_->First().LoopType(), record, from);
  while (ok && from < to) {
    // Reading 0 to 2500 with a block of 1000 takes steps of 1000, 1000 and 500. A block of zero or
    // less takes the rest in one step.
    const std::int32_t step = blockSize > 0 ? std::min(to - from, blockSize) : to - from;
    if (step == 0) break;
    from += step;
    // Takes the position reached, not the length of the step, so from must be moved on first.
    results_->ReadNewLoopEvents(from);
    if (progress && progress(step)) return true;
  }
  return false;
}

// Makes the pass itself, then hands over the exclusions, installs the PVA relations and tells the
// views. It does not catch exceptions; RunAnalysis deals with a lack of memory.
void CardyxDocument::AnalyseRange(std::int32_t pressureChannel) {
  AddChangeFlags(kChangeAnalysisPass);
  results_->BeginAnalysis();
  std::shared_ptr<ModelBaseNoTpl> setup = GetWorkflowSetupModel();
  const CalcType loopType = results_->First().LoopType();
  const DataPosition dataEnd = DataEnd();
  const DataPosition start = setup ? ReadPosition(*setup, kSettingRegionStart) : kNoRegion;
  DataPosition end = setup ? ReadPosition(*setup, kSettingRegionEnd) : kNoRegion;
  const bool exists = setup && ReadBool(*setup, kSettingAnalysisExists);
  // The stored end of an online region is open, so the present end of the data stands in for this
  // pass.
  if (setup && ReadBool(*setup, kSettingOnlineMode)) end = dataEnd;
  // Without a loop type or an analysis nothing is read, but BeginAnalysis has already run, so the
  // views and the host display are still brought up to date.
  if (!loopType.Registered() || !exists) {
    AddChangeFlags(kChangeAnalysisPass | kChangeLoopResults);
    NotifyViews();
    RefreshHostDisplay();
    return;
  }
  ComPtr<IHostRecording> recording(Recording(), false);
  const std::int32_t records = RecordCountOf(recording.Get());
  // Records are visited up to the last record of the data; positions past it name no record.
  const std::int32_t lastRecord = std::min<std::int64_t>(dataEnd.record, records - 1);
  // Ticks past the end of the data cannot be read, so they are left out of the total the
  // percentage is based on.
  const DataPosition counted = EarlierPosition(end, dataEnd);
  std::int64_t total = 0;
  const std::int32_t firstRecord = std::max(start.record, 0);
  // Adds up the ticks from start to the counted end. From tick 200 of record 1 to tick 300 of
  // record 3, with records of 1000 ticks, this is 800 + 1000 + 300 = 2100.
  for (std::int32_t b = firstRecord; b <= std::min(counted.record, lastRecord); ++b) {
    const std::int64_t upTo = b == counted.record ? counted.tick : RecordLengthOf(recording.Get(), b);
    const std::int64_t from = b == start.record ? start.tick : 0;
    total += upTo - from;
  }
  // An end before the start in the same record gives a negative sum, which is treated as nothing
  // to read.
  if (total < 0) total = 0;
  const std::int64_t blockSize = AnalysisBlockSize(total);

  IProgress* rawProgress = nullptr;
  CreateHostProgress(&rawProgress, u"Processing", u"", nullptr, u"");
  ComPtr<IProgress> progress(rawProgress, false);
  results_->ResetExtents();
  double progressed = 0;
  bool cancelled = false;
  auto report = [&](double percent) {
    if (!progress) return true;
    progress->SetFraction(percent / 100.0);
    return progress->QueryCancel() == S_OK;
  };
  if (total == 0) cancelled = report(100);
  const auto onStep = [&](std::int32_t step) {
    // The sum runs on across records, so the percentage covers the whole pass and does not start
    // again with each record.
    progressed += step;
    return report(ProgressPercent(progressed, total));
  };
  // Each record's label from plain digits after a prefix made once: a stream built and imbued
  // for each record, or a few strings, cost more than a record of a few samples.
  const std::string channelPart = "Channel " + std::to_string(pressureChannel + 1) + ", Block ";
  std::u16string label(channelPart.begin(), channelPart.end());
  const std::size_t prefix = label.size();
  for (std::int32_t b = firstRecord; b <= lastRecord && !cancelled; ++b) {
    // A 32-bit number needs at most 11 characters with its sign. to_chars writes no terminator, so
    // the end pointer it returns marks where the digits stop.
    char digits[16];
    const char* const digitsEnd = std::to_chars(digits, digits + sizeof digits, b + 1).ptr;
    // Cuts off the number of the record before. For channel index 2 the label goes from "Channel
    // 3, Block 12" back to the prefix, and record index 12 then makes it "Channel 3, Block 13".
    label.resize(prefix);
    label.append(static_cast<const char*>(digits), digitsEnd);
    if (progress) progress->SetText(label.c_str());
    const std::int32_t n = RecordLengthOf(recording.Get(), b);
    const std::int32_t from = b == start.record ? start.tick : 0;
    const std::int32_t to = b == end.record ? end.tick : n;
    // Passed by reference: the callback is held without a block of its own for each record.
    cancelled = ReadLoopsOfRecord(b, from, to, static_cast<std::int32_t>(blockSize),
                                  std::ref(onStep));
  }
  // The stored exclusions are handed over before the PVA formula is built, so that its
  // relations leave out the excluded loops, as every later PVA install does.
  std::shared_ptr<ModelBaseNoTpl> loopView = GetModel(kModelLoopView);
  const IndexSet* excluded = loopView ? loopView->GetIndexSetSetting(kSettingExcludedLoops) : nullptr;
  const std::set<std::int32_t> excludedLoops =
      excluded != nullptr ? std::set<std::int32_t>(excluded->begin(), excluded->end())
                          : std::set<std::int32_t>();
  results_->SetExcludedLoops(excludedLoops);
  results_->InstallPvaCalculation();
  // The clearing goes out as a message and not as a direct call to OnClearAnalysis; the steps
  // below are still carried out for the cancelled pass.
  if (cancelled) OnClearAnalysisCommand();
  // Left out while the host samples, when further loops may still arrive.
  if (!resultsHost_->IsSampling()) ForgetSelectionPastLoops();
  {
    // Nothing has changed since the install above (unless the pass was cancelled and cleared):
    // the views' notice does not compute the PVA of every loop a second time.
    ChangeFlagScope handingOver(*this, kChangeExclusionsHandedOver);
    NotifyViews(!cancelled);
  }
  RebindParameterSelectorChannels();
}

// Goes through the channels and gives each calculation of the document's own class the settings it
// already holds, so that it takes them up again after the pass.
void CardyxDocument::RebindParameterSelectorChannels() {
  ComPtr<IChannelCalcComponent> component =
      QueryFace<IChannelCalcComponent>(CalculationComponent(), IID_IChannelCalcComponent);
  if (!component) return;
  const std::int32_t selectorClass = ChannelCalcTypeId();
  const std::int32_t channels = GetChannelCount();
  bool found = false;
  for (std::int32_t channel = 0; channel < channels; ++channel) {
    LONG classId = 0;
    IChannelCalc* calc = nullptr;
    if (component->GetChannelCalc(MakeChannelAddress(static_cast<DWORD>(channel),
                                                     kAddressKindCalcType),
                                  &classId, nullptr, &calc) != S_OK ||
        calc == nullptr) {
      continue;
    }
    // Held before the class is compared, so that calculations of other classes are released on the
    // continue as well.
    ComPtr<IChannelCalc> held(calc, false);
    if (classId != selectorClass) continue;
    found = true;
    ComPtr<IUnknown> settings;
    if (SUCCEEDED(held->GetSettings(settings.ReleaseAndGetAddressOf())) && settings)
      held->ApplySettings(settings.Get(), kParameterMaskAll);
  }
  // The display is refreshed once after the loop, and not at all when no channel carries such a
  // calculation.
  if (found) RefreshHostDisplay();
}

// Rebinds both channels with runs held back by the flag, so that at most one run follows. A nested
// call finds the flag set and leaves it to the outer call, which makes the run.
void CardyxDocument::ReapplyAllCalibrations() {
  const bool setHere = !reapplyingCalibrations_;
  reapplyingCalibrations_ = true;
  try {
    RebindVolumeChannel();
    RebindPressureChannel();
  } catch (...) {
    // Without this reset an exception would leave the flag set, and RunAnalysis would refuse from
    // then on.
    if (setHere) reapplyingCalibrations_ = false;
    throw;
  }
  if (setHere) reapplyingCalibrations_ = false;
  std::shared_ptr<ModelBaseNoTpl> setup = GetWorkflowSetupModel();
  if (setup && ReadBool(*setup, kSettingAnalysisExists)) RunAnalysis(true);
  NotifyAnalysisUpdated();
}

// ---- host events --------------------------------------------------------------------------------

void CardyxDocument::OnAnalysisChannelDataChanged(std::uint32_t channel) {
  const auto c = static_cast<std::int32_t>(channel);
  // Changes on channels other than pressure and volume do not touch the results, so they start no
  // run.
  if (c == GetPressureChannel() || c == GetVolumeChannel()) RunAnalysis(true);
}

void CardyxDocument::ClearAnalysisOnHostChange(LONG_PTR) {
  std::shared_ptr<ModelBaseNoTpl> setup = GetWorkflowSetupModel();
  if (setup && ReadBool(*setup, kSettingAnalysisExists)) OnClearAnalysis();
}

void CardyxDocument::OnSourcesChanged(const HostSourcesChange* change) {
  if (change == nullptr || !internalChannels_ || !ready_ || change->count == 0 ||
      change->refs == nullptr)
    return;
  // Keeps this default when no source is set or the host cannot resolve it, so that ordinary
  // channels in the change list do not match it.
  HostChannelRef ecg;  // {0x80000000, 0}
  std::shared_ptr<ModelBaseNoTpl> setup = GetWorkflowSetupModel();
  const Qor::String* source = setup ? setup->GetStringSetting(kSettingQrsSource) : nullptr;
  if (source != nullptr && !source->IsEmpty()) {
    ComPtr<IHostEventSources> sources =
        QueryFace<IHostEventSources>(DataDocument(), IID_IHostEventSources);
    HostChannelRef resolved;
    if (sources && sources->ResolveEventSource(source->c_str(), &resolved) == S_OK)
      ecg = resolved;
  }
  const std::int32_t pressure = GetPressureChannel(), volume = GetVolumeChannel();
  // The first reference that concerns the pressure, the volume or the ECG source decides; the loop
  // then ends and later ones are not looked at.
  for (ULONG i = 0; i < change->count; ++i) {
    const HostChannelRef& ref = change->refs[i];
    const bool sourceChannel = (ref.channel == pressure || ref.channel == volume) && ref.kind != 4;
    // Kinds are compared only as to whether they are 4, so references of two other, different
    // kinds to the same channel still match.
    const bool ecgChannel = ref.channel == ecg.channel && (ref.kind == 4) == (ecg.kind == 4);
    if (!sourceChannel && !ecgChannel) continue;
    if (ecgChannel && !sourceChannel && ecgSourceLost_ == 0 && change->changeCode < 0)
      ecgSourceLost_ = 1;
    else
      ecgSourceLost_ = 0;
    break;
  }
  // Runs whether or not a reference matched. A loss noted above is reported to the user by this
  // run, provided its preconditions hold.
  RunAnalysis(true);
}

void CardyxDocument::RefreshPvaCalculation(std::uint32_t) {
  // Only the PVA relations are installed again. The loops already read are kept, and no pass over
  // the data is made.
  results_->InstallPvaCalculation();
  AddChangeFlags(kChangeAnalysisPass | kChangeLoopResults);
  NotifyViews();
  RefreshHostDisplay();
}

void CardyxDocument::SetDisplayLimit(const HostPosition* position) {
  // A null position becomes a default HostPosition, the same value ResetAnalysisLimits passes, so
  // both have the same effect.
  const HostPosition p = position != nullptr ? *position : HostPosition{};
  results_->SetDisplayLimit({p.offset, p.block});
  AddChangeFlags(kChangeAnalysisPass | kChangeLoopResults);
  NotifyViews();
  RefreshHostDisplay();
}

void CardyxDocument::ResetAnalysisLimits(LONG_PTR) {
  const HostPosition open;
  SetDisplayLimit(&open);
}

void CardyxDocument::FireHostDataEvent(WORD number, DWORD hint) {
  FireEvent(MakeRunTimeId(GuidIndexOf<KivDataEventGUID>(), number), hint);
}

}  // namespace Cardyx
