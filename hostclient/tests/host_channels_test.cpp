// Channel counts, units, display attributes, preview range and the record property list, read
// through the stand-in host's data document.
#include "hostclient/host_channels.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "host/host_data_document.h"
#include "host/host_documents.h"
#include "host/kiv_host.h"
#include "hostclient/document_class.h"
#include "hostclient/kiv_guids.h"
#include "hostclient/runtime_ids.h"
#include "testsuite/test_host.h"

// The file's own namespace: its helpers and using-directives stay out of the other test files
// compiled with it in one unity batch.
namespace host_channels_test {

namespace {

using Kiv::HostDataDocument;

// A data document over `lengths.size()` records of one or more channels; channel c of record r
// holds lengths[r][c] samples of value r * 10 + c (no samples: the channel has no units there).
HostDataDocument* MakeDocument(const std::vector<std::vector<std::size_t>>& lengths,
                               const std::vector<std::u16string>& units) {
  auto doc = std::make_unique<HostDoc::DataDocument>(0.001);
  for (std::size_t c = 0; c < units.size(); ++c)
    doc->AddChannel(u"Channel " + std::u16string(1, static_cast<char16_t>(u'A' + c)), units[c]);
  for (std::size_t r = 0; r < lengths.size(); ++r) {
    const int record = doc->AddRecord();
    for (std::size_t c = 0; c < lengths[r].size(); ++c)
      doc->SetSamples(record, static_cast<int>(c),
                      std::vector<float>(lengths[r][c], static_cast<float>(r * 10 + c)));
  }
  return new HostDataDocument(std::move(doc));
}

// The record component of a data document (one reference).
IUnknown* RecordData(HostDataDocument* doc) {
  IUnknown* records = nullptr;
  doc->GetRecordComponent(&records);
  return records;
}

TEST(ChannelCount, LargestCountOrSixteenWhenUnreadable) {
  TestSuite::TestHost testHost;
  EXPECT_EQ(Cardyx::GetChannelCount(nullptr), 16);
  HostDataDocument* doc = MakeDocument({{1, 1, 1}}, {u"mmHg", u"uL", u"mV"});
  EXPECT_EQ(Cardyx::GetChannelCount(doc), 3);
  doc->Release();
  // A data document without the recording face reports nothing: every count defaults to 16.
  auto* site = new Kiv::DocumentSite(u"site", true);
  EXPECT_EQ(Cardyx::GetChannelCount(static_cast<ITrellDataDocument*>(site)), 16);
  site->Release();
}

// ---- Preview range ----------------------------------------------------------------------------

struct CompressionCase {
  const char* name;
  LONG ticks;
  double compression;
};

class PreviewCompression : public ::testing::TestWithParam<CompressionCase> {};

TEST_P(PreviewCompression, SelectionLengthChoosesTheStep) {
  TestSuite::TestHost testHost;
  const CompressionCase& c = GetParam();
  HostDataDocument* doc = MakeDocument({{600000}}, {u"mmHg"});
  doc->SetDisplayedRange({0, 0}, {100, 0}, 7.0);  // not used while a selection is taken
  doc->SetSelection({100, 0}, {100 + c.ticks, 0});
  LONG block = -1;
  Cardyx::RecordPosition start, end;
  double compression = 0;
  ASSERT_TRUE(Cardyx::GetPreviewRange(doc, &block, &start, &end, &compression));
  EXPECT_EQ(block, 0);
  EXPECT_EQ(start.offset, 100);
  EXPECT_EQ(end.offset, 100 + c.ticks);
  EXPECT_EQ(compression, c.compression);
  doc->Release();
}

INSTANTIATE_TEST_SUITE_P(Ticks, PreviewCompression,
                         ::testing::Values(CompressionCase{"Ticks4000Give10", 4000, 10.0},
                                           CompressionCase{"Ticks4001Give20", 4001, 20.0},
                                           CompressionCase{"Ticks400000Give1000", 400000, 1000.0},
                                           CompressionCase{"Ticks500000Give2000", 500000, 2000.0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PreviewRange, SelectionAcrossBlocksCountsTicksOfBothBlocks) {
  TestSuite::TestHost testHost;
  // Block 0 has 1000 ticks: {500, 0} to {3500, 1} spans 500 + 3500 = 4000 ticks -> 10; 4001 -> 20.
  HostDataDocument* doc = MakeDocument({{1000}, {5000}}, {u"mmHg"});
  LONG block = -1;
  Cardyx::RecordPosition start, end;
  double compression = 0;
  doc->SetSelection({500, 0}, {3500, 1});
  ASSERT_TRUE(Cardyx::GetPreviewRange(doc, &block, &start, &end, &compression));
  EXPECT_EQ(block, 0);
  EXPECT_EQ(end.block, 1);
  EXPECT_EQ(compression, 10.0);
  doc->SetSelection({500, 0}, {3501, 1});
  ASSERT_TRUE(Cardyx::GetPreviewRange(doc, &block, &start, &end, &compression));
  EXPECT_EQ(compression, 20.0);
  doc->Release();
}

TEST(PreviewRange, WithoutSelectionTakesTheViewAndItsCompression) {
  TestSuite::TestHost testHost;
  HostDataDocument* doc = MakeDocument({{1000}, {2000}}, {u"mmHg"});
  doc->SetDisplayedRange({10, 1}, {900, 1}, 50.0);
  LONG block = -1;
  Cardyx::RecordPosition start, end;
  double compression = 0;
  ASSERT_TRUE(Cardyx::GetPreviewRange(doc, &block, &start, &end, &compression));
  EXPECT_EQ(block, 1);
  EXPECT_EQ(start.offset, 10);
  EXPECT_EQ(end.offset, 900);
  EXPECT_EQ(compression, 50.0);

  // An empty selection has no content: the view is taken.
  doc->SetSelection({20, 0}, {20, 0});
  ASSERT_TRUE(Cardyx::GetPreviewRange(doc, &block, &start, &end, &compression));
  EXPECT_EQ(block, 1);
  EXPECT_EQ(compression, 50.0);

  // Without a view the range is unset, which the record data refuses: all of block 0 at 1.0.
  doc->SetMainViewAvailable(false);
  ASSERT_TRUE(Cardyx::GetPreviewRange(doc, &block, &start, &end, &compression));
  EXPECT_EQ(block, 0);
  EXPECT_EQ(start.offset, 0);
  EXPECT_EQ(end.offset, 1000);
  EXPECT_EQ(end.block, 0);
  EXPECT_EQ(compression, 1.0);
  doc->Release();
  EXPECT_FALSE(Cardyx::GetPreviewRange(nullptr, &block, &start, &end, &compression));
}

TEST(PreviewRange, PositionsOutsideTheRecordingFallBackToBlockZero) {
  TestSuite::TestHost testHost;
  HostDataDocument* doc = MakeDocument({{1000}, {2000}}, {u"mmHg"});
  doc->SetSelection({100, 0}, {2500, 1});  // block 1 has only 2000 ticks
  LONG block = -1;
  Cardyx::RecordPosition start, end;
  double compression = 0;
  ASSERT_TRUE(Cardyx::GetPreviewRange(doc, &block, &start, &end, &compression));
  EXPECT_EQ(start.offset, 0);
  EXPECT_EQ(start.block, 0);
  EXPECT_EQ(end.offset, 1000);
  EXPECT_EQ(end.block, 0);
  EXPECT_EQ(compression, 5.0);  // the selection's replacement spans 1000 ticks
  doc->Release();
}

// ---- Units ------------------------------------------------------------------------------------

// Three records; channel 0 has samples in records 0 and 2 only. Block 0's conversion displays
// "A", block 2's "C"; the channel's default displays "D" with prefix m (code 7).
class UnitsFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    doc_ = MakeDocument({{100}, {0}, {100}}, {u"mmHg"});
    doc_->SetUnitsConversion(0, 0, 2.0, 1.0, {u"A", 1});
    doc_->SetUnitsConversion(0, 2, 3.0, 0.0, {u"C", 1});
    doc_->SetUnitsConversion(0, kUnitsAnyBlock, 1.0, 0.0, {u"D", 7});
    records_ = RecordData(doc_);
  }
  void TearDown() override {
    records_->Release();
    doc_->Release();
  }
  // The display unit at the selection, or "(none)".
  std::u16string DisplayUnit() {
    PrefixedUnit unit;
    if (!Cardyx::GetChannelUnitsAtSelection(records_, doc_, 0, unit, true)) return u"(none)";
    return unit.ToString().ToStdString();
  }
  HostDataDocument* doc_ = nullptr;
  IUnknown* records_ = nullptr;
};

TEST_F(UnitsFixture, BlockChoiceFollowsSelectionAndDisplayedRange) {
  struct Case {
    const char* name;
    HostPosition selStart, selEnd, shownStart, shownEnd;
    std::u16string unit;
  };
  const Case cases[] = {
      {"SelectionBlockWithUnits", {0, 0}, {50, 0}, {0, 2}, {50, 2}, u"A"},
      {"OverlappingViewStartsLater", {0, 0}, {10, 2}, {5, 2}, {50, 2}, u"C"},
      {"SelectionBlockWithoutUnitsTakesTheView", {0, 1}, {0, 1}, {5, 2}, {50, 2}, u"C"},
      {"NeitherHasUnitsAsksTheProvider", {0, 1}, {0, 1}, {0, 1}, {0, 1}, u"mD"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    doc_->SetSelection(c.selStart, c.selEnd);
    doc_->SetDisplayedRange(c.shownStart, c.shownEnd, 1.0);
    EXPECT_EQ(DisplayUnit(), c.unit);
  }
}

TEST_F(UnitsFixture, NoBlockAndNoProviderGivesNoUnits) {
  doc_->ClearSelection();
  doc_->SetMainViewAvailable(false);
  EXPECT_EQ(DisplayUnit(), u"mD");  // the provider still answers
  doc_->SetUnitsProviderAvailable(false);
  IHostUnits* units = nullptr;
  EXPECT_FALSE(Cardyx::GetChannelUnitsObject(records_, doc_, 0, &units));
  EXPECT_EQ(units, nullptr);
  EXPECT_EQ(DisplayUnit(), u"(none)");
}

TEST_F(UnitsFixture, FlagAndStateChooseTheDescription) {
  doc_->SetSelection({0, 0}, {10, 0});
  PrefixedUnit unit;
  bool converted = true;
  // Caller's flag false: the recorded unit even though the block is converted.
  ASSERT_TRUE(Cardyx::GetChannelUnitsAtSelection(records_, doc_, 0, unit, false, &converted));
  EXPECT_EQ(unit.ToString().ToStdString(), u"mmHg");
  EXPECT_FALSE(converted);
  ASSERT_TRUE(Cardyx::GetChannelUnitsAtSelection(records_, doc_, 0, unit, true, &converted));
  EXPECT_EQ(unit.ToString().ToStdString(), u"A");
  EXPECT_TRUE(converted);
  // A block without a conversion of its own has state 0: the recorded unit with the flag too,
  // split into prefix and unit as a host reports it, so its prefix factor is the recorded one.
  HostDataDocument* plain = MakeDocument({{10, 10}}, {u"uL", u"mV"});
  IUnknown* plainRecords = RecordData(plain);
  plain->SetSelection({0, 0}, {5, 0});
  const struct {
    LONG channel;
    std::u16string text;
    char16_t prefix;
    double factor;
  } cases[] = {{0, u"L", u'\u00B5', 1e-6}, {1, u"V", u'm', 1e-3}};
  for (const auto& c : cases) {
    for (const bool flag : {false, true}) {
      converted = true;
      ASSERT_TRUE(Cardyx::GetChannelUnitsAtSelection(plainRecords, plain, c.channel, unit, flag,
                                                     &converted));
      EXPECT_EQ(unit.Unit(), c.text);
      EXPECT_EQ(unit.Prefix(), c.prefix);
      EXPECT_DOUBLE_EQ(unit.PrefixFactor(), c.factor);
      EXPECT_FALSE(converted);
    }
  }
  plainRecords->Release();
  plain->Release();
}

TEST_F(UnitsFixture, ChannelUnitsFallBackToTheBlockIndependentUnits) {
  PrefixedUnit unit(u"stale", u'k');
  ASSERT_TRUE(Cardyx::GetChannelUnits(records_, 0, 0, unit));
  EXPECT_EQ(unit.Unit(), u"A");
  EXPECT_EQ(unit.Prefix(), 0);
  ASSERT_TRUE(Cardyx::GetChannelUnits(records_, 0, 1, unit));  // block 1 has no units
  EXPECT_EQ(unit.Unit(), u"D");
  EXPECT_EQ(unit.Prefix(), u'm');
  EXPECT_FALSE(Cardyx::GetChannelUnits(records_, 5, 0, unit));  // no such channel
  EXPECT_TRUE(unit.Unit().empty());                             // cleared
  EXPECT_EQ(unit.Prefix(), 0);

  EXPECT_TRUE(Cardyx::HasChannelUnitsInBlock(records_, 0, 0));
  EXPECT_FALSE(Cardyx::HasChannelUnitsInBlock(records_, 1, 0));
  EXPECT_FALSE(Cardyx::HasChannelUnitsInBlock(records_, 3, 0));

  IHostOnlineDataSource* online = nullptr;
  ASSERT_EQ(doc_->GetOnlineDataSource(&online), S_OK);
  IHostDataSource* source = nullptr;
  ASSERT_EQ(online->GetDataSource(&source), S_OK);
  ASSERT_TRUE(Cardyx::GetChannelUnitsFromSource(source, 0, 1, unit));  // retried with -2
  EXPECT_EQ(unit.Unit(), u"D");
  ASSERT_TRUE(Cardyx::GetChannelUnitsFromSource(source, 0, 2, unit));
  EXPECT_EQ(unit.Unit(), u"C");
  source->Release();
  online->Release();
}

TEST(PrefixedUnits, EqualityComparesTextAndPrefix) {
  TestSuite::TestHost testHost;
  EXPECT_TRUE(Cardyx::PrefixedUnitsEqual({u"L", u'm'}, {u"L", u'm'}));
  EXPECT_FALSE(Cardyx::PrefixedUnitsEqual({u"L", u'm'}, {u"L", u'u'}));
  EXPECT_FALSE(Cardyx::PrefixedUnitsEqual({u"L", 0}, {u"mL", 0}));
}

// ---- Property list ----------------------------------------------------------------------------

TEST(ChannelPropertyEntry, FoundByChannelAndKindAndRemoved) {
  TestSuite::TestHost testHost;
  HostDataDocument* doc = MakeDocument({{10}, {10}}, {u"mmHg"});
  const ULONGLONG record1 = MakeChannelAddress(1, 0xC0000000);
  const HostPropertyEntry analysed{MakeChannelAddress(3, 4), kAnalysedChannelEntryKind, 0};
  const HostPropertyEntry other{MakeChannelAddress(5, 4), 0x801D0002, 0};
  ASSERT_EQ(doc->AddEntry(record1, &other), S_OK);
  ASSERT_EQ(doc->AddEntry(record1, &analysed), S_OK);

  EXPECT_TRUE(Cardyx::HasChannelPropertyEntry(doc, 3, 1));
  EXPECT_FALSE(Cardyx::HasChannelPropertyEntry(doc, 5, 1));  // another kind
  EXPECT_FALSE(Cardyx::HasChannelPropertyEntry(doc, 3, 0));  // another record
  EXPECT_FALSE(Cardyx::HasChannelPropertyEntry(nullptr, 3, 1));

  Cardyx::RemoveChannelPropertyEntry(doc, 3, 1);
  EXPECT_FALSE(Cardyx::HasChannelPropertyEntry(doc, 3, 1));
  HostPropertyEntry left;
  ULONG count = 0;
  ASSERT_EQ(doc->EnumEntry(record1, 0, &left, &count), S_OK);
  EXPECT_EQ(count, 1u);
  EXPECT_EQ(left.kind, 0x801D0002u);  // the other entry stays
  doc->Release();
}

// ---- Display attributes -----------------------------------------------------------------------

TEST(ChannelDisplayAttributes, ReadThroughThePropertyServiceAndTheViewComponent) {
  TestSuite::TestHost testHost;
  Kiv::Host& host = Kiv::Host::Instance();
  auto set = [&](DWORD number, LONG value) {
    auto* v = new Kiv::HostPropertyValue(value);
    host.SetPropertyObject(number, 0, v);
    v->Release();
  };
  set(0x800C000B, 1);
  set(0x800C000D, 39);  // extended table: 39 mod 37 = 2 -> (170, 128, 0)
  set(0x800C000A, 21);  // no host palette: basic table, 21 mod 20 = 1 -> (0, 0, 255)
  set(0x800C000C, 0);   // width 0 becomes 1
  set(0x800C000E, 7);
  // 0x800C0009 is not set: its flag keeps false.
  Cardyx::InitChannelPalette(false, 32);

  HostDataDocument* doc = MakeDocument({{10}}, {u"mmHg"});
  // The document's view component: the view-management face of the view intermediate.
  IUnknown* intermediate = nullptr;
  ASSERT_EQ(doc->GetViewIntermediate(&intermediate), S_OK);
  IUnknown* view = nullptr;
  ASSERT_EQ(intermediate->QueryInterface(IID_IHostDocumentViews, reinterpret_cast<void**>(&view)),
            S_OK);
  intermediate->Release();
  {
    Cardyx::ChannelDisplayAttributes a = Cardyx::LoadChannelDisplayAttributes(view);
    EXPECT_EQ(a.viewComponent, view);
    EXPECT_EQ(a.displaySettings, nullptr);  // this host offers no palette of its own
    EXPECT_TRUE(a.flagB);
    EXPECT_EQ(a.colour, RGB(170, 128, 0));
    EXPECT_EQ(a.paletteColour, RGB(0, 0, 255));
    EXPECT_EQ(a.width, 1);
    EXPECT_EQ(a.valueE, 7);
    EXPECT_FALSE(a.flag9);
  }
  // Without a view component nothing can be read: the defaults stay.
  Cardyx::ChannelDisplayAttributes none = Cardyx::LoadChannelDisplayAttributes(nullptr);
  EXPECT_FALSE(none.flagB);
  EXPECT_EQ(none.width, 1);
  EXPECT_EQ(none.valueE, 0);
  view->Release();
  doc->Release();
}

// A module document opened on the data document reads the attributes through the view component
// it keeps (the view-management face of the data document's view intermediate).
class PlainDocument : public TrellChildDocument {
 public:
  using TrellChildDocument::TrellChildDocument;
  static void InstallMenus(KivCommandRegistrarPair*) {}
};

TEST(ChannelDisplayAttributes, ReadThroughTheDocumentsViewComponent) {
  TestSuite::TestHost testHost;
  Kiv::Host::Instance();
  auto* classObject = new KivDocumentClass<PlainDocument>(
      Qor::String(u"Channel Test Document"), &CardyxDocumentGUID, &KivDocumentCategoryGUID,
      GetCardyxIdBase(), 0, 0);
  classObject->AddRef();
  auto* value = new Kiv::HostPropertyValue(9);
  Kiv::Host::Instance().SetPropertyObject(0x800C000E, 0, value);
  value->Release();

  HostDataDocument* data = MakeDocument({{10}}, {u"mmHg"});
  ICustomDocument* created = nullptr;
  ASSERT_EQ(
      classObject->CreateDocument(nullptr, static_cast<ITrellDataDocument*>(data), 0, &created),
      S_OK);
  auto* document = static_cast<PlainDocument*>(static_cast<ICustomDocument2*>(created));
  ASSERT_NE(document->ViewManagement(), nullptr);
  {
    Cardyx::ChannelDisplayAttributes a = Cardyx::LoadChannelDisplayAttributes(*document);
    EXPECT_EQ(a.viewComponent, static_cast<IUnknown*>(document->ViewManagement()));
    EXPECT_EQ(a.valueE, 9);
  }
  // The components the document fetched are the data document's own.
  IUnknown* records = nullptr;
  data->GetRecordComponent(&records);
  EXPECT_EQ(document->RecordComponent(), records);
  records->Release();
  EXPECT_NE(document->Selection(), nullptr);
  EXPECT_NE(document->DataPositions(), nullptr);
  document->DetachFromHost();
  created->Release();
  data->Release();
  classObject->Release();
}

}  // namespace

}  // namespace host_channels_test
