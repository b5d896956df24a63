// format_message.h — the system's message texts for HRESULTs and Win32 error numbers.
//
// FormatMessageW with FORMAT_MESSAGE_FROM_SYSTEM looks `messageId` up in the system message table
// (the HRESULTs and Win32 errors this system meets; see format_message.cpp). Texts are one sentence
// ending in ".\r\n", as the platform's are. FORMAT_MESSAGE_FROM_STRING copies `source` (a
// NUL-terminated text) instead. Inserts are never expanded (FORMAT_MESSAGE_IGNORE_INSERTS is
// assumed). With FORMAT_MESSAGE_ALLOCATE_BUFFER, `buffer` is really an LPWSTR* that receives a
// LocalAlloc block the caller frees with LocalFree; otherwise at most size - 1 units and a NUL are
// written. Returns the text's length in units without the NUL, or 0 with the last error set:
// ERROR_MR_MID_NOT_FOUND (unknown id), ERROR_INSUFFICIENT_BUFFER, ERROR_INVALID_PARAMETER.
// The language id is accepted and ignored (the texts are US English).
#pragma once
#include "platform/base/windef.h"

inline constexpr DWORD FORMAT_MESSAGE_ALLOCATE_BUFFER = 0x00000100;
inline constexpr DWORD FORMAT_MESSAGE_IGNORE_INSERTS = 0x00000200;
inline constexpr DWORD FORMAT_MESSAGE_FROM_STRING = 0x00000400;
inline constexpr DWORD FORMAT_MESSAGE_FROM_HMODULE = 0x00000800;
inline constexpr DWORD FORMAT_MESSAGE_FROM_SYSTEM = 0x00001000;
inline constexpr DWORD FORMAT_MESSAGE_ARGUMENT_ARRAY = 0x00002000;
inline constexpr DWORD FORMAT_MESSAGE_MAX_WIDTH_MASK = 0x000000FF;
inline constexpr DWORD ERROR_MR_MID_NOT_FOUND = 317;

constexpr DWORD MAKELANGID_NEUTRAL_DEFAULT = 0x0400;  // LANG_NEUTRAL, SUBLANG_DEFAULT

DWORD FormatMessageW(DWORD flags, LPCVOID source, DWORD messageId, DWORD languageId, LPWSTR buffer,
                     DWORD size, void* arguments);
