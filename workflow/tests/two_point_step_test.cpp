// The two-point calibration pages (pressure, conductance, volume): numbers between the boxes and
// the model in prefixed units, the empty and the unreadable number, the point buttons and their
// balloons, the apply box, the applied conversion on the channel, unit changes that keep the
// shown numbers, the two templates by the control program's presence (pictures).
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <numeric>

#include "document/edit_numbers.h"
#include "document/step_helpers.h"
#include "document/model_base.h"
#include "document/setting_ids.h"
#include "document/ui/control_program.h"
#include "foundation/special_numbers.h"
#include "hostclient/runtime_ids.h"
#include "hostclient/nearly_equal.h"
#include "host/record_writer.h"
#include "hostclient/units_conversion.h"
#include "platform/win/user/controls.h"
#include "platform/win/user/shell.h"
#include "platform/win/user/ui_test.h"
#include "platform/win/user/window_dc.h"
#include "testsuite/imagecheck/golden.h"
#include "workflow/tests/step_page_fixture.h"
#include "workflow/two_point_step.h"

namespace {

using Cardyx::ModelBaseNoTpl;
using Cardyx::TwoPointPage;
using StepPageTesting::PanelMessage;
namespace fs = std::filesystem;

constexpr std::uint64_t kInvalidBits = 0x7FF8600000000000ull;

// Channels added to the fixture's five: raw pressure in mV and in V, the catheter's signal in V.
constexpr int kPressureMv = 5, kPressureV = 6, kCatheter = 7;
constexpr int kSamples = 40;

// A ramp per channel and record: value(i) = start + step × i.
float RampValue(int channel, int record, int i) {
  switch (channel) {
    case kPressureMv:
      return 800.0f + 5.0f * static_cast<float>(i) + 100.0f * static_cast<float>(record);
    case kPressureV:
      return 0.85f + 0.025f * static_cast<float>(i);
    default:
      return 1.0f + 0.125f * static_cast<float>(i) + static_cast<float>(record);
  }
}

std::u16string Text(HWND window) {
  char16_t buffer[512] = {};
  const int n = GetWindowTextW(window, buffer, 512);
  return std::u16string(buffer, n > 0 ? static_cast<std::size_t>(n) : 0);
}

class TwoPointStepTest : public StepPageTesting::StepPageTest {
 protected:
  // The fixture's channels and three of this test's, in two records, on a host document whose
  // records can be read through drawers (the document's mean over a selection reads them).
  Kiv::HostDataDocument* MakeDataDocument(
      std::unique_ptr<HostDoc::DataDocument> recording) override {
    Extend(*recording);
    return Kiv::CreateWritableDataDocument(std::move(recording));
  }
  void Extend(HostDoc::DataDocument& recording) {
    const int others = recording.ChannelCount();
    recording.AddChannel(u"Raw pressure", u"mV");
    recording.AddChannel(u"Raw pressure (V)", u"V");
    recording.AddChannel(u"Catheter", u"V");
    const int second = recording.AddRecord();
    // Every channel has samples in both records (a record is as long as its channels).
    for (int record : {0, second})
      for (int channel = 0; channel < others; ++channel)
        recording.SetSamples(record, channel, std::vector<float>(kSamples, 1.0f));
    for (int record : {0, second})
      for (int channel : {kPressureMv, kPressureV, kCatheter}) {
        std::vector<float> samples(kSamples);
        for (int i = 0; i < kSamples; ++i) samples[i] = RampValue(channel, record, i);
        recording.SetSamples(record, channel, samples);
      }
  }

  void SetUp() override {
    StepPageTest::SetUp();
    for (Cardyx::StepDlgClassObjBase* c :
         {&Cardyx::PressureStepClass(), &Cardyx::ConductanceStepClass(),
          &Cardyx::VolumeOrvuStepClass()})
      if (Cardyx::FindStepClassObject(c->GetStepId()) == nullptr) Cardyx::PushStepClassObject(c);
    ModelBaseNoTpl& setup = Model(Cardyx::kModelSetup);
    *setup.GetChannelSetting(Cardyx::kSettingPressureChannel) = kPressureMv;
    *setup.GetChannelSetting(Cardyx::kSettingVolumeChannel) = kCatheter;
    folder_ = fs::temp_directory_path() / ("two_point_step_" + std::to_string(::getpid()));
    fs::remove_all(folder_);
    fs::create_directories(folder_ / "programs");
    sw::shell::SetFolderPath(CSIDL_PROGRAM_FILES, folder_.u16string());
    sw::shell::SetFolderPath(CSIDL_PROGRAMS, (folder_ / "programs").u16string());
    sw::shell::SetFolderPath(CSIDL_COMMON_PROGRAMS, (folder_ / "programs").u16string());
    Install(false);
    *setup.GetBoolSetting(Cardyx::kSettingGuidedWorkflow) = false;
    panelMessages_ = &messages_;
    RecordSentMessages(&sent_);
  }

  void TearDown() override {
    StepPageTest::TearDown();
    Cardyx::ResetControlProgramPathCacheForTest();
    Cardyx::ResetOrvuPresenceForProcessForTest();
    fs::remove_all(folder_);
  }

  // Puts the control program where the launcher looks for it, or takes it away; both caches
  // forget what they knew.
  void Install(bool present) {
    const fs::path program = folder_ / "Tavrin Instruments" / "Orvu Vasta" /
                             "Orvu Vasta Control Interface" / "Orvu.exe";
    if (present) {
      fs::create_directories(program.parent_path());
      std::ofstream(program) << "program";
    } else {
      fs::remove_all(folder_ / "Tavrin Instruments");
    }
    Cardyx::ResetControlProgramPathCacheForTest();
    Cardyx::ResetOrvuPresenceForProcessForTest();
  }

  // The page of step `stepId` on a panel that records the panel messages.
  HWND Open(int stepId) {
    HWND page = Cardyx::FindStepClassObject(stepId)->Create(MakeRecordingPanel(), doc_);
    if (page) ShowWindow(page, SW_SHOW);
    return page;
  }

  double Setting(int model, int id) { return *Model(model).GetDoubleSetting(id); }
  bool Flag(int model, int id) { return *Model(model).GetBoolSetting(id); }

  // Replaces the text of an edit as a user does (select all, then type; empty text: delete).
  void TypeInto(HWND page, int id, std::u16string_view text) {
    HWND edit = GetDlgItem(page, id);
    SetFocus(edit);
    SendMessageW(edit, EM_SETSEL, 0, -1);
    if (text.empty())
      ui::Key(VK_DELETE);
    else
      ui::Type(edit, text);
  }

  // Points 0.85 V → 0 mmHg and 1.8 V → 100 mmHg typed on the pressure page, then applied.
  void ApplyVoltPoints(HWND page) {
    TypeInto(page, 1079, u"0.85");
    TypeInto(page, 1078, u"0");
    TypeInto(page, 1081, u"1.8");
    TypeInto(page, 1080, u"100");
    ui::Click(GetDlgItem(page, TwoPointPage::kApplyBox));
  }

  // The open balloon's title ("" when none is open); closes it. (The balloon draws its text
  // through a memory DC, so only its title, the window text, can be read back here.)
  std::u16string TakeBalloon() {
    HWND balloon = FindWindowExW(nullptr, nullptr, u"XPBalloonHelp", nullptr);
    if (!balloon) return {};
    std::u16string title = Text(balloon);
    DestroyWindow(balloon);
    return title;
  }

  // The scaling of the channel's conversion at block 0 (1, 0 without one).
  std::pair<double, double> Scaling(int channel) {
    IHostUnitsConversion* conversion = nullptr;
    double scale = 1, offset = 0;
    if (SUCCEEDED(data_->GetUnitsConversion(channel, 0, &conversion)) && conversion) {
      conversion->GetScaling(&scale, &offset);
      conversion->Release();
    }
    return {scale, offset};
  }

  // The last panel warning (0x402 with texts).
  const PanelMessage* LastWarning() const {
    for (auto it = messages_.rbegin(); it != messages_.rend(); ++it)
      if (it->message == Cardyx::kPanelSetWarning && !it->null) return &*it;
    return nullptr;
  }

  std::vector<std::uint32_t> Words(const std::vector<BYTE>& record) {
    std::vector<std::uint32_t> words(record.size() / 4);
    std::memcpy(words.data(), record.data(), words.size() * 4);
    return words;
  }

  fs::path folder_;
  std::vector<PanelMessage> messages_;
  std::vector<std::vector<BYTE>> sent_;
};

// ---- pressure --------------------------------------------------------------------------------

TEST_F(TwoPointStepTest, PressureRawValuesAreStoredWithoutThePrefixAndShownWithIt) {
  HWND page = Open(2);
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(Text(GetDlgItem(page, TwoPointPage::kBaseUnitLabel1)), u"mV");
  EXPECT_EQ(Text(GetDlgItem(page, TwoPointPage::kBaseUnitLabel2)), u"mV");
  TypeInto(page, 1079, u"1.2");
  EXPECT_TRUE(NearlyEqual(Setting(2, 3), 0.0012)) << Setting(2, 3);
  TypeInto(page, 1078, u"100");
  EXPECT_EQ(Setting(2, 4), 100.0);  // known pressures are stored as typed
  EXPECT_FALSE(Model(2).HasSnapshot());  // every change was committed

  ASSERT_TRUE(Cardyx::SetPressureBase2Setting(Model(2), 0.0034));
  ASSERT_TRUE(Model(2).Commit());
  EXPECT_EQ(Text(GetDlgItem(page, 1081)), u"3.4");
  EXPECT_EQ(Text(GetDlgItem(page, 1079)), u"1.2");  // the box being typed in is not rewritten
}

TEST_F(TwoPointStepTest, TextThatIsNoNumberStaysAndTheCheckWarnsThePanel) {
  HWND page = Open(2);
  ASSERT_NE(page, nullptr);
  messages_.clear();
  TypeInto(page, 1078, u"abc");
  EXPECT_EQ(std::bit_cast<std::uint64_t>(Setting(2, 4)), kInvalidBits);
  EXPECT_EQ(Text(GetDlgItem(page, 1078)), u"abc");
  const PanelMessage* warning = LastWarning();
  ASSERT_NE(warning, nullptr);
  EXPECT_EQ(warning->title, u"Not A Number");
  EXPECT_EQ(warning->text, u"The first converted pressure value is not a number.");
}

TEST_F(TwoPointStepTest, EmptyingAnyBoxSwitchesAnAppliedCalibrationOff) {
  *Model(Cardyx::kModelSetup).GetChannelSetting(Cardyx::kSettingPressureChannel) = kPressureV;
  HWND page = Open(2);
  ASSERT_NE(page, nullptr);
  for (int box : {1079, 1081, 1078, 1080}) {
    SCOPED_TRACE(box);
    ApplyVoltPoints(page);
    ASSERT_TRUE(Flag(2, 7));
    ASSERT_EQ(IsDlgButtonChecked(page, TwoPointPage::kApplyBox), BST_CHECKED);
    TypeInto(page, box, u"");
    EXPECT_FALSE(Flag(2, 7));
    EXPECT_FALSE(Model(2).HasSnapshot());
    EXPECT_EQ(IsDlgButtonChecked(page, TwoPointPage::kApplyBox), BST_UNCHECKED);
    EXPECT_TRUE(Cardyx::IsEmptyNumberBits(Setting(2, box == 1079   ? 3
                                                      : box == 1081 ? 5
                                                      : box == 1078 ? 4
                                                                    : 6)));
  }
}

TEST_F(TwoPointStepTest, PointButtonsNeedASelectionOfThePressureChannelInOneRecord) {
  HWND page = Open(2);
  ASSERT_NE(page, nullptr);
  HWND button = GetDlgItem(page, TwoPointPage::kPointButton2);
  struct Case {
    const char* name;
    bool select;
    HostPosition start, end;
  } cases[] = {{"NoSelection", false, {}, {}}, {"TwoRecords", true, {4, 0}, {12, 1}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.select)
      data_->SetSelection(c.start, c.end);
    else
      data_->ClearSelection();
    sent_.clear();
    ui::Click(button);
    EXPECT_TRUE(sent_.empty());
    EXPECT_EQ(TakeBalloon(), u"No Pressure Selection");
    EXPECT_TRUE(Cardyx::IsEmptyNumberBits(Setting(2, 5)));
  }

  // Inside record 1, ticks [4, 12): the mean of those samples in mV, stored in volts.
  data_->SetSelection({4, 1}, {12, 1});
  sent_.clear();
  ui::Click(button);
  ASSERT_EQ(sent_.size(), 1u);
  const std::uint32_t code = static_cast<std::uint32_t>(GetCardyxId(273));
  EXPECT_EQ(Words(sent_[0]), (std::vector<std::uint32_t>{code, 0, 2, 1}));
  double sum = 0;
  for (int i = 4; i < 12; ++i) sum += RampValue(kPressureMv, 1, i);
  const double mean = sum / 8;  // 937.5 mV
  EXPECT_TRUE(NearlyEqual(Setting(2, 5), mean * 1e-3)) << Setting(2, 5);
  EXPECT_EQ(Text(GetDlgItem(page, 1081)), Cardyx::FormatDoubleForEdit(mean).c_str());
  EXPECT_EQ(Text(GetDlgItem(page, 1081)), u"937.5");
}

TEST_F(TwoPointStepTest, TickingTheBoxChecksTheValuesAndTheStatus) {
  *Model(Cardyx::kModelSetup).GetChannelSetting(Cardyx::kSettingPressureChannel) = kPressureV;
  HWND page = Open(2);
  ASSERT_NE(page, nullptr);
  HWND box = GetDlgItem(page, TwoPointPage::kApplyBox);

  // A known value missing: stored and committed, then the status fails and the model goes back
  // to what it held before the first keystroke; the boxes keep what was typed.
  TypeInto(page, 1079, u"0.85");
  TypeInto(page, 1081, u"1.8");
  TypeInto(page, 1078, u"0");
  ui::Click(box);
  EXPECT_FALSE(Flag(2, 7));
  EXPECT_FALSE(Model(2).HasSnapshot());
  EXPECT_EQ(IsDlgButtonChecked(page, TwoPointPage::kApplyBox), BST_UNCHECKED);
  EXPECT_EQ(TakeBalloon(), u"Can't Apply Calibration");
  EXPECT_EQ(Model(2).GetApplyStatus().message,
            Qor::String(u"Fill in all the pressure calibration boxes before applying."));
  for (int setting : {3, 4, 5, 6}) EXPECT_TRUE(std::isnan(Setting(2, setting))) << setting;
  EXPECT_EQ(Text(GetDlgItem(page, 1079)), u"0.85");
  EXPECT_EQ(Text(GetDlgItem(page, 1078)), u"0");

  // The next keystroke stores every typed box again. Equal base values: unticked at once,
  // nothing stored, and the refused edit is not kept, not even its prefix "0.8" that the model
  // took while 1081 was typed into: the model is as before the first keystroke, the box keeps
  // the refused text, and a second Apply refuses again.
  TypeInto(page, 1080, u"100");
  EXPECT_TRUE(NearlyEqual(Setting(2, 3), 0.85)) << Setting(2, 3);
  TypeInto(page, 1081, u"0.85");
  for (int click = 0; click < 2; ++click) {
    ui::Click(box);
    EXPECT_FALSE(Flag(2, 7));
    EXPECT_EQ(IsDlgButtonChecked(page, TwoPointPage::kApplyBox), BST_UNCHECKED);
    EXPECT_EQ(TakeBalloon(), u"Invalid Calibration Value");
    const PanelMessage* warning = LastWarning();
    ASSERT_NE(warning, nullptr);
    EXPECT_EQ(warning->text, u"The base pressure values cannot be equal.");
    for (int setting : {3, 4, 5, 6}) EXPECT_TRUE(std::isnan(Setting(2, setting))) << setting;
    EXPECT_EQ(Text(GetDlgItem(page, 1081)), u"0.85");
    EXPECT_FALSE(Model(2).HasSnapshot());
  }

  // Workflow on with an incomplete set-up: the set-up step comes first.
  TypeInto(page, 1081, u"1.8");
  SetWorkflow(1);
  *Model(Cardyx::kModelSetup).GetChannelSetting(Cardyx::kSettingVolumeChannel) = -1;
  ui::Click(box);
  EXPECT_FALSE(Flag(2, 7));
  EXPECT_EQ(TakeBalloon(), u"Can't Apply Calibration");
  EXPECT_EQ(Model(2).GetApplyStatus().message,
            Qor::String(u"Complete the setup step before applying pressure calibration."));
}

// A refused Apply's balloon stands over the page until the user's next action: typing into an
// edit, a click on an edit, the focus moving (a button pressed by a program), or its time-out.
// The screen then shows the page as it was before the Apply, and the refusal holds.
TEST_F(TwoPointStepTest, ARefusalsBalloonGoesAtTheUsersNextAction) {
  *Model(Cardyx::kModelSetup).GetChannelSetting(Cardyx::kSettingPressureChannel) = kPressureV;
  HWND page = Open(2);
  ASSERT_NE(page, nullptr);
  HWND top = GetAncestor(page, GA_ROOT);
  HWND box = GetDlgItem(page, TwoPointPage::kApplyBox);
  // The screen's top-left 800 x 700: the page's window, then every balloon over it.
  const auto screen = [&] {
    gdi::Surface picture(800, 700, 0xFF3A6EA5);
    const auto paste = [&](HWND window) {
      const gdi::Surface s = sw::RenderWindow(window);
      RECT r{};
      GetWindowRect(window, &r);
      for (int y = 0; y < s.height; ++y)
        for (int x = 0; x < s.width; ++x)
          if (r.left + x >= 0 && r.top + y >= 0 && r.left + x < 800 && r.top + y < 700)
            picture.At(r.left + x, r.top + y) = s.At(x, y);
    };
    paste(top);
    for (HWND b = FindWindowExW(nullptr, nullptr, u"XPBalloonHelp", nullptr); b != nullptr;
         b = FindWindowExW(nullptr, b, u"XPBalloonHelp", nullptr))
      if (IsWindowVisible(b)) paste(b);
    return picture;
  };
  const struct {
    const char* name;
    std::function<void()> act;
  } actions[] = {
      {"typed", [&] { TypeInto(page, 1080, u"1e39"); }},
      {"clicked", [&] { ui::Click(GetDlgItem(page, 1079)); }},
      {"focus_moved", [&] { SetFocus(GetDlgItem(page, 1079)); }},
      {"timed_out", [&] { sw::clock::Advance(10000); }},
  };
  TypeInto(page, 1079, u"0.85");
  TypeInto(page, 1078, u"0");
  TypeInto(page, 1081, u"1.8");
  TypeInto(page, 1080, u"1e39");
  for (const auto& a : actions) {
    SCOPED_TRACE(a.name);
    SetFocus(box);
    sw::PumpUntilIdle();
    const gdi::Surface before = screen();
    ui::Click(box);
    sw::PumpUntilIdle();
    HWND balloon = FindWindowExW(nullptr, nullptr, u"XPBalloonHelp", nullptr);
    ASSERT_NE(balloon, nullptr);
    EXPECT_EQ(Text(balloon), u"Out of Range");
    EXPECT_TRUE(IsWindowVisible(balloon));
    const gdi::Surface shown = screen();
    imagecheck::WritePicture(shown, std::string("workflow_refusal_balloon_") + a.name + "_shown");
    if (std::string(a.name) == "timed_out") {
      sw::clock::Advance(9000);  // not yet
      EXPECT_TRUE(IsWindow(balloon));
    }
    a.act();
    sw::PumpUntilIdle();
    EXPECT_FALSE(IsWindow(balloon));
    const gdi::Surface after = screen();
    imagecheck::WritePicture(after, std::string("workflow_refusal_balloon_") + a.name + "_after");
    std::size_t covered = 0, left = 0;
    for (int y = 0; y < before.height; ++y)
      for (int x = 0; x < before.width; ++x) {
        if (shown.At(x, y) == before.At(x, y)) continue;
        ++covered;
        if (after.At(x, y) != before.At(x, y)) ++left;
      }
    EXPECT_GT(covered, 2000u);  // the balloon was on the screen
    // Nothing of it is left; the focus rectangle may move between the box and the edit.
    EXPECT_LT(left, 200u);
    EXPECT_FALSE(Flag(2, 7));
    EXPECT_EQ(IsDlgButtonChecked(page, TwoPointPage::kApplyBox), BST_UNCHECKED);
  }
}

TEST_F(TwoPointStepTest, AnAppliedCalibrationConvertsThePressureChannel) {
  *Model(Cardyx::kModelSetup).GetChannelSetting(Cardyx::kSettingPressureChannel) = kPressureV;
  HWND page = Open(2);
  ASSERT_NE(page, nullptr);
  ApplyVoltPoints(page);
  ASSERT_TRUE(Flag(2, 7));
  // The line through the two points: 100 / 0.95 mmHg per volt, crossing 0 at 0.85 V.
  const auto [scale, offset] = Scaling(kPressureV);
  EXPECT_NEAR(scale * 1.325 + offset, 50.0, 1e-9);
  EXPECT_NEAR(scale, 100.0 / 0.95, 1e-9);

  ui::Click(GetDlgItem(page, TwoPointPage::kApplyBox));
  EXPECT_FALSE(Flag(2, 7));
  const auto restored = Scaling(kPressureV);
  EXPECT_EQ(restored.first, 1.0);
  EXPECT_EQ(restored.second, 0.0);
}

TEST_F(TwoPointStepTest, AnotherPressureChannelOnTheSetUpUnticksTheOpenPage) {
  *Model(Cardyx::kModelSetup).GetChannelSetting(Cardyx::kSettingPressureChannel) = kPressureV;
  HWND page = Open(2);
  ASSERT_NE(page, nullptr);
  ApplyVoltPoints(page);
  ASSERT_EQ(IsDlgButtonChecked(page, TwoPointPage::kApplyBox), BST_CHECKED);
  ModelBaseNoTpl& setup = Model(Cardyx::kModelSetup);
  Cardyx::SetSettingValue<Cardyx::SettingType::kChannel>(setup, Cardyx::kSettingPressureChannel,
                                                        kPressureMv);
  ASSERT_TRUE(setup.Commit());
  EXPECT_FALSE(Flag(2, 7));
  EXPECT_EQ(IsDlgButtonChecked(page, TwoPointPage::kApplyBox), BST_UNCHECKED);
}

// ---- the two templates -----------------------------------------------------------------------

struct TemplateCase {
  const char* name;
  int stepId;
  bool present;
  const char16_t* hintStart;  // the start of 1074's text
};

class TwoPointTemplates : public TwoPointStepTest,
                          public ::testing::WithParamInterface<TemplateCase> {};

TEST_P(TwoPointTemplates, FollowTheControlProgramsPresence) {
  const TemplateCase& c = GetParam();
  Install(c.present);
  HWND page = Open(c.stepId);
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(Text(GetDlgItem(page, 1074)).rfind(c.hintStart, 0), 0u) << c.name;
  HWND launch = GetDlgItem(page, TwoPointPage::kLaunchButton);
  ASSERT_NE(launch, nullptr);
  EXPECT_EQ(IsWindowVisible(launch) != FALSE, c.present);
  // The sampling label is seen in both: no empty launch label lies visible over it.
  EXPECT_EQ(Text(GetDlgItem(page, TwoPointPage::kSamplingLabel)), u"Start sampling:");
  if (HWND label = GetDlgItem(page, TwoPointPage::kLaunchLabel)) {
    EXPECT_EQ(IsWindowVisible(label) != FALSE, c.present);
  }
  // The separators span 1074 (present) or 1082 (absent), one pixel more on either side.
  const RECT reference = ChildRect(page, c.present ? 1074 : 1082);
  for (int separator : {1072, 1073, 1099}) {
    const RECT r = ChildRect(page, separator);
    EXPECT_EQ(r.left, reference.left - 1) << separator;
    EXPECT_EQ(r.right - r.left, reference.right - reference.left + 2) << separator;
  }
  // Each point button stands on its edit's row, one pixel taller on either side.
  for (auto [button, edit] : {std::pair{1075, 1079}, std::pair{1076, 1081}}) {
    const RECT b = ChildRect(page, button), e = ChildRect(page, edit);
    EXPECT_EQ(b.top, e.top - 1) << button;
    EXPECT_EQ(b.bottom - b.top, e.bottom - e.top + 2) << button;
  }
  const gdi::Surface picture = sw::RenderWindow(page);
  WritePicture(page, std::string("two_point_") + c.name);
  if (c.present) {
    EXPECT_TRUE(IsWindowEnabled(launch));
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(page, TwoPointPage::kLaunchLabel)));
    // The launch image's rising red line shows inside the button; its magenta key does not.
    const RECT r = ChildRect(page, TwoPointPage::kLaunchButton);
    int red = 0, magenta = 0;
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x) {
        const std::uint32_t p = picture.At(x, y) & 0xFFFFFF;
        red += p == 0xC82828;
        magenta += p == 0xFF00FF;
      }
    EXPECT_GT(red, 5);
    EXPECT_EQ(magenta, 0);
    sent_.clear();
    ui::Click(launch);
    ASSERT_EQ(sent_.size(), 1u);
    EXPECT_EQ(Words(sent_[0]),
              (std::vector<std::uint32_t>{static_cast<std::uint32_t>(GetCardyxId(284)), 0, 0}));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Pages, TwoPointTemplates,
    ::testing::Values(
        TemplateCase{"pressure_installed", 2, true, u"Use the Orvu control software"},
        TemplateCase{"pressure_not_installed", 2, false, u"Install the Orvu control software"},
        TemplateCase{"conductance_installed", 3, true, u"Use the Orvu control software"},
        TemplateCase{"conductance_not_installed", 3, false, u"Install the Orvu control software"},
        TemplateCase{"volume_installed", 9, true, u"Use the Orvu control software"},
        TemplateCase{"volume_not_installed", 9, false, u"Install the Orvu control software"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- conductance -----------------------------------------------------------------------------

// A unit choice rescales the stored known values so that the numbers shown stay: conductance
// "mS" → "RVU", volume "µL" → "mL".
struct UnitChangeCase {
  const char* name;
  int stepId, model, knownEdits[2], knownSettings[2], unitSetting;
  const char16_t* typed[2];
  double storedBefore[2], storedAfter[2];  // by hand: typed × the prefix factor
  const char16_t* unitBefore;
  const char16_t* unitAfter;
};

class TwoPointUnitChange : public TwoPointStepTest,
                           public ::testing::WithParamInterface<UnitChangeCase> {};

TEST_P(TwoPointUnitChange, KeepsTheShownNumbers) {
  const UnitChangeCase& c = GetParam();
  HWND page = Open(c.stepId);
  ASSERT_NE(page, nullptr);
  HWND list = GetDlgItem(page, TwoPointPage::kUnitList);
  ASSERT_EQ(SendMessageW(list, CB_GETCOUNT, 0, 0), 2);
  ui::Select(list, 0);
  EXPECT_EQ(Text(GetDlgItem(page, TwoPointPage::kKnownUnitLabel)), c.unitBefore);
  for (int i = 0; i < 2; ++i) TypeInto(page, c.knownEdits[i], c.typed[i]);
  for (int i = 0; i < 2; ++i)
    EXPECT_TRUE(NearlyEqual(Setting(c.model, c.knownSettings[i]), c.storedBefore[i])) << i;
  ui::Select(list, 1);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(Text(GetDlgItem(page, c.knownEdits[i])), c.typed[i]);
    EXPECT_TRUE(NearlyEqual(Setting(c.model, c.knownSettings[i]), c.storedAfter[i]))
        << i << ": " << Setting(c.model, c.knownSettings[i]);
  }
  EXPECT_EQ(Text(GetDlgItem(page, TwoPointPage::kKnownUnitLabel)), c.unitAfter);
  EXPECT_EQ(Model(c.model).GetUnitSetting(c.unitSetting)->ToString(), Qor::String(c.unitAfter));
}

INSTANTIATE_TEST_SUITE_P(
    Pages, TwoPointUnitChange,
    ::testing::Values(UnitChangeCase{"ConductanceMillisiemensToRvu", 3, 3, {1107, 1108}, {9, 11},
                                     13, {u"2.5", u"5"}, {0.0025, 0.005}, {2.5, 5.0}, u"mS",
                                     u"RVU"},
                      UnitChangeCase{"VolumeMicrolitresToMillilitres", 9, 11, {1127, 1128},
                                     {52, 53}, 49, {u"10", u"40"}, {1e-5, 4e-5}, {0.01, 0.04},
                                     u"\u00B5L", u"mL"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TwoPointStepTest, ConductanceTextThatIsNoNumberKeepsTheAppliedCalibrationUntilCollapsed) {
  SetWorkflow(1);  // the conductance line converts the volume channel in the first kind
  HWND page = Open(3);
  ASSERT_NE(page, nullptr);
  ui::Select(GetDlgItem(page, TwoPointPage::kUnitList), 0);
  TypeInto(page, 1079, u"1");
  TypeInto(page, 1107, u"2");
  TypeInto(page, 1081, u"3");
  TypeInto(page, 1108, u"6");
  ui::Click(GetDlgItem(page, TwoPointPage::kApplyBox));
  ASSERT_TRUE(Flag(3, 12));
  const auto applied = Scaling(kCatheter);
  ASSERT_NE(applied.first, 1.0);

  messages_.clear();
  TypeInto(page, 1079, u"abc");
  // Refused while applied: the model is put back as it was before the typed edit, so that it
  // and the channel's conversion agree; the box keeps the text.
  EXPECT_TRUE(NearlyEqual(Setting(3, 8), 1.0)) << Setting(3, 8);
  const PanelMessage* warning = LastWarning();
  ASSERT_NE(warning, nullptr);
  EXPECT_EQ(warning->title, u"Not A Number");
  EXPECT_EQ(warning->text, u"The first base conductance value is not a number.");
  // The commit failed its check: the calibration stays applied with its last valid points.
  EXPECT_TRUE(Flag(3, 12));
  EXPECT_EQ(Scaling(kCatheter), applied);
  EXPECT_EQ(Text(GetDlgItem(page, 1079)), u"abc");

  DestroyWindow(page);  // as when the panel collapses
  EXPECT_TRUE(NearlyEqual(Setting(3, 8), 1.0)) << Setting(3, 8);
  EXPECT_TRUE(Flag(3, 12));
}

// The point buttons of the conductance and volume pages: their balloons without a selection and
// their commands with one.
struct PointCase {
  const char* name;
  int stepId;
  WORD command;
  const char16_t* title;
  int model, firstBase;
};

class TwoPointPointButtons : public TwoPointStepTest,
                             public ::testing::WithParamInterface<PointCase> {};

TEST_P(TwoPointPointButtons, SendTheirCommandOnlyWithASelection) {
  const PointCase& c = GetParam();
  HWND page = Open(c.stepId);
  ASSERT_NE(page, nullptr);
  data_->ClearSelection();
  ui::Click(GetDlgItem(page, TwoPointPage::kPointButton1));
  EXPECT_TRUE(sent_.empty());
  EXPECT_EQ(TakeBalloon(), c.title);

  data_->SetSelection({0, 0}, {8, 0});
  ui::Click(GetDlgItem(page, TwoPointPage::kPointButton1));
  ASSERT_EQ(sent_.size(), 1u);
  EXPECT_EQ(Words(sent_[0]), (std::vector<std::uint32_t>{
                                 static_cast<std::uint32_t>(GetCardyxId(c.command)), 0, 2, 0}));
  // Samples 1 + 0.125 i over [0, 8): mean 1.4375 V.
  EXPECT_TRUE(NearlyEqual(Setting(c.model, c.firstBase), 1.4375)) << Setting(c.model, c.firstBase);
  EXPECT_EQ(Text(GetDlgItem(page, 1079)), u"1.438");
}

INSTANTIATE_TEST_SUITE_P(
    Pages, TwoPointPointButtons,
    ::testing::Values(PointCase{"Conductance", 3, 274, u"No Conductance Selection", 3, 8},
                      PointCase{"Volume", 9, 283, u"No Volume Selection", 11, 50}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- volume ----------------------------------------------------------------------------------

TEST_F(TwoPointStepTest, VolumeTextThatIsNoNumberHasItsOwnTitle) {
  HWND page = Open(9);
  ASSERT_NE(page, nullptr);
  messages_.clear();
  TypeInto(page, 1127, u"x");
  EXPECT_EQ(std::bit_cast<std::uint64_t>(Setting(11, 52)), kInvalidBits);
  const PanelMessage* warning = LastWarning();
  ASSERT_NE(warning, nullptr);
  EXPECT_EQ(warning->title, u"The text entered is not a number.");
  EXPECT_EQ(warning->text, u"The first converted volume value is not a number.");
}

}  // namespace
