/*
 * Draws the graticule of one lane, record by record, behind a reference-counted drawer interface.
 * The base class keeps the lane, channel and selection state and takes the record service from the
 * pixel map. Several setters end in Setup, which in the graticule drawer does nothing until both
 * the pane and the map are there. Draw then paints from back to front, using grid rows taken from
 * the lane's scale and cached one-pixel-wide columns. Setting the last drawn record to -1 is the
 * shared signal that the rows must be fetched again. The metafile variant replaces the column
 * copies with pen lines.
 */
#include "tracedraw/drawer_base.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "foundation/prefixed_unit.h"
#include "foundation/ui/window_utils.h"
#include "hostclient/host_commands.h"
#include "platform/win/gdi/user_draw.h"
#include "platform/win/kernel/sync.h"
#include "platform/win/gdi/wingdi.h"
#include "tracedraw/time_axis.h"

namespace TrellDraw {
namespace {

// The rectangle is half open: right and bottom are not painted. Callers pass computed limits
// without checking them, because an empty or inverted rectangle returns before a brush is made.
void FillSolid(HDC dc, int left, int top, int right, int bottom, COLORREF colour) {
  if (left >= right || top >= bottom) return;
  HBRUSH brush = CreateSolidBrush(colour);
  const RECT r{left, top, right, bottom};
  FillRect(dc, &r, brush);
  DeleteObject(brush);
}

// LineTo stops short of its end point, so a thin line covers y0 to y1 - 1. The old pen goes back
// into the DC before the new one is deleted, since a selected pen must not be deleted.
void VerticalLine(HDC dc, int x, int y0, int y1, COLORREF colour, int width) {
  HPEN pen = CreatePen(PS_SOLID, width, colour);
  HGDIOBJ old = SelectObject(dc, pen);
  MoveToEx(dc, x, y0, nullptr);
  LineTo(dc, x, y1);
  SelectObject(dc, old);
  DeleteObject(pen);
}

}  // namespace

// ---- DrawerBase ------------------------------------------------------------------------------

DrawerBase::DrawerBase(LONG kind, std::uint64_t channelRef)
    : kind_(kind), channelRef_(channelRef), altChannelRef_((0xC0000000ull << 32) | 0x80000000u) {}

// The reference count, the pane, the pixel map and the record service are left out of the list. A
// copy therefore counts its own references and has to be given a map and a pane before it can
// reach any service.
DrawerBase::DrawerBase(const DrawerBase& other)
    : ITrellRecordDrawerFace(),
      drawingFlags(other.drawingFlags),
      kind_(other.kind_),
      rect_(other.rect_),
      laneFlags_(other.laneFlags_),
      paneIndex_(other.paneIndex_),
      channelRef_(other.channelRef_),
      altChannelRef_(other.altChannelRef_),
      currentRecord_(other.currentRecord_),
      gridRow_(other.gridRow_),
      triggerOffset_(other.triggerOffset_),
      selectionCleared_(other.selectionCleared_),
      selected_(other.selected_) {}

DrawerBase::~DrawerBase() = default;

HRESULT DrawerBase::QueryInterface(REFIID iid, void** out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  if (iid == IID_IUnknown || iid == IID_ITrellRecordDrawerFace) {
    *out = static_cast<ITrellRecordDrawerFace*>(this);
    AddRef();
    return S_OK;
  }
  return E_NOINTERFACE;
}

ULONG DrawerBase::AddRef() { return static_cast<ULONG>(InterlockedIncrement(&refs_)); }

ULONG DrawerBase::Release() {
  // The new count is kept in a local because the member is gone once the object has deleted
  // itself.
  const LONG left = InterlockedDecrement(&refs_);
  if (left == 0) delete this;
  return static_cast<ULONG>(left);
}

// The map is replaced even when the argument is null or does not offer the interface; the drawer
// then has no map. The result is S_OK in these cases too, so callers can't tell from it whether a
// map was accepted.
HRESULT DrawerBase::SetPixelMap(IUnknown* map) {
  ComPtr<IRecordDataPixMap> pixMap;
  if (map != nullptr) {
    map->QueryInterface(IID_IRecordDataPixMap, pixMap.ReleaseAndGetVoidAddress());
  }
  map_ = pixMap;
  selectionCleared_ = false;
  // The service belongs to the map it came from. It is dropped before the new map is asked, so a
  // failure leaves no service rather than that of the previous map.
  service_.Reset();
  if (map_) {
    ComPtr<IUnknown> service;
    if (SUCCEEDED(map_->GetRecordService(service.ReleaseAndGetAddressOf())) && service) {
      service->QueryInterface(IID_IHostRecordService, service_.ReleaseAndGetVoidAddress());
    }
  }
  return S_OK;
}

HRESULT DrawerBase::SetRecordView(IHostRecordView* view, DWORD) {
  return SetPixelMap(view);
}

HRESULT DrawerBase::SetLaneRect(LONG laneFlags, const RECT* rect) {
  laneFlags_ = laneFlags;
  // A null rectangle changes the lane flags alone and keeps the earlier position.
  if (rect != nullptr) rect_ = *rect;
  return S_OK;
}

HRESULT DrawerBase::GetLayer(LONG* key, LONG* leftMargin, LONG* rightMargin) {
  if (key != nullptr) *key = kind_;
  if (leftMargin != nullptr) *leftMargin = 0;
  if (rightMargin != nullptr) *rightMargin = 0;
  return S_OK;
}

HRESULT DrawerBase::QueryDataRange(LONG, std::int32_t first, std::int32_t last,
                                   GraphScaleRange* limits, BOOL* identity) {
  if (limits == nullptr) return E_POINTER;
  if (identity != nullptr) *identity = TRUE;
  const std::uint64_t ref = GetEffectiveChannelRef();
  // The low half of the reference is the channel number read as signed. A negative one means no
  // channel, which is answered with an unbounded range and S_FALSE before the service is needed; a
  // real channel without a service is an error.
  if (static_cast<std::int32_t>(ref & 0xFFFFFFFFu) < 0) {
    *limits = {-std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity()};
    return S_FALSE;
  }
  if (!service_) return E_FAIL;
  return service_->GetDataRange(ref, first, last, limits);
}

HRESULT DrawerBase::Select(LONG triggerOffset, BOOL cleared, LONG) {
  triggerOffset_ = triggerOffset;
  selected_ = true;
  selectionCleared_ = cleared != FALSE;
  // The call is virtual: in the graticule drawer it resets the last drawn record, so the next Draw
  // fetches the rows again.
  InvalidateCache(0xFF000000);
  return S_OK;
}

HRESULT DrawerBase::ClearSelected() {
  selected_ = false;
  return S_OK;
}

std::uint64_t DrawerBase::GetEffectiveChannelRef() {
  // A low half of 0x80000000, which the constructor stores, marks the alternative reference as
  // unset. If it holds 3 instead, the whole alternative reference wins, its high half included.
  return (altChannelRef_ & 0xFFFFFFFFu) != 0x80000000u ? altChannelRef_ : channelRef_;
}

HRESULT DrawerBase::SetPaneIndex(LONG, LONG index) {
  paneIndex_ = index;
  // The lane scale is looked up by pane index, so a derived Setup has to run again for the new
  // one.
  Setup();
  return S_OK;
}

HRESULT DrawerBase::SetDrawingService(IDrawerDataPane* pane) {
  pane_ = pane;
  Setup();
  return S_OK;
}

HRESULT DrawerBase::SetGridRow(LONG value) {
  gridRow_ = value;
  return S_OK;
}

HRESULT DrawerBase::OnOnlineEvent(LONG kind, std::int32_t record, LONG) {
  // Kind 2 alone moves the current record; other kinds are accepted without effect.
  if (kind == 2) currentRecord_ = record;
  return S_OK;
}

double DrawerBase::DeviceScaleX() const {
  // Both factors start at 1.0, so a drawer without a pane works unscaled.
  double x = 1.0, y = 1.0;
  if (pane_ != nullptr) pane_->GetDrawingScale(&x, &y);
  return x;
}

double DrawerBase::DeviceScaleY() const {
  double x = 1.0, y = 1.0;
  if (pane_ != nullptr) pane_->GetDrawingScale(&x, &y);
  return y;
}

// ---- Pre-trigger hatch -------------------------------------------------------------------------

namespace {
// The process-wide memory DC the hatch tiles are selected into.
HDC HatchDc() {
  // The DC is shared, and a bitmap can be selected into only one DC at a time. Each user therefore
  // puts the old bitmap back before it returns, which also allows the tile to be deleted later.
  static HDC dc = CreateCompatibleDC(nullptr);
  return dc;
}
}  // namespace

DrawPreTriggerBackground::~DrawPreTriggerBackground() {
  if (hatch_ != nullptr) DeleteObject(hatch_);
}

void DrawPreTriggerBackground::Prepare(int laneHeight) {
  // The tile depends on the lane height alone, so calling this before each paint costs nothing
  // while the height is unchanged. A height of zero or less keeps the existing tile.
  if (laneHeight == height_ || laneHeight <= 0) return;
  height_ = laneHeight;
  // The height rounded up to a multiple of 20, the distance between the hatch lines, so that tiles
  // join without a break in the pattern. Heights 81 to 100 give 100, and 101 gives 120.
  tileWidth_ = ((laneHeight - 1) / 20) * 20 + 20;
  if (hatch_ != nullptr) DeleteObject(hatch_);
  hatch_ = CreateBitmap(tileWidth_, laneHeight, 1, 1, nullptr);
  if (hatch_ == nullptr) return;
  HDC dc = HatchDc();
  HGDIOBJ old = SelectObject(dc, hatch_);
  PatBlt(dc, 0, 0, tileWidth_, laneHeight, WHITENESS);
  HPEN pen = CreatePen(PS_SOLID, 8, RGB(0, 0, 0));
  HGDIOBJ oldPen = SelectObject(dc, pen);
  // The factor is about 2.56 rows down for each pixel to the left. For k = 20 the line runs from
  // (20, 0) to (-1, 52), as 20 * 2.56 is cut to 51 and 1 is added.
  const double slope = 1.0 / std::cos(1.1693705988362009);
  // Starting points go on past the right edge by the lane height, because lines that begin out
  // there still slope into the lower right part of the tile.
  for (int k = 0; k < tileWidth_ + laneHeight; k += 20) {
    MoveToEx(dc, k, 0, nullptr);
    LineTo(dc, -1, static_cast<int>(k * slope) + 1);
  }
  SelectObject(dc, oldPen);
  DeleteObject(pen);
  SelectObject(dc, old);
}

void DrawPreTriggerBackground::Draw(HDC dc, int phase, int left, int right) {
  if (right <= left || hatch_ == nullptr || tileWidth_ <= 0) return;
  HDC src = HatchDc();
  HGDIOBJ old = SelectObject(src, hatch_);
  HBRUSH brush = CreateSolidBrush(GetNearestColor(dc, kPreTriggerColour));
  HGDIOBJ oldBrush = SelectObject(dc, brush);
  const COLORREF oldText = SetTextColor(dc, RGB(0, 0, 0));
  // A monochrome source takes the text colour for its black pixels and the background colour for
  // its white ones. Black and white are set so that the raster operation sees the tile's own
  // values, whatever colours the caller had selected.
  const COLORREF oldBack = SetBkColor(dc, RGB(255, 255, 255));
  // The remainder of a negative number is negative in C++, so the width is added and the remainder
  // taken again. With a width of 100 and a phase of -30 the source starts at 70: the first copy is
  // 30 pixels wide and later ones start at 0.
  int sx = ((phase % tileWidth_) + tileWidth_) % tileWidth_;
  for (int x = left; x < right;) {
    const int w = std::min(tileWidth_ - sx, right - x);
    BitBlt(dc, x, 0, w, height_, src, sx, 0, kRopBrushThroughBlack);
    x += w;
    sx = 0;
  }
  SetTextColor(dc, oldText);
  SetBkColor(dc, oldBack);
  SelectObject(dc, oldBrush);
  DeleteObject(brush);
  SelectObject(src, old);
}

// ---- GraticuleDrawer ---------------------------------------------------------------------------

GraticuleDrawer::GraticuleDrawer(std::uint64_t channelRef, LONG scaleNumber, COLORREF grid)
    : DrawerBase(kDrawerKindGraticule, channelRef), gridColour(grid), scaleNumber_(scaleNumber) {
  // NaN stands for a level not yet read; LevelRow turns it into a row far outside the lane.
  thresholds_.level[0] = thresholds_.level[1] = std::numeric_limits<double>::quiet_NaN();
}

// The column bitmaps, their DC, the hatch and the rows are not copied: each drawer deletes its own
// GDI objects, and sharing the handles would delete them twice. Clone makes new columns from the
// copied lane rectangle.
GraticuleDrawer::GraticuleDrawer(const GraticuleDrawer& other)
    : DrawerBase(other),
      rowFlags(other.rowFlags),
      gridStyle(other.gridStyle),
      gridShown(other.gridShown),
      gapsShown(other.gapsShown),
      gridColour(other.gridColour),
      scaleNumber_(other.scaleNumber_),
      thresholds_(other.thresholds_) {}

GraticuleDrawer::~GraticuleDrawer() { FreeColumns(); }

// The bitmaps can be deleted here because each user has deselected them from the DC. The height
// goes back to 0 along with the handles, so that MakeColumns does not take the freed columns for
// current ones.
void GraticuleDrawer::FreeColumns() {
  for (HBITMAP* b : {&minorColumn_, &majorColumn_, &solidColumn_, &solidColumn2_}) {
    if (*b != nullptr) DeleteObject(*b);
    *b = nullptr;
  }
  if (columnDc_ != nullptr) DeleteDC(columnDc_);
  columnDc_ = nullptr;
  columnHeight_ = 0;
  columnRows_[0].clear();
  columnRows_[1].clear();
}

// Each column is one pixel wide with one bit for each row of the lane, so it has to be rebuilt
// when the height changes, while a change of width needs nothing. The hatch tile is brought to the
// same height.
void GraticuleDrawer::MakeColumns() {
  const int h = LaneHeight();
  if (h == columnHeight_ && columnDc_ != nullptr) return;
  FreeColumns();
  if (h <= 0) return;
  columnDc_ = CreateCompatibleDC(nullptr);
  columnHeight_ = h;
  for (HBITMAP* b : {&minorColumn_, &majorColumn_, &solidColumn_, &solidColumn2_}) {
    *b = CreateBitmap(1, h, 1, 1, nullptr);
  }
  for (HBITMAP b : {solidColumn_, solidColumn2_}) {
    HGDIOBJ old = SelectObject(columnDc_, b);
    PatBlt(columnDc_, 0, 0, 1, h, BLACKNESS);
    SelectObject(columnDc_, old);
  }
  RefillColumns();
  if (preTrigger_) preTrigger_->Prepare(h);
}

// White pixels leave the target as it is and black ones are painted. The list of row numbers is
// filled together with the bitmap, because DrawRows uses the list or the bitmap depending on the
// map mode, and both have to show the same rows.
void GraticuleDrawer::RefillColumns() {
  if (columnDc_ == nullptr) return;
  for (int kind = 0; kind < 2; ++kind) {
    HBITMAP b = kind == 0 ? minorColumn_ : majorColumn_;
    HGDIOBJ old = SelectObject(columnDc_, b);
    PatBlt(columnDc_, 0, 0, 1, columnHeight_, WHITENESS);
    columnRows_[kind].clear();
    // True while the two top bits are clear; with either bit set both columns stay white and the
    // lists empty, so no row is drawn from them.
    if (rowFlags <= 0x3FFFFFFF) {
      for (const GridRow& row : rows_) {
        const bool major = row.kind == 2;
        // Kind 2 goes into the major column and other kinds into the minor one. Rows outside the
        // lane are dropped here, so the line path needs no check of its own.
        if (row.y >= 0 && row.y < columnHeight_ && major == (kind == 1)) {
          SetPixel(columnDc_, 0, row.y, RGB(0, 0, 0));
          columnRows_[kind].push_back(row.y);
        }
      }
    }
    SelectObject(columnDc_, old);
  }
}

void GraticuleDrawer::SetRows(std::vector<GridRow> rows) {
  rows_ = std::move(rows);
  // RebuildRows sets this flag before it asks the scale; arriving here is what clears it. A
  // rebuild that gives up on the way leaves it set.
  rowFlags &= ~kRowsRebuilding;
  RefillColumns();
}

// These values last until RebuildRows next receives ticks, for it then sets both rows from the
// scale's own limits.
void GraticuleDrawer::SetOutOfRangeRows(int upper, bool upperShown, int lower, bool lowerShown) {
  upperRow_ = upper;
  upperShown_ = upperShown;
  lowerRow_ = lower;
  lowerShown_ = lowerShown;
}

void GraticuleDrawer::EnablePreTrigger() {
  if (!preTrigger_) preTrigger_ = std::make_unique<DrawPreTriggerBackground>();
  // Before the lane has a height there is nothing to size the tile by; MakeColumns and
  // PrepareBackground prepare it later.
  if (LaneHeight() > 0) preTrigger_->Prepare(LaneHeight());
}

HRESULT GraticuleDrawer::SetPixelMap(IUnknown* map) {
  DrawerBase::SetPixelMap(map);
  lastDrawn_ = -1;
  Setup();
  return S_OK;
}

HRESULT GraticuleDrawer::SetLaneRect(LONG laneFlags, const RECT* rect) {
  DrawerBase::SetLaneRect(laneFlags, rect);
  if (LaneHeight() != columnHeight_) MakeColumns();
  lastDrawn_ = -1;
  Setup();
  return S_OK;
}

HRESULT GraticuleDrawer::SetDrawingService(IDrawerDataPane* pane) {
  pane_ = pane;
  Setup();
  return S_OK;
}

void GraticuleDrawer::Setup() {
  if (pane_ == nullptr || !map_) return;
  // The lane's grid-row setting: 1 when the lane has the scale the grid follows, 0 when not;
  // an unknown lane leaves everything as it was.
  ComPtr<IGraphScale> scale;
  const HRESULT hr = pane_->GetLaneScale(paneIndex_, scaleNumber_, scale.ReleaseAndGetAddressOf());
  // Returning here keeps the map's parameters as well as the grid-row setting. Other failures go
  // on with the setting at 0.
  if (hr == E_INVALIDARG) return;
  gridRow_ = SUCCEEDED(hr) && scale ? 1 : 0;
  gapWidth_ = gapsShown ? 2 : 0;
  const double s = DeviceScaleX();
  map_->SetParameter(kPixMapFirstGap, 0);
  // The fraction is cut off: a scale of 1.5 gives 10. The next parameter is 7 with gaps shown and
  // 5 without, and the map has to be told again whenever either value changes.
  map_->SetParameter(kPixMapTickRoom, static_cast<std::int32_t>(7 * s));
  map_->SetParameter(kPixMapGapMarkRoom, gapWidth_ + 5);
  if (gapsShown) {
    map_->SetParameter(kPixMapGapsShown, 0);
  } else {
    map_->SetParameter(kPixMapGapsHidden, 0);
  }
}

HRESULT GraticuleDrawer::GetLayer(LONG* key, LONG* leftMargin, LONG* rightMargin) {
  if (key != nullptr) *key = kind_;  // layer 0, first
  if (leftMargin != nullptr) *leftMargin = 0;
  if (rightMargin != nullptr) *rightMargin = 0;
  return S_OK;
}

HRESULT GraticuleDrawer::InvalidateCache(DWORD) {
  lastDrawn_ = -1;
  return S_OK;
}

HRESULT GraticuleDrawer::ClearSelected() {
  selected_ = false;
  lastDrawn_ = -1;
  return S_OK;
}

HRESULT GraticuleDrawer::PrepareBackground(HDC) {
  if (preTrigger_) preTrigger_->Prepare(LaneHeight());
  return S_OK;
}

HRESULT GraticuleDrawer::AcceptTransform(LONG scaleNumber, double, LONG_PTR argument,
                                         IGraphScale* scale) {
  // S_FALSE tells the caller that the change concerns another scale; nothing has been altered
  // then. For its own scale the argument, when not 0, is read as a pointer to a transform.
  if (scaleNumber != scaleNumber_) return S_FALSE;
  if (argument != 0) {
    const auto* t = reinterpret_cast<const GraphScaleTransform*>(argument);
    verticalScale_ = t->scale;
    verticalOffset_ = t->offset;
  }
  lastDrawn_ = -1;
  RebuildRows(scale);
  return S_OK;
}

// Takes the value-to-pixel transform, the grid rows and the out-of-range limits from the scale, in
// that order, as the limits are converted with the transform just read. When the scale gives no
// ticks, the earlier rows and limits stay in place.
void GraticuleDrawer::RebuildRows(IGraphScale* scale) {
  if (LaneHeight() <= 0 || rect_.right <= rect_.left) return;
  rowFlags |= kRowsRebuilding;
  if (scale == nullptr) return;
  GraphScaleTransform t{1.0, 0.0};
  if (scale->GetPixelTransform(&t) == S_OK) {
    // From here on a value's row is (value + offset) * factor. With offset -100 and factor -2, the
    // value 80 lies at row 40 and 10 at row 180. LevelRow uses the same pair, which keeps
    // thresholds and limits aligned.
    pixelFactor_ = t.scale;
    pixelOffset_ = t.offset;
  }
  ComPtr<IGraphScaleDrawing> drawing;
  scale->QueryInterface(IID_IGraphScaleDrawing, drawing.ReleaseAndGetVoidAddress());
  LONG count = 0;
  if (!drawing || FAILED(drawing->GetTickCount(&count)) || count <= 0) return;
  std::vector<GraphScaleTick> ticks(static_cast<std::size_t>(count));
  LONG got = 0;
  if (FAILED(drawing->GetTicks(count, ticks.data(), &got))) return;
  RECT scaleRect{0, 0, 0, 0};
  drawing->GetRect(&scaleRect);
  // The scale's ticks are the major rows; a minor row lies halfway between two majors.
  std::vector<GridRow> rows;
  std::vector<int> ys;
  // Fewer ticks may arrive than were counted, so the loop runs to the number received.
  for (LONG i = 0; i < got; ++i) ys.push_back(static_cast<int>(ticks[static_cast<std::size_t>(i)].offset));
  // Sorting makes neighbours in the list neighbours on the screen, which the halfway rows depend
  // on. Ticks at 90, 10 and 50 give major rows 10, 50 and 90 with minor rows 30 and 70.
  std::sort(ys.begin(), ys.end());
  for (std::size_t i = 0; i < ys.size(); ++i) {
    rows.push_back({ys[i], 2});
    if (i + 1 < ys.size()) rows.push_back({(ys[i] + ys[i + 1]) / 2, 1});
  }
  SetRows(std::move(rows));
  // Out of range: beyond the scale's range limits (the channel's full range).
  upperShown_ = lowerShown_ = false;
  ComPtr<IGraphScaleSpan> span;
  scale->QueryInterface(IID_IGraphScaleSpan, span.ReleaseAndGetVoidAddress());
  double high = 0, low = 0;
  if (span && span->GetRangeLimits(&high, &low) == S_OK) {
    const double ya = (high + pixelOffset_) * pixelFactor_;
    const double yb = (low + pixelOffset_) * pixelFactor_;
    const double h = LaneHeight();
    // The sign of the factor decides which limit is higher on the screen, so the two are ordered
    // by row and not by value.
    const double top = std::min(ya, yb), bottom = std::max(ya, yb);
    // A limit on or outside the lane's edge leaves nothing to shade. The finite test also keeps an
    // unbounded range away from the conversion to int, which is undefined for infinity.
    if (std::isfinite(top) && top > 0 && top < h) {
      upperRow_ = static_cast<int>(top);
      upperShown_ = true;
    }
    if (std::isfinite(bottom) && bottom > 0 && bottom < h) {
      lowerRow_ = static_cast<int>(bottom);
      lowerShown_ = true;
    }
  }
}

int GraticuleDrawer::LevelRow(int line) const {
  double level = thresholds_.level[line];
  const std::u16string& prefix = thresholds_.prefix[line];
  if (!prefix.empty()) level /= SiPrefixScale(prefix[0]);
  const double y = (level + pixelOffset_) * pixelFactor_;
  // NaN has to be caught before the clamp, which would let it through to an undefined conversion.
  // The bound of 16000 keeps extreme levels within a range that later integer arithmetic can take.
  if (std::isnan(y)) return 16000;
  return static_cast<int>(std::clamp(std::trunc(y), -16000.0, 16000.0));
}

// Besides painting the bands this stores the rows at which Draw later paints the threshold lines,
// so it has to run first with the same horizontal range. Row 0 is the upper one when both lines
// are shown; with a single line both entries hold its row.
void GraticuleDrawer::DrawThresholds(HDC dc, int left, int right) {
  ThresholdSettings& t = thresholds_;
  if (left >= right || (t.flags & (kLine1 | kLine2)) == 0) return;
  const int h = LaneHeight();
  const bool one = (t.flags & kLine1) != 0, two = (t.flags & kLine2) != 0;
  if (one && two) {
    const int a = LevelRow(0), b = LevelRow(1);
    t.row[0] = std::min(a, b);
    t.row[1] = std::max(a, b);
  } else {
    t.row[0] = t.row[1] = LevelRow(one ? 0 : 1);
  }
  // The middle band needs its own flag and both lines, as it has no second edge otherwise.
  if ((t.flags & (kBandMiddle | kLine1 | kLine2)) == (kBandMiddle | kLine1 | kLine2)) {
    FillSolid(dc, left, t.row[0], right, t.row[1], t.middle);
  }
  // With a factor of zero or less, larger values lie higher on the screen. The two branches swap
  // the sides, so band4 stays on the side of the larger values and band8 on that of the smaller
  // ones.
  if (pixelFactor_ <= 0) {
    if ((t.flags & kBand4) != 0) FillSolid(dc, left, 0, right, t.row[0], t.band4);
    if ((t.flags & kBand8) != 0) FillSolid(dc, left, t.row[1], right, h, t.band8);
  } else {
    if ((t.flags & kBand4) != 0) FillSolid(dc, left, t.row[1], right, h, t.band4);
    if ((t.flags & kBand8) != 0) FillSolid(dc, left, 0, right, t.row[0], t.band8);
  }
}

// In MM_TEXT one logical unit is one pixel, so a line of width 1 covers just the pixels a copied
// column would. Under other mappings the two could differ, and the columns are copied instead.
bool GraticuleDrawer::LinesMatchColumnCopies(HDC dc) { return GetMapMode(dc) == MM_TEXT; }

void GraticuleDrawer::DrawSegments(HDC dc, const std::vector<POINT>& points, COLORREF colour) {
  if (points.empty()) return;
  // The points come in pairs, the two ends of each segment, so each count is 2: six points make
  // three separate lines.
  const std::vector<DWORD> counts(points.size() / 2, 2);
  HPEN pen = CreatePen(PS_SOLID, 1, colour);
  HGDIOBJ oldPen = SelectObject(dc, pen);
  const int oldRop = SetROP2(dc, R2_COPYPEN);
  PolyPolyline(dc, points.data(), counts.data(), static_cast<DWORD>(counts.size()));
  SetROP2(dc, oldRop);
  SelectObject(dc, oldPen);
  DeleteObject(pen);
}

// The column's black rows in the brush colour over [left, right), the rest kept. In device units
// that is one horizontal line per black row, all in one call; otherwise the column is stretched
// across with the raster operation that paints the brush through black.
void GraticuleDrawer::DrawRows(HDC dc, int left, int right, bool major) {
  if (columnDc_ == nullptr || right <= left) return;
  if (LinesMatchColumnCopies(dc)) {
    std::vector<POINT> points;
    points.reserve(columnRows_[major ? 1 : 0].size() * 2);
    for (int y : columnRows_[major ? 1 : 0]) {
      points.push_back(POINT{left, y});
      points.push_back(POINT{right, y});
    }
    // This path takes the colour that DrawGrid stored for the pass, while the copy below takes it
    // from the brush in the DC. DrawGrid sets both to the same colour.
    DrawSegments(dc, points, passColour_);
    return;
  }
  HGDIOBJ old = SelectObject(columnDc_, major ? majorColumn_ : minorColumn_);
  const int oldMode = SetStretchBltMode(dc, COLORONCOLOR);
  StretchBlt(dc, left, 0, right - left, columnHeight_, columnDc_, 0, 0, 1, columnHeight_,
             kRopBrushThroughBlack);
  SetStretchBltMode(dc, oldMode);
  SelectObject(columnDc_, old);
}

void GraticuleDrawer::DrawVerticals(HDC dc, int firstX, int lastX, int xOrigin, double start,
                                    double spacing, COLORREF colour, bool, bool* drawn) {
  // Written as a negation so that NaN is refused too. A spacing of zero would keep the loops below
  // from ever reaching the right edge.
  if (columnDc_ == nullptr || !(spacing > 0)) return;
  if (gridStyle == 0 && LinesMatchColumnCopies(dc)) {
    // The solid column is black from top to bottom: each copy is a one-pixel line of the
    // brush colour over the lane's height, so the lines go out in one call.
    std::vector<POINT> points;
    for (double x = start;; x += spacing) {
      // Rounding is done for each line from the exact position, so errors do not add up. With
      // start 100.4, spacing 12.5 and origin 60 the lines fall at 40, 53 and 65.
      const int dx = static_cast<int>(std::floor(x + 0.5)) - xOrigin;
      if (dx >= lastX) break;
      if (dx < firstX) continue;
      points.push_back(POINT{dx, 0});
      points.push_back(POINT{dx, columnHeight_});
    }
    DrawSegments(dc, points, colour);
    if (drawn != nullptr && !points.empty()) *drawn = true;
    return;
  }
  // Styles other than 0 copy the minor column for both passes, so a vertical line appears as dots
  // at the minor rows.
  HGDIOBJ old = SelectObject(columnDc_, gridStyle == 0 ? solidColumn_ : minorColumn_);
  for (double x = start;; x += spacing) {
    const int dx = static_cast<int>(std::floor(x + 0.5)) - xOrigin;
    if (dx >= lastX) break;
    if (dx < firstX) continue;
    BitBlt(dc, dx, 0, 1, columnHeight_, columnDc_, 0, 0, kRopBrushThroughBlack);
    if (drawn != nullptr) *drawn = true;
  }
  SelectObject(columnDc_, old);
}

void GraticuleDrawer::DrawGrid(HDC dc, const TickLayout& grid, int o, int l, int c, int right,
                               bool noData) {
  if (rows_.empty() || l >= right) return;
  const double h = grid.pixelsPerMinor;
  const double majorSpacing = grid.minorsPerMajor * h;
  if (!(h > 0)) return;
  // The axis position that belongs to the left edge l, given that offset o lies at pixel c.
  const double L = static_cast<double>(o + l - c);
  double firstMinor = grid.firstMinorX, firstMajor = grid.firstMajorX;
  // Skips the lines before the left edge in one step. With a first line at 3, a spacing of 10 and
  // an edge at 57, five spacings are added, giving 53; DrawVerticals passes over what still lies
  // before the edge.
  if (std::floor(firstMinor + 0.5) < L) firstMinor += h * std::round((L - firstMinor) / h);
  if (std::floor(firstMajor + 0.5) < L) {
    firstMajor += majorSpacing * std::round((L - firstMajor) / majorSpacing);
  }
  if (!gridShown || noData) return;
  const COLORREF major = LightenColor(gridColour, gridStyle == 1 ? -0.3 : 0.15);
  HsvColor hsv(major);
  // The minor colour is a lighter major colour, by an amount that grows with saturation up to a
  // limit: 0.4 gives 0.25, while 0.8 would give 0.5 and is held at 0.35.
  const COLORREF minor = LightenColor(major, std::min(hsv.saturation / 1.6, 0.35));
  const int xOrigin = o - c;
  // Minor lines come first so that major ones lie on top where they coincide.
  for (int pass = 0; pass < 2; ++pass) {
    const bool isMajor = pass == 1;
    COLORREF colour = isMajor ? major : minor;
    if (pane_ != nullptr) colour = pane_->AdjustTraceColour(colour);
    passColour_ = colour;
    HBRUSH brush = CreateSolidBrush(colour);
    HGDIOBJ oldBrush = SelectObject(dc, brush);
    const COLORREF oldText = SetTextColor(dc, RGB(0, 0, 0));
    const COLORREF oldBack = SetBkColor(dc, RGB(255, 255, 255));
    // Full horizontal lines belong to style 0 alone, and the top bit of the row flags turns them
    // off there too.
    if (gridStyle == 0 && rowFlags < 0x80000000u) DrawRows(dc, l, right, isMajor);
    if ((rowFlags & kRowsNoVerticals) == 0) {
      bool drawn = false;
      DrawVerticals(dc, l, right, xOrigin, isMajor ? firstMajor : firstMinor,
                    isMajor ? majorSpacing : h, colour, isMajor, &drawn);
    }
    SetTextColor(dc, oldText);
    SetBkColor(dc, oldBack);
    SelectObject(dc, oldBrush);
    DeleteObject(brush);
  }
}

void GraticuleDrawer::DrawRecordMarks(HDC dc, std::int32_t record, int x0, std::int64_t o,
                                      std::int64_t span, DWORD flags) {
  if (record <= 0) return;
  const int h = LaneHeight();
  const bool print = pane_ != nullptr && pane_->IsPrintMode() != 0;
  const double t = pane_ != nullptr ? pane_->PixelsPerMillimetreX(pane_->GetPrintDC())
                                    : kPixelsPerMillimetre;
  bool startMark = false;
  DWORD style = 0;
  LONG unitMode = 0;
  if (pane_ != nullptr) pane_->GetStyle(&unitMode, &style);
  if (gridRow_ != 0 && (style & 0x40000000u) == 0 && service_ && pane_ != nullptr) {
    LONG channel = -1;
    ULONGLONG set = 0;
    // The channel is used as a bit position in a 64-bit set, so it has to be 0 to 63; a larger
    // shift is undefined.
    if (SUCCEEDED(pane_->GetLaneChannel(paneIndex_, &channel)) && channel >= 0 && channel < 64 &&
        SUCCEEDED(service_->GetRecordStartChannels(record, &set))) {
      const bool in = ((set >> channel) & 1u) != 0;
      if (in) {
        VerticalLine(dc, x0 - 2, 0, h, RGB(0, 0, 0), print ? static_cast<int>(0.3 * t + 0.5) : 1);
        startMark = true;
      }
    }
  }
  // A gap mark gives way to a start mark. The span must also reach the pixels just before the
  // record: with an offset of -10, a span of 7 ends at -3 and gets the mark, and one of 6 does
  // not.
  if (!startMark && gapsShown && (flags & kPassNoGapMark) == 0 && o < -1 && o + span >= -3) {
    if (print) {
      VerticalLine(dc, x0 - static_cast<int>(3 * DeviceScaleX()), 2, h - 2, RGB(0, 0, 0),
                   static_cast<int>(0.4 * t + 0.5));
    } else {
      VerticalLine(dc, x0 - 3, 2, h - 2, kRecordGapColour, 2);
    }
  }
}

// Paints pixels from x onwards, where x shows the given offset of the record; a negative offset
// means the strip begins in front of the record. The clip limits the work to its columns, and the
// lane's top is taken as row 0.
HRESULT GraticuleDrawer::Draw(HDC dc, std::int64_t from, std::int64_t to, RecordOffset at,
                              LONG x, const RECT* clip, DWORD flags, void* timeAxis, void*) {
  if (dc == nullptr || clip == nullptr) return E_POINTER;
  const int h = LaneHeight();
  const std::int32_t r = at.record;
  const std::int64_t o = at.offset;
  const int c = x;
  const int g = clip->left, hi = clip->right;
  // The pixel transform and the rows of the lane's scale, once per record (before the no-data
  // test, so that rows a scale could not give earlier do not count as no data now).
  if (gridRow_ != 0 && r != lastDrawn_ && pane_ != nullptr) {
    ComPtr<IGraphScale> scale;
    if (SUCCEEDED(pane_->GetLaneScale(paneIndex_, scaleNumber_, scale.ReleaseAndGetAddressOf()))) {
      RebuildRows(scale.Get());
    }
  }
  // 1. No data.
  bool noData = rowFlags > 0xBFFFFFFFu;
  if (!noData && (rowFlags & kRowsSkipHasData) == 0 && service_ && pane_ != nullptr) {
    LONG channel = -1;
    if (SUCCEEDED(pane_->GetLaneChannel(paneIndex_, &channel))) {
      const std::uint64_t ref = (channelRef_ & 0xFFFFFFFF00000000ull) |
                                static_cast<std::uint32_t>(channel);
      // The lane's channel replaces the low half of the drawer's reference. S_FALSE alone means no
      // data, so a failing query does not grey out the lane.
      noData = service_->HasData(ref, r) == S_FALSE;
    }
  }
  // 2. The fill range and the record's own left.
  const std::int64_t span = to - from;
  const int left = r != 0 ? std::max(g, c) : g;
  const int right = static_cast<int>(std::min<std::int64_t>(c + span, hi));
  // Where the record's own pixels begin. With x = 100 and offset -20 this is 120, and pixels 100
  // to 119 get background but no grid. An offset of zero or more starts at x, or at the clip edge
  // if that is further right.
  const int l = o < 0 ? static_cast<int>(std::max<std::int64_t>(c - o, g)) : std::max(c, g);
  // 3. Background.
  if ((rowFlags & kRowsNoBackground) == 0) {
    COLORREF colour = selected_ && !selectionCleared_ && r == currentRecord_
                          ? kCurrentRecordColour
                          : (pane_ != nullptr ? pane_->GetBackgroundColour() : RGB(255, 255, 255));
    if (noData) colour = GetSysColor(COLOR_3DLIGHT);
    FillSolid(dc, left, 0, right, h, colour);
  }
  // 5. Threshold bands.
  DrawThresholds(dc, l, right);
  // 6. Pre-trigger shading of the current record.
  if (preTrigger_ && triggerOffset_ < 0 && selected_ && r == currentRecord_) {
    // The phase is counted from the record's start and not from the screen, so the hatch moves
    // with the record and adjoining strips meet without a seam.
    preTrigger_->Draw(dc, static_cast<int>(o + l - c), l, right);
  }
  // 7. Out-of-range shading.
  if ((rowFlags & kRowsNoVerticals) == 0) {
    if (upperShown_) FillSolid(dc, l, 0, right, upperRow_, kOutOfRangeColour);
    if (lowerShown_) FillSolid(dc, l, lowerRow_, right, h, kOutOfRangeColour);
  }
  // 8. Grid, then the threshold lines.
  if (from < to) {
    if (timeAxis != nullptr) {
      DrawGrid(dc, *static_cast<const TickLayout*>(timeAxis), static_cast<int>(o), l, c, right,
               noData);
    }
    const ThresholdSettings& t = thresholds_;
    if (l < right) {
      // Painted after the grid so that grid lines do not cut through them. The rows are those
      // DrawThresholds stored above for this same range.
      if ((t.flags & kLine1) != 0) FillSolid(dc, l, t.row[0], right, t.row[0] + 1, t.line[0]);
      if ((t.flags & kLine2) != 0) FillSolid(dc, l, t.row[1], right, t.row[1] + 1, t.line[1]);
    }
  }
  // 9. Record-boundary marks.
  if (o < 0) DrawRecordMarks(dc, r, static_cast<int>(c - o), o, span, flags);
  lastDrawn_ = r;
  return S_OK;
}

// Takes over the grid and threshold settings that can be read; whatever is not offered or fails
// keeps its present value, so a partial answer is no error.
HRESULT GraticuleDrawer::ReadDisplaySettings(IUnknown* display, IUnknown* channelDisplay) {
  ComPtr<IHostGridDisplay> grid;
  if (display != nullptr) {
    display->QueryInterface(IID_IHostGridDisplay, grid.ReleaseAndGetVoidAddress());
  }
  if (grid) {
    BOOL shown = TRUE;
    COLORREF colour = gridColour;
    LONG style = gridStyle;
    if (SUCCEEDED(grid->GetGrid(&shown, &colour, &style))) {
      gridColour = colour;
      gridShown = shown != FALSE;
      gridStyle = style;
    }
    BOOL gaps = TRUE;
    // Setup runs just when the setting changes, because the gap width is part of the room
    // requested from the pixel map.
    if (SUCCEEDED(grid->GetRecordGapsShown(&gaps)) && (gaps != FALSE) != gapsShown) {
      gapsShown = gaps != FALSE;
      Setup();
    }
  }
  // The threshold properties of the drawer's channel.
  ComPtr<IPropertyService> properties;
  if (channelDisplay != nullptr) {
    channelDisplay->QueryInterface(IID_IPropertyService, properties.ReleaseAndGetVoidAddress());
  }
  if (!properties) properties = ComPtr<IPropertyService>(GetHostPropertyService());
  if (!properties) return S_OK;
  const auto channel = static_cast<DWORD>(channelRef_ & 0xFFFFFFFFu);
  auto read = [&](DWORD id, DWORD index) {
    ComPtr<IHostDisplayProperty> p;
    properties->GetPropertyObject(id, channel, index, IID_IHostDisplayProperty,
                                  p.ReleaseAndGetVoidAddress());
    return p;
  };
  ThresholdSettings& t = thresholds_;
  // The properties are numbered from 1 and the arrays from 0, hence the index - 1 below.
  for (DWORD index = 1; index <= 2; ++index) {
    const std::uint32_t bit = index == 1 ? kLine1 : kLine2;
    if (auto line = read(kPropertyThresholdLine, index)) {
      BOOL shown = FALSE;
      COLORREF colour = t.line[index - 1];
      if (SUCCEEDED(line->GetLine(&shown, &colour))) {
        t.flags = shown != FALSE ? (t.flags | bit) : (t.flags & ~bit);
        t.line[index - 1] = colour;
      }
    }
    if (auto level = read(kPropertyThresholdLevel, index)) {
      double value = 0;
      BSTR unit = nullptr, prefix = nullptr;
      if (SUCCEEDED(level->GetLevel(&value, &unit, &prefix))) {
        t.level[index - 1] = value;
        t.unit[index - 1] = unit != nullptr ? std::u16string(unit) : std::u16string();
        t.prefix[index - 1] = prefix != nullptr ? std::u16string(prefix) : std::u16string();
      }
      // The strings belong to this function once returned. They start as null and are released
      // outside the success test, so they are freed after a failure as well.
      if (unit != nullptr) SysFreeString(unit);
      if (prefix != nullptr) SysFreeString(prefix);
    }
  }
  if (auto bands = read(kPropertyThresholdBands, 0)) {
    DWORD flags = 0;
    if (SUCCEEDED(bands->GetBands(&flags, &t.band4, &t.middle, &t.band8))) {
      // Replaces the three band bits and keeps the line bits set in the loop above.
      t.flags = (t.flags & ~(kBand4 | kBand8 | kBandMiddle)) |
                (flags & (kBand4 | kBand8 | kBandMiddle));
    }
  }
  lastDrawn_ = -1;
  return S_OK;
}

HRESULT GraticuleDrawer::Clone(DWORD flags, ITrellRecordDrawerFace** copy) {
  if (copy == nullptr) return E_POINTER;
  GraticuleDrawer* made = nullptr;
  if ((flags & 0x40000000u) != 0) {
    made = new MetafileGraticuleDrawer(*this);
    // The metafile copy paints no background of its own, so what is already in the target shows
    // between its lines.
    made->rowFlags |= kRowsNoBackground;
  } else {
    made = new GraticuleDrawer(*this);
  }
  made->MakeColumns();
  // This reference belongs to the caller, who has to release it.
  made->AddRef();
  *copy = made;
  return S_OK;
}

// ---- MetafileGraticuleDrawer -------------------------------------------------------------------

namespace {
HPEN DottedPen(HDC dc, COLORREF colour, double mm, double pixelsPerMm) {
  LOGBRUSH brush{BS_SOLID, GetNearestColor(dc, colour), 0};
  // The width is in millimetres, rounded to the nearest unit: 0.3 mm at 12 units per millimetre is
  // 3.6 and gives 4. A geometric pen is used because cosmetic pens are one unit wide.
  const auto width = static_cast<DWORD>(mm * pixelsPerMm + 0.5);
  return ExtCreatePen(PS_GEOMETRIC | PS_DOT, width, &brush, 0, nullptr);
}
}  // namespace

void MetafileGraticuleDrawer::DrawRows(HDC dc, int left, int right, bool major) {
  if (right <= left) return;
  const double s = pane_ != nullptr ? pane_->PixelsPerMillimetreY(dc) : kPixelsPerMillimetre;
  // The brush colour of the grid pass is the row colour.
  LOGBRUSH current{};
  // The colour is read back from the brush that DrawGrid selected, so this method depends on being
  // called within a grid pass.
  GetObjectW(GetCurrentObject(dc, OBJ_BRUSH), sizeof current, &current);
  HPEN pen = DottedPen(dc, current.lbColor, major ? 0.3 : 0.2, s);
  HGDIOBJ old = SelectObject(dc, pen);
  for (const GridRow& row : rows_) {
    if ((row.kind == 2) != major || row.y < 0) continue;
    MoveToEx(dc, left, row.y, nullptr);
    LineTo(dc, right, row.y);
  }
  SelectObject(dc, old);
  DeleteObject(pen);
}

// Places the lines by the same rounding and limits as the base method, but draws each over the
// full lane height with a dotted pen, whatever the grid style. It needs neither the columns nor
// their DC.
void MetafileGraticuleDrawer::DrawVerticals(HDC dc, int firstX, int lastX, int xOrigin,
                                            double start, double spacing, COLORREF colour,
                                            bool major, bool* drawn) {
  if (!(spacing > 0)) return;
  const double s = pane_ != nullptr ? pane_->PixelsPerMillimetreX(dc) : kPixelsPerMillimetre;
  HPEN pen = DottedPen(dc, colour, major ? 0.3 : 0.2, s);
  HGDIOBJ old = SelectObject(dc, pen);
  for (double x = start;; x += spacing) {
    const int dx = static_cast<int>(std::floor(x + 0.5)) - xOrigin;
    if (dx >= lastX) break;
    if (dx < firstX) continue;
    MoveToEx(dc, dx, 0, nullptr);
    LineTo(dc, dx, LaneHeight());
    if (drawn != nullptr) *drawn = true;
  }
  SelectObject(dc, old);
  DeleteObject(pen);
}

}  // namespace TrellDraw
