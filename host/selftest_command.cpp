/*
 * Loads a module into the host, then lists or runs the unit tests that the module registered while
 * loading. SelftestMain parses the arguments and hands them to RunSelftest, which loads the
 * module, optionally sets the system clock from the seed, and takes each test's cases through
 * CasesOf. The seed is nothing but the clock's time in whole seconds, so it has to be set before
 * the first case runs. The exit code is 0 for success, 1 for a failed load or a failed case, and 2
 * for wrong arguments.
 */
#include "host/selftest_command.h"

#include <charconv>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <iomanip>
#include <iostream>
#include <limits>
#include <sstream>

#include "foundation/qor_string.h"
#include "host/analyze_command.h"
#include "host/kiv_host.h"
#include "platform/base/utf.h"
#include "platform/win/user/winuser.h"

namespace Vireonix {
namespace {

// The text of a host string, its reference released.
std::string TakeText(IQorString* text) {
  // A test may leave its text null, which reads as an empty string, as does a host string without
  // units. The units are converted before the release, since they may go with the string.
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
  // std::tm counts years from 1900 and months from 0, while SYSTEMTIME holds the full year and
  // months from 1: March 2024 is 124 and 2 here. timegm reads the fields as UTC, matching
  // GetSystemTime.
  fields.tm_year = now.wYear - 1900;
  fields.tm_mon = now.wMonth - 1;
  fields.tm_mday = now.wDay;
  fields.tm_hour = now.wHour;
  fields.tm_min = now.wMinute;
  fields.tm_sec = now.wSecond;
  return static_cast<std::int64_t>(timegm(&fields));
}

// The inverse of ClockSeconds: the seconds are split into UTC fields and set as the system time,
// with the milliseconds left at 0.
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
  // The index is the test's own number for the case, not the position in this list: if a filter
  // keeps only cases 2 and 5, RunTest must still get 2 and 5.
  std::vector<std::pair<ULONG, Case>> cases;
  LONG count = 0;
  if (FAILED(test->GetTestCount(&count))) return cases;
  for (LONG i = 0; i < count; ++i) {
    const ULONG index = static_cast<ULONG>(i);
    IQorString* name = nullptr;
    test->GetTestName(index, &name);
    Case c{TakeText(name), 0.0};
    test->GetTestValue(index, &c.value);
    // An empty filter is found in every name, so it keeps all cases.
    if (c.name.find(filter) != std::string::npos) cases.emplace_back(index, std::move(c));
  }
  return cases;
}

}  // namespace

const char* SelftestUsage() {
  return "usage: vireonix selftest [--list] [--filter TEXT] [--seed N] [--module PATH]\n";
}

SelftestOptions ParseSelftestOptions(const std::vector<std::string>& args) {
  SelftestOptions options;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--list") {
      options.list = true;
    } else if (arg == "--help") {
      options.help = true;
    } else if (arg == "--filter" || arg == "--seed" || arg == "--module") {
      if (i + 1 >= args.size()) throw UsageError(arg + " needs a value");
      // The next argument is taken as the value whatever it looks like, so "--filter --list"
      // filters for the text "--list".
      const std::string& value = args[++i];
      if (arg == "--filter") {
        options.filter = value;
      } else if (arg == "--module") {
        if (value.empty()) throw UsageError("--module needs a path");
        options.module = value;
      } else {
        std::int64_t seed = -1;
        const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), seed);
        // The end check refuses a number with text behind it, such as "12x", and the error check
        // an empty value or one too large for 64 bits. The upper bound is the largest signed
        // 32-bit number.
        if (error != std::errc() || end != value.data() + value.size() || seed < 0 ||
            seed > std::numeric_limits<std::int32_t>::max())
          throw UsageError("--seed takes a whole number from 0 to 2147483647, not \"" + value +
                           "\"");
        options.seed = seed;
      }
    } else {
      throw UsageError("unknown argument " + arg);
    }
  }
  return options;
}

int RunSelftest(const SelftestOptions& options, const std::filesystem::path& modulePath,
                std::ostream& out, std::ostream& err) {
  const std::filesystem::path module = options.module.value_or(modulePath);
  Kiv::Host& host = Kiv::Host::Instance();
  // Tests may already be registered with the host, so the count before the load marks where this
  // module's tests begin: with 3 before and 5 after, only the last 2 are used.
  const std::size_t before = host.RegisteredTests().size();
  const HRESULT hr = host.LoadAndRegisterModule(Utf8ToUtf16(module.string()));
  if (FAILED(hr)) {
    char code[16];
    std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(hr));
    err << "vireonix selftest: cannot load " << module.string() << " (" << code << ")\n";
    return 1;
  }
  const std::vector<IUnitTest*> tests(
      host.RegisteredTests().begin() + static_cast<std::ptrdiff_t>(before),
      host.RegisteredTests().end());

  if (!options.list) {
    // Without --seed the clock stays as it is and its present second is printed, so the number can
    // be passed to --seed later to start from the same second.
    if (options.seed) SetClockSeconds(*options.seed);
    out << "seed " << (options.seed ? *options.seed : ClockSeconds()) << "\n";
  }
  int run = 0;
  int passed = 0;
  for (std::size_t k = 0; k < tests.size(); ++k) {
    IUnitTest* test = tests[k];
    // Comes before CasesOf asks the test for its count, names and values.
    test->InitialiseTests(0, 0);
    IQorString* ownerText = nullptr;
    test->GetOwner(&ownerText);
    const std::string owner = TakeText(ownerText);
    const auto cases = CasesOf(test, options.filter);
    if (options.list) {
      out << "test " << k + 1 << "\t" << owner << "\t" << cases.size() << " cases\n";
      for (const auto& [index, c] : cases) out << "  " << c.name << "\t" << c.value << "\n";
      continue;
    }
    for (const auto& [index, c] : cases) {
      // The steady clock does not follow changes of the system time, so setting the seed or a test
      // changing the clock cannot distort the duration.
      const auto start = std::chrono::steady_clock::now();
      test->RunTest(index);
      const double seconds =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      // Starts as failed, so a GetResult that leaves the flag untouched counts as a failure.
      SHORT ok = 0;
      IQorString* messageText = nullptr;
      test->GetResult(&ok, &messageText);
      const std::string message = TakeText(messageText);
      ++run;
      std::ostringstream took;
      took << std::fixed << std::setprecision(2) << seconds;
      if (ok != 0) {
        ++passed;
        out << "PASS " << c.name << " (" << took.str() << " s)\n";
      } else {
        out << "FAIL " << c.name << ": " << message << " (" << took.str() << " s)\n";
      }
      // Flushed per case, so the results so far are visible even if a later case hangs or ends the
      // process.
      out.flush();
    }
  }
  if (options.list) return 0;
  out << run << " cases: " << passed << " passed, " << run - passed << " failed\n";
  // With no matching case both counts are 0, and the run counts as a success.
  return passed == run ? 0 : 1;
}

int SelftestMain(const std::vector<std::string>& args, const std::filesystem::path& modulePath) {
  SelftestOptions options;
  try {
    options = ParseSelftestOptions(args);
  } catch (const UsageError& e) {
    // Usage errors go to stderr with exit code 2, apart from the 1 of a failed run. Help that was
    // asked for goes to stdout and gives 0, but only once all arguments have parsed.
    std::cerr << "vireonix selftest: " << e.what() << "\n" << SelftestUsage();
    return 2;
  }
  if (options.help) {
    std::cout << SelftestUsage();
    return 0;
  }
  return RunSelftest(options, modulePath, std::cout, std::cerr);
}

}  // namespace Vireonix
