// Event tables: entry kinds, id ranges and masks, lazy resolution, derived-first lookup.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "host/kiv_host.h"
#include "hostclient/command_enabler.h"
#include "hostclient/kiv_event_handler.h"
#include "testsuite/test_host.h"

namespace {

// Two 4-byte fields, so a message needs 8 bytes to fill it; the short-payload case sends 4.
struct Payload {
  std::int32_t a;
  std::int32_t b;
};

// A document-like handler: KivEventHandlerT<1> with a plain COM root.
class TableDoc : public KivEventHandlerT<1> {
  KIV_DECLARE_EVENT_TABLE(TableDoc, KivEventHandlerT<1>)

 public:
  // COM identity needs the same IUnknown pointer on each query, so the cast settles on one base
  // class; other interfaces are left to the handler base.
  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (iid == IID_IUnknown) {
      *out = static_cast<IKivCommandHandler*>(this);
      AddRef();
      return S_OK;
    }
    return QueryHandlerInterface(iid, out);
  }
  ULONG AddRef() override { return ++refs; }
  ULONG Release() override { return --refs; }  // lives on the test's stack

  void OnExec100() { calls.push_back("exec100"); }
  // Receives the command number itself, not its offset in the range: command 10 logs "range10".
  void OnRange(DWORD n) { calls.push_back("range" + std::to_string(n)); }
  void OnExec15() { calls.push_back("exec15"); }
  // Sets the check but leaves the enable state alone, so a test can tell this entry from the
  // enabling that an execute entry alone brings.
  void OnUpdate100(IKivCommandEnabler* e) {
    calls.push_back("update100");
    e->SetCheck(1, 1);
  }
  void OnExec200() { calls.push_back("exec200"); }
  // Returns the sum of both arguments, so 5 and 7 giving 12 shows that each one arrived and that
  // the result came back.
  LONG OnPopup(LONG_PTR arg, DWORD value) {
    calls.push_back("popup");
    return static_cast<LONG>(arg) + static_cast<LONG>(value);
  }
  LONG OnTeardown(LONG_PTR, DWORD) {
    calls.push_back("teardown");
    return 0;
  }
  void OnPressure(LONG_PTR data) { calls.push_back("event" + std::to_string(data)); }
  // Message members return 0 to take a message, which HandleMessage reports to its caller as 1.
  LONG OnMsgExact() {
    calls.push_back("msgExact");
    return 0;
  }
  LONG OnMsgData(const Payload& p) {
    calls.push_back("data" + std::to_string(p.a) + "," + std::to_string(p.b));
    return 0;
  }
  LONG OnAnyOf43() {
    calls.push_back("any43");
    return 0;
  }
  // A nonzero result refuses the message: the member has run and is in the log, yet HandleMessage
  // reports 0.
  LONG OnRefuse() {
    calls.push_back("refuse");
    return 1;
  }

  ULONG refs = 1;
  // Names of the members that ran, in call order; the tests compare the whole list, so an extra
  // call fails as well as a missing one.
  std::vector<std::string> calls;
};

// Order matters, as the first matching entry wins. Ids are given as getter functions, not values,
// and are read at the first lookup. A command range leaves out its end, so 10 to 20 covers 10
// through 19. For messages the upper 16 bits of the id must agree and the mask picks which lower
// bits count: 0x00430000 with mask 0 takes 0x00430007 but not 0x00450000, while 0xFFFF asks for
// the exact number.
EventTableEntry TableDoc::kivEventTable[] = {
    EventTableHeader(),
    OnCommand<TableDoc>(&FixedId<100>, &TableDoc::OnExec100),
    OnCommandRange<TableDoc>(&FixedId<10>, &FixedId<20>, &TableDoc::OnRange),
    OnCommand<TableDoc>(&FixedId<15>, &TableDoc::OnExec15),  // shadowed by the range above
    OnCommandUpdate<TableDoc>(&FixedId<100>, &TableDoc::OnUpdate100),
    OnCommand<TableDoc>(&FixedId<200>, &TableDoc::OnExec200),
    OnPopupBuild<TableDoc>(&FixedId<300>, &TableDoc::OnPopup),
    OnPopupTeardown<TableDoc>(&FixedId<300>, &TableDoc::OnTeardown),
    OnObserverEvent<TableDoc, LONG_PTR>(&FixedId<0x00420001>, &TableDoc::OnPressure),
    OnMessage<TableDoc>(&FixedId<0x00420005>, 0xFFFF, &TableDoc::OnMsgExact),
    OnMessageData<TableDoc, Payload>(&FixedId<0x00420100>, 0xFFFF, &TableDoc::OnMsgData),
    OnMessage<TableDoc>(&FixedId<0x00430000>, 0, &TableDoc::OnAnyOf43),
    OnMessage<TableDoc>(&FixedId<0x00440001>, 0xFFFF, &TableDoc::OnRefuse),
    EventTableEnd()};

// Sends one message through the handler's IMessageHandler face and returns 1 if a member took it,
// 0 if not. The creation reference is dropped only after handling, so the message outlives the
// call.
LONG DeliverMessage(TableDoc& doc, DWORD id, const Payload* payload = nullptr, DWORD size = 0) {
  Kiv::HostMessage* m = Kiv::Host::Instance().CreateMessage(
      id, 0, 0, nullptr, reinterpret_cast<const BYTE*>(payload), size);
  LONG taken = static_cast<IMessageHandler&>(doc).HandleMessage(m);
  m->Release();
  return taken;
}

// One row of the dispatch test: act makes a single call on a fresh document, and both its result
// and the log it leaves are checked.
struct DispatchCase {
  const char* name;
  std::function<LONG(TableDoc&)> act;
  LONG expectedResult;
  std::vector<std::string> expectedCalls;
};

// GoogleTest finds this by argument-dependent lookup and prints the case name instead of the bytes
// of the struct.
void PrintTo(const DispatchCase& c, std::ostream* os) { *os << c.name; }

class EventTableDispatchTest : public ::testing::TestWithParam<DispatchCase> {};

TEST_P(EventTableDispatchTest, ReachesTheRightMember) {
  // Declared before the document so that it is destroyed after it.
  TestSuite::TestHost testHost;
  const DispatchCase& c = GetParam();
  TableDoc doc;
  EXPECT_EQ(c.act(doc), c.expectedResult);
  EXPECT_EQ(doc.calls, c.expectedCalls);
}

Payload kPayload{3, 4};

// The result means different things by route. Execute and Popup give 1 when no entry matches,
// DeliverMessage gives 1 when the message was taken, and OnEvent gives 0 either way, so for
// observer events only the log tells a hit from a drop. The last argument builds test names, which
// must be unique and hold only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    EntryKinds, EventTableDispatchTest,
    ::testing::Values(
        DispatchCase{
            "ExecuteSingleNumber", [](TableDoc& d) { return d.Execute(100); }, 0, {"exec100"}},
        DispatchCase{
            "RangeIncludesFirst", [](TableDoc& d) { return d.Execute(10); }, 0, {"range10"}},
        DispatchCase{"RangeIncludesLastBeforeEnd",
                     [](TableDoc& d) { return d.Execute(19); },
                     0,
                     {"range19"}},
        DispatchCase{"RangeExcludesEnd", [](TableDoc& d) { return d.Execute(20); }, 1, {}},
        DispatchCase{
            "EarlierMatchingEntryWins", [](TableDoc& d) { return d.Execute(15); }, 0, {"range15"}},
        DispatchCase{"UnknownCommandNotHandled", [](TableDoc& d) { return d.Execute(999); }, 1, {}},
        DispatchCase{"PopupBuildReturnsMemberResult",
                     [](TableDoc& d) { return d.Popup(300, kEventEntryPopupBuild, 5, 7); },
                     12,
                     {"popup"}},
        DispatchCase{"PopupTeardown",
                     [](TableDoc& d) { return d.Popup(300, kEventEntryPopupTeardown, 0, 0); },
                     0,
                     {"teardown"}},
        DispatchCase{"PopupWithoutEntry",
                     [](TableDoc& d) { return d.Popup(301, kEventEntryPopupBuild, 0, 0); },
                     1,
                     {}},
        DispatchCase{"ObserverEventCarriesData",
                     [](TableDoc& d) { return d.OnEvent(nullptr, 0x00420001, 0, 77); },
                     0,
                     {"event77"}},
        DispatchCase{"ObserverEventWithoutEntryDropped",
                     [](TableDoc& d) { return d.OnEvent(nullptr, 0x00420002, 0, 77); },
                     0,
                     {}},
        DispatchCase{"MessageExactMask",
                     [](TableDoc& d) { return DeliverMessage(d, 0x00420005); },
                     1,
                     {"msgExact"}},
        DispatchCase{"MessageExactMaskOtherNumber",
                     [](TableDoc& d) { return DeliverMessage(d, 0x00420006); },
                     0,
                     {}},
        DispatchCase{"MessageMaskZeroMatchesWholeGuidIndex",
                     [](TableDoc& d) { return DeliverMessage(d, 0x00430007); },
                     1,
                     {"any43"}},
        DispatchCase{"MessageMaskZeroNeedsSameGuidIndex",
                     [](TableDoc& d) { return DeliverMessage(d, 0x00450000); },
                     0,
                     {}},
        DispatchCase{
            "MessagePayloadReachesMember",
            [](TableDoc& d) { return DeliverMessage(d, 0x00420100, &kPayload, sizeof(Payload)); },
            1,
            {"data3,4"}},
        DispatchCase{"ShortPayloadReadsAsZero",
                     [](TableDoc& d) { return DeliverMessage(d, 0x00420100, &kPayload, 4); },
                     1,
                     {"data0,0"}},
        DispatchCase{"MemberRefusingMessageIsNotTaken",
                     [](TableDoc& d) { return DeliverMessage(d, 0x00440001); },
                     0,
                     {"refuse"}}),
    [](const auto& info) { return std::string(info.param.name); });

// An update entry takes precedence; failing that, an execute entry for the number enables the
// command without running its member; with neither, the result is 1 and the enabler keeps its
// initial state.
TEST(EventTableUpdate, UpdateEntryOrExecuteEntryOrNothing) {
  TestSuite::TestHost testHost;
  TableDoc doc;
  struct {
    DWORD number;
    LONG result;
    bool enabled;
    DWORD check;
  } cases[] = {
      {100, 0, false, 1},  // its own update entry runs (and sets the check, not the enable)
      {200, 0, true, 0},   // only an execute entry: enabled
      {999, 1, false, 0},  // neither
  };
  for (const auto& c : cases) {
    // A new enabler for each row keeps the check set for 100 from showing up in the rows after it.
    auto* enabler = new Kiv::CommandEnabler();
    EXPECT_EQ(doc.Update(c.number, enabler), c.result) << c.number;
    EXPECT_EQ(enabler->IsEnabled(), c.enabled) << c.number;
    EXPECT_EQ(enabler->CheckState(), c.check) << c.number;
    enabler->Release();
  }
}

// ---- Lazy resolution and empty tables ------------------------------------------------------

int g_getterCalls = 0;
// Returns the address of a static, which stays valid after the call, and counts how often the
// table asks for it.
const DWORD* CountingGetter() {
  ++g_getterCalls;
  static const DWORD id = 0x00510009;
  return &id;
}

class LazyDoc : public KivEventHandlerBase {
  KIV_DECLARE_EVENT_TABLE(LazyDoc, KivEventHandlerBase)

 public:
  void OnCmd() { ++hits; }
  int hits = 0;
};
EventTableEntry LazyDoc::kivEventTable[] = {
    EventTableHeader(), OnCommand<LazyDoc>(&CountingGetter, &LazyDoc::OnCmd), EventTableEnd()};

// The table is static and shared by all LazyDoc objects, so the counts hold only if no earlier
// lookup in this process has touched it. The first ExecuteCommand calls the getter, stores the id
// in the entry and clears the header's flag; the second hit and the miss on 0x0051000A then work
// from the stored id, which leaves the getter count at 1.
TEST(EventTableResolution, IdsAreResolvedOnceAtFirstLookup) {
  TestSuite::TestHost testHost;
  EXPECT_EQ(g_getterCalls, 0);  // not during static initialisation
  // The header entry carries the unresolved flag for the whole table.
  EXPECT_TRUE(LazyDoc::kivEventTable[0].flags & kEventTableUnresolved);
  LazyDoc doc;
  EXPECT_EQ(doc.ExecuteCommand(0x00510009), 0);
  EXPECT_EQ(doc.ExecuteCommand(0x00510009), 0);
  EXPECT_EQ(doc.ExecuteCommand(0x0051000A), 1);
  EXPECT_EQ(g_getterCalls, 1);
  EXPECT_EQ(doc.hits, 2);
  EXPECT_FALSE(LazyDoc::kivEventTable[0].flags & kEventTableUnresolved);
  EXPECT_EQ(LazyDoc::kivEventTable[1].id, 0x00510009u);
}

class EmptyDoc : public KivEventHandlerBase {
  KIV_DECLARE_EVENT_TABLE(EmptyDoc, KivEventHandlerBase)
};
EventTableEntry EmptyDoc::kivEventTable[] = {EventTableHeader(), EventTableEnd()};

// Records the kind of each entry in the order visited, which shows both where the walk goes and
// where it stops.
class CountingAction : public TableEntryAction {
 public:
  void Apply(const EventTableEntry& e) override { kinds.push_back(e.kind); }
  std::vector<BYTE> kinds;
};

TEST(EventTableResolution, HeaderOnlyTableFindsNothingAndVisitsOnlyTheHeader) {
  TestSuite::TestHost testHost;
  EmptyDoc doc;
  EXPECT_EQ(doc.ExecuteCommand(1), 1);
  // A null enabler will do here because no entry matches.
  EXPECT_EQ(doc.UpdateCommand(1, nullptr), 1);
  EXPECT_EQ(doc.HandleCommandEvent(1, kEventEntryPopupBuild, 0, 0), 1);
  CountingAction action;
  doc.ApplyToAllEntries(action);
  // The end marker is not visited, and KivEventHandlerBase adds no entries of its own to the walk.
  EXPECT_EQ(action.kinds, std::vector<BYTE>{kEventEntryHeader});
}

// ---- Derived table first, base table second ------------------------------------------------

class BaseView : public KivCppEventHandler {
  KIV_DECLARE_EVENT_TABLE(BaseView, KivCppEventHandler)

 public:
  void OnBase500() { log.push_back({"base500", this}); }
  void OnBase501() { log.push_back({"base501", this}); }
  // Each record keeps the member's this pointer as an untyped address, so a test can check which
  // object the call reached.
  std::vector<std::pair<std::string, const void*>> log;
};
EventTableEntry BaseView::kivEventTable[] = {
    EventTableHeader(), OnCommand<BaseView>(&FixedId<500>, &BaseView::OnBase500),
    OnCommand<BaseView>(&FixedId<501>, &BaseView::OnBase501), EventTableEnd()};

class DerivedView : public BaseView {
  KIV_DECLARE_EVENT_TABLE(DerivedView, BaseView)

 public:
  void OnDerived500() { log.push_back({"derived500", this}); }
};
// Holds only 500; a lookup of 501 misses here and goes on to the table of BaseView.
EventTableEntry DerivedView::kivEventTable[] = {
    EventTableHeader(), OnCommand<DerivedView>(&FixedId<500>, &DerivedView::OnDerived500),
    EventTableEnd()};

// Both tables have 500 and the derived one is searched first, 501 is found only in the base table,
// and 502 is in neither, so it gives 1 and logs nothing.
TEST(EventTableChain, DerivedEntryWinsAndBaseEntryIsStillFound) {
  TestSuite::TestHost testHost;
  Kiv::Host::Instance();
  DerivedView view;
  EXPECT_EQ(view.ExecuteCommand(500), 0);
  EXPECT_EQ(view.ExecuteCommand(501), 0);
  EXPECT_EQ(view.ExecuteCommand(502), 1);
  ASSERT_EQ(view.log.size(), 2u);
  EXPECT_EQ(view.log[0].first, "derived500");
  EXPECT_EQ(view.log[1].first, "base501");
  // Both members ran on the same object, each seen as the class that declared the entry.
  EXPECT_EQ(view.log[0].second, static_cast<const void*>(&view));
  // The cast to BaseView must come before the one to void, since an untyped pointer can no longer
  // be adjusted to the base part.
  EXPECT_EQ(view.log[1].second, static_cast<const void*>(static_cast<BaseView*>(&view)));

  CountingAction action;
  view.ApplyToAllEntries(action);
  // Own table (header, one entry), then the base table (header, two entries).
  EXPECT_EQ(action.kinds, (std::vector<BYTE>{1, 2, 1, 2, 2}));
}

// The proxy reaches the same table chain as a direct call: 501 is found in the base table although
// the view is a DerivedView. The update of 500 must not run the command, which is why the log
// holds one record at the end.
TEST(EventTableChain, ProxyForwardsCommandsToTheAttachedHandler) {
  TestSuite::TestHost testHost;
  Kiv::Host::Instance();
  DerivedView view;
  KivProxyEventHandler* proxy = view.Proxy();
  ASSERT_NE(proxy, nullptr);
  EXPECT_EQ(proxy->Execute(501), 0);
  auto* enabler = new Kiv::CommandEnabler();
  EXPECT_EQ(proxy->Update(500, enabler), 0);  // execute entry only: enabled
  EXPECT_TRUE(enabler->IsEnabled());
  enabler->Release();
  ASSERT_EQ(view.log.size(), 1u);
  EXPECT_EQ(view.log[0].first, "base501");
}

TEST(EventTableChain, DetachedProxyAnswersButForwardsNothing) {
  TestSuite::TestHost testHost;
  Kiv::Host::Instance();
  // Declared outside the block so that it can still be used once the view is gone.
  KivProxyEventHandler* proxy = nullptr;
  {
    DerivedView view;
    proxy = view.Proxy();
    // Must be taken while the view is alive, as this reference is what the calls after the block
    // rely on.
    static_cast<IKivCommandHandler*>(proxy)->AddRef();  // the host still holds it
  }
  // Destroying the view has cleared the proxy's link to it, so later calls have no handler to
  // reach.
  EXPECT_EQ(proxy->Handler(), nullptr);
  // A detached proxy answers 0 as if the command had been handled, although no member runs,
  // whereas Register reports 1.
  EXPECT_EQ(proxy->Execute(500), 0);
  EXPECT_EQ(proxy->Register(nullptr), 1);
  // Pairs with the AddRef inside the block; the proxy must not be used after this.
  static_cast<IKivCommandHandler*>(proxy)->Release();
}

}  // namespace
