// winerror.h — HRESULT codes and their helpers. The values are the platform's own.
#pragma once
#include "platform/base/windef.h"

constexpr HRESULT MakeHr(std::uint32_t v) { return static_cast<HRESULT>(v); }

inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_NOTIMPL = MakeHr(0x80004001u);
inline constexpr HRESULT E_NOINTERFACE = MakeHr(0x80004002u);
inline constexpr HRESULT E_POINTER = MakeHr(0x80004003u);
inline constexpr HRESULT E_ABORT = MakeHr(0x80004004u);
inline constexpr HRESULT E_FAIL = MakeHr(0x80004005u);
inline constexpr HRESULT E_UNEXPECTED = MakeHr(0x8000FFFFu);
inline constexpr HRESULT E_ACCESSDENIED = MakeHr(0x80070005u);
inline constexpr HRESULT E_HANDLE = MakeHr(0x80070006u);
inline constexpr HRESULT E_OUTOFMEMORY = MakeHr(0x8007000Eu);
inline constexpr HRESULT E_INVALIDARG = MakeHr(0x80070057u);
inline constexpr HRESULT CLASS_E_NOAGGREGATION = MakeHr(0x80040110u);
inline constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = MakeHr(0x80040111u);
inline constexpr HRESULT REGDB_E_CLASSNOTREG = MakeHr(0x80040154u);
inline constexpr HRESULT CO_E_NOTINITIALIZED = MakeHr(0x800401F0u);
inline constexpr HRESULT DISP_E_UNKNOWNINTERFACE = MakeHr(0x80020001u);
inline constexpr HRESULT DISP_E_MEMBERNOTFOUND = MakeHr(0x80020003u);
inline constexpr HRESULT DISP_E_PARAMNOTFOUND = MakeHr(0x80020004u);
inline constexpr HRESULT DISP_E_TYPEMISMATCH = MakeHr(0x80020005u);
inline constexpr HRESULT DISP_E_UNKNOWNNAME = MakeHr(0x80020006u);
inline constexpr HRESULT DISP_E_BADVARTYPE = MakeHr(0x80020008u);
inline constexpr HRESULT DISP_E_EXCEPTION = MakeHr(0x80020009u);
inline constexpr HRESULT DISP_E_OVERFLOW = MakeHr(0x8002000Au);
inline constexpr HRESULT DISP_E_BADINDEX = MakeHr(0x8002000Bu);
inline constexpr HRESULT DISP_E_BADPARAMCOUNT = MakeHr(0x8002000Eu);

constexpr bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
constexpr bool FAILED(HRESULT hr) { return hr < 0; }

// A Win32 error e becomes 0x80070000 | (e & 0xFFFF) when e is positive; zero and negative values
// pass unchanged.
constexpr HRESULT HRESULT_FROM_WIN32(long e) {
  return e > 0 ? MakeHr(0x80070000u | (static_cast<std::uint32_t>(e) & 0xFFFFu))
               : static_cast<HRESULT>(e);
}

// Win32 error numbers used by the stand-ins.
inline constexpr DWORD ERROR_SUCCESS = 0;
inline constexpr DWORD ERROR_FILE_NOT_FOUND = 2;
inline constexpr DWORD ERROR_PATH_NOT_FOUND = 3;
inline constexpr DWORD ERROR_ACCESS_DENIED = 5;
inline constexpr DWORD ERROR_INVALID_HANDLE = 6;
inline constexpr DWORD ERROR_NOT_ENOUGH_MEMORY = 8;
inline constexpr DWORD ERROR_OUTOFMEMORY = 14;
inline constexpr DWORD ERROR_HANDLE_EOF = 38;
inline constexpr DWORD ERROR_FILE_EXISTS = 80;
inline constexpr DWORD ERROR_INVALID_PARAMETER = 87;
inline constexpr DWORD ERROR_INSUFFICIENT_BUFFER = 122;
inline constexpr DWORD ERROR_MOD_NOT_FOUND = 126;
inline constexpr DWORD ERROR_PROC_NOT_FOUND = 127;
inline constexpr DWORD ERROR_ALREADY_EXISTS = 183;
inline constexpr DWORD ERROR_RESOURCE_DATA_NOT_FOUND = 1812;
inline constexpr DWORD ERROR_RESOURCE_TYPE_NOT_FOUND = 1813;
inline constexpr DWORD ERROR_RESOURCE_NAME_NOT_FOUND = 1814;
inline constexpr DWORD ERROR_RESOURCE_LANG_NOT_FOUND = 1815;
