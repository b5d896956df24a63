// input_file.cpp — bounded reading of the command's input files.
#include "host/input_file.h"

#include <fcntl.h>
#include <poll.h>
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

}  // namespace

InputFile::InputFile(const std::filesystem::path& path) {
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) throw InputFileError("is a directory");
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) throw InputFileError("cannot open (" + SystemReason() + ")");
  struct stat info {};
  if (::fstat(fd_, &info) == 0 && S_ISREG(info.st_mode)) regularSize_ = info.st_size;
}

InputFile::~InputFile() {
  if (fd_ >= 0) ::close(fd_);
}

std::size_t InputFile::Append(std::string& out, std::size_t count) {
  std::size_t got = 0;
  while (got < count) {
    const std::size_t block = std::min(count - got, kBlockBytes);
    const std::size_t at = out.size();
    out.resize(at + block);
    const ssize_t n = ::read(fd_, out.data() + at, block);
    if (n < 0 && errno == EINTR) {
      out.resize(at);
      continue;
    }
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

namespace {

// Up to `count` bytes at the head of the pipe `fd`, left in it: tee(2) copies what the pipe holds
// into a pipe of our own. A writer that has written fewer bytes and not closed is waited for.
std::string PipeHead(int fd, std::size_t count) {
  int copy[2];
  if (::pipe2(copy, O_CLOEXEC) != 0) return {};
  std::string head;
  for (;;) {
    const ssize_t n = ::tee(fd, copy[1], count, 0);  // blocks until the pipe holds bytes
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // the end of the pipe, or no pipe after all
    head.resize(static_cast<std::size_t>(n));
    std::size_t got = 0;
    while (got < head.size()) {
      const ssize_t r = ::read(copy[0], head.data() + got, head.size() - got);
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) break;
      got += static_cast<std::size_t>(r);
    }
    head.resize(got);
    if (head.size() >= count) break;
    // Fewer bytes than asked: more may come while the writer keeps the pipe open.
    pollfd state{fd, POLLIN, 0};
    if (::poll(&state, 1, 0) < 0 || (state.revents & (POLLHUP | POLLERR)) != 0) break;
    ::usleep(1000);
  }
  ::close(copy[0]);
  ::close(copy[1]);
  return head;
}

}  // namespace

InputHead::InputHead(const std::filesystem::path& path, std::size_t count) {
  std::error_code ec;
  const auto status = std::filesystem::status(path, ec);
  if (ec) return;
  if (std::filesystem::is_regular_file(status)) {
    try {
      InputFile in(path);
      in.Append(bytes_, count);
    } catch (const InputFileError&) {
      bytes_.clear();
    }
    return;
  }
  if (!std::filesystem::is_fifo(status)) return;
  held_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (held_ >= 0) bytes_ = PipeHead(held_, count);
}

InputHead::~InputHead() {
  if (held_ >= 0) ::close(held_);
}

std::string ReadTextInput(const std::filesystem::path& path, std::size_t limit,
                          const char* limitText) {
  InputFile in(path);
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
