// image_list.h — image lists: equally sized images (from bitmaps with a mask or a mask colour, or
// from icons) drawn by index.
//
// Images are kept as premultiplied ARGB: masked-out pixels (mask bit 1, or the mask colour) are
// transparent. ImageList_Draw blends the image over the DC (ILD_TRANSPARENT or background
// CLR_NONE) or over the list's background colour. Invalid lists or indices fail (-1 / FALSE).
#pragma once
#include "platform/win/gdi/gdi.h"

inline constexpr UINT ILC_MASK = 0x0001, ILC_COLOR = 0x0000, ILC_COLOR4 = 0x0004,
                      ILC_COLOR8 = 0x0008, ILC_COLOR16 = 0x0010, ILC_COLOR24 = 0x0018,
                      ILC_COLOR32 = 0x0020;
inline constexpr UINT ILD_NORMAL = 0x0000, ILD_TRANSPARENT = 0x0001;
inline constexpr COLORREF CLR_NONE = 0xFFFFFFFF, CLR_DEFAULT = 0xFF000000;

HIMAGELIST ImageList_Create(int cx, int cy, UINT flags, int initial, int grow);
BOOL ImageList_Destroy(HIMAGELIST list);
int ImageList_Add(HIMAGELIST list, HBITMAP image, HBITMAP mask);  // first new index or -1
int ImageList_AddMasked(HIMAGELIST list, HBITMAP image, COLORREF mask);
int ImageList_ReplaceIcon(HIMAGELIST list, int index, HICON icon);  // index -1 appends
inline int ImageList_AddIcon(HIMAGELIST list, HICON icon) {
  return ImageList_ReplaceIcon(list, -1, icon);
}
COLORREF ImageList_SetBkColor(HIMAGELIST list, COLORREF color);  // previous, CLR_NONE on failure
COLORREF ImageList_GetBkColor(HIMAGELIST list);
int ImageList_GetImageCount(HIMAGELIST list);
BOOL ImageList_GetIconSize(HIMAGELIST list, int* cx, int* cy);
BOOL ImageList_Draw(HIMAGELIST list, int index, HDC hdc, int x, int y, UINT style);
