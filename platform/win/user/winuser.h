// winuser.h — the window half of the Win32 stand-in: window classes and windows, messages,
// timers, input state, painting, scroll bars, menus, accelerators, dialogs, message boxes,
// monitors and system metrics. Every constant keeps its platform value.
//
// The stand-in is headless and single-threaded. SendMessage calls the window procedure at once
// (re-entrantly); PostMessage queues, and the queue is drained by sw::PumpUntilIdle() (see
// desktop.h). Time comes from a virtual clock (sw::clock::Advance). Rectangles of child windows
// are in their parent's client coordinates, those of top-level windows in screen coordinates.
// Windows have no non-client frame: the client area is the window rectangle less any scroll bar.
#pragma once
#include "platform/base/windef.h"

#define CALLBACK
#define WINAPI

using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);
using DLGPROC = INT_PTR (*)(HWND, UINT, WPARAM, LPARAM);
using TIMERPROC = void (*)(HWND, UINT, UINT_PTR, DWORD);
using HOOKPROC = LRESULT (*)(int, WPARAM, LPARAM);
using WNDENUMPROC = BOOL (*)(HWND, LPARAM);

// Packs a 16-bit class atom into a pointer-typed argument, so the ATOM from RegisterClassExW can
// go where a class name is expected. The result is a small number in pointer form, not a string:
// passing it to a string function would read from an invalid address.
inline LPCWSTR MAKEINTATOM(WORD atom) { return MAKEINTRESOURCEW(atom); }

// ---- Window messages -----------------------------------------------------------------------
inline constexpr UINT WM_NULL = 0x0000;
// WM_NCCREATE comes before WM_CREATE even though its number is higher. A window procedure that
// attaches its state in WM_NCCREATE must therefore already cope with messages that arrive before
// WM_CREATE.
inline constexpr UINT WM_CREATE = 0x0001;
inline constexpr UINT WM_DESTROY = 0x0002;
inline constexpr UINT WM_MOVE = 0x0003;
inline constexpr UINT WM_SIZE = 0x0005;
inline constexpr UINT WM_ACTIVATE = 0x0006;
inline constexpr UINT WM_SETFOCUS = 0x0007;
inline constexpr UINT WM_KILLFOCUS = 0x0008;
inline constexpr UINT WM_ENABLE = 0x000A;
inline constexpr UINT WM_SETREDRAW = 0x000B;
inline constexpr UINT WM_SETTEXT = 0x000C;
inline constexpr UINT WM_GETTEXT = 0x000D;
inline constexpr UINT WM_GETTEXTLENGTH = 0x000E;
inline constexpr UINT WM_PAINT = 0x000F;
// WM_CLOSE is a request that a window procedure may swallow, while WM_DESTROY reports a
// destruction already under way. Prompts to save belong in the first, cleanup in the second.
inline constexpr UINT WM_CLOSE = 0x0010;
inline constexpr UINT WM_QUIT = 0x0012;
inline constexpr UINT WM_ERASEBKGND = 0x0014;
inline constexpr UINT WM_SYSCOLORCHANGE = 0x0015;
inline constexpr UINT WM_SHOWWINDOW = 0x0018;
inline constexpr UINT WM_ACTIVATEAPP = 0x001C;
inline constexpr UINT WM_CANCELMODE = 0x001F;
inline constexpr UINT WM_SETCURSOR = 0x0020;
inline constexpr UINT WM_MOUSEACTIVATE = 0x0021;
inline constexpr UINT WM_GETMINMAXINFO = 0x0024;
inline constexpr UINT WM_DRAWITEM = 0x002B;
inline constexpr UINT WM_MEASUREITEM = 0x002C;
inline constexpr UINT WM_DELETEITEM = 0x002D;
inline constexpr UINT WM_SETFONT = 0x0030;
inline constexpr UINT WM_GETFONT = 0x0031;
inline constexpr UINT WM_WINDOWPOSCHANGING = 0x0046;
inline constexpr UINT WM_WINDOWPOSCHANGED = 0x0047;
inline constexpr UINT WM_NOTIFY = 0x004E;
inline constexpr UINT WM_CONTEXTMENU = 0x007B;
inline constexpr UINT WM_NCCREATE = 0x0081;
// The last message a window receives, after WM_DESTROY and after its children are gone. Per-window
// state kept in GWLP_USERDATA should be freed here; freeing it in WM_DESTROY leaves later messages
// with a dangling pointer.
inline constexpr UINT WM_NCDESTROY = 0x0082;
inline constexpr UINT WM_NCCALCSIZE = 0x0083;
inline constexpr UINT WM_NCHITTEST = 0x0084;
inline constexpr UINT WM_NCPAINT = 0x0085;
inline constexpr UINT WM_GETDLGCODE = 0x0087;
inline constexpr UINT WM_KEYDOWN = 0x0100;
inline constexpr UINT WM_KEYUP = 0x0101;
inline constexpr UINT WM_CHAR = 0x0102;
// The system-key messages sit 4 above their plain counterparts: WM_KEYDOWN 0x0100 + 4 = 0x0104,
// and WM_CHAR 0x0102 + 4 = 0x0106. A handler that watches just the plain codes misses keys pressed
// with Alt held, and F10.
inline constexpr UINT WM_SYSKEYDOWN = 0x0104;
inline constexpr UINT WM_SYSKEYUP = 0x0105;
inline constexpr UINT WM_SYSCHAR = 0x0106;
inline constexpr UINT WM_INITDIALOG = 0x0110;
inline constexpr UINT WM_COMMAND = 0x0111;
inline constexpr UINT WM_SYSCOMMAND = 0x0112;
inline constexpr UINT WM_TIMER = 0x0113;
inline constexpr UINT WM_HSCROLL = 0x0114;
inline constexpr UINT WM_VSCROLL = 0x0115;
inline constexpr UINT WM_INITMENU = 0x0116;
inline constexpr UINT WM_INITMENUPOPUP = 0x0117;
inline constexpr UINT WM_MENUSELECT = 0x011F;
inline constexpr UINT WM_UNINITMENUPOPUP = 0x0125;
// The six WM_CTLCOLOR codes run without a gap from 0x0133 to 0x0138, so a range test covers them.
// The handler's result is a brush handle returned as an LRESULT, and the brush must outlive the
// painting that uses it.
inline constexpr UINT WM_CTLCOLOREDIT = 0x0133;
inline constexpr UINT WM_CTLCOLORLISTBOX = 0x0134;
inline constexpr UINT WM_CTLCOLORBTN = 0x0135;
inline constexpr UINT WM_CTLCOLORDLG = 0x0136;
inline constexpr UINT WM_CTLCOLORSCROLLBAR = 0x0137;
inline constexpr UINT WM_CTLCOLORSTATIC = 0x0138;
inline constexpr UINT WM_MOUSEFIRST = 0x0200;
// Same value as WM_MOUSEFIRST, which names the lower end of a range. Using both as case labels in
// one switch does not compile.
inline constexpr UINT WM_MOUSEMOVE = 0x0200;
inline constexpr UINT WM_LBUTTONDOWN = 0x0201;
inline constexpr UINT WM_LBUTTONUP = 0x0202;
inline constexpr UINT WM_LBUTTONDBLCLK = 0x0203;
inline constexpr UINT WM_RBUTTONDOWN = 0x0204;
inline constexpr UINT WM_RBUTTONUP = 0x0205;
inline constexpr UINT WM_RBUTTONDBLCLK = 0x0206;
inline constexpr UINT WM_MBUTTONDOWN = 0x0207;
inline constexpr UINT WM_MBUTTONUP = 0x0208;
inline constexpr UINT WM_MBUTTONDBLCLK = 0x0209;
// Unlike the button and move messages, the wheel message carries screen coordinates in lparam, so
// they need ScreenToClient before being compared with client rectangles. The rotation is in the
// high word of wparam; see GET_WHEEL_DELTA_WPARAM.
inline constexpr UINT WM_MOUSEWHEEL = 0x020A;
// Upper end of the mouse range for PeekMessageW filters. With WM_MOUSEFIRST it spans 0x0200 to
// 0x020E, which takes in the wheel but leaves out WM_PARENTNOTIFY, WM_CAPTURECHANGED,
// WM_MOUSEHOVER and WM_MOUSELEAVE.
inline constexpr UINT WM_MOUSELAST = 0x020E;
inline constexpr UINT WM_PARENTNOTIFY = 0x0210;
inline constexpr UINT WM_ENTERIDLE = 0x0121;
inline constexpr UINT WM_CAPTURECHANGED = 0x0215;
inline constexpr UINT WM_MOUSEHOVER = 0x02A1;
inline constexpr UINT WM_MOUSELEAVE = 0x02A3;
inline constexpr UINT WM_PRINT = 0x0317;
inline constexpr UINT WM_PRINTCLIENT = 0x0318;
inline constexpr UINT WM_THEMECHANGED = 0x031A;
// Start of the range a window class may use for its own messages, so the same number means
// different things to different classes. The dialog messages DM_GETDEFID (0x0400) and DM_SETDEFID
// (0x0401) already occupy its first two values for dialogs.
inline constexpr UINT WM_USER = 0x0400;
inline constexpr UINT WM_APP = 0x8000;

// WM_SIZE types, WM_ACTIVATE states, WM_MOUSEACTIVATE results, hit-test codes.
inline constexpr UINT SIZE_RESTORED = 0;
inline constexpr UINT SIZE_MINIMIZED = 1;
inline constexpr UINT SIZE_MAXIMIZED = 2;
inline constexpr UINT WA_INACTIVE = 0;
inline constexpr UINT WA_ACTIVE = 1;
inline constexpr UINT WA_CLICKACTIVE = 2;
inline constexpr int MA_ACTIVATE = 1;
inline constexpr int MA_NOACTIVATE = 3;
// The negative value matters: a hit-test result must be kept as a signed number, because as an
// unsigned one it no longer compares below HTNOWHERE. It passes the point on to a window
// underneath in the same thread.
inline constexpr int HTTRANSPARENT = -1;
inline constexpr int HTNOWHERE = 0;
inline constexpr int HTCLIENT = 1;
inline constexpr int HTHSCROLL = 6;
inline constexpr int HTVSCROLL = 7;

// Mouse key flags in wParam of mouse messages.
inline constexpr WPARAM MK_LBUTTON = 0x0001;
inline constexpr WPARAM MK_RBUTTON = 0x0002;
inline constexpr WPARAM MK_SHIFT = 0x0004;
inline constexpr WPARAM MK_CONTROL = 0x0008;
inline constexpr WPARAM MK_MBUTTON = 0x0010;
// One wheel notch. Finer devices report fractions of it, so a handler should add up the deltas and
// act on each full 120: three events of 40 make one notch, while 40 / 120 taken alone is 0 and
// loses the movement.
inline constexpr int WHEEL_DELTA = 120;
// The cast to SHORT restores the sign that HIWORD drops. For a wparam of 0xFF880000 the high word
// is 0xFF88, or 65416 unsigned, and the cast turns it into -120, one notch towards the user.
constexpr SHORT GET_WHEEL_DELTA_WPARAM(WPARAM w) { return static_cast<SHORT>(HIWORD(w)); }
// The low word holds the MK_ flags. Comparing the whole wparam of a wheel message with a flag
// fails because the delta fills the upper half: 0x00780008 is +120 with MK_CONTROL down, and this
// yields 0x0008.
constexpr WORD GET_KEYSTATE_WPARAM(WPARAM w) { return LOWORD(w); }

// WM_PRINT flags.
inline constexpr LPARAM PRF_CHECKVISIBLE = 0x1;
inline constexpr LPARAM PRF_NONCLIENT = 0x2;
inline constexpr LPARAM PRF_CLIENT = 0x4;
inline constexpr LPARAM PRF_ERASEBKGND = 0x8;
inline constexpr LPARAM PRF_CHILDREN = 0x10;

// ---- Window styles ------------------------------------------------------------------------
inline constexpr DWORD WS_OVERLAPPED = 0x00000000;
inline constexpr DWORD WS_POPUP = 0x80000000;
inline constexpr DWORD WS_CHILD = 0x40000000;
inline constexpr DWORD WS_MINIMIZE = 0x20000000;
inline constexpr DWORD WS_VISIBLE = 0x10000000;
inline constexpr DWORD WS_DISABLED = 0x08000000;
inline constexpr DWORD WS_CLIPSIBLINGS = 0x04000000;
inline constexpr DWORD WS_CLIPCHILDREN = 0x02000000;
inline constexpr DWORD WS_MAXIMIZE = 0x01000000;
// Two bits, WS_BORDER | WS_DLGFRAME (0x00800000 | 0x00400000). A test for a caption must compare
// (style & WS_CAPTION) with WS_CAPTION, since a plain non-zero test is also true for a window with
// just a border.
inline constexpr DWORD WS_CAPTION = 0x00C00000;
inline constexpr DWORD WS_BORDER = 0x00800000;
inline constexpr DWORD WS_DLGFRAME = 0x00400000;
inline constexpr DWORD WS_VSCROLL = 0x00200000;
inline constexpr DWORD WS_HSCROLL = 0x00100000;
inline constexpr DWORD WS_SYSMENU = 0x00080000;
inline constexpr DWORD WS_THICKFRAME = 0x00040000;
inline constexpr DWORD WS_GROUP = 0x00020000;
inline constexpr DWORD WS_TABSTOP = 0x00010000;
// Shares its bit with WS_GROUP, as WS_MAXIMIZEBOX does with WS_TABSTOP. The reading depends on the
// window: the box meaning applies to a window with a caption, the group and tab-stop meaning to a
// control in a dialog, so check WS_CHILD before interpreting either bit.
inline constexpr DWORD WS_MINIMIZEBOX = 0x00020000;
inline constexpr DWORD WS_MAXIMIZEBOX = 0x00010000;
// The sum of caption 0x00C00000, system menu 0x00080000, thick frame 0x00040000, minimize box
// 0x00020000 and maximize box 0x00010000, which gives 0x00CF0000. WS_OVERLAPPED adds nothing,
// being zero, so it cannot be detected with a bit test.
inline constexpr DWORD WS_OVERLAPPEDWINDOW = 0x00CF0000;
// WS_POPUP | WS_BORDER | WS_SYSMENU: 0x80000000 + 0x00800000 + 0x00080000. A system menu is drawn
// in a caption, so WS_CAPTION has to be added for it to show.
inline constexpr DWORD WS_POPUPWINDOW = 0x80880000;
inline constexpr DWORD WS_EX_DLGMODALFRAME = 0x00000001;
inline constexpr DWORD WS_EX_NOPARENTNOTIFY = 0x00000004;
inline constexpr DWORD WS_EX_TOPMOST = 0x00000008;
inline constexpr DWORD WS_EX_TRANSPARENT = 0x00000020;
inline constexpr DWORD WS_EX_TOOLWINDOW = 0x00000080;
inline constexpr DWORD WS_EX_WINDOWEDGE = 0x00000100;
inline constexpr DWORD WS_EX_CLIENTEDGE = 0x00000200;
inline constexpr DWORD WS_EX_CONTEXTHELP = 0x00000400;
inline constexpr DWORD WS_EX_STATICEDGE = 0x00020000;
inline constexpr DWORD WS_EX_CONTROLPARENT = 0x00010000;
inline constexpr DWORD WS_EX_APPWINDOW = 0x00040000;
inline constexpr DWORD WS_EX_LAYERED = 0x00080000;
inline constexpr DWORD WS_EX_NOACTIVATE = 0x08000000;
// The smallest int, -2147483648, written through an unsigned literal because 0x80000000 does not
// fit a signed int. Arithmetic on it before it is recognised as a marker, such as adding it to a
// width, overflows or gives nonsense.
inline constexpr int CW_USEDEFAULT = static_cast<int>(0x80000000u);

// Class styles.
inline constexpr UINT CS_VREDRAW = 0x0001;
inline constexpr UINT CS_HREDRAW = 0x0002;
// Without this class style a second quick press arrives as another WM_LBUTTONDOWN instead of
// WM_LBUTTONDBLCLK. With it, the second press is replaced, so a control that counts presses must
// handle both messages.
inline constexpr UINT CS_DBLCLKS = 0x0008;
inline constexpr UINT CS_OWNDC = 0x0020;
inline constexpr UINT CS_PARENTDC = 0x0080;
inline constexpr UINT CS_SAVEBITS = 0x0800;
inline constexpr UINT CS_GLOBALCLASS = 0x4000;
inline constexpr UINT CS_DROPSHADOW = 0x00020000;

// Get/SetWindowLongPtr indices and dialog window extra slots.
inline constexpr int GWLP_WNDPROC = -4;
// Negative indices name built-in slots; indices from zero up are byte offsets into the cbWndExtra
// bytes the class reserved. An offset therefore has to leave room for a whole LONG_PTR before the
// end of that area.
inline constexpr int GWLP_HINSTANCE = -6;
inline constexpr int GWLP_HWNDPARENT = -8;
inline constexpr int GWLP_ID = -12;
inline constexpr int GWL_STYLE = -16;
inline constexpr int GWL_EXSTYLE = -20;
inline constexpr int GWLP_USERDATA = -21;
inline constexpr int GWL_ID = GWLP_ID;
inline constexpr int GWL_USERDATA = GWLP_USERDATA;
inline constexpr int DWLP_MSGRESULT = 0;
// The dialog slots are 8 bytes apart, matching 64-bit pointers: the message result takes bytes 0
// to 7, the dialog procedure 8 to 15 and user data 16 to 23. Writing one with a different slot
// size would overwrite its neighbour.
inline constexpr int DWLP_DLGPROC = 8;
inline constexpr int DWLP_USER = 16;
// Extra bytes a class needs when its windows use DefDlgProcW. The three slots above end at byte
// 24, so they fit in 30; a class that wants bytes of its own should place them from offset 30 on
// and set cbWndExtra to 30 plus their size.
inline constexpr int DLGWINDOWEXTRA = 30;

// ShowWindow commands.
inline constexpr int SW_HIDE = 0;
inline constexpr int SW_SHOWNORMAL = 1;
inline constexpr int SW_NORMAL = 1;
inline constexpr int SW_SHOWMINIMIZED = 2;
inline constexpr int SW_SHOWMAXIMIZED = 3;
inline constexpr int SW_MAXIMIZE = 3;
inline constexpr int SW_SHOWNOACTIVATE = 4;
inline constexpr int SW_SHOW = 5;
inline constexpr int SW_MINIMIZE = 6;
inline constexpr int SW_SHOWMINNOACTIVE = 7;
inline constexpr int SW_SHOWNA = 8;
inline constexpr int SW_RESTORE = 9;
inline constexpr int SW_SHOWDEFAULT = 10;

// SetWindowPos flags and z-order handles.
inline constexpr UINT SWP_NOSIZE = 0x0001;
// The SWP_NO flags switch parts of SetWindowPos off, so flags of 0 mean move, resize and restack
// together. To move alone, combine SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE, which is 0x0015.
inline constexpr UINT SWP_NOMOVE = 0x0002;
// Needed whenever the insert_after argument is just a placeholder. A null handle there equals
// HWND_TOP, so leaving out this flag raises the window to the top of its siblings.
inline constexpr UINT SWP_NOZORDER = 0x0004;
inline constexpr UINT SWP_NOREDRAW = 0x0008;
inline constexpr UINT SWP_NOACTIVATE = 0x0010;
inline constexpr UINT SWP_FRAMECHANGED = 0x0020;
inline constexpr UINT SWP_SHOWWINDOW = 0x0040;
inline constexpr UINT SWP_HIDEWINDOW = 0x0080;
inline constexpr UINT SWP_NOCOPYBITS = 0x0100;
inline constexpr UINT SWP_NOOWNERZORDER = 0x0200;
inline constexpr UINT SWP_NOSENDCHANGING = 0x0400;
inline const HWND HWND_TOP = nullptr;
// These markers are const rather than constexpr because a reinterpret_cast is not allowed in a
// constant expression, so they cannot serve as case labels. They are not real windows and are
// meaningful just where a call documents them, such as insert_after.
inline const HWND HWND_BOTTOM = reinterpret_cast<HWND>(1);
inline const HWND HWND_TOPMOST = reinterpret_cast<HWND>(-1);
inline const HWND HWND_NOTOPMOST = reinterpret_cast<HWND>(-2);
// Passed as the parent when creating a message-only window, not as an insert_after value like the
// markers above it.
inline const HWND HWND_MESSAGE = reinterpret_cast<HWND>(-3);

// GetWindow relations.
inline constexpr UINT GW_HWNDFIRST = 0;
inline constexpr UINT GW_HWNDLAST = 1;
inline constexpr UINT GW_HWNDNEXT = 2;
inline constexpr UINT GW_HWNDPREV = 3;
inline constexpr UINT GW_OWNER = 4;
inline constexpr UINT GW_CHILD = 5;
// GA_PARENT gives the direct parent, GA_ROOT climbs the parent chain to the top-level window, and
// GA_ROOTOWNER goes on through owners. GetParent differs from GA_PARENT in that it may answer with
// an owner for a popup window.
inline constexpr UINT GA_PARENT = 1;
inline constexpr UINT GA_ROOT = 2;
inline constexpr UINT GA_ROOTOWNER = 3;

// Redraw and scroll flags.
inline constexpr UINT RDW_INVALIDATE = 0x0001;
inline constexpr UINT RDW_INTERNALPAINT = 0x0002;
inline constexpr UINT RDW_ERASE = 0x0004;
// Validation has its own bit instead of being the absence of RDW_INVALIDATE, and the same holds
// for the erase, internal-paint and children pairs. Leaving out both halves of a pair keeps the
// default behaviour, so it is not the same as passing the NO form.
inline constexpr UINT RDW_VALIDATE = 0x0008;
inline constexpr UINT RDW_NOINTERNALPAINT = 0x0010;
inline constexpr UINT RDW_NOERASE = 0x0020;
inline constexpr UINT RDW_NOCHILDREN = 0x0040;
inline constexpr UINT RDW_ALLCHILDREN = 0x0080;
inline constexpr UINT RDW_UPDATENOW = 0x0100;
inline constexpr UINT RDW_ERASENOW = 0x0200;
inline constexpr UINT RDW_FRAME = 0x0400;
// Despite the shared SW_ prefix, these three are ScrollWindowEx flags, not ShowWindow commands.
// The values overlap, and the compiler does not catch a mix-up: SW_INVALIDATE is 2, the same
// number as SW_SHOWMINIMIZED.
inline constexpr UINT SW_SCROLLCHILDREN = 0x0001;
inline constexpr UINT SW_INVALIDATE = 0x0002;
inline constexpr UINT SW_ERASE = 0x0004;

// Region complexity results (shared with gdi).
inline constexpr int RGN_ERROR_RESULT = 0;
inline constexpr int NULLREGION_RESULT = 1;
inline constexpr int SIMPLEREGION_RESULT = 2;
inline constexpr int COMPLEXREGION_RESULT = 3;

// ---- Structures -----------------------------------------------------------------------------
struct WNDCLASSEXW {
  // Must hold sizeof(WNDCLASSEXW) before the call. WNDCLASSW has neither this member nor hIconSm,
  // so the two layouts are not interchangeable through a cast. Zero-initialise the rest, because
  // every field is read as a setting.
  UINT cbSize;
  UINT style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  // Number of bytes, not slots, reserved per window. Two pointers stored through SetWindowLongPtrW
  // at offsets 0 and 8 need 16 here.
  int cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  HBRUSH hbrBackground;
  LPCWSTR lpszMenuName;
  LPCWSTR lpszClassName;
  HICON hIconSm;
};
struct WNDCLASSW {
  UINT style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  int cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  HBRUSH hbrBackground;
  LPCWSTR lpszMenuName;
  LPCWSTR lpszClassName;
};
struct CREATESTRUCTW {
  // Carries the param argument of CreateWindowExW to the creation messages. It is the usual way to
  // hand an object pointer to a window procedure before CreateWindowExW has returned the handle to
  // its caller.
  LPVOID lpCreateParams;
  HINSTANCE hInstance;
  HMENU hMenu;
  HWND hwndParent;
  // The size and position members run cy, cx, y, x, the reverse of the x, y, width, height order
  // of CreateWindowExW. Positional initialisation in argument order would compile and swap them
  // without a warning.
  int cy;
  int cx;
  int y;
  int x;
  // Signed, unlike the DWORD style argument, so a WS_POPUP window shows up here as a negative
  // number. Use bit tests on it; an ordering comparison such as style > 0 gives the wrong answer.
  LONG style;
  LPCWSTR lpszName;
  LPCWSTR lpszClass;
  DWORD dwExStyle;
};
struct WINDOWPOS {
  HWND hwnd;
  HWND hwndInsertAfter;
  int x;
  int y;
  int cx;
  int cy;
  // SWP_ flags that say which of the other members count. A handler of WM_WINDOWPOSCHANGING that
  // changes x or cx has no effect while SWP_NOMOVE or SWP_NOSIZE stays set.
  UINT flags;
};
struct MINMAXINFO {
  POINT ptReserved;
  POINT ptMaxSize;
  POINT ptMaxPosition;
  POINT ptMinTrackSize;
  POINT ptMaxTrackSize;
};
struct PAINTSTRUCT {
  HDC hdc;
  // Non-zero when the background still has to be erased by the painter, which happens if
  // WM_ERASEBKGND was not handled with a non-zero result.
  BOOL fErase;
  RECT rcPaint;
  BOOL fRestore;
  BOOL fIncUpdate;
  BYTE rgbReserved[32];
};
struct NMHDR {
  // Notifications with more data place an NMHDR as their first member, so the lparam of WM_NOTIFY
  // can be read as NMHDR first and cast to the larger type once hwndFrom and code are known.
  HWND hwndFrom;
  UINT_PTR idFrom;
  UINT code;
};
using LPNMHDR = NMHDR*;
struct TRACKMOUSEEVENT {
  DWORD cbSize;
  DWORD dwFlags;
  HWND hwndTrack;
  DWORD dwHoverTime;
};
struct ACCEL {
  BYTE fVirt;
  WORD key;
  WORD cmd;
};
struct SCROLLINFO {
  UINT cbSize;
  // Selects, with SIF_ bits, which members are read or filled. Members without their bit are
  // ignored on setting and left untouched on reading, so they must not be used after
  // GetScrollInfo.
  UINT fMask;
  int nMin;
  int nMax;
  // The page shortens the reachable range: the highest position is nMax - nPage + 1. With a range
  // of 0 to 99 and a page of 10 that is 90, at which point the last ten units, 90 to 99, are in
  // view.
  UINT nPage;
  int nPos;
  int nTrackPos;
};
using LPSCROLLINFO = SCROLLINFO*;
using LPCSCROLLINFO = const SCROLLINFO*;
struct DRAWITEMSTRUCT {
  UINT CtlType;
  UINT CtlID;
  UINT itemID;
  UINT itemAction;
  UINT itemState;
  HWND hwndItem;
  HDC hDC;
  RECT rcItem;
  ULONG_PTR itemData;
};
struct MEASUREITEMSTRUCT {
  UINT CtlType;
  UINT CtlID;
  UINT itemID;
  // Width and height are outputs: the owner fills them in while handling WM_MEASUREITEM, and the
  // other members tell it which item is meant.
  UINT itemWidth;
  UINT itemHeight;
  ULONG_PTR itemData;
};
struct MONITORINFO {
  DWORD cbSize;
  RECT rcMonitor;
  RECT rcWork;
  DWORD dwFlags;
};
struct TPMPARAMS {
  UINT cbSize;
  RECT rcExclude;
};
// Declared but not defined here, so code including this header can pass pointers to it but cannot
// read its members or create one.
struct KBDLLHOOKSTRUCT;

// ---- Window classes and windows -------------------------------------------------------------
ATOM RegisterClassExW(const WNDCLASSEXW* wc);
ATOM RegisterClassW(const WNDCLASSW* wc);
BOOL UnregisterClassW(LPCWSTR class_name, HINSTANCE instance);
BOOL GetClassInfoExW(HINSTANCE instance, LPCWSTR class_name, WNDCLASSEXW* out);
int GetClassNameW(HWND hwnd, LPWSTR buffer, int max_count);
inline constexpr int GCLP_HCURSOR = -12;
inline constexpr int GCLP_HBRBACKGROUND = -10;
inline constexpr int GCL_STYLE = -26;
ULONG_PTR GetClassLongPtrW(HWND hwnd, int index);
// Changes the class, not one window, so the new value reaches other windows of the same class too.
// For a change limited to one window use SetWindowLongPtrW, or answer the relevant message.
ULONG_PTR SetClassLongPtrW(HWND hwnd, int index, LONG_PTR value);

// The menu_or_id argument has two meanings: a menu handle for a top-level window, and for a
// WS_CHILD window the control id cast to HMENU, the number GetDlgItem looks up. Position is read
// in the parent's client coordinates for a child and in screen coordinates otherwise.
HWND CreateWindowExW(DWORD ex_style, LPCWSTR class_name, LPCWSTR window_name, DWORD style, int x,
                     int y, int width, int height, HWND parent, HMENU menu_or_id,
                     HINSTANCE instance, LPVOID param);
inline HWND CreateWindowW(LPCWSTR class_name, LPCWSTR window_name, DWORD style, int x, int y,
                          int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                          LPVOID param) {
  return CreateWindowExW(0, class_name, window_name, style, x, y, width, height, parent, menu,
                         instance, param);
}
// Children are destroyed along with the window, and messages are delivered during the call. Code
// running inside a window procedure must not touch the window's state after this returns if
// WM_NCDESTROY freed it.
BOOL DestroyWindow(HWND hwnd);
BOOL IsWindow(HWND hwnd);
BOOL IsChild(HWND parent, HWND hwnd);
HWND GetParent(HWND hwnd);
HWND GetAncestor(HWND hwnd, UINT flags);
HWND SetParent(HWND hwnd, HWND new_parent);
HWND GetWindow(HWND hwnd, UINT relation);
HWND GetTopWindow(HWND hwnd);
HWND GetDesktopWindow();
BOOL EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM param);
// The top-level windows in z-order, topmost first, until the callback answers FALSE.
BOOL EnumWindows(WNDENUMPROC proc, LPARAM param);
// The owning process id (sw::SetWindowProcess; sw::kOwnProcessId otherwise); a thread id of 1.
DWORD GetWindowThreadProcessId(HWND hwnd, DWORD* process_id);
namespace sw {
// GetWindowThreadProcessId reports this for a live window with no entry made by SetWindowProcess.
// An invalid handle gives process id 0 and a return of 0 instead. A test that scripts a foreign
// window must pick an id other than 1, since the thread id is 1 for every live window and cannot
// tell them apart.
inline constexpr DWORD kOwnProcessId = 1;
// Makes `hwnd` a window of another process, for tests that script running programs.
void SetWindowProcess(HWND hwnd, DWORD process_id);
}  // namespace sw
HWND FindWindowExW(HWND parent, HWND child_after, LPCWSTR class_name, LPCWSTR window_name);
HWND GetDlgItem(HWND dialog, int id);
int GetDlgCtrlID(HWND hwnd);
LONG_PTR GetWindowLongPtrW(HWND hwnd, int index);
LONG_PTR SetWindowLongPtrW(HWND hwnd, int index, LONG_PTR value);
// Narrows the pointer-sized value to a 32-bit LONG. That suits styles and ids, but a pointer from
// GWLP_USERDATA or GWLP_WNDPROC loses its upper half on a 64-bit build; read those with
// GetWindowLongPtrW.
inline LONG GetWindowLongW(HWND hwnd, int index) {
  return static_cast<LONG>(GetWindowLongPtrW(hwnd, index));
}
// The LONG is sign-extended on its way into the slot, so 0x80000000 (WS_POPUP) is passed on as
// 0xFFFFFFFF80000000 with a 64-bit LONG_PTR. The low 32 bits are unchanged. The previous value
// returned is narrowed in the same way as in GetWindowLongW.
inline LONG SetWindowLongW(HWND hwnd, int index, LONG value) {
  return static_cast<LONG>(SetWindowLongPtrW(hwnd, index, value));
}
BOOL SetPropW(HWND hwnd, LPCWSTR name, HANDLE data);
HANDLE GetPropW(HWND hwnd, LPCWSTR name);
HANDLE RemovePropW(HWND hwnd, LPCWSTR name);

BOOL SetWindowTextW(HWND hwnd, LPCWSTR text);
// The max_count argument includes the terminating null, while GetWindowTextLengthW leaves it out.
// Text of 4 characters needs a buffer of 5; passing 4 cuts off the last character.
int GetWindowTextW(HWND hwnd, LPWSTR buffer, int max_count);
int GetWindowTextLengthW(HWND hwnd);
BOOL SetDlgItemTextW(HWND dialog, int id, LPCWSTR text);
UINT GetDlgItemTextW(HWND dialog, int id, LPWSTR buffer, int max_count);
BOOL SetDlgItemInt(HWND dialog, int id, UINT value, BOOL is_signed);
// A return of 0 can mean the number zero or text that is not a number, so pass the translated
// pointer to tell them apart. With is_signed set, the UINT result has to be cast back to int: -1
// arrives as 0xFFFFFFFF.
UINT GetDlgItemInt(HWND dialog, int id, BOOL* translated, BOOL is_signed);
BOOL CheckDlgButton(HWND dialog, int id, UINT check);
UINT IsDlgButtonChecked(HWND dialog, int id);
LRESULT SendDlgItemMessageW(HWND dialog, int id, UINT msg, WPARAM wparam, LPARAM lparam);

BOOL ShowWindow(HWND hwnd, int cmd);
BOOL ShowWindowAsync(HWND hwnd, int cmd);
BOOL IsWindowVisible(HWND hwnd);
BOOL IsZoomed(HWND hwnd);
BOOL IsIconic(HWND hwnd);
BOOL EnableWindow(HWND hwnd, BOOL enable);
BOOL IsWindowEnabled(HWND hwnd);
BOOL SetWindowPos(HWND hwnd, HWND insert_after, int x, int y, int cx, int cy, UINT flags);
BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint);
BOOL BringWindowToTop(HWND hwnd);
BOOL GetClientRect(HWND hwnd, RECT* rect);
BOOL GetWindowRect(HWND hwnd, RECT* rect);
BOOL ScreenToClient(HWND hwnd, POINT* point);
BOOL ClientToScreen(HWND hwnd, POINT* point);
// A null window stands for the screen on either side. A RECT can be converted in one call as two
// points with a count of 2, because left/top and right/bottom are laid out as two consecutive
// POINTs.
int MapWindowPoints(HWND from, HWND to, POINT* points, UINT count);
HWND WindowFromPoint(POINT screen_point);
HWND ChildWindowFromPoint(HWND parent, POINT client_point);
// The window owns the region from then on: it deletes it when a new one is set and when it is
// destroyed.
int SetWindowRgn(HWND hwnd, HRGN region, BOOL redraw);
HWND SetFocus(HWND hwnd);
HWND GetFocus();
HWND SetCapture(HWND hwnd);
BOOL ReleaseCapture();
HWND GetCapture();
HWND GetActiveWindow();
HWND SetActiveWindow(HWND hwnd);
HWND GetForegroundWindow();
BOOL SetForegroundWindow(HWND hwnd);
// Shows (or with AW_HIDE hides) the window at once in its final state: the stand-in has no
// real time, so the animation's duration passes without intermediate frames.
BOOL AnimateWindow(HWND hwnd, DWORD time_ms, DWORD flags);
inline constexpr DWORD AW_HOR_POSITIVE = 0x1;
inline constexpr DWORD AW_VER_POSITIVE = 0x4;
inline constexpr DWORD AW_HIDE = 0x10000;
inline constexpr DWORD AW_ACTIVATE = 0x20000;
inline constexpr DWORD AW_SLIDE = 0x40000;
inline constexpr DWORD AW_BLEND = 0x80000;

// ---- Messages -------------------------------------------------------------------------------
LRESULT SendMessageW(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);
BOOL PostMessageW(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);
void PostQuitMessage(int exit_code);
LRESULT DefWindowProcW(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);
// Used by a subclass procedure to pass messages on to the procedure that SetWindowLongPtrW
// returned when it was replaced. Calling SendMessageW there instead would enter the subclass
// procedure again without end.
LRESULT CallWindowProcW(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);
inline constexpr UINT PM_NOREMOVE = 0x0000;
inline constexpr UINT PM_REMOVE = 0x0001;
// Zero for both filter bounds means no filtering by number. With PM_NOREMOVE the message stays
// queued, so a loop that does not later remove it sees the same one each time.
BOOL PeekMessageW(MSG* msg, HWND hwnd, UINT filter_min, UINT filter_max, UINT remove);
LRESULT DispatchMessageW(const MSG* msg);
BOOL TranslateMessage(const MSG* msg);
DWORD GetMessagePos();
LONG GetMessageTime();
UINT RegisterWindowMessageW(LPCWSTR name);

// ---- Timers and time ------------------------------------------------------------------------
inline constexpr UINT USER_TIMER_MINIMUM = 0x0000000A;
// The largest positive 32-bit signed value, 2147483647 ms, or about 24.8 days.
inline constexpr UINT USER_TIMER_MAXIMUM = 0x7FFFFFFF;
UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse_ms, TIMERPROC proc);
BOOL KillTimer(HWND hwnd, UINT_PTR id);
// A 32-bit count of milliseconds that wraps after about 49.7 days. Subtract as unsigned and
// compare the difference: from 0xFFFFFFF0 to 0x00000010 gives 0x20, or 32 ms, whereas comparing
// the two readings directly puts them in the wrong order.
DWORD GetTickCount();
ULONGLONG GetTickCount64();
void GetSystemTime(SYSTEMTIME* out);
// Sets the system time (UTC, from 1601 on); it runs on with the virtual clock from there, and
// GetTickCount is not affected. FALSE for a null pointer or a date out of range.
BOOL SetSystemTime(const SYSTEMTIME* time);
void GetLocalTime(SYSTEMTIME* out);
UINT GetDoubleClickTime();

// ---- Painting ---------------------------------------------------------------------------------
BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase);
BOOL ValidateRect(HWND hwnd, const RECT* rect);
BOOL InvalidateRgn(HWND hwnd, HRGN region, BOOL erase);
BOOL GetUpdateRect(HWND hwnd, RECT* rect, BOOL erase);
int GetUpdateRgn(HWND hwnd, HRGN region, BOOL erase);
BOOL UpdateWindow(HWND hwnd);
BOOL RedrawWindow(HWND hwnd, const RECT* rect, HRGN region, UINT flags);
HDC BeginPaint(HWND hwnd, PAINTSTRUCT* ps);
// Must follow every BeginPaint with the same structure, which carries the device context being
// released. The update region is cleared by BeginPaint, so a WM_PAINT handler that skips the pair
// keeps being asked to paint.
BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* ps);
HDC GetDC(HWND hwnd);
HDC GetWindowDC(HWND hwnd);
int ReleaseDC(HWND hwnd, HDC dc);
HWND WindowFromDC(HDC dc);
int ScrollWindowEx(HWND hwnd, int dx, int dy, const RECT* scroll, const RECT* clip, HRGN update,
                   RECT* update_rect, UINT flags);
BOOL LockWindowUpdate(HWND hwnd);

// ---- Scroll bars ----------------------------------------------------------------------------
inline constexpr int SB_HORZ = 0;
// Bar selectors are plain numbers, not bits: SB_HORZ is 0, so SB_BOTH (3) cannot be built by
// combining SB_HORZ and SB_VERT, and a bit test for the horizontal bar does not work.
inline constexpr int SB_VERT = 1;
inline constexpr int SB_CTL = 2;
inline constexpr int SB_BOTH = 3;
inline constexpr UINT SB_LINEUP = 0;
inline constexpr UINT SB_LINELEFT = 0;
inline constexpr UINT SB_LINEDOWN = 1;
inline constexpr UINT SB_LINERIGHT = 1;
inline constexpr UINT SB_PAGEUP = 2;
inline constexpr UINT SB_PAGELEFT = 2;
inline constexpr UINT SB_PAGEDOWN = 3;
inline constexpr UINT SB_PAGERIGHT = 3;
inline constexpr UINT SB_THUMBPOSITION = 4;
// Sent repeatedly while the thumb is dragged, with SB_THUMBPOSITION sent at release. The position
// in the message is 16 bits wide, so for ranges above 65535 read nTrackPos through GetScrollInfo
// with SIF_TRACKPOS.
inline constexpr UINT SB_THUMBTRACK = 5;
inline constexpr UINT SB_TOP = 6;
inline constexpr UINT SB_LEFT = 6;
inline constexpr UINT SB_BOTTOM = 7;
inline constexpr UINT SB_RIGHT = 7;
inline constexpr UINT SB_ENDSCROLL = 8;
inline constexpr UINT SIF_RANGE = 0x0001;
inline constexpr UINT SIF_PAGE = 0x0002;
inline constexpr UINT SIF_POS = 0x0004;
inline constexpr UINT SIF_DISABLENOSCROLL = 0x0008;
inline constexpr UINT SIF_TRACKPOS = 0x0010;
// Evaluates to 0x17 (1 + 2 + 4 + 16). SIF_DISABLENOSCROLL is left out because it names no member:
// it asks for a bar that is not needed to be disabled instead of hidden, and must be added
// explicitly.
inline constexpr UINT SIF_ALL = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_TRACKPOS;
inline constexpr UINT ESB_ENABLE_BOTH = 0x0000;
inline constexpr UINT ESB_DISABLE_LTUP = 0x0001;
inline constexpr UINT ESB_DISABLE_RTDN = 0x0002;
inline constexpr UINT ESB_DISABLE_BOTH = 0x0003;
int SetScrollInfo(HWND hwnd, int bar, LPCSCROLLINFO info, BOOL redraw);
BOOL GetScrollInfo(HWND hwnd, int bar, LPSCROLLINFO info);
int SetScrollPos(HWND hwnd, int bar, int pos, BOOL redraw);
int GetScrollPos(HWND hwnd, int bar);
BOOL SetScrollRange(HWND hwnd, int bar, int min_pos, int max_pos, BOOL redraw);
BOOL GetScrollRange(HWND hwnd, int bar, int* min_pos, int* max_pos);
BOOL ShowScrollBar(HWND hwnd, int bar, BOOL show);
BOOL EnableScrollBar(HWND hwnd, UINT bar, UINT arrows);

// ---- Keyboard and mouse state -----------------------------------------------------------------
inline constexpr int VK_LBUTTON = 0x01;
inline constexpr int VK_RBUTTON = 0x02;
inline constexpr int VK_CANCEL = 0x03;
inline constexpr int VK_MBUTTON = 0x04;
inline constexpr int VK_BACK = 0x08;
inline constexpr int VK_TAB = 0x09;
inline constexpr int VK_RETURN = 0x0D;
inline constexpr int VK_SHIFT = 0x10;
inline constexpr int VK_CONTROL = 0x11;
inline constexpr int VK_MENU = 0x12;
inline constexpr int VK_ESCAPE = 0x1B;
inline constexpr int VK_SPACE = 0x20;
inline constexpr int VK_PRIOR = 0x21;
inline constexpr int VK_NEXT = 0x22;
inline constexpr int VK_END = 0x23;
inline constexpr int VK_HOME = 0x24;
inline constexpr int VK_LEFT = 0x25;
inline constexpr int VK_UP = 0x26;
inline constexpr int VK_RIGHT = 0x27;
inline constexpr int VK_DOWN = 0x28;
inline constexpr int VK_INSERT = 0x2D;
inline constexpr int VK_DELETE = 0x2E;
inline constexpr int VK_F1 = 0x70;
inline constexpr int VK_F4 = 0x73;
inline constexpr int VK_F10 = 0x79;
inline constexpr int VK_ADD = 0x6B;
inline constexpr int VK_SUBTRACT = 0x6D;
inline constexpr int VK_NUMPAD0 = 0x60;  // VK_NUMPAD0 + n for the keypad digit n
// Nine above VK_NUMPAD0, so a range test from 0x60 to 0x69 recognises keypad digits and vk -
// VK_NUMPAD0 gives the digit: 0x67 is 7.
inline constexpr int VK_NUMPAD9 = 0x69;
inline constexpr int VK_DECIMAL = 0x6E;
inline constexpr int VK_OEM_COMMA = 0xBC;
inline constexpr int VK_OEM_MINUS = 0xBD;
inline constexpr int VK_OEM_PERIOD = 0xBE;
inline constexpr int VK_LSHIFT = 0xA0;
inline constexpr int VK_RSHIFT = 0xA1;
inline constexpr int VK_LCONTROL = 0xA2;
inline constexpr int VK_RCONTROL = 0xA3;
inline constexpr int VK_LMENU = 0xA4;
inline constexpr int VK_RMENU = 0xA5;
SHORT GetKeyState(int vk);
// Asks for the state at the moment of the call, whereas GetKeyState goes with the messages
// processed so far. In both results a key that is down makes the SHORT negative, so test for < 0
// rather than comparing with 1.
SHORT GetAsyncKeyState(int vk);
BOOL GetCursorPos(POINT* point);
BOOL SetCursorPos(int x, int y);
inline constexpr DWORD TME_HOVER = 0x00000001;
inline constexpr DWORD TME_LEAVE = 0x00000002;
// A modifier, not a request by itself: combine it with the kind to withdraw, as in TME_CANCEL |
// TME_LEAVE = 0x80000002.
inline constexpr DWORD TME_CANCEL = 0x80000000;
inline constexpr DWORD HOVER_DEFAULT = 0xFFFFFFFF;
// A request is used up by the WM_MOUSELEAVE or WM_MOUSEHOVER it produces, so a window that tracks
// the pointer asks again on the next WM_MOUSEMOVE. Set cbSize first.
BOOL TrackMouseEvent(TRACKMOUSEEVENT* tme);
inline constexpr int WH_KEYBOARD = 2;
inline constexpr int WH_CBT = 5;
inline constexpr int HC_ACTION = 0;
inline constexpr int HCBT_SETFOCUS = 9;  // CBT hook code: wparam the window gaining, lparam losing
HHOOK SetWindowsHookExW(int id, HOOKPROC proc, HINSTANCE module, DWORD thread_id);
BOOL UnhookWindowsHookEx(HHOOK hook);
LRESULT CallNextHookEx(HHOOK hook, int code, WPARAM wparam, LPARAM lparam);

// ---- Cursors and icons ------------------------------------------------------------------------
// Resource ids of the system cursors and icons; LoadCursorW/LoadIconW with a null instance
// return a distinct handle for each.
inline LPCWSTR IDC_ARROW = MAKEINTRESOURCEW(32512);
inline LPCWSTR IDC_IBEAM = MAKEINTRESOURCEW(32513);
inline LPCWSTR IDC_WAIT = MAKEINTRESOURCEW(32514);
inline LPCWSTR IDC_CROSS = MAKEINTRESOURCEW(32515);
inline LPCWSTR IDC_SIZENWSE = MAKEINTRESOURCEW(32642);
inline LPCWSTR IDC_SIZENESW = MAKEINTRESOURCEW(32643);
inline LPCWSTR IDC_SIZEWE = MAKEINTRESOURCEW(32644);
inline LPCWSTR IDC_SIZENS = MAKEINTRESOURCEW(32645);
inline LPCWSTR IDC_SIZEALL = MAKEINTRESOURCEW(32646);
inline LPCWSTR IDC_NO = MAKEINTRESOURCEW(32648);
inline LPCWSTR IDC_HAND = MAKEINTRESOURCEW(32649);
inline LPCWSTR IDI_APPLICATION = MAKEINTRESOURCEW(32512);
inline LPCWSTR IDI_HAND = MAKEINTRESOURCEW(32513);
// Error, warning and information are second names for the hand, exclamation and asterisk ids. The
// numbers also overlap with the cursor ids (32513 is IDC_IBEAM as well), so it is the loading
// function that decides which kind of picture is meant.
inline LPCWSTR IDI_ERROR = MAKEINTRESOURCEW(32513);
inline LPCWSTR IDI_QUESTION = MAKEINTRESOURCEW(32514);
inline LPCWSTR IDI_EXCLAMATION = MAKEINTRESOURCEW(32515);
inline LPCWSTR IDI_WARNING = MAKEINTRESOURCEW(32515);
inline LPCWSTR IDI_ASTERISK = MAKEINTRESOURCEW(32516);
inline LPCWSTR IDI_INFORMATION = MAKEINTRESOURCEW(32516);
HCURSOR LoadCursorW(HINSTANCE instance, LPCWSTR name);
// System icons (null instance, IDI_* ids) are shared handles drawn by the gdi library. A module's
// icon is its RT_GROUP_ICON resource: the entry closest to SM_CXICON x SM_CYICON (ties: more
// colours) is read from RT_ICON (a PNG, or a DIB of doubled height whose AND mask makes pixels
// transparent). An RT_ICON resource holding a whole .ico file or a PNG is also accepted under the
// same name. nullptr (ERROR_RESOURCE_NAME_NOT_FOUND) when neither exists or it does not decode.
HICON LoadIconW(HINSTANCE instance, LPCWSTR name);

// Image types of LoadImageW, BM_SETIMAGE and STM_SETIMAGE.
inline constexpr UINT IMAGE_BITMAP = 0;
inline constexpr UINT IMAGE_ICON = 1;
inline constexpr UINT IMAGE_CURSOR = 2;
inline constexpr UINT LR_DEFAULTCOLOR = 0x0000;
inline constexpr UINT LR_LOADFROMFILE = 0x0010;
inline constexpr UINT LR_LOADTRANSPARENT = 0x0020;
inline constexpr UINT LR_DEFAULTSIZE = 0x0040;
inline constexpr UINT LR_LOADMAP3DCOLORS = 0x1000;
inline constexpr UINT LR_CREATEDIBSECTION = 0x2000;
inline constexpr UINT LR_SHARED = 0x8000;
// A module's bitmap (RT_BITMAP: a packed DIB, or PNG bytes) decoded into a new 32 bpp bitmap the
// caller deletes; nullptr when missing or undecodable. System bitmaps (null instance) are not
// provided.
HBITMAP LoadBitmapW(HINSTANCE instance, LPCWSTR name);
// IMAGE_BITMAP: as LoadBitmapW, stretched to cx x cy when both are non-zero. IMAGE_ICON: as
// LoadIconW at cx x cy (0 = SM_CXICON / SM_CYICON; LR_DEFAULTSIZE likewise), a new icon unless
// LR_SHARED. IMAGE_CURSOR: the system cursors (null instance). LR_LOADFROMFILE is not supported
// (nullptr); the other flags are accepted and ignored.
HANDLE LoadImageW(HINSTANCE instance, LPCWSTR name, UINT type, int cx, int cy, UINT flags);
HCURSOR SetCursor(HCURSOR cursor);
HCURSOR GetCursor();

// ---- Menus and accelerators ----------------------------------------------------------------
inline constexpr UINT MF_BYCOMMAND = 0x00000000;
inline constexpr UINT MF_STRING = 0x00000000;
inline constexpr UINT MF_ENABLED = 0x00000000;
inline constexpr UINT MF_UNCHECKED = 0x00000000;
// MF_ENABLED, MF_UNCHECKED, MF_STRING and MF_BYCOMMAND are zero, so they cannot be found with a
// bit test: an item counts as enabled when neither this bit nor MF_DISABLED is set.
inline constexpr UINT MF_GRAYED = 0x00000001;
inline constexpr UINT MF_DISABLED = 0x00000002;
inline constexpr UINT MF_CHECKED = 0x00000008;
// Changes the id_or_popup argument from a command id to a submenu handle, which is why that
// argument is as wide as a pointer. The submenu then belongs to the menu and is destroyed with it.
inline constexpr UINT MF_POPUP = 0x00000010;
inline constexpr UINT MF_MENUBARBREAK = 0x00000020;
inline constexpr UINT MF_MENUBREAK = 0x00000040;
inline constexpr UINT MF_HILITE = 0x00000080;
inline constexpr UINT MF_OWNERDRAW = 0x00000100;
// Without this flag an item argument is taken as a command id, because MF_BYCOMMAND is zero.
// Forgetting it when passing index 2 searches for the command with id 2 instead of the third item.
inline constexpr UINT MF_BYPOSITION = 0x00000400;
inline constexpr UINT MF_SEPARATOR = 0x00000800;
inline constexpr UINT MF_DEFAULT = 0x00001000;
// Combines MF_GRAYED and MF_DISABLED (1 | 2), so test it with a full comparison if both bits
// matter.
inline constexpr UINT MFS_GRAYED = 0x00000003;
inline constexpr UINT MFS_CHECKED = MF_CHECKED;
inline constexpr UINT TPM_LEFTBUTTON = 0x0000;
inline constexpr UINT TPM_RIGHTBUTTON = 0x0002;
inline constexpr UINT TPM_LEFTALIGN = 0x0000;
inline constexpr UINT TPM_CENTERALIGN = 0x0004;
inline constexpr UINT TPM_RIGHTALIGN = 0x0008;
inline constexpr UINT TPM_TOPALIGN = 0x0000;
inline constexpr UINT TPM_VCENTERALIGN = 0x0010;
inline constexpr UINT TPM_BOTTOMALIGN = 0x0020;
inline constexpr UINT TPM_HORIZONTAL = 0x0000;
inline constexpr UINT TPM_VERTICAL = 0x0040;
inline constexpr UINT TPM_NONOTIFY = 0x0080;
// Changes what TrackPopupMenu returns: the BOOL then holds the chosen command id, with 0 for no
// choice. Menu items used this way need non-zero ids, and the result must be compared with an id
// rather than with TRUE.
inline constexpr UINT TPM_RETURNCMD = 0x0100;
HMENU CreateMenu();
// A menu bar built from the module's RT_MENU resource (classic or extended template); its
// popups are GetSubMenu(menu, i). nullptr when missing or damaged.
HMENU LoadMenuW(HINSTANCE instance, LPCWSTR name);
HMENU CreatePopupMenu();
BOOL DestroyMenu(HMENU menu);
BOOL IsMenu(HMENU menu);
BOOL AppendMenuW(HMENU menu, UINT flags, UINT_PTR id_or_popup, LPCWSTR text);
BOOL InsertMenuW(HMENU menu, UINT position, UINT flags, UINT_PTR id_or_popup, LPCWSTR text);
BOOL ModifyMenuW(HMENU menu, UINT position, UINT flags, UINT_PTR id_or_popup, LPCWSTR text);
BOOL DeleteMenu(HMENU menu, UINT position, UINT flags);
// Detaches a submenu without destroying it, so the caller can reuse it and has to destroy it in
// the end. DeleteMenu destroys the submenu along with the item.
BOOL RemoveMenu(HMENU menu, UINT position, UINT flags);
int GetMenuItemCount(HMENU menu);
UINT GetMenuItemID(HMENU menu, int position);
HMENU GetSubMenu(HMENU menu, int position);
int GetMenuStringW(HMENU menu, UINT item, LPWSTR buffer, int max_count, UINT flags);
DWORD CheckMenuItem(HMENU menu, UINT item, UINT check);
BOOL EnableMenuItem(HMENU menu, UINT item, UINT enable);
UINT GetMenuState(HMENU menu, UINT item, UINT flags);
BOOL CheckMenuRadioItem(HMENU menu, UINT first, UINT last, UINT check, UINT flags);
BOOL SetMenuDefaultItem(HMENU menu, UINT item, UINT by_position);
HMENU GetMenu(HWND hwnd);
BOOL SetMenu(HWND hwnd, HMENU menu);
BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int reserved, HWND owner,
                    const RECT* reserved_rect);
BOOL TrackPopupMenuEx(HMENU menu, UINT flags, int x, int y, HWND owner, TPMPARAMS* params);
inline constexpr BYTE FVIRTKEY = 0x01;
// FVIRTKEY decides how an ACCEL key is read: a VK_ code with it, a character code without it. The
// modifiers are added as bits, so Ctrl+Shift+F4 is fVirt 0x0D (1 + 4 + 8) with key 0x73.
inline constexpr BYTE FNOINVERT = 0x02;
inline constexpr BYTE FSHIFT = 0x04;
inline constexpr BYTE FCONTROL = 0x08;
inline constexpr BYTE FALT = 0x10;
HACCEL CreateAcceleratorTableW(const ACCEL* entries, int count);
// From the module's RT_ACCELERATOR resource (user-interface language first).
HACCEL LoadAcceleratorsW(HINSTANCE instance, LPCWSTR name);
BOOL DestroyAcceleratorTable(HACCEL table);
int CopyAcceleratorTableW(HACCEL table, ACCEL* entries, int count);
// Call it before TranslateMessage and DispatchMessageW. A non-zero result means the key has
// already been turned into a command, and passing the message on as well would handle the key
// twice.
int TranslateAcceleratorW(HWND hwnd, HACCEL table, MSG* msg);

// ---- Dialogs and message boxes --------------------------------------------------------------
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDABORT = 3;
inline constexpr int IDRETRY = 4;
inline constexpr int IDIGNORE = 5;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;
inline constexpr int IDCLOSE = 8;
inline constexpr int IDHELP = 9;
inline constexpr UINT MB_OK = 0x00000000;
inline constexpr UINT MB_OKCANCEL = 0x00000001;
inline constexpr UINT MB_ABORTRETRYIGNORE = 0x00000002;
// The button sets are numbers in the lowest four bits, not flags: 3 is also 1 | 2, MB_OKCANCEL
// with MB_ABORTRETRYIGNORE. Extract them with type & 0x0F before comparing.
inline constexpr UINT MB_YESNOCANCEL = 0x00000003;
inline constexpr UINT MB_YESNO = 0x00000004;
inline constexpr UINT MB_RETRYCANCEL = 0x00000005;
inline constexpr UINT MB_ICONHAND = 0x00000010;
inline constexpr UINT MB_ICONERROR = 0x00000010;
inline constexpr UINT MB_ICONSTOP = 0x00000010;
inline constexpr UINT MB_ICONQUESTION = 0x00000020;
// The icon is a number in bits 4 to 7. 0x30 contains the bits of both 0x10 and 0x20, so a bit test
// for MB_ICONHAND is also true for a warning; compare type & 0xF0 instead.
inline constexpr UINT MB_ICONEXCLAMATION = 0x00000030;
inline constexpr UINT MB_ICONWARNING = 0x00000030;
inline constexpr UINT MB_ICONASTERISK = 0x00000040;
inline constexpr UINT MB_ICONINFORMATION = 0x00000040;
inline constexpr UINT MB_DEFBUTTON2 = 0x00000100;
inline constexpr UINT MB_APPLMODAL = 0x00000000;
inline constexpr UINT MB_SYSTEMMODAL = 0x00001000;
inline constexpr UINT MB_TASKMODAL = 0x00002000;
inline constexpr UINT MB_SETFOREGROUND = 0x00010000;
inline constexpr UINT MB_TOPMOST = 0x00040000;
// Returns one of the ID values from IDOK on, so a yes/no question has to be compared with IDYES.
// Treating the result as a truth value takes IDNO (7) for consent.
int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type);
int MessageBoxExW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type, WORD language);
BOOL MessageBeep(UINT type);

inline constexpr DWORD DS_ABSALIGN = 0x01;
// The DS_ values stay in the low 16 bits and the general WS_ styles in the high 16, so one style
// word holds both: WS_POPUP | DS_CENTER is 0x80000800.
inline constexpr DWORD DS_SETFONT = 0x40;
inline constexpr DWORD DS_MODALFRAME = 0x80;
inline constexpr DWORD DS_3DLOOK = 0x0004;
inline constexpr DWORD DS_FIXEDSYS = 0x0008;
inline constexpr DWORD DS_NOFAILCREATE = 0x0010;
inline constexpr DWORD DS_CONTROL = 0x0400;
inline constexpr DWORD DS_CENTER = 0x0800;
inline constexpr DWORD DS_CENTERMOUSE = 0x1000;
// Evaluates to 0x48. Both bits must be present for the shell font, while DS_SETFONT by itself just
// announces that the template names a font.
inline constexpr DWORD DS_SHELLFONT = DS_SETFONT | DS_FIXEDSYS;
inline constexpr UINT DM_GETDEFID = WM_USER + 0;
inline constexpr UINT DM_SETDEFID = WM_USER + 1;
// Marks a valid DM_GETDEFID answer: it is in the high word, with the default button's id in the
// low word. An answer of 0x534B0001 therefore means that IDOK is the default.
inline constexpr WORD DC_HASDEFID = 0x534B;
inline constexpr LRESULT DLGC_WANTARROWS = 0x0001;
inline constexpr LRESULT DLGC_WANTTAB = 0x0002;
inline constexpr LRESULT DLGC_WANTALLKEYS = 0x0004;
// Same bit as DLGC_WANTALLKEYS under a second name, so a dialog cannot tell which of the two a
// control returned.
inline constexpr LRESULT DLGC_WANTMESSAGE = 0x0004;
inline constexpr LRESULT DLGC_HASSETSEL = 0x0008;
inline constexpr LRESULT DLGC_DEFPUSHBUTTON = 0x0010;
inline constexpr LRESULT DLGC_UNDEFPUSHBUTTON = 0x0020;
inline constexpr LRESULT DLGC_RADIOBUTTON = 0x0040;
inline constexpr LRESULT DLGC_WANTCHARS = 0x0080;
inline constexpr LRESULT DLGC_STATIC = 0x0100;
inline constexpr LRESULT DLGC_BUTTON = 0x2000;
// The dialog class ("#32770").
inline LPCWSTR WC_DIALOG = MAKEINTRESOURCEW(0x8002);

// Left incomplete, since the creation functions take the template as const void*. A template in
// memory is a variable-length block, not an array of a fixed structure.
struct DLGTEMPLATE;
HWND CreateDialogIndirectParamW(HINSTANCE instance, const void* dialog_template, HWND parent,
                                DLGPROC proc, LPARAM init_param);
// Does not return until EndDialog is called, and returns the value given there, whereas
// CreateDialogIndirectParamW returns the window at once. A modeless dialog must be closed with
// DestroyWindow instead.
INT_PTR DialogBoxIndirectParamW(HINSTANCE instance, const void* dialog_template, HWND parent,
                                DLGPROC proc, LPARAM init_param);
HWND CreateDialogParamW(HINSTANCE instance, LPCWSTR template_name, HWND parent, DLGPROC proc,
                        LPARAM init_param);
INT_PTR DialogBoxParamW(HINSTANCE instance, LPCWSTR template_name, HWND parent, DLGPROC proc,
                        LPARAM init_param);
BOOL EndDialog(HWND dialog, INT_PTR result);
LRESULT DefDlgProcW(HWND dialog, UINT msg, WPARAM wparam, LPARAM lparam);
// Handles Tab, arrow, Enter and Escape keys for a modeless dialog. When it answers TRUE the
// message has been dealt with and must not be translated or dispatched again.
BOOL IsDialogMessageW(HWND dialog, MSG* msg);
// Converts dialog units in place, four to an average character width and eight to a character
// height of the dialog's font. With a base of 8 by 16 pixels, a width of 50 becomes 100 pixels and
// a height of 14 becomes 28.
BOOL MapDialogRect(HWND dialog, RECT* rect);
LONG GetDialogBaseUnits();
HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous);
HWND GetNextDlgGroupItem(HWND dialog, HWND control, BOOL previous);

// ---- Monitors and system metrics --------------------------------------------------------------
inline constexpr DWORD MONITOR_DEFAULTTONULL = 0;
inline constexpr DWORD MONITOR_DEFAULTTOPRIMARY = 1;
// Gives a usable monitor for a point or window outside every screen. With MONITOR_DEFAULTTONULL
// the caller has to handle a null result before calling GetMonitorInfoW.
inline constexpr DWORD MONITOR_DEFAULTTONEAREST = 2;
inline constexpr DWORD MONITORINFOF_PRIMARY = 1;
HMONITOR MonitorFromPoint(POINT point, DWORD flags);
HMONITOR MonitorFromRect(const RECT* rect, DWORD flags);
HMONITOR MonitorFromWindow(HWND hwnd, DWORD flags);
BOOL GetMonitorInfoW(HMONITOR monitor, MONITORINFO* info);
inline constexpr int SM_CXSCREEN = 0;
inline constexpr int SM_CYSCREEN = 1;
// The width of a vertical bar, not to be confused with SM_CYVSCROLL (20), the height of its arrow
// button. It is what a vertical bar takes from the client width, as SM_CYHSCROLL is what a
// horizontal one takes from the height.
inline constexpr int SM_CXVSCROLL = 2;
inline constexpr int SM_CYHSCROLL = 3;
inline constexpr int SM_CYCAPTION = 4;
inline constexpr int SM_CXBORDER = 5;
inline constexpr int SM_CYBORDER = 6;
inline constexpr int SM_CXDLGFRAME = 7;
inline constexpr int SM_CYDLGFRAME = 8;
inline constexpr int SM_CYVTHUMB = 9;
inline constexpr int SM_CXHTHUMB = 10;
inline constexpr int SM_CXICON = 11;
inline constexpr int SM_CYICON = 12;
inline constexpr int SM_CXCURSOR = 13;
inline constexpr int SM_CYCURSOR = 14;
inline constexpr int SM_CYMENU = 15;
inline constexpr int SM_CYVSCROLL = 20;
inline constexpr int SM_CXHSCROLL = 21;
// When non-zero the left and right mouse buttons are swapped, so code that polls physical buttons
// has to allow for it.
inline constexpr int SM_SWAPBUTTON = 23;
inline constexpr int SM_CXFRAME = 32;
inline constexpr int SM_CYFRAME = 33;
inline constexpr int SM_CXDOUBLECLK = 36;
inline constexpr int SM_CYDOUBLECLK = 37;
inline constexpr int SM_CXEDGE = 45;
inline constexpr int SM_CYEDGE = 46;
inline constexpr int SM_CXSMICON = 49;
inline constexpr int SM_CYSMICON = 50;
// Together with SM_CYDRAG, how far the pointer may move with a button held before it counts as a
// drag. Without such a threshold a slightly unsteady click would start one.
inline constexpr int SM_CXDRAG = 68;
inline constexpr int SM_CYDRAG = 69;
inline constexpr int SM_CXMENUCHECK = 71;
inline constexpr int SM_CYMENUCHECK = 72;
inline constexpr int SM_CXVIRTUALSCREEN = 78;
inline constexpr int SM_CYVIRTUALSCREEN = 79;
inline constexpr int SM_CMONITORS = 80;
int GetSystemMetrics(int index);
#include "platform/win/user/controls.h"
