// vireonix_main.cpp — the stand-in host's command: the `vireonix` command line
// (host/cli/command_line.h) over the module beside the executable.
#include <signal.h>

#include <filesystem>
#include <string>
#include <vector>

#include "host/cli/command_line.h"
#include "host/process_heap.h"

int main(int argc, char** argv) {
  // A write past the file size limit fails with EFBIG and is reported as the write's error,
  // rather than ending the process without a word.
  ::signal(SIGXFSZ, SIG_IGN);
  // A write to a pipe or FIFO whose reader went away fails with EPIPE and is reported as the
  // write's error ("Broken pipe"), rather than ending the process without a word.
  ::signal(SIGPIPE, SIG_IGN);
  Vireonix::PrepareJobHeap(Vireonix::kJobHeapReserve);
  const std::filesystem::path exe = std::filesystem::canonical("/proc/self/exe");
  return Vireonix::RunCommandLine(std::vector<std::string>(argv + 1, argv + argc),
                                  exe.parent_path() / "libcardyx.so");
}
