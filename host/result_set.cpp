// result_set.cpp — one commit for a run's files: temporaries, journals, folder locks.
#include "host/result_set.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <string_view>
#include <system_error>

#include "host/cli/analyze_command.h"

namespace Vireonix {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kJournalPrefix = ".vireonix-commit-";
// A journal's first bytes; then records, each ended by NUL: "T<name>" before the temporary of
// <name> is made, "C" once every temporary is written.
constexpr std::string_view kJournalHeader{"VIREONIX-COMMIT 1\0", 18};
constexpr char kTempRecord = 'T';
constexpr char kCommitRecord = 'C';
// Larger than any journal a run writes (a few names).
constexpr off_t kMaxJournalBytes = 1 << 20;
constexpr std::size_t kMaxNameBytes = 255;

std::string Reason(int error) { return std::strerror(error); }

// The process number of a journal's name, or 0 when the name is not one of a journal.
pid_t JournalPid(std::string_view name) {
  if (name.substr(0, kJournalPrefix.size()) != kJournalPrefix) return 0;
  const std::string_view digits = name.substr(kJournalPrefix.size());
  if (digits.empty() || digits.size() > 9 || digits[0] == '0') return 0;
  pid_t pid = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return 0;
    pid = pid * 10 + (c - '0');
  }
  return pid;
}

// A journal of this process is never one of a living set: sets of one process on one folder
// never overlap, and the lock is taken before the folder is recovered.
bool ProcessGone(pid_t pid) { return pid == ::getpid() || (::kill(pid, 0) != 0 && errno == ESRCH); }

bool PlainName(std::string_view name) {
  return !name.empty() && name.size() <= kMaxNameBytes && name != "." && name != ".." &&
         name.find('/') == std::string_view::npos;
}

// A regular file (not a link) owned by the user running the command.
bool OwnRegularFile(const fs::path& path, off_t* size = nullptr) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid())
    return false;
  if (size != nullptr) *size = st.st_size;
  return true;
}

// Reads a journal as this command writes it; false when it is anything else.
bool ReadJournal(const fs::path& path, CommitJournal& journal) {
  off_t size = 0;
  if (!OwnRegularFile(path, &size) || size > kMaxJournalBytes) return false;
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  std::string text(static_cast<std::size_t>(size), '\0');
  std::size_t got = 0;
  while (got < text.size()) {
    const ssize_t n = ::read(fd, text.data() + got, text.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  text.resize(got);
  return ParseCommitJournal(text, journal);
}

// Appends one record in one write; the system's error number, or 0.
int Append(int fd, std::string_view bytes) {
  for (;;) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    return static_cast<std::size_t>(n) == bytes.size() ? 0 : ENOSPC;
  }
}

}  // namespace

bool ParseCommitJournal(std::string_view text, CommitJournal& journal) {
  journal = CommitJournal();
  if (text.substr(0, kJournalHeader.size()) != kJournalHeader) return false;
  std::size_t at = kJournalHeader.size();
  while (at < text.size()) {
    const std::size_t end = text.find('\0', at);
    // A record cut short: the run died while appending it, before it made that temporary.
    if (end == std::string_view::npos) return !journal.committed;
    const std::string_view record = text.substr(at, end - at);
    if (journal.committed) return false;  // nothing follows the commit mark
    if (record.size() == 1 && record[0] == kCommitRecord) {
      journal.committed = true;
    } else if (!record.empty() && record[0] == kTempRecord && PlainName(record.substr(1))) {
      journal.names.emplace_back(record.substr(1));
    } else {
      return false;
    }
    at = end + 1;
  }
  return true;
}

std::vector<std::string> RecoverFolder(const fs::path& dir) {
  std::vector<std::string> ignored;
  std::error_code ec;
  std::vector<std::pair<fs::path, pid_t>> journals;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const pid_t pid = JournalPid(it->path().filename().native());
    if (pid > 0 && ProcessGone(pid)) journals.emplace_back(it->path(), pid);
  }
  for (const auto& [path, pid] : journals) {
    CommitJournal journal;
    if (!ReadJournal(path, journal)) {
      ignored.push_back(path.string() + " is not a journal this command wrote; left as it is");
      continue;
    }
    const std::string mark = ".tmp-" + std::to_string(pid);
    for (const std::string& name : journal.names) {
      const fs::path temp = dir / (name + mark);
      if (!OwnRegularFile(temp)) continue;
      if (journal.committed)
        ::rename(temp.c_str(), (dir / name).c_str());
      else
        ::unlink(temp.c_str());
    }
    ::unlink(path.c_str());
  }
  return ignored;
}

struct ResultSet::LockedFolder {
  fs::path dir;
  std::string key;  // the folder's full path, links resolved
  int lock = -1;
  int journal = -1;
  fs::path journalPath;

  ~LockedFolder() {
    if (journal >= 0) ::close(journal);
    if (lock >= 0) ::close(lock);
  }
};

ResultSet::ResultSet(fs::path dir) : dir_(std::move(dir)) {
  if (dir_.empty()) dir_ = ".";
  std::error_code ec;
  fs::create_directories(dir_, ec);
  if (ec) throw JobError("cannot create the folder " + dir_.string() + ": " + ec.message());
  try {
    Use(dir_);
  } catch (const std::system_error& e) {
    throw JobError("cannot lock the folder " + dir_.string() + ": " + Reason(e.code().value()));
  }
}

ResultSet::LockedFolder& ResultSet::Use(const fs::path& dir) {
  std::error_code ec;
  std::string key = fs::weakly_canonical(fs::absolute(dir, ec), ec).string();
  for (const auto& folder : folders_)
    if (folder->key == key) return *folder;
  auto folder = std::make_unique<LockedFolder>();
  folder->dir = dir;
  folder->key = std::move(key);
  folder->lock = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder->lock < 0) throw std::system_error(errno, std::generic_category());
  while (::flock(folder->lock, LOCK_EX) != 0) {
    if (errno != EINTR) throw std::system_error(errno, std::generic_category());
  }
  for (const std::string& line : RecoverFolder(dir)) std::cerr << "vireonix: " << line << "\n";
  folder->journalPath = dir / (std::string(kJournalPrefix) + std::to_string(::getpid()));
  folders_.push_back(std::move(folder));
  return *folders_.back();
}

ResultSet::~ResultSet() {
  files_.clear();  // removes what was not renamed
  for (const auto& folder : folders_) {
    if (folder->journal < 0) continue;
    ::close(folder->journal);
    folder->journal = -1;
    if (!committing_) ::unlink(folder->journalPath.c_str());
  }
}

PendingFile& ResultSet::Prepare(const fs::path& target) {
  for (const auto& file : files_)
    if (SameOutputFile(file->Target(), target))
      throw UsageError(file->Target().string() + " and " + target.string() + " name one file");
  auto file = std::make_unique<PendingFile>(target);
  if (!file->Direct()) {
    fs::path dir = file->Final().parent_path();
    if (dir.empty()) dir = ".";
    LockedFolder* folder = nullptr;
    try {
      folder = &Use(dir);
    } catch (const std::system_error& e) {
      throw JobError("cannot write " + target.string() + ": " + Reason(e.code().value()));
    }
    if (folder->journal < 0) {
      folder->journal =
          ::open(folder->journalPath.c_str(),
                 O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600);
      if (folder->journal < 0 || Append(folder->journal, kJournalHeader) != 0) {
        const int error = errno;
        throw JobError("cannot write " + target.string() + ": " + Reason(error));
      }
    }
    std::string record(1, kTempRecord);
    record += file->Final().filename().native();
    record += '\0';
    if (const int error = Append(folder->journal, record); error != 0)
      throw JobError("cannot write " + target.string() + ": " + Reason(error));
  }
  files_.push_back(std::move(file));
  return *files_.back();
}

void ResultSet::Add(const fs::path& target, const std::function<void(std::ostream&)>& write) {
  Prepare(target).Write(write);
}

void ResultSet::Add(const fs::path& target, const std::string& contents) {
  Prepare(target).Write([&contents](std::ostream& out) { out << contents; });
}

void ResultSet::Commit() {
  Step(0);
  // Devices and FIFOs first: one that cannot be written leaves the earlier set whole.
  for (std::size_t k = 0; k < files_.size(); ++k) {
    if (!files_[k]->Direct()) continue;
    Step(static_cast<int>(k) + 1);
    files_[k]->Commit();
  }
  for (const auto& folder : folders_) {
    if (folder->journal < 0) continue;
    if (const int error = Append(folder->journal, std::string_view("C\0", 2)); error != 0)
      throw JobError("cannot write " + folder->journalPath.string() + ": " + Reason(error));
  }
  committing_ = true;
  for (std::size_t k = 0; k < files_.size(); ++k) {
    if (files_[k]->Direct()) continue;
    Step(static_cast<int>(k) + 1);
    try {
      files_[k]->Commit();
    } catch (...) {
      // Some files are renamed already: the journals and the temporaries left stay for the next
      // set made on their folders to complete, rather than a mixed set.
      for (std::size_t rest = k; rest < files_.size(); ++rest) files_[rest]->Keep();
      throw;
    }
  }
  Step(static_cast<int>(files_.size()) + 1);
  for (const auto& folder : folders_) {
    if (folder->journal < 0) continue;
    ::close(folder->journal);
    folder->journal = -1;
    ::unlink(folder->journalPath.c_str());
  }
}

void CheckDistinctOutputs(const std::vector<NamedOutput>& outputs) {
  for (std::size_t i = 0; i < outputs.size(); ++i)
    for (std::size_t j = i + 1; j < outputs.size(); ++j)
      if (SameOutputFile(outputs[i].path, outputs[j].path))
        throw UsageError(outputs[i].what + " and " + outputs[j].what + " name one file");
}

}  // namespace Vireonix
