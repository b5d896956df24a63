// The data pane's horizontal navigation: scrolling by pixels, scroll-bar codes and the wheel, the
// scroll bar's range and steps, and zooming in exact ratios about an anchor.
#include <algorithm>
#include <cmath>
#include <numeric>
#include <optional>

#include "foundation/ui/window_utils.h"
#include "tracedraw/data_pane.h"

namespace TrellDraw {
namespace {

constexpr double kSmallestRatio = 0.1;
constexpr double kLargestRatio = 500000.0;
constexpr int kWheelNotch = 120;
// The scroll information asked and set: range, page, position and tracking position (23).
constexpr UINT kScrollInfoMask = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_TRACKPOS;

// offset × (old / new), exact: the two rationals are reduced and the product is formed in 128
// bits, so no ratio of the 1-2-5 series can overflow.
std::int64_t RescaleOffset(std::int64_t offset, const Qor::Rational& from, const Qor::Rational& to) {
  __int128 num = static_cast<__int128>(from.numerator) * to.denominator;
  __int128 den = static_cast<__int128>(from.denominator) * to.numerator;
  if (den == 0) return offset;
  if (den < 0) {
    num = -num;
    den = -den;
  }
  auto gcd128 = [](__int128 a, __int128 b) {
    if (a < 0) a = -a;
    while (b != 0) {
      const __int128 t = a % b;
      a = b;
      b = t;
    }
    return a;
  };
  const __int128 g = gcd128(num, den);
  if (g > 1) {
    num /= g;
    den /= g;
  }
  const __int128 g2 = gcd128(offset, den);
  const __int128 o = offset / g2;
  den /= g2;
  const __int128 product = o * num / den;
  constexpr __int128 kMax = std::numeric_limits<std::int64_t>::max();
  return static_cast<std::int64_t>(std::clamp<__int128>(product, -kMax, kMax));
}

double AsDouble(const Qor::Rational& r) {
  return static_cast<double>(r.numerator) / static_cast<double>(r.denominator);
}

Qor::Rational RationalOf(double value) {
  std::int32_t n = 0, d = 1;
  ApproximateRational(value, &n, &d);
  if (d == 0 || n == 0) return {0, 1};
  return MakeRational(n, d);
}

}  // namespace

bool DataPane::AnchorOf(std::int64_t position, DataAnchor* anchor) const {
  if (!view_ || position < 0) return false;
  std::int64_t recordEnd = 0, edge = 0;
  if (view_->PositionToRecord(position, &anchor->at, &recordEnd) != S_OK ||
      FAILED(view_->RecordToPosition(anchor->at, &edge)))
    return false;
  anchor->beyondEdge = position - edge;
  anchor->atEnd = edge == recordEnd;
  return true;
}

bool DataPane::PositionOfAnchor(const DataAnchor& anchor, std::int64_t* position) const {
  if (!view_ || FAILED(view_->RecordToPosition(anchor.at, position))) return false;
  if (anchor.atEnd) {
    // The record's end at the view's ratio: the record found from its start.
    RecordOffset start{0, anchor.at.record}, at;
    std::int64_t first = 0, end = 0;
    if (FAILED(view_->RecordToPosition(start, &first)) ||
        view_->PositionToRecord(first, &at, &end) != S_OK || at.record != anchor.at.record)
      return false;
    *position = end;
  }
  *position += anchor.beyondEdge;
  return true;
}

bool DataPane::RecordAndTimeAt(std::int64_t position, std::int32_t* record, double* time) const {
  if (!view_) return false;
  RecordOffset at;
  std::int64_t recordEnd = 0;
  if (view_->PositionToRecord(position, &at, &recordEnd) != S_OK) return false;
  double perPosition = 0.0;
  if (FAILED(view_->GetTimePerPosition(at.record, &perPosition))) return false;
  *record = at.record;
  *time = static_cast<double>(at.offset) * perPosition;
  return true;
}

void DataPane::ScrollBy(std::int64_t dx) {
  Tell(PaneEvent::kScrollStart);
  std::int64_t reason = 0;
  if (std::llabs(dx) > DataWidth()) {
    MarkChildrenDirty();
    reason = 0x80000000LL;
  } else {
    const bool buffered = IsBuffered();
    ForEachChild([&](ChildPaneBase& c) { c.ScrollBy(static_cast<int>(dx), buffered); });
    reason = buffered ? 0x40000000 : 0x20000000;
  }
  if (mode_ != 1) UpdateVisibleRange();
  Tell(PaneEvent::kScrolled, dx, reason);
}

void DataPane::UpdateScrollBar() {
  if (!scrollBar_) return;
  const std::int64_t total = ViewEnd();
  const std::int64_t w = DataWidth();
  if (total > w && timeScale_ && timeScale_->DrawerCount() >= 1) {
    scrollBar_->Enable(true);
    scrollUnit_ = (total + 1) / (std::int64_t{1} << 31) + 1;
    const std::int64_t u = scrollUnit_;
    const std::int64_t page = std::max<std::int64_t>(1, w * 5 / u / 8);
    const std::int64_t line = std::max<std::int64_t>(1, page / 16);
    scrollBar_->SetPageStep(static_cast<int>(page));
    scrollBar_->SetLineStep(static_cast<int>(line));
    SCROLLINFO info{};
    info.cbSize = 28;
    info.fMask = kScrollInfoMask;
    info.nMin = 0;
    info.nMax = static_cast<int>(total / u);
    info.nPage = static_cast<UINT>(w / u);
    // The bar's highest position stands for the data's end (ScrollByCode goes there from it);
    // a view at the end shows the thumb there, whatever remainders the units drop.
    const std::int64_t highest = std::max<std::int64_t>(total / u - w / u, 0);
    const std::int64_t position = rightEdge_ >= total ? highest : (rightEdge_ - w) / u;
    info.nPos = static_cast<int>(std::clamp<std::int64_t>(position, 0, highest));
    scrollBar_->SetScrollInfo(info, true);
  } else {
    scrollBar_->Enable(false);
  }
  if (zoom_) zoom_->SetLatestData(following_);
  Tell(PaneEvent::kScrollRangeChanged);
  if (hooks.viewChanged) hooks.viewChanged(0);
}

void DataPane::ScrollByCode(int code, double amount) {
  if (!scrollBar_) return;
  const std::int64_t end = ViewEnd();
  SCROLLINFO info{};
  info.cbSize = 28;
  info.fMask = kScrollInfoMask;
  scrollBar_->GetScrollInfo(&info);
  const std::int64_t w = DataWidth();
  const std::int64_t u = std::max<std::int64_t>(1, scrollUnit_);
  // Positions and steps in 64 bits: a position near the largest int plus a step of many wheel
  // notches must not wrap round to the start. The step is kept within the bar's range first, and
  // is at least one unit when one is asked for: a slow wheel notch on a narrow pane (a fraction
  // of a line) still moves, so that notches towards an end reach it.
  const std::int64_t highest = std::max<std::int64_t>(std::int64_t{info.nMax} - w / u, info.nMin);
  auto step = [&](int size) {
    const double pixels = static_cast<double>(size) * amount;
    const double range = static_cast<double>(highest) - info.nMin + 1;
    const auto units = static_cast<std::int64_t>(std::clamp(pixels, -range, range));
    if (units == 0 && pixels > 0) return std::int64_t{1};
    return units;
  };
  std::int64_t target = info.nPos;
  int direction = 0;  // towards the end (1), towards the start (-1), or as the target says
  switch (code) {
    case SB_LINELEFT: target = info.nPos - step(scrollBar_->GetLineStep()); direction = -1; break;
    case SB_LINERIGHT: target = info.nPos + step(scrollBar_->GetLineStep()); direction = 1; break;
    case SB_PAGELEFT: target = info.nPos - step(scrollBar_->GetPageStep()); direction = -1; break;
    case SB_PAGERIGHT: target = info.nPos + step(scrollBar_->GetPageStep()); direction = 1; break;
    case SB_THUMBTRACK: target = info.nTrackPos; break;
    case SB_LEFT: target = info.nMin; direction = -1; break;
    case SB_RIGHT: target = highest; direction = 1; break;
    case SB_ENDSCROLL: EndScroll(true); return;
    default: break;
  }
  target = std::clamp<std::int64_t>(target, info.nMin, highest);
  if (direction == 0) direction = target > info.nPos ? 1 : target < info.nPos ? -1 : 0;
  // The right edge the target stands for. A position counts whole units from the start, so the
  // highest position stands for the data's end and the lowest for its start, whatever the
  // remainders of the end and the width; between them the edge never moves against the
  // direction of the move (the position read may be rounded down from where the view is), and
  // a move that leaves the position where it is leaves the view there too.
  const std::int64_t start = std::min(w, end);
  std::int64_t right = rightEdge_;
  if (direction > 0) {
    right = target == highest ? end : std::max(target * u + w, rightEdge_);
  } else if (direction < 0) {
    right = target == info.nMin ? start : std::min(target * u + w, rightEdge_);
  }
  right = std::clamp(right, start, std::max(start, end));
  {
    Locked lock(*this);
    if (right >= end) {
      SetFollow(true, false);
    } else if (IsFollowingSampling()) {
      SetFollow(false, false);
    }
    scrollBar_->SetPosition(static_cast<int>(target), code != SB_THUMBTRACK);
    const std::int64_t old = rightEdge_;
    rightEdge_ = right;
    ScrollBy(old - rightEdge_);
  }
  if (hooks.viewChanged) hooks.viewChanged(0);
}

void DataPane::EndScroll(bool notify) {
  if (!notify) return;
  if (hooks.scrollEnded || hooks.zoomOrScrollEnded) {
    std::int32_t record = 0;
    double time = 0.0;
    if (RecordAndTimeAt(rightEdge_, &record, &time)) {
      const double ratio = AsDouble(ratio_);
      if (hooks.scrollEnded) hooks.scrollEnded(0, ratio, record, time);
      if (hooks.zoomOrScrollEnded) hooks.zoomOrScrollEnded(0, ratio, record, time);
    }
  }
  if (hooks.viewChanged) hooks.viewChanged(0);
}

void DataPane::ClampRightEdge() {
  const int w = DataWidth();
  sweepX_ = w;
  MarkChildrenDirty();
  const std::int64_t end = ViewEnd();
  if (end < rightEdge_) {
    rightEdge_ = end;
  } else if (rightEdge_ < w) {
    rightEdge_ = std::min<std::int64_t>(w, end);
  }
}

void DataPane::ScrollToPosition(RecordSample at, int alignment) {
  if (!view_) return;
  double position = 0.0;
  if (FAILED(view_->SampleToPosition(at.record, at.sample, &position))) return;
  const auto p = static_cast<std::int64_t>(position);
  const int w = DataWidth();
  const std::int64_t x = width_ - BorderX() - rightEdge_ + p;
  std::int64_t target = x;
  switch (alignment) {
    case 0: target = (x > 0 && x < w) ? x : w / 2; break;
    case 1: target = w / 2; break;
    case 2: target = 0; break;
    case 3: target = w; break;
    default: break;
  }
  const std::int64_t old = rightEdge_;
  rightEdge_ = rightEdge_ + x - target;
  ClampRightEdge();
  UpdateScrollBar();
  ScrollBy(old - rightEdge_);
}

void DataPane::ScrollToEnd() {
  const std::int64_t old = rightEdge_;
  rightEdge_ = ViewEnd();
  ScrollBy(old - rightEdge_);
  UpdateScrollBar();
}

void DataPane::ShowLatest() {
  if (hooks.showLatestRequested) hooks.showLatestRequested();
  following_ = true;
  const std::int64_t old = rightEdge_;
  rightEdge_ = ViewEnd();
  ScrollBy(old - rightEdge_);
  UpdateScrollBar();
  SetFollow(true, true);
}

void DataPane::SetFollowLatest(bool following, bool notify) {
  if (notify && following != following_ && hooks.followingChanged) hooks.followingChanged(following);
  following_ = following;
}

void DataPane::SetFollow(bool following, bool notify) {
  if (following != following_) SetFollowLatest(following, notify);
  if (zoom_) zoom_->SetLatestData(following);
}

void DataPane::ApplyRatio(const Qor::Rational& ratio, DWORD flags) {
  ratio_ = ratio;
  if (view_) view_->SetRatio(&ratio_, flags);
  if (zoom_) zoom_->ShowRatio(ratio_);
}

void DataPane::SetRatio(const Qor::Rational& ratio, const POINT* anchorPoint, bool notify) {
  // A ratio that is not a positive rational is refused rather than thrown through a window.
  if (ratio.denominator <= 0 || ratio.numerator <= 0) return;
  if (ratio.numerator == ratio_.numerator && ratio.denominator == ratio_.denominator) return;
  {
    Locked lock(*this);
    const Qor::Rational old = ratio_;
    if (IsFollowingSampling()) {
      ApplyRatio(ratio, 0);
      rightEdge_ = ViewEnd();
      Update(kFullUpdate);
    } else {
      double b = 0.0;
      // The client x the data at b keeps; none: that data goes to the middle.
      std::optional<std::int64_t> keepAt;
      const bool ctrl = GetAsyncKeyState(VK_CONTROL) < 0;
      if (ctrl && anchorPoint == nullptr && selection_) {
        RecordSample selected;
        double position = 0.0;
        if (view_ && SUCCEEDED(selection_->GetSelectionStart(&selected)) &&
            SUCCEEDED(view_->SampleToPosition(selected.record, selected.sample, &position))) {
          b = static_cast<double>(ClientXOfPosition(static_cast<std::int64_t>(position)));
        } else {
          b = (width_ + BorderX() - BorderY()) / 2;
        }
      } else {
        const double c = (width_ - BorderX() + BorderY()) * 0.5;
        const double h = AsDouble(old) / AsDouble(ratio);
        if (anchorPoint != nullptr) {
          // The data under the mouse stays under it. Its place is kept as a record and offset
          // rather than as a distance from the middle, which would take a gap between records
          // lying in between as data and move the data by the gap's width.
          b = anchorPoint->x;
          keepAt = anchorPoint->x;
        } else if (h > 1.0) {
          if (LeftEdge() <= 0) {
            b = BorderX();
          } else if (view_ && rightEdge_ >= ViewEnd()) {
            b = width_ - BorderX();
          } else {
            b = c;
          }
        } else {
          b = c;
        }
        b = std::floor(b + 0.5);
      }
      const std::int64_t p = rightEdge_ - width_ + BorderX() + static_cast<std::int64_t>(b);
      // An anchor in a gap between records keeps its distance from the nearer record's edge:
      // the gap does not scale. One before the data's start (the mouse on the pane's left border
      // or beyond it while the view shows the start) keeps its distance from the start likewise.
      DataAnchor anchor;
      const std::int64_t inData = std::max<std::int64_t>(p, 0);
      const bool anchored = AnchorOf(inData, &anchor);
      anchor.beyondEdge += p - inData;
      if (anchored && anchor.at.offset > 0)
        anchor.at.offset = RescaleOffset(anchor.at.offset, old, ratio);
      ApplyRatio(ratio, 0);
      std::int64_t position = 0;
      if (!anchored || !PositionOfAnchor(anchor, &position)) {
        rightEdge_ = ViewEnd();
      } else if (keepAt) {
        rightEdge_ = position - *keepAt + width_ - BorderX();
      } else {
        rightEdge_ = position + (DataWidth() + 1) / 2;
      }
      Update(kFullUpdate);
    }
  }
  if (notify && (hooks.zoomChanged || hooks.zoomOrScrollEnded)) {
    std::int32_t record = 0;
    double time = 0.0;
    if (RecordAndTimeAt(rightEdge_, &record, &time)) {
      if (hooks.zoomChanged) hooks.zoomChanged(0, AsDouble(ratio_), record, time);
      if (hooks.zoomOrScrollEnded) hooks.zoomOrScrollEnded(0, AsDouble(ratio_), record, time);
    }
  }
}

void DataPane::StepRatio(bool expand) {
  double r = AsDouble(ratio_);
  if (expand) {
    if (!(r > kSmallestRatio)) return;
    StepNiceValueDown(r);
  } else {
    if (!(r < kLargestRatio)) return;
    StepNiceValueUp(r);
  }
  const Qor::Rational next = RationalOf(r);
  if (next.numerator > 0) SetRatio(next, nullptr, true);
}

bool DataPane::OnMouseWheel(UINT keys, int delta, POINT screen) {
  const int notches = std::abs(delta) / kWheelNotch;
  if (notches == 0) return false;
  if ((keys & MK_CONTROL) == 0) {
    if (scrollBar_ && scrollBar_->IsEnabled()) {
      const DWORD now = GetTickCount();
      const DWORD elapsed = now - lastWheel_;
      const int speed = elapsed == 0 ? 100 : std::clamp<int>(static_cast<int>(1000 / elapsed), 1, 100);
      lastWheel_ = now;
      ScrollByCode(delta < 0 ? SB_LINERIGHT : SB_LINELEFT, speed * 0.25 * notches * 0.125);
    }
    return false;
  }
  if (mode_ == 1) return false;
  double r = AsDouble(ratio_);
  if (!(r > 0)) return false;
  POINT anchor = screen;
  if (window_ != nullptr) ScreenToClient(window_, &anchor);
  if (delta > 0 && r > kSmallestRatio) {
    StepNiceValueDown(r);
  } else if (delta < 0 && r < kLargestRatio) {
    StepNiceValueUp(r);
  } else {
    return false;
  }
  const Qor::Rational next = RationalOf(r);
  if (next.numerator > 0) SetRatio(next, &anchor, true);
  return false;
}

void DataPane::EnableRatioMenuItem(int kind, int command, bool* checked) const {
  if (kind != 1 || !zoom_ || checked == nullptr) return;
  Qor::Rational r;
  *checked = zoom_->RatioOfCommand(command, &r) && r.numerator == ratio_.numerator &&
             r.denominator == ratio_.denominator;
}

void DataPane::SelectRatioMenuItem(int kind, int command) {
  if (kind != 1 || !zoom_) return;
  Qor::Rational r;
  if (zoom_->RatioOfCommand(command, &r)) SetRatio(r, nullptr, true);
}

}  // namespace TrellDraw
