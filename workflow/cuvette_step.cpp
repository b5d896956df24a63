// cuvette_step.cpp — the cuvette calibration step page.
#include "workflow/cuvette_step.h"

#include "controls/suppress_edit_change.h"
#include "document/edit_numbers.h"
#include "document/setting_ids.h"
#include "foundation/string_streams.h"
#include "platform/win/user/controls.h"
#include "workflow/step_page_helpers.h"

namespace Cardyx {
namespace {
// The host prefix code that stands for "no unit below the fraction bar" (factor 1).
constexpr std::int32_t kNoPrefixCode = 8;
}  // namespace

// Without a conductance model the result is a default UnitSetting, which the label and the slope
// conversions then use as G.
UnitSetting CuvetteStep::ConductanceUnit() const {
  std::shared_ptr<ModelBaseNoTpl> conductance = Document().GetModel(kModelConductanceCalib);
  return conductance ? GetConductanceUnit(*conductance) : UnitSetting();
}

UnitSetting CuvetteStep::VolumeUnit() const {
  const UnitSetting* unit = Model().GetUnitSetting(kSettingCuvetteUnit);
  return unit != nullptr ? *unit : UnitSetting();
}

void CuvetteStep::ShowVolumeLabel() {
  // Starts from the saved template each time, not from the label on screen: once "1 µL =" has
  // become "1 mL =", there would be no µL left to find for the next unit.
  std::u16string text = volumeLabelTemplate_;
  const Qor::String unit = VolumeUnit().ToString();
  const std::size_t micro = text.find(u"\u00B5L");
  // The replaced length is 2 because µ and L take one UTF-16 unit each. An empty unit leaves the
  // template's own text.
  if (micro != std::u16string::npos && !unit.IsEmpty()) text.replace(micro, 2, unit.View());
  ::SetDlgItemTextW(m_hWnd, kVolumeLabel, text.c_str());
}

LRESULT CuvetteStep::OnInitDialog(UINT, WPARAM, LPARAM, BOOL& handled) {
  // Keeps the texts written by OnModelChanged from arriving in OnTextChanged as typed input.
  QorControls::SuppressEditChangeOnSetText(GetDlgItem(kInterceptEdit));
  QorControls::SuppressEditChangeOnSetText(GetDlgItem(kSlopeEdit));
  // The template's text, before the framework's first model-changed pass names V in it.
  WCHAR text[64] = {};
  ::GetDlgItemTextW(m_hWnd, kVolumeLabel, text, 64);
  volumeLabelTemplate_ = text;
  Qor::OFormatStringStream label(Qor::FormatResource{kUnitLabelText});
  label << ConductanceUnit().ToString().c_str();
  ::SetDlgItemTextW(m_hWnd, kUnitLabel, label.GetString().c_str());
  handled = FALSE;  // the framework's initialisation follows
  return TRUE;
}

LRESULT CuvetteStep::OnTextChanged(WORD, WORD id, HWND, BOOL& handled) {
  if (id != kSlopeEdit && id != kInterceptEdit) {
    handled = FALSE;
    return 0;
  }
  const DisarmFlagGuard guard(updating_);
  ModelBaseNoTpl& model = Model();
  // Has to precede the changes below, so that the state before the keystroke is still in the
  // model.
  TypedEdits().Typed(m_hWnd, id, model);
  const double typed = ReadEditDouble(m_hWnd, id);
  // Only the empty number drops the applied flag here; another NaN does not.
  if (IsEmptyNumberBits(typed))
    SetSettingValue<SettingType::kBool>(model, kSettingCuvetteApplied, false, true);
  const UnitSetting volume = VolumeUnit();
  // A locked setting is not written, but the keystroke still goes through the commit at the end.
  // With V in µL, an intercept typed as 20 is stored as 0.00002 litres.
  if (id == kInterceptEdit) {
    // typed × f(V), litres; a NaN stays as it is.
    if (!model.IsLocked(kSettingCuvetteIntercept))
      SetCuvetteInterceptSetting(
          model, ConvertPrefixedRatio(MakePrefixedValue(typed, volume, UnitSetting()), 1, 1).value);
  } else if (!model.IsLocked(kSettingCuvetteSlope)) {
    // typed ÷ f(G) × f(V), litres per siemens.
    SetCuvetteSlopeSetting(
        model,
        ConvertPrefixedRatio(MakePrefixedValue(typed, volume, ConductanceUnit()), 1, 1).value);
  }
  CommitTypedKeystroke(m_hWnd, id, model, kSettingCuvetteApplied, &updating_, &TypedEdits());
  return 0;
}

LRESULT CuvetteStep::OnApply(WORD, WORD, HWND, BOOL&) {
  const DisarmFlagGuard guard(updating_);
  ApplyCheckBoxRule(m_hWnd, kApplyBox, Model(), kSettingCuvetteApplied, &updating_,
                    &TypedEdits());
  return 0;
}

void CuvetteStep::OnModelChanged(const SettingIdSet& changed) {
  ModelBaseNoTpl& model = Model();
  if (changed.Test(kSettingCuvetteApplied))
    ::CheckDlgButton(m_hWnd, kApplyBox,
                     ReadBool(model, kSettingCuvetteApplied) ? BST_CHECKED : BST_UNCHECKED);
  // The boxes show the stored litres in V: a new V shows both again, with the label naming it.
  const bool volumeUnitChanged = changed.Test(kSettingCuvetteUnit);
  // Placed before the updating_ test so that the label follows a new V even while the boxes must
  // be left alone.
  if (volumeUnitChanged) ShowVolumeLabel();
  // A commit made from OnTextChanged ends here, which keeps the user's own text in the box instead
  // of a reformatted copy.
  if (updating_) return;
  const UnitSetting volume = VolumeUnit();
  if (changed.Test(kSettingCuvetteSlope) || volumeUnitChanged) {
    const UnitSetting conductance = ConductanceUnit();
    // Reverses the slope conversion of OnTextChanged. The two 1.0 factors say that the stored
    // value has no prefix above or below the bar. With V in µL and G in mS, a stored 0.002 L/S
    // gives 0.002 × 0.001 ÷ 0.000001 = 2.
    const PrefixedValue shown =
        ConvertPrefixedRatio({ReadDouble(model, kSettingCuvetteSlope), 1.0, 1.0},
                             volume.PrefixCode(), conductance.PrefixCode());
    SetEditDouble(shown.value, GetDlgItem(kSlopeEdit));
  }
  if (changed.Test(kSettingCuvetteIntercept) || volumeUnitChanged) {
    // The intercept has no unit below the bar, so kNoPrefixCode leaves only V to divide by:
    // 0.00002 litres in µL shows as 20.
    const PrefixedValue shown =
        ConvertPrefixedRatio({ReadDouble(model, kSettingCuvetteIntercept), 1.0, 1.0},
                             volume.PrefixCode(), kNoPrefixCode);
    SetEditDouble(shown.value, GetDlgItem(kInterceptEdit));
  }
}

StepDlgClassObjBase& CuvetteStepClass() {
  static StepDlgClassObj<CuvetteStep> classObject;
  return classObject;
}

}  // namespace Cardyx
