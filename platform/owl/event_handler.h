// event_handler.h — OWL response tables: per-class tables of (message, id, notification code,
// dispatcher) searched own table first, then the base class's, and the macros that declare and
// fill them. A class with a table writes DECLARE_RESPONSE_TABLE(TMyWin) in its body and
//
//   DEFINE_RESPONSE_TABLE1(TMyWin, TWindow)
//     EV_WM_SIZE,
//     EV_COMMAND(CM_APPLY, CmApply),
//     EV_BN_CLICKED(IDC_ENABLE, OnEnableClicked),
//   END_RESPONSE_TABLE;
//
// in its .cpp. The handler names and signatures are OWL's (EV_WM_SIZE calls
// `void EvSize(uint sizeType, const TSize& size)` and so on; see the list below).
#pragma once
#include <vector>

#include "platform/owl/geometry.h"
#include "platform/win/user/winuser.h"

namespace owl {

// Dispatches messages through static tables that mirror the class hierarchy.
// DEFINE_RESPONSE_TABLE1, the EV_ macros and END_RESPONSE_TABLE together spell out one static
// function, whose local table holds the entries and a pointer to the base class's table.
// GetResponseTable picks the object's most derived table, Find walks from there to TEventHandler's
// empty one, and the matching entry's lambda casts the handler back to its class, unpacks
// TEventArgs and calls the member function. Tables are built on first use and shared by the
// objects of a class.
class TEventHandler;
class TCommandEnabler;

struct TEventArgs {
  UINT msg;
  WPARAM wParam;
  LPARAM lParam;
  TCommandEnabler* enabler = nullptr;  // WM_COMMAND_ENABLE only
};

using TDispatch = LRESULT (*)(TEventHandler* self, TEventArgs& args);

// `id` and `notify` take part in the match for WM_COMMAND, WM_NOTIFY and command enabling only.
struct TResponseTableEntry {
  UINT msg = 0;
  UINT id = 0;
  UINT notify = 0;
  // Null marks an entry that Find skips, such as the empty one END_RESPONSE_TABLE adds.
  TDispatch dispatch = nullptr;
};

struct TResponseTable {
  // Null ends the search; TEventHandler's own table is the one that has it.
  const TResponseTable* base;
  std::vector<TResponseTableEntry> entries;
};

// OWL's private message asking a window to enable a command (wParam unused, lParam the enabler).
inline constexpr UINT WM_COMMAND_ENABLE = 0x7FFF;

class TEventHandler {
 public:
  // Virtual because objects are handled through this base, and the entry lambdas downcast from it
  // with static_cast.
  virtual ~TEventHandler() = default;
  // The most derived class's table.
  virtual const TResponseTable* GetResponseTable() const;
  // Static, so that a derived table can name its base's table without an object.
  // DECLARE_RESPONSE_TABLE hides it with the class's own version.
  static const TResponseTable& ResponseTable_();
  // The first entry for the message searching the own table, then each base table in turn.
  const TResponseTableEntry* Find(UINT msg, UINT id = 0, UINT notify = 0) const;
};

}  // namespace owl

// Leaves the class body in a private section, so members written after it need their own access
// label. The closing static_assert takes the semicolon after the macro.
#define DECLARE_RESPONSE_TABLE(cls)                                \
 public:                                                           \
  static const ::owl::TResponseTable& ResponseTable_();            \
  const ::owl::TResponseTable* GetResponseTable() const override { \
    return &cls::ResponseTable_();                                 \
  }                                                                \
                                                                   \
 private:                                                          \
  static_assert(true)

// Opens the function, the table and the entry list, which END_RESPONSE_TABLE closes; neither
// compiles alone. TMyClass gives the entries between them the class to cast to. Naming the wrong
// base here makes Find skip the handlers of the classes left out.
#define DEFINE_RESPONSE_TABLE1(cls, base)              \
  const ::owl::TResponseTable& cls::ResponseTable_() { \
    using TMyClass = cls;                              \
    static const ::owl::TResponseTable table {         \
      &base::ResponseTable_(), {
// The empty entry gives the comma after the last EV_ macro something to separate, so entries can
// end alike.
#define END_RESPONSE_TABLE      \
  ::owl::TResponseTableEntry {} \
  }                             \
  }                             \
  ;                             \
  (void)sizeof(TMyClass);       \
  return table;                 \
  }                             \
  static_assert(true)

// The lambda captures nothing, which is what lets it convert to the plain TDispatch pointer. Being
// written inside a member function, it can call private handlers. The static_cast holds for
// derived objects too, as a table is reached from its own class or from one derived from it. The
// body must return a value and have no comma outside parentheses, or the preprocessor splits it.
// An id of -1 converts to the wildcard 0xFFFFFFFF.
#define OWL_ENTRY(msg, id, notify, body)                                 \
  ::owl::TResponseTableEntry {                                           \
    msg, static_cast<UINT>(id), static_cast<UINT>(notify),               \
        [](::owl::TEventHandler* s_, ::owl::TEventArgs& a_) -> LRESULT { \
          auto* self_ = static_cast<TMyClass*>(s_);                      \
          (void)self_;                                                   \
          (void)a_;                                                      \
          body                                                           \
        }                                                                \
  }

// Sign-extends both halves: with several monitors or a captured mouse, coordinates can be
// negative, and LOWORD would turn -1 into 65535.
#define OWL_PT_ ::owl::TPoint(GET_X_LPARAM(a_.lParam), GET_Y_LPARAM(a_.lParam))

// Window messages.
#define EV_WM_PAINT OWL_ENTRY(WM_PAINT, 0, 0, self_->EvPaint(); return 0;)
// A true answer becomes 1, telling the system the background has been erased.
#define EV_WM_ERASEBKGND         \
  OWL_ENTRY(WM_ERASEBKGND, 0, 0, \
            return self_->EvEraseBkgnd(reinterpret_cast<HDC>(a_.wParam)) ? 1 : 0;)
// The client width and height are unsigned words, so LOWORD and HIWORD fit here, unlike the signed
// point of EV_WM_MOVE.
#define EV_WM_SIZE                                                                       \
  OWL_ENTRY(WM_SIZE, 0, 0,                                                               \
            self_->EvSize(static_cast<::owl::uint>(a_.wParam),                           \
                          ::owl::TSize(LOWORD(static_cast<std::uintptr_t>(a_.lParam)),   \
                                       HIWORD(static_cast<std::uintptr_t>(a_.lParam)))); \
            return 0;)
#define EV_WM_MOVE OWL_ENTRY(WM_MOVE, 0, 0, self_->EvMove(OWL_PT_); return 0;)
#define EV_WM_DESTROY OWL_ENTRY(WM_DESTROY, 0, 0, self_->EvDestroy(); return 0;)
#define EV_WM_CLOSE OWL_ENTRY(WM_CLOSE, 0, 0, self_->EvClose(); return 0;)
#define OWL_MOUSE_(msg, fn) \
  OWL_ENTRY(msg, 0, 0, self_->fn(static_cast<::owl::uint>(a_.wParam), OWL_PT_); return 0;)
#define EV_WM_MOUSEMOVE OWL_MOUSE_(WM_MOUSEMOVE, EvMouseMove)
#define EV_WM_LBUTTONDOWN OWL_MOUSE_(WM_LBUTTONDOWN, EvLButtonDown)
#define EV_WM_LBUTTONUP OWL_MOUSE_(WM_LBUTTONUP, EvLButtonUp)
#define EV_WM_LBUTTONDBLCLK OWL_MOUSE_(WM_LBUTTONDBLCLK, EvLButtonDblClk)
#define EV_WM_RBUTTONDOWN OWL_MOUSE_(WM_RBUTTONDOWN, EvRButtonDown)
#define EV_WM_RBUTTONUP OWL_MOUSE_(WM_RBUTTONUP, EvRButtonUp)
#define EV_WM_MBUTTONDOWN OWL_MOUSE_(WM_MBUTTONDOWN, EvMButtonDown)
// The keys are in the low word and the signed wheel distance in the high word of wParam. The point
// is in screen coordinates, not client ones as in the other mouse messages.
#define EV_WM_MOUSEWHEEL                                                                        \
  OWL_ENTRY(WM_MOUSEWHEEL, 0, 0,                                                                \
            self_->EvMouseWheel(LOWORD(a_.wParam), GET_WHEEL_DELTA_WPARAM(a_.wParam), OWL_PT_); \
            return 0;)
#define EV_WM_MOUSELEAVE OWL_ENTRY(WM_MOUSELEAVE, 0, 0, self_->EvMouseLeave(); return 0;)
// Splits lParam into repeat count and flags: 0xC0010001 gives a count of 1 and flags of 0xC001,
// with the scan code in the low byte.
#define OWL_KEY_(msg, fn)                                              \
  OWL_ENTRY(msg, 0, 0,                                                 \
            self_->fn(static_cast<::owl::uint>(a_.wParam),             \
                      LOWORD(static_cast<std::uintptr_t>(a_.lParam)),  \
                      HIWORD(static_cast<std::uintptr_t>(a_.lParam))); \
            return 0;)
#define EV_WM_KEYDOWN OWL_KEY_(WM_KEYDOWN, EvKeyDown)
#define EV_WM_KEYUP OWL_KEY_(WM_KEYUP, EvKeyUp)
#define EV_WM_CHAR OWL_KEY_(WM_CHAR, EvChar)
#define EV_WM_TIMER \
  OWL_ENTRY(WM_TIMER, 0, 0, self_->EvTimer(static_cast<::owl::uint>(a_.wParam)); return 0;)
#define EV_WM_SETFOCUS \
  OWL_ENTRY(WM_SETFOCUS, 0, 0, self_->EvSetFocus(reinterpret_cast<HWND>(a_.wParam)); return 0;)
#define EV_WM_KILLFOCUS \
  OWL_ENTRY(WM_KILLFOCUS, 0, 0, self_->EvKillFocus(reinterpret_cast<HWND>(a_.wParam)); return 0;)
// True becomes 1 and stops further cursor processing, so the handler must have set the cursor
// itself. The two words are the hit-test code and the mouse message.
#define EV_WM_SETCURSOR                                                               \
  OWL_ENTRY(WM_SETCURSOR, 0, 0,                                                       \
            return self_->EvSetCursor(reinterpret_cast<HWND>(a_.wParam),              \
                                      LOWORD(static_cast<std::uintptr_t>(a_.lParam)), \
                                      HIWORD(static_cast<std::uintptr_t>(a_.lParam))) \
                       ? 1                                                            \
                       : 0;)
// The position is 16 bits wide and has meaning for the thumb codes alone; longer ranges need
// GetScrollInfo. The window handle is null when the bar belongs to the window rather than being a
// control.
#define OWL_SCROLL_(msg, fn)                                                                    \
  OWL_ENTRY(msg, 0, 0,                                                                          \
            self_->fn(LOWORD(a_.wParam), HIWORD(a_.wParam), reinterpret_cast<HWND>(a_.lParam)); \
            return 0;)
#define EV_WM_HSCROLL OWL_SCROLL_(WM_HSCROLL, EvHScroll)
#define EV_WM_VSCROLL OWL_SCROLL_(WM_VSCROLL, EvVScroll)
// Screen coordinates; the keyboard sends (-1, -1), which the handler must replace with a place of
// its own.
#define EV_WM_CONTEXTMENU                                                                    \
  OWL_ENTRY(WM_CONTEXTMENU, 0, 0,                                                            \
            self_->EvContextMenu(reinterpret_cast<HWND>(a_.wParam), GET_X_LPARAM(a_.lParam), \
                                 GET_Y_LPARAM(a_.lParam));                                   \
            return 0;)
#define EV_WM_CAPTURECHANGED                                                                     \
  OWL_ENTRY(WM_CAPTURECHANGED, 0, 0, self_->EvCaptureChanged(reinterpret_cast<HWND>(a_.lParam)); \
            return 0;)
// Passed by reference because the system reads the handler's changes back from the same structure.
#define EV_WM_GETMINMAXINFO                                                    \
  OWL_ENTRY(WM_GETMINMAXINFO, 0, 0,                                            \
            self_->EvGetMinMaxInfo(*reinterpret_cast<MINMAXINFO*>(a_.lParam)); \
            return 0;)
// The last argument turns the message into the CTLCOLOR_ numbering: WM_CTLCOLOREDIT gives 1 and
// WM_CTLCOLORSTATIC, five higher, gives 6. The brush returned is used to paint the background and
// must stay alive after the handler returns.
#define OWL_CTLCOLOR_(msg)                                                                        \
  OWL_ENTRY(msg, 0, 0,                                                                            \
            return reinterpret_cast<LRESULT>(self_->EvCtlColor(reinterpret_cast<HDC>(a_.wParam),  \
                                                               reinterpret_cast<HWND>(a_.lParam), \
                                                               msg - WM_CTLCOLOREDIT + 1));)
#define EV_WM_CTLCOLORBTN OWL_CTLCOLOR_(WM_CTLCOLORBTN)
#define EV_WM_CTLCOLORSTATIC OWL_CTLCOLOR_(WM_CTLCOLORSTATIC)
#define EV_WM_CTLCOLOREDIT OWL_CTLCOLOR_(WM_CTLCOLOREDIT)
#define EV_WM_CTLCOLORDLG OWL_CTLCOLOR_(WM_CTLCOLORDLG)
#define EV_WM_CTLCOLORLISTBOX OWL_CTLCOLOR_(WM_CTLCOLORLISTBOX)
// Any message: LRESULT fn(WPARAM, LPARAM).
#define EV_MESSAGE(msg, fn) OWL_ENTRY(msg, 0, 0, return self_->fn(a_.wParam, a_.lParam);)
// WM_NOTIFY from a control id with a code: LRESULT fn(NMHDR&) — EV_NOTIFY(id, code, fn);
// any id: EV_NOTIFY_CODE(code, fn) handled as `LRESULT fn(NMHDR&)`.
#define EV_NOTIFY(id, code, fn) \
  OWL_ENTRY(WM_NOTIFY, id, code, return self_->fn(*reinterpret_cast<NMHDR*>(a_.lParam));)
// Matches every control and code, so place it after the EV_NOTIFY entries of the same table.
#define EV_WM_NOTIFY_ALL(fn)                   \
  OWL_ENTRY(WM_NOTIFY, 0xFFFFFFFF, 0xFFFFFFFF, \
            return self_->fn(*reinterpret_cast<NMHDR*>(a_.lParam));)

// Commands: from menus, accelerators and gadgets (notify 0), and control notifications.
#define EV_COMMAND(id, fn) OWL_ENTRY(WM_COMMAND, id, 0, self_->fn(); return 0;)
// One handler can serve several ids, as it receives the id from the low word of wParam.
#define EV_COMMAND_AND_ID(id, fn) \
  OWL_ENTRY(WM_COMMAND, id, 0, self_->fn(static_cast<WPARAM>(LOWORD(a_.wParam))); return 0;)
// Dispatches with the enabler that the sender passed, so a_.enabler must be set before the entry
// is called.
#define EV_COMMAND_ENABLE(id, fn) \
  OWL_ENTRY(::owl::WM_COMMAND_ENABLE, id, 0, self_->fn(*a_.enabler); return 0;)
// The code is part of the match: EN_CHANGE and EN_KILLFOCUS from one edit need separate entries.
// BN_CLICKED is 0, so EV_COMMAND also catches a button's click.
#define EV_CHILD_NOTIFY(id, code, fn) OWL_ENTRY(WM_COMMAND, id, code, self_->fn(); return 0;)
#define EV_BN_CLICKED(id, fn) EV_CHILD_NOTIFY(id, BN_CLICKED, fn)
#define EV_EN_CHANGE(id, fn) EV_CHILD_NOTIFY(id, EN_CHANGE, fn)
#define EV_EN_KILLFOCUS(id, fn) EV_CHILD_NOTIFY(id, EN_KILLFOCUS, fn)
#define EV_CBN_SELCHANGE(id, fn) EV_CHILD_NOTIFY(id, CBN_SELCHANGE, fn)
#define EV_LBN_SELCHANGE(id, fn) EV_CHILD_NOTIFY(id, LBN_SELCHANGE, fn)
// A notification handled by the control object itself (its own table): void fn().
#define EV_NOTIFY_AT_CHILD(code, fn) OWL_ENTRY(WM_COMMAND, 0xFFFFFFFF, code, self_->fn(); return 0;)
