// cardyx_setup_dialog.h — Cardyx::CardyxSetupDialog, the modal analysis settings dialog
// (template 134, caption "Cardyx Settings ") with its preview of detected loops, and
// RunCardyxSetupDialog, the entry through which the document's settings command runs it.
//
// The dialog edits copies of the set-up model (model 1) and the Tau model (model 13) that its
// caller owns: the pressure and volume source channels (1, 2), the analysis region (27, 35, 59,
// 60), the Tau model (62 of model 13), the loop detection from the pressure signal with a
// minimum peak height (30, stored in the pressure channel's base unit) and minimum period (31,
// seconds; its unit choice 32: 7 ms, 8 s) or from the QRS events of a host channel (28, 29), and
// the stroke-volume, end-systole and ejection-fraction methods (72, 73, 75). Every write goes
// through the copy's typed setting access (a locked setting is left alone; a changed value takes
// the snapshot first); nothing is committed. Radio clicks, the ECG list, a kill-focus with a
// valid number and OK write the copies and refresh the preview; the source-channel and unit
// choices write only their own setting.
//
// Numbers in the two edits are shown and read in the process's edit locale (FormatDoubleForEdit
// and ParseDoubleText): the whole text must be the number ("25 mmHg" is none). The minimum peak
// height is valid from 1e-9 to 1000 base units, the minimum period from 0 to 10000 s; an invalid
// number marks its edit ("Not A Number", "Out of Range") and never reaches the copy, and OK then
// shows the invalid-settings warning. OK is refused too when both source channels are the same
// (text 175) or when a source channel depends on the module's own analysis (text 177; a host
// that cannot answer the dependency question does not refuse).
//
// The QRS list holds the display texts of the host's named channels whose calculation yields
// events, ordered by UTF-16 code units, "Cardyx" in any case left out; a text listed twice maps
// to the name inserted first. Without any, detection from the ECG is disabled and forced to the
// pressure signal. A Tau list without a selected item leaves setting 62 as it was.
// User-interface thread only.
#pragma once
#include <cstdint>
#include <map>
#include <memory>

#include "controls/bmp_txt_button.h"
#include "controls/dialog_base.h"
#include "controls/error_provider.h"
#include "controls/static_text_error_provider.h"
#include "document/setting_ids.h"
#include "foundation/qor_string.h"
#include "platform/owl/controls.h"

namespace Cardyx {

class CardyxDocument;
class ModelBaseNoTpl;
class SettingsPreview;

// Display text → channel name, by plain UTF-16 code-unit order (equal texts in insertion order).
using QrsSourceMap = std::multimap<std::u16string, std::u16string>;

// Fills `map` from the host record interface `recordInterface` (a data document answering
// IHostChannelNames and IHostChannelCalcAccess, preview_interfaces.h): every named channel whose
// calculation says it yields events, keyed by its display text; "Cardyx" in any case is left out.
// The map stays empty when either service is missing.
void FillQrsSourceMap(IUnknown* recordInterface, QrsSourceMap& map);

class CardyxSetupDialog : public Qor::DialogBase {
 public:
  static constexpr int kTemplateId = 134;
  static constexpr int kTauId = 1000, kHelpId = 1001, kPressureId = 1003, kWholeChannelId = 1004,
                       kSelectionId = 1005, kPeakHeightId = 1006, kPeriodId = 1007,
                       kFromPressureId = 1008, kFromEcgId = 1009, kVolumeId = 1010,
                       kQrsListId = 1011, kPeakUnitId = 1012, kPeriodErrorId = 1062,
                       kPeriodUnitId = 1063, kQrsLabelId = 1089, kPeakLabelId = 1090,
                       kPeriodLabelId = 1091, kPreviewPlaceId = 1130, kStableSvId = 1200,
                       kVmaxVminId = 1201, kMaxPvPointId = 1202, kSineFitId = 1203,
                       kEfDpdtId = 1204, kEfEdvId = 1205;
  static constexpr double kMinPeakHeight = kLowestMinPeakHeight,
                          kMaxPeakHeight = kHighestMinPeakHeight;  // base units
  static constexpr double kMinPeriod = kShortestMinPeriod, kMaxPeriod = kLongestMinPeriod;  // s
  static constexpr std::int32_t kMilliseconds = 7, kSeconds = 8;             // setting 32
  // Results of the two parses.
  enum ParseResult { kValid = 0, kNotANumber = 1, kOutOfRange = 2 };

  // `setup` and `tau` are the copies the dialog edits (the caller owns them and outlives the
  // dialog). The preview is made and initialised here, before the dialog's window exists.
  CardyxSetupDialog(owl::TWindow* parent, CardyxDocument& document, ModelBaseNoTpl& setup,
                    ModelBaseNoTpl& tau, owl::TModule* module = nullptr);
  ~CardyxSetupDialog() override;

  void SetupWindow() override;
  // OK's check (ValidateChannels): see the file comment.
  bool CanClose() override;

  SettingsPreview& Preview() { return *preview_; }
  QorControls::StaticTextErrorProvider* PeakUnit() const { return peakUnit_; }
  QorControls::ErrorProvider* PeriodError() const { return periodError_; }
  const QrsSourceMap& QrsSources() const { return qrsSources_; }

  DECLARE_RESPONSE_TABLE(CardyxSetupDialog);

 private:
  void LoadSettings();
  void SaveSettings();
  ParseResult ParseMinPeakHeight(double& value);
  ParseResult ParseMinPeriod(double& value);
  void SetMinPeakHeightText(double value);
  void SetMinPeriodText(double value);
  std::u16string GetControlText(int id) const;
  double PressureScale() const;
  Qor::String PressureUnitText() const;
  void EnableDetectionControls(bool fromEcg);
  // The QRS list's item showing the host's display text of `source` (a channel name), matched
  // exactly from item 0; -1 when the list does not offer it.
  int FindQrsSourceItem(const Qor::String& source) const;

  void OnPressureSourceChange();
  void OnVolumeSourceChange();
  void OnPeriodUnitChange();
  void OnHelp();
  void OnFindFromPressure();
  void OnFindFromEcg();
  void OnMinPeakHeightChange();
  void OnMinPeriodChange();
  void OnMinPeakHeightKillFocus();
  void OnMinPeriodKillFocus();

  CardyxDocument& document_;
  ModelBaseNoTpl& setup_;
  ModelBaseNoTpl& tau_;
  owl::TComboBox* pressure_;
  owl::TComboBox* volume_;
  owl::TComboBox* tauList_;
  owl::TComboBox* qrsList_;
  owl::TComboBox* periodUnit_;
  owl::TEdit* peakHeight_;
  owl::TEdit* period_;
  QorControls::StaticTextErrorProvider* peakUnit_;
  QorControls::ErrorProvider* periodError_;
  QorControls::TBmpTxtButton* help_;
  QrsSourceMap qrsSources_;
  bool updating_ = false;
  std::unique_ptr<SettingsPreview> preview_;
};

// Runs the dialog modally over the two copies (setupCopy: model 1, tauCopy: model 13); IDOK or
// IDCANCEL. Only the copies are edited.
INT_PTR RunCardyxSetupDialog(HWND parent, CardyxDocument& document, ModelBaseNoTpl& setupCopy,
                             ModelBaseNoTpl& tauCopy);

}  // namespace Cardyx
