// sampling_step.h — the sampling step (step 4, model 4): what to record for the workflow kind,
// the host's sampling start/stop button, the analysis settings and "Sampling complete".
//
// Template 137. The instruction 1074 shows string 453 (kind 1), 454 (kind 2) or 455 (any other
// kind) in the italic hint font, fitted to its text (the page grows when it needs more lines);
// the separators 1072 and 1073 span the instruction's width. 1092 (a gear image, bitmap 138)
// sends OpenCardyxSettings {code, flags 4, data kind 0}; the framework's idle handler enables it
// only while the host allows the Settings command. 1093 is the sampling label. Check box 1077
// is setting 14 of model 4 through the framework's apply rule.
#pragma once
#include <memory>
#include <span>

#include "controls/bitmap_button.h"
#include "workflow/step_dlg_base.h"

namespace Cardyx {

// The instruction string of a workflow kind: 453 for kind 1, 454 for kind 2, 455 otherwise.
UINT SamplingInstructionId(std::int32_t kind);

class SamplingStep : public StepDlgBase<SamplingStep, 4> {
 public:
  enum { IDD = 137 };
  static constexpr int kInstruction = 1074, kSeparatorTop = 1072, kSeparatorBottom = 1073,
                       kSettingsButton = 1092, kSamplingLabel = 1093, kSamplingButtonPlace = 1071,
                       kCompleteBox = 1077;
  static constexpr UINT kGearBitmap = 138;

  explicit SamplingStep(CardyxDocument& document) : StepDlgBase(document) {}
  ~SamplingStep() override;

  static std::span<const int> SamplingLabels() {
    static constexpr int kIds[] = {kSamplingLabel};
    return kIds;
  }
  static std::span<const int> SamplingButtonPlaces() {
    static constexpr int kIds[] = {kSamplingButtonPlace};
    return kIds;
  }

  BEGIN_MSG_MAP(SamplingStep)
  MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
  COMMAND_HANDLER(kSettingsButton, BN_CLICKED, OnDetectorSettings)
  COMMAND_HANDLER(kCompleteBox, BN_CLICKED, OnSamplingComplete)
  CHAIN_MSG_MAP(StepDlgBase)
  END_MSG_MAP()

  BEGIN_DLGRESIZE_MAP(SamplingStep)
  DLGRESIZE_CONTROL(kInstruction, DLSZ_SIZE_X)
  DLGRESIZE_CONTROL(kSeparatorTop, DLSZ_SIZE_X)
  DLGRESIZE_CONTROL(kSeparatorBottom, DLSZ_SIZE_X)
  DLGRESIZE_CONTROL(kSettingsButton, DLSZ_MOVE_X)
  DLGRESIZE_CONTROL(kSamplingButtonPlace, DLSZ_MOVE_X)
  END_DLGRESIZE_MAP()

  void OnModelChanged(const SettingIdSet& changed) override;

  const WTLControls::CWtlBitmapButton& SettingsButton() const { return settingsButton_; }

 private:
  LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL& handled);
  LRESULT OnDetectorSettings(WORD, WORD, HWND, BOOL&);
  LRESULT OnSamplingComplete(WORD, WORD, HWND, BOOL&);

  WTLControls::CWtlBitmapButton settingsButton_;
  std::unique_ptr<Gdiplus::Bitmap> gear_;
};

// The class object of the sampling page.
StepDlgClassObjBase& SamplingStepClass();

}  // namespace Cardyx
