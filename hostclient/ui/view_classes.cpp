/*
 * Holds the fixed table of view classes and hands the host's provider one new object per row.
 * Titles are loaded together on first use and reused afterwards, so the module instance set at
 * that moment decides the texts.
 */
#include "hostclient/ui/view_classes.h"

#include "foundation/branded_string.h"
#include "hostclient/module_state.h"
#include "hostclient/ui/doc_view_class.h"
#include "hostclient/ui/resource_module.h"

namespace {
// A row's index also selects its title in TitleOf. Changing the number of rows means changing
// kModuleViewClassCount: a shorter list would still compile and leave zeroed rows.
const ModuleViewClassRow kRows[kModuleViewClassCount] = {
    {2, u"Cardyx Hemodynamics TableView", 109, false},
    {4, u"Loop View", 106, true},
    {5, u"Cardyx PRSW GraphView", 107, true},
    {7, u"Cardyx dP/dt Max versus EDV GraphView", 135, true},
    {8, u"Cardyx Saline Calibration GraphView", 139, true},
    {9, u"Cardyx PVA EDV View", 1087, true},
    {10, u"Cardyx PVA ESP View", 1088, true},
    {11, u"Cardyx Cuvette Calibration View", 141, true},
    {12, u"Cardyx Workflow", 191, false},
};

// The titles, loaded once per process and shared by the classes, views and windows.
const Qor::String& TitleOf(int row) {
  // The array is never freed, so references handed out stay valid for the rest of the process.
  static const Qor::String* titles = [] {
    auto* t = new Qor::String[kModuleViewClassCount];
    for (int i = 0; i < kModuleViewClassCount; ++i)
      t[i] = LoadBrandedString(ModuleState::Instance(), kRows[i].titleId, true);
    return t;
  }();
  return titles[row];
}
}  // namespace

const ModuleViewClassRow* ModuleViewClasses() { return kRows; }

void RegisterModuleViewClasses(IKivServiceProvider* provider) {
  if (provider == nullptr) return;
  for (int i = 0; i < kModuleViewClassCount; ++i) {
    const ModuleViewClassRow& row = kRows[i];
    auto* viewClass =
        new KivOwlDocViewClass(row.typeNumber, TitleOf(i), row.className,
                               row.registersRegressionCopy, nullptr, ModuleState::ResourceModule());
    provider->RegisterClassObject(static_cast<IDocViewClass*>(viewClass));
  }
}
