// The preview of detected loops in the settings dialog, over the analysed bundled recording with
// the host's formula engine and channel calculations: the formulas and units it installs, the
// drawers, repeated refreshes, detection from QRS events, a refused formula with a running live
// source, its place and ratio, the marks against the generator's truth, the temporary names, and
// the dialog's pictures.
#include "views/settings_preview.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>

#include "host/datadoc/data_document.h"
#include "host/host_data_document.h"
#include "host/host_preview.h"
#include "hostclient/channel_calc_helpers.h"
#include "hostclient/sampling_interfaces.h"
#include "platform/theme/system_parameters.h"
#include "platform/win/gdi/gdi.h"
#include "platform/win/user/desktop.h"
#include "platform/win/user/text_fit.h"
#include "platform/win/user/window_dc.h"
#include "testsuite/imagecheck/golden.h"
#include "testsuite/pvgen/pv_generator.h"
#include "tracedraw/drawer_base.h"
#include "tracedraw/preview_window.h"
#include "tracedraw/tests/scale_column_check.h"
#include "views/tests/setup_dialog_fixture.h"

// The file's own namespace: its helpers and using-directives stay out of the other test files
// compiled with it in one unity batch.
namespace settings_preview_test {

namespace {

using Cardyx::CardyxSetupDialog;
using Dlg = CardyxSetupDialog;

// A live source that logs its starts and stops.
class FakeLiveSource final : public IHostSamplingService, public IHostLiveData {
 public:
  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (iid == IID_IUnknown || iid == IID_IHostSamplingService)
      *out = static_cast<IHostSamplingService*>(this);
    else if (iid == IID_IHostLiveData)
      *out = static_cast<IHostLiveData*>(this);
    else
      return E_NOINTERFACE;
    return S_OK;
  }
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT Start(TickPositionValue, VARIANT_BOOL) override {
    log += 'S';
    if (running) return S_FALSE;
    running = true;
    return S_OK;
  }
  HRESULT Stop(LONG) override {
    log += 'T';
    if (!running) return S_FALSE;
    running = false;
    return S_OK;
  }
  HRESULT AttachRecording(IUnknown*) override { return S_OK; }
  HRESULT DetachRecording(IUnknown*) override { return S_OK; }
  HRESULT GetStatus(BSTR* text, LONG* code) override {
    *text = nullptr;
    *code = 0;
    return S_OK;
  }
  HRESULT GetState(LONG* state) override {
    *state = 0;
    return S_OK;
  }
  HRESULT GetCount(LONG* count) override {
    *count = 1;
    return S_OK;
  }
  HRESULT GetSource(IUnknown** source) override {
    *source = static_cast<IHostSamplingService*>(this);
    return S_OK;
  }
  bool running = false;
  std::string log;
};

class SettingsPreviewTest : public ViewTesting::SetupDialogTest {
 protected:
  // The bundled recording analysed, with a host calculated channel "R peaks" carrying the host's
  // peak detector on the ECG; copies of its models; detection from pressure with height 20,
  // period 0.
  void OpenAnalysed() {
    AnalyseBundledRecording();
    BSTR key = nullptr;
    ASSERT_EQ(data_->RegisterType(u"R peaks", &peaksType_, &key), S_OK);
    SysFreeString(key);
    ASSERT_EQ(data_->InstallFormula(peaksType_, kAddressKindCalcType, u"CMPeakDet(ch3, 0.5, 0.05)"),
              S_OK);
    peaksName_ = u"vch" + std::u16string(1, static_cast<char16_t>(u'0' + peaksType_ % 10));
    if (peaksType_ >= 10) peaksName_.insert(3, 1, static_cast<char16_t>(u'0' + peaksType_ / 10));
    MakeCopies();
    *setup_->GetChannelSetting(1) = 0;
    *setup_->GetChannelSetting(2) = 1;
    *setup_->GetDoubleSetting(30) = 20.0;
    *setup_->GetDoubleSetting(31) = 0.0;
    *setup_->GetIntSetting(28) = 0;
    Kiv::PreviewCalculationLog().clear();
  }
  LONG peaksType_ = 0;
  std::u16string peaksName_;
  // Events of a temporary channel in record 0 with ticks in [from, to).
  int CountEvents(const PreviewChannelRef& channel, LONG from, LONG to) {
    IUnknown* opened = nullptr;
    if (FAILED(data_->OpenEvents(kOpenKindCalcType, channel.channel + 1, kAddressKindCalcType,
                                 kCalcKindEvents, HostPosition{0, 0}, kRecordEndOffset, 0,
                                 &opened)) ||
        opened == nullptr)
      return -1;
    IEnumEventEx* events = nullptr;
    opened->QueryInterface(IID_IEnumEventEx, reinterpret_cast<void**>(&events));
    opened->Release();
    LONG size = 16;
    events->GetEventSize(&size);
    std::vector<BYTE> buffer(static_cast<std::size_t>(size) * 64);
    int n = 0;
    for (;;) {
      LONG count = 0, next = 0;
      const HRESULT hr =
          events->Next(static_cast<LONG>(buffer.size()), kRecordEndOffset, buffer.data(), &count,
                       &next);
      for (LONG i = 0; i < count; ++i) {
        const auto* e = reinterpret_cast<const QorEventBase*>(buffer.data() + i * size);
        if (e->tick >= from && e->tick < to) ++n;
      }
      if (hr != S_OK || count == 0) break;
    }
    events->Release();
    return n;
  }
};

TEST_F(SettingsPreviewTest, InstallsTheDetectorsAndDrawsTheirEvents) {
  OpenAnalysed();
  FakeLiveSource live;
  live.running = true;
  Kiv::SetPreviewLiveData(data_->Preview(), &live);
  std::vector<std::u16string> formulas, ecgFormulas;
  std::vector<std::u16string> names;
  std::vector<LONG> kinds, ecgKinds;
  std::vector<Kiv::PreviewCalcRecord> log;
  int buildsBefore = 0, buildsAfter = 0;
  std::size_t logAfterRepeat = 0;
  HRESULT secondCalc = S_OK;
  std::u16string laterName;
  std::string liveLog;
  bool ecgEnabling = false;
  bool refusedLeftEmpty = false, retried = false, runningAfterRetry = false;
  auto drawerKinds = [](Cardyx::SettingsPreview& p) {
    std::vector<LONG> k;
    for (const auto& item : p.Window()->DrawerList()) k.push_back(item.drawer->GetKind());
    return k;
  };
  RunDialog([&](HWND d, Dlg& dialog) {
    Cardyx::SettingsPreview& preview = dialog.Preview();
    formulas = preview.InstalledFormulas();
    names = preview.TemporaryNames();
    log = Kiv::PreviewCalculationLog();
    kinds = drawerKinds(preview);
    buildsBefore = preview.DrawerBuilds();
    preview.Refresh();
    buildsAfter = preview.DrawerBuilds();
    logAfterRepeat = Kiv::PreviewCalculationLog().size();
    WritePicture(d, "settings_dialog_pressure_96dpi");
    ui::Click(GetDlgItem(d, Dlg::kFromEcgId));
    ecgFormulas = preview.InstalledFormulas();
    ecgEnabling = IsWindowEnabled(GetDlgItem(d, Dlg::kQrsListId)) != FALSE &&
                  IsWindowEnabled(GetDlgItem(d, Dlg::kPeakHeightId)) == FALSE;
    ecgKinds = drawerKinds(preview);
    laterName = preview.TemporaryNames()[0];
    ComPtr<IHostChannelCalcAccess> access;
    preview.DataSource()->QueryInterface(IID_IHostChannelCalcAccess,
                                         access.ReleaseAndGetVoidAddress());
    ComPtr<IUnknown> calc;
    secondCalc = access->GetChannelCalculation(preview.TemporaryChannels()[1],
                                               calc.ReleaseAndGetAddressOf());
    WritePicture(d, "settings_dialog_qrs_96dpi");
    // A formula the host refuses: the window stays empty and the live source runs again.
    live.log.clear();
    *setup_->GetStringSetting(29) = Qor::String(u"ch99");
    preview.Refresh();
    refusedLeftEmpty = preview.Window()->DrawerList().empty();
    liveLog = live.log;
    *setup_->GetStringSetting(29) = Qor::String(peaksName_);
    const std::size_t before = Kiv::PreviewCalculationLog().size();
    preview.Refresh();
    retried = Kiv::PreviewCalculationLog().size() == before + 1 &&
              preview.Window()->DrawerList().size() == 4;
    runningAfterRetry = live.running;
    ui::Click(GetDlgItem(d, IDCANCEL));
  });
  ASSERT_EQ(formulas.size(), 2u);
  ASSERT_EQ(names.size(), 2u);
  EXPECT_EQ(formulas[0], u"PVEdpDet(ch1, CMPeakDet(ch1, 20, 0), 20)");
  EXPECT_EQ(formulas[1], u"PVMaxDet(" + names[0] + u")");
  ASSERT_EQ(log.size(), 2u);
  const char16_t* units[] = {u"Pressure", u"Volume"};
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(log[i].formula, formulas[i]);
    EXPECT_EQ(log[i].unit, units[i]);
    EXPECT_EQ(log[i].top, 10.0);
    EXPECT_EQ(log[i].bottom, -10.0);
    EXPECT_EQ(log[i].decimals, 2);
    EXPECT_EQ(log[i].outputFlags, 0x40000000u);
  }
  const std::vector<LONG> expectedKinds = {TrellDraw::kDrawerKindGraticule,
                                           TrellDraw::kDrawerKindTrace,
                                           TrellDraw::kDrawerKindEvents,
                                           TrellDraw::kDrawerKindEvents};
  EXPECT_EQ(kinds, expectedKinds);
  EXPECT_EQ(buildsAfter, buildsBefore);
  EXPECT_EQ(logAfterRepeat, 2u);
  ASSERT_EQ(ecgFormulas.size(), 2u);
  EXPECT_EQ(ecgFormulas[0], u"PVEcgEdpDet(" + peaksName_ + u")");
  EXPECT_EQ(ecgFormulas[1], u"");
  EXPECT_TRUE(ecgEnabling);
  EXPECT_EQ(ecgKinds, expectedKinds);  // the second channel's drawer stays
  EXPECT_EQ(secondCalc, S_FALSE);      // its calculation was removed
  EXPECT_EQ(laterName, names[0]);
  EXPECT_TRUE(refusedLeftEmpty);
  EXPECT_EQ(liveLog, "TS");  // stopped for the install, started again after the refusal
  EXPECT_TRUE(runningAfterRetry);
  EXPECT_TRUE(retried);
  // Destroying the dialog freed both temporary names.
  EXPECT_TRUE(Kiv::PreviewTemporaryNames(data_->Preview()).empty());
  Kiv::SetPreviewLiveData(data_->Preview(), nullptr);
}

// Where the black pressure trace lies in a preview picture: inside the lane, below the rows of
// the marks' circles (drawn at the lane's top, black outlined), the topmost row of the trace
// and the row holding most of its pixels (the long diastolic stretches: the baseline).
struct TraceRows {
  int top = -1, baseline = -1, laneTop = 0, laneBottom = 0;
};
TraceRows FindTraceRows(const gdi::Surface& picture, const RECT& lane) {
  TraceRows rows;
  rows.laneTop = lane.top;
  rows.laneBottom = lane.bottom;
  int most = 0;
  for (int y = std::max<int>(lane.top + 8, 0); y < std::min<int>(lane.bottom, picture.height);
       ++y) {
    int black = 0;
    for (int x = std::max<int>(lane.left, 0); x < std::min<int>(lane.right, picture.width); ++x)
      black += picture.ColorAt(x, y) == RGB(0, 0, 0) ? 1 : 0;
    if (black > 0 && rows.top < 0) rows.top = y;
    if (black > most) most = black, rows.baseline = y;
  }
  return rows;
}

// Detection from QRS events draws the pressure as the pressure detection does: upright in its
// lane, the peaks near the lane's top above the diastolic baseline near its bottom, on the same
// rows in both modes (the vertical range is the pressure's over the stretch), with the marks of
// the detected beats on it.
TEST_F(SettingsPreviewTest, DetectionFromQrsEventsDrawsThePressureUpright) {
  OpenAnalysed();
  TraceRows fromPressure, fromQrs;
  int marks = -1, drawnMarks = 0;
  RunDialog([&](HWND d, Dlg& dialog) {
    Cardyx::SettingsPreview& preview = dialog.Preview();
    TrellDraw::PreviewDataWinWButtons* window = preview.Window();
    ASSERT_NE(window->Lane(0), nullptr);
    const RECT lane = window->Lane(0)->Rect();
    fromPressure = FindTraceRows(sw::RenderWindow(window->HWindow), lane);
    ui::Click(GetDlgItem(d, Dlg::kFromEcgId));
    const gdi::Surface picture = sw::RenderWindow(window->HWindow);
    fromQrs = FindTraceRows(picture, lane);
    WritePicture(window->HWindow, "settings_preview_qrs");
    // The marks: each a circle at the lane's top with a white fill at its centre row.
    for (int x = std::max<int>(lane.left, 0) + 1; x < std::min<int>(lane.right, picture.width); ++x)
      drawnMarks += picture.ColorAt(x, lane.top + 3) == RGB(255, 255, 255) &&
                            picture.ColorAt(x - 1, lane.top + 3) != RGB(255, 255, 255)
                        ? 1
                        : 0;
    marks = CountEvents(preview.TemporaryChannels()[0], 0, kRecordEndOffset);
    ui::Click(GetDlgItem(d, IDCANCEL));
  });
  const int height = fromQrs.laneBottom - fromQrs.laneTop;
  ASSERT_GT(height, 40);
  ASSERT_GE(fromQrs.top, 0);
  ASSERT_GE(fromQrs.baseline, 0);
  EXPECT_LT(fromQrs.top, fromQrs.laneTop + height / 5) << "the peaks in the lane's top fifth";
  EXPECT_GT(fromQrs.baseline, fromQrs.laneTop + height * 4 / 5)
      << "the baseline in the lane's bottom fifth";
  EXPECT_NEAR(fromQrs.top, fromPressure.top, 1);
  EXPECT_NEAR(fromQrs.baseline, fromPressure.baseline, 1);
  EXPECT_GT(marks, 100);     // the whole recording's R peaks
  EXPECT_GE(drawnMarks, 2);  // two beats in view at 1:1
}

// The marks over the pressure trace (at 1:1, 1 ms a pixel) are grey dots: every pixel of the
// trace drawn without them is, with them, the black trace or a mark's grey dot, so the trace is
// continuous at each mark; the dots are there. Below the marks' circles, which are outlined in
// black at the lane's top.
TEST_F(SettingsPreviewTest, ThePressureTraceIsWholeUnderTheMarks) {
  OpenAnalysed();
  int erased = -1, underDots = -1, markColumns = 0;
  RunDialog([&](HWND, Dlg& dialog) {
    TrellDraw::PreviewDataWinWButtons* window = dialog.Preview().Window();
    ASSERT_NE(window->Lane(0), nullptr);
    const RECT lane = window->Lane(0)->Rect();
    const gdi::Surface marked = sw::RenderWindow(window->HWindow);
    for (const TrellDraw::TraceDrawerItem& item : window->DrawerList())
      if (item.drawer->GetKind() == TrellDraw::kDrawerKindEvents) item.drawer->SetPixelMap(nullptr);
    window->MarkChildrenDirty();
    ::InvalidateRect(window->HWindow, nullptr, FALSE);
    sw::PumpUntilIdle();
    const gdi::Surface plain = sw::RenderWindow(window->HWindow);
    erased = underDots = 0;
    const int top = std::max<int>(lane.top + 16, 0);
    const int bottom = std::min<int>(lane.bottom, marked.height);
    for (int x = std::max<int>(lane.left, 0); x < std::min<int>(lane.right, marked.width); ++x) {
      bool dots = false;
      for (int y = top; y < bottom; ++y) {
        const COLORREF c = marked.ColorAt(x, y);
        dots = dots || c == RGB(0xC0, 0xC0, 0xC0);
        if (plain.ColorAt(x, y) != RGB(0, 0, 0)) continue;
        underDots += c == RGB(0xC0, 0xC0, 0xC0) ? 1 : 0;
        erased += c != RGB(0, 0, 0) && c != RGB(0xC0, 0xC0, 0xC0) ? 1 : 0;
      }
      markColumns += dots ? 1 : 0;
    }
    ui::Click(GetDlgItem(dialog.HWindow, IDCANCEL));
  });
  EXPECT_EQ(erased, 0);
  EXPECT_GE(markColumns, 2);  // two beats in view at 1:1
  EXPECT_GT(underDots, 0);
}

// The preview's lane carries what a reader needs at 72 to 192 DPI: in the column left of the
// preview window, the pressure channel's title and units and the numbers of its scale, each on
// its tick and on a grid row of the lane. Written as settings_preview_scale_<dpi>dpi.png.
class SettingsPreviewScale : public SettingsPreviewTest,
                             public ::testing::WithParamInterface<UINT> {
 protected:
  // The dialog's monitor and the screen at the test's DPI.
  void SetUp() override {
    SettingsPreviewTest::SetUp();
    HMONITOR primary = sw::Monitors().front();
    sw::MonitorSpec monitor = *sw::GetMonitorSpec(primary);
    monitor.dpi_x = monitor.dpi_y = GetParam();
    sw::SetMonitorSpec(primary, monitor);
    gdi::ScreenCaps().dpiX = gdi::ScreenCaps().dpiY = static_cast<int>(GetParam());
  }
  void TearDown() override {
    gdi::ScreenCaps().dpiX = gdi::ScreenCaps().dpiY = screenDpi_;
    SettingsPreviewTest::TearDown();
  }
  int screenDpi_ = gdi::ScreenCaps().dpiX;
};

TEST_P(SettingsPreviewScale, TheLaneShowsThePressuresTitleUnitsAndScale) {
  const UINT dpi = GetParam();
  OpenAnalysed();
  RunDialog([&](HWND d, Dlg& dialog) {
    TrellDraw::PreviewDataWinWButtons* window = dialog.Preview().Window();
    ASSERT_NE(window, nullptr);
    ASSERT_NE(window->Lane(0), nullptr);
    RECT placed{};
    ::GetWindowRect(window->HWindow, &placed);
    ::MapWindowPoints(nullptr, d, reinterpret_cast<POINT*>(&placed), 2);
    const RECT inWindow = window->Lane(0)->Rect();
    const RECT lane{inWindow.left + placed.left, inWindow.top + placed.top,
                    inWindow.right + placed.left, inWindow.bottom + placed.top};
    const gdi::Surface picture = sw::RenderWindow(d);
    imagecheck::WritePicture(picture, "settings_preview_scale_" + std::to_string(dpi) + "dpi");
    TraceTest::ExpectScaleColumn(picture, *window->Lane(0), lane, dpi);
    BSTR units = nullptr;
    GraphScaleTransform t{1, 0};
    window->Lane(0)->Scale(1)->GetUnits(&t, &units);
    EXPECT_EQ(units != nullptr ? std::u16string(units) : std::u16string(), u"mmHg");
    SysFreeString(units);
    ui::Click(GetDlgItem(d, IDCANCEL));
  });
}

// The row below the lanes at every DPI: the scroll bar whole (its two arrow buttons, as wide as
// the bar is high, and room for a thumb between them) under the preview window, beside the zoom
// control where both fit and alone across the row where they do not (at 72 DPI the dialog's
// units shrink faster than the controls); and the rotated title set as one text, its letters
// together: along the column, the only blank wider than the letters' own spacing is the space
// before "(mmHg)" (at 72 DPI the title read "Pres sure (mmHg)"). Pixels: each arrow button's
// black glyph at its centre, the face colour between them.
TEST_P(SettingsPreviewScale, TheScrollBarAndTheTitleStandWhole) {
  const UINT dpi = GetParam();
  OpenAnalysed();
  RunDialog([&](HWND d, Dlg& dialog) {
    TrellDraw::PreviewDataWinWButtons* window = dialog.Preview().Window();
    ASSERT_NE(window, nullptr);
    TrellDraw::ScrollBarElement* bar = window->ScrollBar();
    ASSERT_NE(bar, nullptr);
    ASSERT_NE(bar->Handle(), nullptr);
    EXPECT_TRUE(::IsWindowVisible(bar->Handle()));
    RECT placed{};
    ::GetWindowRect(window->HWindow, &placed);
    ::MapWindowPoints(nullptr, d, reinterpret_cast<POINT*>(&placed), 2);
    const RECT b = bar->GetRect();
    const int h = b.bottom - b.top;
    ASSERT_GT(h, 0);
    EXPECT_GE(b.right - b.left, 2 * h + TrellDraw::kMinimumThumb);
    EXPECT_EQ(b.left, placed.left + TrellDraw::DataPane::BorderX());
    EXPECT_EQ(b.top, placed.bottom + 1);
    const RECT row{b.left, b.top, placed.right - TrellDraw::DataPane::BorderX(), b.bottom};
    TrellDraw::ZoomControlElement* zoom = window->ZoomControl();
    ASSERT_NE(zoom, nullptr);
    const bool zoomShown = (::GetWindowLongW(zoom->Handle(), GWL_STYLE) & WS_VISIBLE) != 0;
    if (zoomShown) {
      const RECT z = zoom->GetRect();
      EXPECT_EQ(z.left, b.right);
      EXPECT_EQ(z.right, row.right);
    } else {
      EXPECT_EQ(b.right, row.right);
    }
    EXPECT_EQ(zoomShown, dpi != 72u);
    const gdi::Surface picture = sw::RenderWindow(d);
    imagecheck::WritePicture(picture, "settings_preview_row_" + std::to_string(dpi) + "dpi");
    const int mid = (b.top + b.bottom) / 2;
    EXPECT_EQ(picture.ColorAt(b.left + h / 2, mid), RGB(0, 0, 0));
    EXPECT_EQ(picture.ColorAt(b.right - 1 - h / 2, mid), RGB(0, 0, 0));
    EXPECT_NE(picture.ColorAt(b.left + h + 1, mid), RGB(0, 0, 0));

    // The title along the column's left band, from its first inked row to its last.
    ComPtr<IGraphScaleDrawing> drawing;
    window->Lane(0)->Scale(1)->QueryInterface(IID_IGraphScaleDrawing,
                                              drawing.ReleaseAndGetVoidAddress());
    ASSERT_TRUE(drawing);
    RECT column{};
    drawing->GetRect(&column);
    const int band = MulDiv(16, static_cast<int>(dpi), 96);
    std::vector<int> gaps;  // the blanks between inked rows
    int first = -1, blank = 0;
    for (int y = column.top; y < column.bottom; ++y) {
      bool inked = false;
      for (int x = column.left; x < column.left + band && !inked; ++x)
        inked = GetRValue(picture.ColorAt(x, y)) < 160;
      if (!inked) {
        if (first >= 0) ++blank;
        continue;
      }
      if (first < 0) first = y;
      if (blank > 0) gaps.push_back(blank);
      blank = 0;
    }
    ASSERT_GE(first, 0) << "no title";
    std::sort(gaps.begin(), gaps.end());
    ASSERT_GE(gaps.size(), 2u);
    // The word space is the widest blank, wider than every blank between two letters.
    EXPECT_GE(gaps.back(), 2);
    EXPECT_LT(gaps[gaps.size() - 2], gaps.back()) << testing::PrintToString(gaps);
    ui::Click(GetDlgItem(d, IDCANCEL));
  });
}

INSTANTIATE_TEST_SUITE_P(Dpi, SettingsPreviewScale, ::testing::Values(72u, 96u, 120u, 144u, 192u),
                         [](const auto& info) { return std::to_string(info.param) + "Dpi"; });

// The host's display mode becomes the unit mode of the preview's pane and lanes, the one the
// drawers read: 2 when the host reports none, the reported one otherwise.
TEST_F(SettingsPreviewTest, TheHostsDisplayModeIsThePanesAndTheLanesUnitMode) {
  OpenAnalysed();
  struct Case {
    std::optional<LONG> reported;
    LONG expected;
  };
  for (const Case& c : {Case{std::nullopt, 2}, Case{0, 0}, Case{8, 8}, Case{3, 3}}) {
    Kiv::SetPreviewDisplayMode(data_->Preview(), c.reported);
    LONG paneMode = -1, laneMode = -1, styleMode = -1;
    RunDialog([&](HWND d, Dlg& dialog) {
      TrellDraw::PreviewDataWinWButtons* w = dialog.Preview().Window();
      paneMode = w->laneUnitMode_;
      if (w->Lane(0) != nullptr) laneMode = w->Lane(0)->unitMode;
      DWORD style = 0;
      w->GetStyle(&styleMode, &style);
      ui::Click(GetDlgItem(d, IDCANCEL));
    });
    const LONG shown = c.reported.value_or(-1);
    EXPECT_EQ(paneMode, c.expected) << shown;
    EXPECT_EQ(laneMode, c.expected) << shown;
    EXPECT_EQ(styleMode, c.expected) << shown;
  }
  Kiv::SetPreviewDisplayMode(data_->Preview(), std::nullopt);
}

// Over a selection of nine whole beats the preview marks each beat's end-diastole once and its
// loop maximum once; the window shows the selection's start at its left edge at the selection's
// compression.
TEST_F(SettingsPreviewTest, MarksEveryBeatOfTheSelectedStretchOnce) {
  OpenAnalysed();
  *setup_->GetDoubleSetting(30) = 10.0;
  *setup_->GetDoubleSetting(31) = 0.05;
  const Cardyx::PvGen::Recording truth = Cardyx::PvGen::Generate(Cardyx::PvGen::Parameters{});
  ASSERT_GT(truth.beats.size(), 30u);
  const double period = 60.0 / 570.0;
  // From the middle of beat 20 to the middle of beat 29: beats 21 to 29 begin inside.
  const auto tick = [&](double s) { return static_cast<LONG>(std::lround(s * 1000.0)); };
  const LONG from = tick(truth.beats[20].onsetS + period / 2);
  const LONG to = tick(truth.beats[29].onsetS + period / 2);
  int expected = 0;
  for (const auto& beat : truth.beats)
    if (tick(beat.onsetS) >= from && tick(beat.onsetS) < to) ++expected;
  ASSERT_EQ(expected, 9);
  data_->SetSelection(HostPosition{from, 0}, HostPosition{to, 0});
  int edp = -1, maxima = -1;
  Qor::Rational ratio{0, 0};
  std::int64_t leftEdge = -1;
  RunDialog([&](HWND d, Dlg& dialog) {
    Cardyx::SettingsPreview& preview = dialog.Preview();
    edp = CountEvents(preview.TemporaryChannels()[0], from, to);
    maxima = CountEvents(preview.TemporaryChannels()[1], from, to);
    ratio = preview.Window()->GetRatio();
    leftEdge = preview.Window()->LeftEdge();
    WritePicture(d, "settings_dialog_selection_96dpi");
    ui::Click(GetDlgItem(d, IDCANCEL));
  });
  EXPECT_EQ(edp, expected);
  EXPECT_EQ(maxima, expected);
  // 948 ticks: span / 400 rounded up to the next step of 1, 2, 5 … is 5.
  EXPECT_EQ(ratio.numerator, 5);
  EXPECT_EQ(ratio.denominator, 1);
  // The start tick's pixel (5 ticks a pixel) at the left edge, to the pixel the pane rounds to.
  EXPECT_NEAR(static_cast<double>(leftEdge), from / 5.0, 1.0);
}

// The dialog over the analysed recording, detection from pressure and then from the ECG's QRS
// events, at 96 and 144 DPI: every visible label, button, check box and radio button holds its
// whole text, and the detection radios and their labels show their last glyph inside the control
// in the picture. The preview's own controls (its scroll bar, its zoom control and the buttons of
// its source and sampling) lie inside the group box around the preview and are seen there: each
// draws its arrows, glyphs, pressed face or ratio over its rectangle in colours other than the
// dialog's face. Made after the dialog's
// controls, they lay under the group box, and the gadget windows, clipping their siblings, showed
// nothing but the dialog's face there.
class SettingsDialogLabels : public SettingsPreviewTest,
                             public ::testing::WithParamInterface<UINT> {};

TEST_P(SettingsDialogLabels, EveryLabelIsWholeInBothDetectionModes) {
  const UINT dpi = GetParam();
  HMONITOR primary = sw::Monitors().front();
  sw::MonitorSpec spec = *sw::GetMonitorSpec(primary);
  spec.dpi_x = spec.dpi_y = dpi;
  sw::SetMonitorSpec(primary, spec);
  OpenAnalysed();
  *setup_->GetStringSetting(29) = Qor::String(peaksName_);
  RunDialog([&](HWND d, Dlg& dialog) {
    {
      const gdi::Surface picture = sw::RenderWindow(d);
      RECT dialogOnScreen{};
      GetWindowRect(d, &dialogOnScreen);
      const TrellDraw::PreviewDataWinWButtons* window = dialog.Preview().Window();
      ASSERT_NE(window, nullptr);
      const struct {
        const char* name;
        const Qor::UIElement* element;
      } controls[] = {{"scroll bar", window->ScrollBar()},
                      {"zoom control", window->ZoomControl()},
                      {"preview control", window->PreviewControl()}};
      RECT group{};
      GetWindowRect(GetDlgItem(d, Dlg::kPreviewPlaceId), &group);
      for (const auto& c : controls) {
        ASSERT_TRUE(c.element != nullptr && c.element->Handle() != nullptr) << c.name;
        HWND h = c.element->Handle();
        EXPECT_TRUE(IsWindowVisible(h)) << c.name;
        RECT r{};
        GetWindowRect(h, &r);
        EXPECT_TRUE(r.left >= group.left && r.right <= group.right && r.top >= group.top &&
                    r.bottom <= group.bottom)
            << c.name << " lies outside the preview's place";
        const COLORREF face = GetSysColor(COLOR_3DFACE);
        int drawn = 0;
        for (LONG y = r.top; y < r.bottom; ++y)
          for (LONG x = r.left; x < r.right; ++x) {
            const COLORREF p = picture.ColorAt(static_cast<int>(x - dialogOnScreen.left),
                                               static_cast<int>(y - dialogOnScreen.top));
            drawn += std::abs(GetRValue(p) - GetRValue(face)) > 24 ||
                     std::abs(GetGValue(p) - GetGValue(face)) > 24 ||
                     std::abs(GetBValue(p) - GetBValue(face)) > 24;
          }
        // A glyph of 18 x 16 pixels draws far more than this.
        EXPECT_GT(drawn, 40) << c.name << " is not seen in the dialog";
      }
    }
    for (const std::string mode : {"pressure", "qrs"}) {
      if (mode == "qrs") ui::Click(GetDlgItem(d, Dlg::kFromEcgId));
      const int chosen = mode == "qrs" ? Dlg::kFromEcgId : Dlg::kFromPressureId;
      EXPECT_EQ(SendMessageW(GetDlgItem(d, chosen), BM_GETCHECK, 0, 0), BST_CHECKED) << mode;
      for (const sw::TextFit& fit : sw::ClippedTexts(d, true))
        ADD_FAILURE() << mode << ": control " << fit.id << " needs " << fit.needed.cx << " x "
                      << fit.needed.cy << " px, has " << fit.room.cx << " x " << fit.room.cy;
      const gdi::Surface picture = sw::RenderWindow(d);
      for (int id : {Dlg::kFromPressureId, Dlg::kFromEcgId, 1090, 1091, 1089}) {
        std::string why;
        EXPECT_TRUE(sw::LastGlyphShown(picture, d, GetDlgItem(d, id), &why))
            << mode << ", control " << id << ": " << why;
      }
      imagecheck::WritePicture(
          picture, "settings_dialog_labels_" + mode + "_" + std::to_string(dpi) + "dpi");
    }
    ui::Click(GetDlgItem(d, IDCANCEL));
  });
}

INSTANTIATE_TEST_SUITE_P(Dpi, SettingsDialogLabels, ::testing::Values(96u, 144u),
                         [](const auto& info) { return std::to_string(info.param) + "Dpi"; });

}  // namespace

}  // namespace settings_preview_test

namespace settings_preview_test {

namespace {

// The pressure's range with a twentieth of its span above and below: the peaks of the trace stand
// clear of the lane's top row and the troughs of its bottom row (columns under a mark's circle,
// which sits on the top row, are left out).
TEST_F(SettingsPreviewTest, TheTraceStandsClearOfTheLanesTopAndBottomRows) {
  OpenAnalysed();
  int highest = INT_MAX, lowest = INT_MIN, laneTop = 0, laneBottom = 0, columns = 0;
  RunDialog([&](HWND, Dlg& dialog) {
    TrellDraw::PreviewDataWinWButtons* window = dialog.Preview().Window();
    ASSERT_NE(window->Lane(0), nullptr);
    const RECT lane = window->Lane(0)->Rect();
    laneTop = lane.top;
    laneBottom = lane.bottom;
    const gdi::Surface picture = sw::RenderWindow(window->HWindow);
    const int left = std::max<int>(lane.left, 0), right = std::min<int>(lane.right, picture.width);
    std::vector<bool> nearMark(static_cast<std::size_t>(std::max(right, 0)), false);
    for (int x = left; x < right; ++x) {
      if (picture.ColorAt(x, lane.top + 1) != RGB(0, 0, 0)) continue;
      for (int k = std::max(left, x - 10); k < std::min(right, x + 11); ++k)
        nearMark[static_cast<std::size_t>(k)] = true;
    }
    for (int x = left; x < right; ++x) {
      if (nearMark[static_cast<std::size_t>(x)]) continue;
      ++columns;
      for (int y = std::max<int>(lane.top, 0); y < std::min<int>(lane.bottom, picture.height);
           ++y) {
        if (picture.ColorAt(x, y) != RGB(0, 0, 0)) continue;
        highest = std::min(highest, y);
        lowest = std::max(lowest, y);
      }
    }
    ui::Click(GetDlgItem(dialog.HWindow, IDCANCEL));
  });
  ASSERT_GT(columns, 50);
  const int height = laneBottom - laneTop;
  ASSERT_GT(height, 40);
  // 5 % of the span each side is 1/22 of the lane: at least a twenty-fifth, less rounding.
  EXPECT_GE(highest - laneTop, height / 25);
  EXPECT_GE(laneBottom - 1 - lowest, height / 25);
}

}  // namespace

}  // namespace settings_preview_test
