// vireonix_main.cpp — the stand-in host's command: the `vireonix` command line
// (host/cli/command_line.h) over the module beside the executable.
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "host/cli/command_line.h"

int main(int argc, char** argv) {
  // A job allocates and frees tens of megabytes stage after stage (the samples, the analysis's
  // events, the fits' working lists, the tables). The heap keeps what was freed at its top
  // instead of handing it back to the system, and grows in steps of 64 MiB of address space:
  // memory taken again is not faulted in again page by page (a third of the hour's page
  // faults). Pages are still taken only when touched, so the peak stays what the job uses.
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  mallopt(M_TOP_PAD, 64 << 20);
  // Every block comes from that heap, and its first 512 MiB of address space (taken, not yet
  // touched) are backed by 2 MiB pages where the system has them: the hour's job then takes
  // about 1 500 page faults instead of 13 600 (each a trap into the kernel for 4 KiB). Pages are
  // still taken only when touched, now 2 MiB at a time.
  mallopt(M_MMAP_MAX, 0);
  constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;
  const auto from = reinterpret_cast<std::uintptr_t>(sbrk(0));
  void* volatile reserved = std::malloc(std::size_t{512} << 20);  // not optimised away
  const auto start = (from + kHugePage - 1) & ~(kHugePage - 1);
  const auto end = reinterpret_cast<std::uintptr_t>(sbrk(0)) & ~(kHugePage - 1);
  if (reserved != nullptr && end > start)
    madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
  std::free(reserved);
  const std::filesystem::path exe = std::filesystem::canonical("/proc/self/exe");
  return Vireonix::RunCommandLine(std::vector<std::string>(argv + 1, argv + argc),
                                  exe.parent_path() / "libcardyx.so");
}
