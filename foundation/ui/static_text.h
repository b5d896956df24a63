// static_text.h — StaticText, a one-line text window: callers write into its stream and the window
// paints the current text with one opaque text output over its client area.
//
// Defaults: child and visible (not a group start) at 0,0 with width 0 and height 20 (the OWL
// attributes, which the alignment offsets read); text in the button-text colour on the button-face
// colour (white on black when inverted); the font shared by all StaticText windows (the default
// GUI font, created by the first one) unless an own font is set. Alignment codes are Win32
// text-alignment flags; 6 centres on either axis: horizontally the text is drawn at half the
// window's width with TA_CENTER, vertically at (height - font height) / 2 (and, unless also centred
// horizontally, the 6 bits are then taken out of the flags).
#pragma once
#include <string_view>

#include "foundation/string_streams.h"
#include "platform/owl/window.h"

class StaticText : public owl::TWindow {
  DECLARE_RESPONSE_TABLE(StaticText);

 public:
  explicit StaticText(owl::TWindow* parent);
  ~StaticText() override;

  // What the window shows.
  Qor::OStringStream& Stream() { return stream_; }
  Qor::String Text() { return stream_.GetString(); }
  // Replaces what the window shows (the stream is rewound, so later writes append to `text`) and
  // invalidates the window with erasing when it exists.
  void SetText(std::u16string_view text);

  COLORREF textColour;
  COLORREF backgroundColour;
  bool inverted = false;
  UINT horizontalAlign = 0;  // TA_LEFT
  UINT verticalAlign = 0;    // TA_TOP
  POINT origin{0, 0};

  // Takes ownership of the font (deleted with the window); null returns to the shared font.
  void SetOwnFont(HFONT font);
  HFONT Font() const;
  UINT AlignFlags() const { return alignFlags_; }
  POINT Offsets() const { return offsets_; }

  void EvSize(uint sizeType, const owl::TSize& size) override;
  void Paint(owl::TDC& dc, bool erase, owl::TRect& rect) override;

 private:
  Qor::OStringStream stream_;
  HFONT ownFont_ = nullptr;
  UINT alignFlags_ = 0;
  POINT offsets_{0, 0};
  int charWidth_ = 0;
  int charHeight_ = 0;
};
