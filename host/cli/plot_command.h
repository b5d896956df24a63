// plot_command.h — `vireonix plot`: the analysed loops of a recording as a picture drawn by the
// module.
//
//   vireonix plot RECORDING [--out DIR] [--size WxH] [--dpi 96|144] [analyze's options]
//
// The job:
//  1. analyses the recording as `vireonix analyze` does (analyze_command.h, steps 1 to 4: the same
//     options, channels, errors and exit codes);
//  2. opens the module's document ("Cardyx Document", through its class object with the data
//     document as its site) on the analysed recording and registers its internal channels, as the
//     host does when it opens a recording;
//  3. sets the screen's DPI (--dpi, 96 by default, or 144), makes a headless top-level window of
//     the picture's size (--size, default 800x600, each side at most 4096 pixels and at least
//     kPlotMinimumWidth x kPlotMinimumHeight scaled by the DPI) and asks the document for its
//     picture "pv-loops" in it (IModulePictures, hostclient/picture_interfaces.h; the loop traces
//     read from the analysed pressure and volume channels); module/document_pictures.h says what it
//     draws;
//  4. pumps the window's messages until idle and writes its pixels as DIR/pv-loops.png, first under
//     a temporary name in DIR and renamed into place; DIR as for analyze (default
//     out/<recording name>), created when missing;
//  5. prints "Loops plotted: N" and "Wrote DIR/pv-loops.png"; with --timings then
//     "Stages: read X s, analyse X s, draw X s, write X s".
//
// Exit codes: 0 done; 1 the job failed (every failure of analyze, a module without the document or
// its picture, a recording without loops (with the reason analyze gives), the file cannot be
// written), with one line "vireonix plot: <reason>" on stderr and no file written or changed; 2 a
// usage error, one line naming the option (also a --size too small for the axes and legend).
#pragma once
#include <filesystem>
#include <iosfwd>
#include <string>
#include <vector>

#include "host/cli/analyze_command.h"

namespace Vireonix {

struct PlotOptions {
  AnalyzeOptions analysis;
  int width = 800;
  int height = 600;
  unsigned dpi = 96;
};

// The smallest picture that holds pv-loops' axes and legend at 96 DPI; at 144 DPI one and a half
// times as large.
inline constexpr int kPlotMinimumWidth = 400;
inline constexpr int kPlotMinimumHeight = 300;

// The help text (`vireonix plot --help`).
std::string PlotUsage();

// Declares plot's options on `app`: analyze's analysis options, --size, --dpi, --timings.
void DeclarePlotOptions(CLI::App& app, PlotOptions& options);
// Parses the arguments that follow "plot". Throws UsageError naming the option.
PlotOptions ParsePlotOptions(const std::vector<std::string>& args);

// Runs the job; returns the exit code described above, never throws.
int RunPlot(const PlotOptions& options, const std::filesystem::path& modulePath, std::ostream& out,
            std::ostream& err, bool progressOnTerminal);

}  // namespace Vireonix
