// vireonix_main.cpp — the stand-in host's command: the `vireonix` command line
// (host/cli/command_line.h) over the module beside the executable.
#include <malloc.h>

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
  const std::filesystem::path exe = std::filesystem::canonical("/proc/self/exe");
  return Vireonix::RunCommandLine(std::vector<std::string>(argv + 1, argv + argc),
                                  exe.parent_path() / "libcardyx.so");
}
