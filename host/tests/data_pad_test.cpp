// The host's Data Pad as the data document hands it out, and the clipboard-watch service.
#include "host/data_pad.h"

#include <gtest/gtest.h>

#include "host/host_data_document.h"
#include "host/kiv_host.h"
#include "hostclient/host_commands.h"
#include "testsuite/test_host.h"

namespace {

IHostDataPad* PadOf(ITrellDataDocument* document) {
  IHostDataPadSource* source = nullptr;
  EXPECT_EQ(document->QueryInterface(IID_IHostDataPadSource, reinterpret_cast<void**>(&source)),
            S_OK);
  IHostDataPad* pad = nullptr;
  source->GetDataPad(&pad);
  source->Release();
  return pad;
}

TEST(DataPadTest, SparseCellsWithinTheSheetReachedFromADataDocument) {
  TestSuite::TestHost host;
  auto* document = new Kiv::HostDataDocument(std::make_unique<HostDoc::DataDocument>());
  IHostDataPad* pad = PadOf(document);
  ASSERT_NE(pad, nullptr);
  EXPECT_EQ(pad->SetCell(0, 0, 1048575, 3, u"last row", -1), S_OK);
  EXPECT_EQ(pad->SetCell(0, 0, 1048576, 0, u"beyond", -1), E_INVALIDARG);
  EXPECT_EQ(pad->SetCell(0, 0, -1, 0, u"before", -1), E_INVALIDARG);
  EXPECT_EQ(pad->SetCell(0, 0, 2, 0, u"b", -1), S_OK);
  BSTR text = nullptr;
  EXPECT_EQ(pad->GetCellText(1048575, 3, &text), S_OK);
  EXPECT_EQ(std::u16string(text), u"last row");
  SysFreeString(text);
  EXPECT_EQ(pad->GetCellText(5, 5, &text), S_OK);
  EXPECT_EQ(text, nullptr);  // an empty cell
  EXPECT_EQ(pad->GetCellText(1048576, 0, &text), E_INVALIDARG);
  // An empty text empties the cell; only non-empty cells are kept.
  EXPECT_EQ(pad->SetCell(0, 0, 2, 0, u"", -1), S_OK);
  Kiv::HostDataPad& kept = host->DataPad();
  EXPECT_EQ(kept.CellCount(), 1u);
  EXPECT_EQ(kept.Dump(), u"1048575,3: last row\n");
  kept.FillRows(3);
  EXPECT_EQ(kept.Text(2, 0), u"x");
  EXPECT_EQ(kept.Text(3, 0), u"");
  pad->Release();
  // Without a Data Pad the document has none to give.
  host->SetDataPadAvailable(false);
  EXPECT_EQ(PadOf(document), nullptr);
  document->Release();
}

TEST(DataPadTest, TheClipboardWatchCountsItsSixthOperation) {
  TestSuite::TestHost host;
  NotifyHostBeforeClipboardCopy();
  NotifyHostBeforeClipboardCopy();
  EXPECT_EQ(host->ClipboardWatch().Calls(), 2);
  EXPECT_EQ(host->ClipboardWatch().LastArgument(), 0u);
  EXPECT_EQ(host->ServiceRequests(kHostClipboardWatchService), 1);
}

}  // namespace
