// pva_rectangle.h — the rectangular loop the PVA tests draw, and its loop event.
#pragma once
#include <vector>

#include "analysis/loop_event.h"

namespace pva_test {

// A rectangular loop of 20 samples run anticlockwise in the (V, P) plane from its bottom-right
// corner (end-diastole, index 0) up to the top-right (5), left to the top-left (10, end-systole),
// down to the bottom-left (15) and right again. Appends the samples to p and v.
inline void AppendRectangle(std::vector<float>& p, std::vector<float>& v, float vmin, float vmax,
                            float pmin, float pmax) {
  const float w = vmax - vmin, h = pmax - pmin;
  for (int i = 0; i < 20; ++i) {
    const int side = i / 5, step = i % 5;
    float vi = 0, pi = 0;
    switch (side) {
      case 0:
        vi = vmax;
        pi = pmin + h * step / 5;
        break;
      case 1:
        vi = vmax - w * step / 5;
        pi = pmax;
        break;
      case 2:
        vi = vmin;
        pi = pmax - h * step / 5;
        break;
      default:
        vi = vmin + w * step / 5;
        pi = pmin;
        break;
    }
    v.push_back(vi);
    p.push_back(pi);
  }
}

// The loop event of such a rectangle starting at `first`.
inline Cardyx::CardyxEvent RectangleEvent(std::int32_t first, float vmin, float vmax, float pmin,
                                          float pmax, double sw, std::int32_t status = 0) {
  Cardyx::CardyxEvent e = Cardyx::FreshLoopEvent();
  e.base.tick = first;
  e.base.fraction = 0.0f;
  e.base.value = pmin;
  e.firstSample = first;
  e.endSample = first + 20;
  e.startIndex = 0;
  e.endSystolicSample = first + 10;
  e.endSystolicIndex = 10;
  e.status = status;
  e.sw = sw;
  e.ved = vmax;
  e.ped = pmin;
  e.ves = vmin;
  e.pes = pmax;
  e.vmax = vmax;
  e.vmin = vmin;
  e.pmax = pmax;
  e.pmin = pmin;
  e.sv = vmax - vmin;
  return e;
}

}  // namespace pva_test
