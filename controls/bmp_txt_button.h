// bmp_txt_button.h — QorControls::TBmpTxtButton, the push button with a glyph and a caption that
// the module's dialogs and views use as their Help button (glyph: bitmap 1002).
//
// It paints itself in the visual style of push buttons (theme class "BUTTON", part 1, states:
// disabled 4, pressed 3, hot 2, default 5, normal 1) or, without styles, in OWL's plain look (a
// raised or sunken border, the face in COLOR_3DFACE, the content one pixel down and right while
// pressed). The caption is drawn without its ampersands. A disabled glyph is drawn as a tinted
// grey (see DisabledGlyphMatrix); opaque light grey RGB(192, 192, 192) of a glyph without alpha
// is left out. The mouse makes it hot (themed: the hot look); a left click released inside sends
// WM_COMMAND (BN_CLICKED, id, window) to the parent. With a tip text a Qor::Popup shows the tip
// 500 ms after the mouse comes to rest and removes it after 5 s; a click suppresses it until the
// mouse leaves. User-interface thread only.
#pragma once
#include <array>
#include <memory>
#include <string>

#include "controls/popup.h"
#include "platform/owl/glyph_button.h"
#include "platform/theme/uxtheme.h"

namespace QorControls {

class TBmpTxtButton : public owl::TGlyphButton {
 public:
  static constexpr UINT_PTR kTipTimer = 1;
  static constexpr int kTipTickMs = 500;
  static constexpr int kDefaultTipDurationMs = 5000;
  static constexpr POINT kTipOffset{-3, 19};

  // A new button at (0, 0), 0 x 0 (its owner places it), not default.
  TBmpTxtButton(owl::TWindow* parent, int id, LPCWSTR caption, LPCWSTR tipText = u"");
  // Binds the parent dialog's control `resourceId`.
  static TBmpTxtButton* TBmpTxtButtonFromResource(owl::TWindow* parent, int resourceId,
                                                  LPCWSTR tipText = u"");
  ~TBmpTxtButton() override;

  // The up glyph: bitmap resource `id` of the button's module (this library's when it has none),
  // its light-grey face colour mapped to COLOR_3DFACE; the button owns it. Repaints.
  void SetGlyphResource(int id);

  void SetupWindow() override;
  void CleanupWindow() override;

  // Painting steps.
  void PaintButton(owl::TDC& dc) override;
  void PaintFrame(owl::TDC& dc, owl::TRect& rect) override;
  void PaintDefaultRect(owl::TDC& dc, owl::TRect& rect) override;
  void PaintFace(owl::TDC& dc, const owl::TRect& rect) override;
  void PaintFocusRect(owl::TDC& dc, const owl::TRect& face) override;
  virtual void PaintThemedButton(owl::TDC& dc);
  virtual void PaintPlainFace(owl::TDC& dc, const owl::TRect& face);
  virtual void PaintThemedFace(owl::TDC& dc, const owl::TRect& face);

  void EvMouseMove(owl::uint modKeys, const owl::TPoint& point) override;
  void EvLButtonDown(owl::uint modKeys, const owl::TPoint& point) override;
  void EvLButtonUp(owl::uint modKeys, const owl::TPoint& point) override;
  void EvLButtonDblClk(owl::uint modKeys, const owl::TPoint& point) override;
  void EvRButtonDown(owl::uint modKeys, const owl::TPoint& point) override;
  void EvMButtonDown(owl::uint modKeys, const owl::TPoint& point) override;
  void EvKeyDown(owl::uint key, owl::uint repeatCount, owl::uint flags) override;
  void EvKeyUp(owl::uint key, owl::uint repeatCount, owl::uint flags) override;
  void EvMouseLeave() override;
  void EvTimer(owl::uint timerId) override;
  void EvKillFocus(HWND gets) override;
  void EvEnable(bool enabled) override;
  LRESULT EvCancelMode(WPARAM, LPARAM);
  LRESULT EvThemeChanged(WPARAM, LPARAM);

  bool IsThemed() const { return !notThemed_; }
  bool IsHot() const { return hot_; }
  const Qor::Popup* TipPopup() const { return tip_.get(); }
  void SetTipText(const std::u16string& text) { tipText_ = text; }
  int tipDurationMs = kDefaultTipDurationMs;

  DECLARE_RESPONSE_TABLE(TBmpTxtButton);

 private:
  struct FromResourceTag {};
  TBmpTxtButton(owl::TWindow* parent, int resourceId, LPCWSTR tipText, FromResourceTag);
  void OpenTheme();
  void CloseTheme();
  void Enter();
  void Leave();
  void RemoveTip(bool clearShown);
  // Text and glyph of the face; `themed` skips the fill and the press offset.
  void PaintContent(owl::TDC& dc, const owl::TRect& face, bool themed);
  void DrawGlyph(owl::TDC& dc, HBITMAP cell, const owl::TRect& where, bool disabled);

  HTHEME theme_ = nullptr;
  bool notThemed_ = true;
  bool hot_ = false;
  bool clicked_ = false;
  bool keyboardCue_ = false;
  bool tracking_ = false;
  std::u16string themeClass_ = u"BUTTON";
  std::u16string tipText_;
  std::unique_ptr<Qor::Popup> tip_;
  bool tipShown_ = false;
  int tipMs_ = 0;
  [[maybe_unused]] int toggleMode_ = 0;   // not read
  [[maybe_unused]] int toggleState_ = 0;  // not read
  bool parentColour_ = false;
  HBITMAP ownedGlyph_ = nullptr;
};

// The 5 x 5 colour matrix (rows R, G, B, A, 1; columns R', G', B', A', 1) that turns a glyph pixel
// into the disabled tint: with S = R + G + B, R' = a S + 0.4, G' = b S + 0.4, B' = c S + 0.4,
// alpha kept; a = 0.4 cos(t) cos(pi/4), b = 0.4 cos(t) sin(pi/4), c = 0.4 sin(t) with
// t = 0.6632251157578453, computed in double and stored as float.
std::array<std::array<float, 5>, 5> DisabledGlyphMatrix();

// The caption as drawn: every '&' removed.
std::u16string StripAmpersands(const std::u16string& caption);

}  // namespace QorControls
