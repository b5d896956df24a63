// render_command.cpp — the `vireonix render` job.
#include "host/cli/render_command.h"

#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <iostream>
#include <memory>
#include <string_view>
#include <system_error>

#include "host/cli/cli_options.h"
#include "host/cli/command_line.h"
#include "host/cli/picture_job.h"
#include "host/cli/run_inputs.h"
#include "host/host_data_document.h"
#include "host/message_text.h"
#include "host/kiv_host.h"
#include "host/pending_file.h"
#include "host/recording_file.h"
#include "host/result_set.h"
#include "host/sampler.h"
#include "hostclient/recording_interfaces.h"
#include "platform/base/utf.h"
#include "platform/com/bstr.h"
#include "platform/win/user/desktop.h"

namespace Vireonix {

namespace {

// The preview is drawn once the sampler delivered the samples of the first 5 s.
constexpr double kPreviewSeconds = 5.0;
constexpr LONG kSamplerBlockTicks = 250;

std::vector<std::string> SplitNames(const std::string& text) {
  std::vector<std::string> names;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t comma = std::min(text.find(',', start), text.size());
    names.push_back(text.substr(start, comma - start));
    start = comma + 1;
  }
  return names;
}

// A simulated sampler playing the analysed recording, the host's sampling service while it lives.
class InstalledSampler {
 public:
  InstalledSampler(Kiv::HostDataDocument& source, LONGLONG stopAfter, bool pumped)
      : sampler_(new Kiv::SimulatedSampler(&source, kSamplerBlockTicks)) {
    sampler_->StopAfterTicks(stopAfter);
    sampler_->SetPumped(pumped);
    sampler_->Install();
  }
  ~InstalledSampler() {
    if (sampler_->IsSampling()) sampler_->Stop(0);
    sampler_->Uninstall();
    sampler_->Release();
  }
  InstalledSampler(const InstalledSampler&) = delete;
  InstalledSampler& operator=(const InstalledSampler&) = delete;

 private:
  Kiv::SimulatedSampler* sampler_;
};

constexpr const char* kNoEcgChannel =
    "settings-ecg needs a channel titled ECG in the recording, or --ecg naming one";

// The dialogs among the names: their picture is the dialog's own window, which the module shows
// owned by the frame, in the dialog's size.
bool IsDialogName(const std::string& name) {
  return name == "settings" || name == "settings-ecg" || name == "channel-calc";
}

// The visible window the frame owns (the dialog the module shows), or null.
HWND OwnedWindow(HWND frame) {
  struct Search {
    HWND frame;
    HWND found;
  } search{frame, nullptr};
  EnumWindows(
      [](HWND window, LPARAM param) -> BOOL {
        auto* s = reinterpret_cast<Search*>(param);
        if (GetWindow(window, GW_OWNER) != s->frame || !IsWindowVisible(window)) return TRUE;
        s->found = window;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// A host channel of R-peak events on the recording's ECG, for the settings dialog's detection
// from QRS events: the host's peak detector over 0.5 mV with at least 50 ms between peaks. The
// ECG is the channel `ecgOption` names (from 1, as --ecg; the analysis has checked that the
// recording has it), or without it (0) the first channel whose title begins with "ECG". Made
// once per job.
// The channel settings-ecg detects R peaks on: the one `ecgOption` names (from 1, as --ecg; the
// analysis has checked that the recording has it), or without it (0) the first channel whose
// title begins with "ECG"; -1 where there is none.
LONG EcgChannel(Kiv::HostDataDocument& data, int ecgOption) {
  if (ecgOption > 0) return ecgOption - 1;
  LONG channels = 0;
  data.GetChannelCount(0, &channels);
  for (LONG c = 0; c < channels; ++c) {
    BSTR title = nullptr;
    if (FAILED(data.GetChannelTitle(c, &title)) || title == nullptr) continue;
    const bool ecg = std::u16string_view(title, SysStringLen(title)).substr(0, 3) == u"ECG";
    SysFreeString(title);
    if (ecg) return c;
  }
  return -1;
}

// Why the recording does not allow the window `name`; empty where it does.
std::string NotAllowed(const std::string& name, Kiv::HostDataDocument& data, int ecgOption) {
  if (name == "settings-ecg" && EcgChannel(data, ecgOption) < 0) return kNoEcgChannel;
  return {};
}

// A host channel of R-peak events on the recording's ECG (EcgChannel), for the settings dialog's
// detection from QRS events: the host's peak detector over 0.5 mV with at least 50 ms between
// peaks. Made once per job.
void AddQrsChannel(Kiv::HostDataDocument& data, int ecgOption) {
  const LONG c = EcgChannel(data, ecgOption);
  if (c < 0) throw JobError(kNoEcgChannel);
  LONG type = 0;
  BSTR key = nullptr;
  const HRESULT registered = data.RegisterType(u"R peaks", &type, &key);
  SysFreeString(key);
  const std::u16string formula =
      u"CMPeakDet(ch" + Utf8ToUtf16(std::to_string(c + 1)) + u", 0.5, 0.05)";
  if (FAILED(registered) ||
      FAILED(data.InstallFormula(type, kAddressKindCalcType, formula.c_str())))
    throw JobError("the host cannot detect R peaks on the recording's ECG");
}

// The pictures whose content is smaller than the window they are drawn in: the frame shrinks to
// the content's bounding box with `kContentMargin` pixels around it.
bool IsSizedToContent(const std::string& name) {
  return name == "sampling" || name == "copy-choice";
}
constexpr int kContentMargin = 8;

// Moves the frame's visible child windows so that their bounding box starts `kContentMargin`
// pixels in, and sizes the frame to that box plus the margin on every side: at most the frame's
// own size, or (ownSize, a dialog shown in the frame) exactly that whatever the frame's size.
void ShrinkToContent(HWND frame, int& width, int& height, bool ownSize) {
  struct Box {
    HWND frame;
    RECT box;
    bool any;
  } found{frame, RECT{0, 0, 0, 0}, false};
  EnumChildWindows(
      frame,
      [](HWND child, LPARAM param) -> BOOL {
        auto* f = reinterpret_cast<Box*>(param);
        if (GetParent(child) != f->frame || !IsWindowVisible(child)) return TRUE;
        RECT r{};
        GetWindowRect(child, &r);
        MapWindowPoints(nullptr, f->frame, reinterpret_cast<POINT*>(&r), 2);
        if (!f->any) {
          f->box = r;
        } else {
          f->box = RECT{std::min(f->box.left, r.left), std::min(f->box.top, r.top),
                        std::max(f->box.right, r.right), std::max(f->box.bottom, r.bottom)};
        }
        f->any = true;
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&found));
  if (!found.any || found.box.right <= found.box.left || found.box.bottom <= found.box.top) return;
  const int dx = kContentMargin - found.box.left, dy = kContentMargin - found.box.top;
  for (HWND child = GetWindow(frame, GW_CHILD); child != nullptr;
       child = GetWindow(child, GW_HWNDNEXT)) {
    RECT r{};
    GetWindowRect(child, &r);
    MapWindowPoints(nullptr, frame, reinterpret_cast<POINT*>(&r), 2);
    SetWindowPos(child, nullptr, r.left + dx, r.top + dy, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  const int contentWidth = found.box.right - found.box.left + 2 * kContentMargin;
  const int contentHeight = found.box.bottom - found.box.top + 2 * kContentMargin;
  width = ownSize ? contentWidth : std::min<int>(width, contentWidth);
  height = ownSize ? contentHeight : std::min<int>(height, contentHeight);
  SetWindowPos(frame, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  sw::PumpUntilIdle();
}

// Whether `name` was named in --what itself, not only brought by "all".
bool IsNamed(const RenderOptions& options, const std::string& name) {
  return std::find(options.named.begin(), options.named.end(), name) != options.named.end();
}

// The bytes of one picture.
std::string MakePicture(const RenderOptions& options, IModulePictures& pictures, AnalysisJob& job,
                        const std::string& name) {
  std::unique_ptr<InstalledSampler> sampler;
  if (name == "preview" || name == "sampling") {
    double interval = 0.001;
    job.DataDocument().GetSampleInterval(0, &interval);
    // The reader keeps the interval within its range, where the tick count always fits.
    if (!(interval >= kShortestSampleInterval && interval <= kLongestSampleInterval))
      interval = 0.001;
    // Every sample whose time lies in the first seconds, the one at 0 at least: at an interval
    // of 100 s or more the seconds in samples round to none, which would sample nothing.
    const auto ticks =
        std::max<LONGLONG>(1, static_cast<LONGLONG>(std::ceil(kPreviewSeconds / interval - 1e-9)));
    sampler = std::make_unique<InstalledSampler>(job.DataDocument(), ticks, name == "preview");
  }
  // A dialog shrunk to its own size (copy-choice) is drawn whole from the start: its frame is
  // at least the default size, larger than the dialog at every DPI, whatever --size.
  const bool ownSize = name == "copy-choice";
  const int frameWidth = ownSize ? std::max(options.width, 1200) : options.width;
  const int frameHeight = ownSize ? std::max(options.height, 600) : options.height;
  PictureFrame frame(frameWidth, frameHeight);
  const std::u16string pictureOptions =
      u"pressure=" + Utf8ToUtf16(std::to_string(job.PressureChannel())) + u";volume=" +
      Utf8ToUtf16(std::to_string(job.VolumeChannel()));
  ComPtr<IUnknown> picture;
  const std::u16string wide = Utf8ToUtf16(name);
  const HRESULT hr =
      pictures.ShowPicture(wide.c_str(), frame.Window(), frameWidth, frameHeight,
                           pictureOptions.c_str(), picture.ReleaseAndGetAddressOf());
  if (hr != S_OK || !picture) {
    ThrowModuleFailure("the module cannot draw " + name, hr);
  }
  // The sampler's blocks arrive through the host's queue.
  if (sampler) Kiv::Host::Instance().PumpMessages();
  sw::PumpUntilIdle();
  HWND shown = frame.Window();
  int width = frameWidth, height = frameHeight;
  if (IsDialogName(name)) {
    shown = OwnedWindow(frame.Window());
    if (shown == nullptr) throw JobError("the module shows no dialog for " + name);
    RECT r{};
    GetWindowRect(shown, &r);
    width = r.right - r.left;
    height = r.bottom - r.top;
  } else if (IsSizedToContent(name)) {
    ShrinkToContent(shown, width, height, ownSize);
  }
  if (options.svg) return FrameSvg(shown, width, height);
  const std::vector<std::uint8_t> png = FramePng(shown);
  return std::string(png.begin(), png.end());
}

// Whether the analysis found no loop at all (a module that cannot give its loop table says so
// elsewhere, not here).
bool FoundNoLoops(AnalysisJob& job) {
  ComPtr<ICardyxLoopTableText> table;
  LONG loops = 0;
  const HRESULT hr = job.Results().ReadLoopTable(table.ReleaseAndGetAddressOf(), &loops);
  return SUCCEEDED(hr) && loops == 0;
}

void Run(const RenderOptions& options, const std::filesystem::path& modulePath, std::ostream& out,
         std::ostream& err, bool progressOnTerminal) {
  const std::filesystem::path dir =
      options.analysis.outDir
          ? *options.analysis.outDir
          : std::filesystem::path("out") / "render" / options.analysis.recording.stem();
  const char* extension = options.svg ? ".svg" : ".png";
  {
    // The pictures' names differ; two of them may still be one file through links.
    std::vector<NamedOutput> outputs;
    for (const std::string& name : options.names)
      outputs.push_back({(dir / (name + extension)).string(), dir / (name + extension)});
    CheckDistinctOutputs(outputs);
    const std::vector<NamedInput> inputs =
        RecordingInputs(options.analysis.recording, modulePath);
    CheckOutputsSpareInputs(outputs, inputs);
    CheckStandardOutput(outputs, inputs);
  }
  SetScreenDpi(options.dpi);
  AnalysisJob job(options.analysis, modulePath, err, progressOnTerminal);
  auto clock = std::chrono::steady_clock::now();
  const auto lap = [&clock] {
    const auto now = std::chrono::steady_clock::now();
    const double seconds = std::chrono::duration<double>(now - clock).count();
    clock = now;
    return seconds;
  };
  // The folder made (and removed again when the run fails) and locked before the pictures are
  // drawn.
  ResultSet set(dir);
  for (const std::string& name : options.names) ResolveOutput(dir / (name + extension));

  std::vector<std::string> made;
  std::vector<std::string> madeNames;  // the names drawn, in order
  std::vector<std::string> leftOut;    // "NAME: reason" of each window left out
  {
    // The pictures are the analysed document's: its views and dialogs show the settings the
    // analysis ran with and the results it holds.
    ComPtr<IModulePictures> pictures;
    job.Document().QueryInterface(IID_IModulePictures, pictures.ReleaseAndGetVoidAddress());
    if (!pictures) throw JobError("the module's document draws no pictures");
    // The views as a user sees them outside the guided workflow, with the first loop selected.
    ComPtr<ICardyxSettingsText> settings;
    job.Document().QueryInterface(IID_ICardyxSettingsText, settings.ReleaseAndGetVoidAddress());
    if (settings) {
      settings->SetSettingText(1, 34, u"false");
      settings->SetSettingText(1, 58, u"0");
    }
    // The windows the recording does not allow are known before any is drawn: one named in
    // --what fails the run, one that only "all" brings is left out.
    std::vector<std::string> names;
    for (const std::string& name : options.names) {
      const std::string reason =
          NotAllowed(name, job.DataDocument(), options.analysis.ecgChannel);
      if (reason.empty()) {
        names.push_back(name);
      } else if (!options.everyWindow || IsNamed(options, name)) {
        throw JobError(reason);
      } else {
        leftOut.push_back(name + ": " + reason);
      }
    }
    std::size_t drawn = 0;
    for (const std::string& name : names) {
      // Progress on a terminal: each picture takes a moment, many of them seconds.
      if (progressOnTerminal) {
        err << "\rDrawing " << name << " (" << ++drawn << " of " << names.size() << ")"
            << std::string(16, ' ') << std::flush;
      }
      try {
        if (name == "settings-ecg") AddQrsChannel(job.DataDocument(), options.analysis.ecgChannel);
        made.push_back(MakePicture(options, *pictures.Get(), job, name));
        madeNames.push_back(name);
      } catch (const JobError& e) {
        // Of every window, one that cannot be drawn is left out; a named one fails.
        if (!options.everyWindow || IsNamed(options, name)) throw;
        leftOut.push_back(name + ": " + e.what());
      }
    }
  }
  if (progressOnTerminal && !options.names.empty()) err << "\n" << std::flush;
  for (const std::string& line : leftOut) err << "vireonix render: left out " << line << "\n";
  if (made.empty() && !leftOut.empty())
    throw JobError("no window could be drawn (" + leftOut.front() + ")");
  const double drawTime = lap();
  // Every file is complete under its temporary name before the first is renamed into place.
  for (std::size_t i = 0; i < made.size(); ++i) set.Add(dir / (madeNames[i] + extension), made[i]);
  set.Commit();
  const double writeTime = lap();
  for (const std::string& name : madeNames)
    out << "Wrote " << EscapedControls((dir / (name + extension)).string()) << "\n";
  // As analyze says it: the pictures were drawn, but over an analysis without loops.
  if (FoundNoLoops(job)) {
    err << "vireonix render: no loops found: " << job.NoLoopsReason()
        << "; the pictures show no loops\n";
  }
  if (options.analysis.timings) {
    out << "Stages: read " << StageSeconds(job.ReadSeconds()) << ", analyse "
        << StageSeconds(job.AnalyseSeconds()) << ", draw " << StageSeconds(drawTime) << ", write "
        << StageSeconds(writeTime) << "\n";
  }
}

}  // namespace

const std::vector<std::string>& RenderNames() {
  static const std::vector<std::string> names = {
      "trace",    "preview",      "sampling",     "prsw",    "dpdt",
      "pva-edv",  "pva-esp",      "loop",         "saline",  "table",
      "settings", "settings-ecg", "channel-calc", "cuvette", "copy-choice"};
  return names;
}

namespace {

// Each name --what takes, with what it draws.
const std::vector<Cli::Choice>& NameMeanings() {
  static const std::vector<Cli::Choice> names = {
      {"trace", "the preview window over the first record"},
      {"preview", "the same window while the host samples the recording (5 s in)"},
      {"sampling", "the sampling control pane while the host samples"},
      {"prsw", "preload-recruitable stroke work: SW against EDV, with its line"},
      {"dpdt", "dP/dt max against EDV, with its line"},
      {"pva-edv", "pressure-volume area against EDV"},
      {"pva-esp", "pressure-volume area against end-systolic pressure"},
      {"loop", "the Loop View: the loops with the ESPVR and the exponential EDPVR"},
      {"saline", "the saline calibration view"},
      {"table", "the Hemodynamics Table with its summary"},
      {"settings", "the analysis settings dialog with its preview of the detected loops"},
      {"settings-ecg",
       "the same dialog detecting loops from R peaks of the ECG channel: the one --ecg names, "
       "else the one titled ECG"},
      {"channel-calc", "the channel-calculation dialog of a new channel"},
      {"cuvette", "the cuvette calibration view, filled from selections of the recording"},
      {"copy-choice", "the cuvette view's copy-choice dialog"}};
  return names;
}

// The names of --what ("all" or a comma-separated list) in the order given, each once; *all
// tells whether "all" is among them.
std::vector<std::string> ReadNames(const std::string& what, bool* all,
                                   std::vector<std::string>* named) {
  std::vector<std::string> names;
  *all = false;
  named->clear();
  for (const std::string& name : SplitNames(what)) {
    const std::vector<std::string>& known = RenderNames();
    if (name == "all") {
      *all = true;
      for (const std::string& n : known) {
        if (std::find(names.begin(), names.end(), n) == names.end()) names.push_back(n);
      }
      continue;
    }
    if (std::find(known.begin(), known.end(), name) == known.end()) {
      throw CLI::ValidationError("--what", "unknown name " + QuotedText(name));
    }
    if (std::find(named->begin(), named->end(), name) == named->end()) named->push_back(name);
    if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
  }
  return names;
}

}  // namespace

void DeclareRenderOptions(CLI::App& app, RenderOptions& options) {
  app.footer(Cli::kOutputFilesNote);
  Cli::AddAnalysisOptions(app, options.analysis,
                          "Folder for the pictures (created when missing; default "
                          "out/render/<recording name>)");
  std::string what =
      "The windows to draw: all (the default: every window the recording allows; one it does not "
      "allow is left out and named on stderr with the reason) or a comma-separated list of (a window "
      "named itself, beside all too, must be drawn, or the run fails):";
  for (const Cli::Choice& c : NameMeanings()) what += "\n  " + c.value + "  " + c.meaning;
  options.names = RenderNames();  // every window unless --what names some
  options.everyWindow = true;
  app.add_option_function<std::string>(
         "--what",
         [&options](const std::string& value) {
           options.names = ReadNames(value, &options.everyWindow, &options.named);
           if (options.names.empty()) options.names = RenderNames();
         },
         what)
      ->type_name("NAMES");
  Cli::AddChoice(app, "--format", "The pictures' format",
                 {{"png", "the window's pixels"},
                  {"svg", "the window's drawing calls as scalable vector graphics"}},
                 [&options](int i) { options.svg = i == 1; });
  Cli::AddSizeOption(app, options.width, options.height, "1200x600");
  Cli::AddDpiOption(app, options.dpi);
  Cli::AddTimingsOption(app, options.analysis.timings,
                        "read X s, analyse X s, draw X s, write X s");
}

RenderOptions ParseRenderOptions(const std::vector<std::string>& args) {
  return Cli::ParseCommandOptions("render", args, &DeclareRenderOptions);
}

std::string RenderUsage() { return CommandHelp("render"); }

void AddRenderCommand(CLI::App& parent, Invocation& call) {
  Cli::AddCommand<RenderOptions>(
      parent, call, "render",
      "Draw the module's windows (plots, Loop View, table, dialogs) as PNG or SVG files",
      &DeclareRenderOptions, [](RenderOptions& options, const std::filesystem::path& module) {
        return RunRender(options, module, std::cout, std::cerr, ::isatty(STDERR_FILENO) != 0);
      });
}

int RunRender(const RenderOptions& options, const std::filesystem::path& modulePath,
              std::ostream& out, std::ostream& err, bool progressOnTerminal) {
  return RunJob("render", err, "the rendering failed",
                [&] { Run(options, modulePath, out, err, progressOnTerminal); });
}

}  // namespace Vireonix
