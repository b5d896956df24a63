// class_registration.h — the registration of the module's classes with the host.
//
// RegisterModuleClasses is the body of the exported DllRegisterClassObjects (module_entry.cpp).
// Given the host's registration object it registers, in this order, and ignoring each result:
//   1. every calculation class object, walking the calculation list from its head (so the last
//      constructed, PvaCalc, comes first and PSineFit last), with the root service provider;
//   2. the document class, 3. the nine view classes, 4. the two event-draw classes (registration
//      hooks announced by the libraries that hold those classes, ClassRegistrationStep);
//   5. every scriptable command, walking CommandClassObjectList from its head, with the message
//      factory (first argument 0);
//   6. the built-in tests (their registration hooks) with the unit-test registry.
// Returns E_FAIL with nothing registered when `host` is null, otherwise S_OK. The module keeps no
// pointer to what it registered and never unregisters it. Exceptions do not leave: an XQor
// gives its code, anything else E_FAIL.
#pragma once
#include "platform/com/unknown.h"

HRESULT RegisterModuleClasses(IUnknown* host);
