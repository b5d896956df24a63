// The preview windows: the drawer list and its optional drawers, the trace control's commands and
// the autoscaling it asks of the pane, the controls' places, and the preview states with the
// calls they make of the host's sampling service (fakes that log them).
#include <gtest/gtest.h>

#include "host/kiv_host.h"
#include "tracedraw/preview_control_window.h"
#include "tracedraw/tests/preview_fixture.h"
#include "tracedraw/trace_control_window.h"
#include "tracedraw/trace_drawers.h"

// The file's own namespace: its helpers and using-directives stay out of the other test files
// compiled with it in one unity batch.
namespace preview_window_test {

namespace {

using TraceTest::CallLog;
using TrellDraw::PreviewDataWinWButtons;

constexpr RECT kPlace{120, 10, 520, 210};  // 400 x 200: 398 data columns

std::uint64_t Ref(int channel) { return (0xC0000000ull << 32) | static_cast<std::uint32_t>(channel); }

class PreviewWindowTest : public TraceTest::PreviewFixture {
 protected:
  // Two ramps of 0 to 10 over 1000 samples; the window shows them at 4 samples per pixel.
  PreviewDataWinWButtons* Make(std::uint32_t options, std::uint32_t paneFlags = 0,
                               RECT place = kPlace) {
    doc_ = TraceTest::RampDocument(2, 1000, 0, 10);
    auto* w = MakePreview(static_cast<ITrellDataDocument*>(doc_), paneFlags, place, 640, 280,
                          [&](PreviewDataWinWButtons& win) {
                            win.options = options;
                            win.flags_ |= TrellDraw::kLaneSecondScale;
                          });
    w->ApplyRatio(Qor::Rational{4, 1}, 0);
    w->rightEdge_ = 250;
    w->ClampRightEdge();
    w->Update(TrellDraw::kFullUpdate);
    return w;
  }
  static std::vector<ITrellRecordDrawerFace*> LaneDrawers(PreviewDataWinWButtons& w) {
    std::vector<ITrellRecordDrawerFace*> out;
    for (std::size_t i = 0; i < w.Lane(0)->DrawerCount(); ++i) out.push_back(w.Lane(0)->Drawer(i));
    return out;
  }
  static GraphScaleRange RangeOf(PreviewDataWinWButtons& w, int number) {
    GraphScaleRange r{};
    w.Lane(0)->Scale(number)->GetRange(&r);
    return r;
  }
};

// ---- AddDrawer and the optional drawers ------------------------------------------------------

TEST_F(PreviewWindowTest, OnlyASecondScaleTraceIsOptionalAndItIsStillDrawn) {
  PreviewDataWinWButtons* w = Make(0);
  ASSERT_NE(w->Lane(0)->Control(2), nullptr);
  ComPtr<ITrellRecordDrawerFace> grid(new TrellDraw::GraticuleDrawer(Ref(0), 2, RGB(1, 1, 1)));
  ComPtr<ITrellRecordDrawerFace> first(new TrellDraw::PolyLineTraceDrawer(Ref(0), 1, RGB(2, 2, 2)));
  ComPtr<ITrellRecordDrawerFace> events(new TrellDraw::EventDrawer(Ref(0)));
  ComPtr<ITrellRecordDrawerFace> second(
      new TrellDraw::PolyLineTraceDrawer(Ref(1), 2, RGB(3, 3, 3)));
  BOOL hidden = FALSE;
  // Neither a graticule (even on scale 2) nor events nor a scale-1 trace is optional: the second
  // scale stays hidden.
  for (ITrellRecordDrawerFace* d : {grid.Get(), first.Get(), events.Get()}) {
    EXPECT_EQ(w->AddDrawer(d), S_OK);
    w->Lane(0)->Control(2)->IsHidden(&hidden);
    EXPECT_TRUE(hidden);
  }
  EXPECT_EQ(w->AddDrawer(second.Get()), S_OK);
  w->Lane(0)->Control(2)->IsHidden(&hidden);
  EXPECT_FALSE(hidden);
  const auto& list = w->DrawerList();
  ASSERT_EQ(list.size(), 4u);
  const bool expected[] = {false, false, false, true};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(list[i].optional, expected[i]) << i;
    EXPECT_EQ(list[i].lane, 0);
  }
  // All four are drawn, the optional one too.
  const auto drawn = LaneDrawers(*w);
  EXPECT_EQ(drawn.size(), 4u);
  EXPECT_NE(std::find(drawn.begin(), drawn.end(), second.Get()), drawn.end());
  EXPECT_EQ(w->AddDrawer(nullptr), E_POINTER);
}

TEST_F(PreviewWindowTest, HidingOptionalDrawersReattachesTheRestAndShowingBringsThemBack) {
  PreviewDataWinWButtons* w = Make(0);
  ComPtr<ITrellRecordDrawerFace> grid(new TrellDraw::GraticuleDrawer(Ref(0), 1, RGB(1, 1, 1)));
  ComPtr<ITrellRecordDrawerFace> first(new TrellDraw::PolyLineTraceDrawer(Ref(0), 1, RGB(2, 2, 2)));
  ComPtr<ITrellRecordDrawerFace> second(
      new TrellDraw::PolyLineTraceDrawer(Ref(1), 2, RGB(3, 3, 3)));
  ComPtr<ITrellRecordDrawerFace> events(new TrellDraw::EventDrawer(Ref(0)));
  for (ITrellRecordDrawerFace* d : {grid.Get(), first.Get(), second.Get(), events.Get()}) {
    w->AddDrawer(d);
  }
  w->ShowOptional(false);
  auto drawn = LaneDrawers(*w);
  EXPECT_EQ(drawn.size(), 3u);
  EXPECT_EQ(std::find(drawn.begin(), drawn.end(), second.Get()), drawn.end());
  // A drawer added while hidden joins the list but is not drawn when optional.
  ComPtr<ITrellRecordDrawerFace> third(new TrellDraw::PolyLineTraceDrawer(Ref(1), 2, RGB(4, 4, 4)));
  w->AddDrawer(third.Get());
  EXPECT_EQ(LaneDrawers(*w).size(), 3u);
  w->ShowOptional(true);
  drawn = LaneDrawers(*w);
  EXPECT_EQ(drawn.size(), 5u);
  EXPECT_TRUE(w->OptionalShown());
}

// ---- The trace control ------------------------------------------------------------------------

class TraceControlTest : public PreviewWindowTest {
 protected:
  // Lane 0: a scale-1 trace of channel 0 and a scale-2 trace of channel 1, both 0 to 10; the
  // trace control in a left column of 120 pixels.
  void SetUp() override {
    PreviewWindowTest::SetUp();
    w_ = Make(TrellDraw::kPreviewTraceControl | TrellDraw::kTraceAllButtons);
    w_->SetPaneRect(RECT{0, kPlace.top, kPlace.right, kPlace.bottom + 30});
    ::MoveWindow(w_->HWindow, kPlace.left, kPlace.top, kPlace.right - kPlace.left,
                 kPlace.bottom - kPlace.top, TRUE);
    first_ = ComPtr<ITrellRecordDrawerFace>(
        new TrellDraw::PolyLineTraceDrawer(Ref(0), 1, RGB(200, 0, 0)));
    second_ = ComPtr<ITrellRecordDrawerFace>(
        new TrellDraw::PolyLineTraceDrawer(Ref(1), 2, RGB(0, 0, 200)));
    w_->AddDrawer(first_.Get());
    w_->AddDrawer(second_.Get());
    sw::PumpUntilIdle();
    control_ = dynamic_cast<TrellDraw::TraceControlWin*>(w_->TraceControl());
    ASSERT_NE(control_, nullptr);
  }
  PreviewDataWinWButtons* w_ = nullptr;
  TrellDraw::TraceControlWin* control_ = nullptr;
  ComPtr<ITrellRecordDrawerFace> first_, second_;
};

TEST_F(TraceControlTest, StackingPutsTheTracesInTheUpperAndLowerHalves) {
  control_->Click(TrellDraw::kCmdTraceStack);
  // 0..10 on scale 1 becomes [0 - 10, 10]; on scale 2 [0, 10 + 10].
  const GraphScaleRange one = RangeOf(*w_, 1);
  const GraphScaleRange two = RangeOf(*w_, 2);
  EXPECT_DOUBLE_EQ(one.maximum, 10);
  EXPECT_DOUBLE_EQ(one.minimum, -10);
  EXPECT_DOUBLE_EQ(two.maximum, 20);
  EXPECT_DOUBLE_EQ(two.minimum, 0);
  EXPECT_TRUE(control_->LastModeStack());
  // The full-scale range no longer replaces them.
  EXPECT_EQ(w_->Lane(0)->rangeWord & TrellDraw::kRangeAutomaticFirst, 0u);
}

TEST_F(TraceControlTest, StackingDividesByThePrefixFactorOfScaleOne) {
  // Prefix code 7 (milli): the extents are divided by 1000 before stacking; the unit factor 1
  // leaves them there.
  w_->Lane(0)->Conversion(1).mode = 7;
  w_->Lane(0)->Conversion(1).factor = 1;
  control_->Click(TrellDraw::kCmdTraceStack);
  const GraphScaleRange one = RangeOf(*w_, 1);
  EXPECT_DOUBLE_EQ(one.maximum, 0.01);
  EXPECT_DOUBLE_EQ(one.minimum, -0.01);
  const GraphScaleRange two = RangeOf(*w_, 2);
  EXPECT_DOUBLE_EQ(two.maximum, 20);
}

TEST_F(TraceControlTest, SourceOnlyDisablesStackAndOverlayAndHidesTheOptionalTrace) {
  ASSERT_TRUE(control_->Button(TrellDraw::kCmdTraceStack)->GetEnabled());
  control_->Click(TrellDraw::kCmdTraceSourceOnly);
  sw::PumpUntilIdle();
  EXPECT_FALSE(control_->Button(TrellDraw::kCmdTraceStack)->GetEnabled());
  EXPECT_FALSE(control_->Button(TrellDraw::kCmdTraceOverlay)->GetEnabled());
  EXPECT_TRUE(control_->Button(TrellDraw::kCmdTraceSourceOnly)->GetEnabled());
  auto drawn = LaneDrawers(*w_);
  EXPECT_EQ(drawn, std::vector<ITrellRecordDrawerFace*>{first_.Get()});
  control_->Click(TrellDraw::kCmdTraceSourceOnly);
  sw::PumpUntilIdle();
  EXPECT_TRUE(control_->Button(TrellDraw::kCmdTraceStack)->GetEnabled());
  EXPECT_EQ(LaneDrawers(*w_).size(), 2u);
}

TEST_F(TraceControlTest, ReleasingSourceOnlyReappliesTheLastMode) {
  const GraphScaleRange moved{5, 1};
  // No mode chosen: releasing overlays (the host's autoscale keeps a range without a home range).
  w_->Lane(0)->Scale(1)->SetRange(&moved);
  control_->Click(TrellDraw::kCmdTraceSourceOnly);
  control_->Click(TrellDraw::kCmdTraceSourceOnly);
  EXPECT_DOUBLE_EQ(RangeOf(*w_, 1).maximum, 5);
  EXPECT_DOUBLE_EQ(RangeOf(*w_, 1).minimum, 1);
  // Stack chosen: releasing stacks again.
  control_->Click(TrellDraw::kCmdTraceStack);
  w_->Lane(0)->Scale(1)->SetRange(&moved);
  control_->Click(TrellDraw::kCmdTraceSourceOnly);
  control_->Click(TrellDraw::kCmdTraceSourceOnly);
  EXPECT_DOUBLE_EQ(RangeOf(*w_, 1).maximum, 10);
  EXPECT_DOUBLE_EQ(RangeOf(*w_, 1).minimum, -10);
  // Overlay chosen after it: releasing overlays.
  control_->Click(TrellDraw::kCmdTraceOverlay);
  EXPECT_FALSE(control_->LastModeStack());
}

TEST_F(TraceControlTest, TheMaskAllowsEachButtonAndTooltipsAreTheModulesTexts) {
  control_->SetAllowedButtons(2 | 8);
  EXPECT_TRUE(control_->Button(TrellDraw::kCmdTraceStack)->GetEnabled());
  EXPECT_FALSE(control_->Button(TrellDraw::kCmdTraceOverlay)->GetEnabled());
  EXPECT_TRUE(control_->Button(TrellDraw::kCmdTraceSourceOnly)->GetEnabled());
  const struct {
    int command;
    const char16_t* text;
  } tips[] = {{TrellDraw::kCmdTraceStack, u"Autoscale and stack traces"},
              {TrellDraw::kCmdTraceOverlay, u"Autoscale and overlay traces"},
              {TrellDraw::kCmdTraceSourceOnly, u"Autoscale and show the source trace only"}};
  for (const auto& t : tips) EXPECT_EQ(control_->GetHintText(t.command), t.text) << t.command;
}

// ---- Places -------------------------------------------------------------------------------------

TEST_F(PreviewWindowTest, WithoutATraceControlThePreviewControlSitsInTheLeftColumn) {
  PreviewDataWinWButtons* w = Make(0);
  w->SetPaneRect(RECT{20, kPlace.top, kPlace.right, kPlace.bottom + 30});
  ::MoveWindow(w->HWindow, kPlace.left, kPlace.top, kPlace.right - kPlace.left,
               kPlace.bottom - kPlace.top, TRUE);
  sw::PumpUntilIdle();
  Qor::UIElement* control = w->PreviewControl();
  ASSERT_NE(control, nullptr);
  EXPECT_EQ(w->TraceControl(), nullptr);
  const int zoom = w->ZoomControl()->GetDesiredSize().cy;
  const int bottom = kPlace.bottom + 1 + zoom;  // the control row's bottom
  const RECT r = control->GetRect();
  const SIZE size = control->GetDesiredSize();
  // X - L + 2 with L = 120 - 20.
  EXPECT_EQ(r.left, kPlace.left - 100 + 2);
  EXPECT_EQ(r.top, bottom - zoom + 1);
  EXPECT_EQ(r.right - r.left, size.cx);
  // Three buttons of 18-pixel glyphs.
  EXPECT_GE(size.cx, 3 * 18);
}

TEST_F(PreviewWindowTest, ATraceControlTakesTheLeftColumnOrHidesWhenItIsTooNarrow) {
  PreviewDataWinWButtons* w = Make(TrellDraw::kPreviewTraceControl);
  w->SetPaneRect(RECT{0, kPlace.top, kPlace.right, kPlace.bottom + 30});
  ::MoveWindow(w->HWindow, kPlace.left, kPlace.top, kPlace.right - kPlace.left,
               kPlace.bottom - kPlace.top, TRUE);
  sw::PumpUntilIdle();
  Qor::UIElement* preview = w->PreviewControl();
  Qor::UIElement* trace = w->TraceControl();
  ASSERT_NE(trace, nullptr);
  const SIZE size = preview->GetDesiredSize();
  ASSERT_LT(size.cx, 120);
  RECT t = trace->GetRect();
  EXPECT_EQ(t.left, kPlace.left - 120);
  EXPECT_EQ(t.right - t.left, size.cx);
  EXPECT_EQ(t.top, preview->GetRect().top);
  EXPECT_TRUE(::IsWindowVisible(trace->Handle()));
  // The preview control goes right of the window.
  EXPECT_EQ(preview->GetRect().left, kPlace.right + 5);
  // A left column of 10 pixels: the trace control is hidden, and nothing is thrown out.
  w->SetPaneRect(RECT{kPlace.left - 10, kPlace.top, kPlace.right, kPlace.bottom + 30});
  ::MoveWindow(w->HWindow, kPlace.left, kPlace.top, kPlace.right - kPlace.left,
               kPlace.bottom - kPlace.top + 1, TRUE);
  sw::PumpUntilIdle();
  EXPECT_FALSE(::IsWindowVisible(trace->Handle()));
  EXPECT_EQ(preview->GetRect().left, kPlace.right + 5);
}

TEST_F(PreviewWindowTest, PaneFlagLeavesOutTheSourceButtonAndPressesStart) {
  PreviewDataWinWButtons* w = Make(0, TrellDraw::kPreviewNoSourceButton);
  auto* control = dynamic_cast<TrellDraw::PreviewControlWin*>(w->PreviewControl());
  ASSERT_NE(control, nullptr);
  EXPECT_EQ(control->Button(TrellDraw::kCmdPreviewSource), nullptr);
  ASSERT_NE(control->Button(TrellDraw::kCmdPreviewStart), nullptr);
  EXPECT_EQ(control->Button(TrellDraw::kCmdPreviewStart)->GetButtonState(),
            owl::TButtonGadget::Down);
  int buttons = 0;
  for (owl::TGadget* g = control->FirstGadget(); g != nullptr; g = control->NextGadget(*g)) {
    ++buttons;
  }
  EXPECT_EQ(buttons, 2);
}

// Without a source button the pane reserves the preview control's width + 5 right of the lanes:
// the window leaves that room free and the control sits right-aligned in it, at least 5 pixels
// right of the window.
TEST_F(PreviewWindowTest, PaneFlagReservesRoomForTheControlRightOfTheLanes) {
  const RECT place{kPlace.left, kPlace.top, kPlace.right, kPlace.bottom + 30};
  PreviewDataWinWButtons* w = Make(0, TrellDraw::kPreviewNoSourceButton);
  Qor::UIElement* control = w->PreviewControl();
  ASSERT_NE(control, nullptr);
  const SIZE size = control->GetDesiredSize();
  LONG rightLabels = 0;
  if (IHostScaleControl* second = w->Lane(0)->Control(2)) second->GetLabelWidth(&rightLabels);
  ASSERT_GT(size.cx + 5, rightLabels);  // the control, not the labels, decides the column
  w->SetPaneRect(place);
  sw::PumpUntilIdle();
  EXPECT_EQ(w->ExtraControlWidth(), size.cx + 5);
  RECT window{};
  ::GetWindowRect(w->HWindow, &window);
  ::MapWindowPoints(nullptr, ::GetParent(w->HWindow), reinterpret_cast<POINT*>(&window), 2);
  EXPECT_EQ(window.right, place.right - (size.cx + 5));
  const RECT r = control->GetRect();
  EXPECT_EQ(r.right, place.right);
  EXPECT_EQ(r.right - r.left, size.cx);
  EXPECT_GE(r.left, window.right + 5);
}

// A pane with the source button reserves nothing: the window reaches the right column's labels.
TEST_F(PreviewWindowTest, WithTheSourceButtonNoRoomIsReserved) {
  PreviewDataWinWButtons* w = Make(0);
  w->SetPaneRect(RECT{kPlace.left, kPlace.top, kPlace.right, kPlace.bottom + 30});
  EXPECT_EQ(w->ExtraControlWidth(), 0);
  LONG rightLabels = 0;
  if (IHostScaleControl* second = w->Lane(0)->Control(2)) second->GetLabelWidth(&rightLabels);
  RECT window{};
  ::GetWindowRect(w->HWindow, &window);
  ::MapWindowPoints(nullptr, ::GetParent(w->HWindow), reinterpret_cast<POINT*>(&window), 2);
  EXPECT_EQ(window.right, kPlace.right - rightLabels);
}

// ---- Preview states ---------------------------------------------------------------------------

class PreviewStateTest : public TraceTest::PreviewFixture {
 protected:
  void SetUp() override {
    PreviewFixture::SetUp();
    doc_ = TraceTest::RampDocument(2, 1000, 0, 10);
    scratchData_ = TraceTest::RampDocument(2, 100, 0, 5);
    source_ = new TraceTest::PreviewSource(log_, doc_, scratchData_);
    service_ = new TraceTest::PreviewSampling(log_);
  }
  void TearDown() override {
    frame_.reset();
    source_->Release();
    service_->Release();
    scratchData_->Release();
    PreviewFixture::TearDown();
  }
  PreviewDataWinWButtons* Make(bool withService) {
    auto* w = MakePreview(static_cast<IHostSamplingDocument*>(source_), 0, kPlace, 640, 280);
    // As the owner does: a service set, the control enabled.
    if (withService) {
      w->SetSamplingService(service_);
      w->PreviewControl()->Enable(true);
    }
    w->recordingCreated = [this](IUnknown* recording) {
      log_.push_back("created");
      created_ = recording;
    };
    control_ = dynamic_cast<TrellDraw::PreviewControlWin*>(w->PreviewControl());
    EXPECT_NE(control_, nullptr);
    ISubject* subject = nullptr;
    w->QueryInterface(IID_ISubject, reinterpret_cast<void**>(&subject));
    subject->Attach(&observer_);
    log_.clear();
    return w;
  }
  CallLog log_;
  Kiv::HostDataDocument* scratchData_ = nullptr;
  TraceTest::PreviewSource* source_ = nullptr;
  TraceTest::PreviewSampling* service_ = nullptr;
  TrellDraw::PreviewControlWin* control_ = nullptr;
  TraceTest::PreviewObserver observer_;
  IUnknown* created_ = nullptr;
};

TEST_F(PreviewStateTest, StartCallsTheHostInOrderAndShowsTheScratchRecording) {
  PreviewDataWinWButtons* w = Make(true);
  w->rightEdge_ = 77;
  control_->Click(TrellDraw::kCmdPreviewStart);
  EXPECT_EQ(log_, (CallLog{"create", "created", "store", "attach", "show scratch", "start",
                           "status"}));
  EXPECT_EQ(w->PreviewState(), TrellDraw::kPreviewSampling);
  EXPECT_EQ(w->SavedPosition(), 77);
  EXPECT_EQ(created_, w->ScratchRecording());
  EXPECT_EQ(service_->attached, w->ScratchRecording());
  // The observers hear {1, the recording}.
  ASSERT_EQ(observer_.heard.size(), 1u);
  EXPECT_EQ(observer_.heard[0].id, GetPreviewChangedEventId());
  EXPECT_EQ(observer_.heard[0].sampling, 1);
  EXPECT_EQ(observer_.heard[0].document, w->ScratchRecording());
  EXPECT_TRUE(Kiv::Host::Instance().MessageBoxes().empty());

  // A second start changes nothing but tells the observers again.
  log_.clear();
  control_->Click(TrellDraw::kCmdPreviewStart);
  EXPECT_TRUE(log_.empty());
  ASSERT_EQ(observer_.heard.size(), 2u);
  EXPECT_EQ(observer_.heard[1].sampling, 1);
  EXPECT_EQ(observer_.heard[1].document, w->ScratchRecording());

  // Pause stops; the source button stops, releases the recording and shows the source where it
  // was.
  log_.clear();
  control_->Click(TrellDraw::kCmdPreviewPause);
  EXPECT_EQ(log_, CallLog{"stop"});
  EXPECT_EQ(w->PreviewState(), TrellDraw::kPreviewPaused);
  log_.clear();
  control_->Click(TrellDraw::kCmdPreviewSource);
  EXPECT_EQ(log_, (CallLog{"stop", "show source"}));
  EXPECT_EQ(w->ScratchRecording(), nullptr);
  EXPECT_EQ(w->PreviewState(), TrellDraw::kPreviewSource);
  ASSERT_EQ(observer_.heard.size(), 4u);
  EXPECT_EQ(observer_.heard[3].sampling, 0);
  EXPECT_EQ(observer_.heard[3].document, static_cast<IUnknown*>(
                                              static_cast<IHostSamplingDocument*>(source_)));

  // The next start makes a new recording.
  control_->Click(TrellDraw::kCmdPreviewStart);
  EXPECT_EQ(source_->Created(), 2);
  EXPECT_NE(w->ScratchRecording(), nullptr);
  // Detaching the window stops sampling.
  log_.clear();
  w->DetachWindow();
  EXPECT_EQ(log_, CallLog{"stop"});
}

TEST_F(PreviewStateTest, AFailedStartShowsTheStatusOrTheModulesTextUnlessSilent) {
  const struct {
    LONG code;
    const char16_t* status;
    bool unsettled;
    const char16_t* box;  // null: no box
    int statusQueries;
  } cases[] = {
      {static_cast<LONG>(0x80004005), u"The device is busy.", false, u"The device is busy.", 1},
      {static_cast<LONG>(0x80004005), u"", false, u"Cannot start sampling", 1},
      {static_cast<LONG>(0x80070005), u"Asked twice", true, u"Asked twice", 2},
      {kSamplingErrorSilent, u"Cancelled", false, nullptr, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    PreviewDataWinWButtons* w = Make(true);
    service_->code = c.code;
    service_->statusText = c.status;
    service_->unsettled = c.unsettled;
    const std::size_t boxes = Kiv::Host::Instance().MessageBoxes().size();
    control_->Click(TrellDraw::kCmdPreviewStart);
    EXPECT_EQ(std::count(log_.begin(), log_.end(), "status"), c.statusQueries);
    const auto& shown = Kiv::Host::Instance().MessageBoxes();
    if (c.box == nullptr) {
      EXPECT_EQ(shown.size(), boxes);
      continue;
    }
    ASSERT_EQ(shown.size(), boxes + 1);
    EXPECT_EQ(shown.back().text, c.box);
    EXPECT_EQ(shown.back().caption, u"Vireonix");
    EXPECT_EQ(shown.back().code, 0xA004820Fu);
    EXPECT_EQ(shown.back().code2, static_cast<DWORD>(c.code));
    // The state is stored all the same: the user sees the start button pressed.
    EXPECT_EQ(w->PreviewState(), TrellDraw::kPreviewSampling);
  }
}

TEST_F(PreviewStateTest, WithoutASamplingServiceStartAndPauseAreDisabled) {
  PreviewDataWinWButtons* w = Make(false);
  sw::PumpUntilIdle();
  EXPECT_FALSE(control_->Button(TrellDraw::kCmdPreviewStart)->GetEnabled());
  EXPECT_FALSE(control_->Button(TrellDraw::kCmdPreviewPause)->GetEnabled());
  EXPECT_TRUE(control_->Button(TrellDraw::kCmdPreviewSource)->GetEnabled());
  EXPECT_EQ(control_->GetHintText(TrellDraw::kCmdPreviewStart),
            u"No Voltrune available - sampling is disabled");
  EXPECT_EQ(control_->GetHintText(TrellDraw::kCmdPreviewSource), u"Trell View");
  // A state change asked without a service is ignored.
  w->SetPreviewState(TrellDraw::kPreviewSampling);
  EXPECT_EQ(w->PreviewState(), TrellDraw::kPreviewSource);
  EXPECT_TRUE(log_.empty());
  // Given a service, the owner enables the control: start keeps that state, pause follows the
  // source button.
  w->SetSamplingService(service_);
  w->PreviewControl()->Enable(true);
  sw::PumpUntilIdle();
  EXPECT_TRUE(control_->Button(TrellDraw::kCmdPreviewStart)->GetEnabled());
  EXPECT_EQ(control_->GetHintText(TrellDraw::kCmdPreviewStart), u"Start Sampling");
  EXPECT_FALSE(control_->Button(TrellDraw::kCmdPreviewPause)->GetEnabled());  // source is down
  control_->Click(TrellDraw::kCmdPreviewStart);
  sw::PumpUntilIdle();
  EXPECT_TRUE(control_->Button(TrellDraw::kCmdPreviewPause)->GetEnabled());
}

TEST_F(PreviewStateTest, ANewDocumentDetachesAndReleasesTheScratchRecording) {
  PreviewDataWinWButtons* w = Make(true);
  control_->Click(TrellDraw::kCmdPreviewStart);
  log_.clear();
  w->SetDocument(nullptr, static_cast<IHostSamplingDocument*>(source_));
  EXPECT_EQ(log_, (CallLog{"show source", "detach"}));
  EXPECT_EQ(w->ScratchRecording(), nullptr);
  // State 103 applies the current state again: a new recording and a start.
  log_.clear();
  w->SetPreviewState(TrellDraw::kPreviewAgain);
  EXPECT_EQ(source_->Created(), 2);
  EXPECT_EQ(log_.back(), "status");
}

}  // namespace

}  // namespace preview_window_test
