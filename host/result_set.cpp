// result_set.cpp — one commit for a run's files: temporaries, journals, folder locks.
#include "host/result_set.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <iostream>
#include <optional>
#include <set>
#include <string_view>
#include <system_error>

#include "host/cli/analyze_command.h"
#include "host/message_text.h"

namespace Vireonix {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kJournalPrefix = ".vireonix-commit-";
// A journal's first bytes, then records, each ended by NUL. Version 2:
//   "T<temporary>/<target>"  before the temporary of <target> is made
//   "X<temporary>"           that name was taken by another file: no temporary of the run
//   "O<folder>"              another folder (from the root) the set writes into, noted before
//                            its journal there is made
//   "P<folder>"              once every file is written: a folder of the set (from the root)
//   "I<device>/<inode>"      after an O or P record: that folder's identity (a folder found at
//                            its path with another is not the set's: moved away, replaced)
//   "N<journal>"             after an O or P record (and its I): the set's journal in that
//                            folder, where it is not ".vireonix-commit-<pid>" (that name was
//                            taken by another's)
//   "F<temporary>/<target>/<inode of the new file>/<inode of the file replaced, 0 for none>/
//    <device>/<size>/<modification time in nanoseconds>/<hash of the bytes>/<size of the file
//    replaced>/<its modification time>/<its hash>" (the new file as synced, the file it replaces
//    as noted then, both in one folder, 0 for none; a journal of an earlier version ends the
//    record after the inodes)
//   "C"                      the whole set is in this journal
//   "D"                      the set is complete: every file of it is put in place
//   "B"                      the set is put back: every file of it goes back to the earlier one
//   "GD" or "GB"             the set was given up while folders of it were not there: this
//                            folder is settled (with the new files, or the earlier ones), and the
//                            journal stays as the way the set went, for a folder left out that
//                            comes back; removed once every folder of the set is settled
// Version 3 (this command's): the records of version 2, and after the last of them
//   "Z<16 hexadecimal digits>"  the hash (ContentHash) of every byte of the journal before it
// which ends the journal: each write puts its records where the last "Z" was and a new "Z" after
// them, so that a journal altered anywhere, cut anywhere (a last record dropped whole too) or
// grown by other bytes does not read. Version 2 (no "Z") does not read where its last record is
// cut short, nor where it was cut at a record's end past the files of the whole set while one of
// them is in place (its commit mark cut); cut elsewhere at a record's end or altered, it cannot
// be told. Version 1 is read as before.
// Version 1 (one folder, earlier runs): "T<target>" for the temporary "<target>.tmp-<pid>", and
// "C" once every temporary was written.
constexpr std::string_view kHeader1{"VIREONIX-COMMIT 1\0", 18};
constexpr std::string_view kHeader2{"VIREONIX-COMMIT 2\0", 18};
constexpr std::string_view kHeader3{"VIREONIX-COMMIT 3\0", 18};
// "Z", the hash in 16 hexadecimal digits, NUL.
constexpr std::size_t kSealBytes = 18;
// Larger than any journal a run writes (a few names and folders).
constexpr off_t kMaxJournalBytes = 1 << 20;
constexpr std::size_t kMaxNameBytes = 255;
constexpr std::size_t kMaxPathBytes = 4096;

std::string Reason(int error) { return std::strerror(error); }

// The process number of a journal's name, or 0 when the name is not one of a journal.
// A journal's name: ".vireonix-commit-<pid>", or "…-<pid>-<n>" where that name was taken by
// another's file.
pid_t JournalPid(std::string_view name) {
  if (name.substr(0, kJournalPrefix.size()) != kJournalPrefix) return 0;
  std::string_view digits = name.substr(kJournalPrefix.size());
  if (const std::size_t dash = digits.find('-'); dash != std::string_view::npos) {
    const std::string_view attempt = digits.substr(dash + 1);
    if (attempt.empty() || attempt.size() > 3 || attempt[0] == '0' ||
        attempt.find_first_not_of("0123456789") != std::string_view::npos)
      return 0;
    digits = digits.substr(0, dash);
  }
  if (digits.empty() || digits.size() > 9 || digits[0] == '0') return 0;
  pid_t pid = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return 0;
    pid = pid * 10 + (c - '0');
  }
  return pid;
}

std::string JournalName(pid_t pid) { return std::string(kJournalPrefix) + std::to_string(pid); }
std::string JournalName(pid_t pid, int attempt) {
  return JournalName(pid) + (attempt > 0 ? "-" + std::to_string(attempt) : std::string());
}
// The most names tried for a run's journal in one folder.
constexpr int kMaxJournalAttempts = 100;

// Whether a live run holds the journal: a run locks its journal (flock) from its making to its
// removal, so a journal nobody holds is of a run that ended, whatever process now has its number.
// A journal that cannot be opened is taken as not held (and then refused as not this command's).
bool JournalHeld(int folder, const std::string& name) {
  const int fd = ::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  ::close(fd);
  return held;
}

bool PlainName(std::string_view name) {
  return !name.empty() && name.size() <= kMaxNameBytes && name != "." && name != ".." &&
         name.find('/') == std::string_view::npos;
}

bool ParseNumber(std::string_view digits, std::uint64_t& value) {
  if (digits.empty() || digits.size() > 20 || (digits.size() > 1 && digits[0] == '0')) return false;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  return ec == std::errc() && end == digits.data() + digits.size();
}

// Splits "a/b/..." into exactly `count` fields.
bool Fields(std::string_view text, std::size_t count, std::vector<std::string_view>& fields) {
  fields.clear();
  for (std::size_t at = 0;;) {
    const std::size_t slash = text.find('/', at);
    fields.push_back(text.substr(at, slash == std::string_view::npos ? slash : slash - at));
    if (fields.size() > count) return false;
    if (slash == std::string_view::npos) break;
    at = slash + 1;
  }
  return fields.size() == count;
}

// Whether `text` is a journal's beginning cut short: nothing, or part of its first bytes.
bool TornHeader(std::string_view text) {
  return text.size() < kHeader2.size() && (kHeader3.substr(0, text.size()) == text ||
                                           kHeader2.substr(0, text.size()) == text ||
                                           kHeader1.substr(0, text.size()) == text);
}

// Whether `text` begins as a journal of the set format this command writes (versions 2 and 3).
bool SetHeader(std::string_view text) {
  return text.starts_with(kHeader2) || text.starts_with(kHeader3);
}

// The seal that ends a journal of version 3 whose bytes before it hash to `hash`.
std::string Seal(std::uint64_t hash) {
  char digits[17];
  std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(hash));
  return "Z" + std::string(digits, 16) + std::string(1, '\0');
}

bool ParseVersion1(std::string_view text, CommitJournal& journal) {
  std::size_t at = kHeader1.size();
  while (at < text.size()) {
    const std::size_t end = text.find('\0', at);
    // A record cut short: the run died while appending it, before it made that temporary.
    if (end == std::string_view::npos) return !journal.committed;
    const std::string_view record = text.substr(at, end - at);
    if (journal.committed) return false;  // nothing follows the commit mark
    if (record.size() == 1 && record[0] == 'C') {
      journal.committed = true;
    } else if (!record.empty() && record[0] == 'T' && PlainName(record.substr(1))) {
      journal.names.emplace_back(record.substr(1));
    } else {
      return false;
    }
    at = end + 1;
  }
  return true;
}

// Version 3 is version 2 sealed. In either, a record cut short does not read.
bool ParseVersion2(std::string_view text, CommitJournal& journal) {
  // What may come next: the temporaries, then the set's folders and files, its mark, done.
  enum { kMaking, kFolders, kFiles, kCommitted, kDone, kGivenUp } stage = kMaking;
  std::vector<std::string_view> fields;
  std::size_t at = kHeader2.size();
  char last = 0;  // the kind of the record before, for I and N ('i' after an I)
  std::string lastFolder;  // the folder of the last O or P record
  while (at < text.size()) {
    const std::size_t end = text.find('\0', at);
    // A last record not ended (its NUL cut, or more): the journal was cut since, and with no
    // seal in version 2, how much cannot be told.
    if (end == std::string_view::npos) return false;
    const std::string_view record = text.substr(at, end - at);
    at = end + 1;
    if (record.empty()) return false;
    const char kind = record[0];
    const std::string_view body = record.substr(1);
    const char before = last;
    last = 0;
    if (kind == 'T' && stage == kMaking) {
      if (!Fields(body, 2, fields) || !PlainName(fields[0]) || !PlainName(fields[1])) return false;
      journal.made.emplace_back(std::string(fields[0]), std::string(fields[1]));
    } else if (kind == 'X' && stage == kMaking) {
      // Withdraws the last record of that temporary.
      auto it = std::find_if(journal.made.rbegin(), journal.made.rend(),
                             [body](const auto& made) { return made.first == body; });
      if (it == journal.made.rend()) return false;
      journal.made.erase(std::next(it).base());
    } else if (kind == 'O' && stage == kMaking) {
      if (body.empty() || body[0] != '/' || body.size() > kMaxPathBytes) return false;
      journal.joined.emplace_back(body);
      lastFolder = body;
      last = kind;
      continue;
    } else if (kind == 'P' && (stage == kMaking || stage == kFolders)) {
      if (body.empty() || body[0] != '/' || body.size() > kMaxPathBytes) return false;
      journal.folders.emplace_back(body);
      lastFolder = body;
      stage = kFolders;
      last = kind;
      continue;
    } else if (kind == 'I' && (before == 'O' || before == 'P')) {
      CommitJournal::Identity identity;
      if (!Fields(body, 2, fields) || !ParseNumber(fields[0], identity.device) ||
          !ParseNumber(fields[1], identity.inode))
        return false;
      identity.folder = lastFolder;
      journal.identities.push_back(std::move(identity));
      last = 'i';  // N may follow; another I may not
      continue;
    } else if (kind == 'N' && (before == 'O' || before == 'P' || before == 'i')) {
      if (!PlainName(body) || JournalPid(body) == 0) return false;
      journal.journalNames.emplace_back(lastFolder, std::string(body));
    } else if (kind == 'F' && (stage == kFolders || stage == kFiles)) {
      CommitJournal::File file;
      file.stamped = Fields(body, 11, fields);
      if ((!file.stamped && !Fields(body, 4, fields)) || !PlainName(fields[0]) ||
          !PlainName(fields[1]) || !ParseNumber(fields[2], file.made) ||
          !ParseNumber(fields[3], file.replaced) || file.made == 0)
        return false;
      if (file.stamped &&
          (!ParseNumber(fields[4], file.stamp.device) || !ParseNumber(fields[5], file.stamp.size) ||
           !ParseNumber(fields[6], file.stamp.modified) ||
           !ParseNumber(fields[7], file.stamp.hash) ||
           !ParseNumber(fields[8], file.earlier.size) ||
           !ParseNumber(fields[9], file.earlier.modified) ||
           !ParseNumber(fields[10], file.earlier.hash)))
        return false;
      file.temporary = fields[0];
      file.target = fields[1];
      journal.files.push_back(std::move(file));
      stage = kFiles;
    } else if (kind == 'C' && body.empty() && (stage == kFolders || stage == kFiles)) {
      journal.committed = true;
      stage = kCommitted;
    } else if (kind == 'D' && body.empty() && stage == kCommitted) {
      journal.done = true;
      stage = kDone;
    } else if (kind == 'B' && body.empty() && stage == kCommitted) {
      journal.back = true;
      stage = kDone;
    } else if (kind == 'G' && (body == "D" || body == "B") && stage != kGivenUp &&
               !(body == "D" && journal.back) && !(body == "B" && journal.done)) {
      journal.givenUp = true;
      journal.givenForward = body == "D";
      stage = kGivenUp;
    } else {
      return false;
    }
  }
  return true;
}

// Appends bytes in one write; the system's error number, or 0.
int Append(int fd, std::string_view bytes) {
  for (;;) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    return static_cast<std::size_t>(n) == bytes.size() ? 0 : ENOSPC;
  }
}

// Where a journal of version 3 ends: the bytes before its seal and their hash.
struct JournalEnd {
  std::uint64_t hash = kContentHashStart;
  std::uint64_t content = 0;
};

// Writes `records` over the journal's seal and seals it again after them, in one write; the
// system's error number, or 0.
int WriteSealed(int fd, JournalEnd& end, std::string_view records) {
  const std::uint64_t hash = ContentHash(end.hash, records.data(), records.size());
  const std::string bytes = std::string(records) + Seal(hash);
  for (;;) {
    const ssize_t n = ::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(end.content));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (static_cast<std::size_t>(n) != bytes.size()) return ENOSPC;
    end.hash = hash;
    end.content += records.size();
    return 0;
  }
}

// Writes a mark (its record, NUL-ended) into the journal `name` of a dead run's set, read as
// `part`, and syncs it: sealed again in a journal of version 3, appended in one of version 2.
// The system's error number, or 0.
int MarkJournal(int folder, const std::string& name, CommitJournal& part,
                std::string_view record) {
  const bool sealed = part.version >= 3;
  const int fd = ::openat(folder, name.c_str(),
                          O_WRONLY | (sealed ? 0 : O_APPEND) | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return errno;
  int error = 0;
  if (sealed) {
    JournalEnd end{part.contentHash, part.contentBytes};
    error = WriteSealed(fd, end, record);
    if (error == 0) {
      part.contentHash = end.hash;
      part.contentBytes = end.content;
    }
  } else {
    error = Append(fd, record);
  }
  if (error == 0 && ::fsync(fd) != 0) error = errno;
  ::close(fd);
  return error;
}

// The node under `name` in the folder, not followed.
std::optional<struct stat> NodeAt(int folder, const std::string& name) {
  struct stat st {};
  if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
  return st;
}

// What stands at a journal's name that does not read as one, in words: a node of another kind,
// another user's file, one that cannot be opened, or one too large; else (a file of this user
// whose bytes do not read) what happened to it.
std::string WhatIsAt(int folder, const std::string& name) {
  const std::string changed = "empty, cut short or changed since its run wrote it";
  const auto st = NodeAt(folder, name);
  if (!st) return changed;
  if (S_ISLNK(st->st_mode)) return "a symbolic link, which is never followed";
  if (S_ISFIFO(st->st_mode)) return "a FIFO";
  if (S_ISDIR(st->st_mode)) return "a folder";
  if (!S_ISREG(st->st_mode)) return "not a regular file";
  if (st->st_uid != ::geteuid()) return "another user's file";
  if (st->st_size > kMaxJournalBytes) return "larger than any journal";
  const int fd = ::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return "it cannot be opened: " + Reason(errno);
  ::close(fd);
  return changed;
}

// Why the folder `fd` (its path from the root `full`) cannot be written, or 0.
int FolderBlock(int fd, const std::string& full) {
  if (ResultSet::reachFolder != nullptr)
    if (const int error = ResultSet::reachFolder(full); error != 0) return error;
  if (::faccessat(fd, ".", R_OK | W_OK | X_OK, AT_EACCESS) != 0) return errno;
  return 0;
}

// A regular file of the user running the command with that inode number (any, for 0).
bool OwnFileAt(int folder, const std::string& name, std::uint64_t inode = 0) {
  const auto st = NodeAt(folder, name);
  return st && S_ISREG(st->st_mode) && st->st_uid == ::geteuid() &&
         (inode == 0 || st->st_ino == inode);
}

enum class Found { kNone, kForeign, kRead };

// A journal's bytes, when it is a regular file of the user running the command of a journal's
// size (kRead). A regular file of another user of that size is read too, as kForeign: never acted
// on, its bytes only tell whether it names a set of this user's. A link is never followed, a FIFO
// never waited on, a folder never read.
// `error`, when given, receives the error of an open that failed for another reason than the
// file's absence (0 otherwise).
Found ReadJournalAt(int folder, const std::string& name, std::string& text, int* error = nullptr) {
  if (error != nullptr) *error = 0;
  text.clear();
  const int fd = ::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0 && errno != ENOENT && error != nullptr) *error = errno;
  if (fd < 0) return errno == ENOENT ? Found::kNone : Found::kForeign;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kMaxJournalBytes) {
    ::close(fd);
    return Found::kForeign;
  }
  const bool own = st.st_uid == ::geteuid();
  text.assign(static_cast<std::size_t>(st.st_size), '\0');
  std::size_t got = 0;
  while (got < text.size()) {
    const ssize_t n = ::read(fd, text.data() + got, text.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  text.resize(got);
  return own ? Found::kRead : Found::kForeign;
}

// The temporaries of the run `pid` in the folder ("NAME.tmp-PID", "NAME.tmp-PID-N"), sorted: of
// the user running the command only where `ownOnly` (another user's are of another user's run,
// whose set this command never acts on). Those a journal of the run under another name than
// `name` claims are left out: where another's file took the name `name`, the run journalled its
// set under the next free one, and its temporaries are that journal's (told by the journal where
// it reads, else all of them where a live run holds it).
std::vector<std::string> TemporariesOf(int folder, pid_t pid, const std::string& name,
                                       bool ownOnly) {
  std::vector<std::string> names, journals;
  const int fd = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return names;
  DIR* entries = ::fdopendir(fd);
  if (entries == nullptr) {
    ::close(fd);
    return names;
  }
  const std::string mark = ".tmp-" + std::to_string(pid);
  while (const dirent* entry = ::readdir(entries)) {
    const std::string_view entryName = entry->d_name;
    if (JournalPid(entryName) == pid && entryName != name) journals.emplace_back(entryName);
    const std::size_t at = entryName.rfind(mark);
    if (at == std::string_view::npos || at == 0) continue;
    const std::string_view rest = entryName.substr(at + mark.size());
    struct stat st {};
    if ((rest.empty() || (rest.size() > 1 && rest[0] == '-' &&
                          rest.find_first_not_of("0123456789", 1) == std::string_view::npos)) &&
        (!ownOnly || (::fstatat(folder, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                      st.st_uid == ::geteuid())))
      names.emplace_back(entryName);
  }
  ::closedir(entries);
  for (const std::string& journal : journals) {
    if (names.empty()) break;
    if (JournalHeld(folder, journal)) return {};
    std::string text;
    CommitJournal read;
    if (ReadJournalAt(folder, journal, text) != Found::kRead || !ParseCommitJournal(text, read))
      continue;
    std::vector<std::string> claimed;
    for (const auto& [temporary, target] : read.made) claimed.push_back(temporary);
    for (const std::string& target : read.names) claimed.push_back(target + mark);
    for (const CommitJournal::File& file : read.files) claimed.push_back(file.temporary);
    names.erase(std::remove_if(names.begin(), names.end(),
                               [&claimed](const std::string& temporary) {
                                 return std::find(claimed.begin(), claimed.end(), temporary) !=
                                        claimed.end();
                               }),
                names.end());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Whether the folder holds a temporary of the run `pid` of the user running the command that no
// other journal of the run there claims: the run made it only after its journal `name` named it.
bool HoldsTemporariesOf(int folder, pid_t pid, const std::string& name) {
  return !TemporariesOf(folder, pid, name, true).empty();
}

// Removes the temporaries a journal says its run made: regular files of this user with no other
// name (a link planted under a temporary's name is another name of someone's file).
void RemoveMade(int folder, const CommitJournal& journal) {
  for (const auto& [temporary, target] : journal.made) {
    const auto st = NodeAt(folder, temporary);
    if (st && S_ISREG(st->st_mode) && st->st_uid == ::geteuid() && st->st_nlink == 1)
      ::unlinkat(folder, temporary.c_str(), 0);
  }
}

bool HoldsBytes(int folder, const std::string& name, const PendingFile::Stamp& stamp);

// Whether the file under `name` in the folder is the one `inode` and `stamp` tell, as the run
// wrote or noted it: a regular file of this user with that inode number and, where the journal
// gives them (a journal of an earlier version does not), that device and size, and that
// modification time or else those bytes (a file touched since is still the file). A file made
// after the one the journal names went may be given its inode number: never its bytes as well but
// as a copy of them.
bool FileAt(int folder, const std::string& name, std::uint64_t inode, bool stamped,
            std::uint64_t device, const PendingFile::Stamp& stamp) {
  const auto st = NodeAt(folder, name);
  if (inode == 0 || !st || !S_ISREG(st->st_mode) || st->st_uid != ::geteuid() ||
      st->st_ino != inode)
    return false;
  if (!stamped) return true;
  if (static_cast<std::uint64_t>(st->st_dev) != device ||
      static_cast<std::uint64_t>(st->st_size) != stamp.size)
    return false;
  const std::uint64_t modified = static_cast<std::uint64_t>(st->st_mtim.tv_sec) * 1000000000u +
                                 static_cast<std::uint64_t>(st->st_mtim.tv_nsec);
  return modified == stamp.modified || HoldsBytes(folder, name, stamp);
}

// The new file of `file` under `name` in the folder, as the run wrote it.
bool MadeAt(int folder, const std::string& name, const CommitJournal::File& file) {
  return FileAt(folder, name, file.made, file.stamped, file.stamp.device, file.stamp);
}

// The earlier file `file` replaces under `name` in the folder, as the run noted it (both in one
// folder: one device).
bool EarlierAt(int folder, const std::string& name, const CommitJournal::File& file) {
  return FileAt(folder, name, file.replaced, file.stamped, file.stamp.device, file.earlier);
}

bool InPlace(int folder, const CommitJournal::File& file) {
  return MadeAt(folder, file.target, file);
}

// The first name of a folder's part of a set that keeps the part from being completed: a new
// file neither in place nor, under its temporary, the file the run wrote (deleted, or replaced by
// a copy, a folder or a link), or a target taken by another file than the one it replaces. Empty
// when every file of it can be put in place.
std::string CannotComplete(int folder, const CommitJournal& part) {
  for (const CommitJournal::File& file : part.files) {
    if (part.version >= 2 && InPlace(folder, file)) continue;
    if (part.version == 1 ? !OwnFileAt(folder, file.temporary, file.made)
                          : !MadeAt(folder, file.temporary, file))
      return file.temporary;
    if (part.version == 1) continue;  // renamed over its target, whatever that is
    // The file at the name is the one it replaces by its inode number (changed since or not:
    // set aside, it is kept and said where it is not the earlier file as noted).
    if (NodeAt(folder, file.target) &&
        !(file.replaced != 0 && OwnFileAt(folder, file.target, file.replaced)))
      return file.target;
  }
  return {};
}

// The first name of a folder's part of a set that keeps it from being put back: a new file in
// place whose old file is not under its temporary any more. Empty when every file of it can be
// put back.
std::string CannotPutBack(int folder, const CommitJournal& part) {
  if (!part.committed || part.version == 1) return {};
  for (const CommitJournal::File& file : part.files)
    if (InPlace(folder, file) && file.replaced != 0 &&
        !EarlierAt(folder, file.temporary, file))
      return file.temporary;
  return {};
}

// Whether a folder's path failed to open because it leads to no folder, for good as far as this
// command can tell: nothing there, a part of it that is no folder, a loop of links or links too
// long to follow, a handle of a network file system gone stale. Such a folder is not there, as a
// deleted one (the set may be given up without it); any other reason (no permission, an I/O error,
// no memory or descriptors left) is of a folder that may be there, and blocks the set.
bool NotThere(int error) {
  return error == ENOENT || error == ENOTDIR || error == ELOOP || error == ENAMETOOLONG ||
         error == ESTALE;
}

// Whether renameat2 failed because the file system cannot do what its flags ask.
bool Unsupported(int error) { return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP; }

// The first temporary of a folder's part of a set, of a new file in place, that holds something
// other than the old file the run set aside there (a copy, a folder or a link put in its place):
// left as it is. Empty when there is none.
std::string StrangeSetAside(int folder, const CommitJournal& part) {
  if (part.version < 2) return {};
  for (const CommitJournal::File& file : part.files)
    if (InPlace(folder, file) && NodeAt(folder, file.temporary) &&
        !EarlierAt(folder, file.temporary, file))
      return file.temporary;
  return {};
}

// A file of a set that recovery could not put where the set's direction takes it, and why.
struct Stuck {
  std::string target;
  int error = 0;
};

// Renames `from` over `to` where the file system cannot do what `flags` ask; the system's error
// number of the first call that failed otherwise, or 0.
int RenameOrFallBack(int folder, const char* from, const char* to, unsigned flags,
                     bool fallBack) {
  if (RenameFiles(folder, from, folder, to, flags) == 0) return 0;
  const int error = errno;
  if (!Unsupported(error)) return error;
  if (!fallBack) return EEXIST;  // the name was taken meanwhile: never renamed over
  return RenameFiles(folder, from, folder, to, 0) == 0 ? 0 : errno;
}

// Completes a folder's part of a set: each new file in place, the old ones removed. Where the file
// system cannot exchange two files, the new file is renamed over the old one. Stops at the first
// file that cannot be put in place or whose old file cannot be removed: what is done stays done,
// and the same call finishes the rest later. A journal of an earlier run (version 1) renamed its
// files over the old ones, and so does its completion.
Stuck Complete(int folder, const CommitJournal& journal) {
  for (const CommitJournal::File& file : journal.files) {
    const char* temp = file.temporary.c_str();
    const char* target = file.target.c_str();
    if (journal.version == 1) {
      if (OwnFileAt(folder, file.temporary, file.made) &&
          RenameFiles(folder, temp, folder, target, 0) != 0)
        return {file.target, errno};
      continue;
    }
    if (!InPlace(folder, file) && MadeAt(folder, file.temporary, file)) {
      const bool exchange = file.replaced != 0 && OwnFileAt(folder, file.target, file.replaced);
      if (const int error =
              RenameOrFallBack(folder, temp, target, exchange ? RENAME_EXCHANGE : RENAME_NOREPLACE,
                               exchange || !NodeAt(folder, file.target));
          error != 0)
        return {file.target, error};
    }
    if (EarlierAt(folder, file.temporary, file) &&
        ::unlinkat(folder, temp, 0) != 0 && errno != ENOENT)
      return {file.target, errno};
  }
  return {};
}

// Puts a folder's part of a set back: each new file in place exchanged back with the old one (or
// taken away where there was none), then the new files removed. Where the file system cannot
// exchange two files, the old file is renamed back over the new one; an old file already renamed
// over is gone, and its new file stays. Stops at the first file that cannot be put back, as
// Complete does.
Stuck PutBack(int folder, const CommitJournal& journal) {
  for (auto it = journal.files.rbegin(); it != journal.files.rend(); ++it) {
    const CommitJournal::File& file = *it;
    const char* temp = file.temporary.c_str();
    const char* target = file.target.c_str();
    if (InPlace(folder, file)) {
      int error = 0;
      if (file.replaced == 0)
        error = RenameOrFallBack(folder, target, temp, RENAME_NOREPLACE,
                                 !NodeAt(folder, file.temporary));
      else if (EarlierAt(folder, file.temporary, file))
        error = RenameFiles(folder, target, folder, temp, RENAME_EXCHANGE) == 0 ? 0 : errno;
      if (error != 0 && Unsupported(error) && file.replaced != 0)
        error = RenameFiles(folder, temp, folder, target, 0) == 0 ? 0 : errno;
      if (error != 0) return {file.target, error};
    }
    if (MadeAt(folder, file.temporary, file) && ::unlinkat(folder, temp, 0) != 0 &&
        errno != ENOENT)
      return {file.target, errno};
  }
  RemoveMade(folder, journal);
  return {};
}

// A journal of an earlier run (version 1: one folder, its temporaries "<target>.tmp-<pid>", renamed
// over their targets once all were written) as the files recovery acts on: each temporary the run
// made, and once it had written them all, each temporary still there (a regular file of this user)
// with its inode number, to be renamed over its target. Its version stays 1: no mark is written
// into it, and its files are renamed, not exchanged.
// A temporary there that is not a regular file of this user (a folder, a link, another's file) is
// not what the run wrote: its name is kept in `strange`, and `allThere` says whether every
// temporary is still there (none renamed yet: the earlier files are all in place).
CommitJournal FromVersion1(int folder, const CommitJournal& journal, pid_t pid,
                           std::string& strange, bool& allThere) {
  CommitJournal part = journal;
  const std::string mark = ".tmp-" + std::to_string(pid);
  allThere = true;
  for (const std::string& target : journal.names) {
    const std::string temp = target + mark;
    part.made.emplace_back(temp, target);
    if (!journal.committed) continue;
    const auto st = NodeAt(folder, temp);
    allThere &= st.has_value();
    if (st && OwnFileAt(folder, temp))
      part.files.push_back(
          {temp, target, static_cast<std::uint64_t>(st->st_ino), 0, false, {}, {}});
    else if (st && strange.empty())
      strange = temp;
  }
  return part;
}

// The files of a folder's part of a set whose run died before this journal held the whole set,
// while another folder's journal says the set goes forward (it was given up so): each temporary
// still there (a regular file of this user; the run wrote and synced them all before any journal
// held the whole set) renamed over its target as a journal of version 1 is. A temporary there
// that is no such file is kept in `strange`.
CommitJournal FromMade(int folder, const CommitJournal& journal, std::string& strange) {
  CommitJournal part = journal;
  part.version = 1;
  part.files.clear();
  for (const auto& [temp, target] : journal.made) {
    const auto st = NodeAt(folder, temp);
    if (st && OwnFileAt(folder, temp))
      part.files.push_back(
          {temp, target, static_cast<std::uint64_t>(st->st_ino), 0, false, {}, {}});
    else if (st && strange.empty())
      strange = temp;
  }
  return part;
}

// Whether the folder (device, inode) holding a journal that holds its whole set is none of the
// folders the journal names by their identity: a copy of a folder of the set.
bool IsCopy(const CommitJournal& journal, dev_t device, ino_t inode) {
  bool told = false;
  for (const CommitJournal::Identity& identity : journal.identities) {
    if (identity.device == static_cast<std::uint64_t>(device) &&
        identity.inode == static_cast<std::uint64_t>(inode))
      return false;
    told |= std::find(journal.folders.begin(), journal.folders.end(), identity.folder) !=
            journal.folders.end();
  }
  return told;
}

// Whether the node under `name` is a regular file of this user holding the bytes `stamp` tells
// (their size and hash): a copy of that file, whatever its inode number and time.
bool HoldsBytes(int folder, const std::string& name, const PendingFile::Stamp& stamp) {
  const auto st = NodeAt(folder, name);
  if (!st || !S_ISREG(st->st_mode) || st->st_uid != ::geteuid() ||
      static_cast<std::uint64_t>(st->st_size) != stamp.size)
    return false;
  const int fd = ::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  std::uint64_t hash = 0, size = 0;
  const bool same = HashOfFile(fd, hash, size) && size == stamp.size && hash == stamp.hash;
  ::close(fd);
  return same;
}

// The bytes of the UTF-8 character at `at` (one for a byte that starts none).
std::size_t CharacterBytes(std::string_view text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  const std::size_t length = lead < 0x80                   ? 1
                             : lead >= 0xF0 && lead < 0xF5 ? 4
                             : lead >= 0xE0                ? 3
                             : lead >= 0xC2 && lead < 0xE0 ? 2
                                                           : 1;
  if (length == 1 || at + length > text.size()) return 1;
  for (std::size_t i = 1; i < length; ++i)
    if ((static_cast<unsigned char>(text[at + i]) & 0xC0) != 0x80) return 1;
  return length;
}

// A path as bash reads it back, to be pasted from a message: quoted where it holds anything but
// plain characters, in single quotes but for the characters a message shows by an escape (a
// control character, one that reorders or hides text, a byte that is no UTF-8), which are
// written as bash's $'\xHH' of their bytes, the same whatever the locale; one that would start
// with "-" is preceded by "-- " so that it is never taken for an option.
std::string ShellWord(const std::string& text) {
  const std::string_view plain =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789/._-+,:@%";
  const std::string lead = !text.empty() && text[0] == '-' ? "-- " : "";
  if (!text.empty() && text.find_first_not_of(plain) == std::string::npos) return lead + text;
  std::string word;
  bool open = false;  // inside a single-quoted part
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t length = CharacterBytes(text, at);
    const std::string_view character(text.data() + at, length);
    at += length;
    if (EscapedControls(character) != character) {
      if (open) word += '\'';
      open = false;
      word += "$'";
      for (const char byte : character) {
        char hex[5];
        std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned char>(byte));
        word += hex;
      }
      word += '\'';
      continue;
    }
    if (!open) word += '\'';
    open = true;
    word += character == "'" ? std::string("'\\''") : std::string(character);
  }
  if (open || word.empty()) word += open ? "'" : "''";
  return lead + word;
}

}  // namespace

// What can still be read of a journal that does not read, record by record: the files it names
// as written (F) and the set's other folders (O, P). Only advice is drawn from them: a file is
// told by its record only where the file there matches its record's inode number, device, size
// and time or bytes, which damaged bytes do not give by chance.
static void Salvage(std::string_view text, std::vector<CommitJournal::File>& files,
                    std::vector<std::string>& folders) {
  // Its header is not asked for: a journal damaged there still names its set's folders after it.
  if (text.size() < kHeader2.size()) return;
  for (std::size_t at = kHeader2.size(); at < text.size();) {
    const std::size_t end = text.find('\0', at);
    if (end == std::string_view::npos) break;
    const std::string_view record = text.substr(at, end - at);
    at = end + 1;
    if (record.size() < 2) continue;
    if ((record[0] == 'O' || record[0] == 'P') && record[1] == '/' &&
        record.size() <= kMaxPathBytes + 1) {
      const std::string folder(record.substr(1));
      if (std::find(folders.begin(), folders.end(), folder) == folders.end())
        folders.push_back(folder);
    } else if (record[0] == 'F') {
      CommitJournal one;
      if (ParseCommitJournal(std::string(kHeader2) + "P/" + '\0' + std::string(record) + '\0', one) &&
          one.files.size() == 1 && one.files[0].stamped)
        files.push_back(one.files[0]);
    }
  }
}

// The journals that read, in the folders the bytes `bytes` at `name` of the folder `fd` (`dir`)
// still name, of the run `pid`, that name that folder (by its identity, else by its path) and
// `name` as the set's journal there: found so, whatever is at `name` is that set's journal
// damaged, else it is no journal of a set this command can find.
static std::vector<std::pair<std::string, CommitJournal>> NamingJournals(
    int fd, const fs::path& dir, const std::string& name, std::string_view bytes, pid_t pid) {
  std::vector<std::pair<std::string, CommitJournal>> naming;
  std::vector<CommitJournal::File> files;
  std::vector<std::string> folders;
  Salvage(bytes, files, folders);
  struct stat here {};
  if (::fstat(fd, &here) != 0) return naming;
  std::error_code error;
  const fs::path full = fs::weakly_canonical(fs::absolute(dir, error), error);
  for (const std::string& folder : folders) {
    const int other = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (other < 0) continue;
    struct stat there {};
    std::string text;
    CommitJournal part;
    if (::fstat(other, &there) == 0 &&
        !(there.st_dev == here.st_dev && there.st_ino == here.st_ino) &&
        ReadJournalAt(other, JournalName(pid), text) == Found::kRead &&
        ParseCommitJournal(text, part) && part.version >= 2) {
      std::vector<std::string> named = part.joined;
      named.insert(named.end(), part.folders.begin(), part.folders.end());
      bool names = false;
      for (const std::string& path : named) {
        bool byIdentity = false, same = false;
        for (const CommitJournal::Identity& identity : part.identities)
          if (identity.folder == path) {
            byIdentity = true;
            same |= identity.device == static_cast<std::uint64_t>(here.st_dev) &&
                    identity.inode == static_cast<std::uint64_t>(here.st_ino);
          }
        if (!(byIdentity ? same : fs::path(path) == full)) continue;
        std::string journalName = JournalName(pid);
        for (const auto& [at, given] : part.journalNames)
          if (at == path) journalName = given;
        names |= journalName == name;
      }
      if (names)
        naming.emplace_back((fs::path(folder) / JournalName(pid)).string(), std::move(part));
    }
    ::close(other);
  }
  return naming;
}

// The way a set goes as its journals that read tell it, by the rule recovery follows, where the
// journal that does not read cannot change it: 1 forward (one is marked done or given up forward;
// or each holds the whole set and a file of the set is in place, `inPlace`, which happens only past
// the commit point), 0 back (one is marked back or given up back, or one does not hold the whole
// set: the commit point was never reached), -2 when it cannot be told (each that reads holds the
// whole set, no file is in place: it turns on whether the one that does not read held it too), -1
// when none reads.
static int WayOf(const std::vector<CommitJournal>& readable, bool inPlace) {
  if (readable.empty()) return -1;
  bool forward = false, back = false, whole = true;
  for (const CommitJournal& part : readable) {
    forward |= part.done || (part.givenUp && part.givenForward);
    back |= part.back || (part.givenUp && !part.givenForward);
    whole &= part.committed;
  }
  if (forward && !back) return 1;
  if (back && !forward) return 0;
  if (forward && back) return -2;
  if (!whole) return 0;
  return inPlace ? 1 : -2;
}

// Whether whatever stands at the journal name `name` of the folder `fd` (`dir`) of the run `pid`
// and does not read as a journal (its bytes `bytes`, where it is a regular file) is that run's
// journal damaged: a temporary of the run (of this user) lies beside it, its bytes still name this
// folder as a folder of their set, or a journal that reads, in a folder they name, names it. Only
// what is tied to no set so is another's, and skipped.
static bool TiedToSet(int fd, const fs::path& dir, const std::string& name, std::string_view bytes,
                      pid_t pid) {
  if (HoldsTemporariesOf(fd, pid, name)) return true;
  std::vector<CommitJournal::File> files;
  std::vector<std::string> folders;
  Salvage(bytes, files, folders);
  if (std::find(folders.begin(), folders.end(), FullPath(dir).string()) != folders.end())
    return true;
  return !NamingJournals(fd, dir, name, bytes, pid).empty();
}

// Why a set is not acted on while its journal `unreadable` (in the folder `fd`, `dir`, of the run
// `pid`, its bytes `bytes`) does not read, and the way out: the way the set goes (from its
// journals that read, `readable`, or, where none is given, those of the folders the journal still
// names) and, for that folder, the commands that leave it whole that way (each of its files
// told by what it still says of it), its journal removed last; then giving up a journal of the
// set in another folder (`other`, where known) settles the rest. Commands are given only where,
// run as given, each succeeds: while a folder of the set cannot be reached or written (or
// `blocking` names something else that blocks it), the line names each and gives none.
static std::string UnreadableAdvice(int fd, const fs::path& dir, const std::string& name,
                                    std::string_view bytes, pid_t pid,
                                    std::vector<std::pair<std::string, CommitJournal>> readable,
                                    std::vector<std::string> blocking = {});
static const char* const kByHand =
    "; the files of that folder are to be checked by hand (a temporary of the run there may hold "
    "its new file or the earlier one: none is to be removed before that is told), that folder "
    "left whole the way the set goes and that journal removed, after which \"vireonix give-up\" "
    "of a journal of the set in another folder settles the rest";
static std::string UnreadableJournal(const std::string& journalPath, int fd, const fs::path& dir,
                                     const std::string& name, std::string_view bytes, pid_t pid,
                                     std::vector<std::pair<std::string, CommitJournal>> readable,
                                     std::vector<std::string> blocking = {}) {
  const std::string advice =
      UnreadableAdvice(fd, dir, name, bytes, pid, std::move(readable), std::move(blocking));
  return "cannot finish an earlier run's set (" + journalPath + "): its journal " +
         (dir / name).string() + " does not read (" + WhatIsAt(fd, name) +
         ") while the run's files there may be half in place: nothing of the set is touched and "
         "every journal kept" + (advice.empty() ? std::string(kByHand) : advice);
}
// The way out of UnreadableJournal after its first words: empty where the way the set goes
// cannot be told (no journal of it reads).
static std::string UnreadableAdvice(int fd, const fs::path& dir, const std::string& name,
                                    std::string_view bytes, pid_t pid,
                                    std::vector<std::pair<std::string, CommitJournal>> readable,
                                    std::vector<std::string> blocking) {
  const std::string unreadable = (dir / name).string();
  std::vector<CommitJournal::File> files;
  std::vector<std::string> folders;
  Salvage(bytes, files, folders);
  if (readable.empty()) readable = NamingJournals(fd, dir, name, bytes, pid);
  // Every folder of the set that cannot be reached or written blocks it: nothing is advised while
  // one does (a command run then would fail midway, or give-up would refuse the set).
  const auto block = [&blocking](const std::string& why) {
    if (std::find(blocking.begin(), blocking.end(), why) == blocking.end())
      blocking.push_back(why);
  };
  const std::string here = FullPath(dir).string();
  if (const int error = FolderBlock(fd, here); error != 0)
    block("its folder " + here + " cannot be written: " + Reason(error));
  std::vector<std::string> named = folders;
  for (const auto& [path, part] : readable) {
    named.insert(named.end(), part.joined.begin(), part.joined.end());
    named.insert(named.end(), part.folders.begin(), part.folders.end());
  }
  for (const std::string& folder : named) {
    int error = ResultSet::openFolder != nullptr ? ResultSet::openFolder(folder) : 0;
    const int other = error != 0 ? -1 : ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (other < 0) {
      block("its folder " + folder + " cannot be reached: " + Reason(error != 0 ? error : errno));
      continue;
    }
    if (const int unwritable = FolderBlock(other, folder); unwritable != 0)
      block("its folder " + folder + " cannot be written: " + Reason(unwritable));
    ::close(other);
  }
  if (!blocking.empty()) {
    std::string line;
    for (const std::string& why : blocking) line += "; " + why;
    return line + (blocking.size() > 1 ? ", which block" : ", which blocks") +
           " the set: no command is given, nor is anything of it to be acted on by hand, until "
           "every folder of it is reached and can be written, when a run into any of them tells "
           "the way out";
  }
  // A file of the set in place (the run's new file at its target, told by its inode number, size
  // and time or bytes) shows the set was past its commit point.
  bool inPlace = false;
  std::vector<CommitJournal> parts;
  for (const auto& [path, part] : readable) {
    parts.push_back(part);
    const int other = ::open(fs::path(path).parent_path().c_str(),
                             O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (other < 0) continue;
    for (const CommitJournal::File& file : part.files)
      inPlace |= file.stamped && MadeAt(other, file.target, file);
    ::close(other);
  }
  for (const CommitJournal::File& file : files) inPlace |= MadeAt(fd, file.target, file);
  const int way = WayOf(parts, inPlace);
  if (way == -1) return {};
  if (way == -2)
    return "; which way the set goes cannot be told (its journals that read hold the whole set "
           "and none of its files is in place: it turns on whether that journal held it too)" +
           std::string(kByHand);
  std::string line = std::string("; the set goes ") +
          (way == 1 ? "forward, to its new files (its journals that read hold the whole set)"
                    : "back, to its earlier files (none of its journals that read holds the "
                      "whole set, or one says so)");
  // A folder at the journal's name is not removed by any command given here.
  if (const auto at = NodeAt(fd, name); at && S_ISDIR(at->st_mode)) return line + kByHand;
  // The commands for that folder, file by file.
  std::vector<std::string> commands, unknown;
  const auto path = [&dir](const std::string& file) { return ShellWord((dir / file).string()); };
  std::vector<std::string> temporaries = TemporariesOf(fd, pid, name, false);
  for (const CommitJournal::File& file : files) {
    const bool newAtTarget = MadeAt(fd, file.target, file);
    const bool newAtTemporary = MadeAt(fd, file.temporary, file);
    const bool temporary = NodeAt(fd, file.temporary).has_value();
    const bool earlierAside = file.replaced != 0 && EarlierAt(fd, file.temporary, file);
    // mv onto a folder would move the file into it.
    const auto target = NodeAt(fd, file.target);
    const bool folderAtTarget = target && S_ISDIR(target->st_mode);
    temporaries.erase(std::remove(temporaries.begin(), temporaries.end(), file.temporary),
                      temporaries.end());
    if (way == 1 && newAtTarget) {
      if (temporary) commands.push_back("rm -f -- " + path(file.temporary));
    } else if (way == 1 && newAtTemporary && !folderAtTarget) {
      commands.push_back("mv -f -- " + path(file.temporary) + " " + path(file.target));
    } else if (way == 0 && newAtTarget && earlierAside) {
      commands.push_back("mv -f -- " + path(file.temporary) + " " + path(file.target));
    } else if (way == 0 && newAtTarget && file.replaced == 0 && !temporary) {
      commands.push_back("rm -f -- " + path(file.target));
    } else if (way == 0 && newAtTemporary) {
      commands.push_back("rm -f -- " + path(file.temporary));
    } else if (way == 1 || temporary || newAtTarget) {
      // Forward without the new file, or back without the earlier one where it replaced one.
      unknown.push_back((dir / file.target).string());
    }
  }
  // A temporary its journal no longer tells: which file it holds cannot be told.
  for (const std::string& temporary : temporaries) unknown.push_back((dir / temporary).string());
  if (!unknown.empty()) {
    line += "; which of the run's files " + unknown.front() +
            (unknown.size() > 1 ? " (and others)" : "") + " holds can no longer be told";
    return line + kByHand;
  }
  // In a folder with the sticky bit, only the file's owner, the folder's or the superuser may
  // remove it.
  struct stat folderStat {};
  const auto journalNode = NodeAt(fd, name);
  if (journalNode && journalNode->st_uid != ::geteuid() && ::geteuid() != 0 &&
      ::fstat(fd, &folderStat) == 0 && (folderStat.st_mode & S_ISVTX) != 0 &&
      folderStat.st_uid != ::geteuid())
    return line + "; that journal is another user's in a folder where only they may remove it" +
           kByHand;
  commands.push_back("rm -f -- " + ShellWord(unreadable));
  std::string other;
  for (const auto& [journal, part] : readable)
    if (!part.givenUp || other.empty()) other = journal;
  if (!other.empty()) commands.push_back("vireonix give-up " + ShellWord(other));
  // Joined by "&&": a command that fails (a file that cannot be replaced) stops the rest, so the
  // journal, the set's only record, is never removed over a folder left half.
  line += "; to leave that folder whole so and settle the rest, run in a shell: ";
  for (std::size_t i = 0; i < commands.size(); ++i) line += (i ? " && " : "") + commands[i];
  if (other.empty())
    line += "; then \"vireonix give-up\" of a journal of the set in another folder settles the "
            "rest";
  return line;
}

bool ParseCommitJournal(std::string_view text, CommitJournal& journal) {
  journal = CommitJournal();
  if (text.starts_with(kHeader3)) {
    // Sealed: the hash of every byte before its seal, the seal last.
    if (text.size() < kHeader3.size() + kSealBytes) return false;
    const std::size_t content = text.size() - kSealBytes;
    const std::uint64_t hash = ContentHash(kContentHashStart, text.data(), content);
    if (text[content - 1] != '\0' || text.substr(content) != Seal(hash)) return false;
    journal.version = 3;
    journal.contentBytes = content;
    journal.contentHash = hash;
    return ParseVersion2(text.substr(0, content), journal);
  }
  if (text.substr(0, kHeader2.size()) == kHeader2) return ParseVersion2(text, journal);
  if (text.substr(0, kHeader1.size()) == kHeader1) {
    journal.version = 1;
    return ParseVersion1(text, journal);
  }
  return false;
}

// The records naming a folder of the set (kind O or P) and, where it is not the usual one, the
// set's journal there.
static std::string FolderRecords(char kind, const std::string& full, const std::string& journalName,
                                 dev_t device, ino_t inode) {
  std::string records = kind + full + '\0';
  records += "I" + std::to_string(static_cast<std::uint64_t>(device)) + "/" +
             std::to_string(static_cast<std::uint64_t>(inode)) + '\0';
  if (journalName != JournalName(::getpid())) records += "N" + journalName + '\0';
  return records;
}

struct ResultSet::LockedFolder {
  fs::path dir;       // as first reached
  std::string full;   // from the root: how other folders' journals name it
  int fd = -1;        // the folder itself, holding its lock
  dev_t device = 0;
  ino_t inode = 0;
  bool locked = false;
  bool recovered = false;
  int journal = -1;   // this set's journal in the folder, once a file of the set is there
  std::string journalName;
  JournalEnd end;     // where its seal is

  ~LockedFolder() {
    if (journal >= 0) ::close(journal);
    if (fd >= 0) ::close(fd);
  }
  bool Before(const LockedFolder& other) const {
    return device != other.device ? device < other.device : inode < other.inode;
  }
  std::string JournalPath() const { return (dir / journalName).string(); }
};

ResultSet::ResultSet(fs::path dir) : ResultSet(std::move(dir), nullptr, std::string(), nullptr) {}

ResultSet::ResultSet(fs::path dir, std::vector<std::string>* reports, std::string giveUp,
                     GivenUpSet* givenUp, std::function<void(const GivenUpSet&)> said)
    : dir_(std::move(dir)),
      reports_(reports),
      giveUp_(std::move(giveUp)),
      givenUp_(givenUp),
      said_(std::move(said)) {
  if (dir_.empty()) dir_ = ".";
  MakeFolder(dir_);
  try {
    Use(dir_);
  } catch (const std::system_error& e) {
    RemoveCreated();
    throw JobError("cannot lock the folder " + EchoedPath(dir_.string()) + ": " +
                   Reason(e.code().value()));
  } catch (...) {
    RemoveCreated();
    throw;
  }
}

ResultSet::~ResultSet() {
  files_.clear();  // removes the temporaries not in place
  for (const auto& folder : folders_) {
    if (folder->journal < 0) continue;
    ::close(folder->journal);
    folder->journal = -1;
    if (!keepJournals_) {
      ::unlinkat(folder->fd, folder->journalName.c_str(), 0);
      ::fsync(folder->fd);
    }
  }
  if (!committed_) RemoveCreated();
}

void ResultSet::RemoveCreated() {
  for (auto it = created_.rbegin(); it != created_.rend(); ++it) ::rmdir(it->c_str());
  created_.clear();
}

void ResultSet::MakeFolder(const fs::path& dir) {
  std::vector<fs::path> missing;
  int error = 0;
  for (fs::path at = dir;;) {
    struct stat st {};
    if (::stat(at.c_str(), &st) == 0) {
      if (!S_ISDIR(st.st_mode)) error = at == dir ? EEXIST : ENOTDIR;
      break;
    }
    if (errno != ENOENT) {
      error = errno;
      break;
    }
    missing.push_back(at);
    const fs::path parent = at.parent_path();
    if (parent.empty() || parent == at) break;
    at = parent;
  }
  const std::size_t before = created_.size();
  for (auto it = missing.rbegin(); error == 0 && it != missing.rend(); ++it) {
    if (::mkdir(it->c_str(), 0777) == 0)
      created_.push_back(*it);
    else if (errno != EEXIST)
      error = errno;
  }
  if (error != 0) {
    // The folders made here go at once; those the set made before hold its files until it ends.
    while (created_.size() > before) {
      ::rmdir(created_.back().c_str());
      created_.pop_back();
    }
    throw JobError("cannot create the folder " + EchoedPath(dir.string()) + ": " + Reason(error));
  }
}

void ResultSet::MakeFolderOf(const fs::path& file) {
  const fs::path parent = file.parent_path();
  if (!parent.empty()) MakeFolder(parent);
}

void ResultSet::Report(const std::string& line) {
  if (reports_ != nullptr) {
    reports_->push_back(line);
    return;
  }
  // Once a run: a command writing many sets into one folder (workflow, a file a set) meets the
  // same journal at each.
  static std::set<std::string> reported;
  if (reported.insert(line).second) std::cerr << "vireonix: " << line << "\n";
}

ResultSet::LockedFolder* ResultSet::Held(dev_t device, ino_t inode) const {
  for (const auto& folder : folders_)
    if (folder->device == device && folder->inode == inode) return folder.get();
  return nullptr;
}

ResultSet::LockedFolder* ResultSet::Track(int fd, const fs::path& dir) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    const int error = errno;
    ::close(fd);
    throw std::system_error(error, std::generic_category());
  }
  if (LockedFolder* held = Held(st.st_dev, st.st_ino)) {
    ::close(fd);
    return held;
  }
  auto folder = std::make_unique<LockedFolder>();
  folder->dir = dir;
  folder->full = FullPath(dir).string();
  folder->fd = fd;
  folder->device = st.st_dev;
  folder->inode = st.st_ino;
  folder->journalName = JournalName(::getpid());
  folders_.push_back(std::move(folder));
  return folders_.back().get();
}

ResultSet::LockedFolder& ResultSet::Use(const fs::path& dir) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) throw std::system_error(errno, std::generic_category());
  LockedFolder* folder = Track(fd, dir);
  Settle();
  return *folder;
}

void ResultSet::TakeLocks() {
  for (;;) {
    // The first folder in the order not locked yet.
    LockedFolder* next = nullptr;
    for (const auto& folder : folders_)
      if (!folder->locked && (next == nullptr || folder->Before(*next))) next = folder.get();
    if (next == nullptr) return;
    bool laterHeld = false;
    for (const auto& folder : folders_) laterHeld |= folder->locked && next->Before(*folder);
    if (laterHeld) {
      // Only tried: waiting here could wait on a run that waits for one held.
      if (::flock(next->fd, LOCK_EX | LOCK_NB) == 0) {
        next->locked = true;
        next->recovered = false;
        continue;
      }
      if (errno != EWOULDBLOCK && errno != EINTR)
        throw std::system_error(errno, std::generic_category());
      // Let the later ones go, wait for this one, then take them again in their turn (what
      // others did there meanwhile is recovered again).
      for (const auto& folder : folders_) {
        if (folder->locked && next->Before(*folder)) {
          ::flock(folder->fd, LOCK_UN);
          folder->locked = false;
        }
      }
    }
    while (::flock(next->fd, LOCK_EX) != 0) {
      if (errno != EINTR) throw std::system_error(errno, std::generic_category());
      StopOnSignal();
    }
    next->locked = true;
    next->recovered = false;
  }
}

void ResultSet::Settle() {
  for (;;) {
    TakeLocks();
    LockedFolder* next = nullptr;
    for (const auto& folder : folders_)
      if (!folder->recovered) {
        next = folder.get();
        break;
      }
    if (next == nullptr) return;
    if (Recover(*next)) next->recovered = true;
  }
}

bool ResultSet::Recover(LockedFolder& folder) {
  std::vector<std::pair<std::string, pid_t>> journals;
  const int fd = ::dup(folder.fd);
  if (fd < 0) return true;
  DIR* entries = ::fdopendir(fd);
  if (entries == nullptr) {
    ::close(fd);
    return true;
  }
  ::rewinddir(entries);
  while (const dirent* entry = ::readdir(entries)) {
    const std::string name = entry->d_name;
    const pid_t pid = JournalPid(name);
    if (pid <= 0) continue;
    if (folder.journal >= 0 && name == folder.journalName) continue;  // this set's own
    if (!JournalHeld(folder.fd, name)) journals.emplace_back(name, pid);
  }
  ::closedir(entries);
  for (const auto& [name, pid] : journals)
    if (!RecoverSet(folder, name, pid)) return false;
  return true;
}

bool ResultSet::RecoverSet(LockedFolder& folder, const std::string& name, pid_t pid) {
  const std::string path = (folder.dir / name).string();
  std::string text;
  const Found found = ReadJournalAt(folder.fd, name, text);
  if (found == Found::kNone) return true;
  CommitJournal journal;
  if (found == Found::kForeign || !ParseCommitJournal(text, journal)) {
    if (found == Found::kRead && TornHeader(text)) {
      // Its run died while it began the journal, before it made anything; a journal so short
      // with temporaries of its run beside it was emptied or cut since, and tells nothing of
      // what they are.
      if (HoldsTemporariesOf(folder.fd, pid, name))
        throw JobError(UnreadableJournal(path, folder.fd, folder.dir, name, text, pid, {}));
      ::unlinkat(folder.fd, name.c_str(), 0);
      return true;
    }
    // Whatever is there and does not read as a journal (other bytes, another user's file, a link,
    // a FIFO, a folder, one that cannot be opened) while its run's temporaries lie beside it, its
    // bytes still name this folder as their set's, or a journal of a set that reads names it there
    // (found in the set's other folders its bytes still name), was the set's journal, damaged
    // since: the set is not acted on, as when it is met from another folder of the set. Only what
    // is tied to no set is skipped as another's file.
    if (TiedToSet(folder.fd, folder.dir, name, text, pid))
      throw JobError(UnreadableJournal(path, folder.fd, folder.dir, name, text, pid, {}));
    Report(path + " is not a journal this command wrote; left as it is");
    return true;
  }
  // A journal of an earlier run (one folder) is acted on as a set of that folder alone.
  std::string strange1;
  bool allThere1 = true;
  if (journal.version == 1) journal = FromVersion1(folder.fd, journal, pid, strange1, allThere1);
  if (!journal.committed && journal.joined.empty()) {
    // A journal of version 2 (no seal) without its commit mark while a file it names is in place
    // was cut since at a record's end: its set was past its commit point.
    for (const CommitJournal::File& file : journal.files) {
      const auto st = NodeAt(folder.fd, file.target);
      if (journal.version == 2 && file.made != 0 && st &&
          static_cast<std::uint64_t>(st->st_ino) == file.made)
        throw JobError(UnreadableJournal(path, folder.fd, folder.dir, name, text, pid, {}));
    }
    // Its run died before every file was written, in this folder only: nothing of its set is in
    // place.
    RemoveMade(folder.fd, journal);
    ::fsync(folder.fd);
    if (givenUp_ != nullptr && name == giveUp_ && &folder == folders_.front().get()) {
      *givenUp_ = GivenUpSet();
      givenUp_->settled = {folder.full};
      givenUp_->found = true;
      givenUp_->folder = folder.full;
      Said();
    }
    ::unlinkat(folder.fd, name.c_str(), 0);
    ::fsync(folder.fd);
    return true;
  }
  // The set's folders, every one locked by this set before any is acted on. The set is acted on
  // whole or not at all: a folder of it that cannot be reached, read or written (moved away,
  // read-only) leaves every journal of it as it is, and fails this set.
  const std::string journalPath = path;
  // What blocks the set, each named with its reason: a folder of it that cannot be written, or
  // cannot be opened for another reason than its absence (no permission, an I/O error, no
  // descriptors left: it is there, or may be), or a journal of it that cannot be read for want of
  // permission. The set waits for every one, and the line names them all.
  std::vector<std::string> blocking;
  std::size_t journalBlocks = 0;  // of them, journals
  const auto blocked = [&blocking](const std::string& other, int error) {
    blocking.push_back("its folder " + other + " cannot be written: " + Reason(error));
  };
  const auto unreached = [&blocking](const std::string& other, int error) {
    blocking.push_back("its folder " + other + " cannot be reached: " + Reason(error));
  };
  // A folder of the set that is not there (missing, or another folder at its path) may be back
  // later (moved away for a while) or gone for good: the line says both, and how to give the set
  // up in the second case.
  const auto gone = [&journalPath](const std::string& other, const std::string& why) {
    throw JobError("cannot finish an earlier run's set (" + journalPath + "): its folder " + other +
                   " cannot be reached: " + why + "; the next run that reaches every folder of "
                   "it finishes it, and if that folder is gone for good the set can never be "
                   "finished: \"vireonix give-up " + ShellWord(journalPath) +
                   "\" gives it up, each of its folders still there left whole (with the new "
                   "files where all were written, else the earlier ones) and without its "
                   "temporaries");
  };
  // Giving the set up (GiveUpSet): its folders that are not there are left out.
  const bool givingUp = givenUp_ != nullptr && name == giveUp_ && &folder == folders_.front().get();
  // The folder holding this journal is none of the folders the journal names by their identity:
  // a copy of a folder of the set (at its path or elsewhere), whose files are other files than
  // the run's. Nothing of the set is acted on from it: a run into it is refused, and giving its
  // journal up settles the copy on its own, by what its own files hold.
  if (journal.version >= 2 && IsCopy(journal, folder.device, folder.inode)) {
    if (givingUp) {
      SettleCopy(folder, name, journal);
      return true;
    }
    throw JobError("cannot finish an earlier run's set (" + journalPath + "): its folder " +
                   folder.full + " is another folder than the set's (a copy of one of its "
                   "folders, or one made at its path): nothing of the set is acted on in it, and "
                   "its journal and temporaries there are left as they are; \"vireonix give-up " +
                   ShellWord(journalPath) + "\" settles this folder on its own, whole with the "
                   "set's new files or its earlier ones as its own files hold them, and removes "
                   "them");
  }
  std::vector<std::string> leftOut;
  std::vector<std::string> unjournalled;  // giving up: folders of it there without its journal
  // The set's folders that are not there, and why: left out when the set is given up (now, or
  // before in a folder of it), else the set is refused.
  std::vector<std::pair<std::string, std::string>> missing;
  const auto note = [&missing](const std::string& other, const std::string& why) {
    // Named once as joined and once in the whole set.
    for (const auto& [path, reason] : missing)
      if (path == other) return;
    missing.emplace_back(other, why);
  };
  // Each folder's journal of the set: the name the journal gives it, else the usual one.
  std::vector<LockedFolder*> members{&folder};
  std::vector<std::string> names{name};
  std::vector<std::string> paths{folder.full};  // as the journal names them
  bool waiting = false;
  std::vector<std::string> others = journal.joined;  // none in a journal of version 1
  others.insert(others.end(), journal.folders.begin(), journal.folders.end());
  for (const std::string& other : others) {
    // The folder the set wrote into, where the journal tells it (a journal of an earlier run
    // does not): one this set holds already is that folder whatever its path now (the folder
    // this run writes into, moved since the dead run); another folder at its path (the set's
    // moved away, a new one or a copy made in its place) is not reached.
    LockedFolder* member = nullptr;
    for (const CommitJournal::Identity& identity : journal.identities) {
      if (identity.folder != other) continue;
      for (const auto& held : folders_)
        if (static_cast<std::uint64_t>(held->device) == identity.device &&
            static_cast<std::uint64_t>(held->inode) == identity.inode)
          member = held.get();
    }
    if (member == nullptr) {
      int error = openFolder != nullptr ? openFolder(other) : 0;
      const int fd = error != 0 ? -1 : ::open(other.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (fd < 0) {
        if (error == 0) error = errno;
        if (NotThere(error))
          note(other, Reason(error));
        else
          unreached(other, error);
        continue;
      }
      bool another = false;
      struct stat st {};
      for (const CommitJournal::Identity& identity : journal.identities)
        if (identity.folder == other)
          another |= ::fstat(fd, &st) != 0 ||
                     static_cast<std::uint64_t>(st.st_dev) != identity.device ||
                     static_cast<std::uint64_t>(st.st_ino) != identity.inode;
      if (another) {
        ::close(fd);
        note(other, "another folder is at its path");
        continue;
      }
      try {
        member = Track(fd, other);
      } catch (const std::system_error& e) {
        blocked(other, e.code().value());
        continue;
      }
    }
    waiting |= !member->locked;
    if (std::find(members.begin(), members.end(), member) != members.end()) continue;
    members.push_back(member);
    paths.push_back(other);
    std::string named = JournalName(pid);
    for (const auto& [path, journalName] : journal.journalNames)
      if (path == other) named = journalName;
    names.push_back(named);
  }
  if (waiting) return false;
  // Every journal of the set. Its direction, once chosen, is marked in every journal before
  // anything is acted on ("D" forward, "B" back), so that a recovery killed midway (between the
  // removal of two journals too) is carried on the same way by the next: a mark in any journal
  // decides. Without one, the set is completed when every journal holds the whole set (every
  // file was written and synced: the set's commit point), and put back otherwise. A set given up
  // before in a folder of it goes the way it went there (that folder's journal says it).
  std::vector<std::optional<CommitJournal>> parts;
  std::string unreadable;  // a journal of the set that does not read
  std::size_t unreadableAt = 0;
  std::string unreadableBytes;
  bool unreadableTorn = false;
  std::vector<bool> absent(members.size()), excluded(members.size());
  bool done = false, back = false, given = false, givenForward = false;
  for (std::size_t i = 0; i < members.size(); ++i) {
    LockedFolder* member = members[i];
    std::string bytes;
    CommitJournal part;
    // The dead set was an earlier one of this process: a journal of this set under the same name
    // is not its.
    const bool ours = member->journal >= 0 && member->journalName == names[i];
    if (journal.version == 1) {
      // One folder: its journal is the one read above, and it holds the whole set.
      parts.emplace_back(journal);
      continue;
    }
    // Another process that got the dead one's number may be writing a journal of that name.
    Found found = Found::kForeign;
    int openError = 0;
    const bool held = member != &folder && JournalHeld(member->fd, names[i]);
    if (ours || held ||
        (found = ReadJournalAt(member->fd, names[i], bytes, &openError)) != Found::kRead ||
        !ParseCommitJournal(bytes, part) || part.version < 2) {
      absent[i] = found == Found::kNone;
      // A journal of the set named there that cannot be opened for want of permission is there:
      // the set waits for it.
      if (!ours && !held && (openError == EACCES || openError == EPERM)) {
        blocking.push_back("its journal " + (member->dir / names[i]).string() +
                           " cannot be reached: " + Reason(openError));
        ++journalBlocks;
        parts.emplace_back();
        continue;
      }
      // Whatever stands at the name a journal of the set gives its journal there and does not
      // read as one (cut, altered, of another version, another user's, a link, a FIFO, a folder,
      // too large) is that journal damaged: its folder's files cannot be told.
      if (!ours && !held && found != Found::kNone && unreadable.empty()) {
        unreadable = (member->dir / names[i]).string();
        unreadableAt = i;
        unreadableBytes = bytes;
        // Only a journal cut within its first bytes can be its run's own state (killed while it
        // began the journal, before anything of the set there).
        unreadableTorn = found == Found::kRead && TornHeader(bytes);
      }
      parts.emplace_back();
      continue;
    }
    if (part.givenUp && !given) {
      given = true;
      givenForward = part.givenForward;
    }
    done |= part.done && !part.givenUp;
    back |= part.back && !part.givenUp;
    parts.push_back(std::move(part));
  }
  // Files are put in place only past the set's commit point, once every journal holds the whole
  // set: a journal of version 2 (no seal) without its commit mark while a file of the set is in
  // place in any folder was cut since at a record's end, and does not read.
  bool exchanged = false;
  for (std::size_t i = 0; i < members.size(); ++i)
    if (parts[i] && parts[i]->version >= 2)
      for (const CommitJournal::File& file : parts[i]->files) {
        const auto st = NodeAt(members[i]->fd, file.target);
        exchanged |= file.made != 0 && st && static_cast<std::uint64_t>(st->st_ino) == file.made;
      }
  for (std::size_t i = 0; exchanged && unreadable.empty() && i < members.size(); ++i)
    if (parts[i] && parts[i]->version == 2 && !parts[i]->committed && !parts[i]->givenUp) {
      unreadable = (members[i]->dir / names[i]).string();
      unreadableAt = i;
      ReadJournalAt(members[i]->fd, names[i], unreadableBytes);
      parts[i].reset();
    }
  // A journal of the set that does not read was damaged since: the files of its folder cannot
  // be told, and the set is not acted on. Only a journal cut within its header while no journal
  // of the set holds the whole set (its run died beginning it; nothing of the set is in place)
  // lets the set be put back.
  for (LockedFolder* member : members)
    if (const int error = Writable(*member); error != 0) blocked(member->full, error);
  if (!unreadable.empty()) {
    bool committed = journal.committed;
    for (const auto& part : parts)
      committed |= part && (part->committed || part->done || part->back || part->givenUp);
    if (committed || !unreadableTorn) {
      std::vector<std::pair<std::string, CommitJournal>> readable;
      for (std::size_t i = 0; i < members.size(); ++i)
        if (parts[i]) readable.emplace_back((members[i]->dir / names[i]).string(), *parts[i]);
      throw JobError(UnreadableJournal(journalPath, members[unreadableAt]->fd,
                                       members[unreadableAt]->dir, names[unreadableAt],
                                       unreadableBytes, pid, std::move(readable), blocking));
    }
  }
  // Whatever blocks the set is named, each with its reason, and the folders of it that are not
  // there too (where it is not given up): no way out is given while one blocks it, for giving it
  // up would be refused as well.
  if (!blocking.empty()) {
    std::string line = "cannot finish an earlier run's set (" + journalPath + "): ";
    for (std::size_t k = 0; k < blocking.size(); ++k) line += (k ? "; " : "") + blocking[k];
    if (!givingUp && !given)
      for (const auto& [other, why] : missing)
        line += "; its folder " + other + " cannot be reached: " + why;
    if (journalBlocks > 0)
      line += "; nothing of the set is touched and every journal kept; it is finished by the next "
              "run that can read every journal of it";
    else
      line += "; it is finished by the next run that reaches every folder of it";
    if (journalBlocks > 0 && blocking.size() > journalBlocks)
      line += " and reaches every folder of it";
    throw JobError(line);
  }
  // A folder of the set that is not there: left out where the set is given up (now, or before in
  // a folder of it), else the set is refused.
  for (const auto& [other, why] : missing) {
    if (!givingUp && !given) gone(other, why);
    leftOut.push_back(other);
  }
  // Every folder of the whole set holds the set's journal until every journal is marked with the
  // direction: one of them without it, while no journal is marked, is not the set's folder
  // (deleted, and another made at its path that the system gave the same identity), or the set
  // was given up there while this folder was away.
  // (Where the set was given up before, a folder of it without its journal was settled then.)
  if (!done && !back && !given)
    for (std::size_t i = 1; i < members.size(); ++i) {
      if (!absent[i] ||
          std::find(journal.folders.begin(), journal.folders.end(), paths[i]) ==
              journal.folders.end())
        continue;
      if (!givingUp)
        gone(paths[i], "another folder is at its path, or the set was given up there (no "
                       "journal of it is in it)");
      // Giving up, it is there (by its identity, where the journals give it) and is not left
      // out: settled before (by hand, as a journal that no longer read was advised), it is left
      // as it is.
      if (std::find(unjournalled.begin(), unjournalled.end(), members[i]->full) ==
          unjournalled.end())
        unjournalled.push_back(members[i]->full);
      excluded[i] = true;
    }
  // The set's direction from the journals of its folders taken (a folder left out by giving up
  // counts for nothing).
  bool whole = true;
  for (std::size_t i = 0; i < members.size(); ++i)
    if (!excluded[i] && !(parts[i] && parts[i]->givenUp)) whole &= parts[i] && parts[i]->committed;
  bool complete = given ? givenForward : done || (!back && whole);
  // A folder settled when the set was given up there is acted on no more.
  const auto acted = [&parts](std::size_t i) { return parts[i] && !parts[i]->givenUp; };
  // Forward, a folder whose journal does not hold the whole set (its run died first; the set was
  // given up forward elsewhere) has the temporaries it names renamed over their targets.
  std::string strange = strange1;
  if (complete)
    for (std::size_t i = 0; i < members.size(); ++i)
      if (acted(i) && parts[i]->version >= 2 && !parts[i]->committed)
        parts[i] = FromMade(members[i]->fd, *parts[i], strange);
  // Before anything is acted on, every file of the set in every folder must be what the
  // direction needs: forward, each new file in place or under its temporary as the run wrote it
  // (the same file, not a copy, a folder or a link); back, each old file in place or under its
  // temporary. A set that cannot go forward but is still whole in its earlier files (nothing
  // put in place yet, no direction marked) is put back; one that can go neither way stops the
  // recovery, every journal kept and nothing touched.
  const auto blocker = [&](bool forward) -> std::string {
    if (forward && !strange.empty()) return (folder.dir / strange).string();
    for (std::size_t i = 0; i < members.size(); ++i) {
      if (!acted(i)) continue;
      const std::string name = forward ? CannotComplete(members[i]->fd, *parts[i])
                                       : CannotPutBack(members[i]->fd, *parts[i]);
      if (!name.empty()) return (members[i]->dir / name).string();
    }
    return {};
  };
  std::string notWritten = blocker(complete);
  const bool marked = done || back || given;
  if (!notWritten.empty() && complete && !marked && blocker(false).empty() &&
      (journal.version >= 2 || allThere1)) {
    Report("an earlier run's set (" + journalPath + ") could not be finished: " + notWritten +
           " is not the file the run wrote (deleted, or replaced by a copy, a folder or a link); "
           "its earlier files are kept in every folder of it");
    complete = false;
    notWritten.clear();
    // A version 1 journal put back: nothing of it is renamed, its temporaries go.
    if (journal.version == 1) parts[0]->files.clear();
  }
  if (!notWritten.empty())
    throw JobError("cannot finish an earlier run's set (" + journalPath + "): " + notWritten +
                   " is not the file the run wrote (deleted, or replaced by a copy, a folder or "
                   "a link), and the set cannot be " +
                   (complete ? "finished with its new files nor put back whole"
                             : "put back whole") +
                   "; every journal of it is kept and nothing of it was touched");
  // A journal that cannot be marked, or a file that cannot be put in place or back, stops the
  // recovery there: every journal stays (marked with the direction taken), and the next run that
  // can finishes the set the same way.
  const auto stuck = [&journalPath](const std::string& what, int error) {
    throw JobError("cannot finish an earlier run's set (" + journalPath + "): " + what + ": " +
                   Reason(error) + "; it is finished by the next run that can");
  };
  for (std::size_t i = 0; i < members.size(); ++i) {
    // A journal of version 1 takes no mark: its run's direction is its commit mark alone.
    if (!parts[i] || parts[i]->version == 1 || !parts[i]->committed || parts[i]->done ||
        parts[i]->back || parts[i]->givenUp)
      continue;
    Step(CommitStep::kRecoverMark, static_cast<int>(i));
    const int error = MarkJournal(members[i]->fd, names[i], *parts[i],
                                  complete ? std::string_view("D\0", 2) : std::string_view("B\0", 2));
    if (error != 0) stuck("its journal " + (members[i]->dir / names[i]).string() +
                              " cannot be written", error);
  }
  for (std::size_t i = 0; i < members.size(); ++i) {
    if (!acted(i)) continue;
    Step(CommitStep::kRecoverSettle, static_cast<int>(i));
    const int fd = members[i]->fd;
    Stuck failed;
    if (complete)
      failed = Complete(fd, *parts[i]);
    else if (parts[i]->committed)
      failed = PutBack(fd, *parts[i]);
    else
      RemoveMade(fd, *parts[i]);
    ::fsync(fd);
    if (failed.error != 0)
      stuck((members[i]->dir / failed.target).string() + " cannot be put " +
                (complete ? "in place" : "back"),
            failed.error);
    // Completed, an earlier file's place that holds something else (put there, or the file at
    // the name changed since the run noted it, now set aside) is left as it is, and said.
    if (complete)
      if (const std::string name = StrangeSetAside(fd, *parts[i]); !name.empty())
        Report("an earlier run's set (" + journalPath + "): " + (members[i]->dir / name).string() +
               " is not the earlier file the run set aside (replaced by a copy, a folder or a "
               "link, or changed since); left as it is");
  }
  // While a folder of the set is left out, each folder settled keeps its journal marked with the
  // way the set went ("G"), which a run into the folder left out, once it is back, follows; giving
  // a journal so marked up again keeps it (the folder may only be away). Once every folder is
  // settled, every journal goes. What giving up did is told first, and the journal it was given
  // goes last: giving it up again after a kill at any point finishes the same way and tells it.
  if (givingUp) {
    *givenUp_ = GivenUpSet();
    givenUp_->leftOut = leftOut;
    givenUp_->unjournalled = unjournalled;
    givenUp_->forward = complete;
    givenUp_->found = true;
    givenUp_->before = parts[0] && parts[0]->givenUp;
    givenUp_->kept = givenUp_->before && !leftOut.empty();
    givenUp_->folder = folder.full;
    for (std::size_t i = 0; i < members.size(); ++i)
      if (!excluded[i] && (given ? acted(i) : !(parts[i] && parts[i]->givenUp)))
        givenUp_->settled.push_back(members[i]->full);
    Said();
  }
  for (std::size_t k = 0; k < members.size(); ++k) {
    // Giving up, the journal given up goes last (the first folder's); recovering, it goes first.
    const std::size_t i = givingUp ? (k + 1) % members.size() : k;
    if (!parts[i]) continue;
    Step(CommitStep::kRecoverRemove, static_cast<int>(i));
    if (!leftOut.empty()) {
      if (parts[i]->givenUp || parts[i]->version == 1) continue;
      const int error =
          MarkJournal(members[i]->fd, names[i], *parts[i],
                      complete ? std::string_view("GD\0", 3) : std::string_view("GB\0", 3));
      if (error != ENOENT && error != EACCES && error != EPERM && error != ELOOP) continue;
    }
    ::unlinkat(members[i]->fd, names[i].c_str(), 0);
    ::fsync(members[i]->fd);
  }
  return true;
}

void ResultSet::SettleCopy(LockedFolder& folder, const std::string& name,
                           const CommitJournal& journal) {
  const std::string journalPath = (folder.dir / name).string();
  const auto refuse = [&journalPath](const std::string& why) {
    throw JobError("cannot give up " + journalPath + ": its folder is a copy of a folder of the "
                   "set, and " + why);
  };
  if (const int error = Writable(folder); error != 0)
    refuse("it cannot be written: " + Reason(error));
  for (const CommitJournal::File& file : journal.files)
    if (!file.stamped)
      refuse("its journal, of an earlier version, tells the set's files by their inode numbers "
             "alone, which a copy does not keep: nothing of it was touched");
  const int fd = folder.fd;
  // What each of a file's two names holds in the copy, told by its bytes: the run's new file, the
  // earlier file it replaces (both where their bytes are the same), another node (changed since),
  // or nothing.
  struct Held {
    bool there = false, made = false, earlier = false;
    bool Other() const { return there && !made && !earlier; }
  };
  const auto held = [fd](const std::string& at, const CommitJournal::File& file) {
    Held h;
    h.there = NodeAt(fd, at).has_value();
    h.made = HoldsBytes(fd, at, file.stamp);
    h.earlier = file.replaced != 0 && HoldsBytes(fd, at, file.earlier);
    return h;
  };
  std::vector<std::pair<Held, Held>> seen;  // (its name, its temporary) of each file
  std::string cannotForward, cannotBack;
  for (const CommitJournal::File& file : journal.files) {
    const Held target = held(file.target, file), temporary = held(file.temporary, file);
    // Forward: the new file at its name (whatever else is under the temporary but another's), or
    // under the temporary with the earlier file, or nothing, at its name.
    const bool forward = (target.made && !temporary.Other()) ||
                         (temporary.made && (target.earlier || !target.there));
    // Back: the earlier file at its name or under the temporary, the other name holding the new
    // one or nothing; where the run replaced none, nothing but the new file at either name.
    const bool back =
        file.replaced == 0
            ? !target.Other() && !temporary.Other()
            : (target.earlier && !temporary.Other()) || (temporary.earlier && !target.Other());
    if (!forward && cannotForward.empty()) cannotForward = file.target;
    if (!back && cannotBack.empty()) cannotBack = file.target;
    seen.emplace_back(target, temporary);
  }
  // The way its own journal gives, where its files allow it, else the other.
  const bool wanted = journal.givenUp ? journal.givenForward
                                      : journal.done || (journal.committed && !journal.back);
  bool forward = wanted;
  if (!(wanted ? cannotForward : cannotBack).empty()) forward = !wanted;
  if (!(forward ? cannotForward : cannotBack).empty())
    refuse((folder.dir / (forward ? cannotForward : cannotBack)).string() +
           " holds neither the run's new file nor the earlier one (changed since): nothing of it "
           "was touched");
  for (std::size_t k = 0; k < journal.files.size(); ++k) {
    const CommitJournal::File& file = journal.files[k];
    const auto& [target, temporary] = seen[k];
    int error = 0;
    const bool rename = forward ? !target.made : file.replaced != 0 && !target.earlier;
    if (rename)
      error = RenameFiles(fd, file.temporary.c_str(), fd, file.target.c_str(), 0) == 0 ? 0 : errno;
    else if (!forward && file.replaced == 0 && target.there)
      error = ::unlinkat(fd, file.target.c_str(), 0) == 0 ? 0 : errno;
    if (error == 0 && !rename && temporary.there &&
        ::unlinkat(fd, file.temporary.c_str(), 0) != 0 && errno != ENOENT)
      error = errno;
    if (error != 0) {
      ::fsync(fd);
      throw JobError("cannot give up " + journalPath + ": " + (folder.dir / file.target).string() +
                     " cannot be put " + (forward ? "in place" : "back") + ": " + Reason(error) +
                     "; its journal is kept, and giving it up again finishes the folder");
    }
  }
  // The temporaries it named of files it never wrote whole (a run that died while writing).
  CommitJournal made = journal;
  made.made.erase(std::remove_if(made.made.begin(), made.made.end(),
                                 [&journal](const auto& entry) {
                                   for (const CommitJournal::File& file : journal.files)
                                     if (file.temporary == entry.first) return true;
                                   return false;
                                 }),
                  made.made.end());
  RemoveMade(fd, made);
  ::fsync(fd);
  *givenUp_ = GivenUpSet();
  givenUp_->settled = {folder.full};
  givenUp_->forward = forward;
  givenUp_->found = true;
  givenUp_->copy = true;
  givenUp_->folder = folder.full;
  Said();
  Step(CommitStep::kRecoverRemove, 0);
  ::unlinkat(fd, name.c_str(), 0);
  ::fsync(fd);
}

void ResultSet::Said() {
  if (said_ && !toldGiveUp_) said_(*givenUp_);
  toldGiveUp_ = true;
}

int ResultSet::Writable(const LockedFolder& folder) const {
  return FolderBlock(folder.fd, folder.full);
}

void ResultSet::StopOnSignal() {
  if (const int signal = SignalHold::Received(); signal != 0)
    throw JobError(std::string("interrupted: ") + ::strsignal(signal));
}

PendingFile& ResultSet::Prepare(const fs::path& target) {
  StopOnSignal();
  for (const auto& file : files_)
    if (SameOutputFile(file->Target(), target))
      throw UsageError(file->Target().string() + " and " + target.string() + " name one file");
  auto file = std::make_unique<PendingFile>(target);
  LockedFolder* folder = nullptr;
  if (!file->Direct()) {
    fs::path dir = file->Final().parent_path();
    if (dir.empty()) dir = ".";
    try {
      folder = &Use(dir);
    } catch (const std::system_error& e) {
      throw JobError("cannot write " + EchoedPath(target.string()) + ": " + Reason(e.code().value()));
    }
    if (folder->journal < 0) {
      // Every journal of the set names the set's other folders, so that the next run into any one
      // of them clears what this run left in all of them.
      // A name another's file took (a leftover of another user, a recycled process number) is
      // skipped for the next free one, named in the other journals.
      for (int attempt = 0;; ++attempt) {
        if (attempt == kMaxJournalAttempts) file->Fail(EEXIST);
        folder->journalName = JournalName(::getpid(), attempt);
        if (!NodeAt(folder->fd, folder->journalName)) break;
      }
      std::string joined;
      for (const auto& other : folders_) {
        if (other->journal < 0) continue;
        if (const int error =
                WriteSealed(other->journal, other->end,
                            FolderRecords('O', folder->full, folder->journalName, folder->device,
                                          folder->inode));
            error != 0)
          file->Fail(error);
        joined += FolderRecords('O', other->full, other->journalName, other->device, other->inode);
      }
      folder->journal = ::openat(folder->fd, folder->journalName.c_str(),
                                 O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                                 0600);
      if (folder->journal < 0) file->Fail(errno);
      // Held while the set lives: how later runs tell it from one of a run that ended.
      if (::flock(folder->journal, LOCK_EX) != 0) file->Fail(errno);
      folder->end = JournalEnd();
      if (const int error = WriteSealed(folder->journal, folder->end, std::string(kHeader3) + joined);
          error != 0)
        file->Fail(error);
    }
    PendingFile& made = *file;
    file->Create([folder, &made](const std::string& record) {
      if (const int error = WriteSealed(folder->journal, folder->end, record + '\0'); error != 0)
        made.Fail(error);
    });
  }
  files_.push_back(std::move(file));
  fileFolders_.push_back(folder);
  return *files_.back();
}

void ResultSet::Add(const fs::path& target, const std::function<void(std::ostream&)>& write) {
  Prepare(target).Write(write);
  StopOnSignal();
}

void ResultSet::Add(const fs::path& target, const std::string& contents) {
  Prepare(target).Write([&contents](std::ostream& out) { out << contents; });
  StopOnSignal();
}

void ResultSet::Commit() {
  const auto fail = [](const std::string& what, int error) {
    throw JobError("cannot write " + what + ": " + Reason(error));
  };
  // A signal before the set's commit point (every journal holding the whole set) ends the set
  // with the earlier files; after it, the set is completed first.
  StopOnSignal();
  // Devices and FIFOs first: one that cannot be written leaves the earlier set whole.
  for (std::size_t k = 0; k < files_.size(); ++k) {
    if (!files_[k]->Direct()) continue;
    const int error = files_[k]->Install(Step(CommitStep::kDevice, static_cast<int>(k)));
    StopOnSignal();  // also what a FIFO waited for, its call interrupted
    if (error != 0) files_[k]->Fail(error);
  }
  for (const auto& file : files_)
    if (const int error = file->NoteReplaced(); error != 0) file->Fail(error);
  // The whole set into every journal, each synced with its folder (the temporaries' names too).
  std::vector<LockedFolder*> writing;
  std::string folderRecords;
  for (const auto& folder : folders_) {
    if (folder->journal < 0) continue;
    writing.push_back(folder.get());
    folderRecords += FolderRecords('P', folder->full, folder->journalName, folder->device,
                                   folder->inode);
  }
  for (std::size_t i = 0; i < writing.size(); ++i) {
    LockedFolder& folder = *writing[i];
    std::string records = folderRecords;
    for (std::size_t k = 0; k < files_.size(); ++k) {
      if (fileFolders_[k] != &folder) continue;
      const PendingFile& file = *files_[k];
      const PendingFile::Stamp& stamp = file.Written();
      records += "F" + file.Temporary().filename().string() + "/" +
                 file.Final().filename().string() + "/" + std::to_string(file.Made()) + "/" +
                 std::to_string(file.Replaced()) + "/" + std::to_string(stamp.device) + "/" +
                 std::to_string(stamp.size) + "/" + std::to_string(stamp.modified) + "/" +
                 std::to_string(stamp.hash) + "/" + std::to_string(file.Earlier().size) + "/" +
                 std::to_string(file.Earlier().modified) + "/" +
                 std::to_string(file.Earlier().hash) + '\0';
    }
    records += std::string("C\0", 2);
    StopOnSignal();
    int error = Step(CommitStep::kJournal, static_cast<int>(i));
    if (error == 0) error = WriteSealed(folder.journal, folder.end, records);
    if (error == 0 && ::fsync(folder.journal) != 0) error = errno;
    if (error == 0 && ::fsync(folder.fd) != 0) error = errno;
    if (error != 0) fail(folder.JournalPath(), error);
  }
  // Each file in place; on a failure, those before it put back.
  for (std::size_t k = 0; k < files_.size(); ++k) {
    if (files_[k]->Direct()) continue;
    const int error = files_[k]->Install(Step(CommitStep::kInstall, static_cast<int>(k)));
    if (error == 0) continue;
    bool renamed = false;
    for (std::size_t j = 0; j < k; ++j) renamed |= files_[j]->Renamed();
    if (renamed) {
      // An earlier file was renamed over its old one (no exchange), which cannot come back: the
      // journals stay as they are, whole, and the next run on these folders completes the set.
      keepJournals_ = true;
      for (const auto& file : files_) file->Keep();
      files_[k]->Fail(error);
    }
    // Marked in every journal before anything goes back: a run killed while it puts back is put
    // back by the next.
    for (LockedFolder* folder : writing)
      if (WriteSealed(folder->journal, folder->end, std::string_view("B\0", 2)) == 0)
        ::fsync(folder->journal);
    bool putBack = true;
    for (std::size_t j = k; j-- > 0;) putBack &= files_[j]->Undo() == 0;
    for (LockedFolder* folder : writing) ::fsync(folder->fd);
    if (!putBack) {
      // The journals stay: the next run on these folders puts the rest back.
      keepJournals_ = true;
      for (const auto& file : files_) file->Keep();
    }
    files_[k]->Fail(error);
  }
  for (LockedFolder* folder : writing) ::fsync(folder->fd);
  // Every file is in place: the set is complete whatever happens next.
  for (std::size_t i = 0; i < writing.size(); ++i) {
    if (Step(CommitStep::kDone, static_cast<int>(i)) != 0) continue;
    WriteSealed(writing[i]->journal, writing[i]->end, std::string_view("D\0", 2));
  }
  committed_ = true;
  for (std::size_t i = 0; i < writing.size(); ++i) {
    LockedFolder& folder = *writing[i];
    Step(CommitStep::kRemove, static_cast<int>(i));
    for (std::size_t k = 0; k < files_.size(); ++k)
      if (fileFolders_[k] == &folder) files_[k]->Finish();
    ::close(folder.journal);
    folder.journal = -1;
    ::unlinkat(folder.fd, folder.journalName.c_str(), 0);
    ::fsync(folder.fd);
  }
}

void CheckDistinctOutputs(const std::vector<NamedOutput>& outputs) {
  for (std::size_t i = 0; i < outputs.size(); ++i)
    for (std::size_t j = i + 1; j < outputs.size(); ++j)
      if (SameOutputFile(outputs[i].path, outputs[j].path))
        throw UsageError(outputs[i].what + " and " + outputs[j].what + " name one file");
}

GivenUpSet GiveUpSet(const fs::path& journal,
                      const std::function<void(const GivenUpSet&)>& said) {
  const fs::path dir = journal.has_parent_path() ? journal.parent_path() : fs::path(".");
  const std::string name = journal.filename().string();
  const auto refuse = [&journal](const std::string& why) {
    throw JobError("cannot give up " + journal.string() + ": " + why);
  };
  if (JournalPid(name) <= 0) refuse("not the journal of a run (.vireonix-commit-PID)");
  struct stat st {};
  // Its journal goes last, once the set is settled and that was told: a journal not there was
  // never there or its set was given up whole.
  if (::lstat(journal.c_str(), &st) != 0)
    refuse(Reason(errno) + (errno == ENOENT ? " (a set given up is settled once this journal "
                                              "is gone)"
                                            : ""));
  // A run still running holds its journal: refused at once, not waited for behind its folder's
  // lock.
  if (const int folder = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); folder >= 0) {
    const bool held = JournalHeld(folder, name);
    std::string text;
    CommitJournal read;
    const Found found = held ? Found::kNone : ReadJournalAt(folder, name, text);
    const bool reads = found == Found::kRead && ParseCommitJournal(text, read);
    // Whatever is there and does not read, where it began as a journal of this command or is
    // tied to a set as a run finds it (any form: a link, a FIFO, a folder, other bytes, another
    // user's file).
    const bool unreadable =
        found != Found::kNone && !reads &&
        ((found == Found::kRead && (TornHeader(text) || SetHeader(text))) ||
         TiedToSet(folder, dir, name, text, JournalPid(name)));
    const std::string what = unreadable ? WhatIsAt(folder, name) : "";
    // The way out, where the set's other journals tell which way it goes.
    const std::string advice =
        unreadable ? UnreadableAdvice(folder, dir, name, text, JournalPid(name), {}) : "";
    ::close(folder);
    if (held) refuse("a run that is still running holds it");
    // A journal emptied, cut short before its first record or changed since its run wrote it
    // tells nothing of the set: nothing is settled by it, nor said to be.
    if (unreadable && !advice.empty())
      refuse("it does not read (" + what + "), so nothing of its set is settled by it" + advice);
    if (unreadable)
      refuse(
          "it does not read (" + what + "), so nothing of its set is settled by it: a run into "
          "its folder removes it where its run made nothing there, else the files of this folder "
          "are to be checked by hand and the journal and its temporaries removed, after which "
          "giving up a journal of the set in another folder settles the rest");
  }
  GivenUpSet given;
  std::vector<std::string> reports;
  {
    ResultSet set(dir, &reports, name, &given, said);
    if (!given.found && ::lstat(journal.c_str(), &st) == 0) {
      if (JournalHeld(set.folders_.front()->fd, name)) refuse("a run that is still running holds it");
      refuse("it is not a journal this command wrote, and no journal of a set found names it "
             "(its bytes name no folder whose journal names it): nothing of any set was touched; "
             "if a run of yours left it, a run into another folder of that run's set tells the "
             "way out, else it is another's file");
    }
  }
  return given;
}

std::vector<std::string> RecoverFolder(const fs::path& dir) {
  std::vector<std::string> reports;
  { ResultSet set(dir, &reports, std::string(), nullptr); }
  return reports;
}

}  // namespace Vireonix
