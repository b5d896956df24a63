// The record data source of a host data document and its record views: records end to end with
// gaps at exact ratios, conversions both ways, sampling, change flags, record data and sinks.
#include "host/trace_record_view.h"

#include <gtest/gtest.h>

#include <memory>
#include <tuple>

#include "hostclient/record_pixmap_interfaces.h"
#include "platform/com/bstr.h"
#include "platform/com/com_object.h"

namespace {

using Kiv::HostDataDocument;

// "Pressure" with records of 100 and 55 samples, 1 ms per sample.
HostDataDocument* MakeDocument() {
  auto doc = std::make_unique<HostDoc::DataDocument>(0.001);
  doc->AddChannel(u"Pressure", u"mmHg");
  doc->SetSamples(doc->AddRecord(), 0, std::vector<float>(100, 1.0f));
  doc->SetSamples(doc->AddRecord(), 0, std::vector<float>(55, 2.0f));
  return new HostDataDocument(std::move(doc));
}

class NullSink : public IOnlineDataSink {
 public:
  HRESULT QueryInterface(REFIID iid, void** out) override {
    *out = nullptr;
    if (iid == IID_IUnknown || iid == IID_IOnlineDataSink || iid == IID_IOnlineDataSinkBase) {
      *out = this;
      return S_OK;
    }
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }
  HRESULT GetSinkInfo(ULONGLONG*, SHORT*) override { return S_OK; }
  HRESULT OnStartSampling(IUnknown*) override { return S_OK; }
  HRESULT OnRecordStart(LONG, LONG, double, RecordStartTime, LONG, LONG, SHORT) override {
    return S_OK;
  }
  HRESULT OnNewData(LONG, LONG, LONG) override { return S_OK; }
  HRESULT OnRecordEnd(LONG, LONG) override { return S_OK; }
  HRESULT OnStopSampling(LONG) override { return S_OK; }
  HRESULT OnDataDiscarded(LONG) override { return S_OK; }
  HRESULT Reserved1() override { return E_NOTIMPL; }
  HRESULT Reserved2() override { return E_NOTIMPL; }
  HRESULT OnSourceChanged(IUnknown*) override { return S_OK; }
  HRESULT GetPriority(LONG*) override { return S_OK; }
  HRESULT GetBlockSize(LONG, LONG, LONG, LONG*) override { return S_OK; }
};

struct Fixture {
  Fixture() : doc(MakeDocument()) {
    source.Attach(Kiv::CreateRecordDataSource(doc));
    source->CreateRecordView(0, view.ReleaseAndGetAddressOf());
  }
  ~Fixture() {
    view.Reset();
    source.Reset();
    doc->Release();
  }
  std::int64_t End() {
    std::int64_t end = -1;
    view->GetEnd(&end);
    return end;
  }
  HostDataDocument* doc;
  ComPtr<IHostRecordDataSource> source;
  ComPtr<IHostRecordView> view;
};

TEST(TraceRecordView, RecordsLieEndToEndWithAGapAtExactRatios) {
  Fixture f;
  struct Case {
    Qor::Rational ratio;
    std::int64_t secondStart, end;
  };
  // ceil(100 / r) positions, a gap of 8, then ceil(55 / r).
  const Case cases[] = {{{10, 1}, 18, 24}, {{1, 2}, 208, 318}, {{3, 1}, 42, 61}};
  for (const Case& c : cases) {
    ASSERT_EQ(f.view->SetRatio(&c.ratio, 0), S_OK);
    EXPECT_EQ(f.End(), c.end);
    std::int64_t position = 0;
    EXPECT_EQ(f.view->RecordToPosition(RecordOffset{3, 1}, &position), S_OK);
    EXPECT_EQ(position, c.secondStart + 3);
    RecordOffset start;
    std::int64_t end = 0;
    EXPECT_EQ(f.view->NextRecord(0, &start, &end), S_OK);
    EXPECT_EQ(start.record, 1);
    EXPECT_EQ(end, c.end);
  }
  const Qor::Rational zero{0, 1};
  EXPECT_EQ(f.view->SetRatio(&zero, 0), E_INVALIDARG);
}

TEST(TraceRecordView, PositionsConvertToRecordsSamplesAndTimes) {
  Fixture f;  // ratio 10: record 0 on [0, 10], record 1 on [18, 24]
  RecordOffset at;
  std::int64_t end = 0;
  EXPECT_EQ(f.view->PositionToRecord(5, &at, &end), S_OK);
  EXPECT_EQ(at.offset, 5);
  EXPECT_EQ(end, 10);
  EXPECT_EQ(f.view->PositionToRecord(10, &at, &end), S_OK);  // the end belongs to its record
  // A position in the gap [10, 18) takes the nearer edge: record 0's end up to its middle (a
  // tie to the earlier record), record 1's start after it.
  for (const auto& [position, record, offset, recordEnd] :
       {std::tuple{12, 0, 10, 10}, std::tuple{14, 0, 10, 10}, std::tuple{15, 1, 0, 24},
        std::tuple{17, 1, 0, 24}}) {
    EXPECT_EQ(f.view->PositionToRecord(position, &at, &end), S_OK) << position;
    EXPECT_EQ(at.record, record) << position;
    EXPECT_EQ(at.offset, offset) << position;
    EXPECT_EQ(end, recordEnd) << position;
  }
  EXPECT_EQ(f.view->PositionToRecord(-1, &at, &end), S_FALSE);
  EXPECT_EQ(f.view->PositionToRecord(18, &at, &end), S_OK);
  EXPECT_EQ(at.record, 1);
  EXPECT_EQ(at.offset, 0);
  EXPECT_EQ(f.view->PositionToRecord(25, &at, &end), S_FALSE);
  EXPECT_EQ(f.view->NextRecord(1, &at, &end), S_FALSE);
  double position = 0;
  EXPECT_EQ(f.view->SampleToPosition(1, 25, &position), S_OK);
  EXPECT_DOUBLE_EQ(position, 20.5);
  double seconds = 0;
  f.view->GetTimePerPosition(0, &seconds);
  EXPECT_DOUBLE_EQ(seconds, 0.01);
  RecordSample sample;
  EXPECT_EQ(f.view->PositionToSample(20, &sample), S_OK);
  EXPECT_EQ(sample.record, 1);
  EXPECT_EQ(sample.sample, 20);
  EXPECT_EQ(f.view->PositionToSample(24, &sample), S_OK);
  EXPECT_EQ(sample.sample, 54);  // kept below the record's length
  EXPECT_EQ(f.view->PositionToSample(13, &sample), S_OK);  // the gap: record 0's last sample
  EXPECT_EQ(sample.record, 0);
  EXPECT_EQ(sample.sample, 99);
  EXPECT_EQ(f.view->PositionToSample(25, &sample), S_FALSE);
  // A channel's value: none in a gap, though the gap's positions map to a record's edge.
  ComPtr<IHostRecordService> service;
  ASSERT_EQ(f.view->QueryInterface(IID_IHostRecordService,
                                   reinterpret_cast<void**>(service.ReleaseAndGetAddressOf())),
            S_OK);
  double value = 0;
  EXPECT_EQ(service->GetValueAt(0, 0, 9, &value), S_OK);
  EXPECT_EQ(value, 1.0);
  EXPECT_EQ(service->GetValueAt(0, 0, 13, &value), S_FALSE);
  EXPECT_EQ(service->GetValueAt(0, 0, 18, &value), S_OK);
  EXPECT_EQ(value, 2.0);
  std::int64_t comment = 0;
  EXPECT_EQ(f.view->CommentPosition(1, 37, &comment), S_OK);
  EXPECT_EQ(comment, 21);
}

// The records' places are kept between calls and follow every change: a record that grows,
// an earlier record's samples replaced, records added, more changes than are listed one by one.
TEST(TraceRecordView, RecordPlacesFollowEveryChangeOfAnyRecord) {
  Fixture f;  // ratio 10: record 0 on [0, 10], record 1 on [18, 24]
  HostDoc::DataDocument& data = f.doc->Document();
  auto startOf = [&](std::int32_t record) {
    std::int64_t position = -1;
    f.view->RecordToPosition(RecordOffset{0, record}, &position);
    return position;
  };
  auto recordAt = [&](std::int64_t position) {
    RecordOffset at{-1, -1};
    return f.view->PositionToRecord(position, &at, nullptr) == S_OK ? at.record : -1;
  };
  EXPECT_EQ(startOf(1), 18);
  data.SetSamples(0, 0, std::vector<float>(200, 1.0f));  // record 0 on [0, 20]
  EXPECT_EQ(startOf(1), 28);
  EXPECT_EQ(recordAt(23), 0);  // in the gap, nearer record 0's end
  EXPECT_EQ(recordAt(25), 1);  // nearer record 1's start
  EXPECT_EQ(recordAt(28), 1);
  data.SetSamples(data.AddRecord(), 0, std::vector<float>(30, 3.0f));  // record 2 on [42, 45]
  EXPECT_EQ(startOf(2), 42);
  EXPECT_EQ(f.End(), 45);
  ComPtr<IRecordDataPixMap> map;
  ASSERT_EQ(f.view->QueryInterface(IID_IRecordDataPixMap,
                                   reinterpret_cast<void**>(map.ReleaseAndGetAddressOf())),
            S_OK);
  double since = -1;
  map->GetRecordTimes(2, &since, nullptr, nullptr);
  EXPECT_DOUBLE_EQ(since, 0.255);  // 200 + 55 samples of 1 ms before it
  // Seventy single changes, more than are listed, the earliest on record 0.
  data.SetSamples(0, 0, std::vector<float>(100, 1.0f));
  for (int i = 0; i < 70; ++i) data.SetSamples(1 + i % 2, 0, std::vector<float>(55, 2.0f));
  EXPECT_EQ(startOf(1), 18);
  EXPECT_EQ(startOf(2), 32);
  EXPECT_EQ(recordAt(33), 2);
}

TEST(DataDocumentLayout, FirstRecordChangedSinceAVersion) {
  HostDoc::DataDocument data(0.001);
  data.AddChannel(u"P", u"mmHg");
  for (int r = 0; r < 3; ++r) data.AddRecord();
  const std::uint64_t start = data.LayoutVersion();
  EXPECT_EQ(data.FirstRecordChangedSince(start), 3);  // nothing changed
  const float v = 1.0f;
  data.AppendSamples(2, 0, &v, 1);
  data.AppendSamples(2, 0, &v, 1);
  EXPECT_EQ(data.FirstRecordChangedSince(start), 2);
  const std::uint64_t later = data.LayoutVersion();
  data.AppendSamples(1, 0, &v, 1);
  data.AppendSamples(2, 0, &v, 1);
  EXPECT_EQ(data.FirstRecordChangedSince(start), 1);
  EXPECT_EQ(data.FirstRecordChangedSince(later), 1);
  const std::uint64_t last = data.LayoutVersion();
  data.AddRecord();
  EXPECT_EQ(data.FirstRecordChangedSince(last), 3);
  // A version older than the changes still listed is answered with 0: place everything again.
  for (int i = 0; i < 200; ++i) data.AppendSamples(1 + i % 3, 0, &v, 1);
  EXPECT_EQ(data.FirstRecordChangedSince(start), 0);
}

TEST(TraceRecordView, SamplingNewDataChangeFlagsRecordDataAndSinks) {
  Fixture f;
  std::int32_t record = 0;
  f.source->GetSamplingRecord(&record);
  EXPECT_EQ(record, -1);
  f.doc->Document().StartSampling(1, 20);  // 20 of its samples so far: 2 positions
  f.source->GetSamplingRecord(&record);
  EXPECT_EQ(record, 1);
  std::int64_t end = 0;
  EXPECT_EQ(f.view->OnNewData(0, 1, &end), S_OK);
  EXPECT_EQ(end, 20);
  DWORD flags = 0;
  f.view->PollChanges(&flags);
  EXPECT_EQ(flags, kViewChangedNewData);
  f.view->AcknowledgeChanges(flags);
  f.view->PollChanges(&flags);
  EXPECT_EQ(flags, 0u);

  ComPtr<IHostTraceRecordData> data;
  ASSERT_EQ(f.view->GetRecordData(data.ReleaseAndGetAddressOf()), S_OK);
  BSTR title = nullptr;
  EXPECT_EQ(data->GetChannelTitle(0, &title), S_OK);
  EXPECT_EQ(std::u16string(title), u"Pressure");
  SysFreeString(title);
  EXPECT_EQ(data->GetChannelTitle(4, &title), E_INVALIDARG);
  f.doc->SetUnitsConversion(0, 1, 2.0, 1.0, {u"kPa", 1});
  double scale = 0, offset = 0;
  EXPECT_EQ(data->GetUnitConversion(0x2000, 1, 0, &scale, &offset), S_OK);
  EXPECT_EQ(scale, 2.0);
  EXPECT_EQ(offset, 1.0);
  EXPECT_EQ(data->GetUnitConversion(0x2000, 9, 0, &scale, &offset), E_INVALIDARG);
  // Units: each record's display unit with its prefix letter, the recorded unit whatever the
  // record; nothing for a channel or record that does not exist.
  f.doc->SetUnitsConversion(0, 0, 1.0, 0.0, {u"L", 6});
  const struct {
    std::int32_t record;
    HRESULT hr;
    std::u16string units;
  } unitCases[] = {{0, S_OK, u"\u00B5L"},
                   {1, S_OK, u"kPa"},
                   {kAnyRecordUnits, S_OK, u"mmHg"},
                   {9, E_INVALIDARG, u""}};
  for (const auto& c : unitCases) {
    BSTR units = nullptr;
    EXPECT_EQ(data->GetChannelUnits(c.record, 0, &units), c.hr) << c.record;
    EXPECT_EQ(units != nullptr ? std::u16string(units) : std::u16string(), c.units) << c.record;
    SysFreeString(units);
  }
  BSTR none = nullptr;
  EXPECT_EQ(data->GetChannelUnits(0, 4, &none), E_INVALIDARG);
  EXPECT_EQ(none, nullptr);

  NullSink sink;
  EXPECT_EQ(f.source->RegisterSink(0x80000000, &sink), S_OK);
  EXPECT_EQ(f.source->RegisterSink(0x80000000, &sink), S_FALSE);
  EXPECT_EQ(f.doc->OnlineSinks().size(), 1u);
  EXPECT_EQ(f.source->UnregisterSink(0, &sink, nullptr), S_OK);
  EXPECT_EQ(f.doc->OnlineSinks().size(), 0u);
}

}  // namespace
