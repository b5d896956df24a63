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
