// The data pane's online data, its failure answers and its settings record.
#include <gtest/gtest.h>

#include <sstream>

#include "foundation/xqor.h"
#include "platform/win/gdi/wingdi.h"
#include "platform/win/user/desktop.h"
#include "tracedraw/tests/pane_fakes.h"

namespace {

using TraceTest::CountingObject;
using TraceTest::FakePane;
using TraceTest::FakeSource;
using TraceTest::RecordingDrawer;
using TrellDraw::PaneEvent;

// A pane 102 wide (W = 100) with one lane that has a drawer, sampling from the fake source.
struct Online {
  Online() {
    sw::ResetDesktop();
    pane = std::make_unique<FakePane>(&source);
    pane->AttachWindow(nullptr, nullptr);
    pane->AttachDrawer(0, 0x80000000, &laneDrawer);
    pane->AttachDrawer(-1, 0, &timeDrawer);
    pane->SetSize({102, 200});
    pane->AddObject(&object, 1);
    pane->hooks.firstData = [this] { calls.push_back("firstData"); };
    pane->hooks.newData = [this](std::int32_t r) { calls.push_back("newData" + std::to_string(r)); };
    pane->hooks.recordStart = [this](std::int32_t r, LONG a) {
      calls.push_back("recordStart" + std::to_string(r) + ":" + std::to_string(a));
    };
    pane->hooks.viewChanged = [this](int) { ++viewChanged; };
  }
  // New data up to `end`: the host's call.
  void Data(std::int64_t end, DWORD afterMs = 0) {
    sw::clock::Advance(afterMs);
    source.view.newDataEnd = end;
    source.view.samples = end * 10;
    pane->OnNewData(0, 0, 0);
  }
  FakeSource source;
  RecordingDrawer laneDrawer{0x201};
  RecordingDrawer timeDrawer{1};
  CountingObject object;
  std::unique_ptr<FakePane> pane;
  std::vector<std::string> calls;
  int viewChanged = 0;
};

TEST(OnlineData, FollowsTheEndSweepsAndTellsHooksAndDrawers) {
  Online o;
  o.pane->OnStartSampling(nullptr);
  EXPECT_TRUE(o.pane->IsFollowingSampling());
  EXPECT_TRUE(o.pane->zoom->latest);
  o.pane->OnRecordStart(0, 0, 0.001, {}, 0, 0, -1);
  EXPECT_TRUE(o.pane->RecordOpen());
  struct Step {
    std::int64_t end;
    int sweep;  // from W = 100: + moved, wrapping past W; a move over W puts it at W
  };
  const Step steps[] = {{30, 30}, {95, 95}, {105, 5}, {400, 100}, {410, 10}};
  for (const Step& s : steps) {
    o.Data(s.end, 100);
    EXPECT_EQ(o.pane->rightEdge_, s.end);
    EXPECT_EQ(o.pane->SweepX(), s.sweep) << s.end;
  }
  EXPECT_EQ(o.laneDrawer.calls[0], "event1:0:0");
  EXPECT_EQ(o.laneDrawer.calls[1], "event2:0:-1");
  EXPECT_EQ(o.laneDrawer.calls[2], "newData:30:-30");
  EXPECT_EQ(o.laneDrawer.calls.back(), "newData:410:-10");
  o.pane->OnRecordEnd(0, 4100);
  o.pane->OnStopSampling(1);
  EXPECT_FALSE(o.pane->Sampling());
  EXPECT_FALSE(o.pane->RecordOpen());
  EXPECT_EQ(o.pane->SweepX(), 100);
  EXPECT_EQ(o.calls, (std::vector<std::string>{"recordStart0:-1", "firstData", "newData0",
                                               "newData0", "newData0", "newData0", "newData0"}));
  EXPECT_EQ(o.source.view.calls.front(), "samplingStart");
  EXPECT_EQ(o.source.view.calls.back(), "samplingStop");
  EXPECT_GE(o.viewChanged, 1);
}

TEST(OnlineData, FlagsBit27KeepsThePaneFromFollowing) {
  Online o;
  o.pane->flags_ |= TrellDraw::kFlagsNoFollow;
  o.pane->OnStartSampling(nullptr);
  o.pane->OnRecordStart(0, 0, 0.001, {}, 0, 0, -1);
  EXPECT_FALSE(o.pane->Following());
  o.Data(60);
  EXPECT_EQ(o.pane->rightEdge_, 60);  // the data does not fill the area yet
  o.Data(500);
  EXPECT_EQ(o.pane->rightEdge_, 100);  // not following: the view stays
}

TEST(OnlineData, ObjectsHearOfNewDataAtMostOnceIn300Ms) {
  Online o;
  o.pane->OnStartSampling(nullptr);
  o.pane->OnRecordStart(0, 0, 0.001, {}, 0, 0, -1);
  o.Data(10, 100);
  o.Data(20, 150);
  o.Data(30, 51);  // 301 ms after the record start
  o.Data(40, 100);
  o.Data(50, 201);
  EXPECT_EQ(o.object.Count(PaneEvent::kNewData), 2);
}

TEST(OnlineData, WithoutSamplingNewDataOnlyForwardsAndCallsTheHooks) {
  Online o;
  o.pane->rightEdge_ = 100;
  o.pane->invalidated.clear();
  o.Data(400);
  o.Data(500);
  EXPECT_EQ(o.pane->rightEdge_, 100);
  EXPECT_TRUE(o.pane->invalidated.empty());
  EXPECT_TRUE(o.pane->scrolled.empty());
  EXPECT_EQ(o.calls, (std::vector<std::string>{"newData0", "newData0"}));
  EXPECT_EQ(o.source.view.calls, (std::vector<std::string>{"newData", "newData"}));
}

TEST(OnlineData, StyleIgnoreOnlineNeverScrollsOrRedraws) {
  Online o;
  o.pane->style_ |= TrellDraw::kStyleIgnoreOnline;
  o.pane->invalidated.clear();
  o.pane->OnStartSampling(nullptr);
  o.pane->OnRecordStart(0, 0, 0.001, {}, 0, 0, -1);
  o.Data(50);
  o.Data(500);
  o.pane->OnRecordEnd(0, 5000);
  o.pane->OnStopSampling(0);
  EXPECT_FALSE(o.pane->Sampling());
  EXPECT_EQ(o.pane->rightEdge_, 0);
  EXPECT_TRUE(o.pane->invalidated.empty());
  EXPECT_TRUE(o.pane->scrolled.empty());
  EXPECT_TRUE(o.calls.empty());
  EXPECT_EQ(o.source.view.calls,
            (std::vector<std::string>{"samplingStart", "recordStart", "newData", "newData",
                                      "recordEnd", "samplingStop"}));
}

TEST(Failures, VisibleRangeLaneIndexesAndLaneScaleRanges) {
  sw::ResetDesktop();
  FakePane noView(nullptr);
  RecordSample a, b;
  EXPECT_EQ(noView.GetVisibleRecordRange(&a, &b), E_POINTER);
  EXPECT_EQ(noView.SetLaneScaleRange(1, GraphScaleRange{1, 0}), E_FAIL);  // no lanes

  FakeSource source;
  FakePane pane(&source);
  EXPECT_EQ(pane.GetVisibleRecordRange(&a, &b), S_FALSE);  // no data
  pane.SetLaneCount(1);
  IGraphScale* scale = nullptr;
  EXPECT_EQ(pane.GetLaneScaleObject(3, 1, &scale), E_INVALIDARG);
  EXPECT_EQ(pane.GetLaneScaleObject(0, 3, &scale), E_INVALIDARG);
  COLORREF colour = 0;
  EXPECT_EQ(pane.GetChannelColour(77, &colour), E_INVALIDARG);
  RecordingDrawer drawer(1);
  EXPECT_EQ(pane.AttachDrawer(4, 0, &drawer), E_INVALIDARG);
  LONG channel = 0;
  EXPECT_EQ(pane.GetLaneChannel(2, &channel), E_INVALIDARG);
  EXPECT_EQ(pane.SetLaneScaleRange(1, GraphScaleRange{2, 2}), E_FAIL);  // empty range
  EXPECT_EQ(pane.SetLaneScaleRange(1, GraphScaleRange{2, 1}), E_FAIL);  // no scale to take it

  source.view.samples = 1000;
  pane.SetSize({102, 100});
  pane.rightEdge_ = 100;
  EXPECT_EQ(pane.GetVisibleRecordRange(&a, &b), S_OK);
  EXPECT_EQ(a.sample, 0);
  EXPECT_EQ(b.sample, 990);
}

// An object of a group that may stop left-button messages, noting what reaches it.
class GroupObject : public CountingObject {
 public:
  GroupObject(int group, bool stopsButton, int cursorAnswer)
      : group_(group), stops_(stopsButton), cursor_(cursorAnswer) {}
  bool LetsThrough(int kind) const override { return !(stops_ && kind == 1); }
  int Group() const override { return group_; }
  void OnMouse(int message, UINT, POINT) override { mouse.push_back(message); }
  int OnSetCursor(HWND, int, int) override {
    ++cursorAsked;
    return cursor_;
  }
  bool OnNotify(int code, const void*) override { return code == group_; }
  std::vector<int> mouse;
  int cursorAsked = 0;

 private:
  int group_;
  bool stops_;
  int cursor_;
};

TEST(WindowMessages, TheFirstObjectThatStopsAButtonDecidesTheGroupThatHearsIt) {
  sw::ResetDesktop();
  FakeSource source;
  GroupObject a(1, false, 2), b(2, true, 1), c(2, false, 1);  // outlive the pane
  FakePane pane(&source);
  pane.AddObject(&c, 3);
  pane.AddObject(&a, 1);
  pane.AddObject(&b, 2);
  pane.OnLButtonDown(0, POINT{5, 5});  // b stops it: group 2 hears it
  pane.OnMouseMove(0, POINT{6, 5});    // nobody stops moves: all hear it
  pane.OnLButtonUp(0, POINT{6, 5});
  EXPECT_EQ(a.mouse, (std::vector<int>{TrellDraw::kMouseMove, TrellDraw::kMouseLButtonUp}));
  EXPECT_EQ(b.mouse, (std::vector<int>{TrellDraw::kMouseLButtonDown, TrellDraw::kMouseMove,
                                       TrellDraw::kMouseLButtonUp}));
  EXPECT_EQ(c.mouse, b.mouse);
  // The cursor: a sets it and lets the next ask, b sets it and stops.
  EXPECT_TRUE(pane.OnSetCursor(nullptr, 1, 0));
  EXPECT_EQ(a.cursorAsked + b.cursorAsked + c.cursorAsked, 2);
  EXPECT_TRUE(pane.OnNotify(2, nullptr));
  EXPECT_FALSE(pane.OnNotify(7, nullptr));
}

TEST(WindowMessages, TheRatioMenuListsTheCommandsAndChecksTheCurrentRatio) {
  sw::ResetDesktop();
  FakeSource source;
  FakePane pane(&source);
  pane.AttachWindow(nullptr, nullptr);
  HMENU menu = CreatePopupMenu();
  AppendMenuW(menu, MF_STRING, 1, u"old");
  pane.FillRatioMenu(menu, 9, 12);  // ratios 9, 10 and 11; the pane shows 10
  ASSERT_EQ(GetMenuItemCount(menu), 3);
  EXPECT_EQ(GetMenuState(menu, 0, MF_BYPOSITION) & MF_CHECKED, 0u);
  EXPECT_NE(GetMenuState(menu, 1, MF_BYPOSITION) & MF_CHECKED, 0u);
  bool checked = false;
  pane.EnableRatioMenuItem(1, 10, &checked);
  EXPECT_TRUE(checked);
  pane.SelectRatioMenuItem(1, 20);
  EXPECT_EQ(pane.GetRatio().numerator, 20);
  EXPECT_EQ(pane.zoom->shown.numerator, 20);
  DestroyMenu(menu);
}

TEST(PaneModel, PollChangesUpdatesOnceAndAcknowledgesTheView) {
  sw::ResetDesktop();
  FakeSource source;
  CountingObject object;  // outlives the pane, which holds it
  FakePane pane(&source);
  pane.AddObject(&object, 1);
  pane.PollChanges();  // whatever construction left pending
  EXPECT_FALSE(pane.PollChanges());
  source.view.changes = kViewChangedNewData;
  EXPECT_TRUE(pane.PollChanges());
  EXPECT_EQ(source.view.changes, 0u);
  EXPECT_EQ(object.Count(PaneEvent::kUpdate), 0);  // no bit of 24-31: no update
  pane.SetLaneCount(2);  // asks for a full update
  EXPECT_TRUE(pane.PollChanges());
  EXPECT_EQ(object.Count(PaneEvent::kUpdate), 1);
  EXPECT_FALSE(pane.PollChanges());
}

TEST(PaneModel, ANewDataSourceRemovesOrKeepsTheDrawersAndRetargetingKeepsTheView) {
  sw::ResetDesktop();
  FakeSource first, second;
  FakePane pane(&first);
  EXPECT_EQ(first.registered, 1);
  pane.SetLaneCount(1);
  RecordingDrawer drawer(0x201);
  pane.AttachDrawer(0, 0, &drawer);
  // Retarget the view only; bit 31 gives the drawers the view instead of removing them.
  pane.SetDataSource(0xC0000000, &second, nullptr);
  EXPECT_EQ(first.view.calls.back(), "retarget");
  EXPECT_EQ(pane.RecordView(), &first.view);
  EXPECT_EQ(pane.Lane(0)->DrawerCount(), 1u);
  pane.SetDataSource(0x80000000, &first, nullptr);
  EXPECT_EQ(pane.Lane(0)->DrawerCount(), 1u);
  const std::int64_t start = 40;
  pane.SetDataSource(0, &second, &start);  // drawers removed
  EXPECT_EQ(pane.RecordView(), &second.view);
  EXPECT_EQ(pane.Lane(0)->DrawerCount(), 0u);
  EXPECT_EQ(second.registered, 1);
  EXPECT_EQ(first.unregistered, 2);
  EXPECT_EQ(second.view.ratio.numerator, 10);  // the view has the pane's ratio
}

TEST(PaneModel, TraceColoursOnABlackBackground) {
  sw::ResetDesktop();
  FakePane pane(nullptr);
  EXPECT_EQ(pane.AdjustTraceColour(RGB(255, 0, 0)), RGB(255, 0, 0));  // white background
  pane.SetBackgroundColour(RGB(0, 0, 0));
  EXPECT_EQ(pane.AdjustTraceColour(RGB(0, 0, 0)), RGB(255, 255, 255));
  EXPECT_EQ(pane.AdjustTraceColour(RGB(255, 0, 0)), RGB(255, 85, 85));
  EXPECT_EQ(pane.GetBackgroundColour(), RGB(0, 0, 0));
  pane.style_ |= TrellDraw::kStylePrint;
  EXPECT_EQ(pane.GetBackgroundColour(), RGB(255, 255, 255));
  // In print the colours are those for the white paper: black stays black.
  EXPECT_EQ(pane.AdjustTraceColour(RGB(0, 0, 0)), RGB(0, 0, 0));
  EXPECT_EQ(pane.AdjustTraceColour(RGB(255, 0, 0)), RGB(255, 0, 0));
  EXPECT_EQ(pane.IsPrintMode(), -1);
  EXPECT_FALSE(pane.IsBuffered());
}

// ---- Settings record ---------------------------------------------------------------------

std::string Bytes(std::initializer_list<std::int32_t> words) {
  std::string s;
  for (std::int32_t w : words) s.append(reinterpret_cast<const char*>(&w), 4);
  return s;
}

HRESULT LoadCode(TrellDraw::DataPane& pane, const std::string& bytes, std::int32_t* read) {
  std::stringbuf buffer(bytes);
  Qor::BinIStream in(&buffer, false, false);
  HRESULT code = S_OK;
  try {
    pane.Load(in);
  } catch (const XQor& e) {
    code = e.Code();
  }
  in.GetPosition(read);
  return code;
}

TEST(PaneRecord, RoundTripsAndRefusesNewerVersions) {
  sw::ResetDesktop();
  FakeSource source;
  FakePane pane(&source);
  pane.SetLaneCount(2);
  std::stringbuf buffer;
  {
    Qor::BinOStream out(&buffer);
    pane.Save(out);
  }
  std::string written = buffer.str();
  ASSERT_GE(written.size(), 16u);
  const std::string body = written.substr(written.size() - 16);
  EXPECT_EQ(body, Bytes({2, 2, 3, 3}));  // pane {2, 2}, then each lane {3}

  std::int32_t read = 0;
  EXPECT_EQ(LoadCode(pane, body, &read), S_OK);
  EXPECT_EQ(read, 16);
  EXPECT_EQ(LoadCode(pane, Bytes({3, 2}), &read), QOR_E_NEWERVERSION);
  EXPECT_EQ(LoadCode(pane, Bytes({2, 3}), &read), QOR_E_NEWERVERSION);
  EXPECT_EQ(LoadCode(pane, Bytes({2, 2, 4, 3}), &read), QOR_E_NEWERVERSION);  // lane 4
  EXPECT_EQ(LoadCode(pane, Bytes({1, 2, 3, 3}), &read), S_OK);
  EXPECT_EQ(read, 4);  // version 1 reads nothing more

  // A lane record of version 2 with both ranges present: read and not used.
  std::string lane2 = Bytes({2, 2, 2});
  for (int i = 0; i < 2; ++i) {
    lane2.push_back(1);
    const double values[2] = {1.5, -1.5};
    lane2.append(reinterpret_cast<const char*>(values), sizeof values);
  }
  lane2 += Bytes({3});
  EXPECT_EQ(LoadCode(pane, lane2, &read), S_OK);
  EXPECT_EQ(read, static_cast<std::int32_t>(lane2.size()));
}

}  // namespace
