// control_paint.h — the simple look of the built-in controls (internal to the stand-in). Each
// call paints the control's whole client area into `dc`.
#pragma once
#include <string>
#include <vector>

#include "platform/win/user/window_impl.h"

namespace sw::impl {

void PaintButton(HWND hwnd, HDC dc, WPARAM check, bool pushed, bool focused, HANDLE image);
void PaintStatic(HWND hwnd, HDC dc, HANDLE icon, HANDLE bitmap);
void PaintEdit(HWND hwnd, HDC dc);
// field_height > 0: the selection field takes only the top field_height pixels (the rest of the
// window is the drop-down's, painted by the caller when the list is open).
void PaintComboBox(HWND hwnd, HDC dc, int field_height = 0);
// The track (COLOR_SCROLLBAR), an arrow button at each end (as high or wide as the bar) and,
// while enabled with more range than page, the thumb at the position.
void PaintScrollBar(HWND hwnd, HDC dc);
void PaintListItems(HWND hwnd, HDC dc, const std::vector<std::u16string>& texts, int top,
                    int item_height, const std::vector<bool>& selected);

}  // namespace sw::impl
