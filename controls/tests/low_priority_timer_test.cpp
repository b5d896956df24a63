// The window-less timer on the virtual clock, and the process's one GDI+ start-up.
#include "controls/low_priority_timer.h"

#include <gtest/gtest.h>

#include <memory>

#include "controls/gdiplus_starter.h"
#include "controls/tests/controls_test_support.h"
#include "platform/win/user/desktop.h"

namespace {

using controls_test::ControlsTest;
using LowPriorityTimerTest = ControlsTest;

class CountingTimer : public Qor::LowPriorityTimer {
 public:
  using Qor::LowPriorityTimer::LowPriorityTimer;
  void OnTimer() override {
    ++ticks;
    last_tick = sw::clock::Now();
  }
  int ticks = 0;
  ULONGLONG last_tick = 0;
};

TEST_F(LowPriorityTimerTest, PeriodIsMillisecondsRoundedAndCapped) {
  struct Case {
    double seconds;
    UINT ms;
  } cases[] = {{0.1, 100},  {3e9, 2147483647u}, {0.0004, 0},
               {0.0005, 1}, {1.2344, 1234},     {2.0, 2000}};
  for (const auto& c : cases)
    EXPECT_EQ(Qor::LowPriorityTimer::PeriodFor(c.seconds), c.ms) << c.seconds;
}

TEST_F(LowPriorityTimerTest, RunsOnEachPeriodOfTheVirtualClock) {
  CountingTimer timer(0.1);
  ASSERT_TRUE(timer.Running());
  sw::clock::Advance(99);
  EXPECT_EQ(timer.ticks, 0);
  sw::clock::Advance(1);
  EXPECT_EQ(timer.ticks, 1);
  EXPECT_EQ(timer.last_tick, 100u);
  sw::clock::Advance(250);
  EXPECT_EQ(timer.ticks, 3);
  EXPECT_EQ(timer.last_tick, 300u);
}

TEST_F(LowPriorityTimerTest, RestartReusesTheIdAndTakesTheNewPeriod) {
  CountingTimer timer;
  EXPECT_FALSE(timer.Running());
  ASSERT_TRUE(timer.Start(0.1));
  const UINT_PTR id = timer.TimerId();
  sw::clock::Advance(50);
  ASSERT_TRUE(timer.Start(0.5));
  EXPECT_EQ(timer.TimerId(), id);
  sw::clock::Advance(499);
  EXPECT_EQ(timer.ticks, 0);
  sw::clock::Advance(1);
  EXPECT_EQ(timer.ticks, 1);
}

TEST_F(LowPriorityTimerTest, TwoTimersReachTheirOwnObjects) {
  CountingTimer fast(0.1), slow(0.3);
  sw::clock::Advance(300);
  EXPECT_EQ(fast.ticks, 3);
  EXPECT_EQ(slow.ticks, 1);
}

TEST_F(LowPriorityTimerTest, StopAndDestructionKillTheTimer) {
  CountingTimer stopped(0.1);
  auto destroyed = std::make_unique<CountingTimer>(0.1);
  const UINT_PTR destroyed_id = destroyed->TimerId();
  stopped.Stop();
  EXPECT_FALSE(stopped.Running());
  destroyed.reset();
  // The system no longer knows the id: killing it again fails.
  EXPECT_FALSE(KillTimer(nullptr, destroyed_id));
  sw::clock::Advance(500);
  EXPECT_EQ(stopped.ticks, 0);
}

TEST(GdiplusStarterTest, StartsGdiplusOnceForTheProcess) {
  const int before = Gdiplus::GdiplusStartupCount();
  GdiplusStarter::Ensure();
  const int after_first = Gdiplus::GdiplusStartupCount();
  GdiplusStarter::Ensure();
  GdiplusStarter::Ensure();
  EXPECT_EQ(Gdiplus::GdiplusStartupCount(), after_first);
  EXPECT_LE(after_first - before, 1);  // another test may have started it already
  EXPECT_GE(after_first, 1);
}

}  // namespace
