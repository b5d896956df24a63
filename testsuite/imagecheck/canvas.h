// canvas.h — a memory device context over a 32-bit bitmap filled with one colour, for drawing
// tests, and a record of the device-context state a draw must leave as it found it.
//
// A Canvas owns its DC and bitmap and deletes both when destroyed. The fill is drawn before the
// display list is cleared, so ops() holds only what the test drew.
#pragma once
#include <ostream>
#include <vector>

#include "platform/win/gdi/gdi.h"

namespace imagecheck {

class Canvas {
 public:
  Canvas(int width, int height, COLORREF fill = RGB(255, 255, 255));
  ~Canvas();
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  HDC dc() const { return dc_; }
  HBITMAP bitmap() const { return bitmap_; }
  int width() const { return width_; }
  int height() const { return height_; }
  // The colour of pixel (x, y) as COLORREF.
  COLORREF At(int x, int y) const;
  const gdi::Surface& surface() const;
  // Every op drawn since construction or the last ClearOps.
  const std::vector<gdi::Op>& ops() const;
  void ClearOps();

 private:
  HDC dc_;
  HBITMAP bitmap_;
  HGDIOBJ oldBitmap_;
  int width_, height_;
};

// The objects selected into a DC and its text attributes; a draw that restores what it changes
// leaves DcState::Of(dc) equal before and after.
struct DcState {
  HGDIOBJ pen = nullptr, brush = nullptr, font = nullptr;
  UINT textAlign = 0;
  COLORREF textColor = 0, bkColor = 0;
  int bkMode = 0;

  static DcState Of(HDC dc);
  bool operator==(const DcState&) const = default;
};
std::ostream& operator<<(std::ostream& out, const DcState& state);

}  // namespace imagecheck
