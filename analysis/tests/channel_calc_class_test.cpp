// Tests of the parameter channel as the host sees it: its two class objects, the calculation
// object aggregating the host's channel-calculation object, applying settings through the host's
// interfaces, and editing settings with a scripted dialog. The host is a small fake registered as
// the process's framework class object.
#include "analysis/channel_calc_class.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/cardyx_data.h"
#include "foundation/bin_stream.h"
#include "foundation/qor_string.h"
#include "foundation/xqor.h"
#include "hostclient/channel_calc_helpers.h"
#include "hostclient/host_services.h"
#include "hostclient/runtime_ids.h"
#include "hostclient/trell_data_child.h"
#include "hostclient/view_interfaces.h"
#include "platform/com/bstr.h"
#include "platform/com/class_table.h"
#include "platform/com/com_object.h"
#include "testsuite/data_document_face.h"
#include "testsuite/results_hosts.h"

namespace {

using Settings = Cardyx::CardyxChannelCalculation::Settings;
using Cardyx::IPersistObject;

// Adds the reference before the pointer is given out, as COM asks of QueryInterface. The argument
// must already be cast to the wanted interface: in a class with several bases each face has its
// own address, and that address is what ends up in the void pointer.
template <class I>
HRESULT Hand(I* face, void** out) {
  face->AddRef();
  *out = face;
  return S_OK;
}

// ---- the fake host ------------------------------------------------------------------------------

// What the fakes record of the module's calls.
struct HostLog {
  int binds = 0;
  // The object pointers in this log are kept without a reference. They serve for comparing
  // addresses and must not be called through, since the object may be gone by then.
  IUnknown* boundClass = nullptr;
  LONG boundChannel = -1;
  IUnknown* boundDocument = nullptr;
  IUnknown* boundEnumerator = nullptr;
  void* enumContext = nullptr;
  bool hadSource = false;
  CalcSourceRef source{};
  DWORD sourceFlags = 0;
  double gain = 0, intercept = 0;
  std::u16string text;
  DWORD textFlags = 0;
  int installs = 0;
  LONG installChannel = -1;
  DWORD installFlags = 0;
  IUnknown* installation = nullptr;
  std::u16string unit;
  ChannelScalingRecord scaling{};
  LONG extentStart = -1, extentEnd = -1;
  // Unlike the fields above, the extent's result and its two values are set by the tests and tell
  // FakeComponent::ComputeExtent what to answer.
  HRESULT extentResult = S_FALSE;
  double extentHigh = 0, extentLow = 0;
  // Another input: set to false, it makes FakeFramework::CreateObject refuse the inner object,
  // which lets a test see a creation that fails halfway.
  bool createInner = true;
};
// Global because the module creates or finds the fakes by itself, so a test has no way to pass
// them a log. The fixture's SetUp puts a fresh one in place, and nothing recorded by one of its
// tests reaches the next.
HostLog g_log;

// Plays the host's part in an aggregation: the calculation object is the outer, and this object
// adds the two host interfaces to it. Bind, SetSource and SetText only record their arguments, so
// the tests can read off what the module asked for.
class FakeInner final : public ComAggregatable, public IHostChannelCalc, public IHostCalculation {
 public:
  explicit FakeInner(IUnknown* outer) : ComAggregatable(outer) {}
  CARDYX_DELEGATING_UNKNOWN
  HRESULT Bind(IUnknown* cls, LONG channel, IUnknown* doc, IUnknown* e) override {
    ++g_log.binds;
    g_log.boundClass = cls;
    g_log.boundChannel = channel;
    g_log.boundDocument = doc;
    g_log.boundEnumerator = e;
    return S_OK;
  }
  HRESULT SetSource(const CalcSourceRef* s, DWORD flags, double gain, double intercept) override {
    g_log.hadSource = s != nullptr;
    // A null source is a valid call and means that the channel reads from no other channel. The
    // old value then stays in the log, so hadSource has to be looked at first.
    if (s) g_log.source = *s;
    g_log.sourceFlags = flags;
    g_log.gain = gain;
    g_log.intercept = intercept;
    return S_OK;
  }
  HRESULT SetText(const Qor::String* text, DWORD flags) override {
    g_log.text = std::u16string(text->View());
    g_log.textFlags = flags;
    return S_OK;
  }
  HRESULT GetInstallation(IUnknown** out) override {
    // Goes through QueryInterface instead of casting, so the caller gets a counted pointer and the
    // same one that a query on the calculation gives. ApplySettingsDrivesTheHostObjects compares
    // the two.
    return QueryInterface(IID_IHostCalculation, reinterpret_cast<void**>(out));
  }
  HRESULT GetText(Qor::String*) override { return E_NOTIMPL; }
  HRESULT GetScaling(CalcSourceRef*, double*, double*) override { return E_NOTIMPL; }
  HRESULT GetOuterCalc(IChannelCalc**) override { return E_NOTIMPL; }
  HRESULT GetClassId(LONG*) override { return E_NOTIMPL; }

 protected:
  // Names the two faces that belong to this object and refuses the rest. It adds no reference
  // itself.
  HRESULT QueryOwnInterface(REFIID iid, void** out) override {
    if (iid == IID_IHostChannelCalc) {
      *out = static_cast<IHostChannelCalc*>(this);
    } else if (iid == IID_IHostCalculation) {
      *out = static_cast<IHostCalculation*>(this);
    } else {
      return E_NOINTERFACE;
    }
    return S_OK;
  }
};

// Lives on the heap with a real count, because FakeFormulaClass::CreateEnum makes a new one per
// call. Its calculation methods can stay unimplemented: the tests only check that an enumerator
// reached Bind.
class FakeEnum final : public ICalcEnum {
 public:
  HRESULT QueryInterface(REFIID iid, void** out) override {
    *out = nullptr;
    if (iid == IID_IUnknown || iid == IID_ICalcEnum)
      return Hand(static_cast<ICalcEnum*>(this), out);
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++refs; }
  ULONG Release() override {
    // The new count is kept in a local, since the member must not be read after the object has
    // deleted itself.
    const ULONG n = --refs;
    if (n == 0) delete this;
    return n;
  }
  HRESULT GetTypeId(LONG*) override { return E_NOTIMPL; }
  HRESULT GetClass(ICalcEnumClass2**) override { return E_NOTIMPL; }
  HRESULT SetSettingsText(const Qor::String*, DWORD*) override { return E_NOTIMPL; }
  HRESULT GetSettingsText(Qor::String*) override { return E_NOTIMPL; }
  HRESULT Clone(IUnknown*, IUnknown**) override { return E_NOTIMPL; }
  HRESULT SetSources(LONG, LONG, IUnknown* const*, IUnknown* const*, double, DWORD) override {
    return E_NOTIMPL;
  }
  HRESULT SetPosition(LONG) override { return E_NOTIMPL; }
  HRESULT ReleaseSources() override { return E_NOTIMPL; }
  HRESULT GetOutputFlags(DWORD, DWORD*) override { return E_NOTIMPL; }
  HRESULT Reserved1() override { return S_OK; }
  HRESULT Reserved2() override { return S_OK; }
  HRESULT GetTiming(double*, IUnknown**) override { return E_NOTIMPL; }
  HRESULT GetBlockHint(LONG*) override { return E_NOTIMPL; }
  HRESULT GetKind(DWORD*) override { return E_NOTIMPL; }
  HRESULT GetTimeBase(CalcTimeBase*) override { return E_NOTIMPL; }
  ULONG refs = 1;
};

class FakeFormulaClass final : public ICalcEnumClass2 {
 public:
  HRESULT QueryInterface(REFIID iid, void** out) override {
    *out = nullptr;
    if (iid == IID_IUnknown || iid == IID_ICalcEnumClass2) {
      *out = static_cast<ICalcEnumClass2*>(this);
      return S_OK;
    }
    return E_NOINTERFACE;
  }
  // The one instance is a global, so the count is a constant and QueryInterface above can hand out
  // the pointer without adding to it.
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }
  HRESULT GetTypeId(LONG*) override { return E_NOTIMPL; }
  HRESULT GetCategory(const GUID**) override { return E_NOTIMPL; }
  HRESULT GetName(BSTR*) override { return E_NOTIMPL; }
  HRESULT IsCategory(const GUID*) override { return S_FALSE; }
  HRESULT GetName(Qor::String*) override { return E_NOTIMPL; }
  HRESULT GetDescription(Qor::String*) override { return E_NOTIMPL; }
  HRESULT GetClassInteger(LONG*) override { return E_NOTIMPL; }
  HRESULT GetHostValue(LONG*) override { return E_NOTIMPL; }
  // Remembers the context, which must be the calculation site of the document's component. The new
  // enumerator starts with one reference, and that reference passes to the caller.
  HRESULT CreateEnum(void* context, ICalcEnum** result) override {
    g_log.enumContext = context;
    *result = new FakeEnum();
    return S_OK;
  }
  HRESULT CreateInstance(IUnknown*, void*, IUnknown**) override { return E_NOTIMPL; }
};
FakeFormulaClass g_formulaClass;

// Root service provider and id registry: indexes from 0x0201 in order of registration.
class FakeFramework final : public IKivServiceProvider, public IIdRegistry {
 public:
  HRESULT QueryInterface(REFIID iid, void** out) override {
    *out = nullptr;
    if (iid == IID_IUnknown || iid == IID_IKivServiceProvider) {
      *out = static_cast<IKivServiceProvider*>(this);
    } else if (iid == IID_IIdRegistry) {
      *out = static_cast<IIdRegistry*>(this);
    } else {
      return E_NOINTERFACE;
    }
    return S_OK;
  }
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT CreateObject(REFCLSID clsid, IUnknown* outer, REFIID iid, void** out) override {
    *out = nullptr;
    // The wanted class id is built at run time from the host's class number, so the comparison has
    // to build it in the same way. Any other id gets the answer of a class that is not registered,
    // with the output already null.
    if (clsid != RunTimeClassId(GetHostChannelCalcClassId()) || !g_log.createInner)
      return REGDB_E_CLASSNOTREG;
    return ComAggregatable::Create<FakeInner>(outer, iid, out);
  }
  HRESULT GetService(DWORD number, REFIID iid, void** out) override {
    *out = nullptr;
    if (number == GetFormulaCalcClassId()) return g_formulaClass.QueryInterface(iid, out);
    return E_NOINTERFACE;
  }
  HRESULT RegisterClassObject(IUnknown*) override { return S_OK; }
  // A GUID gets its index on first sight and the same one at later calls: the first is 0x0201, the
  // second 0x0202. Tests rely on this when they register a GUID again just to learn the index the
  // module was given.
  HRESULT RegisterGuid(REFGUID guid, WORD* index) override {
    auto it = indexes_.find(guid);
    if (it == indexes_.end())
      it = indexes_.emplace(guid, static_cast<WORD>(0x0201 + indexes_.size())).first;
    *index = it->second;
    return S_OK;
  }
  HRESULT IndexToGuid(WORD, GUID*) override { return E_NOTIMPL; }
  HRESULT IdToName(DWORD, BSTR*) override { return E_NOTIMPL; }
  HRESULT NameToId(DWORD, IQorString*, DWORD*) override { return E_NOTIMPL; }
  HRESULT IdToClassName(DWORD, DWORD, IQorString**) override { return E_NOTIMPL; }

 private:
  std::map<GUID, WORD> indexes_;
};

void InstallFakeFramework() {
  // The initialiser of the static runs at the first call only, so several tests can call this
  // without registering twice. The object is meant to live until the process ends, because the
  // class table goes on handing it out.
  static FakeFramework* framework = [] {
    auto* f = new FakeFramework();
    DWORD cookie = 0;
    CoRegisterClassObject(CLSID_KivFrameWork, static_cast<IKivServiceProvider*>(f),
                          CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie);
    return f;
  }();
  (void)framework;
}

// The data document's calculation component: site, unit conversions, installation, extent and
// the names of calculation types.
class FakeComponent final : public IChannelCalcComponent,
                            public ICalculationSite,
                            public ICalculationSiteData {
 public:
  HRESULT QueryInterface(REFIID iid, void** out) override {
    *out = nullptr;
    if (iid == IID_IUnknown || iid == IID_IChannelCalcComponent)
      return Hand(static_cast<IChannelCalcComponent*>(this), out);
    if (iid == IID_ICalculationSite) return Hand(static_cast<ICalculationSite*>(this), out);
    if (iid == IID_ICalculationSiteData) return Hand(static_cast<ICalculationSiteData*>(this), out);
    return E_NOINTERFACE;
  }
  // Constant counts: the component is a member of the fixture, and no release by the module may
  // delete it.
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT GetCalculationSite(IUnknown** site) override {
    // IUnknown is a base of all three interfaces, so a direct cast would be ambiguous. Going
    // through ICalculationSite also fixes which address is handed out, the one the test expects as
    // the enumerator's context.
    return Hand(static_cast<IUnknown*>(static_cast<ICalculationSite*>(this)),
                reinterpret_cast<void**>(site));
  }
  HRESULT GetChannelCalc(ULONGLONG, LONG*, DWORD*, IChannelCalc**) override { return S_FALSE; }
  HRESULT InstallCalculation(LONG channel, DWORD flags, IUnknown* installation) override {
    ++g_log.installs;
    g_log.installChannel = channel;
    g_log.installFlags = flags;
    g_log.installation = installation;
    return S_OK;
  }
  // Unit and scaling are copied into the log by value, since the pointers belong to the caller.
  // The conversion is a new object whose first reference goes to the caller; the calculation later
  // hands it out from GetTiming.
  HRESULT CreateUnitConversion(LONG, const WCHAR* unit, const ChannelScalingRecord* scaling,
                               IUnknown** conversion) override {
    g_log.unit = unit;
    g_log.scaling = *scaling;
    *conversion = new Conversion();
    return S_OK;
  }
  HRESULT ComputeExtent(IUnknown*, LONG start, LONG end, double* high, double* low) override {
    g_log.extentStart = start;
    g_log.extentEnd = end;
    // The limits are written for S_OK alone. With S_FALSE the caller's variables stay as they
    // were, which the case of the failed extent needs.
    if (g_log.extentResult == S_OK) {
      *high = g_log.extentHigh;
      *low = g_log.extentLow;
    }
    return g_log.extentResult;
  }
  // Turns the id of a calculation type into the name that appears in the formula text. SetUp
  // enters the loop and the PVA type; any other id is refused.
  HRESULT GetSourceName(CalcSourceRef source, Qor::String* name) override {
    const auto it = names.find(source.id);
    if (it == names.end()) return E_INVALIDARG;
    *name = Qor::String(it->second);
    return S_OK;
  }
  // Ticks below 1000 lie within the one record of 1000 samples reported below. GetTiming passes
  // this answer on, so tick 10 gives S_OK and tick 1000 gives S_FALSE.
  HRESULT GetTickState(LONG tick) override { return tick < 1000 ? S_OK : S_FALSE; }
  // The comma operator stores the value first and then yields S_OK as the result; the two methods
  // below and the unit factors further down do the same.
  HRESULT GetSampleInterval(double* s) override { return *s = 0.001, S_OK; }
  HRESULT GetRecordCount(LONG* n) override { return *n = 1, S_OK; }
  HRESULT GetRecordLength(LONG, LONG* n) override { return *n = 1000, S_OK; }

  struct Conversion final : IUnknown {
    HRESULT QueryInterface(REFIID iid, void** out) override {
      *out = nullptr;
      if (iid == IID_IUnknown) return Hand(static_cast<IUnknown*>(this), out);
      return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs; }
    ULONG Release() override {
      const ULONG n = --refs;
      if (n == 0) delete this;
      return n;
    }
    ULONG refs = 1;
  };
  std::map<LONG, std::u16string> names;
};

// The module document's unit factors.
class FakeModuleDocument final : public ICardyxDocInterface {
 public:
  HRESULT QueryInterface(REFIID iid, void** out) override {
    *out = nullptr;
    if (iid == IID_IUnknown || iid == IID_ICardyxDocInterface)
      return Hand(static_cast<ICardyxDocInterface*>(this), out);
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  // The two factors differ from each other and from the default of 1, so a swapped or a missing
  // answer shows up in the test.
  HRESULT GetPressureUnitValue(DWORD, double* f) override { return *f = 0.001, S_OK; }
  HRESULT GetVolumeUnitValue(DWORD, double* f) override { return *f = 1000, S_OK; }
};

class ChannelCalcClassTest : public ::testing::Test {
 protected:
  // The framework is installed first, because the module finds its services and ids through it.
  // The dialog is reset last, so a test starts without one unless it sets its own.
  void SetUp() override {
    InstallFakeFramework();
    g_log = HostLog{};
    model_ = new Cardyx::CardyxData(&results_, &settings_);
    model_->AddRef();  // the document's reference
    model_->RegisterInternalChannels();
    // Works only after RegisterInternalChannels, which creates the two types: at() throws when a
    // name is not there. The ids are not fixed numbers, so tests have to compare with these
    // members.
    loopId_ = results_.types.at(u"cardyx");
    pvaId_ = results_.types.at(u"pva");
    component_.names = {{loopId_, u"cardyx"}, {pvaId_, u"pva"}};
    document_.component = static_cast<IChannelCalcComponent*>(&component_);
    document_.model = model_;
    Cardyx::SetChannelCalcDialog({});
  }
  void TearDown() override {
    // The dialogs set by the tests are lambdas that capture local variables by reference. Removing
    // them here keeps a later call from reaching into a test that has ended.
    Cardyx::SetChannelCalcDialog({});
    model_->Release();
  }

  // A new calculation on `channel` and its IChannelCalc face.
  ComPtr<IChannelCalc> Create(LONG channel) {
    // The result is null when creation or the query fails, since EXPECT does not end the function.
    // Callers therefore assert the returned pointer before they use it.
    ComPtr<IUnknown> made;
    EXPECT_EQ(Cardyx::ChannelCalcClassObject()->CreateCalculation(channel, Doc(),
                                                                  made.ReleaseAndGetAddressOf()),
              S_OK);
    ComPtr<IChannelCalc> calc;
    if (made) made->QueryInterface(IID_IChannelCalc, calc.ReleaseAndGetVoidAddress());
    return calc;
  }

  // The cast chooses one of the document's IUnknown bases. The test of ApplySettings compares the
  // bound document with the same cast, so the two must be changed together.
  IUnknown* Doc() { return static_cast<ITrellDataDocument*>(&document_); }

  TestSuite::FakeResultsHost results_;
  Cardyx::SettingsSource settings_;
  Cardyx::CardyxData* model_ = nullptr;
  FakeComponent component_;
  TestSuite::DataDocumentFace document_;
  std::int32_t loopId_ = 0, pvaId_ = 0;
};

// Takes over the string and frees it, so the caller must not use its variable again without a new
// value. A null BSTR gives an empty text, and SysFreeString accepts null as well.
std::u16string BstrText(BSTR b) {
  std::u16string s = b ? std::u16string(b, SysStringLen(b)) : u"";
  SysFreeString(b);
  return s;
}

// ---- class objects ------------------------------------------------------------------------------

TEST_F(ChannelCalcClassTest, ClassObjectsDescribeThemselvesAndSitInTheCalculationList) {
  ICalculationClass* calcClass = Cardyx::ChannelCalcClassObject();
  IPersistClassObject* settingsClass = Cardyx::ChannelCalcSettingsClassObject();
  ASSERT_NE(settingsClass, nullptr);

  BSTR name = nullptr;
  ASSERT_EQ(calcClass->GetName(&name), S_OK);
  EXPECT_EQ(BstrText(name), u"Cardyx");
  // BstrText has just freed the string, so the variable is cleared before it is passed to a second
  // GetName.
  name = nullptr;
  ASSERT_EQ(settingsClass->GetName(&name), S_OK);
  EXPECT_EQ(BstrText(name), u"CardyxSettings");
  Qor::String description;
  calcClass->GetDescription(&description);
  EXPECT_EQ(description.View(), u"Generates data from the hemodynamics table.");
  LONG integer = -1;
  calcClass->GetClassInteger(&integer);
  EXPECT_EQ(integer, 0);

  const GUID* category = nullptr;
  calcClass->GetCategory(&category);
  EXPECT_EQ(*category, CATID_ChannelCalcClasses);
  EXPECT_EQ(calcClass->IsCategory(&CATID_ChannelCalcClasses), S_OK);
  EXPECT_EQ(calcClass->IsCategory(&CATID_PersistSettingsClasses), S_FALSE);
  settingsClass->GetCategory(&category);
  EXPECT_EQ(*category, CATID_PersistSettingsClasses);

  // Run-time ids: the class GUID's index × 65536 plus 0 and 1.
  WORD index = 0;
  // Asking again returns the index that the GUID already has, so the expected ids do not depend on
  // the order of registration. With index 0x0201, for example, the class has the id 513 × 65536 =
  // 33619968 and its settings 33619969.
  GetIdRegistry()->RegisterGuid(Cardyx::kCardyxChannelCalcGuid, &index);
  LONG calcId = 0, settingsId = 0, persistedId = 0;
  calcClass->GetTypeId(&calcId);
  settingsClass->GetTypeId(&settingsId);
  EXPECT_EQ(calcId, index * 65536);
  EXPECT_EQ(settingsId, index * 65536 + 1);
  Settings settings;
  settings.GetTypeId(&persistedId);
  // A settings object reports the id of the settings class, not that of the calculation class.
  EXPECT_EQ(persistedId, settingsId);

  // The calculation class object is a static: counting does nothing.
  EXPECT_EQ(calcClass->AddRef(), 1u);
  EXPECT_EQ(calcClass->Release(), 1u);
  EXPECT_EQ(calcClass->Release(), 1u);

  // Their list nodes give the two class objects (their place in the list, the settings class
  // right before the calculation class, is the module's start-up's: module_registration_test).
  EXPECT_EQ(Cardyx::ChannelCalcClassListNode()->PrimaryInterface(),
            static_cast<IUnknown*>(calcClass));
  EXPECT_EQ(Cardyx::ChannelCalcSettingsClassListNode()->PrimaryInterface(),
            static_cast<IUnknown*>(settingsClass));
}

TEST_F(ChannelCalcClassTest, SettingsClassMakesAndLoadsSettingsAndRefusesNewerVersions) {
  IPersistClassObject* settingsClass = Cardyx::ChannelCalcSettingsClassObject();
  ComPtr<IPersistObject> fresh;
  ASSERT_EQ(
      settingsClass->CreateSettings(Cardyx::IID_IPersistObject, fresh.ReleaseAndGetVoidAddress()),
      S_OK);
  auto* made = dynamic_cast<Settings*>(fresh.Get());
  ASSERT_NE(made, nullptr);
  // A new settings object belongs to no channel yet, which is shown as -1, and has parameter 1
  // chosen. Loaded settings also come back with channel -1, as the stored bytes do not carry the
  // channel.
  EXPECT_EQ(made->channel, -1);
  EXPECT_EQ(made->parameter, 1);
  void* none = reinterpret_cast<void*>(1);
  EXPECT_EQ(settingsClass->CreateSettings(IID_ICalcEnum, &none), E_NOINTERFACE);
  EXPECT_EQ(none, nullptr);

  struct Case {
    const char* name;
    std::string bytes;
    HRESULT result;
    std::int32_t parameter;
    float low, high;
  };
  // Built from a list of characters because a string literal would end at its first zero byte. The
  // two arrays differ only in their first byte, so the refusal of the second can come only from
  // the version.
  const std::string v1{1, 0, 0,    0,   9, 0, 0, 0, 0, 0, 0x20, static_cast<char>(0xC0),
                       0, 0, 0x20, 0x41};
  const std::string v2{2, 0, 0,    0,   9, 0, 0, 0, 0, 0, 0x20, static_cast<char>(0xC0),
                       0, 0, 0x20, 0x41};
  const Case cases[] = {
      {"version 1", v1, S_OK, 9, -2.5f, 10.0f},
      // Refused: the error and no settings object.
      {"version 2", v2, QOR_E_NEWERVERSION, 0, 0.0f, 0.0f},
      // Cut short after the version: the read error and no settings object.
      {"truncated", v1.substr(0, 6), E_FAIL, 0, 0.0f, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::stringbuf buf(c.bytes);
    Qor::BinIStream in(&buf, false, false);
    // Starts as a non-null dummy, so the null expected after a failure must have been written by
    // LoadSettings. The dummy is never called through.
    IUnknown* loaded = reinterpret_cast<IUnknown*>(1);
    const HRESULT hr = settingsClass->LoadSettings(&in, &loaded);
    if (FAILED(c.result)) {
      EXPECT_TRUE(FAILED(hr));
      // The exact code is compared only for the newer version. For a cut-off stream it is enough
      // that the call fails, so the kind of read error is left open.
      if (c.result == QOR_E_NEWERVERSION) {
        EXPECT_EQ(hr, c.result);
      }
      EXPECT_EQ(loaded, nullptr);
      continue;
    }
    EXPECT_EQ(hr, c.result);
    ASSERT_NE(loaded, nullptr);
    // The static cast holds only because LoadSettings hands out the IPersistObject face as its
    // IUnknown. The dynamic cast after it does check that the object is really the module's
    // settings type.
    auto* s = dynamic_cast<Settings*>(static_cast<Cardyx::IPersistObject*>(loaded));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->channel, -1);
    EXPECT_EQ(s->parameter, c.parameter);
    EXPECT_EQ(s->low, c.low);
    EXPECT_EQ(s->high, c.high);
    loaded->Release();
  }
}

// A settings class object whose final release is observed instead of freeing at once.
class ObservedSettingsClass final : public Cardyx::ChannelCalcSettingsClass {
 public:
  explicit ObservedSettingsClass(std::uint32_t* countAtRelease) : countAtRelease_(countAtRelease) {}

 protected:
  // Reads the count while the object still exists and stores it in a variable of the test, which
  // outlives the object. An override has to delete the object itself, as the release leaves that
  // to this method.
  void FinalRelease() override {
    *countAtRelease_ = RawCount();
    delete this;
  }

 private:
  std::uint32_t* countAtRelease_;
};

TEST(ChannelCalcSettingsClass, ReleaseAtZeroMarksTheCountAndDeletes) {
  std::uint32_t seen = 0;
  auto* object = new ObservedSettingsClass(&seen);
  EXPECT_EQ(object->AddRef(), 2u);
  EXPECT_EQ(object->Release(), 1u);
  EXPECT_EQ(seen, 0u);
  EXPECT_EQ(object->Release(), 0u);
  // During the final release the count is not 0 but a large value. A balanced AddRef and Release
  // made while the object is being destroyed would come back to that value and could not start a
  // second deletion.
  EXPECT_EQ(seen, 0xC0000001u);
}

// ---- the calculation object ---------------------------------------------------------------------

TEST_F(ChannelCalcClassTest, CreationNeedsADocumentAndAnInnerHostObject) {
  // The dummy pointer makes sure that a failed creation clears the output instead of leaving it
  // alone.
  IUnknown* made = reinterpret_cast<IUnknown*>(1);
  EXPECT_EQ(Cardyx::ChannelCalcClassObject()->CreateCalculation(3, nullptr, &made), E_FAIL);
  EXPECT_EQ(made, nullptr);
  // Without the host's inner object the host's channel-calculation face cannot be answered.
  g_log.createInner = false;
  EXPECT_EQ(Cardyx::ChannelCalcClassObject()->CreateCalculation(3, Doc(), &made), E_NOINTERFACE);
  EXPECT_EQ(made, nullptr);
}

TEST_F(ChannelCalcClassTest, QueryInterfaceAnswersItsOwnFaceAndDelegatesTheRest) {
  ComPtr<IUnknown> made;
  ASSERT_EQ(
      Cardyx::ChannelCalcClassObject()->CreateCalculation(3, Doc(), made.ReleaseAndGetAddressOf()),
      S_OK);
  // What creation hands out is the inner object's face...
  ComPtr<IHostChannelCalc> inner;
  ASSERT_EQ(made->QueryInterface(IID_IHostChannelCalc, inner.ReleaseAndGetVoidAddress()), S_OK);
  EXPECT_EQ(static_cast<void*>(inner.Get()), static_cast<void*>(made.Get()));
  // ...whose identity is the calculation's.
  ComPtr<IChannelCalc> calc;
  ASSERT_EQ(made->QueryInterface(IID_IChannelCalc, calc.ReleaseAndGetVoidAddress()), S_OK);
  ComPtr<IUnknown> identityFromInner, identityFromCalc;
  inner->QueryInterface(IID_IUnknown, identityFromInner.ReleaseAndGetVoidAddress());
  calc->QueryInterface(IID_IUnknown, identityFromCalc.ReleaseAndGetVoidAddress());
  EXPECT_EQ(identityFromInner.Get(), identityFromCalc.Get());
  // The calculation's own face is also its identity, so an IUnknown obtained from either object
  // can be compared with the calculation's pointer directly.
  EXPECT_EQ(static_cast<void*>(identityFromCalc.Get()), static_cast<void*>(calc.Get()));
  // Other interfaces go to the inner object: its own face answers, an unknown one does not.
  ComPtr<IHostCalculation> installation;
  EXPECT_EQ(calc->QueryInterface(IID_IHostCalculation, installation.ReleaseAndGetVoidAddress()),
            S_OK);
  void* none = reinterpret_cast<void*>(1);
  // This query passes through both objects: the calculation does not know the interface and asks
  // the inner one, which refuses. The output must be null even after that detour.
  EXPECT_EQ(calc->QueryInterface(IID_ICalcEnum, &none), E_NOINTERFACE);
  EXPECT_EQ(none, nullptr);

  DWORD flags = 0;
  calc->GetFlags(&flags);
  EXPECT_EQ(flags, 0x10000000u);
  LONG value = 7;
  // The value is cleared although the method answers that it is not implemented, so a caller that
  // ignores the result reads 0 and not its old value.
  EXPECT_EQ(calc->Unsupported(&value), E_NOTIMPL);
  EXPECT_EQ(value, 0);
  Qor::String display;
  calc->GetDisplayName(&display);
  EXPECT_EQ(display.View(), u"Cardyx");
  EXPECT_EQ(calc->NoOperation(), S_OK);

  // Timing before any settings: no conversion, time base {1, 1, 0}, flags 0, the site's answer.
  IUnknown* conversion = reinterpret_cast<IUnknown*>(1);
  CalcTimeBase tb{5, 5, 5};
  DWORD timingFlags = 9;
  EXPECT_EQ(calc->GetTiming(10, 0, &conversion, &tb, 0, &timingFlags), S_OK);
  EXPECT_EQ(conversion, nullptr);
  EXPECT_EQ(tb.numerator, 1);
  EXPECT_EQ(tb.denominator, 1);
  EXPECT_EQ(tb.offset, 0);
  EXPECT_EQ(timingFlags, 0u);
  // The outputs can be left out, and the result still comes from the site: tick 1000 is the first
  // one that FakeComponent reports as outside the record.
  EXPECT_EQ(calc->GetTiming(1000, 0, nullptr, nullptr, 0, nullptr), S_FALSE);
}

TEST_F(ChannelCalcClassTest, ApplySettingsDrivesTheHostObjects) {
  ComPtr<IChannelCalc> calc = Create(3);
  ASSERT_TRUE(calc);
  ComPtr<IPersistObject> settings(new Settings(3), false);
  auto* s = static_cast<Settings*>(settings.Get());
  s->parameter = 25;
  s->low = -1.0f;
  s->high = 1.0f;
  s->decimals = 3.0f;
  s->unit = PrefixedUnit(u"L", u'u');

  // The second argument asks for a rebind. The calls further down pass 0 and must use the existing
  // binding, which is why the number of binds stays at 1 to the end of the test.
  ASSERT_EQ(calc->ApplySettings(settings.Get(), 1), S_OK);
  // The rebind: a formula enumerator from the formula class, made with the calculation site.
  EXPECT_EQ(g_log.binds, 1);
  EXPECT_EQ(g_log.enumContext, static_cast<void*>(static_cast<ICalculationSite*>(&component_)));
  EXPECT_EQ(g_log.boundClass, static_cast<IUnknown*>(Cardyx::ChannelCalcClassObject()));
  EXPECT_EQ(g_log.boundChannel, 3);
  EXPECT_EQ(g_log.boundDocument,
            static_cast<IUnknown*>(static_cast<ITrellDataDocument*>(&document_)));
  EXPECT_NE(g_log.boundEnumerator, nullptr);
  // Limits -1 and 1: scale 1/32000, offset 0, so gain 32000 and intercept 0.
  EXPECT_EQ(g_log.unit, u"uL");
  EXPECT_DOUBLE_EQ(g_log.scaling.scale, 1.0 / 32000);
  EXPECT_DOUBLE_EQ(g_log.scaling.offset, 0.0);
  EXPECT_EQ(g_log.scaling.decimals, 3);
  EXPECT_TRUE(g_log.hadSource);
  EXPECT_EQ(g_log.source.id, loopId_);
  EXPECT_EQ(g_log.sourceFlags, 0x40000000u);
  // The gain is the reciprocal of the scale: the upper limit of 1 becomes 1 × 32000 = 32000 and
  // the lower limit becomes -32000. Scale and gain have to change together, or the values would be
  // shown wrongly.
  EXPECT_DOUBLE_EQ(g_log.gain, 32000.0);
  EXPECT_DOUBLE_EQ(g_log.intercept, 0.0);
  // The text names the source channel and then the parameter number. The name is not stored in
  // these settings; it was found through the model's loop type and the component's list of names.
  EXPECT_EQ(g_log.text, u"CardyxParamSelector(cardyx, 25, 1, 1)");
  EXPECT_EQ(g_log.textFlags, 0x40000000u);
  EXPECT_EQ(g_log.installs, 1);
  EXPECT_EQ(g_log.installChannel, 3);
  EXPECT_EQ(g_log.installFlags, 0x40000000u);
  ComPtr<IHostCalculation> installation;
  calc->QueryInterface(IID_IHostCalculation, installation.ReleaseAndGetVoidAddress());
  // What gets installed is the inner host object's own face, reached here through the calculation.
  EXPECT_EQ(g_log.installation, static_cast<IUnknown*>(installation.Get()));
  // The unit conversion the host made is handed out by the timing.
  ComPtr<IUnknown> conversion;
  calc->GetTiming(0, 0, conversion.ReleaseAndGetAddressOf(), nullptr, 0, nullptr);
  EXPECT_TRUE(conversion);

  // The same settings again without a rebind change nothing.
  EXPECT_EQ(calc->ApplySettings(settings.Get(), 0), S_FALSE);
  EXPECT_EQ(g_log.installs, 1);

  // PE reads the PVA channel.
  s->parameter = 27;
  ASSERT_EQ(calc->ApplySettings(settings.Get(), 0), S_OK);
  EXPECT_EQ(g_log.text, u"CardyxPVAParamSelector(pva, 27, 1, 1)");
  EXPECT_EQ(g_log.source.id, pvaId_);
  EXPECT_EQ(g_log.binds, 1);

  // The applied settings come back as a new copy with the sources found.
  ComPtr<IUnknown> copy;
  ASSERT_EQ(calc->GetSettings(copy.ReleaseAndGetAddressOf()), S_OK);
  auto* applied = dynamic_cast<Settings*>(static_cast<Cardyx::IPersistObject*>(copy.Get()));
  ASSERT_NE(applied, nullptr);
  // The copy has to be separate from the object that was applied, so changes a caller makes to the
  // one do not alter the other.
  EXPECT_NE(applied, s);
  EXPECT_EQ(applied->parameter, 27);
  EXPECT_EQ(applied->loopSourceName.View(), u"cardyx");
  EXPECT_EQ(applied->pvaSource.id, pvaId_);

  // Something that is not the module's settings is refused.
  EXPECT_EQ(calc->ApplySettings(static_cast<IChannelCalcComponent*>(&component_), 0), E_INVALIDARG);
  EXPECT_EQ(calc->SetSettings(0, nullptr), E_INVALIDARG);
}

TEST_F(ChannelCalcClassTest, WithoutAnAnalysisTheChannelIsTheConstantZero) {
  // Cleared before the calculation is created, so the document has no results model to offer. The
  // settings must still be applied and the channel installed, with a constant formula and no
  // source.
  document_.model = nullptr;
  ComPtr<IChannelCalc> calc = Create(1);
  ASSERT_TRUE(calc);
  ComPtr<IPersistObject> settings(new Settings(1), false);
  ASSERT_EQ(calc->ApplySettings(settings.Get(), 1), S_OK);
  EXPECT_EQ(g_log.text, u"0");
  EXPECT_FALSE(g_log.hadSource);
  EXPECT_EQ(g_log.installs, 1);
}

TEST(ChannelCalcPrefixFactors, OneUnlessTheModuleDocumentAnswers) {
  InstallFakeFramework();
  TestSuite::DataDocumentFace document;
  // The factors start at 0, so the expected 1.0 must have been written. The three calls go from no
  // document, to a document without a module document, to one that answers; the first two fall
  // back to 1.
  double pf = 0, vf = 0;
  Cardyx::GetPrefixFactors(nullptr, pf, vf);
  EXPECT_EQ(pf, 1.0);
  EXPECT_EQ(vf, 1.0);
  Cardyx::GetPrefixFactors(static_cast<ITrellDataDocument*>(&document), pf, vf);
  EXPECT_EQ(pf, 1.0);
  EXPECT_EQ(vf, 1.0);
  FakeModuleDocument module;
  document.moduleDocument = &module;
  Cardyx::GetPrefixFactors(static_cast<ITrellDataDocument*>(&document), pf, vf);
  EXPECT_EQ(pf, 0.001);
  EXPECT_EQ(vf, 1000.0);
}

// ---- editing settings ---------------------------------------------------------------------------

class Range final : public ICalcRange {
 public:
  // Refuses all interfaces: the module receives the range as a typed pointer and needs nothing but
  // GetRange. The values 100 and 800 must turn up unchanged as the extent's start and end.
  HRESULT QueryInterface(REFIID, void** out) override {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT GetRange(LONG* start, LONG* end) override {
    *start = 100;
    *end = 800;
    return S_OK;
  }
};

TEST_F(ChannelCalcClassTest, EditingWithoutADialogOrCancelledGivesNoSettings) {
  // No dialog is installed at this point, and the result is the same as for a cancelled one:
  // S_FALSE and a null output. A caller cannot tell the two apart and need not.
  IUnknown* edited = reinterpret_cast<IUnknown*>(1);
  EXPECT_EQ(Cardyx::ChannelCalcClassObject()->EditSettings(nullptr, 0, Doc(), nullptr, 2, nullptr,
                                                           &edited),
            S_FALSE);
  EXPECT_EQ(edited, nullptr);
  int shown = 0;
  Cardyx::SetChannelCalcDialog([&](HWND, LONG channel, IUnknown*, Settings& s) {
    ++shown;
    EXPECT_EQ(channel, 2);
    s.parameter = 12;  // written, then cancelled
    // In these tests 2 ends the dialog without accepting and 1 accepts. What the dialog has
    // written by then must not reach the caller, so the module works on settings of its own until
    // it knows the answer.
    return 2;
  });
  edited = reinterpret_cast<IUnknown*>(1);
  EXPECT_EQ(Cardyx::ChannelCalcClassObject()->EditSettings(nullptr, 0, Doc(), nullptr, 2, nullptr,
                                                           &edited),
            S_FALSE);
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(edited, nullptr);
}

TEST_F(ChannelCalcClassTest, EditingCopiesTheCurrentSettingsAndAutoRangesFromTheHostsExtent) {
  // A local object that the module may only read. The edited settings must be a different object,
  // and the limits here must still be the old ones after the last case.
  Settings current(2);
  current.parameter = 8;
  current.low = 3.0f;
  current.high = 4.0f;
  current.loopSourceName = u"cardyx";
  current.loopSource = Cardyx::CalcType{loopId_, 0xC0000000u};
  struct Case {
    const char* name;
    bool autoRange;
    HRESULT extent;
    float low, high;  // expected
  };
  // High and low come from the host in that order. Swapped, the second case would give a lower
  // limit of 42 and an upper one of -7.
  const Case cases[] = {
      {"fixed limits", false, S_OK, 3.0f, 4.0f},
      {"auto range takes high then low", true, S_OK, -7.0f, 42.0f},
      {"a failed extent keeps the limits", true, S_FALSE, 3.0f, 4.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_log.extentResult = c.extent;
    g_log.extentHigh = 42.0;
    g_log.extentLow = -7.0;
    // SetUp runs once for the test, not for each row, so the log still holds the previous row.
    // Setting -1 here lets the check below prove that no extent was asked for in this row.
    g_log.extentStart = -1;
    Cardyx::SetChannelCalcDialog([&](HWND, LONG, IUnknown*, Settings& s) {
      EXPECT_EQ(s.parameter, 8);  // a copy of the current settings
      // The dialog decides on the automatic range, so the extent can be computed only after it has
      // closed with an accepted result.
      s.autoRange = c.autoRange;
      return 1;
    });
    Range range;
    ComPtr<IUnknown> edited;
    ASSERT_EQ(Cardyx::ChannelCalcClassObject()->EditSettings(
                  nullptr, 0, Doc(), &range, 2, static_cast<Cardyx::IPersistObject*>(&current),
                  edited.ReleaseAndGetAddressOf()),
              S_OK);
    auto* s = dynamic_cast<Settings*>(static_cast<Cardyx::IPersistObject*>(edited.Get()));
    ASSERT_NE(s, nullptr);
    EXPECT_NE(s, &current);
    EXPECT_EQ(s->low, c.low);
    EXPECT_EQ(s->high, c.high);
    if (c.autoRange) {
      EXPECT_EQ(g_log.extentStart, 100);
      EXPECT_EQ(g_log.extentEnd, 800);
      EXPECT_EQ(g_log.text, u"CardyxParamSelector(cardyx, 8, 1, 1)");
      EXPECT_EQ(g_log.source.id, loopId_);
      // For measuring, the source is read with gain 1, so the extent comes back in the parameter's
      // own units and can be used as limits directly. With the gain of an installed channel it
      // would be in scaled steps.
      EXPECT_DOUBLE_EQ(g_log.gain, 1.0);
    } else {
      EXPECT_EQ(g_log.extentStart, -1);  // no extent asked
    }
  }
  EXPECT_EQ(current.low, 3.0f);  // the current settings are left alone
}

}  // namespace
