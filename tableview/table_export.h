// table_export.h — the table window's exports: the table text (clipboard and CSV), the clipboard
// copy, the CSV file and the Data Pad block, as functions over the window's two grids, their
// renderers and its option word.
//
// What is exported: when the main grid has a valid selection, its selected rows; when the
// summary grid has one, its selected rows; when neither has, the whole main table and, with the
// summary shown, the whole summary table. Option 0x20 adds the row-label column, 0x40 a line of
// column titles before each table's rows. The text of the two tables is joined by one line feed.
//
// Every function runs on the user-interface thread; the grids and renderers are not owned.
#pragma once
#include <string>
#include <string_view>

#include "tableview/table_renderer.h"

namespace TableView {

struct TableExportSource {
  TVF_Grid::GridControl* mainGrid = nullptr;
  TVF_Grid::GridControl* summaryGrid = nullptr;  // null: no summary table
  TVF_Renderer* mainRenderer = nullptr;
  TVF_Renderer* summaryRenderer = nullptr;
  DWORD options = 0;     // the table window's option word
  HWND owner = nullptr;  // owner of the clipboard, the message box and the save dialog
};

// The table text with `separator` between cells (quoted cells as TVF_Renderer::WriteText
// writes them) into *text. S_OK; S_FALSE when the user cancelled (the text is then incomplete
// and must not be used).
HRESULT BuildTableText(const TableExportSource& source, std::u16string_view separator,
                       std::u16string* text);

inline constexpr char16_t kClipboardErrorText[] = u"Unable to copy to clipboard at present";
inline constexpr char16_t kClipboardErrorCaption[] = u"Error";

// Copies the table text (TAB-separated) to the clipboard as CF_UNICODETEXT with its NUL, under
// the wait cursor (the arrow afterwards). The host is told just before the clipboard is opened.
// S_OK when copied; S_FALSE when cancelled (the clipboard untouched); E_FAIL when the clipboard
// cannot be opened (after the message "Unable to copy to clipboard at present", caption "Error");
// E_OUTOFMEMORY when the text's block cannot be allocated (the clipboard is closed unchanged).
HRESULT CopyTableToClipboard(const TableExportSource& source);

// The save dialog's texts.
inline constexpr char16_t kCsvDialogTitle[] = u"Export to CSV file";
inline constexpr char16_t kCsvFilterName[] = u"CSV (Comma delimited) (*.csv)";
inline constexpr char16_t kCsvFilterPattern[] = u"*.csv";
inline constexpr DWORD kCsvNameChars = 256;

// Writes the table text as a CSV file with the user locale's separator (TableText::CsvSeparator
// of the process's LocaleInfo). Without a name (null or empty) the save dialog asks for one.
// S_OK: the file is complete. E_FAIL: no name (the dialog cancelled). S_FALSE: cancelled through
// the progress, no file written. A file that cannot be created or written gives the error as an
// HRESULT and leaves no file.
HRESULT ExportTableCsv(const TableExportSource& source, const char16_t* fileName);
// The same with a given separator.
HRESULT ExportTableCsv(const TableExportSource& source, const char16_t* fileName,
                       std::u16string_view separator);

// Writes `bytes` as the whole file `name` (created or replaced): written under a temporary name
// beside the file `name` stands for (its symbolic links followed, the links kept) and renamed over
// it when complete. S_OK, or the error as an HRESULT with nothing left behind and a file already
// under `name` unchanged. A name that stands for a device or a FIFO is never replaced: the bytes
// are written into it directly (a FIFO's write waits for its reader).
HRESULT WriteWholeFile(const char16_t* name, const std::string& bytes);

// Appends the table to the host's Data Pad, reached through the host data document
// (IHostDataPadSource). S_FALSE without a Data Pad (nothing written); otherwise the result of the
// renderers' WriteToDataPad (the first that is not S_OK ends the export).
HRESULT AddToDataPad(const TableExportSource& source, IUnknown* hostDataDocument);

}  // namespace TableView
