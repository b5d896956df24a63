// wrap_text_lines.cpp — WrapTextLines.
#include "controls/wrap_text_lines.h"

#include <algorithm>

namespace QorControls {

namespace {

// Takes one line at a time off the front of a working copy until WrapNextLine returns an empty
// string. What one call must tell the next travels in the text itself: this marker at the front
// says that the rest starts inside double quotes.
constexpr char16_t kQuoteContinuation = u'\x0001';  // the rest starts inside quotes
constexpr const char16_t* kLineEnd = u"\r\n";

// White space other than LF (LF ends a line).
bool IsBlank(char16_t c) {
  return c == u' ' || c == u'\t' || c == u'\r' || c == u'\v' || c == u'\f';
}

// Takes the next line (with its CR LF) off the front of `rest`; empty when nothing is left.
std::u16string WrapNextLine(std::u16string& rest) {
  bool inQuotes = false;
  if (!rest.empty() && rest.front() == kQuoteContinuation) {
    rest.erase(0, 1);
    inQuotes = true;
  }
  const bool startsInQuotes = inQuotes;
  size_t skip = 0;
  while (skip < rest.size() && IsBlank(rest[skip])) ++skip;
  rest.erase(0, skip);
  if (rest.empty()) return {};

  size_t lastBreak = std::u16string::npos;
  // The size is read again on each pass, because collapsing a run of blanks below shortens the
  // rest.
  for (size_t i = 0; i < std::min(kWrapLineLimit, rest.size()); ++i) {
    const char16_t c = rest[i];
    if (c == u'\r' || c == u'\n') {
      // A line feed at the front gives a line of CR LF alone. That is not empty, so the caller's
      // loop goes on.
      std::u16string line = rest.substr(0, i) + kLineEnd;
      const size_t consumed = (c == u'\r' && i + 1 < rest.size() && rest[i + 1] == u'\n') ? 2 : 1;
      rest.erase(0, i + consumed);
      return line;
    }
    if (c == u'"') {
      inQuotes = !inQuotes;
    } else if (!inQuotes && (c == u',' || IsBlank(c))) {
      lastBreak = i;
      if (IsBlank(c)) {
        size_t run = i + 1;
        while (run < rest.size() && IsBlank(rest[run])) ++run;
        rest.erase(i + 1, run - i - 1);
      }
    }
  }
  if (rest.size() <= kWrapWholeLineLimit) {
    std::u16string line = rest + kLineEnd;
    rest.clear();
    return line;
  }
  // The break character stays on this line: a break at index 40 takes 41 characters.
  const size_t taken = lastBreak != std::u16string::npos ? lastBreak + 1 : kWrapLineLimit;
  std::u16string line = rest.substr(0, taken);
  rest.erase(0, taken);
  // The quotes are counted again over the line taken, since inQuotes has run on past the cut.
  bool endsInQuotes = startsInQuotes;
  for (char16_t c : line)
    if (c == u'"') endsInQuotes = !endsInQuotes;
  if (endsInQuotes) rest.insert(rest.begin(), kQuoteContinuation);
  return line + kLineEnd;
}

}  // namespace

std::u16string WrapTextLines(const std::u16string& text) {
  if (text.empty() || (text.size() == 1 && (IsBlank(text[0]) || text[0] == u'\n'))) return u" \n";
  std::u16string rest = text, out;
  for (std::u16string line = WrapNextLine(rest); !line.empty(); line = WrapNextLine(rest))
    out += line;
  return out;
}

}  // namespace QorControls
