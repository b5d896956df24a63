// module.h — module handles over the dynamic loader.
//
// An HMODULE names one loaded ELF object (the executable or a shared object): it is the address of
// the object's loader record, so every way of reaching one object (LoadLibraryW, GetModuleHandleW,
// an address inside it) gives the same handle, and the handle can key per-module data such as the
// resource table. A handle stays valid while its object is loaded.
//
// Failures return null / FALSE / 0 and set the thread's last error (last_error.h):
// ERROR_MOD_NOT_FOUND, ERROR_PROC_NOT_FOUND, ERROR_INVALID_HANDLE, ERROR_INSUFFICIENT_BUFFER.
#pragma once
#include "platform/base/windef.h"

using FARPROC = void (*)();

// LoadLibraryExW flags accepted (and ignored beyond what is stated).
inline constexpr DWORD DONT_RESOLVE_DLL_REFERENCES = 0x00000001;
inline constexpr DWORD LOAD_LIBRARY_AS_DATAFILE = 0x00000002;
inline constexpr DWORD LOAD_WITH_ALTERED_SEARCH_PATH = 0x00000008;

// Loads the shared object at `path` (UTF-16, converted to UTF-8; a path without '/' is searched the
// loader's way) with immediate binding, running its static initialisers on first load. Each
// successful call adds one reference that FreeLibrary removes. Null path: null,
// ERROR_INVALID_PARAMETER.
HMODULE LoadLibraryW(LPCWSTR path);
// As LoadLibraryW; `file` must be null; `flags` are accepted and otherwise ignored.
HMODULE LoadLibraryExW(LPCWSTR path, HANDLE file, DWORD flags);
// Removes one reference taken by LoadLibraryW(Ex); the object is unloaded (static destructors run)
// when no reference remains. FALSE with ERROR_INVALID_HANDLE for a handle that holds no reference.
BOOL FreeLibrary(HMODULE module);

// Address of the exported function or variable `name` of `module` (null module: the executable).
// Ordinals (names below 0x10000) are not supported: null with ERROR_PROC_NOT_FOUND.
FARPROC GetProcAddress(HMODULE module, LPCSTR name);

// Null name: the executable. Otherwise the loaded object whose path or file name equals `name`
// (file names compare case-sensitively, as Linux file names do); no reference is added. Null with
// ERROR_MOD_NOT_FOUND when no loaded object matches.
HMODULE GetModuleHandleW(LPCWSTR name);

// Writes the full path of `module` (null: the executable) as UTF-16 into `buffer` and returns its
// length without the NUL. When the path needs `size` units or more it is cut to size - 1 units plus
// NUL, the result is `size`, and the last error is ERROR_INSUFFICIENT_BUFFER. Unknown module: 0.
DWORD GetModuleFileNameW(HMODULE module, LPWSTR buffer, DWORD size);

// The module that contains `address` (code or data), or null when no loaded object does.
HMODULE GetModuleHandleFromAddress(const void* address);

namespace module_detail {
// One per translation unit (internal linkage), so its address lies in whichever object the unit
// is linked into.
[[maybe_unused]] static const char kThisModuleAnchor = 0;
}  // namespace module_detail

// The HMODULE of the executable or shared object that the calling code is linked into: in
// libcardyx.so the module itself, in a test executable linking the libraries statically the
// executable.
[[maybe_unused]] static inline HMODULE ThisModuleHandle() {
  return GetModuleHandleFromAddress(&module_detail::kThisModuleAnchor);
}
