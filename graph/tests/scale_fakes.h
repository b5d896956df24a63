// scale_fakes.h — axis objects for the graph library's tests: the host's real ones laid out on the
// plot {60, 0, 300, 140} (x [0, 240], y [0, 140]), and a fake with only the base interface whose
// tick spacing a test sets.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "graph/graph_scale.h"
#include "testsuite/test_host.h"

namespace graph_test {

struct Released {
  void operator()(IUnknown* p) const {
    if (p != nullptr) p->Release();
  }
};
template <class I>
using Ref = std::unique_ptr<I, Released>;

inline constexpr RECT kAxisPlot{60, 0, 300, 140};

// The host's x and y axis objects of kAxisPlot (needs a living host).
struct PlotAxes {
  Ref<IGraphScale> x, y;
  PlotAxes() {
    IGraphScale* raw = nullptr;
    MGraph1::CreateGraphScale(&raw, 0, 0, kGraphScaleXAxis);
    x.reset(raw);
    raw = nullptr;
    MGraph1::CreateGraphScale(&raw, 0, 0, kGraphScaleYAxis);
    y.reset(raw);
    const RECT xRect{kAxisPlot.left, kAxisPlot.bottom, kAxisPlot.right, kAxisPlot.bottom + 40};
    const RECT yRect{0, kAxisPlot.top, kAxisPlot.left, kAxisPlot.bottom};
    const GraphScaleRange xRange{240.0, 0.0}, yRange{140.0, 0.0};
    if (x) {
      x->SetRect(&xRect);
      x->SetRange(&xRange);
    }
    if (y) {
      y->SetRect(&yRect);
      y->SetRange(&yRange);
    }
  }
};

// An axis object with the base interface only; GetTickSpacing answers what the test set.
class SpacingOnlyScale final : public IGraphScale {
 public:
  SpacingOnlyScale(double first, double step) : first_(first), step_(step) {}
  HRESULT QueryInterface(REFIID iid, void** out) override {
    *out = nullptr;
    if (iid != IID_IUnknown && iid != IID_IGraphScale) return E_NOINTERFACE;
    *out = static_cast<IGraphScale*>(this);
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override { return --refs_; }  // lives on the test's stack
  HRESULT SetUnits(const GraphScaleTransform*, LPCWSTR) override { return S_OK; }
  HRESULT GetUnits(GraphScaleTransform*, BSTR*) override { return S_OK; }
  HRESULT SetRange(const GraphScaleRange*) override { return S_OK; }
  HRESULT GetRange(GraphScaleRange*) override { return S_FALSE; }
  HRESULT SetRect(const RECT*) override { return S_OK; }
  HRESULT GetPixelTransform(GraphScaleTransform*) override { return S_FALSE; }
  HRESULT Measure(LONG, HDC, LONG, LONG*) override { return E_NOTIMPL; }
  HRESULT GetTickSpacing(LONG, double* first, double* step) override {
    *first = first_;
    *step = step_;
    return S_OK;
  }
  HRESULT SetLabel(LPCWSTR) override { return S_OK; }
  HRESULT SetOption(SHORT, LONG) override { return S_OK; }
  HRESULT Draw(HDC, HDC, SHORT) override { return S_FALSE; }
  HRESULT AddDragObserver(IDragScaleObserver*, HWND) override { return S_OK; }
  HRESULT RemoveDragObserver(IDragScaleObserver*) override { return S_OK; }
  ULONG refs() const { return refs_; }

 private:
  double first_, step_;
  ULONG refs_ = 1;
};

}  // namespace graph_test

namespace graph_test {

// Forwards every call to a real axis object and logs its draws as "<name> <flags>" (flags as an
// unsigned 16-bit number); other interfaces are the real object's. Made with new, with one
// reference for the caller (hold it in a Ref).
class RecordingScale final : public IGraphScale {
 public:
  RecordingScale(IGraphScale* inner, std::string name, std::vector<std::string>* log)
      : inner_(inner), name_(std::move(name)), log_(log) {
    inner_->AddRef();
  }
  ~RecordingScale() { inner_->Release(); }
  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (iid == IID_IUnknown || iid == IID_IGraphScale) {
      *out = static_cast<IGraphScale*>(this);
      AddRef();
      return S_OK;
    }
    return inner_->QueryInterface(iid, out);
  }
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }
  HRESULT SetUnits(const GraphScaleTransform* t, LPCWSTR u) override {
    return inner_->SetUnits(t, u);
  }
  HRESULT GetUnits(GraphScaleTransform* t, BSTR* u) override { return inner_->GetUnits(t, u); }
  HRESULT SetRange(const GraphScaleRange* r) override { return inner_->SetRange(r); }
  HRESULT GetRange(GraphScaleRange* r) override { return inner_->GetRange(r); }
  HRESULT SetRect(const RECT* r) override { return inner_->SetRect(r); }
  HRESULT GetPixelTransform(GraphScaleTransform* t) override {
    return inner_->GetPixelTransform(t);
  }
  HRESULT Measure(LONG request, HDC dc, LONG reserved, LONG* size) override {
    return inner_->Measure(request, dc, reserved, size);
  }
  HRESULT GetTickSpacing(LONG reserved, double* first, double* step) override {
    return inner_->GetTickSpacing(reserved, first, step);
  }
  HRESULT SetLabel(LPCWSTR label) override { return inner_->SetLabel(label); }
  HRESULT SetOption(SHORT flag, LONG value) override { return inner_->SetOption(flag, value); }
  HRESULT Draw(HDC dc, HDC attribute, SHORT flags) override {
    log_->push_back(name_ + " " + std::to_string(static_cast<unsigned short>(flags)));
    return inner_->Draw(dc, attribute, flags);
  }
  HRESULT AddDragObserver(IDragScaleObserver* o, HWND w) override {
    return inner_->AddDragObserver(o, w);
  }
  HRESULT RemoveDragObserver(IDragScaleObserver* o) override {
    return inner_->RemoveDragObserver(o);
  }
  ULONG refs() const { return refs_; }

 private:
  IGraphScale* inner_;
  std::string name_;
  std::vector<std::string>* log_;
  ULONG refs_ = 1;
};

}  // namespace graph_test
