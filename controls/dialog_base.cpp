/*
 * Loads a dialog template in the wanted UI language before the OWL base object is built from it.
 * The public constructors delegate through Load, whose result carries the parsed template, a found
 * flag and the registered language into the private constructor. A failed load does not throw: the
 * object still exists around an empty template, and Execute and Create refuse to run it.
 */
#include "controls/dialog_base.h"

#include "hostclient/host_services.h"
#include "platform/win/kernel/module.h"
#include "platform/win/kernel/resources.h"
#include "platform/win/kernel/templates.h"

namespace Qor {

struct DialogBase::Loaded {
  owl::TDialogRes res;
  bool found;
  LANGID language;
};

LANGID DialogBase::UiLanguageFor(owl::TWindow* parent) {
  if (parent != nullptr && parent->HWindow != nullptr) {
    if (auto* app = dynamic_cast<owl::TApplication*>(parent->GetModule()))
      return app->GetLanguage();
  }
  // Stays 0, the neutral language, when there are no host services or their call fails.
  LANGID language = 0;
  if (IHostAppServices* services = GetHostAppServices()) {
    if (FAILED(services->GetUiLanguage(&language))) language = 0;
  }
  return language;
}

DialogBase::Loaded DialogBase::Load(owl::TWindow* parent, LPCWSTR resource, owl::TModule* module) {
  // A template given by name has no numeric id, so -1 stands in for it.
  const int id =
      IS_INTRESOURCE(resource) ? static_cast<int>(reinterpret_cast<std::uintptr_t>(resource)) : -1;
  const LANGID language = UiLanguageFor(parent);
  HMODULE instance = module != nullptr ? module->GetHandle() : ThisModuleHandle();
  HRSRC found = FindResourceExW(instance, RT_DIALOG, resource, language);
  if (found != nullptr) {
    const DWORD size = SizeofResource(instance, found);
    HGLOBAL loaded = LoadResource(instance, found);
    const void* bytes = LockResource(loaded);
    sw::DialogTemplate parsed;
    // A resource that is found but empty or unparsable falls through to the same not-found result
    // as a missing one. On success the language is the one the resource is registered in, which
    // can differ from the one requested.
    if (bytes != nullptr && size > 0 && ParseDialogTemplate(bytes, size, &parsed))
      return Loaded{owl::TDialogRes(parsed, id), true, GetResourceLanguage(found)};
  }
  return Loaded{owl::TDialogRes(sw::DialogTemplate{}, id), false, 0};
}

DialogBase::DialogBase(owl::TWindow* parent, const Loaded& loaded, owl::TModule* module)
    : owl::TDialog(parent, loaded.res, module),
      found_(loaded.found),
      templateLanguage_(loaded.language) {}

DialogBase::DialogBase(owl::TWindow* parent, LPCWSTR resource, owl::TModule* module)
    : DialogBase(parent, Load(parent, resource, module), module) {}

DialogBase::DialogBase(owl::TWindow* parent, int resourceId, owl::TModule* module)
    : DialogBase(parent, MAKEINTRESOURCEW(static_cast<std::uintptr_t>(resourceId)), module) {}

int DialogBase::Execute() { return found_ ? owl::TDialog::Execute() : -1; }

bool DialogBase::Create() { return found_ && owl::TDialog::Create(); }

}  // namespace Qor
