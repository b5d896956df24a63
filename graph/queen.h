// queen.h — cursors: draggable graph elements that report their moves through graph messages and
// can constrain one another, and the four kinds the library offers.
//
// A cursor has a committed position (where it rests) and a current position (where it is shown;
// it differs from the committed one only during a drag), both in value units. The cursor
// controller (queen_controller.h) starts, moves and ends drags; the cursor applies its constraints
// and sends MessageQueenChanged while it moves and MessageQueenTrackEnd when its new position is
// committed, each with (id, committed x, y, the same pair, current x, y, the same pair).
//
// Constraints {other cursor or null, value v, flags}, gone through in order, each applying its
// flags in this order to a candidate position (px, py):
//   0x1 / 0x4       px = v when px < v / px > v          (limits on x)
//   0x2 / 0x8       py = v when py < v / py > v          (limits on y)
//   0x10 / 0x40     own x = px when px is below / above it
//   0x20 / 0x80     own y = py when py is below / above it
//   0x100           own x = py; else 0x200: own y = px    (the axes crossed)
//   0x400 / 0x800   own x = px / own y = py
//   0x1000 / 0x2000 x = the other cursor's x when x is below / above it (also for y: 0x4000,
//                   0x8000)
// A cursor's own constraints (ApplyConstraints) use the limits, 0x10–0x80 and 0x1000–0x8000; the
// candidate stands for the cursor's new position, so 0x1000–0x8000 act on it, and the caller makes
// the constrained candidate the current position. Following a dragged cursor (FollowQueen) applies
// the limits of every constraint to the candidate (the dragged cursor's position) and, for the
// constraints that name the dragged cursor, 0x10–0x800 and 0x1000–0x8000 to the follower's
// current position.
//
// Kinds (1 pixel wide, in the cursor's colour, black by default; option bit 0 draws dotted):
// QueenLineV, a vertical line across the plot at its x, distance |dx|; QueenLineH, horizontal at
// its y, |dy|; QueenLine, the line through its position with a slope in value units set by its
// owner, the perpendicular distance in pixels; QueenBox, a 9 x 9 pixel square outline centred on
// its position, the larger of |dx| and |dy|. Distances are in pixels from the mouse position
// relative to the plot's top-left corner; beyond the hit tolerance they are DBL_MAX.
#pragma once
#include <cfloat>
#include <cstdint>
#include <vector>

#include "graph/graph_drawer.h"
#include "graph/mess_sys.h"

namespace MGraph1 {

class Queen;

inline constexpr std::int32_t kQueenMinX = 0x1;
inline constexpr std::int32_t kQueenMinY = 0x2;
inline constexpr std::int32_t kQueenMaxX = 0x4;
inline constexpr std::int32_t kQueenMaxY = 0x8;
inline constexpr std::int32_t kQueenPushXDown = 0x10;
inline constexpr std::int32_t kQueenPushYDown = 0x20;
inline constexpr std::int32_t kQueenPushXUp = 0x40;
inline constexpr std::int32_t kQueenPushYUp = 0x80;
inline constexpr std::int32_t kQueenXFromY = 0x100;
inline constexpr std::int32_t kQueenYFromX = 0x200;
inline constexpr std::int32_t kQueenXFromX = 0x400;
inline constexpr std::int32_t kQueenYFromY = 0x800;
inline constexpr std::int32_t kQueenXAtLeastOther = 0x1000;
inline constexpr std::int32_t kQueenXAtMostOther = 0x2000;
inline constexpr std::int32_t kQueenYAtLeastOther = 0x4000;
inline constexpr std::int32_t kQueenYAtMostOther = 0x8000;

// Option bit: draw the cursor dotted.
inline constexpr std::int32_t kQueenOptionDotted = 0x1;
// Pixels within which a cursor answers its distance.
inline constexpr std::int32_t kQueenHitTolerance = 8;

struct QueenConstraint {
  Queen* other = nullptr;  // not owned
  double value = 0.0;
  std::int32_t flags = 0;
};

struct QueenPoint {
  double x = 0.0, y = 0.0;
  bool operator==(const QueenPoint&) const = default;
};

class Queen : public GraphDrawer, public MessSys::MessageSender {
 public:
  Queen(std::int32_t id, double x, double y);

  // Called for every visible cursor before any is drawn; nothing by default.
  virtual void PreDraw(HDC, HDC, const RECT&, const RECT&) {}
  // Distance in pixels from (x, y), relative to the plot's top-left corner; DBL_MAX beyond the
  // hit tolerance or without pixel transforms.
  virtual double Distance(int x, int y) const = 0;
  virtual void OnTrackBegin() {}
  virtual void OnMoved() {}
  virtual void OnTrackEnd(double previousX, double previousY);
  // Bit 0 (kQueenOptionDotted) draws the cursor dotted.
  virtual void SetOption(std::int32_t value);

  // Applies the cursor's own constraints to the candidate (see the file comment); true when
  // anything changed.
  bool ApplyConstraints(QueenPoint& candidate);
  // Follows `dragged`, whose position is the candidate; true when this cursor's current position
  // changed.
  bool FollowQueen(const Queen& dragged, QueenPoint candidate);

  // The drag steps the controller runs (queen_controller.h): the start with the mouse values;
  // the dragged cursor's move to the mouse values plus its drag offset; another cursor's answer
  // to the dragged one's move; the end (commit) of the drag for this cursor.
  void BeginTrack(QueenPoint mouse);
  void MoveDragged(QueenPoint mouse);
  void Follow(const Queen& dragged);
  void EndTrack(const Queen& dragged, QueenPoint mouse);

  void AddConstraint(Queen* other, double value, std::int32_t flags) {
    constraints_.push_back({other, value, flags});
  }
  std::vector<QueenConstraint>& Constraints() { return constraints_; }

  // Sets both the committed and the current position.
  void SetPosition(double x, double y);
  std::int32_t Id() const { return id_; }
  const QueenPoint& Committed() const { return committed_; }
  const QueenPoint& Current() const { return current_; }
  const QueenPoint& DragOffset() const { return dragOffset_; }
  bool Moved() const { return moved_; }
  bool Tracking() const { return tracking_; }
  bool Draggable() const { return draggable_; }
  void SetDraggable(bool draggable) { draggable_ = draggable; }
  std::int32_t HitTolerance() const { return hitTolerance_; }
  void SetHitTolerance(std::int32_t pixels) { hitTolerance_ = pixels; }
  COLORREF Colour() const { return colour_; }
  void SetColour(COLORREF colour) { colour_ = colour; }
  bool Dotted() const { return dotted_; }

 protected:
  // The current position in pixels relative to the plot's top-left corner; false without pixel
  // transforms.
  bool PixelPosition(double* x, double* y) const;
  // `distance`, or DBL_MAX when it is beyond the hit tolerance.
  double WithinTolerance(double distance) const;
  // A pen of the cursor's colour and style selected into `dc`; the previous pen comes back.
  HPEN SelectPen(HDC dc) const;
  static void RestorePen(HDC dc, HPEN previous);

 private:
  void SendTrack(bool trackEnd);

  std::int32_t id_;
  QueenPoint committed_, current_, dragOffset_;
  bool draggable_ = true;
  bool moved_ = false;
  bool tracking_ = false;
  std::int32_t hitTolerance_ = kQueenHitTolerance;
  std::vector<QueenConstraint> constraints_;
  COLORREF colour_ = RGB(0, 0, 0);
  bool dotted_ = false;
};

// A vertical line across the plot at the cursor's x.
class QueenLineV : public Queen {
 public:
  using Queen::Queen;
  double Distance(int x, int y) const override;
  void OnDraw(HDC target, HDC attribute, RECT plot, RECT client) override;
};

// A horizontal line across the plot at the cursor's y.
class QueenLineH : public Queen {
 public:
  using Queen::Queen;
  double Distance(int x, int y) const override;
  void OnDraw(HDC target, HDC attribute, RECT plot, RECT client) override;
};

// The line through the cursor's position with `slope` (y value units per x value unit).
class QueenLine : public Queen {
 public:
  QueenLine(std::int32_t id, double x, double y, double slope = 0.0)
      : Queen(id, x, y), slope_(slope) {}
  double Distance(int x, int y) const override;
  void OnDraw(HDC target, HDC attribute, RECT plot, RECT client) override;
  void SetSlope(double slope) { slope_ = slope; }
  double Slope() const { return slope_; }

 private:
  // The line's direction in pixels (unnormalised); false when it has no length.
  bool PixelDirection(double* dx, double* dy) const;
  double slope_;
};

// A 9 x 9 pixel square outline centred on the cursor's position.
class QueenBox : public Queen {
 public:
  using Queen::Queen;
  static constexpr int kHalfSide = 4;
  double Distance(int x, int y) const override;
  void OnDraw(HDC target, HDC attribute, RECT plot, RECT client) override;
};

}  // namespace MGraph1
