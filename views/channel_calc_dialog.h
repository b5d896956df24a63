// channel_calc_dialog.h — Cardyx::CardyxChannelCalculationDlg, the modal dialog (template 119,
// caption "Cardyx") in which the user sets up the parameter-selector channel calculation: which
// loop parameter the channel shows, its scale (automatic, or bottom and top in the parameter's
// unit) and its decimal places (0 to 6).
//
// The dialog edits a settings copy that its caller owns (the calculation's settings command,
// analysis/channel_calc_class.h): every handler reads the controls back into the copy, and OK
// stores the parameter with the two source calculations of the document's results model (the
// internal loop-event and PVA calculations, named as the host's calculation component names
// them). Cancel leaves the copy for the caller to drop. Scale values are kept in the unit the
// channel's values are in, the parameter's shown unit with its prefix (the calculation scales
// each loop's value by the document's unit factors, and Auto scale stores the extent of those
// values): they are shown and stored as they are, so a top of 60 in µL is the channel value
// 60 µL. A scale text that is not a number stores 0. The up-down control keeps the platform's
// default range (100 down to 0), so its up arrow raises the decimal places; it writes nothing into
// its buddy. User-interface thread only.
#pragma once
#include <cstdint>

#include "analysis/channel_calculation.h"
#include "controls/bmp_txt_button.h"
#include "controls/dialog_base.h"
#include "platform/owl/checklist.h"
#include "platform/owl/controls.h"

namespace Cardyx {

class CardyxDocument;
class CardyxData;

class CardyxChannelCalculationDlg : public Qor::DialogBase {
 public:
  static constexpr int kTemplateId = 119;
  static constexpr int kHelpId = 9, kDecimalsId = 1045, kAutoScaleId = 1046, kTopId = 1047,
                       kBottomId = 1048, kTopUnitId = 1049, kBottomUnitId = 1050,
                       kSpinId = 1051, kTopLabelId = 1052, kBottomLabelId = 1053,
                       kParameterId = 1058;
  static constexpr int kMaxDecimals = 6;
  static constexpr int kHelpGlyphBitmap = 1002, kHelpTipText = 134;

  // `hostDocument` is the host data document the settings command was given (one reference is
  // kept); the module document behind it is found through its child data (none: the unit texts
  // stay those of the copy and OK stores no sources).
  CardyxChannelCalculationDlg(owl::TWindow* parent, std::int32_t channel, IUnknown* hostDocument,
                              CardyxChannelCalculation::Settings& settings,
                              owl::TModule* module = nullptr);
  ~CardyxChannelCalculationDlg() override;

  void SetupWindow() override;
  bool CanClose() override;

  CardyxDocument* Document() const { return document_; }

  DECLARE_RESPONSE_TABLE(CardyxChannelCalculationDlg);

 private:
  void ReadControls();
  void WriteControls();
  void UpdateEnabling();
  void UpdateUnits();
  void StoreParameter();
  void OnParameterChanged();
  void OnAutoScaleClicked();
  LRESULT OnDecimalsSpin(NMHDR& header);
  void OnDecimalsChanged();
  void OnHelp();

  std::int32_t channel_;
  IUnknown* hostDocument_;
  CardyxDocument* document_ = nullptr;
  CardyxChannelCalculation::Settings& settings_;
  CardyxData* results_ = nullptr;
  owl::TComboBox* parameter_;
  owl::TEdit* top_;
  owl::TEdit* bottom_;
  owl::TEdit* decimals_;
  owl::TCheckBox* autoScale_;
  owl::TStatic* topUnit_;
  owl::TStatic* bottomUnit_;
  owl::TUpDown* spin_;
  QorControls::TBmpTxtButton* help_;
  bool updating_ = false;
  bool initialised_ = false;
};

// Runs the dialog modally over `settings` (the hook of SetChannelCalcDialog): IDOK or IDCANCEL.
int RunChannelCalculationDialog(HWND parent, LONG channel, IUnknown* hostDocument,
                                CardyxChannelCalculation::Settings& settings);
// Makes RunChannelCalculationDialog the calculation's settings dialog (at module start-up).
void InstallChannelCalculationDialog();

}  // namespace Cardyx
