// message_text.h — outside text (a file's words, a macro's strings, an option's value) as the
// vireonix command's one-line messages quote it, by one rule: never able to break the line, to
// drive the terminal or to look like other text (a bidirectional control, an invisible character,
// a space that is no ASCII space or a combining mark on the quote mark is shown by its code), and
// cut to a bounded length.
#pragma once
#include <string>
#include <string_view>

namespace Vireonix {

// The bytes of outside text a message quotes: the text's first kMaxQuotedBytes (never a UTF-8
// character cut), then "..." when there is more.
inline constexpr std::size_t kMaxQuotedBytes = 200;

// `text` (UTF-8) with its control characters escaped: \" and \\ for the quote and the backslash,
// \n, \r and \t, \uXXXX for every other control character (U+0000 to U+001F, U+007F to U+009F)
// and for every character that changes the direction of the text, shows nothing or separates
// lines (ReordersOrHidesText of platform/base/utf.h, the one list of them, which unit texts
// refuse: U+202E, U+200B, U+FEFF, U+FE0F, U+2028, ...; beyond U+FFFF written \UXXXXXXXX), for
// every space but the ASCII one (IsNonAsciiSpace: U+00A0, U+2009, U+3000, ...), which reads as a
// blank and is none, and for a combining mark with nothing of the text to sit on (first in the
// text, where it would sit on the quote mark, or after an escape), and \xHH for a byte that is
// not part of a UTF-8 character. A NUL byte is "\u0000" and what follows it stays.
// Only the first `limit` bytes of `text` are shown, then "..." (a character is never cut).
std::string EscapedText(std::string_view text, std::size_t limit = kMaxQuotedBytes);
// An option's text as a refusal echoes it after the option's name ("--set 5.33=mL"): EscapedText,
// where each field of the option's own syntax (after '=', ',', ':', '|', '^', '[', '(' or '-': a
// setting's list and entry texts, a selection's R:T-R:T included) starts as the
// text does, so that a combining mark first in a field is shown by its code rather than sitting
// on the separator.
std::string EscapedOption(std::string_view text, std::size_t limit = kMaxQuotedBytes);
// The same but for the quote and the backslash, which stay, and nothing cut: for a message of a
// library that quoted the text already (so that escaping it again changes nothing), and for a
// whole message or a path.
std::string EscapedControls(std::string_view text);
// A file's name as a message names it: EscapedControls (a path's quotes and backslashes are
// its own), cut as outside text is, to its first `limit` bytes and "...".
std::string EchoedPath(std::string_view path, std::size_t limit = kMaxQuotedBytes);
// A count and its noun, singular for one: "1 sample", "2 samples" (`plural` when it is not the
// noun with an "s").
std::string Counted(long long count, std::string_view noun, std::string_view plural = {});

// EscapedText in double quotes.
std::string QuotedText(std::string_view text, std::size_t limit = kMaxQuotedBytes);
std::string QuotedText(std::u16string_view text, std::size_t limit = kMaxQuotedBytes);
// EscapedOption in double quotes.
std::string QuotedOption(std::string_view text, std::size_t limit = kMaxQuotedBytes);

}  // namespace Vireonix
