#include "document/cardyx_document.h"

#include "analysis/pva_formula.h"
#include "document/calibrators.h"
#include "document/document_pictures.h"
#include "document/message_handlers.h"
#include "document/model_events.h"
#include "document/setting_ids.h"
#include "document/step_helpers.h"
#include "foundation/prefixed_unit.h"
#include "hostclient/command_messages.h"
#include "hostclient/document_class.h"
#include "hostclient/host_commands.h"
#include "hostclient/host_services.h"
#include "hostclient/run_interfaces.h"
#include "hostclient/runtime_ids.h"
#include "hostclient/units_conversion.h"
#include "hostclient/units_map.h"
#include "hostclient/window_seams.h"
#include "platform/base/utf.h"
#include "platform/com/bstr.h"
#include "platform/com/com_object.h"

namespace Cardyx {

namespace {

const DWORD* DocumentReadyEventId() {
  static const DWORD id = kHostDocumentReadyEvent;
  return &id;
}
const DWORD* HostStateEventId() {
  static const DWORD id = kHostStateEvent;
  return &id;
}
// Host data event 4: the recording's data changed; the views refresh.
const DWORD* HostDataChangedEventId() { return RunTimeIdPointer<KivDataEventGUID, 4>(); }

constexpr UINT kIconWarning = 0x00000030;  // MB_ICONWARNING

// The analysis manager's requests.
const DWORD* AnalysisManagerReportEventId() {
  return RunTimeIdPointer<AnalysisManagerGUID, kAnalysisManagerReportEvent>();
}
const DWORD* AnalysisManagerClearEventId() {
  return RunTimeIdPointer<AnalysisManagerGUID, kAnalysisManagerClearEvent>();
}
const DWORD* AnalysisManagerReapplyEventId() {
  return RunTimeIdPointer<AnalysisManagerGUID, kAnalysisManagerReapplyEvent>();
}

const DWORD* RestoreUnitsEventId() {
  static const DWORD id = kHostRestoreUnitsEvent;
  return &id;
}

// The document GUID's run-time id n, kept in a static for the event table.
template <WORD N>
const DWORD* CardyxIdPointer() {
  static const DWORD id = GetCardyxId(N);
  return &id;
}

using Doc = CardyxDocument;
using Commands::OnCommandMessage;

}  // namespace

EventTableEntry CardyxDocument::kivEventTable[] = {
    EventTableHeader(),
    OnObserverEvent<Doc, LONG_PTR>(&DocumentReadyEventId, &Doc::OnDocumentOpened),
    OnObserverEvent<Doc, LONG_PTR>(&RestoreUnitsEventId, &Doc::RestoreUncalibratedUnits),
    OnObserverEvent<Doc, LONG_PTR>(&HostStateEventId, &Doc::OnHostStateEvent),
    OnObserverEvent<Doc, LONG_PTR>(&HostDataChangedEventId, &Doc::OnHostDataChanged),
    OnObserverEvent<Doc, LONG_PTR>(&RunTimeIdPointer<KivDataEventGUID, 16>,
                                   &Doc::ClearAnalysisOnHostChange),
    OnObserverEvent<Doc, LONG_PTR>(&RunTimeIdPointer<KivDataEventGUID, 14>,
                                   &Doc::ClearAnalysisOnHostChange),
    OnObserverEvent<Doc, std::uint32_t>(&RunTimeIdPointer<KivDataEventGUID, 20>,
                                        &Doc::OnAnalysisChannelDataChanged),
    OnObserverEvent<Doc, std::uint32_t>(&RunTimeIdPointer<KivDataEventGUID, 22>,
                                        &Doc::OnAnalysisChannelDataChanged),
    OnObserverEvent<Doc, std::uint32_t>(&RunTimeIdPointer<KivDataCalcEventGUID, 16>,
                                        &Doc::RefreshPvaCalculation),
    OnObserverEvent<Doc, ModelBaseNoTpl*>(&ModelAppliedEventIdPointer, &Doc::OnModelApplied),
    OnObserverEvent<Doc, ModelBaseNoTpl*>(&ModelDisabledEventIdPointer, &Doc::OnModelDisabled),
    OnObserverEvent<Doc, const ModelChangedPayload*>(&ModelChangedEventIdPointer,
                                                     &Doc::OnModelChanged),
    OnCommand<Doc>(&CardyxIdPointer<31>, &Doc::ShowWorkflowPane),
    OnCommandUpdate<Doc>(&CardyxIdPointer<31>, &Doc::OnUpdateWorkflowCommand),
    OnCommand<Doc>(&CardyxIdPointer<13>, &Doc::OpenSettingsDialog),
    OnCommandUpdate<Doc>(&CardyxIdPointer<13>, &Doc::OnUpdateSettingsCommand),
    OnCommand<Doc>(&CardyxIdPointer<32>, &Doc::OnWorkflowModeCommand),
    OnCommandUpdate<Doc>(&CardyxIdPointer<32>, &Doc::OnUpdateWorkflowModeCommand),
    OnCommand<Doc>(&CardyxIdPointer<15>, &Doc::OnLoopViewCommand),
    OnCommand<Doc>(&CardyxIdPointer<14>, &Doc::OnHemodynamicsTableCommand),
    OnCommand<Doc>(&CardyxIdPointer<23>, &Doc::OnPrswPlotCommand),
    OnCommand<Doc>(&CardyxIdPointer<24>, &Doc::OnDpdtPlotCommand),
    OnCommand<Doc>(&CardyxIdPointer<27>, &Doc::OnSalineCalibrationCommand),
    OnCommand<Doc>(&CardyxIdPointer<25>, &Doc::OnPvaEdvPlotCommand),
    OnCommand<Doc>(&CardyxIdPointer<26>, &Doc::OnPvaEspPlotCommand),
    OnCommand<Doc>(&CardyxIdPointer<28>, &Doc::OnCuvetteCalibrationCommand),
    OnCommandUpdate<Doc>(&CardyxIdPointer<22>, &Doc::OnUpdatePlotsMenu),
    OnCommand<Doc>(&CardyxIdPointer<17>, &Doc::OnShowLoopMarkersCommand),
    OnCommandUpdate<Doc>(&CardyxIdPointer<17>, &Doc::OnUpdateShowLoopMarkersCommand),
    OnMessage<Doc>(&CardyxIdPointer<261>, 0xFFFF, &Doc::OnToggleEventMarkers),
    OnCommand<Doc>(&CardyxIdPointer<19>, &Doc::OnOnlineModeCommand),
    OnCommandUpdate<Doc>(&CardyxIdPointer<19>, &Doc::OnUpdateOnlineModeCommand),
    OnMessage<Doc>(&CardyxIdPointer<260>, 0xFFFF, &Doc::OnToggleOnlineMode),
    OnCommand<Doc>(&CardyxIdPointer<21>, &Doc::OnAnalyzeCommand),
    OnCommandUpdate<Doc>(&CardyxIdPointer<21>, &Doc::OnUpdateAnalyzeCommand),
    OnMessage<Doc>(&CardyxIdPointer<257>, 0xFFFF, &Doc::OnAnalyzeNow),
    OnCommand<Doc>(&CardyxIdPointer<20>, &Doc::OnClearAnalysisCommand),
    OnCommandUpdate<Doc>(&CardyxIdPointer<20>, &Doc::OnUpdateAnalysisRegionCommand),
    OnMessage<Doc>(&CardyxIdPointer<258>, 0xFFFF, &Doc::OnClearAnalysis),
    OnCommand<Doc>(&CardyxIdPointer<18>, &Doc::OnReselectCommand),
    OnCommandUpdate<Doc>(&CardyxIdPointer<18>, &Doc::OnUpdateAnalysisRegionCommand),
    OnMessage<Doc>(&CardyxIdPointer<259>, 0xFFFF, &Doc::OnReselectAnalyzedRegion),
    OnCommandMessage<Doc>(&CardyxIdPointer<262>, &Doc::OnApplySalineCalibration),
    OnCommandMessage<Doc>(&CardyxIdPointer<263>, &Doc::OnDisableSalineCalibration),
    OnCommandMessage<Doc>(&CardyxIdPointer<270>, &Doc::OnApplyCuvetteCalibration),
    OnCommandMessage<Doc>(&CardyxIdPointer<271>, &Doc::OnDisableCuvetteCalibration),
    OnCommandMessage<Doc>(&CardyxIdPointer<264>, &Doc::OnShowESPVRegression),
    OnCommandMessage<Doc>(&CardyxIdPointer<265>, &Doc::OnShowEDPVRegression),
    OnCommandMessage<Doc>(&CardyxIdPointer<266>, &Doc::OnSetESPVRegressionType),
    OnCommandMessage<Doc>(&CardyxIdPointer<267>, &Doc::OnSetEDPVRegressionType),
    OnCommandMessage<Doc>(&CardyxIdPointer<256>, &Doc::OnAddSelToCuvetteCalibration),
    OnCommandMessage<Doc>(&CardyxIdPointer<268>, &Doc::OnSelectLoop),
    OnCommandMessage<Doc>(&CardyxIdPointer<269>, &Doc::OnTableRowSelected),
    OnCommandMessage<Doc>(&CardyxIdPointer<272>, &Doc::OnCopyTableToDataPad),
    OnCommandMessage<Doc>(&CardyxIdPointer<273>, &Doc::OnSetPressureValueFromSel),
    OnCommandMessage<Doc>(&CardyxIdPointer<274>, &Doc::OnSetConductanceValueFromSel),
    OnCommandMessage<Doc>(&CardyxIdPointer<276>, &Doc::OnOpenSettings),
    OnCommandMessage<Doc>(&CardyxIdPointer<280>, &Doc::OnArrangeViews),
    OnCommandMessage<Doc>(&CardyxIdPointer<281>, &Doc::OnAddAnalyzedParallelConductance),
    OnCommandMessage<Doc>(&CardyxIdPointer<282>, &Doc::OnRemoveParallelConductance),
    OnCommandMessage<Doc>(&CardyxIdPointer<285>, &Doc::OnEditParallelConductance),
    OnCommandMessage<Doc>(&CardyxIdPointer<283>, &Doc::OnSetVolumeValueFromSel),
    OnCommandMessage<Doc>(&CardyxIdPointer<288>, &Doc::OnSetPhaseValueFromSel),
    OnCommandMessage<Doc>(&CardyxIdPointer<289>, &Doc::OnSetMagnitudeValueFromSel),
    OnCommandMessage<Doc>(&CardyxIdPointer<284>, &Doc::OnOpenControlSoftware),
    OnCommandMessage<Doc>(&CardyxIdPointer<286>, &Doc::OnSetKnownVolumeValueFromSel),
    OnCommandMessage<Doc>(&CardyxIdPointer<287>, &Doc::OnSetShowESPointsType),
    OnObserverEvent<Doc, IUnknown*>(&RunTimeIdPointer<KivDataEventGUID, 44>,
                                    &Doc::OnHostEventSelected),
    OnObserverEvent<Doc, const HostPosition*>(&RunTimeIdPointer<KivRegionEventGUID, 12>,
                                              &Doc::SetDisplayLimit),
    OnObserverEvent<Doc, LONG_PTR>(&RunTimeIdPointer<KivRegionEventGUID, 13>,
                                   &Doc::ResetAnalysisLimits),
    OnObserverEvent<Doc, const HostSourcesChange*>(&RunTimeIdPointer<KivDataEventGUID, 51>,
                                                   &Doc::OnSourcesChanged),
    OnObserverEvent<Doc, const HostChannelUnitsChange*>(&RunTimeIdPointer<KivDataEventGUID, 34>,
                                                        &Doc::OnChannelChanged),
    OnPopupBuild<Doc>(&CardyxIdPointer<22>, &Doc::OnBuildPlotsMenu),
    OnPopupItem<Doc>(&CardyxIdPointer<22>, &Doc::OnPlotsMenuItem),
    OnObserverEvent<Doc, std::uint32_t>(&AnalysisManagerReportEventId,
                                        &Doc::OnAnalysisManagerReportRange),
    OnObserverEvent<Doc, std::uint32_t>(&AnalysisManagerClearEventId,
                                        &Doc::OnAnalysisManagerClearEvent),
    OnObserverEvent<Doc, std::uint32_t>(&AnalysisManagerReapplyEventId,
                                        &Doc::OnAnalysisManagerReapplyEvent),
    EventTableEnd()};

CardyxDocument::CardyxDocument(IUnknown* site, KivDocumentClassBase* classObject, DWORD flags)
    : TrellChildDocument(site, classObject, flags) {
  models_.reserve(8);
  models_.max_load_factor(1.0f);
  // Model 1 first; the results model reads the live models through the reader.
  CreateModel(kModelSetup);
  resultsHost_ = std::make_unique<HostResultsAdapter>(DataDocument());
  settingsReader_ = std::make_unique<ModelSettingsReader>(*this);
  results_ = new CardyxData(resultsHost_.get(), settingsReader_.get());
  results_->AddRef();
  results_->SetPvaFormulaBuilder(MakePvaFormulaBuilder(*settingsReader_));
  results_->SetParameterUnitNamer([this](int parameter) {
    return std::u16string(
        GetParameterUnit(*this, static_cast<std::uint32_t>(parameter)).ToString().View());
  });
  // The calibrators take their models in order (3, 11, 5, 6, 10, 14, 19; 2; 15; 16).
  CreateCalibrators();
  // The host keeps the results model with the recording's data.
  SetResultsAsChildData(true);
}

CardyxDocument::~CardyxDocument() {
  SetResultsAsChildData(false);
  // The results model may outlive the document (the host holds it): it no longer asks it.
  if (results_ != nullptr) results_->SetParameterUnitNamer(nullptr);
  // A model shared by someone else lives on: it must not keep the document as an observer.
  for (auto& [id, model] : models_)
    static_cast<ISubject*>(model.get())->Detach(static_cast<IObserver*>(this));
  models_.clear();
  ReleaseSettingsObjects();
  DeleteCalibrators();
  if (results_ != nullptr) results_->Release();
  results_ = nullptr;
}

// ---- menus --------------------------------------------------------------------------------------

namespace {

// One menu entry of the document class, in creation order.
struct MenuEntry {
  enum Kind { kPlain, kSubmenu, kSeparator, kCommand } kind;
  const char16_t* path;
  WORD command;  // number of the document GUID's run-time id (commands)
  UINT text;     // string resource id
  UINT image;    // PNG resource id, 0 without
  DWORD flags;   // the host's display flags
};

constexpr MenuEntry kMenuEntries[] = {
    {MenuEntry::kPlain, u"Cardyx", 0, 0, 0, 56},
    {MenuEntry::kSubmenu, u"Cardyx^EXTENSION|", 0, 2010, 0, 2},
    {MenuEntry::kCommand, u"Cardyx|Workflow", 31, 2160, 0, 2},
    {MenuEntry::kSeparator, u"Cardyx|-", 0, 0, 0, 2},
    {MenuEntry::kCommand, u"Cardyx|Settings...", 13, 2020, 114, 10},
    {MenuEntry::kSeparator, u"Cardyx|-", 0, 0, 0, 2},
    {MenuEntry::kCommand, u"Cardyx^EXTENSION|CardyxA^VIEWS", 15, 2030, 117, 10},
    {MenuEntry::kCommand, u"Cardyx^EXTENSION|CardyxPlots^VIEWS", 22, 2150, 120, 0x208},
    {MenuEntry::kCommand, u"Cardyx^EXTENSION|CardyxH^VIEWS", 14, 2050, 115, 10},
    {MenuEntry::kSeparator, u"Cardyx|-", 0, 0, 0, 2},
    {MenuEntry::kCommand, u"Cardyx^EXTENSION|CardyxSaline^CALIBRATIONS", 27, 2110, 116, 2},
    {MenuEntry::kCommand, u"Cardyx^EXTENSION|CardyxCuvette^CALIBRATIONS", 28, 140, 116, 2},
    {MenuEntry::kSeparator, u"Cardyx|-", 0, 0, 0, 2},
    {MenuEntry::kCommand, u"Cardyx^EXTENSION|CardyxPRSW^PLOTS", 23, 2040, 116, 2},
    {MenuEntry::kCommand, u"Cardyx^EXTENSION|CardyxdPdT^PLOTS", 24, 2120, 116, 2},
    {MenuEntry::kCommand, u"Cardyx^EXTENSION|CardyxPvaEdv^PLOTS", 25, 2130, 116, 2},
    {MenuEntry::kCommand, u"Cardyx^EXTENSION|CardyxPvaEsp^PLOTS", 26, 2140, 116, 2},
    {MenuEntry::kSeparator, u"Cardyx|-", 0, 0, 0, 2},
    {MenuEntry::kCommand, u"Cardyx|Show Loop Markers^ONLINE", 17, 2070, 0, 2},
    {MenuEntry::kCommand, u"Cardyx|Online Mode^ONLINE", 19, 2080, 0, 2},
    {MenuEntry::kSeparator, u"Cardyx|-", 0, 0, 0, 2},
    {MenuEntry::kCommand, u"Cardyx|Reselect^ANALYZE", 18, 2090, 0, 2},
    {MenuEntry::kCommand, u"Cardyx|Clear Analysis^ANALYZE", 20, 2100, 0, 2},
    {MenuEntry::kCommand, u"Cardyx|Analyze^ANALYZE", 21, 2060, 112, 10},
    {MenuEntry::kSeparator, u"Cardyx|-", 0, 0, 0, 2},
    {MenuEntry::kCommand, u"Cardyx|Workflow Mode...", 32, 2170, 0, 2},
};

constexpr const char16_t* kModuleKey = u"Cardyx";

// Hands a created entry to the registrar; a non-zero state word marks the pair changed.
void AddMenuEntry(KivCommandRegistrarPair* pair, IKivCommand* entry) {
  if (entry == nullptr) return;
  if (pair->registrar != nullptr) pair->registrar->AddCommand(entry);
  ComPtr<IKivCommandDisplay> display;
  DWORD state = 0;
  if (SUCCEEDED(
          entry->QueryInterface(IID_IKivCommandDisplay, display.ReleaseAndGetVoidAddress())) &&
      display && SUCCEEDED(display->GetState(&state)) && state != 0)
    pair->flag = 1;
  entry->Release();
}

}  // namespace

void CardyxDocument::InstallMenus(KivCommandRegistrarPair* pair) {
  if (pair == nullptr) return;
  for (const MenuEntry& e : kMenuEntries) {
    IKivCommand* entry = nullptr;
    switch (e.kind) {
      case MenuEntry::kPlain:
        try {
          if (IKivMenuService* factory = GetHostMenuService())
            factory->CreateMenuEntry(0, e.flags, e.path, kModuleKey, &entry);
        } catch (...) {
          entry = nullptr;
        }
        break;
      case MenuEntry::kSubmenu:
        CreateMenuCommandNoId(&entry, e.text, e.path);
        break;
      case MenuEntry::kSeparator:
        CreateMenuSeparator(&entry, e.path);
        break;
      case MenuEntry::kCommand: {
        // Every command carries its full run-time id: the event table holds run-time ids only.
        const DWORD id = GetCardyxId(e.command);
        CreateMenuCommand(&entry, id, e.text, e.path, id, e.flags, e.image, nullptr,
                          e.image != 0 ? kModuleKey : u"", u"");
        break;
      }
    }
    AddMenuEntry(pair, entry);
  }
}

HRESULT CardyxDocument::QueryInterface(REFIID iid, void** out) {
  if (out == nullptr) return E_POINTER;
  if (iid == IID_ICardyxDocInterface) {
    *out = static_cast<ICardyxDocInterface*>(this);
    AddRef();
    return S_OK;
  }
  if (iid == IID_IModulePictures) {
    *out = static_cast<IModulePictures*>(this);
    AddRef();
    return S_OK;
  }
  if (iid == IID_ICardyxSettingsText) {
    *out = static_cast<ICardyxSettingsText*>(this);
    AddRef();
    return S_OK;
  }
  if (iid == IID_ICardyxDocumentScript) {
    *out = static_cast<ICardyxDocumentScript*>(this);
    AddRef();
    return S_OK;
  }
  if (iid == IID_IOnlineDataSink || iid == IID_IOnlineDataSinkBase) {
    *out = static_cast<IOnlineDataSink*>(this);
    AddRef();
    return S_OK;
  }
  return KivDocument::QueryInterface(iid, out);
}

HRESULT CardyxDocument::ShowPicture(LPCWSTR name, HWND parent, LONG width, LONG height,
                                   LPCWSTR options, IUnknown** picture) {
  return MakeDocumentPicture(*this, name, parent, width, height, options, picture);
}

// ---- models -------------------------------------------------------------------------------------

std::shared_ptr<ModelBaseNoTpl> CardyxDocument::CreateModel(int modelId) {
  ModelClassObjBase* classObject = FindModelClassObject(modelId);
  if (classObject == nullptr) return nullptr;
  std::shared_ptr<ModelBaseNoTpl> model = classObject->CreateModel(*this);
  models_[modelId] = model;
  static_cast<ISubject*>(model.get())->Attach(static_cast<IObserver*>(this));
  return model;
}

std::shared_ptr<ModelBaseNoTpl> CardyxDocument::GetModel(int modelId) {
  auto found = models_.find(modelId);
  if (found != models_.end()) return found->second;
  return CreateModel(modelId);
}

std::shared_ptr<ModelBaseNoTpl> CardyxDocument::GetWorkflowSetupModel() {
  auto found = models_.find(kModelSetup);
  return found != models_.end() ? found->second : nullptr;
}

std::int32_t CardyxDocument::SetupChannel(int settingId) {
  std::shared_ptr<ModelBaseNoTpl> setup = GetWorkflowSetupModel();
  const std::int32_t* channel = setup ? setup->GetChannelSetting(settingId) : nullptr;
  return channel != nullptr ? UsableChannel(*this, *channel) : kNoChannel;
}

std::int32_t CardyxDocument::GetPressureChannel() { return SetupChannel(kSettingPressureChannel); }
std::int32_t CardyxDocument::GetVolumeChannel() { return SetupChannel(kSettingVolumeChannel); }
std::int32_t CardyxDocument::GetPhaseChannel() { return SetupChannel(kSettingPhaseChannel); }
std::int32_t CardyxDocument::GetMagnitudeChannel() {
  return SetupChannel(kSettingMagnitudeChannel);
}

// ---- host data ----------------------------------------------------------------------------------

IHostRecording* CardyxDocument::Recording() {
  ITrellDataDocument* data = DataDocument();
  if (data == nullptr) return nullptr;
  void* recording = nullptr;
  if (FAILED(data->QueryInterface(IID_IHostRecording, &recording))) return nullptr;
  return static_cast<IHostRecording*>(recording);
}

std::int32_t CardyxDocument::GetChannelCount() {
  ComPtr<IHostRecording> recording(Recording(), false);
  LONG count = 0;
  if (!recording || FAILED(recording->GetChannelCount(0, &count))) return 0;
  return count;
}

bool CardyxDocument::RecordLengths(std::vector<std::int64_t>* lengths) {
  ComPtr<IHostRecording> recording(Recording(), false);
  LONG records = 0;
  if (!recording || FAILED(recording->GetRecordCount(&records)) || records < 0) return false;
  lengths->clear();
  for (LONG r = 0; r < records; ++r) {
    LONG ticks = 0;
    if (FAILED(recording->GetRecordLength(r, &ticks))) return false;
    lengths->push_back(ticks);
  }
  return true;
}

std::string CardyxDocument::EventSourceRefusal(std::u16string_view text) {
  ITrellDataDocument* data = DataDocument();
  if (data == nullptr) return {};
  ComPtr<IHostEventSources> sources;
  if (FAILED(data->QueryInterface(IID_IHostEventSources, sources.ReleaseAndGetVoidAddress())) ||
      !sources)
    return {};
  const std::u16string whole(text);
  BSTR reason = nullptr;
  if (sources->CheckEventSource(whole.c_str(), &reason) != S_FALSE) {
    SysFreeString(reason);
    return {};
  }
  std::string why = reason != nullptr
                        ? Utf16ToUtf8(std::u16string_view(reason, SysStringLen(reason)))
                        : std::string();
  SysFreeString(reason);
  return why.empty() ? std::string("the host refuses it") : why;
}

bool CardyxDocument::IsChannelAvailable(std::int32_t channel, std::int32_t kind) {
  if (kind != 4 && channel == kNoChannel) return false;
  if (DataDocument() == nullptr) return true;
  if (analysedChannel_ == kNoChannel) return false;
  // The channels whose calculations read the analysed channel. A call that fails is no evidence
  // of a dependency: the answer is then false, as the set-up model's check and the settings
  // dialog must agree.
  ComPtr<IHostChannelDependents> dependents;
  if (FAILED(DataDocument()->QueryInterface(IID_IHostChannelDependents,
                                            dependents.ReleaseAndGetVoidAddress())) ||
      !dependents)
    return false;
  HostChannelSet first, second;
  if (FAILED(dependents->GetChannelSets(0, analysedChannel_, 0xFFFF, &first, &second)))
    return false;
  return HostChannelSetHas(kind == 4 ? second : first, channel);
}

IHostUnitsConversion* CardyxDocument::GetChannelUnitsConversion(std::int32_t channel) {
  if (channel < 0) return nullptr;
  ComPtr<IHostRecording> recording(Recording(), false);
  if (!recording) return nullptr;
  std::int32_t block = 0;
  std::shared_ptr<ModelBaseNoTpl> setup = GetWorkflowSetupModel();
  if (setup) {
    const bool* exists = setup->GetBoolSetting(kSettingAnalysisExists);
    const DataPosition* start = setup->GetDataPositionSetting(kSettingRegionStart);
    if (exists != nullptr && *exists && start != nullptr) block = start->record;
  }
  LONG blocks = 0;
  if (FAILED(recording->GetRecordCount(&blocks)) || block < 0 || block >= blocks) return nullptr;
  IHostUnitsConversion* conversion = nullptr;
  if (recording->GetUnitsConversion(channel, block, &conversion) != S_OK) return nullptr;
  return conversion;
}

CardyxDocument::ChannelDisplay CardyxDocument::GetChannelDisplay(std::int32_t channel) {
  ChannelDisplay display;
  ComPtr<IHostUnitsConversion> conversion(GetChannelUnitsConversion(channel), false);
  if (!conversion) return display;
  ComPtr<IHostUnitsConversionEx> query;
  UnitsInputDescription input;
  UnitsOutputSide output;
  BSTR inputUnit = nullptr, outputUnit = nullptr;
  const bool queried =
      SUCCEEDED(conversion->QueryInterface(IID_IHostUnitsConversionEx,
                                           query.ReleaseAndGetVoidAddress())) &&
      query && SUCCEEDED(query->QueryUnits(&input, &inputUnit, &output, &outputUnit));
  if (queried) {
    const bool converting = output.converting != 0;
    BSTR text = converting ? outputUnit : inputUnit;
    display.unit = PrefixedUnit(text != nullptr ? std::u16string(text, SysStringLen(text))
                                                : std::u16string(),
                                0);
    display.unit.SetPrefixFromCode(converting ? output.prefixCode : input.prefixCode);
    if (converting) {
      PrefixedUnit in, out;
      in.SetPrefixFromCode(input.prefixCode);
      out.SetPrefixFromCode(output.prefixCode);
      display.scale = output.scale;
      display.offset = output.offset;
      display.inputFactor = in.PrefixFactor();
      display.outputFactor = out.PrefixFactor();
      display.converting = true;
    }
  } else {
    double s = 1.0, o = 0.0;
    if (SUCCEEDED(conversion->GetScaling(&s, &o))) display.scale = s, display.offset = o;
  }
  SysFreeString(inputUnit);
  SysFreeString(outputUnit);
  return display;
}

void CardyxDocument::ToConvertedValue(std::int32_t channel, double& value) {
  const ChannelDisplay d = GetChannelDisplay(channel);
  value = UnitsMap::ToDisplay(value, d.scale, d.offset, d.inputFactor, d.outputFactor);
}

void CardyxDocument::ToUnconvertedValue(std::int32_t channel, double& value) {
  const ChannelDisplay d = GetChannelDisplay(channel);
  value = UnitsMap::ToStored(value, d.scale, d.offset, d.inputFactor, d.outputFactor);
}

double CardyxDocument::UnitValue(std::int32_t channel) {
  // The host's formulas read a calibrated channel in the base unit of the unit it shows, so the
  // factor that turns the analysis's values into shown ones is the scale of that unit's prefix
  // (1e6 for microlitres); 1 for an unprefixed unit and for a channel without a calibration.
  ComPtr<IHostUnitsConversion> conversion(GetChannelUnitsConversion(channel), false);
  ComPtr<IHostUnitsBearer> bearer;
  ComPtr<IHostUnits> units;
  LONG converted = 0, code = 1;
  if (!conversion ||
      FAILED(conversion->QueryInterface(IID_IHostUnitsBearer, bearer.ReleaseAndGetVoidAddress())) ||
      !bearer || FAILED(bearer->GetUnitsObject(kUnitsProperty, units.ReleaseAndGetAddressOf())) ||
      !units || FAILED(units->GetStateFlag(&converted)) || converted == 0 ||
      FAILED(units->GetPrefixCode(&code)))
    return 1.0;
  PrefixedUnit shown;
  shown.SetPrefixFromCode(code);
  return 1.0 / shown.PrefixFactor();
}

HRESULT CardyxDocument::GetPressureUnitValue(DWORD, double* value) {
  if (value == nullptr) return E_POINTER;
  *value = UnitValue(GetPressureChannel());
  return S_OK;
}

HRESULT CardyxDocument::GetVolumeUnitValue(DWORD, double* value) {
  if (value == nullptr) return E_POINTER;
  *value = UnitValue(GetVolumeChannel());
  return S_OK;
}

// ---- notifications ------------------------------------------------------------------------------

void CardyxDocument::NotifyViews(bool pvaCurrent) {
  // ForgetSelectionPastLoops' commit: its changes ride on the caller's notice.
  if (clearingSelection_) return;
  std::shared_ptr<ModelBaseNoTpl> setup = GetWorkflowSetupModel();
  const std::int32_t* selected = setup ? setup->GetIntSetting(kSettingSelectedLoop) : nullptr;
  if (selected != nullptr && *selected >= 0 &&
      (changeFlags_ & (kChangeLoopSelected | kChangeTableRowSelected)) != 0) {
    LoopPosition position;
    CardyxEvent loop{};
    std::int32_t record = 0;
    if (*selected < results_->First().LoopCount() &&
        results_->First().GetLoop(*selected, loop, &record))
      position = {loop.firstSample, record};
    ShowSelectedLoopInHost(position);
  }
  if ((changeFlags_ & kChangeLoopResults) != 0 && !pvaCurrent && !resultsHost_->IsSampling())
    results_->InstallPvaCalculation();
  FireEvent(GetCardyxId(kViewsRefreshEvent), static_cast<DWORD>(changeFlags_));
  changeFlags_ = 0;
}

void CardyxDocument::ForgetSelectionPastLoops() {
  // A selected loop the new results no longer hold (an analysis that found fewer loops, a clear,
  // an index a document stored past the loops) becomes none, as a selection by command past the
  // loops does, so every user of the index meets a loop that exists. The commit's notice of the
  // views rides on the caller's.
  std::shared_ptr<ModelBaseNoTpl> setup = GetWorkflowSetupModel();
  const std::int32_t* selected = setup ? setup->GetIntSetting(kSettingSelectedLoop) : nullptr;
  if (selected == nullptr || *selected == -1 ||
      (*selected >= 0 && *selected < results_->First().LoopCount()))
    return;
  clearingSelection_ = true;
  struct Clear {
    bool& flag;
    ~Clear() { flag = false; }
  } clear{clearingSelection_};
  SetSettingValue<SettingType::kInt>(*setup, kSettingSelectedLoop, -1, true);
  setup->Commit();
}

void CardyxDocument::NotifyAnalysisUpdated() { FireEvent(GetCardyxId(kAnalysisUpdatedEvent), 0); }

bool CardyxDocument::RebindKeepingRegressions(const std::function<bool()>& rebind) {
  if (resultsHost_->IsSampling()) return false;
  std::set<std::int32_t> excluded;
  results_->GetExcludedLoops(excluded);
  ReanalysisHold hold(*this);
  const bool rebound = rebind();
  rebindPending_ = rebindPending_ || rebound;
  const bool pending = hold.Release();
  // The loops now come through the new conversion. The analysis runs again over its region: the
  // loops' extents, the summaries and the relations' starting points were taken in the old units,
  // and only a new pass gives what an analysis run with this calibration gives. An inner re-bind
  // leaves it to the outer one (whose own re-bind may then find the conversion current). Without
  // an analysis, the formulas alone are installed again (the volume without Vp read as the
  // analysis now reads the channel: in base units once the host converts it).
  const bool reanalysed = pending && RunAnalysis(true);
  if (rebound && !reanalysed && internalChannels_) InstallAnalysisFormulas(false);
  std::set<std::int32_t> passExcluded;
  if (reanalysed) results_->GetExcludedLoops(passExcluded);
  results_->SetExcludedLoops(excluded);
  // The PVA formula's relations are fitted again over the kept exclusions, unless the pass just
  // fitted them over the same ones.
  if (reanalysed ? passExcluded != excluded : rebound) results_->InstallPvaCalculation();
  if (rebound) FireEvent(GetCardyxId(kViewsRefreshEvent), kChangeAnalysisPass);
  return rebound;
}

int CardyxDocument::ShowOutOfMemoryMessage() {
  HWND owner = nullptr;
  try {
    if (IHostAppServices* app = GetHostAppServices()) app->GetMainWindow(&owner);
  } catch (...) {
    owner = nullptr;
  }
  return WindowSeams::ShowOwnedMessageBox(
      owner,
      u"Vireonix has run out of memory. Cardyx analysis is being abandoned, please save your "
      u"documents.",
      u"Cardyx", kIconWarning);
}

// ---- host document ------------------------------------------------------------------------------

HRESULT CardyxDocument::RegisterInternalChannels() {
  results_->RegisterInternalChannels();
  internalChannels_ = true;
  return S_OK;
}

HRESULT CardyxDocument::RegisterInternalChannelsForLoad() {
  results_->RegisterInternalChannels();
  return S_OK;
}

void CardyxDocument::SetResultsAsChildData(bool attach) {
  ITrellDataDocument* data = DataDocument();
  if (data == nullptr || results_ == nullptr) return;
  void* face = nullptr;
  if (FAILED(data->QueryInterface(IID_IHostChildDataStore, &face)) || face == nullptr) return;
  ComPtr<IHostChildDataStore> store(static_cast<IHostChildDataStore*>(face), false);
  IUnknown* results = static_cast<ITrellDataChildData*>(results_);
  if (attach) {
    store->SetChildData(0, results);
    return;
  }
  void* child = nullptr;
  ComPtr<IHostChildData> lookup;
  if (SUCCEEDED(data->QueryInterface(IID_IHostChildData, &child)) && child != nullptr) {
    lookup = ComPtr<IHostChildData>(static_cast<IHostChildData*>(child), false);
    IUnknown* held = nullptr;
    if (lookup->GetChildData(0, &held) == S_OK && held != nullptr) {
      const bool ours = held == results;
      held->Release();
      if (ours) store->SetChildData(0, nullptr);
    }
  }
}

HRESULT CardyxDocument::DetachFromHost() {
  results_->UnregisterInternalChannels();
  // The host's online data source must not keep calling a document it detached.
  if (ComPtr<IHostOnlineDataSource> online{OnlineDataSource(), false})
    online->RemoveSink(static_cast<IOnlineDataSink*>(this));
  SetResultsAsChildData(false);
  return TrellChildDocument::DetachFromHost();
}

LONG CardyxDocument::OnEvent(IUnknown* source, DWORD eventId, DWORD reserved, LONG_PTR data) {
  IUnknown* previous = eventSource_;
  eventSource_ = source;
  const LONG result = KivDocument::OnEvent(source, eventId, reserved, data);
  eventSource_ = previous;
  return result;
}

bool CardyxDocument::FromOwnHostDocument() const {
  return eventSource_ != nullptr && eventSource_ == HostDocument();
}

void CardyxDocument::OnDocumentOpened(LONG_PTR) {
  if (!FromOwnHostDocument()) return;
  ready_ = true;
  RegisterWithAnalysisManager();
  HandleOpenMessage();
  TakeEffectOfSettings();
}

void CardyxDocument::TakeEffectOfSettings() {
  // A restored volume calibration is carried by the volume channel the host restored with it.
  calibratedVolumeChannel_ =
      volumeCalibrator_ != nullptr && volumeCalibrator_->IsApplied() ? GetVolumeChannel()
                                                                      : kNoChannel;
  calibratedPressureChannel_ =
      pressureCalibrator_ != nullptr && pressureCalibrator_->IsApplied() ? GetPressureChannel()
                                                                          : kNoChannel;
  calibratedPhaseChannel_ =
      phaseCalibrator_ != nullptr && phaseCalibrator_->IsApplied() ? GetPhaseChannel() : kNoChannel;
  calibratedMagnitudeChannel_ = magnitudeCalibrator_ != nullptr && magnitudeCalibrator_->IsApplied()
                                    ? GetMagnitudeChannel()
                                    : kNoChannel;
  UpdateCommandStates();
  // The stored settings may say an analysis exists: it runs again without marking the settings
  // modified.
  RunAnalysis(false);
}

void CardyxDocument::HandleOpenMessage() {
  ITrellDataDocument* data = DataDocument();
  if (data == nullptr) return;
  IUnknown* property = nullptr;
  GetHostPropertyObject(&property, kHostOpenMessageProperty, 0);
  if (property == nullptr) return;
  ComPtr<IUnknown> propertyObject(property, false);
  ComPtr<IHostDocumentPropertyValues> values;
  if (FAILED(data->QueryInterface(IID_IHostDocumentPropertyValues,
                                  values.ReleaseAndGetVoidAddress())) ||
      !values)
    return;
  ComPtr<IUnknown> value;
  if (values->GetPropertyValue(propertyObject.Get(), value.ReleaseAndGetAddressOf()) != S_OK ||
      !value)
    return;
  ComPtr<IMessage> message;
  if (FAILED(value->QueryInterface(IID_IMessage, message.ReleaseAndGetVoidAddress())) || !message)
    return;
  KivEventHandlerBase::HandleMessage(message.Get());
}

void CardyxDocument::OnHostStateEvent(LONG_PTR) {
  if (!FromOwnHostDocument()) return;
  UpdateCommandStates();
}

void CardyxDocument::OnHostDataChanged(LONG_PTR) { NotifyViews(); }

void CardyxDocument::FollowHostLoopSelection(const std::function<void()>& follow) {
  propagateLoopSelection_ = false;
  try {
    follow();
  } catch (...) {
    propagateLoopSelection_ = true;
    throw;
  }
  propagateLoopSelection_ = true;
}

void CardyxDocument::RestoreSavedCursor(HCURSOR saved) { WindowSeams::RestoreSavedCursor(saved); }

void RegisterCardyxDocument(IKivServiceProvider* provider) {
  RegisterCardyxDocumentClass<CardyxDocument>(provider);
}

}  // namespace Cardyx
