// wrap_text_lines.h — WrapTextLines re-flows an explanation text into lines of at most 58
// characters, each ending in CR LF, for the balloons of the balloon check boxes.
//
// Rules, line by line: leading blanks (white space other than LF) are dropped; CR, LF and CR LF
// each end a line where they stand; outside double quotes a comma or a blank is a place to break,
// and a run of blanks there becomes one blank; the rest of the text is one line when it has 57
// characters or fewer; otherwise the line ends after the last place to break within the first 58
// characters (keeping that comma or blank), or after 58 characters when there is none. A line that
// ends inside double quotes continues inside quotes (commas and blanks there are no places to
// break). An empty text, or one white-space character alone, gives " " and LF.
#pragma once
#include <string>

namespace QorControls {

inline constexpr size_t kWrapLineLimit = 58;        // characters per line at most
inline constexpr size_t kWrapWholeLineLimit = 57;   // a rest this short is one line

std::u16string WrapTextLines(const std::u16string& text);

}  // namespace QorControls
