// window.h — OWL's TWindow: a C++ object bound to a window handle, receiving its messages
// through response tables (the derived class's table first, then each base's) and virtual
// handlers, with default processing by the window's previous procedure.
//
// A TWindow is bound to a handle in one of three ways:
//  - Create(): the object creates its own window of its registered class;
//  - as a child of a dialog, with Attr.Id naming a control of the dialog's template: when the
//    dialog is set up the control is subclassed (its own procedure does the default processing);
//  - TWindow(HWND): an alias over a foreign window; it dispatches nothing until Subclass() is
//    called, and never destroys the window.
// Children made with `new` and this window as parent belong to it: the parent deletes them when
// it is deleted (as OWL does). Handlers run on the window system's thread only.
#pragma once
#include <string>
#include <vector>

#include "platform/owl/event_handler.h"
#include "platform/owl/geometry.h"
#include "platform/owl/module.h"
#include "platform/win/user/winuser.h"

namespace owl {

class TDC;
class TCommandEnabler;

struct TWindowAttr {
  DWORD Style = 0;
  DWORD ExStyle = 0;
  int X = 0, Y = 0, W = 0, H = 0;
  int Id = 0;
  HACCEL AccelTable = nullptr;
  LPVOID Param = nullptr;
};

class TWindow : public TEventHandler {
 public:
  TWindow(TWindow* parent, LPCWSTR title = nullptr, TModule* module = nullptr);
  // An alias of a foreign window; Attr takes its style, id and current placement.
  explicit TWindow(HWND handle, TModule* module = nullptr);
  ~TWindow() override;
  TWindow(const TWindow&) = delete;
  TWindow& operator=(const TWindow&) = delete;

  TWindowAttr Attr;
  // Set by the constructors that give a place (x, y, w, h): such an object always creates a
  // window of its own, even where its parent dialog has a control with the same id (OWL binds
  // only the objects constructed from a resource id).
  bool createsOwnWindow = false;
  HWND HWindow = nullptr;
  TWindow* Parent = nullptr;

  HWND GetHandle() const { return HWindow; }
  operator HWND() const { return HWindow; }  // NOLINT
  TModule* GetModule() const { return module_; }
  TWindow* GetParentO() const { return Parent; }
  const std::u16string& GetTitle() const { return title_; }

  // Creates the window (and, from SetupWindow, its children). False on failure.
  virtual bool Create();
  // Subclasses the bound window so its messages reach this object.
  void Subclass();
  // Called once the window exists (WM_CREATE, or WM_INITDIALOG for dialogs): creates or binds
  // the children. Overrides call the base first.
  virtual void SetupWindow();
  // Called when the window is being destroyed (WM_DESTROY), before the children go.
  virtual void CleanupWindow();
  void Destroy(int ret_val = 0);

  virtual LPCWSTR GetClassName();
  virtual void GetWindowClass(WNDCLASSW& wc);

  // Pre-translation of input aimed at this window or a descendant; true consumes the message.
  // The default translates Attr.AccelTable.
  virtual bool PreProcessMsg(MSG& msg);
  // Idle processing; the default passes it on to the children. True asks for more.
  virtual bool IdleAction(long idle_count);

  // Painting: the default EvPaint begins a paint and calls Paint.
  virtual void Paint(TDC& dc, bool erase, TRect& rect);

  // Virtual handlers a response table entry names (EV_WM_*). Each default does the default
  // processing of its message.
  virtual void EvPaint();
  virtual bool EvEraseBkgnd(HDC dc);
  virtual void EvSize(uint size_type, const TSize& size);
  virtual void EvMove(const TPoint& client_origin);
  virtual void EvDestroy();
  virtual void EvClose();
  virtual void EvMouseMove(uint mod_keys, const TPoint& point);
  virtual void EvLButtonDown(uint mod_keys, const TPoint& point);
  virtual void EvLButtonUp(uint mod_keys, const TPoint& point);
  virtual void EvLButtonDblClk(uint mod_keys, const TPoint& point);
  virtual void EvRButtonDown(uint mod_keys, const TPoint& point);
  virtual void EvRButtonUp(uint mod_keys, const TPoint& point);
  virtual void EvMButtonDown(uint mod_keys, const TPoint& point);
  virtual void EvMouseWheel(uint mod_keys, int z_delta, const TPoint& point);
  virtual void EvMouseLeave();
  virtual void EvKeyDown(uint key, uint repeat_count, uint flags);
  virtual void EvKeyUp(uint key, uint repeat_count, uint flags);
  virtual void EvChar(uint key, uint repeat_count, uint flags);
  virtual void EvTimer(uint timer_id);
  virtual void EvSetFocus(HWND lost);
  virtual void EvKillFocus(HWND gets);
  virtual bool EvSetCursor(HWND cursor_window, uint hit_test, uint mouse_msg);
  virtual void EvHScroll(uint code, uint thumb_pos, HWND ctl);
  virtual void EvVScroll(uint code, uint thumb_pos, HWND ctl);
  virtual void EvContextMenu(HWND child, int x, int y);
  virtual void EvCaptureChanged(HWND gets);
  virtual void EvGetMinMaxInfo(MINMAXINFO& info);
  virtual HBRUSH EvCtlColor(HDC dc, HWND child, uint ctl_type);
  // WM_COMMAND: the own table (id, notification), then — for a control's notification — the
  // control object's own EV_NOTIFY_AT_CHILD entries, then commands without a control go to the
  // parent; otherwise default processing.
  virtual LRESULT EvCommand(uint id, HWND ctl, uint notify_code);
  virtual LRESULT EvNotify(uint id, NMHDR& info);
  // Command enabling: the own table, then the parent's.
  virtual void EvCommandEnable(TCommandEnabler& enabler);

  virtual bool CanClose();
  // Closes the window when CanClose agrees.
  virtual void CloseWindow(int ret_val = 0);

  // The default processing of the message being handled (its previous window procedure or
  // DefWindowProc).
  LRESULT DefaultProcessing();
  LRESULT SendMessage(UINT msg, WPARAM wparam = 0, LPARAM lparam = 0);
  bool PostMessage(UINT msg, WPARAM wparam = 0, LPARAM lparam = 0);

  void Invalidate(bool erase = true);
  void InvalidateRect(const TRect& rect, bool erase = true);
  void UpdateWindow();
  bool ShowWindow(int cmd);
  bool MoveWindow(int x, int y, int w, int h, bool repaint = false);
  bool MoveWindow(const TRect& r, bool repaint = false);
  bool SetWindowPos(HWND insert_after, int x, int y, int w, int h, uint flags);
  bool EnableWindow(bool enable);
  bool IsWindowEnabled() const;
  bool IsWindowVisible() const;
  bool IsWindow() const;
  HWND SetFocus();
  TRect GetClientRect() const;
  TRect GetWindowRect() const;
  void ScreenToClient(TPoint& point) const;
  void ClientToScreen(TPoint& point) const;
  void MapWindowPoints(HWND to, TPoint* points, int count) const;
  HWND SetCapture();
  void ReleaseCapture();
  UINT_PTR SetTimer(UINT_PTR id, uint timeout_ms, TIMERPROC proc = nullptr);
  bool KillTimer(UINT_PTR id);
  void SetWindowText(LPCWSTR text);
  int GetWindowText(LPWSTR buffer, int max_count) const;
  std::u16string GetWindowText() const;
  int GetWindowTextLength() const;
  void SetWindowFont(HFONT font, bool redraw = true);
  HFONT GetWindowFont() const;
  HWND GetDlgItem(int id) const;
  int GetId() const { return Attr.Id; }
  // The child object with that id, or nullptr.
  TWindow* ChildWithId(int id) const;
  const std::vector<TWindow*>& Children() const { return children_; }

  // The OWL object bound to a handle, or nullptr.
  static TWindow* GetWindowPtr(HWND hwnd);

  // Entry point of every message for this object (after binding). WM_HSCROLL/WM_VSCROLL from a
  // child control that this window's table does not handle go to the control object's table.
  virtual LRESULT WindowProc(UINT msg, WPARAM wparam, LPARAM lparam);
  // Finds and runs the response-table entry; false when none.
  bool Dispatch(UINT msg, WPARAM wparam, LPARAM lparam, LRESULT& result, UINT id = 0,
                UINT notify = 0, TCommandEnabler* enabler = nullptr);

  // The procedure OWL installs on windows it owns or subclasses.
  static LRESULT CALLBACK StdWndProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);

 protected:
  // Binds this object to an existing handle (used by dialogs and dialog controls).
  void Attach(HWND hwnd, bool subclass);
  void Detach();
  void CreateChildren();
  virtual LRESULT DefWindowProcFor(UINT msg, WPARAM wparam, LPARAM lparam);

 private:
  friend class TDialog;
  struct Current {
    UINT msg;
    WPARAM wparam;
    LPARAM lparam;
  };
  LRESULT Receive(UINT msg, WPARAM wparam, LPARAM lparam);
  TModule* module_ = nullptr;
  std::u16string title_;
  std::vector<TWindow*> children_;
  std::vector<Current> current_;
  WNDPROC prev_proc_ = nullptr;
  bool alias_ = false;
  bool subclassed_ = false;
  bool owns_handle_ = false;
  bool setup_done_ = false;
};

}  // namespace owl
