// low_priority_timer.h — a timer without a window: SetTimer(NULL, ...) whose TIMERPROC finds the
// owning object through a small per-object record looked up by timer id, and calls its OnTimer.
// User-interface thread only (the callback runs in that thread's message loop).
#pragma once
#include <memory>

#include "platform/win/user/winuser.h"

namespace Qor {

class LowPriorityTimer {
 public:
  // Starts the timer when seconds is not 0.
  explicit LowPriorityTimer(double seconds = 0.0);
  // Stops the timer; a tick that was due afterwards calls nothing.
  virtual ~LowPriorityTimer();
  LowPriorityTimer(const LowPriorityTimer&) = delete;
  LowPriorityTimer& operator=(const LowPriorityTimer&) = delete;

  // Called on each period of a running timer.
  virtual void OnTimer() {}

  // (Re)starts the timer with the period of PeriodFor(seconds), reusing the current id. True
  // when the system gave a timer id.
  bool Start(double seconds);
  void Stop();
  bool Running() const;
  UINT_PTR TimerId() const;

  // The period asked of the system: min(seconds x 1000, 2,147,483,647) + 0.5, truncated.
  static UINT PeriodFor(double seconds);

  struct Record;  // {owner, timer id}: what the callback finds by id

 private:
  std::unique_ptr<Record> record_;
};

}  // namespace Qor
