// scale_column_check.h — the pixel check of a lane's scale column in a picture, shared by the
// trace window tests and the settings preview's.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "hostclient/graph_scale_interfaces.h"
#include "hostclient/trace_interfaces.h"
#include "platform/com/com_object.h"
#include "platform/win/gdi/gdi.h"
#include "platform/win/gdi/wingdi.h"
#include "tracedraw/data_pane.h"

namespace TraceTest {

inline bool Dark(COLORREF c) {
  return GetRValue(c) < 128 && GetGValue(c) < 128 && GetBValue(c) < 128;
}

// What the scale column beside a lane shows (`lane`: the lane's rectangle in the picture, whose
// left edge is the window's): the channel's title in the column's left band, a tick at the
// column's right edge for each of the scale's ticks, each tick's number in the band between, its
// ink centred on the tick's row within 2 px, and a grid row of the lane's graticule on that row.
// The scale's rectangle is in the frame's client coordinates, which are the picture's.
inline void ExpectScaleColumn(const gdi::Surface& s, TrellDraw::ChannelPane& pane, const RECT& lane,
                              UINT dpi) {
  SCOPED_TRACE("lane " + std::to_string(pane.Index()));
  ComPtr<IHostScaleControl> control;
  ComPtr<IGraphScaleDrawing> drawing;
  ASSERT_NE(pane.Scale(1), nullptr);
  pane.Scale(1)->QueryInterface(IID_IHostScaleControl, control.ReleaseAndGetVoidAddress());
  pane.Scale(1)->QueryInterface(IID_IGraphScaleDrawing, drawing.ReleaseAndGetVoidAddress());
  ASSERT_TRUE(drawing);
  if (control) {  // a windowless scale (a printout's) has no control to hide it
    BOOL hidden = TRUE;
    control->IsHidden(&hidden);
    EXPECT_FALSE(hidden);
  }
  RECT column{};
  drawing->GetRect(&column);
  // The column ends at the window's left edge, over the lane's rows.
  EXPECT_EQ(column.right, lane.left - TrellDraw::DataPane::BorderX());
  EXPECT_EQ(column.top, lane.top);
  EXPECT_EQ(column.bottom, lane.bottom);
  ASSERT_GT(column.right - column.left, MulDiv(40, static_cast<int>(dpi), 96));
  // The rotated title: a text line's height at the column's left.
  const int band = MulDiv(16, static_cast<int>(dpi), 96);
  const int tick = MulDiv(4, static_cast<int>(dpi), 96);
  int titleInk = 0, titleTop = INT32_MAX, titleBottom = -1;
  for (int y = column.top; y < column.bottom; ++y)
    for (int x = column.left; x < column.left + band; ++x)
      if (Dark(s.ColorAt(x, y))) {
        ++titleInk;
        titleTop = std::min(titleTop, y);
        titleBottom = std::max(titleBottom, y);
      }
  EXPECT_GT(titleInk, 60);
  EXPECT_GT(titleBottom - titleTop, MulDiv(40, static_cast<int>(dpi), 96));  // a word or more
  LONG count = 0;
  drawing->GetTickCount(&count);
  ASSERT_GE(count, 2);
  std::vector<GraphScaleTick> ticks(static_cast<std::size_t>(count));
  drawing->GetTicks(count, ticks.data(), &count);
  const int half = MulDiv(13, static_cast<int>(dpi), 96) / 2 + 1;  // half a text line
  int checked = 0;
  for (LONG i = 0; i < count; ++i) {
    const int y = column.top + static_cast<int>(ticks[static_cast<std::size_t>(i)].offset);
    SCOPED_TRACE("tick at y " + std::to_string(y));
    if (y < column.bottom) {
      EXPECT_TRUE(Dark(s.ColorAt(column.right - 1, y)));
    }
    // Numbers at the column's ends are moved in or cut by the lane's edge: only whole ones count.
    if (y - half < column.top || y + half > column.bottom) continue;
    int first = -1, last = -1;
    for (int yy = y - half - 2; yy <= y + half + 2; ++yy)
      for (int x = column.left + band; x < column.right - tick; ++x)
        if (Dark(s.ColorAt(x, yy))) {
          if (first < 0) first = yy;
          last = yy;
          break;
        }
    ASSERT_GE(first, 0) << "no number beside the tick";
    EXPECT_LE(std::abs((first + last) / 2 - y), 2);
    // The graticule's grid row: the lane's row at y is drawn nearly all the way across (other
    // rows only where verticals or the trace cross them).
    int ruled = 0;
    for (int yy = y - 1; yy <= y + 1; ++yy) {
      int drawn = 0;
      for (int x = lane.left; x < lane.right; ++x)
        drawn += s.ColorAt(x, yy) != RGB(255, 255, 255) ? 1 : 0;
      ruled = std::max(ruled, drawn);
    }
    EXPECT_GT(ruled, (lane.right - lane.left) * 3 / 5);
    ++checked;
  }
  EXPECT_GE(checked, 1);
}

}  // namespace TraceTest
