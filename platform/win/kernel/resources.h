// resources.h — the resources of a module: registration, lookup, strings and version information.
//
// Resources are compiled into a module by the resource compiler (platform/rc) and registered at
// load time for the module's HMODULE (module.h) with RegisterModuleResources. They are keyed by
// (module, type, name, language); type and name are each a 16-bit id (MAKEINTRESOURCEW) or a text,
// texts comparing case-insensitively (ASCII). Resource bytes are read-only and stay valid while
// the module that registered them is loaded. Byte layouts are the platform's: RT_STRING blocks of
// 16 counted UTF-16 strings, DLGTEMPLATEEX dialogs, menu templates and accelerator tables (read
// them with templates.h), VS_VERSIONINFO for RT_VERSION, raw file bytes for images and RCDATA.
//
// Failures return null / 0 / FALSE and set the thread's last error (last_error.h):
// ERROR_RESOURCE_TYPE_NOT_FOUND, ERROR_RESOURCE_NAME_NOT_FOUND, ERROR_INVALID_HANDLE,
// ERROR_INVALID_PARAMETER, ERROR_RESOURCE_DATA_NOT_FOUND.
#pragma once
#include <cstddef>

#include "platform/base/windef.h"

// Predefined resource types.
inline LPCWSTR const RT_CURSOR = MAKEINTRESOURCEW(1);
inline LPCWSTR const RT_BITMAP = MAKEINTRESOURCEW(2);
inline LPCWSTR const RT_ICON = MAKEINTRESOURCEW(3);
inline LPCWSTR const RT_MENU = MAKEINTRESOURCEW(4);
inline LPCWSTR const RT_DIALOG = MAKEINTRESOURCEW(5);
inline LPCWSTR const RT_STRING = MAKEINTRESOURCEW(6);
inline LPCWSTR const RT_ACCELERATOR = MAKEINTRESOURCEW(9);
inline LPCWSTR const RT_RCDATA = MAKEINTRESOURCEW(10);
inline LPCWSTR const RT_GROUP_CURSOR = MAKEINTRESOURCEW(12);
inline LPCWSTR const RT_GROUP_ICON = MAKEINTRESOURCEW(14);
inline LPCWSTR const RT_VERSION = MAKEINTRESOURCEW(16);
// Image files named in the script as PNG or SVG are stored under these type names.
inline constexpr const WCHAR* RT_PNG_NAME = u"PNG";
inline constexpr const WCHAR* RT_SVG_NAME = u"SVG";

inline constexpr WORD RT_CURSOR_ID = 1, RT_BITMAP_ID = 2, RT_ICON_ID = 3, RT_MENU_ID = 4,
                      RT_DIALOG_ID = 5, RT_STRING_ID = 6, RT_ACCELERATOR_ID = 9, RT_RCDATA_ID = 10,
                      RT_GROUP_CURSOR_ID = 12, RT_GROUP_ICON_ID = 14, RT_VERSION_ID = 16;

// Language ids.
inline constexpr WORD LANG_NEUTRAL = 0x00, LANG_GERMAN = 0x07, LANG_ENGLISH = 0x09,
                      LANG_SPANISH = 0x0A, LANG_FRENCH = 0x0C, LANG_JAPANESE = 0x11;
inline constexpr WORD SUBLANG_NEUTRAL = 0x00, SUBLANG_DEFAULT = 0x01, SUBLANG_SYS_DEFAULT = 0x02,
                      SUBLANG_ENGLISH_US = 0x01, SUBLANG_ENGLISH_UK = 0x02;
constexpr LANGID MAKELANGID(WORD primary, WORD sub) {
  return static_cast<LANGID>((sub << 10) | primary);
}
constexpr WORD PRIMARYLANGID(LANGID lang) { return static_cast<WORD>(lang & 0x3FF); }
constexpr WORD SUBLANGID(LANGID lang) { return static_cast<WORD>(lang >> 10); }
// The language of resources the script declares no LANGUAGE for.
inline constexpr LANGID kDefaultResourceLanguage = 0x0409;

// One resource as the generated code hands it over. `type` and `name` are MAKEINTRESOURCEW ids or
// NUL-terminated texts; all pointers must outlive the registration.
struct ResourceItem {
  LPCWSTR type;
  LPCWSTR name;
  LANGID language;
  const BYTE* data;
  DWORD size;
};

// Adds `count` items to the resource table of `module` (several calls add up; a later item with
// the same key as an earlier one hides it). FALSE with ERROR_INVALID_PARAMETER for a null module
// or null items with a non-zero count.
BOOL RegisterModuleResources(HMODULE module, const ResourceItem* items, std::size_t count);
// Removes the items registered by the call that passed `items` (called when a module unloads).
void UnregisterModuleResources(HMODULE module, const ResourceItem* items);

// The language FindResourceW prefers after neutral resources (default 0x0409). Process-wide;
// tests may change it.
LANGID GetSystemDefaultLangID();
void SetSystemDefaultLangID(LANGID language);
// The user-interface language (default 0x0409); FindResourceExW callers pass it explicitly.
LANGID GetUserDefaultUILanguage();
void SetUserDefaultUILanguage(LANGID language);

// Finds (name, type) in `module` (null: the executable): a neutral-language resource, else one in
// GetSystemDefaultLangID(), else one in 0x0409, else the first registered in any language.
HRSRC FindResourceW(HMODULE module, LPCWSTR name, LPCWSTR type);
// Finds (type, name) in `module` in `language`: that exact language, else a neutral one, else any.
// A language whose primary id is LANG_NEUTRAL asks for no particular language (FindResourceW's
// order).
HRSRC FindResourceExW(HMODULE module, LPCWSTR type, LPCWSTR name, LANGID language);
// The bytes of a found resource as a handle that LockResource turns into a pointer; null for a
// null resource.
HGLOBAL LoadResource(HMODULE module, HRSRC resource);
LPVOID LockResource(HGLOBAL loaded);
// Size in bytes of a found resource; 0 for a null resource.
DWORD SizeofResource(HMODULE module, HRSRC resource);
// The language of a found resource (0 for a null resource).
LANGID GetResourceLanguage(HRSRC resource);

// String `id` of `module` (null: the executable), from RT_STRING block id / 16 + 1 found with
// FindResourceW. With cchBufferMax > 0: copies at most cchBufferMax - 1 units plus NUL into
// `buffer` and returns the units copied (0 and an empty buffer for a missing or empty string).
// With cchBufferMax == 0: stores in *(LPCWSTR*)buffer a read-only pointer to the text inside the
// resource (not NUL-terminated) and returns its full length (0 and a null pointer when missing).
// A null buffer gives 0 with ERROR_INVALID_PARAMETER.
int LoadStringW(HMODULE module, UINT id, LPWSTR buffer, int cchBufferMax);
// As LoadStringW, but looks in `language` first (FindResourceExW) and uses FindResourceW's choice
// when the block is missing there or the entry is missing or empty in it.
int LoadStringLangW(HMODULE module, UINT id, LANGID language, LPWSTR buffer, int cchBufferMax);
// The counted text of entry id & 15 in an RT_STRING block of `size` bytes: pointer and length, or
// null when the entry lies outside the block or is empty. Safe on damaged blocks.
LPCWSTR FindStringInBlock(const void* block, DWORD size, UINT id, int* length);

// Version information (the RT_VERSION resource with id 1, a VS_VERSIONINFO tree).
struct VS_FIXEDFILEINFO {
  DWORD dwSignature;  // 0xFEEF04BD
  DWORD dwStrucVersion;
  DWORD dwFileVersionMS;
  DWORD dwFileVersionLS;
  DWORD dwProductVersionMS;
  DWORD dwProductVersionLS;
  DWORD dwFileFlagsMask;
  DWORD dwFileFlags;
  DWORD dwFileOS;
  DWORD dwFileType;
  DWORD dwFileSubtype;
  DWORD dwFileDateMS;
  DWORD dwFileDateLS;
};
inline constexpr DWORD VS_FFI_SIGNATURE = 0xFEEF04BD;

// `file` names a loaded module (as GetModuleHandleW accepts it). Size of its version block, 0 when
// the module is not loaded (ERROR_MOD_NOT_FOUND) or has no version resource
// (ERROR_RESOURCE_TYPE_NOT_FOUND). *handle (may be null) is set to 0.
DWORD GetFileVersionInfoSizeW(LPCWSTR file, DWORD* handle);
// Copies at most `size` bytes of the version block into `data`; FALSE as above.
BOOL GetFileVersionInfoW(LPCWSTR file, DWORD handle, DWORD size, LPVOID data);
// Reads a value of a version block (`block` as GetFileVersionInfoW filled it, or the bytes of the
// resource itself): "\" gives the VS_FIXEDFILEINFO (length in bytes), "\VarFileInfo\Translation"
// the (language, code page) WORD pairs (bytes), "\StringFileInfo\040904b0\FileVersion" a NUL-
// terminated text (length in characters including the NUL). Keys compare case-insensitively.
// FALSE when the path is not in the block; the block's own lengths are checked, so a damaged block
// gives FALSE, never a read outside it.
BOOL VerQueryValueW(LPCVOID block, LPCWSTR subBlock, LPVOID* buffer, UINT* length);
