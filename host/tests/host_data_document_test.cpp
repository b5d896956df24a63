// The host's data document as COM objects: positions and ticks across blocks, range extents in
// display units, the data-type registry and calculation manager over the formula engine, and the
// record data as the merged event iterator reads it.
#include "host/host_data_document.h"

#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "host/formula/formula.h"
#include "hostclient/event_iter_merged.h"
#include "platform/com/bstr.h"

namespace {

using Kiv::HostDataDocument;

// One channel ("Pressure", mmHg) with the given samples per record.
HostDataDocument* MakeDocument(const std::vector<std::vector<float>>& records,
                               HostFormula::ICalcClassRegistry* registry = nullptr) {
  auto doc = std::make_unique<HostDoc::DataDocument>(0.01);
  doc->AddChannel(u"Pressure", u"mmHg");
  for (const auto& samples : records) doc->SetSamples(doc->AddRecord(), 0, samples);
  return new HostDataDocument(std::move(doc), registry);
}

IHostRecordData2* RecordData(HostDataDocument* doc) {
  IUnknown* records = nullptr;
  doc->GetRecordComponent(&records);
  IHostRecordData2* data = nullptr;
  records->QueryInterface(IID_IHostRecordData2, reinterpret_cast<void**>(&data));
  records->Release();
  return data;
}

// Every value of an IEnumFloatEx (released).
std::vector<float> ReadAll(IUnknown* opened) {
  IEnumFloatEx* values = nullptr;
  EXPECT_EQ(opened->QueryInterface(IID_IEnumFloatEx, reinterpret_cast<void**>(&values)), S_OK);
  opened->Release();
  std::vector<float> out;
  float buffer[16];
  for (;;) {
    LONG n = 0;
    const HRESULT hr = values->Next(16, buffer, &n);
    out.insert(out.end(), buffer, buffer + n);
    if (hr != S_OK || n == 0) break;
  }
  values->Release();
  return out;
}

TEST(HostRecordData, TicksCountAcrossBlocks) {
  HostDataDocument* doc = MakeDocument(
      {std::vector<float>(1000, 0.f), std::vector<float>(500, 0.f), std::vector<float>(2000, 0.f)});
  IHostRecordData2* data = RecordData(doc);
  struct Case {
    HostPosition position;
    LONGLONG tick;
  };
  for (const Case& c : {Case{{0, 0}, 0}, Case{{1000, 0}, 1000}, Case{{0, 1}, 1000},
                        Case{{499, 1}, 1499}, Case{{10, 2}, 1510}, Case{{2000, 2}, 3500}}) {
    LONGLONG tick = -1;
    ASSERT_EQ(data->PositionToTick(c.position, &tick), S_OK);
    EXPECT_EQ(tick, c.tick) << c.position.offset << "@" << c.position.block;
  }
  // A tick on a block boundary is the start of the next block; the last tick ends the last one.
  HostPosition p;
  ASSERT_EQ(data->TickToPosition(1000, &p), S_OK);
  EXPECT_EQ(p.block, 1);
  EXPECT_EQ(p.offset, 0);
  ASSERT_EQ(data->TickToPosition(3500, &p), S_OK);
  EXPECT_EQ(p.block, 2);
  EXPECT_EQ(p.offset, 2000);
  EXPECT_EQ(data->TickToPosition(3501, &p), E_INVALIDARG);

  BOOL valid = TRUE;
  for (HostPosition bad :
       {HostPosition{1001, 0}, HostPosition{0, 3}, HostPosition{-1, 0}, HostPosition{}}) {
    ASSERT_EQ(data->IsValidPosition(bad, &valid), S_OK);
    EXPECT_FALSE(valid);
  }
  data->Release();
  doc->Release();
}

TEST(HostRecording, RangeExtentUsesEachBlocksConversionAndSkipsNaN) {
  HostDataDocument* doc = MakeDocument({{1, 5, -2, 3}, {10, NAN, -7}});
  doc->SetUnitsConversion(0, 1, 2.0, 1.0, {u"kPa", 1});  // block 1: 21, NaN, -13
  double low = 0, high = 0;
  // Block 0 from offset 1 (5, -2, 3) and block 1 before offset 2 (21, NaN).
  ASSERT_EQ(doc->ComputeRangeExtent(0, {1, 0}, {2, 1}, &low, &high), S_OK);
  EXPECT_EQ(low, -2.0);
  EXPECT_EQ(high, 21.0);
  ASSERT_EQ(doc->ComputeRangeExtent(0, {0, 1}, {3, 1}, &low, &high), S_OK);
  EXPECT_EQ(low, -13.0);
  EXPECT_EQ(high, 21.0);
  EXPECT_EQ(doc->ComputeRangeExtent(0, {3, 0}, {3, 0}, &low, &high), S_FALSE);
  EXPECT_TRUE(std::isnan(low) && std::isnan(high));
  EXPECT_EQ(doc->ComputeRangeExtent(0, {0, 1}, {0, 0}, &low, &high), E_INVALIDARG);
  doc->Release();
}

// The conversion a block's question is answered with is kept while nothing it was made from
// changes (views ask it for every table cell), and a changed conversion is answered with a new one
// at once: the channel's, a block's own, and a block that has no samples of the channel.
TEST(HostRecording, UnitsConversionAnswersFollowEveryChangeOfTheConversions) {
  HostDataDocument* doc = MakeDocument({{1, 5, -2, 3}, {10, 11}});
  const auto scaling = [&](LONG block) {
    IHostUnitsConversion* c = nullptr;
    EXPECT_EQ(doc->GetUnitsConversion(0, block, &c), S_OK);
    double scale = 0, offset = 0;
    if (c != nullptr) {
      c->GetScaling(&scale, &offset);
      c->Release();
    }
    return std::pair{scale, offset};
  };
  IHostUnitsConversion* first = nullptr;
  IHostUnitsConversion* again = nullptr;
  ASSERT_EQ(doc->GetUnitsConversion(0, 0, &first), S_OK);
  ASSERT_EQ(doc->GetUnitsConversion(0, 0, &again), S_OK);
  EXPECT_EQ(first, again);
  EXPECT_EQ(doc->UnitsConversionsMade(), 1);
  EXPECT_EQ(doc->UnitsConversionsAnswered(), 2);
  again->Release();
  EXPECT_EQ(scaling(0), (std::pair{1.0, 0.0}));
  // The channel's conversion changes: every block answers with it; the object held before keeps
  // what it said.
  doc->SetUnitsConversion(0, kUnitsAnyBlock, 2.0, 1.0, {u"kPa", 1});
  EXPECT_EQ(scaling(0), (std::pair{2.0, 1.0}));
  EXPECT_EQ(scaling(1), (std::pair{2.0, 1.0}));
  double scale = 0, offset = 0;
  first->GetScaling(&scale, &offset);
  EXPECT_EQ(std::pair(scale, offset), (std::pair{1.0, 0.0}));
  first->Release();
  // Block 1's own conversion, then the channel's changed again: block 1 keeps its own.
  doc->SetUnitsConversion(0, 1, 3.0, 0.5, {u"kPa", 1});
  EXPECT_EQ(scaling(0), (std::pair{2.0, 1.0}));
  EXPECT_EQ(scaling(1), (std::pair{3.0, 0.5}));
  doc->ChangeChannelUnits(0, 4.0, 0.0, {u"kPa", 1});
  EXPECT_EQ(scaling(1), (std::pair{3.0, 0.5}));  // a block's own conversion stays
  EXPECT_EQ(scaling(0), (std::pair{4.0, 0.0}));
  // A block without samples of the channel has no units until it has some.
  const int empty = doc->Document().AddRecord();
  IHostUnitsConversion* none = nullptr;
  EXPECT_EQ(doc->GetUnitsConversion(0, empty, &none), S_FALSE);
  EXPECT_EQ(none, nullptr);
  doc->Document().SetSamples(empty, 0, {7});
  EXPECT_EQ(scaling(empty), (std::pair{4.0, 0.0}));
  doc->Release();
}

class Calculations : public ::testing::Test {
 protected:
  void SetUp() override {
    doc_ = MakeDocument({{1, 5, -2, 3}, {0, 1, 2, 3, 4, 5, 0, 6}}, &registry_);
  }
  void TearDown() override { doc_->Release(); }
  LONG Register(const char16_t* name, HRESULT expected = S_OK) {
    LONG id = 0;
    BSTR key = nullptr;
    EXPECT_EQ(doc_->RegisterType(name, &id, &key), expected);
    EXPECT_EQ(std::u16string(key), name);
    SysFreeString(key);
    return id;
  }
  HostFormula::CalcClassRegistry registry_;  // no module classes: the host's own functions only
  HostDataDocument* doc_ = nullptr;
};

TEST_F(Calculations, TypesExpandIntoEachOthersFormulas) {
  const LONG a = Register(u"a");
  const LONG b = Register(u"b");
  EXPECT_EQ(Register(u"a", S_FALSE), a);                                     // the same type again
  ASSERT_EQ(doc_->InstallFormula(b, kAddressKindCalcType, u"a + 1"), S_OK);  // a comes later
  ASSERT_EQ(doc_->InstallFormula(a, kAddressKindCalcType, u"ch1 * 2"), S_OK);
  EXPECT_EQ(doc_->InstallFormula(a, 0, u"ch1"), E_INVALIDARG);  // not a type's tag
  EXPECT_EQ(doc_->InstallFormula(a, kAddressKindCalcType, u""), E_INVALIDARG);

  IUnknown* opened = nullptr;
  ASSERT_EQ(doc_->Evaluate(b, kAddressKindCalcType, 0, &opened), S_OK);
  EXPECT_EQ(ReadAll(opened), (std::vector<float>{3, 11, -3, 7}));
  // Sampled output through OpenEvents starts at the asked offset.
  ASSERT_EQ(doc_->OpenEvents(kOpenKindCalcType, b, kAddressKindCalcType, kCalcKindSampled,
                             HostPosition{2, 0}, kRecordEndOffset, 0, &opened),
            S_OK);
  EXPECT_EQ(ReadAll(opened), (std::vector<float>{-3, 7}));
  // Sampled values give no events.
  EXPECT_EQ(doc_->OpenEvents(kOpenKindCalcType, b, kAddressKindCalcType, kCalcKindEvents,
                             HostPosition{0, 0}, kRecordEndOffset, 0, &opened),
            E_NOINTERFACE);
  EXPECT_EQ(opened, nullptr);

  // Unregistering a drops its formula: b's text names nothing any more. Ids are not reused.
  BSTR key = SysAllocString(u"a");
  EXPECT_EQ(doc_->UnregisterType(key), S_OK);
  EXPECT_EQ(doc_->UnregisterType(key), S_FALSE);
  SysFreeString(key);
  EXPECT_EQ(doc_->Evaluate(b, kAddressKindCalcType, 0, &opened), E_FAIL);
  EXPECT_NE(doc_->LastError().find("is not valid"), std::string::npos) << doc_->LastError();
  EXPECT_EQ(Register(u"a"), 3);
}

// What an evaluation derives from the formulas is kept between records, never past a change:
// a formula installed again, or taken off, counts from the next evaluation on.
TEST_F(Calculations, ChangedFormulasCountFromTheNextEvaluation) {
  const LONG a = Register(u"a");
  const LONG b = Register(u"b");
  ASSERT_EQ(doc_->InstallFormula(a, kAddressKindCalcType, u"ch1 * 2"), S_OK);
  ASSERT_EQ(doc_->InstallFormula(b, kAddressKindCalcType, u"a + 1"), S_OK);
  IUnknown* opened = nullptr;
  ASSERT_EQ(doc_->Evaluate(b, kAddressKindCalcType, 0, &opened), S_OK);
  EXPECT_EQ(ReadAll(opened), (std::vector<float>{3, 11, -3, 7}));
  ASSERT_EQ(doc_->InstallFormula(a, kAddressKindCalcType, u"ch1 - 1"), S_OK);
  ASSERT_EQ(doc_->Evaluate(b, kAddressKindCalcType, 0, &opened), S_OK);
  EXPECT_EQ(ReadAll(opened), (std::vector<float>{1, 5, -2, 3}));
  IHostCalcHolder* holder = nullptr;
  ASSERT_EQ(doc_->GetCalculationHolder(a, kAddressKindCalcType, &holder), S_OK);
  ASSERT_EQ(doc_->RemoveCalculation(holder), S_OK);
  holder->Release();
  EXPECT_EQ(doc_->Evaluate(b, kAddressKindCalcType, 0, &opened), E_FAIL);
  const LONG c = Register(u"c");
  ASSERT_EQ(doc_->InstallFormula(c, kAddressKindCalcType, u"ch1 * 10"), S_OK);
  ASSERT_EQ(doc_->InstallFormula(b, kAddressKindCalcType, u"c + a"), S_OK);
  EXPECT_EQ(doc_->Evaluate(b, kAddressKindCalcType, 0, &opened), E_FAIL);  // a: no formula
  ASSERT_EQ(doc_->InstallFormula(a, kAddressKindCalcType, u"ch1"), S_OK);
  ASSERT_EQ(doc_->Evaluate(b, kAddressKindCalcType, 0, &opened), S_OK);
  EXPECT_EQ(ReadAll(opened), (std::vector<float>{11, 55, -22, 33}));
}

TEST_F(Calculations, VchNamesAreCalculationTypes) {
  const LONG a = Register(u"a");
  const LONG b = Register(u"b");
  ASSERT_EQ(doc_->InstallFormula(a, kAddressKindCalcType, u"ch1 - 1"), S_OK);
  ASSERT_EQ(doc_->InstallFormula(b, kAddressKindCalcType, u"vch1 * 3"), S_OK);
  IUnknown* opened = nullptr;
  ASSERT_EQ(doc_->Evaluate(b, kAddressKindCalcType, 0, &opened), S_OK);
  EXPECT_EQ(ReadAll(opened), (std::vector<float>{0, 12, -9, 6}));
  // A type that reads itself as vchN ends with an error, not an endless descent.
  ASSERT_EQ(doc_->InstallFormula(a, kAddressKindCalcType, u"vch1 + 1"), S_OK);
  EXPECT_TRUE(FAILED(doc_->Evaluate(a, kAddressKindCalcType, 0, &opened)));
  EXPECT_EQ(opened, nullptr);
}

TEST_F(Calculations, SelfReferenceAndMissingFormulaFail) {
  const LONG c = Register(u"c");
  IUnknown* opened = nullptr;
  EXPECT_EQ(doc_->Evaluate(c, kAddressKindCalcType, 0, &opened), E_FAIL);  // nothing installed
  ASSERT_EQ(doc_->InstallFormula(c, kAddressKindCalcType, u"c + 1"), S_OK);
  EXPECT_EQ(doc_->Evaluate(c, kAddressKindCalcType, 0, &opened), E_FAIL);
  EXPECT_EQ(opened, nullptr);
  EXPECT_NE(doc_->LastError().find("refer to each other"), std::string::npos) << doc_->LastError();
  EXPECT_EQ(doc_->Evaluate(c, kAddressKindCalcType, 2, &opened), E_INVALIDARG);  // no record 2
}

// A calibrated channel reads calibrated in formulas, in the base unit of the unit it shows;
// ch(N, "base") and rchN keep the recorded values (in base units, and as stored).
TEST(CalculationUnits, ChannelsReadThroughTheirTwoPointConversions) {
  HostFormula::CalcClassRegistry registry;
  auto data = std::make_unique<HostDoc::DataDocument>(0.001);
  data->AddChannel(u"Pressure", u"mV");
  data->AddChannel(u"Conductance", u"V");
  const int record = data->AddRecord();
  data->SetSamples(record, 0, {850, 1800, 1325, 900});
  data->SetSamples(record, 1, {0, 1, 2, 0.5});
  HostDataDocument* doc = new HostDataDocument(std::move(data), &registry);
  int made = 0;
  auto values = [&](const char16_t* text) {
    LONG type = 0;
    BSTR key = nullptr;
    const std::u16string name = u"t" + std::u16string(1, static_cast<char16_t>(u'a' + made++));
    doc->RegisterType(name.c_str(), &type, &key);
    SysFreeString(key);
    EXPECT_EQ(doc->InstallFormula(type, kAddressKindCalcType, text), S_OK);
    IUnknown* opened = nullptr;
    EXPECT_EQ(doc->Evaluate(type, kAddressKindCalcType, 0, &opened), S_OK) << doc->LastError();
    return opened ? ReadAll(opened) : std::vector<float>{};
  };
  auto expectNear = [](const std::vector<float>& found, const std::vector<double>& expected) {
    ASSERT_EQ(found.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
      EXPECT_NEAR(found[i], expected[i], 1e-4 * std::max(1.0, std::abs(expected[i]))) << i;
  };
  // Without a conversion every form reads the stored numbers (ch(N, "base") in volts).
  expectNear(values(u"ch1"), {850, 1800, 1325, 900});
  expectNear(values(u"ch(1, \"base\")"), {0.85, 1.8, 1.325, 0.9});

  // 0.85 V is 0 mmHg and 1.8 V is 100 mmHg: 1.325 V is 50 mmHg, 0.9 V is 100 x 0.05 / 0.95.
  UnitsChangePayload pressure;
  pressure.channel = 0;
  pressure.flag = 1;
  pressure.description = u"850mV->0;1800mV->100 mmHg";
  ASSERT_TRUE(doc->ApplyUnitsChange(pressure));
  expectNear(values(u"ch1"), {0, 100, 50, 100 * 0.05 / 0.95});
  expectNear(values(u"ch(1, \"base\")"), {0.85, 1.8, 1.325, 0.9});
  expectNear(values(u"rch1"), {850, 1800, 1325, 900});

  // 0 V is 0 uL and 2 V is 50 uL: the formula reads litres (1 V is 25 uL, 2.5e-5 L).
  UnitsChangePayload volume;
  volume.channel = 1;
  volume.flag = 1;
  volume.description = u"0V->0;2V->50 L";
  volume.outputPrefix = u"u";
  ASSERT_TRUE(doc->ApplyUnitsChange(volume));
  expectNear(values(u"ch2 * 1e6"), {0, 25, 50, 12.5});
  // A detector on the calibrated pressure sees mmHg: it rises through 75 mmHg at tick 1 only.
  expectNear(values(u"threshold(ch1, 75) + 0"), {0, 100, 100, 100});
  doc->Release();
}

TEST_F(Calculations, MergedIteratorReadsTypeEventsNamedByTheRecordsPropertyList) {
  // Record 1 rises through 2.5 at ticks 3 and 7 (0 1 2 3 4 5 0 6).
  const LONG rises = Register(u"rises");
  ASSERT_EQ(doc_->InstallFormula(rises, kAddressKindCalcType, u"threshold(ch1, 2.5)"), S_OK);
  const ULONGLONG key = MakeChannelAddress(1, kAddressKindCalcType);
  const HostPropertyEntry entry{MakeChannelAddress(static_cast<DWORD>(rises), kAddressKindCalcType),
                                kAnalysedChannelEntryKind, 0};
  ASSERT_EQ(doc_->AddEntry(key, &entry), S_OK);
  EXPECT_EQ(doc_->AddEntry(key, &entry), S_FALSE);

  IUnknown* records = nullptr;
  doc_->GetRecordComponent(&records);
  IRecordData* data = nullptr;
  ASSERT_EQ(records->QueryInterface(IID_IRecordData, reinterpret_cast<void**>(&data)), S_OK);
  MergedEventIterator it;
  InitMergedEventIterator(it, key, data, 1, 0);
  ASSERT_EQ(it.iterators.size(), 1u);
  std::vector<std::int32_t> ticks;
  std::shared_ptr<std::vector<std::uint8_t>> event;
  while (MergedEventIteratorNext(it, event) == S_OK) {
    QorEventBase base;
    std::memcpy(&base, event->data(), sizeof base);
    ticks.push_back(base.tick);
  }
  EXPECT_EQ(ticks, (std::vector<std::int32_t>{3, 7}));
  DestroyMergedEventIterator(it);
  data->Release();
  records->Release();
}

TEST(HostDataDocumentComponents, TheDocumentsFacesAndComponents) {
  HostDataDocument* doc = MakeDocument({{1, 2}, {3}});
  IUnknown* component = nullptr;
  ASSERT_EQ(doc->GetChannelComponent(&component), S_OK);
  IHostDataPositions* positions = nullptr;
  ASSERT_EQ(component->QueryInterface(IID_IHostDataPositions, reinterpret_cast<void**>(&positions)),
            S_OK);
  LONG count = 0;
  positions->GetPositionCount(&count);
  EXPECT_EQ(count, 2);
  positions->Release();
  component->Release();

  ASSERT_EQ(doc->GetViewIntermediate(&component), S_OK);
  void* views = nullptr;
  EXPECT_EQ(component->QueryInterface(IID_IHostDocumentViews, &views), S_OK);
  static_cast<IUnknown*>(views)->Release();
  component->Release();

  ASSERT_EQ(doc->GetEventComponent(&component), S_OK);
  void* recording = nullptr;
  EXPECT_EQ(component->QueryInterface(IID_IHostRecording, &recording), S_OK);
  EXPECT_EQ(recording, static_cast<IHostRecording*>(doc));
  static_cast<IUnknown*>(recording)->Release();
  component->Release();

  EXPECT_EQ(doc->GetComponent(1, &component), E_NOINTERFACE);
  ASSERT_EQ(doc->GetComponent(0, &component), S_OK);
  IHostOnlineDataSource* online = nullptr;
  ASSERT_EQ(component->QueryInterface(IID_IHostOnlineDataSource, reinterpret_cast<void**>(&online)),
            S_OK);
  LONG sampling = -1;
  online->GetSamplingState(&sampling);
  EXPECT_EQ(sampling, 0);
  doc->Document().StartSampling(1, 0);
  online->GetSamplingState(&sampling);
  EXPECT_EQ(sampling, 1);
  // The state follows every record's start and end, whichever ends first.
  doc->Document().StartSampling(0, 0);
  doc->Document().EndSampling(1);
  online->GetSamplingState(&sampling);
  EXPECT_EQ(sampling, 1);
  EXPECT_EQ(doc->Document().LastSampledRecord(), 0);
  doc->Document().EndSampling(0);
  online->GetSamplingState(&sampling);
  EXPECT_EQ(sampling, 0);
  EXPECT_EQ(doc->Document().LastSampledRecord(), -1);
  doc->Document().StartSampling(1, 0);
  EXPECT_EQ(doc->Document().LastSampledRecord(), 1);
  IUnknown* sink = new Kiv::HostPropertyValue(0);
  EXPECT_EQ(online->AddSink(sink), S_OK);
  EXPECT_EQ(doc->OnlineSinks().size(), 1u);
  EXPECT_EQ(online->RemoveSink(sink), S_OK);
  EXPECT_EQ(online->RemoveSink(sink), S_FALSE);
  sink->Release();
  online->Release();
  component->Release();

  // Child data is held by id; null removes it.
  IUnknown* child = new Kiv::HostPropertyValue(1);
  EXPECT_EQ(doc->SetChildData(7, child), S_OK);
  IUnknown* got = nullptr;
  ASSERT_EQ(doc->GetChildData(7, &got), S_OK);
  EXPECT_EQ(got, child);
  got->Release();
  doc->SetChildData(7, nullptr);
  EXPECT_EQ(doc->GetChildData(7, &got), S_FALSE);
  child->Release();

  // Record data: a recorded channel's data object and event positions for the draw classes.
  IUnknown* records = nullptr;
  doc->GetRecordComponent(&records);
  IRecordData* data = nullptr;
  records->QueryInterface(IID_IRecordData, reinterpret_cast<void**>(&data));
  IUnknown* channel = nullptr;
  ASSERT_EQ(data->GetChannelData(kAddressKindRecordChannel, 1, 0, &channel), S_OK);
  IHostChannelData* channelData = nullptr;
  ASSERT_EQ(channel->QueryInterface(IID_IHostChannelData, reinterpret_cast<void**>(&channelData)),
            S_OK);
  LONG index = -1;
  channelData->GetRecordIndex(&index);
  EXPECT_EQ(index, 1);
  channelData->Release();
  channel->Release();
  EXPECT_EQ(data->GetChannelData(kAddressKindRecordChannel, 2, 0, &channel), E_INVALIDARG);
  data->Release();
  doc->SetEventPosition(42, 1, 5);
  IHostRecordData* view = nullptr;
  records->QueryInterface(IID_IHostRecordData, reinterpret_cast<void**>(&view));
  ULONGLONG position = 0;
  ASSERT_EQ(view->GetEventPosition(42, &position), S_OK);
  EXPECT_EQ(position, (5ull << 32) | 1u);
  EXPECT_EQ(view->GetEventPosition(43, &position), S_FALSE);
  view->Release();
  records->Release();
  doc->Release();
}

}  // namespace
