// pending_file.h — an output file of a vireonix job.
//
// The name given is what it names: a symbolic link is followed to its final target (any number
// of links, relative ones against their own folder), and that target is what is written, the
// links kept. A regular file (or a name still free) is written into a new file beside the final
// target (its temporary, "<name>.tmp-<pid>", the name shortened to fit the system's limit, another
// name when that one is taken: an existing file is never opened), synced, and installed by an
// exchange with the target, so that the old file stays under the temporary's name until the set
// it belongs to is complete and can be put back. A target that exists and is not a regular file
// (a character or block device, a FIFO, a socket) cannot be replaced in one step: it is never
// replaced, and its contents are held until Install and then written into it directly (a FIFO's
// Install waits for its reader). A folder is refused. On a file system that cannot exchange two
// files, the new file is renamed over the old one, which then cannot be put back.
//
// The files of one run are committed together by ResultSet (result_set.h). Errors name the file
// as given and the system's reason: "cannot write PATH: No space left on device".
#pragma once
#include <sys/types.h>

#include <cstdint>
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
// The path from the root, its folders' links resolved as far as they resolve. A name that cannot
// be resolved (too long, a loop of links) is kept as it is: never the empty path a failed
// resolution gives, which would make any two such names one.
std::filesystem::path FullPath(const std::filesystem::path& path);

// The name of a temporary for the file `name` made by process `pid`, within the system's limit of
// 255 bytes (the name cut short, never inside a UTF-8 character); `attempt` > 0 gives another name
// when an earlier one was taken.
std::string TemporaryName(const std::string& name, pid_t pid, int attempt);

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

// While the outputs of a run are written (host/result_set.h), SIGHUP, SIGINT and SIGTERM are held:
// their handler notes the first one and returns without restarting the call it interrupted (a
// FIFO's open or write then fails with EINTR), so that the run ends its commit, the old set kept
// or the new one completed, before the signal ends the process. Holds nest; when the outermost
// goes, the signals' earlier handling is put back and a signal noted meanwhile is raised again
// (its own action then ends the process, or runs the handler that was there). A signal ignored
// when the hold begins stays ignored.
class SignalHold {
 public:
  SignalHold();
  ~SignalHold();
  SignalHold(const SignalHold&) = delete;
  SignalHold& operator=(const SignalHold&) = delete;
  // The first signal noted while held, or 0.
  static int Received();
  // The signal noted, cleared (0 when none): for a run that writes the record of what it did
  // before it ends by that signal, which it raises again once the record is written (still
  // held, it is noted again, and the last hold's end raises it).
  static int Take();
};

// renameat2(2); for tests, an exchange refused with EINVAL (as by a file system that cannot
// exchange two files) while PendingFile::refuseExchange is set, and any call failed as
// PendingFile::failRename says.
int RenameFiles(int fromFolder, const char* from, int toFolder, const char* to, unsigned flags);

class PendingFile {
 public:
  // For tests: every exchange fails with EINVAL.
  static inline bool refuseExchange = false;
  // For tests: asked before each call of RenameFiles (an exchange refused counts); what it
  // returns, when not 0, is the error that call fails with.
  static inline int (*failRename)() = nullptr;

  // Resolves the target; nothing is made yet. Throws JobError.
  explicit PendingFile(std::filesystem::path target);
  // Removes a temporary that holds this file's contents and was never installed.
  ~PendingFile();
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;

  // Makes the temporary, a new file. `note` is given "T<temporary>/<target>" (plain names)
  // before each name is tried and "X<temporary>" when that name was taken by another file; it
  // may throw. Nothing for a direct target. Throws JobError.
  void Create(const std::function<void(const std::string&)>& note);
  // Writes the contents: into the temporary (then synced), or held for a direct target. Once per
  // file, after Create. Throws JobError when they cannot be written.
  void Write(const std::function<void(std::ostream&)>& write);
  // Notes the file the target is now (its inode number, 0 when there is none): what Install
  // replaces. The system's error number when the target is not a regular file, or 0.
  int NoteReplaced();
  // Puts the new file in place: exchanged with the old one (which stays under the temporary's
  // name), or renamed onto a free name; a direct target is written. The system's error number, or
  // 0. `inject`, when not 0, is the error to fail with instead (a test's).
  int Install(int inject = 0);
  // Puts the old file back (the new one under the temporary's name again). Error number, or 0.
  int Undo();
  // Removes the old file, kept under the temporary's name since Install.
  void Finish();
  // Leaves what there is (a journal names it for the next run to complete or undo).
  void Keep() { state_ = State::kLeft; }
  // Whether Install renamed the new file over the old one (no exchange): the old one is gone.
  bool Renamed() const { return state_ == State::kRenamed; }

  const std::filesystem::path& Target() const { return target_.given; }
  const std::filesystem::path& Final() const { return target_.final; }
  bool Direct() const { return target_.direct; }
  // Empty for a direct target or before Create.
  const std::filesystem::path& Temporary() const { return temp_; }
  // The inode numbers of the new file and of the file it replaces (0: none).
  ino_t Made() const { return made_; }
  ino_t Replaced() const { return replaced_; }
  // What tells the new file apart, once written and synced: its device, size, modification time
  // and a hash of its bytes (another file given its inode number after it went differs in them;
  // a copy of it elsewhere holds its size and hash).
  struct Stamp {
    std::uint64_t device = 0, size = 0;
    std::uint64_t modified = 0;  // nanoseconds since 1970
    std::uint64_t hash = 0;      // ContentHash of its bytes
  };
  const Stamp& Written() const { return stamp_; }
  // The file it replaces as NoteReplaced found it: its device, size, modification time and hash
  // (all 0 for none).
  const Stamp& Earlier() const { return earlier_; }

  [[noreturn]] void Fail(int error) const;

 private:
  enum class State { kNone, kMade, kWritten, kInstalled, kRenamed, kFinished, kLeft };

  OutputTarget target_;
  std::filesystem::path temp_;
  int fd_ = -1;
  std::string held_;  // a direct target's contents until Install
  State state_ = State::kNone;
  ino_t made_ = 0, replaced_ = 0;
  Stamp stamp_, earlier_;
};

// A 64-bit FNV-1a hash of bytes, continued from `hash` (start with kContentHashStart).
constexpr std::uint64_t kContentHashStart = 14695981039346656037ull;
std::uint64_t ContentHash(std::uint64_t hash, const char* bytes, std::size_t count);
// The hash of a file's bytes read through `fd` from its start; false when it cannot be read whole.
bool HashOfFile(int fd, std::uint64_t& hash, std::uint64_t& size);

}  // namespace Vireonix
