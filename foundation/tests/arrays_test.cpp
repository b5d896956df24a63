// Tests of the pointer, interface and value arrays: growth rules, shrinking and ownership.
#include "foundation/arrays.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Exercises the arrays of arrays.h with two instrumented element types: one adds to an external
// counter when destroyed, the other keeps its reference count in a readable field. The numbers
// after each step show whether an array destroyed, released or left alone its elements. Capacities
// are asserted exactly, so a changed growth or shrink rule fails here even if the contents stay
// right.
struct Counted {
  explicit Counted(int* deaths) : deaths_(deaths) {}
  virtual ~Counted() { ++*deaths_; }
  int* deaths_;
};

// Starts with the one reference held by the test. Release never deletes, so an instance can live
// on the stack and its count can be read after the array is gone.
class Unknown final : public IUnknown {
 public:
  HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
  ULONG AddRef() override { return static_cast<ULONG>(++refs); }
  ULONG Release() override { return static_cast<ULONG>(--refs); }
  int refs = 1;
};

TEST(IUnknownArrayTest, AppendsGrowByHalf) {
  Unknown u;  // outlives the array, whose destructor releases it
  IUnknownArray a;
  std::vector<std::uint32_t> capacities;
  for (int i = 0; i < 13; ++i) {
    a.Add(&u);
    capacities.push_back(a.Capacity());
  }
  EXPECT_EQ(capacities[7], 8u);    // 8 appends fit the initial block
  EXPECT_EQ(capacities[8], 12u);   // the ninth
  EXPECT_EQ(capacities[12], 18u);  // the thirteenth
  // The test's own reference plus 13: the array takes one per slot, even when the same pointer is
  // added again.
  EXPECT_EQ(u.refs, 14);
}

TEST(IUnknownArrayTest, RemoveAtReleasesAndIgnoresOutOfRange) {
  Unknown a, b;
  {
    IUnknownArray array;
    array.Add(&a);
    // A null element takes a slot and counts like the others, hence the count of 3 below.
    array.Add(nullptr);
    array.Add(&b);
    array.RemoveAt(3);  // at the count: nothing
    EXPECT_EQ(array.Count(), 3u);
    EXPECT_EQ(a.refs, 2);
    array.RemoveAt(0);
    EXPECT_EQ(a.refs, 1);
    EXPECT_EQ(array.Count(), 2u);
    EXPECT_EQ(array[1], &b);
  }
  EXPECT_EQ(b.refs, 1);  // released by the destructor
}

class PointerArray : public CIArray<Counted> {};

TEST(PointerArrayTest, LinearGrowthWithoutGeometricFlag) {
  PointerArray a;
  a.SetGeometricGrowth(false);
  a.GrowCount(1);
  EXPECT_EQ(a.Capacity(), 8u);
  PointerArray b;  // empty again: the smallest multiple of 8 above 8
  b.SetGeometricGrowth(false);
  b.GrowCount(8);
  EXPECT_EQ(b.Capacity(), 16u);
  EXPECT_EQ(b.Count(), 8u);
  EXPECT_EQ(b[7], nullptr);  // new slots are zeroed
}

TEST(PointerArrayTest, SetCountHalvesOnlyBelowAQuarter) {
  int deaths = 0;
  PointerArray a;
  a.SetCapacity(64);
  for (int i = 0; i < 40; ++i) a.Add(new Counted(&deaths));
  // 20 is not below a quarter of 64 (16), so the block stays; the 20 elements cut off are
  // destroyed.
  a.SetCount(20);
  EXPECT_EQ(a.Capacity(), 64u);
  EXPECT_EQ(deaths, 20);
  PointerArray b;
  b.SetCapacity(64);
  for (int i = 0; i < 40; ++i) b.Add(new Counted(&deaths));
  // 5 is below 16, so the capacity is halved, once and not down to fit. Another 35 elements die,
  // 55 in total.
  b.SetCount(5);
  EXPECT_EQ(b.Capacity(), 32u);
  EXPECT_EQ(b.Count(), 5u);
  EXPECT_EQ(deaths, 55);
}

TEST(PointerArrayTest, RemoveRangeClipsAndDestroysWhenOwning) {
  int deaths = 0;
  PointerArray a;
  std::vector<Counted*> items;
  for (int i = 0; i < 10; ++i) {
    items.push_back(new Counted(&deaths));
    a.Add(items.back());
  }
  EXPECT_FALSE(a.RemoveRange(12, 20, true));
  // The 100 is clipped to the 7 elements from index 3 on, whereas a start past the end returns
  // false and destroys nothing.
  EXPECT_TRUE(a.RemoveRange(3, 100, true));
  EXPECT_EQ(a.Count(), 3u);
  EXPECT_EQ(deaths, 7);
  EXPECT_EQ(a[2], items[2]);
  EXPECT_EQ(a.IndexOf(items[1]), 1u);
  EXPECT_EQ(a.IndexOf(items[5]), 0xFFFFFFFFu);
}

TEST(PointerArrayTest, DeleteRangeWithoutOwnershipKeepsElements) {
  int deaths = 0;
  // Lives on the stack, so an array that owned it would call delete on memory that did not come
  // from new.
  Counted keep(&deaths);
  {
    PointerArray a;
    a.SetOwnsElements(false);
    a.Add(&keep);
    a.DeleteRange(0, 1);
    EXPECT_EQ(a[0], &keep);
  }
  EXPECT_EQ(deaths, 0);
}

TEST(PointerArrayTest, ElementAtGrowMakesTheSlot) {
  PointerArray a;
  void** slot = a.ElementAtGrow(20);
  EXPECT_EQ(a.Count(), 21u);
  EXPECT_EQ(a.Capacity(), 28u);  // index + grow-by: the geometric value of 0 is smaller
  EXPECT_EQ(*slot, nullptr);
}

TEST(SortedArrayTest, KeepsAscendingUniqueValues) {
  Qor::SortedArray<std::uint32_t> s;
  for (std::uint32_t v : {5u, 1u, 9u, 5u, 3u}) s.Insert(v);
  EXPECT_EQ(std::vector<std::uint32_t>(s.begin(), s.end()),
            (std::vector<std::uint32_t>{1, 3, 5, 9}));
  EXPECT_EQ(s.Find(9), 3);
  EXPECT_EQ(s.Find(4), -1);
  EXPECT_TRUE(s.Remove(3));
  EXPECT_FALSE(s.Remove(3));
  EXPECT_EQ(s.Count(), 3u);
}

}  // namespace
