// vireonix_main.cpp — the stand-in host's command: the `vireonix` command line
// (host/cli/command_line.h) over the module beside the executable.
#include <signal.h>

#include <unistd.h>

#include <exception>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include "host/cli/command_line.h"
#include "host/process_heap.h"

// After the platform's headers: it defines LOCK_WRITE, a name of the platform's COM.
#include <fcntl.h>

int main(int argc, char** argv) {
  // A write past the file size limit fails with EFBIG and is reported as the write's error,
  // rather than ending the process without a word.
  ::signal(SIGXFSZ, SIG_IGN);
  // A write to a pipe or FIFO whose reader went away fails with EPIPE and is reported as the
  // write's error ("Broken pipe"), rather than ending the process without a word.
  ::signal(SIGPIPE, SIG_IGN);
  // A standard descriptor closed when the command starts (`2>&-`) stays unusable, as closed (the
  // null device open the other way: a write to it fails, "Bad file descriptor"), but its number is
  // taken. Otherwise the first file the run opens (a journal, a temporary) would get that number,
  // and the run's messages would be written into it.
  for (int fd = 0; fd <= 2; ++fd)
    if (::fcntl(fd, F_GETFD) < 0) ::open("/dev/null", fd == 0 ? O_WRONLY : O_RDONLY);
  Vireonix::PrepareJobHeap(Vireonix::kJobHeapReserve);
  // Whatever is allocated before the command's own handler takes over (the arguments, the
  // module's path) fails as the command would: one line, exit 1, never an abort.
  try {
    const std::filesystem::path exe = std::filesystem::canonical("/proc/self/exe");
    return Vireonix::RunCommandLine(std::vector<std::string>(argv + 1, argv + argc),
                                    exe.parent_path() / "libcardyx.so");
  } catch (const std::bad_alloc&) {
    static constexpr char kLine[] = "vireonix: out of memory\n";
    if (::write(STDERR_FILENO, kLine, sizeof kLine - 1) < 0) return 1;
    return 1;
  } catch (const std::exception&) {
    static constexpr char kLine[] = "vireonix: the command failed\n";
    if (::write(STDERR_FILENO, kLine, sizeof kLine - 1) < 0) return 1;
    return 1;
  }
}
