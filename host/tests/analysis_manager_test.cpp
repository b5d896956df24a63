// The host document's analysis manager: how a module finds it (GetAnalysisManager through the
// document's service provider), and what it records and answers.
#include "host/analysis_manager.h"

#include <gtest/gtest.h>

#include "host/host_documents.h"
#include "platform/com/com_object.h"
#include "testsuite/test_host.h"

namespace {

// A host document without a module document (its events go nowhere).
Kiv::HostDocument* NewHostDocument() { return new Kiv::HostDocument(nullptr, nullptr, nullptr, 0, 1); }

// One setting of the document's two switches, whether it offers services and whether it offers the
// manager, with the result the lookup must then give.
struct LookupCase {
  const char* name;
  bool services, manager;
  HRESULT expected;
};

class AnalysisManagerLookupTest : public ::testing::TestWithParam<LookupCase> {
 protected:
  // Built before each test body and destroyed after it, so the document made in the body is
  // released while the host still exists.
  TestSuite::TestHost host_;
};

TEST_P(AnalysisManagerLookupTest, FindsTheManagerOnlyWhereTheDocumentOffersIt) {
  const LookupCase& c = GetParam();
  Kiv::HostDocument* document = NewHostDocument();
  document->OfferServices(c.services);
  document->OfferAnalysisManager(c.manager);
  // Starts as a non-null dummy, so the null expected after a failed lookup proves that
  // GetAnalysisManager cleared it.
  IAnalysisManager* manager = reinterpret_cast<IAnalysisManager*>(0x1);
  EXPECT_EQ(GetAnalysisManager(document->AsUnknown(), &manager, 0, 0), c.expected);
  if (c.expected == S_OK) {
    EXPECT_EQ(manager, static_cast<IAnalysisManager*>(&document->AnalysisManager()));
    // One reference for the caller, and the same manager on every request.
    IAnalysisManager* again = nullptr;
    // Other values for the last two arguments must not change which manager is found.
    ASSERT_EQ(GetAnalysisManager(document->AsUnknown(), &again, 7, 9), S_OK);
    EXPECT_EQ(again, manager);
    again->Release();
    manager->Release();
  } else {
    EXPECT_EQ(manager, nullptr);
  }
  document->Release();
}

// The two failures differ by where the lookup stops: E_NOINTERFACE when the document has no
// services to ask, even though the manager is switched on, and E_FAIL when the services are there
// but the manager is not.
INSTANTIATE_TEST_SUITE_P(
    Documents, AnalysisManagerLookupTest,
    ::testing::Values(LookupCase{"Offered", true, true, S_OK},
                      LookupCase{"ProviderWithoutManager", true, false, E_FAIL},
                      LookupCase{"NoServicesFace", false, true, E_NOINTERFACE}),
    [](const auto& info) { return std::string(info.param.name); });

// Either pointer being null gives E_POINTER, and the caller's manager pointer stays null when the
// document is the missing one.
TEST(AnalysisManagerLookup, NullArgumentsAreRefused) {
  TestSuite::TestHost host;
  IAnalysisManager* manager = nullptr;
  EXPECT_EQ(GetAnalysisManager(nullptr, &manager, 0, 0), E_POINTER);
  EXPECT_EQ(manager, nullptr);
  Kiv::HostDocument* document = NewHostDocument();
  EXPECT_EQ(GetAnalysisManager(document->AsUnknown(), nullptr, 0, 0), E_POINTER);
  document->Release();
}

// The shift leaves the low 16 bits free for event numbers: a GUID index of 3 gives service 0x30000
// and event 7 the number 0x30007. The module's functions and the host's own EventId must agree on
// this.
TEST(AnalysisManagerLookup, TheServiceNumberIsTheGuidIndexTimes65536) {
  TestSuite::TestHost host;
  const DWORD expected = static_cast<DWORD>(host->RegisterGuid(AnalysisManagerGUID)) << 16;
  EXPECT_EQ(GetAnalysisManagerServiceId(), expected);
  EXPECT_EQ(GetAnalysisManagerEventId(7), expected + 7);
  EXPECT_EQ(Kiv::HostAnalysisManager::EventId(5), expected + 5);
  // The provider answers that number only.
  Kiv::HostDocument* document = NewHostDocument();
  ComPtr<IKivServiceProvider> provider;
  ASSERT_EQ(document->GetServiceProvider(0, 0, provider.ReleaseAndGetAddressOf()), S_OK);
  ComPtr<IUnknown> service;
  // The service number plus 1 is the number of event 1, not of a service, so the provider must
  // refuse it.
  EXPECT_EQ(provider->GetService(expected + 1, IID_IUnknown, service.ReleaseAndGetVoidAddress()),
            E_NOINTERFACE);
  EXPECT_EQ(provider->GetService(expected, IID_IUnknown, service.ReleaseAndGetVoidAddress()), S_OK);
  document->Release();
}

// Runs one manager through its whole recording interface. The steps build on each other: the
// cookies from the two registrations are used throughout, and the counts at the end include all
// earlier calls.
TEST(HostAnalysisManager, RecordsWhatItsClientsTellIt) {
  TestSuite::TestHost host;
  Kiv::HostDocument* document = NewHostDocument();
  Kiv::HostAnalysisManager& manager = document->AnalysisManager();
  LONG first = 0, second = 0;
  ASSERT_EQ(manager.RegisterClient(u"Caption", u"Key", &first), S_OK);
  ASSERT_EQ(manager.RegisterClient(u"Other", u"Second", &second), S_OK);
  // Cookies count up from 1 in the order of registration, which makes 0 and 3 unknown cookies
  // further down.
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 2);
  ASSERT_EQ(manager.Clients().size(), 2u);
  EXPECT_EQ(manager.Clients()[0].caption, u"Caption");
  EXPECT_EQ(manager.Clients()[1].key, u"Second");

  // Hand-overs: recorded with their loaded flag; a refused kind answers its failure.
  auto* object = reinterpret_cast<IPersistStreamInit*>(0x40);
  // The refusal holds for kind 1 only, so the hand-over of kind 0 still succeeds. The object is a
  // made-up address, so the manager may store it but must not call it.
  manager.RefuseHandOver(1, E_ACCESSDENIED);
  EXPECT_EQ(manager.HandOverSettings(first, 0, object, VARIANT_TRUE), S_OK);
  EXPECT_EQ(manager.HandOverSettings(first, 1, object, VARIANT_FALSE), E_ACCESSDENIED);
  EXPECT_EQ(manager.HandOverSettings(first, 0, nullptr, VARIANT_FALSE), E_POINTER);
  // All three calls are recorded, the refused one and the one with a null object included, each
  // with the answer it got.
  ASSERT_EQ(manager.HandOvers().size(), 3u);
  EXPECT_EQ(manager.HandOvers()[0].loaded, VARIANT_TRUE);
  EXPECT_EQ(manager.HandOvers()[1].kind, 1);
  EXPECT_EQ(manager.HandOvers()[1].answer, E_ACCESSDENIED);

  // The state flag is scripted: 0 by default, then what the test sets, failures included.
  SHORT state = 5;
  // The variable starts at 5, so reading 0 shows that the manager wrote it.
  EXPECT_EQ(manager.GetClientState(first, &state), S_OK);
  EXPECT_EQ(state, 0);
  manager.SetClientState(-1);
  EXPECT_EQ(manager.GetClientState(first, &state), S_OK);
  EXPECT_EQ(state, -1);
  manager.SetClientState(-1, E_FAIL);
  EXPECT_EQ(manager.GetClientState(first, &state), E_FAIL);
  // A scripted failure writes 0 instead of the scripted -1, so no state passes through beside an
  // error code.
  EXPECT_EQ(state, 0);
  // The failed query counts as well.
  EXPECT_EQ(manager.StateQueries(), 3);

  // Range reports keep every field; settings changes are counted.
  ASSERT_EQ(manager.ReportRange(second, 0xABCD1234u, HostPosition{17, 2},
                                HostPosition{0x7FFFFFFF, 0x7FFFFFFF}),
            S_OK);
  ASSERT_EQ(manager.RangeReports().size(), 1u);
  const auto& report = manager.RangeReports()[0];
  EXPECT_EQ(report.cookie, second);
  EXPECT_EQ(report.request, 0xABCD1234u);
  EXPECT_EQ(report.start.offset, 17);
  EXPECT_EQ(report.start.block, 2);
  EXPECT_EQ(report.end.offset, 0x7FFFFFFF);
  EXPECT_EQ(report.end.block, 0x7FFFFFFF);
  manager.SettingsChanged(first);
  manager.SettingsChanged(second);
  EXPECT_EQ(manager.SettingsChangedCount(), 2);

  // A cookie the manager never gave is refused and nothing is recorded.
  EXPECT_EQ(manager.HandOverSettings(3, 0, object, VARIANT_TRUE), E_INVALIDARG);
  EXPECT_EQ(manager.ReportRange(-1, 0, {}, {}), E_INVALIDARG);
  EXPECT_EQ(manager.SettingsChanged(0), E_INVALIDARG);
  EXPECT_EQ(manager.GetClientState(9, &state), E_INVALIDARG);
  EXPECT_EQ(manager.HandOvers().size(), 3u);
  EXPECT_EQ(manager.RangeReports().size(), 1u);
  EXPECT_EQ(manager.SettingsChangedCount(), 2);

  // Without a module document its requests go nowhere.
  EXPECT_EQ(manager.RequestClear(), -1);
  document->Release();
}

}  // namespace
