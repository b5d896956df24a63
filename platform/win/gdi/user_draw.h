// user_draw.h — the window manager's drawing calls that paint through GDI: rectangle fills and
// frames, edges and frame controls, formatted text, icons, and the system colour table.
//
// These calls take logical coordinates of the DC like the GDI calls do and record one marker entry
// ("DrawText", "DrawEdge", …) in the display list before the primitives they draw.
#pragma once
#include "platform/win/gdi/wingdi.h"

// ---- DrawText ----------------------------------------------------------------------------------
enum : UINT {
  DT_TOP = 0x0,
  DT_LEFT = 0x0,
  DT_CENTER = 0x1,
  DT_RIGHT = 0x2,
  DT_VCENTER = 0x4,
  DT_BOTTOM = 0x8,
  DT_WORDBREAK = 0x10,
  DT_SINGLELINE = 0x20,
  DT_EXPANDTABS = 0x40,
  DT_TABSTOP = 0x80,
  DT_NOCLIP = 0x100,
  DT_EXTERNALLEADING = 0x200,
  DT_CALCRECT = 0x400,
  DT_NOPREFIX = 0x800,
  DT_INTERNAL = 0x1000,
  DT_EDITCONTROL = 0x2000,
  DT_PATH_ELLIPSIS = 0x4000,
  DT_END_ELLIPSIS = 0x8000,
  DT_MODIFYSTRING = 0x10000,
  DT_RTLREADING = 0x20000,
  DT_WORD_ELLIPSIS = 0x40000,
  DT_NOFULLWIDTHCHARBREAK = 0x80000,
  DT_HIDEPREFIX = 0x100000,
  DT_PREFIXONLY = 0x200000
};
// Lays out and draws `text` (count -1: NUL-terminated) in `rect` with the selected font.
// Returns the height of the text drawn (logical units), 0 on failure. With DT_CALCRECT nothing is
// drawn and `rect` receives the extent (right and bottom adjusted). '&' marks the next character
// as a mnemonic (underlined; "&&" is one '&') unless DT_NOPREFIX. Tabs expand to 8 average
// character widths with DT_EXPANDTABS. With DT_SINGLELINE, DT_VCENTER/DT_BOTTOM place the line
// vertically; DT_END_ELLIPSIS ends a line that does not fit with "..." (and with DT_MODIFYSTRING
// writes the shortened text back into `text`).
int DrawTextW(HDC hdc, LPCWSTR text, int count, RECT* rect, UINT format);
#define DrawText DrawTextW

// ---- Rectangles, edges, frame controls ---------------------------------------------------------
// `brush` may also be a system colour index + 1 cast to HBRUSH, as the platform allows.
int FillRect(HDC hdc, const RECT* r, HBRUSH brush);
int FrameRect(HDC hdc, const RECT* r, HBRUSH brush);
BOOL InvertRect(HDC hdc, const RECT* r);
BOOL DrawFocusRect(HDC hdc, const RECT* r);  // dotted XOR frame (every other pixel)

enum : UINT {
  BDR_RAISEDOUTER = 0x1,
  BDR_SUNKENOUTER = 0x2,
  BDR_RAISEDINNER = 0x4,
  BDR_SUNKENINNER = 0x8,
  BDR_OUTER = 0x3,
  BDR_INNER = 0xC,
  EDGE_RAISED = 0x5,
  EDGE_SUNKEN = 0xA,
  EDGE_ETCHED = 0x6,
  EDGE_BUMP = 0x9
};
enum : UINT {
  BF_LEFT = 0x1,
  BF_TOP = 0x2,
  BF_RIGHT = 0x4,
  BF_BOTTOM = 0x8,
  BF_TOPLEFT = 0x3,
  BF_BOTTOMRIGHT = 0xC,
  BF_RECT = 0xF,
  BF_DIAGONAL = 0x10,
  BF_MIDDLE = 0x800,
  BF_SOFT = 0x1000,
  BF_ADJUST = 0x2000,
  BF_FLAT = 0x4000,
  BF_MONO = 0x8000
};
BOOL DrawEdge(HDC hdc, RECT* r, UINT edge, UINT flags);

enum : UINT { DFC_CAPTION = 1, DFC_MENU = 2, DFC_SCROLL = 3, DFC_BUTTON = 4, DFC_POPUPMENU = 5 };
enum : UINT {
  DFCS_CAPTIONCLOSE = 0x0,
  DFCS_CAPTIONMIN = 0x1,
  DFCS_CAPTIONMAX = 0x2,
  DFCS_CAPTIONRESTORE = 0x3,
  DFCS_CAPTIONHELP = 0x4,
  DFCS_MENUARROW = 0x0,
  DFCS_MENUCHECK = 0x1,
  DFCS_MENUBULLET = 0x2,
  DFCS_SCROLLUP = 0x0,
  DFCS_SCROLLDOWN = 0x1,
  DFCS_SCROLLLEFT = 0x2,
  DFCS_SCROLLRIGHT = 0x3,
  DFCS_SCROLLCOMBOBOX = 0x5,
  DFCS_SCROLLSIZEGRIP = 0x8,
  DFCS_SCROLLSIZEGRIPRIGHT = 0x10,
  DFCS_BUTTONCHECK = 0x0,
  DFCS_BUTTONRADIOIMAGE = 0x1,
  DFCS_BUTTONRADIOMASK = 0x2,
  DFCS_BUTTONRADIO = 0x4,
  DFCS_BUTTON3STATE = 0x8,
  DFCS_BUTTONPUSH = 0x10,
  DFCS_INACTIVE = 0x100,
  DFCS_PUSHED = 0x200,
  DFCS_CHECKED = 0x400,
  DFCS_TRANSPARENT = 0x800,
  DFCS_HOT = 0x1000,
  DFCS_ADJUSTRECT = 0x2000,
  DFCS_FLAT = 0x4000,
  DFCS_MONO = 0x8000
};
// Draws a simple look of the frame control (a bordered face with a glyph: a cross for the caption
// close button, diagonal ridges for the size grip, arrows for scroll buttons, a box and tick for
// check buttons). FALSE for an unknown type.
BOOL DrawFrameControl(HDC hdc, RECT* r, UINT type, UINT state);

// ---- Icons and cursors -------------------------------------------------------------------------
struct ICONINFO {
  BOOL fIcon;
  DWORD xHotspot;
  DWORD yHotspot;
  HBITMAP hbmMask;   // monochrome AND mask (for an icon without colour: twice the height)
  HBITMAP hbmColor;  // 32 bpp colour, may carry per-pixel alpha; nullptr for monochrome icons
};
enum : UINT {
  DI_MASK = 0x1,
  DI_IMAGE = 0x2,
  DI_NORMAL = 0x3,
  DI_COMPAT = 0x4,
  DI_DEFAULTSIZE = 0x8
};
HICON CreateIconIndirect(const ICONINFO* info);  // the bitmaps are copied
BOOL GetIconInfo(HICON icon, ICONINFO* info);    // new bitmaps the caller deletes
HICON CopyIcon(HICON icon);
BOOL DestroyIcon(HICON icon);
BOOL DestroyCursor(HCURSOR cursor);
// cx, cy 0: the icon's own size. Colour icons with alpha are blended; others are drawn through the
// mask (AND) and then the image (XOR). `flicker` brush and step are ignored.
BOOL DrawIconEx(HDC hdc, int x, int y, HICON icon, int cx, int cy, UINT step, HBRUSH flicker,
                UINT flags);
BOOL DrawIcon(HDC hdc, int x, int y, HICON icon);

// ---- Drawing in a state (normal, disabled) ---------------------------------------------------
using DRAWSTATEPROC = BOOL (*)(HDC hdc, LPARAM data, WPARAM wdata, int cx, int cy);
enum : UINT {
  DST_COMPLEX = 0x0,
  DST_TEXT = 0x1,
  DST_PREFIXTEXT = 0x2,
  DST_ICON = 0x3,
  DST_BITMAP = 0x4,
  DSS_NORMAL = 0x0,
  DSS_UNION = 0x10,
  DSS_DISABLED = 0x20,
  DSS_MONO = 0x80,
  DSS_HIDEPREFIX = 0x200,
  DSS_PREFIXONLY = 0x400,
  DSS_RIGHT = 0x8000
};
// Draws text (lData = LPCWSTR, wData = length or 0 for NUL-terminated), an icon (lData = HICON)
// or a bitmap (lData = HBITMAP) at (x, y). DSS_DISABLED embosses: the picture first in the
// highlight colour (COLOR_3DHILIGHT) one pixel right and down, then in the shadow colour
// (COLOR_3DSHADOW) in place; text keeps the DC's text colour otherwise. DSS_MONO draws the shape
// in the brush's colour. DST_COMPLEX calls `proc` with the DC. cx, cy 0 take the picture's size.
BOOL DrawStateW(HDC hdc, HBRUSH brush, DRAWSTATEPROC proc, LPARAM lData, WPARAM wData, int x, int y,
                int cx, int cy, UINT flags);
#define DrawState DrawStateW

// ---- System colours ----------------------------------------------------------------------------
enum : int {
  COLOR_SCROLLBAR = 0,
  COLOR_BACKGROUND = 1,
  COLOR_DESKTOP = 1,
  COLOR_ACTIVECAPTION = 2,
  COLOR_INACTIVECAPTION = 3,
  COLOR_MENU = 4,
  COLOR_WINDOW = 5,
  COLOR_WINDOWFRAME = 6,
  COLOR_MENUTEXT = 7,
  COLOR_WINDOWTEXT = 8,
  COLOR_CAPTIONTEXT = 9,
  COLOR_ACTIVEBORDER = 10,
  COLOR_INACTIVEBORDER = 11,
  COLOR_APPWORKSPACE = 12,
  COLOR_HIGHLIGHT = 13,
  COLOR_HIGHLIGHTTEXT = 14,
  COLOR_BTNFACE = 15,
  COLOR_3DFACE = 15,
  COLOR_BTNSHADOW = 16,
  COLOR_3DSHADOW = 16,
  COLOR_GRAYTEXT = 17,
  COLOR_BTNTEXT = 18,
  COLOR_INACTIVECAPTIONTEXT = 19,
  COLOR_BTNHIGHLIGHT = 20,
  COLOR_BTNHILIGHT = 20,
  COLOR_3DHIGHLIGHT = 20,
  COLOR_3DHILIGHT = 20,
  COLOR_3DDKSHADOW = 21,
  COLOR_3DLIGHT = 22,
  COLOR_INFOTEXT = 23,
  COLOR_INFOBK = 24,
  COLOR_HOTLIGHT = 26,
  COLOR_GRADIENTACTIVECAPTION = 27,
  COLOR_GRADIENTINACTIVECAPTION = 28,
  COLOR_MENUHILIGHT = 29,
  COLOR_MENUBAR = 30
};
// The fixed table of the platform's default colours; 0 for an index outside it.
DWORD GetSysColor(int index);
// A stock solid brush of the colour (never deleted; follows overrides). nullptr outside the table.
HBRUSH GetSysColorBrush(int index);
BOOL SetSysColors(int count, const INT* indices, const COLORREF* colors);
