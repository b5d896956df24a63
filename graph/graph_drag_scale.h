// graph_drag_scale.h — an axis the user drags to pan or zoom: the host's axis control window,
// wrapped so that its drag callbacks become graph messages for the graph window.
//
// GraphDragScale is the message side (begin and end drag, scaling changed, auto-scale) with
// neutral answers: range (0, 1), no axis object, not driving its axis. CDragScale is the OWL
// alias of the host control's window, made by the host's graph-scale factory with the creation
// flags and axis id. GraphDragScaleWindow joins them and registers itself as the control's drag
// observer; the control is also the graph's axis object, which then takes its range from it.
#pragma once
#include <cstdint>

#include "foundation/qor_string.h"
#include "graph/graph_drawer.h"
#include "graph/mess_sys.h"
#include "hostclient/graph_scale_interfaces.h"
#include "platform/owl/window.h"

namespace MGraph1 {

class GraphDragScale : public MessSys::MessageSender {
 public:
  ~GraphDragScale() override = default;
  // Send MsgBeginDrag / MsgEndDrag with the id; 0.
  virtual std::int32_t OnBeginDrag(std::int32_t axisId);
  virtual std::int32_t OnEndDrag(std::int32_t axisId);
  virtual std::int32_t OnScalingChanged(std::int32_t, std::int32_t, const Transform*) { return 0; }
  virtual std::int32_t OnAutoScale(std::int32_t) { return 0; }
  virtual void GetRange(double* minimum, double* maximum) const;
  virtual bool DrivesRange() const { return false; }
  virtual IGraphScale* GetScale() const { return nullptr; }
};

class CDragScale : public owl::TWindow {
 public:
  CDragScale(owl::TWindow* parent, std::int32_t flags, std::int32_t axisId, std::int32_t value,
             std::int32_t value2);
  ~CDragScale() override;

  // Asks the host for the axis control window (a previous one is released) and becomes the alias
  // of its handle. False without a factory, a control or its window.
  bool Create() override;
  // The units text, without a units transform.
  void SetUnitsText(const Qor::String& text);
  IGraphScale* Axis() const { return axis_; }
  std::int32_t AxisId() const { return axisId_; }

 protected:
  IGraphScale* axis_ = nullptr;
  std::int32_t flags_;
  std::int32_t value_, value2_;
  std::int32_t axisId_;
};

class GraphDragScaleWindow : public GraphDragScale, public CDragScale, public IDragScaleObserver {
 public:
  GraphDragScaleWindow(owl::TWindow* parent, std::int32_t flags, std::int32_t axisId,
                       std::int32_t value = 0, std::int32_t value2 = -1);
  // Unregisters from the control, then the window and the control go.
  ~GraphDragScaleWindow() override;

  // CDragScale::Create, then registration as the control's drag observer.
  bool Create() override;
  bool Registered() const { return registered_; }

  // MsgScalingChanged with the pixel transform and the control's unit transform.
  std::int32_t OnScalingChanged(std::int32_t axisId, std::int32_t ignored,
                                const Transform* pixel) override;
  std::int32_t OnAutoScale(std::int32_t axisId) override;
  // The control's range ({maximum, minimum} answered; DBL_MAX, −DBL_MAX when it has none).
  void GetRange(double* minimum, double* maximum) const override;
  bool DrivesRange() const override { return true; }
  IGraphScale* GetScale() const override { return axis_; }

  // IDragScaleObserver; the graph window owns this object, so counting does nothing.
  HRESULT QueryInterface(REFIID iid, void** out) override;
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }
  HRESULT BeginDrag(LONG axisId) override;
  HRESULT EndDrag(LONG axisId) override;
  HRESULT ScalingChanged(LONG axisId, LONG ignored, const GraphScaleTransform* transform) override;
  HRESULT AutoScaleRequest(LONG axisId) override;

 private:
  bool registered_ = false;
};

}  // namespace MGraph1
