// cardyx_document.h — Cardyx::CardyxDocument, the module's document: one per open recording.
//
// The document joins the host's document framework as a TrellChildDocument and owns what the
// module keeps per recording: the setting models (a table by model id, model 1 from construction
// on, every other model from its first request; a model, once made, stays for the life of the
// document), the results model with its host adapter and its reader over the live models, and
// the change-flag word that NotifyViews sends to the views with event 33.
//
// Construction needs neither a host data document nor a site: without them the models exist and
// every host-dependent operation does nothing (conversions leave values unchanged, events are not
// raised). The host's document events 0x80000000 (ready), 0x80000002 and 0x80000006 reach the
// document through its event table; each handler first checks that the event comes from the
// document's own host document and ignores it otherwise.
//
// Conversions follow hostclient/units_map.h: a stored value s converts to scale x s + offset with
// the channel's conversion in the analysed block (the block of the analysis-region start, setting
// 59, while setting 39 says an analysis exists; block 0 otherwise). All operations run on the
// host's user-interface thread; the reference count is interlocked.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <unordered_map>
#include <vector>

#include "analysis/cardyx_data.h"
#include "analysis/host_results_adapter.h"
#include "document/analysis_manager_client.h"
#include "document/model_base.h"
#include "document/model_host.h"
#include "document/model_settings_reader.h"
#include "foundation/prefixed_unit.h"
#include "hostclient/channel_calc_interfaces.h"
#include "hostclient/document_script_interfaces.h"
#include "hostclient/picture_interfaces.h"
#include "hostclient/record_writer_interfaces.h"
#include "hostclient/recording_interfaces.h"
#include "hostclient/results_interfaces.h"
#include "hostclient/run_interfaces.h"
#include "hostclient/trell_child_document.h"

struct KivCommandRegistrarPair;
struct IHostFrameWindow;

namespace Cardyx {

class CalibratorBase;
class VolumeCalibrator;
class PressureCalibrator;
class PhaseCalibrator;
class MagnitudeAdmittanceCalibrator;
class PersistSettings;
class DocumentTableViewManager;
struct ModelChangedPayload;

// The channel index meaning "no channel".
inline constexpr std::int32_t kNoChannel = static_cast<std::int32_t>(0x80000000u);

// Bits of the change-flag word (sent as the hint of event 33).
inline constexpr std::int32_t kChangeNewLoopSet = 0x02;
inline constexpr std::int32_t kChangeLoopSelected = 0x04;
inline constexpr std::int32_t kChangeAnalysisPass = 0x08;
inline constexpr std::int32_t kChangeLoopResults = 0x10;
inline constexpr std::int32_t kChangeTableRowSelected = 0x20;
inline constexpr std::int32_t kChangeExclusionsHandedOver = 0x40;
inline constexpr std::int32_t kChangeHostLoopSelected = 0x80;
inline constexpr std::int32_t kChangeInitial = kChangeAnalysisPass | kChangeLoopResults;

// The host document events the document answers.
inline constexpr DWORD kHostDocumentReadyEvent = 0x80000000u;
inline constexpr DWORD kHostRestoreUnitsEvent = 0x80000002u;
inline constexpr DWORD kHostStateEvent = 0x80000006u;

// The document's own events (numbers of the document GUID's run-time ids).
inline constexpr WORD kViewsRefreshEvent = 33;
inline constexpr WORD kAnalysisUpdatedEvent = 38;

class CardyxDocument final : public TrellChildDocument,
                             public AnalysisManager::AnalysisClientBase<CardyxDocument>,
                             public IOnlineDataSink,
                             public ICardyxDocInterface,
                             public IModulePictures,
                             public ICardyxSettingsText,
                             public ICardyxDocumentScript,
                             public ModelHost {
  KIV_DECLARE_EVENT_TABLE(CardyxDocument, KivEventHandlerBase)

 public:
  // The host's creation arguments, passed unchanged to TrellChildDocument. Only the document
  // class object constructs documents.
  CardyxDocument(IUnknown* site, KivDocumentClassBase* classObject, DWORD flags);

  // Creates the document class's 26 menu entries through the host's command factory, in menu
  // order, and hands each to the pair's registrar (commands with their full run-time ids).
  static void InstallMenus(KivCommandRegistrarPair* pair);

  // IUnknown: ICardyxDocInterface, IOnlineDataSink (with its base) and IModulePictures here,
  // everything else from the base document.
  HRESULT QueryInterface(REFIID iid, void** out) override;
  ULONG AddRef() override { return KivDocument::AddRef(); }
  ULONG Release() override { return KivDocument::Release(); }

  // ICardyxDocInterface: the factor from the base unit the analysis reads the pressure / volume
  // channel in to the unit it shows (the scale of that unit's prefix; 1 without a conversion).
  HRESULT GetPressureUnitValue(DWORD reserved, double* value) override;
  HRESULT GetVolumeUnitValue(DWORD reserved, double* value) override;

  // IModulePictures: handed to the window side's picture maker (document_pictures.h).
  HRESULT ShowPicture(LPCWSTR name, HWND parent, LONG width, LONG height, LPCWSTR options,
                      IUnknown** picture) override;

  // ICardyxSettingsText (document_settings_text.cpp): a setting from its text form
  // (setting_text.h), checked and committed as a step page commits it.
  HRESULT SetSettingText(LONG model, LONG setting, LPCWSTR text) override;
  HRESULT GetSettingText(LONG model, LONG setting, BSTR* text) override;

  // ICardyxDocumentScript (document_script.cpp): the models made so far and their settings in
  // text form, the workflow's steps for the document's kind, online mode, the loop count and a
  // model's apply check.
  HRESULT FindModel(LONG model, VARIANT_BOOL make) override;
  HRESULT NextBoundSetting(LONG model, LONG after, LONG* setting) override;
  HRESULT WriteSetting(LONG model, LONG setting, LPCWSTR text, VARIANT_BOOL check,
                       BSTR* reason) override;
  HRESULT CompareSetting(LONG model, LONG setting, LPCWSTR text, BSTR* actual) override;
  HRESULT GetWorkflowStepCount(LONG* count) override;
  HRESULT GetWorkflowStepId(LONG row, LONG* step) override;
  HRESULT SwitchOnlineMode(VARIANT_BOOL on, VARIANT_BOOL* now) override;
  HRESULT GetLoopCount(LONG* loops) override;
  HRESULT GetApplyStatus(LONG model, BSTR* caption, BSTR* message) override;
  HRESULT CheckSetting(LONG model, LONG setting, LPCWSTR text, LONG applied, BSTR* reason) override;
  HRESULT CheckModelValues(LONG model, BSTR* reason) override;
  HRESULT GetSettingRule(LONG model, LONG setting, BSTR* rule) override;
  HRESULT CheckEarlierStep(LONG model, BSTR* reason) override;
  HRESULT NoteRunWrite(LONG model, LONG setting, LONG when) override;

  // IObserver: remembers the event's source for the handlers, then the base's routing.
  LONG OnEvent(IUnknown* source, DWORD eventId, DWORD reserved, LONG_PTR data) override;

  // ModelHost
  std::shared_ptr<ModelBaseNoTpl> GetModel(int modelId) override;
  // Marks the settings modified (settings_streams.cpp): nothing while the settings load; else the
  // settings objects go to the host's store (StoreSettingsWithHost), both are marked dirty and,
  // unless the calibrations are being re-applied, the analysis manager hears of the change when
  // it answers a set state flag for this document.
  void SetSettingsModified() override;
  bool IsLoadingSettings() const override { return loadingSettings_; }
  std::int32_t GetChannelCount() override;
  bool IsChannelAvailable(std::int32_t channel, std::int32_t kind) override;
  std::string EventSourceRefusal(std::u16string_view text) override;
  bool RecordLengths(std::vector<std::int64_t>* lengths) override;
  bool LargestVolumeBeforeSaline(double* litres) override;
  bool LargestCalibratedValue(int modelId, double* value) override;
  int RunWrite(int modelId, int id) override;

  // Model 1; empty only if it is missing from the table.
  std::shared_ptr<ModelBaseNoTpl> GetWorkflowSetupModel();
  // Setup settings 1, 2, 76 and 82; kNoChannel when unset.
  std::int32_t GetPressureChannel();
  std::int32_t GetVolumeChannel();
  std::int32_t GetPhaseChannel();
  std::int32_t GetMagnitudeChannel();

  // The channel's conversion in the analysed block (one reference), or null: a negative
  // channel, a block outside the host's block count or no host data give none.
  IHostUnitsConversion* GetChannelUnitsConversion(std::int32_t channel);
  // How a channel's stored samples show, read from its conversion in the analysed block: a
  // stored sample s shows as (scale x s x inputFactor + offset) / outputFactor (UnitsMap), the
  // factors being those of the input and output unit prefixes (a sample in mV counts a
  // thousandth of a volt). `unit` is the unit the values show in, with its prefix: the output
  // unit of a converting conversion, else the recorded unit split into prefix and unit ("uL" is
  // microlitres). A channel without a conversion, or one that does not tell its units, shows its
  // samples as they are (factors 1; its scale and offset when it tells those alone).
  struct ChannelDisplay {
    double scale = 1.0, offset = 0.0, inputFactor = 1.0, outputFactor = 1.0;
    bool converting = false;
    PrefixedUnit unit;
    // The factor that turns the analysis's values of the channel into base units of `unit`:
    // the host's formulas read a converting channel in base units already, an unconverted one
    // as stored, in its prefixed recorded unit.
    double AnalysisToBase() const { return converting ? 1.0 : unit.PrefixFactor(); }
    // A value of the analysis back as the channel's recorded signal in base units (the unit of
    // a calibration's base values, 0.85 V for 850 mV): the conversion undone while it converts
    // (a zero scale gives 0), else the stored number times its prefix factor.
    double AnalysisToRecordedBase(double value) const {
      if (!converting) return value * unit.PrefixFactor();
      return scale != 0.0 ? (value - offset) / scale : 0.0;
    }
  };
  ChannelDisplay GetChannelDisplay(std::int32_t channel);
  // The one conversion pair of the module: a stored value to the value the channel shows, and
  // back, with both prefixes and the calibration (GetChannelDisplay). Unchanged when the channel
  // has no conversion. ToUnconvertedValue inverts ToConvertedValue (a scale of 0 gives 0).
  void ToConvertedValue(std::int32_t channel, double& value);
  void ToUnconvertedValue(std::int32_t channel, double& value);

  // The change-flag word; NotifyViews raises event 33 with it as the hint and then clears it.
  // With 0x04 or 0x20 set it first shows the selected loop (setting 58) in the host; a loop past
  // the loop count shows nothing. With 0x10 set (and not sampling) it installs the PVA
  // calculation again, unless `pvaCurrent` says the caller has just installed it on these loops.
  std::int32_t ChangeFlags() const { return changeFlags_; }
  void AddChangeFlags(std::int32_t bits) { changeFlags_ |= bits; }
  void ClearChangeFlags(std::int32_t bits) { changeFlags_ &= ~bits; }
  void NotifyViews(bool pvaCurrent = false);

  // Switches the host's display flags of the commands the workflow step gates and tells the
  // host's menus (command_states.h). On ready, on host event 0x80000006 and on workflow changes.
  void UpdateCommandStates();

  // Makes the host show the loop event at the position (its first sample offset and record):
  // the comment of the pressure channel's loop event there goes to the host in a show-comment
  // message (flags 0x60000000). Nothing before the host has once selected a loop event, for the
  // unset position, or while setting 36 (show loop markers) is off (loop_markers.h).
  void ShowSelectedLoopInHost(LoopPosition position);
  // Follows a loop selection that came from the host: showing the loop in the host is held back
  // while `follow` runs, and allowed from then on.
  void FollowHostLoopSelection(const std::function<void()>& follow);
  bool PropagatesLoopSelection() const { return propagateLoopSelection_; }

  // The closing step of an operation that showed the wait cursor (through the window seam).
  void RestoreSavedCursor(HCURSOR saved);

  // The host channel that carries the analysis mark (kNoChannel: none).
  std::int32_t AnalysedChannel() const { return analysedChannel_; }
  void SetAnalysedChannel(std::int32_t channel) { analysedChannel_ = channel; }
  // Event 38, analysis updated (hint 0).
  void NotifyAnalysisUpdated();

  // Runs a channel re-bind while keeping the user's excluded loops: the exclusions are read from
  // the results model, the re-bind runs, and on success the analysis that exists runs again over
  // its region (RunAnalysis), so that its loops, extents, summaries, PVA and relations are those
  // of an analysis run with the new conversion; without one only the formulas are installed
  // again. A re-bind that runs inside another (a calibration's commit sending its command again,
  // or switching another calibration off) leaves that analysis to the outer one, which runs it
  // once when it or any inner re-bind succeeded. The same loops are then marked excluded again,
  // the PVA calculation is installed again when nothing did it over those exclusions, and on
  // success event 33 is raised with the hint 8 (the change-flag word is left as it is). While the
  // host samples nothing runs and the answer is false. Returns the re-bind's result.
  bool RebindKeepingRegressions(const std::function<bool()>& rebind);
  // While one lives, the analysis that re-binds would run is held back (commits that may re-bind
  // channels, one after the other); Release ends the hold and tells whether one of them handed a
  // conversion over, so that its owner analyses once. Inside a re-bind it holds nothing and
  // tells false: the outer one analyses.
  class ReanalysisHold {
   public:
    explicit ReanalysisHold(CardyxDocument& document)
        : document_(document), outer_(!document.rebinding_) {
      document.rebinding_ = true;
    }
    ReanalysisHold(const ReanalysisHold&) = delete;
    ReanalysisHold& operator=(const ReanalysisHold&) = delete;
    ~ReanalysisHold() { Release(); }
    bool Release() {
      if (!outer_) return false;
      outer_ = false;
      const bool pending = document_.rebindPending_;
      document_.rebinding_ = document_.rebindPending_ = false;
      return pending;
    }

   private:
    CardyxDocument& document_;
    bool outer_;
  };

  // Hands the channel's conversion to the host (document_units.cpp): the calibrator's for the
  // channel unless its calibration is already current, or without a calibrator a new default
  // conversion. A raw channel gets it directly as {channel, 1}; a calculated channel through the
  // units-change message 0x800C0083 with the handle of property 0x800C0083 for {channel, 2}.
  // False, changing nothing, for kNoChannel, a current calibration or no conversion. Throws XQor
  // 0xA0048210 when the host's conversion record is not 192 bytes.
  bool BindChannelUnits(ITrellDataDocument* data, std::int32_t channel,
                        CalibratorBase* calibrator);
  // Hands the given conversion to the host for the channel as BindChannelUnits does; false,
  // changing nothing, for kNoChannel or no conversion.
  bool HandChannelConversion(ITrellDataDocument* data, std::int32_t channel,
                             IHostUnitsConversion* conversion);
  VolumeCalibrator& GetVolumeCalibrator() { return *volumeCalibrator_; }
  PressureCalibrator& GetPressureCalibrator() { return *pressureCalibrator_; }
  PhaseCalibrator& GetPhaseCalibrator() { return *phaseCalibrator_; }
  MagnitudeAdmittanceCalibrator& GetMagnitudeCalibrator() { return *magnitudeCalibrator_; }

  // The out-of-memory message box (owned by the host main window); its result.
  int ShowOutOfMemoryMessage();

  bool IsReady() const { return ready_; }
  bool InternalChannelsRegistered() const { return internalChannels_; }
  CardyxData& Results() { return *results_; }
  int SettingsModifiedCalls() const { return settingsModifiedCalls_; }
  // How many analysis passes have run (RunAnalysis past its checks).
  int AnalysisRunCount() const { return analysisRuns_; }
  std::size_t ModelCount() const { return models_.size(); }
  bool HasModel(int modelId) const { return models_.count(modelId) != 0; }

  // ---- the analysis run (analysis_run.cpp)
  // Menu commands 17 to 21: each sends its scriptable command to the document itself, so a menu
  // choice and a macro take the same road; the update handlers set the commands' states.
  void OnAnalyzeCommand();
  void OnClearAnalysisCommand();
  void OnReselectCommand();
  void OnOnlineModeCommand();
  void OnShowLoopMarkersCommand();
  void OnUpdateAnalyzeCommand(IKivCommandEnabler* enabler);
  void OnUpdateAnalysisRegionCommand(IKivCommandEnabler* enabler);
  void OnUpdateOnlineModeCommand(IKivCommandEnabler* enabler);
  void OnUpdateShowLoopMarkersCommand(IKivCommandEnabler* enabler);
  // Messages 257 to 261 (each answers 0: handled). Nothing while the host samples.
  LONG OnAnalyzeNow();
  LONG OnClearAnalysis();
  LONG OnReselectAnalyzedRegion();
  LONG OnToggleOnlineMode();
  LONG OnToggleEventMarkers();
  // Flips online mode (setting 35) with the region rules; quiet never asks and changes nothing
  // where a question would be needed.
  void ToggleOnlineMode(bool quiet);
  // A complete analysis when one should exist (ready, not re-applying calibrations, setting 39,
  // both channels chosen): formulas, one pass over the region, the analysed-channel mark and
  // host data event 52. An allocation failure in the pass shows the out-of-memory box and keeps
  // the loops read so far. True when the pass ran.
  bool RunAnalysis(bool markModified);
  void InstallAnalysisFormulas(bool fromSelection);
  // One pass over the stored region of the pressure channel under a progress indicator.
  void AnalyseRange(std::int32_t pressureChannel);
  // Reads the loops of one record from `from` to `to` (ticks) in steps of at most `blockSize`
  // through the results model's reader, which it opens at `from` and closes at the end. After
  // each step `progress(step)` is asked; true stops the reading (cancelled). Answers whether the
  // reading was stopped. A blockSize of 0 reads the record in one step.
  bool ReadLoopsOfRecord(std::int32_t record, std::int32_t from, std::int32_t to,
                         std::int32_t blockSize, const std::function<bool(std::int32_t)>& progress);
  void RebindParameterSelectorChannels();
  // Re-binds the volume and then the pressure channel to their calibrators (no run meanwhile),
  // analyses again when an analysis exists and raises event 38.
  void ReapplyAllCalibrations();
  bool IsReapplyingCalibrations() const { return reapplyingCalibrations_; }
  // Registers the document's online data sink with the host while online mode is on, removes it
  // otherwise (online_analysis.cpp): the sink is removed from the host's online data source and,
  // while online mode is on, added again, so it is registered at most once. Nothing without an
  // online data source.
  void UpdateOnlineSink();
  // Host event reactions.
  void OnAnalysisChannelDataChanged(std::uint32_t channel);
  void ClearAnalysisOnHostChange(LONG_PTR);
  void OnSourcesChanged(const HostSourcesChange* change);
  void RefreshPvaCalculation(std::uint32_t);
  void SetDisplayLimit(const HostPosition* position);
  void ResetAnalysisLimits(LONG_PTR);
  // Whether the host samples now.
  bool IsSampling();
  // The end of the recorded data ({0x7FFFFFFF, 0x7FFFFFFF} when the host tells none).
  DataPosition DataEnd();
  bool EcgSourceLost() const { return ecgSourceLost_ != 0; }
  // Asks the host to refresh / redraw the recording's display (nothing when it cannot).
  void RefreshHostDisplay();
  void RedrawHostDisplay();
  // Raises a host data event (number of the host's data-event family) with the hint.
  void FireHostDataEvent(WORD number, DWORD hint);

  // ---- calibration, loop-selection and bolus-list messages (message_handlers.cpp)
  // Scriptable commands 256, 262 to 274 and 281 to 289 as the event table delivers them; each
  // answers 0 (handled). Point indices other than 0 and 1 and list positions outside the list
  // change nothing; the calibration and bolus-list handlers do nothing while the host samples.
  LONG OnAddSelToCuvetteCalibration();
  LONG OnApplySalineCalibration(double parallelConductance);
  LONG OnDisableSalineCalibration();
  LONG OnApplyCuvetteCalibration(double slopeMicro, double interceptMicro);
  LONG OnDisableCuvetteCalibration();
  LONG OnShowESPVRegression(bool show);
  LONG OnShowEDPVRegression(bool show);
  LONG OnSetESPVRegressionType(Qor::String word);
  LONG OnSetEDPVRegressionType(Qor::String word);
  LONG OnSetShowESPointsType(Qor::String word);
  // 268: an index outside [0, number of loops) becomes -1.
  LONG OnSelectLoop(std::int32_t loopIndex);
  // 269: the row is a plain index of the results model's loop list.
  LONG OnTableRowSelected(std::uint32_t row);
  LONG OnCopyTableToDataPad();
  LONG OnOpenControlSoftware();
  LONG OnSetPressureValueFromSel(std::int32_t point);
  LONG OnSetConductanceValueFromSel(std::int32_t point);
  LONG OnSetVolumeValueFromSel(std::int32_t point);
  LONG OnSetPhaseValueFromSel(std::int32_t point);
  LONG OnSetMagnitudeValueFromSel(std::int32_t point);
  LONG OnSetKnownVolumeValueFromSel(std::int32_t point);
  LONG OnAddAnalyzedParallelConductance();
  LONG OnRemoveParallelConductance(std::int32_t position);
  LONG OnEditParallelConductance(std::int32_t position, double value);
  // Model events 34, 36 and 37 of the models the document observes.
  void OnModelChanged(const ModelChangedPayload* payload);
  void OnModelApplied(ModelBaseNoTpl* model);
  void OnModelDisabled(ModelBaseNoTpl* model);
  // Host data event 34 (a channel's units set on the host's side) and 44 (an event selected).
  void OnChannelChanged(const HostChannelUnitsChange* change);
  void OnHostEventSelected(IUnknown* event);
  // Setting 58 := index, committed, then the views hear of it.
  void SelectLoop(std::int32_t loopIndex);
  // After the loops changed: a selected loop past them becomes none (-1).
  void ForgetSelectionPastLoops();
  // The calibration operations: model update and volume re-bind; true when a conversion reached
  // the host. An apply whose values the model's check refuses changes nothing, binds nothing and
  // shows the check's reason in an error box (the command's refusal).
  bool ApplySalineCalibration(double parallelConductance);
  bool ApplyCuvetteCalibration(double slope, double intercept);
  bool DisableSalineCalibration();
  bool DisableCuvetteCalibration();
  void ReapplyCalibrationForModel(int modelId);
  bool RebindPressureChannel();
  bool RebindVolumeChannel();
  // A channel that is no longer the channel `calibrator` was bound to (`former`; `channel` is the
  // one it acts on now) keeps none of its calibration: it is bound again by the role it took (the
  // volume, magnitude, pressure or phase channel), or gets back the base conversion `calibrator`
  // captured from it. False when there is no such channel or nothing was handed to the host.
  bool RestoreFormerChannel(std::int32_t former, std::int32_t channel, CalibratorBase* calibrator);
  // Binds the volume chain's calibrations still applied to the new volume channel.
  void TakeVolumeChannelChange();
  // The channel a volume-chain calibration was last bound to while it was the volume channel
  // (kNoChannel: none); a re-bind after the volume channel changed gives it back its base.
  std::int32_t calibratedVolumeChannel_ = kNoChannel;
  // The same for the pressure calibration, and for the two-channel roles (phase, magnitude).
  std::int32_t calibratedPressureChannel_ = kNoChannel;
  std::int32_t calibratedPhaseChannel_ = kNoChannel;
  std::int32_t calibratedMagnitudeChannel_ = kNoChannel;
  bool RebindPhaseChannel();
  bool RebindMagnitudeChannel();
  // Selects bolus entry `index`'s region in the host, analyses it and restores its exclusions.
  void ShowBolusRegion(std::int32_t index);
  // The document's table-view manager, made through its seam on first use (null without one);
  // shared with the Hemodynamics Table view.
  DocumentTableViewManager* TableViewManager();
  // The table view manager and the table data object of the Hemodynamics Table views, made
  // through the same seam on first use while the host data document is there: one added
  // reference each, null otherwise.
  IUnknown* GetTableViewManager();
  IUnknown* GetTableViewData();

  // ---- view, dialog and workflow commands (view_commands.cpp, view_commands.h)
  // Menu commands 14, 15 and 23 to 28 show their views (messages to the host); 27 first creates
  // the saline calibration view centred at 450 x 450 in the frame's client area when the host
  // has none placed with its property.
  void OnHemodynamicsTableCommand();
  void OnLoopViewCommand();
  void OnPrswPlotCommand();
  void OnDpdtPlotCommand();
  void OnSalineCalibrationCommand();
  void OnPvaEdvPlotCommand();
  void OnPvaEspPlotCommand();
  void OnCuvetteCalibrationCommand();
  // The plots submenu (command 22): always enabled; built with the items of the plot and
  // calibration commands the workflow step allows (popup: the submenu's HMENU); an item's id
  // (the value word, 1 to 6) runs its command, any other id nothing. Both answer 0.
  void OnUpdatePlotsMenu(IKivCommandEnabler* enabler);
  LONG OnBuildPlotsMenu(LONG_PTR popup, DWORD);
  LONG OnPlotsMenuItem(LONG_PTR, DWORD item);
  // Command 13: the analysis settings dialog on copies of models 1 and 13 (dialog_seams.h); on
  // OK the copies are written back and committed (events 34), the online sink follows setting
  // 35, the lost ECG source is forgotten, the analysis runs again and the settings are marked
  // modified, while the host's sampling state object is held. Disabled while the host document
  // is busy. Message 276 opens it too (answers 0).
  void OpenSettingsDialog();
  void OnUpdateSettingsCommand(IKivCommandEnabler* enabler);
  LONG OnOpenSettings();
  // Command 31 shows the workflow pane (and asks the host to arrange the views when setting 26
  // of model 9 is on); enabled while setting 34 is on.
  void ShowWorkflowPane();
  void OnUpdateWorkflowCommand(IKivCommandEnabler* enabler);
  // Command 32: the workflow-mode dialog writes setting 34; switching off gives unset source
  // channels the first two channels and hides the pane, switching on shows it; committed.
  // Disabled while the host samples.
  void OnWorkflowModeCommand();
  void OnUpdateWorkflowModeCommand(IKivCommandEnabler* enabler);
  // Message 280: every tile of the workflow step's layout is restored and placed in the host's
  // view area, then the module views not in the layout close; nothing for no tiles. Answers 0.
  LONG OnArrangeViews();
  // Sends the host the show message of view type `number` (of the document GUID).
  void ShowView(WORD number);
  // The host's frame window (through the host site, asked once), or null.
  HWND FrameWindow();
  // The host document's state flag that disables the Settings command.
  bool IsHostDocumentBusy();

  // ---- settings streams (settings_streams.cpp)
  // The host's request for a persistence object: *flag = 0; kind 0 (settings) or 1 (state) with
  // request type 2 gives that kind's settings object (created on first need) as IPersist with
  // one reference and S_OK; anything else null and S_FALSE.
  HRESULT GetPersistObject(DWORD kind, DWORD requestType, DWORD* flag,
                           IUnknown** object) override {
    return GetSettingsObject(kind, requestType, flag, object);
  }
  HRESULT GetSettingsObject(DWORD kind, DWORD requestType, DWORD* flag, IUnknown** object);
  // Hands both settings objects to the host document's settings store (kind 0, then kind 1, with
  // the host site interface) until the store has accepted kind 1; nothing without a store.
  void StoreSettingsWithHost();
  bool SettingsHandedOver() const { return settingsHandedOver_; }
  // The settings object of kind 0 or 1, created on first need (no added reference).
  PersistSettings& SettingsObject(int kind);
  // The host document's site interface (queried once, kept without a reference), or null.
  IUnknown* GetHostSiteInterface();
  // Resets every model to its defaults (one event 34 each, models not reacting to each other),
  // then hands the pressure, volume, phase and magnitude channels their conversions again.
  void ResetSettingsToDefaults();
  // The sorted ids of the models in the table.
  std::vector<int> ModelIds() const;
  // Sets one of the document's flags while it lives (restores the previous value on every way
  // out).
  class FlagScope {
   public:
    explicit FlagScope(bool& flag) : flag_(flag), previous_(flag) { flag_ = true; }
    ~FlagScope() { flag_ = previous_; }
    FlagScope(const FlagScope&) = delete;
    FlagScope& operator=(const FlagScope&) = delete;

   private:
    bool& flag_;
    bool previous_;
  };
  // The loading-settings flag.
  class LoadingSettingsScope : public FlagScope {
   public:
    explicit LoadingSettingsScope(CardyxDocument& document)
        : FlagScope(document.loadingSettings_) {}
  };
  // The restoring-settings flag: a settings stream is being read (the document file, the
  // settings and state streams, the legacy readers). The document then takes the models' events
  // as the restored values they are and acts on none of them.
  class RestoringSettingsScope : public FlagScope {
   public:
    explicit RestoringSettingsScope(CardyxDocument& document)
        : FlagScope(document.restoringSettings_) {}
  };
  // What the settings imply once they are in place, derived from them without changing any: the
  // command states and, when the settings say an analysis exists, the analysis of the stored
  // region. The ready event runs it for every document; a load into a ready document runs it
  // after the streams are read.
  void TakeEffectOfSettings();

  // ICustomDocument2: the results model's internal channels are registered with the host.
  HRESULT RegisterInternalChannels() override;
  // The same registrations for a legacy settings load, without setting the internal-channels
  // flag.
  HRESULT RegisterInternalChannelsForLoad();
  // The internal channels are unregistered, the online sink leaves the host's online data source
  // and the results model leaves the host's child data (the host must not keep a model that reads
  // through this document), then the base detaches.
  HRESULT DetachFromHost() override;

  // ---- online analysis (online_analysis.cpp)
  // IOnlineDataSink, called by the host's online data source while the sink is registered: slot 1
  // answers {0, -1}; 2 is OnSamplingStart; 3 opens the loop reader of the record being sampled
  // (E_FAIL when the host cannot tell that record); 4 reads every loop that is finished; 5 reads
  // the record's last loops, then closes the reader; 6 is OnSamplingStop; 7 and 10 do nothing; 8
  // and 9 answer
  // E_NOTIMPL; 11 answers 200; 12 writes 0x80000000 into its fourth argument. Record start, new
  // data and record end read nothing while online mode (setting 35) is off or the host does not
  // sample (its state query with 0 and -1). Every slot answers S_OK unless stated.
  HRESULT GetSinkInfo(ULONGLONG* channels, SHORT* flags) override;
  HRESULT OnStartSampling(IUnknown* source) override;
  HRESULT OnRecordStart(LONG record, LONG reserved, double tickPeriod, RecordStartTime start,
                        LONG reserved2, LONG option, SHORT startFlag) override;
  HRESULT OnNewData(LONG record, LONG firstTick, LONG count) override;
  HRESULT OnRecordEnd(LONG record, LONG ticks) override;
  HRESULT OnStopSampling(LONG reserved) override;
  HRESULT OnDataDiscarded(LONG record) override;
  HRESULT Reserved1() override;
  HRESULT Reserved2() override;
  HRESULT OnSourceChanged(IUnknown* source) override;
  HRESULT GetPriority(LONG* priority) override;
  HRESULT GetBlockSize(LONG reserved1, LONG reserved2, LONG reserved3, LONG* ticks) override;
  // The start of sampling: the analysis runs first when none is installed, then the PVA
  // calculation is installed again and the views hear 0x18; the host redraws.
  void OnSamplingStart();
  // The end of sampling (the host no longer samples): an analysis run asked for while the host
  // sampled runs now; otherwise what the online gates withheld or froze is brought up to date
  // (RefreshAfterSampling). Either way every output is then that of the offline analysis.
  void OnSamplingStop();
  // The PVA calculation installed again over the loops now read, the tangent fit, the
  // intersection and every parameter summary dropped to be computed afresh, the views told 0x18
  // (they draw their fitted lines again) and the host redrawn.
  void RefreshAfterSampling();
  // Whether an analysis run waits for the end of sampling.
  bool AnalysisRunPending() const { return analysisRunPending_; }

  // ---- the analysis manager (analysis_manager_client.cpp)
  // Registers under string 2010 and the key "Cardyx" with the host document's analysis manager
  // and hands it the settings objects of kind 0 and 1 with their loaded flags; true when either
  // was taken, false without a manager.
  bool RegisterWithAnalysisManager() override;
  // Passes the request and the stored region (settings 59, 60) to the manager.
  void OnAnalysisManagerReportRange(std::uint32_t request) override;
  // Clear the analysis / re-apply all calibrations, when the manager's state flag is set.
  void OnAnalysisManagerClear() override;
  void OnAnalysisManagerReapply() override;
  // Whether the settings were handed to the host or loaded from a stream (any kind / the kind).
  bool HasSettingsToReport() const;
  bool HasSettingsOfKind(std::int32_t kind) const;

 private:
  ~CardyxDocument() override;

  std::shared_ptr<ModelBaseNoTpl> CreateModel(int modelId);
  // A script's model (made so far) and setting: S_OK, CARDYX_E_NOMODEL or CARDYX_E_NOSETTING.
  HRESULT FindScriptSetting(LONG model, LONG setting, std::shared_ptr<ModelBaseNoTpl>& found,
                            const SettingValue*& binding);
  std::int32_t SetupChannel(int settingId);
  IHostRecording* Recording();  // one reference, or null
  bool FromOwnHostDocument() const;
  void SetResultsAsChildData(bool attach);
  double UnitValue(std::int32_t channel);

  void OnDocumentOpened(LONG_PTR);
  void OnHostStateEvent(LONG_PTR);
  // Event 0x80000002: the volume and pressure channels get the host's default conversion while
  // their calibrations stay marked applied (document_units.cpp).
  void RestoreUncalibratedUnits(LONG_PTR);
  void RestoreUncalibratedChannel(int modelId, int appliedSetting, std::int32_t channel);
  // The four calibrators, created after the results model and deleted in reverse order.
  void CreateCalibrators();
  void DeleteCalibrators();
  // The settings objects lose their document (a host may still hold them) and are released.
  void ReleaseSettingsObjects();
  void OnHostDataChanged(LONG_PTR);
  // Sends a scriptable command without parameters (its message number) to the document itself.
  void SendOwnCommand(WORD number);
  // Handles the message the host keeps for the document as property 0x80010020's value.
  void HandleOpenMessage();

  // Online analysis and the analysis manager.
  bool OnlineModeOn();
  bool HostSamplingState();
  // Reads every finished loop while sampling with online mode on; tells the views of new ones.
  void ReadOnlineLoops();
  IHostOnlineDataSource* OnlineDataSource();  // one reference, or null
  bool SettingsObjectLoaded(int kind) const;
  // Whether the manager answers a set state flag for this client (and the settings are known).
  bool AnalysisManagerWantsAction();
  // Settings changed: told to the manager when it answers a set state flag for this client.
  void ReportSettingsChangedToAnalysisManager();
  // Events 5, 6 and 7 of the analysis manager (the event table's rows).
  void OnAnalysisManagerClearEvent(std::uint32_t);
  void OnAnalysisManagerReapplyEvent(std::uint32_t);

  // Declared first so that the results model, which reads through them, goes before them.
  std::unique_ptr<HostResultsAdapter> resultsHost_;
  std::unique_ptr<ModelSettingsReader> settingsReader_;
  CardyxData* results_ = nullptr;  // one reference
  VolumeCalibrator* volumeCalibrator_ = nullptr;
  PressureCalibrator* pressureCalibrator_ = nullptr;
  bool measuringCalibration_ = false;  // LargestCalibratedValue is running
  bool clearingSelection_ = false;      // NotifyViews turns a selection past the loops into none
  PhaseCalibrator* phaseCalibrator_ = nullptr;
  MagnitudeAdmittanceCalibrator* magnitudeCalibrator_ = nullptr;
  std::unordered_map<int, std::shared_ptr<ModelBaseNoTpl>> models_;
  std::int32_t analysedChannel_ = kNoChannel;
  std::int32_t changeFlags_ = kChangeInitial;
  bool internalChannels_ = false;
  bool ready_ = false;
  bool loadingSettings_ = false;
  // The writes of the run of writes going on (NoteRunWrite), by model and setting: 1 for one
  // still to come, -1 for one made before only.
  std::map<std::pair<int, int>, int> runWrites_;
  bool restoringSettings_ = false;
  bool reapplyingCalibrations_ = false;
  // A re-bind is running (RebindKeepingRegressions), and one inside it handed a conversion over:
  // the outer re-bind analyses once, after every conversion is in place.
  bool rebinding_ = false;
  bool rebindPending_ = false;
  std::int16_t ecgSourceLost_ = 0;
  bool propagateLoopSelection_ = false;
  bool bolusScrollSuppressed_ = false;
  std::shared_ptr<DocumentTableViewManager> tableViewManager_;
  int settingsModifiedCalls_ = 0;
  int analysisRuns_ = 0;
  // An analysis run asked for while the host sampled online (the run would close the online
  // reader and lose the rest of the record): it runs when sampling ends.
  bool analysisRunPending_ = false;
  // Set while the start of sampling runs the analysis it needs to read loops at all.
  bool startingSampling_ = false;
  PersistSettings* settingsObjects_[2] = {nullptr, nullptr};  // one reference each, or null
  bool settingsHandedOver_ = false;
  IUnknown* eventSource_ = nullptr;  // the source of the observer event being handled
  IHostFrameWindow* frameWindowSource_ = nullptr;  // from the host site, no reference
  bool frameWindowAsked_ = false;
};

// The document library's registration hook: registers the document class of CardyxDocument
// ("Cardyx Document") with the host's document-class registry and, when given, the provider.
void RegisterCardyxDocument(IKivServiceProvider* provider);

}  // namespace Cardyx
