/*
 * Moves, constrains, reports and draws the plot's cursors. A drag runs from BeginTrack through
 * MoveDragged for the cursor under the mouse and Follow for the others to EndTrack, which commits.
 * Followers read the dragged cursor's current position, so the dragged cursor has to take each
 * step first. Hit tests and drawing go through PixelPosition, which turns the current position
 * into pixels; one without a finite pixel is neither hit nor drawn.
 */
#include "graph/queen.h"

#include <algorithm>
#include <cmath>

#include "graph/glyph_plotter.h"
#include "graph/graph_messages.h"
#include "graph/line_clip.h"
#include "graph/pixel_math.h"

namespace MGraph1 {
namespace {

QueenPoint Plus(const QueenPoint& a, const QueenPoint& b) { return {a.x + b.x, a.y + b.y}; }

// The limits of one constraint on the candidate.
bool ApplyLimits(const QueenConstraint& c, QueenPoint& p) {
  bool changed = false;
  auto set = [&changed](double& target, double value) {
    target = value;
    changed = true;
  };
  // A constraint holds a single value, so minimum and maximum flags for one axis together pin it
  // to that value; a range takes two constraints.
  if ((c.flags & kQueenMinX) && p.x < c.value) set(p.x, c.value);
  if ((c.flags & kQueenMaxX) && p.x > c.value) set(p.x, c.value);
  if ((c.flags & kQueenMinY) && p.y < c.value) set(p.y, c.value);
  if ((c.flags & kQueenMaxY) && p.y > c.value) set(p.y, c.value);
  return changed;
}

// 0x10-0x80: `own` moves to the candidate where the candidate passes it in the flag's direction.
void ApplyPush(std::int32_t flags, const QueenPoint& p, QueenPoint& own) {
  if ((flags & kQueenPushXDown) && p.x < own.x) own.x = p.x;
  if ((flags & kQueenPushXUp) && p.x > own.x) own.x = p.x;
  if ((flags & kQueenPushYDown) && p.y < own.y) own.y = p.y;
  if ((flags & kQueenPushYUp) && p.y > own.y) own.y = p.y;
}

// 0x1000-0x8000: `own` is kept on its side of the other cursor's position.
void ApplyOther(std::int32_t flags, const QueenPoint& other, QueenPoint& own) {
  if ((flags & kQueenXAtLeastOther) && own.x < other.x) own.x = other.x;
  if ((flags & kQueenXAtMostOther) && own.x > other.x) own.x = other.x;
  if ((flags & kQueenYAtLeastOther) && own.y < other.y) own.y = other.y;
  if ((flags & kQueenYAtMostOther) && own.y > other.y) own.y = other.y;
}

}  // namespace

Queen::Queen(std::int32_t id, double x, double y) : id_(id) { SetPosition(x, y); }

void Queen::SetPosition(double x, double y) { committed_ = current_ = QueenPoint{x, y}; }

void Queen::OnTrackEnd(double, double) {}

void Queen::SetOption(std::int32_t value) { dotted_ = (value & kQueenOptionDotted) != 0; }

bool Queen::ApplyConstraints(QueenPoint& candidate) {
  const QueenPoint before = candidate, ownBefore = current_;
  // Constraints are not revisited, so a later one wins: with a maximum of 10 followed by a minimum
  // of 20, a candidate of 15 goes to 10 and ends at 20.
  for (const QueenConstraint& c : constraints_) {
    ApplyLimits(c, candidate);
    ApplyPush(c.flags, candidate, current_);
    if (c.other != nullptr) ApplyOther(c.flags, c.other->Current(), candidate);
  }
  return !(candidate == before) || !(current_ == ownBefore);
}

bool Queen::FollowQueen(const Queen& dragged, QueenPoint candidate) {
  const QueenPoint before = current_;
  for (const QueenConstraint& c : constraints_) {
    // Limits build up on the candidate even from constraints that name another cursor or none. A
    // maximum of 10 listed before an x copy turns a dragged x of 12 into 10; listed after it, the
    // limit comes too late for that copy.
    ApplyLimits(c, candidate);
    if (c.other != &dragged) continue;
    ApplyPush(c.flags, candidate, current_);
    if (c.flags & kQueenXFromY) {
      current_.x = candidate.y;
    } else if (c.flags & kQueenYFromX) {
      current_.y = candidate.x;
    }
    if (c.flags & kQueenXFromX) current_.x = candidate.x;
    if (c.flags & kQueenYFromY) current_.y = candidate.y;
    ApplyOther(c.flags, dragged.Current(), current_);
  }
  return !(current_ == before);
}

void Queen::BeginTrack(QueenPoint mouse) {
  moved_ = false;
  tracking_ = true;
  // The offset keeps the cursor from jumping to the mouse: resting at 5 and grabbed at 5.5 it is
  // -0.5, so a mouse at 7.5 puts the candidate at 7.
  dragOffset_ = QueenPoint{committed_.x - mouse.x, committed_.y - mouse.y};
  current_ = committed_;
  OnTrackBegin();
}

void Queen::MoveDragged(QueenPoint mouse) {
  // Saved before ApplyConstraints, whose push flags can write current_ and would upset the
  // comparison below.
  const QueenPoint before = current_;
  QueenPoint candidate = Plus(mouse, dragOffset_);
  ApplyConstraints(candidate);
  current_ = candidate;
  if (!(current_ == before)) SendTrack(false);
  OnMoved();
}

void Queen::Follow(const Queen& dragged) {
  const QueenPoint before = current_;
  if (FollowQueen(dragged, dragged.Current())) {
    // Stays set until EndTrack, even if the constraints below put the cursor back, so that a
    // cursor whose last follow step changes nothing is still committed.
    moved_ = true;
    QueenPoint candidate = current_;
    ApplyConstraints(candidate);
    current_ = candidate;
    if (!(current_ == before)) {
      dragOffset_ = QueenPoint{};
      SendTrack(false);
    }
  }
  OnMoved();
}

void Queen::EndTrack(const Queen& dragged, QueenPoint mouse) {
  const QueenPoint previous = committed_;
  bool commit = true;
  QueenPoint candidate = current_;
  // For a follower, FollowQueen runs before moved_ is tested, so it takes in the dragged cursor's
  // final position even when it moved earlier.
  if (&dragged == this) {
    candidate = Plus(mouse, dragOffset_);
  } else if (!FollowQueen(dragged, dragged.Current()) && !moved_) {
    commit = false;
  }
  if (commit) {
    if (&dragged != this) candidate = current_;
    ApplyConstraints(candidate);
    current_ = candidate;
    // Committed before the message goes out, so the track-end message carries the new position in
    // both pairs; the old one goes to OnTrackEnd.
    committed_ = current_;
    SendTrack(true);
  }
  moved_ = false;
  tracking_ = false;
  OnTrackEnd(previous.x, previous.y);
}

void Queen::SendTrack(bool trackEnd) {
  const QueenPoint& c = committed_;
  const QueenPoint& p = current_;
  if (trackEnd) {
    MessSys::MessageSender::Send(MessageQueenTrackEnd(id_, c.x, c.y, c.x, c.y, p.x, p.y, p.x, p.y));
  } else {
    MessSys::MessageSender::Send(MessageQueenChanged(id_, c.x, c.y, c.x, c.y, p.x, p.y, p.x, p.y));
  }
}

bool Queen::PixelPosition(double* x, double* y) const {
  const Transform* tx = GetTransform(TransformKind::kXPixel);
  const Transform* ty = GetTransform(TransformKind::kYPixel);
  if (tx == nullptr || ty == nullptr) return false;
  *x = tx->ToPixel(current_.x, 0.0);
  *y = ty->ToPixel(current_.y, 0.0);
  return std::isfinite(*x) && std::isfinite(*y);
}

double Queen::WithinTolerance(double distance) const {
  return distance <= hitTolerance_ ? distance : DBL_MAX;
}

HPEN Queen::SelectPen(HDC dc) const {
  HPEN pen = CreatePen(dotted_ ? PS_DOT : PS_SOLID, 1, colour_);
  return static_cast<HPEN>(SelectObject(dc, pen));
}

// SelectObject hands back the cursor's own pen, which has to leave the device context before it is
// deleted.
void Queen::RestorePen(HDC dc, HPEN previous) { DeleteObject(SelectObject(dc, previous)); }

double QueenLineV::Distance(int x, int) const {
  double px = 0.0, py = 0.0;
  if (!PixelPosition(&px, &py)) return DBL_MAX;
  return WithinTolerance(std::fabs(x - px));
}

void QueenLineV::OnDraw(HDC target, HDC, RECT plot, RECT) {
  double px = 0.0, py = 0.0;
  if (!PixelPosition(&px, &py)) return;
  const int column = TruncToInt(px + plot.left);
  if (column < plot.left || column >= plot.right) return;
  const HPEN previous = SelectPen(target);
  MoveToEx(target, column, plot.top, nullptr);
  // LineTo leaves out its end point, so passing the exclusive bottom edge makes the line stop on
  // the plot's last row.
  LineTo(target, column, plot.bottom);
  RestorePen(target, previous);
}

double QueenLineH::Distance(int, int y) const {
  double px = 0.0, py = 0.0;
  if (!PixelPosition(&px, &py)) return DBL_MAX;
  return WithinTolerance(std::fabs(y - py));
}

void QueenLineH::OnDraw(HDC target, HDC, RECT plot, RECT) {
  double px = 0.0, py = 0.0;
  if (!PixelPosition(&px, &py)) return;
  const int row = TruncToInt(py + plot.top);
  if (row < plot.top || row >= plot.bottom) return;
  const HPEN previous = SelectPen(target);
  MoveToEx(target, plot.left, row, nullptr);
  LineTo(target, plot.right, row);
  RestorePen(target, previous);
}

// One x unit along the line is slope_ y units, so scales of 10 and -5 with a slope of 2 give the
// direction (10, -10).
bool QueenLine::PixelDirection(double* dx, double* dy) const {
  const Transform* tx = GetTransform(TransformKind::kXPixel);
  const Transform* ty = GetTransform(TransformKind::kYPixel);
  if (tx == nullptr || ty == nullptr) return false;
  *dx = tx->scale;
  *dy = slope_ * ty->scale;
  const double length = std::hypot(*dx, *dy);
  return std::isfinite(length) && length > 0.0;
}

double QueenLine::Distance(int x, int y) const {
  double px = 0.0, py = 0.0, dx = 0.0, dy = 0.0;
  if (!PixelPosition(&px, &py) || !PixelDirection(&dx, &dy)) return DBL_MAX;
  // The cross product over the direction's length is the perpendicular distance: direction (3, 4)
  // and a mouse 5 pixels right of the position give |5·4 − 0·3| / 5 = 4.
  return WithinTolerance(std::fabs((x - px) * dy - (y - py) * dx) / std::hypot(dx, dy));
}

void QueenLine::OnDraw(HDC target, HDC, RECT plot, RECT) {
  double px = 0.0, py = 0.0, dx = 0.0, dy = 0.0;
  if (!PixelPosition(&px, &py) || !PixelDirection(&dx, &dy)) return;
  px += plot.left;
  py += plot.top;
  // Far enough both ways to cross the whole plot from wherever the position lies.
  const double reach =
      2.0 * ((plot.right - plot.left) + (plot.bottom - plot.top)) + std::fabs(px) + std::fabs(py);
  // For a 200 x 100 plot at the origin and a position at pixel (50, 50), reach is 700; direction
  // (3, 4) has length 5, so unit is 140 and the ends are (-370, -510) and (470, 610).
  const double unit = reach / std::hypot(dx, dy);
  Segment segment{px - dx * unit, py - dy * unit, px + dx * unit, py + dy * unit};
  if (!ClipSegment(segment, plot).visible) return;
  const HPEN previous = SelectPen(target);
  MoveToEx(target, TruncToInt(segment.x0), TruncToInt(segment.y0), nullptr);
  LineTo(target, TruncToInt(segment.x1), TruncToInt(segment.y1));
  RestorePen(target, previous);
}

double QueenBox::Distance(int x, int y) const {
  double px = 0.0, py = 0.0;
  if (!PixelPosition(&px, &py)) return DBL_MAX;
  return WithinTolerance(std::max(std::fabs(x - px), std::fabs(y - py)));
}

void QueenBox::OnDraw(HDC target, HDC, RECT plot, RECT) {
  double px = 0.0, py = 0.0;
  if (!PixelPosition(&px, &py)) return;
  const int x = TruncToInt(px + plot.left);
  const int y = TruncToInt(py + plot.top);
  if (x < plot.left || x >= plot.right || y < plot.top || y >= plot.bottom) return;
  // The fifth point repeats the first to close the square; a centre at 20 spans 16 to 24, nine
  // pixels.
  const POINT outline[5] = {{x - kHalfSide, y - kHalfSide},
                            {x + kHalfSide, y - kHalfSide},
                            {x + kHalfSide, y + kHalfSide},
                            {x - kHalfSide, y + kHalfSide},
                            {x - kHalfSide, y - kHalfSide}};
  // Only the centre was tested above, so the outline can still reach up to 4 pixels over an edge.
  const ClipGuard clip = ClipToRect(target, plot);
  const HPEN previous = SelectPen(target);
  Polyline(target, outline, 5);
  RestorePen(target, previous);
  RestoreClipRegion(clip);
}

}  // namespace MGraph1
