// A run's files committed together: a run killed at any step of its commit, a file that cannot
// be written, and runs racing into one folder all leave either the whole earlier set or the
// whole new one, with no temporary left once the next run took the folder. Recovery touches only
// what a run of this command provably wrote; links, devices and FIFOs are written as what they
// are; two outputs naming one file are refused.
#include "host/result_set.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "host/cli/analyze_command.h"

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

// The number of a process that has ended.
pid_t DeadPid() {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ::waitpid(child, nullptr, 0);
  return child;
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
  for (const Plant& plant : plants) {
    SCOPED_TRACE(plant.why);
    fs::remove_all(dir_ / "work");
    fs::create_directories(dir_ / "work");
    std::ofstream(dir_ / "work" / ("notes.tmp-" + dead)) << "mine";
    std::ofstream(dir_ / "work" / "notes") << "notes";
    std::ofstream(dir_ / "work" / (".vireonix-commit-" + dead), std::ios::binary) << plant.bytes;
    const std::vector<std::string> reported = Vireonix::RecoverFolder(dir_ / "work");
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_EQ(reported[0], (dir_ / "work" / (".vireonix-commit-" + dead)).string() +
                               " is not a journal this command wrote; left as it is");
    EXPECT_EQ(Contents(dir_ / "work" / ("notes.tmp-" + dead)), "mine");
    EXPECT_EQ(Contents(dir_ / "work" / "notes"), "notes");
    EXPECT_EQ(Contents(dir_ / "work" / (".vireonix-commit-" + dead)), plant.bytes);
    EXPECT_EQ(Contents(victim / "secret"), "secret");
    EXPECT_EQ(Contents(victim / ("secret.tmp-" + dead)), "planted");
    EXPECT_FALSE(fs::exists(dir_ / "work" / "stolen"));
  }

  // A journal of this format is acted on only for regular temporaries of its own user.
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
  EXPECT_TRUE(Vireonix::RecoverFolder(work).empty());
  EXPECT_EQ(Contents(work / "loops.tsv"), "new loops");  // the run's own file, completed
  EXPECT_TRUE(fs::is_symlink(work / ("linked.tmp-" + dead)));
  EXPECT_FALSE(fs::exists(work / "linked"));
  EXPECT_EQ(Contents(work / ("notes.tmp-" + dead)), "mine");
  if (chowned) {
    EXPECT_FALSE(fs::exists(work / "foreign"));
  }
  EXPECT_FALSE(fs::exists(work / (".vireonix-commit-" + dead)));
  EXPECT_EQ(Contents(victim / "secret"), "secret");

  // A journal owned by another user is left alone, whatever it holds.
  std::ofstream(work / ("other.tmp-" + dead)) << "other";
  std::ofstream(work / (".vireonix-commit-" + dead), std::ios::binary)
      << header + "Tother" + '\0' + "C" + '\0';
  if (::chown((work / (".vireonix-commit-" + dead)).c_str(), 65534, 65534) == 0) {
    EXPECT_EQ(Vireonix::RecoverFolder(work).size(), 1u);
    EXPECT_FALSE(fs::exists(work / "other"));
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
