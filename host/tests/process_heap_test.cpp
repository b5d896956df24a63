// process_heap_test.cpp — the job heap: address space added and advised, nothing touched, large
// blocks served from it.
#include "host/process_heap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/base/sanitizers.h"

namespace {

// The resident kilobytes of this process (VmRSS).
long ResidentKib() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}

// Whether the kernel would back [address, address + 1) with huge pages: the smaps entry of the
// mapping holding it says "THPeligible: 1".
bool HugePageEligible(std::uintptr_t address) {
  std::ifstream smaps("/proc/self/smaps");
  bool inside = false;
  for (std::string line; std::getline(smaps, line);) {
    std::uintptr_t from = 0, to = 0;
    char dash = 0;
    std::istringstream head(line);
    if (head >> std::hex >> from >> dash >> to && dash == '-') {
      inside = address >= from && address < to;
      continue;
    }
    if (inside && line.rfind("THPeligible:", 0) == 0) return line.find('1') != std::string::npos;
  }
  return false;
}

bool HugePagesOffered() {
  std::ifstream f("/sys/kernel/mm/transparent_hugepage/enabled");
  std::string line;
  return std::getline(f, line) && line.find("[never]") == std::string::npos;
}

// What the command's process does first, in a process as fresh as the command's: the blocks that
// cases run before it in this program free stay in the heap and could serve the large block, and
// the allocator's settings made here would stay for the cases after it. A death test in the
// "threadsafe" style runs the statement in a new process of this program, which exits 0 when
// every check holds and names the first that does not.
TEST(ProcessHeap, AddsAdvisedAddressSpaceWithoutTouchingItAndServesLargeBlocksFromIt) {
  if (Cardyx::kAddressSanitizer) GTEST_SKIP() << "the address sanitizer's allocator is its own";
  if (!HugePagesOffered()) GTEST_SKIP() << "transparent huge pages are off on this machine";
  const std::string style = GTEST_FLAG_GET(death_test_style);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        const auto fail = [](const char* what) {
          std::fprintf(stderr, "%s\n", what);
          std::exit(1);
        };
        const long before = ResidentKib();
        const std::size_t advised = Vireonix::PrepareJobHeap(std::size_t{256} << 20);
        const long after = ResidentKib();
        // At least the reservation less the rounding to 2 MiB at either end; at most that plus
        // the heap's 64 MiB growth step and what it held before. No page written.
        if (advised < (std::size_t{252} << 20)) fail("less advised than the reservation");
        if (advised > (std::size_t{256 + 64 + 32} << 20)) fail("more advised than asked");
        if (after - before >= 4096) fail("4 MiB or more made resident by the reservation");
        // A block of 24 MiB (it would once have been a mapping of its own) comes from the
        // advised heap.
        void* block = std::malloc(std::size_t{24} << 20);
        if (block == nullptr) fail("no block of 24 MiB");
        if (!HugePageEligible(reinterpret_cast<std::uintptr_t>(block) + (std::size_t{12} << 20)))
          fail("the block of 24 MiB is not in the advised heap");
        std::free(block);
        // Nothing to reserve: only the settings.
        if (Vireonix::PrepareJobHeap(0) != 0u) fail("something reserved for nothing");
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
  GTEST_FLAG_SET(death_test_style, style);
}

}  // namespace
