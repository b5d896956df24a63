/*
 * Reads macro text into a list of statements, without running or looking up anything. ParseMacro
 * cuts the text into lines, decodes each from UTF-8 to code points, refuses hidden line ends and
 * gives the line to a new LineParser. That parser descends from statement to list to value, and
 * its methods share one position, p_, which they leave just after what they read. An error is
 * thrown as an exception, so statements already collected are dropped.
 */
#include "host/macro/macro_script.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

#include "host/line_ends.h"
#include "platform/base/utf.h"

namespace Kiv {
namespace {

bool IsLetter(char32_t c) {
  return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || c == U'_';
}
bool IsDigit(char32_t c) { return c >= U'0' && c <= U'9'; }
char32_t Lower(char32_t c) { return c >= U'A' && c <= U'Z' ? c + 32 : c; }

// One line's parser over its code points.
class LineParser {
 public:
  LineParser(std::u32string text, int line) : s_(std::move(text)), line_(line) {}

  // The statement of the line; false for a blank or comment line.
  bool Parse(MacroStatement* out) {
    SkipBlanks();
    if (AtEnd()) return false;
    out->line = line_;
    // A call and an assignment both begin with a name; the character after it decides which one
    // the line is.
    const std::u16string first = Name("a statement");
    SkipBlanks();
    if (Peek() == U'.') {
      ++p_;
      SkipBlanks();
      out->kind = MacroStatement::Kind::kCall;
      out->target = first;
      out->name = Name("a command name");
      SkipBlanks();
      Expect(U'(');
      out->values = List(false);
    } else if (Peek() == U'=') {
      ++p_;
      SkipBlanks();
      out->kind = MacroStatement::Kind::kAssignment;
      out->name = first;
      out->values.push_back(Value(true));
    } else {
      Fail(AtEnd() ? "expected \"=\" or \".\" after \"" + Utf16ToUtf8(first) + "\""
                   : "expected \"=\" or \".\"" + Found());
    }
    SkipBlanks();
    // A trailing comment passes because AtEnd counts it as the end; "x = 1 2" fails at the 2.
    if (!AtEnd()) Fail("unexpected text after the statement" + Found());
    return true;
  }

 private:
  // The reported column is p_ + 1, so callers that want an error to point at the start of a token
  // put p_ back there first.
  [[noreturn]] void Fail(const std::string& what) const {
    throw MacroSyntaxError(what, line_, static_cast<int>(p_) + 1);
  }
  // An apostrophe counts as the end, which is how comments are skipped. String compares p_ with
  // the size instead, since an apostrophe inside quotes is ordinary text.
  bool AtEnd() const { return p_ >= s_.size() || s_[p_] == U'\''; }
  // What stands where something else was expected: a visible ASCII character in quotes, any
  // other by its code point, so that a blank, an invisible or a look-alike character is seen.
  std::string Found() const {
    if (AtEnd()) return {};
    const char32_t c = s_[p_];
    if (c > U' ' && c < 0x7F) return std::string(" (found \"") + static_cast<char>(c) + "\")";
    char code[16];
    std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(c));
    return std::string(" (found ") + code + ")";
  }
  // Gives 0 past the end, which matches no token, so callers need no bounds check of their own.
  char32_t Peek() const { return p_ < s_.size() ? s_[p_] : 0; }
  void SkipBlanks() {
    while (p_ < s_.size() && (s_[p_] == U' ' || s_[p_] == U'\t')) ++p_;
  }
  void Expect(char32_t c) {
    if (Peek() != c) Fail(std::string("expected \"") + static_cast<char>(c) + "\"" + Found());
    ++p_;
  }
  std::u16string Name(const char* what) {
    if (!IsLetter(Peek())) Fail(std::string("expected ") + what + Found());
    std::u16string name;
    while (p_ < s_.size() && (IsLetter(s_[p_]) || IsDigit(s_[p_])))
      name += static_cast<char16_t>(s_[p_++]);
    return name;
  }
  // `expected` must be lower case, as only `word` is folded.
  bool WordIs(std::u16string_view word, std::u16string_view expected) const {
    if (word.size() != expected.size()) return false;
    for (size_t i = 0; i < word.size(); ++i)
      if (Lower(word[i]) != expected[i]) return false;
    return true;
  }

  // Values up to the closing ")" (the "(" already read).
  std::vector<MacroValue> List(bool inArray) {
    std::vector<MacroValue> values;
    SkipBlanks();
    // Only an empty list may close here; after a comma the loop demands a value, so "(1,)" is an
    // error.
    if (Peek() == U')') {
      ++p_;
      return values;
    }
    while (true) {
      SkipBlanks();
      values.push_back(Value(false));
      if (inArray && values.back().kind == MacroValue::Kind::kArray)
        Fail("an array holds no arrays");
      SkipBlanks();
      if (Peek() == U')') {
        ++p_;
        return values;
      }
      if (Peek() != U',') Fail(AtEnd() ? "expected \")\"" : "expected \",\" or \")\"" + Found());
      ++p_;
    }
  }

  MacroValue Value(bool arrayAllowed) {
    MacroValue v;
    v.column = static_cast<int>(p_) + 1;
    const char32_t c = Peek();
    if (c == U'"') return String(v);
    if (IsDigit(c) || c == U'-' || c == U'+' || c == U'.') return Number(v);
    if (!IsLetter(c)) Fail("expected a value" + Found());
    // Kept so that errors about Array point at the word and not at what follows it.
    const size_t start = p_;
    const std::u16string word = Name("a value");
    if (WordIs(word, u"true") || WordIs(word, u"false")) {
      v.kind = MacroValue::Kind::kBoolean;
      v.boolean = WordIs(word, u"true");
    } else if (WordIs(word, u"nan") || WordIs(word, u"inf")) {
      v.kind = MacroValue::Kind::kDouble;
      v.number = WordIs(word, u"nan") ? std::numeric_limits<double>::quiet_NaN()
                                      : std::numeric_limits<double>::infinity();
    } else if (WordIs(word, u"array")) {
      SkipBlanks();
      if (Peek() != U'(') {
        p_ = start;
        Fail("expected \"(\" after Array");
      }
      if (!arrayAllowed) {
        p_ = start;
        Fail("an array is written as a variable of its own (name = Array(…))");
      }
      ++p_;
      v.kind = MacroValue::Kind::kArray;
      v.elements = List(true);
    } else {
      v.kind = MacroValue::Kind::kVariable;
      v.text = word;
    }
    return v;
  }

  // Copies the source characters into the literal, because NumberValue drops a leading plus: "+5"
  // gives the integer 5 and the literal "+5". Unsigned nan and inf are read in Value and get no
  // literal.
  MacroValue Number(MacroValue v) {
    const size_t start = p_;
    MacroValue read = NumberValue(std::move(v));
    for (size_t i = start; i < p_; ++i) read.literal += static_cast<char>(s_[i]);  // ASCII
    return read;
  }

  MacroValue NumberValue(MacroValue v) {
    const size_t start = p_;
    bool negative = false;
    if (Peek() == U'-' || Peek() == U'+') negative = s_[p_++] == U'-';
    if (IsLetter(Peek())) {
      const std::u16string word = Name("a number");
      if (!WordIs(word, u"nan") && !WordIs(word, u"inf")) {
        p_ = start;
        Fail("expected a number");
      }
      v.kind = MacroValue::Kind::kDouble;
      // The sign matters for inf only; "-nan" gives the same quiet NaN as "nan".
      v.number = WordIs(word, u"nan")
                     ? std::numeric_limits<double>::quiet_NaN()
                     : (negative ? -1.0 : 1.0) * std::numeric_limits<double>::infinity();
      return v;
    }
    // A plus is left out because std::from_chars accepts only a minus as the leading sign.
    std::string digits = negative ? "-" : "";
    bool integral = true;
    // Counts digits on both sides of the point, so "5." and ".5" are numbers while "." and "-" are
    // not.
    size_t mantissa = 0;
    while (IsDigit(Peek())) digits += static_cast<char>(s_[p_++]), ++mantissa;
    if (Peek() == U'.') {
      integral = false;
      digits += '.';
      ++p_;
      while (IsDigit(Peek())) digits += static_cast<char>(s_[p_++]), ++mantissa;
    }
    if (mantissa == 0) {
      p_ = start;
      Fail("expected a number");
    }
    if (Peek() == U'e' || Peek() == U'E') {
      integral = false;
      digits += 'e';
      ++p_;
      if (Peek() == U'-' || Peek() == U'+') digits += static_cast<char>(s_[p_++]);
      if (!IsDigit(Peek())) Fail("expected the exponent's digits");
      while (IsDigit(Peek())) digits += static_cast<char>(s_[p_++]);
    }
    // Refuses "12ab" and "1.2.3" as bad numbers, with the column on the offending character.
    if (IsLetter(Peek()) || Peek() == U'.') Fail("unexpected character in a number");
    if (integral) {
      // 2147483647 fits and becomes an integer; 2147483648 overflows, so it falls through and is
      // read again as a double.
      std::int32_t i = 0;
      const auto r = std::from_chars(digits.data(), digits.data() + digits.size(), i);
      // "-0" stays a double (negative zero), as a recorded double -0 replays.
      if (r.ec == std::errc() && r.ptr == digits.data() + digits.size() && !(negative && i == 0)) {
        v.kind = MacroValue::Kind::kInteger;
        v.integer = i;
        return v;
      }
    }
    double d = 0;
    const auto r = std::from_chars(digits.data(), digits.data() + digits.size(), d);
    // std::from_chars reports the same error for too large and too small, so strtod tells them
    // apart: 1e400 gives infinity and is refused, 1e-400 gives 0 and is accepted.
    if (r.ec == std::errc::result_out_of_range &&
        !std::isfinite(std::strtod(digits.c_str(), nullptr))) {
      p_ = start;
      Fail("the number is beyond the range of a double");
    }
    if (r.ec != std::errc() && r.ec != std::errc::result_out_of_range) {
      p_ = start;
      Fail("expected a number");
    }
    // std::from_chars leaves d untouched on this error, so the value is taken from strtod.
    if (r.ec == std::errc::result_out_of_range)
      d = std::strtod(digits.c_str(), nullptr);  // underflow: 0 or subnormal
    v.kind = MacroValue::Kind::kDouble;
    v.number = d;
    return v;
  }

  MacroValue String(MacroValue v) {
    ++p_;  // the opening quote
    v.kind = MacroValue::Kind::kString;
    while (true) {
      if (p_ >= s_.size()) Fail("the string has no closing quote");
      const char32_t c = s_[p_];
      if (c == U'"') {
        ++p_;
        return v;
      }
      if (c != U'\\') {
        AppendUtf16(c, v.text);
        ++p_;
        continue;
      }
      if (p_ + 1 >= s_.size()) Fail("the string has no closing quote");
      const char32_t e = s_[p_ + 1];
      switch (e) {
        case U'"':
        case U'\\':
          v.text += static_cast<char16_t>(e);
          p_ += 2;
          continue;
        case U'n':
          v.text += u'\n';
          p_ += 2;
          continue;
        case U'r':
          v.text += u'\r';
          p_ += 2;
          continue;
        case U't':
          v.text += u'\t';
          p_ += 2;
          continue;
        case U'u': {
          unsigned unit = 0;
          for (size_t k = 0; k < 4; ++k) {
            // p_ stays on the backslash until all four digits are read, so an error points at the
            // escape; a digit missing at the line's end reads as 0 and fails.
            const char32_t h = p_ + 2 + k < s_.size() ? s_[p_ + 2 + k] : 0;
            int digit = IsDigit(h) ? static_cast<int>(h - U'0')
                        : (Lower(h) >= U'a' && Lower(h) <= U'f')
                            ? static_cast<int>(Lower(h) - U'a' + 10)
                            : -1;
            if (digit < 0) Fail("\\u needs four hexadecimal digits");
            unit = unit * 16 + static_cast<unsigned>(digit);
          }
          v.text += static_cast<char16_t>(unit);
          p_ += 6;
          continue;
        }
        default:
          Fail("unknown escape in a string");
      }
    }
  }

  std::u32string s_;
  int line_;
  size_t p_ = 0;
};

}  // namespace

std::vector<MacroStatement> ParseMacro(std::string_view text) {
  // Checked before any line is cut or decoded; no position is known yet, so line and column are 0.
  if (text.size() > kMaxMacroBytes) throw MacroSyntaxError("the macro is larger than 16 MiB", 0, 0);
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  std::vector<MacroStatement> statements;
  int line = 0;
  size_t start = 0;
  // With `<=`, a text that ends in a line feed yields one last empty line, which Parse skips; the
  // break below ends the loop at the end of the text.
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view bytes = text.substr(start, end - start);
    ++line;
    // A carriage return ends a line only before its line feed (CR LF).
    if (end != text.size() && !bytes.empty() && bytes.back() == '\r') bytes.remove_suffix(1);
    std::u16string units;
    if (!DecodeUtf8(bytes, units)) {
      // The column of the first character that does not decode.
      int column = 1;
      for (size_t i = 0; i < units.size(); ++i, ++column)
        if (units[i] == 0xFFFD) break;
      throw MacroSyntaxError("the line is not valid UTF-8", line, column);
    }
    std::u32string points;
    points.reserve(units.size());
    // Joins surrogate pairs so that one character is one column: D83D DE00 becomes 0x10000 +
    // 0xF400 + 0x200 = 0x1F600. A high unit is taken to be followed by its low one.
    for (size_t i = 0; i < units.size(); ++i) {
      char32_t c = units[i];
      if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units.size())
        c = 0x10000 + ((c - 0xD800) << 10) + (units[++i] - 0xDC00);
      points.push_back(c);
    }
    // Any other carriage return, and every other character some reader takes for a line end
    // (U+2028, U+2029, U+0085, VT, FF), is refused: a reader that ends lines there would see
    // statements that this one reads as part of a comment or string, and the macro would run less
    // than it shows.
    if (const size_t at = Vireonix::FindHiddenLineEnd(points); at != std::u32string::npos)
      throw MacroLineEndError(line, static_cast<int>(at) + 1,
                              Vireonix::HiddenLineEndReason(points[at]));
    MacroStatement statement;
    // `points` is moved away here, so the line end check, which reads it, has to come first. Blank
    // and comment lines add no statement but still count in `line`.
    if (LineParser(std::move(points), line).Parse(&statement))
      statements.push_back(std::move(statement));
    if (end == text.size()) break;
    start = end + 1;
  }
  return statements;
}

}  // namespace Kiv
