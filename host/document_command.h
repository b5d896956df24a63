// document_command.h — `vireonix document`: a text recording opened with the module's document
// ("Cardyx Document") as the host opens a recording, its menu listed and run, its settings
// written and printed.
//
//   vireonix document RECORDING [--list-menu] [--set M.S=V]... [--menu PATH]...
//                     [--print-settings] [--trace-messages]
//
// The host opens the document on the recording (attach, internal channels, ready); the pressure
// and volume channels of model 1 (settings 1 and 2) are the channels titled "Pressure" and
// "Volume" when there are such. Then, in this order:
//   --list-menu        one line per menu entry of the document class, in menu order:
//                      path, text, enabled (yes/no: whether the document's update of the command
//                      enables it), checked (yes/no), display flags (hex), tab-separated;
//   --set M.S=V        writes setting S of model M from V and commits the model, as a step page
//                      does (each --set in order); V in the text form of document/setting_text.h
//                      (a number in the classic locale, empty or nan, true or false, a unit as
//                      "mS", a channel index or none, record:sample);
//   --menu PATH        runs the entry with that path through the document ("menu PATH: handled"
//                      or "menu PATH: not handled");
//   --print-settings   every model's settings, "model 1 setting 30 = 20", by model and setting id;
//   --trace-messages   every message the module sent while the command ran: "message 0x…
//                      flags 0x… payload HEX" (payload bytes in hex, empty when none).
// Errors (an unknown option, a recording that does not read, an unknown model, setting or menu
// path, a value that does not read as the setting's type, a commit the model refuses): one line
// "vireonix document: …" on stderr and exit code 1. The module is loaded from beside the
// executable when the host does not have it yet.
#pragma once
#include <filesystem>
#include <iosfwd>
#include <string>
#include <vector>

namespace Vireonix {

const char* DocumentUsage();
int DocumentMain(const std::vector<std::string>& args, const std::filesystem::path& modulePath);
// The command with its output streams (for tests). Returns the exit code.
int RunDocument(const std::vector<std::string>& args, const std::filesystem::path& modulePath,
                std::ostream& out, std::ostream& err);

}  // namespace Vireonix
