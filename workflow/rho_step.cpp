// rho_step.cpp — the rho calibration page.
#include "workflow/rho_step.h"

#include <cmath>
#include <vector>

#include "controls/suppress_edit_change.h"
#include "document/setting_ids.h"
#include "document/step_helpers.h"
#include "document/workflow_definitions.h"
#include "foundation/special_numbers.h"
#include "foundation/string_streams.h"
#include "platform/win/user/controls.h"
#include "workflow/step_page_helpers.h"

namespace Cardyx {
namespace {

// Moves rho and the segment length between the page's controls and its model, converting the
// length between metres and millimetres on the way. Opening the page fills the caption and the
// segment list from the set-up's catheter and replaces NaN values before they are shown. User
// input is written to the model and committed, while OnModelChanged carries model changes back to
// the controls. Both directions share updating_, which the edit and check box handlers guard so
// that notifications they cause don't rewrite the edits.
constexpr UINT kFirstCatheterName = 1274;  // "Mouse"; 1275 … 1281 follow in catheter order
constexpr UINT kCatheterCaptionFormat = 1283;  // "&Catheter (%1)"
constexpr std::int32_t kFirstCatheterWithSegments = 2;  // below: Mouse and Rat
constexpr std::int32_t kSegmentCount = 4;

}  // namespace

// The catheter belongs to the set-up model, not to this page's model, and is read anew on each
// call rather than cached.
std::int32_t TwynRhoCalibrationStep::Catheter() const {
  std::shared_ptr<ModelBaseNoTpl> setup = Document().GetWorkflowSetupModel();
  return setup ? ReadInt(*setup, kSettingCatheterPreset, kManualCatheter) : kManualCatheter;
}

LRESULT TwynRhoCalibrationStep::OnInitDialog(UINT, WPARAM, LPARAM, BOOL& handled) {
  AlignToDescription(m_hWnd, kSeparatorTop);
  AlignToDescription(m_hWnd, kSeparatorBottom);
  const std::int32_t catheter = Catheter();
  // The names are consecutive string resources, so catheter 2 loads string 1276. An index outside
  // the range leaves the name in the caption empty.
  const Qor::String name = catheter >= 0 && catheter < kCatheterCount
                               ? StepPageText(kFirstCatheterName + static_cast<UINT>(catheter))
                               : Qor::String();
  Qor::OFormatStringStream caption(StepPageText(kCatheterCaptionFormat));
  caption << name.c_str();
  SetDlgItemTextW(m_hWnd, kCatheterCaption, caption.GetString().c_str());

  CatheterPreset preset;
  CatheterPresets(catheter, preset);
  std::vector<Qor::String> segments;
  BuildSegmentChoices(preset.segmentLengths, segments);
  HWND combo = GetDlgItem(kSegmentCombo);
  if (combo && segmentCombo_.SubclassWindow(combo)) {
    // The cast drops the fraction: a dropped width of 125 becomes 137.5 and is set as 137.
    const auto width = static_cast<double>(::SendMessageW(combo, CB_GETDROPPEDWIDTH, 0, 0));
    ::SendMessageW(combo, CB_SETDROPPEDWIDTH, static_cast<WPARAM>(static_cast<int>(width * kDropWidthFactor)), 0);
    for (const Qor::String& text : segments)
      ::SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
  }
  QorControls::SuppressEditChangeOnSetText(GetDlgItem(kRhoEdit));
  QorControls::SuppressEditChangeOnSetText(GetDlgItem(kLengthEdit));
  // Must come before the framework's initialisation, so that the first display already has the
  // defaults in place of NaN.
  ApplyDefaults();
  handled = FALSE;  // the framework's initialisation follows (it shows every setting)
  return TRUE;
}

void TwynRhoCalibrationStep::ApplyDefaults() {
  ModelBaseNoTpl& model = Model();
  // Only NaN is replaced; a stored zero or negative value is kept as it is.
  if (std::isnan(ReadDouble(model, kSettingRho)))
    SetSettingValue<SettingType::kDouble>(model, kSettingRho, kDefaultRho, true);
  if (std::isnan(ReadDouble(model, kSettingSegmentLength)))
    SetSettingValue<SettingType::kDouble>(model, kSettingSegmentLength, kDefaultSegmentLength,
                                          true);
}

void TwynRhoCalibrationStep::OnModelChanged(const SettingIdSet& changed) {
  ModelBaseNoTpl& model = Model();
  // The box shows the flag also while the page handles its own input (an emptied box switches
  // the calibration off as it is typed).
  if (changed.Test(kSettingRhoApplied))
    ::CheckDlgButton(m_hWnd, kAppliedBox,
                     ReadBool(model, kSettingRhoApplied) ? BST_CHECKED : BST_UNCHECKED);
  if (updating_) return;
  // Taken as unsigned, a negative catheter counts as one with segments, as any index above 1.
  const auto catheter = static_cast<std::uint32_t>(Catheter());
  // Catheter 1 disables both rows, 2 enables both, and 7 enables the length row only. This is
  // worked out on every unguarded call, whatever changed holds, because the catheter lives in
  // another model.
  const bool length = catheter >= kFirstCatheterWithSegments;
  const bool segments = length && catheter != static_cast<std::uint32_t>(kManualCatheter);
  for (int id : {kLengthLabel, kLengthEdit, kLengthUnit})
    if (HWND control = GetDlgItem(id)) ::EnableWindow(control, length ? TRUE : FALSE);
  for (int id : {kSegmentLabel, kSegmentCombo})
    if (HWND control = GetDlgItem(id)) ::EnableWindow(control, segments ? TRUE : FALSE);
  if (changed.Test(kSettingRho)) SetEditDouble(ReadDouble(model, kSettingRho), GetDlgItem(kRhoEdit));
  if (changed.Test(kSettingSegmentLength)) {
    const double metres = ReadDouble(model, kSettingSegmentLength);
    // The model keeps metres, so a stored 0.0125 appears as 12.5.
    SetEditDouble(std::isnan(metres) ? metres : metres / kMetresPerMillimetre,
                  GetDlgItem(kLengthEdit));
  }
  if (changed.Test(kSettingSegmentEntry)) {
    // An entry outside 0 to 3 is turned into -1, which clears the combo's selection.
    const std::int32_t entry = ReadInt(model, kSettingSegmentEntry, -1);
    HWND combo = GetDlgItem(kSegmentCombo);
    ::SendMessageW(combo, CB_SETCURSEL,
                   static_cast<WPARAM>(entry >= 0 && entry < kSegmentCount ? entry : -1), 0);
    ::InvalidateRect(combo, nullptr, TRUE);
  }
}

// Puts the model's rho and length back into their edits by reporting both as changed; the applied
// box and the segment selection are left alone.
void TwynRhoCalibrationStep::OnCheckFailed() {
  SettingIdSet ids;
  ids.Set(kSettingSegmentLength);
  ids.Set(kSettingRho);
  OnModelChanged(ids);
}

LRESULT TwynRhoCalibrationStep::OnEditChange(WORD, WORD id, HWND, BOOL&) {
  const DisarmFlagGuard guard(updating_);
  ModelBaseNoTpl& model = Model();
  // Called ahead of the writes below, while the model still holds the values from before this
  // keystroke.
  TypedEdits().Typed(m_hWnd, id, model);
  const double typed = ReadEditDouble(m_hWnd, id);
  // The flag is cleared before the empty value is stored, so the commit never sees an applied
  // calibration together with a box just emptied.
  if (IsEmptyNumberBits(typed))
    SetSettingValue<SettingType::kBool>(model, kSettingRhoApplied, false, true);
  if (id == kRhoEdit)
    SetSettingValue<SettingType::kDouble>(model, kSettingRho, typed, true);
  else if (id == kLengthEdit)
    SetSettingValue<SettingType::kDouble>(
        model, kSettingSegmentLength,
        std::isnan(typed) ? typed : typed * kMetresPerMillimetre, true);
  CommitTypedKeystroke(m_hWnd, id, model, kSettingRhoApplied, &updating_, &TypedEdits());
  // The box shows the flag the keystroke left (an emptied box switches it off).
  ::CheckDlgButton(m_hWnd, kAppliedBox,
                   ReadBool(model, kSettingRhoApplied) ? BST_CHECKED : BST_UNCHECKED);
  return 0;
}

LRESULT TwynRhoCalibrationStep::OnSegmentChosen(WORD, WORD, HWND combo, BOOL&) {
  const LRESULT segment = ::SendMessageW(combo, CB_GETCURSEL, 0, 0);
  // CB_GETCURSEL returns -1 when nothing is selected, and then nothing is stored.
  if (segment < 0 || segment >= kSegmentCount) return 0;
  CatheterPreset preset;
  CatheterPresets(Catheter(), preset);
  // A preset may hold fewer lengths than the combo has places; with three lengths, segment 3 stops
  // here instead of reading past the end.
  if (segment >= static_cast<LRESULT>(preset.segmentLengths.size())) return 0;
  const double millimetres = preset.segmentLengths[static_cast<std::size_t>(segment)];
  ModelBaseNoTpl& model = Model();
  // Length and index are both written before the single commit, so they change together. No guard
  // is held here, unlike in the other handlers, which lets a model notification show the new
  // length in its edit.
  SetSettingValue<SettingType::kDouble>(model, kSettingSegmentLength,
                                        millimetres * kMetresPerMillimetre, true);
  SetSettingValue<SettingType::kInt>(model, kSettingSegmentEntry,
                                     static_cast<std::int32_t>(segment), true);
  model.Commit();
  return 0;
}

LRESULT TwynRhoCalibrationStep::OnApplyClicked(WORD, WORD, HWND, BOOL&) {
  // Even under the guard OnModelChanged still refreshes the check box, because it does so before
  // testing updating_.
  const DisarmFlagGuard guard(updating_);
  ApplyCheckBoxRule(m_hWnd, kAppliedBox, Model(), kSettingRhoApplied, &updating_,
                    &TypedEdits());
  return 0;
}

StepDlgClassObjBase& TwynRhoCalibrationStepClass() {
  // Built on the first call; every later call returns the same object.
  static StepDlgClassObj<TwynRhoCalibrationStep> classObject;
  return classObject;
}

}  // namespace Cardyx
