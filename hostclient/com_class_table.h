// com_class_table.h — the process-wide table of registered class objects behind CoGetClassObject.
//
// The module and the host framework library each carry their own copy of the platform code, so a
// table kept in a static of one copy would not be seen by the other. The table therefore lives in
// the framework library (libKiv.so), which exports it as `KivProcessComTable`; every copy finds
// that table at run time (among the loaded objects) and uses it. Until the framework library is
// loaded, a copy uses a table of its own. Once found, the framework's table is kept.
//
// Get(clsid, iid): the registered object queried for `iid` (REGDB_E_CLASSNOTREG when none).
// Register(clsid, object): adds a reference to `object`; the cookie is never 0. Revoke(cookie):
// releases it (E_INVALIDARG for an unknown cookie). All three are thread-safe.
#pragma once
#include <dlfcn.h>
#include <link.h>

#include <atomic>
#include <mutex>
#include <vector>

#include "platform/com/unknown.h"

namespace ComClassTable {

struct Entry {
  CLSID clsid;
  IUnknown* object;
  DWORD cookie;
};

struct Table {
  std::mutex lock;
  std::vector<Entry> entries;
  DWORD nextCookie = 1;
};

// The exported name under which the framework library offers its table.
inline constexpr const char* kAnchorSymbol = "KivProcessComTable";
using AnchorFunction = Table* (*)();

namespace detail {
inline int FindAnchorInObject(dl_phdr_info* info, size_t, void* result) {
  if (info->dlpi_name == nullptr || info->dlpi_name[0] == '\0') return 0;
  void* handle = dlopen(info->dlpi_name, RTLD_LAZY | RTLD_NOLOAD);
  if (handle == nullptr) return 0;
  void* symbol = dlsym(handle, kAnchorSymbol);
  dlclose(handle);
  if (symbol == nullptr) return 0;
  *static_cast<void**>(result) = symbol;
  return 1;
}

inline Table* FindAnchor() {
  void* symbol = dlsym(RTLD_DEFAULT, kAnchorSymbol);
  if (symbol == nullptr) dl_iterate_phdr(&FindAnchorInObject, &symbol);
  if (symbol == nullptr) return nullptr;
  return reinterpret_cast<AnchorFunction>(symbol)();
}
}  // namespace detail

// The table this copy uses: the framework library's once it is loaded, else a local one.
inline Table& ProcessTable() {
  static std::atomic<Table*> anchored{nullptr};
  if (Table* t = anchored.load(std::memory_order_acquire)) return *t;
  if (Table* t = detail::FindAnchor()) {
    anchored.store(t, std::memory_order_release);
    return *t;
  }
  // Never destroyed, like the framework's: registrations are revoked from static destructors.
  static Table* const local = new Table;
  return *local;
}

inline HRESULT Get(Table& table, REFCLSID clsid, REFIID iid, void** out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  IUnknown* object = nullptr;
  {
    std::lock_guard<std::mutex> guard(table.lock);
    for (auto it = table.entries.rbegin(); it != table.entries.rend(); ++it) {
      if (it->clsid == clsid) {
        object = it->object;
        object->AddRef();
        break;
      }
    }
  }
  if (object == nullptr) return REGDB_E_CLASSNOTREG;
  HRESULT hr = object->QueryInterface(iid, out);
  object->Release();
  return hr;
}

inline HRESULT Register(Table& table, REFCLSID clsid, IUnknown* object, DWORD* cookie) {
  if (object == nullptr || cookie == nullptr) return E_INVALIDARG;
  object->AddRef();
  std::lock_guard<std::mutex> guard(table.lock);
  *cookie = table.nextCookie++;
  table.entries.push_back({clsid, object, *cookie});
  return S_OK;
}

inline HRESULT Revoke(Table& table, DWORD cookie) {
  IUnknown* object = nullptr;
  {
    std::lock_guard<std::mutex> guard(table.lock);
    for (auto it = table.entries.begin(); it != table.entries.end(); ++it) {
      if (it->cookie == cookie) {
        object = it->object;
        table.entries.erase(it);
        break;
      }
    }
  }
  if (object == nullptr) return E_INVALIDARG;
  object->Release();
  return S_OK;
}

inline HRESULT Get(REFCLSID clsid, REFIID iid, void** out) {
  return Get(ProcessTable(), clsid, iid, out);
}
inline HRESULT Register(REFCLSID clsid, IUnknown* object, DWORD* cookie) {
  return Register(ProcessTable(), clsid, object, cookie);
}
inline HRESULT Revoke(DWORD cookie) { return Revoke(ProcessTable(), cookie); }

}  // namespace ComClassTable
