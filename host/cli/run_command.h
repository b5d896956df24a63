// run_command.h — `vireonix run`, `vireonix help` and `vireonix commands`: the module's
// scriptable commands driven from a macro, and their help.
//
//   vireonix run MACRO RECORDING [--out DIR] [--record FILE] [--select R:T-R:T]
//                [--settings FILE] [--save-settings FILE] [--pressure N] [--volume N] [--ecg N]
//                [--edp pressure|ecg]
//
// The run:
//  1. reads MACRO (the host's macro language, macro_script.h; a syntax error names the line and
//     column);
//  2. reads RECORDING and opens the module's document on it through the loaded module, set up
//     as `vireonix analyze` sets it up (host/analyze_command.h: AnalysisJob without its Analyze):
//     the channels (--pressure, else "Pressure", else 1; --volume, else "Volume", else 2; --edp
//     ecg with --ecg, else "ECG", else 3), loops from pressure peaks of 20 pressure units, the
//     whole channel as the analysis region; --select R:T-R:T (record R from 1, T seconds from its
//     start) sets the host's selection and the selection as the region instead; --settings FILE
//     loads the document's settings from a document file (as `vireonix document FILE` opens
//     it) instead of that set-up, the channel options given still applied;
//  3. runs the statements in order: a variable or array statement keeps its value; a call
//     `Doc.Name(…)` finds the registered command by name without regard to case, turns its
//     literals into automation arguments (an integer within the 32-bit signed range VT_I4, any
//     other number VT_R8, a string VT_BSTR, True/False VT_BOOL, an array VT_ARRAY|VT_VARIANT),
//     passes them last first (DISPPARAMS order) to the command's CreateMessage, delivers the
//     message through the host's message hub to the document and releases it;
//  4. with --record FILE, records every command message delivered at nesting depth 0 as macro
//     text (host/macro/macro_recording.h);
//  5. at the end writes, each under a temporary name and renamed into place once all are made:
//     DIR/loops.tsv and DIR/relations.txt when the document holds an analysis (as `analyze`
//     writes them; DIR defaults to out/<recording name>), the recorded macro (--record FILE), and
//     with --save-settings FILE the document file of the recording with the document's settings
//     (as `vireonix document --save` writes it).
//
// Errors stop the run with one line "vireonix run: …" on stderr, exit code 1 and no file written:
// "MACRO:LINE: …" for a statement (an unknown command or call target, an unknown variable, a
// wrong argument count, an argument that does not convert or is out of range for its parameter,
// an unknown view type name, a command that opens a dialog), "MACRO:LINE:COLUMN: syntax error: …",
// and the set-up's errors (recording, channels, --select, --settings), and a command the
// document refuses with an error box: "MACRO:LINE: NAME is refused: CAPTION: TEXT", and a command
// that cannot act on the document as set up: "MACRO:LINE: NAME cannot act: …" (command_checks.h).
// Any other message box a command raises is answered OK and echoed on stderr; a calibration the
// command applied that its apply check switched off again gives the line "MACRO:LINE: NAME: …
// is switched off by its apply check: CAPTION: TEXT" and the run goes on. With no loop at the end,
// a line on stderr says why (as analyze says it). Usage errors: exit code 2, one line naming the
// option.
//
//   vireonix help [COMMAND]   the help block of one command (any case) or of every command
//   vireonix commands         one line per command: name, description and the call statement
//                             with the default values, tab-separated
#pragma once
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "host/cli/analyze_command.h"
#include "host/cli/command_line.h"
#include "host/kiv_host.h"

namespace Vireonix {

struct RunOptions {
  std::filesystem::path macro;
  // The recording, --out and the channel options, as `analyze` takes them.
  AnalyzeOptions analysis;
  std::optional<std::filesystem::path> recordFile;
  std::optional<std::filesystem::path> settingsFile;
  std::optional<std::filesystem::path> saveSettingsFile;
  std::optional<RecordSelection> selection;
};

// What a test sees of a run: each command message just before the hub delivers it (a message box
// or a dialog it raises counts as the command's).
using MessageWatch = std::function<void(IMessage*)>;

// The help text (`vireonix run --help`).
std::string RunUsage();

// Declares run's options on `app`.
void DeclareRunOptions(CLI::App& app, RunOptions& options);
// Parses the arguments after "run". Throws UsageError naming the option.
RunOptions ParseRunOptions(const std::vector<std::string>& args);

// The run with the module at `modulePath` (loaded into the process's host unless it is there).
// Returns the exit code; never throws.
int RunMacro(const RunOptions& options, const std::filesystem::path& modulePath, std::ostream& out,
             std::ostream& err, const MessageWatch& watch = {});

// Writes the help block of `command` (registered name, any case; empty: every command, in name
// order, a blank line between blocks). False for an unknown command.
bool WriteCommandHelp(Kiv::Host& host, const std::string& command, std::ostream& out);
// One line per command in name order: name, description, DescribeParams's statement.
void WriteCommandList(Kiv::Host& host, std::ostream& out);

// What `vireonix help NAME` (NAME a macro command) and `vireonix commands` do: load the module and
// write; the exit code.
int HelpMain(const std::vector<std::string>& args, const std::filesystem::path& modulePath);
int CommandsMain(const std::vector<std::string>& args, const std::filesystem::path& modulePath);

}  // namespace Vireonix
