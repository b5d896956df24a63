// data_pad.h — the host's Data Pad and its clipboard-watch service.
//
// The Data Pad is one sheet of text cells per application (rows 0 to 1,048,575, columns 0 to
// 16,383), kept sparse: only non-empty cells are stored. The module reaches it from a data
// document (IHostDataPadSource); tests read, set and dump it through the host. For tests of a
// full pad, the first n rows can be made to read "x" in column 0 without storing them.
//
// The clipboard-watch service (numbered service 0x8000001A) counts the calls of its sixth
// operation; its first five answer E_NOTIMPL.
// Everything runs on the host's user-interface thread.
#pragma once
#include <map>
#include <string>
#include <utility>

#include "host/host_views.h"
#include "hostclient/data_pad_interfaces.h"

namespace Kiv {

inline constexpr LONG kDataPadRows = 1048576;
inline constexpr LONG kDataPadColumns = 16384;

class HostDataPad final : public HostObject<IHostDataPad> {
 public:
  HRESULT QueryInterface(REFIID iid, void** out) override;
  ULONG AddRef() override { return HostObject::AddRef(); }
  ULONG Release() override { return HostObject::Release(); }
  HRESULT GetCellText(LONG row, LONG column, BSTR* text) override;
  HRESULT SetCell(DWORD reserved, DWORD reserved2, LONG row, LONG column, LPCWSTR text,
                  SHORT flag) override;

  // ---- Test access
  std::u16string Text(LONG row, LONG column) const;
  void SetText(LONG row, LONG column, std::u16string text);
  // Rows [0, rows) read "x" in column 0 (unless a stored cell says otherwise).
  void FillRows(LONG rows) { filledRows_ = rows; }
  // The stored cells, one line each in row and column order: "row,column: text".
  std::u16string Dump() const;
  size_t CellCount() const { return cells_.size(); }
  // How many SetCell calls came, and the flags and reserved words of the last one.
  int SetCalls() const { return setCalls_; }
  SHORT LastFlag() const { return lastFlag_; }
  std::pair<DWORD, DWORD> LastReserved() const { return lastReserved_; }
  void Clear();

 private:
  static bool Inside(LONG row, LONG column) {
    return row >= 0 && row < kDataPadRows && column >= 0 && column < kDataPadColumns;
  }
  std::map<std::pair<LONG, LONG>, std::u16string> cells_;
  LONG filledRows_ = 0;
  int setCalls_ = 0;
  SHORT lastFlag_ = 0;
  std::pair<DWORD, DWORD> lastReserved_{0, 0};
};

class HostClipboardWatch final : public HostObject<IHostClipboardWatch> {
 public:
  HRESULT QueryInterface(REFIID iid, void** out) override;
  ULONG AddRef() override { return HostObject::AddRef(); }
  ULONG Release() override { return HostObject::Release(); }
  HRESULT Reserved1() override { return E_NOTIMPL; }
  HRESULT Reserved2() override { return E_NOTIMPL; }
  HRESULT Reserved3() override { return E_NOTIMPL; }
  HRESULT Reserved4() override { return E_NOTIMPL; }
  HRESULT Reserved5() override { return E_NOTIMPL; }
  HRESULT BeforeClipboardCopy(DWORD reserved) override;

  int Calls() const { return calls_; }
  DWORD LastArgument() const { return last_; }

 private:
  int calls_ = 0;
  DWORD last_ = 0xFFFFFFFF;
};

}  // namespace Kiv
