// The memory status and the working-set call: settable figures for tests, sysconf for the rest.
#include "platform/win/kernel/memory_status.h"

#include <unistd.h>

#include <mutex>

#include "platform/base/winerror.h"
#include "platform/win/kernel/last_error.h"

namespace {

// 128 TiB: the user address space of a 64-bit process.
constexpr std::uint64_t kAddressSpaceBytes = std::uint64_t{1} << 47;
// A marker compared by value, not a resource that has to be closed.
HANDLE const kCurrentProcess = reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1));

struct MemoryState {
  std::mutex lock;
  std::uint64_t availableVirtual = kAddressSpaceBytes;
  int failures = 0;
  std::vector<sw::kernel::WorkingSetCall> calls;
};

MemoryState& State() {
  static MemoryState state;
  return state;
}

// Returns bytes, not pages, for the given sysconf key. sysconf reports failure as -1, which
// becomes 0 here; both factors are widened before the multiplication.
std::uint64_t PhysicalPages(int name) {
  const long pages = sysconf(name);
  const long size = sysconf(_SC_PAGESIZE);
  return pages > 0 && size > 0 ? static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(size)
                               : 0;
}

}  // namespace

HANDLE GetCurrentProcess() { return kCurrentProcess; }

BOOL GlobalMemoryStatusEx(MEMORYSTATUSEX* status) {
  if (status == nullptr || status->dwLength != sizeof(MEMORYSTATUSEX)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  MemoryState& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  // Comes after the argument check, so an invalid call does not use up a requested failure. With a
  // count of 2, the next two valid calls fail and the third succeeds.
  if (s.failures > 0) {
    --s.failures;
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  status->ullTotalPhys = PhysicalPages(_SC_PHYS_PAGES);
  status->ullAvailPhys = PhysicalPages(_SC_AVPHYS_PAGES);
  // The percentage in use: 16 GiB in total with 4 GiB available gives 100 - 25 = 75. The zero test
  // prevents a division by zero when the system gives no total.
  status->dwMemoryLoad =
      status->ullTotalPhys == 0
          ? 0
          : static_cast<DWORD>(100 - status->ullAvailPhys * 100 / status->ullTotalPhys);
  // The page-file figures repeat the physical ones, so swap space is not counted.
  status->ullTotalPageFile = status->ullTotalPhys;
  status->ullAvailPageFile = status->ullAvailPhys;
  status->ullTotalVirtual = kAddressSpaceBytes;
  status->ullAvailVirtual = s.availableVirtual;
  status->ullAvailExtendedVirtual = 0;
  return TRUE;
}

BOOL SetProcessWorkingSetSize(HANDLE process, SIZE_T minimum, SIZE_T maximum) {
  MemoryState& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  // Recorded before the process is checked, so rejected calls appear in the list too.
  s.calls.push_back({process, minimum, maximum});
  if (process != kCurrentProcess) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return TRUE;
}

namespace sw::kernel {

void SetAvailableVirtualMemory(std::uint64_t bytes) {
  std::lock_guard<std::mutex> guard(State().lock);
  State().availableVirtual = bytes;
}

void FailNextMemoryStatus(int n) {
  std::lock_guard<std::mutex> guard(State().lock);
  State().failures = n;
}

// Refers to the live list: later calls extend it and ResetMemoryStatus empties it, so copy it to
// keep a snapshot.
const std::vector<WorkingSetCall>& WorkingSetCalls() { return State().calls; }

// Resets all three values under one lock, so a concurrent status call cannot see a partial reset.
void ResetMemoryStatus() {
  std::lock_guard<std::mutex> guard(State().lock);
  State().availableVirtual = kAddressSpaceBytes;
  State().failures = 0;
  State().calls.clear();
}

}  // namespace sw::kernel
