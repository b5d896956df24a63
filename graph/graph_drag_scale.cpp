#include "graph/graph_drag_scale.h"

#include <cfloat>

#include "graph/graph_messages.h"
#include "graph/graph_scale.h"
#include "platform/com/ole_window.h"

namespace MGraph1 {

std::int32_t GraphDragScale::OnBeginDrag(std::int32_t axisId) {
  Send(MsgBeginDrag(axisId));
  return 0;
}

std::int32_t GraphDragScale::OnEndDrag(std::int32_t axisId) {
  Send(MsgEndDrag(axisId));
  return 0;
}

void GraphDragScale::GetRange(double* minimum, double* maximum) const {
  if (minimum != nullptr) *minimum = 0.0;
  if (maximum != nullptr) *maximum = 1.0;
}

// ---- CDragScale
// ----------------------------------------------------------------------------------------

CDragScale::CDragScale(owl::TWindow* parent, std::int32_t flags, std::int32_t axisId,
                       std::int32_t value, std::int32_t value2)
    : owl::TWindow(parent), flags_(flags), value_(value), value2_(value2), axisId_(axisId) {
  Attr.Style |= WS_CLIPCHILDREN | WS_CLIPSIBLINGS;
}

CDragScale::~CDragScale() {
  if (axis_ != nullptr) axis_->Release();
}

bool CDragScale::Create() {
  if (axis_ != nullptr) {
    axis_->Release();
    axis_ = nullptr;
  }
  IGraphScaleFactory* factory = GetGraphScaleFactory();
  HWND parent = Parent != nullptr ? Parent->HWindow : nullptr;
  if (factory == nullptr || parent == nullptr) return false;
  if (FAILED(factory->CreateAxisControl(parent, value_, value2_, flags_, axisId_, &axis_)) ||
      axis_ == nullptr) {
    axis_ = nullptr;
    return false;
  }
  IOleWindow* window = nullptr;
  HWND handle = nullptr;
  if (SUCCEEDED(axis_->QueryInterface(IID_IOleWindow, reinterpret_cast<void**>(&window)))) {
    window->GetWindow(&handle);
    window->Release();
  }
  if (handle == nullptr || !::IsWindow(handle)) return false;
  Attach(handle, true);
  return true;
}

void CDragScale::SetUnitsText(const Qor::String& text) {
  if (axis_ != nullptr) axis_->SetUnits(nullptr, text.c_str());
}

// ---- GraphDragScaleWindow
// ------------------------------------------------------------------------------

GraphDragScaleWindow::GraphDragScaleWindow(owl::TWindow* parent, std::int32_t flags,
                                           std::int32_t axisId, std::int32_t value,
                                           std::int32_t value2)
    : CDragScale(parent, flags, axisId, value, value2) {}

GraphDragScaleWindow::~GraphDragScaleWindow() {
  if (registered_ && axis_ != nullptr) axis_->RemoveDragObserver(this);
  registered_ = false;
}

bool GraphDragScaleWindow::Create() {
  if (registered_ && axis_ != nullptr) axis_->RemoveDragObserver(this);
  registered_ = false;
  if (!CDragScale::Create()) return false;
  registered_ = SUCCEEDED(axis_->AddDragObserver(this, Parent != nullptr ? Parent->HWindow : nullptr));
  return true;
}

std::int32_t GraphDragScaleWindow::OnScalingChanged(std::int32_t axisId, std::int32_t,
                                                    const Transform* pixel) {
  GraphScaleTransform unit{1.0, 0.0};
  if (axis_ != nullptr) axis_->GetUnits(&unit, nullptr);
  const Transform unitTransform{unit.scale, unit.offset};
  const Transform pixelTransform = pixel != nullptr ? *pixel : Transform{};
  Send(MsgScalingChanged(0, &pixelTransform, &unitTransform, axisId));
  return 0;
}

std::int32_t GraphDragScaleWindow::OnAutoScale(std::int32_t axisId) {
  Send(MsgAutoScale(axisId));
  return 0;
}

void GraphDragScaleWindow::GetRange(double* minimum, double* maximum) const {
  GraphScaleRange range{DBL_MAX, -DBL_MAX};
  if (axis_ != nullptr) axis_->GetRange(&range);
  if (minimum != nullptr) *minimum = range.minimum;
  if (maximum != nullptr) *maximum = range.maximum;
}

HRESULT GraphDragScaleWindow::QueryInterface(REFIID iid, void** out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  if (iid != IID_IUnknown && iid != IID_IDragScaleObserver) return E_NOINTERFACE;
  *out = static_cast<IDragScaleObserver*>(this);
  return S_OK;
}

HRESULT GraphDragScaleWindow::BeginDrag(LONG axisId) {
  OnBeginDrag(axisId);
  return S_OK;
}

HRESULT GraphDragScaleWindow::EndDrag(LONG axisId) {
  OnEndDrag(axisId);
  return S_OK;
}

HRESULT GraphDragScaleWindow::ScalingChanged(LONG axisId, LONG ignored,
                                             const GraphScaleTransform* transform) {
  const Transform pixel = transform != nullptr ? Transform{transform->scale, transform->offset}
                                               : Transform{};
  OnScalingChanged(axisId, ignored, &pixel);
  return S_OK;
}

HRESULT GraphDragScaleWindow::AutoScaleRequest(LONG axisId) {
  OnAutoScale(axisId);
  return S_OK;
}

}  // namespace MGraph1
