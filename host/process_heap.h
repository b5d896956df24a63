// process_heap.h — the heap of a vireonix process, laid out once for jobs of tens of megabytes.
#pragma once
#include <cstddef>

namespace Vireonix {

// Sets the process heap up for a job that allocates and frees tens of megabytes stage after
// stage (the samples, the analysis's events, the fits' working lists, the tables):
// - every thread allocates from the one heap, and blocks up to 32 MiB come from it (not from
// mappings of their own, which are faulted in
//   page by page when taken and handed back when freed);
// - what is freed stays at the heap's top, and the heap grows in steps of 64 MiB;
// - `reserveBytes` of address space are added to the heap at once and, where the system offers
//   transparent huge pages on request, advised to be backed by them: on a virtual machine a page
//   fault costs microseconds, and a 2 MiB page takes the place of 512 of them.
// Nothing is touched: pages are still taken only when written, so the resident memory stays
// what the job uses (rounded to whole huge pages). Does nothing under the address sanitizer, whose
// allocator is its own. Returns the bytes advised (0 when none were).
std::size_t PrepareJobHeap(std::size_t reserveBytes);

// The heap preparation every vireonix command makes before it runs.
inline constexpr std::size_t kJobHeapReserve = std::size_t{512} << 20;

}  // namespace Vireonix
