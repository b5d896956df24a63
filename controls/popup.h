// popup.h — Qor::Popup, the plain yellow tip window: a disabled, bordered popup that shows a
// word-wrapped text near a screen point and stays on the work area of its monitor. The error icon
// and the glyph button show one while the mouse rests on them and delete it again.
//
// The text is measured in the popup's font (OWL's gadget-window font) within 300 pixels:
// width = text width + 5, height = text height + 2; the window starts at the point + (2, 2). At
// setup it moves left to end 10 pixels before the work area's right edge when it would cross it,
// and above the point (height + 3 pixels up) when it would cross the work area's bottom. It is
// created hidden and shown without activation only while the host application is visible
// (IsApplicationVisible). The popup is a child object of `parent` (OWL deletes it with the
// parent unless its user deletes it first). User-interface thread only.
#pragma once
#include <memory>
#include <string>

#include "platform/owl/gdi_objects.h"
#include "platform/owl/window.h"

namespace Qor {

class Popup : public owl::TWindow {
 public:
  static constexpr int kWrapWidth = 300;      // px, the widest text line
  static constexpr int kRightMargin = 10;     // px kept free before the work area's right edge
  static constexpr COLORREF kBackground = RGB(255, 255, 225);

  // Creates the window at once (see above). `parent` owns the window (the popup is a top-level
  // window owned by the parent's window); the caller deletes the object.
  Popup(owl::TWindow* parent, POINT screenPoint, const std::u16string& text);
  ~Popup() override;

  // Creates the window if needed and shows it when the application is visible.
  bool Create() override;
  void SetupWindow() override;
  void Paint(owl::TDC& dc, bool erase, owl::TRect& rect) override;
  bool EvEraseBkgnd(HDC dc) override;
  LPCWSTR GetClassName() override { return u"QorPopup"; }

  const std::u16string& Text() const { return text_; }
  POINT Position() const { return position_; }

  DECLARE_RESPONSE_TABLE(Popup);

 private:
  std::u16string text_;
  std::unique_ptr<owl::TFont> font_;
  POINT position_;
};

}  // namespace Qor
