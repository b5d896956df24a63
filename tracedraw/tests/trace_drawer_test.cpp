// The trace and event drawers over the stand-in host's record view: PolyPolyline batches and
// pens on screen and in print, colours from the channel table, the display object and a segment
// map, the cached point map of scrolling, and event marks sized for the device.
#include <gtest/gtest.h>

#include <memory>

#include "host/kiv_host.h"
#include "host/trace_display.h"
#include "host/trace_record_view.h"
#include "hostclient/channel_helpers.h"
#include "platform/win/gdi/gdi.h"
#include "platform/win/gdi/wingdi.h"
#include "platform/win/user/desktop.h"
#include "testsuite/imagecheck/canvas.h"
#include "testsuite/test_host.h"
#include "tracedraw/trace_drawers.h"

// The file's own namespace: its helpers and using-directives stay out of the other test files
// compiled with it in one unity batch.
namespace trace_drawer_test {

namespace {

using TrellDraw::EventDrawer;
using TrellDraw::PolyLineTraceDrawer;

constexpr std::uint64_t kChannel0 = (0xC0000000ull << 32) | 0u;

// The drawing service of a data pane, as far as the drawers ask it.
class FakeDrawingService final : public IDrawerDataPane {
 public:
  HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }
  HDC GetPrintDC() override { return nullptr; }
  double PixelsPerMillimetreX(HDC) override { return kPixelsPerMillimetre * scale; }
  double PixelsPerMillimetreY(HDC) override { return kPixelsPerMillimetre * scale; }
  void GetDrawingScale(double* x, double* y) override {
    *x = scale;
    *y = scale;
  }
  SHORT IsPrintMode() override { return print ? -1 : 0; }
  HRESULT SetLayerRect(LONG, LONG, const RECT*) override { return S_OK; }
  HRESULT SetLayerAlpha(LONG, LONG, LONG) override { return S_OK; }
  HRESULT GetDataRect(LONG, RECT*) override { return E_NOTIMPL; }
  HRESULT Invalidate(LONG, const RECT*) override { return S_OK; }
  bool IsNotSampling() override { return true; }
  bool IsNotFollowingSampling() override { return true; }
  COLORREF GetBackgroundColour() override { return RGB(255, 255, 255); }
  COLORREF AdjustTraceColour(COLORREF colour) override { return colour; }
  HRESULT GetLaneChannel(LONG, LONG*) override { return E_NOTIMPL; }
  HRESULT GetLaneScale(LONG, LONG, IGraphScale**) override { return E_NOTIMPL; }
  HRESULT GetLaneUnitsAndRange(LONG, LONG, LONG, std::int32_t, DrawerUnitsAnswer*) override {
    return E_NOTIMPL;
  }
  LONG GetLaneUnitMode(LONG) override { return 0; }
  void GetStyle(LONG*, DWORD*) override {}
  bool print = false;
  double scale = 1.0;
};

// A record pixel map with segments: the host's view for everything else.
class FakeSegmentMap final : public IRecordSegmentMap {
 public:
  explicit FakeSegmentMap(IUnknown* view) : view_(view) {}
  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (iid == IID_IRecordSegmentMap) {
      *out = static_cast<IRecordSegmentMap*>(this);
      return S_OK;
    }
    return view_->QueryInterface(iid, out);
  }
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }
  HRESULT GetSegmentPair(std::int32_t, std::int32_t* first, std::int32_t* last) override {
    *first = 0;
    *last = 0;
    return S_OK;
  }
  HRESULT GetCoverage(std::int32_t, std::int64_t from, std::int64_t to, std::int64_t* first,
                      std::int64_t* end, LONG* s) override {
    *first = std::max(from, coveredFrom);
    *end = to;
    *s = status;
    return *first < *end ? S_OK : S_FALSE;
  }
  HRESULT GetSampleRange(std::int32_t, std::int64_t* first, std::int64_t* end) override {
    *first = 0;
    *end = 0x7FFFFFFF;
    return S_OK;
  }
  LONG status = 0;
  std::int64_t coveredFrom = 0;

 private:
  IUnknown* view_;
};

class HookedTraceDrawer final : public PolyLineTraceDrawer {
 public:
  using PolyLineTraceDrawer::PolyLineTraceDrawer;

 protected:
  COLORREF ColourHook(COLORREF) override { return RGB(1, 2, 3); }
};

// One record of a square wave of two channels: channel 0 is 0 for ten samples, then 50 for ten;
// channel 1 has spikes of 10 at ticks 100, 300 and 550.
struct Recording {
  Recording() {
    sw::ResetDesktop();
    auto data = std::make_unique<HostDoc::DataDocument>(0.001);
    data->AddChannel(u"Pressure", u"mmHg");
    data->AddChannel(u"Spikes", u"V");
    data->AddRecord();
    std::vector<float> square(12000), spikes(12000, 0.0f);
    for (std::size_t i = 0; i < square.size(); ++i) square[i] = (i % 20) < 10 ? 0.0f : 50.0f;
    for (std::size_t t : {100u, 300u, 550u}) spikes[t] = 10.0f;
    data->SetSamples(0, 0, square);
    data->SetSamples(0, 1, spikes);
    doc = new Kiv::HostDataDocument(std::move(data));
    LONG type = 0;
    BSTR key = nullptr;
    doc->RegisterType(u"spikes", &type, &key);
    SysFreeString(key);
    doc->InstallFormula(type, kAddressKindCalcType, u"CMPeakDet(ch2,5,0)");
    eventType = type;
    source.Attach(Kiv::CreateRecordDataSource(doc));
    source->CreateRecordView(0, view.ReleaseAndGetAddressOf());
    const Qor::Rational ten{10, 1};
    view->SetRatio(&ten, 0);
  }
  ~Recording() {
    view.Reset();
    source.Reset();
    doc->Release();
  }
  // A trace drawer of channel 0 over the view in a lane 1000 wide and 100 high.
  PolyLineTraceDrawer* Trace(PolyLineTraceDrawer* drawer, IUnknown* map = nullptr) {
    drawer->AddRef();
    drawer->SetPixelMap(map != nullptr ? map : view.Get());
    const RECT lane{0, 0, 1000, 100};
    drawer->SetLaneRect(0, &lane);
    const GraphScaleTransform identity{1.0, 0.0};
    drawer->AcceptTransform(1, 0.0, reinterpret_cast<LONG_PTR>(&identity), nullptr);
    return drawer;
  }
  TestSuite::TestHost host;
  Kiv::HostDataDocument* doc = nullptr;
  LONG eventType = 0;
  ComPtr<IHostRecordDataSource> source;
  ComPtr<IHostRecordView> view;
};

std::vector<const gdi::Op*> Polylines(const imagecheck::Canvas& canvas) {
  return gdi::DrawLog(canvas.ops()).OfKind(gdi::OpKind::kPolyline);
}

TEST(TraceDrawer, ALaneOfAThousandColumnsIsEightBatchesWithOneCosmeticPen) {
  Recording rec;
  PolyLineTraceDrawer* drawer = rec.Trace(new PolyLineTraceDrawer(kChannel0, 1, RGB(200, 0, 0)));
  imagecheck::Canvas canvas(1000, 100);
  const RECT clip{0, 0, 1000, 100};
  ASSERT_EQ(drawer->Draw(canvas.dc(), 0, 1000, RecordOffset{0, 0}, 0, &clip, 0, nullptr, nullptr),
            S_OK);
  const auto lines = Polylines(canvas);
  ASSERT_EQ(lines.size(), 8u);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const gdi::Op& op = *lines[i];
    EXPECT_EQ(op.counts.size(), i < 7 ? 128u : 104u);
    for (int count : op.counts) EXPECT_EQ(count, 2);
    EXPECT_EQ(op.pen.style & PS_TYPE_MASK, static_cast<DWORD>(PS_COSMETIC));
    EXPECT_EQ(op.pen.Dash(), PS_SOLID);
    EXPECT_LE(op.pen.width, 1);
    EXPECT_EQ(op.pen.color, RGB(200, 0, 0));
  }
  // Column 0 holds only zeros; every later column also reaches the last sample of the column
  // before, which lies in the other half of the wave: rows 0 to 50 (the bottom one beyond).
  const gdi::Op& first = *lines[0];
  EXPECT_EQ(first.points[0].x, 0);
  EXPECT_EQ(first.points[0].y, 0);
  EXPECT_EQ(first.points[1].y, 1);
  EXPECT_EQ(first.points[2].x, 1);
  EXPECT_EQ(first.points[2].y, 0);
  EXPECT_EQ(first.points[3].y, 51);
  EXPECT_EQ(lines[7]->points.back().x, 999);
  EXPECT_EQ(drawer->DrawnWidth(), 1000);
  EXPECT_EQ(canvas.At(500, 25), RGB(200, 0, 0));
  EXPECT_FALSE(drawer->HasCachedMap());  // a non-negative flags word keeps nothing
  drawer->Release();
}

TEST(TraceDrawer, PrintUsesAFlatCappedGeometricPenAndLengthensFlatSegments) {
  Recording rec;
  FakeDrawingService printing;
  printing.print = true;
  printing.scale = 6.25;
  PolyLineTraceDrawer* drawer = rec.Trace(new PolyLineTraceDrawer(kChannel0, 1, RGB(0, 0, 200)));
  drawer->SetDrawingService(&printing);
  Kiv::ChannelDisplay* display = new Kiv::ChannelDisplay(rec.host.host());
  display->lineWidth = 2;
  ASSERT_EQ(drawer->ReadDisplaySettings(nullptr, static_cast<IHostGridDisplay*>(display)), S_OK);
  EXPECT_EQ(drawer->PenWidth(), 2);
  imagecheck::Canvas canvas(1000, 100);
  const RECT clip{0, 0, 1000, 100};
  drawer->Draw(canvas.dc(), 0, 10, RecordOffset{0, 0}, 0, &clip, 0, nullptr, nullptr);
  const auto lines = Polylines(canvas);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0]->pen.style & PS_TYPE_MASK, static_cast<DWORD>(PS_GEOMETRIC));
  EXPECT_EQ(lines[0]->pen.style & PS_ENDCAP_MASK, static_cast<DWORD>(PS_ENDCAP_FLAT));
  EXPECT_EQ(lines[0]->pen.width, 12);  // trunc(2 × 6.25)
  // Every vertical segment is lengthened by trunc(6.25 − 1) = 5 rows.
  EXPECT_EQ(lines[0]->points[1].y, 1 + 5);
  EXPECT_EQ(lines[0]->points[3].y, 51 + 5);
  // Colour mode 1 draws no lengthening.
  display->colourMode = 1;
  drawer->ReadDisplaySettings(nullptr, static_cast<IHostGridDisplay*>(display));
  EXPECT_EQ(drawer->ColourMode(), 1);
  imagecheck::Canvas again(1000, 100);
  drawer->Draw(again.dc(), 0, 10, RecordOffset{0, 0}, 0, &clip, 0, nullptr, nullptr);
  EXPECT_EQ(Polylines(again)[0]->points[1].y, 1);
  drawer->Release();
  display->Release();
}

TEST(TraceDrawer, ColoursFromTheChannelTableTheDisplayObjectAndTheSegmentStatus) {
  Recording rec;
  Cardyx::InitChannelPalette(true, 32);  // the basic table: 20 colours, no offset
  PolyLineTraceDrawer* one = rec.Trace(new PolyLineTraceDrawer((0xC0000000ull << 32) | 1u, 1));
  PolyLineTraceDrawer* same = rec.Trace(new PolyLineTraceDrawer((0xC0000000ull << 32) | 21u, 1));
  PolyLineTraceDrawer* zero = rec.Trace(new PolyLineTraceDrawer(kChannel0, 1));
  EXPECT_EQ(one->Colour(), RGB(0, 0, 255));
  EXPECT_EQ(same->Colour(), one->Colour());
  EXPECT_EQ(zero->Colour(), RGB(255, 0, 0));
  // The display object's trace colour for the drawer's channel (or every channel).
  Kiv::ChannelDisplay* display = new Kiv::ChannelDisplay(rec.host.host());
  display->channel = 3;
  display->traceColourSet = true;
  display->traceColour = RGB(9, 99, 199);
  zero->ReadDisplaySettings(nullptr, static_cast<IHostGridDisplay*>(display));
  EXPECT_EQ(zero->Colour(), RGB(255, 0, 0));  // another channel's settings
  display->channel = -1;
  zero->ReadDisplaySettings(nullptr, static_cast<IHostGridDisplay*>(display));
  EXPECT_EQ(zero->Colour(), RGB(9, 99, 199));
  display->Release();
  one->Release();
  same->Release();
  zero->Release();

  // A segment map's status: 2 black (grey 66 in colour mode 1), 3 the colour hook's colour, and
  // a range it covers nowhere draws nothing.
  FakeSegmentMap segments(rec.view.Get());
  struct Case {
    LONG status;
    SHORT mode;
    COLORREF expected;
  };
  for (const Case& c : {Case{2, 0, RGB(0, 0, 0)}, Case{2, 1, RGB(66, 66, 66)},
                        Case{3, 0, RGB(1, 2, 3)}, Case{0, 0, RGB(200, 0, 0)}}) {
    PolyLineTraceDrawer* drawer =
        rec.Trace(new HookedTraceDrawer(kChannel0, 1, RGB(200, 0, 0)), &segments);
    Kiv::ChannelDisplay* modes = new Kiv::ChannelDisplay(rec.host.host());
    modes->colourMode = c.mode;
    drawer->ReadDisplaySettings(nullptr, static_cast<IHostGridDisplay*>(modes));
    segments.status = c.status;
    imagecheck::Canvas canvas(1000, 100);
    const RECT clip{0, 0, 1000, 100};
    drawer->Draw(canvas.dc(), 0, 100, RecordOffset{0, 0}, 0, &clip, 0, nullptr, nullptr);
    const auto lines = Polylines(canvas);
    ASSERT_EQ(lines.size(), 1u) << c.status;
    EXPECT_EQ(lines[0]->pen.color, c.expected) << c.status << " " << c.mode;
    drawer->Release();
    modes->Release();
  }
  // The segments cover the record from offset 40 on: drawing starts 40 pixels further right.
  segments.status = 0;
  segments.coveredFrom = 40;
  PolyLineTraceDrawer* drawer = rec.Trace(new PolyLineTraceDrawer(kChannel0, 1, RGB(200, 0, 0)), &segments);
  imagecheck::Canvas canvas(1000, 100);
  const RECT clip{0, 0, 1000, 100};
  drawer->Draw(canvas.dc(), 0, 100, RecordOffset{0, 0}, 5, &clip, 0, nullptr, nullptr);
  auto lines = Polylines(canvas);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0]->points[0].x, 45);
  EXPECT_EQ(lines[0]->counts.size(), 60u);
  segments.coveredFrom = 1000;
  imagecheck::Canvas none(1000, 100);
  drawer->Draw(none.dc(), 0, 100, RecordOffset{0, 0}, 5, &clip, 0, nullptr, nullptr);
  EXPECT_TRUE(Polylines(none).empty());
  drawer->Release();
}

// The value query and the data request go to the record service with the request flags: the
// drawing flags (0x2000) with the low byte replaced by the reference's block word 0xC0000000, bits
// 0x3000 cleared when the lane follows a scale, and 0x82000100 added for a data request.
TEST(TraceDrawer, ValueQueryAndDataRequestAskTheRecordService) {
  Recording rec;
  PolyLineTraceDrawer* drawer = rec.Trace(new PolyLineTraceDrawer(kChannel0, 1, RGB(200, 0, 0)));
  // Ten samples per pixel over the square wave: position p shows sample 10 p, 0 for even p and
  // 50 for odd p; the record's 12000 samples end at position 1200.
  struct Case {
    std::int64_t position;
    HRESULT result;
    double value;
  };
  for (const Case& c : {Case{0, S_OK, 0.0}, Case{1, S_OK, 50.0}, Case{2, S_OK, 0.0},
                        Case{1199, S_OK, 50.0}, Case{5000, S_FALSE, -7.0}}) {
    double value = -7.0;
    EXPECT_EQ(drawer->QueryValue(1, c.position, &value), c.result) << c.position;
    EXPECT_EQ(value, c.value) << c.position;
  }
  Kiv::RecordServiceRequest asked = Kiv::LastRecordServiceRequest(rec.view.Get());
  EXPECT_EQ(asked.channelRef, kChannel0);
  EXPECT_EQ(asked.flags, 0xC0002000u);
  double value = -7.0;
  EXPECT_EQ(drawer->QueryValue2(1, 3, &value), S_OK);  // the second slot forwards
  EXPECT_EQ(value, 50.0);

  EXPECT_EQ(drawer->RequestData(1), S_OK);
  EXPECT_EQ(Kiv::LastRecordServiceRequest(rec.view.Get()).flags, 0xC2002100u);
  drawer->SetGridRow(1);
  EXPECT_EQ(drawer->RequestData(1), S_OK);
  EXPECT_EQ(Kiv::LastRecordServiceRequest(rec.view.Get()).flags, 0xC2000100u);

  // Another scale number and a channel word that is negative answer 1 without asking.
  value = -7.0;
  EXPECT_EQ(drawer->QueryValue(2, 1, &value), S_FALSE);
  EXPECT_EQ(drawer->RequestData(2), S_FALSE);
  EXPECT_EQ(value, -7.0);
  PolyLineTraceDrawer* none =
      rec.Trace(new PolyLineTraceDrawer((0xC0000000ull << 32) | 0x80000000u, 1, RGB(0, 0, 0)));
  EXPECT_EQ(none->QueryValue(1, 1, &value), S_FALSE);
  EXPECT_EQ(none->RequestData(1), S_FALSE);
  // Without a pixel map there is no record service to ask.
  auto* unmapped = new PolyLineTraceDrawer(kChannel0, 1, RGB(0, 0, 0));
  unmapped->AddRef();
  EXPECT_EQ(unmapped->QueryValue(1, 1, &value), E_FAIL);
  EXPECT_EQ(unmapped->RequestData(1), E_FAIL);
  unmapped->Release();
  none->Release();
  drawer->Release();
}

TEST(TraceDrawer, TheCachedMapIsReusedOneColumnEarlierAndShiftedOnScroll) {
  Recording rec;
  PolyLineTraceDrawer* drawer = rec.Trace(new PolyLineTraceDrawer(kChannel0, 1, RGB(200, 0, 0)));
  const RECT clip{0, 0, 1000, 100};
  const DWORD keep = 0x80000000u;
  {
    imagecheck::Canvas canvas(1000, 100);
    drawer->Draw(canvas.dc(), 100, 200, RecordOffset{100, 0}, 10, &clip, keep, nullptr, nullptr);
    ASSERT_TRUE(drawer->HasCachedMap());
    std::int64_t position = 0;
    EXPECT_EQ(drawer->QueryPosition(&position), S_OK);
    EXPECT_EQ(position, 100);
  }
  {
    // One column before the map: the map is drawn from one pixel further right.
    imagecheck::Canvas canvas(1000, 100);
    drawer->Draw(canvas.dc(), 99, 200, RecordOffset{99, 0}, 10, &clip, keep, nullptr, nullptr);
    const auto lines = Polylines(canvas);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]->points[0].x, 11);
    EXPECT_EQ(lines[0]->counts.size(), 100u);
    std::int64_t position = 0;
    drawer->QueryPosition(&position);
    EXPECT_EQ(position, 100);
  }
  {
    // A scroll by 30 pixels shifts the map: column 130 at x 10, the same rows as a new map.
    imagecheck::Canvas canvas(1000, 100);
    drawer->Draw(canvas.dc(), 130, 140, RecordOffset{130, 0}, 10, &clip, 0, nullptr, nullptr);
    const auto lines = Polylines(canvas);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]->points[0].x, 10);
    EXPECT_EQ(lines[0]->counts.size(), 10u);
    EXPECT_FALSE(drawer->HasCachedMap());
  }
  {
    // A record that starts inside the view is drawn from its first position on.
    imagecheck::Canvas canvas(1000, 100);
    drawer->Draw(canvas.dc(), 0, 50, RecordOffset{-8, 0}, 0, &clip, 0, nullptr, nullptr);
    const auto lines = Polylines(canvas);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]->points[0].x, 8);
    EXPECT_EQ(lines[0]->counts.size(), 42u);
  }
  // Transforms of the other scale number are not taken; the drawer's own drops the map.
  const GraphScaleTransform other{-2.0, 5.0};
  EXPECT_EQ(drawer->AcceptTransform(2, 0.0, reinterpret_cast<LONG_PTR>(&other), nullptr), S_FALSE);
  EXPECT_EQ(drawer->Transform().scale, 1.0);
  imagecheck::Canvas canvas(1000, 100);
  drawer->Draw(canvas.dc(), 100, 200, RecordOffset{100, 0}, 10, &clip, keep, nullptr, nullptr);
  EXPECT_EQ(drawer->AcceptTransform(1, 0.0, reinterpret_cast<LONG_PTR>(&other), nullptr), S_OK);
  EXPECT_FALSE(drawer->HasCachedMap());
  EXPECT_EQ(drawer->Transform().scale, -2.0);
  drawer->Release();
}

// ---- Event drawer -------------------------------------------------------------------------------

struct EventLane {
  explicit EventLane(Recording& rec) {
    drawer = new EventDrawer((static_cast<std::uint64_t>(kAddressKindCalcType) << 32) |
                             static_cast<std::uint32_t>(rec.eventType));
    drawer->AddRef();
    drawer->SetPixelMap(rec.view.Get());
    const RECT lane{0, 0, 200, 40};
    drawer->SetLaneRect(0, &lane);
    drawer->SetDrawingService(&service);
  }
  ~EventLane() { drawer->Release(); }
  FakeDrawingService service;
  EventDrawer* drawer;
};

// The events at ticks 100, 300 and 550 lie at positions 10, 30 and 55 at 10 samples per pixel.
TEST(EventDrawer, MarksAtNinetySixDpiAreAnAlternateGreyLineAndASevenPixelCircle) {
  Recording rec;
  EventLane lane(rec);
  imagecheck::Canvas canvas(200, 40);
  const RECT clip{0, 0, 200, 40};
  // Positions [20, 60) drawn from x 100: the event at 10 is skipped, 30 and 55 are drawn.
  ASSERT_EQ(lane.drawer->Draw(canvas.dc(), 20, 60, RecordOffset{20, 0}, 100, &clip, 0, nullptr,
                              nullptr),
            S_OK);
  EXPECT_EQ(lane.drawer->MarksDrawn(), 2);
  const gdi::DrawLog log(canvas.ops());
  const auto lines = log.OfKind(gdi::OpKind::kPolyline);
  const auto circles = log.OfKind(gdi::OpKind::kEllipse);
  ASSERT_EQ(lines.size(), 2u);
  ASSERT_EQ(circles.size(), 2u);
  EXPECT_EQ(lines[0]->points[0].x, 110);
  EXPECT_EQ(lines[0]->points[0].y, 0);
  EXPECT_EQ(lines[0]->points[1].y, 40);
  EXPECT_EQ(lines[0]->pen.Dash(), PS_ALTERNATE);
  EXPECT_EQ(lines[0]->pen.color, RGB(0xC0, 0xC0, 0xC0));
  // Only the grey dots: the gaps leave what lies beneath; the DC's mode is given back.
  EXPECT_EQ(lines[0]->bkMode, TRANSPARENT);
  EXPECT_EQ(GetBkMode(canvas.dc()), OPAQUE);
  EXPECT_EQ(circles[0]->rect.left, 107);
  EXPECT_EQ(circles[0]->rect.top, 0);
  EXPECT_EQ(circles[0]->rect.right, 114);
  EXPECT_EQ(circles[0]->rect.bottom, 7);
  EXPECT_EQ(circles[0]->pen.color, RGB(0, 0, 0));
  EXPECT_EQ(circles[0]->brush.color, RGB(255, 255, 255));
  EXPECT_EQ(circles[1]->rect.left, 135 - 3);
  // The range ends before the third event: the loop stops at the first event at or after it.
  imagecheck::Canvas shorter(200, 40);
  lane.drawer->Draw(shorter.dc(), 20, 55, RecordOffset{20, 0}, 100, &clip, 0, nullptr, nullptr);
  EXPECT_EQ(lane.drawer->MarksDrawn(), 1);
}

TEST(EventDrawer, HigherResolutionsAndPrintersGrowTheMarks) {
  Recording rec;
  const int before = gdi::ScreenCaps().dpiX;
  gdi::ScreenCaps().dpiX = gdi::ScreenCaps().dpiY = 192;
  {
    EventLane lane(rec);
    imagecheck::Canvas canvas(200, 40);
    const RECT clip{0, 0, 200, 40};
    lane.drawer->Draw(canvas.dc(), 0, 40, RecordOffset{0, 0}, 0, &clip, 0, nullptr, nullptr);
    const auto circles = gdi::DrawLog(canvas.ops()).OfKind(gdi::OpKind::kEllipse);
    ASSERT_EQ(circles.size(), 2u);
    EXPECT_EQ(circles[0]->rect.right - circles[0]->rect.left, 13);
    EXPECT_EQ(circles[0]->rect.bottom - circles[0]->rect.top, 13);
  }
  gdi::ScreenCaps().dpiX = gdi::ScreenCaps().dpiY = before;
  EventLane lane(rec);
  gdi::PrinterSettings settings;
  HDC printer = gdi::CreatePrinterDC(settings);
  const RECT clip{0, 0, 200, 40};
  lane.drawer->Draw(printer, 0, 40, RecordOffset{0, 0}, 0, &clip, 0, nullptr, nullptr);
  const gdi::DrawLog log(*gdi::GetDisplayList(printer));
  const auto lines = log.OfKind(gdi::OpKind::kPolyline);
  const auto circles = log.OfKind(gdi::OpKind::kEllipse);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0]->pen.style & PS_TYPE_MASK, static_cast<DWORD>(PS_GEOMETRIC));
  EXPECT_EQ(lines[0]->pen.Dash(), PS_DOT);
  EXPECT_EQ(lines[0]->pen.width, 6);
  EXPECT_EQ(lines[0]->bkMode, TRANSPARENT);  // in print too
  ASSERT_EQ(circles.size(), 2u);
  EXPECT_EQ(circles[0]->rect.right - circles[0]->rect.left, 37);
  DeleteDC(printer);
}

// Fills each event's circle with a colour of its tick.
class TickColours final : public IHostEventColours {
 public:
  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (iid != IID_IUnknown && iid != IID_IHostEventColours) return E_NOINTERFACE;
    *out = static_cast<IHostEventColours*>(this);
    return S_OK;
  }
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }
  HRESULT GetEventColour(const HostDrawEvent* event, COLORREF* colour) override {
    *colour = RGB(event->tick / 10, 0, 0);
    return S_OK;
  }
};

TEST(EventDrawer, TheEventColourServiceFillsTheCircles) {
  Recording rec;
  TickColours colours;
  rec.host->SetNumberedObject(0x00450001, &colours);
  rec.doc->SetEventColourId(rec.eventType, 0x00450001);
  EventLane lane(rec);
  imagecheck::Canvas canvas(200, 40);
  const RECT clip{0, 0, 200, 40};
  lane.drawer->Draw(canvas.dc(), 0, 100, RecordOffset{0, 0}, 0, &clip, 0x80000000u, nullptr,
                    nullptr);
  EXPECT_EQ(lane.drawer->ColourId(), 0x00450001);
  EXPECT_TRUE(lane.drawer->HasIterator());  // kept for the next draw
  const auto circles = gdi::DrawLog(canvas.ops()).OfKind(gdi::OpKind::kEllipse);
  ASSERT_EQ(circles.size(), 3u);
  EXPECT_EQ(circles[0]->brush.color, RGB(10, 0, 0));
  EXPECT_EQ(circles[2]->brush.color, RGB(55, 0, 0));
  rec.host->SetNumberedObject(0x00450001, nullptr);
}

}  // namespace

}  // namespace trace_drawer_test
