// QorControls::TBalloonCheckBox: the balloon after 750 ms of rest, its options, icon and anchor,
// the 3-pixel rest tolerance, and suppression by a press or a key until the mouse leaves.
#include "controls/balloon_check_box.h"

#include <gtest/gtest.h>

#include "controls/tests/controls_test_support.h"
#include "controls/tests/recording_balloon.h"
#include "controls/wrap_text_lines.h"
#include "platform/win/user/desktop.h"
#include "platform/win/user/ui_test.h"

namespace {

using controls_test::RecordingBalloon;

class Panel : public owl::TWindow {
 public:
  // A popup without caption or border, so its client area starts at its window origin: a child at
  // (20, 30) stands at (120, 130) on the screen.
  Panel() : owl::TWindow(nullptr, u"panel") {
    Attr.Style = WS_POPUP | WS_VISIBLE;
    Attr.X = Attr.Y = 100;
    Attr.W = 400;
    Attr.H = 200;
  }
};

class TestCheckBox : public QorControls::TBalloonCheckBox {
 public:
  using TBalloonCheckBox::TBalloonCheckBox;
  // Not owned, and it may point to a balloon that is already gone; CloseBalloons() asks
  // RecordingBalloon::Live() before it reads this.
  WTL::CBalloonHelp* last = nullptr;

 protected:
  WTL::CBalloonHelp* MakeBalloon() override { return last = new RecordingBalloon; }
};

class BalloonCheckBoxTest : public controls_test::ControlsTest {
 protected:
  void SetUp() override {
    ControlsTest::SetUp();
    RecordingBalloon::Reset();
    // The box has to exist before panel_.Create(), which creates the child windows too. The panel
    // is its parent; the fixture itself never deletes it.
    box_ = new TestCheckBox(&panel_, 3, u"Show the mean loop", 20, 30, 160, 20);
    box_->SetBalloon(u"Mean loop",
                     QorControls::WrapTextLines(u"Draws the average of the selected loops."));
    ASSERT_TRUE(panel_.Create());
  }
  // Balloons are closed and counted before the base TearDown, so one that does not go away shows
  // as a live count above zero.
  void TearDown() override {
    CloseBalloons();
    EXPECT_EQ(RecordingBalloon::Live(), 0);
    ControlsTest::TearDown();
  }
  void CloseBalloons() {
    if (RecordingBalloon::Live() > 0 && box_->last != nullptr && IsWindow(*box_->last))
      box_->last->Hide();
    sw::PumpUntilIdle();
  }
  size_t Shown() const { return RecordingBalloon::Records().size(); }
  // (300, 150) lies outside the box, which covers (20, 30) to (180, 50), so the box sees the mouse
  // leave and the next entry starts afresh.
  void Leave() {
    CloseBalloons();
    ui::MouseMove(panel_.HWindow, {300, 150});
    sw::PumpUntilIdle();
  }
  Panel panel_;
  TestCheckBox* box_ = nullptr;
};

TEST_F(BalloonCheckBoxTest, BalloonAfterResting750Ms) {
  ui::MouseMove(box_->HWindow, {10, 10});
  sw::clock::Advance(749);
  EXPECT_EQ(Shown(), 0u);
  sw::clock::Advance(1);
  ASSERT_EQ(Shown(), 1u);
  const auto& r = RecordingBalloon::Records()[0];
  EXPECT_EQ(r.parent, box_->HWindow);
  EXPECT_EQ(r.title, u"Mean loop");
  EXPECT_EQ(r.content, u"Draws the average of the selected loops.\r\n");
  EXPECT_EQ(r.options, 0x7E00u);
  EXPECT_EQ(r.format, 0x2111u);
  EXPECT_NE(box_->last->IconList(), nullptr);
  // The tail's tip: the check box's screen top-left (120, 130) + (7, 7).
  RECT w{};
  GetWindowRect(*box_->last, &w);
  EXPECT_EQ(w.left + box_->last->TailTip().x, 127);
  EXPECT_EQ(w.top + box_->last->TailTip().y, 137);
}

TEST_F(BalloonCheckBoxTest, SmallMovesDoNotRestartTheDelay) {
  ui::MouseMove(box_->HWindow, {10, 10});
  sw::clock::Advance(500);
  ui::MouseMove(box_->HWindow, {12, 11});  // 2.2 px
  sw::clock::Advance(250);
  EXPECT_EQ(Shown(), 1u);
  Leave();

  ui::MouseMove(box_->HWindow, {10, 10});
  sw::clock::Advance(500);
  ui::MouseMove(box_->HWindow, {14, 10});  // 4 px: the delay starts again
  // Only 250 ms since the restart, so the count stays at the 1 of the first half (the records are
  // not reset between). The 500 ms below complete 750 and make it 2.
  sw::clock::Advance(250);
  EXPECT_EQ(Shown(), 1u);
  sw::clock::Advance(500);
  EXPECT_EQ(Shown(), 2u);
}

TEST_F(BalloonCheckBoxTest, PressOrKeySuppressesUntilTheMouseLeaves) {
  for (int kind = 0; kind < 3; ++kind) {
    RecordingBalloon::Reset();
    ui::MouseMove(box_->HWindow, {10, 10});
    sw::clock::Advance(300);
    if (kind == 0) {
      ui::Click(box_->HWindow, {10, 10});
    } else if (kind == 1) {
      ui::MouseDown(box_->HWindow, {10, 10}, VK_RBUTTON);
      ui::MouseUp(box_->HWindow, {10, 10}, VK_RBUTTON);
    } else {
      SetFocus(box_->HWindow);
      ui::KeyDown(VK_SHIFT);
      ui::KeyUp(VK_SHIFT);
    }
    EXPECT_TRUE(box_->Suppressed()) << kind;
    sw::clock::Advance(1000);
    // This move of 20 pixels would restart the delay, and 1000 ms exceed 750, so a balloon would
    // show here if the press or key had not suppressed it.
    ui::MouseMove(box_->HWindow, {30, 12});
    sw::clock::Advance(1000);
    EXPECT_EQ(Shown(), 0u) << kind;
    Leave();
    EXPECT_FALSE(box_->Suppressed());
    ui::MouseMove(box_->HWindow, {10, 10});
    sw::clock::Advance(750);
    EXPECT_EQ(Shown(), 1u) << kind;
    Leave();
  }
}

}  // namespace
