// twyn_calibration_page.cpp — the rows of the two-channel calibration pages.
#include "workflow/twyn_calibration_page.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "commands/message_data.h"
#include "controls/suppress_edit_change.h"
#include "document/setting_ids.h"
#include "document/step_helpers.h"
#include "document/workflow_definitions.h"
#include "foundation/special_numbers.h"
#include "foundation/ui/window_utils.h"
#include "platform/win/user/controls.h"
#include "workflow/step_page_helpers.h"

namespace Cardyx {
namespace {

constexpr UINT kCaptionText = 174;         // "Cardyx"
constexpr UINT kDefaultsQuestion = 1284;   // replace the values by the catheter's defaults?
constexpr UINT kManualQuestion = 1285;     // remove every value to enter them by hand?
constexpr WORD kNeutralLanguage = 0;       // MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL)
constexpr int kPointButtonOverhang = 1;    // pixels above and below the value edit

// Widens the page's control to `width` pixels where it is narrower, moving the controls to its
// right on its row (their middle within its height) right by as much: a unit longer than the
// template made room for is shown whole, not under the arrow after it.
void WidenInRow(HWND page, HWND control, int width) {
  RECT c{};
  ::GetWindowRect(control, &c);
  ::MapWindowPoints(nullptr, page, reinterpret_cast<POINT*>(&c), 2);
  const int grow = width - (c.right - c.left);
  if (grow <= 0) return;
  constexpr UINT kFlags = SWP_NOACTIVATE | SWP_NOZORDER;
  for (HWND other = ::GetWindow(page, GW_CHILD); other; other = ::GetWindow(other, GW_HWNDNEXT)) {
    if (other == control) continue;
    RECT r{};
    ::GetWindowRect(other, &r);
    ::MapWindowPoints(nullptr, page, reinterpret_cast<POINT*>(&r), 2);
    const int middle = (r.top + r.bottom) / 2;
    if (r.left < c.right - 1 || middle < c.top || middle > c.bottom) continue;
    ::SetWindowPos(other, nullptr, r.left + grow, r.top, 0, 0, kFlags | SWP_NOSIZE);
  }
  ::SetWindowPos(control, nullptr, 0, 0, width, c.bottom - c.top, kFlags | SWP_NOMOVE);
}

// A shown number in a stored unit and back; a NaN keeps its bits (empty and invalid fields).
double ToStored(double shown, double factor) { return std::isnan(shown) ? shown : shown * factor; }
double ToShown(double stored, double factor) {
  return std::isnan(stored) ? stored : stored / factor;
}

int FindChoice(const std::vector<UnitSetting>& choices, const UnitSetting& unit) {
  for (std::size_t i = 0; i < choices.size(); ++i)
    if (choices[i] == unit) return static_cast<int>(i);
  return -1;
}

HBITMAP LoadModuleBitmap(UINT id) {
  return ::LoadBitmapW(ThisModuleHandle(), MAKEINTRESOURCEW(static_cast<UINT_PTR>(id)));
}

}  // namespace

TwynPageCore::TwynPageCore(CardyxDocument& document, ModelBaseNoTpl& pageModel, bool& updating,
                           const TwynPageSpec& spec)
    : document_(document), pageModel_(pageModel), updating_(updating), spec_(spec) {
  for (const TwynRowSpec& row : spec_.rows) rowModels_.push_back(document_.GetModel(row.modelId));
  setup_ = document_.GetWorkflowSetupModel();
}

TwynPageCore::~TwynPageCore() {
  for (HBITMAP bitmap : {arrow_, greyArrow_, applied_, notApplied_})
    if (bitmap) ::DeleteObject(bitmap);
}

ModelBaseNoTpl& TwynPageCore::RowModel(const TwynRowSpec& row) const {
  return *rowModels_[static_cast<std::size_t>(&row - spec_.rows.data())];
}

double TwynPageCore::BaseFactor(const TwynRowSpec& row) const {
  return row.channelUnit(document_, false).PrefixFactor();
}

double TwynPageCore::KnownFactor(const TwynRowSpec& row) const {
  if (row.unitSetting == 0) return 1.0;
  const UnitSetting* unit = RowModel(row).GetUnitSetting(row.unitSetting);
  return unit != nullptr ? unit->PrefixFactor() : 1.0;
}

bool TwynPageCore::ChannelMissing(const TwynRowSpec& row) const {
  if (row.channelControls.empty() || !setup_) return false;
  const std::int32_t* channel = setup_->GetChannelSetting(row.channelSetting);
  return channel == nullptr || *channel == kNoChannel;
}

void TwynPageCore::RecordWrite(bool written, int id) {
  if (written && !pageModel_.IsLocked(kSettingLastChanged))
    SetSettingValue<SettingType::kInt>(pageModel_, kSettingLastChanged, id);
}

void TwynPageCore::WriteApplied(const TwynRowSpec& row, bool applied) {
  RecordWrite(row.applyEdit(RowModel(row), applied), row.appliedSetting);
}

void TwynPageCore::ShowApplied(const TwynRowSpec& row, bool applied) {
  ::CheckDlgButton(page_, row.applyBox, applied ? BST_CHECKED : BST_UNCHECKED);
  if (HWND image = ::GetDlgItem(page_, row.statusImage))
    ::SendMessageW(image, STM_SETIMAGE, IMAGE_BITMAP,
                   reinterpret_cast<LPARAM>(applied ? applied_ : notApplied_));
}

// ---- opening ------------------------------------------------------------------------------------

void TwynPageCore::Initialise(HWND page) {
  page_ = page;
  for (int id : spec_.separators) AlignToDescription(page_, id);
  FillLists();
  for (const TwynRowSpec& row : spec_.rows)
    for (int id : row.editIds) QorControls::SuppressEditChangeOnSetText(::GetDlgItem(page_, id));
  LoadBitmaps();
  MakePointButtons();

  // The first display of the row models and the set-up model: their commits meanwhile keep the
  // values without checks or events.
  std::vector<ModelBaseNoTpl*> shown;
  for (const auto& model : rowModels_) shown.push_back(model.get());
  if (setup_) shown.push_back(setup_.get());
  SettingIdSet all;
  for (ModelBaseNoTpl* model : shown) {
    model->SetCommitSuspended(true);
    all |= model->GetBoundSettingIds();
  }
  DisableRowsWithoutChannel();
  Refresh(all);
  for (ModelBaseNoTpl* model : shown) model->SetCommitSuspended(false);

  SetChannelUnitLabels();
  if (spec_.conductancePage) {
    // Committed, so that the document drops the conversions these switch off and the settings
    // count as modified.
    EnsureConductanceUnitChoice();
    SwitchOffVolumeCalibration();
  }
}

void TwynPageCore::FillLists() {
  std::vector<UnitSetting> choices;
  for (const TwynRowSpec& row : spec_.rows) {
    HWND list = row.unitList ? ::GetDlgItem(page_, row.unitList) : nullptr;
    if (!list) continue;
    row.unitChoices(choices);
    int widest = 0;
    for (const UnitSetting& unit : choices) {
      ::SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(unit.ToString().c_str()));
      widest = std::max(widest, TextWidth(list, std::u16string(unit.ToString().View())));
    }
    // The field holds the widest choice beside its drop-down button: the edges, the button and
    // the text's margins (four pixels before it, two after).
    WidenInRow(page_, list, widest + ::GetSystemMetrics(SM_CXVSCROLL) + 2 * 2 + 4 + 2 + 2);
  }
  HWND catheters = ::GetDlgItem(page_, kTwynCatheterList);
  if (!catheters) return;
  catheterCombo_.SubclassWindow(catheters);
  const auto dropped = static_cast<double>(::SendMessageW(catheters, CB_GETDROPPEDWIDTH, 0, 0));
  ::SendMessageW(catheters, CB_SETDROPPEDWIDTH,
                 static_cast<WPARAM>(static_cast<int>(dropped * kCatheterDropWidthFactor)), 0);
  std::vector<Qor::String> names;
  GetTwynCatheterChoices(static_cast<std::uint32_t>(ReadInt(*setup_, kSettingWorkflowKind)), names);
  FillDropDownList(page_, catheters, names);
}

void TwynPageCore::LoadBitmaps() {
  const bool large = GetWindowDpi(page_).second / 96.0 > kLargeStatusImageScale;
  arrow_ = LoadModuleBitmap(kPointArrowBitmap);
  greyArrow_ = LoadModuleBitmap(kGreyArrowBitmap);
  applied_ = LoadModuleBitmap(large ? kAppliedLargeBitmap : kAppliedSmallBitmap);
  notApplied_ = LoadModuleBitmap(large ? kNotAppliedLargeBitmap : kNotAppliedSmallBitmap);
}

void TwynPageCore::MakePointButtons() {
  buttonImage_.reset(Gdiplus::Bitmap::FromResource(
      ThisModuleHandle(), MAKEINTRESOURCEW(static_cast<UINT_PTR>(kPointArrowBitmap))));
  for (const TwynRowSpec& row : spec_.rows) {
    for (int point = 0; point < 2; ++point) {
      HWND button = ::GetDlgItem(page_, row.pointButtons[point]);
      HWND edit = ::GetDlgItem(page_, row.editIds[2 * point]);
      if (!button || !edit) continue;
      auto bitmapButton = std::make_unique<WTLControls::CWtlBitmapButton>();
      if (bitmapButton->SubclassWindow(button)) {
        if (buttonImage_) bitmapButton->SetImage(buttonImage_.get());
        pointButtons_.push_back(std::move(bitmapButton));
      }
      // The button keeps its left edge and width and spans its edit with one pixel to spare.
      RECT b{}, e{};
      ::GetWindowRect(button, &b);
      ::GetWindowRect(edit, &e);
      ::MapWindowPoints(nullptr, page_, reinterpret_cast<POINT*>(&b), 2);
      ::MapWindowPoints(nullptr, page_, reinterpret_cast<POINT*>(&e), 2);
      ::SetWindowPos(button, nullptr, b.left, e.top - kPointButtonOverhang, b.right - b.left,
                     (e.bottom - e.top) + 2 * kPointButtonOverhang,
                     SWP_NOACTIVATE | SWP_NOZORDER);
    }
  }
}

void TwynPageCore::SetChannelUnitLabels() {
  for (const TwynRowSpec& row : spec_.rows) {
    const Qor::String text = row.channelUnit(document_, row.labelsShowConvertedUnit).ToString();
    for (int id : row.channelUnitLabels) {
      ::SetDlgItemTextW(page_, id, text.c_str());
      // A few pixels after the text keep the arrow that follows off its last glyph.
      if (HWND label = ::GetDlgItem(page_, id))
        WidenInRow(page_, label,
                   TextWidth(label, std::u16string(text.View())) +
                       static_cast<int>(3 * GetWindowDpi(page_).second / 96.0));
    }
  }
}

void TwynPageCore::DisableRowsWithoutChannel() {
  for (const TwynRowSpec& row : spec_.rows) {
    if (row.channelControls.empty()) continue;
    const bool missing = ChannelMissing(row);
    if (missing)
      for (int id : row.channelControls)
        if (HWND control = ::GetDlgItem(page_, id)) ::EnableWindow(control, FALSE);
    for (int id : row.arrows)
      if (HWND arrow = ::GetDlgItem(page_, id))
        ::SendMessageW(arrow, STM_SETIMAGE, IMAGE_BITMAP,
                       reinterpret_cast<LPARAM>(missing ? greyArrow_ : arrow_));
  }
}

void TwynPageCore::EnsureConductanceUnitChoice() {
  std::vector<UnitSetting> choices;
  for (const TwynRowSpec& row : spec_.rows) {
    if (row.unitSetting == 0) continue;
    ModelBaseNoTpl& model = RowModel(row);
    const UnitSetting* unit = model.GetUnitSetting(row.unitSetting);
    row.unitChoices(choices);
    if (unit == nullptr || choices.size() < 2 || FindChoice(choices, *unit) >= 0) continue;
    WriteApplied(row, false);
    model.Commit();
    ShowApplied(row, false);
    const double oldFactor = unit->PrefixFactor();
    const double known1 = ReadDouble(model, row.settings[1]);
    const double known2 = ReadDouble(model, row.settings[3]);
    const UnitSetting& chosen = choices[1];
    RecordWrite(row.unitEdit(model, chosen), row.unitSetting);
    RecordWrite(row.edits[1](model, ToStored(ToShown(known1, oldFactor), chosen.PrefixFactor())),
                row.settings[1]);
    RecordWrite(row.edits[3](model, ToStored(ToShown(known2, oldFactor), chosen.PrefixFactor())),
                row.settings[3]);
    model.Commit();
  }
}

void TwynPageCore::SwitchOffVolumeCalibration() {
  std::shared_ptr<ModelBaseNoTpl> volume = document_.GetModel(kModelVolumeCalib);
  if (!volume || volume->IsLocked(kSettingVolumeApplied) ||
      !ReadBool(*volume, kSettingVolumeApplied))
    return;
  SetSettingValue<SettingType::kBool>(*volume, kSettingVolumeApplied, false, true);
  volume->Commit();
}

// ---- what the models say ----------------------------------------------------------------------

void TwynPageCore::Refresh(SettingIdSet changed) {
  if (updating_ || page_ == nullptr) return;
  // A change through another door (the relay of a row model's commit, not the page's own input)
  // ends the rows' open typed edit, as every page's own model's change ends its edit; the boxes
  // may then show text no model holds, so every row shows its model's values again.
  if (typed_.ChangedElsewhere())
    for (const auto& model : rowModels_) changed |= model->GetBoundSettingIds();
  if (changed.Test(kSettingLastChanged)) {
    // An id outside 0–94 (a damaged record) names no control.
    const std::int32_t last = ReadInt(pageModel_, kSettingLastChanged, kSettingLastChanged);
    if (last >= 0 && last <= kSettingLastChanged) changed.Set(last);
  }
  for (const TwynRowSpec& row : spec_.rows) ShowRow(row, changed);
  if (changed.Test(kSettingCatheterPreset) && setup_) {
    const int entry = TwynCatheterChoiceOf(ReadInt(*setup_, kSettingWorkflowKind),
                                           ReadInt(*setup_, kSettingCatheterPreset));
    HWND list = ::GetDlgItem(page_, kTwynCatheterList);
    ::SendMessageW(list, CB_SETCURSEL, static_cast<WPARAM>(entry), 0);
    ::InvalidateRect(list, nullptr, TRUE);
  }
}

void TwynPageCore::ShowRow(const TwynRowSpec& row, const SettingIdSet& changed) {
  ModelBaseNoTpl& model = RowModel(row);
  if (changed.Test(row.appliedSetting)) ShowApplied(row, ReadBool(model, row.appliedSetting));
  if (row.unitSetting != 0 && changed.Test(row.unitSetting)) {
    if (const UnitSetting* unit = model.GetUnitSetting(row.unitSetting)) {
      if (row.unitLabel) ::SetDlgItemTextW(page_, row.unitLabel, unit->ToString().c_str());
      if (HWND list = row.unitList ? ::GetDlgItem(page_, row.unitList) : nullptr) {
        std::vector<UnitSetting> choices;
        row.unitChoices(choices);
        ::SendMessageW(list, CB_SETCURSEL, static_cast<WPARAM>(FindChoice(choices, *unit)), 0);
      }
    }
  }
  bool any = false;
  for (int setting : row.settings) any = any || changed.Test(setting);
  if (!any) return;
  const double factors[2] = {BaseFactor(row), KnownFactor(row)};
  for (int i = 0; i < 4; ++i)
    if (changed.Test(row.settings[i]))
      SetEditDouble(ToShown(ReadDouble(model, row.settings[i]), factors[i % 2]),
                    ::GetDlgItem(page_, row.editIds[i]));
}

void TwynPageCore::ShowSampledValues() {
  SettingIdSet sampled;
  for (const TwynRowSpec& row : spec_.rows) {
    sampled.Set(row.settings[0]);
    sampled.Set(row.settings[2]);
  }
  Refresh(sampled);
}

void TwynPageCore::RenotifyRowModels() {
  for (const auto& model : rowModels_) Refresh(model->GetBoundSettingIds());
  if (setup_) Refresh(setup_->GetBoundSettingIds());
}

void TwynPageCore::RevertFailingModels() {
  // A row model the typed edit holds goes back to before its first keystroke.
  for (const auto& model : rowModels_)
    if (model->CheckValues().failed) {
      if (typed_.Holds(*model)) typed_.Restore(page_, model.get());
      else model->Revert();
    }
  if (setup_ && setup_->CheckValues().failed) setup_->Revert();
}

void TwynPageCore::CommitAll() {
  for (const auto& model : rowModels_) model->Commit();
  if (setup_) setup_->Commit();
  pageModel_.Commit();
}

// ---- input --------------------------------------------------------------------------------------

bool TwynPageCore::OnEditChanged(int id) {
  for (const TwynRowSpec& row : spec_.rows) {
    for (int i = 0; i < 4; ++i) {
      if (row.editIds[i] != id) continue;
      const DisarmFlagGuard guard(updating_);
      ModelBaseNoTpl& model = RowModel(row);
      typed_.Typed(page_, id, model);
      const double value = ReadEditDouble(page_, id);
      // An emptied box takes its own calibration off.
      if (IsEmptyNumberBits(value)) {
        WriteApplied(row, false);
        ShowApplied(row, false);
      }
      const double factor = i % 2 == 0 ? BaseFactor(row) : KnownFactor(row);
      RecordWrite(row.edits[i](model, ToStored(value, factor)), row.settings[i]);
      // The keystroke rule every calibration page shares: applied, the row takes the keystroke
      // at once, or, refused (a text on its way to a number, such as "1e" or "-"), goes back to
      // what it held before the typed edit, flag included, the box keeping its text; not
      // applied, a refused edit stays open for the Apply to judge.
      CommitTypedKeystroke(page_, id, model, row.appliedSetting, &updating_, &typed_);
      ShowApplied(row, ReadBool(model, row.appliedSetting));
      CommitAll();
      return true;
    }
  }
  return false;
}

bool TwynPageCore::OnClicked(int id, HWND control) {
  for (const TwynRowSpec& row : spec_.rows) {
    if (row.applyBox == id) {
      // The Apply is the page's own input: its commits do not end the typed edit.
      const DisarmFlagGuard guard(updating_);
      ApplyCheckBoxRule(page_, id, RowModel(row), [this, &row](bool applied) {
        const bool written = row.applyEdit(RowModel(row), applied);
        RecordWrite(written, row.appliedSetting);
        return written;
      }, &updating_, &typed_);
      ShowApplied(row, ::IsDlgButtonChecked(page_, id) == BST_CHECKED);
      return true;
    }
    for (int point = 0; point < 2; ++point) {
      if (row.pointButtons[point] == id) {
        SendPointFromSelection(row, point, control);
        return true;
      }
    }
  }
  return false;
}

bool TwynPageCore::OnSelectionChanged(int id) {
  if (id == kTwynCatheterList) {
    OnCatheterChanged();
    return true;
  }
  for (const TwynRowSpec& row : spec_.rows) {
    if (row.unitList != 0 && row.unitList == id) {
      OnUnitChanged(row);
      return true;
    }
  }
  return false;
}

void TwynPageCore::OnUnitChanged(const TwynRowSpec& row) {
  std::vector<UnitSetting> choices;
  row.unitChoices(choices);
  const auto position = ::SendMessageW(::GetDlgItem(page_, row.unitList), CB_GETCURSEL, 0, 0);
  if (position < 0 || position >= static_cast<LRESULT>(choices.size())) return;
  ModelBaseNoTpl& model = RowModel(row);
  const UnitSetting chosen = choices[static_cast<std::size_t>(position)];
  // The shown numbers stay and now count in the chosen unit.
  const double oldFactor = KnownFactor(row);
  const double known1 = ReadDouble(model, row.settings[1]);
  const double known2 = ReadDouble(model, row.settings[3]);
  RecordWrite(row.unitEdit(model, chosen), row.unitSetting);
  RecordWrite(row.edits[1](model, ToStored(ToShown(known1, oldFactor), chosen.PrefixFactor())),
              row.settings[1]);
  RecordWrite(row.edits[3](model, ToStored(ToShown(known2, oldFactor), chosen.PrefixFactor())),
              row.settings[3]);
  model.Commit();
}

void TwynPageCore::OnCatheterChanged() {
  if (!setup_) return;
  const auto position =
      ::SendMessageW(::GetDlgItem(page_, kTwynCatheterList), CB_GETCURSEL, 0, 0);
  const std::int32_t index = TwynCatheterFromChoice(ReadInt(*setup_, kSettingWorkflowKind),
                                                    static_cast<std::uint32_t>(position));
  if (!setup_->IsLocked(kSettingCatheterPreset)) {
    SetSettingValue<SettingType::kInt>(*setup_, kSettingCatheterPreset, index);
    RecordWrite(true, kSettingCatheterPreset);
  }
  bool allEmpty = true;
  for (const TwynRowSpec& row : spec_.rows)
    for (int setting : row.settings)
      allEmpty = allEmpty && IsEmptyNumberBits(ReadDouble(RowModel(row), setting));
  if (!allEmpty) {
    const Qor::String text = StepPageText(index == kManualCatheter ? kManualQuestion
                                                                   : kDefaultsQuestion);
    const Qor::String caption = StepPageText(kCaptionText);
    constexpr UINT kFlags = MB_YESNO | MB_ICONWARNING;
    const int answer =
        spec_.askWithLanguage
            ? ::MessageBoxExW(GetTopmostWindow(), text.c_str(), caption.c_str(), kFlags,
                              kNeutralLanguage)
            : ::MessageBoxW(GetTopmostWindow(), text.c_str(), caption.c_str(), kFlags);
    if (answer != IDYES) {
      // The chosen catheter stays; the values are left as they are.
      setup_->Commit();
      pageModel_.Commit();
      return;
    }
  }
  ApplyCatheterDefaults();
}

void TwynPageCore::ApplyCatheterDefaults() {
  CatheterPreset preset;
  CatheterPresets(ReadInt(*setup_, kSettingCatheterPreset), preset);
  for (const TwynRowSpec& row : spec_.rows) WriteApplied(row, false);
  for (const TwynRowSpec& row : spec_.rows) {
    ModelBaseNoTpl& model = RowModel(row);
    if (row.unitSetting != 0) {
      UnitSetting unit(row.unitText, 0);
      unit.SetPrefixFromCode(preset.prefixCode);
      RecordWrite(row.unitEdit(model, unit), row.unitSetting);
    }
    // The preset's raw points are volts and its known values base units: both are stored as
    // they are, as typing the same volts on the page in V, mV or µV stores them.
    for (int i = 0; i < 4; ++i) {
      const double value = preset.values[static_cast<std::size_t>(4 * row.presetCalibration + i)];
      RecordWrite(row.edits[i](model, value), row.settings[i]);
    }
  }
  CommitAll();
}

void TwynPageCore::SendPointFromSelection(const TwynRowSpec& row, int point, HWND button) {
  const std::int32_t* channel = setup_ ? setup_->GetChannelSetting(row.channelSetting) : nullptr;
  if (channel == nullptr || !HasSingleRecordSelection(document_, *channel)) {
    ShowWarningBalloonRes(button, row.balloonTitle, row.balloonText);
    return;
  }
  const Commands::MsgData1 record(row.command, static_cast<std::int32_t>(point));
  document_.SendNewMessage(record.Record(), 0);
}

}  // namespace Cardyx
