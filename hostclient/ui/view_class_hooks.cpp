// Announces the registration of the view classes and the event-draw classes for their steps of
// DllRegisterClassObjects, and points the window utilities at the host's main window. Kept apart
// from view_classes.cpp so that only the module (which links every object of this library) does
// this, not every program that uses the classes.
#include "foundation/ui/window_utils.h"
#include "hostclient/host_services.h"
#include "hostclient/startup_lists.h"
#include "hostclient/ui/view_classes.h"

namespace {
ClassRegistrationHook viewHook{ClassRegistrationStep::kViewClasses, &RegisterModuleViewClasses};
ClassRegistrationHook drawHook{ClassRegistrationStep::kEventDrawClasses,
                               &RegisterModuleEventDrawClasses};

// The host application's main window, or null (no host, or the host has none).
HWND HostMainWindow() {
  try {
    HWND window = nullptr;
    if (IHostAppServices* app = GetHostAppServices()) app->GetMainWindow(&window);
    return window;
  } catch (...) {
    return nullptr;
  }
}

[[maybe_unused]] const bool hooksPushed = [] {
  PushClassRegistrationHook(&viewHook);
  PushClassRegistrationHook(&drawHook);
  SetMainWindowQuery(&HostMainWindow);
  return true;
}();
}  // namespace
