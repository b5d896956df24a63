// edit.cpp — the EDIT control (single line): text with a selection, a text limit, ES_NUMBER and
// ES_READONLY, and the notifications Windows sends (EN_UPDATE and EN_CHANGE after every change
// of the text, also after WM_SETTEXT; EN_SETFOCUS, EN_KILLFOCUS, EN_MAXTEXT).
#include <algorithm>

#include "platform/win/user/control_paint.h"
#include "platform/win/user/control_state.h"

namespace sw::impl {
namespace {

// Implements a single-line edit control as a window procedure over two pieces of state: the text
// held in the Window and a per-window EditState. Typing, deleting and EM_REPLACESEL go through
// Replace, which swaps the selected range for new text, enforces the limit and notifies;
// WM_SETTEXT instead assigns the text directly. Deleting a single character works by first
// widening an empty selection over it. Notifications can run code that destroys the window, so
// they come after the state is updated.
struct EditState {
  // The fixed end of the selection; sel_end is the moving end and the caret. Either may be the
  // larger, so code that needs a range takes their min and max.
  size_t sel_start = 0;
  size_t sel_end = 0;
  size_t limit = 0x7FFE;  // 32,766 characters until EM_LIMITTEXT
  bool modified = false;
};

// The handler of the first notification may destroy the control, hence the check before the
// second.
void Changed(HWND hwnd) {
  Notify(hwnd, EN_UPDATE);
  if (IsWindow(hwnd)) Notify(hwnd, EN_CHANGE);
}

// Replaces the selection with text, clipped to the limit; returns false when nothing fits.
bool Replace(HWND hwnd, std::u16string text, bool user) {
  Window& w = Get(hwnd);
  EditState& s = ControlState<EditState>(hwnd);
  size_t a = std::min(s.sel_start, s.sel_end), b = std::max(s.sel_start, s.sel_end);
  // Clamped so that a selection reaching past the text cannot make the replace below throw.
  a = std::min(a, w.text.size());
  b = std::min(b, w.text.size());
  // Case folding covers only ASCII letters; others pass through unchanged.
  if (w.style & ES_UPPERCASE)
    for (auto& c : text)
      if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
  if (w.style & ES_LOWERCASE)
    for (auto& c : text)
      if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
  // Room is counted as if the selection were already gone: limit 10, 8 characters with 3 selected
  // leaves 10 - 5 = 5. The comparison guards the unsigned subtraction when the text already
  // exceeds the limit, as WM_SETTEXT does not apply it.
  size_t room = s.limit > w.text.size() - (b - a) ? s.limit - (w.text.size() - (b - a)) : 0;
  bool truncated = text.size() > room;
  if (truncated) text.resize(room);
  // With a selection present, empty text is a deletion and continues below.
  if (text.empty() && a == b) {
    if (truncated) Notify(hwnd, EN_MAXTEXT);
    return false;
  }
  w.text.replace(a, b - a, text);
  s.sel_start = s.sel_end = a + text.size();
  if (user) s.modified = true;
  InvalidateRect(hwnd, nullptr, TRUE);
  // From here on w and s may refer to a destroyed window, so only hwnd is used.
  Changed(hwnd);
  if (truncated && IsWindow(hwnd)) Notify(hwnd, EN_MAXTEXT);
  return true;
}

}  // namespace

LRESULT CALLBACK EditProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  Window* w = Find(hwnd);
  if (!w) return 0;
  EditState& s = ControlState<EditState>(hwnd);
  switch (msg) {
    case WM_NCCREATE: {
      LRESULT r = DefWindowProcW(hwnd, msg, wparam, lparam);
      s.sel_start = s.sel_end = 0;
      return r;
    }
    case WM_SETTEXT: {
      w->text = Text(reinterpret_cast<LPCWSTR>(lparam));
      s.sel_start = s.sel_end = 0;
      // Text set by the program counts as unmodified, and the caret returns to the start.
      s.modified = false;
      InvalidateRect(hwnd, nullptr, TRUE);
      Changed(hwnd);
      return TRUE;
    }
    case WM_GETDLGCODE:
      // Asks a dialog to leave characters and arrow keys to this control, and tells it that
      // EM_SETSEL is supported.
      return DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
    case WM_CHAR: {
      char16_t c = static_cast<char16_t>(wparam);
      if (w->style & ES_READONLY) return 0;
      if (c == 8) {  // backspace
        if (s.sel_start == s.sel_end) {
          if (s.sel_start == 0) return 0;
          // With the caret at 3 this selects 2 to 3, and Replace removes that character and leaves
          // the caret at 2.
          s.sel_start -= 1;
        }
        Replace(hwnd, u"", true);
        return 0;
      }
      if (c < 32) return 0;
      // Filters typed characters only; text from WM_SETTEXT or EM_REPLACESEL is not checked for
      // digits.
      if ((w->style & ES_NUMBER) && (c < u'0' || c > u'9')) {
        MessageBeep(0);  // Windows shows a balloon and refuses the character
        return 0;
      }
      Replace(hwnd, std::u16string(1, c), true);
      return 0;
    }
    case WM_KEYDOWN: {
      bool shift = GetKeyState(VK_SHIFT) < 0;
      size_t len = w->text.size();
      size_t caret = s.sel_end;
      switch (wparam) {
        case VK_DELETE:
          if (w->style & ES_READONLY) return 0;
          if (s.sel_start == s.sel_end) {
            if (s.sel_end >= len) return 0;
            s.sel_end += 1;
          }
          Replace(hwnd, u"", true);
          return 0;
        case VK_LEFT:
          caret = caret > 0 ? caret - 1 : 0;
          break;
        case VK_RIGHT:
          caret = std::min(caret + 1, len);
          break;
        case VK_HOME:
          caret = 0;
          break;
        case VK_END:
          caret = len;
          break;
        default:
          return 0;
      }
      // With Shift the anchor stays put, so anchor 2 and caret 5 become 2 and 4 after Left;
      // without it both ends meet at the new caret.
      s.sel_end = caret;
      if (!shift) s.sel_start = caret;
      return 0;
    }
    case EM_SETSEL: {
      auto start = static_cast<long long>(static_cast<INT_PTR>(wparam));
      auto end = static_cast<long long>(lparam);
      size_t len = w->text.size();
      if (start == -1) {  // remove the selection, keeping the caret
        s.sel_start = s.sel_end;
        return 0;
      }
      // An end of -1 means the end of the text, so 0 and -1 select everything; other values are
      // clamped, and 2 to 99 in a 5-character text gives 2 to 5.
      if (end == -1) end = static_cast<long long>(len);
      s.sel_start =
          static_cast<size_t>(std::clamp<long long>(start, 0, static_cast<long long>(len)));
      s.sel_end = static_cast<size_t>(std::clamp<long long>(end, 0, static_cast<long long>(len)));
      return 0;
    }
    case EM_GETSEL: {
      auto a = static_cast<DWORD>(std::min(s.sel_start, s.sel_end));
      auto b = static_cast<DWORD>(std::max(s.sel_start, s.sel_end));
      // Both pointers are optional and receive full positions, while the packed return value caps
      // each at 0xFFFF.
      if (wparam) *reinterpret_cast<DWORD*>(wparam) = a;
      if (lparam) *reinterpret_cast<DWORD*>(lparam) = b;
      return static_cast<LRESULT>(MAKELONG(static_cast<WORD>(std::min<DWORD>(a, 0xFFFF)),
                                           static_cast<WORD>(std::min<DWORD>(b, 0xFFFF))));
    }
    case EM_REPLACESEL:
      // Passing false leaves the modified flag as it was; ES_READONLY does not block this path.
      Replace(hwnd, Text(reinterpret_cast<LPCWSTR>(lparam)), false);
      return 0;
    case EM_LIMITTEXT:
      // Zero selects the largest limit. Existing text is not shortened; the limit acts on later
      // replacements.
      s.limit = wparam ? static_cast<size_t>(wparam) : 0x7FFFFFFE;
      return 0;
    case EM_GETLIMITTEXT:
      return static_cast<LRESULT>(s.limit);
    case EM_GETMODIFY:
      return s.modified ? TRUE : FALSE;
    case EM_SETMODIFY:
      s.modified = wparam != 0;
      return 0;
    case EM_SETREADONLY:
      if (wparam)
        w->style |= ES_READONLY;
      else
        w->style &= ~ES_READONLY;
      return TRUE;
    case EM_GETLINECOUNT:
      return 1;
    case WM_SETFOCUS:
      Notify(hwnd, EN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      Notify(hwnd, EN_KILLFOCUS);
      return 0;
    case WM_LBUTTONDOWN:
      if (GetFocus() != hwnd) SetFocus(hwnd);
      return 0;
    case WM_PRINTCLIENT:  // WM_PRINT with PRF_CLIENT: the same look into the given DC
      // The caller supplies the DC, so BeginPaint, which works on the update region, is not
      // involved here.
      if (wparam) PaintEdit(hwnd, reinterpret_cast<HDC>(wparam));
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
      if (dc) PaintEdit(hwnd, dc);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_ERASEBKGND:
      // Nonzero reports the background as handled, so no separate erase happens before painting.
      return 1;
  }
  return DefWindowProcW(hwnd, msg, wparam, lparam);
}

}  // namespace sw::impl
