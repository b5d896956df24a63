#include "tracedraw/trace_drawers.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>

#include "graph/glyph_plotter.h"
#include "hostclient/channel_helpers.h"
#include "hostclient/host_services.h"
#include "hostclient/kiv_interfaces.h"
#include "platform/win/gdi/wingdi.h"

namespace TrellDraw {
namespace {

constexpr int kBatchPoints = 256;

// The vertex counts of PolyPolyline: every segment has two points. Shared by all trace drawers.
const DWORD* SegmentCounts() {
  static const std::array<DWORD, kBatchPoints / 2> counts = [] {
    std::array<DWORD, kBatchPoints / 2> c{};
    c.fill(2);
    return c;
  }();
  return counts.data();
}

// The segment interface of a record pixel map, or none.
ComPtr<IRecordSegmentMap> SegmentMapOf(IUnknown* map) {
  ComPtr<IRecordSegmentMap> segments;
  if (map != nullptr) map->QueryInterface(IID_IRecordSegmentMap, segments.ReleaseAndGetVoidAddress());
  return segments;
}

ComPtr<IHostRecordPointMaps> PointMapsOf(IHostRecordService* service) {
  ComPtr<IHostRecordPointMaps> maps;
  if (service != nullptr) {
    service->QueryInterface(IID_IHostRecordPointMaps, maps.ReleaseAndGetVoidAddress());
  }
  return maps;
}

// The flags of a request to the record service: the drawing flags with their low byte cleared
// and the reference's block word ORed in (bits 0x3000 cleared when the lane follows a scale).
DWORD RequestFlags(DWORD drawingFlags, std::uint64_t ref, LONG gridRow) {
  DWORD flags = drawingFlags;
  if (gridRow != 0) flags &= ~0x3000u;
  return (flags & ~0xFFu) | static_cast<DWORD>(ref >> 32);
}

}  // namespace

COLORREF ChannelTableColour(LONG channel) {
  if (!Cardyx::ChannelPalette().initialised) Cardyx::InitChannelPalette(true);
  const Cardyx::ChannelPaletteState& p = Cardyx::ChannelPalette();
  const int n = p.modulus > 0 ? p.modulus : 1;
  const int c = static_cast<int>(channel < 0 ? 0 : channel) % n;
  // The permutation reorders the channels before the table is read; a channel beyond its end
  // keeps its own index.
  const int permuted = p.order != nullptr && p.orderLength > 0
                           ? p.order[(c + p.orderBase) % p.orderLength]
                           : c;
  const int entry = permuted % n + p.offset;
  return entry < p.count ? p.table[entry] : p.table[0];
}

// ---- PolyLineTraceDrawer -----------------------------------------------------------------------

PolyLineTraceDrawer::PolyLineTraceDrawer(std::uint64_t channelRef, LONG scaleNumber,
                                         std::optional<COLORREF> colour,
                                         std::uint64_t altChannelRef)
    : DrawerBase(kDrawerKindTrace, channelRef), scaleNumber_(scaleNumber) {
  altChannelRef_ = altChannelRef;
  colour_ = colour.has_value()
                ? *colour
                : ChannelTableColour(static_cast<LONG>(channelRef & 0xFFFFFFFFu));
}

PolyLineTraceDrawer::PolyLineTraceDrawer(const PolyLineTraceDrawer& other)
    : DrawerBase(other),
      segmentMap_(other.segmentMap_),
      colourMode_(other.colourMode_),
      colour_(other.colour_),
      scaleNumber_(other.scaleNumber_),
      penWidth_(other.penWidth_) {
  map_ = other.map_;
  service_ = other.service_;
  pane_ = other.pane_;
}

PolyLineTraceDrawer::~PolyLineTraceDrawer() = default;

HRESULT PolyLineTraceDrawer::SetPixelMap(IUnknown* map) {
  DrawerBase::SetPixelMap(map);
  segmentMap_ = map_ ? SegmentMapOf(map) : ComPtr<IRecordSegmentMap>();
  pointMap_.Reset();
  pixelOffset_ = 0;
  return S_OK;
}

// The lane's key of a drawer is its kind (layer = key / 256: traces in layer 2, events in 4), as
// for the graticule: a lane orders its drawers by key and keeps eight layers of 256 keys each, and
// the pane finds the event marks' extent among keys 0x401 to 0x600, so a key must stay below
// 0x800 and keep traces under event marks.
HRESULT PolyLineTraceDrawer::GetLayer(LONG* key, LONG* leftMargin, LONG* rightMargin) {
  if (key != nullptr) *key = kind_;
  if (leftMargin != nullptr) *leftMargin = 1;
  if (rightMargin != nullptr) *rightMargin = 0;
  return S_OK;
}

bool PolyLineTraceDrawer::OwnChannel() const {
  return static_cast<std::int32_t>(channelRef_ & 0xFFFFFFFFu) >= 0;
}

DWORD PolyLineTraceDrawer::DataFlags() const {
  return RequestFlags(drawingFlags, channelRef_, gridRow_);
}

HRESULT PolyLineTraceDrawer::QueryValue(LONG request, std::int64_t position, double* value) {
  if (request != scaleNumber_ || !OwnChannel()) return S_FALSE;
  if (value == nullptr) return E_POINTER;
  if (!service_) return E_FAIL;
  return service_->GetValueAt(GetEffectiveChannelRef(), DataFlags(), position, value);
}

HRESULT PolyLineTraceDrawer::QueryDataRange(LONG request, std::int32_t first, std::int32_t last,
                                            GraphScaleRange* limits, BOOL* identity) {
  if (!OwnChannel()) return S_FALSE;
  return DrawerBase::QueryDataRange(request, first, last, limits, identity);
}

HRESULT PolyLineTraceDrawer::GetUnits(LONG scaleNumber, LONG, std::int32_t record, BOOL,
                                      DrawerUnitsAnswer* answer, std::uint64_t* channelRef) {
  if (answer == nullptr) return E_POINTER;
  if (scaleNumber != scaleNumber_ || !OwnChannel()) return S_FALSE;
  // The pixel map is the record view's own face; the view gives its document's record data.
  ComPtr<IHostRecordView> view;
  ComPtr<IHostTraceRecordData> data;
  if (!map_ || FAILED(map_->QueryInterface(IID_IHostRecordView, view.ReleaseAndGetVoidAddress())) ||
      !view || FAILED(view->GetRecordData(data.ReleaseAndGetAddressOf())) || !data) {
    return E_FAIL;
  }
  const auto channel = static_cast<LONG>(GetEffectiveChannelRef() & 0xFFFFFFFFu);
  BSTR units = nullptr;
  const HRESULT hr = data->GetChannelUnits(record, channel, &units);
  if (FAILED(hr)) {
    SysFreeString(units);
    return hr;
  }
  answer->units = units;
  answer->changed = hr == S_OK ? -1 : 0;
  if (channelRef != nullptr) *channelRef = channelRef_;
  return S_OK;
}

HRESULT PolyLineTraceDrawer::RequestData(LONG request) {
  if (request != scaleNumber_ || !OwnChannel()) return S_FALSE;
  if (!service_) return E_FAIL;
  return service_->RequestData(GetEffectiveChannelRef(), DataFlags() | kDataRequestFlags);
}

HRESULT PolyLineTraceDrawer::AcceptTransform(LONG scaleNumber, double, LONG_PTR argument,
                                             IGraphScale* scale) {
  if (scaleNumber != scaleNumber_) return S_FALSE;
  if (argument != 0) {
    transform_ = *reinterpret_cast<const GraphScaleTransform*>(argument);
  } else if (scale != nullptr) {
    GraphScaleTransform t{1.0, 0.0};
    if (scale->GetPixelTransform(&t) == S_OK) transform_ = t;
  }
  pointMap_.Reset();
  return S_OK;
}

HRESULT PolyLineTraceDrawer::InvalidateCache(DWORD) {
  pointMap_.Reset();
  return S_OK;
}

HRESULT PolyLineTraceDrawer::QueryPosition(std::int64_t* position) {
  if (position == nullptr) return E_POINTER;
  std::int64_t start = 0;
  if (!pointMap_ || FAILED(pointMap_->GetStart(&start))) return S_FALSE;
  *position = start + pixelOffset_;
  return S_OK;
}

HRESULT PolyLineTraceDrawer::ClearSelected() {
  selected_ = false;
  pointMap_.Reset();
  return S_OK;
}

HRESULT PolyLineTraceDrawer::DropCache() {
  pointMap_.Reset();
  return S_OK;
}

HRESULT PolyLineTraceDrawer::ReadDisplaySettings(IUnknown* display, IUnknown* channelDisplay) {
  ComPtr<IHostChannelDisplaySettings> settings;
  for (IUnknown* object : {channelDisplay, display}) {
    if (object != nullptr && !settings) {
      object->QueryInterface(IID_IHostChannelDisplaySettings, settings.ReleaseAndGetVoidAddress());
    }
  }
  if (!settings) return S_OK;
  const bool alternate = (altChannelRef_ & 0xFFFFFFFFu) != 0x80000000u &&
                         ((channelRef_ >> 32) & 0xFFu) == 4;
  const auto channel = static_cast<LONG>((alternate ? altChannelRef_ : channelRef_) & 0xFFFFFFFFu);
  LONG shown = -1;
  if (FAILED(settings->GetChannel(&shown)) || (shown != -1 && shown != channel)) return S_OK;
  LONG mode = colourMode_;
  if (SUCCEEDED(settings->GetProperty(kDisplayPropertyColourMode, &mode))) {
    colourMode_ = static_cast<SHORT>(mode);
  }
  COLORREF colour = colour_;
  if (SUCCEEDED(settings->GetColour(kDisplayColourTrace, &colour))) colour_ = colour;
  LONG width = penWidth_;
  if (SUCCEEDED(settings->GetLineWidth(&width)) && width > 0) penWidth_ = width;
  pointMap_.Reset();
  return S_OK;
}

HRESULT PolyLineTraceDrawer::Clone(DWORD, ITrellRecordDrawerFace** copy) {
  if (copy == nullptr) return E_POINTER;
  auto* drawer = new PolyLineTraceDrawer(*this);
  drawer->AddRef();
  *copy = drawer;
  return S_OK;
}

bool PolyLineTraceDrawer::BuildMap(std::int32_t record, std::int64_t start) {
  pointMap_.Reset();
  ComPtr<IHostRecordPointMaps> maps = PointMapsOf(service_.Get());
  if (!maps) return false;
  const DWORD flags = (DataFlags() & ~0x80000000u) | 0x2000000u;
  ComPtr<IHostPointMap> built;
  if (FAILED(maps->BuildPointMap(GetEffectiveChannelRef(), flags, record, start,
                                 std::numeric_limits<std::int64_t>::max(), &transform_,
                                 colourMode_, built.ReleaseAndGetAddressOf())) ||
      !built) {
    return false;
  }
  pointMap_ = built;
  mapRecord_ = record;
  return true;
}

HRESULT PolyLineTraceDrawer::Draw(HDC dc, std::int64_t from, std::int64_t to, RecordOffset at,
                                  LONG x, const RECT* clip, DWORD flags, void*, void*) {
  if (dc == nullptr) return E_POINTER;
  drawnWidth_ = 0;
  if ((flags & kDrawDropCache) != 0 || at.record != mapRecord_) pointMap_.Reset();
  std::int64_t a = from;
  std::int64_t c = x;
  std::int64_t o = at.offset;
  // The columns to draw: the drawn range within the clip.
  const std::int64_t clipLeft = clip != nullptr ? clip->left : std::numeric_limits<LONG>::min();
  const std::int64_t clipRight = clip != nullptr ? clip->right : std::numeric_limits<LONG>::max();
  auto drawFrom = [&](std::int64_t column0X, std::int64_t x0, std::int64_t x1, LONG status) {
    const std::int64_t left = std::max(x0, clipLeft);
    const std::int64_t right = std::min(x1, clipRight);
    if (left >= right) {
      drawnWidth_ = static_cast<std::int32_t>(x0);
      return;
    }
    BeforeDraw(dc);
    drawnWidth_ = static_cast<std::int32_t>(left + DrawPoints(dc, right - left, left, column0X, status));
    AfterDraw(dc);
  };
  MGraph1::ClipGuard guard{};
  bool clipped = false;
  bool done = false;
  // 2. The cached map of an earlier draw, moved by whole pixels.
  if (pointMap_ && !segmentMap_) {
    std::int64_t start = 0;
    pointMap_->GetStart(&start);
    const std::int64_t d = a - pixelOffset_ - start;
    bool reuse = true;
    if (d == -1) {
      // The column before the map is left as it was.
      c += 1;
      a += 1;
    } else if (d != 0) {
      reuse = pointMap_->Shift(d) == S_OK;
      if (!reuse) pointMap_.Reset();
    }
    if (reuse) {
      drawFrom(c, c, c + (to - a), 0);
      done = true;
    }
  }
  if (!done) {
    // 3. A record that starts inside the view is drawn from its first position.
    bool nothing = false;
    if (o < 0) {
      if (a - o >= to) {
        nothing = true;
      } else {
        // The first sample's marker, where samples have one, stands whole at the start.
        guard = MGraph1::ClipToRect(
            dc, RECT{static_cast<LONG>(c - o - SampleMarkerHalf(dc)), 0,
                     std::numeric_limits<LONG>::max() / 2, LaneHeight()});
        clipped = true;
        c -= o;
        a -= o;
        o = 0;
      }
    }
    if (!nothing) {
      // 4. A new point map when there is none, or when the record is split into segments.
      std::int32_t first = -1, last = -1;
      if (segmentMap_) segmentMap_->GetSegmentPair(at.record, &first, &last);
      const bool whole = first == -1 && last == -1;
      bool ready = static_cast<bool>(pointMap_);
      if (!pointMap_ || !whole) {
        ready = BuildMap(at.record, whole ? o : 0);
        pixelOffset_ = a - o;
      }
      // 5. The part of the record the segments cover.
      if (ready) {
        std::int64_t start = 0;
        pointMap_->GetStart(&start);
        std::int64_t width = to - a;
        LONG status = 0;
        bool draw = true;
        if (segmentMap_) {
          std::int64_t coveredFirst = o, coveredEnd = o + width;
          if (segmentMap_->GetCoverage(at.record, o, o + width, &coveredFirst, &coveredEnd,
                                       &status) != S_OK) {
            draw = false;  // nothing of the range is there: the map is kept
          } else {
            const std::int64_t skip = std::max<std::int64_t>(coveredFirst - o, 0);
            c += skip;
            a += skip;
            width = std::min(coveredEnd, o + width) - (o + skip);
            if (pointMap_->Shift(o + skip - start) != S_OK) draw = false;
          }
        } else if (start != o) {
          draw = pointMap_->Shift(o - start) == S_OK;
        }
        if (draw && width > 0) drawFrom(c, c, c + width, status);
      }
    }
  }
  // 6. Only a negative flags word keeps the map for the next draw.
  if (static_cast<std::int32_t>(flags) >= 0) pointMap_.Reset();
  if (clipped) MGraph1::RestoreClipRegion(guard);
  return S_OK;
}

int PolyLineTraceDrawer::SampleMarkerHalf(HDC dc) const {
  if (!map_) return 0;
  double printScale = 0.0;
  if (pane_ != nullptr && pane_->IsPrintMode() != 0) {
    double sx = 1.0;
    pane_->GetDrawingScale(&sx, &printScale);
  }
  Qor::Rational ratio;  // samples per pixel
  if (FAILED(map_->GetScale(&ratio)) || ratio.numerator <= 0 || ratio.denominator <= 0) return 0;
  const double scale =
      printScale > 0.0 ? printScale : std::max(GetDeviceCaps(dc, LOGPIXELSY) / 96.0, 1.0);
  const int half = static_cast<int>(std::lround(2.0 * scale));
  const double pixelsPerSample =
      static_cast<double>(ratio.denominator) / static_cast<double>(ratio.numerator);
  return pixelsPerSample >= 2.0 * (2 * half + 1) ? half : 0;
}

int PolyLineTraceDrawer::DrawPoints(HDC dc, std::int64_t w, std::int64_t x, std::int64_t column0X,
                                    LONG status) {
  if (!pointMap_ || w <= 0) return 0;
  const bool print = pane_ != nullptr && pane_->IsPrintMode() != 0;
  double sx = 1.0, s = 1.0;
  if (pane_ != nullptr) pane_->GetDrawingScale(&sx, &s);
  const int width = print ? static_cast<int>(static_cast<double>(penWidth_) * s) : 1;
  COLORREF colour = colour_;
  if (segmentMap_) {
    if (status == 3) {
      colour = ColourHook(colour_);
    } else if (status == 2) {
      colour = colourMode_ == 1 ? RGB(66, 66, 66) : RGB(0, 0, 0);
      if (pane_ != nullptr) colour = pane_->AdjustTraceColour(colour);
    }
  }
  const LOGBRUSH logBrush{BS_SOLID, colour, 0};
  HPEN pen = print ? ExtCreatePen(PS_GEOMETRIC | PS_ENDCAP_FLAT | PS_SOLID,
                                  static_cast<DWORD>(std::max(width, 1)), &logBrush, 0, nullptr)
                   : ExtCreatePen(PS_COSMETIC | PS_SOLID, 1, &logBrush, 0, nullptr);
  HBRUSH brush = CreateSolidBrush(colour);
  HGDIOBJ oldPen = SelectObject(dc, pen);
  HGDIOBJ oldBrush = SelectObject(dc, brush);
  const LONG lengthen = print && colourMode_ != 1 ? static_cast<LONG>(s - 1.0) : 0;
  // Samples further apart than twice a marker's width (a recording sampled every minute, or a
  // lone sample in the view) would show as the corners of a line or a one-pixel dot: each
  // sample gets a square of a few pixels, scaled by the resolution, in the trace's colour.
  const int half = SampleMarkerHalf(dc);
  // The record's first column: the pane draws nothing of a record left of it (the columns
  // before belong to the view's empty start or to the record before), so the first sample's
  // square, centred there, would lose its left half. A square is moved right to start at that
  // column: a shift of half a marker, where samples lie more than four markers apart.
  std::int64_t firstColumn = std::numeric_limits<std::int64_t>::min();
  if (half > 0) {
    std::int64_t start = 0;
    if (SUCCEEDED(pointMap_->GetStart(&start))) firstColumn = column0X - start;
  }
  const auto square = [&](const POINT& p) {
    const LONG cx = static_cast<LONG>(std::max<std::int64_t>(p.x, firstColumn + half));
    Rectangle(dc, cx - half, p.y - half, cx + half + 1, p.y + half + 1);
  };
  std::array<POINT, kBatchPoints> points{};
  std::int64_t drawn = 0;
  while (w > 0) {
    const LONG ask = static_cast<LONG>(std::min<std::int64_t>(w, 0x7FFFFFFF));
    LONG n = 0, k = 0;
    if (FAILED(pointMap_->GetPoints(x - column0X, ask, kBatchPoints, points.data(), &n, &k))) break;
    n = std::clamp<LONG>(n, 0, kBatchPoints) & ~1;
    if (n > 0) {
      for (LONG i = 0; i < n; ++i) points[static_cast<std::size_t>(i)].x += static_cast<LONG>(column0X);
      if (lengthen != 0) {
        for (LONG i = 0; i < n; i += 2) {
          POINT& second = points[static_cast<std::size_t>(i + 1)];
          if (points[static_cast<std::size_t>(i)].x == second.x) second.y += lengthen;
        }
      }
      PolyPolyline(dc, points.data(), SegmentCounts(), static_cast<DWORD>(n / 2));
      if (half > 0) {
        // A segment joins a sample (its start) to the next one (its end), or is the last
        // sample's own one-pixel segment: both ends of a joining segment are samples.
        for (LONG i = 0; i < n; i += 2) {
          const POINT& a = points[static_cast<std::size_t>(i)];
          const POINT& b = points[static_cast<std::size_t>(i + 1)];
          square(a);
          if (b.x != a.x) square(b);
        }
      }
    }
    if (k <= 0) break;
    drawn += k;
    // Fewer columns than asked and a batch not full: the map has no more points.
    if (k < w && n < kBatchPoints) break;
    w -= k;
    x += k;
  }
  SelectObject(dc, oldBrush);
  SelectObject(dc, oldPen);
  DeleteObject(brush);
  DeleteObject(pen);
  return static_cast<int>(drawn);
}

// ---- EventDrawer -------------------------------------------------------------------------------

EventDrawer::EventDrawer(std::uint64_t eventSource, std::uint64_t altRef)
    : DrawerBase(kDrawerKindEvents, eventSource) {
  altChannelRef_ = altRef;
}

EventDrawer::EventDrawer(const EventDrawer& other)
    : DrawerBase(other),
      markScale_(other.markScale_),
      segmentMap_(other.segmentMap_),
      endOffset_(other.endOffset_),
      colours_(other.colours_),
      colourId_(other.colourId_) {
  map_ = other.map_;
  service_ = other.service_;
  pane_ = other.pane_;
}

EventDrawer::~EventDrawer() = default;

HRESULT EventDrawer::SetPixelMap(IUnknown* map) {
  DrawerBase::SetPixelMap(map);
  segmentMap_ = map_ ? SegmentMapOf(map) : ComPtr<IRecordSegmentMap>();
  iterator_.Reset();
  return S_OK;
}

HRESULT EventDrawer::GetLayer(LONG* key, LONG* leftMargin, LONG* rightMargin) {
  if (key != nullptr) *key = kind_;
  if (leftMargin != nullptr) *leftMargin = 10;
  if (rightMargin != nullptr) *rightMargin = 10;
  return S_OK;
}

HRESULT EventDrawer::InvalidateCache(DWORD) {
  markScale_ = -1.0;
  return S_OK;
}

HRESULT EventDrawer::QueryPosition(std::int64_t* position) {
  if (position == nullptr) return E_POINTER;
  if (lastMarkX_ < 0) return S_FALSE;
  *position = lastMarkX_;
  return S_OK;
}

HRESULT EventDrawer::ClearSelected() {
  selected_ = false;
  iterator_.Reset();
  return S_OK;
}

HRESULT EventDrawer::DropCache() {
  iterator_.Reset();
  return S_OK;
}

HRESULT EventDrawer::Clone(DWORD, ITrellRecordDrawerFace** copy) {
  if (copy == nullptr) return E_POINTER;
  auto* drawer = new EventDrawer(*this);
  drawer->AddRef();
  *copy = drawer;
  return S_OK;
}

HRESULT EventDrawer::Draw(HDC dc, std::int64_t from, std::int64_t to, RecordOffset at, LONG x,
                          const RECT*, DWORD flags, void*, void*) {
  if (dc == nullptr) return E_POINTER;
  marksDrawn_ = 0;
  if ((flags & kDrawDropCache) != 0 || at.record != iteratorRecord_) iterator_.Reset();
  const std::int32_t r = at.record;
  const std::int64_t a = from, b = to;
  auto finish = [&] {
    if (static_cast<std::int32_t>(flags) >= 0) iterator_.Reset();
    return S_OK;
  };
  if (!map_) return finish();
  // 2. The samples of the record in [a, b).
  std::int64_t recordStart = 0, first = 0, end = 0;
  Qor::Rational ratio{1, 1};
  if (map_->GetRecordStart(r, &recordStart) != S_OK ||
      map_->GetRecordRange(r, &first, &end) != S_OK || FAILED(map_->GetScale(&ratio)) ||
      ratio.numerator <= 0 || ratio.denominator <= 0) {
    return finish();
  }
  const std::int64_t recordEnd = recordStart + end;
  if (recordEnd < a || recordStart > b) return finish();
  auto sampleOf = [&](std::int64_t position) {
    const __int128 scaled = static_cast<__int128>(position - recordStart) * ratio.numerator;
    return static_cast<std::int64_t>(scaled / ratio.denominator);
  };
  startSample_ = std::max<std::int64_t>(sampleOf(a), 0);
  endSample_ = b > recordEnd ? 0x7FFFFFFF : sampleOf(b) + 1;
  if (segmentMap_) {
    std::int64_t segFirst = 0, segEnd = 0x7FFFFFFF;
    if (segmentMap_->GetSampleRange(r, &segFirst, &segEnd) == S_OK) {
      startSample_ = std::max({startSample_, segFirst, std::int64_t{0}});
      if (segEnd != 0x7FFFFFFF) endSample_ = std::min(endSample_, segEnd);
    }
  }
  // 3. The iterator.
  if (!iterator_) {
    ComPtr<IHostRecordPointMaps> maps = PointMapsOf(service_.Get());
    if (!maps) return finish();
    const DWORD request = RequestFlags(drawingFlags, channelRef_, 0) | 0x80000000u;
    if (FAILED(maps->OpenEventIterator(channelRef_, request, r, startSample_, 0x7FFFFFFF,
                                       iterator_.ReleaseAndGetAddressOf())) ||
        !iterator_) {
      iterator_.Reset();
      return finish();
    }
    iteratorRecord_ = r;
  }
  // 4. The event colour object of the iterator's colour id.
  LONG id = 0;
  if (SUCCEEDED(iterator_->GetColourId(&id)) && id != colourId_) {
    colours_.Reset();
    if (id != 0) {
      if (IKivServiceProvider* provider = GetHostServiceProvider()) {
        provider->GetService(static_cast<DWORD>(id), IID_IHostEventColours,
                             colours_.ReleaseAndGetVoidAddress());
      }
    }
    colourId_ = id;
  }
  // 5. From the start; a finite end takes its last sample in.
  iterator_->Seek(startSample_);
  if (endSample_ != 0x7FFFFFFF) endSample_ += 1;
  // 6. Metrics.
  const double t = std::max(GetDeviceCaps(dc, LOGPIXELSX) / 96.0, 1.0);
  const int g = static_cast<int>(3.0 * t);
  const int technology = GetDeviceCaps(dc, TECHNOLOGY);
  const LOGBRUSH grey{BS_SOLID, RGB(0xC0, 0xC0, 0xC0), 0};
  HPEN linePen = (technology & 1) != 0
                     ? ExtCreatePen(PS_COSMETIC | PS_ALTERNATE, 1, &grey, 0, nullptr)
                     : ExtCreatePen(PS_GEOMETRIC | PS_DOT, static_cast<DWORD>(t), &grey, 0, nullptr);
  const COLORREF black = pane_ != nullptr ? pane_->AdjustTraceColour(RGB(0, 0, 0)) : RGB(0, 0, 0);
  HPEN outline = CreatePen(PS_SOLID, 1, black);
  double j = 1.0;
  if (pane_ != nullptr) {
    const float perMm = static_cast<float>(GetDeviceCaps(dc, LOGPIXELSY)) / 25.4f;
    j = pane_->PixelsPerMillimetreY(dc) / static_cast<double>(perMm);
  }
  markScale_ = j;
  const int diameter = 2 * g + 1;
  const int h = LaneHeight();
  HGDIOBJ oldPen = SelectObject(dc, linePen);
  HGDIOBJ oldBrush = GetCurrentObject(dc, OBJ_BRUSH);
  // The line's gaps show what lies beneath (traces, grid): in OPAQUE mode a styled pen would
  // fill them with the background colour and erase every other pixel of the traces under a mark.
  const int oldBkMode = SetBkMode(dc, TRANSPARENT);
  // 7. The marks.
  bool stop = false;
  while (!stop) {
    const BYTE* events = nullptr;
    LONG count = 0, stride = 0;
    if (iterator_->NextBlock(&events, &count, &stride) != S_OK || events == nullptr ||
        count <= 0 || stride < static_cast<LONG>(sizeof(HostDrawEvent))) {
      break;
    }
    for (LONG i = 0; i < count; ++i) {
      HostDrawEvent event{};
      std::memcpy(&event, events + static_cast<std::ptrdiff_t>(i) * stride, sizeof event);
      if (!std::isfinite(event.value)) continue;
      const double samplePosition = static_cast<double>(event.tick) + static_cast<double>(event.fraction);
      if (samplePosition >= static_cast<double>(endSample_)) {
        stop = true;
        break;
      }
      double px = 0.0;
      if (FAILED(map_->SampleToX(r, static_cast<std::int64_t>(std::floor(samplePosition)), &px))) {
        continue;
      }
      if (r == currentRecord_) lastMarkX_ = static_cast<std::int64_t>(px + 1.0);
      if (px < static_cast<double>(a)) continue;
      if (px >= static_cast<double>(b)) {
        stop = true;
        break;
      }
      const int X = static_cast<int>(std::floor(px + 0.5) + static_cast<double>(x - a));
      SelectObject(dc, linePen);
      MoveToEx(dc, X, 0, nullptr);
      LineTo(dc, X, h);
      RECT circle{X - g, 0, X + g + 1, diameter};
      if (j > 1.0 && !std::isnan(j)) {
        const int k = static_cast<int>(diameter * j + 0.5);
        circle.top = diameter / 2;
        circle.bottom = k + diameter / 2;
        circle.left = (2 * X + 1) / 2 - k / 2;
        circle.right = circle.left + k;
      }
      COLORREF fill = RGB(255, 255, 255);
      if (colours_) colours_->GetEventColour(&event, &fill);
      if (pane_ != nullptr) fill = pane_->AdjustTraceColour(fill);
      HBRUSH brush = CreateSolidBrush(fill);
      SelectObject(dc, outline);
      SelectObject(dc, brush);
      Ellipse(dc, circle.left, circle.top, circle.right, circle.bottom);
      SelectObject(dc, oldBrush);
      DeleteObject(brush);
      ++marksDrawn_;
    }
  }
  SetBkMode(dc, oldBkMode);
  SelectObject(dc, oldPen);
  SelectObject(dc, oldBrush);
  DeleteObject(linePen);
  DeleteObject(outline);
  // 8.
  return finish();
}

}  // namespace TrellDraw
