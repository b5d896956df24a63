/*
 * Loads a module into the process-wide host and lists or runs the self-tests it registers,
 * reporting each case on the output stream. The work goes in two passes: the first initialises
 * every test and gathers its owner and the cases that pass the filter, the second prints or runs
 * what was gathered, so a filter that matches nothing is refused before any case runs. Between the
 * passes the platform clock may be set, because the cases' random choices are seeded from it. Host
 * strings handed out along the way are owned here and released once their text is copied.
 */
#include "host/cli/selftest_command.h"

#include <CLI/CLI.hpp>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <iomanip>
#include <iostream>
#include <limits>
#include <memory>
#include <new>
#include <sstream>

#include "foundation/qor_string.h"
#include "host/cli/analyze_command.h"
#include "host/cli/cli_options.h"
#include "host/cli/command_line.h"
#include "host/kiv_host.h"
#include "host/message_text.h"
#include "platform/base/utf.h"
#include "platform/win/user/winuser.h"

namespace Vireonix {
namespace {

// The text of a host string, its reference released.
std::string TakeText(IQorString* text) {
  // A null string reads as empty text. Otherwise the units are copied before Release, since the
  // pointer from GetText may not outlive the reference.
  if (text == nullptr) return {};
  const char16_t* units = text->GetText();
  std::string utf8 = Utf16ToUtf8(units != nullptr ? std::u16string(units) : std::u16string());
  text->Release();
  return utf8;
}

// The platform's system time in whole seconds since 1970.
std::int64_t ClockSeconds() {
  SYSTEMTIME now{};
  GetSystemTime(&now);
  std::tm fields{};
  // SYSTEMTIME holds the full year and months from 1, std::tm the years since 1900 and months from
  // 0. timegm reads the fields as UTC, so the local time zone has no effect; milliseconds are
  // dropped.
  fields.tm_year = now.wYear - 1900;
  fields.tm_mon = now.wMonth - 1;
  fields.tm_mday = now.wDay;
  fields.tm_hour = now.wHour;
  fields.tm_min = now.wMinute;
  fields.tm_sec = now.wSecond;
  return static_cast<std::int64_t>(timegm(&fields));
}

// The inverse of ClockSeconds: 86400 becomes year 70 and month 0 in std::tm, then 1970-01-02
// 00:00:00 as the system time.
void SetClockSeconds(std::int64_t seconds) {
  const std::time_t when = static_cast<std::time_t>(seconds);
  std::tm fields{};
  gmtime_r(&when, &fields);
  SYSTEMTIME time{};
  time.wYear = static_cast<WORD>(fields.tm_year + 1900);
  time.wMonth = static_cast<WORD>(fields.tm_mon + 1);
  time.wDay = static_cast<WORD>(fields.tm_mday);
  time.wHour = static_cast<WORD>(fields.tm_hour);
  time.wMinute = static_cast<WORD>(fields.tm_min);
  time.wSecond = static_cast<WORD>(fields.tm_sec);
  SetSystemTime(&time);
}

struct Case {
  std::string name;
  double value = 0.0;
};

// The cases of a test whose name contains `filter`, with their indexes.
std::vector<std::pair<ULONG, Case>> CasesOf(IUnitTest* test, const std::string& filter) {
  std::vector<std::pair<ULONG, Case>> cases;
  LONG count = 0;
  // A test that cannot give its count is treated as having no cases.
  if (FAILED(test->GetTestCount(&count))) return cases;
  for (LONG i = 0; i < count; ++i) {
    const ULONG index = static_cast<ULONG>(i);
    IQorString* name = nullptr;
    test->GetTestName(index, &name);
    Case c{TakeText(name), 0.0};
    test->GetTestValue(index, &c.value);
    // The index is kept beside the case because RunTest needs the test's own numbering: if only
    // cases 0 and 2 match, the pairs still carry 0 and 2. An empty filter is found in every name,
    // so it keeps all cases.
    if (c.name.find(filter) != std::string::npos) cases.emplace_back(index, std::move(c));
  }
  return cases;
}

}  // namespace

void DeclareSelftestOptions(CLI::App& app, SelftestOptions& options) {
  app.add_flag("--list", options.list,
               "List the tests and their cases (\"test K\", owner, case count; then each case's "
               "name and value) without running them");
  app.add_option("--filter", options.filter,
                 "Run (or list) only the cases whose name contains TEXT; a TEXT no case name "
                 "contains is a usage error")
      ->type_name("TEXT");
  app.add_option_function<std::string>(
         "--seed",
         [&options](const std::string& text) {
           std::int64_t seed = -1;
           const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), seed);
           // The whole text must be consumed: "12x" stops at the x, an empty text sets ec, and
           // "-5" parses but is below 0. 2147483648 fits the 64-bit seed and is then refused by
           // the upper bound.
           if (ec != std::errc() || end != text.data() + text.size() || seed < 0 ||
               seed > std::numeric_limits<std::int32_t>::max())
             throw UsageError("--seed: takes a whole number of seconds from 0 to " +
                              std::to_string(std::numeric_limits<std::int32_t>::max()) +
                              ", not '" + EscapedText(text) + "'");
           options.seed = seed;
         },
         "Seed the cases' random choices: the platform clock is set to N seconds after "
         "1970-01-01 00:00 UTC before the cases run (N from 0 to 2147483647; default: the "
         "clock's own fixed time, so runs repeat)")
      ->type_name("N");
  app.add_option_function<std::string>(
         "--module",
         [&options](const std::string& path) { options.module = Cli::ModuleFile(path); },
         "The module library whose self-tests run (default: libcardyx.so beside the executable)")
      ->type_name("PATH");
}

SelftestOptions ParseSelftestOptions(const std::vector<std::string>& args) {
  return Cli::ParseCommandOptions("selftest", args, &DeclareSelftestOptions);
}

std::string SelftestUsage() { return CommandHelp("selftest"); }

void AddSelftestCommand(CLI::App& parent, Invocation& call) {
  Cli::AddCommand<SelftestOptions>(
      parent, call, "selftest", "Run the module's built-in self-tests and report each case",
      &DeclareSelftestOptions, [](SelftestOptions& options, const std::filesystem::path& module) {
        return RunSelftest(options, module, std::cout, std::cerr);
      });
}

int RunSelftest(const SelftestOptions& options, const std::filesystem::path& modulePath,
                std::ostream& out, std::ostream& err) {
  const std::filesystem::path module = options.module.value_or(modulePath);
  Kiv::Host& host = Kiv::Host::Instance();
  // The host may already hold tests from earlier loads. With 3 before and 5 after, only the last 2
  // belong to this run.
  const std::size_t before = host.RegisteredTests().size();
  const HRESULT hr = host.LoadAndRegisterModule(Utf8ToUtf16(module.string()));
  if (FAILED(hr)) {
    err << "vireonix selftest: " << Cli::ModuleLoadFailure(module, hr) << "\n";
    return 1;
  }
  const std::vector<IUnitTest*> tests(
      host.RegisteredTests().begin() + static_cast<std::ptrdiff_t>(before),
      host.RegisteredTests().end());

  // Every test's cases first: a filter that matches none is refused before anything runs.
  std::vector<std::string> owners;
  // decltype only names the vector's type; the call with a null test is never evaluated.
  std::vector<decltype(CasesOf(nullptr, options.filter))> chosen;
  std::size_t matching = 0;
  for (IUnitTest* test : tests) {
    test->InitialiseTests(0, 0);
    IQorString* ownerText = nullptr;
    test->GetOwner(&ownerText);
    owners.push_back(TakeText(ownerText));
    chosen.push_back(CasesOf(test, options.filter));
    matching += chosen.back().size();
  }
  // Applies to --list too. Without a filter, a module with no cases is not an error.
  if (!options.filter.empty() && matching == 0) {
    err << "vireonix selftest: --filter " << QuotedText(options.filter)
        << " matches no case (see vireonix selftest --list)\n";
    return 2;
  }
  if (!options.list) {
    // The clock is set after InitialiseTests has run for every test, so the seed reaches only what
    // is read from the clock from here on.
    if (options.seed) SetClockSeconds(*options.seed);
    out << "seed " << (options.seed ? *options.seed : ClockSeconds()) << "\n";
  }
  int run = 0;
  int passed = 0;
  for (std::size_t k = 0; k < tests.size(); ++k) {
    IUnitTest* test = tests[k];
    const std::string& owner = owners[k];
    const auto& cases = chosen[k];
    if (options.list) {
      out << "test " << k + 1 << "\t" << owner << "\t" << cases.size() << " cases\n";
      for (const auto& [index, c] : cases) out << "  " << c.name << "\t" << c.value << "\n";
      continue;
    }
    for (const auto& [index, c] : cases) {
      const auto start = std::chrono::steady_clock::now();
      const unsigned refusedBefore = Kiv::Host::MemoryRefusals();
      // A case that met refused memory (its own, or the host's handed to it) has no verdict: the
      // command ends as any command out of memory does.
      if (test->RunTest(index) == E_OUTOFMEMORY || Kiv::Host::MemoryRefusals() != refusedBefore)
        throw std::bad_alloc();
      const double seconds =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      // Starts as failed, so a result that GetResult does not fill in counts as FAIL. The message
      // is taken for a pass too, which releases its reference.
      SHORT ok = 0;
      IQorString* messageText = nullptr;
      test->GetResult(&ok, &messageText);
      const std::string message = TakeText(messageText);
      ++run;
      // A stream of its own keeps the fixed two-digit format from sticking to `out`.
      std::ostringstream took;
      took << std::fixed << std::setprecision(2) << seconds;
      if (ok != 0) {
        ++passed;
        out << "PASS " << c.name << " (" << took.str() << " s)\n";
      } else {
        out << "FAIL " << c.name << ": " << message << " (" << took.str() << " s)\n";
      }
      // Flushed per case, so finished verdicts are already out if a later case ends the run.
      out.flush();
    }
  }
  if (options.list) return 0;
  out << run << " cases: " << passed << " passed, " << run - passed << " failed\n";
  // With no cases run, 0 equals 0 and the exit code is 0.
  return passed == run ? 0 : 1;
}

}  // namespace Vireonix
