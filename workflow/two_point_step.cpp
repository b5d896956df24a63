// two_point_step.cpp — the pressure, conductance and volume calibration pages.
#include "workflow/two_point_step.h"

#include <cmath>
#include <mutex>
#include <optional>

#include "commands/message_data.h"
#include "controls/suppress_edit_change.h"
#include "document/edit_numbers.h"
#include "document/setting_ids.h"
#include "document/step_helpers.h"
#include "platform/win/user/controls.h"
#include "workflow/step_page_helpers.h"

namespace Cardyx {
namespace {

// Each page kind carries one of these numbers as fromSelectionCommand; SendPointFromSelection
// sends it with the point index, 0 or 1, as the message's single data value.
constexpr WORD kSetPressureValueFromSel = 273;
constexpr WORD kSetConductanceValueFromSel = 274;
constexpr WORD kSetVolumeValueFromSel = 283;

// Model settings of the three pages.
constexpr int kPressureBase1 = 3, kPressureKnown1 = 4, kPressureBase2 = 5, kPressureKnown2 = 6,
              kPressureApplied = 7;
constexpr int kConductanceBase1 = 8, kConductanceKnown1 = 9, kConductanceBase2 = 10,
              kConductanceKnown2 = 11, kConductanceApplied = 12, kConductanceUnit = 13;
// The order differs from the two groups above: here both raw settings come first (50, 51) and then
// both known ones (52, 53), while pressure and conductance alternate raw and known. An id
// therefore can't be worked out from another page's pattern.
constexpr int kVolumeUnit = 49, kVolumeBase1 = 50, kVolumeBase2 = 51, kVolumeKnown1 = 52,
              kVolumeKnown2 = 53, kVolumeApplied = 54;

// The known edits of each page.
constexpr int kPressureKnownEdit1 = 1078, kPressureKnownEdit2 = 1080;
constexpr int kConductanceKnownEdit1 = 1107, kConductanceKnownEdit2 = 1108;
constexpr int kVolumeKnownEdit1 = 1127, kVolumeKnownEdit2 = 1128;

// The first conductance choice with the same unit text and prefix; -1 when none.
std::int32_t FindConductanceUnitChoice(const UnitSetting& unit) {
  std::vector<UnitSetting> choices;
  GetConductanceUnitChoices(choices);
  // The index returned is also the entry's position in the unit list, because InitBeforeFramework
  // fills the list from the same choices in the same order.
  for (std::size_t i = 0; i < choices.size(); ++i)
    if (choices[i] == unit) return static_cast<std::int32_t>(i);
  return -1;
}

// A typed number in a prefixed unit as stored (× factor), and a stored one as shown (÷ factor);
// NaNs pass unchanged, bit for bit.
double ToStored(double typed, double factor) {
  // The NaN test comes first because arithmetic may alter a NaN's bits, and those bits tell an
  // empty field from unreadable text.
  return std::isnan(typed) ? typed : typed * factor;
}
double ToShown(double stored, double factor) {
  return std::isnan(stored) ? stored : stored / factor;
}

// The factor of a unit when showing: that of its host prefix code.
double ShowFactor(const UnitSetting& unit) { return GetUnitPrefixFactor(unit.PrefixCode()); }

// Guards g_presence, which stays empty until the first question has been answered.
std::mutex g_presenceLock;
std::optional<bool> g_presence;

}  // namespace

const TwoPointPageKind& PressurePageKind() {
  // The initialisers are positional and must follow the field order of TwoPointPageKind. The
  // object is static because TwoPointPage keeps only a reference to its kind. The 0 for
  // unitSetting goes with the three null function pointers: code that calls them first checks
  // unitSetting or unitChoices.
  static const TwoPointPageKind kind{
      135,
      144,
      kSettingPressureChannel,
      &GetPressureChannelUnit,
      {kPressureKnownEdit1, kPressureKnownEdit2},
      {kPressureBase1, kPressureBase2},
      {kPressureKnown1, kPressureKnown2},
      kPressureApplied,
      0,
      {&SetPressureBase1Setting, &SetPressureBase2Setting},
      {&SetPressureConverted1Setting, &SetPressureConverted2Setting},
      nullptr,
      nullptr,
      nullptr,
      kSetPressureValueFromSel,
      406,
      407};
  return kind;
}

const TwoPointPageKind& ConductancePageKind() {
  // This kind names the same channel setting as the volume page, so both pages calibrate one
  // channel, but each has its own raw, known, applied and unit settings.
  static const TwoPointPageKind kind{
      136,
      142,
      kSettingVolumeChannel,
      &GetVolumeChannelUnit,
      {kConductanceKnownEdit1, kConductanceKnownEdit2},
      {kConductanceBase1, kConductanceBase2},
      {kConductanceKnown1, kConductanceKnown2},
      kConductanceApplied,
      kConductanceUnit,
      {&SetConductanceBase1Setting, &SetConductanceBase2Setting},
      {&SetConductanceConverted1Setting, &SetConductanceConverted2Setting},
      &SetConductanceUnitSetting,
      &GetConductanceUnitChoices,
      &FindConductanceUnitChoice,
      kSetConductanceValueFromSel,
      408,
      409};
  return kind;
}

const TwoPointPageKind& VolumePageKind() {
  static const TwoPointPageKind kind{
      133,
      145,
      kSettingVolumeChannel,
      &GetVolumeChannelUnit,
      {kVolumeKnownEdit1, kVolumeKnownEdit2},
      {kVolumeBase1, kVolumeBase2},
      {kVolumeKnown1, kVolumeKnown2},
      kVolumeApplied,
      kVolumeUnit,
      {&SetVolumeBase1Setting, &SetVolumeBase2Setting},
      {&SetVolumeConverted1Setting, &SetVolumeConverted2Setting},
      &SetVolumeUnitSetting,
      &GetVolumeUnitChoices,
      &FindVolumeUnitChoice,
      kSetVolumeValueFromSel,
      440,
      441};
  return kind;
}

bool IsOrvuControlSoftwarePresentForProcess() {
  std::lock_guard<std::mutex> guard(g_presenceLock);
  // The question is asked with the lock held, so threads arriving together wait for the first
  // answer instead of asking again.
  if (!g_presence) g_presence = IsOrvuControlSoftwarePresent();
  return *g_presence;
}

void ResetOrvuPresenceForProcessForTest() {
  std::lock_guard<std::mutex> guard(g_presenceLock);
  g_presence.reset();
}

TwoPointPage::~TwoPointPage() = default;

UnitSetting TwoPointPage::KnownUnit() const {
  // Returned by value, so a caller's copy keeps the old unit even after the setting is changed. A
  // default unit stands in when the page has no unit setting or the model yields none.
  if (kind_.unitSetting == 0) return UnitSetting();
  const UnitSetting* unit = Model().GetUnitSetting(kind_.unitSetting);
  return unit != nullptr ? *unit : UnitSetting();
}

void TwoPointPage::InitBeforeFramework(HWND page) {
  const bool present = IsOrvuControlSoftwarePresent();
  const int reference = present ? kDescription : kHint;
  for (int separator : {kSeparatorTop, kSeparatorMiddle, kSeparatorBottom})
    AlignToControl(page, separator, reference);
  if (present) {
    for (int id : {kLaunchButton, kLaunchLabel})
      if (HWND control = ::GetDlgItem(page, id)) ::EnableWindow(control, TRUE);
  } else if (HWND label = ::GetDlgItem(page, kLaunchLabel)) {
    // The "absent" templates keep an empty launch label over the sampling label's place; hidden,
    // it cannot paint over that label.
    ::ShowWindow(label, SW_HIDE);
  }
  // OnUnitChanged uses the selected entry's position as an index into the choices, so the list
  // must keep the order in which the entries are added here.
  if (kind_.unitChoices != nullptr)
    if (HWND list = ::GetDlgItem(page, kUnitList)) {
      std::vector<UnitSetting> choices;
      kind_.unitChoices(choices);
      for (const UnitSetting& choice : choices)
        ::SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(choice.ToString().c_str()));
    }
  // Without this, a value that OnModelChanged writes into a box would come back as EN_CHANGE, and
  // OnEditChanged would store the displayed text as if the user had typed it.
  for (int id : {kBaseEdit1, kBaseEdit2, kind_.knownEdits[0], kind_.knownEdits[1]})
    if (HWND edit = ::GetDlgItem(page, id)) QorControls::SuppressEditChangeOnSetText(edit);
}

void TwoPointPage::InitAfterFramework(HWND page, HINSTANCE resources) {
  auto load = [resources](UINT id) {
    return std::unique_ptr<Gdiplus::Bitmap>(Gdiplus::Bitmap::FromResource(
        resources, MAKEINTRESOURCEW(static_cast<UINT_PTR>(id))));
  };
  // The buttons receive plain pointers; ownership stays with these members. Both point buttons
  // share the same two images, so neither bitmap may be replaced for one button alone.
  arrow_ = load(kArrowBitmap);
  arrowDisabled_ = load(kArrowDisabledBitmap);
  const int buttons[2] = {kPointButton1, kPointButton2};
  for (int i = 0; i < 2; ++i)
    if (HWND button = ::GetDlgItem(page, buttons[i]);
        button && pointButtons_[i].SubclassWindow(button))
      pointButtons_[i].SetImages(arrow_.get(), arrowDisabled_.get());
  if (IsOrvuControlSoftwarePresentForProcess())
    if (HWND button = ::GetDlgItem(page, kLaunchButton);
        button && launchButton_.SubclassWindow(button)) {
      launchImage_ = load(kLaunchBitmap);
      launchButton_.SetImage(launchImage_.get());
    }
  ShowPointButtonRow(page, kPointButton1, kBaseEdit1);
  ShowPointButtonRow(page, kPointButton2, kBaseEdit2);
  UpdateUnitLabels(page);
}

// The button keeps its left edge and width and takes its vertical place from the edit, one pixel
// beyond it at top and bottom. An edit from y = 50 to 70 gives a button top of 49 and a height of
// 22, so it ends at 71. Both rectangles are first mapped from screen to page coordinates, which
// SetWindowPos expects for a child.
void TwoPointPage::ShowPointButtonRow(HWND page, int buttonId, int editId) {
  HWND button = ::GetDlgItem(page, buttonId);
  HWND edit = ::GetDlgItem(page, editId);
  if (!button || !edit) return;
  RECT b{}, e{};
  ::GetWindowRect(button, &b);
  ::GetWindowRect(edit, &e);
  ::MapWindowPoints(nullptr, page, reinterpret_cast<POINT*>(&b), 2);
  ::MapWindowPoints(nullptr, page, reinterpret_cast<POINT*>(&e), 2);
  ::SetWindowPos(button, nullptr, b.left, e.top - 1, b.right - b.left, (e.bottom - e.top) + 2,
                 SWP_NOACTIVATE | SWP_NOZORDER);
}

void TwoPointPage::UpdateUnitLabels(HWND page) {
  const Qor::String text = kind_.channelUnit(Document(), false).ToString();
  for (int id : {kBaseUnitLabel1, kBaseUnitLabel2})
    if (HWND label = ::GetDlgItem(page, id)) ::SetWindowTextW(label, text.c_str());
}

void TwoPointPage::OnEditChanged(HWND page, int id) {
  const DisarmFlagGuard guard(updating_);
  ModelBaseNoTpl& model = Model();
  const UnitSetting raw = kind_.channelUnit(Document(), false);
  const UnitSetting known = KnownUnit();
  handler_.TypedEdits().Typed(page, id, model);
  const double typed = ReadEditDouble(page, id);
  // Emptying a box switches an applied calibration off (the setter leaves a locked flag alone).
  if (IsEmptyNumberBits(typed))
    SetSettingValue<SettingType::kBool>(model, kind_.appliedSetting, false, true);
  // EN_CHANGE is routed here for every edit of the page, so an id that matches none of the four
  // stores no value but still reaches the commit below. With a unit factor of 0.001, typing 250
  // stores 0.25, which OnModelChanged divides back to 250.
  for (int i = 0; i < 2; ++i) {
    if (id == (i == 0 ? kBaseEdit1 : kBaseEdit2))
      kind_.setBase[i](model, ToStored(typed, raw.PrefixFactor()));
    else if (id == kind_.knownEdits[i])
      kind_.setKnown[i](model, ToStored(typed, known.PrefixFactor()));
  }
  CommitTypedKeystroke(page, id, model, kind_.appliedSetting, &updating_, &handler_.TypedEdits());
}

void TwoPointPage::SendPointFromSelection(HWND page, int buttonId) {
  HWND button = ::GetDlgItem(page, buttonId);
  // This shared pointer is held to the end of the method because channel points to a setting
  // obtained from that model.
  std::shared_ptr<ModelBaseNoTpl> setup = Document().GetModel(kModelSetup);
  const std::int32_t* channel =
      setup ? setup->GetChannelSetting(kind_.channelSetting) : nullptr;
  // The null test must stay first, since the selection check dereferences channel. On either
  // failure the balloon appears at the clicked button and no message is sent.
  if (channel == nullptr || !HasSingleRecordSelection(Document(), *channel)) {
    ShowWarningBalloonRes(button, kind_.noSelectionTitle, kind_.noSelectionText);
    return;
  }
  const std::int32_t point = buttonId == kPointButton1 ? 0 : 1;
  const Commands::MsgData1 record(kind_.fromSelectionCommand, point);
  Document().SendNewMessage(record.Record(), 0);
}

void TwoPointPage::OpenControlProgram() {
  const Commands::MsgData0 record(kOpenControlProgramCommand);
  Document().SendNewMessage(record.Record(), 0);
}

void TwoPointPage::OnUnitChanged(HWND page) {
  // A page without a unit setting has null unitChoices and setUnit pointers, so this return must
  // precede their use.
  if (kind_.unitSetting == 0) return;
  ModelBaseNoTpl& model = Model();
  std::vector<UnitSetting> choices;
  kind_.unitChoices(choices);
  // The old factor and both known values are read before setUnit, because afterwards KnownUnit
  // returns the new unit. With an old factor of 0.001, a shown 5 is stored as 0.005; choosing a
  // unit of factor 0.000001 stores 0.005 / 0.001 × 0.000001 = 0.000005, which still shows as 5.
  const double oldFactor = KnownUnit().PrefixFactor();
  const double known[2] = {ReadDouble(model, kind_.knownSettings[0]),
                           ReadDouble(model, kind_.knownSettings[1])};
  const LRESULT entry = ::SendDlgItemMessageW(page, kUnitList, CB_GETCURSEL, 0, 0);
  // CB_GETCURSEL gives a negative result when nothing is selected; the method then leaves before
  // the model is touched.
  if (entry < 0 || entry >= static_cast<LRESULT>(choices.size())) return;
  const UnitSetting& chosen = choices[static_cast<std::size_t>(entry)];
  kind_.setUnit(model, chosen);
  for (int i = 0; i < 2; ++i)
    kind_.setKnown[i](model, ToStored(ToShown(known[i], oldFactor), chosen.PrefixFactor()));
  // A single commit follows the unit and both rescaled values, so the three changes are committed
  // together.
  model.Commit();
}

void TwoPointPage::OnApplyCalibration(HWND page) {
  const DisarmFlagGuard guard(updating_);
  ApplyCheckBoxRule(page, kApplyBox, Model(), kind_.appliedSetting, &updating_,
                    &handler_.TypedEdits());
}

// Only controls whose settings are in the changed set are refreshed. The apply box and the unit
// controls come before the updating_ test, so they follow the model even while the number boxes
// are held back.
void TwoPointPage::OnModelChanged(HWND page, const SettingIdSet& changed) {
  ModelBaseNoTpl& model = Model();
  if (changed.Test(kind_.appliedSetting))
    ::CheckDlgButton(page, kApplyBox,
                     ReadBool(model, kind_.appliedSetting) ? BST_CHECKED : BST_UNCHECKED);
  const UnitSetting known = KnownUnit();
  // When the unit is not among the choices, the conductance lookup gives -1, which clears the
  // list's selection. CB_SETCURSEL raises no CBN_SELCHANGE, so this does not run OnUnitChanged
  // again.
  if (kind_.unitSetting != 0 && changed.Test(kind_.unitSetting)) {
    ::SetDlgItemTextW(page, kKnownUnitLabel, known.ToString().c_str());
    ::SendDlgItemMessageW(page, kUnitList, CB_SETCURSEL,
                          static_cast<WPARAM>(kind_.findUnitChoice(known)), 0);
  }
  // While the flag is set the number boxes are left alone, so an entry in progress such as "1." is
  // not replaced by its formatted value.
  if (updating_) return;
  const UnitSetting raw = kind_.channelUnit(Document(), false);
  const int baseEdits[2] = {kBaseEdit1, kBaseEdit2};
  for (int i = 0; i < 2; ++i) {
    if (changed.Test(kind_.baseSettings[i]))
      SetEditDouble(ToShown(ReadDouble(model, kind_.baseSettings[i]), ShowFactor(raw)),
                    ::GetDlgItem(page, baseEdits[i]));
    if (changed.Test(kind_.knownSettings[i]))
      SetEditDouble(ToShown(ReadDouble(model, kind_.knownSettings[i]), ShowFactor(known)),
                    ::GetDlgItem(page, kind_.knownEdits[i]));
  }
}

void TwoPointPage::OnCheckFailed(HWND page) {
  // A set naming just the two raw settings sends OnModelChanged down its normal display path,
  // which rewrites both raw boxes from the model and leaves the known values, unit and apply box
  // as they are. Nothing is rewritten while updating_ is set.
  SettingIdSet bases;
  bases.Set(kind_.baseSettings[0]);
  bases.Set(kind_.baseSettings[1]);
  OnModelChanged(page, bases);
}

StepDlgClassObjBase& PressureStepClass() {
  // Built on the first call and kept for the rest of the process, so every caller gets the same
  // object and the returned reference stays valid; the two functions below work the same way.
  static StepDlgClassObj<PressureStep> classObject;
  return classObject;
}

StepDlgClassObjBase& ConductanceStepClass() {
  static StepDlgClassObj<ConductanceStep> classObject;
  return classObject;
}

StepDlgClassObjBase& VolumeOrvuStepClass() {
  static StepDlgClassObj<VolumeOrvuStep> classObject;
  return classObject;
}

}  // namespace Cardyx
