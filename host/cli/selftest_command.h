// selftest_command.h — `vireonix selftest`: runs the module's built-in self-tests, the way the
// host's unit-test registry runs them.
//
//   vireonix selftest [--list] [--filter TEXT] [--seed N] [--module PATH]
// (--module is the command line's own, command_line.h)
//
// The job loads the module (libcardyx.so beside the executable, or PATH) into the host, so that
// the cases run the module's own calculation classes. For every test the module registered, in
// registration order, it calls InitialiseTests once and GetOwner; then for every case GetTestName,
// RunTest and GetResult. Output on stdout:
//   seed T                                   first: the time the random choices are seeded from
//   PASS <case name> (<seconds> s)           or
//   FAIL <case name>: <message> (<seconds> s)
//   <n> cases: <p> passed, <f> failed
// --list prints, without running anything, one line per test ("test <k>", its owner and its case
// count, tab-separated) followed by one line per case (two blanks, the name, a tab, its value).
// --filter runs (or lists) only the cases whose name contains TEXT (a TEXT that no case name
// contains is a usage error, exit 2, before anything runs). --seed sets the system time
// (the platform's clock) to N seconds after 1970-01-01 00:00:00 UTC before the cases run; without
// it the clock's own time is used, which is fixed unless the clock is advanced, so runs repeat.
//
// Exit codes: 0 every case run passed; 1 a case failed, or the module cannot be loaded (one line
// "vireonix selftest: cannot load <path> (0x…)" on stderr); 2 a usage error, with the usage.
#pragma once
#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace CLI {
class App;
}

namespace Vireonix {

struct SelftestOptions {
  bool list = false;
  std::string filter;                           // empty: every case
  std::optional<std::int64_t> seed;             // 0 .. 2^31 - 1 seconds since 1970
  std::optional<std::filesystem::path> module;  // instead of the command line's module
};

// The help text (`vireonix selftest --help`).
std::string SelftestUsage();

// Declares selftest's options on `app`.
void DeclareSelftestOptions(CLI::App& app, SelftestOptions& options);
// Parses the arguments that follow "selftest"; throws UsageError (analyze_command.h).
SelftestOptions ParseSelftestOptions(const std::vector<std::string>& args);

// Runs (or lists) the self-tests of the module at `modulePath` (options.module overrides it) with
// the process's host; returns the exit code.
int RunSelftest(const SelftestOptions& options, const std::filesystem::path& modulePath,
                std::ostream& out, std::ostream& err);

}  // namespace Vireonix
