// dialog_base.h — Qor::DialogBase, the OWL dialog base of the module's modal dialogs: it loads the
// dialog template in the user-interface language before the OWL dialog is built.
//
// Language: the OWL application's language when the parent window belongs to one (its module is
// an owl::TApplication); otherwise the language the host's application services report for the
// user interface; 0 (no preference) when the host is not there. The template is looked up in that
// language, else in a neutral one, else in any registered language (FindResourceExW's order), and
// read with the kernel's template reader. The module is the given one, else this library's own
// (the object it is linked into). Everything else is owl::TDialog's behaviour.
#pragma once
#include "platform/owl/dialog.h"

namespace Qor {

class DialogBase : public owl::TDialog {
 public:
  // `resource` is an id (MAKEINTRESOURCEW) or a name.
  DialogBase(owl::TWindow* parent, LPCWSTR resource, owl::TModule* module = nullptr);
  DialogBase(owl::TWindow* parent, int resourceId, owl::TModule* module = nullptr);

  // -1 / false when the template was not found or does not parse.
  int Execute() override;
  bool Create() override;

  // The language the template was asked for (see above).
  static LANGID UiLanguageFor(owl::TWindow* parent);
  // Whether a template was found, and in which language it was registered.
  bool HasTemplate() const { return found_; }
  LANGID TemplateLanguage() const { return templateLanguage_; }

 private:
  struct Loaded;
  DialogBase(owl::TWindow* parent, const Loaded& loaded, owl::TModule* module);
  static Loaded Load(owl::TWindow* parent, LPCWSTR resource, owl::TModule* module);

  bool found_;
  LANGID templateLanguage_;
};

}  // namespace Qor
