/*
 * Puts a vertical scale beside a trace lane by wrapping a windowless axis object in a
 * reference-counted control with its own child window. Range, units, label and layout calls are
 * forwarded to that axis object, and the setters also mark the window for repainting. The window's
 * messages come back through ControlWindowProc to Handle, which paints from the same axis object
 * and the last placement given to SetRect. Drags and range notices change the range first, then
 * hand the drag observer the resulting pixel transform.
 */
#include "host/graphscale/scale_control.h"

#include <algorithm>
#include <atomic>

#include "host/graphscale/graph_scale.h"
#include "platform/win/gdi/user_draw.h"
#include "platform/win/gdi/wingdi.h"
#include "platform/win/user/winuser.h"

namespace Kiv {
namespace {

constexpr const char16_t* kClassName = u"KivScaleControl";

// Taking the typed face matters: with two interface bases, the pointer stored in the void* must be
// the address of the base the caller asked for.
template <class I>
HRESULT Give(I* face, void** out) {
  face->AddRef();
  *out = face;
  return S_OK;
}

// Holds one reference for its creator from the start. The range, drawing and span faces it hands
// out belong to the axis object, so changes made through them bypass Redraw; Reread repaints after
// such changes.
class ScaleControl final : public IGraphScale, public IHostScaleControl {
 public:
  ScaleControl(HWND parent, LONG, LONG axisId) : parent_(parent), axisId_(axisId) {
    // A lane's scales are vertical, whatever the creation flags say of the lane, and show the
    // range's ends on the lane's first and last rows.
    axis_ = CreateGraphScaleObject(kGraphScaleYAxis | kGraphScaleEndsInside);
    axis_->QueryInterface(IID_IGraphScaleSpan, reinterpret_cast<void**>(&span_));
  }
  ~ScaleControl() {
    // The parent may already have destroyed its child window. Clearing the user data first sends
    // the messages of DestroyWindow to DefWindowProc instead of to an object being torn down.
    if (window_ != nullptr && IsWindow(window_)) {
      SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
      DestroyWindow(window_);
    }
    if (span_ != nullptr) span_->Release();
    axis_->Release();
  }

  // The control's window beside the lane, a child of `parent_` (none for a parent that is not a
  // window: the control then only answers as an axis object).
  void MakeWindow() {
    if (parent_ == nullptr || !IsWindow(parent_)) return;
    // Created with no size; SetRect places it. Messages sent during creation reach DefWindowProc,
    // because the user data is still empty until the next step.
    window_ = CreateWindowExW(0, kClassName, u"", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, parent_,
                              nullptr, nullptr, nullptr);
    if (window_ != nullptr) {
      SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    }
  }

  LRESULT Handle(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    switch (msg) {
      case WM_PAINT:
        PaintAxisWindow(hwnd, axis_, placement_);
        return 0;
      case WM_ERASEBKGND: {
        // The scale stands on its parent's ground: the parent's class brush, else the dialog
        // face colour.
        HBRUSH ground = nullptr;
        if (parent_ != nullptr) {
          ground = reinterpret_cast<HBRUSH>(GetClassLongPtrW(parent_, GCLP_HBRBACKGROUND));
        }
        if (ground == nullptr) ground = GetSysColorBrush(COLOR_BTNFACE);
        // The class is registered without a background brush, so the ground is filled here.
        // Returning 1 tells the system that erasing is done.
        RECT r{};
        GetClientRect(hwnd, &r);
        FillRect(reinterpret_cast<HDC>(wparam), &r, ground);
        return 1;
      }
      // Also arrives when the parent takes its children down. The control can outlive its window,
      // and later calls then skip the window work.
      case WM_DESTROY:
        window_ = nullptr;
        return 0;
      default:
        return DefWindowProcW(hwnd, msg, wparam, lparam);
    }
  }

  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    // IUnknown is answered with the IGraphScale base each time, so that callers comparing
    // identities see one pointer.
    if (iid == IID_IUnknown || iid == IID_IGraphScale) return Give<IGraphScale>(this, out);
    if (iid == IID_IHostScaleControl) return Give<IHostScaleControl>(this, out);
    // The range and drawing faces are the held axis object's.
    if (iid == IID_IGraphScaleRange || iid == IID_IGraphScaleDrawing || iid == IID_IGraphScaleSpan) {
      return axis_->QueryInterface(iid, out);
    }
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++refs_; }
  // The count is kept in a local because the member is gone after the delete.
  ULONG Release() override {
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }

  // ---- IGraphScale: the held axis object's.
  HRESULT SetUnits(const GraphScaleTransform* unit, LPCWSTR units) override {
    // Invalidating before the change is enough: it only marks the window, and the WM_PAINT that
    // follows later reads the new state.
    Redraw();
    return axis_->SetUnits(unit, units);
  }
  HRESULT GetUnits(GraphScaleTransform* unit, BSTR* units) override {
    return axis_->GetUnits(unit, units);
  }
  HRESULT SetRange(const GraphScaleRange* range) override {
    Redraw();
    return axis_->SetRange(range);
  }
  HRESULT GetRange(GraphScaleRange* range) override { return axis_->GetRange(range); }
  HRESULT SetRect(const RECT* rect) override {
    // The rectangle is in the parent's client coordinates and serves both window and axis: {10,
    // 20, 50, 220} gives a 40 by 200 window at (10, 20). A null one leaves the placement alone and
    // goes straight to the axis object.
    if (rect != nullptr) {
      placement_ = *rect;
      if (window_ != nullptr) {
        MoveWindow(window_, rect->left, rect->top, rect->right - rect->left,
                   rect->bottom - rect->top, TRUE);
        Redraw();
      }
    }
    return axis_->SetRect(rect);
  }
  HRESULT GetPixelTransform(GraphScaleTransform* t) override { return axis_->GetPixelTransform(t); }
  HRESULT Measure(LONG request, HDC dc, LONG reserved, LONG* size) override {
    return axis_->Measure(request, dc, reserved, size);
  }
  HRESULT GetTickSpacing(LONG reserved, double* first, double* step) override {
    return axis_->GetTickSpacing(reserved, first, step);
  }
  HRESULT SetLabel(LPCWSTR label) override {
    Redraw();
    return axis_->SetLabel(label);
  }
  HRESULT SetOption(SHORT flag, LONG value) override { return axis_->SetOption(flag, value); }
  HRESULT Draw(HDC dc, HDC attribute, SHORT flags) override {
    return hidden_ ? S_FALSE : axis_->Draw(dc, attribute, flags);
  }
  HRESULT AddDragObserver(IDragScaleObserver* observer, HWND owner) override {
    return drag_.Add(observer, owner);
  }
  HRESULT RemoveDragObserver(IDragScaleObserver* observer) override {
    return drag_.Remove(observer);
  }

  // ---- IHostScaleControl
  HRESULT Show(BOOL show) override {
    hidden_ = show == FALSE;
    // SW_SHOWNA shows the window without activating it, so focus stays where it was.
    if (window_ != nullptr) ShowWindow(window_, hidden_ ? SW_HIDE : SW_SHOWNA);
    return S_OK;
  }
  HRESULT IsHidden(BOOL* hidden) override {
    if (hidden == nullptr) return E_POINTER;
    *hidden = hidden_ ? TRUE : FALSE;
    return S_OK;
  }
  HRESULT Enable(SHORT enable) override {
    enabled_ = enable != 0;
    return S_OK;
  }
  HRESULT IsEnabled(BOOL* enabled) override {
    if (enabled == nullptr) return E_POINTER;
    *enabled = enabled_ ? TRUE : FALSE;
    return S_OK;
  }
  // The value is the span of the range, not a position: maximum 5 and minimum -3 give 8. Either
  // output may be null, and the conversion is preset to the identity before the axis object is
  // asked.
  HRESULT GetValue(double* value, GraphScaleTransform* conversion) override {
    GraphScaleRange range{0, 0};
    axis_->GetRange(&range);
    if (value != nullptr) *value = range.maximum - range.minimum;
    if (conversion != nullptr) {
      *conversion = {1, 0};
      axis_->GetUnits(conversion, nullptr);
    }
    return S_OK;
  }
  HRESULT NotifyRange(const GraphScaleRange* range) override {
    if (range == nullptr) return E_POINTER;
    // Equal ends span nothing and are refused before the axis or the observer hears of them.
    if (range->maximum == range->minimum) return E_INVALIDARG;
    SetRange(range);
    if (drag_.observer != nullptr) {
      GraphScaleTransform t{1, 0};
      axis_->GetPixelTransform(&t);
      drag_.observer->ScalingChanged(axisId_, 0, &t);
    }
    return S_OK;
  }
  HRESULT AnswerScaleRequest() override {
    GraphScaleRange home{0, 0};
    // Any answer other than S_OK counts as having no home range, and the current range stays.
    if (span_ == nullptr || span_->GetHomeRange(&home) != S_OK) return S_FALSE;
    SetRange(&home);
    return S_OK;
  }
  HRESULT CreateCopy(IGraphScale** copy) override {
    if (copy == nullptr) return E_POINTER;
    *copy = nullptr;
    IGraphScaleRange* range = nullptr;
    if (FAILED(axis_->QueryInterface(IID_IGraphScaleRange, reinterpret_cast<void**>(&range)))) {
      return E_FAIL;
    }
    const HRESULT hr = range->CreateFrozenCopy(0, copy);
    range->Release();
    return hr;
  }
  HRESULT GetLabelWidth(LONG* width) override {
    if (width == nullptr) return E_POINTER;
    *width = 0;
    // A memory DC compatible with the screen allows measuring even when the control has no window.
    HDC dc = CreateCompatibleDC(nullptr);
    if (dc == nullptr) return E_FAIL;
    const HRESULT hr = axis_->Measure(kGraphScaleMeasureExtent, dc, 0, width);
    DeleteDC(dc);
    return hr;
  }
  HRESULT Reread() override {
    Redraw();
    return S_OK;
  }
  HWND GetWindow() override { return window_ != nullptr ? window_ : parent_; }
  HRESULT GetPlacement(RECT* rect) override {
    if (rect == nullptr) return E_POINTER;
    *rect = placement_;
    return S_OK;
  }

  // Moves the range so that the value under the pointer follows it. With 101 rows and a range of 0
  // to 10, dragging from row 20 to row 30 shifts by 10 × 10 / 100 = 1, giving 1 to 11; the value 8
  // moves from row 20 to row 30. Without a range or a height nothing moves, yet the observer still
  // gets its begin and end calls.
  HRESULT Drag(int fromY, int toY) {
    if (drag_.observer != nullptr) drag_.observer->BeginDrag(axisId_);
    GraphScaleRange range{0, 0};
    const LONG height = placement_.bottom - placement_.top;
    if (axis_->GetRange(&range) == S_OK && height > 0) {
      // A row of the drag moves the range by a row of the lane: the range spans from its first
      // row to its last.
      const double rows = std::max(1.0, static_cast<double>(height) - 1.0);
      const double shift = (toY - fromY) * (range.maximum - range.minimum) / rows;
      range.maximum += shift;
      range.minimum += shift;
      SetRange(&range);
      // The observer is looked up afresh before each call, so one that removes itself during a
      // callback is not called again.
      if (drag_.observer != nullptr) {
        GraphScaleTransform t{1, 0};
        axis_->GetPixelTransform(&t);
        drag_.observer->ScalingChanged(axisId_, 0, &t);
      }
    }
    if (drag_.observer != nullptr) drag_.observer->EndDrag(axisId_);
    return S_OK;
  }

 private:
  void Redraw() {
    if (window_ != nullptr) InvalidateRect(window_, nullptr, TRUE);
  }

  std::atomic<ULONG> refs_{1};
  HWND parent_;
  HWND window_ = nullptr;
  LONG axisId_;
  IGraphScale* axis_ = nullptr;
  // A second reference to the same object as axis_, released separately; AnswerScaleRequest allows
  // for it being null.
  IGraphScaleSpan* span_ = nullptr;
  DragObserverSlot drag_;
  // All zero until SetRect, so a drag before then has no height and leaves the range alone.
  RECT placement_{0, 0, 0, 0};
  bool hidden_ = false;
  bool enabled_ = true;
};

}  // namespace

IGraphScale* CreateScaleControl(HWND parent, LONG flags, LONG axisId) {
  // Must come before MakeWindow, which creates a window of this class.
  RegisterControlClass(kClassName, &ControlWindowProc<ScaleControl>, 0, nullptr);
  auto* control = new ScaleControl(parent, flags, axisId);
  control->MakeWindow();
  return static_cast<IGraphScale*>(control);
}

HRESULT DragScaleControl(IGraphScale* control, int fromY, int toY) {
  IHostScaleControl* face = nullptr;
  if (control == nullptr ||
      FAILED(control->QueryInterface(IID_IHostScaleControl, reinterpret_cast<void**>(&face)))) {
    return E_INVALIDARG;
  }
  // The caller's own reference keeps the control alive through the drag. The cast below relies on
  // ScaleControl being the class that answers this interface.
  face->Release();
  return static_cast<ScaleControl*>(face)->Drag(fromY, toY);
}

}  // namespace Kiv
