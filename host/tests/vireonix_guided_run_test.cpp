// The guided run of the bundled raw-signal recording through `vireonix workflow`: the commands
// the pages send and their arguments, the calibrated pressure against the generator's truth, one
// picture per step with the done marks of the applied steps, and a run that repeats byte for byte
// well within a minute; the recording calibrated by the truth's constants analyses to the truth's
// loops. The run's parallel volume and the volumes that depend on it are checked against what
// the saline line's end-systole rule gives on the generator's beats (see there why that is not
// the truth's 15 uL).
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "host/tests/vireonix_process.h"
#include "host/workflow_script.h"
#include "platform/images/image_codecs.h"
#include "testsuite/pvgen/pv_generator.h"
#include "testsuite/recording_text.h"

// The file's own namespace: its helpers and using-directives stay out of the other test files
// compiled with it in one unity batch.
namespace vireonix_guided_run_test {

namespace {

namespace fs = std::filesystem;

const std::string kExamples = CARDYX_EXAMPLES_DIR;

std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> Split(const std::string& line, char separator) {
  return TestSuite::SplitFields(line, separator);
}

// The generator's truth: its constants by name and each beat's row by column name.
struct Truth {
  std::map<std::string, double> constants;
  std::vector<std::map<std::string, double>> beats;
  double Constant(const std::string& name) const { return constants.at(name); }
};

Truth ReadTruth() {
  Truth truth;
  std::istringstream in(ReadAll(kExamples + "/mouse_lv_raw_signals.truth.txt"));
  std::vector<std::string> columns;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    const std::vector<std::string> f = Split(line, '\t');
    if (f[0] == "record") {
      columns = f;
    } else if (columns.empty()) {
      truth.constants[f[0]] = std::stod(f[1]);
    } else {
      std::map<std::string, double> beat;
      for (std::size_t i = 0; i < f.size() && i < columns.size(); ++i)
        beat[columns[i]] = std::stod(f[i]);
      truth.beats.push_back(beat);
    }
  }
  return truth;
}

// Sample `index` of channel `channel` (1-based) in record `record` (1-based) of the bundled
// recording, read from its text.
double RecordedSample(int record, int index, int channel) {
  std::istringstream in(ReadAll(kExamples + "/mouse_lv_raw_signals.txt"));
  int current = 1, seen = 0;
  bool header = false;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("#record", 0) == 0) {
      ++current;
      seen = 0;
      continue;
    }
    if (line.empty() || line[0] == '#') continue;
    if (!header) {
      header = true;
      continue;
    }
    if (current == record && seen++ == index) return std::stod(Split(line, '\t').at(channel));
  }
  return std::nan("");
}

// ---- the two commands that write into the log ----------------------------------------------

TEST(WorkflowScriptLogCommands, NoteAndReadTakeTheirArguments) {
  const auto commands = Vireonix::ParseWorkflowScript("note 1135\nread 1 2 0.25 # comment\n");
  ASSERT_EQ(commands.size(), 2u);
  EXPECT_EQ(commands[0].op, Vireonix::WorkflowOp::kNote);
  EXPECT_EQ(commands[0].numbers, (std::vector<int>{1135}));
  EXPECT_EQ(commands[1].op, Vireonix::WorkflowOp::kRead);
  EXPECT_EQ(commands[1].numbers, (std::vector<int>{1, 2}));
  EXPECT_EQ(commands[1].seconds, (std::vector<double>{0.25}));
  const struct {
    const char* text;
    const char* reason;
  } bad[] = {{"note\n", "missing ID"},
             {"read 1 2\n", "missing TIME"},
             {"read 0 1 0.5\n", "CHANNEL takes a channel number from 1, not \"0\""},
             {"read 1 1 -0.5\n", "not a number of seconds"},
             {"note 5 6\n", "more than the command takes"}};
  for (const auto& c : bad) {
    try {
      Vireonix::ParseWorkflowScript(c.text);
      ADD_FAILURE() << c.text << ": no error";
    } catch (const Vireonix::WorkflowScriptError& e) {
      EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << c.text << e.what();
    }
  }
}

TEST(WorkflowScriptLogCommands, ReadOutsideTheRecordingStopsAtItsLine) {
  const fs::path dir =
      fs::temp_directory_path() / ("vireonix_guided_read_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  // Record 1 holds 4 s at 1 kHz: its last sample is at 3.999 s.
  // A channel, record or time the recording does not hold is refused as `selection` and
  // `--select` refuse them (exit 2); a control the page has not got fails the line (exit 1).
  const struct {
    const char* line;
    const char* error;
    int code;
  } cases[] = {{"read 4 1 0.5", "2: channel 4 does not exist: the recording has 3 channels\n", 2},
               {"read 1 4 0.5", "2: record 4 does not exist: the recording has 3 records\n", 2},
               {"read 1 1 4", "2: record 1 has no sample at 4 s\n", 2},
               {"note 4321", "2: no control 4321 on the open page or the pane\n", 1}};
  for (const auto& c : cases) {
    const fs::path script = dir / "script.txt";
    std::ofstream(script, std::ios::binary) << "read 1 1 3.999\n" << c.line << "\n";
    const HostTests::VireonixResult r =
        HostTests::RunVireonix("workflow '" + kExamples + "/mouse_lv_raw_signals.txt' --script '" +
                                   script.string() + "' --out '" + (dir / "out").string() + "'",
                               dir);
    EXPECT_EQ(r.code, c.code) << c.line;
    EXPECT_EQ(r.err, script.string() + ":" + c.error);
    // The line before ran: the uncalibrated channel shows its stored volts.
    EXPECT_NE(
        ReadAll(dir / "out" / "workflow.log")
            .find("read: channel 1 record 1 sample 3999: stored 1.79999995 shows 1.79999995\n"),
        std::string::npos);
  }
  fs::remove_all(dir);
}

// ---- the guided run ---------------------------------------------------------------------------

// The run's steps in the order of the small-mammal workflow's panels, with their pictures.
struct Step {
  int id;
  const char* picture;
  bool applied;  // the step's done mark is due once it has been worked through
};
const Step kSteps[] = {{1, "step-01-setup", true},       {2, "step-02-pressure", true},
                       {3, "step-03-conductance", true}, {4, "step-04-sampling", true},
                       {5, "step-05-cuvette", true},     {6, "step-06-saline", true},
                       {8, "step-08-alpha", false},      {7, "step-07-analysis", false}};

// The generator's raw-signal parameters without pressure and volume noise.
Cardyx::PvGen::RawParameters NoiseFree() {
  Cardyx::PvGen::RawParameters p;
  p.model.pressureNoise = p.model.volumeNoise = 0;
  return p;
}

class GuidedRun : public ::testing::Test {
 protected:
  // Runs 1 and 2: the bundled recording; run 3: the same recording generated without pressure
  // and volume noise.
  static void SetUpTestSuite() {
    dir_ = new fs::path(fs::temp_directory_path() /
                        ("vireonix_guided_run_" + std::to_string(::getpid())));
    fs::remove_all(*dir_);
    fs::create_directories(*dir_);
    const Cardyx::PvGen::RawParameters noiseFree = NoiseFree();
    std::ofstream(*dir_ / "noise_free.txt", std::ios::binary)
        << Cardyx::PvGen::FormatRawRecording(noiseFree, Cardyx::PvGen::GenerateRaw(noiseFree));
    for (int i = 0; i < 3; ++i) {
      const std::string recording =
          i < 2 ? kExamples + "/mouse_lv_raw_signals.txt" : (*dir_ / "noise_free.txt").string();
      const auto start = std::chrono::steady_clock::now();
      results_[i] = HostTests::RunVireonix("workflow '" + recording + "' --script '" + kExamples +
                                               "/mouse_lv_guided_run.workflow' --out '" +
                                               Out(i).string() + "'",
                                           *dir_);
      seconds_[i] = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
  }
  static void TearDownTestSuite() {
    for (const Step& step : kSteps)
      HostTests::KeepPicture(Out(0) / (std::string(step.picture) + ".png"),
                             "vireonix_guided_run_" + std::string(step.picture));
    fs::remove_all(*dir_);
    delete dir_;
  }
  static fs::path Out(int run) { return *dir_ / ("run" + std::to_string(run + 1)); }
  static std::string Log() { return ReadAll(Out(0) / "workflow.log"); }

  static fs::path* dir_;
  static HostTests::VireonixResult results_[3];
  static double seconds_[3];
};
fs::path* GuidedRun::dir_ = nullptr;
HostTests::VireonixResult GuidedRun::results_[3];
double GuidedRun::seconds_[3] = {0, 0, 0};

// The position of `text` in `log` at or after `from`, failing the test when it is not there.
std::size_t FindAfter(const std::string& log, const std::string& text, std::size_t from) {
  const std::size_t at = log.find(text, from);
  EXPECT_NE(at, std::string::npos) << "missing after offset " << from << ": " << text;
  return at == std::string::npos ? from : at;
}

double LittleEndianDouble(const std::string& hex, std::size_t byte) {
  std::uint8_t bytes[8];
  for (int i = 0; i < 8; ++i)
    bytes[i] = static_cast<std::uint8_t>(std::stoi(hex.substr((byte + i) * 2, 2), nullptr, 16));
  double value = 0;
  std::memcpy(&value, bytes, 8);
  return value;
}

TEST_F(GuidedRun, TheCalibrationCommandsComeInOrderWithTheirArguments) {
  ASSERT_EQ(results_[0].code, 0) << results_[0].err;
  EXPECT_EQ(results_[0].err, "");
  const std::string log = Log();
  // Each command's data: the data kind (2: one int32, 0x33: two doubles), then the arguments.
  std::size_t at = 0;
  for (const char* point : {"00000000", "01000000"})
    at = FindAfter(log,
                   std::string("command SetCardyxPressureValueFromSel (0x10A0111) bytes 02000000") +
                       point + "\n",
                   at);
  for (const char* point : {"00000000", "01000000"})
    at = FindAfter(
        log,
        std::string("command SetCardyxConductanceValueFromSel (0x10A0112) bytes 02000000") + point +
            "\n",
        at);
  const std::string cuvette = "command ApplyCardyxCuvetteCalibration (0x10A010E) bytes ";
  at = FindAfter(log, cuvette, at);
  const std::string bytes =
      log.substr(at + cuvette.size(), log.find('\n', at) - at - cuvette.size());
  ASSERT_EQ(bytes.size(), 40u) << bytes;
  EXPECT_EQ(bytes.substr(0, 8), "33000000");
  // The command takes the slope in uL per siemens and the intercept in uL: the truth's cuvette
  // line of 10 uL/mS is 10,000 uL/S.
  const Truth truth = ReadTruth();
  EXPECT_NEAR(LittleEndianDouble(bytes, 4), truth.Constant("cuvetteSlopeUlPerMs") * 1000, 1e-6);
  EXPECT_NEAR(LittleEndianDouble(bytes, 12), truth.Constant("cuvetteInterceptUl"), 1e-9);
  // The bolus analysed on record 3, then the baseline on record 2.
  at = FindAfter(log, "selection 3 0 6\n", at);
  at = FindAfter(log, "command AnalyzeCardyxNow (0x10A0101)", at);
  at = FindAfter(log, "selection 2 0 10\n", at);
  FindAfter(log, "command AnalyzeCardyxNow (0x10A0101)", at);
}

TEST_F(GuidedRun, ThePressureChannelReadsTheTruthOnceCalibrated) {
  ASSERT_EQ(results_[0].code, 0) << results_[0].err;
  const Truth truth = ReadTruth();
  const std::string log = Log();
  int reads = 0;
  for (std::size_t at = log.find("read: channel 1 record 2 sample "); at != std::string::npos;
       at = log.find("read: channel 1 record 2 sample ", at + 1)) {
    const std::string line = log.substr(at, log.find('\n', at) - at);
    int sample = -1;
    double stored = 0, shown = 0;
    ASSERT_EQ(std::sscanf(line.c_str(), "read: channel 1 record 2 sample %d: stored %lf shows %lf",
                          &sample, &stored, &shown),
              3)
        << line;
    // The transducer of the truth: u = offset + gain x P.
    const double volts = RecordedSample(2, sample, 1);
    const double pressure =
        (volts - truth.Constant("pressureOffsetV")) / truth.Constant("pressureGainVPerMmHg");
    EXPECT_NEAR(shown, pressure, 0.5) << line;
    ++reads;
  }
  EXPECT_EQ(reads, 2) << log;
}

TEST_F(GuidedRun, EveryStepHasAPictureWithTheDoneMarksOfTheStepsBefore) {
  ASSERT_EQ(results_[0].code, 0) << results_[0].err;
  // Panel headers are 32 pixels apart from y = 47, their marks centred at x = 16; the open panel
  // is the last of the ones above its page. A done mark is green (40, 150, 60).
  const std::uint32_t green = 0xFF28963C;
  for (std::size_t k = 0; k < std::size(kSteps); ++k) {
    const std::string bytes = ReadAll(Out(0) / (std::string(kSteps[k].picture) + ".png"));
    const auto picture = img::DecodePng(std::span<const std::uint8_t>(
        reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    ASSERT_TRUE(picture) << kSteps[k].picture;
    EXPECT_EQ(picture->width, 280);
    EXPECT_EQ(picture->height, 640);
    for (std::size_t j = 0; j < k; ++j) {
      const bool marked = picture->At(16, 47 + 32 * static_cast<int>(j)) == green;
      EXPECT_EQ(marked, kSteps[j].applied)
          << kSteps[k].picture << ": the mark of step " << kSteps[j].id;
    }
  }
}

// The minute is a bound on a run that hangs or loops, with time its only witness: a run takes
// about half a second on a quiet machine (a few under the sanitizers), so a minute holds on any
// load.
TEST_F(GuidedRun, RunsTwiceToTheSameBytesWithinAMinute) {
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(results_[i].code, 0) << results_[i].err;
    EXPECT_LT(seconds_[i], 60.0);
  }
  std::vector<std::string> files = {"loops.tsv", "workflow.log"};
  for (const Step& step : kSteps) files.push_back(std::string(step.picture) + ".png");
  for (const std::string& name : files) {
    const std::string first = ReadAll(Out(0) / name);
    EXPECT_FALSE(first.empty()) << name;
    EXPECT_TRUE(first == ReadAll(Out(1) / name)) << name;
  }
}

// Mean end-diastolic and end-systolic volume and peak pressure of the rows of a loop table (or
// of the truth's beats) in `record`, and their count.
struct LoopMeans {
  int count = 0;
  double edv = 0, esv = 0, pmax = 0;
};

LoopMeans TruthMeans(const Truth& truth, int record) {
  LoopMeans m;
  for (const auto& beat : truth.beats) {
    if (beat.at("record") != record) continue;
    m.edv += beat.at("EDV"), m.esv += beat.at("ESV"), m.pmax += beat.at("Pmax");
    ++m.count;
  }
  if (m.count > 0) m.edv /= m.count, m.esv /= m.count, m.pmax /= m.count;
  return m;
}

LoopMeans TableMeans(const fs::path& loopsTsv, int record) {
  std::istringstream loops(ReadAll(loopsTsv));
  std::string line;
  std::getline(loops, line);
  const std::vector<std::string> columns = Split(line, '\t');
  // A column by its name, without its unit ("Ved [uL]").
  auto column = [&](const std::string& name) {
    return static_cast<std::size_t>(
        std::find_if(columns.begin(), columns.end(),
                     [&](const std::string& c) { return c.substr(0, c.find(" [")) == name; }) -
        columns.begin());
  };
  LoopMeans m;
  while (std::getline(loops, line)) {
    const std::vector<std::string> f = Split(line, '\t');
    if (f.at(column("Record")) != std::to_string(record)) continue;
    m.edv += std::stod(f.at(column("Ved")));
    m.esv += std::stod(f.at(column("Ves")));
    m.pmax += std::stod(f.at(column("Pmax")));
    ++m.count;
  }
  if (m.count > 0) m.edv /= m.count, m.esv /= m.count, m.pmax /= m.count;
  return m;
}

void ExpectMatchesTruth(const LoopMeans& found, const LoopMeans& truth) {
  ASSERT_EQ(found.count, truth.count);
  EXPECT_NEAR(found.edv, truth.edv, 0.03 * truth.edv);
  EXPECT_NEAR(found.esv, truth.esv, 0.03 * truth.esv);
  EXPECT_NEAR(found.pmax, truth.pmax, 1.0);
}

// The raw signals turned into pressure and volume by the truth's own instrument constants (the
// calibrations the guided run makes) analyse to the truth's loops: the recording and its truth
// agree for the module's analysis.
TEST(GuidedRunRecording, CalibratedByTheTruthItAnalysesToTheTruthsLoops) {
  const Truth truth = ReadTruth();
  const fs::path dir =
      fs::temp_directory_path() / ("vireonix_guided_truth_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  std::istringstream in(ReadAll(kExamples + "/mouse_lv_raw_signals.txt"));
  const std::string calibrated = TestSuite::ReRecord(
      in, "Time [s]\tPressure [mmHg]\tVolume [uL]\tECG [mV]",
      [&](const std::vector<std::string>& f) {
        const double pressure = (std::stod(f[1]) - truth.Constant("pressureOffsetV")) /
                                truth.Constant("pressureGainVPerMmHg");
        const double conductance = truth.Constant("conductanceFullScaleMs") * std::stod(f[2]) /
                                   truth.Constant("conductanceFullScaleV");
        const double volume = truth.Constant("cuvetteSlopeUlPerMs") * conductance +
                              truth.Constant("cuvetteInterceptUl") - truth.Constant("Vp");
        return std::pair{pressure, volume};
      });
  std::ofstream(dir / "calibrated.txt", std::ios::binary) << calibrated;
  const HostTests::VireonixResult r = HostTests::RunVireonix(
      "analyze '" + (dir / "calibrated.txt").string() + "' --out '" + (dir / "out").string() + "'",
      dir);
  ASSERT_EQ(r.code, 0) << r.err;
  ExpectMatchesTruth(TableMeans(dir / "out" / "loops.tsv", 2), TruthMeans(truth, 2));
  fs::remove_all(dir);
}

// The baseline's loops against the beats of record 2, and the saline step's done mark: the
// calibrated channels reach the analysis in mmHg and microlitres, and the loops table shows them
// so. The mean end-systolic volume is checked with the parallel volume below.
TEST_F(GuidedRun, TheBaselineLoopsMatchTheTruth) {
  ASSERT_EQ(results_[0].code, 0) << results_[0].err;
  const Truth truth = ReadTruth();
  const std::string log = Log();
  std::size_t at = FindAfter(log, "selection 3 0 6\n", 0);
  at = FindAfter(log, "command AnalyzeCardyxNow (0x10A0101)", at);
  at = FindAfter(log, "control 1135: Analyzed: ", at);
  at = FindAfter(log, "command AddAnalyzedParallelConductance (0x10A0119)", at);
  at = FindAfter(log, "command ApplyCardyxSalineCalibration (0x10A0106)", at);
  at = FindAfter(log, "selection 2 0 10\n", at);
  FindAfter(log, "command AnalyzeCardyxNow (0x10A0101)", at);

  const LoopMeans found = TableMeans(Out(0) / "loops.tsv", 2);
  const LoopMeans expected = TruthMeans(truth, 2);
  ASSERT_EQ(found.count, expected.count);
  EXPECT_NEAR(found.edv, expected.edv, 0.03 * expected.edv);
  EXPECT_NEAR(found.pmax, expected.pmax, 1.0);
  // The saline step is done in the pictures after it (its header the sixth, y = 47 + 5 x 32).
  for (const char* name : {"step-08-alpha", "step-07-analysis"}) {
    const std::string bytes = ReadAll(Out(0) / (std::string(name) + ".png"));
    const auto picture = img::DecodePng(std::span<const std::uint8_t>(
        reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    ASSERT_TRUE(picture) << name;
    EXPECT_EQ(picture->At(16, 47 + 5 * 32), 0xFF28963Cu) << name;
  }
}

// The saline line as its end-systole rule draws it, computed here from the generator's bolus
// beats (record 3): each beat from its onset (end-diastole) to the next onset, its end-systolic
// point at the largest P/V of the measured volume sigma x V + Vp, read back from the raw signals
// through the truth's instrument constants; Ves regressed on Ved over the beats and met with
// Ves = Ved. That rule reads Vp high: V includes Vp, so the largest P/V falls a little before the
// end of ejection, by an amount that moves with sigma, and the line tilts (16.02 uL for 15 without
// noise, 15.69 uL on the bundled recording).
double SalineRuleVp(const Cardyx::PvGen::RawParameters& p) {
  const Cardyx::PvGen::RawRecording raw = Cardyx::PvGen::GenerateRaw(p);
  const Cardyx::PvGen::RawRecord& bolus = raw.records[2];
  const double dt = raw.sampleIntervalS, period = 60.0 / p.model.heartRateBpm;
  auto pressure = [&](std::size_t i) {
    return (static_cast<double>(bolus.pressureV[i]) - p.pressureOffsetV) / p.pressureGainVPerMmHg;
  };
  auto volume = [&](std::size_t i) {
    const double ms = p.conductanceFullScaleMs * static_cast<double>(bolus.conductanceV[i]) /
                      p.conductanceFullScaleV;
    return p.cuvetteSlopeUlPerMs * ms + p.cuvetteInterceptUl;
  };
  double sx = 0, sy = 0, sxx = 0, sxy = 0;
  int n = 0;
  for (const Cardyx::PvGen::BeatTruth& beat : bolus.beats) {
    const auto first = static_cast<std::size_t>(std::llround(beat.onsetS / dt));
    const auto end = std::min(static_cast<std::size_t>(std::llround((beat.onsetS + period) / dt)),
                              bolus.pressureV.size());
    std::size_t es = first;
    for (std::size_t i = first; i < end; ++i)
      if (pressure(i) / volume(i) > pressure(es) / volume(es)) es = i;
    const double ved = volume(first), ves = volume(es);
    sx += ved, sy += ves, sxx += ved * ved, sxy += ved * ves;
    ++n;
  }
  const double slope = (n * sxy - sx * sy) / (n * sxx - sx * sx);
  const double intercept = (sy - slope * sx) / n;
  return intercept / (1 - slope);
}

// The run's Vp as the saline page shows it ("Analyzed: 15.691 µL").
double AnalysedVp(const std::string& log) {
  const std::size_t note = log.find("control 1135: Analyzed: ");
  if (note == std::string::npos) return std::nan("");
  return std::stod(log.substr(note + std::strlen("control 1135: Analyzed: ")));
}

// The run's Vp within 1 % of what the rule gives on the same beats, and record 2's mean volumes
// within 1 % of the truth's lowered by that Vp's excess over the truth's 15 uL.
void ExpectTheRulesVp(const fs::path& out, const Cardyx::PvGen::RawParameters& generated,
                      const Truth& truth) {
  const double expected = SalineRuleVp(generated);
  const double vp = AnalysedVp(ReadAll(out / "workflow.log"));
  EXPECT_NEAR(vp, expected, 0.01 * expected);
  const double shift = expected - truth.Constant("Vp");
  const LoopMeans found = TableMeans(out / "loops.tsv", 2);
  const LoopMeans beats = TruthMeans(truth, 2);
  ASSERT_EQ(found.count, beats.count);
  EXPECT_NEAR(found.edv, beats.edv - shift, 0.01 * (beats.edv - shift));
  EXPECT_NEAR(found.esv, beats.esv - shift, 0.01 * (beats.esv - shift));
}

// The noise-free recording: the module's Vp and record 2's volumes against the rule on the
// generator's noise-free beats.
TEST_F(GuidedRun, TheParallelVolumeIsTheSalineRulesOnTheNoiseFreeBeats) {
  ASSERT_EQ(results_[2].code, 0) << results_[2].err;
  ExpectTheRulesVp(Out(2), NoiseFree(), ReadTruth());
}

// The bundled recording: the same against the rule on its own beats, noise included (the noise
// moves the rule's Vp by a third of a microlitre, more than 1 % of it).
TEST_F(GuidedRun, TheParallelVolumeIsTheSalineRulesOnTheBundledBeats) {
  ASSERT_EQ(results_[0].code, 0) << results_[0].err;
  ExpectTheRulesVp(Out(0), Cardyx::PvGen::RawParameters(), ReadTruth());
}

}  // namespace

}  // namespace vireonix_guided_run_test
