// result_set.cpp — one commit for a run's files: temporaries, a journal, a folder lock.
#include "host/result_set.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string_view>
#include <system_error>

#include "host/cli/analyze_command.h"

namespace Vireonix {

namespace {

constexpr std::string_view kJournalPrefix = ".vireonix-commit-";
constexpr std::string_view kTemporaryMark = ".tmp-";

// The process number that ends `name` after `mark`, or 0 when the name does not end so.
pid_t TrailingPid(std::string_view name, std::string_view mark) {
  const std::size_t at = name.rfind(mark);
  if (at == std::string_view::npos) return 0;
  const std::string_view digits = name.substr(at + mark.size());
  if (digits.empty() || digits.size() > 9) return 0;
  pid_t pid = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return 0;
    pid = pid * 10 + (c - '0');
  }
  return pid;
}

bool ProcessGone(pid_t pid) { return pid > 0 && ::kill(pid, 0) != 0 && errno == ESRCH; }

// The journal of a run that ended during its renames: every temporary still there is renamed
// into place (all of them were written before the journal was).
void CompleteJournal(const std::filesystem::path& journal) {
  std::ifstream in(journal, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::size_t at = 0;
  for (;;) {
    const std::size_t tempEnd = text.find('\0', at);
    if (tempEnd == std::string::npos) break;
    const std::size_t targetEnd = text.find('\0', tempEnd + 1);
    if (targetEnd == std::string::npos) break;
    const std::filesystem::path temp = text.substr(at, tempEnd - at);
    const std::filesystem::path target = text.substr(tempEnd + 1, targetEnd - tempEnd - 1);
    std::error_code ec;
    if (std::filesystem::exists(temp, ec)) std::filesystem::rename(temp, target, ec);
    at = targetEnd + 1;
  }
  std::error_code ec;
  std::filesystem::remove(journal, ec);
}

}  // namespace

void RecoverFolder(const std::filesystem::path& dir) {
  std::error_code ec;
  std::vector<std::filesystem::path> journals, temporaries;
  for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.rfind(kJournalPrefix, 0) == 0 && ProcessGone(TrailingPid(name, kJournalPrefix)) &&
        name.find(kTemporaryMark) == std::string::npos)
      journals.push_back(it->path());
    else if (ProcessGone(TrailingPid(name, kTemporaryMark)))
      temporaries.push_back(it->path());
  }
  for (const auto& journal : journals) CompleteJournal(journal);
  for (const auto& temp : temporaries) std::filesystem::remove(temp, ec);
}

ResultSet::ResultSet(std::filesystem::path dir) : dir_(std::move(dir)) {
  if (dir_.empty()) dir_ = ".";
  std::error_code ec;
  std::filesystem::create_directories(dir_, ec);
  if (ec) throw JobError("cannot create the folder " + dir_.string() + ": " + ec.message());
  lock_ = ::open(dir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (lock_ < 0)
    throw JobError("cannot lock the folder " + dir_.string() + ": " + std::strerror(errno));
  while (::flock(lock_, LOCK_EX) != 0) {
    if (errno == EINTR) continue;
    const int error = errno;
    ::close(lock_);
    throw JobError("cannot lock the folder " + dir_.string() + ": " + std::strerror(error));
  }
  RecoverFolder(dir_);
}

ResultSet::~ResultSet() {
  files_.clear();  // removes what was not renamed
  ::close(lock_);
}

void ResultSet::Add(std::filesystem::path target, const std::function<void(std::ostream&)>& write) {
  files_.push_back(std::make_unique<PendingFile>(std::move(target), write));
}

void ResultSet::Add(std::filesystem::path target, const std::string& contents) {
  files_.push_back(std::make_unique<PendingFile>(std::move(target), contents));
}

void ResultSet::Add(std::unique_ptr<PendingFile> file) { files_.push_back(std::move(file)); }

void ResultSet::Commit() {
  Step(0);
  const std::string pid = std::to_string(::getpid());
  const std::filesystem::path journal = dir_ / (std::string(kJournalPrefix) + pid);
  std::string text;
  for (const auto& file : files_) {
    const std::filesystem::path temp = std::filesystem::absolute(file->Temporary());
    const std::filesystem::path target = std::filesystem::absolute(file->Target());
    ((text += temp.string()) += '\0') += target.string();
    text += '\0';
  }
  {
    // The journal itself appears whole or not at all.
    PendingFile written(journal, text);
    written.Commit();
  }
  for (std::size_t k = 0; k < files_.size(); ++k) {
    Step(static_cast<int>(k) + 1);
    try {
      files_[k]->Commit();
    } catch (...) {
      // Some files are renamed already: the journal and the temporaries left stay for the next
      // set made on the folder to complete, rather than a mixed set.
      for (std::size_t rest = k; rest < files_.size(); ++rest) files_[rest]->Keep();
      throw;
    }
  }
  Step(static_cast<int>(files_.size()) + 1);
  std::error_code ec;
  std::filesystem::remove(journal, ec);
}

}  // namespace Vireonix
