// shell.h — the shell calls the module makes, recorded and answered from settings: opening a
// document or address (ShellExecuteW), the user's documents folder (SHGetFolderPathW with
// CSIDL_PERSONAL), the shell's stock icons (SHGetStockIconInfo) and the Save dialog
// (GetSaveFileNameW, answered by the scripted driver).
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "platform/base/winerror.h"
#include "platform/com/unknown.h"
#include "platform/win/kernel/file_io.h"  // MAX_PATH
#include "platform/win/user/winuser.h"

inline constexpr int CSIDL_PERSONAL = 0x0005;
inline constexpr int CSIDL_APPDATA = 0x001A;
inline constexpr int CSIDL_PROGRAMS = 0x0002;
inline constexpr int CSIDL_COMMON_PROGRAMS = 0x0017;
inline constexpr int CSIDL_PROGRAM_FILES = 0x0026;
inline constexpr DWORD SHGFP_TYPE_CURRENT = 0;

// Records the call; answers a value above 32 (success) unless a failure was set.
HINSTANCE ShellExecuteW(HWND owner, LPCWSTR verb, LPCWSTR file, LPCWSTR parameters,
                        LPCWSTR directory, int show);
// The configured folder (sw::shell::SetFolderPath; CSIDL_PERSONAL and CSIDL_APPDATA default to
// "/tmp"), at most MAX_PATH units with the NUL; E_INVALIDARG for an unset folder or a null buffer.
HRESULT SHGetFolderPathW(HWND owner, int folder, HANDLE token, DWORD flags, LPWSTR path);

// Stock icons: the warning, information and error pictures (the system icons of the same meaning,
// drawn anew) as small (SM_CXSMICON) or large (SM_CXICON) icons.
enum SHSTOCKICONID { SIID_WARNING = 78, SIID_INFO = 79, SIID_ERROR = 80 };
inline constexpr UINT SHGSI_ICON = 0x000000100, SHGSI_LARGEICON = 0x000000000,
                      SHGSI_SMALLICON = 0x000000001;
struct SHSTOCKICONINFO {
  DWORD cbSize;
  HICON hIcon;
  int iSysImageIndex;
  int iIcon;
  WCHAR szPath[MAX_PATH];
};
// With SHGSI_ICON a new icon the caller destroys (DestroyIcon). E_INVALIDARG for a null info, a
// wrong cbSize or an unknown id. While sw::shell::FailStockIcon is set the call returns that
// code; the icon is still handed out when SHGSI_ICON was asked for, so the caller must destroy it.
HRESULT SHGetStockIconInfo(SHSTOCKICONID id, UINT flags, SHSTOCKICONINFO* info);

inline constexpr DWORD OFN_READONLY = 0x00000001;
inline constexpr DWORD OFN_OVERWRITEPROMPT = 0x00000002;
inline constexpr DWORD OFN_HIDEREADONLY = 0x00000004;
inline constexpr DWORD OFN_NOCHANGEDIR = 0x00000008;
inline constexpr DWORD OFN_PATHMUSTEXIST = 0x00000800;
inline constexpr DWORD OFN_FILEMUSTEXIST = 0x00001000;
inline constexpr DWORD OFN_EXPLORER = 0x00080000;
inline constexpr DWORD OFN_ENABLESIZING = 0x00800000;

struct OPENFILENAMEW {
  DWORD lStructSize;
  HWND hwndOwner;
  HINSTANCE hInstance;
  LPCWSTR lpstrFilter;  // pairs of NUL-terminated texts, ending with an empty one
  LPWSTR lpstrCustomFilter;
  DWORD nMaxCustFilter;
  DWORD nFilterIndex;
  LPWSTR lpstrFile;  // in: initial name; out: the chosen path
  DWORD nMaxFile;
  LPWSTR lpstrFileTitle;
  DWORD nMaxFileTitle;
  LPCWSTR lpstrInitialDir;
  LPCWSTR lpstrTitle;
  DWORD Flags;
  WORD nFileOffset;
  WORD nFileExtension;
  LPCWSTR lpstrDefExt;
  LPARAM lCustData;
  void* lpfnHook;
  LPCWSTR lpTemplateName;
  void* pvReserved;
  DWORD dwReserved;
  DWORD FlagsEx;
};

// Takes the next scripted answer (sw::shell::AnswerSaveDialog); throws
// sw::test::UnexpectedModal without one. A chosen path longer than nMaxFile - 1 fails (FALSE).
BOOL GetSaveFileNameW(OPENFILENAMEW* ofn);

// The shell-link object (CoCreateInstance of CLSID_ShellLink) reads the stand-in's own shortcut
// file: UTF-8 text whose first line is "#shell-link" and whose second line is the target path.
// Load fails for a file that cannot be read; Resolve fails (E_FAIL) for any other content.
inline constexpr CLSID CLSID_ShellLink = {0x00021401, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr IID IID_IShellLinkW = {0x000214F9, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr IID IID_IPersistFile = {0x0000010B, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr DWORD SLGP_SHORTPATH = 0x1;
struct IPersistFile : IUnknown {
  virtual HRESULT GetClassID(CLSID* clsid) = 0;
  virtual HRESULT Load(LPCWSTR file, DWORD mode) = 0;
};
struct IShellLinkW : IUnknown {
  // `find_data` is not filled by the stand-in.
  virtual HRESULT GetPath(LPWSTR file, int max_count, void* find_data, DWORD flags) = 0;
  virtual HRESULT Resolve(HWND owner, DWORD flags) = 0;
};

namespace sw::shell {
struct ShellExecuteRecord {
  HWND owner;
  std::u16string verb, file, parameters, directory;
  int show;
};
const std::vector<ShellExecuteRecord>& ShellExecuteLog();
void FailShellExecute(bool fail);
// Makes SHGetStockIconInfo answer `hr` (S_OK: back to normal).
void FailStockIcon(HRESULT hr);

void SetFolderPath(int folder, std::u16string path);

// The Save dialog: a path (with the filter index chosen) or nullopt for Cancel.
void AnswerSaveDialog(std::optional<std::u16string> path, DWORD filter_index = 1);
struct SaveDialogRecord {
  HWND owner;
  std::vector<std::u16string> filter;  // the filter texts in order (description, pattern, ...)
  DWORD filter_index;
  std::u16string initial_file;
  DWORD max_file;
  std::u16string initial_dir;
  std::u16string title;
  DWORD flags;
  std::u16string default_ext;
  std::optional<std::u16string> answer;
};
const std::vector<SaveDialogRecord>& SaveDialogLog();
void Reset();
}  // namespace sw::shell
