// Message senders, handler trees and subjects against the stand-in host's hub, message service
// and observer service.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/kiv_host.h"
#include "hostclient/kiv_event_handler.h"
#include "hostclient/kiv_subject.h"
#include "testsuite/test_host.h"

namespace {

constexpr DWORD kAnalyzeId = 0x00610101;
constexpr DWORD kChangedEvent = 0x00610021;

struct RangePayload {
  std::int32_t first;
  std::int32_t last;
};

// A reference-counted handler in the document's shape.
class Doc : public KivEventHandlerT<1> {
  KIV_DECLARE_EVENT_TABLE(Doc, KivEventHandlerT<1>)

 public:
  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (iid == IID_IUnknown) {
      *out = static_cast<IKivCommandHandler*>(this);
      AddRef();
      return S_OK;
    }
    return QueryHandlerInterface(iid, out);
  }
  ULONG AddRef() override { return static_cast<ULONG>(++refs); }
  ULONG Release() override { return static_cast<ULONG>(--refs); }  // owned by the test

  LONG OnAnalyze(const RangePayload& p) {
    seen.push_back("analyze " + std::to_string(p.first) + ".." + std::to_string(p.last) +
                   " flags " + std::to_string(MessageFlags()));
    return 0;
  }
  void OnChanged(LONG_PTR data) { seen.push_back("changed " + std::to_string(data)); }

  int refs = 1;
  std::vector<std::string> seen;
};
EventTableEntry Doc::kivEventTable[] = {
    EventTableHeader(),
    OnMessageData<Doc, RangePayload>(&FixedId<kAnalyzeId>, 0xFFFF, &Doc::OnAnalyze),
    OnObserverEvent<Doc, LONG_PTR>(&FixedId<kChangedEvent>, &Doc::OnChanged), EventTableEnd()};

class Pane : public KivCppEventHandler {
  KIV_DECLARE_EVENT_TABLE(Pane, KivCppEventHandler)

 public:
  LONG OnAnalyze() {
    ++hits;
    return 0;
  }
  void OnChanged(LONG_PTR) { ++events; }
  int hits = 0;
  int events = 0;
};
EventTableEntry Pane::kivEventTable[] = {
    EventTableHeader(), OnMessage<Pane>(&FixedId<kAnalyzeId>, 0xFFFF, &Pane::OnAnalyze),
    OnObserverEvent<Pane, LONG_PTR>(&FixedId<kChangedEvent>, &Pane::OnChanged), EventTableEnd()};

class MessageTest : public ::testing::Test {
 protected:
  TestSuite::TestHost testHost;
  Kiv::Host& host = testHost.host();
};

TEST_F(MessageTest, SenderMessageReachesEventMapLikeAnOutsideMessage) {
  Doc doc;
  RangePayload range{2, 9};
  // From outside: created by the host and delivered by its hub, as a macro does.
  EXPECT_EQ(host.SendFromOutside(&doc, kAnalyzeId, 0x1, reinterpret_cast<const BYTE*>(&range),
                                 sizeof(range)),
            S_OK);
  // Through the document's own sender: record + extra flags, message service, hub, event map.
  EXPECT_EQ(doc.SendNewMessage(MakeMessageRecord(kAnalyzeId, 0x1, range), 0), S_OK);
  ASSERT_EQ(doc.seen.size(), 2u);
  EXPECT_EQ(doc.seen[0], "analyze 2..9 flags 1");
  EXPECT_EQ(doc.seen[1], doc.seen[0]);
}

TEST_F(MessageTest, ExtraFlagsAreOredIntoTheRecordFlags) {
  Doc doc;
  RangePayload range{1, 1};
  EXPECT_EQ(doc.SendNewMessage(MakeMessageRecord(kAnalyzeId, 0x1, range), 0x4), S_OK);
  ASSERT_EQ(doc.seen.size(), 1u);
  EXPECT_EQ(doc.seen[0], "analyze 1..1 flags 5");
  EXPECT_EQ(host.Deliveries().back().flags, 0x5u);
}

TEST_F(MessageTest, DisabledSenderDeliversNothing) {
  Doc doc;
  doc.SetEnabled(false);
  size_t before = host.Deliveries().size();
  EXPECT_EQ(doc.SendNewMessage(MakeMessageRecord(kAnalyzeId, 0, RangePayload{}), 0), E_FAIL);
  EXPECT_EQ(host.Deliveries().size(), before);
  EXPECT_TRUE(doc.seen.empty());
}

TEST_F(MessageTest, OwnFlag8MessageSkipsSenderAndItsChildren) {
  Doc root, child;
  root.AddChild(&child);
  // Sent by the root's own sender with flag 0x8: neither the root nor its child handles it.
  EXPECT_EQ(root.SendNewMessage(MakeMessageRecord(kAnalyzeId, 0, RangePayload{}),
                                KIV_MSGFLAG_NOT_TO_SENDER),
            S_FALSE);
  EXPECT_TRUE(root.seen.empty());
  EXPECT_TRUE(child.seen.empty());
  // The same message sent by the child (which targets the root) is handled by the root.
  EXPECT_EQ(child.SendNewMessage(MakeMessageRecord(kAnalyzeId, 0, RangePayload{}),
                                 KIV_MSGFLAG_NOT_TO_SENDER),
            S_OK);
  EXPECT_EQ(root.seen.size(), 1u);
  root.RemoveChild(&child);
}

TEST_F(MessageTest, TreeTargetsRootAndChildrenAreAskedInOrder) {
  Doc lone;
  IMessageHandler* target = nullptr;
  lone.GetTarget(&target);
  EXPECT_EQ(target, static_cast<IMessageHandler*>(&lone));  // a lone handler sends to itself
  target->Release();

  Doc root, first, second;
  root.AddChild(&first);
  root.AddChild(&second);
  EXPECT_EQ(first.Target(), static_cast<IMessageHandler*>(&root));
  EXPECT_EQ(first.Parent(), static_cast<IMessageHandler*>(&root));
  EXPECT_EQ(root.refs, 1);  // the target equals the parent: not held
  // A child's message enters at the root; the root has the entry and takes it.
  EXPECT_EQ(second.SendNewMessage(MakeMessageRecord(kAnalyzeId, 0, RangePayload{5, 6}), 0), S_OK);
  EXPECT_EQ(root.seen.size(), 1u);
  EXPECT_TRUE(first.seen.empty());

  // Grandchild: targets the root, holding it (the target is not its parent).
  Doc grandchild;
  first.AddChild(&grandchild);
  EXPECT_EQ(grandchild.Target(), static_cast<IMessageHandler*>(&root));
  EXPECT_EQ(root.refs, 2);
  first.RemoveChild(&grandchild);
  EXPECT_EQ(root.refs, 1);
  root.RemoveChild(&first);
  root.RemoveChild(&second);
}

TEST_F(MessageTest, DisconnectLeavesChildrenAsRoots) {
  Doc parent, middle, a, b;
  parent.AddChild(&middle);
  middle.AddChild(&a);
  middle.AddChild(&b);
  middle.Reset();
  EXPECT_EQ(middle.Parent(), nullptr);
  EXPECT_EQ(parent.ChildCount(), 0u);
  EXPECT_EQ(middle.ChildCount(), 0u);
  EXPECT_EQ(middle.Target(), nullptr);
  for (Doc* d : {&a, &b}) {
    EXPECT_EQ(d->Parent(), nullptr);
    EXPECT_EQ(d->Target(), static_cast<IMessageHandler*>(d));
    EXPECT_EQ(d->refs, 1);  // released by the array
  }
}

TEST_F(MessageTest, RemoveChildResults) {
  Doc parent, stranger;
  EXPECT_EQ(parent.RemoveChild(nullptr), S_FALSE);
  Doc other;
  other.AddChild(&stranger);
  // Not a child of `parent`: E_FAIL, and the child's parent has been cleared already.
  EXPECT_EQ(parent.RemoveChild(&stranger), E_FAIL);
  EXPECT_EQ(stranger.Parent(), nullptr);
  other.RemoveChild(&stranger);
}

TEST_F(MessageTest, PaneReceivesThroughItsProxyButNotItsOwnFlag8Message) {
  Pane pane;
  IMessageHandler* proxy = static_cast<IMessageHandler*>(pane.Proxy());
  EXPECT_EQ(host.SendFromOutside(proxy, kAnalyzeId, 0, nullptr, 0), S_OK);
  EXPECT_EQ(pane.hits, 1);
  // The pane's sender targets the proxy; with flag 0x8 the proxy refuses the pane's own message.
  EXPECT_EQ(pane.SendNewMessage({kAnalyzeId, 0, 0, nullptr}, KIV_MSGFLAG_NOT_TO_SENDER), S_FALSE);
  EXPECT_EQ(pane.hits, 1);
  EXPECT_EQ(pane.SendNewMessage({kAnalyzeId, 0, 0, nullptr}, 0), S_OK);
  EXPECT_EQ(pane.hits, 2);
}

TEST_F(MessageTest, PostedMessagesWaitForThePump) {
  Doc doc;
  RangePayload range{7, 8};
  Kiv::HostMessage* m = host.CreateMessage(kAnalyzeId, 0, 0, nullptr,
                                           reinterpret_cast<const BYTE*>(&range), sizeof(range));
  host.Post(m, &doc);
  host.Post(m, &doc);
  m->Release();
  EXPECT_TRUE(doc.seen.empty());
  EXPECT_EQ(host.PumpMessages(), 2u);
  EXPECT_EQ(doc.seen.size(), 2u);
  EXPECT_EQ(doc.refs, 1);
}

TEST_F(MessageTest, SubjectNotifiesRegisteredObserversOfTheirEvents) {
  KivSubject subject;
  Doc doc;
  // The document registers for the events of its table (one: kChangedEvent).
  doc.Register(&subject);
  Pane pane;
  pane.AddSubject(&subject);  // attached for all events through its proxy
  subject.Notify(kChangedEvent, 42);
  subject.Notify(kChangedEvent + 1, 43);  // the document is not attached for this one
  ASSERT_EQ(doc.seen.size(), 1u);
  EXPECT_EQ(doc.seen[0], "changed 42");
  EXPECT_EQ(pane.events, 1);  // the second event has no entry in the pane's table
  subject.Detach(static_cast<IObserver*>(&doc));
  subject.Notify(kChangedEvent, 44);
  EXPECT_EQ(doc.seen.size(), 1u);
  EXPECT_EQ(pane.events, 2);
}

TEST_F(MessageTest, SubjectsRecordedBeforeAProxyAreAttachedWithIt) {
  KivSubject subject;
  Pane pane;
  pane.AttachProxy(nullptr);  // no proxy for now
  pane.AddSubject(&subject);
  EXPECT_EQ(pane.PendingSubjectCount(), 1u);
  subject.Notify(kChangedEvent, 1);
  EXPECT_EQ(pane.events, 0);
  pane.AttachProxy(new KivProxyEventHandler());
  EXPECT_EQ(pane.PendingSubjectCount(), 0u);
  subject.Notify(kChangedEvent, 1);
  EXPECT_EQ(pane.events, 1);
}

TEST_F(MessageTest, DestroyedSubjectAndObserversAreForgotten) {
  size_t before = host.AttachmentCount();
  {
    KivSubject subject;
    Doc doc;
    doc.Register(&subject);
    EXPECT_EQ(host.AttachmentCount(), before + 1);
  }
  EXPECT_EQ(host.AttachmentCount(), before);
}

}  // namespace
