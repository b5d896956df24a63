// text_fit.cpp — the room of a control's text and the text's laid-out size, by the rules the
// built-in controls paint with (control_paint.cpp).
#include "platform/win/user/text_fit.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "platform/win/gdi/user_draw.h"
#include "platform/win/gdi/wingdi.h"
#include "platform/win/user/controls.h"

namespace sw {
namespace {

// Folds only ASCII A-Z, which is enough for the comparisons with "static" and "button": window
// class names ignore case, so "Button" and "BUTTON" must select the same rules.
std::u16string Lower(std::u16string s) {
  for (auto& c : s)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  return s;
}

// The buffer has one unit more than the reported length for the terminator, and the result is then
// cut to the count really copied. For "OK", n is 2, the buffer holds 3 units and the string ends
// with 2. A failed or empty read gives an empty string.
std::u16string WindowText(HWND hwnd) {
  const int n = GetWindowTextLengthW(hwnd);
  std::u16string text(static_cast<size_t>(n) + 1, u'\0');
  const int got = GetWindowTextW(hwnd, text.data(), n + 1);
  text.resize(static_cast<size_t>(std::max(got, 0)));
  return text;
}

// The text's size laid out by DrawText in `format` within `width` pixels (DT_CALCRECT).
SIZE Layout(HWND control, const std::u16string& text, UINT format, int width) {
  // A memory DC is enough because DT_CALCRECT measures without drawing. With no font set on the
  // control, the DC's default font does the measuring.
  HDC dc = CreateCompatibleDC(nullptr);
  HFONT font = reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0));
  HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
  // The width is raised to at least 1 because a narrow control can leave zero or negative room
  // once its margins are taken off. With DT_WORDBREAK the height grows as lines wrap; with
  // DT_SINGLELINE the right edge moves out to the text's full width.
  RECT r{0, 0, std::max(width, 1), 0};
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r, format | DT_CALCRECT);
  // The font belongs to the control, so it is deselected and never deleted here.
  if (old) SelectObject(dc, old);
  DeleteDC(dc);
  return SIZE{r.right - r.left, r.bottom - r.top};
}

// A check box or radio button: its text stands after the glyph.
bool IsCheckType(DWORD type) {
  return type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_3STATE ||
         type == BS_AUTO3STATE || type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON;
}

}  // namespace

// Returns nullopt for a dead window, empty text, or a class or style whose text is not laid out by
// the rules below, so callers must not read nullopt as "fits".
std::optional<TextFit> MeasureControlText(HWND control) {
  if (!IsWindow(control)) return std::nullopt;
  TextFit fit;
  fit.control = control;
  fit.id = GetDlgCtrlID(control);
  WCHAR cls[64] = {};
  GetClassNameW(control, cls, 64);
  fit.className = cls;
  fit.text = WindowText(control);
  if (fit.text.empty()) return std::nullopt;
  RECT client{};
  GetClientRect(control, &client);
  const int width = client.right - client.left, height = client.bottom - client.top;
  const auto style = static_cast<DWORD>(GetWindowLongW(control, GWL_STYLE));
  const std::u16string kind = Lower(fit.className);
  UINT format = 0;
  if (kind == u"static") {
    // The type is a value in the low style bits, not a set of flags, so it is masked out and
    // compared whole.
    const DWORD type = style & SS_TYPEMASK;
    if (type != SS_LEFT && type != SS_CENTER && type != SS_RIGHT && type != SS_SIMPLE &&
        type != SS_LEFTNOWORDWRAP)
      return std::nullopt;
    if (style & SS_ENDELLIPSIS) return std::nullopt;  // shortened with "..." by design
    format = DT_WORDBREAK | DT_EXPANDTABS;
    // These styles keep the text on one line, so too long a text shows up as excess width. The
    // wrapping styles show it as excess height.
    if (type == SS_SIMPLE || type == SS_LEFTNOWORDWRAP || (style & SS_CENTERIMAGE))
      format = DT_SINGLELINE | DT_EXPANDTABS;
    if (style & SS_NOPREFIX) format |= DT_NOPREFIX;
    fit.room = SIZE{width, height};
  } else if (kind == u"button") {
    const DWORD type = style & BS_TYPEMASK;
    if (type == BS_OWNERDRAW || (style & (BS_BITMAP | BS_ICON))) return std::nullopt;
    format = DT_SINGLELINE;
    if (IsCheckType(type))
      fit.room = SIZE{width - kCheckTextOffset, height};
    else if (type == BS_GROUPBOX)
      fit.room = SIZE{width - 2 * kGroupCaptionInset, height};
    else
      fit.room = SIZE{width - 2 * kPushTextMargin, height};
  } else {
    return std::nullopt;
  }
  // Layout gets the room's width, not the client's, so wrapping happens where the margins leave
  // off.
  fit.needed = Layout(control, fit.text, format, fit.room.cx);
  return fit;
}

// Rebuilds where the control paints its text from the measured size and the style. Gives nullopt
// when the text can't be measured or takes more than one line.
std::optional<RECT> LastGlyphRect(HWND control) {
  const auto fit = MeasureControlText(control);
  if (!fit) return std::nullopt;
  HDC dc = CreateCompatibleDC(nullptr);
  HFONT font = reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0));
  HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
  TEXTMETRICW tm{};
  GetTextMetricsW(dc, &tm);
  // The shown text (mnemonic prefixes taken out) and its last character's advance.
  const auto style = static_cast<DWORD>(GetWindowLongW(control, GWL_STYLE));
  const bool isStatic = Lower(fit->className) == u"static";
  std::u16string shown;
  for (size_t i = 0; i < fit->text.size(); ++i) {
    // A '&' is dropped and the character after it is kept as is, so "&Save" gives "Save" and
    // "A&&B" gives "A&B". A lone '&' at the end stays.
    if (fit->text[i] == u'&' && !(isStatic && (style & SS_NOPREFIX)) && i + 1 < fit->text.size()) {
      ++i;
    }
    shown += fit->text[i];
  }
  SIZE last{};
  GetTextExtentPoint32W(dc, shown.empty() ? u" " : &shown.back(), 1, &last);
  if (old) SelectObject(dc, old);
  DeleteDC(dc);
  // Anything taller than one line has wrapped, and the full width then no longer tells where the
  // last character ends.
  if (fit->needed.cy > tm.tmHeight) return std::nullopt;
  RECT client{};
  GetClientRect(control, &client);
  const int lineHeight = tm.tmHeight;
  int left = 0;  // of the text
  // Centred vertically unless a case below resets it: a 13-pixel line in a 23-pixel client starts
  // at 5.
  int top = (client.bottom - lineHeight) / 2;
  if (isStatic) {
    const DWORD type = style & SS_TYPEMASK;
    if (type == SS_CENTER) left = (client.right - fit->needed.cx) / 2;
    if (type == SS_RIGHT) left = client.right - fit->needed.cx;
    if (!(style & SS_CENTERIMAGE)) top = 0;
  } else {
    const DWORD type = style & BS_TYPEMASK;
    if (IsCheckType(type)) {
      left = kCheckTextOffset;
    } else if (type == BS_GROUPBOX) {
      left = kGroupCaptionInset;
      top = 0;
    } else {
      left = (client.right - fit->needed.cx) / 2;
    }
  }
  const int right = left + fit->needed.cx;
  // The box is the last character's advance, counted back from the text's right edge. Centred text
  // 40 wide in a 100-wide client spans 30 to 70; with a last advance of 6 the box is 64 to 70.
  return RECT{right - last.cx, top, right, top + lineHeight};
}

// Checks geometry first, then pixels. The picture's pixel (0,0) must be the client origin of
// `pictured`. `why` may be null and is written only on failure.
bool LastGlyphShown(const gdi::Surface& picture, HWND pictured, HWND control, std::string* why) {
  auto fail = [&](const std::string& text) {
    if (why) *why = text;
    return false;
  };
  const auto glyph = LastGlyphRect(control);
  if (!glyph) return fail("no one-line text");
  RECT client{};
  GetClientRect(control, &client);
  if (glyph->left < 0 || glyph->right > client.right || glyph->bottom > client.bottom)
    return fail("the last glyph's box (" + std::to_string(glyph->left) + ".." +
                std::to_string(glyph->right) + ") leaves the control (width " +
                std::to_string(client.right) + ")");
  POINT origin{0, 0};
  MapWindowPoints(control, pictured, &origin, 1);
  // The range starts inverted, so a box lying wholly outside the picture leaves high - low at -255
  // and fails as having no ink.
  int low = 255, high = 0;
  for (int y = glyph->top; y < glyph->bottom; ++y)
    for (int x = glyph->left; x < glyph->right; ++x) {
      const int px = origin.x + x, py = origin.y + y;
      if (px < 0 || py < 0 || px >= picture.width || py >= picture.height) continue;
      const std::uint32_t p = picture.At(px, py);
      // Weighted brightness from 0 to 255, with red in bits 16-23, green in 8-15 and blue in 0-7.
      // Pure red gives 255 * 299 / 1000 = 76.
      const int luma = static_cast<int>(
          (((p >> 16) & 0xFF) * 299 + ((p >> 8) & 0xFF) * 587 + (p & 0xFF) * 114) / 1000);
      low = std::min(low, luma);
      high = std::max(high, luma);
    }
  // Ink is judged by contrast within the box, not by a fixed colour, so light text on dark passes
  // as well as dark on light.
  if (high - low < 80) return fail("no ink in the last glyph's box");
  return true;
}

// Walks the descendants of `root` level by level; `root` itself is not measured. Controls that
// can't be measured are left out of the result, but their children are still visited.
std::vector<TextFit> ClippedTexts(HWND root, bool visibleOnly) {
  std::vector<TextFit> out;
  std::vector<HWND> pending;
  for (HWND c = GetWindow(root, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) pending.push_back(c);
  // Indexed because the body appends to `pending`, which can reallocate and would invalidate
  // iterators.
  for (size_t i = 0; i < pending.size(); ++i) {
    HWND c = pending[i];
    // Skipping here also leaves out the window's children, which can't be visible under a hidden
    // parent.
    if (visibleOnly && !IsWindowVisible(c)) continue;
    if (auto fit = MeasureControlText(c); fit && !fit->Fits()) out.push_back(*fit);
    for (HWND k = GetWindow(c, GW_CHILD); k; k = GetWindow(k, GW_HWNDNEXT)) pending.push_back(k);
  }
  return out;
}

}  // namespace sw
