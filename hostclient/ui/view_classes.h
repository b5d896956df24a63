// view_classes.h — the nine view classes the module registers.
//
// Registration (from DllRegisterClassObjects, after the document class): the nine view classes in
// the order of ModuleViewClasses(), each a KivOwlDocViewClass with its title (a string-table text
// loaded once, product placeholders replaced), the host's view category, flags 1 and its class
// name, keeping the module's resource module. The host keeps the objects; the module keeps no
// pointer to them. (The event-draw classes that follow them are the analysis's:
// analysis/event_draw_classes.h.)
#pragma once
#include "hostclient/kiv_interfaces.h"

struct ModuleViewClassRow {
  WORD typeNumber;  // view type id = GetCardyxIdBase() + typeNumber
  const char16_t* className;
  UINT titleId;  // string-table id of the title
  bool registersRegressionCopy;
};

// The nine rows in registration order.
const ModuleViewClassRow* ModuleViewClasses();
inline constexpr int kModuleViewClassCount = 9;

// Creates and registers the nine view classes (provider may be null: nothing happens).
void RegisterModuleViewClasses(IKivServiceProvider* provider);
