#include "host/graphscale/axis_control.h"

#include <atomic>
#include <cmath>

#include "host/graphscale/graph_scale.h"
#include "platform/com/ole_window.h"
#include "platform/win/gdi/wingdi.h"
#include "platform/win/user/winuser.h"

namespace Kiv {
namespace {

constexpr const char16_t* kClassName = u"KivAxisControl";

class AxisControl final : public IGraphScale, public IOleWindow {
 public:
  AxisControl(LONG flags, LONG axisId)
      : axis_(CreateGraphScaleObject(flags)), xAxis_((flags & 0x3) != 0), axisId_(axisId) {}
  ~AxisControl() {
    if (window_ != nullptr && IsWindow(window_)) {
      SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
      DestroyWindow(window_);
    }
    axis_->Release();
  }

  bool MakeWindow(HWND parent) {
    window_ = CreateWindowExW(0, kClassName, u"", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, parent,
                              nullptr, nullptr, nullptr);
    if (window_ == nullptr) return false;
    SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    return true;
  }

  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    if (iid == IID_IUnknown || iid == IID_IGraphScale) {
      *out = static_cast<IGraphScale*>(this);
    } else if (iid == IID_IOleWindow) {
      *out = static_cast<IOleWindow*>(this);
    } else if (iid == IID_IGraphScaleRange || iid == IID_IGraphScaleDrawing ||
               iid == IID_IGraphScaleSpan || iid == IID_IHostLabelSize) {
      return axis_->QueryInterface(iid, out);  // the held axis object's faces
    } else {
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }

  // ---- IOleWindow
  HRESULT GetWindow(HWND* window) override {
    if (window == nullptr) return E_POINTER;
    *window = window_;
    return window_ != nullptr ? S_OK : E_FAIL;
  }
  HRESULT ContextSensitiveHelp(BOOL) override { return S_OK; }

  // ---- IGraphScale: the held axis object's, with the window kept on the axis rectangle.
  HRESULT SetUnits(const GraphScaleTransform* unit, LPCWSTR units) override {
    return axis_->SetUnits(unit, units);
  }
  HRESULT GetUnits(GraphScaleTransform* unit, BSTR* units) override {
    return axis_->GetUnits(unit, units);
  }
  HRESULT SetRange(const GraphScaleRange* range) override {
    const HRESULT hr = axis_->SetRange(range);
    if (SUCCEEDED(hr)) RangeChanged();
    return hr;
  }
  HRESULT GetRange(GraphScaleRange* range) override { return axis_->GetRange(range); }
  HRESULT SetRect(const RECT* rect) override {
    const HRESULT hr = axis_->SetRect(rect);
    if (rect != nullptr && window_ != nullptr) {
      rect_ = *rect;
      MoveWindow(window_, rect->left, rect->top, rect->right - rect->left,
                 rect->bottom - rect->top, TRUE);
      InvalidateRect(window_, nullptr, TRUE);
    }
    return hr;
  }
  HRESULT GetPixelTransform(GraphScaleTransform* t) override { return axis_->GetPixelTransform(t); }
  HRESULT Measure(LONG request, HDC dc, LONG reserved, LONG* size) override {
    return axis_->Measure(request, dc, reserved, size);
  }
  HRESULT GetTickSpacing(LONG reserved, double* first, double* step) override {
    return axis_->GetTickSpacing(reserved, first, step);
  }
  HRESULT SetLabel(LPCWSTR label) override { return axis_->SetLabel(label); }
  HRESULT SetOption(SHORT flag, LONG value) override { return axis_->SetOption(flag, value); }
  HRESULT Draw(HDC dc, HDC attribute, SHORT flags) override {
    return axis_->Draw(dc, attribute, flags);
  }
  HRESULT AddDragObserver(IDragScaleObserver* observer, HWND) override {
    return drag_.Add(observer, nullptr);
  }
  HRESULT RemoveDragObserver(IDragScaleObserver* observer) override {
    return drag_.Remove(observer);
  }

  // ---- The window
  LRESULT Handle(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    switch (msg) {
      case WM_PAINT:
        PaintAxisWindow(hwnd, axis_, rect_);
        return 0;
      case WM_LBUTTONDOWN:
        if (axis_->GetRange(&pressRange_) != S_OK) return 0;
        dragging_ = true;
        press_ = Along(lparam);
        pressPixel_ = press_ + (xAxis_ ? rect_.left : rect_.top);
        SetCapture(hwnd);
        if (drag_.observer != nullptr) drag_.observer->BeginDrag(axisId_);
        return 0;
      case WM_MOUSEMOVE:
        if (dragging_) DragTo(Along(lparam), (wparam & MK_SHIFT) != 0);
        return 0;
      case WM_LBUTTONUP:
        if (!dragging_) return 0;
        DragTo(Along(lparam), (wparam & MK_SHIFT) != 0);
        dragging_ = false;
        ReleaseCapture();
        if (drag_.observer != nullptr) drag_.observer->EndDrag(axisId_);
        return 0;
      case WM_LBUTTONDBLCLK:
        if (drag_.observer != nullptr) drag_.observer->AutoScaleRequest(axisId_);
        return 0;
      case WM_DESTROY:
        window_ = nullptr;
        return 0;
      default:
        return DefWindowProcW(hwnd, msg, wparam, lparam);
    }
  }

 private:
  int Along(LPARAM lparam) const {
    return xAxis_ ? GET_X_LPARAM(lparam) : GET_Y_LPARAM(lparam);
  }

  void DragTo(int position, bool zoom) {
    const double delta = position - press_;
    GraphScaleTransform t{1.0, 0.0};
    SetRangeOf(pressRange_);  // the transform of the range at the press
    if (axis_->GetPixelTransform(&t) != S_OK || t.scale == 0.0) return;
    GraphScaleRange range = pressRange_;
    if (zoom) {
      // The value under the press point stays; the width scales by 2^(−Δ / 100).
      const double origin = xAxis_ ? rect_.left : rect_.top;
      const double anchor = (pressPixel_ - origin) / t.scale - t.offset;
      const double factor = std::exp2(-delta / 100.0);
      range.minimum = anchor - (anchor - pressRange_.minimum) * factor;
      range.maximum = anchor + (pressRange_.maximum - anchor) * factor;
    } else {
      range.minimum -= delta / t.scale;
      range.maximum -= delta / t.scale;
    }
    SetRange(&range);
  }

  void SetRangeOf(const GraphScaleRange& range) { axis_->SetRange(&range); }

  void RangeChanged() {
    if (window_ != nullptr) InvalidateRect(window_, nullptr, TRUE);
    if (drag_.observer == nullptr) return;
    GraphScaleTransform t{1.0, 0.0};
    axis_->GetPixelTransform(&t);
    drag_.observer->ScalingChanged(axisId_, 0, &t);
  }

  std::atomic<ULONG> refs_{1};
  IGraphScale* axis_;
  bool xAxis_;
  LONG axisId_;
  HWND window_ = nullptr;
  RECT rect_{0, 0, 0, 0};
  DragObserverSlot drag_;
  bool dragging_ = false;
  int press_ = 0;
  int pressPixel_ = 0;
  GraphScaleRange pressRange_{1.0, 0.0};
};

}  // namespace

IGraphScale* CreateAxisControl(HWND parent, LONG flags, LONG axisId) {
  if (parent == nullptr || !IsWindow(parent)) return nullptr;
  RegisterControlClass(kClassName, &ControlWindowProc<AxisControl>, CS_DBLCLKS,
                       static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  auto* control = new AxisControl(flags, axisId);
  if (!control->MakeWindow(parent)) {
    control->Release();
    return nullptr;
  }
  return static_cast<IGraphScale*>(control);
}

}  // namespace Kiv
