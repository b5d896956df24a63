/*
 * Wraps the host's command, menu, property, progress, message box and clipboard services behind
 * plain functions. A missing service yields a null object or a default answer instead of an error.
 * Functions with an out pointer release what it holds before they ask the host, so on entry it
 * must be null or own a reference. The shorter menu command functions all pass through
 * CreateMenuCommand. Some services are kept in static slots, while the progress factory is fetched
 * and released on each call.
 */
#include "hostclient/host_commands.h"

#include "hostclient/cached_service.h"
#include "hostclient/data_pad_interfaces.h"
#include "hostclient/runtime_ids.h"
#include "platform/win/kernel/module.h"

using namespace hostclient_detail;

namespace {
template <class I>
void ReleaseOut(I** out) {
  // Clearing after the release means that an early return leaves null, not a pointer to a released
  // object.
  if (*out != nullptr) (*out)->Release();
  *out = nullptr;
}

IKivCommandRegistrarService* GetRegistrarService() {
  static ServiceSlot<IKivCommandRegistrarService> slot;
  return NumberedServiceAccessor(slot, KIV_SERVICE_COMMAND_REGISTRAR,
                                 IID_IKivCommandRegistrarService);
}

DWORD ProgressFactoryNumber() {
  // Worked out on the first call and kept, so later progress requests reuse the number.
  static const DWORD number = RunTimeIdOf<KivRunTimeIdGUID, 16>();
  return number;
}
}  // namespace

void GetViewCommandRegistrar(KivCommandRegistrarPair* pair, REFGUID guid,
                             IKivCommandHandler* handler, IUnknown* classObject) {
  if (pair == nullptr) return;
  // The pair is reset before the service is looked up, so without a service the caller sees flag 0
  // and no registrar.
  pair->flag = 0;
  ReleaseOut(&pair->registrar);
  try {
    if (IKivCommandRegistrarService* service = GetRegistrarService())
      service->CreateRegistrar(guid, handler, classObject, &pair->registrar);
  } catch (...) {
    pair->registrar = nullptr;
  }
}

void CreateMenuSeparator(IKivCommand** out, LPCWSTR text) {
  if (out == nullptr) return;
  ReleaseOut(out);
  try {
    IKivMenuService* factory = GetHostMenuService();
    if (factory == nullptr) return;
    // A text of exactly "-" moves to the fourth argument with an empty third; "Edit" goes third
    // with an empty fourth. A longer text that merely starts with a dash is treated like "Edit".
    const bool bare = text != nullptr && text[0] == u'-' && text[1] == u'\0';
    factory->CreateMenuEntry(0, 2, bare ? u"" : text, bare ? text : u"", out);
  } catch (...) {
  }
}

void CreateMenuCommand(IKivCommand** out, DWORD number, UINT resourceId, LPCWSTR menuPath,
                       DWORD runTimeId, DWORD option1, DWORD option2, IUnknown* extraOptions,
                       LPCWSTR text1, LPCWSTR text2) {
  if (out == nullptr) return;
  ReleaseOut(out);
  try {
    IKivMenuService* factory = GetHostMenuService();
    if (factory == nullptr) return;
    // The host takes option2 before the two texts and option1 after them, the reverse of this
    // function's parameter order.
    if (FAILED(factory->CreateCommand(number, ThisModuleHandle(), resourceId, menuPath, option2,
                                      text1, text2, option1, 0, 0, out)) ||
        *out == nullptr) {
      ReleaseOut(out);
      return;
    }
    IKivCommand* command = *out;
    // Zero asks for the command's own number as its id. If that cannot be read or is 0 as well,
    // the id set below is 0.
    if (runTimeId == 0) {
      DWORD own = 0;
      if (SUCCEEDED(command->GetCommandNumber(&own)) && own != 0) runTimeId = own;
    }
    const DWORD id = (static_cast<DWORD>(HIWORD(runTimeId)) << 16) | LOWORD(runTimeId);
    command->SetId(id);
    void* raw = nullptr;
    // A command that also answers IKivCommandId2 gets the same id there, so both interfaces agree.
    if (SUCCEEDED(command->QueryInterface(IID_IKivCommandId2, &raw)) && raw != nullptr) {
      static_cast<IKivCommandId2*>(raw)->SetId(0, id);
      static_cast<IKivCommandId2*>(raw)->Release();
    }
    raw = nullptr;
    if (SUCCEEDED(command->QueryInterface(IID_IKivCommandOptions, &raw)) && raw != nullptr) {
      // Called even when extraOptions is null, as it is from the three shorter functions below.
      static_cast<IKivCommandOptions*>(raw)->SetOptionObject(extraOptions);
      static_cast<IKivCommandOptions*>(raw)->Release();
    }
  } catch (...) {
  }
}

void CreateMenuCommandWithOptions(IKivCommand** out, DWORD number, UINT resourceId,
                                  LPCWSTR menuPath, DWORD option1, DWORD option2, LPCWSTR text1,
                                  LPCWSTR text2) {
  CreateMenuCommand(out, number, resourceId, menuPath, 0, option1, option2, nullptr, text1, text2);
}

// Number and run-time id are both 0, so the id is whatever number the created command reports.
void CreateMenuCommandNoId(IKivCommand** out, UINT resourceId, LPCWSTR menuPath) {
  CreateMenuCommand(out, 0, resourceId, menuPath, 0, 2, 0, nullptr, u"", u"");
}

void CreateMenuCommandDefault(IKivCommand** out, DWORD number, UINT resourceId) {
  CreateMenuCommand(out, number, resourceId, u"", 0, 2, 0, nullptr, u"", u"");
}

// Exceptions from the lookup end here as null, so the two property functions below need only a
// null test.
IPropertyService* GetHostPropertyService() {
  static ServiceSlot<IPropertyService> slot;
  try {
    return NumberedServiceAccessor(slot, KIV_SERVICE_PROPERTIES, IID_IPropertyService);
  } catch (...) {
    return nullptr;
  }
}

void OpenHostPropertyHandle(IUnknown** out, DWORD propertyId, DWORD key1, DWORD key2) {
  if (out == nullptr) return;
  ReleaseOut(out);
  if (IPropertyService* service = GetHostPropertyService())
    service->OpenHandle(propertyId, key1, key2, 0, out);
}

void GetHostPropertyObject(IUnknown** out, DWORD propertyId, ULONGLONG key) {
  if (out == nullptr) return;
  ReleaseOut(out);
  if (IPropertyService* service = GetHostPropertyService()) {
    void* raw = nullptr;
    // The key travels as two halves, low first: 0x0000000500000007 is passed as 7, then 5. The
    // reference received goes to the caller.
    if (SUCCEEDED(service->GetPropertyObject(propertyId, static_cast<DWORD>(key),
                                             static_cast<DWORD>(key >> 32), IID_IKivPropertyObject,
                                             &raw)))
      *out = static_cast<IUnknown*>(raw);
  }
}

// The fourth parameter is unnamed and unused; the last text is the one that reaches the factory
// after `text`.
void CreateHostProgress(IProgress** out, LPCWSTR title, LPCWSTR text, LPCWSTR, LPCWSTR text2) {
  if (out == nullptr) return;
  ReleaseOut(out);
  try {
    IKivServiceProvider* provider = GetHostServiceProvider();
    if (provider == nullptr) return;
    void* raw = nullptr;
    if (FAILED(provider->GetService(ProgressFactoryNumber(), IID_IProgressFactory, &raw)) ||
        raw == nullptr)
      return;
    auto* factory = static_cast<IProgressFactory*>(raw);
    factory->CreateProgress(1, title, text, text2, 1, out);
    factory->Release();
  } catch (...) {
    ReleaseOut(out);
  }
}

LONG ShowHostMessageBox(DWORD code, LPCWSTR text, LPCWSTR caption, DWORD code2, DWORD helpValue,
                        LONG_PTR owner) {
  try {
    IHostAppServices* services = GetHostAppServices();
    if (services == nullptr) return 1;
    // Preset because the call's status is not examined: if the host writes no result, the answer
    // is 1, the same as without a host.
    LONG result = 1;
    services->ShowMessageBox(code, text, caption, kHostMessageBoxStyle, helpValue, &result, code2,
                             0, owner);
    return result;
  } catch (...) {
    return 1;
  }
}

// When the watch is missing or its lookup throws, this returns quietly and the caller's copy can
// go on.
void NotifyHostBeforeClipboardCopy() {
  static ServiceSlot<IHostClipboardWatch> slot;
  IHostClipboardWatch* watch = nullptr;
  try {
    watch = NumberedServiceAccessor(slot, kHostClipboardWatchService, IID_IHostClipboardWatch);
  } catch (...) {
    return;
  }
  if (watch != nullptr) watch->BeforeClipboardCopy(0);
}
