// The table window's exports: the table text, the clipboard copy, the CSV file, the progress and
// the Data Pad block.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "foundation/locale_info.h"
#include "host/data_pad.h"
#include "host/host_data_document.h"
#include "host/kiv_host.h"
#include "platform/base/utf.h"
#include "platform/com/hglobal.h"
#include "platform/win/kernel/memory_status.h"
#include "platform/win/user/clipboard.h"
#include "platform/win/user/desktop.h"
#include "platform/win/user/modal_script.h"
#include "platform/win/user/shell.h"
#include "tableview/table_text.h"
#include "tableview/tests/export_test_support.h"

// After the platform's headers: it defines LOCK_WRITE, a name of the platform's COM.
#include <fcntl.h>

namespace tableview_test {
namespace {

using TableView::MakeCell;
constexpr DWORD kTitles = TableView::kOptionWithTitles;
constexpr DWORD kLeading = TableView::kOptionIncludeLeading;
constexpr DWORD kSummary = TableView::kOptionSummaryShown;
constexpr DWORD kRowMode = TableView::kOptionRowMode;

class TableTextTest : public ExportTest {
 protected:
  void SetUp() override {
    ExportTest::SetUp();
    table.main.titles = {u"A", u"B"};
    table.main.rows = {{u"r1", u"1", u"2"}, {u"r2", u"3", u"4"}};
    table.summary.titles = {u"A", u"B"};
    table.summary.rows = {{u"Mean", u"5", u"6"}};
  }
};

TEST_F(TableTextTest, TitlesAndRowsEndEachLineWithCrLf) {
  MakeTable();
  const std::u16string main = u"A\tB\r\n1\t2\r\n3\t4\r\n";
  EXPECT_EQ(Text(kTitles), main);
  // A shown summary follows after one line feed.
  EXPECT_EQ(Text(kTitles | kSummary), main + u"\nA\tB\r\n5\t6\r\n");
  EXPECT_EQ(Text(0), u"1\t2\r\n3\t4\r\n");
  // The row-label column (its title cell is no title: empty).
  EXPECT_EQ(Text(kTitles | kLeading), u"\tA\tB\r\nr1\t1\t2\r\nr2\t3\t4\r\n");
  EXPECT_EQ(Text(kTitles, u";"), u"A;B\r\n1;2\r\n3;4\r\n");
}

TEST_F(TableTextTest, AnEmptyTableGivesOnlyItsTitleLine) {
  table.main.rows.clear();
  MakeTable();
  EXPECT_EQ(Text(kTitles), u"A\tB\r\n");
  EXPECT_EQ(Text(0), u"");
  // With the summary shown and an empty main text, no line feed comes first.
  EXPECT_EQ(Text(kSummary), u"5\t6\r\n");
}

TEST_F(TableTextTest, CellStylesDecideWhatIsCopied) {
  table.main.titles = {u"Channel", u"Free", u"Placeholder", u"Indented", u"Hidden"};
  table.main.rows = {{u"r1", u"2", u"1", u"9", u"x", u"3"}};
  table.main.styles[MakeCell(1, 1)] = TableView::kCellList | TableView::kCellClickEdits;
  table.main.styles[MakeCell(1, 2)] = TableView::kCellList;  // no 0x2: still its title
  table.main.styles[MakeCell(1, 3)] = TableView::kCellPlaceholder;
  table.main.styles[MakeCell(1, 4)] = TableView::kCellIndented;
  table.main.styles[MakeCell(1, 5)] =
      TableView::kCellList | TableView::kCellClickEdits | TableView::kCellPlaceholder;
  MakeTable();
  mainGrid->SetListStrings({u"Pressure", u"Volume", u"ECG", u"Flow"});
  EXPECT_EQ(Text(0), u"ECG\tVolume\t\tx\t\r\n");
}

TEST_F(TableTextTest, ASelectionCopiesOnlyItsRowsAndColumns) {
  table.main.rows.push_back({u"r3", u"7", u"8"});
  MakeTable();
  // Rows 2-3, column 2 (absolute indexes).
  ASSERT_TRUE(mainGrid->Selection()->SetSelectionRange({{2, 1}, {4, 1}, {2, 1}, {3, 1}}));
  EXPECT_EQ(Text(kTitles | kSummary), u"B\r\n4\r\n8\r\n");
  // In row mode every column of the selected rows.
  EXPECT_EQ(Text(kTitles | kRowMode), u"A\tB\r\n3\t4\r\n7\t8\r\n");
  // A summary selection alone copies only the summary's rows.
  mainGrid->Selection()->ClearSelection();
  ASSERT_TRUE(summaryGrid->Selection()->SetSelectionRange({{1, 1}, {2, 1}, {1, 1}, {3, 1}}));
  EXPECT_EQ(Text(kTitles | kSummary), u"A\tB\r\n5\t6\r\n");
}

TEST_F(TableTextTest, TheRowRangeIsClampedToTheStoredRows) {
  MakeTable();
  std::u16string out;
  EXPECT_EQ(mainRenderer->WriteText(out, {2, 1}, {40, 1}, false, false, u","), S_OK);
  EXPECT_EQ(out, u"3,4\r\n");
  out.clear();
  EXPECT_EQ(mainRenderer->WriteText(out, {-1, 1}, {1, 1}, false, false, u","), S_OK);
  EXPECT_EQ(out, u"1,2\r\n3,4\r\n");
  out.clear();
  EXPECT_EQ(mainRenderer->WriteText(out, {5, 1}, {9, 1}, false, false, u","), S_OK);
  EXPECT_EQ(out, u"");
}

// ---- Clipboard

class ClipboardTest : public TableTextTest {
 protected:
  // Puts a text of its own on the clipboard, as another program would.
  void PutOldText() {
    ASSERT_TRUE(::OpenClipboard(nullptr));
    ::EmptyClipboard();
    HGLOBAL block = ::GlobalAlloc(GMEM_MOVEABLE, 8);
    std::memcpy(::GlobalLock(block), u"old", 8);
    ::GlobalUnlock(block);
    ::SetClipboardData(CF_UNICODETEXT, block);
    ::CloseClipboard();
  }
};

TEST_F(ClipboardTest, CopiesTheTextWithItsNulUnderTheWaitCursor) {
  MakeTable();
  PutOldText();
  EXPECT_EQ(TableView::CopyTableToClipboard(Source(kTitles)), S_OK);
  EXPECT_FALSE(sw::clipboard::IsOpen());
  EXPECT_EQ(sw::clipboard::Text(), u"A\tB\r\n1\t2\r\n3\t4\r\n");
  ASSERT_TRUE(::OpenClipboard(nullptr));
  HANDLE block = ::GetClipboardData(CF_UNICODETEXT);
  ASSERT_NE(block, nullptr);
  const size_t units = 16;  // the text's 15 characters and the NUL
  EXPECT_EQ(::GlobalSize(block), units * sizeof(char16_t));
  EXPECT_EQ(static_cast<const char16_t*>(::GlobalLock(block))[units - 1], u'\0');
  ::GlobalUnlock(block);
  ::CloseClipboard();
  const std::vector<HCURSOR> cursors{::LoadCursorW(nullptr, IDC_WAIT),
                                     ::LoadCursorW(nullptr, IDC_ARROW)};
  EXPECT_EQ(sw::CursorHistory(), cursors);
  // The host heard of it once, with 0; its service was asked for once per process.
  EXPECT_EQ(Host().ClipboardWatch().Calls(), 1);
  EXPECT_EQ(Host().ClipboardWatch().LastArgument(), 0u);
  EXPECT_EQ(TableView::CopyTableToClipboard(Source(0)), S_OK);
  EXPECT_EQ(sw::clipboard::Text(), u"1\t2\r\n3\t4\r\n");
  EXPECT_EQ(Host().ClipboardWatch().Calls(), 2);
  EXPECT_EQ(Host().ServiceRequests(kHostClipboardWatchService), 1);
}

TEST_F(ClipboardTest, AClipboardThatWillNotOpenShowsAMessageAndChangesNothing) {
  MakeTable();
  PutOldText();
  sw::clipboard::FailNextOpens(1);
  sw::test::AnswerMessageBox(IDOK);
  EXPECT_EQ(TableView::CopyTableToClipboard(Source(kTitles)), E_FAIL);
  ASSERT_EQ(sw::test::MessageBoxLog().size(), 1u);
  const auto& box = sw::test::MessageBoxLog()[0];
  EXPECT_EQ(box.text, u"Unable to copy to clipboard at present");
  EXPECT_EQ(box.caption, u"Error");
  EXPECT_EQ(box.flags, static_cast<UINT>(MB_OK));
  EXPECT_EQ(sw::clipboard::Text(), u"old");
  EXPECT_FALSE(sw::clipboard::IsOpen());
  // The host was told before the attempt to open.
  EXPECT_EQ(Host().ClipboardWatch().Calls(), 1);
  EXPECT_EQ(sw::CursorHistory().back(), ::LoadCursorW(nullptr, IDC_ARROW));
}

TEST_F(ClipboardTest, AFailedAllocationClosesTheClipboardWithoutCopying) {
  MakeTable();
  PutOldText();
  sw::memory::FailNextGlobalAllocs(1);
  EXPECT_EQ(TableView::CopyTableToClipboard(Source(kTitles)), E_OUTOFMEMORY);
  EXPECT_FALSE(sw::clipboard::IsOpen());
  EXPECT_EQ(sw::clipboard::Text(), u"old");
  EXPECT_TRUE(sw::test::MessageBoxLog().empty());
}

// ---- Progress and cancellation

class ProgressTest : public ExportTest {
 protected:
  void SetUp() override {
    ExportTest::SetUp();
    table.main.titles = {u"A"};
    for (int r = 1; r <= 49; ++r) {  // 50 stored rows with the title row
      std::string n = std::to_string(r);
      table.main.rows.push_back({u"", std::u16string(n.begin(), n.end())});
    }
  }
};

TEST_F(ProgressTest, ShowsThePercentageOfStoredRowsAndStopsWhenCancelled) {
  MakeTable();
  // Every row changes the percentage (2 % a row), so each asks once; the 22nd query cancels.
  Host().CancelProgressAfter(21);
  EXPECT_EQ(TableView::CopyTableToClipboard(Source(kTitles)), S_FALSE);
  ASSERT_EQ(Host().Progresses().size(), 1u);
  EXPECT_EQ(Host().Progresses()[0]->Title(), u"Copying");
  EXPECT_EQ(Host().Progresses()[0]->Text(), u"42 %");  // after the 21st row: 21 × 100 / 50
  EXPECT_EQ(Host().Progresses()[0]->Queries(), 22);
  // A cancelled copy puts nothing on the clipboard and does not even open it.
  EXPECT_EQ(sw::clipboard::Text(), u"");
  EXPECT_EQ(Host().ClipboardWatch().Calls(), 0);
  // Uncancelled, the last text is 98 % (49 of 50 stored rows).
  Host().CancelProgressAfter(-1);
  EXPECT_EQ(TableView::CopyTableToClipboard(Source(kTitles)), S_OK);
  EXPECT_EQ(Host().Progresses()[1]->Text(), u"98 %");
}

TEST_F(ProgressTest, ACancelledCsvExportLeavesNoFile) {
  MakeTable();
  const std::string path = ::testing::TempDir() + "cancelled_export.csv";
  std::remove(path.c_str());
  Host().CancelProgressAfter(3);
  const std::u16string name = Utf8ToUtf16(path);
  EXPECT_EQ(TableView::ExportTableCsv(Source(kTitles), name.c_str(), u","), S_FALSE);
  EXPECT_FALSE(std::ifstream(path).good());
}

// ---- CSV files

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class CsvTest : public TableTextTest {
 protected:
  std::string Export(DWORD options, std::u16string_view separator) {
    const std::string path = ::testing::TempDir() + "table_export_test.csv";
    std::remove(path.c_str());
    const std::u16string name = Utf8ToUtf16(path);
    EXPECT_EQ(TableView::ExportTableCsv(Source(options), name.c_str(), separator), S_OK);
    return ReadBytes(path);
  }
};

TEST_F(CsvTest, WritesOneBytePerCharacterUnlessACharacterNeedsMore) {
  MakeTable();
  EXPECT_EQ(Export(kTitles, u";"), "A;B\r\n1;2\r\n3;4\r\n");
  table.main.rows = {{u"", u"1,5", u"say \"hi\""}, {u"", u"5 \u00B5L", u"m\u00B2"}};
  mainRenderer->RefreshColumns();
  EXPECT_EQ(Export(kTitles, u","), "A,B\r\n\"1,5\",\"say \"\"hi\"\"\"\r\n5 \xB5L,m\xB2\r\n");
  EXPECT_EQ(Export(0, u";"), "1,5;\"say \"\"hi\"\"\"\r\n5 \xB5L;m\xB2\r\n");
  table.main.rows = {{u"", u"\u0394P", u"\u00B5"}};
  mainRenderer->RefreshColumns();
  EXPECT_EQ(Export(0, u","), "\xEF\xBB\xBF\xCE\x94P,\xC2\xB5\r\n");
}

TEST_F(CsvTest, TheSaveDialogAsksForANameAndCancellingWritesNothing) {
  MakeTable();
  const std::string path = ::testing::TempDir() + "from_dialog.csv";
  std::remove(path.c_str());
  sw::shell::AnswerSaveDialog(Utf8ToUtf16(path));
  EXPECT_EQ(TableView::ExportTableCsv(Source(kTitles), nullptr, u","), S_OK);
  EXPECT_EQ(ReadBytes(path), "A,B\r\n1,2\r\n3,4\r\n");
  ASSERT_EQ(sw::shell::SaveDialogLog().size(), 1u);
  const auto& dialog = sw::shell::SaveDialogLog()[0];
  EXPECT_EQ(dialog.title, u"Export to CSV file");
  EXPECT_EQ(dialog.filter,
            (std::vector<std::u16string>{u"CSV (Comma delimited) (*.csv)", u"*.csv"}));
  EXPECT_EQ(dialog.initial_dir, u".");
  EXPECT_EQ(dialog.default_ext, u"csv");
  EXPECT_EQ(dialog.max_file, 256u);
  EXPECT_EQ(dialog.flags, static_cast<DWORD>(OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY));
  EXPECT_EQ(dialog.owner, Owner());
  sw::shell::AnswerSaveDialog(std::nullopt);
  EXPECT_EQ(TableView::ExportTableCsv(Source(kTitles), u"", u","), E_FAIL);
  EXPECT_EQ(sw::shell::SaveDialogLog().size(), 2u);
}

TEST_F(CsvTest, AnUnwritablePathAnswersAnErrorAndLeavesNoFile) {
  MakeTable();
  const std::string path = ::testing::TempDir() + "no_such_folder/table.csv";
  const std::u16string name = Utf8ToUtf16(path);
  const HRESULT hr = TableView::ExportTableCsv(Source(kTitles), name.c_str(), u",");
  EXPECT_TRUE(FAILED(hr));
  EXPECT_FALSE(std::ifstream(path).good());
}

// A write that fails part-way (the process's file size limit set to 100 bytes: the kernel
// refuses the rest with EFBIG) leaves the file already under the name as it was and nothing else;
// the same write without the limit replaces it whole.
TEST(WriteWholeFile, AFailedWriteKeepsTheOlderFileAndLeavesNothingElse) {
  const std::filesystem::path folder =
      std::filesystem::path(::testing::TempDir()) / "write_whole_file_test";
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  const std::filesystem::path path = folder / "table.csv";
  std::ofstream(path, std::ios::binary) << "older";
  const std::u16string name = Utf8ToUtf16(path.string());
  const std::string bytes(1000, 'x');
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  const auto previous = std::signal(SIGXFSZ, SIG_IGN);
  rlimit limited = saved;
  limited.rlim_cur = 100;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
  const HRESULT failed = TableView::WriteWholeFile(name.c_str(), bytes);
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previous);
  EXPECT_TRUE(FAILED(failed));
  EXPECT_EQ(ReadBytes(path.string()), "older");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder),
                          std::filesystem::directory_iterator()),
            1);
  EXPECT_EQ(TableView::WriteWholeFile(name.c_str(), bytes), S_OK);
  EXPECT_EQ(ReadBytes(path.string()), bytes);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder),
                          std::filesystem::directory_iterator()),
            1);
  std::filesystem::remove_all(folder);
}

// What a name stands for is what is written: a symbolic link (a chain of them, relative ones
// against their own folder) keeps being a link and its final target takes the bytes; a FIFO and a
// character device made in the test's folder stay what they are and take the bytes directly.
TEST(WriteWholeFile, ALinkIsWrittenThroughAndADeviceOrFifoIsNeverReplaced) {
  namespace fs = std::filesystem;
  const fs::path folder = fs::path(::testing::TempDir()) / "write_whole_file_nodes";
  fs::remove_all(folder);
  fs::create_directories(folder / "elsewhere");
  const std::string bytes = "a;b\r\n1;2\r\n";
  const auto write = [&](const fs::path& path) {
    return TableView::WriteWholeFile(Utf8ToUtf16(path.string()).c_str(), bytes);
  };
  std::ofstream(folder / "elsewhere" / "target.csv", std::ios::binary) << "older";
  fs::create_symlink("elsewhere/target.csv", folder / "inner.csv");
  fs::create_symlink(folder / "inner.csv", folder / "outer.csv");
  EXPECT_EQ(write(folder / "outer.csv"), S_OK);
  EXPECT_TRUE(fs::is_symlink(folder / "outer.csv"));
  EXPECT_TRUE(fs::is_symlink(folder / "inner.csv"));
  EXPECT_EQ(ReadBytes((folder / "elsewhere" / "target.csv").string()), bytes);
  // A link to a name still free makes the file it names.
  fs::create_symlink("elsewhere/new.csv", folder / "dangling.csv");
  EXPECT_EQ(write(folder / "dangling.csv"), S_OK);
  EXPECT_TRUE(fs::is_symlink(folder / "dangling.csv"));
  EXPECT_EQ(ReadBytes((folder / "elsewhere" / "new.csv").string()), bytes);

  ASSERT_EQ(::mkfifo((folder / "pipe").c_str(), 0600), 0);
  std::string read;
  std::thread reader([&] { read = ReadBytes((folder / "pipe").string()); });
  EXPECT_EQ(write(folder / "pipe"), S_OK);
  // A reader still waiting for a writer that never came sees the end.
  if (const int fd = ::open((folder / "pipe").c_str(), O_WRONLY | O_NONBLOCK); fd >= 0) ::close(fd);
  reader.join();
  EXPECT_EQ(read, bytes);
  EXPECT_TRUE(fs::is_fifo(folder / "pipe"));

  // The null device's numbers, as a private node of this folder (creating one needs root).
  if (::mknod((folder / "null").c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0) {
    EXPECT_EQ(write(folder / "null"), S_OK);
    EXPECT_TRUE(fs::is_character_file(folder / "null"));
  }
  // Nothing else was made beside them.
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
  for (const auto& entry : fs::directory_iterator(folder / "elsewhere"))
    names.push_back(entry.path().filename());
  for (const std::string& name : names) EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
  fs::remove_all(folder);
}

TEST_F(CsvTest, TheLocalesSeparatorIsUsedWithoutOne) {
  MakeTable();
  const std::string path = ::testing::TempDir() + "locale_export.csv";
  const std::u16string name = Utf8ToUtf16(path);
  EXPECT_EQ(TableView::ExportTableCsv(Source(kTitles), name.c_str()), S_OK);
  const std::u16string separator = TableText::CsvSeparator(Qor::LocaleInfo::Instance());
  std::u16string expected = u"A" + separator + u"B\r\n1" + separator + u"2\r\n3" + separator +
                            u"4\r\n";
  EXPECT_EQ(ReadBytes(path), std::string(expected.begin(), expected.end()));
}

// ---- Data Pad

class DataPadTest : public TableTextTest {
 protected:
  HRESULT Add(DWORD options) {
    IUnknown* document = DataDocument();
    const HRESULT hr = TableView::AddToDataPad(Source(options), document);
    document->Release();
    return hr;
  }
  // A data document of the host (one reference for the caller).
  IUnknown* DataDocument();
  Kiv::HostDataPad& Pad() { return Host().DataPad(); }
};

IUnknown* DataPadTest::DataDocument() {
  return static_cast<ITrellDataDocument*>(
      new Kiv::HostDataDocument(std::make_unique<HostDoc::DataDocument>()));
}

TEST_F(DataPadTest, AnEmptyPadGetsTheTitlesInRowOneAndTheDataFromRowTwo) {
  MakeTable();
  EXPECT_EQ(Add(kTitles), S_OK);
  EXPECT_EQ(Pad().Dump(),
            u"1,0: A\n1,1: B\n2,0: 1\n2,1: 2\n3,0: 3\n3,1: 4\n");
  EXPECT_EQ(Pad().LastFlag(), -1);
  EXPECT_EQ(Pad().LastReserved(), (std::pair<DWORD, DWORD>{0, 0}));
  EXPECT_EQ(Host().Progresses().back()->Title(), u"Adding to Data Pad");
  // The working set was trimmed before the memory status was read.
  ASSERT_FALSE(sw::kernel::WorkingSetCalls().empty());
  EXPECT_EQ(sw::kernel::WorkingSetCalls()[0].minimum, static_cast<SIZE_T>(-1));
}

TEST_F(DataPadTest, ABlockFollowsTheUsedRowsAfterOneEmptyRow) {
  MakeTable();
  for (LONG r = 0; r <= 2; ++r) Pad().SetText(r, r == 1 ? 25 : 0, u"used");  // column 25 counts
  Pad().SetText(3, 26, u"beyond the scanned columns");
  EXPECT_EQ(Add(kTitles | kLeading | kSummary), S_OK);
  EXPECT_EQ(Pad().Text(4, 0), u"");  // the row-label column's title is empty
  EXPECT_EQ(Pad().Text(4, 1), u"A");
  EXPECT_EQ(Pad().Text(5, 0), u"r1");
  EXPECT_EQ(Pad().Text(6, 2), u"4");
  // The summary block: titles and its row right after the main block.
  EXPECT_EQ(Pad().Text(7, 1), u"");
  EXPECT_EQ(Pad().Text(8, 1), u"A");
  EXPECT_EQ(Pad().Text(9, 0), u"Mean");
  EXPECT_EQ(Pad().Text(9, 2), u"6");
}

TEST_F(DataPadTest, ListCellsBecomeTheirTitlesAndOtherTextsStayAsTheyAre) {
  table.main.titles = {u"Channel", u"Placeholder", u"Indented"};
  table.main.rows = {{u"", u"1", u"p", u"x"}};
  table.main.styles[MakeCell(1, 1)] = TableView::kCellList;
  table.main.styles[MakeCell(1, 2)] = TableView::kCellPlaceholder;
  table.main.styles[MakeCell(1, 3)] = TableView::kCellIndented;
  MakeTable();
  mainGrid->SetListStrings({u"Pressure", u"Volume"});
  EXPECT_EQ(Add(0), S_OK);
  EXPECT_EQ(Pad().Dump(), u"1,0: Volume\n1,1: p\n1,2: x\n");
}

TEST_F(DataPadTest, WithoutADataPadNothingIsWritten) {
  MakeTable();
  Host().SetDataPadAvailable(false);
  EXPECT_EQ(Add(kTitles), S_FALSE);
  EXPECT_EQ(TableView::AddToDataPad(Source(kTitles), nullptr), S_FALSE);
  Host().SetDataPadAvailable(true);
  EXPECT_EQ(Pad().CellCount(), 0u);
}

TEST_F(DataPadTest, ShortMemoryRefusesTheBlockBeforeWritingAnything) {
  MakeTable();
  // 2 rows × 2 columns × 20 bytes = 80 bytes are asked for.
  sw::kernel::SetAvailableVirtualMemory(79);
  EXPECT_EQ(Add(kTitles), E_OUTOFMEMORY);
  EXPECT_EQ(Pad().SetCalls(), 0);
  sw::kernel::SetAvailableVirtualMemory(80);
  EXPECT_EQ(Add(kTitles), S_OK);
  // A failing memory status is ignored.
  sw::kernel::SetAvailableVirtualMemory(0);
  sw::kernel::FailNextMemoryStatus(1);
  EXPECT_EQ(Add(kTitles), S_OK);
}

TEST_F(DataPadTest, TheLastRowOfThePadEndsTheBlock) {
  MakeTable();
  // Rows 0 to 1,048,570 used: the block starts at 1,048,572 and has room for the titles and
  // three rows (the pad's last row is 1,048,575).
  Pad().FillRows(1048571);
  table.main.rows.push_back({u"r3", u"5", u"6"});
  table.main.rows.push_back({u"r4", u"7", u"8"});
  mainRenderer->RefreshColumns();
  EXPECT_EQ(Add(kTitles), S_FALSE);
  EXPECT_EQ(Pad().Text(1048572, 0), u"A");
  EXPECT_EQ(Pad().Text(1048575, 1), u"6");
  EXPECT_EQ(Pad().CellCount(), 8u);
}

TEST_F(DataPadTest, ACancelledBlockKeepsTheRowsWritten) {
  MakeTable();
  Host().CancelProgressAfter(1);
  EXPECT_EQ(Add(kTitles), S_FALSE);
  EXPECT_EQ(Pad().Dump(), u"1,0: A\n1,1: B\n2,0: 1\n2,1: 2\n3,0: 3\n3,1: 4\n");
  Host().CancelProgressAfter(0);
  Pad().Clear();
  EXPECT_EQ(Add(kTitles), S_FALSE);
  EXPECT_EQ(Pad().Dump(), u"1,0: A\n1,1: B\n2,0: 1\n2,1: 2\n");
}

}  // namespace
}  // namespace tableview_test
