// window.cpp — TWindow: binding objects to handles, message dispatch, default processing.
#include "platform/owl/window.h"

#include <algorithm>

#include "platform/owl/checklist.h"
#include "platform/owl/command_enabler.h"
#include "platform/owl/dc.h"
#include "platform/win/user/desktop.h"

namespace owl {
namespace {

constexpr const char16_t* kProp = u"owl.TWindow";
// The object whose window is being created: its first messages arrive before CreateWindowEx
// returns the handle.
thread_local TWindow* g_creating = nullptr;

}  // namespace

TWindow::TWindow(TWindow* parent, LPCWSTR title, TModule* module)
    : Parent(parent), module_(module), title_(title ? title : u"") {
  if (!module_ && parent) module_ = parent->module_;
  Attr.Style = parent ? (WS_CHILD | WS_VISIBLE) : WS_OVERLAPPEDWINDOW;
  Attr.X = Attr.Y = Attr.W = Attr.H = parent ? 0 : CW_USEDEFAULT;
  if (parent) parent->children_.push_back(this);
}

TWindow::TWindow(HWND handle, TModule* module) : module_(module), alias_(true) {
  HWindow = handle;
  Attr.Style = static_cast<DWORD>(GetWindowLongPtrW(handle, GWL_STYLE));
  Attr.Id = GetDlgCtrlID(handle);
  // The placement as the window has it now: a child's in its parent's client coordinates.
  RECT r{0, 0, 0, 0};
  if (::GetWindowRect(handle, &r)) {
    if ((Attr.Style & WS_CHILD) != 0)
      if (HWND parent = ::GetParent(handle))
        ::MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
    Attr.X = r.left;
    Attr.Y = r.top;
    Attr.W = r.right - r.left;
    Attr.H = r.bottom - r.top;
  }
  SetPropW(handle, kProp, this);
}

TWindow::~TWindow() {
  // Children first, as OWL does: the parent owns its child objects. Each child leaves the list
  // when it is deleted, also a child that another child owns and deletes.
  while (!children_.empty()) delete children_.front();
  if (HWindow && ::IsWindow(HWindow)) {
    if (owns_handle_) {
      ::DestroyWindow(HWindow);
    } else {
      Detach();
    }
  }
  if (Parent) {
    auto& sib = Parent->children_;
    sib.erase(std::remove(sib.begin(), sib.end(), this), sib.end());
  }
}

TWindow* TWindow::GetWindowPtr(HWND hwnd) { return static_cast<TWindow*>(GetPropW(hwnd, kProp)); }

LPCWSTR TWindow::GetClassName() { return u"OWL_Window"; }

void TWindow::GetWindowClass(WNDCLASSW& wc) {
  wc.style = CS_DBLCLKS;
  wc.lpfnWndProc = &StdWndProc;
  wc.cbClsExtra = 0;
  wc.cbWndExtra = 0;
  wc.hInstance = module_ ? module_->GetHandle() : nullptr;
  wc.hIcon = nullptr;
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<std::uintptr_t>(COLOR_WINDOW + 1));
  wc.lpszMenuName = nullptr;
  wc.lpszClassName = GetClassName();
}

bool TWindow::Create() {
  if (HWindow) return true;
  HWND parent = Parent ? Parent->HWindow : nullptr;
  if (Parent && !parent) return false;
  WNDCLASSEXW existing{};
  if (!GetClassInfoExW(module_ ? module_->GetHandle() : nullptr, GetClassName(), &existing)) {
    WNDCLASSW wc{};
    GetWindowClass(wc);
    RegisterClassW(&wc);
  }
  // The object being created is the outer one's again when the call ends, by a failure thrown
  // through it too (the platform has then destroyed the half-made window).
  struct Creating {
    TWindow* outer;
    ~Creating() { g_creating = outer; }
  } creating{g_creating};
  g_creating = this;
  HMENU menu_or_id = (Attr.Style & WS_CHILD)
                         ? reinterpret_cast<HMENU>(static_cast<std::intptr_t>(Attr.Id))
                         : nullptr;
  HWND h = CreateWindowExW(Attr.ExStyle, GetClassName(), title_.c_str(), Attr.Style, Attr.X, Attr.Y,
                           Attr.W, Attr.H, parent, menu_or_id,
                           module_ ? module_->GetHandle() : nullptr, Attr.Param);
  if (!h) {
    HWindow = nullptr;
    return false;
  }
  owns_handle_ = true;
  return true;
}

void TWindow::Attach(HWND hwnd, bool subclass) {
  HWindow = hwnd;
  SetPropW(hwnd, kProp, this);
  Attr.Id = GetDlgCtrlID(hwnd) ? GetDlgCtrlID(hwnd) : Attr.Id;
  if (subclass && !subclassed_) {
    auto current = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(hwnd, GWLP_WNDPROC));
    if (current != &StdWndProc) {
      prev_proc_ = current;
      SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&StdWndProc));
    }
    subclassed_ = true;
  }
}

void TWindow::Subclass() {
  if (HWindow) Attach(HWindow, true);
}

void TWindow::Detach() {
  if (!HWindow) return;
  if (subclassed_ && prev_proc_ &&
      reinterpret_cast<WNDPROC>(GetWindowLongPtrW(HWindow, GWLP_WNDPROC)) == &StdWndProc)
    SetWindowLongPtrW(HWindow, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(prev_proc_));
  if (GetPropW(HWindow, kProp) == this) RemovePropW(HWindow, kProp);
  subclassed_ = false;
  HWindow = nullptr;
}

void TWindow::CreateChildren() {
  std::vector<TWindow*> kids = children_;
  for (TWindow* c : kids) {
    if (c->HWindow) continue;
    HWND existing =
        c->Attr.Id && !c->createsOwnWindow ? ::GetDlgItem(HWindow, c->Attr.Id) : nullptr;
    if (existing) {
      c->Attach(existing, true);
      c->SetupWindow();
    } else {
      c->Create();
    }
  }
}

void TWindow::SetupWindow() {
  setup_done_ = true;
  CreateChildren();
}

void TWindow::CleanupWindow() {}

void TWindow::Destroy(int) {
  if (HWindow && ::IsWindow(HWindow)) ::DestroyWindow(HWindow);
}

bool TWindow::PreProcessMsg(MSG& msg) {
  return Attr.AccelTable && HWindow && TranslateAcceleratorW(HWindow, Attr.AccelTable, &msg) != 0;
}

bool TWindow::IdleAction(long idle_count) {
  bool more = false;
  std::vector<TWindow*> kids = children_;
  for (TWindow* c : kids)
    if (c->HWindow && c->IdleAction(idle_count)) more = true;
  return more;
}

void TWindow::Paint(TDC&, bool, TRect&) {}

LRESULT CALLBACK TWindow::StdWndProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  TWindow* w = GetWindowPtr(hwnd);
  if (!w && g_creating && !g_creating->HWindow) {
    w = g_creating;
    w->HWindow = hwnd;
    SetPropW(hwnd, kProp, w);
  }
  if (!w) return DefWindowProcW(hwnd, msg, wparam, lparam);
  return w->Receive(msg, wparam, lparam);
}

LRESULT TWindow::Receive(UINT msg, WPARAM wparam, LPARAM lparam) {
  current_.push_back(Current{msg, wparam, lparam});
  struct Pop {
    std::vector<Current>& v;
    ~Pop() { v.pop_back(); }
  } pop{current_};
  HWND self = HWindow;
  if (msg == WM_CREATE && !setup_done_) {
    LRESULT r = DefaultProcessing();
    if (r == -1) return r;
    SetupWindow();
    LRESULT table_result = 0;
    Dispatch(msg, wparam, lparam, table_result);
    return 0;
  }
  if (msg == WM_DESTROY) CleanupWindow();
  LRESULT result = WindowProc(msg, wparam, lparam);
  if (msg == WM_NCDESTROY && HWindow == self) {
    if (GetPropW(self, kProp) == this) RemovePropW(self, kProp);
    HWindow = nullptr;
    owns_handle_ = false;
    subclassed_ = false;
  }
  return result;
}

bool TWindow::Dispatch(UINT msg, WPARAM wparam, LPARAM lparam, LRESULT& result, UINT id,
                       UINT notify, TCommandEnabler* enabler) {
  const TResponseTableEntry* e = Find(msg, id, notify);
  if (!e) return false;
  TEventArgs args{msg, wparam, lparam, enabler};
  result = e->dispatch(this, args);
  return true;
}

LRESULT TWindow::WindowProc(UINT msg, WPARAM wparam, LPARAM lparam) {
  if (msg == WM_COMMAND)
    return EvCommand(LOWORD(wparam), reinterpret_cast<HWND>(lparam), HIWORD(wparam));
  if (msg == WM_NOTIFY && lparam) {
    auto& hdr = *reinterpret_cast<NMHDR*>(lparam);
    return EvNotify(static_cast<uint>(hdr.idFrom), hdr);
  }
  if (msg == WM_DRAWITEM && lparam) {
    // Owner-drawn OWL controls draw themselves.
    auto* dis = reinterpret_cast<DRAWITEMSTRUCT*>(lparam);
    if (auto* list = dynamic_cast<TCheckList*>(GetWindowPtr(dis->hwndItem))) {
      list->DrawItem(*dis);
      return TRUE;
    }
  }
  if (msg == WM_COMMAND_ENABLE && lparam) {
    EvCommandEnable(*reinterpret_cast<TCommandEnabler*>(lparam));
    return 0;
  }
  LRESULT result = 0;
  if (Dispatch(msg, wparam, lparam, result)) return result;
  // A scroll bar control's scrolling, unhandled here, goes to the control's own object.
  if ((msg == WM_HSCROLL || msg == WM_VSCROLL) && lparam) {
    TWindow* child = GetWindowPtr(reinterpret_cast<HWND>(lparam));
    if (child && child != this && child->Parent == this &&
        child->Dispatch(msg, wparam, lparam, result))
      return result;
  }
  if (msg == WM_PAINT && !alias_ && owns_handle_) {
    EvPaint();
    return 0;
  }
  return DefaultProcessing();
}

LRESULT TWindow::EvCommand(uint id, HWND ctl, uint notify_code) {
  LRESULT result = 0;
  // Accelerators (1) and menus (0) are both commands.
  uint code = ctl ? notify_code : 0;
  if (ctl) {
    TWindow* child = GetWindowPtr(ctl);
    // The control handles its own notification first (EV_NOTIFY_AT_CHILD); the parent's table
    // is asked as well.
    if (child && child != this)
      child->Dispatch(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), static_cast<WORD>(notify_code)),
                      reinterpret_cast<LPARAM>(ctl), result, 0xFFFFFFFFu, notify_code);
  }
  if (Dispatch(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), static_cast<WORD>(notify_code)),
               reinterpret_cast<LPARAM>(ctl), result, id, code))
    return result;
  if (!ctl && Parent && Parent->HWindow) return Parent->EvCommand(id, ctl, notify_code);
  return DefaultProcessing();
}

LRESULT TWindow::EvNotify(uint id, NMHDR& info) {
  LRESULT result = 0;
  if (Dispatch(WM_NOTIFY, static_cast<WPARAM>(id), reinterpret_cast<LPARAM>(&info), result, id,
               info.code))
    return result;
  return DefaultProcessing();
}

void TWindow::EvCommandEnable(TCommandEnabler& enabler) {
  LRESULT result = 0;
  if (Dispatch(WM_COMMAND_ENABLE, 0, reinterpret_cast<LPARAM>(&enabler), result, enabler.GetId(), 0,
               &enabler))
    return;
  if (Parent && Parent->HWindow) Parent->EvCommandEnable(enabler);
}

LRESULT TWindow::DefWindowProcFor(UINT msg, WPARAM wparam, LPARAM lparam) {
  if (prev_proc_) return CallWindowProcW(prev_proc_, HWindow, msg, wparam, lparam);
  return DefWindowProcW(HWindow, msg, wparam, lparam);
}

LRESULT TWindow::DefaultProcessing() {
  if (current_.empty() || !HWindow) return 0;
  const Current& c = current_.back();
  return DefWindowProcFor(c.msg, c.wparam, c.lparam);
}

bool TWindow::CanClose() {
  for (TWindow* c : children_)
    if (c->HWindow && !c->CanClose()) return false;
  return true;
}

void TWindow::CloseWindow(int ret_val) {
  if (CanClose()) Destroy(ret_val);
}

// ---- Default handlers ---------------------------------------------------------------------

void TWindow::EvPaint() {
  if (!owns_handle_) {
    DefaultProcessing();
    return;
  }
  TPaintDC dc(HWindow);
  TRect r(dc.Ps.rcPaint);
  Paint(dc, dc.Ps.fErase != 0, r);
}
bool TWindow::EvEraseBkgnd(HDC) { return DefaultProcessing() != 0; }
void TWindow::EvSize(uint, const TSize&) { DefaultProcessing(); }
void TWindow::EvMove(const TPoint&) { DefaultProcessing(); }
void TWindow::EvDestroy() { DefaultProcessing(); }
void TWindow::EvClose() {
  if (CanClose()) DefaultProcessing();
}
void TWindow::EvMouseMove(uint, const TPoint&) { DefaultProcessing(); }
void TWindow::EvLButtonDown(uint, const TPoint&) { DefaultProcessing(); }
void TWindow::EvLButtonUp(uint, const TPoint&) { DefaultProcessing(); }
void TWindow::EvLButtonDblClk(uint, const TPoint&) { DefaultProcessing(); }
void TWindow::EvRButtonDown(uint, const TPoint&) { DefaultProcessing(); }
void TWindow::EvRButtonUp(uint, const TPoint&) { DefaultProcessing(); }
void TWindow::EvMButtonDown(uint, const TPoint&) { DefaultProcessing(); }
void TWindow::EvMouseWheel(uint, int, const TPoint&) { DefaultProcessing(); }
void TWindow::EvMouseLeave() { DefaultProcessing(); }
void TWindow::EvKeyDown(uint, uint, uint) { DefaultProcessing(); }
void TWindow::EvKeyUp(uint, uint, uint) { DefaultProcessing(); }
void TWindow::EvChar(uint, uint, uint) { DefaultProcessing(); }
void TWindow::EvTimer(uint) { DefaultProcessing(); }
void TWindow::EvSetFocus(HWND) { DefaultProcessing(); }
void TWindow::EvKillFocus(HWND) { DefaultProcessing(); }
bool TWindow::EvSetCursor(HWND, uint, uint) { return DefaultProcessing() != 0; }
void TWindow::EvHScroll(uint, uint, HWND) { DefaultProcessing(); }
void TWindow::EvVScroll(uint, uint, HWND) { DefaultProcessing(); }
void TWindow::EvContextMenu(HWND, int, int) { DefaultProcessing(); }
void TWindow::EvCaptureChanged(HWND) { DefaultProcessing(); }
void TWindow::EvGetMinMaxInfo(MINMAXINFO&) { DefaultProcessing(); }
HBRUSH TWindow::EvCtlColor(HDC, HWND, uint) {
  return reinterpret_cast<HBRUSH>(DefaultProcessing());
}

// ---- Forwarders ---------------------------------------------------------------------------

LRESULT TWindow::SendMessage(UINT msg, WPARAM wparam, LPARAM lparam) {
  return SendMessageW(HWindow, msg, wparam, lparam);
}
bool TWindow::PostMessage(UINT msg, WPARAM wparam, LPARAM lparam) {
  return PostMessageW(HWindow, msg, wparam, lparam) != 0;
}
void TWindow::Invalidate(bool erase) { ::InvalidateRect(HWindow, nullptr, erase); }
void TWindow::InvalidateRect(const TRect& rect, bool erase) {
  ::InvalidateRect(HWindow, &rect, erase);
}
void TWindow::UpdateWindow() { ::UpdateWindow(HWindow); }
bool TWindow::ShowWindow(int cmd) { return ::ShowWindow(HWindow, cmd) != 0; }
bool TWindow::MoveWindow(int x, int y, int w, int h, bool repaint) {
  if (!HWindow) {
    Attr.X = x;
    Attr.Y = y;
    Attr.W = w;
    Attr.H = h;
    return true;
  }
  return ::MoveWindow(HWindow, x, y, w, h, repaint) != 0;
}
bool TWindow::MoveWindow(const TRect& r, bool repaint) {
  return MoveWindow(r.left, r.top, r.Width(), r.Height(), repaint);
}
bool TWindow::SetWindowPos(HWND insert_after, int x, int y, int w, int h, uint flags) {
  return ::SetWindowPos(HWindow, insert_after, x, y, w, h, flags) != 0;
}
bool TWindow::EnableWindow(bool enable) { return ::EnableWindow(HWindow, enable) != 0; }
bool TWindow::IsWindowEnabled() const { return ::IsWindowEnabled(HWindow) != 0; }
bool TWindow::IsWindowVisible() const { return ::IsWindowVisible(HWindow) != 0; }
bool TWindow::IsWindow() const { return HWindow && ::IsWindow(HWindow); }
HWND TWindow::SetFocus() { return ::SetFocus(HWindow); }
TRect TWindow::GetClientRect() const {
  RECT r{};
  ::GetClientRect(HWindow, &r);
  return r;
}
TRect TWindow::GetWindowRect() const {
  RECT r{};
  ::GetWindowRect(HWindow, &r);
  return r;
}
void TWindow::ScreenToClient(TPoint& point) const { ::ScreenToClient(HWindow, &point); }
void TWindow::ClientToScreen(TPoint& point) const { ::ClientToScreen(HWindow, &point); }
void TWindow::MapWindowPoints(HWND to, TPoint* points, int count) const {
  for (int i = 0; i < count; ++i) ::MapWindowPoints(HWindow, to, &points[i], 1);
}
HWND TWindow::SetCapture() { return ::SetCapture(HWindow); }
void TWindow::ReleaseCapture() { ::ReleaseCapture(); }
UINT_PTR TWindow::SetTimer(UINT_PTR id, uint timeout_ms, TIMERPROC proc) {
  return ::SetTimer(HWindow, id, timeout_ms, proc);
}
bool TWindow::KillTimer(UINT_PTR id) { return ::KillTimer(HWindow, id) != 0; }
void TWindow::SetWindowText(LPCWSTR text) {
  title_ = text ? text : u"";
  if (HWindow) ::SetWindowTextW(HWindow, text);
}
int TWindow::GetWindowText(LPWSTR buffer, int max_count) const {
  return ::GetWindowTextW(HWindow, buffer, max_count);
}
std::u16string TWindow::GetWindowText() const {
  int n = GetWindowTextLength();
  std::u16string s(static_cast<size_t>(n) + 1, u'\0');
  int got = ::GetWindowTextW(HWindow, s.data(), n + 1);
  s.resize(static_cast<size_t>(std::max(got, 0)));
  return s;
}
int TWindow::GetWindowTextLength() const { return ::GetWindowTextLengthW(HWindow); }
void TWindow::SetWindowFont(HFONT font, bool redraw) {
  SendMessageW(HWindow, WM_SETFONT, reinterpret_cast<WPARAM>(font), redraw ? 1 : 0);
}
HFONT TWindow::GetWindowFont() const {
  return reinterpret_cast<HFONT>(SendMessageW(HWindow, WM_GETFONT, 0, 0));
}
HWND TWindow::GetDlgItem(int id) const { return ::GetDlgItem(HWindow, id); }
TWindow* TWindow::ChildWithId(int id) const {
  for (TWindow* c : children_)
    if (c->Attr.Id == id) return c;
  return nullptr;
}

// ---- Module and application -----------------------------------------------------------------

HMENU TModule::LoadMenu(LPCWSTR name) const { return ::LoadMenuW(instance_, name); }

int TModule::LoadString(UINT id, WCHAR* buffer, int size) const {
  return ::LoadStringLangW(instance_, id, language_, buffer, size);
}

std::u16string TModule::LoadString(UINT id) const {
  const WCHAR* text = nullptr;
  int n = ::LoadStringLangW(instance_, id, language_, reinterpret_cast<WCHAR*>(&text), 0);
  return n > 0 && text ? std::u16string(text, static_cast<size_t>(n)) : std::u16string();
}

HRSRC TModule::FindResource(LPCWSTR name, LPCWSTR type) const {
  // The module's language first, then as FindResourceW chooses.
  HRSRC found = ::FindResourceExW(instance_, type, name, language_);
  return found ? found : ::FindResourceW(instance_, name, type);
}

namespace {
TApplication* current_application = nullptr;
}  // namespace

TApplication* GetApplicationObject() { return current_application; }

TApplication::TApplication(HINSTANCE instance) : TModule(instance) {
  current_application = this;
  filter_cookie_ = sw::AddMessageFilter([](MSG& m) { return ProcessAppMsg(m); });
  // Once per idle pass of the pump (the handler asks for no repeat within a pass).
  idle_cookie_ = sw::AddIdleHandler([this] {
    IdleAction(idle_count_++);
    return false;
  });
}

TApplication::~TApplication() {
  if (current_application == this) current_application = nullptr;
  sw::RemoveMessageFilter(filter_cookie_);
  sw::RemoveIdleHandler(idle_cookie_);
}

bool TApplication::IdleAction(long idle_count) {
  return main_window_ && main_window_->HWindow && main_window_->IdleAction(idle_count);
}

bool TApplication::ProcessAppMsg(MSG& msg) {
  for (HWND h = msg.hwnd; h; h = GetParent(h)) {
    TWindow* w = TWindow::GetWindowPtr(h);
    if (w && w->PreProcessMsg(msg)) return true;
    if (!(GetWindowLongPtrW(h, GWL_STYLE) & WS_CHILD)) break;
  }
  return false;
}

}  // namespace owl
