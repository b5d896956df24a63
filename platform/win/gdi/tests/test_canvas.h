// test_canvas.h — a memory DC over a 32-bit bitmap filled with one colour, for pixel tests.
#pragma once
#include <gtest/gtest.h>

#include "platform/win/gdi/gdi.h"

namespace gdi_test {

class Canvas {
 public:
  Canvas(int w, int h, COLORREF fill = RGB(255, 255, 255)) {
    dc_ = CreateCompatibleDC(nullptr);
    bmp_ = CreateBitmap(w, h, 1, 32, nullptr);
    old_ = SelectObject(dc_, bmp_);
    HBRUSH b = CreateSolidBrush(fill);
    RECT r{0, 0, w, h};
    FillRect(dc_, &r, b);
    DeleteObject(b);
    gdi::GetDisplayList(dc_)->clear();
  }
  ~Canvas() {
    SelectObject(dc_, old_);
    DeleteObject(bmp_);
    DeleteDC(dc_);
  }
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;
  HDC dc() const { return dc_; }
  HBITMAP bitmap() const { return bmp_; }
  COLORREF At(int x, int y) const { return gdi::GetBitmapSurface(bmp_)->ColorAt(x, y); }
  const gdi::Surface& surface() const { return *gdi::GetBitmapSurface(bmp_); }
  const std::vector<gdi::Op>& ops() const { return *gdi::GetDisplayList(dc_); }

 private:
  HDC dc_;
  HBITMAP bmp_;
  HGDIOBJ old_;
};

}  // namespace gdi_test
