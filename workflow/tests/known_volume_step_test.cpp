// The known-volume page: rows and labels per choice, typed values in base units, the known
// unit's switch, a change of choice, the selection buttons (balloons, the command and the
// document's means over generated loops), the apply checks, a half-filled pair surviving a
// collapse, emptying a box, geometry and the picture.
#include "workflow/known_volume_step.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "analysis/loop_event.h"
#include "document/calibration_models.h"
#include "foundation/special_numbers.h"
#include "host/host_data_document.h"
#include "host/host_documents.h"
#include "hostclient/nearly_equal.h"
#include "hostclient/runtime_ids.h"
#include "platform/win/gdi/gdi.h"
#include "platform/win/user/controls.h"
#include "platform/win/user/desktop.h"
#include "platform/win/user/ui_test.h"
#include "platform/win/user/window_dc.h"
#include "workflow/tests/step_page_fixture.h"

// The file's own namespace: its helpers and using-directives stay out of the other test files
// compiled with it in one unity batch.
namespace known_volume_step_test {

namespace {

using Cardyx::VolumeKnownStep;
using StepPageTesting::PanelMessage;
using StepPageTesting::StepPageTest;
namespace C = Cardyx;

std::u16string Text(HWND page, int id) {
  char16_t buffer[512] = {};
  GetWindowTextW(GetDlgItem(page, id), buffer, 512);
  return buffer;
}

// A message record as the host delivered it: {id, flags, payload}.
struct Delivered {
  std::vector<BYTE> bytes;
  bool appliedAtSend = true;  // setting 71 when the message left the page
  bool snapshotAtSend = true;
};

class KnownVolumeStepTest : public StepPageTest {
 protected:
  KnownVolumeStepTest() { volumeUnit_.assign(1, u'V'); }  // volts
  void SetUp() override {
    StepPageTest::SetUp();
    panelMessages_ = &messages_;
    if (C::FindStepClassObject(10) == nullptr) C::PushStepClassObject(&C::VolumeKnownStepClass());
    C::ModelBaseNoTpl& setup = Model(C::kModelSetup);
    *setup.GetChannelSetting(C::kSettingPressureChannel) = 0;
    *setup.GetChannelSetting(C::kSettingVolumeChannel) = 1;
  }
  void TearDown() override {
    host_->SetTopLevelDeliveryObserver(nullptr);
    StepPageTest::TearDown();
  }
  C::ModelBaseNoTpl& Known() { return Model(C::kModelKnownVolumeCalib); }
  double Value(int id) { return *Known().GetDoubleSetting(id); }
  bool Applied() { return *Known().GetBoolSetting(C::kSettingKnownVolumeApplied); }
  // Values written straight into the model before the page opens (no event).
  void Preset(std::int32_t mode, std::initializer_list<std::pair<int, double>> values,
              bool applied = false) {
    *Known().GetIntSetting(C::kSettingKnownVolumeMode) = mode;
    for (const auto& [id, value] : values) *Known().GetDoubleSetting(id) = value;
    *Known().GetBoolSetting(C::kSettingKnownVolumeApplied) = applied;
  }
  HWND Open() {
    SetWorkflow(3);
    HWND page = C::VolumeKnownStepClass().Create(MakeRecordingPanel(), doc_);
    if (page) ShowWindow(page, SW_SHOW);
    return page;
  }
  // Replaces the text of an edit as a user does: everything selected, then the new text typed.
  static void TypeInto(HWND page, int id, const std::u16string& text) {
    HWND edit = GetDlgItem(page, id);
    SendMessageW(edit, EM_SETSEL, 0, -1);
    if (text.empty())
      ui::Type(edit, u"\b");  // backspace over the selection
    else
      ui::Type(edit, text);
  }
  // Title and drawn text of every open warning balloon (title, then its lines joined by
  // blanks), closing them.
  std::vector<std::u16string> TakeBalloons() {
    std::vector<std::u16string> found;
    std::vector<HWND> windows;
    for (HWND b = FindWindowExW(nullptr, nullptr, u"XPBalloonHelp", nullptr); b != nullptr;
         b = FindWindowExW(nullptr, b, u"XPBalloonHelp", nullptr))
      windows.push_back(b);
    for (HWND b : windows) {
      // The balloon's client printed into a memory DC, whose display list keeps the texts.
      HDC dc = CreateCompatibleDC(nullptr);
      HBITMAP bitmap = CreateCompatibleBitmap(dc, 400, 200);
      HGDIOBJ old = SelectObject(dc, bitmap);
      SendMessageW(b, WM_PRINT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT);
      found.push_back(gdi::DrawLog(*gdi::GetDisplayList(dc)).AllText(u" "));
      SelectObject(dc, old);
      DeleteObject(bitmap);
      DeleteDC(dc);
      DestroyWindow(b);
    }
    return found;
  }
  // Records the messages the host receives from now on, with the model's state at each.
  void RecordDeliveries() {
    host_->SetTopLevelDeliveryObserver([this](IMessage* message) {
      DWORD id = 0, flags = 0;
      const BYTE* data = nullptr;
      DWORD size = 0;
      message->GetId(&id);
      message->GetFlags(&flags);
      message->GetData(&data, &size);
      Delivered d;
      d.bytes.resize(8 + size);
      std::memcpy(d.bytes.data(), &id, 4);
      std::memcpy(d.bytes.data() + 4, &flags, 4);
      if (size) std::memcpy(d.bytes.data() + 8, data, size);
      d.appliedAtSend = Applied();
      d.snapshotAtSend = Known().HasSnapshot();
      delivered_.push_back(d);
    });
  }
  bool WarningShown() const {
    for (const PanelMessage& m : messages_)
      if (m.message == C::kPanelSetWarning && !m.null) return true;
    return false;
  }

  std::vector<PanelMessage> messages_;
  std::vector<Delivered> delivered_;
};

// ---- rows, labels and units -----------------------------------------------------------------

TEST_F(KnownVolumeStepTest, RowsLabelsAndListsFollowTheChoice) {
  const struct {
    std::int32_t mode;
    const char16_t *row1, *row2;
    int modeEntry;
  } cases[] = {{0, u"ESV", u"EDV", 0}, {1, u"ESV", u"SV", 1}, {2, u"EDV", u"SV", 2},
               {5, u"", u"", CB_ERR}};
  for (const auto& c : cases) {
    Preset(c.mode, {});
    HWND page = Open();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(Text(page, VolumeKnownStep::kRow1Label), c.row1) << c.mode;
    EXPECT_EQ(Text(page, VolumeKnownStep::kRow2Label), c.row2) << c.mode;
    HWND modes = GetDlgItem(page, VolumeKnownStep::kModeList);
    EXPECT_EQ(SendMessageW(modes, CB_GETCURSEL, 0, 0), c.modeEntry) << c.mode;
    DestroyWindow(page);
  }
  HWND page = Open();
  HWND modes = GetDlgItem(page, VolumeKnownStep::kModeList);
  const char16_t* names[] = {u"ESV and EDV", u"ESV and SV", u"EDV and SV"};
  ASSERT_EQ(SendMessageW(modes, CB_GETCOUNT, 0, 0), 3);
  for (int i = 0; i < 3; ++i) {
    char16_t text[64] = {};
    SendMessageW(modes, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
    EXPECT_EQ(std::u16string(text), names[i]);
    EXPECT_EQ(SendMessageW(modes, CB_GETITEMDATA, static_cast<WPARAM>(i), 0), i);
  }
  HWND units = GetDlgItem(page, VolumeKnownStep::kKnownUnitList);
  ASSERT_EQ(SendMessageW(units, CB_GETCOUNT, 0, 0), 2);
  char16_t unit[16] = {};
  SendMessageW(units, CB_GETLBTEXT, 0, reinterpret_cast<LPARAM>(unit));
  EXPECT_EQ(std::u16string(unit), u"\u00B5L");
  EXPECT_EQ(SendMessageW(units, CB_GETCURSEL, 0, 0), 1);  // mL, the new model's unit
  EXPECT_EQ(Text(page, VolumeKnownStep::kKnown2Unit), u"mL");
  EXPECT_EQ(Text(page, VolumeKnownStep::kBase1Unit), u"V");
  EXPECT_EQ(Text(page, VolumeKnownStep::kBase2Unit), u"V");
  EXPECT_EQ(Text(page, VolumeKnownStep::kSamplingLabel), u"Start sampling:");
}

TEST_F(KnownVolumeStepTest, TypedValuesAreStoredInBaseUnitsAndTheKnownUnitKeepsTheNumbers) {
  Preset(1, {});
  HWND page = Open();
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(Text(page, VolumeKnownStep::kRow1Label), u"ESV");
  EXPECT_EQ(Text(page, VolumeKnownStep::kRow2Label), u"SV");
  // The volume channel records volts: no prefix, the number as typed.
  TypeInto(page, VolumeKnownStep::kBase2Edit, u"0.5");
  EXPECT_EQ(Value(C::kSettingBaseSv), 0.5);
  // Millilitres: 20 mL = 0.02 L.
  TypeInto(page, VolumeKnownStep::kKnown2Edit, u"20");
  EXPECT_TRUE(NearlyEqual(Value(C::kSettingKnownSv), 0.02)) << Value(C::kSettingKnownSv);
  EXPECT_FALSE(Known().HasSnapshot());  // committed: an empty partner is no failure
  EXPECT_EQ(Text(page, VolumeKnownStep::kKnown2Edit), u"20");

  // Microlitres: the page keeps showing 20, which now means 20 µL = 2e-5 L.
  ui::Select(GetDlgItem(page, VolumeKnownStep::kKnownUnitList), 0);
  EXPECT_EQ(Text(page, VolumeKnownStep::kKnown2Edit), u"20");
  EXPECT_TRUE(NearlyEqual(Value(C::kSettingKnownSv), 2e-5)) << Value(C::kSettingKnownSv);
  EXPECT_EQ(Text(page, VolumeKnownStep::kKnown2Unit), u"\u00B5L");
  EXPECT_EQ(*Known().GetUnitSetting(C::kSettingKnownVolumeUnit), C::UnitSetting(u"L", u'\u00B5'));
  // Letters are kept on the page and stored as the not-a-number payload.
  TypeInto(page, VolumeKnownStep::kBase1Edit, u"abc");
  EXPECT_TRUE(C::IsInvalidNumberBits(Value(C::kSettingBaseEsv)));
  EXPECT_EQ(Text(page, VolumeKnownStep::kBase1Edit), u"abc");
}

TEST_F(KnownVolumeStepTest, AChoiceOutsideTheListTypesAsEsvAndSv) {
  Preset(5, {{C::kSettingBaseEdv, 7.0}});
  HWND page = Open();
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(Text(page, VolumeKnownStep::kBase2Edit), u"");  // boxes untouched
  TypeInto(page, VolumeKnownStep::kBase2Edit, u"3");
  TypeInto(page, VolumeKnownStep::kKnown1Edit, u"4");
  EXPECT_EQ(Value(C::kSettingBaseSv), 3.0);
  EXPECT_TRUE(NearlyEqual(Value(C::kSettingKnownEsv), 4e-3));
  EXPECT_EQ(Value(C::kSettingBaseEdv), 7.0);
}

TEST_F(KnownVolumeStepTest, ChangingTheChoiceRelabelsRefillsAndClearsTheAppliedFlag) {
  Preset(0,
         {{C::kSettingBaseEsv, 0.4}, {C::kSettingBaseEdv, 1.2}, {C::kSettingKnownEsv, 1e-5},
          {C::kSettingKnownEdv, 3e-5}},
         true);
  HWND page = Open();
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(IsDlgButtonChecked(page, VolumeKnownStep::kAppliedBox), BST_CHECKED);
  EXPECT_EQ(Text(page, VolumeKnownStep::kBase1Edit), u"0.4");
  ui::Select(GetDlgItem(page, VolumeKnownStep::kModeList), 2);
  EXPECT_EQ(*Known().GetIntSetting(C::kSettingKnownVolumeMode), 2);
  EXPECT_EQ(Text(page, VolumeKnownStep::kRow1Label), u"EDV");
  EXPECT_EQ(Text(page, VolumeKnownStep::kRow2Label), u"SV");
  EXPECT_EQ(Text(page, VolumeKnownStep::kBase1Edit), u"1.2");
  EXPECT_EQ(Text(page, VolumeKnownStep::kKnown1Edit), u"0.03");  // 3e-5 L in mL
  EXPECT_EQ(Text(page, VolumeKnownStep::kBase2Edit), u"");
  EXPECT_EQ(Text(page, VolumeKnownStep::kKnown2Edit), u"");
  EXPECT_FALSE(Applied());
  EXPECT_FALSE(Known().HasSnapshot());
  EXPECT_EQ(IsDlgButtonChecked(page, VolumeKnownStep::kAppliedBox), BST_UNCHECKED);
}

TEST_F(KnownVolumeStepTest, AChoiceWhosePairFailsTheCheckStillShowsItsValues) {
  // ESV and EDV pass; as ESV and SV the base side falls (ESV - SV > 0) while the known side
  // rises (ESV - SV < 0): the check fails, nothing is committed, yet the rows show the new pair.
  Preset(0,
         {{C::kSettingBaseEsv, 3.0}, {C::kSettingBaseEdv, 5.0}, {C::kSettingBaseSv, 1.0},
          {C::kSettingKnownEsv, 1e-5}, {C::kSettingKnownEdv, 5e-5}, {C::kSettingKnownSv, 2e-5}},
         true);
  HWND page = Open();
  ASSERT_NE(page, nullptr);
  messages_.clear();
  ui::Select(GetDlgItem(page, VolumeKnownStep::kModeList), 1);
  EXPECT_TRUE(Known().HasSnapshot());
  EXPECT_EQ(Text(page, VolumeKnownStep::kRow2Label), u"SV");
  EXPECT_EQ(Text(page, VolumeKnownStep::kBase2Edit), u"1");
  EXPECT_EQ(Text(page, VolumeKnownStep::kKnown2Edit), u"0.02");
  EXPECT_FALSE(Applied());
  EXPECT_EQ(IsDlgButtonChecked(page, VolumeKnownStep::kAppliedBox), BST_UNCHECKED);
  bool warned = false;
  for (const PanelMessage& m : messages_)
    warned = warned || (m.message == C::kPanelSetWarning &&
                        m.title == u"Base and converted values should be consistent.");
  EXPECT_TRUE(warned);
  // Closing reverts to the applied pair.
  DestroyWindow(page);
  EXPECT_EQ(*Known().GetIntSetting(C::kSettingKnownVolumeMode), 0);
  EXPECT_TRUE(Applied());
}

// ---- values from the selection --------------------------------------------------------------

TEST_F(KnownVolumeStepTest, SelectionButtonsWarnWithoutAUsableSelection) {
  Preset(0, {}, true);
  HWND page = Open();
  ASSERT_NE(page, nullptr);
  RecordDeliveries();
  // No selection at all.
  ui::Click(GetDlgItem(page, VolumeKnownStep::kPoint1Button));
  std::vector<std::u16string> balloons = TakeBalloons();
  ASSERT_EQ(balloons.size(), 1u);
  EXPECT_EQ(balloons[0].rfind(u"No Volume Selection ", 0), 0u);
  EXPECT_NE(balloons[0].find(u"before pressing this button"), std::u16string::npos);
  // A selection of the other channels only.
  data_->SetSelection({2, 0}, {8, 0});
  data_->SetSelectionChannels(std::set<LONG>{0, 2});
  ui::Click(GetDlgItem(page, VolumeKnownStep::kPoint2Button));
  balloons = TakeBalloons();
  ASSERT_EQ(balloons.size(), 1u);
  EXPECT_EQ(balloons[0].rfind(u"No Volume Selection ", 0), 0u);
  // A selection of zero length on the volume channel.
  data_->SetSelectionChannels(std::nullopt);
  data_->SetSelection({5, 0}, {5, 0});
  ui::Click(GetDlgItem(page, VolumeKnownStep::kPoint2Button));
  balloons = TakeBalloons();
  ASSERT_EQ(balloons.size(), 1u);
  EXPECT_EQ(balloons[0].rfind(u"No Loops Detected ", 0), 0u);
  EXPECT_NE(balloons[0].find(u"Select a larger range of volume data"), std::u16string::npos);
  EXPECT_TRUE(Applied());
  EXPECT_TRUE(delivered_.empty());
}

TEST_F(KnownVolumeStepTest, ASelectionClearsTheFlagThenTheDocumentStoresTheMeanOfTheLoops) {
  // Generated loops: (EDV, ESV, status). Status 2 closes a record and is no loop.
  const struct {
    LONG tick;
    double edv, esv;
    std::int32_t status;
  } loops[] = {{1, 31.0, 12.0, 0}, {3, 33.0, 13.0, 0}, {4, 90.0, 1.0, 2}, {6, 35.0, 17.0, 0}};
  std::vector<C::CardyxEvent> events;
  double sumEsv = 0, sumEdv = 0;
  int valid = 0;
  for (const auto& l : loops) {
    C::CardyxEvent e = C::FreshLoopEvent();
    e.base.tick = e.firstSample = l.tick;
    e.status = l.status;
    e.vmax = e.ved = l.edv;
    e.vmin = e.ves = l.esv;
    e.sv = l.edv - l.esv;
    events.push_back(e);
    if (l.status == 0) {
      sumEsv += l.esv;
      sumEdv += l.edv;
      ++valid;
    }
  }
  std::vector<std::uint8_t> bytes(events.size() * sizeof(C::CardyxEvent));
  std::memcpy(bytes.data(), events.data(), bytes.size());
  data_->ScriptCalcEvents(doc_->Results().Second().LoopType().id, 0, bytes,
                          sizeof(C::CardyxEvent));

  Preset(0, {}, true);
  HWND page = Open();
  ASSERT_NE(page, nullptr);
  RecordDeliveries();
  data_->SetSelection({0, 0}, {9, 0});
  const struct {
    int button;
    std::int32_t point;
    int setting;
    double expected;
    int edit;
    const char16_t* shown;  // the means 14 and 33 in volts
  } cases[] = {{VolumeKnownStep::kPoint1Button, 0, C::kSettingBaseEsv, sumEsv / valid,
                VolumeKnownStep::kBase1Edit, u"14"},
               {VolumeKnownStep::kPoint2Button, 1, C::kSettingBaseEdv, sumEdv / valid,
                VolumeKnownStep::kBase2Edit, u"33"}};
  for (const auto& c : cases) {
    *Known().GetBoolSetting(C::kSettingKnownVolumeApplied) = true;
    delivered_.clear();
    ui::Click(GetDlgItem(page, c.button));
    ASSERT_EQ(delivered_.size(), 1u) << c.point;
    // The flag was cleared and committed before the command left.
    EXPECT_FALSE(delivered_[0].appliedAtSend);
    EXPECT_FALSE(delivered_[0].snapshotAtSend);
    const std::uint32_t expected[4] = {static_cast<std::uint32_t>(GetCardyxId(286)), 0, 2,
                                       static_cast<std::uint32_t>(c.point)};
    ASSERT_EQ(delivered_[0].bytes.size(), 16u);
    EXPECT_EQ(std::memcmp(delivered_[0].bytes.data(), expected, 16), 0) << c.point;
    EXPECT_DOUBLE_EQ(Value(c.setting), c.expected) << c.point;
    EXPECT_EQ(Text(page, c.edit), c.shown) << c.point;
  }
  EXPECT_TRUE(TakeBalloons().empty());
}

// ---- applying ---------------------------------------------------------------------------------

TEST_F(KnownVolumeStepTest, TickingRunsTheChecksOfTheChoice) {
  const struct {
    const char* name;
    std::int32_t mode;
    std::vector<std::pair<int, double>> values;
    const char16_t* balloon;  // title and text; null: applied
  } cases[] = {
      {"equal known values", 0,
       {{65, 1.0}, {66, 2.0}, {68, 3e-5}, {69, 3e-5}},
       u"Invalid Calibration Value The converted volume values cannot be equal."},
      {"base ESV above base EDV", 0,
       {{65, 3.0}, {66, 2.0}, {68, 1e-5}, {69, 3e-5}},
       u"Invalid Calibration Value The base End Systolic Volume value must be less than the "
       u"base End Diastolic Volume value."},
      {"base SV above base EDV, known SV below known EDV", 2,
       {{66, 2.0}, {67, 3.0}, {69, 5e-5}, {70, 1e-5}},
       u"Invalid Calibration Value The base Stroke Volume value must be less than the base End "
       u"Diastolic Volume value."},
      {"base SV above base EDV, known SV above known EDV", 2,
       {{66, 2.0}, {67, 3.0}, {69, 1e-5}, {70, 5e-5}},
       u"Invalid Calibration Value The base Stroke Volume value must be less than the base End "
       u"Diastolic Volume value."},
      {"half a pair", 0,
       {{65, 1.0}, {68, 1e-5}},
       u"Can't Apply Calibration Fill in all the volume calibration boxes before applying."},
      {"a valid pair", 0, {{65, 1.0}, {66, 2.0}, {68, 1e-5}, {69, 4e-5}}, nullptr},
  };
  for (const auto& c : cases) {
    for (int id = 65; id <= 70; ++id) *Known().GetDoubleSetting(id) = C::EmptyNumber();
    Preset(c.mode, {});
    for (const auto& [id, value] : c.values) *Known().GetDoubleSetting(id) = value;
    HWND page = Open();
    ASSERT_NE(page, nullptr);
    messages_.clear();
    ui::Click(GetDlgItem(page, VolumeKnownStep::kAppliedBox));
    const std::vector<std::u16string> balloons = TakeBalloons();
    if (c.balloon == nullptr) {
      EXPECT_TRUE(balloons.empty()) << c.name;
      EXPECT_TRUE(Applied()) << c.name;
      EXPECT_EQ(IsDlgButtonChecked(page, VolumeKnownStep::kAppliedBox), BST_CHECKED) << c.name;
      ASSERT_FALSE(messages_.empty()) << c.name;
      EXPECT_EQ(messages_[0].message, C::kPanelSetDone) << c.name;
      EXPECT_EQ(messages_[0].flag, 1u) << c.name;
    } else {
      ASSERT_EQ(balloons.size(), 1u) << c.name;
      EXPECT_EQ(balloons[0], c.balloon) << c.name;
      EXPECT_FALSE(Applied()) << c.name;
      EXPECT_EQ(IsDlgButtonChecked(page, VolumeKnownStep::kAppliedBox), BST_UNCHECKED) << c.name;
    }
    DestroyWindow(page);
  }
}

TEST_F(KnownVolumeStepTest, HalfAPairSurvivesCollapsingWithoutAWarning) {
  SetWorkflow(3);
  QorControls::Accordion& panel = MakePanel(10);
  HWND page = Expand(panel);
  ASSERT_NE(page, nullptr);
  EXPECT_FALSE(WarningShown());  // empty boxes are not "not a number"
  const int modified = doc_->SettingsModifiedCalls();
  TypeInto(page, VolumeKnownStep::kBase1Edit, u"1.5");
  TypeInto(page, VolumeKnownStep::kKnown1Edit, u"10");
  EXPECT_GT(doc_->SettingsModifiedCalls(), modified);
  EXPECT_FALSE(Known().HasSnapshot());
  EXPECT_FALSE(WarningShown());
  Collapse(panel);
  page = Expand(panel);
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(Text(page, VolumeKnownStep::kBase1Edit), u"1.5");
  EXPECT_EQ(Text(page, VolumeKnownStep::kKnown1Edit), u"10");
  EXPECT_TRUE(NearlyEqual(Value(C::kSettingKnownEsv), 0.01));
  EXPECT_FALSE(WarningShown());
}

TEST_F(KnownVolumeStepTest, EmptyingABoxSwitchesAnAppliedCalibrationOff) {
  Preset(0,
         {{C::kSettingBaseEsv, 1.0}, {C::kSettingBaseEdv, 2.0}, {C::kSettingKnownEsv, 1e-5},
          {C::kSettingKnownEdv, 4e-5}},
         true);
  HWND page = Open();
  ASSERT_NE(page, nullptr);
  StepPageTesting::EventRecorder events;
  events.Register(&Known());
  TypeInto(page, VolumeKnownStep::kKnown2Edit, u"");
  EXPECT_TRUE(C::IsEmptyNumberBits(Value(C::kSettingKnownEdv)));
  EXPECT_FALSE(Applied());
  EXPECT_FALSE(Known().HasSnapshot());
  EXPECT_EQ(events.Count(C::GetModelDisabledEventId()), 1);
  EXPECT_EQ(IsDlgButtonChecked(page, VolumeKnownStep::kAppliedBox), BST_UNCHECKED);
  static_cast<ISubject*>(&Known())->Detach(&events);
}

// ---- geometry, commands and the picture --------------------------------------------------------

TEST_F(KnownVolumeStepTest, PointButtonsSpanTheirRowsAndTheSettingsButtonSendsItsCommand) {
  Preset(1, {{C::kSettingBaseEsv, 0.42}, {C::kSettingBaseSv, 0.5}, {C::kSettingKnownEsv, 1.2e-5},
             {C::kSettingKnownSv, 2e-5}});
  SetWorkflow(3);
  QorControls::Accordion& panel = MakePanel(10);
  HWND page = Expand(panel);
  ASSERT_NE(page, nullptr);
  const int pairs[2][2] = {{VolumeKnownStep::kPoint1Button, VolumeKnownStep::kBase1Edit},
                           {VolumeKnownStep::kPoint2Button, VolumeKnownStep::kBase2Edit}};
  for (const auto& [button, edit] : pairs) {
    const RECT b = ChildRect(page, button), e = ChildRect(page, edit);
    EXPECT_EQ(b.top, e.top - 1) << button;
    EXPECT_EQ(b.bottom, e.bottom + 1) << button;
  }
  RecordDeliveries();
  ui::Click(GetDlgItem(page, VolumeKnownStep::kSettingsButton));
  ASSERT_EQ(delivered_.size(), 1u);
  const std::uint32_t expected[3] = {static_cast<std::uint32_t>(GetCardyxId(276)), 4, 0};
  ASSERT_EQ(delivered_[0].bytes.size(), 12u);
  EXPECT_EQ(std::memcmp(delivered_[0].bytes.data(), expected, 12), 0);
  EXPECT_EQ(Text(page, VolumeKnownStep::kBase1Edit), u"0.42");
  EXPECT_EQ(Text(page, VolumeKnownStep::kKnown2Edit), u"0.02");
  RECT r{};
  GetWindowRect(panel, &r);
  SetWindowPos(frame_, nullptr, 0, 0, r.right - r.left, r.bottom - r.top, SWP_NOMOVE | SWP_NOZORDER);
  WritePicture(frame_, "known_volume_step");
}

}  // namespace

}  // namespace known_volume_step_test
