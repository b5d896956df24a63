// control_state.h — per-window state of the built-in controls (internal to the stand-in).
#pragma once
#include <memory>

#include "platform/win/user/window_impl.h"

namespace sw::impl {

// The control state of type T kept with the window, created on first use.
template <class T>
T& ControlState(HWND hwnd) {
  Window& w = Get(hwnd);
  if (!w.control) w.control = std::make_shared<T>();
  return *static_cast<T*>(w.control.get());
}

// Window procedures of the built-in classes.
LRESULT CALLBACK ButtonProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK EditProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK StaticProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK ComboBoxProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK ListBoxProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK ScrollBarProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK DialogClassProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK UpDownProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK ListViewProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK ToolTipProc(HWND, UINT, WPARAM, LPARAM);

}  // namespace sw::impl
