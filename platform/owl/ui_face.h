// ui_face.h — TUIFace: OWL's painter of a button face (a glyph bitmap or a text) in one of the
// button states, used by gadgets and glyph buttons and overridden by themed painters.
//
// The face rectangle is where the face sits in the caller's coordinates; Paint draws it at a
// destination point (the face rectangle's top-left moves there). Pressed faces move one pixel
// right and down. Disabled faces are embossed (DrawState DSS_DISABLED: highlight colour offset by
// one pixel, shadow colour in place). Indeterminate faces are drawn over a checked background
// (the button highlight colour) unless the face is filled.
#pragma once
#include <string>

#include "platform/owl/dc.h"
#include "platform/owl/gdi_objects.h"
#include "platform/owl/geometry.h"

namespace owl {

class TUIFace {
 public:
  enum TState { Normal, Down, Indeterm, Disabled, Default };

  // A bitmap face: 32-bit bitmaps are drawn with their per-pixel alpha, others opaquely.
  TUIFace(const TRect& faceRect, HBITMAP glyph, const TColor& bkgndColor = TColor::Sys3dFace,
          const TColor& fillColor = TColor::SysWindow);
  // A text face, laid out with DrawText's `format` inside the face rectangle.
  TUIFace(const TRect& faceRect, const std::u16string& text,
          const TColor& bkgndColor = TColor::Sys3dFace,
          UINT format = DT_SINGLELINE | DT_CENTER | DT_VCENTER);
  virtual ~TUIFace() = default;

  // Fills the face with the background colour when fillFace, then draws the face in `state`.
  virtual void Paint(TDC& dc, const TPoint& dstPt, TState state, bool pressed,
                     bool fillFace = true);
  // The glyph or text in its normal look at `dstPt`.
  virtual void PaintFace(TDC& dc, const TPoint& dstPt);
  // The embossed (disabled) look at `dstPt`.
  virtual void PaintDisabled(TDC& dc, const TPoint& dstPt);

  const TRect& GetFaceRect() const { return faceRect_; }
  HBITMAP GetGlyph() const { return glyph_; }
  const std::u16string& GetText() const { return text_; }

 protected:
  TRect faceRect_;
  HBITMAP glyph_ = nullptr;  // not owned
  std::u16string text_;
  UINT format_ = 0;
  TColor bkgndColor_;
  TColor fillColor_;

 private:
  TRect At(const TPoint& dstPt) const {
    return TRect(dstPt.x, dstPt.y, dstPt.x + faceRect_.right - faceRect_.left,
                 dstPt.y + faceRect_.bottom - faceRect_.top);
  }
};

}  // namespace owl
