#include "host/cli/document_command.h"

#include <CLI/CLI.hpp>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>

#include "host/cli/analyze_command.h"
#include "host/cli/cli_options.h"
#include "host/cli/command_arguments.h"
#include "host/cli/command_checks.h"
#include "host/cli/command_line.h"
#include "host/number_words.h"
#include "host/cli/picture_job.h"
#include "host/cli/run_inputs.h"
#include "host/document_file.h"
#include "host/document_units.h"
#include "host/held_stderr.h"
#include "host/host_data_document.h"
#include "host/host_documents.h"
#include "host/kiv_host.h"
#include "host/macro/macro_recording.h"
#include "host/message_text.h"
#include "host/record_writer.h"
#include "host/recording_file.h"
#include "host/result_set.h"
#include "host/sampler.h"
#include "hostclient/document_script_interfaces.h"
#include "hostclient/results_interfaces.h"
#include "hostclient/sampling_interfaces.h"
#include "platform/base/utf.h"
#include "platform/com/bstr.h"
#include "platform/com/com_object.h"
#include "platform/win/kernel/resources.h"

namespace Vireonix {

namespace {

class DocumentError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
// A usage error: exit 2.
class DocumentUsageError : public DocumentError {
 public:
  using DocumentError::DocumentError;
};
// An argument of --message that the command or its check refuses: exit 2, as `run` has it.
class ArgumentRefused : public DocumentError {
 public:
  using DocumentError::DocumentError;
};
// An input that does not read as a document file: "vireonix: FILE: …", exit 1.
class InputError : public DocumentError {
 public:
  using DocumentError::DocumentError;
};

constexpr char kClassName[] = "Cardyx Document";

// The document's set-up model and its source-channel settings (0-based channel indexes).
constexpr LONG kSetupModel = 1;
constexpr LONG kPressureChannelSetting = 1;
constexpr LONG kVolumeChannelSetting = 2;
// Online mode, and whether an analysis exists.
constexpr LONG kOnlineModeSetting = 35;
constexpr LONG kAnalysisExistsSetting = 39;
// The models --print-settings and --print-rules list (each made first when the document has not
// made it yet).
constexpr LONG kLastListedModel = kLastModel;

struct SettingWrite {
  int model = 0;
  int setting = 0;
  std::string value;
  std::string text;  // as given
};

// A --message: a command number and its arguments as given.
struct MessageSend {
  // The command's message id as `vireonix --list` prints it (0x010A0101), or its number within
  // the module, the id's low 16 bits (257).
  std::uint32_t number = 0;
  std::vector<std::string> args;
  std::string text;  // as given
};

// --set, --menu and --message run in the order given.
struct DocumentAction {
  enum Kind { kSet, kMenu, kMessage, kAnswer } kind = kSet;
  std::size_t index = 0;  // into the options' list of that kind
};

struct DocumentOptions {
  std::filesystem::path recording;  // a text recording or a document file
  std::filesystem::path save;       // empty: none
  std::filesystem::path outDir;     // empty: none
  std::optional<RecordSelection> selection;
  bool listMenu = false;
  std::vector<SettingWrite> writes;
  std::vector<std::string> menus;
  std::vector<MessageSend> messages;
  std::vector<LONG> answers;  // IDOK (1) or IDCANCEL (2)
  std::vector<DocumentAction> actions;
  bool printSettings = false;
  bool printRules = false;
  bool traceMessages = false;
  bool sample = false;
};

// The --set writes around action `at` in its run of --sets given one after another (any other
// action ends a run), noted with the document for the write of action `at` and forgotten when it
// is done: a check across settings (no channel another source role holds) judges the state the
// run leaves, at the later write of the two settings it names, so that a swap of two channels
// passes as the two written at once would, while each value is still judged by its own rule and
// a refusal names its own --set.
class RunWrites {
 public:
  RunWrites(ICardyxDocumentScript& script, const DocumentOptions& options, std::size_t at)
      : script_(script) {
    script_.NoteRunWrite(0, 0, 0);
    const auto isSet = [&](std::size_t a) {
      return options.actions[a].kind == DocumentAction::kSet;
    };
    for (std::size_t a = at; a > 0 && isSet(a - 1); --a) Note(options, a - 1, -1);
    for (std::size_t a = at + 1; a < options.actions.size() && isSet(a); ++a) Note(options, a, 1);
  }
  ~RunWrites() { script_.NoteRunWrite(0, 0, 0); }
  RunWrites(const RunWrites&) = delete;
  RunWrites& operator=(const RunWrites&) = delete;

 private:
  void Note(const DocumentOptions& options, std::size_t action, LONG when) {
    const SettingWrite& w = options.writes[options.actions[action].index];
    script_.NoteRunWrite(w.model, w.setting, when);
  }
  ICardyxDocumentScript& script_;
};

// The block size of --sample, in samples.
constexpr LONG kSampleBlockTicks = 1000;

// A model or setting number of --set `write`, by the rule every door reads one by.
int ReadId(const std::string& write, const std::string& text, const std::string& what) {
  if (const std::optional<int> v = ReadWholeNumber(text)) return *v;
  throw DocumentUsageError("--set " + EscapedOption(write) + ": " +
                           SettingNumberRefusal(what, text));
}

SettingWrite ReadWrite(const std::string& text) {
  const auto dot = text.find('.');
  const auto equals = text.find('=');
  if (dot == std::string::npos || equals == std::string::npos || dot > equals)
    throw DocumentUsageError("--set needs M.S=V, not '" + EscapedText(text) + "'");
  SettingWrite w;
  w.model = ReadId(text, text.substr(0, dot), "model");
  w.setting = ReadId(text, text.substr(dot + 1, equals - dot - 1), "setting");
  w.value = text.substr(equals + 1);
  w.text = text;
  return w;
}

// "N[,ARG]...": a command number and its arguments.
MessageSend ReadMessage(const std::string& text) {
  MessageSend m;
  m.text = text;
  std::vector<std::string> parts;
  size_t from = 0;
  for (;;) {
    const size_t comma = text.find(',', from);
    parts.push_back(
        text.substr(from, comma == std::string::npos ? std::string::npos : comma - from));
    if (comma == std::string::npos) break;
    from = comma + 1;
  }
  // Decimal, or hexadecimal after 0x as `vireonix --list` prints a command.
  std::string_view number = parts.front();
  int base = 10;
  if (number.size() > 2 && number[0] == '0' && (number[1] == 'x' || number[1] == 'X')) {
    number.remove_prefix(2);
    base = 16;
  }
  const auto r = std::from_chars(number.data(), number.data() + number.size(), m.number, base);
  if (number.empty() || r.ec != std::errc() || r.ptr != number.data() + number.size())
    throw DocumentUsageError("--message needs N[,ARG]... with a command number N as `vireonix "
                             "--list` prints it (0x010A0101) or its last four hex digits (257 "
                             "or 0x0101), not '" +
                             EscapedText(text) + "'");
  m.args.assign(parts.begin() + 1, parts.end());
  return m;
}

// The options as given, before they are read: the repeated ones in order.
struct GivenOptions {
  std::string input;
  std::vector<std::string> sets, menus, messages, answers;
  std::string select, out, save;
  DocumentOptions* options = nullptr;
};

void Declare(CLI::App& app, GivenOptions& given, DocumentOptions& o) {
  app.footer(Cli::kOutputFilesNote);
  given.options = &o;
  app.add_option("INPUT", given.input,
                 "A text recording, or a document file (a name ending in .vxdoc, or a file "
                 "starting with VXDOC) with its channels' conversions and the module's settings")
      ->required()
      ->type_name("FILE");
  app.add_option("--select", given.select,
                 "The recording's selection from record R (from 1) at T seconds to record R at T "
                 "seconds; Analyze over the selection (--set 1.27=0) reads only it")
      ->type_name("R:T-R:T");
  app.add_flag("--list-menu", o.listMenu,
               "List the document's menu entries: path, text, enabled, checked and display flags");
  app.add_option("--set", given.sets,
                 "Write setting S of model M from V (a number, true/false, a unit such as mS, a "
                 "channel index, record:sample, a list such as [1,2]: the text --print-settings "
                 "prints) and commit the model, as a settings page does")
      ->type_name("M.S=V")
      ->allow_extra_args(false);
  app.add_option("--message", given.messages,
                 "Send macro command N with its arguments, as a macro's call delivers it: N as "
                 "\"vireonix --list\" prints the command (0x010A0101), or its number within the "
                 "module, the last four hex digits (0x0101 or 257)")
      ->type_name("N[,ARG]...")
      ->allow_extra_args(false);
  app.add_option("--menu", given.menus,
                 "Run the menu entry with this path (\"vireonix document INPUT --list-menu\" "
                 "lists them), e.g. 'Cardyx|Analyze^ANALYZE'")
      ->type_name("PATH")
      ->allow_extra_args(false);
  app.add_option("--answer", given.answers,
                 "Queue the answer to the next dialog or message box of the module (one --answer "
                 "each; unanswered, a dialog cancels and a message box takes OK; an answer "
                 "nothing took fails the command, exit 1):\n"
                 "  ok  OK: the dialog confirms its values\n"
                 "  cancel  Cancel: the dialog closes without a change")
      ->type_name("ok|cancel")
      ->allow_extra_args(false)
      ->check(Cli::OneOf({{"ok", ""}, {"cancel", ""}}));
  app.add_flag("--sample", o.sample,
               "(a text recording) Play the recording into an empty one through the host's "
               "sampler with online analysis on; the loops are read while it samples, over "
               "everything sampled (no --select)");
  app.add_option("--save", given.save,
                 "Write the document file of the recording as it is now (its channels' "
                 "conversions and the document's settings)")
      ->type_name("FILE");
  app.add_option("--out", given.out,
                 "Write loops.tsv and relations.txt of the document's results to DIR")
      ->type_name("DIR");
  app.add_flag("--print-settings", o.printSettings,
               "Print every model's settings, \"model 1 setting 30 = 20\", in the text --set "
               "reads back");
  app.add_flag("--print-rules", o.printRules,
               "Print what every model's settings take, \"model 1 setting 30 takes range 1e-09 "
               "1000\" (any, range LOW HIGH [or empty], choices A,B,…, unit [U,…], channel, "
               "loop: an index of the loops found, or -1 for none)");
  app.add_flag("--trace-messages", o.traceMessages,
               "Print every message the module sent while the command ran");
}

// Reads the options given into `o`: --set, --menu, --message and --answer in the order given
// (CLI11's parse order). Throws CLI::ValidationError for a value that does not read.
void Finish(const CLI::App& app, const GivenOptions& given, DocumentOptions& o) {
  try {
    if (given.input.empty()) throw DocumentUsageError("no recording or document given");
    o.recording = given.input;
    std::size_t set = 0, menu = 0, message = 0, answer = 0;
    for (const CLI::Option* option : app.parse_order()) {
      const std::string name = option->get_name();
      if (name == "--set") {
        o.writes.push_back(ReadWrite(given.sets.at(set++)));
        o.actions.push_back({DocumentAction::kSet, o.writes.size() - 1});
      } else if (name == "--menu") {
        o.menus.push_back(given.menus.at(menu++));
        o.actions.push_back({DocumentAction::kMenu, o.menus.size() - 1});
      } else if (name == "--message") {
        o.messages.push_back(ReadMessage(given.messages.at(message++)));
        o.actions.push_back({DocumentAction::kMessage, o.messages.size() - 1});
      } else if (name == "--answer") {
        o.answers.push_back(given.answers.at(answer++) == "ok" ? 1 : 2);
        o.actions.push_back({DocumentAction::kAnswer, o.answers.size() - 1});
      }
    }
    if (app.count("--select") > 0) {
      try {
        o.selection = ParseRecordSelection(given.select);
      } catch (const UsageError& e) {
        throw DocumentUsageError(e.what());
      }
    }
    if (app.count("--out") > 0) {
      if (given.out.empty()) throw DocumentUsageError("--out needs a folder name");
      o.outDir = given.out;
    }
    if (app.count("--save") > 0) {
      if (given.save.empty()) throw DocumentUsageError("--save needs a file name");
      o.save = given.save;
    }
    if (!o.save.empty() && !o.outDir.empty()) {
      std::vector<NamedOutput> outputs = ResultFileOutputs(o.outDir, true);
      outputs.push_back({"--save " + o.save.string(), o.save});
      try {
        CheckDistinctOutputs(outputs);
      } catch (const UsageError& e) {
        throw DocumentUsageError(e.what());
      }
    }
  } catch (const DocumentUsageError& e) {
    throw CLI::ValidationError(e.what());
  }
}

std::string Hex(DWORD v) { return HexCode(static_cast<long>(v)); }

// What a command update asks of its enabler.
class RecordingEnabler final : public IKivCommandEnabler {
 public:
  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (iid != IID_IUnknown && iid != IID_IKivCommandEnabler) return *out = nullptr, E_NOINTERFACE;
    return *out = static_cast<IKivCommandEnabler*>(this), S_OK;
  }
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT SetText(LPCWSTR) override { return S_OK; }
  HRESULT Enable(VARIANT_BOOL enable) override {
    enabled = enable != VARIANT_FALSE;
    return S_OK;
  }
  HRESULT SetCheck(DWORD bits, DWORD) override {
    checked = bits != 0;
    return S_OK;
  }
  HRESULT GetValue(DWORD, DWORD* value) override {
    if (value != nullptr) *value = 0;
    return S_OK;
  }
  bool enabled = true;
  bool checked = false;
};

// The menu entries of the document class, in menu order.
std::vector<Kiv::HostCommand*> MenuEntries(Kiv::Host& host) {
  for (auto it = host.Registrars().rbegin(); it != host.Registrars().rend(); ++it) {
    if ((*it)->Guid() != CardyxDocumentGUID) continue;
    std::vector<Kiv::HostCommand*> entries;
    for (IKivCommand* c : (*it)->Commands())
      if (auto* command = dynamic_cast<Kiv::HostCommand*>(c)) entries.push_back(command);
    return entries;
  }
  return {};
}

std::string EntryText(const Kiv::HostCommand& entry) {
  const Kiv::HostCommand::Fields& f = entry.GetFields();
  if (f.resourceId == 0) return f.kind == 2 ? "-" : Utf16ToUtf8(f.menuPath);
  WCHAR buffer[256] = {};
  const int n = LoadStringW(f.module, f.resourceId, buffer, 256);
  return n > 0 ? Utf16ToUtf8(std::u16string(buffer, static_cast<size_t>(n))) : std::string();
}

std::string PayloadHex(IMessage* message) {
  const BYTE* data = nullptr;
  DWORD size = 0;
  if (FAILED(message->GetData(&data, &size)) || data == nullptr) return std::string();
  std::string hex;
  char b[3];
  for (DWORD i = 0; i < size; ++i) {
    std::snprintf(b, sizeof b, "%02X", data[i]);
    hex += b;
  }
  return hex;
}

class DocumentRun {
 public:
  DocumentRun(const DocumentOptions& options, const std::filesystem::path& modulePath,
              std::ostream& out)
      : options_(options), modulePath_(modulePath), out_(out), host_(Kiv::Host::Instance()) {}
  ~DocumentRun() {
    host_.SetTopLevelDeliveryObserver(nullptr);
    host_.ClearMessageBoxAnswers();
    // The document's faces go before the document is closed, its last reference with it.
    script_.Reset();
    text_.Reset();
    if (document_ != nullptr) Kiv::CloseModuleDocument(data_.Get(), document_);
  }

  // Runs the options; the exit code: 0 (the failures throw).
  int Run(std::ostream& err) {
    const Kiv::Host::WithoutScreenScope screenless(host_);  // --answer or IDCANCEL, never shown
    // The input is opened once: its first bytes are looked at through the descriptor it is then
    // read through (a FIFO opened twice would wait for a writer that has gone). One that cannot
    // be opened is reported by its reader, after the usage checks.
    try {
      input_.emplace(options_.recording);
    } catch (const InputFileError&) {
    }
    const bool documentFile = input_ ? IsDocumentFileInput(options_.recording, *input_)
                                     : IsDocumentFileInput(options_.recording);
    if (options_.sample && documentFile)
      throw DocumentUsageError("--sample needs a text recording");
    if (options_.sample && options_.selection)
      throw DocumentUsageError(
          "--select cannot be given with --sample: sampling analyses what it samples");
    CheckOutputs(documentFile);
    Kiv::SettingsStreams settings;
    std::vector<UnitsEntry> units;
    Recording recording = documentFile ? ReadDocument(settings, units) : ReadRecording();
    const int pressure = TitledChannel(recording, u"Pressure");
    const int volume = TitledChannel(recording, u"Volume");
    if (options_.selection) {
      try {
        selection_ = SelectionPositions(recording, *options_.selection);
      } catch (const UsageError& e) {
        throw DocumentUsageError(e.what());
      }
    }
    // Sampling plays the recording into a recording without records that the document opens on:
    // it has the channels the sampler will fill (their titles and units, at the recording's
    // interval), so that the set-up's channels and every --set are checked against them.
    std::unique_ptr<HostDoc::DataDocument> target;
    if (options_.sample) {
      target = std::make_unique<HostDoc::DataDocument>(recording.sampleInterval);
      for (const RecordingChannel& channel : recording.channels)
        target->AddChannel(channel.title, channel.unit);
    }
    // The recording answers the record-data faces, as a recording the host opened does (the
    // document's channel averages read through them).
    ComPtr<Kiv::HostDataDocument> source(OpenRecordingData(recording), false);
    data_ = options_.sample ? ComPtr<Kiv::HostDataDocument>(
                                  Kiv::CreateWritableDataDocument(std::move(target)), false)
                            : source;
    ApplyUnits(*data_.Get(), units);
    ICustomDocClass* documentClass = LoadModule();
    if (options_.traceMessages) {
      host_.SetTopLevelDeliveryObserver([this](IMessage* message) {
        DWORD id = 0, flags = 0;
        message->GetId(&id);
        message->GetFlags(&flags);
        trace_.push_back("message " + Hex(id) + " flags " + Hex(flags) + " payload " +
                         PayloadHex(message));
      });
    }
    // The writes before sampling reach a document over a recording without samples, where a
    // check that reads the samples (a parallel volume beyond the volumes, a calibration beyond
    // what a sample holds) has nothing to read: they are checked first on a document over the
    // recording to be sampled, as the same writes are checked offline.
    if (options_.sample) CheckWritesBeforeSampling(documentClass, source.Get(), pressure, volume);
    ICustomDocument* made = nullptr;
    std::vector<Kiv::SettingsRefusal> refused;
    const HRESULT opened =
        documentFile
            ? Kiv::OpenModuleDocument(documentClass, data_.Get(), settings, &refused, &made)
            : Kiv::OpenModuleDocument(documentClass, data_.Get(), &made);
    if (FAILED(opened) || made == nullptr)
      throw DocumentError("the module's document cannot be opened (" + Hex(opened) + ")");
    document_ = made;
    document_->QueryInterface(IID_ICardyxDocumentScript, script_.ReleaseAndGetVoidAddress());
    document_->QueryInterface(IID_ICardyxSettingsText, text_.ReleaseAndGetVoidAddress());
    if (!script_ || !text_) throw DocumentError("the module's document takes no settings");
    // A settings stream the module refuses (damaged or newer) is a damaged document file, as
    // `run --settings` has it: the command fails before anything runs or is written.
    if (!refused.empty())
      throw InputError("vireonix: " + EchoedPath(options_.recording.string()) + ": " + kClassName +
                       " settings (kind " + std::to_string(refused.front().kind) +
                       ") refused: " + Hex(static_cast<DWORD>(refused.front().result)));
    // A recording gets its source channels by their titles; a document file has its own.
    if (!documentFile) {
      if (pressure >= 0) SetChannel(kPressureChannelSetting, pressure);
      if (volume >= 0) SetChannel(kVolumeChannelSetting, volume);
    }

    if (selection_) data_->SetSelection(selection_->first, selection_->second);

    if (options_.listMenu) ListMenu();
    // --set, --message and --menu in the order given; --sample after the last --set before the
    // first --menu or --message.
    bool sampled = !options_.sample;
    for (std::size_t at = 0; at < options_.actions.size(); ++at) {
      const DocumentAction& action = options_.actions[at];
      if (!sampled && action.kind != DocumentAction::kSet) {
        Sample(source.Get());
        sampled = true;
      }
      switch (action.kind) {
        case DocumentAction::kSet: {
          const RunWrites run(*script_.Get(), options_, at);
          Write(options_.writes[action.index], err);
          break;
        }
        case DocumentAction::kMenu:
          RunMenu(options_.menus[action.index], err);
          break;
        case DocumentAction::kMessage:
          SendMessage(options_.messages[action.index], err);
          break;
        case DocumentAction::kAnswer:
          // The next dialog or message box of the module takes it.
          host_.ScriptMessageBoxAnswer(options_.answers[action.index]);
          break;
      }
    }
    if (!sampled) Sample(source.Get());
    CheckAnswersUsed();
    // Results are not written from settings their own rule refuses (a document file's, restored
    // as saved): the refusal says which and why, as a door refuses the value.
    if (!options_.outDir.empty())
      if (const std::string refused = SettingsRefusedOnRecording(*script_.Get()); !refused.empty())
        throw ArgumentRefused("--out " + EchoedPath(options_.outDir.string()) + ": " + refused);
    if (!options_.save.empty() || !options_.outDir.empty()) {
      if (WriteOutputs() == 0 && text_)
        err << "vireonix document: no loops found: " << NoLoopsReason(*data_.Get(), *text_.Get(), options_.sample)
            << "\n";
    }
    if (options_.printSettings) PrintSettings();
    if (options_.printRules) PrintRules();
    for (const std::string& line : trace_) out_ << line << "\n";
    return 0;
  }

 private:
  // Every --answer must have been taken by the dialog or message box it was meant for: one left
  // over means the command ran otherwise than it reads (as a workflow script's queued answer
  // nothing took). The queue is first in, first out: the ones left are the last given. Nothing
  // is written then.
  void CheckAnswersUsed() const {
    const std::size_t left = std::min(host_.PendingMessageBoxAnswers(), options_.answers.size());
    if (left == 0) return;
    const std::size_t given = options_.answers.size(), first = given - left;
    const auto word = [](LONG answer) { return answer == 1 ? "ok" : "cancel"; };  // IDOK
    const auto which = [given](std::size_t i) {
      return given == 1 ? std::string() : " (answer " + std::to_string(i + 1) + " of " +
                                               std::to_string(given) + ")";
    };
    std::string reason = std::string("--answer ") + word(options_.answers[first]) + which(first) +
                         ": the command ended and no dialog or message box took its answer";
    if (left > 1) {
      reason += left == 2 ? " (nor was answer" : " (nor were answers";
      for (std::size_t i = first + 1; i < given; ++i)
        reason += (i > first + 1 ? ", " : " ") + std::to_string(i + 1);
      reason += " used)";
    }
    throw DocumentError(reason);
  }

  Recording ReadRecording() {
    try {
      return input_ ? ReadRecordingFile(*input_, options_.recording.string())
                    : ReadRecordingFile(options_.recording);
    } catch (const RecordingError& e) {
      throw DocumentError(e.what());
    }
  }

  // A document file: its recording, its units (checked against the recording) and the settings
  // streams of this document class by kind. Nothing is opened before every section read.
  Recording ReadDocument(Kiv::SettingsStreams& settings, std::vector<UnitsEntry>& units) {
    const std::string name = options_.recording.string();
    try {
      const std::vector<DocumentSection> sections =
          input_ ? ReadDocumentFile(*input_) : ReadDocumentFile(options_.recording);
      Recording recording = [&] {
        try {
          return ParseRecording(FindSection(sections, kRecordingSection)->bytes,
                                "section 'recording'");
        } catch (const RecordingError& e) {
          throw DocumentFileError(e.what());
        }
      }();
      if (const DocumentSection* found = FindSection(sections, kUnitsSection)) {
        // Checked against the recording's channels and records.
        units = ParseUnitsSection(found->bytes, static_cast<int>(recording.channels.size()),
                                  static_cast<int>(recording.records.size()));
      }
      for (const DocumentSection& section : sections) {
        std::uint32_t kind = 0;
        if (ParseSettingsSectionName(section.name, kClassName, &kind))
          settings[kind] = section.bytes;
      }
      return recording;
    } catch (const DocumentFileError& e) {
      throw InputError("vireonix: " + EchoedPath(name) + ": " + e.what());
    }
  }

  // The document file of --save: the recording as it is now, its units and every settings stream
  // the host document keeps, made only when all of them were made.
  std::string SavedDocument() {
    try {
      return FormatDocumentFile(ModuleDocumentSections(*data_.Get(), document_, kClassName));
    } catch (const DocumentFileError& e) {
      throw DocumentError("--save " + EchoedPath(options_.save.string()) + ": " + e.what());
    }
  }

  // --message: the command's message made by its class object (CreateMessage, the arguments as
  // automation values: an integer within 32 bits VT_I4, another number VT_R8, true or false
  // VT_BOOL, anything else a string) and delivered to the document.
  void SendMessage(const MessageSend& m, std::ostream& err) {
    const std::string what = "--message " + EscapedOption(m.text) + ": ";
    // A number up to 0xFFFF is the command's number within the module (its id's low 16 bits);
    // a larger one its whole id, as `vireonix --list` prints it.
    IMsgIdMessageClassObject* command = nullptr;
    for (IMsgIdMessageClassObject* c : host_.RegisteredCommands()) {
      LONG id = 0;
      if (FAILED(c->GetMsgId(0, &id))) continue;
      const DWORD whole = static_cast<DWORD>(id);
      if ((m.number <= 0xFFFF ? (whole & 0xFFFF) : whole) == m.number) command = c;
    }
    if (command == nullptr)
      throw DocumentError(what + "no command has the number " +
                          EscapedText(m.text.substr(0, m.text.find(','))));
    std::vector<VARIANT> args(m.args.size());
    for (size_t i = 0; i < m.args.size(); ++i) {
      VARIANT& v = args[m.args.size() - 1 - i];  // automation order: the last argument first
      VariantInit(&v);
      const std::string& given = m.args[i];
      // One '+' before a number is the number's sign, as a macro reads "+5".
      const std::string_view a =
          given.size() > 1 && given[0] == '+' && given[1] != '-' && given[1] != '+'
              ? std::string_view(given).substr(1)
              : std::string_view(given);
      std::int32_t whole = 0;
      double number = 0;
      const char* end = a.data() + a.size();
      // "-0" stays a double (negative zero), as a macro reads it.
      if (const auto r = std::from_chars(a.data(), end, whole);
          r.ec == std::errc() && r.ptr == end && !a.empty() && !(whole == 0 && a[0] == '-')) {
        v.vt = VT_I4;
        v.lVal = whole;
      } else if (const auto d = std::from_chars(a.data(), end, number);
                 d.ec == std::errc() && d.ptr == end && !a.empty()) {
        v.vt = VT_R8;
        v.dblVal = number;
      } else if (given == "true" || given == "false") {
        v.vt = VT_BOOL;
        v.boolVal = given == "true" ? VARIANT_TRUE : VARIANT_FALSE;
      } else {
        const std::u16string text = Utf8ToUtf16(given);
        v.vt = VT_BSTR;
        v.bstrVal = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
      }
    }
    DISPPARAMS params{args.empty() ? nullptr : args.data(), nullptr, static_cast<UINT>(args.size()),
                      0};
    // The message is owned from its making: released however the option ends (a refusal, an
    // exception unwinding through the delivery).
    ComPtr<IMessage> message;
    // A refused argument is reported here in one line: the conversion's own trace of its
    // exception on standard error is held back.
    HRESULT made = E_FAIL;
    try {
      const Kiv::HeldStandardError held;
      made = command->CreateMessage(0, &params, message.ReleaseAndGetAddressOf());
    } catch (...) {
      for (VARIANT& v : args) VariantClear(&v);
      throw;
    }
    if (FAILED(made) || !message) {
      message.Reset();
      // In the words `run` gives a macro's call of the command.
      const MessageRefusal refusal =
          CreateMessageRefusal(command, Utf16ToUtf8(Kiv::CommandName(command)), args, made);
      for (VARIANT& v : args) VariantClear(&v);
      if (!refusal.usage) throw DocumentError(what + refusal.text);
      throw ArgumentRefused(what + refusal.text);
    }
    // What the arguments are checked against beyond their types, as `run` checks a macro's.
    std::string refusal;
    try {
      // A refusal names each argument as given ("-0", "+5", "1e0"), as a macro's are named.
      const std::vector<std::string> texts(m.args.rbegin(), m.args.rend());
      refusal = RefusedArgument(
          command, Utf16ToUtf8(Kiv::CommandName(command)), args,
          [this] {
            LONG loops = 0;
            return SUCCEEDED(script_->GetLoopCount(&loops)) ? static_cast<long>(loops) : 0L;
          },
          script_.Get(), texts);
    } catch (...) {
      for (VARIANT& v : args) VariantClear(&v);
      throw;
    }
    for (VARIANT& v : args) VariantClear(&v);
    if (!refusal.empty()) throw ArgumentRefused(what + refusal);
    // A command that would do nothing on the document as it is set up is refused with why.
    const std::string name = Utf16ToUtf8(Kiv::CommandName(command));
    if (const std::string why = WhyCommandCannotAct(name, *data_.Get(), *text_.Get(), document_);
        !why.empty())
      throw DocumentError(what + name + " cannot act: " + why);
    ComPtr<IMessageHandler> handler;
    document_->QueryInterface(IID_IMessageHandler, handler.ReleaseAndGetVoidAddress());
    const size_t boxesBefore = host_.MessageBoxes().size();
    const HRESULT delivered =
        handler ? host_.Deliver(message.Get(), handler.Get()) : E_NOINTERFACE;
    message.Reset();
    const std::vector<std::string> applyChecks = RefusalsSince(boxesBefore, what);
    out_ << "message " << EscapedOption(m.text) << ": "
         << (delivered == S_OK ? "handled" : "not handled") << "\n";
    if (std::string off = CalibrationSwitchedOff(name, *script_.Get()); !off.empty()) {
      if (!applyChecks.empty()) off = SwitchedOffWithoutStatus(off);
      err << "vireonix document: " << what << name << ": " << EscapedControls(off) << "\n";
    }
    for (const std::string& check : applyChecks)
      err << "vireonix document: " << what << EscapedControls(check) << "\n";
  }

  // The outputs against the files the run reads, before anything is read: a document file saved
  // onto itself stays allowed, as it is read whole before anything is written.
  void CheckOutputs(bool documentFile) {
    std::vector<NamedOutput> results, save;
    if (!options_.outDir.empty()) results = ResultFileOutputs(options_.outDir, true);
    if (!options_.save.empty()) save.push_back({"--save " + options_.save.string(), options_.save});
    const NamedInput input{(documentFile ? "the document " : "the recording ") +
                               options_.recording.string(),
                           options_.recording};
    const NamedInput module{"the module " + modulePath_.string(), modulePath_};
    try {
      CheckOutputsSpareInputs(results, {input, module});
      CheckOutputsSpareInputs(save, documentFile ? std::vector<NamedInput>{module}
                                                 : std::vector<NamedInput>{input, module});
      std::vector<NamedOutput> all = results;
      all.insert(all.end(), save.begin(), save.end());
      CheckStandardOutput(all, {input, module});
    } catch (const UsageError& e) {
      throw DocumentUsageError(e.what());
    }
  }

  // --save and --out (the results model's loop table and relations, written as `vireonix analyze`
  // writes them), committed together. The number of loops written (-1 without --out).
  LONG WriteOutputs() {
    const std::string save = options_.save.string(), out = options_.outDir.string();
    std::optional<ResultSet> set;
    try {
      // The folders each path lacks are made by the set (and removed again when it fails).
      if (!options_.outDir.empty()) {
        set.emplace(options_.outDir);
      } else {
        std::filesystem::path folder = options_.save.parent_path();
        if (folder.empty()) folder = ".";
        set.emplace(folder);
      }
    } catch (const JobError& e) {
      throw DocumentError((options_.outDir.empty() ? "--save " + EchoedPath(save)
                                                   : "--out " + EchoedPath(out)) +
                          ": " +
                          e.what());
    }
    if (!options_.save.empty() && !options_.outDir.empty()) {
      try {
        set->MakeFolderOf(options_.save);
      } catch (const JobError& e) {
        throw DocumentError("--save " + EchoedPath(save) + ": " + e.what());
      }
    }
    if (!options_.save.empty()) {
      const std::string bytes = SavedDocument();
      try {
        set->Add(options_.save, bytes);
      } catch (const JobError& e) {
        throw DocumentError("--save " + EchoedPath(save) + ": " + e.what());
      }
    }
    std::optional<ResultFiles> written;
    if (!options_.outDir.empty()) {
      ComPtr<IHostChildData> children;
      data_->QueryInterface(IID_IHostChildData, children.ReleaseAndGetVoidAddress());
      ComPtr<IUnknown> child;
      if (children) children->GetChildData(0, child.ReleaseAndGetAddressOf());
      ComPtr<ICardyxResultsExport> results;
      if (child)
        child->QueryInterface(IID_ICardyxResultsExport, results.ReleaseAndGetVoidAddress());
      if (!results) throw DocumentError("--out: the module's document has no results");
      try {
        written = WriteResultFiles(*results.Get(), *set);
      } catch (const JobError& e) {
        throw DocumentError("--out " + EchoedPath(out) + ": " + e.what());
      }
    }
    try {
      set->Commit();
    } catch (const JobError& e) {
      throw DocumentError(e.what());
    }
    if (!options_.save.empty()) out_ << "Wrote " << EscapedControls(save) << "\n";
    if (!written) return -1;
    out_ << "Wrote " << EscapedControls(written->loopsFile.string()) << "\n";
    out_ << "Wrote " << EscapedControls(written->relationsFile.string()) << "\n";
    return written->loops;
  }

  static int TitledChannel(const Recording& recording, const char16_t* title) {
    for (size_t i = 0; i < recording.channels.size(); ++i)
      if (recording.channels[i].title == title) return static_cast<int>(i);
    return -1;
  }

  ICustomDocClass* LoadModule() {
    if (Kiv::DocumentClassRegistry::Instance().FindByName(u"Cardyx Document") == nullptr) {
      const HRESULT hr = host_.LoadAndRegisterModule(Utf8ToUtf16(modulePath_.string()));
      if (FAILED(hr)) throw DocumentError(Cli::ModuleLoadFailure(modulePath_, hr));
    }
    ICustomDocClass* found = Kiv::DocumentClassRegistry::Instance().FindByName(u"Cardyx Document");
    if (found == nullptr)
      throw DocumentError("the module " + modulePath_.string() + " offers no Cardyx Document");
    return found;
  }

  // The channel is written as it is, unchecked, as the set-up page stores a chosen channel.
  void SetChannel(LONG setting, int channel) { SetChannel(*script_.Get(), setting, channel); }
  static void SetChannel(ICardyxDocumentScript& script, LONG setting, int channel) {
    const std::u16string text = Utf8ToUtf16(std::to_string(channel));
    script.WriteSetting(kSetupModel, setting, text.c_str(), VARIANT_FALSE, nullptr);
  }

  // The --set writes given before sampling starts, written on a document opened over `source`
  // (the recording with its samples) as they are written offline; a value refused there is
  // refused in the same words. The document is closed again whatever happens.
  void CheckWritesBeforeSampling(ICustomDocClass* documentClass, Kiv::HostDataDocument* source,
                                 int pressure, int volume) {
    ICustomDocument* made = nullptr;
    if (FAILED(Kiv::OpenModuleDocument(documentClass, source, &made)) || made == nullptr) return;
    struct Closer {
      Kiv::HostDataDocument* data;
      ICustomDocument* document;
      ~Closer() { Kiv::CloseModuleDocument(data, document); }
    } closer{source, made};
    ComPtr<ICardyxDocumentScript> script;
    made->QueryInterface(IID_ICardyxDocumentScript, script.ReleaseAndGetVoidAddress());
    if (!script) return;
    if (pressure >= 0) SetChannel(*script.Get(), kPressureChannelSetting, pressure);
    if (volume >= 0) SetChannel(*script.Get(), kVolumeChannelSetting, volume);
    for (std::size_t at = 0; at < options_.actions.size(); ++at) {
      const DocumentAction& action = options_.actions[at];
      if (action.kind != DocumentAction::kSet) break;
      const RunWrites run(*script.Get(), options_, at);
      Write(*script.Get(), options_.writes[action.index], nullptr);
    }
  }

  void ListMenu() {
    ComPtr<IKivCommandHandler> handler;
    document_->QueryInterface(IID_IKivCommandHandler, handler.ReleaseAndGetVoidAddress());
    for (Kiv::HostCommand* entry : MenuEntries(host_)) {
      RecordingEnabler enabler;
      bool enabled = false;
      if (handler && entry->Id() != 0) enabled = handler->Update(entry->Id(), &enabler) == 0;
      enabled = enabled && enabler.enabled;
      char flags[16];
      std::snprintf(flags, sizeof flags, "0x%X", static_cast<unsigned>(entry->DisplayFlags()));
      out_ << Utf16ToUtf8(entry->GetFields().menuPath) << "\t" << EntryText(*entry) << "\t"
           << (enabled ? "yes" : "no") << "\t" << (enabler.checked ? "yes" : "no") << "\t" << flags
           << "\n";
    }
  }

  // A model the document has not made yet is made first, as its first request makes it; the
  // value is checked by the model before it is committed. A value it refuses is a usage error.
  // A calibration switched on here that its apply check switched off again is said so on `err`
  // (when given), in the words of `workflow`'s set-setting; the run goes on, as the document does.
  // An error box the write raised (a calibration the new value leaves unable to act, switched
  // off by the document with its reason) is said there too.
  void Write(const SettingWrite& w, std::ostream& err) {
    const size_t boxesBefore = host_.MessageBoxes().size();
    const std::vector<bool> applied = AppliedFlags(*script_.Get());
    const std::vector<std::string> resettable = ResettableSettings(*script_.Get());
    Write(*script_.Get(), w, nullptr);
    constexpr DWORD kIconMask = 0xF0, kIconError = 0x10;  // MB_ICONMASK, MB_ICONERROR
    const std::string what = "vireonix document: --set " + EscapedOption(w.text) + ": ";
    std::vector<std::string> boxes;
    for (size_t i = boxesBefore; i < host_.MessageBoxes().size(); ++i) {
      const auto& box = host_.MessageBoxes()[i];
      if ((box.style & kIconMask) != kIconError) continue;
      std::string text = Utf16ToUtf8(box.caption) + ": " + Utf16ToUtf8(box.text);
      for (char& ch : text)
        if (ch == '\r' || ch == '\n') ch = ' ';
      boxes.push_back(std::move(text));
    }
    for (const std::string& off : CalibrationsSwitchedOff(applied, w.model, w.setting, w.value,
                                                          *script_.Get(), !boxes.empty()))
      err << what << EscapedControls(off) << "\n";
    for (const std::string& box : boxes) err << what << EscapedControls(box) << "\n";
    for (const std::string& reset : SettingsReset(resettable, w.model, w.setting, *script_.Get()))
      err << what << EscapedControls(reset) << "\n";
  }
  static void Write(ICardyxDocumentScript& script, const SettingWrite& w, std::ostream* err) {
    const std::string what = "--set " + EscapedOption(w.text) + ": ";
    if (script.FindModel(w.model, VARIANT_TRUE) != S_OK)
      throw DocumentUsageError(what + "there is no model " + std::to_string(w.model));
    const std::u16string value = Utf8ToUtf16(w.value);
    BSTR reason = nullptr;
    const HRESULT hr =
        script.WriteSetting(w.model, w.setting, value.c_str(), VARIANT_TRUE, &reason);
    const std::string why = reason != nullptr ? Utf16ToUtf8(reason) : std::string();
    SysFreeString(reason);
    // In the words `workflow`'s set-setting gives.
    if (FAILED(hr)) throw DocumentUsageError(what + SettingRefusal(w.model, w.setting, w.value, hr, why));
    if (err == nullptr) return;
    if (const std::string off = CalibrationSwitchedOff(w.model, w.setting, w.value, script); !off.empty())
      *err << "vireonix document: " << what << EscapedControls(off) << "\n";
  }

  // The document's boxes since the `since`th: a box with the error icon is the command's
  // refusal of a value (one its model or the setting's rule refuses, as the settings dialog's OK
  // refuses a value the document held): the run stops there, exit 2, as every door refuses a
  // value, and nothing after it runs or is written. An apply check's box refuses nothing: its
  // text is answered, to be said after the command as --set says it.
  std::vector<std::string> RefusalsSince(size_t since, const std::string& what) const {
    constexpr DWORD kIconMask = 0xF0, kIconError = 0x10;  // MB_ICONMASK, MB_ICONERROR
    std::vector<std::string> applyChecks;
    for (size_t i = since; i < host_.MessageBoxes().size(); ++i) {
      const auto& box = host_.MessageBoxes()[i];
      if ((box.style & kIconMask) != kIconError) continue;
      std::string text = Utf16ToUtf8(box.text);
      for (char& ch : text)
        if (ch == '\r' || ch == '\n') ch = ' ';
      if (IsApplyCheckBox(box.caption, box.style)) {
        applyChecks.push_back(Utf16ToUtf8(box.caption) + ": " + text);
        continue;
      }
      throw ArgumentRefused(what + "refused: " + Utf16ToUtf8(box.caption) + ": " + text);
    }
    return applyChecks;
  }

  void RunMenu(const std::string& path, std::ostream& err) {
    const std::u16string wanted = Utf8ToUtf16(path);
    for (Kiv::HostCommand* entry : MenuEntries(host_)) {
      if (entry->GetFields().menuPath != wanted || entry->Id() == 0) continue;
      ComPtr<IKivCommandHandler> handler;
      document_->QueryInterface(IID_IKivCommandHandler, handler.ReleaseAndGetVoidAddress());
      const size_t boxesBefore = host_.MessageBoxes().size();
      const bool handled = handler && handler->Execute(entry->Id()) == 0;
      for (const std::string& check : RefusalsSince(boxesBefore, "--menu " + EscapedText(path) + ": "))
        err << "vireonix document: --menu " << EscapedText(path) << ": " << EscapedControls(check)
             << "\n";
      out_ << "menu " << EscapedText(path) << ": " << (handled ? "handled" : "not handled") << "\n";
      return;
    }
    throw DocumentError("--menu: no menu command has the path '" + EscapedText(path) + "'");
  }

  // Every model's settings, made first when the document has not made it yet (with its
  // defaults), so that every setting has its line and its text, which --set reads back.
  void PrintSettings() {
    for (LONG id = 1; id <= kLastListedModel; ++id) {
      if (script_->FindModel(id, VARIANT_TRUE) != S_OK) continue;
      LONG s = -1;
      while (script_->NextBoundSetting(id, s, &s) == S_OK) {
        BSTR value = nullptr;
        text_->GetSettingText(id, s, &value);
        // A text setting holds outside text (a --set value, a document file's): escaped as the
        // names on this stream are, one setting a line.
        out_ << "model " << id << " setting " << s << " = "
             << EscapedControls(value != nullptr ? Utf16ToUtf8(value) : std::string()) << "\n";
        SysFreeString(value);
      }
    }
  }

  // Every bound setting's rule, as every door that writes the setting asks it: of every model,
  // made first when the document has not made it yet.
  void PrintRules() {
    for (LONG id = 1; id <= kLastListedModel; ++id) {
      if (script_->FindModel(id, VARIANT_TRUE) != S_OK) continue;
      LONG s = -1;
      while (script_->NextBoundSetting(id, s, &s) == S_OK) {
        BSTR rule = nullptr;
        script_->GetSettingRule(id, s, &rule);
        out_ << "model " << id << " setting " << s << " takes "
             << (rule != nullptr ? Utf16ToUtf8(rule) : std::string("?")) << "\n";
        SysFreeString(rule);
      }
    }
  }

  // Online mode on (the document's own toggle), then the simulated sampler plays `source` into the
  // document's recording in blocks of kSampleBlockTicks samples; the document reads the loops as
  // they complete.
  void Sample(Kiv::HostDataDocument* source) {
    // The recording sampled into is empty: no analysis can exist over it yet, and online mode
    // written as a setting (1.35) has not set up what switching it on sets up (the analysis
    // region from the end of the data, the online sink). Both flags are put back to what an
    // empty recording has, so that switching online mode on below does all of its work, whatever
    // they read before.
    for (const LONG flag : {kOnlineModeSetting, kAnalysisExistsSetting})
      script_->WriteSetting(kSetupModel, flag, u"false", VARIANT_FALSE, nullptr);
    VARIANT_BOOL online = VARIANT_FALSE;
    if (FAILED(script_->SwitchOnlineMode(VARIANT_TRUE, &online)) || online == VARIANT_FALSE)
      throw DocumentError("online mode cannot be switched on");
    ComPtr<Kiv::SimulatedSampler> sampler(new Kiv::SimulatedSampler(source, kSampleBlockTicks),
                                          false);
    sampler->SetPumped(false);
    IUnknown* target = static_cast<ITrellDataDocument*>(data_.Get());
    HRESULT hr = sampler->AttachRecording(target);
    if (SUCCEEDED(hr)) hr = sampler->Start(kSamplingPositionUnset, VARIANT_TRUE);
    if (FAILED(hr)) throw DocumentError("the recording cannot be sampled (" + Hex(hr) + ")");
    const int blocks = sampler->RunUntilIdle();
    const LONGLONG samples = sampler->TicksDelivered();
    sampler->DetachRecording(target);
    LONG loops = 0;
    script_->GetLoopCount(&loops);
    out_ << "sampled " << Counted(samples, "sample") << " in " << Counted(blocks, "block") << ": "
         << Counted(loops, "loop") << "\n";
  }

  const DocumentOptions& options_;
  std::optional<InputFile> input_;  // the recording or document, open from the start
  std::filesystem::path modulePath_;
  std::ostream& out_;
  Kiv::Host& host_;
  ComPtr<Kiv::HostDataDocument> data_;
  ICustomDocument* document_ = nullptr;  // one reference
  ComPtr<ICardyxDocumentScript> script_;
  ComPtr<ICardyxSettingsText> text_;
  std::vector<std::string> trace_;
  std::optional<std::pair<HostPosition, HostPosition>> selection_;  // of --select, checked
};

}  // namespace

std::string DocumentUsage() { return CommandHelp("document"); }

namespace {

int RunParsed(const DocumentOptions& options, const std::filesystem::path& modulePath,
              std::ostream& out, std::ostream& err) {
  try {
    DocumentRun run(options, modulePath, out);
    return run.Run(err);
  } catch (const DocumentUsageError& e) {
    err << "vireonix document: " << EscapedControls(e.what())
        << " (see vireonix document --help)\n";
    return 2;
  } catch (const ArgumentRefused& e) {
    err << "vireonix document: " << EscapedControls(e.what()) << "\n";
    return 2;
  } catch (const InputError& e) {
    err << EscapedControls(e.what()) << "\n";
    return 1;
  } catch (const std::bad_alloc&) {
    err << "vireonix document: out of memory\n";
    return 1;
  } catch (const std::exception& e) {
    err << "vireonix document: " << EscapedControls(e.what()) << "\n";
    return 1;
  }
}

}  // namespace

int RunDocument(const std::vector<std::string>& args, const std::filesystem::path& modulePath,
                std::ostream& out, std::ostream& err) {
  CLI::App app{"", "document"};
  GivenOptions given;
  DocumentOptions options;
  Declare(app, given, options);
  if (const auto exit =
          Cli::ParseOrExit(app, "document", args, out, err, [&] { Finish(app, given, options); }))
    return *exit;
  return RunParsed(options, modulePath, out, err);
}

void AddDocumentCommand(CLI::App& parent, Invocation& call) {
  CLI::App* sub = parent.add_subcommand(
      "document",
      "Open a recording or document file with the module's document: its menu, settings, "
      "messages");
  struct State {
    GivenOptions given;
    DocumentOptions options;
  };
  auto state = std::make_shared<State>();
  Declare(*sub, state->given, state->options);
  sub->callback([state, sub, &call] {
    Finish(*sub, state->given, state->options);
    call.run = [state, &call] {
      return RunParsed(state->options, call.module, std::cout, std::cerr);
    };
  });
}

}  // namespace Vireonix
