// The set-up page: the kind list and what the kind shows, the channel lists, the drop-down
// width of a long title, and a choice that changes nothing; pictures at 96 and 144 DPI.
#include "workflow/setup_step.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/win/user/controls.h"
#include "platform/win/user/desktop.h"
#include "platform/win/user/ui_test.h"
#include "platform/win/user/window_dc.h"
#include "workflow/tests/step_page_fixture.h"

namespace {

using Cardyx::SetupStep;
using StepPageTesting::EventRecorder;
using StepPageTesting::StepPageTest;

// Opens the set-up page in an expanded panel, selects entries in its combo boxes and compares the
// stored settings with what the page then shows. The helpers that read controls go through page_,
// so Open has to run before them. Tests that need particular stored channels write them into the
// model before opening, so that the first display has to pick them up. The mapping between list
// entries and workflow kinds is tested on its own, without a window.
class SetupStepTest : public StepPageTest {
 protected:
  // Expand may give null, and page_ then stays null too, so tests assert the result before using
  // the helpers.
  HWND Open() {
    page_ = Expand(MakePanel(1));
    return page_;
  }
  std::u16string Text(int id) {
    char16_t buffer[256] = {};
    GetWindowTextW(GetDlgItem(page_, id), buffer, 256);
    return buffer;
  }
  // IsWindowVisible also looks at the ancestors, so true means that the panel and page are showing
  // as well as the control.
  bool Visible(int id) { return IsWindowVisible(GetDlgItem(page_, id)) != FALSE; }
  // SS_CENTERIMAGE centres a static's text vertically. The tests expect it to be off while the
  // volume row carries its long label.
  bool Centred(int id) { return (GetWindowLongPtrW(GetDlgItem(page_, id), GWL_STYLE) & SS_CENTERIMAGE) != 0; }
  // Gives CB_ERR, which is -1, when no entry is selected.
  LRESULT Selection(int id) { return SendMessageW(GetDlgItem(page_, id), CB_GETCURSEL, 0, 0); }
  std::int32_t Kind() { return *Model(Cardyx::kModelSetup).GetIntSetting(Cardyx::kSettingWorkflowKind); }

  HWND page_ = nullptr;
};

TEST_F(SetupStepTest, KindZeroShowsChooseAndEveryRow) {
  ASSERT_NE(Open(), nullptr);
  EXPECT_EQ(Selection(SetupStep::kKindList), CB_ERR);
  EXPECT_EQ(SendMessageW(GetDlgItem(page_, SetupStep::kKindList), CB_GETCOUNT, 0, 0), 6);
  for (int id : {SetupStep::kPhaseLabel, SetupStep::kPhaseList, SetupStep::kMagnitudeLabel,
                 SetupStep::kMagnitudeList, SetupStep::kVolumeLabel, SetupStep::kVolumeList})
    EXPECT_TRUE(Visible(id)) << id;
  EXPECT_EQ(Text(SetupStep::kVolumeLabel), u"&Volume channel:*");
  EXPECT_TRUE(Centred(SetupStep::kVolumeLabel));

  // "Choose ..." painted into the kind list, 4 pixels from its left edge.
  sw::ClearWindowDisplayList(page_);
  InvalidateRect(GetDlgItem(page_, SetupStep::kKindList), nullptr, TRUE);
  // InvalidateRect only marks the area; the paint happens while messages are pumped, so the
  // display list must not be read earlier.
  sw::PumpUntilIdle();
  const gdi::Op* choose = nullptr;
  // Keeps the last match. The label is compared as well, so the same words recorded by another
  // kind of operation do not count.
  for (const gdi::Op& op : *sw::GetWindowDisplayList(page_))
    if (op.text == u"Choose ..." && op.label == "DrawText") choose = &op;
  ASSERT_NE(choose, nullptr);
  // The combo's window DC draws in the combo's client coordinates.
  EXPECT_EQ(choose->rect.left, 4);
  EXPECT_EQ(choose->bkMode, TRANSPARENT);
}

TEST_F(SetupStepTest, ChoosingAKindStoresItCommitsAndShowsItsRows) {
  ASSERT_NE(Open(), nullptr);
  EventRecorder recorder;
  // Registered after opening, so the single change expected below can only come from the
  // selection.
  recorder.Register(&Model(Cardyx::kModelSetup));

  // List positions are not kinds: entry 1 stands for kind 5.
  ui::Select(GetDlgItem(page_, SetupStep::kKindList), 1);  // "Orvu Twyn - Small mammal conductance"
  EXPECT_EQ(Kind(), 5);
  ASSERT_EQ(recorder.changed.size(), 1u);
  EXPECT_TRUE(recorder.changed[0].Test(Cardyx::kSettingWorkflowKind));
  // Kind 5 loses the magnitude row but keeps the phase row, and the volume label names both
  // quantities.
  EXPECT_FALSE(Visible(SetupStep::kMagnitudeList));
  EXPECT_FALSE(Visible(SetupStep::kMagnitudeLabel));
  EXPECT_TRUE(Visible(SetupStep::kPhaseList));
  EXPECT_EQ(Text(SetupStep::kVolumeLabel), u"&Magnitude (volume) channel:*");
  EXPECT_FALSE(Centred(SetupStep::kVolumeLabel));

  ui::Select(GetDlgItem(page_, SetupStep::kKindList), 5);  // "Echo volume fit"
  // Entry 5 is kind 3, which hides the phase row too. Coming from kind 5 also shows that the short
  // label and its centring are restored.
  EXPECT_EQ(Kind(), 3);
  EXPECT_FALSE(Visible(SetupStep::kPhaseList));
  EXPECT_FALSE(Visible(SetupStep::kMagnitudeList));
  EXPECT_EQ(Text(SetupStep::kVolumeLabel), u"&Volume channel:*");
  EXPECT_TRUE(Centred(SetupStep::kVolumeLabel));

  // The same entry again: no change, no event, the settings not marked modified.
  const size_t events = recorder.events.size();
  // Counted just before the repeated choice, so the totals of the two real changes above do not
  // matter.
  const int modified = doc_->SettingsModifiedCalls();
  ui::Select(GetDlgItem(page_, SetupStep::kKindList), 5);
  EXPECT_EQ(recorder.events.size(), events);
  EXPECT_EQ(doc_->SettingsModifiedCalls(), modified);
  EXPECT_FALSE(Model(Cardyx::kModelSetup).HasSnapshot());
  // The recorder is a local object and the model outlives this function, so it has to be detached
  // before it goes out of scope.
  static_cast<ISubject*>(&Model(Cardyx::kModelSetup))->Detach(&recorder);
}

TEST_F(SetupStepTest, KindMapsBothWays) {
  // The index is the list entry and the value its kind, so entry 0 is kind 4 and kind 1 is entry
  // 3.
  const std::int32_t kinds[] = {4, 5, 6, 1, 2, 3};
  for (int entry = 0; entry < 6; ++entry) {
    EXPECT_EQ(Cardyx::WorkflowKindOfEntry(entry), kinds[entry]);
    EXPECT_EQ(Cardyx::EntryOfWorkflowKind(kinds[entry]), entry);
  }
  // An entry outside 0 to 5 maps to kind 0, so an empty selection of -1 reads as no kind chosen.
  for (int outside : {-1, 6, 100}) EXPECT_EQ(Cardyx::WorkflowKindOfEntry(outside), 0);
  // An unknown kind maps to -1, the same value as CB_ERR, so it corresponds to no selected entry.
  for (std::int32_t outside : {0, 7, -3}) EXPECT_EQ(Cardyx::EntryOfWorkflowKind(outside), -1);
}

TEST_F(SetupStepTest, ChannelListsShowTheStoredChannelsAndTakeChoices) {
  // The values are written straight through the setting pointers, before the page exists. They
  // cover two valid indexes, 0 and 3, and two that match no entry: a negative number and 9.
  Cardyx::ModelBaseNoTpl& setup = Model(Cardyx::kModelSetup);
  *setup.GetChannelSetting(Cardyx::kSettingPressureChannel) = 0;
  *setup.GetChannelSetting(Cardyx::kSettingVolumeChannel) = static_cast<std::int32_t>(0x80000000u);
  *setup.GetChannelSetting(Cardyx::kSettingPhaseChannel) = 3;
  *setup.GetChannelSetting(Cardyx::kSettingMagnitudeChannel) = 9;  // beyond the list
  ASSERT_NE(Open(), nullptr);
  EXPECT_EQ(Selection(SetupStep::kPressureList), 0);
  EXPECT_EQ(Selection(SetupStep::kVolumeList), CB_ERR);
  EXPECT_EQ(Selection(SetupStep::kPhaseList), 3);
  EXPECT_EQ(Selection(SetupStep::kMagnitudeList), CB_ERR);
  EXPECT_EQ(SendMessageW(GetDlgItem(page_, SetupStep::kVolumeList), CB_GETCOUNT, 0, 0),
            static_cast<LRESULT>(ChannelTitles().size()));

  // Entry 4 is held by none of the other lists, so the rule against equal channels cannot refuse
  // it. The choice also replaces a stored value that had no entry.
  ui::Select(GetDlgItem(page_, SetupStep::kMagnitudeList), 4);
  EXPECT_EQ(*setup.GetChannelSetting(Cardyx::kSettingMagnitudeChannel), 4);
  EXPECT_EQ(Selection(SetupStep::kMagnitudeList), 4);
}

TEST_F(SetupStepTest, ALongChannelTitleWidensTheDropDownByEightPixels) {
  ASSERT_NE(Open(), nullptr);
  HDC dc = GetDC(page_);
  // The width depends on the font, so the titles are measured in the stock GUI font and not in
  // whatever the DC starts with.
  HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
  SIZE widest{0, 0};
  for (const std::u16string& title : ChannelTitles()) {
    SIZE s{0, 0};
    GetTextExtentPoint32W(dc, title.c_str(), static_cast<int>(title.size()), &s);
    widest.cx = std::max(widest.cx, s.cx);
  }
  SelectObject(dc, old);
  ReleaseDC(page_, dc);
  RECT list{};
  GetWindowRect(GetDlgItem(page_, SetupStep::kPressureList), &list);
  // If the title fitted the closed list, the width check below would prove little about widening.
  ASSERT_GT(widest.cx, list.right - list.left) << "the fixture's long title must be wider";
  // All four lists are checked against one width: a widest title of 300 pixels gives 308 in each.
  for (int id : {SetupStep::kPressureList, SetupStep::kVolumeList, SetupStep::kPhaseList,
                 SetupStep::kMagnitudeList})
    EXPECT_EQ(SendMessageW(GetDlgItem(page_, id), CB_GETDROPPEDWIDTH, 0, 0), widest.cx + 8) << id;
}

TEST_F(SetupStepTest, PicturesAt96And144Dpi) {
  for (UINT dpi : {96u, 144u}) {
    HMONITOR primary = sw::Monitors().front();
    sw::MonitorSpec spec = *sw::GetMonitorSpec(primary);
    spec.dpi_x = spec.dpi_y = dpi;
    sw::SetMonitorSpec(primary, spec);
    // Kind 4 is entry 0, and the two channels differ, so the picture shows a filled-in page
    // without a conflict between them.
    Cardyx::ModelBaseNoTpl& setup = Model(Cardyx::kModelSetup);
    *setup.GetIntSetting(Cardyx::kSettingWorkflowKind) = 4;
    *setup.GetChannelSetting(Cardyx::kSettingPressureChannel) = 0;
    *setup.GetChannelSetting(Cardyx::kSettingVolumeChannel) = 1;
    // Panel width follows the DPI, 260 pixels at 96 and 390 at 144, so the two pictures have the
    // same proportions.
    QorControls::Accordion& panel = MakePanel(1, dpi == 96 ? 260 : 390);
    HWND page = Expand(panel);
    ASSERT_NE(page, nullptr);
    RECT r{};
    GetWindowRect(panel, &r);
    // The frame takes the panel's outer size, so the picture's size follows the expanded panel.
    SetWindowPos(frame_, nullptr, 0, 0, r.right - r.left, r.bottom - r.top, SWP_NOMOVE | SWP_NOZORDER);
    // The page's controls scale with the dialog font: the lists are wider at 144 DPI.
    RECT list = ChildRect(page, SetupStep::kKindList);
    EXPECT_GT(list.right - list.left, 0);
    WritePicture(frame_, "setup_step_" + std::to_string(dpi) + "dpi");
    // Panels are dropped before their frame is destroyed, and clearing frame_ lets the second pass
    // start without the old handle.
    panels_.clear();
    DestroyWindow(frame_);
    frame_ = nullptr;
  }
}

}  // namespace
