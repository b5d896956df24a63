/*
 * Sets up a memory DC with a 32-bit bitmap selected into it, so that GDI calls on the DC draw into
 * pixels that tests can read back. The recorded drawing operations come from the DC, the pixels
 * from the bitmap.
 */
#include "testsuite/imagecheck/canvas.h"

namespace imagecheck {

Canvas::Canvas(int width, int height, COLORREF fill) : width_(width), height_(height) {
  dc_ = CreateCompatibleDC(nullptr);
  bitmap_ = CreateBitmap(width, height, 1, 32, nullptr);
  oldBitmap_ = SelectObject(dc_, bitmap_);
  HBRUSH brush = CreateSolidBrush(fill);
  RECT all{0, 0, width, height};
  FillRect(dc_, &all, brush);
  DeleteObject(brush);
  // FillRect above is drawn through the same DC, so its op has to be dropped here.
  ClearOps();
}

Canvas::~Canvas() {
  // GDI does not delete a bitmap that is still selected into a DC, so the old one goes back in
  // first.
  SelectObject(dc_, oldBitmap_);
  DeleteObject(bitmap_);
  DeleteDC(dc_);
}

COLORREF Canvas::At(int x, int y) const { return surface().ColorAt(x, y); }

const gdi::Surface& Canvas::surface() const { return *gdi::GetBitmapSurface(bitmap_); }

const std::vector<gdi::Op>& Canvas::ops() const { return *gdi::GetDisplayList(dc_); }

void Canvas::ClearOps() { gdi::GetDisplayList(dc_)->clear(); }

// Pen, brush and font are kept as handles, so a different object with the same look counts as a
// change.
DcState DcState::Of(HDC dc) {
  DcState s;
  s.pen = GetCurrentObject(dc, OBJ_PEN);
  s.brush = GetCurrentObject(dc, OBJ_BRUSH);
  s.font = GetCurrentObject(dc, OBJ_FONT);
  s.textAlign = GetTextAlign(dc);
  s.textColor = GetTextColor(dc);
  s.bkColor = GetBkColor(dc);
  s.bkMode = GetBkMode(dc);
  return s;
}

std::ostream& operator<<(std::ostream& out, const DcState& s) {
  return out << "{pen " << s.pen << ", brush " << s.brush << ", font " << s.font << ", align "
             << s.textAlign << ", text colour " << s.textColor << ", background " << s.bkColor
             << ", mode " << s.bkMode << "}";
}

}  // namespace imagecheck
