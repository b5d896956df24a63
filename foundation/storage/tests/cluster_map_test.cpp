// Tests of the cluster map's lists and its allocation rule.
#include "foundation/storage/cluster_map.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Qor::Compound::ClusterMap;
constexpr std::uint32_t kMark = ClusterMap::kFreeMark;

std::vector<std::uint32_t> FreeList(const ClusterMap& m) {
  std::vector<std::uint32_t> out;
  for (std::uint32_t c = m.FirstFree(); c != 0 && out.size() <= m.Count(); c = m.Next(c))
    out.push_back(c);
  return out;
}

std::vector<std::uint32_t> DeferredList(const ClusterMap& m) {
  std::vector<std::uint32_t> out;
  for (std::uint32_t c = m.FirstDeferred(); c != 0 && out.size() <= m.Count(); c = m.Next(c))
    out.push_back(c);
  return out;
}

TEST(ClusterMapTest, NewMapHasHeadsAndAscendingFreeList) {
  ClusterMap m;
  ASSERT_EQ(m.Count(), 4096u);
  EXPECT_EQ(m[0].next, 2);
  EXPECT_EQ(m[0].previous, kMark);
  EXPECT_EQ(m[1].next, 0);
  EXPECT_EQ(m[1].previous, 0u);
  EXPECT_EQ(m[2].previous, kMark);  // first free: predecessor is entry 0
  EXPECT_EQ(m[3].previous, 2u | kMark);
  EXPECT_EQ(m[4095].next, 0);
  std::vector<std::uint32_t> list = FreeList(m);
  ASSERT_EQ(list.size(), 4094u);
  for (std::uint32_t i = 0; i < list.size(); ++i) ASSERT_EQ(list[i], i + 2);
}

TEST(ClusterMapTest, AllocationPrefersNeighbourThenWindowThenGrowthThenHead) {
  ClusterMap m;
  // A chain 10 -> 11 built from the free list; then 12 and 9 taken by others.
  for (std::uint32_t c : {10u, 11u, 12u, 9u, 5u}) m.TakeFree(c);
  m.LinkAfter(0, 10);
  m.LinkAfter(10, 11);
  // 12 is used: the window [3, 19) is scanned from its start, so 3 is the first free one.
  EXPECT_EQ(m.AllocateClusterAfter(11, false), 3u);
  EXPECT_EQ(m.Next(11), 3u);
  EXPECT_EQ(m[3].previous, 11u);
  // A free neighbour is taken directly.
  EXPECT_EQ(m.AllocateClusterAfter(3, false), 4u);
  // Growing at the end: the last entry's neighbour appears with the new entries.
  m.TakeFree(4095);
  EXPECT_EQ(m.AllocateClusterAfter(4095, true), 4096u);
  EXPECT_EQ(m.Count(), 8192u);
  // Without growth at the end the head of the free list is used.
  ClusterMap n;
  n.TakeFree(4095);
  EXPECT_EQ(n.AllocateClusterAfter(4095, false), 2u);
  EXPECT_EQ(n.Count(), 4096u);
}

TEST(ClusterMapTest, EmptyFreeListGrowsByOneClusterOfEntriesOrFailsAtTheLimit) {
  ClusterMap m;
  m.SetEntryLimit(8192);
  for (std::uint32_t i = 2; i < 4096; ++i) ASSERT_NE(m.TakeHead(), 0u);
  EXPECT_EQ(m.FirstFree(), 0u);
  EXPECT_EQ(m.TakeHead(), 4096u);  // grown to 8192 entries, new ones appended in order
  EXPECT_EQ(m.Count(), 8192u);
  for (std::uint32_t i = 4097; i < 8192; ++i) ASSERT_EQ(m.TakeHead(), i);
  EXPECT_EQ(m.TakeHead(), 0u);  // the limit is reached
  EXPECT_EQ(m.AllocateClusterAfter(8191, true), 0u);
}

TEST(ClusterMapTest, ReleasedClustersWaitOnTheDeferredListUntilReleasedTogether) {
  ClusterMap m;
  // Chain 2 -> 3 -> 4.
  for (std::uint32_t c : {2u, 3u, 4u}) m.TakeFree(c);
  m.LinkAfter(0, 2);
  m.LinkAfter(2, 3);
  m.LinkAfter(3, 4);
  m.Release(4);
  m.Release(3);
  EXPECT_EQ(m.Next(2), 0u);                                        // the chain is cut behind 2
  EXPECT_EQ(DeferredList(m), (std::vector<std::uint32_t>{3, 4}));  // pushed at the front
  EXPECT_EQ(m[3].previous, 1u);
  EXPECT_EQ(m[4].previous, 3u);
  EXPECT_FALSE(m.IsFree(3));
  EXPECT_EQ(m.TakeHead(), 5u);  // deferred clusters are not handed out
  m.ReleaseDeferred();
  EXPECT_EQ(m.FirstDeferred(), 0u);
  std::vector<std::uint32_t> list = FreeList(m);
  ASSERT_GE(list.size(), 3u);
  EXPECT_EQ(list[0], 3u);
  EXPECT_EQ(list[1], 4u);
  EXPECT_EQ(list[2], 6u);
  EXPECT_EQ(m[3].previous, kMark);
  EXPECT_EQ(m[4].previous, 3u | kMark);
  EXPECT_EQ(m[6].previous, 4u | kMark);
}

TEST(ClusterMapTest, ReplaceKeepsTheChainAndReleaseToEndAppends) {
  ClusterMap m;
  for (std::uint32_t c : {2u, 3u, 4u, 7u, 8u}) m.TakeFree(c);
  m.LinkAfter(0, 2);
  m.LinkAfter(2, 3);
  m.LinkAfter(3, 4);
  m.Release(8);  // unlinked single cluster goes first on the deferred list
  m.Replace(3, 7);
  m.ReleaseToEnd(3);
  EXPECT_EQ(m.Next(2), 7u);
  EXPECT_EQ(m.Next(7), 4u);
  EXPECT_EQ(m[4].previous, 7u);
  EXPECT_EQ(m[7].previous, 2u);
  EXPECT_EQ(DeferredList(m), (std::vector<std::uint32_t>{8, 3}));
  EXPECT_EQ(m[3].previous, 8u);
  EXPECT_EQ(m.HighestUsed(), 8u);
}

}  // namespace
