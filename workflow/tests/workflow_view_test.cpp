// The workflow pane: panels per kind and their rebuild, expanding a step, the marks, each model
// observed once, geometry at 96 and 144 DPI, the scroll range, the bands, the close mark, the
// auto-tile box and help (pictures at both DPIs).
#include "workflow/workflow_view.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "document/step_models.h"
#include "document/workflow_definitions.h"
#include "foundation/special_numbers.h"
#include "hostclient/runtime_ids.h"
#include "platform/theme/system_parameters.h"
#include "platform/theme/uxtheme.h"
#include "platform/win/user/desktop.h"
#include "platform/win/user/text_fit.h"
#include "platform/win/user/ui_test.h"
#include "platform/win/user/window_dc.h"
#include "testsuite/imagecheck/golden.h"
#include "workflow/setup_step.h"
#include "workflow/tests/step_page_fixture.h"
#include "workflow/twyn_calibration_steps.h"

namespace {

using Cardyx::WorkflowView;
using StepPageTesting::EventRecorder;

int g_closes = 0;

LRESULT CALLBACK FrameProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  if (msg == WM_CLOSE) {
    ++g_closes;
    return 0;
  }
  return DefWindowProcW(hwnd, msg, wparam, lparam);
}

int Height(const RECT& r) { return r.bottom - r.top; }
int Width(const RECT& r) { return r.right - r.left; }

class WorkflowViewTest : public StepPageTesting::StepPageTest {
 protected:
  void SetUp() override {
    StepPageTest::SetUp();
    g_closes = 0;
    WNDCLASSW wc{};
    wc.lpfnWndProc = &FrameProc;
    wc.lpszClassName = u"WorkflowViewTestFrame";
    RegisterClassW(&wc);
  }
  void TearDown() override {
    if (hostFrame_) DestroyWindow(hostFrame_);
    parent_.reset();  // deletes the pane object
    hostFrame_ = nullptr;
    StepPageTest::TearDown();
  }

  void SetDpi(UINT dpi) {
    HMONITOR primary = sw::Monitors().front();
    sw::MonitorSpec spec = *sw::GetMonitorSpec(primary);
    spec.dpi_x = spec.dpi_y = dpi;
    sw::SetMonitorSpec(primary, spec);
  }
  void SetStep(std::int32_t step) {
    *Model(Cardyx::kModelWorkflowView).GetIntSetting(Cardyx::kSettingWorkflowStep) = step;
  }
  std::int32_t Step() {
    return *Model(Cardyx::kModelWorkflowView).GetIntSetting(Cardyx::kSettingWorkflowStep);
  }

  // A host frame of `width` × `height` with the pane filling its client area.
  WorkflowView& Show(int width = 240, int height = 600) {
    hostFrame_ = CreateWindowExW(0, u"WorkflowViewTestFrame", u"Frame", WS_POPUP | WS_VISIBLE, 0,
                                 0, width, height, nullptr, nullptr, nullptr, nullptr);
    parent_ = std::make_unique<owl::TWindow>(hostFrame_);
    void* face = nullptr;
    doc_->QueryInterface(IID_ICardyxDocInterface, &face);
    auto* unknown = static_cast<IUnknown*>(static_cast<ICardyxDocInterface*>(face));
    pane_ = new WorkflowView(parent_.get(), nullptr, nullptr, unknown, nullptr);
    unknown->Release();
    pane_->Attr.Style |= WS_CHILD | WS_VISIBLE;
    pane_->Attr.W = width;
    pane_->Attr.H = 600;
    EXPECT_TRUE(pane_->Create());
    RECT client{};
    GetClientRect(hostFrame_, &client);
    pane_->MoveWindow(0, 0, client.right, client.bottom, true);
    Settle();
    return *pane_;
  }
  // Runs every animation to its end.
  void Settle() {
    sw::clock::Advance(500);
    sw::PumpUntilIdle();
  }
  HWND PanelWindow(size_t i) { return pane_->Panel(i).m_hWnd; }
  std::u16string PanelTitle(size_t i) {
    char16_t text[128] = {};
    GetWindowTextW(PanelWindow(i), text, 128);
    return text;
  }
  // A click on the header of panel i.
  void ClickPanel(size_t i) {
    ui::Click(PanelWindow(i), POINT{40, 8});
    Settle();
  }
  // The panel's rectangle in the layout window's client coordinates.
  RECT PanelRect(size_t i) {
    RECT r{};
    GetWindowRect(PanelWindow(i), &r);
    MapWindowPoints(nullptr, pane_->Layout()->GetHandle(), reinterpret_cast<POINT*>(&r), 2);
    return r;
  }
  RECT ChildInPane(HWND child) {
    RECT r{};
    GetWindowRect(child, &r);
    MapWindowPoints(nullptr, pane_->GetHandle(), reinterpret_cast<POINT*>(&r), 2);
    return r;
  }
  void ChooseKind(std::int32_t kind) {
    HWND page = pane_->Panel(0).Content();
    ASSERT_NE(page, nullptr);
    ui::Select(GetDlgItem(page, Cardyx::SetupStep::kKindList), Cardyx::EntryOfWorkflowKind(kind));
    Settle();
  }
  // The ascent of the bold message font, measured on its own.
  static int BoldAscent() {
    NONCLIENTMETRICSW m{};
    m.cbSize = 504;
    SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, 504, &m, 0);
    m.lfMessageFont.lfWeight = 700;
    HFONT font = CreateFontIndirectW(&m.lfMessageFont);
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, font);
    TEXTMETRICW tm{};
    GetTextMetricsW(dc, &tm);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    DeleteObject(font);
    return tm.tmAscent;
  }
  std::uint32_t PixelOf(const gdi::Surface& s, int x, int y) { return s.At(x, y) & 0xFFFFFF; }

  HWND hostFrame_ = nullptr;
  std::unique_ptr<owl::TWindow> parent_;
  WorkflowView* pane_ = nullptr;
};

// ---- panels per kind --------------------------------------------------------------------------

struct KindCase {
  const char* name;
  std::int32_t stored;
  std::vector<std::u16string> titles;
};

void PrintTo(const KindCase& c, std::ostream* os) { *os << c.name; }

class WorkflowViewKinds : public WorkflowViewTest, public ::testing::WithParamInterface<KindCase> {
};

TEST_P(WorkflowViewKinds, OnePanelPerStepInTableOrderWithIdsFrom113) {
  const KindCase& c = GetParam();
  SetWorkflow(c.stored);
  SetStep(13);  // no panel opens
  WorkflowView& pane = Show();
  ASSERT_EQ(pane.PanelCount(), c.titles.size());
  for (size_t i = 0; i < c.titles.size(); ++i) {
    EXPECT_EQ(PanelTitle(i), c.titles[i]) << i;
    EXPECT_EQ(GetDlgCtrlID(PanelWindow(i)), 113 + static_cast<int>(i));
    EXPECT_EQ(GetParent(PanelWindow(i)), pane.Layout()->GetHandle());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, WorkflowViewKinds,
    ::testing::Values(
        KindCase{"KindZero", 0, {u"Setup Cardyx"}},
        KindCase{"StoredNineActsAsZero", 9, {u"Setup Cardyx"}},
        KindCase{"SmallMammal",
                 1,
                 {u"Setup Cardyx", u"Pressure calibration", u"Conductance calibration",
                  u"Sampling", u"Cuvette calibration", u"Saline calibration",
                  u"Alpha calibration", u"Analyze"}},
        KindCase{"TwynAdmittance",
                 4,
                 {u"Setup Cardyx", u"Twyn channel calibration", u"Sampling", u"Analyze"}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- the current step -------------------------------------------------------------------------

TEST_F(WorkflowViewTest, CurrentStepOneOpensSetupAndAKindChangeKeepsItsPage) {
  SetWorkflow(0);
  SetStep(1);
  WorkflowView& pane = Show();
  ASSERT_EQ(pane.PanelCount(), 1u);
  EXPECT_TRUE(pane.Panel(0).Expanded());
  HWND page = pane.Panel(0).Content();
  ASSERT_NE(page, nullptr);
  const HWND firstPanel = PanelWindow(0);

  ChooseKind(6);
  ASSERT_EQ(pane.PanelCount(), 7u);
  EXPECT_EQ(PanelWindow(0), firstPanel);
  EXPECT_EQ(pane.Panel(0).Content(), page);
  EXPECT_TRUE(IsWindow(page));
  EXPECT_TRUE(pane.Panel(0).Expanded());
  for (size_t i = 1; i < 7; ++i) EXPECT_FALSE(pane.Panel(i).Expanded()) << i;

  ChooseKind(4);
  ASSERT_EQ(pane.PanelCount(), 4u);
  EXPECT_EQ(pane.Panel(0).Content(), page);
  EXPECT_EQ(PanelTitle(1), u"Twyn channel calibration");
}

TEST_F(WorkflowViewTest, ExpandingSamplingClosesSetupCommitsTheStepOnceAndGatesCommands) {
  SetWorkflow(1);
  SetStep(1);
  WorkflowView& pane = Show();
  HWND setupPage = pane.Panel(0).Content();
  ASSERT_NE(setupPage, nullptr);
  EventRecorder recorder;
  recorder.Register(&Model(Cardyx::kModelWorkflowView));

  // The step rules themselves (the ModelHost form), not the document's command gate: another file
  // of this file's unity batch may declare the gate's CardyxDocument form.
  const auto allowed = [&](WORD command) {
    Cardyx::ModelHost& host = *doc_;
    return Cardyx::IsCommandAllowedInStep(host, static_cast<std::int32_t>(GetCardyxId(command)));
  };
  EXPECT_FALSE(allowed(27));  // the saline view: step 6 only

  ClickPanel(3);  // "Sampling", step 4
  EXPECT_FALSE(pane.Panel(0).Expanded());
  EXPECT_FALSE(IsWindow(setupPage));
  EXPECT_EQ(pane.Panel(0).Content(), nullptr);
  EXPECT_TRUE(pane.Panel(3).Expanded());
  EXPECT_NE(pane.Panel(3).Content(), nullptr);
  EXPECT_EQ(Step(), 4);
  ASSERT_EQ(recorder.Count(Cardyx::GetModelChangedEventId()), 1);
  EXPECT_TRUE(recorder.changed[0].Test(Cardyx::kSettingWorkflowStep));

  // "Saline calibration" (step 6) has no page here: its panel opens empty, the step follows.
  ClickPanel(5);
  EXPECT_TRUE(pane.Panel(5).Expanded());
  EXPECT_EQ(pane.Panel(5).Content(), nullptr);
  EXPECT_FALSE(pane.Panel(3).Expanded());
  EXPECT_EQ(Step(), 6);
  EXPECT_TRUE(allowed(27));
  static_cast<ISubject*>(&Model(Cardyx::kModelWorkflowView))->Detach(&recorder);
}

// ---- marks and observation --------------------------------------------------------------------

TEST_F(WorkflowViewTest, PressureModelMarksItsPanelDoneAndClearsTheWarning) {
  SetWorkflow(1);
  SetStep(13);
  WorkflowView& pane = Show();
  QorControls::Accordion& pressure = pane.Panel(1);
  SendMessageW(pressure.m_hWnd, QorControls::kAccordionSetWarning,
               reinterpret_cast<WPARAM>(u"Title"), reinterpret_cast<LPARAM>(u"Text"));
  ASSERT_TRUE(pressure.Warning());
  EXPECT_FALSE(pressure.Done());

  *Model(Cardyx::kModelSetup).GetChannelSetting(Cardyx::kSettingPressureChannel) = 0;
  *Model(Cardyx::kModelSetup).GetChannelSetting(Cardyx::kSettingVolumeChannel) = 1;
  Cardyx::ModelBaseNoTpl& model = Model(2);
  Cardyx::SetPressureBase1Setting(model, 0.0);
  Cardyx::SetPressureConverted1Setting(model, 0.0);
  Cardyx::SetPressureBase2Setting(model, 1.0);
  Cardyx::SetPressureConverted2Setting(model, 100.0);
  Cardyx::SetPressureAppliedSetting(model, true);
  ASSERT_TRUE(model.Commit());
  EXPECT_TRUE(pressure.Done());
  EXPECT_FALSE(pressure.Warning());

  Cardyx::SetPressureConverted2Setting(model, Cardyx::EmptyNumber());
  model.Commit();
  EXPECT_FALSE(pressure.Done());
}

TEST_F(WorkflowViewTest, EachModelIsObservedOnceAcrossRebuilds) {
  SetWorkflow(0);
  SetStep(1);
  WorkflowView& pane = Show();
  ChooseKind(1);
  ChooseKind(6);
  ChooseKind(1);
  ASSERT_EQ(pane.PanelCount(), 8u);
  // Models 1, 2, 3, 4, 5, 6, 10 and 7 of kind 1, each once (the pane's own model 9 through the
  // view base); those of kind 6 alone (18, 19) are no longer watched.
  EXPECT_EQ(pane.WatchedModelCount(), 8u);
  const int before = pane.PanelStateUpdates();
  Cardyx::SetPressureBase1Setting(Model(2), 0.5);
  Model(2).Commit();
  EXPECT_EQ(pane.PanelStateUpdates() - before, 1);

  // A destroyed pane observes nothing any more.
  DestroyWindow(pane.GetHandle());
  EXPECT_EQ(pane.WatchedModelCount(), 0u);
  const int destroyed = pane.PanelStateUpdates();
  Cardyx::SetPressureBase1Setting(Model(2), 0.25);
  Model(2).Commit();
  EXPECT_EQ(pane.PanelStateUpdates(), destroyed);
}

// ---- geometry ---------------------------------------------------------------------------------

class WorkflowViewDpi : public WorkflowViewTest, public ::testing::WithParamInterface<UINT> {};

TEST_P(WorkflowViewDpi, BandsPanelsButtonsAndTheCloseMarkSitWhereTheyShould) {
  const UINT dpi = GetParam();
  const double s = dpi / 96.0;
  SetDpi(dpi);
  SetWorkflow(1);
  SetStep(13);
  WorkflowView& pane = Show(240);
  const int band = static_cast<int>(2.5 * BoldAscent());
  EXPECT_EQ(pane.HeaderHeight(), band);

  // The frame grew from 240 to (240 + 20) × s.
  RECT frame{};
  GetWindowRect(hostFrame_, &frame);
  EXPECT_EQ(Width(frame), static_cast<int>(260 * s));
  pane.MoveWindow(0, 0, Width(frame), 600, true);
  Settle();
  RECT client{};
  GetClientRect(pane.GetHandle(), &client);

  const RECT layout = ChildInPane(pane.Layout()->GetHandle());
  EXPECT_EQ(layout.top, band);
  EXPECT_EQ(layout.bottom, client.bottom - band);
  RECT layoutClient{};
  GetClientRect(pane.Layout()->GetHandle(), &layoutClient);
  const int collapsed = static_cast<int>(22 * s);
  for (size_t i = 0; i < pane.PanelCount(); ++i) {
    const RECT r = PanelRect(i);
    EXPECT_EQ(r.left, 10) << i;
    EXPECT_EQ(r.right, layoutClient.right - 10) << i;
    EXPECT_EQ(r.top, 10 + static_cast<int>(i) * (collapsed + 10)) << i;
    EXPECT_EQ(Height(r), collapsed) << i;
  }

  const RECT help = ChildInPane(pane.HelpButton()->GetHandle());
  EXPECT_EQ(Width(help), static_cast<int>(30 * s));
  EXPECT_EQ(Height(help), static_cast<int>(23 * s));
  EXPECT_EQ(help.right, client.right - 9);
  EXPECT_EQ(help.top, client.bottom - band + (band - Height(help)) / 2);

  const RECT box = ChildInPane(pane.AutoTileBox()->GetHandle());
  EXPECT_EQ(box.left, 10);
  EXPECT_EQ(box.right, help.left - 1);
  EXPECT_EQ(box.top, client.bottom - band + 1);
  EXPECT_EQ(box.bottom, client.bottom - 1);

  const RECT mark = pane.CloseMarkRect();
  EXPECT_EQ(Width(mark), 12);
  EXPECT_EQ(Height(mark), 12);
  EXPECT_EQ(mark.right, client.right - 10);
  EXPECT_EQ(mark.top, (band - 12) / 2);

  // Scroll range with every panel collapsed: 10 + 8 × (collapsed + 10).
  SCROLLINFO info{};
  info.cbSize = sizeof info;
  info.fMask = SIF_ALL;
  GetScrollInfo(pane.Layout()->GetHandle(), SB_VERT, &info);
  EXPECT_EQ(info.nMin, 0);
  EXPECT_EQ(info.nMax, dpi == 96 ? 266 : 354);
  EXPECT_EQ(static_cast<int>(info.nPage), Height(layoutClient));

  if (!imagecheck::UiOutDir().empty())
    imagecheck::WritePicture(sw::RenderWindow(hostFrame_),
                             "workflow_pane_" + std::to_string(dpi) + "dpi");
}

INSTANTIATE_TEST_SUITE_P(Dpi, WorkflowViewDpi, ::testing::Values(96u, 144u),
                         [](const auto& info) { return std::to_string(info.param) + "Dpi"; });

// Every step of every workflow kind opened in the pane at 96 and 144 DPI: each visible label,
// button, check box and radio button holds its whole text (in its own font, with the platform's
// margins), and the page's last check box or sampling label shows its last glyph inside the
// control in the picture. One case for each kind and DPI, each a few seconds under the
// sanitizers (the pane repaints its whole tree on every step of a panel's animation).
class WorkflowViewKindDpi : public WorkflowViewTest,
                            public ::testing::WithParamInterface<std::tuple<std::int32_t, UINT>> {};

TEST_P(WorkflowViewKindDpi, EveryStepShowsItsLabelsWhole) {
  const auto [kind, dpi] = GetParam();
  SetDpi(dpi);
  int pages = 0;
  SetWorkflow(kind);
  SetStep(13);
  WorkflowView& pane = Show(240);
  for (size_t i = 0; i < pane.PanelCount(); ++i) {
    ClickPanel(i);
    const std::string where = "kind " + std::to_string(kind) + ", panel " + std::to_string(i);
    for (const sw::TextFit& fit : sw::ClippedTexts(hostFrame_, true)) {
      std::string text(fit.text.begin(), fit.text.end());
      ADD_FAILURE() << where << ": control " << fit.id << " \"" << text << "\" needs "
                    << fit.needed.cx << " x " << fit.needed.cy << " px, has " << fit.room.cx
                    << " x " << fit.room.cy;
    }
    const gdi::Surface picture = sw::RenderWindow(hostFrame_);
    imagecheck::WritePicture(picture, "workflow_pane_kind" + std::to_string(kind) + "_step" +
                                          std::to_string(i + 1) + "_" + std::to_string(dpi) +
                                          "dpi");
    // A step whose page class this fixture does not register opens empty.
    HWND page = pane.Panel(i).Content();
    if (!page) continue;
    ++pages;
    RECT shown{};
    GetWindowRect(pane.Layout()->GetHandle(), &shown);
    for (int id : {1077, 1105, 1093}) {
      HWND label = GetDlgItem(page, id);
      RECT r{};
      if (!label || !IsWindowVisible(label) || !GetWindowRect(label, &r)) continue;
      if (r.top < shown.top || r.bottom > shown.bottom) continue;  // scrolled out of sight
      std::string why;
      EXPECT_TRUE(sw::LastGlyphShown(picture, hostFrame_, label, &why))
          << where << ", control " << id << ": " << why;
    }
  }
  // The set-up and sampling pages, which the fixture registers, open in every kind.
  EXPECT_GE(pages, 2);
}

INSTANTIATE_TEST_SUITE_P(KindDpi, WorkflowViewKindDpi,
                         ::testing::Combine(::testing::Range(1, 7), ::testing::Values(96u, 144u)),
                         [](const auto& info) {
                           return "Kind" + std::to_string(std::get<0>(info.param)) + "At" +
                                  std::to_string(std::get<1>(info.param)) + "Dpi";
                         });

TEST_F(WorkflowViewTest, ScrollingClampsToRangeLessPageAndMovesThePanels) {
  SetWorkflow(1);
  SetStep(13);
  WorkflowView& pane = Show(240);
  // A short pane: 8 collapsed panels (266 pixels) in a smaller layout window.
  pane.MoveWindow(0, 0, 260, 200, true);
  Settle();
  HWND layout = pane.Layout()->GetHandle();
  RECT client{};
  GetClientRect(layout, &client);
  const int page = Height(client);
  ASSERT_LT(page, 266);
  const RECT before = PanelRect(0);

  ui::Scroll(layout, SB_VERT, SB_THUMBTRACK, 1000);
  EXPECT_EQ(pane.Layout()->ScrollPosition(), 266 - page);
  EXPECT_EQ(GetScrollPos(layout, SB_VERT), 266 - page);
  const RECT after = PanelRect(0);
  EXPECT_EQ(after.top, before.top - (266 - page));
  ASSERT_FALSE(sw::ScrollLog().empty());
  const sw::ScrollRecord& last = sw::ScrollLog().back();
  EXPECT_EQ(last.hwnd, layout);
  EXPECT_EQ(last.dy, -(266 - page));
  EXPECT_EQ(last.flags & (SW_SCROLLCHILDREN | SW_INVALIDATE), SW_SCROLLCHILDREN | SW_INVALIDATE);

  // A relayout (an animation tick) keeps the scrolled place.
  pane.Layout()->Layout();
  EXPECT_EQ(PanelRect(0).top, after.top);

  ui::Scroll(layout, SB_VERT, SB_TOP);
  EXPECT_EQ(pane.Layout()->ScrollPosition(), 0);
  EXPECT_EQ(PanelRect(0).top, 10);
}

// What scrolling uncovers is painted again, the panels and their pages included: the pane after
// each scroll shows what a fresh paint of the same state shows. The two-channel admittance kind
// with phase and magnitude channels, its calibration page open, a known value typed into the
// magnitude box and its apply box clicked, as a user reaches them (the pane scrolled by lines);
// then pages, the thumb and back to the top.
TEST_F(WorkflowViewTest, WhatAScrollUncoversShowsAsAFreshPaint) {
  if (Cardyx::FindStepClassObject(Cardyx::TwynAdmittanceStepClass().GetStepId()) == nullptr)
    Cardyx::PushStepClassObject(&Cardyx::TwynAdmittanceStepClass());
  SetWorkflow(4);
  Cardyx::ModelBaseNoTpl& setup = Model(Cardyx::kModelSetup);
  *setup.GetChannelSetting(Cardyx::kSettingPressureChannel) = 0;
  *setup.GetChannelSetting(Cardyx::kSettingVolumeChannel) = 1;
  *setup.GetChannelSetting(Cardyx::kSettingPhaseChannel) = 3;
  *setup.GetChannelSetting(Cardyx::kSettingMagnitudeChannel) = 4;
  SetStep(13);
  WorkflowView& pane = Show(260, 640);
  ClickPanel(1);
  HWND page = pane.Panel(1).Content();
  ASSERT_NE(page, nullptr);
  HWND layout = pane.Layout()->GetHandle();
  int step = 0;
  // The picture now and after everything is painted afresh on a blank surface (what no window
  // paints shows white there); they differ in no pixel.
  auto expectFreshPaint = [&](const std::string& what) {
    const gdi::Surface shown = sw::RenderWindow(hostFrame_);
    imagecheck::WritePicture(shown, "workflow_scroll_" + std::to_string(++step) + "_" + what);
    sw::ForgetWindowSurfaces();
    RedrawWindow(hostFrame_, nullptr, nullptr,
                 RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
    const gdi::Surface fresh = sw::RenderWindow(hostFrame_);
    ASSERT_EQ(shown.width, fresh.width);
    ASSERT_EQ(shown.height, fresh.height);
    int differ = 0, top = shown.height, bottom = -1;
    for (int y = 0; y < shown.height; ++y)
      for (int x = 0; x < shown.width; ++x)
        if (shown.At(x, y) != fresh.At(x, y)) {
          ++differ;
          top = std::min(top, y);
          bottom = std::max(bottom, y);
        }
    EXPECT_EQ(differ, 0) << what << ": pixels differ in rows " << top << " to " << bottom;
    if (differ != 0) imagecheck::WritePicture(fresh, "workflow_scroll_" + std::to_string(step) + "_fresh");
  };
  // Lines down until the control's top and bottom are in the layout's view, as a user would.
  auto reach = [&](int id) {
    HWND control = GetDlgItem(page, id);
    for (int i = 0; i < 100; ++i) {
      RECT r{}, view{};
      GetWindowRect(control, &r);
      GetClientRect(layout, &view);
      MapWindowPoints(layout, nullptr, reinterpret_cast<POINT*>(&view), 2);
      if (r.top >= view.top && r.bottom <= view.bottom) break;
      ui::Scroll(layout, SB_VERT, r.top < view.top ? SB_LINEUP : SB_LINEDOWN);
      Settle();
    }
    return control;
  };
  ASSERT_TRUE(IsWindowEnabled(GetDlgItem(page, 1253)));
  ui::Type(reach(1253), u"5000");
  Settle();
  expectFreshPaint("typed");
  ui::Click(reach(1255));
  Settle();
  expectFreshPaint("clicked");
  for (UINT code : {SB_PAGEUP, SB_LINEDOWN, SB_PAGEDOWN, SB_LINEUP, SB_TOP}) {
    ui::Scroll(layout, SB_VERT, code);
    Settle();
    expectFreshPaint("code" + std::to_string(code));
  }
  ui::Scroll(layout, SB_VERT, SB_THUMBTRACK, 75);
  Settle();
  expectFreshPaint("thumb");
}

// ---- painting ---------------------------------------------------------------------------------

TEST_F(WorkflowViewTest, BandsLinesAndTitleArePaintedInTheirColours) {
  SetWorkflow(1);
  SetStep(13);
  WorkflowView& pane = Show(240);
  const gdi::Surface s = sw::RenderWindow(hostFrame_);
  RECT client{};
  GetClientRect(pane.GetHandle(), &client);
  const int band = pane.HeaderHeight();
  EXPECT_EQ(PixelOf(s, 2, 1), 0xF0F0F0u);
  EXPECT_EQ(PixelOf(s, 2, band - 2), 0xF0F0F0u);
  EXPECT_EQ(PixelOf(s, 2, band - 1), 0xDFDFDFu);
  EXPECT_EQ(PixelOf(s, client.right - 2, band - 1), 0xDFDFDFu);
  EXPECT_EQ(PixelOf(s, 2, client.bottom - band), 0xDFDFDFu);
  EXPECT_EQ(PixelOf(s, 2, client.bottom - band + 1), 0xF0F0F0u);
  EXPECT_EQ(PixelOf(s, 2, client.bottom - 1), 0xF0F0F0u);

  // The title: one DrawText of "Cardyx Workflow" at x = 10, centred in the header, in bold.
  const auto ops = sw::GetWindowDisplayList(hostFrame_);
  const gdi::Op* title = nullptr;
  for (const gdi::Op& op : *ops)
    if (op.text == u"Cardyx Workflow") title = &op;
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->font.weight, 700);
  EXPECT_EQ(title->bkColor, 0xF0F0F0u);
  const RECT t = pane.TitleRect();
  EXPECT_EQ(t.left, 10);
  EXPECT_LE(std::abs((t.top + t.bottom) - band), 1);
}

TEST_F(WorkflowViewTest, CloseMarkHoverRepaintsItAndAReleaseOnItClosesTheFrame) {
  theme::SetAnimationPaintsFinalState(true);
  SetWorkflow(0);
  SetStep(13);
  WorkflowView& pane = Show(240);
  const RECT mark = pane.CloseMarkRect();
  const POINT centre{(mark.left + mark.right) / 2, (mark.top + mark.bottom) / 2};
  const POINT off{20, pane.HeaderHeight() / 2 + 100};
  // Not hovered: the grey cross, its centre clear over the band.
  gdi::Surface s = sw::RenderWindow(hostFrame_);
  EXPECT_EQ(PixelOf(s, mark.left, mark.top), 0xF0F0F0u);

  ui::MouseMove(pane.GetHandle(), centre);
  EXPECT_TRUE(pane.CloseMarkHot());
  s = sw::RenderWindow(hostFrame_);
  // Hovered: image 193, a red disc under a white cross.
  EXPECT_EQ(PixelOf(s, mark.left + 6, mark.top + 6), 0xFFFFFFu);
  EXPECT_EQ(PixelOf(s, mark.left + 6, mark.top + 2), 0xC83232u);
  WritePicture(hostFrame_, "workflow_pane_close_hot");

  // Press on the mark, release elsewhere: nothing.
  ui::MouseDown(pane.GetHandle(), centre);
  ui::MouseUp(pane.GetHandle(), off);
  EXPECT_EQ(g_closes, 0);
  EXPECT_EQ(GetCapture(), nullptr);
  // Press and release on it: WM_CLOSE to the frame.
  ui::Click(pane.GetHandle(), centre);
  EXPECT_EQ(g_closes, 1);
  EXPECT_EQ(GetCapture(), nullptr);

  ui::MouseMove(pane.GetHandle(), off);
  EXPECT_FALSE(pane.CloseMarkHot());
}

TEST_F(WorkflowViewTest, CloseMarkStaysAsDrawnWhenTheAnimationCannotStart) {
  SetWorkflow(0);
  SetStep(13);
  WorkflowView& pane = Show(240);
  const RECT mark = pane.CloseMarkRect();
  ui::MouseMove(pane.GetHandle(), POINT{mark.left + 6, mark.top + 6});
  EXPECT_TRUE(pane.CloseMarkHot());
  const gdi::Surface s = sw::RenderWindow(hostFrame_);
  EXPECT_NE(PixelOf(s, mark.left + 6, mark.top + 2), 0xC83232u);
}

// ---- the footer -------------------------------------------------------------------------------

TEST_F(WorkflowViewTest, AutoTileBoxAndSetting26FollowEachOther) {
  SetWorkflow(1);
  SetStep(13);
  WorkflowView& pane = Show();
  bool& autoTile = *Model(Cardyx::kModelWorkflowView).GetBoolSetting(Cardyx::kSettingAutoTile);
  ASSERT_TRUE(autoTile);
  EXPECT_TRUE(pane.AutoTileBox()->IsChecked());
  ui::Click(pane.AutoTileBox()->GetHandle());
  EXPECT_FALSE(autoTile);
  EXPECT_FALSE(pane.AutoTileBox()->IsChecked());

  Cardyx::ModelBaseNoTpl& model = Model(Cardyx::kModelWorkflowView);
  Cardyx::SetSettingValue<Cardyx::SettingType::kBool>(model, Cardyx::kSettingAutoTile, true);
  model.Commit();
  EXPECT_TRUE(pane.AutoTileBox()->IsChecked());
}

TEST_F(WorkflowViewTest, HelpOpensTheCurrentStepsTopicOrTheWorkflows) {
  SetWorkflow(1);
  SetStep(6);
  WorkflowView& pane = Show();
  ui::Click(pane.HelpButton()->GetHandle());
  sw::clock::Advance(1000);  // two clicks, not a double click
  SetStep(9);  // the control unit's volume calibration: not a step of kind 1
  ui::Click(pane.HelpButton()->GetHandle());
  const std::vector<std::u16string> expected = {u"CardyxHelp::pv_saline_calibration_small",
                                                u"CardyxHelp::pv_workflows"};
  EXPECT_EQ(host_->HelpTopics(), expected);
}

}  // namespace
