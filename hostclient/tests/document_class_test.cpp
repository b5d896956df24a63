// The document class object and the document bases, driven as the host drives them: the class
// registers with the host's document-class registry, creates documents that attach to the host
// and take the data document's components from their site, and routes commands, messages and
// observer events between its own tables and the host's objects.
#include "hostclient/document_class.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "host/host_documents.h"
#include "host/kiv_host.h"
#include "hostclient/kiv_document.h"
#include "hostclient/runtime_ids.h"
#include "hostclient/trell_child_document.h"
#include "testsuite/test_host.h"

namespace {

// Drives a document class object and the documents it creates against the test host, and checks
// what each side has recorded. For each test the fixture makes a new TestDocClass, which enters
// itself in the host's registry, and keeps one reference to it. The tests create documents through
// CreateDocument, read the host's side from the attach service's last HostDocument, and compare
// reference counts from before and after. Those counts come out right only if each document and
// site is released by the test that made it. TestDocument adds a constructor that can be made to
// fail and a static slot that keeps the registrar it was given.
class TestDocument : public TrellChildDocument {
 public:
  TestDocument(IUnknown* site, KivDocumentClassBase* classObject, DWORD flags)
      : TrellChildDocument(site, classObject, flags) {
    // The base constructor has finished by now, so the exception makes C++ run the base
    // destructor, which has to give back what the base took.
    if (flags & 1u) throw std::runtime_error("construction fails");
  }
  // Static, since the class object installs menus without having a document; the stored pointer
  // lets a test compare it with the class object's own registrar.
  static void InstallMenus(KivCommandRegistrarPair* pair) { menuRegistrar = pair->registrar; }
  static inline IKivCommandRegistrar* menuRegistrar = nullptr;
};

// A class object with a command table of its own (ids 40..49 of the document GUID).
class TestDocClass : public KivDocumentClass<TestDocument> {
  KIV_DECLARE_EVENT_TABLE(TestDocClass, KivDocumentClass<TestDocument>)

 public:
  using KivDocumentClass<TestDocument>::KivDocumentClass;
  // Receives the full run-time id, not the offset within the range: command 42 arrives as
  // GetCardyxId(42).
  void OnRange(DWORD n) { executed.push_back(n); }
  std::vector<DWORD> executed;
};
// The bounds are addresses of run-time ids, not the numbers themselves. The upper one, 50, is
// itself outside the range, and the end entry closes the table.
EventTableEntry TestDocClass::kivEventTable[] = {
    EventTableHeader(),
    OnCommandRange<TestDocClass>(&RunTimeIdPointer<CardyxDocumentGUID, 40>,
                                 &RunTimeIdPointer<CardyxDocumentGUID, 50>, &TestDocClass::OnRange),
    EventTableEnd()};

// A message whose id and flags are fixed; no sender.
class FixedMessage final : public IMessage {
 public:
  explicit FixedMessage(DWORD id) : id_(id) {}
  HRESULT QueryInterface(REFIID, void** out) override {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }
  HRESULT GetId(DWORD* id) override {
    *id = id_;
    return S_OK;
  }
  HRESULT GetFlags(DWORD* flags) override {
    *flags = 0;
    return S_OK;
  }
  // Null data with size 0 and S_OK describes a message without content.
  HRESULT GetData(const BYTE** data, DWORD* size) override {
    *data = nullptr;
    *size = 0;
    return S_OK;
  }
  // Nothing is stored, so IsSender keeps answering S_FALSE even after a sender has been set.
  HRESULT SetSender(const void*) override { return S_OK; }
  HRESULT IsSender(const void*) override { return S_FALSE; }
  HRESULT GetAttachedObject(IUnknown** object) override {
    *object = nullptr;
    return S_FALSE;
  }
  HRESULT GetTarget(ULONGLONG* target) override {
    *target = 0;
    return S_OK;
  }

 private:
  DWORD id_;
};

// The object's identity (its IUnknown), so that different faces of one object compare equal.
const void* Identity(IUnknown* face) {
  if (face == nullptr) return nullptr;
  void* raw = nullptr;
  // COM requires the same IUnknown pointer from each interface of an object, whereas the interface
  // pointers themselves may differ.
  face->QueryInterface(IID_IUnknown, &raw);
  // The query added a reference. It is given back at once because just the address is compared, so
  // the caller must hold the object by another reference.
  static_cast<IUnknown*>(raw)->Release();
  return raw;
}

// Takes over the string and frees it after copying, so the caller must not use the BSTR again.
// Null gives an empty text, and SysFreeString accepts null.
std::u16string TakeText(BSTR text) {
  std::u16string s = text == nullptr ? u"" : std::u16string(text);
  SysFreeString(text);
  return s;
}

class DocumentClassTest : public ::testing::Test {
 protected:
  // As a member it is constructed before SetUp and destroyed after TearDown, so the host
  // environment surrounds the whole life of the class object.
  TestSuite::TestHost testHost;
  void SetUp() override {
    Kiv::Host::Instance();
    classObject = new TestDocClass(Qor::String(u"Cardyx Document"), &CardyxDocumentGUID,
                                   &KivDocumentCategoryGUID, GetCardyxIdBase(), 1, 0);
    classObject->AddRef();  // the test's own reference
    // The class object has just registered itself, so its entry is the last one. This has to be
    // read before another class registers.
    registered = Kiv::DocumentClassRegistry::Instance().Classes().back();
  }
  void TearDown() override { classObject->Release(); }

  // A document made through the class object as the host makes it; the caller releases it.
  TrellChildDocument* Create(IUnknown* site, DWORD flags) {
    ICustomDocument* document = nullptr;
    EXPECT_EQ(classObject->CreateDocument(nullptr, site, flags, &document), S_OK);
    // The casts go down the inheritance chain step by step so that the compiler can adjust the
    // address; reinterpreting the interface pointer could give a wrong one.
    return static_cast<TestDocument*>(static_cast<ICustomDocument2*>(document));
  }

  TestDocClass* classObject = nullptr;
  Kiv::RegisteredDocumentClass registered{};
};

TEST_F(DocumentClassTest, RegistersWithTheRegistryAndAnswersAsTheHostListsIt) {
  EXPECT_EQ(registered.classObject, static_cast<ICustomDocClass*>(classObject));
  EXPECT_EQ(registered.flag, 0);
  ASSERT_NE(classObject->SiteInterface(), nullptr);
  ICustomDocClass* back = nullptr;
  classObject->SiteInterface()->GetClassObject(&back);
  EXPECT_EQ(back, static_cast<ICustomDocClass*>(classObject));

  LONG typeId = 0;
  classObject->GetTypeId(&typeId);
  // The number the host gives the GUID sits in the upper 16 bits: a number of 3 would give 3 *
  // 65536 = 0x30000, which leaves the lower 16 bits zero.
  EXPECT_EQ(static_cast<DWORD>(typeId),
            Kiv::Host::Instance().RegisterGuid(CardyxDocumentGUID) * 65536u);
  DWORD flags = 0;
  classObject->GetFlags(&flags);
  EXPECT_EQ(flags, 1u);
  const GUID* classId = nullptr;
  classObject->GetClassId(&classId);
  EXPECT_EQ(*classId, CardyxDocumentGUID);

  // GetName and GetDocumentName give the same text; what the out parameter held is freed.
  BSTR name = SysAllocString(u"old");
  classObject->GetName(&name);
  EXPECT_EQ(TakeText(name), u"Cardyx Document");
  // Null is the other valid starting value for a parameter whose old content is freed.
  BSTR docName = nullptr;
  classObject->GetDocumentName(&docName);
  EXPECT_EQ(TakeText(docName), u"Cardyx Document");
}

TEST_F(DocumentClassTest, IsCategoryComparesByPointerOrValue) {
  // The copy has the same value at a different address, so it passes only if the values are
  // compared and not just the pointers.
  const GUID copy = KivDocumentCategoryGUID;
  struct Case {
    const char* name;
    const GUID* category;
    HRESULT expected;
  } cases[] = {{"same pointer", &KivDocumentCategoryGUID, S_OK},
               {"equal value elsewhere", &copy, S_OK},
               {"view category", &KivViewCategoryGUID, S_FALSE},
               {"null", nullptr, S_FALSE}};
  for (const Case& c : cases) EXPECT_EQ(classObject->IsCategory(c.category), c.expected) << c.name;
}

TEST_F(DocumentClassTest, UnknownInterfacesAreAnsweredByTheClassSite) {
  void* raw = nullptr;
  // The class object does not answer this interface itself; the pointer that comes back is the
  // registered site's.
  ASSERT_EQ(classObject->QueryInterface(IID_IDocClassObjectSite, &raw), S_OK);
  EXPECT_EQ(raw, static_cast<IDocClassObjectSite*>(registered.site));
  static_cast<IUnknown*>(raw)->Release();
  EXPECT_EQ(classObject->QueryInterface(IID_ITrellDataDocument, &raw), E_NOINTERFACE);
  // A failed query must also clear the out parameter, which still holds the pointer released
  // above.
  EXPECT_EQ(raw, nullptr);
}

TEST_F(DocumentClassTest, CommandsTakenByTheClassSiteNeverReachTheOwnTable) {
  const DWORD taken = GetCardyxId(41), passed = GetCardyxId(42);
  // The site is asked before the own table. Command 41 lies in the table's range 40 to 49, yet it
  // must be missing from the executed list because the site takes it.
  registered.site->TakeCommand(taken);
  EXPECT_EQ(classObject->Execute(taken), 0);
  EXPECT_EQ(classObject->Execute(passed), 0);           // handled by the own table
  EXPECT_EQ(classObject->Execute(GetCardyxId(60)), 1);  // nobody takes it
  EXPECT_EQ(classObject->executed, std::vector<DWORD>({passed}));
  // Command 42 is asked of the site too before the own table runs it, and 60, which lies outside
  // the range, is asked and then left unhandled.
  EXPECT_EQ(registered.site->AskedCommands(), std::vector<DWORD>({taken, passed, GetCardyxId(60)}));
}

TEST_F(DocumentClassTest, InstallCommandsHandsTheRegistrarToTheMenuInstaller) {
  // The slot is static and could still hold a registrar from another test, which would hide an
  // installer that was never called.
  TestDocument::menuRegistrar = nullptr;
  EXPECT_EQ(classObject->InstallCommands(nullptr), S_OK);
  ASSERT_NE(classObject->Registrar().registrar, nullptr);
  EXPECT_EQ(TestDocument::menuRegistrar, classObject->Registrar().registrar);
}

TEST_F(DocumentClassTest, DocumentAttachesWithBit30AndTakesTheNineComponentsInOrder) {
  // Both values run through the same checks: 0x40000000 is bit 30 and must arrive at the host as
  // attach flag 1, while 0 arrives as 0.
  for (DWORD flags : {0x0u, 0x40000000u}) {
    auto* site = new Kiv::DocumentSite(u"rec", true);
    // Both counts are read before the document exists, so the later differences belong to the
    // document alone.
    const LONG siteRefs = site->RefCount();
    const LONG classRefs = classObject->RefCount();
    TrellChildDocument* doc = Create(static_cast<IDocumentSite*>(site), flags);
    EXPECT_EQ(doc->RefCount(), 1);  // the host's reference
    // The document holds one reference to its class object for as long as it lives.
    EXPECT_EQ(classObject->RefCount(), classRefs + 1);

    Kiv::HostDocument* host = Kiv::DocumentAttachService::Instance().Last();
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(doc->HostDocument(), static_cast<IMessageHandler*>(host));
    EXPECT_EQ(host->AttachFlag(), flags == 0 ? 0u : 1u);
    EXPECT_EQ(host->Document(), static_cast<ICustomDocument*>(doc));
    EXPECT_EQ(host->ClassObject(), static_cast<ICustomDocClass*>(classObject));
    // Starts at a value neither case uses, so a call that left it untouched would fail the check.
    DWORD created = 7;
    doc->GetCreateFlags(&created);
    EXPECT_EQ(created, flags);

    // Seven requests serve the nine accessors checked below: Selection shares component 5 with
    // SelectionComponent, and DataPositions shares component 0 with ChannelComponent.
    EXPECT_EQ(site->Requests(),
              std::vector<std::string>({"channels", "views", "records", "calculations", "events",
                                        "selection", "component0"}));
    const struct {
      IUnknown* got;
      int expected;
    } parts[] = {{doc->ChannelComponent(), 0}, {doc->ViewManagement(), 1},
                 {doc->RecordComponent(), 2},  {doc->CalculationComponent(), 3},
                 {doc->EventComponent(), 4},   {doc->SelectionComponent(), 5},
                 {doc->Component0(), 6},       {doc->Selection(), 5},
                 {doc->DataPositions(), 0}};
    for (const auto& p : parts) {
      ASSERT_NE(p.got, nullptr);
      // The accessors return different interface types, so the objects are compared by identity
      // and not by raw address.
      EXPECT_EQ(Identity(p.got), Identity(site->ComponentAt(p.expected))) << p.expected;
    }
    // Only the data document itself is held.
    EXPECT_EQ(site->RefCount(), siteRefs + 1);

    // Detaching releases the data document at once.
    EXPECT_EQ(doc->DetachFromHost(), S_OK);
    // The accessor must give null from here on, although the document itself is still alive until
    // the Release below.
    EXPECT_EQ(doc->DataDocument(), nullptr);
    EXPECT_EQ(site->RefCount(), siteRefs);
    // Drops the last reference; the class object's count falls back only now, not at the detach.
    doc->Release();
    EXPECT_EQ(classObject->RefCount(), classRefs);
    site->Release();
  }
}

TEST_F(DocumentClassTest, DocumentWithoutSiteHasNoDataDocumentAndNoComponents) {
  TrellChildDocument* doc = Create(nullptr, 0);
  EXPECT_EQ(doc->DataDocument(), nullptr);
  const void* parts[] = {
      doc->ChannelComponent(),     doc->ViewManagement(), doc->RecordComponent(),
      doc->CalculationComponent(), doc->EventComponent(), doc->SelectionComponent(),
      doc->Component0(),           doc->Selection(),      doc->DataPositions()};
  for (const void* p : parts) EXPECT_EQ(p, nullptr);
  // An arbitrary non-null value that is never dereferenced; it shows that the call writes null
  // itself.
  IUnknown* extension = reinterpret_cast<IUnknown*>(1);
  EXPECT_EQ(doc->GetSiteInterface(&extension), S_OK);
  EXPECT_EQ(extension, nullptr);
  doc->Release();
}

TEST_F(DocumentClassTest, ASiteWithoutDataDocumentLeavesTheComponentsNull) {
  // The second argument makes a site that has no data document, in contrast to the true used
  // elsewhere.
  auto* site = new Kiv::DocumentSite(u"rec", false);
  TrellChildDocument* doc = Create(static_cast<IDocumentSite*>(site), 0);
  EXPECT_EQ(doc->DataDocument(), nullptr);
  EXPECT_EQ(doc->Selection(), nullptr);
  // No component is requested at all, because there is no data document to take it from.
  EXPECT_TRUE(site->Requests().empty());
  doc->Release();
  site->Release();
}

TEST_F(DocumentClassTest, AFailedConstructionReleasesWhatItTookAndPropagates) {
  auto* site = new Kiv::DocumentSite(u"rec", true);
  const LONG siteRefs = site->RefCount();
  const LONG classRefs = classObject->RefCount();
  ICustomDocument* document = nullptr;
  // Flag bit 0 makes TestDocument's constructor throw after the base has been built. The exception
  // must pass through CreateDocument unchanged, the out parameter must stay null, and both counts
  // must return to their earlier values.
  EXPECT_THROW(
      classObject->CreateDocument(nullptr, static_cast<IDocumentSite*>(site), 1, &document),
      std::runtime_error);
  EXPECT_EQ(document, nullptr);
  EXPECT_EQ(site->RefCount(), siteRefs);
  EXPECT_EQ(classObject->RefCount(), classRefs);
  site->Release();
}

TEST_F(DocumentClassTest, BaseOperationsAnswerAsTheHostExpects) {
  auto* site = new Kiv::DocumentSite(u"rec", true);
  TrellChildDocument* doc = Create(static_cast<IDocumentSite*>(site), 0);

  DWORD flag = 9;
  IUnknown* object = reinterpret_cast<IUnknown*>(1);
  // Even when the call answers E_NOTIMPL, both out parameters are cleared; 9 and 1 are stored
  // beforehand to make that visible.
  EXPECT_EQ(doc->GetPersistObject(0, 2, &flag, &object), E_NOTIMPL);
  EXPECT_EQ(flag, 0u);
  EXPECT_EQ(object, nullptr);
  // Begins with a real string, so the null afterwards must have been written by the call.
  BSTR secondary = SysAllocString(u"x");
  EXPECT_EQ(doc->GetSecondaryName(&secondary), S_OK);
  EXPECT_EQ(secondary, nullptr);
  VARIANT_BOOL active = 0;
  doc->GetActiveFlag(&active);
  EXPECT_EQ(active, VARIANT_TRUE);
  object = reinterpret_cast<IUnknown*>(1);
  EXPECT_EQ(doc->GetExtensionObject(&object), E_NOTIMPL);
  EXPECT_EQ(object, nullptr);

  Qor::String title(u"Left ventricle");
  doc->SetName(title.Interface());
  IQorString* name = nullptr;
  doc->GetName(&name);
  EXPECT_EQ(Qor::String::StringFromInterface(name).ToStdString(), u"Left ventricle");
  // The name comes back with a reference that belongs to the caller and is given back here.
  Qor::String::ReleaseRep(name);
  doc->SetUserValue(0x1234);
  DWORD value = 0;
  doc->GetUserValue(&value);
  EXPECT_EQ(value, 0x1234u);

  IUnknown* extension = nullptr;
  EXPECT_EQ(doc->GetSiteInterface(&extension), S_OK);
  EXPECT_EQ(Identity(extension), Identity(static_cast<IDocumentSite*>(site)));
  // The site interface is handed out with a reference as well, and it must be released before the
  // site itself.
  extension->Release();
  doc->Release();
  site->Release();
}

TEST_F(DocumentClassTest, MessagesAndEventsReachTheHostDocument) {
  TrellChildDocument* doc = Create(nullptr, 0);
  Kiv::HostDocument* host = Kiv::DocumentAttachService::Instance().Last();
  // Tells the host document to accept message 0x77; 0x78 stays unknown to it.
  host->TakeMessage(0x77);
  FixedMessage taken(0x77), ignored(0x78);
  // Here 1 means handled and 0 not handled, the opposite of the class object's Execute, where 0
  // means handled.
  EXPECT_EQ(doc->HandleMessage(&taken), 1);
  EXPECT_EQ(doc->HandleMessage(&ignored), 0);
  // Both messages are passed on to the host document, whether it takes them or not.
  EXPECT_EQ(host->Messages(), std::vector<DWORD>({0x77, 0x78}));

  doc->FireEvent(5, 9);
  // Asserted because the next line reads element 0.
  ASSERT_EQ(host->RaisedEvents().size(), 1u);
  EXPECT_EQ(host->RaisedEvents()[0], std::make_pair(DWORD{5}, DWORD{9}));
  doc->OnEvent(nullptr, 12, 0, 0);
  EXPECT_EQ(host->ObservedEvents(), std::vector<DWORD>({12}));
  // Even a null observer is passed on to the host document, which counts one registration.
  doc->Register(nullptr);
  EXPECT_EQ(host->Registrations().size(), 1u);
  doc->Release();
}

}  // namespace
