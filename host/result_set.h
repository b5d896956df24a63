// result_set.h — the output files of one vireonix run, committed together.
//
// A run's files (loops.tsv, relations.txt, a table, pictures, a macro recording, a document) may
// lie in several folders. Each is written into a new file beside its final target (PendingFile),
// synced, and once every one is written they are put in place one by one, each exchanged with the
// file it replaces, which stays under the temporary's name until all are in place and is then
// removed. When one cannot be put in place (whatever the error), those already in place are put
// back: the run fails with its earlier files as they were. A target that is a device or a FIFO is
// written directly, after every temporary was written and before the first exchange, and cannot
// be put back. Two outputs of one set naming one file are refused (UsageError) before either is
// written.
//
// Every folder the set writes into is locked (flock on the folder, one lock per folder however it
// is reached, told by its device and inode), and all of them are held while the set is put in
// place, so two runs into a folder commit one after the other and their files never mix. Locks
// are waited for only in one order (by device and inode): a folder that comes before one already
// held is only tried, and when another run holds it, the later ones are let go and taken again
// after it. Runs therefore take turns and never wait on each other or on themselves.
//
// Each folder written to holds the set's journal while the set lives (".vireonix-commit-<pid>",
// owner-only, locked with flock by the run until it removes it), naming the set's other folders as
// the set comes to them. Before a temporary is made its name and target are appended to the journal
// of its folder. Once all are written, every journal receives the whole set: every folder of it,
// and for each file of that folder the temporary, the target and both inode numbers. Once every
// journal holds it (synced: the set's commit point), the files are put in place, then every
// journal is marked done, then the old files and the journals are removed. The journals and the
// folders are synced between these steps. A file that cannot be put in place marks every journal
// "back" before the files already in place are put back (but where one was renamed over its old
// file, which then cannot come back, the journals stay for the next run to complete the set).
//
// The first use of a folder by a later set recovers what runs that ended left there (journals no
// run holds, whatever process now has their number), taking the locks of every folder of their
// sets. A set is acted on whole or not at all: when a folder of it cannot be reached, read or
// written (moved away, read-only, or another folder at its path: the journals name each folder
// with its device and inode, and one of another identity is not reached; a journal of an earlier
// run without them is taken by the path), nothing of it is touched in any folder, every journal stays,
// and the later set fails (JobError naming the folder and the reason); the next run that reaches
// every folder finishes it. A set marked done in any journal, or held whole by every journal (past
// its commit point: every file was written and synced), is completed forward (a new file renamed
// over its old one where the file system cannot exchange them); one marked back, or short of its
// commit point, is put back (what can be put back: an old file renamed over is gone). The direction
// is marked in every journal before anything is acted on, so that a recovery killed midway is
// carried on the same way by the next. A file that cannot then be put in place or back (a rename
// or exchange failing, an old file that cannot be removed) stops the recovery there: every journal
// stays, what was done stays done, the later set fails (JobError naming the file and the reason),
// and the next run that can finishes the set the same way. Before anything is acted on, every
// temporary of the set in every folder is checked to be the file the run wrote (by its device,
// inode number, size and modification time as synced, or its bytes where touched since; an
// earlier file set aside likewise as noted; by the inode number alone where a journal of an
// earlier version gives no more; by its kind for a journal of version 1): one deleted or replaced (a copy, a folder, a
// link) keeps the set from going forward, and it is put back whole while every earlier file is
// there (said on stderr), else nothing of it is touched and the later set fails (JobError naming
// the file). A folder holding a journal of the set that is none of the folders its journal names
// by identity (a copy of one, at its path or elsewhere) is refused the same way, the line naming
// the way out: GiveUpSet of that journal settles the copy on its own. A folder of the set that is
// not there (missing, a path that leads to no folder for good, or another folder at its path) may
// be gone for good: the line says so and names the way out, GiveUpSet; one that cannot be opened
// for another reason blocks the set, named with the reason. A folder of the whole set reached with no journal of it while no journal is
// marked counts as another folder (the system gave a new folder the identity of the deleted
// one, or the set was given up there). A journal of the earlier one-folder
// format (version 1) is acted on the same way, as a set of its folder alone: completed (its files
// renamed over the old ones, as its run did) once its run had written them all, and stopped, its
// journal kept, by a folder that cannot be written or a rename that fails. An empty or torn
// journal of a dead run is removed. Each write of a journal seals it (the hash of every byte
// before the seal ends it), so one altered or cut anywhere since does not read: its set is
// refused, nothing of it touched, the line naming the way the set goes (from its journals that
// read) and the commands that leave that journal's folder whole that way, then the give-up that
// settles the rest (commands named only where each, run as named, succeeds: none while a folder
// of the set cannot be reached or written, each such folder named with its reason instead).
// Whatever stands at a journal's name and does not read as one (other bytes, a link, never
// followed, a FIFO, a folder, another user's file) while a temporary of its run of this user lies
// beside it (claimed by no other journal of that run), or while its bytes name the folder as their
// set's or a journal of the set names it, is that run's journal damaged, and refused the same way.
// Only a journal of this format owned by the user running the command, whose names are plain
// file names of its folder, is acted on, and only on the files it names, checked by inode number;
// whatever else is at a journal's name with nothing of a set beside it is reported on stderr and
// left alone, and no other file is touched. A set refused for folders that cannot be reached or
// written names every one, each with its reason. A run killed at any
// point therefore leaves, once the next run took any one of its folders, either the whole earlier
// set or the whole new one in every folder.
//
// SIGHUP, SIGINT and SIGTERM are held while a set lives (SignalHold, pending_file.h): a signal
// before the commit point ends the set as a failure does (its temporaries, journals and the
// folders it made removed, the earlier files in place; a FIFO waited for stops waiting), one after
// it lets the set complete; then the signal ends the process as it would have.
#pragma once
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "host/pending_file.h"

namespace Vireonix {

// The steps of a commit, for tests.
enum class CommitStep {
  kDevice,   // before a direct target is written (index: the file)
  kJournal,  // before the whole set is written into a folder's journal (index: the folder)
  kInstall,  // before a file is put in place (index: the file)
  kDone,     // before a folder's journal is marked done (index: the folder)
  kRemove,   // before a folder's old files and journal are removed (index: the folder)
  // Recovering a dead set (or giving it up), index: the folder, 0 the one recovered from.
  kRecoverMark,    // before each journal is marked with the way the set goes
  kRecoverSettle,  // before each folder's files are put in place or back
  kRecoverRemove,  // before each journal is removed (or marked given up); giving up, the first
                   // folder's last
};

// What giving up an unfinished set did (GiveUpSet).
struct GivenUpSet {
  std::vector<std::string> leftOut;  // its folders that are not there (from the root)
  std::vector<std::string> settled;  // its folders still there, each left whole
  // Its folders there without a journal of the set while no journal says which way it went
  // (settled before, by hand): left as they are.
  std::vector<std::string> unjournalled;
  bool forward = false;  // they hold the set's new files (else the earlier ones)
  bool found = false;    // the journal was of a run that ended, and its set was acted on
  bool before = false;   // the set was given up before in the journal's folder, settled then
  bool kept = false;     // and its journal there stays, for the folders left out
  bool copy = false;     // the journal's folder is a copy of a folder of the set, settled alone
  std::string folder;    // the journal's folder (from the root)
};

struct CommitJournal;

class ResultSet {
 public:
  // Creates `dir` when missing (a failed set removes the folders it created), takes its lock,
  // then recovers what dead runs left. Throws JobError ("cannot create the folder DIR: reason",
  // "cannot lock the folder DIR: reason").
  explicit ResultSet(std::filesystem::path dir);
  // Removes the temporaries of a set never committed and its journals (those of a commit whose
  // undoing failed stay for the next run to complete the undoing), the folders it created, and
  // unlocks its folders.
  ~ResultSet();
  ResultSet(const ResultSet&) = delete;
  ResultSet& operator=(const ResultSet&) = delete;

  const std::filesystem::path& Folder() const { return dir_; }

  // Creates the folder of `file` when missing, as the constructor creates its own. Throws
  // JobError.
  void MakeFolderOf(const std::filesystem::path& file);

  // A file of the set, its temporary made and journalled but not written yet (its contents may
  // then be written on another thread). A target in another folder is locked and journalled
  // there. Throws UsageError ("A and B name one file") when another file of the set names the
  // same file, JobError when the target cannot be used.
  PendingFile& Prepare(const std::filesystem::path& target);
  // Prepares and writes a file of the set now. Throws JobError ("cannot write PATH: reason").
  void Add(const std::filesystem::path& target, const std::function<void(std::ostream&)>& write);
  void Add(const std::filesystem::path& target, const std::string& contents);

  // Writes the direct targets, then puts every file in place, journalled as above. Throws
  // JobError with the earlier files in place (the direct targets excepted).
  void Commit();

  // For tests: called before each step of Commit; what it returns, when not 0, is taken as the
  // system's error number of that step.
  static inline int (*beforeStep)(CommitStep step, int index) = nullptr;
  // For tests: asked for each folder of a dead run's set (its path from the root) before the set
  // is acted on; what it returns, when not 0, is taken as the reason the folder cannot be written.
  static inline int (*reachFolder)(const std::string& folder) = nullptr;
  // For tests: asked before a folder of a dead run's set is opened by its path (from the root);
  // what it returns, when not 0, is taken as the error of that open.
  static inline int (*openFolder)(const std::string& folder) = nullptr;

 private:
  friend std::vector<std::string> RecoverFolder(const std::filesystem::path& dir);
  friend GivenUpSet GiveUpSet(const std::filesystem::path& journal,
                              const std::function<void(const GivenUpSet&)>& said);
  struct LockedFolder;
  // Recovery's lines go to `reports` (stderr when null). The set of the journal `giveUp` of
  // `dir`, when named, is given up: its folders that are not there are left out, and what was
  // done is told in `givenUp`.
  ResultSet(std::filesystem::path dir, std::vector<std::string>* reports, std::string giveUp,
            GivenUpSet* givenUp, std::function<void(const GivenUpSet&)> said = {});
  // Tells what giving up did (once), before its journals go.
  void Said();
  // A folder of the set (open as `fd`), added unlocked unless the set holds it already.
  LockedFolder* Track(int fd, const std::filesystem::path& dir);
  LockedFolder& Use(const std::filesystem::path& dir);
  void Report(const std::string& line);
  void RemoveCreated();
  LockedFolder* Held(dev_t dev, ino_t ino) const;
  void TakeLocks();
  void Settle();
  bool Recover(LockedFolder& folder);
  bool RecoverSet(LockedFolder& folder, const std::string& name, pid_t pid);
  // Gives up the journal `name` of a copy of a folder of a set: the copy settled on its own.
  void SettleCopy(LockedFolder& folder, const std::string& name, const CommitJournal& journal);
  void MakeFolder(const std::filesystem::path& dir);
  int Writable(const LockedFolder& folder) const;
  // Throws JobError when a held signal came: the set, not yet at its commit point, ends.
  static void StopOnSignal();
  int Step(CommitStep step, int index) const {
    return beforeStep != nullptr ? beforeStep(step, index) : 0;
  }

  // Held from the set's making to its end (first made, last gone): a signal ends the commit
  // first.
  SignalHold hold_;
  std::filesystem::path dir_;
  std::vector<std::unique_ptr<LockedFolder>> folders_;
  std::vector<std::unique_ptr<PendingFile>> files_;
  std::vector<LockedFolder*> fileFolders_;  // the folder of each file (none for a direct one)
  std::vector<std::filesystem::path> created_;  // folders this set made, in the order made
  std::vector<std::string>* reports_ = nullptr;
  std::string giveUp_;
  GivenUpSet* givenUp_ = nullptr;
  std::function<void(const GivenUpSet&)> said_;
  bool toldGiveUp_ = false;
  bool keepJournals_ = false;
  bool committed_ = false;
};

// What a run's journal says.
struct CommitJournal {
  int version = 2;
  // Version 1 (one folder): the names whose temporaries "<name>.tmp-<pid>" it made or was about to
  // make, and whether it had written them all and begun renaming.
  std::vector<std::string> names;
  // Version 2: the temporaries it made or was about to make (temporary, target: plain names),
  // and the other folders the set wrote into (from the root) as it came to them.
  std::vector<std::pair<std::string, std::string>> made;
  std::vector<std::string> joined;
  // The set's journal in a folder of it (joined or of the whole set), where it is not the usual
  // ".vireonix-commit-<pid>".
  std::vector<std::pair<std::string, std::string>> journalNames;
  // The identity of a folder of the set (joined or of the whole set), where the journal gives it.
  struct Identity {
    std::string folder;
    std::uint64_t device = 0, inode = 0;
  };
  std::vector<Identity> identities;
  // The whole set, once every file was written: the folders (paths from the root) and this
  // folder's files with their inode numbers (replaced 0: there was no file).
  struct File {
    std::string temporary, target;
    std::uint64_t made = 0, replaced = 0;
    // The new file as written and synced (PendingFile::Stamp), and the file it replaces as noted,
    // where the journal gives them (a journal of an earlier version gives inode numbers alone).
    bool stamped = false;
    PendingFile::Stamp stamp;
    PendingFile::Stamp earlier;  // the file replaced, as noted: its size and time
  };
  std::vector<std::string> folders;
  std::vector<File> files;
  bool committed = false;  // version 1: renaming began; version 2: the whole set is written
  bool done = false;       // the set is complete: every file of it is put in place
  bool back = false;       // the set is put back
  bool givenUp = false;       // the set was given up with folders of it left out, and this
  bool givenForward = false;  // folder settled (with the new files where forward)
  // Version 3: the bytes before its seal and their hash, where a mark written later goes.
  std::size_t contentBytes = 0;
  std::uint64_t contentHash = 0;
};
// Reads a journal's bytes as this command writes them; false (and nothing to act on) for any
// other bytes. A journal of version 3 reads only whole, as sealed by its last write (altered or
// cut anywhere it does not read); one of version 2 does not read where its last record is cut
// short.
bool ParseCommitJournal(std::string_view text, CommitJournal& journal);

// Completes or puts back what runs that ended left in `dir`, as a set made on the folder does. Returns one line for each journal it found and left alone.
std::vector<std::string> RecoverFolder(const std::filesystem::path& dir);

// Gives up the unfinished set of a run that ended, named by its journal in a folder of it (the
// set's folders named there that are gone for good: deleted, or another folder at the path): each
// folder of the set still there is settled as recovery settles it (the new files where every
// journal found holds the whole set or one says it is done, the earlier ones otherwise; the way
// an earlier giving up of the set went, where a journal found says it), without the set's
// temporaries, and the folders that are not there are left out. While a folder is left out, each
// folder settled keeps its journal, marked with the way the set went ("G"), which the recovery of
// the folder left out, once back, follows; once every folder is settled, every journal goes.
// Giving up a journal so marked again keeps it and says the set was given up before. The journal
// of a copy of a folder of the set (none of the folders its journal names by identity) settles
// the copy alone: with the set's new files where its journal holds them all written and synced
// (or marked done or given up forward) and the copy holds each, told by its size and the hash of
// its bytes, else with its earlier files where it holds each; its journal and temporaries go. A folder of the set that is there but cannot
// be written fails it as recovery fails, and so does a file that cannot be put in place or back
// or is not the file the run wrote. Throws JobError ("cannot give up JOURNAL: reason": not there,
// not a journal this command wrote, held by a run still running, said without waiting).
// `said`, when given, is told what was done once every folder is settled and before any journal
// goes (the journal given up last): a give-up killed at any point and run again finishes the same
// way and tells it.
GivenUpSet GiveUpSet(const std::filesystem::path& journal,
                     const std::function<void(const GivenUpSet&)>& said = {});

// One output of a run: how the user named it (an option with its value) and the path.
struct NamedOutput {
  std::string what;  // "--table D/loops.tsv", "D/loops.tsv of --out"
  std::filesystem::path path;
};
// Throws UsageError "A and B name one file" for the first two outputs that name one file
// (SameOutputFile): checked before a run writes anything.
void CheckDistinctOutputs(const std::vector<NamedOutput>& outputs);

}  // namespace Vireonix
