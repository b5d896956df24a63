// trace_pictures.cpp — the trace, preview and sampling pictures of the document.
#include "module/trace_pictures.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string_view>

#include "analysis/cardyx_data.h"
#include "analysis/data_position.h"
#include "foundation/prefixed_unit.h"
#include "foundation/ui/window_utils.h"
#include "document/cardyx_document.h"
#include "graph/graph_scale.h"
#include "hostclient/recording_interfaces.h"
#include "hostclient/sampling_interfaces.h"
#include "hostclient/ui/window_picture.h"
#include "platform/com/com_object.h"
#include "platform/owl/window.h"
#include "tracedraw/drawer_base.h"
#include "tracedraw/preview_control_window.h"
#include "tracedraw/preview_window.h"
#include "tracedraw/sampling_control_pane.h"
#include "tracedraw/trace_drawers.h"
#include "tracedraw/zoom_control_window.h"

namespace Cardyx {

namespace {

constexpr std::u16string_view kTrace = u"trace";
constexpr std::u16string_view kPreview = u"preview";
constexpr std::u16string_view kSampling = u"sampling";
constexpr int kMargin = 8;
constexpr int kMinimumLeftColumn = 60;
constexpr double kRangePadding = 0.05;
// While sampling, the preview shows the latest samples at the ratio that fits this many seconds
// (or the first record, when shorter): what arrives stays readable however long the recording.
constexpr double kLivePreviewSeconds = 10.0;

// A picture: the windows inside an alias of the caller's window.
class TracePicture final : public WindowPicture {
 public:
  using WindowPicture::WindowPicture;

  // A recording the picture samples into, kept while the picture lives.
  ComPtr<IUnknown> recording;

 private:
  // The windows go first, while the recording they show still exists.
  ~TracePicture() override { DestroyWindows(); }
};

std::uint64_t ChannelRef(std::int32_t channel) {
  return (0xC0000000ull << 32) | static_cast<std::uint32_t>(channel);
}

// The smallest ratio of the zoom menu at which `samples` fit in `columns` pixels (the largest
// ratio when none does).
Qor::Rational FittingRatio(TrellDraw::ZoomControlElement& zoom, LONG samples, int columns) {
  Qor::Rational chosen{1, 1};
  for (int command = TrellDraw::kCmdFirstRatio; command <= TrellDraw::kCmdLastRatio; ++command) {
    Qor::Rational ratio;
    if (!zoom.RatioOfCommand(command, &ratio)) continue;
    chosen = ratio;
    const double pixels = std::ceil(static_cast<double>(samples) * ratio.denominator /
                                    static_cast<double>(ratio.numerator));
    if (pixels <= columns) break;
  }
  return chosen;
}

// Gives lane `index` the range of its trace's samples in records `first` to `last`, widened on
// each side, and keeps the pane from replacing it by the full-scale range. Nothing changes where
// the trace has no samples there, or where the lane already shows that range.
void FitLaneToTrace(TrellDraw::PreviewDataWinWButtons& window, int index,
                    ITrellRecordDrawerFace* trace, std::int32_t first, std::int32_t last) {
  TrellDraw::ChannelPane* lane = window.Lane(index);
  if (lane == nullptr) return;
  GraphScaleRange range{};
  BOOL identity = TRUE;
  if (trace->QueryDataRange(0x10000, first, last, &range, &identity) != S_OK ||
      !std::isfinite(range.maximum) || !std::isfinite(range.minimum) ||
      range.maximum < range.minimum)
    return;
  const double span = range.maximum - range.minimum;
  const double pad = span > 0 ? span * kRangePadding : 1.0;
  range.maximum += pad;
  range.minimum -= pad;
  if (lane->Scale(1) == nullptr) {
    ComPtr<IGraphScale> scale;
    MGraph1::CreateGraphScale(scale.ReleaseAndGetAddressOf(), 0, 0, 0);
    lane->SetScale(1, scale.Get());
  }
  lane->rangeWord &= ~TrellDraw::kRangeAutomaticFirst;
  GraphScaleRange shown{};
  if (lane->Scale(1)->GetRange(&shown) == S_OK && shown.maximum == range.maximum &&
      shown.minimum == range.minimum)
    return;
  lane->ShowRangeOnRows(1, range);
}

// Fits both lanes to the records whose samples the picture shows: every sample in view stands
// on its lane's scale, however the records before differ (a short first record of calibration
// levels, a single sample). Without a view, record 0.
void FitLanesToView(TrellDraw::PreviewDataWinWButtons& window, ITrellRecordDrawerFace* pressure,
                    ITrellRecordDrawerFace* volume) {
  RecordSample first, last;
  if (window.GetVisibleRecordRange(&first, &last) != S_OK) first = last = RecordSample{};
  FitLaneToTrace(window, 0, pressure, first.record, last.record);
  FitLaneToTrace(window, 1, volume, first.record, last.record);
}

HRESULT MakePreviewWindow(CardyxDocument& document, TracePicture& picture, LONG width,
                          LONG height, std::int32_t pressure, std::int32_t volume, bool sample) {
  ComPtr<IHostSamplingService> service;
  if (sample) {
    service = ComPtr<IHostSamplingService>(GetHostSamplingService(), false);
    if (!service) return E_FAIL;
  }
  ComPtr<IHostRecording> recording;
  ITrellDataDocument* data = document.DataDocument();
  if (data == nullptr ||
      FAILED(data->QueryInterface(IID_IHostRecording,
                                  reinterpret_cast<void**>(recording.ReleaseAndGetAddressOf()))) ||
      !recording) {
    return E_FAIL;
  }
  LONG samples = 0;
  if (FAILED(recording->GetRecordLength(0, &samples))) samples = 0;
  // What the ratio is fitted to: the first record whole, or while sampling the latest seconds.
  LONG fitted = samples;
  double interval = 0.0;
  if (sample && SUCCEEDED(recording->GetSampleInterval(0, &interval)) && interval > 0.0) {
    const double live = std::ceil(kLivePreviewSeconds / interval);
    if (live < static_cast<double>(fitted)) fitted = static_cast<LONG>(live);
    // Two samples at least: a lone first sample (an interval of 10 s or more) then stands inside
    // the lane, at its time under the axis, rather than on the lane's border.
    fitted = std::max(fitted, std::min<LONG>(samples, 2));
  }

  auto* window = new TrellDraw::PreviewDataWinWButtons(&picture.Parent(), data, 0);
  window->zoomControlFlags_ = static_cast<std::int32_t>(TrellDraw::kZoomShowLatest);
  window->SetLaneCount(2);
  window->Lane(0)->ChannelId(1) = ChannelRef(pressure);
  window->Lane(1)->ChannelId(1) = ChannelRef(volume);
  window->Attr.X = kMinimumLeftColumn;
  window->Attr.Y = kMargin;
  window->Attr.W = std::max<LONG>(1, width - kMargin - kMinimumLeftColumn);
  window->Attr.H = std::max<LONG>(1, height - 2 * kMargin);
  if (!window->Create()) return E_FAIL;
  if (service) window->SetSamplingService(service.Get());

  ComPtr<ITrellRecordDrawerFace> pressureTrace(
      new TrellDraw::PolyLineTraceDrawer(ChannelRef(pressure), 1, kTracePicturePressure));
  ComPtr<ITrellRecordDrawerFace> volumeTrace(
      new TrellDraw::PolyLineTraceDrawer(ChannelRef(volume), 1, kTracePictureVolume));
  const CalcType loops = document.Results().First().LoopType();
  window->AddDrawer(ComPtr<ITrellRecordDrawerFace>(
                        new TrellDraw::GraticuleDrawer(ChannelRef(pressure), 1, kTracePictureGrid))
                        .Get());
  window->AddDrawer(pressureTrace.Get());
  if (loops.Registered()) {
    window->AddDrawer(ComPtr<ITrellRecordDrawerFace>(
                          new TrellDraw::EventDrawer(
                              (static_cast<std::uint64_t>(kAddressKindCalcType) << 32) |
                              static_cast<std::uint32_t>(loops.id)))
                          .Get());
  }
  window->AttachDrawer(1, 0,
                       ComPtr<ITrellRecordDrawerFace>(
                           new TrellDraw::GraticuleDrawer(ChannelRef(volume), 1, kTracePictureGrid))
                           .Get());
  window->AttachDrawer(1, 0, volumeTrace.Get());

  // The left column holds the preview control under the scale labels. The lanes keep at least
  // room for a few samples' squares (the first sample's square whole beside the next one):
  // where the control's column would leave them less, the column keeps the scale labels only
  // (narrowed further where even that leaves too little) and the control stands in the scroll
  // bar's row, the bar starting right of it.
  const auto [dpiX, dpiY] = GetWindowDpi(picture.Parent().HWindow);
  const int markerHalf = static_cast<int>(std::lround(2.0 * std::max(dpiX / 96.0, 1.0)));
  const int minimumLane = 6 * (2 * markerHalf + 1);
  const int room = static_cast<int>(width) - kMargin;
  int left = std::min(kMinimumLeftColumn, std::max(0, room - minimumLane));
  if (Qor::UIElement* control = window->PreviewControl()) {
    const int column = static_cast<int>(control->GetDesiredSize().cx) + kMargin;
    if (room - column >= minimumLane) left = std::max(kMinimumLeftColumn, column);
  }
  window->SetPaneRect(RECT{0, kMargin, width - kMargin, height - kMargin});
  const int zoomHeight =
      window->ZoomControl() != nullptr ? window->ZoomControl()->GetDesiredSize().cy : 0;
  ::MoveWindow(window->HWindow, left, kMargin, std::max(1, room - left),
               std::max(1, static_cast<int>(height) - 2 * kMargin - zoomHeight - 2), TRUE);

  if (window->ZoomControl() != nullptr) {
    TrellDraw::ZoomControlElement& zoom = *window->ZoomControl();
    Qor::Rational ratio = FittingRatio(zoom, fitted, window->DataWidth());
    // At long sample intervals (a second or more) the seconds shown while sampling are so few
    // samples that even the menu's finest ratio leaves them a sliver at the lane's end: they are
    // spread across the lane instead, at the ratio that fits them exactly (the zoom control reads
    // it as it is), so every sample stands where its time is, under the time axis's labels.
    Qor::Rational finest;
    if (sample && fitted > 0 && window->DataWidth() > 0 &&
        zoom.RatioOfCommand(TrellDraw::kCmdFirstRatio, &finest) &&
        ratio.numerator == finest.numerator && ratio.denominator == finest.denominator &&
        static_cast<double>(fitted) * finest.denominator / finest.numerator <
            window->DataWidth()) {
      ratio = MakeRational(fitted, window->DataWidth());
    }
    window->ApplyRatio(ratio, 0);
  }
  // The first record whole: its end at the data area's right end (or its start at the left).
  const Qor::Rational ratio = window->GetRatio();
  window->rightEdge_ = static_cast<std::int64_t>(
      std::ceil(static_cast<double>(samples) * ratio.denominator / ratio.numerator));
  window->ClampRightEdge();
  window->UpdateScrollBar();
  FitLanesToView(*window, pressureTrace.Get(), volumeTrace.Get());
  if (sample) {
    // While sampling the view moves on to the samples arriving, in later records too: the lanes
    // follow what is in view as each block comes.
    window->hooks.newData = [window, pressure = pressureTrace.Get(),
                             volume = volumeTrace.Get()](std::int32_t) {
      FitLanesToView(*window, pressure, volume);
      window->MarkChildrenDirty();
      ::InvalidateRect(window->HWindow, nullptr, FALSE);
    };
  }
  window->Update(TrellDraw::kFullUpdate);
  window->MarkChildrenDirty();
  ::InvalidateRect(window->HWindow, nullptr, FALSE);
  if (sample) {
    if (auto* control = dynamic_cast<TrellDraw::PreviewControlWin*>(window->PreviewControl())) {
      control->Click(TrellDraw::kCmdPreviewStart);
    }
  }
  return S_OK;
}

// The sampling control pane over a new recording of the document that the host samples into.
HRESULT MakeSamplingPane(CardyxDocument& document, TracePicture& picture, LONG width) {
  ComPtr<IHostSamplingService> service(GetHostSamplingService(), false);
  ComPtr<IHostSamplingDocument> source;
  ITrellDataDocument* data = document.DataDocument();
  if (!service || data == nullptr ||
      FAILED(data->QueryInterface(IID_IHostSamplingDocument,
                                  reinterpret_cast<void**>(source.ReleaseAndGetAddressOf()))) ||
      !source) {
    return E_FAIL;
  }
  ComPtr<IHostScratchRecording> recording;
  if (FAILED(source->CreateRecording(recording.ReleaseAndGetAddressOf())) || !recording) {
    return E_FAIL;
  }
  picture.recording = ComPtr<IUnknown>(static_cast<IUnknown*>(recording.Get()));
  if (FAILED(service->AttachRecording(picture.recording.Get())) ||
      FAILED(service->Start(kSamplingPositionUnset, VARIANT_TRUE))) {
    return E_FAIL;
  }
  auto* pane = new TrellLib::SamplingControlPaneWin(&picture.Parent(), picture.recording.Get());
  if (!pane->Create()) return E_FAIL;
  const SIZE size = pane->GetDesiredSize();
  pane->SetRect(RECT{kMargin, kMargin, std::max<LONG>(kMargin + 1, width - kMargin),
                     kMargin + size.cy});
  return S_OK;
}

}  // namespace

bool IsTracePicture(LPCWSTR name) {
  if (name == nullptr) return false;
  const std::u16string_view n(name);
  return n == kTrace || n == kPreview || n == kSampling;
}

HRESULT MakeTracePicture(CardyxDocument& document, LPCWSTR name, HWND parent, LONG width,
                         LONG height, std::int32_t pressure, std::int32_t volume,
                         IUnknown** out) {
  const std::u16string_view n(name);
  ComPtr<TracePicture> picture(new TracePicture(parent), false);
  HRESULT hr = E_INVALIDARG;
  if (n == kTrace || n == kPreview) {
    hr = MakePreviewWindow(document, *picture.Get(), width, height, pressure, volume, n == kPreview);
  } else if (n == kSampling) {
    hr = MakeSamplingPane(document, *picture.Get(), width);
  }
  if (hr != S_OK) return hr;
  *out = picture.Detach();
  return S_OK;
}

}  // namespace Cardyx
