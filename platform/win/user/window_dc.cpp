// window_dc.cpp — window device contexts drawn through the gdi library: a surface and a display
// list per top-level window; a child's DC draws into its top-level window's surface at the
// child's offset, clipped to the child's visible client area.
#include "platform/win/user/window_dc.h"

#include <algorithm>
#include <unordered_map>

#include "platform/win/gdi/gdi.h"
#include "platform/win/gdi/user_draw.h"
#include "platform/win/gdi/wingdi.h"
#include "platform/win/user/window_impl.h"

namespace sw::impl {
namespace {

// Keeps one bitmap and one list of drawing operations for each root window, in a map inside a
// single provider object, and hands out DCs bound to both. DC creation, scrolling and the read-out
// functions first climb from any window to its root with GetAncestor, then go through Surface(),
// which creates or resizes the bitmap on demand. A size change replaces the bitmap but keeps the
// operation list.
struct TopSurface {
  gdi::SurfacePtr surface;
  std::shared_ptr<std::vector<gdi::Op>> log = std::make_shared<std::vector<gdi::Op>>();
};

class GdiDcProvider : public WindowDcProvider {
 public:
  // origin and clip arrive in screen coordinates. With the root window at (100,50), origin
  // (110,80) and clip (110,80)-(210,130), the DC origin on the surface is (10,30) and the clip,
  // relative to that origin, is (0,0)-(100,50).
  HDC CreateWindowDc(HWND hwnd, POINT origin, RECT clip) override {
    if (!hwnd) {
      // The screen: a record-only DC.
      return gdi::CreateSurfaceDC(nullptr, POINT{0, 0}, clip, gdi::DcKind::kWindow);
    }
    HWND top = GetAncestor(hwnd, GA_ROOT);
    TopSurface& ts = Surface(top);
    RECT top_rect;
    GetWindowRect(top, &top_rect);
    POINT o{origin.x - top_rect.left, origin.y - top_rect.top};
    RECT device_clip{clip.left - origin.x, clip.top - origin.y, clip.right - origin.x,
                     clip.bottom - origin.y};
    return gdi::CreateSurfaceDC(ts.surface, o, device_clip, gdi::DcKind::kWindow, hwnd, ts.log);
  }
  void ReleaseWindowDc(HDC dc) override { DeleteDC(dc); }
  void FillBackground(HDC dc, const RECT& r, HBRUSH brush) override { FillRect(dc, &r, brush); }
  void SetRegionRects(HRGN region, const std::vector<RECT>& rects) override {
    // Emptied first, so the old shape does not leak into the union and an empty list gives an
    // empty region.
    SetRectRgn(region, 0, 0, 0, 0);
    for (const RECT& r : rects) {
      HRGN part = CreateRectRgnIndirect(&r);
      CombineRgn(region, region, part, RGN_OR);
      DeleteObject(part);
    }
  }
  std::vector<RECT> RegionRects(HRGN region) override {
    // The call with a null buffer returns the byte count needed; the second call fills the buffer.
    // Zero from either yields an empty list.
    DWORD size = GetRegionData(region, 0, nullptr);
    if (!size) return {};
    std::vector<std::uint8_t> buf(size);
    auto* data = reinterpret_cast<RGNDATA*>(buf.data());
    if (!GetRegionData(region, size, data)) return {};
    std::vector<RECT> out(data->rdh.nCount);
    std::copy_n(reinterpret_cast<const RECT*>(data->Buffer), data->rdh.nCount, out.data());
    return out;
  }
  void SetPaintClip(HDC dc, const std::vector<RECT>& rects) override {
    gdi::SetSystemClip(dc, rects);
  }

  // The returned reference stays valid while other windows are added, but not after Forget or
  // Clear. Sizes are raised to at least 1x1.
  TopSurface& Surface(HWND top) {
    TopSurface& ts = surfaces_[top];
    RECT r;
    GetWindowRect(top, &r);
    int w = std::max<int>(r.right - r.left, 1), h = std::max<int>(r.bottom - r.top, 1);
    if (!ts.surface || ts.surface->width != w || ts.surface->height != h) {
      // The overlap is copied from the top-left corner: going from 200x100 to 150x120 keeps
      // 150x100 pixels and leaves the 20 new rows at the ground colour.
      auto fresh = std::make_shared<gdi::Surface>(w, h, kWindowSurfaceGround);
      if (ts.surface)
        for (int y = 0; y < std::min(h, ts.surface->height); ++y)
          for (int x = 0; x < std::min(w, ts.surface->width); ++x)
            fresh->At(x, y) = ts.surface->At(x, y);
      // Whoever still holds the previous pointer keeps the old bitmap, which no longer follows the
      // window.
      ts.surface = fresh;
    }
    return ts;
  }
  void Forget(HWND top) { surfaces_.erase(top); }
  // Asks without creating an entry, which Surface() would do.
  bool Has(HWND top) const { return surfaces_.count(top) != 0; }
  void Clear() { surfaces_.clear(); }

 private:
  std::unordered_map<HWND, TopSurface> surfaces_;
};

GdiDcProvider& Gdi() {
  static GdiDcProvider provider;
  return provider;
}

}  // namespace

WindowDcProvider& DefaultDcProvider() { return Gdi(); }

void ForgetWindowSurface(HWND top) { Gdi().Forget(top); }

void MoveShownPixels(HWND hwnd, RECT area, int dx, int dy) {
  HWND top = GetAncestor(hwnd, GA_ROOT);
  // A window with no surface yet has nothing to move, so none is created for it.
  if (!top || !Gdi().Has(top)) return;
  gdi::Surface& surface = *Gdi().Surface(top).surface;
  RECT tr;
  GetWindowRect(top, &tr);
  // The area on the surface, clipped to it.
  const int left = std::max<int>(area.left - tr.left, 0);
  const int top_y = std::max<int>(area.top - tr.top, 0);
  const int right = std::min<int>(area.right - tr.left, surface.width);
  const int bottom = std::min<int>(area.bottom - tr.top, surface.height);
  if (right <= left || bottom <= top_y) return;
  // Rows copied in the direction that reads each source before it is overwritten.
  const auto copyRow = [&](int y) {
    // Row y takes its pixels from row y - dy. Where the source falls outside the area the pixels
    // stay as they were: with rows 0 to 99 and dy = -10, rows 90 to 99 are unchanged.
    const int from = y - dy;
    if (from < top_y || from >= bottom) return;
    // The direction matters when dy is 0 and source and target share a row: with dx = 3, x = 9
    // must read x = 6 before x = 6 is overwritten.
    if (dx >= 0) {
      for (int x = right - 1; x >= left; --x)
        if (x - dx >= left) surface.At(x, y) = surface.At(x - dx, from);
    } else {
      for (int x = left; x < right; ++x)
        if (x - dx < right) surface.At(x, y) = surface.At(x - dx, from);
    }
  };
  if (dy > 0)
    for (int y = bottom - 1; y >= top_y; --y) copyRow(y);
  else
    for (int y = top_y; y < bottom; ++y) copyRow(y);
}

}  // namespace sw::impl

namespace sw {

gdi::SurfacePtr GetWindowSurface(HWND hwnd) {
  HWND top = GetAncestor(hwnd, GA_ROOT);
  if (!top) return nullptr;
  return impl::Gdi().Surface(top).surface;
}

std::shared_ptr<std::vector<gdi::Op>> GetWindowDisplayList(HWND hwnd) {
  HWND top = GetAncestor(hwnd, GA_ROOT);
  if (!top) return nullptr;
  return impl::Gdi().Surface(top).log;
}

// Empties the shared list in place, so pointers fetched earlier see it emptied and remain the
// window's current list.
void ClearWindowDisplayList(HWND hwnd) {
  if (auto log = GetWindowDisplayList(hwnd)) log->clear();
}

void ForgetWindowSurfaces() { impl::Gdi().Clear(); }

gdi::Surface RenderWindow(HWND hwnd) {
  if (!IsWindow(hwnd)) return gdi::Surface();
  // Must come before the surface is fetched, since handlers run here may draw or resize the
  // window, and a resize replaces the bitmap.
  PumpUntilIdle();
  HWND top = GetAncestor(hwnd, GA_ROOT);
  auto surface = GetWindowSurface(top);
  RECT tr, wr;
  GetWindowRect(top, &tr);
  GetWindowRect(hwnd, &wr);
  int w = std::max<int>(wr.right - wr.left, 0), h = std::max<int>(wr.bottom - wr.top, 0);
  gdi::Surface out(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Maps an output pixel to the root's surface; parts of a child reaching beyond that surface
      // are skipped.
      int sx = wr.left - tr.left + x, sy = wr.top - tr.top + y;
      if (sx >= 0 && sy >= 0 && sx < surface->width && sy < surface->height)
        out.At(x, y) = surface->At(sx, sy);
    }
  return out;
}

bool SaveWindowAsPng(HWND hwnd, const std::string& path) {
  gdi::Surface s = RenderWindow(hwnd);
  return s.width > 0 && s.height > 0 && gdi::SaveSurfaceAsPng(s, path);
}

}  // namespace sw
