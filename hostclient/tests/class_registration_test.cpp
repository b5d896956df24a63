// Registration of the module's classes: the order of the lists and of the table's steps, and the
// null argument.
#include "hostclient/class_registration.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/kiv_host.h"
#include "hostclient/startup_lists.h"
#include "testsuite/test_host.h"

namespace {

// Records the order in which class registration visits its inputs. The global fakes push
// themselves onto the module's start-up lists while they are constructed; RegisterModuleClasses
// then goes through those lists and the step table, and each fake or step appends its name to the
// one vector returned here. The tests clear that vector before registering, because it outlives a
// single test. The vector is a function-local static, so it exists from its first use whatever the
// construction order of the globals. A separate test checks the model list, which does not use the
// vector.
std::vector<std::string>& Walk() {
  static std::vector<std::string> walk;
  return walk;
}

// A calculation class object as the list sees it, pushed when constructed.
class FakeCalcClass final : public IUnknown, public KivClassObjectListNode {
 public:
  // The list receives the object's own address, so instances must outlive any use of the list; the
  // ones below are globals for that reason.
  explicit FakeCalcClass(const char* name) : name_(name) { PushCalculationClassObject(this); }
  HRESULT QueryInterface(REFIID iid, void** out) override {
    *out = iid == IID_IUnknown ? static_cast<IUnknown*>(this) : nullptr;
    return *out != nullptr ? S_OK : E_NOINTERFACE;
  }
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }
  // The visit is recorded at the moment registration asks for the interface. Asking twice for one
  // object would add its name twice and break the comparison of the whole sequence.
  IUnknown* PrimaryInterface() override {
    Walk().push_back(name_);
    return this;
  }

 private:
  const char* name_;
};

class FakeCommand final : public IMsgIdMessageClassObject, public Qor::LinkedClassObject {
 public:
  explicit FakeCommand(LONG id) : id_(id) { Qor::PushCommandClassObject(this); }
  HRESULT QueryInterface(REFIID, void** out) override {
    *out = this;
    return S_OK;
  }
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }
  HRESULT GetMsgId(DWORD, LONG* id) override {
    *id = id_;
    return S_OK;
  }
  // A null BSTR counts as an empty string in COM, so success with null means an empty name;
  // GetCategory does the same.
  HRESULT GetName(DWORD, BSTR* name) override {
    *name = nullptr;
    return S_OK;
  }
  HRESULT GetCategory(DWORD, BSTR* category) override {
    *category = nullptr;
    return S_OK;
  }
  // Registration still ends with S_OK although this and the following methods answer E_NOTIMPL.
  HRESULT GetDescription(DWORD, IQorString**) override { return E_NOTIMPL; }
  HRESULT GetBooleanProperty1(DWORD, VARIANT_BOOL*) override { return E_NOTIMPL; }
  HRESULT GetBooleanProperty2(DWORD, VARIANT_BOOL*) override { return E_NOTIMPL; }
  HRESULT CreateMessage(DWORD, DISPPARAMS*, IMessage**) override { return E_NOTIMPL; }
  HRESULT DescribeMessageArgs(DWORD, IMessage*, IUnknown*, DWORD) override { return E_NOTIMPL; }
  HRESULT DescribeParams(DWORD, IUnknown*, DWORD) override { return E_NOTIMPL; }
  HRESULT WriteHelp(DWORD, IUnknown*, DWORD) override { return E_NOTIMPL; }
  // The id goes into the recorded text, so the two commands can be told apart in the sequence.
  IMsgIdMessageClassObject* MessageClassObject() override {
    Walk().push_back("command " + std::to_string(id_));
    return this;
  }

 private:
  LONG id_;
};

// The table's functions and the test class write through here into the same vector as the fakes,
// which makes the order across lists and steps comparable.
void Step(const char* name) { Walk().push_back(name); }

// A built-in test whose class records when registration asks it for a test object.
class FakeTest final : public IUnitTest {
 public:
  HRESULT QueryInterface(REFIID, void** out) override {
    *out = this;
    return S_OK;
  }
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }
  HRESULT GetTestCount(LONG* count) override { return *count = 0, S_OK; }
  HRESULT RunTest(ULONG) override { return E_NOTIMPL; }
  HRESULT GetTestName(ULONG, IQorString**) override { return E_NOTIMPL; }
  HRESULT GetResult(SHORT*, IQorString**) override { return E_NOTIMPL; }
  HRESULT InitialiseTests(LONG_PTR, LONG_PTR) override { return S_OK; }
  HRESULT GetOwner(IQorString**) override { return E_NOTIMPL; }
  HRESULT GetTestValue(ULONG, double*) override { return E_NOTIMPL; }
};
class FakeTestClass final : public UnitTestClassObjBase {
 public:
  FakeTestClass() { PushUnitTestClassObject(this); }
  // Returns the address of a member without handing over ownership. The test object's Release
  // never deletes, so releasing the result leaves the member intact.
  IUnitTest* CreateTest() override {
    Step("tests");
    return &test_;
  }

 private:
  FakeTest test_;
};

// The registration functions of the later steps, as the module's start-up names them.
const ClassRegistrationFn kDocument[] = {[](IKivServiceProvider*) { Step("document"); }};
// Two functions in one group show that the order inside a group is kept as well as the order of
// the groups.
const ClassRegistrationFn kViews[] = {[](IKivServiceProvider*) { Step("views"); },
                                      [](IKivServiceProvider*) { Step("more views"); }};
const ClassRegistrationFn kDraw[] = {[](IKivServiceProvider*) { Step("event draw"); }};
const ModuleRegistrationTable kTable{kDocument, kViews, kDraw};

// Pushed in this order, so the lists hold them in the reverse order.
FakeCalcClass g_sineFit("PSineFit");
FakeCalcClass g_analyzer("CardyxAnalyzer");
FakeCalcClass g_pva("PvaCalc");
// Pushed as 256 and then 257, the commands are expected back as 257 and then 256.
FakeCommand g_command256(256);
FakeCommand g_command257(257);
FakeTestClass g_testClass;

TEST(ClassRegistration, NullHostRegistersNothing) {
  Walk().clear();
  // The null host is refused before any list or step is visited, which the empty vector confirms.
  EXPECT_EQ(RegisterModuleClasses(nullptr, kTable), E_FAIL);
  EXPECT_TRUE(Walk().empty());
}

TEST(ClassRegistration, RegistersListsAndStepsInTheirOrder) {
  TestSuite::TestHost testHost;
  Kiv::Host& host = Kiv::Host::Instance();
  // The host is a single shared instance that may already hold registrations, so the counts are
  // taken first and the checks below look only at what was added.
  size_t classesBefore = host.RegisteredClasses().size();
  size_t commandsBefore = host.RegisteredCommands().size();
  Walk().clear();
  EXPECT_EQ(RegisterModuleClasses(host.FrameworkClassObject(), kTable), S_OK);
  // The calculation classes come first in reverse order of construction, then the table's
  // document, view and draw steps in their written order, then the commands, again reversed, and
  // last the built-in test.
  EXPECT_EQ(Walk(), (std::vector<std::string>{"PvaCalc", "CardyxAnalyzer", "PSineFit", "document",
                                              "views", "more views", "event draw", "command 257",
                                              "command 256", "tests"}));
  // The host received the calculation classes last-constructed first, and both commands.
  const auto& classes = host.RegisteredClasses();
  // The size is asserted, not merely expected, because the indexing below would run past the end
  // if fewer than three classes had arrived.
  ASSERT_EQ(classes.size(), classesBefore + 3);
  EXPECT_EQ(classes[classesBefore].object, static_cast<IUnknown*>(&g_pva));
  EXPECT_EQ(classes[classesBefore + 2].object, static_cast<IUnknown*>(&g_sineFit));
  const auto& commands = host.RegisteredCommands();
  ASSERT_EQ(commands.size(), commandsBefore + 2);
  EXPECT_EQ(commands[commandsBefore], static_cast<IMsgIdMessageClassObject*>(&g_command257));
}

TEST(StartupLists, ModelListIsSearchedById) {
  struct Model final : Cardyx::ModelClassObjBase {
    explicit Model(int id) : id_(id) { Cardyx::PushModelClassObject(this); }
    // The search goes by ModelId alone, so no model has to be created.
    std::shared_ptr<Cardyx::ModelBaseNoTpl> CreateModel(Cardyx::CardyxDocument&) override {
      return nullptr;
    }
    int ModelId() const override { return id_; }
    int id_;
  };
  // Static, because the list keeps the addresses after the test returns. They are constructed in
  // the order 1, 2, 19, which puts 19 at the head.
  static Model one(1), two(2), nineteen(19);
  EXPECT_EQ(Cardyx::ModelClassObjectList(), &nineteen);  // head insertion
  EXPECT_EQ(Cardyx::FindModelClassObject(2), &two);
  EXPECT_EQ(Cardyx::FindModelClassObject(1), &one);
  // No pushed model has id 7, so the search runs to the end of the list and gives null.
  EXPECT_EQ(Cardyx::FindModelClassObject(7), nullptr);
}

}  // namespace
