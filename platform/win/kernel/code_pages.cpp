// code_pages.cpp — the code-page conversions: UTF-8 through the platform codec (utf.h), and
// Windows-1252.
#include "platform/win/kernel/code_pages.h"

#include <string>

#include "platform/base/utf.h"
#include "platform/base/winerror.h"
#include "platform/win/kernel/last_error.h"

namespace {

// The 1252 code page differs from Latin-1 only in 0x80..0x9F; undefined codes map to themselves.
constexpr char16_t k1252High[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// The system page numbers are aliases of UTF-8. Both conversion functions ask here, so a page
// added to this test changes the two directions together.
bool IsUtf8Page(UINT cp) {
  return cp == CP_ACP || cp == CP_OEMCP || cp == CP_THREAD_ACP || cp == CP_UTF8;
}

// Counts the units up to and including the terminator, so "abc" gives 4. The scan has no other
// bound, so the source must be terminated.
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
  // A null destination is accepted when its size is 0, which is the measuring call. An empty
  // source is refused rather than answered with 0, the value that stands for failure.
  if (source == nullptr || sourceBytes == 0 || sourceBytes < -1 || destUnits < 0 ||
      (destUnits > 0 && dest == nullptr)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const std::size_t n =
      sourceBytes == -1 ? MeasureTerminated(source) : static_cast<std::size_t>(sourceBytes);
  // Plain char may be signed, which would make bytes from 0x80 up negative. The unsigned view
  // keeps the range test and the table index correct.
  const auto* bytes = reinterpret_cast<const unsigned char*>(source);
  std::u16string wide;
  if (IsUtf8Page(codePage)) {
    // The decoder has to run first, since it fills the output even when it reports bad input. The
    // flag only decides whether that report becomes an error.
    if (!DecodeUtf8(std::string_view(source, n), wide) && (flags & MB_ERR_INVALID_CHARS) != 0) {
      SetLastError(ERROR_NO_UNICODE_TRANSLATION);
      return 0;
    }
  } else if (codePage == 1252) {
    // Byte 0x80 takes table entry 0 and becomes U+20AC, while 0xE9 lies outside the table's range
    // and becomes U+00E9.
    for (std::size_t i = 0; i < n; ++i)
      wide.push_back(bytes[i] >= 0x80 && bytes[i] < 0xA0 ? k1252High[bytes[i] - 0x80]
                                                         : static_cast<char16_t>(bytes[i]));
  } else {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (destUnits == 0) return static_cast<int>(wide.size());
  // The whole result is built before this check, so a destination that is too small is left
  // untouched instead of being partly filled.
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
  // Cleared only after the argument checks, so a call they refuse leaves the caller's flag as it
  // was.
  if (usedDefaultChar) *usedDefaultChar = FALSE;
  if (IsUtf8Page(codePage)) {
    if (!EncodeUtf8(std::u16string_view(source, n), narrow) &&
        (flags & WC_ERR_INVALID_CHARS) != 0) {
      SetLastError(ERROR_NO_UNICODE_TRANSLATION);
      return 0;
    }
  } else if (codePage == 1252) {
    const char fallback = defaultChar ? defaultChar[0] : '?';
    for (std::size_t i = 0; i < n; ++i) {
      char16_t c = source[i];
      int code = -1;
      // U+0080 to U+009F are left to the table search, because most of those bytes mean something
      // else in 1252. U+20AC is found at entry 0 and gives 0x80.
      if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) code = c;
      for (int k = 0; k < 32 && code < 0; ++k)
        if (k1252High[k] == c) code = 0x80 + k;
      // The loop works on single UTF-16 units, so a surrogate pair produces two default
      // characters.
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
