// known_volume_step.cpp — the known-volume calibration page.
#include "workflow/known_volume_step.h"

#include <cmath>
#include <iterator>
#include <vector>

#include "commands/message_data.h"
#include "controls/suppress_edit_change.h"
#include "document/setting_ids.h"
#include "document/step_helpers.h"
#include "foundation/special_numbers.h"
#include "hostclient/recording_interfaces.h"
#include "platform/win/user/controls.h"
#include "workflow/page_buttons.h"
#include "workflow/step_page_helpers.h"

namespace Cardyx {
namespace {

constexpr WORD kSetKnownVolumeValueFromSel = 286;
constexpr UINT kNoVolumeSelectionTitle = 440, kNoVolumeSelectionText = 441;
constexpr UINT kNoLoopsTitle = 463, kNoLoopsText = 464;
constexpr UINT kModeNames[] = {504, 505, 506};  // "ESV and EDV", "ESV and SV", "EDV and SV"
constexpr UINT kEsvLabel = 507, kEdvLabel = 508, kSvLabel = 509;

// One row of the page under a choice: its label and the settings of its base and known value.
struct Row {
  UINT label;
  int base, known;
};
constexpr Row kEsvRow{kEsvLabel, kSettingBaseEsv, kSettingKnownEsv};
constexpr Row kEdvRow{kEdvLabel, kSettingBaseEdv, kSettingKnownEdv};
constexpr Row kSvRow{kSvLabel, kSettingBaseSv, kSettingKnownSv};
// The first index is the value of kSettingKnownVolumeMode and must keep the order of kModeNames;
// the second is the row on the page. Mode 2 therefore puts EDV in the upper row and SV in the
// lower.
constexpr Row kRowsOfMode[3][2] = {{kEsvRow, kEdvRow}, {kEsvRow, kSvRow}, {kEdvRow, kSvRow}};
constexpr std::int32_t kModeEsvSv = 1;  // the rows that typing uses for an unknown choice

// Guards the lookups in kRowsOfMode: the stored mode can lie outside 0 to 2, and indexing with it
// would then read past the table.
bool IsKnownMode(std::int32_t mode) { return mode >= 0 && mode < 3; }

// A value as stored (typed × factor) and as shown (stored ÷ factor); a NaN stays that NaN.
double ToStored(double typed, double factor) { return std::isnan(typed) ? typed : typed * factor; }
// A NaN is returned without arithmetic because the empty number is recognised by its bits. With
// the factor 0.000001, a typed 50 is stored as 0.00005 and shown as 50 again.
double ToShown(double stored, double factor) { return std::isnan(stored) ? stored : stored / factor; }

}  // namespace

VolumeKnownStep::VolumeKnownStep(CardyxDocument& document) : StepDlgBase(document) {}
VolumeKnownStep::~VolumeKnownStep() = default;

// Returns the setting as stored, without a range check; callers test it with IsKnownMode before
// using it as an index.
std::int32_t VolumeKnownStep::Mode() const {
  return ReadInt(Model(), kSettingKnownVolumeMode);
}

LRESULT VolumeKnownStep::OnInitDialog(UINT, WPARAM, LPARAM, BOOL& handled) {
  for (int id : {kSeparatorTop, kSeparatorMiddle, kSeparatorBottom}) AlignToDescription(m_hWnd, id);
  // The items are added in the order of GetVolumeUnitChoices. OnKnownUnitChanged uses the selected
  // position as an index into a newly fetched list, so list box and function must agree on that
  // order.
  std::vector<UnitSetting> units;
  GetVolumeUnitChoices(units);
  HWND unitList = GetDlgItem(kKnownUnitList);
  for (const UnitSetting& unit : units)
    ::SendMessageW(unitList, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(unit.ToString().c_str()));
  HWND modeList = GetDlgItem(kModeList);
  for (std::int32_t mode = 0; mode < static_cast<std::int32_t>(std::size(kModeNames)); ++mode) {
    // The mode travels as item data, which OnModeChanged reads back. OnModelChanged, however,
    // selects by position, so each name also has to stand at the position equal to its mode.
    const LRESULT at = ::SendMessageW(modeList, CB_ADDSTRING, 0,
                                      reinterpret_cast<LPARAM>(StepPageText(kModeNames[mode]).c_str()));
    if (at >= 0) ::SendMessageW(modeList, CB_SETITEMDATA, static_cast<WPARAM>(at), mode);
  }
  // ShowValues rewrites all four boxes; unsuppressed, each write would run OnEditChange and store
  // the rounded display text over the exact value.
  for (int id : {kBase1Edit, kBase2Edit, kKnown1Edit, kKnown2Edit})
    QorControls::SuppressEditChangeOnSetText(GetDlgItem(id));
  // Both point buttons draw the same arrow_ image, while each has its own button object.
  SetUpImageButton(m_hWnd, kPoint1Button, kPointButtonBitmap, pointButtons_[0], arrow_);
  SetUpImageButton(m_hWnd, kPoint2Button, kPointButtonBitmap, pointButtons_[1], arrow_);
  FitPointButtonToEdit(m_hWnd, kPoint1Button, kBase1Edit);
  FitPointButtonToEdit(m_hWnd, kPoint2Button, kBase2Edit);
  SetUpImageButton(m_hWnd, kSettingsButton, kSettingsButtonBitmap, settingsButton_, gear_);
  // The base values are in the volume channel's recorded unit, read once per opening.
  const Qor::String baseUnit = GetVolumeChannelUnit(Document(), false).ToString();
  for (int id : {kBase1Unit, kBase2Unit}) SetDlgItemTextW(m_hWnd, id, baseUnit.c_str());
  handled = FALSE;  // the framework's initialisation follows (it shows every setting)
  return TRUE;
}

// An unknown mode blanks both labels instead of leaving those of the previous choice.
void VolumeKnownStep::ShowRowLabels(std::int32_t mode) {
  const Qor::String first = IsKnownMode(mode) ? StepPageText(kRowsOfMode[mode][0].label) : Qor::String();
  const Qor::String second = IsKnownMode(mode) ? StepPageText(kRowsOfMode[mode][1].label) : Qor::String();
  SetDlgItemTextW(m_hWnd, kRow1Label, first.c_str());
  SetDlgItemTextW(m_hWnd, kRow2Label, second.c_str());
}

// Refills every box from the model for the current pair. With an unknown mode there are no rows to
// read, and the boxes keep their text.
void VolumeKnownStep::ShowValues() {
  const std::int32_t mode = Mode();
  if (!IsKnownMode(mode)) return;
  ModelBaseNoTpl& model = Model();
  // The two columns can have different units: base values use the volume channel's, known values
  // the one chosen on the page. A stored 0.00005 shows as 0.05 in a mL base box but as 50 in a µL
  // known box.
  const double baseFactor = GetVolumeChannelUnit(Document(), false).PrefixFactor();
  const double knownFactor = GetKnownVolumeUnit(model).PrefixFactor();
  const int baseEdits[2] = {kBase1Edit, kBase2Edit}, knownEdits[2] = {kKnown1Edit, kKnown2Edit};
  for (int row = 0; row < 2; ++row) {
    const Row& r = kRowsOfMode[mode][row];
    SetEditDouble(ToShown(ReadDouble(model, r.base), baseFactor), GetDlgItem(baseEdits[row]));
    SetEditDouble(ToShown(ReadDouble(model, r.known), knownFactor), GetDlgItem(knownEdits[row]));
  }
}

// Changes the flag without committing, so that callers can combine it with their other changes;
// each of them must commit afterwards.
void VolumeKnownStep::ClearApplied() {
  SetSettingValue<SettingType::kBool>(Model(), kSettingKnownVolumeApplied, false, true);
}

void VolumeKnownStep::OnModelChanged(const SettingIdSet& changed) {
  ModelBaseNoTpl& model = Model();
  if (changed.Test(kSettingKnownVolumeApplied))
    ::CheckDlgButton(m_hWnd, kAppliedBox,
                     ReadBool(model, kSettingKnownVolumeApplied) ? BST_CHECKED : BST_UNCHECKED);
  if (changed.Test(kSettingKnownVolumeMode)) {
    // An unknown mode selects -1, which clears the list.
    const std::int32_t mode = Mode();
    ::SendMessageW(GetDlgItem(kModeList), CB_SETCURSEL,
                   static_cast<WPARAM>(IsKnownMode(mode) ? mode : -1), 0);
    ShowRowLabels(mode);
  }
  if (changed.Test(kSettingKnownVolumeUnit)) {
    const UnitSetting unit = GetKnownVolumeUnit(model);
    SetDlgItemTextW(m_hWnd, kKnown2Unit, unit.ToString().c_str());
    ::SendMessageW(GetDlgItem(kKnownUnitList), CB_SETCURSEL,
                   static_cast<WPARAM>(FindVolumeUnitChoice(unit)), 0);
  }
  // Unlike the parts above, this does not look at which settings changed: any model change
  // rewrites all four boxes, unless it comes from the page's own typing or apply click, when
  // updating_ is set.
  if (!updating_) ShowValues();
}

// Puts the page back in step with the model by replaying OnModelChanged as if the applied flag and
// the current pair's settings had changed. With an unknown mode only the flag is named.
void VolumeKnownStep::OnCheckFailed() {
  const std::int32_t mode = Mode();
  SettingIdSet ids;
  ids.Set(kSettingKnownVolumeApplied);
  if (IsKnownMode(mode))
    for (const Row& r : kRowsOfMode[mode]) {
      ids.Set(r.base);
      ids.Set(r.known);
    }
  OnModelChanged(ids);
}

LRESULT VolumeKnownStep::OnEditChange(WORD, WORD id, HWND, BOOL& handled) {
  const bool base = id == kBase1Edit || id == kBase2Edit;
  const bool known = id == kKnown1Edit || id == kKnown2Edit;
  // EN_CHANGE arrives here from any edit control, so those outside the four value boxes are left
  // to the base class.
  if (!base && !known) {
    handled = FALSE;
    return 0;
  }
  const DisarmFlagGuard guard(updating_);
  ModelBaseNoTpl& model = Model();
  // Comes before the first change to the model, including ClearApplied, so that a refused
  // keystroke can be undone completely.
  TypedEdits().Typed(m_hWnd, id, model);
  const double typed = ReadEditDouble(m_hWnd, id);
  if (IsEmptyNumberBits(typed)) ClearApplied();
  const std::int32_t stored = Mode();
  // Typing under an unknown choice is stored through the fallback rows, but the mode setting
  // itself is not altered.
  const std::int32_t mode = IsKnownMode(stored) ? stored : kModeEsvSv;
  // Boxes 1 belong to the upper row and boxes 2 to the lower. In mode 2, typing in kKnown2Edit
  // picks the SV row and, since it is a known box, stores kSettingKnownSv.
  const Row& row = kRowsOfMode[mode][id == kBase1Edit || id == kKnown1Edit ? 0 : 1];
  const double factor = base ? GetVolumeChannelUnit(Document(), false).PrefixFactor()
                             : GetKnownVolumeUnit(model).PrefixFactor();
  SetSettingValue<SettingType::kDouble>(model, base ? row.base : row.known,
                                        ToStored(typed, factor), true);
  // Commits the value together with a cleared applied flag, if the box was emptied.
  CommitTypedKeystroke(m_hWnd, id, model, kSettingKnownVolumeApplied, &updating_, &TypedEdits());
  return 0;
}

LRESULT VolumeKnownStep::OnPointButton(WORD, WORD id, HWND button, BOOL&) {
  CardyxDocument& document = Document();
  // Both refusals return before anything is changed, so a warning leaves the model and an applied
  // calibration as they were.
  if (!HasSingleRecordSelection(document, document.GetVolumeChannel())) {
    ShowWarningBalloonRes(button, kNoVolumeSelectionTitle, kNoVolumeSelectionText);
    return 0;
  }
  HostPosition start, end;
  ReadSelectionRange(document.SelectionComponent(), start, end);
  // The selection must have length and stay in one block. Offsets 100 to 900 in the same block
  // pass; 100 to 100 is refused, and so is any range that ends in another block.
  if (start.offset == end.offset || start.block != end.block) {
    ShowWarningBalloonRes(button, kNoLoopsTitle, kNoLoopsText);
    return 0;
  }
  // The calibration never stays applied over values that are about to change.
  ModelBaseNoTpl& model = Model();
  ClearApplied();
  // Committed before the command is sent, so its handler already finds the calibration switched
  // off.
  model.Commit();
  // The message carries the row to fill, 0 for the upper and 1 for the lower, not a setting id.
  const Commands::MsgData1 record(kSetKnownVolumeValueFromSel,
                                  std::int32_t{id == kPoint1Button ? 0 : 1});
  document.SendNewMessage(record.Record(), 0);
  return 0;
}

// Takes no updating_ guard, unlike the typing handler: the commit is meant to reach ShowValues so
// that the boxes fill with the new pair's values.
LRESULT VolumeKnownStep::OnModeChanged(WORD, WORD, HWND list, BOOL&) {
  const LRESULT at = ::SendMessageW(list, CB_GETCURSEL, 0, 0);
  // No selection returns CB_ERR, which is negative, and nothing changes.
  if (at < 0) return 0;
  const auto mode = static_cast<std::int32_t>(::SendMessageW(list, CB_GETITEMDATA, static_cast<WPARAM>(at), 0));
  ShowRowLabels(mode);
  ModelBaseNoTpl& model = Model();
  SetSettingValue<SettingType::kInt>(model, kSettingKnownVolumeMode, mode, true);
  // The calibration stays applied only over a complete pair that passes the check.
  bool complete = true;
  if (IsKnownMode(mode))
    for (const Row& r : kRowsOfMode[mode])
      complete = complete && !std::isnan(ReadDouble(model, r.base)) &&
                 !std::isnan(ReadDouble(model, r.known));
  // Kept out of the condition below on purpose: with an incomplete pair, || would skip the call
  // and a failure would go unreported.
  const bool checkFailed = model.CheckValues().failed;  // a failure reaches the panel (35)
  if (!complete || checkFailed) ClearApplied();
  model.Commit();
  return 0;
}

LRESULT VolumeKnownStep::OnKnownUnitChanged(WORD, WORD, HWND list, BOOL&) {
  std::vector<UnitSetting> units;
  GetVolumeUnitChoices(units);
  const LRESULT at = ::SendMessageW(list, CB_GETCURSEL, 0, 0);
  // Covers both no selection and a position beyond the list just fetched, either of which would
  // index outside units.
  if (at < 0 || at >= static_cast<LRESULT>(units.size())) return 0;
  ModelBaseNoTpl& model = Model();
  const UnitSetting& chosen = units[static_cast<std::size_t>(at)];
  // The old factor h must be read before the unit setting is overwritten further down. A stored
  // 0.00005 shown as 50 µL becomes 0.00005 ÷ 0.000001 × 0.001 = 0.05 when mL is chosen, which
  // again shows as 50.
  const double g = chosen.PrefixFactor(), h = GetKnownVolumeUnit(model).PrefixFactor();
  // The numbers on the page stay as they are and now mean the new unit.
  for (int id : {kSettingKnownEsv, kSettingKnownEdv, kSettingKnownSv}) {
    // Runs over all three quantities, not just the two on the page, because they share one unit;
    // the hidden one would otherwise show a different number after a change of mode.
    const double value = ReadDouble(model, id);
    if (!std::isnan(value))
      SetSettingValue<SettingType::kDouble>(model, id, value / h * g, true);
  }
  // Written after the values and committed with them, so the rescaled values and their unit belong
  // to one commit.
  SetSettingValue<SettingType::kUnit>(model, kSettingKnownVolumeUnit, chosen, true);
  model.Commit();
  return 0;
}

LRESULT VolumeKnownStep::OnDetectorSettings(WORD, WORD, HWND, BOOL&) {
  SendOpenCardyxSettings(Document());
  return 0;
}

LRESULT VolumeKnownStep::OnApplyClicked(WORD, WORD, HWND, BOOL&) {
  // Keeps the boxes' texts untouched while the apply rule changes and commits the model.
  const DisarmFlagGuard guard(updating_);
  ApplyCheckBoxRule(m_hWnd, kAppliedBox, Model(), kSettingKnownVolumeApplied, &updating_,
                    &TypedEdits());
  return 0;
}

StepDlgClassObjBase& VolumeKnownStepClass() {
  static StepDlgClassObj<VolumeKnownStep> classObject;
  return classObject;
}

}  // namespace Cardyx
