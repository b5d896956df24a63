// setup_step.cpp — the set-up step page.
#include "workflow/setup_step.h"

#include <algorithm>

#include "document/setting_ids.h"
#include "document/step_helpers.h"
#include "platform/win/user/controls.h"
#include "workflow/step_page_helpers.h"

namespace Cardyx {
namespace {

// Fills the workflow-kind list and the channel lists and carries choices between them and the
// model. A user's pick enters through OnSelectionChanged, which writes the setting and commits; a
// changed setting comes back through OnModelChanged, which reselects the entry and, for the kind,
// shows or hides rows. List positions are the link: a kind's position is translated through a
// table, while a channel's position is itself the number stored. OnInitDialog has to fill the
// lists before a selection can be shown in them.
constexpr UINT kKindNameIds[] = {510, 511, 512, 263, 22941, 503};
// Runs parallel to kKindNameIds, so both change together: entry 0 is kind 4, entry 3 is kind 1.
constexpr std::int32_t kKindOfEntry[] = {4, 5, 6, 1, 2, 3};
constexpr UINT kVolumeLabelText = 258;     // "&Volume channel:*"
constexpr UINT kMagnitudeLabelText = 259;  // "&Magnitude (volume) channel:*"

struct ChannelRow {
  int list;
  int setting;
};
// Filling, writing and reselecting all go through this table; a list missing here would stay empty
// and its picks would go unhandled.
constexpr ChannelRow kChannelRows[] = {{SetupStep::kPressureList, kSettingPressureChannel},
                                       {SetupStep::kVolumeList, kSettingVolumeChannel},
                                       {SetupStep::kPhaseList, kSettingPhaseChannel},
                                       {SetupStep::kMagnitudeList, kSettingMagnitudeChannel}};

}  // namespace

void GetWorkflowKindNames(std::vector<Qor::String>& names) {
  names.clear();
  for (UINT id : kKindNameIds) names.push_back(StepPageText(id));
}

// The range check also takes in CB_ERR (-1), the answer of a list with nothing selected, and turns
// it into kind 0.
std::int32_t WorkflowKindOfEntry(int entry) {
  return entry >= 0 && entry < static_cast<int>(std::size(kKindOfEntry)) ? kKindOfEntry[entry] : 0;
}

// Kind 1 gives entry 3; kind 0 or an unknown kind gives -1, which clears the selection when passed
// to CB_SETCURSEL.
int EntryOfWorkflowKind(std::int32_t kind) {
  for (int entry = 0; entry < static_cast<int>(std::size(kKindOfEntry)); ++entry)
    if (kKindOfEntry[entry] == kind) return entry;
  return -1;
}

LRESULT SetupStep::OnInitDialog(UINT, WPARAM, LPARAM, BOOL& handled) {
  const int lists[] = {kKindList, kPressureList, kVolumeList, kPhaseList, kMagnitudeList};
  for (int i = 0; i < 5; ++i) combos_[i].SubclassWindow(GetDlgItem(lists[i]));
  std::vector<Qor::String> texts;
  GetWorkflowKindNames(texts);
  FillCombo(GetDlgItem(kKindList), texts);
  GetChannelTitles(Document(), texts);
  // The lists get the same titles in the same order, so a position means the same channel in each.
  for (const ChannelRow& row : kChannelRows) FillCombo(GetDlgItem(row.list), texts);
  handled = FALSE;  // the framework's initialisation follows
  return TRUE;
}

void SetupStep::FillCombo(HWND list, const std::vector<Qor::String>& texts) {
  FillDropDownList(m_hWnd, list, texts);
}

LRESULT SetupStep::OnSelectionChanged(WORD, WORD id, HWND control, BOOL& handled) {
  const DisarmFlagGuard guard(updating_);
  ModelBaseNoTpl& model = Model();
  const int entry = static_cast<int>(::SendMessageW(control, CB_GETCURSEL, 0, 0));
  if (id == kKindList) {
    SetSettingValue<SettingType::kInt>(model, kSettingWorkflowKind, WorkflowKindOfEntry(entry),
                                       true);
  } else {
    const auto row = std::find_if(std::begin(kChannelRows), std::end(kChannelRows),
                                  [&](const ChannelRow& r) { return r.list == id; });
    if (row == std::end(kChannelRows)) {
      handled = FALSE;
      return 0;
    }
    // A channel another role holds is refused as set-setting refuses it: the list shows the
    // channel the model holds again, the balloon the rule's words, and nothing is written (a
    // clash held while the step is open would move the other role's calibration off its
    // channel).
    const ModelStatus refusal = JudgeWrite(model, [&](ModelBaseNoTpl& trial) {
      // Must make the same write as the one after the check, or the judgement would concern a
      // different change.
      SetSettingValue<SettingType::kChannel>(trial, row->setting, static_cast<std::int32_t>(entry),
                                             true);
    });
    if (refusal.failed) {
      SelectChannel(row->list, row->setting);
      ShowStatusBalloon(control, refusal);
      return 0;
    }
    SetSettingValue<SettingType::kChannel>(model, row->setting, static_cast<std::int32_t>(entry),
                                           true);
  }
  model.Commit();
  return 0;
}

void SetupStep::ShowRow(int label, int list, bool show) {
  for (int id : {label, list})
    if (HWND control = GetDlgItem(id)) ::ShowWindow(control, show ? SW_SHOWNA : SW_HIDE);
}

void SetupStep::SelectChannel(int list, int settingId) {
  HWND combo = GetDlgItem(list);
  const std::int32_t* channel = Model().GetChannelSetting(settingId);
  if (!combo || channel == nullptr) return;
  const LRESULT count = ::SendMessageW(combo, CB_GETCOUNT, 0, 0);
  // With three entries, channels 0 to 2 are selected; 3 or more clears the selection instead of
  // pointing past the end.
  const bool shown = *channel >= 0 && *channel < count;  // 0x80000000 (none) is negative
  ::SendMessageW(combo, CB_SETCURSEL, shown ? static_cast<WPARAM>(*channel) : static_cast<WPARAM>(-1),
                 0);
  ::InvalidateRect(combo, nullptr, TRUE);
}

void SetupStep::OnModelChanged(const SettingIdSet& changed) {
  ModelBaseNoTpl& model = Model();
  if (changed.Test(kSettingWorkflowKind)) {
    const std::int32_t* stored = model.GetIntSetting(kSettingWorkflowKind);
    // A missing kind counts as 0: no entry is selected, yet both optional rows below stay visible.
    const std::int32_t kind = stored != nullptr ? *stored : 0;
    ::SendMessageW(GetDlgItem(kKindList), CB_SETCURSEL,
                   static_cast<WPARAM>(EntryOfWorkflowKind(kind)), 0);
    ::InvalidateRect(GetDlgItem(kKindList), nullptr, TRUE);
    // Kinds 0 and 4 show phase and magnitude, 5 and 6 phase alone, and 1 to 3 neither.
    ShowRow(kPhaseLabel, kPhaseList, kind == 0 || kind == 4 || kind == 5 || kind == 6);
    ShowRow(kMagnitudeLabel, kMagnitudeList, kind == 0 || kind == 4);
    if (HWND label = GetDlgItem(kVolumeLabel)) {
      const bool twoLines = kind == 5 || kind == 6;
      ::SetWindowTextW(label,
                       StepPageText(twoLines ? kMagnitudeLabelText : kVolumeLabelText).c_str());
      // SS_CENTERIMAGE holds a static to one line, so it is removed for the longer label and put
      // back for the short one; the arguments are the style to remove, then the style to add.
      ATL::CWindow(label).ModifyStyle(twoLines ? SS_CENTERIMAGE : 0, twoLines ? 0 : SS_CENTERIMAGE);
      ::InvalidateRect(label, nullptr, TRUE);
    }
  }
  for (const ChannelRow& row : kChannelRows)
    if (changed.Test(row.setting)) SelectChannel(row.list, row.setting);
}

StepDlgClassObjBase& SetupStepClass() {
  static StepDlgClassObj<SetupStep> classObject;
  return classObject;
}

}  // namespace Cardyx
