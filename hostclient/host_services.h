// host_services.h — cached accessors of the host framework's services, and the framework start-up
// that the module performs itself when it runs outside the host.
//
// Every accessor obtains its interface on first use, keeps the raw pointer (without a reference)
// for the life of the process and hands the same pointer to every later caller, on any thread. The
// first call creates the accessor's own critical section; the fast path is one pointer read.
//
// Class-object accessors ask CoGetClassObject (the process class table, platform/com/
// class_table.h); when that fails they run EnsureHubStarted and ask once more. Numbered-service accessors ask the root
// service provider (GetHostServiceProvider) and do not retry. A failed lookup returns null and is
// retried on the next call.
#pragma once
#include "foundation/xqor.h"
#include "hostclient/kiv_interfaces.h"

// Thrown when the framework library's class object cannot be obtained or registered; carries the
// failing HRESULT (an XQor with that code).
class XHResult : public XQor {
 public:
  explicit XHResult(HRESULT code) : XQor(code) {}
};

// Class-object accessors (CLSID_KivFrameWork unless stated).
IKivServiceProvider* GetHostServiceProvider();
IIdRegistry* GetIdRegistry();
IMessageHub* GetHubClassObject();
IObserverService* GetObserverServiceClass();
IMessageFactory* GetMessageFactory();
IHostAppServices* GetHostAppServices();    // CLSID_KivHostAppServices
IUnitTestRegistry* GetUnitTestRegistry();  // CLSID_KivUnitTestRegistry

// Numbered-service accessors.
IMessageService* GetHostMessageService();  // 0x80000007
IKivMenuService* GetHostMenuService();     // 0x80000013
IUnitsService* GetUnitsService();          // (index of KivUnitsGUID) << 16

// Forgets every cached service pointer (the accessors above and the other cached accessors of the
// module), so that the next call asks the class table or the root again. For a process whose host
// goes away while the module stays (a test that made and destroys a host of its own); the module
// itself never calls it. Not to be called while another thread uses an accessor.
void ForgetHostServices();

// Makes the framework class object obtainable. Returns at once when it already is; otherwise,
// once per process, initialises OLE (any result but S_OK, S_FALSE included, throws XQor with that
// result, and the step is tried again on the next call) and loads the framework library
// (LoadHubDll). Both are undone at unload.
void EnsureHubStarted();

// Loads the framework library "Kiv.dll" (on Linux "libKiv.so") from the directory of the running
// executable and registers its class object for CLSID_KivFrameWork. A missing library or missing
// "DllGetClassObject" export shows "Trell failed to load <path>" captioned "Trell load failed" and
// ends the process with exit code -1. DllGetClassObject or the registration failing throws
// XHResult.
void LoadHubDll();

// The framework library's file name on this platform and the path LoadHubDll uses for it.
inline constexpr const WCHAR* kHubDllName = u"libKiv.so";

// The start-up failure report (a message box with no owner and an OK button). The default writes
// "<caption>: <text>" to standard error and shows the message box through the window seam
// (window_seams.h; nothing is shown where the window side is not loaded); another reporter may be
// set for tests.
using HubLoadFailureReporter = void (*)(const WCHAR* text, const WCHAR* caption);
void SetHubLoadFailureReporter(HubLoadFailureReporter reporter);
