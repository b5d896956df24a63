// result_set.h — the output files of one vireonix run, committed together.
//
// A run's files (loops.tsv, relations.txt, a table, pictures, a macro recording, a document) are
// each written under a temporary name beside its target (PendingFile: "<name>.tmp-<pid>"), and
// renamed into place only once every one is written; when any cannot be written, every
// temporary is removed and every earlier file stays as it was.
//
// The set's folder is locked (flock on the folder itself) from the set's making to its end, so
// two runs into one folder commit one after the other and their files never mix. Before its
// renames, Commit writes a journal into the folder (".vireonix-commit-<pid>": the temporary and
// target of each file) and removes it after them. The next set made on the folder completes the
// journal of a run that no longer exists (its temporaries were all written, so its renames are
// done) and removes the temporaries such a run left without a journal. A run killed at any step
// therefore leaves, once the next run took the folder, either the whole earlier set or the whole
// new one.
#pragma once
#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "host/pending_file.h"

namespace Vireonix {

class ResultSet {
 public:
  // Creates `dir` when missing, waits for its lock, then completes or removes what dead runs
  // left. Throws JobError ("cannot create the folder DIR: reason", "cannot lock the folder DIR:
  // reason").
  explicit ResultSet(std::filesystem::path dir);
  // Removes the temporaries of a set never committed (those a failed commit's journal names
  // stay), and unlocks the folder.
  ~ResultSet();
  ResultSet(const ResultSet&) = delete;
  ResultSet& operator=(const ResultSet&) = delete;

  const std::filesystem::path& Folder() const { return dir_; }

  // Writes a file of the set to its temporary now (a target in another folder is written there,
  // and named in the journal all the same). Throws JobError ("cannot write PATH: reason").
  void Add(std::filesystem::path target, const std::function<void(std::ostream&)>& write);
  void Add(std::filesystem::path target, const std::string& contents);
  // A file written beforehand (on another thread, say) joins the set.
  void Add(std::unique_ptr<PendingFile> file);

  // Renames every file into place, journalled as above. Throws JobError; what it renamed before
  // a failure is completed by the next set made on the folder.
  void Commit();

  // For tests: called at each step of Commit with its number: 0 before the journal is written,
  // k = 1..n before the k-th rename, n + 1 before the journal is removed.
  static inline void (*beforeStep)(int step) = nullptr;

 private:
  void Step(int step) const {
    if (beforeStep != nullptr) beforeStep(step);
  }

  std::filesystem::path dir_;
  int lock_ = -1;
  std::vector<std::unique_ptr<PendingFile>> files_;
};

// Completes the journals and removes the temporaries that runs which no longer exist left in
// `dir` (ResultSet does this under the folder's lock).
void RecoverFolder(const std::filesystem::path& dir);

}  // namespace Vireonix
