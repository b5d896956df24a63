// The saline page: the bolus list in the volume channel's unit, the selection and its mean as Vp
// (and the page's own row writes, which leave the model as it is), rows beyond the list, the
// context menu (menu key, empty space, the clamp onto a monitor), Edit with its dialog and
// Delete with the commands they send, the cuvette step that must come first, and the analysed Vp
// of a generated saline bolus; pictures.
#include "workflow/saline_step.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "document/cuvette_saline_models.h"
#include "document/setting_ids.h"
#include "host/datadoc/data_document.h"
#include "host/host_data_document.h"
#include "host/host_documents.h"
#include "hostclient/document_class.h"
#include "hostclient/nearly_equal.h"
#include "hostclient/recording_interfaces.h"
#include "platform/base/utf.h"
#include "platform/theme/uxtheme.h"
#include "platform/win/gdi/gdi.h"
#include "platform/win/user/commctrl.h"
#include "platform/win/user/controls.h"
#include "platform/win/user/desktop.h"
#include "platform/win/user/modal_script.h"
#include "platform/win/user/text_fit.h"
#include "platform/win/user/ui_test.h"
#include "testsuite/module_calculations.h"
#include "testsuite/pvgen/pv_generator.h"
#include "workflow/tests/page_test_support.h"
#include "workflow/tests/step_page_fixture.h"

namespace {

using Cardyx::SalineStep;
using StepPageTesting::Bytes;
using StepPageTesting::CommandsOf;
using StepPageTesting::ControlText;
using StepPageTesting::StepPageTest;
using StepPageTesting::TakeBalloonTitles;

class SalineStepTest : public StepPageTest {
 protected:
  void SetUp() override {
    StepPageTest::SetUp();
    sw::test::ResetScripts();
  }
  void TearDown() override {
    EXPECT_EQ(sw::test::PendingScripts(), 0u);
    StepPageTest::TearDown();
  }
  // The fixture's document is replaced by one on `recording` (pressure channel 0, volume 1),
  // outside the guided workflow.
  void Reopen(std::unique_ptr<HostDoc::DataDocument> recording, bool calculations = false) {
    Kiv::CloseModuleDocument(data_, doc_);
    data_->Release();
    data_ = calculations ? new Kiv::HostDataDocument(std::move(recording),
                                                     &TestSuite::ModuleCalculations())
                         : new Kiv::HostDataDocument(std::move(recording));
    ICustomDocument* made = nullptr;
    ASSERT_EQ(Kiv::OpenModuleDocument(classObject_, data_, &made), S_OK);
    doc_ = static_cast<Cardyx::CardyxDocument*>(made);
    Cardyx::ModelBaseNoTpl& setup = Model(Cardyx::kModelSetup);
    *setup.GetBoolSetting(Cardyx::kSettingGuidedWorkflow) = false;
    *setup.GetChannelSetting(Cardyx::kSettingPressureChannel) = 0;
    *setup.GetChannelSetting(Cardyx::kSettingVolumeChannel) = 1;
  }
  // A short flat recording whose volume channel is shown in litres with the host prefix code
  // `prefixCode` (6 micro, 7 milli) through a unit conversion, as after a volume calibration.
  void ReopenFlat(LONG prefixCode) {
    auto recording = std::make_unique<HostDoc::DataDocument>(0.001);
    recording->AddChannel(u"Pressure", u"mmHg");
    recording->AddChannel(u"Volume", u"mS");
    const int record = recording->AddRecord();
    recording->SetSamples(record, 0, std::vector<float>(10, 1.0f));
    recording->SetSamples(record, 1, std::vector<float>(10, 1.0f));
    Reopen(std::move(recording));
    data_->SetUnitsConversion(1, kUnitsAnyBlock, 1.0, 0.0, Kiv::HostUnit{u"L", prefixCode});
  }
  Cardyx::ModelBaseNoTpl& Saline() { return Model(Cardyx::kModelSalineCalib); }
  double Vp() { return Cardyx::ReadDouble(Saline(), Cardyx::kSettingParallelVolume); }
  Cardyx::IndexSet Selection() {
    return *Saline().GetIndexSetSetting(Cardyx::kSettingBolusSelection);
  }
  const Cardyx::BolusList& Boluses() { return *Saline().GetBolusListSetting(Cardyx::kSettingBoluses); }
  void SetBoluses(std::vector<double> litres) {
    Cardyx::BolusList list;
    Cardyx::ResizeBolusList(list, static_cast<std::int32_t>(litres.size()));
    for (std::size_t i = 0; i < litres.size(); ++i) list[i].value = litres[i];
    ASSERT_TRUE(Cardyx::SetBolusListSetting(Saline(), list));
    Saline().Commit();
  }
  HWND Open() {
    HWND page = Cardyx::SalineStepClass().Create(MakeRecordingPanel(320, 480), doc_);
    if (page) ShowWindow(page, SW_SHOW);
    return page;
  }
  static HWND List(HWND page) { return GetDlgItem(page, SalineStep::kBolusList); }
  static std::u16string RowText(HWND page, int row) {
    char16_t buffer[128] = {};
    LVITEMW item{};
    item.iSubItem = 0;
    item.pszText = buffer;
    item.cchTextMax = 128;
    SendMessageW(List(page), LVM_GETITEMTEXTW, static_cast<WPARAM>(row),
                 reinterpret_cast<LPARAM>(&item));
    return buffer;
  }
  // Sets a row's states as the list does for a user's click.
  static void SetRowState(HWND page, int row, UINT state, UINT mask) {
    LVITEMW item{};
    item.state = state;
    item.stateMask = mask;
    SendMessageW(List(page), LVM_SETITEMSTATE, static_cast<WPARAM>(row),
                 reinterpret_cast<LPARAM>(&item));
  }
  static bool RowSelected(HWND page, int row) {
    return (SendMessageW(List(page), LVM_GETITEMSTATE, static_cast<WPARAM>(row), LVIS_SELECTED) &
            LVIS_SELECTED) != 0;
  }
  static POINT RowCentre(HWND page, int row) {
    RECT r{LVIR_BOUNDS, 0, 0, 0};
    SendMessageW(List(page), LVM_GETITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&r));
    return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  }
  Kiv::Host& Host() { return *host_.operator->(); }
};

TEST_F(SalineStepTest, EntriesInMicrolitresAndTheMeanOfTheSelection) {
  ReopenFlat(6);
  SetBoluses({1e-5, 2e-5, 4e-5});
  HWND page = Open();
  ASSERT_NE(page, nullptr);
  ASSERT_EQ(SendMessageW(List(page), LVM_GETITEMCOUNT, 0, 0), 3);
  EXPECT_EQ(RowText(page, 0), u"10 \u00B5L");
  EXPECT_EQ(RowText(page, 1), u"20 \u00B5L");
  EXPECT_EQ(RowText(page, 2), u"40 \u00B5L");
  EXPECT_EQ(ControlText(page, SalineStep::kVpText), u"");
  // The single column spans the list.
  RECT client{};
  GetClientRect(List(page), &client);
  EXPECT_EQ(SendMessageW(List(page), LVM_GETCOLUMNWIDTH, 0, 0), client.right);
  // The list has the Explorer look.
  bool themed = false;
  for (const std::string& call : theme::CallLog()) themed |= call == "SetWindowTheme EXPLORER";
  EXPECT_TRUE(themed);

  ui::Click(List(page), RowCentre(page, 0));
  SetRowState(page, 1, LVIS_SELECTED, LVIS_SELECTED);
  EXPECT_EQ(Selection(), (Cardyx::IndexSet{0, 1}));
  EXPECT_TRUE(NearlyEqual(Vp(), 1.5e-5)) << Vp();
  EXPECT_EQ(ControlText(page, SalineStep::kVpText), u"Parallel Conductance: 15 \u00B5L");
  WritePicture(GetParent(page), "saline_step_two_selected");

  SetRowState(page, -1, 0, LVIS_SELECTED);
  EXPECT_TRUE(Selection().empty());
  EXPECT_TRUE(Cardyx::IsEmptyNumberBits(Vp()));
  EXPECT_EQ(ControlText(page, SalineStep::kVpText), u"");
}

TEST_F(SalineStepTest, TheModelsSelectionIsShownWithoutBeingWrittenBack) {
  ReopenFlat(6);
  SetBoluses({1e-5, 2e-5, 4e-5});
  HWND page = Open();
  ASSERT_NE(page, nullptr);
  // A selection and a Vp that is not its mean, committed by someone else.
  ASSERT_TRUE(Cardyx::SetBolusSelectionSetting(Saline(), Cardyx::IndexSet{0, 2}));
  ASSERT_TRUE(Cardyx::SetParallelConductanceSetting(Saline(), 7e-6));
  ASSERT_TRUE(Saline().Commit());
  EXPECT_TRUE(RowSelected(page, 0));
  EXPECT_FALSE(RowSelected(page, 1));
  EXPECT_TRUE(RowSelected(page, 2));
  EXPECT_EQ(Selection(), (Cardyx::IndexSet{0, 2}));
  EXPECT_EQ(Vp(), 7e-6);
  EXPECT_FALSE(Saline().HasSnapshot());
}

TEST_F(SalineStepTest, SelectedRowsBeyondTheListGiveNoValue) {
  ReopenFlat(6);
  SetBoluses({1e-5});
  HWND page = Open();
  ASSERT_NE(page, nullptr);
  // The list shows more rows than the model holds (as between a shrink and its notification).
  SendMessageW(List(page), LVM_SETITEMCOUNT, 3, 0);
  SetRowState(page, 2, LVIS_SELECTED, LVIS_SELECTED);
  EXPECT_EQ(Selection(), (Cardyx::IndexSet{2}));
  EXPECT_TRUE(Cardyx::IsEmptyNumberBits(Vp()));
  EXPECT_EQ(RowText(page, 2), u"");
}

TEST_F(SalineStepTest, EditInMillilitresSendsTheCommandAndTheEntryChanges) {
  ReopenFlat(7);
  SetBoluses({1e-5, 2e-5});
  HWND page = Open();
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(RowText(page, 1), u"0.02 mL");
  ui::Click(List(page), RowCentre(page, 1));

  std::vector<bool> okStates;
  std::u16string shownValue, shownUnit;
  sw::test::OnModal(143, [&](HWND dialog) {
    char16_t text[64] = {};
    GetWindowTextW(GetDlgItem(dialog, Cardyx::EditBolusDlg::kValueEdit), text, 64);
    shownValue = text;
    GetWindowTextW(GetDlgItem(dialog, Cardyx::EditBolusDlg::kUnitText), text, 64);
    shownUnit = text;
    HWND edit = GetDlgItem(dialog, Cardyx::EditBolusDlg::kValueEdit);
    HWND ok = GetDlgItem(dialog, IDOK);
    okStates.push_back(IsWindowEnabled(ok) != FALSE);
    SetFocus(edit);
    SendMessageW(edit, EM_SETSEL, 0, -1);
    ui::Char(u'\b');
    okStates.push_back(IsWindowEnabled(ok) != FALSE);
    ui::Type(edit, u"abc");
    okStates.push_back(IsWindowEnabled(ok) != FALSE);
    SendMessageW(edit, EM_SETSEL, 0, -1);
    ui::Type(edit, u"0.03");
    okStates.push_back(IsWindowEnabled(ok) != FALSE);
    WritePicture(dialog, "saline_edit_bolus_dialog");
    ui::Click(ok);
  });
  sw::test::AnswerPopupMenu(SalineStep::kEditCommand);
  const std::size_t mark = Host().Deliveries().size();
  ui::RightClick(List(page), RowCentre(page, 1));
  sw::PumpUntilIdle();
  EXPECT_EQ(shownValue, u"0.02");
  EXPECT_EQ(shownUnit, u"mL");
  EXPECT_EQ(okStates, (std::vector<bool>{true, false, false, true}));
  const auto sent = CommandsOf(Host(), mark, 285);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].flags, 0u);
  EXPECT_EQ(sent[0].payload, Bytes(std::int32_t{50}, std::int32_t{2}, 0.03));
  EXPECT_TRUE(NearlyEqual(Boluses()[1].value, 3e-5)) << Boluses()[1].value;
  EXPECT_EQ(RowText(page, 1), u"0.03 mL");
  EXPECT_EQ(Selection(), (Cardyx::IndexSet{1}));
}

TEST_F(SalineStepTest, DeletingTheOnlyEntryEmptiesEverythingAndUnticksTheBox) {
  ReopenFlat(6);
  SetBoluses({1e-5});
  HWND page = Open();
  ASSERT_NE(page, nullptr);
  ui::Click(List(page), RowCentre(page, 0));
  ASSERT_TRUE(NearlyEqual(Vp(), 1e-5));
  ui::Click(GetDlgItem(page, SalineStep::kApplyBox));
  ASSERT_TRUE(Cardyx::ReadBool(Saline(), Cardyx::kSettingSalineApplied));

  sw::test::AnswerPopupMenu(SalineStep::kDeleteCommand);
  const std::size_t mark = Host().Deliveries().size();
  ui::RightClick(List(page), RowCentre(page, 0));
  sw::PumpUntilIdle();
  const auto sent = CommandsOf(Host(), mark, 282);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].payload, Bytes(std::int32_t{2}, std::int32_t{1}));
  EXPECT_TRUE(Boluses().empty());
  EXPECT_EQ(SendMessageW(List(page), LVM_GETITEMCOUNT, 0, 0), 0);
  EXPECT_TRUE(Selection().empty());
  EXPECT_TRUE(Cardyx::IsEmptyNumberBits(Vp()));
  EXPECT_FALSE(Cardyx::ReadBool(Saline(), Cardyx::kSettingSalineApplied));
  EXPECT_EQ(IsDlgButtonChecked(page, SalineStep::kApplyBox), BST_UNCHECKED);
}

TEST_F(SalineStepTest, TheMenuNeedsAFocusedRowOrAPointAndActsOnTheFocusedRow) {
  ReopenFlat(6);
  SetBoluses({1e-5, 2e-5});
  HWND page = Open();
  ASSERT_NE(page, nullptr);
  const LPARAM menuKey = MAKELPARAM(0xFFFF, 0xFFFF);
  // The menu key without a focused row: no menu.
  SendMessageW(page, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(List(page)), menuKey);
  EXPECT_TRUE(sw::test::PopupMenuLog().empty());

  // Row 0 focused; a right-click below the rows shows the menu, and Delete acts on row 0.
  ui::Click(List(page), RowCentre(page, 0));
  RECT client{};
  GetClientRect(List(page), &client);
  sw::test::AnswerPopupMenu(SalineStep::kDeleteCommand);
  std::size_t mark = Host().Deliveries().size();
  ui::RightClick(List(page), POINT{client.right / 2, client.bottom - 2});
  sw::PumpUntilIdle();
  ASSERT_EQ(sw::test::PopupMenuLog().size(), 1u);
  const auto& shown = sw::test::PopupMenuLog()[0];
  ASSERT_EQ(shown.items.size(), 2u);
  EXPECT_EQ(shown.items[0].text, u"&Edit");
  EXPECT_EQ(shown.items[1].text, u"&Delete");
  EXPECT_EQ(shown.owner, page);
  auto sent = CommandsOf(Host(), mark, 282);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].payload, Bytes(std::int32_t{2}, std::int32_t{1}));
  ASSERT_EQ(Boluses().size(), 1u);
  EXPECT_EQ(Boluses()[0].value, 2e-5);

  // The menu key at the focused row: the menu at its centre, in screen coordinates.
  ui::Click(List(page), RowCentre(page, 0));
  sw::test::AnswerPopupMenu(0);
  SendMessageW(page, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(List(page)), menuKey);
  ASSERT_EQ(sw::test::PopupMenuLog().size(), 2u);
  POINT centre = RowCentre(page, 0);
  ClientToScreen(List(page), &centre);
  EXPECT_EQ(sw::test::PopupMenuLog()[1].x, centre.x);
  EXPECT_EQ(sw::test::PopupMenuLog()[1].y, centre.y);

  // A point left of every monitor is moved onto the nearest monitor's work area.
  sw::test::AnswerPopupMenu(0);
  SendMessageW(page, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(List(page)), MAKELPARAM(-300, 100));
  ASSERT_EQ(sw::test::PopupMenuLog().size(), 3u);
  MONITORINFO info{};
  info.cbSize = sizeof info;
  GetMonitorInfoW(MonitorFromPoint(POINT{-300, 100}, MONITOR_DEFAULTTONEAREST), &info);
  EXPECT_EQ(sw::test::PopupMenuLog()[2].x, info.rcWork.left);
  EXPECT_EQ(sw::test::PopupMenuLog()[2].y, 100);
}

TEST_F(SalineStepTest, TheCuvetteStepComesFirstInTheSmallMammalWorkflow) {
  ReopenFlat(6);
  SetBoluses({1e-5});
  SetWorkflow(1);
  HWND page = Open();
  ASSERT_NE(page, nullptr);
  ui::Click(List(page), RowCentre(page, 0));
  TakeBalloonTitles();
  ui::Click(GetDlgItem(page, SalineStep::kApplyBox));
  EXPECT_EQ(TakeBalloonTitles(), std::vector<std::u16string>{u"Can't Apply Calibration"});
  EXPECT_EQ(std::u16string(Saline().GetStatus().message.c_str()),
            u"Complete the cuvette calibration step before applying saline calibration.");
  EXPECT_EQ(IsDlgButtonChecked(page, SalineStep::kApplyBox), BST_UNCHECKED);
  EXPECT_FALSE(Cardyx::ReadBool(Saline(), Cardyx::kSettingSalineApplied));
}

// A saline bolus: a steady left ventricle whose measured volume is k × V(t) + Vp, k rising by
// 0.0005 a beat as the saline raises the blood's conductivity. Every beat's
// measured end-diastolic and end-systolic volumes then lie on Ves = Vp (1 - b) + b Ved with
// b = ESV / EDV of the true volumes, which crosses Ves = Ved at Vp.
constexpr double kBolusVp = 25.0;  // uL

// `scaleStep` is the rise of k a beat; `offsetStep` moves the parallel volume instead (uL a beat,
// on samples rounded to 1/64 uL so that every beat's volumes differ by exact steps): then the
// end-systolic volumes follow the end-diastolic ones with a slope of exactly 1.
std::unique_ptr<HostDoc::DataDocument> SalineBolus(double scaleStep, double offsetStep = 0.0) {
  Cardyx::PvGen::Parameters p;
  p.durationS = 6.0;
  p.heartRateBpm = 600.0;  // 100 samples a beat: every beat is sampled at the same phases
  p.pvEnd = p.pvStart;  // no occlusion: the true loop stays the same
  p.pressureNoise = p.volumeNoise = 0.0;
  p.ecgColumn = false;
  Cardyx::PvGen::Recording r = Cardyx::PvGen::Generate(p);
  // k steps once a beat, in late filling (70 ms after the onset of contraction), so that each
  // loop is the true loop scaled by its own k.
  for (std::size_t i = 0; i < r.volume.size(); ++i) {
    const double t = static_cast<double>(i) * r.sampleIntervalS;
    int beat = 0;
    for (const Cardyx::PvGen::BeatTruth& b : r.beats)
      if (b.onsetS + 0.070 <= t) beat = b.index + 1;
    const double k = 1.0 + scaleStep * beat;
    if (offsetStep != 0.0)
      r.volume[i] = static_cast<float>(std::round(r.volume[i] * 64.0) / 64.0 + kBolusVp +
                                       offsetStep * beat);
    else
      r.volume[i] = static_cast<float>(k * r.volume[i] + kBolusVp);
  }
  auto recording = std::make_unique<HostDoc::DataDocument>(r.sampleIntervalS);
  recording->AddChannel(u"Pressure", u"mmHg");
  // With the offset steps the volumes are written in litres, so that no prefix scales them.
  recording->AddChannel(u"Volume", offsetStep != 0.0 ? u"L" : u"uL");
  const int record = recording->AddRecord();
  recording->SetSamples(record, 0, r.pressure);
  recording->SetSamples(record, 1, r.volume);
  return recording;
}

TEST_F(SalineStepTest, AnalysingABolusOffersItsParallelConductance) {
  Reopen(SalineBolus(0.0005), true);
  data_->SetUnitsConversion(1, kUnitsAnyBlock, 1.0, 0.0, Kiv::HostUnit{u"L", 6});  // shown in µL
  *Model(Cardyx::kModelSetup).GetIntSetting(Cardyx::kSettingAnalysisRegion) = 1;  // whole channel
  HWND page = Open();
  ASSERT_NE(page, nullptr);
  // The Add button as the picture shows it: its caption's strokes near black (the text colour)
  // while enabled, none darker than the grey text colour while disabled, whichever state it was
  // painted in before. The button's own frame is no darker than that grey.
  const auto expectAddDrawn = [&](bool enabled) {
    const gdi::Surface picture = sw::RenderWindow(GetDlgItem(page, SalineStep::kAddButton));
    const auto dark = [](COLORREF c) {
      return GetRValue(c) < 0x50 && GetGValue(c) < 0x50 && GetBValue(c) < 0x50;
    };
    ASSERT_GT(GetRValue(GetSysColor(COLOR_GRAYTEXT)), 0x50);
    int strokes = 0;
    for (int y = 0; y < picture.height; ++y)
      for (int x = 0; x < picture.width; ++x) strokes += dark(picture.ColorAt(x, y));
    EXPECT_EQ(strokes > 0, enabled) << strokes << " pixels near black";
  };
  EXPECT_EQ(ControlText(page, SalineStep::kAnalyzedText), u"Nothing to add");
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(page, SalineStep::kAddButton)));
  expectAddDrawn(false);

  std::size_t mark = Host().Deliveries().size();
  ui::Click(GetDlgItem(page, SalineStep::kAnalyzeButton));
  ASSERT_EQ(CommandsOf(Host(), mark, 257).size(), 1u);
  const std::u16string shown = ControlText(page, SalineStep::kAnalyzedText);
  ASSERT_EQ(shown.rfind(u"Analyzed: ", 0), 0u) << std::string(shown.begin(), shown.end());
  ASSERT_EQ(shown.substr(shown.size() - 3), u" \u00B5L");
  const double value = std::stod(std::string(shown.begin() + 10, shown.end() - 3));
  EXPECT_NEAR(value, kBolusVp, 0.01 * kBolusVp) << std::string(shown.begin(), shown.end());
  EXPECT_TRUE(IsWindowEnabled(GetDlgItem(page, SalineStep::kAddButton)));
  expectAddDrawn(true);
  WritePicture(GetParent(page), "saline_step_analysed");

  mark = Host().Deliveries().size();
  ui::Click(GetDlgItem(page, SalineStep::kAddButton));
  ASSERT_EQ(CommandsOf(Host(), mark, 281).size(), 1u);
  ASSERT_EQ(Boluses().size(), 1u);
  EXPECT_EQ(Selection(), (Cardyx::IndexSet{0}));

  // While the host samples there is nothing to add after the next data change.
  data_->Document().StartSampling(0, 100);
  doc_->AddChangeFlags(1);
  doc_->NotifyViews();
  EXPECT_EQ(ControlText(page, SalineStep::kAnalyzedText), u"Nothing to add");
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(page, SalineStep::kAddButton)));
  expectAddDrawn(false);
  data_->Document().EndSampling(0);
}

TEST_F(SalineStepTest, ASlopeOfOneLeavesNothingToAdd) {
  Reopen(SalineBolus(0.0, 1.0 / 64.0), true);
  *Model(Cardyx::kModelSetup).GetIntSetting(Cardyx::kSettingAnalysisRegion) = 1;
  HWND page = Open();
  ASSERT_NE(page, nullptr);
  ui::Click(GetDlgItem(page, SalineStep::kAnalyzeButton));
  double intercept = 0, slope = 0, r2 = 0;
  ASSERT_TRUE(doc_->Results().FitSalineLine(intercept, slope, r2));
  ASSERT_TRUE(NearlyEqual(slope, 1.0)) << slope - 1.0;
  EXPECT_EQ(ControlText(page, SalineStep::kAnalyzedText), u"Nothing to add");
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(page, SalineStep::kAddButton)));
}


// The page in a workflow panel at its narrow widths: about 240 px at 96 DPI and 380 at 144, as
// the workflow pane in its 280 px frame (420 at 144 DPI) gives it less the panels' margins and
// the scroll bar, and a 320 px panel at 144 DPI, narrower than the page's template. Every
// control shown stays within the page and covers no other, every text is whole or left out,
// and a click at the Analyze button's centre, as a user's, analyses.
TEST_F(SalineStepTest, AtNarrowPanelWidthsEveryControlIsInsideAndAnalyzeTakesAClick) {
  OfferPage(&Cardyx::SalineStepClass());
  HMONITOR primary = sw::Monitors().front();
  const sw::MonitorSpec original = *sw::GetMonitorSpec(primary);
  const struct {
    UINT dpi;
    int width;
  } cases[] = {{96, 240}, {96, 200}, {144, 380}, {144, 320}, {144, 280}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " px at " + std::to_string(c.dpi) + " DPI");
    sw::MonitorSpec spec = original;
    spec.dpi_x = spec.dpi_y = c.dpi;
    sw::SetMonitorSpec(primary, spec);
    Reopen(SalineBolus(0.0005), true);
    data_->SetUnitsConversion(1, kUnitsAnyBlock, 1.0, 0.0, Kiv::HostUnit{u"L", 6});
    *Model(Cardyx::kModelSetup).GetIntSetting(Cardyx::kSettingAnalysisRegion) = 1;
    QorControls::Accordion& panel = MakePanel(SalineStep::kStepId, c.width);
    HWND page = Expand(panel);
    ASSERT_NE(page, nullptr);
    RECT outer{};
    GetWindowRect(panel, &outer);
    SetWindowPos(frame_, nullptr, 0, 0, outer.right - outer.left, outer.bottom - outer.top,
                 SWP_NOMOVE | SWP_NOZORDER);
    RECT client{};
    GetClientRect(page, &client);
    EXPECT_EQ(client.right, c.width);
    std::vector<std::pair<int, RECT>> shown;
    for (HWND child = GetWindow(page, GW_CHILD); child != nullptr;
         child = GetWindow(child, GW_HWNDNEXT)) {
      if (!IsWindowVisible(child)) continue;
      RECT r{};
      GetWindowRect(child, &r);
      MapWindowPoints(nullptr, page, reinterpret_cast<POINT*>(&r), 2);
      const int id = GetDlgCtrlID(child);
      EXPECT_GE(r.left, 0) << id;
      EXPECT_LE(r.right, client.right) << id;
      for (const auto& [other, o] : shown)
        EXPECT_FALSE(r.left < o.right && o.left < r.right && r.top < o.bottom && o.top < r.bottom)
            << id << " over " << other;
      shown.emplace_back(id, r);
    }
    for (const sw::TextFit& fit : sw::ClippedTexts(page, true))
      ADD_FAILURE() << "control " << fit.id << " needs " << fit.needed.cx << " x "
                    << fit.needed.cy << " px, has " << fit.room.cx << " x " << fit.room.cy;
    const std::size_t mark = Host().Deliveries().size();
    ui::Click(GetDlgItem(page, SalineStep::kAnalyzeButton));
    EXPECT_EQ(CommandsOf(Host(), mark, 257).size(), 1u);
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(page, SalineStep::kAddButton)))
        << Utf16ToUtf8(ControlText(page, SalineStep::kAnalyzedText));
    WritePicture(frame_, "saline_step_narrow_" + std::to_string(c.width) + "_" +
                             std::to_string(c.dpi) + "dpi");
    panels_.clear();
    DestroyWindow(frame_);
    frame_ = nullptr;
  }
  sw::SetMonitorSpec(primary, original);
}

}  // namespace

namespace {

// The list's rows whole or not at all, at 96 and 144 DPI: a value with a short unit is shown
// with it; with a unit text too long for the column, the value alone; in a column narrower than
// the value, nothing. No row is ever drawn cut with the list's ellipsis. The texts are those the
// list draws, read from its drawing calls.
TEST_F(SalineStepTest, ARowIsShownWholeOrNotAtAll) {
  struct Case {
    const char* name;
    const char16_t* unit;  // litres, shown with the micro prefix
    int listWidth;         // 0: the page's own
    std::vector<std::u16string> rows;
  };
  const std::u16string longUnit = u"L per beat of the left ventricle at rest, by hypertonic saline";
  const Case cases[] = {
      {"ShortUnit", u"L", 0, {u"10 \u00B5L", u"2.5 \u00B5L"}},
      {"LongUnit", longUnit.c_str(), 0, {u"10", u"2.5"}},
      {"ColumnNarrowerThanTheValue", u"L", 12, {u"", u""}},
  };
  for (const UINT dpi : {96u, 144u}) {
    HMONITOR primary = sw::Monitors().front();
    sw::MonitorSpec spec = *sw::GetMonitorSpec(primary);
    const sw::MonitorSpec before = spec;
    spec.dpi_x = spec.dpi_y = dpi;
    sw::SetMonitorSpec(primary, spec);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(dpi) + " DPI");
      ReopenFlat(6);
      data_->SetUnitsConversion(1, kUnitsAnyBlock, 1.0, 0.0, Kiv::HostUnit{c.unit, 6});
      SetBoluses({1e-5, 2.5e-6});
      HWND page = Open();
      ASSERT_NE(page, nullptr);
      HWND list = List(page);
      if (c.listWidth > 0) {
        RECT r{};
        GetWindowRect(list, &r);
        SetWindowPos(list, nullptr, 0, 0, c.listWidth, r.bottom - r.top,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
      }
      WritePicture(GetParent(page),
                   std::string("saline_step_rows_") + c.name + "_" + std::to_string(dpi) + "dpi");
      std::vector<std::u16string> drawn;
      gdi::SetOpObserver([&](const gdi::Op& op, gdi::DcKind, const gdi::Surface*) {
        if (op.kind == gdi::OpKind::kText) drawn.push_back(op.text);
      });
      InvalidateRect(list, nullptr, TRUE);
      UpdateWindow(list);
      gdi::SetOpObserver(nullptr);
      for (const std::u16string& text : drawn)
        EXPECT_EQ(text.find(u'\u2026'), std::u16string::npos)
            << std::string(text.begin(), text.end());
      for (std::size_t row = 0; row < c.rows.size(); ++row) {
        EXPECT_EQ(RowText(page, static_cast<int>(row)), c.rows[row]) << "row " << row;
        if (!c.rows[row].empty()) {
          EXPECT_NE(std::find(drawn.begin(), drawn.end(), c.rows[row]), drawn.end())
              << "row " << row << " is not drawn";
        }
      }
      DestroyWindow(GetParent(page));
    }
    sw::SetMonitorSpec(primary, before);
  }
}

// The statics of the analysed Vp ("Analyzed: …") and the applied one ("Parallel Conductance: …")
// are whole on their one line at 96 and 144 DPI: with a short unit the value with its unit; with
// a unit text too long for the static the value alone (as the list's rows show it), and in a page
// too narrow even for that, nothing. No static wraps its text out of its box: what each draws is
// its text in one piece, inside the static's client area.
TEST_F(SalineStepTest, TheVpStaticsAreWholeOnTheirLineWithAnyUnit) {
  const std::u16string longUnit = u"L per beat of the left ventricle at rest, by hypertonic saline";
  struct Case {
    const char* name;
    std::u16string unit;
    bool unitShown;
  };
  const Case cases[] = {{"ShortUnit", u"L", true}, {"LongUnit", longUnit, false}};
  for (const UINT dpi : {96u, 144u}) {
    HMONITOR primary = sw::Monitors().front();
    sw::MonitorSpec spec = *sw::GetMonitorSpec(primary);
    const sw::MonitorSpec before = spec;
    spec.dpi_x = spec.dpi_y = dpi;
    sw::SetMonitorSpec(primary, spec);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(dpi) + " DPI");
      Reopen(SalineBolus(0.0005), true);
      data_->SetUnitsConversion(1, kUnitsAnyBlock, 1.0, 0.0, Kiv::HostUnit{c.unit.c_str(), 6});
      *Model(Cardyx::kModelSetup).GetIntSetting(Cardyx::kSettingAnalysisRegion) = 1;
      HWND page = Open();
      ASSERT_NE(page, nullptr);
      const auto press = [page](int id) {
        SendMessageW(page, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(page, id)));
      };
      press(SalineStep::kAnalyzeButton);
      ASSERT_TRUE(IsWindowEnabled(GetDlgItem(page, SalineStep::kAddButton)))
          << Utf16ToUtf8(ControlText(page, SalineStep::kAnalyzedText));
      press(SalineStep::kAddButton);
      ASSERT_EQ(Boluses().size(), 1u);
      WritePicture(GetParent(page),
                   std::string("saline_step_vp_") + c.name + "_" + std::to_string(dpi) + "dpi");
      // Each static's text as drawn: one text call, the static's whole text inside its client area.
      const auto drawnWhole = [&](int id) {
        HWND control = GetDlgItem(page, id);
        const std::u16string text = ControlText(page, id);
        std::vector<gdi::Op> drawn;
        gdi::SetOpObserver([&](const gdi::Op& op, gdi::DcKind, const gdi::Surface*) {
          if (op.kind == gdi::OpKind::kText && !op.text.empty()) drawn.push_back(op);
        });
        InvalidateRect(control, nullptr, TRUE);
        UpdateWindow(control);
        gdi::SetOpObserver(nullptr);
        RECT client{};
        GetClientRect(control, &client);
        if (text.empty()) {
          EXPECT_TRUE(drawn.empty()) << id;
          return;
        }
        ASSERT_EQ(drawn.size(), 1u) << id << ": " << Utf16ToUtf8(text);
        EXPECT_EQ(drawn[0].text, text) << id;
        EXPECT_LE(drawn[0].rect.right - drawn[0].rect.left, client.right - client.left)
            << Utf16ToUtf8(text);
      };
      for (const auto& [id, prefix] : {std::pair{int(SalineStep::kAnalyzedText), u"Analyzed: "},
                                       {int(SalineStep::kVpText), u"Parallel Conductance: "}}) {
        const std::u16string text = ControlText(page, id);
        ASSERT_EQ(text.rfind(prefix, 0), 0u) << Utf16ToUtf8(text);
        EXPECT_EQ(text.find(u"\u00B5L") != std::u16string::npos, c.unitShown) << Utf16ToUtf8(text);
        // The value stands whole after the prefix: a number, nothing cut.
        const std::u16string rest = text.substr(std::u16string(prefix).size());
        const std::string value = Utf16ToUtf8(rest.substr(0, rest.find(u' ')));
        EXPECT_NEAR(std::stod(value), kBolusVp, 0.01 * kBolusVp) << Utf16ToUtf8(text);
        drawnWhole(id);
      }
      // A page narrower than either text: each static whole or empty.
      SetWindowPos(page, nullptr, 0, 0, 90, 480, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
      for (const int id : {int(SalineStep::kAnalyzedText), int(SalineStep::kVpText)}) {
        HWND control = GetDlgItem(page, id);
        RECT client{};
        GetClientRect(control, &client);
        const std::u16string text = ControlText(page, id);
        EXPECT_LE(Cardyx::TextWidth(control, text), client.right - client.left)
            << Utf16ToUtf8(text);
        drawnWhole(id);
      }
      DestroyWindow(GetParent(page));
    }
    sw::SetMonitorSpec(primary, before);
  }
}

// More boluses than the list's height holds: a vertical scroll bar appears, and the newest
// selected row (the one an Add selects, whose value the page reads as Vp) is scrolled into view
// and drawn, at 96 and 144 DPI; the bar's messages and the wheel move the rows. Fewer rows than
// the list holds: no bar. The rows drawn are read from the list's drawing calls.
TEST_F(SalineStepTest, TheListScrollsToItsNewestSelectedRow) {
  struct Case {
    int rows;     // entries in the list (10, 20, … µL)
    bool scrolls;  // the list holds three whole rows at 96 DPI, four at 144
  };
  const Case cases[] = {{1, false}, {3, false}, {5, true}, {9, true}};
  for (const UINT dpi : {96u, 144u}) {
    HMONITOR primary = sw::Monitors().front();
    sw::MonitorSpec spec = *sw::GetMonitorSpec(primary);
    const sw::MonitorSpec before = spec;
    spec.dpi_x = spec.dpi_y = dpi;
    sw::SetMonitorSpec(primary, spec);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::to_string(c.rows) + " rows at " + std::to_string(dpi) + " DPI");
      ReopenFlat(6);
      HWND page = Open();
      ASSERT_NE(page, nullptr);
      HWND list = List(page);
      auto drawnRows = [&] {
        std::vector<std::u16string> drawn;
        gdi::SetOpObserver([&](const gdi::Op& op, gdi::DcKind, const gdi::Surface*) {
          if (op.kind == gdi::OpKind::kText) drawn.push_back(op.text);
        });
        InvalidateRect(list, nullptr, TRUE);
        UpdateWindow(list);
        gdi::SetOpObserver(nullptr);
        return drawn;
      };
      auto rowText = [](int row) {
        const std::string digits = std::to_string(10 * (row + 1));
        return std::u16string(digits.begin(), digits.end()) + u" \u00B5L";
      };
      auto shown = [&](int row) {
        const std::vector<std::u16string> drawn = drawnRows();
        RECT client{}, r{LVIR_BOUNDS, 0, 0, 0};
        GetClientRect(list, &client);
        SendMessageW(list, LVM_GETITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&r));
        return std::find(drawn.begin(), drawn.end(), rowText(row)) != drawn.end() && r.top >= 0 &&
               r.bottom <= client.bottom;
      };
      // The boluses come one by one, each selected as an Add selects it.
      for (int n = 1; n <= c.rows; ++n) {
        std::vector<double> litres;
        for (int i = 0; i < n; ++i) litres.push_back(1e-5 * (i + 1));
        SetBoluses(litres);
        ASSERT_TRUE(Cardyx::SetBolusSelectionSetting(Saline(), Cardyx::IndexSet{n - 1}));
        ASSERT_TRUE(Saline().Commit());
        EXPECT_TRUE(shown(n - 1)) << "the newest of " << n << " rows is not in view";
      }
      EXPECT_EQ((GetWindowLongW(list, GWL_STYLE) & WS_VSCROLL) != 0, c.scrolls);
      // The pane painted whole, children after their parents, as a user would see it.
      RedrawWindow(GetParent(page), nullptr, nullptr,
                   RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
      WritePicture(GetParent(page), "saline_step_list_" + std::to_string(c.rows) + "_rows_" +
                                        std::to_string(dpi) + "dpi");
      // The first row, by the bar and by the wheel, and back to the last.
      SendMessageW(list, WM_VSCROLL, SB_TOP, 0);
      EXPECT_TRUE(shown(0));
      SendMessageW(list, WM_VSCROLL, SB_BOTTOM, 0);
      EXPECT_TRUE(shown(c.rows - 1));
      SendMessageW(list, WM_MOUSEWHEEL, MAKEWPARAM(0, 120 * 10), 0);
      EXPECT_TRUE(shown(0));
      SendMessageW(list, WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-120 * 10)), 0);
      EXPECT_TRUE(shown(c.rows - 1));
      // The bar's thumb: the rows in view out of all of them.
      SCROLLINFO si{sizeof si, SIF_ALL, 0, 0, 0, 0, 0};
      GetScrollInfo(list, SB_VERT, &si);
      if (c.scrolls) {
        EXPECT_EQ(si.nMax, c.rows - 1);
        EXPECT_EQ(si.nPos + static_cast<int>(si.nPage), c.rows);
      }
      DestroyWindow(GetParent(page));
    }
    sw::SetMonitorSpec(primary, before);
  }
}

}  // namespace
