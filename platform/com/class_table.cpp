/*
 * Keeps class objects in a mutex-guarded list, each under a CLSID and a cookie, and creates
 * instances through them. Registration takes a reference that the entry owns until its cookie is
 * revoked. A lookup picks the object under the lock with a temporary reference, then queries it
 * once the lock is dropped. Instance creation uses that lookup to get the class factory and
 * releases it after the call.
 */
#include "platform/com/class_table.h"

#include <mutex>
#include <vector>

namespace {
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
Table& ProcessTable() {
  static Table* const table = new Table;  // never destroyed (see the header)
  return *table;
}
}  // namespace

HRESULT CoRegisterClassObject(REFCLSID clsid, IUnknown* object, DWORD /*context*/, DWORD /*flags*/,
                              DWORD* cookie) {
  if (object == nullptr || cookie == nullptr) return E_INVALIDARG;
  object->AddRef();
  Table& table = ProcessTable();
  std::lock_guard<std::mutex> guard(table.lock);
  *cookie = table.nextCookie++;
  table.entries.push_back({clsid, object, *cookie});
  return S_OK;
}

HRESULT CoRevokeClassObject(DWORD cookie) {
  IUnknown* object = nullptr;
  {
    Table& table = ProcessTable();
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
  // Runs after the guard's scope has ended: a final release may run a destructor that calls back
  // into this table, and the mutex is not recursive.
  object->Release();
  return S_OK;
}

HRESULT CoGetClassObject(REFCLSID clsid, DWORD /*context*/, void* /*serverInfo*/, REFIID iid,
                         void** out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  IUnknown* object = nullptr;
  {
    Table& table = ProcessTable();
    std::lock_guard<std::mutex> guard(table.lock);
    // Searched from the back: with cookies 1 and 2 on one CLSID, 2 answers until it is revoked,
    // then 1 again.
    for (auto it = table.entries.rbegin(); it != table.entries.rend(); ++it) {
      if (it->clsid == clsid) {
        object = it->object;
        // Taken under the lock, or a revoke on another thread could drop the last reference before
        // the query below.
        object->AddRef();
        break;
      }
    }
  }
  if (object == nullptr) return REGDB_E_CLASSNOTREG;
  const HRESULT hr = object->QueryInterface(iid, out);
  object->Release();
  return hr;
}

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid, void** out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  IClassFactory* factory = nullptr;
  HRESULT hr = CoGetClassObject(clsid, context, nullptr, IID_IClassFactory,
                                reinterpret_cast<void**>(&factory));
  if (FAILED(hr)) return hr;
  hr = factory->CreateInstance(outer, iid, out);
  factory->Release();
  return hr;
}
