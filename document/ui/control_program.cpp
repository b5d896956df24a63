// control_program.cpp — the control program launcher over the platform's process, window and
// shell calls.
#include "document/ui/control_program.h"

#include <cwctype>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <vector>

#include "document/message_handlers.h"
#include "platform/base/utf.h"
#include "platform/com/class_table.h"
#include "platform/win/kernel/file_io.h"
#include "platform/win/kernel/process.h"
#include "platform/win/user/shell.h"
#include "platform/win/user/winuser.h"

namespace Cardyx {

namespace {

constexpr char16_t kProgramFile[] = u"Orvu.exe";
constexpr char16_t kShortcutFile[] = u"Orvu Vasta Control Interface.lnk";
constexpr char16_t kTitleWord[] = u"orvu";

std::mutex g_cacheLock;
std::u16string g_cachedPath;

char16_t Upper(char16_t c) {
  // Upper-casing of the default locale, within the basic multilingual plane.
  const wint_t u = std::towupper(static_cast<wint_t>(c));
  return u <= 0xFFFF ? static_cast<char16_t>(u) : c;
}

bool EqualNoCase(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Upper(a[i]) != Upper(b[i])) return false;
  return true;
}

bool ContainsNoCase(std::u16string_view text, std::u16string_view word) {
  if (word.size() > text.size()) return false;
  for (size_t i = 0; i + word.size() <= text.size(); ++i)
    if (EqualNoCase(text.substr(i, word.size()), word)) return true;
  return false;
}

// The last component of a path with either separator.
std::u16string_view LastComponent(std::u16string_view path) {
  const size_t slash = path.find_last_of(u"\\/");
  return slash == std::u16string_view::npos ? path : path.substr(slash + 1);
}

std::filesystem::path FsPath(const std::u16string& path) {
  return std::filesystem::path(Utf16ToUtf8(path));
}

// Something exists at the path (any status other than an error or not-found).
bool Exists(const std::u16string& path) {
  if (path.empty()) return false;
  std::error_code ec;
  const auto status = std::filesystem::status(FsPath(path), ec);
  return !ec && status.type() != std::filesystem::file_type::not_found &&
         status.type() != std::filesystem::file_type::none;
}

std::u16string FolderPath(int folder_id) {
  WCHAR buffer[MAX_PATH] = {};
  if (FAILED(SHGetFolderPathW(nullptr, folder_id, nullptr, SHGFP_TYPE_CURRENT, buffer))) return {};
  return std::u16string(buffer);
}

std::u16string Join(std::u16string base, std::u16string_view name) {
  if (!base.empty() && base.back() != u'/' && base.back() != u'\\') base += u'/';
  base += name;
  return base;
}

std::u16string WindowTitle(HWND hwnd) {
  const int length = GetWindowTextLengthW(hwnd);
  if (length <= 0) return {};
  std::u16string title(static_cast<size_t>(length) + 1, u'\0');
  const int copied = GetWindowTextW(hwnd, title.data(), length + 1);
  title.resize(static_cast<size_t>(copied > 0 ? copied : 0));
  return title;
}

}  // namespace

BOOL CollectControlProgramWindows(HWND hwnd, LPARAM list) {
  DWORD process_id = 0;
  GetWindowThreadProcessId(hwnd, &process_id);
  HANDLE process =
      OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_VM_READ, FALSE, process_id);
  if (process == nullptr) return TRUE;
  WCHAR image[520] = {};
  const DWORD length = K32GetProcessImageFileNameW(process, image, 520);
  CloseHandle(process);
  if (length == 0) return TRUE;
  if (EqualNoCase(LastComponent(std::u16string_view(image, length)), kProgramFile))
    reinterpret_cast<std::vector<HWND>*>(list)->push_back(hwnd);
  return TRUE;
}

std::u16string ResolveShortcut(const std::u16string& file) {
  IShellLinkW* link = nullptr;
  if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                              reinterpret_cast<void**>(&link))) ||
      link == nullptr)
    return {};
  std::u16string target;
  IPersistFile* persist = nullptr;
  if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&persist))) &&
      persist != nullptr) {
    if (SUCCEEDED(persist->Load(file.c_str(), 0)) && SUCCEEDED(link->Resolve(nullptr, 0))) {
      WCHAR path[MAX_PATH] = {};
      if (SUCCEEDED(link->GetPath(path, MAX_PATH, nullptr, SLGP_SHORTPATH))) target = path;
    }
    persist->Release();
  }
  link->Release();
  return target;
}

std::u16string FindShortcutInFolder(int folder_id) {
  const std::u16string folder = FolderPath(folder_id);
  if (folder.empty()) return {};
  // A folder that cannot be read is skipped; the walk goes on with the rest of the tree.
  std::error_code ec;
  std::filesystem::recursive_directory_iterator it(
      FsPath(folder), std::filesystem::directory_options::skip_permission_denied, ec);
  if (ec) return {};
  for (const std::filesystem::recursive_directory_iterator end; it != end; it.increment(ec)) {
    if (ec) break;
    const std::u16string name = Utf8ToUtf16(it->path().filename().string());
    if (EqualNoCase(name, kShortcutFile)) return Utf8ToUtf16(it->path().string());
  }
  return {};
}

std::u16string FindOrvuControlSoftwarePath() {
  {
    std::lock_guard<std::mutex> guard(g_cacheLock);
    if (!g_cachedPath.empty()) return g_cachedPath;
  }
  std::u16string candidate = FolderPath(CSIDL_PROGRAM_FILES);
  if (!candidate.empty()) {
    for (std::u16string_view part : {u"Tavrin Instruments", u"Orvu Vasta",
                                     u"Orvu Vasta Control Interface", kProgramFile})
      candidate = Join(std::move(candidate), part);
  }
  std::u16string found;
  if (Exists(candidate)) {
    found = candidate;
  } else {
    std::u16string shortcut = FindShortcutInFolder(CSIDL_PROGRAMS);
    if (!Exists(shortcut)) shortcut = FindShortcutInFolder(CSIDL_COMMON_PROGRAMS);
    if (!Exists(shortcut)) return {};
    found = ResolveShortcut(shortcut);
  }
  std::lock_guard<std::mutex> guard(g_cacheLock);
  g_cachedPath = found;
  return found;
}

bool IsOrvuControlSoftwarePresent() { return Exists(FindOrvuControlSoftwarePath()); }

bool LaunchOrvuControlSoftware() {
  std::vector<HWND> windows;
  EnumWindows(&CollectControlProgramWindows, reinterpret_cast<LPARAM>(&windows));
  for (HWND hwnd : windows) {
    if (ContainsNoCase(WindowTitle(hwnd), kTitleWord)) {
      ShowWindowAsync(hwnd, SW_RESTORE);
      SetForegroundWindow(hwnd);
      return true;
    }
  }
  const std::u16string path = FindOrvuControlSoftwarePath();
  if (!Exists(path)) return false;
  const std::u16string folder = Utf8ToUtf16(FsPath(path).parent_path().string());
  ShellExecuteW(nullptr, nullptr, path.c_str(), nullptr, folder.c_str(), SW_SHOWDEFAULT);
  return true;
}

void InstallControlProgramLauncher() { SetLaunchControlProgramSeam(&LaunchOrvuControlSoftware); }

void ResetControlProgramPathCacheForTest() {
  std::lock_guard<std::mutex> guard(g_cacheLock);
  g_cachedPath.clear();
}

}  // namespace Cardyx
