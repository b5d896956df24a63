// workflow_script.h — the script language of `vireonix workflow`: what a user does in the
// workflow pane, one command per line.
//
// The text is UTF-8 (a leading byte-order mark is skipped); lines end with LF or CR LF, and a
// carriage return that ends no line is refused with its line number. A line holds one command
// and its arguments separated by blanks; `#` outside a quoted text starts a comment to the end
// of the line; blank lines are skipped. Texts are in double quotes ("\"" and "\\" inside stand for a
// quote and a backslash). Numbers are read in the classic locale. The commands:
//   expand STEP | collapse STEP      a click on the header of the panel of step STEP (1–13)
//   select ID INDEX [INDEX ...]      choose entry INDEX (from 0) of list ID; in a list of rows
//                                    that allows several, the further rows are added (Ctrl+click)
//   type ID "TEXT"                   replace the text of control ID as a user types it
//   click ID                         click control ID
//     (ID: a control of the open step page, else of the pane: 1 auto-tile, 2 help; select, type
//     and click act as a user can only: on a control shown and enabled, scrolled into the pane's
//     view; otherwise the line fails naming the control and why, and nothing is done)
//   selection RECORD START END [CHANNEL ...]   the host's selection: record from 1, START and END
//                                    in seconds from the record's start (END after START),
//                                    channels from 1 (every channel when none is given)
//   answer yes|no|ok|cancel          the answer of the next message box
//   menu ID                          the command chosen in the next popup menu (0: dismissed)
//   dialog ID "TEXT" ok|cancel       the next modal dialog: TEXT typed into its control ID, then
//                                    OK or Cancel pressed
//   png NAME                         the frame's picture as DIR/NAME.png
//   expect ID "TEXT"                 the text of control ID must be TEXT
//   expect-setting MODEL SETTING VALUE   the setting must hold VALUE (the text form of
//                                    document/setting_text.h; numbers compared as nearly equal)
//   set-setting MODEL SETTING VALUE  the setting takes VALUE (the same text form) as an edit of
//                                    its model, which is then committed (a choice made elsewhere,
//                                    such as a catheter picked on another page); a calibration's
//                                    applied flag that its apply check switches off again is
//                                    said so on stderr ("FILE:LINE: the saline calibration
//                                    (model 6) is switched off by its apply check: …"), and so
//                                    is one the write switched off otherwise (a value cleared,
//                                    its channel moved: "… is switched off by the change of
//                                    setting 1.1"), in the log too
//   loops NAME                       the results model's loop table as DIR/NAME
//   note ID                          the text of control ID written into the log
//   read CHANNEL RECORD TIME         the value channel CHANNEL shows (its units conversion
//                                    applied) at the sample TIME seconds into record RECORD,
//                                    written into the log with the stored value (both from 1)
// NAME is a file name of letters, digits, '-', '_' and '.', not starting with '.', at most 100
// bytes: the script names files inside DIR only.
#pragma once
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace Vireonix {

enum class WorkflowOp {
  kExpand,
  kCollapse,
  kSelect,
  kType,
  kClick,
  kSelection,
  kAnswer,
  kMenu,
  kDialog,
  kPng,
  kExpect,
  kExpectSetting,
  kLoops,
  kSetSetting,
  kNote,
  kRead
};

struct WorkflowCommand {
  WorkflowOp op = WorkflowOp::kClick;
  int line = 0;                // 1-based line number in the script
  std::string source;          // the line as written (without its line break)
  std::vector<int> numbers;    // ids, indexes, record and channels, in the order written
  std::vector<double> seconds; // selection: start and end; read: the time
  std::string text;            // quoted text, file name or setting value (UTF-8)
  std::string word;            // answer / button word (yes, no, ok, cancel)
};

// A line that does not read: its number and why.
class WorkflowScriptError : public std::runtime_error {
 public:
  WorkflowScriptError(int line, const std::string& reason, bool usage = false, int column = 0)
      : std::runtime_error(reason), line_(line), usage_(usage), column_(column) {}
  int Line() const { return line_; }
  // The character the refusal stands at (from 1, in characters), 0 when it names the line alone.
  int Column() const { return column_; }
  // The script's bytes are no text of lines (a lone carriage return), or the line's arguments are
  // refused: one missing or one too many, quoted where it must not be or the reverse, a number
  // that is no whole number or outside the command's range, a time that is no number of seconds,
  // a word not in the command's list, a name that is no plain file name, or a value the command
  // line refuses (a selection that ends before or where it starts, as --select): a usage error,
  // as `document --set` and a macro's call refuse an argument. A line that does not read as a
  // command (an unknown command, a quote out of place, a NUL byte) is not.
  bool Usage() const { return usage_; }

 private:
  int line_;
  bool usage_;
  int column_;
};

// The commands of a whole script, in order. Throws WorkflowScriptError at the first line that
// does not read (nothing is returned then).
std::vector<WorkflowCommand> ParseWorkflowScript(std::string_view text);

// Whether `name` may name an output file inside the output folder (see the file comment).
bool IsPlainFileName(std::string_view name);

}  // namespace Vireonix
