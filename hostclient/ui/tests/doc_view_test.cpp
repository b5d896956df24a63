// View classes, document views and the view window base, driven as the host drives them: a view
// class makes a document view for a host document, the view window is made inside a frame's
// document window, answers the host's commands and hit tests, and closes.
#include "hostclient/ui/doc_view.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "host/host_views.h"
#include "host/kiv_host.h"
#include "hostclient/command_enabler.h"
#include "hostclient/kiv_event_handler.h"
#include "hostclient/ui/doc_view_class.h"
#include "hostclient/ui/view_base.h"
#include "hostclient/ui/view_classes.h"
#include "platform/owl/module.h"
#include "platform/win/gdi/gdi.h"
#include "platform/win/user/desktop.h"
#include "platform/win/user/window_dc.h"
#include "testsuite/test_host.h"

namespace {

// Stands in for the module's real view windows: it answers fixed command texts, records each show
// change and counts its live instances, so a test can tell whether a closed document view really
// destroyed its window object.
class TestView : public ViewBase, public ContextualWindowDecorated {
 public:
  TestView(owl::TWindow* parent, IDocViewClass* viewClass, IDocView2* docView,
           IUnknown* hostDocument, owl::TModule* module)
      : ViewBase(parent, viewClass, docView, hostDocument, u"", module) {
    // The count is a function-local static shared by the whole test program. Tests compare it with
    // absolute values such as 0, 1 and 2, so a test that leaves a view alive shifts the numbers
    // seen by later tests.
    ++Live();
  }
  ~TestView() override { --Live(); }
  Qor::String GetCopyCommandText() override { return u"&Copy Loops"; }
  Qor::String GetPrintCommandText() override { return u"&Print Loops..."; }
  void OnShowChanged(bool shown) override { shows.push_back(shown); }
  // Clears both grip flags in one chained assignment, so the size grip test can check that the
  // corner loses its special hit answer while the frame is not maximised.
  void ClearGrip() { showSizeGrip_ = sizeGripSizesFrame_ = false; }
  static int& Live() {
    static int live = 0;
    return live;
  }
  std::vector<bool> shows;
};

// Has the signature of ViewWindowFactory, so MakeClass can hand it to a view class. The object is
// returned as a bare pointer and nothing in the tests deletes it; the tests expect Close on the
// document view to bring the live count down again.
ViewBase* MakeTestView(owl::TWindow* parent, IDocViewClass* viewClass, IDocView2* docView,
                       IUnknown* hostDocument, owl::TModule* module) {
  return new TestView(parent, viewClass, docView, hostDocument, module);
}
// A factory that yields no window, used to drive the failure path of CreateClientWindow.
ViewBase* MakeNoView(owl::TWindow*, IDocViewClass*, IDocView2*, IUnknown*, owl::TModule*) {
  return nullptr;
}

// Passes every message to default processing, so any other answer seen in a test comes from the
// view window or from the subclassing under test.
LRESULT CALLBACK FrameProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  return DefWindowProcW(hwnd, msg, wparam, lparam);
}

// A host frame window with one document window inside it, a host document and a client site.
class HostFrameFixture : public ::testing::Test {
 protected:
  // Declared first among the fixture's data members, so it is constructed before the module object
  // and destroyed after it.
  TestSuite::TestHost testHost;
  void SetUp() override {
    // Runs before any window is created, so each test builds its frame on a freshly reset desktop.
    sw::ResetDesktop();
    Kiv::Host::Instance();
    WNDCLASSW wc{};
    wc.lpfnWndProc = &FrameProc;
    wc.lpszClassName = u"TestHostFrame";
    RegisterClassW(&wc);
    frame = CreateWindowExW(0, u"TestHostFrame", u"Frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0,
                            640, 480, nullptr, nullptr, nullptr, nullptr);
    // A child of the frame, so the view windows made inside it are grandchildren of the frame, and
    // destroying the frame in TearDown takes this window with it.
    docWindow = CreateWindowExW(0, u"TestHostFrame", u"Doc", WS_CHILD | WS_VISIBLE, 0, 0, 600, 400,
                                frame, nullptr, nullptr, nullptr);
    // The document and the site get no AddRef here and one Release each in TearDown. View classes
    // differ: MakeClass calls AddRef on a new one before handing it out.
    document = new Kiv::HostViewDocument();
    site = new Kiv::ClientSite(docWindow);
  }
  void TearDown() override {
    // The tests have released their own views and clients by now; the site goes before the frame,
    // while the document window it was made with still exists.
    site->Release();
    document->Release();
    DestroyWindow(frame);
  }

  // A view class of `row` whose windows are TestViews; the caller releases it.
  KivOwlDocViewClass* MakeClass(const ModuleViewClassRow& row,
                                ViewWindowFactory factory = &MakeTestView) {
    // The row's class name is passed both as the title and as the name, so GetTitle and GetName
    // agree for classes made here. The class receives the address of the fixture's module, so it
    // has to be released before the fixture goes away.
    auto* c = new KivOwlDocViewClass(row.typeNumber, Qor::String(row.className), row.className,
                                     row.registersRegressionCopy, factory, &module);
    // Takes the reference that the caller's Release gives back.
    c->AddRef();
    return c;
  }
  // Gets the client window interface through QueryInterface, which adds a reference, so each
  // caller must release the result as well as the view. If the interface is refused, the result
  // stays null.
  static IClientWindow* ClientOf(IDocView2* view) {
    void* client = nullptr;
    view->QueryInterface(IID_IClientWindow, &client);
    return static_cast<IClientWindow*>(client);
  }

  owl::TModule module;
  HWND frame = nullptr;
  HWND docWindow = nullptr;
  Kiv::HostViewDocument* document = nullptr;
  Kiv::ClientSite* site = nullptr;
};

// Gives the number the host assigns to the document GUID, which forms the high word of a type id.
// The tests call this repeatedly and rely on the same number each time. With index 3 and type
// number 4, the type id is 3 * 65536 + 4 = 196612.
WORD DocumentIndex() { return Kiv::Host::Instance().RegisterGuid(CardyxDocumentGUID); }

TEST_F(HostFrameFixture, EveryViewClassMakesAViewWindowInsideTheFrameAndClosesCleanly) {
  for (int i = 0; i < kModuleViewClassCount; ++i) {
    const ModuleViewClassRow& row = ModuleViewClasses()[i];
    SCOPED_TRACE(row.typeNumber);
    KivOwlDocViewClass* viewClass = MakeClass(row);
    LONG typeId = 0;
    viewClass->GetTypeId(&typeId);
    EXPECT_EQ(static_cast<DWORD>(typeId), DocumentIndex() * 65536u + row.typeNumber);

    IDocView2* view = nullptr;
    ASSERT_EQ(viewClass->CreateView(0, static_cast<IHostDocumentViews*>(document), &view), S_OK);
    LONG instances = 0;
    // The count is already one before any window exists, so it counts document views and not view
    // windows.
    viewClass->GetInstanceCount(0, &instances);
    EXPECT_EQ(instances, 1);
    IClientWindow* client = ClientOf(view);
    HWND window = nullptr;
    ASSERT_EQ(client->CreateClientWindow(site, &window), S_OK);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(GetParent(window), docWindow);
    EXPECT_EQ(GetParent(GetParent(window)), frame);
    EXPECT_EQ(TestView::Live(), 1);

    EXPECT_EQ(view->Close(), S_OK);
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(TestView::Live(), 0);
    // Stops the test here if nothing was removed, because calling back() on an empty vector is
    // undefined.
    ASSERT_FALSE(document->Removed().empty());
    EXPECT_EQ(document->Removed().back(), view);
    // The site is shared by all rows of the loop, so its close requests add up: the third row,
    // with i = 2, expects 3.
    EXPECT_EQ(site->CloseRequests(), i + 1);
    EXPECT_EQ(view->Close(), S_OK);  // a second close does nothing
    EXPECT_EQ(site->CloseRequests(), i + 1);
    client->Release();
    view->Release();
    // Asked only after both the client and the view reference are released, since either one would
    // keep the document view alive.
    viewClass->GetInstanceCount(0, &instances);
    EXPECT_EQ(instances, 0);
    viewClass->Release();
  }
}

// Two views in the same host document window share the wrapper of that window: closing either
// destroys its own view window only, whichever closes first.
TEST_F(HostFrameFixture, ClosingOneViewLeavesTheOtherViewsUnderTheSameParent) {
  // Runs the whole scenario twice, once for each closing order, with a new view class each time.
  for (const bool firstClosesFirst : {true, false}) {
    SCOPED_TRACE(firstClosesFirst ? "first closes first" : "second closes first");
    KivOwlDocViewClass* viewClass = MakeClass(ModuleViewClasses()[0]);
    IDocView2* views[2] = {nullptr, nullptr};
    IClientWindow* clients[2] = {nullptr, nullptr};
    HWND windows[2] = {nullptr, nullptr};
    for (int i = 0; i < 2; ++i) {
      ASSERT_EQ(viewClass->CreateView(0, static_cast<IHostDocumentViews*>(document), &views[i]),
                S_OK);
      clients[i] = ClientOf(views[i]);
      ASSERT_EQ(clients[i]->CreateClientWindow(site, &windows[i]), S_OK);
      EXPECT_EQ(GetParent(windows[i]), docWindow);
    }
    EXPECT_EQ(TestView::Live(), 2);
    // When the first closes first, closing is 0 and staying is 1; in the other round the two are
    // swapped.
    const int closing = firstClosesFirst ? 0 : 1, staying = 1 - closing;
    EXPECT_EQ(views[closing]->Close(), S_OK);
    EXPECT_FALSE(IsWindow(windows[closing]));
    EXPECT_TRUE(IsWindow(windows[staying]));
    EXPECT_EQ(TestView::Live(), 1);
    EXPECT_TRUE(IsWindow(docWindow));  // the host's window is never the module's to destroy
    // The staying view keeps its window and closes cleanly.
    EXPECT_NE(static_cast<KivOwlDocView*>(views[staying])->ViewWindow(), nullptr);
    EXPECT_EQ(views[staying]->Close(), S_OK);
    EXPECT_FALSE(IsWindow(windows[staying]));
    EXPECT_EQ(TestView::Live(), 0);
    EXPECT_TRUE(IsWindow(docWindow));
    for (int i = 0; i < 2; ++i) {
      clients[i]->Release();
      views[i]->Release();
    }
    viewClass->Release();
  }
}

TEST_F(HostFrameFixture, SizeGripClaimsTheCornerUnlessTheFrameIsMaximised) {
  KivOwlDocViewClass* viewClass = MakeClass(ModuleViewClasses()[1]);
  IDocView2* view = nullptr;
  viewClass->CreateView(0, static_cast<IHostDocumentViews*>(document), &view);
  IClientWindow* client = ClientOf(view);
  HWND window = nullptr;
  ASSERT_EQ(client->CreateClientWindow(site, &window), S_OK);
  // Fixes the size at 300 by 200, so the last pixel of the corner is at 299, 199.
  MoveWindow(window, 0, 0, 300, 200, TRUE);
  // The side of the square grip is the larger of the two scroll arrow sizes. With g = 16, the grip
  // covers x from 284 to 299 and y from 184 to 199, and x = 283 is the first column outside it.
  const int g = std::max(GetSystemMetrics(SM_CYVSCROLL), GetSystemMetrics(SM_CXHSCROLL));
  // WM_NCHITTEST carries screen coordinates in its lParam, so the client point is converted before
  // it is sent.
  auto hitAt = [&](int x, int y) {
    POINT p{x, y};
    ClientToScreen(window, &p);
    return SendMessageW(window, WM_NCHITTEST, 0, MAKELPARAM(p.x, p.y));
  };
  // What the window's default processing answers for the same point.
  auto defaultAt = [&](int x, int y) {
    POINT p{x, y};
    ClientToScreen(window, &p);
    return DefWindowProcW(window, WM_NCHITTEST, 0, MAKELPARAM(p.x, p.y));
  };
  // A precondition for the checks below: if default processing already answered 17 in the corner,
  // they could not show that the view claims it.
  ASSERT_NE(defaultAt(300 - 1, 200 - 1), 17);
  RECT rc{};
  GetClientRect(window, &rc);
  // The client area is as wide as the window, so no border or scroll bar moves the corner away
  // from the points tested.
  EXPECT_EQ(rc.right, 300);
  EXPECT_EQ(hitAt(300 - 1, 200 - 1), 17);  // HTBOTTOMRIGHT
  EXPECT_EQ(hitAt(300 - g, 200 - g), 17);
  // One pixel left of the square, the answer must match default processing even on the bottom row.
  EXPECT_EQ(hitAt(300 - g - 1, 200 - 1), defaultAt(300 - g - 1, 200 - 1));
  EXPECT_EQ(hitAt(150, 100), defaultAt(150, 100));

  // The grip is drawn as a frame control in the corner (device space of the frame's surface).
  sw::ClearWindowDisplayList(frame);
  // Invalidating and then updating makes the window paint at once. As the display list was cleared
  // just before, the log read below holds what this paint drew.
  InvalidateRect(window, nullptr, TRUE);
  UpdateWindow(window);
  {
    gdi::DrawLog log(*sw::GetWindowDisplayList(window));
    auto grips = log.Labelled("DrawFrameControl");
    ASSERT_FALSE(grips.empty());
    // Only the width and height are compared, because the recorded position is relative to the
    // frame's surface and not to the view window.
    EXPECT_EQ(grips[0]->rect.right - grips[0]->rect.left, g);
    EXPECT_EQ(grips[0]->rect.bottom - grips[0]->rect.top, g);
    // The log packs the control type into the high word and the state into the low word.
    // DFC_SCROLL is 3 and DFCS_SCROLLSIZEGRIP is 8, which gives 0x30008.
    EXPECT_EQ(grips[0]->options, (DFC_SCROLL << 16) | DFCS_SCROLLSIZEGRIP);
  }

  // The grip flags are unchanged here, so the maximised frame alone must turn the corner back to
  // the default answer.
  ShowWindow(frame, SW_MAXIMIZE);
  EXPECT_EQ(hitAt(300 - 1, 200 - 1), defaultAt(300 - 1, 200 - 1));
  // The frame is restored first, so that the next check depends on the cleared flags and not on
  // the maximised state.
  ShowWindow(frame, SW_RESTORE);
  // Both downcasts hold because MakeClass made a KivOwlDocViewClass whose factory, MakeTestView,
  // creates a TestView.
  static_cast<TestView*>(static_cast<KivOwlDocView*>(view)->ViewWindow())->ClearGrip();
  EXPECT_EQ(hitAt(300 - 1, 200 - 1), defaultAt(300 - 1, 200 - 1));
  view->Close();
  client->Release();
  view->Release();
  viewClass->Release();
}

TEST_F(HostFrameFixture, SecondClientWindowIsRefusedAndTitleFollowsTheWindow) {
  KivOwlDocViewClass* viewClass = MakeClass(ModuleViewClasses()[1]);  // Loop View
  IDocView2* view = nullptr;
  viewClass->CreateView(0, static_cast<IHostDocumentViews*>(document), &view);
  BSTR title = nullptr;
  // Asked before any window exists, so the title must be available without a view window.
  view->GetTitle(&title);
  EXPECT_EQ(std::u16string(title), u"Loop View");
  IClientWindow* client = ClientOf(view);
  HWND first = nullptr, second = nullptr;
  ASSERT_EQ(client->CreateClientWindow(site, &first), S_OK);
  // A document view accepts one client window. The refused call leaves the output handle null and
  // the first window in place.
  EXPECT_EQ(client->CreateClientWindow(site, &second), E_FAIL);
  EXPECT_TRUE(IsWindow(first));
  EXPECT_EQ(second, nullptr);
  // The view window's name is the class title, asked from the class.
  view->GetTitle(&title);
  EXPECT_EQ(std::u16string(title), u"Loop View");
  SysFreeString(title);
  BSTR name = nullptr;
  viewClass->GetName(&name);
  EXPECT_EQ(std::u16string(name), u"Loop View");
  SysFreeString(name);

  // The frame refuses to close the client: the view stays open.
  site->SetCloseAnswer(S_FALSE);
  // Close hands the site's refusal back as S_FALSE and must leave the view in a state where a
  // later Close still works, as the retry below checks.
  EXPECT_EQ(view->Close(), S_FALSE);
  EXPECT_TRUE(IsWindow(first));
  site->SetCloseAnswer(S_OK);
  EXPECT_EQ(view->Close(), S_OK);
  client->Release();
  view->Release();
  viewClass->Release();
}

TEST_F(HostFrameFixture, MissingViewWindowFailsTheClientWindow) {
  // The class and the document view are created normally; the null factory result only shows once
  // a client window is requested.
  KivOwlDocViewClass* viewClass = MakeClass(ModuleViewClasses()[0], &MakeNoView);
  IDocView2* view = nullptr;
  viewClass->CreateView(0, static_cast<IHostDocumentViews*>(document), &view);
  IClientWindow* client = ClientOf(view);
  HWND window = reinterpret_cast<HWND>(1);
  EXPECT_EQ(client->CreateClientWindow(site, &window), E_FAIL);
  // Starts as true, so the false value checked below must have been written by CanClose. Without a
  // view window, the answer is S_FALSE together with a false flag.
  VARIANT_BOOL canClose = VARIANT_TRUE;
  EXPECT_EQ(view->CanClose(&canClose), S_FALSE);
  EXPECT_EQ(canClose, VARIANT_FALSE);
  client->Release();
  view->Release();
  viewClass->Release();
}

TEST_F(HostFrameFixture, ViewAddressCombinesTypeFrameAndViewIndex) {
  KivOwlDocViewClass* viewClass = MakeClass(ModuleViewClasses()[1]);  // type number 4
  IDocView2* view = nullptr;
  viewClass->CreateView(0, static_cast<IHostDocumentViews*>(document), &view);
  // The frame index goes into the high word of the upper half of the address and the view index
  // into its low word: 2 * 65536 + 3 = 131075. The lower half is the type id.
  view->SetFrameIndex(2);
  view->SetViewIndex(3);
  ULONGLONG address = 0;
  view->GetViewAddress(&address);
  EXPECT_EQ(static_cast<DWORD>(address), DocumentIndex() * 65536u + 4);
  EXPECT_EQ(static_cast<DWORD>(address >> 32), 2u * 65536u + 3u);
  IClientWindow* client = ClientOf(view);
  HWND window = nullptr;
  client->CreateClientWindow(site, &window);
  auto* viewWindow = static_cast<KivOwlDocView*>(view)->ViewWindow();
  // The indexes were set before the window was created, and the view window must still report the
  // same address as its document view.
  EXPECT_EQ(viewWindow->GetViewAddress(), address);
  view->Close();
  client->Release();
  view->Release();
  viewClass->Release();
}

TEST_F(HostFrameFixture, HostCommandsReachTheViewWindowThroughTheDocumentView) {
  KivOwlDocViewClass* viewClass = MakeClass(ModuleViewClasses()[1]);
  IDocView2* view = nullptr;
  viewClass->CreateView(0, static_cast<IHostDocumentViews*>(document), &view);
  IClientWindow* client = ClientOf(view);
  HWND window = nullptr;
  client->CreateClientWindow(site, &window);
  void* raw = nullptr;
  ASSERT_EQ(view->QueryInterface(IID_IKivCommandHandler, &raw), S_OK);
  auto* handler = static_cast<IKivCommandHandler*>(raw);

  auto* copy = new Kiv::CommandEnabler();
  // Update fills the enabler: the text comes from the view window, here TestView's override, while
  // the print case below shows the enabled state following the document.
  EXPECT_EQ(handler->Update(KIV_CMD_COPY, copy), 0);
  EXPECT_EQ(copy->Text(), u"&Copy Loops");
  EXPECT_TRUE(copy->IsEnabled());
  copy->Release();

  auto* print = new Kiv::CommandEnabler();
  // Must come before Update, which reads the document's print state at the time of the call.
  document->Print().SetEnabled(false);
  handler->Update(KIV_CMD_PRINT, print);
  EXPECT_EQ(print->Text(), u"&Print Loops...");
  EXPECT_FALSE(print->IsEnabled());
  print->Release();

  auto* third = new Kiv::CommandEnabler();
  // Enabled beforehand, so the false result below must come from Update and not from the enabler's
  // starting state.
  third->Enable(VARIANT_TRUE);
  handler->Update(KIV_CMD_THIRD, third);
  EXPECT_FALSE(third->IsEnabled());  // the base view answers false
  third->Release();

  void* messages = nullptr;
  ASSERT_EQ(view->QueryInterface(IID_IMessageHandler, &messages), S_OK);
  auto* hub = static_cast<IMessageHandler*>(messages);
  EXPECT_EQ(Kiv::Host::Instance().SendFromOutside(hub, KIV_MSG_PRINT_ACTION, 0, nullptr, 0), S_OK);
  // One print in total: the Update call for the print command above only asked for text and state,
  // and the message sent through the hub performed the action.
  EXPECT_EQ(document->Print().Performed(), 1);
  hub->Release();
  handler->Release();
  view->Close();
  client->Release();
  view->Release();
  viewClass->Release();
}

// Kept at namespace scope because the registrar hook is a plain function and cannot carry state of
// its own. The test resets it for each row.
int regressionRegistrations = 0;
void CountRegressionRegistration(KivCommandRegistrarPair* pair) {
  EXPECT_NE(pair->registrar, nullptr);
  ++regressionRegistrations;
}

TEST_F(HostFrameFixture, CompanionInstallsCommandsAndSeesActivation) {
  // Installed before any InstallCommands call, and set back to null at the end so that later tests
  // do not reach this counter.
  SetRegressionCommandRegistrar(&CountRegressionRegistration);
  Kiv::Host& host = Kiv::Host::Instance();
  for (int i = 0; i < kModuleViewClassCount; ++i) {
    const ModuleViewClassRow& row = ModuleViewClasses()[i];
    regressionRegistrations = 0;
    KivOwlDocViewClass* viewClass = MakeClass(row);
    // The companion is looked up by the class's IDocViewClass pointer and must already exist once
    // the class is constructed, before its commands are installed.
    Kiv::ViewClassCompanion* companion =
        Kiv::ViewClassService::Instance().CompanionOf(static_cast<IDocViewClass*>(viewClass));
    ASSERT_NE(companion, nullptr);
    // The host outlives the loop and its registrars accumulate, so each row checks for growth by
    // one and not for a total.
    const size_t registrars = host.Registrars().size();
    EXPECT_EQ(viewClass->InstallCommands(), S_OK);
    EXPECT_EQ(companion->Initialisations(), 1);
    EXPECT_EQ(host.Registrars().size(), registrars + 1);
    EXPECT_NE(viewClass->Registrar().registrar, nullptr);
    // Only rows with the regression flag set call the hook, and then exactly once.
    EXPECT_EQ(regressionRegistrations, row.registersRegressionCopy ? 1 : 0) << row.typeNumber;

    IDocView2* view = nullptr;
    viewClass->CreateView(0, static_cast<IHostDocumentViews*>(document), &view);
    // Activation is tested with no client window created, so it has to reach the companion and the
    // document without a view window.
    EXPECT_EQ(view->Activate(), S_OK);
    ASSERT_EQ(companion->Activations().size(), 1u);
    EXPECT_EQ(companion->Activations()[0], view);
    // The document is shared by all rows, so its latest entry is checked, while the companion
    // belongs to this class and must hold exactly one.
    EXPECT_EQ(document->Activated().back(), view);
    view->Close();
    view->Release();
    viewClass->Release();
  }
  SetRegressionCommandRegistrar(nullptr);
}

TEST(ViewClassRegistrationTest, NineClassesInOrderWithTypeIdsAndCategory) {
  TestSuite::TestHost testHost;
  Kiv::Host& host = Kiv::Host::Instance();
  // The host may already hold registered classes, so the new records are checked relative to this
  // starting size.
  const size_t before = host.RegisteredClasses().size();
  RegisterModuleViewClasses(host.ServiceProvider());
  const auto& classes = host.RegisteredClasses();
  ASSERT_EQ(classes.size(), before + 9);
  const WORD index = DocumentIndex();
  // The type numbers have gaps, as 3 and 6 are absent, so they are listed here and cannot be
  // derived from a row's position.
  const struct {
    const char16_t* name;
    WORD number;
  } expected[] = {{u"Cardyx Hemodynamics TableView", 2},
                  {u"Loop View", 4},
                  {u"Cardyx PRSW GraphView", 5},
                  {u"Cardyx dP/dt Max versus EDV GraphView", 7},
                  {u"Cardyx Saline Calibration GraphView", 8},
                  {u"Cardyx PVA EDV View", 9},
                  {u"Cardyx PVA ESP View", 10},
                  {u"Cardyx Cuvette Calibration View", 11},
                  {u"Cardyx Workflow", 12}};
  for (int i = 0; i < 9; ++i) {
    const auto& record = classes[before + i];
    EXPECT_EQ(record.name, expected[i].name);
    EXPECT_EQ(static_cast<DWORD>(record.typeId), index * 65536u + expected[i].number);
    // Compares addresses, so a record must point at the module's category GUID itself; an equal
    // copy would fail.
    EXPECT_EQ(record.category, &KivViewCategoryGUID);
  }
}

// The low ten bits of a LANGID hold the primary language: 0x0C0A and 0x040A both give 0x0A,
// Spanish, while 0x0407 gives 0x07, German. The cases therefore cover two Spanish variants and one
// language that must leave the text alone.
struct PrintTextCase {
  const char* name;
  const char16_t* text;
  LANGID language;
  const char16_t* expected;
};
class PrintTextTest : public ::testing::TestWithParam<PrintTextCase> {};
TEST_P(PrintTextTest, SpanishReplacesALeadingPrintOnly) {
  const PrintTextCase& c = GetParam();
  EXPECT_EQ(LocalisePrintText(Qor::String(c.text), c.language).View(),
            std::u16string_view(c.expected));
}
// The lambda names each case after its name field. GoogleTest needs these names to be unique and
// made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Texts, PrintTextTest,
    ::testing::Values(
        PrintTextCase{"SpanishLeading", u"&Print Loop View...", 0x0C0A, u"&Imprimir Loop View..."},
        PrintTextCase{"SpanishNotLeading", u"Quick &Print", 0x040A, u"Quick &Print"},
        PrintTextCase{"SpanishLaterSecondOccurrence", u"X&Print &Print", 0x0C0A, u"X&Print &Print"},
        PrintTextCase{"GermanUnchanged", u"&Print Table", 0x0407, u"&Print Table"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(InterfaceEnumeratorTest, NextSkipResetAndClone) {
  // The lock count belongs to the whole module, so the test compares differences and not absolute
  // values.
  const LONG locksBefore = ModuleObjectLockCount();
  OwlDocViewClassBase* viewClass =
      new KivOwlDocViewClass(4, Qor::String(u"Loop View"), u"Loop View", true, nullptr, nullptr);
  viewClass->AddRef();
  IEnumInterface* e = nullptr;
  ASSERT_EQ(viewClass->GetDocumentInterfaces(&e), S_OK);
  // The enumerator holds this lock and not the view class: the count is back at its old value
  // further down, while the class is still alive.
  EXPECT_EQ(ModuleObjectLockCount(), locksBefore + 1);
  const IID* ids[3] = {};
  // Starts at a value Next would not return here, so the check shows that the count was really
  // written.
  ULONG fetched = 99;
  EXPECT_EQ(e->Next(2, ids, &fetched), S_OK);
  EXPECT_EQ(fetched, 2u);
  EXPECT_EQ(*ids[0], IID_IKivDocumentSite);
  EXPECT_EQ(*ids[1], IID_ICardyxDocInterface);
  // At the end of the list, Next returns S_FALSE and reports zero items.
  EXPECT_EQ(e->Next(1, ids, &fetched), S_FALSE);
  EXPECT_EQ(fetched, 0u);
  // The fetched count may be null only when a single item is requested; the clone's call below
  // uses that permitted form.
  EXPECT_EQ(e->Next(2, ids, nullptr), E_POINTER);
  EXPECT_EQ(e->Reset(), S_OK);
  // Moves to the second entry, so the clone can show that it copies the position and does not
  // start from the beginning.
  EXPECT_EQ(e->Skip(1), S_OK);
  IEnumInterface* clone = nullptr;
  ASSERT_EQ(e->Clone(&clone), S_OK);
  EXPECT_EQ(clone->Next(1, ids, nullptr), S_OK);  // the clone starts where the original was
  EXPECT_EQ(*ids[0], IID_ICardyxDocInterface);
  EXPECT_EQ(e->Reset(), S_OK);
  // The list has two entries, so skipping three from the start runs past the end and returns
  // S_FALSE.
  EXPECT_EQ(e->Skip(3), S_FALSE);
  EXPECT_EQ(e->Clone(nullptr), E_POINTER);
  clone->Release();
  e->Release();
  EXPECT_EQ(ModuleObjectLockCount(), locksBefore);
  viewClass->Release();
}

TEST(ViewClassTest, CategoryNameAndModule) {
  // An arbitrary handle value that only has to come back unchanged from GetModuleInstance.
  owl::TModule module(reinterpret_cast<HINSTANCE>(0x1234));
  auto* viewClass =
      new KivOwlDocViewClass(2, Qor::String(u"Hemodynamics Table"),
                             u"Cardyx Hemodynamics TableView", false, nullptr, &module);
  viewClass->AddRef();
  // Equal in value but at another address, so accepting it shows that IsCategory compares GUID
  // contents and not pointers.
  GUID copy = KivViewCategoryGUID;
  EXPECT_EQ(viewClass->IsCategory(&KivViewCategoryGUID), S_OK);
  EXPECT_EQ(viewClass->IsCategory(&copy), S_OK);
  EXPECT_EQ(viewClass->IsCategory(&KivDocumentCategoryGUID), S_FALSE);
  EXPECT_EQ(viewClass->IsCategory(nullptr), S_FALSE);
  BSTR name = nullptr, title = nullptr;
  viewClass->GetName(&name);
  viewClass->GetTitle(&title);
  // The class was built with a different name and title, so these two checks catch the strings
  // being swapped.
  EXPECT_EQ(std::u16string(name), u"Cardyx Hemodynamics TableView");
  EXPECT_EQ(std::u16string(title), u"Hemodynamics Table");
  SysFreeString(name);
  SysFreeString(title);
  HINSTANCE instance = nullptr;
  EXPECT_EQ(viewClass->GetModuleInstance(&instance), S_OK);
  EXPECT_EQ(instance, reinterpret_cast<HINSTANCE>(0x1234));
  DWORD flags = 0;
  viewClass->GetFlags(&flags);
  EXPECT_EQ(flags, 1u);
  viewClass->Release();
}

// The owner of a subclassed window, as the workflow view is.
class ContextOwner : public ContextualWindowDecorated {
 public:
  void OnShowChanged(bool shown) override { shows.push_back(shown); }
  std::vector<bool> shows;
};

TEST(SubclassedWindowTest, AnswersTheContextMessageAndReportsShowChanges) {
  sw::ResetDesktop();
  WNDCLASSW wc{};
  wc.lpfnWndProc = &FrameProc;
  wc.lpszClassName = u"TestContextWindow";
  RegisterClassW(&wc);
  // Created without WS_VISIBLE, so the first ShowWindow below is a real change from hidden to
  // shown and gets reported.
  HWND window = CreateWindowExW(0, u"TestContextWindow", u"", 0, 0, 0, 50, 50, nullptr, nullptr,
                                nullptr, nullptr);
  // Windows returns the same message number for the same string, so the test and the subclassing
  // code can agree on it by name alone.
  const UINT contextMessage = RegisterWindowMessageW(u"KivGetWindowContext");
  {
    // The inner scope destroys the owner while the window still exists, so the check after it can
    // see that the subclassing was removed.
    ContextOwner owner;
    owner.SetWindowContext(0x5A17);
    owner.SubclassWindow(window);
    EXPECT_EQ(SendMessageW(window, contextMessage, 0, 0), 0x5A17);
    ShowWindow(window, SW_SHOW);
    ShowWindow(window, SW_HIDE);
    EXPECT_EQ(owner.shows, (std::vector<bool>{true, false}));
    owner.SubclassWindow(window);  // replacing deletes the previous one
    // The context value belongs to the owner, so it survives replacing the subclass.
    EXPECT_EQ(SendMessageW(window, contextMessage, 0, 0), 0x5A17);
  }
  // Without the owner the window's own procedure answers (DefWindowProc: 0).
  EXPECT_EQ(SendMessageW(window, contextMessage, 0, 0), 0);
  DestroyWindow(window);
}

}  // namespace
