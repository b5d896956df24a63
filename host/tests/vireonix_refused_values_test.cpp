// Values a model's check refuses, through `vireonix`: a refused commit keeps them, --save writes
// them and the document file reopens with them (--print-settings equal before and after), and
// the analysis of a document holding them is sound; the writers of settings from outside check
// them as a page does (`workflow` set-setting as `document --set`), and a calibration command
// whose values its model refuses changes nothing and stops the command with the model's reason.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "host/document_file.h"
#include "host/tests/vireonix_process.h"

// The file's own namespace: its helpers and using-directives stay out of the other test files
// compiled with it in one unity batch.
namespace vireonix_refused_values_test {

namespace {

using namespace Vireonix;
namespace fs = std::filesystem;

using Result = HostTests::VireonixResult;
using HostTests::RunVireonix;

std::string Quote(const fs::path& p) { return "'" + p.string() + "'"; }

const std::string kRaw = "'" CARDYX_EXAMPLES_DIR "/mouse_lv_raw_signals.txt'";
const std::string kBundled = "'" CARDYX_EXAMPLES_DIR "/mouse_lv_preload_reduction.txt'";
const std::string kAnalyzeMenu = " --menu 'Cardyx|Analyze^ANALYZE'";

// The "model M setting S = V" lines of a --print-settings output.
std::string SettingLines(const std::string& out) {
  std::string lines;
  std::size_t at = 0;
  while (at < out.size()) {
    const std::size_t end = out.find('\n', at);
    const std::string line = out.substr(at, end == std::string::npos ? end : end - at + 1);
    if (line.rfind("model ", 0) == 0) lines += line;
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return lines;
}

bool Has(const std::string& text, const std::string& line) {
  return text.find(line + "\n") != std::string::npos;
}

class RefusedValues : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("vx-refused-" + std::to_string(::getpid()));
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }

  // Opens `saved` twice: its settings as printed, saved again and reopened, printed the same.
  // Then analyses it, writing DIR/loops.tsv: the command ends normally (with `analyses`; else the
  // run is refused with exit 2, naming the value's rule, and writes nothing). The printed
  // settings.
  std::string CheckReopensAsSaved(const fs::path& saved, const std::string& printedBefore,
                                  bool analyses = true) {
    const fs::path again = folder_ / ("again-" + saved.filename().string());
    const Result reopened = RunVireonix(
        "document " + Quote(saved) + " --print-settings --save " + Quote(again), folder_);
    EXPECT_EQ(reopened.code, 0) << reopened.err;
    EXPECT_EQ(reopened.err, "");
    EXPECT_EQ(SettingLines(reopened.out), SettingLines(printedBefore));
    const Result twice = RunVireonix("document " + Quote(again) + " --print-settings", folder_);
    EXPECT_EQ(twice.code, 0) << twice.err;
    EXPECT_EQ(SettingLines(twice.out), SettingLines(printedBefore));
    const Result analysed = RunVireonix(
        "document " + Quote(again) + kAnalyzeMenu + " --out " + Quote(folder_ / "out"), folder_);
    EXPECT_EQ(analysed.code, analyses ? 0 : 2) << analysed.err;
    EXPECT_EQ(fs::exists(folder_ / "out" / "loops.tsv"), analyses);
    if (!analyses) {
      EXPECT_NE(analysed.err.find("model 1 holds a value its rule refuses ("), std::string::npos)
          << analysed.err;
    }
    return reopened.out;
  }

  fs::path folder_;
};

// The two-point models filled from one selection twice (both points equal: the commit refuses
// them and keeps them): saved, reopened, saved and reopened with the same settings, analysed.
TEST_F(RefusedValues, EqualPointsFromTheSelectionReopenAsSaved) {
  const struct {
    const char* name;
    std::string message;
    std::string channels;
    int model, first, second;
  } cases[] = {
      {"pressure", "273", "", 2, 3, 5},
      {"conductance", "274", "", 3, 8, 10},
      {"volume", "283", "", 11, 50, 51},
      {"phase", "288", " --set 1.76=2", 15, 77, 79},
      {"magnitude", "289", " --set 1.82=2", 16, 83, 85},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path saved = folder_ / (std::string(c.name) + ".vxdoc");
    const Result made =
        RunVireonix("document " + kRaw + " --set 1.2=1" + c.channels +
                        " --select 1:0.5-1:1.5 --message " + c.message + ",0 --message " +
                        c.message + ",1 --save " + Quote(saved) + " --print-settings",
                    folder_);
    ASSERT_EQ(made.code, 0) << made.err;
    const std::string m = "model " + std::to_string(c.model) + " setting ";
    const std::size_t first = made.out.find(m + std::to_string(c.first) + " = ");
    const std::size_t second = made.out.find(m + std::to_string(c.second) + " = ");
    ASSERT_NE(first, std::string::npos) << made.out;
    ASSERT_NE(second, std::string::npos) << made.out;
    const auto value = [&](std::size_t at) {
      const std::size_t from = made.out.find(" = ", at) + 3;
      return made.out.substr(from, made.out.find('\n', from) - from);
    };
    // Both points hold the same mean: the values the model's check refuses.
    EXPECT_EQ(value(first), value(second));
    EXPECT_NE(value(first), "nan");
    CheckReopensAsSaved(saved, made.out);
  }
}

// A saved set-up record naming a pressure channel the recording does not have, or one channel for
// pressure and volume (written by hand into the file's settings stream, as no writer of this
// program stores them): reopened as saved, and the analysis that would use it refused with the
// rule's reason (exit 2), never an empty result.
TEST_F(RefusedValues, ASetUpRecordTheCheckRefusesReopensAsSavedAndIsRefusedByTheRun) {
  const fs::path base = folder_ / "base.vxdoc";
  const Result made = RunVireonix("document " + kBundled + " --set 1.1=0 --set 1.2=1 --set 1.27=1" +
                                      kAnalyzeMenu + " --save " + Quote(base),
                                  folder_);
  ASSERT_EQ(made.code, 0) << made.err;
  const struct {
    const char* name;
    std::int32_t pressure;
    const char* reason;
  } cases[] = {{"channel 2147483647", 2147483647, "is channel 2147483648, which the recording"},
               {"channel -7", -7, "is channel -6, which the recording does not have"},
               {"the volume channel", 1, "The pressure and volume"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<DocumentSection> sections = ReadDocumentFile(base);
    ASSERT_EQ(sections.size(), 4u);
    std::string& kind0 = sections[2].bytes;
    ASSERT_EQ(sections[2].name, "settings/Cardyx Document/0");
    // Header, version, count, model id 1, the guided-workflow byte, then the pressure channel.
    std::int32_t word = 0;
    std::memcpy(&word, kind0.data() + 12, 4);
    ASSERT_EQ(word, 1);
    std::memcpy(&word, kind0.data() + 17, 4);
    ASSERT_EQ(word, 0);
    std::memcpy(kind0.data() + 17, &c.pressure, 4);
    const fs::path saved = folder_ / "refused-setup.vxdoc";
    WriteDocumentFile(saved, sections);
    const Result opened = RunVireonix("document " + Quote(saved) + " --print-settings", folder_);
    ASSERT_EQ(opened.code, 0) << opened.err;
    EXPECT_TRUE(Has(opened.out, "model 1 setting 1 = " + std::to_string(c.pressure))) << opened.out;
    CheckReopensAsSaved(saved, opened.out, false);
    const Result analysed = RunVireonix(
        "document " + Quote(saved) + kAnalyzeMenu + " --out " + Quote(folder_ / "out"), folder_);
    EXPECT_EQ(analysed.code, 2) << analysed.err;
    EXPECT_NE(analysed.err.find(c.reason), std::string::npos) << analysed.err;
    EXPECT_EQ(analysed.err.find("no loops found"), std::string::npos) << analysed.err;
  }
}

// `workflow`'s set-setting checks a value as `document --set` does: refused, it stops the script
// with exit 2 and the model's reason, before anything runs with it (the Analyze after it never
// runs).
TEST_F(RefusedValues, SetSettingChecksAsDocumentSetDoes) {
  const fs::path script = folder_ / "refused.script";
  std::ofstream(script) << "set-setting 1 1 2147483647\nmenu 0\n";
  const Result r = RunVireonix(
      "workflow " + kBundled + " --script " + Quote(script) + " --out " + Quote(folder_ / "wf"),
      folder_);
  EXPECT_EQ(r.code, 2) << r.err;
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  EXPECT_NE(r.err.find(script.string() + ":1: model 1 refuses '2147483647' for setting 1"),
            std::string::npos)
      << r.err;
  const Result set = RunVireonix("document " + kBundled + " --set 1.1=2147483647", folder_);
  EXPECT_EQ(set.code, 2) << set.err;
  // A value the model takes is stored as before.
  const fs::path good = folder_ / "good.script";
  std::ofstream(good) << "set-setting 1 30 25\nexpect-setting 1 30 25\n";
  const Result ok = RunVireonix(
      "workflow " + kBundled + " --script " + Quote(good) + " --out " + Quote(folder_ / "wf2"),
      folder_);
  EXPECT_EQ(ok.code, 0) << ok.err;
}

// The minimum period (setting 31 of model 1) is the settings dialog's range, 0 to 10000 s, in the
// model too: 10000 s and 2148 s (past 2^31 samples at 1 MHz) are stored; 10000.1 s and -1 s are
// refused with the dialog's words and nothing is stored. A period longer than the record admits
// no loop: the bundled recording with its times x 1e-3 (1 MHz) finds none with 2147 s, 2148 s
// (past 2^31 samples) or 4295 s (past 2^32), and its 188 loops with 0.05 ms.
TEST_F(RefusedValues, TheMinimumPeriodIsTheDialogsRangeInTheModel) {
  for (const char* value : {"10000", "2148", "0"}) {
    const Result r =
        RunVireonix("document " + kBundled + " --set 1.31=" + value + " --print-settings", folder_);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(Has(r.out, std::string("model 1 setting 31 = ") + value)) << r.out;
  }
  // Refused in the words of the setting's rule, as the settings dialog's OK refuses it, the
  // number named as written.
  for (const auto& [value, read] : {std::pair<const char*, const char*>{"10000.1", "10000.1"},
                                    {"-1", "-1"},
                                    {"1e9", "1e9"},
                                    {"+1E+9", "+1E+9"}}) {
    const Result r =
        RunVireonix("document " + kBundled + " --set 1.31=" + value + " --print-settings", folder_);
    EXPECT_EQ(r.code, 2) << value;
    EXPECT_NE(r.err.find(std::string("--set 1.31=") + value + ": model 1 refuses '" + value +
                         "' for setting 31 (Setting 1.31 takes a number from 0 to 10000, not " +
                         read + ".)"),
              std::string::npos)
        << r.err;
  }
  const fs::path fast = folder_ / "megahertz.txt";
  {
    std::ifstream in(CARDYX_EXAMPLES_DIR "/mouse_lv_preload_reduction.txt");
    std::ofstream out(fast);
    bool header = true;
    for (std::string line; std::getline(in, line);) {
      if (line.empty() || line[0] == '#' || header) {
        header = header && (line.empty() || line[0] == '#');
        out << line << "\n";
        continue;
      }
      const std::size_t tab = line.find('\t');
      char time[32];
      std::snprintf(time, sizeof time, "%.9g", std::stod(line.substr(0, tab)) * 1e-3);
      out << time << line.substr(tab) << "\n";
    }
  }
  for (const char* period : {"2147", "2148", "4295", "0.00005"}) {
    const Result r = RunVireonix("document " + Quote(fast) + " --set 1.27=1 --set 1.31=" +
                                     period + kAnalyzeMenu + " --out " +
                                     Quote(folder_ / "period"),
                                 folder_);
    ASSERT_EQ(r.code, 0) << r.err;
    std::ifstream loops(folder_ / "period" / "loops.tsv");
    std::size_t rows = 0;
    for (std::string line; std::getline(loops, line);) ++rows;
    // With the header line.
    EXPECT_EQ(rows, std::string(period) == "0.00005" ? 189u : 1u) << period;
  }
}

// A cuvette calibration its model refuses stops `document --message`: its slope (micro-units in
// the message) is asked of the slope setting's rule before the module sees it, and refused as
// `--set` refuses the same unprefixed value (exit 2), naming the value given: a slope of 0, one
// beyond the range, and one too small to tell from 0 alike; the module's tests show that nothing of
// it is stored or bound. A slope the model takes is applied.
TEST_F(RefusedValues, ARefusedCuvetteCalibrationChangesNothing) {
  const Result plain = RunVireonix(
      "document " + kBundled + " --set 1.27=1" + kAnalyzeMenu + " --print-settings", folder_);
  ASSERT_EQ(plain.code, 0) << plain.err;
  const struct {
    std::string message;
    int code;
    std::string after;
  } cases[] = {{"270,0,0", 2,
                "ApplyCardyxCuvetteCalibration: model 5 refuses '0' for setting 15 (The slope can "
                "not be zero.)"},
               {"270,1e12,0", 2,
                "ApplyCardyxCuvetteCalibration: model 5 refuses '1e12' (stored as 1e+06) for "
                "setting 15 (The slope must be between -100000 and 100000.)"},
               {"270,1e-30,0", 2,
                "ApplyCardyxCuvetteCalibration: model 5 refuses '1e-30' (stored as 1e-36) for "
                "setting 15 (The slope can not be zero.)"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    const Result r = RunVireonix(
        "document " + kBundled + " --set 1.27=1" + kAnalyzeMenu + " --message " + c.message,
        folder_);
    EXPECT_EQ(r.code, c.code);
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_EQ(r.err.rfind("vireonix document: --message " + c.message + ": " + c.after, 0), 0u)
        << r.err;
  }
  // Applied with the guided workflow off: on, the cuvette calibration's earlier step (the
  // conductance calibration) would refuse it.
  const Result applied = RunVireonix("document " + kBundled + " --set 1.27=1 --set 1.34=false" +
                                         kAnalyzeMenu + " --message 270,2,0 --print-settings",
                                     folder_);
  ASSERT_EQ(applied.code, 0) << applied.err;
  EXPECT_TRUE(Has(applied.out, "model 5 setting 15 = 2e-06")) << applied.out;
  EXPECT_FALSE(Has(plain.out, "model 5 setting 15 = 2e-06")) << plain.out;
}

}  // namespace

}  // namespace vireonix_refused_values_test
