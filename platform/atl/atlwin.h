// atlwin.h — ATL's window classes over the Win32 stand-in: CWindow (a handle wrapper),
// CMessageMap and the message-map macros, CWindowImpl (a window class of its own, or a
// subclassed existing window), CDialogImpl (modal and modeless dialogs from a template id) and
// CContainedWindow (a subclassed child whose messages go to a containing object's map).
//
// Where ATL binds a window procedure to an object with a generated code thunk, the stand-in
// keeps the object pointer in a window property and looks it up in one static procedure per
// class; the creating object of a window is handed to its first message through a thread-local
// pointer. One ATL object per window and class at a time.
#pragma once
#include <string>

#include "platform/base/winerror.h"
#include "platform/win/gdi/user_draw.h"
#include "platform/win/kernel/last_error.h"
#include "platform/win/user/desktop.h"
#include "platform/win/user/winuser.h"

namespace ATL {

class CWindow {
 public:
  HWND m_hWnd = nullptr;

  CWindow(HWND hwnd = nullptr) : m_hWnd(hwnd) {}  // NOLINT: implicit as in ATL
  CWindow& operator=(HWND hwnd) {
    m_hWnd = hwnd;
    return *this;
  }
  operator HWND() const { return m_hWnd; }  // NOLINT
  void Attach(HWND hwnd) { m_hWnd = hwnd; }
  HWND Detach() {
    HWND h = m_hWnd;
    m_hWnd = nullptr;
    return h;
  }

  LRESULT SendMessage(UINT msg, WPARAM w = 0, LPARAM l = 0) const {
    return ::SendMessageW(m_hWnd, msg, w, l);
  }
  BOOL PostMessage(UINT msg, WPARAM w = 0, LPARAM l = 0) const {
    return ::PostMessageW(m_hWnd, msg, w, l);
  }
  BOOL IsWindow() const { return ::IsWindow(m_hWnd); }
  BOOL DestroyWindow() {
    BOOL r = ::DestroyWindow(m_hWnd);
    if (r) m_hWnd = nullptr;
    return r;
  }
  HWND GetParent() const { return ::GetParent(m_hWnd); }
  HWND SetParent(HWND parent) { return ::SetParent(m_hWnd, parent); }
  HWND GetDlgItem(int id) const { return ::GetDlgItem(m_hWnd, id); }
  int GetDlgCtrlID() const { return ::GetDlgCtrlID(m_hWnd); }
  BOOL SetWindowText(LPCWSTR text) { return ::SetWindowTextW(m_hWnd, text); }
  int GetWindowText(LPWSTR buffer, int max_count) const {
    return ::GetWindowTextW(m_hWnd, buffer, max_count);
  }
  int GetWindowTextLength() const { return ::GetWindowTextLengthW(m_hWnd); }
  BOOL GetClientRect(RECT* r) const { return ::GetClientRect(m_hWnd, r); }
  BOOL GetWindowRect(RECT* r) const { return ::GetWindowRect(m_hWnd, r); }
  BOOL MoveWindow(int x, int y, int w, int h, BOOL repaint = TRUE) {
    return ::MoveWindow(m_hWnd, x, y, w, h, repaint);
  }
  BOOL MoveWindow(const RECT* r, BOOL repaint = TRUE) {
    return ::MoveWindow(m_hWnd, r->left, r->top, r->right - r->left, r->bottom - r->top, repaint);
  }
  BOOL SetWindowPos(HWND after, int x, int y, int cx, int cy, UINT flags) {
    return ::SetWindowPos(m_hWnd, after, x, y, cx, cy, flags);
  }
  BOOL SetWindowPos(HWND after, const RECT* r, UINT flags) {
    return ::SetWindowPos(m_hWnd, after, r->left, r->top, r->right - r->left, r->bottom - r->top,
                          flags);
  }
  BOOL ShowWindow(int cmd) { return ::ShowWindow(m_hWnd, cmd); }
  BOOL EnableWindow(BOOL enable = TRUE) { return ::EnableWindow(m_hWnd, enable); }
  BOOL IsWindowEnabled() const { return ::IsWindowEnabled(m_hWnd); }
  BOOL IsWindowVisible() const { return ::IsWindowVisible(m_hWnd); }
  BOOL Invalidate(BOOL erase = TRUE) { return ::InvalidateRect(m_hWnd, nullptr, erase); }
  BOOL InvalidateRect(const RECT* r, BOOL erase = TRUE) {
    return ::InvalidateRect(m_hWnd, r, erase);
  }
  BOOL UpdateWindow() { return ::UpdateWindow(m_hWnd); }
  HWND SetFocus() { return ::SetFocus(m_hWnd); }
  HWND SetCapture() { return ::SetCapture(m_hWnd); }
  BOOL ScreenToClient(POINT* p) const { return ::ScreenToClient(m_hWnd, p); }
  BOOL ClientToScreen(POINT* p) const { return ::ClientToScreen(m_hWnd, p); }
  BOOL ScreenToClient(RECT* r) const {
    return ::ScreenToClient(m_hWnd, reinterpret_cast<POINT*>(r)) &&
           ::ScreenToClient(m_hWnd, reinterpret_cast<POINT*>(r) + 1);
  }
  int MapWindowPoints(HWND to, POINT* p, UINT n) const {
    return ::MapWindowPoints(m_hWnd, to, p, n);
  }
  int MapWindowPoints(HWND to, RECT* r) const {
    return ::MapWindowPoints(m_hWnd, to, reinterpret_cast<POINT*>(r), 2);
  }
  void SetFont(HFONT font, BOOL redraw = TRUE) {
    SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(font), redraw);
  }
  HFONT GetFont() const { return reinterpret_cast<HFONT>(SendMessage(WM_GETFONT)); }
  DWORD GetStyle() const { return static_cast<DWORD>(::GetWindowLongPtrW(m_hWnd, GWL_STYLE)); }
  DWORD GetExStyle() const { return static_cast<DWORD>(::GetWindowLongPtrW(m_hWnd, GWL_EXSTYLE)); }
  BOOL ModifyStyle(DWORD remove, DWORD add, UINT flags = 0) {
    DWORD s = GetStyle(), n = (s & ~remove) | add;
    if (s == n) return FALSE;
    ::SetWindowLongPtrW(m_hWnd, GWL_STYLE, static_cast<LONG_PTR>(n));
    if (flags)
      ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0,
                     SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | flags);
    return TRUE;
  }
  UINT_PTR SetTimer(UINT_PTR id, UINT elapse, TIMERPROC proc = nullptr) {
    return ::SetTimer(m_hWnd, id, elapse, proc);
  }
  BOOL KillTimer(UINT_PTR id) { return ::KillTimer(m_hWnd, id); }
  LONG_PTR GetWindowLongPtr(int index) const { return ::GetWindowLongPtrW(m_hWnd, index); }
  LONG_PTR SetWindowLongPtr(int index, LONG_PTR v) { return ::SetWindowLongPtrW(m_hWnd, index, v); }
  // Centres the window over `center_on` (its owner or parent when null), kept inside the work
  // area of the monitor.
  BOOL CenterWindow(HWND center_on = nullptr);
};

class CMessageMap {
 public:
  virtual ~CMessageMap() = default;
  virtual BOOL ProcessWindowMessage(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam,
                                    LRESULT& result, DWORD map_id = 0) = 0;
};

// ---- Window traits and class information ----------------------------------------------------

template <DWORD t_dwStyle = 0, DWORD t_dwExStyle = 0>
class CWinTraits {
 public:
  static DWORD GetWndStyle(DWORD style) { return style == 0 ? t_dwStyle : style; }
  static DWORD GetWndExStyle(DWORD ex_style) { return ex_style == 0 ? t_dwExStyle : ex_style; }
};
using CControlWinTraits = CWinTraits<WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS, 0>;
using CFrameWinTraits =
    CWinTraits<WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN | WS_CLIPSIBLINGS, WS_EX_APPWINDOW>;

// What DECLARE_WND_CLASS(_EX) describes. A null name gets a generated one ("ATL:<number>").
struct CWndClassInfo {
  WNDCLASSEXW m_wc;
  LPCWSTR m_lpszCursorID;
  std::u16string m_name;
  ATOM m_atom = 0;
  // Registers the class once, with `proc` as its procedure; returns its atom (non-zero).
  ATOM Register(WNDPROC proc);
};

}  // namespace ATL

#define DECLARE_WND_CLASS_EX(name, style, background)                                             \
  static ::ATL::CWndClassInfo& GetWndClassInfo() {                                                \
    static ::ATL::CWndClassInfo wc{                                                               \
        {sizeof(WNDCLASSEXW), static_cast<UINT>(style), nullptr, 0, 0, nullptr, nullptr, nullptr, \
         reinterpret_cast<HBRUSH>(static_cast<std::uintptr_t>((background) + 1)), nullptr, name,  \
         nullptr},                                                                                \
        IDC_ARROW,                                                                                \
        {},                                                                                       \
        0};                                                                                       \
    return wc;                                                                                    \
  }
#define DECLARE_WND_CLASS(name) \
  DECLARE_WND_CLASS_EX(name, CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS, COLOR_WINDOW)
#define DECLARE_WND_SUPERCLASS(name, orig) DECLARE_WND_CLASS(name)

// ---- Message maps ---------------------------------------------------------------------------

// BEGIN_MSG_MAP in a window class overrides CMessageMap's function; BEGIN_MIXIN_MSG_MAP gives a
// mix-in (a class that is no message map itself, chained to with CHAIN_MSG_MAP) the same function,
// overriding nothing.
#define BEGIN_MSG_MAP(theClass)                                                 \
 public:                                                                        \
  BOOL ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, \
                            LRESULT& lResult, DWORD dwMsgMapID = 0) override    \
  CARDYX_ATL_MSG_MAP_BODY
#define BEGIN_MIXIN_MSG_MAP(theClass)                                           \
 public:                                                                        \
  BOOL ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, \
                            LRESULT& lResult, DWORD dwMsgMapID = 0)             \
  CARDYX_ATL_MSG_MAP_BODY
#define CARDYX_ATL_MSG_MAP_BODY                                                         \
  {                                                                                     \
    BOOL bHandled = TRUE;                                                               \
    (void)hWnd;                                                                         \
    (void)uMsg;                                                                         \
    (void)wParam;                                                                       \
    (void)lParam;                                                                       \
    (void)lResult;                                                                      \
    (void)bHandled;                                                                     \
    switch (dwMsgMapID) {                                                               \
      case 0:
#define ALT_MSG_MAP(msgMapID) \
  break;                      \
  case msgMapID:
#define MESSAGE_HANDLER(msg, func)                  \
  if (uMsg == (msg)) {                              \
    bHandled = TRUE;                                \
    lResult = func(uMsg, wParam, lParam, bHandled); \
    if (bHandled) return TRUE;                      \
  }
#define MESSAGE_RANGE_HANDLER(msgFirst, msgLast, func) \
  if (uMsg >= (msgFirst) && uMsg <= (msgLast)) {       \
    bHandled = TRUE;                                   \
    lResult = func(uMsg, wParam, lParam, bHandled);    \
    if (bHandled) return TRUE;                         \
  }
#define COMMAND_HANDLER(id, code, func)                                                       \
  if (uMsg == WM_COMMAND && LOWORD(wParam) == (id) && HIWORD(wParam) == (code)) {             \
    bHandled = TRUE;                                                                          \
    lResult = func(HIWORD(wParam), LOWORD(wParam), reinterpret_cast<HWND>(lParam), bHandled); \
    if (bHandled) return TRUE;                                                                \
  }
#define COMMAND_ID_HANDLER(id, func)                                                          \
  if (uMsg == WM_COMMAND && LOWORD(wParam) == (id)) {                                         \
    bHandled = TRUE;                                                                          \
    lResult = func(HIWORD(wParam), LOWORD(wParam), reinterpret_cast<HWND>(lParam), bHandled); \
    if (bHandled) return TRUE;                                                                \
  }
#define COMMAND_CODE_HANDLER(code, func)                                                      \
  if (uMsg == WM_COMMAND && HIWORD(wParam) == (code)) {                                       \
    bHandled = TRUE;                                                                          \
    lResult = func(HIWORD(wParam), LOWORD(wParam), reinterpret_cast<HWND>(lParam), bHandled); \
    if (bHandled) return TRUE;                                                                \
  }
#define COMMAND_RANGE_HANDLER(idFirst, idLast, func)                                          \
  if (uMsg == WM_COMMAND && LOWORD(wParam) >= (idFirst) && LOWORD(wParam) <= (idLast)) {      \
    bHandled = TRUE;                                                                          \
    lResult = func(HIWORD(wParam), LOWORD(wParam), reinterpret_cast<HWND>(lParam), bHandled); \
    if (bHandled) return TRUE;                                                                \
  }
#define NOTIFY_HANDLER(id, cd, func)                                                       \
  if (uMsg == WM_NOTIFY &&                                                                 \
      reinterpret_cast<LPNMHDR>(lParam)->idFrom == static_cast<UINT_PTR>(id) &&            \
      reinterpret_cast<LPNMHDR>(lParam)->code == static_cast<UINT>(cd)) {                  \
    bHandled = TRUE;                                                                       \
    lResult = func(static_cast<int>(wParam), reinterpret_cast<LPNMHDR>(lParam), bHandled); \
    if (bHandled) return TRUE;                                                             \
  }
#define NOTIFY_ID_HANDLER(id, func)                                                        \
  if (uMsg == WM_NOTIFY &&                                                                 \
      reinterpret_cast<LPNMHDR>(lParam)->idFrom == static_cast<UINT_PTR>(id)) {            \
    bHandled = TRUE;                                                                       \
    lResult = func(static_cast<int>(wParam), reinterpret_cast<LPNMHDR>(lParam), bHandled); \
    if (bHandled) return TRUE;                                                             \
  }
#define NOTIFY_CODE_HANDLER(cd, func)                                                          \
  if (uMsg == WM_NOTIFY && reinterpret_cast<LPNMHDR>(lParam)->code == static_cast<UINT>(cd)) { \
    bHandled = TRUE;                                                                           \
    lResult = func(static_cast<int>(wParam), reinterpret_cast<LPNMHDR>(lParam), bHandled);     \
    if (bHandled) return TRUE;                                                                 \
  }
#define CHAIN_MSG_MAP(theChainClass)                                                           \
  {                                                                                            \
    if (theChainClass::ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult)) return TRUE; \
  }
#define CHAIN_MSG_MAP_MEMBER(theChainMember)                                                     \
  {                                                                                              \
    if ((theChainMember).ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult)) return TRUE; \
  }
#define CHAIN_MSG_MAP_ALT(theChainClass, msgMapID)                                          \
  {                                                                                         \
    if (theChainClass::ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult, msgMapID)) \
      return TRUE;                                                                          \
  }
#define END_MSG_MAP() \
  break;              \
  default:            \
    break;            \
    }                 \
    return FALSE;     \
    }

namespace ATL {

// ---- CWindowImpl ------------------------------------------------------------------------------

namespace detail {
// The object that creates the next window (its first messages come before the handle is known).
void SetCreating(void* object);
void* TakeCreating();
LPCWSTR PropName(const void* key);  // a property name per procedure
// Whether preparing a window's procedure thunk fails (the test switch below).
bool ThunkAllocationFails();
// The creating object for one creation call, cleared when the call ends, by a failure thrown
// through it too.
class CreatingScope {
 public:
  explicit CreatingScope(void* object) { SetCreating(object); }
  ~CreatingScope() { SetCreating(nullptr); }
  CreatingScope(const CreatingScope&) = delete;
  CreatingScope& operator=(const CreatingScope&) = delete;
};
}  // namespace detail

// Test switch: while set, preparing the procedure thunk of a dialog fails as when its memory
// cannot be allocated, so CDialogImpl::Create and DoModal fail with ERROR_OUTOFMEMORY before any
// window exists. The stand-in needs no code thunk; this reaches the failure path.
void SetThunkAllocationFailsForTest(bool fails);

template <class TBase = CWindow>
class CWindowImplRoot : public TBase, public CMessageMap {
 public:
  const MSG* m_pCurrentMsg = nullptr;
  // Called after WM_NCDESTROY, once the object is no longer bound; a heap object may delete
  // itself here.
  virtual void OnFinalMessage(HWND) {}
  const MSG* GetCurrentMessage() const { return m_pCurrentMsg; }
};

template <class TBase = CWindow, class TWinTraits = CControlWinTraits>
class CWindowImplBaseT : public CWindowImplRoot<TBase> {
 public:
  WNDPROC m_pfnSuperWindowProc = ::DefWindowProcW;

  CWindowImplBaseT() = default;
  CWindowImplBaseT(const CWindowImplBaseT&) = delete;
  CWindowImplBaseT& operator=(const CWindowImplBaseT&) = delete;
  // An object destroyed while its window lives leaves the window to its previous (or the
  // default) procedure, so no message reaches the dead object.
  ~CWindowImplBaseT() override {
    HWND h = this->m_hWnd;
    if (!h || !::IsWindow(h) || ::GetPropW(h, Prop()) != this) return;
    ::RemovePropW(h, Prop());
    if (reinterpret_cast<WNDPROC>(::GetWindowLongPtrW(h, GWLP_WNDPROC)) == &WindowProc)
      ::SetWindowLongPtrW(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnSuperWindowProc));
  }

  static DWORD GetWndStyle(DWORD style) { return TWinTraits::GetWndStyle(style); }
  static DWORD GetWndExStyle(DWORD ex_style) { return TWinTraits::GetWndExStyle(ex_style); }

  LRESULT DefWindowProc(UINT msg, WPARAM w, LPARAM l) {
    return ::CallWindowProcW(m_pfnSuperWindowProc, this->m_hWnd, msg, w, l);
  }
  LRESULT DefWindowProc() {
    const MSG* m = this->m_pCurrentMsg;
    return m ? DefWindowProc(m->message, m->wParam, m->lParam) : 0;
  }

  // Routes the window's messages to this object; the window's procedure becomes the default
  // processing. FALSE when already bound or hwnd is not a window.
  BOOL SubclassWindow(HWND hwnd) {
    if (this->m_hWnd || !::IsWindow(hwnd)) return FALSE;
    this->m_hWnd = hwnd;
    ::SetPropW(hwnd, Prop(), this);
    m_pfnSuperWindowProc = reinterpret_cast<WNDPROC>(
        ::SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&WindowProc)));
    return TRUE;
  }
  // Restores the previous procedure; refuses (nullptr) when another subclass came after this
  // one, unless forced.
  HWND UnsubclassWindow(BOOL force = FALSE) {
    HWND h = this->m_hWnd;
    if (!h) return nullptr;
    auto current = reinterpret_cast<WNDPROC>(::GetWindowLongPtrW(h, GWLP_WNDPROC));
    if (current != &WindowProc && !force) return nullptr;
    if (current == &WindowProc)
      ::SetWindowLongPtrW(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnSuperWindowProc));
    ::RemovePropW(h, Prop());
    m_pfnSuperWindowProc = ::DefWindowProcW;
    this->m_hWnd = nullptr;
    return h;
  }

  static LRESULT CALLBACK StartWindowProc(HWND hwnd, UINT msg, WPARAM w, LPARAM l) {
    auto* self = static_cast<CWindowImplBaseT*>(detail::TakeCreating());
    if (!self) return ::DefWindowProcW(hwnd, msg, w, l);
    self->m_hWnd = hwnd;
    ::SetPropW(hwnd, Prop(), self);
    ::SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&WindowProc));
    return WindowProc(hwnd, msg, w, l);
  }

  static LRESULT CALLBACK WindowProc(HWND hwnd, UINT msg, WPARAM w, LPARAM l) {
    auto* self = static_cast<CWindowImplBaseT*>(::GetPropW(hwnd, Prop()));
    if (!self) return ::DefWindowProcW(hwnd, msg, w, l);
    MSG m{hwnd, msg, w, l, 0, {0, 0}};
    const MSG* old = self->m_pCurrentMsg;
    self->m_pCurrentMsg = &m;
    LRESULT result = 0;
    BOOL handled = self->ProcessWindowMessage(hwnd, msg, w, l, result, 0);
    self->m_pCurrentMsg = old;
    if (!handled) result = self->DefWindowProc(msg, w, l);
    if (msg == WM_NCDESTROY) {
      // The window is gone: unbind, then let the object finish (it may delete itself).
      if (::GetPropW(hwnd, Prop()) == self) ::RemovePropW(hwnd, Prop());
      self->m_hWnd = nullptr;
      self->m_pfnSuperWindowProc = ::DefWindowProcW;
      self->OnFinalMessage(hwnd);
    }
    return result;
  }

 protected:
  static LPCWSTR Prop() { return detail::PropName(reinterpret_cast<const void*>(&WindowProc)); }

  HWND CreateWithClass(ATOM atom, HWND parent, const RECT* rect, LPCWSTR name, DWORD style,
                       DWORD ex_style, UINT_PTR id_or_menu, LPVOID param) {
    if (!atom || this->m_hWnd) return nullptr;
    RECT r = rect ? *rect : RECT{CW_USEDEFAULT, CW_USEDEFAULT, 0, 0};
    if (!rect) r = RECT{0, 0, 0, 0};
    detail::CreatingScope creating(this);
    return ::CreateWindowExW(ex_style, MAKEINTATOM(atom), name, style, r.left, r.top,
                             r.right - r.left, r.bottom - r.top, parent,
                             reinterpret_cast<HMENU>(id_or_menu), nullptr, param);
  }
};

template <class T, class TBase = CWindow, class TWinTraits = CControlWinTraits>
class CWindowImpl : public CWindowImplBaseT<TBase, TWinTraits> {
 public:
  DECLARE_WND_CLASS(nullptr)

  HWND Create(HWND parent, const RECT* rect = nullptr, LPCWSTR name = nullptr, DWORD style = 0,
              DWORD ex_style = 0, UINT_PTR id_or_menu = 0, LPVOID param = nullptr) {
    ATOM atom =
        T::GetWndClassInfo().Register(&CWindowImplBaseT<TBase, TWinTraits>::StartWindowProc);
    style = T::GetWndStyle(style);
    ex_style = T::GetWndExStyle(ex_style);
    return this->CreateWithClass(atom, parent, rect, name, style, ex_style, id_or_menu, param);
  }
  HWND Create(HWND parent, const RECT& rect, LPCWSTR name = nullptr, DWORD style = 0,
              DWORD ex_style = 0, UINT_PTR id_or_menu = 0, LPVOID param = nullptr) {
    return Create(parent, &rect, name, style, ex_style, id_or_menu, param);
  }
};

// ---- CDialogImpl ------------------------------------------------------------------------------

// T names its template with `enum { IDD = <id> };`. Templates come through
// sw::LoadDialogTemplate (the resource layer).
template <class T, class TBase = CWindow>
class CDialogImpl : public CWindowImplRoot<TBase> {
 public:
  bool m_bModal = false;

  CDialogImpl() = default;
  CDialogImpl(const CDialogImpl&) = delete;
  CDialogImpl& operator=(const CDialogImpl&) = delete;
  ~CDialogImpl() override {
    HWND h = this->m_hWnd;
    if (h && ::IsWindow(h) && ::GetPropW(h, Prop()) == this) ::RemovePropW(h, Prop());
  }

  INT_PTR DoModal(HWND parent = ::GetActiveWindow(), LPARAM init = 0) {
    if (detail::ThunkAllocationFails()) {
      ::SetLastError(ERROR_OUTOFMEMORY);
      return -1;
    }
    m_bModal = true;
    INT_PTR r = 0;
    {
      detail::CreatingScope creating(this);
      r = ::DialogBoxParamW(T::Instance(), MAKEINTRESOURCEW(static_cast<std::uintptr_t>(T::IDD)),
                            parent, &StartDialogProc, init);
    }
    m_bModal = false;
    return r;
  }
  // The modeless dialog of template T::IDD from T::Instance() (a class may name its module's
  // instance by hiding Instance()); null when the thunk or the dialog cannot be made.
  HWND Create(HWND parent, LPARAM init = 0) { return CreateFromTemplate(parent, T::IDD, init); }
  // The same with the template chosen at run time (a class whose template depends on what is
  // installed); T::IDD is not consulted.
  HWND CreateFromTemplate(HWND parent, int templateId, LPARAM init = 0) {
    if (detail::ThunkAllocationFails()) {
      ::SetLastError(ERROR_OUTOFMEMORY);
      return nullptr;
    }
    m_bModal = false;
    detail::CreatingScope creating(this);
    return ::CreateDialogParamW(T::Instance(),
                                MAKEINTRESOURCEW(static_cast<std::uintptr_t>(templateId)), parent,
                                &StartDialogProc, init);
  }
  BOOL EndDialog(int result) {
    if (m_bModal) return ::EndDialog(this->m_hWnd, result);
    return ::DestroyWindow(this->m_hWnd);
  }
  BOOL DestroyWindow() { return ::DestroyWindow(this->m_hWnd); }
  // Dialogs have no DefWindowProc of their own: unhandled messages go to DefDlgProc.
  LRESULT DefWindowProc() { return 0; }

  static HINSTANCE Instance() { return nullptr; }

  static INT_PTR CALLBACK StartDialogProc(HWND hwnd, UINT msg, WPARAM w, LPARAM l) {
    auto* self = static_cast<CDialogImpl*>(detail::TakeCreating());
    if (!self) return FALSE;
    self->m_hWnd = hwnd;
    ::SetPropW(hwnd, Prop(), self);
    ::SetWindowLongPtrW(hwnd, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(&DialogProc));
    return DialogProc(hwnd, msg, w, l);
  }

  static INT_PTR CALLBACK DialogProc(HWND hwnd, UINT msg, WPARAM w, LPARAM l) {
    auto* self = static_cast<CDialogImpl*>(::GetPropW(hwnd, Prop()));
    if (!self) return FALSE;
    MSG m{hwnd, msg, w, l, 0, {0, 0}};
    const MSG* old = self->m_pCurrentMsg;
    self->m_pCurrentMsg = &m;
    LRESULT result = 0;
    BOOL handled = self->ProcessWindowMessage(hwnd, msg, w, l, result, 0);
    self->m_pCurrentMsg = old;
    if (msg == WM_NCDESTROY) {
      if (::GetPropW(hwnd, Prop()) == self) ::RemovePropW(hwnd, Prop());
      self->m_hWnd = nullptr;
      self->OnFinalMessage(hwnd);
      return FALSE;
    }
    if (!handled) return FALSE;
    // Messages whose answer is the dialog procedure's own return value.
    if ((msg >= WM_CTLCOLOREDIT && msg <= WM_CTLCOLORSTATIC) || msg == WM_INITDIALOG ||
        msg == 0x0039 || msg == 0x002E || msg == 0x002F || msg == 0x0037)
      return static_cast<INT_PTR>(result);
    ::SetWindowLongPtrW(hwnd, DWLP_MSGRESULT, result);
    return TRUE;
  }

 private:
  static LPCWSTR Prop() { return detail::PropName(reinterpret_cast<const void*>(&DialogProc)); }
};

// ---- CContainedWindow -------------------------------------------------------------------------

// A child window (usually a control) whose messages go first to `object`'s message map under
// `map_id` (an ALT_MSG_MAP section), then to the window's own procedure.
template <class TBase = CWindow>
class CContainedWindowT : public TBase {
 public:
  WNDPROC m_pfnSuperWindowProc = ::DefWindowProcW;
  LPCWSTR m_lpszClassName = nullptr;
  CMessageMap* m_pObject = nullptr;
  DWORD m_dwMsgMapID = 0;
  const MSG* m_pCurrentMsg = nullptr;

  explicit CContainedWindowT(CMessageMap* object = nullptr, DWORD map_id = 0)
      : m_pObject(object), m_dwMsgMapID(map_id) {}
  CContainedWindowT(LPCWSTR class_name, CMessageMap* object, DWORD map_id)
      : m_lpszClassName(class_name), m_pObject(object), m_dwMsgMapID(map_id) {}
  ~CContainedWindowT() {
    if (this->m_hWnd && ::IsWindow(this->m_hWnd)) UnsubclassWindow(TRUE);
  }
  CContainedWindowT(const CContainedWindowT&) = delete;
  CContainedWindowT& operator=(const CContainedWindowT&) = delete;
  void SwitchMessageMap(DWORD map_id) { m_dwMsgMapID = map_id; }

  HWND Create(HWND parent, const RECT& rect, LPCWSTR name = nullptr, DWORD style = 0,
              DWORD ex_style = 0, UINT_PTR id = 0) {
    if (!m_lpszClassName) return nullptr;
    HWND h = ::CreateWindowExW(ex_style, m_lpszClassName, name, style, rect.left, rect.top,
                               rect.right - rect.left, rect.bottom - rect.top, parent,
                               reinterpret_cast<HMENU>(id), nullptr, nullptr);
    if (h && !SubclassWindow(h)) return nullptr;
    return h;
  }
  BOOL SubclassWindow(HWND hwnd) {
    if (this->m_hWnd || !::IsWindow(hwnd)) return FALSE;
    this->m_hWnd = hwnd;
    ::SetPropW(hwnd, Prop(), this);
    m_pfnSuperWindowProc = reinterpret_cast<WNDPROC>(
        ::SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&WindowProc)));
    return TRUE;
  }
  HWND UnsubclassWindow(BOOL force = FALSE) {
    HWND h = this->m_hWnd;
    if (!h) return nullptr;
    auto current = reinterpret_cast<WNDPROC>(::GetWindowLongPtrW(h, GWLP_WNDPROC));
    if (current != &WindowProc && !force) return nullptr;
    if (current == &WindowProc)
      ::SetWindowLongPtrW(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnSuperWindowProc));
    ::RemovePropW(h, Prop());
    this->m_hWnd = nullptr;
    return h;
  }
  LRESULT DefWindowProc() {
    return m_pCurrentMsg
               ? DefWindowProc(m_pCurrentMsg->message, m_pCurrentMsg->wParam, m_pCurrentMsg->lParam)
               : 0;
  }
  LRESULT DefWindowProc(UINT msg, WPARAM w, LPARAM l) {
    return ::CallWindowProcW(m_pfnSuperWindowProc, this->m_hWnd, msg, w, l);
  }

  static LRESULT CALLBACK WindowProc(HWND hwnd, UINT msg, WPARAM w, LPARAM l) {
    auto* self = static_cast<CContainedWindowT*>(::GetPropW(hwnd, Prop()));
    if (!self) return ::DefWindowProcW(hwnd, msg, w, l);
    MSG m{hwnd, msg, w, l, 0, {0, 0}};
    const MSG* old = self->m_pCurrentMsg;
    self->m_pCurrentMsg = &m;
    LRESULT result = 0;
    BOOL handled = self->m_pObject && self->m_pObject->ProcessWindowMessage(hwnd, msg, w, l, result,
                                                                            self->m_dwMsgMapID);
    self->m_pCurrentMsg = old;
    if (!handled) result = self->DefWindowProc(msg, w, l);
    if (msg == WM_NCDESTROY) self->UnsubclassWindow(TRUE);
    return result;
  }

 private:
  static LPCWSTR Prop() { return detail::PropName(reinterpret_cast<const void*>(&WindowProc)); }
};
using CContainedWindow = CContainedWindowT<CWindow>;

}  // namespace ATL
