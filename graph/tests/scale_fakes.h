// scale_fakes.h — axis objects for the graph library's tests: the host's real ones laid out on the
// plot {60, 0, 300, 140} (x [0, 240], y [0, 140]), and a fake with only the base interface whose
// tick spacing a test sets.
#pragma once
#include <memory>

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
