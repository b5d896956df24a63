// Values taken from the host's selection give the same document whatever the face: every
// value-from-selection command through `vireonix run` and through `vireonix document --message`
// stores the mean of its channel over the selection (checked against means computed here from the
// recording's text), and the commands a guided workflow session sent, replayed through both,
// give the same settings. A command that cannot act (no selection, a selection across records,
// no channel chosen) is refused with its reason; a calibration that its apply check switches off
// again is said so on stderr.
#include <gtest/gtest.h>
#include <unistd.h>

#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "host/tests/vireonix_process.h"

// The file's own namespace: its helpers and using-directives stay out of the other test files
// compiled with it in one unity batch.
namespace vireonix_selection_values_test {

namespace {

namespace fs = std::filesystem;

const std::string kRaw = CARDYX_EXAMPLES_DIR "/mouse_lv_raw_signals.txt";

std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string Q(const std::string& s) { return "'" + s + "'"; }

// The mean of channel `channel` (0-based) of record 1 of the raw recording over the samples from
// `from` to `to` seconds (the end's sample not included), summed as floats in double: read from
// the text here, independently of the host's reader.
double RecordOneMean(int channel, double from, double to) {
  std::ifstream in(kRaw);
  std::string line;
  bool header = false;
  double sum = 0;
  long count = 0;
  const long first = std::lround(from * 1000), last = std::lround(to * 1000);
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') {
      if (line.rfind("#record", 0) == 0 && header) break;  // record 1 ends
      continue;
    }
    if (!header) {
      header = true;
      continue;
    }
    std::istringstream fields(line);
    std::string field;
    std::vector<std::string> values;
    while (std::getline(fields, field, '\t')) values.push_back(field);
    const long tick = std::lround(std::stod(values[0]) * 1000);
    if (tick < first || tick >= last) continue;
    float v = 0;
    std::from_chars(values[1 + channel].data(),
                    values[1 + channel].data() + values[1 + channel].size(), v);
    sum += static_cast<double>(v);
    ++count;
  }
  return sum / static_cast<double>(count);
}

// "model M setting S = V" lines of --print-settings, by "M.S".
std::map<std::string, std::string> Settings(const std::string& printed) {
  std::map<std::string, std::string> settings;
  std::istringstream lines(printed);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::string model, m, setting, s, equals;
    if (!(words >> model >> m >> setting >> s >> equals) || model != "model") continue;
    std::string value;
    std::getline(words, value);
    if (!value.empty() && value[0] == ' ') value.erase(0, 1);
    settings[m + "." + s] = value;
  }
  return settings;
}

double Number(const std::string& text) {
  double v = NAN;
  std::from_chars(text.data(), text.data() + text.size(), v);
  return v;
}

class SelectionValues : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = fs::temp_directory_path() /
           ("vireonix-selection-" + std::string(info->name()) + "-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  HostTests::VireonixResult Vireonix(const std::string& arguments) {
    return HostTests::RunVireonix(arguments, dir_);
  }
  fs::path Write(const std::string& name, const std::string& text) {
    std::ofstream(dir_ / name, std::ios::binary) << text;
    return dir_ / name;
  }
  // A document file of the raw recording whose set-up names a channel for every calibration:
  // pressure 0, volume (conductance) and magnitude 1 (as an admittance set-up carries the volume
  // on its magnitude channel), phase 2; the analysis region is the selection, as `run --select`
  // sets it.
  fs::path BaseDocument() {
    const fs::path base = dir_ / "base.vxdoc";
    const auto r = Vireonix("document " + Q(kRaw) +
                            " --set 1.1=0 --set 1.2=1 --set 1.76=2 --set 1.82=1 --set 1.27=0 "
                            "--save " +
                            Q(base.string()));
    EXPECT_EQ(r.code, 0) << r.err;
    return base;
  }
  std::map<std::string, std::string> PrintedSettings(const fs::path& document) {
    const auto r = Vireonix("document " + Q(document.string()) + " --print-settings");
    EXPECT_EQ(r.code, 0) << r.err;
    return Settings(r.out);
  }

  fs::path dir_;
};

struct Command {
  int number;
  const char* name;
  int channel;                 // of the recording, 0-based
  double toBase;               // the channel's unit in its base unit (the points are stored so)
  const char *first, *second;  // "model.setting" of points 0 and 1
};
// Pressure and conductance (magnitude here too) are recorded in V, the ECG (phase here) in mV.
const Command kCommands[] = {
    {273, "SetCardyxPressureValueFromSel", 0, 1, "2.3", "2.5"},
    {274, "SetCardyxConductanceValueFromSel", 1, 1, "3.8", "3.10"},
    {283, "SetCardyxVolumeValueFromSel", 1, 1, "11.50", "11.51"},
    {288, "SetCardyxPhaseValueFromSel", 2, 1e-3, "15.77", "15.79"},
    {289, "SetCardyxMagnitudeValueFromSel", 1, 1, "16.83", "16.85"},
};

// Each command's point 0 from a selection over the first calibration level, point 1 from one
// over the second, through `run` (two macros, the settings carried by --save-settings and
// --settings) and through `document` (two --message runs on saved documents): the same settings,
// and the values are the channels' means over the selections.
TEST_F(SelectionValues, EveryCommandStoresTheSelectionsMeanThroughRunAndDocument) {
  const fs::path base = BaseDocument();
  std::string firstMacro, secondMacro, firstMessages, secondMessages;
  for (const Command& c : kCommands) {
    firstMacro += std::string("Doc.") + c.name + "(0)\n";
    secondMacro += std::string("Doc.") + c.name + "(1)\n";
    firstMessages += " --message " + std::to_string(c.number) + ",0";
    secondMessages += " --message " + std::to_string(c.number) + ",1";
  }
  const fs::path m1 = Write("first.macro", firstMacro), m2 = Write("second.macro", secondMacro);
  const fs::path run1 = dir_ / "run1.vxdoc", run2 = dir_ / "run2.vxdoc";
  auto r = Vireonix("run " + Q(m1.string()) + " " + Q(kRaw) + " --settings " + Q(base.string()) +
                    " --select 1:0.5-1:1.5 --out " + Q((dir_ / "o1").string()) +
                    " --save-settings " + Q(run1.string()));
  ASSERT_EQ(r.code, 0) << r.err;
  // No analysis was run: said on stderr, the settings written all the same.
  const std::string noAnalysis =
      "vireonix run: no analysis at the end (none was run, or it was cleared): no loops.tsv or "
      "relations.txt written\n";
  EXPECT_EQ(r.err, noAnalysis);
  EXPECT_NE(r.out.find("(5 statements, 5 commands delivered)"), std::string::npos) << r.out;
  r = Vireonix("run " + Q(m2.string()) + " " + Q(kRaw) + " --settings " + Q(run1.string()) +
               " --select 1:2.5-1:3.5 --out " + Q((dir_ / "o2").string()) + " --save-settings " +
               Q(run2.string()));
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err, noAnalysis);

  const fs::path doc1 = dir_ / "doc1.vxdoc", doc2 = dir_ / "doc2.vxdoc";
  r = Vireonix("document " + Q(base.string()) + " --select 1:0.5-1:1.5" + firstMessages +
               " --save " + Q(doc1.string()));
  ASSERT_EQ(r.code, 0) << r.err;
  r = Vireonix("document " + Q(doc1.string()) + " --select 1:2.5-1:3.5" + secondMessages +
               " --save " + Q(doc2.string()));
  ASSERT_EQ(r.code, 0) << r.err;

  const auto viaRun = PrintedSettings(run2), viaDocument = PrintedSettings(doc2);
  EXPECT_EQ(viaRun, viaDocument);
  for (const Command& c : kCommands) {
    SCOPED_TRACE(c.name);
    const double low = RecordOneMean(c.channel, 0.5, 1.5);
    const double high = RecordOneMean(c.channel, 2.5, 3.5);
    ASSERT_EQ(viaRun.count(c.first), 1u);
    ASSERT_EQ(viaRun.count(c.second), 1u);
    // A channel in its base unit gives the floats' mean to the sum's rounding; the host turns
    // each mV sample into a float in V first (a rounding of 6e-8 of each at most).
    const double relative = c.toBase == 1 ? 1e-9 : 1e-7;
    EXPECT_NEAR(Number(viaRun.at(c.first)), low * c.toBase, relative * std::fabs(low * c.toBase));
    EXPECT_NEAR(Number(viaRun.at(c.second)), high * c.toBase,
                relative * std::fabs(high * c.toBase));
  }
  // The calibration levels of the raw recording (its comment): 0.85 V and 1.8 V of pressure,
  // 0 V and 4.095 V of conductance.
  EXPECT_NEAR(Number(viaRun.at("2.3")), 0.85, 1e-6);
  EXPECT_NEAR(Number(viaRun.at("2.5")), 1.8, 1e-6);
  EXPECT_NEAR(Number(viaRun.at("3.10")), 4.095, 1e-6);
}

// The commands a workflow session sends when the user takes the pressure and conductance points
// from selections (its log names them with their arguments), replayed with the same selections
// through `run` and through `document`, store what the session stored.
TEST_F(SelectionValues, ARecordedWorkflowSessionReplaysTheSameThroughRunAndDocument) {
  const double p0 = RecordOneMean(0, 0.5, 1.5), p1 = RecordOneMean(0, 2.5, 3.5);
  const double c0 = RecordOneMean(1, 0.5, 1.5), c1 = RecordOneMean(1, 2.5, 3.5);
  const auto text = [](double v) {
    std::ostringstream s;
    s.precision(17);
    s << v;
    return s.str();
  };
  const fs::path script =
      Write("points.workflow",
            "select 1070 3\nselect 1005 0\nselect 1006 1\n"
            "expand 2\nselection 1 0.5 1.5 1\nclick 1075\nselection 1 2.5 3.5 1\nclick 1076\n"
            "expect-setting 2 3 " +
                text(p0) + "\nexpect-setting 2 5 " + text(p1) + "\n" +
                "expand 3\nselection 1 0.5 1.5 2\nclick 1075\nselection 1 2.5 3.5 2\nclick 1076\n"
                "expect-setting 3 8 " +
                text(c0) + "\nexpect-setting 3 10 " + text(c1) + "\n");
  auto r = Vireonix("workflow " + Q(kRaw) + " --script " + Q(script.string()) + " --out " +
                    Q((dir_ / "session").string()));
  ASSERT_EQ(r.code, 0) << r.err;
  // The session's commands, in the order sent, under the selection that was up.
  const std::string log = ReadAll(dir_ / "session" / "workflow.log");
  std::vector<std::pair<std::string, std::string>> sent;  // {selection, "NAME(ARG)"}
  std::string selection;
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);) {
    const std::size_t at = line.find("selection 1 ");
    if (at != std::string::npos && line.find(": ") != std::string::npos) {
      std::istringstream words(line.substr(at + 12));
      std::string from, to;
      words >> from >> to;
      selection = "1:" + from + "-1:" + to;
    }
    const std::size_t command = line.find("command Set");
    if (command != std::string::npos && line.find("ValueFromSel") != std::string::npos)
      sent.emplace_back(selection, line.substr(command + 8));
  }
  ASSERT_EQ(sent.size(), 4u) << log;

  const fs::path base = BaseDocument();
  fs::path runDoc = base, documentDoc = base;
  for (std::size_t i = 0; i < sent.size(); ++i) {
    const auto& [where, call] = sent[i];
    // "SetCardyxPressureValueFromSel (0x…) bytes HEX": the name and its point (the payload's
    // last little-endian int32, after its data kind), as the log gives them.
    const std::string name = call.substr(0, call.find(' '));
    ASSERT_EQ(call.find(" bytes "), call.size() - 7 - 16) << call;
    const std::string point = call.substr(call.size() - 8) == "01000000" ? "1" : "0";
    SCOPED_TRACE(call);
    const fs::path macro =
        Write("step" + std::to_string(i) + ".macro", "Doc." + name + "(" + point + ")\n");
    const fs::path nextRun = dir_ / ("run" + std::to_string(i) + ".vxdoc");
    r = Vireonix("run " + Q(macro.string()) + " " + Q(kRaw) + " --settings " + Q(runDoc.string()) +
                 " --select " + where + " --out " + Q((dir_ / ("o" + std::to_string(i))).string()) +
                 " --save-settings " + Q(nextRun.string()));
    ASSERT_EQ(r.code, 0) << r.err;
    runDoc = nextRun;
    const int number = name == "SetCardyxPressureValueFromSel" ? 273 : 274;
    const fs::path nextDocument = dir_ / ("doc" + std::to_string(i) + ".vxdoc");
    r = Vireonix("document " + Q(documentDoc.string()) + " --select " + where + " --message " +
                 std::to_string(number) + "," + point + " --save " + Q(nextDocument.string()));
    ASSERT_EQ(r.code, 0) << r.err;
    documentDoc = nextDocument;
  }
  const auto viaRun = PrintedSettings(runDoc), viaDocument = PrintedSettings(documentDoc);
  EXPECT_EQ(viaRun, viaDocument);
  EXPECT_NEAR(Number(viaRun.at("2.3")), p0, 1e-9 * std::fabs(p0));
  EXPECT_NEAR(Number(viaRun.at("2.5")), p1, 1e-9 * std::fabs(p1));
  EXPECT_NEAR(Number(viaRun.at("3.8")), c0, 1e-12);
  EXPECT_NEAR(Number(viaRun.at("3.10")), c1, 1e-9 * std::fabs(c1));
}

// A value-from-selection command that cannot act is refused in both faces with exit 1 and its
// reason, before anything is written.
TEST_F(SelectionValues, ACommandThatCannotActIsRefusedWithItsReason) {
  const fs::path base = BaseDocument();
  struct Case {
    const char* what;
    std::string name;
    int number, point;
    bool onBase;         // the base document (every channel chosen), else the bare recording
    std::string select;  // the --select option, if any
    std::string reason;
  };
  const std::vector<Case> cases = {
      {"no selection", "SetCardyxVolumeValueFromSel", 283, 0, true, "",
       "it takes its value from the selection, and there is no selection"},
      {"across records", "SetCardyxPressureValueFromSel", 273, 1, true, "--select 1:3.5-2:0.5",
       "it takes its value from the selection, which must lie in one record; it runs from "
       "record 1 to record 2"},
      {"no channel chosen", "SetCardyxPhaseValueFromSel", 288, 0, false, "--select 1:0.5-1:1.5",
       "it takes its value from the phase channel over the selection, and no phase channel of "
       "the recording is chosen (setting 1.76 is none)"},
      {"no cuvette view", "AddSelToCardyxCuvetteCalibration", 256, -1, true, "--select 1:0.5-1:1.5",
       "it puts the selection into the table of the Cuvette Calibration view, and no such view "
       "is open"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string point = c.point < 0 ? std::string() : std::to_string(c.point);
    const fs::path macro = Write("refused.macro", "Doc." + c.name + "(" + point + ")\n");
    const fs::path out = dir_ / "refused-out", record = dir_ / "refused-record.macro";
    auto r = Vireonix("run " + Q(macro.string()) + " " + Q(kRaw) +
                      (c.onBase ? " --settings " + Q(base.string()) : std::string()) + " " +
                      c.select + " --out " + Q(out.string()) + " --record " + Q(record.string()));
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "vireonix run: " + macro.string() + ":1: " + c.name +
                         " cannot act: " + c.reason + "\n");
    EXPECT_FALSE(fs::exists(out));
    EXPECT_FALSE(fs::exists(record));
    const std::string message = std::to_string(c.number) + (point.empty() ? "" : "," + point);
    r = Vireonix("document " + Q(c.onBase ? base.string() : kRaw) + " " + c.select + " --message " +
                 message);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "vireonix document: --message " + message + ": " + c.name +
                         " cannot act: " + c.reason + "\n");
  }
  // With the Cuvette Calibration view opened from the menu the cuvette command acts.
  const auto r =
      Vireonix("document " + Q(base.string()) +
               " --select 1:0.5-1:1.5 --menu 'Cardyx^EXTENSION|CardyxCuvette^CALIBRATIONS'"
               " --message 256");
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("message 256: handled\n"), std::string::npos) << r.out;
}

// A saline or cuvette calibration whose apply check refuses it (the guided small-mammal workflow
// without its earlier steps) is refused in the check's words, exit 2, nothing changed: by a
// command in `run` and `document --message` (before it is sent), and its flag written true
// through `--set` or set-setting.
TEST_F(SelectionValues, ACalibrationsApplyCheckRefusesItsApplyAtEveryDoor) {
  // A volume channel in litres, which a saline calibration needs.
  std::string text = "Time [s]\tPressure [mmHg]\tVolume [uL]\n";
  for (int i = 0; i < 50; ++i)
    text += std::to_string(i * 0.001) + "\t" + std::to_string(10 + i % 7) + "\t" +
            std::to_string(20 + i % 5) + "\n";
  const fs::path recording = Write("litres.txt", text);
  const fs::path small = dir_ / "small.vxdoc";
  auto r =
      Vireonix("document " + Q(recording.string()) + " --set 1.0=1 --save " + Q(small.string()));
  ASSERT_EQ(r.code, 0) << r.err;
  // The macro's and the script's names hold control characters: escaped on stderr. The macro
  // stops at its first line, the second never sent.
  const fs::path macro = Write("apply\x1b[2J\n.macro",
                               "Doc.ApplyCardyxCuvetteCalibration(2.5, 0.5)\n"
                               "Doc.ApplyCardyxSalineCalibration(0.002)\n");
  r = Vireonix("run " + Q(macro.string()) + " " + Q(recording.string()) + " --settings " +
               Q(small.string()) + " --out " + Q((dir_ / "out").string()));
  EXPECT_EQ(r.code, 2) << r.err;
  const std::string macroText = (dir_ / "apply\\u001B[2J\\n.macro").string();
  EXPECT_EQ(r.err, "vireonix run: " + macroText +
                       ":1: ApplyCardyxCuvetteCalibration: model 5 refuses 'true' for setting 17 "
                       "(Complete the conductance calibration step before applying cuvette "
                       "calibration.)\n");
  EXPECT_FALSE(fs::exists(dir_ / "out" / "loops.tsv"));
  r = Vireonix("document " + Q(small.string()) + " --message 262,0.002 --print-settings");
  EXPECT_EQ(r.code, 2) << r.err;
  EXPECT_EQ(r.err,
            "vireonix document: --message 262,0.002: ApplyCardyxSalineCalibration: model 6 "
            "refuses 'true' for setting 19 (Complete the cuvette calibration step before "
            "applying saline calibration.)\n");
  EXPECT_EQ(r.out, "");

  // A workflow script that switches the saline calibration on by its setting.
  const fs::path script = Write("apply\x07\xff.workflow",
                                "set-setting 1 0 1\nset-setting 6 18 0.002\nset-setting 6 19 true\n"
                                "expect-setting 6 19 false\n");
  // Its flag written true is refused by the apply rule's earlier step in the same words, exit 2,
  // as a value its rule refuses.
  r = Vireonix("workflow " + Q(recording.string()) + " --script " + Q(script.string()) + " --out " +
               Q((dir_ / "session").string()));
  EXPECT_EQ(r.code, 2) << r.err;
  EXPECT_EQ(r.err, (dir_ / "apply\\u0007\\xFF.workflow").string() +
                       ":3: model 6 refuses 'true' for setting 19 (Complete the cuvette "
                       "calibration step before applying saline calibration.)\n");
  // The same writes through document --set: refused in the same words.
  r = Vireonix("document " + Q(recording.string()) +
               " --set 1.0=1 --set 6.18=0.002 --set 6.19=true --print-settings");
  EXPECT_EQ(r.code, 2) << r.err;
  EXPECT_EQ(r.err,
            "vireonix document: --set 6.19=true: model 6 refuses 'true' for setting 19 (Complete "
            "the cuvette calibration step before applying saline calibration.) (see vireonix "
            "document --help)\n");
  EXPECT_EQ(r.out, "");
  // A calibration switched off by its flag written false is not said to be switched off by its
  // check, through either door.
  r = Vireonix("document " + Q(recording.string()) + " --set 2.7=false --set 6.19=false");
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  r = Vireonix("workflow " + Q(recording.string()) + " --script " +
               Q(Write("off.workflow", "set-setting 2 7 false\nset-setting 6 19 false\n").string()) +
               " --out " + Q((dir_ / "off").string()));
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err, "");
}

}  // namespace

}  // namespace vireonix_selection_values_test
