// run_command.h — `vireonix run`, `vireonix help` and `vireonix commands`: the module's
// scriptable commands driven from a macro, and their help.
//
//   vireonix run MACRO RECORDING [--out DIR] [--record FILE] [--select R:T-R:T]
//                [--settings FILE] [--save-settings FILE] [--pressure N] [--volume N] [--ecg N]
//
// The run:
//  1. reads MACRO (the host's macro language, macro_script.h; a syntax error names the line and
//     column) and RECORDING (recording_file.h, as `vireonix analyze` reads it), and picks the
//     channels as `analyze` does (--pressure, else "Pressure", else 1; --volume, else "Volume",
//     else 2; --ecg, else "ECG", else 3 when given); --select R:T-R:T names a selection from
//     record R (1-based) at T seconds to record R at T seconds, checked against the recording;
//  2. runs the statements in order: a variable or array statement keeps its value; a call
//     `Doc.Name(…)` finds the registered command by name without regard to case, turns its
//     literals into automation arguments (an integer within the 32-bit signed range VT_I4, any
//     other number VT_R8, a string VT_BSTR, True/False VT_BOOL, an array VT_ARRAY|VT_VARIANT),
//     passes them last first (DISPPARAMS order) to the command's CreateMessage and delivers the
//     message through the host's message hub to the document;
//  3. with --record FILE, records every command message delivered at nesting depth 0 as macro
//     text (host/macro/macro_recording.h) and writes it at the end.
// The document: the module offers none yet, so the messages go to the host's recording handler
// (recording_handler.h) and no analysis runs; channels and selection are checked but not applied,
// and --settings / --save-settings (which need the document's settings) end the run with an
// error. Once the module's document exists, the run creates it on the recording and writes
// DIR/loops.tsv and DIR/relations.txt after an analysis.
//
// Errors stop the run with one line "vireonix run: MACRO:LINE: …" on stderr, exit code 1 and no
// file written: an unknown command or call target, an unknown variable, a wrong argument count,
// an argument that does not convert or is out of range for its parameter, an unknown view type
// name, a command that opens a dialog. A message box a command raises is answered OK and echoed
// on stderr. Outputs are written under a temporary name and renamed into place. Usage errors:
// exit code 2 with the usage.
//
//   vireonix help [COMMAND]   the help block of one command (any case) or of every command
//   vireonix commands         one line per command: name, description and the call statement
//                             with the default values, tab-separated
#pragma once
#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "host/kiv_host.h"

namespace Vireonix {

struct RecordTime {
  int record = 1;      // 1-based
  double seconds = 0;  // from the start of the record
};

struct RunOptions {
  std::filesystem::path macro;
  std::filesystem::path recording;
  std::optional<std::filesystem::path> outDir;
  std::optional<std::filesystem::path> recordFile;
  std::optional<std::filesystem::path> settingsFile;
  std::optional<std::filesystem::path> saveSettingsFile;
  std::optional<std::pair<RecordTime, RecordTime>> selection;
  int pressureChannel = 0;
  int volumeChannel = 0;
  int ecgChannel = 0;
};

const char* RunUsage();
const char* HelpUsage();
const char* CommandsUsage();

// Parses the arguments after "run". Throws UsageError.
RunOptions ParseRunOptions(const std::vector<std::string>& args);

// The run on `host`, whose module is loaded, delivering to `document`. Returns the exit code.
int RunMacro(const RunOptions& options, Kiv::Host& host, IMessageHandler* document,
             std::ostream& out, std::ostream& err);

// Writes the help block of `command` (registered name, any case; empty: every command, in name
// order, a blank line between blocks). False for an unknown command.
bool WriteCommandHelp(Kiv::Host& host, const std::string& command, std::ostream& out);
// One line per command in name order: name, description, DescribeParams's statement.
void WriteCommandList(Kiv::Host& host, std::ostream& out);

// What `vireonix run|help|commands …` do: parse, load the module, run; the exit code.
int RunMain(const std::vector<std::string>& args, const std::filesystem::path& modulePath);
int HelpMain(const std::vector<std::string>& args, const std::filesystem::path& modulePath);
int CommandsMain(const std::vector<std::string>& args, const std::filesystem::path& modulePath);

}  // namespace Vireonix
