// queen_controller.h — the cursor controller that the drawing engine owns: it keeps the cursors
// (the first one on top), draws them, finds the one under the mouse and runs a drag.
//
// The controller is a graph element: the engine gives it its displayed intervals and its pixel
// and unit transforms, and the controller hands them on to the cursors it registers. Mouse
// positions are client pixels; a drag converts them to values with the controller's pixel
// transforms relative to the plot's top-left corner ((p − origin) / scale − offset, 0 for a scale
// of 0). Its own receivers hear MessageQueenControllerTrackBegin when a press may start a drag and
// MessageQueenControllerTrackEnd when a drag ended; each cursor sends its own moves.
#pragma once
#include <cfloat>
#include <cstdint>
#include <vector>

#include "graph/graph_drawer.h"
#include "graph/mess_sys.h"
#include "graph/queen.h"

namespace MGraph1 {

class QueenController : public GraphDrawer, public MessSys::MessageSender {
 public:
  QueenController() = default;
  // Deletes the cursors registered as owned.
  ~QueenController() override;

  // Registers the cursor: it gets the controller's intervals, transform pointers (not owned),
  // plot size and hit tolerance, becomes visible, and goes first in the cursor array (on top).
  // An owned cursor is deleted with the controller. False for null.
  bool Register(Queen* cursor, bool owned);
  // Takes the cursor out of the cursor array; its registration (and ownership) stays.
  void Unlist(Queen* cursor);
  // Both pixel transforms are set (drags and hit tests need them).
  bool TransformsReady() const {
    return GetTransform(TransformKind::kXPixel) != nullptr &&
           GetTransform(TransformKind::kYPixel) != nullptr;
  }
  bool IsRegistered(const Queen* cursor) const;
  // Drops the registrations of the cursor that the controller does not own (an owned one stays).
  void ForgetUnowned(const Queen* cursor);
  // SetOption(value) on every registered cursor.
  void SetOptionAll(std::int32_t value);

  // Pre-draw pass of every visible cursor from the last to the first, then their draws with their
  // chains in the same order: the first cursor is drawn last, on top.
  void OnDraw(HDC target, HDC attribute, RECT plot, RECT client) override;
  void OnXIntervalChanged(double minimum, double maximum) override;
  void OnYIntervalChanged(double minimum, double maximum) override;

  // The nearest visible, draggable cursor to (x, y), relative to the plot's top-left corner: the
  // first examined, then any strictly nearer one. True when it lies below the maximum hit
  // distance. Outputs may be null.
  bool HitTest(int x, int y, double* distance, Queen** cursor, int* index) const;
  // A press at client (x, y): sends MessageQueenControllerTrackBegin, then grabs the nearest
  // cursor (HitTest), moves it to the front and starts the drag of every cursor. True when a
  // cursor is dragged.
  bool TrackBegin(int x, int y, const RECT& plot);
  // The mouse at client (x, y) during a drag: the dragged cursor moves, the others follow it.
  // True when a cursor's current position changed. Nothing without a dragged cursor.
  bool TrackMove(int x, int y, const RECT& plot);
  // Ends the drag at client (x, y): every cursor, the dragged one first, commits; then the
  // dragged cursor is cleared and MessageQueenControllerTrackEnd is sent. False without a drag.
  bool TrackEnd(int x, int y, const RECT& plot);

  // The mouse position in values.
  QueenPoint ToValues(int x, int y, const RECT& plot) const;

  Queen* Dragged() const { return dragged_; }
  const std::vector<Queen*>& Cursors() const { return cursors_; }
  std::int32_t HitTolerance() const { return hitTolerance_; }
  // Stored and copied into every registered cursor.
  void SetHitTolerance(std::int32_t pixels);
  double MaximumHitDistance() const { return maximumHitDistance_; }
  void SetMaximumHitDistance(double distance) { maximumHitDistance_ = distance; }

 private:
  struct Registration {
    Queen* cursor;
    bool owned;
  };

  Queen* dragged_ = nullptr;
  std::vector<Queen*> cursors_;
  std::vector<Registration> registrations_;
  std::int32_t hitTolerance_ = kQueenHitTolerance;
  double maximumHitDistance_ = DBL_MAX;
};

}  // namespace MGraph1
