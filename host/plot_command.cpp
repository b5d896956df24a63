// plot_command.cpp — the `vireonix plot` job.
#include "host/plot_command.h"

#include <unistd.h>

#include <cctype>
#include <charconv>
#include <chrono>
#include <iostream>
#include <sstream>
#include <system_error>

#include "host/host_data_document.h"
#include "host/host_documents.h"
#include "host/pending_file.h"
#include "hostclient/kiv_interfaces.h"
#include "hostclient/picture_interfaces.h"
#include "platform/base/utf.h"
#include "platform/com/com_object.h"
#include "platform/win/gdi/gdi.h"
#include "platform/win/user/desktop.h"
#include "platform/win/user/window_dc.h"

namespace Vireonix {

namespace {

constexpr const char16_t* kPictureName = u"pv-loops";
constexpr const char16_t* kFrameClassName = u"VireonixPictureFrame";

std::string Hex(HRESULT hr) {
  std::ostringstream s;
  s << "0x" << std::hex << static_cast<unsigned>(hr);
  return s.str();
}

// "WxH", each side within the plot's limits.
void ParseSize(const std::string& value, int& width, int& height) {
  const std::size_t x = value.find('x');
  auto side = [&](std::string_view text, int& out) {
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, out);
    return !text.empty() && ec == std::errc() && ptr == end && out >= kPlotSideMinimum &&
           out <= kPlotSideMaximum;
  };
  const std::string_view text(value);
  if (x == std::string::npos || !side(text.substr(0, x), width) ||
      !side(text.substr(x + 1), height)) {
    throw UsageError("--size takes WxH with sides from " + std::to_string(kPlotSideMinimum) +
                     " to " + std::to_string(kPlotSideMaximum) + " pixels, not \"" + value +
                     "\"");
  }
}

// A headless top-level window of the picture's size, destroyed with the object.
class PictureFrame {
 public:
  PictureFrame(int width, int height) {
    WNDCLASSEXW existing{};
    if (!GetClassInfoExW(nullptr, kFrameClassName, &existing)) {
      WNDCLASSW wc{};
      wc.lpfnWndProc = &DefWindowProcW;
      wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
      wc.lpszClassName = kFrameClassName;
      RegisterClassW(&wc);
    }
    window_ = CreateWindowExW(0, kFrameClassName, u"vireonix plot", WS_POPUP | WS_VISIBLE, 0, 0,
                              width, height, nullptr, nullptr, nullptr, nullptr);
    if (window_ == nullptr) throw JobError("cannot make the picture's window");
  }
  ~PictureFrame() { DestroyWindow(window_); }
  PictureFrame(const PictureFrame&) = delete;
  PictureFrame& operator=(const PictureFrame&) = delete;
  HWND Window() const { return window_; }

 private:
  HWND window_ = nullptr;
};

LONG IncludedLoops(ICardyxResultsExport& results) {
  LONG n = 0;
  if (FAILED(results.GetSummary(nullptr, nullptr, nullptr, &n))) return 0;
  return n;
}

double SecondsSince(std::chrono::steady_clock::time_point& last) {
  const auto now = std::chrono::steady_clock::now();
  const double seconds = std::chrono::duration<double>(now - last).count();
  last = now;
  return seconds;
}

void Run(const PlotOptions& options, const std::filesystem::path& modulePath, std::ostream& out,
         std::ostream& err, bool progressOnTerminal) {
  AnalysisJob job(options.analysis, modulePath, err, progressOnTerminal);
  auto clock = std::chrono::steady_clock::now();
  const std::filesystem::path dir =
      options.analysis.outDir ? *options.analysis.outDir
                              : std::filesystem::path("out") / options.analysis.recording.stem();
  const std::filesystem::path target = dir / "pv-loops.png";
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) throw JobError("cannot create the folder " + dir.string() + ": " + ec.message());
  if (std::filesystem::is_directory(target, ec)) {
    throw JobError("cannot write " + target.string() + ": it is a folder");
  }

  const LONG loops = IncludedLoops(job.Results());
  std::vector<std::uint8_t> png;
  {
    ComPtr<IModulePictures> pictures;
    job.Document().QueryInterface(IID_IModulePictures, pictures.ReleaseAndGetVoidAddress());
    if (!pictures) throw JobError("the module's document draws no pictures");
    PictureFrame frame(options.width, options.height);
    const std::u16string pictureOptions =
        u"pressure=" + Utf8ToUtf16(std::to_string(job.PressureChannel())) + u";volume=" +
        Utf8ToUtf16(std::to_string(job.VolumeChannel()));
    ComPtr<IUnknown> picture;
    const HRESULT hr = pictures->ShowPicture(kPictureName, frame.Window(), options.width,
                                             options.height, pictureOptions.c_str(),
                                             picture.ReleaseAndGetAddressOf());
    if (hr == S_FALSE) throw JobError("the recording has no loops to plot");
    if (FAILED(hr) || !picture) {
      throw JobError("the module cannot draw " + Utf16ToUtf8(kPictureName) + " (" + Hex(hr) + ")");
    }
    sw::PumpUntilIdle();
    png = gdi::EncodePng(sw::RenderWindow(frame.Window()));
  }
  const double drawTime = SecondsSince(clock);
  PendingFile file(target, [&png](std::ostream& file) {
    file.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  });
  file.Commit();
  const double writeTime = SecondsSince(clock);

  out << "Loops plotted: " << loops << "\n";
  out << "Wrote " << file.Target().string() << "\n";
  if (options.analysis.timings) {
    out << "Stages: read " << StageSeconds(job.ReadSeconds()) << ", analyse "
        << StageSeconds(job.AnalyseSeconds()) << ", draw " << StageSeconds(drawTime) << ", write "
        << StageSeconds(writeTime) << "\n";
  }
}

}  // namespace

const char* PlotUsage() {
  return "usage: vireonix plot RECORDING [--out DIR] [--size WxH] [--pressure N] [--volume N]\n"
         "                     [--ecg N] [--edp pressure|ecg] [--tau 0|1|2|3] [--es-mode 0|1]\n"
         "                     [--sv-mode 0|1] [--ef-method 0|1] [--timings]\n";
}

PlotOptions ParsePlotOptions(const std::vector<std::string>& args) {
  PlotOptions options;
  std::vector<std::string> rest;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--size") {
      if (i + 1 >= args.size()) throw UsageError("--size needs a value");
      ParseSize(args[++i], options.width, options.height);
    } else {
      rest.push_back(arg);
      // An option's value goes with it, whatever it looks like.
      if (arg.size() > 2 && arg.compare(0, 2, "--") == 0 && arg != "--timings" &&
          i + 1 < args.size()) {
        rest.push_back(args[++i]);
      }
    }
  }
  options.analysis = ParseAnalyzeOptions(rest);
  return options;
}

int RunPlot(const PlotOptions& options, const std::filesystem::path& modulePath, std::ostream& out,
            std::ostream& err, bool progressOnTerminal) {
  return RunJob("plot", err, "the picture failed",
                [&] { Run(options, modulePath, out, err, progressOnTerminal); });
}

int PlotMain(const std::vector<std::string>& args, const std::filesystem::path& modulePath) {
  PlotOptions options;
  try {
    options = ParsePlotOptions(args);
  } catch (const UsageError& e) {
    std::cerr << "vireonix plot: " << e.what() << "\n" << PlotUsage();
    return 2;
  }
  return RunPlot(options, modulePath, std::cout, std::cerr, ::isatty(STDERR_FILENO) != 0);
}

}  // namespace Vireonix
