// ui_face.cpp — TUIFace painting.
#include "platform/owl/ui_face.h"

#include <algorithm>

namespace owl {

TUIFace::TUIFace(const TRect& faceRect, HBITMAP glyph, const TColor& bkgndColor,
                 const TColor& fillColor)
    : faceRect_(faceRect), glyph_(glyph), bkgndColor_(bkgndColor), fillColor_(fillColor) {}

TUIFace::TUIFace(const TRect& faceRect, const std::u16string& text, const TColor& bkgndColor,
                 UINT format)
    : faceRect_(faceRect),
      text_(text),
      format_(format),
      bkgndColor_(bkgndColor),
      fillColor_(TColor::SysWindow) {}

void TUIFace::Paint(TDC& dc, const TPoint& dstPt, TState state, bool pressed, bool fillFace) {
  TRect r = At(dstPt);
  if (fillFace) {
    TBrush bg(bkgndColor_);
    dc.FillRect(r, bg);
  } else if (state == Indeterm) {
    TBrush checked(TColor::Sys3dHilight);
    dc.FillRect(r, checked);
  }
  TPoint at = pressed || state == Down ? TPoint(dstPt.x + 1, dstPt.y + 1) : dstPt;
  if (state == Disabled)
    PaintDisabled(dc, at);
  else
    PaintFace(dc, at);
}

void TUIFace::PaintFace(TDC& dc, const TPoint& dstPt) {
  TRect r = At(dstPt);
  if (glyph_) {
    BITMAP bm{};
    ::GetObjectW(glyph_, sizeof bm, &bm);
    TMemoryDC mem(dc);
    HGDIOBJ old = mem.SelectObject(glyph_);
    int w = std::min<int>(bm.bmWidth, r.right - r.left),
        h = std::min<int>(bm.bmHeight, r.bottom - r.top);
    if (bm.bmBitsPixel == 32)
      ::AlphaBlend(dc, r.left, r.top, w, h, mem, 0, 0, w, h,
                   BLENDFUNCTION{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA});
    else
      ::BitBlt(dc, r.left, r.top, w, h, mem, 0, 0, SRCCOPY);
    mem.SelectObject(old);
    return;
  }
  int mode = dc.SetBkMode(TRANSPARENT);
  dc.DrawText(text_, r, format_);
  dc.SetBkMode(mode);
}

void TUIFace::PaintDisabled(TDC& dc, const TPoint& dstPt) {
  TRect r = At(dstPt);
  if (glyph_) {
    ::DrawStateW(dc, nullptr, nullptr, reinterpret_cast<LPARAM>(glyph_), 0, r.left, r.top, 0, 0,
                 DST_BITMAP | DSS_DISABLED);
    return;
  }
  // Text: highlight one pixel right and down, then shadow in place.
  int mode = dc.SetBkMode(TRANSPARENT);
  COLORREF old = dc.SetTextColor(TColor::Sys3dHilight.GetValue());
  TRect shifted = r;
  shifted.Offset(1, 1);
  dc.DrawText(text_, shifted, format_);
  dc.SetTextColor(TColor::Sys3dShadow.GetValue());
  dc.DrawText(text_, r, format_);
  dc.SetTextColor(old);
  dc.SetBkMode(mode);
}

}  // namespace owl
