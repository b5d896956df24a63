// `vireonix workflow`: the script reader (commands, texts, comments, and a table of lines that do
// not read), then the built command on the bundled recording: a guided run that chooses the
// small-mammal kind and opens every step writes one picture per step; failed expectations and a
// line that does not read exit 1 with FILE:LINE, an argument a line refuses exits 2; the pane's
// pictures at 96 and 144 DPI.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "host/tests/vireonix_process.h"
#include "host/macro/macro_script.h"
#include "host/workflow_script.h"

namespace {

using Vireonix::ParseWorkflowScript;
using Vireonix::WorkflowOp;
namespace fs = std::filesystem;

// ---- the script reader ------------------------------------------------------------------------

TEST(WorkflowScript, ReadsEveryCommandWithItsArguments) {
  const auto commands = ParseWorkflowScript(
      "\xEF\xBB\xBF# comment line\r\n"
      "\n"
      "select 1070 3   # trailing comment\n"
      "type 1001 \"a \\\"b\\\" \\\\ # c\"\n"
      "selection 2 0.25 1.5 1 3\n"
      "dialog 1001 \"2.5\" cancel\n"
      "expect-setting 2 4 empty\n"
      "expect-setting 3 13 \"mS\"\n"
      "png step-1.a\n"
      "set-setting 1 92 3\n");
  ASSERT_EQ(commands.size(), 8u);
  EXPECT_EQ(commands[0].op, WorkflowOp::kSelect);
  EXPECT_EQ(commands[0].line, 3);
  EXPECT_EQ(commands[0].numbers, (std::vector<int>{1070, 3}));
  EXPECT_EQ(commands[0].source, "select 1070 3   # trailing comment");
  EXPECT_EQ(commands[1].op, WorkflowOp::kType);
  EXPECT_EQ(commands[1].text, "a \"b\" \\ # c");
  EXPECT_EQ(commands[2].op, WorkflowOp::kSelection);
  EXPECT_EQ(commands[2].numbers, (std::vector<int>{2, 1, 3}));
  EXPECT_EQ(commands[2].seconds, (std::vector<double>{0.25, 1.5}));
  EXPECT_EQ(commands[3].word, "cancel");
  EXPECT_EQ(commands[3].text, "2.5");
  EXPECT_EQ(commands[4].numbers, (std::vector<int>{2, 4}));
  EXPECT_EQ(commands[4].text, "empty");
  EXPECT_EQ(commands[5].text, "mS");
  EXPECT_EQ(commands[6].op, WorkflowOp::kPng);
  EXPECT_EQ(commands[6].text, "step-1.a");
  EXPECT_EQ(commands[6].line, 9);
  EXPECT_EQ(commands[7].op, WorkflowOp::kSetSetting);
  EXPECT_EQ(commands[7].numbers, (std::vector<int>{1, 92}));
  EXPECT_EQ(commands[7].text, "3");
}

constexpr char kScriptLoneCr[] = "a carriage return that ends no line (lines end with LF or CR LF)";

struct BadLine {
  const char* name;
  const char* text;
  int line;
  const char* reason;  // a part of the message
  // A usage error: the line's arguments refused (count, form, range, word list) or bytes that
  // are no text of lines; a line that does not read as a command is none.
  bool usage = true;
};

void PrintTo(const BadLine& c, std::ostream* os) { *os << c.name; }

class WorkflowScriptErrors : public ::testing::TestWithParam<BadLine> {};

TEST_P(WorkflowScriptErrors, NameTheLineAndTheReason) {
  const BadLine& c = GetParam();
  try {
    ParseWorkflowScript(c.text);
    FAIL() << "no error";
  } catch (const Vireonix::WorkflowScriptError& e) {
    EXPECT_EQ(e.Line(), c.line);
    EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
    EXPECT_EQ(e.Usage(), c.usage) << e.what();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Lines, WorkflowScriptErrors,
    ::testing::Values(
        BadLine{"UnknownCommand", "expand 1\nopen 2\n", 2, "unknown command 'open'", false},
        BadLine{"OpenQuote", "# ok\nexpect 5 \"open\n", 2, "closing quote", false},
        BadLine{"QuoteInWord", "click 1\"2\n", 1, "a quote inside a word", false},
        BadLine{"TextBeforeCommand", "\"click\" 1\n", 1, "must start with a command", false},
        BadLine{"StepOutOfRange", "expand 14\n", 1, "STEP 14 is out of range (1 to 13)"},
        BadLine{"StepZero", "collapse 0\n", 1, "STEP 0 is out of range (1 to 13)"},
        BadLine{"NotANumber", "click x1\n", 1, "not a whole number"},
        BadLine{"Overflow", "select 1 99999999999\n", 1, "not a whole number"},
        BadLine{"NegativeIndex", "select 1070 -1\n", 1, "INDEX -1 is out of range"},
        BadLine{"UnquotedText", "type 5 hello\n", 1, "double quotes"},
        BadLine{"QuotedId", "click \"5\"\n", 1, "ID must not be quoted"},
        BadLine{"ExtraArgument", "click 1 2\n", 1, "more than the command takes"},
        BadLine{"MissingArgument", "select 1070\n", 1, "missing INDEX"},
        BadLine{"MissingTime", "read 1 2\n", 1, "missing TIME"},
        BadLine{"EndBeforeStart", "selection 1 2 1\n", 1, "the selection ends before it starts"},
        BadLine{"EndAtStart", "selection 1 1.5 1.5\n", 1, "the selection ends where it starts"},
        BadLine{"NegativeSeconds", "selection 1 -1 1\n", 1, "not a number of seconds"},
        BadLine{"CommaDecimal", "selection 1 0,5 1\n", 1, "not a number of seconds"},
        BadLine{"SelectionRecordZero", "selection 0 0 1\n", 1, "RECORD 0 is out of range"},
        BadLine{"SelectionChannelZero", "selection 1 0 1 0\n", 1,
                "CHANNEL takes a channel number from 1, not \"0\""},
        BadLine{"ReadChannelZero", "read 0 1 0.5\n", 1,
                "CHANNEL takes a channel number from 1, not \"0\""},
        BadLine{"ReadRecordZero", "read 1 0 0.5\n", 1, "RECORD 0 is out of range"},
        BadLine{"ReadNegativeTime", "read 1 1 -0.5\n", 1, "TIME is not a number of seconds"},
        BadLine{"MenuIdNegative", "menu -1\n", 1, "ID -1 is out of range (0 to 65535)"},
        BadLine{"NoteIdTooLarge", "note 65536\n", 1, "ID 65536 is out of range (0 to 65535)"},
        BadLine{"PathInName", "png ../picture\n", 1, "not a plain file name"},
        BadLine{"HiddenName", "loops .loops\n", 1, "not a plain file name"},
        BadLine{"BadAnswer", "answer maybe\n", 1, "yes|no|ok|cancel"},
        BadLine{"BadButton", "dialog 5 \"x\" yes\n", 1, "ok|cancel"},
        // A model or setting number that names none reads, and is refused when the line runs
        // (host/tests/vireonix_inputs_test.cpp); one beyond a whole number does not read, and is
        // refused as `document --set` refuses it.
        BadLine{"ModelOverflow", "expect-setting 99999999999 1 0\n", 1,
                "the model number '99999999999' is not a whole number"},
        BadLine{"SettingOverflow", "set-setting 1 -99999999999 0\n", 1,
                "the setting number '-99999999999' is not a whole number"},
        BadLine{"SettingPastAWholeNumber", "set-setting 1 2147483648 1\n", 1,
                "the setting number '2147483648' is not a whole number"},
        // A carriage return ends a line only before its line feed: after a comment (which would
        // swallow the next command), inside a text, at the end of the script.
        BadLine{"LoneCrAfterComment", "select 1070 3\r\nexpand 2 # open\rclick 1077\n", 2,
                kScriptLoneCr},
        BadLine{"LoneCrInText", "type 1078 \"1\r2\"\n", 1, kScriptLoneCr},
        BadLine{"LoneCrAtTheEnd", "expand 2\nclick 1077\r", 2, kScriptLoneCr},
        BadLine{"TwoCrs", "expand 2\r\r\n", 1, kScriptLoneCr}),
    [](const auto& info) { return std::string(info.param.name); });

// Every character some reader takes for a line end, other than LF and the CR of CR LF, is
// refused by both script readers where it stands (line and column), in one wording, as the lone
// carriage return is: after a comment it would hide the statement behind it. A byte that is no
// UTF-8 (0x85 alone) is refused by both as a line that is not valid UTF-8.
TEST(ScriptReaders, HiddenLineEndsAreRefusedWhereTheyStand) {
  struct Char {
    const char* bytes;
    const char* words;
  };
  const Char chars[] = {
      {"\r", "a carriage return"},
      {"\v", "a vertical tab (U+000B)"},
      {"\f", "a form feed (U+000C)"},
      {"\xC2\x85", "a next-line character (U+0085)"},
      {"\xE2\x80\xA8", "a line separator (U+2028)"},
      {"\xE2\x80\xA9", "a paragraph separator (U+2029)"},
  };
  for (const Char& c : chars) {
    SCOPED_TRACE(c.words);
    const std::string reason = std::string(c.words) + " that ends no line (lines end with LF or CR LF)";
    // Line 2, after a comment whose text before it is 3 characters long: column 4 (macro) and 4
    // (script).
    const std::string macro = std::string("Doc.X()\n' x") + c.bytes + "Doc.SelectACardyx(99)\n";
    try {
      Kiv::ParseMacro(macro);
      ADD_FAILURE() << "the macro read";
    } catch (const Kiv::MacroLineEndError& e) {
      EXPECT_EQ(e.Line(), 2);
      EXPECT_EQ(e.Column(), 4);
      EXPECT_EQ(e.what(), reason);
    }
    const std::string script = std::string("expand 2\n# x") + c.bytes + "expect 1 \"zzz\"\n";
    try {
      ParseWorkflowScript(script);
      ADD_FAILURE() << "the script read";
    } catch (const Vireonix::WorkflowScriptError& e) {
      EXPECT_EQ(e.Line(), 2);
      EXPECT_EQ(e.Column(), 4);
      EXPECT_EQ(e.what(), reason);
      EXPECT_TRUE(e.Usage());
    }
    // Inside a quoted text too.
    EXPECT_THROW(Kiv::ParseMacro(std::string("Doc.X(\"a") + c.bytes + "b\")\n"),
                 Kiv::MacroLineEndError);
    EXPECT_THROW(ParseWorkflowScript(std::string("type 1078 \"a") + c.bytes + "b\"\n"),
                 Vireonix::WorkflowScriptError);
  }
  // A byte that is no character: both readers name the line as not valid UTF-8, at its column.
  for (const char* bad : {"\x85", "\xC3\x28", "\xFF"}) {
    SCOPED_TRACE(bad);
    try {
      Kiv::ParseMacro(std::string("' ab") + bad + "\n");
      ADD_FAILURE() << "the macro read";
    } catch (const Kiv::MacroSyntaxError& e) {
      EXPECT_EQ(e.Line(), 1);
      EXPECT_EQ(e.Column(), 5);
      EXPECT_STREQ(e.what(), "the line is not valid UTF-8");
    }
    try {
      ParseWorkflowScript(std::string("# ab") + bad + "\n");
      ADD_FAILURE() << "the script read";
    } catch (const Vireonix::WorkflowScriptError& e) {
      EXPECT_EQ(e.Line(), 1);
      EXPECT_EQ(e.Column(), 5);
      EXPECT_STREQ(e.what(), "the line is not valid UTF-8");
      EXPECT_FALSE(e.Usage());
    }
  }
  // CR LF and LF alone stay line ends; the escapes of a text are no raw characters.
  EXPECT_EQ(Kiv::ParseMacro("Doc.X(\"\\u2028\")\r\nDoc.Y()\n").size(), 2u);
  EXPECT_EQ(ParseWorkflowScript("# caf\xC3\xA9\r\nexpand 2\n").size(), 1u);
}

// ---- the command ------------------------------------------------------------------------------

using Result = HostTests::VireonixResult;
using HostTests::RunVireonix;

std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Width and height from a PNG's header chunk.
std::pair<std::uint32_t, std::uint32_t> PngSize(const fs::path& p) {
  const std::string bytes = ReadAll(p);
  if (bytes.size() < 24 || bytes.compare(1, 3, "PNG") != 0) return {0, 0};
  auto word = [&](std::size_t at) {
    return (static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at])) << 24) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 16) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 2])) << 8) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 3]));
  };
  return {word(16), word(20)};
}

class VireonixWorkflow : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = fs::temp_directory_path() /
           ("vireonix_workflow_" + std::to_string(::getpid()) + "_" + info->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path Script(const std::string& text) {
    const fs::path p = dir_ / "script.txt";
    std::ofstream(p, std::ios::binary) << text;
    return p;
  }
  Result Workflow(const std::string& options) {
    return RunVireonix("workflow '" CARDYX_EXAMPLES_DIR "/mouse_lv_preload_reduction.txt' --out '" +
                           (dir_ / "out").string() + "' " + options,
                       dir_);
  }

  fs::path dir_;
};

TEST_F(VireonixWorkflow, AGuidedRunWritesOnePicturePerStepAndLogsWhatHappened) {
  // Entry 3 of the kind list is the small-mammal kind (1); its steps in table order.
  const int steps[] = {1, 2, 3, 4, 5, 6, 8, 7};
  std::string text = "select 1070 3\nexpect-setting 1 0 1\n";
  for (int step : steps)
    text += "expand " + std::to_string(step) + "\npng step-" + std::to_string(step) + "\n";
  text += "expect-setting 9 25 7\nclick 2\nclick 1\nexpect-setting 9 26 false\n";
  text += "selection 1 0.5 1.5 1 2\nloops loops.tsv\n";
  const fs::path script = Script(text);
  const Result r = Workflow("--script '" + script.string() + "'");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  for (int step : steps) {
    const fs::path png = dir_ / "out" / ("step-" + std::to_string(step) + ".png");
    EXPECT_EQ(PngSize(png), std::make_pair(280u, 640u)) << png;
  }
  // Different steps open different pages: the set-up and the sampling pictures differ.
  EXPECT_NE(ReadAll(dir_ / "out" / "step-1.png"), ReadAll(dir_ / "out" / "step-4.png"));
  // Nothing was analysed: the loop table is its header line alone.
  const std::string loops = ReadAll(dir_ / "out" / "loops.tsv");
  EXPECT_EQ(std::count(loops.begin(), loops.end(), '\n'), 1) << loops;
  const std::string log = ReadAll(dir_ / "out" / "workflow.log");
  EXPECT_NE(log.find("1: select 1070 3\n"), std::string::npos) << log;
  EXPECT_NE(log.find("click 2\n  help: CardyxHelp::pv_analyze_small\n"), std::string::npos) << log;
}

TEST_F(VireonixWorkflow, TheKnownVolumeAndRhoPagesAreFilledAndPictured) {
  // Kind 3 (entry 5): ESV and SV typed on the known-volume page (a consistent pair: ESV above SV
  // on both sides, so the panel shows no warning). The recording's volume channel
  // records "uL" as its unit, so base values typed in it are stored in litres (× 1e-6); known
  // values in mL are litres × 1e-3, and switching to µL keeps the numbers on the page.
  const std::string echo =
      "select 1070 5\nexpand 10\nselect 1108 1\nexpect 1111 \"ESV\"\nexpect 1112 \"SV\"\n"
      "type 1079 \"42\"\ntype 1081 \"25\"\ntype 1127 \"30\"\ntype 1128 \"20\"\n"
      "expect-setting 14 65 4.2e-05\nexpect-setting 14 67 2.5e-05\nexpect-setting 14 70 0.02\n"
      "png known-volume\n"
      "select 1106 0\nexpect 1128 \"20\"\nexpect-setting 14 70 2e-05\n";
  // Kind 6 (entry 2) with the catheter "Lumivane 2, 20-50mm" (3): its second segment is 30 mm.
  const std::string rho =
      "select 1070 2\nset-setting 1 92 3\nexpand 13\nexpect 1266 \"1.4\"\n"
      "expect 1273 \"&Catheter (Lumivane 2, 20-50mm)\"\nselect 1268 1\nexpect 1269 \"30\"\n"
      "expect-setting 19 89 0.03\nexpect-setting 19 93 1\npng rho\n";
  for (const auto& [script, picture] : {std::pair{echo, "known-volume"}, std::pair{rho, "rho"}}) {
    const Result r = Workflow("--script '" + Script(script).string() + "'");
    ASSERT_EQ(r.code, 0) << r.err;
    const fs::path png = dir_ / "out" / (std::string(picture) + ".png");
    EXPECT_EQ(PngSize(png), std::make_pair(280u, 640u)) << png;
    HostTests::KeepPicture(png, "vireonix_workflow_" + std::string(picture));
  }
}

TEST_F(VireonixWorkflow, FailedExpectationsAndBadLinesExitOneWithFileAndLine) {
  struct Case {
    const char* script;
    const char* error;  // after "FILE:"
  } cases[] = {
      {"select 1070 3\nexpect-setting 1 0 2\n", "2: model 1 setting 0 is 1, expected 2\n"},
      {"# the page's description\nexpect 1 \"Tile nothing\"\n",
       "2: control 1 shows \"Automatically tile views\", expected \"Tile nothing\"\n"},
      {"expand 4\n", "1: the workflow has no panel for step 4\n"},
      {"click 1\nclick 9999\n", "2: no control 9999 on the open page or the pane\n"},
      // A model or setting the module lacks and a value that does not read are usage errors
      // (exit 2, in `document --set`'s words: host/tests/vireonix_inputs_test.cpp).

      // Numbers compare within the settings' relative tolerance of 1e-13; the empty number
      // differs from an invalid one.
      {"set-setting 1 30 25\nexpect-setting 1 30 25.0000000000001\n"
       "expect-setting 1 30 25.00001\n",
       "3: model 1 setting 30 is 25, expected 25.00001\n"},
      {"set-setting 2 3 empty\nexpect-setting 2 3 empty\nexpect-setting 2 3 nan\n",
       "3: model 2 setting 3 is empty, expected nan\n"},
  };
  for (const Case& c : cases) {
    const fs::path script = Script(c.script);
    const Result r = Workflow("--script '" + script.string() + "'");
    EXPECT_EQ(r.code, 1) << c.script;
    EXPECT_EQ(r.err, script.string() + ":" + c.error) << c.script;
  }
  // A line that does not read stops the run before anything opens.
  EXPECT_FALSE(fs::exists(dir_ / "out" / "step-1.png"));
}

// An argument a line refuses while the script is read is a usage error through every verb, as
// `document --set` refuses a value: exit 2, one line naming the script's line and the argument,
// nothing run (the log is not written). A line that does not read as a command is no usage
// error.
TEST_F(VireonixWorkflow, ArgumentsALineRefusesExitTwoBeforeAnythingRuns) {
  const struct {
    const char* line;
    const char* error;  // after "FILE:2: "
  } cases[] = {
      {"expand 14", "STEP 14 is out of range (1 to 13)"},
      {"collapse four", "STEP is not a whole number: 'four'"},
      {"select 1070 -1", "INDEX -1 is out of range (0 to 2147483647)"},
      {"type 1078 5", "TEXT must be a text in double quotes"},
      {"click", "missing ID"},
      {"selection 1 0 1 0", "CHANNEL takes a channel number from 1, not \"0\""},
      {"answer maybe", "the answer must be yes|no|ok|cancel, not 'maybe'"},
      {"menu 70000", "ID 70000 is out of range (0 to 65535)"},
      {"dialog 5 \"x\" yes", "the button must be ok|cancel, not 'yes'"},
      {"png ../p", "'../p' is not a plain file name (letters, digits, '-', '_', '.')"},
      {"expect 1 x", "TEXT must be a text in double quotes"},
      {"expect-setting 1 30", "missing VALUE"},
      {"loops .l", "'.l' is not a plain file name (letters, digits, '-', '_', '.')"},
      {"set-setting 1 2147483648 1", "the setting number '2147483648' is not a whole number"},
      {"note 5 6", "more than the command takes: '6'"},
      {"read 0 1 0.5", "CHANNEL takes a channel number from 1, not \"0\""},
      {"read 1 1 -0.5", "TIME is not a number of seconds: '-0.5'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const fs::path script = Script(std::string("click 1\n") + c.line + "\n");
    const Result r = Workflow("--script '" + script.string() + "'");
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.err, script.string() + ":2: " + c.error + "\n");
    EXPECT_FALSE(fs::exists(dir_ / "out" / "workflow.log"));
  }
  // The setting number past a whole number, through `document --set`: the same exit code.
  const Result set = RunVireonix("document '" CARDYX_EXAMPLES_DIR
                                 "/mouse_lv_preload_reduction.txt' --set 1.2147483648=1",
                                 dir_);
  EXPECT_EQ(set.code, 2) << set.err;
  // A line that does not read as a command fails the script (exit 1), nothing run.
  const fs::path unknown = Script("click 1\nopen 2\n");
  const Result r = Workflow("--script '" + unknown.string() + "'");
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, unknown.string() + ":2: unknown command 'open'\n");
}

// A model or setting number that does not read is refused by the workflow's lines in the words of
// `document --set`, after each door's own prefix, exit 2 at both: one rule reads the number at
// every door (the channel numbers: host/tests/vireonix_setting_rules_test.cpp).
TEST_F(VireonixWorkflow, SettingNumbersAreRefusedAsSetRefusesThem) {
  const std::string recording = CARDYX_EXAMPLES_DIR "/mouse_lv_preload_reduction.txt";
  const auto line = [this](const std::string& text) {
    const fs::path script = Script(text + "\n");
    const Result r = Workflow("--script '" + script.string() + "'");
    EXPECT_EQ(r.code, 2) << r.err;
    const std::string head = script.string() + ":1: ";
    EXPECT_EQ(r.err.rfind(head, 0), 0u) << r.err;
    std::string words = r.err.substr(std::min(head.size(), r.err.size()));
    if (!words.empty() && words.back() == '\n') words.pop_back();
    return words;
  };
  const auto option = [&](const std::string& args, const std::string& head) {
    const Result r = RunVireonix(args, dir_);
    EXPECT_EQ(r.code, 2) << r.err;
    EXPECT_EQ(r.err.rfind(head, 0), 0u) << r.err;
    std::string words = r.err.substr(std::min(head.size(), r.err.size()));
    const std::size_t help = words.rfind(" (see vireonix ");
    if (help != std::string::npos) words.resize(help);
    return words;
  };
  for (const std::string number : {"2147483648", "-99999999999", "x", "+1", "1.5", "1e3", "0x10"}) {
    SCOPED_TRACE(number);
    const std::string write = "1." + number + "=1";
    const std::string setting = option("document '" + recording + "' --set " + write,
                                       "vireonix document: --set " + write + ": ");
    EXPECT_EQ(setting, "the setting number '" + number + "' is not a whole number");
    EXPECT_EQ(line("set-setting 1 " + number + " 1"), setting);
    EXPECT_EQ(line("expect-setting 1 " + number + " 1"), setting);
    if (number.find('.') != std::string::npos) continue;  // --set reads the model to the dot
    const std::string model = option("document '" + recording + "' --set " + number + ".1=1",
                                     "vireonix document: --set " + number + ".1=1: ");
    EXPECT_EQ(model, "the model number '" + number + "' is not a whole number");
    EXPECT_EQ(line("set-setting " + number + " 1 1"), model);
  }
}

// Clicks, panels and boxes as a user's: a control scrolled out of the pane's view is scrolled in
// and clicked (not whatever lies at its place), a panel opened right after it was closed opens,
// an empty text empties its box; each case fails (exit 1, naming the line) when the step does
// not do what it was asked.
TEST_F(VireonixWorkflow, ClicksReachTheirControlPanelsFollowTheirHeadersAndBoxesEmpty) {
  // The two-channel kind's calibration page: its magnitude rows lie below the pane's frame.
  const std::string twoChannel =
      "select 1070 0\nselect 1005 0\nselect 1006 1\nselect 1213 2\nselect 1212 1\nexpand 11\n";
  struct Case {
    const char* name;
    std::string script;
    const char* logged;  // a text workflow.log holds afterwards
  } cases[] = {
      // The magnitude row's first point button takes the selection's mean; "Automatically tile
      // views" (9.26), which lay at the button's place on the screen, stays on.
      {"ScrolledOutButton",
       twoChannel + "selection 1 0.5 1.5\nclick 1245\nexpect-setting 9 26 true\n",
       "command SetCardyxMagnitudeValueFromSel"},
      {"ExpandRightAfterCollapse",
       "select 1070 3\nexpand 2\ncollapse 2\nexpand 2\ntype 1078 \"0\"\n", "5: type 1078"},
      {"EmptyText",
       "select 1070 3\nexpand 2\ntype 1078 \"5\"\nexpect 1078 \"5\"\ntype 1078 \"\"\n"
       "expect 1078 \"\"\n",
       "6: expect 1078"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path script = Script(c.script);
    const Result r =
        RunVireonix("workflow '" CARDYX_EXAMPLES_DIR "/mouse_lv_raw_signals.txt' --out '" +
                        (dir_ / "out").string() + "' --script '" + script.string() + "'",
                    dir_);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_NE(ReadAll(dir_ / "out" / "workflow.log").find(c.logged), std::string::npos);
  }
}

// A control that takes no text refuses a dialog's answer as `type` refuses it on a page: one
// rule, the same words after the control's name, the line failing (exit 1) and nothing typed.
// The settings dialog's drop-down lists (Tau model 1000, period unit 1063) and radio buttons
// (analysis region 1004, loop detection 1008), an empty text too; a page's drop-down list and
// check box through `type` beside them.
TEST_F(VireonixWorkflow, TypingIntoAControlThatTakesNoTextFailsAlikeAtBothDoors) {
  struct Case {
    std::string lines;
    std::string words;
  };
  const std::string dialog = "select 1070 3\nexpand 7\n";
  const Case cases[] = {
      {dialog + "dialog 1000 \"abc\" ok\nclick 1092\n",
       "dialog control 1000 is a drop-down list: it cannot be typed into"},
      {dialog + "dialog 1063 \"zzz\" ok\nclick 1092\n",
       "dialog control 1063 is a drop-down list: it cannot be typed into"},
      {dialog + "dialog 1004 \"x\" ok\nclick 1092\n",
       "dialog control 1004 is a radio button: it cannot be typed into"},
      {dialog + "dialog 1008 \"x\" ok\nclick 1092\n",
       "dialog control 1008 is a radio button: it cannot be typed into"},
      {dialog + "dialog 1008 \"\" ok\nclick 1092\n",
       "dialog control 1008 is a radio button: it cannot be typed into"},
      {"select 1070 3\ntype 1070 \"x\"\n", "control 1070 is a drop-down list: it cannot be typed into"},
      {"select 1070 3\nexpand 2\ntype 1077 \"x\"\n",
       "control 1077 is a check box: it cannot be typed into"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines);
    const fs::path file = Script(c.lines);
    const Result r =
        RunVireonix("workflow '" CARDYX_EXAMPLES_DIR "/mouse_lv_raw_signals.txt' --out '" +
                        (dir_ / "out").string() + "' --script '" + file.string() + "'",
                    dir_);
    EXPECT_EQ(r.code, 1) << r.err;
    EXPECT_NE(r.err.find(": " + c.words + "\n"), std::string::npos) << r.err;
  }
}

// A text typed into a box is typed over its whole text at every door that types, a page's box
// (`type`) and a modal dialog's edit (`dialog`) alike: an empty text empties the box, and the
// setting the box writes then holds empty, or its rule refuses the empty box in the words
// set-setting gives an empty text. Each door starts from a box holding another value.
TEST_F(VireonixWorkflow, EveryDoorThatTypesEmptiesABoxWithAnEmptyText) {
  struct Door {
    const char* name;
    std::string reach;                       // the lines before the text is typed
    std::string (*typed)(const std::string&);  // the line typing the text
    std::string after;                       // the lines that take what was typed
    int model, setting;                      // the setting the box writes
    bool takesEmpty;                         // its rule takes an empty value
  };
  const Door doors[] = {
      {"type on the pressure page", "select 1070 3\nexpand 2\ntype 1078 \"5\"\n",
       [](const std::string& text) { return "type 1078 \"" + text + "\"\n"; }, "", 2, 4, true},
      // The settings dialog's minimum peak height, set to 5 first through the same dialog.
      {"dialog of the settings", "select 1070 3\nexpand 7\ndialog 1006 \"5\" ok\nclick 1092\n",
       [](const std::string& text) { return "dialog 1006 \"" + text + "\" ok\n"; }, "click 1092\n",
       1, 30, false},
  };
  for (const Door& door : doors) {
    for (const std::string text : {"", "7"}) {
      SCOPED_TRACE(std::string(door.name) + " \"" + text + "\"");
      const std::string held = text.empty() ? "empty" : text;
      const bool refused = text.empty() && !door.takesEmpty;
      // A refused dialog tells why in a box, which the script answers.
      const std::string script = door.reach + door.typed(text) + (refused ? "answer ok\n" : "") +
                                 door.after + "expect-setting " + std::to_string(door.model) +
                                 " " + std::to_string(door.setting) + " " + held + "\n";
      const fs::path file = Script(script);
      const Result r =
          RunVireonix("workflow '" CARDYX_EXAMPLES_DIR "/mouse_lv_raw_signals.txt' --out '" +
                          (dir_ / "out").string() + "' --script '" + file.string() + "'",
                      dir_);
      if (!refused) {
        EXPECT_EQ(r.code, 0) << r.err << script;
        continue;
      }
      // The box was emptied: its rule judged '' (the box left as it was would have been taken).
      EXPECT_EQ(r.code, 2) << r.err;
      EXPECT_NE(r.err.find("'' does not read as the value of model " + std::to_string(door.model) +
                           " setting " + std::to_string(door.setting)),
                std::string::npos)
          << r.err;
    }
  }
}

// A verb acts on a control only where a user can: shown, enabled, scrolled into view. On the
// rho page with the Mouse catheter (92 = 0) the segment length and number are greyed; on the
// small-mammal kind's set-up page the phase and magnitude lists are hidden; a label lets the mouse
// through. Each such line fails (exit 1) naming the control and why, and nothing is done: the log
// ends with the line, nothing it caused. A control scrolled out of the pane's view is scrolled in
// and takes the text or choice.
TEST_F(VireonixWorkflow, VerbsActOnlyOnControlsShownEnabledAndInView) {
  const std::string mouseCatheter =
      "select 1070 2\nselect 1005 0\nselect 1006 1\nset-setting 1 92 0\nexpand 13\n";
  const std::string twoChannel =
      "select 1070 0\nselect 1005 0\nselect 1006 1\nselect 1213 2\nselect 1212 1\nexpand 11\n";
  struct Case {
    const char* name;
    std::string script;
    const char* error;  // after "FILE:"; empty: the script runs (exit 0)
  } cases[] = {
      {"TypeIntoDisabled", mouseCatheter + "type 1269 \"9\"\n",
       "6: control 1269 is disabled: typing into it changes nothing\n"},
      {"SelectInDisabled", mouseCatheter + "select 1268 2\n",
       "6: control 1268 is disabled: choosing an entry in it changes nothing\n"},
      {"ClickDisabled", mouseCatheter + "click 1269\n",
       "6: control 1269 is disabled: a click on it changes nothing\n"},
      {"SelectInHidden", "select 1070 3\nselect 1213 0\n",
       "2: control 1213 is hidden: its entries cannot be chosen\n"},
      {"TypeIntoHidden", "select 1070 3\ntype 1212 \"1\"\n",
       "2: control 1212 is hidden: it cannot be typed into\n"},
      {"ClickHidden", "select 1070 3\nclick 1213\n",
       "2: control 1213 is hidden: it cannot be clicked\n"},
      // A label (the saline page's parallel conductance, "Nothing to add") takes no typing or
      // click: the mouse passes through it.
      {"TypeIntoLabel", "select 1070 3\nexpand 6\ntype 1135 \"1\"\n",
       "3: control 1135 is a label or a frame: it cannot be typed into\n"},
      {"ClickLabel", "select 1070 3\nexpand 6\nclick 1135\n",
       "3: control 1135 is a label or a frame: it cannot be clicked\n"},
      // The magnitude row lies below the frame: scrolled into view, it takes the text and choice.
      {"TypeAndSelectScrolledAway",
       twoChannel + "type 1248 \"12.5\"\nexpect 1248 \"12.5\"\nselect 1249 1\n", ""},
      // Enabled again with another catheter, the same lines act.
      {"EnabledAgain",
       mouseCatheter + "set-setting 1 92 3\ntype 1269 \"31\"\nexpect-setting 19 89 0.031\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path script = Script(c.script);
    fs::remove_all(dir_ / "out");
    const Result r =
        RunVireonix("workflow '" CARDYX_EXAMPLES_DIR "/mouse_lv_raw_signals.txt' --out '" +
                        (dir_ / "out").string() + "' --script '" + script.string() + "'",
                    dir_);
    if (std::string(c.error).empty()) {
      EXPECT_EQ(r.code, 0) << r.err;
      continue;
    }
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, script.string() + ":" + c.error);
    // The log ends with the failed line's echo: it sent no message, showed nothing.
    const std::string log = ReadAll(dir_ / "out" / "workflow.log");
    const std::string line = c.script.substr(c.script.rfind('\n', c.script.size() - 2) + 1);
    const std::string number = std::string(c.error).substr(0, std::string(c.error).find(':'));
    ASSERT_GE(log.size(), number.size() + 2 + line.size()) << log;
    EXPECT_EQ(log.substr(log.size() - line.size() - number.size() - 2), number + ": " + line)
        << log;
  }
}

TEST_F(VireonixWorkflow, WithoutAScriptEachPanelIsPicturedAtEitherDpi) {
  for (const char* dpi : {"96", "144"}) {
    const Result r = Workflow(std::string("--dpi ") + dpi);
    ASSERT_EQ(r.code, 0) << r.err;
    // A recording opens with no kind chosen: one panel. The frame is 260 wide; the pane widens
    // it by 20, both scaled.
    const auto size = PngSize(dir_ / "out" / "panel-1.png");
    if (std::string(dpi) == "96")
      EXPECT_EQ(size, std::make_pair(280u, 640u));
    else
      EXPECT_EQ(size, std::make_pair(420u, 960u));
    EXPECT_FALSE(fs::exists(dir_ / "out" / "panel-2.png"));
    HostTests::KeepPicture(dir_ / "out" / "panel-1.png",
                           std::string("vireonix_workflow_") + dpi + "dpi");
  }
}

// The calibration pages on a recording of raw signals: the points taken from selections, the
// known values typed, units changed and the calibration applied; the pressure page once with the
// control program installed and once without.
TEST_F(VireonixWorkflow, CalibrationPagesTakePointsTypeAndApply) {
  const fs::path installed = dir_ / "programs";
  fs::create_directories(installed / "Tavrin Instruments" / "Orvu Vasta" /
                         "Orvu Vasta Control Interface");
  std::ofstream(installed / "Tavrin Instruments" / "Orvu Vasta" / "Orvu Vasta Control Interface" /
                "Orvu.exe")
      << "program";
  const std::string pressure =
      "select 1070 3\n"  // the small-mammal kind: steps 1, 2, 3, 4, ...
      "expand 2\n"
      "selection 1 0.1 0.4 1\nclick 1075\nexpect 1079 \"0.85\"\n"
      "selection 1 0.6 0.9 1\nclick 1076\nexpect 1081 \"1.8\"\n"
      "type 1078 \"0\"\ntype 1080 \"100\"\nclick 1077\n"
      "expect-setting 2 7 true\nexpect 1109 \"V\"\npng pressure\n";
  const std::string conductance =
      "select 1070 3\nexpand 3\n"
      "selection 2 0.1 0.4 2\nclick 1075\nexpect 1079 \"1.5\"\n"
      "selection 2 0.6 0.9 2\nclick 1076\nexpect 1081 \"3.5\"\n"
      "select 1106 0\ntype 1107 \"2.5\"\ntype 1108 \"5\"\nexpect-setting 3 9 0.0025\n"
      "select 1106 1\nexpect 1107 \"2.5\"\nexpect 1108 \"5\"\nexpect-setting 3 9 2.5\n"
      "expect-setting 3 11 5\nexpect 1084 \"RVU\"\nclick 1077\nexpect-setting 3 12 true\n"
      "png conductance\n";
  const std::string volume =
      "select 1070 4\nexpand 9\n"  // the large-mammal kind has the volume step
      "selection 1 0.1 0.4 2\nclick 1075\nselection 1 0.6 0.9 2\nclick 1076\n"
      "select 1106 0\ntype 1127 \"10\"\ntype 1128 \"40\"\nexpect-setting 11 52 1e-5\n"
      "select 1106 1\nexpect 1127 \"10\"\nexpect 1128 \"40\"\nexpect-setting 11 52 0.01\n"
      "expect-setting 11 53 0.04\nexpect 1084 \"mL\"\nclick 1077\nexpect-setting 11 54 true\n"
      "png volume\n";
  struct Run {
    std::string name, script, options;
  } runs[] = {{"pressure_installed", pressure, "--program-files '" + installed.string() + "'"},
              {"pressure_not_installed", pressure, ""},
              {"conductance", conductance, ""},
              {"volume", volume, ""}};
  for (const Run& run : runs) {
    const fs::path script = Script(run.script);
    const Result r = RunVireonix(
        "workflow '" CARDYX_HOST_TEST_DATA "/calibration_raw.txt' --out '" +
            (dir_ / run.name).string() + "' --script '" + script.string() + "' " + run.options,
        dir_);
    ASSERT_EQ(r.code, 0) << run.name << ": " << r.err;
    const std::string picture = run.name.substr(0, run.name.find('_')) + ".png";
    EXPECT_EQ(PngSize(dir_ / run.name / picture), std::make_pair(280u, 640u)) << run.name;
    HostTests::KeepPicture(dir_ / run.name / picture, "vireonix_workflow_" + run.name);
  }
  // The page's picture differs with the control program's presence (templates 135 and 144).
  EXPECT_NE(ReadAll(dir_ / "pressure_installed" / "pressure.png"),
            ReadAll(dir_ / "pressure_not_installed" / "pressure.png"));
  const std::string log = ReadAll(dir_ / "pressure_installed" / "workflow.log");
  EXPECT_NE(log.find("SetCardyxPressureValueFromSel"), std::string::npos) << log;
}

TEST_F(VireonixWorkflow, TwoChannelPagesWithCatheterDefaultsAndAFailingRow) {
  // Kind-list entry 0 is the two-channel admittance kind (4, step 11), entry 1 the small-mammal
  // two-channel conductance kind (5, step 12); pressure, volume and, as the phase channel, ECG.
  const struct { int entry, step; } pages[] = {{0, 11}, {1, 12}};
  for (const char* dpi : {"96", "144"}) {
    for (const auto& page : pages) {
      const std::string step = std::to_string(page.step);
      const std::string name = "twyn-" + step + "-" + dpi;
      const fs::path script =
          Script("select 1070 " + std::to_string(page.entry) +
                 "\nselect 1005 0\nselect 1006 1\nselect 1213 2\nexpand " + step +
                 "\nselect 1234 0\nexpect-setting 1 92 0\nexpect 1081 \"1.8\"\n"
                 "type 1228 \"abc\"\nexpect 1228 \"abc\"\nexpect-setting 15 81 false\npng " +
                 name + "\n");
      const Result r =
          Workflow("--dpi " + std::string(dpi) + " --script '" + script.string() + "'");
      ASSERT_EQ(r.code, 0) << r.err;
      const auto size = PngSize(dir_ / "out" / (name + ".png"));
      EXPECT_EQ(size,
                std::string(dpi) == "96" ? std::make_pair(280u, 640u) : std::make_pair(420u, 960u));
      HostTests::KeepPicture(dir_ / "out" / (name + ".png"), "vireonix_" + name);
    }
  }
}

TEST_F(VireonixWorkflow, UsageErrorsExitTwo) {
  EXPECT_EQ(RunVireonix("workflow", dir_).code, 2);
  EXPECT_EQ(Workflow("--dpi 120").code, 2);
  EXPECT_EQ(Workflow("--bogus").code, 2);
  const Result missing = Workflow("--script '" + (dir_ / "none.txt").string() + "'");
  EXPECT_EQ(missing.code, 1);
  EXPECT_EQ(missing.err.rfind("vireonix workflow: cannot read the script", 0), 0u) << missing.err;
}

// A script runs all it holds or fails naming the line: a lone carriage return refuses the
// script before anything runs (exit 2); an answer, menu choice or dialog answer that nothing
// took, typing into a control that takes no text, a line after the pane closed and a modal
// dialog that finds no queued answer fail (exit 1). The last also ends without a leak (the
// sanitizer build's leak check would fail the exit code).
TEST_F(VireonixWorkflow, ScriptsRunAllTheyHoldOrFailNamingTheLine) {
  static constexpr char kInvalidSettings[] =
      "Setting 1.30 takes a number from 1e-09 to 1000, not 0. One or more settings are invalid "
      "and need correcting. The invalid settings are marked with a sign. Correct these settings "
      "before continuing.";
  std::string guided = ReadAll(CARDYX_EXAMPLES_DIR "/mouse_lv_guided_run.workflow");
  ASSERT_FALSE(guided.empty());
  std::replace(guided.begin(), guided.end(), '\n', '\r');
  struct Case {
    const char* name;
    std::string script;
    int code;
    std::string error;   // after "FILE:"
    const char* logged;  // a text workflow.log holds afterwards (nullptr: no log written)
  } cases[] = {
      {"LoneCr", "select 1070 3\r# note\rexpand 2\n", 2, std::string("1:14: ") + kScriptLoneCr + "\n",
       nullptr},
      {"LineSeparatorAfterComment", "# x\xE2\x80\xA8" "expect 1 \"zzz\"\nexpand 2\n", 2,
       "1:4: a line separator (U+2028) that ends no line (lines end with LF or CR LF)\n", nullptr},
      {"NextLineByteAlone", "expand 2\n\x85note\n", 1, "2:1: the line is not valid UTF-8\n",
       nullptr},
      {"GuidedScriptWithCrLineEnds", guided, 2,
       "1:" + std::to_string(guided.find('\r') + 1) + ": " + kScriptLoneCr + "\n", nullptr},
      {"UnusedAnswer", "answer yes\nselect 1070 3\n", 1,
       "1: the script ended and no message box took its answer\n", "2: select 1070 3\n"},
      {"UnusedMenuAndDialog", "select 1070 3\nmenu 3\ndialog 1001 \"x\" ok\n", 1,
       "2: the script ended and no popup menu took its choice (nor was line 3 used)\n",
       "3: dialog 1001"},
      {"ThreeUnused", "answer no\nmenu 0\nanswer ok\n", 1,
       "1: the script ended and no message box took its answer (nor were lines 2, 3 used)\n",
       "3: answer ok\n"},
      {"TypeIntoCheckBox", "select 1070 3\nexpand 2\ntype 1077 \"x\"\n", 1,
       "3: control 1077 is a check box: it cannot be typed into\n", "3: type 1077 \"x\"\n"},
      {"TypeIntoDropDownList", "select 1070 3\ntype 1070 \"x\"\n", 1,
       "2: control 1070 is a drop-down list: it cannot be typed into\n", "2: type 1070"},
      {"LineAfterThePaneClosed", "select 1070 3\nset-setting 1 34 false\nexpand 1\npng after\n", 1,
       "3: the workflow pane is closed: line 2 closed it\n",
       "2: set-setting 1 34 false\n  pane: closed\n3: expand 1\n"},
      {"ModalWithoutAnswer", "select 1070 3\nexpand 7\nclick 1092\n", 1,
       "3: a modal UI without a queued answer: modal dialog 134 'Cardyx Settings ' with no "
       "scripted driver\n",
       "3: click 1092\n"},
      // The settings dialog refuses OK with a minimum peak height of 0: its "invalid settings"
      // box (a dialog that only tells) takes an `answer` as a message box does, and its text
      // names it when none is queued; answered, the dialog it kept open is cancelled and the
      // line fails with what the box said.
      {"SettingsWarningWithoutAnswer",
       "select 1070 3\nexpand 7\ndialog 1006 \"0\" ok\nclick 1092\n", 1,
       "4: a modal UI without a queued answer: message box with no scripted answer: 'Vireonix': "
       "'" +
           std::string(kInvalidSettings) + "'\n",
       "4: click 1092\n"},
      {"SettingsWarningAnswered",
       "select 1070 3\nexpand 7\ndialog 1006 \"0\" ok\nanswer ok\nclick 1092\n", 2,
       // The box's text is cut short in the message; the rule's words come first in it.
       "5: the dialog did not close on ok (its message: \"Vireonix: " +
           std::string(kInvalidSettings).substr(0, 190) + "...\"): it is cancelled\n",
       "5: click 1092\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir_ / "out");
    const fs::path script = Script(c.script);
    const Result r =
        RunVireonix("workflow '" CARDYX_EXAMPLES_DIR "/mouse_lv_raw_signals.txt' --out '" +
                        (dir_ / "out").string() + "' --script '" + script.string() + "'",
                    dir_);
    EXPECT_EQ(r.code, c.code);
    EXPECT_EQ(r.err, script.string() + ":" + c.error);
    EXPECT_FALSE(fs::exists(dir_ / "out" / "after.png"));
    if (c.logged == nullptr) {
      EXPECT_FALSE(fs::exists(dir_ / "out")) << "the script ran";
      continue;
    }
    const std::string log = ReadAll(dir_ / "out" / "workflow.log");
    EXPECT_NE(log.find(c.logged), std::string::npos) << log;
  }
}

TEST(WorkflowScript, SelectTakesFurtherRows) {
  const auto commands = ParseWorkflowScript("select 1100 0 2 5\n");
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_EQ(commands[0].numbers, (std::vector<int>{1100, 0, 2, 5}));
}

// A keystroke into a box of an applied calibration takes effect at once; one its model refuses
// (a known pressure of 1e39, which would take the channel beyond what a sample holds, or a
// known value equal to the other, which gives no line) puts the
// model back as it was before the typed edit, flag and values, so that the channel's conversion
// and the model agree: the channel shows what it showed, the box keeps its text, and another
// door's write then meets the model the last Apply left. A text on its way to a number (the "1e"
// of "1e2") is such a refused keystroke: the calibration stays applied and takes the number the
// text ends as. Every calibration page with typed points, each row of the two-channel pages.
TEST_F(VireonixWorkflow, ARefusedKeystrokeIntoAnAppliedCalibrationLeavesTheModelAsBefore) {
  // The two-channel pages: admittance (list entry 0, kind 4, step 11) and conductance (entry 1,
  // kind 5, step 12); pressure channel 1, volume and magnitude channel 2, phase channel 3. Their
  // first unit choices: µL for volumes, µS for conductances.
  const std::string admittance =
      "select 1070 0\nselect 1005 0\nselect 1006 1\nselect 1213 2\nselect 1212 1\nexpand 11\n";
  const std::string twoChannelConductance =
      "select 1070 1\nselect 1005 0\nselect 1006 1\nselect 1213 2\nexpand 12\n";
  const std::string pressurePoints =
      "type 1079 \"0.85\"\ntype 1078 \"0\"\ntype 1081 \"1.8\"\ntype 1080 \"70\"\n";
  const struct {
    std::string name, applied;  // the page's lines up to its Apply that took
    std::string box, setting, flag, good, read;
    std::string refused;          // a text the model refuses while applied
    std::string through, stored;  // a number typed through a prefix the model refuses
  } pages[] = {
      {"pressure",
       "select 1070 3\nselect 1005 0\nselect 1006 1\nexpand 2\n" + pressurePoints + "click 1077\n",
       "1080", "2 6", "2 7", "70", "read 1 2 0.5\n", "1e39", "1e2", "100"},
      {"conductance",
       "select 1070 3\nselect 1005 0\nselect 1006 1\nexpand 3\nselection 1 0.5 1.5 2\n"
       "click 1075\nselection 1 2.5 3.5 2\nclick 1076\nselect 1106 0\ntype 1107 \"0\"\n"
       "type 1108 \"5\"\nclick 1077\n",
       "1108", "3 11", "3 12", "0.005", "read 2 2 0.5\n", "0", "1e1", "0.01"},
      {"two-channel pressure", admittance + pressurePoints + "click 1231\n", "1080", "2 6", "2 7",
       "70", "read 1 2 0.5\n", "1e39", "-5", "-5"},
      {"two-channel volume",
       admittance + "select 1106 0\ntype 1218 \"0\"\ntype 1127 \"0\"\ntype 1219 \"1\"\n"
                    "type 1128 \"40\"\nclick 1232\n",
       "1128", "11 53", "11 54", "4e-05", "read 2 2 0.5\n", "0", "5e1", "5e-05"},
      {"two-channel phase",
       admittance + "type 1220 \"0.1\"\ntype 1228 \"0\"\ntype 1221 \"0.3\"\ntype 1229 \"10\"\n"
                    "click 1233\n",
       "1229", "15 80", "15 81", "10", "read 3 2 0.5\n", "0", "2e1", "20"},
      {"two-channel magnitude",
       admittance + "select 1249 0\ntype 1246 \"0\"\ntype 1248 \"0\"\ntype 1251 \"1\"\n"
                    "type 1253 \"5\"\nclick 1255\n",
       "1253", "16 86", "16 88", "5e-06", "read 2 2 0.5\n", "0", "1e1", "1e-05"},
      {"two-channel conductance",
       twoChannelConductance + "select 1106 0\ntype 1218 \"0\"\ntype 1127 \"0\"\n"
                               "type 1219 \"1\"\ntype 1128 \"5\"\nclick 1232\n",
       "1128", "3 11", "3 12", "5e-06", "read 2 2 0.5\n", "0", "1e1", "1e-05"},
  };
  for (const auto& page : pages) {
    SCOPED_TRACE(page.name);
    const fs::path script = Script(
        page.applied + "expect-setting " + page.flag + " true\n" + page.read + "type " +
        page.box + " \"" + page.refused + "\"\nexpect-setting " + page.flag +
        " true\nexpect-setting " + page.setting + " " + page.good + "\nnote " + page.box +
        "\n" + page.read + "set-setting 1 30 25\nexpect-setting " + page.setting + " " +
        page.good + "\n" +
        "expect-setting " + page.flag + " true\n" + page.read + "type " + page.box + " \"" +
        page.through + "\"\nexpect-setting " + page.flag + " true\nexpect-setting " +
        page.setting + " " + page.stored + "\n");
    const fs::path out = dir_ / ("out-" + page.name);
    const Result r = RunVireonix("workflow '" CARDYX_EXAMPLES_DIR "/mouse_lv_raw_signals.txt' "
                                 "--out '" + out.string() + "' --script '" + script.string() + "'",
                                 dir_);
    ASSERT_EQ(r.code, 0) << r.err;
    const std::string log = ReadAll(out / "workflow.log");
    EXPECT_NE(log.find("  control " + page.box + ": " + page.refused + "\n"), std::string::npos)
        << log;
    std::vector<std::string> shown;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);)
      if (line.rfind("  read: ", 0) == 0) shown.push_back(line);
    ASSERT_EQ(shown.size(), 3u) << log;
    EXPECT_EQ(shown[1], shown[0]);
    EXPECT_EQ(shown[2], shown[0]);
  }
}

// The bundled guided script's first four steps on the raw-signals recording: the small-mammal
// kind, the pressure calibration (0 and 100 mmHg at the 0.85 V and 1.8 V levels of record 1),
// the conductance calibration (0 and 5 mS) and the sampling step, each applied.
constexpr char kSetUp[] = "select 1070 3\nselect 1005 0\nselect 1006 1\n";
constexpr char kFirstFourSteps[] =
    "select 1070 3\nselect 1005 0\nselect 1006 1\n"
    "expand 2\nselection 1 0.5 1.5 1\nclick 1075\nselection 1 2.5 3.5 1\nclick 1076\n"
    "type 1078 \"0\"\ntype 1080 \"100\"\nclick 1077\n"
    "expand 3\nselection 1 0.5 1.5 2\nclick 1075\nselection 1 2.5 3.5 2\nclick 1076\n"
    "select 1106 0\ntype 1107 \"0\"\ntype 1108 \"5\"\nclick 1077\n"
    "expand 4\nclick 1077\n";

// The lines of the log that begin with `prefix`.
std::vector<std::string> LogLines(const std::string& log, const std::string& prefix) {
  std::vector<std::string> lines;
  std::istringstream in(log);
  for (std::string line; std::getline(in, line);)
    if (line.rfind(prefix, 0) == 0) lines.push_back(line);
  return lines;
}

// The cuvette and alpha pages follow the rule the pressure page follows: a keystroke into a box
// of the applied calibration that the model refuses (a slope beyond 1e5 L/S or too near 0, an
// alpha of 1e-6) puts the model back as it was before the typed edit, flag and values, so that
// the channel goes on showing what it showed; the box keeps its text; an untick then leaves the
// values of the last edit that took. Slope 10 uL/mS is 0.01 L/S; alpha 1 / 1 is 1.
TEST_F(VireonixWorkflow, ARefusedKeystrokeIntoTheCuvetteAndAlphaPagesLeavesTheModelAsBefore) {
  const std::string cuvette = std::string(kFirstFourSteps) +
                              "expand 5\ntype 1113 \"10\"\ntype 1114 \"0\"\nclick 1077\n";
  const std::string alpha = cuvette +
                            "expand 6\nselection 3 0 6\nclick 1098\nclick 1134\nselect 1100 0\n"
                            "click 1077\nexpand 8\ntype 1117 \"1\"\ntype 1121 \"1\"\nclick 1077\n";
  const struct {
    std::string name, applied, box, flag, values, refused;
  } cases[] = {
      {"slope-too-large", cuvette, "1113", "5 17", "5 15 0.01", "900000000000"},
      {"slope-too-small", cuvette, "1113", "5 17", "5 15 0.01", "1e-40"},
      {"slope-stored-as-0", cuvette, "1113", "5 17", "5 15 0.01",
       "0.00000000000000000000000000001"},
      {"intercept-no-number", cuvette, "1114", "5 17", "5 16 0", "1e2x"},
      {"alpha-too-small", alpha, "1121", "10 43", "10 42 1", "1000000"},
      {"alpha-too-large", alpha, "1117", "10 43", "10 42 1", "1e7"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string read = "read 2 2 0.5\n";
    const fs::path script =
        Script(c.applied + read + "type " + c.box + " \"" + c.refused + "\"\n" + read +
               "expect-setting " + c.flag + " true\nexpect-setting " + c.values + "\nnote " +
               c.box + "\nclick 1077\nexpect-setting " + c.flag + " false\nexpect-setting " +
               c.values + "\n");
    const fs::path out = dir_ / ("out-" + c.name);
    const Result r = RunVireonix("workflow '" CARDYX_EXAMPLES_DIR "/mouse_lv_raw_signals.txt' "
                                 "--out '" + out.string() + "' --script '" + script.string() + "'",
                                 dir_);
    ASSERT_EQ(r.code, 0) << r.err;
    const std::string log = ReadAll(out / "workflow.log");
    EXPECT_NE(log.find("  control " + c.box + ": " + c.refused + "\n"), std::string::npos) << log;
    const std::vector<std::string> shown = LogLines(log, "  read: ");
    ASSERT_EQ(shown.size(), 2u) << log;
    EXPECT_EQ(shown[1], shown[0]);
  }
}

// A point the From-Selection button committed before any typing stays when the Apply of the
// typed values is refused (both points from one selection: no line): the refusal puts the model
// back as it was before the first keystroke, which held both points. The 0.85 V level of record
// 1 is stored as its float sample; the conductance channel is 0 there.
TEST_F(VireonixWorkflow, ARefusedApplyKeepsThePointsCommittedBeforeTheTyping) {
  const struct {
    std::string name, before, page, point1, point2, value, typing;
  } pages[] = {
      {"pressure", kSetUp, "expand 2\n"
       "selection 1 0.5 1.5 1\n", "2 3", "2 5", "0.8500000238418579",
       "type 1078 \"0\"\ntype 1080 \"100\"\n"},
      {"conductance", std::string(kFirstFourSteps).substr(0, std::string(kFirstFourSteps).find("expand 3")), "expand 3\n"
       "selection 1 0.5 1.5 2\n", "3 8", "3 10", "0",
       "select 1106 0\ntype 1107 \"0\"\ntype 1108 \"5\"\n"},
  };
  for (const auto& p : pages) {
    SCOPED_TRACE(p.name);
    const fs::path script = Script(
        p.before + p.page + "click 1075\nclick 1076\n" + p.typing + "click 1077\n" +
        "expect-setting " + p.point1 + " " + p.value + "\nexpect-setting " + p.point2 + " " +
        p.value + "\n" + "click 1077\nexpect-setting " + p.point2 + " " + p.value + "\n");
    const fs::path out = dir_ / ("out-" + p.name);
    const Result r = RunVireonix("workflow '" CARDYX_EXAMPLES_DIR "/mouse_lv_raw_signals.txt' "
                                 "--out '" + out.string() + "' --script '" + script.string() + "'",
                                 dir_);
    ASSERT_EQ(r.code, 0) << r.err;
    const std::string log = ReadAll(out / "workflow.log");
    EXPECT_EQ(LogLines(log, "  balloon: Invalid Calibration Value").size(), 2u) << log;
  }
}

// The raw-signals recording with two more channels (X and Y, copies of the conductance), for the
// two-channel kind's phase and magnitude roles beside the pressure and volume ones.
fs::path FiveChannelRecording(const fs::path& dir) {
  std::ifstream in(CARDYX_EXAMPLES_DIR "/mouse_lv_raw_signals.txt", std::ios::binary);
  std::ostringstream text;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("Time", 0) == 0) {
      line += "\tX [V]\tY [V]";
    } else if (!line.empty() && line[0] != '#') {
      std::vector<std::string> columns;
      std::istringstream cells(line);
      for (std::string cell; std::getline(cells, cell, '\t');) columns.push_back(cell);
      if (columns.size() > 2) line += "\t" + columns[2] + "\t" + columns[2];
    }
    text << line << "\n";
  }
  const fs::path path = dir / "five_channels.txt";
  std::ofstream(path, std::ios::binary) << text.str();
  return path;
}

// The two-channel kind with its phase calibration (channel 4) and magnitude calibration
// (channel 5) applied.
constexpr char kTwoChannelsApplied[] =
    "set-setting 1 34 true\nselect 1070 0\nselect 1005 0\nselect 1006 1\nselect 1213 3\n"
    "select 1212 4\nset-setting 15 77 0\nset-setting 15 78 0\nset-setting 15 79 1\n"
    "set-setting 15 80 2\nset-setting 15 81 true\nset-setting 16 83 0\nset-setting 16 84 0\n"
    "set-setting 16 85 1\nset-setting 16 86 2\nset-setting 16 88 true\n";

// Every list of the set-up page that writes a channel asks the channel settings' rule, as
// set-setting does: a channel another role holds is refused in the rule's words (the balloon at
// the list), the list shows the held channel again and nothing changes, so that leaving the step
// switches no calibration off. The same write through set-setting is refused in the same words.
TEST_F(VireonixWorkflow, TheSetUpPageRefusesAChannelAnotherRoleHolds) {
  const fs::path recording = FiveChannelRecording(dir_);
  const struct {
    std::string name, before, list, entry, setting, held, flags;
  } rows[] = {
      {"pressure-on-volume", kFirstFourSteps, "1005", "1", "1 1", "0", "2 7"},
      {"volume-on-pressure", kFirstFourSteps, "1006", "0", "1 2", "1", "3 12"},
      {"phase-on-magnitude", kTwoChannelsApplied, "1213", "4", "1 76", "3", "15 81"},
      {"phase-on-volume", kTwoChannelsApplied, "1213", "1", "1 76", "3", "15 81"},
      {"magnitude-on-pressure", kTwoChannelsApplied, "1212", "0", "1 82", "4", "16 88"},
      {"magnitude-on-phase", kTwoChannelsApplied, "1212", "3", "1 82", "4", "16 88"},
      {"volume-on-phase", kTwoChannelsApplied, "1006", "3", "1 2", "1", "15 81"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string page = row.before + "expand 1\nselect " + row.list + " " + row.entry +
                             "\nexpect-setting " + row.setting + " " + row.held +
                             "\ncollapse 1\nexpect-setting " + row.setting + " " + row.held +
                             "\nexpect-setting " + row.flags + " true\n";
    const fs::path script = Script(page);
    const fs::path out = dir_ / ("out-" + row.name);
    const Result r = RunVireonix("workflow '" + recording.string() + "' --out '" + out.string() +
                                     "' --script '" + script.string() + "'",
                                 dir_);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const std::string log = ReadAll(out / "workflow.log");
    EXPECT_EQ(LogLines(log, "  balloon: ").size(), 1u) << log;
    // The same channel through set-setting: refused, exit 2, in the rule's words.
    const fs::path door = Script(row.before + "set-setting " + row.setting + " " + row.entry + "\n");
    const Result s = RunVireonix("workflow '" + recording.string() + "' --out '" +
                                     (dir_ / ("door-" + row.name)).string() + "' --script '" +
                                     door.string() + "'",
                                 dir_);
    EXPECT_EQ(s.code, 2) << s.err;
    EXPECT_NE(s.err.find("refuses '" + row.entry + "' for setting"), std::string::npos) << s.err;
  }
}

// A page's choice that switches an applied calibration off by changing another model says so on
// stderr and in the log in the words set-setting gives the same change: the conductance unit
// list to RVU switches the cuvette calibration off, the set-up page's phase list moved to a free
// channel the phase calibration, a workflow kind changed on the set-up page every calibration of
// the old kind.
TEST_F(VireonixWorkflow, APageChoiceThatSwitchesACalibrationOffSaysSoAsSetSettingDoes) {
  const fs::path recording = FiveChannelRecording(dir_);
  const std::string cuvette = std::string(kFirstFourSteps) +
                              "expand 5\ntype 1113 \"10\"\ntype 1114 \"0\"\nclick 1077\n";
  const struct {
    std::string name, before, page, door, said;
  } cases[] = {
      {"conductance-unit", cuvette, "expand 3\nselect 1106 1\n", "set-setting 3 13 RVU\n",
       "the cuvette calibration (model 5) is switched off by the change of setting 3.13"},
      {"phase-channel", kTwoChannelsApplied, "expand 1\nselect 1213 2\n", "set-setting 1 76 2\n",
       "the phase calibration (model 15) is switched off by the change of setting 1.76"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> said;
    for (const std::string& input : {c.page, c.door}) {
      const std::string text = c.before + input;
      const fs::path script = Script(text);
      const auto line = std::count(text.begin(), text.end(), '\n');
      const fs::path out = dir_ / ("out-" + c.name + std::to_string(said.size()));
      const Result r = RunVireonix("workflow '" + recording.string() + "' --out '" + out.string() +
                                       "' --script '" + script.string() + "'",
                                   dir_);
      ASSERT_EQ(r.code, 0) << r.err;
      EXPECT_EQ(r.err, script.string() + ":" + std::to_string(line) + ": " + c.said + "\n");
      const std::string log = ReadAll(out / "workflow.log");
      EXPECT_EQ(LogLines(log, "  " + c.said).size(), 1u) << log;
      said.push_back(r.err.substr(r.err.find(": ") + 2));
    }
    EXPECT_EQ(said[0], said[1]);
  }
}

// A plain select of a row among several selected leaves that row alone selected, as a user's
// click does (the button-up after a press on a selected row); Ctrl-selects add and take out.
TEST_F(VireonixWorkflow, APlainSelectReducesTheBolusSelectionToItsRow) {
  const fs::path script = Script(
      "select 1070 3\n"
      "expand 5\ntype 1113 \"2\"\ntype 1114 \"5\"\n"
      "expand 6\n"
      "selection 1 10 13\nclick 1098\nclick 1134\n"
      "selection 1 11 14.5\nclick 1098\nclick 1134\n"
      "selection 1 12 16\nclick 1098\nclick 1134\n"
      "select 1100 0 2\nexpect-setting 6 41 \"[0,2]\"\n"
      "select 1100 0\nexpect-setting 6 41 \"[0]\"\n"
      "select 1100 1 0 2\nexpect-setting 6 41 \"[0,1,2]\"\n"
      "select 1100 2\nexpect-setting 6 41 \"[2]\"\n"
      "select 1100 1\nexpect-setting 6 41 \"[1]\"\n");
  const Result r = Workflow("--script '" + script.string() + "'");
  EXPECT_EQ(r.code, 0) << r.err;
}

// The cuvette, saline, alpha and analysis pages of the small-mammal kind driven as a user would:
// the cuvette line typed, three boluses analysed and added with two of them chosen, alpha from
// stroke volumes, the occlusion type and the host's Analysis Manager; a picture of each.
TEST_F(VireonixWorkflow, TheCalibrationAndAnalysisPagesOfTheSmallMammalKind) {
  const fs::path script = Script(
      "select 1070 3\n"
      "expand 5\ntype 1113 \"2\"\ntype 1114 \"5\"\n"
      "expect 1111 \"\xC3\x97 1 mS +\"\nexpect-setting 5 15 0.002\nexpect-setting 5 16 5e-6\n"
      "png cuvette\n"
      "expand 6\n"
      "selection 1 10 13\nclick 1098\nclick 1134\n"
      "selection 1 11 14.5\nclick 1098\nclick 1134\n"
      "selection 1 12 16\nclick 1098\nclick 1134\n"
      "select 1100 0 2\n"
      "png saline\n"
      "collapse 6\nexpand 8\ntype 1117 \"45\"\ntype 1121 \"50\"\nexpect 1123 \"= 0.9\"\n"
      "png alpha\n"
      "collapse 8\nexpand 7\nselect 1095 1\nexpect-setting 7 20 1\nclick 1094\n"
      "png analysis\n"
      "select 1095 0 1\n");
  const Result r = Workflow("--script '" + script.string() + "'");
  // The last line: a drop-down list takes one entry only.
  ASSERT_EQ(r.code, 1) << r.err;
  EXPECT_EQ(r.err, script.string() + ":33: control 1095 takes one INDEX only\n");
  for (const char* name : {"cuvette", "saline", "alpha", "analysis"}) {
    const fs::path png = dir_ / "out" / (std::string(name) + ".png");
    EXPECT_EQ(PngSize(png), std::make_pair(280u, 640u)) << png;
    HostTests::KeepPicture(png, std::string("vireonix_workflow_") + name);
  }
  const std::string log = ReadAll(dir_ / "out" / "workflow.log");
  // Three boluses analysed and added.
  std::size_t added = 0;
  for (std::size_t at = log.find("command AddAnalyzedParallelConductance"); at != std::string::npos;
       at = log.find("command AddAnalyzedParallelConductance", at + 1))
    ++added;
  EXPECT_EQ(added, 3u) << log;
  EXPECT_NE(log.find("click 1094\n  message 0x80010016 flags 0x100024\n"), std::string::npos)
      << log;
}

// The saline page at the width the pane gives it in its frame at 96 and 144 DPI: a bolus
// analysed and added by clicks at the buttons' centres (a control the pane does not show, or
// one covered, fails its line).
TEST_F(VireonixWorkflow, TheSalinePageTakesItsClicksAtEitherDpi) {
  const fs::path script = Script(
      "select 1070 3\nexpand 6\nselection 1 10 13\nclick 1098\nclick 1134\npng saline\n");
  for (const int dpi : {96, 144}) {
    SCOPED_TRACE(dpi);
    const Result r = Workflow("--dpi " + std::to_string(dpi) + " --script '" + script.string() + "'");
    ASSERT_EQ(r.code, 0) << r.err;
    const std::string log = ReadAll(dir_ / "out" / "workflow.log");
    EXPECT_NE(log.find("click 1098\n  command AnalyzeCardyxNow"), std::string::npos) << log;
    EXPECT_NE(log.find("click 1134\n  command AddAnalyzedParallelConductance"), std::string::npos)
        << log;
    HostTests::KeepPicture(dir_ / "out" / "saline.png",
                           "vireonix_workflow_saline_" + std::to_string(dpi));
  }
}

}  // namespace
