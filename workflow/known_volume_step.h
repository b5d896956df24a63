// known_volume_step.h — the known-volume calibration step (step 10, model 14): the volume channel
// calibrated from two volumes known from echocardiography.
//
// Template 195. The user chooses which two quantities are known (list 1108: ESV and EDV, ESV and
// SV, EDV and SV; setting 63), takes each row's base value from the loops of a selection
// (buttons 1075 and 1076 send SetKnownCardyxVolumeValueFromSel, command 286) or types it (edits
// 1079 and 1081, in the volume channel's recorded unit), types the known volumes (edits 1127 and
// 1128, in the unit of list 1106, setting 64) and ticks "Apply volume calibration" (1077,
// setting 71). The rows of each choice:
//
//   setting 63   row 1 (label, base, known)   row 2 (label, base, known)
//   0            "ESV", 65, 68                "EDV", 66, 69
//   1            "ESV", 65, 68                "SV", 67, 70
//   2            "EDV", 66, 69                "SV", 67, 70
//
// Any other value of setting 63 shows no row labels and leaves the boxes alone; typing then
// stores as choice 1 does. Values are stored in base units (typed number × the prefix factor of
// the unit shown) and shown as stored value ÷ that factor. Emptying a box or taking a value from
// the selection clears the applied flag first. The page embeds the host's sampling button (1071)
// with its label (1105) and the detector-settings button (1092).
#pragma once
#include <memory>
#include <span>

#include "controls/bitmap_button.h"
#include "workflow/step_dlg_base.h"

namespace Cardyx {

class VolumeKnownStep : public StepDlgBase<VolumeKnownStep, 10> {
 public:
  enum { IDD = 195 };
  static constexpr int kSeparatorTop = 1072, kSeparatorMiddle = 1073, kSeparatorBottom = 1099,
                       kSamplingLabel = 1105, kSamplingButtonPlace = 1071, kHint = 1082,
                       kPoint1Button = 1075, kPoint2Button = 1076, kBase1Edit = 1079,
                       kBase2Edit = 1081, kKnown1Edit = 1127, kKnown2Edit = 1128,
                       kKnownUnitList = 1106, kBase1Unit = 1109, kBase2Unit = 1110,
                       kKnown2Unit = 1084, kAppliedBox = 1077, kModeList = 1108,
                       kRow1Label = 1111, kRow2Label = 1112, kSettingsButton = 1092;

  explicit VolumeKnownStep(CardyxDocument& document);
  ~VolumeKnownStep() override;

  static std::span<const int> HintStatics() {
    static constexpr int kIds[] = {kDescriptionId, kHint};
    return kIds;
  }
  static std::span<const int> SamplingLabels() {
    static constexpr int kIds[] = {kSamplingLabel};
    return kIds;
  }
  static std::span<const int> SamplingButtonPlaces() {
    static constexpr int kIds[] = {kSamplingButtonPlace};
    return kIds;
  }

  BEGIN_MSG_MAP(VolumeKnownStep)
  MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
  COMMAND_CODE_HANDLER(EN_CHANGE, OnEditChange)
  COMMAND_HANDLER(kPoint1Button, BN_CLICKED, OnPointButton)
  COMMAND_HANDLER(kPoint2Button, BN_CLICKED, OnPointButton)
  COMMAND_HANDLER(kModeList, CBN_SELCHANGE, OnModeChanged)
  COMMAND_HANDLER(kKnownUnitList, CBN_SELCHANGE, OnKnownUnitChanged)
  COMMAND_HANDLER(kSettingsButton, BN_CLICKED, OnDetectorSettings)
  COMMAND_HANDLER(kAppliedBox, BN_CLICKED, OnApplyClicked)
  CHAIN_MSG_MAP(StepDlgBase)
  END_MSG_MAP()

  BEGIN_DLGRESIZE_MAP(VolumeKnownStep)
  DLGRESIZE_CONTROL(kDescriptionId, DLSZ_SIZE_X)
  DLGRESIZE_CONTROL(kSeparatorTop, DLSZ_SIZE_X)
  DLGRESIZE_CONTROL(kSeparatorMiddle, DLSZ_SIZE_X)
  DLGRESIZE_CONTROL(kHint, DLSZ_SIZE_X)
  DLGRESIZE_CONTROL(kSeparatorBottom, DLSZ_SIZE_X)
  DLGRESIZE_CONTROL(kSettingsButton, DLSZ_MOVE_X)
  DLGRESIZE_CONTROL(kSamplingButtonPlace, DLSZ_MOVE_X)
  END_DLGRESIZE_MAP()

  void OnModelChanged(const SettingIdSet& changed) override;
  void OnCheckFailed() override;

 private:
  LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL& handled);
  LRESULT OnEditChange(WORD code, WORD id, HWND control, BOOL& handled);
  LRESULT OnPointButton(WORD code, WORD id, HWND control, BOOL& handled);
  LRESULT OnModeChanged(WORD code, WORD id, HWND control, BOOL& handled);
  LRESULT OnKnownUnitChanged(WORD code, WORD id, HWND control, BOOL& handled);
  LRESULT OnDetectorSettings(WORD code, WORD id, HWND control, BOOL& handled);
  LRESULT OnApplyClicked(WORD code, WORD id, HWND control, BOOL& handled);

  std::int32_t Mode() const;
  void ShowRowLabels(std::int32_t mode);
  // The four boxes from the settings of the current choice (nothing for a choice outside 0–2).
  void ShowValues();
  // Clears setting 71 when it is set (not when locked); no commit.
  void ClearApplied();

  WTLControls::CWtlBitmapButton pointButtons_[2];
  WTLControls::CWtlBitmapButton settingsButton_;
  std::unique_ptr<Gdiplus::Bitmap> arrow_;
  std::unique_ptr<Gdiplus::Bitmap> gear_;
};

// The class object of the known-volume page.
StepDlgClassObjBase& VolumeKnownStepClass();

}  // namespace Cardyx
