// Pictures of a whole data window over the bundled recording: lane 0 the pressure with its
// graticule, trace and the loop marks of the module's analysis, lane 1 the volume with graticule
// and trace, the time axis, the scroll bar and the zoom control, at 96 and 144 DPI. Written to
// CARDYX_UI_OUT as data_window_96dpi.png and data_window_144dpi.png; checked against the colours
// given to the drawers, the marks' own colours and the places the layout gives. The preview window
// over the same recording in its three states (the source; sampling 5 s of it through the host's
// simulated sampler into its scratch recording; paused): preview_window_<state>_<dpi>dpi.png.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <filesystem>

#include "analysis/data_position.h"
#include "analysis/formula_texts.h"
#include "graph/graph_scale.h"
#include "host/host_data_document.h"
#include "host/recording_file.h"
#include "host/sampler.h"
#include "host/trace_record_view.h"
#include "hostclient/recording_interfaces.h"
#include "platform/base/utf.h"
#include "platform/com/bstr.h"
#include "platform/win/user/window_dc.h"
#include "testsuite/imagecheck/canvas.h"
#include "testsuite/imagecheck/golden.h"
#include "testsuite/module_calculations.h"
#include "tracedraw/drawer_base.h"
#include "tracedraw/preview_control_window.h"
#include "tracedraw/preview_window.h"
#include "tracedraw/tests/scale_column_check.h"
#include "tracedraw/tests/window_fixture.h"
#include "tracedraw/trace_control_window.h"
#include "tracedraw/trace_drawers.h"
#include "tracedraw/zoom_control_window.h"

// The file's own namespace: its helpers and using-directives stay out of the other test files
// compiled with it in one unity batch.
namespace window_picture_test {

namespace {

using TraceTest::LaneWindow;

constexpr COLORREF kPressureColour = RGB(200, 0, 0);
constexpr COLORREF kVolumeColour = RGB(0, 0, 200);
constexpr COLORREF kGrid = RGB(160, 160, 160);
constexpr COLORREF kMarkLine = RGB(0xC0, 0xC0, 0xC0);
// 4 samples per pixel: the 500 columns of the data area show 2 s of the 1 kHz recording.
constexpr std::int64_t kRatio = 4;
// The data window in its frame (502 wide: 500 of data), the lanes' scale column left of it.
constexpr RECT kPlace{80, 10, 582, 290};

class WindowPicture : public TraceTest::WindowFixture, public ::testing::WithParamInterface<UINT> {
 protected:
  void SetDpi(UINT dpi) {
    gdi::ScreenCaps().dpiX = gdi::ScreenCaps().dpiY = static_cast<int>(dpi);
    HMONITOR primary = sw::Monitors().front();
    sw::MonitorSpec spec = *sw::GetMonitorSpec(primary);
    spec.dpi_x = spec.dpi_y = dpi;
    sw::SetMonitorSpec(primary, spec);
    HWND probe = CreateWindowExW(0, u"STATIC", u"", WS_POPUP, 10, 10, 5, 5, nullptr, nullptr,
                                 nullptr, nullptr);
    GetWindowDpi(probe);
    DestroyWindow(probe);
  }
  void TearDown() override {
    frame_.reset();
    for (auto* d : drawers_) d->Release();
    drawers_.clear();
    source_.Reset();
    if (doc_ != nullptr) doc_->Release();
    doc_ = nullptr;
    WindowFixture::TearDown();
    gdi::ScreenCaps().dpiX = gdi::ScreenCaps().dpiY = 96;
  }
  // The recording in a host document with the module's loop analyzer installed; its events are
  // the loops' starts.
  // `repeats` > 1 plays the 20 s recording that many times in a row (200 s for 10).
  void OpenRecording(int repeats = 1) {
    Vireonix::Recording rec = Vireonix::ReadRecordingFile(
        std::filesystem::path(CARDYX_EXAMPLES_DIR) / "mouse_lv_preload_reduction.txt");
    for (std::vector<float>& channel : rec.records.at(0)) {
      const std::size_t n = channel.size();
      channel.reserve(n * static_cast<std::size_t>(repeats));
      for (int i = 1; i < repeats; ++i) channel.insert(channel.end(), channel.begin(), channel.begin() + n);
    }
    // The pressure's extremes over the samples shown (1 s to 3 s).
    const std::vector<float>& pressure = rec.records.at(0).at(0);
    ASSERT_GE(pressure.size(), 3000u);
    shownMax_ = *std::max_element(pressure.begin() + 1000, pressure.begin() + 3000);
    shownMin_ = *std::min_element(pressure.begin() + 1000, pressure.begin() + 3000);
    doc_ = new Kiv::HostDataDocument(rec.TakeDataDocument(), &TestSuite::ModuleCalculations());
    BSTR key = nullptr;
    ASSERT_EQ(doc_->RegisterType(u"cardyx", &analyzer_, &key), S_OK);
    SysFreeString(key);
    LONG volume = 0;
    ASSERT_EQ(doc_->RegisterType(u"pvvolumewithoutvp", &volume, &key), S_OK);
    SysFreeString(key);
    ASSERT_EQ(doc_->InstallFormula(volume, kAddressKindCalcType, u"ch2"), S_OK);
    Cardyx::SetupSettings setup;
    setup.minimumPeakHeight = 20;
    setup.minimumPeriod = 0;
    const std::u16string text =
        Cardyx::BuildAnalyzerFormula(setup, Cardyx::TauSettings{}, false, Cardyx::kNoPosition,
                                     Cardyx::kNoPosition)
            .ToStdString();
    ASSERT_EQ(doc_->InstallFormula(analyzer_, kAddressKindCalcType, text.c_str()), S_OK);
    source_.Attach(Kiv::CreateRecordDataSource(doc_));
  }
  template <class D>
  D* Keep(D* drawer) {
    drawer->AddRef();
    drawers_.push_back(drawer);
    return drawer;
  }
  // Pressure 0-140 mmHg, volume 0-50 uL over lanes 0 and 1.
  static void ShowRanges(TrellDraw::DataPane& w) {
    const GraphScaleRange ranges[2] = {{140, 0}, {50, 0}};
    for (int i = 0; i < 2; ++i) {
      if (w.Lane(i)->Scale(1) == nullptr) {
        ComPtr<IGraphScale> scale;
        MGraph1::CreateGraphScale(scale.ReleaseAndGetAddressOf(), 0, 0, 0);
        w.Lane(i)->SetScale(1, scale.Get());
      }
      // The lane keeps this range: not the channel's full-scale range once its units resolve.
      w.Lane(i)->rangeWord &= ~TrellDraw::kRangeAutomaticFirst;
      // The lane placed its scale in the column left of the window.
      const RECT lane = w.Lane(i)->Rect();
      IGraphScale* scale = w.Lane(i)->Scale(1);
      scale->SetRange(&ranges[i]);
      // What a lane's scale control tells its lane: value v at y = (v + offset) x scale from the
      // lane's top, the range's maximum on its first row and its minimum on its last.
      const double reach = lane.bottom - lane.top - 1;
      const GraphScaleTransform t{-reach / (ranges[i].maximum - ranges[i].minimum),
                                  -ranges[i].maximum};
      w.Lane(i)->ScalingChanged(1, 0, &t);
    }
  }
  // The window at `ratio` samples per pixel, its right edge `end` samples into the recording.
  LaneWindow* Build(std::int64_t ratio = kRatio, std::int64_t end = 3000, int repeats = 1) {
    OpenRecording(repeats);
    LaneWindow* w = MakeWindow(source_.Get(), kPlace, 630, 330, [&](LaneWindow& win) {
      win.zoomControlFlags_ = static_cast<std::int32_t>(0x80000000u);
      win.SetLaneCount(2);
      for (int i = 0; i < 2; ++i) {
        const std::uint64_t channel = (0xC0000000ull << 32) | static_cast<std::uint32_t>(i);
        win.Lane(i)->ChannelId(1) = channel;
        win.AttachDrawer(i, 0, Keep(new TrellDraw::GraticuleDrawer(channel, 1, kGrid)));
        win.AttachDrawer(i, 0, Keep(new TrellDraw::PolyLineTraceDrawer(
                                   channel, 1, i == 0 ? kPressureColour : kVolumeColour)));
      }
      marks_ = Keep(new TrellDraw::EventDrawer(
          (static_cast<std::uint64_t>(kAddressKindCalcType) << 32) |
          static_cast<std::uint32_t>(analyzer_)));
      win.AttachDrawer(0, 0, marks_);
    });
    w->ApplyRatio(Qor::Rational{ratio, 1}, 0);
    ShowRanges(*w);
    // By default the view ends 3 s into the recording: 1 s to 3 s is shown.
    w->rightEdge_ = end / ratio;
    w->ClampRightEdge();
    w->UpdateScrollBar();
    w->Update(TrellDraw::kFullUpdate);
    w->MarkChildrenDirty();
    ::InvalidateRect(w->HWindow, nullptr, FALSE);
    sw::PumpUntilIdle();
    return w;
  }
  // The window drawn again without its marks (the event drawer without its pixel map draws
  // nothing).
  gdi::Surface RenderWithoutMarks(LaneWindow* w) {
    marks_->SetPixelMap(nullptr);
    w->MarkChildrenDirty();
    ::InvalidateRect(w->HWindow, nullptr, FALSE);
    sw::PumpUntilIdle();
    return sw::RenderWindow(frame_->HWindow);
  }
  Kiv::HostDataDocument* doc_ = nullptr;
  TrellDraw::EventDrawer* marks_ = nullptr;
  float shownMax_ = 0, shownMin_ = 0;
  LONG analyzer_ = 0;
  ComPtr<IHostRecordDataSource> source_;
  std::vector<ITrellRecordDrawerFace*> drawers_;
};

int CountColour(const gdi::Surface& s, RECT r, COLORREF c) {
  int n = 0;
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x) n += s.ColorAt(x, y) == c ? 1 : 0;
  return n;
}

// Every pixel of the trace drawn without the marks is, with them, still the trace or a mark's
// grey dot over it: nothing of the trace is erased (a styled pen's gaps in OPAQUE mode would
// paint it white).
void ExpectTraceKeptUnderMarks(const gdi::Surface& marked, const gdi::Surface& plain, RECT lane,
                               COLORREF trace) {
  int underDots = 0, erased = 0;
  for (int y = lane.top; y < lane.bottom; ++y)
    for (int x = lane.left; x < lane.right; ++x) {
      if (plain.ColorAt(x, y) != trace) continue;
      const COLORREF c = marked.ColorAt(x, y);
      underDots += c == kMarkLine ? 1 : 0;
      erased += c != trace && c != kMarkLine ? 1 : 0;
    }
  EXPECT_EQ(erased, 0);
  EXPECT_GT(underDots, 0);  // the marks were drawn over the trace
}

RECT Offset(RECT r, POINT by) { return RECT{r.left + by.x, r.top + by.y, r.right + by.x, r.bottom + by.y}; }

TEST_P(WindowPicture, TwoLanesWithTracesLoopMarksAxisScrollBarAndZoom) {
  const UINT dpi = GetParam();
  SetDpi(dpi);
  LaneWindow* w = Build();
  ASSERT_NE(w->ScrollBar(), nullptr);
  ASSERT_NE(w->ZoomControl(), nullptr);
  const gdi::Surface picture = sw::RenderWindow(frame_->HWindow);
  imagecheck::WritePicture(picture, dpi == 96 ? "data_window_96dpi" : "data_window_144dpi");
  // Window-relative rectangles to frame pixels.
  const POINT at{kPlace.left, kPlace.top};
  const RECT lane0 = Offset(w->Lane(0)->Rect(), at);
  const RECT lane1 = Offset(w->Lane(1)->Rect(), at);
  const RECT axis = Offset(w->TimeScale()->Rect(), at);
  // The column left of the window: each lane's channel title, units and numbered ticks.
  TraceTest::ExpectScaleColumn(picture, *w->Lane(0), lane0, dpi);
  TraceTest::ExpectScaleColumn(picture, *w->Lane(1), lane1, dpi);
  // Both traces in their own lanes, in their own colours only there.
  EXPECT_GT(CountColour(picture, lane0, kPressureColour), 500);
  EXPECT_EQ(CountColour(picture, lane1, kPressureColour), 0);
  EXPECT_GT(CountColour(picture, lane1, kVolumeColour), 500);
  EXPECT_EQ(CountColour(picture, lane0, kVolumeColour), 0);
  // The pressure trace's highest and lowest rows are those of the samples' extremes on the lane's
  // scale (140 mmHg on the top row, 0 on the last), within a row.
  const int h0 = lane0.bottom - lane0.top;
  int top = lane0.bottom, bottom = lane0.top;
  for (int y = lane0.top; y < lane0.bottom; ++y)
    for (int x = lane0.left; x < lane0.right; ++x)
      if (picture.ColorAt(x, y) == kPressureColour) {
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
  EXPECT_NEAR(top - lane0.top, (140.0 - shownMax_) * (h0 - 1) / 140.0, 1.5);
  EXPECT_NEAR(bottom - lane0.top, (140.0 - shownMin_) * (h0 - 1) / 140.0, 1.5);
  // Loop marks: 2 s at 570 beats/min is 19 beats; each mark is a run of grey line pixels down
  // the lane and a circle (white inside a black outline) at its top. Columns with the grey
  // line in the middle of the lane, counted as runs of adjacent columns:
  const int mid = (lane0.top + lane0.bottom) / 2;
  int marks = 0;
  bool inMark = false;
  for (int x = lane0.left; x < lane0.right; ++x) {
    bool grey = false;
    for (int y = mid - 2; y <= mid + 2; ++y) grey = grey || picture.ColorAt(x, y) == kMarkLine;
    if (grey && !inMark) ++marks;
    inMark = grey;
  }
  EXPECT_GE(marks, 17);
  EXPECT_LE(marks, 21);
  EXPECT_GT(CountColour(picture, RECT{lane0.left, lane0.top, lane0.right, lane0.top + 12},
                        RGB(0, 0, 0)),
            17 * 8);
  // The marks' lines are grey dots over the trace, not gaps cut into it.
  ExpectTraceKeptUnderMarks(picture, RenderWithoutMarks(w), lane0, kPressureColour);
  // The time axis below the lanes: black ticks on its top row every 0.1 s = 25 px at least.
  EXPECT_GT(CountColour(picture, RECT{axis.left, axis.top, axis.right, axis.top + 1},
                        RGB(0, 0, 0)),
            15);
  // The controls under the window: the scroll bar from the data area's left, the zoom control
  // at its right end, one row below the window.
  const RECT bar = w->ScrollBar()->GetRect();
  const RECT zoomRect = w->ZoomControl()->GetRect();
  EXPECT_EQ(bar.top, kPlace.bottom + 1);
  EXPECT_EQ(zoomRect.left, bar.right);
  EXPECT_EQ(zoomRect.right, kPlace.right - 1);
  auto* zoom = dynamic_cast<TrellDraw::ZoomControlWin*>(w->ZoomControl());
  ASSERT_NE(zoom, nullptr);
  EXPECT_EQ(std::u16string(zoom->RatioButton()->GetText()), u"4:1");
  // The compress glyph's dark grey and the ratio's text are drawn in their gadgets.
  const RECT compress = Offset(zoom->CompressButton()->GetBounds(), POINT{zoomRect.left,
                                                                         zoomRect.top});
  int dark = 0;
  for (int y = compress.top; y < compress.bottom; ++y)
    for (int x = compress.left; x < compress.right; ++x) {
      const COLORREF c = picture.ColorAt(x, y);
      dark += GetRValue(c) < 100 && GetGValue(c) < 100 && GetBValue(c) < 100 ? 1 : 0;
    }
  EXPECT_GT(dark, 10);
  const RECT ratio = Offset(zoom->RatioButton()->GetBounds(), POINT{zoomRect.left, zoomRect.top});
  int text = 0;
  for (int y = ratio.top; y < ratio.bottom; ++y)
    for (int x = ratio.left; x < ratio.right; ++x) {
      const COLORREF c = picture.ColorAt(x, y);
      text += GetRValue(c) < 80 && GetGValue(c) < 80 && GetBValue(c) < 80 ? 1 : 0;
    }
  EXPECT_GT(text, 5);
  // The step glyphs are rendered for the DPI: 18 x 16 at 96 DPI, 27 x 24 at 144.
  const SIZE glyph = zoom->CompressButton()->GetGlyphDesiredSize();
  EXPECT_EQ(glyph.cx, dpi == 96 ? 18 : 27);
  EXPECT_EQ(glyph.cy, dpi == 96 ? 16 : 24);
}

// A 200 s recording shown whole (400 samples per pixel): 1900 beats, several marks in every
// column, so that each column's grey dots lie over the trace. The lanes hold their traces in every
// column: the pressure's from the beats' peaks (above 30 mmHg) to the diastolic floor (below
// 10 mmHg), half of its rows or more left between the dots.
TEST_P(WindowPicture, TwoHundredSecondsWholeKeepTheTracesUnderTheMarks) {
  const UINT dpi = GetParam();
  SetDpi(dpi);
  LaneWindow* w = Build(400, 200000, 10);
  const gdi::Surface picture = sw::RenderWindow(frame_->HWindow);
  imagecheck::WritePicture(picture,
                           dpi == 96 ? "data_window_200s_96dpi" : "data_window_200s_144dpi");
  const POINT at{kPlace.left, kPlace.top};
  const RECT lane0 = Offset(w->Lane(0)->Rect(), at);
  const RECT lane1 = Offset(w->Lane(1)->Rect(), at);
  const int h0 = lane0.bottom - lane0.top;
  int marked = 0;
  for (int x = lane0.left; x < lane0.right; ++x) {
    SCOPED_TRACE("column " + std::to_string(x - lane0.left));
    const RECT column{x, lane0.top, x + 1, lane0.bottom};
    EXPECT_GE(CountColour(picture, column, kPressureColour), 20 * h0 / 140 / 2 - 1);
    EXPECT_GT(CountColour(picture, RECT{x, lane1.top, x + 1, lane1.bottom}, kVolumeColour), 0);
    marked += CountColour(picture, column, kMarkLine) > h0 / 4 ? 1 : 0;
  }
  // The marks are still drawn: grey dots down nearly every column.
  EXPECT_GT(marked, (lane0.right - lane0.left) * 9 / 10);
  ExpectTraceKeptUnderMarks(picture, RenderWithoutMarks(w), lane0, kPressureColour);
}

// The scale beside a lane shows its range's minimum inside the lane: the tick on the lane's last
// row and the number ("0" of the pressure, "100" of a rat's volume 100-350 uL) above it, whole.
TEST_P(WindowPicture, TheBottomNumberOfALaneScaleStaysInsideTheLane) {
  const UINT dpi = GetParam();
  SetDpi(dpi);
  LaneWindow* w = Build();
  const GraphScaleRange rat{350, 100};
  w->Lane(1)->Scale(1)->SetRange(&rat);
  sw::PumpUntilIdle();
  const gdi::Surface picture = sw::RenderWindow(frame_->HWindow);
  imagecheck::WritePicture(picture, "lane_scale_bottom_" + std::to_string(dpi) + "dpi");
  const POINT at{kPlace.left, kPlace.top};
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE("lane " + std::to_string(i));
    const RECT lane = Offset(w->Lane(i)->Rect(), at);
    ComPtr<IGraphScaleDrawing> drawing;
    w->Lane(i)->Scale(1)->QueryInterface(IID_IGraphScaleDrawing,
                                         drawing.ReleaseAndGetVoidAddress());
    ASSERT_TRUE(drawing);
    RECT column{};
    drawing->GetRect(&column);
    const int tick = MulDiv(4, static_cast<int>(dpi), 96);
    const int band = MulDiv(16, static_cast<int>(dpi), 96);
    const int line = MulDiv(13, static_cast<int>(dpi), 96);
    // The minimum's tick on the lane's last row.
    EXPECT_TRUE(TraceTest::Dark(picture.ColorAt(column.right - 1, lane.bottom - 1)));
    // The rows of a number's ink between y0 and y1.
    const auto inkRows = [&](int y0, int y1) {
      std::pair<int, int> rows{INT32_MAX, -1};
      for (int y = y0; y < y1; ++y)
        for (int x = column.left + band; x < column.right - tick; ++x)
          if (TraceTest::Dark(picture.ColorAt(x, y))) {
            rows.first = std::min(rows.first, y);
            rows.second = std::max(rows.second, y);
          }
      return rows;
    };
    // The bottom number, above its tick within the lane, as tall as the number of a tick in the
    // lane's middle (a cut one would be shorter).
    const auto bottom = inkRows(lane.bottom - line - 2, lane.bottom);
    ASSERT_GE(bottom.second, 0);
    GraphScaleTick ticks[32]{};
    LONG count = 0;
    drawing->GetTicks(32, ticks, &count);
    ASSERT_GE(count, 3);
    const int middle = column.top + static_cast<int>(ticks[count / 2].offset);
    const auto whole = inkRows(middle - line / 2 - 2, middle + line / 2 + 2);
    ASSERT_GE(whole.second, 0);
    EXPECT_EQ(bottom.second - bottom.first, whole.second - whole.first);
  }
}

// The time axis of a 200 s recording, whole (400:1, the record's start in view) and at 100:1
// scrolled by the scroll bar's lines and pages over its first minutes: the labels' boxes are
// disjoint, every text pixel under the ticks lies in a label's box or the record's number box,
// every label is drawn whole and centred on its tick (the "0", which would reach back before the
// record's start, is left out beside the number box), and the scrolled window's pixels are
// those of a window opened at its place.
TEST_P(WindowPicture, TimeAxisOfTwoHundredSecondsWholeAndScrolled) {
  const UINT dpi = GetParam();
  SetDpi(dpi);
  const auto checkAxis = [&](LaneWindow* w, const gdi::Surface& picture, bool startShown) {
    TrellDraw::TimeLabelDrawer* drawer = w->TimeScale()->LabelDrawer();
    ASSERT_NE(drawer, nullptr);
    const RECT axis = w->TimeScale()->Rect();
    const POINT at{kPlace.left, kPlace.top + axis.top};  // the drawer's coordinates to the frame's
    std::vector<RECT> boxes;
    for (const auto& label : drawer->labels) boxes.push_back(label.box);
    ASSERT_GE(boxes.size(), 3u);
    for (std::size_t i = 1; i < boxes.size(); ++i) {
      EXPECT_LT(boxes[i - 1].right, boxes[i].left)
          << "\"" << Utf16ToUtf8(drawer->labels[i - 1].text) << "\" and \""
          << Utf16ToUtf8(drawer->labels[i].text) << "\"";
    }
    std::vector<RECT> allowed = boxes;
    for (const RECT& b : drawer->boxes) allowed.push_back(b);
    int stray = 0, ink = 0;
    const int labelTop = boxes.front().top;
    for (int y = labelTop; y < axis.bottom - axis.top; ++y) {
      for (int x = std::max<int>(axis.left, 1); x < axis.right - 1; ++x) {
        const COLORREF c = picture.ColorAt(x + at.x, y + at.y);
        if (GetRValue(c) > 160 || GetGValue(c) > 160) continue;  // white or light grey
        ++ink;
        bool inside = false;
        for (const RECT& b : allowed) {
          inside = inside || (x >= b.left - 1 && x <= b.right && y >= b.top - 1 && y <= b.bottom);
        }
        stray += inside ? 0 : 1;
      }
    }
    EXPECT_GT(ink, 20);
    EXPECT_EQ(stray, 0);
    if (!startShown) return;
    ASSERT_FALSE(drawer->labels.empty());
    ASSERT_FALSE(drawer->boxes.empty());
    // No label at the record's start: its "0", centred there, would reach back before the
    // record; the first label lies right of the number box.
    EXPECT_TRUE(drawer->labels.front().text != u"0");
    EXPECT_GT(drawer->labels.front().box.left, drawer->boxes.front().right);
    // Each of the first labels is drawn whole (its pixels those of its text drawn alone) and
    // centred on its tick: the midpoint of its ink's columns within a pixel of the tick.
    for (std::size_t i = 0; i < std::min<std::size_t>(3, drawer->labels.size()); ++i) {
      const auto& label = drawer->labels[i];
      SCOPED_TRACE(Utf16ToUtf8(label.text));
      imagecheck::Canvas alone(label.box.right - label.box.left, label.box.bottom - label.box.top);
      HGDIOBJ old = SelectObject(alone.dc(), w->TimeScale()->Font());
      SetBkMode(alone.dc(), TRANSPARENT);
      TextOutW(alone.dc(), 0, 0, label.text.c_str(), static_cast<int>(label.text.size()));
      SelectObject(alone.dc(), old);
      int differ = 0, first = INT_MAX, last = INT_MIN;
      for (int y = 0; y < alone.height(); ++y)
        for (int x = 0; x < alone.width(); ++x) {
          const COLORREF drawn =
              picture.ColorAt(label.box.left + x + at.x, label.box.top + y + at.y);
          differ += drawn != alone.At(x, y) ? 1 : 0;
          if (GetRValue(drawn) < 128) {
            first = std::min(first, label.box.left + x);
            last = std::max(last, label.box.left + x);
          }
        }
      EXPECT_EQ(differ, 0);
      ASSERT_LE(first, last);
      EXPECT_NEAR((first + last) / 2.0, label.x, 1.0);
    }
  };
  {
    SCOPED_TRACE("whole, 400:1");
    LaneWindow* w = Build(400, 200000, 10);
    const gdi::Surface picture = sw::RenderWindow(frame_->HWindow);
    imagecheck::WritePicture(picture, "time_axis_200s_whole_" + std::to_string(dpi) + "dpi");
    checkAxis(w, picture, true);
  }
  TearDown();
  SetUp();
  SetDpi(dpi);
  // 100:1 from the start: 10 s a scroll bar line... stepped right over the first minutes.
  LaneWindow* scrolled = Build(100, 50000, 10);
  for (int code : {SB_LINERIGHT, SB_LINERIGHT, SB_PAGERIGHT, SB_LINERIGHT, SB_PAGERIGHT,
                   SB_PAGERIGHT, SB_LINELEFT, SB_PAGERIGHT, SB_LINERIGHT}) {
    scrolled->ScrollByCode(code, 1.0);
    sw::PumpUntilIdle();
  }
  const std::int64_t end = scrolled->rightEdge_;
  const gdi::Surface stepped = sw::RenderWindow(frame_->HWindow);
  imagecheck::WritePicture(stepped, "time_axis_200s_scrolled_" + std::to_string(dpi) + "dpi");
  TearDown();
  SetUp();
  SetDpi(dpi);
  LaneWindow* fresh = Build(100, end * 100, 10);
  ASSERT_EQ(fresh->rightEdge_, end);
  const gdi::Surface opened = sw::RenderWindow(frame_->HWindow);
  const RECT axis = Offset(fresh->TimeScale()->Rect(), POINT{kPlace.left, kPlace.top});
  int differ = 0;
  for (int y = axis.top; y < axis.bottom; ++y)
    for (int x = axis.left; x < axis.right; ++x)
      differ += stepped.ColorAt(x, y) != opened.ColorAt(x, y) ? 1 : 0;
  EXPECT_EQ(differ, 0);
  if (differ != 0)
    imagecheck::WritePicture(opened, "time_axis_200s_fresh_" + std::to_string(dpi) + "dpi");
  checkAxis(fresh, opened, false);
}

// The zoom control's ratio ("4:1") is drawn in a font of the window's DPI: its text's ink is
// as tall, relative to the DPI, as at 96 DPI (a bold 16 px system font's digits, 11 px there).
TEST_P(WindowPicture, TheZoomRatioScalesWithTheDpi) {
  const UINT dpi = GetParam();
  SetDpi(dpi);
  LaneWindow* w = Build();
  const gdi::Surface picture = sw::RenderWindow(frame_->HWindow);
  auto* zoom = dynamic_cast<TrellDraw::ZoomControlWin*>(w->ZoomControl());
  ASSERT_NE(zoom, nullptr);
  ASSERT_NE(zoom->RatioButton(), nullptr);
  RECT place{};
  GetWindowRect(zoom->HWindow, &place);
  RECT frame{};
  GetWindowRect(frame_->HWindow, &frame);
  const RECT b = zoom->RatioButton()->GetBounds();
  // Rows of the button holding dark ink (the text; the button's face and edges are light).
  int top = -1, bottom = -1;
  for (int y = b.top; y < b.bottom; ++y)
    for (int x = b.left; x < b.right; ++x) {
      const COLORREF c = picture.ColorAt(place.left - frame.left + x, place.top - frame.top + y);
      if (GetRValue(c) < 80 && GetGValue(c) < 80 && GetBValue(c) < 80) {
        if (top < 0) top = y;
        bottom = y + 1;
        break;
      }
    }
  ASSERT_GE(top, 0);
  const double scale = dpi / 96.0;
  EXPECT_GE(bottom - top, static_cast<int>(11 * scale) - 1);
  EXPECT_LE(bottom - top, static_cast<int>(11 * scale) + 2);
}

INSTANTIATE_TEST_SUITE_P(Dpi, WindowPicture, ::testing::Values(96u, 144u),
                         [](const auto& info) { return "At" + std::to_string(info.param); });


// ---- The preview window -------------------------------------------------------------------------

// The window's place: a left column of 100 pixels at 96 DPI, scaled with the DPI (the preview
// control's buttons grow with it), then to x = 612.
RECT PreviewPlace(UINT dpi) { return RECT{10 + static_cast<LONG>(100 * dpi / 96), 10, 612, 290}; }

class PreviewPicture : public WindowPicture {
 protected:
  void TearDown() override {
    frame_.reset();
    if (sampler_ != nullptr) {
      sampler_->Uninstall();
      sampler_->Release();
    }
    WindowPicture::TearDown();
  }
  // The window over the recording with the host's simulated sampler playing it (250 ticks per
  // block, stopping 5 s in) as its sampling service.
  TrellDraw::PreviewDataWinWButtons* BuildPreview() {
    OpenRecording();
    MakeFrame(640, 330);
    auto* w = new TrellDraw::PreviewDataWinWButtons(frame_.get(),
                                                    static_cast<ITrellDataDocument*>(doc_), 0);
    w->zoomControlFlags_ = static_cast<std::int32_t>(0x80000000u);
    w->SetLaneCount(2);
    for (int i = 0; i < 2; ++i) {
      w->Lane(i)->ChannelId(1) = (0xC0000000ull << 32) | static_cast<std::uint32_t>(i);
    }
    EXPECT_TRUE(w->Create());
    const std::uint64_t pressure = 0xC0000000ull << 32, volume = pressure | 1;
    w->AddDrawer(Keep(new TrellDraw::GraticuleDrawer(pressure, 1, kGrid)));
    w->AddDrawer(Keep(new TrellDraw::PolyLineTraceDrawer(pressure, 1, kPressureColour)));
    w->AddDrawer(Keep(new TrellDraw::EventDrawer(
        (static_cast<std::uint64_t>(kAddressKindCalcType) << 32) |
        static_cast<std::uint32_t>(analyzer_))));
    w->AttachDrawer(1, 0, Keep(new TrellDraw::GraticuleDrawer(volume, 1, kGrid)));
    w->AttachDrawer(1, 0, Keep(new TrellDraw::PolyLineTraceDrawer(volume, 1, kVolumeColour)));
    const RECT place = PreviewPlace(GetParam());
    w->SetPaneRect(RECT{10, place.top, place.right, place.bottom + 30});
    ::MoveWindow(w->HWindow, place.left, place.top,
                 place.right - place.left, place.bottom - place.top, TRUE);
    sampler_ = new Kiv::SimulatedSampler(doc_, 250);
    sampler_->StopAfterTicks(5000);
    sampler_->Install();
    w->SetSamplingService(sampler_);
    w->PreviewControl()->Enable(true);
    w->ApplyRatio(Qor::Rational{kRatio, 1}, 0);
    ShowRanges(*w);
    w->rightEdge_ = 3000 / kRatio;
    w->ClampRightEdge();
    w->UpdateScrollBar();
    w->Update(TrellDraw::kFullUpdate);
    w->MarkChildrenDirty();
    ::InvalidateRect(w->HWindow, nullptr, FALSE);
    sw::PumpUntilIdle();
    return w;
  }
  gdi::Surface Picture(const char* state) {
    sw::PumpUntilIdle();
    const gdi::Surface picture = sw::RenderWindow(frame_->HWindow);
    imagecheck::WritePicture(picture, std::string("preview_window_") + state +
                                          (GetParam() == 96 ? "_96dpi" : "_144dpi"));
    return picture;
  }
  Kiv::SimulatedSampler* sampler_ = nullptr;
};

TEST_P(PreviewPicture, SourceThenFiveSecondsSampledThenPaused) {
  SetDpi(GetParam());
  TrellDraw::PreviewDataWinWButtons* w = BuildPreview();
  auto* control = dynamic_cast<TrellDraw::PreviewControlWin*>(w->PreviewControl());
  ASSERT_NE(control, nullptr);
  const RECT place = PreviewPlace(GetParam());
  const POINT at{place.left, place.top};
  const RECT lane0 = Offset(w->Lane(0)->Rect(), at);
  const RECT lane1 = Offset(w->Lane(1)->Rect(), at);
  auto pressed = [&](int command) {
    return control->Button(command)->GetButtonState() == owl::TButtonGadget::Down;
  };

  // 100: the source, 1 s to 3 s; the source button pressed, in the left column under the lanes.
  gdi::Surface picture = Picture("source");
  // Each lane's scale column: its channel's title, units and numbered ticks on the grid rows.
  TraceTest::ExpectScaleColumn(picture, *w->Lane(0), lane0, GetParam());
  TraceTest::ExpectScaleColumn(picture, *w->Lane(1), lane1, GetParam());
  EXPECT_TRUE(pressed(TrellDraw::kCmdPreviewSource));
  EXPECT_GT(CountColour(picture, lane0, kPressureColour), 500);
  EXPECT_GT(CountColour(picture, lane1, kVolumeColour), 500);
  const RECT controlRect = control->GetRect();
  EXPECT_EQ(controlRect.left, 10 + 2);  // X - L + 2
  EXPECT_GT(controlRect.top, place.bottom);
  // The left column holds the whole control, clear of the scroll bar.
  EXPECT_LE(controlRect.right, w->ScrollBar()->GetRect().left);
  // The pressed source button's glyph (a dark frame) is drawn in its gadget.
  const RECT source = Offset(control->Button(TrellDraw::kCmdPreviewSource)->GetBounds(),
                             POINT{controlRect.left, controlRect.top});
  int dark = 0;
  for (int y = source.top; y < source.bottom; ++y)
    for (int x = source.left; x < source.right; ++x) {
      const COLORREF c = picture.ColorAt(x, y);
      dark += GetRValue(c) < 100 && GetGValue(c) < 100 && GetBValue(c) < 100 ? 1 : 0;
    }
  EXPECT_GT(dark, 20);

  // 101: the scratch recording, sampled until the sampler stopped 5 s in: 5000 samples at 4 per
  // pixel end at position 1250, which the view follows to the right end.
  control->Click(TrellDraw::kCmdPreviewStart);
  host_->host().PumpMessages();
  picture = Picture("sampling");
  EXPECT_TRUE(pressed(TrellDraw::kCmdPreviewStart));
  EXPECT_FALSE(pressed(TrellDraw::kCmdPreviewSource));
  ASSERT_NE(w->ScratchRecording(), nullptr);
  EXPECT_EQ(sampler_->TicksDelivered(), 5000);
  EXPECT_EQ(w->rightEdge_, 5000 / kRatio);
  EXPECT_GT(CountColour(picture, lane0, kPressureColour), 500);
  EXPECT_GT(CountColour(picture, lane1, kVolumeColour), 500);
  // The scratch recording has no analysis: no loop marks.
  EXPECT_EQ(CountColour(picture, lane0, kMarkLine), 0);
  EXPECT_EQ(w->SavedPosition(), 3000 / kRatio);

  // 102: paused; the recording stays shown.
  control->Click(TrellDraw::kCmdPreviewPause);
  picture = Picture("paused");
  EXPECT_TRUE(pressed(TrellDraw::kCmdPreviewPause));
  EXPECT_FALSE(pressed(TrellDraw::kCmdPreviewStart));
  EXPECT_EQ(w->PreviewState(), TrellDraw::kPreviewPaused);
  EXPECT_GT(CountColour(picture, lane0, kPressureColour), 500);

  // Back to the source, where it was.
  control->Click(TrellDraw::kCmdPreviewSource);
  sw::PumpUntilIdle();
  EXPECT_EQ(w->rightEdge_, 3000 / kRatio);
  EXPECT_EQ(w->ScratchRecording(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Dpi, PreviewPicture, ::testing::Values(96u, 144u),
                         [](const auto& info) { return "At" + std::to_string(info.param); });

// ---- The trace control -------------------------------------------------------------------------

// One lane with the pressure on its first scale and the volume on its second (an optional trace),
// the trace control in the left column; stacked: the pressure in the upper half, the volume in
// the lower. Written as trace_control_<dpi>dpi.png.
TEST_P(PreviewPicture, TraceControlStacksPressureAboveVolume) {
  SetDpi(GetParam());
  OpenRecording();
  MakeFrame(640, 330);
  auto* w = new TrellDraw::PreviewDataWinWButtons(frame_.get(),
                                                  static_cast<ITrellDataDocument*>(doc_), 0);
  w->options = TrellDraw::kPreviewTraceControl | TrellDraw::kTraceAllButtons;
  w->flags_ |= TrellDraw::kLaneSecondScale;
  w->SetLaneCount(1);
  w->Lane(0)->ChannelId(1) = 0xC0000000ull << 32;
  ASSERT_TRUE(w->Create());
  const std::uint64_t pressure = 0xC0000000ull << 32, volume = pressure | 1;
  w->AddDrawer(Keep(new TrellDraw::GraticuleDrawer(pressure, 1, kGrid)));
  w->AddDrawer(Keep(new TrellDraw::PolyLineTraceDrawer(pressure, 1, kPressureColour)));
  w->AddDrawer(Keep(new TrellDraw::PolyLineTraceDrawer(volume, 2, kVolumeColour)));
  const RECT place = PreviewPlace(GetParam());
  w->SetPaneRect(RECT{10, place.top, place.right - 110, place.bottom + 30});
  ::MoveWindow(w->HWindow, place.left, place.top, place.right - 110 - place.left,
               place.bottom - place.top, TRUE);
  w->ApplyRatio(Qor::Rational{kRatio, 1}, 0);
  w->rightEdge_ = 3000 / kRatio;
  w->ClampRightEdge();
  w->UpdateScrollBar();
  w->Update(TrellDraw::kFullUpdate);
  sw::PumpUntilIdle();
  auto* control = dynamic_cast<TrellDraw::TraceControlWin*>(w->TraceControl());
  ASSERT_NE(control, nullptr);
  control->Click(TrellDraw::kCmdTraceStack);
  // The lane's drawers take each scale's range over the lane's rows, first to last.
  TrellDraw::ChannelPane* lane = w->Lane(0);
  const RECT r = lane->Rect();
  for (int number = 1; number <= 2; ++number) {
    GraphScaleRange range{};
    lane->Scale(number)->GetRange(&range);
    const GraphScaleTransform t{-(r.bottom - r.top - 1) / (range.maximum - range.minimum),
                                -range.maximum};
    lane->ScalingChanged(number, 0, &t);
  }
  w->MarkChildrenDirty();
  ::InvalidateRect(w->HWindow, nullptr, FALSE);
  sw::PumpUntilIdle();
  const gdi::Surface picture = sw::RenderWindow(frame_->HWindow);
  imagecheck::WritePicture(picture, GetParam() == 96 ? "trace_control_96dpi" : "trace_control_144dpi");
  // The control in the left column under the lane, the preview control right of the window.
  const RECT traceRect = control->GetRect();
  EXPECT_EQ(traceRect.left, 10);
  EXPECT_GT(traceRect.top, place.bottom);
  EXPECT_EQ(w->PreviewControl()->GetRect().left, place.right - 110 + 5);
  // Stacked: every pressure pixel in the lane's upper half, every volume pixel in its lower half.
  const RECT lane0 = Offset(r, POINT{place.left, place.top});
  const int middle = (lane0.top + lane0.bottom) / 2;
  EXPECT_GT(CountColour(picture, RECT{lane0.left, lane0.top, lane0.right, middle + 1},
                        kPressureColour), 300);
  EXPECT_EQ(CountColour(picture, RECT{lane0.left, middle + 2, lane0.right, lane0.bottom},
                        kPressureColour), 0);
  EXPECT_GT(CountColour(picture, RECT{lane0.left, middle - 1, lane0.right, lane0.bottom},
                        kVolumeColour), 300);
  EXPECT_EQ(CountColour(picture, RECT{lane0.left, lane0.top, lane0.right, middle - 2},
                        kVolumeColour), 0);
}

}  // namespace

}  // namespace window_picture_test
