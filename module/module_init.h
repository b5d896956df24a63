// module_init.h — the module's start-up in one place: every class object, in registration order.
//
// InitializeModule runs once per process, from the module's load (module_entry.cpp) before the
// process attach, and again harmlessly from anywhere later (it does its work once). It
//  - installs the window side's seams and hooks (hostclient/ui/ui_seams.h: message box, screen
//    depth, the resource module's attach and detach; the main-window query of the window
//    utilities; the document's picture maker, module/document_pictures.h), so that the attach
//    that follows creates the resource module;
//  - fills the start-up lists of hostclient/startup_lists.h: the calculation class objects, the
//    scriptable-command class objects, the setting-model and step-page class objects and the
//    built-in test classes, each list in the order DllRegisterClassObjects walks it.
// ModuleRegistrations() gives registration (hostclient/class_registration.h) the registration
// functions of the document class, the view classes and the event-draw classes.
#pragma once
#include "hostclient/startup_lists.h"

namespace ModuleInit {
void InitializeModule();
const ModuleRegistrationTable& ModuleRegistrations();
}  // namespace ModuleInit
