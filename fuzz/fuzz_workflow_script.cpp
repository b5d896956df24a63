// fuzz_workflow_script.cpp — the reader of `vireonix workflow` scripts (host/workflow_script.h),
// which reads a user's script file.
//
// Checks beyond "no crash": a parse either gives commands in increasing line order, each with the
// arguments its kind takes (ids in range, a setting line's model and setting, a selection's end
// after its start, output names plain file names), or throws WorkflowScriptError naming a line
// inside the text; nothing else escapes.
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "host/workflow_script.h"

namespace {

void WriteSeeds(const FuzzSupport::SeedWriter& seeds) {
  seeds.Write("commands",
              "\xEF\xBB\xBF# a guided run\r\nselect 1070 3\nexpand 4\ntype 1001 \"12.5 \\\"mm\\\"\"\n"
              "click 2 # help\nselection 1 0.5 2.25 1 2\nanswer yes\nmenu 0\n"
              "dialog 1001 \"2\" ok\npng step-4\nexpect 1074 \"\"\n"
              "expect-setting 2 4 empty\nexpect-setting 3 13 \"mS\"\nloops loops.tsv\n");
  // Setting lines naming no model or setting: they read, and the run refuses them.
  seeds.Write("settings", "set-setting -5 1 1\nexpect-setting 3 -13 \"mS\"\n"
                          "set-setting 2147483647 -2147483648 true\n");
  seeds.Write("errors", "expand 14\ntype 1 text\nselection 1 2 1\npng ../x\nexpect 1 \"open\n");
  // Characters other readers end lines at, each hiding a command behind a comment.
  seeds.Write("line-ends",
              "# x\xE2\x80\xA8" "expect 1 \"zzz\"\n# x\xE2\x80\xA9" "expand 2\n# x\xC2\x85" "expand 2\n"
              "# x\vexpand 2\n# x\fexpand 2\n\x85note\n# \xC3\x28\n");
}

}  // namespace

CARDYX_FUZZ_SEEDS(WriteSeeds)

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::size_t lines = 1;
  for (char c : text) lines += c == '\n' ? 1 : 0;
  try {
    const auto commands = Vireonix::ParseWorkflowScript(text);
    // A script that reads ends its lines with LF or CR LF: every carriage return before a line
    // feed.
    for (std::size_t at = text.find('\r'); at != std::string_view::npos;
         at = text.find('\r', at + 1))
      FUZZ_CHECK(at + 1 < text.size() && text[at + 1] == '\n');
    // ... and no other character some reader ends a line at (VT, FF, U+0085, U+2028, U+2029).
    FUZZ_CHECK(text.find('\v') == std::string_view::npos);
    FUZZ_CHECK(text.find('\f') == std::string_view::npos);
    FUZZ_CHECK(text.find("\xC2\x85") == std::string_view::npos);
    FUZZ_CHECK(text.find("\xE2\x80\xA8") == std::string_view::npos);
    FUZZ_CHECK(text.find("\xE2\x80\xA9") == std::string_view::npos);
    int previous = 0;
    for (const Vireonix::WorkflowCommand& c : commands) {
      FUZZ_CHECK(c.line > previous && static_cast<std::size_t>(c.line) <= lines);
      previous = c.line;
      // A setting line's model and setting may be any number: the run refuses one the module
      // lacks in `document --set`'s words. Every other number is an id, index or count.
      const bool settingLine = c.op == Vireonix::WorkflowOp::kSetSetting ||
                               c.op == Vireonix::WorkflowOp::kExpectSetting;
      if (!settingLine)
        for (int n : c.numbers) FUZZ_CHECK(n >= 0);
      switch (c.op) {
        case Vireonix::WorkflowOp::kSetSetting:
        case Vireonix::WorkflowOp::kExpectSetting:
          FUZZ_CHECK(c.numbers.size() == 2);
          break;
        case Vireonix::WorkflowOp::kExpand:
        case Vireonix::WorkflowOp::kCollapse:
          FUZZ_CHECK(c.numbers.size() == 1 && c.numbers[0] >= 1 && c.numbers[0] <= 13);
          break;
        case Vireonix::WorkflowOp::kSelection:
          FUZZ_CHECK(c.seconds.size() == 2 && c.seconds[1] > c.seconds[0] && c.seconds[0] >= 0);
          FUZZ_CHECK(!c.numbers.empty() && c.numbers[0] >= 1);
          break;
        case Vireonix::WorkflowOp::kPng:
        case Vireonix::WorkflowOp::kLoops:
          FUZZ_CHECK(Vireonix::IsPlainFileName(c.text));
          FUZZ_CHECK(c.text.find('/') == std::string::npos && c.text[0] != '.');
          break;
        default:
          break;
      }
    }
  } catch (const Vireonix::WorkflowScriptError& e) {
    FUZZ_CHECK(e.Line() >= 1 && static_cast<std::size_t>(e.Line()) <= lines);
  }
  return 0;
}
