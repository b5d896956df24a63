// process.h — a scripted table of other processes: OpenProcess and K32GetProcessImageFileNameW
// answer from it, CloseHandle closes the handles OpenProcess gave out; and the processors this
// process may use.
#pragma once
#include <string>

#include "platform/base/windef.h"

inline constexpr DWORD PROCESS_VM_READ = 0x0010;
inline constexpr DWORD PROCESS_QUERY_LIMITED_INFORMATION = 0x1000;

// A handle for a process of the table that is openable; null (ERROR_INVALID_PARAMETER for an
// unknown id, ERROR_ACCESS_DENIED for one that refuses) otherwise.
HANDLE OpenProcess(DWORD access, BOOL inherit, DWORD process_id);
// The process's device-style image path ("\Device\HarddiskVolume1\..."), cut to size - 1 units
// with a NUL; the number of units copied, 0 for a bad handle or buffer.
DWORD K32GetProcessImageFileNameW(HANDLE process, LPWSTR name, DWORD size);

namespace sw::process {
void AddProcess(DWORD process_id, std::u16string image_path, bool openable = true);
// Forgets the table; handles still open stay counted until closed.
void Reset();
int OpenHandleCount();
// CloseHandle's part for process handles: true when `handle` was one (it is closed then).
bool CloseProcessHandle(HANDLE handle);
// The processors this process may run on (its affinity mask) that the machine's load average
// leaves idle: fewer than the mask when the run queue already fills the machine; at least 1.
// What a job that shares its work out over helper threads may take: on a machine whose
// processors are busy, helpers wait for one, and the work takes longer and costs more.
unsigned IdleProcessors();
}  // namespace sw::process
