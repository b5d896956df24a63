// layout.cpp — TLayoutWindow's constraint solver.
#include "platform/owl/layout.h"

#include <optional>

namespace owl {

// Places child windows by solving their edge constraints each time the window is resized. The
// constraints are kept per child in metrics_, and Layout reads the current rectangles, then sweeps
// over the children until no further value can be worked out. Windows are moved only after solving
// ends, so all the sweeps see the old positions of unconstrained siblings.
DEFINE_RESPONSE_TABLE1(TLayoutWindow, TWindow)
EV_WM_SIZE, END_RESPONSE_TABLE;

// By default a child keeps its place and size, so callers need to set just the constraints they
// want.
TLayoutMetrics::TLayoutMetrics() {
  X.AsIs(lmLeft);
  Y.AsIs(lmTop);
  Width.AsIs(lmWidth);
  Height.AsIs(lmHeight);
}

TLayoutWindow::TLayoutWindow(TWindow* parent, LPCWSTR title, TModule* module)
    : TWindow(parent, title, module) {}

// Replaces earlier metrics for the child and takes effect at the next Layout. The key is the
// child's address, which Layout follows, so an entry must not outlive its child.
void TLayoutWindow::SetChildLayoutMetrics(TWindow& child, const TLayoutMetrics& metrics) {
  metrics_[&child] = metrics;
}

bool TLayoutWindow::GetChildLayoutMetrics(const TWindow& child, TLayoutMetrics& metrics) const {
  auto it = metrics_.find(&child);
  if (it == metrics_.end()) return false;
  metrics = it->second;
  return true;
}

bool TLayoutWindow::RemoveChildLayoutMetrics(const TWindow& child) {
  return metrics_.erase(&child) != 0;
}

void TLayoutWindow::EvSize(uint size_type, const TSize& size) {
  TWindow::EvSize(size_type, size);
  Layout();
}

namespace {

// A child's solved rectangle, filled in as its parts become known.
struct Solved {
  std::optional<int> left, top, width, height;
  bool Done() const { return left && top && width && height; }
};

}  // namespace

void TLayoutWindow::Layout() {
  if (!HWindow) return;
  TRect client = GetClientRect();
  std::map<const TWindow*, Solved> solved;
  std::map<const TWindow*, TRect> current;
  for (auto& [child, m] : metrics_) {
    if (!child->HWindow) continue;
    TRect r = child->GetWindowRect();
    TPoint tl = r.TopLeft();
    // Window rectangles are in screen coordinates, while child positions are set relative to this
    // client area.
    ScreenToClient(tl);
    current[child] = TRect(tl, r.Size());
    solved[child] = Solved{};
  }
  // The value of an edge of another window: the layout window itself, an unconstrained sibling
  // (its current place) or a solved one; nullopt while unknown.
  auto edge_of = [&](const TWindow* w, TEdge e, bool vertical) -> std::optional<int> {
    TRect r;
    // A null RelWin stands for the layout window itself, whose client area starts at (0,0).
    if (!w || w == this) {
      r = TRect(0, 0, client.Width(), client.Height());
    } else if (auto it = solved.find(w); it != solved.end()) {
      const Solved& s = it->second;
      // A sibling is usable only once all four of its values are known, so children that refer to
      // each other stay unsolved, even when they use different edges.
      if (!s.Done()) return std::nullopt;
      r = TRect(*s.left, *s.top, *s.left + *s.width, *s.top + *s.height);
    } else if (w->HWindow) {
      TRect wr = w->GetWindowRect();
      TPoint tl = wr.TopLeft();
      ScreenToClient(tl);
      r = TRect(tl, wr.Size());
    } else {
      return std::nullopt;
    }
    switch (e) {
      case lmLeft:
        return r.left;
      case lmTop:
        return r.top;
      case lmRight:
        return r.right;
      case lmBottom:
        return r.bottom;
      case lmCenter:
        return vertical ? (r.top + r.bottom) / 2 : (r.left + r.right) / 2;
      case lmWidth:
        return r.Width();
      case lmHeight:
        return r.Height();
    }
    return std::nullopt;
  };
  auto value_of = [&](const TEdgeConstraint& c, int as_is, bool vertical) -> std::optional<int> {
    if (c.Relationship == lmAsIs) return as_is;
    if (c.Relationship == lmAbsolute) return c.Value;
    auto other = edge_of(c.RelWin, c.OtherEdge, vertical);
    if (!other) return std::nullopt;
    switch (c.Relationship) {
      case lmSameAs:
        return *other + c.Value;
      case lmLeftOf:
        return *other - c.Value;
      case lmRightOf:
        return *other + c.Value;
      case lmPercentOf:
        // Integer division drops the fraction: 50 percent of 301 gives 150.
        return *other * c.Value / 100;
      default:
        return std::nullopt;
    }
  };
  // A useful pass fixes at least one of a child's four values, so four passes per child are
  // enough; two children need at most eight. The loop normally ends earlier, when a pass makes no
  // progress.
  for (size_t pass = 0; pass <= metrics_.size() * 4 + 4; ++pass) {
    bool progress = false;
    for (auto& [child, s] : solved) {
      const TLayoutMetrics& m = metrics_[child];
      const TRect& cur = current[child];
      if (!s.width)
        if (auto v = value_of(m.Width, cur.Width(), false)) s.width = *v, progress = true;
      if (!s.height)
        if (auto v = value_of(m.Height, cur.Height(), true)) s.height = *v, progress = true;
      // Waits for the width, because a right or centre constraint needs it to find the left edge.
      if (!s.left && s.width) {
        int as_is = m.X.MyEdge == lmRight    ? cur.right
                    : m.X.MyEdge == lmCenter ? (cur.left + cur.right) / 2
                                             : cur.left;
        if (auto v = value_of(m.X, as_is, false)) {
          // Converts the constrained edge to a left edge. With width 50, a right edge at 200 gives
          // 150, and a centre at 100 gives 75.
          s.left = m.X.MyEdge == lmRight    ? *v - *s.width
                   : m.X.MyEdge == lmCenter ? *v - *s.width / 2
                                            : *v;
          progress = true;
        }
      }
      // The same steps vertically, with the height needed before the top.
      if (!s.top && s.height) {
        int as_is = m.Y.MyEdge == lmBottom   ? cur.bottom
                    : m.Y.MyEdge == lmCenter ? (cur.top + cur.bottom) / 2
                                             : cur.top;
        if (auto v = value_of(m.Y, as_is, true)) {
          s.top = m.Y.MyEdge == lmBottom   ? *v - *s.height
                  : m.Y.MyEdge == lmCenter ? *v - *s.height / 2
                                           : *v;
          progress = true;
        }
      }
    }
    if (!progress) break;
  }
  for (auto& [child, s] : solved) {
    if (!s.Done()) continue;  // unsolvable: stays where it is
    ::SetWindowPos(child->HWindow, nullptr, *s.left, *s.top, *s.width, *s.height,
                   SWP_NOZORDER | SWP_NOACTIVATE);
  }
}

}  // namespace owl
