// render_command.cpp — the `vireonix render` job.
#include "host/render_command.h"

#include <unistd.h>

#include <algorithm>
#include <iostream>
#include <memory>
#include <string_view>
#include <system_error>

#include "host/host_data_document.h"
#include "host/kiv_host.h"
#include "host/pending_file.h"
#include "host/picture_job.h"
#include "host/sampler.h"
#include "hostclient/recording_interfaces.h"
#include "platform/base/utf.h"
#include "platform/com/bstr.h"
#include "platform/win/user/desktop.h"

namespace Vireonix {

namespace {

// The preview is drawn once the sampler delivered 5 s of samples.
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

// A host channel of R-peak events on the recording's ECG (its first channel whose title begins
// with "ECG"), for the settings dialog's detection from QRS events: the host's peak detector
// over 0.5 mV with at least 50 ms between peaks. Made once per job.
void AddQrsChannel(Kiv::HostDataDocument& data) {
  LONG channels = 0;
  data.GetChannelCount(0, &channels);
  for (LONG c = 0; c < channels; ++c) {
    BSTR title = nullptr;
    if (FAILED(data.GetChannelTitle(c, &title)) || title == nullptr) continue;
    const bool ecg = std::u16string_view(title, SysStringLen(title)).substr(0, 3) == u"ECG";
    SysFreeString(title);
    if (!ecg) continue;
    LONG type = 0;
    BSTR key = nullptr;
    const HRESULT registered = data.RegisterType(u"R peaks", &type, &key);
    SysFreeString(key);
    const std::u16string formula = u"CMPeakDet(ch" + Utf8ToUtf16(std::to_string(c + 1)) + u", 0.5, 0.05)";
    if (FAILED(registered) ||
        FAILED(data.InstallFormula(type, kAddressKindCalcType, formula.c_str())))
      throw JobError("the host cannot detect R peaks on the recording's ECG");
    return;
  }
  throw JobError("settings-ecg needs a channel titled ECG in the recording");
}

// The bytes of one picture.
std::string MakePicture(const RenderOptions& options, IModulePictures& pictures,
                        AnalysisJob& job, const std::string& name,
                        const std::filesystem::path& dir) {
  std::unique_ptr<InstalledSampler> sampler;
  if (name == "preview" || name == "sampling") {
    double interval = 0.001;
    job.DataDocument().GetSampleInterval(0, &interval);
    const auto ticks = static_cast<LONGLONG>(kPreviewSeconds / interval + 0.5);
    sampler = std::make_unique<InstalledSampler>(job.DataDocument(), ticks, name == "preview");
  }
  PictureFrame frame(options.width, options.height);
  const std::u16string pictureOptions =
      u"pressure=" + Utf8ToUtf16(std::to_string(job.PressureChannel())) + u";volume=" +
      Utf8ToUtf16(std::to_string(job.VolumeChannel()));
  ComPtr<IUnknown> picture;
  const std::u16string wide = Utf8ToUtf16(name);
  const HRESULT hr = pictures.ShowPicture(wide.c_str(), frame.Window(), options.width,
                                          options.height, pictureOptions.c_str(),
                                          picture.ReleaseAndGetAddressOf());
  if (hr != S_OK || !picture) {
    throw JobError("the module cannot draw " + name + " (" + HexCode(hr) + ")");
  }
  // The sampler's blocks arrive through the host's queue.
  if (sampler) Kiv::Host::Instance().PumpMessages();
  sw::PumpUntilIdle();
  HWND shown = frame.Window();
  int width = options.width, height = options.height;
  if (IsDialogName(name)) {
    shown = OwnedWindow(frame.Window());
    if (shown == nullptr) throw JobError("the module shows no dialog for " + name);
    RECT r{};
    GetWindowRect(shown, &r);
    width = r.right - r.left;
    height = r.bottom - r.top;
  }
  if (options.svg) return FrameSvg(shown, width, height, dir);
  const std::vector<std::uint8_t> png = FramePng(shown);
  return std::string(png.begin(), png.end());
}

void Run(const RenderOptions& options, const std::filesystem::path& modulePath, std::ostream& out,
         std::ostream& err, bool progressOnTerminal) {
  SetScreenDpi(options.dpi);
  AnalysisJob job(options.analysis, modulePath, err, progressOnTerminal);
  const std::filesystem::path dir =
      options.analysis.outDir
          ? *options.analysis.outDir
          : std::filesystem::path("out") / "render" / options.analysis.recording.stem();
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) throw JobError("cannot create the folder " + dir.string() + ": " + ec.message());
  const char* extension = options.svg ? ".svg" : ".png";
  for (const std::string& name : options.names) {
    if (std::filesystem::is_directory(dir / (name + extension), ec)) {
      throw JobError("cannot write " + (dir / (name + extension)).string() + ": it is a folder");
    }
  }

  std::vector<std::string> made;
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
    for (const std::string& name : options.names) {
      if (name == "settings-ecg") AddQrsChannel(job.DataDocument());
      made.push_back(MakePicture(options, *pictures.Get(), job, name, dir));
    }
  }
  // Every file is complete under its temporary name before the first is renamed into place.
  std::vector<std::unique_ptr<PendingFile>> files;
  for (std::size_t i = 0; i < made.size(); ++i) {
    files.push_back(std::make_unique<PendingFile>(dir / (options.names[i] + extension), made[i]));
  }
  for (auto& file : files) file->Commit();
  for (auto& file : files) out << "Wrote " << file->Target().string() << "\n";
}

}  // namespace

const std::vector<std::string>& RenderNames() {
  static const std::vector<std::string> names = {"trace",   "preview", "sampling", "prsw",
                                                 "dpdt",    "pva-edv", "pva-esp",
                                                 "loop",    "saline",  "table",
                                                 "settings", "settings-ecg", "channel-calc",
                                                 "cuvette", "copy-choice"};
  return names;
}

const char* RenderUsage() {
  return "usage: vireonix render RECORDING [--out DIR] [--what NAMES] [--format png|svg]\n"
         "                       [--size WxH] [--dpi 96|144] [analyze's options]\n"
         "       NAMES: all (the default) or a comma-separated list of trace, preview, sampling,\n"
         "              prsw, dpdt, pva-edv, pva-esp, loop, saline, table, settings,\n"
         "              settings-ecg, channel-calc, cuvette, copy-choice\n";
}

RenderOptions ParseRenderOptions(const std::vector<std::string>& args) {
  RenderOptions options;
  std::string what = "all";
  options.analysis = ParsePictureJobOptions(
      args, [&](const std::string& arg, const std::function<std::string()>& value) {
        if (arg == "--what") {
          what = value();
        } else if (arg == "--format") {
          const std::string format = value();
          if (format != "png" && format != "svg") {
            throw UsageError("--format takes png or svg, not \"" + format + "\"");
          }
          options.svg = format == "svg";
        } else if (arg == "--size") {
          ParsePictureSize(value(), options.width, options.height);
        } else if (arg == "--dpi") {
          const std::string dpi = value();
          if (dpi != "96" && dpi != "144") {
            throw UsageError("--dpi takes 96 or 144, not \"" + dpi + "\"");
          }
          options.dpi = dpi == "96" ? 96u : 144u;
        } else {
          return false;
        }
        return true;
      });
  for (const std::string& name : SplitNames(what)) {
    const std::vector<std::string>& known = RenderNames();
    if (name == "all") {
      for (const std::string& n : known) {
        if (std::find(options.names.begin(), options.names.end(), n) == options.names.end()) {
          options.names.push_back(n);
        }
      }
      continue;
    }
    if (std::find(known.begin(), known.end(), name) == known.end()) {
      throw UsageError("unknown name \"" + name + "\" in --what");
    }
    if (std::find(options.names.begin(), options.names.end(), name) == options.names.end()) {
      options.names.push_back(name);
    }
  }
  return options;
}

int RunRender(const RenderOptions& options, const std::filesystem::path& modulePath,
              std::ostream& out, std::ostream& err, bool progressOnTerminal) {
  return RunJob("render", err, "the rendering failed",
                [&] { Run(options, modulePath, out, err, progressOnTerminal); });
}

int RenderMain(const std::vector<std::string>& args, const std::filesystem::path& modulePath) {
  RenderOptions options;
  try {
    options = ParseRenderOptions(args);
  } catch (const UsageError& e) {
    std::cerr << "vireonix render: " << e.what() << "\n" << RenderUsage();
    return 2;
  }
  return RunRender(options, modulePath, std::cout, std::cerr, ::isatty(STDERR_FILENO) != 0);
}

}  // namespace Vireonix
