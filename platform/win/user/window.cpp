// window.cpp — window classes, the window tree, styles, positions, visibility, focus and capture.
#include <algorithm>
#include <deque>
#include <mutex>
#include <stdexcept>
#include <unordered_map>

#include "platform/base/winerror.h"
#include "platform/win/gdi/wingdi.h"
#include "platform/win/kernel/last_error.h"
#include "platform/win/user/control_state.h"
#include "platform/win/user/controls.h"
#include "platform/win/user/window_impl.h"

namespace sw::impl {

// The one desktop that the functions here share, built on first use, so code that runs during
// static initialisation can already call it.
Desktop& D() {
  static Desktop desktop;
  return desktop;
}

// DestroyWindow leaves the record in the map and marks it destroyed, so being in the map is not
// enough to count as a window. Sending a message can destroy the window; callers look the handle
// up again afterwards instead of trusting the pointer they had.
Window* Find(HWND hwnd) {
  auto& d = D();
  auto it = d.windows.find(hwnd);
  if (it == d.windows.end() || it->second->destroyed) return nullptr;
  return it->second.get();
}

Window& Get(HWND hwnd) {
  Window* w = Find(hwnd);
  if (!w) throw std::invalid_argument("not a window");
  return *w;
}

// The counter only goes up here, so a new window does not receive the handle of a destroyed one
// whose record is still in the map.
HANDLE NewHandle() {
  auto& d = D();
  d.next_handle += 4;
  return reinterpret_cast<HANDLE>(d.next_handle);
}

// Folds A to Z only and leaves other letters as they are. Class table keys are made with it, so
// lookups must use it too: "Button" and "BUTTON" both become "button".
std::u16string Lower(std::u16string_view s) {
  std::u16string out(s);
  for (auto& c : out)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  return out;
}

std::u16string Text(LPCWSTR s) { return s ? std::u16string(s) : std::u16string(); }

// The client area in its own coordinates, so left and top are 0. A window of 200 by 100 with a
// frame of 3 on each side gives 194 by 94. A scroll bar takes its strip only when both the style
// and its visible flag are set, and a size below zero becomes zero.
RECT ClientRect(const Window& w) {
  RECT r{0, 0, w.rect.right - w.rect.left - w.frame.left - w.frame.right,
         w.rect.bottom - w.rect.top - w.frame.top - w.frame.bottom};
  if ((w.style & WS_VSCROLL) && w.vscroll.visible) r.right -= GetSystemMetrics(SM_CXVSCROLL);
  if ((w.style & WS_HSCROLL) && w.hscroll.visible) r.bottom -= GetSystemMetrics(SM_CYHSCROLL);
  r.right = std::max(r.right, 0);
  r.bottom = std::max(r.bottom, 0);
  return r;
}

// Each rect is relative to the parent's client area, and a top-level rect is in screen
// coordinates, so the sum up the parent chain is the screen position. A child at 10,10 without a
// frame, in a window at 100,50 with a frame of 4 left and 20 top, gives 114,80. Null gives 0,0.
POINT ClientOriginOnScreen(HWND hwnd) {
  POINT p{0, 0};
  for (Window* w = Find(hwnd); w; w = Find(w->parent)) {
    p.x += w->rect.left + w->frame.left;
    p.y += w->rect.top + w->frame.top;
  }
  return p;
}

bool HasScrollBars(const Window& w) {
  return ((w.style & WS_VSCROLL) && w.vscroll.visible) || ((w.style & WS_HSCROLL) && w.hscroll.visible);
}

bool HasFrame(const Window& w) {
  return w.frame.left || w.frame.top || w.frame.right || w.frame.bottom || HasScrollBars(w);
}

void UpdateFrame(HWND hwnd) {
  Window* w = Find(hwnd);
  if (!w) return;
  // The procedure shrinks this copy of the window rectangle to the client rectangle; the frame is
  // the difference on each side.
  RECT calc = w->rect;
  SendMessageW(hwnd, WM_NCCALCSIZE, FALSE, reinterpret_cast<LPARAM>(&calc));
  // The message handler may have destroyed the window, so the earlier pointer is looked up again.
  w = Find(hwnd);
  if (!w) return;
  const RECT& r = w->rect;
  w->frame = RECT{std::max<LONG>(0, calc.left - r.left), std::max<LONG>(0, calc.top - r.top),
                  std::max<LONG>(0, r.right - calc.right), std::max<LONG>(0, r.bottom - calc.bottom)};
  // A frame wider or taller than the window leaves an empty client area at its top-left inset.
  const LONG width = r.right - r.left, height = r.bottom - r.top;
  // Left and top take their share first, and right and bottom get what remains: a window 10 wide
  // with insets of 6 and 6 keeps 6 on the left and 4 on the right.
  w->frame.left = std::min(w->frame.left, width);
  w->frame.top = std::min(w->frame.top, height);
  w->frame.right = std::min(w->frame.right, width - w->frame.left);
  w->frame.bottom = std::min(w->frame.bottom, height - w->frame.top);
  if (HasFrame(*w)) w->frame_dirty = true;
}

void InvalidateFrame(HWND hwnd) {
  Window* w = Find(hwnd);
  if (w && HasFrame(*w)) w->frame_dirty = true;
}

bool PaintFrame(HWND hwnd) {
  Window* w = Find(hwnd);
  // A hidden window keeps its dirty flag, so its frame is still painted once it and its parents
  // are visible.
  if (!w || !w->frame_dirty || !IsVisibleChain(hwnd)) return false;
  // Cleared before the message, so that a frame invalidated while WM_NCPAINT is being handled
  // stays marked for the next round.
  w->frame_dirty = false;
  SendMessageW(hwnd, WM_NCPAINT, 1, 0);
  return true;
}

bool IsVisibleChain(HWND hwnd) {
  for (Window* w = Find(hwnd); w; w = Find(w->parent))
    if (!(w->style & WS_VISIBLE)) return false;
  // For a dead handle the loop does not run at all, so the answer has to come from this check.
  return Find(hwnd) != nullptr;
}

void Notify(HWND control, UINT code) {
  Window* w = Find(control);
  if (!w || !w->parent) return;
  // The control's id goes in the low word and the notification code in the high word: id 5 with
  // code 1 arrives as 0x00010005. The send is synchronous, so the parent may have destroyed the
  // control by the time this returns.
  SendMessageW(w->parent, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(w->id), static_cast<WORD>(code)),
               reinterpret_cast<LPARAM>(control));
}

namespace {

// The list that holds the window's place in the z-order, topmost first. It depends on w.parent, so
// a window must be unlinked before its parent changes.
std::vector<HWND>& SiblingList(Window& w) {
  if (Window* p = Find(w.parent)) return p->children;
  return D().top_level;
}

// The class atoms, as the system's atom table gives them: one per class name (its lower-case
// key), numbered from 0xC000 in the order the names are first registered, never two names the
// same atom. A name keeps its atom for the life of the process, across desktop resets, so that an
// atom a caller kept (a window class's registration caches it) names that class again once it is
// registered again, and never another's.
class ClassAtoms {
 public:
  static constexpr ATOM kFirst = 0xC000;
  // The name's atom, given it on first use; 0 when the table is full.
  ATOM For(const std::u16string& key) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (auto it = atoms_.find(key); it != atoms_.end()) return it->second;
    // Atoms run from 0xC000 to 0xFFFF, which leaves room for 0x4000 names; one more would wrap
    // round in the 16-bit ATOM.
    if (names_.size() >= 0x10000u - kFirst) return 0;
    const auto atom = static_cast<ATOM>(kFirst + names_.size());
    names_.push_back(key);
    atoms_.emplace(key, atom);
    return atom;
  }
  // The name of the atom; null when no name has it.
  const std::u16string* Name(ATOM atom) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (atom < kFirst || atom - kFirst >= static_cast<int>(names_.size())) return nullptr;
    return &names_[atom - kFirst];
  }

 private:
  std::mutex mutex_;
  std::unordered_map<std::u16string, ATOM> atoms_;
  std::deque<std::u16string> names_;  // a deque: a name's address stays while others are added
};

ClassAtoms& Atoms() {
  static ClassAtoms atoms;
  return atoms;
}

// Takes a class name or an atom in the pointer's place. The shared pointer lets windows keep their
// class after it is unregistered or replaced in the table.
std::shared_ptr<WindowClass> FindClass(LPCWSTR name) {
  auto& d = D();
  // The system classes exist from the start, also for a process that registers a class of its
  // own before it makes its first window.
  if (d.classes.empty()) RegisterSystemClasses();
  std::u16string key;
  if (IS_INTRESOURCE(name)) {
    auto atom = static_cast<WORD>(reinterpret_cast<std::uintptr_t>(name));
    // 0x8002 is 32770, the dialog class's number, which is answered without the atom table.
    if (atom == 0x8002)
      key = u"#32770";
    else if (const std::u16string* registered = Atoms().Name(atom))
      key = *registered;
    else
      return nullptr;
  } else {
    key = Lower(name);
  }
  // An atom can outlive its class, so a name found through the atom table may still have no class
  // here.
  auto it = d.classes.find(key);
  return it == d.classes.end() ? nullptr : it->second;
}

ATOM AtomFor(const std::u16string& key) { return Atoms().For(key); }

void Unlink(Window& w) {
  auto& list = SiblingList(w);
  list.erase(std::remove(list.begin(), list.end(), w.handle), list.end());
}

void SendWindowPosMessages(HWND hwnd, WINDOWPOS& wp) {
  // The procedure receives the structure itself and may change the position, size or flags;
  // SetWindowPos goes on with what it leaves there.
  if (!(wp.flags & SWP_NOSENDCHANGING))
    SendMessageW(hwnd, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&wp));
}

}  // namespace

// Removes what the desktop still holds for a window that is going away: timers, posted messages,
// focus, capture, mouse tracking, open device contexts and its surface. Without this a later
// Advance would still find the dead window's timers, and GetFocus or GetCapture could return its
// handle.
void DropWindowState(HWND hwnd) {
  auto& d = D();
  std::erase_if(d.timers, [&](const Timer& t) { return t.hwnd == hwnd; });
  std::erase_if(d.posted, [&](const MSG& m) { return m.hwnd == hwnd; });
  if (d.focus == hwnd) d.focus = nullptr;
  if (d.capture == hwnd) d.capture = nullptr;
  if (d.active == hwnd) d.active = nullptr;
  if (d.mouse_over == hwnd) d.mouse_over = nullptr;
  if (d.track_leave == hwnd) d.track_leave = nullptr;
  if (d.last_click_hwnd == hwnd) d.last_click_hwnd = nullptr;
  for (auto it = d.open_dcs.begin(); it != d.open_dcs.end();)
    it = it->second == hwnd ? d.open_dcs.erase(it) : std::next(it);
  ForgetWindowSurface(hwnd);
}

}  // namespace sw::impl

using namespace sw::impl;

// ---- Classes --------------------------------------------------------------------------------

ATOM RegisterClassExW(const WNDCLASSEXW* wc) {
  if (!wc || !wc->lpszClassName || IS_INTRESOURCE(wc->lpszClassName) || !wc->lpfnWndProc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  auto key = Lower(wc->lpszClassName);
  auto& d = D();
  if (d.classes.empty()) RegisterSystemClasses();
  // Only a class the program registered blocks the name. A system class of that name gives way to
  // the new one in the table, while windows already made from it keep the old class.
  if (auto it = d.classes.find(key); it != d.classes.end() && !it->second->system) {
    SetLastError(1410);  // ERROR_CLASS_ALREADY_EXISTS
    return 0;
  }
  // The atom is taken before the class is stored, so a full atom table leaves the class table as
  // it was.
  const ATOM atom = AtomFor(key);
  if (atom == 0) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
  auto c = std::make_shared<WindowClass>();
  c->name = wc->lpszClassName;
  c->style = wc->style;
  c->proc = wc->lpfnWndProc;
  c->cls_extra = wc->cbClsExtra;
  c->wnd_extra = wc->cbWndExtra;
  c->instance = wc->hInstance;
  c->icon = wc->hIcon;
  c->cursor = wc->hCursor;
  c->background = wc->hbrBackground;
  d.classes[key] = c;
  return atom;
}

ATOM RegisterClassW(const WNDCLASSW* wc) {
  if (!wc) return 0;
  WNDCLASSEXW ex{sizeof(WNDCLASSEXW), wc->style,        wc->lpfnWndProc,   wc->cbClsExtra,
                 wc->cbWndExtra,      wc->hInstance,    wc->hIcon,         wc->hCursor,
                 wc->hbrBackground,   wc->lpszMenuName, wc->lpszClassName, nullptr};
  return RegisterClassExW(&ex);
}

BOOL UnregisterClassW(LPCWSTR class_name, HINSTANCE) {
  if (!class_name || IS_INTRESOURCE(class_name)) return FALSE;
  // Windows of the class live on, as each holds a shared pointer to it; only new lookups fail. The
  // name's atom stays reserved.
  return D().classes.erase(Lower(class_name)) ? TRUE : FALSE;
}

BOOL GetClassInfoExW(HINSTANCE, LPCWSTR class_name, WNDCLASSEXW* out) {
  auto c = FindClass(class_name);
  if (!c || !out) {
    SetLastError(1411);  // ERROR_CLASS_DOES_NOT_EXIST
    return FALSE;
  }
  out->style = c->style;
  out->lpfnWndProc = c->proc;
  out->cbClsExtra = c->cls_extra;
  out->cbWndExtra = c->wnd_extra;
  out->hInstance = c->instance;
  out->hIcon = c->icon;
  out->hCursor = c->cursor;
  out->hbrBackground = c->background;
  out->lpszMenuName = nullptr;
  // The caller's own pointer is handed back, so it is valid only as long as the caller's string,
  // and it is an atom if an atom was passed in.
  out->lpszClassName = class_name;
  out->hIconSm = nullptr;
  return TRUE;
}

int GetClassNameW(HWND hwnd, LPWSTR buffer, int max_count) {
  Window* w = Find(hwnd);
  if (!w || !buffer || max_count <= 0) return 0;
  // One place is kept for the terminator: with max_count 4, "Button" is cut to "But" and 3 is
  // returned.
  int n = std::min<int>(static_cast<int>(w->cls->name.size()), max_count - 1);
  std::copy_n(w->cls->name.begin(), n, buffer);
  buffer[n] = 0;
  return n;
}

ULONG_PTR GetClassLongPtrW(HWND hwnd, int index) {
  Window* w = Find(hwnd);
  if (!w) return 0;
  switch (index) {
    case GCLP_HCURSOR:
      return reinterpret_cast<ULONG_PTR>(w->cls->cursor);
    case GCLP_HBRBACKGROUND:
      return reinterpret_cast<ULONG_PTR>(w->cls->background);
    case GCL_STYLE:
      return w->cls->style;
    default:
      return 0;
  }
}

// The class object is shared, so a change here reaches every window that holds it, not just hwnd.
// An index that is not listed changes nothing and returns 0.
ULONG_PTR SetClassLongPtrW(HWND hwnd, int index, LONG_PTR value) {
  Window* w = Find(hwnd);
  if (!w) return 0;
  ULONG_PTR old = GetClassLongPtrW(hwnd, index);
  switch (index) {
    case GCLP_HCURSOR:
      w->cls->cursor = reinterpret_cast<HCURSOR>(value);
      break;
    case GCLP_HBRBACKGROUND:
      w->cls->background = reinterpret_cast<HBRUSH>(value);
      break;
    case GCL_STYLE:
      w->cls->style = static_cast<UINT>(value);
      break;
    default:
      return 0;
  }
  return old;
}

// ---- Creation and destruction -----------------------------------------------------------------

namespace {
// The messages of a window's creation, once it is registered.
HWND CreateRegisteredWindow(HWND hwnd, Window& win, DWORD ex_style, LPCWSTR window_name,
                            DWORD style, int x, int y, int width, int height, HWND parent,
                            HMENU menu_or_id, HINSTANCE instance, LPVOID param);
}  // namespace

// Makes the record, enters it in the window table and the sibling list, then lets
// CreateRegisteredWindow send the creation messages. The record has to be in place first because
// the handlers already use the handle. Null is returned when the class or a child's parent is
// missing, or when a handler refuses or destroys the window.
HWND CreateWindowExW(DWORD ex_style, LPCWSTR class_name, LPCWSTR window_name, DWORD style, int x,
                     int y, int width, int height, HWND parent, HMENU menu_or_id,
                     HINSTANCE instance, LPVOID param) {
  auto& d = D();
  if (d.classes.empty()) RegisterSystemClasses();
  auto cls = FindClass(class_name);
  if (!cls) {
    SetLastError(1407);  // ERROR_CANNOT_FIND_WND_CLASS
    return nullptr;
  }
  // A message-only window is treated as a top-level window without an owner.
  if (parent == HWND_MESSAGE) parent = nullptr;
  if ((style & WS_CHILD) && !Find(parent)) {
    SetLastError(1406);  // ERROR_TLW_WITH_WSCHILD
    return nullptr;
  }
  auto w = std::make_unique<Window>();
  HWND hwnd = static_cast<HWND>(NewHandle());
  w->handle = hwnd;
  w->cls = cls;
  // One argument serves two purposes: a child's id or a top-level window's menu.
  if (style & WS_CHILD) {
    w->parent = parent;
    w->id = reinterpret_cast<LONG_PTR>(menu_or_id);
  } else {
    // A top-level window's "parent" is its owner, the root of the owner chain's own window.
    w->owner = parent ? GetAncestor(parent, GA_ROOT) : nullptr;
    w->menu = menu_or_id;
  }
  // The default marker in x decides for y too, and the one in width decides for height.
  if (x == CW_USEDEFAULT) x = y = 0;
  if (width == CW_USEDEFAULT) width = height = 0;
  // The window starts hidden even when WS_VISIBLE is asked for; ShowWindow at the end of creation
  // sets it, so that the showing goes through the usual messages and invalidation.
  w->style = style & ~WS_VISIBLE;
  w->ex_style = ex_style;
  w->rect = RECT{x, y, x + width, y + height};
  w->instance = instance;
  w->proc = cls->proc;
  // Extra bytes are kept in 8-byte slots, rounded up, plus one spare slot: 0 bytes give 1 slot, 8
  // give 2 and 30 give 5. A negative count is taken as 0.
  w->extra.assign(static_cast<size_t>(std::max(cls->wnd_extra, 0) + 7) / 8 + 1, 0);
  // A combo box's WS_VSCROLL is its drop-down list's bar, not a bar of the combo box itself.
  w->vscroll.visible = (style & WS_VSCROLL) != 0 && cls->proc != &ComboBoxProc;
  w->hscroll.visible = (style & WS_HSCROLL) != 0;
  if (style & WS_DISABLED) w->style |= WS_DISABLED;
  d.windows[hwnd] = std::move(w);
  // The map holds the record through a pointer, so this reference stays good when handlers create
  // more windows and the map grows.
  Window& win = *d.windows[hwnd];
  // A failure thrown while the window is being made (memory refused in its procedure's WM_CREATE,
  // say) destroys the half-made window before it goes on: no window outlives a creation that did
  // not return it, so none is left whose object went with the unwinding.
  try {
    // New top-level windows go on top; new children go to the bottom of their siblings, so the
    // children's z-order is their creation order (the dialog and tab order).
    if (win.parent)
      SiblingList(win).push_back(hwnd);
    else
      SiblingList(win).insert(SiblingList(win).begin(), hwnd);
    return CreateRegisteredWindow(hwnd, win, ex_style, window_name, style, x, y, width, height,
                                  parent, menu_or_id, instance, param);
  } catch (...) {
    // A second exception from the clean-up is swallowed here, so that the caller receives the
    // original one from the rethrow below.
    try {
      if (Find(hwnd)) DestroyWindow(hwnd);
    } catch (...) {
    }
    throw;
  }
}

namespace {

// Sends WM_GETMINMAXINFO (top-level windows only), WM_NCCREATE, WM_NCCALCSIZE, WM_CREATE, WM_SIZE,
// WM_MOVE and WM_PARENTNOTIFY, then shows the window if asked. A handler may destroy the window at
// several of these points, hence the repeated Find calls.
HWND CreateRegisteredWindow(HWND hwnd, Window& win, DWORD ex_style, LPCWSTR window_name,
                            DWORD style, int x, int y, int width, int height, HWND parent,
                            HMENU menu_or_id, HINSTANCE instance, LPVOID param) {
  // These local strings back the pointers in cs, so a handler must copy the name or class if it
  // needs them after creation. A resource number in place of a name counts as empty text.
  std::u16string text = Text(IS_INTRESOURCE(window_name) ? nullptr : window_name);
  std::u16string cls_name = win.cls->name;
  CREATESTRUCTW cs{param,
                   instance,
                   menu_or_id,
                   parent,
                   height,
                   width,
                   y,
                   x,
                   static_cast<LONG>(style),
                   text.c_str(),
                   cls_name.c_str(),
                   ex_style};
  if (!(style & WS_CHILD)) {
    MINMAXINFO mmi{};
    mmi.ptMaxTrackSize = {GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    SendMessageW(hwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
  }
  // Zero from WM_NCCREATE refuses the window.
  if (!Find(hwnd) || !SendMessageW(hwnd, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs))) {
    if (Find(hwnd)) DestroyWindow(hwnd);
    return nullptr;
  }
  // The frame must be known before WM_CREATE, so that a handler asking for the client rectangle
  // gets the right size.
  UpdateFrame(hwnd);
  if (!Find(hwnd)) return nullptr;
  // Only -1 refuses creation here; unlike WM_NCCREATE, an answer of 0 means go on.
  if (SendMessageW(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
    if (Find(hwnd)) DestroyWindow(hwnd);
    return nullptr;
  }
  if (!Find(hwnd)) return nullptr;
  RECT cr = ClientRect(win);
  SendMessageW(hwnd, WM_SIZE, SIZE_RESTORED,
               MAKELPARAM(static_cast<WORD>(cr.right), static_cast<WORD>(cr.bottom)));
  SendMessageW(hwnd, WM_MOVE, 0,
               MAKELPARAM(static_cast<WORD>(win.rect.left), static_cast<WORD>(win.rect.top)));
  if ((style & WS_CHILD) && !(ex_style & WS_EX_NOPARENTNOTIFY) && Find(parent))
    SendMessageW(parent, WM_PARENTNOTIFY, MAKEWPARAM(WM_CREATE, static_cast<WORD>(win.id)),
                 reinterpret_cast<LPARAM>(hwnd));
  if (Find(hwnd) && (style & WS_VISIBLE)) ShowWindow(hwnd, SW_SHOW);
  return Find(hwnd) ? hwnd : nullptr;
}

// WM_DESTROY goes from the parent down, so a parent's handler still finds its children alive. The
// child list is copied because handlers may change it while it is walked.
void SendDestroy(HWND hwnd) {
  if (!Find(hwnd)) return;
  SendMessageW(hwnd, WM_DESTROY, 0, 0);
  Window* w = Find(hwnd);
  if (!w) return;
  std::vector<HWND> kids = w->children;
  for (HWND c : kids) SendDestroy(c);
}

// WM_NCDESTROY goes from the children up, and each window is marked destroyed after its own
// message. A parent is therefore the last of its tree to go.
void SendNcDestroy(HWND hwnd) {
  Window* w = Find(hwnd);
  if (!w) return;
  std::vector<HWND> kids = w->children;
  for (HWND c : kids) SendNcDestroy(c);
  if (!Find(hwnd)) return;
  SendMessageW(hwnd, WM_NCDESTROY, 0, 0);
  w = Find(hwnd);
  if (!w) return;
  // Done after the last message, so that timers or posted messages a handler added during
  // destruction are removed as well.
  DropWindowState(hwnd);
  // The window owns the region SetWindowRgn gave it.
  if (w->region) {
    DeleteObject(w->region);
    w->region = nullptr;
  }
  // The parent is still alive at this point because children finish first, so the window is taken
  // out of the parent's own list.
  Unlink(*w);
  w->destroyed = true;
}

}  // namespace

// Destroys owned windows first, then hides the window, releases capture and focus, tells the
// parent, and runs the two message passes. The record itself stays in the map, marked destroyed.
BOOL DestroyWindow(HWND hwnd) {
  Window* w = Find(hwnd);
  if (!w) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // A handler that calls DestroyWindow again on a window already being destroyed gets TRUE at
  // once, which stops endless recursion.
  if (w->destroying) return TRUE;
  w->destroying = true;
  auto& d = D();
  // Owned top-level windows go first.
  std::vector<HWND> owned;
  // Collected first and destroyed afterwards, since each destruction changes the top_level list.
  for (HWND t : d.top_level)
    if (Window* o = Find(t); o && o->owner == hwnd) owned.push_back(t);
  for (HWND o : owned) DestroyWindow(o);
  w = Find(hwnd);
  if (!w) return TRUE;
  if (w->style & WS_VISIBLE)
    SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
                 SWP_HIDEWINDOW | SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  // The focus or capture inside the dying tree is released first.
  if (d.capture && (d.capture == hwnd || IsChild(hwnd, d.capture))) ReleaseCapture();
  if (d.focus && (d.focus == hwnd || IsChild(hwnd, d.focus))) {
    HWND old = d.focus;
    // Cleared before the message, so GetFocus no longer names the dying window while WM_KILLFOCUS
    // is handled.
    d.focus = nullptr;
    SendMessageW(old, WM_KILLFOCUS, 0, 0);
  }
  if (w->parent && !(w->ex_style & WS_EX_NOPARENTNOTIFY) && Find(w->parent))
    SendMessageW(w->parent, WM_PARENTNOTIFY, MAKEWPARAM(WM_DESTROY, static_cast<WORD>(w->id)),
                 reinterpret_cast<LPARAM>(hwnd));
  SendDestroy(hwnd);
  SendNcDestroy(hwnd);
  // Drop the records of destroyed windows (their handles stay invalid for IsWindow).
  for (auto it = d.windows.begin(); it != d.windows.end();) {
    // Control state is freed only when no message is being sent, as a control's procedure further
    // up the stack may still be using it. States left over are released by a later DestroyWindow
    // call made at depth 0.
    if (it->second->destroyed && d.send_depth == 0) it->second->control.reset();
    ++it;
  }
  return TRUE;
}

BOOL IsWindow(HWND hwnd) { return Find(hwnd) ? TRUE : FALSE; }

// Follows parents at any depth but not owners, and a window is not its own child.
BOOL IsChild(HWND parent, HWND hwnd) {
  Window* w = Find(hwnd);
  while (w && w->parent) {
    if (w->parent == parent) return TRUE;
    w = Find(w->parent);
  }
  return FALSE;
}

// A child answers with its parent and other windows with their owner, so null is a normal answer
// for an unowned top-level window.
HWND GetParent(HWND hwnd) {
  Window* w = Find(hwnd);
  if (!w) return nullptr;
  if (w->style & WS_CHILD) return w->parent;
  return w->owner;
}

HWND GetAncestor(HWND hwnd, UINT flags) {
  Window* w = Find(hwnd);
  if (!w) return nullptr;
  switch (flags) {
    case GA_PARENT:
      return w->parent;
    case GA_ROOT:
      while (w->parent) w = Find(w->parent);
      return w->handle;
    // Climbs the parents to the root, then goes from owner to owner. CreateWindowExW stores a root
    // window as the owner, which is why the second loop need not climb parents again.
    case GA_ROOTOWNER: {
      while (w->parent) w = Find(w->parent);
      while (Window* o = Find(w->owner)) w = o;
      return w->handle;
    }
  }
  return nullptr;
}

HWND SetParent(HWND hwnd, HWND new_parent) {
  Window* w = Find(hwnd);
  // A window must not go under itself or one of its descendants: the parent chain would become a
  // ring, and loops that climb it would not end.
  if (!w || (new_parent && !Find(new_parent)) || new_parent == hwnd ||
      (new_parent && IsChild(hwnd, new_parent))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // A former top-level window reports the desktop as its old parent, so that null is left to mean
  // failure.
  HWND old = w->parent ? w->parent : GetDesktopWindow();
  POINT before = ClientOriginOnScreen(w->parent);
  // Must come before the parent is changed, because the sibling list is found through w->parent.
  Unlink(*w);
  w->parent = new_parent;
  if (new_parent) w->style = (w->style | WS_CHILD) & ~WS_POPUP;
  // The window keeps its position relative to its parent's client area, as Windows does.
  (void)before;
  // The window goes on top of its new siblings, whereas a newly created child goes to the bottom.
  SiblingList(*w).insert(SiblingList(*w).begin(), hwnd);
  InvalidateAll(hwnd, true);
  return old;
}

HWND GetDesktopWindow() { return reinterpret_cast<HWND>(0x10010); }

// The front of the sibling list is the top of the z-order, so GW_HWNDNEXT steps down and
// GW_HWNDPREV steps up. Null at either end is not an error.
HWND GetWindow(HWND hwnd, UINT relation) {
  Window* w = Find(hwnd);
  if (!w) return nullptr;
  if (relation == GW_CHILD) return w->children.empty() ? nullptr : w->children.front();
  if (relation == GW_OWNER) return w->owner;
  auto& list = SiblingList(*w);
  auto it = std::find(list.begin(), list.end(), hwnd);
  switch (relation) {
    case GW_HWNDFIRST:
      return list.front();
    case GW_HWNDLAST:
      return list.back();
    case GW_HWNDNEXT:
      return (it + 1) == list.end() ? nullptr : *(it + 1);
    case GW_HWNDPREV:
      return it == list.begin() ? nullptr : *(it - 1);
  }
  return nullptr;
}

HWND GetTopWindow(HWND hwnd) {
  if (!hwnd) return D().top_level.empty() ? nullptr : D().top_level.front();
  return GetWindow(hwnd, GW_CHILD);
}

namespace {
// Visits each child, then that child's descendants, before the next sibling. False from the
// callback ends the whole walk at every level.
bool EnumChildren(HWND parent, WNDENUMPROC proc, LPARAM param) {
  Window* w = Find(parent);
  if (!w) return true;
  std::vector<HWND> kids = w->children;
  for (HWND c : kids) {
    // An earlier callback may have destroyed this window, which the copied list still names.
    if (!Find(c)) continue;
    if (!proc(c, param)) return false;
    if (!EnumChildren(c, proc, param)) return false;
  }
  return true;
}
}  // namespace

BOOL EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM param) {
  return EnumChildren(parent, proc, param) ? TRUE : FALSE;
}

HWND FindWindowExW(HWND parent, HWND child_after, LPCWSTR class_name, LPCWSTR window_name) {
  std::vector<HWND> list;
  if (Window* p = Find(parent))
    list = p->children;
  else
    list = D().top_level;
  // The search begins after child_after, not at it, so passing the last result finds the next
  // match. If child_after is not in the list, nothing is found.
  bool started = child_after == nullptr;
  for (HWND h : list) {
    if (!started) {
      started = h == child_after;
      continue;
    }
    Window* w = Find(h);
    if (!w) continue;
    if (class_name && !IS_INTRESOURCE(class_name) && Lower(w->cls->name) != Lower(class_name))
      continue;
    // The text is compared exactly, with case, while class names are compared without it. A null
    // argument leaves its test out.
    if (window_name && w->text != window_name) continue;
    return h;
  }
  return nullptr;
}

// Looks at direct children only. When ids repeat, the first in the z-order wins, which is the one
// created first unless the order was changed.
HWND GetDlgItem(HWND dialog, int id) {
  Window* w = Find(dialog);
  if (!w) return nullptr;
  for (HWND c : w->children)
    if (Window* k = Find(c); k && static_cast<int>(k->id) == id) return c;
  return nullptr;
}

int GetDlgCtrlID(HWND hwnd) {
  Window* w = Find(hwnd);
  return w ? static_cast<int>(w->id) : 0;
}

LONG_PTR GetWindowLongPtrW(HWND hwnd, int index) {
  Window* w = Find(hwnd);
  if (!w) {
    SetLastError(1400);  // ERROR_INVALID_WINDOW_HANDLE
    return 0;
  }
  switch (index) {
    case GWLP_WNDPROC:
      return reinterpret_cast<LONG_PTR>(w->proc);
    case GWLP_HINSTANCE:
      return reinterpret_cast<LONG_PTR>(w->instance);
    case GWLP_HWNDPARENT:
      return reinterpret_cast<LONG_PTR>(GetParent(hwnd));
    case GWLP_ID:
      return w->id;
    case GWL_STYLE:
      return static_cast<LONG>(w->style);
    case GWL_EXSTYLE:
      return static_cast<LONG>(w->ex_style);
    case GWLP_USERDATA:
      return w->user_data;
  }
  // The index is a byte offset into 8-byte slots: 0 reads slot 0 and 16 reads slot 2. A 0 result
  // can be a stored value, so the last error tells a bad index apart.
  if (index >= 0 && static_cast<size_t>(index / 8) < w->extra.size())
    return w->extra[static_cast<size_t>(index / 8)];
  SetLastError(1413);  // ERROR_INVALID_INDEX
  return 0;
}

LONG_PTR SetWindowLongPtrW(HWND hwnd, int index, LONG_PTR value) {
  Window* w = Find(hwnd);
  if (!w) {
    SetLastError(1400);
    return 0;
  }
  LONG_PTR old = GetWindowLongPtrW(hwnd, index);
  switch (index) {
    case GWLP_WNDPROC:
      w->proc = reinterpret_cast<WNDPROC>(value);
      return old;
    case GWLP_HINSTANCE:
      w->instance = reinterpret_cast<HINSTANCE>(value);
      return old;
    case GWLP_HWNDPARENT:
      w->owner = reinterpret_cast<HWND>(value);
      return old;
    case GWLP_ID:
      w->id = value;
      return old;
    case GWLP_USERDATA:
      w->user_data = value;
      return old;
    case GWL_STYLE:
    case GWL_EXSTYLE: {
      // Windows sends WM_STYLECHANGING/WM_STYLECHANGED; nothing here handles them.
      DWORD v = static_cast<DWORD>(value);
      if (index == GWL_STYLE) {
        // This call can turn WS_VISIBLE on but not off: a visible window stays visible when the
        // new value lacks the bit. Hiding goes through SetWindowPos, which also has the parent
        // repaint the uncovered area.
        w->style = (v & ~WS_VISIBLE) | (w->style & WS_VISIBLE);
        if (v & WS_VISIBLE) w->style |= WS_VISIBLE;
      } else {
        w->ex_style = v;
      }
      return old;
    }
  }
  if (index >= 0 && static_cast<size_t>(index / 8) < w->extra.size()) {
    w->extra[static_cast<size_t>(index / 8)] = value;
    return old;
  }
  return 0;
}

BOOL SetPropW(HWND hwnd, LPCWSTR name, HANDLE data) {
  Window* w = Find(hwnd);
  if (!w || !name) return FALSE;
  // An atom is stored under a one-character key with that value; GetPropW builds the same key, so
  // the two must stay in step.
  w->props[IS_INTRESOURCE(name)
               ? std::u16string(1, static_cast<char16_t>(reinterpret_cast<std::uintptr_t>(name)))
               : std::u16string(name)] = data;
  return TRUE;
}

HANDLE GetPropW(HWND hwnd, LPCWSTR name) {
  Window* w = Find(hwnd);
  if (!w || !name) return nullptr;
  const char16_t atom = static_cast<char16_t>(reinterpret_cast<std::uintptr_t>(name));
  auto it = w->props.find(IS_INTRESOURCE(name) ? std::u16string_view(&atom, 1)
                                               : std::u16string_view(name));
  return it == w->props.end() ? nullptr : it->second;
}

HANDLE RemovePropW(HWND hwnd, LPCWSTR name) {
  HANDLE h = GetPropW(hwnd, name);
  if (Window* w = Find(hwnd); w && name && !IS_INTRESOURCE(name)) w->props.erase(name);
  return h;
}

// ---- Text ---------------------------------------------------------------------------------

BOOL SetWindowTextW(HWND hwnd, LPCWSTR text) {
  if (!Find(hwnd)) return FALSE;
  // Goes through WM_SETTEXT, so that a control's own procedure can react to its new text. Null is
  // sent as an empty string.
  return SendMessageW(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : u"")) ? TRUE
                                                                                        : FALSE;
}

int GetWindowTextW(HWND hwnd, LPWSTR buffer, int max_count) {
  if (!Find(hwnd) || !buffer || max_count <= 0) return 0;
  // If the procedure leaves WM_GETTEXT unanswered, the caller still has a terminated, empty
  // string.
  buffer[0] = 0;
  return static_cast<int>(SendMessageW(hwnd, WM_GETTEXT, static_cast<WPARAM>(max_count),
                                       reinterpret_cast<LPARAM>(buffer)));
}

int GetWindowTextLengthW(HWND hwnd) {
  if (!Find(hwnd)) return 0;
  return static_cast<int>(SendMessageW(hwnd, WM_GETTEXTLENGTH, 0, 0));
}

BOOL SetDlgItemTextW(HWND dialog, int id, LPCWSTR text) {
  return SetWindowTextW(GetDlgItem(dialog, id), text);
}

BOOL CheckDlgButton(HWND dialog, int id, UINT check) {
  HWND button = GetDlgItem(dialog, id);
  if (!button) return FALSE;
  SendMessageW(button, BM_SETCHECK, check, 0);
  return TRUE;
}

UINT IsDlgButtonChecked(HWND dialog, int id) {
  HWND button = GetDlgItem(dialog, id);
  return button ? static_cast<UINT>(SendMessageW(button, BM_GETCHECK, 0, 0)) : 0;
}

UINT GetDlgItemTextW(HWND dialog, int id, LPWSTR buffer, int max_count) {
  return static_cast<UINT>(GetWindowTextW(GetDlgItem(dialog, id), buffer, max_count));
}

BOOL SetDlgItemInt(HWND dialog, int id, UINT value, BOOL is_signed) {
  // The same bits read two ways: 0xFFFFFFFF is written as -1 when signed and as 4294967295 when
  // not.
  std::string s = is_signed ? std::to_string(static_cast<int>(value)) : std::to_string(value);
  std::u16string t(s.begin(), s.end());
  return SetDlgItemTextW(dialog, id, t.c_str());
}

// Accepts spaces on both sides, a minus sign only when is_signed, and decimal digits. Signed " -12
// " gives the bits of -12, while "12a" gives 0 with translated set to FALSE. As 0 is also a proper
// value, only translated tells failure apart.
UINT GetDlgItemInt(HWND dialog, int id, BOOL* translated, BOOL is_signed) {
  WCHAR buf[64];
  GetDlgItemTextW(dialog, id, buf, 64);
  std::u16string t(buf);
  size_t i = 0;
  while (i < t.size() && t[i] == u' ') ++i;
  bool neg = false;
  if (is_signed && i < t.size() && t[i] == u'-') {
    neg = true;
    ++i;
  }
  long long v = 0;
  bool any = false;
  for (; i < t.size() && t[i] >= u'0' && t[i] <= u'9'; ++i) {
    v = v * 10 + (t[i] - u'0');
    any = true;
    // Checked after each digit, so v stops just past 32 bits and cannot overflow however long the
    // number is.
    if (v > 0xFFFFFFFFLL) {
      any = false;
      break;
    }
  }
  while (i < t.size() && t[i] == u' ') ++i;
  bool ok = any && i == t.size();
  if (translated) *translated = ok ? TRUE : FALSE;
  if (!ok) return 0;
  return static_cast<UINT>(neg ? -v : v);
}

LRESULT SendDlgItemMessageW(HWND dialog, int id, UINT msg, WPARAM wparam, LPARAM lparam) {
  HWND item = GetDlgItem(dialog, id);
  return item ? SendMessageW(item, msg, wparam, lparam) : 0;
}

// ---- Visibility, position, z-order ------------------------------------------------------------

BOOL SetWindowPos(HWND hwnd, HWND insert_after, int x, int y, int cx, int cy, UINT flags) {
  Window* w = Find(hwnd);
  if (!w) {
    SetLastError(1400);
    return FALSE;
  }
  WINDOWPOS wp{hwnd, insert_after, x, y, cx, cy, flags};
  // The caller's coordinates mean nothing under SWP_NOMOVE or SWP_NOSIZE, so the current ones
  // replace them before the procedure sees the structure.
  if (flags & SWP_NOMOVE) {
    wp.x = w->rect.left;
    wp.y = w->rect.top;
  }
  if (flags & SWP_NOSIZE) {
    wp.cx = w->rect.right - w->rect.left;
    wp.cy = w->rect.bottom - w->rect.top;
  }
  bool show = (flags & SWP_SHOWWINDOW) && !(w->style & WS_VISIBLE);
  bool hide = (flags & SWP_HIDEWINDOW) && (w->style & WS_VISIBLE);
  bool moves = !(flags & SWP_NOMOVE) && (wp.x != w->rect.left || wp.y != w->rect.top);
  bool sizes = !(flags & SWP_NOSIZE) &&
               (wp.cx != w->rect.right - w->rect.left || wp.cy != w->rect.bottom - w->rect.top);
  bool zorder = !(flags & SWP_NOZORDER);
  if (!show && !hide && !moves && !sizes && !zorder && !(flags & SWP_FRAMECHANGED)) {
    // Nothing changes: Windows still sends the pair, without WM_MOVE/WM_SIZE.
  }
  SendWindowPosMessages(hwnd, wp);
  w = Find(hwnd);
  if (!w) return FALSE;
  // From here on position and size come from wp and not from the arguments, because the handler
  // may have changed them. This is also why moves and sizes are worked out again below.
  if (!(wp.flags & SWP_NOMOVE) || !(wp.flags & SWP_NOSIZE)) {
    RECT old = w->rect;
    int nx = (wp.flags & SWP_NOMOVE) ? old.left : wp.x;
    int ny = (wp.flags & SWP_NOMOVE) ? old.top : wp.y;
    // A negative width or height becomes 0, so the rectangle is never inside out.
    int ncx = (wp.flags & SWP_NOSIZE) ? old.right - old.left : std::max(wp.cx, 0);
    int ncy = (wp.flags & SWP_NOSIZE) ? old.bottom - old.top : std::max(wp.cy, 0);
    moves = nx != old.left || ny != old.top;
    sizes = ncx != old.right - old.left || ncy != old.bottom - old.top;
    w->rect = RECT{nx, ny, nx + ncx, ny + ncy};
    if (sizes || (wp.flags & SWP_FRAMECHANGED)) {
      UpdateFrame(hwnd);
      w = Find(hwnd);
      if (!w) return FALSE;
    }
    if ((moves || sizes) && (w->style & WS_VISIBLE) && !(wp.flags & SWP_NOREDRAW)) {
      // The parent repaints where the window was; the window repaints when it grew or when its
      // class asks for a full redraw on resize.
      if (Window* p = Find(w->parent)) {
        // The old rectangle is in the parent's client coordinates, which is what the parent's
        // update list needs.
        p->update.push_back(old);
        p->erase_pending = true;
      }
      bool full = moves ? false : true;
      if (sizes && (w->cls->style & (CS_HREDRAW | CS_VREDRAW))) full = true;
      if (full || moves) InvalidateAll(hwnd, true);
    }
  }
  // The block above is skipped when neither move nor size is asked for, so a request that only
  // changes the frame is handled here.
  if ((wp.flags & SWP_FRAMECHANGED) && (wp.flags & SWP_NOMOVE) && (wp.flags & SWP_NOSIZE)) {
    UpdateFrame(hwnd);
    w = Find(hwnd);
    if (!w) return FALSE;
  }
  if (zorder && wp.hwndInsertAfter != hwnd) {
    auto& list = SiblingList(*w);
    // Taken out first, so that the window is not counted among its own siblings when the new place
    // is looked up.
    list.erase(std::remove(list.begin(), list.end(), hwnd), list.end());
    if (wp.hwndInsertAfter == HWND_TOP || wp.hwndInsertAfter == HWND_TOPMOST ||
        wp.hwndInsertAfter == HWND_NOTOPMOST)
      list.insert(list.begin(), hwnd);
    else if (wp.hwndInsertAfter == HWND_BOTTOM)
      list.push_back(hwnd);
    else {
      // The window goes directly below the named sibling. With the list A, B, C, placing C after A
      // gives A, C, B. If that sibling is not in the list, the window goes to the bottom.
      auto it = std::find(list.begin(), list.end(), wp.hwndInsertAfter);
      list.insert(it == list.end() ? list.end() : it + 1, hwnd);
    }
  }
  if (show) {
    w->style |= WS_VISIBLE;
    InvalidateAll(hwnd, true);
    InvalidateFrame(hwnd);
  }
  if (hide) {
    w->style &= ~WS_VISIBLE;
    if (Window* p = Find(w->parent)) {
      p->update.push_back(w->rect);
      p->erase_pending = true;
    }
    auto& d = D();
    // Focus inside a hidden tree moves to the parent. A top-level window has none, so the focus is
    // cleared.
    if (d.focus && (d.focus == hwnd || IsChild(hwnd, d.focus))) SetFocus(w->parent);
  }
  if (!(w->style & WS_CHILD) && !(wp.flags & SWP_NOACTIVATE) && (show || zorder) &&
      (w->style & WS_VISIBLE))
    D().active = hwnd;
  wp.flags &= ~(moves ? 0u : 0u);
  // The flags now tell what really happened: a move to the place the window already had is
  // reported with SWP_NOMOVE, so the receiver can tell that nothing moved.
  if (!moves) wp.flags |= SWP_NOMOVE;
  if (!sizes) wp.flags |= SWP_NOSIZE;
  wp.x = w->rect.left;
  wp.y = w->rect.top;
  wp.cx = w->rect.right - w->rect.left;
  wp.cy = w->rect.bottom - w->rect.top;
  SendMessageW(hwnd, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&wp));
  return TRUE;
}

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint) {
  return SetWindowPos(hwnd, nullptr, x, y, width, height,
                      SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

BOOL BringWindowToTop(HWND hwnd) {
  return SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

// Turns the command into flags for SetWindowPos. The result is whether the window was visible
// before, not whether the call worked.
BOOL ShowWindow(HWND hwnd, int cmd) {
  Window* w = Find(hwnd);
  if (!w) return FALSE;
  bool was = (w->style & WS_VISIBLE) != 0;
  UINT flags = SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER;
  bool want = true;
  switch (cmd) {
    case SW_HIDE:
      want = false;
      flags |= SWP_NOACTIVATE;
      break;
    case SW_SHOWNA:
    case SW_SHOWNOACTIVATE:
      flags |= SWP_NOACTIVATE;
      break;
    // Minimised: WS_MINIMIZE until restored (the rectangle is kept; IsIconic reads the style).
    case SW_SHOWMINNOACTIVE:
    case SW_MINIMIZE:
      flags |= SWP_NOACTIVATE;
      w->style |= WS_MINIMIZE;
      break;
    case SW_SHOWMINIMIZED:
      w->style |= WS_MINIMIZE;
      break;
    case SW_SHOWMAXIMIZED:
      // Only the state that IsZoomed reads is recorded; the rectangle is not changed here.
      w->zoomed = true;
      w->style &= ~WS_MINIMIZE;
      break;
    case SW_RESTORE:
    case SW_SHOWNORMAL:
      w->zoomed = false;
      w->style &= ~WS_MINIMIZE;
      break;
    default:
      break;
  }
  // Only a root window is made active, so showing a child leaves activation alone.
  if (w->style & WS_CHILD) flags |= SWP_NOACTIVATE;
  // Visibility stays as it is, so no messages are sent, but showing a window that is already
  // visible can still activate it.
  if (want == was) {
    if (want && !(flags & SWP_NOACTIVATE)) D().active = hwnd;
    return was ? TRUE : FALSE;
  }
  SendMessageW(hwnd, WM_SHOWWINDOW, want ? TRUE : FALSE, 0);
  // The WM_SHOWWINDOW handler may have destroyed the window.
  if (!Find(hwnd)) return was ? TRUE : FALSE;
  SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, flags | (want ? SWP_SHOWWINDOW : SWP_HIDEWINDOW));
  return was ? TRUE : FALSE;
}

BOOL ShowWindowAsync(HWND hwnd, int cmd) { return ShowWindow(hwnd, cmd); }

BOOL IsWindowVisible(HWND hwnd) { return IsVisibleChain(hwnd) ? TRUE : FALSE; }

BOOL IsZoomed(HWND hwnd) {
  Window* w = Find(hwnd);
  return w && w->zoomed ? TRUE : FALSE;
}

BOOL IsIconic(HWND hwnd) {
  Window* w = Find(hwnd);
  return w && (w->style & WS_MINIMIZE) ? TRUE : FALSE;
}

// Returns whether the window was disabled before the call, so TRUE does not mean success.
BOOL EnableWindow(HWND hwnd, BOOL enable) {
  Window* w = Find(hwnd);
  if (!w) return FALSE;
  bool was_disabled = (w->style & WS_DISABLED) != 0;
  if (was_disabled == !enable) return was_disabled ? TRUE : FALSE;
  if (enable) {
    w->style &= ~WS_DISABLED;
  } else {
    w->style |= WS_DISABLED;
    auto& d = D();
    // A disabled window must not go on receiving keys or captured mouse input, so focus anywhere
    // in its tree is cleared and its own capture is released.
    if (d.focus && (d.focus == hwnd || IsChild(hwnd, d.focus))) SetFocus(nullptr);
    if (d.capture == hwnd) ReleaseCapture();
  }
  SendMessageW(hwnd, WM_ENABLE, enable ? TRUE : FALSE, 0);
  // A standard control draws its enabled and disabled looks differently (a button's text grey or
  // black), so it is painted again in its new state, as the system's controls are.
  if (Window* again = Find(hwnd); again && again->cls && again->cls->system &&
                                  Lower(again->cls->name) != u"#32770")
    InvalidateRect(hwnd, nullptr, TRUE);
  return was_disabled ? TRUE : FALSE;
}

BOOL IsWindowEnabled(HWND hwnd) {
  Window* w = Find(hwnd);
  return w && !(w->style & WS_DISABLED) ? TRUE : FALSE;
}

BOOL GetClientRect(HWND hwnd, RECT* rect) {
  Window* w = Find(hwnd);
  if (!w || !rect) return FALSE;
  *rect = ClientRect(*w);
  return TRUE;
}

BOOL GetWindowRect(HWND hwnd, RECT* rect) {
  Window* w = Find(hwnd);
  if (!w || !rect) return FALSE;
  // The stored rect is relative to the parent's client area, so the parent's origin is added; for
  // a top-level window that origin is 0,0.
  POINT o = ClientOriginOnScreen(w->parent);
  *rect = RECT{w->rect.left + o.x, w->rect.top + o.y, w->rect.right + o.x, w->rect.bottom + o.y};
  return TRUE;
}

BOOL ScreenToClient(HWND hwnd, POINT* point) {
  if (!Find(hwnd) || !point) return FALSE;
  POINT o = ClientOriginOnScreen(hwnd);
  point->x -= o.x;
  point->y -= o.y;
  return TRUE;
}

BOOL ClientToScreen(HWND hwnd, POINT* point) {
  if (!Find(hwnd) || !point) return FALSE;
  POINT o = ClientOriginOnScreen(hwnd);
  point->x += o.x;
  point->y += o.y;
  return TRUE;
}

int MapWindowPoints(HWND from, HWND to, POINT* points, UINT count) {
  // Null stands for the screen, whose origin is 0,0. From an origin of 100,50 to one of 30,20 the
  // shift is 70,30, so the point 5,5 becomes 75,35. The return value packs the shift, with dx in
  // the low word and dy in the high word.
  POINT a = from ? ClientOriginOnScreen(from) : POINT{0, 0};
  POINT b = to ? ClientOriginOnScreen(to) : POINT{0, 0};
  int dx = a.x - b.x, dy = a.y - b.y;
  for (UINT i = 0; i < count; ++i) {
    points[i].x += dx;
    points[i].y += dy;
  }
  return static_cast<int>(MAKELONG(static_cast<WORD>(dx), static_cast<WORD>(dy)));
}

// Looks at direct children only and counts hidden ones too, unlike WindowFromPoint. A point
// outside the client area gives null; one inside that no child covers gives the parent. Right and
// bottom edges are outside, so touching children do not both match.
HWND ChildWindowFromPoint(HWND parent, POINT p) {
  Window* w = Find(parent);
  if (!w) return nullptr;
  RECT cr = ClientRect(*w);
  if (p.x < cr.left || p.y < cr.top || p.x >= cr.right || p.y >= cr.bottom) return nullptr;
  for (HWND c : w->children) {
    Window* k = Find(c);
    if (!k) continue;
    if (p.x >= k->rect.left && p.x < k->rect.right && p.y >= k->rect.top && p.y < k->rect.bottom)
      return c;
  }
  return parent;
}

namespace {
// Whether the window lets the mouse through to what lies beneath (statics without SS_NOTIFY,
// group boxes), as their WM_NCHITTEST answers HTTRANSPARENT.
bool Transparent(const Window& w) {
  auto name = Lower(w.cls->name);
  if (name == u"static") return !(w.style & 0x100);
  // The low four bits hold the button's type, and 7 is the group box.
  if (name == u"button") return (w.style & 0xF) == 7;
  return false;
}

// Goes down to the deepest visible window under the point. Children are tried from the top of the
// z-order, so the first one hit hides those below it.
HWND HitChild(HWND hwnd, POINT screen) {
  Window* w = Find(hwnd);
  POINT o = ClientOriginOnScreen(hwnd);
  POINT p{screen.x - o.x, screen.y - o.y};
  for (HWND c : w->children) {
    Window* k = Find(c);
    if (!k || !(k->style & WS_VISIBLE)) continue;
    if (p.x >= k->rect.left && p.x < k->rect.right && p.y >= k->rect.top && p.y < k->rect.bottom) {
      // Siblings behind a group box or plain static still get their turn; if none is hit, the
      // parent takes the point.
      if (Transparent(*k)) continue;
      return HitChild(c, screen);
    }
  }
  return hwnd;
}
}  // namespace

HWND WindowFromPoint(POINT screen) {
  // Top-level rects are already in screen coordinates, so no conversion is needed, and the topmost
  // visible window that contains the point decides the answer.
  for (HWND t : D().top_level) {
    Window* w = Find(t);
    if (!w || !(w->style & WS_VISIBLE)) continue;
    if (screen.x >= w->rect.left && screen.x < w->rect.right && screen.y >= w->rect.top &&
        screen.y < w->rect.bottom)
      return HitChild(t, screen);
  }
  return nullptr;
}

int SetWindowRgn(HWND hwnd, HRGN region, BOOL redraw) {
  Window* w = Find(hwnd);
  if (!w) return 0;
  // From here on the window owns the region; a region it owned before is deleted.
  if (w->region && w->region != region) DeleteObject(w->region);
  w->region = region;
  if (redraw) {
    InvalidateAll(hwnd, true);
    InvalidateFrame(hwnd);
  }
  return 1;
}

// ---- Focus, capture, activation -----------------------------------------------------------------

HWND SetFocus(HWND hwnd) {
  // Null is allowed and just clears the focus. Null as a result can mean a dead handle, a refusal
  // by the hook, or that no window had the focus before.
  auto& d = D();
  if (hwnd && !Find(hwnd)) {
    SetLastError(1400);
    return nullptr;
  }
  HWND old = d.focus;
  if (old == hwnd) return old;
  // A CBT hook hears of the move first and may refuse it (a non-zero answer).
  if (const Hook* hook = FirstHook(d.hooks, WH_CBT)) {
    const HOOKPROC proc = hook->proc;  // the hook may unhook itself while it runs
    if (proc(HCBT_SETFOCUS, reinterpret_cast<WPARAM>(hwnd), reinterpret_cast<LPARAM>(old)) != 0)
      return nullptr;
    if (d.focus != old) return old;  // the hook moved the focus itself
  }
  // Set before WM_KILLFOCUS is sent, so that GetFocus inside that handler already gives the new
  // window.
  d.focus = hwnd;
  if (old && Find(old)) SendMessageW(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hwnd), 0);
  // The WM_KILLFOCUS handler may have destroyed the window or moved the focus elsewhere;
  // WM_SETFOCUS would then go to the wrong window.
  if (hwnd && Find(hwnd) && d.focus == hwnd) {
    HWND root = GetAncestor(hwnd, GA_ROOT);
    if (root) d.active = root;
    SendMessageW(hwnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
  }
  return old;
}

HWND GetFocus() { return D().focus; }

HWND SetCapture(HWND hwnd) {
  auto& d = D();
  HWND old = d.capture;
  if (old == hwnd) return old;
  // Changed before WM_CAPTURECHANGED, so the loser's handler sees the new holder. The previous
  // holder is told only if it still exists.
  d.capture = hwnd;
  if (old && Find(old)) SendMessageW(old, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(hwnd));
  return old;
}

BOOL ReleaseCapture() {
  auto& d = D();
  HWND old = d.capture;
  // Cleared first, so that a handler calling ReleaseCapture again finds no holder and the message
  // is not repeated.
  d.capture = nullptr;
  if (old && Find(old)) SendMessageW(old, WM_CAPTURECHANGED, 0, 0);
  return TRUE;
}

HWND GetCapture() { return D().capture; }
// Checks that the stored handle still names a live window, and answers null if not.
HWND GetActiveWindow() { return Find(D().active) ? D().active : nullptr; }

HWND SetActiveWindow(HWND hwnd) {
  HWND old = GetActiveWindow();
  // A child's root is made active in its place. Only the record changes: no activation message is
  // sent and the z-order stays.
  if (Find(hwnd)) D().active = GetAncestor(hwnd, GA_ROOT);
  return old;
}

HWND GetForegroundWindow() { return GetActiveWindow(); }
// SetActiveWindow returns the previous window, which is null when none was active, so a live hwnd
// counts as success too.
BOOL SetForegroundWindow(HWND hwnd) { return SetActiveWindow(hwnd) || Find(hwnd) ? TRUE : FALSE; }

// ShowWindow returns the earlier visibility, which is FALSE when a hidden window is first shown;
// the Find check makes that count as success.
BOOL AnimateWindow(HWND hwnd, DWORD, DWORD flags) {
  // No animation: the final state is shown at once.
  return ShowWindow(hwnd, (flags & AW_HIDE) ? SW_HIDE : SW_SHOWNA) || Find(hwnd) ? TRUE : FALSE;
}
