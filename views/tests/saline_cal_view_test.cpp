// The saline calibration view over hand-made loops without parallel volume and over the analysed
// bundled recording: the analysed Vp and its lines, Apply and its refusals, the enable box, the
// applied Vp edit, workflow mode with its help topics, the bands' layout and the pictures.
#include "views/saline_cal_view.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "controls/bmp_txt_button.h"
#include "document/model_base.h"
#include "document/setting_ids.h"
#include "document/setting_values.h"
#include "foundation/special_numbers.h"
#include "graph/plotter.h"
#include "host/host_data_document.h"
#include "hostclient/channel_calc_helpers.h"
#include "hostclient/command_messages.h"
#include "platform/base/utf.h"
#include "platform/owl/controls.h"
#include "platform/win/kernel/locale_record.h"
#include "platform/win/user/desktop.h"
#include "platform/win/user/modal_script.h"
#include "platform/win/user/text_fit.h"
#include "platform/win/user/ui_test.h"
#include "platform/win/user/window_dc.h"
#include "views/loop_view.h"
#include "views/tests/hand_results.h"
#include "views/tests/view_fixture.h"

// The file's own namespace: its helpers and using-directives stay out of the other test files
// compiled with it in one unity batch.
namespace saline_cal_view_test {

namespace {

using namespace Cardyx;
using ViewTesting::HandLoop;
using ViewTesting::HandResults;

// Loops whose events without parallel volume lie at the given (Ved, Ves) in µL (stored in
// litres, the volume channel's base unit).
std::vector<HandLoop> NoVpLoops(const std::vector<std::pair<double, double>>& points) {
  std::vector<HandLoop> loops;
  for (const auto& [ved, ves] : points) {
    HandLoop l;
    l.ved = (ved + 5) * 1e-6, l.ves = (ves + 5) * 1e-6, l.pes = 50, l.ped = 5;
    l.noVpVed = ved * 1e-6, l.noVpVes = ves * 1e-6;
    loops.push_back(l);
  }
  return loops;
}

std::u16string Text(HWND window) {
  const int n = GetWindowTextLengthW(window);
  std::u16string s(static_cast<std::size_t>(n) + 1, u'\0');
  GetWindowTextW(window, s.data(), n + 1);
  s.resize(static_cast<std::size_t>(n));
  return s;
}

class SalineViewTest : public ViewTesting::ViewTest {
 protected:
  void SetUp() override {
    ViewTest::SetUp();
    Prepare();
  }
  // The volume channel shows microlitres (prefix code 6) of its base unit, litres.
  void Prepare() {
    data_->SetUnitsConversion(1, 0x7FFFFFFE, 1.0, 0.0, {u"L", 6});
    SetSetupChannels(0, 1);
    SetSettingValue<SettingType::kBool>(Model(kModelSetup), kSettingGuidedWorkflow, false);
    Model(kModelSetup).Commit();
  }
  CardyxSalineCalGraphView* Open(CardyxData* results = nullptr, int width = 600,
                                 int height = 420) {
    auto* view = new CardyxSalineCalGraphView(Parent(), nullptr, nullptr, HostDocument(), nullptr);
    view->Attr.Style |= WS_CHILD | WS_VISIBLE;
    view->Attr.W = width;
    view->Attr.H = height;
    if (results != nullptr) view->SetResultsModel(results);
    EXPECT_TRUE(view->Create());
    sw::PumpUntilIdle();
    return view;
  }
  ModelBaseNoTpl& Model(int id) { return *doc_->GetModel(id); }
  HWND Child(CardyxSalineCalGraphView* view, int id) { return GetDlgItem(view->GetHandle(), id); }
  bool HasIdentityPlotter(CardyxSalineCalGraphView* view) {
    MGraph1::Graph2DDrawer& engine = view->Graph()->Engine();
    for (std::size_t i = 0; i < engine.PlotterCount(); ++i)
      if (engine.GetPlotter(i)->SeriesId() == kIdentityLinePlotId) {
        EXPECT_EQ(engine.GetPlotter(i)->LinePattern(), PS_DOT);
        return true;
      }
    return false;
  }
  void ClickButton(CardyxSalineCalGraphView* view, int id) {
    SendMessageW(view->GetHandle(), WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                 reinterpret_cast<LPARAM>(Child(view, id)));
    sw::PumpUntilIdle();
  }
};

// ---- the analysed Vp ----------------------------------------------------------------------------

TEST_F(SalineViewTest, AnalysedVpTextLinesAndAxes) {
  struct Case {
    const char* name;
    std::vector<std::pair<double, double>> points;
    bool online;
    const char16_t* text;
    bool identity, apply;
  };
  const Case cases[] = {
      // Ves = 0.5 Ved + 10 meets Ves = Ved at 10 / (1 − 0.5) = 20 µL.
      {"Crossing", {{30, 25}, {40, 30}}, false, u"Analyzed Vp = 20 \u00B5L", true, true},
      {"Parallel", {{30, 25}, {40, 35}}, false,
       u"Vp could not be calculated because lines are parallel", true, false},
      {"OneLoop", {{30, 25}}, false,
       u"Vp could not be calculated because there are not enough points", false, false},
      {"Online", {{30, 25}, {40, 30}}, true, u"Vp is not calculated online", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HandResults hand;
    if (c.online) {
      hand.settings.SetBool(kModelSetup, kSettingOnlineMode, true);
      hand.host.sampling = true;
    }
    hand.Load(NoVpLoops(c.points));
    auto* view = Open(&hand.model);
    EXPECT_EQ(Text(Child(view, kSalineVpTextId)), c.text);
    EXPECT_EQ(HasIdentityPlotter(view), c.identity);
    EXPECT_EQ(IsWindowEnabled(Child(view, kSalineApplyId)) != FALSE, c.apply);
    EXPECT_EQ(IsWindowVisible(Child(view, kSalineApplyId)) != FALSE, c.apply);
    EXPECT_EQ(view->GetFitPlotId(), c.online ? -1 : 4);
    if (std::string(c.name) == "Crossing") {
      EXPECT_NEAR(view->AnalysedVp(), 2e-5, 1e-18);
      // Both axis minima move down to Vp; the maxima stay the data's.
      float y0, y1, x0, x1;
      ASSERT_TRUE(view->GetDataExtents(y0, y1, x0, x1));
      EXPECT_EQ(x0, static_cast<float>(2e-5));
      EXPECT_EQ(y0, static_cast<float>(2e-5));
      EXPECT_EQ(x1, static_cast<float>(40e-6));
      EXPECT_EQ(y1, static_cast<float>(30e-6));
      // The identity line runs along Ves = Ved across the displayed range.
      std::int32_t count = 0;
      const MGraph1::GlyphRecord* glyphs = nullptr;
      ASSERT_TRUE(view->GetGlyphs(0, 0, kIdentityLinePlotId, &count, &glyphs));
      ASSERT_EQ(count, 1);
      EXPECT_EQ(glyphs[0].colour, RGB(175, 175, 182));
      EXPECT_EQ(glyphs[0].x, glyphs[0].y);
      EXPECT_EQ(glyphs[0].x2, glyphs[0].y2);
      WritePicture(view->GetHandle(), "saline_view_crossing");
    }
    delete view;
  }
}

// A plotter that cannot be allocated, a loop block's or the identity line's, removes every
// plotter added so far and says "Out of memory :(" under the view's name; what follows is added.
TEST_F(SalineViewTest, AFailedPlotterAllocationClearsTheGraphAndSaysSo) {
  HandResults hand;
  hand.Load(NoVpLoops({{30, 25}, {40, 30}}));
  auto* view = Open(&hand.model);
  MGraph1::Graph2DDrawer& engine = view->Graph()->Engine();
  ASSERT_EQ(engine.PlotterCount(), 3u);  // the loops' block, the fitted line, the identity line
  struct Case {
    int failing;
    std::size_t left;
    bool identity;
  };
  for (const Case& c : {Case{0, 2, true}, Case{2, 0, false}}) {
    SCOPED_TRACE(c.failing);
    const sw::test::MessageBoxRecord box = ViewTesting::RebuildWithFailedPlotter(*view, c.failing);
    EXPECT_EQ(engine.PlotterCount(), c.left);
    EXPECT_EQ(HasIdentityPlotter(view), c.identity);
    EXPECT_EQ(box.text, u"Out of memory :(");
    EXPECT_EQ(box.caption, view->GetViewName().ToStdString());
    EXPECT_EQ(box.flags, static_cast<UINT>(MB_ICONEXCLAMATION));
  }
  delete view;
}

// ---- applying -----------------------------------------------------------------------------------

TEST_F(SalineViewTest, ApplyStoresVpInLitresAndSwitchesTheCalibrationOn) {
  HandResults hand;
  hand.Load(NoVpLoops({{30, 25}, {40, 30}}));
  auto* view = Open(&hand.model);
  ModelBaseNoTpl& saline = Model(kModelSalineCalib);
  ClickButton(view, kSalineApplyId);
  EXPECT_NEAR(ReadDouble(saline, kSettingParallelVolume), 2e-5, 1e-18);
  EXPECT_TRUE(ReadBool(saline, kSettingSalineApplied));
  EXPECT_FALSE(saline.HasSnapshot());
  EXPECT_EQ(SendMessageW(Child(view, kSalineEnableId), BM_GETCHECK, 0, 0), BST_CHECKED);
  EXPECT_EQ(Text(Child(view, kSalineVpEditId)), u"20");
  EXPECT_TRUE(sw::test::MessageBoxLog().empty());
}

TEST_F(SalineViewTest, ARefusedApplyChangesNothing) {
  // A channel calculation on the volume channel: error 176, nothing applied.
  HandResults hand;
  hand.Load(NoVpLoops({{30, 25}, {40, 30}}));
  auto* view = Open(&hand.model);
  ModelBaseNoTpl& saline = Model(kModelSalineCalib);
  const double before = ReadDouble(saline, kSettingParallelVolume);
  ASSERT_TRUE(SetChannelCalculationText(doc_->RecordComponent(), Qor::String(u"ch1 * 2"),
                                        Qor::String(u"twice"), RecordChannelAddress(1)));
  sw::test::AnswerMessageBox(IDOK);
  ClickButton(view, kSalineApplyId);
  ASSERT_EQ(sw::test::MessageBoxLog().size(), 1u);
  EXPECT_EQ(sw::test::MessageBoxLog()[0].flags, static_cast<UINT>(MB_OK | MB_ICONERROR));
  EXPECT_FALSE(ReadBool(saline, kSettingSalineApplied));
  EXPECT_TRUE(IsEmptyNumberBits(before) ? IsEmptyNumberBits(ReadDouble(saline, 18))
                                        : ReadDouble(saline, 18) == before);
  // The box is unchecked again when enabling is refused.
  SendMessageW(Child(view, kSalineEnableId), BM_SETCHECK, BST_CHECKED, 0);
  sw::test::AnswerMessageBox(IDOK);
  ClickButton(view, kSalineEnableId);
  EXPECT_EQ(SendMessageW(Child(view, kSalineEnableId), BM_GETCHECK, 0, 0), BST_UNCHECKED);
  EXPECT_FALSE(ReadBool(saline, kSettingSalineApplied));
}

TEST_F(SalineViewTest, TheUnitQuestionAnsweredNoRefusesTheApply) {
  // A volume channel whose two records have different units objects.
  auto recording = std::make_unique<HostDoc::DataDocument>(0.001);
  recording->AddChannel(u"Pressure", u"mmHg");
  recording->AddChannel(u"Volume", u"uL");
  for (int r = 0; r < 2; ++r) {
    const int record = recording->AddRecord();
    for (int c = 0; c < 2; ++c) recording->SetSamples(record, c, std::vector<float>(10, 1.0f));
  }
  OpenDocument(std::move(recording));
  Prepare();
  data_->SetUnitsConversion(1, 1, 2.0, 0.0, {u"L", 6});
  HandResults hand;
  hand.Load(NoVpLoops({{30, 25}, {40, 30}}));
  auto* view = Open(&hand.model);
  sw::test::AnswerMessageBox(IDNO);
  ClickButton(view, kSalineApplyId);
  ASSERT_EQ(sw::test::MessageBoxLog().size(), 1u);
  EXPECT_EQ(sw::test::MessageBoxLog()[0].flags, static_cast<UINT>(MB_YESNO | MB_ICONQUESTION));
  EXPECT_FALSE(ReadBool(Model(kModelSalineCalib), kSettingSalineApplied));
  // Yes goes on.
  sw::test::AnswerMessageBox(IDYES);
  ClickButton(view, kSalineApplyId);
  EXPECT_TRUE(ReadBool(Model(kModelSalineCalib), kSettingSalineApplied));
}

TEST_F(SalineViewTest, EnablingWithoutVpStoresZeroFirst) {
  auto* view = Open();
  ModelBaseNoTpl& saline = Model(kModelSalineCalib);
  ASSERT_TRUE(std::isnan(ReadDouble(saline, kSettingParallelVolume)));
  SendMessageW(Child(view, kSalineEnableId), BM_SETCHECK, BST_CHECKED, 0);
  ClickButton(view, kSalineEnableId);
  EXPECT_EQ(ReadDouble(saline, kSettingParallelVolume), 0.0);
  EXPECT_TRUE(ReadBool(saline, kSettingSalineApplied));
  EXPECT_EQ(Text(Child(view, kSalineVpEditId)), u"0");
  // Unchecking switches the calibration off and keeps Vp.
  SendMessageW(Child(view, kSalineEnableId), BM_SETCHECK, BST_UNCHECKED, 0);
  ClickButton(view, kSalineEnableId);
  EXPECT_FALSE(ReadBool(saline, kSettingSalineApplied));
  EXPECT_EQ(ReadDouble(saline, kSettingParallelVolume), 0.0);
}

TEST_F(SalineViewTest, TypedVpIsStoredAtOnceAndTheEditFollowsOtherCommits) {
  auto* view = Open();
  ModelBaseNoTpl& saline = Model(kModelSalineCalib);
  HWND edit = Child(view, kSalineVpEditId);
  SetFocus(edit);
  ui::Type(edit, u"2");
  EXPECT_NEAR(ReadDouble(saline, kSettingParallelVolume), 2e-6, 1e-19);
  ui::Type(edit, u"5");
  EXPECT_NEAR(ReadDouble(saline, kSettingParallelVolume), 2.5e-5, 1e-18);
  ui::Type(edit, u".0");
  // 25.0 is stored as 2.5e-5 and the edit keeps what was typed.
  EXPECT_EQ(Text(edit), u"25.0");
  EXPECT_NEAR(ReadDouble(saline, kSettingParallelVolume), 2.5e-5, 1e-18);
  // The document applies Vp 15 µL: the box is checked and the edit shows 15.
  SetParallelConductanceSetting(saline, 1.5e-5);
  SetSettingValue<SettingType::kBool>(saline, kSettingSalineApplied, true);
  saline.Commit();
  sw::PumpUntilIdle();
  EXPECT_EQ(SendMessageW(Child(view, kSalineEnableId), BM_GETCHECK, 0, 0), BST_CHECKED);
  EXPECT_EQ(Text(edit), u"15");
  EXPECT_TRUE(IsWindowEnabled(edit));
}

// ---- workflow mode, help and layout --------------------------------------------------------------

TEST_F(SalineViewTest, WorkflowModeShowsOnlyTheGraphTheTextAndHelp) {
  HandResults hand;
  hand.Load(NoVpLoops({{30, 25}, {40, 30}}));
  auto* view = Open(&hand.model);
  EXPECT_EQ(view->GetHelpTopic().ToStdString(), u"pv_saline_calibration");
  SendMessageW(view->GetHandle(), WM_COMMAND, MAKEWPARAM(kGraphHelpButtonId, BN_CLICKED),
               reinterpret_cast<LPARAM>(view->HelpButton()->GetHandle()));
  ASSERT_FALSE(host_->HelpTopics().empty());
  EXPECT_EQ(host_->HelpTopics().back(), u"CardyxHelp::pv_saline_calibration");

  ModelBaseNoTpl& setup = Model(kModelSetup);
  SetSettingValue<SettingType::kBool>(setup, kSettingGuidedWorkflow, true);
  SetSettingValue<SettingType::kInt>(setup, kSettingWorkflowKind, 1);
  setup.Commit();
  view->UpdateControlStates();
  for (int id : {kSalineApplyId, kSalineEnableId, kSalineAppliedLabelId, kSalineVpEditId,
                 kSalineUnitId})
    EXPECT_FALSE(IsWindowVisible(Child(view, id))) << id;
  EXPECT_TRUE(IsWindowVisible(Child(view, kSalineVpTextId)));
  EXPECT_TRUE(IsWindowVisible(view->HelpButton()->GetHandle()));
  EXPECT_TRUE(IsWindowVisible(view->Graph()->GetHandle()));
  struct Kind {
    std::int32_t kind;
    const char16_t* topic;
  };
  for (const Kind& k : {Kind{1, u"pv_saline_calibration_small"},
                        Kind{2, u"pv_saline_calibration_large"}, Kind{3, u"pv_workflows"}}) {
    SetSettingValue<SettingType::kInt>(setup, kSettingWorkflowKind, k.kind);
    EXPECT_EQ(view->GetHelpTopic().ToStdString(), k.topic) << k.kind;
  }
}

TEST_F(SalineViewTest, BandsScaleWithTheDpi) {
  struct Case {
    UINT dpi;
    int top, bottom;
  };
  for (const Case& c : {Case{96, 35, 40}, Case{144, 52, 60}}) {
    SCOPED_TRACE(c.dpi);
    HMONITOR primary = sw::Monitors()[0];
    sw::MonitorSpec spec = *sw::GetMonitorSpec(primary);
    spec.dpi_x = spec.dpi_y = c.dpi;
    sw::SetMonitorSpec(primary, spec);
    HandResults hand;
    hand.Load(NoVpLoops({{30, 25}, {40, 30}}));
    auto* view = Open(&hand.model, 600, 420);
    const auto rect = [&](HWND w) {
      RECT r{};
      GetWindowRect(w, &r);
      MapWindowPoints(nullptr, view->GetHandle(), reinterpret_cast<POINT*>(&r), 2);
      return r;
    };
    const RECT graph = rect(view->Graph()->GetHandle());
    EXPECT_EQ(graph.top, c.top);
    EXPECT_EQ(graph.bottom, 420 - c.bottom);
    const RECT band = rect(Child(view, kSalineTopBandId));
    EXPECT_EQ(band.bottom - band.top, c.top);
    EXPECT_EQ(band.right - band.left, 600);
    // The Vp text starts at 65 px (× DPI / 96), Apply 15 px after it, centred in the band.
    const RECT text = rect(Child(view, kSalineVpTextId));
    EXPECT_EQ(text.left, c.dpi == 96 ? 65 : 97);
    const RECT apply = rect(Child(view, kSalineApplyId));
    EXPECT_EQ(apply.left, text.right + (c.dpi == 96 ? 15 : 22));
    EXPECT_EQ(apply.right - apply.left, c.dpi == 96 ? 64 : 96);
    // The bottom band: its background ends 27 px (× DPI / 96) above the bottom, the separator
    // one pixel above that, the check box 23 px above the bottom.
    const RECT lower = rect(Child(view, kSalineBottomBandId));
    EXPECT_EQ(lower.top, 420 - c.bottom);
    const RECT separator = rect(Child(view, kSalineSeparatorId));
    EXPECT_EQ(separator.top, 420 - (c.dpi == 96 ? 27 : 40) - 1);
    const RECT box = rect(Child(view, kSalineEnableId));
    EXPECT_EQ(box.top, 420 - (c.dpi == 96 ? 23 : 34));
    EXPECT_EQ(box.left, c.dpi == 96 ? 45 : 67);
    const RECT edit = rect(Child(view, kSalineVpEditId));
    EXPECT_EQ(edit.left, rect(Child(view, kSalineAppliedLabelId)).right);
    EXPECT_EQ(edit.right - edit.left, c.dpi == 96 ? 55 : 82);
    delete view;
  }
}

// At small sizes the top band (Vp text and Apply) is left out where the view's width cuts its
// text or where the graph would keep less than twice the band's height; the graph then takes
// the band's room, and it always reaches down to the bottom band. A view too low for even that
// gives the graph the bottom band's margin above its controls as well.
TEST_F(SalineViewTest, TheGraphTakesTheRoomOfALeftOutTopBand) {
  struct Case {
    int width, height;
  };
  for (UINT dpi : {96u, 144u}) {
    ViewTesting::SetPrimaryDpi(dpi);
    const int band = static_cast<int>(35 * dpi / 96.0);
    const int fullBottom = static_cast<int>(40 * dpi / 96.0);
    const int controls = static_cast<int>(27 * dpi / 96.0);
    for (const Case& c : {Case{200, 150}, Case{190, 170}, Case{260, 160}, Case{600, 100},
                          Case{400, 300}, Case{600, 420}}) {
      SCOPED_TRACE(std::to_string(dpi) + " dpi " + std::to_string(c.width) + "x" +
                   std::to_string(c.height));
      HandResults hand;
      hand.Load(NoVpLoops({{30, 25}, {40, 30}}));
      auto* view = Open(&hand.model, c.width, c.height);
      RECT graph{};
      GetWindowRect(view->Graph()->GetHandle(), &graph);
      MapWindowPoints(nullptr, view->GetHandle(), reinterpret_cast<POINT*>(&graph), 2);
      const bool textShown = IsWindowVisible(Child(view, kSalineVpTextId)) != 0;
      EXPECT_EQ(IsWindowVisible(Child(view, kSalineTopBandId)) != 0, textShown);
      if (!textShown) {
        EXPECT_FALSE(IsWindowVisible(Child(view, kSalineApplyId)));
      }
      const int bottom = c.height - fullBottom >= 2 * band ? fullBottom : controls + 1;
      if (c.height == 100) {
        EXPECT_EQ(bottom, controls + 1);
      }
      if (c.height >= 300) {
        EXPECT_EQ(bottom, fullBottom);
      }
      EXPECT_EQ(graph.bottom, c.height - bottom);
      // The separator stays right above the controls.
      RECT separator{};
      GetWindowRect(Child(view, kSalineSeparatorId), &separator);
      MapWindowPoints(nullptr, view->GetHandle(), reinterpret_cast<POINT*>(&separator), 2);
      EXPECT_EQ(separator.top, c.height - controls - 1);
      // Shown, the band keeps the graph at least twice its height below it; left out, the
      // graph starts at the view's top.
      EXPECT_EQ(graph.top, textShown ? band : 0);
      const int free = c.height - bottom;
      EXPECT_EQ(graph.bottom - graph.top, textShown ? free - band : free);
      if (textShown) {
        EXPECT_GE(graph.bottom - graph.top, 2 * band);
      }
      // The wide views keep the band; the view too low for it gives the graph its room.
      if (c.width >= 400 && c.height >= 300) {
        EXPECT_TRUE(textShown);
      }
      if (c.height == 100) {
        EXPECT_FALSE(textShown);
      }
      WritePicture(view->GetHandle(), "saline_small_" + std::to_string(dpi) + "_" +
                                          std::to_string(c.width) + "x" +
                                          std::to_string(c.height));
      delete view;
    }
  }
}

// The analysed Vp and its Apply button are one row: at every size from 100 to 400 px a side,
// at 96 and 144 DPI, both are shown or neither, and shown they lie whole inside the view. Each
// width is tried where the row just fits and just does not (the text's width measured).
TEST_F(SalineViewTest, TheVpRowIsShownWholeOrLeftOutWhole) {
  for (UINT dpi : {96u, 144u}) {
    ViewTesting::SetPrimaryDpi(dpi);
    const int band = static_cast<int>(35 * dpi / 96.0);
    const int gap = static_cast<int>(15 * dpi / 96.0), applyWidth = static_cast<int>(64 * dpi / 96.0);
    std::vector<std::pair<int, int>> sizes;
    for (int w = 100; w <= 400; w += 37)
      for (int h = 100; h <= 400; h += 57) sizes.emplace_back(w, h);
    for (const auto& s : {std::pair{211, 157}, std::pair{320, 240}, std::pair{250, 200}})
      sizes.push_back(s);
    int shownCount = 0, hiddenCount = 0;
    for (const auto& [width, height] : sizes) {
      SCOPED_TRACE(std::to_string(dpi) + " dpi " + std::to_string(width) + "x" +
                   std::to_string(height));
      HandResults hand;
      hand.Load(NoVpLoops({{30, 25}, {40, 30}}));
      auto* view = Open(&hand.model, width, height);
      const auto rect = [&](HWND w) {
        RECT r{};
        GetWindowRect(w, &r);
        MapWindowPoints(nullptr, view->GetHandle(), reinterpret_cast<POINT*>(&r), 2);
        return r;
      };
      const bool text = IsWindowVisible(Child(view, kSalineVpTextId)) != 0;
      const bool apply = IsWindowVisible(Child(view, kSalineApplyId)) != 0;
      EXPECT_EQ(text, apply);
      EXPECT_EQ(IsWindowVisible(Child(view, kSalineTopBandId)) != 0, text);
      const RECT t = rect(Child(view, kSalineVpTextId));
      const RECT a = rect(Child(view, kSalineApplyId));
      // The row's own extent: the text from 65 px, Apply 15 px after it, 64 px wide (x DPI/96).
      EXPECT_EQ(a.left, t.right + gap);
      EXPECT_EQ(a.right - a.left, applyWidth);
      const bool room = a.right <= width && height - band - static_cast<int>(40 * dpi / 96.0) >= 2 * band;
      EXPECT_EQ(text, room) << "row ends at " << a.right;
      if (text) {
        EXPECT_GE(t.left, 0);
        EXPECT_LE(a.right, width);
        ++shownCount;
      } else {
        ++hiddenCount;
      }
      if ((width == 211 && height == 157) || (width == 320 && height == 240))
        WritePicture(view->GetHandle(), "saline_vp_row_" + std::to_string(dpi) + "_" +
                                            std::to_string(width) + "x" + std::to_string(height));
      delete view;
    }
    // The table holds sizes of both kinds.
    EXPECT_GT(shownCount, 0);
    EXPECT_GT(hiddenCount, 0);
  }
}

// ---- shown units
// ---------------------------------------------------------------------------------

// Loops stored in litres, shown in microlitres: (Ved, Ves) = (30, 25) and (40, 30) µL fit
// Ves = 0.5 Ved + 10 µL, which meets the identity line at Vp = 20 µL. The axes reach down to Vp:
// x extents [20, 40] give the shown range [10, 50], y extents [20, 30] the range [15, 35].
TEST_F(SalineViewTest, MicrolitreAxesShowTheLitrePointsTheLineAndTheirTexts) {
  HandResults hand;
  hand.Load(NoVpLoops({{30, 25}, {40, 30}}));
  auto* view = Open(&hand.model);
  MGraph1::Graph2DDrawer& engine = view->Graph()->Engine();
  double x0 = 0, x1 = 0, y0 = 0, y1 = 0;
  engine.GetXDomain(&x0, &x1);
  engine.GetYDomain(&y0, &y1);
  EXPECT_NEAR(x0, 10, 1e-4);
  EXPECT_NEAR(x1, 50, 1e-4);
  EXPECT_NEAR(y0, 15, 1e-4);
  EXPECT_NEAR(y1, 35, 1e-4);
  // Recorded in uL, which the host reports as L with the micro prefix: µL.
  EXPECT_EQ(engine.GetXUnits().ToStdString(), u"\u00B5L");
  const RECT plot = engine.PlotRect(engine.ClientRectangle());
  const double w = plot.right - plot.left, h = plot.bottom - plot.top;
  // The pixel of a shown (x, y) in µL, from the ranges above.
  const auto pixelX = [&](double x) { return plot.left + (x - 10) / 40 * w; };
  const auto pixelY = [&](double y) { return plot.top + (35 - y) / 20 * h; };
  const gdi::Surface picture = sw::RenderWindow(view->Graph()->GetHandle());
  const auto near = [&](double x, double y, COLORREF colour) {
    return ViewTesting::ColourNear(picture, x, y, colour);
  };
  std::int32_t n = 0;
  const float *px = nullptr, *py = nullptr;
  COLORREF colour = 0;
  ASSERT_TRUE(view->GetPlotRecord(view->GetFirstPlotId(), &n, &px, &py, &colour));
  ASSERT_EQ(n, 2);
  struct Point {
    double x, y;  // µL
  };
  for (const Point p : {Point{30, 25}, Point{40, 30}}) {
    SCOPED_TRACE(p.x);
    EXPECT_NEAR(engine.XPixelTransform().ToPixel(p.x * 1e-6, plot.left), pixelX(p.x), 0.01);
    EXPECT_NEAR(engine.YPixelTransform().ToPixel(p.y * 1e-6, plot.top), pixelY(p.y), 0.01);
    EXPECT_TRUE(near(pixelX(p.x), pixelY(p.y), colour));
  }
  // The fitted line at x = 45 µL is at 0.5 × 45 + 10 = 32.5 µL.
  EXPECT_TRUE(near(pixelX(45), pixelY(32.5), RGB(128, 128, 128)));

  // Its equation and the hover text are in microlitres too.
  std::int32_t count = 0;
  const MGraph1::GlyphRecord* glyphs = nullptr;
  ASSERT_TRUE(view->GetGlyphs(0, 0, view->GetFitPlotId(), &count, &glyphs));
  ASSERT_EQ(count, 1);
  EXPECT_EQ(glyphs[0].label.ToStdString(), u"Ves = 0.5 * Ved + 10, r\u00B2 = 1");
  HWND graph = view->Graph()->GetHandle();
  SendMessageW(graph, WM_MOUSEMOVE, 0,
               MAKELPARAM(std::lround(pixelX(30)), std::lround(pixelY(25))));
  sw::PumpUntilIdle();
  char16_t separator[8] = {};
  GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SLIST, separator, 8);
  EXPECT_EQ(view->CursorText().ToStdString(),
            u"Ves = 25 \u00B5L" + std::u16string(separator) + u" Ved = 30 \u00B5L");
  WritePicture(view->GetHandle(), "saline_view_microlitres");
  delete view;
}

// ---- the bundled recording ------------------------------------------------------------------------

TEST_F(SalineViewTest, BundledRecordingPicturesOfBothViews) {
  AnalyseBundledRecording();
  ASSERT_GT(doc_->Results().First().LoopCount(), 100);
  Prepare();
  GiveViewsRoom(1200, 760);
  for (UINT dpi : {96u, 144u}) {
    ViewTesting::SetPrimaryDpi(dpi);
    const int w = dpi == 96 ? 700 : 1050, h = dpi == 96 ? 460 : 690;
    auto* view = Open(nullptr, w, h);
    // The loops without parallel volume lie on a rising line below the identity line.
    double a = 0, b = 0, r2 = 0;
    ASSERT_TRUE(view->ComputeRegression(a, b, r2));
    EXPECT_GT(b, 0.0);
    // The texts whole in their controls, at the view's size and narrowed to 420 px (× DPI / 96),
    // with a point's hover text in the status text; every control inside the view.
    view->SetCursorText(view->MakeCursorText(55.555, 14.444));
    view->UpdateStatusText();
    for (int width : {w, MulDiv(420, static_cast<int>(dpi), 96)}) {
      SCOPED_TRACE(width);
      MoveWindow(view->GetHandle(), 0, 0, width, h, TRUE);
      sw::PumpUntilIdle();
      ViewTesting::ExpectControlsWholeInside(view->GetHandle());
      const gdi::Surface picture = sw::RenderWindow(view->GetHandle());
      // ("Applied Vp = " ends in a space: its fit is measured above.)
      for (int id : {kSalineVpTextId, kSalineApplyId, kSalineEnableId, kSalineUnitId}) {
        std::string why;
        EXPECT_TRUE(sw::LastGlyphShown(picture, view->GetHandle(), Child(view, id), &why))
            << id << ": " << why;
      }
      WritePicture(view->GetHandle(),
                   "saline_view_" + std::to_string(dpi) + (width == w ? "" : "_narrow"));
    }
    delete view;
  }
}

TEST_F(SalineViewTest, TheBundledRecordingsVpIsWrittenInMicrolitres) {
  AnalyseBundledRecording();
  auto* view = Open();
  double a = 0, b = 0, r2 = 0;
  ASSERT_TRUE(view->ComputeRegression(a, b, r2));
  // The recording's volume is in uL, unconverted: the line's crossing is in microlitres, Vp
  // is kept in litres and written in microlitres with the micro sign.
  ASSERT_TRUE(view->VpAnalysed());
  EXPECT_NEAR(view->AnalysedVp(), a / (1 - b) * 1e-6, 1e-15);
  const std::u16string text = Text(Child(view, kSalineVpTextId));
  const std::u16string head = u"Analyzed Vp = ", tail = u" \u00B5L";
  ASSERT_GT(text.size(), head.size() + tail.size()) << Utf16ToUtf8(text);
  EXPECT_EQ(text.substr(0, head.size()), head);
  EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
  const std::string number =
      Utf16ToUtf8(text.substr(head.size(), text.size() - head.size() - tail.size()));
  EXPECT_NEAR(std::stod(number), view->AnalysedVp() * 1e6, 1e-3) << number;
  // Applied, the channel is converted (litres shown in microlitres) and the volumes without Vp
  // are read in litres: the same Vp, in the same words.
  const Commands::MsgData1 apply(262, 2e-6);
  host_->SendFromOutside(doc_, apply.code, 0, apply.Payload(), apply.PayloadSize());
  sw::PumpUntilIdle();
  EXPECT_TRUE(ReadBool(Model(kModelSalineCalib), kSettingSalineApplied));
  EXPECT_TRUE(doc_->GetChannelDisplay(1).converting);
  view->Refresh(static_cast<std::uint32_t>(kChangeInitial));
  EXPECT_EQ(Text(Child(view, kSalineVpTextId)), text);
  EXPECT_EQ(Text(Child(view, kSalineVpEditId)), u"2");
  delete view;
}

}  // namespace

}  // namespace saline_cal_view_test
