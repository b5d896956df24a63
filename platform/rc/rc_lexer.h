// rc_lexer.h — tokens of a resource script after preprocessing.
//
// The preprocessor handles #include "file" / <file> (searched beside the including file, then in
// the include directories), object-like #define and #undef, #ifdef / #ifndef / #if / #elif /
// #else / #endif (an #if expression of numbers, defined symbols and defined(NAME)), and ignores
// #pragma and other directives. Files ending in .h or .hpp contribute only their directives, as
// C++ headers shared with the code do. `//` and `/* */` comments are skipped. Input is UTF-8.
// Defined symbols are expanded where an identifier token is read.
#pragma once
#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/base/utf.h"

namespace rc {

// A compile error; the message is "file:line: error: text".
class Error : public std::runtime_error {
 public:
  Error(const std::string& file, int line, const std::string& text)
      : std::runtime_error(file + ":" + std::to_string(line) + ": error: " + text) {}
};

enum class TokenKind { kIdentifier, kNumber, kString, kPunct, kEnd };

struct Token {
  TokenKind kind = TokenKind::kEnd;
  std::string text;          // identifier, punctuation, or the number's spelling
  std::u16string str;        // a string literal's value, escapes resolved
  std::uint32_t number = 0;  // a number's value
  std::string file;
  int line = 0;
};

// Reads a script (or script text) into tokens.
class Lexer {
 public:
  // `includeDirs` are searched for #include files after the including file's folder.
  explicit Lexer(std::vector<std::string> includeDirs);

  // Preprocesses and tokenises `path`. Throws Error for an unreadable file or bad syntax.
  void LoadFile(const std::string& path);
  // The same for text already in memory; `name` is the file name used in messages.
  void LoadText(const std::string& text, const std::string& name);

  // Token access; identifiers naming a defined symbol were replaced by its definition when the
  // line was read.
  const Token& Peek();
  Token Next();
  bool AtEnd() { return Peek().kind == TokenKind::kEnd; }
  // True (and consumes) when the next token is the identifier or punctuation `text`
  // (identifiers compare case-insensitively; BEGIN and END match "{" and "}").
  bool Accept(const std::string& text);
  void Expect(const std::string& text);
  // Throws Error at the position of `at`.
  [[noreturn]] void Fail(const Token& at, const std::string& text) const;

  const std::map<std::string, std::vector<Token>>& defines() const { return defines_; }
  bool IsDefined(const std::string& name) const { return defines_.count(name) != 0; }
  // The last file and line read, for messages about the end of input.
  const Token& last() const { return last_; }

 private:
  void Preprocess(const std::string& text, const std::string& file, bool directivesOnly, int depth);
  void Tokenise(const std::string& line, const std::string& file, int lineNo,
                std::vector<Token>* out, bool* inComment);
  std::string FindInclude(const std::string& name, const std::string& from, bool angled) const;
  bool EvalCondition(const std::vector<Token>& tokens, const std::string& file, int line) const;
  // The tokens with every defined name replaced by its definition, expanded in turn. A name is
  // not expanded again inside its own expansion (so a definition naming itself ends), and a
  // script that expands past what any script could mean is an Error where it does.
  std::vector<Token> Expand(const std::vector<Token>& tokens) const;
  void ExpandInto(const std::vector<Token>& tokens, std::vector<const std::string*>& active,
                  std::vector<Token>& out, std::size_t& steps, const Token* use) const;

  std::vector<std::string> includeDirs_;
  std::map<std::string, std::vector<Token>> defines_;
  std::vector<Token> tokens_;
  std::size_t pos_ = 0;
  Token last_;
};

bool EqualsIgnoreCase(const std::string& a, const std::string& b);
// The UTF-16 form of a script's UTF-8 text (platform/base/utf.h); invalid UTF-8 is an Error at
// file:line.
std::u16string Utf8ToUtf16(const std::string& text, const std::string& file, int line);

}  // namespace rc
