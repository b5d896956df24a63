// process.cpp — the scripted process table.
#include "platform/win/kernel/process.h"

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <mutex>
#include <set>

#include "platform/base/winerror.h"
#include "platform/win/kernel/last_error.h"

namespace {

// Answers process queries from a table in memory that AddProcess fills, with one mutex guarding
// both the entries and the set of open handles. OpenProcess hands out a heap object that holds
// only a process id, so Reset can drop the entries while handles stay open until
// CloseProcessHandle frees them. IdleProcessors stands apart from the table and works from the
// affinity mask and the load average.
struct ProcessEntry {
  std::u16string image;
  bool openable = true;
};

struct ProcessHandle {
  DWORD process_id;
};

struct Table {
  std::mutex lock;
  std::map<DWORD, ProcessEntry> processes;
  std::set<ProcessHandle*> handles;
};

Table& T() {
  static Table table;
  return table;
}

}  // namespace

HANDLE OpenProcess(DWORD, BOOL, DWORD process_id) {
  Table& t = T();
  std::lock_guard<std::mutex> guard(t.lock);
  auto it = t.processes.find(process_id);
  if (it == t.processes.end()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (!it->second.openable) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  auto* h = new ProcessHandle{process_id};
  t.handles.insert(h);
  return h;
}

DWORD K32GetProcessImageFileNameW(HANDLE process, LPWSTR name, DWORD size) {
  Table& t = T();
  std::lock_guard<std::mutex> guard(t.lock);
  auto* h = static_cast<ProcessHandle*>(process);
  // Membership is tested before h is dereferenced, so a null or foreign pointer only gives
  // ERROR_INVALID_HANDLE.
  if (!t.handles.count(h)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  auto it = t.processes.find(h->process_id);
  if (it == t.processes.end() || name == nullptr || size == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // size is at least 1 here, so size - 1 cannot wrap. A 30-unit path with size 10 gives 9 units
  // plus NUL and returns 9, with no error set.
  const size_t n = std::min<size_t>(it->second.image.size(), size - 1);
  std::copy_n(it->second.image.begin(), n, name);
  name[n] = 0;
  return static_cast<DWORD>(n);
}

namespace sw::process {
void AddProcess(DWORD process_id, std::u16string image_path, bool openable) {
  std::lock_guard<std::mutex> guard(T().lock);
  T().processes[process_id] = {std::move(image_path), openable};
}
void Reset() {
  std::lock_guard<std::mutex> guard(T().lock);
  T().processes.clear();
}
int OpenHandleCount() {
  std::lock_guard<std::mutex> guard(T().lock);
  return static_cast<int>(T().handles.size());
}
bool CloseProcessHandle(HANDLE handle) {
  std::lock_guard<std::mutex> guard(T().lock);
  auto* h = static_cast<ProcessHandle*>(handle);
  // Erasing from the set first means a second close finds nothing and never reaches the delete.
  if (!T().handles.erase(h)) return false;
  delete h;
  return true;
}

unsigned IdleProcessors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  const long online = std::max(1L, ::sysconf(_SC_NPROCESSORS_ONLN));
  long processors = ::sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : online;
  double load = 0;
  if (std::FILE* f = std::fopen("/proc/loadavg", "r")) {
    if (std::fscanf(f, "%lf", &load) != 1 || !std::isfinite(load) || load < 0) load = 0;
    std::fclose(f);
  }
  // The cap of 1e6 keeps lround in range. With 8 online, a mask of 4 and a load of 5.4 this is
  // min(4, 8 - 5) = 3; a load of 9 gives -1, raised to 1 below.
  processors = std::min(processors, online - std::lround(std::min(load, 1e6)));
  return static_cast<unsigned>(std::max(processors, 1L));
}

}  // namespace sw::process
