// The Loop View driven by synthetic messages on its controls over hand-made loops and over the
// analysed bundled recording: the scriptable commands its controls send, the combo texts, the
// controls' states in workflow mode and while sampling, the loop list, the equations and the
// regression text, the fitted line on a calibrated channel, the warnings, the loop curves, the
// corner text and the pictures.
#include "views/loop_view.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/loop_parameters.h"
#include "controls/error_provider.h"
#include "document/model_base.h"
#include "document/setting_ids.h"
#include "document/setting_values.h"
#include "foundation/ui/window_utils.h"
#include "graph/glyph_plotter.h"
#include "graph/plotter.h"
#include "graph/xyc_plotter.h"
#include "host/graphscale/graph_scale.h"
#include "host/host_data_document.h"
#include "hostclient/kiv_guids.h"
#include "hostclient/runtime_ids.h"
#include "hostclient/sampling_interfaces.h"
#include "hostclient/units_conversion.h"
#include "platform/base/utf.h"
#include "platform/owl/checklist.h"
#include "platform/owl/controls.h"
#include "platform/win/user/desktop.h"
#include "platform/win/user/text_fit.h"
#include "platform/win/user/window_dc.h"
#include "testsuite/recording_text.h"
#include "views/tests/hand_results.h"
#include "views/tests/view_fixture.h"
#include "views/view_texts.h"

// The file's own namespace: its helpers and using-directives stay out of the other test files
// compiled with it in one unity batch.
namespace loop_view_test {

namespace {

using namespace Cardyx;
using ViewTesting::HandLoop;
using ViewTesting::HandResults;

// Loops whose end-systolic points lie on P = 2 V − 3 and end-diastolic points on P = 0.25 V − 1.5.
std::vector<HandLoop> LinedLoops(int n) {
  std::vector<HandLoop> loops;
  for (int i = 0; i < n; ++i) {
    HandLoop l;
    l.ved = 40.0 + 4.0 * i;
    l.ped = 0.25 * l.ved - 1.5 + 5.0;  // kept above zero: 0.25 V + 3.5
    l.ves = 10.0 + 2.0 * i;
    l.pes = 2.0 * l.ves - 3.0;
    loops.push_back(l);
  }
  return loops;
}

std::vector<std::u16string> ComboTexts(owl::TComboBox* combo) {
  std::vector<std::u16string> texts;
  for (int i = 0; i < combo->GetCount(); ++i) texts.push_back(combo->GetString(i));
  return texts;
}

class LoopViewTest : public ViewTesting::ViewTest {
 protected:
  void SetUp() override {
    ViewTest::SetUp();
    SetSetupChannels(0, 1);
    WorkflowModeOff();
  }
  // The document starts in workflow mode; most tests look at the view outside it.
  void WorkflowModeOff() { Commit<SettingType::kBool>(kModelSetup, kSettingGuidedWorkflow, false); }
  CardyxAnalysisGraphView* Open(CardyxData* results = nullptr, int width = 700, int height = 450) {
    auto* view = new CardyxAnalysisGraphView(Parent(), nullptr, nullptr, HostDocument(), nullptr);
    view->Attr.Style |= WS_CHILD | WS_VISIBLE;
    view->Attr.W = width;
    view->Attr.H = height;
    if (results != nullptr) view->SetResultsModel(results);
    EXPECT_TRUE(view->Create());
    sw::PumpUntilIdle();
    return view;
  }
  ModelBaseNoTpl& Model(int id) { return *doc_->GetModel(id); }
  template <SettingType T>
  void Commit(int model, int id, const SettingMemberType<T>& value) {
    SetSettingValue<T>(Model(model), id, value);
    Model(model).Commit();
    sw::PumpUntilIdle();
  }

  // The scriptable messages delivered at the top level: id, data kind, and the bool (kind 1) or
  // the string (kind 7) they carry.
  struct Sent {
    DWORD id = 0;
    std::int32_t kind = -1;
    std::uint32_t value = 0;
    std::u16string text;
  };
  void RecordSent() {
    std::vector<Sent>* log = &sent_;
    host_->SetTopLevelDeliveryObserver([log](IMessage* message) {
      Sent s;
      message->GetId(&s.id);
      const BYTE* data = nullptr;
      DWORD size = 0;
      if (SUCCEEDED(message->GetData(&data, &size)) && size >= 8) {
        std::memcpy(&s.kind, data, 4);
        if (s.kind == 1) std::memcpy(&s.value, data + 4, 4);
        if (s.kind == 7 && size >= 4 + sizeof(IQorString*)) {
          IQorString* text = nullptr;
          std::memcpy(&text, data + 4, sizeof text);
          if (text != nullptr) s.text = Qor::String::StringFromInterface(text).ToStdString();
        }
      }
      log->push_back(s);
    });
  }
  void TearDown() override {
    host_->SetTopLevelDeliveryObserver(nullptr);
    ViewTest::TearDown();
  }
  static void Click(owl::TWindow* box) {
    SendMessageW(GetParent(box->GetHandle()), WM_COMMAND,
                 MAKEWPARAM(GetDlgCtrlID(box->GetHandle()), BN_CLICKED),
                 reinterpret_cast<LPARAM>(box->GetHandle()));
  }
  static void Choose(owl::TComboBox* combo, int index) {
    combo->SetSelIndex(index);
    SendMessageW(GetParent(combo->GetHandle()), WM_COMMAND,
                 MAKEWPARAM(GetDlgCtrlID(combo->GetHandle()), CBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(combo->GetHandle()));
  }
  static bool Visible(owl::TWindow* w) { return IsWindowVisible(w->GetHandle()) != FALSE; }
  static bool Enabled(owl::TWindow* w) { return IsWindowEnabled(w->GetHandle()) != FALSE; }
  static std::vector<std::int32_t> PlotterIds(CardyxAnalysisGraphView* view) {
    std::vector<std::int32_t> ids;
    MGraph1::Graph2DDrawer& engine = view->Graph()->Engine();
    for (std::size_t i = 0; i < engine.PlotterCount(); ++i)
      ids.push_back(engine.GetPlotter(i)->SeriesId());
    return ids;
  }

  std::vector<Sent> sent_;
};

// ---- the controls' commands
// -----------------------------------------------------------------------

TEST_F(LoopViewTest, ControlsSendScriptableCommandsAndFollowTheDocument) {
  auto* view = Open();
  // Model 8's defaults: both relations shown.
  ASSERT_TRUE(ReadBool(Model(kModelLoopView), kSettingEspvrShown));
  EXPECT_EQ(SendMessageW(view->EspvrBox()->GetHandle(), BM_GETCHECK, 0, 0), BST_CHECKED);
  RecordSent();
  struct Case {
    const char* name;
    std::function<void()> act;
    WORD number;
    std::int32_t kind;
    std::uint32_t value;
    std::u16string text;
  };
  const Case cases[] = {
      {"EspvrBox", [&] { Click(view->EspvrBox()); }, 264, 1, 0, u""},
      {"EdpvrBox", [&] { Click(view->EdpvrBox()); }, 265, 1, 0, u""},
      {"EspvrTangent", [&] { Choose(view->EspvrTypeCombo(), 3); }, 266, 7, 0, u"Tangent"},
      {"EdpvrExponential", [&] { Choose(view->EdpvrTypeCombo(), 1); }, 267, 7, 0, u"Exponential"},
      {"TangentPoints", [&] { Choose(view->EsPointsCombo(), 1); }, 287, 7, 0,
       u"TangentFitESPoints"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sent_.clear();
    c.act();
    sw::PumpUntilIdle();
    ASSERT_FALSE(sent_.empty());
    EXPECT_EQ(sent_.front().id, GetCardyxId(c.number));
    EXPECT_EQ(sent_.front().kind, c.kind);
    if (c.kind == 1) {
      EXPECT_EQ(sent_.front().value, c.value);
    }
    if (c.kind == 7) {
      EXPECT_EQ(sent_.front().text, c.text);
    }
  }
  // The document took every command: the ESPVR and EDPVR are off, tangent, exponential.
  EXPECT_FALSE(ReadBool(Model(kModelLoopView), kSettingEspvrShown));
  EXPECT_FALSE(ReadBool(Model(kModelLoopView), kSettingEdpvrShown));
  EXPECT_EQ(ReadInt(Model(kModelLoopView), kSettingEspvrType), kEspvrTangent);
  EXPECT_EQ(ReadInt(Model(kModelLoopView), kSettingEndSystolicPoints), 1);
  EXPECT_EQ(SendMessageW(view->EspvrBox()->GetHandle(), BM_GETCHECK, 0, 0), BST_UNCHECKED);
  // With the ESPVR off its type and points combos are disabled.
  EXPECT_FALSE(Enabled(view->EspvrTypeCombo()));
  EXPECT_FALSE(Enabled(view->EsPointsCombo()));

  // The context menu: items 1 and 2 are checked as settings 21 and 22 and toggle them.
  for (std::int32_t item : {kEspvrMenuItem, kEdpvrMenuItem}) {
    MGraph1::MenuItemState state;
    state.checked = true;
    view->Receive(MGraph1::PreDisplayMenuMessage(item, &state));
    EXPECT_FALSE(state.checked);
    sent_.clear();
    view->Receive(MGraph1::OnMenuItemMessage(item));
    sw::PumpUntilIdle();
    ASSERT_FALSE(sent_.empty());
    EXPECT_EQ(sent_.front().id, GetCardyxId(item == kEspvrMenuItem ? 264 : 265));
    EXPECT_EQ(sent_.front().value, 1u);
    view->Receive(MGraph1::PreDisplayMenuMessage(item, &state));
    EXPECT_TRUE(state.checked);
  }
  // With setting 21 on and the tangent ESPVR committed, the points combo is enabled.
  EXPECT_TRUE(Enabled(view->EsPointsCombo()));
  EXPECT_TRUE(Enabled(view->EspvrTypeCombo()));
}

TEST_F(LoopViewTest, ComboTextsFollowTheEndSystolicDetectionMode) {
  Commit<SettingType::kInt>(kModelSetup, kSettingEndSystoleMethod, 1);
  auto* view = Open();
  EXPECT_EQ(ComboTexts(view->EspvrTypeCombo()),
            (std::vector<std::u16string>{u"Linear (sine fit ES)", u"Quadratic (sine fit ES)",
                                         u"Perpendicular (sine fit ES)",
                                         u"Linear (loop tangent fit ES)"}));
  EXPECT_EQ(ComboTexts(view->EsPointsCombo()),
            (std::vector<std::u16string>{u"Show sine fit points", u"Show loop tangent points"}));
  EXPECT_EQ(ComboTexts(view->EdpvrTypeCombo()),
            (std::vector<std::u16string>{u"Linear", u"Exponential"}));
  Commit<SettingType::kInt>(kModelLoopView, kSettingEspvrType, 2);
  Commit<SettingType::kInt>(kModelSetup, kSettingEndSystoleMethod, 0);
  EXPECT_EQ(ComboTexts(view->EspvrTypeCombo()),
            (std::vector<std::u16string>{u"Linear (max (P/V) ES)", u"Quadratic (max (P/V) ES)",
                                         u"Perpendicular (max (P/V) ES)",
                                         u"Linear (loop tangent fit ES)"}));
  EXPECT_EQ(ComboTexts(view->EsPointsCombo())[0], u"Show max (P/V) points");
  EXPECT_EQ(view->EspvrTypeCombo()->GetSelIndex(), 2);
  EXPECT_EQ(view->EsPointsCombo()->GetSelIndex(), 0);
}

// ---- workflow mode and sampling
// ---------------------------------------------------------------------

TEST_F(LoopViewTest, WorkflowStepsOtherThanTheAnalysisHideTheFits) {
  HandResults hand;
  hand.Load(LinedLoops(4));
  auto* view = Open(&hand.model);
  const auto fitIds = [&] {
    int fits = 0;
    for (std::int32_t id : PlotterIds(view)) fits += id >= kEdpvrPlotId && id <= kEsPointsPlotId;
    return fits;
  };
  EXPECT_EQ(fitIds(), 4);  // points and lines of both relations
  Commit<SettingType::kBool>(kModelSetup, kSettingGuidedWorkflow, true);
  Commit<SettingType::kInt>(kModelWorkflowView, kSettingWorkflowStep, 5);
  std::vector<owl::TWindow*> five = {view->EspvrBox(), view->EdpvrBox(), view->EspvrTypeCombo(),
                                     view->EdpvrTypeCombo(), view->EsPointsCombo()};
  for (owl::TWindow* w : five) EXPECT_FALSE(Visible(w));
  EXPECT_EQ(fitIds(), 0);
  EXPECT_FALSE(view->IsFitShown());
  // Hidden controls take no room: a view too narrow for the row on one line keeps one line
  // above the graph until the controls show.
  const auto graphTop = [&] {
    RECT r{};
    GetWindowRect(view->Graph()->GetHandle(), &r);
    MapWindowPoints(nullptr, view->GetHandle(), reinterpret_cast<POINT*>(&r), 2);
    return r.top;
  };
  const int wideTop = graphTop();
  MoveWindow(view->GetHandle(), 0, 0, 320, 450, TRUE);
  sw::PumpUntilIdle();
  EXPECT_EQ(graphTop(), wideTop);
  Commit<SettingType::kInt>(kModelAnalysisStep, kSettingAnalysisType, 1);
  Commit<SettingType::kInt>(kModelWorkflowView, kSettingWorkflowStep, kAnalysisStep);
  for (owl::TWindow* w : five) EXPECT_TRUE(Visible(w));
  EXPECT_EQ(fitIds(), 4);
  EXPECT_EQ(graphTop(), wideTop + 24);
}

TEST_F(LoopViewTest, WhileTheHostSamplesControlsAreDisabledAndTheListOnlyGrows) {
  HandResults hand;
  hand.Load(LinedLoops(3));
  auto* view = Open(&hand.model);
  ASSERT_EQ(view->LoopList()->GetCount(), 3);
  IObserver* proxy = static_cast<IObserver*>(view->Proxy());
  proxy->OnEvent(nullptr, GetSamplingEventId(kSamplingEventStarted), 0, 0);
  for (owl::TWindow* w :
       std::vector<owl::TWindow*>{view->EspvrBox(), view->EdpvrBox(), view->EspvrTypeCombo(),
                                  view->EdpvrTypeCombo(), view->EsPointsCombo()})
    EXPECT_FALSE(Enabled(w));
  // New loops arrive while sampling (the host samples): the list is extended, never rebuilt.
  data_->Document().StartSampling(0, 10);
  HandResults more;
  more.Load(LinedLoops(5));
  view->LoopList()->GetItem(0)->Uncheck();  // an item the rebuild would check again
  view->SetResultsModel(&more.model);
  view->UpdateItem(4);  // a rebuild is not done while sampling
  EXPECT_EQ(view->LoopList()->GetCount(), 3);
  view->UpdateItem(5);
  ASSERT_EQ(view->LoopList()->GetCount(), 5);
  EXPECT_EQ(view->LoopList()->GetItem(4)->GetText(), u"5");
  EXPECT_TRUE(view->LoopList()->GetItem(4)->IsChecked());
  data_->Document().EndSampling(0);
  proxy->OnEvent(nullptr, GetSamplingEventId(kSamplingEventStopped), 0, 0);
  EXPECT_TRUE(Enabled(view->EspvrBox()));
}

// ---- the loop list
// ---------------------------------------------------------------------------------

TEST_F(LoopViewTest, LoopListShowsValidLoopsByNumberAndWritesSelectionAndExclusions) {
  // Two records: loop 0 in the first, loops 1 and 2 in the second, loop 1 excluded. The events
  // that close the records are no loops: the list numbers the loops 1, 2, 3.
  const std::vector<HandLoop> loops = LinedLoops(3);
  HandResults hand;
  hand.LoadRecords({{loops[0]}, {loops[1], loops[2]}}, {1});
  auto* view = Open(&hand.model);
  owl::TCheckList* list = view->LoopList();
  ASSERT_EQ(list->GetCount(), 3);
  const char16_t* texts[] = {u"1", u"2", u"3"};
  const bool checked[] = {true, false, true};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(list->GetItem(i)->GetText(), texts[i]);
    EXPECT_EQ(list->GetItem(i)->IsChecked(), checked[i]);
  }
  EXPECT_EQ(view->ListLoops(), (std::vector<std::int32_t>{0, 1, 2}));
  // The user selects the third item ("3", loop 2) and unchecks it.
  list->GetItem(2)->Uncheck();
  list->SetSelIndex(2);
  SendMessageW(view->GetHandle(), WM_COMMAND, MAKEWPARAM(kLoopListId, LBN_SELCHANGE),
               reinterpret_cast<LPARAM>(list->GetHandle()));
  EXPECT_EQ(ReadInt(Model(kModelSetup), kSettingSelectedLoop), 2);
  const IndexSet* excluded = Model(kModelLoopView).GetIndexSetSetting(kSettingExcludedLoops);
  ASSERT_NE(excluded, nullptr);
  EXPECT_EQ(*excluded, (IndexSet{2}));
  EXPECT_FALSE(Model(kModelLoopView).HasSnapshot());  // both committed
  EXPECT_FALSE(Model(kModelSetup).HasSnapshot());
  // Checking it again removes it.
  list->GetItem(2)->Check();
  SendMessageW(view->GetHandle(), WM_COMMAND, MAKEWPARAM(kLoopListId, LBN_SELCHANGE),
               reinterpret_cast<LPARAM>(list->GetHandle()));
  EXPECT_TRUE(Model(kModelLoopView).GetIndexSetSetting(kSettingExcludedLoops)->empty());
  // A refresh with bit 1 empties the list; the rebuild fills it again.
  view->Refresh(2);
  EXPECT_EQ(list->GetCount(), 3);
}

namespace {

// The bundled recording cut into two records: its samples from 0 to 3 s, then those from 11 to
// 14 s (during the preload reduction, smaller loops) with their times from the record's start.
void WriteTwoRecords(const std::filesystem::path& path) {
  std::ifstream in(std::string(CARDYX_EXAMPLES_DIR) + "/mouse_lv_preload_reduction.txt",
                   std::ios::binary);
  std::ostringstream first, second;
  bool header = false;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    if (!header) {
      header = true;
      first << line << "\n";
      continue;
    }
    const std::vector<std::string> f = TestSuite::SplitFields(line);
    const double t = std::stod(f[0]);
    if (t < 3.0) {
      first << line << "\n";
    } else if (t >= 11.0 && t < 14.0) {
      char time[32];
      std::snprintf(time, sizeof time, "%.3f", t - 11.0);
      second << time << line.substr(f[0].size()) << "\n";
    }
  }
  std::ofstream(path, std::ios::binary) << first.str() << "#record\n" << second.str();
}

// Least-squares line through the included loops' end-systolic (or end-diastolic) points, the
// loop `left` left out, computed here from the loop events (as floats, as the loops carry them).
struct HandLine {
  double slope = NAN, intercept = NAN;
};
HandLine FitWithout(VChanData& loops, std::int32_t left, bool endSystolic) {
  double n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
  for (std::int32_t i = 0; i < loops.LoopCount(); ++i) {
    CardyxEvent loop{};
    if (i == left || !loops.GetLoop(i, loop)) continue;
    const double x = static_cast<float>(endSystolic ? loop.ves : loop.ved);
    const double y = static_cast<float>(endSystolic ? loop.pes : loop.ped);
    if (!std::isfinite(x) || !std::isfinite(y)) continue;
    n += 1, sx += x, sy += y, sxx += x * x, sxy += x * y;
  }
  HandLine line;
  line.slope = (n * sxy - sx * sy) / (n * sxx - sx * sx);
  line.intercept = (sy - line.slope * sx) / n;
  return line;
}

}  // namespace

// Through the real document and the real Loop View, on a recording of two records: unticking
// loop k in the list excludes loop k (setting 61, the loop's state) and nothing else, so the
// summaries lose exactly that loop's value and the relations equal fits without it; ticking it
// again restores them. k is taken in each record, among them the first loop of the second
// record, where event indexes (which count the first record's closing event) would name the
// loop before it.
TEST_F(LoopViewTest, UntickingALoopExcludesThatLoopInEveryRecord) {
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() /
      ("cardyx_loop_view_two_records_" + std::to_string(::getpid()) + ".txt");
  WriteTwoRecords(file);
  AnalyseRecordingFile(file.string(), {});
  std::filesystem::remove(file);
  CardyxData& results = doc_->Results();
  VChanData& loops = results.First();
  ASSERT_NE(loops.Stats(), nullptr);
  const auto& records = loops.Stats()->Records();
  ASSERT_EQ(records.size(), 2u);
  const std::int32_t inFirst = records[0].loops, total = loops.LoopCount();
  ASSERT_GT(inFirst, 10);
  ASSERT_GT(total - inFirst, 10);
  SetSetupChannels(0, 1);
  WorkflowModeOff();
  Commit<SettingType::kInt>(kModelLoopView, kSettingEspvrType, kEspvrLinear);
  Commit<SettingType::kInt>(kModelLoopView, kSettingEdpvrType, kEdpvrLinear);
  auto* view = Open(nullptr, 760, 480);
  owl::TCheckList* list = view->LoopList();
  ASSERT_EQ(list->GetCount(), total);

  double all = 0, minimum = 0, maximum = 0;
  std::int32_t count = 0;
  ASSERT_TRUE(results.GetParameterSummary(kParamVed, minimum, maximum, all, count));
  ASSERT_EQ(count, total);
  const double vf = results.VolumeFactor();
  const auto toggle = [&](int position, bool checked) {
    if (checked)
      list->GetItem(position)->Check();
    else
      list->GetItem(position)->Uncheck();
    list->SetSelIndex(position);
    SendMessageW(view->GetHandle(), WM_COMMAND, MAKEWPARAM(kLoopListId, LBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(list->GetHandle()));
    sw::PumpUntilIdle();
  };
  for (const std::int32_t k : {3, inFirst - 1, inFirst, inFirst + 5, total - 1}) {
    SCOPED_TRACE("loop " + std::to_string(k));
    const auto at = std::find(view->ListLoops().begin(), view->ListLoops().end(), k);
    ASSERT_NE(at, view->ListLoops().end());
    const int position = static_cast<int>(at - view->ListLoops().begin());
    EXPECT_EQ(list->GetItem(position)->GetText(), Utf8ToUtf16(std::to_string(k + 1)));
    CardyxEvent unticked{};
    ASSERT_TRUE(loops.GetLoop(k, unticked));
    toggle(position, false);

    EXPECT_EQ(*Model(kModelLoopView).GetIndexSetSetting(kSettingExcludedLoops), (IndexSet{k}));
    EXPECT_EQ(ReadInt(Model(kModelSetup), kSettingSelectedLoop), k);
    for (std::int32_t i = 0; i < total; ++i) {
      CardyxEvent loop{};
      ASSERT_TRUE(loops.GetLoop(i, loop));
      EXPECT_EQ(loop.status, i == k ? kLoopStatusExcluded : kLoopStatusComputed) << "loop " << i;
    }
    double mean = 0;
    ASSERT_TRUE(results.GetParameterSummary(kParamVed, minimum, maximum, mean, count));
    EXPECT_EQ(count, total - 1);
    // The summary lost exactly the unticked loop's volume.
    EXPECT_NEAR(all * total - mean * (total - 1), unticked.ved * vf, 1e-9 * all * total);
    for (const bool endSystolic : {true, false}) {
      const HandLine expected = FitWithout(loops, k, endSystolic);
      double intercept = 0, slope = 0, r2 = 0;
      ASSERT_TRUE(endSystolic ? results.FitEspvrLinear(intercept, slope, r2)
                              : results.FitEdpvrLinear(intercept, slope, r2));
      EXPECT_NEAR(slope, expected.slope, 1e-9 * std::fabs(expected.slope));
      EXPECT_NEAR(intercept, expected.intercept,
                  1e-9 * (std::fabs(expected.intercept) + std::fabs(expected.slope) * 100.0));
    }

    toggle(position, true);
    EXPECT_TRUE(Model(kModelLoopView).GetIndexSetSetting(kSettingExcludedLoops)->empty());
    ASSERT_TRUE(results.GetParameterSummary(kParamVed, minimum, maximum, mean, count));
    EXPECT_EQ(count, total);
    EXPECT_NEAR(mean, all, 1e-12 * std::fabs(all));
  }
}

// ---- equations
// ---------------------------------------------------------------------------------------

TEST(LoopViewEquations, TextsOfTheRelations) {
  EXPECT_EQ(FormatLinearRelation(false, 0.25, -1.5, 0.9).ToStdString(),
            u"EDPVR: Ped = 0.25 * Ved - 1.5, r\u00B2 = 0.9");
  EXPECT_EQ(FormatLinearRelation(true, 6, 2, 0.99).ToStdString(),
            u"ESPVR: Pes = 6 * Ves + 2, r\u00B2 = 0.99");
  EXPECT_EQ(FormatQuadraticEspvr({3, -0.5, 0.01}, 0.95).ToStdString(),
            u"ESPVR: Pes = 0.01 * Ves\u00B2 - 0.5 * Ves + 3, r\u00B2 = 0.95");
  EXPECT_EQ(FormatQuadraticEspvr({-3, 0.5, 0.01}, 0.95).ToStdString(),
            u"ESPVR: Pes = 0.01 * Ves\u00B2 + 0.5 * Ves - 3, r\u00B2 = 0.95");
  EXPECT_EQ(FormatQuadraticEspvr({3, -0.5}, 0.95).ToStdString(), u"");
  EXPECT_EQ(FormatExponentialEdpvr(2, 0.05, 0.99).ToStdString(),
            u"EDPVR: Ped = 2 * exp(0.05 * Ved), r\u00B2 = 0.99");
  // A level (every fitted pressure the same): r² not computable, in every form.
  EXPECT_EQ(FormatExponentialEdpvr(6.201, 0, NAN).ToStdString(),
            u"EDPVR: Ped = 6.201 * exp(0 * Ved), r\u00B2 not computable");
  EXPECT_EQ(FormatLinearRelation(false, 0, 6.201, NAN).ToStdString(),
            u"EDPVR: Ped = 0 * Ved + 6.201, r\u00B2 not computable");
  EXPECT_EQ(FormatLinearRelation(true, 0, 80, NAN).ToStdString(),
            u"ESPVR: Pes = 0 * Ves + 80, r\u00B2 not computable");
  EXPECT_EQ(FormatQuadraticEspvr({80, 0, 0}, NAN).ToStdString(),
            u"ESPVR: Pes = 0 * Ves\u00B2 + 0 * Ves + 80, r\u00B2 not computable");
}

// Every number a view draws keeps its digits, however small or large: a coefficient of 4.7e-36
// (volumes in a huge unit) is no "0", and the text reads back to the value within its 4
// significant digits.
TEST(ViewNumbers, EveryFiniteValueWithItsSignificantDigits) {
  struct Case {
    double value;
    const char16_t* text;
  };
  const Case cases[] = {
      {0.0, u"0"},
      {-0.0, u"0"},
      {4.9406564584124654e-324, u"4.941e-324"},  // the smallest subnormal
      {-2.2250738585072014e-308, u"-2.225e-308"},
      {1e-300, u"1e-300"},
      {-1e-300, u"-1e-300"},
      {4.7281e-36, u"4.728e-36"},
      {-2.8984e-38, u"-2.898e-38"},
      {9.99949e-33, u"9.999e-33"},
      {9.9996e-33, u"1e-32"},  // rounds up into the next decade
      {1e-32, u"1e-32"},
      {-1.5e-20, u"-1.5e-20"},
      {0.001234, u"1.234e-3"},
      {0.0099996, u"1e-2"},
      {0.0125, u"0.0125"},
      {-6.001, u"-6.001"},
      {12.3456, u"12.346"},
      {-5499.0, u"-5499"},
      {9999.96, u"10000"},
      {99999.4, u"99999"},
      {100000, u"1e5"},
      {-123456, u"-1.235e5"},
      {1e10, u"1e10"},
      {2.8984e34, u"2.898e34"},
      {-4.7281e36, u"-4.728e36"},
      {1.2346e150, u"1.235e150"},
      {1e300, u"1e300"},
      {-1e300, u"-1e300"},
      {1.7976931348623157e308, u"1.798e308"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ViewTexts::Number(c.value), std::u16string(c.text)) << c.value;
  // Every 20th decade from 1e-300 to 1e300, both signs: 3.75 times the decade.
  for (int e = -300; e <= 300; e += 20) {
    for (const double sign : {1.0, -1.0}) {
      const double value = sign * 3.75 * std::pow(10.0, e);
      // 3.75 itself as it is; every other decade here beyond the plain range in exponent form.
      std::string expected = sign < 0 ? "-3.75" : "3.75";
      if (e != 0) expected += "e" + std::to_string(e);
      EXPECT_EQ(Utf16ToUtf8(ViewTexts::Number(value)), expected) << value;
    }
  }
}

TEST(LoopViewEquations, TinyAndHugeCoefficientsKeepTheirDigits) {
  EXPECT_EQ(FormatLinearRelation(true, 4.7281e-36, 6.001, 0.8945).ToStdString(),
            u"ESPVR: Pes = 4.728e-36 * Ves + 6.001, r\u00B2 = 0.8945");
  EXPECT_EQ(FormatExponentialEdpvr(1.275, 2.8984e-38, 0.07755).ToStdString(),
            u"EDPVR: Ped = 1.275 * exp(2.898e-38 * Ved), r\u00B2 = 0.07755");
  EXPECT_EQ(FormatLinearRelation(false, -3e-40, -7e-35, 0.5).ToStdString(),
            u"EDPVR: Ped = -3e-40 * Ved - 7e-35, r\u00B2 = 0.5");
  EXPECT_EQ(FormatQuadraticEspvr({-1e-33, 2e-34, 5e36}, 1e-40).ToStdString(),
            u"ESPVR: Pes = 5e36 * Ves\u00B2 + 2e-34 * Ves - 1e-33, r\u00B2 = 1e-40");
}

TEST(LoopViewEquations, ALineMovesIntoOtherAxesThroughTheSamePoints) {
  // y = 2x − 3 through (1, −1) and (4, 5); x' = 0.5 x + 3, y' = 10 y − 2: (3.5, −12) and (5, 48),
  // slope 60 / 1.5 = 40, intercept −12 − 40 × 3.5 = −152.
  double slope = 2, intercept = -3;
  MapLineToAxes(slope, intercept, AxisMap{0.5, 3}, AxisMap{10, -2});
  EXPECT_NEAR(slope, 40.0, 1e-12);
  EXPECT_NEAR(intercept, -152.0, 1e-12);
}

TEST_F(LoopViewTest, RegressionTextIsTheShownEquationsJoinedByCrLf) {
  HandResults hand;
  std::vector<HandLoop> loops = LinedLoops(5);
  for (HandLoop& l : loops) l.ped = 0.25 * l.ved - 1.5;
  hand.Load(loops);
  Commit<SettingType::kInt>(kModelLoopView, kSettingEdpvrType, 0);
  auto* view = Open(&hand.model);
  Qor::String text;
  ASSERT_TRUE(view->GetRegressionText(text));
  EXPECT_EQ(text.ToStdString(),
            u"ESPVR: Pes = 2 * Ves - 3, r\u00B2 = 1\r\n"
            u"EDPVR: Ped = 0.25 * Ved - 1.5, r\u00B2 = 1");
  EXPECT_TRUE(view->IsRegressionCopyable());
  Commit<SettingType::kBool>(kModelLoopView, kSettingEdpvrShown, false);
  ASSERT_TRUE(view->GetRegressionText(text));
  EXPECT_EQ(text.ToStdString(), u"ESPVR: Pes = 2 * Ves - 3, r\u00B2 = 1");
  // Online: nothing to copy.
  hand.settings.SetBool(kModelSetup, kSettingOnlineMode, true);
  hand.host.sampling = true;
  EXPECT_FALSE(view->IsRegressionCopyable());
  // Without loops: no fit, no text.
  HandResults none;
  view->SetResultsModel(&none.model);
  EXPECT_FALSE(view->GetRegressionText(text));
}

// Every end-diastolic volume the same (a flat volume channel): the exponential EDPVR has no
// result, so the view shows neither its equation nor its curve; with two volumes it has both.
TEST_F(LoopViewTest, AnExponentialEdpvrWithoutAResultShowsNoCurveOrEquation) {
  Commit<SettingType::kInt>(kModelLoopView, kSettingEdpvrType, kEdpvrExponential);
  for (const bool flat : {true, false}) {
    SCOPED_TRACE(flat ? "flat" : "two volumes");
    HandResults hand;
    std::vector<HandLoop> loops = LinedLoops(6);
    for (std::size_t i = 0; i < loops.size(); ++i) {
      loops[i].ved = flat || i % 2 == 0 ? 25.0 : 30.0;
      loops[i].ped = 4.0 + 0.5 * static_cast<double>(i % 3);
    }
    hand.Load(loops);
    auto* view = Open(&hand.model);
    std::int32_t count = -1;
    const MGraph1::ExponentialFunctionRecord* curves = nullptr;
    EXPECT_EQ(view->GetFunctions(0, 100, kEdpvrPlotId, &count, &curves), !flat);
    EXPECT_EQ(count, flat ? 0 : 1);
    EXPECT_EQ(view->EdpvrEquation().ToStdString().empty(), flat);
    Qor::String text;
    ASSERT_TRUE(view->GetRegressionText(text));  // the ESPVR's
    EXPECT_EQ(text.ToStdString().find(u"EDPVR") == std::u16string::npos, flat);
    delete view;
  }
}

TEST_F(LoopViewTest, OnACalibratedVolumeChannelTheLinePassesThroughThePoints) {
  // The volume channel shows 0.5 × stored + 3; the loops and the fit keep the stored values.
  data_->SetUnitsConversion(1, 0, 0.5, 3.0, {u"uL", 1});
  HandResults hand;
  hand.Load(LinedLoops(5));
  Commit<SettingType::kBool>(kModelLoopView, kSettingEdpvrShown, false);
  auto* view = Open(&hand.model);
  MGraph1::Graph2DDrawer& engine = view->Graph()->Engine();
  std::int32_t count = 0;
  const MGraph1::GlyphRecord* glyphs = nullptr;
  ASSERT_TRUE(view->GetGlyphs(0, 0, kEspvrPlotId, &count, &glyphs));
  ASSERT_EQ(count, 1);
  const MGraph1::GlyphRecord line = glyphs[0];
  const RECT plot = engine.PlotRect(engine.ClientRectangle());
  for (const HandLoop& l : LinedLoops(5)) {
    // The line's height at the point's x, in pixels, against the point's pixel.
    const double t = (l.ves - line.x) / (line.x2 - line.x);
    const double lineY = line.y + t * (line.y2 - line.y);
    const double a = engine.YPixelTransform().ToPixel(lineY, plot.top);
    const double b = engine.YPixelTransform().ToPixel(l.pes, plot.top);
    EXPECT_LT(std::fabs(a - b), 1.0) << l.ves;
  }
  // The equation is the drawn line in the axes' units: slope 2, intercept −3.
  EXPECT_EQ(view->EspvrEquation().ToStdString(), u"ESPVR: Pes = 2 * Ves - 3, r\u00B2 = 1");
  EXPECT_EQ(line.label.ToStdString(), u"ESPVR: Pes = 2 * Ves - 3, r\u00B2 = 1");
  WritePicture(view->GetHandle(), "loop_view_calibrated_volume");
}

TEST_F(LoopViewTest, VolumesStoredInLitresAreDrawnAndWrittenInMicrolitres) {
  // The volume channel shows microlitres of its base unit, litres: the loops of LinedLoops
  // stored in litres are shown at the same microlitre numbers, so the relations read as there.
  // Recorded in uL, which the host reports as L with the micro prefix, it shows µL as before.
  data_->SetUnitsConversion(1, 0x7FFFFFFE, 1.0, 0.0, {u"L", 6});
  std::vector<HandLoop> loops = LinedLoops(5);
  for (HandLoop& l : loops) l.ved *= 1e-6, l.ves *= 1e-6, l.vmin = 5e-6;
  HandResults hand;
  hand.Load(loops);
  Commit<SettingType::kInt>(kModelLoopView, kSettingEdpvrType, 0);
  auto* view = Open(&hand.model);
  MGraph1::Graph2DDrawer& engine = view->Graph()->Engine();
  EXPECT_EQ(engine.GetXUnits().ToStdString(), u"\u00B5L");
  double x0 = 0, x1 = 0, y0 = 0, y1 = 0;
  engine.GetXDomain(&x0, &x1);
  engine.GetYDomain(&y0, &y1);
  const RECT plot = engine.PlotRect(engine.ClientRectangle());
  // The pixel of a shown volume in µL and a pressure, from the shown ranges.
  const auto pixelX = [&](double v) {
    return plot.left + (v - x0) / (x1 - x0) * (plot.right - plot.left);
  };
  const auto pixelY = [&](double p) {
    return plot.top + (y1 - p) / (y1 - y0) * (plot.bottom - plot.top);
  };
  const gdi::Surface picture = sw::RenderWindow(view->Graph()->GetHandle());
  const auto near = [&](double x, double y, COLORREF colour) {
    return ViewTesting::ColourNear(picture, x, y, colour);
  };
  std::int32_t n = 0;
  const float *px = nullptr, *py = nullptr;
  COLORREF esColour = 0;
  ASSERT_TRUE(view->GetPlotRecord(kEsPointsPlotId, &n, &px, &py, &esColour));
  ASSERT_EQ(n, 5);
  for (const HandLoop& l : LinedLoops(5)) {
    SCOPED_TRACE(l.ves);
    const double gx = pixelX(l.ves), gy = pixelY(l.pes);  // l.ves in µL
    EXPECT_TRUE(gx > plot.left && gx < plot.right && gy > plot.top && gy < plot.bottom);
    EXPECT_NEAR(engine.XPixelTransform().ToPixel(l.ves * 1e-6, plot.left), gx, 0.01);
    EXPECT_TRUE(near(gx, gy, esColour));
  }
  // The ESPVR line, given in litres, runs through the end-systolic points' pixels.
  std::int32_t count = 0;
  const MGraph1::GlyphRecord* glyphs = nullptr;
  ASSERT_TRUE(view->GetGlyphs(0, 0, kEspvrPlotId, &count, &glyphs));
  ASSERT_EQ(count, 1);
  const MGraph1::GlyphRecord line = glyphs[0];
  for (const HandLoop& l : LinedLoops(5)) {
    const double t = (l.ves * 1e-6 - line.x) / (line.x2 - line.x);
    const double lineY = line.y + t * (line.y2 - line.y);
    EXPECT_NEAR(engine.YPixelTransform().ToPixel(lineY, plot.top), pixelY(l.pes), 0.5) << l.ves;
  }
  // Equations and the hover text in the shown units.
  Qor::String text;
  ASSERT_TRUE(view->GetRegressionText(text));
  EXPECT_EQ(text.ToStdString(),
            u"ESPVR: Pes = 2 * Ves - 3, r\u00B2 = 1\r\n"
            u"EDPVR: Ped = 0.25 * Ved + 3.5, r\u00B2 = 1");
  const std::u16string hover = view->MakeCursorText(10e-6, 17).ToStdString();
  EXPECT_NE(hover.find(u"Volume = 10 \u00B5L"), std::u16string::npos) << Utf16ToUtf8(hover);
  EXPECT_EQ(hover.rfind(u"Pressure = 17 ", 0), 0u) << Utf16ToUtf8(hover);
  WritePicture(view->GetHandle(), "loop_view_microlitres");
}

// ---- warnings
// ----------------------------------------------------------------------------------------

// The thresholds are physical: 0.001 mmHg and 0.0001 µL (1e-10 L), whatever unit the pressure
// or volume is shown in; 30 µL shown in litres (3e-05) or millilitres (0.03) is an ordinary
// volume, -2e-6 L a negative one, and a pressure shown in kPa is compared in mmHg.
TEST_F(LoopViewTest, NegativePressuresOrVolumesRaiseTheWarningWithItsHelpLink) {
  struct Case {
    const char* name;
    double ped, vmin;
    const char16_t* title;
    const char16_t* topic;
    LONG volumePrefixCode;     // 0: the recorded µL; else the channel shown in L with this prefix
    bool kilopascals = false;  // the pressure shown in kPa (1 mmHg is 0.133322 kPa)
  };
  const Case cases[] = {
      {"NegativePed", 0.0005, 5, u"Negative Pressure Values", u"CardyxHelp::pv_pressure_error", 0},
      {"NegativeVmin", 2, 0.00005, u"Negative Volume Values", u"CardyxHelp::pv_volume_error", 0},
      {"Neither", 2, 5, u"", nullptr, 0},
      {"ThirtyMicrolitresInLitres", 2, 3e-5, u"", nullptr, 1},
      {"ThirtyMicrolitresInMillilitres", 2, 0.03, u"", nullptr, 7},
      {"NegativeLitres", 2, -2e-6, u"Negative Volume Values", u"CardyxHelp::pv_volume_error", 1},
      // Shown in kPa: 0.0001 kPa (0.00075 mmHg) is below the limit, 0.0005 kPa (0.00375 mmHg)
      // is not.
      {"LowKilopascals", 0.0001, 5, u"Negative Pressure Values", u"CardyxHelp::pv_pressure_error",
       0, true},
      {"KilopascalsAboveTheLimit", 0.0005, 5, u"", nullptr, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The hand-made results' summaries are the numbers given (the shown numbers); the channel's
    // shown unit says what they are.
    if (c.volumePrefixCode != 0)
      data_->SetUnitsConversion(1, 0x7FFFFFFE, 1.0, 0.0, {u"L", c.volumePrefixCode});
    if (c.kilopascals) data_->SetUnitsConversion(0, 0x7FFFFFFE, 1.0, 0.0, {u"Pa", 9});
    std::vector<HandLoop> loops = LinedLoops(3);
    for (HandLoop& l : loops) l.ped = c.ped, l.vmin = c.vmin;
    HandResults hand;
    hand.Load(loops);
    auto* view = Open(&hand.model);
    QorControls::ErrorProvider* warning = view->Warning();
    EXPECT_EQ(warning->title, c.title);
    EXPECT_EQ(IsWindowVisible(warning->GetHandle()) != FALSE, c.topic != nullptr);
    if (c.topic != nullptr) {
      EXPECT_EQ(warning->linkText, u"Learn more");
      EXPECT_NE(warning->message.find(u"calibrated"), std::u16string::npos);
      ASSERT_TRUE(warning->linkCallback);
      warning->linkCallback();
      ASSERT_FALSE(host_->HelpTopics().empty());
      EXPECT_EQ(host_->HelpTopics().back(), c.topic);
    }
    delete view;
  }
}

// The status text reaches from the left to the control row's first control (the warning
// marker) when that leaves it at least 247 px; a row too long for that beside the status text
// takes a second line rather than taking the status text's room, and in a view too narrow even
// for the row's first group the status text has no width.
TEST_F(LoopViewTest, StatusTextHasWidthOnlyWhenTheControlRowLeavesRoom) {
  for (int width : {1000, 760}) {
    SCOPED_TRACE(width);
    auto* wide = Open(nullptr, width, 400);
    RECT r{};
    GetWindowRect(wide->Warning()->GetHandle(), &r);
    MapWindowPoints(nullptr, wide->GetHandle(), reinterpret_cast<POINT*>(&r), 2);
    EXPECT_GE(r.left, 247);
    EXPECT_EQ(wide->GetStatusTextWidth(), r.left - 2);
    RECT status{};
    GetWindowRect(wide->StatusText()->GetHandle(), &status);
    MapWindowPoints(nullptr, wide->GetHandle(), reinterpret_cast<POINT*>(&status), 2);
    EXPECT_LT(status.right, r.left);
    delete wide;
  }
  auto* narrow = Open(nullptr, 420, 400);
  EXPECT_EQ(narrow->GetStatusTextWidth(), 0);
}

// Whether `picture`, a rendering of `pictured`, shows the last glyph of the drop-down list's
// selected item inside its field, as the platform paints the field: the text starts 4 px inside
// the field's left edge, in the combo's font, and ends 2 px before the drop button
// (SM_CXVSCROLL wide, 2 px inside the field's right edge). The glyph's advance box must end
// there and hold ink (luminance spanning at least 80 of 255). On false, `why` says what failed.
bool ComboTextShown(const gdi::Surface& picture, HWND pictured, HWND combo, std::string* why) {
  const int selected = static_cast<int>(SendMessageW(combo, CB_GETCURSEL, 0, 0));
  if (selected < 0) return *why = "no selection", false;
  WCHAR buffer[256] = {};
  const int n = static_cast<int>(SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(selected),
                                              reinterpret_cast<LPARAM>(buffer)));
  if (n <= 0) return *why = "no text", false;
  HDC dc = GetDC(combo);
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(combo, WM_GETFONT, 0, 0)));
  SIZE all{}, head{};
  GetTextExtentPoint32W(dc, buffer, n, &all);
  GetTextExtentPoint32W(dc, buffer, n - 1, &head);
  SelectObject(dc, old);
  ReleaseDC(combo, dc);
  RECT field{};
  GetWindowRect(combo, &field);
  MapWindowPoints(nullptr, pictured, reinterpret_cast<POINT*>(&field), 2);
  const int textRight = field.right - 2 - GetSystemMetrics(SM_CXVSCROLL) - 2;
  const int left = field.left + 4 + head.cx, right = field.left + 4 + all.cx;
  const std::string item = Utf16ToUtf8(std::u16string(buffer, buffer + n));
  if (right > textRight)
    return *why = "\"" + item + "\" ends at " + std::to_string(right) + ", its room at " +
                  std::to_string(textRight),
           false;
  int low = 255, high = 0;
  for (int y = field.top + 2; y < field.bottom - 2; ++y)
    for (int x = left; x < right; ++x) {
      const COLORREF c = picture.ColorAt(x, y);
      const int luma = (GetRValue(c) * 299 + GetGValue(c) * 587 + GetBValue(c) * 114) / 1000;
      low = std::min(low, luma), high = std::max(high, luma);
    }
  if (high - low < 80) return *why = "no ink in the last glyph of \"" + item + "\"", false;
  return true;
}

// The control row at 96 and 144 DPI, from a wide view to the narrowest `render` draws (100 px):
// every control of the row shown, every item of each drop-down list whole in its field (the
// longest ones are "Perpendicular (max (P/V) ES)", "Show loop tangent points" and "Exponential";
// in a row too narrow for them a group's lists show short items, "Perpendicular" and "Tangent
// points", a group still too wide puts its list on a line of its own, and a list still wider than
// the row takes a smaller font), the check boxes' captions whole, every control inside the view and
// clear of its neighbours; where one line cannot hold the row, it takes more and the loop list and
// the graph move below it. (At 144 DPI and 200 to 320 px the ESPVR check box and list were hidden,
// at 96 DPI below 230 px.) From 100 to 120 px pixel by pixel: a list whose items are wider than
// the row even at 6 points still shows where its chosen item fits, its field the row's width (at
// 144 DPI and 100 to 105 px "Linear" and "Beat points" were hidden though they fit, while
// "Exponential" showed).
TEST_F(LoopViewTest, ControlRowShowsEveryItemWholeAtEitherDpi) {
  GiveViewsRoom(1560, 1000);
  for (UINT dpi : {96u, 144u}) {
    ViewTesting::SetPrimaryDpi(dpi);
    // Widths at 96 DPI scaled to the DPI (the row's full form), then the picture widths of the
    // narrowest views.
    std::vector<int> widths;
    for (int width : {1000, 760, 420, 320})
      widths.push_back(MulDiv(width, static_cast<int>(dpi), 96));
    const std::size_t fullForms = widths.size();
    for (int w = 100; w <= 340; w += w < 120 ? 1 : 20)
      if (std::find(widths.begin(), widths.end(), w) == widths.end()) widths.push_back(w);
    for (std::size_t k = 0; k < widths.size(); ++k) {
      const int w = widths[k];
      const int width = MulDiv(w, 96, static_cast<int>(dpi));
      const int h = MulDiv(400, static_cast<int>(dpi), 96);
      SCOPED_TRACE(std::to_string(dpi) + " DPI, " + std::to_string(w) + " px");
      auto* view = Open(nullptr, w, h);
      HWND v = view->GetHandle();
      const auto rect = [&](owl::TWindow* child) {
        RECT r{};
        GetWindowRect(child->GetHandle(), &r);
        MapWindowPoints(nullptr, v, reinterpret_cast<POINT*>(&r), 2);
        return r;
      };
      std::vector<owl::TWindow*> row = {view->Warning(),        view->EspvrBox(),
                                        view->EspvrTypeCombo(), view->EsPointsCombo(),
                                        view->EdpvrBox(),       view->EdpvrTypeCombo()};
      std::vector<owl::TComboBox*> combos = {view->EspvrTypeCombo(), view->EsPointsCombo(),
                                             view->EdpvrTypeCombo()};
      // Every text whole; every control inside the view, the graph's axis windows too (a graph
      // narrower than its axis's numbers, below 140 px, laid them a pixel past its right edge).
      ViewTesting::ExpectControlsWholeInside(v);
      if (k < fullForms) {
        EXPECT_EQ(ComboTexts(view->EspvrTypeCombo())[2], u"Perpendicular (max (P/V) ES)");
        EXPECT_EQ(ComboTexts(view->EsPointsCombo())[1], u"Show loop tangent points");
      }
      // No two controls of the row overlap; the row lies above the loop list and the graph.
      const RECT rowRect = rect(view->ControlRow());
      for (std::size_t i = 0; i < row.size(); ++i) {
        const bool list = std::find(combos.begin(), combos.end(), row[i]) != combos.end();
        // With the first items chosen ("Linear", "Beat points", "Exponential") every control
        // shows, down to 100 px at 144 DPI.
        if (row[i] != view->Warning()) {
          EXPECT_TRUE(Visible(row[i])) << i << (list ? " (a list)" : "");
        }
        if (!Visible(row[i])) continue;
        const RECT a = rect(row[i]);
        EXPECT_GE(a.left, 0) << i;
        EXPECT_LE(a.right, w) << i;
        EXPECT_GE(a.left, rowRect.left) << i;
        EXPECT_LE(a.bottom, rowRect.bottom) << i;
        for (std::size_t j = i + 1; j < row.size(); ++j) {
          if (!Visible(row[j])) continue;
          const RECT b = rect(row[j]);
          const bool apart =
              a.right <= b.left || b.right <= a.left || a.bottom <= b.top || b.bottom <= a.top;
          EXPECT_TRUE(apart) << i << " and " << j;
        }
      }
      EXPECT_GE(rect(view->LoopList()).top, rowRect.bottom);
      EXPECT_GE(rect(view->Graph()).top, rowRect.bottom);
      const int lineHeight = static_cast<int>(24 * dpi / 96.0);
      const int lines = (rowRect.bottom - rowRect.top) / lineHeight;
      if (k < fullForms && (width == 1000 || width == 320)) {
        EXPECT_EQ(lines, width == 1000 ? 1 : 2);
      }
      // Each item in turn (the lists' own selections; nothing is sent to the document), the row
      // placed again as a choice places it. A list shows its chosen item whole; it is hidden only
      // where that item's text at the smallest size (6 points) with the drop button is wider than
      // the row.
      for (int item = 0; item < 4; ++item) {
        for (owl::TComboBox* combo : combos)
          SendMessageW(combo->GetHandle(), CB_SETCURSEL,
                       static_cast<WPARAM>(std::min(item, combo->GetCount() - 1)), 0);
        SendMessageW(v, WM_SIZE, SIZE_RESTORED, MAKELPARAM(w, h));
        const gdi::Surface picture = sw::RenderWindow(v);
        for (owl::TComboBox* combo : combos) {
          std::string why;
          if (Visible(combo)) {
            EXPECT_TRUE(ComboTextShown(picture, v, combo->GetHandle(), &why)) << why;
            continue;
          }
          WCHAR text[256] = {};
          const LRESULT chosen = SendMessageW(combo->GetHandle(), CB_GETCURSEL, 0, 0);
          const int n = static_cast<int>(SendMessageW(combo->GetHandle(), CB_GETLBTEXT,
                                                      static_cast<WPARAM>(chosen),
                                                      reinterpret_cast<LPARAM>(text)));
          HDC dc = GetDC(v);
          LOGFONTW lf{};
          lf.lfHeight = -MulDiv(6, static_cast<int>(dpi), 72);
          HFONT small = CreateFontIndirectW(&lf);
          HGDIOBJ old = SelectObject(dc, small);
          SIZE size{};
          GetTextExtentPoint32W(dc, text, std::max(n, 0), &size);
          SelectObject(dc, old);
          DeleteObject(small);
          ReleaseDC(v, dc);
          // The field as the platform paints it: the text 4 px inside its left edge, ending 2 px
          // before the drop button, which lies 2 px inside its right edge; the row is the view
          // less trunc(2 px at 96 DPI) on either side.
          const int rowWidth = w - 2 * static_cast<int>(2 * dpi / 96.0);
          EXPECT_GT(4 + size.cx + 2 + GetSystemMetrics(SM_CXVSCROLL) + 2, rowWidth)
              << "list " << GetDlgCtrlID(combo->GetHandle()) << " hidden with \""
              << Utf16ToUtf8(std::u16string(text, text + std::max(n, 0))) << "\" chosen";
        }
        for (owl::TWindow* box : {view->EspvrBox(), view->EdpvrBox()}) {
          std::string why;
          EXPECT_TRUE(sw::LastGlyphShown(picture, v, box->GetHandle(), &why)) << why;
        }
      }
      // The picture with "Perpendicular" chosen, the row placed for it.
      SendMessageW(view->EspvrTypeCombo()->GetHandle(), CB_SETCURSEL, 2, 0);
      SendMessageW(v, WM_SIZE, SIZE_RESTORED, MAKELPARAM(w, h));
      WritePicture(v, "loop_view_row_" + std::to_string(dpi) + "_" + std::to_string(w));
      delete view;
    }
  }
}

// Each item of each list chosen as a user chooses it (the list's selection change, before the
// document answers), at 96 and 144 DPI and every width from 100 to 160 px, then every third to
// 400 px: every text the control row draws lies whole inside its clip (the field's text rectangle
// where DrawText clips to it), and a shown list draws its chosen item. At 144 DPI and 100 px
// "Perpendicular" chosen in a field placed for "Tangent" was drawn as "Perpendicula".
class LoopViewRowDpi : public LoopViewTest, public ::testing::WithParamInterface<UINT> {};

TEST_P(LoopViewRowDpi, EveryChosenItemIsDrawnWholeAtEveryWidth) {
  GiveViewsRoom(1560, 1000);
  {
    const UINT dpi = GetParam();
    ViewTesting::SetPrimaryDpi(dpi);
    const int h = MulDiv(400, static_cast<int>(dpi), 96);
    auto* view = Open(nullptr, 400, h);
    HWND v = view->GetHandle();
    HWND row = view->ControlRow()->GetHandle();
    const std::vector<owl::TComboBox*> combos = {view->EspvrTypeCombo(), view->EsPointsCombo(),
                                                 view->EdpvrTypeCombo()};
    int drawn = 0;
    int widths = 0;
    for (int w = 100; w <= 400; w += w < 160 ? 1 : 3) {
      ++widths;
      MoveWindow(v, 0, 0, w, h, TRUE);
      for (int item = 0; item < 4; ++item) {
        SCOPED_TRACE(std::to_string(dpi) + " DPI, " + std::to_string(w) + " px, item " +
                     std::to_string(item));
        for (owl::TComboBox* combo : combos) {
          HWND c = combo->GetHandle();
          SendMessageW(c, CB_SETCURSEL, static_cast<WPARAM>(std::min(item, combo->GetCount() - 1)),
                       0);
          SendMessageW(row, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(c), CBN_SELCHANGE),
                       reinterpret_cast<LPARAM>(c));
        }
        sw::PumpUntilIdle();
        std::vector<std::u16string> texts;
        gdi::SetOpObserver([&](const gdi::Op& op, gdi::DcKind, const gdi::Surface*) {
          if (op.kind != gdi::OpKind::kText || op.text.empty()) return;
          texts.push_back(op.text);
          // The glyphs' bodies (the em square's top to the baseline) across the advances.
          const int leading = std::max(0, op.font.ascent + op.font.descent - op.font.emHeight);
          const RECT box{op.rect.left, op.rect.top + leading, op.rect.right,
                         op.rect.top + op.font.ascent};
          RECT clip = op.clipBox;
          if ((op.options & ETO_CLIPPED) && !op.rects.empty()) {
            const RECT& r = op.rects[0];
            clip = RECT{std::max(clip.left, r.left), std::max(clip.top, r.top),
                        std::min(clip.right, r.right), std::min(clip.bottom, r.bottom)};
          }
          EXPECT_TRUE(box.left >= clip.left && box.right <= clip.right && box.top >= clip.top &&
                      box.bottom <= clip.bottom)
              << "\"" << Utf16ToUtf8(op.text) << "\" (" << box.left << "-" << box.right
              << ") cut by its clip (" << clip.left << "-" << clip.right << ")";
        });
        // The row and its controls painted afresh, as they stand now.
        InvalidateRect(row, nullptr, TRUE);
        for (HWND child = GetWindow(row, GW_CHILD); child != nullptr;
             child = GetWindow(child, GW_HWNDNEXT))
          InvalidateRect(child, nullptr, TRUE);
        sw::PumpUntilIdle();
        gdi::SetOpObserver(nullptr);
        for (owl::TComboBox* combo : combos) {
          if (!Visible(combo)) continue;
          const std::u16string chosen = combo->GetString(combo->GetSelIndex());
          EXPECT_NE(std::find(texts.begin(), texts.end(), chosen), texts.end())
              << Utf16ToUtf8(chosen) << " not drawn";
          ++drawn;
        }
      }
    }
    EXPECT_GT(drawn, widths * 4);
    SendMessageW(view->EspvrTypeCombo()->GetHandle(), CB_SETCURSEL, 2, 0);
    SendMessageW(row, WM_COMMAND, MAKEWPARAM(kEspvrTypeComboId, CBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(view->EspvrTypeCombo()->GetHandle()));
    MoveWindow(v, 0, 0, 100, h, TRUE);
    WritePicture(v, "loop_view_row_chosen_" + std::to_string(dpi) + "_100");
    delete view;
  }
  ViewTesting::SetPrimaryDpi(96);
}

INSTANTIATE_TEST_SUITE_P(Dpi, LoopViewRowDpi, ::testing::Values(96u, 144u),
                         [](const auto& info) { return std::to_string(info.param); });

// A view with room for one line of the row only (144 DPI, 100 px high: the Help button takes the
// rest): the row gives up the status text's room at its left before it leaves a control out, and
// every control shows on the one line (the EDPVR controls were left on a hidden second line).
TEST_F(LoopViewTest, ALowViewGivesUpTheStatusTextsRoomBeforeAControl) {
  GiveViewsRoom(1560, 1000);
  ViewTesting::SetPrimaryDpi(144);
  auto* view = Open(nullptr, 1000, 100);
  const std::vector<owl::TWindow*> row = {view->EspvrBox(), view->EspvrTypeCombo(),
                                          view->EsPointsCombo(), view->EdpvrBox(),
                                          view->EdpvrTypeCombo()};
  for (owl::TWindow* w : row) EXPECT_TRUE(Visible(w)) << GetDlgCtrlID(w->GetHandle());
  EXPECT_EQ(view->GetStatusTextWidth(), 0);
  ViewTesting::ExpectControlsWholeInside(view->GetHandle());
  WritePicture(view->GetHandle(), "loop_view_row_low_144_1000x100");
  delete view;
  ViewTesting::SetPrimaryDpi(96);
}

// A low view gives up the control row's last lines before its graph: at 96 and 144 DPI, from
// render's smallest size (100 x 100) to 400 x 300, the graph (the plot with its axes) keeps at
// least half the view's height, the row's shown controls lie above it, the ESPVR check box (on
// the row's first line) stays, and the end-systolic points' list is given up before the EDPVR's
// controls (at 144 DPI and 260 x 200 these went, and the points' list stayed). At 170 x 200 and 144 DPI the row took four lines and left the plot
// a few pixels; there the plot itself, inside the axes, keeps some height.
TEST_F(LoopViewTest, ALowViewKeepsHalfItsHeightForTheGraph) {
  GiveViewsRoom(1560, 1000);
  for (UINT dpi : {96u, 144u}) {
    ViewTesting::SetPrimaryDpi(dpi);
    for (const int w : {100, 130, 170, 240, 260, 320, 400}) {
      for (const int h : {100, 130, 170, 200, 240, 300}) {
        SCOPED_TRACE(std::to_string(dpi) + " DPI, " + std::to_string(w) + "x" + std::to_string(h));
        auto* view = Open(nullptr, w, h);
        HWND v = view->GetHandle();
        const auto rect = [&](HWND child) {
          RECT r{};
          GetWindowRect(child, &r);
          MapWindowPoints(nullptr, v, reinterpret_cast<POINT*>(&r), 2);
          return r;
        };
        RECT client{};
        GetClientRect(v, &client);
        const RECT graph = rect(view->Graph()->GetHandle());
        EXPECT_GE(2 * (graph.bottom - graph.top), client.bottom - client.top);
        EXPECT_TRUE(Visible(view->EspvrBox()));
        // The end-systolic points' list goes before the EDPVR's controls.
        if (!Visible(view->EdpvrBox())) {
          EXPECT_FALSE(Visible(view->EsPointsCombo()));
        }
        if (dpi == 144 && w == 260 && h == 200) {
          EXPECT_TRUE(Visible(view->EdpvrBox()));
          EXPECT_TRUE(Visible(view->EdpvrTypeCombo()));
        }
        const std::vector<owl::TWindow*> row = {view->EspvrBox(), view->EspvrTypeCombo(),
                                                view->EsPointsCombo(), view->EdpvrBox(),
                                                view->EdpvrTypeCombo()};
        for (owl::TWindow* c : row) {
          if (Visible(c)) {
            EXPECT_LE(rect(c->GetHandle()).bottom, graph.top) << GetDlgCtrlID(c->GetHandle());
          }
        }
        if (w == 170 && h == 200) {
          MGraph1::Graph2DDrawer& engine = view->Graph()->Engine();
          sw::RenderWindow(v);
          const RECT plot = engine.PlotRect(engine.ClientRectangle());
          EXPECT_GE(plot.bottom - plot.top, MulDiv(40, static_cast<int>(dpi), 96));
          WritePicture(v, "loop_view_low_" + std::to_string(dpi) + "_170x200");
        }
        delete view;
      }
    }
  }
  ViewTesting::SetPrimaryDpi(96);
}

// A narrow view gives up the loop list's room before its graph's: at 96 and 144 DPI, from
// render's smallest size (100 x 100) to 400 x 300, over 105 loops (three-digit numbers), the graph
// keeps at least half the view's width and height; the loop list lies left of it, as wide as its
// widest number needs, or is hidden, and then a note in the row says so wherever the row has a
// line with room for it. Every text the view draws is whole inside its clip. The plot inside
// the axes keeps 40 px (at 96 DPI) across wherever the view has room for it beside the y axis:
// at 170 x 200 and 144 DPI the list took 93 px and left the plot 25 px.
class LoopViewNarrow : public LoopViewTest, public ::testing::WithParamInterface<UINT> {};

TEST_P(LoopViewNarrow, TheGraphKeepsHalfTheWidthBeforeTheLoopList) {
  const UINT dpi = GetParam();
  const double f = dpi / 96.0;
  GiveViewsRoom(1560, 1000);
  ViewTesting::SetPrimaryDpi(dpi);
  HandResults hand;
  hand.Load(LinedLoops(105));
  int listed = 0, leftOut = 0, said = 0;
  for (const int w : {100, 130, 170, 240, 320, 400}) {
    for (const int h : {100, 170, 200, 240, 300}) {
      SCOPED_TRACE(std::to_string(dpi) + " DPI, " + std::to_string(w) + "x" + std::to_string(h));
      auto* view = Open(&hand.model, w, h);
      HWND v = view->GetHandle();
      ASSERT_EQ(view->LoopList()->GetCount(), 105);
      const auto rect = [&](HWND child) {
        RECT r{};
        GetWindowRect(child, &r);
        MapWindowPoints(nullptr, v, reinterpret_cast<POINT*>(&r), 2);
        return r;
      };
      RECT client{};
      GetClientRect(v, &client);
      const RECT graph = rect(view->Graph()->GetHandle());
      EXPECT_GE(2 * (graph.right - graph.left), client.right - client.left);
      EXPECT_GE(2 * (graph.bottom - graph.top), client.bottom - client.top);

      // Every text drawn afresh, whole inside its clip.
      std::vector<std::u16string> texts;
      gdi::SetOpObserver([&](const gdi::Op& op, gdi::DcKind, const gdi::Surface*) {
        if (op.kind != gdi::OpKind::kText || op.text.empty()) return;
        texts.push_back(op.text);
        // The glyphs' bodies (the em square's top to the baseline) across the advances, turned
        // about the reference point by the font's escapement (the y axis's title).
        const int leading = std::max(0, op.font.ascent + op.font.descent - op.font.emHeight);
        RECT box{op.rect.left, op.rect.top + leading, op.rect.right, op.rect.top + op.font.ascent};
        if (op.font.escapement != 0 && !op.points.empty()) {
          const POINT ref = op.points[0];
          const double angle = op.font.escapement / 10.0 * M_PI / 180.0;
          const double c = std::cos(angle), sn = std::sin(angle);
          double left = INFINITY, top = INFINITY, right = -INFINITY, bottom = -INFINITY;
          for (const double dx : {double(box.left - ref.x), double(box.right - ref.x)}) {
            for (const double dy : {double(box.top - ref.y), double(box.bottom - ref.y)}) {
              left = std::min(left, ref.x + dx * c + dy * sn);
              right = std::max(right, ref.x + dx * c + dy * sn);
              top = std::min(top, ref.y - dx * sn + dy * c);
              bottom = std::max(bottom, ref.y - dx * sn + dy * c);
            }
          }
          box = RECT{static_cast<LONG>(std::lround(left)), static_cast<LONG>(std::lround(top)),
                     static_cast<LONG>(std::lround(right)), static_cast<LONG>(std::lround(bottom))};
        }
        RECT clip = op.clipBox;
        if ((op.options & ETO_CLIPPED) && !op.rects.empty()) {
          const RECT& r = op.rects[0];
          clip = RECT{std::max(clip.left, r.left), std::max(clip.top, r.top),
                      std::min(clip.right, r.right), std::min(clip.bottom, r.bottom)};
        }
        EXPECT_TRUE(box.left >= clip.left && box.right <= clip.right && box.top >= clip.top &&
                    box.bottom <= clip.bottom)
            << "\"" << Utf16ToUtf8(op.text) << "\" (" << box.left << "," << box.top << ")-("
            << box.right << "," << box.bottom << ") cut by its clip (" << clip.left << ","
            << clip.top << ")-(" << clip.right << "," << clip.bottom << ")";
      });
      RedrawWindow(v, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
      sw::PumpUntilIdle();
      gdi::SetOpObserver(nullptr);

      const RECT list = rect(view->LoopList()->GetHandle());
      if (Visible(view->LoopList())) {
        ++listed;
        EXPECT_LE(list.right, graph.left);
        // The numbers shown are drawn (whole, as every text above).
        EXPECT_NE(std::find(texts.begin(), texts.end(), u"1"), texts.end());
        EXPECT_FALSE(Visible(view->ListNote()));
      } else {
        ++leftOut;
        // The graph takes the list's room: it starts at the view's margin.
        EXPECT_LE(graph.left, static_cast<LONG>(2 * f));
        if (Visible(view->ListNote())) {
          ++said;
          const std::u16string note = view->ListNote()->GetText();
          EXPECT_NE(note.find(u"ist left out"), std::u16string::npos) << Utf16ToUtf8(note);
          EXPECT_LE(rect(view->ListNote()->GetHandle()).bottom, graph.top);
        }
      }
      MGraph1::Graph2DDrawer& engine = view->Graph()->Engine();
      const RECT plot = engine.PlotRect(engine.ClientRectangle());
      // The plot keeps 40 px across (at 96 DPI) in a view 110 px wide or more at its DPI, where
      // the graph has room for that beside the y axis (its numbers and title, or the Help
      // button's corner, 34 px); in a narrower one (100 px at 144 DPI is 67 at 96), a fifth.
      EXPECT_GE(plot.right - plot.left, w >= 110 * f ? static_cast<int>(40 * f) : w / 5)
          << "graph " << graph.right - graph.left;
      // The plot keeps some height: 40 px at 96 DPI where the view is 200 px high or more. (At
      // 100 px high the graph's half of the view is mostly the x axis's numbers and title.)
      EXPECT_GE(plot.bottom - plot.top, h >= 200 ? static_cast<int>(40 * f) : 1)
          << "graph " << graph.bottom - graph.top;
      if ((w == 100 && h == 100) || (w == 170 && h == 200) || (w == 320 && h == 240))
        WritePicture(v, "loop_view_narrow_" + std::to_string(dpi) + "_" + std::to_string(w) +
                            "x" + std::to_string(h));
      delete view;
    }
  }
  // Both forms were seen, and the note where the row had room.
  EXPECT_GT(listed, 0);
  EXPECT_GT(leftOut, 0);
  EXPECT_GT(said, 0);
  ViewTesting::SetPrimaryDpi(96);
}

INSTANTIATE_TEST_SUITE_P(Dpi, LoopViewNarrow, ::testing::Values(96u, 144u),
                         [](const auto& info) { return std::to_string(info.param); });

// ---- the loop curves and the corner text
// ---------------------------------------------------------------

TEST_F(LoopViewTest, EveryLoopGetsItsCurveAndTheSelectedOneIsBold) {
  struct Case {
    const char* name;
    int loops;
    std::int32_t selected;
    bool online;
    std::size_t curves;
  };
  const Case cases[] = {{"FiveSelected", 5, 2, false, 6},
                        {"FiveNoneSelected", 5, -1, false, 6},
                        {"OnlineForty", 40, 2, true, 31}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HandResults hand;
    hand.Load(LinedLoops(c.loops));
    if (c.online) {
      hand.settings.SetBool(kModelSetup, kSettingOnlineMode, true);
      hand.host.sampling = true;
    }
    Commit<SettingType::kInt>(kModelSetup, kSettingSelectedLoop, c.selected);
    auto* view = Open(&hand.model);
    std::vector<std::int32_t> curves;
    float width18 = 0;
    MGraph1::Graph2DDrawer& engine = view->Graph()->Engine();
    for (std::size_t i = 0; i < engine.PlotterCount(); ++i) {
      MGraph1::Plotter* p = engine.GetPlotter(i);
      if (p->SeriesId() < kLoopCurvePlotId) continue;
      curves.push_back(p->SeriesId());
      if (p->SeriesId() == kLoopCurvePlotId) width18 = p->LineWidth();
    }
    ASSERT_EQ(curves.size(), c.curves);
    EXPECT_EQ(curves.front(), kLoopCurvePlotId + static_cast<std::int32_t>(c.curves) - 1);
    EXPECT_EQ(curves.back(), kLoopCurvePlotId);
    EXPECT_EQ(width18, c.selected >= 0 ? 2.0f : 1.0f);
    delete view;
  }
}

// A plotter that cannot be allocated, a loop curve's or a point series', removes every plotter
// and says "Cardyx ran out of memory :(" under "Loop View"; the pass adds no further plotter.
TEST_F(LoopViewTest, AFailedPlotterAllocationRemovesEveryPlotterAndSaysSo) {
  HandResults hand;
  hand.Load(LinedLoops(5));
  auto* view = Open(&hand.model);
  MGraph1::Graph2DDrawer& engine = view->Graph()->Engine();
  // Six curves, the end-diastolic and end-systolic points, the ESPVR and the EDPVR, made in
  // that order.
  const std::vector<std::int32_t> ids = PlotterIds(view);
  ASSERT_EQ(ids.size(), 10u);
  const auto firstPoints =
      static_cast<int>(std::find(ids.begin(), ids.end(), kEdPointsPlotId) - ids.begin());
  ASSERT_EQ(firstPoints, 6);
  for (const int failing : {0, 3, firstPoints, firstPoints + 1, 9}) {
    SCOPED_TRACE(failing);
    const sw::test::MessageBoxRecord box = ViewTesting::RebuildWithFailedPlotter(*view, failing);
    EXPECT_EQ(engine.PlotterCount(), 0u);
    EXPECT_EQ(box.text, u"Cardyx ran out of memory :(");
    EXPECT_EQ(box.caption, u"Loop View");
    EXPECT_EQ(box.flags, static_cast<UINT>(MB_ICONEXCLAMATION));
  }
  // The next pass builds everything again.
  view->MarkDirty(1);
  view->UpdateDirtyItems();
  EXPECT_EQ(PlotterIds(view), ids);
  delete view;
}

LANGID g_uiLanguage = 0;
LANGID UiLanguage() { return g_uiLanguage; }

// The relations' label size g sets the EDPVR label's offset trunc(1.2 g) points below the
// ESPVR's: 12 points for a Chinese or Japanese user interface (primary language 4 or 17), 10
// otherwise, and whatever the host's label-size interface on the graph's axes answers.
TEST_F(LoopViewTest, LabelSizeFollowsTheUiLanguageUnlessTheHostSetsIt) {
  HandResults hand;
  hand.Load(LinedLoops(5));
  auto* view = Open(&hand.model);
  auto edpvrOffset = [&] {
    view->MarkDirty(1);
    view->UpdateDirtyItems();
    MGraph1::Graph2DDrawer& engine = view->Graph()->Engine();
    for (std::size_t i = 0; i < engine.PlotterCount(); ++i) {
      if (engine.GetPlotter(i)->SeriesId() != kEdpvrPlotId) continue;
      auto* line = dynamic_cast<MGraph1::GlyphPlotter*>(engine.GetPlotter(i));
      return line != nullptr ? line->LabelYOffsetPoints() : -1;
    }
    return -2;
  };
  struct Case {
    LANGID language;
    std::optional<LONG> host;
    int size;
  };
  for (const Case& c : {Case{0x0409, std::nullopt, 10}, Case{0x0804, std::nullopt, 12},
                        Case{0x0411, std::nullopt, 12}, Case{0x0412, std::nullopt, 10},
                        Case{0x0007, std::nullopt, 10}, Case{0x0404, std::nullopt, 12},
                        Case{0x0409, 15, 15}, Case{0x0804, 8, 8}}) {
    SCOPED_TRACE(c.language);
    g_uiLanguage = c.language;
    SetUiLanguageQuery(&UiLanguage);
    Kiv::SetGraphLabelSize(c.host);
    EXPECT_EQ(view->LabelSize(), c.size);
    EXPECT_EQ(edpvrOffset(), static_cast<int>(c.size * 1.2));
  }
  SetUiLanguageQuery(nullptr);
  Kiv::SetGraphLabelSize(std::nullopt);
  delete view;
}

TEST_F(LoopViewTest, TheCornerLinkShowsAllLoopsWhileTheRegionLimitIsActive) {
  auto* view = Open();
  EXPECT_EQ(view->CornerText().ToStdString(), u"");
  doc_->Results().SetDisplayLimit(LoopPosition{100, 0});
  EXPECT_EQ(view->CornerText().ToStdString(), u"Click here to show all loops");
  view->OnCornerTextClicked();
  EXPECT_EQ(doc_->Results().DisplayLimit().sample, 0x7FFFFFFF);
  EXPECT_EQ(view->CornerText().ToStdString(), u"");
}

// ---- the analysed bundled recording
// ----------------------------------------------------------------------

TEST_F(LoopViewTest, BundledRecordingGivesTheGeneratorsEesAndItsPictures) {
  AnalyseBundledRecording();
  ASSERT_GT(doc_->Results().First().LoopCount(), 100);
  SetSetupChannels(0, 1);
  WorkflowModeOff();
  Commit<SettingType::kInt>(kModelLoopView, kSettingEspvrType, kEspvrLinear);
  Commit<SettingType::kInt>(kModelLoopView, kSettingEdpvrType, kEdpvrExponential);
  Commit<SettingType::kInt>(kModelSetup, kSettingSelectedLoop, 40);
  GiveViewsRoom(1200, 760);
  for (UINT dpi : {96u, 144u}) {
    HMONITOR primary = sw::Monitors()[0];
    sw::MonitorSpec spec = *sw::GetMonitorSpec(primary);
    spec.dpi_x = spec.dpi_y = dpi;
    sw::SetMonitorSpec(primary, spec);
    auto* view = Open(nullptr, dpi == 96 ? 760 : 1140, dpi == 96 ? 480 : 720);
    // "ESPVR: Pes = <slope> * Ves …": the generator's emax of 6 mmHg/µL within 2 %.
    const std::u16string equation = view->EspvrEquation().ToStdString();
    ASSERT_EQ(equation.rfind(u"ESPVR: Pes = ", 0), 0u) << Utf16ToUtf8(equation);
    const double ees = std::stod(Utf16ToUtf8(equation.substr(13)));
    EXPECT_NEAR(ees, 6.0, 0.02 * 6.0);
    EXPECT_EQ(view->EdpvrEquation().ToStdString().rfind(u"EDPVR: Ped = ", 0), 0u);
    EXPECT_NE(view->EdpvrEquation().ToStdString().find(u"exp("), std::u16string::npos);
    EXPECT_GT(view->LoopList()->GetCount(), 100);
    EXPECT_EQ(view->LoopList()->GetSelIndex(), 40);
    // The selected loop's curve in its colour (RGB(0, 0, 0xC0)) inside the graph.
    const gdi::Surface picture = sw::RenderWindow(view->Graph()->GetHandle());
    int selected = 0, espvr = 0;
    for (int y = 0; y < picture.height; ++y)
      for (int x = 0; x < picture.width; ++x) {
        selected += picture.ColorAt(x, y) == RGB(0, 0, 0xC0);
        espvr += picture.ColorAt(x, y) == RGB(200, 100, 100);
      }
    EXPECT_GT(selected, 50);
    EXPECT_GT(espvr, 50);
    // The controls above the graph hold their texts whole, and the status text a point's hover
    // text.
    // text, in the view font as a process at this DPI makes it (Tahoma, 13 px at 96 DPI; the
    // process's font is made by its first view, here one at 96 DPI).
    LOGFONTW lf{};
    lf.lfHeight = static_cast<LONG>(13u * dpi / 96u);
    lf.lfCharSet = DEFAULT_CHARSET;
    std::memcpy(lf.lfFaceName, u"Tahoma", sizeof(u"Tahoma"));
    HFONT statusFont = CreateFontIndirectW(&lf);
    SendMessageW(view->StatusText()->GetHandle(), WM_SETFONT, reinterpret_cast<WPARAM>(statusFont),
                 0);
    view->SetCursorText(view->MakeCursorText(-123.456, -12.345));
    view->UpdateStatusText();
    sw::PumpUntilIdle();
    {
      std::string why;
      EXPECT_TRUE(sw::LastGlyphShown(sw::RenderWindow(view->GetHandle()), view->GetHandle(),
                                     view->StatusText()->GetHandle(), &why))
          << why;
    }
    {
      SCOPED_TRACE(dpi);
      ViewTesting::ExpectControlsWholeInside(view->GetHandle());
    }
    WritePicture(view->GetHandle(), "loop_view_" + std::to_string(dpi));
    delete view;
    DeleteObject(statusFont);
  }
}

}  // namespace

namespace {

// The bundled recording as the instruments put it out: pressure u = 500 mV + 10 mV/mmHg x P,
// volume u = V / (25 uL per volt). Written into `path`.
void WriteRecordedInVolts(const std::filesystem::path& path) {
  std::ifstream in(std::string(CARDYX_EXAMPLES_DIR) + "/mouse_lv_preload_reduction.txt",
                   std::ios::binary);
  const std::string recorded = TestSuite::ReRecord(
      in, "Time [s]\tPressure [mV]\tVolume [V]\tECG [mV]", [](const std::vector<std::string>& f) {
        return std::pair{500.0 + 10.0 * std::stod(f[1]), std::stod(f[2]) / 25.0};
      });
  std::ofstream(path, std::ios::binary) << recorded;
}

}  // namespace

// The bundled recording re-recorded in mV and V and calibrated back by two-point conversions
// (500 mV is 0 mmHg, 1500 mV is 100 mmHg; 0 V is 0 L, 2 V is 50 L shown in microlitres): the
// loop traces, the corner points and the relations land on the pixels of the bundled recording's
// own Loop View; only the volume unit's text differs ("uL" recorded, "µL" calibrated).
TEST_F(LoopViewTest, CalibratedChannelsDrawTheLoopsOfTheBundledRecording) {
  const auto prepare = [this] {
    SetSetupChannels(0, 1);
    WorkflowModeOff();
    Commit<SettingType::kInt>(kModelLoopView, kSettingEspvrType, kEspvrLinear);
    Commit<SettingType::kInt>(kModelLoopView, kSettingEdpvrType, kEdpvrExponential);
    Commit<SettingType::kInt>(kModelSetup, kSettingSelectedLoop, 40);
  };
  AnalyseBundledRecording();
  prepare();
  auto* plain = Open(nullptr, 760, 480);
  const std::u16string plainEspvr = plain->EspvrEquation().ToStdString();
  const gdi::Surface expected = sw::RenderWindow(plain->Graph()->GetHandle());
  WritePicture(plain->Graph()->GetHandle(), "loop_view_units_plain");
  // The tangent ESPVR, fitted to the loops' samples.
  Commit<SettingType::kInt>(kModelLoopView, kSettingEspvrType, kEspvrTangent);
  const std::u16string plainTangent = plain->EspvrEquation().ToStdString();
  delete plain;

  const std::filesystem::path file =
      std::filesystem::temp_directory_path() /
      ("cardyx_loop_view_volts_" + std::to_string(::getpid()) + ".txt");
  WriteRecordedInVolts(file);
  AnalyseRecordingFile(file.string(), [](Kiv::HostDataDocument& data) {
    UnitsChangePayload pressure;
    pressure.channel = 0;
    pressure.flag = 1;
    pressure.description = u"500mV->0;1500mV->100 mmHg";
    ASSERT_TRUE(data.ApplyUnitsChange(pressure));
    UnitsChangePayload volume;
    volume.channel = 1;
    volume.flag = 1;
    volume.description = u"0V->0;2V->50 L";
    volume.outputPrefix = u"u";
    ASSERT_TRUE(data.ApplyUnitsChange(volume));
  });
  std::filesystem::remove(file);
  ASSERT_GT(doc_->Results().First().LoopCount(), 100);
  prepare();
  auto* calibrated = Open(nullptr, 760, 480);
  EXPECT_EQ(calibrated->Graph()->Engine().GetXUnits().ToStdString(), u"\u00B5L");
  EXPECT_EQ(calibrated->Graph()->Engine().GetYUnits().ToStdString(), u"mmHg");
  const gdi::Surface shown = sw::RenderWindow(calibrated->Graph()->GetHandle());
  WritePicture(calibrated->Graph()->GetHandle(), "loop_view_units_calibrated");
  // The slope in mmHg/µL as the bundled recording gives it, to the float samples' precision.
  const std::u16string espvr = calibrated->EspvrEquation().ToStdString();
  ASSERT_EQ(espvr.rfind(u"ESPVR: Pes = ", 0), 0u) << Utf16ToUtf8(espvr);
  EXPECT_NEAR(std::stod(Utf16ToUtf8(espvr.substr(13))),
              std::stod(Utf16ToUtf8(plainEspvr.substr(13))), 1e-3);

  ASSERT_EQ(shown.width, expected.width);
  ASSERT_EQ(shown.height, expected.height);
  // Re-recorded as float volts, a sample moves by up to about 1e-5 uL against the bundled one,
  // which can tip a line across a pixel's rounding edge (a loop's isovolumic edge is one volume
  // held for many samples): a handful of pixels may differ where the thousands of loop pixels
  // would if the traces were drawn apart. Both volume axes are titled in µL (the recording's uL
  // is micro too), so nothing outside the plot differs.
  MGraph1::Graph2DDrawer& engine = calibrated->Graph()->Engine();
  const RECT plot = engine.PlotRect(engine.ClientRectangle());
  int loopPixels = 0, moved = 0, elsewhere = 0;
  for (int y = 0; y < shown.height; ++y) {
    for (int x = 0; x < shown.width; ++x) {
      const bool inPlot = x >= plot.left && x < plot.right && y >= plot.top && y < plot.bottom;
      loopPixels += inPlot && expected.ColorAt(x, y) == RGB(0, 0, 0) ? 1 : 0;
      if (shown.ColorAt(x, y) == expected.ColorAt(x, y)) continue;
      ++(inPlot ? moved : elsewhere);
    }
  }
  EXPECT_GT(loopPixels, 5000);
  EXPECT_LT(moved, 20);
  EXPECT_EQ(elsewhere, 0);

  // The tangent ESPVR reads the calibrated channels' samples in the loops' units: the same
  // equation as on the bundled recording, to the digits it is written with (four or five).
  Commit<SettingType::kInt>(kModelLoopView, kSettingEspvrType, kEspvrTangent);
  const std::string tangent = Utf16ToUtf8(calibrated->EspvrEquation().ToStdString());
  const std::string plainText = Utf16ToUtf8(plainTangent);
  ASSERT_EQ(plainText.rfind("ESPVR: Pes = ", 0), 0u) << plainText;
  ASSERT_EQ(tangent.rfind("ESPVR: Pes = ", 0), 0u) << tangent;
  // "ESPVR: Pes = b * Ves - |a|, r² = r"
  const auto terms = [](const std::string& text) {
    const double b = std::stod(text.substr(13));
    const std::size_t sign = text.find(" * Ves ") + 7;
    const double a = std::stod(text.substr(sign + 2)) * (text[sign] == '-' ? -1 : 1);
    return std::pair{b, a};
  };
  const auto [b, a] = terms(tangent);
  const auto [plainB, plainA] = terms(plainText);
  // The bundled loops' generator: P = 6 (V - 2) at end-systole.
  EXPECT_NEAR(plainB, 6.0, 0.05) << plainText;
  EXPECT_NEAR(b, plainB, 1e-3 * plainB) << tangent << " against " << plainText;
  EXPECT_NEAR(a, plainA, 1e-3 * std::abs(plainA)) << tangent << " against " << plainText;
  delete calibrated;
}

}  // namespace loop_view_test
namespace loop_view_test {
namespace {

// What one control of the view shows: its window's height and the em height of the texts drawn
// in it (the largest; 0 without text).
struct ControlSize {
  int height = 0, textEm = 0;
};

// At 144 DPI (the screen's and the monitor's, as `vireonix render --dpi 144` sets them) every
// control of the Loop View is 1.5 times its 96-DPI height within a pixel: the check boxes, the
// drop-down lists, the warning marker and the loop list's items, and the texts drawn in them.
TEST_F(LoopViewTest, EveryControlScalesWithTheDpi) {
  HandResults hand;
  hand.Load(LinedLoops(5));
  std::map<std::string, ControlSize> sizes[2];
  for (int pass = 0; pass < 2; ++pass) {
    const UINT dpi = pass == 0 ? 96 : 144;
    ViewTesting::SetPrimaryDpi(dpi);
    gdi::ScreenCaps().dpiX = gdi::ScreenCaps().dpiY = static_cast<int>(dpi);
    GiveViewsRoom(MulDiv(1000, static_cast<int>(dpi), 96), MulDiv(400, static_cast<int>(dpi), 96));
    const std::size_t before = sw::GetWindowDisplayList(Parent()->GetHandle())->size();
    auto* view = Open(&hand.model, MulDiv(1000, static_cast<int>(dpi), 96),
                      MulDiv(400, static_cast<int>(dpi), 96));
    WritePicture(view->GetHandle(), "loop_view_controls_" + std::to_string(dpi) + "dpi");
    const std::vector<std::pair<std::string, owl::TWindow*>> controls = {
        {"warning", view->Warning()},           {"ESPVR box", view->EspvrBox()},
        {"ESPVR type", view->EspvrTypeCombo()}, {"points", view->EsPointsCombo()},
        {"EDPVR box", view->EdpvrBox()},        {"EDPVR type", view->EdpvrTypeCombo()}};
    const auto ops = sw::GetWindowDisplayList(view->GetHandle());
    for (const auto& [name, window] : controls) {
      RECT r{};
      GetWindowRect(window->GetHandle(), &r);
      sizes[pass][name].height = r.bottom - r.top;
    }
    // The texts drawn by the controls and the loop list's items, from the display list: each
    // text op whose place (device point and its DC's origin in the top-level window's surface)
    // lies in a control's rectangle.
    RECT top{};
    GetWindowRect(GetAncestor(view->GetHandle(), GA_ROOT), &top);
    const auto inside = [](const RECT& r, POINT p) {
      return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
    };
    const auto grow = [](int& em, int by) { em = std::max(em, by); };
    for (std::size_t i = before; i < ops->size(); ++i) {
      const gdi::Op& op = (*ops)[i];
      if (op.kind != gdi::OpKind::kText) continue;
      const POINT device = op.points.empty() ? POINT{(op.rect.left + op.rect.right) / 2,
                                                     (op.rect.top + op.rect.bottom) / 2}
                                             : op.points[0];
      const POINT at{device.x + op.surfaceOrigin.x + top.left,
                     device.y + op.surfaceOrigin.y + top.top};
      for (const auto& [name, window] : controls) {
        RECT r{};
        GetWindowRect(window->GetHandle(), &r);
        if (inside(r, at)) grow(sizes[pass][name].textEm, op.font.emHeight);
      }
      RECT list{};
      GetWindowRect(view->LoopList()->GetHandle(), &list);
      if (inside(list, at)) grow(sizes[pass]["loop list"].textEm, op.font.emHeight);
    }
    sizes[pass]["loop list"].height =
        static_cast<int>(SendMessageW(view->LoopList()->GetHandle(), LB_GETITEMHEIGHT, 0, 0));
    delete view;
  }
  gdi::ScreenCaps().dpiX = gdi::ScreenCaps().dpiY = 96;
  ViewTesting::SetPrimaryDpi(96);
  for (const auto& [name, at96] : sizes[0]) {
    SCOPED_TRACE(name);
    const ControlSize& at144 = sizes[1][name];
    EXPECT_GT(at96.height, 0);
    EXPECT_NEAR(at144.height, 1.5 * at96.height, 1.0);
    EXPECT_NEAR(at144.textEm, 1.5 * at96.textEm, 1.0);
  }
  EXPECT_GT(sizes[0]["loop list"].textEm, 0);  // the items' numbers were drawn
  EXPECT_GT(sizes[0]["EDPVR type"].textEm, 0);
}

}  // namespace
}  // namespace loop_view_test
