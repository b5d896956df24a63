// pending_file.cpp — an output written through its links, under a temporary name or directly.
#include "host/pending_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <sstream>
#include <streambuf>
#include <system_error>
#include <vector>

#include "host/cli/analyze_command.h"

namespace Vireonix {

namespace {

namespace fs = std::filesystem;

// The most symbolic links followed from one name (the system's own limit).
constexpr int kMaxLinks = 40;

std::string Why(int error) {
  return error != 0 ? std::string(": ") + std::strerror(error) : std::string();
}

// Writes every byte, retrying after signals and short writes; the system's error number, or 0.
int WriteAll(int fd, const char* bytes, std::size_t count) {
  while (count > 0) {
    const ssize_t n = ::write(fd, bytes, count);
    if (n < 0) {
      if (errno == EINTR) continue;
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
  for (int links = 0;; ++links) {
    struct stat st {};
    // Missing (or unreachable): written as a new file, and a failure is reported then.
    if (::lstat(at.c_str(), &st) != 0) break;
    if (S_ISLNK(st.st_mode)) {
      if (links == kMaxLinks) throw JobError("cannot write " + given.string() + Why(ELOOP));
      std::error_code ec;
      const fs::path link = fs::read_symlink(at, ec);
      if (ec) throw JobError("cannot write " + given.string() + ": " + ec.message());
      at = link.is_absolute() ? link : at.parent_path() / link;
      continue;
    }
    if (S_ISDIR(st.st_mode)) throw JobError("cannot write " + given.string() + ": it is a folder");
    target.direct = !S_ISREG(st.st_mode);
    break;
  }
  target.final = at;
  return target;
}

bool SameOutputFile(const fs::path& a, const fs::path& b) {
  const fs::path finalA = QuietFinal(a), finalB = QuietFinal(b);
  struct stat sa {
  }, sb{};
  const bool hasA = ::stat(finalA.c_str(), &sa) == 0, hasB = ::stat(finalB.c_str(), &sb) == 0;
  if (hasA && hasB) return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
  // One or both missing: a name through folders the run makes ("new/../x") reaches, once they
  // are made, the file its path names with them; the paths are compared as they will resolve.
  std::error_code ec;
  const fs::path fullA = fs::weakly_canonical(fs::absolute(finalA, ec), ec);
  const fs::path fullB = fs::weakly_canonical(fs::absolute(finalB, ec), ec);
  return fullA.lexically_normal() == fullB.lexically_normal();
}

PendingFile::PendingFile(fs::path target) : target_(ResolveOutput(target)) {
  if (!target_.direct) {
    temp_ = target_.final;
    temp_ += ".tmp-" + std::to_string(::getpid());
  }
}

PendingFile::PendingFile(fs::path target, const std::string& contents)
    : PendingFile(std::move(target), [&contents](std::ostream& out) { out << contents; }) {}

PendingFile::PendingFile(fs::path target, const std::function<void(std::ostream&)>& write)
    : PendingFile(std::move(target)) {
  Write(write);
}

PendingFile::~PendingFile() {
  if (pending_) ::unlink(temp_.c_str());
}

void PendingFile::Fail(int error) const {
  throw JobError("cannot write " + target_.given.string() + Why(error));
}

void PendingFile::Write(const std::function<void(std::ostream&)>& write) {
  if (target_.direct) {
    std::ostringstream held;
    write(held);
    held_ = std::move(held).str();
    return;
  }
  // Never through a link someone put under the temporary's name.
  const int fd = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) Fail(errno);
  pending_ = true;
  int error = 0;
  bool failed = false;
  try {
    DescriptorBuffer buffer(fd);
    std::ostream out(&buffer);
    write(out);
    out.flush();
    failed = !out || buffer.Error() != 0;
    error = buffer.Error();
  } catch (...) {
    ::close(fd);
    ::unlink(temp_.c_str());
    pending_ = false;
    throw;
  }
  if (::close(fd) != 0 && !failed) {
    failed = true;
    error = errno;
  }
  if (failed) {
    ::unlink(temp_.c_str());
    pending_ = false;
    Fail(error);
  }
}

void PendingFile::Commit() {
  if (target_.direct) {
    const int fd = ::open(target_.final.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) Fail(errno);
    int error = WriteAll(fd, held_.data(), held_.size());
    if (::close(fd) != 0 && error == 0 && errno != EINTR) error = errno;
    if (error != 0) Fail(error);
    return;
  }
  if (::rename(temp_.c_str(), target_.final.c_str()) != 0) {
    const int error = errno;
    if (error == EISDIR)
      throw JobError("cannot write " + target_.given.string() + ": it is a folder");
    Fail(error);
  }
  pending_ = false;
}

}  // namespace Vireonix
