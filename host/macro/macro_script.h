// macro_script.h — the reader of the host's macro language (the statements macro_recorder.h
// writes), for `vireonix run`. It reads outside bytes: every failure is a MacroSyntaxError with
// a line and a column, and nothing is kept of a text that fails.
//
// Text: UTF-8 (an optional byte-order mark; LF or CR LF line ends, a carriage return anywhere
// else a MacroLineEndError), one statement per line, at
// most kMaxMacroBytes bytes. Blanks and tabs separate tokens; a "'" outside a string starts a
// comment that runs to the end of the line; blank lines are skipped.
//   Target.Name(v, …)     a call (the runner accepts the target "Doc"); arguments by position
//   name = v              a variable
//   name = Array(v, …)    an array of values (not of arrays)
// Names: a letter or "_" then letters, digits or "_" (ASCII). Values:
//   - numbers: optional sign, digits with an optional fraction, optional exponent (classic
//     notation); an integer within the 32-bit signed range is an integer ("-0" excepted: the
//     double negative zero), any other number a double; nan, -nan, inf, +inf, -inf (any case) are
//     doubles; a finite literal beyond the double range is an error;
//   - strings: "…" with the escapes \" \\ \n \r \t and \uXXXX (four hex digits; one UTF-16 unit,
//     lone surrogates included); any other escape is an error;
//   - True, False (any case); a variable name.
// Columns count characters (code points) from 1.
#pragma once
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace Kiv {

inline constexpr std::size_t kMaxMacroBytes = 16u << 20;

class MacroSyntaxError : public std::runtime_error {
 public:
  MacroSyntaxError(const std::string& what, int line, int column)
      : std::runtime_error(what), line_(line), column_(column) {}
  int Line() const { return line_; }
  int Column() const { return column_; }

 private:
  int line_;
  int column_;
};

// A carriage return that ends no line (lines end with LF or CR LF): the macro's bytes are no
// text of lines, a usage error rather than a statement that does not read.
class MacroLineEndError : public MacroSyntaxError {
 public:
  // `what`: the character's refusal (Vireonix::HiddenLineEndReason).
  MacroLineEndError(int line, int column,
                    const std::string& what =
                        "a carriage return that ends no line (lines end with LF or CR LF)")
      : MacroSyntaxError(what, line, column) {}
};

struct MacroValue {
  enum class Kind { kInteger, kDouble, kString, kBoolean, kVariable, kArray };
  Kind kind = Kind::kInteger;
  std::int32_t integer = 0;
  double number = 0;
  bool boolean = false;
  std::u16string text;               // the string, or the variable's name
  std::vector<MacroValue> elements;  // an array's values (never arrays)
  int column = 0;
  std::string literal;               // a number as written ("+5", "1e0", "-0"), for its naming
};

struct MacroStatement {
  enum class Kind { kCall, kAssignment };
  Kind kind = Kind::kCall;
  int line = 0;
  std::u16string target;           // a call's target
  std::u16string name;             // the command or the variable
  std::vector<MacroValue> values;  // a call's arguments, or the assigned value (one)
};

// Parses a whole macro text. Throws MacroSyntaxError.
std::vector<MacroStatement> ParseMacro(std::string_view utf8);

}  // namespace Kiv
