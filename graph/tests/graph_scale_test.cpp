// The host's axis objects reached through the graph library's factory accessor, with a stand-in
// host of the test's own. The plot of these tests is {60, 0, 300, 140}: the x axis spans
// [0, 240] over its 240 pixels and the y axis [0, 140] over its 140, so a value maps to the pixel
// x + 60 and 140 - y.
#include "graph/graph_scale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "host/graphscale/graph_scale.h"
#include "platform/com/bstr.h"
#include "testsuite/imagecheck/canvas.h"
#include "testsuite/imagecheck/golden.h"
#include "testsuite/test_host.h"

// The file's own namespace: its helpers and using-directives stay out of the other test files
// compiled with it in one unity batch.
namespace graph_scale_test {

namespace {

struct Released {
  void operator()(IUnknown* p) const {
    if (p != nullptr) p->Release();
  }
};
template <class I>
using Ref = std::unique_ptr<I, Released>;

template <class I>
Ref<I> Query(IUnknown* object, REFIID iid) {
  void* out = nullptr;
  EXPECT_EQ(object->QueryInterface(iid, &out), S_OK);
  return Ref<I>(static_cast<I*>(out));
}

Ref<IGraphScale> MakeAxis(LONG flags) {
  IGraphScale* axis = nullptr;
  EXPECT_EQ(MGraph1::CreateGraphScale(&axis, 0, 0, flags), S_OK);
  return Ref<IGraphScale>(axis);
}

LONG State(IGraphScale* axis) {
  LONG state = -1;
  EXPECT_EQ(Query<IGraphScaleRange>(axis, IID_IGraphScaleRange)->GetState(&state), S_OK);
  return state;
}

std::vector<LONG> TickOffsets(IGraphScale* axis) {
  auto drawing = Query<IGraphScaleDrawing>(axis, IID_IGraphScaleDrawing);
  LONG count = 0;
  EXPECT_EQ(drawing->GetTickCount(&count), S_OK);
  std::vector<GraphScaleTick> ticks(static_cast<size_t>(count));
  LONG got = 0;
  EXPECT_EQ(drawing->GetTicks(count, ticks.data(), &got), S_OK);
  std::vector<LONG> offsets;
  for (LONG i = 0; i < got; ++i) {
    EXPECT_EQ(ticks[i].weight, 1);
    offsets.push_back(ticks[i].offset);
  }
  return offsets;
}

constexpr RECT kXAxisRect{60, 140, 300, 180};
constexpr RECT kYAxisRect{0, 0, 60, 140};

TEST(GraphScaleFactory, IsNullWithoutAHostAndEveryAxisComesFromTheHostWithOne) {
  EXPECT_EQ(MGraph1::GetGraphScaleFactory(), nullptr);
  IGraphScale* axis = reinterpret_cast<IGraphScale*>(1);
  EXPECT_EQ(MGraph1::CreateGraphScale(&axis, 0, 0, kGraphScaleXAxis), E_NOINTERFACE);
  EXPECT_EQ(axis, nullptr);

  TestSuite::TestHost host;
  IGraphScaleFactory* factory = MGraph1::GetGraphScaleFactory();
  ASSERT_NE(factory, nullptr);
  EXPECT_EQ(MGraph1::GetGraphScaleFactory(), factory);
  const DWORD number = (static_cast<DWORD>(host->RegisterGuid(KivGraphScaleGUID)) << 16) + 9;
  EXPECT_EQ(host->ServiceRequests(number), 1);  // asked once, then kept
  EXPECT_NE(MakeAxis(kGraphScaleXAxis), nullptr);
  IGraphScale* control = nullptr;
  // An axis control window needs a parent window.
  EXPECT_EQ(
      factory->CreateAxisControl(nullptr, 0, -1, kGraphScaleXControl, kGraphScaleXAxisId, &control),
      E_FAIL);
  EXPECT_EQ(control, nullptr);
}

TEST(GraphScale, XAxisTransformTicksAndReadyBit) {
  TestSuite::TestHost host;
  auto x = MakeAxis(kGraphScaleXAxis);
  GraphScaleTransform t{1.0, 0.0};
  EXPECT_EQ(State(x.get()) & kGraphScaleReady, 0);
  EXPECT_EQ(x->GetPixelTransform(&t), S_FALSE);  // preset kept
  ASSERT_EQ(x->SetRect(&kXAxisRect), S_OK);
  EXPECT_EQ(State(x.get()) & kGraphScaleReady, 0);  // a rectangle alone is not enough
  const GraphScaleRange range{240.0, 0.0};
  ASSERT_EQ(x->SetRange(&range), S_OK);
  EXPECT_EQ(State(x.get()) & kGraphScaleReady, kGraphScaleReady);

  t = {0.0, 0.0};
  ASSERT_EQ(x->GetPixelTransform(&t), S_OK);
  EXPECT_DOUBLE_EQ(t.scale, 1.0);
  EXPECT_DOUBLE_EQ(t.offset, 0.0);
  EXPECT_EQ(TickOffsets(x.get()), (std::vector<LONG>{0, 50, 100, 150, 200}));
  double first = 0.0, step = 0.0;
  ASSERT_EQ(x->GetTickSpacing(0, &first, &step), S_OK);
  EXPECT_DOUBLE_EQ(first, 200.0);
  EXPECT_DOUBLE_EQ(step, -50.0);
}

TEST(GraphScale, YAxisTransformTicksAndReadyBit) {
  TestSuite::TestHost host;
  auto y = MakeAxis(kGraphScaleYAxis);
  const GraphScaleRange range{140.0, 0.0};
  ASSERT_EQ(y->SetRange(&range), S_OK);
  EXPECT_EQ(State(y.get()) & kGraphScaleReady, 0);  // a range alone is not enough
  ASSERT_EQ(y->SetRect(&kYAxisRect), S_OK);
  EXPECT_EQ(State(y.get()), kGraphScaleReady);

  GraphScaleTransform t{1.0, 0.0};
  ASSERT_EQ(y->GetPixelTransform(&t), S_OK);
  EXPECT_DOUBLE_EQ(t.scale, -1.0);
  EXPECT_DOUBLE_EQ(t.offset, -140.0);
  // Values 0, 50 and 100, measured from the top edge.
  EXPECT_EQ(TickOffsets(y.get()), (std::vector<LONG>{140, 90, 40}));
  double first = 0.0, step = 0.0;
  ASSERT_EQ(y->GetTickSpacing(0, &first, &step), S_OK);
  EXPECT_DOUBLE_EQ(first, 140.0);
  EXPECT_DOUBLE_EQ(step, -50.0);

  // Module bits are ORed into the state word; the ready bit stays the axis's own.
  auto rangeFace = Query<IGraphScaleRange>(y.get(), IID_IGraphScaleRange);
  EXPECT_EQ(rangeFace->SetState(0x200), S_OK);
  EXPECT_EQ(State(y.get()), kGraphScaleReady | 0x200);
  const GraphScaleRange empty{5.0, 5.0};
  ASSERT_EQ(y->SetRange(&empty), S_OK);
  EXPECT_EQ(State(y.get()), 0x200);
  EXPECT_EQ(y->GetTickSpacing(0, &first, &step), S_FALSE);
  EXPECT_EQ(step, 0.0);
}

TEST(GraphScale, StoresHomeRangeLimitsSpanUnitsAndLabel) {
  TestSuite::TestHost host;
  auto x = MakeAxis(kGraphScaleXAxis);
  auto range = Query<IGraphScaleRange>(x.get(), IID_IGraphScaleRange);
  auto span = Query<IGraphScaleSpan>(x.get(), IID_IGraphScaleSpan);
  GraphScaleRange home{0, 0};
  EXPECT_EQ(span->GetHomeRange(&home), S_FALSE);
  const GraphScaleRange wanted{10.0, -10.0};
  range->SetHomeRange(&wanted);
  range->SetRangeLimits(100.0, -100.0);
  range->SetSpan(3.0, 0.5);
  ASSERT_EQ(span->GetHomeRange(&home), S_OK);
  EXPECT_EQ(home.maximum, 10.0);
  EXPECT_EQ(home.minimum, -10.0);
  double high = 0, low = 0, a = 0, b = 0;
  ASSERT_EQ(span->GetRangeLimits(&high, &low), S_OK);
  EXPECT_EQ(high, 100.0);
  EXPECT_EQ(low, -100.0);
  ASSERT_EQ(span->GetSpan(&a, &b), S_OK);
  EXPECT_EQ(a, 3.0);
  EXPECT_EQ(b, 0.5);
  // Stored, not enforced: the displayed range may lie outside the limits.
  const GraphScaleRange outside{1000.0, 500.0};
  EXPECT_EQ(x->SetRange(&outside), S_OK);
  GraphScaleRange got{0, 0};
  ASSERT_EQ(x->GetRange(&got), S_OK);
  EXPECT_EQ(got.maximum, 1000.0);

  const GraphScaleTransform unit{0.001, 0.0};
  x->SetUnits(&unit, u"mL");
  GraphScaleTransform unitOut{1.0, 0.0};
  BSTR text = nullptr;
  ASSERT_EQ(x->GetUnits(&unitOut, &text), S_OK);
  EXPECT_EQ(unitOut.scale, 0.001);
  EXPECT_EQ(std::u16string(text), u"mL");
  SysFreeString(text);
}

TEST(GraphScale, FrozenCopyKeepsItsRangeWhenTheOriginalChanges) {
  TestSuite::TestHost host;
  auto x = MakeAxis(kGraphScaleXAxis);
  const GraphScaleRange range{240.0, 0.0};
  x->SetRect(&kXAxisRect);
  x->SetRange(&range);
  x->SetLabel(u"Volume");
  IGraphScale* raw = nullptr;
  ASSERT_EQ(Query<IGraphScaleRange>(x.get(), IID_IGraphScaleRange)->CreateFrozenCopy(0, &raw),
            S_OK);
  Ref<IGraphScale> frozen(raw);
  const GraphScaleRange wider{480.0, 0.0};
  x->SetRange(&wider);
  GraphScaleRange got{0, 0};
  ASSERT_EQ(frozen->GetRange(&got), S_OK);
  EXPECT_EQ(got.maximum, 240.0);
  GraphScaleTransform t{0, 0};
  ASSERT_EQ(frozen->GetPixelTransform(&t), S_OK);
  EXPECT_DOUBLE_EQ(t.scale, 1.0);
  ASSERT_EQ(x->GetPixelTransform(&t), S_OK);
  EXPECT_DOUBLE_EQ(t.scale, 0.5);
  RECT rect{};
  Query<IGraphScaleDrawing>(frozen.get(), IID_IGraphScaleDrawing)->GetRect(&rect);
  EXPECT_EQ(rect.right, kXAxisRect.right);
}

struct TickCase {
  const char* name;
  double minimum, maximum, length, spacing;
  double step;  // 0: no ticks
  int decimals;
  std::vector<double> values;
};

class TickLayoutTest : public ::testing::TestWithParam<TickCase> {};

TEST_P(TickLayoutTest, ChoosesTheSmallestOneTwoFiveStep) {
  const TickCase& c = GetParam();
  const Kiv::TickLayout layout = Kiv::LayoutTicks(c.minimum, c.maximum, c.length, c.spacing);
  EXPECT_DOUBLE_EQ(layout.step, c.step);
  EXPECT_EQ(layout.decimals, c.decimals);
  ASSERT_EQ(layout.values.size(), c.values.size());
  for (size_t i = 0; i < c.values.size(); ++i) EXPECT_NEAR(layout.values[i], c.values[i], 1e-12);
}

constexpr double kInf = INFINITY;
INSTANTIATE_TEST_SUITE_P(
    Ranges, TickLayoutTest,
    ::testing::Values(
        // 240 px per 240 units: 20 gives 20 px, 50 the first step of at least 40.
        TickCase{"Hundreds", 0, 240, 240, 40, 50, 0, {0, 50, 100, 150, 200}},
        // 200 px per unit: 0.2 gives exactly 40 px.
        TickCase{"Tenths", 0, 1, 200, 40, 0.2, 1, {0, 0.2, 0.4, 0.6, 0.8, 1.0}},
        // 100 px per 0.01: 0.005 gives 50 px; negative values and a zero without sign.
        TickCase{"Thousandths", -0.01, 0.01, 200, 40, 0.005, 3, {-0.01, -0.005, 0, 0.005, 0.01}},
        // 1000 px over 1e6 units: 2e4 gives 20 px, 5e4 the first of at least 40 (50 px).
        TickCase{"Large", 0, 1e6, 1000, 40, 5e4, 0, {0,   5e4,   1e5, 1.5e5, 2e5, 2.5e5, 3e5, 3.5e5,
                                                     4e5, 4.5e5, 5e5, 5.5e5, 6e5, 6.5e5, 7e5, 7.5e5,
                                                     8e5, 8.5e5, 9e5, 9.5e5, 1e6}},
        // More than 10000 ticks are not laid out.
        TickCase{"TooManyTicks", 1e17, 1e17 + 16, 1e6, 40, 0, 0, {}},
        TickCase{"EmptyRange", 5, 5, 100, 40, 0, 0, {}},
        TickCase{"ReversedRange", 5, 1, 100, 40, 0, 0, {}},
        TickCase{"NoPixels", 0, 1, 0, 40, 0, 0, {}},
        TickCase{"InfiniteRange", 0, kInf, 100, 40, 0, 0, {}},
        TickCase{"NaNRange", NAN, 1, 100, 40, 0, 0, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TickLayoutFarFromZero, EndsWhereMultiplesOfTheStepPassTwoToThe53) {
  // One unit in the last place at 1e17 is 16: a 16-unit range over 1e5 pixels has a step of
  // 0.01, so the multiples are counted from 1e19, where adding 1 changes nothing.
  const Kiv::TickLayout layout = Kiv::LayoutTicks(1e17, 1e17 + 16, 1e5, 40);
  EXPECT_DOUBLE_EQ(layout.step, 0.01);
  EXPECT_LE(layout.values.size(), 10000u);  // the count rounds to a multiple of 2048 there
  for (double v : layout.values) {
    EXPECT_GE(v, 1e17);
    EXPECT_LE(v, 1e17 + 16);
  }
}

TEST(GraphScaleTickText, FewestDecimalsInTheClassicLocale) {
  EXPECT_EQ(Kiv::FormatTick(150.0, 0), u"150");
  EXPECT_EQ(Kiv::FormatTick(0.4, 1), u"0.4");
  EXPECT_EQ(Kiv::FormatTick(0.30000000000000004, 1), u"0.3");
  EXPECT_EQ(Kiv::FormatTick(-0.0, 2), u"0.00");
  EXPECT_EQ(Kiv::FormatTick(-0.001, 2), u"0.00");  // rounds to zero: no sign
  EXPECT_EQ(Kiv::FormatTick(-2.5, 1), u"-2.5");
}

// ---- Pictures
// -------------------------------------------------------------------------------------

// A white picture of `width` x `height` whose DC answers `dpi` (a preview DC over the surface).
// Scientific form: the fewest mantissa decimals that tell ticks a step apart, the power moved
// on when the mantissa rounds up to 10, zero written plainly.
TEST(GraphScaleTickText, ScientificFormKeepsTheMagnitudeAndTellsTicksApart) {
  struct Case {
    double value, step;
    const char16_t* text;
  };
  for (const Case& c : std::vector<Case>{{1.05e14, 5e12, u"1.05e14"},
                                         {2e16, 5e15, u"2.0e16"},
                                         {-2.6e-12, 1e-13, u"-2.6e-12"},
                                         {3e-12, 5e-13, u"3.0e-12"},
                                         {5e-13, 5e-13, u"5e-13"},
                                         {1e-16, 1e-12, u"0"},
                                         {0.0, 1.0, u"0"},
                                         {9.996e5, 1e3, u"1.000e6"}}) {
    EXPECT_EQ(Kiv::FormatTickScientific(c.value, c.step), std::u16string(c.text)) << c.value;
  }
}

class DpiCanvas {
 public:
  DpiCanvas(int width, int height, int dpi)
      : surface_(std::make_shared<gdi::Surface>(width, height)) {
    gdi::DeviceCaps caps;
    caps.dpiX = caps.dpiY = dpi;
    dc_ = gdi::CreatePreviewDC(surface_, caps);
  }
  ~DpiCanvas() { DeleteDC(dc_); }
  HDC dc() const { return dc_; }
  const gdi::Surface& surface() const { return *surface_; }
  COLORREF At(int x, int y) const { return surface_->ColorAt(x, y); }

 private:
  gdi::SurfacePtr surface_;
  HDC dc_;
};

struct AxisPicture {
  const char* name;
  int dpi;
  double scale;  // geometry relative to 96 dpi
};

class AxisPictureTest : public ::testing::TestWithParam<AxisPicture> {};

// Both axes of a plot with units and labels; at 96 dpi the plot is {60, 10, 300, 140}.
TEST_P(AxisPictureTest, DrawsTicksNumbersUnitsAndLabels) {
  const AxisPicture& p = GetParam();
  TestSuite::TestHost host;
  auto s = [&](int v) { return static_cast<LONG>(std::lround(v * p.scale)); };
  const RECT plot{s(60), s(10), s(300), s(140)};
  const RECT client{0, 0, s(320), s(190)};
  auto x = MakeAxis(kGraphScaleXAxis);
  auto y = MakeAxis(kGraphScaleYAxis);
  const RECT xRect{plot.left, plot.bottom, plot.right, client.bottom};
  const RECT yRect{client.left, plot.top, plot.left, plot.bottom};
  const GraphScaleRange xRange{240.0, 0.0}, yRange{130.0, 0.0};
  x->SetRect(&xRect);
  x->SetRange(&xRange);
  x->SetUnits(nullptr, u"\u00B5L");
  x->SetLabel(u"Volume");
  y->SetRect(&yRect);
  y->SetRange(&yRange);
  y->SetUnits(nullptr, u"mmHg");
  y->SetLabel(u"Pressure");

  DpiCanvas canvas(client.right, client.bottom, p.dpi);
  const imagecheck::DcState before = imagecheck::DcState::Of(canvas.dc());
  const size_t live = gdi::LiveObjectCount();
  ASSERT_EQ(x->Draw(canvas.dc(), nullptr, kGraphScaleDrawScreen), S_OK);
  ASSERT_EQ(y->Draw(canvas.dc(), nullptr, kGraphScaleDrawPrint), S_OK);
  EXPECT_EQ(imagecheck::DcState::Of(canvas.dc()), before);
  EXPECT_EQ(gdi::LiveObjectCount(), live);

  // The x tick at value 100 stands below the plot edge at pixel column 60 + 100, scaled; the y
  // tick at value 0 ends on the plot's left edge at its bottom row.
  const int tick = MulDiv(4, p.dpi, 96);
  const int xTick = plot.left + s(100);
  EXPECT_EQ(canvas.At(xTick, plot.bottom), RGB(0, 0, 0));
  EXPECT_EQ(canvas.At(xTick, plot.bottom + tick - 1), RGB(0, 0, 0));
  EXPECT_EQ(canvas.At(xTick, plot.bottom + tick), RGB(255, 255, 255));
  EXPECT_EQ(canvas.At(plot.left - 1, plot.bottom), RGB(0, 0, 0));
  EXPECT_EQ(canvas.At(plot.left - tick, plot.bottom), RGB(0, 0, 0));
  EXPECT_EQ(canvas.At(plot.left - tick - 1, plot.bottom), RGB(255, 255, 255));
  // Nothing is drawn inside the plot.
  for (int px = plot.left + 1; px < plot.right; px += 7) {
    for (int py = plot.top; py < plot.bottom; py += 7) {
      ASSERT_EQ(canvas.At(px, py), RGB(255, 255, 255)) << px << ", " << py;
    }
  }

  // What the drawing needs fits the rectangles given to it.
  LONG height = 0, width = 0;
  ASSERT_EQ(x->Measure(kGraphScaleMeasureExtent, canvas.dc(), 0, &height), S_OK);
  ASSERT_EQ(y->Measure(kGraphScaleMeasureExtent, canvas.dc(), 0, &width), S_OK);
  EXPECT_GT(height, 2 * MulDiv(8, p.dpi, 72));  // two text lines
  EXPECT_LE(height, client.bottom - plot.bottom);
  EXPECT_GT(width, MulDiv(8, p.dpi, 72));
  EXPECT_LE(width, plot.left);
  EXPECT_TRUE(imagecheck::MatchesGolden(canvas.surface(), std::string("graph_axes_") + p.name));
}

INSTANTIATE_TEST_SUITE_P(Resolutions, AxisPictureTest,
                         ::testing::Values(AxisPicture{"96dpi", 96, 1.0},
                                           AxisPicture{"600dpi", 600, 6.25}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

}  // namespace graph_scale_test
