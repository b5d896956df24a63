// `vireonix document` running the module's view and dialog commands: the saline calibration
// view's messages for the default 1000 x 700 frame, and the scripted answer of the settings
// dialog.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "host/tests/vireonix_process.h"

namespace {

namespace fs = std::filesystem;
using HostTests::RunVireonix;

const std::string kBundled = "'" CARDYX_EXAMPLES_DIR "/mouse_lv_preload_reduction.txt'";

std::vector<std::string> LinesStartingWith(const std::string& text, const std::string& prefix) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (line.rfind(prefix, 0) == 0) lines.push_back(line);
  return lines;
}

class VireonixViewCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("vx-view-commands-" + std::to_string(::getpid()));
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }
  fs::path folder_;
};

TEST_F(VireonixViewCommands, SalineCommandTracesItsPlacementAndShowMessages) {
  const auto r = RunVireonix("document " + kBundled +
                                 " --menu 'Cardyx^EXTENSION|CardyxSaline^CALIBRATIONS'"
                                 " --trace-messages",
                             folder_);
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("menu Cardyx^EXTENSION|CardyxSaline^CALIBRATIONS: handled\n"),
            std::string::npos);
  const std::vector<std::string> views = LinesStartingWith(r.out, "message 0x8001");
  ASSERT_EQ(views.size(), 2u) << r.out;
  // The view type id is (the process's index of the document GUID) x 65536 + 8: its low half
  // reads 0800 in little-endian hex, its high half is the process's.
  const std::string place = "message 0x80010005 flags 0x00100029 payload ";
  ASSERT_EQ(views[0].rfind(place, 0), 0u) << views[0];
  const std::string placed = views[0].substr(place.size());
  ASSERT_EQ(placed.size(), 56u) << placed;
  const std::string type = placed.substr(8, 8);
  EXPECT_EQ(type.substr(0, 4), "0800");
  // {2068, type, 1, 275, 125, 725, 575}
  EXPECT_EQ(placed, "14080000" + type + "01000000" "13010000" "7D000000" "D5020000" "3F020000");
  EXPECT_EQ(views[1], "message 0x80010000 flags 0x00000000 payload 04000000" + type + "00");
}

TEST_F(VireonixViewCommands, AnswerScriptsTheSettingsDialog) {
  const std::string settings = " --menu 'Cardyx|Settings...' --print-settings";
  // Cancelled without a scripted answer and with cancel: no analysis; an OK analyses again.
  const struct {
    std::string answer;
    const char* analysed;
  } cases[] = {{"", "false"}, {" --answer cancel", "false"}, {" --answer ok", "true"}};
  for (const auto& c : cases) {
    const auto r = RunVireonix("document " + kBundled + c.answer + settings, folder_);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("menu Cardyx|Settings...: handled\n"), std::string::npos) << c.answer;
    EXPECT_NE(r.out.find(std::string("model 1 setting 39 = ") + c.analysed + "\n"),
              std::string::npos)
        << c.answer;
  }
  const auto bad = RunVireonix("document " + kBundled + " --answer maybe", folder_);
  EXPECT_EQ(bad.code, 2);
  EXPECT_EQ(bad.err.rfind("vireonix document: --answer: \"maybe\" is not one of ok, cancel", 0), 0u)
      << bad.err;
}

// An --answer that no dialog or message box took fails the command (exit 1) naming it, as a
// workflow script's queued answer that nothing took fails the script, before anything is
// written; the answers are taken first in, first out, so the ones left are the last given.
TEST_F(VireonixViewCommands, AnAnswerNothingTookFailsTheCommand) {
  const std::string menu = " --menu 'Cardyx|Settings...'";
  const std::string ended = ": the command ended and no dialog or message box took its answer";
  const fs::path saved = folder_ / "saved.vxdoc";
  const struct {
    std::string actions;
    int code;
    std::string error;
  } cases[] = {
      {" --answer ok", 1, "--answer ok" + ended},
      {" --answer cancel" + menu + " --answer ok", 1, "--answer ok (answer 2 of 2)" + ended},
      {menu + " --answer ok --answer cancel --answer ok", 1,
       "--answer ok (answer 1 of 3)" + ended + " (nor were answers 2, 3 used)"},
      {" --answer ok --answer cancel --answer ok" + menu, 1,
       "--answer cancel (answer 2 of 3)" + ended + " (nor was answer 3 used)"},
      {" --answer ok" + menu + " --answer cancel" + menu, 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.actions);
    fs::remove(saved);
    const auto r = RunVireonix(
        "document " + kBundled + c.actions + " --save '" + saved.string() + "'", folder_);
    EXPECT_EQ(r.code, c.code);
    EXPECT_EQ(r.err, c.error.empty() ? "" : "vireonix document: " + c.error + "\n");
    EXPECT_EQ(fs::exists(saved), c.code == 0);
  }
}

// The workflow-mode dialog is never shown without a screen: unanswered it is cancelled, and a
// scripted OK confirms the flag as it was (the document's default, guided workflow on).
TEST_F(VireonixViewCommands, WorkflowModeIsAnsweredWithoutAScreen) {
  for (const std::string answer : {"", " --answer cancel", " --answer ok"}) {
    const auto r = RunVireonix("document " + kBundled + answer +
                                   " --menu 'Cardyx|Workflow Mode...' --print-settings",
                               folder_);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("menu Cardyx|Workflow Mode...: handled\n"), std::string::npos) << answer;
    EXPECT_NE(r.out.find("model 1 setting 34 = true\n"), std::string::npos) << answer;
  }
}

}  // namespace
