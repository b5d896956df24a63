// A recording in volts and the same signals in millivolts, through `vireonix workflow` (every
// calibration page of the workflow kinds 1 to 6) and `vireonix document` (the known-volume
// handler): the same settings stored in base units, the same loops.tsv byte for byte, and every
// box of a raw value showing the millivolts where the volts run shows volts (850 where 0.85).
// A volume channel recorded in µL and in mL stores the same litres on the known-volume page.
//
// The copies are made from examples/mouse_lv_raw_signals.txt with its pressure and conductance
// rounded to 1/4096 V: n/4096 V and the same n x 125/512 mV are exact floats, so both files hold
// the same signals and differ only in the prefix their channels are recorded with.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/prefix_letters.h"
#include "host/tests/vireonix_process.h"
#include "platform/base/utf.h"
#include "testsuite/recording_text.h"

// The file's own namespace: its helpers stay out of the other test files of its unity batch.
namespace prefixed_channels_test {

namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string Shortest(double value) {
  char buffer[64];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
  return std::string(buffer, end);
}

// `source` written twice: the columns (from 1, after the time) in `scaled` rounded to
// 1/4096 of their unit, once as they are and once ×1000 with the prefix m in their header
// ("Pressure [V]" becomes "Pressure [mV]"); `divide` instead writes them ÷1000 with the prefix
// swapped for m ("Volume [uL]" becomes "Volume [mL]").
void WriteCopies(const fs::path& source, const std::set<int>& scaled, const fs::path& plain,
                 const fs::path& prefixed, bool divide = false) {
  std::istringstream in(ReadAll(source));
  std::ofstream a(plain, std::ios::binary), b(prefixed, std::ios::binary);
  bool header = false;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') {
      a << line << '\n';
      b << line << '\n';
      continue;
    }
    std::vector<std::string> f = TestSuite::SplitFields(line), g = f;
    for (const int c : scaled) {
      if (!header) {
        const std::size_t open = f[c].find('[');
        g[c] = f[c].substr(0, open + 1) + "m" +
               (divide ? f[c].substr(open + 2) : f[c].substr(open + 1));
        continue;
      }
      const double n = std::round(std::stod(f[c]) * 4096.0);
      f[c] = Shortest(n / 4096.0);
      g[c] = Shortest(divide ? n / 4096.0 / 1000.0 : n * 125.0 / 512.0);
    }
    header = true;
    for (std::size_t i = 0; i < f.size(); ++i) {
      a << (i ? "\t" : "") << f[i];
      b << (i ? "\t" : "") << g[i];
    }
    a << '\n';
    b << '\n';
  }
}

// The script with every {NAME} replaced by its value.
std::string Fill(std::string script, const std::map<std::string, std::string>& values) {
  for (const auto& [name, value] : values)
    for (std::size_t at; (at = script.find("{" + name + "}")) != std::string::npos;)
      script.replace(at, name.size() + 2, value);
  return script;
}

// "  control ID: TEXT" lines of a workflow log, in order.
std::vector<std::pair<int, std::string>> Notes(const std::string& log) {
  std::vector<std::pair<int, std::string>> notes;
  std::istringstream in(log);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("  control ", 0) != 0) continue;
    const std::size_t colon = line.find(':');
    notes.emplace_back(std::stoi(line.substr(10, colon - 10)), line.substr(colon + 2));
  }
  return notes;
}

class PrefixedChannels : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::replace(name.begin(), name.end(), '/', '_');  // a parameterised test's "/kind1"
    dir_ =
        fs::temp_directory_path() / ("cardyx_prefixed_" + std::to_string(::getpid()) + "_" + name);
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Runs the script on the recording into DIR/NAME; the run must succeed (its expect-setting
  // lines hold).
  std::string Workflow(const std::string& script, const fs::path& recording,
                       const std::string& name) {
    const fs::path file = dir_ / (name + ".script");
    std::ofstream(file, std::ios::binary) << script;
    const HostTests::VireonixResult r =
        HostTests::RunVireonix("workflow --script '" + file.string() + "' --out '" +
                                   (dir_ / name).string() + "' '" + recording.string() + "'",
                               dir_);
    EXPECT_EQ(r.code, 0) << name << ": " << r.err;
    return ReadAll(dir_ / name / "workflow.log");
  }

  fs::path dir_;
};

// One script per workflow kind, each calibration page filled from selections of record 1 (the
// calibration levels: pressure 0.85 and 1.8 V, conductance 0 and 4.095 V) or typed, applied,
// then the analysis of record 2. {P1} is the first pressure point typed in the channel's unit
// (the Part's example: 850 typed on a mV channel stores 0.85), {V1} the first volume point
// (1.2 typed on a mV channel stores 0.0012), {M2} a magnitude point (4.095 V). A catheter preset
// stores its raw points as the volts they are on either channel (0.85 V as 0.85, what typing
// 850 on the mV channel stores). Stored base values are checked
// against the levels rounded to 1/4096 V: 0.85 V is 3482/4096 = 0.85009765625, 1.8 V is
// 7373/4096 = 1.800048828125, 4.095 V is 16773/4096 = 4.094970703125.
struct KindCase {
  const char* name;
  std::set<int> rawBoxes;  // the boxes of values in the channel's recorded unit
  const char* script;
};
void PrintTo(const KindCase& c, std::ostream* os) { *os << c.name; }

const char* const kAnalyse =
    "expand 4\nclick 1077\n"
    "expand 7\nselect 1095 0\nselection 2 0 10\nclick 1098\nloops loops.tsv\n";

const KindCase kKinds[] = {
    {"kind1",
     {1079, 1081},
     "select 1070 3\nselect 1005 0\nselect 1006 1\n"
     "expand 2\ntype 1079 \"{P1}\"\nexpect-setting 2 3 0.85\n"
     "selection 1 2.5 3.5 1\nclick 1076\nexpect-setting 2 5 1.800048828125\n"
     "note 1079\nnote 1081\ntype 1078 \"0\"\ntype 1080 \"100\"\nclick 1077\n"
     "expect-setting 2 7 true\n"
     "expand 3\nselection 1 0.5 1.5 2\nclick 1075\nselection 1 2.5 3.5 2\nclick 1076\n"
     "expect-setting 3 8 0\nexpect-setting 3 10 4.094970703125\nnote 1079\nnote 1081\n"
     "select 1106 0\ntype 1107 \"0\"\ntype 1108 \"5\"\nclick 1077\nexpect-setting 3 12 true\n"
     "note 1107\nnote 1108\n"
     "expand 4\nclick 1077\n"
     "expand 5\ntype 1113 \"10\"\ntype 1114 \"0\"\nclick 1077\nexpect-setting 5 17 true\n"
     "note 1113\nnote 1114\n"
     "expand 6\nselection 3 0 6\nclick 1098\nnote 1135\nclick 1134\nselect 1100 0\n"
     "click 1077\nexpect-setting 6 19 true\n"},
    {"kind2",
     {1079, 1081},
     "select 1070 4\nselect 1005 0\nselect 1006 1\n"
     "expand 2\nselection 1 0.5 1.5 1\nclick 1075\nselection 1 2.5 3.5 1\nclick 1076\n"
     "expect-setting 2 3 0.85009765625\nnote 1079\nnote 1081\n"
     "type 1078 \"0\"\ntype 1080 \"100\"\nclick 1077\nexpect-setting 2 7 true\n"
     "expand 9\ntype 1079 \"{V1}\"\nexpect-setting 11 50 0.0012\nnote 1079\n"
     "type 1079 \"0\"\nexpect-setting 11 50 0\n"
     "selection 1 2.5 3.5 2\nclick 1076\nexpect-setting 11 51 4.094970703125\nnote 1081\n"
     "select 1106 0\ntype 1127 \"0\"\ntype 1128 \"50\"\nclick 1077\n"
     "expect-setting 11 54 true\nexpect-setting 11 53 5e-05\nnote 1127\nnote 1128\n"},
    {"kind3",
     {1079, 1081},
     "select 1070 5\nselect 1005 0\nselect 1006 1\n"
     "expand 2\nselection 1 0.5 1.5 1\nclick 1075\nselection 1 2.5 3.5 1\nclick 1076\n"
     "type 1078 \"0\"\ntype 1080 \"100\"\nclick 1077\nexpect-setting 2 7 true\n"
     // The echo loops of record 2's first 5 s: their mean Vmin and Vmax as base values.
     "expand 10\nselect 1108 0\nselection 2 0 5\nclick 1075\nclick 1076\nnote 1079\nnote 1081\n"
     "select 1106 0\ntype 1127 \"13.94\"\ntype 1128 \"56.28\"\nclick 1077\n"
     "expect-setting 14 71 true\nnote 1127\nnote 1128\n"},
    {"kind4",
     {1079, 1081, 1218, 1219, 1246, 1251},
     "select 1070 0\nselect 1005 0\nselect 1006 1\nselect 1213 2\nselect 1212 1\n"
     "expand 11\nselection 1 0.5 1.5\nclick 1075\nclick 1214\nclick 1216\n"
     "selection 1 2.5 3.5\nclick 1076\nclick 1215\nclick 1217\n"
     "expect-setting 2 3 0.85009765625\nexpect-setting 11 51 4.094970703125\n"
     "type 1078 \"0\"\ntype 1080 \"100\"\nclick 1231\nexpect-setting 2 7 true\n"
     "select 1106 0\ntype 1127 \"0\"\ntype 1128 \"50\"\nclick 1232\nexpect-setting 11 54 true\n"
     "type 1228 \"0\"\ntype 1229 \"20\"\nclick 1233\nexpect-setting 15 81 true\n"
     // The magnitude section lies below the pane's frame: its values are typed.
     "type 1246 \"0\"\ntype 1251 \"{M2}\"\nexpect-setting 16 85 4.095\n"
     "select 1249 1\ntype 1248 \"0\"\ntype 1253 \"5\"\n"
     "note 1079\nnote 1081\nnote 1218\nnote 1219\nnote 1220\nnote 1221\nnote 1246\nnote 1251\n"
     "note 1127\nnote 1128\nnote 1248\nnote 1253\n"},
    {"kind5",
     {1079, 1081, 1218, 1219},
     "select 1070 1\nselect 1005 0\nselect 1006 1\n"
     "expand 12\nselection 1 0.5 1.5\nclick 1075\nclick 1214\n"
     "selection 1 2.5 3.5\nclick 1076\nclick 1215\n"
     "expect-setting 2 5 1.800048828125\nexpect-setting 3 10 4.094970703125\n"
     "type 1078 \"0\"\ntype 1080 \"100\"\nclick 1231\nexpect-setting 2 7 true\n"
     "select 1106 1\ntype 1127 \"0\"\ntype 1128 \"5\"\nclick 1232\nexpect-setting 3 12 true\n"
     "expect-setting 3 11 0.005\n"
     "note 1079\nnote 1081\nnote 1218\nnote 1219\nnote 1127\nnote 1128\n"
     "expand 4\nclick 1077\n"
     "expand 5\ntype 1113 \"10\"\ntype 1114 \"0\"\nclick 1077\nexpect-setting 5 17 true\n"},
    {"kind6",
     {1079, 1081, 1218, 1219},
     "select 1070 2\nselect 1005 0\nselect 1006 1\n"
     // Lumivane 2: its pressure and conductance raw points are volts on V and mV alike.
     "expand 12\nselect 1234 1\nexpect-setting 2 3 0.85\nexpect-setting 2 5 1.8\n"
     "expect-setting 3 10 4.095\nexpect-setting 3 11 0.05\n"
     "selection 1 0.5 1.5\nclick 1075\nclick 1214\n"
     "selection 1 2.5 3.5\nclick 1076\nclick 1215\n"
     "expect-setting 2 3 0.85009765625\nexpect-setting 3 10 4.094970703125\n"
     "type 1078 \"0\"\ntype 1080 \"100\"\nclick 1231\nexpect-setting 2 7 true\n"
     "type 1127 \"0\"\ntype 1128 \"5\"\nclick 1232\nexpect-setting 3 12 true\n"
     "note 1079\nnote 1081\nnote 1218\nnote 1219\nnote 1127\nnote 1128\n"
     "expand 13\nselect 1268 1\nexpect 1269 \"30\"\nclick 1267\nexpect-setting 19 91 true\n"},
};

class PrefixedPages : public PrefixedChannels, public ::testing::WithParamInterface<KindCase> {};

TEST_P(PrefixedPages, StoreBaseUnitsShowTheChannelsPrefixAndAnalyseAlike) {
  const fs::path volts = dir_ / "volts.txt", millivolts = dir_ / "millivolts.txt";
  WriteCopies(fs::path(CARDYX_EXAMPLES_DIR) / "mouse_lv_raw_signals.txt", {1, 2}, volts,
              millivolts);
  const KindCase& k = GetParam();
  const std::string script = std::string(k.script) + kAnalyse;
  const std::string v = Workflow(Fill(script, {{"P1", "0.85"}, {"V1", "0.0012"}, {"M2", "4.095"}}),
                                 volts, std::string(k.name) + "-V");
  const std::string mv = Workflow(Fill(script, {{"P1", "850"}, {"V1", "1.2"}, {"M2", "4095"}}),
                                  millivolts, std::string(k.name) + "-mV");
  const std::string loops = ReadAll(dir_ / (std::string(k.name) + "-V") / "loops.tsv");
  EXPECT_GT(loops.size(), 1000u);
  EXPECT_TRUE(loops == ReadAll(dir_ / (std::string(k.name) + "-mV") / "loops.tsv"))
      << "loops.tsv differs";
  const auto shownV = Notes(v), shownMv = Notes(mv);
  ASSERT_EQ(shownV.size(), shownMv.size());
  ASSERT_FALSE(shownV.empty());
  for (std::size_t i = 0; i < shownV.size(); ++i) {
    const auto& [id, text] = shownV[i];
    ASSERT_EQ(shownMv[i].first, id);
    if (k.rawBoxes.count(id) == 0 || text.empty()) {
      EXPECT_EQ(shownMv[i].second, text) << id;
      continue;
    }
    // The same value written with four or five significant digits.
    const double volt = std::stod(text), millivolt = std::stod(shownMv[i].second);
    EXPECT_NEAR(millivolt, 1000.0 * volt, std::max(1e-12, std::abs(volt) * 1000.0 * 1e-3))
        << id << ": " << text << " V against " << shownMv[i].second << " mV";
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, PrefixedPages, ::testing::ValuesIn(kKinds),
                         [](const ::testing::TestParamInfo<KindCase>& info) {
                           return std::string(info.param.name);
                         });

// The saline step after the pages of kind 5 (cuvette line 10 µL/mS) and kind 6 (rho 1.4 ohm m
// over 30 mm: rho x L^2 = 1.26 L/S, that is 126 times 10 µL/mS) on the same signals: the parallel
// volume is fitted on the volume each kind shows and subtracted from it, so every loop's volumes
// of kind 6 are those of kind 5 times 126 (Vmin as SV), and its Vp is 126 times kind 5's (about
// 15.7 µL, so about 1.98 mL).
TEST_F(PrefixedChannels, SalineAfterTheCuvetteAndAfterRhoGivesVolumesInProportion) {
  const fs::path volts = dir_ / "volts.txt", unused = dir_ / "millivolts.txt";
  WriteCopies(fs::path(CARDYX_EXAMPLES_DIR) / "mouse_lv_raw_signals.txt", {1, 2}, volts, unused);
  const std::string saline =
      "expand 6\nselection 3 0 6\nclick 1098\nnote 1135\nclick 1134\nselect 1100 0\n"
      "click 1077\nexpect-setting 6 19 true\n";
  const std::string analyse =
      "expand 7\nselect 1095 0\nselection 2 0 10\nclick 1098\nloops loops.tsv\n";
  const std::string five = std::string(kKinds[4].script) + saline + analyse;
  const std::string six =
      std::string(kKinds[5].script) + "expand 4\nclick 1077\n" + saline + analyse;
  const std::string logs[2] = {Workflow(five, volts, "kind5"), Workflow(six, volts, "kind6")};
  // Vp as the page shows it: "Analyzed: 15.69 µL" and "Analyzed: 1.977 mL".
  double vp[2] = {0, 0};
  for (int k = 0; k < 2; ++k) {
    const auto notes = Notes(logs[k]);
    ASSERT_FALSE(notes.empty());
    const std::string& text = notes.back().second;
    const std::size_t colon = text.find(": ");
    ASSERT_NE(colon, std::string::npos) << text;
    vp[k] =
        std::stod(text.substr(colon + 2)) * (text.find("mL") != std::string::npos ? 1e-3 : 1e-6);
  }
  EXPECT_NEAR(vp[0], 15.7e-6, 0.5e-6);
  EXPECT_NEAR(vp[1] / vp[0], 126.0, 126.0 * 2e-3);  // the shown digits
  // Each loop's Vmin and SV in litres, kind 6 over kind 5.
  struct Table {
    std::vector<double> vmin, sv;
  } tables[2];
  int k = 0;
  for (const char* name : {"kind5", "kind6"}) {
    std::istringstream in(ReadAll(dir_ / name / "loops.tsv"));
    std::string line;
    ASSERT_TRUE(std::getline(in, line));
    const std::vector<std::string> header = TestSuite::SplitFields(line);
    int vminColumn = -1, svColumn = -1;
    double vminScale = 0, svScale = 0;
    for (std::size_t c = 0; c < header.size(); ++c) {
      const double scale = header[c].find("[mL]") != std::string::npos   ? 1e-3
                           : header[c].find("[µL]") != std::string::npos ? 1e-6
                                                                         : 0;
      if (header[c].rfind("Vmin [", 0) == 0) vminColumn = static_cast<int>(c), vminScale = scale;
      if (header[c].rfind("SV [", 0) == 0) svColumn = static_cast<int>(c), svScale = scale;
    }
    ASSERT_GE(vminColumn, 0);
    ASSERT_GE(svColumn, 0);
    ASSERT_GT(vminScale * svScale, 0) << name;
    while (std::getline(in, line)) {
      const std::vector<std::string> f = TestSuite::SplitFields(line);
      tables[k].vmin.push_back(std::stod(f[static_cast<std::size_t>(vminColumn)]) * vminScale);
      tables[k].sv.push_back(std::stod(f[static_cast<std::size_t>(svColumn)]) * svScale);
    }
    ++k;
  }
  ASSERT_GT(tables[0].sv.size(), 50u);
  ASSERT_EQ(tables[0].sv.size(), tables[1].sv.size());
  for (std::size_t i = 0; i < tables[0].sv.size(); ++i) {
    SCOPED_TRACE(i);
    // The fitted Vp's of the two runs agree to the float samples' precision.
    EXPECT_NEAR(tables[1].sv[i] / tables[0].sv[i], 126.0, 126.0 * 1e-4);
    EXPECT_NEAR(tables[1].vmin[i] / tables[0].vmin[i], 126.0, 126.0 * 1e-3);
  }
}

// The command's summary on the volume channel recorded in µL and in mL: V0 (about 1.9 µL, so
// about 0.0019 mL) and Ees keep five significant digits in either unit, and say the same.
TEST_F(PrefixedChannels, TheSummaryKeepsItsDigitsInMicroAndMillilitres) {
  const fs::path micro = dir_ / "micro.txt", milli = dir_ / "milli.txt";
  WriteCopies(fs::path(CARDYX_EXAMPLES_DIR) / "mouse_lv_preload_reduction.txt", {2}, micro, milli,
              true);
  double v0[2] = {0, 0}, ees[2] = {0, 0};
  std::string text[2];
  int i = 0;
  for (const fs::path& recording : {micro, milli}) {
    const HostTests::VireonixResult r = HostTests::RunVireonix(
        "analyze '" + recording.string() + "' --out '" + (dir_ / std::to_string(i)).string() + "'",
        dir_);
    ASSERT_EQ(r.code, 0) << r.err;
    const std::size_t at = r.out.find("ESPVR V0: "), slope = r.out.find("ESPVR slope (Ees): ");
    ASSERT_NE(at, std::string::npos) << r.out;
    ASSERT_NE(slope, std::string::npos) << r.out;
    text[i] = r.out.substr(at, r.out.find('\n', at) - at);
    v0[i] = std::stod(r.out.substr(at + 10));
    ees[i] = std::stod(r.out.substr(slope + 19));
    ++i;
  }
  EXPECT_NE(text[0].find(" \u00B5L"), std::string::npos) << text[0];
  EXPECT_NE(text[1].find(" mL"), std::string::npos) << text[1];
  EXPECT_GT(v0[0], 1.0);
  // Five significant digits each: the two agree to the fifth.
  EXPECT_NEAR(v0[1] * 1000.0, v0[0], v0[0] * 1e-4) << text[1];
  EXPECT_NEAR(ees[1] / 1000.0, ees[0], ees[0] * 1e-4);
}

// The known-volume page with base values typed in the volume channel's own unit: 20 and 50 on a
// channel recorded in µL, 0.02 and 0.05 on the same channel recorded in mL, both 2e-5 and 5e-5 L;
// a stored 3e-5 L shows as 30 in µL and 0.03 in mL.
TEST_F(PrefixedChannels, TheKnownVolumePageStoresLitresFromMicroAndMillilitres) {
  const fs::path micro = dir_ / "micro.txt", milli = dir_ / "milli.txt";
  WriteCopies(fs::path(CARDYX_EXAMPLES_DIR) / "mouse_lv_preload_reduction.txt", {2}, micro, milli,
              true);
  const std::string script =
      "select 1070 5\nselect 1005 0\nselect 1006 1\nexpand 10\nselect 1108 0\n"
      "type 1079 \"{ESV}\"\ntype 1081 \"{EDV}\"\n"
      "expect-setting 14 65 2e-05\nexpect-setting 14 66 5e-05\n"
      "set-setting 14 65 3e-05\nnote 1079\n";
  const std::string inMicro = Workflow(Fill(script, {{"ESV", "20"}, {"EDV", "50"}}), micro, "uL");
  const std::string inMilli =
      Workflow(Fill(script, {{"ESV", "0.02"}, {"EDV", "0.05"}}), milli, "mL");
  EXPECT_EQ(Notes(inMicro), (std::vector<std::pair<int, std::string>>{{1079, "30"}}));
  EXPECT_EQ(Notes(inMilli), (std::vector<std::pair<int, std::string>>{{1079, "0.03"}}));
}

// The known-volume calibration through the document's commands, as a macro gives it: the echo
// loops of a selection (286) on the conductance channel recorded in V and in mV store the same
// base values (the recorded signal in volts, about 2.3 and 5.9 V) and analyse to the same loops.
TEST_F(PrefixedChannels, TheKnownVolumeHandlerStoresVoltsWhateverThePrefix) {
  const fs::path volts = dir_ / "volts.txt", millivolts = dir_ / "millivolts.txt";
  WriteCopies(fs::path(CARDYX_EXAMPLES_DIR) / "mouse_lv_raw_signals.txt", {2}, volts, millivolts);
  std::map<std::string, double> stored[2];
  std::string loops[2];
  int i = 0;
  for (const fs::path& recording : {volts, millivolts}) {
    const fs::path out = dir_ / ("document-" + std::to_string(i));
    const HostTests::VireonixResult r = HostTests::RunVireonix(
        "document '" + recording.string() +
            "' --set 1.0=3 --set 1.2=1 --set 2.3=0.85 --set 2.4=0 --set 2.5=1.8 --set 2.6=100"
            " --set 2.7=true --select 2:0-2:5 --message 286,0 --message 286,1 --set 14.64=uL"
            " --set 14.68=13.94e-6 --set 14.69=56.28e-6 --set 14.71=true --set 1.27=0"
            " --menu 'Cardyx|Analyze^ANALYZE' --print-settings --out '" +
            out.string() + "'",
        dir_);
    ASSERT_EQ(r.code, 0) << r.err;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);)
      for (const char* id : {"65", "66"})
        if (line.rfind(std::string("model 14 setting ") + id + " = ", 0) == 0)
          stored[i][id] = std::stod(line.substr(line.find('=') + 2));
    loops[i] = ReadAll(out / "loops.tsv");
    ++i;
  }
  for (const char* id : {"65", "66"}) {
    ASSERT_EQ(stored[0].count(id), 1u) << id;
    ASSERT_EQ(stored[1].count(id), 1u) << id;
    EXPECT_NEAR(stored[1][id], stored[0][id], std::abs(stored[0][id]) * 1e-13) << id;
  }
  // The loops' mean end-systolic and end-diastolic conductance, in volts.
  EXPECT_GT(stored[0]["65"], 1.0);
  EXPECT_LT(stored[0]["66"], 10.0);
  EXPECT_GT(loops[0].size(), 1000u);
  EXPECT_TRUE(loops[0] == loops[1]) << "loops.tsv differs";
}

// One cuvette line stored in base units (the readings the cuvette view stores are the same on a
// conductance channel in V and in mV): 50/4.095 µL per volt, applied without the workflow on
// the raw conductance channel recorded in V and in mV, analyses to the same loops.
TEST_F(PrefixedChannels, OneStoredCuvetteLineAnalysesAlikeInVoltsAndMillivolts) {
  const fs::path volts = dir_ / "volts.txt", millivolts = dir_ / "millivolts.txt";
  WriteCopies(fs::path(CARDYX_EXAMPLES_DIR) / "mouse_lv_raw_signals.txt", {1, 2}, volts,
              millivolts);
  std::string loops[2];
  int i = 0;
  for (const fs::path& recording : {volts, millivolts}) {
    const fs::path out = dir_ / ("document-" + std::to_string(i));
    const HostTests::VireonixResult r = HostTests::RunVireonix(
        "document '" + recording.string() +
            "' --set 1.34=false --set 1.2=1 --set 2.3=0.85 --set 2.4=0 --set 2.5=1.8"
            " --set 2.6=100 --set 2.7=true --set 5.15=" +
            Shortest(50e-6 / 4.095) +
            " --set 5.16=0 --set 5.17=true --select 2:0-2:10 --set 1.27=0"
            " --menu 'Cardyx|Analyze^ANALYZE' --out '" +
            out.string() + "'",
        dir_);
    ASSERT_EQ(r.code, 0) << r.err;
    loops[i++] = ReadAll(out / "loops.tsv");
  }
  EXPECT_GT(loops[0].size(), 1000u);
  EXPECT_NE(loops[0].find("[\u00B5L]"), std::string::npos);
  EXPECT_TRUE(loops[0] == loops[1]) << "loops.tsv differs";
}

// The cuvette line's unit (setting 33 of model 5) in µL, mL and L: the volumes come out in that
// unit and the volume columns say so, so that every loop's volumes are the same physical volumes
// (50/4.095 µL per volt of conductance, less a parallel volume of 5 µL from the saline stage) and
// the ESPVR the same physical slope.
TEST_F(PrefixedChannels, TheCuvetteUnitIsTheVolumesUnitInMicroMilliAndLitres) {
  const fs::path volts = dir_ / "volts.txt", unused = dir_ / "millivolts.txt";
  WriteCopies(fs::path(CARDYX_EXAMPLES_DIR) / "mouse_lv_raw_signals.txt", {1, 2}, volts, unused);
  struct Unit {
    const char* setting;
    const char* label;
    double litres;
  };
  const Unit units[] = {{"uL", "\u00B5L", 1e-6}, {"mL", "mL", 1e-3}, {"L", "L", 1.0}};
  std::vector<std::vector<double>> vmin, sv;
  std::vector<double> slope;
  for (const Unit& u : units) {
    SCOPED_TRACE(u.setting);
    const fs::path out = dir_ / (std::string("cuvette-") + u.setting);
    const HostTests::VireonixResult r = HostTests::RunVireonix(
        "document '" + volts.string() +
            "' --set 1.34=false --set 1.2=1 --set 2.3=0.85 --set 2.4=0 --set 2.5=1.8"
            " --set 2.6=100 --set 2.7=true --set 5.33=" + u.setting + " --set 5.15=" +
            Shortest(50e-6 / 4.095) +
            " --set 5.16=0 --set 5.17=true --set 6.18=5e-6 --set 6.19=true"
            " --select 2:0-2:10 --set 1.27=0 --menu 'Cardyx|Analyze^ANALYZE' --out '" +
            out.string() + "'",
        dir_);
    ASSERT_EQ(r.code, 0) << r.err;
    std::istringstream in(ReadAll(out / "loops.tsv"));
    std::string line;
    ASSERT_TRUE(std::getline(in, line));
    const std::vector<std::string> header = TestSuite::SplitFields(line);
    const auto column = [&](const std::string& name) {
      const auto it = std::find(header.begin(), header.end(), name);
      return it == header.end() ? std::size_t{0} : static_cast<std::size_t>(it - header.begin());
    };
    const std::size_t vminAt = column(std::string("Vmin [") + u.label + "]"),
                      svAt = column(std::string("SV [") + u.label + "]");
    ASSERT_GT(vminAt, 0u) << line;
    ASSERT_GT(svAt, 0u) << line;
    vmin.emplace_back();
    sv.emplace_back();
    while (std::getline(in, line)) {
      const std::vector<std::string> f = TestSuite::SplitFields(line);
      vmin.back().push_back(std::stod(f[vminAt]) * u.litres);
      sv.back().push_back(std::stod(f[svAt]) * u.litres);
    }
    const std::string relations = ReadAll(out / "relations.txt");
    const std::string slopeLabel = std::string(" [mmHg/") + u.label + "]";
    const std::size_t at = relations.find("ESPVR linear: ");
    ASSERT_NE(at, std::string::npos);
    const std::size_t value = relations.find("slope=", at);
    ASSERT_NE(value, std::string::npos);
    EXPECT_EQ(relations.compare(relations.find(' ', value), slopeLabel.size(), slopeLabel), 0)
        << relations.substr(at, 120);
    slope.push_back(std::stod(relations.substr(value + 6)) / u.litres);  // mmHg per litre
  }
  ASSERT_GT(sv[0].size(), 50u);
  for (std::size_t k = 1; k < 3; ++k) {
    ASSERT_EQ(sv[k].size(), sv[0].size());
    for (std::size_t i = 0; i < sv[0].size(); ++i) {
      EXPECT_NEAR(sv[k][i], sv[0][i], 1e-6 * sv[0][i]) << units[k].setting << " loop " << i;
      EXPECT_NEAR(vmin[k][i], vmin[0][i], 1e-6 * std::abs(vmin[0][i]))
          << units[k].setting << " loop " << i;
    }
    EXPECT_NEAR(slope[k], slope[0], 1e-6 * std::abs(slope[0])) << units[k].setting;
  }
  // The volumes are those of the line: a raw mouse ventricle of some tens of microlitres.
  EXPECT_GT(sv[0][0], 5e-6);
  EXPECT_LT(sv[0][0], 100e-6);
}

// The same cuvette line in mL through its other doors and orders: the unit set after the line
// was applied by its settings, the line applied by its command (270, in micro-units) before and
// after the unit, and a document saved with it and reopened; then the unit changed back to µL on
// the reopened document. Each gives the loops of the line in µL, in mL or µL as labelled.
TEST_F(PrefixedChannels, TheCuvetteUnitHoldsThroughEveryDoorAndOrder) {
  const fs::path volts = dir_ / "volts.txt", unused = dir_ / "millivolts.txt";
  WriteCopies(fs::path(CARDYX_EXAMPLES_DIR) / "mouse_lv_raw_signals.txt", {1, 2}, volts, unused);
  const std::string setup =
      " --set 1.34=false --set 1.2=1 --set 2.3=0.85 --set 2.4=0 --set 2.5=1.8 --set 2.6=100"
      " --set 2.7=true";
  const std::string line = " --set 5.15=" + Shortest(50e-6 / 4.095) + " --set 5.16=0";
  const std::string message = " --message 270," + Shortest(50.0 / 4.095) + ",0";
  const std::string analyse = " --select 2:0-2:10 --set 1.27=0 --menu 'Cardyx|Analyze^ANALYZE'";
  const fs::path saved = dir_ / "cuvette-ml.vxdoc";
  // The stroke volumes as labelled ("SV [mL]" or "SV [µL]") and their values in litres.
  const auto strokeVolumes = [&](const std::string& arguments, const std::string& input,
                                 const std::string& label) {
    const fs::path out = dir_ / "doors";
    fs::remove_all(out);
    const HostTests::VireonixResult r = HostTests::RunVireonix(
        "document '" + input + "'" + arguments + analyse + " --out '" + out.string() + "'", dir_);
    EXPECT_EQ(r.code, 0) << r.err;
    std::istringstream in(ReadAll(out / "loops.tsv"));
    std::string text;
    std::getline(in, text);
    const std::vector<std::string> header = TestSuite::SplitFields(text);
    const auto at = std::find(header.begin(), header.end(), "SV [" + label + "]");
    EXPECT_NE(at, header.end()) << arguments << ": " << text;
    std::vector<double> sv;
    if (at == header.end()) return sv;
    const double litres = label == "mL" ? 1e-3 : 1e-6;
    while (std::getline(in, text))
      sv.push_back(std::stod(TestSuite::SplitFields(text)[at - header.begin()]) * litres);
    return sv;
  };
  const std::vector<double> want =
      strokeVolumes(setup + line + " --set 5.17=true", volts.string(), "\u00B5L");
  ASSERT_GT(want.size(), 50u);
  const auto expectSame = [&](const std::vector<double>& got, const std::string& what) {
    ASSERT_EQ(got.size(), want.size()) << what;
    for (std::size_t i = 0; i < want.size(); ++i)
      EXPECT_NEAR(got[i], want[i], 1e-6 * want[i]) << what << " loop " << i;
  };
  expectSame(strokeVolumes(setup + line + " --set 5.17=true --set 5.33=mL", volts.string(), "mL"),
             "unit after the settings");
  expectSame(strokeVolumes(setup + " --set 5.33=mL" + message, volts.string(), "mL"),
             "unit before the command");
  expectSame(strokeVolumes(setup + message + " --set 5.33=mL", volts.string(), "mL"),
             "unit after the command");
  const HostTests::VireonixResult save = HostTests::RunVireonix(
      "document '" + volts.string() + "'" + setup + message + " --set 5.33=mL --save '" +
          saved.string() + "'",
      dir_);
  ASSERT_EQ(save.code, 0) << save.err;
  expectSame(strokeVolumes("", saved.string(), "mL"), "saved and reopened");
  expectSame(strokeVolumes(" --set 5.33=uL", saved.string(), "\u00B5L"),
             "reopened and set back to microlitres");
}

// An admittance set-up whose volume channel is its magnitude channel (the set-up check accepts
// it): the volume line (4.095 V is 150 µL) and the magnitude line (4.095 V is 5 mS) applied in
// either order analyse to the same loops in µL, and both stay applied.
TEST_F(PrefixedChannels, AVolumeChannelThatIsTheMagnitudeChannelAnalysesAlikeInEitherOrder) {
  const std::string setup =
      " --set 1.0=4 --set 1.1=0 --set 1.2=1 --set 1.82=1 --set 2.3=0.85 --set 2.4=0"
      " --set 2.5=1.8 --set 2.6=100 --set 2.7=true";
  const std::string volume =
      " --set 11.49=uL --set 11.50=0 --set 11.51=4.095 --set 11.52=0 --set 11.53=150e-6"
      " --set 11.54=true";
  const std::string magnitude =
      " --set 16.83=0 --set 16.84=0 --set 16.85=4.095 --set 16.86=0.005 --set 16.87=mS"
      " --set 16.88=true";
  std::string loops[2];
  for (int i = 0; i < 2; ++i) {
    const fs::path out = dir_ / ("order-" + std::to_string(i));
    const HostTests::VireonixResult r = HostTests::RunVireonix(
        "document '" + (fs::path(CARDYX_EXAMPLES_DIR) / "mouse_lv_raw_signals.txt").string() +
            "'" + setup + (i == 0 ? volume + magnitude : magnitude + volume) +
            " --select 2:0-2:10 --set 1.27=0 --menu 'Cardyx|Analyze^ANALYZE' --print-settings"
            " --out '" + out.string() + "'",
        dir_);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("model 11 setting 54 = true"), std::string::npos) << i;
    EXPECT_NE(r.out.find("model 16 setting 88 = true"), std::string::npos) << i;
    loops[i] = ReadAll(out / "loops.tsv");
  }
  EXPECT_GT(loops[0].size(), 1000u);
  EXPECT_NE(loops[0].find("SV [\u00B5L]"), std::string::npos);
  EXPECT_TRUE(loops[0] == loops[1]) << "loops.tsv differs";
}

// The parallel volume of the analysed loops (281) on a volume channel recorded in µL and in mL,
// without a conversion: the list and setting 18 hold litres either way (a few microlitres here).
TEST_F(PrefixedChannels, TheAnalysedParallelVolumeIsStoredInLitresWhateverThePrefix) {
  const fs::path micro = dir_ / "micro.txt", milli = dir_ / "milli.txt";
  WriteCopies(fs::path(CARDYX_EXAMPLES_DIR) / "mouse_lv_preload_reduction.txt", {2}, micro, milli,
              true);
  double vp[2] = {0, 0};
  int i = 0;
  for (const fs::path& recording : {micro, milli}) {
    const HostTests::VireonixResult r = HostTests::RunVireonix(
        "document '" + recording.string() +
            "' --select 1:10-1:16 --set 1.27=0 --menu 'Cardyx|Analyze^ANALYZE' --message 281"
            " --print-settings",
        dir_);
    ASSERT_EQ(r.code, 0) << r.err;
    const std::size_t at = r.out.find("model 6 setting 18 = ");
    ASSERT_NE(at, std::string::npos) << r.out;
    vp[i++] = std::stod(r.out.substr(at + 21));
  }
  EXPECT_GT(vp[0], 1e-7);
  EXPECT_LT(vp[0], 1e-4);
  // The mL copy's samples are the µL ones ÷ 1000 rounded to floats.
  EXPECT_NEAR(vp[1], vp[0], vp[0] * 1e-5);
}

// `source` with the header text `from` replaced by `to` (the samples as they are).
void WriteRenamed(const fs::path& source, const std::string& from, const std::string& to,
                  const fs::path& out) {
  std::string text = ReadAll(source);
  const std::size_t at = text.find(from);
  ASSERT_NE(at, std::string::npos) << from;
  text.replace(at, from.size(), to);
  std::ofstream(out, std::ios::binary) << text;
}

// The number in column `column` (from 0) of the first loop of a loops.tsv, and its header.
std::pair<std::string, double> FirstLoop(const std::string& tsv, int column) {
  std::istringstream in(tsv);
  std::string header, row;
  std::getline(in, header);
  std::getline(in, row);
  const std::vector<std::string> h = TestSuite::SplitFields(header),
                                 r = TestSuite::SplitFields(row);
  if (static_cast<int>(h.size()) <= column || static_cast<int>(r.size()) <= column) return {"", 0};
  return {h[column], std::stod(r[column])};
}

double Power10(int exponent) {
  double p = 1.0;
  for (int k = 0; k < std::abs(exponent); ++k) p *= 10.0;
  return exponent < 0 ? 1.0 / p : p;
}

// Every written prefix letter (the micro sign, the ASCII u and the Greek mu among them) means the
// same in a recording's header as in a unit setting: the same numbers under "[xS]" give volumes
// 10^exponent of those under "[S]", and the cuvette unit set as "xL" shows them under the held
// letter, scaled by the same exponent.
TEST_F(PrefixedChannels, EveryPrefixLetterReadsAlikeInAHeaderAndASetting) {
  const std::string settings =
      " --set 1.34=false --set 1.0=1 --set 1.2=1 --set 2.3=0.85 --set 2.4=0 --set 2.5=1.8"
      " --set 2.6=100 --set 2.7=true --set 5.15=2 --set 5.16=0 --set 5.17=true --set 1.27=1";
  const auto analyse = [&](const std::string& header, const std::string& unit,
                           const std::string& name) {
    const fs::path recording = dir_ / (name + ".txt");
    WriteRenamed(fs::path(CARDYX_EXAMPLES_DIR) / "mouse_lv_raw_signals.txt", "Conductance [V]",
                 "Conductance [" + header + "]", recording);
    const HostTests::VireonixResult r = HostTests::RunVireonix(
        "document '" + recording.string() + "'" + settings + " --set '5.33=" + unit +
            "' --menu 'Cardyx|Analyze^ANALYZE' --out '" + (dir_ / name).string() + "'",
        dir_);
    EXPECT_EQ(r.code, 0) << name << ": " << r.err;
    return FirstLoop(ReadAll(dir_ / name / "loops.tsv"), 7);  // Vmax
  };
  const auto base = analyse("S", "mL", "base");
  ASSERT_EQ(base.first, "Vmax [mL]");
  ASSERT_GT(base.second, 1.0);
  int rows = 0;
  for (const WrittenPrefixLetter& p : kWrittenPrefixLetters) {
    const std::string written = Utf16ToUtf8(std::u16string(1, p.written));
    const std::string held = Utf16ToUtf8(std::u16string(1, p.held));
    SCOPED_TRACE(written);
    const auto header = analyse(written + "S", "mL", "h" + std::to_string(rows));
    EXPECT_EQ(header.first, "Vmax [mL]");
    // The channel's samples are floats converted through the prefix, so at the far ends of
    // the table (femto, pico) the loops' edges move by a sample; a prefix read wrongly is a
    // factor of 1000 or more.
    EXPECT_NEAR(header.second, base.second * Power10(p.exponent),
                base.second * Power10(p.exponent) * 0.05);
    const auto setting = analyse("S", written + "L", "s" + std::to_string(rows));
    EXPECT_EQ(setting.first, "Vmax [" + held + "L]");
    // mL to the prefix's litres: ×10^-3, ÷10^exponent.
    const double expected = base.second * 1e-3 / Power10(p.exponent);
    EXPECT_NEAR(setting.second, expected, expected * 1e-6);
    ++rows;
  }
  EXPECT_EQ(rows, 11);  // a f p n, three micro forms, m k M G
}

// A volume channel recorded in µL under each written micro form is a volume in litres to the
// saline calibration's parallel volume: the same litres as under "[uL]".
TEST_F(PrefixedChannels, AVolumeChannelInEveryMicroFormGivesTheSameParallelVolume) {
  double vp[3] = {0, 0, 0};
  int i = 0;
  for (const char* micro : {"uL", "\u00B5L", "\u03BCL"}) {
    SCOPED_TRACE(micro);
    const fs::path recording = dir_ / ("v" + std::to_string(i) + ".txt");
    WriteRenamed(fs::path(CARDYX_EXAMPLES_DIR) / "mouse_lv_preload_reduction.txt", "[uL]",
                 std::string("[") + micro + "]", recording);
    const HostTests::VireonixResult r = HostTests::RunVireonix(
        "document '" + recording.string() +
            "' --select 1:10-1:16 --set 1.27=0 --menu 'Cardyx|Analyze^ANALYZE' --message 281"
            " --print-settings",
        dir_);
    ASSERT_EQ(r.code, 0) << r.err;
    const std::size_t at = r.out.find("model 6 setting 18 = ");
    ASSERT_NE(at, std::string::npos) << r.out;
    vp[i++] = std::stod(r.out.substr(at + 21));
  }
  EXPECT_GT(vp[0], 1e-7);
  EXPECT_LT(vp[0], 1e-4);
  EXPECT_EQ(vp[1], vp[0]);
  EXPECT_EQ(vp[2], vp[0]);
}

}  // namespace

}  // namespace prefixed_channels_test
