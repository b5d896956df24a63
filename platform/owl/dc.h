// dc.h — OWL's device-context wrappers over the gdi stand-in: a DC owns its handle according to
// how it was obtained (paint, client, window, memory, screen) and releases it when destroyed.
#pragma once
#include "platform/owl/geometry.h"
#include "platform/win/gdi/user_draw.h"
#include "platform/win/gdi/wingdi.h"
#include "platform/win/user/winuser.h"

namespace owl {

class TDC {
 public:
  explicit TDC(HDC handle) : handle_(handle) {}
  virtual ~TDC() = default;
  TDC(const TDC&) = delete;
  TDC& operator=(const TDC&) = delete;
  HDC GetHDC() const { return handle_; }
  operator HDC() const { return handle_; }  // NOLINT
  HGDIOBJ SelectObject(HGDIOBJ obj) { return ::SelectObject(handle_, obj); }
  bool FillRect(const TRect& r, HBRUSH brush) { return ::FillRect(handle_, &r, brush) != 0; }
  bool TextOut(int x, int y, const std::u16string& text) {
    return ::TextOutW(handle_, x, y, text.c_str(), static_cast<int>(text.size())) != 0;
  }
  int DrawText(const std::u16string& text, TRect& r, UINT format) {
    return ::DrawTextW(handle_, text.c_str(), static_cast<int>(text.size()), &r, format);
  }
  COLORREF SetTextColor(COLORREF c) { return ::SetTextColor(handle_, c); }
  COLORREF SetBkColor(COLORREF c) { return ::SetBkColor(handle_, c); }
  int SetBkMode(int mode) { return ::SetBkMode(handle_, mode); }
  bool MoveTo(int x, int y) { return ::MoveToEx(handle_, x, y, nullptr) != 0; }
  bool LineTo(int x, int y) { return ::LineTo(handle_, x, y) != 0; }
  int SaveDC() { return ::SaveDC(handle_); }
  bool RestoreDC(int saved = -1) { return ::RestoreDC(handle_, saved) != 0; }
  int GetDeviceCaps(int index) const { return ::GetDeviceCaps(handle_, index); }

 protected:
  HDC handle_;
};

// BeginPaint/EndPaint for a window; Ps holds the paint information.
class TPaintDC : public TDC {
 public:
  explicit TPaintDC(HWND hwnd) : TDC(nullptr), hwnd_(hwnd) { handle_ = ::BeginPaint(hwnd, &Ps); }
  ~TPaintDC() override { ::EndPaint(hwnd_, &Ps); }
  PAINTSTRUCT Ps{};

 private:
  HWND hwnd_;
};

class TClientDC : public TDC {
 public:
  explicit TClientDC(HWND hwnd) : TDC(::GetDC(hwnd)), hwnd_(hwnd) {}
  ~TClientDC() override { ::ReleaseDC(hwnd_, handle_); }

 private:
  HWND hwnd_;
};

class TWindowDC : public TDC {
 public:
  explicit TWindowDC(HWND hwnd) : TDC(::GetWindowDC(hwnd)), hwnd_(hwnd) {}
  ~TWindowDC() override { ::ReleaseDC(hwnd_, handle_); }

 private:
  HWND hwnd_;
};

class TScreenDC : public TDC {
 public:
  TScreenDC() : TDC(::GetDC(nullptr)) {}
  ~TScreenDC() override { ::ReleaseDC(nullptr, handle_); }
};

class TMemoryDC : public TDC {
 public:
  explicit TMemoryDC(HDC compatible = nullptr) : TDC(::CreateCompatibleDC(compatible)) {}
  ~TMemoryDC() override { ::DeleteDC(handle_); }
};

}  // namespace owl
