// dc.h — OWL's device-context wrappers over the gdi stand-in: a DC owns its handle according to
// how it was obtained (paint, client, window, memory, screen, printer, metafile) and releases it
// when destroyed; TPrintPreviewDC draws into a borrowed DC while answering the printer's caps.
#pragma once
#include <string>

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
  virtual int GetDeviceCaps(int index) const { return ::GetDeviceCaps(handle_, index); }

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

// A printer DC over a printer handle (from the host, or gdi::CreatePrinterDC). Deleted with the
// wrapper only when autoDelete: a handle the host passes stays the host's.
class TPrintDC : public TDC {
 public:
  explicit TPrintDC(HDC printer, bool autoDelete = false) : TDC(printer), owned_(autoDelete) {}
  ~TPrintDC() override {
    if (owned_) ::DeleteDC(handle_);
  }
  int StartDoc(const std::u16string& name) {
    DOCINFOW info{sizeof(DOCINFOW), name.c_str(), nullptr, nullptr, 0};
    return ::StartDocW(handle_, &info);
  }
  int StartPage() { return ::StartPage(handle_); }
  int EndPage() { return ::EndPage(handle_); }
  int EndDoc() { return ::EndDoc(handle_); }
  int AbortDoc() { return ::AbortDoc(handle_); }

 private:
  bool owned_;
};

// Print preview: drawing goes into `drawing` (borrowed, not deleted), while GetDeviceCaps answers
// with the printer's capabilities, so page layout computed from the caps matches the printed
// page. Callers that pass the raw handle to ::GetDeviceCaps get the drawing DC's own caps; a host
// that wants those to be the printer's too hands out a gdi::CreatePreviewDC.
class TPrintPreviewDC : public TDC {
 public:
  TPrintPreviewDC(HDC drawing, const TPrintDC& printer) : TDC(drawing), printer_(printer) {}
  int GetDeviceCaps(int index) const override { return printer_.GetDeviceCaps(index); }
  const TPrintDC& GetPrinterDC() const { return printer_; }

 private:
  const TPrintDC& printer_;
};

// An enhanced-metafile recording DC (CreateEnhMetaFileW): `reference` gives the device caps
// (null: the screen), `frame` is in 0.01 mm (null: the bounds of what is drawn). Close ends the
// recording and hands the metafile to the caller (who deletes it); a DC destroyed unclosed
// discards its recording.
class TMetaFileDC : public TDC {
 public:
  TMetaFileDC(HDC reference, const TRect* frame, LPCWSTR file = nullptr,
              LPCWSTR description = nullptr)
      : TDC(::CreateEnhMetaFileW(reference, file, frame, description)) {}
  ~TMetaFileDC() override {
    if (handle_) ::DeleteEnhMetaFile(::CloseEnhMetaFile(handle_));
  }
  HENHMETAFILE Close() {
    HENHMETAFILE emf = handle_ ? ::CloseEnhMetaFile(handle_) : nullptr;
    handle_ = nullptr;
    return emf;
  }
};

}  // namespace owl
