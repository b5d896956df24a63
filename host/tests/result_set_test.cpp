// A run's files committed together: a run killed at any step of its commit, a file that cannot
// be written, and runs racing into one folder all leave either the whole earlier set or the
// whole new one, with no temporary left once the next run took the folder.
#include "host/result_set.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/cli/analyze_command.h"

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

  fs::path dir_;
};

int g_killAt = -1;

// The run killed before each step of its commit (the journal, each rename, the journal's
// removal): right after, the folder may be half renamed, but the next run completes or drops
// what the dead one left, and the set is whole: the old one when it died before its journal, the
// new one after.
TEST_F(ResultSetTest, ARunKilledAtEachStepLeavesAWholeSetForTheNextRun) {
  const int steps = static_cast<int>(std::size(kNames)) + 2;
  for (int step = 0; step < steps; ++step) {
    SCOPED_TRACE("killed before step " + std::to_string(step));
    CommitSet("old");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      g_killAt = step;
      ResultSet::beforeStep = [](int at) {
        if (at == g_killAt) ::raise(SIGKILL);
      };
      CommitSet("new");
      ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    { ResultSet next(dir_); }
    EXPECT_EQ(SetTag(), step == 0 ? "old" : "new");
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
  EXPECT_EQ(Entries(), (std::vector<std::string>{"elsewhere.csv", "loops.tsv", "relations.txt",
                                                 "table.csv"}));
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
  EXPECT_EQ(Entries(), (std::vector<std::string>{"folder.csv", "loops.tsv", "relations.txt",
                                                 "table.csv"}));
}

// A rename that fails after others were done (its target turned into a folder meanwhile)
// leaves the journal and the temporaries not yet renamed: the next run on the folder completes
// the set instead of leaving it mixed.
TEST_F(ResultSetTest, ARenameFailingMidwayIsCompletedByTheNextRun) {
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
    } catch (const Vireonix::JobError&) {
      code = 1;
    }
    ::_exit(code);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1) << "the rename onto the folder failed";
  EXPECT_EQ(Contents(dir_ / "loops.tsv"), "new loops.tsv");  // renamed before the failure
  fs::remove(dir_ / "table.csv");
  { ResultSet next(dir_); }
  EXPECT_EQ(SetTag(), "new");
  EXPECT_EQ(Entries(), (std::vector<std::string>{"loops.tsv", "relations.txt", "table.csv"}));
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

// Temporaries of a run that no longer exists are removed by the next run into the folder; those
// of a living run, and files of other names, stay.
TEST_F(ResultSetTest, TemporariesOfADeadRunAreRemovedAndALivingRunsStay) {
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) ::_exit(0);
  ASSERT_EQ(::waitpid(child, nullptr, 0), child);
  const std::string dead = std::to_string(child), alive = std::to_string(::getpid());
  for (const std::string& name : std::vector<std::string>{"loops.tsv.tmp-" + dead, "a.png.tmp-" + dead,
                                 ".vireonix-commit-" + dead + ".tmp-" + dead,
                                 "relations.txt.tmp-" + alive, "notes.tmp-x", "notes.txt"})
    std::ofstream(dir_ / name) << "x";
  { ResultSet next(dir_); }
  EXPECT_EQ(Entries(), (std::vector<std::string>{"notes.tmp-x", "notes.txt",
                                                 "relations.txt.tmp-" + alive}));
}

}  // namespace
