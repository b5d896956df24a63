// `vireonix selftest`: the built command lists and runs the module's own self-tests.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Runs the built command through a shell and checks what its self-test listing, filter, seed and
// error handling print and which exit code they give. Each test passes an argument string to
// `Vireonix`, which returns the exit code with the collected text, and `Lines` cuts that text up
// for checks by position or count. The tests share no state, since each run starts a new process.
// Exit codes are mostly asserted before the text, so that a failed run stops there.
struct CommandRun {
  int code = -1;
  std::string out;
};

// Runs the command line (stderr into stdout when `mergeErrors`) and collects its output.
CommandRun Vireonix(const std::string& arguments, bool mergeErrors = false) {
  // Only the path is quoted: the shell splits and interprets `arguments`, so they must be valid
  // shell words. `popen` reads stdout alone, which is why stderr has to be merged or dropped here.
  const std::string command =
      "'" VIREONIX_PATH "' " + arguments + (mergeErrors ? " 2>&1" : " 2>/dev/null");
  FILE* pipe = popen(command.c_str(), "r");
  CommandRun run;
  // The code stays -1, which no test expects, so a failed start cannot pass for a result.
  if (pipe == nullptr) return run;
  char buffer[4096];
  // Appends exactly the `n` bytes read, as the buffer has no terminator, and drains the pipe
  // before `pclose` waits for the process.
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) run.out.append(buffer, n);
  const int status = pclose(pipe);
  // `pclose` gives a wait status, not the exit code; an end without a normal exit becomes -1.
  run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// A final line end adds no empty line: "a\nb\n" gives two lines and empty text none. The exact
// line counts below rely on this.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(VireonixSelftest, TopLevelListCountsFiveTests) {
  const CommandRun run = Vireonix("--list");
  ASSERT_EQ(run.code, 0);
  EXPECT_NE(run.out.find("tests\t5\n"), std::string::npos);
}

TEST(VireonixSelftest, ListShowsTheFiveTestsTheirOwnerAndCasesWithoutRunningThem) {
  const CommandRun run = Vireonix("selftest --list");
  ASSERT_EQ(run.code, 0);
  const std::vector<std::string> lines = Lines(run.out);
  ASSERT_EQ(lines.size(), 40u);  // five test lines, 35 case lines, no seed, no summary
  const char* const classes[] = {"Cardyx_TestEdpDetector", "Cardyx_TestEdpDetector_ECG",
                                 "Cardyx_TestEventDetector", "Cardyx_TestSelector",
                                 "Cardyx_TestPVAEvents"};
  const char* const cases[] = {"EventEnumBounceTest",
                               "EventEnumBounceTest2",
                               "EventEnumTestNextOffline",
                               "EventEnumTestNextOnline",
                               "EventEnumOnlineOfflineComparison",
                               "EventEnumTestFind",
                               "EventEnumTestSetSourcesLessonix"};
  for (int t = 0; t < 5; ++t) {
    // Each test takes a block of 8 lines, its own and 7 cases: the last index is 4 * 8 + 1 + 6 =
    // 39, within the 40 asserted above.
    EXPECT_EQ(lines[t * 8], "test " + std::to_string(t + 1) + "\tCardyx maintainers\t7 cases");
    for (int c = 0; c < 7; ++c)
      EXPECT_EQ(lines[t * 8 + 1 + c], std::string("  ") + classes[t] + "::" + cases[c] + "\t60");
  }
}

TEST(VireonixSelftest, FilterKeepsTheMatchingCases) {
  const CommandRun run = Vireonix("selftest --list --filter EventEnumTestFind");
  ASSERT_EQ(run.code, 0);
  int cases = 0;
  for (const std::string& line : Lines(run.out))
    if (line.rfind("  ", 0) == 0) {
      ++cases;
      EXPECT_NE(line.find("::EventEnumTestFind\t"), std::string::npos) << line;
    }
  // One match for each of the five classes; without this count, an empty listing would pass the
  // loop unchecked.
  EXPECT_EQ(cases, 5);
}

TEST(VireonixSelftest, OneSeedRepeatsTheResults) {
  // Results without the times: the same lines from two runs with one seed.
  const auto results = [](const std::string& out) {
    std::vector<std::string> lines;
    for (const std::string& line : Lines(out))
      lines.push_back(std::regex_replace(line, std::regex(R"( \([0-9.]+ s\)$)"), ""));
    return lines;
  };
  // The filter matches part of a name across the "::", so it takes both EventEnumBounceTest and
  // EventEnumBounceTest2.
  const std::string args = "selftest --seed 12345 --filter Cardyx_TestSelector::EventEnumBounce";
  const CommandRun first = Vireonix(args);
  const CommandRun second = Vireonix(args);
  ASSERT_EQ(first.code, 0) << first.out;
  const std::vector<std::string> lines = results(first.out);
  EXPECT_EQ(lines, results(second.out));
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "seed 12345");
  EXPECT_EQ(lines[1], "PASS Cardyx_TestSelector::EventEnumBounceTest");
  EXPECT_EQ(lines[2], "PASS Cardyx_TestSelector::EventEnumBounceTest2");
  EXPECT_EQ(lines[3], "2 cases: 2 passed, 0 failed");
}

TEST(VireonixSelftest, UsageErrorsExitTwoAndAMissingModuleOne) {
  // One line naming the option; a filter that no case matches is a usage error too, before any
  // case runs.
  const struct {
    const char* args;
    const char* named;  // what the line names
  } cases[] = {{"selftest --seed -1", "--seed"},
               {"selftest --seed x", "--seed"},
               {"selftest --filter", "--filter"},
               {"selftest --bogus", "--bogus"},
               {"selftest --filter NoSuchCaseAnywhere", "--filter \"NoSuchCaseAnywhere\""},
               {"selftest --list --filter NoSuchCaseAnywhere", "--filter"}};
  for (const auto& c : cases) {
    // Refusals go to stderr, so it is merged; the single line expected below then also shows that
    // nothing reached stdout.
    const CommandRun run = Vireonix(c.args, true);
    EXPECT_EQ(run.code, 2) << c.args;
    const std::vector<std::string> lines = Lines(run.out);
    ASSERT_EQ(lines.size(), 1u) << c.args << ": " << run.out;
    EXPECT_EQ(lines[0].rfind("vireonix selftest: ", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find(c.named), std::string::npos) << lines[0];
  }
  const CommandRun help = Vireonix("selftest --help");
  EXPECT_EQ(help.code, 0);
  EXPECT_NE(help.out.find("Usage: vireonix selftest"), std::string::npos) << help.out;
  const CommandRun missing = Vireonix("selftest --module /nonexistent/libcardyx.so", true);
  EXPECT_EQ(missing.code, 1);
  const std::vector<std::string> lines = Lines(missing.out);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0],
            "vireonix selftest: cannot load the module /nonexistent/libcardyx.so: no such file");
}

}  // namespace
