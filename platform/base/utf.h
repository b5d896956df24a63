// utf.h — the one UTF-8 <-> UTF-16 codec of the platform, the resource compiler, the module and
// the host. Text is UTF-16 inside; these convert at the edges (files, paths, the terminal,
// messages).
//
// Well-formed input converts exactly: a character outside the basic plane is one surrogate pair
// in UTF-16 and one 4-byte sequence in UTF-8.
// Invalid input is handled one way everywhere, by replacement with U+FFFD:
//  - UTF-8 to UTF-16: every byte that does not begin a well-formed sequence becomes one U+FFFD and
//    decoding resumes at the next byte. Not well formed are: a continuation byte where a character
//    should start; a lead byte whose continuation bytes are missing, cut short by the end of the
//    input or not continuation bytes; an overlong form; an encoded surrogate (U+D800-U+DFFF); a
//    value above U+10FFFF; the bytes F8-FF.
//  - UTF-16 to UTF-8: a lone surrogate (a high surrogate not followed by a low one, or a low
//    surrogate without a high one before it) becomes U+FFFD (EF BF BD).
// DecodeUtf8 and EncodeUtf8 also say whether the input was well formed (false when anything was
// replaced), for callers that refuse invalid text; their output is complete either way.
#pragma once
#include <string>
#include <string_view>

// Appends the code point `cp` (at most U+10FFFF, not a surrogate) as one unit or a surrogate pair.
inline void AppendUtf16(char32_t cp, std::u16string& out) {
  if (cp >= 0x10000) {
    cp -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
  } else {
    out.push_back(static_cast<char16_t>(cp));
  }
}

// Appends the code point `cp` (at most U+10FFFF, not a surrogate) as 1 to 4 bytes.
inline void AppendUtf8(char32_t cp, std::string& out) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// Appends the UTF-16 form of `in` to `out`; true when `in` was well-formed UTF-8.
inline bool DecodeUtf8(std::string_view in, std::u16string& out) {
  bool wellFormed = true;
  const std::size_t n = in.size();
  std::size_t i = 0;
  while (i < n) {
    const unsigned c = static_cast<unsigned char>(in[i]);
    if (c < 0x80) {
      out.push_back(static_cast<char16_t>(c));
      ++i;
      continue;
    }
    std::size_t extra = 0;
    char32_t cp = 0, minimum = 0;
    if ((c & 0xE0) == 0xC0) {
      extra = 1, cp = c & 0x1F, minimum = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
      extra = 2, cp = c & 0x0F, minimum = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
      extra = 3, cp = c & 0x07, minimum = 0x10000;
    }
    // The lead byte and all its continuation bytes must lie inside the input.
    bool ok = extra > 0 && i + extra < n;
    for (std::size_t k = 1; ok && k <= extra; ++k) {
      const unsigned cc = static_cast<unsigned char>(in[i + k]);
      if ((cc & 0xC0) != 0x80) ok = false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    if (ok && (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) ok = false;
    if (!ok) {
      wellFormed = false;
      out.push_back(u'\uFFFD');
      ++i;
      continue;
    }
    AppendUtf16(cp, out);
    i += extra + 1;
  }
  return wellFormed;
}

// Appends the UTF-8 form of `in` to `out`; true when `in` held no lone surrogate.
inline bool EncodeUtf8(std::u16string_view in, std::string& out) {
  bool wellFormed = true;
  const std::size_t n = in.size();
  for (std::size_t i = 0; i < n; ++i) {
    char32_t cp = in[i];
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < n && in[i + 1] >= 0xDC00 && in[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (in[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      wellFormed = false;
      cp = 0xFFFD;
    }
    AppendUtf8(cp, out);
  }
  return wellFormed;
}

// The conversions with replacement (above); nothing fails.
inline std::u16string Utf8ToUtf16(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  DecodeUtf8(text, out);
  return out;
}

inline std::string Utf16ToUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  EncodeUtf8(text, out);
  return out;
}

// ---- Characters that change how a line of text reads ----------------------------------------
// Text that stands inside one line of a table, a header or a message (a unit, a calibration text,
// a quoted value) must not break the line, reorder it or hide part of it. These are the one
// notion of the characters that do: the command's quoting of outside text shows them by their
// codes, and unit and calibration texts refuse them.

// A control character: U+0000 to U+001F, U+007F to U+009F.
inline bool IsControlCharacter(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

// A character that changes the direction of the text around it: U+061C, U+200E, U+200F, U+202A
// to U+202E, U+2066 to U+2069.
inline bool IsBidiControl(char32_t c) {
  return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) ||
         (c >= 0x2066 && c <= 0x2069);
}

// A character that shows nothing: U+00AD, U+034F, U+115F, U+1160, U+17B4, U+17B5, U+180E, U+200B
// to U+200D, U+2060 to U+2064, U+206A to U+206F, U+3164, U+FEFF (a byte-order mark), U+FFA0,
// U+FFF9 to U+FFFB, U+1D173 to U+1D17A, U+E0000 to U+E007F.
inline bool IsInvisibleCharacter(char32_t c) {
  return c == 0x00AD || c == 0x034F || c == 0x115F || c == 0x1160 || c == 0x17B4 ||
         c == 0x17B5 || c == 0x180E || (c >= 0x200B && c <= 0x200D) ||
         (c >= 0x2060 && c <= 0x2064) || (c >= 0x206A && c <= 0x206F) || c == 0x3164 ||
         c == 0xFEFF || c == 0xFFA0 || (c >= 0xFFF9 && c <= 0xFFFB) ||
         (c >= 0x1D173 && c <= 0x1D17A) || (c >= 0xE0000 && c <= 0xE007F);
}

// The line and paragraph separators U+2028 and U+2029, which break the line on some terminals
// and in every text layout.
inline bool IsLineSeparator(char32_t c) { return c == 0x2028 || c == 0x2029; }

// What a text that must read as one plain line can hold that makes it not: the first such
// character of a text, by kind.
enum class DisruptiveCharacter {
  kNone,
  kControl,        // IsControlCharacter
  kSeparator,      // IsLineSeparator
  kBidi,           // IsBidiControl
  kInvisible,      // IsInvisibleCharacter
  kReplacement,    // U+FFFD: what bytes that are no UTF-8 became (Utf8ToUtf16)
  kLoneSurrogate,  // half of a surrogate pair: UTF-16 that is no text
};

// Whether the character is shown by its code when outside text is quoted: a line or paragraph
// separator, a bidirectional control or an invisible character.
inline bool ReordersOrHidesText(char32_t c) {
  return IsBidiControl(c) || IsInvisibleCharacter(c) || IsLineSeparator(c);
}

struct DisruptiveCharacterAt {
  DisruptiveCharacter kind = DisruptiveCharacter::kNone;
  char32_t code = 0;    // the character (the surrogate unit itself for a lone surrogate)
  std::size_t at = 0;   // its index in UTF-16 units
};

// The first character of `text` that breaks, reorders or hides the line it stands in, or that
// stands for text lost in decoding (U+FFFD, a lone surrogate); kind kNone when there is none.
inline DisruptiveCharacterAt FirstDisruptiveCharacter(std::u16string_view text) {
  const std::size_t n = text.size();
  for (std::size_t i = 0; i < n; ++i) {
    char32_t c = text[i];
    const std::size_t at = i;
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF)
      c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
    else if (c >= 0xD800 && c <= 0xDFFF)
      return {DisruptiveCharacter::kLoneSurrogate, c, at};
    if (IsControlCharacter(c)) return {DisruptiveCharacter::kControl, c, at};
    if (IsLineSeparator(c)) return {DisruptiveCharacter::kSeparator, c, at};
    if (IsBidiControl(c)) return {DisruptiveCharacter::kBidi, c, at};
    if (IsInvisibleCharacter(c)) return {DisruptiveCharacter::kInvisible, c, at};
    if (c == 0xFFFD) return {DisruptiveCharacter::kReplacement, c, at};
  }
  return {};
}

// The kind in words, for a message ("a bidirectional control"); empty for kNone.
inline const char* DisruptiveCharacterName(DisruptiveCharacter kind) {
  switch (kind) {
    case DisruptiveCharacter::kControl:
      return "a control character";
    case DisruptiveCharacter::kSeparator:
      return "a line or paragraph separator";
    case DisruptiveCharacter::kBidi:
      return "a bidirectional control";
    case DisruptiveCharacter::kInvisible:
      return "an invisible character";
    case DisruptiveCharacter::kReplacement:
      return "a replacement for bytes that are not UTF-8";
    case DisruptiveCharacter::kLoneSurrogate:
      return "a lone surrogate";
    case DisruptiveCharacter::kNone:
      break;
  }
  return "";
}
