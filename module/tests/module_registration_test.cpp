// The built module's registration: every class object, in the order module_init names them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/qor_string.h"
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
      u"Cardyx Document",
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
  // The thirty scriptable commands, in the order the message factory receives them.
  const WORD expectedCommands[] = {287, 286, 285, 284, 289, 288, 283, 282, 281, 280,
                                   276, 274, 273, 272, 267, 266, 265, 264, 269, 268,
                                   271, 270, 263, 262, 261, 260, 259, 258, 257, 256};
  WORD documentIndex = 0;
  IIdRegistry* registry = nullptr;
  host.FrameworkClassObject()->QueryInterface(IID_IIdRegistry,
                                              reinterpret_cast<void**>(&registry));
  ASSERT_NE(registry, nullptr);
  registry->RegisterGuid(CardyxDocumentGUID, &documentIndex);
  registry->Release();
  std::vector<DWORD> ids;
  for (size_t i = commandsBefore; i < host.RegisteredCommands().size(); ++i) {
    LONG id = 0;
    host.RegisteredCommands()[i]->GetMsgId(0, &id);
    ids.push_back(static_cast<DWORD>(id));
  }
  std::vector<DWORD> expectedIds;
  for (WORD n : expectedCommands) expectedIds.push_back((DWORD{documentIndex} << 16) | n);
  EXPECT_EQ(ids, expectedIds);
  // The five built-in tests, in their order: each names its class in its first case.
  const char16_t* const expectedTests[] = {
      u"Cardyx_TestEdpDetector::EventEnumBounceTest",
      u"Cardyx_TestEdpDetector_ECG::EventEnumBounceTest",
      u"Cardyx_TestEventDetector::EventEnumBounceTest",
      u"Cardyx_TestSelector::EventEnumBounceTest",
      u"Cardyx_TestPVAEvents::EventEnumBounceTest",
  };
  ASSERT_EQ(host.RegisteredTests().size(), testsBefore + 5);
  for (size_t i = 0; i < 5; ++i) {
    IUnitTest* test = host.RegisteredTests()[testsBefore + i];
    ASSERT_EQ(test->InitialiseTests(0, 0), S_OK);
    IQorString* name = nullptr;
    ASSERT_EQ(test->GetTestName(0, &name), S_OK);
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(std::u16string(name->GetText()), expectedTests[i]);
    name->Release();
  }

  // A command without parameters addressed to the module's own "Loop View" by name.
  ASSERT_EQ(host.RegisteredCommands().size(), commandsBefore + 30);
  IMsgIdMessageClassObject* analyze = host.RegisteredCommands()[commandsBefore + 28];
  VARIANT view;
  VariantInit(&view);
  view.vt = VT_BSTR;
  view.bstrVal = SysAllocString(u"LOOP VIEW");
  DISPPARAMS args{&view, nullptr, 1, 0};
  IMessage* message = nullptr;
  ASSERT_EQ(analyze->CreateMessage(0, &args, &message), S_OK);
  VariantClear(&view);
  ULONGLONG target = 0;
  message->GetTarget(&target);
  const Kiv::Host::ClassRecord* loopView = host.FindClassRecordByName(u"Loop View");
  ASSERT_NE(loopView, nullptr);
  EXPECT_EQ(target, (ULONGLONG{1} << 32) | static_cast<DWORD>(loopView->typeId));
  EXPECT_EQ(static_cast<DWORD>(loopView->typeId), (DWORD{documentIndex} << 16) | 4);
  EXPECT_EQ(message->Release(), 0u);
}

}  // namespace
