// The module's document answers IModulePictures: the pv-loops picture is a child window of the
// caller's window until it is released; what it refuses and when it has nothing to show.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <vector>

#include "host/cli/analyze_command.h"
#include "host/datadoc/data_document.h"
#include "host/host_data_document.h"
#include "host/host_documents.h"
#include "host/tests/opened_document.h"
#include "hostclient/kiv_interfaces.h"
#include "hostclient/picture_interfaces.h"
#include "module/trace_pictures.h"
#include "platform/com/com_object.h"
#include "platform/win/user/desktop.h"
#include "platform/win/user/window_dc.h"
#include "platform/win/user/winuser.h"
#include "testsuite/imagecheck/golden.h"

namespace {

using cardyx_test::OpenedDocument;

HWND MakeFrame(int width = 400, int height = 300) {
  WNDCLASSEXW existing{};
  if (!GetClassInfoExW(nullptr, u"PictureTestFrame", &existing)) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = &DefWindowProcW;
    wc.lpszClassName = u"PictureTestFrame";
    RegisterClassW(&wc);
  }
  return CreateWindowExW(0, u"PictureTestFrame", u"", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0,
                         0, width, height, nullptr, nullptr, nullptr, nullptr);
}

TEST(DocumentPictures, PvLoopsIsAChildOfTheCallersWindowUntilReleased) {
  Vireonix::AnalyzeOptions options;
  options.recording = std::string(CARDYX_EXAMPLES_DIR) + "/mouse_lv_preload_reduction.txt";
  std::ostringstream err;
  Vireonix::AnalysisJob job(options, CARDYX_MODULE_PATH, err, false);
  OpenedDocument document(static_cast<ITrellDataDocument*>(&job.DataDocument()));
  IModulePictures* pictures = document.Pictures();
  ASSERT_NE(pictures, nullptr);
  const HWND frame = MakeFrame();
  ASSERT_NE(frame, nullptr);
  const auto channels = u"pressure=0;volume=1";

  IUnknown* picture = reinterpret_cast<IUnknown*>(1);
  const struct {
    const char16_t* name;
    HWND parent;
    LONG width, height;
    const char16_t* options;
    HRESULT expected;
  } refused[] = {
      {nullptr, frame, 300, 200, channels, E_POINTER},
      {u"nonsense", frame, 300, 200, channels, E_INVALIDARG},
      {u"pv-loops", frame, 0, 200, channels, E_INVALIDARG},
      {u"pv-loops", frame, 300, 0, channels, E_INVALIDARG},
      {u"pv-loops", nullptr, 300, 200, channels, E_INVALIDARG},
      {u"pv-loops", frame, 300, 200, u"colour=1", E_INVALIDARG},
      {u"pv-loops", frame, 300, 200, u"pressure=x;volume=1", E_INVALIDARG},
      {u"pv-loops", frame, 300, 200, u"pressure", E_INVALIDARG},
      {u"pv-loops", frame, 300, 200, u"pressure=0;volume=3", E_INVALIDARG},  // 3 channels
      // The document's own set-up names no channel yet.
      {u"pv-loops", frame, 300, 200, nullptr, E_INVALIDARG},
  };
  for (const auto& c : refused) {
    picture = reinterpret_cast<IUnknown*>(1);
    EXPECT_EQ(pictures->ShowPicture(c.name, c.parent, c.width, c.height, c.options, &picture),
              c.expected);
    EXPECT_EQ(picture, nullptr);
  }
  EXPECT_EQ(GetWindow(frame, GW_CHILD), nullptr);
  EXPECT_EQ(pictures->ShowPicture(u"pv-loops", frame, 300, 200, channels, nullptr), E_POINTER);

  ASSERT_EQ(pictures->ShowPicture(u"pv-loops", frame, 300, 200, u";pressure=0;;volume=1;",
                                  &picture),
            S_OK);
  ASSERT_NE(picture, nullptr);
  sw::PumpUntilIdle();
  const HWND graph = GetWindow(frame, GW_CHILD);
  ASSERT_NE(graph, nullptr);
  RECT r{};
  GetWindowRect(graph, &r);
  EXPECT_EQ(r.right - r.left, 300);
  EXPECT_EQ(r.bottom - r.top, 200);
  picture->Release();
  EXPECT_FALSE(IsWindow(graph));
  DestroyWindow(frame);
}

TEST(DocumentPictures, ARecordingWithoutLoopsHasNothingToShow) {
  // Load the module and its document class through a job of its own.
  Vireonix::AnalyzeOptions options;
  options.recording = std::string(CARDYX_EXAMPLES_DIR) + "/mouse_lv_preload_reduction.txt";
  std::ostringstream err;
  Vireonix::AnalysisJob job(options, CARDYX_MODULE_PATH, err, false);
  // A flat recording that no analysis ran on.
  auto flat = std::make_unique<HostDoc::DataDocument>(0.001);
  flat->AddChannel(u"Pressure", u"mmHg");
  flat->AddChannel(u"Volume", u"uL");
  const int record = flat->AddRecord();
  flat->SetSamples(record, 0, std::vector<float>(1000, 10.0f));
  flat->SetSamples(record, 1, std::vector<float>(1000, 20.0f));
  ComPtr<Kiv::HostDataDocument> data(new Kiv::HostDataDocument(std::move(flat)), false);
  OpenedDocument document(static_cast<ITrellDataDocument*>(data.Get()));
  ASSERT_NE(document.Pictures(), nullptr);
  const HWND frame = MakeFrame();
  IUnknown* picture = reinterpret_cast<IUnknown*>(1);
  EXPECT_EQ(document.Pictures()->ShowPicture(u"pv-loops", frame, 300, 200,
                                              u"pressure=0;volume=1", &picture),
            S_FALSE);
  EXPECT_EQ(picture, nullptr);
  EXPECT_EQ(GetWindow(frame, GW_CHILD), nullptr);
  DestroyWindow(frame);
}

// The trace picture: the preview window over the analysed recording's first record, whole at 20
// samples per pixel (20 000 samples in fewer than 1 130 data columns, more than 10 per column),
// the pressure trace in its lane above the volume trace, the controls in the row below.
TEST(DocumentPictures, TraceShowsTheFirstRecordWholeWithItsControls) {
  Vireonix::AnalyzeOptions options;
  options.recording = std::string(CARDYX_EXAMPLES_DIR) + "/mouse_lv_preload_reduction.txt";
  std::ostringstream err;
  Vireonix::AnalysisJob job(options, CARDYX_MODULE_PATH, err, false);
  OpenedDocument document(static_cast<ITrellDataDocument*>(&job.DataDocument()));
  ASSERT_NE(document.Pictures(), nullptr);
  const HWND frame = MakeFrame(1200, 600);
  IUnknown* picture = nullptr;
  ASSERT_EQ(document.Pictures()->ShowPicture(u"trace", frame, 1200, 600, u"pressure=0;volume=1",
                                             &picture),
            S_OK);
  sw::PumpUntilIdle();
  const gdi::Surface shown = sw::RenderWindow(frame);
  imagecheck::WritePicture(shown, "document_picture_trace");
  // The data window is the widest child; the lanes' scale controls stand in the column left of
  // it, and the rest (scroll bar, zoom and preview controls) lie in the row below it.
  std::vector<RECT> children, scales;
  for (HWND c = GetWindow(frame, GW_CHILD); c != nullptr; c = GetWindow(c, GW_HWNDNEXT)) {
    if (!IsWindowVisible(c)) continue;
    RECT r{};
    GetWindowRect(c, &r);
    char16_t name[32] = {};
    GetClassNameW(c, name, 32);
    (std::u16string(name) == u"KivScaleControl" ? scales : children).push_back(r);
  }
  ASSERT_GE(children.size(), 4u);
  const RECT data = *std::max_element(children.begin(), children.end(), [](RECT a, RECT b) {
    return (a.bottom - a.top) < (b.bottom - b.top);
  });
  EXPECT_EQ(data.top, 8);
  EXPECT_EQ(data.right, 1200 - 8);
  int belowLeftOfData = 0;
  for (const RECT& r : children) {
    if (r.top == data.top) continue;
    EXPECT_GT(r.top, data.bottom);
    EXPECT_LE(r.bottom, 600);
    if (r.right <= data.left) ++belowLeftOfData;  // the preview control, in the left column
  }
  EXPECT_EQ(belowLeftOfData, 1);
  ASSERT_EQ(scales.size(), 2u);  // one per lane
  for (const RECT& r : scales) {
    EXPECT_EQ(r.right, data.left);
    EXPECT_GT(r.right - r.left, 30);
    EXPECT_GE(r.top, data.top);
    EXPECT_LE(r.bottom, data.bottom);
  }
  // Both traces: red above blue, each in its own half of the data window.
  const int middle = (data.top + data.bottom) / 2;
  auto count = [&](COLORREF c, int top, int bottom) {
    int n = 0;
    for (int y = top; y < bottom; ++y)
      for (int x = data.left; x < data.right; ++x) n += shown.ColorAt(x, y) == c ? 1 : 0;
    return n;
  };
  EXPECT_GT(count(Cardyx::kTracePicturePressure, data.top, middle), 1000);
  EXPECT_EQ(count(Cardyx::kTracePicturePressure, middle, data.bottom), 0);
  EXPECT_GT(count(Cardyx::kTracePictureVolume, middle, data.bottom), 1000);
  // The whole record: 20 000 samples at 20 per column fill 1 000 columns of the data area, the
  // rest of it on the left is blank, so the traces start 1 000 columns from the right end.
  int firstColumn = data.right;
  for (int x = data.left; x < data.right && firstColumn == data.right; ++x)
    for (int y = data.top; y < middle; ++y)
      if (shown.ColorAt(x, y) == Cardyx::kTracePicturePressure) {
        firstColumn = x;
        break;
      }
  EXPECT_NEAR(data.right - 1 - firstColumn, 1000, 2);
  picture->Release();
  DestroyWindow(frame);
}

}  // namespace
