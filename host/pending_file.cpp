// pending_file.cpp — an output written through its links, under a temporary name or directly.
#include "host/pending_file.h"

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <sstream>
#include <streambuf>
#include <system_error>
#include <vector>

#include "host/cli/analyze_command.h"
#include "host/message_text.h"

namespace Vireonix {

namespace {

namespace fs = std::filesystem;

// The most symbolic links followed from one name (the system's own limit).
constexpr int kMaxLinks = 40;
// The longest file name the system takes.
constexpr std::size_t kMaxNameBytes = 255;
// Names tried for a temporary before giving up.
constexpr int kMaxAttempts = 100;

std::string Why(int error) {
  return error != 0 ? std::string(": ") + std::strerror(error) : std::string();
}

constexpr int kHeldSignals[] = {SIGHUP, SIGINT, SIGTERM};
constexpr std::size_t kHeldCount = sizeof kHeldSignals / sizeof kHeldSignals[0];
volatile sig_atomic_t g_received = 0;
int g_holds = 0;
struct sigaction g_earlier[kHeldCount];
bool g_held[kHeldCount];

void NoteSignal(int signal) {
  if (g_received == 0) g_received = signal;
}

// Writes every byte, retrying after short writes and after signals (but for one held: see
// SignalHold); the system's error number, or 0.
int WriteAll(int fd, const char* bytes, std::size_t count) {
  while (count > 0) {
    const ssize_t n = ::write(fd, bytes, count);
    if (n < 0) {
      if (errno == EINTR && g_received == 0) continue;
      return errno;
    }
    if (n == 0) return EIO;
    bytes += n;
    count -= static_cast<std::size_t>(n);
  }
  return 0;
}

// The target as far as it resolves; the name itself when it cannot be resolved.
fs::path QuietFinal(const fs::path& given) {
  try {
    return ResolveOutput(given).final;
  } catch (const JobError&) {
    return given;
  }
}

}  // namespace

SignalHold::SignalHold() {
  if (g_holds++ > 0) return;
  for (std::size_t i = 0; i < kHeldCount; ++i) {
    g_held[i] = false;
    if (::sigaction(kHeldSignals[i], nullptr, &g_earlier[i]) != 0) continue;
    if ((g_earlier[i].sa_flags & SA_SIGINFO) == 0 && g_earlier[i].sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = &NoteSignal;
    ::sigemptyset(&action.sa_mask);
    for (const int other : kHeldSignals) ::sigaddset(&action.sa_mask, other);
    action.sa_flags = 0;  // no SA_RESTART: a call waiting for a FIFO's other end returns
    g_held[i] = ::sigaction(kHeldSignals[i], &action, nullptr) == 0;
  }
}

SignalHold::~SignalHold() {
  if (--g_holds > 0) return;
  for (std::size_t i = 0; i < kHeldCount; ++i)
    if (g_held[i]) ::sigaction(kHeldSignals[i], &g_earlier[i], nullptr);
  const int signal = g_received;
  g_received = 0;
  if (signal != 0) ::raise(signal);
}

int SignalHold::Received() { return g_received; }

int SignalHold::Take() {
  const int signal = g_received;
  g_received = 0;
  return signal;
}

DescriptorBuffer::DescriptorBuffer(int fd) : fd_(fd), buffer_(1 << 16) {
  setp(buffer_.data(), buffer_.data() + buffer_.size());
}

DescriptorBuffer::int_type DescriptorBuffer::overflow(int_type c) {
  if (!Drain()) return traits_type::eof();
  if (!traits_type::eq_int_type(c, traits_type::eof())) {
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
  }
  return traits_type::not_eof(c);
}

std::streamsize DescriptorBuffer::xsputn(const char* bytes, std::streamsize count) {
  if (count < epptr() - pptr()) {
    std::memcpy(pptr(), bytes, static_cast<std::size_t>(count));
    pbump(static_cast<int>(count));
    return count;
  }
  if (!Drain()) return 0;
  if (error_ == 0) error_ = WriteAll(fd_, bytes, static_cast<std::size_t>(count));
  return error_ == 0 ? count : 0;
}

bool DescriptorBuffer::Drain() {
  if (error_ == 0) error_ = WriteAll(fd_, pbase(), static_cast<std::size_t>(pptr() - pbase()));
  setp(buffer_.data(), buffer_.data() + buffer_.size());
  return error_ == 0;
}

OutputTarget ResolveOutput(const fs::path& given) {
  OutputTarget target{given, given, false};
  fs::path at = given;
  fs::path link;  // the last link followed
  for (int links = 0;; ++links) {
    struct stat st {};
    if (::lstat(at.c_str(), &st) != 0) {
      // A link of /proc (/dev/stdout, /proc/self/fd/N) may name what has no path ("pipe:[N]"):
      // the system still opens it through the link, and a pipe or a socket is written directly.
      if (!link.empty() && ::stat(link.c_str(), &st) == 0 && !S_ISREG(st.st_mode) &&
          !S_ISDIR(st.st_mode)) {
        target.direct = true;
        at = link;
      }
      // Missing (or unreachable): written as a new file, and a failure is reported then.
      break;
    }
    if (S_ISLNK(st.st_mode)) {
      link = at;
      if (links == kMaxLinks) throw JobError("cannot write " + EchoedPath(given.string()) + Why(ELOOP));
      std::error_code ec;
      const fs::path text = fs::read_symlink(at, ec);
      if (ec) throw JobError("cannot write " + EchoedPath(given.string()) + ": " + ec.message());
      at = text.is_absolute() ? text : at.parent_path() / text;
      continue;
    }
    if (S_ISDIR(st.st_mode))
      throw JobError("cannot write " + EchoedPath(given.string()) + ": it is a folder");
    target.direct = !S_ISREG(st.st_mode);
    break;
  }
  target.final = at;
  return target;
}

fs::path FullPath(const fs::path& path) {
  std::error_code ec;
  fs::path full = fs::absolute(path, ec);
  if (ec) full = path;
  fs::path resolved = fs::weakly_canonical(full, ec);
  return (ec ? full : resolved).lexically_normal();
}

namespace {

// The nearest folder of `file`'s path that exists (`folder`, by stat, links followed) and the
// names below it down to the file (`rest`, the file's own last). False where a name still to be
// made is "." or ".." or the nearest existing thing is no folder: the caller compares the paths
// as they will resolve instead.
bool ExistingFolderOf(const fs::path& file, struct stat& folder, std::vector<fs::path>& rest) {
  rest.assign(1, file.filename());
  fs::path dir = file.parent_path();
  for (;;) {
    const fs::path at = dir.empty() ? fs::path(".") : dir;
    if (::stat(at.c_str(), &folder) == 0) return S_ISDIR(folder.st_mode);
    if (errno != ENOENT || dir.empty() || dir == dir.root_path()) return false;
    const fs::path name = dir.filename();
    if (name.empty() || name == "." || name == "..") return false;
    rest.insert(rest.begin(), name);
    dir = dir.parent_path();
  }
}

}  // namespace

bool SameOutputFile(const fs::path& a, const fs::path& b) {
  const fs::path finalA = QuietFinal(a), finalB = QuietFinal(b);
  struct stat sa {
  }, sb{};
  const bool hasA = ::stat(finalA.c_str(), &sa) == 0, hasB = ::stat(finalB.c_str(), &sb) == 0;
  if (hasA && hasB) return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
  // One or both missing: the same names below the same folder, the nearest folder of each path
  // that exists told by its device and inode however it is reached (a link, a bind mount of it),
  // the folders still to be made by their names ("A/new/x" and "M/new/x" with M bound to A).
  struct stat fa {
  }, fb{};
  std::vector<fs::path> restA, restB;
  if (ExistingFolderOf(finalA, fa, restA) && ExistingFolderOf(finalB, fb, restB) &&
      fa.st_dev == fb.st_dev && fa.st_ino == fb.st_ino)
    return restA == restB;
  // A name through folders the run makes ("new/../x") reaches, once they are made, the file its
  // path names with them; the paths are compared as they will resolve.
  return FullPath(finalA) == FullPath(finalB);
}

int RenameFiles(int fromFolder, const char* from, int toFolder, const char* to, unsigned flags) {
  if (PendingFile::failRename != nullptr)
    if (const int error = PendingFile::failRename(); error != 0) {
      errno = error;
      return -1;
    }
  if (PendingFile::refuseExchange && (flags & RENAME_EXCHANGE) != 0) {
    errno = EINVAL;
    return -1;
  }
  return ::renameat2(fromFolder, from, toFolder, to, flags);
}

std::string TemporaryName(const std::string& name, pid_t pid, int attempt) {
  std::string suffix = ".tmp-" + std::to_string(pid);
  if (attempt > 0) suffix += "-" + std::to_string(attempt);
  std::string stem = name;
  if (stem.size() + suffix.size() > kMaxNameBytes) {
    std::size_t keep = kMaxNameBytes - suffix.size();
    // Not inside a UTF-8 character: back over its continuation bytes.
    while (keep > 0 && (static_cast<unsigned char>(stem[keep]) & 0xC0) == 0x80) --keep;
    stem.resize(keep);
  }
  return stem + suffix;
}

std::uint64_t ContentHash(std::uint64_t hash, const char* bytes, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    hash ^= static_cast<unsigned char>(bytes[i]);
    hash *= 1099511628211ull;
  }
  return hash;
}

bool HashOfFile(int fd, std::uint64_t& hash, std::uint64_t& size) {
  hash = kContentHashStart;
  size = 0;
  char buffer[16384];
  for (;;) {
    const ssize_t n = ::pread(fd, buffer, sizeof buffer, static_cast<off_t>(size));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    hash = ContentHash(hash, buffer, static_cast<std::size_t>(n));
    size += static_cast<std::uint64_t>(n);
  }
}

PendingFile::PendingFile(fs::path target) : target_(ResolveOutput(target)) {}

PendingFile::~PendingFile() {
  if (fd_ >= 0) ::close(fd_);
  if (state_ == State::kMade || state_ == State::kWritten) ::unlink(temp_.c_str());
}

void PendingFile::Fail(int error) const {
  if (error == EISDIR)
    throw JobError("cannot write " + EchoedPath(target_.given.string()) + ": it is a folder");
  throw JobError("cannot write " + EchoedPath(target_.given.string()) + Why(error));
}

void PendingFile::Create(const std::function<void(const std::string&)>& note) {
  if (target_.direct || state_ != State::kNone) return;
  const fs::path folder = target_.final.parent_path();
  const std::string name = target_.final.filename().native();
  for (int attempt = 0;; ++attempt) {
    const std::string temp = TemporaryName(name, ::getpid(), attempt);
    note("T" + temp + "/" + name);
    temp_ = folder / temp;
    // A new file, never one already there (a link or another file under this name is left as it
    // is, and another name tried).
    // Read back once written, for the hash of its bytes.
    fd_ = ::open(temp_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd_ >= 0) break;
    const int error = errno;
    if (error != EEXIST || attempt == kMaxAttempts) {
      temp_.clear();
      Fail(error);
    }
    note("X" + temp);
  }
  state_ = State::kMade;
  struct stat st {};
  if (::fstat(fd_, &st) != 0) Fail(errno);
  made_ = st.st_ino;
}

void PendingFile::Write(const std::function<void(std::ostream&)>& write) {
  if (target_.direct) {
    std::ostringstream held;
    write(held);
    held_ = std::move(held).str();
    return;
  }
  if (state_ != State::kMade || fd_ < 0) Fail(EBADF);
  int error = 0;
  bool failed = false;
  try {
    DescriptorBuffer buffer(fd_);
    std::ostream out(&buffer);
    write(out);
    out.flush();
    failed = !out || buffer.Error() != 0;
    error = buffer.Error();
  } catch (...) {
    ::close(fd_);
    fd_ = -1;
    ::unlink(temp_.c_str());
    state_ = State::kNone;
    throw;
  }
  // On the disk before it is renamed into place: a power loss never leaves an empty file where
  // the old one stood.
  if (!failed && ::fsync(fd_) != 0) {
    failed = true;
    error = errno;
  }
  // As synced: what the journal tells the file by.
  struct stat st {};
  if (!failed && ::fstat(fd_, &st) != 0) {
    failed = true;
    error = errno;
  }
  if (!failed) {
    stamp_.device = static_cast<std::uint64_t>(st.st_dev);
    stamp_.modified = static_cast<std::uint64_t>(st.st_mtim.tv_sec) * 1000000000u +
                      static_cast<std::uint64_t>(st.st_mtim.tv_nsec);
    if (!HashOfFile(fd_, stamp_.hash, stamp_.size) ||
        stamp_.size != static_cast<std::uint64_t>(st.st_size)) {
      failed = true;
      error = EIO;
    }
  }
  if (::close(fd_) != 0 && !failed) {
    failed = true;
    error = errno;
  }
  fd_ = -1;
  if (failed) {
    ::unlink(temp_.c_str());
    state_ = State::kNone;
    Fail(error);
  }
  state_ = State::kWritten;
}

int PendingFile::NoteReplaced() {
  if (target_.direct) return 0;
  struct stat st {};
  if (::lstat(target_.final.c_str(), &st) != 0) {
    if (errno != ENOENT) return errno;
    replaced_ = 0;
    earlier_ = Stamp();
    return 0;
  }
  if (S_ISDIR(st.st_mode)) return EISDIR;
  if (!S_ISREG(st.st_mode)) return EEXIST;  // became something else since it was resolved
  replaced_ = st.st_ino;
  earlier_.device = static_cast<std::uint64_t>(st.st_dev);
  earlier_.size = static_cast<std::uint64_t>(st.st_size);
  earlier_.modified = static_cast<std::uint64_t>(st.st_mtim.tv_sec) * 1000000000u +
                      static_cast<std::uint64_t>(st.st_mtim.tv_nsec);
  // Its bytes' hash, by which a copy of the folder tells it (0 where it cannot be read: no copy
  // then tells it, and a copy of the folder is not put back to it).
  earlier_.hash = 0;
  const int fd = ::open(target_.final.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd >= 0) {
    std::uint64_t hash = 0, size = 0;
    if (HashOfFile(fd, hash, size) && size == earlier_.size) earlier_.hash = hash;
    ::close(fd);
  }
  return 0;
}

int PendingFile::Install(int inject) {
  if (inject != 0) return inject;
  if (target_.direct) {
    const int fd = ::open(target_.final.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return errno;
    int error = WriteAll(fd, held_.data(), held_.size());
    if (::close(fd) != 0 && error == 0 && errno != EINTR) error = errno;
    return error;
  }
  if (state_ != State::kWritten) return EBADF;
  // The target is still the file noted (an exchange would take anything, a folder too).
  struct stat st {};
  if (::lstat(target_.final.c_str(), &st) != 0) {
    if (errno != ENOENT) return errno;
    if (replaced_ != 0) return ENOENT;
  } else if (S_ISDIR(st.st_mode)) {
    return EISDIR;
  } else if (replaced_ == 0 || st.st_ino != replaced_) {
    return EEXIST;
  }
  const unsigned flags = replaced_ != 0 ? RENAME_EXCHANGE : RENAME_NOREPLACE;
  if (RenameFiles(AT_FDCWD, temp_.c_str(), AT_FDCWD, target_.final.c_str(), flags) != 0) {
    const int error = errno;
    if (error != EINVAL && error != ENOSYS && error != EOPNOTSUPP) return error;
    // A file system that cannot exchange two files (some network ones): renamed over the old
    // file, which then cannot be put back.
    if (::rename(temp_.c_str(), target_.final.c_str()) != 0) return errno;
    replaced_ = 0;
    state_ = State::kRenamed;
    return 0;
  }
  state_ = State::kInstalled;
  return 0;
}

int PendingFile::Undo() {
  if (state_ == State::kRenamed) return EINVAL;  // the old file is gone
  if (target_.direct || state_ != State::kInstalled) return 0;
  const unsigned flags = replaced_ != 0 ? RENAME_EXCHANGE : RENAME_NOREPLACE;
  if (RenameFiles(AT_FDCWD, target_.final.c_str(), AT_FDCWD, temp_.c_str(), flags) != 0)
    return errno;
  state_ = State::kWritten;
  return 0;
}

void PendingFile::Finish() {
  if (state_ == State::kRenamed) state_ = State::kFinished;
  if (target_.direct || state_ != State::kInstalled) return;
  if (replaced_ != 0) ::unlink(temp_.c_str());
  state_ = State::kFinished;
}

}  // namespace Vireonix
