// The cuvette calibration: the well table's data over model 5, and the view driven by synthetic
// messages over a small two-record recording whose volume channel records siemens and shows
// millisiemens: the fitted line and Apply, the table copy, readings taken from the host
// selection, typing and clearing cells, the applied line's edits, workflow mode, the error
// marker, the copy-choice dialog, help topics and pictures.
#include "views/cuvette_cal_view.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <string>
#include <vector>

#include "controls/error_provider.h"
#include "document/calibrators.h"
#include "document/message_handlers.h"
#include "document/model_base.h"
#include "document/model_events.h"
#include "document/setting_ids.h"
#include "document/setting_values.h"
#include "foundation/special_numbers.h"
#include "graph/xyc_plotter.h"
#include "host/data_pad.h"
#include "host/host_documents.h"
#include "host/host_view_area.h"
#include "host/host_views.h"
#include "hostclient/channel_calc_helpers.h"
#include "hostclient/kiv_interfaces.h"
#include "hostclient/ui/doc_view.h"
#include "hostclient/ui/doc_view_class.h"
#include "platform/base/utf.h"
#include "platform/com/hglobal.h"
#include "platform/owl/controls.h"
#include "platform/win/user/clipboard.h"
#include "platform/win/user/desktop.h"
#include "platform/win/user/modal_script.h"
#include "platform/win/user/text_fit.h"
#include "platform/win/user/ui_test.h"
#include "platform/win/user/window_dc.h"
#include "tableview/table_view.h"
#include "tableview/table_view_mgr.h"
#include "views/copy_choice_dialog.h"
#include "views/cuvette_cal_table_data.h"
#include "views/loop_view.h"
#include "views/saline_cal_view.h"
#include "views/tests/view_fixture.h"
#include "views/view_pictures.h"

// The file's own namespace: its helpers and using-directives stay out of the other test files
// compiled with it in one unity batch.
namespace cuvette_cal_view_test {

namespace {

using namespace Cardyx;
using TableView::MakeCell;

constexpr double kMicro = 1e-6, kMilli = 1e-3;

std::u16string Text(HWND window) {
  const int n = GetWindowTextLengthW(window);
  std::u16string s(static_cast<std::size_t>(n) + 1, u'\0');
  GetWindowTextW(window, s.data(), n + 1);
  s.resize(static_cast<std::size_t>(n));
  return s;
}

// Counts the model-changed events (commits that changed something) of the models it observes.
class CommitCounter : public IObserver {
 public:
  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    if (iid != IID_IUnknown && iid != IID_IObserver) return E_NOINTERFACE;
    *out = static_cast<IObserver*>(this);
    return S_OK;
  }
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  LONG Register(ISubject* subject) override {
    subject->Attach(this);
    return 0;
  }
  LONG OnEvent(IUnknown*, DWORD eventId, DWORD, LONG_PTR) override {
    if (eventId == GetModelChangedEventId()) ++commits;
    return 0;
  }
  int commits = 0;
};

// Two records of 1000 samples at 1 kHz: pressure, and a volume channel recording siemens. Record
// 0's volume channel is 4 mS in samples 100 to 299 and 9 mS elsewhere; record 1's is 7 mS.
std::unique_ptr<HostDoc::DataDocument> CuvetteRecording() {
  auto recording = std::make_unique<HostDoc::DataDocument>(0.001);
  recording->AddChannel(u"Pressure", u"mmHg");
  recording->AddChannel(u"Volume", u"S");
  std::vector<float> first(1000, 0.009f);
  for (int i = 100; i < 300; ++i) first[static_cast<std::size_t>(i)] = 0.004f;
  const int r0 = recording->AddRecord();
  recording->SetSamples(r0, 0, std::vector<float>(1000, 10.0f));
  recording->SetSamples(r0, 1, first);
  const int r1 = recording->AddRecord();
  recording->SetSamples(r1, 0, std::vector<float>(1000, 10.0f));
  recording->SetSamples(r1, 1, std::vector<float>(1000, 0.007f));
  return recording;
}

class CuvetteTest : public ViewTesting::ViewTest {
 protected:
  void SetUp() override {
    ViewTest::SetUp();
    OpenDocument(CuvetteRecording(), true);
    // The volume channel shows millisiemens (prefix code 7) of its base unit.
    data_->SetUnitsConversion(1, 0x7FFFFFFE, 1.0, 0.0, {u"S", 7});
    SetSetupChannels(0, 1);
    SetSettingValue<SettingType::kBool>(Model(kModelSetup), kSettingGuidedWorkflow, false);
    Model(kModelSetup).Commit();
    counter_.Register(&Model(kModelCuvetteCalib));
  }
  ModelBaseNoTpl& Model(int id) { return *doc_->GetModel(id); }
  ModelBaseNoTpl& Cuvette() { return Model(kModelCuvetteCalib); }
  // Known volumes in µL and readings[sample][volume] in mS (NaN: empty), committed.
  void SetTable(const std::vector<double>& volumes,
                const std::vector<std::vector<double>>& readings) {
    DoubleVector v;
    for (double x : volumes) v.push_back(std::isnan(x) ? EmptyNumber() : x * kMicro);
    ValueMatrix m;
    for (std::size_t k = 0; k < readings.size(); ++k)
      for (std::size_t j = 0; j < readings[k].size(); ++j)
        m.SetCell(static_cast<std::int32_t>(k), static_cast<std::int32_t>(j),
                  std::isnan(readings[k][j]) ? EmptyNumber() : readings[k][j] * kMilli);
    SetCuvetteKnownVolumesSetting(Cuvette(), v);
    SetCuvetteConductanceMatrixSetting(Cuvette(), m);
    Cuvette().Commit();
  }
  const DoubleVector& Volumes() { return *Cuvette().GetDoubleVectorSetting(kSettingCuvetteKnownVolumes); }
  const ValueMatrix& Readings() { return *Cuvette().GetMatrixSetting(kSettingCuvetteReadings); }
  CuvetteView* Open(int width = 760, int height = 460) {
    auto* view = new CuvetteView(Parent(), nullptr, nullptr, HostDocument(), nullptr);
    view->Attr.Style |= WS_CHILD | WS_VISIBLE;
    view->Attr.W = width;
    view->Attr.H = height;
    EXPECT_TRUE(view->Create());
    sw::PumpUntilIdle();
    return view;
  }
  HWND Child(CuvetteView* view, int id) { return GetDlgItem(view->GetHandle(), id); }
  void Click(CuvetteView* view, int id) {
    SendMessageW(view->GetHandle(), WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                 reinterpret_cast<LPARAM>(Child(view, id)));
    sw::PumpUntilIdle();
  }
  std::u16string Cell(CuvetteView* view, std::uint32_t row, std::uint32_t column) {
    Qor::String text;
    view->Data()->GetCellText(TableView::kMainArea, MakeCell(row, column), &text);
    return std::u16string(text.View());
  }
  void Select(CuvetteView* view, std::int32_t row, std::int32_t column) {
    const TableView::SelectedColumnRows range{column, row, row + 1};
    view->SelectionChanged(TableView::kMainArea, &range, 1);
  }
  void SetWorkflowMode(std::int32_t kind) {
    ModelBaseNoTpl& setup = Model(kModelSetup);
    SetSettingValue<SettingType::kBool>(setup, kSettingGuidedWorkflow, true);
    SetSettingValue<SettingType::kInt>(setup, kSettingWorkflowKind, kind);
    setup.Commit();
  }
  // Empties the edit (no notification) and types the text into it as the user would.
  void TypeInto(HWND edit, std::u16string_view text) {
    SetWindowTextW(edit, u"");
    SetFocus(edit);
    ui::Type(edit, text);
    sw::PumpUntilIdle();
  }
  const sw::test::MessageBoxRecord& LastBox() { return sw::test::MessageBoxLog().back(); }

  CommitCounter counter_;
};

// ---- the table's data ---------------------------------------------------------------------------

TEST_F(CuvetteTest, EmptyCalibrationTableTextsStylesAndMenus) {
  auto* data = new CuvetteCalibData(*doc_, doc_->GetModel(kModelCuvetteCalib),
                                    PrefixedUnit(u"S", u'm'));
  EXPECT_EQ(data->RowCount(), 2);
  EXPECT_EQ(data->ColumnCount(), 3);
  struct Expect {
    std::uint32_t row, column;
    const char16_t* text;
    std::uint32_t style;
  };
  for (const Expect& e : {Expect{0, 0, u"", 32}, Expect{0, 1, u"Known vol. (\u00B5L)", 17},
                          Expect{0, 2, u"Conductance 1 (mS)", 17}, Expect{1, 0, u"1", 32},
                          Expect{1, 1, u"", 1027}, Expect{1, 2, u"", 1029}}) {
    Qor::String text;
    std::uint32_t style = 0;
    EXPECT_EQ(data->GetCellText(0, MakeCell(e.row, e.column), &text), S_OK);
    EXPECT_EQ(data->GetCellStyle(0, MakeCell(e.row, e.column), &style), S_OK);
    EXPECT_EQ(std::u16string(text.View()), e.text) << e.row << "," << e.column;
    EXPECT_EQ(style, e.style) << e.row << "," << e.column;
  }
  Qor::String text;
  std::uint32_t style = 0;
  for (auto cell : {MakeCell(2, 0), MakeCell(0, 3), MakeCell(0xFFFFFFFFu, 0)}) {
    EXPECT_EQ(data->GetCellText(0, cell, &text), E_FAIL);
    EXPECT_EQ(data->GetCellStyle(0, cell, &style), E_FAIL);
    EXPECT_EQ(style, 1u);
  }
  // Row-label menus: none on the title row, only "Insert Row" on the empty last row.
  IListGenerator* lists = data->ListGenerator();
  LONG count = -1;
  lists->GetListItemCount(0, MakeCell(0, 0), &count);
  EXPECT_EQ(count, 0);
  lists->GetListItemCount(0, MakeCell(1, 0), &count);
  EXPECT_EQ(count, 1);
  lists->GetListItemCount(0, MakeCell(1, 1), &count);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(lists->GetListItemText(0, MakeCell(1, 0), 0, &text), S_OK);
  EXPECT_EQ(std::u16string(text.View()), u"Insert Row");
  EXPECT_EQ(lists->GetListItemText(0, MakeCell(1, 0), 2, &text), E_FAIL);
  EXPECT_TRUE(text.IsEmpty());

  // One known volume of 5e-6 L in µL shows 5; its label now offers both items.
  SetTable({5}, {});
  EXPECT_EQ(data->RowCount(), 3);
  data->GetCellText(0, MakeCell(1, 1), &text);
  EXPECT_EQ(std::u16string(text.View()), u"5");
  lists->GetListItemCount(0, MakeCell(1, 0), &count);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(lists->GetListItemText(0, MakeCell(1, 0), 1, &text), S_OK);
  EXPECT_EQ(std::u16string(text.View()), u"Delete Row...");
  LONG rows = 0;
  data->RowInfo()->GetStoredRowCount(0, &rows);
  EXPECT_EQ(rows, 3);
  data->Release();
}

TEST_F(CuvetteTest, InsertAndDeleteRowsMoveReadingsWithTheirVolumes) {
  // Readings (sample, volume): volume j's readings are j + 1 and j + 11 mS.
  SetTable({10, 20, 30}, {{1, 2, 3}, {11, 12, 13}});
  auto* data = new CuvetteCalibData(*doc_, doc_->GetModel(kModelCuvetteCalib),
                                    PrefixedUnit(u"S", u'm'));
  counter_.commits = 0;
  data->InsertRow(0);
  EXPECT_EQ(counter_.commits, 1);
  ASSERT_EQ(Volumes().size(), 4u);
  EXPECT_EQ(std::bit_cast<std::uint64_t>(Volumes()[0]), 0x7FF8700000000000ull);
  EXPECT_DOUBLE_EQ(Volumes()[1], 10 * kMicro);
  EXPECT_DOUBLE_EQ(Volumes()[3], 30 * kMicro);
  ASSERT_EQ(Readings().columns, 4);
  EXPECT_TRUE(IsEmptyNumberBits(Readings().Cell(0, 0)));
  EXPECT_TRUE(IsEmptyNumberBits(Readings().Cell(1, 0)));
  EXPECT_DOUBLE_EQ(Readings().Cell(0, 1), 1 * kMilli);
  EXPECT_DOUBLE_EQ(Readings().Cell(1, 3), 13 * kMilli);

  counter_.commits = 0;
  data->DeleteRow(1);  // the second known volume, 10 µL, and its readings 1 and 11 mS
  EXPECT_EQ(counter_.commits, 1);
  ASSERT_EQ(Volumes().size(), 3u);
  EXPECT_TRUE(IsEmptyNumberBits(Volumes()[0]));
  EXPECT_DOUBLE_EQ(Volumes()[1], 20 * kMicro);
  ASSERT_EQ(Readings().columns, 3);
  EXPECT_DOUBLE_EQ(Readings().Cell(0, 1), 2 * kMilli);
  EXPECT_DOUBLE_EQ(Readings().Cell(1, 2), 13 * kMilli);
  data->Release();
}

// ---- the view: fit, apply, table copy -----------------------------------------------------------

TEST_F(CuvetteTest, FittedLineIsShownAndApplied) {
  SetTable({10, 20, 30}, {{1, 2, 3}});
  CuvetteView* view = Open();
  EXPECT_EQ(view->GetConductanceUnit().ToString().ToStdString(), u"mS");
  EXPECT_EQ(Text(Child(view, kCuvetteCalibrationTextId)),
            u"Known volume = 10 \u00D7 Conductance + 0, r\u00B2 = 1");
  EXPECT_TRUE(IsWindowVisible(Child(view, kCuvetteApplyId)));
  counter_.commits = 0;
  Click(view, kCuvetteApplyId);
  EXPECT_EQ(counter_.commits, 1);
  // 10 µL per mS is 1e-5 L per 1e-3 S.
  EXPECT_NEAR(ReadDouble(Cuvette(), kSettingCuvetteSlope), 0.01, 1e-12 * 0.01);
  EXPECT_NEAR(ReadDouble(Cuvette(), kSettingCuvetteIntercept), 0.0, 1e-18);
  EXPECT_TRUE(ReadBool(Cuvette(), kSettingCuvetteApplied));
  EXPECT_EQ(Text(Child(view, kCuvetteSlopeEditId)), u"10");
  EXPECT_EQ(Text(Child(view, kCuvetteVolumeLabelId)), u"Volume [ \u00B5L ] = (");

  // Readings of one known volume only: no line, no Apply.
  SetTable({10}, {{1}, {2}, {3}});
  EXPECT_FALSE(view->FitValid());
  EXPECT_EQ(Text(Child(view, kCuvetteCalibrationTextId)),
            u"Insufficient information to calculate calibration.");
  EXPECT_FALSE(IsWindowVisible(Child(view, kCuvetteApplyId)));
  delete view;
}

// The table's one series whose plotter cannot be allocated is left out with "Out of memory :("
// under the view's name; the fitted line is still added.
TEST_F(CuvetteTest, AFailedPlotterAllocationLeavesTheSeriesOutAndSaysSo) {
  SetTable({10, 20, 30}, {{1, 2, 3}});
  CuvetteView* view = Open();
  MGraph1::Graph2DDrawer& engine = view->Graph()->Engine();
  ASSERT_EQ(engine.PlotterCount(), 2u);  // the readings and the fitted line
  auto* series = dynamic_cast<MGraph1::XYCPlotter*>(engine.GetPlotter(0));
  ASSERT_NE(series, nullptr);
  EXPECT_EQ(series->MarkerWidth(), 2.0);
  EXPECT_EQ(series->MarkerHeight(), 2.0);
  const sw::test::MessageBoxRecord box = ViewTesting::RebuildWithFailedPlotter(*view, 0);
  ASSERT_EQ(engine.PlotterCount(), 1u);
  EXPECT_EQ(dynamic_cast<MGraph1::XYCPlotter*>(engine.GetPlotter(0)), nullptr);
  EXPECT_EQ(box.text, u"Out of memory :(");
  EXPECT_EQ(box.caption, view->GetViewName().ToStdString());
  EXPECT_EQ(box.flags, static_cast<UINT>(MB_ICONEXCLAMATION));
  delete view;
}

TEST_F(CuvetteTest, GraphShowsTheStoredTableInMicrolitresAndMillisiemens) {
  // Stored in litres and siemens. Readings [1, 3] mS and volumes [10, 30] µL give the shown
  // ranges x [0, 4] mS and y [0, 40] µL; the line 10 µL per mS runs along the plot's diagonal.
  SetTable({10, 20, 30}, {{1, 2, 3}});
  CuvetteView* view = Open();
  MGraph1::Graph2DDrawer& engine = view->Graph()->Engine();
  double x0 = 0, x1 = 0, y0 = 0, y1 = 0;
  engine.GetXDomain(&x0, &x1);
  engine.GetYDomain(&y0, &y1);
  EXPECT_NEAR(x0, 0, 1e-5);
  EXPECT_NEAR(x1, 4, 1e-5);
  EXPECT_NEAR(y0, 0, 1e-4);
  EXPECT_NEAR(y1, 40, 1e-4);
  const RECT plot = engine.PlotRect(engine.ClientRectangle());
  const auto pixelX = [&](double ms) { return plot.left + ms / 4 * (plot.right - plot.left); };
  const auto pixelY = [&](double ul) {
    return plot.top + (40 - ul) / 40 * (plot.bottom - plot.top);
  };
  const gdi::Surface picture = sw::RenderWindow(view->Graph()->GetHandle());
  const auto near = [&](double x, double y, COLORREF colour) {
    return ViewTesting::ColourNear(picture, x, y, colour);
  };
  std::int32_t n = 0;
  const float *px = nullptr, *py = nullptr;
  COLORREF colour = 0;
  ASSERT_TRUE(view->GetPlotRecord(view->GetFirstPlotId(), &n, &px, &py, &colour));
  ASSERT_EQ(n, 3);
  for (int i = 1; i <= 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(engine.XPixelTransform().ToPixel(i * kMilli, plot.left), pixelX(i), 0.01);
    EXPECT_NEAR(engine.YPixelTransform().ToPixel(10 * i * kMicro, plot.top), pixelY(10 * i), 0.01);
    EXPECT_TRUE(near(pixelX(i), pixelY(10 * i), colour));
  }
  EXPECT_TRUE(near(pixelX(3.5), pixelY(35), RGB(128, 128, 128)));
  // The hover text of the middle point, in the table's units.
  SendMessageW(view->Graph()->GetHandle(), WM_MOUSEMOVE, 0,
               MAKELPARAM(std::lround(pixelX(2)), std::lround(pixelY(20))));
  sw::PumpUntilIdle();
  const std::u16string hover = view->CursorText().ToStdString();
  EXPECT_EQ(hover.rfind(u"Known volume = 20 \u00B5L", 0), 0u) << Utf16ToUtf8(hover);
  EXPECT_NE(hover.find(u"Conductance = 2 mS"), std::u16string::npos) << Utf16ToUtf8(hover);
  WritePicture(view->GetHandle(), "cuvette_view_table_units");
  delete view;
}

TEST_F(CuvetteTest, MillilitreVolumesAreLabelledInMillilitres) {
  SetCuvetteKnownVolumesSetting(Cuvette(), {1 * kMilli, 2 * kMilli});
  SetSettingValue<SettingType::kUnit>(Cuvette(), kSettingCuvetteUnit, PrefixedUnit(u"L", u'm'));
  Cuvette().Commit();
  CuvetteView* view = Open();
  EXPECT_EQ(Text(Child(view, kCuvetteVolumeLabelId)), u"Volume [ mL ] = (");
  EXPECT_EQ(Cell(view, 0, 1), u"Known vol. (mL)");
  EXPECT_EQ(Cell(view, 2, 1), u"2");
  EXPECT_EQ(view->GetCursorTextFormat().ToStdString(),
            u"Known volume = %1 %2%3 Conductance = %4 %5");
  delete view;
}

TEST_F(CuvetteTest, TableCopyIsTheWholeTableAsText) {
  SetTable({10, 20, 30}, {{1, 2, 3}});
  CuvetteView* view = Open();
  const std::u16string expected =
      u"\tKnown vol. (\u00B5L)\tConductance 1 (mS)\tConductance 2 (mS)\r\n"
      u"1\t10\t1\t\r\n2\t20\t2\t\r\n3\t30\t3\t\r\n4\t\t\t\r\n";
  // Something else on the clipboard first: the copy replaces it.
  ASSERT_TRUE(OpenClipboard(nullptr));
  EmptyClipboard();
  HGLOBAL old = GlobalAlloc(GMEM_MOVEABLE, 4);
  std::memcpy(GlobalLock(old), u"x", 4);
  GlobalUnlock(old);
  SetClipboardData(CF_UNICODETEXT, old);
  CloseClipboard();

  const int notices = host_->ClipboardWatch().Calls();
  view->CopyCuvetteTable(view->Data()->ColumnCount());
  EXPECT_EQ(host_->ClipboardWatch().Calls(), notices + 1);  // the host is told first
  EXPECT_FALSE(sw::clipboard::IsOpen());
  EXPECT_EQ(sw::clipboard::Text(), expected);
  HANDLE block = nullptr;
  ASSERT_TRUE(OpenClipboard(nullptr));
  block = GetClipboardData(CF_UNICODETEXT);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(GlobalSize(block), (expected.size() + 1) * sizeof(char16_t));
  EXPECT_EQ(static_cast<const char16_t*>(GlobalLock(block))[expected.size()], u'\0');
  GlobalUnlock(block);
  CloseClipboard();

  // A clipboard someone else holds: the message, nothing copied.
  sw::clipboard::FailNextOpens(1);
  sw::test::AnswerMessageBox(IDOK);
  SetTable({40}, {{4}});
  view->CopyCuvetteTable(view->Data()->ColumnCount());
  EXPECT_EQ(sw::clipboard::Text(), expected);
  EXPECT_EQ(LastBox().text, u"Unable to copy to clipboard at present");
  EXPECT_EQ(LastBox().caption, u"Cardyx Cuvette Calibration");
  EXPECT_EQ(LastBox().flags & 0xF0u, static_cast<UINT>(MB_ICONERROR));
  EXPECT_FALSE(sw::clipboard::IsOpen());
  delete view;
}

// ---- readings from the host selection -----------------------------------------------------------

TEST_F(CuvetteTest, SelectionMeanFillsTheNextEmptySampleAndTheSelectionMovesOn) {
  // Known volume 1 has samples 1 and 2 filled and sample 3 empty (volume 2 has three samples).
  SetTable({10, 20}, {{1, 2}, {1.5, 2.5}, {NAN, 3}});
  CuvetteView* view = Open();
  data_->SetSelection({100, 0}, {300, 0});  // 4 mS throughout
  Select(view, 1, 1);
  ASSERT_TRUE(IsWindowEnabled(Child(view, kCuvetteSetFromSelectionId)));
  view->AddSelectionToCuvetteCell();
  EXPECT_NEAR(Readings().Cell(2, 0), 4 * kMilli, 1e-9);
  EXPECT_EQ(Cell(view, 1, 4), u"4");
  // The selection moved down the column it filled.
  Qor::String unused;
  view->AddSelectionToCuvetteCell();  // now (2, 4): an explicit sample column
  EXPECT_NEAR(Readings().Cell(2, 1), 4 * kMilli, 1e-9);
  EXPECT_EQ(Readings().rows, 3);

  // Every sample of volume 2 filled: the known-volume column adds a sample column.
  Select(view, 2, 1);
  data_->SetSelection({0, 1}, {500, 1});  // record 1: 7 mS
  view->AddSelectionToCuvetteCell();
  EXPECT_EQ(Readings().rows, 4);
  EXPECT_NEAR(Readings().Cell(3, 1), 7 * kMilli, 1e-9);
  // From the last known volume the selection goes to row 1 of the next column.
  data_->SetSelection({500, 0}, {600, 0});  // 9 mS
  view->AddSelectionToCuvetteCell();
  EXPECT_NEAR(Readings().Cell(4, 0), 9 * kMilli, 1e-9);
  delete view;
}

// ---- one scale in every unit --------------------------------------------------------------------

// The same physical readings (4, 7 and 9 mS) on a volume channel recorded in S, mS or µS without
// a conversion, in S shown as mS, and in V converted to mS (2 mS per V): each reading is stored
// in siemens, shown in the channel's own unit, and a reading typed in that unit stores what the
// selection stored; the fitted line and its Apply store the same slope and intercept everywhere.
// Least squares through (4, 10), (7, 20), (9, 30) in (mS, µL): x mean 20/3, Sxx 38/3, Sxy 50,
// slope 75/19 µL per mS, intercept 20 - 75/19 x 20/3 = -120/19 µL.
struct UnitCase {
  const char* name;
  const char16_t* recorded;  // the channel's recorded unit
  double storedPerSiemens;   // stored number of one siemens
  double conversionScale;    // 0: no conversion; else S per stored unit, shown in mS
  const char16_t* shown;     // the unit the readings are shown in
  double shownPerSiemens;
  bool conductanceLine = false;  // workflow kind 5 with its conductance line (4.095 V is 5 mS)
};
void PrintTo(const UnitCase& c, std::ostream* os) { *os << c.name; }

class CuvetteUnits : public ViewTesting::ViewTest, public ::testing::WithParamInterface<UnitCase> {
 protected:
  void SetUp() override {
    ViewTest::SetUp();
    const UnitCase& c = GetParam();
    auto recording = std::make_unique<HostDoc::DataDocument>(0.001);
    recording->AddChannel(u"Pressure", u"mmHg");
    recording->AddChannel(u"Volume", c.recorded);
    const auto level = [&c](double millisiemens) {
      return static_cast<float>(millisiemens * 1e-3 * c.storedPerSiemens);
    };
    std::vector<float> first(1000, level(9));
    for (int i = 100; i < 300; ++i) first[static_cast<std::size_t>(i)] = level(4);
    const int r0 = recording->AddRecord();
    recording->SetSamples(r0, 0, std::vector<float>(1000, 10.0f));
    recording->SetSamples(r0, 1, first);
    const int r1 = recording->AddRecord();
    recording->SetSamples(r1, 0, std::vector<float>(1000, 10.0f));
    recording->SetSamples(r1, 1, std::vector<float>(1000, level(7)));
    OpenDocument(std::move(recording), true);
    if (c.conversionScale != 0)
      data_->SetUnitsConversion(1, 0x7FFFFFFE, c.conversionScale, 0.0, {u"S", 7});
    SetSetupChannels(0, 1);
    SetSettingValue<SettingType::kBool>(Model(kModelSetup), kSettingGuidedWorkflow,
                                        c.conductanceLine);
    SetSettingValue<SettingType::kInt>(Model(kModelSetup), kSettingWorkflowKind,
                                       c.conductanceLine ? 5 : 0);
    Model(kModelSetup).Commit();
    if (c.conductanceLine) {
      ModelBaseNoTpl& conductance = Model(kModelConductanceCalib);
      SetConductanceUnitSetting(conductance, PrefixedUnit(u"S", u'm'));
      for (const auto& [id, value] :
           {std::pair{kSettingConductanceBase1, 0.0}, {kSettingConductanceConverted1, 0.0},
            {kSettingConductanceBase2, 4.095}, {kSettingConductanceConverted2, 0.005}})
        *conductance.GetDoubleSetting(id) = value;
      *conductance.GetBoolSetting(kSettingConductanceApplied) = true;
      conductance.Commit();
    }
  }
  ModelBaseNoTpl& Model(int id) { return *doc_->GetModel(id); }
  ModelBaseNoTpl& Cuvette() { return Model(kModelCuvetteCalib); }
  const ValueMatrix& Readings() { return *Cuvette().GetMatrixSetting(kSettingCuvetteReadings); }
  std::u16string Cell(CuvetteView* view, std::uint32_t row, std::uint32_t column) {
    Qor::String text;
    view->Data()->GetCellText(TableView::kMainArea, MakeCell(row, column), &text);
    return std::u16string(text.View());
  }
};

TEST_P(CuvetteUnits, ReadingsAreStoredShownTypedAndFittedInOneScale) {
  const UnitCase& c = GetParam();
  SetCuvetteKnownVolumesSetting(Cuvette(), {10 * kMicro, 20 * kMicro, 30 * kMicro});
  Cuvette().Commit();
  auto* view = new CuvetteView(Parent(), nullptr, nullptr, HostDocument(), nullptr);
  view->Attr.Style |= WS_CHILD | WS_VISIBLE;
  view->Attr.W = 760;
  view->Attr.H = 460;
  ASSERT_TRUE(view->Create());
  sw::PumpUntilIdle();
  EXPECT_EQ(view->GetConductanceUnit().ToString().ToStdString(), c.shown);
  EXPECT_EQ(Cell(view, 0, 2), u"Conductance 1 (" + std::u16string(c.shown) + u")");
  const struct {
    HostPosition start, end;
    double millisiemens;
  } selections[] = {{{100, 0}, {300, 0}, 4}, {{0, 1}, {500, 1}, 7}, {{500, 0}, {600, 0}, 9}};
  const TableView::SelectedColumnRows first{2, 1, 2};
  view->SelectionChanged(TableView::kMainArea, &first, 1);
  for (const auto& s : selections) {
    data_->SetSelection(s.start, s.end);
    view->AddSelectionToCuvetteCell();  // down the first sample column
  }
  ASSERT_EQ(Readings().rows, 1);
  for (int j = 0; j < 3; ++j) {
    SCOPED_TRACE(j);
    const double siemens = selections[j].millisiemens * kMilli;
    EXPECT_NEAR(Readings().Cell(0, j), siemens, siemens * 1e-6);  // float samples
    // Shown in the channel's unit, and typed back in it into a second sample: the same value.
    const double shown = siemens * c.shownPerSiemens;
    EXPECT_NEAR(std::stod(Utf16ToUtf8(Cell(view, static_cast<std::uint32_t>(j + 1), 2))), shown,
                shown * 1e-6);
    const std::u16string typed = ShortestNumberText(shown);
    view->CellEdited(TableView::kMainArea, MakeCell(static_cast<std::uint32_t>(j + 1), 3),
                     typed.c_str());
    EXPECT_NEAR(Readings().Cell(1, j), siemens, siemens * 1e-12);
    EXPECT_NEAR(Readings().Cell(1, j), Readings().Cell(0, j), siemens * 1e-6);
  }
  // The line, shown in µL per the channel's unit, applied in base units.
  double intercept = 0, slope = 0, r2 = 0;
  ASSERT_TRUE(view->ComputeRegression(intercept, slope, r2));
  EXPECT_NEAR(slope, 75.0 / 19 * kMicro / kMilli, 75.0 / 19 * 1e-3 * 1e-6);
  EXPECT_NEAR(intercept, -120.0 / 19 * kMicro, 120.0 / 19 * 1e-6 * 1e-6);
  // In workflow mode every new fit is stored at once, unapplied; otherwise Apply stores it.
  if (!c.conductanceLine) {
    SendMessageW(view->GetHandle(), WM_COMMAND, MAKEWPARAM(kCuvetteApplyId, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(view->GetHandle(), kCuvetteApplyId)));
    sw::PumpUntilIdle();
    EXPECT_TRUE(ReadBool(Cuvette(), kSettingCuvetteApplied));
  }
  EXPECT_NEAR(ReadDouble(Cuvette(), kSettingCuvetteSlope), slope, std::fabs(slope) * 1e-12);
  EXPECT_NEAR(ReadDouble(Cuvette(), kSettingCuvetteIntercept), intercept,
              std::fabs(intercept) * 1e-12);
  // Applied, the channel shows microlitres; the readings keep the conductance unit (after a
  // refresh of everything, units included).
  view->Refresh(0xFFFFFFFFu);
  sw::PumpUntilIdle();
  EXPECT_EQ(view->GetConductanceUnit().ToString().ToStdString(), c.shown);
  EXPECT_EQ(Cell(view, 0, 2), u"Conductance 1 (" + std::u16string(c.shown) + u")");
  // The graph's x axis runs over the readings as shown.
  double x0 = 0, x1 = 0;
  view->Graph()->Engine().GetXDomain(&x0, &x1);
  EXPECT_LE(x0, 4 * kMilli * c.shownPerSiemens);
  EXPECT_GE(x1, 9 * kMilli * c.shownPerSiemens);
  EXPECT_LT(x1, 20 * kMilli * c.shownPerSiemens);
  WritePicture(view->GetHandle(), std::string("cuvette_units_") + c.name);
  delete view;
}

INSTANTIATE_TEST_SUITE_P(
    Units, CuvetteUnits,
    ::testing::Values(UnitCase{"SiemensShownInMillisiemens", u"S", 1.0, 1.0, u"mS", 1e3},
                      UnitCase{"Siemens", u"S", 1.0, 0.0, u"S", 1.0},
                      UnitCase{"Millisiemens", u"mS", 1e3, 0.0, u"mS", 1e3},
                      UnitCase{"Microsiemens", u"uS", 1e6, 0.0, u"\u00B5S", 1e6},
                      UnitCase{"VoltsConvertedToMillisiemens", u"V", 500.0, 0.002, u"mS", 1e3},
                      // 4.095 V is 5 mS: 819 V, 819000 mV per siemens.
                      UnitCase{"MillivoltsThroughTheConductanceLine", u"mV", 819000.0, 0.0,
                               u"mS", 1e3, true}),
    [](const ::testing::TestParamInfo<UnitCase>& info) { return std::string(info.param.name); });

TEST_F(CuvetteTest, SelectionRefusalsAreReported) {
  SetTable({10, 20}, {{1, 2}});
  CuvetteView* view = Open();
  // No cell selected: text 170 with the volume channel's number (channel 1 is number 2).
  data_->SetSelection({100, 0}, {300, 0});
  sw::test::AnswerMessageBox(IDOK);
  view->AddSelectionToCuvetteCell();
  EXPECT_EQ(LastBox().text,
            u"There must first be a selection in channel 2 of the Trell View and a cell must be "
            u"selected in the Cuvette well table.");
  EXPECT_EQ(LastBox().caption, u"Cardyx Cuvette Calibration");
  EXPECT_EQ(LastBox().flags & 0xF0u, static_cast<UINT>(MB_ICONERROR));

  // A selection across two records.
  Select(view, 1, 2);
  data_->SetSelection({900, 0}, {100, 1});
  const ValueMatrix before = Readings();
  sw::test::AnswerMessageBox(IDOK);
  view->AddSelectionToCuvetteCell();
  EXPECT_EQ(LastBox().text, u"The selection may only include data from one block.");
  EXPECT_EQ(LastBox().caption, u"Cardyx Cuvette Calibration");
  EXPECT_EQ(LastBox().flags & 0xF0u, static_cast<UINT>(MB_ICONERROR));
  EXPECT_EQ(Readings().values, before.values);
  EXPECT_EQ(sw::test::PendingScripts(), 0u);
  delete view;
}

TEST_F(CuvetteTest, SetFromSelectionTravelsAsMessage256) {
  // The button sends the scriptable message; the document hands it to its open cuvette view.
  static IDocView2* reached = nullptr;
  reached = nullptr;
  AddSelectionToCuvetteFn installed = GetAddSelectionToCuvetteSeam();
  SetAddSelectionToCuvetteSeam([](IDocView2* v) {
    reached = v;
    return true;
  });
  Kiv::HostView* hostView = Kiv::DocumentAttachService::Instance().Find(doc_)->Views().AddView(
      u"cuvette", static_cast<LONG>(GetCardyxId(kCuvetteViewType)));
  CuvetteView* view = Open();
  Click(view, kCuvetteSetFromSelectionId);
  EXPECT_EQ(reached, static_cast<IDocView2*>(hostView));
  delete view;
  SetAddSelectionToCuvetteSeam(installed);

  // The module's seam finds the view window behind the module's document view of type 11.
  InstallCuvetteView();
  auto* viewClass = new KivOwlDocViewClass(kCuvetteViewType, Qor::String(u"Cuvette Calibration"),
                                           nullptr, false, nullptr, nullptr);
  viewClass->AddRef();
  IDocView2* docView = nullptr;
  ASSERT_EQ(viewClass->CreateView(0, HostDocument(), &docView), S_OK);
  ViewBase* window = static_cast<KivOwlDocView*>(docView)->CreateViewWindow(Parent(), nullptr);
  auto* cuvette = dynamic_cast<CuvetteView*>(window);
  ASSERT_NE(cuvette, nullptr);
  cuvette->Attr.Style |= WS_CHILD | WS_VISIBLE;
  cuvette->Attr.W = 700;
  cuvette->Attr.H = 400;
  ASSERT_TRUE(cuvette->Create());
  SetTable({10, 20}, {{1, 2}});
  data_->SetSelection({100, 0}, {300, 0});
  Select(cuvette, 2, 2);
  EXPECT_TRUE(GetAddSelectionToCuvetteSeam()(docView));
  EXPECT_NEAR(Readings().Cell(0, 1), 4 * kMilli, 1e-9);
  EXPECT_FALSE(GetAddSelectionToCuvetteSeam()(static_cast<IDocView2*>(hostView)));
  docView->Close();
  docView->Release();
  viewClass->Release();
}

// ---- Set From Selection through the host ---------------------------------------------------------

// The module's view classes of the cuvette and saline views, registered with the stand-in host so
// that it opens their views for the document as the document's view commands ask.
class HostOpenedViewsTest : public CuvetteTest {
 protected:
  void SetUp() override {
    CuvetteTest::SetUp();
    InstallCuvetteView();
    InstallLoopAndSalineViews();
    for (auto [type, title] : {std::pair{kCuvetteViewType, u"Cuvette Calibration"},
                               std::pair{kSalineViewType, u"Saline Calibration"}}) {
      auto* viewClass =
          new KivOwlDocViewClass(type, Qor::String(title), nullptr, false, nullptr, nullptr);
      viewClass->AddRef();
      host_->ServiceProvider()->RegisterClassObject(static_cast<IDocViewClass*>(viewClass));
      classes_.push_back(viewClass);
    }
  }
  void TearDown() override {
    CuvetteTest::TearDown();  // closes the document and with it the views the host opened
    for (KivOwlDocViewClass* c : classes_) c->Release();
  }
  Kiv::HostDocument& HostDoc() { return *Kiv::DocumentAttachService::Instance().Find(doc_); }
  // The document's view command of view type `command` (27 saline, 28 cuvette).
  void Command(WORD command) {
    doc_->ExecuteCommand(GetCardyxId(command));
    sw::PumpUntilIdle();
  }
  // The document's views as its host document's container enumerates them: type ids.
  std::vector<LONG> ContainerTypes() {
    std::vector<LONG> types;
    LONG count = 0;
    HostDoc().GetViewCount(&count);
    for (LONG i = 0; i < count; ++i) {
      IDocView2* view = nullptr;
      if (FAILED(HostDoc().GetView(i, &view))) continue;
      IDocViewClass* viewClass = nullptr;
      LONG type = 0;
      view->GetViewClass(&viewClass);
      viewClass->GetTypeId(&type);
      viewClass->Release();
      view->Release();
      types.push_back(type);
    }
    return types;
  }
  // The container's open view of the type (no reference), or null.
  KivOwlDocView* ContainerView(WORD type) {
    LONG count = 0;
    HostDoc().GetViewCount(&count);
    for (LONG i = 0; i < count; ++i) {
      IDocView2* view = nullptr;
      if (FAILED(HostDoc().GetView(i, &view))) continue;
      view->Release();  // the container keeps its own
      IDocViewClass* viewClass = nullptr;
      LONG id = 0;
      view->GetViewClass(&viewClass);
      viewClass->GetTypeId(&id);
      viewClass->Release();
      if (id == static_cast<LONG>(GetCardyxId(type))) return static_cast<KivOwlDocView*>(view);
    }
    return nullptr;
  }

  std::vector<KivOwlDocViewClass*> classes_;
};

TEST_F(HostOpenedViewsTest, SetFromSelectionReachesTheViewTheHostOpened) {
  // Both known volumes have samples 1 and 2; the first empty sample is a new, third one.
  SetTable({10, 20}, {{1, 2}, {1.5, 2.5}});
  Command(28);
  ASSERT_EQ(ContainerTypes(), std::vector<LONG>{static_cast<LONG>(GetCardyxId(kCuvetteViewType))});
  EXPECT_EQ(HostDoc().Views().ViewNames(), std::vector<std::u16string>{u"Cuvette Calibration"});
  KivOwlDocView* docView = ContainerView(kCuvetteViewType);
  ASSERT_NE(docView, nullptr);
  auto* cuvette = dynamic_cast<CuvetteView*>(docView->ViewWindow());
  ASSERT_NE(cuvette, nullptr);
  ASSERT_TRUE(IsWindow(cuvette->GetHandle()));
  const std::size_t boxes = sw::test::MessageBoxLog().size();

  // Record 0's volume channel is 4 mS in samples 100 to 299; known volume 1's cell selected.
  data_->SetSelection({100, 0}, {300, 0});
  Select(cuvette, 1, 1);
  Click(cuvette, kCuvetteSetFromSelectionId);
  ASSERT_EQ(Readings().rows, 3);
  EXPECT_NEAR(Readings().Cell(2, 0), 4 * kMilli, 1e-9);
  EXPECT_TRUE(IsEmptyNumberBits(Readings().Cell(2, 1)));
  EXPECT_EQ(Cell(cuvette, 1, 4), u"4");
  // The selection moved down the sample column: record 1 (7 mS throughout) lands in row 2.
  data_->SetSelection({0, 1}, {500, 1});
  Click(cuvette, kCuvetteSetFromSelectionId);
  EXPECT_NEAR(Readings().Cell(2, 1), 7 * kMilli, 1e-9);
  // From the last known volume to row 1 of the next column: 9 mS in a fourth sample.
  data_->SetSelection({500, 0}, {600, 0});
  Click(cuvette, kCuvetteSetFromSelectionId);
  ASSERT_EQ(Readings().rows, 4);
  EXPECT_NEAR(Readings().Cell(3, 0), 9 * kMilli, 1e-9);
  EXPECT_DOUBLE_EQ(Readings().Cell(0, 0), 1 * kMilli);  // the typed readings stay
  EXPECT_DOUBLE_EQ(Readings().Cell(1, 1), 2.5 * kMilli);
  EXPECT_EQ(sw::test::MessageBoxLog().size(), boxes);
  // The view area's own frame is made hidden; shown, the view paints as the user sees it.
  ShowWindow(GetAncestor(cuvette->GetHandle(), GA_ROOT), SW_SHOWNA);
  sw::PumpUntilIdle();
  WritePicture(cuvette->GetHandle(), "cuvette_set_from_selection_host");

  // Closed, the view leaves the container: message 256 then finds no view and changes nothing.
  EXPECT_EQ(docView->Close(), S_OK);
  EXPECT_TRUE(ContainerTypes().empty());
  EXPECT_EQ(HostDoc().Views().Closed(), std::vector<std::u16string>{u"Cuvette Calibration"});
  const auto bits = [](const ValueMatrix& m) {
    std::vector<std::uint64_t> b;
    for (double v : m.values) b.push_back(std::bit_cast<std::uint64_t>(v));
    return b;
  };
  const std::vector<std::uint64_t> before = bits(Readings());
  SendToDocument(256);
  EXPECT_EQ(bits(Readings()), before);
  // The command opens a new one.
  Command(28);
  EXPECT_EQ(ContainerTypes().size(), 1u);
  EXPECT_NE(ContainerView(kCuvetteViewType), docView);
}

TEST_F(HostOpenedViewsTest, ClosingOneViewLeavesTheOthersWindowsAlone) {
  Command(27);  // the saline view, placed and shown
  Command(28);  // the cuvette view
  ASSERT_EQ(ContainerTypes(), (std::vector<LONG>{static_cast<LONG>(GetCardyxId(kSalineViewType)),
                                                 static_cast<LONG>(GetCardyxId(kCuvetteViewType))}));
  KivOwlDocView* saline = ContainerView(kSalineViewType);
  KivOwlDocView* cuvetteView = ContainerView(kCuvetteViewType);
  ASSERT_NE(saline, nullptr);
  ASSERT_NE(cuvetteView, nullptr);
  auto* cuvette = dynamic_cast<CuvetteView*>(cuvetteView->ViewWindow());
  ASSERT_NE(cuvette, nullptr);
  const HWND cuvetteWindow = cuvette->GetHandle();
  // The saline view was placed at 450 x 450 in its own frame; the cuvette view fills the area.
  RECT r{};
  GetClientRect(saline->ViewWindow()->GetHandle(), &r);
  EXPECT_EQ(r.right, 450);
  EXPECT_EQ(r.bottom, 450);
  GetClientRect(cuvetteWindow, &r);
  EXPECT_EQ(r.right, Kiv::HostViewArea::kDefaultWidth);
  EXPECT_EQ(r.bottom, Kiv::HostViewArea::kDefaultHeight);

  // The first view opened closes; the second keeps its window and still takes the selection.
  EXPECT_EQ(saline->Close(), S_OK);
  EXPECT_EQ(ContainerTypes(), std::vector<LONG>{static_cast<LONG>(GetCardyxId(kCuvetteViewType))});
  ASSERT_TRUE(IsWindow(cuvetteWindow));
  EXPECT_EQ(cuvetteView->ViewWindow(), cuvette);
  SetTable({10}, {{1}});
  data_->SetSelection({100, 0}, {300, 0});
  Select(cuvette, 1, 2);
  SendToDocument(256);
  EXPECT_NEAR(Readings().Cell(0, 0), 4 * kMilli, 1e-9);
}

// ---- typing and clearing cells ------------------------------------------------------------------

TEST_F(CuvetteTest, TypingAddsVolumesAndSamples) {
  SetTable({10, 20}, {{1, 2}});
  CuvetteView* view = Open();
  view->CellEdited(TableView::kMainArea, MakeCell(3, 1), u"30");  // the empty last row
  ASSERT_EQ(Volumes().size(), 3u);
  EXPECT_NEAR(Volumes()[2], 30 * kMicro, 1e-18);
  view->CellEdited(TableView::kMainArea, MakeCell(2, 3), u"2.5");  // the empty last column
  EXPECT_EQ(Readings().rows, 2);
  EXPECT_NEAR(Readings().Cell(1, 1), 2.5 * kMilli, 1e-15);
  EXPECT_TRUE(IsEmptyNumberBits(Readings().Cell(1, 0)));
  EXPECT_EQ(view->Data()->RowCount(), 5);
  EXPECT_EQ(view->Data()->ColumnCount(), 5);
  delete view;
}

TEST_F(CuvetteTest, BackspaceEmptiesEachSelectedCellOnce) {
  SetTable({10, 20, 30}, {{1, 2, 3}, {4, 5, 6}});
  CuvetteView* view = Open();
  // Row 2's volume and both its readings: three columns of one row each.
  const TableView::SelectedColumnRows ranges[] = {{1, 2, 3}, {2, 2, 3}, {3, 2, 3}};
  view->SelectionChanged(TableView::kMainArea, ranges, 3);
  ASSERT_TRUE(IsWindowEnabled(Child(view, kCuvetteDeleteRowId)));
  counter_.commits = 0;
  MSG key{Child(view, kCuvetteDeleteRowId), WM_KEYDOWN, VK_BACK, 0, 0, {0, 0}};
  EXPECT_TRUE(view->PreProcessMsg(key));  // consumed: the grid does not clear them again
  EXPECT_EQ(counter_.commits, 3);
  EXPECT_TRUE(IsEmptyNumberBits(Volumes()[1]));
  EXPECT_TRUE(IsEmptyNumberBits(Readings().Cell(0, 1)));
  EXPECT_TRUE(IsEmptyNumberBits(Readings().Cell(1, 1)));
  EXPECT_DOUBLE_EQ(Readings().Cell(0, 2), 3 * kMilli);

  // The grid's own sweep over the same selection (first, middle, last cell): once per cell too.
  SetTable({10, 20, 30}, {{1, 2, 3}, {4, 5, 6}});
  view->SelectionChanged(TableView::kMainArea, ranges, 3);
  counter_.commits = 0;
  EXPECT_EQ(view->CellCommand(10, 1, MakeCell(2, 1), 0), S_OK);
  EXPECT_EQ(view->CellCommand(8, 1, MakeCell(2, 2), 0), S_OK);
  EXPECT_EQ(view->CellCommand(12, 1, MakeCell(2, 3), 0), S_OK);
  EXPECT_EQ(counter_.commits, 3);
  EXPECT_TRUE(IsEmptyNumberBits(Readings().Cell(1, 1)));

  // Without a valid selection (the title row) the key goes on and nothing is cleared.
  Select(view, 0, 1);
  counter_.commits = 0;
  EXPECT_FALSE(view->PreProcessMsg(key));
  EXPECT_EQ(counter_.commits, 0);
  delete view;
}

TEST_F(CuvetteTest, DeleteRowAsksFirst) {
  SetTable({10, 20, 30}, {{1, 2, 3}});
  CuvetteView* view = Open();
  Select(view, 2, 1);
  sw::test::AnswerMessageBox(IDNO);
  Click(view, kCuvetteDeleteRowId);
  EXPECT_EQ(LastBox().text, u"Are you sure you want to delete row 2?");
  EXPECT_EQ(LastBox().caption, u"Cardyx Cuvette Calibration");
  EXPECT_EQ(LastBox().flags, static_cast<UINT>(MB_YESNO | MB_ICONQUESTION));
  EXPECT_EQ(Volumes().size(), 3u);
  sw::test::AnswerMessageBox(IDYES);
  Click(view, kCuvetteDeleteRowId);
  ASSERT_EQ(Volumes().size(), 2u);
  EXPECT_NEAR(Volumes()[1], 30 * kMicro, 1e-18);
  EXPECT_DOUBLE_EQ(Readings().Cell(0, 1), 3 * kMilli);
  // The row label's menu item does the same; "Insert Row" adds an empty volume before the row.
  EXPECT_EQ(view->CellCommand(TableView::kMainArea, 2, MakeCell(2, 0), 0), S_OK);
  ASSERT_EQ(Volumes().size(), 3u);
  EXPECT_TRUE(IsEmptyNumberBits(Volumes()[1]));
  EXPECT_EQ(view->CellCommand(TableView::kMainArea, 2, MakeCell(2, 0), 5), E_INVALIDARG);
  EXPECT_EQ(view->CellCommand(TableView::kMainArea, 2, MakeCell(2, 1), 0), E_INVALIDARG);
  delete view;
}

// ---- the applied line ---------------------------------------------------------------------------

TEST_F(CuvetteTest, EditsStoreTheLineInBaseUnits) {
  CuvetteView* view = Open();
  SetCuvetteEnabledSetting(Cuvette(), true);
  Cuvette().Commit();
  TypeInto(Child(view, kCuvetteSlopeEditId), u"10");  // µL per mS
  EXPECT_NEAR(ReadDouble(Cuvette(), kSettingCuvetteSlope), 0.01, 1e-12 * 0.01);
  TypeInto(Child(view, kCuvetteInterceptEditId), u"5");  // µL
  EXPECT_NEAR(ReadDouble(Cuvette(), kSettingCuvetteIntercept), 5e-6, 1e-12 * 5e-6);
  // A commit from elsewhere rewrites both edits.
  SetCuvetteSlopeSetting(Cuvette(), 0.02);
  SetCuvetteInterceptSetting(Cuvette(), -3e-6);
  Cuvette().Commit();
  EXPECT_EQ(Text(Child(view, kCuvetteSlopeEditId)), u"20");
  EXPECT_EQ(Text(Child(view, kCuvetteInterceptEditId)), u"-3");
  // While the user types, the commit of each keystroke leaves the edit's text alone.
  TypeInto(Child(view, kCuvetteSlopeEditId), u"1.50");
  EXPECT_EQ(Text(Child(view, kCuvetteSlopeEditId)), u"1.50");
  EXPECT_NEAR(ReadDouble(Cuvette(), kSettingCuvetteSlope), 1.5e-3, 1e-12 * 1.5e-3);
  delete view;
}

TEST_F(CuvetteTest, EnablingFillsAnEmptyLineAndARefusalChangesNothing) {
  CuvetteView* view = Open();
  SetCuvetteSlopeSetting(Cuvette(), EmptyNumber());
  SetCuvetteInterceptSetting(Cuvette(), EmptyNumber());
  Cuvette().Commit();
  SendMessageW(Child(view, kCuvetteEnableId), BM_SETCHECK, BST_CHECKED, 0);
  Click(view, kCuvetteEnableId);
  EXPECT_DOUBLE_EQ(ReadDouble(Cuvette(), kSettingCuvetteSlope), 1e-6);
  EXPECT_EQ(ReadDouble(Cuvette(), kSettingCuvetteIntercept), 0.0);
  EXPECT_TRUE(ReadBool(Cuvette(), kSettingCuvetteApplied));
  SendMessageW(Child(view, kCuvetteEnableId), BM_SETCHECK, BST_UNCHECKED, 0);
  Click(view, kCuvetteEnableId);
  EXPECT_FALSE(ReadBool(Cuvette(), kSettingCuvetteApplied));

  // A calculation on the volume channel refuses both: error 176, nothing changes.
  SetTable({10, 20}, {{1, 2}});
  ASSERT_TRUE(SetChannelCalculationText(doc_->RecordComponent(), Qor::String(u"ch1 * 2"),
                                        Qor::String(u"twice"), RecordChannelAddress(1)));
  counter_.commits = 0;
  sw::test::AnswerMessageBox(IDOK);
  SendMessageW(Child(view, kCuvetteEnableId), BM_SETCHECK, BST_CHECKED, 0);
  Click(view, kCuvetteEnableId);
  EXPECT_EQ(SendMessageW(Child(view, kCuvetteEnableId), BM_GETCHECK, 0, 0), BST_UNCHECKED);
  sw::test::AnswerMessageBox(IDOK);
  Click(view, kCuvetteApplyId);
  EXPECT_EQ(LastBox().flags, static_cast<UINT>(MB_OK | MB_ICONERROR));
  EXPECT_EQ(counter_.commits, 0);
  EXPECT_FALSE(ReadBool(Cuvette(), kSettingCuvetteApplied));
  EXPECT_EQ(sw::test::PendingScripts(), 0u);
  delete view;
}

TEST_F(CuvetteTest, WorkflowModeStoresEveryNewFitUnapplied) {
  SetWorkflowMode(1);
  // In workflow mode readings are shown in the conductance calibration's unit.
  SetConductanceUnitSetting(Model(kModelConductanceCalib), PrefixedUnit(u"S", u'm'));
  Model(kModelConductanceCalib).Commit();
  SetTable({10, 20}, {{1, 2}});
  CuvetteView* view = Open();
  for (int id : {kCuvetteEnableId, kCuvetteVolumeLabelId, kCuvetteSlopeEditId,
                 kCuvetteConductanceLabelId, kCuvetteInterceptEditId, kCuvetteApplyId})
    EXPECT_FALSE(IsWindowVisible(Child(view, id))) << id;
  counter_.commits = 0;
  // 30 µL without a reading: the edit's commit, then the line through (1, 10) and (2, 20)
  // becomes the calibration (settings 15 and 16 were empty).
  view->CellEdited(TableView::kMainArea, MakeCell(3, 1), u"30");
  EXPECT_EQ(counter_.commits, 2);
  EXPECT_NEAR(ReadDouble(Cuvette(), kSettingCuvetteSlope), 0.01, 1e-12 * 0.01);
  EXPECT_EQ(ReadDouble(Cuvette(), kSettingCuvetteIntercept), 0.0);
  // 30 µL at 3 mS lies on that line: only the edit is committed.
  view->CellEdited(TableView::kMainArea, MakeCell(3, 2), u"3");
  EXPECT_EQ(counter_.commits, 3);
  // 30 µL at 4 mS: a new line, stored at once.
  view->CellEdited(TableView::kMainArea, MakeCell(3, 2), u"4");
  EXPECT_EQ(counter_.commits, 5);
  // Least squares through (1, 10), (2, 20), (4, 30) in (mS, µL): x mean 7/3, Sxx 14/3, Sxy 30,
  // so slope 45/7 µL per mS and intercept 20 − 45/7 × 7/3 = 5 µL.
  EXPECT_NEAR(ReadDouble(Cuvette(), kSettingCuvetteSlope), 45.0 / 7 * kMicro / kMilli, 1e-14);
  EXPECT_NEAR(ReadDouble(Cuvette(), kSettingCuvetteIntercept), 5 * kMicro, 1e-18);
  EXPECT_FALSE(ReadBool(Cuvette(), kSettingCuvetteApplied));
  delete view;
}

TEST_F(CuvetteTest, ErrorMarkerFollowsTheModelChecks) {
  CuvetteView* view = Open();
  auto* marker = dynamic_cast<QorControls::ErrorProvider*>(
      owl::TWindow::GetWindowPtr(Child(view, kCuvetteErrorId)));
  ASSERT_NE(marker, nullptr);
  EXPECT_FALSE(IsWindowVisible(marker->GetHandle()));
  // A zero slope fails the model's check (35): the commit is refused and the marker shows why.
  SetCuvetteSlopeSetting(Cuvette(), 0.0);
  EXPECT_FALSE(Cuvette().Commit());
  EXPECT_TRUE(IsWindowVisible(marker->GetHandle()));
  EXPECT_EQ(marker->title, u"Invalid Slope");
  EXPECT_EQ(marker->message, u"The slope can not be zero.");
  // A good slope commits; the applied (36) or disabled (37) answer that follows hides it.
  for (bool applied : {true, false}) {
    SetCuvetteSlopeSetting(Cuvette(), applied ? 1e-6 : 2e-6);
    SetCuvetteEnabledSetting(Cuvette(), applied);
    EXPECT_TRUE(Cuvette().Commit());
    EXPECT_FALSE(IsWindowVisible(marker->GetHandle())) << applied;
    EXPECT_TRUE(marker->title.empty());
    marker->SetError(u"t", u"m");
  }
  delete view;
}

// ---- copy ---------------------------------------------------------------------------------------

TEST_F(CuvetteTest, CopyAsksGraphOrTableAndCancelTouchesNothing) {
  SetTable({10, 20}, {{1, 2}});
  CuvetteView* view = Open();
  std::vector<int> checked;
  const auto choose = [&](int button, int end) {
    sw::test::OnModal(ResultsViewCopyDlg::kTemplateId, [&, button, end](HWND d) {
      checked.push_back(IsDlgButtonChecked(d, ResultsViewCopyDlg::kTableId) == BST_CHECKED ? 1 : 0);
      if (button != 0) ui::Click(GetDlgItem(d, button));
      ui::Click(GetDlgItem(d, end));
    });
  };
  choose(ResultsViewCopyDlg::kTableId, IDOK);
  EXPECT_EQ(view->CopyGraph(), 1);
  EXPECT_EQ(view->LastCopyChoice(), 1);
  EXPECT_EQ(sw::clipboard::Text().substr(0, 6), u"\tKnown");
  EXPECT_FALSE(sw::clipboard::IsOpen());

  // Cancel: nothing opened, nothing changed, the last choice kept.
  choose(ResultsViewCopyDlg::kGraphId, IDCANCEL);
  EXPECT_EQ(view->CopyGraph(), 1);
  EXPECT_EQ(view->LastCopyChoice(), 1);
  EXPECT_FALSE(sw::clipboard::IsOpen());
  EXPECT_EQ(sw::clipboard::Text().substr(0, 6), u"\tKnown");

  // The graph: an enhanced metafile replaces the text.
  choose(ResultsViewCopyDlg::kGraphId, IDOK);
  view->CopyGraph();
  EXPECT_EQ(view->LastCopyChoice(), 0);
  EXPECT_NE(sw::clipboard::EnhMetaFile(), nullptr);
  EXPECT_FALSE(IsClipboardFormatAvailable(CF_UNICODETEXT));
  EXPECT_FALSE(sw::clipboard::IsOpen());
  // Each dialog opened with the last choice: graph, table, table.
  EXPECT_EQ(checked, (std::vector<int>{0, 1, 1}));
  delete view;
}

TEST_F(CuvetteTest, CopyChoiceDialogFollowsItsTemplate) {
  struct Case {
    std::int32_t given, shown;
  };
  for (const Case& c : {Case{0, 0}, Case{1, 1}, Case{2, 0}, Case{-5, 0}}) {
    ResultsViewCopyDlg dialog(Parent(), c.given);
    sw::test::OnModal(ResultsViewCopyDlg::kTemplateId, [&](HWND d) {
      EXPECT_EQ(IsDlgButtonChecked(d, ResultsViewCopyDlg::kGraphId) == BST_CHECKED, c.shown == 0);
      EXPECT_EQ(IsDlgButtonChecked(d, ResultsViewCopyDlg::kTableId) == BST_CHECKED, c.shown == 1);
      // Controls where template 121 puts them (dialog units → pixels of this dialog).
      struct Place {
        int id;
        RECT units;
      };
      for (const Place& p : {Place{ResultsViewCopyDlg::kGraphId, {8, 8, 138, 18}},
                             Place{ResultsViewCopyDlg::kTableId, {8, 24, 138, 34}},
                             Place{IDOK, {36, 42, 86, 56}}, Place{IDCANCEL, {90, 42, 140, 56}}}) {
        RECT expected = p.units;
        MapDialogRect(d, &expected);
        RECT actual{};
        GetWindowRect(GetDlgItem(d, p.id), &actual);
        MapWindowPoints(nullptr, d, reinterpret_cast<POINT*>(&actual), 2);
        EXPECT_EQ(actual.left, expected.left) << p.id;
        EXPECT_EQ(actual.top, expected.top) << p.id;
        EXPECT_EQ(actual.right, expected.right) << p.id;
        EXPECT_EQ(actual.bottom, expected.bottom) << p.id;
      }
      ui::Click(GetDlgItem(d, IDCANCEL));
    });
    EXPECT_EQ(dialog.Execute(), IDCANCEL);
  }
}

// ---- help ---------------------------------------------------------------------------------------

TEST_F(CuvetteTest, HelpTopicFollowsTheWorkflowKind) {
  CuvetteView* view = Open();
  EXPECT_EQ(view->GetHelpTopic().ToStdString(), u"pv_cuvette_calibration");
  struct Kind {
    std::int32_t kind;
    const char16_t* topic;
  };
  for (const Kind& k : {Kind{1, u"pv_cuvette_calibration_small"}, Kind{2, u"pv_workflows"}}) {
    SetWorkflowMode(k.kind);
    EXPECT_EQ(view->GetHelpTopic().ToStdString(), k.topic) << k.kind;
  }
  delete view;
}

// ---- layout and pictures ------------------------------------------------------------------------

using ViewTesting::SetPrimaryDpi;

TEST_F(CuvetteTest, LayoutSplitsTableAndGraphAboveTheBand) {
  // With u = ⌊13 dpi / 96⌋ and m = ⌊u / 2⌋ on a 760 × 460 view: table width T = 380 − 2m, graph
  // width G = 760 − 3m − T, band B = u + 2m, group box X = 4u + 2m.
  struct Case {
    UINT dpi;
    int m, tableWidth, tableHeight, graphLeft, band, boxTop, boxHeight;
  };
  for (const Case& c : {Case{96, 6, 368, 321, 386, 25, 365, 64},      // u 13
                        Case{144, 9, 362, 255, 389, 37, 320, 94}}) {  // u 19
    SCOPED_TRACE(c.dpi);
    SetPrimaryDpi(c.dpi);
    SetTable({10, 20}, {{1, 2}});
    CuvetteView* view = Open(760, 460);
    const auto rect = [&](HWND w) {
      RECT r{};
      GetWindowRect(w, &r);
      MapWindowPoints(nullptr, view->GetHandle(), reinterpret_cast<POINT*>(&r), 2);
      return r;
    };
    auto* manager = static_cast<TVF_TableViewMgr*>(view->Manager().Get());
    const RECT table = rect(manager->TableWindow()->GetHandle());
    EXPECT_EQ(table.left, c.m);
    EXPECT_EQ(table.top, c.m);
    EXPECT_EQ(table.right - table.left, c.tableWidth);
    EXPECT_EQ(table.bottom - table.top, c.tableHeight);
    const RECT graph = rect(view->Graph()->GetHandle());
    EXPECT_EQ(graph.left, c.graphLeft);
    EXPECT_EQ(graph.top, c.m);
    EXPECT_EQ(graph.right, 760 - c.m);
    EXPECT_EQ(graph.bottom, 460 - c.band);
    const RECT box = rect(Child(view, kCuvetteGroupBoxId));
    EXPECT_EQ(box.top, c.boxTop);
    EXPECT_EQ(box.bottom - box.top, c.boxHeight);
    EXPECT_EQ(box.right - box.left, c.tableWidth);
    // "Set From Selection" sits m under the table, "Delete Row..." ends at the table's width.
    EXPECT_EQ(rect(Child(view, kCuvetteSetFromSelectionId)).top, table.bottom + c.m);
    EXPECT_EQ(rect(Child(view, kCuvetteDeleteRowId)).right, c.tableWidth);
    // The band's controls are centred on its middle line.
    const RECT enable = rect(Child(view, kCuvetteEnableId));
    EXPECT_NEAR((enable.top + enable.bottom) / 2.0, 460 - c.band / 2.0, 1.0);
    // Separators: across the view one pixel above the band, and down between table and graph.
    const gdi::Surface picture = sw::RenderWindow(view->GetHandle());
    EXPECT_EQ(picture.ColorAt(2, 460 - c.band - 1), RGB(223, 223, 223));
    EXPECT_EQ(picture.ColorAt(760 - c.m - (760 - 3 * c.m - c.tableWidth), c.m + 2),
              RGB(223, 223, 223));
    EXPECT_EQ(picture.ColorAt(2, 458), GetSysColor(COLOR_BTNFACE));
    delete view;
  }
}

// At the small sizes (150 to 320 px) the parts below the table take only the room of what they
// show: no row of buttons where "Set From Selection" does not fit the table's width, the group box
// only where its title fits (else a strip for Apply alone, or nothing): the table has at least
// 45% of the height above the band, and no control shown stands over it or past the view.
TEST_F(CuvetteTest, AtSmallSizesTheTableTakesTheRoomOfThePartsLeftOut) {
  for (const UINT dpi : {96u, 144u}) {
    SetPrimaryDpi(dpi);
    const int u = static_cast<int>(13 * dpi / 96), m = u / 2, band = u + 2 * m;
    for (const auto& [w, h] : {std::pair{150, 150}, {200, 200}, {250, 200}, {320, 240}}) {
      SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h) + " at " + std::to_string(dpi));
      SetTable({10, 20, 30, 40}, {{1, 2}, {2, 3}, {3, 4}, {4, 5}});
      CuvetteView* view = Open(w, h);
      const auto rect = [&](HWND window) {
        RECT r{};
        GetWindowRect(window, &r);
        MapWindowPoints(nullptr, view->GetHandle(), reinterpret_cast<POINT*>(&r), 2);
        return r;
      };
      auto* manager = static_cast<TVF_TableViewMgr*>(view->Manager().Get());
      const RECT table = rect(manager->TableWindow()->GetHandle());
      EXPECT_GE(table.bottom - table.top, 0.45 * (h - band)) << table.bottom - table.top;
      for (const int id : {kCuvetteSetFromSelectionId, kCuvetteDeleteRowId, kCuvetteGroupBoxId,
                           kCuvetteCalibrationTextId, kCuvetteApplyId}) {
        HWND child = Child(view, id);
        if (!IsWindowVisible(child)) continue;
        const RECT r = rect(child);
        EXPECT_GE(r.top, table.bottom) << id;
        EXPECT_LE(r.bottom, h - band) << id;
        EXPECT_GE(r.left, 0) << id;
        EXPECT_LE(r.right, w / 2) << id;
      }
      WritePicture(view->GetHandle(), "cuvette_view_small_" + std::to_string(w) + "x" +
                                          std::to_string(h) + "_" + std::to_string(dpi));
      delete view;
    }
  }
}

// Titles longer than the default column width ("Conductance 12 (kRVU)" with twelve samples in the
// conductance calibration's unit, one its rule takes): each column widens to hold its title, which is drawn whole and
// centred in it (its last glyph inside the column, with ink), at 96 and 144 DPI.
TEST_F(CuvetteTest, ColumnsHoldTheirTitlesAtEitherDpi) {
  SetWorkflowMode(1);
  // The readings are in the conductance line's unit once that line is applied.
  ModelBaseNoTpl& conductance = Model(kModelConductanceCalib);
  SetConductanceUnitSetting(conductance, PrefixedUnit(u"RVU", u'k'));
  for (const auto& [id, value] : {std::pair{kSettingConductanceBase1, 0.0},
                                  {kSettingConductanceConverted1, 0.0},
                                  {kSettingConductanceBase2, 1.0},
                                  {kSettingConductanceConverted2, 1.0}})
    *conductance.GetDoubleSetting(id) = value;
  *conductance.GetBoolSetting(kSettingConductanceApplied) = true;
  conductance.Commit();
  std::vector<std::vector<double>> readings(12, std::vector<double>{1, 2});
  SetTable({10, 20}, readings);
  GiveViewsRoom(1400, 900);
  for (UINT dpi : {96u, 144u}) {
    SCOPED_TRACE(dpi);
    SetPrimaryDpi(dpi);
    CuvetteView* view =
        Open(MulDiv(760, static_cast<int>(dpi), 96), MulDiv(460, static_cast<int>(dpi), 96));
    auto* manager = static_cast<TVF_TableViewMgr*>(view->Manager().Get());
    TVF_Grid::EventGridControl* grid = manager->TableWindow()->MainGrid();
    TVF_Grid::GridPane* pane = grid->Pane();
    HWND titles = grid->TitleBar()->GetHandle();
    ASSERT_EQ(pane->ColumnCount(), 14);  // known volumes, twelve samples and the empty one
    HDC dc = GetDC(titles);
    HGDIOBJ old = SelectObject(dc, grid->TitleFont());
    const auto extent = [&](const Qor::String& text, int n) {
      SIZE size{0, 0};
      GetTextExtentPoint32W(dc, text.c_str(), n, &size);
      return static_cast<int>(size.cx);
    };
    EXPECT_EQ(pane->Column(13)->title.ToStdString(), u"Conductance 13 (kRVU)");
    for (int i = 0; i < pane->ColumnCount(); ++i) {
      SCOPED_TRACE(i);
      grid->ScrollToColumn({i + grid->fixedColumns, grid->fixedColumns});
      sw::PumpUntilIdle();
      const TVF_Grid::GridColumn* column = pane->Column(i);
      const int n = static_cast<int>(column->title.Length());
      const int whole = extent(column->title, n), head = extent(column->title, n - 1);
      // The title's box is the column less its left pixel.
      ASSERT_LT(whole, column->width - 1) << column->title.ToStdString().size();
      RECT client{};
      GetClientRect(titles, &client);
      const int left = column->x - pane->hOffset, right = left + column->width;
      if (right > client.right) continue;  // the last page: shown from its first column
      const gdi::Surface picture = sw::RenderWindow(titles);
      const int start = (left + 1 + right) / 2 - whole / 2;
      int low = 255, high = 0;
      for (int y = 0; y < client.bottom; ++y)
        for (int x = std::max(start + head, left + 1); x < std::min(start + whole, right); ++x) {
          const COLORREF c = picture.ColorAt(x, y);
          const int luma = (GetRValue(c) * 299 + GetGValue(c) * 587 + GetBValue(c) * 114) / 1000;
          low = std::min(low, luma), high = std::max(high, luma);
        }
      EXPECT_GE(high - low, 80) << "no ink in the title's last glyph";
      if (i == 0 || i == 11)
        WritePicture(view->GetHandle(),
                     "cuvette_titles_" + std::to_string(dpi) + "_" + std::to_string(i));
    }
    SelectObject(dc, old);
    ReleaseDC(titles, dc);
    delete view;
  }
}

// At the narrowest width the view answers to WM_GETMINMAXINFO, every control lies inside the
// view, "Set From Selection" and "Delete Row..." stand side by side, Apply beside the calibration
// text (wrapped onto at most its two lines) and every text fits its control, at 96 and 144 DPI;
// the error marker, shown after the intercept edit, too.
TEST_F(CuvetteTest, AtItsLeastWidthEveryControlStaysInsideTheView) {
  SetTable({10, 20, 30, 40}, {{13.304, 19.757, 32.225, 32.945}, {13.551, 29.166, 32.515, 33.36}});
  GiveViewsRoom(1400, 900);
  for (UINT dpi : {96u, 144u}) {
    SCOPED_TRACE(dpi);
    SetPrimaryDpi(dpi);
    const int h = MulDiv(480, static_cast<int>(dpi), 96);
    CuvetteView* view = Open(MulDiv(900, static_cast<int>(dpi), 96), h);
    ASSERT_TRUE(view->FitValid());
    ShowWindow(Child(view, kCuvetteErrorId), SW_SHOWNOACTIVATE);
    MINMAXINFO info{};
    SendMessageW(view->GetHandle(), WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    const int least = info.ptMinTrackSize.x;
    EXPECT_GT(least, MulDiv(300, static_cast<int>(dpi), 96));
    EXPECT_LT(least, MulDiv(900, static_cast<int>(dpi), 96));
    MoveWindow(view->GetHandle(), 0, 0, least, h, TRUE);
    sw::PumpUntilIdle();
    ViewTesting::ExpectControlsWholeInside(view->GetHandle());
    const auto rect = [&](int id) {
      RECT r{};
      GetWindowRect(Child(view, id), &r);
      MapWindowPoints(nullptr, view->GetHandle(), reinterpret_cast<POINT*>(&r), 2);
      return r;
    };
    EXPECT_LT(rect(kCuvetteSetFromSelectionId).right, rect(kCuvetteDeleteRowId).left);
    const RECT box = rect(kCuvetteGroupBoxId), apply = rect(kCuvetteApplyId);
    EXPECT_TRUE(IsWindowVisible(Child(view, kCuvetteApplyId)));
    EXPECT_LE(apply.right, box.right);
    EXPECT_LE(rect(kCuvetteCalibrationTextId).right, apply.left);
    // The band's controls one after another, the error marker last, clear of the size grip.
    int right = 0;
    for (int id : {kCuvetteEnableId, kCuvetteVolumeLabelId, kCuvetteSlopeEditId,
                   kCuvetteConductanceLabelId, kCuvetteInterceptEditId, kCuvetteErrorId}) {
      EXPECT_GE(rect(id).left, right) << id;
      right = rect(id).right;
    }
    EXPECT_LE(right, view->GripRect().left);
    const gdi::Surface picture = sw::RenderWindow(view->GetHandle());
    for (int id :
         {kCuvetteApplyId, kCuvetteEnableId, kCuvetteSetFromSelectionId, kCuvetteDeleteRowId}) {
      std::string why;
      EXPECT_TRUE(sw::LastGlyphShown(picture, view->GetHandle(), Child(view, id), &why))
          << id << ": " << why;
    }
    WritePicture(view->GetHandle(), "cuvette_view_least_" + std::to_string(dpi));
    delete view;
  }
}

TEST_F(CuvetteTest, PicturesOfTheAnalysedRecordingAndTheDialog) {
  AnalyseBundledRecording();
  ASSERT_GT(doc_->Results().First().LoopCount(), 100);
  SetSettingValue<SettingType::kBool>(Model(kModelSetup), kSettingGuidedWorkflow, false);
  Model(kModelSetup).Commit();
  // Room for the view at 144 DPI inside the document window.
  MoveWindow(frame_, 0, 0, 1440, 960, TRUE);
  MoveWindow(docWindow_, 0, 0, 1400, 900, TRUE);
  for (UINT dpi : {96u, 144u}) {
    SCOPED_TRACE(dpi);
    SetPrimaryDpi(dpi);
    const int w = dpi == 96 ? 900 : 1350, h = dpi == 96 ? 480 : 720;
    CuvetteView* view = Open(w, h);
    SetCuvetteKnownVolumesSetting(Cuvette(), {});
    SetCuvetteConductanceMatrixSetting(Cuvette(), ValueMatrix());
    Cuvette().Commit();
    FillCuvetteFromSelections(*doc_, *view);
    // Four known volumes with two readings each, every reading a mean of the volume channel.
    ASSERT_EQ(Volumes().size(), 4u);
    EXPECT_NEAR(Volumes()[3], 40 * kMicro, 1e-18);
    ASSERT_EQ(Readings().rows, 2);
    ASSERT_EQ(Readings().columns, 4);
    for (double v : Readings().values) EXPECT_TRUE(std::isfinite(v));
    EXPECT_LE(Readings().Cell(0, 0), Readings().Cell(1, 3));  // ordered by their mean
    EXPECT_TRUE(view->FitValid());
    EXPECT_GT(view->FitSlope(), 0.0);
    // The recording's volume channel is in µL without a conversion: the readings are shown as
    // it shows them (one-second means of about 13 to 34 µL) and the x axis runs in the same
    // numbers, stored in litres.
    EXPECT_EQ(Cell(view, 0, 2), u"Conductance 1 (\u00B5L)");
    for (std::uint32_t row = 1; row <= 4; ++row)
      for (std::uint32_t column = 2; column <= 3; ++column) {
        const double shown = std::stod(Utf16ToUtf8(Cell(view, row, column)));
        EXPECT_GT(shown, 5.0) << row << " " << column;
        EXPECT_LT(shown, 60.0) << row << " " << column;
        EXPECT_NEAR(Readings().Cell(static_cast<std::int32_t>(column) - 2,
                                    static_cast<std::int32_t>(row) - 1),
                    shown * kMicro, shown * kMicro * 1e-4);
      }
    {
      double a = 0, b = 0;
      view->Graph()->Engine().GetXDomain(&a, &b);
      EXPECT_GE(a, 0.0);
      EXPECT_LT(b, 100.0);
    }
    // Every point, stored in litres and siemens, lies inside the shown ranges in µL and mS, and
    // the graph maps it inside the plot area.
    std::int32_t n = 0;
    const float *px = nullptr, *py = nullptr;
    COLORREF colour = 0;
    ASSERT_TRUE(view->GetPlotRecord(view->GetFirstPlotId(), &n, &px, &py, &colour));
    ASSERT_EQ(n, 8);
    MGraph1::Graph2DDrawer& engine = view->Graph()->Engine();
    double x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    engine.GetXDomain(&x0, &x1);
    engine.GetYDomain(&y0, &y1);
    const RECT plot = engine.PlotRect(engine.ClientRectangle());
    for (std::int32_t i = 0; i < n; ++i) {
      const double shownX = px[i] * view->GetXScale(), shownY = py[i] * view->GetYScale();
      EXPECT_TRUE(shownX > x0 && shownX < x1) << shownX;
      EXPECT_TRUE(shownY > y0 && shownY < y1) << shownY;
      const double gx = engine.XPixelTransform().ToPixel(px[i], plot.left);
      const double gy = engine.YPixelTransform().ToPixel(py[i], plot.top);
      EXPECT_TRUE(gx > plot.left && gx < plot.right) << gx;
      EXPECT_TRUE(gy > plot.top && gy < plot.bottom) << gy;
    }
    WritePicture(view->GetHandle(), "cuvette_view_" + std::to_string(dpi));
    // Narrow, with the long calibration text: Apply stays whole inside the group box, beside the
    // text (which wraps), and the empty edits keep room for a number of ten characters.
    const int narrow = MulDiv(560, static_cast<int>(dpi), 96);
    MoveWindow(view->GetHandle(), 0, 0, narrow, h, TRUE);
    sw::PumpUntilIdle();
    const auto rect = [&](int id) {
      RECT r{};
      GetWindowRect(Child(view, id), &r);
      MapWindowPoints(nullptr, view->GetHandle(), reinterpret_cast<POINT*>(&r), 2);
      return r;
    };
    const RECT box = rect(kCuvetteGroupBoxId), apply = rect(kCuvetteApplyId);
    const RECT text = rect(kCuvetteCalibrationTextId);
    EXPECT_TRUE(IsWindowVisible(Child(view, kCuvetteApplyId)));
    EXPECT_GE(apply.left, box.left);
    EXPECT_LE(apply.right, box.right);
    EXPECT_LE(text.right, apply.left);
    const gdi::Surface narrowPicture = sw::RenderWindow(view->GetHandle());
    WritePicture(view->GetHandle(), "cuvette_view_narrow_" + std::to_string(dpi));
    // The button's caption is drawn: dark pixels inside its face, none left of the box's edge.
    int dark = 0;
    for (int y = apply.top + 2; y < apply.bottom - 2; ++y)
      for (int x = apply.left + 2; x < apply.right - 2; ++x)
        if (GetRValue(narrowPicture.ColorAt(x, y)) < 80) ++dark;
    EXPECT_GT(dark, 10);
    for (int id : {kCuvetteSlopeEditId, kCuvetteInterceptEditId}) {
      EXPECT_EQ(GetWindowTextLengthW(Child(view, id)), 0);  // still empty
      const RECT edit = rect(id);
      EXPECT_GE(edit.right - edit.left, MulDiv(60, static_cast<int>(dpi), 96)) << id;
    }
    delete view;

    ResultsViewCopyDlg dialog(Parent(), 1);
    gdi::Surface picture;
    sw::test::OnModal(ResultsViewCopyDlg::kTemplateId, [&](HWND d) {
      picture = sw::RenderWindow(d);
      WritePicture(d, "copy_choice_" + std::to_string(dpi));
      ui::Click(GetDlgItem(d, IDCANCEL));
    });
    EXPECT_EQ(dialog.Execute(), IDCANCEL);
    ASSERT_GT(picture.width, 0);
    EXPECT_EQ(picture.ColorAt(picture.width / 2, picture.height - 2), GetSysColor(COLOR_3DFACE));
  }
}

// The Help button in the bottom band's corner covers nothing: at every size from render's
// smallest to 400 px and at 96 and 144 DPI no control shown stands over the button's rectangle,
// and the "Enable cuvette calibration" check box, where it is shown, has its text whole (it fits
// the box, which lies in the view, and its last glyph is drawn).
TEST_F(CuvetteTest, NoControlStandsUnderTheHelpButtonAtAnySize) {
  SetTable({10, 20, 30, 40}, {{1, 2}, {2, 3}, {3, 4}, {4, 5}});
  GiveViewsRoom(1400, 900);
  for (const UINT dpi : {96u, 144u}) {
    SetPrimaryDpi(dpi);
    for (const int w : {100, 150, 200, 250, 280, 300, 320, 350, 400}) {
      for (const int h : {100, 200, 300, 400}) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h) + " at " + std::to_string(dpi));
        CuvetteView* view = Open(w, h);
        sw::PumpUntilIdle();
        const auto rect = [&](HWND window) {
          RECT r{};
          GetWindowRect(window, &r);
          MapWindowPoints(nullptr, view->GetHandle(), reinterpret_cast<POINT*>(&r), 2);
          return r;
        };
        ASSERT_NE(view->HelpButton(), nullptr);
        HWND helpWindow = view->HelpButton()->GetHandle();
        ASSERT_TRUE(IsWindowVisible(helpWindow));
        const RECT help = rect(helpWindow);
        for (HWND child = GetWindow(view->GetHandle(), GW_CHILD); child != nullptr;
             child = GetWindow(child, GW_HWNDNEXT)) {
          if (child == helpWindow || !IsWindowVisible(child)) continue;
          const RECT r = rect(child);
          const bool over = r.left < help.right && help.left < r.right && r.top < help.bottom &&
                            help.top < r.bottom;
          EXPECT_FALSE(over)
              << "control " << GetDlgCtrlID(child) << " at (" << r.left << "," << r.top << ")-("
              << r.right << "," << r.bottom << ") under Help at (" << help.left << "," << help.top
              << ")-(" << help.right << "," << help.bottom << ")";
        }
        HWND enable = Child(view, kCuvetteEnableId);
        if (IsWindowVisible(enable)) {
          const RECT r = rect(enable);
          EXPECT_GE(r.left, 0);
          EXPECT_LE(r.right, w);
          for (const sw::TextFit& fit : sw::ClippedTexts(view->GetHandle(), true))
            EXPECT_NE(fit.id, kCuvetteEnableId) << "the check box's text is cut";
          std::string why;
          EXPECT_TRUE(sw::LastGlyphShown(sw::RenderWindow(view->GetHandle()), view->GetHandle(),
                                         enable, &why))
              << why;
        }
        if (w == 250 && h == 200)
          WritePicture(view->GetHandle(), "cuvette_view_help_250x200_" + std::to_string(dpi));
        delete view;
      }
    }
  }
}

// The graph's axis texts stand apart at every size from render's smallest to 400 px, at 96 and
// 144 DPI: the y axis's title, turned along the axis, is drawn over none of the axis's numbers
// (in a graph narrower than the axis with its title the title is left out), read from the
// drawing calls of the view's picture. At the default size the title is drawn.
TEST_F(CuvetteTest, TheYAxisTitleStandsOverNoNumberAtAnySize) {
  SetTable({10, 20, 30, 40}, {{1, 2}, {2, 3}, {3, 4}, {4, 5}});
  GiveViewsRoom(1400, 900);
  // A text call's glyph box in its surface's pixels: its advances across, the em square down to
  // the baseline, turned counter-clockwise about its reference point by the font's escapement.
  const auto box = [](const gdi::Op& op) {
    const int leading = std::max(0, op.font.ascent + op.font.descent - op.font.emHeight);
    RECT body{op.rect.left, op.rect.top + leading, op.rect.right, op.rect.top + op.font.ascent};
    if (op.font.escapement != 0 && !op.points.empty()) {
      const POINT ref = op.points[0];
      const double angle = op.font.escapement / 10.0 * M_PI / 180.0;
      const double c = std::cos(angle), s = std::sin(angle);
      double left = INFINITY, top = INFINITY, right = -INFINITY, bottom = -INFINITY;
      for (const double dx : {double(body.left - ref.x), double(body.right - ref.x)}) {
        for (const double dy : {double(body.top - ref.y), double(body.bottom - ref.y)}) {
          left = std::min(left, ref.x + dx * c + dy * s);
          right = std::max(right, ref.x + dx * c + dy * s);
          top = std::min(top, ref.y - dx * s + dy * c);
          bottom = std::max(bottom, ref.y - dx * s + dy * c);
        }
      }
      body = RECT{static_cast<LONG>(std::lround(left)), static_cast<LONG>(std::lround(top)),
                  static_cast<LONG>(std::lround(right)), static_cast<LONG>(std::lround(bottom))};
    }
    const LONG ox = op.surfaceOrigin.x, oy = op.surfaceOrigin.y;
    return RECT{body.left + ox, body.top + oy, body.right + ox, body.bottom + oy};
  };
  struct Size {
    int w, h;
  };
  std::vector<Size> sizes{{760, 460}};
  for (const int w : {100, 120, 150, 200, 250, 300, 400})
    for (const int h : {100, 200, 300, 400}) sizes.push_back({w, h});
  for (const UINT dpi : {96u, 144u}) {
    SetPrimaryDpi(dpi);
    for (const Size& size : sizes) {
      SCOPED_TRACE(std::to_string(size.w) + "x" + std::to_string(size.h) + " at " +
                   std::to_string(dpi));
      CuvetteView* view = Open(size.w, size.h);
      sw::PumpUntilIdle();
      struct Drawn {
        std::u16string text;
        RECT box;
        const gdi::Surface* surface;
      };
      std::vector<Drawn> turned, level;
      gdi::SetOpObserver([&](const gdi::Op& op, gdi::DcKind, const gdi::Surface* target) {
        if (op.kind != gdi::OpKind::kText || op.text.empty()) return;
        (op.font.escapement != 0 ? turned : level).push_back({op.text, box(op), target});
      });
      ::RedrawWindow(view->GetHandle(), nullptr, nullptr,
                     RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
      gdi::SetOpObserver(nullptr);
      // Only texts on one surface (the graph's) can stand over each other.
      for (const Drawn& t : turned) {
        for (const Drawn& r : level) {
          if (r.surface != t.surface) continue;
          const bool over = t.box.left < r.box.right && r.box.left < t.box.right &&
                            t.box.top < r.box.bottom && r.box.top < t.box.bottom;
          EXPECT_FALSE(over) << "\"" << Utf16ToUtf8(t.text) << "\" over \"" << Utf16ToUtf8(r.text)
                             << "\"";
        }
      }
      if (size.w == 760) {
        EXPECT_FALSE(turned.empty()) << "no y axis title at the default size";
      }
      if (size.w == 100 && size.h == 400)
        WritePicture(view->GetHandle(), "cuvette_view_100x400_" + std::to_string(dpi));
      delete view;
    }
  }
}

// The well table shows its first row at the top at every height down to a page of one row, once
// its first cell is selected as the pictures select it (the thumb at the top), at 96 and 144 DPI.
TEST_F(CuvetteTest, TheTableScrolledToItsTopShowsRowOneAtEveryHeight) {
  for (const UINT dpi : {96u, 144u}) {
    SetPrimaryDpi(dpi);
    for (const int h : {130, 150, 170, 190, 200, 220, 240}) {
      SCOPED_TRACE(std::to_string(h) + " px high at " + std::to_string(dpi));
      SetTable({10, 20, 30, 40}, {{13.304, 19.757, 32.225, 32.945}});
      CuvetteView* view = Open(250, h);
      auto* manager = static_cast<TVF_TableViewMgr*>(view->Manager().Get());
      TVF_Grid::EventGridControl* grid = manager->TableWindow()->MainGrid();
      const TableView::SelectedColumnRows first{1, 1, 2};
      manager->SelectCells(0, &first);
      sw::PumpUntilIdle();
      if (grid->Pane()->visibleRows >= 1) {
        EXPECT_EQ(grid->Pane()->firstRow, 0) << grid->Pane()->visibleRows << " rows a page";
        EXPECT_EQ(grid->RowLabels()->firstRow, 0);
        EXPECT_EQ(grid->VScrollBar()->GetPosition(), 0);
      }
      delete view;
    }
  }
}

// Over a table of sizes at 96 and 144 DPI the group box is shown with its calibration text whole
// or not at all (Apply then stands alone in its strip).
TEST_F(CuvetteTest, TheGroupBoxIsShownWithItsTextOrNotAtAll) {
  for (const UINT dpi : {96u, 144u}) {
    SetPrimaryDpi(dpi);
    for (const int w : {250, 320, 400, 600, 760})
      for (int h = 100; h <= 420; h += 10) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h) + " at " + std::to_string(dpi));
        SetTable({10, 20, 30, 40}, {{13.304, 19.757, 32.225, 32.945}});
        CuvetteView* view = Open(w, h);
        EXPECT_EQ(IsWindowVisible(Child(view, kCuvetteGroupBoxId)),
                  IsWindowVisible(Child(view, kCuvetteCalibrationTextId)));
        delete view;
      }
  }
}

// Over a table of sizes at 96 and 144 DPI, where the table would show no row the parts below it
// give way in one order (the buttons under the table, then the group box, then Apply's strip): a
// part shown means the table shows a row, and Apply (last to go) stands wherever a part before it
// does and it fits the width.
TEST_F(CuvetteTest, PartsBelowTheTableGiveWayToItInOneOrder) {
  for (const UINT dpi : {96u, 144u}) {
    SetPrimaryDpi(dpi);
    const int u = static_cast<int>(13 * dpi / 96), m = u / 2;
    for (const int w : {250, 320, 400, 600, 760})
      for (int h = 100; h <= 420; h += 10) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h) + " at " + std::to_string(dpi));
        SetTable({10, 20, 30, 40}, {{13.304, 19.757, 32.225, 32.945}});
        CuvetteView* view = Open(w, h);
        auto* manager = static_cast<TVF_TableViewMgr*>(view->Manager().Get());
        const int rows = manager->TableWindow()->MainGrid()->Pane()->visibleRows;
        const bool buttons = IsWindowVisible(Child(view, kCuvetteSetFromSelectionId));
        const bool box = IsWindowVisible(Child(view, kCuvetteGroupBoxId));
        const bool apply = IsWindowVisible(Child(view, kCuvetteApplyId));
        if (buttons || box || apply) {
          EXPECT_GE(rows, 1) << buttons << box << apply;
        }
        RECT applyRect{};
        GetClientRect(Child(view, kCuvetteApplyId), &applyRect);
        const bool applyFitsWidth = 4 * m + applyRect.right <= w / 2 - 2 * m;
        if ((buttons || box) && applyFitsWidth) {
          EXPECT_TRUE(apply) << buttons << box;
        }
        delete view;
      }
  }
}

}  // namespace

}  // namespace cuvette_cal_view_test
