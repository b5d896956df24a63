// The channel-calculation dialog under the scripted modal driver, over a document of the stand-in
// host: its opening state, the decimal places (typed and stepped), the scale edits, the
// parameter's unit, OK and Cancel through the calculation's settings command, Help, and its
// pictures.
#include "views/channel_calc_dialog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>

#include "analysis/cardyx_data.h"
#include "analysis/channel_calc_class.h"
#include "analysis/loop_parameters.h"
#include "analysis/param_selector.h"
#include "host/host_data_document.h"
#include "platform/base/utf.h"
#include "testsuite/recording_text.h"
#include "platform/win/user/commctrl.h"
#include "platform/win/user/modal_script.h"
#include "platform/win/user/ui_test.h"
#include "views/tests/view_fixture.h"

namespace {

using Cardyx::CardyxChannelCalculation;
using Cardyx::CardyxChannelCalculationDlg;
using Dlg = CardyxChannelCalculationDlg;

class ChannelCalcDialogTest : public ViewTesting::ViewTest {
 protected:
  static std::u16string Text(HWND d, int id) {
    char16_t text[128] = {};
    GetWindowTextW(GetDlgItem(d, id), text, 128);
    return text;
  }
  static void Retype(HWND d, int id, std::u16string_view text) {
    HWND edit = GetDlgItem(d, id);
    SetFocus(edit);
    SendMessageW(edit, EM_SETSEL, 0, -1);
    ui::Type(edit, text);
  }
  // A click on the upper (up) or lower (down) half of the up-down control.
  static void Spin(HWND d, bool up) {
    HWND spin = GetDlgItem(d, Dlg::kSpinId);
    RECT r{};
    GetClientRect(spin, &r);
    ui::Click(spin, POINT{r.right / 2, up ? 2 : r.bottom - 2});
  }
  static bool Enabled(HWND d, int id) { return IsWindowEnabled(GetDlgItem(d, id)) != FALSE; }
  static int Count(HWND d) {
    return static_cast<int>(SendMessageW(GetDlgItem(d, Dlg::kParameterId), CB_GETCOUNT, 0, 0));
  }
  IUnknown* HostData() { return static_cast<ITrellDataDocument*>(data_); }
  // The parent as the calculation's settings command gives it: an alias of the host's window
  // without a module of its own (the dialog's resources come from the module's library).
  owl::TWindow* Owner() {
    if (!owner_) owner_ = std::make_unique<owl::TWindow>(docWindow_);
    return owner_.get();
  }
  std::unique_ptr<owl::TWindow> owner_;
};

TEST_F(ChannelCalcDialogTest, NewCalculationOpensWithParameterOneAndAutomaticScale) {
  CardyxChannelCalculation::Settings settings(3);
  std::vector<std::pair<std::u16string, LRESULT>> items;
  int selected = -1;
  bool scaleEnabled = true, decimalsEnabled = false;
  std::u16string top, bottom, decimals, caption;
  sw::test::OnModal(Dlg::kTemplateId, [&](HWND d) {
    HWND list = GetDlgItem(d, Dlg::kParameterId);
    for (int i = 0; i < Count(d); ++i) {
      char16_t text[128] = {};
      SendMessageW(list, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text));
      items.emplace_back(text, SendMessageW(list, CB_GETITEMDATA, i, 0));
    }
    selected = static_cast<int>(SendMessageW(list, CB_GETCURSEL, 0, 0));
    for (int id : {Dlg::kTopId, Dlg::kBottomId, Dlg::kTopLabelId, Dlg::kBottomLabelId,
                   Dlg::kTopUnitId, Dlg::kBottomUnitId})
      scaleEnabled = scaleEnabled && Enabled(d, id);
    decimalsEnabled = Enabled(d, Dlg::kDecimalsId);
    top = Text(d, Dlg::kTopId);
    bottom = Text(d, Dlg::kBottomId);
    decimals = Text(d, Dlg::kDecimalsId);
    char16_t title[64] = {};
    GetWindowTextW(d, title, 64);
    caption = title;
    WritePicture(d, "channel_calc_dialog_96dpi");
    ui::Click(GetDlgItem(d, IDCANCEL));
  });
  Dlg dialog(Owner(), 3, HostData(), settings);
  EXPECT_EQ(dialog.Execute(), IDCANCEL);
  EXPECT_EQ(dialog.Document(), doc_);
  ASSERT_EQ(items.size(), 31u);
  for (int i = 0; i < 31; ++i) {
    EXPECT_EQ(items[i].second, i + 1);
    EXPECT_EQ(items[i].first, std::u16string(Cardyx::GetParameterName(i + 1, false).View()));
  }
  EXPECT_EQ(items[0].first, u"Stroke Work");
  EXPECT_EQ(selected, 0);
  EXPECT_FALSE(scaleEnabled);
  EXPECT_TRUE(decimalsEnabled);
  EXPECT_EQ(top, u"1");
  EXPECT_EQ(bottom, u"-1");
  EXPECT_EQ(decimals, u"4");
  EXPECT_EQ(caption, u"Cardyx");
}

// Typing and the up-down control keep the decimal places within 0 to 6; the up arrow raises them.
TEST_F(ChannelCalcDialogTest, DecimalPlacesStayBetweenZeroAndSix) {
  CardyxChannelCalculation::Settings settings(3);
  std::vector<std::u16string> seen;
  sw::test::OnModal(Dlg::kTemplateId, [&](HWND d) {
    Retype(d, Dlg::kDecimalsId, u"9");
    seen.push_back(Text(d, Dlg::kDecimalsId));  // 6
    Spin(d, true);
    seen.push_back(Text(d, Dlg::kDecimalsId));  // still 6
    Spin(d, false);
    seen.push_back(Text(d, Dlg::kDecimalsId));  // 5
    Retype(d, Dlg::kDecimalsId, u"1");
    Spin(d, false);
    seen.push_back(Text(d, Dlg::kDecimalsId));  // 0
    Spin(d, false);
    seen.push_back(Text(d, Dlg::kDecimalsId));  // still 0
    Spin(d, true);
    Spin(d, true);
    seen.push_back(Text(d, Dlg::kDecimalsId));  // 2
    ui::Click(GetDlgItem(d, IDOK));
  });
  Dlg dialog(Owner(), 3, HostData(), settings);
  EXPECT_EQ(dialog.Execute(), IDOK);
  EXPECT_EQ(seen, (std::vector<std::u16string>{u"6", u"6", u"5", u"0", u"0", u"2"}));
  EXPECT_EQ(settings.decimals, 2.0f);
}

// Another parameter changes the unit texts, not the numbers. Unchecking auto scale enables the
// edits, and a scale text that is not a number stores 0.
TEST_F(ChannelCalcDialogTest, ParameterUnitsAndManualScale) {
  SetSetupChannels(0, 1);
  CardyxChannelCalculation::Settings settings(3);
  std::u16string hrUnit, efUnit, svUnit, topAfter;
  bool enabledAfterUncheck = false;
  sw::test::OnModal(Dlg::kTemplateId, [&](HWND d) {
    ui::Select(GetDlgItem(d, Dlg::kParameterId), Cardyx::kParamHR - 1);
    hrUnit = Text(d, Dlg::kTopUnitId);
    ui::Select(GetDlgItem(d, Dlg::kParameterId), Cardyx::kParamEF - 1);
    efUnit = Text(d, Dlg::kBottomUnitId);
    ui::Click(GetDlgItem(d, Dlg::kAutoScaleId));
    enabledAfterUncheck = Enabled(d, Dlg::kTopId) && Enabled(d, Dlg::kBottomLabelId) &&
                          Enabled(d, Dlg::kTopUnitId);
    Retype(d, Dlg::kTopId, u"2");
    Retype(d, Dlg::kBottomId, u"abc");
    ui::Select(GetDlgItem(d, Dlg::kParameterId), Cardyx::kParamSV - 1);
    svUnit = Text(d, Dlg::kTopUnitId);
    topAfter = Text(d, Dlg::kTopId);
    ui::Click(GetDlgItem(d, IDOK));
  });
  Dlg dialog(Owner(), 3, HostData(), settings);
  EXPECT_EQ(dialog.Execute(), IDOK);
  EXPECT_EQ(hrUnit, u"bpm");
  EXPECT_EQ(efUnit, u"%");
  EXPECT_EQ(svUnit, u"\u00B5L");  // the small recording's volume channel, recorded in uL
  EXPECT_EQ(topAfter, u"2");
  EXPECT_EQ(settings.parameter, Cardyx::kParamSV);
  EXPECT_FALSE(settings.autoRange);
  EXPECT_EQ(settings.high, 2.0f);
  EXPECT_EQ(settings.low, 0.0f);
  EXPECT_TRUE(enabledAfterUncheck);
}

// Scale numbers are shown and stored as they are: the limits are in the unit the channel's values
// are in, the parameter's unit with its prefix (without a module document the unit stays the one
// the settings carry).
TEST_F(ChannelCalcDialogTest, ScaleEditsKeepTheNumbersOfTheUnitShown) {
  CardyxChannelCalculation::Settings settings(3);
  settings.unit = PrefixedUnit(u"L", u'm');
  settings.autoRange = false;
  settings.high = 2.0f;
  settings.low = -0.5f;
  std::u16string top, bottom, unit;
  sw::test::OnModal(Dlg::kTemplateId, [&](HWND d) {
    top = Text(d, Dlg::kTopId);
    bottom = Text(d, Dlg::kBottomId);
    unit = Text(d, Dlg::kTopUnitId);
    Retype(d, Dlg::kTopId, u"3");
    ui::Click(GetDlgItem(d, IDOK));
  });
  Dlg dialog(Owner(), 3, nullptr, settings);
  EXPECT_EQ(dialog.Execute(), IDOK);
  EXPECT_EQ(dialog.Document(), nullptr);
  EXPECT_EQ(top, u"2");
  EXPECT_EQ(bottom, u"-0.5");
  EXPECT_EQ(unit, u"mL");
  EXPECT_FLOAT_EQ(settings.high, 3.0f);
  EXPECT_FLOAT_EQ(settings.low, -0.5f);
}

// Ved of the bundled recording through the calculation's settings command, with its volume
// channel as recorded (uL, no conversion: the analysis reads the stored numbers) or calibrated
// to microlitres (the analysis reads litres, the calculation scales them by 1e6): Auto scale
// stores the extent of the loops' Ved, and the dialog opened again shows it in µL, the range of
// the generator's end-diastolic volumes. Typed limits 60 and 10 µL are stored as such, so a
// channel value of 60 µL is the top of the channel's scale (+32000).
class ChannelCalcLimitsTest : public ChannelCalcDialogTest {
 protected:
  // The lowest and highest end-diastolic volume of the generator's beats (truth file, µL).
  static std::pair<double, double> TruthEdvRange() {
    std::ifstream in(std::string(CARDYX_EXAMPLES_DIR) + "/mouse_lv_preload_reduction.truth.txt");
    double low = 1e300, high = -1e300;
    bool beats = false;
    for (std::string line; std::getline(in, line);) {
      if (line.empty() || line[0] == '#') continue;
      if (line.rfind("beat\t", 0) == 0) {
        beats = true;
        continue;
      }
      if (!beats) continue;
      std::istringstream fields(line);
      double beat = 0, r = 0, onset = 0, edv = 0;
      fields >> beat >> r >> onset >> edv;
      low = std::min(low, edv);
      high = std::max(high, edv);
    }
    return {low, high};
  }
  void AutoScaleThenRetype() {
    const auto [edvLow, edvHigh] = TruthEdvRange();
    ASSERT_LT(edvLow, edvHigh);
    // The host's formula engine resolves the calculation's text to the module's selector classes,
    // as after the module's registration.
    host_.host().ServiceProvider()->RegisterClassObject(Cardyx::ParamSelectorClassObject());
    host_.host().ServiceProvider()->RegisterClassObject(Cardyx::PVAParamSelectorClassObject());
    Cardyx::InstallChannelCalculationDialog();
    CardyxChannelCalculation::Settings current(2);
    sw::test::OnModal(Dlg::kTemplateId, [&](HWND d) {
      ui::Select(GetDlgItem(d, Dlg::kParameterId), Cardyx::kParamVed - 1);
      ui::Click(GetDlgItem(d, IDOK));
    });
    IUnknown* edited = nullptr;
    ASSERT_EQ(Cardyx::ChannelCalcClassObject()->EditSettings(nullptr, 0, HostData(), nullptr, 2,
                                                             &current, &edited),
              S_OK);
    ASSERT_NE(edited, nullptr);
    auto& settings = *static_cast<CardyxChannelCalculation::Settings*>(
        static_cast<Cardyx::IPersistObject*>(edited));
    EXPECT_EQ(settings.parameter, Cardyx::kParamVed);
    EXPECT_TRUE(settings.autoRange);
    // The loops' Ved against the generator's EDV: the detector's end-diastole and the 0.15 µL
    // noise move them by well under a microlitre.
    EXPECT_NEAR(settings.high, edvHigh, 0.5);
    EXPECT_NEAR(settings.low, edvLow, 0.5);

    std::u16string top, bottom, unit;
    sw::test::OnModal(Dlg::kTemplateId, [&](HWND d) {
      top = Text(d, Dlg::kTopId);
      bottom = Text(d, Dlg::kBottomId);
      unit = Text(d, Dlg::kTopUnitId);
      ui::Click(GetDlgItem(d, Dlg::kAutoScaleId));
      Retype(d, Dlg::kTopId, u"60");
      Retype(d, Dlg::kBottomId, u"10");
      ui::Click(GetDlgItem(d, IDOK));
    });
    Dlg dialog(Owner(), 2, HostData(), settings);
    EXPECT_EQ(dialog.Execute(), IDOK);
    EXPECT_EQ(unit, u"\u00B5L");
    EXPECT_NEAR(std::stod(Utf16ToUtf8(top)), edvHigh, 0.5) << Utf16ToUtf8(top);
    EXPECT_NEAR(std::stod(Utf16ToUtf8(bottom)), edvLow, 0.5) << Utf16ToUtf8(bottom);
    EXPECT_FALSE(settings.autoRange);
    EXPECT_EQ(settings.high, 60.0f);
    EXPECT_EQ(settings.low, 10.0f);
    // The channel's display scaling: L and H at -32000 and +32000 (value = (raw + offset) x scale).
    const Cardyx::DisplayScaling scaling =
        Cardyx::ComputeDisplayScaling(settings.low, settings.high, 4);
    EXPECT_NEAR(60.0 / scaling.scale - scaling.offset, 32000.0, 1e-6);
    EXPECT_NEAR(10.0 / scaling.scale - scaling.offset, -32000.0, 1e-6);
    edited->Release();
  }
};

TEST_F(ChannelCalcLimitsTest, VedAsRecordedInMicrolitres) {
  AnalyseBundledRecording();
  AutoScaleThenRetype();
}

TEST_F(ChannelCalcLimitsTest, VedCalibratedToMicrolitres) {
  AnalyseRecordingFile(std::string(CARDYX_EXAMPLES_DIR) + "/mouse_lv_preload_reduction.txt",
                       [](Kiv::HostDataDocument& data) {
                         ASSERT_TRUE(data.ApplyUnitsChange(
                             TestSuite::TwoPointChange(1, u"0uL->0;50uL->50 L", u"u")));
                       });
  AutoScaleThenRetype();
}

// OK stores the results model's loop-event and PVA calculations with the host's names; Cancel
// through the calculation's settings command leaves its settings as they were; Help opens the
// dialog's topic.
TEST_F(ChannelCalcDialogTest, OkStoresTheSourcesAndCancelChangesNothing) {
  AnalyseBundledRecording();
  Cardyx::InstallChannelCalculationDialog();
  const Cardyx::CalcType loops = doc_->Results().First().LoopType();
  const Cardyx::CalcType pva = doc_->Results().First().PvaType();
  ASSERT_TRUE(loops.Registered());
  ASSERT_TRUE(pva.Registered());

  CardyxChannelCalculation::Settings current(2);
  current.parameter = 7;
  current.decimals = 3.0f;
  IUnknown* edited = nullptr;
  sw::test::OnModal(Dlg::kTemplateId, [&](HWND d) {
    ui::Select(GetDlgItem(d, Dlg::kParameterId), 11);
    Retype(d, Dlg::kDecimalsId, u"5");
    ui::Click(GetDlgItem(d, Dlg::kHelpId));
    ui::Click(GetDlgItem(d, IDCANCEL));
  });
  EXPECT_EQ(Cardyx::ChannelCalcClassObject()->EditSettings(nullptr, 0, HostData(), nullptr, 2,
                                                           &current, &edited),
            S_FALSE);
  EXPECT_EQ(edited, nullptr);
  EXPECT_EQ(current.parameter, 7);
  EXPECT_EQ(current.decimals, 3.0f);
  EXPECT_FALSE(current.loopSource.Registered());
  ASSERT_FALSE(host_->HelpTopics().empty());
  EXPECT_NE(host_->HelpTopics().back().find(u"pv_channel_calculations"), std::u16string::npos);

  CardyxChannelCalculation::Settings settings(2);
  sw::test::OnModal(Dlg::kTemplateId, [&](HWND d) {
    ui::Select(GetDlgItem(d, Dlg::kParameterId), 11);
    Retype(d, Dlg::kDecimalsId, u"5");
    ui::Click(GetDlgItem(d, IDOK));
  });
  Dlg dialog(Owner(), 2, HostData(), settings);
  EXPECT_EQ(dialog.Execute(), IDOK);
  EXPECT_EQ(settings.parameter, 12);
  EXPECT_EQ(settings.decimals, 5.0f);
  EXPECT_EQ(settings.loopSource.id, loops.id);
  EXPECT_EQ(settings.pvaSource.id, pva.id);
  auto vch = [](std::int32_t id) {
    std::u16string name = u"vch";
    for (char c : std::to_string(id)) name.push_back(static_cast<char16_t>(c));
    return name;
  };
  EXPECT_EQ(std::u16string(settings.loopSourceName.View()), vch(loops.id));
  EXPECT_EQ(std::u16string(settings.pvaSourceName.View()), vch(pva.id));
}

}  // namespace
