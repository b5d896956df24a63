// The alpha page: alpha from stroke volume (45 and 50 give 0.9), an emptied reference, a box that
// is not a number, a negative alpha, switching to cardiac output (labels and units change, the
// boxes keep their texts), the choice without a selection; AlphaRatio's NaN rules; a picture.
#include "workflow/alpha_step.h"

#include <gtest/gtest.h>

#include <cmath>

#include "document/setting_ids.h"
#include "foundation/special_numbers.h"
#include "host/host_data_document.h"
#include "hostclient/nearly_equal.h"
#include "hostclient/recording_interfaces.h"
#include "platform/win/user/controls.h"
#include "platform/win/user/desktop.h"
#include "platform/win/user/text_fit.h"
#include "platform/win/user/window_dc.h"
#include "platform/win/user/ui_test.h"
#include "workflow/tests/page_test_support.h"
#include "workflow/tests/step_page_fixture.h"

namespace {

using Cardyx::AlphaDlg;
using StepPageTesting::ControlText;
using StepPageTesting::StepPageTest;
using StepPageTesting::TakeBalloonTitles;

TEST(AlphaRatio, DividesAndKeepsTheNaNThatCameIn) {
  const double empty = Cardyx::EmptyNumber(), invalid = Cardyx::InvalidNumber();
  EXPECT_EQ(Cardyx::AlphaRatio(45.0, 50.0), 0.9);
  EXPECT_EQ(Cardyx::AlphaRatio(-45.0, 50.0), -0.9);
  // A reference of (nearly) zero: the empty field, whatever the catheter value.
  EXPECT_TRUE(Cardyx::IsEmptyNumberBits(Cardyx::AlphaRatio(45.0, 0.0)));
  EXPECT_TRUE(Cardyx::IsEmptyNumberBits(Cardyx::AlphaRatio(45.0, 1e-40)));
  EXPECT_TRUE(Cardyx::IsEmptyNumberBits(Cardyx::AlphaRatio(invalid, 0.0)));
  // NaNs pass through bit for bit, the dividend's first.
  EXPECT_TRUE(Cardyx::IsInvalidNumberBits(Cardyx::AlphaRatio(invalid, 50.0)));
  EXPECT_TRUE(Cardyx::IsEmptyNumberBits(Cardyx::AlphaRatio(45.0, empty)));
  EXPECT_TRUE(Cardyx::IsInvalidNumberBits(Cardyx::AlphaRatio(invalid, empty)));
  EXPECT_TRUE(Cardyx::IsEmptyNumberBits(Cardyx::AlphaRatio(empty, invalid)));
}

class AlphaStepTest : public StepPageTest {
 protected:
  void SetUp() override {
    StepPageTest::SetUp();
    Cardyx::ModelBaseNoTpl& setup = Model(Cardyx::kModelSetup);
    // A workflow with the alpha step (kind 2, the large-mammal workflow): elsewhere the
    // alpha calibration takes no part in the volumes and its apply is refused.
    *setup.GetBoolSetting(Cardyx::kSettingGuidedWorkflow) = true;
    *setup.GetIntSetting(Cardyx::kSettingWorkflowKind) = 2;
    *setup.GetChannelSetting(Cardyx::kSettingPressureChannel) = 0;
    *setup.GetChannelSetting(Cardyx::kSettingVolumeChannel) = 1;
    // The volume channel shown in µL, as after a volume calibration; recorded in uL, which the
    // host reports as L with the micro prefix, it reads µL either way.
    data_->SetUnitsConversion(1, kUnitsAnyBlock, 1.0, 0.0, Kiv::HostUnit{u"L", 6});
  }
  Cardyx::ModelBaseNoTpl& Alpha() { return Model(Cardyx::kModelAlphaCalib); }
  double Value(int id) { return Cardyx::ReadDouble(Alpha(), id); }
  HWND Open() {
    HWND page = Cardyx::AlphaStepClass().Create(MakeRecordingPanel(), doc_);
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
    return IsDlgButtonChecked(page, AlphaDlg::kApplyBox) == BST_CHECKED;
  }
};

// Every label of the page holds its whole text at 96, 120, 144 and 192 DPI, for stroke volume
// and for cardiac output, and "Calculate from:" shows its colon inside its box in the picture.
TEST_F(AlphaStepTest, LabelsAreWholeAtEveryDpi) {
  for (const UINT dpi : {96u, 120u, 144u, 192u}) {
    SCOPED_TRACE(dpi);
    HMONITOR primary = sw::Monitors().front();
    sw::MonitorSpec spec = *sw::GetMonitorSpec(primary);
    const sw::MonitorSpec before = spec;
    spec.dpi_x = spec.dpi_y = dpi;
    sw::SetMonitorSpec(primary, spec);
    HWND page = Open();
    ASSERT_NE(page, nullptr);
    HWND panel = GetParent(page);
    for (const int quantity : {0, 1}) {
      ui::Select(GetDlgItem(page, AlphaDlg::kQuantityList), quantity);
      for (const sw::TextFit& fit : sw::ClippedTexts(page, true)) {
        ADD_FAILURE() << "quantity " << quantity << ", control " << fit.id << " \""
                      << std::string(fit.text.begin(), fit.text.end()) << "\" needs "
                      << fit.needed.cx << " x " << fit.needed.cy << " px, has " << fit.room.cx
                      << " x " << fit.room.cy;
      }
    }
    const gdi::Surface picture = sw::RenderWindow(panel);
    HWND label = nullptr;
    for (HWND c = GetWindow(page, GW_CHILD); c != nullptr; c = GetWindow(c, GW_HWNDNEXT)) {
      char16_t text[32] = {};
      GetWindowTextW(c, text, 32);
      if (std::u16string(text) == u"Calculate from:") label = c;
    }
    ASSERT_NE(label, nullptr);
    std::string why;
    EXPECT_TRUE(sw::LastGlyphShown(picture, panel, label, &why)) << why;
    WritePicture(panel, "alpha_step_" + std::to_string(dpi) + "dpi");
    DestroyWindow(panel);
    sw::SetMonitorSpec(primary, before);
  }
}

TEST_F(AlphaStepTest, StrokeVolumesGiveAlphaAndAnEmptiedReferenceClearsIt) {
  HWND page = Open();
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(SendMessageW(GetDlgItem(page, AlphaDlg::kQuantityList), CB_GETCURSEL, 0, 0), 0);
  EXPECT_EQ(ControlText(page, AlphaDlg::kCatheterLabel), u"SV[Tavrin]:");
  EXPECT_EQ(ControlText(page, AlphaDlg::kReferenceLabel), u"SV[Ref]:");
  EXPECT_EQ(ControlText(page, AlphaDlg::kCatheterUnit), u"\u00B5L");
  EXPECT_EQ(ControlText(page, AlphaDlg::kAlphaText), u"");

  TypeInto(page, AlphaDlg::kCatheterEdit, u"45");
  TypeInto(page, AlphaDlg::kReferenceEdit, u"50");
  EXPECT_EQ(Value(Cardyx::kSettingAlphaBaseStroke), 45.0);
  EXPECT_EQ(Value(Cardyx::kSettingAlphaScaledStroke), 50.0);
  EXPECT_TRUE(NearlyEqual(Value(Cardyx::kSettingAlpha), 0.9));
  EXPECT_EQ(ControlText(page, AlphaDlg::kAlphaText), u"= 0.9");
  // The cardiac-output values are untouched.
  EXPECT_TRUE(Cardyx::IsEmptyNumberBits(Value(Cardyx::kSettingAlphaBaseOutput)));
  WritePicture(GetParent(page), "alpha_step");

  ui::Click(GetDlgItem(page, AlphaDlg::kApplyBox));
  ASSERT_TRUE(Cardyx::ReadBool(Alpha(), Cardyx::kSettingAlphaApplied));
  TypeInto(page, AlphaDlg::kReferenceEdit, u"");
  EXPECT_TRUE(Cardyx::IsEmptyNumberBits(Value(Cardyx::kSettingAlphaScaledStroke)));
  EXPECT_TRUE(Cardyx::IsEmptyNumberBits(Value(Cardyx::kSettingAlpha)));
  EXPECT_EQ(ControlText(page, AlphaDlg::kAlphaText), u"");
  EXPECT_FALSE(Cardyx::ReadBool(Alpha(), Cardyx::kSettingAlphaApplied));
  EXPECT_FALSE(Ticked(page));
  // A reference of 0 gives no alpha either, and ticking asks for the boxes.
  TypeInto(page, AlphaDlg::kReferenceEdit, u"0");
  EXPECT_TRUE(Cardyx::IsEmptyNumberBits(Value(Cardyx::kSettingAlpha)));
  TakeBalloonTitles();
  ui::Click(GetDlgItem(page, AlphaDlg::kApplyBox));
  EXPECT_EQ(TakeBalloonTitles(), std::vector<std::u16string>{u"Can't Apply Calibration"});
  EXPECT_FALSE(Ticked(page));
}

// A value the check refuses is stored while typed (the commit refused) and reported when ticking;
// the refused Apply then puts the model back as it was before the refused edit.
TEST_F(AlphaStepTest, ValuesThatFailTheCheckAreStoredAndReportedWhenTicking) {
  HWND page = Open();
  ASSERT_NE(page, nullptr);
  TypeInto(page, AlphaDlg::kReferenceEdit, u"50");
  TypeInto(page, AlphaDlg::kCatheterEdit, u"abc");
  EXPECT_TRUE(Cardyx::IsInvalidNumberBits(Value(Cardyx::kSettingAlphaBaseStroke)));
  EXPECT_TRUE(Cardyx::IsInvalidNumberBits(Value(Cardyx::kSettingAlpha)));
  EXPECT_EQ(ControlText(page, AlphaDlg::kCatheterEdit), u"abc");  // what was typed stays
  TakeBalloonTitles();
  ui::Click(GetDlgItem(page, AlphaDlg::kApplyBox));
  EXPECT_EQ(TakeBalloonTitles(), std::vector<std::u16string>{u"Not A Number"});
  EXPECT_FALSE(Alpha().CheckValues().failed);
  EXPECT_FALSE(Alpha().HasSnapshot());
  EXPECT_FALSE(Cardyx::IsInvalidNumberBits(Value(Cardyx::kSettingAlphaBaseStroke)));
  EXPECT_FALSE(Ticked(page));

  TypeInto(page, AlphaDlg::kCatheterEdit, u"-45");
  // Stored, the commit refused.
  EXPECT_TRUE(NearlyEqual(Value(Cardyx::kSettingAlpha), -0.9));
  ui::Click(GetDlgItem(page, AlphaDlg::kApplyBox));
  EXPECT_EQ(TakeBalloonTitles(), std::vector<std::u16string>{u"Out of Range"});
  EXPECT_FALSE(Alpha().CheckValues().failed);
  EXPECT_FALSE(Value(Cardyx::kSettingAlpha) < 0) << Value(Cardyx::kSettingAlpha);
  EXPECT_FALSE(Ticked(page));
  EXPECT_FALSE(Cardyx::ReadBool(Alpha(), Cardyx::kSettingAlphaApplied));
}

// A negative catheter value makes a negative alpha, which the model refuses to commit. The refused
// commit still tells the page its change: the page shows "= -0.9" at once, and its panel shows
// the model's reason as its warning. A valid value afterwards clears the warning.
TEST_F(AlphaStepTest, ARefusedAlphaShowsAtOnceWithTheModelsReason) {
  std::vector<StepPageTesting::PanelMessage> messages;
  panelMessages_ = &messages;
  HWND page = Open();
  ASSERT_NE(page, nullptr);
  TypeInto(page, AlphaDlg::kReferenceEdit, u"50");
  TypeInto(page, AlphaDlg::kCatheterEdit, u"45");
  ASSERT_EQ(ControlText(page, AlphaDlg::kAlphaText), u"= 0.9");
  // The panel's warning: the last warning message, none or cleared (null).
  const auto warning = [&]() -> std::pair<std::u16string, std::u16string> {
    for (auto m = messages.rbegin(); m != messages.rend(); ++m)
      if (m->message == Cardyx::kPanelSetWarning)
        return m->null ? std::pair<std::u16string, std::u16string>{} : std::pair{m->title, m->text};
    return {};
  };
  EXPECT_EQ(warning().first, u"");

  TypeInto(page, AlphaDlg::kCatheterEdit, u"-45");
  EXPECT_TRUE(Alpha().HasSnapshot());  // refused: the edit stays open
  EXPECT_EQ(ControlText(page, AlphaDlg::kAlphaText), u"= -0.9");
  EXPECT_EQ(warning().first, u"Out of Range");
  EXPECT_EQ(warning().second, u"The alpha factor must be greater than 0");
  EXPECT_EQ(ControlText(page, AlphaDlg::kCatheterEdit), u"-45");  // what was typed stays
  WritePicture(GetParent(page), "alpha_step_refused");

  TypeInto(page, AlphaDlg::kCatheterEdit, u"40");
  EXPECT_FALSE(Alpha().HasSnapshot());
  EXPECT_EQ(ControlText(page, AlphaDlg::kAlphaText), u"= 0.8");
  EXPECT_EQ(warning().first, u"");
}

TEST_F(AlphaStepTest, SwitchingToCardiacOutputRelabelsAndKeepsTheTexts) {
  HWND page = Open();
  ASSERT_NE(page, nullptr);
  TypeInto(page, AlphaDlg::kCatheterEdit, u"45");
  TypeInto(page, AlphaDlg::kReferenceEdit, u"50");
  HWND list = GetDlgItem(page, AlphaDlg::kQuantityList);
  ui::Select(list, 1);
  EXPECT_EQ(Cardyx::ReadInt(Alpha(), Cardyx::kSettingAlphaReference), 1);
  EXPECT_EQ(ControlText(page, AlphaDlg::kCatheterLabel), u"CO[Tavrin]:");
  EXPECT_EQ(ControlText(page, AlphaDlg::kReferenceLabel), u"CO[Ref]:");
  EXPECT_EQ(ControlText(page, AlphaDlg::kCatheterUnit), u"\u00B5L/min");
  EXPECT_EQ(ControlText(page, AlphaDlg::kReferenceUnit), u"\u00B5L/min");
  EXPECT_EQ(ControlText(page, AlphaDlg::kCatheterEdit), u"45");
  EXPECT_EQ(ControlText(page, AlphaDlg::kReferenceEdit), u"50");
  EXPECT_TRUE(NearlyEqual(Value(Cardyx::kSettingAlpha), 0.9));
  WritePicture(GetParent(page), "alpha_step_cardiac_output");
  // Editing a box now writes the cardiac-output settings and recomputes from them.
  TypeInto(page, AlphaDlg::kCatheterEdit, u"40");
  EXPECT_EQ(Value(Cardyx::kSettingAlphaBaseOutput), 40.0);
  EXPECT_TRUE(Cardyx::IsEmptyNumberBits(Value(Cardyx::kSettingAlpha)));  // 46 is still empty
  EXPECT_EQ(Value(Cardyx::kSettingAlphaBaseStroke), 45.0);

  // No selection (or item 0) stores 2.
  SendMessageW(list, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
  SendMessageW(page, WM_COMMAND, MAKEWPARAM(AlphaDlg::kQuantityList, CBN_SELCHANGE),
               reinterpret_cast<LPARAM>(list));
  EXPECT_EQ(Cardyx::ReadInt(Alpha(), Cardyx::kSettingAlphaReference), 2);
  EXPECT_EQ(SendMessageW(list, CB_GETCURSEL, 0, 0), 0);
}

}  // namespace
