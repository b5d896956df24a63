// Macro recording and `vireonix run`: the built module loaded into the process's host, the
// module's document opened on a recording and driven by the macro's messages, and the built
// command's exit codes, error lines and output files.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "foundation/qor_string.h"
#include "host/cli/run_command.h"
#include "host/document_file.h"
#include "host/macro/macro_recorder.h"
#include "host/macro/macro_recording.h"
#include "host/macro/macro_script.h"
#include "host/macro/recording_handler.h"
#include "host/tests/result_files.h"
#include "platform/base/utf.h"
#include "platform/com/bstr.h"
#include "platform/win/user/dialog.h"

namespace fs = std::filesystem;

namespace {

// run's line when its macro leaves no analysis: nothing is written.
const std::string kRunLeavesNoAnalysis =
    "vireonix run: no analysis at the end (none was run, or it was cleared): no loops.tsv or "
    "relations.txt written\n";

constexpr const char* kRecording =
    "Time [s]\tPressure [mmHg]\tVolume [uL]\n0\t1\t2\n0.001\t2\t3\n0.002\t3\t4\n0.003\t4\t5\n";

Kiv::Host& HostWithModule() {
  Kiv::Host& host = Kiv::Host::Instance();
  if (host.RegisteredCommands().empty()) {
    EXPECT_EQ(host.LoadAndRegisterModule(Utf8ToUtf16(CARDYX_MODULE_PATH)), S_OK);
  }
  return host;
}

std::string ReadText(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream s;
  s << file.rdbuf();
  return s.str();
}

std::string Quoted(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

class MacroRun : public ::testing::Test {
 public:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name =
        std::string("vireonix-run-") + info->name() + "-" + std::to_string(::getpid());
    for (char& c : name)
      if (c == '/') c = '_';
    dir_ = fs::temp_directory_path() / name;
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    recording_ = Write("recording.txt", kRecording);
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path Write(const std::string& name, const std::string& text) {
    const fs::path path = dir_ / name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }

  struct Result {
    int code;
    std::string out, err;
  };
  // The run in this process; `seen` (when given) keeps each message before it is delivered.
  Result RunHere(std::vector<std::string> args, Kiv::RecordingMessageHandler* seen = nullptr,
                 Vireonix::MessageWatch watch = {}) {
    std::ostringstream out, err;
    Result r;
    if (seen != nullptr) {
      watch = [seen, watch](IMessage* m) {
        seen->HandleMessage(m);
        if (watch) watch(m);
      };
    }
    try {
      r.code = Vireonix::RunMacro(Vireonix::ParseRunOptions(WithOut(std::move(args))),
                                  CARDYX_MODULE_PATH, out, err, watch);
    } catch (const std::exception& e) {
      ADD_FAILURE() << e.what();
      r.code = -1;
    }
    r.out = out.str();
    r.err = err.str();
    return r;
  }
  // The results of a run go to the test's folder unless it names one.
  std::vector<std::string> WithOut(std::vector<std::string> args) const {
    if (std::find(args.begin(), args.end(), "--out") == args.end()) {
      args.push_back("--out");
      args.push_back((dir_ / "out").string());
    }
    return args;
  }
  // The built command.
  Result RunVireonix(std::vector<std::string> args) {
    if (!args.empty() && args[0] == "run") args = WithOut(std::move(args));
    std::string command = Quoted(VIREONIX_PATH);
    for (const std::string& a : args) (command += ' ') += Quoted(a);
    const fs::path out = dir_ / "stdout.txt", err = dir_ / "stderr.txt";
    command += " >" + Quoted(out.string()) + " 2>" + Quoted(err.string());
    const int status = std::system(command.c_str());
    Result r{WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadText(out), ReadText(err)};
    fs::remove(out);
    fs::remove(err);
    return r;
  }

  fs::path dir_;
  fs::path recording_;
};

// The first samples of loops.tsv's rows (the third column).
std::vector<long> FirstSamples(const std::string& table) {
  std::vector<long> firsts;
  std::istringstream lines(table);
  std::string line;
  std::getline(lines, line);  // the header
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string record, loop, first;
    std::getline(fields, record, '\t');
    std::getline(fields, loop, '\t');
    std::getline(fields, first, '\t');
    firsts.push_back(std::stol(first));
  }
  return firsts;
}

// The message CreateMessage makes for command `name` with one string argument.
IMessage* StringMessage(Kiv::Host& host, const char16_t* name, const std::u16string& text) {
  IMsgIdMessageClassObject* command = Kiv::FindCommandByName(host, name);
  EXPECT_NE(command, nullptr);
  VARIANT arg;
  VariantInit(&arg);
  arg.vt = VT_BSTR;
  arg.bstrVal = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
  DISPPARAMS params{&arg, nullptr, 1, 0};
  IMessage* message = nullptr;
  EXPECT_EQ(command->CreateMessage(0, &params, &message), S_OK);
  VariantClear(&arg);
  return message;
}

IMessageHub* Hub(Kiv::Host& host) {
  IMessageHub* hub = nullptr;
  host.FrameworkClassObject()->QueryInterface(IID_IMessageHub, reinterpret_cast<void**>(&hub));
  return hub;
}

TEST_F(MacroRun, RecordingKeepsOnlyTopLevelCommandMessages) {
  Kiv::Host& host = HostWithModule();
  IMessageHub* hub = Hub(host);
  // The handler sends a second command while it handles the first, as a document handler may.
  Kiv::RecordingMessageHandler* inner = Kiv::RecordingMessageHandler::Create();
  Kiv::RecordingMessageHandler* handler = Kiv::RecordingMessageHandler::Create([&](IMessage* m) {
    DWORD id = 0;
    m->GetId(&id);
    if (Kiv::FindCommandByName(host, u"SetESPVRegressionType") == Kiv::FindCommandById(host, id)) {
      IMessage* nested = StringMessage(host, u"SetEDPVRegressionType", u"Linear");
      EXPECT_EQ(hub->DeliverMessage(nested, inner), S_OK);
      nested->Release();
    }
  });
  {
    Kiv::MacroRecording recording(host);
    IMessage* outer = StringMessage(host, u"SetESPVRegressionType", u"Tangent");
    EXPECT_EQ(hub->DeliverMessage(outer, handler), S_OK);
    outer->Release();
    EXPECT_EQ(Utf16ToUtf8(recording.Text()), "Doc.SetESPVRegressionType(\"Tangent\")\n");
  }
  // Stopped: nothing more is recorded, and the handler saw one message.
  IMessage* after = StringMessage(host, u"SetESPVRegressionType", u"Linear");
  Kiv::RecordingMessageHandler* quiet = Kiv::RecordingMessageHandler::Create();
  hub->DeliverMessage(after, quiet);
  after->Release();
  EXPECT_EQ(handler->Messages().size(), 1u);
  EXPECT_EQ(inner->Messages().size(), 1u);
  handler->Release();
  inner->Release();
  quiet->Release();
  hub->Release();
}

TEST_F(MacroRun, StringArgumentsRoundTripThroughRecordingAndReplay) {
  Kiv::Host& host = HostWithModule();
  IMessageHub* hub = Hub(host);
  std::u16string long_text;
  for (int i = 0; i < 10000; ++i) long_text += static_cast<char16_t>(u"a,;{}\"\\"[i % 7]);
  const std::vector<std::u16string> texts = {u"a,b", u"a;b",        u"a;;b",        u"{{x}}",
                                             u"}}",  u"\"q\"",      u"back\\slash", u"\n",
                                             u"\t",  u"\U0001F600", long_text};
  // A call the document receives, recorded.
  const auto record = [&host, hub](const std::u16string& text) {
    Kiv::RecordingMessageHandler* first = Kiv::RecordingMessageHandler::Create();
    std::string recorded;
    {
      Kiv::MacroRecording recording(host);
      IMessage* message = StringMessage(host, u"SetESPVRegressionType", text);
      hub->DeliverMessage(message, first);
      message->Release();
      recorded = Utf16ToUtf8(recording.Text());
    }
    first->Release();
    return recorded;
  };
  for (const std::u16string& text : texts) {
    SCOPED_TRACE(Utf16ToUtf8(text.substr(0, 20)));
    const std::string recorded = record(text);
    // The recorded statement read back gives the same text (vireonix run would refuse it: the
    // command accepts four words only).
    const std::vector<Kiv::MacroStatement> read = Kiv::ParseMacro(recorded);
    ASSERT_EQ(read.size(), 1u);
    ASSERT_EQ(read[0].values.size(), 1u);
    EXPECT_TRUE(read[0].values[0].text == text);
    EXPECT_EQ(Utf16ToUtf8(Kiv::MacroStringLiteral(text)) + ")\n",
              recorded.substr(recorded.find('(') + 1));
  }
  {
    // A word the command accepts, replayed: the same text reaches the message, and recording the
    // replay gives the same macro.
    const std::u16string text = u"tAnGeNt";
    const std::string recorded = record(text);
    const fs::path macro = Write("replay.macro", recorded);
    const fs::path again = dir_ / "again.macro";
    Kiv::RecordingMessageHandler* replay = Kiv::RecordingMessageHandler::Create();
    const Result r =
        RunHere({macro.string(), recording_.string(), "--record", again.string()}, replay);
    EXPECT_EQ(r.code, 0) << r.err;
    ASSERT_EQ(replay->Messages().size(), 1u);
    EXPECT_TRUE(replay->Messages()[0].text == text);
    replay->Release();
    EXPECT_EQ(ReadText(again), recorded);
  }
  hub->Release();
}

TEST_F(MacroRun, ValuesBecomeTheCommandsArguments) {
  const fs::path macro = Write("values.macro",
                               "' every kind of literal\n"
                               "Doc.SELECTACARDYX(-1)\n"
                               "Doc.ShowESPVRegression(True)\n"
                               "Doc.AnalyzeCardyxNow()\n"
                               "Doc.AddAnalyzedParallelConductance()\n"
                               "Doc.RemoveParallelConductanceFromList(0.6)\n"
                               "Doc.AnalyzeCardyxNow(\"loop view\")\n");
  const fs::path recorded = dir_ / "recorded.macro";
  Kiv::RecordingMessageHandler* handler = Kiv::RecordingMessageHandler::Create();
  // The bundled recording: its analysis gives the list of parallel conductances the entry the
  // position names.
  const Result r = RunHere({macro.string(), CARDYX_EXAMPLES_DIR "/mouse_lv_preload_reduction.txt",
                            "--record", recorded.string()},
                           handler);
  ASSERT_EQ(r.code, 0) << r.err;
  ASSERT_EQ(handler->Messages().size(), 6u);
  std::int32_t loop = 0;
  std::memcpy(&loop, handler->Messages()[0].payload.data() + 4, 4);
  EXPECT_EQ(loop, -1);
  std::int32_t position = 0;
  std::memcpy(&position, handler->Messages()[4].payload.data() + 4, 4);
  EXPECT_EQ(position, 1);  // automation rounds 0.6 to the nearest integer
  EXPECT_EQ(handler->Messages()[5].target >> 32, 1u);  // addressed to a view type
  handler->Release();
  EXPECT_EQ(ReadText(recorded),
            "Doc.SelectACardyx(-1)\n"
            "Doc.ShowESPVRegression(True)\nDoc.AnalyzeCardyxNow()\n"
            "Doc.AddAnalyzedParallelConductance()\nDoc.RemoveParallelConductanceFromList(1)\n"
            "Doc.AnalyzeCardyxNow(\"Loop View\")\n");
  EXPECT_NE(r.out.find("6 commands delivered"), std::string::npos);

  // A variable as an argument, in a document whose guided workflow is off (on, the cuvette
  // calibration's earlier step would refuse it).
  const fs::path cuvette =
      Write("cuvette.macro", "v = 0.5\nDoc.ApplyCardyxCuvetteCalibration(v, -10)\n");
  const fs::path workflowOff = dir_ / "workflow-off.vxdoc";
  ASSERT_EQ(RunVireonix({"document", CARDYX_EXAMPLES_DIR "/mouse_lv_preload_reduction.txt",
                         "--set", "1.34=false", "--save", workflowOff.string()})
                .code,
            0);
  Kiv::RecordingMessageHandler* applied = Kiv::RecordingMessageHandler::Create();
  const Result c = RunHere({cuvette.string(), CARDYX_EXAMPLES_DIR "/mouse_lv_preload_reduction.txt",
                            "--settings", workflowOff.string(), "--record", recorded.string()},
                           applied);
  ASSERT_EQ(c.code, 0) << c.err;
  ASSERT_EQ(applied->Messages().size(), 1u);
  double slope = 0, intercept = 0;
  std::memcpy(&slope, applied->Messages()[0].payload.data() + 4, 8);
  std::memcpy(&intercept, applied->Messages()[0].payload.data() + 12, 8);
  EXPECT_EQ(slope, 0.5);
  EXPECT_EQ(intercept, -10.0);
  applied->Release();
  EXPECT_EQ(ReadText(recorded), "Doc.ApplyCardyxCuvetteCalibration(0.5, -10)\n");
}

TEST_F(MacroRun, MessageBoxesAreAnsweredAndEchoedDialogsEndTheRun) {
  Kiv::Host& host = HostWithModule();
  // Online mode over an analysis region that ends before the data: the document asks whether to
  // clear the analysis; answered OK, online mode is on.
  const fs::path macro =
      Write("box.macro", "Doc.AnalyzeCardyxNow()\nDoc.ToggleCardyxOnlineMode()\n");
  const fs::path saved = dir_ / "online.vxdoc";
  Result r = RunVireonix({"run", macro.string(), CARDYX_EXAMPLES_DIR "/mouse_lv_preload_reduction.txt",
                          "--select", "1:5-1:8", "--save-settings", saved.string()});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.err, "vireonix run: " + macro.string() +
                       ":2: ToggleCardyxOnlineMode shows a message box, answered OK: Cardyx: "
                       "Online data would be discontinuous with the existing analysis region. To "
                       "allow sampling, the existing analysis will be cleared and the analysis "
                       "region changed to whole channel.\n"
                       "vireonix run: no loops found: the document is in online mode: its loops "
                       "come only while the host samples\n");
  const Result printed = RunVireonix({"document", saved.string(), "--print-settings"});
  EXPECT_NE(printed.out.find("model 1 setting 35 = true\n"), std::string::npos);  // online
  EXPECT_NE(printed.out.find("model 1 setting 27 = 1\n"), std::string::npos);     // whole channel

  // A box raised while the hub delivers (the host's own box service) is echoed the same way.
  Kiv::RecordingMessageHandler* boxes = Kiv::RecordingMessageHandler::Create([&](IMessage*) {
    LONG answer = 0;
    host.AppServices()->ShowMessageBox(0, u"Nothing\r\nto analyze", u"Cardyx", 0x30, 0, &answer,
                                       0, 0, 0);
    EXPECT_EQ(answer, 1);  // IDOK
  });
  const fs::path clear = Write("clear.macro", "Doc.ClearCardyxAnalysis()\n");
  r = RunHere({clear.string(), recording_.string()}, boxes);
  boxes->Release();
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.err, "vireonix run: " + clear.string() +
                       ":1: ClearCardyxAnalysis shows a message box, answered OK: Cardyx: Nothing "
                       "to analyze\n" + kRunLeavesNoAnalysis);

  // A dialog ends the run (the watch opens it as the command's handler would).
  Kiv::RecordingMessageHandler* dialogs = Kiv::RecordingMessageHandler::Create([&](IMessage* m) {
    DWORD id = 0;
    m->GetId(&id);
    if (Kiv::FindCommandById(host, id) != Kiv::FindCommandByName(host, u"OpenCardyxSettings"))
      return;
    sw::DialogTemplate t;
    t.style = DS_MODALFRAME | WS_POPUP | WS_CAPTION;
    t.cx = 100;
    t.cy = 40;
    t.title = u"Cardyx Settings";
    sw::DialogBoxFromTemplate(
        nullptr, t, nullptr, [](HWND, UINT, WPARAM, LPARAM) -> INT_PTR { return FALSE; }, 0);
  });
  const fs::path record = dir_ / "never.macro";
  const fs::path dialogMacro = Write(
      "dialog.macro", "Doc.SelectACardyx(-1)\nDoc.OpenCardyxSettings()\nDoc.SelectACardyx(-1)\n");
  r = RunHere({dialogMacro.string(), recording_.string(), "--record", record.string()}, dialogs);
  EXPECT_EQ(dialogs->Messages().size(), 2u);  // the third statement did not run
  dialogs->Release();
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, "vireonix run: " + dialogMacro.string() +
                       ":2: OpenCardyxSettings opens a dialog, which vireonix run cannot show\n");
  EXPECT_FALSE(fs::exists(record));
}

TEST_F(MacroRun, ErrorsStopTheRunWithOneLineAndNoFile) {
  struct Case {
    std::string macro;
    std::string error;  // after "vireonix run: MACRO:"
    int code = 1;       // 2: an argument refused, a usage error of the macro
  };
  const std::vector<Case> cases = {
      {"Doc.AnalyzeCardyxNow()\nDoc.AnalyzeCardyxLater()",
       "2: unknown command \"AnalyzeCardyxLater\""},
      {"Doc.SelectACardyx(1, 2)",
       "1: SelectACardyx expects 1 argument (LoopIdx), got 2 (DISP_E_BADPARAMCOUNT 0x8002000E)", 2},
      {"Doc.ApplyCardyxCuvetteCalibration(1)",
       "1: ApplyCardyxCuvetteCalibration expects 2 arguments (slope, intercept), got 1 "
       "(DISP_E_BADPARAMCOUNT 0x8002000E)", 2},
      {"Doc.AnalyzeCardyxNow(1, 2)",
       "1: AnalyzeCardyxNow expects no argument or one view type name, got 2 (DISP_E_BADPARAMCOUNT "
       "0x8002000E)", 2},
      {"Doc.SelectACardyx(\"first\")",
       "1: SelectACardyx: an argument does not convert to its parameter type (LoopIdx) "
       "(DISP_E_TYPEMISMATCH 0x80020005)", 2},
      {"Doc.ApplyCardyxCuvetteCalibration(1, \"steep\")",
       "1: ApplyCardyxCuvetteCalibration: an argument does not convert to its parameter type "
       "(intercept) (DISP_E_TYPEMISMATCH 0x80020005)", 2},
      {"Doc.CardyxTableRowSelected(-1)",
       "1: CardyxTableRowSelected: an argument is out of range for its parameter type (RowIdx) "
       "(DISP_E_OVERFLOW 0x8002000A)", 2},
      {"Doc.AnalyzeCardyxNow(\"Loop Veiw\")",
       "1: AnalyzeCardyxNow: unknown view type name \"Loop Veiw\" (E_INVALIDARG 0x80070057)", 2},
      {"Doc.SelectACardyx(idx)", "1: unknown variable \"idx\""},
      {"App.AnalyzeCardyxNow()", "1: unknown call target \"App\" (calls are addressed to Doc)"},
      {"' fine\nDoc.SelectACardyx(1", "2:20: syntax error: expected \")\""},
      // A lone carriage return is no line end: the comment does not swallow the statement after
      // it, the macro is refused and nothing runs.
      {"Doc.AnalyzeCardyxNow() ' note\rDoc.SelectACardyx(99)",
       "1:30: a carriage return that ends no line (lines end with LF or CR LF)", 2},
      // Nor is any other character some reader ends a line at.
      {"Doc.AnalyzeCardyxNow() ' x\xE2\x80\xA8" "Doc.SelectACardyx(99)",
       "1:27: a line separator (U+2028) that ends no line (lines end with LF or CR LF)", 2},
      {"Doc.AnalyzeCardyxNow() ' x\fDoc.SelectACardyx(99)",
       "1:27: a form feed (U+000C) that ends no line (lines end with LF or CR LF)", 2},
      // Outside text is quoted cut short: a command name of a megabyte, a string of one with a
      // right-to-left override in it.
      {"Doc." + std::string(1 << 20, 'X') + "()",
       "1: unknown command \"" + std::string(200, 'X') + "...\""},
      {"Doc.SetESPVRegressionType(\"\xE2\x80\xAE" + std::string(1 << 20, 'y') + "\")",
       "1: SetESPVRegressionType: RegressionType \"\\u202E" + std::string(197, 'y') +
           "...\" is refused: it accepts \"Linear\", \"Quadratic\", \"Perpendicular\" or "
           "\"Tangent\"",
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.macro);
    const fs::path macro = Write("bad.macro", c.macro + "\n");
    const fs::path record = dir_ / "record.macro", saved = dir_ / "saved.vxdoc";
    const Result r = RunVireonix({"run", macro.string(), recording_.string(), "--record",
                                  record.string(), "--save-settings", saved.string()});
    EXPECT_EQ(r.code, c.code);
    EXPECT_EQ(r.err, "vireonix run: " + macro.string() + ":" + c.error + "\n");
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(fs::exists(record));
    EXPECT_FALSE(fs::exists(saved));
    EXPECT_FALSE(fs::exists(dir_ / "out" / "loops.tsv"));
  }
}

TEST_F(MacroRun, UsageAndSetUpErrors) {
  const fs::path macro = Write("ok.macro", "Doc.AnalyzeCardyxNow()\n");
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"run"},
           {"run", macro.string()},
           {"run", macro.string(), recording_.string(), "--bogus", "1"},
           {"run", macro.string(), recording_.string(), "--select", "1:0"},
           {"run", macro.string(), recording_.string(), "--pressure", "0"},
           {"help", "A", "B"}}) {
    const Result r = RunVireonix(args);
    EXPECT_EQ(r.code, 2) << args.back();
    EXPECT_EQ(r.err.rfind("vireonix " + args.front() + ": ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find("(see vireonix " + args.front() + " --help)\n"), std::string::npos)
        << r.err;
  }
  // A document file with a recording and no settings of the module's document.
  const fs::path noSettings = dir_ / "bare.vxdoc";
  Vireonix::WriteDocumentFile(noSettings, {{"recording", kRecording}});
  struct Case {
    std::vector<std::string> options;
    std::string error;
    int code = 1;  // 2: a usage error, as `document --select` has it
  };
  const std::string help = " (see vireonix run --help)";
  const std::vector<Case> cases = {
      {{"--volume", "3"},
       "--volume 3: The volume channel (setting 1.2) is channel 3, which the recording does not "
       "have: it has 2 channels." + help,
       2},
      {{"--select", "2:0-2:0.001"},
       "--select: record 2 does not exist: the recording has 1 record" + help,
       2},
      {{"--select", "1:0.003-1:0.001"}, "--select: the selection ends before it starts" + help, 2},
      {{"--select", "1:0.002-1:0.002"}, "--select: the selection ends where it starts" + help, 2},
      {{"--select", "1:0-1:0.005"},
       "--select: record 1 is 0.004 s long, shorter than 0.005 s" + help,
       2},
      {{"--settings", recording_.string()},
       "--settings " + recording_.string() + ": not a Vireonix document"},
      {{"--settings", noSettings.string()},
       "--settings " + noSettings.string() + ": it holds no Cardyx Document settings"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"run", macro.string(), recording_.string()};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const Result r = RunVireonix(args);
    EXPECT_EQ(r.code, c.code);
    EXPECT_EQ(r.err, "vireonix run: " + c.error + "\n");
    EXPECT_FALSE(fs::exists(dir_ / "out"));
  }
  // A settings stream the document refuses ends the run before any statement.
  const fs::path damaged = dir_ / "damaged.vxdoc";
  Vireonix::WriteDocumentFile(damaged, {{"recording", kRecording},
                                        {"settings/Cardyx Document/0", "not a settings stream"}});
  const Result refused = RunVireonix({"run", macro.string(), recording_.string(), "--settings",
                                      damaged.string(), "--record", (dir_ / "r.macro").string()});
  EXPECT_EQ(refused.code, 1);
  EXPECT_EQ(refused.err.rfind("vireonix run: --settings " + damaged.string() +
                                  ": Cardyx Document settings (kind 0) refused: 0x",
                              0),
            0u)
      << refused.err;
  EXPECT_FALSE(fs::exists(dir_ / "r.macro"));

  const Result missing = RunVireonix({"run", (dir_ / "none.macro").string(), recording_.string()});
  EXPECT_EQ(missing.code, 1);
  EXPECT_EQ(missing.err, "vireonix run: " + (dir_ / "none.macro").string() +
                             ": cannot open (No such file or directory)\n");
}

TEST_F(MacroRun, HelpAndCommandList) {
  Result r = RunVireonix({"help", "applycardyxcuvettecalibration"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out,
            "Name:        ApplyCardyxCuvetteCalibration\n"
            "Description: Sets the values for the cuvette calibration, and reanalyzes\n"
            "Parameters:  slope - coefficient of linear conversion, in uL per unprefixed "
            "conductance unit,\n"
            "             intercept - intercept of linear conversion, in uL\n");
  r = RunVireonix({"help", "Nothing"});
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.err, "vireonix help: unknown command \"Nothing\" (see vireonix help --help)\n");
  // Without a name: the sub-commands, then every macro command's help.
  r = RunVireonix({"help"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n') > 90, true);
  EXPECT_NE(r.out.find("\n  analyze "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Macro commands (for \"vireonix run\"):\n\n"
                       "Name:        AddAnalyzedParallelConductance\n"),
            std::string::npos);

  r = RunVireonix({"commands"});
  EXPECT_EQ(r.code, 0);
  std::istringstream lines(r.out);
  std::vector<std::string> all;
  for (std::string line; std::getline(lines, line);) all.push_back(line);
  ASSERT_EQ(all.size(), 30u);
  EXPECT_NE(std::find(all.begin(), all.end(),
                      "EditParallelConductanceInList\tEdits the value of a parallel conductance "
                      "which is currently in the list in the saline calibration step\t"),
            all.end());
  // Every listed call is one `run` takes: none has an argument refused (exit 2); a row, which
  // needs loops, after an analysis of the bundled recording. A position in the list of parallel
  // conductances, which starts empty, is taken by no call until it holds an entry: those commands
  // are listed without one. A call that applies a calibration, refused in a new
  // document (guided workflow on, its earlier step not done) as the list's help says, is taken
  // in a document whose workflow is off (setting 1.34 false). Some still fail for the document's
  // state (a dialog, no selection): exit 1, not 2.
  const std::string example = CARDYX_EXAMPLES_DIR "/mouse_lv_preload_reduction.txt";
  const fs::path workflowOff = dir_ / "workflow-off.vxdoc";
  ASSERT_EQ(RunVireonix({"document", recording_.string(), "--set", "1.34=false", "--save",
                         workflowOff.string()})
                .code,
            0);
  std::vector<std::string> needingTheWorkflowOff, withoutCall;
  for (const std::string& line : all) {
    const std::string call = line.substr(line.rfind('\t') + 1);
    SCOPED_TRACE(line);
    if (call.empty()) {
      withoutCall.push_back(line.substr(0, line.find('\t')));
      continue;
    }
    Result listed = RunVireonix({"run", Write("listed.macro", call + "\n").string(),
                                 recording_.string(), "--out", (dir_ / "listed").string()});
    if (listed.err.find(" calibration step before applying ") != std::string::npos ||
        listed.err.find(" setup step before applying ") != std::string::npos) {
      needingTheWorkflowOff.push_back(line.substr(0, line.find('\t')));
      listed = RunVireonix({"run", Write("listed.macro", call + "\n").string(),
                            recording_.string(), "--settings", workflowOff.string(), "--out",
                            (dir_ / "listed").string()});
    }
    if (listed.err.find("the document has no loops") != std::string::npos)
      listed = RunVireonix(
          {"run", Write("listed.macro", "Doc.AnalyzeCardyxNow()\n" + call + "\n").string(),
           example, "--out", (dir_ / "listed").string()});
    EXPECT_NE(listed.code, 2) << listed.err;
    EXPECT_EQ(listed.err.find(" is refused: it accepts "), std::string::npos) << listed.err;
  }
  // Only a call that applies a calibration waits for its earlier step, as the help names them:
  // in a new document (no workflow kind chosen) the cuvette calibration's, after the conductance
  // calibration; the saline calibration has an earlier step only in kinds 1 and 2.
  EXPECT_EQ(needingTheWorkflowOff, std::vector<std::string>{"ApplyCardyxCuvetteCalibration"});
  EXPECT_EQ(withoutCall, (std::vector<std::string>{"EditParallelConductanceInList",
                                                   "RemoveParallelConductanceFromList"}));
  r = RunVireonix({"commands", "--help"});
  EXPECT_NE(r.out.find("ApplyCardyxCuvetteCalibration"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("ApplyCardyxSalineCalibration"), std::string::npos) << r.out;
  for (const char* job : {"run", "help", "commands"}) {
    r = RunVireonix({job, "--help"});
    EXPECT_EQ(r.code, 0);
    EXPECT_NE(r.out.find(std::string("Usage: vireonix ") + job), std::string::npos) << r.out;
  }
}

TEST_F(MacroRun, TheExampleMacroRuns) {
  const fs::path record = dir_ / "example.record.macro";
  const Result r = RunVireonix({"run", CARDYX_EXAMPLES_DIR "/analyze_and_select.macro",
                                CARDYX_EXAMPLES_DIR "/mouse_lv_preload_reduction.txt", "--record",
                                record.string()});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(ReadText(record),
            "Doc.SetESPVRegressionType(\"Linear\")\nDoc.ShowESPVRegression(True)\n"
            "Doc.AnalyzeCardyxNow()\nDoc.SelectACardyx(0)\n");
  EXPECT_FALSE(FirstSamples(ReadText(dir_ / "out" / "loops.tsv")).empty());
}

TEST_F(MacroRun, AnalyzeNowGivesTheLoopsOfAnalyze) {
  const std::string bundled = CARDYX_EXAMPLES_DIR "/mouse_lv_preload_reduction.txt";
  const fs::path macro = Write("analyze.macro", "Doc.AnalyzeCardyxNow()\n");
  for (const std::vector<std::string>& options :
       std::vector<std::vector<std::string>>{{}, {"--edp", "ecg"}}) {
    SCOPED_TRACE(options.empty() ? "pressure peaks" : "ECG R peaks");
    const fs::path viaRun = dir_ / "run", viaAnalyze = dir_ / "analyze";
    const fs::path record = dir_ / "recorded.macro";
    std::vector<std::string> run = {"run", macro.string(), bundled, "--out", viaRun.string(),
                                    "--record", record.string()};
    std::vector<std::string> analyze = {"analyze", bundled, "--out", viaAnalyze.string()};
    run.insert(run.end(), options.begin(), options.end());
    analyze.insert(analyze.end(), options.begin(), options.end());
    const Result r = RunVireonix(run);
    ASSERT_EQ(r.code, 0) << r.err;
    ASSERT_EQ(RunVireonix(analyze).code, 0);
    const std::string loops = ReadText(viaAnalyze / "loops.tsv");
    // 20 s at 570 beats per minute: about 190 loops.
    EXPECT_GT(FirstSamples(loops).size(), 150u);
    EXPECT_EQ(ReadText(viaRun / "loops.tsv"), loops);
    EXPECT_EQ(ReadText(viaRun / "relations.txt"), ReadText(viaAnalyze / "relations.txt"));
    EXPECT_EQ(ReadText(record), "Doc.AnalyzeCardyxNow()\n");
    // One statement and one command, in the singular.
    EXPECT_NE(r.out.find(" (1 statement, 1 command delivered)\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(" (1 record, 20000 samples)\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Loops found: " + std::to_string(FirstSamples(loops).size()) + "\n"),
              std::string::npos);
  }
  // A macro that leaves no analysis writes no results.
  const fs::path cleared = Write("cleared.macro", "Doc.AnalyzeCardyxNow()\nDoc.ClearCardyxAnalysis()\n");
  const Result r = RunVireonix({"run", cleared.string(), bundled, "--out", (dir_ / "none").string()});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_FALSE(fs::exists(dir_ / "none" / "loops.tsv"));
  EXPECT_EQ(r.err, kRunLeavesNoAnalysis);
  EXPECT_EQ(r.out.find("analysis at the end"), std::string::npos);
}

// The saline calibration on the bundled recording (volume in uL, unconverted): Vp = 2e-6 L lowers
// every volume of the analysis by 2 uL and leaves what does not depend on the volume's origin;
// disabling it gives the first numbers back.
TEST_F(MacroRun, SalineVpLowersEveryVolumeAndDisablingRestoresThem) {
  const std::string bundled = CARDYX_EXAMPLES_DIR "/mouse_lv_preload_reduction.txt";
  const std::string analyze = "Doc.AnalyzeCardyxNow()\n";
  const std::string apply = analyze + "Doc.ApplyCardyxSalineCalibration(2e-6)\n";
  std::map<std::string, fs::path> out;
  for (const auto& [name, text] :
       std::map<std::string, std::string>{{"plain", analyze},
                                          {"saline", apply},
                                          {"disabled", apply + "Doc.DisableCardyxSalineCalibration()\n"}}) {
    out[name] = dir_ / name;
    const Result r = RunVireonix(
        {"run", Write(name + ".macro", text).string(), bundled, "--out", out[name].string()});
    ASSERT_EQ(r.code, 0) << name << ": " << r.err;
  }
  using namespace ResultFiles;
  const LoopTable plain = ReadLoopTable(out["plain"] / "loops.tsv");
  const LoopTable saline = ReadLoopTable(out["saline"] / "loops.tsv");
  ASSERT_GT(plain.rows.size(), 150u);
  ASSERT_EQ(saline.rows.size(), plain.rows.size());
  std::size_t sameEndSystole = 0;
  for (std::size_t i = 0; i < plain.rows.size(); ++i) {
    SCOPED_TRACE("loop row " + std::to_string(i + 1));
    // The samples are 32-bit floats of about 60 uL: 1e-4 uL is well above their rounding.
    for (const char* volume : {"Vmax", "Vmin", "Ved", "V@dP/dt max", "V@dP/dt min"})
      EXPECT_NEAR(saline.At(i, volume), plain.At(i, volume) - 2.0, 1e-4) << volume;
    for (const char* same : {"SV", "SW", "CO", "Ped", "Pmax", "HR", "dV/dt max"}) {
      const double p = plain.At(i, same);
      EXPECT_NEAR(saline.At(i, same), p, 1e-5 * std::fabs(p) + 1e-6) << same;
    }
    // End-systole is the largest P/V of the volume the analysis reads, now without Vp: on most
    // loops the same sample, 2 uL lower; on a few a later one of lower volume.
    const double ves = saline.At(i, "Ves"), shifted = plain.At(i, "Ves") - 2.0;
    EXPECT_LT(ves, shifted + 1e-4);
    if (std::fabs(ves - shifted) < 1e-4) ++sameEndSystole;
  }
  EXPECT_GT(sameEndSystole, plain.rows.size() / 2);  // 142 of 188
  const std::map<std::string, double> before = ReadRelations(out["plain"] / "relations.txt");
  const std::map<std::string, double> after = ReadRelations(out["saline"] / "relations.txt");
  ASSERT_TRUE(before.count("ESPVR linear slope") && after.count("ESPVR linear slope"));
  // The same line but for those few end-systolic points (0.03 % here).
  const double slope = before.at("ESPVR linear slope");
  EXPECT_NEAR(after.at("ESPVR linear slope"), slope, 1e-3 * slope);
  // The end-diastolic points only move by 2 uL: their relations' slopes are the same (the
  // analysis now reads litres; the relations are written in microlitres).
  for (const char* same : {"EDPVR linear slope", "EDPVR exponential k"})
    EXPECT_NEAR(after.at(same), before.at(same), 1e-5 * std::fabs(before.at(same))) << same;
  EXPECT_NEAR(after.at("EDPVR linear intercept"),
              before.at("EDPVR linear intercept") + 2 * before.at("EDPVR linear slope"), 1e-4);
  for (const char* file : {"loops.tsv", "relations.txt"})
    EXPECT_EQ(ReadText(out["disabled"] / file), ReadText(out["plain"] / file)) << file;
}

// The bundled recording with its volume column recorded as a conductance of 1 mS per 10 uL (the
// samples divided by 10, written with nine significant digits).
std::string AsConductance(const std::string& recording) {
  std::istringstream lines(recording);
  std::ostringstream out;
  out.imbue(std::locale::classic());
  out.precision(9);
  std::string line;
  while (std::getline(lines, line)) {
    std::vector<std::string> cells = ::ResultFiles::SplitTabs(line);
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
  return out.str();
}

// A calibration applied after the analysis leaves the document as the analysis run with it:
// analyse then apply, and apply then analyse, write the same files byte for byte, each loop's
// volumes those of the calibration's line, PVA, PE, CE and the ESPVR-EDPVR intersection
// computed, and the volume unit spelt as before the calibration (the recording's uL, which the
// host reports as L with the micro prefix, is µL either way); disabling the calibration
// then gives the plain analysis's files back. Every case goes through `vireonix document`
// (--set commits a model as a step page does, --message sends a command as a macro does); the
// macro commands also through `vireonix run`.
TEST_F(MacroRun, ACalibrationAfterTheAnalysisGivesTheAnalysisRunWithIt) {
  const std::string bundled = CARDYX_EXAMPLES_DIR "/mouse_lv_preload_reduction.txt";
  const std::string conductance =
      Write("conductance.txt", AsConductance(ReadText(bundled))).string();
  struct Case {
    std::string name, recording;
    std::vector<std::string> setUp, apply, disable;
    std::string macroApply, macroDisable;  // through `vireonix run` (empty: not a command)
    std::function<double(double)> volume;  // the calibrated volume of a plain one in uL
    std::string unit;                      // the loop table's volume unit
    double microlitre = 1.0;               // 1 uL in that unit
  };
  const std::vector<Case> cases = {
      {"saline, Vp 0", bundled, {}, {"--message", "262,0"}, {"--message", "263"},
       "Doc.ApplyCardyxSalineCalibration(0)", "Doc.DisableCardyxSalineCalibration()",
       [](double v) { return v; }, "µL"},
      {"saline, Vp 2 uL", bundled, {}, {"--message", "262,2e-6"}, {"--message", "263"},
       "Doc.ApplyCardyxSalineCalibration(2e-6)", "Doc.DisableCardyxSalineCalibration()",
       [](double v) { return v - 2.0; }, "µL"},
      // 10 uL/mS, the message in microlitres per siemens; outside the guided workflow.
      {"cuvette", conductance, {"--set", "1.34=false"}, {"--message", "270,10000,0"},
       {"--message", "271"}, "Doc.ApplyCardyxCuvetteCalibration(10000, 0)",
       "Doc.DisableCardyxCuvetteCalibration()", [](double v) { return v; }, "µL"},
      {"alpha 1.25", bundled, {"--set", "1.0=2"}, {"--set", "10.42=1.25", "--set", "10.43=true"},
       {"--set", "10.43=false"}, "", "", [](double v) { return v / 1.25; }, "µL"},
      // ESV 14 -> 12 uL and EDV 56 -> 60 uL: V' = 8/7 V - 4.
      {"known volume", bundled, {"--set", "1.0=3"},
       {"--set", "14.63=0", "--set", "14.64=uL", "--set", "14.65=14e-6", "--set", "14.66=56e-6",
        "--set", "14.68=12e-6", "--set", "14.69=60e-6", "--set", "14.71=true"},
       {"--set", "14.71=false"}, "", "", [](double v) { return v * 8.0 / 7.0 - 4.0; }, "µL"},
      // 10 -> 12 uL and 60 -> 72 uL, shown in mL: V' = 1.2 V / 1000.
      {"volume two-point line", bundled, {"--set", "1.0=2"},
       {"--set", "11.49=mL", "--set", "11.50=10e-6", "--set", "11.51=60e-6", "--set",
        "11.52=12e-6", "--set", "11.53=72e-6", "--set", "11.54=true"},
       {"--set", "11.54=false"}, "", "", [](double v) { return v * 1.2e-3; }, "mL", 1e-3},
  };
  using namespace ResultFiles;
  const auto document = [&](const Case& c, const std::string& name,
                            std::vector<std::vector<std::string>> steps) {
    std::vector<std::string> args = {"document", c.recording, "--set", "1.27=1"};
    args.insert(args.end(), c.setUp.begin(), c.setUp.end());
    for (const auto& step : steps) args.insert(args.end(), step.begin(), step.end());
    const fs::path out = dir_ / name;
    args.insert(args.end(), {"--out", out.string()});
    const Result r = RunVireonix(args);
    EXPECT_EQ(r.code, 0) << name << ": " << r.err;
    return out;
  };
  const std::vector<std::string> analyze = {"--menu", "Cardyx|Analyze^ANALYZE"};
  const LoopTable bundledLoops = ReadLoopTable(document(cases[0], "bundled", {analyze}) / "loops.tsv");
  ASSERT_GT(bundledLoops.rows.size(), 150u);
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string id = "case" + std::to_string(++n);
    const fs::path plain = document(c, id + "-plain", {analyze});
    const fs::path before = document(c, id + "-before", {c.apply, analyze});
    const fs::path after = document(c, id + "-after", {analyze, c.apply});
    const fs::path off = document(c, id + "-off", {analyze, c.apply, c.disable});
    for (const char* file : {"loops.tsv", "relations.txt"}) {
      EXPECT_EQ(ReadText(after / file), ReadText(before / file)) << file;
      EXPECT_EQ(ReadText(off / file), ReadText(plain / file)) << file;
    }
    const LoopTable loops = ReadLoopTable(after / "loops.tsv");
    EXPECT_NE(ReadText(after / "loops.tsv").find("\tVmax [" + c.unit + "]\t"), std::string::npos);
    ASSERT_EQ(loops.rows.size(), bundledLoops.rows.size());
    std::map<std::string, std::size_t> missing;  // loops without the column's value
    for (std::size_t i = 0; i < loops.rows.size(); ++i) {
      SCOPED_TRACE("loop row " + std::to_string(i + 1));
      for (const char* volume : {"Vmax", "Vmin", "Ved"}) {
        const double expected = c.volume(bundledLoops.At(i, volume));
        EXPECT_NEAR(loops.At(i, volume), expected, 1e-4 * c.microlitre + 1e-5 * std::fabs(expected))
            << volume;
      }
      for (const char* derived : {"PVA", "PE", "CE"})
        missing[derived] += std::isfinite(loops.At(i, derived)) ? 0 : 1;
    }
    for (const auto& [derived, loopsWithout] : missing) EXPECT_EQ(loopsWithout, 0u) << derived;
    const std::map<std::string, double> relations = ReadRelations(after / "relations.txt");
    for (const char* key : {"ESPVR-EDPVR intersection V", "ESPVR-EDPVR intersection P",
                            "PVA-EDV slope", "PVA-ESP slope"})
      EXPECT_TRUE(relations.count(key)) << key;
    if (c.macroApply.empty()) continue;
    // The same through macros, on the settings the document starts from.
    std::vector<std::string> settings;
    if (!c.setUp.empty()) {
      const fs::path file = dir_ / (id + ".vxdoc");
      std::vector<std::string> save = {"document", c.recording, "--set", "1.27=1"};
      save.insert(save.end(), c.setUp.begin(), c.setUp.end());
      save.insert(save.end(), {"--save", file.string()});
      ASSERT_EQ(RunVireonix(save).code, 0);
      settings = {"--settings", file.string()};
    }
    const std::string analyzeNow = "Doc.AnalyzeCardyxNow()\n";
    for (const auto& [name, text, expected] :
         std::vector<std::tuple<std::string, std::string, fs::path>>{
             {"-run-after", analyzeNow + c.macroApply + "\n", before},
             {"-run-before", c.macroApply + "\n" + analyzeNow, before},
             {"-run-off", analyzeNow + c.macroApply + "\n" + c.macroDisable + "\n", plain}}) {
      std::vector<std::string> run = {"run", Write(id + name + ".macro", text).string(),
                                      c.recording, "--out", (dir_ / (id + name)).string()};
      run.insert(run.end(), settings.begin(), settings.end());
      const Result r = RunVireonix(run);
      ASSERT_EQ(r.code, 0) << name << ": " << r.err;
      for (const char* file : {"loops.tsv", "relations.txt"})
        EXPECT_EQ(ReadText(dir_ / (id + name) / file), ReadText(expected / file)) << name << " " << file;
    }
  }
}

// A saline calibration that cannot take effect (a volume channel not in litres) is refused by its
// check before the command is sent, in the words --set and --message give, exit 2, nothing
// written: never applied and switched off again.
TEST_F(MacroRun, ASalineCalibrationThatCannotApplyIsRefused) {
  const fs::path conductance = Write(
      "conductance.txt",
      "Time [s]\tPressure [mmHg]\tVolume [mS]\n0\t1\t2\n0.001\t2\t3\n0.002\t3\t4\n");
  const fs::path macro = Write("saline.macro", "Doc.ApplyCardyxSalineCalibration(2e-6)\n");
  const Result r =
      RunVireonix({"run", macro.string(), conductance.string(), "--out", (dir_ / "none").string()});
  EXPECT_EQ(r.code, 2) << r.err;
  EXPECT_EQ(r.err, "vireonix run: " + macro.string() +
                       ":1: ApplyCardyxSalineCalibration: model 6 refuses '2e-6' for setting 18 "
                       "(The saline calibration subtracts a volume, but the volume channel is in "
                       "mS. Calibrate the channel in litres first (a conductance channel with its "
                       "conductance or cuvette calibration).)\n");
  EXPECT_FALSE(fs::exists(dir_ / "none" / "loops.tsv"));
}

// --select (seconds) becomes the analysis region; --save-settings keeps the document's settings,
// which --settings brings back into a later run.
TEST_F(MacroRun, SelectionAndSettingsFiles) {
  const std::string bundled = CARDYX_EXAMPLES_DIR "/mouse_lv_preload_reduction.txt";
  const fs::path macro =
      Write("markers.macro", "Doc.ToggleCardyxEventMarkers()\nDoc.AnalyzeCardyxNow()\n");
  const fs::path saved = dir_ / "settings" / "saved.vxdoc";
  Result r = RunVireonix({"run", macro.string(), bundled, "--select", "1:5-1:8", "--out",
                          (dir_ / "first").string(), "--save-settings", saved.string()});
  ASSERT_EQ(r.code, 0) << r.err;
  // 1 kHz: the region is samples 5000 to 8000 of the record.
  const std::vector<long> firsts = FirstSamples(ReadText(dir_ / "first" / "loops.tsv"));
  ASSERT_GT(firsts.size(), 20u);  // about 28 beats in 3 s
  EXPECT_LT(firsts.size(), 32u);
  for (long first : firsts) {
    EXPECT_GE(first, 5000);
    EXPECT_LT(first, 8000);
  }
  const auto settingsOf = [&](const fs::path& file) {
    const Result printed = RunVireonix({"document", file.string(), "--print-settings"});
    EXPECT_EQ(printed.code, 0) << printed.err;
    return printed.out;
  };
  std::string settings = settingsOf(saved);
  for (const char* line : {"model 1 setting 27 = 0\n", "model 1 setting 59 = 0:5000\n",
                           "model 1 setting 60 = 0:8000\n", "model 1 setting 36 = false\n"})
    EXPECT_NE(settings.find(line), std::string::npos) << line;

  // A second run on the saved settings, with another selection.
  const fs::path again = dir_ / "again.vxdoc";
  const fs::path analyze = Write("analyze.macro", "Doc.AnalyzeCardyxNow()\n");
  r = RunVireonix({"run", analyze.string(), bundled, "--settings", saved.string(), "--select",
                   "1:2-1:4", "--out", (dir_ / "second").string(), "--save-settings",
                   again.string()});
  ASSERT_EQ(r.code, 0) << r.err;
  for (long first : FirstSamples(ReadText(dir_ / "second" / "loops.tsv"))) {
    EXPECT_GE(first, 2000);
    EXPECT_LT(first, 4000);
  }
  settings = settingsOf(again);
  for (const char* line : {"model 1 setting 59 = 0:2000\n", "model 1 setting 60 = 0:4000\n",
                           "model 1 setting 36 = false\n"})
    EXPECT_NE(settings.find(line), std::string::npos) << line;
}

}  // namespace
