#include "hostclient/class_registration.h"

#include <vector>

#include "hostclient/host_services.h"
#include "hostclient/startup_lists.h"

namespace {
void RunHooks(ClassRegistrationStep step, IKivServiceProvider* provider) {
  std::vector<ClassRegistrationHook*> hooks;
  for (ClassRegistrationHook* h = ClassRegistrationHookList(); h != nullptr; h = h->next)
    if (h->step == step) hooks.push_back(h);
  // The list holds the hooks last-pushed first; run them in the order they were announced.
  for (auto it = hooks.rbegin(); it != hooks.rend(); ++it) (*it)->registerClasses(provider);
}
}  // namespace

HRESULT RegisterModuleClasses(IUnknown* host) {
  if (host == nullptr) return E_FAIL;
  try {
    IKivServiceProvider* provider = GetHostServiceProvider();
    if (provider != nullptr) {
      for (KivClassObjectListNode* node = CalculationClassObjectList(); node != nullptr;
           node = node->NextClassObject())
        provider->RegisterClassObject(node->PrimaryInterface());
    }
    RunHooks(ClassRegistrationStep::kDocumentClass, provider);
    RunHooks(ClassRegistrationStep::kViewClasses, provider);
    RunHooks(ClassRegistrationStep::kEventDrawClasses, provider);
    for (Qor::LinkedClassObject* node = CommandClassObjectList(); node != nullptr;
         node = node->NextClassObject()) {
      if (IMessageFactory* factory = GetMessageFactory())
        factory->RegisterClassObject(0, node->MessageClassObject());
    }
    RunHooks(ClassRegistrationStep::kUnitTests, provider);
    return S_OK;
  } catch (const XQor& e) {
    return e.Code();
  } catch (...) {
    return E_FAIL;
  }
}
