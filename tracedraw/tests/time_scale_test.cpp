// The time scale: its settings record, its label drawer's labels and ticks over a record of the
// stand-in host, the record-number rule and the "(ms)" mark; the graticule's display settings
// read from the host's display objects.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <sstream>

#include "foundation/xqor.h"
#include "host/kiv_host.h"
#include "host/trace_display.h"
#include "host/trace_record_view.h"
#include "platform/base/utf.h"
#include "platform/win/gdi/wingdi.h"
#include "platform/win/user/desktop.h"
#include "testsuite/imagecheck/canvas.h"
#include "testsuite/imagecheck/golden.h"
#include "testsuite/test_host.h"
#include "tracedraw/tests/pane_fakes.h"

namespace {

using TraceTest::FakePane;
using TraceTest::FakeSource;

TEST(TimeScaleRecord, VersionTwoRoundTripsThreeIsRefused) {
  sw::ResetDesktop();
  FakeSource source;
  FakePane pane(&source, false);
  std::stringbuf buffer;
  {
    Qor::BinOStream out(&buffer);
    EXPECT_EQ(pane.TimeScale()->Save(out), S_OK);
  }
  const std::string written = buffer.str();
  ASSERT_GE(written.size(), 4u);
  std::int32_t version = 0;
  std::memcpy(&version, written.data() + written.size() - 4, 4);
  EXPECT_EQ(version, 2);
  for (std::int32_t v : {2, 1, 3}) {
    std::string bytes(reinterpret_cast<const char*>(&v), 4);
    std::stringbuf in(bytes);
    Qor::BinIStream stream(&in, false, false);
    HRESULT code = S_OK;
    try {
      code = pane.TimeScale()->Load(stream);
    } catch (const XQor& e) {
      code = e.Code();
    }
    EXPECT_EQ(code, v <= 2 ? S_OK : static_cast<HRESULT>(0xA0048205)) << v;
  }
}

TEST(TimeScaleLabels, RecordNumbersByTheAverageRecordWidth) {
  struct Case {
    std::int64_t q;
    int number;
    bool shown;
  };
  const Case cases[] = {{10, 100, true}, {10, 5, false},  {11, 5, true},  {25, 7, false},
                        {26, 4, true},   {50, 3, false},  {51, 3, true},  {0, 200, true}};
  for (const Case& c : cases) {
    EXPECT_EQ(TrellDraw::RecordNumberShown(c.q, c.number), c.shown) << c.q << " " << c.number;
  }
}

// A pane over two host records of 1500 samples (150 positions each at 10 per pixel; record 1
// starts at 158), 0.01 s per pixel.
struct AxisScene {
  AxisScene() {
    sw::ResetDesktop();
    auto data = std::make_unique<HostDoc::DataDocument>(0.001);
    data->AddChannel(u"Pressure", u"mmHg");
    for (int r = 0; r < 2; ++r) data->SetSamples(data->AddRecord(), 0, std::vector<float>(1500, 1.0f));
    doc = new Kiv::HostDataDocument(std::move(data));
    source.Attach(Kiv::CreateRecordDataSource(doc));
    pane = std::make_unique<FakePane>(source.Get(), false);
    pane->flags_ = 0;
    pane->AttachWindow(nullptr, nullptr);
    pane->SetSize({402, 120});
    pane->rightEdge_ = 400;
  }
  ~AxisScene() {
    pane.reset();
    source.Reset();
    doc->Release();
  }
  TestSuite::TestHost host;
  Kiv::HostDataDocument* doc = nullptr;
  ComPtr<IHostRecordDataSource> source;
  std::unique_ptr<FakePane> pane;
};

TEST(TimeScaleLabels, LabelsStopBeforeTheNextRecordAndTicksFollowTheSpacing) {
  AxisScene s;
  TrellDraw::TimeLabelDrawer* labels = s.pane->TimeScale()->LabelDrawer();
  ASSERT_NE(labels, nullptr);
  TrellDraw::TickLayout axis;
  TrellDraw::ComputeTickSpacing(0.01, 1.0, s.pane->TimeScale()->LabelWidth(), &axis);
  TrellDraw::LayOutLabels(&axis, 0.0, {}, 0.01, 1, Qor::LocaleInfo::Instance());
  imagecheck::Canvas canvas(402, 30);
  const RECT clip{1, 0, 401, 21};
  HGDIOBJ old = SelectObject(canvas.dc(), s.pane->TimeScale()->Font());
  labels->Draw(canvas.dc(), 0, 150, RecordOffset{0, 0}, 1, &clip, 0, &axis, nullptr);
  SelectObject(canvas.dc(), old);
  imagecheck::WritePicture(canvas.surface(), "time_labels_record0");
  // Majors every 0.5 s = 50 px from x 1, minors every 10 px; the label at 1.5 s (x 151) would
  // cross record 1's start (8 px further on) and is left out, and so is the "0": centred on the
  // record's start, half of it would lie before the record (its tick and box mark the start).
  std::vector<std::u16string> texts;
  for (const auto& l : labels->labels) texts.push_back(l.text);
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_TRUE(texts[0] == u"0.5");
  EXPECT_TRUE(texts[1] == u"1");
  EXPECT_EQ(labels->labels[0].x, 51);
  EXPECT_EQ(labels->labels[1].x, 101);
  // Each label's ink is centred on its tick (a label drawn right of its tick reads as a later
  // time): the midpoint of its dark columns lies within a pixel of the tick's column.
  for (const auto& l : labels->labels) {
    int first = INT_MAX, last = INT_MIN;
    for (int y = l.box.top; y < l.box.bottom; ++y)
      for (int x = l.box.left - 10; x < l.box.right + 10; ++x)
        if (GetRValue(canvas.At(x, y)) < 128 && y >= 3) {  // below the ticks
          first = std::min(first, x);
          last = std::max(last, x);
        }
    ASSERT_LE(first, last) << Utf16ToUtf8(l.text);
    EXPECT_NEAR((first + last) / 2.0, l.x, 1.0) << Utf16ToUtf8(l.text);
  }
  ASSERT_GE(labels->ticks.size(), 15u);
  for (std::size_t i = 0; i < labels->ticks.size(); ++i) {
    EXPECT_EQ(labels->ticks[i].first, 1 + 10 * static_cast<int>(i)) << i;
    EXPECT_EQ(labels->ticks[i].second, i % 5 == 0) << i;
  }
  // Record 1's number box (an average record of 154 px: every number shown) at x 1.
  labels->Draw(canvas.dc(), 150, 308, RecordOffset{-8, 1}, 151, &clip, 0, &axis, nullptr);
  ASSERT_EQ(labels->boxes.size(), 1u);
  EXPECT_EQ(labels->boxes[0].left, 151 + 8 - 1);
  int ground = 0;  // the box's ground beside the digit in its top row
  for (int x = labels->boxes[0].left; x < labels->boxes[0].right; ++x)
    ground += canvas.At(x, 1) == RGB(30, 30, 108) ? 1 : 0;
  EXPECT_GT(ground, 1);
}

TEST(TimeScaleLabels, MillisecondsAreMarkedOnTheAxis) {
  AxisScene s;
  s.pane->timeKind_ = TrellDraw::kTimeSinceRecordStart | TrellDraw::kTimeMilliseconds;
  s.pane->SetBuffering(false);
  imagecheck::Canvas canvas(402, 120);
  s.pane->Paint(canvas.dc(), RECT{0, 0, 402, 120}, nullptr);
  imagecheck::WritePicture(canvas.surface(), "time_axis_ms");
  const RECT axis = s.pane->TimeScale()->Rect();
  int dark = 0;
  for (int x = axis.right - 30; x < axis.right; ++x) {
    for (int y = axis.top + 3; y < axis.bottom; ++y) dark += GetGValue(canvas.At(x, y)) < 100 ? 1 : 0;
  }
  EXPECT_GT(dark, 10);  // "(ms)"
  // Without the millisecond kind the corner stays empty (no data there: the lane background).
  AxisScene plain;
  plain.pane->SetBuffering(false);
  imagecheck::Canvas second(402, 120);
  plain.pane->Paint(second.dc(), RECT{0, 0, 402, 120}, nullptr);
  int none = 0;
  for (int x = axis.right - 30; x < axis.right; ++x) {
    for (int y = axis.top + 3; y < axis.bottom; ++y) none += GetGValue(second.At(x, y)) < 100 ? 1 : 0;
  }
  EXPECT_EQ(none, 0);
}

// ---- Display settings of the graticule -------------------------------------------------------

class GridDisplay : public IHostGridDisplay {
 public:
  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (iid == IID_IUnknown || iid == IID_IHostGridDisplay) {
      *out = static_cast<IHostGridDisplay*>(this);
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }
  HRESULT GetGrid(BOOL* shown, COLORREF* colour, LONG* style) override {
    *shown = FALSE;
    *colour = RGB(1, 2, 3);
    *style = 1;
    return S_OK;
  }
  HRESULT GetRecordGapsShown(BOOL* shown) override {
    *shown = FALSE;
    return S_OK;
  }
};

class Property : public IHostDisplayProperty {
 public:
  Property(DWORD i, DWORD n) : id(i), index(n) {}
  DWORD id;
  DWORD index;
  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (iid == IID_IUnknown || iid == IID_IHostDisplayProperty) {
      *out = static_cast<IHostDisplayProperty*>(this);
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }
  HRESULT GetLine(BOOL* shown, COLORREF* colour) override {
    if (id != kPropertyThresholdLine) return E_NOTIMPL;
    *shown = TRUE;
    *colour = index == 1 ? RGB(10, 0, 0) : RGB(0, 20, 0);
    return S_OK;
  }
  HRESULT GetBands(DWORD* flags, COLORREF* band4, COLORREF* middle, COLORREF* band8) override {
    if (id != kPropertyThresholdBands) return E_NOTIMPL;
    *flags = 0x04 | 0x10 | 0x80;  // 0x80 is no band: left out
    *band4 = RGB(4, 4, 4);
    *middle = RGB(16, 16, 16);
    *band8 = RGB(8, 8, 8);
    return S_OK;
  }
  HRESULT GetLevel(double* level, BSTR* unit, BSTR* prefix) override {
    if (id != kPropertyThresholdLevel) return E_NOTIMPL;
    *level = index == 1 ? 120.0 : 40.0;
    *unit = SysAllocString(u"mmHg");
    *prefix = index == 1 ? SysAllocString(u"k") : nullptr;
    return S_OK;
  }
};

// A channel display object that answers the property service for channel 3.
class ChannelDisplay : public IPropertyService {
 public:
  Property line1{kPropertyThresholdLine, 1}, line2{kPropertyThresholdLine, 2};
  Property level1{kPropertyThresholdLevel, 1}, level2{kPropertyThresholdLevel, 2};
  Property bands{kPropertyThresholdBands, 0};
  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (iid == IID_IUnknown || iid == IID_IPropertyService) {
      *out = static_cast<IPropertyService*>(this);
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }
  HRESULT OpenHandle(DWORD, DWORD, DWORD, DWORD, IUnknown**) override { return E_NOTIMPL; }
  HRESULT GetPropertyObject(DWORD id, DWORD channel, DWORD index, REFIID iid,
                            void** object) override {
    *object = nullptr;
    if (channel != 3) return E_FAIL;
    for (Property* p : {&line1, &line2, &level1, &level2, &bands}) {
      if (p->id == id && p->index == index) return p->QueryInterface(iid, object);
    }
    return E_FAIL;
  }
};

TEST(GraticuleSettings, GridAndThresholdsFromTheHostsDisplayObjects) {
  auto* g = new TrellDraw::GraticuleDrawer((0xC0000000ull << 32) | 3u, 1, RGB(0, 0, 255));
  g->AddRef();
  GridDisplay display;
  ChannelDisplay channel;
  EXPECT_EQ(g->ReadDisplaySettings(&display, &channel), S_OK);
  EXPECT_FALSE(g->gridShown);
  EXPECT_EQ(g->gridColour, RGB(1, 2, 3));
  EXPECT_EQ(g->gridStyle, 1);
  EXPECT_FALSE(g->gapsShown);
  const auto& t = g->Thresholds();
  EXPECT_EQ(t.flags, TrellDraw::kLine1 | TrellDraw::kLine2 | TrellDraw::kBand4 |
                         TrellDraw::kBandMiddle);
  EXPECT_EQ(t.line[0], RGB(10, 0, 0));
  EXPECT_EQ(t.line[1], RGB(0, 20, 0));
  EXPECT_EQ(t.level[0], 120.0);
  EXPECT_TRUE(t.prefix[0] == u"k");
  EXPECT_TRUE(t.unit[1] == u"mmHg");
  EXPECT_EQ(t.band4, RGB(4, 4, 4));
  EXPECT_EQ(t.middle, RGB(16, 16, 16));
  // Level 1 of 120 k-units: 120000 base units by the pixel transform y = value × 0.001.
  g->SetPixelTransform(0.001, 0.0);
  EXPECT_EQ(g->LevelRow(0), 120);
  g->Release();
}

TEST(GraticuleSettings, TheHostsChannelDisplayAndPropertyService) {
  sw::ResetDesktop();
  TestSuite::TestHost host;
  Kiv::Host& kiv = Kiv::Host::Instance();
  auto* display = new Kiv::ChannelDisplay(kiv);
  display->gridColour = RGB(9, 9, 9);
  display->gridStyle = 1;
  display->gapsShown = FALSE;
  for (DWORD index = 1; index <= 2; ++index) {
    auto* line = new Kiv::DisplayProperty(kPropertyThresholdLine);
    line->shown = TRUE;
    line->colour = index == 1 ? RGB(200, 0, 0) : RGB(0, 0, 200);
    Kiv::SetDisplayProperty(kiv, kPropertyThresholdLine, 2, index, line);
    line->Release();
    auto* level = new Kiv::DisplayProperty(kPropertyThresholdLevel);
    level->level = index == 1 ? 2.0 : 500.0;
    level->unit = u"V";
    if (index == 2) level->prefix = u"m";
    Kiv::SetDisplayProperty(kiv, kPropertyThresholdLevel, 2, index, level);
    level->Release();
  }
  auto* bands = new Kiv::DisplayProperty(kPropertyThresholdBands);
  bands->bandFlags = 0x08;
  Kiv::SetDisplayProperty(kiv, kPropertyThresholdBands, 2, 0, bands);
  bands->Release();

  auto* g = new TrellDraw::GraticuleDrawer((0xC0000000ull << 32) | 2u, 1, RGB(0, 0, 255));
  g->AddRef();
  IUnknown* unknown = static_cast<IHostGridDisplay*>(display);
  EXPECT_EQ(g->ReadDisplaySettings(unknown, unknown), S_OK);
  EXPECT_EQ(g->gridColour, RGB(9, 9, 9));
  EXPECT_EQ(g->gridStyle, 1);
  EXPECT_FALSE(g->gapsShown);
  const auto& t = g->Thresholds();
  EXPECT_EQ(t.flags, TrellDraw::kLine1 | TrellDraw::kLine2 | TrellDraw::kBand8);
  EXPECT_EQ(t.line[1], RGB(0, 0, 200));
  g->SetPixelTransform(10.0, 0.0);
  EXPECT_EQ(g->LevelRow(0), 20);  // 2 V
  EXPECT_EQ(g->LevelRow(1), 5);   // 500 mV
  g->Release();

  // The display scheme: the pane's background and its lanes' channel colours.
  FakeSource source;
  FakePane pane(&source, false);
  pane.SetLaneCount(2);
  pane.Lane(1)->ChannelId(1) = (0xC0000000ull << 32) | 2u;
  display->background = RGB(0, 0, 0);
  display->channelColours[2] = RGB(1, 200, 3);
  pane.SetDisplayScheme(static_cast<IHostGridDisplay*>(display), 0, 0);
  EXPECT_EQ(pane.GetBackgroundColour(), RGB(0, 0, 0));
  COLORREF colour = 0;
  EXPECT_EQ(pane.GetChannelColour(2, &colour), S_OK);
  EXPECT_EQ(colour, RGB(1, 200, 3));
  display->Release();
}

}  // namespace
