// process_heap.cpp — the vireonix process's heap: blocks from the heap, kept, on huge pages.
#include "host/process_heap.h"

#include <malloc.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/base/sanitizers.h"

namespace Vireonix {

namespace {

// The address sanitizer's allocator is its own.
constexpr bool kOwnAllocator = Cardyx::kAddressSanitizer;

// Whether the kernel backs a region with transparent huge pages when asked to (its setting
// "always" or "madvise"; "never", or no such setting, declines).
bool HugePagesOnRequest() {
  std::FILE* f = std::fopen("/sys/kernel/mm/transparent_hugepage/enabled", "r");
  if (f == nullptr) return false;
  char line[128] = {};
  const bool read = std::fgets(line, sizeof line, f) != nullptr;
  std::fclose(f);
  return read && std::strstr(line, "[never]") == nullptr;
}

// The smaller of the limits set on the process's address space and data segment, or 0 when
// neither is set.
std::size_t SpaceLimit() {
  std::size_t limit = 0;
  for (const int which : {RLIMIT_AS, RLIMIT_DATA}) {
    struct rlimit value {};
    if (::getrlimit(which, &value) != 0 || value.rlim_cur == RLIM_INFINITY) continue;
    const auto bytes = static_cast<std::size_t>(value.rlim_cur);
    if (limit == 0 || bytes < limit) limit = bytes;
  }
  return limit;
}

}  // namespace

std::size_t PrepareJobHeap(std::size_t reserveBytes) {
  if constexpr (kOwnAllocator) return 0;
  // Blocks of the largest size the heap may serve; a freed block at the top is handed back
  // only above the trim threshold, which stays above the reservation.
  constexpr std::size_t kLargestHeapBlock = std::size_t{32} << 20;
  constexpr int kTrimThreshold = 1 << 30;
  constexpr int kMostMappings = 65536;  // the allocator's own default
  mallopt(M_MMAP_THRESHOLD, static_cast<int>(kLargestHeapBlock));
  mallopt(M_TRIM_THRESHOLD, kTrimThreshold);
  // Every thread takes its blocks from this heap (the jobs' few helper threads allocate
  // rarely): a thread's own arena would be mapped and faulted in apart from it.
  mallopt(M_ARENA_MAX, 1);
  // The heap grows by 64 MiB more than asked, on any growth: under a limit on the address space
  // (ulimit -v) that pad alone may pass it, and each growth would fail where the block asked for
  // fits. There the pad is a small part of the limit, and nothing is reserved.
  constexpr std::size_t kTopPad = std::size_t{64} << 20;
  const std::size_t limit = SpaceLimit();
  mallopt(M_TOP_PAD, static_cast<int>(limit == 0 ? kTopPad : std::min(kTopPad, limit / 64)));
  if (reserveBytes == 0 || reserveBytes >= static_cast<std::size_t>(kTrimThreshold) ||
      limit != 0 || !HugePagesOnRequest())
    return 0;
  // The heap grows by one block taken from it (mappings of their own refused for the moment:
  // address space only, nothing is written), which then joins its top.
  mallopt(M_MMAP_MAX, 0);
  void* block = std::malloc(reserveBytes);
  mallopt(M_MMAP_MAX, kMostMappings);
  if (block == nullptr) return 0;
  const auto from = reinterpret_cast<std::uintptr_t>(block);
  std::free(block);
  const auto to = reinterpret_cast<std::uintptr_t>(::sbrk(0));
  constexpr std::uintptr_t kHuge = std::uintptr_t{2} << 20;
  const std::uintptr_t begin = (from + kHuge - 1) & ~(kHuge - 1);
  const std::uintptr_t end = to & ~(kHuge - 1);
  if (to == static_cast<std::uintptr_t>(-1) || end <= begin) return 0;
  if (::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE) != 0) return 0;
  return end - begin;
}

}  // namespace Vireonix
