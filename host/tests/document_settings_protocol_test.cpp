// The host's settings protocol with a document of its own making: the order of opening (attach,
// internal channels, Load per stored kind, InitNew for the others, then ready), the settings store
// face of the host document (keeps, refuses on demand), and saving every kept object, aborted by
// the first failing Save.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "host/host_data_document.h"
#include "host/host_documents.h"
#include "platform/com/bstr.h"
#include "platform/com/com_object.h"
#include "platform/com/mem_stream.h"
#include "testsuite/failing_stream.h"
#include "testsuite/test_host.h"

namespace {

using Log = std::vector<std::string>;

// A settings object: logs its calls; Load reads the whole stream; Save writes `saves`.
class FakeSettings final : public IPersistStreamInit {
 public:
  FakeSettings(Log& log, DWORD kind) : log_(log), kind_(kind) {}
  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (iid != IID_IUnknown && iid != IID_IPersist && iid != IID_IPersistStreamInit)
      return *out = nullptr, E_NOINTERFACE;
    AddRef();
    return *out = static_cast<IPersistStreamInit*>(this), S_OK;
  }
  ULONG AddRef() override { return static_cast<ULONG>(++refs); }
  ULONG Release() override { return static_cast<ULONG>(--refs); }  // owned by the test
  HRESULT GetClassID(CLSID*) override { return E_NOTIMPL; }
  HRESULT IsDirty() override { return S_OK; }
  HRESULT Load(IStream* stream) override {
    std::string bytes;
    char buffer[64];
    for (ULONG got = 0; stream->Read(buffer, sizeof buffer, &got) == S_OK && got > 0;)
      bytes.append(buffer, got);
    log_.push_back("load " + std::to_string(kind_) + " " + bytes);
    return loadAnswer;
  }
  HRESULT Save(IStream* stream, BOOL clearDirty) override {
    log_.push_back("save " + std::to_string(kind_) + (clearDirty ? " clear" : ""));
    ULONG put = 0;
    const HRESULT hr = stream->Write(saves.data(), static_cast<ULONG>(saves.size()), &put);
    return FAILED(hr) ? hr : saveAnswer;
  }
  HRESULT GetSizeMax(ULARGE_INTEGER*) override { return E_NOTIMPL; }
  HRESULT InitNew() override {
    log_.push_back("initnew " + std::to_string(kind_));
    return S_FALSE;
  }

  long refs = 0;
  HRESULT loadAnswer = S_OK;
  HRESULT saveAnswer = S_OK;
  std::string saves;

 private:
  Log& log_;
  DWORD kind_;
};

class FakeClass;

// A module document offering settings objects of kinds 0 .. n-1; attaches itself when made.
class FakeDocument final : public ICustomDocument2, public IObserver {
 public:
  FakeDocument(Log& log, std::vector<std::unique_ptr<FakeSettings>>& settings)
      : log_(log), settings_(settings) {}
  void Attach(ICustomDocClass* c, IUnknown* site) {
    Kiv::DocumentAttachService::Instance().AttachDocument(c, site, this, 0, &host_);
    log_.push_back("attach");
  }
  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (iid == IID_IObserver) {
      AddRef();
      return *out = static_cast<IObserver*>(this), S_OK;
    }
    if (iid == IID_IUnknown || iid == IID_ICustomDocument || iid == IID_ICustomDocument2) {
      AddRef();
      return *out = static_cast<ICustomDocument2*>(this), S_OK;
    }
    return *out = nullptr, E_NOINTERFACE;
  }
  ULONG AddRef() override { return static_cast<ULONG>(++refs_); }
  ULONG Release() override {
    const long left = --refs_;
    if (left == 0) delete this;
    return static_cast<ULONG>(left);
  }
  HRESULT GetSecondaryName(BSTR*) override { return E_NOTIMPL; }
  HRESULT GetActiveFlag(VARIANT_BOOL*) override { return E_NOTIMPL; }
  HRESULT DetachFromHost() override {
    if (host_ != nullptr) host_->Release();
    host_ = nullptr;
    return S_OK;
  }
  HRESULT GetExtensionObject(IUnknown**) override { return E_NOTIMPL; }
  HRESULT GetCreateFlags(DWORD*) override { return E_NOTIMPL; }
  HRESULT GetSiteInterface(IUnknown**) override { return E_NOTIMPL; }
  HRESULT GetPersistObject(DWORD kind, DWORD request, DWORD* flag, IUnknown** object) override {
    log_.push_back("get " + std::to_string(kind) + "," + std::to_string(request));
    *flag = 0;
    *object = nullptr;
    if (kind >= settings_.size() || request != 2) return S_FALSE;
    settings_[kind]->AddRef();
    *object = settings_[kind].get();
    return S_OK;
  }
  HRESULT SetName(IQorString*) override { return E_NOTIMPL; }
  HRESULT GetName(IQorString**) override { return E_NOTIMPL; }
  HRESULT GetUserValue(DWORD*) override { return E_NOTIMPL; }
  HRESULT SetUserValue(DWORD) override { return E_NOTIMPL; }
  HRESULT RegisterInternalChannels() override {
    log_.push_back("register");
    return S_OK;
  }
  HRESULT Reserved1() override { return E_NOTIMPL; }
  HRESULT Reserved2() override { return E_NOTIMPL; }
  HRESULT Reserved3() override { return E_NOTIMPL; }
  LONG Register(ISubject*) override { return 0; }
  LONG OnEvent(IUnknown*, DWORD eventId, DWORD, LONG_PTR) override {
    char text[32];
    std::snprintf(text, sizeof text, "event 0x%08X", static_cast<unsigned>(eventId));
    log_.push_back(text);
    return 0;
  }

 private:
  ~FakeDocument() { DetachFromHost(); }
  Log& log_;
  std::vector<std::unique_ptr<FakeSettings>>& settings_;
  IUnknown* host_ = nullptr;  // one reference
  long refs_ = 1;
};

class FakeClass final : public ICustomDocClass {
 public:
  FakeClass(Log& log, std::vector<std::unique_ptr<FakeSettings>>& settings)
      : log_(log), settings_(settings) {}
  HRESULT QueryInterface(REFIID, void** out) override { return *out = nullptr, E_NOINTERFACE; }
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT GetTypeId(LONG* id) override { return *id = 0x7701, S_OK; }
  HRESULT GetCategory(const GUID**) override { return E_NOTIMPL; }
  HRESULT GetName(BSTR* name) override {
    *name = SysAllocString(u"Fake Document");
    return S_OK;
  }
  HRESULT IsCategory(const GUID*) override { return S_FALSE; }
  HRESULT GetDocumentName(BSTR*) override { return E_NOTIMPL; }
  HRESULT GetFlags(DWORD*) override { return E_NOTIMPL; }
  HRESULT CreateDocument(IUnknown*, IUnknown* site, DWORD, ICustomDocument** document) override {
    auto* made = new FakeDocument(log_, settings_);
    made->Attach(this, site);
    *document = made;
    return S_OK;
  }
  HRESULT Unimplemented() override { return E_NOTIMPL; }
  HRESULT InstallCommands(IUnknown*) override { return E_NOTIMPL; }
  HRESULT NoOperation() override { return S_OK; }
  HRESULT GetClassId(const GUID**) override { return E_NOTIMPL; }
  void RegisterCommands(IKivCommandHandler*, IUnknown*) override {}

 private:
  Log& log_;
  std::vector<std::unique_ptr<FakeSettings>>& settings_;
};

class SettingsProtocol : public ::testing::Test {
 protected:
  void SetUp() override {
    auto doc = std::make_unique<HostDoc::DataDocument>(0.001);
    doc->AddChannel(u"P", u"mmHg");
    doc->SetSamples(doc->AddRecord(), 0, {1.f, 2.f});
    data_ = ComPtr<Kiv::HostDataDocument>(new Kiv::HostDataDocument(std::move(doc)), false);
    for (DWORD k = 0; k < 3; ++k) settings_.push_back(std::make_unique<FakeSettings>(log_, k));
  }
  void TearDown() override {
    if (document_ != nullptr) Kiv::CloseModuleDocument(data_.Get(), document_);
    for (const auto& s : settings_) EXPECT_EQ(s->refs, 0);  // the host released what it kept
  }
  Kiv::HostDocument* Host() { return Kiv::DocumentAttachService::Instance().Find(document_); }

  TestSuite::TestHost host_;
  Log log_;
  std::vector<std::unique_ptr<FakeSettings>> settings_;
  ComPtr<Kiv::HostDataDocument> data_;
  FakeClass class_{log_, settings_};
  ICustomDocument* document_ = nullptr;
};

TEST_F(SettingsProtocol, OpeningLoadsEveryStoredKindThenInitsTheOthersThenRaisesReady) {
  settings_[2]->loadAnswer = static_cast<HRESULT>(0xA004820Au);
  std::vector<Kiv::SettingsRefusal> refused;
  ASSERT_EQ(Kiv::OpenModuleDocument(&class_, data_.Get(),
                                    Kiv::SettingsStreams{{0, "zero"}, {2, "two"}, {7, "seven"}},
                                    &refused, &document_),
            S_OK);
  const Log expected = {"attach",      "register",   "get 0,2", "load 0 zero", "get 2,2",
                        "load 2 two",  "get 7,2",    "get 0,2", "get 1,2",     "initnew 1",
                        "get 2,2",     "get 3,2",    "event 0x80000000"};
  EXPECT_EQ(log_, expected);
  ASSERT_EQ(refused.size(), 2u);
  EXPECT_EQ(refused[0].kind, 2u);
  EXPECT_EQ(refused[0].result, static_cast<HRESULT>(0xA004820Au));
  EXPECT_EQ(refused[1].kind, 7u);
  EXPECT_EQ(refused[1].result, E_NOINTERFACE);
  // Only the object that loaded is kept.
  ASSERT_EQ(Host()->KeptSettings().size(), 1u);
  EXPECT_EQ(Host()->KeptSettings().begin()->first, 0u);
  // Without settings (a recording): neither Load nor InitNew.
  log_.clear();
  ICustomDocument* plain = nullptr;
  ASSERT_EQ(Kiv::OpenModuleDocument(&class_, data_.Get(), &plain), S_OK);
  EXPECT_EQ(log_, (Log{"attach", "register", "event 0x80000000"}));
  Kiv::CloseModuleDocument(data_.Get(), plain);
}

TEST_F(SettingsProtocol, TheStoreKeepsWhatIsHandedOverAndRefusesOnDemand) {
  ASSERT_EQ(Kiv::OpenModuleDocument(&class_, data_.Get(), &document_), S_OK);
  Kiv::HostDocument* host = Host();
  ComPtr<IHostSettingsStore> store;
  ASSERT_EQ(host->AsUnknown()->QueryInterface(IID_IHostSettingsStore,
                                              store.ReleaseAndGetVoidAddress()),
            S_OK);
  IUnknown* site = host->AsUnknown();
  BSTR text = nullptr;
  host->RefuseSettings(E_FAIL, 1);
  EXPECT_EQ(store->HandOver(site, 0, settings_[0].get(), 0, 0, &text), S_OK);
  EXPECT_EQ(store->HandOver(site, 1, settings_[1].get(), 0, 0, &text), E_FAIL);
  EXPECT_EQ(text, nullptr);
  EXPECT_EQ(host->KeptSettings().size(), 1u);
  EXPECT_EQ(settings_[0]->refs, 1);
  EXPECT_EQ(settings_[1]->refs, 0);
  host->RefuseSettings(S_OK, 1);
  EXPECT_EQ(store->HandOver(site, 1, settings_[1].get(), 0, 0, &text), S_OK);
  // Handed over again: still one reference.
  EXPECT_EQ(store->HandOver(site, 0, settings_[0].get(), 0, 0, &text), S_OK);
  EXPECT_EQ(settings_[0]->refs, 1);
  host->RefuseSettings(STG_E_ACCESSDENIED);
  EXPECT_EQ(store->HandOver(site, 2, settings_[2].get(), 0, 0, &text), STG_E_ACCESSDENIED);
  ASSERT_EQ(host->HandOvers().size(), 5u);
  EXPECT_EQ(host->HandOvers()[1].kind, 1u);
  EXPECT_EQ(host->HandOvers()[1].site, site);
  EXPECT_EQ(host->HandOvers()[1].answer, E_FAIL);
  // A host document may offer no store at all.
  host->OfferSettingsStore(false);
  ComPtr<IHostSettingsStore> none;
  EXPECT_EQ(host->AsUnknown()->QueryInterface(IID_IHostSettingsStore,
                                              none.ReleaseAndGetVoidAddress()),
            E_NOINTERFACE);
}

TEST_F(SettingsProtocol, SavingWritesEveryKeptObjectAndAFailureAbortsIt) {
  ASSERT_EQ(Kiv::OpenModuleDocument(&class_, data_.Get(), &document_), S_OK);
  Kiv::HostDocument* host = Host();
  host->KeepSettings(1, settings_[1].get());
  host->KeepSettings(0, settings_[0].get());
  settings_[0]->saves = "kind zero";
  settings_[1]->saves = "kind one, a longer stream";
  Kiv::SettingsStreams streams{{9, "kept"}};
  DWORD failed = 77;
  log_.clear();
  ASSERT_EQ(Kiv::SaveModuleSettings(document_, &streams, &failed), S_OK);
  EXPECT_EQ(log_, (Log{"save 0 clear", "save 1 clear"}));
  EXPECT_EQ(streams, (Kiv::SettingsStreams{{0, "kind zero"}, {1, "kind one, a longer stream"},
                                           {9, "kept"}}));
  EXPECT_EQ(failed, 77u);

  // A stream failing after 10 bytes: kind 0 fits, kind 1 does not.
  Kiv::SettingsStreams untouched{{9, "kept"}};
  const auto failing = [] { return TestSuite::FailingStream::Create({}, 10); };
  EXPECT_EQ(Kiv::SaveModuleSettings(document_, &untouched, &failed, failing), STG_E_WRITEFAULT);
  EXPECT_EQ(failed, 1u);
  EXPECT_EQ(untouched, (Kiv::SettingsStreams{{9, "kept"}}));
  // A Save that fails by itself.
  settings_[0]->saveAnswer = E_UNEXPECTED;
  EXPECT_EQ(Kiv::SaveModuleSettings(document_, &untouched, &failed), E_UNEXPECTED);
  EXPECT_EQ(failed, 0u);
  EXPECT_EQ(untouched.size(), 1u);
}

}  // namespace
