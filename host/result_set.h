// result_set.h — the output files of one vireonix run, committed together.
//
// A run's files (loops.tsv, relations.txt, a table, pictures, a macro recording, a document) are
// each written under a temporary name beside its final target (PendingFile: "<name>.tmp-<pid>",
// a symbolic link followed to its target), and renamed into place only once every one is
// written; when any cannot be written, every temporary is removed and every earlier file stays
// as it was. A target that is a device or a FIFO is written directly, after every temporary was
// written and before the first rename. Two outputs of one set naming one file are refused
// (UsageError) before either is written.
//
// Every folder the set writes into is locked (flock on the folder itself) from its first use to
// the set's end, so two runs into one folder commit one after the other and their files never
// mix. Each such folder holds the set's journal while the set lives (".vireonix-commit-<pid>",
// owner-only): before a temporary is made, its target's name is appended to the journal of the
// target's folder; once all are written, a commit mark is appended, then the files are renamed,
// then the journals removed. The first use of a folder by a later set recovers what runs that no
// longer exist left there: a journal with the commit mark is completed (its temporaries still
// there renamed into place), one without it has its temporaries removed. Only a journal of this
// format, owned by the user running the command, whose names are plain file names of that
// folder, is acted on, and only on temporaries "<name>.tmp-<its pid>" owned by the same user;
// any other journal is reported on stderr and left alone, and no other file is touched. A run
// killed at any step therefore leaves, once the next run took the folder, either the whole
// earlier set or the whole new one.
#pragma once
#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "host/pending_file.h"

namespace Vireonix {

class ResultSet {
 public:
  // Creates `dir` when missing, waits for its lock, then recovers what dead runs left. Throws
  // JobError ("cannot create the folder DIR: reason", "cannot lock the folder DIR: reason").
  explicit ResultSet(std::filesystem::path dir);
  // Removes the temporaries of a set never committed (those a failed commit's journal names
  // stay), its journals, and unlocks its folders.
  ~ResultSet();
  ResultSet(const ResultSet&) = delete;
  ResultSet& operator=(const ResultSet&) = delete;

  const std::filesystem::path& Folder() const { return dir_; }

  // A file of the set, journalled but not written yet (its contents may then be written on
  // another thread). A target in another folder is locked and journalled there. Throws
  // UsageError ("A and B name one file") when another file of the set names the same file,
  // JobError when the target cannot be used.
  PendingFile& Prepare(const std::filesystem::path& target);
  // Prepares and writes a file of the set now. Throws JobError ("cannot write PATH: reason").
  void Add(const std::filesystem::path& target, const std::function<void(std::ostream&)>& write);
  void Add(const std::filesystem::path& target, const std::string& contents);

  // Writes the direct targets, then renames every file into place, journalled as above. Throws
  // JobError; what it renamed before a failure is completed by the next set made on the folder.
  void Commit();

  // For tests: called at each step of Commit with its number: 0 before the commit mark is
  // written, k = 1..n before the k-th file is renamed (or written), n + 1 before the journals
  // are removed.
  static inline void (*beforeStep)(int step) = nullptr;

 private:
  struct LockedFolder;
  void Step(int step) const {
    if (beforeStep != nullptr) beforeStep(step);
  }
  LockedFolder& Use(const std::filesystem::path& dir);

  std::filesystem::path dir_;
  std::vector<std::unique_ptr<LockedFolder>> folders_;  // the first is dir_
  std::vector<std::unique_ptr<PendingFile>> files_;
  bool committing_ = false;
};

// What a run's journal says: the names (plain file names of its folder) whose temporaries it made
// or was about to make, and whether it had written them all and begun renaming.
struct CommitJournal {
  std::vector<std::string> names;
  bool committed = false;
};
// Reads a journal's bytes as this command writes them; false (and nothing to act on) for any
// other bytes. A last record cut short is dropped when no commit mark came before it.
bool ParseCommitJournal(std::string_view text, CommitJournal& journal);

// Completes or removes what runs that no longer exist left in `dir` (ResultSet does this under
// the folder's lock). Returns one line for each journal it found and left alone.
std::vector<std::string> RecoverFolder(const std::filesystem::path& dir);

// One output of a run: how the user named it (an option with its value) and the path.
struct NamedOutput {
  std::string what;  // "--table D/loops.tsv", "D/loops.tsv of --out"
  std::filesystem::path path;
};
// Throws UsageError "A and B name one file" for the first two outputs that name one file
// (SameOutputFile): checked before a run writes anything.
void CheckDistinctOutputs(const std::vector<NamedOutput>& outputs);

}  // namespace Vireonix
