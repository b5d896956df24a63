// The two-channel calibration pages: opening (the unit fix and the volume calibration switched
// off on the conductance page, rows without a channel), the catheter defaults and the question,
// typed values (units of the channel and of the known values, invalid and emptied boxes), unit
// choices, the relay through the page model, document event 38, closing with a failing row, the
// point buttons (balloons and command records), status images and buttons at 96 and 144 DPI,
// and pictures.
#include "workflow/twyn_calibration_steps.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "document/setting_ids.h"
#include "foundation/special_numbers.h"
#include "host/host_data_document.h"
#include "hostclient/runtime_ids.h"
#include "platform/win/user/controls.h"
#include "platform/win/user/desktop.h"
#include "platform/win/user/modal_script.h"
#include "platform/win/user/text_fit.h"
#include "platform/win/user/ui_test.h"
#include "workflow/tests/step_page_fixture.h"

// The file's own namespace: its helpers and using-directives stay out of the other test files
// compiled with it in one unity batch.
namespace twyn_calibration_steps_test {

namespace {

using Cardyx::ModelBaseNoTpl;
using Cardyx::SettingType;
using Cardyx::UnitSetting;
using StepPageTesting::PanelMessage;
using StepPageTesting::StepPageTest;

constexpr char16_t kMicro = u'\u00B5';
const std::u16string kText1284 =
    u"Do you want to update the calibration values to the estimated defaults for this "
    u"catheter?\nNOTE: this will replace any previously entered calibration values.\n\nYou "
    u"should always use recorded calibration data for accurate calibrations.\n\nClick YES to "
    u"apply the new default values.";
const std::u16string kText1285 =
    u"Do you want to manually enter all calibration values?\nNOTE: this will remove any "
    u"previously entered calibration values.\n\nYou should always use recorded calibration data "
    u"for accurate calibrations.\n\nClick YES to remove existing values.";

std::u16string Text(HWND page, int id) {
  char16_t buffer[512] = {};
  GetWindowTextW(GetDlgItem(page, id), buffer, 512);
  return buffer;
}

// What a user's edit of a box does: the new text, then the edit's change notification.
void UserSets(HWND page, int id, const std::u16string& text) {
  HWND edit = GetDlgItem(page, id);
  SetWindowTextW(edit, text.c_str());  // the page's edits do not echo this
  SendMessageW(page, WM_COMMAND, MAKEWPARAM(id, EN_CHANGE), reinterpret_cast<LPARAM>(edit));
}

bool Checked(HWND page, int id) { return IsDlgButtonChecked(page, id) == BST_CHECKED; }

HBITMAP ImageOf(HWND page, int id) {
  return reinterpret_cast<HBITMAP>(SendMessageW(GetDlgItem(page, id), STM_GETIMAGE, IMAGE_BITMAP, 0));
}

int BitmapWidth(HBITMAP bitmap) {
  BITMAP bm{};
  return GetObjectW(bitmap, sizeof bm, &bm) ? bm.bmWidth : 0;
}

// Whether the status image shows the applied tick (green pixels) rather than the grey disc.
bool ShowsTick(HWND page, int id) {
  HBITMAP bitmap = ImageOf(page, id);
  const int size = BitmapWidth(bitmap);
  if (size == 0) return false;
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, bitmap);
  bool green = false;
  for (int y = 0; y < size && !green; ++y)
    for (int x = 0; x < size && !green; ++x) {
      const COLORREF c = GetPixel(dc, x, y);
      green = GetGValue(c) > GetRValue(c) + 60 && GetGValue(c) > GetBValue(c) + 60;
    }
  SelectObject(dc, old);
  DeleteDC(dc);
  return green;
}
// The arrows: bitmap 126 is 7 pixels wide, the greyed arrow 140 is 10.
constexpr int kArrowWidth = 7, kGreyArrowWidth = 10;

// The pages' recording: every source channel records volts, so shown raw values are stored as
// they are; a test may record a channel in another unit.
class TwynPageTest : public StepPageTest {
 protected:
  std::vector<std::u16string> ChannelUnits() const override { return units_; }
  bool WritableRecording() const override { return true; }
  void SetUp() override {
    StepPageTest::SetUp();
    panelMessages_ = &messages_;
  }
  // Workflow kind, channels 0, 1, 3 and 4 for pressure, volume, phase and magnitude (no event).
  void SetChannels(std::int32_t kind, std::int32_t phase = 3, std::int32_t magnitude = 4) {
    SetWorkflow(kind);
    ModelBaseNoTpl& setup = Model(Cardyx::kModelSetup);
    *setup.GetChannelSetting(Cardyx::kSettingPressureChannel) = 0;
    *setup.GetChannelSetting(Cardyx::kSettingVolumeChannel) = 1;
    *setup.GetChannelSetting(Cardyx::kSettingPhaseChannel) = phase;
    *setup.GetChannelSetting(Cardyx::kSettingMagnitudeChannel) = magnitude;
  }
  HWND OpenConductance() {
    HWND page = Cardyx::TwynConductanceStepClass().Create(MakeRecordingPanel(360, 900), doc_);
    if (page) ShowWindow(page, SW_SHOW);
    return page;
  }
  HWND OpenAdmittance() {
    HWND page = Cardyx::TwynAdmittanceStepClass().Create(MakeRecordingPanel(360, 900), doc_);
    if (page) ShowWindow(page, SW_SHOW);
    return page;
  }
  double Value(int model, int id) { return *Model(model).GetDoubleSetting(id); }
  bool Flag(int model, int id) { return *Model(model).GetBoolSetting(id); }
  UnitSetting Unit(int model, int id) { return *Model(model).GetUnitSetting(id); }
  void SetValues(int model, std::initializer_list<std::pair<int, double>> values) {
    for (const auto& [id, v] : values) *Model(model).GetDoubleSetting(id) = v;
  }
  // A valid pressure calibration, applied and committed (the document converts the channel).
  void ApplyPressure() {
    ModelBaseNoTpl& m = Model(Cardyx::kModelPressureCalib);
    for (const auto& [id, v] : {std::pair{3, 0.5}, {4, 0.0}, {5, 1.5}, {6, 100.0}})
      Cardyx::SetSettingValue<SettingType::kDouble>(m, id, v);
    Cardyx::SetSettingValue<SettingType::kBool>(m, Cardyx::kSettingPressureApplied, true);
    m.Commit();
  }
  std::vector<std::u16string> units_ = {u"V", u"V", u"mV", u"V", u"V"};
  std::vector<PanelMessage> messages_;
};

// ---- opening --------------------------------------------------------------------------------

TEST_F(TwynPageTest, ConductanceOpeningReplacesAForeignUnitAndSwitchesOffVolume) {
  SetChannels(5);
  ModelBaseNoTpl& conductance = Model(Cardyx::kModelConductanceCalib);
  // A calibration made on the single-channel page in RVU, applied: the volume channel converts.
  for (const auto& [id, v] : {std::pair{8, 1.0}, {9, 2.5}, {10, 3.0}, {11, 5.0}})
    Cardyx::SetSettingValue<SettingType::kDouble>(conductance, id, v);
  Cardyx::SetSettingValue<SettingType::kUnit>(conductance, 13, UnitSetting(u"RVU", 0));
  Cardyx::SetSettingValue<SettingType::kBool>(conductance, 12, true);
  ASSERT_TRUE(conductance.Commit());
  ASSERT_TRUE(Flag(3, 12));
  Kiv::HostDataDocument::Conversion before;
  ASSERT_TRUE(data_->ConversionAt(1, 0, &before));
  ASSERT_TRUE(before.set);
  *Model(Cardyx::kModelVolumeCalib).GetBoolSetting(Cardyx::kSettingVolumeApplied) = true;
  const int modifiedBefore = doc_->SettingsModifiedCalls();

  HWND page = OpenConductance();
  ASSERT_NE(page, nullptr);
  EXPECT_FALSE(Flag(3, 12));
  EXPECT_EQ(Unit(3, 13), UnitSetting(u"S", u'm'));
  // The shown numbers stay and now count in millisiemens: 2.5 mS = 0.0025 S.
  EXPECT_NEAR(Value(3, 9), 0.0025, 1e-18);
  EXPECT_NEAR(Value(3, 11), 0.005, 1e-18);
  EXPECT_EQ(Text(page, 1127), u"2.5");
  EXPECT_EQ(Text(page, 1128), u"5");
  EXPECT_EQ(Text(page, 1230), u"mS");
  EXPECT_EQ(SendMessageW(GetDlgItem(page, 1106), CB_GETCURSEL, 0, 0), 1);
  EXPECT_FALSE(Checked(page, 1232));
  EXPECT_FALSE(ShowsTick(page, 1288));
  // Committed: the document dropped the conversion and the settings count as modified.
  EXPECT_FALSE(conductance.HasSnapshot());
  Kiv::HostDataDocument::Conversion after;
  ASSERT_TRUE(data_->ConversionAt(1, 0, &after));
  EXPECT_FALSE(after.set);
  EXPECT_GT(doc_->SettingsModifiedCalls(), modifiedBefore);
  EXPECT_FALSE(Flag(Cardyx::kModelVolumeCalib, Cardyx::kSettingVolumeApplied));
  EXPECT_FALSE(Model(Cardyx::kModelVolumeCalib).HasSnapshot());
}

TEST_F(TwynPageTest, OpeningShowsTheModelsUnitsAndTheRowsWithoutChannelsDisabled) {
  struct Case {
    const char* name;
    bool conductance;
    std::int32_t phase, magnitude;
  } cases[] = {{"ConductanceWithPhase", true, 3, 4},
               {"ConductanceWithoutPhase", true, Cardyx::kNoChannel, 4},
               {"AdmittanceWithoutMagnitude", false, 3, Cardyx::kNoChannel},
               {"AdmittanceWithoutEither", false, Cardyx::kNoChannel, Cardyx::kNoChannel}};
  const int phaseControls[] = {1262, 1216, 1220, 1224, 1228, 1226,
                               1217, 1221, 1225, 1229, 1227, 1233};
  const int magnitudeControls[] = {1261, 1245, 1246, 1247, 1248, 1249,
                                   1250, 1251, 1252, 1253, 1254, 1255};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetChannels(c.conductance ? 5 : 4, c.phase, c.magnitude);
    SetValues(Cardyx::kModelPressureCalib, {{3, 0.25}, {6, 120}});
    HWND page = c.conductance ? OpenConductance() : OpenAdmittance();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(Text(page, 1079), u"0.25");
    EXPECT_EQ(Text(page, 1080), u"120");
    EXPECT_EQ(Text(page, 1081), u"");
    EXPECT_EQ(Text(page, 1109), u"V");
    EXPECT_EQ(Text(page, 1222), u"V");
    EXPECT_EQ(Text(page, 1105), u"Start sampling:");
    const bool phase = c.phase != Cardyx::kNoChannel;
    for (int id : phaseControls) EXPECT_EQ(IsWindowEnabled(GetDlgItem(page, id)) != FALSE, phase) << id;
    for (int id : {1257, 1258})
      EXPECT_EQ(BitmapWidth(ImageOf(page, id)), phase ? kArrowWidth : kGreyArrowWidth) << id;
    if (!c.conductance) {
      const bool magnitude = c.magnitude != Cardyx::kNoChannel;
      for (int id : magnitudeControls)
        EXPECT_EQ(IsWindowEnabled(GetDlgItem(page, id)) != FALSE, magnitude) << id;
      for (int id : {1259, 1260})
        EXPECT_EQ(BitmapWidth(ImageOf(page, id)), magnitude ? kArrowWidth : kGreyArrowWidth)
            << id;
    }
    // A channel chosen later changes nothing until the page opens again.
    if (!phase) {
      ModelBaseNoTpl& setup = Model(Cardyx::kModelSetup);
      Cardyx::SetSettingValue<SettingType::kChannel>(setup, Cardyx::kSettingPhaseChannel, 3);
      setup.Commit();
      EXPECT_FALSE(IsWindowEnabled(GetDlgItem(page, 1220)));
    }
    // No placeholder survives.
    for (HWND child = GetWindow(page, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
      char16_t buffer[256] = {};
      GetWindowTextW(child, buffer, 256);
      EXPECT_EQ(std::u16string(buffer).find(u'|'), std::u16string::npos);
    }
    DestroyWindow(page);
  }
}

// ---- catheters ------------------------------------------------------------------------------

TEST_F(TwynPageTest, MouseFillsEmptyConductanceRowsWithoutAQuestion) {
  SetChannels(5);
  HWND page = OpenConductance();
  ASSERT_NE(page, nullptr);
  // Kind 5 offers Mouse, Rat, Manual.
  ASSERT_EQ(SendMessageW(GetDlgItem(page, 1234), CB_GETCOUNT, 0, 0), 3);
  ui::Select(GetDlgItem(page, 1234), 0);
  EXPECT_TRUE(sw::test::MessageBoxLog().empty());
  EXPECT_EQ(*Model(1).GetIntSetting(Cardyx::kSettingCatheterPreset), 0);
  EXPECT_EQ(Value(2, 3), 0.85);
  EXPECT_EQ(Value(2, 4), 0.0);
  EXPECT_EQ(Value(2, 5), 1.8);
  EXPECT_EQ(Value(2, 6), 100.0);
  EXPECT_EQ(Text(page, 1079), u"0.85");
  EXPECT_EQ(Text(page, 1081), u"1.8");
  EXPECT_EQ(Unit(3, 13), UnitSetting(u"S", kMicro));
  EXPECT_EQ(Value(3, 8), 0.0);
  EXPECT_EQ(Value(3, 10), 4.095);
  EXPECT_EQ(Value(3, 11), 0.005);
  EXPECT_EQ(Text(page, 1128), u"5000");
  EXPECT_EQ(Text(page, 1230), (std::u16string{kMicro, u'S'}));
  EXPECT_EQ(Value(15, 77), 0.0);
  EXPECT_EQ(Value(15, 78), 0.0);
  EXPECT_EQ(Value(15, 79), 4.095);
  EXPECT_EQ(Value(15, 80), 20.0);
  EXPECT_EQ(Text(page, 1229), u"20");
  for (const auto& [model, id] : {std::pair{2, 7}, {3, 12}, {15, 81}}) EXPECT_FALSE(Flag(model, id));
  for (int box : {1231, 1232, 1233}) EXPECT_FALSE(Checked(page, box));
  EXPECT_FALSE(Model(2).HasSnapshot());
  EXPECT_FALSE(Model(1).HasSnapshot());
}

TEST_F(TwynPageTest, WithAValuePresentTheCatheterAsksFirst) {
  SetChannels(5);
  SetValues(Cardyx::kModelPressureCalib, {{4, 7.0}});
  HWND page = OpenConductance();
  ASSERT_NE(page, nullptr);
  HWND list = GetDlgItem(page, 1234);

  // Rat, No: the boxes stay; the catheter is chosen and committed.
  sw::test::AnswerMessageBox(IDNO);
  ui::Select(list, 1);
  ASSERT_EQ(sw::test::MessageBoxLog().size(), 1u);
  const auto& asked = sw::test::MessageBoxLog().back();
  EXPECT_EQ(asked.text, kText1284);
  EXPECT_EQ(asked.caption, u"Cardyx");
  EXPECT_EQ(asked.flags, static_cast<UINT>(MB_YESNO | MB_ICONWARNING));
  EXPECT_EQ(Text(page, 1078), u"7");
  EXPECT_EQ(Text(page, 1079), u"");
  EXPECT_EQ(SendMessageW(list, CB_GETCURSEL, 0, 0), 1);
  EXPECT_EQ(*Model(1).GetIntSetting(Cardyx::kSettingCatheterPreset), 1);
  EXPECT_FALSE(Model(1).HasSnapshot());

  // Mouse, Yes: the defaults.
  sw::test::AnswerMessageBox(IDYES);
  ui::Select(list, 0);
  EXPECT_EQ(Text(page, 1078), u"0");
  EXPECT_EQ(Text(page, 1079), u"0.85");

  // Manual, Yes: every box empty, unit micro.
  Cardyx::SetSettingValue<SettingType::kUnit>(Model(3), 13, UnitSetting(u"S", u'm'));
  Model(3).Commit();
  sw::test::AnswerMessageBox(IDYES);
  ui::Select(list, 2);
  EXPECT_EQ(sw::test::MessageBoxLog().back().text, kText1285);
  for (int id : {1079, 1078, 1081, 1080, 1218, 1127, 1219, 1128, 1220, 1228, 1221, 1229})
    EXPECT_EQ(Text(page, id), u"") << id;
  EXPECT_EQ(Unit(3, 13), UnitSetting(u"S", kMicro));
  EXPECT_EQ(sw::test::PendingScripts(), 0u);
}

TEST_F(TwynPageTest, AdmittanceRatAndManualFillAllFourRows) {
  SetChannels(4);
  HWND page = OpenAdmittance();
  ASSERT_NE(page, nullptr);
  ASSERT_EQ(SendMessageW(GetDlgItem(page, 1234), CB_GETCOUNT, 0, 0), 8);
  // All sixteen empty: no question.
  ui::Select(GetDlgItem(page, 1234), 1);
  EXPECT_TRUE(sw::test::MessageBoxLog().empty());
  EXPECT_EQ(Text(page, 1218), u"0");
  EXPECT_EQ(Text(page, 1219), u"4.095");
  EXPECT_EQ(Text(page, 1127), u"0");
  EXPECT_EQ(Text(page, 1128), u"1000");  // 0.001 L in µL
  EXPECT_EQ(Text(page, 1230), (std::u16string{kMicro, u'L'}));
  EXPECT_EQ(Unit(11, 49), UnitSetting(u"L", kMicro));
  EXPECT_EQ(Unit(16, 87), UnitSetting(u"S", kMicro));
  EXPECT_EQ(Text(page, 1253), u"5000");  // 0.005 S in µS
  EXPECT_EQ(Value(16, 85), 4.095);
  for (const auto& [model, id] : {std::pair{2, 7}, {11, 54}, {15, 81}, {16, 88}})
    EXPECT_FALSE(Flag(model, id));

  // Manual with Yes: sixteen empty boxes, both units micro (asked with the neutral language).
  for (const auto& [model, id] : {std::pair{11, 49}, {16, 87}})
    *Model(model).GetUnitSetting(id) = UnitSetting(id == 49 ? u"L" : u"S", u'm');
  sw::test::AnswerMessageBox(IDYES);
  ui::Select(GetDlgItem(page, 1234), 7);
  ASSERT_EQ(sw::test::MessageBoxLog().size(), 1u);
  EXPECT_EQ(sw::test::MessageBoxLog().back().text, kText1285);
  for (int id : {1079, 1078, 1081, 1080, 1218, 1127, 1219, 1128, 1220, 1228, 1221, 1229, 1246,
                 1248, 1251, 1253})
    EXPECT_EQ(Text(page, id), u"") << id;
  EXPECT_EQ(Unit(11, 49), UnitSetting(u"L", kMicro));
  EXPECT_EQ(Unit(16, 87), UnitSetting(u"S", kMicro));
}

// ---- typed values ---------------------------------------------------------------------------

// Applied, a row takes each keystroke at once; one its model refuses (a text that is no number,
// or one on its way to a number) puts the row's model back as it was before the typed edit, flag
// and values, as every calibration page does: the row stays applied, the box keeps its text and
// a balloon shows the refusal.
TEST_F(TwynPageTest, TextThatIsNoNumberKeepsTheAppliedRowAsBefore) {
  SetChannels(5);
  ApplyPressure();
  HWND page = OpenConductance();
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(Checked(page, 1231));
  EXPECT_TRUE(ShowsTick(page, 1287));
  const double before = Value(2, 3);
  ASSERT_FALSE(std::isnan(before));
  SetWindowTextW(GetDlgItem(page, 1079), u"");
  ui::Type(GetDlgItem(page, 1079), u"abc");
  EXPECT_EQ(Value(2, 3), before);
  EXPECT_TRUE(Flag(2, 7));
  EXPECT_FALSE(Model(2).HasSnapshot());
  EXPECT_TRUE(Checked(page, 1231));
  EXPECT_TRUE(ShowsTick(page, 1287));
  EXPECT_EQ(Text(page, 1079), u"abc");
  HWND balloon = FindWindowExW(nullptr, nullptr, u"XPBalloonHelp", nullptr);
  ASSERT_NE(balloon, nullptr);
  char16_t title[64] = {};
  GetWindowTextW(balloon, title, 64);
  EXPECT_EQ(std::u16string(title), u"Not A Number");
  DestroyWindow(balloon);
}

TEST_F(TwynPageTest, EmptyingABoxSwitchesOffItsOwnCalibrationOnly) {
  SetChannels(5);
  ApplyPressure();
  ModelBaseNoTpl& conductance = Model(3);
  for (const auto& [id, v] : {std::pair{8, 1.0}, {9, 0.001}, {10, 3.0}, {11, 0.005}})
    Cardyx::SetSettingValue<SettingType::kDouble>(conductance, id, v);
  Cardyx::SetSettingValue<SettingType::kUnit>(conductance, 13, UnitSetting(u"S", u'm'));
  Cardyx::SetSettingValue<SettingType::kBool>(conductance, 12, true);
  ASSERT_TRUE(conductance.Commit());
  HWND page = OpenConductance();
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(Checked(page, 1232));
  UserSets(page, 1218, u"");
  EXPECT_TRUE(Cardyx::IsEmptyNumberBits(Value(3, 8)));
  EXPECT_FALSE(Flag(3, 12));
  EXPECT_FALSE(Checked(page, 1232));
  EXPECT_FALSE(ShowsTick(page, 1288));
  EXPECT_TRUE(Flag(2, 7));
  EXPECT_TRUE(Checked(page, 1231));
}

TEST_F(TwynPageTest, TypedValuesAndKnownUnitChoicesKeepTheirNumbers) {
  SetChannels(4);
  HWND page = OpenAdmittance();
  ASSERT_NE(page, nullptr);
  UserSets(page, 1079, u"850");
  EXPECT_EQ(Value(2, 3), 850.0);
  UserSets(page, 1078, u"12.5");  // known pressure values are stored as typed
  EXPECT_EQ(Value(2, 4), 12.5);

  // 10 shown in millilitres, then microlitres chosen: the box keeps 10.
  ui::Select(GetDlgItem(page, 1106), 1);
  EXPECT_EQ(Unit(11, 49), UnitSetting(u"L", u'm'));
  UserSets(page, 1127, u"10");
  EXPECT_NEAR(Value(11, 52), 0.01, 1e-17);
  ui::Select(GetDlgItem(page, 1106), 0);
  EXPECT_NEAR(Value(11, 52), 1e-5, 1e-20);
  EXPECT_EQ(Text(page, 1127), u"10");
  EXPECT_EQ(Text(page, 1230), (std::u16string{kMicro, u'L'}));
  EXPECT_TRUE(Cardyx::IsEmptyNumberBits(Value(11, 53)));  // a NaN stays that NaN

  DestroyWindow(page);
  page = OpenAdmittance();
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(Text(page, 1079), u"850");
  EXPECT_EQ(Text(page, 1127), u"10");
}

// ---- what reaches the page from elsewhere ---------------------------------------------------

TEST_F(TwynPageTest, ChangesElsewhereArriveThroughThePageModel) {
  SetChannels(5);
  HWND page = OpenConductance();
  ASSERT_NE(page, nullptr);
  // The document's handler of 274 stores the volume channel's mean over the selection (every
  // sample is 1.0) and commits model 3; model 18 relays setting 8 to the page.
  data_->SetSelection({0, 0}, {5, 0});
  ui::Click(GetDlgItem(page, 1214));
  EXPECT_EQ(Value(3, 8), 1.0);
  EXPECT_EQ(Text(page, 1218), u"1");

  // Values written without any event appear with the document's event 38; an id above 94 in
  // setting 94 is left alone.
  SetValues(15, {{78, 2.0}, {80, 30.0}});
  *Model(2).GetBoolSetting(7) = true;
  *Model(Cardyx::kModelTwynConductance).GetIntSetting(Cardyx::kSettingLastChanged) = 200;
  doc_->NotifyAnalysisUpdated();
  EXPECT_EQ(Text(page, 1228), u"2");
  EXPECT_EQ(Text(page, 1229), u"30");
  EXPECT_TRUE(Checked(page, 1231));
  *Model(Cardyx::kModelTwynConductance).GetIntSetting(Cardyx::kSettingLastChanged) = 94;
  *Model(2).GetBoolSetting(7) = false;

  // Closing with an invalid phase value reverts the phase model only.
  UserSets(page, 1079, u"0.5");
  UserSets(page, 1228, u"x");
  ASSERT_TRUE(Cardyx::IsInvalidNumberBits(Value(15, 78)));
  DestroyWindow(page);
  EXPECT_EQ(Value(15, 78), 2.0);
  EXPECT_EQ(Value(2, 3), 0.5);
  EXPECT_EQ(Value(3, 8), 1.0);
}

// A row model's change through another door (its commit relayed through the page model) ends the
// rows' open typed edit, as the other pages' edits end: a refused Apply afterwards takes the row
// back to what it held when the Apply began, never to before the typed edit, which would undo the
// other door's change.
TEST_F(TwynPageTest, AChangeElsewhereEndsTheRowsTypedEdit) {
  SetChannels(5);
  HWND page = OpenConductance();
  ASSERT_NE(page, nullptr);
  for (const auto& [box, text] : {std::pair<int, const char16_t*>{1079, u"0.85"},
                                  {1081, u"1.8"}, {1078, u"0"}, {1080, u"100"}})
    UserSets(page, box, text);
  ModelBaseNoTpl& pressure = Model(Cardyx::kModelPressureCalib);
  Cardyx::SetSettingValue<SettingType::kDouble>(pressure, 5, 1.7);
  ASSERT_TRUE(pressure.Commit());
  EXPECT_EQ(Text(page, 1081), u"1.7");
  // A text that is no number: the Apply is refused.
  UserSets(page, 1080, u"abc");
  ui::Click(GetDlgItem(page, 1231));
  EXPECT_FALSE(Checked(page, 1231));
  EXPECT_FALSE(Flag(2, 7));
  EXPECT_EQ(Value(2, 5), 1.7);
  EXPECT_EQ(Value(2, 3), 0.85);
  EXPECT_EQ(Value(2, 6), 100.0);
  EXPECT_EQ(Text(page, 1081), u"1.7");
}

// ---- point buttons --------------------------------------------------------------------------

TEST_F(TwynPageTest, PointButtonsSendTheirCommandOrExplainTheMissingSelection) {
  SetChannels(4);
  // Every channel ramps 0, 1, …, 9: samples 0–4 average 2, samples 5–9 average 7.
  std::vector<float> ramp(10);
  for (int i = 0; i < 10; ++i) ramp[static_cast<std::size_t>(i)] = static_cast<float>(i);
  for (int c = 0; c < 5; ++c) data_->Document().SetSamples(0, c, ramp);
  HWND page = OpenAdmittance();
  ASSERT_NE(page, nullptr);
  struct Row {
    int buttons[2];
    WORD command;
    const char16_t* balloon;
  } rows[] = {{{1075, 1076}, 273, u"No Pressure Selection"},
              {{1214, 1215}, 283, u"No Volume Selection"},
              {{1216, 1217}, 288, u"No Phase Selection"},
              {{1245, 1250}, 289, u"No Magnitude Selection"}};
  std::vector<std::vector<BYTE>> records;
  host_->SetTopLevelDeliveryObserver([&](IMessage* message) {
    DWORD id = 0, flags = 0, size = 0;
    const BYTE* data = nullptr;
    message->GetId(&id);
    message->GetFlags(&flags);
    message->GetData(&data, &size);
    std::vector<BYTE> record(8 + size);
    std::memcpy(record.data(), &id, 4);
    std::memcpy(record.data() + 4, &flags, 4);
    if (size) std::memcpy(record.data() + 8, data, size);
    records.push_back(record);
  });
  for (const Row& row : rows) {
    for (int point = 0; point < 2; ++point) {
      data_->ClearSelection();
      records.clear();
      ASSERT_TRUE(IsWindowEnabled(GetDlgItem(page, row.buttons[point])));
      ui::Click(GetDlgItem(page, row.buttons[point]));
      sw::PumpUntilIdle();
      EXPECT_TRUE(records.empty()) << row.buttons[point];
      HWND balloon = FindWindowExW(nullptr, nullptr, u"XPBalloonHelp", nullptr);
      ASSERT_NE(balloon, nullptr) << row.buttons[point];
      char16_t title[64] = {};
      GetWindowTextW(balloon, title, 64);
      EXPECT_EQ(std::u16string(title), row.balloon);
      DestroyWindow(balloon);

      data_->SetSelection({5 * point, 0}, {5 * point + 5, 0});
      ui::Click(GetDlgItem(page, row.buttons[point]));
      sw::PumpUntilIdle();
      ASSERT_EQ(records.size(), 1u) << row.buttons[point];
      const std::uint32_t expected[4] = {static_cast<std::uint32_t>(GetCardyxId(row.command)), 0,
                                         2, static_cast<std::uint32_t>(point)};
      ASSERT_EQ(records[0].size(), 16u);
      EXPECT_EQ(std::memcmp(records[0].data(), expected, 16), 0) << row.buttons[point];
    }
  }
  host_->SetTopLevelDeliveryObserver(nullptr);
  // The document measured every channel and the page shows the values.
  for (const auto& [model, id] : {std::pair{2, 3}, {11, 50}, {15, 77}, {16, 83}})
    EXPECT_EQ(Value(model, id), 2.0) << id;
  for (const auto& [model, id] : {std::pair{2, 5}, {11, 51}, {15, 79}, {16, 85}})
    EXPECT_EQ(Value(model, id), 7.0) << id;
  for (int edit : {1079, 1218, 1220, 1246}) EXPECT_EQ(Text(page, edit), u"2") << edit;
  for (int edit : {1081, 1219, 1221, 1251}) EXPECT_EQ(Text(page, edit), u"7") << edit;
}

// ---- geometry, images and pictures ----------------------------------------------------------

TEST_F(TwynPageTest, StatusImagesAndPointButtonsAt96And144Dpi) {
  SetChannels(4);
  for (UINT dpi : {96u, 144u}) {
    HMONITOR primary = sw::Monitors().front();
    sw::MonitorSpec spec = *sw::GetMonitorSpec(primary);
    spec.dpi_x = spec.dpi_y = dpi;
    sw::SetMonitorSpec(primary, spec);
    HWND page = OpenAdmittance();
    ASSERT_NE(page, nullptr);
    const int expected = dpi == 96 ? 10 : 20;
    for (int image : {1287, 1288, 1289, 1290}) EXPECT_EQ(BitmapWidth(ImageOf(page, image)), expected);
    const std::pair<int, int> pairs[] = {{1075, 1079}, {1076, 1081}, {1214, 1218},
                                         {1215, 1219}, {1216, 1220}, {1217, 1221},
                                         {1245, 1246}, {1250, 1251}};
    for (const auto& [button, edit] : pairs) {
      const RECT b = ChildRect(page, button), e = ChildRect(page, edit);
      EXPECT_EQ(b.top, e.top - 1) << button;
      EXPECT_EQ(b.bottom, e.bottom + 1) << button;
      EXPECT_LT(b.right, e.left) << button;
    }
    DestroyWindow(page);
  }
}

TEST_F(TwynPageTest, PicturesOfBothPagesWithDefaultsAndAFailingRow) {
  for (UINT dpi : {96u, 144u}) {
    for (int step : {11, 12}) {
      HMONITOR primary = sw::Monitors().front();
      sw::MonitorSpec spec = *sw::GetMonitorSpec(primary);
      spec.dpi_x = spec.dpi_y = dpi;
      sw::SetMonitorSpec(primary, spec);
      SetChannels(step == 11 ? 4 : 5);
      HWND page = step == 11 ? OpenAdmittance() : OpenConductance();
      ASSERT_NE(page, nullptr);
      if (dpi != 96 || step != 11) sw::test::AnswerMessageBox(IDYES);  // values are present
      ui::Select(GetDlgItem(page, 1234), 0);
      // The pressure calibration applied elsewhere; the phase row fails.
      Cardyx::SetPressureAppliedSetting(Model(2), true);
      Model(2).Commit();
      EXPECT_TRUE(Checked(page, 1231));
      UserSets(page, 1228, u"abc");
      EXPECT_TRUE(ShowsTick(page, 1287));
      EXPECT_FALSE(ShowsTick(page, 1289));
      WritePicture(page, "twyn_step_" + std::to_string(step) + "_" + std::to_string(dpi) + "dpi");
      DestroyWindow(GetParent(page));
      *Model(1).GetIntSetting(Cardyx::kSettingCatheterPreset) = 7;
    }
  }
}

// Channels recorded in units longer than the template made room for (mmHg beside the pressure
// and magnitude boxes): on the admittance page at 96 and 144 DPI each raw-unit label holds its
// whole text and no other control lies over it (the arrow after it), and each unit list's field
// holds its widest choice beside the drop-down button.
class TwynLongUnitTest : public TwynPageTest, public ::testing::WithParamInterface<UINT> {
 protected:
  void SetUp() override {
    units_ = {u"mmHg", u"mmHg", u"mV", u"mmHg", u"mmHg"};
    TwynPageTest::SetUp();
  }
};

TEST_P(TwynLongUnitTest, UnitLabelsAndListsHoldTheirTexts) {
  const UINT dpi = GetParam();
  HMONITOR primary = sw::Monitors().front();
  sw::MonitorSpec spec = *sw::GetMonitorSpec(primary);
  const sw::MonitorSpec before = spec;
  spec.dpi_x = spec.dpi_y = dpi;
  sw::SetMonitorSpec(primary, spec);
  SetChannels(4);
  HWND page = OpenAdmittance();
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(Text(page, 1109), u"mmHg");
  for (const sw::TextFit& fit : sw::ClippedTexts(page, true)) {
    ADD_FAILURE() << "control " << fit.id << " \"" << std::string(fit.text.begin(), fit.text.end())
                  << "\" needs " << fit.needed.cx << " px, has " << fit.room.cx;
  }
  for (int label : {1109, 1110, 1247, 1252}) {
    const RECT l = ChildRect(page, label);
    for (HWND other = GetWindow(page, GW_CHILD); other; other = GetWindow(other, GW_HWNDNEXT)) {
      if (other == GetDlgItem(page, label) || !IsWindowVisible(other)) continue;
      const RECT o = ChildRect(page, GetDlgCtrlID(other));
      EXPECT_FALSE(o.left < l.right && l.left < o.right && o.top < l.bottom && l.top < o.bottom)
          << "control " << GetDlgCtrlID(other) << " over label " << label;
    }
  }
  for (int id : {1106, 1249}) {
    HWND list = GetDlgItem(page, id);
    ASSERT_NE(list, nullptr);
    HDC dc = GetDC(list);
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(list, WM_GETFONT, 0, 0)));
    RECT client{};
    GetClientRect(list, &client);
    // The field's text runs from 4 pixels in to 2 before the button, which sits 2 in.
    const int room = client.right - 4 - 2 - GetSystemMetrics(SM_CXVSCROLL) - 2;
    const auto count = SendMessageW(list, CB_GETCOUNT, 0, 0);
    EXPECT_GT(count, 0);
    for (int i = 0; i < count; ++i) {
      char16_t item[64] = {};
      SendMessageW(list, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(item));
      SIZE size{};
      GetTextExtentPoint32W(dc, item, static_cast<int>(std::char_traits<char16_t>::length(item)),
                            &size);
      EXPECT_LE(size.cx, room) << "list " << id << " choice " << i;
    }
    SelectObject(dc, old);
    ReleaseDC(list, dc);
  }
  WritePicture(page, "twyn_long_units_" + std::to_string(dpi) + "dpi");
  DestroyWindow(GetParent(page));
  sw::SetMonitorSpec(primary, before);
}

INSTANTIATE_TEST_SUITE_P(Dpi, TwynLongUnitTest, ::testing::Values(96u, 144u),
                         [](const auto& info) { return std::to_string(info.param); });

}  // namespace

// A pressure channel recorded in millivolts: the page shows and takes millivolts, the model
// stores volts (850 mV = 0.85 V), and a page opened again shows the millivolts once more.
class TwynMillivoltPageTest : public TwynPageTest {
 protected:
  void SetUp() override {
    units_[0] = u"mV";
    TwynPageTest::SetUp();
  }
};

TEST_F(TwynMillivoltPageTest, PressureIsStoredInVolts) {
  SetChannels(5);
  HWND page = OpenConductance();
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(Text(page, 1109), u"mV");
  SetWindowTextW(GetDlgItem(page, 1079), u"");
  ui::Type(GetDlgItem(page, 1079), u"850");
  EXPECT_NEAR(Value(Cardyx::kModelPressureCalib, 3), 0.85, 1e-15);
  DestroyWindow(page);
  page = OpenConductance();
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(Text(page, 1079), u"850");
}

}  // namespace twyn_calibration_steps_test
