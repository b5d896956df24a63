// The module's service accessors, run-time ids and thin host calls against the stand-in host.
#include "hostclient/host_services.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <thread>
#include <vector>

#include "foundation/qor_string.h"
#include "host/kiv_host.h"
#include "hostclient/command_enabler.h"
#include "hostclient/host_commands.h"
#include "hostclient/kiv_event_handler.h"
#include "hostclient/runtime_ids.h"
#include "hostclient/view_interfaces.h"
#include "platform/com/com_object.h"
#include "testsuite/test_host.h"

namespace {

class HostServicesTest : public ::testing::Test {
 protected:
  TestSuite::TestHost testHost;
  // Members are initialized in declaration order, so this reference must stay below the object it
  // is taken from.
  Kiv::Host& host = testHost.host();
};

struct ClassAccessorCase {
  const char* name;
  // A plain function pointer, which only lambdas without captures convert to. Returning void* lets
  // accessors with different interface types share one table; the pointers are only compared,
  // never called through.
  void* (*access)();
  const IID* iid;
};

// GoogleTest finds this by argument-dependent lookup and prints the name in failure messages
// instead of the struct's raw bytes.
void PrintTo(const ClassAccessorCase& c, std::ostream* os) { *os << c.name; }

class ClassAccessorTest : public ::testing::TestWithParam<ClassAccessorCase> {};

// Every class-object accessor: the same pointer for every caller on every thread, obtained from
// the host at most once by this copy of the module's code (the loaded module has its own copy,
// which asks once for itself).
TEST_P(ClassAccessorTest, ObtainsItsServiceOnceAndSharesIt) {
  const ClassAccessorCase& c = GetParam();
  TestSuite::TestHost testHost;
  Kiv::Host& host = testHost.host();
  // An earlier test in the same process may already have made the accessor fetch its service, so
  // only the growth from here on says anything.
  const int before = host.InterfaceRequests(*c.iid);
  // Eight threads make the first call together.
  std::vector<void*> seen(8, nullptr);
  std::vector<std::thread> threads;
  // Each thread writes only its own element and the vector is never resized, so no lock is needed.
  // The index is captured by value because the loop changes it while threads are starting.
  for (size_t i = 0; i < seen.size(); ++i) threads.emplace_back([&, i] { seen[i] = c.access(); });
  // Joining first makes the results and the request count final before they are read.
  for (auto& t : threads) t.join();
  const int afterFirst = host.InterfaceRequests(*c.iid);
  // The difference is 1 when these threads caused the first fetch and 0 when the service was
  // already held; 2 or more would mean that racing callers each asked the host.
  EXPECT_LE(afterFirst - before, 1);
  ASSERT_NE(seen[0], nullptr);
  for (void* p : seen) EXPECT_EQ(p, seen[0]);
  EXPECT_EQ(c.access(), seen[0]);
  EXPECT_EQ(host.InterfaceRequests(*c.iid), afterFirst);
}

// The last argument turns each case's name into part of the test name, so names must be unique and
// hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Accessors, ClassAccessorTest,
    ::testing::Values(
        ClassAccessorCase{"IdRegistry", [] { return static_cast<void*>(GetIdRegistry()); },
                          &IID_IIdRegistry},
        ClassAccessorCase{"Hub", [] { return static_cast<void*>(GetHubClassObject()); },
                          &IID_IMessageHub},
        ClassAccessorCase{"ObserverService",
                          [] { return static_cast<void*>(GetObserverServiceClass()); },
                          &IID_IObserverService},
        ClassAccessorCase{"MessageFactory", [] { return static_cast<void*>(GetMessageFactory()); },
                          &IID_IMessageFactory},
        ClassAccessorCase{"AppServices", [] { return static_cast<void*>(GetHostAppServices()); },
                          &IID_IHostAppServices},
        ClassAccessorCase{"UnitTestRegistry",
                          [] { return static_cast<void*>(GetUnitTestRegistry()); },
                          &IID_IUnitTestRegistry}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(HostServicesTest, NumberedServicesAreAskedForOnce) {
  struct {
    void* (*access)();
    DWORD number;
  } cases[] = {
      {[] { return static_cast<void*>(GetHostMessageService()); }, KIV_SERVICE_MESSAGES},
      {[] { return static_cast<void*>(GetHostMenuService()); }, KIV_SERVICE_MENUS},
      {[] { return static_cast<void*>(GetUnitsService()); }, 0},
      {[] { return static_cast<void*>(GetHostPropertyService()); }, KIV_SERVICE_PROPERTIES},
  };
  // This number depends on an index the host gives out at run time, so the table holds 0 until
  // now. The subscript is tied to the row order: moving the units row means changing it too.
  cases[2].number = host.UnitsServiceNumber();
  for (const auto& c : cases) {
    const int before = host.ServiceRequests(c.number);
    void* first = c.access();
    const int afterFirst = host.ServiceRequests(c.number);
    EXPECT_NE(first, nullptr) << std::hex << c.number;
    EXPECT_LE(afterFirst - before, 1) << std::hex << c.number;
    EXPECT_EQ(c.access(), first);
    EXPECT_EQ(host.ServiceRequests(c.number), afterFirst) << std::hex << c.number;
  }
  // The units service number is the units GUID's index in the high half.
  EXPECT_EQ(host.UnitsServiceNumber(), static_cast<DWORD>(host.RegisterGuid(KivUnitsGUID)) << 16);
}

TEST_F(HostServicesTest, RunTimeIdsAreGuidIndexTimes65536PlusNumber) {
  // Registering a GUID again returns its existing index, so it does not matter whether the test or
  // the module registers first. With index 3, for example, number 14 becomes 3 * 65536 + 14 =
  // 0x0003000E.
  const DWORD docIndex = host.RegisterGuid(CardyxDocumentGUID);
  const DWORD drawIndex = host.RegisterGuid(CardyxEventDrawGUID);
  ASSERT_NE(docIndex, drawIndex);
  ASSERT_LT(docIndex, 0x8000u);  // never collides with the host's own numbers
  // Ids are distinguished by GUID and number, not by use: the document data type and the PRSW view
  // type share number 5 and so the same id. The document type and the loop events both use number
  // 0 and differ only in the high half.
  struct {
    const char* name;
    DWORD id;
    DWORD expected;
  } cases[] = {
      {"document type", GetCardyxIdBase(), docIndex * 65536 + 0},
      {"document data type", GetCardyxDocumentTypeId(), docIndex * 65536 + 5},
      {"PRSW view type", GetCardyxId(5), docIndex * 65536 + 5},
      {"saline view type", GetSalineCalViewTypeId(), docIndex * 65536 + 8},
      {"first scriptable command", GetCardyxId(256), docIndex * 65536 + 256},
      {"loop events", GetLoopEventTypeId(), drawIndex * 65536 + 0},
      {"end-diastolic events", GetEdpEventTypeId(), drawIndex * 65536 + 1},
      {"template accessor", RunTimeIdOf<CardyxDocumentGUID, 33>(), docIndex * 65536 + 33},
      {"event-table getter", *RunTimeIdPointer<CardyxDocumentGUID, 34>(), docIndex * 65536 + 34},
  };
  for (const auto& c : cases) EXPECT_EQ(c.id, c.expected) << c.name;
  // Registering the same GUID again gives the same index; no new index was handed out.
  size_t count = host.RegisteredGuidCount();
  EXPECT_EQ(RegisterGuidIndex(CardyxDocumentGUID), docIndex);
  EXPECT_EQ(host.RegisteredGuidCount(), count);
}

}  // namespace

namespace {
class MenuHandler : public KivEventHandlerT<1> {
  KIV_DECLARE_EVENT_TABLE(MenuHandler, KivEventHandlerT<1>)

 public:
  HRESULT QueryInterface(REFIID iid, void** out) override {
    return QueryHandlerInterface(iid, out);
  }
  // The handler lives on the stack, so the counts are constants and no Release can delete it.
  // Whoever keeps a pointer to it must be gone before it is.
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  void OnMenuCommand(DWORD n) { executed.push_back(n); }
  std::vector<DWORD> executed;
};
// The range's ends are given as functions, not values, because the ids exist only once the host
// has given the GUID an index, which a static table cannot wait for. The range runs from number 13
// to 33 of the document GUID.
EventTableEntry MenuHandler::kivEventTable[] = {
    EventTableHeader(),
    OnCommandRange<MenuHandler>(&RunTimeIdPointer<CardyxDocumentGUID, 13>,
                                &RunTimeIdPointer<CardyxDocumentGUID, 33>,
                                &MenuHandler::OnMenuCommand),
    EventTableEnd()};

TEST_F(HostServicesTest, MenuCommandsCarryTheirIdsAndReachTheHandler) {
  MenuHandler handler;
  // The registrar the host keeps refers to the handler: a host made after the handler is
  // destroyed before it.
  TestSuite::TestHost menuHost;
  // This hides the fixture's member of the same name: everything below concerns menuHost, which is
  // destroyed before the handler because locals are destroyed in reverse order.
  Kiv::Host& host = menuHost.host();
  KivCommandRegistrarPair pair;
  GetViewCommandRegistrar(&pair, CardyxDocumentGUID, &handler, nullptr);
  ASSERT_NE(pair.registrar, nullptr);
  EXPECT_EQ(pair.flag, 0);

  // Number 14 lies within the handler's range of 13 to 33, so executing this command must reach
  // OnMenuCommand.
  const DWORD analyze = GetCardyxId(14);
  IKivCommand* command = nullptr;
  CreateMenuCommand(&command, 0, 1201, u"Cardyx|Analyze^ANALYZE", analyze, 2, 0, nullptr, u"", u"");
  ASSERT_NE(command, nullptr);
  // Of the four objects created here, only this one is added to the registrar, and only this one
  // is executed and updated below.
  pair.registrar->AddCommand(command);
  IKivCommand* separator = nullptr;
  CreateMenuSeparator(&separator, u"Cardyx|-");
  IKivCommand* bare = nullptr;
  CreateMenuSeparator(&bare, u"-");
  // A command whose run-time id is 0 takes its own command number as its id.
  IKivCommand* numbered = nullptr;
  CreateMenuCommandDefault(&numbered, 0x00070009, 1202);

  const auto& created = host.CreatedCommands();
  // The four objects are the newest entries, so they are indexed back from the end: size - 4 is
  // the menu command and the last is the numbered one. The size check keeps the subtraction from
  // wrapping.
  ASSERT_GE(created.size(), 4u);
  const Kiv::HostCommand* c = created[created.size() - 4];
  EXPECT_EQ(c->Id(), analyze);
  EXPECT_EQ(c->SecondId(), analyze);
  EXPECT_EQ(c->GetFields().menuPath, u"Cardyx|Analyze^ANALYZE");
  EXPECT_EQ(c->GetFields().resourceId, 1201u);
  EXPECT_EQ(c->GetFields().option1, 2u);
  // A path with a menu part is kept whole as the menu path and leaves the separator text empty; a
  // bare "-" does the reverse.
  const Kiv::HostCommand* s = created[created.size() - 3];
  EXPECT_EQ(s->GetFields().kind, 2u);
  EXPECT_EQ(s->GetFields().menuPath, u"Cardyx|-");
  EXPECT_EQ(s->GetFields().separator, u"");
  const Kiv::HostCommand* b = created[created.size() - 2];
  EXPECT_EQ(b->GetFields().menuPath, u"");
  EXPECT_EQ(b->GetFields().separator, u"-");
  EXPECT_EQ(created.back()->Id(), 0x00070009u);

  // The host executes the menu command: it reaches the handler's range entry with its id.
  EXPECT_EQ(command->Execute(0), S_OK);
  ASSERT_EQ(handler.executed.size(), 1u);
  EXPECT_EQ(handler.executed[0], analyze);
  // Reference counted, so it is given up with Release rather than delete, and its state has to be
  // read before that.
  auto* enabler = new Kiv::CommandEnabler();
  EXPECT_EQ(command->Update(enabler, 0), S_OK);
  EXPECT_TRUE(enabler->IsEnabled());
  enabler->Release();

  // Drops the references the create calls handed out, then the registrar's, while the host and the
  // handler both still exist.
  for (IKivCommand* x : {command, separator, bare, numbered}) x->Release();
  pair.registrar->Release();
}

// The module's modal dialogs ask the host for an answer first. With a screen only a scripted
// answer is given; without one every dialog is answered (the script's answer, else IDCANCEL), so
// none is ever shown; the scope restores the host as it was.
TEST_F(HostServicesTest, ModalDialogsAreAnsweredWithoutAScreen) {
  ComPtr<IHostModalAnswers> answers;
  ASSERT_EQ(host.AppServices()->QueryInterface(IID_IHostModalAnswers,
                                               answers.ReleaseAndGetVoidAddress()),
            S_OK);
  // No answer used here equals -1, so finding it unchanged shows that S_FALSE leaves the output
  // alone.
  LONG answer = -1;
  EXPECT_EQ(answers->TakeModalAnswer(134, &answer), S_FALSE);
  EXPECT_EQ(answer, -1);
  {
    const Kiv::Host::WithoutScreenScope screenless(host);
    // One scripted answer serves one question: dialog 134 uses it up, and dialog 123 falls through
    // to the default.
    host.ScriptMessageBoxAnswer(1);
    EXPECT_EQ(answers->TakeModalAnswer(134, &answer), S_OK);
    EXPECT_EQ(answer, 1);  // the scripted OK
    EXPECT_EQ(answers->TakeModalAnswer(123, &answer), S_OK);
    EXPECT_EQ(answer, 2);  // nothing scripted: IDCANCEL
    EXPECT_EQ(answers->TakeModalAnswer(123, nullptr), E_POINTER);
  }
  EXPECT_FALSE(host.WithoutScreen());
  EXPECT_EQ(answers->TakeModalAnswer(123, &answer), S_FALSE);
  // Of the five calls only the two that delivered an answer are recorded; the S_FALSE calls and
  // the null-pointer call leave no entry.
  ASSERT_EQ(host.ModalAnswers().size(), 2u);
  EXPECT_EQ(host.ModalAnswers()[0].dialogId, 134u);
  EXPECT_EQ(host.ModalAnswers()[0].answer, 1);
  EXPECT_EQ(host.ModalAnswers()[1].dialogId, 123u);
  EXPECT_EQ(host.ModalAnswers()[1].answer, 2);
}

TEST_F(HostServicesTest, ProgressMessageBoxAndProperties) {
  // The number counts the queries that pass before the cancel, so 2 gives S_FALSE, S_FALSE, S_OK.
  // S_OK is the reply that means cancelled.
  host.CancelProgressAfter(2);
  IProgress* progress = nullptr;
  CreateHostProgress(&progress, u"Processing", u"", nullptr, u"");
  ASSERT_NE(progress, nullptr);
  EXPECT_EQ(progress->QueryCancel(), S_FALSE);
  EXPECT_EQ(progress->QueryCancel(), S_FALSE);
  EXPECT_EQ(progress->QueryCancel(), S_OK);  // the script cancels at the third query
  EXPECT_EQ(host.Progresses().back()->Title(), u"Processing");
  progress->Release();
  host.CancelProgressAfter(-1);

  host.ScriptMessageBoxAnswer(2);
  EXPECT_EQ(ShowHostMessageBox(0, u"Out of memory", u"Cardyx", 0, 77, 0), 2);
  const auto& box = host.MessageBoxes().back();
  EXPECT_EQ(box.text, u"Out of memory");
  EXPECT_EQ(box.caption, u"Cardyx");
  // The call passes only zeros besides the help value, so the style bits are added on the way to
  // the host.
  EXPECT_EQ(box.style, 0x2010u);
  EXPECT_EQ(box.helpValue, 77u);
  EXPECT_TRUE(box.scripted);
  EXPECT_EQ(ShowHostMessageBox(0, u"again", u"Cardyx", 0, 0, 0), 1);  // unscripted: IDOK
  EXPECT_FALSE(host.MessageBoxes().back().scripted);

  IUnknown* handle = nullptr;
  OpenHostPropertyHandle(&handle, 0x800C0083, 3, 4);
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(host.OpenedPropertyHandles().back()->PropertyId(), 0x800C0083u);
  EXPECT_EQ(host.OpenedPropertyHandles().back()->Key2(), 4u);
  handle->Release();
  IUnknown* object = nullptr;
  GetHostPropertyObject(&object, 0x40002000, 0x0000000500000007ull);
  EXPECT_EQ(object, nullptr);  // nothing stored under that key
  auto* stored = new Kiv::CommandEnabler();
  struct PropertyObject final : IUnknown {
    HRESULT QueryInterface(REFIID iid, void** out) override {
      *out = iid == IID_IKivPropertyObject ? this : nullptr;
      return *out != nullptr ? S_OK : E_NOINTERFACE;
    }
    // Fixed counts again, so the reference that comes back with the object below needs no Release.
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
  } propertyObject;
  host.SetPropertyObject(0x40002000, 0x0000000500000007ull, &propertyObject);
  GetHostPropertyObject(&object, 0x40002000, 0x0000000500000007ull);
  EXPECT_EQ(object, &propertyObject);
  // The fixture's host outlives this function, so the entry is cleared before the stack object it
  // points to disappears.
  host.SetPropertyObject(0x40002000, 0x0000000500000007ull, nullptr);
  stored->Release();
}

TEST_F(HostServicesTest, HostCreatesPlainAndAggregatedObjects) {
  IKivServiceProvider* provider = GetHostServiceProvider();
  ASSERT_NE(provider, nullptr);
  void* raw = nullptr;
  ASSERT_EQ(
      provider->CreateObject(Kiv::CLSID_KivSampleObject, nullptr, IID_IKivCommandEnabler, &raw),
      S_OK);
  auto* plain = static_cast<IKivCommandEnabler*>(raw);
  DWORD value = 0;
  plain->GetValue(0, &value);
  EXPECT_EQ(value, 42u);
  plain->Release();

  // Aggregated: the inner unknown comes back; the inner object's faces delegate to the outer.
  struct Outer final : IUnknown {
    // Null until the aggregated object has been created. QueryInterface forwards every interface
    // except IUnknown to it, so no other interface may be asked for before it is set.
    IUnknown* inner = nullptr;
    int queries = 0;
    HRESULT QueryInterface(REFIID iid, void** out) override {
      ++queries;
      if (iid == IID_IUnknown) {
        *out = this;
        return S_OK;
      }
      return inner->QueryInterface(iid, out);
    }
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
  } outer;
  // COM lets an aggregated object be created only through IUnknown, because the outer object needs
  // the inner's own unknown to control its lifetime. Asking for another interface together with an
  // outer is refused.
  EXPECT_EQ(
      provider->CreateObject(Kiv::CLSID_KivSampleObject, &outer, IID_IKivCommandEnabler, &raw),
      CLASS_E_NOAGGREGATION);
  ASSERT_EQ(provider->CreateObject(Kiv::CLSID_KivSampleObject, &outer, IID_IUnknown, &raw), S_OK);
  outer.inner = static_cast<IUnknown*>(raw);
  void* face = nullptr;
  // The outer forwards this query to the inner object. Asking the returned face for IUnknown then
  // leads back to the outer, which answers with itself.
  ASSERT_EQ(outer.QueryInterface(IID_IKivCommandEnabler, &face), S_OK);
  void* identity = nullptr;
  static_cast<IKivCommandEnabler*>(face)->QueryInterface(IID_IUnknown, &identity);
  EXPECT_EQ(identity, static_cast<IUnknown*>(&outer));  // COM identity is the outer object
  // Gives up the reference that creation returned. The face belongs to the inner object and must
  // not be used after this.
  outer.inner->Release();
  EXPECT_EQ(provider->CreateObject(GUID_NULL, nullptr, IID_IUnknown, &raw), REGDB_E_CLASSNOTREG);
}

// A registered class with a name and a type id, as the registry's name lookups see it.
class NamedClass final : public IKivClassObject {
 public:
  // Keeps the pointer without copying the text, so the name must outlive the object; a string
  // literal does.
  NamedClass(const char16_t* name, LONG typeId) : name_(name), typeId_(typeId) {}
  HRESULT QueryInterface(REFIID iid, void** out) override {
    *out = iid == IID_IUnknown || iid == IID_IKivClassObject ? this : nullptr;
    return *out != nullptr ? S_OK : E_NOINTERFACE;
  }
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT GetTypeId(LONG* typeId) override {
    *typeId = typeId_;
    return S_OK;
  }
  HRESULT GetCategory(const GUID** category) override {
    *category = nullptr;
    return S_OK;
  }
  // Allocates a new string on each call, which the caller has to free.
  HRESULT GetName(BSTR* name) override {
    *name = SysAllocString(name_);
    return S_OK;
  }
  HRESULT IsCategory(const GUID*) override { return S_FALSE; }

 private:
  const char16_t* name_;
  LONG typeId_;
};

TEST_F(HostServicesTest, IdRegistryTranslatesClassNamesAndTypeIds) {
  static NamedClass view(u"Registry Test View", 0x01234567);
  // Static initializers run once per process, so repeating the test does not register the class
  // again. The object is static too, as the registration is not undone here. The comma expression
  // yields true after the call.
  static bool registered = (GetHostServiceProvider()->RegisterClassObject(&view), true);
  ASSERT_TRUE(registered);
  IIdRegistry* registry = GetIdRegistry();
  ASSERT_NE(registry, nullptr);
  // The case differs from the registered name on purpose: the lookup must ignore it.
  Qor::String name(u"registry TEST view");
  DWORD id = 0;
  EXPECT_EQ(registry->NameToId(0, name.Interface(), &id), S_OK);
  EXPECT_EQ(id, 0x01234567u);
  Qor::String unknown(u"Registry Test Veiw");
  // A preset that no lookup here returns, so a miss that wrote to the output would show.
  id = 77;
  EXPECT_EQ(registry->NameToId(0, unknown.Interface(), &id), S_FALSE);
  EXPECT_EQ(id, 77u);  // left as preset

  Qor::String back;
  Qor::StringOutParam slot{&back};
  ASSERT_EQ(registry->IdToClassName(0, 0x01234567, slot.Slot()), S_OK);
  // Completes the transfer from the slot into the string, so it has to run before the string is
  // read.
  FinishStringOutParam(slot);
  EXPECT_EQ(back, u"Registry Test View");
  // The string still holds the name found above, so finding it empty afterwards proves that an
  // unknown id clears it, although the call returns S_OK.
  Qor::StringOutParam none{&back};
  ASSERT_EQ(registry->IdToClassName(0, 0x01230000, none.Slot()), S_OK);
  FinishStringOutParam(none);
  EXPECT_TRUE(back.IsEmpty());
  BSTR trace = nullptr;
  ASSERT_EQ(registry->IdToName(0x01234567, &trace), S_OK);  // the trace name stays
  EXPECT_EQ(std::u16string(trace), u"0x01234567");
  SysFreeString(trace);
}

TEST_F(HostServicesTest, MessagesAddressedToAViewTypeAndMessagesHoldingAString) {
  IMessageService* service = GetHostMessageService();
  ASSERT_NE(service, nullptr);
  const BYTE none[4] = {0, 0, 0, 0};
  IMessage* message = nullptr;
  // The target packs a marker in bit 32 above the view type in the low 32 bits. The 1 must be 64
  // bits wide for a shift by 32. The host turns the marker into an extra flag beside the 4 passed
  // in.
  ASSERT_EQ(service->CreateMessage(0x01010101, 4, (ULONGLONG{1} << 32) | 0x01020004, nullptr, none,
                                   4, &message),
            S_OK);
  DWORD flags = 0;
  message->GetFlags(&flags);
  EXPECT_EQ(flags, 4u | KIV_MSGFLAG_VIEW_TARGET);
  IViewTargetMessage* view = nullptr;
  ASSERT_EQ(message->QueryInterface(IID_IViewTargetMessage, reinterpret_cast<void**>(&view)),
            S_OK);
  DWORD viewType = 0;
  view->GetViewTypeId(&viewType);
  EXPECT_EQ(viewType, 0x01020004u);
  // The query added a reference, so it is dropped first; only then can the message's own Release
  // return 0.
  view->Release();
  EXPECT_EQ(message->Release(), 0u);  // one reference for the caller

  // Data kind 7: the host holds the string for the message's life.
  Qor::String text(u"Linear");
  IQorString* rep = text.Interface();
  // Four bytes of kind followed by an eight-byte pointer, which assumes a 64-bit build. Offset 4
  // is not aligned for a pointer, hence the memcpy.
  BYTE payload[12];
  const std::int32_t kind = 7;
  std::memcpy(payload, &kind, 4);
  std::memcpy(payload + 4, &rep, sizeof rep);
  ASSERT_EQ(service->CreateMessage(0x01010102, 0, 0, nullptr, payload, 12, &message), S_OK);
  // One reference is the local string's and one the message's. Releasing the message must bring
  // the count back to 1, or the string would leak.
  EXPECT_EQ(text.GetRep()->refs_, 2);
  // The target argument was 0 this time, so the message does not offer the view-target interface.
  ASSERT_EQ(message->QueryInterface(IID_IViewTargetMessage, reinterpret_cast<void**>(&view)),
            E_NOINTERFACE);
  message->Release();
  EXPECT_EQ(text.GetRep()->refs_, 1);
}

}  // namespace
