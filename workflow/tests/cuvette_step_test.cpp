// The cuvette page: the equation's label, typed numbers stored in litres per siemens and litres
// and shown again on reopening, the value checks on the stored numbers (zero, the range), an
// emptied box that switches the calibration off, the conductance step that must come first, the
// apply command the document sends, and the equation in the cuvette volume unit (µL, mL, L) set
// before or after the page opens; pictures at 96 and 144 DPI.
#include "workflow/cuvette_step.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "document/calibration_models.h"
#include "document/setting_ids.h"
#include "hostclient/nearly_equal.h"
#include "platform/win/user/desktop.h"
#include "platform/win/user/text_fit.h"
#include "platform/win/user/ui_test.h"
#include "platform/win/user/window_dc.h"
#include "workflow/tests/page_test_support.h"
#include "workflow/tests/step_page_fixture.h"

namespace {

using Cardyx::CuvetteStep;
using StepPageTesting::ControlText;
using StepPageTesting::StepPageTest;
using StepPageTesting::TakeBalloonTitles;

class CuvetteStepTest : public StepPageTest {
 protected:
  void SetUp() override {
    StepPageTest::SetUp();
    // G = mS, V = µL.
    Cardyx::ModelBaseNoTpl& conductance = Model(Cardyx::kModelConductanceCalib);
    ASSERT_TRUE(Cardyx::SetConductanceUnitSetting(conductance, Cardyx::UnitSetting(u"S", u'm')));
    conductance.Commit();
    ASSERT_EQ(Cuvette().GetUnitSetting(Cardyx::kSettingCuvetteUnit)->ToString(), u"\u00B5L");
    // Outside the guided workflow unless a test turns it on.
    *Model(Cardyx::kModelSetup).GetBoolSetting(Cardyx::kSettingGuidedWorkflow) = false;
  }
  Cardyx::ModelBaseNoTpl& Cuvette() { return Model(Cardyx::kModelCuvetteCalib); }
  double Slope() { return Cardyx::ReadDouble(Cuvette(), Cardyx::kSettingCuvetteSlope); }
  double Intercept() { return Cardyx::ReadDouble(Cuvette(), Cardyx::kSettingCuvetteIntercept); }
  bool Applied() { return Cardyx::ReadBool(Cuvette(), Cardyx::kSettingCuvetteApplied); }
  HWND Open() {
    HWND page = Cardyx::CuvetteStepClass().Create(MakeRecordingPanel(), doc_);
    if (page) ShowWindow(page, SW_SHOW);
    return page;
  }
  static void TypeInto(HWND page, int id, std::u16string_view text) {
    HWND edit = GetDlgItem(page, id);
    SetFocus(edit);
    SendMessageW(edit, EM_SETSEL, 0, -1);
    if (text.empty())
      ui::Char(u'\b');
    else
      ui::Type(edit, text);
  }
  static bool Ticked(HWND page) {
    return IsDlgButtonChecked(page, CuvetteStep::kApplyBox) == BST_CHECKED;
  }
};

TEST_F(CuvetteStepTest, TypedNumbersAreStoredInBaseUnitsAndShownAgainOnReopening) {
  HWND page = Open();
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(ControlText(page, CuvetteStep::kUnitLabel), u"\u00D7 1 mS +");
  TypeInto(page, CuvetteStep::kSlopeEdit, u"2");
  TypeInto(page, CuvetteStep::kInterceptEdit, u"5");
  // 2 µL/mS = 2e-6 L / 1e-3 S; 5 µL = 5e-6 L.
  EXPECT_TRUE(NearlyEqual(Slope(), 0.002)) << Slope();
  EXPECT_TRUE(NearlyEqual(Intercept(), 5e-6)) << Intercept();
  WritePicture(GetParent(page), "cuvette_step");
  DestroyWindow(page);

  page = Open();
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(ControlText(page, CuvetteStep::kSlopeEdit), u"2");
  EXPECT_EQ(ControlText(page, CuvetteStep::kInterceptEdit), u"5");
  EXPECT_TRUE(NearlyEqual(Slope(), 0.002));
}

TEST_F(CuvetteStepTest, TheChecksActOnTheStoredSlope) {
  struct Case {
    const char16_t* typed;
    double stored;             // litres per siemens
    const char16_t* title;     // of the balloon when ticking; null: the box takes the tick
    const char16_t* message;   // the value check's text
  } cases[] = {
      {u"0", 0.0, u"Invalid Slope", u"The slope can not be zero."},
      {u"200000", 200.0, nullptr, u""},
      {u"200000000", 200000.0, u"Out of Range", u"The slope must be between -100000 and 100000."},
      // 1e-30 µL per mS: 1e-33 L/S, smaller in size than the settings tell from 0.
      {u"1e-30", 1e-33, u"Invalid Slope", u"The slope can not be zero."},
  };
  HWND page = Open();
  ASSERT_NE(page, nullptr);
  TypeInto(page, CuvetteStep::kInterceptEdit, u"1");
  for (const Case& c : cases) {
    TypeInto(page, CuvetteStep::kSlopeEdit, c.typed);
    EXPECT_TRUE(NearlyEqual(Slope(), c.stored)) << Slope();
    const Cardyx::ModelStatus check = Cuvette().CheckValues();
    EXPECT_EQ(std::u16string(check.message.c_str()), c.message);
    TakeBalloonTitles();
    ui::Click(GetDlgItem(page, CuvetteStep::kApplyBox));
    const auto balloons = TakeBalloonTitles();
    if (c.title == nullptr) {
      EXPECT_TRUE(balloons.empty()) << std::string(c.typed, c.typed + 6);
      EXPECT_TRUE(Ticked(page));
      EXPECT_TRUE(Applied());
      ui::Click(GetDlgItem(page, CuvetteStep::kApplyBox));  // untick again
      EXPECT_FALSE(Applied());
    } else {
      ASSERT_EQ(balloons.size(), 1u);
      EXPECT_EQ(balloons[0], c.title);
      EXPECT_FALSE(Ticked(page));
      EXPECT_FALSE(Applied());
    }
  }
}

// An Apply the value check refuses puts the model back to what it held before the edit began
// (the values of the last Apply that took), never the last prefix of the refused text the model
// took while the box was typed into; the boxes keep what was typed, and a second Apply, after a
// keystroke in another box too, refuses again. A text with more after its number is no number
// ("Not A Number"), never its leading part. A valid slope afterwards is applied with the
// intercept the box shows.
TEST_F(CuvetteStepTest, ARefusedApplyLeavesTheModelAsBeforeTheRefusedEdit) {
  struct Case {
    const char16_t* typed;
    const char16_t* title;  // of the Apply balloon
  } cases[] = {
      {u"200000000", u"Out of Range"}, {u"10abc", u"Not A Number"},
      {u"25 mS", u"Not A Number"},     {u"1e2x", u"Not A Number"},
      {u"1,5", u"Not A Number"},       {u"1e-306", u"Invalid Slope"},
  };
  HWND page = Open();
  ASSERT_NE(page, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.typed, c.typed + std::char_traits<char16_t>::length(c.typed)));
    // Applied and taken off again: 2 µL/mS and 5 µL are the values before the edit.
    TypeInto(page, CuvetteStep::kSlopeEdit, u"2");
    TypeInto(page, CuvetteStep::kInterceptEdit, u"5");
    ui::Click(GetDlgItem(page, CuvetteStep::kApplyBox));
    ASSERT_TRUE(Applied());
    ui::Click(GetDlgItem(page, CuvetteStep::kApplyBox));
    ASSERT_FALSE(Applied());

    TypeInto(page, CuvetteStep::kInterceptEdit, u"1");
    TypeInto(page, CuvetteStep::kSlopeEdit, c.typed);
    TakeBalloonTitles();
    for (int click = 0; click < 2; ++click) {
      ui::Click(GetDlgItem(page, CuvetteStep::kApplyBox));
      EXPECT_EQ(TakeBalloonTitles(), std::vector<std::u16string>{c.title}) << click;
      EXPECT_FALSE(Ticked(page));
      EXPECT_FALSE(Applied());
      EXPECT_TRUE(NearlyEqual(Slope(), 0.002)) << Slope();
      EXPECT_TRUE(NearlyEqual(Intercept(), 5e-6)) << Intercept();
      EXPECT_EQ(ControlText(page, CuvetteStep::kSlopeEdit), c.typed);
      EXPECT_EQ(ControlText(page, CuvetteStep::kInterceptEdit), click == 0 ? u"1" : u"3");
      EXPECT_FALSE(Cuvette().CheckValues().failed);
      EXPECT_FALSE(Cuvette().HasSnapshot());
      // A keystroke elsewhere stores what every box shows again, the refused slope included.
      TypeInto(page, CuvetteStep::kInterceptEdit, u"3");
      EXPECT_TRUE(NearlyEqual(Intercept(), 3e-6)) << Intercept();
      EXPECT_TRUE(Cuvette().CheckValues().failed);
    }
    TypeInto(page, CuvetteStep::kSlopeEdit, u"4");
    ui::Click(GetDlgItem(page, CuvetteStep::kApplyBox));
    EXPECT_TRUE(Applied());
    EXPECT_TRUE(NearlyEqual(Slope(), 0.004)) << Slope();
    EXPECT_TRUE(NearlyEqual(Intercept(), 3e-6)) << Intercept();
    ui::Click(GetDlgItem(page, CuvetteStep::kApplyBox));
    ASSERT_FALSE(Applied());
  }
}

TEST_F(CuvetteStepTest, EmptyingTheSlopeSwitchesAnAppliedCalibrationOff) {
  HWND page = Open();
  ASSERT_NE(page, nullptr);
  TypeInto(page, CuvetteStep::kSlopeEdit, u"2");
  TypeInto(page, CuvetteStep::kInterceptEdit, u"5");
  ui::Click(GetDlgItem(page, CuvetteStep::kApplyBox));
  ASSERT_TRUE(Applied());
  ASSERT_TRUE(Ticked(page));
  TypeInto(page, CuvetteStep::kSlopeEdit, u"");
  EXPECT_TRUE(Cardyx::IsEmptyNumberBits(Slope()));
  EXPECT_FALSE(Applied());
  EXPECT_FALSE(Ticked(page));
  // The intercept the user typed stays in its box.
  EXPECT_EQ(ControlText(page, CuvetteStep::kInterceptEdit), u"5");
}

TEST_F(CuvetteStepTest, TheConductanceStepComesFirstInTheWorkflow) {
  SetWorkflow(1);
  HWND page = Open();
  ASSERT_NE(page, nullptr);
  TypeInto(page, CuvetteStep::kSlopeEdit, u"2");
  TypeInto(page, CuvetteStep::kInterceptEdit, u"5");
  TakeBalloonTitles();
  ui::Click(GetDlgItem(page, CuvetteStep::kApplyBox));
  const auto balloons = TakeBalloonTitles();
  ASSERT_EQ(balloons.size(), 1u);
  EXPECT_EQ(balloons[0], u"Can't Apply Calibration");
  EXPECT_EQ(std::u16string(Cuvette().GetStatus().message.c_str()),
            u"Complete the conductance calibration step before applying cuvette calibration.");
  EXPECT_FALSE(Ticked(page));
  EXPECT_FALSE(Applied());
}

TEST_F(CuvetteStepTest, ApplyingMakesTheDocumentSendTheApplyCommand) {
  HWND page = Open();
  ASSERT_NE(page, nullptr);
  TypeInto(page, CuvetteStep::kSlopeEdit, u"2");
  TypeInto(page, CuvetteStep::kInterceptEdit, u"5");
  const std::size_t mark = host_->Deliveries().size();
  ui::Click(GetDlgItem(page, CuvetteStep::kApplyBox));
  const auto applied = StepPageTesting::CommandsOf(*host_.operator->(), mark, 270);
  ASSERT_EQ(applied.size(), 1u);
  // {data kind 51, slope, intercept} in microlitres per siemens and microlitres: 2000 and 5.
  ASSERT_EQ(applied[0].payload.size(), 20u);
  std::int32_t kind = 0;
  double slope = 0, intercept = 0;
  std::memcpy(&kind, applied[0].payload.data(), 4);
  std::memcpy(&slope, applied[0].payload.data() + 4, 8);
  std::memcpy(&intercept, applied[0].payload.data() + 12, 8);
  EXPECT_EQ(kind, 51);
  EXPECT_TRUE(NearlyEqual(slope, 2000.0)) << slope;
  EXPECT_TRUE(NearlyEqual(intercept, 5.0)) << intercept;
  // Unticking: the disable command.
  const std::size_t mark2 = host_->Deliveries().size();
  ui::Click(GetDlgItem(page, CuvetteStep::kApplyBox));
  EXPECT_EQ(StepPageTesting::CommandsOf(*host_.operator->(), mark2, 271).size(), 1u);
}

// One calibration, 1 mL = 0.01 × 1 mS + 2 mL: 0.01 L per siemens and 0.002 L, as each unit of
// the cuvette volume names it on the page.
struct UnitCase {
  char16_t prefix;        // of "L"; 0: none
  const char16_t* label;  // the equation's left side
  double slope;           // shown, V per mS
  double intercept;       // shown, V
};
constexpr UnitCase kUnitCases[] = {
    {u'\u00B5', u"1 \u00B5L =", 10.0, 2000.0},
    {u'm', u"1 mL =", 0.01, 2.0},
    {0, u"1 L =", 1e-5, 0.002},
};
// The widest labels of the other prefixes the host knows, for the fit at both DPIs.
constexpr char16_t kWidePrefixes[] = {u'M', u'G', u'n'};
constexpr double kStoredSlope = 0.01, kStoredIntercept = 0.002;

double BoxNumber(HWND page, int id) {
  const std::u16string text = ControlText(page, id);
  return std::stod(std::string(text.begin(), text.end()));
}

class CuvetteUnitTest : public CuvetteStepTest {
 protected:
  void SetVolumeUnit(char16_t prefix) {
    ASSERT_TRUE(Cardyx::SetSettingValue<Cardyx::SettingType::kUnit>(
        Cuvette(), Cardyx::kSettingCuvetteUnit, Cardyx::UnitSetting(u"L", prefix), true));
    Cuvette().Commit();
  }
  void StoreCalibration() {
    Cardyx::SetCuvetteSlopeSetting(Cuvette(), kStoredSlope);
    Cardyx::SetCuvetteInterceptSetting(Cuvette(), kStoredIntercept);
    Cuvette().Commit();
  }
  void ExpectShown(HWND page, const UnitCase& c) {
    EXPECT_EQ(ControlText(page, CuvetteStep::kVolumeLabel), c.label);
    EXPECT_TRUE(NearlyEqual(BoxNumber(page, CuvetteStep::kSlopeEdit), c.slope));
    EXPECT_TRUE(NearlyEqual(BoxNumber(page, CuvetteStep::kInterceptEdit), c.intercept));
  }
};

TEST_F(CuvetteUnitTest, TheEquationNamesTheUnitSetBeforeThePageOpens) {
  StoreCalibration();
  for (const UnitCase& c : kUnitCases) {
    SCOPED_TRACE(c.slope);
    SetVolumeUnit(c.prefix);
    HWND page = Open();
    ASSERT_NE(page, nullptr);
    ExpectShown(page, c);
    DestroyWindow(page);
  }
}

TEST_F(CuvetteUnitTest, AChangedUnitRenamesTheEquationAndShowsTheSameLineInIt) {
  StoreCalibration();
  HWND page = Open();
  ASSERT_NE(page, nullptr);
  ExpectShown(page, kUnitCases[0]);
  // L, mL, then back to µL while the page stays open: the stored line does not move.
  for (int i : {2, 1, 0}) {
    const UnitCase& c = kUnitCases[i];
    SCOPED_TRACE(i);
    SetVolumeUnit(c.prefix);
    ExpectShown(page, c);
    EXPECT_TRUE(NearlyEqual(Slope(), kStoredSlope)) << Slope();
    EXPECT_TRUE(NearlyEqual(Intercept(), kStoredIntercept)) << Intercept();
  }
}

TEST_F(CuvetteUnitTest, NumbersTypedInEachUnitStoreTheSameLine) {
  const struct {
    int unit;  // into kUnitCases
    bool beforeOpening;
    const char16_t* slope;
    const char16_t* intercept;
  } cases[] = {
      {2, false, u"0.00001", u"0.002"},  // µL to L on the open page
      {1, true, u"0.01", u"2"},          // L to mL, then the page opens
      {0, false, u"10", u"2000"},        // mL to µL on the open page
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.unit);
    if (c.beforeOpening) SetVolumeUnit(kUnitCases[c.unit].prefix);
    HWND page = Open();
    ASSERT_NE(page, nullptr);
    if (!c.beforeOpening) SetVolumeUnit(kUnitCases[c.unit].prefix);
    TypeInto(page, CuvetteStep::kSlopeEdit, u"5");
    TypeInto(page, CuvetteStep::kInterceptEdit, u"5");
    TypeInto(page, CuvetteStep::kSlopeEdit, c.slope);
    TypeInto(page, CuvetteStep::kInterceptEdit, c.intercept);
    EXPECT_TRUE(NearlyEqual(Slope(), kStoredSlope)) << Slope();
    EXPECT_TRUE(NearlyEqual(Intercept(), kStoredIntercept)) << Intercept();
    EXPECT_EQ(ControlText(page, CuvetteStep::kVolumeLabel), kUnitCases[c.unit].label);
    DestroyWindow(page);
  }
}

// The equation's texts fit their places in the pane at 96 and 144 DPI in every unit.
TEST_F(CuvetteUnitTest, TheEquationFitsAt96And144DpiInEveryUnit) {
  if (Cardyx::FindStepClassObject(5) == nullptr)
    Cardyx::PushStepClassObject(&Cardyx::CuvetteStepClass());
  StoreCalibration();
  HMONITOR primary = sw::Monitors().front();
  const sw::MonitorSpec original = *sw::GetMonitorSpec(primary);
  for (UINT dpi : {96u, 144u}) {
    sw::MonitorSpec spec = original;
    spec.dpi_x = spec.dpi_y = dpi;
    sw::SetMonitorSpec(primary, spec);
    QorControls::Accordion& panel = MakePanel(5, dpi == 96 ? 260 : 390);
    HWND page = Expand(panel);
    ASSERT_NE(page, nullptr);
    RECT r{};
    GetWindowRect(panel, &r);
    SetWindowPos(frame_, nullptr, 0, 0, r.right - r.left, r.bottom - r.top,
                 SWP_NOMOVE | SWP_NOZORDER);
    for (const UnitCase& c : kUnitCases) {
      SCOPED_TRACE(c.slope);
      SetVolumeUnit(c.prefix);
      ExpectShown(page, c);
      for (const sw::TextFit& fit : sw::ClippedTexts(page, true))
        ADD_FAILURE() << dpi << " DPI: control " << fit.id << " needs " << fit.needed.cx
                      << " px, has " << fit.room.cx;
      const gdi::Surface picture = sw::RenderWindow(frame_);
      std::string why;
      EXPECT_TRUE(sw::LastGlyphShown(picture, frame_, GetDlgItem(page, CuvetteStep::kVolumeLabel),
                                     &why))
          << why;
      const std::string unit = c.prefix == u'm' ? "ml" : c.prefix == 0 ? "l" : "ul";
      WritePicture(frame_, "cuvette_step_" + unit + "_" + std::to_string(dpi) + "dpi");
    }
    for (char16_t prefix : kWidePrefixes) {
      SetVolumeUnit(prefix);
      for (const sw::TextFit& fit : sw::ClippedTexts(page, true))
        ADD_FAILURE() << dpi << " DPI, " << static_cast<char>(prefix) << "L: control " << fit.id
                      << " needs " << fit.needed.cx << " px, has " << fit.room.cx;
    }
    panels_.clear();
    DestroyWindow(frame_);
    frame_ = nullptr;
  }
  sw::SetMonitorSpec(primary, original);
}

}  // namespace
