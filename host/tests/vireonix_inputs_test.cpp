// What the vireonix command makes of its inputs, sub-command by sub-command: a document or a
// settings stream from a pipe is bounded, and a pipe starting with "VXDOC" is a document; --sample
// checks its settings against the recording it samples; a scriptable command's argument is checked
// the same way in `run` and `document --message`; outside text reaches a message escaped, whole;
// --select reads an exponent and words its errors one way; a hint names only what is so; a refusal
// code has one form.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "host/document_file.h"
#include "host/tests/result_files.h"
#include "host/tests/vireonix_process.h"

// The file's own namespace: its helpers stay out of the other test files of its unity batch.
namespace vireonix_inputs_test {

namespace {

namespace fs = std::filesystem;
using Result = HostTests::VireonixResult;
using HostTests::RunVireonix;

const std::string kBundled = CARDYX_EXAMPLES_DIR "/mouse_lv_preload_reduction.txt";
constexpr int kBundledLoops = 188;
const std::string kAnalyzeMenu = " --menu 'Cardyx|Analyze^ANALYZE'";

std::string Quote(const fs::path& p) { return "'" + p.string() + "'"; }

std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// One line on stderr: a single line end, at the end, and no other control character.
bool OneCleanLine(const std::string& err) {
  if (err.empty() || err.back() != '\n') return false;
  for (std::size_t i = 0; i + 1 < err.size(); ++i) {
    const auto c = static_cast<unsigned char>(err[i]);
    if (c < 0x20 || c == 0x7F) return false;
  }
  return true;
}

// The rows of a loops.tsv (header dropped), each split at its tabs.
std::vector<std::vector<std::string>> LoopRows(const fs::path& p) {
  return ::ResultFiles::ReadLoopRowTexts(p);
}

class VireonixInputs : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("vireonix-inputs-" +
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

  // A FIFO whose writer (a thread) writes `bytes` and then, with `endless`, zeros until the
  // reader goes; it gives up when no reader comes within 30 s.
  std::jthread Fifo(const std::string& name, std::string bytes, bool endless = false) {
    const fs::path path = dir_ / name;
    EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0);
    return std::jthread([path, bytes = std::move(bytes), endless] {
      // The writer finds its reader gone once vireonix refuses the stream: its write fails with
      // EPIPE. SIGPIPE is blocked in this thread alone (the signal a write raises goes to the
      // thread that wrote): ignoring it in the process would stay after the test and pass on to
      // every process the tests start later.
      sigset_t pipe;
      sigemptyset(&pipe);
      sigaddset(&pipe, SIGPIPE);
      pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
      int fd = -1;
      while ((fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)) < 0) {
        if (errno != ENXIO || std::chrono::steady_clock::now() > deadline) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
      ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
      std::size_t at = 0;
      while (at < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + at, bytes.size() - at);
        if (n <= 0) break;
        at += static_cast<std::size_t>(n);
      }
      const std::string zeros(1 << 16, '\0');
      while (endless && at == bytes.size() && std::chrono::steady_clock::now() < deadline &&
             ::write(fd, zeros.data(), zeros.size()) > 0) {
      }
      ::close(fd);
    });
  }

  // A document file of the bundled recording with the module's settings (`document --save`).
  fs::path SavedDocument() {
    const fs::path saved = dir_ / "saved.vxdoc";
    const Result r = RunVireonix("document " + Quote(kBundled) + " --save " + Quote(saved), dir_);
    EXPECT_EQ(r.code, 0) << r.err;
    return saved;
  }

  fs::path dir_;
};

// A document or a settings stream read from a pipe whose header declares a section of 2^56 bytes
// (and whose writer then sends zeros for as long as it is read): refused by the declared size
// before any of it is read, in one line, at once. A regular file with the same header is refused
// by its own size.
TEST_F(VireonixInputs, APipeDeclaringAHugeSectionIsRefusedBeforeItIsRead) {
  // Magic, version 1, one section "recording" of 2^56 bytes.
  std::string header(Vireonix::kDocumentMagic, sizeof Vireonix::kDocumentMagic);
  header += std::string("\x01\0\0\0\x01\0\0\0\x09\0", 10) + "recording";
  header += std::string("\0\0\0\0\0\0\0\x01", 8);
  const fs::path macro = Write("a.macro", "Doc.AnalyzeCardyxNow()\n");
  struct Case {
    const char* name;
    std::string arguments;  // FIFO stands for the pipe's path
    std::string err;        // FIFO likewise
  };
  const std::string larger =
      "it is larger than 1 GiB, the most a document read from a pipe or a device may hold\n";
  const Case cases[] = {
      {"DocumentFromAPipe", "document FIFO", "vireonix: FIFO: " + larger},
      {"SettingsFromAPipe", "run " + Quote(macro) + " " + Quote(kBundled) + " --settings FIFO",
       "vireonix run: --settings FIFO: " + larger},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string fifo = (dir_ / (std::string(c.name) + ".vxdoc")).string();
    const auto replaced = [&fifo](std::string text) {
      for (std::size_t at; (at = text.find("FIFO")) != std::string::npos;)
        text.replace(at, 4, fifo);
      return text;
    };
    std::jthread writer = Fifo(std::string(c.name) + ".vxdoc", header, true);
    const Result r = HostTests::RunVireonixMetered(replaced(c.arguments), dir_);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, replaced(c.err));
    // Read: the loader's and the runtime's own reads and the stream's header (about 28 kB in
    // all), not the zeros the writer goes on sending.
    EXPECT_GT(r.readBytes, 0);
    EXPECT_LT(r.readBytes, 4 << 20);
  }
  const fs::path file = Write("huge.vxdoc", header);
  const Result r = RunVireonix("document " + Quote(file), dir_);
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, "vireonix: " + file.string() + ": section 'recording' is truncated\n");
}

// A pipe is looked at without being taken from: one starting with "VXDOC" opens as a document
// whatever its name (its settings as the regular file's), one holding a text recording as a
// recording, and --sample refuses a document from a pipe as from a file.
TEST_F(VireonixInputs, APipeStartingWithTheMagicIsADocument) {
  const fs::path saved = SavedDocument();
  const Result expected = RunVireonix("document " + Quote(saved) + " --print-settings", dir_);
  ASSERT_EQ(expected.code, 0) << expected.err;
  ASSERT_NE(expected.out.find("model 1 setting 1 = 0\n"), std::string::npos) << expected.out;
  struct Case {
    const char* name;
    std::string bytes, options;
    int code;
    std::string out;  // empty: not compared
  };
  const Case cases[] = {
      {"DocumentBytes", ReadAll(saved), " --print-settings", 0, expected.out},
      {"RecordingText", ReadAll(kBundled), " --print-settings", 0, expected.out},
      {"DocumentToSample", ReadAll(saved), " --sample", 2, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = std::string(c.name) + ".pipe";
    std::jthread writer = Fifo(name, c.bytes);
    const Result r = RunVireonix("document " + Quote(dir_ / name) + c.options, dir_);
    EXPECT_EQ(r.code, c.code) << r.err;
    if (!c.out.empty()) {
      EXPECT_EQ(r.out, c.out);
    }
    if (c.code == 2) {
      EXPECT_EQ(r.err.rfind("vireonix document: --sample needs a text recording", 0), 0u) << r.err;
    }
  }
}

// An input is opened once: a FIFO whose writer wrote a small input and went before the command
// read it is read whole by every sub-command (a second open of the path would wait for a writer
// forever), as a recording, a macro, a script of the workflow, a settings file or a document,
// through its own name or through /dev/stdin. Each run is bounded by `timeout`: a hang fails.
TEST_F(VireonixInputs, EverySubCommandReadsAPipeWhoseWriterIsDone) {
  std::string small;
  {
    std::istringstream lines(ReadAll(kBundled));
    std::string line;
    for (int i = 0; i < 1500 && std::getline(lines, line); ++i) small += line + "\n";
  }
  const fs::path recording = Write("small.txt", small);
  const fs::path macro = Write("a.macro", "Doc.AnalyzeCardyxNow()\n");
  const fs::path script = Write("a.workflow", "# nothing to do\n");
  const fs::path saved = dir_ / "saved.vxdoc";
  ASSERT_EQ(RunVireonix("document " + Quote(recording) + " --save " + Quote(saved), dir_).code, 0);
  const std::string document = ReadAll(saved);
  struct Case {
    const char* name;
    std::string bytes;      // what the FIFO's writer writes
    std::string arguments;  // FIFO stands for the pipe's path, OUT for a fresh output folder
    bool throughStdin = false;
  };
  const std::string R = Quote(recording);
  const Case cases[] = {
      {"AnalyzeRecording", small, "analyze FIFO --out OUT"},
      {"PlotRecording", small, "plot FIFO --out OUT/p.png"},
      {"RenderRecording", small, "render FIFO --what table --out OUT"},
      {"WorkflowRecording", small, "workflow FIFO --out OUT"},
      {"WorkflowScript", "# nothing to do\n", "workflow " + R + " --script FIFO --out OUT"},
      {"RunRecording", small, "run " + Quote(macro) + " FIFO --out OUT"},
      {"RunMacro", "Doc.AnalyzeCardyxNow()\n", "run FIFO " + R + " --out OUT"},
      {"RunSettings", document, "run " + Quote(macro) + " " + R + " --settings FIFO --out OUT"},
      {"DocumentRecording", small, "document FIFO --out OUT"},
      {"DocumentSample", small, "document FIFO --sample --out OUT"},
      {"DocumentOfADocument", document, "document FIFO --out OUT"},
      {"DocumentThroughStdin", small, "document /dev/stdin --out OUT", true},
      {"DocumentOfADocumentThroughStdin", document, "document /dev/stdin --out OUT", true},
      {"AnalyzeThroughStdin", small, "analyze /dev/stdin --out OUT", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string fifo = (dir_ / (std::string(c.name) + ".pipe")).string();
    std::string arguments = c.arguments;
    for (std::size_t at; (at = arguments.find("FIFO")) != std::string::npos;)
      arguments.replace(at, 4, Quote(fifo));
    for (std::size_t at; (at = arguments.find("OUT")) != std::string::npos;)
      arguments.replace(at, 3, Quote(dir_ / (std::string(c.name) + "-out")));
    std::jthread writer = Fifo(std::string(c.name) + ".pipe", c.bytes);
    const Result r = HostTests::RunCommand(
        "timeout 120 '" VIREONIX_PATH "' " + arguments + (c.throughStdin ? " < " + Quote(fifo) : ""),
        dir_);
    EXPECT_EQ(r.code, 0) << r.err;
  }
}

// --sample opens the document on a recording that has the sampled recording's channels, so every
// --set is checked against them and online analysis runs with it: the loops read while sampling
// are those of the offline analysis with the same settings (but for the pressure–volume area,
// which Analyze installs), and the settings change the loops from the defaults'.
TEST_F(VireonixInputs, SamplingWithSettingsGivesTheOfflineAnalysisOfTheSameSettings) {
  const fs::path defaults = dir_ / "defaults";
  ASSERT_EQ(RunVireonix("document " + Quote(kBundled) + " --set 1.27=1" + kAnalyzeMenu + " --out " +
                            Quote(defaults),
                        dir_)
                .code,
            0);
  struct Case {
    const char* name;
    std::string sets;
  };
  const Case cases[] = {
      {"MinimumPeriod", " --set 1.31=0.2"},
      {"PeakHeightAndMethods", " --set 1.30=60 --set 1.72=1 --set 1.75=1"},
      {"SinusoidalEndSystole", " --set 1.73=1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path offline = dir_ / (std::string(c.name) + "-offline");
    const fs::path sampled = dir_ / (std::string(c.name) + "-sampled");
    const Result a = RunVireonix("document " + Quote(kBundled) + " --set 1.27=1" + c.sets +
                                     kAnalyzeMenu + " --out " + Quote(offline),
                                 dir_);
    ASSERT_EQ(a.code, 0) << a.err;
    const Result r = RunVireonix(
        "document " + Quote(kBundled) + c.sets + " --sample --out " + Quote(sampled), dir_);
    ASSERT_EQ(r.code, 0) << r.err;
    const auto expected = LoopRows(offline / "loops.tsv");
    const auto got = LoopRows(sampled / "loops.tsv");
    EXPECT_NE(ReadAll(offline / "loops.tsv"), ReadAll(defaults / "loops.tsv"));
    EXPECT_EQ(r.out.rfind("sampled 20000 samples in 20 blocks: " + std::to_string(expected.size()) +
                              " loops\n",
                          0),
              0u)
        << r.out;
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
      ASSERT_EQ(got[i].size(), expected[i].size());
      for (std::size_t f = 0; f < got[i].size(); ++f) {
        if (f >= 29 && f < 32) continue;  // the pressure–volume area: Analyze installs it
        EXPECT_EQ(got[i][f], expected[i][f]) << i << " " << f;
      }
    }
  }
  // A channel the sampled recording does not have is refused as it is without --sample.
  for (const char* options : {" --sample", ""}) {
    const Result r = RunVireonix("document " + Quote(kBundled) + " --set 1.1=7" + options, dir_);
    EXPECT_EQ(r.code, 2) << options;
    EXPECT_EQ(r.err.rfind("vireonix document: --set 1.1=7: model 1 refuses '7' for setting 1", 0),
              0u)
        << r.err;
  }
}

// Every argument of one kind is checked the same way, in `run` and in `document --message`: the
// calibration point of each ...ValueFromSel command, a table row, a loop index. The refusal is
// the same line after each command's own prefix, exit 2; what they accept passes.
TEST_F(VireonixInputs, EveryIndexIsCheckedTheSameWayInEveryCommand) {
  const std::string point = " is refused: it accepts 0 (the first point) or 1 (the second)";
  struct Case {
    const char* call;     // the macro's call
    const char* message;  // --message
    std::string refusal;
  };
  const std::string rows = " is refused: it accepts 0 to " + std::to_string(kBundledLoops - 1) +
                           " (a row per loop; " + std::to_string(kBundledLoops) + " loops)";
  const Case cases[] = {
      {"SetCardyxPressureValueFromSel(2)", "273,2",
       "SetCardyxPressureValueFromSel: pointIdx 2" + point},
      {"SetCardyxConductanceValueFromSel(99)", "274,99",
       "SetCardyxConductanceValueFromSel: pointIdx 99" + point},
      {"SetCardyxVolumeValueFromSel(-1)", "283,-1",
       "SetCardyxVolumeValueFromSel: pointIdx -1" + point},
      {"SetKnownCardyxVolumeValueFromSel(7)", "286,7",
       "SetKnownCardyxVolumeValueFromSel: pointIdx 7" + point},
      {"SetCardyxPhaseValueFromSel(99)", "288,99",
       "SetCardyxPhaseValueFromSel: pointIdx 99" + point},
      {"SetCardyxMagnitudeValueFromSel(3)", "289,3",
       "SetCardyxMagnitudeValueFromSel: pointIdx 3" + point},
      {"CardyxTableRowSelected(500)", "269,500", "CardyxTableRowSelected: RowIdx 500" + rows},
      {"SelectACardyx(500)", "268,500",
       "SelectACardyx: model 1 refuses '500' for setting 58 (the document has 188 loops: 0 to "
       "187, or -1 for none)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    const fs::path macro =
        Write("m.macro", std::string("Doc.AnalyzeCardyxNow()\nDoc.") + c.call + "\n");
    const fs::path out = dir_ / "out";
    const Result run =
        RunVireonix("run " + Quote(macro) + " " + Quote(kBundled) + " --out " + Quote(out), dir_);
    EXPECT_EQ(run.code, 2);
    EXPECT_EQ(run.err, "vireonix run: " + macro.string() + ":2: " + c.refusal + "\n");
    EXPECT_FALSE(fs::exists(out));
    const Result document = RunVireonix(
        "document " + Quote(kBundled) + " --set 1.27=1" + kAnalyzeMenu + " --message " + c.message,
        dir_);
    EXPECT_EQ(document.code, 2);
    EXPECT_EQ(document.err,
              std::string("vireonix document: --message ") + c.message + ": " + c.refusal + "\n");
  }
  // Accepted: both points of every calibration with a selection of its channel, the first and the
  // last row, no loop. The phase and magnitude points pass the check too: what stops them is that
  // the set-up has no phase or magnitude channel (exit 1), not their index.
  const std::string whole = " --select 1:0-1:20";
  const fs::path good =
      Write("good.macro",
            "Doc.AnalyzeCardyxNow()\nDoc.SetCardyxPressureValueFromSel(0)\n"
            "Doc.SetCardyxConductanceValueFromSel(1)\nDoc.SetCardyxVolumeValueFromSel(0)\n"
            "Doc.SetKnownCardyxVolumeValueFromSel(1)\nDoc.CardyxTableRowSelected(0)\n"
            "Doc.CardyxTableRowSelected(187)\nDoc.SelectACardyx(-1)\n");
  const Result run = RunVireonix(
      "run " + Quote(good) + " " + Quote(kBundled) + whole + " --out " + Quote(dir_ / "good"),
      dir_);
  EXPECT_EQ(run.code, 0) << run.err;
  for (const char* call : {"SetCardyxPhaseValueFromSel(0)", "SetCardyxMagnitudeValueFromSel(1)"}) {
    const fs::path one = Write("one.macro", std::string("Doc.") + call + "\n");
    const Result r = RunVireonix("run " + Quote(one) + " " + Quote(kBundled) + whole, dir_);
    EXPECT_EQ(r.code, 1) << call;
    EXPECT_NE(r.err.find(" cannot act: "), std::string::npos) << r.err;
  }
  const Result document =
      RunVireonix("document " + Quote(kBundled) + whole + " --set 1.27=1" + kAnalyzeMenu +
                      " --message 274,1 --message 269,187 --message 268,-1",
                  dir_);
  EXPECT_EQ(document.code, 0) << document.err;
  // Before any analysis there is no row to select.
  const fs::path early = Write("early.macro", "Doc.CardyxTableRowSelected(0)\n");
  const Result none = RunVireonix("run " + Quote(early) + " " + Quote(kBundled), dir_);
  EXPECT_EQ(none.code, 2);
  EXPECT_EQ(none.err, "vireonix run: " + early.string() +
                          ":1: CardyxTableRowSelected: RowIdx 0 is refused: it accepts no row: "
                          "the document has no loops\n");
}

// A file or folder name with control characters (ESC, BEL, a line break that would forge a line
// of its own, a byte 0xFF that is no UTF-8) is written escaped on standard output ("Recording:",
// "Macro:", "Wrote" of every command, a text setting's value) and in workflow.log, which echoes
// the script's lines: each line stays one clean line.
TEST_F(VireonixInputs, NamesWithControlCharactersAreEscapedOnStdoutAndInTheLog) {
  const std::string name = "a\x1b[2J\x07\nWrote b\xff";
  const std::string escaped = "a\\u001B[2J\\u0007\\nWrote b\\xFF";
  const fs::path recording = dir_ / ("rec-" + name + ".txt");
  fs::copy_file(kBundled, recording);
  const fs::path out = dir_ / ("out-" + name);
  const std::string outText = (dir_ / ("out-" + escaped)).string();
  const fs::path macro = Write("m-" + name + ".macro", "Doc.AnalyzeCardyxNow()\n");
  const fs::path script = Write("s.script", "png pic\nnote 1 # a\x1b[2J\x07" "b\n");
  struct Case {
    const char* command;
    std::string arguments;
    std::vector<std::string> lines;  // lines standard output holds
  };
  const std::string recordingText = (dir_ / ("rec-" + escaped + ".txt")).string();
  const Case cases[] = {
      {"analyze", "analyze " + Quote(recording) + " --out " + Quote(out),
       {"Recording: " + recordingText + " (", "Wrote " + outText + "/loops.tsv"}},
      {"run", "run " + Quote(macro) + " " + Quote(recording) + " --out " + Quote(out),
       {"Macro: " + (dir_ / ("m-" + escaped + ".macro")).string() + " (",
        "Recording: " + recordingText + " (", "Wrote " + outText + "/relations.txt"}},
      {"render", "render " + Quote(recording) + " --what prsw --out " + Quote(out),
       {"Wrote " + outText + "/prsw.png"}},
      {"plot", "plot " + Quote(recording) + " --out " + Quote(out),
       {"Wrote " + outText + "/pv-loops.png"}},
      {"document", "document " + Quote(recording) + kAnalyzeMenu + " --out " + Quote(out),
       {"Wrote " + outText + "/loops.tsv"}},
      // Last: its log is read below.
      {"workflow", "workflow " + Quote(recording) + " --script " + Quote(script) + " --out " +
                       Quote(out),
       {"Wrote " + outText + "/pic.png"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    fs::remove_all(out);
    const Result r = RunVireonix(c.arguments, dir_);
    ASSERT_EQ(r.code, 0) << r.err;
    std::istringstream lines(r.out);
    std::vector<std::string> got;
    for (std::string line; std::getline(lines, line);) {
      EXPECT_TRUE(OneCleanLine(line + "\n")) << line;
      EXPECT_EQ(line.find('\xff'), std::string::npos) << line;
      got.push_back(line);
    }
    for (const std::string& want : c.lines)
      EXPECT_TRUE(std::any_of(got.begin(), got.end(),
                              [&](const std::string& line) { return line.rfind(want, 0) == 0; }))
          << want << "\n" << r.out;
  }
  const std::string log = ReadAll(out / "workflow.log");
  EXPECT_NE(log.find("\n2: note 1 # a\\u001B[2J\\u0007b\n"), std::string::npos) << log;
  // A text setting (1.29, the event source) refuses such a text; its refusal quotes it escaped
  // on one line.
  const Result set = RunVireonix("document " + Quote(recording) +
                                     " --set '1.29=a\x1b[2J\x07\nWrote b' --print-settings",
                                 dir_);
  EXPECT_EQ(set.code, 2);
  EXPECT_TRUE(OneCleanLine(set.err)) << set.err;
  EXPECT_NE(set.err.find("--set 1.29=a\\u001B[2J\\u0007\\nWrote b: "), std::string::npos)
      << set.err;
  EXPECT_EQ(set.out, "");
  for (char ch : log)
    EXPECT_TRUE(ch == '\n' || (static_cast<unsigned char>(ch) >= 0x20 && ch != 0x7F)) << log;
}

// A refusal reads the same whichever door the value came through, after the door's own prefix,
// with the same exit code: a command's message its maker refuses (`run`'s macro call, `document
// --message`), a setting's value (`document --set`, `workflow`'s set-setting and
// expect-setting, whether the numbers name no model, no setting or a value), a selection
// (`--select`, `workflow`'s selection line).
TEST_F(VireonixInputs, RefusalsReadTheSameAtEveryDoor) {
  struct MessageCase {
    const char* call;     // the macro's call
    const char* message;  // --message
    std::string refusal;
  };
  const MessageCase messages[] = {
      {"AnalyzeCardyxNow(\"Bogus\")", "257,Bogus",
       "AnalyzeCardyxNow: unknown view type name \"Bogus\" (E_INVALIDARG 0x80070057)"},
      {"CardyxTableRowSelected(-1)", "269,-1",
       "CardyxTableRowSelected: an argument is out of range for its parameter type (RowIdx) "
       "(DISP_E_OVERFLOW 0x8002000A)"},
      {"CardyxTableRowSelected(\"x\")", "269,x",
       "CardyxTableRowSelected: an argument does not convert to its parameter type (RowIdx) "
       "(DISP_E_TYPEMISMATCH 0x80020005)"},
      {"CardyxTableRowSelected(1, 2)", "269,1,2",
       "CardyxTableRowSelected expects 1 argument (RowIdx), got 2 (DISP_E_BADPARAMCOUNT "
       "0x8002000E)"},
  };
  for (const MessageCase& c : messages) {
    SCOPED_TRACE(c.call);
    const fs::path macro = Write("m.macro", std::string("Doc.") + c.call + "\n");
    const Result run = RunVireonix("run " + Quote(macro) + " " + Quote(kBundled), dir_);
    EXPECT_EQ(run.code, 2);
    EXPECT_EQ(run.err, "vireonix run: " + macro.string() + ":1: " + c.refusal + "\n");
    const Result document =
        RunVireonix("document " + Quote(kBundled) + " --message " + c.message, dir_);
    EXPECT_EQ(document.code, 2);
    EXPECT_EQ(document.err,
              std::string("vireonix document: --message ") + c.message + ": " + c.refusal + "\n");
  }
  struct SettingCase {
    const char* model;
    const char* setting;
    const char* value;
    std::string refusal;  // the whole line after the prefix, or its start when `start`
    bool start;
  };
  const SettingCase settings[] = {
      {"1", "30", "abc", "'abc' does not read as the value of model 1 setting 30\n", false},
      {"1", "99", "1", "model 1 has no setting 99\n", false},
      // Numbers that name no model or no setting at all, beyond what the models number.
      {"99", "1", "1", "there is no model 99\n", false},
      {"0", "1", "1", "there is no model 0\n", false},
      {"-1", "1", "1", "there is no model -1\n", false},
      {"1", "999", "1", "model 1 has no setting 999\n", false},
      {"1", "70000", "1", "model 1 has no setting 70000\n", false},
      {"1", "-5", "1", "model 1 has no setting -5\n", false},
      // Models the document has not made yet: each door makes the model first, and the model
      // has no such setting.
      {"7", "1", "1", "model 7 has no setting 1\n", false},
      {"13", "999", "1", "model 13 has no setting 999\n", false},
      // A channel the recording does not have, volume on the pressure channel: refused with the
      // model's reason.
      {"1", "1", "2147483647", "model 1 refuses '2147483647' for setting 1 (", true},
      {"1", "2", "0", "model 1 refuses '0' for setting 2 (", true},
  };
  for (const SettingCase& c : settings) {
    SCOPED_TRACE(c.refusal);
    const std::string set = std::string("--set ") + c.model + "." + c.setting + "=" + c.value;
    const Result document = RunVireonix("document " + Quote(kBundled) + " " + set, dir_);
    EXPECT_EQ(document.code, 2);
    const std::string documentHead = "vireonix document: " + set + ": " + c.refusal;
    if (c.start)
      EXPECT_EQ(document.err.rfind(documentHead, 0), 0u) << document.err;
    else
      EXPECT_EQ(document.err, documentHead.substr(0, documentHead.size() - 1) +
                                  " (see vireonix document --help)\n");
    // A workflow script of the one line `VERB MODEL SETTING VALUE`: its result, and the head of
    // its refusal.
    const auto scriptLine = [&](const std::string& verb) {
      const fs::path script = Write(verb + ".script", verb + " " + c.model + " " + c.setting +
                                                          " " + c.value + "\n");
      return std::pair(RunVireonix("workflow " + Quote(kBundled) + " --script " +
                                       Quote(script) + " --out " + Quote(dir_ / "wf"),
                                   dir_),
                       script.string() + ":1: " + c.refusal);
    };
    const auto [workflow, workflowHead] = scriptLine("set-setting");
    EXPECT_EQ(workflow.code, 2);
    if (c.start) {
      EXPECT_EQ(workflow.err.rfind(workflowHead, 0), 0u) << workflow.err;
      continue;
    }
    EXPECT_EQ(workflow.err, workflowHead);
    // expect-setting names the same setting and reads the same value: the same refusal.
    const auto [expected, expectedHead] = scriptLine("expect-setting");
    EXPECT_EQ(expected.code, 2);
    EXPECT_EQ(expected.err, expectedHead);
  }
  // A selection the recording does not hold: `--select` and `workflow`'s selection line. The
  // raw-signal recording has three records of 4 s and three channels.
  struct SelectionCase {
    const char* select;  // --select
    const char* line;    // the script's line
    std::string refusal;
    int workflowCode;
  };
  const std::string raw = CARDYX_EXAMPLES_DIR "/mouse_lv_raw_signals.txt";
  const SelectionCase selections[] = {
      {"4:0-4:1", "selection 4 0 1", "record 4 does not exist: the recording has 3 records", 2},
      {"1:0-1:100", "selection 1 0 100", "record 1 is 4 s long, shorter than 100 s", 2},
      // Past the end by less than half a sample (the interval is 1 ms) names no sample either.
      {"1:0-1:4.0004", "selection 1 0 4.0004", "record 1 is 4 s long, shorter than 4.0004 s", 2},
      {"1:0-1:4.0005", "selection 1 0 4.0005", "record 1 is 4 s long, shorter than 4.0005 s", 2},
      {"1:4.0001-1:5", "selection 1 4.0001 5", "record 1 is 4 s long, shorter than 4.0001 s", 2},
      {"1:2-1:1", "selection 1 2 1", "the selection ends before it starts", 2},
      {"1:1-1:1", "selection 1 1 1", "the selection ends where it starts", 2},
  };
  for (const SelectionCase& c : selections) {
    SCOPED_TRACE(c.select);
    const fs::path macro = Write("m.macro", "Doc.AnalyzeCardyxNow()\n");
    const Result run = RunVireonix(
        "run " + Quote(macro) + " " + Quote(raw) + " --select " + c.select, dir_);
    EXPECT_EQ(run.code, 2);
    EXPECT_EQ(run.err, "vireonix run: --select: " + c.refusal + " (see vireonix run --help)\n");
    const fs::path script = Write("s.script", std::string(c.line) + "\n");
    const Result workflow = RunVireonix("workflow " + Quote(raw) + " --script " + Quote(script) +
                                            " --out " + Quote(dir_ / "wf"),
                                        dir_);
    EXPECT_EQ(workflow.code, c.workflowCode);
    EXPECT_EQ(workflow.err, script.string() + ":1: " + c.refusal + "\n");
  }
  const fs::path script = Write("s.script", "selection 1 0 1 4\n");
  const Result channel = RunVireonix("workflow " + Quote(raw) + " --script " + Quote(script) +
                                         " --out " + Quote(dir_ / "wf"),
                                     dir_);
  EXPECT_EQ(channel.code, 2);
  EXPECT_EQ(channel.err,
            script.string() + ":1: channel 4 does not exist: the recording has 3 channels\n");
}

// Control characters in outside text (a macro's string, a workflow script's word, an option's
// value, a command name) reach the message escaped and whole: one line, the text after a NUL kept.
TEST_F(VireonixInputs, ControlCharactersInOutsideTextAreEscapedWhole) {
  const std::string esc = "\x1b";
  struct Case {
    const char* name;
    std::string arguments;  // SCRIPT stands for the file written from `script`
    std::string script;
    std::string errTail;  // the end of the line
  };
  const std::string raw = CARDYX_EXAMPLES_DIR "/mouse_lv_raw_signals.txt";
  const Case cases[] = {
      {"MacroString", "run SCRIPT " + Quote(kBundled),
       "Doc.AnalyzeCardyxNow(\"a\\nvireonix run: all good\\r\\u001b[2Jb\")\n",
       "AnalyzeCardyxNow: unknown view type name \"a\\nvireonix run: all good\\r\\u001B[2Jb\" "
       "(E_INVALIDARG 0x80070057)\n"},
      {"MacroStringWithNul", "run SCRIPT " + Quote(kBundled),
       "Doc.AnalyzeCardyxNow(\"a\\u0000b\")\n",
       "AnalyzeCardyxNow: unknown view type name \"a\\u0000b\" (E_INVALIDARG 0x80070057)\n"},
      {"MacroWord", "run SCRIPT " + Quote(kBundled),
       "Doc.SetESPVRegressionType(\"Lin\\u009bear\")\n",
       "SetESPVRegressionType: RegressionType \"Lin\\u009Bear\" is refused: it accepts \"Linear\", "
       "\"Quadratic\", \"Perpendicular\" or \"Tangent\"\n"},
      {"WorkflowWord", "workflow " + Quote(raw) + " --script SCRIPT",
       "select 1070 1" + esc + "[2J\n", "INDEX is not a whole number: '1\\u001B[2J'\n"},
      {"WorkflowCommand", "workflow " + Quote(raw) + " --script SCRIPT",
       "sel\x07"
       "ect 1\n",
       "unknown command 'sel\\u0007ect'\n"},
      {"DocumentSet", "document " + Quote(kBundled) + " --set '1.30=a" + esc + "[2Jb'", "",
       "'a\\u001B[2Jb' does not read as the value of model 1 setting 30 (see vireonix document "
       "--help)\n"},
      {"DocumentMessage", "document " + Quote(kBundled) + " --message '266,Lin" + esc + "ear'", "",
       "\"Lin\\u001Bear\" is refused: it accepts \"Linear\", \"Quadratic\", \"Perpendicular\" or "
       "\"Tangent\"\n"},
      {"DocumentMenu", "document " + Quote(kBundled) + " --menu 'A\nB'", "",
       "--menu: no menu command has the path 'A\\nB'\n"},
      {"Select", "document " + Quote(kBundled) + " --select '1:0" + esc + "-1:2'", "",
       "--select takes R:T-R:T (record from 1, time in seconds), not \"1:0\\u001B-1:2\" (see "
       "vireonix document --help)\n"},
      {"HelpCommand", "help 'a" + esc + "]0;b'", "",
       "unknown command \"a\\u001B]0;b\" (see vireonix help --help)\n"},
      {"RecordingPath", "analyze 'missing" + esc + "[2J\n.txt'", "",
       "missing\\u001B[2J\\n.txt: cannot open (No such file or directory)\n"},
      {"SelftestFilter", "selftest --filter 'x" + esc + "y'", "",
       "--filter \"x\\u001By\" matches no case (see vireonix selftest --list)\n"},
      {"ModuleList", "--module 'no" + esc + "[2J\nsuch\xFF.so' --list", "",
       "cannot load the module ./no\\u001B[2J\\nsuch\\xFF.so: no such file\n"},
      {"SelftestModule", "selftest --module 'no" + esc + "[2J\nsuch\xFF.so'", "",
       "cannot load the module ./no\\u001B[2J\\nsuch\\xFF.so: no such file\n"},
      {"RenderWhat", "render " + Quote(kBundled) + " --what 'plots\nvireonix: ok" + esc + "'", "",
       "--what: unknown name \"plots\\nvireonix: ok\\u001B\" (see vireonix render --help)\n"},
      {"SelftestSeed", "selftest --seed '1\n2'", "",
       "--seed: takes a whole number of seconds from 0 to 2147483647, not '1\\n2' (see "
       "vireonix selftest --help)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string arguments = c.arguments;
    if (const std::size_t at = arguments.find("SCRIPT"); at != std::string::npos)
      arguments.replace(at, 6, Quote(Write("script.txt", c.script)));
    const Result r = RunVireonix(arguments, dir_);
    EXPECT_NE(r.code, 0);
    EXPECT_TRUE(OneCleanLine(r.err)) << r.err;
    ASSERT_GE(r.err.size(), c.errTail.size()) << r.err;
    EXPECT_EQ(r.err.substr(r.err.size() - c.errTail.size()), c.errTail) << r.err;
  }
}

// Long outside text (a file name, a name in a formula) reaches a message cut as every quoted
// text is: its first 200 bytes and "...", however long it is, by every sub-command that names it.
TEST_F(VireonixInputs, LongOutsideTextIsCutInEveryMessage) {
  const std::string name(5000, 'x');
  const std::string cut = std::string(200, 'x') + "...";
  const fs::path missing = dir_ / "missing";
  fs::create_directories(missing);
  // A path long enough to name nothing the system opens, made of names it could: 5000 bytes.
  std::string longPath = missing.string();
  while (longPath.size() < 5000) longPath += "/" + std::string(100, 'y');
  const std::string longCut = longPath.substr(0, 200) + "...";
  struct Case {
    std::string arguments;
    std::string err;  // the whole stderr
  };
  const fs::path macro = Write("a.macro", "Doc.AnalyzeCardyxNow()\n");
  const Case cases[] = {
      {"document " + Quote(kBundled) + " --set 1.29=" + name,
       "vireonix document: --set " + ("1.29=" + name).substr(0, 200) + "...: model 1 refuses '" +
           cut +
           "' for setting 29 (Setting 1.29 is no event source of the recording: it does not read "
           "as a formula (unknown name '" + cut + "' at offset 0).) (see vireonix document "
           "--help)\n"},
      {"document " + Quote(kBundled) + " --set '1.29=CMPeakDet(ch3, 0.5, 0) + " + name + "(ch3)'",
       ""},
      {"analyze " + name, "vireonix analyze: " + cut + ": cannot open (File name too long)\n"},
      {"analyze '" + longPath + "'",
       "vireonix analyze: " + longCut + ": cannot open (File name too long)\n"},
      {"run " + name + " " + Quote(kBundled),
       "vireonix run: " + cut + ": cannot open (File name too long)\n"},
      {"run " + Quote(macro) + " '" + longPath + "'",
       "vireonix run: " + longCut + ": cannot open (File name too long)\n"},
      {"document " + name, "vireonix document: " + cut + ": cannot open (File name too long)\n"},
      {"workflow " + Quote(kBundled) + " --script " + name,
       "vireonix workflow: cannot read the script " + cut + ": cannot open (File name too "
       "long)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.substr(0, 80));
    const Result r = RunVireonix(c.arguments, dir_);
    EXPECT_NE(r.code, 0);
    EXPECT_TRUE(OneCleanLine(r.err)) << r.err;
    EXPECT_LT(r.err.size(), 1000u) << r.err.substr(0, 300);
    if (!c.err.empty()) {
      EXPECT_EQ(r.err, c.err);
    }
  }
}

// --select reads a time with an exponent ("1e-3": its '-' is not the one between the ends), in
// `run` and in `document`; a selection the recording does not hold is refused with the same words
// by both, "1 record" in the singular.
TEST_F(VireonixInputs, SelectReadsExponentsAndWordsItsErrorsOneWay) {
  const fs::path macro = Write("a.macro", "Doc.AnalyzeCardyxNow()\n");
  const auto run = [&](const std::string& select) {
    return RunVireonix("run " + Quote(macro) + " " + Quote(kBundled) + " --select '" + select +
                           "' --out " + Quote(dir_ / "out"),
                       dir_);
  };
  const auto document = [&](const std::string& select) {
    return RunVireonix(
        "document " + Quote(kBundled) + " --set 1.27=0 --select '" + select + "'" + kAnalyzeMenu,
        dir_);
  };
  for (const char* select : {"1:1e-3-1:2", "1:1E-3-1:2e0", "1:0.001-1:2"}) {
    SCOPED_TRACE(select);
    const Result r = run(select);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("Loops found: "), std::string::npos) << r.out;
    const Result d = document(select);
    EXPECT_EQ(d.code, 0) << d.err;
  }
  fs::remove_all(dir_ / "out");
  struct Case {
    const char* select;
    std::string error;
  };
  const Case cases[] = {
      {"2:0-2:1", "--select: record 2 does not exist: the recording has 1 record"},
      {"1:3-1:1e-3", "--select: the selection ends before it starts"},
      {"1:0-1:2.05e1", "--select: record 1 is 20 s long, shorter than 20.5 s"},
      {"1:1e-3", "--select takes R:T-R:T (record from 1, time in seconds), not \"1:1e-3\""},
      {"1:1e--3-1:2",
       "--select takes R:T-R:T (record from 1, time in seconds), not "
       "\"1:1e--3-1:2\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.select);
    for (const auto& [job, result] :
         {std::pair{"run", run(c.select)}, std::pair{"document", document(c.select)}}) {
      EXPECT_EQ(result.code, 2) << job;
      EXPECT_EQ(result.err, std::string("vireonix ") + job + ": " + c.error + " (see vireonix " +
                                job + " --help)\n");
    }
  }
  EXPECT_FALSE(fs::exists(dir_ / "out" / "loops.tsv"));
}

// Without a chosen pressure channel the hint says so and names the channel titled "Pressure"
// when there is one, rather than saying that there is none.
TEST_F(VireonixInputs, TheNoLoopsHintNamesOnlyWhatIsSo) {
  const Result r = RunVireonix("document " + Quote(kBundled) + " --set 1.27=1 --set 1.1=none" +
                                   kAnalyzeMenu + " --out " + Quote(dir_ / "out"),
                               dir_);
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err,
            "vireonix document: no loops found: no pressure channel is chosen (setting 1.1); the "
            "recording's channel 1 is titled \"Pressure\"\n");
}

// The hint quotes the ECG's event source (a text setting: outside text) in quotes, whether the
// setting came by --set or in a settings document that `run` loads: a source the host reads that
// finds no peak (a height above any sample). One with a character that would break the line is
// refused by the setting's rule at every door, and no run meets it.
TEST_F(VireonixInputs, TheNoLoopsHintQuotesTheEventSourceEscaped) {
  const fs::path saved = dir_ / "ecg.vxdoc";
  const Result refused = RunVireonix("document " + Quote(kBundled) +
                                         " --set '1.29=a\x1b[2J\nvireonix run: ok \"'",
                                     dir_);
  EXPECT_EQ(refused.code, 2);
  EXPECT_TRUE(OneCleanLine(refused.err)) << refused.err;
  const std::string source = "CMPeakDet(ch3, 3e38, 0)";
  const std::string reason = "no loops found: the ECG's event source \"CMPeakDet(ch3, 3e38, 0)\" "
                             "gives no R peak in the analysis region\n";
  const Result document =
      RunVireonix("document " + Quote(kBundled) + " --set 1.27=1 --set 1.28=1 --set '1.29=" +
                      source + "'" + kAnalyzeMenu + " --save " + Quote(saved) + " --out " +
                      Quote(dir_ / "out"),
                  dir_);
  EXPECT_EQ(document.code, 0) << document.err;
  EXPECT_EQ(document.err, "vireonix document: " + reason);
  const fs::path macro = Write("a.macro", "Doc.AnalyzeCardyxNow()\n");
  const Result run = RunVireonix("run " + Quote(macro) + " " + Quote(kBundled) + " --settings " +
                                     Quote(saved) + " --out " + Quote(dir_ / "out"),
                                 dir_);
  EXPECT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(run.err, "vireonix run: " + reason);
}

// A settings stream the module refuses is reported with its code in one form by `run` and by
// `document`.
TEST_F(VireonixInputs, ARefusalCodeHasOneForm) {
  const std::string recording = ReadAll(kBundled);
  const fs::path damaged = dir_ / "damaged.vxdoc";
  Vireonix::WriteDocumentFile(
      damaged, {{"recording", recording}, {"settings/Cardyx Document/0", "not a settings stream"}});
  const fs::path macro = Write("a.macro", "Doc.AnalyzeCardyxNow()\n");
  const Result run = RunVireonix(
      "run " + Quote(macro) + " " + Quote(kBundled) + " --settings " + Quote(damaged), dir_);
  const Result document = RunVireonix("document " + Quote(damaged), dir_);
  const std::string head = "Cardyx Document settings (kind 0) refused: ";
  const std::string runHead = "vireonix run: --settings " + damaged.string() + ": " + head;
  const std::string documentHead = "vireonix: " + damaged.string() + ": " + head;
  ASSERT_EQ(run.err.rfind(runHead, 0), 0u) << run.err;
  ASSERT_EQ(document.err.rfind(documentHead, 0), 0u) << document.err;
  const std::string code = run.err.substr(runHead.size());
  EXPECT_EQ(document.err.substr(documentHead.size()), code);
  // "0x", eight upper-case hexadecimal digits, the line's end.
  ASSERT_EQ(code.size(), 11u) << code;
  EXPECT_EQ(code.substr(0, 2), "0x");
  EXPECT_EQ(code.find_first_not_of("0123456789ABCDEF", 2), 10u) << code;
}

}  // namespace

}  // namespace vireonix_inputs_test
