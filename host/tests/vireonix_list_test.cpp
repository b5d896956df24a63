// `vireonix --list`: the built command loads the module and prints what it registered; `--help`
// of the command and of each sub-command.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "host/cli/analyze_command.h"
#include "host/cli/command_line.h"

namespace {

// The command's stdout and exit code; stderr is discarded.
// Runs vireonix with the arguments; the output is stdout's, or stderr's with `errors`.
std::pair<std::string, int> Capture(const std::string& arguments, bool errors = false) {
  const std::string redirect = errors ? " 2>&1 >/dev/null" : " 2>/dev/null";
  FILE* pipe = popen(("'" VIREONIX_PATH "' " + arguments + redirect).c_str(), "r");
  if (pipe == nullptr) return {"", -1};
  std::string output;
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
  const int status = pclose(pipe);
  return {output, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

TEST(VireonixHelp, EverySubCommandPrintsItsHelpOnStdoutAndExitsZero) {
  // Anywhere among the arguments, even with a recording that does not exist: nothing runs.
  for (const char* args :
       {"analyze --help", "analyze -h", "analyze missing.txt --tau 1 --help", "help analyze"}) {
    const auto [out, code] = Capture(args);
    EXPECT_EQ(code, 0) << args;
    EXPECT_EQ(out, Vireonix::AnalyzeUsage()) << args;
  }
  EXPECT_EQ(Vireonix::AnalyzeUsage().rfind("Find the pressure-volume loops", 0), 0u);
  // The command alone and --help: the sub-commands, one line each.
  for (const char* args : {"", "--help", "-h"}) {
    const auto [out, code] = Capture(args);
    EXPECT_EQ(code, 0);
    EXPECT_NE(out.find("build/bin/vireonix"), std::string::npos) << out;
    for (const std::string& name : Vireonix::CommandNames())
      EXPECT_NE(out.find("\n  " + name + " "), std::string::npos) << name << "\n" << out;
  }
  // Usage errors: one line on stderr naming the option, exit code 2.
  const struct {
    const char* args;
    const char* error;
  } usage[] = {
      {"--bogus", "vireonix: unknown option --bogus"},
      {"analyze R --tau 9", "vireonix analyze: --tau: \"9\" is not one of 0, 1, 2, 3"},
      {"analyze R --bogus 1", "vireonix analyze: unknown option --bogus"},
      {"analyze R S", "vireonix analyze: unexpected argument S"},
      {"analyze R --pressure 0", "vireonix analyze: --pressure: takes a channel number from 1"},
      {"analyze", "vireonix analyze: RECORDING is required"},
      {"plot R --size 10x10", "vireonix plot: --size takes WxH with sides from 100 to 4096"},
      {"render R --what nonsense", "vireonix render: --what: unknown name \"nonsense\""},
      {"selftest --seed -1",
       "vireonix selftest: --seed: takes a whole number of seconds from 0 to 2147483647, not "
       "'-1'"},
  };
  for (const auto& c : usage) {
    const auto [err, code] = Capture(c.args, true);
    EXPECT_EQ(code, 2) << c.args;
    EXPECT_EQ(err.rfind(c.error, 0), 0u) << c.args << ": " << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  }
  // A module that cannot be loaded: the path and the reason, exit code 1.
  const auto [missing, missingCode] = Capture("--module /nonexistent/libcardyx.so analyze R", true);
  EXPECT_EQ(missingCode, 1);
  EXPECT_EQ(missing, "vireonix analyze: R: cannot open (No such file or directory)\n");
  const auto [module, moduleCode] =
      Capture("--module /nonexistent/libcardyx.so analyze '" CARDYX_EXAMPLES_DIR
              "/mouse_lv_preload_reduction.txt' --out /nonexistent/out",
              true);
  EXPECT_EQ(moduleCode, 1);
  EXPECT_EQ(module,
            "vireonix analyze: cannot load the module /nonexistent/libcardyx.so: no such file\n");
  const auto [list, listCode] = Capture("--module /etc/hostname --list", true);
  EXPECT_EQ(listCode, 1);
  EXPECT_EQ(list.rfind("vireonix: cannot load the module /etc/hostname: ", 0), 0u) << list;
}

// Every sub-command says its usage errors in its own words, exit 2: an unknown option, an
// argument it does not take (named whole, blanks kept), one after "--" (never an option), a
// value option given twice, an empty --module. None shows the parser's own wording.
TEST(VireonixHelp, UsageErrorsOfEverySubCommandInItsOwnWords) {
  struct Command {
    std::string arguments;  // what it needs before the faulty part
    std::string option;     // an option taking one value, given twice below
  };
  const std::map<std::string, Command> commands = {
      {"analyze", {"R", "--out D"}},  {"plot", {"R", "--out D"}},
      {"render", {"R", "--out D"}},   {"document", {"R", "--select 1:0-1:1"}},
      {"workflow", {"R", "--out D"}}, {"selftest", {"", "--filter X"}},
      {"run", {"M R", "--out D"}},    {"help", {"analyze", "--module M"}},
      {"commands", {"", ""}},         {"give-up", {"D/.vireonix-commit-1", ""}},
  };
  for (const std::string& name : Vireonix::CommandNames()) {
    SCOPED_TRACE(name);
    const auto found = commands.find(name);
    ASSERT_NE(found, commands.end()) << "a sub-command without its row";
    const Command& c = found->second;
    const std::string head = name + " " + c.arguments + " ";
    const std::string who = "vireonix " + name + ": ";
    const std::string see = " (see vireonix " + name + " --help)\n";
    std::vector<std::pair<std::string, std::string>> cases = {
        {head + "--bogus", "unknown option --bogus"},
        {head + "-- --bogus", "unexpected argument --bogus"},
        {name + " --module '' " + c.arguments, "--module: needs a file name"},
    };
    cases.push_back({head + "'foo bar'", "unexpected argument foo bar"});
    if (!c.option.empty()) {
      const std::string option = c.option.substr(0, c.option.find(' '));
      cases.push_back({head + c.option + " " + c.option,
                       option + ": given more than once (it takes one value)"});
    }
    for (const auto& [args, words] : cases) {
      const auto [err, code] = Capture(args, true);
      EXPECT_EQ(code, 2) << args;
      EXPECT_EQ(err, who + words + see) << args;
    }
  }
  // `help` of a name that is neither a sub-command nor a macro command, and `help --help`.
  const auto [bogus, bogusCode] = Capture("help bogus", true);
  EXPECT_EQ(bogusCode, 2);
  EXPECT_EQ(bogus, "vireonix help: unknown command \"bogus\" (see vireonix help --help)\n");
  EXPECT_EQ(Capture("help --help"), Capture("help help"));
  const auto [selftest, selftestCode] = Capture("selftest --help");
  EXPECT_NE(selftest.find("  --module PATH "), std::string::npos) << selftest;
}

// Every option of every sub-command says what it does; an option with a closed set of values
// explains each value on a line of its own ("  VALUE  meaning").
TEST(VireonixHelp, EveryOptionAndEveryValueIsExplained) {
  const std::unique_ptr<CLI::App> tree = Vireonix::MakeCommandTree();
  int enumerated = 0;
  for (const CLI::App* sub : tree->get_subcommands({})) {
    EXPECT_FALSE(sub->get_description().empty()) << sub->get_name();
    for (const CLI::Option* option : sub->get_options()) {
      const std::string description = option->get_description();
      EXPECT_GE(description.size(), 12u) << sub->get_name() << " " << option->get_name();
      const std::string type = option->get_type_name();
      if (type.find('|') == std::string::npos) continue;
      ++enumerated;
      std::size_t start = 0;
      while (start <= type.size()) {
        const std::size_t bar = std::min(type.find('|', start), type.size());
        const std::string value = type.substr(start, bar - start);
        EXPECT_NE(description.find("\n  " + value + "  "), std::string::npos)
            << sub->get_name() << " " << option->get_name() << " " << value;
        start = bar + 1;
      }
    }
  }
  // --edp, --tau, --es-mode, --sv-mode and --ef-method of analyze, plot and render; --format and
  // --dpi of render; --dpi of plot; --dpi of workflow; --answer of document; --edp of run.
  EXPECT_EQ(enumerated, 3 * 5 + 2 + 1 + 1 + 1 + 1);
  // The methods' defaults are marked.
  const std::string analyze = Vireonix::AnalyzeUsage();
  for (const char* line : {"0  exponential decay to zero (Weiss): P = A*exp(-t/Tau) (default)",
                           "3  none: Tau is not computed and its column stays empty",
                           "1  Vmax - Vmin", "1  SV / EDV * 100"})
    EXPECT_NE(analyze.find(line), std::string::npos) << line;
}

TEST(VireonixList, PrintsTheThirtyCommandsInRegistrationOrder) {
  FILE* pipe = popen("'" VIREONIX_PATH "' --list", "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
  ASSERT_EQ(pclose(pipe), 0);

  std::vector<std::string> names;
  std::vector<unsigned> numbers;
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("command\t", 0) != 0) continue;
    const size_t tab = line.find('\t', 8);
    numbers.push_back(static_cast<unsigned>(std::stoul(line.substr(8, tab - 8), nullptr, 16)) &
                      0xFFFF);
    names.push_back(line.substr(tab + 1));
  }
  const std::vector<unsigned> expectedNumbers = {287, 286, 285, 284, 289, 288, 283, 282, 281, 280,
                                                 276, 274, 273, 272, 267, 266, 265, 264, 269, 268,
                                                 271, 270, 263, 262, 261, 260, 259, 258, 257, 256};
  EXPECT_EQ(numbers, expectedNumbers);
  ASSERT_EQ(names.size(), 30u);
  EXPECT_EQ(names.front(), "SetShowESPointsType");
  EXPECT_EQ(names[4], "SetCardyxMagnitudeValueFromSel");
  EXPECT_EQ(names.back(), "AddSelToCardyxCuvetteCalibration");
}

// `document --message` takes a command as `--list` prints it (its whole id, in hex or decimal) or
// by its number within the module (the id's low 16 bits); what names no command, or no number,
// is refused.
TEST(VireonixList, MessageTakesACommandAsTheListPrintsIt) {
  const auto [list, listed] = Capture("--list");
  ASSERT_EQ(listed, 0);
  const std::size_t at = list.find("\tAnalyzeCardyxNow\n");
  ASSERT_NE(at, std::string::npos);
  const std::size_t tab = list.rfind('\t', at - 1);
  const std::string id = list.substr(tab + 1, at - tab - 1);
  ASSERT_EQ(id, "0x010A0101");
  const std::string document =
      "document '" CARDYX_EXAMPLES_DIR "/mouse_lv_preload_reduction.txt' ";
  for (const std::string& number : {id, std::string("0X010a0101"), std::string("17432833"),
                                    std::string("257"), std::string("0x0101"),
                                    std::string("0x101")}) {
    const auto [out, code] = Capture(document + "--message " + number);
    EXPECT_EQ(code, 0) << number;
    EXPECT_EQ(out, "message " + number + ": handled\n");
  }
  constexpr char kNoNumber[] =
      "vireonix document: --message needs N[,ARG]... with a command number N as ";
  const struct {
    const char* number;
    int code;
    const char* error;  // its start
  } refused[] = {
      {"0x010B0101", 1,
       "vireonix document: --message 0x010B0101: no command has the number 0x010B0101\n"},
      {"0", 1, "vireonix document: --message 0: no command has the number 0\n"},
      {"0x", 2, kNoNumber},
      {"-1", 2, kNoNumber},
      {"0x1FFFFFFFF", 2, kNoNumber},
      {"1e3", 2, kNoNumber},
  };
  for (const auto& r : refused) {
    const auto [err, code] = Capture(document + "--message " + r.number, true);
    EXPECT_EQ(code, r.code) << r.number;
    EXPECT_EQ(err.rfind(r.error, 0), 0u) << err;
  }
  // --help says how.
  const auto [help, code] = Capture("document --help");
  EXPECT_EQ(code, 0);
  EXPECT_NE(help.find("0x010A0101"), std::string::npos) << help;
}

TEST(VireonixList, TheDocumentClassStandsBetweenTheCalculationAndTheViewClasses) {
  const auto [out, code] = Capture("--list");
  ASSERT_EQ(code, 0);
  std::vector<std::string> classes;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("class\t", 0) == 0) classes.push_back(line.substr(line.find('\t', 6) + 1));
  const auto at = [&](const std::string& name) {
    return std::find(classes.begin(), classes.end(), name) - classes.begin();
  };
  ASSERT_LT(at("Cardyx Document"), static_cast<long>(classes.size()));
  EXPECT_EQ(at("Cardyx Document"), at("PSineFit") + 1);  // the last calculation class
  EXPECT_EQ(at("Cardyx Document") + 1, at("Cardyx Hemodynamics TableView"));  // the first view
}

TEST(VireonixDocument, ListsTheTwentySixMenuEntriesOfTheDocumentClass) {
  const auto [out, code] =
      Capture("document '" CARDYX_EXAMPLES_DIR "/mouse_lv_preload_reduction.txt' --list-menu");
  ASSERT_EQ(code, 0);
  std::vector<std::string> rows;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) rows.push_back(line);
  ASSERT_EQ(rows.size(), 26u) << out;
  EXPECT_EQ(rows[0], "Cardyx\tCardyx\tno\tno\t0x38");
  EXPECT_EQ(rows[4].substr(0, rows[4].find('\t', 20)), "Cardyx|Settings...\t&Settings...");
  // A new document starts in the guided workflow's set-up step, whose gate hides the Plots
  // submenu and Analyze (no flag 8) while Settings and the Loop View stay enabled.
  EXPECT_EQ(rows[7].substr(rows[7].rfind('\t') + 1), "0x200");
  EXPECT_EQ(rows[23].substr(rows[23].rfind('\t') + 1), "0x2");
  EXPECT_EQ(rows[6].substr(rows[6].rfind('\t') + 1), "0xA");
  EXPECT_EQ(rows[23].substr(0, rows[23].find('\t')), "Cardyx|Analyze^ANALYZE");
  EXPECT_EQ(rows[25].substr(0, rows[25].find('\t')), "Cardyx|Workflow Mode...");
}

TEST(VireonixDocument, WritesSettingsPrintsThemAndFailsOnOneLine) {
  const std::string recording = "'" CARDYX_EXAMPLES_DIR "/mouse_lv_preload_reduction.txt'";
  const auto [out, code] =
      Capture("document " + recording + " --set 1.30=25 --set 1.36=true --print-settings");
  ASSERT_EQ(code, 0);
  EXPECT_NE(out.find("model 1 setting 30 = 25\n"), std::string::npos) << out;
  EXPECT_NE(out.find("model 1 setting 36 = true\n"), std::string::npos);
  EXPECT_NE(out.find("model 1 setting 1 = 0\n"), std::string::npos);  // "Pressure"
  EXPECT_NE(out.find("model 1 setting 2 = 1\n"), std::string::npos);  // "Volume"
  for (const std::string& bad : {std::string(" --set 1.99=1"), std::string(" --set 1.30=abc"),
                                 std::string(" --menu nowhere"), std::string(" --bogus")}) {
    const auto [err, failed] = Capture("document " + recording + bad, true);
    EXPECT_EQ(failed, bad == " --menu nowhere" ? 1 : 2) << bad;  // 2: a usage error
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_EQ(err.rfind("vireonix document: ", 0), 0u) << err;
  }
  const auto [ran, ranCode] = Capture("document " + recording + " --menu 'Cardyx|Analyze^ANALYZE'");
  EXPECT_EQ(ranCode, 0);
  EXPECT_EQ(ran, "menu Cardyx|Analyze^ANALYZE: handled\n");
}

// --set names what is wrong (a usage error, exit 2); a value the model refuses (an infinity as a
// NaN) is reported with the model's reason; a model the document has not made yet is made by
// --set, and --print-settings lists it with its defaults before.
TEST(VireonixDocument, SetNamesTheFaultAndMakesAModelOnFirstUse) {
  const std::string recording = "'" CARDYX_EXAMPLES_DIR "/mouse_lv_preload_reduction.txt'";
  const std::string help = " (see vireonix document --help)\n";
  const struct {
    const char* set;
    std::string error;  // the whole line, or its start when it ends in '('
  } cases[] = {
      {"20.1=1", "vireonix document: --set 20.1=1: there is no model 20" + help},
      {"1.99=1", "vireonix document: --set 1.99=1: model 1 has no setting 99" + help},
      {"1.30=abc",
       "vireonix document: --set 1.30=abc: 'abc' does not read as the value of model 1 setting 30" +
           help},
      // Volume on the pressure channel (0, chosen by its title): the set-up model refuses.
      {"1.2=0", "vireonix document: --set 1.2=0: model 1 refuses '0' for setting 2 ("},
      {"1.30=nan", "vireonix document: --set 1.30=nan: model 1 refuses 'nan' for setting 30 ("},
      {"1.30=inf", "vireonix document: --set 1.30=inf: model 1 refuses 'inf' for setting 30 ("},
  };
  for (const auto& c : cases) {
    const auto [err, failed] = Capture("document " + recording + " --set " + c.set, true);
    EXPECT_EQ(failed, 2) << c.set;
    const std::string expected = c.error;
    if (expected.back() == '(') {
      EXPECT_EQ(err.rfind(expected, 0), 0u) << err;
      EXPECT_EQ(err.substr(err.size() - 2), ")\n") << err;
      EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    } else {
      EXPECT_EQ(err, expected);
    }
  }
  const auto [plain, plainCode] = Capture("document " + recording + " --print-settings");
  ASSERT_EQ(plainCode, 0);
  // Every model is listed, one the document has not made yet with its defaults.
  EXPECT_NE(plain.find("model 13 setting 62 = 0\n"), std::string::npos) << plain;
  const auto [made, madeCode] =
      Capture("document " + recording + " --set 13.62=2 --print-settings");
  ASSERT_EQ(madeCode, 0);
  EXPECT_NE(made.find("model 13 setting 62 = 2\n"), std::string::npos) << made;
}

}  // namespace
