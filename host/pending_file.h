// pending_file.h — an output file of a vireonix job.
//
// The name given is what it names: a symbolic link is followed to its final target (any number
// of links, relative ones against their own folder), and that target is what is written, the
// links kept. A regular file (or a name still free) is written under a temporary name beside the
// final target ("<name>.tmp-<pid>") and renamed over it by Commit; a file never committed is
// removed, so a failure leaves earlier outputs untouched. A target that exists and is not a
// regular file (a character or block device, a FIFO, a socket) cannot be replaced in one step:
// it is never replaced, and its contents are held until Commit and then written into it directly
// (a FIFO's Commit waits for its reader). A folder is refused.
//
// The files of one run are committed together by ResultSet (result_set.h). Errors name the file
// as given and the system's reason: "cannot write PATH: No space left on device".
#pragma once
#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <ostream>
#include <streambuf>
#include <string>
#include <vector>

// JobError; also brings the platform's COM names before any file's <fcntl.h>, which defines
// LOCK_WRITE as a macro.
#include "host/cli/analyze_command.h"

namespace Vireonix {

// What an output name resolves to.
struct OutputTarget {
  std::filesystem::path given;  // the name as the user gave it
  std::filesystem::path final;  // after every symbolic link: what is written
  bool direct = false;          // an existing node that is not a regular file
};

// Follows `given` through its links. Throws JobError ("cannot write PATH: it is a folder", "…:
// Too many levels of symbolic links").
OutputTarget ResolveOutput(const std::filesystem::path& given);

// Whether two output names name one file: the same final target (its folder's links resolved
// too, and ".." after a folder still to be made taken as it will resolve once made), or the same
// file through a hard link.
bool SameOutputFile(const std::filesystem::path& a, const std::filesystem::path& b);

// A stream buffer writing to a descriptor (a file, standard output) that keeps the system's
// reason for its first failed write: a stream alone forgets it, and errno does not last until
// the stream is checked. After a failure it takes nothing more.
class DescriptorBuffer final : public std::streambuf {
 public:
  explicit DescriptorBuffer(int fd);
  // The system's error number of the first failed write, or 0.
  int Error() const { return error_; }

 protected:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char* bytes, std::streamsize count) override;
  int sync() override { return Drain() ? 0 : -1; }

 private:
  bool Drain();

  int fd_;
  std::vector<char> buffer_;
  int error_ = 0;
};

class PendingFile {
 public:
  // Resolves the target; nothing is written yet. Throws JobError.
  explicit PendingFile(std::filesystem::path target);
  PendingFile(std::filesystem::path target, const std::string& contents);
  // The contents written piece by piece by `write`. Throws JobError when they cannot be written.
  PendingFile(std::filesystem::path target, const std::function<void(std::ostream&)>& write);
  ~PendingFile();
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;

  // Writes the contents: into the temporary, or held for a direct target. Once per file.
  void Write(const std::function<void(std::ostream&)>& write);
  // Renames the temporary over the final target, or writes the held contents into it.
  void Commit();
  // The temporary stays when this is destroyed (a journal names it for the next run to rename).
  void Keep() { pending_ = false; }

  const std::filesystem::path& Target() const { return target_.given; }
  const std::filesystem::path& Final() const { return target_.final; }
  bool Direct() const { return target_.direct; }
  // Empty for a direct target.
  const std::filesystem::path& Temporary() const { return temp_; }

 private:
  [[noreturn]] void Fail(int error) const;

  OutputTarget target_;
  std::filesystem::path temp_;
  std::string held_;  // a direct target's contents until Commit
  bool pending_ = false;
};

}  // namespace Vireonix
