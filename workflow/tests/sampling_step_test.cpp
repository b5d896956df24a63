// The sampling page: instructions per workflow kind, the fitted description and what follows it,
// resizing, the detector-settings button (idle state and the command it sends), "Sampling
// complete" and what clears it; the sampling button over the host's simulated sampler; pictures
// at 96 and 144 DPI.
#include "workflow/sampling_step.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

#include "document/calibration_models.h"
#include "host/datadoc/data_document.h"
#include "host/host_documents.h"
#include "host/host_sampling.h"
#include "host/record_writer.h"
#include "host/sampler.h"
#include "hostclient/runtime_ids.h"
#include "platform/com/com_object.h"
#include "platform/win/gdi/user_draw.h"
#include "platform/win/user/controls.h"
#include "platform/win/user/desktop.h"
#include "platform/win/user/ui_test.h"
#include "workflow/owl_sampling_button.h"
#include "workflow/tests/step_page_fixture.h"

namespace {

using Cardyx::SamplingStep;
using StepPageTesting::PanelMessage;
using StepPageTesting::StepPageTest;

// Runs the sampling page as a live window and compares its child text, rectangles, check state and
// stored settings with expected values. SamplingStepTest opens the page on the fixture's document
// and collects what the page sends to its panel. SamplingButtonTest opens a second document over a
// simulated sampler, so starting and stopping changes real sampler state that the label has to
// follow. Where a control reacts to a change in the host, the test pumps messages before reading
// it. Layout expectations come from template places in dialog units plus the measured height of
// the text, not from fixed pixels.
const std::u16string kText453 =
    u"Perform experiment, sampling baseline and occlusion data. Be sure to also sample saline "
    u"bolus and cuvette well data.\n\nAdjust detector settings if end-diastole is not being "
    u"detected while sampling.";
// Expected for kind 2: the saline bolus stays, the cuvette well is left out.
const std::u16string kText454 =
    u"Perform experiment, sampling baseline and occlusion data. Be sure to also sample saline "
    u"bolus data.\n\nAdjust detector settings if end-diastole is not being detected while "
    u"sampling.";
// Shared by kinds 5, 6 and 3, which get no sentence about saline or cuvette data.
const std::u16string kText455 =
    u"Perform experiment, sampling baseline and occlusion data.\n\nAdjust detector settings if "
    u"end-diastole is not being detected while sampling.";

// The buffer starts zeroed, so a control without text gives an empty string. Text beyond 511
// characters would be cut; the longest instruction here has about 200.
std::u16string Text(HWND page, int id) {
  char16_t buffer[512] = {};
  GetWindowTextW(GetDlgItem(page, id), buffer, 512);
  return buffer;
}

class SamplingStepTest : public StepPageTest {
 protected:
  void SetUp() override {
    StepPageTest::SetUp();
    // Tests read what the panel received from this vector. It is a member, so it still exists
    // while TearDown runs.
    panelMessages_ = &messages_;
  }
  // The kind is stored before the page is created, so the first display already works with it. A
  // failed creation returns null, which callers have to assert before using the page.
  HWND OpenOnPanel(std::int32_t kind) {
    SetWorkflow(kind);
    HWND page = Cardyx::SamplingStepClass().Create(MakeRecordingPanel(), doc_);
    if (page) ShowWindow(page, SW_SHOW);
    return page;
  }
  // Converts dialog units to pixels with the page's own font, so expected places follow the font
  // and DPI. The rectangle is taken by value and the caller's copy stays in dialog units.
  RECT Dlu(HWND page, RECT r) {
    MapDialogRect(page, &r);
    return r;
  }
  // Reads the stored setting rather than the check box, so a test can compare the two separately.
  bool Complete() { return *Model(Cardyx::kModelSamplingStep).GetBoolSetting(Cardyx::kSettingSamplingDone); }
  std::vector<PanelMessage> messages_;
};

TEST_F(SamplingStepTest, InstructionFollowsTheWorkflowKindAndNoPlaceholderSurvives) {
  const struct {
    std::int32_t kind;
    const std::u16string* text;
  } cases[] = {{1, &kText453}, {2, &kText454}, {5, &kText455}, {6, &kText455}, {3, &kText455}};
  for (const auto& c : cases) {
    HWND page = OpenOnPanel(c.kind);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(Text(page, SamplingStep::kInstruction), *c.text) << c.kind;
    EXPECT_EQ(Text(page, SamplingStep::kSamplingLabel), u"Start sampling:") << c.kind;
    // Walks all direct children instead of a list of known ids, so a leftover '|' is found even in
    // a control that no other check names.
    for (HWND child = GetWindow(page, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
      char16_t buffer[512] = {};
      GetWindowTextW(child, buffer, 512);
      EXPECT_EQ(std::u16string(buffer).find(u'|'), std::u16string::npos) << c.kind;
    }
    // The next pass opens a new page on the same document, so this one has to go first.
    DestroyWindow(page);
  }
}

TEST_F(SamplingStepTest, TheDescriptionGrowsToItsTextAndTheRestMovesDown) {
  HWND page = OpenOnPanel(1);
  ASSERT_NE(page, nullptr);
  // Expected growth from the hint font's word-wrapped height at the description's width.
  const RECT description = Dlu(page, {6, 6, 154, 54});
  HDC dc = GetDC(page);
  // The control's own font must be selected before measuring; another font would wrap at other
  // words and give a different height.
  HGDIOBJ old = SelectObject(
      dc, reinterpret_cast<HGDIOBJ>(SendMessageW(GetDlgItem(page, SamplingStep::kInstruction),
                                                 WM_GETFONT, 0, 0)));
  // Only the width is an input. DT_CALCRECT draws nothing and sets the bottom to the wrapped
  // height.
  RECT measured{0, 0, description.right - description.left, 0};
  DrawTextW(dc, kText453.c_str(), -1, &measured, DT_WORDBREAK | DT_CALCRECT);
  SelectObject(dc, old);
  ReleaseDC(page, dc);
  // The shift expected of everything below. With a template height of 78 pixels, text of 91 gives
  // 13, and text of 65 gives 0 because the description does not shrink.
  const int d = std::max(0, static_cast<int>(measured.bottom - (description.bottom - description.top)));
  // In the dialog face the text may fit the template's height: then nothing grows or moves.
  const RECT fitted = ChildRect(page, SamplingStep::kInstruction);
  EXPECT_EQ(fitted.bottom - fitted.top,
            d > 0 ? measured.bottom : description.bottom - description.top);
  EXPECT_EQ(fitted.top, description.top);
  const struct {
    int id;
    RECT place;  // template place, dialog units
  } below[] = {{SamplingStep::kSeparatorTop, {6, 58, 154, 59}},
               {SamplingStep::kSettingsButton, {132, 61, 153, 79}},
               {SamplingStep::kSamplingLabel, {6, 81, 59, 99}},
               {SamplingStep::kSamplingButtonPlace, {92, 81, 143, 99}},
               {SamplingStep::kCompleteBox, {6, 105, 154, 115}}};
  // One shift applies to the whole column, so the gaps between the controls stay as the template
  // has them.
  for (const auto& b : below) EXPECT_EQ(ChildRect(page, b.id).top, Dlu(page, b.place).top + d) << b.id;
  RECT client{};
  GetClientRect(page, &client);
  EXPECT_EQ(client.bottom, Dlu(page, {0, 0, 160, 121}).bottom + d);

  // The separators span the description: one pixel left of it and two pixels wider.
  for (int id : {SamplingStep::kSeparatorTop, SamplingStep::kSeparatorBottom}) {
    // One pixel sticks out on both sides: a description from 9 to 231 needs a separator from 8 to
    // 232.
    const RECT r = ChildRect(page, id);
    EXPECT_EQ(r.left, fitted.left - 1) << id;
    EXPECT_EQ(r.right - r.left, (fitted.right - fitted.left) + 2) << id;
  }

  // The smallest size is the client size after fitting.
  MINMAXINFO info{};
  // The structure is zeroed first, so non-zero limits can only come from handling the message.
  SendMessageW(page, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
  EXPECT_EQ(info.ptMinTrackSize.x, client.right);
  EXPECT_EQ(info.ptMinTrackSize.y, client.bottom);

  // 60 pixels wider: the description and separators stretch, the button and its neighbour move.
  std::map<int, RECT> before;
  // Taken before the resize, because ChildRect reads live positions and the comparisons below are
  // relative to these.
  for (int id : {1074, 1072, 1073, 1092, 1071}) before[id] = ChildRect(page, id);
  // The height stays the same, so just the horizontal rules are exercised.
  SetWindowPos(page, nullptr, 0, 0, client.right + 60, client.bottom, SWP_NOMOVE | SWP_NOZORDER);
  for (int id : {1074, 1072, 1073}) {
    const RECT now = ChildRect(page, id);
    EXPECT_EQ(now.left, before[id].left) << id;
    EXPECT_EQ(now.right, before[id].right + 60) << id;
  }
  for (int id : {1092, 1071}) {
    const RECT now = ChildRect(page, id);
    EXPECT_EQ(now.left, before[id].left + 60) << id;
    EXPECT_EQ(now.right - now.left, before[id].right - before[id].left) << id;
  }
}

TEST_F(SamplingStepTest, DetectorSettingsFollowTheHostFlagAndSendTheCommand) {
  HWND page = OpenOnPanel(1);
  ASSERT_NE(page, nullptr);
  HWND button = GetDlgItem(page, SamplingStep::kSettingsButton);
  // Blocked first, then released, so the button is seen changing in both directions and not merely
  // in its starting state.
  data_->SetSettingsCommandBlocked(true);
  sw::PumpUntilIdle();
  EXPECT_FALSE(IsWindowEnabled(button));
  data_->SetSettingsCommandBlocked(false);
  sw::PumpUntilIdle();
  EXPECT_TRUE(IsWindowEnabled(button));

  std::vector<std::vector<BYTE>> records;
  RecordSentMessages(&records);
  ui::Click(button);
  // The recorder was given the address of a local vector, so it is removed before that vector goes
  // out of scope.
  host_->SetTopLevelDeliveryObserver(nullptr);
  ASSERT_EQ(records.size(), 1u);
  const std::uint32_t expected[3] = {static_cast<std::uint32_t>(GetCardyxId(276)), 4, 0};
  // Three 32-bit values make 12 bytes. Checking the size first keeps memcmp from reading past a
  // shorter record.
  ASSERT_EQ(records[0].size(), 12u);
  EXPECT_EQ(std::memcmp(records[0].data(), expected, 12), 0);
}

TEST_F(SamplingStepTest, SamplingCompleteIsSettingFourteenAndOtherModelsClearIt) {
  HWND page = OpenOnPanel(1);
  ASSERT_NE(page, nullptr);
  // Drops what creating the page sent, so that the first entry below belongs to the click.
  messages_.clear();
  ui::Click(GetDlgItem(page, SamplingStep::kCompleteBox));
  EXPECT_TRUE(Complete());
  EXPECT_EQ(IsDlgButtonChecked(page, SamplingStep::kCompleteBox), BST_CHECKED);
  ASSERT_FALSE(messages_.empty());
  EXPECT_EQ(messages_[0].message, 0x403u);
  EXPECT_EQ(messages_[0].flag, 1u);

  // The phase channel of the set-up: nothing changes.
  Cardyx::ModelBaseNoTpl& setup = Model(Cardyx::kModelSetup);
  // Setting the value is not enough: other models hear of it on Commit, so both steps are needed
  // before the box is read.
  Cardyx::SetSettingValue<Cardyx::SettingType::kChannel>(setup, Cardyx::kSettingPhaseChannel, 3);
  ASSERT_TRUE(setup.Commit());
  EXPECT_TRUE(Complete());
  EXPECT_EQ(IsDlgButtonChecked(page, SamplingStep::kCompleteBox), BST_CHECKED);

  // A committed change of the pressure calibration: unticked.
  Cardyx::ModelBaseNoTpl& pressure = Model(Cardyx::kModelPressureCalib);
  ASSERT_TRUE(Cardyx::SetPressureBase1Setting(pressure, 1.5));
  ASSERT_TRUE(pressure.Commit());
  EXPECT_FALSE(Complete());
  EXPECT_EQ(IsDlgButtonChecked(page, SamplingStep::kCompleteBox), BST_UNCHECKED);

  // Ticked again, then the pressure channel changes: unticked.
  ui::Click(GetDlgItem(page, SamplingStep::kCompleteBox));
  // The pressure calibration has just cleared the mark. Without a ticked box here, the next check
  // would pass even if the channel change did nothing.
  ASSERT_TRUE(Complete());
  Cardyx::SetSettingValue<Cardyx::SettingType::kChannel>(setup, Cardyx::kSettingPressureChannel, 2);
  ASSERT_TRUE(setup.Commit());
  EXPECT_EQ(IsDlgButtonChecked(page, SamplingStep::kCompleteBox), BST_UNCHECKED);

  // Unticking stores false.
  ui::Click(GetDlgItem(page, SamplingStep::kCompleteBox));
  // The box is unticked at this point, so the first click stores true and this second one stores
  // false.
  ui::Click(GetDlgItem(page, SamplingStep::kCompleteBox));
  EXPECT_FALSE(Complete());
}

TEST_F(SamplingStepTest, PicturesAt96And144Dpi) {
  SetWorkflow(1);
  for (UINT dpi : {96u, 144u}) {
    HMONITOR primary = sw::Monitors().front();
    // Works on a copy of the current specification, so writing it back changes the DPI and nothing
    // else. This happens before the panel is made, so the windows are created at the new DPI.
    sw::MonitorSpec spec = *sw::GetMonitorSpec(primary);
    spec.dpi_x = spec.dpi_y = dpi;
    sw::SetMonitorSpec(primary, spec);
    // The width grows with the DPI: 260 * 144 / 96 = 390.
    QorControls::Accordion& panel = MakePanel(4, dpi == 96 ? 260 : 390);
    HWND page = Expand(panel);
    ASSERT_NE(page, nullptr);
    RECT r{};
    GetWindowRect(panel, &r);
    SetWindowPos(frame_, nullptr, 0, 0, r.right - r.left, r.bottom - r.top,
                 SWP_NOMOVE | SWP_NOZORDER);
    WritePicture(frame_, "sampling_step_" + std::to_string(dpi) + "dpi");
    // The panels go while their frame still exists; frame_ is then reset so that no stale handle
    // is left for the next pass or TearDown.
    panels_.clear();
    DestroyWindow(frame_);
    frame_ = nullptr;
  }
}

// The sampling button over the host's simulated sampler writing into the page's own recording.
class SamplingButtonTest : public StepPageTest {
 protected:
  void SetUp() override {
    StepPageTest::SetUp();
    auto source = std::make_unique<HostDoc::DataDocument>(0.001);
    source->AddChannel(u"Pressure", u"mmHg");
    source->AddRecord();
    source->SetSamples(0, 0, std::vector<float>(5000, 1.0f));
    // Ownership moves here and the local pointer is empty afterwards, so channel, record and
    // samples have to be added before this line.
    source_ = new Kiv::HostDataDocument(std::move(source));
    target_ = Kiv::CreateWritableDataDocument();
    sampler_ = new Kiv::SimulatedSampler(source_, 1000);
    sampler_->SetPumped(false);
    sampler_->Install();
    // The recording is attached before the module document is opened on the same target, so the
    // page's document and the sampler share one recording.
    ASSERT_EQ(sampler_->AttachRecording(static_cast<ITrellDataDocument*>(target_)), S_OK);
    ICustomDocument* made = nullptr;
    ASSERT_EQ(Kiv::OpenModuleDocument(classObject_, target_, &made), S_OK);
    sampled_ = static_cast<Cardyx::CardyxDocument*>(made);
  }
  // Undoes SetUp in reverse: sampling stops before the recording is closed, and the sampler is
  // released before the two documents it was given.
  void TearDown() override {
    sw::ResetDesktop();
    // A test may end while sampling still runs, as the first one below does after restarting it.
    if (sampler_->IsSampling()) sampler_->Stop(0);
    Kiv::CloseModuleDocument(target_, sampled_);
    sampler_->Uninstall();
    sampler_->Release();
    target_->Release();
    source_->Release();
    StepPageTest::TearDown();
  }
  // This is one command for both directions, so it starts sampling only when called while the
  // sampler is idle.
  void StartSampling() { Kiv::Sampling().StartStopCommand()->Execute(0); }

  // Raw pointers, given up by hand in TearDown. sampled_ is closed together with target_ instead
  // of being released.
  Kiv::HostDataDocument* source_ = nullptr;
  Kiv::HostDataDocument* target_ = nullptr;
  Kiv::SimulatedSampler* sampler_ = nullptr;
  Cardyx::CardyxDocument* sampled_ = nullptr;
};

TEST_F(SamplingButtonTest, ThePaneTakesThePlaceholdersPlaceAndTheLabelFollowsSampling) {
  // Sampling runs before the page exists, so the label must come from the sampler's current state
  // and not from a change the page was told about.
  StartSampling();
  ASSERT_TRUE(sampler_->IsSampling());
  HWND page = Cardyx::SamplingStepClass().Create(MakeRecordingPanel(), sampled_);
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(Text(page, SamplingStep::kSamplingLabel), u"Stop sampling:");

  HWND place = GetDlgItem(page, SamplingStep::kSamplingButtonPlace);
  EXPECT_FALSE(IsWindowVisible(place));
  // The pane is the page's child at the placeholder's rectangle.
  HWND pane = nullptr;
  // GetWindowPtr gives null for children that are not OWL windows, and the cast then picks the
  // pane by its class, since it has no control id to look up here.
  for (HWND child = GetWindow(page, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
    if (owl::TWindow* object = owl::TWindow::GetWindowPtr(child))
      if (dynamic_cast<TrellLib::SamplingControlPaneWin*>(object)) pane = child;
  ASSERT_NE(pane, nullptr);
  const RECT placeRect = ChildRect(page, SamplingStep::kSamplingButtonPlace);
  RECT paneInPage{};
  GetWindowRect(pane, &paneInPage);
  // A null source window means screen coordinates, and two points convert both corners. Afterwards
  // the rectangle is comparable with ChildRect.
  MapWindowPoints(nullptr, page, reinterpret_cast<POINT*>(&paneInPage), 2);
  EXPECT_EQ(paneInPage.left, placeRect.left);
  EXPECT_EQ(paneInPage.top, placeRect.top);
  EXPECT_EQ(paneInPage.right, placeRect.right);
  // The pane's gadget window keeps the height its button needs, within the place.
  EXPECT_LE(paneInPage.bottom, placeRect.bottom);
  EXPECT_GT(paneInPage.bottom, placeRect.top);

  // Stopping from the pane's button: the label says start again.
  auto* paneObject = dynamic_cast<TrellLib::SamplingControlPaneWin*>(owl::TWindow::GetWindowPtr(pane));
  paneObject->StartStop();
  sw::PumpUntilIdle();
  EXPECT_FALSE(sampler_->IsSampling());
  EXPECT_EQ(Text(page, SamplingStep::kSamplingLabel), u"Start sampling:");
  // Restarting through the same pane shows that it still works after a stop and that the label
  // follows both ways.
  paneObject->StartStop();
  sw::PumpUntilIdle();
  EXPECT_TRUE(sampler_->IsSampling());
  EXPECT_EQ(Text(page, SamplingStep::kSamplingLabel), u"Stop sampling:");
  DestroyWindow(page);
}

TEST_F(SamplingButtonTest, WithoutACallbackThePaneStillStartsAndStopsSampling) {
  HWND parent = MakeRecordingPanel();
  HWND place = CreateWindowExW(0, u"STATIC", u"", WS_CHILD | WS_VISIBLE, 30, 40, 90, 28, parent,
                               nullptr, nullptr, nullptr);
  {
    // The empty last argument is the missing callback. The inner scope destroys the button before
    // the final check, so the placeholder is examined after the pane's owner has gone.
    Cardyx::OwlSamplingButton button(place, static_cast<ITrellDataDocument*>(target_), {});
    EXPECT_FALSE(IsWindowVisible(place));
    ASSERT_NE(button.Pane(), nullptr);
    button.Pane()->StartStop();
    // No pumping is needed, because this reads the sampler directly and not a label.
    EXPECT_TRUE(sampler_->IsSampling());
    button.Pane()->StartStop();
    EXPECT_FALSE(sampler_->IsSampling());
  }
  EXPECT_TRUE(IsWindow(place));  // the placeholder keeps its window
}

}  // namespace
