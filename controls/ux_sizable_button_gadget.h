// ux_sizable_button_gadget.h — UxSizableButtonGadget: an OWL button text gadget whose glyph is a
// GDI+ image (an SVG resource rendered for the window's DPI, else a PNG or bitmap resource),
// drawn with the visual styles when a theme is open, with hot, pressed, checked, disabled and
// flashing looks; and UxSizableButtonGadgetEnabler, the command enabler it asks with.
//
// Sizes are given in 96-DPI pixels and scaled by the gadget window's DPI / 96 (GetWindowDpi),
// lround per axis; the glyph-text gap is 2 such pixels. An SVG glyph (a positive requested glyph
// size) is rendered again when the window's DPI changes; a PNG or bitmap glyph keeps its pixels
// and its own size.
//
// Layout of text and glyph by the layout style: 0 text at the left, the glyph in the rest to its
// right after the gap; 1 text at the top, the glyph below after the gap; 2 the glyph at the left
// (its scaled width), text to its right after the gap; 3 text at the bottom, the glyph above
// after the gap. A gadget showing only one of them gives it the whole inner rectangle. The glyph
// is drawn at its own pixel size centred in its rectangle, cut to the gadget inset by 1 pixel.
//
// Painting is double-buffered: what is under the gadget is copied into a bitmap of its size, the
// face (themed: parent background, BUTTON part 1 in state 4 disabled / 3 pressed or down / 2 hot /
// 1 normal, then inset by 2 pixels a translucent blue 0x14007ED2 for a pressed enabled gadget or
// the flash colour; else the OWL button face), the text and the glyph are drawn into it and it is
// copied back. The flash colour is ARGB (trunc(sin(t × 1.2π / 1000) × 128 + 128) << 24) +
// 0x00C8F0FF, t = the system time's seconds × 1000 + milliseconds: a pulse of 5/3 s.
//
// The gadget is also a window-less timer: OnTimer repaints it at once (the owner's flash clock:
// set the flash state to 3 and Start(0.1); to stop, Stop() and Invalidate()).
// User-interface thread only.
#pragma once
#include <memory>
#include <string>

#include "controls/low_priority_timer.h"
#include "platform/images/gdiplus.h"
#include "platform/owl/gadgets.h"
#include "platform/theme/uxtheme.h"

class UxSizableButtonGadget;

// The enabler a UxSizableButtonGadget passes through OWL's command-enable message (0x7FFF):
// Enable(b) enables the gadget; SetText(text) sets a text-showing gadget's text unless it ignores
// enabler texts (invalidating it when the text changed); SetCheck(state) sets the button state
// (checked: down, indeterminate, else up) unless it ignores enabler checks.
class UxSizableButtonGadgetEnabler : public owl::TButtonGadgetEnabler {
 public:
  UxSizableButtonGadgetEnabler(HWND receiver, UxSizableButtonGadget& gadget);
  UxSizableButtonGadget& GetGadget() const { return gadget_; }

 private:
  UxSizableButtonGadget& gadget_;
};

class UxSizableButtonGadget : public owl::TButtonTextGadget, public Qor::LowPriorityTimer {
 public:
  // Mouse state bits.
  static constexpr unsigned kPressed = 0x1, kHot = 0x2, kPaintedDisabled = 0x8;

  // glyphSize: the requested glyph size in 96-DPI pixels; positive in both directions renders
  // the glyph from the SVG resource glyphResource, otherwise the PNG (else bitmap) resource of
  // that id is used at its own size. alternateResource (0: none) is the glyph shown while the
  // button is down. Starts GDI+ for the process; opens the "BUTTON" theme for the application's
  // main window when visual styles are possible and the main window exists.
  UxSizableButtonGadget(int id, int glyphResource, TStyle style, TType type, bool enabled,
                        TState state, SIZE glyphSize, int alternateResource = 0);
  // A glyph-only gadget: always enabled and up.
  UxSizableButtonGadget(int glyphResource, int id, TType type, SIZE glyphSize,
                        int alternateResource = 0);
  ~UxSizableButtonGadget() override;

  // OWL gadget operations.
  void GetDesiredSize(owl::TSize& size) override;
  void CommandEnable() override;
  // Closes the theme and, when the application is themed and themes are active, opens it again
  // for the gadget window (theme changes arrive as WM_SYSCOLORCHANGE).
  void SysColorChange() override;
  void Created() override;
  void Paint(owl::TDC& dc) override;
  void PaintBorder(owl::TDC& dc) override;
  void MouseEnter(owl::uint mod_keys, const owl::TPoint& point) override;
  void MouseLeave(owl::uint mod_keys, const owl::TPoint& point) override;
  void LButtonDown(owl::uint mod_keys, const owl::TPoint& point) override;
  void LButtonUp(owl::uint mod_keys, const owl::TPoint& point) override;

  // which 0: the normal glyph (taken over; no longer an SVG rendering; a size with a part below 1
  // takes the image's own size), which 1: the alternate glyph. A changed glyph size lays the
  // window out again; otherwise the gadget is repainted at once when its window is visible.
  virtual void SetGlyph(int which, Gdiplus::Bitmap* image, SIZE size);
  virtual const char16_t* GetTypeName() const { return u"UxSizableButtonGadget"; }
  // The glyph size scaled for the window's DPI; 0 x 0 without a glyph image.
  virtual SIZE GetGlyphDesiredSize();
  // Loads the glyphs that are missing and renders the SVG ones again when the DPI scale changed.
  virtual void UpdateGlyphSize();
  virtual void PaintThemedFace(owl::TDC& dc, const owl::TRect& rect);

  // Extra room in 96-DPI pixels added (scaled) to the desired size.
  void SetExtraSize(SIZE extra) { extra_ = extra; }
  // 0 off; any of bits 0x3 flashes.
  void SetFlashState(int state) { flashState_ = state; }
  int GetFlashState() const { return flashState_; }
  unsigned GetMouseState() const { return mouseState_; }
  HTHEME GetTheme() const { return theme_; }
  // The gadget's own font (not owned); null: the window's.
  void SetFont(HFONT font) { font_ = font; }
  bool IsGlyphOnly() const { return glyphOnly_; }
  Gdiplus::Bitmap* GetGlyphImage(int which) const { return glyphs_[which].image.get(); }
  bool GlyphFromSvg(int which) const { return glyphs_[which].fromSvg; }
  SIZE GetCurrentGlyphSize() const { return current_; }
  // The text and glyph rectangles of the current bounds.
  void GetTextGlyphRects(owl::TRect& text, owl::TRect& glyph);

  void OnTimer() override;

  // The flash colour at t milliseconds into the current minute.
  static Gdiplus::ARGB FlashColour(int t);

 protected:
  void LayoutTextGlyph(const owl::TRect& face, owl::TRect& text_rect,
                       owl::TRect& glyph_rect) override;
  void PaintText(owl::TDC& dc, owl::TRect& rect, const std::u16string& text) override;
  void PaintGlyph(owl::TDC& dc, const owl::TRect& rect) override;
  // Face, text and glyph straight into dc, in gadget-window coordinates (Paint buffers this).
  virtual void PaintUnbuffered(owl::TDC& dc);
  // The themed face; the pressed fill or, withFlash, the flash fill inset by 2 pixels.
  void DrawThemedFace(owl::TDC& dc, const owl::TRect& rect, bool withFlash);
  HWND WindowHandle() const;
  // (x, y) scale of the gadget window's DPI.
  std::pair<double, double> DpiScale() const;
  SIZE TextSize();
  HFONT TextFont() const;
  bool IsDown() const { return GetButtonState() == TState::Down; }

  unsigned mouseState_ = 0;

 private:
  struct Glyph {
    std::unique_ptr<Gdiplus::Bitmap> image;
    int resource = 0;
    bool fromSvg = false;
    double scaleX = 0.0, scaleY = 0.0;
  };
  // True when the glyph was (re)loaded.
  bool LoadGlyph(Glyph& glyph, double sx, double sy);
  void OpenTheme(HWND window);
  void CloseTheme();

  HTHEME theme_ = nullptr;
  int themeClass_ = 1;  // 1: "BUTTON", else "TOOLBAR"
  Glyph glyphs_[2];
  SIZE requested_{0, 0};
  SIZE current_{0, 0};
  SIZE extra_{0, 0};
  int flashState_ = 0;
  HFONT font_ = nullptr;
  bool glyphOnly_ = false;
};
