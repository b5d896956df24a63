/*
 * Hands the module's class objects, commands and tests to the host in one pass: linked lists are
 * walked node by node, while the table's entries are functions that do their own registering. The
 * provider, message factory and test registry are looked up here, and a missing factory or
 * registry skips only its own entries.
 */
#include "hostclient/class_registration.h"

#include "hostclient/host_services.h"

namespace {
// The provider is passed on unchecked, so these functions also run, with null, when the host gives
// no provider.
void RunStep(std::span<const ClassRegistrationFn> functions, IKivServiceProvider* provider) {
  for (ClassRegistrationFn registerClasses : functions) registerClasses(provider);
}
}  // namespace

HRESULT RegisterModuleClasses(IUnknown* host, const ModuleRegistrationTable& table) {
  if (host == nullptr) return E_FAIL;
  try {
    IKivServiceProvider* provider = GetHostServiceProvider();
    if (provider != nullptr) {
      for (KivClassObjectListNode* node = CalculationClassObjectList(); node != nullptr;
           node = node->NextClassObject())
        provider->RegisterClassObject(node->PrimaryInterface());
    }
    RunStep(table.documentClasses, provider);
    RunStep(table.viewClasses, provider);
    RunStep(table.eventDrawClasses, provider);
    for (Qor::LinkedClassObject* node = CommandClassObjectList(); node != nullptr;
         node = node->NextClassObject()) {
      if (IMessageFactory* factory = GetMessageFactory())
        factory->RegisterClassObject(0, node->MessageClassObject());
    }
    if (UnitTestClassObjectList() != nullptr) {
      IUnitTestRegistry* registry = GetUnitTestRegistry();
      for (UnitTestClassObjBase* node = UnitTestClassObjectList(); node != nullptr;
           node = node->NextClassObject()) {
        // The test object is created only when there is a registry to receive it.
        if (registry != nullptr) registry->AddTest(node->CreateTest());
      }
    }
    return S_OK;
  } catch (const XQor& e) {
    return e.Code();
  } catch (...) {
    return E_FAIL;
  }
}
