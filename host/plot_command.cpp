// plot_command.cpp — the `vireonix plot` job.
#include "host/plot_command.h"

#include <unistd.h>

#include <chrono>
#include <iostream>

#include "host/host_data_document.h"
#include "host/pending_file.h"
#include "host/picture_job.h"
#include "hostclient/kiv_interfaces.h"
#include "hostclient/picture_interfaces.h"
#include "platform/base/utf.h"
#include "platform/com/com_object.h"
#include "platform/win/user/desktop.h"

namespace Vireonix {

namespace {

// Draws one picture of an analysed recording and saves it as a PNG. PlotMain parses the arguments
// and hands them through RunPlot to Run, which builds an AnalysisJob, has the job's document show
// the picture in a PictureFrame window, and turns that frame into PNG bytes. The bytes go to the
// target through a PendingFile, and the summary is printed only after its Commit returns. Failures
// inside Run are thrown as JobError, while a UsageError from parsing ends PlotMain before any job
// is built.
constexpr const char16_t* kPictureName = u"pv-loops";

// A failed call counts as 0 loops. That touches only the printed summary, since Run learns from
// ShowPicture's result that there is nothing to plot.
LONG IncludedLoops(ICardyxResultsExport& results) {
  LONG n = 0;
  if (FAILED(results.GetSummary(nullptr, nullptr, nullptr, &n))) return 0;
  return n;
}

// Moves the caller's mark to now, so successive calls time adjacent stages: in Run the first
// covers drawing and the second only writing.
double SecondsSince(std::chrono::steady_clock::time_point& last) {
  const auto now = std::chrono::steady_clock::now();
  const double seconds = std::chrono::duration<double>(now - last).count();
  last = now;
  return seconds;
}

void Run(const PlotOptions& options, const std::filesystem::path& modulePath, std::ostream& out,
         std::ostream& err, bool progressOnTerminal) {
  AnalysisJob job(options.analysis, modulePath, err, progressOnTerminal);
  // The clock starts once the job is built, so the draw stage leaves out reading and analysis,
  // which the job reports itself, but includes the folder checks below.
  auto clock = std::chrono::steady_clock::now();
  // Without an output folder, a recording data/run7.x goes to out/run7.
  const std::filesystem::path dir =
      options.analysis.outDir ? *options.analysis.outDir
                              : std::filesystem::path("out") / options.analysis.recording.stem();
  const std::filesystem::path target = dir / "pv-loops.png";
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) throw JobError("cannot create the folder " + dir.string() + ": " + ec.message());
  // Checked before the drawing, so a hopeless target fails early. A target that does not exist yet
  // is the normal case and gives false here.
  if (std::filesystem::is_directory(target, ec)) {
    throw JobError("cannot write " + target.string() + ": it is a folder");
  }

  const LONG loops = IncludedLoops(job.Results());
  std::vector<std::uint8_t> png;
  {
    // The block's end releases the picture first and then the frame, so the window outlives the
    // picture shown in it; only the PNG bytes remain for the writing.
    ComPtr<IModulePictures> pictures;
    job.Document().QueryInterface(IID_IModulePictures, pictures.ReleaseAndGetVoidAddress());
    if (!pictures) throw JobError("the module's document draws no pictures");
    PictureFrame frame(options.width, options.height);
    // Channels 0 and 1 give "pressure=0;volume=1".
    const std::u16string pictureOptions =
        u"pressure=" + Utf8ToUtf16(std::to_string(job.PressureChannel())) + u";volume=" +
        Utf8ToUtf16(std::to_string(job.VolumeChannel()));
    ComPtr<IUnknown> picture;
    const HRESULT hr = pictures->ShowPicture(kPictureName, frame.Window(), options.width,
                                             options.height, pictureOptions.c_str(),
                                             picture.ReleaseAndGetAddressOf());
    // S_FALSE is a success code that FAILED lets through, so it needs its own test.
    if (hr == S_FALSE) throw JobError("the recording has no loops to plot");
    if (FAILED(hr) || !picture) {
      throw JobError("the module cannot draw " + Utf16ToUtf8(kPictureName) + " (" + HexCode(hr) + ")");
    }
    // Queued window messages are handled before the frame is read, so drawing that waits for them
    // reaches the PNG.
    sw::PumpUntilIdle();
    png = FramePng(frame.Window());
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
  options.analysis = ParsePictureJobOptions(
      args, [&](const std::string& arg, const std::function<std::string()>& value) {
        // Returning false leaves the argument to the shared parser; value() is asked for only once
        // the name has matched.
        if (arg != "--size") return false;
        ParsePictureSize(value(), options.width, options.height);
        return true;
      });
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
