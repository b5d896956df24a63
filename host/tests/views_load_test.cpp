// The built module's view classes and event-draw classes as the host sees them after registration:
// names, titles from the module's string table, type ids, and document views made from them.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/host_views.h"
#include "host/kiv_host.h"

namespace {

using RegisterFn = HRESULT (*)(IUnknown*);

std::u16string TakeBstr(BSTR text) {
  std::u16string s = text ? std::u16string(text, SysStringLen(text)) : std::u16string();
  SysFreeString(text);
  return s;
}

TEST(ModuleViews, NineViewClassesThenTwoDrawClassesWithTheirTitles) {
  Kiv::Host& host = Kiv::Host::Instance();
  void* module = dlopen(CARDYX_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(module, nullptr) << dlerror();
  auto entry = reinterpret_cast<RegisterFn>(dlsym(module, "DllRegisterClassObjects"));
  ASSERT_NE(entry, nullptr);
  const size_t before = host.RegisteredClasses().size();
  ASSERT_EQ(entry(host.FrameworkClassObject()), S_OK);

  std::vector<const Kiv::Host::ClassRecord*> views, draws;
  const auto& classes = host.RegisteredClasses();
  for (size_t i = before; i < classes.size(); ++i) {
    if (classes[i].category != nullptr && *classes[i].category == KivViewCategoryGUID)
      views.push_back(&classes[i]);
    if (classes[i].name == u"DeVudaEventDrawClass") draws.push_back(&classes[i]);
  }
  const struct {
    const char16_t* name;
    const char16_t* title;
    WORD number;
  } expected[] = {
      {u"Cardyx Hemodynamics TableView", u"Hemodynamics Table", 2},
      {u"Loop View", u"Loop View", 4},
      {u"Cardyx PRSW GraphView", u"PRSW Plot", 5},
      {u"Cardyx dP/dt Max versus EDV GraphView", u"dP/dt Max vs EDV Plot", 7},
      {u"Cardyx Saline Calibration GraphView", u"Saline Calibration", 8},
      {u"Cardyx PVA EDV View", u"PVA vs EDV Plot", 9},
      {u"Cardyx PVA ESP View", u"PVA vs ESP Plot", 10},
      {u"Cardyx Cuvette Calibration View", u"Cuvette Calibration", 11},
      {u"Cardyx Workflow", u"Cardyx Workflow", 12},
  };
  ASSERT_EQ(views.size(), 9u);
  const WORD documentIndex = host.RegisterGuid(CardyxDocumentGUID);
  for (int i = 0; i < 9; ++i) {
    EXPECT_EQ(views[i]->name, expected[i].name);
    EXPECT_EQ(static_cast<DWORD>(views[i]->typeId), documentIndex * 65536u + expected[i].number);
    void* raw = nullptr;
    ASSERT_EQ(views[i]->object->QueryInterface(IID_IDocViewClass, &raw), S_OK);
    auto* viewClass = static_cast<IDocViewClass*>(raw);
    BSTR title = nullptr;
    viewClass->GetTitle(&title);
    EXPECT_EQ(TakeBstr(title), expected[i].title);

    // A document view before any window: its title is the class title; closing tells the host
    // document and leaves no instance behind once released.
    auto* document = new Kiv::HostViewDocument();
    IDocView2* view = nullptr;
    ASSERT_EQ(viewClass->CreateView(0, static_cast<IHostDocumentViews*>(document), &view), S_OK);
    title = nullptr;
    view->GetTitle(&title);
    EXPECT_EQ(TakeBstr(title), expected[i].title);
    EXPECT_EQ(view->Close(), S_OK);
    EXPECT_EQ(document->Removed().size(), 1u);
    view->Release();
    LONG instances = -1;
    viewClass->GetInstanceCount(0, &instances);
    EXPECT_EQ(instances, 0);
    document->Release();
    viewClass->Release();
  }
  ASSERT_EQ(draws.size(), 2u);
  const WORD drawIndex = host.RegisterGuid(CardyxEventDrawGUID);
  EXPECT_EQ(static_cast<DWORD>(draws[0]->typeId), drawIndex * 65536u + 0);
  EXPECT_EQ(static_cast<DWORD>(draws[1]->typeId), drawIndex * 65536u + 1);
}

}  // namespace
