// pending_file.h — an output file of a vireonix job, written under a temporary name in its folder
// ("<name>.tmp-<pid>") and renamed into place by Commit; a file never committed is removed, so a
// failure leaves earlier outputs untouched. The files of one run are committed together by
// ResultSet (result_set.h). Errors name the file and the system's reason: "cannot write PATH:
// No space left on device".
#pragma once
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <system_error>

#include "host/cli/analyze_command.h"

namespace Vireonix {

class PendingFile {
 public:
  PendingFile(std::filesystem::path target, const std::string& contents)
      : PendingFile(std::move(target), [&contents](std::ostream& out) { out << contents; }) {}
  // The contents written piece by piece by `write`. Throws JobError when they cannot be written.
  PendingFile(std::filesystem::path target, const std::function<void(std::ostream&)>& write)
      : target_(std::move(target)) {
    // A folder of that name would take the temporary but refuse the rename, after the files
    // committed before it were replaced.
    if (std::error_code ec; std::filesystem::is_directory(target_, ec))
      throw JobError("cannot write " + target_.string() + ": it is a folder");
    temp_ = target_;
    temp_ += ".tmp-" + std::to_string(::getpid());
    errno = 0;
    std::ofstream out(temp_, std::ios::binary | std::ios::trunc);
    if (!out.is_open()) throw JobError("cannot write " + target_.string() + Reason());
    try {
      write(out);
      out.close();
      if (!out) throw JobError("cannot write " + target_.string() + Reason());
    } catch (...) {
      out.close();
      std::error_code ec;
      std::filesystem::remove(temp_, ec);
      throw;
    }
    pending_ = true;
  }
  ~PendingFile() {
    if (pending_) {
      std::error_code ec;
      std::filesystem::remove(temp_, ec);
    }
  }
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;

  void Commit() {
    std::error_code ec;
    std::filesystem::rename(temp_, target_, ec);
    if (ec) throw JobError("cannot write " + target_.string() + ": " + ec.message());
    pending_ = false;
  }
  // The temporary stays when this is destroyed (a journal names it for the next run to rename).
  void Keep() { pending_ = false; }
  const std::filesystem::path& Target() const { return target_; }
  const std::filesystem::path& Temporary() const { return temp_; }

 private:
  // The system's reason for the last failure, as ": <reason>" (nothing when it gave none).
  static std::string Reason() {
    return errno != 0 ? std::string(": ") + std::strerror(errno) : std::string();
  }

  std::filesystem::path target_;
  std::filesystem::path temp_;
  bool pending_ = false;
};

}  // namespace Vireonix
