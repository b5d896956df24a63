// message_handlers.cpp — the document's handling of the calibration, loop-selection, regression
// and bolus-list commands, of its setting models' events 34, 36 and 37, and of two host events
// (a channel's units changed on the host's side; the user selected a loop event in the host).
//
// The handlers write settings and commit models; the models' events then bring the calibrators,
// the views and the analysis up to date. A calibration is applied by handing the host channel a
// new units conversion; no data is rewritten. The calibrations a step page commits are sent to
// the document again as commands, so a macro recording holds them; the echo ends because writing
// equal values makes the next commit a no-op.
#include "document/message_handlers.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <set>

#include "document/calibrators.h"
#include "document/cardyx_document.h"
#include "document/cuvette_saline_models.h"
#include "document/model_events.h"
#include "document/setting_ids.h"
#include "document/step_helpers.h"
#include "document/view_operations.h"
#include "foundation/branded_string.h"
#include "foundation/special_numbers.h"
#include "hostclient/command_messages.h"
#include "hostclient/host_commands.h"
#include "hostclient/module_state.h"
#include "hostclient/runtime_ids.h"
#include "hostclient/window_seams.h"
#include "platform/com/com_object.h"

namespace Cardyx {

namespace {

std::atomic<AddSelectionToCuvetteFn> g_addSelectionToCuvette{nullptr};
std::atomic<LaunchControlProgramFn> g_launchControlProgram{nullptr};
std::atomic<CreateTableViewManagerFn> g_createTableViewManager{nullptr};

using Commands::MsgData0;
using Commands::MsgData1;
using Commands::MsgData2;

constexpr std::int32_t kCuvetteViewNumber = 11;
constexpr DWORD kEchoEnumeratorKind = 0x80004004;
constexpr DWORD kNoLoopsBoxCode = 0x800B0039;
constexpr UINT kNoLoopsCaptionString = 463;
constexpr UINT kNoLoopsTextString = 464;
constexpr DWORD kScrollSelectionFlags = 0x801E0000;
constexpr double kMicro = 1e-6;
constexpr double kPerMicro = 1e6;
constexpr std::int32_t kSamplingStep = 4;
constexpr std::int32_t kOpenPosition = 0x7FFFFFFF;
// Change-flag bits of this file beside those of cardyx_document.h.
constexpr std::int32_t kChangeAnalysisTypeReset = 0x18;
constexpr DWORD kVolumeUnitsChangedHint = 0x100;

template <class I>
ComPtr<I> QueryFace(IUnknown* object, REFIID iid) {
  ComPtr<I> face;
  if (object == nullptr || FAILED(object->QueryInterface(iid, face.ReleaseAndGetVoidAddress())))
    return ComPtr<I>();
  return face;
}

bool WriteBool(ModelBaseNoTpl& model, int id, bool value) {
  return SetSettingValue<SettingType::kBool>(model, id, value, true);
}
bool WriteInt(ModelBaseNoTpl& model, int id, std::int32_t value) {
  return SetSettingValue<SettingType::kInt>(model, id, value, true);
}

char16_t FoldCase(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; }

// Whole-word equality ignoring the case of ASCII letters.
bool SameWord(const Qor::String& word, std::u16string_view expected) {
  const std::u16string_view text = word.View();
  if (text.size() != expected.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i)
    if (FoldCase(text[i]) != FoldCase(expected[i])) return false;
  return true;
}

std::int32_t IndexOfWord(const Qor::String& word, std::initializer_list<std::u16string_view> words) {
  std::int32_t index = 0;
  for (std::u16string_view w : words) {
    if (SameWord(word, w)) return index;
    ++index;
  }
  return -1;
}

Qor::String ModuleString(UINT id) { return LoadBrandedString(ModuleState::Instance(), id, true); }

// The first view of the container tree whose type is `typeId` (one reference), or null.
IDocView2* FindViewOfType(IHostViewContainer* container, std::int32_t typeId) {
  if (container == nullptr) return nullptr;
  LONG views = 0;
  if (SUCCEEDED(container->GetViewCount(&views))) {
    for (LONG i = 0; i < views; ++i) {
      IDocView2* view = nullptr;
      if (FAILED(container->GetView(i, &view)) || view == nullptr) continue;
      IDocViewClass* viewClass = nullptr;
      LONG id = 0;
      const bool match = SUCCEEDED(view->GetViewClass(&viewClass)) && viewClass != nullptr &&
                         SUCCEEDED(viewClass->GetTypeId(&id)) && id == typeId;
      if (viewClass != nullptr) viewClass->Release();
      if (match) return view;
      view->Release();
    }
  }
  LONG children = 0;
  if (FAILED(container->GetChildCount(&children))) return nullptr;
  for (LONG i = 0; i < children; ++i) {
    IHostViewContainer* child = nullptr;
    if (FAILED(container->GetChild(i, &child)) || child == nullptr) continue;
    IDocView2* found = FindViewOfType(child, typeId);
    child->Release();
    if (found != nullptr) return found;
  }
  return nullptr;
}

// A value-from-selection command: its channel (a set-up setting), model and the setters of its
// two points.
struct SelectionPoint {
  int channelSetting;
  int modelId;
  bool (*first)(ModelBaseNoTpl&, double);
  bool (*second)(ModelBaseNoTpl&, double);
};

}  // namespace

void SetAddSelectionToCuvetteSeam(AddSelectionToCuvetteFn fn) { g_addSelectionToCuvette.store(fn); }
AddSelectionToCuvetteFn GetAddSelectionToCuvetteSeam() { return g_addSelectionToCuvette.load(); }
void SetLaunchControlProgramSeam(LaunchControlProgramFn fn) { g_launchControlProgram.store(fn); }
bool LaunchControlProgram() {
  LaunchControlProgramFn launch = g_launchControlProgram.load();
  return launch != nullptr && launch();
}
void SetCreateTableViewManagerSeam(CreateTableViewManagerFn fn) {
  g_createTableViewManager.store(fn);
}

std::int32_t EspvrTypeOfWord(const Qor::String& word) {
  return IndexOfWord(word, {u"Linear", u"Quadratic", u"Perpendicular", u"Tangent"});
}
std::int32_t EdpvrTypeOfWord(const Qor::String& word) {
  return IndexOfWord(word, {u"Linear", u"Exponential"});
}

bool SameBolusValue(double a, double b) {
  if (a == b) return true;
  if (std::fabs(a) < 1e-32 && std::fabs(b) < 1e-32) return true;
  return std::fabs(a - b) / std::min(std::fabs(a), std::fabs(b)) < 1e-13;
}

// ---- values from the selection --------------------------------------------------------------

namespace {

void SetPointFromSelection(CardyxDocument& document, const SelectionPoint& target,
                           std::int32_t point) {
  std::shared_ptr<ModelBaseNoTpl> setup = document.GetWorkflowSetupModel();
  const std::int32_t* setting = setup ? setup->GetChannelSetting(target.channelSetting) : nullptr;
  if (setting == nullptr) return;
  const std::int32_t channel = UsableChannel(document, *setting);
  if (channel == kNoChannel || !HasSingleRecordSelection(document, channel)) return;
  HostPosition start, end;
  ReadSelectionRange(document.SelectionComponent(), start, end);
  // Recorded values in base units, the unit of the base-value settings, also while the channel
  // is calibrated.
  const double value = AverageChannelSelection(document.DataDocument(), channel, start.block,
                                               start.offset, end.offset, false);
  if (point != 0 && point != 1) return;
  std::shared_ptr<ModelBaseNoTpl> model = document.GetModel(target.modelId);
  if (!model) return;
  (point == 0 ? target.first : target.second)(*model, value);
  model->Commit();
}

}  // namespace

LONG CardyxDocument::OnSetPressureValueFromSel(std::int32_t point) {
  SetPointFromSelection(*this, {kSettingPressureChannel, kModelPressureCalib,
                                &SetPressureBase1Setting, &SetPressureBase2Setting},
                        point);
  return 0;
}
LONG CardyxDocument::OnSetConductanceValueFromSel(std::int32_t point) {
  SetPointFromSelection(*this, {kSettingVolumeChannel, kModelConductanceCalib,
                                &SetConductanceBase1Setting, &SetConductanceBase2Setting},
                        point);
  return 0;
}
LONG CardyxDocument::OnSetVolumeValueFromSel(std::int32_t point) {
  SetPointFromSelection(*this, {kSettingVolumeChannel, kModelVolumeCalib, &SetVolumeBase1Setting,
                                &SetVolumeBase2Setting},
                        point);
  return 0;
}
LONG CardyxDocument::OnSetPhaseValueFromSel(std::int32_t point) {
  SetPointFromSelection(*this, {kSettingPhaseChannel, kModelPhaseCalib, &SetPhaseBase1Setting,
                                &SetPhaseBase2Setting},
                        point);
  return 0;
}
LONG CardyxDocument::OnSetMagnitudeValueFromSel(std::int32_t point) {
  SetPointFromSelection(*this, {kSettingMagnitudeChannel, kModelMagnitudeCalib,
                                &SetMagnitudeBase1Setting, &SetMagnitudeBase2Setting},
                        point);
  return 0;
}

LONG CardyxDocument::OnSetKnownVolumeValueFromSel(std::int32_t point) {
  const std::int32_t volume = GetVolumeChannel();
  if (!HasSingleRecordSelection(*this, volume)) return 0;
  HostPosition start, end;
  ReadSelectionRange(SelectionComponent(), start, end);
  std::shared_ptr<ModelBaseNoTpl> setup = GetWorkflowSetupModel();
  if (setup && ReadInt(*setup, kSettingWorkflowKind) == 3) InstallAnalysisFormulas(true);

  double sumEd = 0.0, sumEs = 0.0;
  std::int32_t count = 0;
  const CalcType echoLoops = results_->Second().LoopType();
  ComPtr<IHostRecording> recording(Recording(), false);
  ComPtr<IUnknown> opened;
  ComPtr<IEnumEventEx> events;
  if (recording &&
      SUCCEEDED(recording->OpenEvents(kEchoEnumeratorKind, echoLoops.id, echoLoops.tag,
                                      kCalcKindEvents, start, end.offset, 0,
                                      opened.ReleaseAndGetAddressOf())) &&
      opened)
    events = QueryFace<IEnumEventEx>(opened.Get(), IID_IEnumEventEx);
  if (events) {
    for (;;) {
      CardyxEvent event{};
      LONG read = 0, next = 0;
      const HRESULT hr = events->Next(static_cast<LONG>(sizeof(CardyxEvent)), end.offset, &event,
                                      &read, &next);
      // An event delivered with the end of the record still counts.
      if (SUCCEEDED(hr) && read == 1 && event.status == 0) {
        sumEd += event.vmax;
        sumEs += event.vmin;
        ++count;
      }
      if (hr != S_OK || read == 0) break;
    }
  }
  // Every way out leaves the echo set without its calculations and runs the normal analysis.
  const std::int32_t pressure = GetPressureChannel();
  if (pressure != kNoChannel) results_->Second().RemoveAnalysisCalculations(pressure);
  if (!events) {
    RunAnalysis(true);
    return 0;
  }
  if (count == 0) {
    const Qor::String caption = ModuleString(kNoLoopsCaptionString);
    const Qor::String text = ModuleString(kNoLoopsTextString);
    ShowHostMessageBox(kNoLoopsBoxCode, text.c_str(), caption.c_str(), 0, 0, 0);
    RunAnalysis(true);
    return 0;
  }
  // The loops' volumes are what the analysis read of the channel; the base values are the
  // recorded signal in base units, as the selection handlers store them, whatever the prefix the
  // channel was recorded with or the conversion it shows.
  const ChannelDisplay display = GetChannelDisplay(volume);
  const double esv = display.AnalysisToRecordedBase(sumEs / count),
               edv = display.AnalysisToRecordedBase(sumEd / count), sv = edv - esv;
  std::shared_ptr<ModelBaseNoTpl> known = GetModel(kModelKnownVolumeCalib);
  if (known && (point == 0 || point == 1)) {
    const std::int32_t mode = ReadInt(*known, kSettingKnownVolumeMode);
    if (point == 0) {
      if (mode == 2)
        SetKnownVolumeBaseEdvSetting(*known, edv);
      else
        SetKnownVolumeBaseEsvSetting(*known, esv);
    } else {
      if (mode == 0)
        SetKnownVolumeBaseEdvSetting(*known, edv);
      else
        SetKnownVolumeBaseSvSetting(*known, sv);
    }
    known->Commit();
  }
  RunAnalysis(true);
  return 0;
}

// ---- cuvette selection, Data Pad --------------------------------------------------------------

LONG CardyxDocument::OnAddSelToCuvetteCalibration() {
  AddSelectionToCuvetteFn seam = g_addSelectionToCuvette.load();
  if (seam == nullptr) return 0;
  ComPtr<IHostViewContainer> container =
      QueryFace<IHostViewContainer>(HostDocument(), IID_IHostViewContainer);
  if (!container) return 0;
  IDocView2* view =
      FindViewOfType(container.Get(), static_cast<std::int32_t>(GetCardyxId(kCuvetteViewNumber)));
  if (view == nullptr) return 0;
  seam(view);
  view->Release();
  return 0;
}

// The message counts as handled whether or not the control program was found.
LONG CardyxDocument::OnOpenControlSoftware() {
  LaunchControlProgram();
  return 0;
}

DocumentTableViewManager* CardyxDocument::TableViewManager() {
  if (!tableViewManager_) {
    if (CreateTableViewManagerFn create = g_createTableViewManager.load())
      tableViewManager_ = create(*this);
  }
  return tableViewManager_.get();
}

IUnknown* CardyxDocument::GetTableViewManager() {
  DocumentTableViewManager* manager = DataDocument() != nullptr ? TableViewManager() : nullptr;
  IUnknown* object = manager != nullptr ? manager->ManagerObject() : nullptr;
  if (object != nullptr) object->AddRef();
  return object;
}

IUnknown* CardyxDocument::GetTableViewData() {
  DocumentTableViewManager* manager = DataDocument() != nullptr ? TableViewManager() : nullptr;
  IUnknown* object = manager != nullptr ? manager->DataObject() : nullptr;
  if (object != nullptr) object->AddRef();
  return object;
}

LONG CardyxDocument::OnCopyTableToDataPad() {
  const HCURSOR saved = WindowSeams::ShowWaitCursor();
  if (DataDocument() != nullptr) {
    if (DocumentTableViewManager* manager = TableViewManager()) manager->AddToDataPad(0);
  }
  RestoreSavedCursor(saved);
  return 0;
}

// ---- saline and cuvette calibrations ------------------------------------------------------------

namespace {

// A calibration's edit tried on a copy of its model first. Values the model's check refuses change
// nothing: the check's caption and message are shown in an error box, the command's refusal, and
// the answer is false. Otherwise the edit is made on the model and committed: true.
bool CommitCheckedEdit(ModelBaseNoTpl& model, const std::function<void(ModelBaseNoTpl&)>& edit) {
  std::shared_ptr<ModelBaseNoTpl> trial = CopyModel(model);
  if (!trial) return false;
  trial->CopyBoundSettingsFrom(model);
  trial->SnapshotModel();  // judged as an edit of the model as it is
  edit(*trial);
  const ModelStatus check = trial->ValidateSettings();
  if (check.failed) {
    constexpr DWORD kIconError = 0x10;  // MB_OK | MB_ICONERROR
    ShowDocumentMessageBox(check.message, check.caption, kIconError);
    return false;
  }
  edit(model);
  model.Commit();
  return true;
}

}  // namespace

bool CardyxDocument::ApplySalineCalibration(double parallelConductance) {
  std::shared_ptr<ModelBaseNoTpl> saline = GetModel(kModelSalineCalib);
  if (!saline) return false;
  // The volume channel is bound only to a calibration its model took.
  if (!CommitCheckedEdit(*saline, [&](ModelBaseNoTpl& m) {
        SetParallelConductanceSetting(m, parallelConductance);
        SetSalineEnabledSetting(m, true);
      }))
    return false;
  return RebindVolumeChannel();
}

bool CardyxDocument::DisableSalineCalibration() {
  std::shared_ptr<ModelBaseNoTpl> saline = GetModel(kModelSalineCalib);
  if (!saline) return false;
  SetSalineEnabledSetting(*saline, false);
  saline->Commit();
  return RebindVolumeChannel();
}

bool CardyxDocument::ApplyCuvetteCalibration(double slope, double intercept) {
  std::shared_ptr<ModelBaseNoTpl> cuvette = GetModel(kModelCuvetteCalib);
  if (!cuvette) return false;
  if (!CommitCheckedEdit(*cuvette, [&](ModelBaseNoTpl& m) {
        SetCuvetteEnabledSetting(m, true);
        SetCuvetteSlopeSetting(m, slope);
        SetCuvetteInterceptSetting(m, intercept);
      }))
    return false;
  return RebindVolumeChannel();
}

bool CardyxDocument::DisableCuvetteCalibration() {
  std::shared_ptr<ModelBaseNoTpl> cuvette = GetModel(kModelCuvetteCalib);
  if (!cuvette) return false;
  SetCuvetteEnabledSetting(*cuvette, false);
  cuvette->Commit();
  return RebindVolumeChannel();
}

namespace {

// Shows why the saline calibration cannot take effect, and switches it off when a page or view
// had switched it on; true when refused.
bool RefuseSalineCalibration(CardyxDocument& document) {
  constexpr UINT kCaption = 410;        // "Can't Apply Calibration"
  constexpr DWORD kIconError = 0x10;    // MB_OK | MB_ICONERROR
  const std::u16string text = SalineChannelRefusal(document);
  if (text.empty()) return false;
  ShowDocumentMessageBox(Qor::String(std::u16string_view(text)), ModuleString(kCaption),
                         kIconError);
  std::shared_ptr<ModelBaseNoTpl> saline = document.GetModel(kModelSalineCalib);
  if (saline && ReadBool(*saline, kSettingSalineApplied)) {
    SetSalineEnabledSetting(*saline, false);
    saline->Commit();
  }
  return true;
}

}  // namespace

LONG CardyxDocument::OnApplySalineCalibration(double parallelConductance) {
  if (IsSampling() || RefuseSalineCalibration(*this)) return 0;
  RebindKeepingRegressions([&] { return ApplySalineCalibration(parallelConductance); });
  return 0;
}
void CardyxDocument::TakeVolumeChannelChange() {
  // The calibrations of the volume chain that a new volume channel leaves meaningless switch
  // themselves off (their models observe the set-up model); the saline calibration stays on and
  // now takes its parallel volume off the new channel. It is checked again there, as applying
  // it is: a channel it cannot act on (no litres, or volumes all smaller than Vp) switches it
  // off with the reason shown.
  std::shared_ptr<ModelBaseNoTpl> saline = GetModel(kModelSalineCalib);
  if (saline && ReadBool(*saline, kSettingSalineApplied)) {
    if (RefuseSalineCalibration(*this)) return;  // switched off: its disabling re-binds
    if (const ModelStatus check = saline->CheckValues(); check.failed) {
      ShowDocumentMessageBox(check.message, check.caption, 0x10);
      SetSalineEnabledSetting(*saline, false);
      saline->Commit();
      return;
    }
  }
  if (volumeCalibrator_->IsApplied() || calibratedVolumeChannel_ != kNoChannel)
    RebindKeepingRegressions([this] { return RebindVolumeChannel(); });
}

LONG CardyxDocument::OnDisableSalineCalibration() {
  RebindKeepingRegressions([&] { return DisableSalineCalibration(); });
  return 0;
}
LONG CardyxDocument::OnApplyCuvetteCalibration(double slopeMicro, double interceptMicro) {
  // The message carries micro-units; the settings hold unprefixed values.
  RebindKeepingRegressions(
      [&] { return ApplyCuvetteCalibration(slopeMicro * kMicro, interceptMicro * kMicro); });
  return 0;
}
LONG CardyxDocument::OnDisableCuvetteCalibration() {
  RebindKeepingRegressions([&] { return DisableCuvetteCalibration(); });
  return 0;
}

bool CardyxDocument::RestoreFormerChannel(std::int32_t former, std::int32_t channel,
                                         CalibratorBase* calibrator) {
  if (former == kNoChannel || former == channel) return false;
  // A channel that took another role is bound by that role's calibration.
  if (former == GetVolumeChannel()) return RebindVolumeChannel();
  if (former == GetMagnitudeChannel()) return RebindMagnitudeChannel();
  if (former == GetPressureChannel()) return RebindPressureChannel();
  if (former == GetPhaseChannel()) return RebindPhaseChannel();
  ComPtr<IHostUnitsConversion> base(calibrator->GetChannelConversion(former), false);
  return base && HandChannelConversion(DataDocument(), former, base.Get());
}
bool CardyxDocument::RebindPressureChannel() {
  const std::int32_t channel = GetPressureChannel(), former = calibratedPressureChannel_;
  calibratedPressureChannel_ = pressureCalibrator_->IsApplied() ? channel : kNoChannel;
  const bool restored = RestoreFormerChannel(former, channel, pressureCalibrator_);
  return BindChannelUnits(DataDocument(), channel, pressureCalibrator_) || restored;
}
bool CardyxDocument::RebindVolumeChannel() {
  const std::int32_t channel = GetVolumeChannel(), former = calibratedVolumeChannel_;
  calibratedVolumeChannel_ = volumeCalibrator_->IsApplied() ? channel : kNoChannel;
  const bool restored = RestoreFormerChannel(former, channel, volumeCalibrator_);
  return BindChannelUnits(DataDocument(), channel, volumeCalibrator_) || restored;
}
bool CardyxDocument::RebindPhaseChannel() {
  const std::int32_t channel = GetPhaseChannel(), former = calibratedPhaseChannel_;
  calibratedPhaseChannel_ = phaseCalibrator_->IsApplied() ? channel : kNoChannel;
  const bool restored = RestoreFormerChannel(former, channel, phaseCalibrator_);
  if (channel == kNoChannel) return restored;
  return BindChannelUnits(DataDocument(), channel, phaseCalibrator_) || restored;
}
bool CardyxDocument::RebindMagnitudeChannel() {
  const std::int32_t channel = GetMagnitudeChannel(), former = calibratedMagnitudeChannel_;
  calibratedMagnitudeChannel_ = magnitudeCalibrator_->IsApplied() ? channel : kNoChannel;
  const bool restored = RestoreFormerChannel(former, channel, magnitudeCalibrator_);
  if (channel == kNoChannel) return restored;
  // A magnitude channel that is also the volume channel carries the volume calibration alone,
  // whichever was applied last: the volume chain starts from the raw signal, and a magnitude
  // conversion taken as its base (or the other way round) would give the channel a unit that
  // depends on the order of the two applies.
  if (channel == GetVolumeChannel()) return RebindVolumeChannel() || restored;
  return BindChannelUnits(DataDocument(), channel, magnitudeCalibrator_) || restored;
}

void CardyxDocument::ReapplyCalibrationForModel(int modelId) {
  switch (modelId) {
    case kModelPressureCalib:
      RebindKeepingRegressions([this] { return RebindPressureChannel(); });
      break;
    case kModelConductanceCalib:
    case kModelAlphaCalib:
    case kModelVolumeCalib:
    case kModelKnownVolumeCalib:
    case kModelRhoCalib:
      RebindKeepingRegressions([this] { return RebindVolumeChannel(); });
      break;
    case kModelPhaseCalib:
      RebindKeepingRegressions([this] { return RebindPhaseChannel(); });
      break;
    case kModelMagnitudeCalib:
      RebindKeepingRegressions([this] { return RebindMagnitudeChannel(); });
      break;
    case kModelLoopView:
      results_->InstallPvaCalculation();
      break;
    default:
      break;
  }
}

void CardyxDocument::OnModelApplied(ModelBaseNoTpl* model) {
  // A restored calibration is not applied anew: the channels keep the conversions the host
  // stored with them.
  if (model == nullptr || restoringSettings_) return;
  const int id = model->GetModelId();
  ReapplyCalibrationForModel(id);
  // The applied calibration goes to the document again as its command, so that a recording of
  // the commands holds it.
  if (id == kModelCuvetteCalib) {
    const MsgData2 message(270, ReadDouble(*model, kSettingCuvetteSlope) * kPerMicro,
                           ReadDouble(*model, kSettingCuvetteIntercept) * kPerMicro);
    SendNewMessage(message.Record(), 0);
  } else if (id == kModelSalineCalib) {
    const MsgData1 message(262, ReadDouble(*model, kSettingParallelVolume));
    SendNewMessage(message.Record(), 0);
  }
}

void CardyxDocument::OnModelDisabled(ModelBaseNoTpl* model) {
  if (model == nullptr || restoringSettings_) return;
  const int id = model->GetModelId();
  ReapplyCalibrationForModel(id);
  if (id == kModelCuvetteCalib) SendNewMessage(MsgData0(271).Record(), 0);
  if (id == kModelSalineCalib) SendNewMessage(MsgData0(263).Record(), 0);
}

// ---- regressions --------------------------------------------------------------------------------

namespace {

void WriteLoopView(CardyxDocument& document, const std::function<void(ModelBaseNoTpl&)>& write) {
  std::shared_ptr<ModelBaseNoTpl> loopView = document.GetModel(kModelLoopView);
  if (!loopView) return;
  write(*loopView);
  loopView->Commit();
}

}  // namespace

LONG CardyxDocument::OnShowESPVRegression(bool show) {
  WriteLoopView(*this, [&](ModelBaseNoTpl& m) { WriteBool(m, kSettingEspvrShown, show); });
  return 0;
}
LONG CardyxDocument::OnShowEDPVRegression(bool show) {
  WriteLoopView(*this, [&](ModelBaseNoTpl& m) { WriteBool(m, kSettingEdpvrShown, show); });
  return 0;
}
LONG CardyxDocument::OnSetESPVRegressionType(Qor::String word) {
  WriteLoopView(*this, [&](ModelBaseNoTpl& m) {
    const std::int32_t type = EspvrTypeOfWord(word);
    if (type >= 0) WriteInt(m, kSettingEspvrType, type);
    WriteInt(m, kSettingEndSystolicPoints, type == kEspvrTangent ? 1 : 0);
  });
  return 0;
}
LONG CardyxDocument::OnSetEDPVRegressionType(Qor::String word) {
  const std::int32_t type = EdpvrTypeOfWord(word);
  WriteLoopView(*this, [&](ModelBaseNoTpl& m) {
    if (type >= 0) WriteInt(m, kSettingEdpvrType, type);
  });
  return 0;
}
LONG CardyxDocument::OnSetShowESPointsType(Qor::String word) {
  const std::int32_t points = SameWord(word, u"TangentFitESPoints") ? 1 : 0;
  WriteLoopView(*this,
                [&](ModelBaseNoTpl& m) { WriteInt(m, kSettingEndSystolicPoints, points); });
  return 0;
}

// ---- loop selection -----------------------------------------------------------------------------

void CardyxDocument::SelectLoop(std::int32_t loopIndex) {
  std::shared_ptr<ModelBaseNoTpl> setup = GetWorkflowSetupModel();
  if (!setup) return;
  WriteInt(*setup, kSettingSelectedLoop, loopIndex);
  setup->Commit();
  NotifyViews();
}

LONG CardyxDocument::OnSelectLoop(std::int32_t loopIndex) {
  AddChangeFlags(kChangeLoopSelected);
  // Loop indices count every loop of the normal set, as NotifyViews bounds them.
  if (loopIndex < 0 || loopIndex >= results_->First().LoopCount()) loopIndex = -1;
  SelectLoop(loopIndex);
  return 0;
}

LONG CardyxDocument::OnTableRowSelected(std::uint32_t row) {
  // The row is a plain index of the results model's loop list, every loop counted.
  const std::int32_t loops = results_->First().LoopCount();
  if (loops <= 0 || row >= static_cast<std::uint32_t>(loops)) return 0;
  AddChangeFlags(kChangeTableRowSelected);
  SendNewMessage(MsgData1(268, static_cast<std::int32_t>(row)).Record(), 0);
  return 0;
}

void CardyxDocument::OnHostEventSelected(IUnknown* event) {
  ComPtr<IHostSelectedEvent> selected = QueryFace<IHostSelectedEvent>(event, IID_IHostSelectedEvent);
  LONG typeId = 0;
  if (!selected || FAILED(selected->GetEventTypeId(&typeId)) ||
      static_cast<DWORD>(typeId) != GetLoopEventTypeId())
    return;
  AddChangeFlags(kChangeHostLoopSelected);
  HostPosition position;
  ComPtr<IUnknown> data;
  if (SUCCEEDED(selected->GetEventData(data.ReleaseAndGetAddressOf())) && data) {
    ComPtr<IHostEventPlace> place = QueryFace<IHostEventPlace>(data.Get(), IID_IHostEventPlace);
    if (place) place->GetEventPosition(&position);
  }
  VChanData& loops = results_->First();
  const std::int32_t eventIndex = loops.EventIndexAt(position.block, position.offset);
  const std::int32_t loopIndex =
      loops.Stats() != nullptr && eventIndex >= 0 ? loops.LoopIndexOfEvent(eventIndex) : -1;
  // The host shows this loop already: the selection is not sent back to it.
  FollowHostLoopSelection([&] { SelectLoop(loopIndex); });
}

// ---- the saline bolus list ----------------------------------------------------------------------

LONG CardyxDocument::OnAddAnalyzedParallelConductance() {
  if (IsSampling()) return 0;
  double intercept = 0.0, slope = 0.0, rSquared = 0.0;
  if (!results_->FitSalineLine(intercept, slope, rSquared)) return 0;
  // The line is fitted to the analysis's volumes; the list holds litres.
  const double vp = ParallelConductanceFromFit(intercept, slope) *
                    GetChannelDisplay(GetVolumeChannel()).AnalysisToBase();
  if (std::isnan(vp)) return 0;
  std::shared_ptr<ModelBaseNoTpl> setup = GetWorkflowSetupModel();
  std::shared_ptr<ModelBaseNoTpl> saline = GetModel(kModelSalineCalib);
  std::shared_ptr<ModelBaseNoTpl> loopView = GetModel(kModelLoopView);
  if (!setup || !saline || !loopView) return 0;
  const DataPosition* start = setup->GetDataPositionSetting(kSettingRegionStart);
  const DataPosition* end = setup->GetDataPositionSetting(kSettingRegionEnd);
  const IndexSet* excluded = loopView->GetIndexSetSetting(kSettingExcludedLoops);
  const BolusList* list = saline->GetBolusListSetting(kSettingBoluses);
  if (start == nullptr || end == nullptr || excluded == nullptr || list == nullptr) return 0;
  BolusEntry entry;
  entry.value = vp;
  entry.a = start->tick;
  entry.b = start->record;
  entry.c = end->tick;
  entry.d = end->record;
  // Only the loops this analysis has: an exclusion kept from an analysis that found more loops
  // names none of these.
  const auto loops = static_cast<std::int64_t>(results_->First().LoopCount());
  for (const std::int32_t loop : *excluded)
    if (loop >= 0 && loop < loops) entry.indices.insert(loop);
  for (const BolusEntry& e : *list) {
    if (e.a == entry.a && e.b == entry.b && e.c == entry.c && e.d == entry.d &&
        SameBolusValue(e.value, entry.value) && e.indices == entry.indices)
      return 0;
  }
  const bool setHere = !bolusScrollSuppressed_;
  bolusScrollSuppressed_ = true;
  try {
    BolusList boluses = *list;
    boluses.push_back(entry);
    SetBolusListSetting(*saline, boluses);
    SetParallelConductanceSetting(*saline, vp);
    SetBolusSelectionSetting(*saline, IndexSet{static_cast<std::int32_t>(boluses.size() - 1)});
    saline->Commit();
  } catch (...) {
    if (setHere) bolusScrollSuppressed_ = false;
    throw;
  }
  if (setHere) bolusScrollSuppressed_ = false;
  return 0;
}

LONG CardyxDocument::OnRemoveParallelConductance(std::int32_t position) {
  if (IsSampling()) return 0;
  std::shared_ptr<ModelBaseNoTpl> saline = GetModel(kModelSalineCalib);
  const BolusList* list = saline ? saline->GetBolusListSetting(kSettingBoluses) : nullptr;
  if (list == nullptr || position < 1 || static_cast<std::size_t>(position) > list->size())
    return 0;
  BolusList boluses = *list;
  boluses.erase(boluses.begin() + (position - 1));
  SetBolusListSetting(*saline, boluses);
  SetBolusSelectionSetting(*saline, IndexSet{});
  SetParallelConductanceSetting(*saline, EmptyNumber());
  SetSalineEnabledSetting(*saline, false);
  saline->Commit();
  return 0;
}

LONG CardyxDocument::OnEditParallelConductance(std::int32_t position, double value) {
  if (IsSampling()) return 0;
  std::shared_ptr<ModelBaseNoTpl> saline = GetModel(kModelSalineCalib);
  const BolusList* list = saline ? saline->GetBolusListSetting(kSettingBoluses) : nullptr;
  if (list == nullptr || position < 1 || static_cast<std::size_t>(position) > list->size())
    return 0;
  // The value comes in the volume channel's unit; the list holds unprefixed values.
  const double factor = GetChannelDisplay(GetVolumeChannel()).unit.PrefixFactor();
  BolusList boluses = *list;
  BolusEntry& entry = boluses[static_cast<std::size_t>(position - 1)];
  entry.value = factor * value;
  entry.a = entry.b = entry.c = entry.d = kOpenPosition;
  entry.indices.clear();
  SetBolusListSetting(*saline, boluses);
  SetBolusSelectionSetting(*saline, IndexSet{position - 1});
  SetParallelConductanceSetting(*saline, entry.value);
  // A value the list's rule refuses is not kept: the list stays as it was.
  if (!saline->Commit() && saline->HasSnapshot()) saline->Revert();
  return 0;
}

void CardyxDocument::ShowBolusRegion(std::int32_t index) {
  std::shared_ptr<ModelBaseNoTpl> saline = GetModel(kModelSalineCalib);
  const BolusList* list = saline ? saline->GetBolusListSetting(kSettingBoluses) : nullptr;
  if (list == nullptr || index < 0 || static_cast<std::size_t>(index) >= list->size()) return;
  const BolusEntry entry = (*list)[static_cast<std::size_t>(index)];
  if (entry.a == entry.c && entry.b == entry.d) return;
  const HostPosition start{entry.a, entry.b}, end{entry.c, entry.d};
  const HostSelectionKind kind{kScrollSelectionFlags, 0, 0};
  if (ComPtr<IHostSelectionEdit> selection =
          QueryFace<IHostSelectionEdit>(SelectionComponent(), IID_IHostSelectionEdit)) {
    selection->SelectChannel(GetVolumeChannel(), HUGE_VAL, -HUGE_VAL);
    selection->SetTimeRange(start, end, &kind);
  }
  if (!bolusScrollSuppressed_) {
    ComPtr<IHostViewContainer> container =
        QueryFace<IHostViewContainer>(HostDocument(), IID_IHostViewContainer);
    IDocView2* view = FindViewOfType(container.Get(), static_cast<std::int32_t>(GetHostEventId2()));
    if (view != nullptr) {
      const HostPosition middle =
          start.block == end.block
              ? HostPosition{static_cast<LONG>((static_cast<std::int64_t>(start.offset) +
                                                end.offset) /
                                               2),
                             start.block}
              : start;
      if (ComPtr<IHostTraceScroll> scroll = QueryFace<IHostTraceScroll>(view, IID_IHostTraceScroll))
        scroll->ScrollToPosition(middle, &kind);
      view->Release();
    }
  }
  OnAnalyzeNow();
  std::shared_ptr<ModelBaseNoTpl> loopView = GetModel(kModelLoopView);
  if (!loopView) return;
  IndexSet excluded;
  excluded.insert(entry.indices.begin(), entry.indices.end());
  SetSettingValue<SettingType::kIndexSet>(*loopView, kSettingExcludedLoops, excluded, true);
  loopView->Commit();
}

// ---- model events -------------------------------------------------------------------------------

void CardyxDocument::OnModelChanged(const ModelChangedPayload* payload) {
  // A refused commit changes nothing the document acts on: its values are not committed.
  if (payload == nullptr || payload->model == nullptr || payload->refused != nullptr) return;
  // Restored values are not a user's edit: reading a stream selects no region, runs no analysis,
  // toggles nothing and opens no view. What they imply is taken up once the load is over
  // (TakeEffectOfSettings).
  if (restoringSettings_) return;
  ModelBaseNoTpl& model = *payload->model;
  const SettingIdSet& changed = payload->changed;
  if (changed.Test(kSettingBolusSelection)) {
    const IndexSet* selection = model.GetIndexSetSetting(kSettingBolusSelection);
    if (selection != nullptr && selection->size() == 1) ShowBolusRegion(*selection->begin());
  }
  if (changed.Test(kSettingWorkflowStep) || changed.Test(kSettingAnalysisType)) {
    std::shared_ptr<ModelBaseNoTpl> pane = GetModel(kModelWorkflowView);
    if (pane && ReadBool(*pane, kSettingAutoTile)) SendNewMessage(MsgData0(280).Record(), 0);
    UpdateCommandStates();
    std::shared_ptr<ModelBaseNoTpl> step = GetModel(kModelAnalysisStep);
    if (changed.Test(kSettingAnalysisType) && step && ReadInt(*step, kSettingAnalysisType) == 0) {
      // Back to baseline: the linear ESPVR over the per-beat points.
      WriteLoopView(*this, [](ModelBaseNoTpl& m) {
        WriteInt(m, kSettingEndSystolicPoints, 0);
        WriteInt(m, kSettingEspvrType, kEspvrLinear);
      });
      AddChangeFlags(kChangeAnalysisTypeReset);
      NotifyViews();
      RefreshHostDisplay();
    }
  }
  if (changed.Test(kSettingWorkflowStep)) {
    std::shared_ptr<ModelBaseNoTpl> setup = GetWorkflowSetupModel();
    const std::int32_t step = ReadInt(model, kSettingWorkflowStep);
    const bool online = setup && ReadBool(*setup, kSettingOnlineMode);
    if ((!online && step == kSamplingStep) || (online && step != kSamplingStep))
      ToggleOnlineMode(true);
  }
  if (changed.Test(kSettingWorkflowKind))
    RebindKeepingRegressions([this] { return RebindVolumeChannel(); });
  if (model.GetModelId() == kModelSetup && changed.Test(kSettingVolumeChannel))
    TakeVolumeChannelChange();
  if (changed.Test(kSettingExcludedLoops)) {
    const IndexSet* excluded = model.GetIndexSetSetting(kSettingExcludedLoops);
    results_->SetExcludedLoops(excluded != nullptr
                                   ? std::set<std::int32_t>(excluded->begin(), excluded->end())
                                   : std::set<std::int32_t>());
    AddChangeFlags(kChangeLoopResults);
    NotifyViews();
    RefreshHostDisplay();
  }
  if (changed.Test(kSettingEspvrType) || changed.Test(kSettingEdpvrType) ||
      changed.Test(kSettingEndSystolicPoints)) {
    AddChangeFlags(kChangeLoopResults);
    NotifyViews();
    RefreshHostDisplay();
  }
  if (changed.Test(kSettingSelectedLoop)) {
    AddChangeFlags(kChangeLoopSelected);
    NotifyViews();
  }
  if (changed.Test(kSettingGuidedWorkflow)) {
    UpdateCommandStates();
    if (!ReadBool(model, kSettingGuidedWorkflow)) {
      ComPtr<IHostViewContainer> container =
          QueryFace<IHostViewContainer>(HostDocument(), IID_IHostViewContainer);
      CloseWorkflowViews(container.Get(), false);
    }
  }
}

// ---- a channel's units changed on the host's side ----------------------------------------------

namespace {

void SwitchOff(CardyxDocument& document, int modelId, int settingId) {
  std::shared_ptr<ModelBaseNoTpl> model = document.GetModel(modelId);
  if (!model) return;
  WriteBool(*model, settingId, false);
  model->Commit();
}

}  // namespace

void CardyxDocument::OnChannelChanged(const HostChannelUnitsChange* change) {
  if (!ready_ || change == nullptr) return;
  const std::int32_t c = change->channel;
  const std::int32_t volume = GetVolumeChannel(), pressure = GetPressureChannel();
  // The calibrations switched off re-bind their channels; the analysis runs once, below.
  ReanalysisHold hold(*this);
  if (c == volume && !volumeCalibrator_->IsCalibrationCurrent(c)) {
    volumeCalibrator_->EraseChannelConversion(c);
    volumeCalibrator_->CaptureBaseConversion(c);
    if (volumeCalibrator_->IsApplied()) {
      SwitchOff(*this, kModelCuvetteCalib, kSettingCuvetteApplied);
      SwitchOff(*this, kModelSalineCalib, kSettingSalineApplied);
      SwitchOff(*this, kModelConductanceCalib, kSettingConductanceApplied);
      SwitchOff(*this, kModelVolumeCalib, kSettingVolumeApplied);
      SwitchOff(*this, kModelAlphaCalib, kSettingAlphaApplied);
      SwitchOff(*this, kModelKnownVolumeCalib, kSettingKnownVolumeApplied);
      SwitchOff(*this, kModelRhoCalib, kSettingRhoApplied);
    }
  }
  const struct {
    CalibratorBase* calibrator;
    std::int32_t channel;
    int modelId, appliedSetting;
  } others[] = {{pressureCalibrator_, pressure, kModelPressureCalib, kSettingPressureApplied},
                {phaseCalibrator_, GetPhaseChannel(), kModelPhaseCalib, kSettingPhaseApplied},
                {magnitudeCalibrator_, GetMagnitudeChannel(), kModelMagnitudeCalib,
                 kSettingMagnitudeApplied}};
  for (const auto& o : others) {
    if (c != o.channel || o.calibrator->IsCalibrationCurrent(c)) continue;
    o.calibrator->EraseChannelConversion(c);
    std::shared_ptr<ModelBaseNoTpl> model = GetModel(o.modelId);
    if (model && ReadBool(*model, o.appliedSetting)) SwitchOff(*this, o.modelId, o.appliedSetting);
  }
  const bool rebound = hold.Release();
  if (c == pressure) {
    RunAnalysis(true);
  } else if (c == volume) {
    FireEvent(GetCardyxId(kViewsRefreshEvent), kVolumeUnitsChangedHint);
    RunAnalysis(true);
  } else if (rebound) {
    RunAnalysis(true);
  }
}

}  // namespace Cardyx
