// class_registration.h — the registration of the module's classes with the host.
//
// RegisterModuleClasses is the body of the exported DllRegisterClassObjects (module/
// module_entry.cpp). Given the host's registration object and the registration table of the
// module's start-up (module/module_init.cpp) it registers, in this order, ignoring each result:
//   1. every calculation class object, walking the calculation list from its head (PvaCalc first,
//      PSineFit last), with the root service provider;
//   2. the document class, 3. the nine view classes, 4. the two event-draw classes (the table's
//      functions of each step, in order, with the root service provider);
//   5. every scriptable command, walking CommandClassObjectList from its head, with the message
//      factory (first argument 0);
//   6. a new object of every built-in test class, walking UnitTestClassObjectList from its head,
//      with the unit-test registry.
// Returns E_FAIL with nothing registered when `host` is null, otherwise S_OK. The module keeps no
// pointer to what it registered and never unregisters it. Exceptions do not leave: an XQor
// gives its code, anything else E_FAIL.
#pragma once
#include "hostclient/startup_lists.h"
#include "platform/com/unknown.h"

HRESULT RegisterModuleClasses(IUnknown* host, const ModuleRegistrationTable& table);
