// code_pages.cpp — UTF-8 and Windows-1252 conversions to and from UTF-16.
#include "platform/win/kernel/code_pages.h"

#include <string>

#include "platform/base/winerror.h"
#include "platform/win/kernel/last_error.h"

namespace {

// The 1252 code page differs from Latin-1 only in 0x80..0x9F; undefined codes map to themselves.
constexpr char16_t k1252High[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

bool IsUtf8Page(UINT cp) {
  return cp == CP_ACP || cp == CP_OEMCP || cp == CP_THREAD_ACP || cp == CP_UTF8;
}

// Decodes UTF-8; returns false on invalid input when strict.
bool DecodeUtf8(const unsigned char* s, std::size_t n, bool strict, std::u16string& out) {
  std::size_t i = 0;
  while (i < n) {
    unsigned c = s[i];
    if (c < 0x80) {
      out.push_back(static_cast<char16_t>(c));
      ++i;
      continue;
    }
    int extra = 0;
    char32_t cp = 0;
    char32_t minimum = 0;
    if ((c & 0xE0) == 0xC0) {
      extra = 1, cp = c & 0x1F, minimum = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
      extra = 2, cp = c & 0x0F, minimum = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
      extra = 3, cp = c & 0x07, minimum = 0x10000;
    } else {
      extra = -1;
    }
    // The lead byte and all its continuation bytes must lie inside the source.
    bool ok = extra > 0 && i + static_cast<std::size_t>(extra) < n;
    if (ok) {
      for (int k = 1; k <= extra; ++k) {
        unsigned cc = s[i + k];
        if ((cc & 0xC0) != 0x80) {
          ok = false;
          break;
        }
        cp = (cp << 6) | (cc & 0x3F);
      }
    }
    if (ok && (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) ok = false;
    if (!ok) {
      if (strict) return false;
      out.push_back(u'\uFFFD');
      ++i;
      continue;
    }
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
    i += static_cast<std::size_t>(extra) + 1;
  }
  return true;
}

bool EncodeUtf8(const char16_t* s, std::size_t n, bool strict, std::string& out) {
  for (std::size_t i = 0; i < n; ++i) {
    char32_t cp = s[i];
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      if (strict) return false;
      cp = 0xFFFD;  // a lone surrogate
    }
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
  return true;
}

template <typename C>
std::size_t MeasureTerminated(const C* s) {
  std::size_t n = 0;
  while (s[n] != 0) ++n;
  return n + 1;  // the NUL is converted too
}

}  // namespace

UINT GetACP() { return CP_UTF8; }

int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR source, int sourceBytes, LPWSTR dest,
                        int destUnits) {
  if (source == nullptr || sourceBytes == 0 || sourceBytes < -1 || destUnits < 0 ||
      (destUnits > 0 && dest == nullptr)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const std::size_t n =
      sourceBytes == -1 ? MeasureTerminated(source) : static_cast<std::size_t>(sourceBytes);
  const auto* bytes = reinterpret_cast<const unsigned char*>(source);
  std::u16string wide;
  if (IsUtf8Page(codePage)) {
    if (!DecodeUtf8(bytes, n, (flags & MB_ERR_INVALID_CHARS) != 0, wide)) {
      SetLastError(ERROR_NO_UNICODE_TRANSLATION);
      return 0;
    }
  } else if (codePage == 1252) {
    for (std::size_t i = 0; i < n; ++i)
      wide.push_back(bytes[i] >= 0x80 && bytes[i] < 0xA0 ? k1252High[bytes[i] - 0x80]
                                                         : static_cast<char16_t>(bytes[i]));
  } else {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (destUnits == 0) return static_cast<int>(wide.size());
  if (wide.size() > static_cast<std::size_t>(destUnits)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  wide.copy(dest, wide.size());
  return static_cast<int>(wide.size());
}

int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR source, int sourceUnits, LPSTR dest,
                        int destBytes, LPCSTR defaultChar, BOOL* usedDefaultChar) {
  if (source == nullptr || sourceUnits == 0 || sourceUnits < -1 || destBytes < 0 ||
      (destBytes > 0 && dest == nullptr)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const std::size_t n =
      sourceUnits == -1 ? MeasureTerminated(source) : static_cast<std::size_t>(sourceUnits);
  std::string narrow;
  if (usedDefaultChar) *usedDefaultChar = FALSE;
  if (IsUtf8Page(codePage)) {
    if (!EncodeUtf8(source, n, (flags & WC_ERR_INVALID_CHARS) != 0, narrow)) {
      SetLastError(ERROR_NO_UNICODE_TRANSLATION);
      return 0;
    }
  } else if (codePage == 1252) {
    const char fallback = defaultChar ? defaultChar[0] : '?';
    for (std::size_t i = 0; i < n; ++i) {
      char16_t c = source[i];
      int code = -1;
      if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) code = c;
      for (int k = 0; k < 32 && code < 0; ++k)
        if (k1252High[k] == c) code = 0x80 + k;
      if (code < 0) {
        code = static_cast<unsigned char>(fallback);
        if (usedDefaultChar) *usedDefaultChar = TRUE;
      }
      narrow.push_back(static_cast<char>(code));
    }
  } else {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (destBytes == 0) return static_cast<int>(narrow.size());
  if (narrow.size() > static_cast<std::size_t>(destBytes)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  narrow.copy(dest, narrow.size());
  return static_cast<int>(narrow.size());
}

std::string Utf16ToUtf8(std::u16string_view text) {
  std::string out;
  EncodeUtf8(text.data(), text.size(), false, out);
  return out;
}

std::u16string Utf8ToUtf16(std::string_view text) {
  std::u16string out;
  DecodeUtf8(reinterpret_cast<const unsigned char*>(text.data()), text.size(), false, out);
  return out;
}
