// dialog_separator.cpp — QorControls::DialogSeparator.
#include "controls/dialog_separator.h"

#include "platform/owl/dc.h"
#include "platform/owl/gdi_objects.h"
#include "platform/theme/uxtheme.h"

namespace QorControls {

DEFINE_RESPONSE_TABLE1(DialogSeparator, owl::TStatic)
EV_WM_PAINT, EV_WM_ERASEBKGND, END_RESPONSE_TABLE;

// A static without SS_NOTIFY answers hit tests as transparent, so mouse messages would go to the
// parent instead of this window.
void DialogSeparator::SetupWindow() {
  owl::TStatic::SetupWindow();
  SetWindowLongPtrW(HWindow, GWL_STYLE, GetWindowLongPtrW(HWindow, GWL_STYLE) | SS_NOTIFY);
}

bool DialogSeparator::EvEraseBkgnd(HDC) { return true; }  // transparent over the dialog

// The paint DC is made even when there is no caption, because constructing it validates the update
// region; otherwise WM_PAINT would keep coming.
void DialogSeparator::EvPaint() {
  owl::TPaintDC dc(HWindow);
  HTHEME theme = ::OpenThemeData(HWindow, u"BUTTON");
  COLORREF text = RGB(0, 0, 0);
  if (theme == nullptr ||
      FAILED(::GetThemeColor(theme, BP_GROUPBOX, 1, TMT_TEXTCOLOR, &text)))
    text = RGB(0, 0, 0);
  const std::u16string caption = GetWindowText();
  if (!caption.empty()) {
    // The caption's width in the control's own font (the default GUI font without one).
    owl::TDefaultGUIFont guiFont;
    HFONT own = GetWindowFont();
    HGDIOBJ old = dc.SelectObject(own ? own : static_cast<HFONT>(guiFont));
    SIZE extent{0, 0};
    ::GetTextExtentPoint32W(dc, caption.c_str(), static_cast<int>(caption.size()), &extent);
    dc.SelectObject(guiFont);
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(text);
    dc.TextOut(0, 0, caption);

    COLORREF line = kPlainLine;
    // The border colour is tried first and the hint colour only if that fails; the plain grey is
    // set again when both fail.
    if (theme == nullptr ||
        (FAILED(::GetThemeColor(theme, BP_GROUPBOX, 1, TMT_BORDERCOLOR, &line)) &&
         FAILED(::GetThemeColor(theme, BP_GROUPBOX, 1, TMT_BORDERCOLORHINT, &line))))
      line = kPlainLine;
    const owl::TRect client = GetClientRect();
    const int y = client.Height() / 2 + 1;
    owl::TPen pen(line);
    HGDIOBJ oldPen = dc.SelectObject(pen);
    // With a caption 40 px wide and a control 16 px high, the line starts at x = 45 and y = 9.
    // LineTo leaves out its end point, so the last pixel drawn is at Width() - 1.
    dc.MoveTo(extent.cx + kGap, y);
    dc.LineTo(client.Width(), y);
    // Pen and font are deselected before their wrapper objects go out of scope, since a GDI object
    // must not be deleted while a DC holds it.
    dc.SelectObject(oldPen);
    dc.SelectObject(old);
  }
  if (theme != nullptr) ::CloseThemeData(theme);
}

}  // namespace QorControls
