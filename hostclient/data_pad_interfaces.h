// data_pad_interfaces.h — what the table exports meet of the host: the Data Pad (a sheet of text
// cells the user collects results in), reached from the host data document, and the host's
// clipboard-watch service (numbered service 0x8000001A), told before the module copies to the
// clipboard. Both are the host's objects; every call runs on the user-interface thread.
#pragma once
#include "platform/com/bstr.h"
#include "platform/com/unknown.h"

// Rows of the Data Pad are numbered 0 to 1,048,575, columns from 0.
struct IHostDataPad : IUnknown {
  // The text of a cell: a new BSTR the caller frees, null for an empty cell. E_INVALIDARG for a
  // row or column outside the sheet (*text null).
  virtual HRESULT GetCellText(LONG row, LONG column, BSTR* text) = 0;
  // Writes a cell (an empty or null text empties it). The module passes (0, 0, row, column, text,
  // -1). E_INVALIDARG outside the sheet (nothing written).
  virtual HRESULT SetCell(DWORD reserved, DWORD reserved2, LONG row, LONG column, LPCWSTR text,
                          SHORT flag) = 0;
};

// The host data document's face that gives the application's Data Pad: one reference, or null
// and S_FALSE when the application has none.
struct IHostDataPadSource : IUnknown {
  virtual HRESULT GetDataPad(IHostDataPad** pad) = 0;
};

// The clipboard-watch service. The first five operations are the host's own; the sixth is called
// with 0 just before the module opens the clipboard to copy a table.
inline constexpr DWORD kHostClipboardWatchService = 0x8000001A;
struct IHostClipboardWatch : IUnknown {
  virtual HRESULT Reserved1() = 0;
  virtual HRESULT Reserved2() = 0;
  virtual HRESULT Reserved3() = 0;
  virtual HRESULT Reserved4() = 0;
  virtual HRESULT Reserved5() = 0;
  virtual HRESULT BeforeClipboardCopy(DWORD reserved) = 0;
};

inline constexpr IID IID_IHostDataPad = {
    0x5E2B7C41, 0x1A90, 0x4C6D, {0x8B, 0x33, 0x44, 0x50, 0x61, 0x64, 0x00, 0x01}};
inline constexpr IID IID_IHostDataPadSource = {
    0x5E2B7C42, 0x1A90, 0x4C6D, {0x8B, 0x33, 0x44, 0x50, 0x61, 0x64, 0x00, 0x02}};
inline constexpr IID IID_IHostClipboardWatch = {
    0x5E2B7C43, 0x1A90, 0x4C6D, {0x8B, 0x33, 0x44, 0x50, 0x61, 0x64, 0x00, 0x03}};
