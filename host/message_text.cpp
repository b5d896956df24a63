// message_text.cpp — escaping outside text for the command's messages.
#include "host/message_text.h"

#include <algorithm>
#include <cstdio>

#include "platform/base/utf.h"

namespace Vireonix {

namespace {

// The length of the UTF-8 character at `at` and its code point, or 0 for a byte that starts none
// (a stray continuation byte, an overlong or surrogate form, a cut sequence).
std::size_t CharacterAt(std::string_view text, std::size_t at, char32_t* cp) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
  const unsigned char first = byte(0);
  std::size_t n = 0;
  char32_t value = 0;
  if (first < 0x80) return *cp = first, 1;
  if (first >= 0xC2 && first <= 0xDF)
    n = 2, value = first & 0x1F;
  else if (first >= 0xE0 && first <= 0xEF)
    n = 3, value = first & 0x0F;
  else if (first >= 0xF0 && first <= 0xF4)
    n = 4, value = first & 0x07;
  else
    return 0;
  if (at + n > text.size()) return 0;
  for (std::size_t i = 1; i < n; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
    value = (value << 6) | (byte(i) & 0x3F);
  }
  const char32_t least = n == 2 ? 0x80 : n == 3 ? 0x800 : 0x10000;
  if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
  *cp = value;
  return n;
}

std::string Escaped(std::string_view text, bool quoteMarks, std::size_t limit,
                    std::string_view separators = {}) {
  std::string out;
  out.reserve(std::min(text.size(), limit));
  char buffer[16];
  std::size_t at = 0;
  // Whether what was written last is no character of the text for a combining mark to sit on:
  // the start of the text (the quote mark before it) or an escape.
  bool bare = true;
  while (at < text.size()) {
    char32_t cp = 0;
    const std::size_t n = CharacterAt(text, at, &cp);
    if (at + std::max<std::size_t>(n, 1) > limit) break;
    if (n == 0) {
      std::snprintf(buffer, sizeof buffer, "\\x%02X", static_cast<unsigned char>(text[at]));
      out += buffer;
      ++at;
      bare = true;
      continue;
    }
    const bool wasBare = bare;
    bare = true;
    switch (cp) {
      case U'"':
        out += quoteMarks ? "\\\"" : "\"";
        bare = quoteMarks;
        break;
      case U'\\':
        out += quoteMarks ? "\\\\" : "\\";
        bare = quoteMarks;
        break;
      case U'\n':
        out += "\\n";
        break;
      case U'\r':
        out += "\\r";
        break;
      case U'\t':
        out += "\\t";
        break;
      default:
        if (IsControlCharacter(cp) || ReordersOrHidesText(cp) || IsNonAsciiSpace(cp) ||
            (wasBare && IsCombiningMark(cp))) {
          std::snprintf(buffer, sizeof buffer, cp > 0xFFFF ? "\\U%08X" : "\\u%04X",
                        static_cast<unsigned>(cp));
          out += buffer;
        } else {
          out.append(text.substr(at, n));
          // A separator of an option's fields is no character of the field after it.
          bare = cp < 0x80 && separators.find(static_cast<char>(cp)) != std::string_view::npos;
        }
    }
    at += n;
  }
  if (at < text.size()) out += "...";
  return out;
}

}  // namespace

std::string Counted(long long count, std::string_view noun, std::string_view plural) {
  std::string text = std::to_string(count) + " ";
  if (count == 1) return text.append(noun);
  if (!plural.empty()) return text.append(plural);
  return text.append(noun).append("s");
}

std::string EscapedText(std::string_view text, std::size_t limit) {
  return Escaped(text, true, limit);
}

std::string EscapedOption(std::string_view text, std::size_t limit) {
  return Escaped(text, true, limit, "=,:|^[(-");
}

std::string EscapedControls(std::string_view text) {
  return Escaped(text, false, std::string_view::npos);
}

std::string EchoedPath(std::string_view path, std::size_t limit) {
  return Escaped(path, false, limit);
}

std::string QuotedText(std::string_view text, std::size_t limit) {
  return "\"" + EscapedText(text, limit) + "\"";
}

std::string QuotedOption(std::string_view text, std::size_t limit) {
  return "\"" + EscapedOption(text, limit) + "\"";
}

std::string QuotedText(std::u16string_view text, std::size_t limit) {
  return QuotedText(Utf16ToUtf8(text), limit);
}

}  // namespace Vireonix
