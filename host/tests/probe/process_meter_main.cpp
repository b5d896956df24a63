// process_meter_main.cpp — runs a program as the child of this small process and reports the work
// it did: its peak resident size and the bytes it read.
//   process_meter REPORT PROGRAM [ARGS...]
// Writes "PEAK_BYTES READ_BYTES\n" to the file REPORT and exits with the program's exit code (128
// plus the signal's number when a signal ended it; 127 when it could not be started). Standard
// input, output and error are the program's.
//
// Why a process of its own: the peak the kernel reports for a child (ru_maxrss) starts from the
// memory the child held when it replaced its image, which is its parent's: all of it when the
// child shares the parent's memory until then (posix_spawn, vfork, popen), the parent's resident
// pages when it copies them (fork). A test program that has run other cases holds tens of MB, and
// a child it starts reports that peak, not its own. Started from this process, which holds a few
// MB, the child's peak is its own to within those.
//
// The bytes read are the child's `rchar` (/proc/PID/io), read after it ended but before it is
// reaped: every byte its read calls returned, from files, devices and pipes alike.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace {

// The `rchar` line of /proc/PID/io, or -1 when it cannot be read.
long long BytesRead(pid_t pid) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/io", static_cast<int>(pid));
  FILE* io = std::fopen(path, "r");
  if (io == nullptr) return -1;
  long long bytes = -1;
  char line[128];
  while (std::fgets(line, sizeof line, io) != nullptr)
    if (std::sscanf(line, "rchar: %lld", &bytes) == 1) break;
  std::fclose(io);
  return bytes;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "process_meter: REPORT PROGRAM [ARGS...]\n");
    return 127;
  }
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[2], nullptr, nullptr, argv + 2, environ) != 0) return 127;
  siginfo_t ended{};
  if (waitid(P_PID, static_cast<id_t>(pid), &ended, WEXITED | WNOWAIT) != 0) return 127;
  const long long read = BytesRead(pid);
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid) return 127;
  FILE* report = std::fopen(argv[1], "w");
  if (report == nullptr) return 127;
  std::fprintf(report, "%lld %lld\n", static_cast<long long>(usage.ru_maxrss) * 1024, read);
  if (std::fclose(report) != 0) return 127;
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return WEXITSTATUS(status);
}
