// memory_status.h — the process's memory questions: GlobalMemoryStatusEx (the memory status, whose
// available virtual memory a test can set) and SetProcessWorkingSetSize (recorded, no effect).
#pragma once
#include <cstdint>
#include <vector>

#include "platform/base/windef.h"

struct MEMORYSTATUSEX {
  DWORD dwLength;  // sizeof(MEMORYSTATUSEX), set by the caller
  DWORD dwMemoryLoad;
  DWORDLONG ullTotalPhys;
  DWORDLONG ullAvailPhys;
  DWORDLONG ullTotalPageFile;
  DWORDLONG ullAvailPageFile;
  DWORDLONG ullTotalVirtual;
  DWORDLONG ullAvailVirtual;
  DWORDLONG ullAvailExtendedVirtual;
};

// The pseudo handle of the calling process.
HANDLE GetCurrentProcess();
// FALSE (ERROR_INVALID_PARAMETER) for a null status or a wrong dwLength. Physical memory comes
// from the system; the virtual figures are a 128 TiB address space of which all is available
// unless a test set another amount.
BOOL GlobalMemoryStatusEx(MEMORYSTATUSEX* status);
// Recorded; the sizes (SIZE_T)-1 twice ask to trim the working set. FALSE for another process.
BOOL SetProcessWorkingSetSize(HANDLE process, SIZE_T minimum, SIZE_T maximum);

namespace sw::kernel {
// The available virtual memory GlobalMemoryStatusEx reports from now on.
void SetAvailableVirtualMemory(std::uint64_t bytes);
// Makes the next n GlobalMemoryStatusEx calls fail (FALSE).
void FailNextMemoryStatus(int n);
struct WorkingSetCall {
  HANDLE process;
  SIZE_T minimum, maximum;
};
const std::vector<WorkingSetCall>& WorkingSetCalls();
// Back to the defaults: everything available, no failures, no calls recorded.
void ResetMemoryStatus();
}  // namespace sw::kernel
