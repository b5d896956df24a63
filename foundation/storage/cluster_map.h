// cluster_map.h — the cluster map of the compound scratch file and its list operations.
//
// N entries of {int32 next, uint32 previous}; N is a multiple of E = 4096. Entry 0 heads the free
// list (previous 0x80000000), entry 1 the deferred-free list (clusters released since the last
// commit, previous 0). In a chain, next/previous name the neighbours (0 at the ends). A free
// cluster carries bit 31 (the free mark) in previous: its predecessor's number | 0x80000000. A
// deferred cluster's previous is its predecessor without the mark (1 for the first).
//
// The map only grows. Growth fails (operations answer 0 or false) when memory runs out or the map
// would exceed its entry limit (2^31 - E entries unless lowered with SetEntryLimit, which lets
// tests reach the limit cheaply). Not thread-safe: the file's recursive mutex serialises callers.
#pragma once
#include <cstdint>
#include <vector>

namespace Qor::Compound {

struct ClusterEntry {
  std::int32_t next;
  std::uint32_t previous;
};

class ClusterMap {
 public:
  static constexpr std::uint32_t kFreeMark = 0x80000000u;

  // A map with entries 0 and 1 as heads of empty lists, grown to E entries (2..E-1 free).
  ClusterMap();
  // A map taken over from a stored image (entries as read; not validated here).
  explicit ClusterMap(std::vector<ClusterEntry> entries);

  std::uint32_t Count() const { return static_cast<std::uint32_t>(entries_.size()); }
  const ClusterEntry& operator[](std::uint32_t i) const { return entries_[i]; }
  const std::vector<ClusterEntry>& Entries() const { return entries_; }
  std::uint32_t Next(std::uint32_t c) const { return static_cast<std::uint32_t>(entries_[c].next); }
  bool IsFree(std::uint32_t c) const {
    return c >= 2 && c < Count() && (entries_[c].previous & kFreeMark) != 0;
  }
  std::uint32_t FirstFree() const { return Next(0); }
  std::uint32_t FirstDeferred() const { return Next(1); }

  // Grows to n entries (nothing when already that large); new entries join the end of the free
  // list in ascending order. False when growth is impossible.
  bool GrowTo(std::uint64_t n);
  bool GrowBy(std::uint32_t count) { return GrowTo(static_cast<std::uint64_t>(Count()) + count); }
  void SetEntryLimit(std::uint32_t limit) { limit_ = limit; }

  // Unlinks free cluster c from the free list and clears its entry.
  void TakeFree(std::uint32_t c);
  // The head of the free list (growing by E when empty), unlinked and cleared; 0 when none.
  std::uint32_t TakeHead();
  // A free cluster near c (see the allocation rule), linked after c when c != 0; 0 when none.
  std::uint32_t AllocateClusterAfter(std::uint32_t c, bool growAtEnd);
  // Links cluster c (cleared) as the successor of chain cluster after (0: c starts a chain).
  void LinkAfter(std::uint32_t after, std::uint32_t c);
  // Puts cluster replacement (cleared) in the chain place of cluster old; old is unlinked.
  void Replace(std::uint32_t old, std::uint32_t replacement);
  // Unlinks chain cluster c from its chain (its neighbours are joined) and pushes it at the
  // front of the deferred-free list.
  void Release(std::uint32_t c);
  // Unlinks chain cluster c and appends it at the end of the deferred-free list.
  void ReleaseToEnd(std::uint32_t c);
  // Gives back a cluster taken by an operation that then failed: unlinked from its chain (if
  // any) and put at the front of the free list, where it was taken from.
  void GiveBack(std::uint32_t c);
  // Moves the whole deferred-free list, marked free, in front of the free list.
  void ReleaseDeferred();
  // Marks every cluster of the chain from first free at once and splices it in front of the
  // free list (for a stored map run that no committed state uses any more).
  void FreeChain(std::uint32_t first);
  // Marks cluster c free and puts it at the front of the free list, without touching the
  // entries its own links name (for a cluster that no chain or list holds).
  void Reclaim(std::uint32_t c);
  // The highest entry that is not free (1 when every cluster is free).
  std::uint32_t HighestUsed() const;

  // Set by every change of the map, cleared by the owner after storing it.
  bool changed = false;

 private:
  void Unlink(std::uint32_t c);  // joins a chain cluster's neighbours
  std::uint32_t DeferredTail() const;

  std::vector<ClusterEntry> entries_;
  std::uint32_t limit_ = 0x80000000u - 4096;
};

}  // namespace Qor::Compound
