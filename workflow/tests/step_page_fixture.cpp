// step_page_fixture.cpp — the shared set-up of the step-page tests.
#include "workflow/tests/step_page_fixture.h"

#include <cstring>

#include "fuzz/model_classes.h"
#include "host/datadoc/data_document.h"
#include "host/host_documents.h"
#include "host/record_writer.h"
#include "hostclient/startup_lists.h"
#include "platform/atl/atlwin.h"
#include "platform/theme/system_parameters.h"
#include "platform/theme/uxtheme.h"
#include "platform/win/user/desktop.h"
#include "platform/win/user/window_dc.h"
#include "testsuite/imagecheck/golden.h"
#include "workflow/sampling_step.h"
#include "workflow/setup_step.h"

namespace StepPageTesting {

std::vector<PanelMessage>* StepPageTest::panelMessages_ = nullptr;

namespace {
// The running test's document, read through its member so that a test reopening it is followed.
Cardyx::CardyxDocument** g_document = nullptr;
// A page class a test offers its panels without adding it to the module's list of steps, which
// other tests rely on (a step without a class object opens an empty panel).
Cardyx::StepDlgClassObjBase* g_offered = nullptr;

// Takes the two panel messages out of the normal flow only while a test has set panelMessages_;
// otherwise they go to DefWindowProcW like the rest. The texts are copied at once because the
// record outlives the call that carries the pointers.
LRESULT CALLBACK RecordingPanelProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  if ((msg == Cardyx::kPanelSetWarning || msg == Cardyx::kPanelSetDone) &&
      StepPageTest::panelMessages_ != nullptr) {
    PanelMessage m{msg, wparam, {}, {}, false};
    // Only the warning carries text pointers. For kPanelSetDone, wparam is kept as a plain value
    // in flag and must not be read as a string.
    if (msg == Cardyx::kPanelSetWarning) {
      // Tells two null pointers from two empty texts, which would both leave title and text empty.
      m.null = wparam == 0 && lparam == 0;
      if (wparam) m.title = reinterpret_cast<const char16_t*>(wparam);
      if (lparam) m.text = reinterpret_cast<const char16_t*>(lparam);
    }
    StepPageTest::panelMessages_->push_back(m);
    return 0;
  }
  return DefWindowProcW(hwnd, msg, wparam, lparam);
}

// The pane stand-in: answers a panel's 0x8002 with the page of the step in the panel's id.
LRESULT CALLBACK PaneProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  if (msg == WM_NOTIFY) {
    auto* header = reinterpret_cast<NMHDR*>(lparam);
    // Both levels are checked: g_document is null when no fixture is set up, and the document it
    // points to is null when none is open.
    if (header->code == QorControls::kAccordionExpanding && g_document != nullptr &&
        *g_document != nullptr) {
      auto* notify = reinterpret_cast<AccordionNotify*>(lparam);
      // An offered class wins over the list, but only for its own step id; panels of other steps
      // still get their page from the list.
      Cardyx::StepDlgClassObjBase* c =
          g_offered != nullptr && g_offered->GetStepId() == static_cast<int>(header->idFrom)
              ? g_offered
              : Cardyx::FindStepClassObject(static_cast<int>(header->idFrom));
      // The page is created as a child of the frame and handed back through the notification.
      // Without a class, content is left untouched.
      if (c != nullptr) notify->content = c->Create(hwnd, *g_document);
    }
    return 0;
  }
  return DefWindowProcW(hwnd, msg, wparam, lparam);
}

// SetUp calls this for every test and the result is not checked: if the name is already
// registered, RegisterClassExW fails and the earlier class stays in use.
void RegisterClassOnce(const char16_t* name, WNDPROC proc) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = proc;
  wc.lpszClassName = name;
  wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<std::uintptr_t>(COLOR_WINDOW + 1));
  RegisterClassExW(&wc);
}
}  // namespace

// No reference is taken here, as AddRef and Release return constants. The recorder's lifetime
// belongs to the test, which must keep it alive while a subject can still call it.
HRESULT EventRecorder::QueryInterface(REFIID iid, void** out) {
  if (out == nullptr) return E_POINTER;
  if (iid == IID_IUnknown || iid == IID_IObserver) {
    *out = static_cast<IObserver*>(this);
    return S_OK;
  }
  *out = nullptr;
  return E_NOINTERFACE;
}

LONG EventRecorder::Register(ISubject* subject) {
  subject->Attach(this);
  return 0;
}

// data is read as a ModelChangedPayload for that one event only. The two lists therefore do not
// run in step: after events 34, 7, 34, changed[1] belongs to events[2].
LONG EventRecorder::OnEvent(IUnknown*, DWORD eventId, DWORD, LONG_PTR data) {
  events.push_back(eventId);
  if (eventId == Cardyx::GetModelChangedEventId())
    changed.push_back(reinterpret_cast<const Cardyx::ModelChangedPayload*>(data)->changed);
  return 0;
}

int EventRecorder::Count(DWORD eventId) const {
  int n = 0;
  for (DWORD e : events) n += e == eventId;
  return n;
}

// The position is the channel index and pairs with ChannelUnits(), so both lists need the same
// order and length.
const std::vector<std::u16string>& StepPageTest::ChannelTitles() {
  static const std::vector<std::u16string> titles = {
      u"Pressure", u"Volume", u"ECG lead II, limb electrodes, band-pass filtered", u"Phase",
      u"Magnitude"};
  return titles;
}

void StepPageTest::SetUp() {
  sw::ResetDesktop();
  theme::Reset();
  theme::ResetSystemParameters();
  FuzzSupport::RegisterModelClasses();
  // The class list outlives a test, so a class is pushed only when its step id is not found;
  // otherwise each test would add duplicates.
  for (Cardyx::StepDlgClassObjBase* c : {&Cardyx::SetupStepClass(), &Cardyx::SamplingStepClass()})
    if (Cardyx::FindStepClassObject(c->GetStepId()) == nullptr) Cardyx::PushStepClassObject(c);
  classObject_ = RegisterCardyxDocumentClass<Cardyx::CardyxDocument>(nullptr);
  classObject_->AddRef();
  auto recording = std::make_unique<HostDoc::DataDocument>(0.001);
  const std::vector<std::u16string> units = ChannelUnits();
  // units is indexed up to the number of titles, so an override of ChannelUnits() must return at
  // least five entries.
  for (size_t i = 0; i < ChannelTitles().size(); ++i)
    recording->AddChannel(ChannelTitles()[i], units[i]);
  const int record = recording->AddRecord();
  for (int c = 0; c < static_cast<int>(ChannelTitles().size()); ++c)
    recording->SetSamples(record, c, std::vector<float>(10, 1.0f));
  data_ = MakeDataDocument(std::move(recording));  // one reference, the test's
  ICustomDocument* made = nullptr;
  // A failure here leaves SetUp with doc_ and g_document still null. TearDown runs all the same,
  // which is why it tests doc_ before closing.
  ASSERT_EQ(Kiv::OpenModuleDocument(classObject_, data_, &made), S_OK);
  doc_ = static_cast<Cardyx::CardyxDocument*>(made);
  g_document = &doc_;
  RegisterClassOnce(u"StepPageTestPanel", &RecordingPanelProc);
  RegisterClassOnce(u"StepPageTestPane", &PaneProc);
}

// The order matters. The observer goes first, so nothing is recorded while things close; panels,
// frame and remaining pages go while the document they were created on is still open; then the
// document is closed, and the references to its data and class are released last.
void StepPageTest::TearDown() {
  host_->SetTopLevelDeliveryObserver(nullptr);
  panels_.clear();
  if (frame_) DestroyWindow(frame_);
  sw::ResetDesktop();  // destroys the pages that are left
  // These globals outlive the fixture object, and g_document points into it, so they must not be
  // left set for the next test.
  g_document = nullptr;
  g_offered = nullptr;
  panelMessages_ = nullptr;
  if (doc_ != nullptr) Kiv::CloseModuleDocument(data_, doc_);
  data_->Release();
  classObject_->Release();
  theme::Reset();
}

void StepPageTest::SetWorkflow(std::int32_t kind) {
  Cardyx::ModelBaseNoTpl& setup = Model(Cardyx::kModelSetup);
  *setup.GetBoolSetting(Cardyx::kSettingGuidedWorkflow) = true;
  *setup.GetIntSetting(Cardyx::kSettingWorkflowKind) = kind;
}

HWND StepPageTest::MakeRecordingPanel(int width, int height) {
  return CreateWindowExW(0, u"StepPageTestPanel", u"", WS_POPUP | WS_VISIBLE, 20, 20, width, height,
                         nullptr, nullptr, nullptr, nullptr);
}

void StepPageTest::OfferPage(Cardyx::StepDlgClassObjBase* pageClass) { g_offered = pageClass; }

// The frame is made once, with the width of the first call; later panels share it and sit at the
// same place. The step id becomes the panel's control id, which PaneProc reads back as idFrom.
QorControls::Accordion& StepPageTest::MakePanel(int stepId, int width) {
  if (!frame_)
    frame_ = CreateWindowExW(0, u"StepPageTestPane", u"", WS_POPUP | WS_VISIBLE, 40, 40, width,
                             600, nullptr, nullptr, nullptr, nullptr);
  panels_.push_back(std::make_unique<QorControls::Accordion>());
  RECT r{0, 0, width, 22};
  panels_.back()->Create(frame_, r, stepId == 1 ? u"Set Up" : u"Sampling", 0, 0,
                         static_cast<UINT_PTR>(stepId));
  // The reference survives later MakePanel calls, because growing the vector moves the unique_ptrs
  // and not the panels. It ends when TearDown clears panels_.
  return *panels_.back();
}

// The simulated clock is moved on by 500 before Content() is read, so no real waiting is involved.
HWND StepPageTest::Expand(QorControls::Accordion& panel) {
  panel.SetExpanded(true);
  sw::clock::Advance(500);
  return panel.Content();
}

void StepPageTest::Collapse(QorControls::Accordion& panel) {
  panel.SetExpanded(false);
  sw::clock::Advance(500);
}

// The rectangle is mapped from screen to client coordinates as two points. With the page's client
// origin at (60, 100), a child at screen (80, 130) gives (20, 30). A missing child gives an
// all-zero rectangle.
RECT StepPageTest::ChildRect(HWND page, int id) {
  RECT r{0, 0, 0, 0};
  if (HWND c = GetDlgItem(page, id)) {
    GetWindowRect(c, &r);
    MapWindowPoints(nullptr, page, reinterpret_cast<POINT*>(&r), 2);
  }
  return r;
}

// The lambda keeps the bare pointer, so records must live until TearDown or until another observer
// replaces this one.
void StepPageTest::RecordSentMessages(std::vector<std::vector<BYTE>>* records) {
  host_->SetTopLevelDeliveryObserver([records](IMessage* message) {
    DWORD id = 0, flags = 0;
    const BYTE* data = nullptr;
    DWORD size = 0;
    message->GetId(&id);
    message->GetFlags(&flags);
    message->GetData(&data, &size);
    // The id is at offset 0, the flags at 4 and the payload from 8 on, so a payload of 5 bytes
    // makes a record of 13.
    std::vector<BYTE> record(8 + size);
    std::memcpy(record.data(), &id, 4);
    std::memcpy(record.data() + 4, &flags, 4);
    if (size) std::memcpy(record.data() + 8, data, size);
    records->push_back(record);
  });
}

void StepPageTest::WritePicture(HWND window, const std::string& name) {
  // Leaves before rendering when no output folder is set, so an ordinary run does no picture work.
  if (imagecheck::UiOutDir().empty()) return;
  imagecheck::WritePicture(sw::RenderWindow(window), name);
}

}  // namespace StepPageTesting
