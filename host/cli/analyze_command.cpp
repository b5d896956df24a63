// analyze_command.cpp — the `vireonix analyze` job.
#include "host/cli/analyze_command.h"

#include <sys/resource.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <cmath>
#include <exception>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <sstream>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "host/cli/cli_options.h"
#include "host/cli/command_checks.h"
#include "hostclient/region_rule.h"
#include "host/cli/command_line.h"
#include "host/cli/picture_job.h"
#include "host/cli/run_inputs.h"
#include "host/cli/scratch_folder.h"
#include "host/document_file.h"
#include "host/document_units.h"
#include "host/host_data_document.h"
#include "host/host_documents.h"
#include "host/host_objects.h"
#include "host/kiv_host.h"
#include "host/message_text.h"
#include "host/module_preload.h"
#include "host/number_text.h"
#include "host/pending_file.h"
#include "host/record_writer.h"
#include "host/recording_file.h"
#include "host/result_set.h"
#include "hostclient/axis_numbers.h"
#include "hostclient/kiv_guids.h"
#include "platform/base/utf.h"
#include "platform/com/bstr.h"
#include "platform/com/com_object.h"
#include "platform/win/kernel/code_pages.h"
#include "platform/win/user/controls.h"
#include "platform/win/user/desktop.h"
#include "platform/win/user/shell.h"
#include "platform/win/user/winuser.h"

namespace Vireonix {

namespace {


// ---- The host side of the module's internal calculated channels -----------------------------
//
// The results model reaches the recording through the host's data document
// (host/host_data_document.h) and the module's adapter (analysis/host_results_adapter.h): the
// data document keeps each registered calculation type with the text installed on it, expands
// the names of other installed types in a text when it is evaluated and hands it to the host's
// formula engine. Every channel keeps its samples in its display units, so every units
// conversion is the identity.

// ---- Options and channels ---------------------------------------------------------------------

// The ECG's R-peak source: the host's peak detector with a hysteresis of half the ECG's range.
std::u16string EcgEventSource(const HostDoc::DataDocument& document, int ecgChannel) {
  float lowest = std::numeric_limits<float>::infinity();
  float highest = -lowest;
  for (int r = 0; r < document.RecordCount(); ++r) {
    for (float v : document.Samples(r, ecgChannel)) {
      lowest = std::min(lowest, v);
      highest = std::max(highest, v);
    }
  }
  if (!(highest > lowest)) {
    throw JobError("ECG channel " + std::to_string(ecgChannel + 1) +
                   " is flat: there are no R peaks to find loops from");
  }
  const double h = 0.5 * (static_cast<double>(highest) - static_cast<double>(lowest));
  return u"CMPeakDet(ch" + Utf8ToUtf16(std::to_string(ecgChannel + 1)) + u", " +
         Utf8ToUtf16(ShortestNumber(h)) + u", 0)";
}

// ---- The run ----------------------------------------------------------------------------------

// Wall-clock seconds of the job's stages.
class StageClock {
 public:
  double Lap() {
    const auto now = std::chrono::steady_clock::now();
    const double seconds = std::chrono::duration<double>(now - last_).count();
    last_ = now;
    return seconds;
  }

 private:
  std::chrono::steady_clock::time_point last_ = std::chrono::steady_clock::now();
};

}  // namespace

// What the analysis keeps alive: the recording's data document and the module's document on it.
struct AnalysisJob::Parts {
  ComPtr<Kiv::HostDataDocument> dataDocument;
  ICustomDocument* document = nullptr;  // one reference
  ComPtr<ICardyxResultsExport> results;
  ComPtr<ICardyxSettingsText> settings;
  int pressure = 0;
  int volume = 0;
  std::size_t samples = 0;
  std::size_t records = 0;
  double readSeconds = 0;
  double analyseSeconds = 0;
  ~Parts() {
    results = ComPtr<ICardyxResultsExport>();
    settings = ComPtr<ICardyxSettingsText>();
    if (document != nullptr) Kiv::CloseModuleDocument(dataDocument.Get(), document);
  }
};

namespace {

constexpr char16_t kDocumentClassName[] = u"Cardyx Document";
constexpr char16_t kAnalyzeMenuPath[] = u"Cardyx|Analyze^ANALYZE";

ICustomDocClass* LoadDocumentClass(Kiv::Host& host, const std::filesystem::path& modulePath) {
  // A host that has the module's loop analyzer has the module registered.
  if (host.CalcClasses().FindCalcClass(u"CardyxAnalyzer") == nullptr) {
    const HRESULT hr = host.LoadAndRegisterModule(Utf8ToUtf16(modulePath.string()));
    if (FAILED(hr)) {
      throw JobError(Cli::ModuleLoadFailure(modulePath, hr));
    }
    if (host.CalcClasses().FindCalcClass(u"CardyxAnalyzer") == nullptr)
      throw JobError("the module " + modulePath.string() + " offers no loop analyzer");
  }
  ICustomDocClass* found = Kiv::DocumentClassRegistry::Instance().FindByName(kDocumentClassName);
  if (found == nullptr) throw JobError("the module " + modulePath.string() + " offers no document");
  return found;
}

// Writes a setting of the module's document from its text form.
void SetSetting(ICardyxSettingsText& settings, int model, int setting, const std::u16string& text) {
  const HRESULT hr = settings.SetSettingText(model, setting, text.c_str());
  if (FAILED(hr)) {
    throw JobError("the module refuses setting " + std::to_string(setting) + " of model " +
                   std::to_string(model) + " = \"" + Utf16ToUtf8(text) + "\" (" + HexCode(hr) +
                   ")");
  }
}

std::u16string Number(long long n) { return Utf8ToUtf16(std::to_string(n)); }

}  // namespace

Kiv::HostCommand* FindMenuEntry(Kiv::Host& host, const std::u16string& path) {
  for (auto it = host.Registrars().rbegin(); it != host.Registrars().rend(); ++it) {
    if ((*it)->Guid() != CardyxDocumentGUID) continue;
    for (IKivCommand* c : (*it)->Commands()) {
      auto* command = dynamic_cast<Kiv::HostCommand*>(c);
      if (command != nullptr && command->GetFields().menuPath == path && command->Id() != 0)
        return command;
    }
  }
  return nullptr;
}

namespace {

// An end of a selection, "R:T": a record from 1 and a time in seconds from its start.
std::optional<RecordTime> ReadRecordTime(std::string_view text) {
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  RecordTime t;
  const char* first = text.data();
  const char* mid = first + colon;
  const char* last = first + text.size();
  const auto r = std::from_chars(first, mid, t.record);
  if (r.ec != std::errc() || r.ptr != mid || t.record < 1) return std::nullopt;
  const auto f = std::from_chars(mid + 1, last, t.seconds);
  if (f.ec != std::errc() || f.ptr != last || !std::isfinite(t.seconds) || t.seconds < 0)
    return std::nullopt;
  return t;
}

}  // namespace

RecordSelection ParseRecordSelection(std::string_view text) {
  // The '-' between the ends is the one around which both ends read: a time may hold an
  // exponent's '-' ("1:1e-3-1:2").
  for (std::size_t dash = text.find('-'); dash != std::string_view::npos;
       dash = text.find('-', dash + 1)) {
    const auto start = ReadRecordTime(text.substr(0, dash));
    const auto end = ReadRecordTime(text.substr(dash + 1));
    if (start && end) return {*start, *end};
  }
  throw UsageError("--select takes R:T-R:T (record from 1, time in seconds), not " +
                   QuotedOption(text));
}

std::pair<HostPosition, HostPosition> SelectionPositions(const Recording& recording,
                                                         const RecordSelection& selection) {
  HostPosition ends[2];
  int i = 0;
  const std::size_t records = recording.records.size();
  for (const RecordTime& t : {selection.first, selection.second}) {
    if (t.record < 1 || static_cast<std::size_t>(t.record) > records) {
      throw UsageError("--select: " +
                       MissingRecord(t.record, static_cast<long>(records)));
    }
    const auto& channels = recording.records[static_cast<std::size_t>(t.record - 1)];
    const std::size_t samples = channels.empty() ? 0 : channels.front().size();
    const double length = static_cast<double>(samples) * recording.sampleInterval;
    if (const std::string beyond = RecordTimeRefusal(t.record, length, t.seconds);
        !beyond.empty())
      throw UsageError("--select: " + beyond);
    const double tick =
        std::min(std::round(t.seconds / recording.sampleInterval), static_cast<double>(samples));
    ends[i++] = HostPosition{static_cast<LONG>(tick), t.record - 1};
  }
  // The rule of a region, as the analysis region's settings have it.
  const std::string refused = RegionRefusal(
      ends[0].block, ends[0].offset, ends[1].block, ends[1].offset,
      static_cast<std::int64_t>(records),
      [&](std::int64_t r) {
        const auto& channels = recording.records[static_cast<std::size_t>(r)];
        return static_cast<std::int64_t>(channels.empty() ? 0 : channels.front().size());
      },
      1, false);
  if (!refused.empty()) throw UsageError("--select: " + refused);
  return {ends[0], ends[1]};
}

namespace {

// The module document's settings streams of a document file, by kind, and its units section (the
// channels' conversions its calibrations made; empty when it has none).
Kiv::SettingsStreams ReadSettingsFile(const std::filesystem::path& path, std::string& units) {
  Kiv::SettingsStreams streams;
  try {
    for (const DocumentSection& section : ReadDocumentFile(path)) {
      std::uint32_t kind = 0;
      if (ParseSettingsSectionName(section.name, Utf16ToUtf8(kDocumentClassName), &kind))
        streams[kind] = section.bytes;
      else if (section.name == kUnitsSection)
        units = section.bytes;
    }
  } catch (const DocumentFileError& e) {
    throw JobError("--settings " + EchoedPath(path.string()) + ": " + e.what());
  }
  if (streams.empty()) {
    throw JobError("--settings " + EchoedPath(path.string()) + ": it holds no " +
                   Utf16ToUtf8(kDocumentClassName) + " settings");
  }
  return streams;
}

// Draws the progress of the module's pass as a bar on a terminal.
class TerminalProgress {
 public:
  TerminalProgress(Kiv::Host& host, std::ostream& terminal, bool draw)
      : host_(host), terminal_(terminal), draw_(draw) {
    if (draw_) host_.SetProgressObserver([this](const Kiv::HostProgress& p) { Draw(p); });
  }
  ~TerminalProgress() {
    if (!draw_) return;
    host_.SetProgressObserver(nullptr);
    if (drawn_) terminal_ << "\n" << std::flush;
  }
  TerminalProgress(const TerminalProgress&) = delete;
  TerminalProgress& operator=(const TerminalProgress&) = delete;

 private:
  void Draw(const Kiv::HostProgress& p) {
    constexpr int kWidth = 30;
    const double done = std::clamp(p.Fraction(), 0.0, 1.0);
    const int filled = static_cast<int>(std::lround(done * kWidth));
    const int percent = static_cast<int>(std::lround(done * 100));
    if (drawn_ && filled == lastFilled_ && percent == lastPercent_) return;
    terminal_ << "\r" << Utf16ToUtf8(p.Title()) << " " << Utf16ToUtf8(p.Text()) << " ["
              << std::string(static_cast<std::size_t>(filled), '#')
              << std::string(static_cast<std::size_t>(kWidth - filled), ' ') << "] " << percent
              << "%" << std::flush;
    drawn_ = true;
    lastFilled_ = filled;
    lastPercent_ = percent;
  }
  Kiv::Host& host_;
  std::ostream& terminal_;
  bool draw_;
  bool drawn_ = false;
  int lastFilled_ = -1;
  int lastPercent_ = -1;
};

}  // namespace

Kiv::HostDataDocument* OpenRecordingData(Recording& recording) {
  return Kiv::CreateWritableDataDocument(recording.TakeDataDocument());
}

AnalysisJob::AnalysisJob(const AnalyzeOptions& options, const std::filesystem::path& modulePath,
                         std::ostream& err, bool progressOnTerminal, const DocumentSetUp& setUp)
    : parts_(std::make_unique<Parts>()) {
  StageClock clock;
  // A settings file is read first: one that is none is refused before any other work.
  Kiv::SettingsStreams streams;
  std::string unitsSection;
  if (setUp.settingsFile) streams = ReadSettingsFile(*setUp.settingsFile, unitsSection);
  const ModulePreload preload(modulePath);  // the module loads while the recording is read
  Recording recording = [&] {
    try {
      return ReadRecordingFile(options.recording);
    } catch (const RecordingError& e) {
      throw JobError(e.what());
    }
  }();
  // A settings file chooses the channels the options leave open. The pressure and volume
  // channels are settings of the set-up model: one the recording lacks is refused by the
  // setting's rule once the module's document is open (below), in the rule's words.
  const bool fromFile = setUp.settingsFile.has_value();
  const int channelCount = static_cast<int>(recording.channels.size());
  const int pressure = fromFile && options.pressureChannel == 0
                           ? -1
                           : PickChannel(recording, options.pressureChannel, u"Pressure", 1);
  const int volume = fromFile && options.volumeChannel == 0
                         ? -1
                         : PickChannel(recording, options.volumeChannel, u"Volume", 2);
  // An ECG channel named is checked as the others are, also when the end-diastolic points do not
  // come from it: a channel the recording lacks is never passed over in silence. It is no
  // setting of the module (the host's R-peak source reads it): its refusal is worded here.
  const int ecg = options.edpFromEcg || options.ecgChannel != 0
                      ? ChooseChannel(recording, options.ecgChannel, u"ECG", 3, "ECG")
                      : -1;
  if (pressure >= 0 && pressure == volume) {
    if (options.pressureChannel != 0 && options.volumeChannel != 0) {
      throw UsageError("--pressure and --volume name the same channel " +
                       std::to_string(pressure + 1) +
                       ": the analysis needs a pressure and a different volume channel");
    }
    // At least one of them was chosen here, by its title or by its usual place: say how.
    const auto how = [&recording](int option, const char16_t* title, int fallback,
                                  const std::string& role) -> std::string {
      if (option != 0) return "--" + role + " " + std::to_string(option) + " chose the " + role;
      const std::string quoted = "\"" + Utf16ToUtf8(title) + "\"";
      for (const RecordingChannel& channel : recording.channels)
        if (channel.title == title) return "the " + role + " is the channel titled " + quoted;
      return "no channel is titled " + quoted + ", so the " + role + " is channel " +
             std::to_string(fallback) + " by default";
    };
    throw UsageError("the pressure and the volume would be the same channel " +
                     std::to_string(pressure + 1) + ": " +
                     how(options.pressureChannel, u"Pressure", 1, "pressure") + ", and " +
                     how(options.volumeChannel, u"Volume", 2, "volume") +
                     "; name a different channel for each with --pressure and --volume");
  }
  std::optional<std::pair<HostPosition, HostPosition>> selection;
  if (setUp.selection) selection = SelectionPositions(recording, *setUp.selection);
  // The settings file's channel conversions (its calibrations) bound to this recording's channels
  // before the document opens on it, as a document file's own recording gets them: the document's
  // calibrations find their channels calibrated. Checked against this recording's channels and
  // records first.
  std::vector<UnitsEntry> units;
  if (!unitsSection.empty()) {
    try {
      units = ParseUnitsSection(unitsSection, static_cast<int>(recording.channels.size()),
                                static_cast<int>(recording.records.size()));
    } catch (const DocumentFileError& e) {
      throw JobError("--settings " + EchoedPath(setUp.settingsFile->string()) + ": " + e.what());
    }
  }
  parts_->pressure = pressure;
  parts_->volume = volume;
  parts_->samples = recording.SampleCount();
  parts_->records = recording.records.size();
  parts_->dataDocument = ComPtr<Kiv::HostDataDocument>(OpenRecordingData(recording), false);
  Kiv::HostDataDocument* dataDocument = parts_->dataDocument.Get();
  ApplyUnits(*dataDocument, units);
  parts_->readSeconds = clock.Lap();

  // The module's document on the recording, as the host opens one.
  Kiv::Host& host = Kiv::Host::Instance();
  ICustomDocClass* documentClass = LoadDocumentClass(host, modulePath);
  std::vector<Kiv::SettingsRefusal> refused;
  const HRESULT opened =
      fromFile ? Kiv::OpenModuleDocument(documentClass, dataDocument, streams, &refused,
                                         &parts_->document)
               : Kiv::OpenModuleDocument(documentClass, dataDocument, &parts_->document);
  if (FAILED(opened) || parts_->document == nullptr) {
    parts_->document = nullptr;
    ThrowModuleFailure("the module's document cannot be opened", opened);
  }
  if (!refused.empty()) {
    throw JobError("--settings " + setUp.settingsFile->string() + ": " +
                   Utf16ToUtf8(kDocumentClassName) + " settings (kind " +
                   std::to_string(refused.front().kind) +
                   ") refused: " + HexCode(refused.front().result));
  }
  ComPtr<ICardyxSettingsText> settings;
  parts_->document->QueryInterface(IID_ICardyxSettingsText, settings.ReleaseAndGetVoidAddress());
  if (!settings) throw JobError("the module's document takes no settings");
  parts_->settings = settings;

  // The analysis settings: the module's defaults, the options, the whole channel. Loops from
  // pressure peaks of at least 20 pressure units without a minimum period, or from the host's R
  // peaks of the ECG, offered to the module as a named event source. A settings file keeps its
  // own, but for the channels the options name.
  constexpr int kSetup = 1, kTau = 13;  // the set-up and Tau models
  // A channel the recording lacks, given by an option or by its usual place: refused with the
  // setting's rule's words, as `document --set 1.1=N` refuses it; a usage error (exit 2) when an
  // option named it, the job's failure when the recording merely lacks the default.
  {
    ComPtr<ICardyxDocumentScript> script;
    parts_->document->QueryInterface(IID_ICardyxDocumentScript, script.ReleaseAndGetVoidAddress());
    const auto refuseMissing = [&](int index, int option, const char* name, const char* role,
                                   int setting) {
      if (index < channelCount) return;
      std::string why = RoleChannelRefusal(role, "1." + std::to_string(setting), index + 1,
                                           channelCount);
      if (script) {
        BSTR reason = nullptr;
        const HRESULT hr =
            script->CheckSetting(kSetup, setting, Number(index).c_str(), -1, &reason);
        if (hr == E_FAIL && reason != nullptr && SysStringLen(reason) > 0)
          why = Utf16ToUtf8(std::u16string_view(reason, SysStringLen(reason)));
        SysFreeString(reason);
      }
      if (option != 0)
        throw UsageError(std::string(name) + " " + std::to_string(option) + ": " + why);
      throw JobError(why);
    };
    refuseMissing(pressure, options.pressureChannel, "--pressure", "pressure", 1);
    refuseMissing(volume, options.volumeChannel, "--volume", "volume", 2);
  }
  // The two channels are one change, judged together: the pair they make is refused by the
  // set-up model's rule, in its words, as `document --set` refuses it (a usage error when an
  // option named the channel), and written in an order no step of which the rule refuses: a
  // swap of the two passes through no volume channel.
  {
    ComPtr<ICardyxDocumentScript> script;
    parts_->document->QueryInterface(IID_ICardyxDocumentScript, script.ReleaseAndGetVoidAddress());
    const auto current = [&](int setting) {
      BSTR text = nullptr;
      std::string value;
      if (SUCCEEDED(settings->GetSettingText(kSetup, setting, &text)) && text != nullptr)
        value = Utf16ToUtf8(std::u16string_view(text, SysStringLen(text)));
      SysFreeString(text);
      return value;
    };
    const std::string pressureNow = current(1), volumeNow = current(2);
    const std::string pressureWanted = pressure >= 0 ? std::to_string(pressure) : pressureNow;
    const std::string volumeWanted = volume >= 0 ? std::to_string(volume) : volumeNow;
    const auto write = [&](int setting, const std::string& value) {
      if (!script) {
        SetSetting(*settings.Get(), kSetup, setting, Utf8ToUtf16(value));
        return;
      }
      BSTR reason = nullptr;
      const HRESULT hr =
          script->WriteSetting(kSetup, setting, Utf8ToUtf16(value).c_str(), VARIANT_TRUE, &reason);
      const std::string why =
          reason != nullptr ? Utf16ToUtf8(std::u16string_view(reason, SysStringLen(reason)))
                            : std::string();
      SysFreeString(reason);
      if (SUCCEEDED(hr)) return;
      const bool named = setting == 1 ? options.pressureChannel != 0 : options.volumeChannel != 0;
      const std::string option = setting == 1 ? "--pressure " + std::to_string(pressure + 1)
                                              : "--volume " + std::to_string(volume + 1);
      if (hr == E_FAIL && named) throw UsageError(option + ": " + why);
      if (hr == E_FAIL && !why.empty()) throw JobError(why);
      throw JobError("the module refuses setting " + std::to_string(setting) + " of model " +
                     std::to_string(kSetup) + " = \"" + value + "\" (" + HexCode(hr) + ")");
    };
    const bool pressureChanges = pressure >= 0 && pressureWanted != pressureNow;
    const bool volumeChanges = volume >= 0 && volumeWanted != volumeNow;
    if (pressureChanges && volumeChanges && pressureWanted == volumeNow &&
        volumeWanted == pressureNow) {
      write(2, "none");  // the two swapped
      write(1, pressureWanted);
      write(2, volumeWanted);
    } else if (pressureChanges && pressureWanted == volumeNow && volumeChanges) {
      write(2, volumeWanted);
      write(1, pressureWanted);
    } else {
      if (pressure >= 0) write(1, pressureWanted);
      if (volume >= 0) write(2, volumeWanted);
    }
  }
  // A settings file's calibrations meet this recording: one that cannot act on it (a parallel
  // volume beyond its volumes) is refused as `document --set` refuses it over this recording.
  if (fromFile) {
    ComPtr<ICardyxDocumentScript> script;
    parts_->document->QueryInterface(IID_ICardyxDocumentScript, script.ReleaseAndGetVoidAddress());
    if (script) {
      if (const std::string refused = SettingsRefusedOnRecording(*script.Get()); !refused.empty())
        throw SettingsRefused("--settings " + setUp.settingsFile->string() + ": " + refused);
    }
  }
  if (!fromFile) {
    SetSetting(*settings.Get(), kSetup, 27, u"1");
    SetSetting(*settings.Get(), kSetup, 30, u"20");
    SetSetting(*settings.Get(), kSetup, 31, u"0");
    SetSetting(*settings.Get(), kSetup, 72, Number(options.strokeVolumeMode));
    SetSetting(*settings.Get(), kSetup, 73, Number(options.endSystolicMode));
    SetSetting(*settings.Get(), kSetup, 75, Number(options.ejectionFractionMethod));
  }
  if (options.edpFromEcg) {
    const std::u16string source = EcgEventSource(dataDocument->Document(), ecg);
    dataDocument->SetEventSource(source, {ecg, 4});
    SetSetting(*settings.Get(), kSetup, 28, u"1");
    SetSetting(*settings.Get(), kSetup, 29, source);
  }
  // The relations behind the pressure–volume area (the Loop View's ESPVR and EDPVR types, 23
  // and 24 of model 8) stay the module's own, as the document's Analyze menu finds them.
  if (!fromFile) SetSetting(*settings.Get(), kTau, 62, Number(options.tauType));
  // A selection is the host's, and the analysis region.
  if (selection) {
    dataDocument->SetSelection(selection->first, selection->second);
    SetSetting(*settings.Get(), kSetup, 27, u"0");
  }
  if (!setUp.analyze) {
    parts_->analyseSeconds = clock.Lap();
    return;
  }

  // The relations the job will write begin while the analysis computes the rest.
  if (setUp.relations) Results().FitRelationsAhead();
  // The Analyze command, as the menu runs it.
  Kiv::HostCommand* analyze = FindMenuEntry(host, kAnalyzeMenuPath);
  ComPtr<IKivCommandHandler> handler;
  parts_->document->QueryInterface(IID_IKivCommandHandler, handler.ReleaseAndGetVoidAddress());
  if (analyze == nullptr || !handler) throw JobError("the module's document offers no Analyze");
  {
    TerminalProgress progress(host, err, progressOnTerminal);
    if (handler->Execute(analyze->Id()) != 0)
      throw JobError("the module's document refuses Analyze");
  }
  if (!host.Progresses().empty() && host.Progresses().back()->Queries() == 0 &&
      !dataDocument->LastError().empty()) {
    throw JobError("the analysis cannot start: " + dataDocument->LastError());
  }
  Results();
  parts_->analyseSeconds = clock.Lap();
}

AnalysisJob::~AnalysisJob() = default;
Kiv::HostDataDocument& AnalysisJob::DataDocument() { return *parts_->dataDocument.Get(); }
ICustomDocument& AnalysisJob::Document() { return *parts_->document; }
ICardyxResultsExport& AnalysisJob::Results() {
  if (!parts_->results) {
    // The results model is the document's child data on the recording.
    ComPtr<IHostChildData> children;
    parts_->dataDocument->QueryInterface(IID_IHostChildData, children.ReleaseAndGetVoidAddress());
    ComPtr<IUnknown> child;
    if (children) children->GetChildData(0, child.ReleaseAndGetAddressOf());
    if (child)
      child->QueryInterface(IID_ICardyxResultsExport, parts_->results.ReleaseAndGetVoidAddress());
    if (!parts_->results) throw JobError("the module's document has no results");
  }
  return *parts_->results.Get();
}
bool AnalysisJob::AnalysisExists() {
  BSTR text = nullptr;
  const HRESULT hr = parts_->settings->GetSettingText(1, 39, &text);
  const bool exists = SUCCEEDED(hr) && text != nullptr && std::u16string_view(text) == u"true";
  SysFreeString(text);
  return exists;
}
std::string AnalysisJob::NoLoopsReason() {
  return Vireonix::NoLoopsReason(*parts_->dataDocument.Get(), *parts_->settings.Get());
}
int AnalysisJob::PressureChannel() const { return parts_->pressure; }
int AnalysisJob::VolumeChannel() const { return parts_->volume; }
std::size_t AnalysisJob::SampleCount() const { return parts_->samples; }
std::size_t AnalysisJob::RecordCount() const { return parts_->records; }
double AnalysisJob::ReadSeconds() const { return parts_->readSeconds; }
double AnalysisJob::AnalyseSeconds() const { return parts_->analyseSeconds; }

namespace {

// A BSTR received from the module, freed when it goes.
class ReceivedText {
 public:
  ReceivedText() = default;
  ReceivedText(const ReceivedText&) = delete;
  ReceivedText& operator=(const ReceivedText&) = delete;
  ~ReceivedText() { SysFreeString(text_); }
  BSTR* Out() { return &text_; }
  std::u16string_view View() const { return {text_, SysStringLen(text_)}; }

 private:
  BSTR text_ = nullptr;
};

// Asks the results model for a text; throws JobError when it gives none.
void GetExportedText(const std::function<HRESULT(BSTR*)>& get, const char* what,
                     ReceivedText& text) {
  const HRESULT hr = get(text.Out());
  if (FAILED(hr) || *text.Out() == nullptr) {
    ThrowModuleFailure(std::string("the module cannot give ") + what, hr);
  }
}

// A text the results model answers, as UTF-8.
std::string ExportedText(const std::function<HRESULT(BSTR*)>& get, const char* what) {
  ReceivedText text;
  GetExportedText(get, what, text);
  return Utf16ToUtf8(text.View());
}

// A helper thread that works on what the processors have left over while this thread has work
// of its own: it lowers its priority to the least (nice 19) when it begins, unless Leave was
// called before; Leave gives it back the normal priority where the system allows that (else it
// goes on at the least, only slower while other processes keep the processors busy).
class BackgroundThread {
 public:
  // On the helper thread.
  void Enter() {
    const std::lock_guard lock(mutex_);
    if (left_) return;
    thread_ = ::gettid();
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(thread_), 19);
  }
  // On this thread, once its own work is done.
  void Leave() {
    const std::lock_guard lock(mutex_);
    left_ = true;
    if (thread_ != 0) ::setpriority(PRIO_PROCESS, static_cast<id_t>(thread_), 0);
  }

 private:
  std::mutex mutex_;
  bool left_ = false;
  pid_t thread_ = 0;
};

// Writes the pieces of a text it is handed to a stream; a failed stream stops the writing.
class StreamSink final : public ICardyxTextSink {
 public:
  explicit StreamSink(std::ostream& out) : out_(out) {}
  HRESULT Write(const char* bytes, ULONG count) override {
    out_.write(bytes, static_cast<std::streamsize>(count));
    return out_ ? S_OK : E_FAIL;
  }

 private:
  std::ostream& out_;
};

// The button of the table window with the control id `id` among the frame's descendants.
HWND FindButton(HWND frame, int id) {
  struct Search {
    int id;
    HWND found;
  } search{id, nullptr};
  EnumChildWindows(
      frame,
      [](HWND window, LPARAM param) -> BOOL {
        auto* s = reinterpret_cast<Search*>(param);
        if (GetDlgCtrlID(window) != s->id) return TRUE;
        s->found = window;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// The Hemodynamics Table of the analysed recording as its window's Export writes it: the table
// view over the module's document, its Export button clicked and the save dialog answered with a
// file of a scratch folder (gone with the job, or with the process on a signal), whose bytes then
// go to `target` (under a temporary name, renamed into place).
void WriteTableCsv(AnalysisJob& job, const std::filesystem::path& target, ResultSet& set) {
  constexpr int kTableExportButton = 1000;  // the table view's "Export..." button
  constexpr int kWidth = 1200, kHeight = 600;
  const ScratchFolder folder("table");
  const std::string scratch = (folder.Path() / "table.csv").string();
  {
    // The analysis's own document: the table shows the loops with the settings they were
    // analysed with.
    ComPtr<IModulePictures> pictures;
    job.Document().QueryInterface(IID_IModulePictures, pictures.ReleaseAndGetVoidAddress());
    if (!pictures) throw JobError("the module's document shows no Hemodynamics Table");
    // The table as `render --what table` shows it: outside the guided workflow.
    ComPtr<ICardyxSettingsText> settings;
    job.Document().QueryInterface(IID_ICardyxSettingsText, settings.ReleaseAndGetVoidAddress());
    if (settings) settings->SetSettingText(1, 34, u"false");
    PictureFrame frame(kWidth, kHeight);
    ComPtr<IUnknown> picture;
    const std::u16string pictureOptions =
        u"pressure=" + Utf8ToUtf16(std::to_string(job.PressureChannel())) + u";volume=" +
        Utf8ToUtf16(std::to_string(job.VolumeChannel()));
    const HRESULT hr =
        pictures->ShowPicture(u"table", frame.Window(), kWidth, kHeight, pictureOptions.c_str(),
                              picture.ReleaseAndGetAddressOf());
    if (hr != S_OK || !picture)
      ThrowModuleFailure("the module cannot show the Hemodynamics Table", hr);
    sw::PumpUntilIdle();
    HWND button = FindButton(frame.Window(), kTableExportButton);
    if (button == nullptr) throw JobError("the Hemodynamics Table has no Export button");
    sw::shell::AnswerSaveDialog(Utf8ToUtf16(scratch));
    SendMessageW(button, BM_CLICK, 0, 0);
    sw::PumpUntilIdle();
  }
  std::ifstream in(scratch, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!in.good() && !in.eof()) throw JobError("the table's Export wrote nothing");
  if (bytes.empty()) throw JobError("the table's Export wrote nothing");
  // Its folder made as --out's is (and removed again when the set fails).
  set.MakeFolderOf(target);
  set.Add(target, bytes);
}

void Run(const AnalyzeOptions& options, const std::filesystem::path& modulePath, std::ostream& out,
         std::ostream& err, bool progressOnTerminal) {
  const std::filesystem::path dir =
      options.outDir ? *options.outDir : std::filesystem::path("out") / options.recording.stem();
  std::vector<NamedOutput> outputs = ResultFileOutputs(dir, options.outDir.has_value());
  if (options.tableFile)
    outputs.push_back({"--table " + options.tableFile->string(), *options.tableFile});
  CheckDistinctOutputs(outputs);
  const std::vector<NamedInput> inputs = RecordingInputs(options.recording, modulePath);
  CheckOutputsSpareInputs(outputs, inputs);
  CheckStandardOutput(outputs, inputs);
  DocumentSetUp setUp;
  setUp.relations = true;
  AnalysisJob job(options, modulePath, err, progressOnTerminal, setUp);
  const double readTime = job.ReadSeconds(), analyseTime = job.AnalyseSeconds();
  ICardyxResultsExport& results = job.Results();
  const HostDoc::DataDocument* document = &job.DataDocument().Document();
  const int pressure = job.PressureChannel(), volume = job.VolumeChannel();
  const std::size_t samples = job.SampleCount(), records = job.RecordCount();

  ResultSet set(dir);
  const ResultFiles written = WriteResultFiles(results, set);
  if (options.tableFile) WriteTableCsv(job, *options.tableFile, set);
  StageClock commitClock;
  set.Commit();
  const double commitTime = commitClock.Lap();
  const LONG loops = written.loops;
  StageClock clock;
  double hrMean = NAN, slope = NAN, intercept = NAN;
  LONG included = 0;
  results.GetSummary(&hrMean, &slope, &intercept, &included);
  const double relationsTime = written.relationsSeconds + clock.Lap();
  const double writeTime = written.writeSeconds + commitTime;

  // The units come from the recording's header: outside text, escaped as the names are.
  const std::string pressureUnit =
      EscapedControls(Utf16ToUtf8(job.DataDocument().ShownUnitText(pressure)));
  const std::string volumeUnit =
      EscapedControls(Utf16ToUtf8(job.DataDocument().ShownUnitText(volume)));
  out << "Recording: " << EscapedControls(options.recording.string()) << " ("
      << Counted(records, "record") << ", " << Counted(samples, "sample") << " at "
      << ShortestNumber(1.0 / document->SampleInterval()) << " Hz)\n";
  out << "Loops found: " << loops << "\n";
  out << "Mean heart rate: " << SummaryNumber(hrMean, 1, "beats/min") << "\n";
  out << "ESPVR slope (Ees): " << SummaryNumber(slope, 4, pressureUnit + "/" + volumeUnit) << "\n";
  // V0: the volume at which the linear ESPVR reaches zero pressure.
  out << "ESPVR V0: " << SummaryNumber(slope != 0 ? -intercept / slope : NAN, 4, volumeUnit) << "\n";
  out << "Wrote " << EscapedControls(written.loopsFile.string()) << "\n";
  out << "Wrote " << EscapedControls(written.relationsFile.string()) << "\n";
  if (options.tableFile)
    out << "Wrote " << EscapedControls(options.tableFile->string()) << "\n";
  if (loops == 0) err << "vireonix analyze: no loops found: " << job.NoLoopsReason() << "\n";
  if (options.timings) {
    out << "Stages: read " << StageSeconds(readTime) << ", analyse " << StageSeconds(analyseTime)
        << ", relations " << StageSeconds(relationsTime) << ", write " << StageSeconds(writeTime)
        << "\n";
  }
}

}  // namespace

std::string NoLoopsReason(const Kiv::HostDataDocument& data, ICardyxSettingsText& settings,
                          bool sampled) {
  const auto text = [&settings](int model, int id) {
    BSTR value = nullptr;
    std::string read;
    if (SUCCEEDED(settings.GetSettingText(model, id, &value)) && value != nullptr)
      read = Utf16ToUtf8(std::u16string_view(value, SysStringLen(value)));
    SysFreeString(value);
    return read;
  };
  // Online mode tells why only when the host has not sampled into the document: after sampling,
  // the loops came while it sampled, and the reasons below are what found none.
  if (text(1, 35) == "true" && !sampled)
    return "the document is in online mode: its loops come only while the host samples";
  if (text(1, 39) != "true")
    return "the document holds no analysis at the end (none was run, or it was cleared)";
  if (text(1, 27) == "0" && text(1, 59) == text(1, 60))
    return "the analysis region (the selection) is empty";
  if (text(1, 28) == "1")
    // The source is outside text (a --set value, a macro's string, a document file's).
    return "the ECG's event source " + QuotedText(text(1, 29)) +
           " gives no R peak in the analysis region";
  const HostDoc::DataDocument& document = data.Document();
  // The channel a source setting names, -1 for none.
  const auto named = [&](int id) {
    const std::string value = text(1, id);
    int channel = -1;
    const auto r = std::from_chars(value.data(), value.data() + value.size(), channel);
    if (r.ec != std::errc() || r.ptr != value.data() + value.size()) return -1;
    return channel;
  };
  const auto chosen = [&](int id) {
    const int channel = named(id);
    return channel >= 0 && channel < document.ChannelCount() ? channel : -1;
  };
  // A source channel the document has not got: one that does not exist, or none chosen; the
  // hint names the channel titled as the role when there is one, else the recording's channels.
  const auto notChosen = [&](const char* role, const char* title, int id) {
    const std::string setting = "setting 1." + std::to_string(id);
    const int given = named(id);
    std::string reason =
        given >= 0 ? std::string("the ") + role + " channel (" + setting + ") is channel " +
                         std::to_string(static_cast<long long>(given) + 1) + ", which the recording does not have"
                   : std::string("no ") + role + " channel is chosen (" + setting + ")";
    for (int c = 0; c < document.ChannelCount(); ++c) {
      if (Utf16ToUtf8(document.Channel(c).title) == title)
        return reason + "; the recording's channel " + std::to_string(c + 1) + " is titled \"" +
               title + "\"";
    }
    std::string titles;
    for (int c = 0; c < document.ChannelCount(); ++c)
      titles += (c == 0                             ? ""
                 : c + 1 == document.ChannelCount() ? " and "
                                                    : ", ") +
                QuotedText(Utf16ToUtf8(document.Channel(c).title));
    return reason + ": no channel is titled \"" + title + "\"" +
           (titles.empty() ? std::string() : "; the recording's channels are " + titles);
  };
  const int channel = chosen(1);
  if (channel < 0) return notChosen("pressure", "Pressure", 1);
  if (chosen(2) < 0) return notChosen("volume", "Volume", 2);
  // The highest value as the channel shows it: in its calibrated unit when it has a conversion.
  double highest = -std::numeric_limits<double>::infinity();
  bool beyond = false;  // a value the conversion takes beyond what a sample holds
  for (int r = 0; r < document.RecordCount(); ++r) {
    Kiv::HostDataDocument::Conversion conversion;
    const bool converted = data.ConversionAt(channel, r, &conversion);
    for (const float v : document.Samples(r, channel)) {
      const double shown =
          converted ? Kiv::HostDataDocument::Display(conversion, v) : static_cast<double>(v);
      if (!(std::fabs(shown) <= std::numeric_limits<float>::max())) beyond = true;
      highest = std::max(highest, shown);
    }
  }
  // The unit is outside text too (a document file's conversion).
  const std::string unit = EscapedControls(Utf16ToUtf8(data.ShownUnitText(channel)));
  if (beyond)
    return "the pressure channel's values, as its conversion (its calibration) gives them, lie "
           "beyond what a sample holds (" +
           SignificantNumber(std::numeric_limits<float>::max(), 6) + " " + unit + " in size)";
  const std::string height = text(1, 30);
  double threshold = NAN;
  try {
    threshold = std::stod(height);
  } catch (const std::exception&) {
    threshold = NAN;
  }
  if (std::isfinite(highest) && highest >= threshold)
    return "the pressure channel reaches " + SignificantNumber(highest, 6) + " " + unit +
           ", above the minimum peak height of " + height + " " + unit +
           ", but no complete loop lies in the analysis region";
  return "no pressure peak reaches the minimum peak height of " + text(1, 30) + " " + unit +
         " (in the pressure channel's unit); the channel's highest value is " +
         (std::isfinite(highest) ? SignificantNumber(highest, 6) : std::string("none")) + " " + unit;
}

std::string LoopTableText(ICardyxResultsExport& results, LONG* rows) {
  return ExportedText([&](BSTR* text) { return results.GetLoopTable(text, rows); },
                      "the loop table");
}

std::vector<NamedInput> RecordingInputs(const std::filesystem::path& recording,
                                        const std::filesystem::path& modulePath) {
  return {{"the recording " + recording.string(), recording},
          {"the module " + modulePath.string(), modulePath}};
}

std::vector<NamedOutput> ResultFileOutputs(const std::filesystem::path& dir, bool given) {
  std::vector<NamedOutput> outputs;
  for (const char* name : {"loops.tsv", "relations.txt"})
    outputs.push_back({(dir / name).string() + (given ? " (of --out)" : ""), dir / name});
  return outputs;
}

ResultFiles WriteResultFiles(ICardyxResultsExport& results, ResultSet& set) {
  StageClock clock;
  ResultFiles written;
  const std::filesystem::path& dir = set.Folder();
  // Both names are taken (and checked: a folder, or a name of another output, is refused) before
  // either is written.
  PendingFile& loopsFile = set.Prepare(dir / "loops.tsv");
  PendingFile& relationsFile = set.Prepare(dir / "relations.txt");
  // The loop table's loops are read first: the relations' point counts come with them. Its text
  // is then formatted and written, as UTF-8 piece by piece, on a helper thread while the module
  // computes the relations (the table's text touches nothing of the document). A failure of the
  // table's file is reported before one of the relations, as when the two ran one after the other.
  ComPtr<ICardyxLoopTableText> table;
  {
    const HRESULT hr = results.ReadLoopTable(table.ReleaseAndGetAddressOf(), &written.loops);
    if (FAILED(hr) || !table)
      ThrowModuleFailure("the module cannot give the loop table", hr);
  }
  written.writeSeconds = clock.Lap();
  std::exception_ptr loopsFailure, relationsFailure;
  BackgroundThread background;
  const auto writeTable = [&loopsFile, &loopsFailure, &table, &background] {
    background.Enter();
    try {
      loopsFile.Write([&table](std::ostream& out) {
        StreamSink sink(out);
        const HRESULT hr = table->WriteUtf8(&sink, 1);
        // A failed stream is reported by the file itself.
        if (FAILED(hr) && out)
          ThrowModuleFailure("the module cannot give the loop table", hr);
      });
    } catch (...) {
      loopsFailure = std::current_exception();
    }
    table.Reset();
  };
  std::string relations;
  {
    std::jthread writer;
    try {
      writer = std::jthread(writeTable);
    } catch (const std::system_error&) {
      writeTable();  // no thread to be had: the table is written first
    }
    try {
      relations =
          ExportedText([&](BSTR* text) { return results.GetRelations(text); }, "the relations");
    } catch (...) {
      relationsFailure = std::current_exception();
    }
    background.Leave();
  }
  if (loopsFailure) std::rethrow_exception(loopsFailure);
  if (relationsFailure) std::rethrow_exception(relationsFailure);
  written.relationsSeconds = clock.Lap();
  written.loopsFile = loopsFile.Target();
  relationsFile.Write([&relations](std::ostream& out) { out << relations; });
  written.relationsFile = relationsFile.Target();
  written.writeSeconds += clock.Lap();
  return written;
}

int PickChannel(const Recording& recording, int option, const char16_t* title, int fallback) {
  if (option != 0) return option - 1;
  for (std::size_t i = 0; i < recording.channels.size(); ++i)
    if (recording.channels[i].title == title) return static_cast<int>(i);
  return fallback - 1;
}

int ChooseChannel(const Recording& recording, int option, const char16_t* title, int fallback,
                  const char* role) {
  const int index = PickChannel(recording, option, title, fallback);
  const int count = static_cast<int>(recording.channels.size());
  if (index >= count) {
    const std::string why = RoleChannelRefusal(role, "", index + 1, count);
    if (option != 0) {
      std::string name = std::string("--") + role;
      for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      throw UsageError(name + " " + std::to_string(option) + ": " + why);
    }
    throw JobError(why);
  }
  return index;
}

// A value with its unit for the summary, "n/a" when there is none: `decimals` digits after the
// point, or, for a value below 0.1 in magnitude (whose fixed form would lose its leading digits:
// -2e-6 L is no "-0.0000 L"), decimals + 1 significant digits ("-2e-06", "1.2346e-05"). A fixed
// form wider than the views' room for a number is written as a view's axis writes it then
// (AxisNumbers, counted in characters): in scientific form with the mantissa decimals that keep
// its last fixed decimal ("3.399999952144360e38", "1.23456789e4"), not forty digits.
std::string SummaryNumber(double value, int decimals, const std::string& unit) {
  if (!std::isfinite(value)) return "n/a";
  constexpr double kSmallestFixed = 0.1;
  if (value != 0.0 && std::fabs(value) < kSmallestFixed)
    return SignificantNumber(value, decimals + 1) + " " + unit;
  const std::vector<std::u16string> labels =
      AxisNumbers::Labels({value}, decimals, std::pow(10.0, -decimals),
                          [](const std::u16string& text) { return text.size(); });
  return Utf16ToUtf8(labels.front()) + " " + unit;
}

std::string StageSeconds(double seconds) {
  // Times keep their millisecond column: a stage is short, not small.
  return std::isfinite(seconds) ? FixedNumber(seconds, 3) + " s" : "n/a";
}

void DeclareAnalyzeOptions(CLI::App& app, AnalyzeOptions& options) {
  app.footer(Cli::kOutputFilesNote);
  Cli::AddAnalysisOptions(app, options,
                          "Folder for loops.tsv and relations.txt (created when missing; "
                          "default out/<recording name>)");
  Cli::AddPathOption(app, "--table", options.tableFile, "needs a file name",
                     "Also write the Hemodynamics Table as CSV to FILE, as the table window's "
                     "Export writes it (its visible columns, then the summary rows Avg, Min, Max "
                     "and Count)")
      ->type_name("FILE");
  Cli::AddTimingsOption(app, options.timings, "read X s, analyse X s, relations X s, write X s");
}

AnalyzeOptions ParseAnalyzeOptions(const std::vector<std::string>& args) {
  return Cli::ParseCommandOptions("analyze", args, &DeclareAnalyzeOptions);
}

std::string AnalyzeUsage() { return CommandHelp("analyze"); }

void AddAnalyzeCommand(CLI::App& parent, Invocation& call) {
  Cli::AddCommand<AnalyzeOptions>(
      parent, call, "analyze",
      "Find the pressure-volume loops of a recording; write loops.tsv and relations.txt",
      &DeclareAnalyzeOptions, [](AnalyzeOptions& options, const std::filesystem::path& module) {
        return RunAnalyze(options, module, std::cout, std::cerr, ::isatty(STDERR_FILENO) != 0);
      });
}

int RunJob(const char* command, std::ostream& err, const char* failure,
           const std::function<void()>& job) {
  const std::string prefix = std::string("vireonix ") + command + ": ";
  try {
    job();
    return 0;
  } catch (const UsageError& e) {
    err << prefix << EscapedControls(e.what()) << " (see vireonix " << command << " --help)\n";
    return 2;
  } catch (const SettingsRefused& e) {
    err << prefix << EscapedControls(e.what()) << "\n";
    return 2;
  } catch (const JobError& e) {
    err << prefix << EscapedControls(e.what()) << "\n";
  } catch (const std::bad_alloc&) {
    err << prefix << "out of memory\n";
  } catch (const std::exception& e) {
    err << prefix << EscapedControls(e.what()) << "\n";
  } catch (...) {
    err << prefix << failure << "\n";
  }
  return 1;
}

int RunAnalyze(const AnalyzeOptions& options, const std::filesystem::path& modulePath,
               std::ostream& out, std::ostream& err, bool progressOnTerminal) {
  return RunJob("analyze", err, "the analysis failed",
                [&] { Run(options, modulePath, out, err, progressOnTerminal); });
}

}  // namespace Vireonix
