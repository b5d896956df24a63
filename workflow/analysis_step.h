// analysis_step.h — the analysis step (step 7, model 7): the analysis type, "Analyze now",
// "Adjust detector settings" and the host's Analysis Manager.
//
// Template 139. The list 1095 offers "Baseline" and "Occlusion" (types 0 and 1); choosing one
// writes setting 20 (any other selection stores -1) and commits model 7. 1098 (bitmap 135) sends
// AnalyzeCardyxNow {code, 0, 0}; 1092 (bitmap 138) sends OpenCardyxSettings {code, 4, 0}; 1094
// (bitmap 136) sends the host's Analysis Manager request: message 0x80010016 with flags
// 0x00100024, the payload {276, 0x800D000E, 1, 1} (four int32) and the host's property object of
// (0x80010016, 0x800D000E, 1) attached. The buttons are never disabled by the host's state (the
// page's idle handler does nothing).
#pragma once
#include <memory>

#include "controls/bitmap_button.h"
#include "workflow/step_dlg_base.h"

namespace Cardyx {

class AnalyseStep : public StepDlgBase<AnalyseStep, 7> {
 public:
  enum { IDD = 139 };
  static constexpr int kTypeList = 1095, kDescription = 1074, kSeparator = 1072,
                       kAnalyzeButton = 1098, kSettingsButton = 1092, kManagerButton = 1094;
  static constexpr UINT kAnalyzeBitmap = 135, kGearBitmap = 138, kManagerBitmap = 136;
  // The host's Analysis Manager request.
  static constexpr DWORD kManagerMessage = 0x80010016u, kManagerFlags = 0x00100024u,
                         kManagerKey = 0x800D000Eu;

  explicit AnalyseStep(CardyxDocument& document) : StepDlgBase(document) {}
  ~AnalyseStep() override;

  BEGIN_MSG_MAP(AnalyseStep)
  MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
  COMMAND_HANDLER(kTypeList, CBN_SELCHANGE, OnTypeChosen)
  COMMAND_HANDLER(kAnalyzeButton, BN_CLICKED, OnAnalyze)
  COMMAND_HANDLER(kSettingsButton, BN_CLICKED, OnDetectorSettings)
  COMMAND_HANDLER(kManagerButton, BN_CLICKED, OnAnalysisManager)
  CHAIN_MSG_MAP(StepDlgBase)
  END_MSG_MAP()

  BEGIN_DLGRESIZE_MAP(AnalyseStep)
  DLGRESIZE_CONTROL(kTypeList, DLSZ_SIZE_X)
  DLGRESIZE_CONTROL(kDescription, DLSZ_SIZE_X)
  DLGRESIZE_CONTROL(kSeparator, DLSZ_SIZE_X)
  DLGRESIZE_CONTROL(kAnalyzeButton, DLSZ_MOVE_X)
  DLGRESIZE_CONTROL(kSettingsButton, DLSZ_MOVE_X)
  DLGRESIZE_CONTROL(kManagerButton, DLSZ_MOVE_X)
  END_DLGRESIZE_MAP()

  void OnModelChanged(const SettingIdSet& changed) override;
  // The buttons stay as they are whatever the host's state.
  BOOL OnIdle() override { return FALSE; }

 private:
  LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL& handled);
  LRESULT OnTypeChosen(WORD, WORD, HWND, BOOL&);
  LRESULT OnAnalyze(WORD, WORD, HWND, BOOL&);
  LRESULT OnDetectorSettings(WORD, WORD, HWND, BOOL&);
  LRESULT OnAnalysisManager(WORD, WORD, HWND, BOOL&);

  WTLControls::CWtlBitmapButton buttons_[3];
  std::unique_ptr<Gdiplus::Bitmap> images_[3];
};

// The class object of the analysis page.
StepDlgClassObjBase& AnalyseStepClass();

}  // namespace Cardyx
