// A calibration is marked applied only while the values it is built from are there, whichever
// door wrote it: an apply its check refuses (a value not filled in, an earlier step of the
// guided workflow not complete) is refused at every door in the check's words, exit 2, nothing
// changed; `document --set` and `workflow`'s set-setting switch a calibration off whose point is
// cleared while applied, and say so in one line; a calibration whose channel moved is switched
// off with a line too. The channel then
// shows its own values. A document file holding such a flag (written by hand into its settings
// stream) reopens as saved, and the analysis that would use it is refused with the reason.
// Generated from the table of calibration models with an applied flag.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "host/document_file.h"
#include "host/tests/vireonix_process.h"

// The file's own namespace: its helpers and using-directives stay out of the other test files
// compiled with it in one unity batch.
namespace vireonix_applied_flags_test {

namespace {

namespace fs = std::filesystem;
using HostTests::RunVireonix;
using Result = HostTests::VireonixResult;

// One calibration model with an applied flag: the set-up under which it applies (a workflow kind
// whose earlier steps it finds complete), its values, the one cleared, the channel move that
// switches it off and the lines that move gives, and, for a calibration of one channel by two
// points, the channel and its line (shown = slope × stored + offset).
struct Case {
  const char* name;
  int model, flag;
  std::vector<std::string> setUp, values;
  std::string cleared, moved;
  std::string missing;                 // the apply check's words for a value not filled in
  std::vector<std::string> movedLines;  // what the move says, in order
  int channel;                          // the calibrated channel (from 1)
  double slope, offset;                 // its two-point line; slope 0: not checked
};

const std::string kChannels[] = {"1.1=0", "1.2=1", "1.76=2", "1.82=3"};

std::vector<std::string> Kind(int kind, std::vector<std::string> more = {}) {
  std::vector<std::string> writes = {"1.0=" + std::to_string(kind)};
  for (const std::string& c : kChannels) writes.push_back(c);
  for (std::string& m : more) writes.push_back(std::move(m));
  return writes;
}

std::string Off(const char* name, int model) {
  return std::string("the ") + name + " calibration (model " + std::to_string(model) +
         ") is switched off";
}

const std::vector<Case>& Cases() {
  static const std::vector<Case> cases = {
      {"pressure", 2, 7, Kind(3), {"2.3=1", "2.4=0", "2.5=2", "2.6=100"}, "2.6", "1.1=4",
       "Fill in all the pressure calibration boxes before applying.",
       {Off("pressure", 2) + " by the change of setting 1.1"}, 1, 100.0, -100.0},
      {"conductance", 3, 12, Kind(1), {"3.8=0", "3.9=0", "3.10=1", "3.11=0.005"}, "3.11",
       "1.2=4", "Fill in all the conductance calibration boxes before applying.",
       {Off("conductance", 3) + " by the change of setting 1.2"}, 2, 0.0, 0.0},
      {"cuvette", 5, 17,
       Kind(1, {"3.8=0", "3.9=0", "3.10=1", "3.11=0.005", "3.12=true"}), {"5.15=0.01", "5.16=0"},
       "5.16", "1.2=4", "Fill in all the cuvette calibration boxes before applying.",
       {Off("conductance", 3) + " by the change of setting 1.2",
        Off("cuvette", 5) + " by the change of setting 1.2"},
       2, 0.0, 0.0},
      {"saline", 6, 19, Kind(5), {"6.18=1e-6"}, "6.18", "1.0=6",
       "Enter a value for parallel conductance before applying.",
       {Off("saline", 6) + " by the change of setting 1.0"}, 2, 0.0, 0.0},
      {"alpha", 10, 43, Kind(2), {"10.42=1.25"}, "10.42", "1.2=4",
       "Fill in all the alpha calibration boxes before applying.",
       {Off("alpha", 10) + " by the change of setting 1.2"}, 2, 0.0, 0.0},
      {"volume", 11, 54, Kind(2), {"11.50=0", "11.51=1", "11.52=0", "11.53=1e-4"}, "11.53",
       "1.2=4", "Fill in all the volume calibration boxes before applying.",
       {Off("volume", 11) + " by the change of setting 1.2"}, 2, 0.0, 0.0},
      {"known-volume", 14, 71, Kind(3), {"14.65=1e-5", "14.66=2e-5", "14.68=1.2e-5",
                                         "14.69=2.5e-5"},
       "14.69", "1.2=4", "Fill in all the volume calibration boxes before applying.",
       {Off("known-volume", 14) + " by the change of setting 1.2"}, 2, 0.0, 0.0},
      {"phase", 15, 81, Kind(4), {"15.77=0", "15.78=0", "15.79=1", "15.80=10"}, "15.80",
       "1.76=4", "Fill in all the phase calibration boxes before applying.",
       {Off("phase", 15) + " by the change of setting 1.76"}, 3, 10.0, 0.0},
      // Calibrated points in S, shown in mS.
      {"magnitude", 16, 88, Kind(4), {"16.83=0", "16.84=0", "16.85=1", "16.86=0.005"}, "16.86",
       "1.82=4", "Fill in all the magnitude calibration boxes before applying.",
       {Off("magnitude", 16) + " by the change of setting 1.82"}, 4, 5.0, 0.0},
      {"rho", 19, 91, Kind(6), {"19.89=0.005", "19.90=1"}, "19.90", "1.1=4",
       "Fill in all the Rho calibration boxes before applying.",
       {Off("rho", 19) + " by the change of setting 1.1"}, 2, 0.0, 0.0},
  };
  return cases;
}

std::string Flag(const Case& c) {
  return std::to_string(c.model) + "." + std::to_string(c.flag);
}
std::string ByCheck(const Case& c) {
  return Off(c.name, c.model) + " by its apply check: Can't Apply Calibration: " + c.missing;
}
// "M.S=V" as a workflow line "set-setting M S V".
std::string SetLine(const std::string& write) {
  const std::size_t dot = write.find('.'), eq = write.find('=');
  return "set-setting " + write.substr(0, dot) + " " + write.substr(dot + 1, eq - dot - 1) + " " +
         write.substr(eq + 1) + "\n";
}
std::string Sets(const std::vector<std::string>& writes) {
  std::string text;
  for (const std::string& w : writes) text += " --set " + w;
  return text;
}
bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

class AppliedFlags : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("vx-applied-flags-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    // One record of 200 samples at 1 kHz; at 0.1 s (sample 100): pressure 1.5 V, volume 22 µL,
    // phase 0.6 V, magnitude 0.4 V; channel 5 a spare the moves go to.
    std::ostringstream text;
    text << "Time [s]\tPressure [V]\tVolume [uL]\tPhase [V]\tMagnitude [V]\tSpare [V]\n";
    for (int i = 0; i < 200; ++i)
      text << i * 0.001 << '\t' << 1 + 0.005 * i << '\t' << 20 + i % 7 << '\t' << 0.5 + 0.001 * i
           << '\t' << 0.2 + 0.002 * i << "\t0.1\n";
    recording_ = (dir_ / "five.txt").string();
    std::ofstream(recording_) << text.str();
  }
  void TearDown() override { fs::remove_all(dir_); }

  Result Vireonix(const std::string& arguments) { return RunVireonix(arguments, dir_); }

  fs::path dir_;
  std::string recording_;
};

// Rewrites the workflow kind of a document file's set-up record (workflow mode on, pressure
// channel 0, volume channel 1, then the kind, as kChannels sets them) from `from` to `to`; false
// when no such record is found once.
bool RewriteWorkflowKind(const fs::path& file, std::int32_t from, std::int32_t to) {
  std::vector<Vireonix::DocumentSection> sections = Vireonix::ReadDocumentFile(file);
  std::string record("\x01", 1);
  for (std::int32_t v : {0, 1, from}) record.append(reinterpret_cast<const char*>(&v), 4);
  int found = 0;
  for (Vireonix::DocumentSection& s : sections)
    for (std::size_t at = s.bytes.find(record); at != std::string::npos;
         at = s.bytes.find(record, at + 1)) {
      std::memcpy(s.bytes.data() + at + 9, &to, 4);
      ++found;
    }
  if (found != 1) return false;
  Vireonix::WriteDocumentFile(file, sections);
  return true;
}

// The value a `read` line of the log shows, and the value it says is stored.
bool ReadValues(const std::string& log, int line, double& stored, double& shown) {
  const std::string head = std::to_string(line) + ": read ";
  const std::size_t at = log.find("\n" + head);
  if (at == std::string::npos) return false;
  const std::size_t s = log.find(" stored ", at), v = log.find(" shows ", at);
  if (s == std::string::npos || v == std::string::npos) return false;
  stored = std::stod(log.substr(s + 8));
  shown = std::stod(log.substr(v + 7));
  return true;
}

// `document --set`: a value cleared while applied and the channel moved, each with its line on
// stderr (exit 0) and the flag off after it.
TEST_F(AppliedFlags, DocumentSetSwitchesOffAndSaysSo) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    const std::string base = "document '" + recording_ + "'" + Sets(c.setUp);
    const std::string flagLine = "model " + std::to_string(c.model) + " setting " +
                                 std::to_string(c.flag) + " = ";
    const std::string on = Flag(c) + "=true";

    const std::string applied = base + Sets(c.values) + " --set " + on;
    Result r = Vireonix(applied + " --set " + c.cleared + "=empty --print-settings");
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "vireonix document: --set " + c.cleared + "=empty: " + ByCheck(c) + "\n");
    EXPECT_TRUE(Has(r.out, flagLine + "false\n")) << r.out;
    EXPECT_TRUE(Has(r.out, "setting " + c.cleared.substr(c.cleared.find('.') + 1) + " = empty\n"));

    r = Vireonix(applied + " --set " + c.moved + " --print-settings");
    EXPECT_EQ(r.code, 0) << r.err;
    std::string said;
    for (const std::string& line : c.movedLines)
      said += "vireonix document: --set " + c.moved + ": " + line + "\n";
    EXPECT_EQ(r.err, said);
    EXPECT_TRUE(Has(r.out, flagLine + "false\n")) << r.out;

    // Applied with its values, it stays on and nothing is said.
    r = Vireonix(applied + " --print-settings");
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(Has(r.out, flagLine + "true\n")) << r.out;
  }
}

// `workflow`'s set-setting says the same lines (stderr and the log), and the channel shows its
// own values again once the calibration is off; applied, a two-point calibration shows its line.
TEST_F(AppliedFlags, SetSettingSwitchesOffSaysSoAndTheChannelShowsItsOwnValues) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    const std::string flag = std::to_string(c.model) + " " + std::to_string(c.flag);
    const std::string read = "read " + std::to_string(c.channel) + " 1 0.1\n";
    std::string script;
    for (const std::string& w : c.setUp) script += SetLine(w);
    int line = static_cast<int>(c.setUp.size());
    for (const std::string& w : c.values) script += SetLine(w);
    line += static_cast<int>(c.values.size());
    script += "set-setting " + flag + " true\nexpect-setting " + flag + " true\n" + read;
    const int readApplied = line += 3;
    script += SetLine(c.cleared + "=empty") + "expect-setting " + flag + " false\n" + read;
    const int cleared = line += 1;
    const int readCleared = line += 2;
    for (const std::string& w : c.values)
      if (w.rfind(c.cleared + "=", 0) == 0) script += SetLine(w);
    script += "set-setting " + flag + " true\n" + SetLine(c.moved) + "expect-setting " + flag +
              " false\n";
    const int moved = line += 3;
    const fs::path file = dir_ / (std::string(c.name) + ".workflow");
    std::ofstream(file) << script;
    const fs::path out = dir_ / (std::string(c.name) + "-out");
    const Result r = Vireonix("workflow '" + recording_ + "' --script '" + file.string() +
                              "' --out '" + out.string() + "'");
    EXPECT_EQ(r.code, 0) << r.err << script;
    const std::string at = file.string() + ":";
    std::string said = at + std::to_string(cleared) + ": " + ByCheck(c) + "\n";
    for (const std::string& l : c.movedLines) said += at + std::to_string(moved) + ": " + l + "\n";
    EXPECT_EQ(r.err, said) << script;
    std::ifstream in(out / "workflow.log");
    const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_TRUE(Has(log, "\n  " + ByCheck(c) + "\n")) << log;
    for (const std::string& l : c.movedLines) EXPECT_TRUE(Has(log, "\n  " + l + "\n")) << log;

    double stored = 0.0, shown = 0.0;
    ASSERT_TRUE(ReadValues(log, readApplied, stored, shown)) << log;
    // The shown value is computed in single precision from the stored one.
    if (c.slope != 0.0) {
      EXPECT_NEAR(shown, c.slope * stored + c.offset, 1e-6 * std::fabs(c.slope * stored) + 1e-9);
    }
    // Off, the channel shows its own values, or those of the calibration its set-up applied
    // before it (the cuvette's channel the conductance calibration's).
    ASSERT_TRUE(ReadValues(log, readCleared, stored, shown)) << log;
    bool chained = false;
    for (const std::string& w : c.setUp) chained = chained || Has(w, "=true");
    if (!chained) {
      EXPECT_EQ(shown, stored);
    }
  }
}

// A document file whose pressure calibration reads applied with a point empty (written by hand
// into its settings stream: no door stores it) reopens as saved; the analysis that would use it
// is refused with the apply check's reason, exit 2, by `document --out` and by `run --settings`.
TEST_F(AppliedFlags, ADocumentAppliedWithoutItsValuesIsRefusedByTheRun) {
  const fs::path base = dir_ / "base.vxdoc";
  Result r = Vireonix("document '" + recording_ + "'" + Sets(Kind(3)) +
                      " --set 2.3=1 --set 2.4=0 --set 2.5=2 --set 2.6=100 --set 2.7=true --save '" +
                      base.string() + "'");
  ASSERT_EQ(r.code, 0) << r.err;
  std::vector<Vireonix::DocumentSection> sections = Vireonix::ReadDocumentFile(base);
  // The pressure record: doubles 1, 0, 2, 100, then the applied byte; 100 becomes empty.
  std::string record;
  for (double v : {1.0, 0.0, 2.0, 100.0}) record.append(reinterpret_cast<const char*>(&v), 8);
  record += '\x01';
  bool patched = false;
  for (Vireonix::DocumentSection& s : sections) {
    const std::size_t at = s.bytes.find(record);
    if (at == std::string::npos) continue;
    const std::uint64_t empty = 0x7FF8700000000000ull;  // the empty number's bits
    std::memcpy(s.bytes.data() + at + 24, &empty, 8);
    patched = true;
  }
  ASSERT_TRUE(patched);
  const fs::path held = dir_ / "held.vxdoc";
  Vireonix::WriteDocumentFile(held, sections);

  r = Vireonix("document '" + held.string() + "' --print-settings");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(Has(r.out, "model 2 setting 6 = empty\nmodel 2 setting 7 = true\n")) << r.out;
  const std::string reason =
      "model 2 refuses 'true' for setting 7 (Fill in all the pressure calibration boxes before "
      "applying.)";
  r = Vireonix("document '" + held.string() + "' --out '" + (dir_ / "o").string() + "'");
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.err, "vireonix document: --out " + (dir_ / "o").string() + ": " + reason + "\n");
  EXPECT_FALSE(fs::exists(dir_ / "o"));
  const fs::path macro = dir_ / "analyze.macro";
  std::ofstream(macro) << "Doc.AnalyzeCardyxNow()\n";
  r = Vireonix("run '" + macro.string() + "' '" + recording_ + "' --settings '" + held.string() +
               "' --out '" + (dir_ / "r").string() + "'");
  EXPECT_EQ(r.code, 2) << r.err;
  EXPECT_TRUE(Has(r.err, reason)) << r.err;
  EXPECT_FALSE(fs::exists(dir_ / "r" / "loops.tsv"));
  // Repaired by one write: the point filled in again, the run goes on.
  r = Vireonix("document '" + held.string() + "' --set 2.6=100 --print-settings");
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(Has(r.out, "model 2 setting 7 = true\n")) << r.out;
}

// Each part of a calibration's apply check refuses its apply at every door that writes it, in the
// words its step page shows, exit 2, nothing changed and nothing written: its values not all
// filled in, (with them there) its earlier step of a guided workflow not complete (workflow
// mode on, the step before it not done), and the further parts its check asks while applied
// (FurtherParts: never taken as applied and then switched off again). The doors: `--set` and set-setting of its flag true,
// and a command that applies it (`--message`, a macro), which sets every value the check needs
// and so meets only the earlier step's part. A document file that holds it applied before its
// step opens as saved, and the run that would use it is refused with the same words. Every
// calibration of the table is either listed here with the set-up that leaves its earlier step
// incomplete, or named as having none.
struct EarlierStep {
  const char* name;
  std::vector<std::string> setUp;  // workflow mode on, the earlier step incomplete
  std::string words;               // the step page's refusal
  std::string message, macro;      // the command that applies it, where one does
};

const std::vector<EarlierStep>& EarlierSteps() {
  auto setup = [](const char* what) {
    return std::string("Complete the setup step before applying ") + what + " calibration.";
  };
  // Workflow kind 0: no workflow chosen, so the set-up step reports itself incomplete.
  const std::vector<std::string> noKind = Kind(0);
  static const std::vector<EarlierStep> steps = {
      {"pressure", noKind, setup("pressure"), "", ""},
      {"conductance", noKind, setup("conductance"), "", ""},
      // Kind 1 with the conductance calibration not applied.
      {"cuvette", Kind(1, {"3.8=0", "3.9=0", "3.10=1", "3.11=0.005"}),
       "Complete the conductance calibration step before applying cuvette calibration.",
       "270,10000,0", "Doc.ApplyCardyxCuvetteCalibration(10000, 0)"},
      // Kind 1 with the cuvette calibration not applied.
      {"saline", Kind(1),
       "Complete the cuvette calibration step before applying saline calibration.", "262,1e-6",
       "Doc.ApplyCardyxSalineCalibration(1e-6)"},
      {"volume", noKind, setup("volume"), "", ""},
      {"known-volume", noKind, setup("volume"), "", ""},
      // The two-channel calibrations gate on the set-up step in the pressure model's words.
      {"phase", noKind, setup("pressure"), "", ""},
      {"magnitude", noKind, setup("pressure"), "", ""},
      {"rho", noKind, setup("Rho"), "", ""},
  };
  return steps;
}
const char* const kWithoutEarlierStep[] = {"alpha"};

// The further parts of a calibration's check while applied, each with the writes (after its set-up
// and values) that fail it, its words and the command that applies it with such a value. The
// saline calibration takes its parallel volume off the volume channel's volumes: the channel must
// be in litres (channel 5 is in V), and Vp smaller in size than their largest (26 µL). The step
// page's Apply refuses each too, with its balloon.
struct FurtherPart {
  const char* calibration;
  const char* name;
  std::vector<std::string> writes;
  std::string words;
  std::string message, macro;
  std::string page, balloon;  // the workflow lines that tick the page's Apply; its balloon
};
const std::vector<FurtherPart>& FurtherParts() {
  static const std::vector<FurtherPart> parts = {
      {"saline", "volume channel not in litres", {"1.2=4"},
       "The saline calibration subtracts a volume, but the volume channel is in V. Calibrate the "
       "channel in litres first (a conductance channel with its conductance or cuvette "
       "calibration).",
       "262,1e-6", "Doc.ApplyCardyxSalineCalibration(1e-6)", "expand 6\nclick 1077\n",
       "Can't Apply Calibration"},
      {"saline", "Vp beyond the volumes", {"6.18=1"},
       "The parallel volume (setting 6.18) of 1 L lies beyond the volumes of the volume channel: "
       "it must be smaller in size than their largest, 2.6e-05 L.",
       "262,1", "Doc.ApplyCardyxSalineCalibration(1)", "expand 6\nclick 1077\n", "Out of Range"},
  };
  return parts;
}

TEST_F(AppliedFlags, EachPartOfTheApplyCheckIsRefusedAtEveryDoor) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    const EarlierStep* step = nullptr;
    for (const EarlierStep& s : EarlierSteps())
      if (std::string(s.name) == c.name) step = &s;
    if (step == nullptr) {
      bool none = false;
      for (const char* name : kWithoutEarlierStep) none = none || std::string(name) == c.name;
      EXPECT_TRUE(none) << "a calibration neither listed with its earlier step nor without one";
      continue;
    }
    // The part of the check, the writes before the apply that fail it, and its words.
    struct Part {
      const char* name;
      std::vector<std::string> writes;
      std::string words;
      bool byCommand;  // a command that applies it can meet this part
      std::string message, macro;
    };
    std::vector<std::string> writes = {"1.34=true"};
    writes.insert(writes.end(), step->setUp.begin(), step->setUp.end());
    writes.insert(writes.end(), c.values.begin(), c.values.end());
    std::vector<Part> parts = {{"values", c.setUp, c.missing, false, "", ""},
                               {"earlier step", writes, step->words, true, step->message,
                                step->macro}};
    for (const FurtherPart& further : FurtherParts()) {
      if (further.calibration != std::string(c.name)) continue;
      std::vector<std::string> failing = {"1.34=true"};
      failing.insert(failing.end(), c.setUp.begin(), c.setUp.end());
      failing.insert(failing.end(), c.values.begin(), c.values.end());
      failing.insert(failing.end(), further.writes.begin(), further.writes.end());
      parts.push_back({further.name, failing, further.words, true, further.message, further.macro});
      // The step page's Apply: refused with its balloon, the flag left off, no apply sent.
      std::string script;
      for (const std::string& w : failing) script += SetLine(w);
      script += further.page + "expect-setting " + std::to_string(c.model) + " " +
                std::to_string(c.flag) + " false\n";
      const fs::path file = dir_ / (std::string(c.name) + "-page.workflow");
      std::ofstream(file) << script;
      const fs::path out = dir_ / (std::string(c.name) + "-page");
      const Result r = Vireonix("workflow '" + recording_ + "' --script '" + file.string() +
                                "' --out '" + out.string() + "'");
      EXPECT_EQ(r.code, 0) << further.name << ": " << r.err;
      std::ifstream in(out / "workflow.log");
      const std::string log((std::istreambuf_iterator<char>(in)),
                            std::istreambuf_iterator<char>());
      EXPECT_TRUE(Has(log, "\n  balloon: " + further.balloon + "\n")) << further.name << log;
      EXPECT_FALSE(Has(log, "command Apply")) << further.name << log;
    }
    const std::string on = Flag(c) + "=true";
    const std::string flagLine = "model " + std::to_string(c.model) + " setting " +
                                 std::to_string(c.flag) + " = ";
    const fs::path out = dir_ / "o";
    for (const Part& part : parts) {
      SCOPED_TRACE(part.name);
      const std::string refusal = "model " + std::to_string(c.model) +
                                  " refuses 'true' for setting " + std::to_string(c.flag) + " (" +
                                  part.words + ")";
      const std::string base = "document '" + recording_ + "'" + Sets(part.writes);
      // Without the apply the same writes are accepted and leave the flag off.
      Result r = Vireonix(base + " --print-settings");
      ASSERT_EQ(r.code, 0) << r.err;
      EXPECT_TRUE(Has(r.out, flagLine + "false\n")) << r.out;

      // --set: refused, exit 2, nothing printed or written.
      r = Vireonix(base + " --set " + on + " --print-settings --out '" + out.string() + "'");
      EXPECT_EQ(r.code, 2);
      EXPECT_EQ(r.err, "vireonix document: --set " + on + ": " + refusal +
                           " (see vireonix document --help)\n");
      EXPECT_EQ(r.out, "");
      EXPECT_FALSE(fs::exists(out));

      // workflow set-setting: the same words on the flag's line, exit 2; the script stops there.
      std::string script;
      for (const std::string& w : part.writes) script += SetLine(w);
      script += SetLine(on) + "expect-setting " + std::to_string(c.model) + " " +
                std::to_string(c.flag) + " false\n";
      const fs::path file = dir_ / (std::string(c.name) + "-step.workflow");
      std::ofstream(file) << script;
      r = Vireonix("workflow '" + recording_ + "' --script '" + file.string() + "' --out '" +
                   (dir_ / (std::string(c.name) + "-step")).string() + "'");
      EXPECT_EQ(r.code, 2);
      EXPECT_EQ(r.err, file.string() + ":" + std::to_string(part.writes.size() + 1) + ": " +
                           refusal + "\n");

      if (!part.byCommand || part.message.empty()) continue;
      // A command that applies it: refused before it is sent, in the same words after the
      // argument it would write, exit 2, nothing written.
      const std::string command = part.macro.substr(4, part.macro.find('(') - 4);
      const std::string head = command + ": model " + std::to_string(c.model) + " refuses '";
      const std::string tail = " (" + part.words + ")\n";
      auto endsWith = [](const std::string& text, const std::string& end) {
        return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(),
                                                         end) == 0;
      };
      r = Vireonix(base + " --message " + part.message + " --print-settings --out '" +
                   out.string() + "'");
      EXPECT_EQ(r.code, 2) << r.err;
      EXPECT_EQ(r.err.rfind("vireonix document: --message " + part.message + ": " + head, 0), 0u)
          << r.err;
      EXPECT_TRUE(endsWith(r.err, tail)) << r.err;
      EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
      EXPECT_EQ(r.out, "");
      EXPECT_FALSE(fs::exists(out));
      const fs::path macro = dir_ / (std::string(c.name) + ".macro");
      std::ofstream(macro) << part.macro << "\nDoc.AnalyzeCardyxNow()\n";
      // The macro's document is set up by a settings file holding the same writes.
      const fs::path settings = dir_ / (std::string(c.name) + "-setup.vxdoc");
      r = Vireonix(base + " --save '" + settings.string() + "'");
      ASSERT_EQ(r.code, 0) << r.err;
      r = Vireonix("run '" + macro.string() + "' '" + recording_ + "' --settings '" +
                   settings.string() + "' --out '" + (dir_ / "r").string() + "'");
      EXPECT_EQ(r.code, 2) << r.err;
      EXPECT_EQ(r.err.rfind("vireonix run: " + macro.string() + ":1: " + head, 0), 0u) << r.err;
      EXPECT_TRUE(endsWith(r.err, tail)) << r.err;
      EXPECT_FALSE(fs::exists(dir_ / "r" / "loops.tsv"));
    }

    const std::string refusal = "model " + std::to_string(c.model) + " refuses 'true' for setting " +
                                std::to_string(c.flag) + " (" + step->words + ")";

    // A document holding it applied opens as saved; its run is refused with the same words. It
    // is switched on with workflow mode off, then workflow mode switched on; a calibration that
    // only a guided workflow uses is switched on in its own workflow, and the saved set-up record
    // then names no workflow (no door leaves it so: leaving its workflow switches it off).
    std::vector<std::string> offFirst = writes;
    offFirst.front() = "1.34=false";
    const bool outsideWorkflow = Has(" pressure cuvette saline phase magnitude ",
                                     " " + std::string(c.name) + " ");
    const std::string holding =
        outsideWorkflow ? Sets(offFirst) + " --set " + on + " --set 1.34=true"
                        : Sets({"1.34=true"}) + Sets(c.setUp) + Sets(c.values) + " --set " + on;
    const fs::path held = dir_ / (std::string(c.name) + "-held.vxdoc");
    Result r = Vireonix("document '" + recording_ + "'" + holding + " --save '" + held.string() + "'");
    ASSERT_EQ(r.code, 0) << r.err;
    if (!outsideWorkflow) {
      ASSERT_EQ(c.setUp.front().rfind("1.0=", 0), 0u);
      ASSERT_EQ(step->setUp.front(), "1.0=0");
      ASSERT_TRUE(RewriteWorkflowKind(held, std::stoi(c.setUp.front().substr(4)), 0));
    }
    r = Vireonix("document '" + held.string() + "' --print-settings");
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(Has(r.out, flagLine + "true\n")) << r.out;
    r = Vireonix("document '" + held.string() + "' --out '" + out.string() + "'");
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.err, "vireonix document: --out " + out.string() + ": " + refusal + "\n");
    EXPECT_FALSE(fs::exists(out));
    const fs::path analyze = dir_ / "analyze.macro";
    std::ofstream(analyze) << "Doc.AnalyzeCardyxNow()\n";
    r = Vireonix("run '" + analyze.string() + "' '" + recording_ + "' --settings '" +
                 held.string() + "' --out '" + (dir_ / "r").string() + "'");
    EXPECT_EQ(r.code, 2) << r.err;
    EXPECT_TRUE(Has(r.err, refusal)) << r.err;
    EXPECT_FALSE(fs::exists(dir_ / "r" / "loops.tsv"));
  }
}

// A calibration that the chosen workflow never uses (the conductance calibration in workflow 2,
// the volume calibration with workflow mode off) is refused when switched on, in words, exit 2,
// through `--set` and set-setting alike, never stored applied and silently unused; in the
// workflows that use it, the same writes apply it. The workflows of each are written out here.
// The workflow kinds each calibration of the volume chain takes part in (0: none chosen, or
// workflow mode off), written out by hand; the others act in every kind.
const std::vector<std::pair<std::string, std::vector<int>>>& Uses() {
  static const std::vector<std::pair<std::string, std::vector<int>>> uses = {
      {"conductance", {1, 5, 6}}, {"volume", {2, 4}},      {"known-volume", {3}},
      {"rho", {6}},               {"alpha", {1, 2, 5, 6}}, {"saline", {0, 1, 2, 5, 6}},
      {"cuvette", {0, 1, 5}},     {"pressure", {0, 1, 2, 3, 4, 5, 6}}};
  return uses;
}
const std::vector<int>* KindsOf(const std::string& name) {
  for (const auto& [calibration, kinds] : Uses())
    if (calibration == name) return &kinds;
  return nullptr;
}
bool ActsIn(const std::string& name, int kind) {
  const std::vector<int>* kinds = KindsOf(name);
  return kinds == nullptr || std::find(kinds->begin(), kinds->end(), kind) != kinds->end();
}

TEST_F(AppliedFlags, ACalibrationTheWorkflowDoesNotUseIsRefusedInWords) {
  const std::vector<std::pair<std::string, std::vector<int>>>& uses = Uses();
  for (const Case& c : Cases()) {
    const std::vector<int>* kinds = nullptr;
    for (const auto& [name, k] : uses)
      if (name == c.name) kinds = &k;
    if (kinds == nullptr) continue;  // a channel of its own: acts in every workflow
    bool scripted = false;
    // Workflow mode off (-1), then each kind with it on.
    for (int state = -1; state <= 6; ++state) {
      SCOPED_TRACE(std::string(c.name) + " state " + std::to_string(state));
      const int kind = state < 0 ? 0 : state;
      const bool acts = std::find(kinds->begin(), kinds->end(), kind) != kinds->end();
      // Its values, and the set-up of a kind where it applies, then the kind under test.
      std::vector<std::string> writes = {"1.34=true"};
      writes.insert(writes.end(), c.setUp.begin(), c.setUp.end());
      writes.insert(writes.end(), c.values.begin(), c.values.end());
      writes.push_back("1.0=" + std::to_string(kind));
      writes.push_back(state < 0 ? "1.34=false" : "1.34=true");
      const std::string on = Flag(c) + "=true";
      Result r = Vireonix("document '" + recording_ + "'" + Sets(writes) + " --set " + on +
                          " --print-settings");
      std::string display = c.name;
      if (display == "rho") display = "Rho";
      // Workflow mode on with no workflow chosen: a calibration with a set-up step says that the
      // step is not complete first.
      std::string words = kind != 0 ? "The chosen workflow has no " + display + " calibration."
                                    : "No guided workflow is chosen, and the " + display +
                                          " calibration belongs to one";
      if (state == 0 && Has(r.err, "(Complete the setup step before applying "))
        words = "Complete the setup step before applying ";
      if (acts) {
        EXPECT_FALSE(Has(r.err, "The chosen workflow has no ")) << r.err;
        EXPECT_FALSE(Has(r.err, "No guided workflow is chosen")) << r.err;
        continue;
      }
      EXPECT_EQ(r.code, 2) << r.err;
      EXPECT_TRUE(Has(r.err, "--set " + on + ": model " + std::to_string(c.model) +
                                 " refuses 'true' for setting " + std::to_string(c.flag) + " (" +
                                 words))
          << r.err;
      EXPECT_EQ(r.out, "");
      // set-setting, in the first workflow without it: the same words on the flag's line.
      if (kind == 0 || scripted) continue;
      scripted = true;
      std::string script;
      for (const std::string& w : writes) script += SetLine(w);
      script += SetLine(on);
      const fs::path file = dir_ / (std::string(c.name) + "-kind.workflow");
      std::ofstream(file) << script;
      r = Vireonix("workflow '" + recording_ + "' --script '" + file.string() + "' --out '" +
                   (dir_ / (std::string(c.name) + "-kind")).string() + "'");
      EXPECT_EQ(r.code, 2) << r.err;
      EXPECT_TRUE(Has(r.err, ":" + std::to_string(writes.size() + 1) + ": model " +
                                 std::to_string(c.model) + " refuses 'true' for setting " +
                                 std::to_string(c.flag) + " (" + words))
          << r.err;
    }
  }
}

// A change of the workflow in effect that leaves an applied calibration outside the workflows it
// takes part in switches it off in the same change, with a line naming that change (stderr, and
// the workflow's log), exit 0, as a channel move does: never left stored on and unused. Every
// door that changes it: `document --set 1.0=K` (and workflow mode switched off, which stands for
// no workflow), set-setting, and the set-up page's list of workflows. Generated from the table
// of the kinds each calibration takes part in: each applied in its own kind, then moved to every
// kind it takes no part in; a calibration its set-up applied before it (the cuvette's conductance
// calibration) is said too when the kind has no part for it either.
TEST_F(AppliedFlags, AWorkflowChangeSwitchesOffTheCalibrationsItLeavesOut) {
  // The set-up page lists the workflows in this order: entry e chooses kind kEntryKinds[e].
  const int kEntryKinds[] = {4, 5, 6, 1, 2, 3};
  const auto model = [](const std::string& name) {
    for (const Case& c : Cases())
      if (c.name == name) return c.model;
    return 0;
  };
  for (const Case& c : Cases()) {
    if (KindsOf(c.name) == nullptr || KindsOf(c.name)->size() == 7) continue;
    // The calibrations applied before the change: those its set-up applies, then itself.
    std::vector<std::string> applied;
    for (const std::string& w : c.setUp)
      if (Has(w, "=true"))
        for (const Case& other : Cases())
          if (w.rfind(Flag(other) + "=", 0) == 0) applied.push_back(other.name);
    applied.push_back(c.name);
    // Workflow mode switched off (-1), then every kind with it on.
    for (int target = -1; target <= 6; ++target) {
      const int kind = target < 0 ? 0 : target;
      if (ActsIn(c.name, kind)) continue;
      const std::string change = target < 0 ? "1.34=false" : "1.0=" + std::to_string(kind);
      SCOPED_TRACE(std::string(c.name) + " " + change);
      std::vector<std::string> lines;
      for (const std::string& name : applied)
        if (name == c.name || !ActsIn(name, kind))
          lines.push_back(Off(name.c_str(), model(name)) + " by the change of setting " +
                          change.substr(0, change.find('=')));
      const std::string flag = std::to_string(c.model) + " " + std::to_string(c.flag);
      const std::string flagLine = "model " + std::to_string(c.model) + " setting " +
                                   std::to_string(c.flag) + " = ";
      std::vector<std::string> writes = {"1.34=true"};
      writes.insert(writes.end(), c.setUp.begin(), c.setUp.end());
      writes.insert(writes.end(), c.values.begin(), c.values.end());
      writes.push_back(Flag(c) + "=true");

      // document --set: the lines on stderr, exit 0, the flag off after it.
      Result r = Vireonix("document '" + recording_ + "'" + Sets(writes) + " --set " + change +
                          " --print-settings");
      EXPECT_EQ(r.code, 0) << r.err;
      std::string said;
      for (const std::string& line : lines)
        said += "vireonix document: --set " + change + ": " + line + "\n";
      EXPECT_EQ(r.err, said);
      EXPECT_TRUE(Has(r.out, flagLine + "false\n")) << r.out;
      if (target < 0) continue;  // workflow mode off closes the workflow pane

      // workflow: set-setting, then the set-up page's list, each from the applied state.
      std::string setUp;
      for (const std::string& w : writes) setUp += SetLine(w);
      setUp += "expect-setting " + flag + " true\n";
      const int changeLine = static_cast<int>(writes.size()) + 2;
      const fs::path file = dir_ / (std::string(c.name) + "-change.workflow");
      std::ofstream(file) << setUp << SetLine(change) << "expect-setting " << flag << " false\n";
      const fs::path out = dir_ / (std::string(c.name) + "-change");
      r = Vireonix("workflow '" + recording_ + "' --script '" + file.string() + "' --out '" +
                   out.string() + "'");
      EXPECT_EQ(r.code, 0) << r.err;
      said.clear();
      for (const std::string& line : lines)
        said += file.string() + ":" + std::to_string(changeLine) + ": " + line + "\n";
      EXPECT_EQ(r.err, said);
      std::ifstream in(out / "workflow.log");
      const std::string log((std::istreambuf_iterator<char>(in)),
                            std::istreambuf_iterator<char>());
      for (const std::string& line : lines) EXPECT_TRUE(Has(log, "\n  " + line + "\n")) << log;

      if (kind == 0) continue;  // the page's list has no entry for "none chosen"
      const int entry = static_cast<int>(
          std::find(std::begin(kEntryKinds), std::end(kEntryKinds), kind) - std::begin(kEntryKinds));
      std::ofstream(file) << setUp << "select 1070 " << entry << "\nexpect-setting 1 0 " << kind
                          << "\nexpect-setting " << flag << " false\n";
      r = Vireonix("workflow '" + recording_ + "' --script '" + file.string() + "' --out '" +
                   out.string() + "'");
      EXPECT_EQ(r.code, 0) << r.err;
    }
  }
}

}  // namespace

}  // namespace vireonix_applied_flags_test
