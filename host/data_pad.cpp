// The Data Pad's sparse cells and the clipboard-watch service.
#include "host/data_pad.h"

#include <string>

#include "platform/com/bstr.h"

namespace Kiv {

// Serves the module's reads and writes from one sparse map of text cells, and counts clipboard
// notices in a second, separate object. GetCellText and SetCell check the range first, then go
// through Text and SetText, which do no range check of their own. Storing an empty string removes
// the cell, so empty and absent are one state.
HRESULT HostDataPad::QueryInterface(REFIID iid, void** out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  if (iid != IID_IUnknown && iid != IID_IHostDataPad) return E_NOINTERFACE;
  *out = static_cast<IHostDataPad*>(this);
  AddRef();
  return S_OK;
}

HRESULT HostDataPad::GetCellText(LONG row, LONG column, BSTR* text) {
  if (text == nullptr) return E_POINTER;
  *text = nullptr;
  if (!Inside(row, column)) return E_INVALIDARG;
  const std::u16string value = Text(row, column);
  // An empty cell succeeds with a null BSTR; otherwise the caller owns the new string and must
  // free it.
  if (!value.empty()) *text = SysAllocStringLen(value.data(), static_cast<UINT>(value.size()));
  return S_OK;
}

HRESULT HostDataPad::SetCell(DWORD reserved, DWORD reserved2, LONG row, LONG column,
                             LPCWSTR text, SHORT flag) {
  // Recorded before the range check, so a refused write still shows in SetCalls and LastFlag.
  ++setCalls_;
  lastFlag_ = flag;
  lastReserved_ = {reserved, reserved2};
  if (!Inside(row, column)) return E_INVALIDARG;
  SetText(row, column, text ? std::u16string(text) : std::u16string());
  return S_OK;
}

std::u16string HostDataPad::Text(LONG row, LONG column) const {
  auto it = cells_.find({row, column});
  if (it != cells_.end()) return it->second;
  // Reached only when nothing is stored: after FillRows(3), rows 0 to 2 read "x" in column 0 and
  // row 3 reads empty.
  if (column == 0 && row >= 0 && row < filledRows_) return u"x";
  return {};
}

void HostDataPad::SetText(LONG row, LONG column, std::u16string text) {
  if (text.empty())
    cells_.erase({row, column});
  else
    cells_[{row, column}] = std::move(text);
}

std::u16string HostDataPad::Dump() const {
  std::u16string out;
  // The keys sort as numbers, so row 2 comes before row 10.
  for (const auto& [at, text] : cells_) {
    for (char c : std::to_string(at.first) + "," + std::to_string(at.second) + ": ")
      out.push_back(static_cast<char16_t>(c));
    out += text;
    out.push_back(u'\n');
  }
  return out;
}

void HostDataPad::Clear() {
  cells_.clear();
  filledRows_ = 0;
  setCalls_ = 0;
}

HRESULT HostClipboardWatch::QueryInterface(REFIID iid, void** out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  if (iid != IID_IUnknown && iid != IID_IHostClipboardWatch) return E_NOINTERFACE;
  *out = static_cast<IHostClipboardWatch*>(this);
  AddRef();
  return S_OK;
}

HRESULT HostClipboardWatch::BeforeClipboardCopy(DWORD reserved) {
  ++calls_;
  last_ = reserved;
  return S_OK;
}

}  // namespace Kiv
