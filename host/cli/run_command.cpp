#include "host/cli/run_command.h"

#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>

#include "foundation/qor_string.h"
#include "host/cli/analyze_command.h"
#include "host/cli/cli_options.h"
#include "host/cli/command_arguments.h"
#include "host/cli/command_checks.h"
#include "host/cli/command_line.h"
#include "host/cli/picture_job.h"
#include "host/cli/run_inputs.h"
#include "host/document_file.h"
#include "host/held_stderr.h"
#include "host/input_file.h"
#include "host/macro/macro_recorder.h"
#include "host/macro/macro_recording.h"
#include "host/macro/macro_script.h"
#include "host/message_text.h"
#include "host/number_text.h"
#include "host/pending_file.h"
#include "host/recording_file.h"
#include "host/result_set.h"
#include "platform/base/utf.h"
#include "platform/com/bstr.h"
#include "platform/com/safearray.h"
#include "platform/win/user/modal_script.h"

namespace Vireonix {
namespace {

std::string U8(std::u16string_view s) { return Utf16ToUtf8(s); }

// A refused argument of a macro's call: a usage error of the macro (exit 2).
class ArgumentError : public JobError {
 public:
  using JobError::JobError;
};

// An owned VARIANT.
struct Variant {
  VARIANT v;
  Variant() { VariantInit(&v); }
  Variant(const Variant& other) {
    VariantInit(&v);
    if (FAILED(VariantCopy(&v, &other.v))) throw std::bad_alloc();
  }
  Variant& operator=(const Variant& other) {
    if (this != &other) {
      VariantClear(&v);
      if (FAILED(VariantCopy(&v, &other.v))) throw std::bad_alloc();
    }
    return *this;
  }
  ~Variant() { VariantClear(&v); }
};

// A reference-counted host object, released at the end of the scope.
template <class T>
struct Held {
  T* p = nullptr;
  Held() = default;
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
  ~Held() {
    if (p != nullptr) p->Release();
  }
};

std::string ReadMacroFile(const std::filesystem::path& path) {
  try {
    return ReadTextInput(path, Kiv::kMaxMacroBytes, "16 MiB");
  } catch (const InputFileError& e) {
    throw JobError(EchoedPath(path.string()) + ": " + e.what());
  }
}

// Loads the module into the host unless its commands are registered already.
void LoadModule(Kiv::Host& host, const std::filesystem::path& modulePath) {
  if (!host.RegisteredCommands().empty()) return;
  const HRESULT hr = host.LoadAndRegisterModule(Utf8ToUtf16(modulePath.string()));
  if (FAILED(hr)) throw JobError(Cli::ModuleLoadFailure(modulePath, hr));
  if (host.RegisteredCommands().empty())
    throw JobError("the module " + modulePath.string() + " registers no commands");
}

// One run of a macro's statements.
class MacroRun {
 public:
  MacroRun(const RunOptions& options, Kiv::Host& host, IMessageHandler* document,
           const MessageWatch& watch, std::ostream& err)
      : options_(options), host_(host), document_(document), watch_(watch), err_(err) {
    host_.FrameworkClassObject()->QueryInterface(IID_IMessageHub,
                                                 reinterpret_cast<void**>(&hub_.p));
    if (hub_.p == nullptr) throw JobError("the host offers no message hub");
  }

  int delivered = 0;

  void Run(const Kiv::MacroStatement& s) {
    line_ = s.line;
    if (s.kind == Kiv::MacroStatement::Kind::kAssignment) {
      variables_.insert_or_assign(FoldedText(s.name), ToVariant(s.values.front()));
      return;
    }
    if (FoldedText(s.target) != FoldedText(Kiv::kMacroCallTarget))
      Fail("unknown call target " + QuotedText(s.target) + " (calls are addressed to " +
           U8(Kiv::kMacroCallTarget) + ")");
    IMsgIdMessageClassObject* command = Kiv::FindCommandByName(host_, s.name);
    if (command == nullptr) Fail("unknown command " + QuotedText(s.name));
    name_ = U8(Kiv::CommandName(command));

    // Automation order: the last argument first.
    std::vector<Variant> args;
    args.reserve(s.values.size());
    for (auto it = s.values.rbegin(); it != s.values.rend(); ++it) args.push_back(ToVariant(*it));
    // The message is owned from here: released however the line ends (a refusal, a modal
    // dialog's exception unwinding through the delivery).
    Held<IMessage> message;
    const HRESULT hr = Create(command, args, &message.p);
    if (FAILED(hr) || message.p == nullptr) ReportCreateFailure(command, args, hr);
    std::vector<VARIANT> given;
    given.reserve(args.size());
    for (const Variant& a : args) given.push_back(a.v);  // shallow: `args` outlives the check
    // A number is named as the macro writes it, as `document --message` names its arguments.
    std::vector<std::string> texts;
    texts.reserve(s.values.size());
    for (auto it = s.values.rbegin(); it != s.values.rend(); ++it) texts.push_back(it->literal);
    const std::string refusal =
        RefusedArgument(command, name_, given, loopCount_, script_, texts);
    // A command that would do nothing on the document as it is set up is refused with why,
    // once its arguments passed.
    const std::string why = refusal.empty() && cannotAct_ ? cannotAct_(name_) : std::string();
    if (!why.empty()) Fail(name_ + " cannot act: " + why);
    if (!refusal.empty()) Refuse(refusal);
    applyCheckSaid_ = false;
    Deliver(message.p);
    // A calibration the command applied that its apply check switched off again is said so; the
    // run goes on, as the document does.
    std::string off = switchedOff_ ? switchedOff_(name_) : std::string();
    if (applyCheckSaid_) off = SwitchedOffWithoutStatus(off);
    if (!off.empty())
      err_ << "vireonix run: " << EscapedControls(options_.macro.string()) << ":" << line_ << ": "
           << name_ << ": "
           << off << "\n";
  }

 private:
  [[noreturn]] void Fail(const std::string& what) const {
    throw JobError(EchoedPath(options_.macro.string()) + ":" + std::to_string(line_) + ": " + what);
  }

  [[noreturn]] void Refuse(const std::string& what) const {
    throw ArgumentError(EchoedPath(options_.macro.string()) + ":" + std::to_string(line_) + ": " + what);
  }

 public:
  // The number of loops the document holds now (for loop indexes), asked only when needed.
  std::function<long()> loopCount_;
  // The document, asked about the settings a command's arguments give.
  ICardyxDocumentScript* script_ = nullptr;
  // Why a command (its name) cannot act, and what a calibration it applied became
  // (command_checks.h); empty texts when all is well.
  std::function<std::string(const std::string&)> cannotAct_, switchedOff_;
  bool applyCheckSaid_ = false;  // the command's apply check showed its box

 private:
  Variant ToVariant(const Kiv::MacroValue& value) const {
    Variant out;
    switch (value.kind) {
      case Kiv::MacroValue::Kind::kInteger:
        out.v.vt = VT_I4;
        out.v.lVal = value.integer;
        break;
      case Kiv::MacroValue::Kind::kDouble:
        out.v.vt = VT_R8;
        out.v.dblVal = value.number;
        break;
      case Kiv::MacroValue::Kind::kBoolean:
        out.v.vt = VT_BOOL;
        out.v.boolVal = value.boolean ? VARIANT_TRUE : VARIANT_FALSE;
        break;
      case Kiv::MacroValue::Kind::kString:
        out.v.vt = VT_BSTR;
        out.v.bstrVal = SysAllocStringLen(value.text.data(), static_cast<UINT>(value.text.size()));
        if (out.v.bstrVal == nullptr) throw std::bad_alloc();
        break;
      case Kiv::MacroValue::Kind::kVariable: {
        const auto found = variables_.find(FoldedText(value.text));
        if (found == variables_.end()) Fail("unknown variable " + QuotedText(value.text));
        return found->second;
      }
      case Kiv::MacroValue::Kind::kArray: {
        SAFEARRAY* array =
            SafeArrayCreateVector(VT_VARIANT, 0, static_cast<ULONG>(value.elements.size()));
        if (array == nullptr) throw std::bad_alloc();
        out.v.vt = VT_ARRAY | VT_VARIANT;
        out.v.parray = array;
        for (size_t i = 0; i < value.elements.size(); ++i) {
          const Variant element = ToVariant(value.elements[i]);
          if ((element.v.vt & VT_ARRAY) != 0) Fail("an array holds no arrays");
          const LONG index = static_cast<LONG>(i);
          if (FAILED(SafeArrayPutElement(array, &index, &element.v))) throw std::bad_alloc();
        }
        break;
      }
    }
    return out;
  }

  static HRESULT Create(IMsgIdMessageClassObject* command, std::vector<Variant>& args,
                        IMessage** message) {
    std::vector<VARIANT> raw;
    raw.reserve(args.size());
    for (Variant& a : args) raw.push_back(a.v);  // shallow: the owners outlive the call
    DISPPARAMS params{raw.empty() ? nullptr : raw.data(), nullptr, static_cast<UINT>(raw.size()),
                      0};
    *message = nullptr;
    // A refused argument is reported by the run itself, in one line: the conversion's own trace
    // of its exception (the module's XQor log on standard error) is held back.
    HRESULT hr = E_FAIL;
    {
      const Kiv::HeldStandardError held;
      hr = command->CreateMessage(0, &params, message);
    }
    if (FAILED(hr) && *message != nullptr) {
      (*message)->Release();
      *message = nullptr;
    }
    return hr;
  }

  // The refusal of the command's message maker, in the words every face gives.
  [[noreturn]] void ReportCreateFailure(IMsgIdMessageClassObject* command,
                                        const std::vector<Variant>& args, HRESULT hr) {
    std::vector<VARIANT> raw;
    raw.reserve(args.size());
    for (const Variant& a : args) raw.push_back(a.v);  // shallow: `args` own the values
    const MessageRefusal refusal = CreateMessageRefusal(command, name_, raw, hr);
    if (refusal.usage) Refuse(refusal.text);
    Fail(refusal.text);
  }

  // Delivers the message (the caller owns it); a dialog ends the run, message boxes are echoed.
  void Deliver(IMessage* message) {
    bool dialog = false;
    sw::test::ResetScripts();
    sw::test::OnModal([&dialog](HWND window) {
      dialog = true;
      EndDialog(window, IDCANCEL);
    });
    sw::test::AnswerMessageBox(IDOK);
    const size_t boxesBefore = host_.MessageBoxes().size();
    const size_t dialogsBefore = host_.ModalAnswers().size();
    try {
      if (watch_) watch_(message);
      hub_.p->DeliverMessage(message, document_);
    } catch (...) {
      sw::test::ResetScripts();
      throw;
    }
    ++delivered;
    if (host_.ModalAnswers().size() != dialogsBefore) dialog = true;
    const auto platformBoxes = sw::test::MessageBoxLog();
    sw::test::ResetScripts();
    std::string refusal;
    for (size_t i = boxesBefore; i < host_.MessageBoxes().size(); ++i) {
      const auto& box = host_.MessageBoxes()[i];
      // A box with the error icon is the command's refusal: it ends the run.
      // An apply check's box refuses nothing: it is said, and the run goes on.
      if (IsApplyCheckBox(box.caption, box.style)) applyCheckSaid_ = true;
      if ((box.style & kIconMask) == kIconError && refusal.empty() &&
          !IsApplyCheckBox(box.caption, box.style))
        refusal = U8(box.caption) + ": " + U8(OneLine(box.text));
      else
        EchoBox(box.caption, box.text);
    }
    for (const auto& box : platformBoxes) EchoBox(box.caption, box.text);
    if (dialog) Fail(name_ + " opens a dialog, which vireonix run cannot show");
    if (!refusal.empty()) Fail(name_ + " is refused: " + refusal);
  }

  static constexpr DWORD kIconMask = 0xF0, kIconError = 0x10;  // MB_ICONMASK, MB_ICONERROR

  // The text's line breaks become spaces.
  static std::u16string OneLine(const std::u16string& text) {
    std::u16string line;
    for (size_t i = 0; i < text.size(); ++i) {
      if (text[i] == u'\r' || text[i] == u'\n') {
        if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
        line += u' ';
      } else {
        line += text[i];
      }
    }
    return line;
  }

  // One line on stderr.
  void EchoBox(const std::u16string& caption, const std::u16string& text) {
    err_ << "vireonix run: " << EscapedControls(options_.macro.string()) << ":" << line_ << ": "
         << name_ << " shows a message box, answered OK: " << EscapedControls(U8(caption)) << ": "
         << EscapedControls(U8(OneLine(text))) << "\n";
  }

  const RunOptions& options_;
  Kiv::Host& host_;
  IMessageHandler* document_;
  const MessageWatch& watch_;
  std::ostream& err_;
  Held<IMessageHub> hub_;
  std::map<std::u16string, Variant> variables_;
  int line_ = 0;
  std::string name_;
};

void Write(std::ostream& out, const std::u16string& text) { out << U8(text); }

std::vector<IMsgIdMessageClassObject*> CommandsByName(Kiv::Host& host) {
  std::vector<IMsgIdMessageClassObject*> commands = host.RegisteredCommands();
  std::stable_sort(commands.begin(), commands.end(), [](auto* a, auto* b) {
    return FoldedText(Kiv::CommandName(a)) < FoldedText(Kiv::CommandName(b));
  });
  return commands;
}

template <class F>
int Guard(const char* job, std::ostream& err, F&& body) {
  try {
    return body();
  } catch (const UsageError& e) {
    err << "vireonix " << job << ": " << EscapedControls(e.what()) << " (see vireonix " << job
        << " --help)\n";
    return 2;
  } catch (const ArgumentError& e) {
    err << "vireonix " << job << ": " << EscapedControls(e.what()) << "\n";
    return 2;
  } catch (const SettingsRefused& e) {
    err << "vireonix " << job << ": " << EscapedControls(e.what()) << "\n";
    return 2;
  } catch (const JobError& e) {
    err << "vireonix " << job << ": " << EscapedControls(e.what()) << "\n";
  } catch (const Kiv::MacroSyntaxError& e) {
    err << "vireonix " << job << ": " << EscapedControls(e.what()) << "\n";
  } catch (const std::bad_alloc&) {
    err << "vireonix " << job << ": out of memory\n";
  } catch (const std::exception& e) {
    err << "vireonix " << job << ": " << EscapedControls(e.what()) << "\n";
  }
  return 1;
}

}  // namespace

void DeclareRunOptions(CLI::App& app, RunOptions& options) {
  app.footer(Cli::kOutputFilesNote);
  Cli::AddPathOption(
      app, "MACRO", options.macro, "the name is empty",
      "The macro to run: statements such as Doc.AnalyzeCardyxNow() (\"vireonix commands\" "
      "lists the commands, \"vireonix help NAME\" explains one)")
      ->required()
      ->type_name("FILE");
  Cli::AddRecordingOption(app, options.analysis);
  Cli::AddOutOption(app, options.analysis,
                    "Folder for loops.tsv and relations.txt when the document holds an analysis "
                    "at the end (default out/<recording name>)");
  const auto file = [&app](const char* name, std::optional<std::filesystem::path>& target,
                           const char* what) {
    Cli::AddPathOption(app, name, target, "needs a file name", what)->type_name("FILE");
  };
  file("--record", options.recordFile,
       "Record every command the macro delivers as macro text into FILE");
  file("--settings", options.settingsFile,
       "Load the document's settings from a document file instead of the default set-up (the "
       "channel options given still apply)");
  file("--save-settings", options.saveSettingsFile,
       "Write the document file of the recording with the document's settings at the end");
  app.add_option_function<std::string>(
         "--select",
         [&options](const std::string& value) {
           try {
             options.selection = ParseRecordSelection(value);
           } catch (const UsageError& e) {
             throw CLI::ValidationError(e.what());
           }
         },
         "Analyse the selection from record R (from 1) at T seconds to record R at T seconds "
         "instead of the whole recording")
      ->type_name("R:T-R:T");
  Cli::AddChannelOptions(app, options.analysis);
}

RunOptions ParseRunOptions(const std::vector<std::string>& args) {
  return Cli::ParseCommandOptions("run", args, &DeclareRunOptions);
}

std::string RunUsage() { return CommandHelp("run"); }

void AddRunCommand(CLI::App& parent, Invocation& call) {
  Cli::AddCommand<RunOptions>(
      parent, call, "run", "Run a macro of the module's scriptable commands over a recording",
      &DeclareRunOptions, [](RunOptions& options, const std::filesystem::path& module) {
        return RunMacro(options, module, std::cout, std::cerr);
      });
}

namespace {

// An output named by a folder is refused before anything is written.
void RefuseFolder(const std::filesystem::path& file) {
  std::error_code ec;
  if (std::filesystem::is_directory(file, ec))
    throw JobError("cannot write " + EchoedPath(file.string()) + ": it is a folder");
}

void Run(const RunOptions& options, const std::filesystem::path& modulePath, std::ostream& out,
         std::ostream& err, const MessageWatch& watch) {
  // The outputs: all made under temporary names, then renamed into place together; two of them
  // naming one file are refused before anything runs.
  const std::filesystem::path dir =
      options.analysis.outDir ? *options.analysis.outDir
                              : std::filesystem::path("out") / options.analysis.recording.stem();
  {
    std::vector<NamedOutput> outputs = ResultFileOutputs(dir, options.analysis.outDir.has_value());
    if (options.recordFile)
      outputs.push_back({"--record " + options.recordFile->string(), *options.recordFile});
    if (options.saveSettingsFile)
      outputs.push_back(
          {"--save-settings " + options.saveSettingsFile->string(), *options.saveSettingsFile});
    CheckDistinctOutputs(outputs);
    std::vector<NamedInput> inputs = RecordingInputs(options.analysis.recording, modulePath);
    inputs.push_back({"the macro " + options.macro.string(), options.macro});
    if (options.settingsFile)
      inputs.push_back({"--settings " + options.settingsFile->string(), *options.settingsFile});
    CheckOutputsSpareInputs(outputs, inputs);
    CheckStandardOutput(outputs, inputs);
  }
  std::vector<Kiv::MacroStatement> statements;
  try {
    statements = Kiv::ParseMacro(ReadMacroFile(options.macro));
  } catch (const Kiv::MacroLineEndError& e) {
    throw ArgumentError(EchoedPath(options.macro.string()) + ":" + std::to_string(e.Line()) + ":" +
                        std::to_string(e.Column()) + ": " + e.what());
  } catch (const Kiv::MacroSyntaxError& e) {
    throw JobError(EchoedPath(options.macro.string()) + ":" + std::to_string(e.Line()) + ":" +
                   std::to_string(e.Column()) + ": syntax error: " + e.what());
  }
  // The module's document on the recording, set up as analyze sets it up, without the analysis.
  DocumentSetUp setUp;
  setUp.settingsFile = options.settingsFile;
  setUp.selection = options.selection;
  setUp.analyze = false;
  AnalysisJob job(options.analysis, modulePath, err, false, setUp);
  Kiv::Host& host = Kiv::Host::Instance();
  // The module's own dialogs are answered by the host (IDCANCEL) and never shown; Deliver
  // reports them as dialogs.
  const Kiv::Host::WithoutScreenScope screenless(host);
  Held<IMessageHandler> document;
  job.Document().QueryInterface(IID_IMessageHandler, reinterpret_cast<void**>(&document.p));
  if (document.p == nullptr) throw JobError("the module's document takes no messages");

  std::optional<Kiv::MacroRecording> recorded;
  if (options.recordFile) recorded.emplace(host);
  MacroRun run(options, host, document.p, watch, err);
  run.loopCount_ = [&job]() -> long {
    if (!job.AnalysisExists()) return 0;
    ComPtr<ICardyxLoopTableText> table;
    LONG loops = 0;
    if (FAILED(job.Results().ReadLoopTable(table.ReleaseAndGetAddressOf(), &loops))) return 0;
    return loops;
  };
  ComPtr<ICardyxSettingsText> settings;
  ComPtr<ICardyxDocumentScript> script;
  job.Document().QueryInterface(IID_ICardyxSettingsText, settings.ReleaseAndGetVoidAddress());
  job.Document().QueryInterface(IID_ICardyxDocumentScript, script.ReleaseAndGetVoidAddress());
  if (!settings || !script) throw JobError("the module's document takes no settings");
  run.script_ = script.Get();
  run.cannotAct_ = [&job, &settings](const std::string& command) {
    return WhyCommandCannotAct(command, job.DataDocument(), *settings.Get(), &job.Document());
  };
  run.switchedOff_ = [&script](const std::string& command) {
    return CalibrationSwitchedOff(command, *script.Get());
  };
  for (const Kiv::MacroStatement& s : statements) run.Run(s);
  const std::string recordedText = recorded ? U8(recorded->Text()) : std::string();
  recorded.reset();

  if (options.recordFile) RefuseFolder(*options.recordFile);
  if (options.saveSettingsFile) RefuseFolder(*options.saveSettingsFile);
  std::string settingsBytes;
  if (options.saveSettingsFile) {
    try {
      settingsBytes = FormatDocumentFile(
          ModuleDocumentSections(job.DataDocument(), &job.Document(), "Cardyx Document"));
    } catch (const DocumentFileError& e) {
      throw JobError("--save-settings " + EchoedPath(options.saveSettingsFile->string()) + ": " +
                     e.what());
    }
  }
  // The folder of the results, or of the first other file when there are none.
  const bool analysed = job.AnalysisExists();
  std::optional<ResultSet> set;
  if (analysed)
    set.emplace(dir);
  else if (options.recordFile)
    set.emplace(options.recordFile->parent_path());
  else if (options.saveSettingsFile)
    set.emplace(options.saveSettingsFile->parent_path());
  // The other files' folders made by the set: a failed run removes them again.
  if (options.recordFile) set->MakeFolderOf(*options.recordFile);
  if (options.saveSettingsFile) set->MakeFolderOf(*options.saveSettingsFile);
  std::optional<ResultFiles> results;
  if (analysed) results = WriteResultFiles(job.Results(), *set);
  if (options.recordFile) set->Add(*options.recordFile, recordedText);
  if (options.saveSettingsFile) set->Add(*options.saveSettingsFile, settingsBytes);
  if (set) set->Commit();

  out << "Macro: " << EscapedControls(options.macro.string()) << " ("
      << Counted(static_cast<long long>(statements.size()), "statement") << ", "
      << Counted(run.delivered, "command") << " delivered)\n";
  out << "Recording: " << EscapedControls(options.analysis.recording.string()) << " ("
      << Counted(job.RecordCount(), "record") << ", " << Counted(job.SampleCount(), "sample")
      << ")\n";
  if (results) {
    out << "Loops found: " << results->loops << "\n";
    if (results->loops == 0) err << "vireonix run: no loops found: " << job.NoLoopsReason() << "\n";
    out << "Wrote " << EscapedControls(results->loopsFile.string()) << "\n";
    out << "Wrote " << EscapedControls(results->relationsFile.string()) << "\n";
  } else {
    // Why nothing was written: on stderr, as every such line of the command.
    err << "vireonix run: no analysis at the end (none was run, or it was cleared): no loops.tsv "
           "or relations.txt written\n";
  }
  if (options.recordFile) out << "Wrote " << EscapedControls(options.recordFile->string()) << "\n";
  if (options.saveSettingsFile)
    out << "Wrote " << EscapedControls(options.saveSettingsFile->string()) << "\n";
}

}  // namespace

int RunMacro(const RunOptions& options, const std::filesystem::path& modulePath, std::ostream& out,
             std::ostream& err, const MessageWatch& watch) {
  return Guard("run", err, [&] {
    Run(options, modulePath, out, err, watch);
    return 0;
  });
}

bool WriteCommandHelp(Kiv::Host& host, const std::string& command, std::ostream& out) {
  std::vector<IMsgIdMessageClassObject*> commands;
  if (command.empty()) {
    commands = CommandsByName(host);
  } else if (IMsgIdMessageClassObject* found = Kiv::FindCommandByName(host, Utf8ToUtf16(command))) {
    commands.push_back(found);
  } else {
    return false;
  }
  for (size_t i = 0; i < commands.size(); ++i) {
    Kiv::HelpWriter* writer = Kiv::HelpWriter::Create();
    commands[i]->WriteHelp(0, writer, 0);
    if (i > 0) out << "\n";
    for (const std::u16string& line : writer->Lines()) {
      Write(out, line);
      out << "\n";
    }
    writer->Release();
  }
  return true;
}

void WriteCommandList(Kiv::Host& host, std::ostream& out) {
  for (IMsgIdMessageClassObject* command : CommandsByName(host)) {
    IQorString* description = nullptr;
    command->GetDescription(0, &description);
    const std::u16string text = StringText(description);
    if (description != nullptr) description->Release();
    Kiv::MacroRecorder* recorder = Kiv::MacroRecorder::Create();
    command->DescribeParams(0, recorder, 0);
    std::u16string statement = recorder->Text();
    recorder->Release();
    while (!statement.empty() && statement.back() == u'\n') statement.pop_back();
    // The call with its parameters' type defaults, each checked one replaced by a value its
    // check accepts (a slope of 0, an empty word and a list position of 0 are refused).
    const std::string name = U8(Kiv::CommandName(command));
    // A command no call of which a document takes until a list that starts empty holds an
    // entry (a position in it) is listed without one: every call listed is one `run` takes.
    if (!AlwaysHasAnAcceptedCall(name)) statement.clear();
    const std::size_t open = statement.find(u'('), close = statement.rfind(u')');
    if (open != std::u16string::npos && close != std::u16string::npos && close > open + 1) {
      std::u16string args;
      std::size_t from = open + 1;
      for (int parameter = 0;; ++parameter) {
        const std::size_t comma = std::min(statement.find(u", ", from), close);
        const std::string accepted = AcceptedArgumentText(name, parameter);
        if (parameter > 0) args += u", ";
        args += accepted.empty() ? statement.substr(from, comma - from) : Utf8ToUtf16(accepted);
        if (comma == close) break;
        from = comma + 2;
      }
      statement = statement.substr(0, open + 1) + args + statement.substr(close);
    }
    Write(out, Kiv::CommandName(command));
    out << "\t";
    Write(out, text);
    out << "\t";
    Write(out, statement);
    out << "\n";
  }
}

int HelpMain(const std::vector<std::string>& args, const std::filesystem::path& modulePath) {
  return Guard("help", std::cerr, [&] {
    if (args.size() > 1) throw UsageError("more than one command: " + EscapedText(args[1]));
    LoadModule(Kiv::Host::Instance(), modulePath);
    const std::string command = args.empty() ? std::string() : args[0];
    // A name that is neither a sub-command nor a macro command is a usage error, as an option's
    // value outside its list is.
    if (!WriteCommandHelp(Kiv::Host::Instance(), command, std::cout))
      throw UsageError("unknown command " + QuotedText(command));
    return 0;
  });
}

int CommandsMain(const std::vector<std::string>& args, const std::filesystem::path& modulePath) {
  return Guard("commands", std::cerr, [&] {
    if (!args.empty()) throw UsageError("unexpected argument " + EscapedText(args[0]));
    LoadModule(Kiv::Host::Instance(), modulePath);
    WriteCommandList(Kiv::Host::Instance(), std::cout);
    return 0;
  });
}

}  // namespace Vireonix
