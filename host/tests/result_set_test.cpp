// A run's files committed together: a run killed at any step of its commit, a file that cannot
// be written, and runs racing into one folder all leave either the whole earlier set or the
// whole new one, with no temporary left once the next run took the folder. Recovery touches only
// what a run of this command provably wrote; links, devices and FIFOs are written as what they
// are; two outputs naming one file are refused.
#include "host/result_set.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "host/cli/analyze_command.h"
#include "host/message_text.h"
#include "host/tests/vireonix_process.h"

// After the platform's headers: it defines LOCK_WRITE, a name of the platform's COM.
#include <fcntl.h>

namespace {

namespace fs = std::filesystem;
using Vireonix::ResultSet;

const char* const kNames[] = {"loops.tsv", "relations.txt", "table.csv"};

std::string Contents(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class ResultSetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("vireonix-result-set-" +
            std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" +
            std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    ResultSet::beforeStep = nullptr;
    ResultSet::reachFolder = nullptr;
    ResultSet::openFolder = nullptr;
    Vireonix::PendingFile::refuseExchange = false;
    Vireonix::PendingFile::failRename = nullptr;
    ::alarm(0);
    fs::remove_all(dir_);
  }

  // Writes every file of the set with `tag` and commits.
  void CommitSet(const std::string& tag) {
    ResultSet set(dir_);
    for (const char* name : kNames) set.Add(dir_ / name, tag + " " + name);
    set.Commit();
  }
  // The tag every file of the folder's set carries, or "mixed"; "none" without files.
  std::string SetTag() {
    std::string tag;
    for (const char* name : kNames) {
      if (!fs::exists(dir_ / name)) return tag.empty() ? "none" : "mixed";
      const std::string text = Contents(dir_ / name);
      const std::string mine = text.substr(0, text.find(' '));
      if (text != mine + " " + name || (!tag.empty() && tag != mine)) return "mixed";
      tag = mine;
    }
    return tag;
  }
  std::vector<std::string> Entries() {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }

  // Runs `job(i)` for every case i < `count` in six forked worker processes (a case sets the
  // process's seams, and a folder's run ends its process), the case's folder dir_/case-i removed
  // after it; a case's failure is the text its job returns, empty for none.
  template <class Job>
  void InWorkers(std::size_t count, const Job& job) {
    constexpr std::size_t kWorkers = 6;
    std::vector<pid_t> workers;
    for (std::size_t w = 0; w < kWorkers; ++w) {
      const pid_t worker = ::fork();
      ASSERT_GE(worker, 0);
      if (worker == 0) {
        std::ofstream report(dir_ / ("worker-" + std::to_string(w) + ".txt"));
        for (std::size_t i = w; i < count; i += kWorkers) {
          report << job(i);
          fs::remove_all(dir_ / ("case-" + std::to_string(i)));
        }
        report.close();
        ::_exit(report ? 0 : 1);
      }
      workers.push_back(worker);
    }
    for (std::size_t w = 0; w < kWorkers; ++w) {
      int status = 0;
      ASSERT_EQ(::waitpid(workers[w], &status, 0), workers[w]);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "worker " << w;
      EXPECT_EQ(Contents(dir_ / ("worker-" + std::to_string(w) + ".txt")), "");
    }
  }

  fs::path dir_;
};

int g_killAt = -1;

// The run killed before each step of its commit (the journal, each file put in place, the done
// mark, the removal of the old files): right after, the folder may be half done, but the next
// run completes or puts back what the dead one left, and the set is whole: the old one when it
// died before its journal held the whole set, the new one after (every file was written and
// synced: the set is completed forward).
TEST_F(ResultSetTest, ARunKilledAtEachStepLeavesAWholeSetForTheNextRun) {
  const std::vector<std::pair<Vireonix::CommitStep, int>> steps = {
      {Vireonix::CommitStep::kJournal, 0}, {Vireonix::CommitStep::kInstall, 0},
      {Vireonix::CommitStep::kInstall, 1}, {Vireonix::CommitStep::kInstall, 2},
      {Vireonix::CommitStep::kDone, 0},    {Vireonix::CommitStep::kRemove, 0},
  };
  for (std::size_t step = 0; step < steps.size(); ++step) {
    SCOPED_TRACE("killed before step " + std::to_string(step));
    CommitSet("old");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      g_killAt = static_cast<int>(step);
      static std::vector<std::pair<Vireonix::CommitStep, int>> s_steps;
      s_steps = steps;
      ResultSet::beforeStep = [](Vireonix::CommitStep at, int index) {
        if (s_steps[g_killAt] == std::make_pair(at, index)) ::raise(SIGKILL);
        return 0;
      };
      CommitSet("new");
      ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    { ResultSet next(dir_); }
    EXPECT_EQ(SetTag(), steps[step].first == Vireonix::CommitStep::kJournal ? "old" : "new");
    EXPECT_EQ(Entries(), (std::vector<std::string>{"loops.tsv", "relations.txt", "table.csv"}));
  }
}

// A file that cannot be written (its folder missing) ends the set before any rename: the
// earlier set stays, no temporary is left, and the error names the file and the reason.
TEST_F(ResultSetTest, AFileThatCannotBeWrittenLeavesTheEarlierSet) {
  CommitSet("old");
  fs::create_directories(dir_ / "elsewhere.csv");
  try {
    ResultSet set(dir_);
    set.Add(dir_ / "loops.tsv", "new loops.tsv");
    set.Add(dir_ / "relations.txt", "new relations.txt");
    set.Add(dir_ / "missing" / "table.csv", "new table.csv");
    set.Commit();
    FAIL() << "the set was committed";
  } catch (const Vireonix::JobError& e) {
    EXPECT_EQ(std::string(e.what()), "cannot write " + (dir_ / "missing" / "table.csv").string() +
                                         ": No such file or directory");
  }
  EXPECT_EQ(SetTag(), "old");
  EXPECT_EQ(Entries(),
            (std::vector<std::string>{"elsewhere.csv", "loops.tsv", "relations.txt", "table.csv"}));
}

// A target that is a folder is refused while its file is written, before any rename: renaming
// onto it would fail only after the files before it were replaced.
TEST_F(ResultSetTest, ATargetThatIsAFolderLeavesTheEarlierSet) {
  CommitSet("old");
  fs::create_directories(dir_ / "folder.csv");
  try {
    ResultSet set(dir_);
    set.Add(dir_ / "loops.tsv", "new loops.tsv");
    set.Add(dir_ / "relations.txt", "new relations.txt");
    set.Add(dir_ / "folder.csv", "new folder.csv");
    set.Commit();
    FAIL() << "the set was committed";
  } catch (const Vireonix::JobError& e) {
    EXPECT_EQ(std::string(e.what()),
              "cannot write " + (dir_ / "folder.csv").string() + ": it is a folder");
  }
  EXPECT_EQ(SetTag(), "old");
  EXPECT_EQ(Entries(),
            (std::vector<std::string>{"folder.csv", "loops.tsv", "relations.txt", "table.csv"}));
}

// A rename that fails after others were done (its target turned into a folder meanwhile) puts
// back what was renamed: the run fails, and the earlier set stays through the next run.
TEST_F(ResultSetTest, ARenameFailingMidwayPutsBackTheEarlierSet) {
  CommitSet("old");
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    int code = 0;
    try {
      ResultSet set(dir_);
      for (const char* name : kNames) set.Add(dir_ / name, std::string("new ") + name);
      fs::remove(dir_ / "table.csv");
      fs::create_directory(dir_ / "table.csv");
      set.Commit();
    } catch (const Vireonix::JobError& e) {
      code = std::string(e.what()) ==
                     "cannot write " + (dir_ / "table.csv").string() + ": it is a folder"
                 ? 1
                 : 2;
    }
    ::_exit(code);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1) << "the rename onto the folder failed";
  EXPECT_EQ(Contents(dir_ / "loops.tsv"), "old loops.tsv");
  EXPECT_EQ(Contents(dir_ / "relations.txt"), "old relations.txt");
  fs::remove(dir_ / "table.csv");
  std::ofstream(dir_ / "table.csv") << "old table.csv";
  EXPECT_EQ(Entries(), (std::vector<std::string>{"loops.tsv", "relations.txt", "table.csv"}));
  { ResultSet next(dir_); }
  EXPECT_EQ(SetTag(), "old");
}

// Runs racing into one folder commit one after the other: each finds a whole set under the lock
// before it writes its own, and the last set is whole.
TEST_F(ResultSetTest, RunsRacingIntoOneFolderNeverMixTheirSets) {
  constexpr int kRuns = 4, kCommits = 25;
  std::vector<pid_t> children;
  for (int run = 0; run < kRuns; ++run) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      for (int i = 0; i < kCommits; ++i) {
        ResultSet set(dir_);
        const std::string before = SetTag();
        if (before == "mixed") ::_exit(3);
        const std::string tag = std::to_string(run) + "." + std::to_string(i);
        for (const char* name : kNames) set.Add(dir_ / name, tag + " " + name);
        set.Commit();
      }
      ::_exit(0);
    }
    children.push_back(child);
  }
  for (const pid_t child : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a run found a mixed set";
  }
  const std::string last = SetTag();
  EXPECT_NE(last, "mixed");
  EXPECT_NE(last, "none");
  EXPECT_EQ(Entries().size(), std::size(kNames));
}

// The number of a process that has ended.
pid_t DeadPid() {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ::waitpid(child, nullptr, 0);
  return child;
}

const std::string kHeader3("VIREONIX-COMMIT 3\0", 18);

// A journal's bytes before its seal (the bytes of one not sealed as they are).
std::string Unsealed(const std::string& bytes) {
  return bytes.rfind(kHeader3, 0) == 0 && bytes.size() >= 36 ? bytes.substr(0, bytes.size() - 18)
                                                             : bytes;
}
// A journal's bytes sealed as the run seals them (a journal of another version as it is): the
// hash of its bytes before the seal, in 16 hexadecimal digits.
std::string Sealed(const std::string& content) {
  if (content.rfind(kHeader3, 0) != 0) return content;
  char digits[17];
  std::snprintf(digits, sizeof digits, "%016llx",
                static_cast<unsigned long long>(
                    Vireonix::ContentHash(Vireonix::kContentHashStart, content.data(), content.size())));
  return content + "Z" + digits + std::string(1, '\0');
}

// A set across two folders: D/loops.tsv, D/relations.txt and E/table.csv.
class TwoFolderSetTest : public ResultSetTest {
 protected:
  void SetUp() override {
    ResultSetTest::SetUp();
    fs::create_directories(dir_ / "D");
    fs::create_directories(dir_ / "E");
  }
  static const std::vector<std::string>& Names() {
    static const std::vector<std::string> names = {"D/loops.tsv", "D/relations.txt", "E/table.csv"};
    return names;
  }
  // Writes the set with `tag` (killed after `written` files when that is less than all) and
  // commits it.
  void CommitTwo(const std::string& tag, std::size_t written = 3) {
    ResultSet set(dir_ / "D");
    for (std::size_t k = 0; k < Names().size(); ++k) {
      if (k == written) ::raise(SIGKILL);
      set.Add(dir_ / Names()[k], tag + " " + Names()[k]);
    }
    if (written < Names().size()) ::raise(SIGKILL);
    set.Commit();
  }
  std::string TwoTag() {
    std::string tag;
    for (const std::string& name : Names()) {
      if (!fs::exists(dir_ / name)) return "missing " + name;
      const std::string text = Contents(dir_ / name);
      const std::string mine = text.substr(0, text.find(' '));
      if (text != mine + " " + name || (!tag.empty() && tag != mine)) return "mixed";
      tag = mine;
    }
    return tag;
  }
  std::vector<std::string> In(const char* folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_ / folder))
      names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }
  void ExpectClean(const std::string& only = "") {
    if (only != "E") {
      EXPECT_EQ(In("D"), (std::vector<std::string>{"loops.tsv", "relations.txt"}));
    }
    if (only != "D") {
      EXPECT_EQ(In("E"), (std::vector<std::string>{"table.csv"}));
    }
  }
};

std::vector<std::pair<Vireonix::CommitStep, int>> g_steps;

// Killed after each file written and before each step of the commit (each journal, each file put
// in place, each done mark, each removal), then recovered by the next set made on either folder:
// both folders hold the old set when it died before every journal held the whole set, the new one
// after, and neither folder holds a temporary or a journal (but for what it left in a folder the
// other's journal did not name yet, or no longer, gone with the next set there).
TEST_F(TwoFolderSetTest, KilledAtEachWriteAndRenameTheSetIsWholeFromEitherFolder) {
  using Vireonix::CommitStep;
  struct Kill {
    std::size_t written;  // files written before the kill (3: all, killed in the commit)
    CommitStep step;
    int index;
  };
  std::vector<Kill> kills = {
      {0, CommitStep::kDevice, -1}, {1, CommitStep::kDevice, -1}, {2, CommitStep::kDevice, -1}};
  for (const CommitStep step : {CommitStep::kJournal, CommitStep::kDone, CommitStep::kRemove})
    for (int index : {0, 1}) kills.push_back({3, step, index});
  for (int index : {0, 1, 2}) kills.push_back({3, CommitStep::kInstall, index});
  for (const Kill& kill : kills) {
    for (const char* from : {"D", "E"}) {
      SCOPED_TRACE("written " + std::to_string(kill.written) + ", step " +
                   std::to_string(static_cast<int>(kill.step)) + "." + std::to_string(kill.index) +
                   ", recovered from " + from);
      CommitTwo("old");
      const pid_t child = ::fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        g_steps = {{kill.step, kill.index}};
        ResultSet::beforeStep = [](CommitStep at, int index) {
          if (g_steps[0] == std::make_pair(at, index)) ::raise(SIGKILL);
          return 0;
        };
        CommitTwo("new", kill.written);
        ::_exit(0);
      }
      int status = 0;
      ASSERT_EQ(::waitpid(child, &status, 0), child);
      ASSERT_TRUE(WIFSIGNALED(status));
      { ResultSet next(dir_ / from); }
      const bool installed = kill.written == 3 && kill.step != CommitStep::kDevice &&
                             kill.step != CommitStep::kJournal;
      EXPECT_EQ(TwoTag(), installed ? "new" : "old");
      // Both folders are cleared; but what the dead run left in D before it came to E, or in E
      // after it removed its journal from D (the set complete), is cleared by the next set there.
      const bool apart = kill.step == CommitStep::kRemove || (kill.written < 3 && from[0] == 'E');
      ExpectClean(apart ? from : "");
      { ResultSet other(dir_ / (std::string(from) == "D" ? "E" : "D")); }
      ExpectClean();
    }
  }
}

// The run killed with every file in place (before any done mark, or with one folder's only), then
// the set that recovers it killed between the removal of the two journals: the set that comes
// next, from the other folder, still completes it. With no earlier files (the first run into both
// folders) nothing tells a completed folder from one never begun but the journal.
TEST_F(TwoFolderSetTest, ARecoveryKilledBetweenTwoJournalsLeavesTheSetWhole) {
  using Vireonix::CommitStep;
  for (const bool earlier : {false, true}) {
    for (const int marked : {0, 1}) {
      for (const char* from : {"D", "E"}) {
        SCOPED_TRACE(std::string(earlier ? "over an earlier set" : "first set") + ", killed at " +
                     std::to_string(marked) + " done marks, recovered from " + from);
        for (const char* folder : {"D", "E"})
          for (const auto& e : fs::directory_iterator(dir_ / folder)) fs::remove(e.path());
        if (earlier) CommitTwo("old");
        const pid_t run = ::fork();
        ASSERT_GE(run, 0);
        if (run == 0) {
          g_steps = {{CommitStep::kDone, marked}};
          ResultSet::beforeStep = [](CommitStep at, int index) {
            if (g_steps[0] == std::make_pair(at, index)) ::raise(SIGKILL);
            return 0;
          };
          CommitTwo("new");
          ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(run, &status, 0), run);
        ASSERT_TRUE(WIFSIGNALED(status));
        const pid_t recovery = ::fork();
        ASSERT_GE(recovery, 0);
        if (recovery == 0) {
          ResultSet::beforeStep = [](CommitStep at, int index) {
            if (at == CommitStep::kRecoverRemove && index == 1) ::raise(SIGKILL);
            return 0;
          };
          { ResultSet next(dir_ / from); }
          ::_exit(0);
        }
        ASSERT_EQ(::waitpid(recovery, &status, 0), recovery);
        ASSERT_TRUE(WIFSIGNALED(status));
        { ResultSet next(dir_ / (std::string(from) == "D" ? "E" : "D")); }
        EXPECT_EQ(TwoTag(), "new");
        ExpectClean();
      }
    }
  }
}

// A file that cannot be put in place (any error, at any position, or a journal that cannot be
// written) puts back every file put in place before it: the run fails with the old set in both
// folders, nothing of the failed run is left, and later sets on either folder keep the old set.
TEST_F(TwoFolderSetTest, AFailingRenameAtEachPositionPutsBackTheWholeSet) {
  using Vireonix::CommitStep;
  std::vector<std::pair<CommitStep, int>> failures = {{CommitStep::kJournal, 0},
                                                      {CommitStep::kJournal, 1}};
  for (int index : {0, 1, 2}) failures.push_back({CommitStep::kInstall, index});
  for (const int error : {EPERM, EIO, EXDEV, ENOSPC}) {
    for (const auto& failure : failures) {
      SCOPED_TRACE(std::string(std::strerror(error)) + " at step " +
                   std::to_string(static_cast<int>(failure.first)) + "." +
                   std::to_string(failure.second));
      CommitTwo("old");
      static int s_error;
      s_error = error;
      g_steps = {failure};
      ResultSet::beforeStep = [](CommitStep at, int index) {
        return g_steps[0] == std::make_pair(at, index) ? s_error : 0;
      };
      try {
        CommitTwo("new");
        FAIL() << "the set was committed";
      } catch (const Vireonix::JobError& e) {
        const std::string what = failure.first == CommitStep::kInstall
                                     ? (dir_ / Names()[failure.second]).string()
                                     : (dir_ / (failure.second == 0 ? "D" : "E") /
                                        (".vireonix-commit-" + std::to_string(::getpid())))
                                           .string();
        EXPECT_EQ(std::string(e.what()), "cannot write " + what + ": " + std::strerror(error));
      }
      ResultSet::beforeStep = nullptr;
      EXPECT_EQ(TwoTag(), "old");
      ExpectClean();
      { ResultSet next(dir_ / "E"); }
      { ResultSet next(dir_ / "D"); }
      EXPECT_EQ(TwoTag(), "old");
      ExpectClean();
    }
  }
}

// A file of another at the name the run's journal would take (another user's leftover, a
// recycled process number) is skipped for another name, named in the set's other journals: the
// set commits, and a run killed in its commit is finished whole from either folder, the planted
// files left as they were.
TEST_F(TwoFolderSetTest, AJournalNameTakenByAnothersFileIsSkipped) {
  using Vireonix::CommitStep;
  const auto plant = [this](pid_t pid, const char* folder) {
    std::ofstream(dir_ / folder / (".vireonix-commit-" + std::to_string(pid))) << "someone's notes";
  };
  for (const char* planted : {"D", "E"}) {
    SCOPED_TRACE(std::string("planted in ") + planted);
    plant(::getpid(), planted);
    CommitTwo("old");
    EXPECT_EQ(TwoTag(), "old");
    fs::remove(dir_ / planted / (".vireonix-commit-" + std::to_string(::getpid())));
    ExpectClean();
    for (const char* from : {"D", "E"}) {
      SCOPED_TRACE(std::string("recovered from ") + from);
      const pid_t child = ::fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        plant(::getpid(), planted);
        ResultSet::beforeStep = [](CommitStep at, int index) {
          if (at == CommitStep::kInstall && index == 1) ::raise(SIGKILL);
          return 0;
        };
        CommitTwo("new");
        ::_exit(0);
      }
      int status = 0;
      ASSERT_EQ(::waitpid(child, &status, 0), child);
      ASSERT_TRUE(WIFSIGNALED(status));
      const fs::path foreign = dir_ / planted / (".vireonix-commit-" + std::to_string(child));
      // Reported, the planted file alone, and left.
      for (const char* folder : {from, std::string(from) == "D" ? "E" : "D"})
        for (const std::string& report : Vireonix::RecoverFolder(dir_ / folder))
          EXPECT_EQ(report,
                    foreign.string() + " is not a journal this command wrote; left as it is");
      EXPECT_EQ(TwoTag(), "new");
      EXPECT_EQ(Contents(foreign), "someone's notes");
      fs::remove(foreign);
      ExpectClean();
      CommitTwo("old");
    }
  }
}

// Two sets crossing two folders (one made on D writing into E, the other made on E writing into
// D), each holding its first folder when it asks for the second: both finish, one after the
// other, and never wait on each other for good.
TEST_F(TwoFolderSetTest, CrossingSetsTakeTurns) {
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    int ready[2], go[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(go), 0);
    std::vector<pid_t> children;
    for (const char* first : {"D", "E"}) {
      const pid_t child = ::fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        ::alarm(30);  // a run waiting for good is ended, and the test fails
        const std::string second = std::string(first) == "D" ? "E" : "D";
        const std::string tag = std::string("by") + first;
        ResultSet set(dir_ / first);
        char byte = 0;
        if (::write(ready[1], "r", 1) != 1 || ::read(go[0], &byte, 1) != 1) ::_exit(3);
        set.Add(dir_ / second / "crossed.txt", tag);
        set.Add(dir_ / first / "own.txt", tag);
        set.Commit();
        ::_exit(0);
      }
      children.push_back(child);
    }
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ASSERT_EQ(::write(go[1], "gg", 2), 2);
    for (const pid_t child : children) {
      int status = 0;
      ASSERT_EQ(::waitpid(child, &status, 0), child);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a set waited for good";
    }
    for (int fd : {ready[0], ready[1], go[0], go[1]}) ::close(fd);
    // Each folder's files are of one set or the other, whole.
    EXPECT_EQ(In("D"), (std::vector<std::string>{"crossed.txt", "own.txt"}));
    EXPECT_EQ(In("E"), (std::vector<std::string>{"crossed.txt", "own.txt"}));
  }
}

// One folder reached by two paths (a linked name, and a bind mount where one can be made) is one
// lock: a set writing through both finishes.
TEST_F(TwoFolderSetTest, OneFolderReachedByTwoPathsIsOneLock) {
  fs::create_directory_symlink("D", dir_ / "linked");
  fs::create_directories(dir_ / "bound");
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::alarm(30);
    bool bound =
        ::unshare(CLONE_NEWNS) == 0 &&
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
        ::mount((dir_ / "D").c_str(), (dir_ / "bound").c_str(), nullptr, MS_BIND, nullptr) == 0;
    ResultSet set(dir_ / "D");
    set.Add(dir_ / "linked" / "loops.tsv", "new loops");
    set.Add(dir_ / (bound ? "bound" : "linked") / "relations.txt", "new relations");
    set.Commit();
    ::_exit(bound ? 0 : 4);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "the set waited on itself";
  EXPECT_TRUE(WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == 4);
  EXPECT_EQ(Contents(dir_ / "D" / "loops.tsv"), "new loops");
  EXPECT_EQ(Contents(dir_ / "D" / "relations.txt"), "new relations");
  EXPECT_EQ(In("D"), (std::vector<std::string>{"loops.tsv", "relations.txt"}));
  if (WEXITSTATUS(status) == 4) GTEST_SKIP() << "no bind mount can be made here";
}

// A set over two or three folders (D, E, F), killed after each file written and before each step of
// its commit, with exchanges working or refused (a file system that cannot exchange two files). The
// next set made on each folder while another folder of the dead set cannot be written or is moved
// away (also with an empty folder or a copy of it made at its path: the journals tell a folder by
// its identity) fails, naming that folder, and touches nothing of the dead set in any folder: every
// file and journal stays byte for byte. Once that folder is back, the next set on the same folder
// finishes the dead set whole: the old files when it died before every journal held the whole set,
// the new ones after (forward, also where no exchange was made), and sets on every folder leave no
// temporary or journal. Past the commit point with every folder reached, a rename or exchange of
// the recovery failing at each position (EIO, ENOSPC, EXDEV, EBUSY in turn; with exchanges refused,
// their fallback renames too) stops it there with the file and the reason, every journal staying,
// and the next set finishes the set forward. A journal an earlier run of the one-folder format
// (version 1) left, at each point of its run, is acted on the same way: its folder read-only
// touches nothing once its files were written, a rename of its completion failing (each of the
// four errors, at each position) stops it with its journal kept. The cases run in worker
// processes side by side, each in folders of its own (the syncs of a commit, not the processor,
// take the time).
TEST_F(ResultSetTest, AnUnfinishedSetIsActedOnWholeOrNotAtAll) {
  using Vireonix::CommitStep;
  using Vireonix::PendingFile;
  const std::vector<std::string> allFolders = {"D", "E", "F"};
  const std::vector<std::string> allNames = {"D/loops.tsv", "D/relations.txt", "E/table.csv",
                                             "F/saved.vxdoc"};
  struct Case {
    std::size_t folderCount;  // the set's folders: D and E, or D, E and F
    bool refused;             // exchanges refused
    std::size_t written;      // files written before the kill (all: killed in the commit)
    CommitStep step;
    int index;
    std::size_t from;  // the folder the next set is made on
    bool moved;        // the blocking folder moved away, else not writable
    int failAt = -1;   // else no folder blocks: this rename of the recovery fails
    int replaced = 0;  // moved away and another put at its path: 1 an empty one, 2 a copy
    // A one-folder set (D) of an earlier run's journal (version 1), planted as its run left it:
    // `written` temporaries written (all: committed, its files renamed over the old ones) and
    // `index` of them renamed; the folder read-only or a rename failing.
    bool version1 = false;
    int error = -1;  // the failing rename's error (kRenameErrors), else by its position
  };
  std::vector<Case> cases;
  for (std::size_t written = 1; written <= 2; ++written)
    for (int renamed = 0; renamed <= (written == 2 ? 2 : 0); ++renamed) {
      cases.push_back({1, false, written, CommitStep::kInstall, renamed, 0, false, -1, 0, true});
      if (written == 2)
        for (int failAt = 0; failAt < 2 - renamed; ++failAt)
          for (int error = 0; error < 4; ++error)
            cases.push_back({1, false, written, CommitStep::kInstall, renamed, 0, false, failAt, 0,
                             true, error});
    }
  for (const std::size_t folderCount : {std::size_t{2}, std::size_t{3}}) {
    const std::size_t fileCount = folderCount + 1;
    for (const bool refused : {false, true}) {
      std::vector<std::pair<std::size_t, std::pair<CommitStep, int>>> kills;
      for (std::size_t written = 1; written < fileCount; ++written)
        kills.push_back({written, {CommitStep::kDevice, -1}});
      for (const CommitStep step : {CommitStep::kJournal, CommitStep::kDone, CommitStep::kRemove})
        for (int index = 0; index < static_cast<int>(folderCount); ++index)
          kills.push_back({fileCount, {step, index}});
      for (int index = 0; index < static_cast<int>(fileCount); ++index)
        kills.push_back({fileCount, {CommitStep::kInstall, index}});
      for (const auto& [written, step] : kills)
        for (std::size_t from = 0; from < folderCount; ++from)
          for (const bool moved : {false, true})
            cases.push_back({folderCount, refused, written, step.first, step.second, from, moved});
      // The blocking folder moved away and a new one, empty or a copy of it, made at its path: a
      // folder is the set's by its identity, not its path.
      if (!refused)
        for (const auto& [written, step] : kills)
          for (const int replaced : {1, 2})
            cases.push_back(
                {folderCount, refused, written, step.first, step.second, 0, true, -1, replaced});
      // Past the commit point, every folder reached: a rename or exchange of the recovery fails
      // at each position (an exchange refused counts, its fallback then the next).
      for (const auto& [written, step] : kills)
        if (step.first == CommitStep::kInstall || step.first == CommitStep::kDone ||
            step.first == CommitStep::kRemove)
          for (int failAt = 0; failAt < 4; ++failAt)
            cases.push_back(
                {folderCount, refused, written, step.first, step.second, 0, false, failAt});
    }
  }
  static int s_failAt, s_renames, s_error;
  static constexpr int kRenameErrors[] = {EIO, ENOSPC, EXDEV, EBUSY};
  static std::pair<CommitStep, int> s_step;
  static std::string s_blocked;
  // One case in the folder `base`: what went wrong, one line each.
  const auto run = [&](const Case& c, const fs::path& base) {
    const std::vector<std::string> folders(allFolders.begin(),
                                           allFolders.begin() + static_cast<long>(c.folderCount));
    const std::vector<std::string> names(allNames.begin(),
                                         allNames.begin() + static_cast<long>(c.folderCount + 1));
    std::string wrong;
    const auto expect = [&wrong](bool ok, const std::string& what) {
      if (!ok) wrong += what + "\n";
    };
    const auto commit = [&](const std::string& tag, std::size_t written) {
      ResultSet set(base / "D");
      for (std::size_t k = 0; k < names.size(); ++k) {
        if (k == written) ::raise(SIGKILL);
        set.Add(base / names[k], tag + " " + names[k]);
      }
      set.Commit();
    };
    const auto tree = [&] {
      std::map<std::string, std::string> files;
      for (const std::string& folder : folders)
        for (const auto& e : fs::directory_iterator(base / folder))
          files[folder + "/" + e.path().filename().string()] = Contents(e.path());
      return files;
    };
    const auto tag = [&] {
      std::string all;
      for (const std::string& name : names) {
        const std::string text = Contents(base / name);
        const std::string mine = text.substr(0, text.find(' '));
        if (text != mine + " " + name || (!all.empty() && all != mine)) return std::string("mixed");
        all = mine;
      }
      return all;
    };
    fs::remove_all(base);
    for (const std::string& folder : folders) fs::create_directories(base / folder);
    PendingFile::refuseExchange = c.refused;
    commit("old", names.size());
    const pid_t child = c.version1 ? DeadPid() : ::fork();
    if (c.version1) {
      // What a run of the earlier format left: its temporaries "<name>.tmp-<pid>", the journal
      // naming them (then its commit mark), the first renamed over the old files.
      const std::string mark = ".tmp-" + std::to_string(child);
      std::string journal("VIREONIX-COMMIT 1\0", 18);
      for (std::size_t k = 0; k < c.written; ++k) {
        journal += "T" + fs::path(names[k]).filename().string() + '\0';
        std::ofstream(base / (names[k] + mark)) << "new " + names[k];
      }
      if (c.written == names.size()) journal += std::string("C\0", 2);
      std::ofstream(base / "D" / (".vireonix-commit-" + std::to_string(child)), std::ios::binary)
          << journal;
      for (int k = 0; k < c.index; ++k) fs::rename(base / (names[k] + mark), base / names[k]);
    } else if (child == 0) {
      s_step = {c.step, c.index};
      ResultSet::beforeStep = [](CommitStep at, int index) {
        if (s_step == std::make_pair(at, index)) ::raise(SIGKILL);
        return 0;
      };
      commit("new", c.written);
      ::_exit(0);
    }
    int status = 0;
    expect(
        c.version1 || (child > 0 && ::waitpid(child, &status, 0) == child && WIFSIGNALED(status)),
        "the run was not killed");
    const bool committed = c.written == names.size() && c.step != CommitStep::kDevice &&
                           c.step != CommitStep::kJournal;
    const std::string blocker = folders[(c.from + 1) % folders.size()];
    // Whether the dead set left a journal in the folder the next set is made on that names the
    // blocking folder.
    const std::string blockerPath = fs::weakly_canonical(base / blocker).string();
    bool blocks = false;
    for (const auto& e : fs::directory_iterator(base / folders[c.from]))
      if (e.path().filename().string().rfind(".vireonix-commit-", 0) == 0)
        blocks |= Contents(e.path()).find(blockerPath) != std::string::npos;
    // A journal of version 1 names no folder: its own folder read-only blocks what it put in
    // place (nothing is in place before its commit mark).
    if (c.version1) blocks = committed;
    const auto before = tree();
    const auto journals = [&] {
      std::size_t count = 0;
      for (const auto& entry : tree())
        count += entry.first.find("/.vireonix-commit-") != std::string::npos;
      return count;
    };
    const std::size_t journalsBefore = journals();
    s_blocked = blockerPath;
    if (c.failAt >= 0) {
      blocks = false;
      s_failAt = c.failAt;
      s_error = kRenameErrors[c.error >= 0 ? c.error : c.failAt % 4];
      s_renames = 0;
      PendingFile::failRename = [] { return s_renames++ == s_failAt ? s_error : 0; };
    } else if (c.moved) {
      fs::rename(base / blocker, base / (blocker + ".away"));
      if (c.replaced == 1) fs::create_directory(base / blocker);
      if (c.replaced == 2)
        fs::copy(base / (blocker + ".away"), base / blocker, fs::copy_options::recursive);
    } else {
      ResultSet::reachFolder = [](const std::string& folder) {
        return folder == s_blocked ? EROFS : 0;
      };
    }
    std::string error;
    try {
      ResultSet next(base / folders[c.from]);
    } catch (const Vireonix::JobError& e) {
      error = e.what();
    }
    ResultSet::reachFolder = nullptr;
    PendingFile::failRename = nullptr;
    const bool stopped = c.failAt >= 0 && s_renames > s_failAt;
    // Every rename of a version-1 row's completion is made: the failing one is reached.
    expect(!c.version1 || c.failAt < 0 || stopped, "the failing rename was not made");
    if (c.replaced != 0) {
      // What stands at the blocker's path is not the set's: left as it was made.
      std::map<std::string, std::string> made, now;
      for (const auto& e : fs::directory_iterator(base / (blocker + ".away")))
        if (c.replaced == 2) made[e.path().filename().string()] = Contents(e.path());
      for (const auto& e : fs::directory_iterator(base / blocker))
        now[e.path().filename().string()] = Contents(e.path());
      expect(!blocks || now == made, "the folder in the blocker's place was touched");
      fs::remove_all(base / blocker);
    }
    if (c.moved) fs::rename(base / (blocker + ".away"), base / blocker);
    if (stopped) {
      // Stopped at the failure: every journal stays for the next run.
      expect(error.find(std::string(" cannot be put ") + (committed ? "in place: " : "back: ") +
                        std::strerror(s_error)) != std::string::npos,
             "stopped with \"" + error + "\"");
      expect(journals() == journalsBefore, "a journal was removed");
    } else if (blocks) {
      expect(error.find("its folder " + blockerPath + " cannot be " +
                        (c.replaced != 0 ? "reached: another folder is at its path"
                         : c.moved       ? "reached: No such file or directory"
                                         : "written: Read-only file system")) != std::string::npos,
             "blocked with \"" + error + "\"");
      expect(tree() == before, "the blocked set was touched");
    } else {
      expect(error.empty(), "failed with \"" + error + "\"");
    }
    try {
      { ResultSet next(base / folders[c.from]); }
      for (const std::string& folder : folders) {
        ResultSet next(base / folder);
      }
    } catch (const Vireonix::JobError& e) {
      expect(false, std::string("recovered with \"") + e.what() + "\"");
    }
    expect(tag() == (committed ? "new" : "old"), "the set is " + tag());
    for (const auto& entry : tree())
      expect(std::find(names.begin(), names.end(), entry.first) != names.end(),
             entry.first + " is left");
    PendingFile::refuseExchange = false;
    return wrong;
  };
  InWorkers(cases.size(), [&](std::size_t i) {
    const Case& c = cases[i];
    const std::string wrong = run(c, dir_ / ("case-" + std::to_string(i)));
    if (wrong.empty()) return wrong;
    std::ostringstream line;
    line << c.folderCount << " folders, " << (c.refused ? "no exchange, " : "") << "written "
         << c.written << ", step " << static_cast<int>(c.step) << "." << c.index << ", next set on "
         << allFolders[c.from]
         << (c.failAt >= 0     ? " (rename " + std::to_string(c.failAt) + " fails)"
             : c.replaced == 1 ? " (blocker moved away, an empty folder in its place)"
             : c.replaced == 2 ? " (blocker moved away, a copy in its place)"
             : c.moved         ? " (blocker moved away)"
                               : " (blocker read-only)")
         << (c.version1 ? " (a journal of version 1, " + std::to_string(c.index) + " renamed)"
                        : std::string())
         << ":\n"
         << wrong;
    return line.str();
  });
}

// A set over two or three folders killed at each point of its run (as above, exchanges working or
// refused), then one folder of it gone for good: deleted, or deleted and another made at its path
// (which the system may give the same identity). A set made on D is refused with a line naming
// that folder and the way to give the set up; GiveUpSet on the journal it names leaves that folder
// out and settles every other folder whole (all its files of one set: the new ones where the
// journals found hold the whole set, the earlier ones otherwise; the new ones whenever the run was
// past its commit point) with no journal or temporary left, and sets made on them then go ahead.
// The folder the next set is made on moved elsewhere instead is the set's folder by its identity:
// the set is finished whole from there. Each folder settled keeps one journal, marked with the way
// the set went, and no temporary. The folder left out moved away instead and back later: a set
// made on it, or giving up its own journal, settles it the way the set was given up, and then no
// folder of the set holds a journal or temporary of it.
TEST_F(ResultSetTest, ASetWhoseFolderIsGoneForGoodCanBeGivenUp) {
  using Vireonix::CommitStep;
  using Vireonix::PendingFile;
  const std::vector<std::string> allFolders = {"D", "E", "F"};
  const std::vector<std::string> allNames = {"D/loops.tsv", "D/relations.txt", "E/table.csv",
                                             "F/saved.vxdoc"};
  struct Case {
    std::size_t folderCount;
    bool refused;
    std::size_t written;
    CommitStep step;
    int index;
    std::size_t gone;  // the folder gone for good (E or F)
    int how;  // 0 deleted, 1 deleted and another made at its path, 2 D moved instead, 3 moved away
              // and back after the set was given up, then a set made on it, 4 the same, then
              // its journal given up, 5 replaced by a copy of it (another identity)
  };
  std::vector<Case> cases;
  for (const std::size_t folderCount : {std::size_t{2}, std::size_t{3}}) {
    const std::size_t fileCount = folderCount + 1;
    for (const bool refused : {false, true}) {
      std::vector<std::pair<std::size_t, std::pair<CommitStep, int>>> kills;
      for (std::size_t written = 1; written < fileCount; ++written)
        kills.push_back({written, {CommitStep::kDevice, -1}});
      for (const CommitStep step : {CommitStep::kJournal, CommitStep::kDone, CommitStep::kRemove})
        for (int index = 0; index < static_cast<int>(folderCount); ++index)
          kills.push_back({fileCount, {step, index}});
      for (int index = 0; index < static_cast<int>(fileCount); ++index)
        kills.push_back({fileCount, {CommitStep::kInstall, index}});
      for (const auto& [written, step] : kills) {
        for (std::size_t gone = 1; gone < folderCount; ++gone)
          for (const int how : {0, 1, 3, 4, 5})
            cases.push_back({folderCount, refused, written, step.first, step.second, gone, how});
        cases.push_back({folderCount, refused, written, step.first, step.second, 1, 2});
      }
    }
  }
  static std::pair<CommitStep, int> s_step;
  const auto run = [&](const Case& c, const fs::path& base) {
    const std::vector<std::string> folders(allFolders.begin(),
                                           allFolders.begin() + static_cast<long>(c.folderCount));
    const std::vector<std::string> names(allNames.begin(),
                                         allNames.begin() + static_cast<long>(c.folderCount + 1));
    std::string wrong;
    const auto expect = [&wrong](bool ok, const std::string& what) {
      if (!ok) wrong += what + "\n";
    };
    const auto commit = [&](const std::string& tag, std::size_t written) {
      ResultSet set(base / "D");
      for (std::size_t k = 0; k < names.size(); ++k) {
        if (k == written) ::raise(SIGKILL);
        set.Add(base / names[k], tag + " " + names[k]);
      }
      set.Commit();
    };
    fs::remove_all(base);
    for (const std::string& folder : folders) fs::create_directories(base / folder);
    PendingFile::refuseExchange = c.refused;
    commit("old", names.size());
    const pid_t child = ::fork();
    if (child == 0) {
      s_step = {c.step, c.index};
      ResultSet::beforeStep = [](CommitStep at, int index) {
        if (s_step == std::make_pair(at, index)) ::raise(SIGKILL);
        return 0;
      };
      commit("new", c.written);
      ::_exit(0);
    }
    int status = 0;
    expect(child > 0 && ::waitpid(child, &status, 0) == child && WIFSIGNALED(status),
           "the run was not killed");
    const bool committed = c.written == names.size() && c.step != CommitStep::kDevice &&
                           c.step != CommitStep::kJournal;
    // The tag every file of `folder` carries ("mixed" when they differ).
    const auto tagOf = [&](const std::string& folder, const fs::path& at) {
      std::string all;
      for (const std::string& name : names) {
        if (name.rfind(folder + "/", 0) != 0) continue;
        const fs::path file = at / fs::path(name).filename();
        const std::string text = Contents(file);
        const std::string mine = text.substr(0, text.find(' '));
        if (text != mine + " " + name || (!all.empty() && all != mine)) return std::string("mixed");
        all = mine;
      }
      return all;
    };
    const auto count = [&](const fs::path& at, bool journals) {
      std::size_t count = 0;
      for (const auto& e : fs::directory_iterator(at)) {
        const std::string name = e.path().filename().string();
        count += name.find(".tmp-") != std::string::npos ||
                 (journals && name.rfind(".vireonix-commit-", 0) == 0);
      }
      return count;
    };
    const auto leftovers = [&](const fs::path& at) { return count(at, true); };
    if (c.how == 2) {
      // D moved, holding the dead set's journal: the set is finished from there, whole in every
      // folder. (Without it, the other folders' journals name D by a path that is gone.)
      if (leftovers(base / "D") == 0) return wrong;
      fs::rename(base / "D", base / "D.moved");
      try {
        { ResultSet next(base / "D.moved"); }
        for (const std::string& folder : folders) {
          if (folder != "D") ResultSet next(base / folder);
        }
      } catch (const Vireonix::JobError& e) {
        expect(false, std::string("refused with \"") + e.what() + "\"");
      }
      const std::string want = committed ? "new" : "old";
      expect(tagOf("D", base / "D.moved") == want, "D.moved holds " + tagOf("D", base / "D.moved"));
      for (const std::string& folder : folders)
        if (folder != "D")
          expect(tagOf(folder, base / folder) == want,
                 folder + " holds " + tagOf(folder, base / folder));
      expect(leftovers(base / "D.moved") == 0, "D.moved holds leftovers");
      PendingFile::refuseExchange = false;
      return wrong;
    }
    // The folders the dead set reached: those of the files it began.
    std::vector<std::string> reached;
    for (std::size_t k = 0; k < c.written; ++k) {
      const std::string folder = names[k].substr(0, names[k].find('/'));
      if (std::find(reached.begin(), reached.end(), folder) == reached.end())
        reached.push_back(folder);
    }
    const std::string goneFolder = folders[c.gone];
    const std::string gonePath = fs::weakly_canonical(base / goneFolder).string();
    // The set cannot be finished when the gone folder was reached and another still holds a
    // journal of it.
    bool blocks = false;
    for (const std::string& folder : reached)
      blocks |= folder != goneFolder && leftovers(base / folder) != 0;
    blocks &= std::find(reached.begin(), reached.end(), goneFolder) != reached.end();
    // A folder put at the path is made while the gone one still exists, so that it can not take
    // its inode number once that is removed (a freed number may be handed out again at once).
    if (c.how == 3 || c.how == 4)
      fs::rename(base / goneFolder, base / "away");
    else if (c.how == 5)
      fs::copy(base / goneFolder, base / "copy", fs::copy_options::recursive);
    else if (c.how == 1)
      fs::create_directory(base / "fresh");
    if (c.how != 3 && c.how != 4) fs::remove_all(base / goneFolder);
    if (c.how == 5) fs::rename(base / "copy", base / goneFolder);
    // What the copy holds: never touched.
    const auto snapshot = [&] {
      std::map<std::string, std::string> files;
      for (const auto& e : fs::directory_iterator(base / goneFolder))
        files[e.path().filename().string()] = Contents(e.path());
      return files;
    };
    std::map<std::string, std::string> copied;
    if (c.how == 5) copied = snapshot();
    if (c.how == 1) fs::rename(base / "fresh", base / goneFolder);
    // A set made on each folder still there: one refused gives the set up as its line says, and
    // is made again.
    bool gaveUp = false, forward = false;
    for (const std::string& folder : folders) {
      if (folder == goneFolder) continue;
      for (int attempt = 0; attempt < 2; ++attempt) {
        std::string error;
        try {
          ResultSet next(base / folder);
          break;
        } catch (const Vireonix::JobError& e) {
          error = e.what();
        }
        if (attempt == 1 || gaveUp) {
          expect(false, "a set on " + folder + " failed: " + error);
          break;
        }
        expect(error.find("its folder " + gonePath + " cannot be reached: ") != std::string::npos &&
                   error.find("gone for good the set can never be finished") != std::string::npos,
               "refused with \"" + error + "\"");
        const std::string head = "\"vireonix give-up ";
        const std::size_t at = error.find(head);
        if (at == std::string::npos) break;
        const std::size_t end = error.find('"', at + 1);
        const std::string journal = error.substr(at + head.size(), end - at - head.size());
        try {
          const Vireonix::GivenUpSet given = Vireonix::GiveUpSet(journal);
          expect(given.found, "nothing was given up");
          expect(given.leftOut == std::vector<std::string>{gonePath}, "left out the wrong folders");
          expect(given.settled.size() == reached.size() - 1, "settled the wrong folders");
          expect(!committed || given.forward, "past the commit point, put back");
          forward = given.forward;
          gaveUp = true;
        } catch (const Vireonix::JobError& e) {
          expect(false, std::string("give-up failed: ") + e.what());
          break;
        }
      }
    }
    // (A folder made at the path may be given the deleted one's identity by the system: then it
    // is taken for the set's, which holds no journal of it there, and the others are settled as
    // when given up.)
    expect(gaveUp == blocks || (c.how == 1 && !gaveUp), blocks ? "never refused" : "refused");
    // Every folder still there whole: the set's new files or the earlier ones as given up, else
    // as the set was finished.
    const std::string want = (gaveUp ? forward : committed) ? "new" : "old";
    for (const std::string& folder : folders) {
      if (folder == goneFolder) continue;
      expect(tagOf(folder, base / folder) == want,
             folder + " holds " + tagOf(folder, base / folder) + ", not " + want);
      expect(count(base / folder, false) == 0, folder + " holds temporaries at the end");
      expect(leftovers(base / folder) <= (gaveUp ? 1u : 0u),
             folder + " holds leftovers at the end");
    }
    if (c.how == 5) {
      // The copy holding the set's journal, where the journal names its folder's identity (the
      // whole set was in it), is not the set's folder: a set made on it is refused with one line
      // that says so and names the way out, and nothing in it is touched. Giving up the journal
      // it names settles the copy on its own, with the set's new files (its journal says every
      // one was written and synced, and the copy holds them), its journal and temporaries gone,
      // and nothing of the other folders touched; then a set made on it goes ahead. A journal
      // without it takes the copy for the folder, and the copy is settled the way the set went.
      std::string journal;
      for (const auto& e : fs::directory_iterator(base / goneFolder))
        if (e.path().filename().string().rfind(".vireonix-commit-", 0) == 0) journal = e.path();
      std::string error;
      try {
        if (!journal.empty()) ResultSet next(base / goneFolder);
      } catch (const Vireonix::JobError& e) {
        error = e.what();
      }
      if (journal.empty()) {
        // Nothing of the set in the copy.
      } else if (error.empty()) {
        expect(tagOf(goneFolder, base / goneFolder) == want,
               "the copy holds " + tagOf(goneFolder, base / goneFolder) + ", not " + want);
        for (const std::string& folder : folders)
          expect(leftovers(base / folder) == 0, "the copy settled, " + folder + " holds leftovers");
      } else {
        const std::string advice = "\"vireonix give-up " + journal + "\" settles this folder on "
                                   "its own";
        expect(error.find("its folder " + gonePath + " is another folder than the set's") !=
                       std::string::npos &&
                   error.find(advice) != std::string::npos,
               "a set made on the copy not refused with the way out: \"" + error + "\"");
        expect(snapshot() == copied, "the copy was touched");
        std::map<std::string, std::map<std::string, std::string>> others;
        const auto otherFolders = [&] {
          std::map<std::string, std::map<std::string, std::string>> all;
          for (const std::string& folder : folders)
            if (folder != goneFolder)
              for (const auto& e : fs::directory_iterator(base / folder))
                all[folder][e.path().filename().string()] = Contents(e.path());
          return all;
        };
        others = otherFolders();
        try {
          const Vireonix::GivenUpSet given = Vireonix::GiveUpSet(journal);
          expect(given.found && given.copy && given.forward &&
                     given.settled == std::vector<std::string>{gonePath} && given.leftOut.empty(),
                 "the copy given up is not told settled on its own with the new files");
        } catch (const Vireonix::JobError& e) {
          expect(false, std::string("giving up the copy failed: ") + e.what());
        }
        expect(tagOf(goneFolder, base / goneFolder) == "new",
               "the copy given up holds " + tagOf(goneFolder, base / goneFolder));
        expect(count(base / goneFolder, true) == 0, "the copy given up holds leftovers");
        expect(otherFolders() == others, "giving up the copy touched the set's other folders");
        try {
          ResultSet next(base / goneFolder);
        } catch (const Vireonix::JobError& e) {
          expect(false, std::string("the copy given up, a set made on it failed: ") + e.what());
        }
      }
    }
    if (c.how == 3 || c.how == 4) {
      // The folder left out comes back: settled the way the set went, by a set made on it or by
      // giving up its journal, and then the set is gone from every folder.
      fs::rename(base / "away", base / goneFolder);
      std::string journal;
      for (const auto& e : fs::directory_iterator(base / goneFolder))
        if (e.path().filename().string().rfind(".vireonix-commit-", 0) == 0) journal = e.path();
      try {
        if (c.how == 4 && !journal.empty())
          Vireonix::GiveUpSet(journal);
        else
          ResultSet next(base / goneFolder);
        for (const std::string& folder : folders) ResultSet next(base / folder);
      } catch (const Vireonix::JobError& e) {
        expect(false, std::string("back, refused with \"") + e.what() + "\"");
      }
      for (const std::string& folder : folders) {
        expect(tagOf(folder, base / folder) == want,
               "back, " + folder + " holds " + tagOf(folder, base / folder) + ", not " + want);
        expect(leftovers(base / folder) == 0, "back, " + folder + " holds leftovers");
      }
    }
    if (c.how == 1)
      expect(fs::is_empty(base / goneFolder), "the folder made at the path was touched");
    PendingFile::refuseExchange = false;
    return wrong;
  };
  InWorkers(cases.size(), [&](std::size_t i) {
    const Case& c = cases[i];
    const std::string wrong = run(c, dir_ / ("case-" + std::to_string(i)));
    if (wrong.empty()) return wrong;
    std::ostringstream line;
    line << c.folderCount << " folders, " << (c.refused ? "no exchange, " : "") << "written "
         << c.written << ", step " << static_cast<int>(c.step) << "." << c.index << ", "
         << (c.how == 2 ? std::string("D moved")
                        : allFolders[c.gone] + (c.how == 1   ? " replaced"
                                                : c.how == 3 ? " away and back, run"
                                                : c.how == 4 ? " away and back, given up"
                                                : c.how == 5 ? " replaced by a copy"
                                                             : " deleted"))
         << ":\n"
         << wrong;
    return line.str();
  });
}

// A set over two or three folders killed at each point of putting its files in place (exchanges
// working or refused), then one temporary of it deleted or replaced by a copy, a folder or a link
// to a file of the same bytes before the next set is made on D. A temporary still holding a new
// file is not what the run wrote: the set is put back whole (one line names the file) while
// every earlier file is still there, and otherwise nothing of it is touched, every journal kept,
// and the recovery fails naming the file. A temporary holding an earlier file the run set aside
// is not needed: the set is completed, and what was put at that name is left (and said) unless
// it was deleted.
TEST_F(ResultSetTest, ATemporaryDeletedOrReplacedBeforeRecoveryNeverMixesTheSet) {
  using Vireonix::CommitStep;
  using Vireonix::PendingFile;
  const std::vector<std::string> allFolders = {"D", "E", "F"};
  const std::vector<std::string> allNames = {"D/loops.tsv", "D/relations.txt", "E/table.csv",
                                             "F/saved.vxdoc"};
  enum Tamper { kDeleted, kCopy, kFolder, kLink };
  struct Case {
    std::size_t folderCount;
    bool refused;
    CommitStep step;
    int index;
    std::size_t file;  // the file whose temporary is tampered with
    Tamper tamper;
  };
  std::vector<Case> cases;
  for (const std::size_t folderCount : {std::size_t{2}, std::size_t{3}}) {
    const std::size_t fileCount = folderCount + 1;
    for (const bool refused : {false, true}) {
      std::vector<std::pair<CommitStep, int>> kills = {{CommitStep::kDone, 0}};
      for (int index = 0; index < static_cast<int>(fileCount); ++index)
        kills.push_back({CommitStep::kInstall, index});
      for (const auto& [step, index] : kills)
        for (std::size_t file = 0; file < fileCount; ++file)
          for (const Tamper tamper : {kDeleted, kCopy, kFolder, kLink}) {
            // Renamed over its earlier file, the temporary is gone: nothing to copy (and a file
            // made at its name may be given the earlier file's inode number).
            const bool renamedOver = refused && (step == CommitStep::kDone ||
                                                 static_cast<int>(file) < index);
            if (tamper != kCopy || !renamedOver)
              cases.push_back({folderCount, refused, step, index, file, tamper});
          }
    }
  }
  static std::pair<CommitStep, int> s_step;
  const auto run = [&](const Case& c, const fs::path& base) {
    const std::vector<std::string> folders(allFolders.begin(),
                                           allFolders.begin() + static_cast<long>(c.folderCount));
    const std::vector<std::string> names(allNames.begin(),
                                         allNames.begin() + static_cast<long>(c.folderCount + 1));
    std::string wrong;
    const auto expect = [&wrong](bool ok, const std::string& what) {
      if (!ok) wrong += what + "\n";
    };
    const auto commit = [&](const std::string& tag) {
      ResultSet set(base / "D");
      for (const std::string& name : names) set.Add(base / name, tag + " " + name);
      set.Commit();
    };
    fs::remove_all(base);
    for (const std::string& folder : folders) fs::create_directories(base / folder);
    PendingFile::refuseExchange = c.refused;
    commit("old");
    const pid_t child = ::fork();
    if (child == 0) {
      s_step = {c.step, c.index};
      ResultSet::beforeStep = [](CommitStep at, int index) {
        if (s_step == std::make_pair(at, index)) ::raise(SIGKILL);
        return 0;
      };
      commit("new");
      ::_exit(0);
    }
    int status = 0;
    expect(child > 0 && ::waitpid(child, &status, 0) == child && WIFSIGNALED(status),
           "the run was not killed");
    // The tampered temporary, and whether the run had put its file in place (the temporary then
    // holds the earlier file, or nothing where the new one was renamed over it).
    const fs::path temporary =
        base / (names[c.file] + ".tmp-" + std::to_string(child));
    const bool placed = c.step == CommitStep::kDone || static_cast<int>(c.file) < c.index;
    const std::string bytes = fs::exists(temporary) ? Contents(temporary) : "copy";
    if (c.tamper == kCopy) {
      std::ofstream(base / "copy", std::ios::binary) << bytes;
      fs::rename(base / "copy", temporary);
    } else {
      fs::remove(temporary);
      if (c.tamper == kFolder) fs::create_directory(temporary);
      if (c.tamper == kLink) {
        std::ofstream(base / "outside", std::ios::binary) << bytes;
        fs::create_symlink(base / "outside", temporary);
      }
    }
    const auto tagOf = [&](const std::string& folder) {
      std::string all;
      for (const std::string& name : names) {
        if (name.rfind(folder + "/", 0) != 0) continue;
        const std::string text = Contents(base / name);
        const std::string mine = text.substr(0, text.find(' '));
        if (text != mine + " " + name || (!all.empty() && all != mine)) return std::string("mixed");
        all = mine;
      }
      return all;
    };
    const auto count = [&](const std::string& prefix, bool temporaries) {
      std::size_t count = 0;
      for (const std::string& folder : folders)
        for (const auto& e : fs::directory_iterator(base / folder)) {
          const std::string name = e.path().filename().string();
          count += temporaries ? name.find(".tmp-") != std::string::npos
                               : name.rfind(prefix, 0) == 0;
        }
      return count;
    };
    const std::size_t journals = count(".vireonix-commit-", false);
    // Put back while every earlier file is there: exchanged (under its temporary) or not yet
    // replaced.
    const bool backable = !c.refused || c.index == 0 || c.step == CommitStep::kDone;
    std::vector<std::string> said;
    std::string error;
    try {
      said = Vireonix::RecoverFolder(base / "D");
    } catch (const Vireonix::JobError& e) {
      error = e.what();
    }
    const std::string shown = temporary.string();
    if (placed) {
      expect(error.empty(), "refused: " + error);
      for (const std::string& folder : folders)
        expect(tagOf(folder) == "new", folder + " holds " + tagOf(folder) + ", not new");
      const bool left = c.tamper != kDeleted;
      expect(said.size() == (left ? 1u : 0u) &&
                 (!left || said[0].find(shown + " is not the earlier file") != std::string::npos),
             "said " + std::to_string(said.size()) + " lines: " + (said.empty() ? "" : said[0]));
      expect(count("", true) == (left ? 1u : 0u), "temporaries left");
      expect(count(".vireonix-commit-", false) == 0, "journals left");
    } else if (backable) {
      expect(error.empty(), "refused: " + error);
      for (const std::string& folder : folders)
        expect(tagOf(folder) == "old", folder + " holds " + tagOf(folder) + ", not old");
      expect(said.size() == 1 && said[0].find(shown + " is not the file the run wrote") !=
                                     std::string::npos,
             "said " + std::to_string(said.size()) + " lines: " + (said.empty() ? "" : said[0]));
      const bool left = c.tamper == kFolder || c.tamper == kLink;
      expect(count("", true) == (left ? 1u : 0u), "temporaries left");
      expect(count(".vireonix-commit-", false) == 0, "journals left");
    } else {
      expect(error.find(shown + " is not the file the run wrote") != std::string::npos &&
                 error.find("every journal of it is kept") != std::string::npos,
             "not refused: \"" + error + "\"");
      expect(count(".vireonix-commit-", false) == journals, "journals removed");
      expect(fs::exists(fs::symlink_status(temporary)) == (c.tamper != kDeleted),
             "the tampered temporary was touched");
    }
    PendingFile::refuseExchange = false;
    return wrong;
  };
  InWorkers(cases.size(), [&](std::size_t i) {
    const Case& c = cases[i];
    const std::string wrong = run(c, dir_ / ("case-" + std::to_string(i)));
    if (wrong.empty()) return wrong;
    std::ostringstream line;
    static const char* const kTampers[] = {"deleted", "copied", "a folder", "a link"};
    line << c.folderCount << " folders, " << (c.refused ? "no exchange, " : "") << "step "
         << static_cast<int>(c.step) << "." << c.index << ", temporary of " << allNames[c.file]
         << " " << kTampers[c.tamper] << ":\n"
         << wrong;
    return line.str();
  });
}

// Runs CommitTwo("new") in a child killed before the commit's `step` at `index`; its number.
pid_t KillTwoAt(Vireonix::CommitStep step, int index,
                const std::function<void(const std::string&, std::size_t)>& commit) {
  static std::pair<Vireonix::CommitStep, int> s_at;
  s_at = {step, index};
  const pid_t child = ::fork();
  if (child == 0) {
    ResultSet::beforeStep = [](Vireonix::CommitStep at, int i) {
      if (s_at == std::make_pair(at, i)) ::raise(SIGKILL);
      return 0;
    };
    commit("new", 3);
    ::_exit(0);
  }
  ::waitpid(child, nullptr, 0);
  return child;
}


// Giving up refuses what is not the journal of a run that ended, touching nothing: a name that is
// no journal's, one not there, a journal of other bytes, one a live run holds; and a set with a
// folder that is there but cannot be written fails as a run into it fails.
TEST_F(ResultSetTest, GivingUpRefusesWhatIsNoDeadRunsSet) {
  const std::string dead = std::to_string(DeadPid());
  const std::string header("VIREONIX-COMMIT 2\0", 18);
  fs::create_directories(dir_ / "E");
  const std::string e = fs::weakly_canonical(dir_ / "E").string();
  std::ofstream(dir_ / ("loops.tsv.tmp-" + dead)) << "new";
  std::ofstream(dir_ / "loops.tsv") << "old";
  struct Case {
    const char* what;
    std::string name;   // the journal named
    std::string bytes;  // planted at that name (none when empty)
    bool held = false;
    std::string error;
    bool alone = false;  // no temporary of its run beside it
  };
  const std::string journal = ".vireonix-commit-" + dead;
  const std::string kUnreadable =
      "it does not read (empty, cut short or changed since its run wrote it), so nothing "
      "of its set is settled by it: a run into its folder removes it where its run made nothing "
      "there, else the files of this folder are to be checked by hand and the journal and its "
      "temporaries removed, after which giving up a journal of the set in another folder "
      "settles the rest";
  const std::vector<Case> cases = {
      {"no journal's name", "loops.tsv", "", false,
       "not the journal of a run (.vireonix-commit-PID)"},
      {"not there", journal, "", false,
       "No such file or directory (a set given up is settled once this journal is gone)"},
      {"other bytes, nothing of a set beside them", journal, "VIREONIX-COMMAND", false,
       "it is not a journal this command wrote, and no journal of a set found names it (its "
       "bytes name no folder whose journal names it): nothing of any set was touched; if a run of "
       "yours left it, a run into another folder of that run's set tells the way out, else it is "
       "another's file",
       true},
      // Its run's temporary beside it: the journal of that run's set, damaged.
      {"other bytes beside its run's temporary", journal, "VIREONIX-COMMAND", false, kUnreadable},
      {"held by a live run", journal, header + "Tloops.tsv.tmp-" + dead + "/loops.tsv" + '\0', true,
       "a run that is still running holds it"},
      // Journals that do not read: emptied, cut inside the header, a record changed.
      {"emptied", journal, "", false, kUnreadable},
      {"cut inside its header", journal, header.substr(0, 9), false, kUnreadable},
      {"a record changed", journal, header + "Qloops.tsv.tmp-" + dead + "/loops.tsv" + '\0', false,
       kUnreadable},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (!c.bytes.empty() || std::string(c.what) == "emptied")
      std::ofstream(dir_ / c.name, std::ios::binary) << c.bytes;
    if (c.alone) fs::rename(dir_ / ("loops.tsv.tmp-" + dead), dir_ / "aside");
    int held = -1, folderHeld = -1;
    if (c.held) {
      // As a live run holds them: its journal and its folder's lock (said at once, not waited
      // for; the alarm ends a wait).
      held = ::open((dir_ / c.name).c_str(), O_RDONLY);
      ASSERT_EQ(::flock(held, LOCK_EX), 0);
      folderHeld = ::open(dir_.c_str(), O_RDONLY | O_DIRECTORY);
      ASSERT_EQ(::flock(folderHeld, LOCK_EX), 0);
      ::alarm(20);
    }
    try {
      Vireonix::GiveUpSet(dir_ / c.name);
      ADD_FAILURE() << "given up";
    } catch (const Vireonix::JobError& error) {
      EXPECT_EQ(std::string(error.what()),
                "cannot give up " + (dir_ / c.name).string() + ": " + c.error);
    }
    ::alarm(0);
    if (held >= 0) ::close(held);
    if (folderHeld >= 0) ::close(folderHeld);
    if (c.alone) fs::rename(dir_ / "aside", dir_ / ("loops.tsv.tmp-" + dead));
    EXPECT_EQ(Contents(dir_ / "loops.tsv"), "old");
    EXPECT_EQ(Contents(dir_ / ("loops.tsv.tmp-" + dead)), "new");
    if (c.name == journal && fs::exists(dir_ / c.name)) {
      EXPECT_EQ(Contents(dir_ / c.name), c.bytes);
    }
    if (c.name == journal) fs::remove(dir_ / journal);
  }

  // A set of D and E, killed between its renames; E read-only: refused as a run is, every file
  // kept; once E is writable, given up it is finished whole (E is there).
  fs::create_directories(dir_ / "D");
  const auto commit = [&](const std::string& tag) {
    ResultSet set(dir_ / "D");
    set.Add(dir_ / "D" / "loops.tsv", tag);
    set.Add(dir_ / "E" / "table.csv", tag);
    set.Commit();
  };
  commit("old");
  KillTwoAt(Vireonix::CommitStep::kInstall, 1,
            [&](const std::string& tag, std::size_t) { commit(tag); });
  std::string named;
  for (const auto& entry : fs::directory_iterator(dir_ / "D"))
    if (entry.path().filename().string().rfind(".vireonix-commit-", 0) == 0) named = entry.path();
  ASSERT_FALSE(named.empty());
  static std::string s_readOnly;
  s_readOnly = e;
  ResultSet::reachFolder = [](const std::string& folder) {
    return folder == s_readOnly ? EROFS : 0;
  };
  try {
    Vireonix::GiveUpSet(named);
    ADD_FAILURE() << "given up";
  } catch (const Vireonix::JobError& error) {
    EXPECT_NE(std::string(error.what()).find("its folder " + e + " cannot be written: Read-only"),
              std::string::npos)
        << error.what();
  }
  EXPECT_TRUE(fs::exists(named));
  ResultSet::reachFolder = nullptr;
  const Vireonix::GivenUpSet given = Vireonix::GiveUpSet(named);
  EXPECT_TRUE(given.found);
  EXPECT_TRUE(given.forward);
  EXPECT_TRUE(given.leftOut.empty());
  EXPECT_EQ(given.settled.size(), 2u);
  EXPECT_EQ(Contents(dir_ / "D" / "loops.tsv"), "new");
  EXPECT_EQ(Contents(dir_ / "E" / "table.csv"), "new");
  EXPECT_EQ(fs::directory_iterator(dir_ / "E")->path().filename(), "table.csv");
}

// Every file under the test's folder with its bytes (a link as its target).
std::map<std::string, std::string> TreeOf(const fs::path& root) {
  std::map<std::string, std::string> tree;
  for (const auto& entry : fs::directory_iterator(root)) {
    const std::string name = entry.path().filename().string();
    const fs::file_status st = fs::symlink_status(entry.path());
    if (fs::is_symlink(st)) {
      tree[name] = "-> " + fs::read_symlink(entry.path()).string();
    } else if (fs::is_directory(st)) {
      tree[name] = "folder";
      for (const auto& [inner, what] : TreeOf(entry.path())) tree[name + "/" + inner] = what;
    } else {
      tree[name] = Contents(entry.path());
    }
  }
  return tree;
}

// Past its commit point, a set whose folders both block it (D read-only, and E read-only,
// unreachable for want of permission, or not there) is refused from D with one line naming each
// folder and its reason, in the order the set names them, no give-up advised (it would be refused
// too), and nothing touched; with every folder reached and writable the set is finished whole.
TEST_F(TwoFolderSetTest, EveryFolderThatBlocksASetIsNamed) {
  using Vireonix::CommitStep;
  struct Case {
    const char* what;
    int openE;      // the error of E's open, or 0
    bool readOnlyE;
    const char* saidE;
  };
  const std::vector<Case> cases = {
      {"E read-only", 0, true, "cannot be written: Read-only file system"},
      {"E unreachable", EACCES, false, "cannot be reached: Permission denied"},
      {"E not there", ENOENT, false, "cannot be reached: No such file or directory"},
  };
  static std::string s_d, s_e;
  static int s_openE;
  static bool s_readOnlyE;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const char* folder : {"D", "E"}) fs::remove_all(dir_ / folder);
    for (const char* folder : {"D", "E"}) fs::create_directories(dir_ / folder);
    CommitTwo("old");
    KillTwoAt(CommitStep::kInstall, 1, [this](const std::string& tag, std::size_t n) {
      CommitTwo(tag, n);
    });
    s_d = fs::weakly_canonical(dir_ / "D").string();
    s_e = fs::weakly_canonical(dir_ / "E").string();
    s_openE = c.openE;
    s_readOnlyE = c.readOnlyE;
    ResultSet::reachFolder = [](const std::string& folder) {
      return folder == s_d || (s_readOnlyE && folder == s_e) ? EROFS : 0;
    };
    ResultSet::openFolder = [](const std::string& folder) {
      return folder == s_e ? s_openE : 0;
    };
    const auto before = TreeOf(dir_);
    std::string line;
    try {
      ResultSet next(dir_ / "D");
      ADD_FAILURE() << "acted on";
    } catch (const Vireonix::JobError& error) {
      line = error.what();
    }
    ResultSet::reachFolder = nullptr;
    ResultSet::openFolder = nullptr;
    EXPECT_NE(line.find("its folder " + s_d + " cannot be written: Read-only file system"),
              std::string::npos)
        << line;
    EXPECT_NE(line.find("its folder " + s_e + " " + c.saidE), std::string::npos) << line;
    EXPECT_EQ(line.find("give-up"), std::string::npos) << line;
    EXPECT_NE(line.find("it is finished by the next run that reaches every folder of it"),
              std::string::npos)
        << line;
    EXPECT_EQ(TreeOf(dir_), before);
    { ResultSet next(dir_ / "D"); }
    EXPECT_EQ(TwoTag(), "new");
    ExpectClean();
  }
}

// A folder of a set (E, past the commit point) whose path cannot be opened, for each reason (the
// system's error of the open, from the test's seam; a loop of links made at its path too). A
// reason that says the path leads to no folder (nothing there, a part of it no folder, a loop of
// links, links too long to follow, a stale handle) is a folder that is not there: a set made on
// D is refused with the way to give the set up, which leaves E out and settles D; E, reached
// again, follows. Any other reason (no permission, an I/O error, no memory or descriptors left)
// is of a folder that may be there: refused naming it and the reason, with no such advice, and
// giving the set up fails the same way. Either way a refused set touches nothing.
TEST_F(TwoFolderSetTest, AFolderWhosePathCannotBeOpenedIsGoneOrBlocksByTheReason) {
  using Vireonix::CommitStep;
  struct Case {
    int error;
    bool gone;
    bool link = false;  // a loop of links made at E's path, no seam
  };
  const std::vector<Case> cases = {
      {ENOENT, true},  {ENOTDIR, true}, {ELOOP, true},   {ENAMETOOLONG, true}, {ESTALE, true},
      {ELOOP, true, true}, {EACCES, false}, {EPERM, false}, {EIO, false},   {ENOMEM, false},
      {EMFILE, false}, {ENFILE, false},
  };
  static std::string s_e;
  static int s_error;
  const auto commit = [this](const std::string& tag, std::size_t written) {
    CommitTwo(tag, written);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(std::strerror(c.error)) + (c.link ? " (a loop of links)" : ""));
    fs::remove_all(dir_ / "D");
    fs::remove_all(dir_ / "E");
    fs::create_directories(dir_ / "D");
    fs::create_directories(dir_ / "E");
    CommitTwo("old");
    const pid_t child = KillTwoAt(CommitStep::kInstall, 1, commit);
    const std::string journal =
        (dir_ / "D" / (".vireonix-commit-" + std::to_string(child))).string();
    ASSERT_TRUE(fs::exists(journal));
    s_e = fs::weakly_canonical(dir_ / "E").string();
    s_error = c.error;
    if (c.link) {
      fs::rename(dir_ / "E", dir_ / "E.away");
      fs::create_symlink("E", dir_ / "E");
    } else {
      ResultSet::openFolder = [](const std::string& folder) { return folder == s_e ? s_error : 0; };
    }
    const auto before = TreeOf(dir_);
    // A set made on D, then (for a folder that may be there) giving it up.
    for (int attempt = 0; attempt < (c.gone ? 1 : 2); ++attempt) {
      std::string error;
      try {
        if (attempt == 0) {
          ResultSet next(dir_ / "D");
        } else {
          Vireonix::GiveUpSet(journal);
        }
      } catch (const Vireonix::JobError& e) {
        error = e.what();
      }
      EXPECT_NE(error.find("its folder " + s_e + " cannot be reached: " + std::strerror(c.error)),
                std::string::npos)
          << error;
      EXPECT_EQ(error.find("vireonix give-up") != std::string::npos, c.gone) << error;
      EXPECT_EQ(TreeOf(dir_), before) << "the refused set was touched";
    }
    if (c.gone) {
      const Vireonix::GivenUpSet given = Vireonix::GiveUpSet(journal);
      EXPECT_EQ(given.leftOut, std::vector<std::string>{s_e});
      EXPECT_EQ(given.settled,
                std::vector<std::string>{fs::weakly_canonical(dir_ / "D").string()});
      EXPECT_TRUE(given.forward);
      EXPECT_EQ(Contents(dir_ / "D" / "loops.tsv"), "new D/loops.tsv");
    }
    ResultSet::openFolder = nullptr;
    if (c.link) {
      fs::remove(dir_ / "E");
      fs::rename(dir_ / "E.away", dir_ / "E");
    }
    // E reached again: the set is finished (or E follows the way it was given up), whole.
    { ResultSet next(dir_ / "E"); }
    { ResultSet next(dir_ / "D"); }
    EXPECT_EQ(TwoTag(), "new");
    ExpectClean();
  }
}

// Giving a set up twice: the second call keeps the journal marked with the way the set went (the
// folder left out may only be away) and says the set was given up already, settling nothing
// anew; the folder left out, back, follows it, and then nothing of the set is left to give up.
TEST_F(TwoFolderSetTest, GivingUpASetAgainKeepsTheWayItWent) {
  CommitTwo("old");
  const pid_t child = KillTwoAt(Vireonix::CommitStep::kInstall, 1,
                                [this](const std::string& tag, std::size_t written) {
                                  CommitTwo(tag, written);
                                });
  const fs::path journal = dir_ / "D" / (".vireonix-commit-" + std::to_string(child));
  const std::string d = fs::weakly_canonical(dir_ / "D").string();
  const std::string e = fs::weakly_canonical(dir_ / "E").string();
  fs::rename(dir_ / "E", dir_ / "E.away");
  const Vireonix::GivenUpSet first = Vireonix::GiveUpSet(journal);
  EXPECT_TRUE(first.found);
  EXPECT_FALSE(first.before);
  EXPECT_EQ(first.leftOut, std::vector<std::string>{e});
  EXPECT_EQ(first.settled, std::vector<std::string>{d});
  EXPECT_TRUE(first.forward);
  const std::string marked = Contents(journal);
  for (int again = 0; again < 2; ++again) {
    SCOPED_TRACE("given up again, " + std::to_string(again + 1));
    const Vireonix::GivenUpSet given = Vireonix::GiveUpSet(journal);
    EXPECT_TRUE(given.found && given.before && given.kept && given.forward);
    EXPECT_EQ(given.folder, d);
    EXPECT_EQ(given.leftOut, std::vector<std::string>{e});
    EXPECT_EQ(given.settled, std::vector<std::string>{});
    EXPECT_EQ(Contents(journal), marked);
  }
  { ResultSet next(dir_ / "D"); }
  EXPECT_EQ(Contents(journal), marked);
  fs::rename(dir_ / "E.away", dir_ / "E");
  { ResultSet next(dir_ / "E"); }
  EXPECT_EQ(TwoTag(), "new");
  ExpectClean();
  try {
    Vireonix::GiveUpSet(journal);
    ADD_FAILURE() << "given up once more";
  } catch (const Vireonix::JobError& error) {
    EXPECT_EQ(std::string(error.what()),
              "cannot give up " + journal.string() +
                  ": No such file or directory (a set given up is settled once this journal is "
                  "gone)");
  }
}

// What giving up told, as the command prints it: the folders left out, then those settled.
std::string Told(const Vireonix::GivenUpSet& given) {
  std::string text;
  for (const std::string& folder : given.leftOut) text += "left out " + folder + "\n";
  for (const std::string& folder : given.unjournalled) text += "as it is " + folder + "\n";
  for (const std::string& folder : given.settled)
    text += "settled " + folder + (given.forward ? " new" : " earlier") + "\n";
  if (given.before) text += "before\n";
  return text;
}

// Giving up killed at each of its steps (each journal marked with the way the set goes, each
// folder settled, after it told what it did, between the removal of the journals), with every
// folder there or E away, then given up again: the second giving up finishes the set the same
// way and tells the same folders settled (or that it was given up before), never a folder there
// as left out nor the journal as not there; the set is whole.
TEST_F(TwoFolderSetTest, GivingUpKilledAtEachStepIsFinishedByGivingUpAgain) {
  using Vireonix::CommitStep;
  static std::pair<CommitStep, int> s_kill;
  const std::vector<std::pair<CommitStep, int>> kills = {
      {CommitStep::kRecoverMark, 0},   {CommitStep::kRecoverMark, 1},
      {CommitStep::kRecoverSettle, 0}, {CommitStep::kRecoverSettle, 1},
      {CommitStep::kRecoverRemove, 1}, {CommitStep::kRecoverRemove, 0}};
  const std::string d = fs::weakly_canonical(dir_ / "D").string(),
                    e = fs::weakly_canonical(dir_ / "E").string();
  for (const bool away : {false, true}) {
    for (const auto& kill : kills) {
      SCOPED_TRACE(std::string(away ? "E away" : "every folder there") + ", killed at step " +
                   std::to_string(static_cast<int>(kill.first)) + "." +
                   std::to_string(kill.second));
      for (const char* folder : {"D", "E"})
        for (const auto& entry : fs::directory_iterator(dir_ / folder)) fs::remove(entry.path());
      CommitTwo("old");
      const pid_t run = KillTwoAt(CommitStep::kInstall, 1, [this](const std::string& tag,
                                                                  std::size_t n) {
        CommitTwo(tag, n);
      });
      const fs::path journal = dir_ / "D" / (".vireonix-commit-" + std::to_string(run));
      if (away) fs::rename(dir_ / "E", dir_ / "E.away");
      const fs::path told = dir_ / "told.txt";
      fs::remove(told);
      s_kill = kill;
      const pid_t giving = ::fork();
      ASSERT_GE(giving, 0);
      if (giving == 0) {
        ResultSet::beforeStep = [](CommitStep at, int index) {
          if (std::make_pair(at, index) == s_kill) ::raise(SIGKILL);
          return 0;
        };
        Vireonix::GiveUpSet(journal, [&told](const Vireonix::GivenUpSet& given) {
          std::ofstream(told) << Told(given);
        });
        ::_exit(0);
      }
      int status = 0;
      ASSERT_EQ(::waitpid(giving, &status, 0), giving);
      // A kill at a step this case does not come to (the mark of E, away) lets it end.
      const bool killed = WIFSIGNALED(status);
      std::string again;
      try {
        Vireonix::GiveUpSet(journal, [&again](const Vireonix::GivenUpSet& given) {
          again = Told(given);
        });
      } catch (const Vireonix::JobError& error) {
        ADD_FAILURE() << error.what();
      }
      const bool removedBefore = kill.first == CommitStep::kRecoverRemove;
      if (!away) {
        // Told before its journals went, so told again the same.
        if (removedBefore) {
          EXPECT_EQ(Contents(told), "settled " + d + " new\nsettled " + e + " new\n");
        }
        EXPECT_EQ(again, "settled " + d + " new\nsettled " + e + " new\n");
        EXPECT_FALSE(fs::exists(journal));
        EXPECT_EQ(TwoTag(), "new");
        ExpectClean();
      } else {
        EXPECT_TRUE(again == "left out " + e + "\nsettled " + d + " new\n" ||
                    (!killed && again == "left out " + e + "\nbefore\n"))
            << again;
        EXPECT_TRUE(fs::exists(journal));
        EXPECT_EQ(Contents(dir_ / "D" / "loops.tsv"), "new D/loops.tsv");
        EXPECT_EQ(Contents(dir_ / "D" / "relations.txt"), "new D/relations.txt");
        fs::rename(dir_ / "E.away", dir_ / "E");
        { ResultSet next(dir_ / "E"); }
        EXPECT_EQ(TwoTag(), "new");
        ExpectClean();
      }
    }
  }
}

// The journal's record of a file written, edited as the system may leave it: `edit` gets the
// fields of the temporary's record (temporary, target, inode numbers, then the new file's device,
// size, time and hash).
void EditRecord(const fs::path& journal, const std::string& temporary,
                const std::function<void(std::vector<std::string>&)>& edit) {
  const std::string bytes = Unsealed(Contents(journal));
  std::string edited;
  for (std::size_t at = 0; at < bytes.size();) {
    std::size_t end = bytes.find('\0', at);
    if (end == std::string::npos) end = bytes.size();
    std::string record = bytes.substr(at, end - at);
    if (record.rfind("F" + temporary + "/", 0) == 0) {
      std::vector<std::string> fields;
      std::stringstream in(record.substr(1));
      for (std::string field; std::getline(in, field, '/');) fields.push_back(field);
      edit(fields);
      record = "F";
      for (std::size_t i = 0; i < fields.size(); ++i) record += (i ? "/" : "") + fields[i];
    }
    edited += record + (end < bytes.size() ? std::string(1, '\0') : std::string());
    at = end + 1;
  }
  std::ofstream(journal, std::ios::binary | std::ios::trunc) << Sealed(edited);
}

// A temporary of a set killed between its exchanges (past its commit point), deleted and another
// file made at its name that the system gave its inode number (put in the journal here, as it
// may happen). Of a new file not yet in place: told from the run's file by its device or size, or
// by its time and bytes, the set is put back whole (its earlier files are all there) with a line
// naming it; one holding the run's bytes (touched since, or a copy of its bytes and time) is
// taken as the run's, and the set is completed. Of an earlier file set aside (its new file in
// place): the set is completed, and a file at the temporary's name that is not the earlier one is
// left and said (never removed as the earlier file would be). A journal of the earlier version,
// which tells a file by its inode number alone, is still recovered whole.
TEST_F(TwoFolderSetTest, ATemporaryGivenAnotherFilesInodeNumberIsToldApart) {
  struct Case {
    const char* what;
    bool setAside;      // the temporary of D/loops.tsv (in place), else of E/table.csv (not yet)
    bool flip;          // its first byte changed (other bytes of the same size)
    int size;           // bytes added to the file made at the temporary's name
    long long offset;   // nanoseconds its time differs from the run's file
    bool device;        // the journal's device of the file changed (another file system's)
    bool unstamped;     // the journal's record as the earlier version wrote it
    const char* want;   // the set after the next set made on D
  };
  const std::vector<Case> cases = {
      {"other bytes, another time", false, true, 0, 1, false, false, "old"},
      {"other bytes, another second", false, true, 0, 1000000000, false, false, "old"},
      {"another size", false, false, 1, 0, false, false, "old"},
      {"another device", false, false, 0, 0, true, false, "old"},
      {"its bytes at another time (touched)", false, false, 0, 1, false, false, "new"},
      {"a copy of bytes and time", false, false, 0, 0, false, false, "new"},
      {"the earlier version's record", false, false, 0, 0, false, true, "new"},
      {"set aside, other bytes, another time", true, true, 0, 1, false, false, "new"},
      {"set aside, another size", true, false, 1, 0, false, false, "new"},
      {"set aside, its bytes touched", true, false, 0, 1, false, false, "new"},
  };
  const auto commit = [this](const std::string& tag, std::size_t written) {
    CommitTwo(tag, written);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(dir_ / "D");
    fs::remove_all(dir_ / "E");
    fs::create_directories(dir_ / "D");
    fs::create_directories(dir_ / "E");
    CommitTwo("old");
    const pid_t child = KillTwoAt(Vireonix::CommitStep::kInstall, 1, commit);
    const std::string folder = c.setAside ? "D" : "E";
    const std::string temporary =
        (c.setAside ? "loops.tsv.tmp-" : "table.csv.tmp-") + std::to_string(child);
    const fs::path path = dir_ / folder / temporary;
    const fs::path journal = dir_ / folder / (".vireonix-commit-" + std::to_string(child));
    ASSERT_TRUE(fs::exists(path));
    ASSERT_TRUE(fs::exists(journal));
    struct stat was {};
    ASSERT_EQ(::stat(path.c_str(), &was), 0);
    const std::string bytes = Contents(path);
    ASSERT_FALSE(bytes.empty());
    std::string put = bytes + std::string(static_cast<std::size_t>(c.size), 'x');
    if (c.flip) put[0] = static_cast<char>(put[0] ^ 1);
    fs::remove(path);
    std::ofstream(path, std::ios::binary) << put;
    struct timespec times[2] = {was.st_atim, was.st_mtim};
    times[1].tv_sec += (times[1].tv_nsec + c.offset) / 1000000000;
    times[1].tv_nsec = (times[1].tv_nsec + c.offset) % 1000000000;
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    struct stat made {};
    ASSERT_EQ(::stat(path.c_str(), &made), 0);
    EditRecord(journal, temporary, [&](std::vector<std::string>& fields) {
      ASSERT_EQ(fields.size(), 11u);
      const std::string time = std::to_string(
          static_cast<std::uint64_t>(was.st_mtim.tv_sec) * 1000000000u +
          static_cast<std::uint64_t>(was.st_mtim.tv_nsec));
      EXPECT_EQ(fields[c.setAside ? 3 : 2], std::to_string(was.st_ino));
      EXPECT_EQ(fields[4], std::to_string(was.st_dev));
      EXPECT_EQ(fields[c.setAside ? 8 : 5], std::to_string(was.st_size));
      EXPECT_EQ(fields[c.setAside ? 9 : 6], time);
      fields[c.setAside ? 3 : 2] = std::to_string(made.st_ino);
      if (c.device) fields[4] = std::to_string(was.st_dev + 1);
      if (c.unstamped) fields.resize(4);
    });
    const std::vector<std::string> said = Vireonix::RecoverFolder(dir_ / "D");
    EXPECT_EQ(TwoTag(), c.want);
    if (c.setAside && put != bytes) {
      ASSERT_EQ(said.size(), 1u);
      EXPECT_NE(said[0].find(path.string() + " is not the earlier file the run set aside"),
                std::string::npos)
          << said[0];
      EXPECT_EQ(Contents(path), put);
      fs::remove(path);
    } else if (std::string(c.want) == "old" && !c.setAside) {
      ASSERT_EQ(said.size(), 1u);
      EXPECT_NE(said[0].find(path.string() + " is not the file the run wrote"), std::string::npos)
          << said[0];
    } else {
      EXPECT_EQ(said, std::vector<std::string>{});
    }
    ExpectClean();
  }
}

// An earlier file changed in place at its name (the same inode number) after the run was killed
// between its exchanges, before its new file was put in place: the set is completed, and the
// changed file, set aside, is left under the temporary's name and said, never removed as the
// earlier file the run noted would be.
TEST_F(TwoFolderSetTest, AnEarlierFileChangedAtItsNameIsSetAsideAndKept) {
  CommitTwo("old");
  const pid_t child = KillTwoAt(Vireonix::CommitStep::kInstall, 1,
                                [this](const std::string& tag, std::size_t written) {
                                  CommitTwo(tag, written);
                                });
  std::ofstream(dir_ / "E" / "table.csv", std::ios::app) << " and a line of the user's";
  const fs::path aside = dir_ / "E" / ("table.csv.tmp-" + std::to_string(child));
  const std::vector<std::string> said = Vireonix::RecoverFolder(dir_ / "D");
  EXPECT_EQ(TwoTag(), "new");
  ASSERT_EQ(said.size(), 1u);
  EXPECT_NE(said[0].find(aside.string() + " is not the earlier file the run set aside"),
            std::string::npos)
      << said[0];
  EXPECT_EQ(Contents(aside), "old E/table.csv and a line of the user's");
  fs::remove(aside);
  ExpectClean();
}

// A copy of D made elsewhere while the set (past its commit point, D's first file exchanged) is
// unfinished: a set made on the copy is refused with the way out, giving up the copy's journal
// settles the copy alone by what its own files hold, and the set itself is finished from D as if
// the copy were not there. The copy holding every new file is settled with them; one missing a new
// file (its temporary deleted) but holding every earlier one is settled with those; one holding a
// file that is neither (changed since), or whose journal tells files by their inode numbers alone
// (an earlier version's), is refused with nothing of it touched.
TEST_F(TwoFolderSetTest, ACopyOfAFolderIsSettledOnItsOwnByWhatItsFilesHold) {
  struct Case {
    const char* what;
    int tamper;        // 0 none, 1 relations.txt's new file deleted, 2 both of its files changed,
                       // 3 the journal's records of the earlier version
    const char* want;  // the copy's set once given up, or "refused"
  };
  const std::vector<Case> cases = {
      {"as copied", 0, "new"},
      {"a new file gone", 1, "old"},
      {"a file changed", 2, "refused"},
      {"an earlier version's journal", 3, "refused"},
  };
  const auto commit = [this](const std::string& tag, std::size_t written) {
    CommitTwo(tag, written);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const char* folder : {"D", "E", "C"}) fs::remove_all(dir_ / folder);
    fs::create_directories(dir_ / "D");
    fs::create_directories(dir_ / "E");
    CommitTwo("old");
    const pid_t child = KillTwoAt(Vireonix::CommitStep::kInstall, 1, commit);
    const std::string pid = std::to_string(child);
    fs::copy(dir_ / "D", dir_ / "C", fs::copy_options::recursive);
    const fs::path journal = dir_ / "C" / (".vireonix-commit-" + pid);
    if (c.tamper == 1) fs::remove(dir_ / "C" / ("relations.txt.tmp-" + pid));
    if (c.tamper == 2)
      for (const std::string& name : {std::string("relations.txt"), "relations.txt.tmp-" + pid})
        std::ofstream(dir_ / "C" / name) << "changed";
    if (c.tamper == 3)
      for (const char* name : {"loops.tsv", "relations.txt"})
        EditRecord(journal, std::string(name) + ".tmp-" + pid,
                   [](std::vector<std::string>& fields) { fields.resize(4); });
    const std::string copy = fs::weakly_canonical(dir_ / "C").string();
    const auto set = TreeOf(dir_ / "D");
    const auto e = TreeOf(dir_ / "E");
    const auto copied = TreeOf(dir_ / "C");
    std::string error;
    try {
      ResultSet next(dir_ / "C");
    } catch (const Vireonix::JobError& err) {
      error = err.what();
    }
    EXPECT_NE(error.find("its folder " + copy + " is another folder than the set's"),
              std::string::npos)
        << error;
    EXPECT_NE(error.find("\"vireonix give-up " + journal.string() + "\" settles this folder on its "
                         "own"),
              std::string::npos)
        << error;
    EXPECT_EQ(TreeOf(dir_ / "C"), copied);
    try {
      const Vireonix::GivenUpSet given = Vireonix::GiveUpSet(journal);
      EXPECT_NE(std::string(c.want), "refused") << "given up";
      EXPECT_TRUE(given.copy);
      EXPECT_EQ(given.settled, std::vector<std::string>{copy});
      EXPECT_EQ(given.forward, std::string(c.want) == "new");
      for (const char* name : {"loops.tsv", "relations.txt"})
        EXPECT_EQ(Contents(dir_ / "C" / name), std::string(c.want) + " D/" + name);
      EXPECT_EQ(TreeOf(dir_ / "C").size(), 2u) << "leftovers in the copy";
    } catch (const Vireonix::JobError& err) {
      EXPECT_EQ(std::string(c.want), "refused") << err.what();
      EXPECT_NE(std::string(err.what()).find(c.tamper == 3 ? "of an earlier version"
                                                           : "holds neither the run's new file"),
                std::string::npos)
          << err.what();
      EXPECT_EQ(TreeOf(dir_ / "C"), copied);
    }
    EXPECT_EQ(TreeOf(dir_ / "D"), set) << "the copy's settling touched D";
    EXPECT_EQ(TreeOf(dir_ / "E"), e) << "the copy's settling touched E";
    { ResultSet next(dir_ / "D"); }
    EXPECT_EQ(TwoTag(), "new");
    ExpectClean();
  }
}

// A set killed between its exchanges (D/loops.tsv new, D/relations.txt and E/table.csv not yet)
// whose journal in one folder was altered since: emptied, cut anywhere (by its last byte, at the
// end of any record, in its first line, right after its commit mark), a byte changed anywhere
// (a record's kind, a name, a number, the seal) or one added. Such a journal does not read: the
// set is refused from either folder and by giving up either journal, naming the journal, with
// nothing touched and every journal kept; the journal put back as it was, the set is completed.
TEST_F(ResultSetTest, ASetWithAJournalThatNoLongerReadsIsNotActedOn) {
  struct Damage {
    std::string what;
    std::function<std::string(const std::string&)> made;
  };
  // Each damage of a journal of `size` bytes whose records end at `ends` (the seal's NUL last).
  const auto damages = [](const std::string& bytes) {
    std::vector<Damage> list = {
        {"emptied", [](const std::string&) { return std::string(); }},
        {"cut inside its first line", [](const std::string& b) { return b.substr(0, 9); }},
        {"its last byte dropped",
         [](const std::string& b) { return b.substr(0, b.size() - 1); }},
        {"a byte added", [](const std::string& b) { return b + 'x'; }},
        {"the seal's last digit changed",
         [](const std::string& b) {
           std::string c = b;
           c[c.size() - 2] = c[c.size() - 2] == '0' ? '1' : '0';
           return c;
         }},
    };
    for (std::size_t at = 18; at + 1 < bytes.size(); ++at) {
      if (bytes[at] != '\0') continue;
      // Cut after a record (its NUL kept), and the record after it changed in its first byte.
      list.push_back({"cut after the record ending at " + std::to_string(at),
                      [at](const std::string& b) { return b.substr(0, at + 1); }});
      list.push_back({"the record after " + std::to_string(at) + " changed",
                      [at](const std::string& b) {
                        std::string c = b;
                        c[at + 1] = c[at + 1] == 'Q' ? 'R' : 'Q';
                        return c;
                      }});
    }
    // A byte in the middle of the records: a name or a number.
    list.push_back({"a byte changed in the middle", [](const std::string& b) {
                      std::string c = b;
                      c[b.size() / 2] = c[b.size() / 2] == '7' ? '8' : '7';
                      return c;
                    }});
    const std::size_t commit = bytes.rfind(std::string("\0C\0", 3));
    if (commit != std::string::npos)
      list.push_back({"cut right after its commit mark",
                      [commit](const std::string& b) { return b.substr(0, commit + 3); }});
    return list;
  };
  int index = 0;
  for (const char* damaged : {"D", "E"}) {
    const fs::path d = dir_ / ("D" + std::to_string(++index)),
                   e = dir_ / ("E" + std::to_string(index));
    fs::create_directories(d);
    fs::create_directories(e);
    const auto commit = [&](const std::string& tag) {
      ResultSet set(d);
      set.Add(d / "loops.tsv", tag);
      set.Add(d / "relations.txt", tag);
      set.Add(e / "table.csv", tag);
      set.Commit();
    };
    commit("old");
    const pid_t child = KillTwoAt(Vireonix::CommitStep::kInstall, 1,
                                  [&](const std::string& tag, std::size_t) { commit(tag); });
    const std::string name = ".vireonix-commit-" + std::to_string(child);
    const fs::path journal = (damaged[0] == 'D' ? d : e) / name;
    const fs::path other = (damaged[0] == 'D' ? e : d) / name;
    const std::string bytes = Contents(journal);
    ASSERT_GT(bytes.size(), 36u);
    const auto dTree = TreeOf(d), eTree = TreeOf(e);
    for (const Damage& damage : damages(bytes)) {
      SCOPED_TRACE(std::string(damaged) + "'s journal " + damage.what);
      std::ofstream(journal, std::ios::binary | std::ios::trunc) << damage.made(bytes);
      const auto dNow = TreeOf(d), eNow = TreeOf(e);
      for (const fs::path& from : {d, e}) {
        try {
          ResultSet next(from);
          ADD_FAILURE() << "acted on from " << from;
        } catch (const Vireonix::JobError& error) {
          EXPECT_NE(std::string(error.what()).find(journal.string() + " does not read"),
                    std::string::npos)
              << error.what();
        }
        EXPECT_EQ(TreeOf(d), dNow);
        EXPECT_EQ(TreeOf(e), eNow);
      }
      for (const fs::path& given : {journal, other}) {
        EXPECT_THROW(Vireonix::GiveUpSet(given), Vireonix::JobError) << given;
        EXPECT_EQ(TreeOf(d), dNow);
        EXPECT_EQ(TreeOf(e), eNow);
      }
    }
    std::ofstream(journal, std::ios::binary | std::ios::trunc) << bytes;
    EXPECT_EQ(TreeOf(d), dTree);
    EXPECT_EQ(TreeOf(e), eTree);
    { ResultSet next(e); }
    EXPECT_EQ(Contents(d / "loops.tsv"), "new");
    EXPECT_EQ(Contents(d / "relations.txt"), "new");
    EXPECT_EQ(Contents(e / "table.csv"), "new");
    EXPECT_EQ(TreeOf(d).size(), 2u);
    EXPECT_EQ(TreeOf(e).size(), 1u);
  }
}

// The way out a set refused for a journal that does not read names: the way the set goes (here
// forward: killed between its exchanges, its journals that read hold the whole set) and the
// commands that leave that journal's folder whole so, its journal removed, then giving up a
// journal of the set in another folder. Followed literally in a shell, from either folder's
// refusal and with either folder's journal damaged (cut by its last byte, cut right after its
// commit mark, its seal changed), they give the whole new set with no journal or temporary left,
// and giving up tells no folder there as left out. A journal whose record of a file was damaged
// no longer tells that file: the line says so and leaves the folder to be checked by hand.
TEST_F(TwoFolderSetTest, TheAdviceForAJournalThatDoesNotReadFollowedGivesAWholeSet) {
  using Vireonix::CommitStep;
  struct Damage {
    const char* what;
    std::function<std::string(const std::string&)> made;
  };
  const std::vector<Damage> damages = {
      {"its last byte dropped", [](const std::string& b) { return b.substr(0, b.size() - 1); }},
      {"cut right after its commit mark",
       [](const std::string& b) { return b.substr(0, b.size() - 18); }},
      {"its seal changed",
       [](const std::string& b) {
         std::string c = b;
         c[c.size() - 5] = c[c.size() - 5] == 'a' ? 'b' : 'a';
         return c;
       }},
  };
  for (const char* damaged : {"D", "E"}) {
    for (const char* from : {"D", "E"}) {
      for (const Damage& damage : damages) {
        SCOPED_TRACE(std::string(damaged) + "'s journal " + damage.what + ", refused from " + from);
        for (const char* folder : {"D", "E"})
          for (const auto& entry : fs::directory_iterator(dir_ / folder)) fs::remove(entry.path());
        CommitTwo("old");
        const pid_t run = KillTwoAt(CommitStep::kInstall, 1, [this](const std::string& tag,
                                                                    std::size_t n) {
          CommitTwo(tag, n);
        });
        const fs::path journal = dir_ / damaged / (".vireonix-commit-" + std::to_string(run));
        const std::string bytes = Contents(journal);
        std::ofstream(journal, std::ios::binary | std::ios::trunc) << damage.made(bytes);
        std::string line;
        try {
          ResultSet next(dir_ / from);
          ADD_FAILURE() << "acted on";
        } catch (const Vireonix::JobError& error) {
          line = error.what();
        }
        EXPECT_NE(line.find(journal.string() + " does not read"), std::string::npos) << line;
        EXPECT_NE(line.find("the set goes forward"), std::string::npos) << line;
        const std::string lead = "run in a shell: ";
        const std::size_t at = line.find(lead);
        ASSERT_NE(at, std::string::npos) << line;
        const std::string commands = line.substr(at + lead.size());
        // Giving up the journal that does not read is refused with the same way out.
        try {
          Vireonix::GiveUpSet(journal);
          ADD_FAILURE() << "given up";
        } catch (const Vireonix::JobError& error) {
          EXPECT_NE(std::string(error.what()).find(lead + commands), std::string::npos)
              << error.what();
        }
        const fs::path out = dir_ / "out.txt";
        const std::string script = "vireonix() { '" VIREONIX_PATH "' \"$@\"; }; " + commands;
        const int status = std::system(("bash -c " + HostTests::Quoted(script) + " >" +
                                        HostTests::Quoted(out.string()) + " 2>&1")
                                           .c_str());
        EXPECT_EQ(status, 0) << commands << "\n" << Contents(out);
        const std::string told = Contents(out);
        fs::remove(out);
        EXPECT_EQ(told.find("Left out"), std::string::npos) << told;
        EXPECT_NE(told.find("with the set's new files"), std::string::npos) << told;
        EXPECT_EQ(TwoTag(), "new");
        ExpectClean();
      }
    }
  }
  // A record of a file damaged: that file can no longer be told, and nothing is advised to run.
  for (const char* folder : {"D", "E"})
    for (const auto& entry : fs::directory_iterator(dir_ / folder)) fs::remove(entry.path());
  CommitTwo("old");
  const pid_t run = KillTwoAt(CommitStep::kInstall, 1, [this](const std::string& tag,
                                                              std::size_t n) {
    CommitTwo(tag, n);
  });
  const fs::path journal = dir_ / "E" / (".vireonix-commit-" + std::to_string(run));
  std::string bytes = Contents(journal);
  const std::size_t record = bytes.find(std::string("\0Ftable.csv.tmp-", 16));
  ASSERT_NE(record, std::string::npos);
  bytes[record + 1] = 'Q';
  std::ofstream(journal, std::ios::binary | std::ios::trunc) << bytes;
  try {
    ResultSet next(dir_ / "D");
    ADD_FAILURE() << "acted on";
  } catch (const Vireonix::JobError& error) {
    const std::string line = error.what();
    EXPECT_NE(line.find("can no longer be told"), std::string::npos) << line;
    EXPECT_NE(line.find("checked by hand"), std::string::npos) << line;
    EXPECT_EQ(line.find("run in a shell"), std::string::npos) << line;
  }
}

// Whatever stands at the name a journal of the set gives a folder's journal and does not read as
// it, in any form (its header changed, of another version, other bytes, too large, grown, a
// link, a FIFO, a folder), is that journal damaged: killed at each step from the journals'
// writing to the done marks, a run into the other folder refuses the set naming it, nothing of
// either folder touched. From the damaged folder itself, where the run's temporaries lie beside
// it (every step here leaves them) or its bytes still name the set's other folder (whose journal
// names it there), the set is refused the same way, and giving that journal up is refused with
// the way out. Once the journal is whole again the set is finished whole.
TEST_F(TwoFolderSetTest, AnythingAtAJournalsNameThatDoesNotReadRefusesTheSetWhole) {
  using Vireonix::CommitStep;
  struct Damage {
    const char* what;
    std::function<void(const fs::path&, const std::string&)> make;
  };
  const auto write = [](const fs::path& at, const std::string& bytes) {
    fs::remove(at);
    std::ofstream(at, std::ios::binary | std::ios::trunc) << bytes;
  };
  const auto versioned = [write](char digit) {
    return [write, digit](const fs::path& at, const std::string& bytes) {
      std::string c = bytes;
      c[16] = digit;
      write(at, c);
    };
  };
  const std::vector<Damage> damages = {
      {"its header changed",
       [write](const fs::path& at, const std::string& b) {
         std::string c = b;
         c[0] = 'W';
         write(at, c);
       }},
      {"version 1", versioned('1')},
      {"version 9", versioned('9')},
      {"other bytes", [write](const fs::path& at, const std::string&) { write(at, "garbage\n"); }},
      {"zeros past a journal's size",
       [write](const fs::path& at, const std::string&) { write(at, std::string((1 << 20) + 1, '\0')); }},
      {"grown past a journal's size",
       [write](const fs::path& at, const std::string& b) {
         write(at, b + std::string(1 << 20, '\0'));
       }},
      {"a link to a journal",
       [](const fs::path& at, const std::string& b) {
         fs::remove(at);
         std::ofstream(at.string() + ".x", std::ios::binary) << b;
         fs::create_symlink(at.filename().string() + ".x", at);
       }},
      {"a FIFO",
       [](const fs::path& at, const std::string&) {
         fs::remove(at);
         ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0);
       }},
      {"a folder",
       [](const fs::path& at, const std::string&) {
         fs::remove(at);
         fs::create_directory(at);
       }},
  };
  // Every node of both folders: its kind and, for a file, its bytes.
  const auto state = [this]() {
    std::map<std::string, std::string> nodes;
    for (const char* folder : {"D", "E"})
      for (const auto& entry : fs::directory_iterator(dir_ / folder)) {
        const std::string name = std::string(folder) + "/" + entry.path().filename().string();
        if (entry.is_symlink())
          nodes[name] = "link " + fs::read_symlink(entry.path()).string();
        else if (entry.is_regular_file())
          nodes[name] = Contents(entry.path());
        else
          nodes[name] = entry.is_directory() ? "folder" : "other";
      }
    return nodes;
  };
  const std::vector<std::pair<CommitStep, int>> steps = {
      {CommitStep::kInstall, 1}, {CommitStep::kDone, 1}};
  for (const auto& [step, index] : steps)
    for (const char* damaged : {"D", "E"})
      for (const Damage& damage : damages) {
        SCOPED_TRACE(std::string(damaged) + "'s journal " + damage.what + ", killed at step " +
                     std::to_string(static_cast<int>(step)) + "/" + std::to_string(index));
        for (const char* folder : {"D", "E"}) fs::remove_all(dir_ / folder);
        for (const char* folder : {"D", "E"}) fs::create_directories(dir_ / folder);
        CommitTwo("old");
        const pid_t run = KillTwoAt(step, index, [this](const std::string& tag, std::size_t n) {
          CommitTwo(tag, n);
        });
        const fs::path journal = dir_ / damaged / (".vireonix-commit-" + std::to_string(run));
        const std::string bytes = Contents(journal);
        ASSERT_FALSE(bytes.empty());
        damage.make(journal, bytes);
        const auto before = state();
        const char* other = std::string(damaged) == "D" ? "E" : "D";
        for (const char* from : {other, damaged}) {
          SCOPED_TRACE(std::string("run into ") + from);
          try {
            Vireonix::RecoverFolder(dir_ / from);
            ADD_FAILURE() << "acted on";
          } catch (const Vireonix::JobError& error) {
            EXPECT_NE(std::string(error.what()).find(journal.string() + " does not read"),
                      std::string::npos)
                << error.what();
          }
          EXPECT_EQ(state(), before);
        }
        try {
          Vireonix::GiveUpSet(journal);
          ADD_FAILURE() << "given up";
        } catch (const Vireonix::JobError& error) {
          EXPECT_NE(std::string(error.what()).find("does not read"), std::string::npos)
              << error.what();
        }
        EXPECT_EQ(state(), before);
        // Whole again, the set is finished whole.
        fs::remove_all(journal);
        fs::remove(journal.string() + ".x");
        std::ofstream(journal, std::ios::binary) << bytes;
        Vireonix::RecoverFolder(dir_ / other);
        EXPECT_EQ(TwoTag(), "new");  // every step here is past the commit point
        ExpectClean();
      }
}

// A journal of version 2 (no seal) cut since is told where it can be: its last record cut short,
// or its commit mark cut whole while a file of the set is in place. Killed past the commit point
// with one file in place, either such cut of either folder's journal refuses the set from the
// other folder, nothing touched; undamaged, those journals finish the set with its new files.
TEST_F(TwoFolderSetTest, AnEarlierVersionsJournalCutSinceIsNotActedOn) {
  using Vireonix::CommitStep;
  // The journal as the earlier version wrote it: its header's version 2, no seal.
  const auto earlier = [](const std::string& sealed) {
    std::string bytes = sealed.substr(0, sealed.size() - 18);
    bytes[16] = '2';
    return bytes;
  };
  struct Cut {
    const char* what;
    std::size_t bytes;  // cut from its end; 0: none
  };
  for (const Cut& cut : {Cut{"its last byte", 1}, Cut{"its commit mark", 2}, Cut{"nothing", 0}})
    for (const char* damaged : {"D", "E"}) {
      SCOPED_TRACE(std::string(damaged) + "'s journal cut by " + cut.what);
      for (const char* folder : {"D", "E"}) fs::remove_all(dir_ / folder);
      for (const char* folder : {"D", "E"}) fs::create_directories(dir_ / folder);
      CommitTwo("old");
      const pid_t run = KillTwoAt(CommitStep::kInstall, 1, [this](const std::string& tag,
                                                                  std::size_t n) {
        CommitTwo(tag, n);
      });
      const std::string name = ".vireonix-commit-" + std::to_string(run);
      for (const char* folder : {"D", "E"}) {
        const fs::path journal = dir_ / folder / name;
        std::string bytes = earlier(Contents(journal));
        ASSERT_EQ(bytes.substr(bytes.size() - 2), std::string("C\0", 2));
        if (std::string(folder) == damaged) bytes.resize(bytes.size() - cut.bytes);
        std::ofstream(journal, std::ios::binary | std::ios::trunc) << bytes;
      }
      const char* other = std::string(damaged) == "D" ? "E" : "D";
      const std::string d = Contents(dir_ / "D" / "loops.tsv");
      if (cut.bytes == 0) {
        Vireonix::RecoverFolder(dir_ / other);
        EXPECT_EQ(TwoTag(), "new");
        ExpectClean();
        continue;
      }
      try {
        Vireonix::RecoverFolder(dir_ / other);
        ADD_FAILURE() << "acted on";
      } catch (const Vireonix::JobError& error) {
        EXPECT_NE(std::string(error.what()).find((dir_ / damaged / name).string() + " does not read"),
                  std::string::npos)
            << error.what();
      }
      EXPECT_EQ(Contents(dir_ / "D" / "loops.tsv"), d);
      EXPECT_TRUE(fs::exists(dir_ / "D" / name));
      EXPECT_TRUE(fs::exists(dir_ / "E" / name));
    }
}

// The way out named for a journal that does not read never leads to a mixed set: where the one
// that does not read could turn the way the set goes (killed before E's journal held the whole
// set, D's does and no file is in place) it says the way cannot be told and advises nothing to
// run; where a folder of the set cannot be reached it says that folder blocks and advises nothing;
// with a folder read-only as well (the damaged journal's or the other), the journal that does not
// read is named and so is the folder that cannot be written, and nothing is advised to run (the
// commands would fail midway). Each leaves every file and journal as it was.
TEST_F(TwoFolderSetTest, TheWayOutOfAJournalThatDoesNotReadNeverMixesTheSet) {
  using Vireonix::CommitStep;
  struct Case {
    const char* what;
    CommitStep step;
    int index;
    const char* damaged;
    const char* from;
    bool moveE;
    const char* readOnly;  // a folder that cannot be written, or none
    const char* said;
  };
  const std::vector<Case> cases = {
      {"killed before E's journal held the set", CommitStep::kJournal, 1, "E", "D", false, nullptr,
       "which way the set goes cannot be told"},
      {"the other folder moved away", CommitStep::kInstall, 1, "D", "D", true, nullptr,
       "cannot be reached"},
      {"the damaged journal's folder read-only, run into the other", CommitStep::kInstall, 1, "D",
       "E", false, "D", "cannot be written: Read-only file system, which blocks the set"},
      {"the damaged journal's folder read-only, run into it", CommitStep::kInstall, 1, "D", "D",
       false, "D", "cannot be written: Read-only file system, which blocks the set"},
      {"the other folder read-only, run into the damaged one", CommitStep::kInstall, 1, "D", "D",
       false, "E", "cannot be written: Read-only file system, which blocks the set"},
      {"the other folder read-only, run into it", CommitStep::kInstall, 1, "D", "E", false, "E",
       "cannot be written: Read-only file system, which blocks the set"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const char* folder : {"D", "E", "Ex"}) fs::remove_all(dir_ / folder);
    for (const char* folder : {"D", "E"}) fs::create_directories(dir_ / folder);
    CommitTwo("old");
    const pid_t run = KillTwoAt(c.step, c.index, [this](const std::string& tag, std::size_t n) {
      CommitTwo(tag, n);
    });
    const fs::path journal = dir_ / c.damaged / (".vireonix-commit-" + std::to_string(run));
    const std::string bytes = Contents(journal);
    std::ofstream(journal, std::ios::binary | std::ios::trunc) << bytes.substr(0, bytes.size() - 1);
    const std::string d = Contents(dir_ / "D" / "loops.tsv") + Contents(dir_ / "D" / "relations.txt");
    if (c.moveE) fs::rename(dir_ / "E", dir_ / "Ex");
    static std::string s_readOnly;
    s_readOnly = c.readOnly != nullptr ? (dir_ / c.readOnly).string() : std::string();
    ResultSet::reachFolder = [](const std::string& folder) {
      return folder == s_readOnly ? EROFS : 0;
    };
    std::string line;
    try {
      ResultSet next(dir_ / c.from);
      ADD_FAILURE() << "acted on";
    } catch (const Vireonix::JobError& error) {
      line = error.what();
    }
    ResultSet::reachFolder = nullptr;
    EXPECT_NE(line.find(journal.string() + " does not read"), std::string::npos) << line;
    EXPECT_NE(line.find(c.said), std::string::npos) << line;
    EXPECT_EQ(line.find("run in a shell"), std::string::npos) << line;
    EXPECT_EQ(line.find("give-up "), std::string::npos) << line;
    EXPECT_EQ(line.find("the set goes forward"), std::string::npos) << line;
    EXPECT_EQ(line.find("cannot be written") != std::string::npos, c.readOnly != nullptr) << line;
    if (c.readOnly != nullptr) {
      EXPECT_NE(line.find("its folder " + s_readOnly + " cannot be written"), std::string::npos)
          << line;
    }
    EXPECT_EQ(Contents(dir_ / "D" / "loops.tsv") + Contents(dir_ / "D" / "relations.txt"), d);
    EXPECT_TRUE(fs::exists(journal));
  }
}

// A journal whose commit mark was written whole is told from one cut there: killed between the
// commit marks of its two journals (D's written, E's not yet), the set is put back whole from
// either folder; killed past them, E's journal cut right after its commit mark does not read and
// the set is refused, then completed once the journal is whole again.
TEST_F(TwoFolderSetTest, ACommitMarkWrittenWholeIsToldFromOneCut) {
  using Vireonix::CommitStep;
  for (const char* from : {"D", "E"}) {
    SCOPED_TRACE(std::string("recovered from ") + from);
    CommitTwo("old");
    KillTwoAt(CommitStep::kJournal, 1, [this](const std::string& tag, std::size_t n) {
      CommitTwo(tag, n);
    });
    { ResultSet next(dir_ / from); }
    EXPECT_EQ(TwoTag(), "old");
    { ResultSet next(dir_ / (std::string(from) == "D" ? "E" : "D")); }
    ExpectClean();

    const pid_t child = KillTwoAt(CommitStep::kInstall, 1, [this](const std::string& tag,
                                                                  std::size_t n) {
      CommitTwo(tag, n);
    });
    const fs::path journal = dir_ / "E" / (".vireonix-commit-" + std::to_string(child));
    const std::string bytes = Contents(journal);
    const std::size_t mark = bytes.rfind(std::string("\0C\0", 3));
    ASSERT_NE(mark, std::string::npos);
    ASSERT_EQ(mark + 3 + 18, bytes.size());  // the seal follows the commit mark
    std::ofstream(journal, std::ios::binary | std::ios::trunc) << bytes.substr(0, mark + 3);
    const auto before = TreeOf(dir_);
    EXPECT_THROW({ ResultSet next(dir_ / from); }, Vireonix::JobError);
    EXPECT_EQ(TreeOf(dir_), before);
    std::ofstream(journal, std::ios::binary | std::ios::trunc) << bytes;
    { ResultSet next(dir_ / from); }
    EXPECT_EQ(TwoTag(), "new");
    ExpectClean();
  }
}

// The way out a refused set's line names is a command that, pasted into bash as the line shows
// it (its control characters escaped), gives the set up: the journal's path, relative as the run
// was given it, is quoted for the shell whatever its folder's name holds, and one that starts
// with "-" is never taken for an option.
TEST_F(ResultSetTest, TheGiveUpCommandNamedPastesIntoTheShell) {
  const std::vector<std::string> names = {
      "run's D x",
      "say \"hi\"",
      "$HOME",
      "back\\slash",
      "star*",
      "f\xc3\xbcr",
      "tab\there",
      "new\nline",
      "-dash",
      "\xe2\x80\xae"
      "txt.exe",
      "it's\n-$'x'",
  };
  const fs::path was = fs::current_path();
  fs::current_path(dir_);
  struct Back {
    fs::path to;
    ~Back() { fs::current_path(to); }
  } back{was};
  int index = 0;
  for (const std::string& name : names) {
    SCOPED_TRACE(Vireonix::EscapedControls(name));
    const fs::path d = name;  // relative, as a user names it
    const fs::path e = "E" + std::to_string(++index);
    fs::create_directories(d);
    fs::create_directories(e);
    const auto commit = [&](const std::string& tag) {
      ResultSet set(d);
      set.Add(d / "loops.tsv", tag);
      set.Add(e / "table.csv", tag);
      set.Commit();
    };
    commit("old");
    const pid_t child = KillTwoAt(Vireonix::CommitStep::kInstall, 1,
                                  [&](const std::string& tag, std::size_t) { commit(tag); });
    fs::remove_all(e);
    std::string error;
    try {
      ResultSet next(d);
    } catch (const Vireonix::JobError& failure) {
      error = Vireonix::EscapedControls(failure.what());  // as the line shows it
    }
    const std::string journal = (d / (".vireonix-commit-" + std::to_string(child))).string();
    const std::string head = "\"vireonix give-up ";
    const std::size_t at = error.find(head);
    ASSERT_NE(at, std::string::npos) << error;
    const std::size_t end = error.find("\" gives it up", at);
    ASSERT_NE(end, std::string::npos) << error;
    const std::string words = error.substr(at + head.size(), end - at - head.size());
    EXPECT_EQ(words.find('\n'), std::string::npos);
    // What bash makes of it: the journal's path as one word, after "--" where it starts with "-".
    const std::string script = "printf '<%s>' " + words;
    const HostTests::VireonixResult read =
        HostTests::RunCommand("exec bash -c " + HostTests::Quoted(script), dir_);
    EXPECT_EQ(read.out, (name[0] == '-' ? "<-->" : "") + ("<" + journal + ">")) << words;
    // And the command itself, pasted: the set is given up, its folder settled with its files.
    const HostTests::VireonixResult given = HostTests::RunCommand(
        "exec bash -c " + HostTests::Quoted("exec '" VIREONIX_PATH "' give-up " + words), dir_);
    EXPECT_EQ(given.code, 0) << given.err << words;
    EXPECT_NE(given.out.find("Settled "), std::string::npos) << given.out;
    // Its lines name the folders as every path is printed: no control character reaches the
    // terminal, and each line is one line ("Left out E", then "Settled D ...").
    const std::string leftOut = fs::weakly_canonical(fs::absolute(e)).string();
    const std::string settled = fs::weakly_canonical(d).string();
    EXPECT_EQ(given.out, "Left out " + Vireonix::EscapedControls(leftOut) + "\nSettled " +
                             Vireonix::EscapedControls(settled) + " with the set's new files\n")
        << words;
    EXPECT_EQ(Contents(d / "loops.tsv"), "new");
  }
}

// Files planted under a temporary's name (a hard link to another file, a link, a file of the
// same user) are left as they are: the temporary takes another name, and what was planted
// neither takes the contents nor is removed.
TEST_F(ResultSetTest, AFilePlantedAtATemporarysNameIsLeftAsItIs) {
  const std::string pid = std::to_string(::getpid());
  fs::create_directories(dir_ / "victim");
  std::ofstream(dir_ / "victim" / "linked") << "linked";
  std::ofstream(dir_ / "victim" / "pointed") << "pointed";
  fs::create_hard_link(dir_ / "victim" / "linked", dir_ / ("loops.tsv.tmp-" + pid));
  fs::create_symlink(dir_ / "victim" / "pointed", dir_ / ("relations.txt.tmp-" + pid));
  std::ofstream(dir_ / ("table.csv.tmp-" + pid)) << "mine";
  std::ofstream(dir_ / ("table.csv.tmp-" + pid + "-1")) << "mine too";
  CommitSet("new");
  EXPECT_EQ(SetTag(), "new");
  EXPECT_EQ(Contents(dir_ / "victim" / "linked"), "linked");
  EXPECT_EQ(Contents(dir_ / "victim" / "pointed"), "pointed");
  EXPECT_TRUE(fs::equivalent(dir_ / "victim" / "linked", dir_ / ("loops.tsv.tmp-" + pid)));
  EXPECT_FALSE(fs::equivalent(dir_ / "victim" / "linked", dir_ / "loops.tsv"));
  EXPECT_TRUE(fs::is_symlink(dir_ / ("relations.txt.tmp-" + pid)));
  EXPECT_EQ(Contents(dir_ / ("table.csv.tmp-" + pid)), "mine");
  EXPECT_EQ(Contents(dir_ / ("table.csv.tmp-" + pid + "-1")), "mine too");
  EXPECT_EQ(Entries().size(), 8u);  // the set, the four planted names and the victims' folder
  // A later run's recovery leaves them too.
  { ResultSet next(dir_); }
  EXPECT_EQ(Entries().size(), 8u);
}

// Names up to the system's limit of 255 bytes are written (their temporaries' names shortened,
// never inside a UTF-8 character), and a set of them killed in its commit is put back.
TEST_F(ResultSetTest, NamesUpToTheLimitAreWrittenAndRecovered) {
  std::vector<std::string> names = {std::string(246, 'a'), std::string(250, 'b'),
                                    std::string(255, 'c')};
  std::string wide;
  while (wide.size() + 2 <= 254) wide += "\xc3\xa9";  // é
  names.push_back(wide);
  for (const std::string& name : names) {
    const std::string temp = Vireonix::TemporaryName(name, 4194304, 12);
    EXPECT_LE(temp.size(), 255u);
    EXPECT_EQ(temp.substr(temp.size() - 15), ".tmp-4194304-12");
    EXPECT_EQ(name.compare(0, temp.size() - 15, temp, 0, temp.size() - 15), 0);
    EXPECT_NE(static_cast<unsigned char>(temp[temp.size() - 16]), 0xc3) << "cut inside é";
  }
  const auto commit = [&](const std::string& tag) {
    ResultSet set(dir_);
    for (const std::string& name : names) set.Add(dir_ / name, tag);
    set.Commit();
  };
  commit("old");
  for (const std::string& name : names) EXPECT_EQ(Contents(dir_ / name), "old");
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ResultSet::beforeStep = [](Vireonix::CommitStep at, int index) {
      if (at == Vireonix::CommitStep::kInstall && index == 2) ::raise(SIGKILL);
      return 0;
    };
    commit("new");
    ::_exit(0);
  }
  ASSERT_EQ(::waitpid(child, nullptr, 0), child);
  { ResultSet next(dir_); }
  // Killed with every file written: the set is completed.
  for (const std::string& name : names) EXPECT_EQ(Contents(dir_ / name), "new");
  EXPECT_EQ(Entries().size(), names.size());
}

// An empty journal, or one cut short in its first bytes, of a run that no longer exists is
// removed without a word; one of other bytes is reported and left.
TEST_F(ResultSetTest, AnEmptyOrTornJournalOfADeadRunIsRemoved) {
  const std::string dead = std::to_string(DeadPid());
  std::ofstream(dir_ / (".vireonix-commit-" + dead));
  EXPECT_TRUE(Vireonix::RecoverFolder(dir_).empty());
  EXPECT_EQ(Entries(), std::vector<std::string>{});
  std::ofstream(dir_ / (".vireonix-commit-" + dead), std::ios::binary) << "VIREONIX-COMM";
  EXPECT_TRUE(Vireonix::RecoverFolder(dir_).empty());
  EXPECT_EQ(Entries(), std::vector<std::string>{});
  std::ofstream(dir_ / (".vireonix-commit-" + dead), std::ios::binary) << "VIREONIX-COMMAND";
  EXPECT_EQ(Vireonix::RecoverFolder(dir_).size(), 1u);
  EXPECT_EQ(Entries().size(), 1u);
}

// A journal is a live run's while that run holds it (flock), whatever its process number: one
// held is left alone even under the number of a process that ended, and one nobody holds is
// recovered even under the number of a living process (a number the system gave again).
TEST_F(ResultSetTest, AJournalIsALiveRunsOnlyWhileItIsHeld) {
  const std::string header("VIREONIX-COMMIT 2\0", 18);
  const std::string living = std::to_string(::getppid());
  std::ofstream(dir_ / ("loops.tsv.tmp-" + living)) << "half";
  std::ofstream(dir_ / (".vireonix-commit-" + living), std::ios::binary)
      << header + "Tloops.tsv.tmp-" + living + "/loops.tsv" + '\0';
  EXPECT_TRUE(Vireonix::RecoverFolder(dir_).empty());
  EXPECT_EQ(Entries(), std::vector<std::string>{});

  const std::string dead = std::to_string(DeadPid());
  const fs::path journal = dir_ / (".vireonix-commit-" + dead);
  std::ofstream(dir_ / ("loops.tsv.tmp-" + dead)) << "half";
  std::ofstream(journal, std::ios::binary)
      << header + "Tloops.tsv.tmp-" + dead + "/loops.tsv" + '\0';
  const int held = ::open(journal.c_str(), O_RDONLY);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  EXPECT_TRUE(Vireonix::RecoverFolder(dir_).empty());
  EXPECT_EQ(Entries().size(), 2u);
  ::close(held);
  EXPECT_TRUE(Vireonix::RecoverFolder(dir_).empty());
  EXPECT_EQ(Entries(), std::vector<std::string>{});
}

// A folder that cannot be made is reported with the system's reason; a set that fails removes
// the folders it made, and only those.
TEST_F(ResultSetTest, AFolderThatCannotBeMadeIsReportedAndMadeFoldersAreRemoved) {
  fs::create_symlink("loop", dir_ / "loop");
  const std::vector<std::pair<fs::path, std::string>> cases = {
      {dir_ / std::string(300, 'f') / "out", "File name too long"},
      {dir_ / "loop" / "out", "Too many levels of symbolic links"},
  };
  for (const auto& [folder, reason] : cases) {
    try {
      ResultSet set(folder);
      FAIL() << "made " << folder;
    } catch (const Vireonix::JobError& e) {
      // The folder named as outside text is: its first 200 bytes and "...".
      const std::string name = folder.string();
      const std::string echoed = name.size() > 200 ? name.substr(0, 200) + "..." : name;
      EXPECT_EQ(std::string(e.what()), "cannot create the folder " + echoed + ": " + reason);
    }
  }
  fs::create_directories(dir_ / "kept");
  try {
    ResultSet set(dir_ / "kept" / "new" / "deeper");
    set.MakeFolderOf(dir_ / "made" / "record.txt");
    set.Add(dir_ / "kept" / "new" / "deeper" / "loops.tsv", "loops");
    set.Add(dir_ / "missing" / "table.csv", "table");
    set.Commit();
    FAIL() << "the set was committed";
  } catch (const Vireonix::JobError&) {
  }
  EXPECT_EQ(Entries(), (std::vector<std::string>{"kept", "loop"}));
  EXPECT_TRUE(fs::is_empty(dir_ / "kept"));
}

// A run killed while it writes its files (after the k-th temporary) leaves temporaries that its
// journal names: the next run removes them, and the earlier set is whole.
TEST_F(ResultSetTest, ARunKilledWhileWritingItsFilesLeavesNoTemporary) {
  for (int written = 0; written <= static_cast<int>(std::size(kNames)); ++written) {
    SCOPED_TRACE(std::to_string(written) + " files written");
    CommitSet("old");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ResultSet set(dir_);
      for (int k = 0; k < written; ++k) set.Add(dir_ / kNames[k], std::string("new ") + kNames[k]);
      ::raise(SIGKILL);
    }
    ASSERT_EQ(::waitpid(child, nullptr, 0), child);
    { ResultSet next(dir_); }
    EXPECT_EQ(SetTag(), "old");
    EXPECT_EQ(Entries(), (std::vector<std::string>{"loops.tsv", "relations.txt", "table.csv"}));
  }
}

// Files the command did not provably write are never touched: temporaries of any name without a
// journal (a user's own "notes.tmp-<pid>"), journals of another format or naming files outside
// their folder, journals or temporaries owned by another user, and a temporary that is a link.
// Each such journal is reported once per recovery and left as it is.
TEST_F(ResultSetTest, RecoveryTouchesOnlyWhatARunOfThisCommandWrote) {
  const std::string dead = std::to_string(DeadPid());
  const fs::path victim = dir_ / "victim";
  fs::create_directories(victim);
  std::ofstream(victim / "secret") << "secret";
  std::ofstream(victim / ("secret.tmp-" + dead)) << "planted";
  const std::string header("VIREONIX-COMMIT 1\0", 18);
  struct Plant {
    const char* why;
    std::string bytes;
  };
  const std::vector<Plant> plants = {
      {"the format before this one: absolute paths",
       (victim / ("secret.tmp-" + dead)).string() + '\0' + (dir_ / "stolen").string() + '\0'},
      {"a name leaving the folder", header + "T../victim/secret" + '\0' + "C" + '\0'},
      {"an absolute name", header + "T" + (victim / "secret").string() + '\0' + "C" + '\0'},
      {"records after the commit mark", header + "Tnotes" + '\0' + "C" + '\0' + "Tx" + '\0'},
      {"an unknown record", header + "Xnotes" + '\0'},
  };
  // Alone, each is another's file: reported and left. With a file of the user's own at a
  // temporary's name of its process number beside it, it may be the journal of that run's set,
  // damaged: the set is refused, nothing touched.
  for (const Plant& plant : plants)
    for (const bool beside : {false, true}) {
      SCOPED_TRACE(std::string(plant.why) +
                   (beside ? ", a temporary of its number beside it" : ""));
      fs::remove_all(dir_ / "work");
      fs::create_directories(dir_ / "work");
      if (beside) std::ofstream(dir_ / "work" / ("notes.tmp-" + dead)) << "mine";
      std::ofstream(dir_ / "work" / "notes") << "notes";
      std::ofstream(dir_ / "work" / (".vireonix-commit-" + dead), std::ios::binary) << plant.bytes;
      const fs::path journal = dir_ / "work" / (".vireonix-commit-" + dead);
      try {
        const std::vector<std::string> reported = Vireonix::RecoverFolder(dir_ / "work");
        EXPECT_FALSE(beside) << "not refused";
        ASSERT_EQ(reported.size(), 1u);
        EXPECT_EQ(reported[0],
                  journal.string() + " is not a journal this command wrote; left as it is");
      } catch (const Vireonix::JobError& error) {
        EXPECT_TRUE(beside) << error.what();
        EXPECT_NE(
            std::string(error.what()).find("its journal " + journal.string() + " does not read"),
            std::string::npos)
            << error.what();
      }
      if (beside) {
        EXPECT_EQ(Contents(dir_ / "work" / ("notes.tmp-" + dead)), "mine");
      }
      EXPECT_EQ(Contents(dir_ / "work" / "notes"), "notes");
      EXPECT_EQ(Contents(dir_ / "work" / (".vireonix-commit-" + dead)), plant.bytes);
      EXPECT_EQ(Contents(victim / "secret"), "secret");
      EXPECT_EQ(Contents(victim / ("secret.tmp-" + dead)), "planted");
      EXPECT_FALSE(fs::exists(dir_ / "work" / "stolen"));
    }

  // A journal of this format is acted on only for regular temporaries of its own user. One of its
  // temporaries is a link, not what the run wrote: while none was renamed yet, the earlier files
  // stay, the run's own temporary goes, the link is left and that is said.
  fs::remove_all(dir_ / "work");
  fs::create_directories(dir_ / "work");
  const fs::path work = dir_ / "work";
  fs::create_symlink(victim / "secret", work / ("linked.tmp-" + dead));
  std::ofstream(work / ("notes.tmp-" + dead)) << "mine";
  std::ofstream(work / ("loops.tsv.tmp-" + dead)) << "new loops";
  std::ofstream(work / (".vireonix-commit-" + dead), std::ios::binary)
      << header + "Tlinked" + '\0' + "Tloops.tsv" + '\0' + "Tforeign" + '\0' + "C" + '\0';
  std::ofstream(work / ("foreign.tmp-" + dead)) << "someone else's";
  const bool chowned = ::chown((work / ("foreign.tmp-" + dead)).c_str(), 65534, 65534) == 0;
  const std::vector<std::string> said = Vireonix::RecoverFolder(work);
  ASSERT_EQ(said.size(), 1u);
  EXPECT_NE(
      said[0].find((work / ("linked.tmp-" + dead)).string() + " is not the file the run wrote"),
      std::string::npos)
      << said[0];
  EXPECT_FALSE(fs::exists(work / "loops.tsv"));
  EXPECT_FALSE(fs::exists(work / ("loops.tsv.tmp-" + dead)));
  EXPECT_TRUE(fs::is_symlink(work / ("linked.tmp-" + dead)));
  EXPECT_FALSE(fs::exists(work / "linked"));
  EXPECT_EQ(Contents(work / ("notes.tmp-" + dead)), "mine");
  if (chowned) {
    EXPECT_FALSE(fs::exists(work / "foreign"));
  }
  EXPECT_FALSE(fs::exists(work / (".vireonix-commit-" + dead)));
  EXPECT_EQ(Contents(victim / "secret"), "secret");

  // A journal owned by another user is never acted on, whatever it holds: with that user's own
  // temporaries beside it (another user's run) it is reported and left; with a temporary of
  // this user's of its number beside it, it is this user's run's journal chowned since, and the
  // set is refused, nothing touched.
  std::ofstream(work / ("other.tmp-" + dead)) << "other";
  std::ofstream(work / (".vireonix-commit-" + dead), std::ios::binary)
      << header + "Tother" + '\0' + "C" + '\0';
  if (::chown((work / (".vireonix-commit-" + dead)).c_str(), 65534, 65534) == 0) {
    try {
      Vireonix::RecoverFolder(work);
      ADD_FAILURE() << "not refused";
    } catch (const Vireonix::JobError& error) {
      EXPECT_NE(std::string(error.what())
                    .find((work / (".vireonix-commit-" + dead)).string() +
                          " does not read (another user's file)"),
                std::string::npos)
          << error.what();
    }
    EXPECT_FALSE(fs::exists(work / "other"));
    EXPECT_EQ(Contents(work / ("other.tmp-" + dead)), "other");
    for (const auto& entry : fs::directory_iterator(work))
      if (entry.path().filename().string().find(".tmp-" + dead) != std::string::npos) {
        ASSERT_EQ(::lchown(entry.path().c_str(), 65534, 65534), 0);
      }
    EXPECT_EQ(Vireonix::RecoverFolder(work).size(), 1u);
    EXPECT_FALSE(fs::exists(work / "other"));
    EXPECT_EQ(Contents(work / ("other.tmp-" + dead)), "other");
  }
}

// A journal cut short while its run appended a name (before that temporary was made) is still
// the run's: its temporaries are removed.
TEST_F(ResultSetTest, AJournalCutShortRemovesTheTemporariesItNames) {
  const std::string dead = std::to_string(DeadPid());
  std::ofstream(dir_ / ("loops.tsv.tmp-" + dead)) << "half";
  std::ofstream(dir_ / (".vireonix-commit-" + dead), std::ios::binary)
      << std::string("VIREONIX-COMMIT 1\0", 18) + "Tloops.tsv" + '\0' + "Trelati";
  EXPECT_TRUE(Vireonix::RecoverFolder(dir_).empty());
  EXPECT_EQ(Entries(), std::vector<std::string>{});
}

// An output that is a symbolic link is written through: the link stays, its final target (in
// another folder, through a chain of relative links, or not there yet) takes the contents, and
// that target's folder holds no temporary or journal afterwards.
TEST_F(ResultSetTest, ALinkIsWrittenThroughAndKept) {
  fs::create_directories(dir_ / "elsewhere");
  std::ofstream(dir_ / "elsewhere" / "kept.tsv") << "old";
  fs::create_symlink("elsewhere/kept.tsv", dir_ / "inner.tsv");
  fs::create_symlink(dir_ / "inner.tsv", dir_ / "loops.tsv");
  fs::create_symlink("elsewhere/fresh.txt", dir_ / "relations.txt");
  {
    ResultSet set(dir_);
    set.Add(dir_ / "loops.tsv", "new loops");
    set.Add(dir_ / "relations.txt", "new relations");
    set.Commit();
  }
  EXPECT_TRUE(fs::is_symlink(dir_ / "loops.tsv"));
  EXPECT_TRUE(fs::is_symlink(dir_ / "inner.tsv"));
  EXPECT_TRUE(fs::is_symlink(dir_ / "relations.txt"));
  EXPECT_EQ(Contents(dir_ / "elsewhere" / "kept.tsv"), "new loops");
  EXPECT_EQ(Contents(dir_ / "elsewhere" / "fresh.txt"), "new relations");
  std::vector<std::string> there;
  for (const auto& e : fs::directory_iterator(dir_ / "elsewhere"))
    there.push_back(e.path().filename());
  std::sort(there.begin(), there.end());
  EXPECT_EQ(there, (std::vector<std::string>{"fresh.txt", "kept.tsv"}));
  EXPECT_EQ(Entries(),
            (std::vector<std::string>{"elsewhere", "inner.tsv", "loops.tsv", "relations.txt"}));
  // A loop of links is refused by name.
  fs::create_symlink("b", dir_ / "a");
  fs::create_symlink("a", dir_ / "b");
  ResultSet set(dir_);
  EXPECT_THROW(set.Add(dir_ / "a", "x"), Vireonix::JobError);
}

// A FIFO and a character device (private nodes of the test's folder) are written directly, after
// every temporary is complete, and stay what they are; a set that fails before its commit leaves
// them unwritten.
TEST_F(ResultSetTest, ADeviceOrAFifoIsWrittenDirectlyAndNeverReplaced) {
  ASSERT_EQ(::mkfifo((dir_ / "table.csv").c_str(), 0600), 0);
  std::string read;
  std::thread reader([&] { read = Contents(dir_ / "table.csv"); });
  {
    ResultSet set(dir_);
    set.Add(dir_ / "loops.tsv", "new loops.tsv");
    set.Add(dir_ / "table.csv", "new table.csv");
    set.Commit();
  }
  // A reader still waiting for a writer that never came sees the end.
  if (const int fd = ::open((dir_ / "table.csv").c_str(), O_WRONLY | O_NONBLOCK); fd >= 0)
    ::close(fd);
  reader.join();
  EXPECT_EQ(read, "new table.csv");
  EXPECT_TRUE(fs::is_fifo(dir_ / "table.csv"));
  EXPECT_EQ(Contents(dir_ / "loops.tsv"), "new loops.tsv");

  // The null device's numbers as a node of the folder (making one needs root).
  if (::mknod((dir_ / "null").c_str(), S_IFCHR | 0600, makedev(1, 3)) != 0)
    GTEST_SKIP() << "no device node can be made here";
  {
    ResultSet set(dir_);
    set.Add(dir_ / "null", "into the device");
    set.Commit();
  }
  EXPECT_TRUE(fs::is_character_file(dir_ / "null"));
  EXPECT_EQ(Entries(), (std::vector<std::string>{"loops.tsv", "null", "table.csv"}));

  // A device that refuses the bytes (the full device's numbers) fails the set before any rename.
  ASSERT_EQ(::mknod((dir_ / "full").c_str(), S_IFCHR | 0600, makedev(1, 7)), 0);
  try {
    ResultSet set(dir_);
    set.Add(dir_ / "loops.tsv", "newer loops.tsv");
    set.Add(dir_ / "full", "into the device");
    set.Commit();
    FAIL() << "the set was committed";
  } catch (const Vireonix::JobError& e) {
    EXPECT_EQ(std::string(e.what()),
              "cannot write " + (dir_ / "full").string() + ": No space left on device");
  }
  EXPECT_EQ(Contents(dir_ / "loops.tsv"), "new loops.tsv");
  EXPECT_TRUE(fs::is_character_file(dir_ / "full"));
  EXPECT_EQ(Entries(), (std::vector<std::string>{"full", "loops.tsv", "null", "table.csv"}));
}

// Two files of one set naming one file (the same name, a link to it, a hard link, a name through
// a linked folder) are refused before either replaces anything.
TEST_F(ResultSetTest, TwoOutputsNamingOneFileAreRefused) {
  CommitSet("old");
  fs::create_symlink("loops.tsv", dir_ / "link.tsv");
  fs::create_hard_link(dir_ / "relations.txt", dir_ / "hard.txt");
  fs::create_directory_symlink(".", dir_ / "same");
  const std::vector<std::pair<fs::path, fs::path>> clashes = {
      {dir_ / "loops.tsv", dir_ / "loops.tsv"},
      {dir_ / "loops.tsv", dir_ / "link.tsv"},
      {dir_ / "relations.txt", dir_ / "hard.txt"},
      {dir_ / "table.csv", dir_ / "same" / "table.csv"},
      {dir_ / "new.csv", dir_ / "same" / "." / "new.csv"},
  };
  for (const auto& [first, second] : clashes) {
    SCOPED_TRACE(first.string() + " and " + second.string());
    ResultSet set(dir_);
    set.Add(first, "first");
    try {
      set.Add(second, "second");
      FAIL() << "both were taken";
    } catch (const Vireonix::UsageError& e) {
      EXPECT_EQ(std::string(e.what()),
                first.string() + " and " + second.string() + " name one file");
    }
    EXPECT_THROW(Vireonix::CheckDistinctOutputs({{"a", first}, {"b", second}}),
                 Vireonix::UsageError);
  }
  EXPECT_EQ(SetTag(), "old");
  EXPECT_FALSE(fs::exists(dir_ / "new.csv"));
  EXPECT_NO_THROW(
      Vireonix::CheckDistinctOutputs({{"a", dir_ / "loops.tsv"}, {"b", dir_ / "table.csv"}}));
}

// A write past the file size limit (SIGXFSZ ignored, as the command does) fails with the
// system's reason, and the earlier file stays.
TEST_F(ResultSetTest, AWritePastTheFileSizeLimitSaysFileTooLarge) {
  CommitSet("old");
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{1000, 1000};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    try {
      ResultSet set(dir_);
      set.Add(dir_ / "loops.tsv", std::string(100000, 'x'));
      set.Commit();
    } catch (const Vireonix::JobError& e) {
      ::_exit(std::string(e.what()) ==
                      "cannot write " + (dir_ / "loops.tsv").string() + ": File too large"
                  ? 0
                  : 2);
    }
    ::_exit(1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  { ResultSet next(dir_); }
  EXPECT_EQ(SetTag(), "old");
  EXPECT_EQ(Entries(), (std::vector<std::string>{"loops.tsv", "relations.txt", "table.csv"}));
}

}  // namespace
