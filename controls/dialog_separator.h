// dialog_separator.h — QorControls::DialogSeparator, a dialog static drawn as its caption followed
// by a horizontal line: the caption at (0, 0) in the default GUI font, the one-pixel line from
// (w + 5, h / 2 + 1) to the control's right edge, w being the caption's width in the control's
// own font and h the control's height. Colours: the visual style's group box (part 4, state 1)
// text colour (3803) and border colour (3801, else 3822); without styles black text and an
// RGB(204, 204, 204) line. A separator without text draws nothing. User-interface thread only.
#pragma once
#include "platform/owl/controls.h"

namespace QorControls {

class DialogSeparator : public owl::TStatic {
 public:
  static constexpr int kGap = 5;  // px between the caption and the line
  static constexpr COLORREF kPlainLine = RGB(204, 204, 204);

  // Binds the parent dialog's control `resourceId`.
  DialogSeparator(owl::TWindow* parent, int resourceId) : owl::TStatic(parent, resourceId) {}

  void SetupWindow() override;
  void EvPaint() override;
  bool EvEraseBkgnd(HDC dc) override;

  DECLARE_RESPONSE_TABLE(DialogSeparator);
};

}  // namespace QorControls
