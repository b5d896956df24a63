// One document whatever the door: each kind of calibration, written through every door that can
// write it — `document --set`, `document --message`, a macro through `vireonix run`, `run
// --settings` of the document file `--set` saved, `--sample` after the same settings and a
// `workflow` script's set-setting — analyses to the same loops.tsv and relations.txt, byte for
// byte; what `run --save-settings` writes reopens to the same analysis and the same settings.
// Sampling starts from the same document whatever online flags were written before it, and the
// no-loops reasons after sampling and after clearing say what is so.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "host/tests/result_files.h"
#include "host/tests/vireonix_process.h"

// The file's own namespace: its helpers and using-directives stay out of the other test files
// compiled with it in one unity batch.
namespace vireonix_calibration_doors_test {

namespace {

namespace fs = std::filesystem;
using HostTests::RunVireonix;
using Result = HostTests::VireonixResult;

const std::string kBundled = CARDYX_EXAMPLES_DIR "/mouse_lv_preload_reduction.txt";
const std::string kRaw = CARDYX_EXAMPLES_DIR "/mouse_lv_raw_signals.txt";
const std::string kAnalyzeMenu = " --menu 'Cardyx|Analyze^ANALYZE'";

std::string Quote(const fs::path& p) { return "'" + p.string() + "'"; }

std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The "model M setting S = V" lines of a --print-settings output.
std::string SettingLines(const std::string& out) {
  std::istringstream in(out);
  std::string lines;
  for (std::string line; std::getline(in, line);)
    if (line.rfind("model ", 0) == 0) lines += line + "\n";
  return lines;
}

// The number of loops in a loops.tsv: its lines after the header.
int LoopRows(const std::string& loops) {
  int lines = 0;
  for (char c : loops) lines += c == '\n' ? 1 : 0;
  return lines - 1;
}

// One kind of calibration and how each door writes it. `setUp` and `sets` are the same M.S=V
// writes for every door that writes settings; `message` and `macro` are the command forms of the
// kinds a scriptable command applies (empty: no command applies it).
struct Kind {
  std::string name, recording;
  std::vector<std::string> setUp;  // the document's set-up: workflow kind, channels
  std::vector<std::string> sets;   // the calibration's settings, its applied flag last
  std::vector<std::string> messages;
  std::string macro;
};

class CalibrationDoors : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("vx-calibration-doors-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    // The bundled recording with its volume recorded as a conductance of 1 mS per 10 µL.
    std::istringstream lines(ReadAll(kBundled));
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out.precision(9);
    for (std::string line; std::getline(lines, line);) {
      std::vector<std::string> cells;
      std::size_t start = 0;
      for (std::size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
        cells.push_back(line.substr(start, tab - start));
      cells.push_back(line.substr(start));
      if (line.empty() || line[0] == '#' || cells.size() < 3) {
        out << line << '\n';
        continue;
      }
      if (cells[2] == "Volume [uL]") {
        cells[2] = "Volume [mS]";
      } else {
        std::ostringstream cell;
        cell.imbue(std::locale::classic());
        cell.precision(9);
        cell << std::stod(cells[2]) / 10.0;
        cells[2] = cell.str();
      }
      for (std::size_t i = 0; i < cells.size(); ++i) out << (i ? "\t" : "") << cells[i];
      out << '\n';
    }
    conductance_ = Write("conductance.txt", out.str()).string();
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path Write(const std::string& name, const std::string& text) {
    const fs::path path = dir_ / name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }

  Result Vireonix(const std::string& arguments) { return RunVireonix(arguments, dir_); }

  static std::string Sets(const std::vector<std::string>& writes) {
    std::string text;
    for (const std::string& w : writes) text += " --set " + w;
    return text;
  }

  // The loops.tsv and relations.txt of a folder.
  static std::pair<std::string, std::string> Files(const fs::path& out) {
    return {ReadAll(out / "loops.tsv"), ReadAll(out / "relations.txt")};
  }

  fs::path dir_;
  std::string conductance_;
};

TEST_F(CalibrationDoors, EveryDoorGivesTheSameAnalysis) {
  // The cuvette line: 10 µL per mS (0.01 L/S; the message takes µL per S).
  const std::vector<Kind> kinds = {
      {"pressure two-point", kBundled, {"1.0=1"}, {"2.3=2", "2.4=1", "2.5=1", "2.6=0", "2.7=true"},
       {}, ""},
      {"cuvette", conductance_, {"1.34=false"}, {"5.15=0.01", "5.16=0", "5.17=true"},
       {"270,10000,0"}, "Doc.ApplyCardyxCuvetteCalibration(10000, 0)"},
      // The small-mammal workflow over the raw signals: the pressure line, the conductance line
      // (4.095 V is 5 mS) and the cuvette line after it (10 µL per mS).
      {"conductance and cuvette lines", kRaw,
       {"1.0=1", "1.1=0", "1.2=1", "2.3=0.85", "2.4=0", "2.5=1.8", "2.6=100", "2.7=true"},
       {"3.8=0", "3.9=0", "3.10=4.095", "3.11=0.005", "3.13=mS", "3.12=true", "5.15=0.01",
        "5.16=0", "5.17=true"},
       {}, ""},
      {"saline", kBundled, {}, {"6.18=2e-6", "6.19=true"}, {"262,2e-6"},
       "Doc.ApplyCardyxSalineCalibration(2e-6)"},
      // In the large-mammal workflow, after its volume line (10 -> 12 µL, 60 -> 72 µL).
      {"saline in a workflow", kBundled,
       {"1.0=2", "11.49=uL", "11.50=10e-6", "11.51=60e-6", "11.52=12e-6", "11.53=72e-6",
        "11.54=true"},
       {"6.18=2e-6", "6.19=true"}, {"262,2e-6"}, "Doc.ApplyCardyxSalineCalibration(2e-6)"},
      {"alpha", kBundled, {"1.0=2"}, {"10.42=1.25", "10.43=true"}, {}, ""},
      // ESV 14 -> 12 µL and EDV 56 -> 60 µL.
      {"known volume", kBundled, {"1.0=3"},
       {"14.63=0", "14.64=uL", "14.65=14e-6", "14.66=56e-6", "14.68=12e-6", "14.69=60e-6",
        "14.71=true"},
       {}, ""},
      // rho 1 ohm m over a 5 mm segment of the conductance.
      {"rho", conductance_, {"1.0=6"}, {"19.89=0.005", "19.90=1", "19.91=true"}, {}, ""},
      // The two-channel admittance set-up: a volume line (4.095 V is 150 µL) and a magnitude
      // line (4.095 V is 5 mS) over the raw signals, their pressure in mmHg.
      {"two-channel", kRaw, {"1.0=4", "1.1=0", "1.2=1", "1.82=1"},
       {"2.3=0.85", "2.4=0", "2.5=1.8", "2.6=100", "2.7=true", "11.49=uL", "11.50=0",
        "11.51=4.095", "11.52=0", "11.53=150e-6", "11.54=true", "16.83=0", "16.84=0",
        "16.85=4.095", "16.86=0.005", "16.87=mS", "16.88=true"},
       {}, ""},
  };
  const fs::path analyze = Write("analyze.macro", "Doc.AnalyzeCardyxNow()\n");
  int n = 0;
  for (const Kind& k : kinds) {
    SCOPED_TRACE(k.name);
    const std::string id = "kind" + std::to_string(++n);
    const std::string recording = Quote(k.recording);
    // The reference: --set, then the document's Analyze menu over the whole channel, saved.
    const fs::path reference = dir_ / (id + "-set");
    const fs::path saved = dir_ / (id + ".vxdoc");
    Result r = Vireonix("document " + recording + " --set 1.27=1" + Sets(k.setUp) + Sets(k.sets) +
                        kAnalyzeMenu + " --out " + Quote(reference) + " --save " + Quote(saved));
    ASSERT_EQ(r.code, 0) << r.err;
    const auto expected = Files(reference);
    ASSERT_GT(LoopRows(expected.first), 100) << r.err;
    // The calibration acts: the analysis without it differs.
    const fs::path plain = dir_ / (id + "-plain");
    ASSERT_EQ(Vireonix("document " + recording + " --set 1.27=1" + Sets(k.setUp) + kAnalyzeMenu +
                       " --out " + Quote(plain))
                  .code,
              0);
    EXPECT_NE(Files(plain).first, expected.first);
    const auto same = [&](const fs::path& out, const std::string& door, bool relations = true) {
      const auto files = Files(out);
      EXPECT_EQ(files.first, expected.first) << door << ": loops.tsv";
      if (relations) {
        EXPECT_EQ(files.second, expected.second) << door << ": relations.txt";
      }
    };

    // The document file of the set-up alone, for the doors that start from it.
    const fs::path setUpFile = dir_ / (id + "-setup.vxdoc");
    ASSERT_EQ(Vireonix("document " + recording + " --set 1.27=1" + Sets(k.setUp) + " --save " +
                       Quote(setUpFile))
                  .code,
              0);

    if (!k.messages.empty()) {
      std::string messages;
      for (const std::string& m : k.messages) messages += " --message " + m;
      const fs::path out = dir_ / (id + "-message");
      r = Vireonix("document " + recording + " --set 1.27=1" + Sets(k.setUp) + messages +
                   kAnalyzeMenu + " --out " + Quote(out));
      ASSERT_EQ(r.code, 0) << r.err;
      same(out, "--message");
      // A macro through run, on the document's set-up, before and after the analysis.
      for (const std::string order : {"before", "after"}) {
        const std::string text = order == "before"
                                     ? k.macro + "\nDoc.AnalyzeCardyxNow()\n"
                                     : "Doc.AnalyzeCardyxNow()\n" + k.macro + "\n";
        const fs::path macro = Write(id + "-" + order + ".macro", text);
        const fs::path runOut = dir_ / (id + "-macro-" + order);
        r = Vireonix("run " + Quote(macro) + " " + recording + " --settings " + Quote(setUpFile) +
                     " --out " + Quote(runOut));
        ASSERT_EQ(r.code, 0) << r.err;
        same(runOut, "a macro " + order + " the analysis");
      }
    }

    // run --settings of the saved document; what it saves reopens to the same analysis and
    // the same settings.
    const fs::path runOut = dir_ / (id + "-run");
    const fs::path runSaved = dir_ / (id + "-run.vxdoc");
    r = Vireonix("run " + Quote(analyze) + " " + recording + " --settings " + Quote(saved) +
                 " --out " + Quote(runOut) + " --save-settings " + Quote(runSaved));
    ASSERT_EQ(r.code, 0) << r.err;
    same(runOut, "run --settings");
    const fs::path reopened = dir_ / (id + "-reopened");
    r = Vireonix("document " + Quote(runSaved) + kAnalyzeMenu + " --out " + Quote(reopened) +
                 " --print-settings");
    ASSERT_EQ(r.code, 0) << r.err;
    same(reopened, "run --save-settings reopened");
    const Result savedSettings = Vireonix("document " + Quote(saved) + " --print-settings");
    EXPECT_EQ(SettingLines(Vireonix("document " + Quote(runSaved) + " --print-settings").out),
              SettingLines(savedSettings.out));

    // --sample after the same settings: the online analysis of everything sampled.
    const fs::path sampled = dir_ / (id + "-sample");
    r = Vireonix("document " + recording + Sets(k.setUp) + Sets(k.sets) + " --sample --out " +
                 Quote(sampled));
    ASSERT_EQ(r.code, 0) << r.err;
    same(sampled, "--sample");

    // A workflow script writing the same settings, then the analysis step's Analyze over the
    // whole channel. The pane's steps are those of a workflow kind; the set-ups outside the
    // guided workflow have none to analyse from.
    const bool guided = !k.setUp.empty() && k.setUp.front().rfind("1.0=", 0) == 0;
    if (guided) {
      std::string script;
      for (const std::string& w : k.setUp) {
        std::string line = w;
        line[line.find('.')] = ' ';
        line[line.find('=')] = ' ';
        script += "set-setting " + line + "\n";
      }
      for (const std::string& w : k.sets) {
        std::string line = w;
        line[line.find('.')] = ' ';
        line[line.find('=')] = ' ';
        script += "set-setting " + line + "\n";
      }
      script += "expand 7\nset-setting 1 27 1\nclick 1098\nloops loops.tsv\n";
      const fs::path out = dir_ / (id + "-workflow");
      r = Vireonix("workflow " + recording + " --script " + Quote(Write(id + ".workflow", script)) +
                   " --out " + Quote(out));
      ASSERT_EQ(r.code, 0) << r.err;
      same(out, "workflow", false);
    }
  }
}

// Online mode and an analysis flag written before --sample leave sampling as it is without them:
// the same loops as the offline analysis of the recording.
TEST_F(CalibrationDoors, SamplingIsTheSameWhateverTheOnlineFlagsBefore) {
  const fs::path offline = dir_ / "offline";
  ASSERT_EQ(Vireonix("document " + Quote(kBundled) + " --set 1.27=1" + kAnalyzeMenu + " --out " +
                     Quote(offline))
                .code,
            0);
  const auto expected = Files(offline);
  ASSERT_GT(LoopRows(expected.first), 100);
  int n = 0;
  for (const std::string flags :
       {"", " --set 1.35=true", " --set 1.39=true", " --set 1.35=true --set 1.39=true",
        " --set 1.36=false", " --set 1.27=0", " --set 1.35=false --set 1.39=false"}) {
    SCOPED_TRACE(flags);
    const fs::path out = dir_ / ("sampled" + std::to_string(++n));
    const Result r = Vireonix("document " + Quote(kBundled) + flags + " --sample --out " + Quote(out));
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out.rfind("sampled 20000 samples in 20 blocks: 188 loops\n", 0), 0u) << r.out;
    EXPECT_EQ(Files(out), expected);
  }
  // A selection is not what sampling analyses: refused before anything runs.
  const Result selected = Vireonix("document " + Quote(kBundled) +
                                   " --select 1:1-1:5 --sample --out " + Quote(dir_ / "selected"));
  EXPECT_EQ(selected.code, 2);
  EXPECT_EQ(selected.err,
            "vireonix document: --select cannot be given with --sample: sampling analyses what it "
            "samples (see vireonix document --help)\n");
  EXPECT_FALSE(fs::exists(dir_ / "selected"));
}

// Written before --sample, a value that cannot act on the samples to come is refused as the same
// writes are refused offline, in the same words, with nothing written: the recording sampled into
// holds no samples while the writes are checked.
TEST_F(CalibrationDoors, WritesBeforeSamplingAreCheckedAgainstTheSamplesAsOffline) {
  for (const std::string writes :
       {" --set 6.18=1e-3 --set 6.19=true", " --set 6.18=-5.7e-5 --set 6.19=true",
        " --set 2.3=0 --set 2.4=0 --set 2.5=1 --set 2.6=1e37 --set 2.7=true"}) {
    SCOPED_TRACE(writes);
    const fs::path offline = dir_ / "offline", online = dir_ / "online";
    const Result expected = Vireonix("document " + Quote(kBundled) + writes + kAnalyzeMenu +
                                     " --out " + Quote(offline));
    EXPECT_EQ(expected.code, 2);
    EXPECT_NE(expected.err.find(" refuses 'true' for setting "), std::string::npos) << expected.err;
    const Result r = Vireonix("document " + Quote(kBundled) + writes + " --sample --out " +
                              Quote(online));
    EXPECT_EQ(r.code, expected.code);
    EXPECT_EQ(r.err, expected.err);
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(fs::exists(online));
  }
}

// run --settings of a document whose conversion is of a channel the recording lacks (the cuvette
// line of the volume, channel 2, over a recording of the pressure alone) is refused naming the
// channel as every message names channels, from 1; nothing is written.
TEST_F(CalibrationDoors, RunSettingsRefusesAConversionOfAChannelTheRecordingLacks) {
  const fs::path saved = dir_ / "cuvette.vxdoc";
  ASSERT_EQ(Vireonix("document " + Quote(conductance_) +
                     " --set 1.34=false --set 5.15=0.01 --set 5.16=0 --set 5.17=true --save " +
                     Quote(saved))
                .code,
            0);
  std::istringstream lines(ReadAll(kBundled));
  std::string pressureOnly;
  for (std::string line; std::getline(lines, line);) {
    const std::size_t second = line.find('\t', line.find('\t') + 1);
    pressureOnly += (line.empty() || line[0] == '#' ? line : line.substr(0, second)) + "\n";
  }
  const fs::path recording = Write("pressure-only.txt", pressureOnly);
  const fs::path analyze = Write("analyze.macro", "Doc.AnalyzeCardyxNow()\n");
  const Result r = Vireonix("run " + Quote(analyze) + " " + Quote(recording) + " --settings " +
                            Quote(saved) + " --out " + Quote(dir_ / "run"));
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, "vireonix run: --settings " + saved.string() +
                       ": section 'units' does not read (entry 1: it converts channel 2, which "
                       "the recording does not have: it has 1 channel)\n");
  EXPECT_FALSE(fs::exists(dir_ / "run"));
}

// A settings file's calibration meets the recording run --settings opens it over: a parallel
// volume within the volumes of the file's recording (56 µL of 56.7368) but beyond those of a
// recording whose volumes are half as large is refused there with the model's reason, as `document
// --set` refuses it over that recording; nothing is written.
TEST_F(CalibrationDoors, RunSettingsRefusesACalibrationThatCannotActOnTheRecording) {
  const fs::path saved = dir_ / "saline.vxdoc";
  ASSERT_EQ(Vireonix("document " + Quote(kBundled) + " --set 1.27=1 --set 6.18=5.6e-5 --set 6.19=true" +
                     " --save " + Quote(saved))
                .code,
            0);
  std::istringstream lines(ReadAll(kBundled));
  std::ostringstream half;
  half.imbue(std::locale::classic());
  half.precision(9);
  for (std::string line; std::getline(lines, line);) {
    const std::size_t first = line.find('\t'), second = line.find('\t', first + 1);
    const std::size_t end = line.find('\t', second + 1);
    if (line.empty() || line[0] == '#' || second == std::string::npos ||
        line.find("Volume [uL]") != std::string::npos) {
      half << line << '\n';
      continue;
    }
    half << line.substr(0, second + 1)
         << std::stod(line.substr(second + 1, end == std::string::npos ? end : end - second - 1)) / 2
         << (end == std::string::npos ? std::string() : line.substr(end)) << '\n';
  }
  const fs::path recording = Write("half.txt", half.str());
  const std::string reason =
      "model 6 refuses 'true' for setting 19 (The parallel volume (setting 6.18) of 5.6e-05 L lies "
      "beyond the volumes of the volume channel: it must be smaller in size than their largest, "
      "2.83684e-05 L.)";
  const Result offline =
      Vireonix("document " + Quote(recording) + " --set 6.18=5.6e-5 --set 6.19=true");
  EXPECT_EQ(offline.code, 2);
  EXPECT_NE(offline.err.find(reason), std::string::npos) << offline.err;
  const fs::path analyze = Write("analyze.macro", "Doc.AnalyzeCardyxNow()\n");
  const Result r = Vireonix("run " + Quote(analyze) + " " + Quote(recording) + " --settings " +
                            Quote(saved) + " --out " + Quote(dir_ / "run") + " --save-settings " +
                            Quote(dir_ / "run.vxdoc"));
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.err, "vireonix run: --settings " + saved.string() + ": " + reason + "\n");
  EXPECT_FALSE(fs::exists(dir_ / "run"));
  EXPECT_FALSE(fs::exists(dir_ / "run.vxdoc"));
}

// A saline calibration written before --sample acts on the sampled volumes in every volume unit:
// the first 3 s of the bundled recording with its volumes in mL and in L sample to the loops of
// their offline analysis.
TEST_F(CalibrationDoors, ASalineCalibrationActsOnlineInEveryVolumeUnit) {
  for (const auto& [unit, factor] : {std::pair<std::string, double>{"mL", 1e-3}, {"L", 1e-6}}) {
    SCOPED_TRACE(unit);
    std::istringstream lines(ReadAll(kBundled));
    std::ostringstream text;
    text.imbue(std::locale::classic());
    text.precision(9);
    int samples = 0;
    for (std::string line; std::getline(lines, line) && samples < 3000;) {
      const std::size_t first = line.find('\t'), second = line.find('\t', first + 1);
      if (line.empty() || line[0] == '#' || second == std::string::npos) {
        text << line << '\n';
        continue;
      }
      const std::size_t end = line.find('\t', second + 1);
      const std::string cell = line.substr(second + 1, end == std::string::npos ? end : end - second - 1);
      std::string replaced;
      if (cell == "Volume [uL]") {
        replaced = "Volume [" + unit + "]";
      } else {
        std::ostringstream value;
        value.imbue(std::locale::classic());
        value.precision(9);
        value << std::stod(cell) * factor;
        replaced = value.str();
        ++samples;
      }
      text << line.substr(0, second + 1) << replaced
           << (end == std::string::npos ? std::string() : line.substr(end)) << '\n';
    }
    const fs::path recording = Write("short-" + unit + ".txt", text.str());
    const std::string saline = " --set 6.18=1e-9 --set 6.19=true";
    const fs::path online = dir_ / ("online-" + unit), offline = dir_ / ("offline-" + unit);
    Result r = Vireonix("document " + Quote(recording) + saline + " --sample --out " + Quote(online));
    ASSERT_EQ(r.code, 0) << r.err;
    r = Vireonix("document " + Quote(recording) + " --set 1.27=1" + saline + kAnalyzeMenu +
                 " --out " + Quote(offline));
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_GT(LoopRows(Files(offline).first), 20);
    EXPECT_NE(Files(offline).first.find("\tVed [" + unit + "]\t"), std::string::npos);
    EXPECT_EQ(Files(online), Files(offline));
  }
}

// One check per setting whatever the door: a parallel volume that cannot act (an infinity, or one
// beyond what the volumes less it can hold) and a source channel the recording lacks are refused
// by `document --set`, `--message`, a macro and a workflow script's set-setting alike, with the
// model's reason naming the setting, in the same words and with exit 2; nothing is written.
TEST_F(CalibrationDoors, OneSettingIsCheckedAlikeThroughEveryDoor) {
  const std::string recording = Quote(kBundled);
  const std::string vpRange =
      "The parallel volume (setting 6.18) must be a finite number from -1e+20 L to 1e+20 L.";
  for (const std::string vp : {"1e100", "-1e21", "1e308", "inf"}) {
    SCOPED_TRACE(vp);
    // An infinity is refused as no number setting of any model takes one.
    const std::string vpReason = vp == "inf" ? "Setting 6.18 must be a finite number." : vpRange;
    const fs::path saved = dir_ / "refused.vxdoc";
    Result r = Vireonix("document " + recording + " --set 6.18=" + vp + " --set 6.19=true --save " +
                        Quote(saved));
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.err.rfind("vireonix document: --set 6.18=" + vp + ": ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find("model 6 refuses '" + vp + "' for setting 18 (" + vpReason + ")"),
              std::string::npos)
        << r.err;
    const fs::path script = Write("vp.workflow", "set-setting 6 18 " + vp + "\n");
    r = Vireonix("workflow " + recording + " --script " + Quote(script) + " --out " +
                 Quote(dir_ / "workflow"));
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.err.rfind(script.string() + ":1: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find("model 6 refuses '" + vp + "' for setting 18 (" + vpReason + ")\n"),
              std::string::npos)
        << r.err;
    // The command: its Vp is asked of the setting's rule, as --set asks it.
    r = Vireonix("document " + recording + " --message 262," + vp + " --save " + Quote(saved));
    EXPECT_EQ(r.code, 2);
    const fs::path macro = Write("vp.macro", "Doc.ApplyCardyxSalineCalibration(" +
                                                 (vp == "inf" ? std::string("1e400") : vp) + ")\n");
    const Result run = Vireonix("run " + Quote(macro) + " " + recording + " --save-settings " +
                                Quote(saved) + " --out " + Quote(dir_ / "run"));
    // (A macro's literal beyond a double is the macro reader's own refusal.)
    EXPECT_EQ(run.code, vp == "inf" ? 1 : 2);
    // The value named as the command was given it, at both doors.
    const std::string words = "ApplyCardyxSalineCalibration: model 6 refuses '" + vp +
                              "' for setting 18 (" + vpReason + ")\n";
    EXPECT_EQ(r.err, "vireonix document: --message 262," + vp + ": " + words);
    if (vp != "inf") {
      EXPECT_EQ(run.err, "vireonix run: " + macro.string() + ":1: " + words);
    }
    EXPECT_FALSE(fs::exists(saved));
    EXPECT_FALSE(fs::exists(dir_ / "run"));
  }
  // Applied, a parallel volume lies within the volumes it is taken off: the bundled recording's
  // volumes reach 56.7368 µL (their largest sample), so 56 µL is taken and 57 µL is not, by
  // --set (the applied flag after the value) and by the command, which writes both.
  const std::string beyond =
      "The parallel volume (setting 6.18) of 5.7e-05 L lies beyond the volumes of the volume "
      "channel: it must be smaller in size than their largest, 5.67368e-05 L.";
  for (const std::string writes : {" --set 6.18=5.7e-5 --set 6.19=true", " --message 262,5.7e-5"}) {
    const Result refused = Vireonix("document " + recording + writes);
    EXPECT_NE(refused.code, 0);
    EXPECT_NE(refused.err.find(beyond), std::string::npos) << refused.err;
  }
  const fs::path macro = Write("beyond.macro", "Doc.ApplyCardyxSalineCalibration(-5.7e-5)\n");
  const Result run = Vireonix("run " + Quote(macro) + " " + recording);
  EXPECT_EQ(run.code, 2);
  EXPECT_NE(run.err.find("of -5.7e-05 L lies beyond the volumes"), std::string::npos) << run.err;
  const fs::path largest = dir_ / "largest";
  Result r = Vireonix("document " + recording + " --set 1.27=1 --set 6.18=5.6e-5 --set 6.19=true" +
                      kAnalyzeMenu + " --out " + Quote(largest));
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_GT(LoopRows(ReadAll(largest / "loops.tsv")), 100);

  // A source channel the recording lacks, named with its setting.
  const std::string channelReason =
      "The pressure channel (setting 1.1) is channel 6, which the recording does not have: it has "
      "3 channels.";
  r = Vireonix("document " + recording + " --set 1.1=5");
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.err.rfind("vireonix document: --set 1.1=5: ", 0), 0u) << r.err;
  EXPECT_NE(r.err.find("model 1 refuses '5' for setting 1 (" + channelReason + ")"),
            std::string::npos)
      << r.err;
  const fs::path script = Write("channel.workflow", "set-setting 1 1 5\n");
  r = Vireonix("workflow " + recording + " --script " + Quote(script) + " --out " +
               Quote(dir_ / "workflow"));
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.err.rfind(script.string() + ":1: ", 0), 0u) << r.err;
  EXPECT_NE(r.err.find("model 1 refuses '5' for setting 1 (" + channelReason + ")\n"),
            std::string::npos)
      << r.err;
}

// Without loops, the reason says what is so: after sampling, the true reason of the analysis (not
// online mode); after the analysis was cleared, that there is none, by `document` and by `run`.
TEST_F(CalibrationDoors, TheNoLoopsReasonsAfterSamplingAndClearing) {
  // The pressure calibration shifts the channel by -1 mmHg: its highest value shows calibrated.
  Result r = Vireonix("document " + Quote(kBundled) +
               " --set 1.34=false --set 2.3=2 --set 2.4=1 --set 2.5=1 --set 2.6=0 --set 2.7=true --set 1.30=500"
               " --sample --out " +
               Quote(dir_ / "high"));
  ASSERT_EQ(r.code, 0) << r.err;
  const std::string offline =
      Vireonix("document " + Quote(kBundled) +
               " --set 1.34=false --set 2.3=2 --set 2.4=1 --set 2.5=1 --set 2.6=0 --set 2.7=true --set 1.30=500"
               " --set 1.27=1" +
               kAnalyzeMenu + " --out " + Quote(dir_ / "high-offline"))
          .err;
  EXPECT_EQ(r.err, offline);
  EXPECT_EQ(r.err.rfind("vireonix document: no loops found: no pressure peak reaches the minimum "
                        "peak height of 500 mmHg (in the pressure channel's unit); the channel's "
                        "highest value is 79.14",
                        0),
            0u)
      << r.err;

  // A pressure calibration that would take the pressures beyond what a sample holds cannot act:
  // applying it is refused with why (80.1413 mmHg at most, times 1e37), and one within acts.
  r = Vireonix("document " + Quote(kBundled) +
               " --set 1.27=1 --set 1.34=false --set 2.3=0 --set 2.4=0 --set 2.5=1 --set 2.6=1e37 --set 2.7=true" +
               kAnalyzeMenu + " --out " + Quote(dir_ / "overflow"));
  EXPECT_EQ(r.code, 2);
  EXPECT_NE(r.err.find("model 2 refuses 'true' for setting 7 (The calibration (settings 2.3 to "
                       "2.6) takes the channel's values to 8.01413e+38, beyond what a sample "
                       "holds (3.40282e+38 in size).)"),
            std::string::npos)
      << r.err;
  EXPECT_FALSE(fs::exists(dir_ / "overflow"));
  r = Vireonix("document " + Quote(kBundled) +
               " --set 1.27=1 --set 1.34=false --set 2.3=0 --set 2.4=0 --set 2.5=1 --set 2.6=1e36 --set 2.7=true" +
               kAnalyzeMenu + " --out " + Quote(dir_ / "within"));
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_GT(LoopRows(ReadAll(dir_ / "within" / "loops.tsv")), 100);

  r = Vireonix("document " + Quote(kBundled) + " --set 1.27=1" + kAnalyzeMenu +
               " --message 258 --out " + Quote(dir_ / "cleared"));
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err,
            "vireonix document: no loops found: the document holds no analysis at the end (none "
            "was run, or it was cleared)\n");
  const fs::path macro = Write("clear.macro", "Doc.AnalyzeCardyxNow()\nDoc.ClearCardyxAnalysis()\n");
  r = Vireonix("run " + Quote(macro) + " " + Quote(kBundled) + " --out " + Quote(dir_ / "run"));
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err,
            "vireonix run: no analysis at the end (none was run, or it was cleared): no loops.tsv "
            "or relations.txt written\n");
  EXPECT_FALSE(fs::exists(dir_ / "run"));
}

}  // namespace

}  // namespace vireonix_calibration_doors_test

namespace vireonix_calibration_doors_test {

namespace {

// Every numeric setting of every model at its largest and its smallest accepted value (the first
// a model accepts of the magnitudes from the largest double down to the bounds the models hold,
// and the smallest positive double): each saved, reopened and printed equal, the document file
// read whole.
TEST_F(CalibrationDoors, EveryModelsExtremeValuesSaveAndReopenEqual) {
  const std::string recording = Quote(kBundled);
  const Result listed = Vireonix("document " + recording + " --set 1.27=1" + kAnalyzeMenu +
                                 " --print-settings");
  ASSERT_EQ(listed.code, 0) << listed.err;
  // The numeric settings: those that read as a number or as "empty" (the channels, positions,
  // units and lists read otherwise).
  std::vector<std::string> numeric;
  std::istringstream lines(SettingLines(listed.out));
  for (std::string line; std::getline(lines, line);) {
    int model = 0, setting = 0;
    char value[64] = {};
    if (std::sscanf(line.c_str(), "model %d setting %d = %63s", &model, &setting, value) != 3)
      continue;
    const std::string v = value;
    if (v != "empty" && v.find_first_not_of("-0123456789.e+") != std::string::npos) continue;
    if (model == 1 && (setting == 1 || setting == 2 || setting == 58)) continue;  // channels, loop
    numeric.push_back(std::to_string(model) + "." + std::to_string(setting));
  }
  ASSERT_GT(numeric.size(), 40u);
  const std::vector<std::string> largest = {"1.7976931348623157e308", "1e20", "100000",
                                            "2147483647", "1"};
  const std::vector<std::string> smallest = {"-1.7976931348623157e308", "-1e20", "-100000",
                                             "-2147483648", "0"};
  // The known-volume model stores the two values of its mode of each pair (ESV and EDV in mode
  // 0): its stroke volumes are written in a mode that uses them.
  const auto mode = [](const std::string& setting) {
    return setting == "14.67" || setting == "14.70" ? std::string(" --set 14.63=1") : std::string();
  };
  // Each setting's runs are independent of the others': several settings at once.
  const int count = static_cast<int>(numeric.size());
  std::atomic<int> saved{0};
  HostTests::InParallel(count, [&](int i) {
    const std::string& setting = numeric[i];
    int n = 0;
    for (const auto* candidates : {&largest, &smallest}) {
      for (const std::string& value : *candidates) {
        const std::string where = setting + "=" + value;
        const fs::path file =
            dir_ / ("extreme" + std::to_string(i) + "-" + std::to_string(++n) + ".vxdoc");
        const Result written =
            Vireonix("document " + recording + mode(setting) + " --set " + setting + "=" + value +
                     " --save " + Quote(file) + " --print-settings");
        if (written.code == 2) continue;  // refused: the next candidate
        ASSERT_EQ(written.code, 0) << where << ": " << written.err;
        const Result reopened = Vireonix("document " + Quote(file) + " --print-settings");
        ASSERT_EQ(reopened.code, 0) << where << ": " << reopened.err;
        EXPECT_EQ(SettingLines(reopened.out), SettingLines(written.out)) << where;
        ++saved;
        break;
      }
    }
    // No number setting takes an infinity: it could not act.
    for (const std::string infinity : {"inf", "-inf"}) {
      const Result r = Vireonix("document " + recording + " --set " + setting + "=" + infinity);
      EXPECT_EQ(r.code, 2) << setting << "=" << infinity;
      // A number setting's model refuses it; a whole-number setting does not read it.
      EXPECT_TRUE(r.err.find("model " + setting.substr(0, setting.find('.')) + " refuses '" +
                             infinity + "'") != std::string::npos ||
                  r.err.find("' does not read as the value of model ") != std::string::npos)
          << r.err;
    }
    // The smallest positive double where a model takes it.
    const std::string where = setting + "=5e-324";
    const fs::path file = dir_ / ("tiny" + std::to_string(i) + ".vxdoc");
    const Result written =
        Vireonix("document " + recording + mode(setting) + " --set " + setting +
                 "=5e-324 --save " + Quote(file) + " --print-settings");
    if (written.code == 2) return;
    ASSERT_EQ(written.code, 0) << where << ": " << written.err;
    const Result reopened = Vireonix("document " + Quote(file) + " --print-settings");
    ASSERT_EQ(reopened.code, 0) << where << ": " << reopened.err;
    EXPECT_EQ(SettingLines(reopened.out), SettingLines(written.out)) << where;
  });
  EXPECT_GE(saved.load(), count);
}

// A conversion whose texts the document file cannot hold (a recorded unit of 300 characters in
// the calibration's texts) is not saved as if it were: --save fails with why and writes nothing;
// one that fits reopens calibrated.
TEST_F(CalibrationDoors, ASaveThatCannotHoldAConversionFailsInsteadOfWritingWhatNeverReopens) {
  for (const std::size_t length : {std::size_t{200}, std::size_t{300}}) {
    SCOPED_TRACE(length);
    std::string text = ReadAll(kBundled);
    const std::size_t at = text.find("Pressure [mmHg]");
    ASSERT_NE(at, std::string::npos);
    text.replace(at, 15, "Pressure [" + std::string(length, 'p') + "]");
    const fs::path recording = Write("long-unit.txt", text);
    const fs::path file = dir_ / ("long-unit-" + std::to_string(length) + ".vxdoc");
    const std::string calibration =
        " --set 1.34=false --set 2.3=0.30000000000000004 --set 2.4=1 --set 2.5=1 --set 2.6=0 --set 2.7=true";
    const Result r = Vireonix("document " + Quote(recording) + calibration + " --save " +
                              Quote(file) + " --print-settings");
    if (length > 256) {
      EXPECT_EQ(r.code, 1);
      EXPECT_EQ(r.err, "vireonix document: --save " + file.string() +
                           ": the conversion of channel 1 cannot be written: a unit or "
                           "calibration text is longer than the 256 characters a document file "
                           "holds\n");
      EXPECT_FALSE(fs::exists(file));
      continue;
    }
    ASSERT_EQ(r.code, 0) << r.err;
    const Result reopened = Vireonix("document " + Quote(file) + " --print-settings");
    ASSERT_EQ(reopened.code, 0) << reopened.err;
    EXPECT_EQ(SettingLines(reopened.out), SettingLines(r.out));
    EXPECT_NE(reopened.out.find("model 2 setting 7 = true\n"), std::string::npos);
  }
}

// A calibration applied with its values at the extremes its model accepts saves a document that
// reopens whole, with the same settings and the same analysis: the conversions' numbers are
// written exactly, whatever their magnitude.
TEST_F(CalibrationDoors, AnExtremeCalibrationSavesADocumentThatReopens) {
  const std::string recording = Quote(kBundled);
  for (const std::string writes :
       {" --message 262,5.6e-5", " --message 262,-5.6e-5", " --message 262,1e-300",
        " --set 1.34=false --set 2.3=0 --set 2.4=0 --set 2.5=1 --set 2.6=1e36 --set 2.7=true",
        " --set 2.3=0 --set 2.4=0 --set 2.5=1 --set 2.6=1e280",
        " --set 1.34=false --set 2.3=0 --set 2.4=1e-300 --set 2.5=1 --set 2.6=100 --set 2.7=true",
        " --set 1.34=false --set 2.3=0.1 --set 2.4=0.2 --set 2.5=0.30000000000000004 --set 2.6=1 --set 2.7=true"}) {
    SCOPED_TRACE(writes);
    const fs::path file = dir_ / "extreme.vxdoc", out = dir_ / "extreme", again = dir_ / "again";
    const Result written = Vireonix("document " + recording + " --set 1.27=1" + writes +
                                    kAnalyzeMenu + " --save " + Quote(file) + " --out " +
                                    Quote(out) + " --print-settings");
    ASSERT_EQ(written.code, 0) << written.err;
    const Result reopened = Vireonix("document " + Quote(file) + kAnalyzeMenu + " --out " +
                                     Quote(again) + " --print-settings");
    ASSERT_EQ(reopened.code, 0) << reopened.err;
    EXPECT_EQ(SettingLines(reopened.out), SettingLines(written.out));
    EXPECT_EQ(Files(again), Files(out));
    // The same through run: what --save-settings writes reopens.
    const fs::path macro = Write("analyze.macro", "Doc.AnalyzeCardyxNow()\n");
    const fs::path runSaved = dir_ / "run.vxdoc";
    const Result run = Vireonix("run " + Quote(macro) + " " + recording + " --settings " +
                                Quote(file) + " --save-settings " + Quote(runSaved) + " --out " +
                                Quote(dir_ / "run"));
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(Files(dir_ / "run"), Files(out));
    const Result runReopened = Vireonix("document " + Quote(runSaved) + " --print-settings");
    ASSERT_EQ(runReopened.code, 0) << runReopened.err;
    EXPECT_EQ(SettingLines(runReopened.out), SettingLines(written.out));
  }
}

// A saline calibration stays on when the volume channel changes and takes its parallel volume off
// the new channel: applied before or after the change, the analysis is the same, and the saved
// document reopens to it. The recording's first 3 s carry three more volume-like channels: the
// volume + 10 µL (3), the volume as a conductance of 1 mS per 10 µL (4) and the volume / 100 (5).
// On channel 3, Vp = 2 µL leaves the volumes of channel 1 less -8 µL. The channel left gets its
// own values back (a pressure channel left too). A channel the calibration cannot act on (not litres; volumes all smaller than
// Vp) switches it off with the reason.
TEST_F(CalibrationDoors, ASalineCalibrationFollowsTheVolumeChannel) {
  std::istringstream lines(ReadAll(kBundled));
  std::ostringstream text;
  text.imbue(std::locale::classic());
  text.precision(9);
  int samples = 0;
  double largest = 0.0;  // µL
  for (std::string line; std::getline(lines, line) && samples < 3000;) {
    if (line.empty() || line[0] == '#') {
      text << line << '\n';
      continue;
    }
    const std::vector<std::string> cells = ResultFiles::SplitTabs(line);
    ASSERT_EQ(cells.size(), 4u) << line;
    text << line;
    if (cells[2] == "Volume [uL]") {
      text << "\tShifted [uL]\tConductance [mS]\tSmall [uL]\n";
      continue;
    }
    const double v = std::stod(cells[2]);
    largest = std::max(largest, std::fabs(v));
    text << '\t' << v + 10.0 << '\t' << v / 10.0 << '\t' << v / 100.0 << '\n';
    ++samples;
  }
  const std::string recording = Quote(Write("four-volumes.txt", text.str()));
  const std::string saline = " --set 6.18=2e-6 --set 6.19=true";
  const fs::path before = dir_ / "before", after = dir_ / "after", shifted = dir_ / "shifted";
  Result r = Vireonix("document " + recording + " --set 1.27=1" + saline + " --set 1.2=3" +
                      kAnalyzeMenu + " --out " + Quote(before) + " --save " +
                      Quote(dir_ / "before.vxdoc"));
  ASSERT_EQ(r.code, 0) << r.err;
  r = Vireonix("document " + recording + " --set 1.27=1 --set 1.2=3" + saline + kAnalyzeMenu +
               " --out " + Quote(after) + " --save " + Quote(dir_ / "after.vxdoc"));
  ASSERT_EQ(r.code, 0) << r.err;
  r = Vireonix("document " + recording + " --set 1.27=1 --set 6.18=-8e-6 --set 6.19=true" +
               kAnalyzeMenu + " --out " + Quote(shifted));
  ASSERT_EQ(r.code, 0) << r.err;
  const auto expected = Files(after);
  EXPECT_GT(LoopRows(expected.first), 10);
  EXPECT_EQ(Files(before), expected);
  // The same volumes reached through the other channel: equal numbers in every column, the
  // same cells empty.
  const ResultFiles::LoopTable a = ResultFiles::ReadLoopTable(after / "loops.tsv"),
                               b = ResultFiles::ReadLoopTable(shifted / "loops.tsv");
  ASSERT_EQ(a.rows.size(), b.rows.size());
  for (std::size_t i = 0; i < a.rows.size(); ++i) {
    ASSERT_EQ(a.rows[i].size(), b.rows[i].size());
    for (std::size_t k = 0; k < a.rows[i].size(); ++k) {
      const double x = a.rows[i][k], y = b.rows[i][k];
      if (std::isnan(x) || std::isnan(y))
        EXPECT_EQ(std::isnan(x), std::isnan(y)) << i << "," << k;
      else
        EXPECT_NEAR(x, y, 2e-3 * (1.0 + std::fabs(y))) << i << "," << k;
    }
  }
  for (const char* saved : {"before.vxdoc", "after.vxdoc"}) {
    SCOPED_TRACE(saved);
    const fs::path reopened = dir_ / (std::string(saved) + ".out");
    r = Vireonix("document " + Quote(dir_ / saved) + kAnalyzeMenu + " --out " + Quote(reopened));
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(Files(reopened), expected);
  }

  // The channel left keeps no parallel volume: the calibration switched off on channel 3, back on
  // channel 1 the volumes are those of channel 1 without it.
  const fs::path back = dir_ / "back", plain = dir_ / "plain";
  r = Vireonix("document " + recording + " --set 1.27=1" + saline +
               " --set 1.2=3 --set 6.19=false --set 1.2=1" + kAnalyzeMenu + " --out " + Quote(back));
  ASSERT_EQ(r.code, 0) << r.err;
  r = Vireonix("document " + recording + " --set 1.27=1" + kAnalyzeMenu + " --out " + Quote(plain));
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(Files(back), Files(plain));
  // So does a pressure channel left: the pressure line (1 mmHg off) switches off with the change.
  const fs::path pressureBack = dir_ / "pressure-back";
  r = Vireonix("document " + recording +
               " --set 1.27=1 --set 1.34=false --set 2.3=2 --set 2.4=1 --set 2.5=1 --set 2.6=0 --set 2.7=true" +
               " --set 1.1=2 --set 1.1=0" + kAnalyzeMenu + " --out " + Quote(pressureBack));
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(Files(pressureBack), Files(plain));

  // Channels the calibration cannot act on: it is switched off, said, and the analysis is that
  // of the channel without it.
  std::ostringstream smallest;  // the largest volume of channel 5, in litres
  smallest << largest / 100.0 * 1e-6;
  for (const auto& [channel, reason] :
       {std::pair<std::string, std::string>{
            "4", "--set 1.2=4: Can't Apply Calibration: The saline calibration subtracts a "
                 "volume, but the volume channel is in mS."},
        {"5", "--set 1.2=5: Out of Range: The parallel volume (setting 6.18) of 2e-06 L lies "
              "beyond the volumes of the volume channel: it must be smaller in size than their "
              "largest, " + smallest.str() + " L.\n"}}) {
    SCOPED_TRACE(channel);
    const fs::path off = dir_ / ("off-" + channel), plain = dir_ / ("plain-" + channel);
    r = Vireonix("document " + recording + " --set 1.27=1" + saline + " --set 1.2=" + channel +
                 kAnalyzeMenu + " --out " + Quote(off) + " --print-settings");
    EXPECT_NE(r.err.find(reason), std::string::npos) << r.err;
    EXPECT_NE(r.out.find("model 6 setting 19 = false"), std::string::npos) << r.out;
    r = Vireonix("document " + recording + " --set 1.27=1 --set 1.2=" + channel + kAnalyzeMenu +
                 " --out " + Quote(plain));
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(Files(off), Files(plain));
  }
}

// The raw signals with two copies of the conductance as channels 4 and 5.
std::string TwoConductanceCopies() {
  std::istringstream lines(ReadAll(kRaw));
  std::ostringstream text;
  for (std::string line; std::getline(lines, line);) {
    if (line.empty() || line[0] == '#') {
      text << line << '\n';
      continue;
    }
    const std::size_t first = line.find('\t'), second = line.find('\t', first + 1);
    const std::string conductance =
        line.substr(second + 1, line.find('\t', second + 1) - second - 1);
    text << line
         << (line.rfind("Time", 0) == 0 ? "\tMagnitude [V]\tPhase [V]"
                                        : "\t" + conductance + "\t" + conductance)
         << '\n';
  }
  return text.str();
}

// The two-channel calibrations' values: each doubles its channel.
const std::string kTwoChannelSetUp =
    "set-setting 1 0 4\nset-setting 1 1 0\nset-setting 1 2 1\n"
    "set-setting 16 83 0\nset-setting 16 84 0\nset-setting 16 85 1\nset-setting 16 86 2\n"
    "set-setting 15 77 0\nset-setting 15 78 0\nset-setting 15 79 1\nset-setting 15 80 2\n";

// The two-channel roles as the volume and pressure roles: a channel that stops being the magnitude
// or the phase channel (named none, or another channel) gets its own values back, and the
// calibration that left it acts on its new channel.
TEST_F(CalibrationDoors, AChannelLeftByTheTwoChannelRolesGetsItsOwnValuesBack) {
  const fs::path recording = Write("five.txt", TwoConductanceCopies());
  const std::string& setUp = kTwoChannelSetUp;
  // Channel 4 at 3 s of record 1 is 4.095 V: doubled, 8.19 (the magnitude line's unit is mS).
  const struct {
    const char* name;
    std::string lines;
    std::vector<std::string> reads;  // what each read shows, in order
  } cases[] = {
      {"magnitude named none",
       "set-setting 1 82 3\nset-setting 16 88 true\nread 4 1 3\nset-setting 1 82 none\n"
       "expect-setting 16 88 false\nread 4 1 3\n",
       {"shows 8189.99958", "shows 4.09499979"}},
      {"phase named none",
       "set-setting 1 76 4\nset-setting 15 81 true\nread 5 1 3\nset-setting 1 76 none\n"
       "expect-setting 15 81 false\nread 5 1 3\n",
       {"shows 8.18999958", "shows 4.09499979"}},
      {"magnitude moved on, applied again",
       "set-setting 1 82 3\nset-setting 16 88 true\nset-setting 1 82 4\nread 4 1 3\n"
       "set-setting 16 88 true\nread 5 1 3\nread 4 1 3\n",
       {"shows 4.09499979", "shows 8189.99958", "shows 4.09499979"}},
      {"phase moved on, applied again",
       "set-setting 1 76 4\nset-setting 15 81 true\nset-setting 1 76 3\nread 5 1 3\n"
       "set-setting 15 81 true\nread 4 1 3\nread 5 1 3\n",
       {"shows 4.09499979", "shows 8.18999958", "shows 4.09499979"}},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path script = Write("roles.workflow", setUp + c.lines);
    const fs::path out = dir_ / ("roles" + std::to_string(++n));
    const Result r = Vireonix("workflow " + Quote(recording) + " --script " + Quote(script) +
                              " --out " + Quote(out));
    ASSERT_EQ(r.code, 0) << r.err;
    std::istringstream log(ReadAll(out / "workflow.log"));
    std::vector<std::string> shown;
    for (std::string line; std::getline(log, line);)
      if (line.find("  read: ") == 0) shown.push_back(line.substr(line.find(" shows ") + 1));
    EXPECT_EQ(shown, c.reads);
  }
}

// The phase and the magnitude roles on one channel would give it two conversions, one lost: the
// move onto the other role's channel, with both calibrations applied, is refused in the rule's
// words, exit 2, by `workflow` set-setting and `document --set` alike.
TEST_F(CalibrationDoors, ThePhaseAndMagnitudeRolesOnOneChannelAreRefused) {
  const fs::path recording = Write("five.txt", TwoConductanceCopies());
  const std::string applied = kTwoChannelSetUp +
                              "set-setting 1 82 3\nset-setting 16 88 true\n"
                              "set-setting 1 76 4\nset-setting 15 81 true\n";
  const struct {
    const char* write;  // M S V
    std::string words;
  } moves[] = {
      {"1 76 3",
       "model 1 refuses '3' for setting 76 (The phase channel (setting 1.76) and the magnitude "
       "channel (setting 1.82) are the same channel, channel 4.)"},
      {"1 82 4",
       "model 1 refuses '4' for setting 82 (The phase channel (setting 1.76) and the magnitude "
       "channel (setting 1.82) are the same channel, channel 5.)"},
  };
  int n = 0;
  for (const auto& move : moves) {
    SCOPED_TRACE(move.write);
    // A workflow's set-setting stops the script there; the lines before it are what it leaves.
    const fs::path out = dir_ / ("one-channel" + std::to_string(++n));
    const fs::path script = Write("one.workflow", applied + "set-setting " + move.write + "\n");
    Result r = Vireonix("workflow " + Quote(recording) + " --script " + Quote(script) + " --out " +
                        Quote(out));
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.err.find("one.workflow:16: " + move.words), std::string::npos) << r.err;
    // `document --set`: the same words.
    std::string sets;
    std::istringstream lines(applied);
    for (std::string line; std::getline(lines, line);) {
      std::istringstream words(line.substr(std::string("set-setting ").size()));
      std::string m, s, v;
      words >> m >> s >> v;
      sets += " --set " + m + "." + s + "=" + v;
    }
    ASSERT_EQ(Vireonix("document " + Quote(recording) + sets).code, 0);
    std::istringstream w(move.write);
    std::string m, s, v;
    w >> m >> s >> v;
    r = Vireonix("document " + Quote(recording) + sets + " --set " + m + "." + s + "=" + v);
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.err.find("--set " + m + "." + s + "=" + v + ": " + move.words), std::string::npos)
        << r.err;
  }
}

// A refused Apply shows its warning balloon over the page, and it closes at the user's next
// action: the script's next line is that action, so the line closes it and then reaches its
// control, at either DPI: a box typed into, a list chosen from, the page's header clicked.
TEST_F(CalibrationDoors, TheLineAfterARefusedApplyReachesItsControlPastTheBalloon) {
  const fs::path recording = Write("five.txt", TwoConductanceCopies());
  const std::string page = "set-setting 1 0 4\nset-setting 1 1 0\nset-setting 1 2 1\n"
                           "set-setting 1 76 3\nset-setting 1 82 4\nexpand 11\n";
  const struct {
    const char* name;
    const char* refused;  // lines ending in the refused Apply
    const char* next;     // the line after it (its first line), and what shows it took
  } cases[] = {
      {"phase-type", "click 1233\n", "type 1228 \"3\"\nexpect 1228 \"3\"\n"},
      {"magnitude-select", "type 1253 \"5000\"\nclick 1255\n",
       "select 1249 1\nexpect-setting 1 0 4\n"},
      {"header", "click 1233\n", "collapse 11\n"},
  };
  for (const char* dpi : {"96", "144"}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + " at " + dpi + " DPI");
      const std::string id = std::string(c.name) + "-" + dpi;
      const fs::path out = dir_ / id;
      const fs::path script =
          Write(id + ".workflow", page + c.refused + c.next + "png after\n");
      const Result r = Vireonix("workflow " + Quote(recording) + " --script " + Quote(script) +
                                " --out " + Quote(out) + " --dpi " + dpi);
      ASSERT_EQ(r.code, 0) << r.err;
      // The balloon stood there when the line came.
      const std::string log = ReadAll(out / "workflow.log");
      const std::string next(c.next, std::strchr(c.next, '\n'));
      const std::size_t balloon = log.find("  balloon: ");
      ASSERT_NE(balloon, std::string::npos) << log;
      EXPECT_LT(balloon, log.find("\n" + next + "\n")) << log;
      HostTests::KeepPicture(out / "after.png", "vireonix_balloon_" + id);
    }
  }
}

}  // namespace

}  // namespace vireonix_calibration_doors_test
