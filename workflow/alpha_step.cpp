// alpha_step.cpp — the alpha calibration step page.
#include "workflow/alpha_step.h"

#include <cmath>
#include <vector>

#include "controls/suppress_edit_change.h"
#include "document/setting_ids.h"
#include "document/step_helpers.h"
#include "foundation/string_streams.h"
#include "hostclient/nearly_equal.h"
#include "platform/win/user/controls.h"
#include "workflow/step_page_helpers.h"

namespace Cardyx {
namespace {

constexpr UINT kStrokeVolumeText = 113, kCardiacOutputText = 125;
constexpr UINT kStrokeCatheterText = 449, kStrokeReferenceText = 450;
constexpr UINT kOutputCatheterText = 451, kOutputReferenceText = 452;
// Loop parameter numbers for GetParameterUnit, not values of setting 44: stroke volume is
// parameter 3 but choice 2, and cardiac output is parameter 2 but choice 1.
constexpr std::uint32_t kCardiacOutputParameter = 2, kStrokeVolumeParameter = 3;

// The catheter and reference settings of a choice (45/46 cardiac output, 47/48 stroke volume).
struct ValuePair {
  int catheter;
  int reference;
};
// Every value other than kFromStrokeVolume gets the cardiac output pair, so callers that must tell
// an unknown choice apart test it themselves.
ValuePair PairOf(std::int32_t from) {
  return from == AlphaDlg::kFromStrokeVolume
             ? ValuePair{kSettingAlphaBaseStroke, kSettingAlphaScaledStroke}
             : ValuePair{kSettingAlphaBaseOutput, kSettingAlphaScaledOutput};
}

}  // namespace

// The reference is tested for zero before the NaN checks, so a zero reference gives the empty
// number whatever the catheter value is. A catheter value of 60 over a reference of 80 gives 0.75.
double AlphaRatio(double catheter, double reference) {
  if (NearlyEqual(reference, 0.0)) return EmptyNumber();
  if (std::isnan(catheter)) return catheter;
  if (std::isnan(reference)) return reference;
  return catheter / reference;
}

LRESULT AlphaDlg::OnInitDialog(UINT, WPARAM, LPARAM, BOOL& handled) {
  // The order here fixes the item positions: OnQuantityChosen and ShowRows rely on stroke volume
  // being item 0 and cardiac output item 1.
  FillDropDownList(m_hWnd, GetDlgItem(kQuantityList),
                   {StepPageText(kStrokeVolumeText), StepPageText(kCardiacOutputText)});
  // OnModelChanged writes into these boxes; without the suppression its text would come back as
  // EN_CHANGE and be stored as if the user had typed it.
  QorControls::SuppressEditChangeOnSetText(GetDlgItem(kCatheterEdit));
  QorControls::SuppressEditChangeOnSetText(GetDlgItem(kReferenceEdit));
  handled = FALSE;  // the framework's initialisation follows
  return TRUE;
}

LRESULT AlphaDlg::OnQuantityChosen(WORD, WORD, HWND control, BOOL&) {
  // While updating_ is set, OnModelChanged skips the two edit boxes, so the commit below changes
  // the labels but not the numbers in them.
  const DisarmFlagGuard guard(updating_);
  // Any selection but item 1, including none (CB_ERR), stores stroke volume.
  const bool output = ::SendMessageW(control, CB_GETCURSEL, 0, 0) == 1;
  ModelBaseNoTpl& model = Model();
  SetSettingValue<SettingType::kInt>(model, kSettingAlphaReference,
                                     output ? kFromCardiacOutput : kFromStrokeVolume, true);
  model.Commit();
  return 0;
}

LRESULT AlphaDlg::OnTextChanged(WORD, WORD id, HWND, BOOL& handled) {
  // The message map catches EN_CHANGE whatever control sent it, so other ids are handed on to the
  // base class's map.
  if (id != kCatheterEdit && id != kReferenceEdit) {
    handled = FALSE;
    return 0;
  }
  const DisarmFlagGuard guard(updating_);
  ModelBaseNoTpl& model = Model();
  // Called before any setting changes, while the model still holds the values from before this
  // keystroke; the same object goes to CommitTypedKeystroke, which may have to restore them.
  TypedEdits().Typed(m_hWnd, id, model);
  const double value = ReadEditDouble(m_hWnd, id);
  const std::int32_t from = ReadInt(model, kSettingAlphaReference);
  // The applied flag falls in the same commit that stores the emptied value, so alpha does not
  // stay applied over a missing operand.
  if (IsEmptyNumberBits(value))
    SetSettingValue<SettingType::kBool>(model, kSettingAlphaApplied, false, true);
  const ValuePair pair = PairOf(from);
  SetSettingValue<SettingType::kDouble>(model, id == kCatheterEdit ? pair.catheter : pair.reference,
                                        value, true);
  // Both operands are read back from the model, because only one box was typed in and the other
  // value exists only there. This must therefore follow the store above. Under an unknown choice
  // alpha becomes empty, although PairOf still supplied a setting for the typed value.
  const double alpha = from == kFromCardiacOutput || from == kFromStrokeVolume
                           ? AlphaRatio(ReadDouble(model, pair.catheter),
                                        ReadDouble(model, pair.reference))
                           : EmptyNumber();
  SetSettingValue<SettingType::kDouble>(model, kSettingAlpha, alpha, true);
  CommitTypedKeystroke(m_hWnd, id, model, kSettingAlphaApplied, &updating_, &TypedEdits());
  return 0;
}

LRESULT AlphaDlg::OnApply(WORD, WORD, HWND, BOOL&) {
  const DisarmFlagGuard guard(updating_);
  ApplyCheckBoxRule(m_hWnd, kApplyBox, Model(), kSettingAlphaApplied, &updating_,
                    &TypedEdits());
  return 0;
}

// Selecting -1 clears the list's selection. CB_SETCURSEL sends no CBN_SELCHANGE, so showing the
// choice does not run OnQuantityChosen again.
void AlphaDlg::ShowRows(std::int32_t from) {
  ::SendMessageW(GetDlgItem(kQuantityList), CB_SETCURSEL,
                 static_cast<WPARAM>(from == kFromCardiacOutput  ? 1
                                     : from == kFromStrokeVolume ? 0
                                                                 : -1),
                 0);
  // These stay empty for an unknown choice, and the four calls below then blank the labels.
  Qor::String unit, catheter, reference;
  if (from == kFromStrokeVolume || from == kFromCardiacOutput) {
    const bool stroke = from == kFromStrokeVolume;
    unit = GetParameterUnit(Document(), stroke ? kStrokeVolumeParameter : kCardiacOutputParameter)
               .ToString();
    catheter = StepPageText(stroke ? kStrokeCatheterText : kOutputCatheterText);
    reference = StepPageText(stroke ? kStrokeReferenceText : kOutputReferenceText);
  }
  ::SetDlgItemTextW(m_hWnd, kCatheterUnit, unit.c_str());
  ::SetDlgItemTextW(m_hWnd, kReferenceUnit, unit.c_str());
  ::SetDlgItemTextW(m_hWnd, kCatheterLabel, catheter.c_str());
  ::SetDlgItemTextW(m_hWnd, kReferenceLabel, reference.c_str());
}

void AlphaDlg::OnModelChanged(const SettingIdSet& changed) {
  ModelBaseNoTpl& model = Model();
  const std::int32_t from = ReadInt(model, kSettingAlphaReference);
  if (changed.Test(kSettingAlphaApplied))
    ::CheckDlgButton(m_hWnd, kApplyBox,
                     ReadBool(model, kSettingAlphaApplied) ? BST_CHECKED : BST_UNCHECKED);
  if (changed.Test(kSettingAlphaReference)) ShowRows(from);
  if (changed.Test(kSettingAlpha)) {
    const double alpha = ReadDouble(model, kSettingAlpha);
    Qor::String text;
    // A NaN leaves text empty, which removes the previous result from the page.
    if (!std::isnan(alpha)) {
      Qor::OStringStream stream;
      stream << u"= " << alpha;  // the stream's default: six significant digits, general
      text = stream.GetString();
    }
    ::SetDlgItemTextW(m_hWnd, kAlphaText, text.c_str());
  }
  // The check box, labels and alpha above are refreshed even during typing. Only the edit boxes
  // are protected, since rewriting one could reformat a number the user has half typed.
  if (updating_ || (from != kFromCardiacOutput && from != kFromStrokeVolume)) return;
  const ValuePair pair = PairOf(from);
  if (changed.Test(pair.catheter))
    SetEditDouble(ReadDouble(model, pair.catheter), GetDlgItem(kCatheterEdit));
  if (changed.Test(pair.reference))
    SetEditDouble(ReadDouble(model, pair.reference), GetDlgItem(kReferenceEdit));
}

// Constructed on the first call and kept for the life of the process, so the returned reference
// stays valid.
StepDlgClassObjBase& AlphaStepClass() {
  static StepDlgClassObj<AlphaDlg> classObject;
  return classObject;
}

}  // namespace Cardyx
