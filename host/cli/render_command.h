// render_command.h — `vireonix render`: the module's windows over a recording, drawn into PNG or
// SVG files.
//
//   vireonix render RECORDING [--out DIR] [--what NAMES] [--format png|svg] [--size WxH]
//                   [--dpi 96|144] [analyze's options]
//
// The job:
//  1. analyses the recording as `vireonix analyze` does (AnalysisJob: the same reader, options,
//     channels, errors and exit codes);
//  2. takes the analysed module document itself (as `vireonix plot` does), so its views and
//     dialogs show the settings the analysis ran with, outside the guided workflow (setting 34 of
//     model 1 false) with the first loop selected;
//  3. for each name of NAMES (comma-separated; "all", the default, is every name in the order
//     below) makes a headless top-level window of --size (default 1200x600, each side 100 to 4096
//     pixels) at --dpi (96 by default, or 144) and asks the document for that picture in it
//     (IModulePictures; module/trace_pictures.h says what each draws), pumps until idle and keeps
//     its pixels (png) or its display list (svg);
//  4. writes DIR/NAME.png or DIR/NAME.svg for every name, each first under a temporary name in DIR
//     and renamed into place only when all are made; DIR defaults to out/render/<recording name
//     without extension> and is created when missing;
//  5. prints "Wrote DIR/NAME.EXT" for each file; with --timings then
//     "Stages: read X s, analyse X s, draw X s, write X s". While it draws, a line on stderr
//     names the picture being drawn (only when stderr is a terminal).
//
// Names:
//   trace     the preview window over the first record (module/trace_pictures.h)
//   preview   the same window sampling the recording into its scratch recording through the
//             host's simulated sampler (host/sampler.h), stopped 5 s of samples in
//   sampling  the sampling control pane while the host samples
//   prsw      the PRSW plot (views/relation_plot_views.h) of the analysed loops
//   dpdt      the dP/dt max vs EDV plot
//   pva-edv   the PVA vs EDV plot
//   pva-esp   the PVA vs ESP plot
//   table     the Hemodynamics Table (views/hemodynamics_table_view.h) with its summary
//   settings  the analysis settings dialog (views/cardyx_setup_dialog.h) with its preview of the
//             loops it detects from the pressure signal
//   settings-ecg  the same dialog detecting loops from the QRS events of a host channel of R
//             peaks that the job adds on the recording's ECG (the channel --ecg names, else the
//             first channel titled "ECG…")
//   channel-calc  the channel-calculation dialog (views/channel_calc_dialog.h) of a new channel
// A dialog's picture is the dialog's window in its own size (--size only sizes the window that
// owns it).
// For preview and sampling the job installs a simulated sampler that plays the analysed
// recording, and uninstalls it afterwards.
//
// Without --what (or with "all" among its names) the job draws every window the recording
// allows: a picture that cannot be drawn (settings-ecg on a recording without a channel titled
// ECG, when --ecg names none) is left out with a line "vireonix render: left out NAME: <reason>" on
// stderr, and the others are written. A window named in --what itself ("all,settings-ecg") is
// wanted: one the recording does not allow fails the run before any picture is drawn.
//
// Exit codes: 0 done; 1 the job failed (every failure of analyze, a module without the document or
// a picture named in --what itself, no picture at all drawn of every window, a file that cannot be
// written), with one line "vireonix render: <reason>" on stderr and no file written or changed;
// 2 a usage error (an unknown name among them), with the usage.
#pragma once
#include <filesystem>
#include <iosfwd>
#include <string>
#include <vector>

#include "host/cli/analyze_command.h"

namespace Vireonix {

struct RenderOptions {
  AnalyzeOptions analysis;
  std::vector<std::string> names;  // in the order given, each once
  // The names are every window (no --what, or "all" among them): a window the recording does not
  // allow is left out with a line on stderr saying why, and the job fails only when it draws none.
  bool everyWindow = false;
  // The names --what gives itself (not those "all" brings): each must be drawn, with everyWindow
  // too.
  std::vector<std::string> named;
  bool svg = false;
  int width = 1200;
  int height = 600;
  unsigned dpi = 96;
};

// Every name render knows, in the order "all" gives.
const std::vector<std::string>& RenderNames();

// The help text (`vireonix render --help`).
std::string RenderUsage();

// Declares render's options on `app`; --what fills `names` (empty when not given: every name).
void DeclareRenderOptions(CLI::App& app, RenderOptions& options);
// Parses the arguments that follow "render" (no --what: every name). Throws UsageError naming
// the option.
RenderOptions ParseRenderOptions(const std::vector<std::string>& args);

// Runs the job; returns the exit code described above, never throws.
int RunRender(const RenderOptions& options, const std::filesystem::path& modulePath,
              std::ostream& out, std::ostream& err, bool progressOnTerminal);

}  // namespace Vireonix
