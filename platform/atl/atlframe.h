// atlframe.h — WTL's message filters, idle handlers and message loop (over the stand-in's pump:
// filters run for input messages before dispatch, idle handlers when the pump is idle), and
// CDialogResize, which moves and sizes a dialog's controls by a map as the dialog is resized.
#pragma once
#include <algorithm>
#include <vector>

#include "platform/atl/atlwin.h"

namespace WTL {

class CMessageFilter {
 public:
  virtual ~CMessageFilter() = default;
  virtual BOOL PreTranslateMessage(MSG* msg) = 0;
};

class CIdleHandler {
 public:
  virtual ~CIdleHandler() = default;
  virtual BOOL OnIdle() = 0;
};

// Registers filters and idle handlers with the window system for as long as it lives.
class CMessageLoop {
 public:
  CMessageLoop();
  ~CMessageLoop();
  CMessageLoop(const CMessageLoop&) = delete;
  CMessageLoop& operator=(const CMessageLoop&) = delete;
  BOOL AddMessageFilter(CMessageFilter* filter);
  BOOL RemoveMessageFilter(CMessageFilter* filter);
  BOOL AddIdleHandler(CIdleHandler* handler);
  BOOL RemoveIdleHandler(CIdleHandler* handler);

 private:
  std::vector<CMessageFilter*> filters_;
  std::vector<CIdleHandler*> idle_;
  int filter_cookie_ = 0;
  int idle_cookie_ = 0;
};

// A window that has no message loop of its own (a modeless page inside a host window) offers its
// idle handler to the window system's idle processing: OnIdle then runs once per idle pass of the
// pump until the handler is removed. FALSE for null or a handler already added (Add), or one not
// added (Remove).
BOOL AddPumpIdleHandler(CIdleHandler* handler);
BOOL RemovePumpIdleHandler(CIdleHandler* handler);
// How many handlers are offered now.
size_t PumpIdleHandlerCount();

struct DlgResizeEntry {
  int id;  // -1 ends the map
  DWORD flags;
};

// T declares its map with BEGIN_DLGRESIZE_MAP(T) DLGRESIZE_CONTROL(id, flags) ...
// END_DLGRESIZE_MAP(), chains CHAIN_MSG_MAP(CDialogResize<T>) and calls DlgResize_Init in
// WM_INITDIALOG. Each control keeps its distance to the right/bottom edges it moves or sizes by.
template <class T>
class CDialogResize {
 public:
  // Flags of a DLGRESIZE_CONTROL entry.
  enum : DWORD {
    DLSZ_SIZE_X = 0x00000001,
    DLSZ_SIZE_Y = 0x00000002,
    DLSZ_MOVE_X = 0x00000004,
    DLSZ_MOVE_Y = 0x00000008,
    DLSZ_REPAINT = 0x00000010
  };
  // `use_min_track_size`: the dialog cannot be made smaller than it was at Init.
  void DlgResize_Init(bool add_gripper = true, bool use_min_track_size = true,
                      DWORD force_style = WS_CLIPCHILDREN) {
    (void)add_gripper;
    T* self = static_cast<T*>(this);
    HWND dlg = self->m_hWnd;
    if (force_style)
      ::SetWindowLongPtrW(dlg, GWL_STYLE, ::GetWindowLongPtrW(dlg, GWL_STYLE) | force_style);
    RECT cr;
    ::GetClientRect(dlg, &cr);
    initial_client_ = SIZE{cr.right, cr.bottom};
    RECT wr;
    ::GetWindowRect(dlg, &wr);
    min_track_ = use_min_track_size ? POINT{wr.right - wr.left, wr.bottom - wr.top} : POINT{0, 0};
    items_.clear();
    for (const DlgResizeEntry* e = T::GetDlgResizeMap(); e->id != -1; ++e) {
      HWND c = ::GetDlgItem(dlg, e->id);
      if (!c) continue;
      RECT r;
      ::GetWindowRect(c, &r);
      ::MapWindowPoints(nullptr, dlg, reinterpret_cast<POINT*>(&r), 2);
      items_.push_back(Item{e->id, e->flags, r});
    }
  }
  void DlgResize_UpdateLayout(int cx, int cy) {
    T* self = static_cast<T*>(this);
    int dx = cx - initial_client_.cx, dy = cy - initial_client_.cy;
    for (const Item& it : items_) {
      HWND c = ::GetDlgItem(self->m_hWnd, it.id);
      if (!c) continue;
      RECT r = it.initial;
      if (it.flags & DLSZ_MOVE_X) {
        r.left += dx;
        r.right += dx;
      } else if (it.flags & DLSZ_SIZE_X) {
        r.right += dx;
      }
      if (it.flags & DLSZ_MOVE_Y) {
        r.top += dy;
        r.bottom += dy;
      } else if (it.flags & DLSZ_SIZE_Y) {
        r.bottom += dy;
      }
      ::SetWindowPos(c, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
      if (it.flags & DLSZ_REPAINT) ::InvalidateRect(c, nullptr, TRUE);
    }
  }

  BEGIN_MIXIN_MSG_MAP(CDialogResize)
  MESSAGE_HANDLER(WM_SIZE, OnSize)
  MESSAGE_HANDLER(WM_GETMINMAXINFO, OnGetMinMaxInfo)
  END_MSG_MAP()

  LRESULT OnSize(UINT, WPARAM wparam, LPARAM lparam, BOOL& handled) {
    if (wparam != SIZE_MINIMIZED && !items_.empty())
      DlgResize_UpdateLayout(LOWORD(static_cast<std::uintptr_t>(lparam)),
                             HIWORD(static_cast<std::uintptr_t>(lparam)));
    handled = FALSE;  // others may want WM_SIZE too
    return 0;
  }
  LRESULT OnGetMinMaxInfo(UINT, WPARAM, LPARAM lparam, BOOL& handled) {
    if (min_track_.x || min_track_.y) {
      auto* mmi = reinterpret_cast<MINMAXINFO*>(lparam);
      mmi->ptMinTrackSize = min_track_;
    }
    handled = FALSE;
    return 0;
  }

 private:
  struct Item {
    int id;
    DWORD flags;
    RECT initial;
  };
  std::vector<Item> items_;
  SIZE initial_client_{0, 0};
  POINT min_track_{0, 0};
};

}  // namespace WTL

#define BEGIN_DLGRESIZE_MAP(thisClass)                    \
  static const ::WTL::DlgResizeEntry* GetDlgResizeMap() { \
    static const ::WTL::DlgResizeEntry map[] = {
#define DLGRESIZE_CONTROL(id, flags) {id, flags},
#define END_DLGRESIZE_MAP() \
  { -1, 0 }                 \
  }                         \
  ;                         \
  return map;               \
  }
