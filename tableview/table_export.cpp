// The table window's exports: which blocks are exported, the clipboard copy, the CSV file and the
// Data Pad.
#include "tableview/table_export.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "foundation/locale_info.h"
#include "hostclient/data_pad_interfaces.h"
#include "hostclient/host_commands.h"
#include "platform/base/utf.h"
#include "platform/base/winerror.h"
#include "platform/com/hglobal.h"
#include "platform/win/kernel/file_io.h"
#include "platform/win/kernel/last_error.h"
#include "platform/win/user/clipboard.h"
#include "platform/win/user/shell.h"
#include "tableview/table_text.h"

namespace TableView {

namespace {

using TVF_Grid::GridControl;
using TVF_Grid::GridPos;

bool HasSelection(const GridControl* grid) {
  return grid && grid->Selection() && grid->Selection()->range.IsValid();
}

// One exported block: a renderer and its grid rows (last included; negative: the whole table).
using BlockWriter = std::function<HRESULT(TVF_Renderer& renderer, const GridPos& first,
                                          const GridPos& last, bool mainTable)>;

// Calls `write` for each block the exports take (see the header), stopping at the first answer
// other than S_OK and returning it.
HRESULT ForEachExportBlock(const TableExportSource& source, const BlockWriter& write) {
  const bool mainSelected = HasSelection(source.mainGrid);
  const bool summarySelected = source.summaryRenderer && HasSelection(source.summaryGrid);
  auto selected = [&](TVF_Renderer& renderer, const GridControl* grid, bool mainTable) {
    const TVF_Grid::GridRange& range = grid->Selection()->range;
    return write(renderer, range.rowBegin, {range.rowEnd.index - 1, range.rowEnd.fixed},
                 mainTable);
  };
  HRESULT hr = S_OK;
  if (source.mainRenderer == nullptr) return E_POINTER;
  if (mainSelected) {
    hr = selected(*source.mainRenderer, source.mainGrid, true);
    if (hr != S_OK) return hr;
  }
  if (summarySelected) {
    hr = selected(*source.summaryRenderer, source.summaryGrid, false);
    if (hr != S_OK) return hr;
  }
  if (!mainSelected && !summarySelected) {
    hr = write(*source.mainRenderer, {-1, -1}, {-1, -1}, true);
    if (hr != S_OK) return hr;
    if (source.summaryRenderer && (source.options & kOptionSummaryShown))
      hr = write(*source.summaryRenderer, {-1, -1}, {-1, -1}, false);
  }
  return hr;
}

// The arrow cursor again when the copy ends, however it ends.
class WaitCursor {
 public:
  WaitCursor() { ::SetCursor(::LoadCursorW(nullptr, IDC_WAIT)); }
  ~WaitCursor() { ::SetCursor(::LoadCursorW(nullptr, IDC_ARROW)); }
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;
};

HRESULT LastErrorResult() {
  const DWORD error = ::GetLastError();
  return error == 0 ? E_FAIL : HRESULT_FROM_WIN32(static_cast<long>(error));
}

// Writes every byte at the file pointer; S_OK or the error.
HRESULT WriteAllBytes(HANDLE file, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1u << 30));
    DWORD written = 0;
    if (!::WriteFile(file, bytes.data() + done, chunk, &written, nullptr) || written == 0)
      return LastErrorResult();
    done += written;
  }
  return S_OK;
}

// The file a name stands for: its symbolic links followed to their final target (relative ones
// against their own folder). *direct: the target exists and is neither a regular file nor a
// folder (a device, a FIFO, a socket).
std::u16string FinalTarget(const char16_t* name, bool* direct) {
  constexpr int kMaxLinks = 40;  // the system's own limit
  namespace fs = std::filesystem;
  fs::path at(Utf16ToUtf8(name));
  *direct = false;
  for (int links = 0; links < kMaxLinks; ++links) {
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(at, ec);
    if (ec || status.type() == fs::file_type::not_found) break;
    if (status.type() == fs::file_type::symlink) {
      const fs::path link = fs::read_symlink(at, ec);
      if (ec) break;
      at = link.is_absolute() ? link : at.parent_path() / link;
      continue;
    }
    *direct = status.type() != fs::file_type::regular && status.type() != fs::file_type::directory;
    break;
  }
  return Utf8ToUtf16(at.string());
}

// Asks the save dialog for a CSV name; empty when cancelled.
std::u16string AskCsvName(HWND owner) {
  char16_t name[kCsvNameChars] = {};
  std::u16string filter;
  filter.append(kCsvFilterName).push_back(0);
  filter.append(kCsvFilterPattern).push_back(0);
  filter.push_back(0);
  OPENFILENAMEW ofn{};
  ofn.lStructSize = sizeof(ofn);
  ofn.hwndOwner = owner;
  ofn.lpstrFilter = filter.c_str();
  ofn.nFilterIndex = 1;
  ofn.lpstrFile = name;
  ofn.nMaxFile = kCsvNameChars;
  ofn.lpstrInitialDir = u".";
  ofn.lpstrTitle = kCsvDialogTitle;
  ofn.Flags = OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY;
  ofn.lpstrDefExt = u"csv";
  if (!::GetSaveFileNameW(&ofn)) return {};
  return std::u16string(name);
}

}  // namespace

HRESULT WriteWholeFile(const char16_t* name, const std::string& bytes) {
  if (name == nullptr || *name == 0) return E_INVALIDARG;
  bool direct = false;
  const std::u16string target = FinalTarget(name, &direct);
  if (direct) {
    // A device or a FIFO cannot be replaced in one step, and is never replaced: it takes the
    // bytes as they come.
    HANDLE file = ::CreateFileW(target.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return LastErrorResult();
    HRESULT hr = WriteAllBytes(file, bytes);
    if (!::CloseHandle(file) && hr == S_OK) hr = LastErrorResult();
    return hr;
  }
  // Written beside the final target under a fresh name, then renamed over it in one step: a write
  // that fails part-way leaves neither a partial file under the name nor an older file damaged,
  // and a symbolic link stays a link to the new contents. The names come from a counter, with no
  // randomness; a name already taken (another process's, or one a crash left) is passed over by
  // CREATE_NEW and the next one tried.
  static std::atomic<std::uint32_t> counter{0};
  std::u16string temporary;
  HANDLE file = INVALID_HANDLE_VALUE;
  for (int attempt = 0; attempt < 16 && file == INVALID_HANDLE_VALUE; ++attempt) {
    char16_t suffix[16] = {};
    std::uint32_t n = counter.fetch_add(0x9E3779B9u);
    for (int i = 7; i >= 0; --i, n >>= 4) suffix[i] = u"0123456789ABCDEF"[n & 0xF];
    temporary = target + u"." + suffix + u".tmp";
    file = ::CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE && ::GetLastError() != ERROR_FILE_EXISTS) break;
  }
  if (file == INVALID_HANDLE_VALUE) return LastErrorResult();
  HRESULT hr = WriteAllBytes(file, bytes);
  if (!::CloseHandle(file) && hr == S_OK) hr = LastErrorResult();
  if (hr == S_OK && !::MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING))
    hr = LastErrorResult();
  if (hr != S_OK) ::DeleteFileW(temporary.c_str());
  return hr;
}

HRESULT BuildTableText(const TableExportSource& source, std::u16string_view separator,
                       std::u16string* text) {
  if (text == nullptr) return E_POINTER;
  text->clear();
  std::u16string mainText, summaryText;
  const bool includeLeading = source.options & kOptionIncludeLeading;
  const bool withTitles = source.options & kOptionWithTitles;
  const HRESULT hr = ForEachExportBlock(
      source, [&](TVF_Renderer& renderer, const GridPos& first, const GridPos& last, bool main) {
        return renderer.WriteText(main ? mainText : summaryText, first, last, includeLeading,
                                  withTitles, separator);
      });
  if (FAILED(hr)) return hr;
  *text = std::move(mainText);
  if (!text->empty() && !summaryText.empty()) text->push_back(u'\n');
  text->append(summaryText);
  return hr;
}

HRESULT CopyTableToClipboard(const TableExportSource& source) {
  WaitCursor wait;
  std::u16string text;
  const HRESULT built = BuildTableText(source, u"\t", &text);
  if (built != S_OK) return built;
  NotifyHostBeforeClipboardCopy();
  if (!::OpenClipboard(source.owner)) {
    ::MessageBoxW(source.owner, kClipboardErrorText, kClipboardErrorCaption, MB_OK);
    return E_FAIL;
  }
  const SIZE_T bytes = (text.size() + 1) * sizeof(char16_t);
  HGLOBAL block = ::GlobalAlloc(GMEM_MOVEABLE, bytes);
  if (block == nullptr) {
    ::CloseClipboard();
    return E_OUTOFMEMORY;
  }
  if (void* locked = ::GlobalLock(block)) {
    std::memcpy(locked, text.c_str(), bytes);
    ::GlobalUnlock(block);
  }
  ::EmptyClipboard();
  HRESULT hr = S_OK;
  if (::SetClipboardData(CF_UNICODETEXT, block) == nullptr) {
    ::GlobalFree(block);
    hr = E_FAIL;
  }
  ::CloseClipboard();
  return hr;
}

HRESULT ExportTableCsv(const TableExportSource& source, const char16_t* fileName) {
  return ExportTableCsv(source, fileName, TableText::CsvSeparator(Qor::LocaleInfo::Instance()));
}

HRESULT ExportTableCsv(const TableExportSource& source, const char16_t* fileName,
                       std::u16string_view separator) {
  std::u16string name = fileName ? fileName : u"";
  if (name.empty()) name = AskCsvName(source.owner);
  if (name.empty()) return E_FAIL;
  std::u16string text;
  const HRESULT built = BuildTableText(source, separator, &text);
  if (built != S_OK) return built;
  return WriteWholeFile(name.c_str(), TableText::CsvBytes(text));
}

HRESULT AddToDataPad(const TableExportSource& source, IUnknown* hostDataDocument) {
  IHostDataPad* pad = nullptr;
  if (hostDataDocument != nullptr) {
    void* face = nullptr;
    if (SUCCEEDED(hostDataDocument->QueryInterface(IID_IHostDataPadSource, &face)) && face) {
      auto* padSource = static_cast<IHostDataPadSource*>(face);
      if (FAILED(padSource->GetDataPad(&pad))) pad = nullptr;
      padSource->Release();
    }
  }
  if (pad == nullptr) return S_FALSE;
  const bool includeLeading = source.options & kOptionIncludeLeading;
  const bool withTitles = source.options & kOptionWithTitles;
  const HRESULT hr = ForEachExportBlock(
      source, [&](TVF_Renderer& renderer, const GridPos& first, const GridPos& last, bool) {
        return renderer.WriteToDataPad(pad, first, last, includeLeading, withTitles);
      });
  pad->Release();
  return hr;
}

}  // namespace TableView
