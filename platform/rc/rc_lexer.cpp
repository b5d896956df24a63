// rc_lexer.cpp — preprocessing and tokenising of resource scripts.
#include "platform/rc/rc_lexer.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>

namespace rc {

namespace {

// Returns the whole file as raw bytes. The flag tells only whether the file could be opened: an
// empty file gives an empty string with ok true, so callers must test the flag and not the text.
std::string ReadWholeFile(const std::string& path, bool* ok) {
  // Binary mode leaves line ends as they are in the file; Preprocess strips the carriage returns
  // itself.
  std::ifstream in(path, std::ios::binary);
  *ok = static_cast<bool>(in);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// "res/app.rc" gives "res", and a bare "app.rc" gives ".", so the result can be joined to another
// name with a slash.
std::string FolderOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

// The size test must come first, since the subtraction would wrap around for a tail longer than s.
// The comparison is case-sensitive, so ".H" does not count as ".h".
bool EndsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// The cast matters because isalpha is undefined for negative values other than EOF, which UTF-8
// bytes become where char is signed.
bool IsIdentStart(char c) {
  return std::isalpha(static_cast<unsigned char>(c)) || c == '_' || c == '$';
}
bool IsIdentChar(char c) { return IsIdentStart(c) || std::isdigit(static_cast<unsigned char>(c)); }

// Evaluates a preprocessor condition (tokens already expanded, defined() resolved to 0/1).
class CondEval {
 public:
  CondEval(const std::vector<Token>& t, const std::string& file, int line)
      : t_(t), file_(file), line_(line) {}
  // Runs the whole descent: Or calls And, And calls Cmp, Cmp calls Add, Add calls Unary, and each
  // level consumes the operators it knows. Tokens left over afterwards mean a malformed condition:
  // "1 2" stops after the 1 and is reported at the 2.
  long long Run() {
    long long v = Or();
    if (i_ != t_.size()) throw Error(file_, line_, "unexpected '" + t_[i_].text + "' in #if");
    return v;
  }

 private:
  // Checks the kind as well as the text, and is false past the last token, so callers need no
  // bounds check of their own.
  bool Is(const char* p) const {
    return i_ < t_.size() && t_[i_].kind == TokenKind::kPunct && t_[i_].text == p;
  }
  long long Or() {
    long long v = And();
    while (Is("||")) {
      ++i_;
      // The right side is parsed into its own variable before the two are combined. Writing v ||
      // And() would skip the call when v is already true and leave its tokens unread.
      long long r = And();
      v = (v || r) ? 1 : 0;
    }
    return v;
  }
  long long And() {
    long long v = Cmp();
    while (Is("&&")) {
      ++i_;
      long long r = Cmp();
      v = (v && r) ? 1 : 0;
    }
    return v;
  }
  // Comparisons share one level and chain from left to right, each giving 0 or 1: "3 > 2 > 1"
  // becomes 1 > 1, which is 0.
  long long Cmp() {
    long long v = Add();
    for (;;) {
      if (Is("==")) {
        ++i_;
        v = v == Add();
      } else if (Is("!=")) {
        ++i_;
        v = v != Add();
      } else if (Is("<=")) {
        ++i_;
        v = v <= Add();
      } else if (Is(">=")) {
        ++i_;
        v = v >= Add();
      } else if (Is("<")) {
        ++i_;
        v = v < Add();
      } else if (Is(">")) {
        ++i_;
        v = v > Add();
      } else
        return v;
    }
  }
  // Here + - | and & share one level, work from left to right and bind tighter than comparisons.
  // "1 | 1 + 1" is (1 | 1) + 1 = 2, and "6 & 2 == 2" compares 2 with 2 and gives 1.
  long long Add() {
    long long v = Unary();
    for (;;) {
      if (Is("+")) {
        ++i_;
        v += Unary();
      } else if (Is("-")) {
        ++i_;
        v -= Unary();
      } else if (Is("|")) {
        ++i_;
        v |= Unary();
      } else if (Is("&")) {
        ++i_;
        v &= Unary();
      } else
        return v;
    }
  }
  // Consumes one operand with its prefix operators. Parentheses restart at Or, the loosest level,
  // so any condition may stand inside them.
  long long Unary() {
    if (i_ >= t_.size()) throw Error(file_, line_, "incomplete #if expression");
    const Token& t = t_[i_++];
    if (t.kind == TokenKind::kNumber) return t.number;
    if (t.kind == TokenKind::kIdentifier) return 0;  // undefined symbols count as 0
    if (t.text == "!") return !Unary();
    if (t.text == "-") return -Unary();
    if (t.text == "~") return ~Unary();
    if (t.text == "(") {
      long long v = Or();
      if (!Is(")")) throw Error(file_, line_, "missing ')' in #if");
      ++i_;
      return v;
    }
    throw Error(file_, line_, "unexpected '" + t.text + "' in #if");
  }

  // Held by reference, so the token vector must outlive the evaluator.
  const std::vector<Token>& t_;
  std::string file_;
  int line_;
  std::size_t i_ = 0;
};

}  // namespace

bool EqualsIgnoreCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::toupper(static_cast<unsigned char>(a[i])) !=
        std::toupper(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

// Adds the script position to a decoding failure, so bad UTF-8 is reported like other script
// errors.
std::u16string Utf8ToUtf16(const std::string& text, const std::string& file, int line) {
  std::u16string out;
  if (!DecodeUtf8(text, out)) throw Error(file, line, "text is not valid UTF-8");
  return out;
}

Lexer::Lexer(std::vector<std::string> includeDirs) : includeDirs_(std::move(includeDirs)) {}

// Feeds one file through Preprocess, which fills tokens_ for Peek and Next. A header loaded this
// way contributes its definitions but no tokens. Nothing is cleared first, so definitions and
// tokens of an earlier load remain.
void Lexer::LoadFile(const std::string& path) {
  bool ok = false;
  std::string text = ReadWholeFile(path, &ok);
  if (!ok) throw Error(path, 0, "cannot read the file");
  Preprocess(text, path, EndsWith(path, ".h") || EndsWith(path, ".hpp"), 0);
}

// The text counts as script whatever its name ends with; the name serves messages and the search
// for quoted includes.
void Lexer::LoadText(const std::string& text, const std::string& name) {
  Preprocess(text, name, false, 0);
}

// Returns the first candidate that opens, or an empty string if none does. A quoted name is tried
// in the including file's own folder before the include directories; an angled one skips that
// folder.
std::string Lexer::FindInclude(const std::string& name, const std::string& from,
                               bool angled) const {
  std::vector<std::string> dirs;
  if (!angled) dirs.push_back(FolderOf(from));
  dirs.insert(dirs.end(), includeDirs_.begin(), includeDirs_.end());
  // An absolute name replaces the whole search list with one empty folder, which the loop below
  // takes as "use the name unchanged".
  if (!name.empty() && name[0] == '/') dirs = {""};
  for (const std::string& dir : dirs) {
    std::string candidate = dir.empty() ? name : dir + "/" + name;
    std::ifstream probe(candidate);
    if (probe) return candidate;
  }
  return std::string();
}

// Expands one line or condition. The active list and the step count start afresh here, so the
// limit on replacements applies to each call and not to the whole script.
std::vector<Token> Lexer::Expand(const std::vector<Token>& tokens) const {
  std::vector<const std::string*> active;
  std::vector<Token> out;
  std::size_t steps = 0;
  ExpandInto(tokens, active, out, steps, nullptr);
  return out;
}

// Replaces defined names depth first. The active list holds the names being expanded, identified
// by the address of their key in defines_, which stays valid because nothing changes defines_
// meanwhile. A name met inside its own expansion is kept: with A defined as B and B as A, the text
// A becomes B, then A, and stops.
void Lexer::ExpandInto(const std::vector<Token>& tokens, std::vector<const std::string*>& active,
                       std::vector<Token>& out, std::size_t& steps, const Token* use) const {
  // The tokens of a whole script, and the names replaced in one line: some twenty times the
  // module's own script with its headers, far below what memory and time hold (definitions that
  // each name the next twice double at every step, even when the last one is empty).
  constexpr std::size_t kMaxTokens = 1 << 18;
  for (const Token& t : tokens) {
    // Where the line uses the name whose expansion this is: errors are reported there.
    const Token& at = use != nullptr ? *use : t;
    auto it = t.kind == TokenKind::kIdentifier ? defines_.find(t.text) : defines_.end();
    // Past 32 names within each other a name is left as it stands.
    const bool expanding =
        it != defines_.end() && active.size() <= 32 &&
        std::find(active.begin(), active.end(), &it->first) == active.end();
    // Counts replacements and not tokens, because names with empty bodies add nothing to the
    // output and would never reach the size limit below.
    if (expanding && ++steps > kMaxTokens)
      throw Error(at.file, at.line,
                  "the line replaces defined names more than " + std::to_string(kMaxTokens) +
                      " times");
    // Marks where this name's expansion begins, so that only the tokens it adds get the new
    // position.
    const std::size_t start = out.size();
    if (!expanding) {
      out.push_back(t);
    } else {
      active.push_back(&it->first);
      // Passes on the outermost use, so a token from several levels down is still reported at the
      // place in the script that named the first symbol.
      ExpandInto(it->second, active, out, steps, &at);
      active.pop_back();
      for (std::size_t i = start; i < out.size(); ++i) {
        out[i].file = at.file;  // report errors where the symbol is used
        out[i].line = at.line;
      }
    }
    // Tokens already stored count too, which makes this a limit on the whole script. Testing after
    // each token stops a growing expansion early.
    if (tokens_.size() + out.size() > kMaxTokens)
      throw Error(at.file, at.line,
                  "the script expands to more than " + std::to_string(kMaxTokens) + " tokens");
  }
}

// Resolves defined(NAME) and defined NAME to 1 or 0 before expanding. The order matters: with NAME
// defined as 5, expanding first would turn defined(NAME) into defined(5), which is an error.
bool Lexer::EvalCondition(const std::vector<Token>& tokens, const std::string& file,
                          int line) const {
  std::vector<Token> resolved;
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    const Token& t = tokens[i];
    if (t.kind == TokenKind::kIdentifier && t.text == "defined") {
      std::size_t k = i + 1;
      bool paren = k < tokens.size() && tokens[k].text == "(";
      if (paren) ++k;
      if (k >= tokens.size() || tokens[k].kind != TokenKind::kIdentifier)
        throw Error(file, line, "defined needs a name");
      Token v;
      v.kind = TokenKind::kNumber;
      v.number = IsDefined(tokens[k].text) ? 1 : 0;
      resolved.push_back(v);
      // Moves to the name just used, and below past the closing parenthesis; the loop's own
      // increment then goes on to the next token.
      i = k;
      if (paren) {
        if (i + 1 >= tokens.size() || tokens[i + 1].text != ")")
          throw Error(file, line, "missing ')' after defined");
        ++i;
      }
      continue;
    }
    resolved.push_back(t);
  }
  // The expanded vector is a temporary that lives until the end of this statement, long enough for
  // the reference CondEval keeps.
  return CondEval(Expand(resolved), file, line).Run() != 0;
}

void Lexer::Preprocess(const std::string& text, const std::string& file, bool directivesOnly,
                       int depth) {
  // The first file has depth 0, so sixteen levels of includes are allowed. This also ends a file
  // that keeps including itself.
  if (depth > 16) throw Error(file, 0, "#include nested too deeply");
  // Condition stack: each entry {active now, some branch taken, parent active}.
  struct Cond {
    bool active, taken, parent;
  };
  // The stack belongs to this call, so each file must close the conditions it opens. Definitions,
  // in contrast, are shared by all files.
  std::vector<Cond> conds;
  auto active = [&] { return conds.empty() || conds.back().active; };

  std::istringstream in(text);
  std::string line;
  int lineNo = 0;
  bool inComment = false;
  while (std::getline(in, line)) {
    ++lineNo;
    // Joined lines are reported under the number of the first one, while lineNo keeps counting
    // physical lines.
    int firstLine = lineNo;
    // Must come before the backslash test: in a file with CRLF line ends the backslash would
    // otherwise not be the last character.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Lines ending in a backslash continue on the next line.
    while (!line.empty() && line.back() == '\\') {
      line.pop_back();
      std::string more;
      if (!std::getline(in, more)) break;
      ++lineNo;
      if (!more.empty() && more.back() == '\r') more.pop_back();
      line += more;
    }
    std::size_t start = line.find_first_not_of(" \t");
    // A '#' starts a directive only as the first non-blank character of a line outside a block
    // comment.
    if (!inComment && start != std::string::npos && line[start] == '#') {
      std::vector<Token> tokens;
      bool dummy = false;
      Tokenise(line.substr(start + 1), file, firstLine, &tokens, &dummy);
      // A '#' alone on its line does nothing.
      if (tokens.empty()) continue;
      const std::string directive = tokens[0].text;
      std::vector<Token> rest(tokens.begin() + 1, tokens.end());
      // Conditionals are handled even inside skipped text, so that a nested #endif closes its own
      // #if and not the outer one. All other directives come after the test of active().
      if (directive == "ifdef" || directive == "ifndef") {
        if (rest.empty()) throw Error(file, firstLine, "#" + directive + " needs a name");
        // Covers both directives: for #ifndef with an undefined name it compares false with false
        // and gives true.
        bool v = IsDefined(rest[0].text) == (directive == "ifdef");
        bool parent = active();
        conds.push_back({parent && v, v, parent});
      } else if (directive == "if") {
        bool parent = active();
        // Under an inactive parent the condition is not evaluated, so what it says cannot raise an
        // evaluation error there.
        bool v = parent && EvalCondition(rest, file, firstLine);
        conds.push_back({parent && v, v, parent});
      } else if (directive == "elif") {
        if (conds.empty()) throw Error(file, firstLine, "#elif without #if");
        Cond& c = conds.back();
        // Evaluated only if no earlier branch was taken. After "#if 1" the entry has taken set, so
        // a following "#elif 1" stays inactive, and so does the #else.
        bool v = !c.taken && c.parent && EvalCondition(rest, file, firstLine);
        c.active = c.parent && v;
        c.taken = c.taken || v;
      } else if (directive == "else") {
        if (conds.empty()) throw Error(file, firstLine, "#else without #if");
        Cond& c = conds.back();
        c.active = c.parent && !c.taken;
        // Marks the group as finished, so no later branch in it can become active.
        c.taken = true;
      } else if (directive == "endif") {
        if (conds.empty()) throw Error(file, firstLine, "#endif without #if");
        conds.pop_back();
      } else if (!active()) {
        // skipped
      } else if (directive == "define") {
        if (rest.empty() || rest[0].kind != TokenKind::kIdentifier)
          throw Error(file, firstLine, "#define needs a name");
        // A function-like macro ("NAME(") is not used by scripts: define it as nothing.
        bool functionLike = line.find(rest[0].text + "(") != std::string::npos;
        std::vector<Token> body;
        if (!functionLike) body.assign(rest.begin() + 1, rest.end());
        // The body is stored unexpanded, so names in it take the values they have at the point of
        // use. A second #define replaces the first, and a name with an empty body disappears from
        // the text where it is used.
        defines_[rest[0].text] = body;
      } else if (directive == "undef") {
        if (!rest.empty()) defines_.erase(rest[0].text);
      } else if (directive == "include") {
        std::string name;
        bool angled = false;
        // A quoted name is cut from the raw line because the string token holds UTF-16 with its
        // escapes already resolved, which is not a usable path.
        std::size_t q = line.find('"');
        std::size_t a = line.find('<');
        if (q != std::string::npos) {
          std::size_t e = line.find('"', q + 1);
          if (e == std::string::npos) throw Error(file, firstLine, "unterminated #include name");
          name = line.substr(q + 1, e - q - 1);
        } else if (a != std::string::npos) {
          std::size_t e = line.find('>', a + 1);
          if (e == std::string::npos) throw Error(file, firstLine, "unterminated #include name");
          name = line.substr(a + 1, e - a - 1);
          angled = true;
        } else {
          throw Error(file, firstLine, "#include needs a file name");
        }
        std::string path = FindInclude(name, file, angled);
        if (path.empty()) throw Error(file, firstLine, "cannot find include file \"" + name + "\"");
        bool ok = false;
        std::string included = ReadWholeFile(path, &ok);
        if (!ok) throw Error(file, firstLine, "cannot read include file \"" + path + "\"");
        // The directives-only mode is inherited: whatever a header includes gives no script tokens
        // either, even if its own name has another ending.
        Preprocess(included, path, directivesOnly || EndsWith(path, ".h") || EndsWith(path, ".hpp"),
                   depth + 1);
      }
      // #pragma and other directives are ignored.
      continue;
    }
    if (!active()) continue;
    if (directivesOnly) {
      // C++ code of a shared header is not script: only follow its block comments, so that a
      // '#' inside one is not taken for a directive.
      bool inString = false;
      for (std::size_t k = 0; k < line.size(); ++k) {
        char c = line[k];
        char d = k + 1 < line.size() ? line[k + 1] : '\0';
        if (inComment) {
          if (c == '*' && d == '/') {
            inComment = false;
            // Skips the slash as well, so it cannot be taken for the start of another comment.
            ++k;
          }
        } else if (inString) {
          // Passes over the escaped character, so \" does not end the string.
          if (c == '\\')
            ++k;
          else if (c == '"')
            inString = false;
        } else if (c == '"') {
          inString = true;
        } else if (c == '/' && d == '/') {
          break;
        } else if (c == '/' && d == '*') {
          inComment = true;
          ++k;
        }
      }
      continue;
    }
    std::vector<Token> tokens;
    Tokenise(line, file, firstLine, &tokens, &inComment);
    // Expansion happens as each line is read, with the definitions valid at that point. A later
    // #define or #undef does not change tokens already stored.
    for (Token& t : Expand(tokens)) tokens_.push_back(std::move(t));
  }
  if (!conds.empty()) throw Error(file, lineNo, "#if without #endif");
}

// Splits one joined line into tokens appended to out. The comment flag is both input and output,
// which lets a block comment run over several lines. Strings must end on the line they start on.
void Lexer::Tokenise(const std::string& line, const std::string& file, int lineNo,
                     std::vector<Token>* out, bool* inComment) {
  std::size_t i = 0;
  const std::size_t n = line.size();
  while (i < n) {
    if (*inComment) {
      std::size_t e = line.find("*/", i);
      // The comment goes on past this line; the flag stays set for the next call.
      if (e == std::string::npos) return;
      *inComment = false;
      i = e + 2;
      continue;
    }
    char c = line[i];
    if (c == ' ' || c == '\t' || c == '\f' || c == '\v') {
      ++i;
      continue;
    }
    if (c == '/' && i + 1 < n && line[i + 1] == '/') return;
    if (c == '/' && i + 1 < n && line[i + 1] == '*') {
      *inComment = true;
      i += 2;
      continue;
    }
    Token t;
    t.file = file;
    t.line = lineNo;
    // A wide-string prefix L"..." is the same as "...".
    if ((c == 'L' || c == 'l') && i + 1 < n && line[i + 1] == '"') {
      // This test has to precede the one for identifiers, which would otherwise take the L as a
      // name of its own.
      ++i;
      c = '"';
    }
    if (c == '"') {
      std::string bytes;  // UTF-8 with escapes resolved to code points
      std::u16string value;
      ++i;
      bool closed = false;
      // Ordinary characters gather as UTF-8 bytes, while \0 and \x add UTF-16 units directly to
      // the value. Flushing before such a unit keeps the order: for "ab\x41" the ab is converted
      // first, then 0x41 is appended.
      auto flush = [&] {
        value += Utf8ToUtf16(bytes, file, lineNo);
        bytes.clear();
      };
      while (i < n) {
        char d = line[i];
        if (d == '"') {
          if (i + 1 < n && line[i + 1] == '"') {  // "" stands for one quote
            bytes += '"';
            i += 2;
            continue;
          }
          closed = true;
          ++i;
          break;
        }
        if (d == '\\' && i + 1 < n) {
          char e = line[i + 1];
          i += 2;
          switch (e) {
            case 'n':
              bytes += '\n';
              break;
            case 't':
              bytes += '\t';
              break;
            case 'r':
              bytes += '\r';
              break;
            case 'a':
              bytes += '\b';
              break;  // rc's \a is the backspace (tab alignment) code
            case '\\':
              bytes += '\\';
              break;
            case '"':
              bytes += '"';
              break;
            case '0':
              flush();
              value.push_back(0);
              break;
            case 'x':
            case 'X': {
              std::uint32_t v = 0;
              int digits = 0;
              // Takes four digits at most, so the value fits one UTF-16 unit. "\x00410" gives
              // 0x0041 followed by the character 0.
              while (i < n && digits < 4 && std::isxdigit(static_cast<unsigned char>(line[i]))) {
                char h = static_cast<char>(std::tolower(static_cast<unsigned char>(line[i])));
                // Works on the lower-case digit: f gives 'f' - 'a' + 10 = 15, so 1F becomes 1 * 16
                // + 15 = 31.
                v = v * 16 + static_cast<std::uint32_t>(h <= '9' ? h - '0' : h - 'a' + 10);
                ++i;
                ++digits;
              }
              if (digits == 0) throw Error(file, lineNo, "\\x needs hexadecimal digits");
              flush();
              value.push_back(static_cast<char16_t>(v));
              break;
            }
            default:
              throw Error(file, lineNo, std::string("unknown escape \\") + e);
          }
          continue;
        }
        bytes += d;
        ++i;
      }
      if (!closed) throw Error(file, lineNo, "unterminated string");
      // Converts the bytes gathered since the last direct unit; without it the end of the string
      // would be lost.
      flush();
      t.kind = TokenKind::kString;
      t.str = value;
      out->push_back(t);
      continue;
    }
    if (std::isdigit(static_cast<unsigned char>(c))) {
      std::size_t s = i;
      std::uint64_t v = 0;
      if (c == '0' && i + 1 < n && (line[i + 1] == 'x' || line[i + 1] == 'X')) {
        i += 2;
        if (i >= n || !std::isxdigit(static_cast<unsigned char>(line[i])))
          throw Error(file, lineNo, "bad hexadecimal number");
        while (i < n && std::isxdigit(static_cast<unsigned char>(line[i]))) {
          char h = static_cast<char>(std::tolower(static_cast<unsigned char>(line[i])));
          v = v * 16 + static_cast<std::uint64_t>(h <= '9' ? h - '0' : h - 'a' + 10);
          // Checked after every digit, so v is within 32 bits before each multiplication and the
          // 64-bit arithmetic cannot overflow however long the number is.
          if (v > 0xFFFFFFFFull) throw Error(file, lineNo, "number too large");
          ++i;
        }
      } else {
        // A leading zero has no special meaning without an x: 010 is read as 10.
        while (i < n && std::isdigit(static_cast<unsigned char>(line[i]))) {
          v = v * 10 + static_cast<std::uint64_t>(line[i] - '0');
          if (v > 0xFFFFFFFFull) throw Error(file, lineNo, "number too large");
          ++i;
        }
      }
      while (i < n && (line[i] == 'L' || line[i] == 'l' || line[i] == 'U' || line[i] == 'u')) ++i;
      // Rejects text such as 12ab instead of splitting it into a number and a name. Suffixes such
      // as UL have been passed over by now and do not affect the value.
      if (i < n && IsIdentChar(line[i])) throw Error(file, lineNo, "bad number");
      t.kind = TokenKind::kNumber;
      t.text = line.substr(s, i - s);
      t.number = static_cast<std::uint32_t>(v);
      out->push_back(t);
      continue;
    }
    if (IsIdentStart(c)) {
      std::size_t s = i;
      while (i < n && IsIdentChar(line[i])) ++i;
      t.kind = TokenKind::kIdentifier;
      t.text = line.substr(s, i - s);
      out->push_back(t);
      continue;
    }
    // Two-character operators are tried first, so "<=" does not become "<" and "=".
    static const char* const kTwo[] = {"||", "&&", "==", "!=", "<=", ">="};
    bool two = false;
    for (const char* p : kTwo) {
      if (i + 1 < n && line[i] == p[0] && line[i + 1] == p[1]) {
        t.text = p;
        two = true;
      }
    }
    if (!two) {
      // Anything not listed is an error, so a stray character is reported where it stands and does
      // not reach the parser.
      if (std::string(",|+-()~&!*/<>{}=").find(c) == std::string::npos)
        throw Error(file, lineNo, std::string("unexpected character '") + c + "'");
      t.text = std::string(1, c);
    }
    t.kind = TokenKind::kPunct;
    i += t.text.size();
    out->push_back(t);
  }
}

// Looks at the next token without consuming it. Past the end it returns a shared default token
// that has no position, which is why Fail looks at last_ for such tokens.
const Token& Lexer::Peek() {
  static const Token kEnd{};
  if (pos_ < tokens_.size()) return tokens_[pos_];
  return kEnd;
}

// Consumes one token and remembers it in last_. At the end it can be called again and again, each
// time giving an end token placed at the last token consumed.
Token Lexer::Next() {
  if (pos_ < tokens_.size()) {
    last_ = tokens_[pos_++];
    return last_;
  }
  Token end;
  end.file = last_.file;
  end.line = last_.line;
  return end;
}

// Consumes the next token only if it matches. Identifiers are compared without regard to case, and
// BEGIN and END stand for the braces. Strings and numbers do not match, so a quoted "END" cannot
// close a block.
bool Lexer::Accept(const std::string& text) {
  const Token& t = Peek();
  bool match = false;
  if (t.kind == TokenKind::kPunct) {
    match = t.text == text;
  } else if (t.kind == TokenKind::kIdentifier) {
    match = EqualsIgnoreCase(t.text, text) || (text == "{" && EqualsIgnoreCase(t.text, "BEGIN")) ||
            (text == "}" && EqualsIgnoreCase(t.text, "END"));
  }
  if (match) Next();
  return match;
}

void Lexer::Expect(const std::string& text) {
  if (!Accept(text)) {
    const Token& t = Peek();
    // Names the keyword form in the message, although a brace would have been accepted as well.
    std::string what = text == "{" ? "BEGIN" : text == "}" ? "END" : "'" + text + "'";
    Fail(t, "expected " + what +
                (t.kind == TokenKind::kEnd ? " before the end of the input"
                                           : " before '" + t.text + "'"));
  }
}

// An end token from Peek carries no file or line, so the error is placed at the last token
// consumed.
void Lexer::Fail(const Token& at, const std::string& text) const {
  if (at.kind == TokenKind::kEnd) throw Error(last_.file, last_.line, text);
  throw Error(at.file, at.line, text);
}

}  // namespace rc
