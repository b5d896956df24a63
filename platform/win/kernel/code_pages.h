// code_pages.h — conversion between 8-bit code pages and UTF-16.
//
// Code pages: CP_UTF8 (65001); 1252 (Western European); CP_ACP, CP_OEMCP and CP_THREAD_ACP are
// UTF-8 on this platform (the system's 8-bit text is UTF-8 on Linux). Any other page fails with
// ERROR_INVALID_PARAMETER.
//
// Counts: a source count of -1 means "NUL-terminated, NUL included in the conversion and in the
// result"; otherwise exactly that many units are converted. A destination size of 0 asks for the
// size needed and writes nothing. Results are unit counts (0 on failure, with the thread's last
// error set: ERROR_INSUFFICIENT_BUFFER when the destination is too small, ERROR_INVALID_PARAMETER
// for bad arguments, ERROR_NO_UNICODE_TRANSLATION for invalid input under MB_ERR_INVALID_CHARS or
// WC_ERR_INVALID_CHARS). Without those flags invalid input is replaced as the platform codec
// (platform/base/utf.h) replaces it: U+FFFD for each byte of malformed UTF-8 and each lone
// surrogate. Characters with no 1252
// code become the default character ('?' unless given), and *usedDefaultChar reports it.
#pragma once
#include <string>
#include <string_view>

#include "platform/base/utf.h"  // Utf16ToUtf8, Utf8ToUtf16 at the edges
#include "platform/base/windef.h"

inline constexpr UINT CP_ACP = 0;
inline constexpr UINT CP_OEMCP = 1;
inline constexpr UINT CP_THREAD_ACP = 3;
inline constexpr UINT CP_UTF8 = 65001;
inline constexpr DWORD MB_ERR_INVALID_CHARS = 0x00000008;
inline constexpr DWORD WC_ERR_INVALID_CHARS = 0x00000080;
inline constexpr DWORD ERROR_NO_UNICODE_TRANSLATION = 1113;

int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR source, int sourceBytes, LPWSTR dest,
                        int destUnits);
int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR source, int sourceUnits, LPSTR dest,
                        int destBytes, LPCSTR defaultChar, BOOL* usedDefaultChar);

// The ANSI code page the system reports (GetACP): 65001, since the 8-bit text is UTF-8.
UINT GetACP();
