// low_priority_timer.cpp — window-less timers dispatched to their owners by timer id.
#include "controls/low_priority_timer.h"

#include <algorithm>
#include <map>

namespace Qor {

struct LowPriorityTimer::Record {
  LowPriorityTimer* owner = nullptr;
  UINT_PTR id = 0;  // 0: stopped
};

namespace {

// The records of the running timers by id. A window-less TIMERPROC receives only the id, so the
// id is what leads back to the object.
std::map<UINT_PTR, LowPriorityTimer::Record*>& RunningTimers() {
  static std::map<UINT_PTR, LowPriorityTimer::Record*> running;
  return running;
}

void CALLBACK TimerCallback(HWND, UINT, UINT_PTR id, DWORD) {
  auto& running = RunningTimers();
  auto it = running.find(id);
  if (it == running.end() || !it->second->owner) return;  // stopped: a late tick calls nothing
  it->second->owner->OnTimer();
}

}  // namespace

LowPriorityTimer::LowPriorityTimer(double seconds) : record_(std::make_unique<Record>()) {
  record_->owner = this;
  if (seconds != 0.0) Start(seconds);
}

LowPriorityTimer::~LowPriorityTimer() { Stop(); }

UINT LowPriorityTimer::PeriodFor(double seconds) {
  const double ms = std::min(seconds * 1000.0, 2147483647.0);
  return static_cast<UINT>(ms + 0.5);
}

bool LowPriorityTimer::Start(double seconds) {
  const UINT_PTR old_id = record_->id;
  const UINT_PTR id = ::SetTimer(nullptr, old_id, PeriodFor(seconds), &TimerCallback);
  if (old_id && id != old_id) RunningTimers().erase(old_id);
  record_->id = id;
  if (id) RunningTimers()[id] = record_.get();
  return id != 0;
}

void LowPriorityTimer::Stop() {
  if (!record_->id) return;
  ::KillTimer(nullptr, record_->id);
  RunningTimers().erase(record_->id);
  record_->id = 0;
}

bool LowPriorityTimer::Running() const { return record_->id != 0; }
UINT_PTR LowPriorityTimer::TimerId() const { return record_->id; }

}  // namespace Qor
