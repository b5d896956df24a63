/*
 * Caches raw pointers to the host framework's services and, when the framework class cannot be
 * obtained, starts OLE and loads the framework library itself. A class-object accessor tries the
 * class table, runs EnsureHubStarted on failure and asks once more. EnsureHubStarted works through
 * two steps, OLE and then LoadHubDll, and records them in one HubStartup object whose destructor
 * undoes them. The service slots link themselves into one list as they are constructed, and
 * ForgetHostServices walks that list to empty them.
 */
#include "hostclient/host_services.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>

#include "hostclient/cached_service.h"
#include "hostclient/runtime_ids.h"
#include "hostclient/window_seams.h"
#include "platform/base/utf.h"
#include "platform/com/class_table.h"
#include "platform/com/co_init.h"
#include "platform/win/kernel/code_pages.h"
#include "platform/win/kernel/module.h"
#include "platform/win/kernel/sync.h"

namespace {
using namespace hostclient_detail;

// Double-checked lookup: a filled slot is returned without locking, and an empty one is filled
// under the slot's own critical section, so threads racing on first use make one lookup between
// them. A failure leaves the slot empty, which is what makes the next call try again.
template <class I>
I* ClassObjectAccessor(ServiceSlot<I>& slot, REFCLSID clsid, REFIID iid) {
  LPCRITICAL_SECTION cs = slot.lock.Get();
  // The acquire load pairs with the release store below, so a thread that sees the pointer also
  // sees the object behind it as the storing thread left it.
  if (I* p = slot.pointer.load(std::memory_order_acquire)) return p;
  CriticalSectionGuard guard(cs);
  if (slot.pointer.load(std::memory_order_relaxed) == nullptr) {
    void* out = nullptr;
    HRESULT hr = CoGetClassObject(clsid, CLSCTX_ALL, nullptr, iid, &out);
    if (FAILED(hr)) {
      out = nullptr;
      // Runs with the slot's lock held. It may throw XQor or XHResult, which passes through the
      // accessor to its caller with the slot still empty.
      EnsureHubStarted();
      hr = CoGetClassObject(clsid, CLSCTX_ALL, nullptr, iid, &out);
    }
    if (SUCCEEDED(hr) && out != nullptr) {
      I* p = static_cast<I*>(out);
      p->Release();  // the cache holds no reference
      slot.pointer.store(p, std::memory_order_release);
    }
  }
  return slot.pointer.load(std::memory_order_acquire);
}

// Framework start-up state, undone at unload in reverse order of arrangement.
struct HubStartup {
  std::mutex lock;
  bool oleDone = false;
  bool loadDone = false;
  HMODULE library = nullptr;
  DWORD cookie = 0;
  // The registration is revoked before the library is freed, because the class table would
  // otherwise point into unloaded code. OLE goes last, as it was started first.
  ~HubStartup() {
    if (loadDone) {
      if (cookie != 0) CoRevokeClassObject(cookie);
      if (library != nullptr) FreeLibrary(library);
    }
    if (oleDone) OleUninitialize();
  }
};
HubStartup& Startup() {
  static HubStartup startup;
  return startup;
}

void DefaultHubLoadFailureReporter(const WCHAR* text, const WCHAR* caption) {
  std::fprintf(stderr, "%s: %s\n", Utf16ToUtf8(caption).c_str(), Utf16ToUtf8(text).c_str());
  WindowSeams::ShowMessageBox(text, caption);
}
std::atomic<HubLoadFailureReporter> g_hubLoadFailureReporter{&DefaultHubLoadFailureReporter};

using DllGetClassObjectFn = HRESULT (*)(REFCLSID, REFIID, void**);

}  // namespace

namespace {
std::mutex g_slotListLock;
hostclient_detail::ServiceSlotBase* g_slotList = nullptr;
}  // namespace

// Pushes the new slot on the front of the list. A function-local slot is constructed on the first
// call of its accessor, so an accessor that has not been used has nothing in the list to forget.
hostclient_detail::ServiceSlotBase::ServiceSlotBase() {
  std::lock_guard<std::mutex> guard(g_slotListLock);
  next_ = g_slotList;
  g_slotList = this;
}

void ForgetHostServices() {
  std::lock_guard<std::mutex> guard(g_slotListLock);
  for (hostclient_detail::ServiceSlotBase* slot = g_slotList; slot != nullptr;
       slot = slot->NextSlot())
    slot->Forget();
}

void SetHubLoadFailureReporter(HubLoadFailureReporter reporter) {
  // A null reporter restores the default, so LoadHubDll can call the stored pointer without
  // testing it.
  g_hubLoadFailureReporter.store(reporter != nullptr ? reporter : &DefaultHubLoadFailureReporter);
}

IKivServiceProvider* GetHostServiceProvider() {
  static ServiceSlot<IKivServiceProvider> slot;
  return ClassObjectAccessor(slot, CLSID_KivFrameWork, IID_IKivServiceProvider);
}
IIdRegistry* GetIdRegistry() {
  static ServiceSlot<IIdRegistry> slot;
  return ClassObjectAccessor(slot, CLSID_KivFrameWork, IID_IIdRegistry);
}
IMessageHub* GetHubClassObject() {
  static ServiceSlot<IMessageHub> slot;
  return ClassObjectAccessor(slot, CLSID_KivFrameWork, IID_IMessageHub);
}
IObserverService* GetObserverServiceClass() {
  static ServiceSlot<IObserverService> slot;
  return ClassObjectAccessor(slot, CLSID_KivFrameWork, IID_IObserverService);
}
IMessageFactory* GetMessageFactory() {
  static ServiceSlot<IMessageFactory> slot;
  return ClassObjectAccessor(slot, CLSID_KivFrameWork, IID_IMessageFactory);
}
IHostAppServices* GetHostAppServices() {
  static ServiceSlot<IHostAppServices> slot;
  return ClassObjectAccessor(slot, CLSID_KivHostAppServices, IID_IHostAppServices);
}
IUnitTestRegistry* GetUnitTestRegistry() {
  static ServiceSlot<IUnitTestRegistry> slot;
  return ClassObjectAccessor(slot, CLSID_KivUnitTestRegistry, IID_IUnitTestRegistry);
}

IMessageService* GetHostMessageService() {
  static ServiceSlot<IMessageService> slot;
  return NumberedServiceAccessor(slot, KIV_SERVICE_MESSAGES, IID_IMessageService);
}
IKivMenuService* GetHostMenuService() {
  static ServiceSlot<IKivMenuService> slot;
  return NumberedServiceAccessor(slot, KIV_SERVICE_MENUS, IID_IKivMenuService);
}
IUnitsService* GetUnitsService() {
  static ServiceSlot<IUnitsService> slot;
  // This early read skips working out the run-time id, an argument that would otherwise be
  // evaluated on every call.
  if (IUnitsService* p = slot.pointer.load(std::memory_order_acquire)) return p;
  return NumberedServiceAccessor(slot, RunTimeIdOf<KivUnitsGUID, 0>(), IID_IUnitsService);
}

void EnsureHubStarted() {
  void* probe = nullptr;
  if (SUCCEEDED(CoGetClassObject(CLSID_KivFrameWork, CLSCTX_ALL, nullptr, IID_IUnknown, &probe)) &&
      probe != nullptr) {
    static_cast<IUnknown*>(probe)->Release();
    return;
  }
  HubStartup& startup = Startup();
  // A thread that waited here finds the flags already set and repeats neither step.
  std::lock_guard<std::mutex> guard(startup.lock);
  if (!startup.oleDone) {
    HRESULT hr = OleInitialize(nullptr);
    if (hr != S_OK) {
      if (SUCCEEDED(hr)) OleUninitialize();  // balance the count; the step counts as not done
      throw XQor(hr);
    }
    startup.oleDone = true;
  }
  // The flag is set after LoadHubDll returns, so a throw leaves it false and the next call loads
  // again without repeating the OLE step.
  if (!startup.loadDone) {
    LoadHubDll();
    startup.loadDone = true;
  }
}

void LoadHubDll() {
  HubStartup& startup = Startup();
  // A library is still held here when an earlier attempt loaded it and then threw; it is freed so
  // that its load count does not grow with each retry.
  if (startup.library != nullptr) {
    FreeLibrary(startup.library);
    startup.library = nullptr;
  }
  startup.cookie = 0;

  WCHAR exe[260] = {};
  DWORD n = GetModuleFileNameW(nullptr, exe, 260);
  // A result of 260 means the path was cut to fit the buffer, whose last element is then the
  // terminator; 259 characters are kept.
  std::u16string exePath(exe, n < 260 ? n : 259);
  std::filesystem::path dir = std::filesystem::path(Utf16ToUtf8(exePath)).parent_path();
  std::filesystem::path hub = (dir / Utf16ToUtf8(kHubDllName)).lexically_normal();
  std::u16string hubPath;
  {
    std::string u8 = hub.string();
    // The first conversion measures and the second fills. The length is passed explicitly, so no
    // terminator is counted in the result.
    int m = MultiByteToWideChar(CP_UTF8, 0, u8.c_str(), static_cast<int>(u8.size()), nullptr, 0);
    hubPath.resize(static_cast<size_t>(m > 0 ? m : 0));
    if (m > 0)
      MultiByteToWideChar(CP_UTF8, 0, u8.c_str(), static_cast<int>(u8.size()), hubPath.data(), m);
  }

  HMODULE library = LoadLibraryW(hubPath.c_str());
  FARPROC entry = library != nullptr ? GetProcAddress(library, "DllGetClassObject") : nullptr;
  if (entry == nullptr) {
    std::u16string text = u"Trell failed to load ";
    text += hubPath;
    // The fixed text takes 21 characters, which leaves room for the first 490 of the path.
    if (text.size() > 511) text.resize(511);
    g_hubLoadFailureReporter.load()(text.c_str(), u"Trell load failed");
    // Ends the process without running static destructors, so HubStartup's clean-up does not take
    // place on this path.
    std::_Exit(-1);
  }
  // Stored before the steps that can throw, so that a later attempt can find the library and free
  // it.
  startup.library = library;

  IUnknown* object = nullptr;
  HRESULT hr = reinterpret_cast<DllGetClassObjectFn>(entry)(CLSID_KivFrameWork, IID_IUnknown,
                                                            reinterpret_cast<void**>(&object));
  // Success with a null object is turned into E_FAIL, so the exception does not carry a success
  // code.
  if (FAILED(hr) || object == nullptr) throw XHResult(FAILED(hr) ? hr : E_FAIL);
  DWORD cookie = 0;
  hr = CoRegisterClassObject(CLSID_KivFrameWork, object, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE,
                             &cookie);
  // The class table holds its own reference after a successful registration, so the local one is
  // dropped whether or not the call succeeded.
  object->Release();
  if (FAILED(hr)) throw XHResult(hr);
  startup.cookie = cookie;
}
