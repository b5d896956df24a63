// workflow_command.h — `vireonix workflow`: the module's workflow pane driven headless from a
// script, as a user would click and type in it, with pictures of the pane.
//
//   vireonix workflow RECORDING [--script FILE] [--out DIR] [--dpi 96|144]
//
// The recording (a text recording, host/recording_file.h) is opened with the module's document
// as the host opens one (the channels titled "Pressure" and "Volume" become settings 1 and 2 of
// model 1); a host frame window becomes the host's main window and shows the pane (the module's
// view type 12) in its client area; the screen and monitor DPI is 96 (default) or 144. Then:
//   --script FILE   runs the script's commands in order (host/workflow_script.h);
//   without it      expands each panel of the document's workflow kind in turn and writes
//                   DIR/panel-N.png (N from 1) once each has opened.
// DIR (default out/workflow/<recording's stem>) is created; every file is written under a
// temporary name and renamed into place. DIR/workflow.log lists each script line ("LINE: text")
// followed by what it caused: the module's scriptable commands it sent ("command NAME (0x…)")
// and its other messages to the host ("message 0x… flags 0x…"), message
// boxes ("message box: caption: text -> answer"), warning balloons ("balloon: title"), help
// requests ("help: CardyxHelp::topic"), popup menus and modal dialogs.
// Exit codes: 0 when every line ran and every expectation held; 1 with one line
// "FILE:LINE: reason" on stderr for a line that does not read (nothing runs then), a failed
// expectation, a control that is not there, or a modal UI without a queued answer (the run stops
// at that line); 1 with "vireonix workflow: reason" when the recording, the module or an output
// fails (a module that cannot be loaded named with its path and the reason); 2 for a usage error,
// one line naming the option.
#pragma once
#include <filesystem>
#include <iosfwd>
#include <string>
#include <vector>

namespace Vireonix {

// The help text (`vireonix workflow --help`).
std::string WorkflowUsage();
// The command with its output streams (for tests). Returns the exit code.
int RunWorkflow(const std::vector<std::string>& args, const std::filesystem::path& modulePath,
                std::ostream& out, std::ostream& err);

}  // namespace Vireonix
