// What `vireonix` writes, as every sub-command that writes files writes it: two outputs of one
// run naming one file are refused before anything is written; a folder's planted journals and
// foreign temporaries are left alone; links are written through, FIFOs and devices written
// directly and never replaced; a failed write to standard output or past the file size limit
// fails the run with one line.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "host/tests/vireonix_process.h"

namespace {

namespace fs = std::filesystem;

const fs::path kRecording = fs::path(CARDYX_EXAMPLES_DIR) / "mouse_lv_preload_reduction.txt";

using HostTests::Read;

using HostTests::Quoted;

// Lets a reader still waiting for the FIFO's writer (one that never came) see its end.
void ReleaseReader(const fs::path& fifo) {
  const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
  if (fd >= 0) ::close(fd);
}

struct Ran {
  int code = -1;
  std::string out, err;
};

// Runs `vireonix ARGUMENTS` through the shell in `folder`, with `before` ahead of it in the same
// shell ("ulimit -f 1; ") and standard output to `stdoutTo` unless empty. Its standard output and
// error go through files in the folder, removed after.
Ran RunIn(const fs::path& folder, const std::string& arguments, const std::string& before = "",
          const std::string& stdoutTo = "") {
  const fs::path out = folder / "stdout.txt", err = folder / "stderr.txt";
  const std::string command =
      "cd " + Quoted(folder.string()) + " && " + before + Quoted(VIREONIX_PATH) + " " + arguments +
      " >" + (stdoutTo.empty() ? Quoted(out.string()) : stdoutTo) + " 2>" + Quoted(err.string());
  const int status = std::system(("sh -c " + Quoted(command)).c_str());
  Ran r;
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.out = Read(out);
  r.err = Read(err);
  fs::remove(out);
  fs::remove(err);
  return r;
}

class OutputsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("vireonix-outputs-" +
            std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" +
            std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "D");
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Runs `vireonix ARGUMENTS` through the shell in the test's folder, with `before` ahead of it
  // in the same shell ("ulimit -f 1; ") and standard output to `stdoutTo` unless empty.
  Ran Vireonix(const std::string& arguments, const std::string& before = "",
               const std::string& stdoutTo = "") {
    return RunIn(dir_, arguments, before, stdoutTo);
  }
  // Every file under the folder with its kind and contents (a link as its target).
  std::map<std::string, std::string> Tree() {
    std::map<std::string, std::string> tree;
    for (auto it = fs::recursive_directory_iterator(dir_); it != fs::recursive_directory_iterator();
         ++it) {
      const std::string name = fs::relative(it->path(), dir_).string();
      if (it->is_symlink())
        tree[name] = "-> " + fs::read_symlink(it->path()).string();
      else if (it->is_regular_file())
        tree[name] = Read(it->path());
      else
        tree[name] = it->is_directory() ? "folder" : "node";
    }
    return tree;
  }
  void Write(const std::string& name, const std::string& text) {
    std::ofstream(dir_ / name, std::ios::binary) << text;
  }

  fs::path dir_;
};

// Two outputs of one run naming one file, directly or through a link, for every sub-command that
// writes and every pair of its output options: refused with exit 2 and one line before anything
// is written (the folder exactly as it was).
TEST_F(OutputsTest, TwoOutputsOfOneRunNamingOneFileAreRefusedBeforeAnythingIsWritten) {
  const std::string R = Quoted(kRecording.string());
  Write("D/loops.tsv", "old loops");
  Write("D/relations.txt", "old relations");
  Write("D/loop.png", "old picture");
  Write("D/x.txt", "old x");
  fs::create_symlink("loops.tsv", dir_ / "D" / "link.tsv");
  fs::create_symlink("loop.png", dir_ / "D" / "trace.png");
  fs::create_symlink("D", dir_ / "same");
  Write("m.macro", "Doc.AnalyzeCardyxNow()\n");
  Write("pictures.workflow", "png a\nloops a.png\n");
  Write("log.workflow", "loops workflow.log\n");
  Write("linked.workflow", "loops loops.tsv\nloops link.tsv\n");
  struct Case {
    const char* command;
    std::string arguments;
    std::string clash;  // the line's words before " name one file"
  };
  const std::vector<Case> cases = {
      {"analyze", R + " --out D --table D/loops.tsv",
       "D/loops.tsv (of --out) and --table D/loops.tsv"},
      {"analyze", R + " --out D --table D/link.tsv",
       "D/loops.tsv (of --out) and --table D/link.tsv"},
      {"analyze", R + " --out D --table same/relations.txt",
       "D/relations.txt (of --out) and --table same/relations.txt"},
      {"run", "m.macro " + R + " --out D --record D/relations.txt",
       "D/relations.txt (of --out) and --record D/relations.txt"},
      {"run", "m.macro " + R + " --out D --record D/x.txt --save-settings D/x.txt",
       "--record D/x.txt and --save-settings D/x.txt"},
      {"run", "m.macro " + R + " --out D --save-settings D/link.tsv",
       "D/loops.tsv (of --out) and --save-settings D/link.tsv"},
      {"document", R + " --save D/loops.tsv --out D",
       "D/loops.tsv (of --out) and --save D/loops.tsv"},
      {"document", R + " --out D --save same/link.tsv",
       "D/loops.tsv (of --out) and --save same/link.tsv"},
      {"render", R + " --out D --what trace,loop", "D/trace.png and D/loop.png"},
      {"workflow", R + " --out D --script pictures.workflow",
       "line 1's D/a.png and line 2's D/a.png"},
      {"workflow", R + " --out D --script log.workflow",
       "D/workflow.log and line 1's D/workflow.log"},
      {"workflow", R + " --out D --script linked.workflow",
       "line 1's D/loops.tsv and line 2's D/link.tsv"},
  };
  const std::map<std::string, std::string> before = Tree();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " " + c.arguments);
    const Ran r = Vireonix(std::string(c.command) + " " + c.arguments);
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.err, "vireonix " + std::string(c.command) + ": " + c.clash +
                         " name one file (see vireonix " + c.command + " --help)\n");
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(Tree(), before);
  }
  // The workflow's panels without a script: their names are known only as the panels open, so a
  // clash through a link stops the run at that picture, before it is written.
  fs::create_directories(dir_ / "P");
  fs::create_symlink("workflow.log", dir_ / "P" / "panel-1.png");
  const Ran r = Vireonix("workflow " + R + " --out P");
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.err,
            "vireonix workflow: P/panel-1.png and P/workflow.log name one file (see "
            "vireonix workflow --help)\n");
  EXPECT_TRUE(fs::is_symlink(dir_ / "P" / "panel-1.png"));
}

// A journal planted in an output folder (of an older format naming any path, or of this one
// naming files outside the folder) and a user's own "*.tmp-<pid>" files of another process number
// are left as they are: each such journal, with nothing of a set beside it, is reported on
// stderr, and the run goes on. With a file of the user's own at a temporary's name of the
// journal's number beside it, the journal may be that run's, damaged: the run fails with one line
// and touches nothing.
TEST_F(OutputsTest, PlantedJournalsAndForeignTemporariesAreLeftAlone) {
  const auto deadPid = [] {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return std::to_string(child);
  };
  const std::string dead = deadPid(), other = deadPid();
  fs::create_directories(dir_ / "victim");
  Write("victim/secret", "secret");
  Write("victim/secret.tmp-" + dead, "planted");
  Write("D/.vireonix-commit-" + dead, (dir_ / "victim" / ("secret.tmp-" + dead)).string() +
                                          std::string(1, '\0') + (dir_ / "D" / "stolen").string() +
                                          std::string(1, '\0'));
  Write("D/notes.tmp-" + dead, "my notes");
  Write("D/loops.tsv.tmp-" + dead, "mine too");
  Write("D/loops.tsv", "my loops");
  const auto before = Tree();
  const Ran refused = Vireonix("analyze " + Quoted(kRecording.string()) + " --out D");
  EXPECT_EQ(refused.code, 1) << refused.err;
  EXPECT_EQ(std::count(refused.err.begin(), refused.err.end(), '\n'), 1) << refused.err;
  EXPECT_EQ(refused.err.rfind("vireonix analyze: cannot finish an earlier run's set (D/.vireonix-"
                              "commit-" + dead + "): its journal D/.vireonix-commit-" + dead +
                                  " does not read",
                              0),
            0u)
      << refused.err;
  EXPECT_EQ(Tree(), before);
  for (const char* name : {"notes", "loops.tsv"})
    fs::rename(dir_ / "D" / (std::string(name) + ".tmp-" + dead),
               dir_ / "D" / (std::string(name) + ".tmp-" + other));
  const Ran r = Vireonix("analyze " + Quoted(kRecording.string()) + " --out D");
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err, "vireonix: D/.vireonix-commit-" + dead +
                       " is not a journal this command wrote; left as it is\n");
  EXPECT_EQ(Read(dir_ / "victim" / "secret"), "secret");
  EXPECT_EQ(Read(dir_ / "victim" / ("secret.tmp-" + dead)), "planted");
  EXPECT_FALSE(fs::exists(dir_ / "D" / "stolen"));
  EXPECT_EQ(Read(dir_ / "D" / ("notes.tmp-" + other)), "my notes");
  EXPECT_EQ(Read(dir_ / "D" / ("loops.tsv.tmp-" + other)), "mine too");
  EXPECT_TRUE(fs::exists(dir_ / "D" / (".vireonix-commit-" + dead)));
  EXPECT_NE(Read(dir_ / "D" / "loops.tsv").find("Loop"), std::string::npos);
  // A run writing one set after another into the folder (workflow: a set a file) says it once.
  Write("pictures.workflow", "png a\npng b\nloops l.tsv\n");
  const Ran w = Vireonix("workflow " + Quoted(kRecording.string()) +
                         " --script pictures.workflow --out D");
  EXPECT_EQ(w.code, 0) << w.err;
  EXPECT_EQ(w.err, "vireonix: D/.vireonix-commit-" + dead +
                       " is not a journal this command wrote; left as it is\n");
  EXPECT_TRUE(fs::exists(dir_ / "D" / (".vireonix-commit-" + dead)));
}

// Outputs that are links are written through (the links kept, their targets replaced), a FIFO
// takes the bytes a regular file would hold, and a character device (a private node of the
// test's folder) stays a device; every sub-command's file options alike.
TEST_F(OutputsTest, LinksFifosAndDevicesAreWrittenAsWhatTheyAre) {
  const std::string R = Quoted(kRecording.string());
  // The files as regular outputs first, to compare with.
  Write("m.macro", "Doc.AnalyzeCardyxNow()\n");
  ASSERT_EQ(Vireonix("analyze " + R + " --out plain --table plain/table.csv").code, 0);
  fs::create_directories(dir_ / "E");
  for (const char* name : {"loops.tsv", "table.csv", "record.txt", "saved.vxdoc", "pv-loops.png"}) {
    Write(std::string("E/") + name, "old");
    fs::create_symlink(std::string("../E/") + name, dir_ / "D" / name);
  }
  Ran r = Vireonix("analyze " + R + " --out D --table D/table.csv");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(Read(dir_ / "E" / "loops.tsv"), Read(dir_ / "plain" / "loops.tsv"));
  EXPECT_EQ(Read(dir_ / "E" / "table.csv"), Read(dir_ / "plain" / "table.csv"));
  r = Vireonix("run m.macro " + R + " --out D --record D/record.txt");
  ASSERT_EQ(r.code, 0) << r.err;
  r = Vireonix("document " + R + " --save D/saved.vxdoc");
  ASSERT_EQ(r.code, 0) << r.err;
  r = Vireonix("plot " + R + " --out D");
  ASSERT_EQ(r.code, 0) << r.err;
  for (const char* name : {"loops.tsv", "table.csv", "record.txt", "saved.vxdoc", "pv-loops.png"}) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(fs::is_symlink(dir_ / "D" / name));
    EXPECT_NE(Read(dir_ / "E" / name), "old");
    EXPECT_FALSE(Read(dir_ / "E" / name).empty());
  }
  EXPECT_EQ(Read(dir_ / "E" / "record.txt"), "Doc.AnalyzeCardyxNow()\n");
  for (const auto& e : fs::directory_iterator(dir_ / "E"))
    EXPECT_EQ(e.path().filename().string().find(".tmp-"), std::string::npos) << e.path();

  // A FIFO: the reader gets exactly the table.
  ASSERT_EQ(::mkfifo((dir_ / "pipe.csv").c_str(), 0600), 0);
  std::string piped;
  std::thread reader([&] { piped = Read(dir_ / "pipe.csv"); });
  r = Vireonix("analyze " + R + " --out F --table pipe.csv");
  ReleaseReader(dir_ / "pipe.csv");
  reader.join();
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(piped, Read(dir_ / "plain" / "table.csv"));
  EXPECT_TRUE(fs::is_fifo(dir_ / "pipe.csv"));

  // A character device with the null device's numbers, made in this folder (needs root).
  if (::mknod((dir_ / "null").c_str(), S_IFCHR | 0600, makedev(1, 3)) != 0)
    GTEST_SKIP() << "no device node can be made here";
  for (const std::string& arguments :
       {"analyze " + R + " --out F --table null", "run m.macro " + R + " --out F --record null",
        "run m.macro " + R + " --out F --save-settings null", "document " + R + " --save null"}) {
    SCOPED_TRACE(arguments);
    r = Vireonix(arguments);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(fs::is_character_file(dir_ / "null"));
  }
  // A device that refuses the bytes (the full device's numbers) fails the run, and the run's
  // other files stay as they were.
  ASSERT_EQ(::mknod((dir_ / "full").c_str(), S_IFCHR | 0600, makedev(1, 7)), 0);
  Write("F/loops.tsv", "old loops");
  r = Vireonix("analyze " + R + " --out F --table full");
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, "vireonix analyze: cannot write full: No space left on device\n");
  EXPECT_EQ(Read(dir_ / "F" / "loops.tsv"), "old loops");
  EXPECT_TRUE(fs::is_character_file(dir_ / "full"));
}

// Standard output named through the system's links (/dev/stdout, /proc/self/fd/1) while it is a
// pipe, whose link names no path ("pipe:[N]"): the pipe is written directly, as a FIFO is, the
// file's bytes before the summary.
TEST_F(OutputsTest, StandardOutputNamedThroughItsLinkIsWrittenDirectly) {
  const std::string R = Quoted(kRecording.string());
  Write("m.macro", "Doc.AnalyzeCardyxNow()\n");
  ASSERT_EQ(Vireonix("analyze " + R + " --out plain --table plain/table.csv").code, 0);
  const std::string table = Read(dir_ / "plain" / "table.csv");
  for (const char* name : {"/dev/stdout", "/proc/self/fd/1"}) {
    SCOPED_TRACE(name);
    HostTests::VireonixResult r = HostTests::RunCommand(
        "cd " + Quoted(dir_.string()) + " && " + Quoted(VIREONIX_PATH) + " analyze " + R +
            " --out F --table " + name,
        dir_);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(r.out.compare(0, table.size(), table) == 0) << "the table first";
    EXPECT_NE(r.out.find("Wrote F/loops.tsv"), std::string::npos);
    r = HostTests::RunCommand("cd " + Quoted(dir_.string()) + " && " + Quoted(VIREONIX_PATH) +
                                  " run m.macro " + R + " --out F --record " + name,
                              dir_);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out.substr(0, 23), "Doc.AnalyzeCardyxNow()\n");
  }
}

// A write to standard output that fails (a full device) fails the run, whatever printed it: every
// sub-command's summary, the macro command list, the self-tests' list, the help. Standard output
// says what was written, so it is written once the files are in place: they stay, the new set.
TEST_F(OutputsTest, AFailedWriteToStandardOutputFailsTheRun) {
  const std::string R = Quoted(kRecording.string());
  Write("m.macro", "Doc.AnalyzeCardyxNow()\n");
  Write("s.workflow", "png a\n");
  struct Run {
    std::string arguments, who;
    std::string file;  // a file the run writes (in place of "old"), or none
  };
  const std::vector<Run> runs = {
      {"analyze " + R + " --out D", "vireonix analyze", "D/loops.tsv"},
      {"plot " + R + " --out D", "vireonix plot", "D/pv-loops.png"},
      {"render " + R + " --out D --what trace", "vireonix render", "D/trace.png"},
      {"run m.macro " + R + " --out D", "vireonix run", "D/relations.txt"},
      {"document " + R + " --print-settings", "vireonix document", ""},
      {"workflow " + R + " --out W --script s.workflow", "vireonix workflow", "W/a.png"},
      {"commands", "vireonix commands", ""},
      {"selftest --list", "vireonix selftest", ""},
      {"--help", "vireonix", ""},
      {"analyze --help", "vireonix analyze", ""},
      {"help run", "vireonix help", ""},
  };
  for (const Run& run : runs) {
    SCOPED_TRACE(run.arguments);
    if (!run.file.empty()) {
      fs::create_directories((dir_ / run.file).parent_path());
      Write(run.file, "old");
    }
    const Ran r = Vireonix(run.arguments, "", "/dev/full");
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, run.who + ": cannot write standard output: No space left on device\n");
    if (!run.file.empty()) {
      EXPECT_GT(Read(dir_ / run.file).size(), 3u) << run.file;
    }
  }
}

// Under a file size limit the run is not killed by SIGXFSZ: the write fails with its reason in
// one line, the earlier outputs stay, and a standard output past the limit fails the run too.
TEST_F(OutputsTest, AFileSizeLimitIsReportedAsFileTooLarge) {
  const std::string R = Quoted(kRecording.string());
  Write("D/loops.tsv", "old loops");
  Write("D/relations.txt", "old relations");
  Ran r = Vireonix("analyze " + R + " --out D", "ulimit -f 1; ");
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, "vireonix analyze: cannot write D/loops.tsv: File too large\n");
  EXPECT_EQ(Read(dir_ / "D" / "loops.tsv"), "old loops");
  EXPECT_EQ(Read(dir_ / "D" / "relations.txt"), "old relations");
  r = Vireonix("commands", "ulimit -f 1; ", "listed.txt");
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, "vireonix commands: cannot write standard output: File too large\n");
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir_ / "D")) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"loops.tsv", "relations.txt"}));
}

// The writing sub-commands whose outputs span two folders, as arguments with the first folder
// ({1}) taking the results and the second ({2}) the other file, and that file's name.
struct TwoFolderRun {
  const char* name;
  std::string arguments;
  std::string other;
};

std::string Placed(std::string text, const std::string& first, const std::string& second) {
  for (std::size_t at; (at = text.find("{1}")) != std::string::npos;) text.replace(at, 3, first);
  for (std::size_t at; (at = text.find("{2}")) != std::string::npos;) text.replace(at, 3, second);
  return text;
}

std::vector<TwoFolderRun> TwoFolderRuns() {
  const std::string R = Quoted(kRecording.string());
  return {
      {"analyze", "analyze " + R + " --out {1} --table {2}/table.csv", "table.csv"},
      {"document", "document " + R + " --out {1} --save {2}/saved.vxdoc", "saved.vxdoc"},
      {"run", "run m.macro " + R + " --out {1} --save-settings {2}/settings.vxdoc",
       "settings.vxdoc"},
  };
}

// What a run left that is not an output: temporaries and journals.
std::vector<std::string> Leftovers(const fs::path& folder) {
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(folder)) {
    const std::string name = e.path().filename().string();
    if (name.find(".tmp-") != std::string::npos || name.find(".vireonix-commit-") == 0)
      left.push_back(name);
  }
  return left;
}

bool HaveStrace() { return std::system("strace -V >/dev/null 2>&1") == 0; }

// A run under strace, which stops it at a system call or fails the call; the leak checker of a
// sanitized build cannot work under a tracer.
const std::string kTraced =
    "ASAN_OPTIONS=\"$ASAN_OPTIONS:detect_leaks=0\" strace -f -qq -o /dev/null ";

// Two runs started together, each writing its results into one folder and another file into the
// other, crossing (X then Y beside Y then X), for every pair of sub-commands that write into two
// folders: both finish, every time, each with its own files whole.
TEST_F(OutputsTest, CrossingRunsOfEveryPairOfSubCommandsBothFinish) {
  Write("m.macro", "Doc.AnalyzeCardyxNow()\n");
  fs::create_directories(dir_ / "X");
  fs::create_directories(dir_ / "Y");
  const std::vector<TwoFolderRun> runs = TwoFolderRuns();
  const std::string V = Quoted(VIREONIX_PATH);
  for (std::size_t a = 0; a < runs.size(); ++a) {
    for (std::size_t b = a; b < runs.size(); ++b) {
      for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(std::string(runs[a].name) + " beside " + runs[b].name + ", round " +
                     std::to_string(round));
        // Each killed after a minute: a run waiting for good fails the test, not the suite.
        const std::string script =
            "cd " + Quoted(dir_.string()) + " || exit 1; timeout -s KILL 60 " + V + " " +
            Placed(runs[a].arguments, "X", "Y") + " >/dev/null 2>a.err & A=$!; timeout -s KILL 60 " +
            V + " " + Placed(runs[b].arguments, "Y", "X") +
            " >/dev/null 2>b.err & B=$!; wait $A; echo $? >codes; wait $B; echo $? >>codes";
        ASSERT_EQ(std::system(("sh -c " + Quoted(script)).c_str()), 0);
        EXPECT_EQ(Read(dir_ / "codes"), "0\n0\n") << Read(dir_ / "a.err") << Read(dir_ / "b.err");
        EXPECT_NE(Read(dir_ / "X" / "loops.tsv").find("Loop"), std::string::npos);
        EXPECT_NE(Read(dir_ / "Y" / "loops.tsv").find("Loop"), std::string::npos);
        EXPECT_FALSE(Read(dir_ / "Y" / runs[a].other).empty());
        EXPECT_FALSE(Read(dir_ / "X" / runs[b].other).empty());
        EXPECT_EQ(Leftovers(dir_ / "X"), std::vector<std::string>{});
        EXPECT_EQ(Leftovers(dir_ / "Y"), std::vector<std::string>{});
      }
    }
  }
}

// One folder reached by two paths, directly and through a bind mount of its parent (made in a
// mount namespace of the run's own, where the system allows one), is one folder to lock: the run
// finishes and writes both files there.
TEST_F(OutputsTest, OneFolderReachedThroughABindMountIsLockedOnce) {
  if (std::system("unshare -m --propagation private true >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "no mount namespace can be made here";
  const std::string R = Quoted(kRecording.string());
  fs::create_directories(dir_ / "P" / "D");
  fs::create_directories(dir_ / "B");
  const Ran r = Vireonix(
      "analyze " + R + " --out P/D --table B/D/table.csv",
      "timeout -s KILL 60 unshare -m --propagation private sh -c 'mount --bind P B && exec \"$0\" "
      "\"$@\"' ");
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_NE(Read(dir_ / "P" / "D" / "table.csv").find(','), std::string::npos);
  EXPECT_NE(Read(dir_ / "P" / "D" / "loops.tsv").find("Loop"), std::string::npos);
  EXPECT_EQ(Leftovers(dir_ / "P" / "D"), std::vector<std::string>{});
}

// A file still to be made, named through a bind mount of another output's folder, is that output:
// the two are refused before anything is written (exit 2), told by the nearest existing folder's
// identity and the names below it, not by their paths; so also where the folder that holds both
// is itself still to be made ("A/d" and "M/d"), in every sub-command that writes two files.
TEST_F(OutputsTest, AFileYetToBeMadeIsFoundThroughABindMountOfItsFolder) {
  if (std::system("unshare -m --propagation private true >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "no mount namespace can be made here";
  const std::string R = Quoted(kRecording.string());
  struct Case {
    std::string command, refusal;
  };
  const Case cases[] = {
      {"analyze " + R + " --out A --table M/loops.tsv",
       "vireonix analyze: A/loops.tsv (of --out) and --table M/loops.tsv name one file "
       "(see vireonix analyze --help)\n"},
      {"analyze " + R + " --out A/d --table M/d/loops.tsv",
       "vireonix analyze: A/d/loops.tsv (of --out) and --table M/d/loops.tsv name one file "
       "(see vireonix analyze --help)\n"},
      {"analyze " + R + " --out A/d/e --table M/d/e/loops.tsv",
       "vireonix analyze: A/d/e/loops.tsv (of --out) and --table M/d/e/loops.tsv name one file "
       "(see vireonix analyze --help)\n"},
      {"document " + R + " --out A/d --save M/d/loops.tsv",
       "vireonix document: A/d/loops.tsv (of --out) and --save M/d/loops.tsv name one file "
       "(see vireonix document --help)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    fs::remove_all(dir_ / "A");
    fs::remove_all(dir_ / "M");
    fs::create_directories(dir_ / "A");
    fs::create_directories(dir_ / "M");
    const Ran r = Vireonix(c.command,
                           "timeout -s KILL 60 unshare -m --propagation private sh -c 'mount --bind "
                           "A M && exec \"$0\" \"$@\"' ");
    EXPECT_EQ(r.code, 2) << r.err;
    EXPECT_EQ(r.err, c.refusal);
    EXPECT_TRUE(fs::is_empty(dir_ / "A"));
  }
  // Names below one folder that differ are two files, and both are written.
  fs::remove_all(dir_ / "A");
  fs::remove_all(dir_ / "M");
  fs::create_directories(dir_ / "A");
  fs::create_directories(dir_ / "M");
  const Ran apart = Vireonix(
      "analyze " + R + " --out A/d --table M/e/loops.tsv",
      "timeout -s KILL 60 unshare -m --propagation private sh -c 'mount --bind A M && exec \"$0\" "
      "\"$@\"' ");
  EXPECT_EQ(apart.code, 0) << apart.err;
  EXPECT_TRUE(fs::exists(dir_ / "A" / "d" / "loops.tsv"));
  EXPECT_TRUE(fs::exists(dir_ / "A" / "e" / "loops.tsv"));
}

// Each sub-command writing into two folders (D and E), killed by a tracer at each sync (every
// temporary written, every journal, every folder) and at each rename of its commit, then followed
// by a run into one of the folders (`plot`, which writes only its picture there): the three files
// are all the old ones or all the new ones, and that folder holds no temporary or journal; the
// other folder holds none once a run went there too. Each kill point runs in a folder of its own,
// several at once, in batches of consecutive calls until a run makes fewer calls than its point.
TEST_F(OutputsTest, ARunKilledAtEachWriteAndRenameLeavesAWholeSetForTheNextRunIntoEitherFolder) {
  if (!HaveStrace()) GTEST_SKIP() << "no strace to stop a run at a system call";
  const std::string R = Quoted(kRecording.string());
  constexpr int kBatch = 8;  // calls a batch tries, each with the next run into D and into E
  int point = 0;
  for (const TwoFolderRun& run : TwoFolderRuns()) {
    const std::string arguments = Placed(run.arguments, "D", "E");
    const std::vector<std::string> files = {"D/loops.tsv", "D/relations.txt", "E/" + run.other};
    // A folder of its own for one run: the macro and the two output folders.
    const auto prepare = [&](const fs::path& folder) {
      fs::remove_all(folder);
      fs::create_directories(folder / "D");
      fs::create_directories(folder / "E");
      std::ofstream(folder / "m.macro", std::ios::binary) << "Doc.AnalyzeCardyxNow()\n";
    };
    // The new set, as a run that is not stopped writes it.
    const fs::path freshFolder = dir_ / ("fresh-" + std::string(run.name));
    prepare(freshFolder);
    const Ran made = RunIn(freshFolder, arguments);
    ASSERT_EQ(made.code, 0) << made.err;
    std::map<std::string, std::string> fresh;
    for (const std::string& file : files) fresh[file] = Read(freshFolder / file);
    for (const char* call : {"fsync", "renameat2"}) {
      std::atomic<bool> lastReached{false};
      for (int first = 1; !lastReached; first += kBatch) {
        HostTests::InParallel(2 * kBatch, [&](int job) {
          const int n = first + job / 2;
          const std::string from = job % 2 == 0 ? "D" : "E";
          const std::string other = from == "D" ? "E" : "D";
          const std::string where = std::string(run.name) + " killed at " + call + " " +
                                    std::to_string(n) + ", next run into " + from;
          const fs::path folder = dir_ / ("point-" + std::to_string(point + job));
          prepare(folder);
          for (const std::string& file : files)
            std::ofstream(folder / file, std::ios::binary) << "old " + file;
          const Ran killed = RunIn(folder, arguments,
                                   kTraced + "-e trace=" + std::string(call) + " -e inject=" +
                                       call + ":signal=KILL:when=" + std::to_string(n) + " ");
          if (killed.code == 0) {  // fewer calls than n: every one was tried
            lastReached = true;
            fs::remove_all(folder);
            return;
          }
          if (killed.code != 137) {
            ADD_FAILURE() << where << ": exit " << killed.code << " " << killed.err;
            return;
          }
          const Ran next = RunIn(folder, "plot " + R + " --out " + from);
          if (next.code != 0) {
            ADD_FAILURE() << where << ": the next run exits " << next.code << " " << next.err;
            return;
          }
          std::size_t old = 0, now = 0;
          for (const std::string& file : files) {
            const std::string text = Read(folder / file);
            old += text == "old " + file;
            now += text == fresh[file];
          }
          EXPECT_TRUE(old == files.size() || now == files.size())
              << where << ": " << old << " old and " << now << " new files";
          EXPECT_EQ(Leftovers(folder / from), std::vector<std::string>{}) << where;
          const Ran last = RunIn(folder, "plot " + R + " --out " + other);
          EXPECT_EQ(last.code, 0) << where << ": " << last.err;
          EXPECT_EQ(Leftovers(folder / "D"), std::vector<std::string>{}) << where;
          EXPECT_EQ(Leftovers(folder / "E"), std::vector<std::string>{}) << where;
          fs::remove_all(folder);
        });
        point += 2 * kBatch;
        ASSERT_LT(first, 1000) << run.name << " never ran to its end under " << call;
      }
    }
  }
}

// A run writing into D and E killed between its renames (every file written and synced), then E
// gone for good: deleted, or another (empty) folder made at its path. A run into D is refused with
// one line naming E, saying the set cannot be finished while E is gone and how to give it up;
// following it (the `vireonix give-up` it names) settles D whole with the set's new files, leaves
// the folder at E's path as it is, and the next runs into D and E succeed. D keeps its journal
// marked with the way the set went, which giving it up again removes. E moved away while the set
// is given up and then back is settled by a run into it the way the set went (the new files), and
// then neither folder holds anything of the set.
TEST_F(OutputsTest, ASetWhoseFolderIsGoneForGoodIsRefusedWithHowToGiveItUp) {
  if (!HaveStrace()) GTEST_SKIP() << "no strace to stop a run at a system call";
  const std::string R = Quoted(kRecording.string());
  const std::string arguments = "analyze " + R + " --out D --table E/table.csv";
  const fs::path freshFolder = dir_ / "fresh";
  fs::create_directories(freshFolder);
  ASSERT_EQ(RunIn(freshFolder, arguments).code, 0);
  const std::string freshLoops = Read(freshFolder / "D" / "loops.tsv");
  const std::string freshRelations = Read(freshFolder / "D" / "relations.txt");
  ASSERT_NE(freshLoops.find("Loop"), std::string::npos);
  struct Case {
    int rename;  // the renameat2 call the run is killed at
    // E deleted; deleted and an empty folder made at its path; moved away while the set is
    // given up, then back; deleted and a copy of it made at its path
    enum { kDeleted, kReplaced, kBack, kCopy } how;
  };
  std::vector<Case> cases;
  // Killed at each of the three exchanges (the first, then with one or two done) with E deleted;
  // the other ways of going with one done.
  for (const int rename : {1, 2, 3}) cases.push_back({rename, Case::kDeleted});
  for (const auto how : {Case::kReplaced, Case::kBack, Case::kCopy}) cases.push_back({2, how});
  const std::string freshTable = Read(freshFolder / "E" / "table.csv");
  HostTests::InParallel(static_cast<int>(cases.size()), [&](int job) {
    const Case& c = cases[static_cast<std::size_t>(job)];
    const std::string where = "killed at rename " + std::to_string(c.rename) +
                              (c.how == Case::kReplaced ? ", E replaced"
                               : c.how == Case::kBack   ? ", E away and back"
                               : c.how == Case::kCopy   ? ", E replaced by a copy"
                                                        : ", E deleted");
    const fs::path folder = dir_ / ("case-" + std::to_string(job));
    fs::create_directories(folder / "D");
    fs::create_directories(folder / "E");
    for (const char* file : {"D/loops.tsv", "D/relations.txt", "E/table.csv"})
      std::ofstream(folder / file, std::ios::binary) << "old " << file;
    const std::string gone = fs::weakly_canonical(folder / "E").string();
    const Ran killed = RunIn(folder, arguments,
                             kTraced + "-e trace=renameat2 -e inject=renameat2:signal=KILL:when=" +
                                 std::to_string(c.rename) + " ");
    ASSERT_EQ(killed.code, 137) << where << ": " << killed.err;
    // The folder put at E's path is made while E still exists, and E is held open until the
    // case ends, so that no folder made at its path later (by this case or by the runs, which
    // make E again) can take E's inode number once E is removed: a file system may hand a freed
    // number out again at once, and a folder of E's device and number is E as far as anyone can
    // tell.
    const int heldE = ::open((folder / "E").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(heldE, 0) << where;
    struct Close {
      int fd;
      ~Close() { ::close(fd); }
    } closeE{heldE};
    if (c.how == Case::kBack)
      fs::rename(folder / "E", folder / "E.away");
    else if (c.how == Case::kCopy)
      fs::copy(folder / "E", folder / "E.copy", fs::copy_options::recursive);
    else if (c.how == Case::kReplaced)
      fs::create_directory(folder / "E.copy");
    if (c.how != Case::kBack) fs::remove_all(folder / "E");
    if (c.how == Case::kCopy || c.how == Case::kReplaced) fs::rename(folder / "E.copy", folder / "E");
    const auto before = [&] {
      std::map<std::string, std::string> files;
      for (const auto& e : fs::directory_iterator(folder / "D"))
        files[e.path().filename().string()] = Read(e.path());
      return files;
    }();

    const Ran refused = RunIn(folder, "plot " + R + " --out D");
    EXPECT_EQ(refused.code, 1) << where;
    EXPECT_EQ(std::count(refused.err.begin(), refused.err.end(), '\n'), 1) << refused.err;
    const std::string reason = c.how == Case::kReplaced || c.how == Case::kCopy
                                   ? "another folder is at its path"
                                   : "No such file or directory";
    EXPECT_NE(refused.err.find("its folder " + gone + " cannot be reached: " + reason),
              std::string::npos)
        << where << ": " << refused.err;
    EXPECT_NE(refused.err.find("; the next run that reaches every folder of it finishes it, and "
                               "if that folder is gone for good the set can never be finished: "),
              std::string::npos)
        << where << ": " << refused.err;
    // The way out it names, run as it says.
    const std::string head = "\"vireonix give-up ";
    const std::size_t at = refused.err.find(head);
    ASSERT_NE(at, std::string::npos) << where << ": " << refused.err;
    const std::size_t end = refused.err.find('"', at + 1);
    const std::string journal = refused.err.substr(at + head.size(), end - at - head.size());
    EXPECT_EQ(journal.rfind("D/.vireonix-commit-", 0), 0u) << journal;
    std::map<std::string, std::string> now;
    for (const auto& e : fs::directory_iterator(folder / "D"))
      now[e.path().filename().string()] = Read(e.path());
    EXPECT_EQ(now, before) << where << ": the refused run touched D";

    const Ran gaveUp = RunIn(folder, "give-up " + Quoted(journal));
    EXPECT_EQ(gaveUp.code, 0) << where << ": " << gaveUp.err;
    EXPECT_EQ(gaveUp.out, "Left out " + gone + "\nSettled " +
                              fs::weakly_canonical(folder / "D").string() +
                              " with the set's new files\n")
        << where;
    EXPECT_TRUE(Read(folder / "D" / "loops.tsv") == freshLoops) << where;
    EXPECT_TRUE(Read(folder / "D" / "relations.txt") == freshRelations) << where;
    // D keeps its journal, marked with the way the set went, while E is left out.
    const std::string mark = fs::path(journal).filename().string();
    EXPECT_EQ(Leftovers(folder / "D"), std::vector<std::string>{mark}) << where;
    EXPECT_EQ(fs::exists(folder / "E"), c.how == Case::kReplaced || c.how == Case::kCopy)
        << where;
    if (c.how == Case::kReplaced) {
      EXPECT_TRUE(fs::is_empty(folder / "E")) << where;
    }
    if (c.how == Case::kBack) {
      // E back holds its journal of the set: a run into it settles it the way the set was given
      // up in D (with the set's new files), and then no folder holds anything of the set.
      fs::rename(folder / "E.away", folder / "E");
      const Ran back = RunIn(folder, "plot " + R + " --out E");
      EXPECT_EQ(back.code, 0) << where << ": " << back.err;
      EXPECT_EQ(back.err, "") << where;
      EXPECT_TRUE(Read(folder / "E" / "table.csv") == freshTable) << where;
      EXPECT_EQ(Leftovers(folder / "E"), std::vector<std::string>{}) << where;
      EXPECT_EQ(Leftovers(folder / "D"), std::vector<std::string>{}) << where;
    }

    if (c.how == Case::kCopy) {
      // The copy holds E's journal of the set: a run into it is refused with one line that says
      // it is not the set's folder and how to settle it on its own; following it settles the copy
      // with the set's new files (its journal holds them all written and synced) and nothing of
      // the set is left in it.
      const Ran copyRefused = RunIn(folder, "plot " + R + " --out E");
      EXPECT_EQ(copyRefused.code, 1) << where;
      EXPECT_EQ(std::count(copyRefused.err.begin(), copyRefused.err.end(), '\n'), 1)
          << copyRefused.err;
      EXPECT_NE(copyRefused.err.find("its folder " + gone + " is another folder than the set's"),
                std::string::npos)
          << where << ": " << copyRefused.err;
      const std::size_t from = copyRefused.err.find(head);
      ASSERT_NE(from, std::string::npos) << where << ": " << copyRefused.err;
      const std::size_t to = copyRefused.err.find('"', from + 1);
      const std::string copyJournal =
          copyRefused.err.substr(from + head.size(), to - from - head.size());
      EXPECT_EQ(copyJournal.rfind("E/.vireonix-commit-", 0), 0u) << copyJournal;
      EXPECT_NE(copyRefused.err.find("\" settles this folder on its own"), std::string::npos)
          << copyRefused.err;
      const Ran settled = RunIn(folder, "give-up " + Quoted(copyJournal));
      EXPECT_EQ(settled.code, 0) << where << ": " << settled.err;
      EXPECT_EQ(settled.out, "Settled " + gone + " on its own (a copy of a folder of the set) "
                             "with the set's new files\n")
          << where;
      EXPECT_TRUE(Read(folder / "E" / "table.csv") == freshTable) << where;
      EXPECT_EQ(Leftovers(folder / "E"), std::vector<std::string>{}) << where;
      EXPECT_EQ(Leftovers(folder / "D"), std::vector<std::string>{mark}) << where;
    }

    const Ran next = RunIn(folder, "plot " + R + " --out D");
    EXPECT_EQ(next.code, 0) << where << ": " << next.err;
    EXPECT_TRUE(Read(folder / "D" / "loops.tsv") == freshLoops) << where;
    const Ran again = RunIn(folder, arguments);
    EXPECT_EQ(again.code, 0) << where << ": " << again.err;
    // (The folder made at E's path may be given the deleted one's identity by the system: then it
    // is taken for the set's E, settled, and D's journal goes with the runs.)
    if (c.how != Case::kBack && !Leftovers(folder / "D").empty()) {
      // E gone for good: D keeps its marked journal, which giving it up again keeps too (E may
      // only be away), saying the set was given up already.
      EXPECT_EQ(Leftovers(folder / "D"), std::vector<std::string>{mark}) << where;
      const std::string marked = Read(folder / "D" / mark);
      const Ran twice = RunIn(folder, "give-up " + Quoted(journal));
      EXPECT_EQ(twice.code, 0) << where << ": " << twice.err;
      EXPECT_EQ(twice.out, "Left out " + gone + "\nAlready given up: " +
                               fs::weakly_canonical(folder / "D").string() +
                               " was settled with the set's new files then; its journal stays, "
                               "for the folder left out should it come back\n")
          << where;
      EXPECT_EQ(Read(folder / "D" / mark), marked) << where;
    } else {
      EXPECT_EQ(Leftovers(folder / "D"), std::vector<std::string>{}) << where;
      // Nothing is left to give up.
      const Ran none = RunIn(folder, "give-up " + Quoted(journal));
      EXPECT_EQ(none.code, 1) << where;
      EXPECT_EQ(none.err, "vireonix give-up: cannot give up " + journal +
                              ": No such file or directory (a set given up is settled once "
                              "this journal is gone)\n")
          << where;
    }
    EXPECT_EQ(Leftovers(folder / "E"), std::vector<std::string>{}) << where;
    fs::remove_all(folder);
  });
}

// A run writing into D and E killed at its first or second exchange (every file written and
// synced), then a temporary of a file not yet in place deleted or replaced by a copy, a folder or
// a link: the next run into D puts the set back whole in both folders (the earlier files are all
// still there), says so in one line naming the temporary, and goes ahead (exit 0).
TEST_F(OutputsTest, ATemporaryDeletedOrReplacedPutsTheSetBackWhole) {
  if (!HaveStrace()) GTEST_SKIP() << "no strace to stop a run at a system call";
  const std::string R = Quoted(kRecording.string());
  const std::string arguments = "analyze " + R + " --out D --table E/table.csv";
  const std::vector<std::string> files = {"D/loops.tsv", "D/relations.txt", "E/table.csv"};
  struct Case {
    int rename;        // the renameat2 call the run is killed at
    std::string file;  // whose temporary is tampered with (not yet in place)
    int how;           // 0 deleted, 1 copy, 2 folder, 3 link
  };
  std::vector<Case> cases;
  for (const int rename : {1, 2})
    for (const char* file : {"D/relations.txt", "E/table.csv"})
      for (const int how : {0, 1, 2, 3}) cases.push_back({rename, file, how});
  HostTests::InParallel(static_cast<int>(cases.size()), [&](int job) {
    const Case& c = cases[static_cast<std::size_t>(job)];
    static const char* const kHow[] = {"deleted", "copied", "a folder", "a link"};
    const std::string where = "killed at rename " + std::to_string(c.rename) + ", " + c.file +
                              "'s temporary " + kHow[c.how];
    const fs::path folder = dir_ / ("case-" + std::to_string(job));
    fs::create_directories(folder / "D");
    fs::create_directories(folder / "E");
    for (const std::string& file : files)
      std::ofstream(folder / file, std::ios::binary) << "old " << file;
    const Ran killed = RunIn(folder, arguments,
                             kTraced + "-e trace=renameat2 -e inject=renameat2:signal=KILL:when=" +
                                 std::to_string(c.rename) + " ");
    ASSERT_EQ(killed.code, 137) << where << ": " << killed.err;
    const fs::path dir = (folder / c.file).parent_path();
    const std::string prefix = fs::path(c.file).filename().string() + ".tmp-";
    fs::path temporary;
    for (const auto& e : fs::directory_iterator(dir))
      if (e.path().filename().string().rfind(prefix, 0) == 0) temporary = e.path();
    ASSERT_FALSE(temporary.empty()) << where;
    const std::string bytes = Read(temporary);
    // The copy made beside it, then renamed over it: a file made after the temporary went may be
    // given its inode number.
    if (c.how == 1) {
      std::ofstream(folder / "copy", std::ios::binary) << bytes;
      fs::rename(folder / "copy", temporary);
    }
    if (c.how != 1) fs::remove(temporary);
    if (c.how == 2) fs::create_directory(temporary);
    if (c.how == 3) {
      std::ofstream(folder / "outside", std::ios::binary) << bytes;
      fs::create_symlink(folder / "outside", temporary);
    }
    const Ran next = RunIn(folder, "plot " + R + " --out D");
    EXPECT_EQ(next.code, 0) << where << ": " << next.err;
    EXPECT_EQ(std::count(next.err.begin(), next.err.end(), '\n'), 1) << where << ": " << next.err;
    const std::string shown =
        fs::path(c.file).parent_path().string() + "/" + temporary.filename().string();
    EXPECT_NE(next.err.find(shown + " is not the file the run wrote"), std::string::npos)
        << where << ": " << next.err;
    EXPECT_NE(next.err.find("its earlier files are kept in every folder of it"),
              std::string::npos)
        << where << ": " << next.err;
    for (const std::string& file : files)
      EXPECT_TRUE(Read(folder / file) == "old " + file) << where << ": " << file << " is not old";
    // Left: only what was put at the temporary's name that is not a file of this user.
    EXPECT_EQ(Leftovers(folder / "D").size() + Leftovers(folder / "E").size(),
              c.how >= 2 ? 1u : 0u)
        << where;
    fs::remove_all(folder);
  });
}

// Standard output and standard error closed (`>&- 2>&-`): the run's own files never take their
// numbers, so a line it prints (here the report of a journal it leaves alone) goes nowhere, never
// into a journal. Killed between two renames (every file written and synced), the next runs into
// both folders complete the new set and leave nothing behind.
TEST_F(OutputsTest, ClosedStandardDescriptorsAreNeverTheRunsFiles) {
  if (!HaveStrace()) GTEST_SKIP() << "no strace to stop a run at a system call";
  const std::string R = Quoted(kRecording.string());
  fs::create_directories(dir_ / "E");
  const std::vector<std::string> files = {"D/loops.tsv", "D/relations.txt", "E/table.csv"};
  for (const std::string& file : files) Write(file, "old " + file);
  // A journal of a run that ended, of no format this command writes: reported, left alone.
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ASSERT_EQ(::waitpid(child, nullptr, 0), child);
  const std::string planted = "E/.vireonix-commit-" + std::to_string(child);
  Write(planted, "someone's notes");
  const std::string script =
      "cd " + Quoted(dir_.string()) + " && " + kTraced +
      "-e trace=renameat2 -e inject=renameat2:signal=KILL:when=2 sh -c 'exec \"$0\" \"$@\" >&- "
      "2>&-' " +
      Quoted(VIREONIX_PATH) + " analyze " + R + " --out D --table E/table.csv";
  const int status = std::system(("sh -c " + Quoted(script)).c_str());
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 137);
  fs::remove(dir_ / planted);
  ASSERT_EQ(Vireonix("plot " + R + " --out E").code, 0);
  ASSERT_EQ(Vireonix("plot " + R + " --out D").code, 0);
  // Killed with every file written and synced: the next runs complete the set.
  for (const std::string& file : files)
    EXPECT_FALSE(Read(dir_ / file) == "old " + file) << file << " is the old one";
  EXPECT_NE(Read(dir_ / "D" / "loops.tsv").find("Loop"), std::string::npos);
  EXPECT_NE(Read(dir_ / "E" / "table.csv").find(','), std::string::npos);
  EXPECT_EQ(Leftovers(dir_ / "D"), std::vector<std::string>{});
  EXPECT_EQ(Leftovers(dir_ / "E"), std::vector<std::string>{});
  // Not stopped, the run fails on its first line to standard output, as a closed one fails it.
  const std::string closed = "cd " + Quoted(dir_.string()) + " && " + Quoted(VIREONIX_PATH) +
                             " analyze " + R + " --out D >&-";
  const int code = std::system(("sh -c " + Quoted(closed) + " 2>" +
                                Quoted((dir_ / "closed.err").string())).c_str());
  EXPECT_TRUE(WIFEXITED(code) && WEXITSTATUS(code) == 1);
  EXPECT_EQ(Read(dir_ / "closed.err"),
            "vireonix analyze: cannot write standard output: Bad file descriptor\n");
}

// A rename of the commit failing (EPERM, EIO, injected by a tracer) at each position, and the
// undoing failing too: the run fails with one line and exit 1, and the old set is in both
// folders, at once or once the next run into either folder put back what the failed one could
// not; no temporary or journal stays.
TEST_F(OutputsTest, AFailingRenameAtEachPositionFailsTheRunWithTheOldSet) {
  if (!HaveStrace()) GTEST_SKIP() << "no strace to fail a system call";
  const std::string R = Quoted(kRecording.string());
  const std::vector<std::string> files = {"D/loops.tsv", "D/relations.txt", "E/table.csv"};
  fs::create_directories(dir_ / "E");
  struct Failure {
    const char* error;
    const char* reason;
    std::string when;  // which renames fail: "2" the second, "2+" the second and every later one
    std::size_t file;  // the file named in the error
  };
  const std::vector<Failure> failures = {
      {"EPERM", "Operation not permitted", "1", 0}, {"EIO", "Input/output error", "1", 0},
      {"EPERM", "Operation not permitted", "2", 1}, {"EIO", "Input/output error", "2", 1},
      {"EPERM", "Operation not permitted", "3", 2}, {"EIO", "Input/output error", "3", 2},
      {"EIO", "Input/output error", "2+", 1},       {"EIO", "Input/output error", "3+", 2},
  };
  for (const Failure& failure : failures) {
    for (const char* from : {"D", "E"}) {
      SCOPED_TRACE(std::string(failure.error) + " at rename " + failure.when + ", next run into " +
                   from);
      for (const std::string& file : files) Write(file, "old " + file);
      const Ran failed = Vireonix(
          "analyze " + R + " --out D --table E/table.csv",
          kTraced + "-e trace=renameat2 -e inject=renameat2:error=" +
              std::string(failure.error) + ":when=" + failure.when + " ");
      EXPECT_EQ(failed.code, 1);
      EXPECT_EQ(failed.err, "vireonix analyze: cannot write " + files[failure.file] + ": " +
                                failure.reason + "\n");
      if (failure.when.back() != '+') {
        for (const std::string& file : files) EXPECT_EQ(Read(dir_ / file), "old " + file);
        EXPECT_EQ(Leftovers(dir_ / "D"), std::vector<std::string>{});
        EXPECT_EQ(Leftovers(dir_ / "E"), std::vector<std::string>{});
      }
      ASSERT_EQ(Vireonix("plot " + R + " --out " + from).code, 0);
      for (const std::string& file : files) EXPECT_EQ(Read(dir_ / file), "old " + file);
      EXPECT_EQ(Leftovers(dir_ / from), std::vector<std::string>{});
    }
  }
}

// On a file system that cannot exchange two files (its refusal, EINVAL, given by a tracer) the
// files are renamed over the old ones: the run succeeds with the new set and leaves nothing.
TEST_F(OutputsTest, WithoutExchangesTheFilesAreRenamedIntoPlace) {
  if (!HaveStrace()) GTEST_SKIP() << "no strace to fail a system call";
  const std::string R = Quoted(kRecording.string());
  fs::create_directories(dir_ / "E");
  Write("D/loops.tsv", "old");
  Write("E/table.csv", "old");
  const Ran r = Vireonix("analyze " + R + " --out D --table E/table.csv",
                         kTraced + "-e trace=renameat2 -e "
                         "inject=renameat2:error=EINVAL ");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(Read(dir_ / "D" / "loops.tsv").find("Loop"), std::string::npos);
  EXPECT_NE(Read(dir_ / "E" / "table.csv"), "old");
  EXPECT_NE(Read(dir_ / "D" / "relations.txt"), "");
  EXPECT_EQ(Leftovers(dir_ / "D"), std::vector<std::string>{});
  EXPECT_EQ(Leftovers(dir_ / "E"), std::vector<std::string>{});
}

// Files planted under the names the run's temporaries would take (a hard link to a file that is
// no output, a link) stay as they are: the run writes its files under other names, and exits 0.
TEST_F(OutputsTest, AFilePlantedAtATemporarysNameIsLeftAsItIs) {
  const std::string R = Quoted(kRecording.string());
  Write("victim.txt", "not an output");
  Write("pointed.txt", "not an output either");
  // The shell's process number is the command's: `exec` keeps it.
  const Ran r = Vireonix(
      "analyze " + R + " --out D", std::string("ln victim.txt D/relations.txt.tmp-$$ && ln -s ../pointed.txt ") +
                                     "D/loops.tsv.tmp-$$ && exec ");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(Read(dir_ / "victim.txt"), "not an output");
  EXPECT_EQ(Read(dir_ / "pointed.txt"), "not an output either");
  EXPECT_NE(Read(dir_ / "D" / "relations.txt"), "not an output");
  EXPECT_FALSE(fs::equivalent(dir_ / "victim.txt", dir_ / "D" / "relations.txt"));
  std::size_t planted = 0;
  for (const auto& e : fs::directory_iterator(dir_ / "D")) {
    const std::string name = e.path().filename().string();
    if (name.find(".tmp-") == std::string::npos) continue;
    ++planted;
    EXPECT_TRUE(fs::is_symlink(e.path()) || fs::equivalent(e.path(), dir_ / "victim.txt")) << name;
  }
  EXPECT_EQ(planted, 2u);
}

// Output names of 246 to 255 bytes are written by every option that names a file.
TEST_F(OutputsTest, NamesUpToTheSystemsLimitAreWritten) {
  const std::string R = Quoted(kRecording.string());
  Write("m.macro", "Doc.AnalyzeCardyxNow()\n");
  for (const std::size_t length : {246u, 250u, 255u}) {
    SCOPED_TRACE(length);
    const std::string table = std::string(length - 4, 't') + ".csv";
    const std::string saved = std::string(length - 6, 's') + ".vxdoc";
    const std::string record = std::string(length - 4, 'r') + ".txt";
    Ran r = Vireonix("analyze " + R + " --out D --table D/" + table);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_NE(Read(dir_ / "D" / table).find(','), std::string::npos);
    r = Vireonix("document " + R + " --save D/" + saved);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_FALSE(Read(dir_ / "D" / saved).empty());
    r = Vireonix("run m.macro " + R + " --out D --record D/" + record);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(Read(dir_ / "D" / record), "Doc.AnalyzeCardyxNow()\n");
    EXPECT_EQ(Leftovers(dir_ / "D"), std::vector<std::string>{});
  }
}

// Every output option makes the folders its path lacks, as --out does, for every sub-command that
// writes: the run writes its file there and exits 0.
TEST_F(OutputsTest, EveryOutputOptionMakesTheFoldersItsPathLacks) {
  const std::string R = Quoted(kRecording.string());
  Write("m.macro", "Doc.AnalyzeCardyxNow()\n");
  Write("w.workflow", "png one\n");
  const std::vector<std::pair<std::string, std::string>> runs = {
      {"analyze " + R + " --out D --table a/b/t.csv", "a/b/t.csv"},
      {"document " + R + " --save c/d/x.vxdoc", "c/d/x.vxdoc"},
      {"document " + R + " --out D --save e/f/x.vxdoc", "e/f/x.vxdoc"},
      {"run m.macro " + R + " --out D --record g/h/r.macro", "g/h/r.macro"},
      {"run m.macro " + R + " --out D --save-settings i/j/s.vxdoc", "i/j/s.vxdoc"},
      {"plot " + R + " --out k/l", "k/l/pv-loops.png"},
      {"render " + R + " --what trace --out m/n", "m/n/trace.png"},
      {"workflow " + R + " --script w.workflow --out o/p", "o/p/one.png"},
  };
  for (const auto& [arguments, file] : runs) {
    SCOPED_TRACE(arguments);
    const Ran r = Vireonix(arguments);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_FALSE(Read(dir_ / file).empty());
  }
}

// A folder that cannot be made (a 300-byte name, a loop of links) is reported with the system's
// reason and exit 1 by every sub-command that makes its folder; a run that fails removes the
// folders it made.
TEST_F(OutputsTest, AFolderThatCannotBeMadeGivesTheSystemsReasonAndAFailedRunRemovesItsFolders) {
  const std::string R = Quoted(kRecording.string());
  Write("m.macro", "Doc.AnalyzeCardyxNow()\n");
  fs::create_symlink("loop", dir_ / "loop");
  const std::string longName = std::string(300, 'n') + "/out";
  const std::vector<std::pair<std::string, std::string>> folders = {
      {longName, "File name too long"}, {"loop/out", "Too many levels of symbolic links"}};
  for (const auto& [folder, reason] : folders) {
    for (const auto& [name, arguments] : std::vector<std::pair<std::string, std::string>>{
             {"analyze", "analyze " + R + " --out " + folder},
             {"run", "run m.macro " + R + " --out " + folder},
             {"render", "render " + R + " --what trace --out " + folder},
             {"plot", "plot " + R + " --out " + folder},
             {"document", "document " + R + " --out " + folder}}) {
      SCOPED_TRACE(arguments.substr(0, 60));
      const Ran r = Vireonix(arguments);
      EXPECT_EQ(r.code, 1);
      // A name is echoed as outside text is, its first 200 bytes and "...".
      const std::string echoed = folder.size() > 200 ? folder.substr(0, 200) + "..." : folder;
      EXPECT_EQ(r.err, "vireonix " + name + ": " + (name == "document" ? "--out " + echoed + ": " : "") +
                           "cannot create the folder " + echoed + ": " + reason + "\n");
    }
  }
  fs::remove(dir_ / "loop");
  // Folders made for a run that then fails are gone; a folder that was there stays.
  const std::map<std::string, std::string> before = Tree();
  Ran r = Vireonix("analyze " + R + " --out new/deeper --table m.macro/table.csv");
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, "vireonix analyze: cannot create the folder m.macro: File exists\n");
  EXPECT_EQ(Tree(), before);
  r = Vireonix("document " + R + " --out new/deeper --save m.macro/saved.vxdoc");
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err,
            "vireonix document: --save m.macro/saved.vxdoc: cannot create the folder m.macro: File "
            "exists\n");
  EXPECT_EQ(Tree(), before);
  r = Vireonix("run m.macro " + R +
                " --out D/new --record made/record.txt --save-settings m.macro/settings.vxdoc");
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, "vireonix run: cannot create the folder m.macro: File exists\n");
  EXPECT_EQ(Tree(), before);
  // But workflow's: its folder keeps the log that says what failed, as when a line fails.
  Write("w.workflow", "png a\n");
  r = Vireonix("workflow " + R + " --script w.workflow --out made/w", "ulimit -f 1; ");
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, "w.workflow:1: cannot write made/w/a.png: File too large\n");
  std::map<std::string, std::string> after = before;
  after["w.workflow"] = "png a\n";
  after["made"] = after["made/w"] = "folder";
  after["made/w/workflow.log"] = "1: png a\n";
  EXPECT_EQ(Tree(), after);
}

// An empty or torn journal left by a run of this command killed while it began it is removed by
// the next run into that folder, without a word.
TEST_F(OutputsTest, AnEmptyOrTornJournalOfADeadRunIsRemoved) {
  const std::string R = Quoted(kRecording.string());
  for (const std::string& bytes : {std::string(), std::string("VIREONIX-COM")}) {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ASSERT_EQ(::waitpid(child, nullptr, 0), child);
    Write("D/.vireonix-commit-" + std::to_string(child), bytes);
    const Ran r = Vireonix("analyze " + R + " --out D");
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(Leftovers(dir_ / "D"), std::vector<std::string>{});
  }
}

// A set of `analyze` into A alone, or into A and B (its table), killed at its second exchange
// (the first file in place: A half new), then A's journal damaged in each way: other bytes,
// emptied, a link to a file or to nothing, a FIFO, a folder, another user's, unreadable. The
// run's temporaries beside it tie it to the set: a run into A, and for the two-folder set a run
// into B, fails with one line naming that journal and touches nothing (never following the link,
// waiting on the FIFO or reading the folder); once the journal is whole again the next run
// finishes the set with its new files in every folder, and no folder keeps anything of it.
TEST_F(OutputsTest, ADamagedJournalWithItsRunsTemporariesBesideItRefusesTheSet) {
  if (!HaveStrace()) GTEST_SKIP() << "no strace to stop a run at a system call";
  const std::string R = Quoted(kRecording.string());
  const bool root = ::geteuid() == 0;
  const bool setpriv = std::system("setpriv --version >/dev/null 2>&1") == 0;
  struct Damage {
    const char* what;
    const char* said;  // how the line tells it
    std::string shell;  // makes it, in the case's folder ($J the journal)
    bool asAnother = false;  // the runs are another user's (the unreadable file is theirs)
  };
  const std::vector<Damage> damages = {
      {"other bytes", "empty, cut short or changed since its run wrote it",
       "printf garbage > \"$J\""},
      {"emptied", "empty, cut short or changed since its run wrote it", ": > \"$J\""},
      {"a link to a file", "a symbolic link, which is never followed",
       "mv \"$J\" saved && ln -s saved \"$J\""},
      {"a dangling link", "a symbolic link, which is never followed",
       "rm \"$J\" && ln -s nowhere \"$J\""},
      {"a FIFO", "a FIFO", "rm \"$J\" && mkfifo \"$J\""},
      {"a folder", "a folder", "rm \"$J\" && mkdir \"$J\""},
      {"another user's", "another user's file", "chown 65534:65534 \"$J\""},
      {"unreadable", "it cannot be opened: Permission denied", "chmod 000 \"$J\"", root},
  };
  std::string fresh[2][3];  // the new files, of each set, as a run not stopped writes them
  const char* const names[] = {"A/loops.tsv", "A/relations.txt", "B/t.csv"};
  const auto arguments = [&R](int folders) {
    return "analyze " + R + " --out A" + (folders == 2 ? " --table B/t.csv" : "");
  };
  for (int folders = 1; folders <= 2; ++folders) {
    const fs::path f = dir_ / ("fresh-" + std::to_string(folders));
    fs::create_directories(f / "A");
    fs::create_directories(f / "B");
    ASSERT_EQ(RunIn(f, arguments(folders)).code, 0);
    for (int k = 0; k < folders + 1; ++k) fresh[folders - 1][k] = Read(f / names[k]);
  }
  std::vector<std::pair<int, const Damage*>> cases;
  for (int folders = 1; folders <= 2; ++folders)
    for (const Damage& damage : damages) cases.emplace_back(folders, &damage);
  HostTests::InParallel(static_cast<int>(cases.size()), [&](int job) {
    const auto [folders, damage] = cases[static_cast<std::size_t>(job)];
    const std::string where = std::to_string(folders) + " folders, the journal " + damage->what;
    // Another user's file is made, and runs as another user are started, by the superuser.
    if ((!root && std::string(damage->what) == "another user's") ||
        (damage->asAnother && !setpriv))
      return;
    const fs::path folder = dir_ / ("case-" + std::to_string(job));
    fs::create_directories(folder / "A");
    fs::create_directories(folder / "B");
    const int files = folders + 1;
    for (const char* name : names)
      std::ofstream(folder / name, std::ios::binary) << "old " << name;
    const Ran killed =
        RunIn(folder, arguments(folders),
              kTraced + "-e trace=renameat2 -e inject=renameat2:signal=KILL:when=2 ");
    ASSERT_EQ(killed.code, 137) << where << ": " << killed.err;
    std::string journal;
    for (const auto& e : fs::directory_iterator(folder / "A"))
      if (e.path().filename().string().rfind(".vireonix-commit-", 0) == 0)
        journal = e.path().filename().string();
    ASSERT_FALSE(journal.empty()) << where;
    const std::string bytes = Read(folder / "A" / journal);
    // Unreadable to its own user: the runs are another user's, who owns every file of the set
    // (the superuser reads any file).
    const std::string as =
        damage->asAnother ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "";
    if (damage->asAnother) {
      ASSERT_EQ(std::system(("chown -R 65534:65534 " + Quoted(folder.string())).c_str()), 0);
      // The other user must reach the case's folder: under a folder only its owner may enter
      // (a private temporary folder the tests were started in) the row cannot be made.
      if (std::system((as + "test -w " + Quoted((folder / "A").string())).c_str()) != 0) {
        fs::remove_all(folder);
        return;
      }
    }
    ASSERT_EQ(std::system(("cd " + Quoted(folder.string()) + " && J=A/" + journal + " && " +
                           damage->shell)
                              .c_str()),
              0)
        << where;
    const auto state = [&folder] {
      std::map<std::string, std::string> nodes;
      for (const char* sub : {"A", "B"})
        for (const auto& e : fs::directory_iterator(folder / sub)) {
          const std::string name = std::string(sub) + "/" + e.path().filename().string();
          const fs::file_status st = fs::symlink_status(e.path());
          if (fs::is_symlink(st))
            nodes[name] = "-> " + fs::read_symlink(e.path()).string();
          else if (fs::is_regular_file(st))
            nodes[name] = Read(e.path());
          else
            nodes[name] = fs::is_directory(st) ? "folder" : "node";
        }
      return nodes;
    };
    const auto before = state();
    // A run into A: refused, one line, nothing touched.
    const Ran intoA = RunIn(folder, "analyze " + R + " --out A", "timeout -s KILL 60 " + as);
    EXPECT_EQ(intoA.code, 1) << where << ": " << intoA.err;
    EXPECT_EQ(std::count(intoA.err.begin(), intoA.err.end(), '\n'), 1) << where << intoA.err;
    EXPECT_EQ(intoA.err.rfind("vireonix analyze: cannot finish an earlier run's set (A/" + journal +
                                  "): its journal A/" + journal + " does not read (" +
                                  damage->said + ") while the run's files there may be half in "
                                  "place: nothing of the set is touched and every journal kept",
                              0),
              0u)
        << where << ": " << intoA.err;
    EXPECT_EQ(state(), before) << where;
    // A run into B: refused where B is of the set, else it goes ahead and A is as it was.
    const Ran intoB = RunIn(folder, "plot " + R + " --out B", "timeout -s KILL 60 " + as);
    if (folders == 2) {
      EXPECT_EQ(intoB.code, 1) << where << ": " << intoB.err;
      // (A journal of the set that cannot be opened for want of permission blocks it.)
      EXPECT_NE(intoB.err.find("/A/" + journal + (damage->asAnother
                                                      ? " cannot be reached: Permission denied"
                                                      : " does not read")),
                std::string::npos)
          << where << ": " << intoB.err;
      EXPECT_EQ(state(), before) << where;
    } else {
      EXPECT_EQ(intoB.code, 0) << where << ": " << intoB.err;
      for (const auto& [name, what] : before)
        if (name.rfind("A/", 0) == 0) {
          EXPECT_EQ(state()[name], what) << where << " " << name;
        }
    }
    // Whole again, the journal lets the next run into A finish the set with its new files.
    const fs::path path = folder / "A" / journal;
    fs::remove_all(path);
    std::ofstream(path, std::ios::binary) << bytes;
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
    if (damage->asAnother) {
      ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
    }
    const Ran next = RunIn(folder, "plot " + R + " --out A", "timeout -s KILL 60 " + as);
    EXPECT_EQ(next.code, 0) << where << ": " << next.err;
    const Ran last = RunIn(folder, "plot " + R + " --out B", "timeout -s KILL 60 " + as);
    EXPECT_EQ(last.code, 0) << where << ": " << last.err;
    for (int k = 0; k < files; ++k)
      EXPECT_TRUE(Read(folder / names[k]) == fresh[folders - 1][k]) << where << " " << names[k];
    if (folders == 1) {
      EXPECT_EQ(Read(folder / "B/t.csv"), "old B/t.csv") << where;
    }
    EXPECT_EQ(Leftovers(folder / "A"), std::vector<std::string>{}) << where;
    EXPECT_EQ(Leftovers(folder / "B"), std::vector<std::string>{}) << where;
    fs::remove_all(folder);
  });
}

// A set of `analyze` into A and B killed at its second exchange (past its commit point, A half
// new), A's journal then cut by a byte, with A or B read-only (a read-only bind mount in a mount
// namespace of the run's own) or neither. A run into A or into B fails with one line: with a
// folder read-only, the line names that journal and that folder with its reason and gives no
// command; with none, it gives the commands that, run with bash as printed, leave the set whole
// with its new files in both folders, after which runs into either go ahead with nothing of the
// set left.
TEST_F(OutputsTest, TheWayOutOfADamagedJournalIsGivenOnlyWhereItsCommandsSucceed) {
  if (!HaveStrace()) GTEST_SKIP() << "no strace to stop a run at a system call";
  if (std::system("unshare -m --propagation private true >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "no mount namespace can be made here";
  const std::string R = Quoted(kRecording.string());
  const std::string arguments = "analyze " + R + " --out A --table B/t.csv";
  const std::vector<std::string> names = {"A/loops.tsv", "A/relations.txt", "B/t.csv"};
  const fs::path freshFolder = dir_ / "fresh";
  fs::create_directories(freshFolder / "A");
  fs::create_directories(freshFolder / "B");
  ASSERT_EQ(RunIn(freshFolder, arguments).code, 0);
  std::map<std::string, std::string> fresh;
  for (const std::string& name : names) fresh[name] = Read(freshFolder / name);
  struct Case {
    const char* readOnly;  // "A", "B" or none
    const char* from;      // the folder run into
    bool moveFails;        // the temporary a printed `mv` moves is gone before they are run
  };
  std::vector<Case> cases;
  for (const char* readOnly : {"A", "B", ""})
    for (const char* from : {"A", "B"}) cases.push_back({readOnly, from, false});
  for (const char* from : {"A", "B"}) cases.push_back({"", from, true});
  HostTests::InParallel(static_cast<int>(cases.size()), [&](int job) {
    const Case& c = cases[static_cast<std::size_t>(job)];
    const std::string readOnly = c.readOnly;
    const std::string where =
        (readOnly.empty() ? "no folder" : readOnly) + " read-only, run into " + c.from;
    const fs::path folder = dir_ / ("case-" + std::to_string(job));
    fs::create_directories(folder / "A");
    fs::create_directories(folder / "B");
    for (const std::string& name : names) std::ofstream(folder / name) << "old " + name;
    const Ran killed =
        RunIn(folder, arguments,
              kTraced + "-e trace=renameat2 -e inject=renameat2:signal=KILL:when=2 ");
    ASSERT_EQ(killed.code, 137) << where << ": " << killed.err;
    std::string journal;
    for (const auto& e : fs::directory_iterator(folder / "A"))
      if (e.path().filename().string().rfind(".vireonix-commit-", 0) == 0)
        journal = e.path().filename().string();
    ASSERT_FALSE(journal.empty()) << where;
    fs::resize_file(folder / "A" / journal, fs::file_size(folder / "A" / journal) - 1);
    const auto state = [&folder] {
      std::map<std::string, std::string> files;
      for (const char* sub : {"A", "B"})
        for (const auto& e : fs::directory_iterator(folder / sub))
          files[std::string(sub) + "/" + e.path().filename().string()] = Read(e.path());
      return files;
    };
    const auto before = state();
    const std::string plot = "plot " + R + " --out " + c.from;
    const std::string mounted =
        readOnly.empty() ? ""
                         : "timeout -s KILL 60 unshare -m --propagation private sh -c 'mount "
                           "--bind " + readOnly + " " + readOnly + " && mount -o remount,bind,ro " +
                               readOnly + " " + readOnly + " && exec \"$0\" \"$@\"' ";
    const Ran refused = RunIn(folder, plot, mounted);
    EXPECT_EQ(refused.code, 1) << where << ": " << refused.err;
    EXPECT_EQ(std::count(refused.err.begin(), refused.err.end(), '\n'), 1) << refused.err;
    EXPECT_NE(refused.err.find("A/" + journal + " does not read"), std::string::npos)
        << where << ": " << refused.err;
    EXPECT_EQ(state(), before) << where;
    const std::string shell = "run in a shell: ";
    if (!readOnly.empty()) {
      EXPECT_NE(refused.err.find("its folder " + fs::weakly_canonical(folder / readOnly).string() +
                                 " cannot be written: Read-only file system"),
                std::string::npos)
          << where << ": " << refused.err;
      EXPECT_EQ(refused.err.find(shell), std::string::npos) << where << ": " << refused.err;
      EXPECT_EQ(refused.err.find("give-up "), std::string::npos) << where << ": " << refused.err;
      fs::remove_all(folder);
      return;
    }
    // The commands given, run with bash as printed.
    const std::size_t at = refused.err.find(shell);
    ASSERT_NE(at, std::string::npos) << where << ": " << refused.err;
    const std::string commands =
        refused.err.substr(at + shell.size(), refused.err.size() - 1 - at - shell.size());
    const std::string bin = fs::path(VIREONIX_PATH).parent_path().string();
    if (c.moveFails) {
      // A command that fails stops those after it: the journal stays for a later run to tell.
      const std::string mv = "mv -f -- ";
      const std::size_t from = commands.find(mv);
      ASSERT_NE(from, std::string::npos) << where << ": " << commands;
      std::string source = commands.substr(from + mv.size());
      source = source.substr(0, source.find(' '));
      ASSERT_EQ(source.find('\''), std::string::npos) << source;
      const fs::path moved = fs::path(source).is_absolute() ? fs::path(source) : folder / source;
      ASSERT_TRUE(fs::remove(moved)) << moved;
      const HostTests::VireonixResult ran =
          HostTests::RunCommand("cd " + Quoted(folder.string()) + " && PATH=" + Quoted(bin) +
                                    ":\"$PATH\" bash -c " + Quoted(commands),
                                dir_);
      EXPECT_NE(ran.code, 0) << where << ": " << commands;
      EXPECT_TRUE(fs::exists(folder / "A" / journal)) << where << ": " << commands;
      EXPECT_TRUE(fs::exists(folder / "B" / journal)) << where << ": " << commands;
      fs::remove_all(folder);
      return;
    }
    const HostTests::VireonixResult ran =
        HostTests::RunCommand("cd " + Quoted(folder.string()) + " && PATH=" + Quoted(bin) +
                                  ":\"$PATH\" bash -c " + Quoted(commands),
                              dir_);
    EXPECT_EQ(ran.code, 0) << where << ": " << commands << ": " << ran.err;
    std::size_t old = 0, now = 0;
    for (const std::string& name : names) {
      const std::string text = Read(folder / name);
      old += text == "old " + name;
      now += text == fresh[name];
    }
    EXPECT_EQ(now, names.size()) << where << ": " << old << " old and " << now << " new files";
    EXPECT_EQ(RunIn(folder, "plot " + R + " --out A").code, 0) << where;
    EXPECT_EQ(RunIn(folder, "plot " + R + " --out B").code, 0) << where;
    EXPECT_EQ(Leftovers(folder / "A"), std::vector<std::string>{}) << where;
    EXPECT_EQ(Leftovers(folder / "B"), std::vector<std::string>{}) << where;
    fs::remove_all(folder);
  });
}

}  // namespace
