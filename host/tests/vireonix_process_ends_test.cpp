// How a vireonix run ends when its surroundings end it: an output FIFO or standard output whose
// reader went away is a failed write with one line ("Broken pipe"), not a silent death by
// SIGPIPE; the table's scratch folder goes with the run on SIGHUP, SIGINT and SIGTERM, and what
// SIGKILL leaves goes with the next run that makes one; --module NAME loads the file NAME of the
// current folder, never a library of that name on the loader's search path.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "host/cli/scratch_folder.h"
#include "host/tests/vireonix_process.h"
#include "platform/base/sanitizers.h"

extern char** environ;

// The file's own namespace: its helpers stay out of the other test files of its unity batch.
namespace vireonix_process_ends_test {

namespace {

namespace fs = std::filesystem;

const fs::path kRecording = fs::path(CARDYX_EXAMPLES_DIR) / "mouse_lv_preload_reduction.txt";
// Long enough for a loaded machine; the checks wait for what the run does, not for a time.
constexpr auto kPatience = std::chrono::minutes(3);

std::string Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void Write(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// A running `program`: started in `folder` with `arguments`, the environment's `extra` variables
// ("NAME=value") on top of the test's, standard output on `out` (-1: /dev/null), standard error
// into `errFile`; the signals it may be sent at their default actions whatever the test's are (a
// test program started in the background by a shell has SIGINT ignored, and a command keeps a
// signal ignored that it was started with).
pid_t StartProgram(const char* program, const std::vector<std::string>& arguments,
                   const fs::path& folder, const fs::path& errFile,
                   const std::vector<std::string>& extra = {}, int out = -1) {
  std::vector<std::string> args{program};
  args.insert(args.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env = extra;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    bool replaced = false;
    for (const std::string& x : extra)
      replaced = replaced || entry.substr(0, entry.find('=') + 1) == x.substr(0, x.find('=') + 1);
    if (!replaced) env.push_back(entry);
  }
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  if (out >= 0)
    posix_spawn_file_actions_adddup2(&actions, out, STDOUT_FILENO);
  else
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errFile.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults, none;
  sigemptyset(&defaults);
  for (const int s : {SIGHUP, SIGINT, SIGTERM, SIGPIPE}) sigaddset(&defaults, s);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  pid_t pid = -1;
  if (posix_spawn(&pid, program, &actions, &attributes, argv.data(), envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  return pid;
}

// A running vireonix, as StartProgram starts a program.
pid_t Start(const std::vector<std::string>& arguments, const fs::path& folder,
            const fs::path& errFile, const std::vector<std::string>& extra = {}, int out = -1) {
  return StartProgram(VIREONIX_PATH, arguments, folder, errFile, extra, out);
}

int Wait(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

// Whether process `pid` holds `path` open.
bool HoldsOpen(pid_t pid, const fs::path& path) {
  std::error_code ec;
  for (fs::directory_iterator it("/proc/" + std::to_string(pid) + "/fd", ec), end;
       !ec && it != end; it.increment(ec)) {
    std::error_code link;
    if (fs::read_symlink(it->path(), link) == path) return true;
  }
  return false;
}

// Whether process `pid` catches signal `signal` (its handler installed).
bool Catches(pid_t pid, int signal) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("SigCgt:", 0) != 0) continue;
    const unsigned long long mask = std::stoull(line.substr(7), nullptr, 16);
    return (mask >> (signal - 1)) & 1;
  }
  return false;
}

// Whether child `pid` has not ended yet (its end is left to be waited for).
bool Running(pid_t pid) {
  siginfo_t info{};
  return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
         info.si_pid == 0;
}

// The entries of a folder, by name.
std::vector<std::string> Names(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename());
  return names;
}

class ProcessEndsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("vireonix-process-ends-" +
            std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" +
            std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "D");
    fs::create_directories(dir_ / "tmp");
    fs::copy_file(kRecording, dir_ / "r.txt");
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path dir_;
};

// A FIFO output whose reader goes away while the run writes into it: the run fails with one line
// naming the file, "Broken pipe", exit 1; the set's other files stay as they were. Every
// sub-command that writes, through its file options and the files of --out. The FIFO is full
// (the test's own bytes, in a pipe of one page) when the run opens it, so the run waits in its
// write until the reader closes.
TEST_F(ProcessEndsTest, AFifoWhoseReaderGoesAwayIsAFailedWrite) {
  Write(dir_ / "m.macro", "Doc.AnalyzeCardyxNow()\n");
  Write(dir_ / "w.workflow", "png shot\n");
  struct Case {
    std::vector<std::string> arguments;
    std::string fifo;     // in the test's folder
    std::string line;     // the refusal
    std::string kept;     // a file of the set that stays as it was ("" for none)
  };
  const std::vector<Case> cases = {
      {{"analyze", "r.txt", "--out", "D"}, "D/loops.tsv",
       "vireonix analyze: cannot write D/loops.tsv: Broken pipe", "D/relations.txt"},
      {{"analyze", "r.txt", "--out", "D", "--table", "t.csv"}, "t.csv",
       "vireonix analyze: cannot write t.csv: Broken pipe", "D/loops.tsv"},
      {{"run", "m.macro", "r.txt", "--out", "D", "--record", "rec.txt"}, "rec.txt",
       "vireonix run: cannot write rec.txt: Broken pipe", "D/loops.tsv"},
      {{"run", "m.macro", "r.txt", "--out", "D", "--save-settings", "s.vxdoc"}, "s.vxdoc",
       "vireonix run: cannot write s.vxdoc: Broken pipe", "D/relations.txt"},
      {{"document", "r.txt", "--out", "D", "--save", "d.vxdoc"}, "d.vxdoc",
       "vireonix document: cannot write d.vxdoc: Broken pipe", "D/loops.tsv"},
      {{"plot", "r.txt", "--out", "D"}, "D/pv-loops.png",
       "vireonix plot: cannot write D/pv-loops.png: Broken pipe", ""},
      {{"render", "r.txt", "--out", "D", "--what", "trace,prsw"}, "D/prsw.png",
       "vireonix render: cannot write D/prsw.png: Broken pipe", "D/trace.png"},
      {{"workflow", "r.txt", "--out", "D", "--script", "w.workflow"}, "D/shot.png",
       "w.workflow:1: cannot write D/shot.png: Broken pipe", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    for (const char* name : {"loops.tsv", "relations.txt", "trace.png"}) Write(dir_ / "D" / name, "old");
    const fs::path fifo = dir_ / c.fifo;
    fs::remove(fifo);
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    const int filler = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    ASSERT_GE(filler, 0);
    ::fcntl(filler, F_SETPIPE_SZ, 4096);
    const std::string page(4096, 'x');
    while (::write(filler, page.data(), page.size()) > 0) {
    }
    const pid_t pid = Start(c.arguments, dir_, dir_ / "stderr.txt");
    ASSERT_GT(pid, 0);
    // Once the run holds the FIFO open, its write waits for room that never comes.
    const auto until = std::chrono::steady_clock::now() + kPatience;
    while (Running(pid) && !HoldsOpen(pid, fifo) && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ::close(reader);
    ::close(filler);
    const int status = Wait(pid);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(Read(dir_ / "stderr.txt"), c.line + "\n");
    EXPECT_TRUE(fs::is_fifo(fifo));
    if (!c.kept.empty()) {
      EXPECT_EQ(Read(dir_ / c.kept), "old") << c.kept;
    }
    fs::remove(fifo);
  }
}

// Standard output a pipe without a reader: the run's line says so, exit 1, whatever printed.
TEST_F(ProcessEndsTest, StandardOutputWithoutAReaderIsAFailedWrite) {
  const std::vector<std::pair<std::vector<std::string>, std::string>> runs = {
      {{"analyze", "r.txt", "--out", "D"}, "vireonix analyze"},
      {{"--help"}, "vireonix"},
      {{"commands"}, "vireonix commands"},
  };
  for (const auto& [arguments, who] : runs) {
    SCOPED_TRACE(who);
    int ends[2];
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    ::close(ends[0]);
    const pid_t pid = Start(arguments, dir_, dir_ / "stderr.txt", {}, ends[1]);
    ::close(ends[1]);
    ASSERT_GT(pid, 0);
    const int status = Wait(pid);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(Read(dir_ / "stderr.txt"), who + ": cannot write standard output: Broken pipe\n");
  }
}

// The table's scratch folder ($TMPDIR/vireonix-table-PID-XXXXXX) while the table is exported:
// gone when SIGHUP, SIGINT or SIGTERM ends the run (ended by that signal); left by SIGKILL, and
// gone once the next run with --table made its own. A folder of a process still running stays.
TEST_F(ProcessEndsTest, TheTablesScratchFolderGoesWithTheRun) {
  const fs::path tmp = dir_ / "tmp";
  const std::string alive = "vireonix-table-" + std::to_string(::getpid()) + "-keepme";
  fs::create_directories(tmp / alive);
  const std::vector<std::string> analyze{"analyze", "r.txt", "--out", "D", "--table", "t.csv"};
  const std::vector<std::string> env{"TMPDIR=" + tmp.string()};
  for (const int signal : {SIGHUP, SIGINT, SIGTERM, SIGKILL}) {
    SCOPED_TRACE(strsignal(signal));
    bool caught = false;
    // The run is stopped while its folder exists and its handler is in place; a run whose export
    // ended before it could be stopped is run again.
    for (int attempt = 0; attempt < 5 && !caught; ++attempt) {
      const int watch = ::inotify_init1(IN_CLOEXEC);
      ASSERT_GE(watch, 0);
      ASSERT_GE(::inotify_add_watch(watch, tmp.c_str(), IN_CREATE | IN_ONLYDIR), 0);
      const pid_t pid = Start(analyze, dir_, dir_ / "stderr.txt", env);
      ASSERT_GT(pid, 0);
      const std::string prefix = "vireonix-table-" + std::to_string(pid) + "-";
      std::optional<fs::path> folder;
      alignas(inotify_event) char events[4096];
      while (!folder) {
        pollfd p{watch, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(std::chrono::milliseconds(kPatience).count())) <= 0)
          break;
        const ssize_t got = ::read(watch, events, sizeof events);
        for (ssize_t at = 0; at < got;) {
          const auto* e = reinterpret_cast<const inotify_event*>(events + at);
          if (e->len > 0 && std::string(e->name).rfind(prefix, 0) == 0) folder = tmp / e->name;
          at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
        }
      }
      ::close(watch);
      ASSERT_TRUE(folder.has_value()) << "no scratch folder was made";
      // Stopped once the handler is there (it comes just after the folder).
      bool ended = false;
      for (;;) {
        ::kill(pid, SIGSTOP);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, WUNTRACED), pid);
        ended = !WIFSTOPPED(status);
        if (ended || !fs::exists(*folder) || Catches(pid, SIGTERM)) break;
        ::kill(pid, SIGCONT);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
      if (ended) continue;
      if (!fs::exists(*folder)) {
        ::kill(pid, SIGCONT);
        Wait(pid);
        continue;
      }
      caught = true;
      ::kill(pid, signal);
      ::kill(pid, SIGCONT);
      const int status = Wait(pid);
      ASSERT_TRUE(WIFSIGNALED(status));
      EXPECT_EQ(WTERMSIG(status), signal);
      if (signal == SIGKILL) {
        EXPECT_TRUE(fs::exists(*folder));
        const pid_t next = Start(analyze, dir_, dir_ / "stderr.txt", env);
        const int ended = Wait(next);
        ASSERT_TRUE(WIFEXITED(ended));
        EXPECT_EQ(WEXITSTATUS(ended), 0) << Read(dir_ / "stderr.txt");
      }
      EXPECT_EQ(Names(tmp), std::vector<std::string>{alive});
    }
    EXPECT_TRUE(caught) << "the run was never stopped while its scratch folder was there";
  }
}

// What a new scratch folder removes of what runs before it left: only folders of this kind whose
// process is gone and that are the user's own, their files (never through a link) and the folder
// when nothing else is in it; the name's process number read whole or not at all.
TEST_F(ProcessEndsTest, ANewScratchFolderRemovesOnlyWhatDeadRunsLeft) {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ASSERT_EQ(::waitpid(child, nullptr, 0), child);
  const std::string dead = std::to_string(child), alive = std::to_string(::getpid());
  const fs::path tmp = dir_ / "tmp", elsewhere = dir_ / "elsewhere";
  fs::create_directories(elsewhere);
  Write(elsewhere / "keep.txt", "kept");
  const auto folder = [&](const std::string& name, bool withFile) {
    fs::create_directories(tmp / name);
    if (withFile) Write(tmp / name / "table.csv", "scratch");
  };
  folder("vireonix-table-" + dead + "-aaaaaa", true);               // removed
  folder("vireonix-table-" + dead + "-bbbbbb", false);              // removed
  folder("vireonix-table-" + alive + "-cccccc", true);              // a living process's
  folder("vireonix-table-" + dead + "x-dddddd", true);              // not a process number
  folder("vireonix-table-" + dead + "999999999-eeeeee", true);      // too long to be one
  folder("vireonix-other-" + dead + "-ffffff", true);               // another kind
  folder("vireonix-table-9999999999-jjjjjj", true);                // beyond any process number
  folder("vireonix-table-" + dead + "-gggggg", true);
  fs::create_directories(tmp / ("vireonix-table-" + dead + "-gggggg") / "inner");  // stays
  fs::create_symlink(elsewhere, tmp / ("vireonix-table-" + dead + "-hhhhhh"));    // a link
  Write(tmp / ("vireonix-table-" + dead + "-iiiiii"), "a file");                   // no folder
  ::setenv("TMPDIR", tmp.c_str(), 1);
  std::vector<std::string> during;
  {
    const Vireonix::ScratchFolder scratch("table");
    EXPECT_EQ(scratch.Path().parent_path(), tmp);
    EXPECT_EQ(scratch.Path().filename().string().rfind("vireonix-table-" + alive + "-", 0), 0u);
    EXPECT_EQ(fs::status(scratch.Path()).permissions() & fs::perms::all, fs::perms::owner_all);
    Write(scratch.Path() / "table.csv", "mine");
    during = Names(tmp);
  }
  ::unsetenv("TMPDIR");
  EXPECT_EQ(during.size(), 9u);  // what stays, and the new folder
  std::vector<std::string> left = Names(tmp);
  std::sort(left.begin(), left.end());
  std::vector<std::string> expected = {
      "vireonix-table-" + alive + "-cccccc", "vireonix-table-" + dead + "x-dddddd",
      "vireonix-table-" + dead + "999999999-eeeeee", "vireonix-other-" + dead + "-ffffff",
      "vireonix-table-" + dead + "-gggggg", "vireonix-table-" + dead + "-hhhhhh",
      "vireonix-table-" + dead + "-iiiiii", "vireonix-table-9999999999-jjjjjj"};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(left, expected);
  EXPECT_EQ(Names(tmp / ("vireonix-table-" + dead + "-gggggg")), std::vector<std::string>{"inner"});
  EXPECT_EQ(Read(elsewhere / "keep.txt"), "kept");
}

// The scratch folder's place: $TMPDIR when it is set and not empty, else /tmp (an empty TMPDIR is
// no folder, as the system's own tools take it). One that cannot be made there fails the run with
// the folder and the system's reason, and the run leaves nothing.
TEST_F(ProcessEndsTest, TheScratchFolderIsInTmpdirOrTmp) {
  const std::vector<std::string> analyze{"analyze", "r.txt", "--out", "D", "--table", "t.csv"};
  struct Case {
    std::string tmpdir;  // TMPDIR's value
    std::string err;     // standard error; empty: the run succeeds
  };
  const std::string missing = (dir_ / "missing").string();
  const std::vector<Case> cases = {
      {"", ""},
      {(dir_ / "tmp").string(), ""},
      {missing, "vireonix analyze: cannot make a scratch folder in " + missing +
                    ": No such file or directory\n"},
      {(dir_ / "r.txt").string(), "vireonix analyze: cannot make a scratch folder in " +
                                      (dir_ / "r.txt").string() + ": Not a directory\n"},
  };
  fs::create_directories(dir_ / "tmp");
  for (const Case& c : cases) {
    SCOPED_TRACE("TMPDIR=" + c.tmpdir);
    fs::remove_all(dir_ / "D");
    fs::remove(dir_ / "t.csv");
    const int status = Wait(Start(analyze, dir_, dir_ / "stderr.txt", {"TMPDIR=" + c.tmpdir}));
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), c.err.empty() ? 0 : 1);
    EXPECT_EQ(Read(dir_ / "stderr.txt"), c.err);
    EXPECT_EQ(fs::exists(dir_ / "t.csv"), c.err.empty());
    EXPECT_EQ(fs::exists(dir_ / "D"), c.err.empty());
  }
  EXPECT_TRUE(fs::is_empty(dir_ / "tmp"));  // the scratch folder went with the run
}

// --module NAME: the file NAME of the current folder is what loads, whatever library of that
// name the loader's search path holds (here a library that is no module).
TEST_F(ProcessEndsTest, AModuleNamedWithoutASlashIsTheCurrentFoldersFile) {
  fs::create_directories(dir_ / "lib");
  fs::copy_file(CARDYX_MODULE_PATH, dir_ / "libmodule.so");
  fs::copy_file(CARDYX_DECOY_LIBRARY_PATH, dir_ / "lib" / "libmodule.so");
  const std::vector<std::string> env{"LD_LIBRARY_PATH=" + (dir_ / "lib").string()};
  const fs::path listed = dir_ / "listed.txt";
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"--module", "libmodule.so", "--list"},
        std::vector<std::string>{"analyze", "r.txt", "--module=libmodule.so", "--out", "D"},
        std::vector<std::string>{"--module", "libmodule.so", "help", "AnalyzeCardyxNow"}}) {
    SCOPED_TRACE(arguments[0] + " " + arguments[1]);
    const int out = ::open(listed.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int status = Wait(Start(arguments, dir_, dir_ / "stderr.txt", env, out));
    ::close(out);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << Read(dir_ / "stderr.txt");
    EXPECT_FALSE(Read(listed).empty());
  }
  // The other way round: the current folder's file is no library, the search path's is the
  // module; the file checked is the file that fails to load.
  Write(dir_ / "libother.so", "not a library\n");
  fs::copy_file(CARDYX_MODULE_PATH, dir_ / "lib" / "libother.so");
  const int status =
      Wait(Start({"--module", "libother.so", "--list"}, dir_, dir_ / "stderr.txt", env));
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  const std::string err = Read(dir_ / "stderr.txt");
  EXPECT_EQ(err.rfind("vireonix: cannot load the module ./libother.so: ", 0), 0u) << err;
  EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
}

// SIGINT, SIGTERM or SIGHUP at each step of writing a run's files (each sync of a temporary, a
// journal or a folder, each rename putting a file in place), sent by a tracer as the call is
// entered, for analyze, run, render and workflow: the run ends by the signal, but only once its
// commit ended: before the set's commit point its earlier files stay, with no folder it made for
// them; after it (every rename) the new set is whole. No temporary or journal is left anywhere.
// A workflow run writes its workflow.log of the lines that ran before it ends by the signal (its
// folder then holds the log alone where the picture's set stayed old), also when the signal met
// the log's own set. The signals take turns over the steps, and the steps run side by side.
TEST_F(ProcessEndsTest, ASignalWhileTheFilesAreWrittenEndsTheCommitFirst) {
  if (std::system("strace -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "no strace to send signals";
  std::string small;
  {
    std::istringstream lines(Read(kRecording));
    std::string line;
    for (int i = 0; i < 3000 && std::getline(lines, line); ++i) small += line + "\n";
  }
  struct Command {
    const char* name;
    std::string arguments;           // run in the case's folder; N/D is made by the run
    std::vector<std::string> files;  // the set's files (one set)
    std::string kept;                // a file of the set in the existing folder E, or empty
  };
  const std::vector<Command> commands = {
      {"analyze", "analyze small.txt --out N/D --table E/t.csv",
       {"N/D/loops.tsv", "N/D/relations.txt", "E/t.csv"}, "E/t.csv"},
      {"run", "run a.macro small.txt --out N/D --save-settings E/s.vxdoc",
       {"N/D/loops.tsv", "N/D/relations.txt", "E/s.vxdoc"}, "E/s.vxdoc"},
      {"render", "render small.txt --what table,trace --out N/D", {"N/D/table.png", "N/D/trace.png"}, ""},
      // Two sets, the picture's then the log's: the picture is the whole of the first.
      {"workflow", "workflow small.txt --script w.workflow --out N/D", {"N/D/one.png"}, ""},
  };
  const std::string traced =
      "ASAN_OPTIONS=\"$ASAN_OPTIONS:detect_leaks=0\" strace -f -qq -o /dev/null ";
  const auto prepare = [&](const fs::path& folder, const Command& command) {
    fs::remove_all(folder);
    fs::create_directories(folder / "E");
    Write(folder / "small.txt", small);
    Write(folder / "a.macro", "Doc.AnalyzeCardyxNow()\n");
    Write(folder / "w.workflow", "png one\n");
    if (!command.kept.empty()) Write(folder / command.kept, "old");
  };
  // The line run by the shell in `folder`, the signals at their default actions (as Start).
  const auto shell = [](const fs::path& folder, const std::string& line) {
    const pid_t pid = StartProgram("/bin/sh", {"-c", line}, folder, folder / "err.txt");
    if (pid <= 0) return -1;
    const int status = Wait(pid);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  struct Point {
    std::size_t command;
    std::string call;
    int n;
    int signal;
  };
  std::vector<Point> points;
  for (std::size_t c = 0; c < commands.size(); ++c) {
    // The calls the run makes, counted by a run that is traced but not stopped.
    const fs::path folder = dir_ / ("count-" + std::to_string(c));
    prepare(folder, commands[c]);
    // The leak checker of a sanitized build cannot work under a tracer: off for this run.
    ASSERT_EQ(shell(folder, "ASAN_OPTIONS=\"$ASAN_OPTIONS:detect_leaks=0\" strace -f -qq -o "
                            "calls.txt -e trace=fsync,renameat2 '" VIREONIX_PATH "' " +
                                commands[c].arguments),
              0)
        << Read(folder / "err.txt");
    // The tracer counts each thread's calls apart: the most calls of one thread.
    std::istringstream calls(Read(folder / "calls.txt"));
    std::map<std::string, std::pair<int, int>> byThread;
    for (std::string line; std::getline(calls, line);) {
      auto& [threadFsyncs, threadRenames] = byThread[line.substr(0, line.find(' '))];
      threadFsyncs += line.find("fsync(") != std::string::npos;
      threadRenames += line.find("renameat2(") != std::string::npos;
    }
    int fsyncs = 0, renames = 0;
    for (const auto& [thread, counts] : byThread) {
      fsyncs = std::max(fsyncs, counts.first);
      renames = std::max(renames, counts.second);
    }
    ASSERT_GT(fsyncs, 0);
    ASSERT_GT(renames, 0);
    for (const auto& [call, count] : {std::pair<std::string, int>{"fsync", fsyncs}, {"renameat2", renames}})
      for (int n = 1; n <= count; ++n) {
        constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
        points.push_back({c, call, n, kSignals[points.size() % 3]});
      }
  }
  std::vector<std::string> wrong(points.size());
  std::vector<bool> kept(points.size());
  {
    std::atomic<std::size_t> next{0};
    std::vector<std::jthread> workers;
    for (int w = 0; w < 6; ++w) {
      workers.emplace_back([&] {
        for (std::size_t i; (i = next++) < points.size();) {
          const Point& p = points[i];
          const Command& command = commands[p.command];
          const fs::path folder = dir_ / ("point-" + std::to_string(i));
          prepare(folder, command);
          const int code = shell(folder, traced + "-e trace=" + p.call + " -e inject=" + p.call +
                                             ":signal=" + std::to_string(p.signal) + ":when=" +
                                             std::to_string(p.n) + " '" VIREONIX_PATH "' " +
                                             command.arguments);
          std::string& w = wrong[i];
          if (code != 128 + p.signal)
            w += "ended with " + std::to_string(code) + ": " + Read(folder / "err.txt") + "\n";
          std::size_t old = 0, made = 0;
          for (const std::string& file : command.files) {
            std::error_code ec;
            const bool there = fs::exists(folder / file, ec);
            if (file == command.kept)
              old += Read(folder / file) == "old";
            else
              old += !there;
            made += there && !(file == command.kept && Read(folder / file) == "old");
          }
          kept[i] = old == command.files.size();
          if (!kept[i] && made != command.files.size())
            w += std::to_string(old) + " old and " + std::to_string(made) + " new files\n";
          if (command.name == std::string("workflow")) {
            // The log of what ran is written whatever the signal met, through a set of its own;
            // the folder holds the log alone while the picture's set stayed old.
            if (Read(folder / "N/D/workflow.log").rfind("1: png one\n", 0) != 0)
              w += "no workflow.log of the line that ran\n";
            std::error_code listed;
            if (kept[i] && std::distance(fs::directory_iterator(folder / "N/D", listed),
                                         fs::directory_iterator()) != 1)
              w += "the folder the run made holds more than the log\n";
          } else if (kept[i] && fs::exists(folder / "N")) {
            w += "the folder the run made is left\n";
          }
          if (p.call == "renameat2" && kept[i]) w += "past the commit point, the old set stays\n";
          for (const auto& e : fs::recursive_directory_iterator(folder)) {
            const std::string name = e.path().filename().string();
            if (name.find(".tmp-") != std::string::npos || name.rfind(".vireonix-commit-", 0) == 0)
              w += "left " + fs::relative(e.path(), folder).string() + "\n";
          }
          if (w.empty()) fs::remove_all(folder);
        }
      });
    }
  }
  std::vector<bool> anyKept(commands.size());
  for (std::size_t i = 0; i < points.size(); ++i) {
    const Point& p = points[i];
    anyKept[p.command] = anyKept[p.command] || kept[i];
    EXPECT_EQ(wrong[i], "") << commands[p.command].name << ", " << strsignal(p.signal) << " at "
                            << p.call << " " << p.n;
  }
  for (std::size_t c = 0; c < commands.size(); ++c)
    EXPECT_TRUE(anyKept[c]) << commands[c].name << ": no signal came before the commit point";
}

// Under a small limit on the address space (ulimit -v of 40 to 100 MB) every sub-command either
// runs or fails with one line on stderr and exit 1: memory refused anywhere, the command's own
// buffers and the heap's growth included, is never an abort ("terminate called …", exit 134), and
// is said as "out of memory" (a self-test case that met it is no failed case).
// The limits run side by side, each over every sub-command.
TEST_F(ProcessEndsTest, EverySubCommandUnderASmallAddressSpaceEndsWithOneLine) {
  // The address sanitizer reserves far more address space than any of these limits.
  if (Cardyx::kAddressSanitizer) GTEST_SKIP() << "the address sanitizer needs the address space";
  std::string small;
  {
    std::istringstream lines(Read(kRecording));
    std::string line;
    for (int i = 0; i < 3000 && std::getline(lines, line); ++i) small += line + "\n";
  }
  Write(dir_ / "small.txt", small);
  Write(dir_ / "a.macro", "Doc.AnalyzeCardyxNow()\n");
  const std::vector<std::string> commands = {
      "--help",
      "--list",
      "commands",
      "help analyze",
      "analyze small.txt --out OUT",
      "plot small.txt --out OUT/p.png",
      "render small.txt --what table --out OUT",
      "document small.txt --out OUT",
      "workflow small.txt --out OUT",
      "run a.macro small.txt --out OUT",
      "plot small.txt --size 4096x4096 --out OUT/big.png",
      "give-up OUT/.vireonix-commit-1",
      // Cases whose event readers meet refused memory: no verdict, the command out of memory.
      "selftest --filter EventEnumBounceTest2",
  };
  const int limits[] = {40000, 60000, 80000, 100000};
  std::vector<std::vector<HostTests::VireonixResult>> results(std::size(limits));
  {
    std::vector<std::jthread> runs;
    for (std::size_t l = 0; l < std::size(limits); ++l) {
      const fs::path folder = dir_ / ("limit-" + std::to_string(limits[l]));
      fs::create_directories(folder);
      runs.emplace_back([&, l, folder] {
        for (std::size_t c = 0; c < commands.size(); ++c) {
          std::string arguments = commands[c];
          if (const std::size_t at = arguments.find("OUT"); at != std::string::npos)
            arguments.replace(at, 3, (folder / ("out-" + std::to_string(c))).string());
          results[l].push_back(HostTests::RunCommand(
              "cd " + HostTests::Quoted(dir_.string()) + " && ulimit -v " +
                  std::to_string(limits[l]) + " && exec '" VIREONIX_PATH "' " + arguments +
                  " >/dev/null",
              folder));
        }
      });
    }
  }
  for (std::size_t l = 0; l < std::size(limits); ++l) {
    for (std::size_t c = 0; c < commands.size(); ++c) {
      SCOPED_TRACE("ulimit -v " + std::to_string(limits[l]) + ": vireonix " + commands[c]);
      const HostTests::VireonixResult& r = results[l][c];
      EXPECT_TRUE(r.code == 0 || r.code == 1) << r.code << " " << r.err;
      EXPECT_EQ(r.err.find("terminate called"), std::string::npos) << r.err;
      if (r.code == 1) {
        EXPECT_TRUE(!r.err.empty() && r.err.find('\n') == r.err.size() - 1) << r.err;
        EXPECT_EQ(r.err.rfind("vireonix", 0), 0u) << r.err;
        // Refused memory is said one way by every sub-command, never by the exception's name or
        // the module's code for it.
        EXPECT_EQ(r.err.find("bad_alloc"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("0x8007000E"), std::string::npos) << r.err;
      }
    }
  }
}

// Memory refused while the module's windows are made (a step page's dialog, the pane under
// it) unwinds to the one line, exit 1: the half-made window is never left for the run's end to
// destroy. Where that happens depends on the machine's libraries, so the limits are found here:
// the smallest limit a workflow run gets through is bisected, and the limits below it down to
// 10 MB under it, 100 KB apart, each end the run with exit 0 or one line and exit 1 (or the
// loader's refusal before the command starts), never a crash.
TEST_F(ProcessEndsTest, WorkflowUnderLimitsJustBelowWhatItNeedsEndsWithOneLine) {
  if (Cardyx::kAddressSanitizer) GTEST_SKIP() << "the address sanitizer needs the address space";
  std::string small;
  {
    std::istringstream lines(Read(kRecording));
    std::string line;
    for (int i = 0; i < 3000 && std::getline(lines, line); ++i) small += line + "\n";
  }
  Write(dir_ / "small.txt", small);
  int made = 0;
  const auto run = [&](int limit) {
    const fs::path out = dir_ / ("out-" + std::to_string(++made));
    return HostTests::RunCommand("cd " + HostTests::Quoted(dir_.string()) + " && ulimit -v " +
                                     std::to_string(limit) +
                                     " && exec '" VIREONIX_PATH "' workflow small.txt --out " +
                                     HostTests::Quoted(out.string()) + " >/dev/null",
                                 dir_);
  };
  int low = 4000, high = 400000;  // KB: fails at low, runs at high
  ASSERT_EQ(run(high).code, 0);
  while (high - low > 100) {
    const int mid = (low + high) / 2;
    (run(mid).code == 0 ? high : low) = mid;
  }
  for (int limit = high; limit >= std::max(4000, high - 10000); limit -= 100) {
    SCOPED_TRACE("ulimit -v " + std::to_string(limit));
    const HostTests::VireonixResult r = run(limit);
    if (r.code == 127 && r.err.find("error while loading shared libraries") != std::string::npos)
      continue;
    EXPECT_TRUE(r.code == 0 || r.code == 1) << r.code << " " << r.err;
    if (r.code == 1) {
      EXPECT_TRUE(!r.err.empty() && r.err.find('\n') == r.err.size() - 1) << r.err;
      EXPECT_EQ(r.err.rfind("vireonix workflow: ", 0), 0u) << r.err;
    }
  }
}

}  // namespace

}  // namespace vireonix_process_ends_test
