// scratch_folder.cpp — a run's scratch folder, removed on every end the command can see.
#include "host/cli/scratch_folder.h"

// JobError; the platform's COM names before <fcntl.h>, which defines LOCK_WRITE as a macro.
#include "host/cli/analyze_command.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string_view>
#include <system_error>

namespace Vireonix {

namespace fs = std::filesystem;

namespace {

constexpr int kSignals[] = {SIGHUP, SIGINT, SIGTERM};
constexpr std::size_t kSignalCount = sizeof kSignals / sizeof kSignals[0];

// The folder the signals' handler removes; one folder at a time has the handler.
std::atomic<bool> g_handled{false};
char g_folder[PATH_MAX];
bool g_installed[kSignalCount];

// Removes the folder's own entries that are not folders (nothing is followed), then the folder.
// Only system calls: it runs in a signal's handler too.
void RemoveFolder(const char* path) {
  const int fd = ::open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd >= 0) {
    alignas(dirent64) char entries[4096];
    // A second pass finds what the first one's reading past removed entries may have missed.
    for (int pass = 0; pass < 2; ++pass) {
      ::lseek(fd, 0, SEEK_SET);
      for (;;) {
        const long got = ::syscall(SYS_getdents64, fd, entries, sizeof entries);
        if (got <= 0) break;
        for (long at = 0; at < got;) {
          const auto* entry = reinterpret_cast<const dirent64*>(entries + at);
          const char* name = entry->d_name;
          if (!(name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))))
            ::unlinkat(fd, name, 0);
          at += entry->d_reclen;
        }
      }
    }
    ::close(fd);
  }
  ::rmdir(path);
}

void RemoveOnSignal(int signal) {
  const int saved = errno;
  if (g_handled.load()) RemoveFolder(g_folder);
  errno = saved;
  // The handler was reset as it was entered: once it returns, the signal (pending until then)
  // ends the process as it would have.
  ::raise(signal);
}

// The process a leftover folder's name gives ("<prefix><pid>-XXXXXX"), or 0.
pid_t FolderPid(std::string_view name, std::string_view prefix) {
  if (name.substr(0, prefix.size()) != prefix) return 0;
  name.remove_prefix(prefix.size());
  long long pid = 0;
  std::size_t digits = 0;
  for (; digits < name.size() && digits < 10 && name[digits] >= '0' && name[digits] <= '9';
       ++digits)
    pid = pid * 10 + (name[digits] - '0');
  if (digits == 0 || digits >= name.size() || name[digits] != '-' || pid <= 0 ||
      pid > std::numeric_limits<pid_t>::max())
    return 0;
  return static_cast<pid_t>(pid);
}

// Removes the folders of this kind that processes no longer running left in `base`.
void RemoveLeftovers(const fs::path& base, const std::string& prefix) {
  std::error_code ec;
  for (fs::directory_iterator it(base, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path path = it->path();
    const pid_t pid = FolderPid(path.filename().native(), prefix);
    if (pid == 0 || pid == ::getpid()) continue;
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
      continue;
    if (::kill(pid, 0) == 0 || errno != ESRCH) continue;
    RemoveFolder(path.c_str());
  }
}

}  // namespace

ScratchFolder::ScratchFolder(const std::string& what) {
  // $TMPDIR when it is set and not empty, as the system's own tools take it; else /tmp.
  const char* tmpdir = std::getenv("TMPDIR");
  const fs::path base = tmpdir != nullptr && *tmpdir != '\0' ? fs::path(tmpdir) : fs::path("/tmp");
  const std::string prefix = "vireonix-" + what + "-";
  RemoveLeftovers(base, prefix);
  std::string name = (base / (prefix + std::to_string(::getpid()) + "-XXXXXX")).string();
  if (::mkdtemp(name.data()) == nullptr) {
    const int error = errno;
    throw JobError("cannot make a scratch folder in " + base.string() + ": " +
                   std::strerror(error));
  }
  path_ = name;
  if (name.size() >= sizeof g_folder || g_handled.load()) return;
  std::memcpy(g_folder, name.c_str(), name.size() + 1);
  g_handled.store(true);
  owner_ = true;
  for (std::size_t i = 0; i < kSignalCount; ++i) {
    struct sigaction previous {};
    // A signal ignored (nohup) or handled by someone else is left as it is.
    if (::sigaction(kSignals[i], nullptr, &previous) != 0 || (previous.sa_flags & SA_SIGINFO) != 0 ||
        previous.sa_handler != SIG_DFL)
      continue;
    struct sigaction action {};
    action.sa_handler = &RemoveOnSignal;
    ::sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND | SA_RESTART;
    g_installed[i] = ::sigaction(kSignals[i], &action, nullptr) == 0;
  }
}

ScratchFolder::~ScratchFolder() {
  RemoveFolder(path_.c_str());
  if (!owner_) return;
  // A signal from here on finds the folder gone.
  for (std::size_t i = 0; i < kSignalCount; ++i) {
    if (!g_installed[i]) continue;
    struct sigaction current {};
    // Still this handler (not reset by a signal being handled): back to the default.
    if (::sigaction(kSignals[i], nullptr, &current) == 0 && current.sa_handler == &RemoveOnSignal) {
      struct sigaction original {};
      original.sa_handler = SIG_DFL;
      ::sigemptyset(&original.sa_mask);
      ::sigaction(kSignals[i], &original, nullptr);
    }
    g_installed[i] = false;
  }
  g_handled.store(false);
}

}  // namespace Vireonix
