// two_point_step.h — the two-point calibration pages of the single-channel control unit: the
// pressure page (PressureStep, step 2, model 2), the conductance page (ConductanceStep, step 3,
// model 3) and the volume page (VolumeOrvuStep, step 9, model 11). One implementation,
// TwoPointStep<T, N>, described for each page by a TwoPointPageKind.
//
// The user samples two reference levels with the external control program, takes each point's
// raw channel value from the host's selection (buttons 1075, 1076: the document's command of the
// page with the point index) or types it (1079, 1081), types the known value of each point (the
// two known edits) and ticks 1077 (the model's applied flag, through the apply rule). Raw values
// are stored in the channel's recorded unit R without its prefix (typed × f(R)) and shown as
// stored ÷ f(R); known values are stored in the unit C of the page's unit setting without its
// prefix and shown in C (the pressure page has no unit setting: mmHg, as typed). Storing takes
// f from the unit's prefix letter (PrefixedUnit::PrefixFactor), showing takes GetUnitPrefixFactor
// of the unit's host prefix code. A NaN is stored and passed on bit for bit: an empty box is the
// empty-field NaN (and switches an applied calibration off), unreadable text the invalid NaN
// (which the model's value check reports; the box keeps the text). Every typed change commits.
//
// A unit choice (list 1106) rescales the two known values so that the numbers shown stay the same
// and now mean the new unit. Button 1104 sends OpenOrvuControlSoftware; it and its label 1112 are
// enabled, and 1104 shows bitmap 137, only while the control program is installed. The template
// is chosen when the page is made: the "present" template when the program is installed, else
// the "absent" one; the separators 1072, 1073 and 1099 span the description 1074 (present) or
// the hint 1082 (absent). The unit labels 1109 and 1110 show R once, when the page opens.
// User-interface thread only.
#pragma once
#include <memory>
#include <span>
#include <vector>

#include "controls/bitmap_button.h"
#include "document/setting_values.h"
#include "document/ui/control_program.h"
#include "workflow/step_dlg_base.h"

namespace Cardyx {

// What distinguishes one two-point page from another.
struct TwoPointPageKind {
  int templatePresent;  // dialog template when the control program is installed
  int templateAbsent;   // ... and when it is not
  int channelSetting;   // the set-up model's setting of the calibrated channel (1 or 2)
  // The calibrated channel's unit (converted = false: the recorded unit R).
  UnitSetting (*channelUnit)(CardyxDocument& document, bool converted);
  int knownEdits[2];        // the edits of the two known values
  int baseSettings[2];      // settings of the two raw values
  int knownSettings[2];     // settings of the two known values
  int appliedSetting;       // the applied flag
  int unitSetting;          // the unit C of the known values; 0: none (stored as typed)
  bool (*setBase[2])(ModelBaseNoTpl& model, double value);
  bool (*setKnown[2])(ModelBaseNoTpl& model, double value);
  bool (*setUnit)(ModelBaseNoTpl& model, const UnitSetting& value);  // with unitSetting
  void (*unitChoices)(std::vector<UnitSetting>& choices);            // with unitSetting
  std::int32_t (*findUnitChoice)(const UnitSetting& unit);           // with unitSetting
  WORD fromSelectionCommand;  // command number sent by 1075 / 1076
  UINT noSelectionTitle;      // balloon texts when the channel has no single-record selection
  UINT noSelectionText;
};

const TwoPointPageKind& PressurePageKind();
const TwoPointPageKind& ConductancePageKind();
const TwoPointPageKind& VolumePageKind();

// Whether the control program is installed, asked once per process and kept (the launch
// button's image); the reset makes the next call ask again (tests).
bool IsOrvuControlSoftwarePresentForProcess();
void ResetOrvuPresenceForProcessForTest();

// The page's work on its window, model and document (the template below forwards to it).
class TwoPointPage {
 public:
  // Control ids shared by the three pages' templates.
  static constexpr int kDescription = 1074, kSeparatorTop = 1072, kSeparatorMiddle = 1073,
                       kHint = 1082, kSeparatorBottom = 1099, kLaunchLabel = 1112,
                       kLaunchButton = 1104, kSamplingLabel = 1105, kSamplingButtonPlace = 1071,
                       kPointButton1 = 1075, kPointButton2 = 1076, kBaseEdit1 = 1079,
                       kBaseEdit2 = 1081, kBaseUnitLabel1 = 1109, kBaseUnitLabel2 = 1110,
                       kKnownUnitLabel = 1084, kUnitList = 1106, kApplyBox = 1077;
  static constexpr UINT kArrowBitmap = 126, kArrowDisabledBitmap = 140, kLaunchBitmap = 137;
  static constexpr WORD kOpenControlProgramCommand = 284;

  TwoPointPage(const TwoPointPageKind& kind, StepDlgModelHandler& handler, bool& updating)
      : kind_(kind), handler_(handler), updating_(updating) {}
  ~TwoPointPage();
  TwoPointPage(const TwoPointPage&) = delete;
  TwoPointPage& operator=(const TwoPointPage&) = delete;

  // Before the framework's initialisation: separators, the launch controls, the unit list, the
  // edits that take program-set text silently.
  void InitBeforeFramework(HWND page);
  // After it: bitmap buttons (point buttons, launch button), point buttons onto their rows, the
  // unit labels.
  void InitAfterFramework(HWND page, HINSTANCE resources);

  void OnEditChanged(HWND page, int id);
  void SendPointFromSelection(HWND page, int buttonId);
  void OpenControlProgram();
  void OnUnitChanged(HWND page);
  void OnApplyCalibration(HWND page);
  void OnModelChanged(HWND page, const SettingIdSet& changed);
  void OnCheckFailed(HWND page);
  // Both unit labels show the channel's recorded unit.
  void UpdateUnitLabels(HWND page);

  const WTLControls::CWtlBitmapButton& PointButton(int index) const { return pointButtons_[index]; }
  const WTLControls::CWtlBitmapButton& LaunchButton() const { return launchButton_; }

 private:
  ModelBaseNoTpl& Model() const { return handler_.Model(); }
  CardyxDocument& Document() const { return handler_.Document(); }
  UnitSetting KnownUnit() const;
  void ShowPointButtonRow(HWND page, int buttonId, int editId);

  const TwoPointPageKind& kind_;
  StepDlgModelHandler& handler_;
  bool& updating_;
  WTLControls::CWtlBitmapButton pointButtons_[2];
  WTLControls::CWtlBitmapButton launchButton_;
  std::unique_ptr<Gdiplus::Bitmap> arrow_, arrowDisabled_, launchImage_;
};

// The page class of a two-point page T with step id N. T names its kind with a static function
// Kind() and its name; everything else is here.
template <class T, int N>
class TwoPointStep : public StepDlgBase<T, N> {
  using Base = StepDlgBase<T, N>;
  using Resize = WTL::CDialogResize<T>;

 public:
  explicit TwoPointStep(CardyxDocument& document)
      : Base(document), page_(T::Kind(), *this, this->updating_) {}

  static int TemplateId() {
    return IsOrvuControlSoftwarePresent() ? T::Kind().templatePresent : T::Kind().templateAbsent;
  }
  static std::span<const int> HintStatics() {
    static constexpr int kIds[] = {TwoPointPage::kDescription, TwoPointPage::kHint};
    return kIds;
  }
  static std::span<const int> SamplingLabels() {
    static constexpr int kIds[] = {TwoPointPage::kSamplingLabel};
    return kIds;
  }
  static std::span<const int> SamplingButtonPlaces() {
    static constexpr int kIds[] = {TwoPointPage::kSamplingButtonPlace};
    return kIds;
  }

  BEGIN_MSG_MAP(TwoPointStep)
  MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialogMessage)
  COMMAND_CODE_HANDLER(EN_CHANGE, OnEditChangedMessage)
  COMMAND_HANDLER(TwoPointPage::kPointButton1, BN_CLICKED, OnPointButton)
  COMMAND_HANDLER(TwoPointPage::kPointButton2, BN_CLICKED, OnPointButton)
  COMMAND_HANDLER(TwoPointPage::kLaunchButton, BN_CLICKED, OnLaunchButton)
  COMMAND_HANDLER(TwoPointPage::kUnitList, CBN_SELCHANGE, OnUnitListChanged)
  COMMAND_HANDLER(TwoPointPage::kApplyBox, BN_CLICKED, OnApplyBox)
  CHAIN_MSG_MAP(Base)
  END_MSG_MAP()

  BEGIN_DLGRESIZE_MAP(TwoPointStep)
  DLGRESIZE_CONTROL(TwoPointPage::kDescription, Resize::DLSZ_SIZE_X)
  DLGRESIZE_CONTROL(TwoPointPage::kSeparatorTop, Resize::DLSZ_SIZE_X)
  DLGRESIZE_CONTROL(TwoPointPage::kSeparatorMiddle, Resize::DLSZ_SIZE_X)
  DLGRESIZE_CONTROL(TwoPointPage::kHint, Resize::DLSZ_SIZE_X)
  DLGRESIZE_CONTROL(TwoPointPage::kSeparatorBottom, Resize::DLSZ_SIZE_X)
  DLGRESIZE_CONTROL(TwoPointPage::kSamplingButtonPlace, Resize::DLSZ_MOVE_X)
  DLGRESIZE_CONTROL(TwoPointPage::kLaunchButton, Resize::DLSZ_MOVE_X)
  END_DLGRESIZE_MAP()

  void OnModelChanged(const SettingIdSet& changed) override {
    page_.OnModelChanged(this->m_hWnd, changed);
  }
  void OnCheckFailed() override { page_.OnCheckFailed(this->m_hWnd); }

  const TwoPointPage& Page() const { return page_; }

 private:
  LRESULT OnInitDialogMessage(UINT, WPARAM, LPARAM, BOOL&) {
    page_.InitBeforeFramework(this->m_hWnd);
    const BOOL result = Base::OnInitDialog();
    page_.InitAfterFramework(this->m_hWnd, Base::Instance());
    return result;
  }
  LRESULT OnEditChangedMessage(WORD, WORD id, HWND, BOOL&) {
    page_.OnEditChanged(this->m_hWnd, id);
    return 0;
  }
  LRESULT OnPointButton(WORD, WORD id, HWND, BOOL&) {
    page_.SendPointFromSelection(this->m_hWnd, id);
    return 0;
  }
  LRESULT OnLaunchButton(WORD, WORD, HWND, BOOL&) {
    page_.OpenControlProgram();
    return 0;
  }
  LRESULT OnUnitListChanged(WORD, WORD, HWND, BOOL&) {
    page_.OnUnitChanged(this->m_hWnd);
    return 0;
  }
  LRESULT OnApplyBox(WORD, WORD, HWND, BOOL&) {
    page_.OnApplyCalibration(this->m_hWnd);
    return 0;
  }

  TwoPointPage page_;
};

// Step 2: the pressure channel (set-up 1) against known pressures in mmHg; templates 135 / 144.
class PressureStep final : public TwoPointStep<PressureStep, 2> {
 public:
  using TwoPointStep::TwoPointStep;
  static const TwoPointPageKind& Kind() { return PressurePageKind(); }
};

// Step 3: the volume channel (set-up 2) against known conductances in mS or RVU; 136 / 142.
class ConductanceStep final : public TwoPointStep<ConductanceStep, 3> {
 public:
  using TwoPointStep::TwoPointStep;
  static const TwoPointPageKind& Kind() { return ConductancePageKind(); }
};

// Step 9: the volume channel (set-up 2) against known volumes in µL or mL; 133 / 145.
class VolumeOrvuStep final : public TwoPointStep<VolumeOrvuStep, 9> {
 public:
  using TwoPointStep::TwoPointStep;
  static const TwoPointPageKind& Kind() { return VolumePageKind(); }
};

// The class objects of the three pages.
StepDlgClassObjBase& PressureStepClass();
StepDlgClassObjBase& ConductanceStepClass();
StepDlgClassObjBase& VolumeOrvuStepClass();

}  // namespace Cardyx
