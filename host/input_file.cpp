// input_file.cpp — bounded reading of the command's input files.
#include "host/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>

namespace Vireonix {

namespace {

// Bytes asked of the system at a time.
constexpr std::size_t kBlockBytes = std::size_t{1} << 16;

std::string SystemReason() { return std::strerror(errno); }

// The descriptor of this process a path names through /dev/stdin, /dev/fd/N or /proc/self/fd/N,
// or -1. Opening such a path opens its file again: a pipe's other end then waits for a writer of
// its own, while the one that wrote into the descriptor has gone.
int NamedDescriptor(const std::filesystem::path& path) {
  const std::string text = path.lexically_normal().string();
  if (text == "/dev/stdin") return STDIN_FILENO;
  const std::string self = "/proc/" + std::to_string(::getpid()) + "/fd/";
  for (const std::string& prefix : {std::string("/dev/fd/"), std::string("/proc/self/fd/"), self}) {
    if (text.size() <= prefix.size() || text.compare(0, prefix.size(), prefix) != 0) continue;
    const std::string digits = text.substr(prefix.size());
    if (digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos)
      return -1;
    return std::stoi(digits);
  }
  return -1;
}

}  // namespace

InputFile::InputFile(const std::filesystem::path& path) {
  // A pipe or a socket the process holds is read through a copy of its descriptor.
  struct stat held {};
  if (const int named = NamedDescriptor(path);
      named >= 0 && ::fstat(named, &held) == 0 && (S_ISFIFO(held.st_mode) || S_ISSOCK(held.st_mode)))
    fd_ = ::fcntl(named, F_DUPFD_CLOEXEC, 0);
  else
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) {
    if (errno == EISDIR) throw InputFileError("is a directory");
    throw InputFileError("cannot open (" + SystemReason() + ")");
  }
  struct stat info {};
  if (::fstat(fd_, &info) == 0) {
    if (S_ISDIR(info.st_mode)) {
      ::close(fd_);
      fd_ = -1;
      throw InputFileError("is a directory");
    }
    if (S_ISREG(info.st_mode)) regularSize_ = info.st_size;
  }
}

InputFile::~InputFile() {
  if (fd_ >= 0) ::close(fd_);
}

const std::string& InputFile::Head(std::size_t count) {
  // Once reading began, the first bytes are gone: nothing more is read ahead.
  while (!reading_ && head_.size() < count) {
    const std::size_t at = head_.size();
    head_.resize(count);
    const ssize_t n = ::read(fd_, head_.data() + at, count - at);
    if (n < 0 && errno == EINTR) {
      head_.resize(at);
      continue;
    }
    head_.resize(at + static_cast<std::size_t>(std::max<ssize_t>(n, 0)));
    // The end, or an error the reading that follows meets again.
    if (n <= 0) break;
  }
  return head_;
}

long long InputFile::Read(char* to, std::size_t count) {
  reading_ = true;
  if (given_ < head_.size()) {
    const std::size_t n = std::min(count, head_.size() - given_);
    std::memcpy(to, head_.data() + given_, n);
    given_ += n;
    if (given_ == head_.size()) {
      head_.clear();
      head_.shrink_to_fit();
      given_ = 0;
    }
    return static_cast<long long>(n);
  }
  for (;;) {
    const ssize_t n = ::read(fd_, to, count);
    if (n < 0 && errno == EINTR) continue;
    return n;
  }
}

std::size_t InputFile::Append(std::string& out, std::size_t count) {
  std::size_t got = 0;
  while (got < count) {
    const std::size_t block = std::min(count - got, kBlockBytes);
    const std::size_t at = out.size();
    out.resize(at + block);
    const long long n = Read(out.data() + at, block);
    if (n < 0) {
      const std::string reason = SystemReason();
      out.resize(at);
      throw InputFileError("read error (" + reason + ")");
    }
    out.resize(at + static_cast<std::size_t>(n));
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  return got;
}

std::string ReadTextInput(const std::filesystem::path& path, std::size_t limit,
                          const char* limitText) {
  InputFile in(path);
  return ReadTextInput(in, limit, limitText);
}

std::string ReadTextInput(InputFile& in, std::size_t limit, const char* limitText) {
  if (in.RegularSize() > static_cast<long long>(limit))
    throw InputFileError(std::string("it is larger than ") + limitText);
  std::string text;
  for (;;) {
    const std::size_t before = text.size();
    // One byte past the limit tells a larger input from one of the limit's size.
    const std::size_t room = limit + 1 - before;
    if (in.Append(text, std::min(room, kBlockBytes)) == 0) break;
    const std::string_view fresh(text.data() + before, text.size() - before);
    if (const std::size_t nul = fresh.find('\0'); nul != std::string_view::npos) {
      const std::string_view head(text.data(), before + nul);
      const auto line = std::count(head.begin(), head.end(), '\n') + 1;
      throw InputFileError("line " + std::to_string(line) +
                           " holds a NUL byte: this is not a text file");
    }
    if (text.size() > limit) throw InputFileError(std::string("it is larger than ") + limitText);
  }
  return text;
}

}  // namespace Vireonix
