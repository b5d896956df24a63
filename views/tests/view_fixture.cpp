// view_fixture.cpp — the shared set-up of the view tests.
#include "views/tests/view_fixture.h"

#include "analysis/settings_source.h"
#include "document/setting_ids.h"
#include "fuzz/model_classes.h"
#include "host/datadoc/data_document.h"
#include "host/host_documents.h"
#include "host/record_writer.h"
#include "host/recording_file.h"
#include "hostclient/runtime_ids.h"
#include "platform/theme/system_parameters.h"
#include "platform/theme/uxtheme.h"
#include "platform/win/user/desktop.h"
#include "platform/win/user/text_fit.h"
#include "platform/win/user/window_dc.h"
#include "testsuite/imagecheck/golden.h"
#include "testsuite/module_calculations.h"

namespace ViewTesting {

namespace {
// Both the frame and the document window use this procedure, so each gets plain default handling
// and neither reacts to what a view sends its parent.
LRESULT CALLBACK FrameProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  return DefWindowProcW(hwnd, msg, wparam, lparam);
}
}  // namespace

// `document` and `recording` are kept as plain pointers with no AddRef, so both must outlive this
// object. Only `views_` is owned, and the destructor releases it.
HostDocumentFace::HostDocumentFace(Cardyx::CardyxDocument* document, IUnknown* recording)
    : document_(document), recording_(recording), views_(new Kiv::HostViewDocument()) {}

HostDocumentFace::~HostDocumentFace() { views_->Release(); }

// Clears `out` first, so a refused interface leaves null behind. A missing document or recording
// answers E_NOINTERFACE at once; the request does not fall through to `views_`.
HRESULT HostDocumentFace::QueryInterface(REFIID iid, void** out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  if (iid == IID_IUnknown) {
    *out = static_cast<IUnknown*>(this);
    // No AddRef here: this object's AddRef and Release return fixed numbers and store nothing. Its
    // lifetime ends with the `delete` in CloseDocument, whatever references callers think they
    // hold.
    return S_OK;
  }
  if (iid == IID_ICardyxDocInterface)
    return document_ != nullptr ? document_->QueryInterface(iid, out) : E_NOINTERFACE;
  if (iid == IID_IDocumentSite)
    return recording_ != nullptr ? recording_->QueryInterface(iid, out) : E_NOINTERFACE;
  return views_->QueryInterface(iid, out);
}

std::unique_ptr<HostDoc::DataDocument> ViewTest::UnitRecording() {
  // 0.001 is the sample interval in seconds, so the 4000 samples below last 4 s.
  auto recording = std::make_unique<HostDoc::DataDocument>(0.001);
  recording->AddChannel(u"Pressure", u"mmHg");
  recording->AddChannel(u"Volume", u"\u00B5L");
  const int record = recording->AddRecord();
  for (int c = 0; c < 2; ++c) recording->SetSamples(record, c, std::vector<float>(4000, 1.0f));
  return recording;
}

std::unique_ptr<HostDoc::DataDocument> ViewTest::SmallRecording() {
  auto recording = std::make_unique<HostDoc::DataDocument>(0.001);
  recording->AddChannel(u"Pressure", u"mmHg");
  recording->AddChannel(u"Volume", u"uL");
  recording->AddChannel(u"ECG", u"mV");
  const int record = recording->AddRecord();
  for (int c = 0; c < 3; ++c) recording->SetSamples(record, c, std::vector<float>(10, 1.0f));
  return recording;
}

// The desktop and theme are reset before any window exists, and the class object is registered
// before OpenDocument needs it. `parent_` comes last because it wraps `docWindow_`.
void ViewTest::SetUp() {
  sw::ResetDesktop();
  theme::Reset();
  theme::ResetSystemParameters();
  FuzzSupport::RegisterModelClasses();
  classObject_ = RegisterCardyxDocumentClass<Cardyx::CardyxDocument>(nullptr);
  // This reference is the one TearDown gives back.
  classObject_->AddRef();
  OpenDocument(SmallRecording());
  WNDCLASSW wc{};
  wc.lpfnWndProc = &FrameProc;
  wc.lpszClassName = u"ViewTestFrame";
  // Win32 takes a system colour in place of a brush as its index plus one, which keeps colour 0
  // distinct from a null brush.
  wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<std::uintptr_t>(COLOR_WINDOW + 1));
  RegisterClassW(&wc);
  frame_ = CreateWindowExW(0, u"ViewTestFrame", u"Frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0,
                           900, 700, nullptr, nullptr, nullptr, nullptr);
  docWindow_ = CreateWindowExW(0, u"ViewTestFrame", u"Doc", WS_CHILD | WS_VISIBLE, 0, 0, 860, 640,
                               frame_, nullptr, nullptr, nullptr);
  parent_ = new owl::TWindow(docWindow_, &module_);
}

// Closing first lets a test replace the document SetUp opened. If opening fails, the ASSERT leaves
// this function only, with `data_` set and `doc_` null, a state CloseDocument copes with.
void ViewTest::OpenDocument(std::unique_ptr<HostDoc::DataDocument> recording, bool writable) {
  CloseDocument();
  // One reference, the test's.
  data_ = writable ? Kiv::CreateWritableDataDocument(std::move(recording))
                   : new Kiv::HostDataDocument(std::move(recording));
  ICustomDocument* made = nullptr;
  ASSERT_EQ(Kiv::OpenModuleDocument(classObject_, data_, &made), S_OK);
  // The downcast relies on `classObject_` being the class object for CardyxDocument.
  doc_ = static_cast<Cardyx::CardyxDocument*>(made);
  face_ = new HostDocumentFace(doc_, static_cast<IDocumentSite*>(data_));
}

// Writes the first element of each setting in place, so a document must be open. The values are
// channel indexes: 0 and 1 choose Pressure and Volume in the recordings made above.
void ViewTest::SetSetupChannels(std::int32_t pressure, std::int32_t volume) {
  Cardyx::ModelBaseNoTpl& setup = *doc_->GetWorkflowSetupModel();
  setup.GetChannelSetting(Cardyx::kSettingPressureChannel)[0] = pressure;
  setup.GetChannelSetting(Cardyx::kSettingVolumeChannel)[0] = volume;
}

LONG ViewTest::SendToDocument(WORD number) {
  const BYTE payload[4] = {};
  return host_->SendFromOutside(doc_, GetCardyxId(number), 0, payload, 4);
}

// The empty function makes the overload skip its extension step.
void ViewTest::AnalyseBundledRecording() { AnalyseBundledRecording({}); }

void ViewTest::AnalyseBundledRecording(
    const std::function<void(HostDoc::DataDocument&)>& extend) {
  CloseDocument();
  Vireonix::Recording r = Vireonix::ReadRecordingFile(std::string(CARDYX_EXAMPLES_DIR) +
                                                      "/mouse_lv_preload_reduction.txt");
  std::unique_ptr<HostDoc::DataDocument> recording = r.TakeDataDocument();
  // `extend` has to run here, while the recording is still held locally; the next statement moves
  // it into the data document.
  if (extend) extend(*recording);
  data_ = new Kiv::HostDataDocument(std::move(recording), &TestSuite::ModuleCalculations());
  ICustomDocument* made = nullptr;
  ASSERT_EQ(Kiv::OpenModuleDocument(classObject_, data_, &made), S_OK);
  doc_ = static_cast<Cardyx::CardyxDocument*>(made);
  face_ = new HostDocumentFace(doc_, static_cast<IDocumentSite*>(data_));
  // Channels and region are set before the message goes out, so the analysis it starts finds them
  // in place.
  SetSetupChannels(0, 1);
  doc_->GetWorkflowSetupModel()->GetIntSetting(Cardyx::kSettingAnalysisRegion)[0] = 1;
  SendToDocument(257);
}

void ViewTest::AnalyseRecordingFile(
    const std::string& path, const std::function<void(Kiv::HostDataDocument&)>& calibrate) {
  CloseDocument();
  Vireonix::Recording r = Vireonix::ReadRecordingFile(path);
  data_ = new Kiv::HostDataDocument(r.TakeDataDocument(), &TestSuite::ModuleCalculations());
  // Runs on the finished data document but before the module document opens, so the module sees
  // the changed units from the start.
  if (calibrate) calibrate(*data_);
  ICustomDocument* made = nullptr;
  ASSERT_EQ(Kiv::OpenModuleDocument(classObject_, data_, &made), S_OK);
  doc_ = static_cast<Cardyx::CardyxDocument*>(made);
  face_ = new HostDocumentFace(doc_, static_cast<IDocumentSite*>(data_));
  SetSetupChannels(0, 1);
  doc_->GetWorkflowSetupModel()->GetIntSetting(Cardyx::kSettingAnalysisRegion)[0] = 1;
  SendToDocument(257);
}

// Takes things down in reverse order of making: the face points at the other two, and closing the
// module document still needs `data_`. Nulling each pointer makes a second call, or one after a
// failed open, harmless.
void ViewTest::CloseDocument() {
  delete face_;
  face_ = nullptr;
  if (doc_ != nullptr) Kiv::CloseModuleDocument(data_, doc_);
  doc_ = nullptr;
  if (data_ != nullptr) data_->Release();
  data_ = nullptr;
}

// The windows go while the document and face still exist, since views inside them may refer to
// both. Destroying the frame also destroys its child, the document window.
void ViewTest::TearDown() {
  if (frame_) DestroyWindow(frame_);
  delete parent_;
  sw::ResetDesktop();
  CloseDocument();
  classObject_->Release();
  theme::Reset();
}

std::vector<std::string> ControlsOutside(HWND view) {
  RECT client{};
  GetClientRect(view, &client);
  std::vector<std::string> outside;
  std::vector<HWND> pending;
  for (HWND c = GetWindow(view, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) pending.push_back(c);
  // Walks by index because the loop appends to `pending`, which could invalidate iterators.
  for (std::size_t i = 0; i < pending.size(); ++i) {
    HWND c = pending[i];
    // A hidden control's children are not queued. IsWindowVisible also looks at ancestors, so a
    // hidden `view` yields an empty list.
    if (!IsWindowVisible(c)) continue;
    RECT r{};
    GetWindowRect(c, &r);
    // Converts both corners from screen to `view` client coordinates, so nested controls are
    // measured against the view and not their direct parent.
    MapWindowPoints(nullptr, view, reinterpret_cast<POINT*>(&r), 2);
    // Right and bottom edges are exclusive: in a client area 400 wide, a control ending at 400
    // passes and one ending at 401 is listed.
    if (r.left < client.left || r.top < client.top || r.right > client.right ||
        r.bottom > client.bottom)
      outside.push_back(std::to_string(GetDlgCtrlID(c)) + " (" + std::to_string(r.left) + ", " +
                        std::to_string(r.top) + ", " + std::to_string(r.right) + ", " +
                        std::to_string(r.bottom) + ")");
    for (HWND k = GetWindow(c, GW_CHILD); k; k = GetWindow(k, GW_HWNDNEXT)) pending.push_back(k);
  }
  return outside;
}

// ADD_FAILURE does not stop the test, so one run reports all the misfits.
void ExpectControlsWholeInside(HWND view) {
  for (const std::string& where : ControlsOutside(view))
    ADD_FAILURE() << "outside the view: " << where;
  for (const sw::TextFit& fit : sw::ClippedTexts(view, true))
    ADD_FAILURE() << "control " << fit.id << " needs " << fit.needed.cx << " x " << fit.needed.cy
                  << " px, has " << fit.room.cx << " x " << fit.room.cy;
}

void SetPrimaryDpi(UINT dpi) {
  HMONITOR primary = sw::Monitors()[0];
  // Edits a copy of the current spec, so the monitor's other properties carry over.
  sw::MonitorSpec spec = *sw::GetMonitorSpec(primary);
  spec.dpi_x = spec.dpi_y = dpi;
  sw::SetMonitorSpec(primary, spec);
}

void ViewTest::GiveViewsRoom(int width, int height) {
  // The extra 40 and 60 match SetUp's margins (860 + 40 = 900, 640 + 60 = 700) and leave space for
  // the frame's border and caption.
  MoveWindow(frame_, 0, 0, width + 40, height + 60, TRUE);
  MoveWindow(docWindow_, 0, 0, width, height, TRUE);
}

void ViewTest::WritePicture(HWND window, const std::string& name) {
  // Returns before rendering when no output directory is set, so ordinary runs skip that work.
  if (imagecheck::UiOutDir().empty()) return;
  imagecheck::WritePicture(sw::RenderWindow(window), name);
}

}  // namespace ViewTesting
