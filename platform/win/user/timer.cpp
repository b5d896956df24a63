// timer.cpp — timers on the virtual clock, tick count and system time.
#include <algorithm>

#include "platform/win/user/window_impl.h"

using namespace sw::impl;

namespace {
UINT ClampPeriod(UINT ms) { return std::clamp<UINT>(ms, USER_TIMER_MINIMUM, USER_TIMER_MAXIMUM); }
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

DWORD GetTickCount() { return static_cast<DWORD>(D().now_ms); }
ULONGLONG GetTickCount64() { return D().now_ms; }
UINT GetDoubleClickTime() { return 500; }

void GetSystemTime(SYSTEMTIME* out) {
  if (!out) return;
  // 2026-01-01 00:00:00.000 UTC (a Thursday) plus the clock.
  ULONGLONG ms = D().now_ms;
  ULONGLONG days = ms / 86400000ULL;
  ULONGLONG rest = ms % 86400000ULL;
  int year = 2026, month = 1;
  auto leap = [](int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; };
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  ULONGLONG dow = (4 + days) % 7;
  while (true) {
    ULONGLONG ylen = leap(year) ? 366 : 365;
    if (days < ylen) break;
    days -= ylen;
    ++year;
  }
  while (true) {
    ULONGLONG mlen = static_cast<ULONGLONG>(kDays[month - 1] + (month == 2 && leap(year) ? 1 : 0));
    if (days < mlen) break;
    days -= mlen;
    ++month;
  }
  out->wYear = static_cast<WORD>(year);
  out->wMonth = static_cast<WORD>(month);
  out->wDayOfWeek = static_cast<WORD>(dow);
  out->wDay = static_cast<WORD>(days + 1);
  out->wHour = static_cast<WORD>(rest / 3600000);
  out->wMinute = static_cast<WORD>(rest / 60000 % 60);
  out->wSecond = static_cast<WORD>(rest / 1000 % 60);
  out->wMilliseconds = static_cast<WORD>(rest % 1000);
}

void GetLocalTime(SYSTEMTIME* out) { GetSystemTime(out); }

namespace sw::clock {

ULONGLONG Now() { return D().now_ms; }

void Advance(ULONGLONG ms) {
  auto& d = D();
  const ULONGLONG target = d.now_ms + ms;
  while (true) {
    auto it =
        std::min_element(d.timers.begin(), d.timers.end(), [](const Timer& a, const Timer& b) {
          return a.due != b.due ? a.due < b.due : a.seq < b.seq;
        });
    if (it == d.timers.end() || it->due > target) break;
    d.now_ms = std::max(d.now_ms, it->due);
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
