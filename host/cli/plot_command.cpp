// plot_command.cpp — the `vireonix plot` job.
#include "host/cli/plot_command.h"

#include <unistd.h>

#include <CLI/CLI.hpp>
#include <chrono>
#include <iostream>
#include <memory>

#include "host/cli/cli_options.h"
#include "host/cli/command_line.h"
#include "host/cli/picture_job.h"
#include "host/cli/run_inputs.h"
#include "host/host_data_document.h"
#include "host/message_text.h"
#include "host/pending_file.h"
#include "host/result_set.h"
#include "hostclient/kiv_interfaces.h"
#include "hostclient/picture_interfaces.h"
#include "platform/base/utf.h"
#include "platform/com/com_object.h"
#include "platform/win/user/desktop.h"

namespace Vireonix {

namespace {

constexpr const char16_t* kPictureName = u"pv-loops";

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

// A picture smaller than the axes and the legend need at the DPI is a usage error.
void CheckPlotSize(const PlotOptions& options) {
  const int width = static_cast<int>(kPlotMinimumWidth * options.dpi / 96);
  const int height = static_cast<int>(kPlotMinimumHeight * options.dpi / 96);
  if (options.width >= width && options.height >= height) return;
  throw UsageError(
      "--size " + std::to_string(options.width) + "x" + std::to_string(options.height) +
      " is too small for the picture's axes and legend: at least " + std::to_string(width) + "x" +
      std::to_string(height) + " at " + std::to_string(options.dpi) + " DPI");
}

void Run(const PlotOptions& options, const std::filesystem::path& modulePath, std::ostream& out,
         std::ostream& err, bool progressOnTerminal) {
  CheckPlotSize(options);
  const std::filesystem::path dir =
      options.analysis.outDir ? *options.analysis.outDir
                              : std::filesystem::path("out") / options.analysis.recording.stem();
  const std::filesystem::path target = dir / "pv-loops.png";
  {
    const std::vector<NamedOutput> outputs{{target.string(), target}};
    const std::vector<NamedInput> inputs = RecordingInputs(options.analysis.recording, modulePath);
    CheckOutputsSpareInputs(outputs, inputs);
    CheckStandardOutput(outputs, inputs);
  }
  SetScreenDpi(options.dpi);
  AnalysisJob job(options.analysis, modulePath, err, progressOnTerminal);
  auto clock = std::chrono::steady_clock::now();
  ResultSet set(dir);  // the folder made, and removed again when the run fails
  ResolveOutput(target);  // a folder under the name is refused before the picture is drawn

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
    const HRESULT hr =
        pictures->ShowPicture(kPictureName, frame.Window(), options.width, options.height,
                              pictureOptions.c_str(), picture.ReleaseAndGetAddressOf());
    if (hr == S_FALSE) throw JobError("no loops found to plot: " + job.NoLoopsReason());
    if (FAILED(hr) || !picture) {
      ThrowModuleFailure("the module cannot draw " + Utf16ToUtf8(kPictureName), hr);
    }
    sw::PumpUntilIdle();
    png = FramePng(frame.Window());
  }
  const double drawTime = SecondsSince(clock);
  set.Add(target, [&png](std::ostream& file) {
    file.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  });
  set.Commit();
  const double writeTime = SecondsSince(clock);

  out << "Loops plotted: " << loops << "\n";
  out << "Wrote " << EscapedControls(target.string()) << "\n";
  if (options.analysis.timings) {
    out << "Stages: read " << StageSeconds(job.ReadSeconds()) << ", analyse "
        << StageSeconds(job.AnalyseSeconds()) << ", draw " << StageSeconds(drawTime) << ", write "
        << StageSeconds(writeTime) << "\n";
  }
}

}  // namespace

void DeclarePlotOptions(CLI::App& app, PlotOptions& options) {
  app.footer(Cli::kOutputFilesNote);
  Cli::AddAnalysisOptions(app, options.analysis,
                          "Folder for pv-loops.png (created when missing; default "
                          "out/<recording name>)");
  Cli::AddSizeOption(app, options.width, options.height,
                     "800x600; at least 400x300 at 96 DPI, 600x450 at 144 DPI, to hold the "
                     "axes and the legend; text and lines grow with pictures larger than "
                     "800x600");
  Cli::AddDpiOption(app, options.dpi);
  Cli::AddTimingsOption(app, options.analysis.timings,
                        "read X s, analyse X s, draw X s, write X s");
}

PlotOptions ParsePlotOptions(const std::vector<std::string>& args) {
  PlotOptions options = Cli::ParseCommandOptions("plot", args, &DeclarePlotOptions);
  CheckPlotSize(options);
  return options;
}

std::string PlotUsage() { return CommandHelp("plot"); }

void AddPlotCommand(CLI::App& parent, Invocation& call) {
  Cli::AddCommand<PlotOptions>(
      parent, call, "plot",
      "Draw the analysed loops of a recording in the pressure-volume plane (a PNG)",
      &DeclarePlotOptions, [](PlotOptions& options, const std::filesystem::path& module) {
        return RunPlot(options, module, std::cout, std::cerr, ::isatty(STDERR_FILENO) != 0);
      });
}

int RunPlot(const PlotOptions& options, const std::filesystem::path& modulePath, std::ostream& out,
            std::ostream& err, bool progressOnTerminal) {
  return RunJob("plot", err, "the picture failed",
                [&] { Run(options, modulePath, out, err, progressOnTerminal); });
}

}  // namespace Vireonix
