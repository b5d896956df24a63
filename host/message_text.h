// message_text.h — outside text (a file's words, a macro's strings, an option's value) as the
// vireonix command's one-line messages quote it: whole, and never able to break the line or to
// drive the terminal.
#pragma once
#include <string>
#include <string_view>

namespace Vireonix {

// `text` (UTF-8) with its control characters escaped: \" and \\ for the quote and the backslash,
// \n, \r and \t, \uXXXX for every other control character (U+0000 to U+001F, U+007F to U+009F),
// and \xHH for a byte that is not part of a UTF-8 character. Nothing is cut: a NUL byte is
// "\u0000" and what follows it stays.
std::string EscapedText(std::string_view text);
// The same but for the quote and the backslash, which stay: for a message of a library that
// quoted the text already, so that escaping it again changes nothing.
std::string EscapedControls(std::string_view text);
// EscapedText in double quotes.
std::string QuotedText(std::string_view text);
std::string QuotedText(std::u16string_view text);

}  // namespace Vireonix
