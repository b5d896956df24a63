// dialog.cpp — dialogs built from templates, the dialog manager (default dialog processing,
// keyboard navigation), modal dialogs run by the scripted driver, and message boxes.
#include "platform/win/user/dialog.h"

#include <algorithm>
#include <stdexcept>

#include "platform/base/winerror.h"
#include "platform/win/gdi/user_draw.h"
#include "platform/win/gdi/wingdi.h"
#include "platform/win/kernel/last_error.h"
#include "platform/win/user/control_state.h"
#include "platform/win/user/controls.h"
#include "platform/win/user/modal_script.h"

namespace sw {

SIZE FontBaseUnits(HFONT font) {
  static constexpr char16_t kLetters[] = u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, font);
  SIZE extent{};
  GetTextExtentPoint32W(dc, kLetters, 52, &extent);
  TEXTMETRICW tm{};
  GetTextMetricsW(dc, &tm);
  SelectObject(dc, old);
  DeleteDC(dc);
  // The average of the letters' widths, rounded to the nearest pixel.
  return SIZE{std::max<LONG>(1, (extent.cx / 26 + 1) / 2), std::max<LONG>(1, tm.tmHeight)};
}

}  // namespace sw

namespace sw::impl {

void ResetDialogs() { sw::test::ResetScripts(); }

namespace {

int Mul(int a, int b, int c) {
  long long n = static_cast<long long>(a) * b;
  return static_cast<int>(n >= 0 ? (n + c / 2) / c : -((-n + c / 2) / c));
}

bool IsSpecialDialogResult(UINT msg) {
  return (msg >= WM_CTLCOLOREDIT && msg <= WM_CTLCOLORSTATIC) || msg == WM_INITDIALOG ||
         msg == 0x0039 /* WM_COMPAREITEM */ || msg == 0x002E /* WM_VKEYTOITEM */ ||
         msg == 0x002F /* WM_CHARTOITEM */ || msg == 0x0037 /* WM_QUERYDRAGICON */;
}

LPCWSTR ClassFor(const NameOrOrdinal& c, std::u16string& storage) {
  storage = c.isOrdinal ? ClassNameOfAtom(c.ordinal) : c.text;
  return storage.c_str();
}

// Whether `name` is `lower` in any case.
bool IsClassNamed(const std::u16string& name, std::u16string_view lower) {
  if (name.size() != lower.size()) return false;
  for (size_t i = 0; i < name.size(); ++i) {
    char16_t c = name[i];
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    if (c != lower[i]) return false;
  }
  return true;
}

bool IsStaticClass(const std::u16string& name) { return IsClassNamed(name, u"static"); }

HWND DefaultButton(HWND dlg) {
  LRESULT def = SendMessageW(dlg, DM_GETDEFID, 0, 0);
  if (HIWORD(static_cast<std::uintptr_t>(def)) == DC_HASDEFID)
    return GetDlgItem(dlg, LOWORD(static_cast<std::uintptr_t>(def)));
  return nullptr;
}

bool Navigable(HWND h) {
  Window* w = Find(h);
  return w && (w->style & WS_VISIBLE) && !(w->style & WS_DISABLED);
}

// Children in dialog order (z-order, which is creation order unless changed).
std::vector<HWND> DialogOrder(HWND dlg) {
  Window* w = Find(dlg);
  if (!w) return {};
  return w->children;
}

void FocusControl(HWND control) {
  SetFocus(control);
  if (SendMessageW(control, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL)
    SendMessageW(control, EM_SETSEL, 0, -1);
}

}  // namespace

LRESULT CALLBACK DialogClassProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  auto proc = reinterpret_cast<DLGPROC>(GetWindowLongPtrW(hwnd, DWLP_DLGPROC));
  if (proc) {
    SetWindowLongPtrW(hwnd, DWLP_MSGRESULT, 0);
    INT_PTR r = proc(hwnd, msg, wparam, lparam);
    if (r) {
      if (IsSpecialDialogResult(msg)) return r;
      return Find(hwnd) ? GetWindowLongPtrW(hwnd, DWLP_MSGRESULT) : 0;
    }
  }
  if (!Find(hwnd)) return 0;
  return DefDlgProcW(hwnd, msg, wparam, lparam);
}

// The dialog's controls, its font and its WM_INITDIALOG, once the dialog window is made.
HWND FillDialog(HWND dlg, const DialogTemplate& t, int template_id, DLGPROC proc, LPARAM init_param,
                bool modal, HFONT font, HINSTANCE instance, int bx, int by);

HWND CreateDialogFromTemplate(HINSTANCE instance, const DialogTemplate& t, HWND parent,
                              DLGPROC proc, LPARAM init_param, int template_id, bool modal) {
  // The dialog font at the DPI of the monitor the dialog appears on, and the dialog base units:
  // those of that font as the platform computes them (the average width of the 52 letters and
  // the character height); without a font of the template's own, those of 6 x 13 at 96 DPI,
  // scaled by the DPI.
  HWND owner_root = parent ? GetAncestor(parent, GA_ROOT) : nullptr;
  HMONITOR mon = owner_root ? MonitorFromWindow(owner_root, MONITOR_DEFAULTTONEAREST)
                            : MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
  UINT dpi_x = 96, dpi_y = 96;
  MonitorDpi(mon, &dpi_x, &dpi_y);
  DWORD style = t.style;
  HFONT font = nullptr;
  if (style & DS_SETFONT) {
    LOGFONTW lf{};
    lf.lfHeight = -Mul(t.pointSize, static_cast<int>(dpi_y), 72);
    // The classic template carries no weight, italic or charset: normal, upright, default.
    lf.lfWeight = t.extended && t.weight ? t.weight : static_cast<LONG>(FW_NORMAL);
    lf.lfItalic = t.extended ? t.italic : 0;
    lf.lfCharSet = t.extended ? t.charset : static_cast<BYTE>(DEFAULT_CHARSET);
    std::u16string face = t.typeface;
    size_t n = std::min<size_t>(face.size(), LF_FACESIZE - 1);
    std::copy_n(face.begin(), n, lf.lfFaceName);
    font = CreateFontIndirectW(&lf);
  }
  int bx = Mul(6, static_cast<int>(dpi_x), 96), by = Mul(13, static_cast<int>(dpi_y), 96);
  if (font) {
    const SIZE units = FontBaseUnits(font);
    bx = units.cx;
    by = units.cy;
  }
  auto map_x = [&](int v) { return Mul(v, bx, 4); };
  auto map_y = [&](int v) { return Mul(v, by, 8); };

  bool child = (style & WS_CHILD) != 0;
  int x = map_x(t.x), y = map_y(t.y), cx = map_x(t.cx), cy = map_y(t.cy);
  if (!child && parent && !(style & DS_ABSALIGN)) {
    POINT o{0, 0};
    ClientToScreen(parent, &o);
    x += o.x;
    y += o.y;
  }
  if (!child && (style & (DS_CENTER | DS_CENTERMOUSE))) {
    MONITORINFO mi{sizeof mi, {}, {}, 0};
    POINT cursor;
    GetCursorPos(&cursor);
    HMONITOR m =
        (style & DS_CENTERMOUSE) ? MonitorFromPoint(cursor, MONITOR_DEFAULTTONEAREST) : mon;
    GetMonitorInfoW(m, &mi);
    RECT ref = mi.rcWork;
    if ((style & DS_CENTER) && owner_root && !(style & DS_CENTERMOUSE))
      GetWindowRect(owner_root, &ref);
    if (style & DS_CENTERMOUSE) ref = RECT{cursor.x, cursor.y, cursor.x, cursor.y};
    x = (ref.left + ref.right - cx) / 2;
    y = (ref.top + ref.bottom - cy) / 2;
    // Keep it inside the work area.
    x = std::clamp(x, mi.rcWork.left, std::max(mi.rcWork.left, mi.rcWork.right - cx));
    y = std::clamp(y, mi.rcWork.top, std::max(mi.rcWork.top, mi.rcWork.bottom - cy));
  }
  std::u16string cls_storage;
  LPCWSTR cls = t.windowClass.empty() ? WC_DIALOG : ClassFor(t.windowClass, cls_storage);
  HWND dlg = CreateWindowExW(t.exStyle, cls, t.title.c_str(), style & ~WS_VISIBLE, x, y, cx, cy,
                             parent, nullptr, instance, nullptr);
  if (!dlg) {
    if (font) DeleteObject(font);
    return nullptr;
  }
  // A failure thrown while the dialog is filled (memory refused for a control or in the dialog's
  // WM_INITDIALOG) destroys the half-made dialog before it goes on, as a control that cannot be
  // made does: its procedure's object is still there to be told.
  try {
    return FillDialog(dlg, t, template_id, proc, init_param, modal, font, instance, bx, by);
  } catch (...) {
    try {
      if (IsWindow(dlg)) DestroyWindow(dlg);
    } catch (...) {
    }
    throw;
  }
}

HWND FillDialog(HWND dlg, const DialogTemplate& t, int template_id, DLGPROC proc, LPARAM init_param,
                bool modal, HFONT font, HINSTANCE instance, int bx, int by) {
  const DWORD style = t.style;
  auto map_x = [&](int v) { return Mul(v, bx, 4); };
  auto map_y = [&](int v) { return Mul(v, by, 8); };
  Window& w = Get(dlg);
  w.is_dialog = true;
  w.dialog_template_id = template_id;
  w.props[u"sw.dlu.x"] = reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(bx));
  w.props[u"sw.dlu.y"] = reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(by));
  SetWindowLongPtrW(dlg, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(proc));

  if (font) SendMessageW(dlg, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  for (const auto& it : t.items) {
    std::u16string item_cls;
    LPCWSTR c = ClassFor(it.windowClass, item_cls);
    LPCWSTR text = it.title.isOrdinal ? MAKEINTRESOURCEW(it.title.ordinal) : it.title.text.c_str();
    HWND h = CreateWindowExW(
        it.exStyle | WS_EX_NOPARENTNOTIFY, c, IS_INTRESOURCE(text) ? u"" : text,
        it.style | WS_CHILD, map_x(it.x), map_y(it.y), map_x(it.cx), map_y(it.cy), dlg,
        reinterpret_cast<HMENU>(static_cast<std::uintptr_t>(it.id)), instance, nullptr);
    if (!h) {
      if (style & DS_NOFAILCREATE) continue;
      DestroyWindow(dlg);
      return nullptr;
    }
    if (font) SendMessageW(h, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    // A drop-down combo's template height is that of its open list: its closed selection field
    // is as tall as the dialog font's cell plus two pixels (and its sunken edge), as in Windows.
    if (IsClassNamed(item_cls, u"combobox") && (it.style & CBS_DROPDOWNLIST) >= CBS_DROPDOWN) {
      HDC dc = GetDC(dlg);
      HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
      TEXTMETRICW tm{};
      GetTextMetricsW(dc, &tm);
      if (old) SelectObject(dc, old);
      ReleaseDC(dlg, dc);
      SendMessageW(h, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1),
                   static_cast<LPARAM>(tm.tmHeight + 2));
    }
    // A static whose text is a resource ordinal shows that image of the dialog's module.
    if (IS_INTRESOURCE(text) && IsStaticClass(item_cls)) {
      DWORD type = it.style & SS_TYPEMASK;
      if (type == SS_BITMAP) {
        if (HBITMAP bmp = LoadBitmapW(instance, text))
          SendMessageW(h, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bmp));
      } else if (type == SS_ICON) {
        if (HICON icon = LoadIconW(instance, text))
          SendMessageW(h, STM_SETICON, reinterpret_cast<WPARAM>(icon), 0);
      }
    }
  }
  HWND first = GetNextDlgTabItem(dlg, nullptr, FALSE);
  if (SendMessageW(dlg, WM_INITDIALOG, reinterpret_cast<WPARAM>(first), init_param) && first &&
      IsWindow(first))
    FocusControl(first);
  if (!IsWindow(dlg)) return nullptr;
  if ((style & WS_VISIBLE) || modal) ShowWindow(dlg, SW_SHOWNORMAL);
  return IsWindow(dlg) ? dlg : nullptr;
}

INT_PTR RunModalDialog(HWND dlg, HWND parent) {
  HWND owner = parent ? GetAncestor(parent, GA_ROOT) : nullptr;
  bool owner_was_enabled = owner && IsWindowEnabled(owner);
  if (owner_was_enabled) EnableWindow(owner, FALSE);
  struct Cleanup {
    HWND dlg, owner;
    bool reenable;
    ~Cleanup() {
      if (reenable && IsWindow(owner)) EnableWindow(owner, TRUE);
      if (IsWindow(dlg)) DestroyWindow(dlg);
    }
  } cleanup{dlg, owner, owner_was_enabled};
  Window& w = Get(dlg);
  int id = w.dialog_template_id;
  WCHAR caption[256] = {};
  GetWindowTextW(dlg, caption, 256);
  if (!w.dialog_ended) sw::test::detail::RunModal(dlg, id);
  Window* after = Find(dlg);
  if (after && !after->dialog_ended)
    throw sw::test::UnexpectedModal("modal dialog " + std::to_string(id) +
                                    " still open after its scripted driver");
  INT_PTR result = after ? after->dialog_result : IDCANCEL;
  sw::test::detail::LogModal(sw::test::ModalRecord{dlg, id, caption, result});
  return result;
}

}  // namespace sw::impl

using namespace sw::impl;

LRESULT DefDlgProcW(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  Window* w = Find(hwnd);
  if (!w) return 0;
  switch (msg) {
    case WM_CLOSE: {
      HWND cancel = GetDlgItem(hwnd, IDCANCEL);
      PostMessageW(hwnd, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                   reinterpret_cast<LPARAM>(cancel));
      return 0;
    }
    case DM_GETDEFID: {
      auto it = w->props.find(u"sw.defid");
      if (it != w->props.end())
        return MAKELONG(static_cast<WORD>(reinterpret_cast<std::uintptr_t>(it->second)),
                        DC_HASDEFID);
      for (HWND c : DialogOrder(hwnd)) {
        Window* k = Find(c);
        if (k && Lower(k->cls->name) == u"button" && (k->style & BS_TYPEMASK) == BS_DEFPUSHBUTTON)
          return MAKELONG(static_cast<WORD>(k->id), DC_HASDEFID);
      }
      return 0;
    }
    case DM_SETDEFID:
      w->props[u"sw.defid"] = reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(wparam));
      return TRUE;
    case WM_ERASEBKGND: {
      // The dialog's own background brush, as its WM_CTLCOLORDLG answers it.
      RECT r;
      GetClientRect(hwnd, &r);
      auto brush = reinterpret_cast<HBRUSH>(
          SendMessageW(hwnd, WM_CTLCOLORDLG, wparam, reinterpret_cast<LPARAM>(hwnd)));
      FillBackground(reinterpret_cast<HDC>(wparam), r,
                     brush ? brush : GetSysColorBrush(COLOR_BTNFACE));
      return 1;
    }
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
      return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
  }
  return DefWindowProcW(hwnd, msg, wparam, lparam);
}

HWND CreateDialogIndirectParamW(HINSTANCE instance, const void* dialog_template, HWND parent,
                                DLGPROC proc, LPARAM init_param) {
  // The caller's template carries no size: its own fields bound the read.
  DialogTemplate t;
  if (!ParseDialogTemplate(dialog_template, SIZE_MAX / 2, &t)) return nullptr;
  return CreateDialogFromTemplate(instance, t, parent, proc, init_param, -1, false);
}

INT_PTR DialogBoxIndirectParamW(HINSTANCE instance, const void* dialog_template, HWND parent,
                                DLGPROC proc, LPARAM init_param) {
  DialogTemplate t;
  if (!ParseDialogTemplate(dialog_template, SIZE_MAX / 2, &t)) return -1;
  return sw::DialogBoxFromTemplate(instance, t, parent, proc, init_param, -1);
}

namespace sw {

HWND CreateDialogFromTemplate(HINSTANCE instance, const DialogTemplate& t, HWND parent,
                              DLGPROC proc, LPARAM init_param, int template_id) {
  return impl::CreateDialogFromTemplate(instance, t, parent, proc, init_param, template_id, false);
}

INT_PTR DialogBoxFromTemplate(HINSTANCE instance, const DialogTemplate& t, HWND parent,
                              DLGPROC proc, LPARAM init_param, int template_id) {
  HWND dlg =
      impl::CreateDialogFromTemplate(instance, t, parent, proc, init_param, template_id, true);
  if (!dlg) return -1;
  return impl::RunModalDialog(dlg, parent);
}

namespace {
DialogTemplateLoader& Loader() {
  static DialogTemplateLoader loader;
  return loader;
}
}  // namespace

void SetDialogTemplateLoader(DialogTemplateLoader loader) { Loader() = std::move(loader); }

std::optional<DialogTemplate> LoadDialogTemplate(HINSTANCE instance, LPCWSTR name) {
  auto bytes = Loader() ? Loader()(instance, name)
                        : LoadResourceBytes(instance, MAKEINTRESOURCEW(5) /* RT_DIALOG */, name);
  if (!bytes) return std::nullopt;
  DialogTemplate t;
  if (!ParseDialogTemplate(bytes->data(), bytes->size(), &t)) return std::nullopt;
  return t;
}

}  // namespace sw

namespace {
int TemplateId(LPCWSTR name) {
  return IS_INTRESOURCE(name) ? static_cast<int>(reinterpret_cast<std::uintptr_t>(name)) : -1;
}
}  // namespace

HWND CreateDialogParamW(HINSTANCE instance, LPCWSTR template_name, HWND parent, DLGPROC proc,
                        LPARAM init_param) {
  auto t = sw::LoadDialogTemplate(instance, template_name);
  if (!t) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  return sw::CreateDialogFromTemplate(instance, *t, parent, proc, init_param,
                                      TemplateId(template_name));
}

INT_PTR DialogBoxParamW(HINSTANCE instance, LPCWSTR template_name, HWND parent, DLGPROC proc,
                        LPARAM init_param) {
  auto t = sw::LoadDialogTemplate(instance, template_name);
  if (!t) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return -1;
  }
  return sw::DialogBoxFromTemplate(instance, *t, parent, proc, init_param,
                                   TemplateId(template_name));
}

BOOL EndDialog(HWND dialog, INT_PTR result) {
  Window* w = Find(dialog);
  if (!w) return FALSE;
  w->dialog_ended = true;
  w->dialog_result = result;
  ShowWindow(dialog, SW_HIDE);
  return TRUE;
}

HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous) {
  std::vector<HWND> order = DialogOrder(dialog);
  if (order.empty()) return nullptr;
  auto tabbable = [](HWND h) {
    Window* w = Find(h);
    return Navigable(h) && (w->style & WS_TABSTOP);
  };
  int n = static_cast<int>(order.size());
  int start = -1;
  for (int i = 0; i < n; ++i)
    if (order[static_cast<size_t>(i)] == control) start = i;
  for (int k = 1; k <= n; ++k) {
    int i = start < 0 ? (previous ? n - k : k - 1) : ((start + (previous ? -k : k)) % n + n) % n;
    if (tabbable(order[static_cast<size_t>(i)])) return order[static_cast<size_t>(i)];
  }
  return nullptr;
}

HWND GetNextDlgGroupItem(HWND dialog, HWND control, BOOL previous) {
  std::vector<HWND> order = DialogOrder(dialog);
  auto me = std::find(order.begin(), order.end(), control);
  if (me == order.end()) return nullptr;
  auto first = me;
  while (first != order.begin() && !(Get(*first).style & WS_GROUP)) --first;
  auto last = me + 1;
  while (last != order.end() && !(Get(*last).style & WS_GROUP)) ++last;
  std::vector<HWND> group(first, last);
  int n = static_cast<int>(group.size());
  int at = static_cast<int>(std::find(group.begin(), group.end(), control) - group.begin());
  for (int k = 1; k <= n; ++k) {
    HWND h = group[static_cast<size_t>(((at + (previous ? -k : k)) % n + n) % n)];
    if (Navigable(h)) return h;
  }
  return control;
}

BOOL IsDialogMessageW(HWND dialog, MSG* msg) {
  if (!msg || !Find(dialog)) return FALSE;
  if (msg->hwnd != dialog && !IsChild(dialog, msg->hwnd)) return FALSE;
  LRESULT code = SendMessageW(msg->hwnd, WM_GETDLGCODE, msg->wParam, reinterpret_cast<LPARAM>(msg));
  if (msg->message == WM_KEYDOWN && !(code & (DLGC_WANTALLKEYS | DLGC_WANTMESSAGE))) {
    switch (msg->wParam) {
      case VK_TAB: {
        if (code & DLGC_WANTTAB) break;
        HWND next = GetNextDlgTabItem(dialog, GetFocus(), GetKeyState(VK_SHIFT) < 0);
        if (next) FocusControl(next);
        return TRUE;
      }
      case VK_RETURN: {
        HWND target = nullptr;
        if (code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON))
          target = msg->hwnd;
        else
          target = DefaultButton(dialog);
        int id = target ? GetDlgCtrlID(target) : IDOK;
        if (target && !IsWindowEnabled(target)) return TRUE;
        SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), BN_CLICKED),
                     reinterpret_cast<LPARAM>(target));
        return TRUE;
      }
      case VK_ESCAPE: {
        HWND cancel = GetDlgItem(dialog, IDCANCEL);
        if (cancel && !IsWindowEnabled(cancel)) return TRUE;
        SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                     reinterpret_cast<LPARAM>(cancel));
        return TRUE;
      }
      default:
        break;
    }
  }
  if (msg->message == WM_CHAR && !(code & (DLGC_WANTALLKEYS | DLGC_WANTCHARS | DLGC_WANTMESSAGE)) &&
      (msg->wParam == u'\t' || msg->wParam == u'\r' || msg->wParam == 27))
    return TRUE;
  TranslateMessage(msg);
  DispatchMessageW(msg);
  return TRUE;
}

BOOL MapDialogRect(HWND dialog, RECT* rect) {
  Window* w = Find(dialog);
  if (!w || !rect) return FALSE;
  auto get = [&](const char16_t* key, int fallback) {
    auto it = w->props.find(key);
    return it == w->props.end() ? fallback
                                : static_cast<int>(reinterpret_cast<std::uintptr_t>(it->second));
  };
  int bx = get(u"sw.dlu.x", 6), by = get(u"sw.dlu.y", 13);
  rect->left = Mul(rect->left, bx, 4);
  rect->right = Mul(rect->right, bx, 4);
  rect->top = Mul(rect->top, by, 8);
  rect->bottom = Mul(rect->bottom, by, 8);
  return TRUE;
}

LONG GetDialogBaseUnits() { return static_cast<LONG>(MAKELONG(8, 16)); }

int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) {
  return sw::test::detail::AnswerMessageBox(
      sw::test::MessageBoxRecord{owner, Text(text), caption ? Text(caption) : u"Error", type, 0});
}

int MessageBoxExW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type, WORD) {
  return MessageBoxW(owner, text, caption, type);
}
