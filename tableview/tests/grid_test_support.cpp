/*
 * Builds a real grid window on a simulated desktop and surrounds it with fakes that feed it data
 * and write down what it reports. SetUp resets the desktop, MakeGrid wires table, actions,
 * renderer and observer to a new grid, and the test then drives the grid and compares the recorded
 * strings or events. The recorders only append, so a test clears them before the step it wants to
 * check. TearDown takes the windows apart before the host goes.
 */
#include "tableview/tests/grid_test_support.h"

#include "platform/win/gdi/gdi.h"
#include "platform/win/gdi/wingdi.h"
#include "platform/win/user/desktop.h"
#include "platform/win/user/window_dc.h"
#include "hostclient/kiv_guids.h"

namespace tableview_test {

namespace {
// Lower-case and without padding, so column 2, row 3 reads 200000003. Expected strings must be
// written the same way.
std::string Hex(CellCoordinate cell) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%llx", static_cast<unsigned long long>(cell));
  return buffer;
}
}  // namespace

HRESULT FakeTable::GetCellText(DWORD, CellCoordinate cell, Qor::String* text) {
  if (auto it = texts.find(cell); it != texts.end()) {
    *text = Qor::String::StringFromStdWString(it->second);
    return S_OK;
  }
  // Cells without a text of their own show their position as row.column in grid indexes: cell
  // 200000003 yields "3.2".
  std::string s = std::to_string(TableView::CellRow(cell)) + "." +
                  std::to_string(TableView::CellColumn(cell));
  *text = Qor::String::StringFromStdWString(std::u16string(s.begin(), s.end()));
  return S_OK;
}

HRESULT FakeTable::GetCellStyle(DWORD, CellCoordinate cell, std::uint32_t* style) {
  ++styleCalls;
  // Looked up with find, since operator[] would add an entry for each cell the grid asks about.
  auto it = styles.find(cell);
  *style = it == styles.end() ? 0 : it->second;
  return S_OK;
}

// "SelectionChanged <area>" and one "{column,rowBegin,rowEnd}" per record.
HRESULT RecordingActions::SelectionChanged(DWORD area,
                                           const TableView::SelectedColumnRows* records,
                                           LONG count) {
  std::string call = "SelectionChanged " + std::to_string(area);
  // With a null array only the area is logged. A cleared selection looks different: it comes as
  // one record of zeros.
  for (LONG i = 0; i < count && records; ++i)
    call += " {" + std::to_string(records[i].column) + "," + std::to_string(records[i].rowBegin) +
            "," + std::to_string(records[i].rowEnd) + "}";
  calls.push_back(call);
  return S_OK;
}

HRESULT RecordingActions::CellClicked(DWORD area, CellCoordinate cell) {
  calls.push_back("CellClicked " + std::to_string(area) + " " + Hex(cell));
  return S_OK;
}

HRESULT RecordingActions::CellEdited(DWORD area, CellCoordinate cell, const char16_t* text) {
  // Keeps a null text distinct from an empty one, which is logged as ''.
  std::u16string t = text ? text : u"(null)";
  // Each UTF-16 unit is narrowed to a char, so only ASCII text can be compared reliably.
  calls.push_back("CellEdited " + std::to_string(area) + " " + Hex(cell) + " '" +
                  std::string(t.begin(), t.end()) + "'");
  return S_OK;
}

HRESULT RecordingActions::CellCommand(DWORD first, LONG kind, CellCoordinate cell, LONG item) {
  calls.push_back("CellCommand " + std::to_string(first) + " " + std::to_string(kind) + " " +
                  Hex(cell) + " " + std::to_string(item));
  // The test chooses this result and so how the grid sees its command answered.
  return commandAnswer;
}

HRESULT RecordingActions::ShowLatestRowToggled(DWORD area, VARIANT_BOOL state) {
  // VARIANT_TRUE is -1, so a switched-on state is logged as -1, not 1.
  calls.push_back("ShowLatestRowToggled " + std::to_string(area) + " " + std::to_string(state));
  return S_OK;
}

HRESULT RecordingObserver::QueryInterface(REFIID iid, void** out) {
  if (iid == IID_IUnknown || iid == IID_IObserver) {
    *out = static_cast<IObserver*>(this);
    return S_OK;
  }
  *out = nullptr;
  return E_NOINTERFACE;
}

// The data argument is read as the address of 32-bit integers, and the event id decides how many.
// For other events it is left unread and the payload stays empty, because its layout is not known
// here.
LONG RecordingObserver::OnEvent(IUnknown*, DWORD eventId, DWORD, LONG_PTR data) {
  Event e{eventId, {}};
  const auto* record = reinterpret_cast<const std::int32_t*>(data);
  size_t n = 0;
  if (eventId == TVF_Grid::kEventFirstColumnChanged) n = 1;
  if (eventId == TVF_Grid::kEventColumnWidthChanged || eventId == TVF_Grid::kEventColumnMoved)
    n = 2;
  for (size_t i = 0; i < n && record; ++i) e.payload.push_back(record[i]);
  events.push_back(e);
  return 0;
}

// A single ExtTextOutW fills the cell and draws its clipped text, so a cell leaves one text
// operation to look for.
void TestRenderer::DrawCellFrame(HDC dc, const TVF_Grid::GridCell& cell, const RECT& r, bool) {
  Qor::String text;
  grid_.DataManager()->GetCellText(grid_.DataId(), TVF_Grid::ToCoordinate(cell), &text);
  ::ExtTextOutW(dc, r.left + 2, r.top + 1, ETO_OPAQUE | ETO_CLIPPED, &r, text.c_str(),
                text.Length(), nullptr);
}

void GridTest::SetUp() {
  sw::ResetDesktop();
  gdi::ResetSysColors();
  host_.emplace();
}

void GridTest::TearDown() {
  // The frame wraps the owner window and is the grid's parent, so it goes before the window is
  // destroyed. The grid pointer keeps its old value, and a test that carries on must reset it or
  // call MakeGrid.
  frame_.reset();
  if (owner_) ::DestroyWindow(owner_);
  sw::ResetDesktop();
  host_.reset();
}

TVF_Grid::EventGridControl& GridTest::MakeGrid(int columns, int rows, int width, bool toggle,
                                               IListGenerator* lists, bool rowMode) {
  owner_ = ::CreateWindowExW(0, u"STATIC", u"", WS_POPUP | WS_VISIBLE, 100, 100, 420, 320, nullptr,
                             nullptr, nullptr, nullptr);
  frame_ = std::make_unique<owl::TWindow>(owner_);
  table.rows = rows;
  table.columns = columns;
  // Passed its parent here, the grid belongs to the frame and is not deleted separately.
  grid = new TVF_Grid::EventGridControl(frame_.get());
  grid->toggleWanted = toggle;
  grid->SetIds(8, 8);
  grid->SetInterfaces(&table, &table, &actions, lists);
  grid->rowMode = rowMode;
  grid->CreateSelection();
  renderer = std::make_unique<TestRenderer>(*grid);
  grid->SetRenderer(renderer.get());
  grid->Attr.X = grid->Attr.Y = 0;
  grid->Attr.W = 10, grid->Attr.H = 10;
  // EXPECT and not ASSERT, which would need a function returning void.
  EXPECT_TRUE(grid->Create());
  grid->SetRowLabelWidth(40);
  for (int c = 0; c < columns; ++c) {
    std::string title = "Column " + std::to_string(c);
    grid->AddColumn(c, Qor::String::StringFromStdWString(std::u16string(title.begin(), title.end())),
                    width);
  }
  // One more than the data rows, since index 0 is the title row.
  grid->SetRowCount({rows + 1, 1});
  // The tests' numbers rest on this size: beside the 40-pixel labels it leaves a pane 342 pixels
  // wide, with 16 full rows to a page.
  grid->MoveWindow(0, 0, 400, 300, true);
  // Attached after the columns and the size are set, so events sent directly by those steps are
  // not recorded.
  static_cast<KivSubject*>(grid)->Attach(&observer);
  sw::PumpUntilIdle();
  return *grid;
}

void GridTest::Render() { sw::RenderWindow(owner_); }

// Keeps the drawing order, so tests can compare operations by position.
std::vector<gdi::Op> OpsOfKind(const std::vector<gdi::Op>& ops, gdi::OpKind kind) {
  std::vector<gdi::Op> out;
  for (const auto& op : ops)
    if (op.kind == kind) out.push_back(op);
  return out;
}

}  // namespace tableview_test
