// Cursors registered with the cursor controller of a 300 x 200 engine whose host axes show
// x [0, 240] and y [0, 140]: plot {60, 0, 300, 140}, px = x + 60 and py = 140 - y, so a mouse at
// client (cx, cy) stands for the values (cx - 60, 140 - cy).
#include "graph/queen.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <initializer_list>
#include <string>
#include <vector>

#include "engine_scene.h"
#include "graph/queen_controller.h"
#include "testsuite/imagecheck/canvas.h"
#include "testsuite/imagecheck/golden.h"

namespace {

using graph_test::EngineScene;
using graph_test::kEngineClient;
using graph_test::kEnginePlot;
using MGraph1::Queen;
using MGraph1::QueenBox;
using MGraph1::QueenLine;
using MGraph1::QueenLineH;
using MGraph1::QueenLineV;

// Writes each cursor message as "<kind> id cx cy cx2 cy2 x y x2 y2" and the controller's as
// "<kind>".
class TrackLog : public MessSys::MessageReceiver {
 public:
  // Sorts messages by dynamic type: the track messages, which carry cursor values, are tried
  // first, then the controller's two kinds, which are logged as bare words. A message of another
  // type leaves no line but is still answered with true, so the return value says nothing about
  // whether it was logged.
  bool Receive(const MessSys::Message& message) override {
    // std::to_string gives six decimals, so trailing zeros go first and then a bare point: 110
    // becomes "110.000000", "110." and finally "110". Zero ends as "0" because the point stops the
    // erasing. Values that differ by less than a millionth can print alike.
    auto number = [](double v) {
      std::string s = std::to_string(v);
      s.erase(s.find_last_not_of('0') + 1);
      if (s.back() == '.') s.pop_back();
      return s;
    };
    if (const auto* m = dynamic_cast<const MGraph1::MessageTrackMessage*>(&message)) {
      // A track message that is not a MessageQueenChanged is logged as "end", so a further
      // subclass would also be written that way.
      std::string line = dynamic_cast<const MGraph1::MessageQueenChanged*>(m) ? "changed" : "end";
      (line += ' ') += std::to_string(m->cursorId);
      for (double v : {m->committedX, m->committedY, m->committedX2, m->committedY2, m->currentX,
                       m->currentY, m->currentX2, m->currentY2}) {
        (line += ' ') += number(v);
      }
      lines.push_back(line);
    } else if (dynamic_cast<const MGraph1::MessageQueenControllerTrackBegin*>(&message)) {
      lines.push_back("controller begin");
    } else if (dynamic_cast<const MGraph1::MessageQueenControllerTrackEnd*>(&message)) {
      lines.push_back("controller end");
    }
    return true;
  }
  std::vector<std::string> lines;
};

// The log is a member of the derived scene, so it is destroyed before the engine in the base.
// Tests declare their cursors after the scene, and register them as not owned because they live on
// the stack.
struct CursorScene : EngineScene {
  MGraph1::QueenController& queens() { return engine.Queens(); }
  // Registers the cursor (not owned) and logs its messages into `log`.
  void Add(Queen& cursor) {
    queens().Register(&cursor, false);
    cursor.AddReceiver(&log);
  }
  // The three wrappers take client coordinates, as a mouse message does, and pass the plot along;
  // HitTest and Distance are called with plot-relative positions instead, 60 columns less.
  bool Begin(int x, int y) { return queens().TrackBegin(x, y, kEnginePlot); }
  bool Move(int x, int y) { return queens().TrackMove(x, y, kEnginePlot); }
  bool End(int x, int y) { return queens().TrackEnd(x, y, kEnginePlot); }
  TrackLog log;
};

// Follows one whole drag and its messages. The press at client (162, 50) stands for (102, 90), so
// the offset is 100 - 102 = -2 in x and 90 - 90 = 0 in y; later mouse positions have that offset
// added before the limit is applied.
TEST(QueenController, DragsAVerticalLineWithinItsUpperLimitAndCommitsAtTheEnd) {
  CursorScene scene;
  QueenLineV cursor(1, 100.0, 90.0);
  cursor.AddConstraint(nullptr, 110.0, MGraph1::kQueenMaxX);
  scene.Add(cursor);
  scene.engine.AddCursorReceiver(&scene.log);

  ASSERT_TRUE(scene.Begin(162, 50));  // 2 pixels right of column 160
  EXPECT_EQ(scene.queens().Dragged(), &cursor);
  EXPECT_TRUE(cursor.Tracking());
  EXPECT_DOUBLE_EQ(cursor.DragOffset().x, -2.0);
  EXPECT_DOUBLE_EQ(cursor.DragOffset().y, 0.0);

  // The candidate 120 - 2 = 118 is held at 110.
  EXPECT_TRUE(scene.Move(180, 50));
  // While the drag runs only the current position moves; the committed one keeps the start value
  // until TrackEnd.
  EXPECT_EQ(cursor.Current(), (MGraph1::QueenPoint{110.0, 90.0}));
  EXPECT_EQ(cursor.Committed(), (MGraph1::QueenPoint{100.0, 90.0}));
  // 185 - 60 - 2 = 123 is held at 110 again. The position did not change, so TrackMove answers
  // false and the log below has a single "changed" line.
  EXPECT_FALSE(scene.Move(185, 50));  // still 110: no message

  EXPECT_TRUE(scene.End(185, 50));
  EXPECT_EQ(cursor.Committed(), (MGraph1::QueenPoint{110.0, 90.0}));
  EXPECT_FALSE(cursor.Tracking());
  EXPECT_EQ(scene.queens().Dragged(), nullptr);
  // The "changed" line still has 100 in its committed pairs and 110 in its current ones. The "end"
  // line has 110 in both, so the commit comes before the end message is sent. The controller's
  // begin and end enclose the cursor's messages.
  EXPECT_EQ(scene.log.lines,
            (std::vector<std::string>{"controller begin", "changed 1 100 90 100 90 110 90 110 90",
                                      "end 1 110 90 110 90 110 90 110 90", "controller end"}));
}

// The release position counts by itself: the last move gives 180 - 60 - 2 = 118, yet the end at
// column 181 commits 119. A drag therefore does not need a move to the final position before
// TrackEnd.
TEST(QueenController, WithoutAConstraintTheCursorTakesTheMousePlusItsOffset) {
  CursorScene scene;
  QueenLineV cursor(1, 100.0, 90.0);
  scene.Add(cursor);
  ASSERT_TRUE(scene.Begin(162, 50));
  EXPECT_TRUE(scene.Move(180, 50));
  EXPECT_DOUBLE_EQ(cursor.Current().x, 118.0);
  EXPECT_TRUE(scene.End(181, 50));
  EXPECT_DOUBLE_EQ(cursor.Committed().x, 119.0);
}

// The vertical line is at column 160 and the horizontal one at row 50, so (180, 70) is 20 pixels
// from each, beyond the default tolerance of 8 that DistanceTest pins down.
TEST(QueenController, PressFarFromEveryCursorGrabsNone) {
  CursorScene scene;
  QueenLineV vertical(1, 100.0, 90.0);
  QueenLineH horizontal(2, 0.0, 90.0);  // row 50
  scene.Add(vertical);
  scene.Add(horizontal);
  scene.engine.AddCursorReceiver(&scene.log);
  EXPECT_FALSE(scene.Begin(180, 70));  // 20 pixels from both
  EXPECT_EQ(scene.queens().Dragged(), nullptr);
  EXPECT_FALSE(scene.Move(200, 70));
  EXPECT_FALSE(scene.End(200, 70));
  // The controller announces the begin even when nothing is grabbed, but with no drag open the
  // later TrackEnd sends no matching "controller end". Receivers cannot count on the two coming in
  // pairs.
  EXPECT_EQ(scene.log.lines, std::vector<std::string>{"controller begin"});
  EXPECT_FALSE(vertical.Tracking());
}

// The columns relative to the plot are 104 and 96, each 4 pixels from the press at 100.
// Registration puts a cursor at the front of the list, so the later registered `left` is met
// before `right` and wins the tie.
TEST(QueenController, OfTwoCursorsAtOneDistanceTheEarlierWinsAndGoesToTheFront) {
  CursorScene scene;
  QueenLineV right(1, 104.0, 0.0), left(2, 96.0, 0.0), far(3, 200.0, 0.0);
  scene.Add(right);
  scene.Add(left);
  scene.Add(far);  // each registration goes first: [far, left, right]
  ASSERT_EQ(scene.queens().Cursors(), (std::vector<Queen*>{&far, &left, &right}));
  double distance = 0;
  Queen* found = nullptr;
  int index = -1;
  // HitTest takes plot-relative pixels: 100 here is the same column as client 160 in the press
  // below. It reports the index in the list and does not reorder it; the reordering comes with
  // TrackBegin.
  EXPECT_TRUE(scene.queens().HitTest(100, 30, &distance, &found, &index));
  EXPECT_EQ(found, &left);
  EXPECT_EQ(index, 1);
  EXPECT_DOUBLE_EQ(distance, 4.0);
  ASSERT_TRUE(scene.Begin(160, 30));
  EXPECT_EQ(scene.queens().Dragged(), &left);
  // The grabbed cursor moves to the front and the rest keep their relative order, so `far` now
  // precedes `right`.
  EXPECT_EQ(scene.queens().Cursors(), (std::vector<Queen*>{&left, &far, &right}));
  // Every cursor tracks; the others rest where they are.
  EXPECT_TRUE(right.Tracking());
  EXPECT_DOUBLE_EQ(right.DragOffset().x, 4.0);
  // An invisible or fixed cursor is never grabbed.
  scene.End(160, 30);
  // Both near cursors have to be ruled out, one by each means, since either alone would still be
  // grabbed at 4 pixels. `far` is 100 pixels away and never a candidate here.
  left.SetVisible(false);
  right.SetDraggable(false);
  EXPECT_FALSE(scene.Begin(160, 30));
}

// The press at client column 90 is exactly on the cursor (90 - 60 = 30), so the offset is 0. The
// moves then ask for 20, 5, 1, -60 and -560; the first is allowed and the other four are held at
// 10, also when the mouse has left the client area.
TEST(QueenController, LowerLimitKeepsTheCursorAtOrAboveIt) {
  CursorScene scene;
  QueenLineV cursor(1, 30.0, 0.0);
  cursor.AddConstraint(nullptr, 10.0, MGraph1::kQueenMinX);
  scene.Add(cursor);
  ASSERT_TRUE(scene.Begin(90, 100));
  for (int x : {80, 65, 61, 0, -500}) {
    scene.Move(x, 100);
    EXPECT_GE(cursor.Current().x, 10.0) << x;
  }
  EXPECT_DOUBLE_EQ(cursor.Current().x, 10.0);
  scene.End(-500, 100);
  EXPECT_DOUBLE_EQ(cursor.Committed().x, 10.0);
}

// One constraint flag with the leader's move and the follower's expected place. For example,
// dragging to column 230 puts the leader at 170, which pushes an "at least" follower from 150 to
// 170; column 180 puts it at 120 and leaves that follower alone. The crossed cases take the other
// coordinate: x from the leader's y of 90, or y from its x of 120.
struct FollowCase {
  const char* name;
  std::int32_t flags;
  int dragTo;                    // client column the leader (x 100, y 90) is dragged to
  MGraph1::QueenPoint follower;  // the follower (from (150, 50)) after the drag
};

class FollowTest : public ::testing::TestWithParam<FollowCase> {};

// The press at (160, 50) hits the leader exactly, so it lands on dragTo - 60 without an offset.
// The follower's box is centred 50 columns and 40 rows away, out of reach of the press, and moves
// only through its constraint.
TEST_P(FollowTest, FollowerAnswersTheDraggedCursor) {
  const FollowCase& c = GetParam();
  CursorScene scene;
  QueenLineV leader(1, 100.0, 90.0);
  QueenBox follower(2, 150.0, 50.0);
  follower.AddConstraint(&leader, 0.0, c.flags);
  scene.Add(follower);
  scene.Add(leader);
  ASSERT_TRUE(scene.Begin(160, 50));
  scene.Move(c.dragTo, 50);
  EXPECT_EQ(follower.Current(), c.follower);
  // A follower behaves like the dragged cursor here: its new place is current during the move and
  // becomes committed at the end of the drag.
  EXPECT_EQ(follower.Committed(), (MGraph1::QueenPoint{150.0, 50.0}));
  scene.End(c.dragTo, 50);
  EXPECT_EQ(follower.Committed(), c.follower);
  // Derived from the expected position: a case that expects (150, 50) also expects silence from
  // the follower.
  const bool follows = !(c.follower == MGraph1::QueenPoint{150.0, 50.0});
  std::vector<std::string> own;
  // rfind with position 0 tests for a prefix, so this keeps the lines of cursor 2. One move and
  // one end give one "changed" and one "end" line if it follows, and none otherwise.
  for (const std::string& line : scene.log.lines) {
    if (line.rfind("changed 2 ", 0) == 0 || line.rfind("end 2 ", 0) == 0) own.push_back(line);
  }
  EXPECT_EQ(own.size(), follows ? 2u : 0u);
  if (follows) {
    EXPECT_EQ(follower.DragOffset(), (MGraph1::QueenPoint{}));
  }
}

// The leader goes from x 100 to dragTo - 60; py stays 90.
INSTANTIATE_TEST_SUITE_P(
    Flags, FollowTest,
    ::testing::Values(
        FollowCase{"AtLeastOtherPushed", MGraph1::kQueenXAtLeastOther, 230, {170.0, 50.0}},
        FollowCase{"AtLeastOtherNotReached", MGraph1::kQueenXAtLeastOther, 180, {150.0, 50.0}},
        FollowCase{"AtMostOther", MGraph1::kQueenXAtMostOther, 180, {120.0, 50.0}},
        FollowCase{"XFromX", MGraph1::kQueenXFromX, 180, {120.0, 50.0}},
        FollowCase{"XFromYCrossed", MGraph1::kQueenXFromY, 180, {90.0, 50.0}},
        FollowCase{"YFromXCrossed", MGraph1::kQueenYFromX, 180, {150.0, 120.0}},
        FollowCase{"PushedDown", MGraph1::kQueenPushXDown, 180, {120.0, 50.0}},
        FollowCase{"PushedUpNotReached", MGraph1::kQueenPushXUp, 180, {150.0, 50.0}}),
    [](const auto& info) { return std::string(info.param.name); });

// Following and a fixed limit apply together: the leader at 250 - 60 = 190 would pull the follower
// to 190, but its own maximum stops it at 130. The limit belongs to the follower alone and does
// not hold the leader back.
TEST(QueenController, FollowerKeepsItsOwnLimits) {
  CursorScene scene;
  QueenLineV leader(1, 100.0, 90.0);
  QueenLineV follower(2, 150.0, 50.0);
  follower.AddConstraint(&leader, 0.0, MGraph1::kQueenXFromX);
  follower.AddConstraint(nullptr, 130.0, MGraph1::kQueenMaxX);
  scene.Add(follower);
  scene.Add(leader);
  ASSERT_TRUE(scene.Begin(160, 50));
  scene.Move(250, 50);  // the leader at 190; the follower at most 130
  EXPECT_DOUBLE_EQ(leader.Current().x, 190.0);
  EXPECT_DOUBLE_EQ(follower.Current().x, 130.0);
  scene.End(250, 50);
  EXPECT_DOUBLE_EQ(follower.Committed().x, 130.0);
}

struct DistanceCase {
  const char* name;
  int kind;  // 0 vertical, 1 horizontal, 2 line of slope 1, 3 box
  int x, y;  // relative to the plot
  double expected;
};

class DistanceTest : public ::testing::TestWithParam<DistanceCase> {};

// Each cursor at the values (100, 70): pixel (100, 70) relative to the plot.
TEST_P(DistanceTest, IsPixelsWithinTheToleranceElseTheLargestDouble) {
  const DistanceCase& c = GetParam();
  CursorScene scene;
  QueenLineV v(1, 100, 70);
  QueenLineH h(1, 100, 70);
  QueenLine line(1, 100, 70, 1.0);
  QueenBox box(1, 100, 70);
  // Indexed by DistanceCase::kind, so the order here must match the numbers listed there.
  Queen* cursors[] = {&v, &h, &line, &box};
  scene.queens().Register(cursors[c.kind], false);
  const double d = cursors[c.kind]->Distance(c.x, c.y);
  // DBL_MAX is a marker and is compared exactly; the other distances may come from a division by
  // sqrt(2) and get a small margin. Point (120, 70) gives 20 / sqrt(2), about 14.1, which is
  // beyond the tolerance.
  if (c.expected == DBL_MAX) {
    EXPECT_EQ(d, DBL_MAX);
  } else {
    EXPECT_NEAR(d, c.expected, 1e-12);
  }
}

// The sloped line runs through (100, 70) with pixel direction (1, -1): the distance of (x, y) is
// |(x - 100) * -1 - (y - 70) * 1| / sqrt(2).
INSTANTIATE_TEST_SUITE_P(
    Kinds, DistanceTest,
    ::testing::Values(DistanceCase{"VerticalIsDx", 0, 103, 0, 3.0},
                      DistanceCase{"VerticalAtTolerance", 0, 92, 10, 8.0},
                      DistanceCase{"VerticalBeyondTolerance", 0, 109, 70, DBL_MAX},
                      DistanceCase{"HorizontalIsDy", 1, 0, 65, 5.0},
                      DistanceCase{"LineIsPerpendicular", 2, 104, 70, 4.0 / std::sqrt(2.0)},
                      DistanceCase{"LineAlongItIsZero", 2, 150, 20, 0.0},
                      DistanceCase{"LineBeyondTolerance", 2, 120, 70, DBL_MAX},
                      DistanceCase{"BoxIsTheLargerOfDxDy", 3, 103, 64, 6.0},
                      DistanceCase{"BoxBeyondTolerance", 3, 100, 79, DBL_MAX}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Queen, FourKindsDrawOverThePlot) {
  CursorScene scene;
  QueenLineV vertical(1, 40.0, 0.0);      // column 100
  QueenLineH horizontal(2, 0.0, 100.0);   // row 40, dotted
  QueenLine sloped(3, 120.0, 70.0, 1.0);  // through (180, 70), up to the right
  QueenBox box(4, 200.0, 30.0);           // centred on (260, 110)
  horizontal.SetOption(MGraph1::kQueenOptionDotted);
  sloped.SetColour(RGB(200, 0, 0));
  for (Queen* q : std::initializer_list<Queen*>{&vertical, &horizontal, &sloped, &box}) {
    scene.queens().Register(q, false);
  }
  imagecheck::Canvas canvas(300, 200);
  // Taken before the first redraw, so that a pen left behind by one of the four cursors would push
  // the count past the single object allowed below.
  const size_t live = gdi::LiveObjectCount();
  scene.engine.Redraw(canvas.dc(), true, kEngineClient);
  const size_t afterFirst = gdi::LiveObjectCount();
  EXPECT_LE(afterFirst, live + 1);  // the engine's bitmap; the cursors delete their pens
  for (int y = 0; y < 140; y += 3) EXPECT_EQ(canvas.At(100, y), RGB(0, 0, 0)) << y;
  // Slope 1: 20 columns right, 20 rows up (the clipped ends may shift the line by a row).
  for (const POINT p : {POINT{180, 70}, POINT{200, 50}, POINT{140, 110}}) {
    bool red = false;
    for (int dy = -1; dy <= 1; ++dy) red = red || canvas.At(p.x, p.y + dy) == RGB(200, 0, 0);
    EXPECT_TRUE(red) << p.x << ", " << p.y;
  }
  // The box reaches 4 pixels from its centre (260, 110), so its top edge is row 106 and its right
  // edge column 264, corners included.
  for (int d = -4; d <= 4; ++d) {
    EXPECT_EQ(canvas.At(260 + d, 106), RGB(0, 0, 0)) << d;
    EXPECT_EQ(canvas.At(264, 110 + d), RGB(0, 0, 0)) << d;
  }
  EXPECT_EQ(canvas.At(258, 112), RGB(255, 255, 255));  // an outline
  int inked = 0;
  // Counts black pixels among 239 columns. A solid line would give well over 200, so the upper
  // bound proves the gaps; the sloped line crosses this row in red and is not counted.
  for (int x = 61; x < 300; ++x) inked += canvas.At(x, 40) == RGB(0, 0, 0) ? 1 : 0;
  EXPECT_GT(inked, 60);  // dotted: about half the row
  EXPECT_LT(inked, 200);
  EXPECT_TRUE(imagecheck::MatchesGolden(canvas.surface(), "graph_cursors"));

  // Option bit 0 clear draws solid again.
  horizontal.SetOption(0);
  EXPECT_FALSE(horizontal.Dotted());
}

// Uses a controller without an engine and a cursor that counts its destruction, to pin down what
// Register passes on and that ownership survives double registration and unlisting.
TEST(QueenController, DeletesItsOwnedCursorsOnceAndHandsOnIntervalsAndTolerance) {
  int deaths = 0;
  struct Mortal : QueenBox {
    Mortal(int* deaths) : QueenBox(9, 1, 2), deaths_(deaths) {}
    ~Mortal() override { ++*deaths_; }
    int* deaths_;
  };
  {
    MGraph1::QueenController controller;
    // Set before any cursor is listed, so the cursor's interval checked below can come only from
    // Register. The y interval, tolerance and option are set afterwards and must reach a cursor
    // already listed.
    controller.SetXInterval(-5, 5);
    auto* owned = new Mortal(&deaths);
    // Registering makes a cursor visible again; hiding it first lets the check below prove that.
    owned->SetVisible(false);
    EXPECT_FALSE(controller.Register(nullptr, true));
    EXPECT_TRUE(controller.Register(owned, true));
    EXPECT_TRUE(controller.Register(owned, true));  // twice: still deleted once
    EXPECT_TRUE(owned->IsVisible());
    EXPECT_EQ(owned->XInterval(), (MGraph1::Interval{-5, 5}));
    controller.SetYInterval(2, 3);
    EXPECT_EQ(owned->YInterval(), (MGraph1::Interval{2, 3}));
    controller.SetHitTolerance(3);
    EXPECT_EQ(owned->HitTolerance(), 3);
    controller.SetOptionAll(1);
    EXPECT_TRUE(owned->Dotted());
    // The second call finds the cursor gone from the list and must do no harm. Unlisting does not
    // hand the cursor back to the caller: the test never deletes it, yet one destruction is
    // expected.
    controller.Unlist(owned);
    controller.Unlist(owned);
    EXPECT_TRUE(controller.Cursors().empty());
  }
  // Read after the controller's scope has closed, so a second deletion in its destructor would
  // show as 2 and a lost cursor as 0.
  EXPECT_EQ(deaths, 1);
}

}  // namespace
