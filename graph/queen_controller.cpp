/*
 * Keeps a set of cursors and runs them as one group for drawing, hit testing and dragging. Two
 * lists share the work: cursors_ is the stacking order, front first, while registrations_
 * remembers ownership and keeps a cursor after it leaves cursors_. A drag goes through TrackBegin,
 * TrackMove and TrackEnd, tied together by dragged_; without it the last two do nothing.
 */
#include "graph/queen_controller.h"

#include <algorithm>

#include "graph/graph_messages.h"

namespace MGraph1 {

// Works from registrations_, so an owned cursor that was unlisted earlier is deleted too.
QueenController::~QueenController() {
  // A cursor registered twice as owned is deleted once.
  std::vector<Queen*> owned;
  for (const Registration& r : registrations_) {
    if (r.owned && std::find(owned.begin(), owned.end(), r.cursor) == owned.end()) {
      owned.push_back(r.cursor);
    }
  }
  for (Queen* cursor : owned) delete cursor;
}

bool QueenController::Register(Queen* cursor, bool owned) {
  if (cursor == nullptr) return false;
  cursor->SetXInterval(XInterval().minimum, XInterval().maximum);
  cursor->SetYInterval(YInterval().minimum, YInterval().maximum);
  for (const TransformKind kind : {TransformKind::kXPixel, TransformKind::kYPixel,
                                   TransformKind::kXUnit, TransformKind::kYUnit}) {
    cursor->SetTransform(kind, GetTransform(kind), false);
  }
  cursor->SetPlotSize(PlotWidth(), PlotHeight());
  cursor->SetVisible(true);
  cursor->SetHitTolerance(hitTolerance_);
  registrations_.push_back({cursor, owned});
  cursors_.insert(cursors_.begin(), cursor);
  return true;
}

// Dropping dragged_ as well ends a running drag silently: the next TrackEnd returns false and
// sends no message.
void QueenController::Unlist(Queen* cursor) {
  const auto it = std::find(cursors_.begin(), cursors_.end(), cursor);
  if (it != cursors_.end()) cursors_.erase(it);
  if (dragged_ == cursor) dragged_ = nullptr;
}

bool QueenController::IsRegistered(const Queen* cursor) const {
  return std::any_of(registrations_.begin(), registrations_.end(),
                     [cursor](const Registration& r) { return r.cursor == cursor; });
}

// SetOptionAll and SetHitTolerance dereference every registration, so an unowned cursor must be
// dropped here before it is destroyed. It stays in cursors_ until Unlist takes it out.
void QueenController::ForgetUnowned(const Queen* cursor) {
  std::erase_if(registrations_,
                [cursor](const Registration& r) { return r.cursor == cursor && !r.owned; });
}

void QueenController::SetOptionAll(std::int32_t value) {
  for (const Registration& r : registrations_) r.cursor->SetOption(value);
}

void QueenController::SetHitTolerance(std::int32_t pixels) {
  hitTolerance_ = pixels;
  for (const Registration& r : registrations_) r.cursor->SetHitTolerance(pixels);
}

void QueenController::OnDraw(HDC target, HDC attribute, RECT plot, RECT client) {
  for (auto it = cursors_.rbegin(); it != cursors_.rend(); ++it) {
    if ((*it)->IsVisible()) (*it)->PreDraw(target, attribute, plot, client);
  }
  for (auto it = cursors_.rbegin(); it != cursors_.rend(); ++it) {
    if ((*it)->IsVisible()) DrawElementChain(**it, target, attribute, plot, client);
  }
}

// Reaches listed cursors only; one that was unlisted keeps the interval it had.
void QueenController::OnXIntervalChanged(double minimum, double maximum) {
  for (Queen* cursor : cursors_) cursor->SetXInterval(minimum, maximum);
}

void QueenController::OnYIntervalChanged(double minimum, double maximum) {
  for (Queen* cursor : cursors_) cursor->SetYInterval(minimum, maximum);
}

bool QueenController::HitTest(int x, int y, double* distance, Queen** cursor, int* index) const {
  Queen* best = nullptr;
  double bestDistance = DBL_MAX;
  int bestIndex = -1;
  for (std::size_t i = 0; i < cursors_.size(); ++i) {
    Queen* candidate = cursors_[i];
    if (!candidate->IsVisible() || !candidate->Draggable()) continue;
    const double d = candidate->Distance(x, y);
    // The strict comparison lets the cursor nearer the front win a tie: distances 4, 4, 6 give
    // index 0.
    if (best == nullptr || d < bestDistance) {
      best = candidate;
      bestDistance = d;
      bestIndex = static_cast<int>(i);
    }
  }
  // The outputs are filled even when the result is false, so a non-null cursor may still lie too
  // far away. Without a candidate they are DBL_MAX, null and -1.
  if (distance != nullptr) *distance = bestDistance;
  if (cursor != nullptr) *cursor = best;
  if (index != nullptr) *index = bestIndex;
  return best != nullptr && bestDistance < maximumHitDistance_;
}

QueenPoint QueenController::ToValues(int x, int y, const RECT& plot) const {
  return QueenPoint{TransformOrDefault(TransformKind::kXPixel).ToValue(x, plot.left),
                    TransformOrDefault(TransformKind::kYPixel).ToValue(y, plot.top)};
}

bool QueenController::TrackBegin(int x, int y, const RECT& plot) {
  // Sent before the search, so receivers also hear of a press that grabs nothing.
  Send(MessageQueenControllerTrackBegin(0));
  Queen* cursor = nullptr;
  int index = -1;
  // HitTest wants plot coordinates, whereas ToValues takes client ones and subtracts the origin
  // itself.
  if (HitTest(x - plot.left, y - plot.top, nullptr, &cursor, &index)) {
    // Index 2 of {A, B, C} gives {C, A, B}; the others keep their order.
    cursors_.erase(cursors_.begin() + index);
    cursors_.insert(cursors_.begin(), cursor);
    dragged_ = cursor;
    const QueenPoint mouse = ToValues(x, y, plot);
    for (Queen* q : cursors_) q->BeginTrack(mouse);
  }
  return dragged_ != nullptr;
}

bool QueenController::TrackMove(int x, int y, const RECT& plot) {
  if (dragged_ == nullptr) return false;
  std::vector<QueenPoint> before;
  for (Queen* q : cursors_) before.push_back(q->Current());
  // The dragged cursor moves first because the others follow its new state. The positions are
  // compared by index, so cursors_ must keep its order during the move.
  dragged_->MoveDragged(ToValues(x, y, plot));
  for (Queen* q : cursors_) {
    if (q != dragged_) q->Follow(*dragged_);
  }
  for (std::size_t i = 0; i < cursors_.size(); ++i) {
    if (!(cursors_[i]->Current() == before[i])) return true;
  }
  return false;
}

bool QueenController::TrackEnd(int x, int y, const RECT& plot) {
  if (dragged_ == nullptr) return false;
  const QueenPoint mouse = ToValues(x, y, plot);
  Queen* dragged = dragged_;
  dragged->EndTrack(*dragged, mouse);
  for (Queen* q : cursors_) {
    if (q != dragged) q->EndTrack(*dragged, mouse);
  }
  // Cleared after all commits but before the message, so receivers already see no dragged cursor.
  dragged_ = nullptr;
  Send(MessageQueenControllerTrackEnd(0));
  return true;
}

}  // namespace MGraph1
