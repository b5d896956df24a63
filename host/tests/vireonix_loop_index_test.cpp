// The selected loop (setting 1.58) is an index of the document's loops: every door that writes it
// (`document --set`, `workflow`'s set-setting) checks it against the loops there are, as the
// SelectACardyx command of a macro does, and refuses an index of none in one wording, exit 2,
// the setting unchanged.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "host/tests/vireonix_process.h"

namespace vireonix_loop_index_test {

namespace {

namespace fs = std::filesystem;
using HostTests::RunVireonix;
using Result = HostTests::VireonixResult;

const std::string kRecording = CARDYX_EXAMPLES_DIR "/mouse_lv_preload_reduction.txt";
constexpr int kLoops = 188;  // the bundled recording's loops (README, Quick start)
constexpr char kAnalyzeNow[] = "257";  // AnalyzeCardyxNow's command number

class LoopIndex : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("vireonix_loop_index_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // The selected loop `--print-settings` shows after `options`.
  static std::string Selected(const std::string& out) {
    const std::string key = "model 1 setting 58 = ";
    const std::size_t at = out.rfind(key);
    if (at == std::string::npos) return "?";
    return out.substr(at + key.size(), out.find('\n', at) - at - key.size());
  }

  fs::path dir_;
};

TEST_F(LoopIndex, SetTakesAnIndexOfTheAnalysedLoopsOnly) {
  const std::string range = "the document has " + std::to_string(kLoops) + " loops: 0 to " +
                            std::to_string(kLoops - 1) + ", or -1 for none";
  struct Case {
    std::string index;
    bool accepted;
  } cases[] = {
      {"-1", true},
      {"0", true},
      {std::to_string(kLoops - 1), true},
      {std::to_string(kLoops), false},
      {"2147483647", false},
      {"-2", false},
      {"-2147483648", false},
      {"99999999999", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    // Loop 3 selected first: a refused index leaves it so.
    // 1.27 = 1: the analysis reads the whole recording.
    const Result r = RunVireonix("document '" + kRecording + "' --set 1.27=1 --message " +
                                     kAnalyzeNow + " --set 1.58=3 --set 1.58=" + c.index +
                                     " --print-settings",
                                 dir_);
    if (c.accepted) {
      EXPECT_EQ(r.code, 0) << r.err;
      EXPECT_EQ(Selected(r.out), c.index);
      continue;
    }
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.err, "vireonix document: --set 1.58=" + c.index + ": model 1 refuses '" +
                         c.index + "' for setting 58 (" + range +
                         ") (see vireonix document --help)\n");
    EXPECT_EQ(r.out.find("model 1 setting 58 = "), std::string::npos) << "printed after a refusal";
  }
}

// Before any analysis the document has no loops: only -1 is an index, through either door, in
// the same words.
TEST_F(LoopIndex, EveryDoorRefusesAnIndexOfNoLoopInOneWording) {
  const fs::path script = dir_ / "script.txt";
  for (const std::string index : {"0", "5", "2147483647", "-3"}) {
    SCOPED_TRACE(index);
    const std::string reason =
        "model 1 refuses '" + index + "' for setting 58 (the document has no loops: -1 for none)";
    const Result set = RunVireonix("document '" + kRecording + "' --set 1.58=" + index, dir_);
    EXPECT_EQ(set.code, 2);
    EXPECT_EQ(set.err, "vireonix document: --set 1.58=" + index + ": " + reason +
                           " (see vireonix document --help)\n");
    std::ofstream(script, std::ios::binary) << "set-setting 1 58 " << index
                                            << "\nexpect-setting 1 58 -1\n";
    const Result line = RunVireonix("workflow '" + kRecording + "' --out '" +
                                        (dir_ / "out").string() + "' --script '" +
                                        script.string() + "'",
                                    dir_);
    EXPECT_EQ(line.code, 2);
    EXPECT_EQ(line.err, script.string() + ":1: " + reason + "\n");
  }
  std::ofstream(script, std::ios::binary) << "set-setting 1 58 -1\nexpect-setting 1 58 -1\n";
  const Result none = RunVireonix("workflow '" + kRecording + "' --out '" +
                                      (dir_ / "out").string() + "' --script '" + script.string() +
                                      "'",
                                  dir_);
  EXPECT_EQ(none.code, 0) << none.err;
}

// A selection the loops no longer hold becomes none (-1) as the loops change: after a clear,
// after an analysis that found fewer loops (of a two-second selection, 18 loops), by `document`
// and by `run --select` over a document that selected loop 187; a loop still there stays.
TEST_F(LoopIndex, ASelectionPastTheLoopsBecomesNoneAsTheLoopsChange) {
  const std::string whole = " --set 1.27=1 --message " + std::string(kAnalyzeNow);
  const std::string fewer = " --select 1:0-1:2 --set 1.27=0 --message " + std::string(kAnalyzeNow);
  const struct {
    std::string options, selected;
  } cases[] = {
      {whole + " --set 1.58=150 --message 258", "-1"},
      {whole + " --set 1.58=150" + fewer, "-1"},
      {whole + " --set 1.58=3" + fewer, "3"},
      {whole + " --set 1.58=187 --message " + kAnalyzeNow, "187"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options);
    const Result r =
        RunVireonix("document '" + kRecording + "'" + c.options + " --print-settings", dir_);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(Selected(r.out), c.selected);
  }
  const fs::path saved = dir_ / "selected.vxdoc";
  ASSERT_EQ(RunVireonix("document '" + kRecording + "'" + whole + " --set 1.58=" +
                            std::to_string(kLoops - 1) + " --save '" + saved.string() + "'",
                        dir_)
                .code,
            0);
  const fs::path macro = dir_ / "analyze.macro";
  std::ofstream(macro, std::ios::binary) << "Doc.AnalyzeCardyxNow()\n";
  for (const auto& [select, selected] :
       {std::pair<std::string, std::string>{" --select 1:0-1:2", "-1"},
        std::pair<std::string, std::string>{"", std::to_string(kLoops - 1)}}) {
    SCOPED_TRACE("run" + select);
    const fs::path after = dir_ / "after.vxdoc";
    const Result run = RunVireonix("run '" + macro.string() + "' '" + kRecording + "'" + select +
                                       " --settings '" + saved.string() + "' --save-settings '" +
                                       after.string() + "' --out '" + (dir_ / "run").string() +
                                       "'",
                                   dir_);
    ASSERT_EQ(run.code, 0) << run.err;
    const Result opened =
        RunVireonix("document '" + after.string() + "' --print-settings", dir_);
    EXPECT_EQ(Selected(opened.out), selected);
  }
}

}  // namespace

}  // namespace vireonix_loop_index_test
