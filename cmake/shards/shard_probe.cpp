// A test program for the shard runs themselves: with CARDYX_SHARD_PROBE_PLANT set, its first case
// leaves an environment variable set, and every later case checks that none is left. Run whole (or
// a shard holding the first case and a later one), the later case fails; run alone, it passes.
#include <gtest/gtest.h>

#include <cstdlib>

namespace {

constexpr const char* kLeft = "CARDYX_SHARD_PROBE_LEFT";

TEST(AFirstCase, LeavesAVariableSetWhenPlanted) {
  if (std::getenv("CARDYX_SHARD_PROBE_PLANT") != nullptr) ::setenv(kLeft, "1", 1);
}

class ALaterCase : public ::testing::TestWithParam<int> {};

TEST_P(ALaterCase, FindsNothingLeft) { EXPECT_EQ(std::getenv(kLeft), nullptr); }

INSTANTIATE_TEST_SUITE_P(Each, ALaterCase, ::testing::Range(0, 11));

}  // namespace
