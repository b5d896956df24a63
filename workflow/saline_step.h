// saline_step.h — the saline calibration step (step 6, model 6): analyse a bolus, add the
// parallel conductance Vp it yields to the bolus list, choose one entry or average several, edit
// or delete entries, and "Apply parallel conductance"; and the bolus edit dialog.
//
// Template 140. 1098 (bitmap 135) sends AnalyzeCardyxNow, 1092 (bitmap 138) OpenCardyxSettings
// (flags 4), "Add" (1134) AddAnalyzedParallelConductance; the analysed Vp (the saline line of the
// results model, a ÷ (1 − b)) shows in 1135 as "Analyzed: …" with "Add" enabled, or "Nothing to
// add" with "Add" disabled while the host samples, with fewer than two loops or a slope nearly 1.
// The bolus list 1100 is an owner-data report list with one column as wide as the list: row i
// shows entry i of setting 40 in the volume channel's display unit and is selected when i is in
// setting 41. A change of the rows' states writes the selection (41) and Vp (18, the mean of the
// selected entries; the empty-field NaN when none is selected or none of them is in the list) and
// commits; while the page itself writes the rows' states from setting 41 it ignores those
// notifications. The list's context menu (menu 127) edits the focused row with dialog 143 (sending
// EditParallelConductanceInList with position row + 1 and the value in the display unit) or
// deletes it (RemoveParallelConductanceFromList, position row + 1). The check box 1077 follows
// the framework's apply rule on setting 19.
#pragma once
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "controls/bitmap_button.h"
#include "platform/win/user/commctrl.h"
#include "workflow/step_dlg_base.h"

namespace Cardyx {

// The bolus edit dialog (template 143): edits one value, in litres, shown and typed in `unit`.
// OK is enabled exactly while the text reads as a number; OK stores number × the unit's prefix
// factor into the caller's value, Cancel leaves it alone.
class EditBolusDlg : public ATL::CDialogImpl<EditBolusDlg>,
                     public Qor::WhiteDlg<EditBolusDlg>,
                     public Qor::WTLUtils<EditBolusDlg> {
 public:
  enum { IDD = 143 };
  static constexpr int kValueEdit = 1131, kUnitText = 1133;

  EditBolusDlg(double* value, const UnitSetting& unit) : value_(value), unit_(unit) {}
  static HINSTANCE Instance() { return ThisModuleHandle(); }

  BEGIN_MSG_MAP(EditBolusDlg)
  MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
  COMMAND_HANDLER(kValueEdit, EN_CHANGE, OnTextChanged)
  COMMAND_ID_HANDLER(IDOK, OnOk)
  COMMAND_ID_HANDLER(IDCANCEL, OnCancel)
  CHAIN_MSG_MAP(Qor::WhiteDlg<EditBolusDlg>)
  END_MSG_MAP()

 private:
  LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnTextChanged(WORD, WORD, HWND, BOOL&);
  LRESULT OnOk(WORD, WORD, HWND, BOOL&);
  LRESULT OnCancel(WORD, WORD, HWND, BOOL&);

  double* value_;
  UnitSetting unit_;
};

class SalineStep : public StepDlgBase<SalineStep, 6> {
 public:
  enum { IDD = 140 };
  static constexpr int kDescription = 1074, kAnalyzeButton = 1098, kSettingsButton = 1092,
                       kHeading = 1136, kSeparatorTop = 1072, kAnalyzedText = 1135,
                       kAddButton = 1134, kBolusList = 1100, kListHint = 1082, kVpText = 1102,
                       kSeparatorBottom = 1073, kApplyBox = 1077;
  static constexpr UINT kAnalyzeBitmap = 135, kGearBitmap = 138, kBolusMenu = 127;
  static constexpr UINT kEditCommand = 40008, kDeleteCommand = 40007;

  explicit SalineStep(CardyxDocument& document) : StepDlgBase(document), list_(this, 1) {}
  ~SalineStep() override;

  static std::span<const int> HintStatics() {
    static constexpr int kIds[] = {kDescription, kListHint};
    return kIds;
  }

  BEGIN_MSG_MAP(SalineStep)
  MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
  MESSAGE_HANDLER(WM_CONTEXTMENU, OnContextMenu)
  NOTIFY_HANDLER(kBolusList, LVN_GETDISPINFOW, OnGetDispInfo)
  NOTIFY_HANDLER(kBolusList, LVN_ITEMCHANGED, OnItemChanged)
  COMMAND_HANDLER(kAnalyzeButton, BN_CLICKED, OnAnalyze)
  COMMAND_HANDLER(kSettingsButton, BN_CLICKED, OnDetectorSettings)
  COMMAND_HANDLER(kAddButton, BN_CLICKED, OnAdd)
  COMMAND_HANDLER(kApplyBox, BN_CLICKED, OnApply)
  COMMAND_ID_HANDLER(kEditCommand, OnEdit)
  COMMAND_ID_HANDLER(kDeleteCommand, OnDelete)
  CHAIN_MSG_MAP(StepDlgBase)
  // After the resize map has moved the controls (the framework passes WM_SIZE on).
  MESSAGE_HANDLER(WM_SIZE, OnPageSize)
  ALT_MSG_MAP(1)
  MESSAGE_HANDLER(WM_SIZE, OnListSize)
  END_MSG_MAP()

  BEGIN_DLGRESIZE_MAP(SalineStep)
  DLGRESIZE_CONTROL(kDescription, DLSZ_SIZE_X)
  DLGRESIZE_CONTROL(kHeading, DLSZ_SIZE_X)
  DLGRESIZE_CONTROL(kSeparatorTop, DLSZ_SIZE_X)
  DLGRESIZE_CONTROL(kBolusList, DLSZ_SIZE_X)
  DLGRESIZE_CONTROL(kListHint, DLSZ_SIZE_X)
  DLGRESIZE_CONTROL(kVpText, DLSZ_SIZE_X)
  DLGRESIZE_CONTROL(kSeparatorBottom, DLSZ_SIZE_X)
  DLGRESIZE_CONTROL(kAnalyzeButton, DLSZ_MOVE_X)
  DLGRESIZE_CONTROL(kSettingsButton, DLSZ_MOVE_X)
  DLGRESIZE_CONTROL(kAddButton, DLSZ_MOVE_X)
  END_DLGRESIZE_MAP()

  void OnModelChanged(const SettingIdSet& changed) override;
  void OnDataChanged() override;

  // The first row from the top whose state is focused; -1 when none.
  int FocusedRow() const;

 private:
  LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL& handled);
  LRESULT OnContextMenu(UINT, WPARAM wparam, LPARAM lparam, BOOL& handled);
  LRESULT OnGetDispInfo(int, LPNMHDR header, BOOL&);
  LRESULT OnItemChanged(int, LPNMHDR, BOOL&);
  LRESULT OnAnalyze(WORD, WORD, HWND, BOOL&);
  LRESULT OnDetectorSettings(WORD, WORD, HWND, BOOL&);
  LRESULT OnAdd(WORD, WORD, HWND, BOOL&);
  LRESULT OnApply(WORD, WORD, HWND, BOOL&);
  LRESULT OnEdit(WORD, WORD, HWND, BOOL&);
  LRESULT OnDelete(WORD, WORD, HWND, BOOL&);
  LRESULT OnListSize(UINT, WPARAM, LPARAM lparam, BOOL&);
  LRESULT OnPageSize(UINT, WPARAM, LPARAM, BOOL&);
  // Fits the rows to the page's width: the analysed value before Add, each hint shown only
  // where its lines fit.
  void FitRows();
  int analysedWidth_ = 0;  // the analysed value's width in the template
  // Sets the static `id` to the first of its forms (the value with its unit, the value alone)
  // that fits its width on one line, else to nothing: a long unit text never wraps out of it.
  void ShowWhole(int id);
  void FitColumn(int width);

  // The volume channel's display unit and a value in litres as its text there ("12.5").
  UnitSetting DisplayUnit() const;
  static Qor::String ValueText(double litres, const UnitSetting& unit);
  const BolusList* Boluses() const;
  // Writes setting 41 into the rows' selected states (the rows' notifications are ignored).
  void ShowSelection();

  ATL::CContainedWindow list_;
  std::vector<std::u16string> rowTexts_;
  // The forms of the analysed Vp's and the applied Vp's statics, widest first.
  std::map<int, std::vector<std::u16string>> staticForms_;
  HFONT headingFont_ = nullptr;
  bool writingRows_ = false;
  WTLControls::CWtlBitmapButton buttons_[2];
  std::unique_ptr<Gdiplus::Bitmap> images_[2];
};

// The class object of the saline page.
StepDlgClassObjBase& SalineStepClass();

}  // namespace Cardyx
