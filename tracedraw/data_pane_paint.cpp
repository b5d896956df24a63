// The data pane's lane rectangles, window placement, painting record by record through the
// children's drawers, comments and the display scheme.
#include <algorithm>
#include <cmath>

#include "foundation/ui/window_utils.h"
#include "platform/win/gdi/user_draw.h"
#include "platform/win/gdi/wingdi.h"
#include "tracedraw/data_pane.h"
#include "tracedraw/drawer_base.h"

namespace TrellDraw {

// ---- Layout -----------------------------------------------------------------------------------

void DataPane::SetLaneRects(const std::vector<int>& tops, const std::vector<int>& heights) {
  Locked lock(*this);
  // Height kept free below the last lane: the time scale, a border above it and a border below it.
  const int t = 2 * BorderY() + TimeScaleHeight();
  laneTops_ = tops;
  laneHeights_ = heights;
  // Taking the smallest count keeps every index inside both vectors and the lane list. Lanes
  // beyond the shorter vector keep the layout they had.
  const int n = std::min({LaneCount(), static_cast<int>(tops.size()),
                          static_cast<int>(heights.size())});
  bool flagged = false;
  // With no lanes this start value still gives the time scale a top, at twice BorderY().
  int lastBottom = BorderY();
  for (int i = 0; i < n; ++i) {
    const auto k = static_cast<std::size_t>(i);
    const int top = tops[k];
    int bottom = tops[k] + heights[k];
    // The last lane ends where the pane's height says, not at its own top plus height, so rounding
    // in the given heights leaves no gap above the time scale. With height_ 400, BorderY() 2 and a
    // time scale of 20, t is 24 and the bottom 375. A height of 0 stays collapsed.
    if (i == LaneCount() - 1) bottom = heights[k] == 0 ? top : height_ - t - 1;
    const RECT rect{1, top, width_ - BorderX(), bottom};
    // The top bit is cleared for each lane and then set again for the first one whose rectangle
    // has an area, so at most one lane carries it and a collapsed lane never does.
    std::uint32_t laneFlags = flags_ & 0x7FFFFFFFu;
    if (!flagged && rect.right - rect.left >= 1 && rect.bottom - rect.top >= 1) {
      laneFlags |= 0x80000000u;
      flagged = true;
    }
    lanes_[k]->SetLayout(laneFlags, origin_, rect, LeftScaleColumn(), rightScaleWidth_, BorderX());
    Tell(PaneEvent::kLaneRect, i);
    lastBottom = bottom;
  }
  int top = lastBottom + BorderY();
  if ((style_ & kStylePrint) != 0) top += BorderY() / 2;
  timeScale_->SetLayout(0, origin_, RECT{1, top, width_ - BorderX(), height_ - BorderY()}, 0, 0,
                        BorderX());
  pendingUpdate_ |= 0x80000000u;
  InvalidateAll(false);
}

// Takes the widest scale label on each side over all lanes, so that their data areas line up, and
// gives the window what remains of the width. The zoom control's desired height comes off the
// bottom.
void DataPane::SetPaneRect(const RECT& rect) {
  paneRect_ = rect;
  ReserveControlRoom();
  const int zh = zoom_ ? static_cast<int>(zoom_->GetDesiredSize().cy) : 0;
  int leftWidth = 0, rightWidth = 0;
  for (const auto& lane : lanes_) {
    for (int number = 1; number <= 2; ++number) {
      IGraphScale* scale = lane->Scale(number);
      if (scale == nullptr) continue;
      // A hidden first scale must not widen the left column. Second scales are always measured.
      if (number == 1 && (lane->LaneFlags() & kLaneFirstScaleHidden) != 0) continue;
      LONG w = 0;
      if (IHostScaleControl* control = lane->Control(number)) {
        // A host control's own width takes precedence over the scale's measure. After a failure
        // the width counts as 0, so one bad scale cannot upset the maximum.
        if (FAILED(control->GetLabelWidth(&w))) w = 0;
      } else if (FAILED(scale->Measure(kGraphScaleMeasureExtent, nullptr, 0, &w))) {
        w = 0;
      }
      int& widest = number == 1 ? leftWidth : rightWidth;
      widest = std::max(widest, static_cast<int>(w));
    }
  }
  leftScaleWidth_ = leftWidth;
  rightScaleWidth_ = rightWidth;
  // rightScaleWidth_ keeps the measured width alone, as the lanes are laid out with it, while the
  // window gives up the largest of the three.
  const int right = std::max({rightWidth, minimumRight_, extraControlWidth_});
  const int width = std::max(
      0, static_cast<int>(rect.right - std::max(leftWidth, minimumLeft_) - right - rect.left));
  MoveWindow(rect.left + leftWidth, rect.top, width, rect.bottom - rect.top - zh, true);
}

// Distance from the pane rectangle's left edge to the window's origin: origin 150 in a pane
// starting at 100 gives 50. Until SetPaneRect has stored a rectangle with an area, the distance
// counts from 0.
int DataPane::LeftScaleColumn() const {
  const bool placed = paneRect_.right > paneRect_.left && paneRect_.bottom > paneRect_.top;
  return std::max(0, static_cast<int>(origin_.x - (placed ? paneRect_.left : 0)));
}

// ---- Segments ---------------------------------------------------------------------------------

IRecordDataPixMap* DataPane::PixelMap() const {
  if (!view_) return nullptr;
  IRecordDataPixMap* map = nullptr;
  if (FAILED(view_->QueryInterface(IID_IRecordDataPixMap, reinterpret_cast<void**>(&map)))) {
    return nullptr;
  }
  // The view holds the map; the pane does not keep a reference of its own.
  if (map != nullptr) map->Release();
  // The pointer is borrowed: callers must not release it, and it is good only as long as view_
  // keeps the map alive. Null sends them to the view's own lookups.
  return map;
}

// Finds the record and offset at view position p, and the position where that segment ends. Only
// S_OK counts as found, so a success code such as S_FALSE is a miss. If there is a pixel map its
// miss is final, without a second try through the view.
bool DataPane::LocateSegment(std::int64_t p, RecordOffset* at, std::int64_t* end) const {
  if (!view_) return false;
  if (IRecordDataPixMap* map = PixelMap()) {
    PixMapPlace place;
    if (map->Locate(p, &place, end) != S_OK) return false;
    *at = {place.offset, place.record};
    return true;
  }
  return view_->PositionToRecord(p, at, end) == S_OK;
}

bool DataPane::NextSegment(std::int32_t record, std::int64_t end, RecordOffset* at,
                           std::int64_t* nextEnd) const {
  if (!view_) return false;
  if (IRecordDataPixMap* map = PixelMap()) {
    PixMapPlace place;
    // The segment starting at end must belong to the very next record. Anything else ends the
    // walk.
    if (map->Locate(end, &place, nextEnd) != S_OK || place.record != record + 1) return false;
    *at = {place.offset, place.record};
    return true;
  }
  RecordOffset start;
  if (view_->NextRecord(record, &start, nextEnd) != S_OK) return false;
  std::int64_t p = 0;
  // The start's position is needed to express the gap as a negative offset: if the last segment
  // ended at 500 and this record starts at 510, the offset is -10 and reaches 0 at the record's
  // first position.
  if (FAILED(view_->RecordToPosition(start, &p))) return false;
  *at = {end - p, start.record};  // the gap before the record belongs to it
  return true;
}

// ---- Painting ---------------------------------------------------------------------------------

void DataPane::Paint(HDC dc, const RECT& rect, const RECT* region) {
  // An empty rectangle returns before kPaintStart is told, so listeners hear only of real paints.
  if (rect.left >= rect.right || rect.top >= rect.bottom) return;
  Tell(PaneEvent::kPaintStart);
  const bool buffered = IsBuffered();
  int left = 0, right = 0;
  bool any = false;
  bool dirty = false;
  std::vector<ChildPaneBase*> unbuffered;
  const RECT box = region != nullptr ? *region : rect;
  ForEachChild([&](ChildPaneBase& c) {
    // A child whose bitmaps cannot be made now paints straight onto the window this time.
    const bool ready = buffered && c.BuffersReady();
    if (buffered && !ready) unbuffered.push_back(&c);
    int l = 0, r = 0;
    // The ranges are joined into one span so that a single walk over the records serves all
    // children: 10 to 50 and 200 to 260 give 10 to 260.
    if (c.ComputeRange(&box, ready ? kPassBuffered : 0u, dc, &l, &r)) {
      left = any ? std::min(left, l) : l;
      right = any ? std::max(right, r) : r;
      any = true;
      if (ready) dirty = true;
    }
    c.DrawBorder(dc);
  });
  if (buffered) {
    // When no buffered child reports a range, the records are not walked at all and the bitmaps
    // are just copied.
    if (dirty) PaintData(dc, DataRect(), left, right);
    BlitBuffers(dc, region);
  } else {
    PaintData(dc, rect, left, right);
  }
  // Children whose buffers failed in this pass are drawn again straight onto the window.
  ForEachChild([&](ChildPaneBase& c) {
    if (c.UnbufferedPass() &&
        std::find(unbuffered.begin(), unbuffered.end(), &c) == unbuffered.end()) {
      unbuffered.push_back(&c);
    }
  });
  for (ChildPaneBase* c : unbuffered) {
    // All layers over the child's full width are marked, since a direct pass has no bitmap holding
    // the parts that did not change.
    c->MarkRange(c->Rect().left, c->Rect().right, 0, kLayerCount, true);
    PaintData(dc, DataRect(), c->Rect().left, c->Rect().right, c);
    c->EndUnbufferedPass();
  }
  // The overlay and the objects of group 3 go straight onto dc after the lanes, so they lie on top
  // and never enter the lane buffers.
  timeScale_->DrawOverlay(dc);
  ForEachObjectOfGroup(3, [&](InteractiveObject& o) { o.OnPaint(dc, rect); });
  sizeChanged_ = false;
  if (hooks.paintOverlay) {
    RECT data = DataRect();
    const std::int64_t x0 = ClientXOfPosition(0);
    // When the data starts inside the pane, the hook's rectangle leaves out the blank part before
    // position 0.
    if (x0 >= 2 && x0 < data.right) data.left = static_cast<LONG>(x0);
    // A hook that returns true has the data area invalidated, so it is called again with the next
    // paint for as long as it does so.
    if (hooks.paintOverlay(dc, data)) InvalidateRect(data, false);
  }
}

void DataPane::PaintBackground(HDC dc, const RECT*) {
  ForEachChild([&](ChildPaneBase& c) { c.DrawBorder(dc); });
  if (lanes_.empty()) {
    const RECT area{BorderX(), BorderY(), width_ - BorderX(), TimeScaleTop(height_) + BorderY()};
    HBRUSH brush = CreateSolidBrush(GetBackgroundColour());
    FillRect(dc, &area, brush);
    DeleteObject(brush);
    Draw3dFrame(dc, RECT{area.left - 1, area.top - 1, area.right + 1, area.bottom + 1});
    return;
  }
  ForEachChild([&](ChildPaneBase& c) { c.FillBackground(dc, GetBackgroundColour()); });
}

// Walks the records from left to right, laying out one time axis per segment and handing it to
// each child in turn. With only set, just that child is drawn, directly onto dc even if the pane
// is buffered.
void DataPane::PaintData(HDC dc, const RECT& rect, int left, int right, ChildPaneBase* only) {
  if (rect.left >= rect.right || rect.top >= rect.bottom || left >= right) return;
  // rightEdge_ is the view position at client x width_ - BorderX(). With rightEdge_ 5000, width_
  // 802 and BorderX() 2, x 2 is position 4202 and x 800 is 5000.
  std::int64_t p0 = rightEdge_ - width_ + BorderX() + left;
  const std::int64_t p1 = rightEdge_ - width_ + BorderX() + right;
  const bool direct = only != nullptr;
  const bool buffered = IsBuffered() && !direct;
  if (p0 < 0) {
    // Before the start of the data (a view shorter than the data area): the lane background, as
    // beyond its end (a buffer would otherwise keep whatever it held there).
    const int before = left;
    // With p0 at -30 and left at 2, drawing starts at x 32 with position 0. This can pass right,
    // hence the std::min in the fill below.
    left += static_cast<int>(-p0);
    p0 = 0;
    if (!lanes_.empty()) {
      ForEachChild([&](ChildPaneBase& c) {
        if (only == nullptr || only == &c) {
          c.FillRange(dc, before, std::min(left, right), GetBackgroundColour(), buffered);
        }
      });
    }
  }
  std::int32_t sampled = -1;
  if (sampling_ && source_ && FAILED(source_->GetSamplingRecord(&sampled))) sampled = -1;
  IRecordDataPixMap* map = PixelMap();
  RecordOffset at;
  std::int64_t end = 0;
  if (!lanes_.empty() && p0 < p1 && LocateSegment(p0, &at, &end)) {
    const Qor::LocaleInfo& locale = locale_ != nullptr ? *locale_ : Qor::LocaleInfo::Instance();
    double sx = 1.0, sy = 1.0;
    GetDrawingScale(&sx, &sy);
    // The bound ends the walk even if the lookups keep returning segments that do not advance.
    for (int guard = 0; guard < 1 << 20; ++guard) {
      std::uint32_t recordFlags = (at.record == sampled ? 0x82000000u : 0x0A000000u) | drawFlags_;
      if (buffered) recordFlags |= kPassBuffered;
      // The segment is cut at p1. From left 2 and p0 4202, a record ending at 4500 gives a right
      // edge of 300, where the next segment begins.
      const std::int64_t d = std::min(p1, end);
      const int segmentRight = static_cast<int>(left + (d - p0));
      const RECT segment{left, rect.top, segmentRight, rect.bottom};
      // The segment's drawing data and time axis.
      void* data = nullptr;
      if (map != nullptr) {
        std::int64_t firstSample = 0, lastSample = 0;
        if (FAILED(map->GetSegmentData(at.record, p0, &data, &firstSample, &lastSample))) {
          data = nullptr;
        }
      }
      PixelsPerMillimetreX(dc);
      TickLayout axis;
      axis.kind = timeKind_;
      double p = 0.0;
      // Without a positive time per position the axis keeps only its kind, and the segment is
      // still drawn.
      if (view_ && SUCCEEDED(view_->GetTimePerPosition(at.record, &p)) && p > 0) {
        RecordTimes times;
        if (map != nullptr) {
          map->GetRecordTimes(at.record, &times.sinceFirst, &times.timeOfDay, &times.dateOffset);
        }
        ComputeTickSpacing(p, sx, timeScale_->LabelWidth(), &axis);
        LayOutLabels(&axis, static_cast<double>(at.offset) * p, times, p, 1, locale);
      }
      ForEachChild([&](ChildPaneBase& c) {
        if (only != nullptr && only != &c) return;
        c.DrawSegment(dc, p0, d, at, left, segment, recordFlags, &axis, data, direct);
      });
      left = segmentRight;
      p0 = end;
      if (p0 >= p1) break;
      RecordOffset next;
      std::int64_t nextEnd = 0;
      if (!NextSegment(at.record, end, &next, &nextEnd)) {
        // Beyond the end of the data: the lane background (a buffer would otherwise keep
        // whatever it held there).
        ForEachChild([&](ChildPaneBase& c) {
          if (only == nullptr || only == &c) c.FillRange(dc, left, right, GetBackgroundColour(), buffered);
        });
        break;
      }
      at = next;
      end = nextEnd;
    }
    ForEachChild([&](ChildPaneBase& c) {
      if (only == nullptr || only == &c) c.FinishPass(sampling_ ? 0u : 0x80000000u);
    });
    return;
  }
  // Nothing to draw at p0: the lane background, or the empty data area.
  if (lanes_.empty()) {
    const RECT area{BorderX(), BorderY(), width_ - BorderX(),
                    height_ - BorderY() - TimeScaleHeight() - BorderY()};
    HBRUSH brush = CreateSolidBrush(GetBackgroundColour());
    FillRect(dc, &area, brush);
    DeleteObject(brush);
    Draw3dFrame(dc, RECT{area.left - 1, area.top - 1, area.right + 1, area.bottom + 1});
    return;
  }
  ForEachChild([&](ChildPaneBase& c) {
    if (only != nullptr && only != &c) return;
    if (direct) {
      // A child outside the clip region costs no brush.
      if (RectVisible(dc, &c.Rect())) {
        HBRUSH brush = CreateSolidBrush(GetBackgroundColour());
        FillRect(dc, &c.Rect(), brush);
        DeleteObject(brush);
      }
    } else {
      c.FillBackground(dc, GetBackgroundColour());
    }
  });
}

void DataPane::BlitBuffers(HDC dc, const RECT* region) {
  ForEachChild([&](ChildPaneBase& c) { c.Blit(dc, sweepX_, IsSweeping(), region); });
}

// Returns 0 when the request is dealt with here, otherwise the completed flags. Layer 0 is copied
// from the buffers if a dc is given; a valid higher layer is only marked and invalidated, so its
// drawing waits for the next paint. A negative lane means all lanes.
std::uint32_t DataPane::RedrawLayer(int layer, bool draw, std::uint32_t flags, HDC dc, int lane,
                                    bool markDirty) {
  Locked lock(*this);
  if (dc == nullptr && IsBuffered()) flags |= kPassBuffered;
  if (!draw) flags |= 0x00400000u;
  if (layer == 0) {
    if (dc != nullptr && IsBuffered()) {
      if (lane < 0) {
        BlitBuffers(dc);
      } else if (ChannelPane* l = Lane(lane)) {
        l->Blit(dc, sweepX_, IsSweeping());
      }
      return 0;
    }
    return flags;
  }
  if (layer < 0 || layer >= kLayerCount) return flags;
  const RECT data = DataRect();
  for (int i = 0; i < LaneCount(); ++i) {
    if (lane >= 0 && i != lane) continue;
    ChannelPane* l = Lane(i);
    if (markDirty) {
      l->MarkRange(data.left, data.right, layer, layer + 1, false);
    }
    InvalidateRect(l->Rect(), false);
  }
  return 0;
}

void DataPane::SetDisplayScheme(IUnknown* scheme, LONG a, LONG b) {
  ComPtr<IHostDisplayScheme> colours;
  if (scheme != nullptr) {
    scheme->QueryInterface(IID_IHostDisplayScheme, colours.ReleaseAndGetVoidAddress());
  }
  if (colours) background_ = colours->GetBackground();
  {
    Locked lock(*this);
    ForEachChild([&](ChildPaneBase& c) { c.ApplyScheme(scheme, a, b); });
    // Every entry is reset first, so lanes of kind 4, or a scheme without the interface, end up
    // with 0 and not an old colour.
    channelColours_.assign(static_cast<std::size_t>(LaneCount()), 0);
    for (int i = 0; i < LaneCount(); ++i) {
      LONG kind = 0;
      const LONG channel = ChannelOfLane(i, &kind);
      if (kind != 4 && colours) {
        channelColours_[static_cast<std::size_t>(i)] = colours->GetChannelColour(channel);
      }
    }
  }
  // Re-centre the view on what it showed.
  const std::int64_t middle = rightEdge_ - width_ + BorderX() + width_ / 2;
  DataAnchor anchor;
  // The anchor is a record and offset, so it still names the same data if setting the ratio again
  // shifts the view's positions. AnchorOf fails without a view, which also guards the use of view_
  // below.
  if (AnchorOf(middle, &anchor)) {
    view_->SetRatio(&ratio_, 0);
    if (IsFollowingSampling()) {
      rightEdge_ = ViewEnd();
    } else {
      std::int64_t p = 0;
      if (PositionOfAnchor(anchor, &p)) rightEdge_ = p + (DataWidth() + 1) / 2;
    }
  }
  Update(kFullUpdate);
  MarkChildrenDirty();
}

int DataPane::EventMarkExtent() {
  // A negative value means not yet measured. The result is kept, so a change of the time scale's
  // drawers shows only once eventExtent_ is negative again.
  if (eventExtent_ >= 0) return eventExtent_;
  eventExtent_ = 0;
  for (std::size_t i = 0; i < timeScale_->DrawerCount(); ++i) {
    LONG key = 0, l = 0, r = 0;
    if (FAILED(timeScale_->Drawer(i)->GetLayer(&key, &l, &r)) || key < 0x401 || key > 0x600) {
      continue;
    }
    eventExtent_ = std::max({eventExtent_, static_cast<int>(l), static_cast<int>(r)});
  }
  return eventExtent_;
}

void DataPane::OnCommentChanged(std::int32_t record, const PaneComment& comment) {
  if (width_ <= 2 * BorderX() || !view_) return;
  int lane = -2;
  if (comment.channel != -1) {
    lane = LaneOfChannel(comment.channel);
    // A comment on a channel that no lane shows needs no repaint.
    if (lane < 0) return;
  }
  std::int64_t position = 0;
  if (FAILED(view_->CommentPosition(record, comment.sample, &position))) return;
  const std::int64_t x = ClientXOfPosition(position);
  const int extent = EventMarkExtent();
  // A mark centred just outside the data area can still reach into it: with BorderX() 2, extent 6
  // and width_ 802, x from -4 to 806 is repainted. The test runs in 64 bits, before the casts, so
  // a far position cannot wrap into view.
  if (x < BorderX() - extent || x > width_ - BorderX() + extent) return;
  InvalidateStrip(lane, static_cast<int>(x) - extent, static_cast<int>(x) + extent);
}

}  // namespace TrellDraw
