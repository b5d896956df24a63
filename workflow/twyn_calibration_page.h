// twyn_calibration_page.h — the pages of the two-channel control unit's calibrations: one page
// calibrates every channel the unit delivers, each row by two points {sampled value, known value}
// with its own apply box and status image. The rows are a table (TwynRowSpec); the two pages
// (twyn_calibration_steps.h) name their template, their page model and their rows.
//
// What a row is made of: a calibration model with four double settings (base 1, known 1, base 2,
// known 2) and an applied flag; the set-up channel it samples (its recorded unit scales the base
// values: stored = shown × prefix factor); optionally a unit setting of the known values (a unit
// list and a unit label; stored = shown × its prefix factor), else the known values are stored as
// typed; two point buttons that send a scriptable command with the point index; and, for a row
// whose channel the set-up may leave out, the controls disabled for the page's life when it does.
//
// What reaches the page: it observes only its page model (17 or 18), which relays every changed
// member setting as setting 94 (the id of the setting changed last); the page then refreshes that
// setting's control. Page writes go through the typed setting edits and record the id in setting
// 94 of the page model. The page commits explicitly: after a typed value every row model, the
// set-up model and the page model; after a unit choice the row's model; after the catheter
// defaults every model. User-interface thread only.
#pragma once
#include <cstdint>
#include <span>
#include <vector>

#include "controls/bitmap_button.h"
#include "workflow/step_dlg_base.h"

namespace Cardyx {

// Bitmap resources of the pages.
inline constexpr UINT kPointArrowBitmap = 126;        // blue arrow (enabled point button, arrows)
inline constexpr UINT kGreyArrowBitmap = 140;         // greyed arrow (rows without a channel)
inline constexpr UINT kNotAppliedLargeBitmap = 141;   // 20 × 20
inline constexpr UINT kAppliedLargeBitmap = 142;      // 20 × 20
inline constexpr UINT kAppliedSmallBitmap = 143;      // 10 × 10
inline constexpr UINT kNotAppliedSmallBitmap = 144;   // 10 × 10
// The status images are the large ones when the page window's vertical DPI / 96 exceeds this.
inline constexpr double kLargeStatusImageScale = 1.0;
// The catheter list's dropped width is first widened by this factor (then truncated).
inline constexpr double kCatheterDropWidthFactor = 1.05;

// One calibration row.
struct TwynRowSpec {
  int modelId;
  int channelSetting;  // set-up setting of the row's source channel (1, 2, 76, 82)
  UnitSetting (*channelUnit)(CardyxDocument&, bool converted);
  bool labelsShowConvertedUnit;  // the channel-unit labels ask for the converted unit
  // Settings and their edits, in the order base 1, known 1, base 2, known 2.
  int settings[4];
  bool (*edits[4])(ModelBaseNoTpl&, double);
  int editIds[4];
  int appliedSetting;
  bool (*applyEdit)(ModelBaseNoTpl&, bool);
  // Unit of the known values (0: none, stored as typed), its edit, choices and unit text.
  int unitSetting;
  bool (*unitEdit)(ModelBaseNoTpl&, const UnitSetting&);
  void (*unitChoices)(std::vector<UnitSetting>&);
  const char16_t* unitText;  // "S" or "L": the unit a catheter's prefix code goes with
  int unitList;              // 0: none
  int unitLabel;             // 0: none
  int channelUnitLabels[2];
  int applyBox;
  int statusImage;
  int pointButtons[2];
  WORD command;  // scriptable command with the point index (data kind 2)
  UINT balloonTitle, balloonText;
  // Controls disabled when the set-up has no channel for the row (empty: never), and the two
  // arrows that then show the greyed arrow.
  std::span<const int> channelControls;
  int arrows[2];
  // Which of a catheter preset's four calibrations fills the row (0 pressure, 1 volume,
  // 2 phase, 3 conductance or admittance magnitude).
  int presetCalibration;
};

// One page: its rows and what differs between the two pages.
struct TwynPageSpec {
  std::span<const TwynRowSpec> rows;
  std::span<const int> separators;  // placed over the description's extent
  bool askWithLanguage;  // the catheter question through MessageBoxExW (neutral language)
  // The conductance page: on opening, a conductance unit outside the choices is replaced by the
  // second choice and the volume calibration (54) is switched off.
  bool conductancePage;
};

// The control ids both templates share.
inline constexpr int kTwynCatheterList = 1234;
inline constexpr int kTwynHint = 1082;
inline constexpr int kTwynSamplingLabel = 1105;
inline constexpr int kTwynSamplingPlace = 1071;

// The rows' behaviour over the page window; the page template forwards its messages here.
class TwynPageCore {
 public:
  TwynPageCore(CardyxDocument& document, ModelBaseNoTpl& pageModel, bool& updating,
               const TwynPageSpec& spec);
  ~TwynPageCore();
  TwynPageCore(const TwynPageCore&) = delete;
  TwynPageCore& operator=(const TwynPageCore&) = delete;

  // The page's own initialisation (before the framework's): separators, unit and catheter
  // lists, edits that do not echo the page's writes, bitmaps, bitmap buttons on their edits,
  // the first display of the row models (commits suspended), the channel-unit labels and, on
  // the conductance page, the unit fix and the volume calibration switched off (committed).
  void Initialise(HWND page);
  // The page model's event 34: the controls of the changed ids (and of the id setting 94
  // holds); nothing while the page's updating flag is set.
  void Refresh(SettingIdSet changed);
  // Message 35 of the page model: the sampled values shown again.
  void ShowSampledValues();
  // Document event 38: every row model and the set-up model as if they had changed.
  void RenotifyRowModels();
  // Closing: every row model, the set-up model and the page model that fails its check is
  // reverted to its snapshot.
  void RevertFailingModels();

  // Control input. Each answers whether the control was one of the rows'.
  bool OnEditChanged(int id);
  bool OnClicked(int id, HWND control);
  bool OnSelectionChanged(int id);

 private:
  ModelBaseNoTpl& RowModel(const TwynRowSpec& row) const;
  // A page write: `written` is the typed edit's answer; when true and setting 94 is not locked,
  // setting 94 takes `id`.
  void RecordWrite(bool written, int id);
  void WriteApplied(const TwynRowSpec& row, bool applied);
  void ShowApplied(const TwynRowSpec& row, bool applied);
  void ShowRow(const TwynRowSpec& row, const SettingIdSet& changed);
  double BaseFactor(const TwynRowSpec& row) const;
  double KnownFactor(const TwynRowSpec& row) const;
  void FillLists();
  void LoadBitmaps();
  void MakePointButtons();
  void SetChannelUnitLabels();
  void DisableRowsWithoutChannel();
  void EnsureConductanceUnitChoice();
  void SwitchOffVolumeCalibration();
  void OnUnitChanged(const TwynRowSpec& row);
  void OnCatheterChanged();
  void ApplyCatheterDefaults();
  void SendPointFromSelection(const TwynRowSpec& row, int point, HWND button);
  void CommitAll();
  bool ChannelMissing(const TwynRowSpec& row) const;

  CardyxDocument& document_;
  ModelBaseNoTpl& pageModel_;
  bool& updating_;
  const TwynPageSpec& spec_;
  HWND page_ = nullptr;
  std::shared_ptr<ModelBaseNoTpl> setup_;
  std::vector<std::shared_ptr<ModelBaseNoTpl>> rowModels_;
  ChooseCombo catheterCombo_;
  std::vector<std::unique_ptr<WTLControls::CWtlBitmapButton>> pointButtons_;
  std::unique_ptr<Gdiplus::Bitmap> buttonImage_;
  HBITMAP arrow_ = nullptr;
  HBITMAP greyArrow_ = nullptr;
  HBITMAP applied_ = nullptr;
  HBITMAP notApplied_ = nullptr;
  // The rows' open typed edit.
  TypedEditBaseline typed_;
};

// The page base of the two pages: StepDlgBase with the core's message handling.
template <class T, int N>
class TwynCalibrationPage : public StepDlgBase<T, N> {
  using Base = StepDlgBase<T, N>;

 public:
  TwynCalibrationPage(CardyxDocument& document, const TwynPageSpec& spec)
      : Base(document), core_(document, this->Model(), this->updating_, spec) {}

  static std::span<const int> HintStatics() {
    static constexpr int kIds[] = {kDescriptionId, kTwynHint};
    return kIds;
  }
  static std::span<const int> SamplingLabels() {
    static constexpr int kIds[] = {kTwynSamplingLabel};
    return kIds;
  }
  static std::span<const int> SamplingButtonPlaces() {
    static constexpr int kIds[] = {kTwynSamplingPlace};
    return kIds;
  }

  BEGIN_MSG_MAP(TwynCalibrationPage)
  MESSAGE_HANDLER(WM_INITDIALOG, OnInitPage)
  COMMAND_CODE_HANDLER(EN_CHANGE, OnEditChanged)
  COMMAND_CODE_HANDLER(BN_CLICKED, OnClicked)
  COMMAND_CODE_HANDLER(CBN_SELCHANGE, OnSelectionChanged)
  CHAIN_MSG_MAP(Base)
  END_MSG_MAP()

  void OnModelChanged(const SettingIdSet& changed) override { core_.Refresh(changed); }
  void OnCheckFailed() override { core_.ShowSampledValues(); }
  void RenotifyModelChanged() override {
    core_.RenotifyRowModels();
    StepDlgModelHandler::RenotifyModelChanged();
  }
  // Closing: the row models are checked first, then the framework's closing.
  void OnStepClosing() {
    core_.RevertFailingModels();
    Base::OnStepClosing();
  }

  TwynPageCore& Core() { return core_; }

 private:
  LRESULT OnInitPage(UINT, WPARAM, LPARAM, BOOL& handled) {
    core_.Initialise(this->m_hWnd);
    handled = FALSE;  // the framework's initialisation follows
    return TRUE;
  }
  LRESULT OnEditChanged(WORD, WORD id, HWND, BOOL& handled) {
    handled = core_.OnEditChanged(id) ? TRUE : FALSE;
    return 0;
  }
  LRESULT OnClicked(WORD, WORD id, HWND control, BOOL& handled) {
    handled = core_.OnClicked(id, control) ? TRUE : FALSE;
    return 0;
  }
  LRESULT OnSelectionChanged(WORD, WORD id, HWND, BOOL& handled) {
    handled = core_.OnSelectionChanged(id) ? TRUE : FALSE;
    return 0;
  }

  TwynPageCore core_;
};

}  // namespace Cardyx
