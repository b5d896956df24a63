// The analysis page: the type list and setting 20 both ways, the three buttons and what they send
// (also while the host samples or blocks its Settings command), the host's Analysis Manager
// request with its property object; a picture.
#include "workflow/analysis_step.h"

#include <gtest/gtest.h>

#include <cstring>

#include "document/model_events.h"
#include "document/setting_ids.h"
#include "host/host_data_document.h"
#include "host/host_objects.h"
#include "platform/win/user/controls.h"
#include "platform/win/user/desktop.h"
#include "platform/win/user/ui_test.h"
#include "workflow/tests/page_test_support.h"
#include "workflow/tests/step_page_fixture.h"

namespace {

using Cardyx::AnalyseStep;
using StepPageTesting::Bytes;
using StepPageTesting::CommandsOf;
using StepPageTesting::EventRecorder;
using StepPageTesting::StepPageTest;

class AnalyseStepTest : public StepPageTest {
 protected:
  Cardyx::ModelBaseNoTpl& Analysis() { return Model(7); }
  std::int32_t Type() { return Cardyx::ReadInt(Analysis(), Cardyx::kSettingAnalysisType); }
  HWND Open() {
    HWND page = Cardyx::AnalyseStepClass().Create(MakeRecordingPanel(), doc_);
    if (page) ShowWindow(page, SW_SHOW);
    return page;
  }
  Kiv::Host& Host() { return *host_.operator->(); }
};

TEST_F(AnalyseStepTest, TheTypeListAndSettingTwentyFollowEachOther) {
  HWND page = Open();
  ASSERT_NE(page, nullptr);
  HWND list = GetDlgItem(page, AnalyseStep::kTypeList);
  ASSERT_EQ(SendMessageW(list, CB_GETCOUNT, 0, 0), 2);
  char16_t text[32] = {};
  SendMessageW(list, CB_GETLBTEXT, 0, reinterpret_cast<LPARAM>(text));
  EXPECT_EQ(std::u16string(text), u"Baseline");
  SendMessageW(list, CB_GETLBTEXT, 1, reinterpret_cast<LPARAM>(text));
  EXPECT_EQ(std::u16string(text), u"Occlusion");
  EXPECT_EQ(SendMessageW(list, CB_GETCURSEL, 0, 0), 0);  // the default type 0

  EventRecorder recorder;
  recorder.Register(&Analysis());
  ui::Select(list, 1);
  EXPECT_EQ(Type(), 1);
  // Committed: the change, then "not applied" (model 7 never reports itself applied).
  EXPECT_EQ(recorder.Count(Cardyx::GetModelChangedEventId()), 1);
  ASSERT_EQ(recorder.changed.size(), 1u);
  EXPECT_TRUE(recorder.changed[0].Test(Cardyx::kSettingAnalysisType));
  // The same choice again commits without a change to tell.
  const std::size_t events = recorder.events.size();
  ui::Select(list, 1);
  EXPECT_EQ(Type(), 1);
  EXPECT_EQ(recorder.events.size(), events);
  EXPECT_FALSE(Analysis().HasSnapshot());
  Analysis().Detach(&recorder);

  // Stored types show as the selection; anything but 0 and 1 shows none.
  for (const auto& [stored, shown] : {std::pair{0, 0}, std::pair{1, 1}, std::pair{5, -1}}) {
    Cardyx::SetSettingValue<Cardyx::SettingType::kInt>(Analysis(), Cardyx::kSettingAnalysisType,
                                                       stored);
    Analysis().Commit();
    EXPECT_EQ(SendMessageW(list, CB_GETCURSEL, 0, 0), shown) << stored;
  }
  // A selection other than the two entries stores -1.
  SendMessageW(list, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
  SendMessageW(page, WM_COMMAND, MAKEWPARAM(AnalyseStep::kTypeList, CBN_SELCHANGE),
               reinterpret_cast<LPARAM>(list));
  EXPECT_EQ(Type(), -1);
}

TEST_F(AnalyseStepTest, TheButtonsSendTheirRequestsWhateverTheHostsState) {
  HWND page = Open();
  ASSERT_NE(page, nullptr);
  data_->SetSettingsCommandBlocked(true);
  data_->Document().StartSampling(0, 5);
  sw::PumpUntilIdle();  // the idle handler runs: nothing is disabled
  for (int id : {AnalyseStep::kAnalyzeButton, AnalyseStep::kSettingsButton,
                 AnalyseStep::kManagerButton})
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(page, id))) << id;

  std::size_t mark = Host().Deliveries().size();
  ui::Click(GetDlgItem(page, AnalyseStep::kAnalyzeButton));
  auto sent = CommandsOf(Host(), mark, 257);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].flags, 0u);
  EXPECT_EQ(sent[0].payload, Bytes(std::int32_t{0}));
  data_->Document().EndSampling(0);

  mark = Host().Deliveries().size();
  ui::Click(GetDlgItem(page, AnalyseStep::kSettingsButton));
  sent = CommandsOf(Host(), mark, 276);
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent[0].flags, 4u);
  EXPECT_EQ(sent[0].payload, Bytes(std::int32_t{0}));
  data_->SetSettingsCommandBlocked(false);

  mark = Host().Deliveries().size();
  const std::size_t shown = Host().AnalysisManagerShows().size();
  ui::Click(GetDlgItem(page, AnalyseStep::kManagerButton));
  const auto requests = StepPageTesting::DeliveriesOf(Host(), mark, 0x80010016u);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].flags, 0x00100024u);
  EXPECT_EQ(requests[0].payload,
            Bytes(std::int32_t{276}, std::uint32_t{0x800D000Eu}, std::int32_t{1}, std::int32_t{1}));
  EXPECT_FALSE(requests[0].taken);
  auto* property = static_cast<Kiv::PropertyHandle*>(requests[0].attached.Get());
  ASSERT_NE(property, nullptr);
  EXPECT_EQ(property->PropertyId(), 0x80010016u);
  EXPECT_EQ(property->Key1(), 0x800D000Eu);
  EXPECT_EQ(property->Key2(), 1u);
  // The host showed its Analysis Manager.
  ASSERT_EQ(Host().AnalysisManagerShows().size(), shown + 1);
  EXPECT_EQ(Host().AnalysisManagerShows().back(), requests[0].payload);
}

TEST_F(AnalyseStepTest, Picture) {
  HWND page = Open();
  ASSERT_NE(page, nullptr);
  // The separator spans the description, one pixel beyond it on either side.
  const RECT description = ChildRect(page, AnalyseStep::kDescription);
  const RECT separator = ChildRect(page, AnalyseStep::kSeparator);
  EXPECT_EQ(separator.left, description.left - 1);
  EXPECT_EQ(separator.right, description.right + 1);
  WritePicture(GetParent(page), "analysis_step");
}

}  // namespace
