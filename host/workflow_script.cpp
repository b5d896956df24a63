// workflow_script.cpp — reading `vireonix workflow` scripts.
#include "host/workflow_script.h"

#include <charconv>
#include <cstdio>
#include <cmath>
#include <limits>
#include <locale>
#include <optional>
#include <sstream>

#include "platform/base/utf.h"

#include "host/line_ends.h"
#include "host/message_text.h"
#include "host/number_words.h"

namespace Vireonix {

namespace {

constexpr std::size_t kMaxNameBytes = 100;

struct Token {
  std::string text;
  bool quoted = false;
};

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// The tokens of one line (a comment cut off). Throws for an unterminated text.
std::vector<Token> Tokenise(std::string_view line, int number) {
  std::vector<Token> tokens;
  std::size_t i = 0;
  while (i < line.size()) {
    if (IsBlank(line[i])) {
      ++i;
      continue;
    }
    if (line[i] == '#') break;
    Token token;
    if (line[i] == '"') {
      token.quoted = true;
      ++i;
      bool closed = false;
      while (i < line.size()) {
        const char c = line[i++];
        if (c == '"') {
          closed = true;
          break;
        }
        if (c == '\\' && i < line.size() && (line[i] == '"' || line[i] == '\\')) {
          token.text.push_back(line[i++]);
          continue;
        }
        token.text.push_back(c);
      }
      if (!closed) throw WorkflowScriptError(number, "a text without its closing quote");
      if (i < line.size() && !IsBlank(line[i]) && line[i] != '#')
        throw WorkflowScriptError(number, "a text must be followed by a blank");
    } else {
      while (i < line.size() && !IsBlank(line[i]) && line[i] != '#') {
        if (line[i] == '"') throw WorkflowScriptError(number, "a quote inside a word");
        token.text.push_back(line[i++]);
      }
    }
    tokens.push_back(std::move(token));
  }
  return tokens;
}

class LineReader {
 public:
  LineReader(std::vector<Token> tokens, int line) : tokens_(std::move(tokens)), line_(line) {}

  std::string Word(const char* what) {
    const Token& t = Next(what);
    if (t.quoted) Refuse(std::string(what) + " must not be quoted");
    return t.text;
  }
  std::string Text(const char* what) {
    const Token& t = Next(what);
    if (!t.quoted) Refuse(std::string(what) + " must be a text in double quotes");
    return t.text;
  }
  std::string WordOrText(const char* what) { return Next(what).text; }
  int Integer(const char* what, int minimum, int maximum) {
    const std::string word = Word(what);
    int value = 0;
    const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), value);
    if (ec != std::errc() || end != word.data() + word.size())
      Refuse(std::string(what) + " is not a whole number: '" + EscapedText(word) + "'");
    if (value < minimum || value > maximum)
      Refuse(std::string(what) + " " + EscapedText(word) + " is out of range (" +
             std::to_string(minimum) + " to " + std::to_string(maximum) + ")");
    return value;
  }
  // A model or setting number, read and refused by the rule `document --set` reads it by.
  int SettingNumber(const char* placeholder, const char* what) {
    const std::string word = Word(placeholder);
    const std::optional<int> n = ReadWholeNumber(word);
    if (!n) Refuse(SettingNumberRefusal(what, word));
    return *n;
  }
  // A channel number from 1, refused in the words of every sub-command's channel option.
  int Channel(const char* what) {
    const std::string word = Word(what);
    const std::optional<int> n = ReadChannelNumber(word);
    if (!n) Refuse(std::string(what) + " " + ChannelNumberRefusal(word));
    return *n;
  }
  double Seconds(const char* what) {
    const std::string word = Word(what);
    std::istringstream in(word);
    in.imbue(std::locale::classic());
    double value = 0;
    in >> value;
    if (in.fail() || !in.eof() || !std::isfinite(value) || value < 0)
      Refuse(std::string(what) + " is not a number of seconds: '" + EscapedText(word) + "'");
    return value;
  }
  std::string Choice(const char* what, std::initializer_list<const char*> choices) {
    const std::string word = Word(what);
    std::string list;
    for (const char* c : choices) {
      if (word == c) return word;
      list += list.empty() ? c : std::string("|") + c;
    }
    Refuse(std::string(what) + " must be " + list + ", not '" + EscapedText(word) + "'");
  }
  bool More() const { return next_ < tokens_.size(); }
  void End() {
    if (More()) Refuse("more than the command takes: '" + EscapedText(tokens_[next_].text) + "'");
  }
  [[noreturn]] void Fail(const std::string& reason, bool usage = false) const {
    throw WorkflowScriptError(line_, reason, usage);
  }
  // An argument the command refuses (missing or one too many, quoted or not as it must be, a
  // number or word it does not take): a usage error, as `document --set` and a macro's call
  // refuse an argument.
  [[noreturn]] void Refuse(const std::string& reason) const { Fail(reason, true); }

 private:
  const Token& Next(const char* what) {
    if (!More()) Refuse(std::string("missing ") + what);
    return tokens_[next_++];
  }
  std::vector<Token> tokens_;
  std::size_t next_ = 0;
  int line_;
};

constexpr int kMaxId = 0xFFFF;
constexpr int kMaxCount = std::numeric_limits<int>::max();

// A text typed into a box is what a user types: a control character in it (a tab, which moves
// the focus on instead) is no text a box can take, and would leave the box holding less than the
// line shows; refused as a unit text refuses it.
void RefuseControlCharacters(const LineReader& in, const std::string& text) {
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c == 0x7F) {
      char code[16];
      std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(c));
      in.Refuse(std::string("the TEXT holds a control character (") + code +
                "), which no box takes as typed");
    }
  }
}

WorkflowCommand ReadCommand(LineReader& in, const std::string& name) {
  WorkflowCommand c;
  if (name == "expand" || name == "collapse") {
    c.op = name == "expand" ? WorkflowOp::kExpand : WorkflowOp::kCollapse;
    c.numbers.push_back(in.Integer("STEP", 1, 13));
  } else if (name == "select") {
    c.op = WorkflowOp::kSelect;
    c.numbers.push_back(in.Integer("ID", 0, kMaxId));
    c.numbers.push_back(in.Integer("INDEX", 0, kMaxCount));
    while (in.More()) c.numbers.push_back(in.Integer("INDEX", 0, kMaxCount));
  } else if (name == "type") {
    c.op = WorkflowOp::kType;
    c.numbers.push_back(in.Integer("ID", 0, kMaxId));
    c.text = in.Text("TEXT");
    RefuseControlCharacters(in, c.text);
  } else if (name == "click") {
    c.op = WorkflowOp::kClick;
    c.numbers.push_back(in.Integer("ID", 0, kMaxId));
  } else if (name == "selection") {
    c.op = WorkflowOp::kSelection;
    c.numbers.push_back(in.Integer("RECORD", 1, kMaxCount));
    c.seconds.push_back(in.Seconds("START"));
    c.seconds.push_back(in.Seconds("END"));
    // Refused as `--select` refuses the same ends: a usage error (exit 2).
    if (!(c.seconds[1] > c.seconds[0]))
      in.Fail(c.seconds[1] == c.seconds[0] ? "the selection ends where it starts"
                                           : "the selection ends before it starts",
              true);
    while (in.More()) c.numbers.push_back(in.Channel("CHANNEL"));
  } else if (name == "answer") {
    c.op = WorkflowOp::kAnswer;
    c.word = in.Choice("the answer", {"yes", "no", "ok", "cancel"});
  } else if (name == "menu") {
    c.op = WorkflowOp::kMenu;
    c.numbers.push_back(in.Integer("ID", 0, kMaxId));
  } else if (name == "dialog") {
    c.op = WorkflowOp::kDialog;
    c.numbers.push_back(in.Integer("ID", 0, kMaxId));
    c.text = in.Text("TEXT");
    RefuseControlCharacters(in, c.text);
    c.word = in.Choice("the button", {"ok", "cancel"});
  } else if (name == "png" || name == "loops") {
    c.op = name == "png" ? WorkflowOp::kPng : WorkflowOp::kLoops;
    c.text = in.Word("NAME");
    if (!IsPlainFileName(c.text))
      in.Refuse("'" + EscapedText(c.text) +
                "' is not a plain file name (letters, digits, '-', '_', '.')");
  } else if (name == "expect") {
    c.op = WorkflowOp::kExpect;
    c.numbers.push_back(in.Integer("ID", 0, kMaxId));
    c.text = in.Text("TEXT");
  } else if (name == "expect-setting" || name == "set-setting") {
    c.op = name == "set-setting" ? WorkflowOp::kSetSetting : WorkflowOp::kExpectSetting;
    // Any number reads: a model or setting the module does not have is refused when the line
    // runs, in the words and with the exit code of `document --set`.
    c.numbers.push_back(in.SettingNumber("MODEL", "model"));
    c.numbers.push_back(in.SettingNumber("SETTING", "setting"));
    c.text = in.WordOrText("VALUE");
  } else if (name == "note") {
    c.op = WorkflowOp::kNote;
    c.numbers.push_back(in.Integer("ID", 0, kMaxId));
  } else if (name == "read") {
    c.op = WorkflowOp::kRead;
    c.numbers.push_back(in.Channel("CHANNEL"));
    c.numbers.push_back(in.Integer("RECORD", 1, kMaxCount));
    c.seconds.push_back(in.Seconds("TIME"));
  } else {
    in.Fail("unknown command '" + EscapedText(name) + "'");
  }
  in.End();
  return c;
}

}  // namespace

bool IsPlainFileName(std::string_view name) {
  if (name.empty() || name.size() > kMaxNameBytes || name.front() == '.') return false;
  for (char c : name) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '-' || c == '_' || c == '.';
    if (!ok) return false;
  }
  return true;
}

std::vector<WorkflowCommand> ParseWorkflowScript(std::string_view text) {
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  std::vector<WorkflowCommand> commands;
  int number = 0;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    ++number;
    if (line.find('\0') != std::string_view::npos)
      throw WorkflowScriptError(number, "a NUL byte in the line");
    // A carriage return ends a line only before its line feed: one anywhere else, or any other
    // character some reader takes for a line end (U+2028, U+2029, U+0085, VT, FF), would hide
    // what follows it from that reader (a comment swallowing the next command), so the script is
    // refused rather than run shorter than it looks. The line must be UTF-8, as a macro's: a
    // byte that is no character (0x85 alone) is named where it stands.
    std::string_view body = line;
    if (end != text.size() && !body.empty() && body.back() == '\r') body.remove_suffix(1);
    std::u16string units;
    if (!DecodeUtf8(body, units)) {
      int column = 1;
      for (std::size_t i = 0; i < units.size() && units[i] != 0xFFFD; ++i)
        if (!(units[i] >= 0xDC00 && units[i] <= 0xDFFF)) ++column;
      throw WorkflowScriptError(number, "the line is not valid UTF-8", false, column);
    }
    std::u32string points;
    for (std::size_t i = 0; i < units.size(); ++i) {
      char32_t c = units[i];
      if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units.size())
        c = 0x10000 + ((c - 0xD800) << 10) + (units[++i] - 0xDC00);
      points.push_back(c);
    }
    if (const std::size_t at = FindHiddenLineEnd(points); at != std::u32string::npos)
      throw WorkflowScriptError(number, HiddenLineEndReason(points[at]), true,
                                static_cast<int>(at) + 1);
    std::vector<Token> tokens = Tokenise(line, number);
    if (tokens.empty()) continue;
    if (tokens.front().quoted) throw WorkflowScriptError(number, "a line must start with a command");
    const std::string name = tokens.front().text;
    tokens.erase(tokens.begin());
    LineReader in(std::move(tokens), number);
    WorkflowCommand command = ReadCommand(in, name);
    command.line = number;
    command.source = std::string(line);
    if (!command.source.empty() && command.source.back() == '\r') command.source.pop_back();
    commands.push_back(std::move(command));
  }
  return commands;
}

}  // namespace Vireonix
