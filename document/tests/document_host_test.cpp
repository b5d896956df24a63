// The module's document against the stand-in host's menus, document events, channel sets and
// loop markers: command states, the ready and state events, channel availability, showing the
// selected loop in the host, and the event table's rows of the document's own events.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "document/cardyx_document.h"
#include "document/command_states.h"
#include "document/document_ids.h"
#include "document/loop_markers.h"
#include "document/setting_ids.h"
#include "document/tests/test_model_host.h"
#include "document/view_operations.h"
#include "host/datadoc/data_document.h"
#include "host/host_data_document.h"
#include "host/host_documents.h"
#include "host/host_objects.h"
#include "hostclient/document_class.h"
#include "hostclient/runtime_ids.h"
#include "hostclient/window_seams.h"
#include "testsuite/test_host.h"

namespace {

using Cardyx::CardyxDocument;
using Kiv::HostDataDocument;

// One channel (pressure) in one block of 40 samples: 0 with pulses of 10 at ticks 5-7, 20-22.
HostDataDocument* MakePulses() {
  // The document comes out with pressure as channel 0 and volume as channel 1, in the order of the
  // AddChannel calls. Open() and the channel sources in the tests rely on these indices.
  auto doc = std::make_unique<HostDoc::DataDocument>(0.001);
  doc->AddChannel(u"Pressure", u"mmHg");
  doc->AddChannel(u"Volume", u"uL");
  const int block = doc->AddRecord();
  std::vector<float> pressure(40, 0.0f);
  // The pulses rise from 0 to 10, so a threshold of 5 is crossed upwards twice, at ticks 5 and 20.
  // The loop marker tests build on these two events, and the gap between them lets a position of
  // 10 fall after the first and before the second.
  for (int t : {5, 6, 7, 20, 21, 22}) pressure[t] = 10.0f;
  doc->SetSamples(block, 0, pressure);
  doc->SetSamples(block, 1, std::vector<float>(40, 2.0f));
  auto* data = new HostDataDocument(std::move(doc));  // one reference, the test's
  return data;
}

class DocumentHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    classObject_ = RegisterCardyxDocumentClass<CardyxDocument>(nullptr);
    // The fixture takes a reference of its own here, and TearDown's Release gives it back.
    classObject_->AddRef();
    data_ = MakePulses();
  }
  void TearDown() override {
    // Closing needs the data document, so this loop must run before data_ is released.
    for (CardyxDocument* doc : documents_) Kiv::CloseModuleDocument(data_, doc);
    data_->Release();
    classObject_->Release();
    // The gate and the two seams are set through static functions and would outlive the fixture,
    // so they are reset here whether or not the test set them.
    Cardyx::SetCommandGate(nullptr);
    WindowSeams::SetEventComment(nullptr);
    WindowSeams::SetShowCommentMessage(nullptr);
  }
  // A document opened by the host on the data document (attached, internal channels, ready).
  CardyxDocument& Open() {
    ICustomDocument* made = nullptr;
    // EXPECT is used because ASSERT returns without a value and cannot stand in a function that
    // returns a reference.
    EXPECT_EQ(Kiv::OpenModuleDocument(classObject_, data_, &made), S_OK);
    auto* doc = static_cast<CardyxDocument*>(made);
    // Remembering the pointer is what gets the document closed in TearDown. A document made in
    // another way has to be released by its test.
    documents_.push_back(doc);
    *doc->GetWorkflowSetupModel()->GetChannelSetting(Cardyx::kSettingPressureChannel) = 0;
    *doc->GetWorkflowSetupModel()->GetChannelSetting(Cardyx::kSettingVolumeChannel) = 1;
    return *doc;
  }
  // Finds the host document attached to this module document. Each document from Open() has one of
  // its own, which lets the tests send one document the events of another.
  Kiv::HostDocument& HostOf(CardyxDocument& doc) {
    Kiv::HostDocument* host = Kiv::DocumentAttachService::Instance().Find(&doc);
    EXPECT_NE(host, nullptr);
    return *host;
  }
  // Takes the id getter rather than the id, because the getters write into storage the caller
  // passes and return a pointer to it. A command the host lacks gives all bits set, which no test
  // expects, so the comparison fails instead of dereferencing null.
  DWORD Flags(std::int32_t* (*getter)(std::int32_t*)) {
    std::int32_t id = 0;
    Kiv::HostCommand* command = host_->FindCommand(static_cast<DWORD>(*getter(&id)));
    return command != nullptr ? command->DisplayFlags() : 0xFFFFFFFFu;
  }

  // Declared first, so it is constructed before the other members and destroyed after them.
  TestSuite::TestHost host_;
  document_test::TestModelHost models_;
  KivDocumentClass<CardyxDocument>* classObject_ = nullptr;
  HostDataDocument* data_ = nullptr;
  std::vector<CardyxDocument*> documents_;
};

using Getter = std::int32_t* (*)(std::int32_t*);
// The commands whose 0x8 bit follows the gate. Their other bits are left alone, so a forbidden
// Analyze goes from 0xA to 0x2.
const Getter kFlag8Commands[] = {&Cardyx::GetTableViewCommandId, &Cardyx::GetAnalyzeCommandId,
                                 &Cardyx::GetPlotsMenuCommandId};
// The commands whose 0x2 bit follows the gate. A forbidden dP/dt plot goes from 0x2 to 0.
const Getter kFlag2Commands[] = {
    &Cardyx::GetPrswPlotCommandId,          &Cardyx::GetDpdtPlotCommandId,
    &Cardyx::GetPvaEdvPlotCommandId,        &Cardyx::GetPvaEspPlotCommandId,
    &Cardyx::GetSalineCalibrationCommandId, &Cardyx::GetCuvetteCalibrationCommandId};

// A gate that refuses one command of each group, so that both the 0x8 and the 0x2 switch are seen
// turning off while their neighbours stay on.
bool ForbidAnalyzeAndDpdt(CardyxDocument&, std::int32_t id) {
  std::int32_t analyze = 0, dpdt = 0;
  return id != *Cardyx::GetAnalyzeCommandId(&analyze) && id != *Cardyx::GetDpdtPlotCommandId(&dpdt);
}

TEST_F(DocumentHostTest, CommandStatesFollowTheGateAndTellTheMenusOnce) {
  // The commands must exist before Open(), because the ready event sets their states at once and
  // passes over ids the host cannot find.
  ASSERT_EQ(classObject_->InstallCommands(nullptr), S_OK);
  CardyxDocument& doc = Open();  // ready: the states are set once
  // One event is expected for a whole update, however many commands it switched.
  const std::vector<Kiv::Host::MenuEvent> once = {{KIV_EVENT_COMMAND_STATES, 1}};
  EXPECT_EQ(host_->MenuEvents(), once);
  // Take every switched flag away, then let the states put them back.
  for (Getter g : kFlag8Commands) {
    std::int32_t id = 0;
    // Clears only the 0x8 bit. The 0x2 that Table View and Analyze show further down was never
    // taken away.
    host_->FindCommand(static_cast<DWORD>(*g(&id)))->SetDisplayFlags(0, 0x8);
  }
  for (Getter g : kFlag2Commands) {
    std::int32_t id = 0;
    host_->FindCommand(static_cast<DWORD>(*g(&id)))->SetDisplayFlags(0, 0x2);
  }
  doc.UpdateCommandStates();
  EXPECT_EQ(Flags(&Cardyx::GetTableViewCommandId), 0x2u | 0x8u);
  EXPECT_EQ(Flags(&Cardyx::GetAnalyzeCommandId), 0x2u | 0x8u);
  // 0x208 is the switched 0x8 plus a 0x200 that the update leaves as it was.
  EXPECT_EQ(Flags(&Cardyx::GetPlotsMenuCommandId), 0x208u);
  for (Getter g : kFlag2Commands) EXPECT_EQ(Flags(g), 0x2u);
  // Commands the rule never switches keep their flags.
  EXPECT_EQ(Flags(&Cardyx::GetSettingsCommandId), 10u);
  EXPECT_EQ(Flags(&Cardyx::GetWorkflowModeCommandId), 2u);
  // Two events so far: one from becoming ready and one from the explicit update.
  EXPECT_EQ(host_->MenuEvents().size(), 2u);

  Cardyx::SetCommandGate(&ForbidAnalyzeAndDpdt);
  doc.UpdateCommandStates();
  EXPECT_EQ(Flags(&Cardyx::GetAnalyzeCommandId), 0x2u);
  EXPECT_EQ(Flags(&Cardyx::GetDpdtPlotCommandId), 0x0u);
  EXPECT_EQ(Flags(&Cardyx::GetTableViewCommandId), 0xAu);
  EXPECT_EQ(Flags(&Cardyx::GetPrswPlotCommandId), 0x2u);
  EXPECT_EQ(host_->MenuEvents().size(), 3u);
  EXPECT_EQ(host_->MenuEvents().back(), once[0]);
}

TEST_F(DocumentHostTest, CommandsTheHostDoesNotKnowAreSkipped) {
  CardyxDocument& doc = Open();  // no commands installed: every look-up finds nothing
  doc.UpdateCommandStates();
  Cardyx::SetMenuCommandAllowed(0x7FFF1234, true);
  // The ready event and UpdateCommandStates account for both events, so switching a single command
  // by SetMenuCommandAllowed tells the menus nothing.
  EXPECT_EQ(host_->MenuEvents().size(), 2u);
  EXPECT_TRUE(host_->CreatedCommands().empty());
}

TEST_F(DocumentHostTest, TheMenuEntriesMarkTheInstallerChanged) {
  // Zeroed, so that a nonzero flag afterwards can only come from InstallMenus and an unset
  // registrar reads as null at the release below.
  KivCommandRegistrarPair pair{};
  CardyxDocument::InstallMenus(&pair);
  EXPECT_NE(pair.flag, 0);
  EXPECT_EQ(host_->CreatedCommands().size(), 26u);
  if (pair.registrar != nullptr) pair.registrar->Release();
}

TEST_F(DocumentHostTest, TheReadyEventCountsOnlyFromItsOwnHostDocument) {
  // The host keeps a message for the document: it is handled once the document is ready.
  const BYTE payload[4] = {};
  Kiv::HostMessage* kept = host_->CreateMessage(GetCardyxId(275), 0x1234, 0, nullptr, payload, 4);
  // The property has to be in place before Open(), since the document picks the message up while
  // it becomes ready. The test then drops its own reference and leaves the message to the
  // property.
  data_->SetDocumentPropertyValue(kHostOpenMessageProperty, static_cast<IMessage*>(kept));
  kept->Release();
  CardyxDocument& doc = Open();
  EXPECT_TRUE(doc.IsReady());
  EXPECT_EQ(doc.MessageFlags(), 0x1234u);  // read through the document's own table
  EXPECT_TRUE(doc.InternalChannelsRegistered());
  EXPECT_EQ(host_->MenuEvents().size(), 1u);

  // A second document with a host document of its own: its events leave this one be.
  CardyxDocument& other = Open();
  // Counted after the second Open(), whose own ready event has already reached the menus.
  const size_t events = host_->MenuEvents().size();
  // OnEvent is called directly with the other host document as sender. The document has to tell by
  // the sender's identity that the event is not its own.
  static_cast<IObserver*>(&doc)->OnEvent(HostOf(other).AsUnknown(), Cardyx::kHostStateEvent, 0, 0);
  static_cast<IObserver*>(&doc)->OnEvent(HostOf(other).AsUnknown(), Cardyx::kHostDocumentReadyEvent,
                                         0, 0);
  EXPECT_EQ(host_->MenuEvents().size(), events);
  // Event 0x80000006 from its own host document updates the command states.
  EXPECT_GE(HostOf(doc).RaiseDocumentEvent(Cardyx::kHostStateEvent, 0), 0);
  EXPECT_EQ(host_->MenuEvents().size(), events + 1);
}

TEST_F(DocumentHostTest, ANotReadyDocumentIgnoresAnotherHostDocumentsReadyEvent) {
  ICustomDocument* created = nullptr;
  // Created through the class object instead of being opened by the host, so nothing has made it
  // ready. It is not in documents_ either, hence the Release at the end of the test.
  ASSERT_EQ(
      classObject_->CreateDocument(nullptr, static_cast<ITrellDataDocument*>(data_), 0, &created),
      S_OK);
  auto* doc = static_cast<CardyxDocument*>(created);
  CardyxDocument& other = Open();
  static_cast<IObserver*>(doc)->OnEvent(HostOf(other).AsUnknown(), Cardyx::kHostDocumentReadyEvent,
                                        0, 0);
  EXPECT_FALSE(doc->IsReady());
  EXPECT_EQ(host_->MenuEvents().size(), 1u);  // only the other document's ready event
  doc->Release();
}

TEST_F(DocumentHostTest, TheHostsChildLookupAnswersTheDocument) {
  CardyxDocument& doc = Open();
  IUnknown* child = nullptr;
  ASSERT_EQ(data_->GetChildData(GetCardyxIdBase(), &child), S_OK);
  void* face = nullptr;
  ASSERT_EQ(child->QueryInterface(IID_ICardyxDocInterface, &face), S_OK);
  // Both sides are pointers to the same interface, so equal addresses mean the lookup led to this
  // very document and not to a wrapper.
  EXPECT_EQ(face, static_cast<ICardyxDocInterface*>(&doc));
  static_cast<ICardyxDocInterface*>(face)->Release();
  child->Release();
}

TEST_F(DocumentHostTest, ChannelAvailabilityReadsTheHostsChannelSets) {
  CardyxDocument& doc = Open();
  EXPECT_FALSE(doc.IsChannelAvailable(Cardyx::kNoChannel, 1));
  EXPECT_FALSE(doc.IsChannelAvailable(0, 0));  // no analysis channel
  // From here on, availability means being channel 0 or depending on it. Before this call even
  // channel 0 was refused.
  doc.SetAnalysedChannel(0);
  // Channel 3 is calculated from 2, which is calculated from 0; channel 5 (kind 4) reads 3.
  data_->SetChannelSources(2, 2, {0});
  // Kind 0 follows sources over several steps: 3 reads 2 and 2 reads 0, so 3 is available, while 6
  // reads only 1 and is not. Channel 5 leads back to 0 as well, but answers only when asked for
  // with its own kind 4.
  data_->SetChannelSources(3, 2, {2});
  data_->SetChannelSources(5, 4, {3});
  data_->SetChannelSources(6, 2, {1});
  struct Case {
    std::int32_t channel, kind;
    bool expected;
  };
  for (const Case& c :
       {Case{2, 0, true}, Case{3, 0, true}, Case{6, 0, false}, Case{1, 0, false}, Case{5, 0, false},
        Case{5, 4, true}, Case{3, 4, false}, Case{Cardyx::kNoChannel, 4, false}}) {
    EXPECT_EQ(doc.IsChannelAvailable(c.channel, c.kind), c.expected) << c.channel << "/" << c.kind;
  }
  // Beyond the stored words a channel reads the fill.
  EXPECT_FALSE(doc.IsChannelAvailable(1000, 0));
  // With -1 every bit of the fill is set, so a channel beyond the stored words now reads as a
  // member of the set.
  data_->SetChannelSetFill(-1);
  EXPECT_TRUE(doc.IsChannelAvailable(1000, 0));
  // A failing host call is no evidence of a dependency.
  data_->FailChannelSets(true);
  // Channel 2 was available a moment ago. With the host call failing, the answer falls back to
  // false.
  EXPECT_FALSE(doc.IsChannelAvailable(2, 0));
  EXPECT_FALSE(doc.IsChannelAvailable(5, 4));
}

// ---- loop markers
// ---------------------------------------------------------------------------------

struct MadeComment {
  LONG value;
  // Record in the high 32 bits and tick in the low 32, so tick 20 of record 0 is plain 20.
  ULONGLONG reference;
  DWORD typeId;
  std::int32_t tick;
};
// One list shared by all tests in the process, so each test that reads it has to clear it first.
std::vector<MadeComment>& Comments() {
  static std::vector<MadeComment> made;
  return made;
}

// A plain counted object standing for a comment.
class TestComment final : public IUnknown {
 public:
  HRESULT QueryInterface(REFIID iid, void** out) override {
    // The out pointer is nulled before the error is returned, as COM callers expect.
    if (iid != IID_IUnknown) return *out = nullptr, E_NOINTERFACE;
    AddRef();
    return *out = this, S_OK;
  }
  ULONG AddRef() override { return ++refs; }
  ULONG Release() override {
    // The count is copied first, because refs no longer exists after the delete.
    const ULONG n = --refs;
    if (n == 0) delete this;
    return n;
  }
  // Starts at one for whoever created the object. It is public so that a test can check the count.
  ULONG refs = 1;
};

// Stands in for the window side's comment maker and notes what it was asked for. The new object's
// single reference passes to the caller.
IUnknown* RecordComment(IUnknown*, const void* event, LONG value, ULONGLONG reference,
                        DWORD typeId) {
  std::int32_t tick = 0;
  // The tick is the first four bytes of the event. Copying them avoids assuming that the untyped
  // pointer is aligned for an integer.
  std::memcpy(&tick, event, sizeof tick);
  Comments().push_back({value, reference, typeId, tick});
  return new TestComment();
}

// Builds the message that Shown() counts by its id. The flags are passed on unchanged so that a
// test can check them.
IMessage* HostShowComment(IUnknown*, DWORD flags) {
  return Kiv::Host::Instance().CreateMessage(0x800C005A, flags, 0, nullptr, nullptr, 0);
}

// Adds to the base fixture both comment seams and a source of loop events on the pressure channel,
// which the loop lookup needs to find anything.
class LoopMarkerTest : public DocumentHostTest {
 protected:
  void SetUp() override {
    // Must come first, since the type and formula below are registered on data_.
    DocumentHostTest::SetUp();
    Comments().clear();
    WindowSeams::SetEventComment(&RecordComment);
    WindowSeams::SetShowCommentMessage(&HostShowComment);
    // The pressure channel's loop events: a calculation type marked on channel 0.
    LONG type = 0;
    BSTR key = nullptr;
    ASSERT_EQ(data_->RegisterType(u"testloops", &type, &key), S_OK);
    // RegisterType hands the key over to the caller. Only the numeric type is needed afterwards.
    SysFreeString(key);
    // ch1 in the formula is channel index 0. The volume channel stays at 2 and would never reach
    // the threshold of 5.
    ASSERT_EQ(data_->InstallFormula(type, kAddressKindCalcType, u"threshold(ch1,5)"), S_OK);
    const HostPropertyEntry mark{MakeChannelAddress(static_cast<DWORD>(type), kAddressKindCalcType),
                                 kAnalysedChannelEntryKind, 0};
    // Ties the calculation type to channel 0. The document finds its loop events through this
    // entry.
    ASSERT_EQ(data_->AddEntry(MakeChannelAddress(0, kAddressKindCalcType), &mark), S_OK);
  }
  size_t Shown(CardyxDocument& doc) {
    size_t n = 0;
    for (DWORD id : HostOf(doc).Messages()) n += id == 0x800C005A ? 1 : 0;
    return n;
  }
};

TEST_F(LoopMarkerTest, TheSelectedLoopIsShownOnlyAfterTheHostSelectedOneAndWithMarkersOn) {
  CardyxDocument& doc = Open();
  bool& markers = *doc.GetWorkflowSetupModel()->GetBoolSetting(Cardyx::kSettingLoopMarkers);
  markers = true;
  doc.ShowSelectedLoopInHost({10, 0});
  EXPECT_EQ(Shown(doc), 0u);  // the host has not selected a loop yet
  // Following the host's selection has two effects: calls made inside the callback send nothing
  // back, and once it returns the document may show its own selection.
  doc.FollowHostLoopSelection([&] {
    doc.ShowSelectedLoopInHost({10, 0});  // held back while following the host
  });
  EXPECT_EQ(Shown(doc), 0u);
  EXPECT_TRUE(doc.PropagatesLoopSelection());
  doc.ShowSelectedLoopInHost({10, 0});
  ASSERT_EQ(Shown(doc), 1u);
  EXPECT_EQ(HostOf(doc).MessageFlags().back(), Cardyx::kShowLoopCommentFlags);
  // The comment is of the first event at or after the position: the pulse at tick 20.
  ASSERT_EQ(Comments().size(), 1u);
  // Position 10 lies beyond the event at tick 5, so the next one, at 20, is taken.
  EXPECT_EQ(Comments()[0].tick, 20);
  EXPECT_EQ(Comments()[0].reference, 20u);  // record 0 in the high half
  markers = false;
  doc.ShowSelectedLoopInHost({10, 0});
  doc.ShowSelectedLoopInHost({0x7FFFFFFF, 0x7FFFFFFF});
  // With markers off neither call adds a message, so the count stays at the one sent earlier.
  EXPECT_EQ(Shown(doc), 1u);
}

TEST_F(LoopMarkerTest, ASelectedLoopPastTheLoopCountShowsNothingButTheViewsHearOfIt) {
  CardyxDocument& doc = Open();
  // An empty callback is enough to let the document show loops. Without it the test would pass for
  // the wrong reason.
  doc.FollowHostLoopSelection([] {});
  *doc.GetWorkflowSetupModel()->GetBoolSetting(Cardyx::kSettingLoopMarkers) = true;
  *doc.GetWorkflowSetupModel()->GetIntSetting(Cardyx::kSettingSelectedLoop) = 3;
  doc.AddChangeFlags(Cardyx::kChangeLoopSelected);
  // Opening may already have raised events, so the test compares against this count.
  const size_t raised = HostOf(doc).RaisedEvents().size();
  doc.NotifyViews();
  EXPECT_EQ(Shown(doc), 0u);
  // The missing loop stops only the host's comment. The event to the views goes out all the same.
  ASSERT_EQ(HostOf(doc).RaisedEvents().size(), raised + 1);
  EXPECT_EQ(HostOf(doc).RaisedEvents().back().first, GetCardyxId(33));
  EXPECT_TRUE(Comments().empty());
}

TEST_F(LoopMarkerTest, WithoutTheWindowSideNoCommentIsMadeAndNothingIsSent) {
  // Undoes what SetUp installed. Everything else a comment needs is in place, including an event
  // after position 0, so the missing maker alone decides the result.
  WindowSeams::SetEventComment(nullptr);
  CardyxDocument& doc = Open();
  doc.FollowHostLoopSelection([] {});
  *doc.GetWorkflowSetupModel()->GetBoolSetting(Cardyx::kSettingLoopMarkers) = true;
  doc.ShowSelectedLoopInHost({0, 0});
  EXPECT_EQ(Shown(doc), 0u);
}

// Runs without the fixture, so it has to clear the list and to set and reset the seam itself.
TEST(MakeEventComment, AnEventFromNoSourceGivesTheHeldCommentOrNothing) {
  Comments().clear();
  WindowSeams::SetEventComment(&RecordComment);
  MergedEventIterator it;
  InitMergedEventIterator(it, 0, nullptr, 0, 0);  // no sources: source 0 only
  // A non-null junk value, so that the null checks prove the call wrote the result even when there
  // was no comment.
  IUnknown* comment = reinterpret_cast<IUnknown*>(1);
  EXPECT_TRUE(Cardyx::MakeEventComment(it, &comment));  // past the last event
  EXPECT_EQ(comment, nullptr);

  std::vector<std::uint8_t> event(16, 0);
  // Puts one waiting event into the slot of source 0, so the iterator is no longer past its end.
  it.pending.assign(1, std::make_shared<std::vector<std::uint8_t>>(event));
  EXPECT_TRUE(Cardyx::MakeEventComment(it, &comment));  // no held comment: nothing
  EXPECT_EQ(comment, nullptr);
  EXPECT_TRUE(Comments().empty());

  auto* held = new TestComment();
  it.comment = held;  // the iterator's own reference
  it.pending.assign(1, std::make_shared<std::vector<std::uint8_t>>(event));
  // False goes with a comment the iterator already holds, true with the cases above. The maker is
  // not asked in either case.
  EXPECT_FALSE(Cardyx::MakeEventComment(it, &comment));
  EXPECT_EQ(comment, held);
  // One reference is the iterator's and one was added for the caller. The test releases its own,
  // then destroying the iterator drops the other.
  EXPECT_EQ(held->refs, 2u);
  comment->Release();
  DestroyMergedEventIterator(it);
  WindowSeams::SetEventComment(nullptr);
}

// ---- the event table --------------------------------------------------------------------------

TEST_F(DocumentHostTest, MessagesWithoutACommandReachNoRowAndDataEvent4RefreshesTheViews) {
  CardyxDocument& doc = Open();
  for (WORD n : {275, 277, 278, 279}) {
    const BYTE payload[4] = {};
    Kiv::HostMessage* message = host_->CreateMessage(GetCardyxId(n), 0, 0, nullptr, payload, 4);
    // The qualified name calls the base handler directly, past any override, so the result 0 shows
    // that its table has no row for these ids.
    EXPECT_EQ(doc.KivEventHandlerBase::HandleMessage(message), 0) << n;
    message->Release();
  }
  const size_t raised = HostOf(doc).RaisedEvents().size();
  static_cast<IObserver*>(&doc)->OnEvent(nullptr, RunTimeIdOf<KivDataEventGUID, 4>(), 0, 0);
  ASSERT_EQ(HostOf(doc).RaisedEvents().size(), raised + 1);
  // 0x18 is the value raised together with the views' event. DWORD is spelled out so that the pair
  // has the same type as the recorded one.
  EXPECT_EQ(HostOf(doc).RaisedEvents().back(), std::make_pair(GetCardyxId(33), DWORD{0x18}));
}

// ---- the host document's views ----------------------------------------------------------------

// A host document with a Loop View, a PRSW view, the workflow pane and the host's trace view, and
// a child container with another PRSW view.
struct ViewTree {
  // The views go into the host document's own container, so views is a reference and child a
  // pointer that this struct does not own.
  explicit ViewTree(Kiv::HostDocument& host) : views(host.Views()) {
    views.AddView(u"loop", static_cast<LONG>(GetCardyxId(4)));
    views.AddView(u"prsw", static_cast<LONG>(GetCardyxId(5)));
    views.AddView(u"pane", Cardyx::WorkflowPaneTypeId());
    views.AddView(u"trace", 0x7FFF0001);  // a host view: never the module's to close
    child = views.AddChild();
    child->AddView(u"child prsw", static_cast<LONG>(GetCardyxId(5)));
  }
  Kiv::HostViewContainer& views;
  Kiv::HostViewContainer* child;
};

TEST_F(DocumentHostTest, ViewsAStepDoesNotWantCloseInTheHostsContainer) {
  CardyxDocument& doc = Open();
  Kiv::HostDocument& host = HostOf(doc);
  ViewTree tree(host);
  const std::vector<Cardyx::ViewTile> tiles = {
      {static_cast<std::int32_t>(GetCardyxId(4)), 0, 0, 50, 100},
      {static_cast<std::int32_t>(GetCardyxId(2)), 50, 0, 100, 100}};
  Cardyx::CloseViewsNotInList(static_cast<IHostViewContainer*>(&host), tiles);
  // The child container is searched too, and its view closes after those of the parent.
  EXPECT_EQ(tree.views.Closed(), (std::vector<std::u16string>{u"prsw", u"child prsw"}));
  EXPECT_EQ(tree.views.ViewNames(), (std::vector<std::u16string>{u"loop", u"pane", u"trace"}));
  EXPECT_TRUE(tree.child->ViewNames().empty());
  // An empty list closes every module view but the pane.
  Cardyx::CloseViewsNotInList(static_cast<IHostViewContainer*>(&host), {});
  EXPECT_EQ(tree.views.ViewNames(), (std::vector<std::u16string>{u"pane", u"trace"}));
}

TEST_F(DocumentHostTest, ClosingTheWorkflowViewsClosesOnlyPanes) {
  CardyxDocument& doc = Open();
  Kiv::HostDocument& host = HostOf(doc);
  ViewTree tree(host);
  // A pane inside the child container shows that nested panes are found as well.
  tree.child->AddView(u"child pane", Cardyx::WorkflowPaneTypeId());
  Cardyx::CloseWorkflowViews(static_cast<IHostViewContainer*>(&host), true);
  EXPECT_EQ(tree.views.Closed(), (std::vector<std::u16string>{u"pane", u"child pane"}));
  // The module's other views stay open here, unlike with CloseViewsNotInList, which spares the
  // pane and closes them.
  EXPECT_EQ(tree.views.ViewNames(), (std::vector<std::u16string>{u"loop", u"prsw", u"trace"}));
  EXPECT_EQ(tree.child->ViewNames(), (std::vector<std::u16string>{u"child prsw"}));
}

}  // namespace
