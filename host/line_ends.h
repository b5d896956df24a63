// line_ends.h — the characters that a script's readers refuse inside a line: those some other
// reader (an editor, a viewer, another parser) takes for a line end. Macros and workflow scripts
// end lines only at LF (CR LF); one of these anywhere else would show the reader more lines than
// the script runs (a comment swallowing the statement after it), so both readers refuse it where
// it stands.
#pragma once

#include <string>

namespace Vireonix {

// What the character is called in a refusal; nullptr for a character that ends no line anywhere.
inline const char* HiddenLineEndName(char32_t c) {
  switch (c) {
    case U'\r':
      return "a carriage return";
    case U'\v':
      return "a vertical tab (U+000B)";
    case U'\f':
      return "a form feed (U+000C)";
    case U'\u0085':
      return "a next-line character (U+0085)";
    case U'\u2028':
      return "a line separator (U+2028)";
    case U'\u2029':
      return "a paragraph separator (U+2029)";
    default:
      return nullptr;
  }
}

// The refusal of a character HiddenLineEndName names: "a carriage return that ends no line (lines
// end with LF or CR LF)".
inline std::string HiddenLineEndReason(char32_t c) {
  const char* name = HiddenLineEndName(c);
  return std::string(name != nullptr ? name : "a character") +
         " that ends no line (lines end with LF or CR LF)";
}

// The index of the first such character in `points`, or npos.
inline std::size_t FindHiddenLineEnd(const std::u32string& points) {
  for (std::size_t i = 0; i < points.size(); ++i)
    if (HiddenLineEndName(points[i]) != nullptr) return i;
  return std::u32string::npos;
}

}  // namespace Vireonix
