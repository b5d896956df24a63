// module.cpp — module handles over dlopen/dlinfo/dladdr. A handle is the object's link_map.
#include "platform/win/kernel/module.h"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/base/winerror.h"
#include "platform/win/kernel/code_pages.h"
#include "platform/win/kernel/last_error.h"

namespace {

// dlopen handles taken by LoadLibraryW, per module, so that FreeLibrary closes exactly those.
struct LoadedHandles {
  std::mutex mutex;
  // Holds one element per load not yet freed, so the vector's length acts as the module's load
  // count. FreeLibrary erases an entry once its vector is empty.
  std::map<HMODULE, std::vector<void*>> handles;
};
LoadedHandles& Loaded() {
  static LoadedHandles* loaded = new LoadedHandles;  // never destroyed: used during unload
  return *loaded;
}

// The link_map is the loader's own record of the object, so repeated opens of one loaded module
// give the same HMODULE.
HMODULE ModuleOfHandle(void* handle) {
  link_map* map = nullptr;
  if (dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0) return nullptr;
  return reinterpret_cast<HMODULE>(map);
}

// dlopen with a null name yields the main program. Closing it drops only the reference just taken;
// the record stays valid because the executable is never unloaded. The other functions use this
// record as the start of their walk over the loaded modules.
HMODULE ExecutableModule() {
  void* self = dlopen(nullptr, RTLD_NOW);
  HMODULE module = self ? ModuleOfHandle(self) : nullptr;
  if (self) dlclose(self);
  return module;
}

// The loaded object's path; the executable's record has an empty name.
std::string PathOf(HMODULE module) {
  const link_map* map = reinterpret_cast<const link_map*>(module);
  if (map->l_name && map->l_name[0]) return map->l_name;
  char path[4096];
  // readlink writes no terminator, so the string is built from the returned length. A failure
  // gives an empty path.
  ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  return n > 0 ? std::string(path, static_cast<std::size_t>(n)) : std::string();
}

// Compares addresses only and never reads through module, so a stale or arbitrary handle can be
// tested before anything dereferences it.
bool IsLoaded(HMODULE module) {
  HMODULE exe = ExecutableModule();
  if (!exe || !module) return false;
  for (const link_map* map = reinterpret_cast<const link_map*>(exe); map; map = map->l_next) {
    if (reinterpret_cast<HMODULE>(const_cast<link_map*>(map)) == module) return true;
  }
  return false;
}

}  // namespace

HMODULE LoadLibraryExW(LPCWSTR path, HANDLE file, DWORD /*flags*/) {
  if (!path || file) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // RTLD_NOW makes an unresolved symbol fail the load here instead of at a later call. RTLD_LOCAL
  // keeps the module's symbols from resolving references in modules loaded later.
  void* handle = dlopen(Utf16ToUtf8(path).c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  HMODULE module = ModuleOfHandle(handle);
  if (!module) {
    dlclose(handle);
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  // Locked only after dlopen, because loading runs static constructors that may call these
  // functions, and std::mutex is not recursive.
  LoadedHandles& loaded = Loaded();
  std::lock_guard<std::mutex> lock(loaded.mutex);
  loaded.handles[module].push_back(handle);
  return module;
}

HMODULE LoadLibraryW(LPCWSTR path) { return LoadLibraryExW(path, nullptr, 0); }

// Releases one load made through LoadLibraryW or LoadLibraryExW. After two loads of a module, two
// calls succeed and a third fails with ERROR_INVALID_HANDLE, as does a handle that was only looked
// up.
BOOL FreeLibrary(HMODULE module) {
  void* handle = nullptr;
  {
    LoadedHandles& loaded = Loaded();
    std::lock_guard<std::mutex> lock(loaded.mutex);
    auto it = loaded.handles.find(module);
    if (it == loaded.handles.end() || it->second.empty()) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    handle = it->second.back();
    it->second.pop_back();
    if (it->second.empty()) loaded.handles.erase(it);
  }
  // Outside the lock: unloading runs static destructors, which may call back into this file.
  dlclose(handle);
  return TRUE;
}

FARPROC GetProcAddress(HMODULE module, LPCSTR name) {
  // Win32 callers may pass an ordinal below 65536 in place of a name pointer. Such values are
  // rejected before dlsym could read them as an address.
  if (!name || (reinterpret_cast<std::uintptr_t>(name) >> 16) == 0) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  if (!module) module = ExecutableModule();
  if (!IsLoaded(module)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  const link_map* map = reinterpret_cast<const link_map*>(module);
  bool isExe = !(map->l_name && map->l_name[0]);
  // RTLD_NOLOAD only finds an object that is already loaded, so a lookup never brings in a module.
  // The executable has an empty name and must be opened with null.
  void* handle = dlopen(isExe ? nullptr : map->l_name, RTLD_NOW | RTLD_NOLOAD);
  if (!handle) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  void* symbol = dlsym(handle, name);
  // Balances the temporary reference from dlopen; the symbol stays valid as long as the module
  // remains loaded.
  dlclose(handle);
  if (!symbol) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  return reinterpret_cast<FARPROC>(symbol);
}

HMODULE GetModuleHandleW(LPCWSTR name) {
  HMODULE exe = ExecutableModule();
  if (!name) return exe;
  std::string wanted = Utf16ToUtf8(name);
  // Walks the modules in list order and takes the first match, without adding a reference, so the
  // result must not be passed to FreeLibrary on its own account.
  for (link_map* map = reinterpret_cast<link_map*>(exe); map; map = map->l_next) {
    HMODULE module = reinterpret_cast<HMODULE>(map);
    std::string path = PathOf(module);
    if (path.empty()) continue;
    std::size_t slash = path.rfind('/');
    std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    // Either the full path or the bare file name matches, case-sensitively: "/usr/lib/libm.so.6"
    // is found as "libm.so.6".
    if (path == wanted || base == wanted) return module;
  }
  SetLastError(ERROR_MOD_NOT_FOUND);
  return nullptr;
}

DWORD GetModuleFileNameW(HMODULE module, LPWSTR buffer, DWORD size) {
  if (!module) module = ExecutableModule();
  if (!IsLoaded(module)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  if (!buffer || size == 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::u16string path = Utf8ToUtf16(PathOf(module));
  // Equality means there is no room for the NUL. A 6-unit path with size 6 gives five units and a
  // NUL and returns 6; with size 7 it fits and also returns 6. A result equal to size therefore
  // signals truncation.
  if (path.size() >= size) {
    std::memcpy(buffer, path.data(), (size - 1) * sizeof(WCHAR));
    buffer[size - 1] = 0;
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return size;
  }
  std::memcpy(buffer, path.data(), path.size() * sizeof(WCHAR));
  buffer[path.size()] = 0;
  // Clears any older error, so that a caller checking the last error for truncation is not misled.
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(path.size());
}

// Maps an address inside a loaded object, such as one of its functions, to the same link_map
// handle the other calls use. It takes no reference.
HMODULE GetModuleHandleFromAddress(const void* address) {
  Dl_info info;
  link_map* map = nullptr;
  if (!address || !dladdr1(address, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) ||
      !map) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  return reinterpret_cast<HMODULE>(map);
}
