#include "host/graphscale/graph_scale.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>
#include <optional>

#include "host/graphscale/axis_control.h"
#include "host/graphscale/scale_control.h"
#include "host/kiv_host.h"
#include "hostclient/axis_numbers.h"
#include "platform/win/gdi/wingdi.h"
#include "platform/win/user/winuser.h"

namespace Kiv {
namespace {

// Ticks are laid out at most this many per axis, whatever the range.
constexpr std::size_t kMaxTicks = 10000;
// Rounding room when deciding whether a multiple of the step lies in the range.
constexpr double kTickEpsilon = 1e-9;
constexpr int kPointsPerInch = 72;
constexpr int kBaseDpi = 96;

bool IsXAxis(LONG flags) { return (flags & 0x3) != 0; }

template <class I>
HRESULT Give(I* face, void** out) {
  face->AddRef();
  *out = face;
  return S_OK;
}

std::u16string Copy(LPCWSTR text) { return text != nullptr ? std::u16string(text) : u""; }

// The label size every axis object answers (none: the module's own stays).
std::optional<LONG> g_labelSize;

class GraphScale final : public IGraphScale,
                         public IGraphScaleDrawing,
                         public IGraphScaleRange,
                         public IGraphScaleSpan,
                         public IHostLabelSize {
 public:
  explicit GraphScale(LONG flags) : flags_(flags) {}

  // ---- IUnknown
  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    if (iid == IID_IUnknown || iid == IID_IGraphScale) return Give<IGraphScale>(this, out);
    if (iid == IID_IGraphScaleDrawing) return Give<IGraphScaleDrawing>(this, out);
    if (iid == IID_IGraphScaleRange) return Give<IGraphScaleRange>(this, out);
    if (iid == IID_IGraphScaleSpan) return Give<IGraphScaleSpan>(this, out);
    if (iid == IID_IHostLabelSize) return Give<IHostLabelSize>(this, out);
    return E_NOINTERFACE;
  }

  // ---- IHostLabelSize
  HRESULT AdjustLabelSize(LONG* points) override {
    if (points == nullptr) return E_POINTER;
    if (!g_labelSize) return S_FALSE;
    *points = *g_labelSize;
    return S_OK;
  }
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }

  // ---- IGraphScale
  HRESULT SetUnits(const GraphScaleTransform* unit, LPCWSTR units) override {
    if (unit != nullptr) unit_ = *unit;
    if (units != nullptr) units_ = units;
    return S_OK;
  }
  HRESULT GetUnits(GraphScaleTransform* unit, BSTR* units) override {
    if (unit != nullptr) *unit = unit_;
    if (units != nullptr)
      *units = SysAllocStringLen(units_.data(), static_cast<UINT>(units_.size()));
    return S_OK;
  }
  HRESULT SetRange(const GraphScaleRange* range) override {
    if (range == nullptr) return E_POINTER;
    range_ = *range;
    rangeSet_ = true;
    return S_OK;
  }
  HRESULT GetRange(GraphScaleRange* range) override {
    if (range == nullptr) return E_POINTER;
    if (!rangeSet_) return S_FALSE;
    *range = range_;
    return S_OK;
  }
  HRESULT SetRect(const RECT* rect) override {
    if (rect == nullptr) return E_POINTER;
    rect_ = *rect;
    return S_OK;
  }
  HRESULT GetPixelTransform(GraphScaleTransform* transform) override {
    if (transform == nullptr) return E_POINTER;
    if (!Ready()) return S_FALSE;
    const double perUnit = Reach() / (range_.maximum - range_.minimum);
    if (IsXAxis(flags_)) {
      *transform = {perUnit, -range_.minimum};
    } else {
      *transform = {-perUnit, -range_.maximum};
    }
    return S_OK;
  }
  HRESULT Measure(LONG request, HDC dc, LONG, LONG* size) override {
    if (size == nullptr) return E_POINTER;
    if (request != kGraphScaleMeasureExtent || dc == nullptr) return E_INVALIDARG;
    Painter painter(*this, dc);
    *size = painter.Extent();
    return S_OK;
  }
  HRESULT GetTickSpacing(LONG, double* first, double* step) override {
    if (first == nullptr || step == nullptr) return E_POINTER;
    *first = 0.0;
    *step = 0.0;
    const TickLayout ticks = Ticks();
    if (ticks.values.empty()) return S_FALSE;
    // The largest offset: the highest value on x, the lowest on y.
    *first = OffsetOf(IsXAxis(flags_) ? ticks.values.back() : ticks.values.front());
    *step = -ticks.stepPixels;
    return S_OK;
  }
  HRESULT SetLabel(LPCWSTR label) override {
    label_ = Copy(label);
    return S_OK;
  }
  HRESULT SetOption(SHORT flag, LONG value) override {
    optionFlag_ = flag;
    optionValue_ = value;
    return S_OK;
  }
  HRESULT Draw(HDC dc, HDC, SHORT) override {
    if (dc == nullptr) return E_INVALIDARG;
    if (!Ready()) return S_FALSE;
    Painter painter(*this, dc);
    painter.Draw();
    return S_OK;
  }
  HRESULT AddDragObserver(IDragScaleObserver* observer, HWND owner) override {
    return drag_.Add(observer, owner);
  }
  HRESULT RemoveDragObserver(IDragScaleObserver* observer) override {
    return drag_.Remove(observer);
  }

  // ---- IGraphScaleDrawing
  HRESULT GetTickCount(LONG* count) override {
    if (count == nullptr) return E_POINTER;
    *count = static_cast<LONG>(Ticks().values.size());
    return S_OK;
  }
  HRESULT GetTicks(LONG capacity, GraphScaleTick* ticks, LONG* count) override {
    if (count == nullptr || (ticks == nullptr && capacity > 0)) return E_POINTER;
    const TickLayout layout = Ticks();
    LONG n = 0;
    for (double value : layout.values) {
      if (n >= capacity) break;
      ticks[n++] = {static_cast<LONG>(std::floor(OffsetOf(value) + 0.5)), 1};
    }
    *count = n;
    return S_OK;
  }
  HRESULT GetRect(RECT* rect) override {
    if (rect == nullptr) return E_POINTER;
    *rect = rect_;
    return S_OK;
  }

  // ---- IGraphScaleRange
  HRESULT SetHomeRange(const GraphScaleRange* range) override {
    if (range == nullptr) return E_POINTER;
    home_ = *range;
    homeSet_ = true;
    return S_OK;
  }
  HRESULT SetRangeLimits(double maximum, double minimum) override {
    limits_ = {maximum, minimum};
    limitsSet_ = true;
    return S_OK;
  }
  HRESULT SetSpan(double first, double second) override {
    span_[0] = first;
    span_[1] = second;
    spanSet_ = true;
    return S_OK;
  }
  HRESULT GetState(LONG* state) override {
    if (state == nullptr) return E_POINTER;
    *state = state_ | (Ready() ? kGraphScaleReady : 0);
    return S_OK;
  }
  HRESULT SetState(LONG bits) override {
    state_ |= bits & ~kGraphScaleReady;
    return S_OK;
  }
  HRESULT CreateFrozenCopy(LONG, IGraphScale** copy) override {
    if (copy == nullptr) return E_POINTER;
    auto* frozen = new GraphScale(flags_);
    frozen->range_ = range_;
    frozen->rangeSet_ = rangeSet_;
    frozen->rect_ = rect_;
    frozen->unit_ = unit_;
    frozen->units_ = units_;
    frozen->label_ = label_;
    frozen->AddRef();
    *copy = frozen;
    return S_OK;
  }

  // ---- IGraphScaleSpan
  HRESULT GetSpan(double* first, double* second) override {
    if (first == nullptr || second == nullptr) return E_POINTER;
    if (!spanSet_) return S_FALSE;
    *first = span_[0];
    *second = span_[1];
    return S_OK;
  }
  HRESULT GetHomeRange(GraphScaleRange* range) override {
    if (range == nullptr) return E_POINTER;
    if (!homeSet_) return S_FALSE;
    *range = home_;
    return S_OK;
  }
  HRESULT GetRangeLimits(double* maximum, double* minimum) override {
    if (maximum == nullptr || minimum == nullptr) return E_POINTER;
    if (!limitsSet_) return S_FALSE;
    *maximum = limits_.maximum;
    *minimum = limits_.minimum;
    return S_OK;
  }

 private:
  ~GraphScale() = default;

  // The drawing of one axis on one DC: font, metrics and the DC state it restores.
  class Painter {
   public:
    Painter(const GraphScale& axis, HDC dc) : axis_(axis), dc_(dc) {
      const int dpi = GetDeviceCaps(dc, LOGPIXELSY);
      tick_ = MulDiv(kTickLength, dpi, kBaseDpi);
      gap_ = MulDiv(kAxisGap, dpi, kBaseDpi);
      LOGFONTW lf{};
      lf.lfHeight = MulDiv(kAxisFontPoints, dpi, kPointsPerInch);
      lf.lfWeight = FW_NORMAL;
      lf.lfCharSet = DEFAULT_CHARSET;
      lf.lfPitchAndFamily = FF_SWISS | VARIABLE_PITCH;
      const std::u16string face = u"MS Shell Dlg 2";
      std::copy(face.begin(), face.end(), lf.lfFaceName);
      font_ = CreateFontIndirectW(&lf);
      lf.lfEscapement = lf.lfOrientation = 900;
      lf.lfOutPrecision = OUT_TT_ONLY_PRECIS;
      rotated_ = CreateFontIndirectW(&lf);
      previousFont_ = SelectObject(dc_, font_);
      TEXTMETRICW tm{};
      GetTextMetricsW(dc_, &tm);
      textHeight_ = tm.tmHeight;
      layout_ = axis_.Ticks();
      // Numbers too wide for an axis (values of 10¹² units, or of 10⁻¹² units, in full) are written
      // in scientific form, so that their magnitude stays readable.
      labels_ = AxisNumbers::Labels(layout_.values, layout_.decimals, layout_.step,
                                    [this](const std::u16string& text) { return Width(text); });
    }
    ~Painter() {
      SelectObject(dc_, previousFont_);
      DeleteObject(font_);
      DeleteObject(rotated_);
    }
    Painter(const Painter&) = delete;
    Painter& operator=(const Painter&) = delete;

    LONG Extent() const {
      const bool title = !axis_.Title().empty();
      if (IsXAxis(axis_.flags_)) {
        return tick_ + gap_ + textHeight_ + gap_ + (title ? textHeight_ + gap_ : 0);
      }
      return tick_ + gap_ + Widest() + gap_ + (title ? textHeight_ + gap_ : 0);
    }

    void Draw() {
      HPEN pen = CreatePen(PS_SOLID, 0, RGB(0, 0, 0));
      HGDIOBJ previousPen = SelectObject(dc_, pen);
      const COLORREF previousColour = SetTextColor(dc_, RGB(0, 0, 0));
      const int previousMode = SetBkMode(dc_, TRANSPARENT);
      const UINT previousAlign = GetTextAlign(dc_);
      if (IsXAxis(axis_.flags_)) {
        DrawX();
      } else {
        DrawY();
      }
      SetTextAlign(dc_, previousAlign);
      SetBkMode(dc_, previousMode);
      SetTextColor(dc_, previousColour);
      SelectObject(dc_, previousPen);
      DeleteObject(pen);
    }

   private:
    void Text(int x, int y, UINT align, const std::u16string& text) {
      SetTextAlign(dc_, align);
      TextOutW(dc_, x, y, text.c_str(), static_cast<int>(text.size()));
    }

    // Whether a text's box lies whole inside the DC's clip: a number the clip would cut (an axis
    // drawn into a window smaller than it) is left out rather than shown in part.
    bool Shown(const RECT& box) const {
      RECT clip{};
      const int kind = GetClipBox(dc_, &clip);
      if (kind == ERROR) return true;
      return box.left >= clip.left && box.top >= clip.top && box.right <= clip.right &&
             box.bottom <= clip.bottom;
    }

    int Width(const std::u16string& text) const {
      SIZE size{};
      GetTextExtentPoint32W(dc_, text.c_str(), static_cast<int>(text.size()), &size);
      return static_cast<int>(size.cx);
    }

    int Widest() const {
      int widest = 0;
      for (const std::u16string& text : labels_) widest = std::max(widest, Width(text));
      return widest;
    }

    // The smallest of 1, 2, 5, 10, 20, 50, … not below `ratio`, so that the numbered values are
    // again multiples of 1, 2 or 5 × 10ⁿ.
    static double NumberEvery(double ratio) {
      for (double decade = 1.0; decade < 1e9; decade *= 10.0) {
        for (double factor : {1.0, 2.0, 5.0}) {
          if (factor * decade >= ratio - kTickEpsilon) return factor * decade;
        }
      }
      return 1e9;
    }

    // Every tick gets its mark; numbers go to every k-th tick (the multiples of k steps), k the
    // smallest that keeps neighbouring numbers `room` pixels apart. On the screen k is 1; at a
    // printer's resolution the text grows while the tick spacing stays in pixels.
    bool Numbered(double value, double room) const {
      const double k = NumberEvery(room / layout_.stepPixels);
      const double index = std::round(value / layout_.step);
      return std::fmod(std::fabs(index), k) == 0.0;
    }

    void DrawX() {
      const RECT& r = axis_.rect_;
      const double room = Widest() + 2.0 * gap_;
      int previousRight = INT_MIN;  // the right end of the last number drawn
      for (std::size_t i = 0; i < layout_.values.size(); ++i) {
        const double value = layout_.values[i];
        const int x = r.left + static_cast<int>(std::floor(axis_.OffsetOf(value) + 0.5));
        MoveToEx(dc_, x, r.top, nullptr);
        LineTo(dc_, x, r.top + tick_);
        if (Numbered(value, room)) {
          // A number centred on the first or last tick would stand half past the axis' ends (into
          // the y axis's numbers, or past the window's edge): it is moved in to start or end
          // there, unless that would run it into the number before it; then the tick stays
          // without its number.
          const std::u16string& text = labels_[i];
          const int width = Width(text);
          int left = x - width / 2;
          left = std::min(left, static_cast<int>(r.right) - 1 - width);
          left = std::max(left, static_cast<int>(r.left));
          if (left < previousRight + gap_) continue;
          // An axis too low for its numbers (a very small window) shows none rather than halves.
          if (r.top + tick_ + gap_ + textHeight_ > r.bottom) continue;
          const int top = r.top + tick_ + gap_;
          if (!Shown(RECT{left, top, left + width, top + textHeight_})) continue;
          Text(left, top, TA_LEFT | TA_TOP, text);
          previousRight = left + width;
        }
      }
      // The title is drawn whole or not at all: one longer than the axis, or one the clip would
      // cut, is left out.
      const std::u16string title = axis_.Title();
      const int titleTop = r.top + tick_ + gap_ + textHeight_ + gap_;
      const int titleWidth = Width(title);
      const int centre = (r.left + r.right) / 2;
      if (!title.empty() && titleWidth <= r.right - r.left && titleTop + textHeight_ <= r.bottom &&
          Shown(RECT{centre - titleWidth / 2, titleTop, centre - titleWidth / 2 + titleWidth,
                     titleTop + textHeight_})) {
        Text(centre, titleTop, TA_CENTER | TA_TOP, title);
      }
    }

    void DrawY() {
      const RECT& r = axis_.rect_;
      const double room = textHeight_ + gap_;
      int previousTop = INT_MAX;  // the top of the last number drawn (they go upwards)
      for (std::size_t i = 0; i < layout_.values.size(); ++i) {
        const double value = layout_.values[i];
        const int y = r.top + static_cast<int>(std::floor(axis_.OffsetOf(value) + 0.5));
        MoveToEx(dc_, r.right - tick_, y, nullptr);
        LineTo(dc_, r.right, y);
        if (Numbered(value, room)) {
          // The numbers at the ends are moved in to stay within the axis' height (the window's
          // edge, the x axis's corner); one that would then run into the number below it is left
          // out.
          int top = y - textHeight_ / 2;
          top = std::min(top, static_cast<int>(r.bottom) - textHeight_);
          top = std::max(top, static_cast<int>(r.top));
          if (top + textHeight_ > previousTop) continue;
          // An axis shorter than a number (a very small window) shows none rather than halves.
          if (top + textHeight_ > r.bottom) continue;
          const int right = r.right - tick_ - gap_;
          if (!Shown(RECT{right - Width(labels_[i]), top, right, top + textHeight_})) continue;
          Text(right, top, TA_RIGHT | TA_TOP, labels_[i]);
          previousTop = top;
        }
      }
      // The title is drawn whole or not at all: one longer than the axis, or one the clip would
      // cut (across its lines too: a graph narrower than its axis), is left out. Rotated, its
      // rows run from the axis' left plus the gap across, its length along the axis' middle.
      const std::u16string title = axis_.Title();
      const int titleWidth = Width(title);
      const int middle = (r.top + r.bottom) / 2;
      if (!title.empty() && titleWidth <= r.bottom - r.top &&
          Shown(RECT{r.left + gap_, middle - titleWidth / 2 - 1, r.left + gap_ + textHeight_,
                     middle - titleWidth / 2 + titleWidth + 1})) {
        SelectObject(dc_, rotated_);
        // Rotated by 90°, the text's top faces the left edge.
        Text(r.left + gap_, (r.top + r.bottom) / 2, TA_CENTER | TA_TOP, title);
        SelectObject(dc_, font_);
      }
    }

    const GraphScale& axis_;
    HDC dc_;
    HFONT font_ = nullptr;
    HFONT rotated_ = nullptr;
    HGDIOBJ previousFont_ = nullptr;
    int tick_ = kTickLength;
    int gap_ = kAxisGap;
    int textHeight_ = 0;
    TickLayout layout_;
    std::vector<std::u16string> labels_;  // the number of each tick
  };

  bool Ready() const {
    return rect_.right > rect_.left && rect_.bottom > rect_.top && rangeSet_ &&
           range_.maximum > range_.minimum;
  }
  double Length() const {
    return IsXAxis(flags_) ? static_cast<double>(rect_.right) - rect_.left
                           : static_cast<double>(rect_.bottom) - rect_.top;
  }
  TickLayout Ticks() const {
    if (!Ready()) return {};
    return LayoutTicks(range_.minimum, range_.maximum, Reach(),
                       IsXAxis(flags_) ? kMinXTickSpacing : kMinYTickSpacing);
  }
  // The pixels the range covers: the rectangle's length, or with kGraphScaleEndsInside the
  // distance from its first to its last row or column.
  double Reach() const {
    return (flags_ & kGraphScaleEndsInside) != 0 ? std::max(1.0, Length() - 1.0) : Length();
  }
  // Pixels from the left (x) or top (y) edge.
  double OffsetOf(double value) const {
    const double perUnit = Reach() / (range_.maximum - range_.minimum);
    return IsXAxis(flags_) ? (value - range_.minimum) * perUnit
                           : (range_.maximum - value) * perUnit;
  }
  // "label (units)", the label alone or the units alone.
  std::u16string Title() const {
    if (label_.empty()) return units_;
    if (units_.empty()) return label_;
    return label_ + u" (" + units_ + u")";
  }

  std::atomic<ULONG> refs_{0};
  LONG flags_;
  GraphScaleRange range_{1.0, 0.0};
  bool rangeSet_ = false;
  RECT rect_{0, 0, 0, 0};
  GraphScaleTransform unit_{1.0, 0.0};
  std::u16string units_;
  std::u16string label_;
  SHORT optionFlag_ = 0;
  LONG optionValue_ = 0;
  GraphScaleRange home_{1.0, 0.0};
  bool homeSet_ = false;
  GraphScaleRange limits_{1.0, 0.0};
  bool limitsSet_ = false;
  double span_[2] = {1.0, 0.0};
  bool spanSet_ = false;
  LONG state_ = 0;
  DragObserverSlot drag_;
};

class GraphScaleFactory final : public IGraphScaleFactory {
 public:
  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    if (iid != IID_IUnknown && iid != IID_IGraphScaleFactory) return E_NOINTERFACE;
    *out = static_cast<IGraphScaleFactory*>(this);
    return S_OK;
  }
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }
  // Axis control windows come with the graph window.
  HRESULT CreateAxisControl(HWND parent, LONG, LONG, LONG flags, LONG axisId,
                            IGraphScale** axis) override {
    if (axis == nullptr) return E_POINTER;
    *axis = nullptr;
    // The graph window's axis controls (ids 100, 101) and the scale controls beside trace lanes
    // (axis 1 left, 2 right).
    if (axisId == 100 || axisId == 101) {
      *axis = Kiv::CreateAxisControl(parent, flags, axisId);
      return *axis != nullptr ? S_OK : E_FAIL;
    }
    if (axisId != 1 && axisId != 2) return E_NOTIMPL;
    *axis = CreateScaleControl(parent, flags, axisId);
    return S_OK;
  }
  HRESULT CreateScale(LONG, LONG, LONG flags, IGraphScale** axis) override {
    if (axis == nullptr) return E_POINTER;
    *axis = CreateGraphScaleObject(flags);
    return S_OK;
  }
};

GraphScaleFactory g_factory;

}  // namespace

TickLayout LayoutTicks(double minimum, double maximum, double length, double minSpacing) {
  TickLayout layout;
  const double span = maximum - minimum;
  if (!(span > 0.0) || !std::isfinite(span) || !(length > 0.0) || !(minSpacing > 0.0)) {
    return layout;
  }
  const double perUnit = length / span;
  if (!std::isfinite(perUnit) || !(perUnit > 0.0)) return layout;
  const double wanted = minSpacing / perUnit;  // value units
  const double decade = std::pow(10.0, std::floor(std::log10(wanted)));
  double step = 0.0;
  for (double factor : {1.0, 2.0, 5.0, 10.0}) {
    step = factor * decade;
    if (step * perUnit >= minSpacing * (1.0 - kTickEpsilon)) break;
  }
  if (!std::isfinite(step) || !(step > 0.0)) return layout;
  const double first = std::ceil(minimum / step - kTickEpsilon);
  const double last = std::floor(maximum / step + kTickEpsilon);
  if (!(last >= first) || last - first >= static_cast<double>(kMaxTicks)) return layout;
  layout.step = step;
  layout.stepPixels = step * perUnit;
  layout.decimals = std::max(0, -static_cast<int>(std::floor(std::log10(step) + kTickEpsilon)));
  // Counted, so that a first multiple beyond 2^53 (where k + 1 == k) still ends the loop.
  const auto count = static_cast<std::size_t>(last - first) + 1;
  for (std::size_t i = 0; i < count; ++i) {
    double value = (first + static_cast<double>(i)) * step;
    if (std::fabs(value) < step / 2) value = 0.0;
    layout.values.push_back(value);
  }
  return layout;
}

std::u16string FormatTick(double value, int decimals) {
  return AxisNumbers::Fixed(value, decimals);
}

std::u16string FormatTickScientific(double value, double step) {
  return AxisNumbers::Scientific(value, step);
}

void SetGraphLabelSize(std::optional<LONG> points) { g_labelSize = points; }

void RegisterControlClass(LPCWSTR name, WNDPROC procedure, UINT style, HBRUSH background) {
  WNDCLASSEXW existing{};
  if (GetClassInfoExW(nullptr, name, &existing)) return;
  WNDCLASSW wc{};
  wc.style = style;
  wc.lpfnWndProc = procedure;
  wc.hbrBackground = background;
  wc.lpszClassName = name;
  RegisterClassW(&wc);
}

void PaintAxisWindow(HWND window, IGraphScale* axis, const RECT& placement) {
  PAINTSTRUCT ps{};
  HDC dc = BeginPaint(window, &ps);
  POINT old{0, 0};
  SetViewportOrgEx(dc, -placement.left, -placement.top, &old);
  axis->Draw(dc, nullptr, kGraphScaleDrawScreen);
  SetViewportOrgEx(dc, old.x, old.y, nullptr);
  EndPaint(window, &ps);
}

IGraphScale* CreateGraphScaleObject(LONG flags) {
  IGraphScale* axis = new GraphScale(flags);
  axis->AddRef();
  return axis;
}

HRESULT GetGraphScaleService(DWORD number, REFIID iid, void** out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  if (!Host::Instance().IsServiceNumber(number, KivGraphScaleGUID, kGraphScaleFactoryNumber)) {
    return E_NOINTERFACE;
  }
  return g_factory.QueryInterface(iid, out);
}

}  // namespace Kiv
