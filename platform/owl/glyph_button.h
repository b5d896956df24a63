// glyph_button.h — OWL's TGlyphButton: a push button that paints its own face with a glyph (cells
// for the up, pressed and disabled looks) and/or its text. The button's behaviour (capture,
// BN_CLICKED) stays the BUTTON control's; only the painting is the object's.
//
// State bits (GetButtonState): 0x1 pressed, 0x2 focus, 0x4 default, 0x8 disabled, 0x10 show text,
// 0x20 show glyph, 0x100 has a pressed cell, 0x200 has a disabled cell. As OWL does, the object
// keeps the first four itself: they are read from the window at setup and then follow
// BM_SETSTATE, WM_SETFOCUS/WM_KILLFOCUS, WM_ENABLE and BM_SETSTYLE; derived classes may set and
// clear them (Set, Clear) to draw another look. The other bits follow the text and the cells.
#pragma once
#include "platform/owl/controls.h"

namespace owl {

class TGlyphButton : public TButton {
 public:
  enum TGlyphType { gtUp = 0, gtPressed = 1, gtDisabled = 2 };
  enum : uint {
    biPushed = 0x1,
    biFocus = 0x2,
    biDefault = 0x4,
    biDisabled = 0x8,
    biShowText = 0x10,
    biShowGlyph = 0x20,
    biGtPressed = 0x100,
    biGtDisabled = 0x200
  };
  // Where the glyph sits relative to the text.
  enum TLayoutStyle { lsNone, lsH_GST, lsH_SGST, lsV_GST };

  TGlyphButton(TWindow* parent, int id, LPCWSTR text, int x, int y, int w, int h,
               bool is_default = false, TModule* module = nullptr);
  TGlyphButton(TWindow* parent, int resource_id, TModule* module = nullptr);
  ~TGlyphButton() override = default;

  // The button does not own the bitmaps.
  void SetGlyph(HBITMAP bitmap, TGlyphType type = gtUp);
  HBITMAP GetGlyph(TGlyphType type) const { return cells_[type]; }
  void SetLayoutStyle(TLayoutStyle style) { layout_ = style; }
  uint GetButtonState() const;
  void SetupWindow() override;

  void EvPaint() override;
  void EvSetFocus(HWND lost) override;
  void EvKillFocus(HWND gets) override;
  virtual void EvEnable(bool enabled);
  // BM_SETSTATE: the pressed bit follows, then the button's own handling.
  virtual LRESULT BmSetState(WPARAM pushed, LPARAM);
  LRESULT BmSetStyle(WPARAM style, LPARAM redraw);
  LRESULT EvEnableMsg_(WPARAM enabled, LPARAM);
  void Paint(TDC& dc, bool erase, TRect& rect) override;
  // The parts of the painting, each overridable.
  virtual void PaintButton(TDC& dc);
  virtual void PaintFace(TDC& dc, const TRect& rect);
  virtual void PaintFrame(TDC& dc, TRect& rect);
  virtual void PaintDefaultRect(TDC& dc, TRect& rect);
  virtual void PaintFocusRect(TDC& dc, const TRect& face);
  // Splits the face into the text's and the glyph's rectangles.
  virtual void LayoutTextGlyph(const TRect& face, TRect& text_rect, TRect& glyph_rect);

  DECLARE_RESPONSE_TABLE(TGlyphButton);

 protected:
  SIZE CellSize(HBITMAP cell) const;
  void Set(uint bits) { state_ |= bits & kKept; }
  void Clear(uint bits) { state_ &= ~(bits & kKept); }
  bool IsSet(uint bits) const { return (GetButtonState() & bits) != 0; }

 private:
  static constexpr uint kKept = biPushed | biFocus | biDefault | biDisabled;
  uint state_ = 0;
  HBITMAP cells_[3] = {nullptr, nullptr, nullptr};
  TLayoutStyle layout_ = lsH_GST;
};

}  // namespace owl
