// The vireonix command under inputs that are not what they claim: devices, FIFOs, NUL bytes in
// recordings, macros, scripts and document files. Each is refused at once with one line naming
// the file and the reason, holding little memory; a FIFO with a writer is read as a file is.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "host/document_file.h"
#include "host/tests/vireonix_process.h"

namespace {

namespace fs = std::filesystem;

const std::string kExample = CARDYX_EXAMPLES_DIR "/mouse_lv_preload_reduction.txt";

class HostileInput : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("vireonix-hostile-" +
            std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" +
            std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path Write(const std::string& name, const std::string& bytes) {
    std::ofstream(dir_ / name, std::ios::binary) << bytes;
    return dir_ / name;
  }

  fs::path dir_;
};

// /dev/zero and 300 MB of NUL bytes (a sparse file: nothing on the disk) in every place a file is
// read: refused with one line after reading little, the process staying small (they once read
// 4 GB over 30 s, or held 830 MB before the error). The work is measured, not the time: the bytes
// the process's read calls returned (about 1.1 MB: the recording reader's first block of 1 MiB,
// the loader's and the runtime's own reads; 28 kB where a size refuses the file) and its peak
// resident size (9 to 17 MB), each taken by process_meter from a small process of its own: a
// child of this test program would report this program's own peak, which the cases run before
// it in the same process raise past 100 MB.
TEST_F(HostileInput, NulBytesAreRefusedAtOnceWhereverAFileIsRead) {
  constexpr long long kLittleRead = 4LL << 20;
  constexpr long long kSmall = 100LL << 20;
  const fs::path zeros = dir_ / "zeros.txt";
  std::ofstream(zeros).close();
  fs::resize_file(zeros, 300'000'000);
  const std::string macro = Write("a.macro", "Doc.AnalyzeCardyxNow()\n").string();
  const std::string out = " --out '" + (dir_ / "out").string() + "'";
  struct Case {
    std::string arguments, err;
  };
  for (const std::string& input : {std::string("/dev/zero"), zeros.string()}) {
    const std::string q = "'" + input + "'";
    // A regular file beyond a macro's or a script's size is refused by its size alone.
    const bool device = input == "/dev/zero";
    const std::string nulLine = ": line 1 holds a NUL byte: this is not a text file\n";
    const Case cases[] = {
        {"analyze " + q + out, "vireonix analyze: " + input + ":1: a NUL byte: this is not a text recording\n"},
        {"plot " + q + out, "vireonix plot: " + input + ":1: a NUL byte: this is not a text recording\n"},
        {"document " + q, "vireonix document: " + input + ":1: a NUL byte: this is not a text recording\n"},
        {"run '" + macro + "' " + q + out, "vireonix run: " + input + ":1: a NUL byte: this is not a text recording\n"},
        {"run " + q + " '" + kExample + "'" + out,
         "vireonix run: " + input + (device ? nulLine : ": it is larger than 16 MiB\n")},
        {"run '" + macro + "' '" + kExample + "' --settings " + q + out,
         "vireonix run: --settings " + input + ": not a Vireonix document\n"},
        {"workflow '" + kExample + "' --script " + q + out,
         "vireonix workflow: cannot read the script " + input +
             (device ? nulLine : ": it is larger than 1 MiB\n")},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.arguments);
      const HostTests::VireonixResult r = HostTests::RunVireonixMetered(c.arguments, dir_);
      EXPECT_EQ(r.code, 1);
      EXPECT_EQ(r.err, c.err);
      EXPECT_EQ(r.out, "");
      EXPECT_GT(r.readBytes, 0);
      EXPECT_LT(r.readBytes, kLittleRead);
      EXPECT_GT(r.peakBytes, 0);
      EXPECT_LT(r.peakBytes, kSmall);
    }
  }
  EXPECT_FALSE(fs::exists(dir_ / "out"));
}

// A NUL byte after good lines ends the text in its own line: the recording's line, the macro's.
TEST_F(HostileInput, ANulByteIsNamedByItsLine) {
  const char recordingText[] = "Time [s]\tP [mmHg]\tV [uL]\n0\t1\t2\n0.001\t1\0\t2\n";
  const fs::path recording =
      Write("rec.txt", std::string(recordingText, sizeof recordingText - 1));
  HostTests::VireonixResult r = HostTests::RunVireonix("analyze '" + recording.string() + "'", dir_);
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, "vireonix analyze: " + recording.string() +
                       ":3: a NUL byte: this is not a text recording\n");
  const char macroText[] = "' a comment\nDoc.AnalyzeCardyxNow()\0\n";
  const fs::path macro = Write("m.macro", std::string(macroText, sizeof macroText - 1));
  r = HostTests::RunVireonix("run '" + macro.string() + "' '" + kExample + "'", dir_);
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, "vireonix run: " + macro.string() +
                       ": line 2 holds a NUL byte: this is not a text file\n");
}

// A FIFO with a writer is read as the file would be: a recording, a macro and a document file of
// settings, each written into its FIFO by a thread of the test.
TEST_F(HostileInput, AFifoWithAWriterIsReadAsAFile) {
  const auto fifo = [this](const std::string& name, const std::string& from) {
    const fs::path path = dir_ / name;
    EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0);
    return std::jthread([path, from] {
      std::ifstream in(from, std::ios::binary);
      std::ofstream(path, std::ios::binary) << in.rdbuf();
    });
  };
  const fs::path settings = dir_ / "settings.vxdoc";
  ASSERT_EQ(HostTests::RunVireonix("document '" + kExample + "' --save '" + settings.string() + "'", dir_).code, 0);
  const fs::path macro = Write("a.macro", "Doc.AnalyzeCardyxNow()\n");
  {
    std::jthread writer = fifo("rec.fifo", kExample);
    const HostTests::VireonixResult r = HostTests::RunVireonix(
        "analyze '" + (dir_ / "rec.fifo").string() + "' --out '" + (dir_ / "a").string() + "'", dir_);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("20000 samples at 1000 Hz"), std::string::npos) << r.out;
  }
  {
    std::jthread macroWriter = fifo("m.fifo", macro.string());
    std::jthread settingsWriter = fifo("s.fifo", settings.string());
    const HostTests::VireonixResult r = HostTests::RunVireonix(
        "run '" + (dir_ / "m.fifo").string() + "' '" + kExample + "' --settings '" +
            (dir_ / "s.fifo").string() + "' --out '" + (dir_ / "b").string() + "'",
        dir_);
    EXPECT_NE(r.out.find("Macro: " + (dir_ / "m.fifo").string() + " (1 statement,"), std::string::npos)
        << r.out << r.err;
    EXPECT_EQ(r.err.find("--settings"), std::string::npos) << r.err;
  }
}

// Values a macro or a workflow script hands the module that the page, dialog or view setting the
// same value would refuse: each refused before it reaches the module, with one line naming the
// argument and what it accepts, exit 2, and nothing written.
TEST_F(HostileInput, ArgumentsTheModuleCannotUseAreRefusedAsUsage) {
  struct Case {
    const char* name;
    const char* script;  // a macro, or a workflow script when it starts with "select"
    std::string err;     // after "vireonix run: MACRO:LINE: " or "SCRIPT:LINE: "
  };
  // The cuvette and saline commands' values are refused by their settings' rules, in the words
  // `document --set` gives, naming the value given (and the cuvette's micro-units made unprefixed
  // after it).
  const std::string regression =
      " is refused: it accepts \"Linear\", \"Quadratic\", \"Perpendicular\" or \"Tangent\"";
  const Case cases[] = {
      {"CuvetteNotANumber", "Doc.ApplyCardyxCuvetteCalibration(nan, inf)",
       "1: ApplyCardyxCuvetteCalibration: model 5 refuses 'nan' for setting 15 (Setting 5.15 "
       "must be a finite number.)"},
      {"CuvetteInfiniteIntercept", "Doc.ApplyCardyxCuvetteCalibration(2.5, inf)",
       "1: ApplyCardyxCuvetteCalibration: model 5 refuses 'inf' for setting 16 (Setting 5.16 "
       "must be a finite number.)"},
      {"CuvetteBeyondItsRange", "Doc.ApplyCardyxCuvetteCalibration(1e308, -1e308)",
       "1: ApplyCardyxCuvetteCalibration: model 5 refuses '1e308' (stored as 1e+302) for "
       "setting 15 (The slope must be between -100000 and 100000.)"},
      {"CuvetteBooleans", "Doc.ApplyCardyxCuvetteCalibration(True, False)",
       "1: ApplyCardyxCuvetteCalibration: 'True' does not read as the value of model 5 setting "
       "15"},
      {"CuvetteZeroSlope", "Doc.ApplyCardyxCuvetteCalibration(0, 1)",
       "1: ApplyCardyxCuvetteCalibration: model 5 refuses '0' for setting 15 (The slope can not "
       "be zero.)"},
      {"UnknownRegression", "Doc.SetESPVRegressionType(\"Cubic\")",
       "1: SetESPVRegressionType: RegressionType \"Cubic\"" + regression},
      {"RegressionByNumber", "Doc.SetESPVRegressionType(5)",
       "1: SetESPVRegressionType: RegressionType 5" + regression},
      {"UnknownEndDiastolicRegression", "Doc.SetEDPVRegressionType(\"Quadratic\")",
       "1: SetEDPVRegressionType: RegressionType \"Quadratic\" is refused: it accepts "
       "\"Linear\" or \"Exponential\""},
      {"LoopBeyondTheLoops", "Doc.AnalyzeCardyxNow()\nDoc.SelectACardyx(2147483647)",
       "2: SelectACardyx: model 1 refuses '2147483647' for setting 58 (the document has 188 "
       "loops: 0 to 187, or -1 for none)"},
      {"LoopBeforeAnyAnalysis", "Doc.SelectACardyx(0)",
       "1: SelectACardyx: model 1 refuses '0' for setting 58 (the document has no loops: -1 for "
       "none)"},
      {"InfiniteParallelVolume", "Doc.ApplyCardyxSalineCalibration(-inf)",
       "1: ApplyCardyxSalineCalibration: model 6 refuses '-inf' for setting 18 (Setting 6.18 "
       "must be a finite number.)"},
      {"PositionZero", "Doc.EditParallelConductanceInList(0, 1.5)",
       "1: EditParallelConductanceInList: position 0 is refused: it accepts no position: the "
       "list of parallel conductances is empty"},
      {"WorkflowRowBeyondTheList", "select 1070 999999",
       "1: select: INDEX 999999 is refused: control 1070 accepts 0 to 5 (6 rows)"},
  };
  const std::string raw = CARDYX_EXAMPLES_DIR "/mouse_lv_raw_signals.txt";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const bool workflow = std::string(c.script).rfind("select", 0) == 0;
    const fs::path script = Write(workflow ? "s.workflow" : "s.macro", std::string(c.script) + "\n");
    const fs::path out = dir_ / "out";
    const HostTests::VireonixResult r = HostTests::RunVireonix(
        workflow ? "workflow '" + raw + "' --script '" + script.string() + "' --out '" + out.string() + "'"
                 : "run '" + script.string() + "' '" + kExample + "' --out '" + out.string() + "'",
        dir_);
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.err, (workflow ? "" : "vireonix run: ") + script.string() + ":" + c.err + "\n");
    EXPECT_FALSE(fs::exists(out / "loops.tsv"));
  }
  // What they accept passes: a regression type in any case, the last loop, no loop; a cuvette
  // calibration with the guided workflow off (on, its earlier step would refuse it).
  const fs::path good = Write("good.macro",
                              "Doc.SetESPVRegressionType(\"tangent\")\nDoc.AnalyzeCardyxNow()\n"
                              "Doc.SelectACardyx(187)\nDoc.SelectACardyx(-1)\n");
  HostTests::VireonixResult r = HostTests::RunVireonix(
      "run '" + good.string() + "' '" + kExample + "' --out '" + (dir_ / "good").string() + "'", dir_);
  EXPECT_EQ(r.code, 0) << r.err;
  const fs::path workflowOff = dir_ / "workflow-off.vxdoc";
  r = HostTests::RunVireonix(
      "document '" + kExample + "' --set 1.34=false --save '" + workflowOff.string() + "'", dir_);
  ASSERT_EQ(r.code, 0) << r.err;
  const fs::path cuvette = Write("cuvette.macro", "Doc.ApplyCardyxCuvetteCalibration(2.5, -10)\n");
  r = HostTests::RunVireonix("run '" + cuvette.string() + "' '" + kExample + "' --settings '" +
                                 workflowOff.string() + "' --out '" + (dir_ / "good").string() +
                                 "'",
                             dir_);
  EXPECT_EQ(r.code, 0) << r.err;
}

// A settings stream whose damage the module meets inside its reading (three bytes changed, the
// checksum made good) is reported in one line: the module's own trace of the exception
// ("QORBOOTLOG: XQor: ") is held back.
TEST_F(HostileInput, ADamagedSettingsStreamIsReportedInOneLine) {
  const fs::path saved = dir_ / "saved.vxdoc";
  ASSERT_EQ(HostTests::RunVireonix("document '" + kExample + "' --save '" + saved.string() + "'", dir_).code, 0);
  std::vector<Vireonix::DocumentSection> sections = Vireonix::ReadDocumentFile(saved);
  bool damaged = false;
  for (Vireonix::DocumentSection& section : sections) {
    if (section.name != "settings/Cardyx Document/0" || section.bytes.size() < 471) continue;
    section.bytes[236] = 112, section.bytes[238] = char(176), section.bytes[470] = char(148);
    damaged = true;
  }
  ASSERT_TRUE(damaged);
  const fs::path file = dir_ / "damaged.vxdoc";
  Vireonix::WriteDocumentFile(file, sections);
  const std::string refused = "Cardyx Document settings (kind 0) refused: 0x";
  HostTests::VireonixResult r = HostTests::RunVireonix("document '" + file.string() + "'", dir_);
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err.rfind("vireonix: " + file.string() + ": " + refused, 0), 0u) << r.err;
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  const fs::path macro = Write("a.macro", "Doc.AnalyzeCardyxNow()\n");
  r = HostTests::RunVireonix("run '" + macro.string() + "' '" + kExample + "' --settings '" +
                                 file.string() + "' --out '" + (dir_ / "out").string() + "'",
                             dir_);
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err.rfind("vireonix run: --settings " + file.string() + ": " + refused, 0), 0u)
      << r.err;
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
}

}  // namespace
