// cluster_map.cpp — free, deferred and chain list operations of the cluster map.
#include "foundation/storage/cluster_map.h"

#include <algorithm>
#include <new>

#include "foundation/storage/compound_file_format.h"

namespace Qor::Compound {

// Keeps several doubly linked lists in one vector of entries: the free list headed by entry 0, the
// deferred list headed by entry 1, and the chains, whose ends carry 0. A cluster leaves the free
// list through TakeFree, joins a chain through LinkAfter or Replace, waits on the deferred list
// after Release or ReleaseToEnd, and becomes free again when ReleaseDeferred splices that list in.
// Walks along a list stop after Count() steps, so a looped list in a stored image cannot hang
// them.
ClusterMap::ClusterMap() {
  entries_.push_back({0, kFreeMark});
  entries_.push_back({0, 0});
  GrowTo(kMapEntriesPerCluster);
}

ClusterMap::ClusterMap(std::vector<ClusterEntry> entries) : entries_(std::move(entries)) {}

bool ClusterMap::GrowTo(std::uint64_t n) {
  const std::uint32_t old = Count();
  if (n <= old) return true;
  if (n > limit_) return false;
  try {
    // Reserves at least half again the old capacity, so that repeated growth by 4096 does not copy
    // the entries each time: capacity 12288 and n = 16384 reserve 18432.
    std::size_t capacity = std::max<std::size_t>(n, (entries_.capacity() * 3 + 1) / 2);
    // Memory is obtained before any link is written, so a failure here leaves the map as it was.
    entries_.reserve(capacity);
    entries_.resize(n);
  } catch (const std::bad_alloc&) {
    return false;
  }
  // The current last free cluster: walk the list (bounded by the map's size).
  std::uint32_t last = 0;
  for (std::uint32_t c = FirstFree(), steps = 0; c != 0 && steps < old; c = Next(c), ++steps)
    last = c;
  // With an empty free list last is 0, so the first new entry is linked straight behind the head
  // entry.
  std::uint32_t prev = last;
  for (std::uint32_t c = old; c < n; ++c) {
    entries_[c].previous = prev | kFreeMark;
    entries_[c].next = 0;
    entries_[prev].next = static_cast<std::int32_t>(c);
    prev = c;
  }
  changed = true;
  return true;
}

void ClusterMap::TakeFree(std::uint32_t c) {
  // The predecessor of the first free cluster is entry 0, so taking the head needs no special
  // case.
  const std::uint32_t pred = entries_[c].previous & ~kFreeMark;
  const std::uint32_t next = Next(c);
  entries_[pred].next = static_cast<std::int32_t>(next);
  // The successor inherits the whole previous field, mark included: taking 6 out of 5, 6, 7 leaves
  // entry 7 with 5 | kFreeMark.
  if (next != 0) entries_[next].previous = entries_[c].previous;
  entries_[c] = {0, 0};
  changed = true;
}

std::uint32_t ClusterMap::TakeHead() {
  if (FirstFree() == 0 && !GrowBy(kMapEntriesPerCluster)) return 0;
  const std::uint32_t c = FirstFree();
  if (c == 0) return 0;
  TakeFree(c);
  return c;
}

std::uint32_t ClusterMap::AllocateClusterAfter(std::uint32_t c, bool growAtEnd) {
  std::uint32_t chosen = 0;
  const std::uint32_t n = Count();
  // The direct neighbour c + 1 is preferred because it keeps the chain contiguous in the file.
  // Otherwise the lowest free cluster from c - 8 to c + 7 is taken; for c = 20 that is 12 to 27.
  if (c != 0 && c < n - 1) {
    if (IsFree(c + 1)) {
      chosen = c + 1;
    } else {
      const std::uint32_t from = c > 8 ? c - 8 : 1;
      const std::uint32_t to = std::min<std::uint32_t>(n, c + 8);
      for (std::uint32_t i = from; i < to && chosen == 0; ++i)
        if (IsFree(i)) chosen = i;
    }
  }
  // When c is the last entry, growAtEnd extends the map even if free clusters exist elsewhere,
  // because the new entry c + 1 continues the chain without a gap.
  if (chosen == 0 && growAtEnd && c != 0 && c + 1 == n && GrowBy(kMapEntriesPerCluster) &&
      IsFree(c + 1))
    chosen = c + 1;
  if (chosen == 0) {
    if (FirstFree() == 0 && !GrowBy(kMapEntriesPerCluster)) return 0;
    chosen = FirstFree();
    if (chosen == 0) return 0;
  }
  TakeFree(chosen);
  // With c = 0 the cluster is returned cleared and belongs to no list until the caller links it.
  if (c != 0) LinkAfter(c, chosen);
  return chosen;
}

void ClusterMap::LinkAfter(std::uint32_t after, std::uint32_t c) {
  entries_[c].previous = after;
  entries_[c].next = 0;
  if (after != 0) {
    // The old follower is kept behind c, so this also inserts in the middle of a chain.
    const std::uint32_t follower = Next(after);
    entries_[c].next = static_cast<std::int32_t>(follower);
    if (follower != 0) entries_[follower].previous = c;
    entries_[after].next = static_cast<std::int32_t>(c);
  }
  changed = true;
}

void ClusterMap::Replace(std::uint32_t old, std::uint32_t replacement) {
  const std::uint32_t prev = entries_[old].previous;
  const std::uint32_t next = Next(old);
  entries_[replacement] = {static_cast<std::int32_t>(next), prev};
  // A 0 here means the end of the chain. Without the tests the writes would land in entry 0 and
  // damage the head of the free list.
  if (prev != 0) entries_[prev].next = static_cast<std::int32_t>(replacement);
  if (next != 0) entries_[next].previous = replacement;
  entries_[old] = {0, 0};
  changed = true;
}

void ClusterMap::Unlink(std::uint32_t c) {
  const std::uint32_t prev = entries_[c].previous;
  const std::uint32_t next = Next(c);
  if (prev != 0) entries_[prev].next = static_cast<std::int32_t>(next);
  if (next != 0) entries_[next].previous = prev;
  entries_[c] = {0, 0};
  changed = true;
}

void ClusterMap::Release(std::uint32_t c) {
  // Must come first: it reads the links of c, which the next lines overwrite.
  Unlink(c);
  const std::uint32_t first = FirstDeferred();
  entries_[c] = {static_cast<std::int32_t>(first), 1};
  if (first != 0) entries_[first].previous = c;
  entries_[1].next = static_cast<std::int32_t>(c);
}

std::uint32_t ClusterMap::DeferredTail() const {
  // Starting at the head entry makes the tail of an empty list 1, so ReleaseToEnd then sets the
  // head's next without a separate case.
  std::uint32_t tail = 1;
  for (std::uint32_t c = FirstDeferred(), steps = 0; c != 0 && steps < Count();
       c = Next(c), ++steps)
    tail = c;
  return tail;
}

void ClusterMap::ReleaseToEnd(std::uint32_t c) {
  Unlink(c);
  const std::uint32_t tail = DeferredTail();
  entries_[c] = {0, tail};
  entries_[tail].next = static_cast<std::int32_t>(c);
}

void ClusterMap::GiveBack(std::uint32_t c) {
  Unlink(c);
  Reclaim(c);
}

void ClusterMap::ReleaseDeferred() {
  const std::uint32_t first = FirstDeferred();
  if (first == 0) return;
  std::uint32_t last = first;
  for (std::uint32_t c = first, steps = 0; c != 0 && steps < Count(); c = Next(c), ++steps) {
    entries_[c].previous |= kFreeMark;
    last = c;
  }
  // The loop left 1 | kFreeMark here; the predecessor is now entry 0, the free list's head.
  entries_[first].previous = kFreeMark;
  const std::uint32_t oldFree = FirstFree();
  entries_[last].next = static_cast<std::int32_t>(oldFree);
  if (oldFree != 0) entries_[oldFree].previous = last | kFreeMark;
  entries_[0].next = static_cast<std::int32_t>(first);
  entries_[1].next = 0;
  changed = true;
}

void ClusterMap::FreeChain(std::uint32_t first) {
  if (first == 0) return;
  std::uint32_t last = first;
  // The first cluster gets 0 | kFreeMark, so first must be the start of its chain: a cluster
  // before it would keep its link.
  std::uint32_t prev = 0;
  for (std::uint32_t c = first, steps = 0; c != 0 && steps < Count(); ++steps) {
    const std::uint32_t next = Next(c);
    entries_[c].previous = prev | kFreeMark;
    last = c;
    prev = c;
    c = next;
  }
  const std::uint32_t oldFree = FirstFree();
  entries_[last].next = static_cast<std::int32_t>(oldFree);
  if (oldFree != 0) entries_[oldFree].previous = last | kFreeMark;
  entries_[0].next = static_cast<std::int32_t>(first);
  changed = true;
}

void ClusterMap::Reclaim(std::uint32_t c) {
  const std::uint32_t first = FirstFree();
  entries_[c] = {static_cast<std::int32_t>(first), kFreeMark};
  if (first != 0) entries_[first].previous = c | kFreeMark;
  entries_[0].next = static_cast<std::int32_t>(c);
  changed = true;
}

std::uint32_t ClusterMap::HighestUsed() const {
  // Deferred clusters carry no free mark and so count as used.
  for (std::uint32_t c = Count() - 1; c >= 2; --c)
    if (!IsFree(c)) return c;
  return 1;
}

}  // namespace Qor::Compound
