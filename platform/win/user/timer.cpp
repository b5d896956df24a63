// timer.cpp — timers on the virtual clock, tick count and system time.
#include <algorithm>
#include <chrono>

#include "platform/win/user/window_impl.h"

using namespace sw::impl;

namespace {
// Zero becomes the minimum period. A period of at least USER_TIMER_MINIMUM also guarantees that
// Advance moves a timer's due time forward each time it fires; with a zero period its loop would
// not end.
UINT ClampPeriod(UINT ms) { return std::clamp<UINT>(ms, USER_TIMER_MINIMUM, USER_TIMER_MAXIMUM); }

ULONGLONG SteadyMs() {
  return static_cast<ULONGLONG>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                    std::chrono::steady_clock::now().time_since_epoch())
                                    .count());
}

// The tick count: the virtual clock plus the real time counted while ticks follow it.
ULONGLONG Ticks() {
  // With the virtual clock at 1000, a stored lead of 200 and ticks following real time for the
  // last 50 ms, the result is 1250. When following is off, only the stored lead is added.
  const auto& d = D();
  ULONGLONG lead = d.tick_lead_ms;
  if (d.ticks_follow_real_time) lead += SteadyMs() - d.real_time_start_ms;
  return d.now_ms + lead;
}
}  // namespace

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse_ms, TIMERPROC proc) {
  auto& d = D();
  if (hwnd && !Find(hwnd)) return 0;
  UINT period = ClampPeriod(elapse_ms);
  if (hwnd) {
    for (auto& t : d.timers)
      if (t.hwnd == hwnd && t.id == id) {
        // Setting an existing timer replaces its period and restarts it.
        t.period = period;
        // The new period counts from now, whatever was left of the old one. The fresh sequence
        // number also places the timer behind others that are due at the same moment.
        t.due = d.now_ms + period;
        t.proc = proc;
        t.seq = ++d.timer_seq;
        return id == 0 ? 1 : id;
      }
  } else {
    // A window-less timer gets a fresh id (the id argument names an existing one to replace).
    for (auto& t : d.timers)
      if (!t.hwnd && id && t.id == id) {
        t.period = period;
        t.due = d.now_ms + period;
        t.proc = proc;
        t.seq = ++d.timer_seq;
        return id;
      }
    // The id uses the sequence number the timer is about to get, so successive window-less timers
    // differ: with timer_seq at 0 the id is 0x7F01 and the timer's seq becomes 1.
    id = 0x7F00 + d.timer_seq + 1;
  }
  d.timers.push_back(Timer{hwnd, id, period, d.now_ms + period, proc, ++d.timer_seq});
  return hwnd && id == 0 ? 1 : id;
}

BOOL KillTimer(HWND hwnd, UINT_PTR id) {
  auto& timers = D().timers;
  auto n = timers.size();
  std::erase_if(timers, [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; });
  return timers.size() != n ? TRUE : FALSE;
}

DWORD GetTickCount() { return static_cast<DWORD>(Ticks()); }
ULONGLONG GetTickCount64() { return Ticks(); }
UINT GetDoubleClickTime() { return 500; }

namespace {
// Days since 1970-01-01 of a civil date, and back (proleptic Gregorian calendar).
LONGLONG DaysFromCivil(LONGLONG y, unsigned m, unsigned d) {
  // The year is counted from March, so a leap day falls at its end. For 1970-01-01, y becomes
  // 1969, era 4, yoe 369, doy 306 and doe 135080; 4 * 146097 + 135080 - 719468 gives day 0.
  y -= m <= 2 ? 1 : 0;
  const LONGLONG era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<LONGLONG>(doe) - 719468;
}
void CivilFromDays(LONGLONG z, LONGLONG& y, unsigned& m, unsigned& d) {
  z += 719468;
  // Rounds towards minus infinity, so that doe stays within 0 to 146096 for days before the era's
  // start too.
  const LONGLONG era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  y = static_cast<LONGLONG>(yoe) + era * 400 + (m <= 2 ? 1 : 0);
}
}  // namespace

void GetSystemTime(SYSTEMTIME* out) {
  if (!out) return;
  const LONGLONG ms = D().system_epoch_ms + static_cast<LONGLONG>(D().now_ms);
  LONGLONG days = ms / 86400000LL;
  LONGLONG rest = ms % 86400000LL;
  // Division truncates towards zero, so a time before 1970 needs a borrowed day: -1 ms becomes day
  // -1 with 86399999 ms, which is 23:59:59.999 on 1969-12-31.
  if (rest < 0) {
    rest += 86400000LL;
    --days;
  }
  LONGLONG year = 0;
  unsigned month = 0, day = 0;
  CivilFromDays(days, year, month, day);
  out->wYear = static_cast<WORD>(year);
  out->wMonth = static_cast<WORD>(month);
  // Adding 11 keeps the sum positive for negative days and puts day 0 on 4, Thursday; day -1 gives
  // 10 % 7 = 3, Wednesday.
  out->wDayOfWeek = static_cast<WORD>(((days % 7) + 11) % 7);  // 1970-01-01 was a Thursday
  out->wDay = static_cast<WORD>(day);
  out->wHour = static_cast<WORD>(rest / 3600000);
  out->wMinute = static_cast<WORD>(rest / 60000 % 60);
  out->wSecond = static_cast<WORD>(rest / 1000 % 60);
  out->wMilliseconds = static_cast<WORD>(rest % 1000);
}

BOOL SetSystemTime(const SYSTEMTIME* time) {
  if (!time || time->wYear < 1601 || time->wMonth < 1 || time->wMonth > 12 || time->wDay < 1 ||
      time->wDay > 31 || time->wHour > 23 || time->wMinute > 59 || time->wSecond > 59 ||
      time->wMilliseconds > 999)
    return FALSE;
  const LONGLONG days = DaysFromCivil(time->wYear, time->wMonth, time->wDay);
  const LONGLONG ms = days * 86400000LL + time->wHour * 3600000LL + time->wMinute * 60000LL +
                      time->wSecond * 1000LL + time->wMilliseconds;
  // Only the epoch moves. The virtual clock stays, so timers keep their due times and the tick
  // count does not jump.
  D().system_epoch_ms = ms - static_cast<LONGLONG>(D().now_ms);
  return TRUE;
}

void GetLocalTime(SYSTEMTIME* out) { GetSystemTime(out); }

namespace sw::clock {

ULONGLONG Now() { return D().now_ms; }

void SetTicksFollowRealTime(bool on) {
  auto& d = D();
  // A repeated "on" must not restart real_time_start_ms, as the time counted since the first one
  // would be lost.
  if (on == d.ticks_follow_real_time) return;
  const ULONGLONG now = SteadyMs();
  if (on) {
    d.real_time_start_ms = now;
  } else {
    d.tick_lead_ms += now - d.real_time_start_ms;  // kept: the tick count never runs back
  }
  d.ticks_follow_real_time = on;
}

void Advance(ULONGLONG ms) {
  auto& d = D();
  const ULONGLONG target = d.now_ms + ms;
  while (true) {
    // Searched afresh on each pass, because a handler may add, kill or reset timers. Equal due
    // times go in order of seq. A 100 ms timer under Advance(250) fires at 100 and 200, then waits
    // for 300 while the clock ends at 250.
    auto it =
        std::min_element(d.timers.begin(), d.timers.end(), [](const Timer& a, const Timer& b) {
          return a.due != b.due ? a.due < b.due : a.seq < b.seq;
        });
    if (it == d.timers.end() || it->due > target) break;
    d.now_ms = std::max(d.now_ms, it->due);
    // A copy, since the handler may change the vector and leave the iterator invalid.
    Timer t = *it;
    it->due += it->period;  // re-arm before delivery, so the handler may kill or reset it
    if (t.hwnd) {
      MSG m{t.hwnd,  WM_TIMER, t.id, reinterpret_cast<LPARAM>(t.proc), static_cast<DWORD>(d.now_ms),
            d.cursor};
      DispatchMessageW(&m);
    } else if (t.proc) {
      t.proc(nullptr, WM_TIMER, t.id, static_cast<DWORD>(d.now_ms));
    }
    sw::PumpUntilIdle();
  }
  d.now_ms = target;
}

}  // namespace sw::clock
