// The document's view, dialog and workflow commands over the stand-in host with the window side
// installed: the view messages byte for byte, the saline view's placement, the arrangement of a
// workflow step's views, the plots submenu, the settings dialog over model copies, the
// workflow-mode dialog and the commands' update states.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "document/cardyx_document.h"
#include "document/command_states.h"
#include "document/dialog_seams.h"
#include "document/model_events.h"
#include "document/setting_ids.h"
#include "document/ui/view_window_side.h"
#include "document/view_commands.h"
#include "fuzz/model_classes.h"
#include "host/host_data_document.h"
#include "host/host_documents.h"
#include "host/host_sampling.h"
#include "host/host_view_area.h"
#include "host/host_views.h"
#include "host/record_writer.h"
#include "hostclient/command_messages.h"
#include "hostclient/document_class.h"
#include "hostclient/kiv_guids.h"
#include "hostclient/runtime_ids.h"
#include "platform/win/user/desktop.h"
#include "platform/win/user/winuser.h"
#include "testsuite/module_calculations.h"
#include "testsuite/test_host.h"

namespace {

namespace C = Cardyx;
using C::CardyxDocument;
using C::ModelBaseNoTpl;
using Kiv::HostDataDocument;
using Kiv::HostViewArea;

// Tests name view types and commands by small numbers, but messages and gates carry run-time ids,
// so expected values have to pass through this conversion. It is signed because payload fields are
// compared as int32.
std::int32_t Type(WORD n) { return static_cast<std::int32_t>(GetCardyxId(n)); }

// Little-endian bytes of int32 values, then any extra bytes.
std::vector<BYTE> Ints(std::initializer_list<std::int32_t> values,
                       std::initializer_list<BYTE> tail = {}) {
  std::vector<BYTE> bytes;
  for (std::int32_t v : values) {
    // Shifting the unsigned form gives a negative value its two's complement bytes. As an example,
    // 2068 (0x814) becomes 14 08 00 00.
    const auto u = static_cast<std::uint32_t>(v);
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<BYTE>(u >> (8 * i)));
  }
  // The tail holds fields narrower than an int32, such as the single closing byte of the show
  // message.
  bytes.insert(bytes.end(), tail.begin(), tail.end());
  return bytes;
}

// Records the model-changed events of the subjects it is attached to.
class ChangeRecorder final : public IObserver {
 public:
  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (iid != IID_IUnknown && iid != IID_IObserver) return *out = nullptr, E_NOINTERFACE;
    return *out = static_cast<IObserver*>(this), S_OK;
  }
  // The counts are fixed because recorders live on the test's stack and must not be deleted by a
  // Release. A test therefore has to detach a recorder before it goes out of scope.
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  LONG Register(ISubject*) override { return 0; }
  LONG OnEvent(IUnknown*, DWORD eventId, DWORD, LONG_PTR data) override {
    if (eventId != C::GetModelChangedEventId()) return 0;
    const auto* payload = reinterpret_cast<const C::ModelChangedPayload*>(data);
    // Copies the model id and the set of settings, so the recorded event does not depend on the
    // payload once the notification has returned.
    events.push_back({payload->model->GetModelId(), payload->changed});
    // Runs while the notification is still being delivered, which lets a test sample state that is
    // gone by the time the command returns.
    if (onEvent) onEvent();
    return 0;
  }
  struct Event {
    int model;
    C::SettingIdSet changed;
  };
  std::vector<Event> events;
  std::function<void()> onEvent;
};

// What a command update asks of its enabler.
class Enabler final : public IKivCommandEnabler {
 public:
  HRESULT QueryInterface(REFIID, void** out) override { return *out = nullptr, E_NOINTERFACE; }
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT SetText(LPCWSTR) override { return S_OK; }
  HRESULT Enable(VARIANT_BOOL enable) override {
    // VARIANT_TRUE is -1, so the test is against VARIANT_FALSE; a comparison with 1 would read an
    // enabled command as disabled.
    enabled = enable != VARIANT_FALSE;
    return S_OK;
  }
  HRESULT SetCheck(DWORD, DWORD) override { return S_OK; }
  HRESULT GetValue(DWORD, DWORD* value) override { return *value = 0, S_OK; }
  // Holds the last answer given, so an Enabler reused for several updates shows the newest one. It
  // starts as disabled.
  bool enabled = false;
};

// A registered view class of one type id whose views are host views named "opened".
class OpenableViewClass final : public Kiv::HostObject<IDocViewClass> {
 public:
  explicit OpenableViewClass(LONG typeId) : typeId_(typeId) {}
  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (iid != IID_IUnknown && iid != IID_IKivClassObject && iid != IID_IViewClass &&
        iid != IID_IDocViewClass)
      return *out = nullptr, E_NOINTERFACE;
    // Unlike the observers above, this object is on the heap and truly counted, so an interface
    // handed out needs its own reference.
    AddRef();
    return *out = static_cast<IDocViewClass*>(this), S_OK;
  }
  HRESULT GetTypeId(LONG* typeId) override { return *typeId = typeId_, S_OK; }
  HRESULT GetCategory(const GUID** category) override {
    return *category = &KivViewCategoryGUID, S_OK;
  }
  HRESULT GetName(BSTR*) override { return E_NOTIMPL; }
  HRESULT IsCategory(const GUID*) override { return S_FALSE; }
  HRESULT GetTitle(BSTR*) override { return E_NOTIMPL; }
  HRESULT GetModuleInstance(HINSTANCE*) override { return E_NOTIMPL; }
  HRESULT GetFlags(DWORD*) override { return E_NOTIMPL; }
  HRESULT InstallCommands() override { return S_OK; }
  HRESULT CreateView(DWORD, IUnknown* document, IDocView2** view) override {
    // One entry per created view, which makes the size the number of times the host opened one.
    // The pointers are stored without a reference and are only meant to be counted.
    documents.push_back(document);
    *view = new Kiv::HostView(u"opened", typeId_);
    return S_OK;
  }
  HRESULT GetDocumentInterfaces(IEnumInterface**) override { return E_NOTIMPL; }
  HRESULT AddInstance() override { return S_OK; }
  HRESULT RemoveInstance() override { return S_OK; }
  HRESULT GetInstanceCount(DWORD, LONG*) override { return E_NOTIMPL; }
  std::vector<IUnknown*> documents;

 private:
  LONG typeId_;
};

// The step layout the tests hand the document.
std::vector<C::ViewTile> g_tiles;
// Copies g_tiles on each request, so a test can change the layout between two commands without
// installing the source again.
void TestTiles(CardyxDocument&, std::vector<C::ViewTile>& tiles) { tiles = g_tiles; }
// The commands the test gate allows (full run-time ids); empty: none.
std::vector<std::int32_t> g_allowed;
// Compares full run-time ids, so g_allowed has to be filled through Type(). SetUp does not install
// this gate; a test that wants it calls SetCommandGate, and TearDown removes it.
bool TestGate(CardyxDocument&, std::int32_t id) {
  for (std::int32_t a : g_allowed)
    if (a == id) return true;
  return false;
}

// The scripted settings dialog: what it does to the copies and its answer.
std::function<INT_PTR(HWND, ModelBaseNoTpl&, ModelBaseNoTpl&)> g_setupScript;
int g_setupRuns = 0;
INT_PTR ScriptedSetup(HWND parent, CardyxDocument&, ModelBaseNoTpl& setup, ModelBaseNoTpl& tau) {
  // Counted before the script runs, so a cancelled dialog counts as a run too.
  ++g_setupRuns;
  // Without a script the dialog answers Cancel, so a test that opens it by accident changes no
  // settings.
  return g_setupScript ? g_setupScript(parent, setup, tau) : C::kDialogCancel;
}
// The scripted workflow-mode dialog: the flag it gives on OK, its answer and what it was shown.
struct WorkflowModeScript {
  bool choose = false;
  INT_PTR answer = C::kDialogCancel;
  std::vector<bool> shown;
} g_modeScript;
INT_PTR ScriptedWorkflowMode(HWND, bool& workflowOn) {
  // Records the incoming value before the script can change it, so tests can check that the dialog
  // starts from the current mode.
  g_modeScript.shown.push_back(workflowOn);
  // The flag is written on OK only. With Cancel, choose has no effect and the caller gets back
  // what it passed in.
  if (g_modeScript.answer == C::kDialogOk) workflowOn = g_modeScript.choose;
  return g_modeScript.answer;
}

// Opens a real document over a writable data document with four channels and one record, then
// drives it by commands and messages and reads what reached the host's view area. The scripts and
// seams are global, so SetUp puts them into a known state and TearDown removes them again.
class ViewCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sw::ResetDesktop();
    FuzzSupport::RegisterModelClasses();
    C::InstallViewCommandWindowSide();
    C::SetTileLayoutSource(&TestTiles);
    C::SetRunSetupDialogSeam(&ScriptedSetup);
    C::SetRunWorkflowModeDialogSeam(&ScriptedWorkflowMode);
    // These globals outlive a test, so leftovers from the previous one would steer this one.
    g_tiles.clear();
    g_allowed.clear();
    g_setupScript = nullptr;
    g_setupRuns = 0;
    g_modeScript = {};
    classObject_ = RegisterCardyxDocumentClass<CardyxDocument>(nullptr);
    // The fixture's own reference, given back in TearDown once the document is closed.
    classObject_->AddRef();
    data_ = Kiv::CreateWritableDataDocument(&TestSuite::ModuleCalculations());
    // The order of the calls fixes the channel indexes: pressure is 0 and volume is 1, as the
    // settings at the end of SetUp expect.
    data_->Document().AddChannel(u"Pressure", u"mmHg");
    data_->Document().AddChannel(u"Volume", u"uL");
    data_->Document().AddChannel(u"Conductance", u"mS");
    data_->Document().AddChannel(u"ECG", u"mV");
    const int block = data_->Document().AddRecord();
    // Flat signals are enough here: the tests check that an analysis ran, not its numbers.
    data_->Document().SetSamples(block, 0, std::vector<float>(400, 80.0f));
    for (int c = 1; c < 4; ++c) data_->Document().SetSamples(block, c, std::vector<float>(400, 40.0f));
    ICustomDocument* made = nullptr;
    EXPECT_EQ(Kiv::OpenModuleDocument(classObject_, data_, &made), S_OK);
    // The cast holds because the class object registered above is the one for CardyxDocument.
    doc_ = static_cast<CardyxDocument*>(made);
    *Model1().GetChannelSetting(C::kSettingPressureChannel) = 0;
    *Model1().GetChannelSetting(C::kSettingVolumeChannel) = 1;
    *Model1().GetBoolSetting(C::kSettingGuidedWorkflow) = false;
  }
  void TearDown() override {
    // The document goes first, while the data document and class object it was opened with are
    // still referenced.
    Kiv::CloseModuleDocument(data_, doc_);
    data_->Release();
    classObject_->Release();
    // The window-side tests further down run in the same process without this fixture, so no seam
    // may be left pointing at the scripts.
    C::ResetViewCommandWindowSeams();
    C::ResetDialogSeams();
    C::SetTileLayoutSource(nullptr);
    C::SetCommandGate(nullptr);
    g_setupScript = nullptr;
  }

  ModelBaseNoTpl& Model1() { return *doc_->GetWorkflowSetupModel(); }
  ModelBaseNoTpl& Model(int id) { return *doc_->GetModel(id); }
  // The log grows over the whole test, so tests that run several commands note its size first and
  // index from there.
  const std::vector<HostViewArea::ViewMessage>& Messages() { return host_->ViewArea().Messages(); }
  LONG Execute(WORD command) { return doc_->ExecuteCommand(GetCardyxId(command)); }
  // Takes the route of a message that reaches the document through the host, whereas Execute calls
  // the document directly.
  LONG Send(WORD number) {
    const C::Commands::MsgData0 m(number);
    return host_->SendFromOutside(doc_, m.code, 0, m.Payload(), m.PayloadSize());
  }
  // A failed ASSERT here leaves only this helper, not the calling test. It still prevents an index
  // past the end of the log.
  void ExpectMessage(std::size_t index, DWORD id, DWORD flags, const std::vector<BYTE>& payload) {
    ASSERT_LT(index, Messages().size());
    const HostViewArea::ViewMessage& m = Messages()[index];
    EXPECT_EQ(m.id, id) << index;
    EXPECT_EQ(m.flags, flags) << index;
    EXPECT_EQ(m.payload, payload) << index;
  }
  // Checks the property attached to a message; ExpectMessage does not look at it, so messages that
  // carry one need both calls.
  void ExpectProperty(std::size_t index, DWORD propertyId, std::int32_t type, DWORD n) {
    ASSERT_LT(index, Messages().size());
    const HostViewArea::ViewMessage& m = Messages()[index];
    EXPECT_TRUE(m.withProperty) << index;
    EXPECT_EQ(m.propertyId, propertyId) << index;
    EXPECT_EQ(m.key1, static_cast<DWORD>(type)) << index;
    EXPECT_EQ(m.key2, n) << index;
  }
  Kiv::HostDocument& HostDoc() { return *Kiv::DocumentAttachService::Instance().Find(doc_); }

  // As a member, the host is built before SetUp and destroyed after TearDown, so it is there both
  // when the document opens and when it closes.
  TestSuite::TestHost host_;
  KivDocumentClass<CardyxDocument>* classObject_ = nullptr;
  HostDataDocument* data_ = nullptr;
  CardyxDocument* doc_ = nullptr;
};

// ---- showing views ------------------------------------------------------------------------------

TEST_F(ViewCommandsTest, EachViewCommandSendsTheShowMessageOfItsViewType) {
  struct Case {
    WORD command, viewType;
  };
  // Command 27 is missing on purpose: the saline view may need a placement message first, so it
  // does not fit the rule of one message per command and has its own tests.
  const Case cases[] = {{15, 4}, {14, 2}, {23, 5}, {24, 7}, {25, 9}, {26, 10}, {28, 11}};
  for (const Case& c : cases) {
    const std::size_t before = Messages().size();
    EXPECT_EQ(Execute(c.command), 0) << c.command;
    ASSERT_EQ(Messages().size(), before + 1) << c.command;
    // {data kind 4, view type, uint8 0}, flags 0, nothing attached.
    ExpectMessage(before, KIV_MSG_SHOW_VIEW_TYPE, 0, Ints({4, Type(c.viewType)}, {0}));
    EXPECT_FALSE(Messages()[before].withProperty);
  }
}

TEST_F(ViewCommandsTest, SalineViewIsCreatedCentredInTheFrameWhenNoneIsOpen) {
  // The default frame's client area is 1000 x 700: (1000 - 450) / 2 = 275, (700 - 450) / 2 = 125.
  Execute(27);
  ASSERT_EQ(Messages().size(), 2u);
  // The last four values are edges, not a size: 275 + 450 = 725 and 125 + 450 = 575.
  ExpectMessage(0, KIV_MSG_PLACE_VIEW, 0x100029, Ints({2068, Type(8), 1, 275, 125, 725, 575}));
  ExpectProperty(0, KIV_PROPERTY_VIEW_PLACEMENT, Type(8), 1);
  ExpectMessage(1, KIV_MSG_SHOW_VIEW_TYPE, 0, Ints({4, Type(8)}, {0}));
  // Without a registered saline view class the host opened nothing: the next command places
  // it again. An odd frame truncates: (1001 - 450) / 2 = 275, (451 - 450) / 2 = 0.
  host_->ViewArea().SetFrameClientSize(1001, 451);
  Execute(27);
  ASSERT_EQ(Messages().size(), 4u);
  ExpectMessage(2, KIV_MSG_PLACE_VIEW, 0x100029, Ints({2068, Type(8), 1, 275, 0, 725, 450}));
}

TEST_F(ViewCommandsTest, AnOpenSalineViewIsOnlyShown) {
  auto* viewClass = new OpenableViewClass(Type(8));
  host_->ServiceProvider()->RegisterClassObject(static_cast<IDocViewClass*>(viewClass));
  Execute(27);
  // The first run still sends two messages, since no view was open when the command began. The
  // placement is what makes the host create one from the registered class.
  ASSERT_EQ(Messages().size(), 2u);
  EXPECT_TRUE(Messages()[0].opened);
  ASSERT_EQ(viewClass->documents.size(), 1u);  // made once, for the module document
  Execute(27);
  // One message more instead of two: the open view is found, so its position is left as it is.
  ASSERT_EQ(Messages().size(), 3u);
  ExpectMessage(2, KIV_MSG_SHOW_VIEW_TYPE, 0, Ints({4, Type(8)}, {0}));
  EXPECT_EQ(viewClass->documents.size(), 1u);
  // Gives up the test's own reference, and only after the last look at viewClass.
  viewClass->Release();
}

// ---- arranging the step's views ---------------------------------------------------------------

TEST_F(ViewCommandsTest, ArrangeViewsPlacesEachTileInTheViewAreaAndClosesTheOthers) {
  const std::int32_t loop = Type(4), table = Type(2);
  // Each tile is a view type followed by left, top, right and bottom in percent of the view area.
  // The loop type appears twice, so tiles must not be merged by type.
  g_tiles = {{loop, 0, 0, 50, 100}, {table, 50, 0, 100, 100}, {loop, 0, 50, 50, 100}};
  // The odd width makes rounding visible: the middle edge falls at 500, yet the right tile still
  // reaches 1001 because each edge is computed from the full width.
  host_->ViewArea().SetViewClientSize(1001, 600);
  // A module view outside the layout closes; the host's own view and the workflow pane stay.
  Kiv::HostViewContainer& views = HostDoc().Views();
  // Only this view is a module view with no tile in the layout. The table view has one, so it
  // stays as well.
  views.AddView(u"prsw", Type(5));
  views.AddView(u"pane", Type(12));
  views.AddView(u"trace", static_cast<LONG>(GetHostEventId2()));
  views.AddView(u"table", table);
  EXPECT_EQ(Send(280), S_OK);
  // Three tiles with three messages each.
  ASSERT_EQ(Messages().size(), 9u);
  // 1001 x 50 / 100 = 500 (truncated); 600 x 50 / 100 = 300.
  const std::int32_t rects[3][4] = {{0, 0, 500, 600}, {500, 0, 1001, 600}, {0, 300, 500, 600}};
  for (std::size_t t = 0; t < 3; ++t) {
    const std::int32_t type = g_tiles[t].typeId;
    // The order within a tile is part of the check: state, then restore, then placement, before
    // the next tile begins.
    ExpectMessage(3 * t, KIV_MSG_VIEW_STATE, 0x100021, Ints({20, type, 64}));
    ExpectMessage(3 * t + 1, KIV_MSG_RESTORE_VIEW, 0x100021, Ints({276, type, 1, 0xF120}));
    const std::int32_t* r = rects[t];
    ExpectMessage(3 * t + 2, KIV_MSG_PLACE_VIEW, 0x100021,
                  Ints({2068, type, 1, r[0], r[1], r[2], r[3]}));
  }
  EXPECT_EQ(views.Closed(), std::vector<std::u16string>{u"prsw"});

  // An empty layout sends nothing and closes nothing.
  g_tiles.clear();
  Send(280);
  // An empty layout means that there is nothing to arrange, not that all views are unwanted.
  EXPECT_EQ(Messages().size(), 9u);
  EXPECT_EQ(views.Closed().size(), 1u);
}

// ---- the plots submenu ------------------------------------------------------------------------

TEST_F(ViewCommandsTest, PlotsSubmenuListsTheCommandsTheStepAllows) {
  HMENU popup = CreatePopupMenu();
  // Old entries that the build has to remove. If it only appended, the count below would be 5
  // instead of 2.
  for (UINT id = 1; id <= 3; ++id) AppendMenuW(popup, MF_STRING, 100 + id, u"old");
  C::SetCommandGate(&TestGate);
  g_allowed = {Type(23), Type(27)};
  EXPECT_EQ(doc_->HandleCommandEvent(GetCardyxId(22), kEventEntryPopupBuild,
                                     reinterpret_cast<LONG_PTR>(popup), 0),
            0);
  ASSERT_EQ(GetMenuItemCount(popup), 2);
  const struct {
    UINT id;
    const char16_t* text;
  } expected[] = {{1, u"&PRSW Plot"}, {5, u"Saline &Calibration"}};
  for (int i = 0; i < 2; ++i) {
    // The id belongs to the command and not to the position: Saline Calibration is second in this
    // menu but keeps id 5. The teardown event finds the command by that id, so renumbering the
    // visible entries would run the wrong one.
    EXPECT_EQ(GetMenuItemID(popup, i), expected[i].id);
    WCHAR text[64] = {};
    GetMenuStringW(popup, static_cast<UINT>(i), text, 64, MF_BYPOSITION);
    EXPECT_EQ(std::u16string(text), expected[i].text);
  }
  // A step that allows none of the six leaves the submenu empty.
  g_allowed.clear();
  // Builds into the same popup again, so the two entries of the first build have to go as well.
  doc_->HandleCommandEvent(GetCardyxId(22), kEventEntryPopupBuild,
                           reinterpret_cast<LONG_PTR>(popup), 0);
  EXPECT_EQ(GetMenuItemCount(popup), 0);
  DestroyMenu(popup);
}

TEST_F(ViewCommandsTest, PlotsSubmenuItemsRunTheirCommands) {
  // Item → the view type whose show message it sends; the saline item places its view first.
  const struct {
    DWORD item;
    WORD viewType;
    std::size_t messages;
  } cases[] = {{1, 5, 1}, {2, 7, 1}, {3, 9, 1}, {4, 10, 1}, {5, 8, 2}, {6, 11, 1}};
  for (const auto& c : cases) {
    const std::size_t before = Messages().size();
    // The chosen entry arrives with the teardown event, in the last argument.
    EXPECT_EQ(doc_->HandleCommandEvent(GetCardyxId(22), kEventEntryPopupTeardown, 0, c.item), 0);
    ASSERT_EQ(Messages().size(), before + c.messages) << c.item;
    // Looks at the last message, because for item 5 the placement message comes before it.
    ExpectMessage(Messages().size() - 1, KIV_MSG_SHOW_VIEW_TYPE, 0,
                  Ints({4, Type(c.viewType)}, {0}));
  }
  const std::size_t before = Messages().size();
  // 0 and 7 lie just outside the valid range of 1 to 6 and must run nothing.
  for (DWORD item : {0u, 7u}) doc_->HandleCommandEvent(GetCardyxId(22), kEventEntryPopupTeardown, 0, item);
  EXPECT_EQ(Messages().size(), before);
  Enabler plots;
  EXPECT_EQ(doc_->UpdateCommand(GetCardyxId(22), &plots), 0);
  EXPECT_TRUE(plots.enabled);
}

// ---- the settings dialog ----------------------------------------------------------------------

TEST_F(ViewCommandsTest, SettingsDialogOkWritesTheEditedCopiesBackAndAnalysesAgain) {
  ChangeRecorder changes, copyEvents;
  auto setup = doc_->GetWorkflowSetupModel();
  auto tau = doc_->GetModel(C::kModelTau);
  static_cast<ISubject*>(setup.get())->Attach(&changes);
  static_cast<ISubject*>(tau.get())->Attach(&changes);
  std::vector<int> held;  // the sampling state objects held at each event
  // Sampled inside each event, because after the command the count is back at 0 and would prove
  // nothing.
  changes.onEvent = [&] { held.push_back(host_->SamplingSide().StateObjectsHeld()); };
  HWND parent = nullptr;
  g_setupScript = [&](HWND p, ModelBaseNoTpl& setupCopy, ModelBaseNoTpl& tauCopy) {
    parent = p;
    EXPECT_NE(&setupCopy, setup.get());
    // Watches the copies so that an event sent from inside the dialog would be noticed. The
    // matching Detach calls run before the script returns, while the copies are still valid.
    static_cast<ISubject*>(&setupCopy)->Attach(&copyEvents);
    static_cast<ISubject*>(&tauCopy)->Attach(&copyEvents);
    C::SetMinPeakHeightSetting(setupCopy, 33.0);
    C::SetSettingValue<C::SettingType::kBool>(setupCopy, C::kSettingOnlineMode, true);
    C::SetSettingValue<C::SettingType::kInt>(tauCopy, C::kSettingTauModel, 1);
    // Committing gives the copies their chance to notify. That copyEvents stays empty shows that
    // edits reach no observer before OK is handled.
    setupCopy.Commit();
    tauCopy.Commit();
    static_cast<ISubject*>(&setupCopy)->Detach(&copyEvents);
    static_cast<ISubject*>(&tauCopy)->Detach(&copyEvents);
    return C::kDialogOk;
  };
  // An ECG source that went away while no analysis existed is still remembered.
  const HostChannelRef refs[] = {{7, 4}};
  HostSourcesChange lost{-1, 1, refs};
  *Model1().GetStringSetting(C::kSettingQrsSource) = Qor::String(u"ecg");
  data_->SetEventSource(u"ecg", {7, 4});
  HostDoc().RaiseDocumentEvent(RunTimeIdOf<KivDataEventGUID, 51>(),
                               reinterpret_cast<LONG_PTR>(&lost));
  // A precondition: unless the loss is remembered now, the check after the dialog that it was
  // forgotten would pass without testing anything.
  ASSERT_TRUE(doc_->EcgSourceLost());
  // Taken after the source event, so only changes made by the dialog count towards the comparison
  // below.
  const int modified = doc_->SettingsModifiedCalls();
  const std::size_t progresses = host_->Progresses().size();

  Execute(13);
  EXPECT_EQ(g_setupRuns, 1);
  EXPECT_EQ(parent, host_->ViewArea().FrameWindow());
  EXPECT_TRUE(copyEvents.events.empty());  // the copies never spoke
  EXPECT_DOUBLE_EQ(*Model1().GetDoubleSetting(C::kSettingMinPeakHeight), 33.0);
  EXPECT_EQ(*Model(C::kModelTau).GetIntSetting(C::kSettingTauModel), 1);
  // The two write-backs, then the analysis's own commits of model 1.
  ASSERT_GE(changes.events.size(), 2u);
  // The setup model is written back before the tau model, and the test relies on that order for
  // the first two events.
  EXPECT_EQ(changes.events[0].model, C::kModelSetup);
  EXPECT_TRUE(changes.events[0].changed.Test(C::kSettingMinPeakHeight));
  EXPECT_TRUE(changes.events[0].changed.Test(C::kSettingOnlineMode));
  EXPECT_EQ(changes.events[1].model, C::kModelTau);
  EXPECT_TRUE(changes.events[1].changed.Test(C::kSettingTauModel));
  // One entry per event, each with the value 1: a single state object covers both write-backs and
  // the analysis that follows, and the next check shows it released.
  EXPECT_EQ(held, std::vector<int>(changes.events.size(), 1));  // held meanwhile
  EXPECT_EQ(host_->SamplingSide().StateObjectsHeld(), 0);
  // Follows from the script switching online mode on in the copy, so the write-back also has to
  // connect the document to the incoming data.
  EXPECT_EQ(data_->OnlineSinks().size(), 1u);  // online mode is on now
  EXPECT_FALSE(doc_->EcgSourceLost());
  EXPECT_TRUE(host_->MessageBoxes().empty());  // forgotten, not reported
  EXPECT_TRUE(*Model1().GetBoolSetting(C::kSettingAnalysisExists));
  EXPECT_GT(host_->Progresses().size(), progresses);  // analysed again
  EXPECT_GT(doc_->SettingsModifiedCalls(), modified);
  // Both recorders are locals, so the live models have to let go of them before the test ends.
  static_cast<ISubject*>(setup.get())->Detach(&changes);
  static_cast<ISubject*>(tau.get())->Detach(&changes);
}

TEST_F(ViewCommandsTest, SettingsDialogCancelChangesNothing) {
  ChangeRecorder changes;
  auto setup = doc_->GetWorkflowSetupModel();
  static_cast<ISubject*>(setup.get())->Attach(&changes);
  g_setupScript = [](HWND, ModelBaseNoTpl& setupCopy, ModelBaseNoTpl&) {
    // The copy is edited before the Cancel, so the test shows that the edit is dropped and not
    // merely that nothing was edited.
    C::SetMinPeakHeightSetting(setupCopy, 33.0);
    return C::kDialogCancel;
  };
  const int modified = doc_->SettingsModifiedCalls();
  // Message 276 opens the same dialog.
  EXPECT_EQ(Send(276), S_OK);
  EXPECT_EQ(g_setupRuns, 1);
  EXPECT_TRUE(changes.events.empty());
  EXPECT_DOUBLE_EQ(*Model1().GetDoubleSetting(C::kSettingMinPeakHeight), 20.0);
  EXPECT_FALSE(*Model1().GetBoolSetting(C::kSettingAnalysisExists));
  EXPECT_TRUE(host_->Progresses().empty());
  EXPECT_EQ(doc_->SettingsModifiedCalls(), modified);
  // Counts objects ever handed out, not those held now: with Cancel none is even requested.
  EXPECT_EQ(host_->SamplingSide().StateObjectsHandedOut(), 0);
  static_cast<ISubject*>(setup.get())->Detach(&changes);
}

TEST_F(ViewCommandsTest, WithoutADialogTheHostsScriptedAnswerDecides) {
  // Removes the scripted dialog that SetUp installed, so the command falls back to the host's
  // modal dialog.
  C::ResetDialogSeams();
  // No scripted answer: Cancel.
  Execute(13);
  EXPECT_EQ(doc_->SettingsModifiedCalls(), 0);
  // A scripted OK confirms the values unchanged: the analysis runs again.
  host_->ScriptMessageBoxAnswer(1);
  Execute(13);
  // One entry although the command ran twice: the first run had no scripted answer and left no
  // record.
  ASSERT_EQ(host_->ModalAnswers().size(), 1u);
  EXPECT_EQ(host_->ModalAnswers()[0].dialogId, 134u);
  EXPECT_TRUE(*Model1().GetBoolSetting(C::kSettingAnalysisExists));
  EXPECT_GT(doc_->SettingsModifiedCalls(), 0);
}

// ---- workflow mode ----------------------------------------------------------------------------

TEST_F(ViewCommandsTest, SwitchingWorkflowModeOffFillsUnsetChannelsAndHidesThePane) {
  struct Case {
    const char* name;
    std::int32_t pressure, volume;
    std::int32_t expectedPressure, expectedVolume;
  };
  // An unset pressure channel becomes 0, or 1 if volume already has 0. An unset volume channel
  // becomes the one after pressure, so pressure 1 gives volume 2 even though channel 0 is free.
  // Channels already set are kept, as in the last row.
  const Case cases[] = {{"BothUnset", C::kNoChannel, C::kNoChannel, 0, 1},
                        {"VolumeZeroPressureUnset", C::kNoChannel, 0, 1, 0},
                        {"PressureOneVolumeUnset", 1, C::kNoChannel, 1, 2},
                        {"PressureZeroVolumeUnset", 0, C::kNoChannel, 0, 1},
                        {"BothSet", 3, 2, 3, 2}};
  for (const Case& c : cases) {
    *Model1().GetBoolSetting(C::kSettingGuidedWorkflow) = true;
    *Model1().GetChannelSetting(C::kSettingPressureChannel) = c.pressure;
    *Model1().GetChannelSetting(C::kSettingVolumeChannel) = c.volume;
    // Replaces the whole script, which also empties the list of shown values, so each row expects
    // exactly one entry.
    g_modeScript = {false, C::kDialogOk, {}};
    const std::size_t before = Messages().size();
    Execute(32);
    ASSERT_EQ(g_modeScript.shown, std::vector<bool>{true}) << c.name;
    EXPECT_FALSE(*Model1().GetBoolSetting(C::kSettingGuidedWorkflow)) << c.name;
    EXPECT_FALSE(Model1().HasSnapshot()) << c.name;  // committed
    EXPECT_EQ(*Model1().GetChannelSetting(C::kSettingPressureChannel), c.expectedPressure)
        << c.name;
    EXPECT_EQ(*Model1().GetChannelSetting(C::kSettingVolumeChannel), c.expectedVolume) << c.name;
    ASSERT_EQ(Messages().size(), before + 1) << c.name;
    // The last value is the wanted state of the pane: 0 hides it and 1 shows it.
    ExpectMessage(before, KIV_MSG_WORKFLOW_PANE, 0x100020, Ints({20, Type(12), 0}));
    ExpectProperty(before, KIV_PROPERTY_WORKFLOW_PANE, Type(12), 0);
  }
}

TEST_F(ViewCommandsTest, SwitchingWorkflowModeOnShowsThePane) {
  // The auto-tile setting decides whether a second message follows the pane message.
  for (bool arrange : {false, true}) {
    *Model1().GetBoolSetting(C::kSettingGuidedWorkflow) = false;
    *Model(C::kModelWorkflowView).GetBoolSetting(C::kSettingAutoTile) = arrange;
    g_modeScript = {true, C::kDialogOk, {}};
    const std::size_t before = Messages().size();
    Execute(32);
    EXPECT_TRUE(*Model1().GetBoolSetting(C::kSettingGuidedWorkflow));
    ASSERT_EQ(Messages().size(), before + (arrange ? 2 : 1)) << arrange;
    ExpectMessage(before, KIV_MSG_WORKFLOW_PANE, 0x100020, Ints({20, Type(12), 1}));
    ExpectProperty(before, KIV_PROPERTY_WORKFLOW_PANE, Type(12), 0);
    // The arrange request comes after the pane message, so the views are laid out once the pane
    // has been asked for.
    if (arrange) ExpectMessage(before + 1, KIV_MSG_ARRANGE_VIEWS, 0x100000, Ints({0}));
  }
}

TEST_F(ViewCommandsTest, WorkflowModeConfirmedOnOrCancelledWritesNothing) {
  ChangeRecorder changes;
  auto setup = doc_->GetWorkflowSetupModel();
  static_cast<ISubject*>(setup.get())->Attach(&changes);
  *Model1().GetBoolSetting(C::kSettingGuidedWorkflow) = true;
  *Model1().GetChannelSetting(C::kSettingPressureChannel) = C::kNoChannel;
  // In the first row the dialog is confirmed, but with the mode it already had. That has to count
  // as no change, just like the two cancelled rows.
  const struct {
    bool choose;
    INT_PTR answer;
  } cases[] = {{true, C::kDialogOk}, {false, C::kDialogCancel}, {true, C::kDialogCancel}};
  for (const auto& c : cases) {
    g_modeScript = {c.choose, c.answer, {}};
    Execute(32);
    EXPECT_TRUE(*Model1().GetBoolSetting(C::kSettingGuidedWorkflow));
    // The channel stays unset because filling belongs to switching the mode off, not to closing
    // the dialog.
    EXPECT_EQ(*Model1().GetChannelSetting(C::kSettingPressureChannel), C::kNoChannel);
  }
  EXPECT_TRUE(changes.events.empty());
  EXPECT_TRUE(Messages().empty());
  static_cast<ISubject*>(setup.get())->Detach(&changes);
}

// ---- update states ------------------------------------------------------------------------------

TEST_F(ViewCommandsTest, UpdateHandlersFollowTheHostAndSetting34) {
  Enabler settings, workflow, mode;
  doc_->UpdateCommand(GetCardyxId(13), &settings);
  EXPECT_TRUE(settings.enabled);
  // The same Enabler is used again, so the handler must actively disable it; leaving it alone
  // would keep the earlier true.
  data_->SetSettingsCommandBlocked(true);
  doc_->UpdateCommand(GetCardyxId(13), &settings);
  EXPECT_FALSE(settings.enabled);

  for (bool on : {false, true}) {
    *Model1().GetBoolSetting(C::kSettingGuidedWorkflow) = on;
    doc_->UpdateCommand(GetCardyxId(31), &workflow);
    // The workflow command is available only while the guided workflow setting is on.
    EXPECT_EQ(workflow.enabled, on);
  }

  doc_->UpdateCommand(GetCardyxId(32), &mode);
  EXPECT_TRUE(mode.enabled);
  data_->SetTellingRecordEnd(true);  // the host samples
  doc_->UpdateCommand(GetCardyxId(32), &mode);
  EXPECT_FALSE(mode.enabled);
  // Ends the simulated sampling before TearDown closes the document.
  data_->SetTellingRecordEnd(false);
}

TEST_F(ViewCommandsTest, WorkflowCommandShowsThePane) {
  *Model(C::kModelWorkflowView).GetBoolSetting(C::kSettingAutoTile) = false;
  EXPECT_EQ(Execute(31), 0);
  ASSERT_EQ(Messages().size(), 1u);
  // The same pane message that switching workflow mode on sends, here without passing through the
  // dialog.
  ExpectMessage(0, KIV_MSG_WORKFLOW_PANE, 0x100020, Ints({20, Type(12), 1}));
}

// ---- the window side --------------------------------------------------------------------------

TEST(ViewWindowSide, ClientSizeOfAWindowAndOfNone) {
  sw::ResetDesktop();
  std::int32_t w = -1, h = -1;
  // No window is reported through the return value, so callers have to check it before they use
  // the sizes.
  EXPECT_FALSE(C::ClientAreaSize(nullptr, &w, &h));
  // A WS_POPUP window without border or caption has a client area as large as the window itself,
  // so 300 x 200 can be expected exactly. The position 10, 20 must not enter into the size.
  HWND window = CreateWindowExW(0, u"STATIC", u"", WS_POPUP, 10, 20, 300, 200, nullptr, nullptr,
                                nullptr, nullptr);
  ASSERT_TRUE(C::ClientAreaSize(window, &w, &h));
  EXPECT_EQ(w, 300);
  EXPECT_EQ(h, 200);
  // The document's fallback without the window side: 0 x 0.
  C::ResetViewCommandWindowSeams();
  // The variables still hold 300 and 200 from the call above, so the zeros below show that the
  // fallback writes both outputs even for a valid window.
  C::WindowClientSize(window, &w, &h);
  EXPECT_EQ(w, 0);
  EXPECT_EQ(h, 0);
  DestroyWindow(window);
}

}  // namespace
