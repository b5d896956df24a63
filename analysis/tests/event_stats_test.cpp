// Loop statistics: the two index spaces, their conversions and the state map.
#include "analysis/event_stats.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Cardyx::EventStats;

// Two records of 3 events each: 2 loops and the closing event (status 2).
EventStats TwoRecords() {
  EventStats s;
  for (int r = 0; r < 2; ++r) {
    s.AddEvent(r, 0);
    s.AddEvent(r, 0);
    s.AddEvent(r, 2);
  }
  return s;
}

TEST(EventStatsTest, LoopAndEventIndicesAcrossTwoRecords) {
  const EventStats s = TwoRecords();
  EXPECT_EQ(s.TotalEvents(), 6);
  EXPECT_EQ(s.TotalLoops(), 4);
  const int expectedEvent[] = {0, 1, 3, 4};
  for (int loop = 0; loop < 4; ++loop) {
    EXPECT_EQ(s.LoopIndexToEventIndex(loop), expectedEvent[loop]) << loop;
    EXPECT_EQ(s.LoopIndexOfEvent(expectedEvent[loop]), loop) << loop;
  }
  EXPECT_EQ(s.LoopIndexOfEvent(3), 2);
  const auto place = s.RecordOfLoop(3);
  ASSERT_TRUE(place);
  EXPECT_EQ(place->record, 1);
  EXPECT_EQ(place->position, 1);
  const auto closing = s.RecordOfEvent(5);
  ASSERT_TRUE(closing);
  EXPECT_EQ(closing->record, 1);
  EXPECT_EQ(closing->position, 2);
  // The closing events are invalid in the state map.
  EXPECT_EQ(s.GetEventState(2), Cardyx::kLoopStateInvalid);
  EXPECT_EQ(s.GetEventState(5), Cardyx::kLoopStateInvalid);
  EXPECT_EQ(s.GetEventState(0), Cardyx::kLoopStateNone);
}

TEST(EventStatsTest, IndicesBeyondTheDataAreNone) {
  const EventStats s = TwoRecords();
  EXPECT_EQ(s.LoopIndexToEventIndex(4), -1);
  EXPECT_EQ(s.LoopIndexToEventIndex(-1), -1);
  EXPECT_EQ(s.LoopIndexOfEvent(6), -1);
  EXPECT_FALSE(s.RecordOfLoop(4));
  EXPECT_FALSE(s.RecordOfEvent(6));
  const EventStats empty;
  EXPECT_EQ(empty.TotalLoops(), 0);
  EXPECT_EQ(empty.LoopIndexToEventIndex(0), -1);
  EXPECT_FALSE(empty.RecordOfEvent(0));
}

TEST(EventStatsTest, SkippedRecordsKeepLaterEventIndices) {
  EventStats s;
  s.AddEvent(0, 0);
  s.AddEvent(0, 2);
  s.AddEvent(2, 0);  // record 1 has no events
  s.AddEvent(2, 2);
  EXPECT_EQ(s.LoopIndexToEventIndex(1), 2);
  const auto place = s.RecordOfEvent(2);
  ASSERT_TRUE(place);
  EXPECT_EQ(place->record, 2);
  EXPECT_EQ(place->position, 0);
  EXPECT_EQ(s.LoopIndexOfEvent(2), 1);
}

// Records of every shape in turn (no events at all, only the closing event, 1 to 7 loops and
// the closing event, loops without one), 3,000 of them: each index finds its record and
// position, written down as the events were added, and each index past the last finds none.
TEST(EventStatsTest, EveryIndexOfManyRecordsFindsItsRecord) {
  EventStats s;
  struct Where {
    std::int32_t record, position;
  };
  std::vector<Where> loops, events;
  for (std::int32_t r = 0; r < 3000; ++r) {
    const int shape = r % 10;
    if (shape == 0) continue;  // a record without events
    const int n = shape == 1 ? 0 : shape - 1;
    for (int k = 0; k < n; ++k) {
      loops.push_back({r, k});
      events.push_back({r, k});
      s.AddEvent(r, 0);
    }
    if (shape == 9) continue;  // a record whose closing event has not come
    events.push_back({r, n});
    s.AddEvent(r, 2);
  }
  ASSERT_EQ(s.TotalLoops(), static_cast<std::int32_t>(loops.size()));
  ASSERT_EQ(s.TotalEvents(), static_cast<std::int32_t>(events.size()));
  for (std::size_t i = 0; i < loops.size(); ++i) {
    const auto place = s.RecordOfLoop(static_cast<std::int32_t>(i));
    ASSERT_TRUE(place) << i;
    EXPECT_EQ(place->record, loops[i].record) << i;
    EXPECT_EQ(place->position, loops[i].position) << i;
    const std::int32_t e = s.LoopIndexToEventIndex(static_cast<std::int32_t>(i));
    ASSERT_GE(e, 0) << i;
    EXPECT_EQ(events[static_cast<std::size_t>(e)].record, loops[i].record) << i;
    EXPECT_EQ(s.LoopIndexOfEvent(e), static_cast<std::int32_t>(i)) << i;
  }
  for (std::size_t i = 0; i < events.size(); ++i) {
    const auto place = s.RecordOfEvent(static_cast<std::int32_t>(i));
    ASSERT_TRUE(place) << i;
    EXPECT_EQ(place->record, events[i].record) << i;
    EXPECT_EQ(place->position, events[i].position) << i;
  }
  EXPECT_FALSE(s.RecordOfLoop(static_cast<std::int32_t>(loops.size())));
  EXPECT_FALSE(s.RecordOfEvent(static_cast<std::int32_t>(events.size())));
  EXPECT_EQ(s.LoopIndexOfEvent(static_cast<std::int32_t>(events.size())), -1);
}

struct StateCase {
  const char* name;
  int initial;  // -1: not in the map, else the stored state
  int requested;
  int expected;
};

class EventStateTest : public ::testing::TestWithParam<StateCase> {};

TEST_P(EventStateTest, SetEventStateFollowsTheMapRules) {
  const StateCase& c = GetParam();
  EventStats s;
  s.AddEvent(0, 0);
  s.AddEvent(0, 0);
  if (c.initial == 2) {
    s.AddEvent(0, 2);
  } else {
    s.AddEvent(0, 0);
    if (c.initial == 1) s.SetEventState(2, 1);
  }
  s.SetEventState(2, c.requested);
  EXPECT_EQ(s.GetEventState(2), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Rules, EventStateTest,
                         ::testing::Values(StateCase{"ExcludeAFreeEvent", -1, 1, 1},
                                           StateCase{"InvalidForAFreeEventDoesNothing", -1, 2, 0},
                                           StateCase{"IncludeRemovesAnExclusion", 1, 0, 0},
                                           StateCase{"ExcludeAnInvalidEventReplacesIt", 2, 1, 1},
                                           StateCase{"IncludeAFreeEventDoesNothing", -1, 0, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(EventStatsTest, MinusOneIsNeverAnEvent) {
  EventStats s = TwoRecords();
  s.SetEventState(-1, 1);
  EXPECT_EQ(s.States().size(), 2u);
  EXPECT_EQ(s.GetEventState(-1), 3);
}

}  // namespace
