// The built module loaded into the stand-in host, and into processes without a host.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "host/kiv_host.h"
#include "hostclient/calc_interfaces.h"
#include "hostclient/channel_calc_interfaces.h"
#include "hostclient/recording_interfaces.h"
#include "platform/com/bstr.h"

namespace {

using RegisterFn = HRESULT (*)(IUnknown*);

RegisterFn LoadModuleEntry() {
  void* module = dlopen(CARDYX_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr) return nullptr;
  return reinterpret_cast<RegisterFn>(dlsym(module, "DllRegisterClassObjects"));
}

// The order in which registration hands classes to the host: calculation classes, the document
// class, the view classes, then the event-draw classes.
int RegistrationRank(const Kiv::Host::ClassRecord& c) {
  if (c.category != nullptr && *c.category == KivDocumentCategoryGUID) return 1;
  if (c.category != nullptr && *c.category == KivViewCategoryGUID) return 2;
  if (c.name == u"DeVudaEventDrawClass") return 3;
  return 0;
}

// Tests that load the built module use the process-wide host: the module keeps the services it
// found for the life of the process, as it does inside the real host.
TEST(ModuleLoad, RegistrationRejectsNullThenRegistersInOrder) {
  Kiv::Host& host = Kiv::Host::Instance();
  RegisterFn entry = LoadModuleEntry();
  ASSERT_NE(entry, nullptr) << dlerror();

  size_t classesBefore = host.RegisteredClasses().size();
  size_t commandsBefore = host.RegisteredCommands().size();
  size_t testsBefore = host.RegisteredTests().size();
  // The process-wide host may hold the module already (jobs of other tests loaded it).
  const size_t registrarsBefore = host.Registrars().size();
  EXPECT_EQ(entry(nullptr), E_FAIL);
  EXPECT_EQ(host.RegisteredClasses().size(), classesBefore);
  EXPECT_EQ(host.RegisteredCommands().size(), commandsBefore);
  EXPECT_EQ(host.RegisteredTests().size(), testsBefore);

  EXPECT_EQ(entry(host.FrameworkClassObject()), S_OK);
  const auto& classes = host.RegisteredClasses();
  int previous = 0;
  for (size_t i = classesBefore; i < classes.size(); ++i) {
    int rank = RegistrationRank(classes[i]);
    EXPECT_GE(rank, previous) << "class " << i << " registered out of order";
    previous = rank;
  }
  // The parameter channel's class object and its settings class object are among the
  // calculation classes, their run-time ids one apart.
  const Kiv::Host::ClassRecord* channelCalc = nullptr;
  const Kiv::Host::ClassRecord* channelCalcSettings = nullptr;
  for (size_t i = classesBefore; i < classes.size(); ++i) {
    if (classes[i].name == u"Cardyx") channelCalc = &classes[i];
    if (classes[i].name == u"CardyxSettings") channelCalcSettings = &classes[i];
  }
  ASSERT_NE(channelCalc, nullptr);
  ASSERT_NE(channelCalcSettings, nullptr);
  ASSERT_NE(channelCalc->category, nullptr);
  EXPECT_EQ(*channelCalc->category, CATID_ChannelCalcClasses);
  ASSERT_NE(channelCalcSettings->category, nullptr);
  EXPECT_EQ(*channelCalcSettings->category, CATID_PersistSettingsClasses);
  EXPECT_EQ(channelCalcSettings->typeId, channelCalc->typeId + 1);
  EXPECT_EQ(channelCalc->typeId & 0xFFFF, 0);
  // The module registers at most its thirty commands and five tests.
  EXPECT_LE(host.RegisteredCommands().size() - commandsBefore, 30u);
  EXPECT_LE(host.RegisteredTests().size() - testsBefore, 5u);
  // Registration reached the host's own framework: its root was asked for the root interface.
  EXPECT_GE(host.InterfaceRequests(IID_IKivServiceProvider), 1);
  // The document class installed its 26 menu entries once, with the registrar of its GUID.
  size_t documentRegistrars = 0;
  for (size_t i = registrarsBefore; i < host.Registrars().size(); ++i) {
    const Kiv::CommandRegistrar* registrar = host.Registrars()[i];
    if (registrar->Guid() != CardyxDocumentGUID) continue;
    ++documentRegistrars;
    EXPECT_EQ(registrar->Commands().size(), 26u);
  }
  EXPECT_EQ(documentRegistrars, 1u);
}

struct ProbeResult {
  int exitCode;
  std::string output;
};

ProbeResult RunProbe(const char* path) {
  std::string command = std::string(path) + " 2>&1";
  ProbeResult result{-100, ""};
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return result;
  char buffer[512];
  while (fgets(buffer, sizeof buffer, pipe) != nullptr) result.output += buffer;
  int status = pclose(pipe);
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -200;
  return result;
}

TEST(ModuleLoad, OutsideTheHostTheModuleStartsTheFrameworkLibraryBesideTheExecutable) {
  ProbeResult r = RunProbe(CARDYX_PROBE_PATH);
  EXPECT_EQ(r.exitCode, 0) << r.output;
  EXPECT_NE(r.output.find("registered 0x00000000"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("kiv loaded 1"), std::string::npos) << r.output;
}

TEST(ModuleLoad, WithoutTheFrameworkLibraryTheProcessEndsWithTheLoadFailure) {
  ProbeResult r = RunProbe(CARDYX_PROBE_NOKIV_PATH);
  EXPECT_EQ(r.exitCode, 255) << r.output;  // exit code -1
  std::string probeDir = std::string(CARDYX_PROBE_NOKIV_PATH);
  probeDir = probeDir.substr(0, probeDir.rfind('/'));
  EXPECT_NE(r.output.find("Trell load failed: Trell failed to load " + probeDir + "/libKiv.so"),
            std::string::npos)
      << r.output;
  EXPECT_EQ(r.output.find("registered"), std::string::npos) << r.output;
}

}  // namespace

namespace unit_name_seam {

// The module's calculations report their output unit through the host's units service: the
// module installs that path itself when it loads (a calculation created by the host, as its
// formula engine creates it, answers a unit-name object with the text "?").
TEST(ModuleLoad, ACalculationsOutputUnitComesFromTheHostsUnitsService) {
  Kiv::Host& host = Kiv::Host::Instance();
  if (host.FindClassByName(u"PvaCalc") == nullptr) {
    RegisterFn entry = LoadModuleEntry();
    ASSERT_NE(entry, nullptr) << dlerror();
    ASSERT_EQ(entry(host.FrameworkClassObject()), S_OK);
  }
  for (const char16_t* name : {u"PvaCalc", u"CardyxAnalyzer", u"PVEdpDet"}) {
    IUnknown* object = host.FindClassByName(name);
    ASSERT_NE(object, nullptr);
    ICalcEnumClass2* cls = nullptr;
    ASSERT_EQ(object->QueryInterface(IID_ICalcEnumClass2, reinterpret_cast<void**>(&cls)), S_OK);
    ICalcEnum* calc = nullptr;
    ASSERT_EQ(cls->CreateEnum(nullptr, &calc), S_OK);
    cls->Release();
    IUnknown* unit = nullptr;
    double interval = 0;
    EXPECT_EQ(calc->GetTiming(&interval, &unit), S_OK);
    ASSERT_NE(unit, nullptr) << "no unit name from the host's units service";
    IHostUnits* units = nullptr;
    ASSERT_EQ(unit->QueryInterface(IID_IHostUnits, reinterpret_cast<void**>(&units)), S_OK);
    BSTR text = nullptr;
    EXPECT_EQ(units->GetUnitText(&text), S_OK);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(text)), u"?");
    SysFreeString(text);
    units->Release();
    unit->Release();
    calc->Release();
  }
}

}  // namespace unit_name_seam
