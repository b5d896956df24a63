// The step-page framework: creation through the class-object list into a panel, the first
// display, the panel protocol, closing with the revert of invalid values, the creation failure
// paths, keyboard navigation, the white dialog look and the dialog's resizing.
#include "workflow/step_dlg_base.h"

#include <gtest/gtest.h>

#include <vector>

#include "hostclient/startup_lists.h"
#include "platform/theme/uxtheme.h"
#include "platform/win/user/controls.h"
#include "platform/win/user/desktop.h"
#include "platform/win/user/ui_test.h"
#include "workflow/sampling_step.h"
#include "workflow/setup_step.h"
#include "workflow/tests/step_page_fixture.h"

namespace {

using StepPageTesting::EventRecorder;
using StepPageTesting::PanelMessage;
using StepPageTesting::StepPageTest;

// A page of step 1 on the set-up template that records what the framework calls. Its first
// display writes the workflow kind and commits, as a page normalising a value would.
class ProbePage : public Cardyx::StepDlgBase<ProbePage, 1> {
 public:
  enum { IDD = 124 };
  explicit ProbePage(Cardyx::CardyxDocument& document) : StepDlgBase(document) {}
  BEGIN_MSG_MAP(ProbePage)
  CHAIN_MSG_MAP(StepDlgBase)
  END_MSG_MAP()
  BEGIN_DLGRESIZE_MAP(ProbePage)
  END_DLGRESIZE_MAP()

  void OnModelChanged(const Cardyx::SettingIdSet& changed) override {
    calls.push_back(changed);
    if (writeOnFirstDisplay && calls.size() == 1) {
      Cardyx::SetSettingValue<Cardyx::SettingType::kInt>(Model(), Cardyx::kSettingWorkflowKind, 3);
      Model().Commit();
    }
  }
  void OnDataChanged() { ++dataChanged; }

  static inline std::vector<Cardyx::SettingIdSet> calls;
  static inline int dataChanged = 0;
  static inline bool writeOnFirstDisplay = false;
};

// A page whose template the module does not have.
class MissingTemplatePage : public Cardyx::StepDlgBase<MissingTemplatePage, 2> {
 public:
  enum { IDD = 9999 };
  explicit MissingTemplatePage(Cardyx::CardyxDocument& document) : StepDlgBase(document) {}
  BEGIN_MSG_MAP(MissingTemplatePage)
  CHAIN_MSG_MAP(StepDlgBase)
  END_MSG_MAP()
  BEGIN_DLGRESIZE_MAP(MissingTemplatePage)
  END_DLGRESIZE_MAP()
};

// Whether a page overrides the operations the framework may skip is known when it compiles.
static_assert(ProbePage::kOverridesDataChanged);
static_assert(!ProbePage::kOverridesCalibrationApplied);
static_assert(!Cardyx::SetupStep::kOverridesDataChanged);
static_assert(!Cardyx::SamplingStep::kOverridesCalibrationDisabled);

class StepDlgBaseTest : public StepPageTest {
 protected:
  void SetUp() override {
    StepPageTest::SetUp();
    ProbePage::calls.clear();
    ProbePage::dataChanged = 0;
    ProbePage::writeOnFirstDisplay = false;
    panelMessages_ = &messages_;
  }
  void TearDown() override {
    ATL::SetThunkAllocationFailsForTest(false);
    StepPageTest::TearDown();
  }
  static Cardyx::SettingIdSet Ids(std::initializer_list<int> ids) {
    Cardyx::SettingIdSet set;
    for (int id : ids) set.Set(id);
    return set;
  }
  std::vector<PanelMessage> messages_;
};

// The steps' class objects are a list of the process that the fixtures of other steps' tests add
// to (step 2's among them), so the step without one is a number no step has.
TEST_F(StepDlgBaseTest, PanelsOfSteps1And4GetTheirPagesAndAStepWithoutClassObjectNone) {
  constexpr int kNoStep = 99;
  EXPECT_EQ(Cardyx::FindStepClassObject(1)->GetStepId(), 1);
  EXPECT_EQ(Cardyx::FindStepClassObject(4)->GetStepId(), 4);
  ASSERT_EQ(Cardyx::FindStepClassObject(kNoStep), nullptr);

  QorControls::Accordion& setup = MakePanel(1);
  QorControls::Accordion& pressure = MakePanel(kNoStep);
  QorControls::Accordion& sampling = MakePanel(4);
  HWND setupPage = Expand(setup);
  HWND samplingPage = Expand(sampling);
  ASSERT_NE(setupPage, nullptr);
  ASSERT_NE(samplingPage, nullptr);
  EXPECT_EQ(GetParent(setupPage), static_cast<HWND>(setup));
  EXPECT_TRUE(IsWindowVisible(setupPage));
  EXPECT_NE(GetDlgItem(setupPage, Cardyx::SetupStep::kKindList), nullptr);
  EXPECT_NE(GetDlgItem(samplingPage, Cardyx::SamplingStep::kCompleteBox), nullptr);
  EXPECT_EQ(Expand(pressure), nullptr);
  // Each open page is a modeless filter of the host.
  EXPECT_EQ(host_->ModelessFilters(), (std::vector<HWND>{setupPage, samplingPage}));
}

TEST_F(StepDlgBaseTest, FirstDisplayShowsEveryBoundSettingAndItsCommitsNotifyNothing) {
  EventRecorder recorder;
  recorder.Register(&Model(Cardyx::kModelSetup));
  const int modified = doc_->SettingsModifiedCalls();
  ProbePage::writeOnFirstDisplay = true;
  Cardyx::StepDlgClassObj<ProbePage> probe;
  HWND page = probe.Create(MakeRecordingPanel(), doc_);
  ASSERT_NE(page, nullptr);
  ASSERT_FALSE(ProbePage::calls.empty());
  EXPECT_EQ(ProbePage::calls.front(), Model(Cardyx::kModelSetup).GetBoundSettingIds());
  EXPECT_EQ(ProbePage::dataChanged, 1);  // once, because the page overrides it
  // The write stays; its commit neither notified nor marked the settings modified.
  EXPECT_EQ(*Model(Cardyx::kModelSetup).GetIntSetting(Cardyx::kSettingWorkflowKind), 3);
  EXPECT_FALSE(Model(Cardyx::kModelSetup).HasSnapshot());
  EXPECT_TRUE(recorder.events.empty());
  EXPECT_EQ(doc_->SettingsModifiedCalls(), modified);
  EXPECT_TRUE(messages_.empty());
  EXPECT_FALSE(Model(Cardyx::kModelSetup).IsCommitSuspended());
  DestroyWindow(page);
  static_cast<ISubject*>(&Model(Cardyx::kModelSetup))->Detach(&recorder);
}

TEST_F(StepDlgBaseTest, ModelAndDocumentMessagesReachThePanelAndThePage) {
  HWND panel = MakeRecordingPanel();
  HWND sampling = Cardyx::SamplingStepClass().Create(panel, doc_);
  Cardyx::StepDlgClassObj<ProbePage> probe;
  HWND setupProbe = probe.Create(panel, doc_);
  ASSERT_NE(sampling, nullptr);
  ASSERT_NE(setupProbe, nullptr);
  messages_.clear();
  ProbePage::calls.clear();

  // 35: the warning with the model's own texts.
  Cardyx::ModelBaseNoTpl& setup = Model(Cardyx::kModelSetup);
  *setup.GetChannelSetting(Cardyx::kSettingPressureChannel) = 1;
  *setup.GetChannelSetting(Cardyx::kSettingVolumeChannel) = 1;
  const Cardyx::ModelStatus check = setup.CheckValues();
  ASSERT_TRUE(check.failed);
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0].message, 0x402u);
  EXPECT_EQ(messages_[0].title, check.caption.ToStdString());
  EXPECT_EQ(messages_[0].text, check.message.ToStdString());
  EXPECT_FALSE(messages_[0].title.empty());

  // 36 and 37: the done mark, then the warning cleared.
  Cardyx::ModelBaseNoTpl& step = Model(Cardyx::kModelSamplingStep);
  for (bool done : {true, false}) {
    messages_.clear();
    Cardyx::SetSettingValue<Cardyx::SettingType::kBool>(step, Cardyx::kSettingSamplingDone, done);
    ASSERT_TRUE(step.Commit());
    ASSERT_EQ(messages_.size(), 2u) << done;
    EXPECT_EQ(messages_[0].message, 0x403u);
    EXPECT_EQ(messages_[0].flag, done ? 1u : 0u);
    EXPECT_EQ(messages_[1].message, 0x402u);
    EXPECT_TRUE(messages_[1].null);
  }

  // 38: the page sees every bound id again; 33: the page that overrides OnDataChanged hears it.
  ProbePage::calls.clear();
  doc_->NotifyAnalysisUpdated();
  ASSERT_EQ(ProbePage::calls.size(), 1u);
  EXPECT_EQ(ProbePage::calls[0], setup.GetBoundSettingIds());
  const int before = ProbePage::dataChanged;
  doc_->NotifyViews();
  EXPECT_EQ(ProbePage::dataChanged, before + 1);
}

TEST_F(StepDlgBaseTest, AnEqualChannelIsRefusedAndCollapsingLeavesNothingBehind) {
  Cardyx::ModelBaseNoTpl& setup = Model(Cardyx::kModelSetup);
  *setup.GetChannelSetting(Cardyx::kSettingPressureChannel) = 0;
  *setup.GetChannelSetting(Cardyx::kSettingVolumeChannel) = 1;
  const size_t attachments = host_->AttachmentCount();
  QorControls::Accordion& panel = MakePanel(1);
  HWND page = Expand(panel);
  ASSERT_NE(page, nullptr);
  EXPECT_GT(host_->AttachmentCount(), attachments);
  EXPECT_EQ(WTL::PumpIdleHandlerCount(), 1u);

  EventRecorder recorder;
  recorder.Register(&setup);
  // The volume list gets the pressure channel: the channels' rule refuses it before anything is
  // written, the list shows the volume channel again and nothing changes.
  HWND volumeList = GetDlgItem(page, Cardyx::SetupStep::kVolumeList);
  ui::Select(volumeList, 0);
  EXPECT_EQ(*setup.GetChannelSetting(Cardyx::kSettingVolumeChannel), 1);
  EXPECT_EQ(SendMessageW(volumeList, CB_GETCURSEL, 0, 0), 1);
  EXPECT_FALSE(setup.HasSnapshot());
  EXPECT_TRUE(recorder.changed.empty());
  EXPECT_NE(FindWindowExW(nullptr, nullptr, u"XPBalloonHelp", nullptr), nullptr);

  Collapse(panel);
  EXPECT_FALSE(IsWindow(page));
  EXPECT_EQ(*setup.GetChannelSetting(Cardyx::kSettingVolumeChannel), 1);
  EXPECT_TRUE(recorder.changed.empty());
  EXPECT_TRUE(host_->ModelessFilters().empty());
  EXPECT_EQ(WTL::PumpIdleHandlerCount(), 0u);
  // Only the recorder is left with the model; the page left the model and the document.
  static_cast<ISubject*>(&setup)->Detach(&recorder);
  EXPECT_EQ(host_->AttachmentCount(), attachments);
  sw::PumpUntilIdle();  // no idle handler of the deleted page is called
}

TEST_F(StepDlgBaseTest, CreationFailuresGiveNoPageAndLeaveNoObserver) {
  const size_t attachments = host_->AttachmentCount();
  HWND panel = MakeRecordingPanel();

  ATL::SetThunkAllocationFailsForTest(true);
  SetLastError(0);
  EXPECT_EQ(Cardyx::SetupStepClass().Create(panel, doc_), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_OUTOFMEMORY);
  EXPECT_EQ(host_->AttachmentCount(), attachments);
  ATL::SetThunkAllocationFailsForTest(false);

  Cardyx::StepDlgClassObj<MissingTemplatePage> missing;
  EXPECT_EQ(missing.Create(panel, doc_), nullptr);
  EXPECT_EQ(host_->AttachmentCount(), attachments);
  EXPECT_TRUE(host_->ModelessFilters().empty());

  // A later change of the models reaches no deleted page.
  Cardyx::ModelBaseNoTpl& setup = Model(Cardyx::kModelSetup);
  Cardyx::SetSettingValue<Cardyx::SettingType::kChannel>(setup, Cardyx::kSettingPhaseChannel, 3);
  setup.Commit();
  doc_->NotifyAnalysisUpdated();
}

TEST_F(StepDlgBaseTest, TabMovesTheFocusThroughThePageInsideItsPanel) {
  QorControls::Accordion& panel = MakePanel(1);
  HWND page = Expand(panel);
  ASSERT_NE(page, nullptr);
  const int order[] = {Cardyx::SetupStep::kKindList, Cardyx::SetupStep::kPressureList,
                       Cardyx::SetupStep::kVolumeList, Cardyx::SetupStep::kPhaseList,
                       Cardyx::SetupStep::kMagnitudeList, Cardyx::SetupStep::kKindList};
  SetFocus(GetDlgItem(page, order[0]));
  for (size_t i = 1; i < std::size(order); ++i) {
    ui::Key(VK_TAB);
    EXPECT_EQ(GetFocus(), GetDlgItem(page, order[i])) << "after Tab " << i;
  }
}

TEST(DisarmFlagGuardTest, OnlyTheGuardThatSetTheFlagClearsItAlsoOnAnException) {
  bool updating = false;
  {
    Cardyx::DisarmFlagGuard outer(updating);
    EXPECT_TRUE(updating);
    { Cardyx::DisarmFlagGuard inner(updating); }
    EXPECT_TRUE(updating);  // the inner handler found it set and left it
  }
  EXPECT_FALSE(updating);
  try {
    Cardyx::DisarmFlagGuard guard(updating);
    throw 1;
  } catch (int) {
  }
  EXPECT_FALSE(updating);
}

// A dialog with OK and Cancel (template 143) in the white look.
class WhiteTestDialog : public ATL::CDialogImpl<WhiteTestDialog>,
                        public Qor::WhiteDlg<WhiteTestDialog> {
 public:
  enum { IDD = 143 };
  static HINSTANCE Instance() { return ThisModuleHandle(); }
  BEGIN_MSG_MAP(WhiteTestDialog)
  CHAIN_MSG_MAP(Qor::WhiteDlg<WhiteTestDialog>)
  END_MSG_MAP()
};

TEST_F(StepDlgBaseTest, WhiteLookColoursControlsAndPaintsTheFooterBand) {
  HWND page = Cardyx::SamplingStepClass().Create(MakeRecordingPanel(), doc_);
  ASSERT_NE(page, nullptr);
  HDC dc = GetDC(page);
  for (int id : {Cardyx::SamplingStep::kSamplingLabel, Cardyx::SamplingStep::kCompleteBox}) {
    SetBkMode(dc, OPAQUE);
    SetDCBrushColor(dc, 0x123456);
    const LRESULT brush = SendMessageW(page, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                                       reinterpret_cast<LPARAM>(GetDlgItem(page, id)));
    EXPECT_EQ(reinterpret_cast<HGDIOBJ>(brush), GetStockObject(DC_BRUSH)) << id;
    EXPECT_EQ(GetDCBrushColor(dc), 0xFFFFFFu) << id;
    EXPECT_EQ(GetBkMode(dc), TRANSPARENT) << id;
  }
  ReleaseDC(page, dc);

  WhiteTestDialog dialog;
  HWND box = dialog.Create(nullptr);
  ASSERT_NE(box, nullptr);
  dc = GetDC(box);
  for (int id : {IDOK, IDCANCEL}) {
    SendMessageW(box, WM_CTLCOLORBTN, reinterpret_cast<WPARAM>(dc),
                 reinterpret_cast<LPARAM>(GetDlgItem(box, id)));
    EXPECT_EQ(GetDCBrushColor(dc), 0xF0F0F0u) << id;
  }
  auto brush = reinterpret_cast<HBRUSH>(
      SendMessageW(box, WM_CTLCOLORDLG, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(box)));
  ASSERT_NE(brush, nullptr);
  EXPECT_EQ(GetDCBrushColor(dc), 0xFFFFFFu);
  ReleaseDC(box, dc);
  // The band reaches as far above OK as the client bottom lies below it.
  RECT client{}, ok = ChildRect(box, IDOK);
  GetClientRect(box, &client);
  const int top = ok.top - (client.bottom - ok.bottom);
  HDC memory = CreateCompatibleDC(nullptr);
  HBITMAP bitmap = CreateBitmap(4, client.bottom, 1, 32, nullptr);
  HGDIOBJ old = SelectObject(memory, bitmap);
  RECT all{0, 0, 4, client.bottom};
  FillRect(memory, &all, brush);
  EXPECT_EQ(GetPixel(memory, 2, 0), 0xFFFFFFu);
  EXPECT_EQ(GetPixel(memory, 2, top - 1), 0xFFFFFFu);
  EXPECT_EQ(GetPixel(memory, 2, top), 0xDFDFDFu);
  EXPECT_EQ(GetPixel(memory, 2, top + 1), 0xF0F0F0u);
  EXPECT_EQ(GetPixel(memory, 2, client.bottom - 1), 0xF0F0F0u);
  SelectObject(memory, old);
  DeleteObject(bitmap);
  DeleteDC(memory);
  dialog.DestroyWindow();
}

}  // namespace
