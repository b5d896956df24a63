// The Hemodynamics Table over three hand-made loops (the second excluded) and over the analysed
// bundled recording: cell texts, the summary, the text and CSV exports, selections, the Format
// Column dialog, the Data Pad, the toolbar toggle, the options dialog, refresh, the host's
// questions, the layout and the pictures.
#include "views/hemodynamics_table_view.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "analysis/results_export.h"
#include "controls/balloon_check_box.h"
#include "controls/bmp_txt_button.h"
#include "document/cardyx_document.h"
#include "document/setting_ids.h"
#include "foundation/locale_info.h"
#include "hostclient/command_enabler.h"
#include "hostclient/kiv_guids.h"
#include "hostclient/runtime_ids.h"
#include "platform/base/utf.h"
#include "platform/owl/controls.h"
#include "platform/win/user/desktop.h"
#include "platform/win/user/modal_script.h"
#include "platform/win/user/shell.h"
#include "platform/win/user/ui_test.h"
#include "platform/win/user/window_dc.h"
#include "host/data_pad.h"
#include "tableview/grid_control.h"
#include "tableview/sig_fig_dialog.h"
#include "tableview/table_text.h"
#include "tableview/table_view.h"
#include "tableview/table_view_mgr.h"
#include "views/hemodynamics_table_data.h"
#include "views/table_options_dialog.h"
#include "views/tests/hand_results.h"
#include "views/tests/view_fixture.h"

// The file's own namespace: its helpers and using-directives stay out of the other test files
// compiled with it in one unity batch.
namespace hemodynamics_table_test {

namespace {

using namespace Cardyx;
using ViewTesting::HandResults;

// ---- cell formats -----------------------------------------------------------------------------

TEST(FormatTableValue, SignificantFiguresWholeNumbersAndBlanks) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    ColumnFormat format;
    double value;
    const char16_t* text;
  } cases[] = {
      {{4, 1}, 12.0, u"12.00"},
      {{2, 1}, 12.0, u"12"},  // "12." loses its separator
      {{4, 1}, 123456.0, u"1.235e+05"},
      {{4, 14}, 0.5, u"0.5000"},
      {{3, 1}, -0.00012345, u"-0.000123"},
      {{4, 1}, std::nan(""), u" "},
      {{4, 1}, inf, u" "},
      {{4, 0}, -inf, u" "},
      {{4, 0}, 2.5, u"3"},  // halves away from zero
      {{4, 0}, -2.5, u"-3"},
      {{4, 0}, 7.49, u"7"},
      {{4, 0}, 1e12, u"2147483647"},
      {{4, 0}, -1e12, u"-2147483648"},
      // A zero is written without a sign, also a negative one (a sample written "-0") and one
      // a whole number rounds to.
      {{4, 1}, -0.0, u"0.000"},
      {{2, 14}, -0.0, u"0.0"},
      {{4, 0}, -0.0, u"0"},
      {{4, 0}, -0.4, u"0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(FormatTableValue(c.format, c.value), Qor::String(c.text));
  }
}

// ---- fixture ----------------------------------------------------------------------------------

class HemoTableTest : public ViewTesting::ViewTest {
 protected:
  void SetUp() override {
    ViewTest::SetUp();
    InstallHemodynamicsTable();
    OpenDocument(UnitRecording());
    SetSetupChannels(0, 1);
    sw::shell::Reset();
    out_ = std::filesystem::temp_directory_path() /
           ("cardyx_hemo_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(out_);
  }
  void TearDown() override {
    for (CardyxHemodynamicsTableView* view : views_) delete view;
    views_.clear();
    host_->SetTopLevelDeliveryObserver(nullptr);
    std::error_code ec;
    std::filesystem::remove_all(out_, ec);
    ViewTest::TearDown();
  }

  // Three loops in one record: HR 60, 75, 90; SW 1234.56, 2000, 3000; PVA 5000, 6000, 7000;
  // Ves 40, 50, 60; the second loop excluded.
  void LoadThreeLoops() {
    hand_.customise = [](CardyxEvent& e, std::size_t i) {
      const double hr[] = {60, 75, 90}, ves[] = {40, 50, 60};
      e.hr = hr[i];
      e.ves = ves[i];
    };
    hand_.Load({{30, 1000, 1234.56, 80, 5000, 0},
                {35, 1100, 2000, 85, 6000, 0},
                {40, 1200, 3000, 90, 7000, 0}},
               {1});
  }
  std::shared_ptr<ModelBaseNoTpl> Table() { return doc_->GetModel(kModelHemoTable); }
  void ShowColumns(const IntSet& columns, bool summary = true) {
    SetTableColumnsSetting(*Table(), columns);
    SetSettingValue<SettingType::kBool>(*Table(), kSettingTableSummary, summary);
    Table()->Commit();
  }
  ComPtr<CardyxHemodynamicsTableViewData> Data() {
    ComPtr<CardyxHemodynamicsTableViewData> data;
    data.Attach(static_cast<CardyxHemodynamicsTableViewData*>(
        static_cast<ITableDataManager*>(doc_->GetTableViewData())));
    if (data) data->SetResultsModel(&hand_.model);
    return data;
  }
  std::u16string Cell(DWORD area, std::uint32_t row, std::uint32_t column) {
    Qor::String text;
    ComPtr<CardyxHemodynamicsTableViewData> data = Data();
    LONG count = 0;
    data->GetColumnCount(area, &count);
    data->GetCellText(area, TableView::MakeCell(row, column), &text);
    return std::u16string(text.View());
  }
  CardyxHemodynamicsTableView* Open(int width = 600, int height = 400) {
    Data();  // the hand-made loops
    auto* view = new CardyxHemodynamicsTableView(Parent(), nullptr, nullptr, HostDocument(), nullptr);
    view->Attr.Style |= WS_CHILD | WS_VISIBLE;
    view->Attr.W = width;
    view->Attr.H = height;
    EXPECT_TRUE(view->Create());
    sw::PumpUntilIdle();
    views_.push_back(view);
    return view;
  }
  static TVF_TableView* Window(CardyxHemodynamicsTableView* view) {
    return static_cast<TVF_TableViewMgr*>(view->Manager().Get())->TableWindow();
  }
  static TVF_Grid::GridRange MainSelection(CardyxHemodynamicsTableView* view) {
    return Window(view)->MainGrid()->Selection()->range;
  }
  // The scriptable messages 269 delivered at the top level, with their value.
  void RecordRowMessages() {
    std::vector<std::uint32_t>* log = &rowMessages_;
    host_->SetTopLevelDeliveryObserver([log](IMessage* message) {
      DWORD id = 0;
      message->GetId(&id);
      const BYTE* data = nullptr;
      DWORD size = 0;
      if (id != GetCardyxId(269) || FAILED(message->GetData(&data, &size)) || size < 8) return;
      std::uint32_t value = 0;
      std::memcpy(&value, data + 4, 4);
      log->push_back(value);
    });
  }
  static std::string ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  void SetDpi(UINT dpi) {
    HMONITOR primary = sw::Monitors()[0];
    sw::MonitorSpec spec = *sw::GetMonitorSpec(primary);
    spec.dpi_x = spec.dpi_y = dpi;
    sw::SetMonitorSpec(primary, spec);
  }

  HandResults hand_;
  std::filesystem::path out_;
  std::vector<CardyxHemodynamicsTableView*> views_;
  std::vector<std::uint32_t> rowMessages_;
};

// The three loops' text export with the summary, written by hand: "µ" is the byte 0xB5.
const char kThreeLoopsText[] =
    "\tSW (mmHg*\xB5L)\tHR (bpm)\r\n"
    "1\t1235\t60.00\r\n"
    "2\t \t \r\n"
    "3\t3000\t90.00\r\n"
    "\r\n"
    "\tSW (mmHg*\xB5L)\tHR (bpm)\r\n"
    "Avg\t2117\t75.00\r\n"
    "Min\t1235\t60.00\r\n"
    "Max\t3000\t90.00\r\n"
    "Count\t2\t2\r\n";

// ---- cells ------------------------------------------------------------------------------------

TEST_F(HemoTableTest, CellsShowLoopNumbersValuesBlanksAndTitles) {
  LoadThreeLoops();
  ShowColumns({0, 1, 6, 14, 26, 28});
  const DWORD main = TableView::kMainArea;
  LONG columns = 0, rows = 0, summaryRows = 0;
  Data()->GetColumnCount(main, &columns);
  Data()->GetStoredRowCount(main, &rows);
  Data()->GetStoredRowCount(TableView::kSummaryArea, &summaryRows);
  EXPECT_EQ(columns, 6);
  EXPECT_EQ(rows, 4);
  EXPECT_EQ(summaryRows, 5);
  EXPECT_EQ(Cell(main, 0, 0), u"");
  EXPECT_EQ(Cell(main, 0, 1), u"SW (mmHg*\u00B5L)");
  EXPECT_EQ(Cell(main, 0, 2), u"Ves (\u00B5L)");
  EXPECT_EQ(Cell(main, 0, 3), u"HR (bpm)");
  EXPECT_EQ(Cell(main, 0, 5), u"CE");  // no unit: the name alone
  const std::u16string expected[3][4] = {{u"1", u"1235", u"40.00", u"60.00"},
                                         {u"2", u" ", u" ", u" "},  // excluded
                                         {u"3", u"3000", u"60.00", u"90.00"}};
  for (std::uint32_t r = 1; r <= 3; ++r)
    for (std::uint32_t c = 0; c < 4; ++c) EXPECT_EQ(Cell(main, r, c), expected[r - 1][c]) << r << c;
  // Summary: labels, then the mean, minimum, maximum and count of the included loops.
  const DWORD summary = TableView::kSummaryArea;
  const std::u16string labels[] = {u"", u"Avg", u"Min", u"Max", u"Count"};
  for (std::uint32_t r = 0; r < 5; ++r) EXPECT_EQ(Cell(summary, r, 0), labels[r]);
  EXPECT_EQ(Cell(summary, 0, 3), u"HR (bpm)");
  const std::u16string hr[] = {u"75.00", u"60.00", u"90.00", u"2"};
  const std::u16string ves[] = {u"50.00", u"40.00", u"60.00", u"2"};
  const std::u16string pva[] = {u"6000", u"5000", u"7000", u"2"};
  for (std::uint32_t r = 1; r <= 4; ++r) {
    EXPECT_EQ(Cell(summary, r, 3), hr[r - 1]);
    EXPECT_EQ(Cell(summary, r, 2), ves[r - 1]);
    EXPECT_EQ(Cell(summary, r, 4), pva[r - 1]);
  }
  // Styles: data, title row, plus 0x20 in column 0.
  std::uint32_t style = 0;
  Data()->GetCellStyle(main, TableView::MakeCell(0, 0), &style);
  EXPECT_EQ(style, 0x1030u);
  Data()->GetCellStyle(main, TableView::MakeCell(2, 3), &style);
  EXPECT_EQ(style, 0x1000u);
  Qor::String name;
  Data()->GetTableName(main, &name);
  EXPECT_EQ(name, Qor::String(u"Hemodynamics Table"));
}

// A title is drawn whole or not at all, so each column of both grids is at least as wide as its
// title ("dP/dt max (mmHg/s)", "P@dV/dt max (mmHg)" are wider than the default column), at 96
// and 144 DPI: the title's box, a pixel inside the column's left edge, holds it.
TEST_F(HemoTableTest, EveryColumnHoldsItsTitle) {
  for (const UINT dpi : {96u, 144u}) {
    SCOPED_TRACE(dpi);
    ViewTesting::SetPrimaryDpi(dpi);
    LoadThreeLoops();
    IntSet all;
    for (int c = 0; c < 40; ++c) all.insert(c);
    ShowColumns(all);
    auto* view = Open(600, 400);
    int checked = 0;
    for (TVF_Grid::GridControl* grid : {static_cast<TVF_Grid::GridControl*>(Window(view)->MainGrid()),
                                        static_cast<TVF_Grid::GridControl*>(Window(view)->SummaryGrid())}) {
      ASSERT_NE(grid, nullptr);
      HDC dc = GetDC(grid->GetHandle());
      HGDIOBJ old = SelectObject(dc, grid->TitleFont());
      for (int i = 0; i < grid->Pane()->ColumnCount(); ++i) {
        const TVF_Grid::GridColumn* c = grid->Pane()->Column(i);
        if (c->hiddenKind || c->title.IsEmpty()) continue;
        SIZE size{0, 0};
        GetTextExtentPoint32W(dc, c->title.c_str(), static_cast<int>(c->title.Length()), &size);
        EXPECT_GE(c->width - 1, size.cx) << Utf16ToUtf8(std::u16string(c->title.View()));
        ++checked;
      }
      SelectObject(dc, old);
      ReleaseDC(grid->GetHandle(), dc);
    }
    EXPECT_GT(checked, 20);
  }
  ViewTesting::SetPrimaryDpi(96);
}

TEST_F(HemoTableTest, OnlineTheDerivedAndTangentSummariesAreEmpty) {
  LoadThreeLoops();
  ShowColumns({0, 6, 12, 14, 16, 26, 27, 28});
  const DWORD summary = TableView::kSummaryArea;
  // Columns: 1 Ves, 2 Pes, 3 HR, 4 Ea, 5 PVA, 6 PE, 7 CE.
  EXPECT_EQ(Cell(summary, 1, 5), u"6000");
  hand_.settings.SetBool(kModelSetup, kSettingOnlineMode, true);
  hand_.host.sampling = true;
  for (std::uint32_t c = 5; c <= 7; ++c) EXPECT_EQ(Cell(summary, 1, c), u"") << c;
  EXPECT_EQ(Cell(summary, 1, 1), u"50.00");  // without tangent points Ves still summarises
  EXPECT_EQ(Cell(summary, 1, 3), u"75.00");
  hand_.settings.SetInt(kModelLoopView, kSettingEspvrType, 3);
  hand_.settings.SetInt(kModelLoopView, kSettingEndSystolicPoints, 1);
  for (std::uint32_t c : {1u, 2u, 4u}) EXPECT_EQ(Cell(summary, 2, c), u"") << c;
  EXPECT_EQ(Cell(summary, 4, 3), u"2");
}

TEST_F(HemoTableTest, WithoutAnalysisOnlyTheTitleRow) {
  LONG rows = 0;
  ComPtr<CardyxHemodynamicsTableViewData> data;
  data.Attach(static_cast<CardyxHemodynamicsTableViewData*>(
      static_cast<ITableDataManager*>(doc_->GetTableViewData())));
  ASSERT_TRUE(data);
  data->GetStoredRowCount(TableView::kMainArea, &rows);
  EXPECT_EQ(rows, 1);
  Qor::String text(u"x");
  LONG columns = 0;
  data->GetColumnCount(TableView::kMainArea, &columns);
  data->GetCellText(TableView::kSummaryArea, TableView::MakeCell(1, 1), &text);
  EXPECT_EQ(text, Qor::String());
  // The document keeps one manager and one data object.
  IUnknown* again = doc_->GetTableViewData();
  EXPECT_EQ(again, static_cast<ITableDataManager*>(data.Get()));
  again->Release();
  IUnknown* first = doc_->GetTableViewManager();
  IUnknown* second = doc_->GetTableViewManager();
  EXPECT_NE(first, nullptr);
  EXPECT_EQ(first, second);
  first->Release();
  second->Release();
}

// ---- text export ------------------------------------------------------------------------------

TEST_F(HemoTableTest, TextExportMatchesTheHandWrittenFileAndReportsProgress) {
  LoadThreeLoops();
  ShowColumns({0, 1, 14});
  auto* view = Open();
  const std::filesystem::path path = out_ / "three.txt";
  ASSERT_EQ(view->WriteTextExport(Utf8ToUtf16(path.string()), true), S_OK);
  EXPECT_EQ(ReadBytes(path), std::string(kThreeLoopsText));
  ASSERT_FALSE(host_->Progresses().empty());
  const auto& progress = *host_->Progresses().back();
  EXPECT_EQ(progress.Title(), u"Exporting Table View");
  const std::vector<std::u16string> percents{u"11 %", u"22 %", u"33 %", u"44 %", u"55 %",
                                             u"66 %", u"77 %", u"88 %", u"100 %"};
  EXPECT_EQ(progress.Texts(), percents);
  // Every line has one TAB fewer than columns and ends with CR LF.
  std::istringstream lines(ReadBytes(path));
  std::string line;
  int count = 0;
  while (std::getline(lines, line)) {
    ++count;
    ASSERT_FALSE(line.empty());
    EXPECT_EQ(line.back(), '\r');
    if (line != "\r") {
      EXPECT_EQ(std::count(line.begin(), line.end(), '\t'), 2) << line;
    }
  }
  EXPECT_EQ(count, 10);
}

TEST_F(HemoTableTest, CancelledOrFailedTextExportLeavesNoFile) {
  LoadThreeLoops();
  ShowColumns({0, 1, 14});
  auto* view = Open();
  const std::filesystem::path path = out_ / "cancelled.txt";
  host_->CancelProgressAfter(2);  // after the second line
  EXPECT_EQ(view->WriteTextExport(Utf8ToUtf16(path.string()), true), S_FALSE);
  EXPECT_FALSE(std::filesystem::exists(path));
  host_->CancelProgressAfter(-1);
  // A folder that does not exist: a message box, no file.
  const std::filesystem::path bad = out_ / "missing" / "table.txt";
  sw::test::AnswerMessageBox(IDOK);
  EXPECT_NE(view->WriteTextExport(Utf8ToUtf16(bad.string()), false), S_OK);
  EXPECT_FALSE(std::filesystem::exists(bad));
  ASSERT_EQ(sw::test::MessageBoxLog().size(), 1u);
  EXPECT_EQ(sw::test::MessageBoxLog()[0].text,
            u"The table could not be written to " + Utf8ToUtf16(bad.string()) + u".");
}

// Through the Export button, a CSV and a text file to a folder that does not exist: the same
// message box for both, and no file.
TEST_F(HemoTableTest, ExportThatCannotBeWrittenIsReportedForCsvAndText) {
  LoadThreeLoops();
  ShowColumns({0, 1, 14});
  auto* view = Open();
  sw::shell::SetFolderPath(CSIDL_PERSONAL, Utf8ToUtf16(out_.string()));
  for (const char* name : {"table.csv", "table.txt"}) {
    SCOPED_TRACE(name);
    const std::size_t boxes = sw::test::MessageBoxLog().size();
    const std::filesystem::path bad = out_ / "missing" / name;
    sw::shell::AnswerSaveDialog(Utf8ToUtf16(bad.string()));
    sw::test::AnswerMessageBox(IDOK);
    view->OnExport();
    EXPECT_FALSE(std::filesystem::exists(bad.parent_path()));
    ASSERT_EQ(sw::test::MessageBoxLog().size(), boxes + 1);
    EXPECT_EQ(sw::test::MessageBoxLog().back().text,
              u"The table could not be written to " + Utf8ToUtf16(bad.string()) + u".");
  }
  EXPECT_TRUE(std::filesystem::is_empty(out_));
}

TEST_F(HemoTableTest, TextAboveLatinOneIsWrittenAsUtf8WithByteOrderMark) {
  LoadThreeLoops();
  ShowColumns({0, 14});
  auto* view = Open();
  const std::filesystem::path path = out_ / "wide.txt";
  // The unit text of HR is fixed; a loop-number column and HR give plain bytes...
  ASSERT_EQ(view->WriteTextExport(Utf8ToUtf16(path.string()), false), S_OK);
  EXPECT_EQ(ReadBytes(path).substr(0, 3), std::string("\tHR"));
  // ...and the one shared rule turns text above U+00FF into UTF-8 after EF BB BF.
  EXPECT_EQ(TableText::CsvBytes(u"\u03C4\t1"), std::string("\xEF\xBB\xBF\xCF\x84\t1"));
  EXPECT_EQ(TableText::CsvBytes(u"\u00B5"), std::string("\xB5"));
}

// ---- Export... --------------------------------------------------------------------------------

TEST_F(HemoTableTest, ExportAsksForAFileAndWritesCsvOrTextOfEveryRow) {
  LoadThreeLoops();
  ShowColumns({0, 1, 14});
  auto* view = Open();
  sw::shell::SetFolderPath(CSIDL_PERSONAL, Utf8ToUtf16(out_.string()));
  auto* manager = view->Manager().Get();
  for (const char* name : {"data.csv", "data.CSV"}) {
    SCOPED_TRACE(name);
    manager->SelectRows(TableView::kMainArea, 2, 3);  // one row selected
    const std::filesystem::path path = out_ / name;
    sw::shell::AnswerSaveDialog(Utf8ToUtf16(path.string()));
    view->OnExport();
    const std::string csv = ReadBytes(path);
    const std::string separator = Utf16ToUtf8(TableText::CsvSeparator(Qor::LocaleInfo::Instance()));
    for (const std::string& line : {"1" + separator + "1235" + separator + "60.00",
                                    "3" + separator + "3000" + separator + "90.00"})
      EXPECT_NE(csv.find(line), std::string::npos) << line << "\n" << csv;
    EXPECT_NE(csv.find("Avg"), std::string::npos);
    EXPECT_EQ(csv.find('\t'), std::string::npos);
    // The selection is back afterwards.
    EXPECT_EQ(MainSelection(view).rowBegin.index, 2);
    std::filesystem::remove(path);
  }
  const std::filesystem::path text = out_ / "data.txt";
  sw::shell::AnswerSaveDialog(Utf8ToUtf16(text.string()));
  view->OnExport();
  EXPECT_EQ(ReadBytes(text), std::string(kThreeLoopsText));
  ASSERT_EQ(sw::shell::SaveDialogLog().size(), 3u);
  const auto& dialog = sw::shell::SaveDialogLog()[0];
  EXPECT_EQ(dialog.title, u"Export Cardyx Table View Data");
  EXPECT_EQ(dialog.filter, (std::vector<std::u16string>{u"Cardyx Table View Text File (*.txt)",
                                                        u"*.txt", u"CSV (Comma delimited) (*.csv)",
                                                        u"*.csv"}));
  EXPECT_EQ(dialog.filter_index, 1u);
  EXPECT_EQ(dialog.default_ext, u"txt");
  EXPECT_EQ(dialog.initial_dir, Utf8ToUtf16(out_.string()));
  EXPECT_EQ(dialog.initial_file, u"");
  EXPECT_EQ(dialog.max_file, 256u);
  EXPECT_EQ(dialog.flags, static_cast<DWORD>(OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT));
  // Cancel writes nothing.
  sw::shell::AnswerSaveDialog(std::nullopt);
  view->OnExport();
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(out_),
                          std::filesystem::directory_iterator()),
            1);
}

// ---- selections and actions -------------------------------------------------------------------

TEST_F(HemoTableTest, OneMainRowReportsItsLoopAndNothingElseDoes) {
  LoadThreeLoops();
  ShowColumns({0, 1, 14});
  auto* view = Open();
  RecordRowMessages();
  auto* manager = view->Manager().Get();
  manager->SelectRows(TableView::kMainArea, 3, 4);  // row 3: loop index 2
  EXPECT_EQ(rowMessages_, std::vector<std::uint32_t>{2});
  manager->SelectRows(TableView::kMainArea, 1, 3);  // two rows
  manager->SelectRows(TableView::kSummaryArea, 2, 3);  // a summary row
  EXPECT_EQ(rowMessages_, std::vector<std::uint32_t>{2});
  // The summary selection cleared the main table's.
  EXPECT_FALSE(MainSelection(view).IsValid());
}

TEST_F(HemoTableTest, TitleClickFormatsOneColumnOrEveryColumn) {
  LoadThreeLoops();
  ShowColumns({0, 1, 14});
  auto* view = Open();
  const DWORD click = TableView::kMainArea | TableView::kAreaDoubleClick;
  std::u16string shown;
  sw::test::OnModal(TableView::SigFigDialog::kTemplateId, [&](HWND d) {
    char16_t text[16] = {};
    GetWindowTextW(GetDlgItem(d, TableView::SigFigDialog::kFiguresEditId), text, 16);
    shown = text;
    HWND edit = GetDlgItem(d, TableView::SigFigDialog::kFiguresEditId);
    SetFocus(edit);
    SendMessageW(edit, EM_SETSEL, 0, -1);
    ui::Type(edit, u"2");
    ui::Click(GetDlgItem(d, IDOK));
  });
  view->CellClicked(click, TableView::MakeCell(0, 1));  // SW's title
  EXPECT_EQ(shown, u"4");
  EXPECT_EQ(Cell(TableView::kMainArea, 1, 1), u"1.2e+03");
  EXPECT_EQ(Cell(TableView::kMainArea, 1, 2), u"60.00");  // HR keeps four
  sw::test::OnModal(TableView::SigFigDialog::kTemplateId, [&](HWND d) {
    HWND edit = GetDlgItem(d, TableView::SigFigDialog::kFiguresEditId);
    SetFocus(edit);
    SendMessageW(edit, EM_SETSEL, 0, -1);
    ui::Type(edit, u"3");
    ui::Click(GetDlgItem(d, TableView::SigFigDialog::kApplyToAllId));
    ui::Click(GetDlgItem(d, IDOK));
  });
  view->CellClicked(click, TableView::MakeCell(0, 2));
  EXPECT_EQ(Cell(TableView::kMainArea, 1, 1), u"1.23e+03");
  EXPECT_EQ(Cell(TableView::kMainArea, 1, 2), u"60.0");
  EXPECT_EQ(Cell(TableView::kMainArea, 1, 0), u"1");  // the loop number stays whole
  // A cancelled dialog, a data cell and the row-label column change nothing and open nothing.
  sw::test::OnModal(TableView::SigFigDialog::kTemplateId,
                    [](HWND d) { ui::Click(GetDlgItem(d, IDCANCEL)); });
  view->CellClicked(click, TableView::MakeCell(0, 1));
  view->CellClicked(click, TableView::MakeCell(1, 1));
  view->CellClicked(click, TableView::MakeCell(0, 0));
  EXPECT_EQ(sw::test::PendingScripts(), 0u);
  EXPECT_EQ(Cell(TableView::kMainArea, 1, 1), u"1.23e+03");
}

TEST_F(HemoTableTest, DataPadToggleAndHelp) {
  LoadThreeLoops();
  ShowColumns({0, 1, 14});
  auto* view = Open();
  SendMessageW(view->GetHandle(), WM_COMMAND, MAKEWPARAM(kTableDataPadButton, BN_CLICKED),
               reinterpret_cast<LPARAM>(view->Button(kTableDataPadButton)->GetHandle()));
  EXPECT_GT(host_->DataPad().CellCount(), 0u);
  // The whole table: titles in the pad's row 1, the loops from row 2, then the summary.
  EXPECT_EQ(host_->DataPad().Text(1, 2), u"HR (bpm)");
  EXPECT_EQ(host_->DataPad().Text(4, 0), u"3");
  EXPECT_EQ(host_->DataPad().Text(4, 2), u"90.00");
  EXPECT_EQ(host_->DataPad().Text(7, 0), u"Avg");
  EXPECT_EQ(host_->DataPad().Text(10, 1), u"2");
  EXPECT_FALSE(ReadBool(*Table(), kSettingTableOption57));
  view->ShowLatestRowToggled(TableView::kMainArea, VARIANT_TRUE);
  EXPECT_TRUE(ReadBool(*Table(), kSettingTableOption57));
  SendMessageW(view->GetHandle(), WM_COMMAND, MAKEWPARAM(kTableHelpButton, BN_CLICKED),
               reinterpret_cast<LPARAM>(view->HelpButton()->GetHandle()));
  EXPECT_EQ(host_->HelpTopics(), std::vector<std::u16string>{u"CardyxHelp::pv_hemodynamics_table"});
}

TEST_F(HemoTableTest, OptionsOkCommitsTheCopyAndCancelChangesNothing) {
  LoadThreeLoops();
  ShowColumns({0, 1, 14});
  auto* view = Open();
  sw::test::OnModal(TableViewOptionsDialog::kTemplateId,
                    [](HWND d) {
                      ui::Click(GetDlgItem(d, TableViewOptionsDialog::kUncheckAllButton));
                      ui::Click(GetDlgItem(d, IDCANCEL));
                    });
  view->OnOptions();
  EXPECT_EQ(*Table()->GetIntSetSetting(kSettingTableColumns), (IntSet{0, 1, 14}));
  sw::test::OnModal(TableViewOptionsDialog::kTemplateId, [](HWND d) {
    ui::Click(GetDlgItem(d, TableViewOptionsDialog::kUncheckAllButton));
    ui::Click(GetDlgItem(d, 1019));  // Ved
    ui::Click(GetDlgItem(d, TableViewOptionsDialog::kSummaryBox));
    ui::Click(GetDlgItem(d, IDOK));
  });
  view->OnOptions();
  EXPECT_EQ(*Table()->GetIntSetSetting(kSettingTableColumns), (IntSet{0, 7}));
  EXPECT_FALSE(GetTableSummaryShown(*Table()));
  EXPECT_FALSE(Window(view)->SummaryShown());  // refreshed with the new options
  LONG columns = 0;
  Data()->GetColumnCount(TableView::kMainArea, &columns);
  EXPECT_EQ(columns, 2);
}

// ---- refresh ----------------------------------------------------------------------------------

TEST_F(HemoTableTest, RefreshSelectsTheSelectedLoopsRow) {
  LoadThreeLoops();
  ShowColumns({0, 1, 14});
  auto* view = Open();
  RecordRowMessages();
  std::int32_t* selected = doc_->GetModel(kModelSetup)->GetIntSetting(kSettingSelectedLoop);
  *selected = 2;
  view->Refresh(0x04);
  EXPECT_EQ(MainSelection(view).rowBegin.index, 3);
  EXPECT_EQ(MainSelection(view).rowEnd.index, 4);
  EXPECT_TRUE(rowMessages_.empty());  // a refresh reports nothing
  *selected = -1;
  view->Refresh(0x04);
  EXPECT_FALSE(MainSelection(view).IsValid());
  *selected = 1;
  view->Refresh(0x08);  // no selection flag: nothing selected
  EXPECT_FALSE(MainSelection(view).IsValid());
  // An index of no loop (a stored value past the three, the largest and smallest an index can
  // hold) selects nothing, and its row is computed where it cannot overflow.
  for (const std::int32_t index : {3, 4, std::numeric_limits<std::int32_t>::max(),
                                   std::numeric_limits<std::int32_t>::max() - 1,
                                   std::numeric_limits<std::int32_t>::min(), -2}) {
    SCOPED_TRACE(index);
    *selected = 2;
    view->Refresh(0x04);
    ASSERT_TRUE(MainSelection(view).IsValid());
    *selected = index;
    view->Refresh(0x04);
    EXPECT_FALSE(MainSelection(view).IsValid());
  }
  EXPECT_TRUE(rowMessages_.empty());
}

TEST_F(HemoTableTest, AnEmptyTableSelectsNoLoopWhateverTheIndex) {
  auto* view = Open();
  std::int32_t* selected = doc_->GetModel(kModelSetup)->GetIntSetting(kSettingSelectedLoop);
  for (const std::int32_t index : {0, 1, std::numeric_limits<std::int32_t>::max(),
                                   std::numeric_limits<std::int32_t>::max() - 1}) {
    SCOPED_TRACE(index);
    *selected = index;
    view->Refresh(0x04);
    EXPECT_FALSE(MainSelection(view).IsValid());
    EXPECT_EQ(Window(view)->MainGrid()->Pane()->firstRow, 0);
  }
}

TEST_F(HemoTableTest, OnlineTheTableFollowsItsEndUnlessShowLatestIsOn) {
  std::vector<ViewTesting::HandLoop> loops(80, {30, 1000, 1500, 80, 5000, 0});
  hand_.Load(loops);
  ShowColumns({0, 1, 14});
  auto* view = Open(600, 300);
  TVF_Grid::GridControl* grid = Window(view)->MainGrid();
  EXPECT_EQ(grid->Pane()->RowAt(0), 0);
  hand_.settings.SetBool(kModelSetup, kSettingOnlineMode, true);
  hand_.host.sampling = true;
  view->Refresh(0x08);
  EXPECT_GT(grid->Pane()->RowAt(0), 40);
  SetSettingValue<SettingType::kBool>(*Table(), kSettingTableOption57, true);
  Table()->Commit();
  grid->ScrollToRow({grid->fixedRows, grid->fixedRows});
  view->Refresh(0x08);
  EXPECT_EQ(grid->Pane()->RowAt(0), 0);  // the toggle's own follow is the table window's
}

// ---- host questions, layout ---------------------------------------------------------------------

TEST_F(HemoTableTest, HostQuestionsCommandTextsAndButtonPlacesAtTwoDpis) {
  LoadThreeLoops();
  ShowColumns({0, 1, 14});
  for (UINT dpi : {96u, 144u}) {
    SCOPED_TRACE(dpi);
    SetDpi(dpi);
    auto* view = Open(600, 400);
    const double s = dpi / 96.0;
    const int bh = static_cast<int>(23 * s), top = 400 - bh - static_cast<int>(8 * s);
    const int bw = static_cast<int>(75 * s), gap = static_cast<int>(6 * s);
    const int help = static_cast<int>(30 * s);
    struct Place {
      HWND window;
      int x, w;
    } places[] = {{view->HelpButton()->GetHandle(), 8, help},
                  {view->Button(kTableExportButton)->GetHandle(), 8 + help + gap, bw},
                  {view->Button(kTableOptionsButton)->GetHandle(), 8 + help + bw + 2 * gap, bw},
                  {view->Button(kTableDataPadButton)->GetHandle(), 8 + help + 2 * bw + 3 * gap,
                   static_cast<int>(1.5 * bw)}};
    for (const Place& p : places) {
      RECT r{};
      GetWindowRect(p.window, &r);
      MapWindowPoints(nullptr, view->GetHandle(), reinterpret_cast<POINT*>(&r), 2);
      EXPECT_EQ(r.left, p.x);
      EXPECT_EQ(r.right - r.left, p.w);
      EXPECT_EQ(r.top, top);
      EXPECT_EQ(r.bottom - r.top, bh);
    }
    if (dpi == 96) {
      EXPECT_EQ(places[1].x, 8 + 30 + 6);
      EXPECT_EQ(places[3].w, 112);
    }
    // The table fills the client area above the buttons.
    RECT table{};
    GetWindowRect(Window(view)->GetHandle(), &table);
    EXPECT_EQ(table.bottom - table.top, 400 - (bh + static_cast<int>(8 * s) + 8));
    SIZE size{0, 0};
    static_cast<IObserver*>(view->Proxy())
        ->OnEvent(nullptr, 0x80080002u, 0, reinterpret_cast<LONG_PTR>(&size));
    EXPECT_EQ(size.cx, 750);
    EXPECT_EQ(size.cy, 400);
    auto* enabler = new Kiv::CommandEnabler;
    EXPECT_EQ(view->UpdateCommand(0x80170008u, enabler), 0);
    EXPECT_TRUE(enabler->IsEnabled());  // the table has rows
    enabler->Release();
    EXPECT_EQ(view->GetCopyCommandText(), Qor::String(u"Copy Cardyx Hemodynamics Table"));
    EXPECT_EQ(view->GetPrintCommandText(), Qor::String(u"Print Cardyx Hemodynamics Table"));
    // A size of 0 x 0 keeps the same default column width (the user's layout stays).
    const LONG width = static_cast<TVF_TableViewMgr*>(view->Manager().Get())->DefaultColumnWidth();
    EXPECT_EQ(width, static_cast<LONG>(100 * s));
    SendMessageW(view->GetHandle(), WM_SIZE, 0, MAKELPARAM(0, 0));
    EXPECT_EQ(static_cast<TVF_TableViewMgr*>(view->Manager().Get())->DefaultColumnWidth(), width);
    delete view;
    views_.pop_back();
  }
}

TEST_F(HemoTableTest, SelectAllSelectsBothTablesWithoutReports) {
  LoadThreeLoops();
  ShowColumns({0, 1, 14});
  auto* view = Open();
  RecordRowMessages();
  EXPECT_EQ(view->OnSelectAll(), 1);
  EXPECT_EQ(MainSelection(view).rowBegin.index, 1);
  EXPECT_EQ(MainSelection(view).rowEnd.index, 4);
  EXPECT_TRUE(Window(view)->SummaryGrid()->Selection()->range.IsValid());
  EXPECT_TRUE(rowMessages_.empty());
}

// A user's click in each grid, in each order: the click's own selection stays (with its row
// report from the main table), the other grid's is cleared, and nothing else is reported. A row
// click reports its selection at the button's press and again at its release, so a main row may
// be reported twice, always as its own loop.
TEST_F(HemoTableTest, ClicksInEitherGridKeepTheirRowAndClearOnlyTheOther) {
  LoadThreeLoops();
  ShowColumns({0, 1, 14});
  auto* view = Open();
  RecordRowMessages();
  TVF_Grid::EventGridControl* main = Window(view)->MainGrid();
  TVF_Grid::EventGridControl* summary = Window(view)->SummaryGrid();
  // A plain left click on the middle of a pane row's first data cell, as the mouse sends it (pane
  // row i shows table row i + 1: the title row is the grid's header).
  auto click = [](TVF_Grid::EventGridControl* grid, int paneRow) {
    RECT cell{};
    ASSERT_TRUE(grid->Pane()->CellRect(paneRow, 1, &cell));
    const LPARAM at = MAKELPARAM((cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2);
    ::SendMessageW(grid->Pane()->HWindow, WM_LBUTTONDOWN, MK_LBUTTON, at);
    ::SendMessageW(grid->Pane()->HWindow, WM_LBUTTONUP, 0, at);
    sw::PumpUntilIdle();
  };
  auto selectedRows = [](TVF_Grid::EventGridControl* grid) {
    const TVF_Grid::GridRange& range = grid->Selection()->range;
    return range.IsValid() ? std::pair{range.rowBegin.index, range.rowEnd.index}
                           : std::pair{-1, -1};
  };
  // The loops the row messages named since the last call, each once.
  auto reported = [this] {
    std::vector<std::uint32_t> loops = rowMessages_;
    loops.erase(std::unique(loops.begin(), loops.end()), loops.end());
    rowMessages_.clear();
    return loops;
  };
  const std::pair<int, int> none{-1, -1};

  // Main, then summary: the summary row stays selected, the main one goes.
  click(main, 1);  // table row 2: loop index 1
  EXPECT_EQ(selectedRows(main), (std::pair{2, 3}));
  EXPECT_EQ(reported(), std::vector<std::uint32_t>{1});
  click(summary, 1);  // "Min"
  EXPECT_EQ(selectedRows(summary), (std::pair{2, 3}));
  EXPECT_EQ(selectedRows(main), none);
  EXPECT_TRUE(reported().empty());

  // Summary, then main: the main row stays selected and reports its loop.
  click(main, 2);  // table row 3: loop index 2
  EXPECT_EQ(selectedRows(summary), none);
  EXPECT_EQ(selectedRows(main), (std::pair{3, 4}));
  EXPECT_EQ(reported(), std::vector<std::uint32_t>{2});

  // The same row twice in a row, in each grid: each click keeps its own selection.
  click(summary, 0);
  click(summary, 0);
  EXPECT_EQ(selectedRows(summary), (std::pair{1, 2}));
  EXPECT_EQ(selectedRows(main), none);
  click(main, 0);
  click(main, 0);
  EXPECT_EQ(selectedRows(main), (std::pair{1, 2}));
  EXPECT_EQ(selectedRows(summary), none);
  EXPECT_EQ(reported(), std::vector<std::uint32_t>{0});
}

// ---- the bundled recording --------------------------------------------------------------------

class HemoTableBundledTest : public HemoTableTest {
 protected:
  // The x of the grid pane's left edge and of every grid line that crosses the middle of the
  // grid's first data row, in the view's picture, left of the narrower pane's right edge.
  static std::vector<int> ColumnEdges(const gdi::Surface& picture, HWND view,
                                      TVF_Grid::EventGridControl* grid) {
    RECT pane{0, 0, 0, 0};
    ::GetWindowRect(grid->Pane()->HWindow, &pane);
    ::MapWindowPoints(nullptr, view, reinterpret_cast<POINT*>(&pane), 2);
    // A grid line runs the row's whole height; an anti-aliased glyph's pixel of the same colour
    // does not reach the row's top and bottom.
    const int rowHeight = grid->Pane()->rowHeight;
    const int rows[] = {static_cast<int>(pane.top) + 1, static_cast<int>(pane.top) + rowHeight / 2,
                        static_cast<int>(pane.top) + rowHeight - 2};
    const COLORREF line = GetSysColor(COLOR_3DLIGHT);
    std::vector<int> edges{static_cast<int>(pane.left)};
    const int right = std::min<int>(pane.right, picture.width - 40);
    for (int x = pane.left; x < right; ++x) {
      bool full = true;
      for (int y : rows) full = full && picture.ColorAt(x, y) == line;
      if (full) edges.push_back(x);
    }
    return edges;
  }
};

TEST_F(HemoTableBundledTest, EveryLoopOfTheLoopTableIsARowWithItsHeartRate) {
  AnalyseBundledRecording();
  RelationPointCounts counts;
  std::int32_t loops = 0;
  const std::string table = BuildLoopTable(doc_->Results(), counts, loops);
  ASSERT_GT(loops, 10);
  ShowColumns({0, 14});
  ComPtr<CardyxHemodynamicsTableViewData> data;
  data.Attach(static_cast<CardyxHemodynamicsTableViewData*>(
      static_cast<ITableDataManager*>(doc_->GetTableViewData())));
  LONG columns = 0, rows = 0;
  data->GetColumnCount(TableView::kMainArea, &columns);
  data->GetStoredRowCount(TableView::kMainArea, &rows);
  ASSERT_EQ(rows, loops + 1);
  // loops.tsv: Record, Loop, First sample, Status, then the parameters (HR the 14th).
  std::istringstream lines(table);
  std::string line;
  std::getline(lines, line);  // header
  std::uint32_t row = 0;
  while (std::getline(lines, line)) {
    ++row;
    std::vector<std::string> fields;
    std::stringstream split(line);
    std::string field;
    while (std::getline(split, field, '\t')) fields.push_back(field);
    ASSERT_GT(fields.size(), 17u);
    Qor::String text;
    data->GetCellText(TableView::kMainArea, TableView::MakeCell(row, 1), &text);
    if (fields[3] != "0") {
      EXPECT_EQ(text, Qor::String(u" "));
      continue;
    }
    const double expected = std::stod(fields[3 + 14]);
    const double shown = std::stod(Utf16ToUtf8(text.View()));
    EXPECT_NEAR(shown, expected, std::abs(expected) * 5e-4) << row;
  }
  EXPECT_EQ(static_cast<LONG>(row), loops);
}

TEST_F(HemoTableBundledTest, PicturesWithTheSummaryAtTwoDpis) {
  AnalyseBundledRecording();
  ShowColumns({0, 1, 3, 6, 7, 12, 13, 14, 15, 16});
  for (UINT dpi : {96u, 144u}) {
    SetDpi(dpi);
    auto* view = new CardyxHemodynamicsTableView(Parent(), nullptr, nullptr, HostDocument(), nullptr);
    view->Attr.Style |= WS_CHILD | WS_VISIBLE;
    view->Attr.W = 750;
    view->Attr.H = 400;
    ASSERT_TRUE(view->Create());
    views_.push_back(view);
    sw::PumpUntilIdle();
    ASSERT_TRUE(Window(view)->SummaryShown());
    const gdi::Surface picture = sw::RenderWindow(view->GetHandle());
    // The button strip is the face colour left of the Help button.
    EXPECT_EQ(picture.ColorAt(3, picture.height - 20), GetSysColor(COLOR_BTNFACE));
    // The summary's means stand under their columns: along the first data row of each grid, the
    // grid lines (and the pane's left edge after the row labels) are at the same x.
    TVF_TableView* window = Window(view);
    const std::vector<int> mainEdges = ColumnEdges(picture, view->GetHandle(), window->MainGrid());
    const std::vector<int> summaryEdges =
        ColumnEdges(picture, view->GetHandle(), window->SummaryGrid());
    ASSERT_GE(mainEdges.size(), 5u);
    EXPECT_EQ(mainEdges, summaryEdges);
    EXPECT_EQ(window->MainGrid()->RowLabelWidth(), window->SummaryGrid()->RowLabelWidth());
    WritePicture(view->GetHandle(), "hemodynamics_table_" + std::to_string(dpi));
    delete view;
    views_.pop_back();
  }
}


// Over a table of sizes from render's smallest (100 px) to the default, at 96 and 144 DPI, with
// the summary chosen: the loop grid shows a whole row at least; a grid with rows or columns out
// of view shows the scroll bar that reaches them, whole: inside the view and its grid, as thick
// as the screen's bars and at least as long as it is thick, its two arrows drawn (read from the
// picture); the summary is shown with a row at least, or not at all. Where the table and the
// button row do not both fit, the buttons give way to the table.
TEST_F(HemoTableBundledTest, HiddenRowsAndColumnsKeepAWholeScrollBarAtEverySize) {
  AnalyseBundledRecording();
  ShowColumns({0, 1, 3, 6, 7, 12, 13, 14, 15, 16});
  const int widths[] = {100, 140, 200, 300, 400, 750};
  const int heights[] = {100, 115, 130, 160, 200, 230, 260, 400};
  for (UINT dpi : {96u, 144u}) {
    SetDpi(dpi);
    const int thickness = 17;  // the screen's scroll bars, at every DPI
    int buttonsLeftOut = 0, summaries = 0;
    for (const int w : widths) {
      for (const int h : heights) {
        const std::string where =
            std::to_string(w) + "x" + std::to_string(h) + " at " + std::to_string(dpi) + " DPI";
        SCOPED_TRACE(where);
        auto* view =
            new CardyxHemodynamicsTableView(Parent(), nullptr, nullptr, HostDocument(), nullptr);
        view->Attr.Style |= WS_CHILD | WS_VISIBLE;
        view->Attr.W = w;
        view->Attr.H = h;
        ASSERT_TRUE(view->Create());
        views_.push_back(view);
        sw::PumpUntilIdle();
        const HWND hv = view->GetHandle();
        const gdi::Surface picture = sw::RenderWindow(hv);
        TVF_TableView* window = Window(view);
        const auto rectIn = [hv](HWND child) {
          RECT r{0, 0, 0, 0};
          ::GetWindowRect(child, &r);
          ::MapWindowPoints(nullptr, hv, reinterpret_cast<POINT*>(&r), 2);
          return r;
        };
        const auto inside = [](const RECT& r, const RECT& outer) {
          return r.left >= outer.left && r.top >= outer.top && r.right <= outer.right &&
                 r.bottom <= outer.bottom;
        };
        // A bar shown whole, with its arrows drawn at its ends.
        const auto wholeBar = [&](TVF_Grid::EventGridControl* grid, owl::TScrollBar* bar,
                                  bool vertical, const char* what) {
          if (!::IsWindowVisible(bar->HWindow)) {
            ADD_FAILURE() << what << " is not shown";
            return;
          }
          const RECT r = rectIn(bar->HWindow);
          const LONG across = vertical ? r.right - r.left : r.bottom - r.top;
          const LONG along = vertical ? r.bottom - r.top : r.right - r.left;
          EXPECT_GE(across, thickness) << what;
          EXPECT_GE(along, across) << what;
          EXPECT_TRUE(inside(r, rectIn(grid->HWindow))) << what;
          EXPECT_TRUE(inside(r, RECT{0, 0, w, h})) << what;
          const LONG arrow = std::min(across, along / 2);
          const COLORREF glyph = GetSysColor(COLOR_BTNTEXT), grey = GetSysColor(COLOR_GRAYTEXT);
          for (const bool first : {true, false}) {
            const RECT a = vertical ? RECT{r.left, first ? r.top : r.bottom - arrow, r.right,
                                           first ? r.top + arrow : r.bottom}
                                    : RECT{first ? r.left : r.right - arrow, r.top,
                                           first ? r.left + arrow : r.right, r.bottom};
            bool drawn = false;
            for (LONG y = std::max<LONG>(a.top, 0); y < std::min<LONG>(a.bottom, h) && !drawn; ++y)
              for (LONG x = std::max<LONG>(a.left, 0); x < std::min<LONG>(a.right, w); ++x) {
                const COLORREF c = picture.ColorAt(x, y);
                if (c == glyph || c == grey) drawn = true;
              }
            EXPECT_TRUE(drawn) << what << (first ? ": first" : ": last") << " arrow not drawn";
          }
        };
        TVF_Grid::EventGridControl* main = window->MainGrid();
        TVF_Grid::EventGridControl* summary = window->SummaryGrid();
        const auto rowsHidden = [](TVF_Grid::EventGridControl* grid) {
          TVF_Grid::GridPane* pane = grid->Pane();
          return pane->firstRow > 0 || pane->ClientHeight() < pane->rowHeight * pane->rowCount;
        };
        const auto columnsHidden = [](TVF_Grid::EventGridControl* grid) {
          TVF_Grid::GridPane* pane = grid->Pane();
          return pane->firstColumn > 0 || pane->ClientWidth() < pane->ColumnsTotalWidth();
        };
        ASSERT_TRUE(::IsWindowVisible(main->HWindow));
        EXPECT_GE(main->Pane()->ClientHeight(), main->Pane()->rowHeight) << "no whole loop row";
        if (rowsHidden(main)) wholeBar(main, main->VScrollBar(), true, "the loop rows' bar");
        const bool summaryShown = ::IsWindowVisible(summary->HWindow) &&
                                  rectIn(summary->HWindow).bottom > rectIn(summary->HWindow).top;
        if (summaryShown) {
          ++summaries;
          EXPECT_GE(summary->Pane()->ClientHeight(), summary->Pane()->rowHeight)
              << "a summary without a whole row";
          if (rowsHidden(summary))
            wholeBar(summary, summary->VScrollBar(), true, "the summary rows' bar");
        }
        // The columns' bar runs under the cells, from the row labels to the vertical bar: where
        // that is shorter than the bar is thick (a view about as narrow as the row labels) no
        // bar is drawn rather than a squashed one.
        TVF_Grid::EventGridControl* carrier = summaryShown ? summary : main;
        if (columnsHidden(main) && carrier->Pane()->ClientWidth() >= thickness) {
          wholeBar(carrier, carrier->HScrollBar(), false, "the columns' bar");
        }
        if (carrier->Pane()->ClientWidth() < thickness) {
          EXPECT_FALSE(::IsWindowVisible(carrier->HScrollBar()->HWindow)) << "a squashed bar";
        }
        // The Help button, at the row's left, stands in every view wide enough for it.
        const HWND helpButton = ::GetDlgItem(hv, kTableHelpButton);
        if (!::IsWindowVisible(helpButton)) {
          ++buttonsLeftOut;
        } else {
          // The buttons stand below the table.
          EXPECT_GE(rectIn(helpButton).top, rectIn(window->HWindow).bottom);
        }
        if ((w == 100 || w == 300) && h == 100)
          WritePicture(hv, "hemodynamics_table_" + std::to_string(w) + "x" + std::to_string(h) +
                               "_" + std::to_string(dpi));
        delete view;
        views_.pop_back();
      }
    }
    // The buttons give way only at the lowest sizes, the summary is shown at most.
    EXPECT_LE(buttonsLeftOut, std::size(widths) * 2) << dpi;
    EXPECT_GT(summaries, std::size(widths) * std::size(heights) / 2) << dpi;
  }
}

}  // namespace

}  // namespace hemodynamics_table_test
