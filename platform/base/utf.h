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
#include <cstddef>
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

// A range of code points, first to last inclusive.
struct CodePointRange {
  char32_t first, last;
};

// Whether `c` lies in one of `ranges`, which are sorted and apart.
template <std::size_t N>
constexpr bool InCodePointRanges(char32_t c, const CodePointRange (&ranges)[N]) {
  if (c < ranges[0].first) return false;
  // The last range starting at or before c.
  std::size_t low = 0, high = N;
  while (high - low > 1) {
    const std::size_t mid = (low + high) / 2;
    if (ranges[mid].first <= c)
      low = mid;
    else
      high = mid;
  }
  return c <= ranges[low].last;
}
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

// A character that shows nothing: every format character (general category Cf: the soft hyphen,
// the zero-width characters, the prepended concatenation marks U+0600-0605, U+06DD, U+070F,
// U+0890-0891, U+08E2, U+110BD, U+110CD, the hieroglyph format controls U+13430-1343F, the
// shorthand format controls U+1BCA0-1BCA3, the musical symbol beams U+1D173-1D17A, the tags
// U+E0001, U+E0020-E007F, a byte-order mark U+FEFF, the interlinear annotation marks U+FFF9-FFFB,
// and the bidirectional controls, which IsBidiControl names apart) and every other default
// ignorable code point: the combining grapheme joiner U+034F, the Hangul fillers U+115F, U+1160,
// U+3164, U+FFA0, the Khmer inherent vowels U+17B4, U+17B5, the variation selectors U+180B-180D,
// U+180F, U+FE00-FE0F, U+E0100-E01EF, and the code points kept ignorable for later use (U+2065,
// U+FFF0-FFF8, U+E0000-E0FFF). Derived once from the character database (Unicode 14, with the
// format characters U+13439-1343F of Unicode 15).
inline bool IsInvisibleCharacter(char32_t c) {
  static constexpr CodePointRange kRanges[] = {
      {0x00AD, 0x00AD},   {0x034F, 0x034F},   {0x0600, 0x0605},   {0x061C, 0x061C},
      {0x06DD, 0x06DD},   {0x070F, 0x070F},   {0x0890, 0x0891},   {0x08E2, 0x08E2},
      {0x115F, 0x1160},   {0x17B4, 0x17B5},   {0x180B, 0x180F},   {0x200B, 0x200F},
      {0x202A, 0x202E},   {0x2060, 0x206F},   {0x3164, 0x3164},   {0xFE00, 0xFE0F},
      {0xFEFF, 0xFEFF},   {0xFFA0, 0xFFA0},   {0xFFF0, 0xFFFB},   {0x110BD, 0x110BD},
      {0x110CD, 0x110CD}, {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A},
      {0xE0000, 0xE0FFF},
  };
  return InCodePointRanges(c, kRanges);
}

// A space other than the ASCII space (general category Zs): U+00A0 (no-break space), U+1680,
// U+2000 to U+200A, U+202F, U+205F, U+3000. It reads as a blank and is none: quoted outside
// text shows it by its code.
inline bool IsNonAsciiSpace(char32_t c) {
  return c == 0x00A0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// A combining mark (general category Mn, Mc or Me: U+0301, U+0489, U+20DD, ...), which is drawn
// on the character before it. Derived once from the character database (Unicode 14).
inline bool IsCombiningMark(char32_t c) {
  static constexpr CodePointRange kRanges[] = {
      {0x0300, 0x036F},   {0x0483, 0x0489},   {0x0591, 0x05BD},   {0x05BF, 0x05BF},
      {0x05C1, 0x05C2},   {0x05C4, 0x05C5},   {0x05C7, 0x05C7},   {0x0610, 0x061A},
      {0x064B, 0x065F},   {0x0670, 0x0670},   {0x06D6, 0x06DC},   {0x06DF, 0x06E4},
      {0x06E7, 0x06E8},   {0x06EA, 0x06ED},   {0x0711, 0x0711},   {0x0730, 0x074A},
      {0x07A6, 0x07B0},   {0x07EB, 0x07F3},   {0x07FD, 0x07FD},   {0x0816, 0x0819},
      {0x081B, 0x0823},   {0x0825, 0x0827},   {0x0829, 0x082D},   {0x0859, 0x085B},
      {0x0898, 0x089F},   {0x08CA, 0x08E1},   {0x08E3, 0x0903},   {0x093A, 0x093C},
      {0x093E, 0x094F},   {0x0951, 0x0957},   {0x0962, 0x0963},   {0x0981, 0x0983},
      {0x09BC, 0x09BC},   {0x09BE, 0x09C4},   {0x09C7, 0x09C8},   {0x09CB, 0x09CD},
      {0x09D7, 0x09D7},   {0x09E2, 0x09E3},   {0x09FE, 0x09FE},   {0x0A01, 0x0A03},
      {0x0A3C, 0x0A3C},   {0x0A3E, 0x0A42},   {0x0A47, 0x0A48},   {0x0A4B, 0x0A4D},
      {0x0A51, 0x0A51},   {0x0A70, 0x0A71},   {0x0A75, 0x0A75},   {0x0A81, 0x0A83},
      {0x0ABC, 0x0ABC},   {0x0ABE, 0x0AC5},   {0x0AC7, 0x0AC9},   {0x0ACB, 0x0ACD},
      {0x0AE2, 0x0AE3},   {0x0AFA, 0x0AFF},   {0x0B01, 0x0B03},   {0x0B3C, 0x0B3C},
      {0x0B3E, 0x0B44},   {0x0B47, 0x0B48},   {0x0B4B, 0x0B4D},   {0x0B55, 0x0B57},
      {0x0B62, 0x0B63},   {0x0B82, 0x0B82},   {0x0BBE, 0x0BC2},   {0x0BC6, 0x0BC8},
      {0x0BCA, 0x0BCD},   {0x0BD7, 0x0BD7},   {0x0C00, 0x0C04},   {0x0C3C, 0x0C3C},
      {0x0C3E, 0x0C44},   {0x0C46, 0x0C48},   {0x0C4A, 0x0C4D},   {0x0C55, 0x0C56},
      {0x0C62, 0x0C63},   {0x0C81, 0x0C83},   {0x0CBC, 0x0CBC},   {0x0CBE, 0x0CC4},
      {0x0CC6, 0x0CC8},   {0x0CCA, 0x0CCD},   {0x0CD5, 0x0CD6},   {0x0CE2, 0x0CE3},
      {0x0D00, 0x0D03},   {0x0D3B, 0x0D3C},   {0x0D3E, 0x0D44},   {0x0D46, 0x0D48},
      {0x0D4A, 0x0D4D},   {0x0D57, 0x0D57},   {0x0D62, 0x0D63},   {0x0D81, 0x0D83},
      {0x0DCA, 0x0DCA},   {0x0DCF, 0x0DD4},   {0x0DD6, 0x0DD6},   {0x0DD8, 0x0DDF},
      {0x0DF2, 0x0DF3},   {0x0E31, 0x0E31},   {0x0E34, 0x0E3A},   {0x0E47, 0x0E4E},
      {0x0EB1, 0x0EB1},   {0x0EB4, 0x0EBC},   {0x0EC8, 0x0ECD},   {0x0F18, 0x0F19},
      {0x0F35, 0x0F35},   {0x0F37, 0x0F37},   {0x0F39, 0x0F39},   {0x0F3E, 0x0F3F},
      {0x0F71, 0x0F84},   {0x0F86, 0x0F87},   {0x0F8D, 0x0F97},   {0x0F99, 0x0FBC},
      {0x0FC6, 0x0FC6},   {0x102B, 0x103E},   {0x1056, 0x1059},   {0x105E, 0x1060},
      {0x1062, 0x1064},   {0x1067, 0x106D},   {0x1071, 0x1074},   {0x1082, 0x108D},
      {0x108F, 0x108F},   {0x109A, 0x109D},   {0x135D, 0x135F},   {0x1712, 0x1715},
      {0x1732, 0x1734},   {0x1752, 0x1753},   {0x1772, 0x1773},   {0x17B4, 0x17D3},
      {0x17DD, 0x17DD},   {0x180B, 0x180D},   {0x180F, 0x180F},   {0x1885, 0x1886},
      {0x18A9, 0x18A9},   {0x1920, 0x192B},   {0x1930, 0x193B},   {0x1A17, 0x1A1B},
      {0x1A55, 0x1A5E},   {0x1A60, 0x1A7C},   {0x1A7F, 0x1A7F},   {0x1AB0, 0x1ACE},
      {0x1B00, 0x1B04},   {0x1B34, 0x1B44},   {0x1B6B, 0x1B73},   {0x1B80, 0x1B82},
      {0x1BA1, 0x1BAD},   {0x1BE6, 0x1BF3},   {0x1C24, 0x1C37},   {0x1CD0, 0x1CD2},
      {0x1CD4, 0x1CE8},   {0x1CED, 0x1CED},   {0x1CF4, 0x1CF4},   {0x1CF7, 0x1CF9},
      {0x1DC0, 0x1DFF},   {0x20D0, 0x20F0},   {0x2CEF, 0x2CF1},   {0x2D7F, 0x2D7F},
      {0x2DE0, 0x2DFF},   {0x302A, 0x302F},   {0x3099, 0x309A},   {0xA66F, 0xA672},
      {0xA674, 0xA67D},   {0xA69E, 0xA69F},   {0xA6F0, 0xA6F1},   {0xA802, 0xA802},
      {0xA806, 0xA806},   {0xA80B, 0xA80B},   {0xA823, 0xA827},   {0xA82C, 0xA82C},
      {0xA880, 0xA881},   {0xA8B4, 0xA8C5},   {0xA8E0, 0xA8F1},   {0xA8FF, 0xA8FF},
      {0xA926, 0xA92D},   {0xA947, 0xA953},   {0xA980, 0xA983},   {0xA9B3, 0xA9C0},
      {0xA9E5, 0xA9E5},   {0xAA29, 0xAA36},   {0xAA43, 0xAA43},   {0xAA4C, 0xAA4D},
      {0xAA7B, 0xAA7D},   {0xAAB0, 0xAAB0},   {0xAAB2, 0xAAB4},   {0xAAB7, 0xAAB8},
      {0xAABE, 0xAABF},   {0xAAC1, 0xAAC1},   {0xAAEB, 0xAAEF},   {0xAAF5, 0xAAF6},
      {0xABE3, 0xABEA},   {0xABEC, 0xABED},   {0xFB1E, 0xFB1E},   {0xFE00, 0xFE0F},
      {0xFE20, 0xFE2F},   {0x101FD, 0x101FD}, {0x102E0, 0x102E0}, {0x10376, 0x1037A},
      {0x10A01, 0x10A03}, {0x10A05, 0x10A06}, {0x10A0C, 0x10A0F}, {0x10A38, 0x10A3A},
      {0x10A3F, 0x10A3F}, {0x10AE5, 0x10AE6}, {0x10D24, 0x10D27}, {0x10EAB, 0x10EAC},
      {0x10F46, 0x10F50}, {0x10F82, 0x10F85}, {0x11000, 0x11002}, {0x11038, 0x11046},
      {0x11070, 0x11070}, {0x11073, 0x11074}, {0x1107F, 0x11082}, {0x110B0, 0x110BA},
      {0x110C2, 0x110C2}, {0x11100, 0x11102}, {0x11127, 0x11134}, {0x11145, 0x11146},
      {0x11173, 0x11173}, {0x11180, 0x11182}, {0x111B3, 0x111C0}, {0x111C9, 0x111CC},
      {0x111CE, 0x111CF}, {0x1122C, 0x11237}, {0x1123E, 0x1123E}, {0x112DF, 0x112EA},
      {0x11300, 0x11303}, {0x1133B, 0x1133C}, {0x1133E, 0x11344}, {0x11347, 0x11348},
      {0x1134B, 0x1134D}, {0x11357, 0x11357}, {0x11362, 0x11363}, {0x11366, 0x1136C},
      {0x11370, 0x11374}, {0x11435, 0x11446}, {0x1145E, 0x1145E}, {0x114B0, 0x114C3},
      {0x115AF, 0x115B5}, {0x115B8, 0x115C0}, {0x115DC, 0x115DD}, {0x11630, 0x11640},
      {0x116AB, 0x116B7}, {0x1171D, 0x1172B}, {0x1182C, 0x1183A}, {0x11930, 0x11935},
      {0x11937, 0x11938}, {0x1193B, 0x1193E}, {0x11940, 0x11940}, {0x11942, 0x11943},
      {0x119D1, 0x119D7}, {0x119DA, 0x119E0}, {0x119E4, 0x119E4}, {0x11A01, 0x11A0A},
      {0x11A33, 0x11A39}, {0x11A3B, 0x11A3E}, {0x11A47, 0x11A47}, {0x11A51, 0x11A5B},
      {0x11A8A, 0x11A99}, {0x11C2F, 0x11C36}, {0x11C38, 0x11C3F}, {0x11C92, 0x11CA7},
      {0x11CA9, 0x11CB6}, {0x11D31, 0x11D36}, {0x11D3A, 0x11D3A}, {0x11D3C, 0x11D3D},
      {0x11D3F, 0x11D45}, {0x11D47, 0x11D47}, {0x11D8A, 0x11D8E}, {0x11D90, 0x11D91},
      {0x11D93, 0x11D97}, {0x11EF3, 0x11EF6}, {0x16AF0, 0x16AF4}, {0x16B30, 0x16B36},
      {0x16F4F, 0x16F4F}, {0x16F51, 0x16F87}, {0x16F8F, 0x16F92}, {0x16FE4, 0x16FE4},
      {0x16FF0, 0x16FF1}, {0x1BC9D, 0x1BC9E}, {0x1CF00, 0x1CF2D}, {0x1CF30, 0x1CF46},
      {0x1D165, 0x1D169}, {0x1D16D, 0x1D172}, {0x1D17B, 0x1D182}, {0x1D185, 0x1D18B},
      {0x1D1AA, 0x1D1AD}, {0x1D242, 0x1D244}, {0x1DA00, 0x1DA36}, {0x1DA3B, 0x1DA6C},
      {0x1DA75, 0x1DA75}, {0x1DA84, 0x1DA84}, {0x1DA9B, 0x1DA9F}, {0x1DAA1, 0x1DAAF},
      {0x1E000, 0x1E006}, {0x1E008, 0x1E018}, {0x1E01B, 0x1E021}, {0x1E023, 0x1E024},
      {0x1E026, 0x1E02A}, {0x1E130, 0x1E136}, {0x1E2AE, 0x1E2AE}, {0x1E2EC, 0x1E2EF},
      {0x1E8D0, 0x1E8D6}, {0x1E944, 0x1E94A}, {0xE0100, 0xE01EF},
  };
  return InCodePointRanges(c, kRanges);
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
