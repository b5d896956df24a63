// document_command.h — `vireonix document`: a text recording or a document file opened with the
// module's document ("Cardyx Document") as the host opens a recording, its menu listed and run,
// its settings written, printed and saved.
//
//   vireonix document INPUT [--select R:T-R:T] [--list-menu] [--set M.S=V]...
//                     [--message N[,ARG]...]... [--menu PATH]... [--answer ok|cancel]...
//                     [--sample] [--save FILE]
//                     [--out DIR] [--print-settings] [--trace-messages]
//
// INPUT is a document file (host/document_file.h) when its name ends in ".vxdoc" or it starts
// with "VXDOC", else a text recording. The host opens the document on the recording (attach,
// internal channels, ready); for a text recording the pressure and volume channels of model 1
// (settings 1 and 2) are the channels titled "Pressure" and "Volume" when there are such; a
// document file's channel conversions are set before the document opens and its settings streams
// are loaded between the internal channels and ready (host_documents.h). Then, in this order:
//   --select R:T-R:T   the recording's selection (HostDataDocument::SetSelection) from record R
//                      (from 1) at T seconds from its start (the nearest sample) to record R at
//                      T, checked against the recording before anything opens (a record that
//                      does not exist, a time beyond the record's length, an end not after the
//                      start: usage errors); an
//                      Analyze with the analysis region on the selection (setting 1.27 = 0)
//                      reads only it;
//   --list-menu        one line per menu entry of the document class, in menu order:
//                      path, text, enabled (yes/no: whether the document's update of the command
//                      enables it), checked (yes/no), display flags (hex), tab-separated;
//   --set M.S=V        writes setting S of model M from V and commits the model, as a step page
//                      does (each --set in order; a model the document has not made yet, such
//                      as a view's, is made by the module first); V in the text form of
//                      document/setting_text.h (a number in the classic locale, empty or nan, true
//                      or false, a unit as "mS", a channel index or none, record:sample); a
//                      calibration the write switched off (switched on without its values, a
//                      value cleared while applied, its channel moved) is said on stderr, one
//                      line each (command_checks.h, CalibrationsSwitchedOff);
//   --sample           (a text recording only) the document opens instead on a recording with
//                      the channels of the one it samples (titles, units, interval) and no
//                      samples, so that the set-up and every --set are checked against them;
//                      online mode is switched on through the document's own toggle, and the
//                      host's simulated sampler plays the recording into it in blocks of 1000
//                      samples; the document reads the loops while it samples. Prints "sampled N
//                      samples in B blocks: L loops";
//   --message N[,ARG]... sends scriptable command N to the document: the message made by the
//                      command's class object (CreateMessage) from the arguments (an integer
//                      within 32 bits, another number, true or false, else a string; no comma in
//                      a string), delivered as the host delivers a macro's ("message N,…:
//                      handled" or "not handled"); no command N, or a command that cannot act
//                      (command_checks.h): an error; arguments that do not make the command's
//                      message, or that its check refuses (the same check as `run`'s,
//                      host/cli/command_arguments.h): exit 2; a calibration switched off again
//                      by its apply check: a line on stderr;
//   --menu PATH        runs the entry with that path through the document ("menu PATH: handled"
//                      or "menu PATH: not handled"); --set, --message, --menu and --answer run
//                      in the order given, --sample before the first --menu or --message;
//   --answer ok|cancel the answer (IDOK, IDCANCEL) of the next modal dialog or message box of the
//                      module: queued with the host's scripted answers in the order given; a
//                      dialog without one answers Cancel, a message box OK (the dialogs run
//                      without a screen: an OK confirms the dialog's values unchanged); an
//                      answer nothing took fails the command at the end of the actions, before
//                      anything is written: "--answer cancel (answer 2 of 2): the command ended
//                      and no dialog or message box took its answer", exit 1;
//   --save FILE        the document file of the recording as it is now, its channels'
//                      conversions and every settings stream the host document keeps, written
//                      under a temporary name and renamed; "Wrote FILE";
//   --out DIR          DIR/loops.tsv and DIR/relations.txt of the document's results model, as
//                      `vireonix analyze` writes them (WriteResultFiles: atomically, DIR created);
//                      "Wrote FILE" for each; after --sample they hold the loops read while
//                      sampling;
//   --print-settings   every model's settings (a model the document has not made yet made with
//                      its defaults), "model 1 setting 30 = 20", by model and setting id, each in
//                      the text --set reads back to the same setting (document/setting_text.h);
//   --print-rules      what every model's settings take, "model 1 setting 30 takes range 1e-09
//                      1000" (any, range LOW HIGH [or empty], choices A,B,…, unit [U,…], channel,
//                      loop);
//   --trace-messages   every message the module sent while the command ran: "message 0x…
//                      flags 0x… payload HEX" (payload bytes in hex, empty when none).
// Errors (a recording that does not read, an unknown model, setting or menu path, a value that
// does not read as the setting's type, a commit the model refuses, a save or --out that fails):
// one line "vireonix document: …" on stderr and exit code 1. A document file that does not read:
// one line "vireonix: INPUT: …" (host/README.md lists them), exit 1, nothing opened. A settings
// stream the module refuses (damaged or newer) is such a document file: "vireonix: INPUT: Cardyx
// Document settings (kind K) refused: 0x…", exit 1, nothing run or written, as `run --settings`
// refuses the same file. A usage
// error (an unknown option, a missing value or input, a second input, --set not M.S=V, a malformed
// or out-of-range --select): exit 2. The module is loaded from beside the executable when the host
// does not have it yet.
#pragma once
#include <filesystem>
#include <iosfwd>
#include <string>
#include <vector>

namespace Vireonix {

// The help text (`vireonix document --help`).
std::string DocumentUsage();
// The command with its output streams (for tests). Returns the exit code.
int RunDocument(const std::vector<std::string>& args, const std::filesystem::path& modulePath,
                std::ostream& out, std::ostream& err);

}  // namespace Vireonix
