/*
 * Sets up and takes down what the table view tests share. SetUp makes the host, document, handler
 * and manager; a test may then call MakeWindow to put a table window over `table` in a frame of
 * its own, and SendHostMessage reaches that window through the handler.
 */
#include "tableview/tests/table_view_test_support.h"

#include "platform/win/gdi/gdi.h"
#include "platform/win/user/desktop.h"

namespace tableview_test {

HRESULT ViewHandler::QueryInterface(REFIID iid, void** out) {
  *out = nullptr;
  // IUnknown is answered through the IMessageHandler base, so each query for it gives the same
  // pointer, as COM identity requires.
  if (iid == IID_IUnknown || iid == IID_IMessageHandler)
    *out = static_cast<IMessageHandler*>(this);
  else if (iid == IID_ISimpleMessageHandler)
    *out = static_cast<ISimpleMessageHandler*>(this);
  else
    return E_NOINTERFACE;
  AddRef();
  return S_OK;
}

ULONG ViewHandler::Release() {
  // The count is kept in a local because refs_ is gone once the object deletes itself.
  const LONG n = --refs_;
  if (n == 0) delete this;
  return static_cast<ULONG>(n);
}

void TableViewTest::SetUp() {
  sw::ResetDesktop();
  gdi::ResetSysColors();
  host_.emplace();
  auto recording = std::make_unique<HostDoc::DataDocument>();
  for (const char16_t* title : {u"Pressure", u"Volume", u"ECG"}) recording->AddChannel(title, u"");
  document = new Kiv::HostDataDocument(std::move(recording));  // one reference
  document->SetDocumentTitle(u"rat12");
  handler = new ViewHandler();
  ITableViewManager* created = nullptr;
  // A failed assertion leaves mgr null and skips the test body, but TearDown still runs; hence its
  // null checks.
  ASSERT_EQ(CreateTableViewMgr(&created), S_OK);
  mgr = static_cast<TVF_TableViewMgr*>(created);
}

void TableViewTest::TearDown() {
  // The manager goes first, while the frame, handler and document it was given still exist. The
  // host, made before them, goes last.
  if (mgr) mgr->Release();
  mgr = nullptr;
  if (frame_) ::DestroyWindow(frame_);
  if (handler) handler->Release();
  if (document) static_cast<ITrellDataDocument*>(document)->Release();
  sw::ResetDesktop();
  host_.reset();
}

int TableViewTest::AverageCharWidth(TVF_Grid::GridControl* grid) {
  HDC screen = ::GetDC(nullptr);
  HGDIOBJ old = ::SelectObject(screen, grid->CellFont());
  TEXTMETRICW metrics{};
  ::GetTextMetricsW(screen, &metrics);
  ::SelectObject(screen, old);
  ::ReleaseDC(nullptr, screen);
  return metrics.tmAveCharWidth;
}

void TableViewTest::MakeWindow(DWORD options, int columns, int rows, int summaryRows, int w,
                               int h) {
  table.columns = columns, table.rows = rows, table.summaryRows = summaryRows;
  frame_ = ::CreateWindowExW(0, u"STATIC", u"", WS_POPUP | WS_VISIBLE, 0, 0, w, h, nullptr,
                             nullptr, nullptr, nullptr);
  ASSERT_EQ(mgr->CreateTableWindow(options, frame_, static_cast<ITrellDataDocument*>(document),
                                   static_cast<IMessageHandler*>(handler), &table, &table,
                                   &actions, nullptr),
            S_OK);
  ASSERT_NE(View(), nullptr);
  // Main() goes through View(), so the null check has to come first. An average width of 5 gives
  // labels 30 pixels wide.
  const int labels = 6 * AverageCharWidth(Main());
  EXPECT_EQ(mgr->Move(0, 0, 0, w, h, labels, 100, 0), S_OK);
  // Attached only after the move, so that notifications sent during creation and the move itself
  // don't reach the observer.
  static_cast<ISubject*>(View())->Attach(&observer);
  sw::PumpUntilIdle();
}

HRESULT TableViewTest::SendHostMessage(DWORD id) {
  return Host().SendFromOutside(static_cast<IMessageHandler*>(handler), id, 0, nullptr, 0);
}

}  // namespace tableview_test
