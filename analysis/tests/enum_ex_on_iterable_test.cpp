// Tests of the padded float-sequence enumerator.
#include "analysis/enum_ex_on_iterable.h"

#include <gtest/gtest.h>

#include <deque>
#include <vector>

namespace {

TEST(EnumExOnIterable, PadsWithFirstAndLastElementThenEnds) {
  const std::vector<float> data{1.5f, 2.5f, 3.5f};
  // One padding tick before and one after the three elements make a range of 5 ticks.
  Qor::EnumExOnIterable<std::vector<float>> e(&data, 1, 1);
  float out[8] = {};
  LONG n = 0;
  // Asking for 8 of 5 ticks gives S_FALSE together with 5 valid values, so a caller must use the
  // count before it treats the answer as the end.
  EXPECT_EQ(e.Next(8, out, &n), S_FALSE);
  ASSERT_EQ(n, 5);
  EXPECT_EQ(std::vector<float>(out, out + 5), (std::vector<float>{1.5f, 1.5f, 2.5f, 3.5f, 3.5f}));
  EXPECT_EQ(e.Next(1, out, &n), S_FALSE);
  EXPECT_EQ(n, 0);
}

TEST(EnumExOnIterable, SkipIsClippedToTheRangeAndReportsTheDistance) {
  const std::deque<float> data{1, 2, 3};
  Qor::EnumExOnIterable<std::deque<float>> e(&data, 1, 1);
  LONG moved = 0;
  EXPECT_EQ(e.Skip(2, &moved), S_OK);
  EXPECT_EQ(moved, 2);
  // From position 2 only two steps back are possible, so -10 is clipped to -2.
  EXPECT_EQ(e.Skip(-10, &moved), S_FALSE);
  EXPECT_EQ(moved, -2);
  LONG pos = -1;
  e.GetPosition(&pos);
  EXPECT_EQ(pos, 0);
  // From 0 the skip stops at 5, which is the padded length and not the 3 elements.
  EXPECT_EQ(e.Skip(99, &moved), S_FALSE);
  EXPECT_EQ(moved, 5);
}

TEST(EnumExOnIterable, IsNotCountedAndCannotBeCloned) {
  const std::vector<float> data{1};
  Qor::EnumExOnIterable<std::vector<float>> e(&data, 0, 0);
  // AddRef and Release both answer 1, so a stack object like this one is not destroyed by its
  // users.
  EXPECT_EQ(e.AddRef(), 1u);
  EXPECT_EQ(e.Release(), 1u);
  // A non-null start value lets the check below prove that a failed Clone clears the pointer.
  IEnumFloatEx* copy = reinterpret_cast<IEnumFloatEx*>(1);
  EXPECT_EQ(e.Clone(&copy), E_NOTIMPL);
  EXPECT_EQ(copy, nullptr);
  void* p = nullptr;
  EXPECT_EQ(e.QueryInterface(IID_ICalcEnum, &p), E_NOINTERFACE);
  SHORT filling = -1;
  e.IsFilling(&filling);
  EXPECT_EQ(filling, 0);
}

}  // namespace
