// The built module's registration: every class object, in the order module_init names them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/kiv_host.h"

namespace {

std::u16string Wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }

TEST(ModuleRegistration, RegistersEveryClassObjectInItsOrder) {
  Kiv::Host& host = Kiv::Host::Instance();
  const size_t classesBefore = host.RegisteredClasses().size();
  const size_t commandsBefore = host.RegisteredCommands().size();
  const size_t testsBefore = host.RegisteredTests().size();
  ASSERT_EQ(host.LoadAndRegisterModule(Wide(CARDYX_MODULE_PATH)), S_OK);

  // The calculation classes last-constructed first (PvaCalc first, PSineFit last, the parameter
  // channel's settings class right before its calculation class), the nine view classes, then
  // the loop-event and end-diastolic-event draw classes.
  const char16_t* const expected[] = {
      u"PvaCalc",
      u"Cardyx PVA Parameter Selector",
      u"Cardyx Parameter Selector",
      u"PVMaxDet",
      u"PVEdpDet",
      u"PVEcgEdpDet",
      u"CardyxAnalyzer",
      u"CardyxSettings",
      u"Cardyx",
      u"PSineFit",
      u"Cardyx Hemodynamics TableView",
      u"Loop View",
      u"Cardyx PRSW GraphView",
      u"Cardyx dP/dt Max versus EDV GraphView",
      u"Cardyx Saline Calibration GraphView",
      u"Cardyx PVA EDV View",
      u"Cardyx PVA ESP View",
      u"Cardyx Cuvette Calibration View",
      u"Cardyx Workflow",
      u"DeVudaEventDrawClass",
      u"DeVudaEventDrawClass",
  };
  std::vector<std::u16string> names;
  for (size_t i = classesBefore; i < host.RegisteredClasses().size(); ++i)
    names.push_back(host.RegisteredClasses()[i].name);
  ASSERT_EQ(names, std::vector<std::u16string>(std::begin(expected), std::end(expected)));
  // The two draw classes: loop events (type number 0), then end-diastolic events (1).
  const auto& classes = host.RegisteredClasses();
  EXPECT_EQ(classes[classes.size() - 2].typeId & 0xFFFF, 0);
  EXPECT_EQ(classes[classes.size() - 1].typeId & 0xFFFF, 1);
  // No scriptable commands and no built-in tests yet.
  EXPECT_EQ(host.RegisteredCommands().size(), commandsBefore);
  EXPECT_EQ(host.RegisteredTests().size(), testsBefore);
}

}  // namespace
