// The record service's point maps: min/max summaries against a plain scan, the columns of a ramp
// above and below one sample per pixel, batches and the end of the data, shifting, and a record
// being sampled.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <random>

#include "host/host_data_document.h"
#include "host/trace_point_map.h"
#include "host/trace_record_view.h"
#include "platform/com/com_object.h"
#include "testsuite/test_host.h"

namespace {

TEST(MinMaxSummary, RangesAgreeWithAPlainScanAndLeaveNaNOut) {
  std::mt19937 random(7);
  std::normal_distribution<float> noise(0.0f, 10.0f);
  std::vector<float> samples(300000);
  for (float& s : samples) s = noise(random);
  samples[70000] = std::numeric_limits<float>::quiet_NaN();
  samples[123456] = 1000.0f;
  Kiv::MinMaxSummary summary;
  summary.Extend(samples.data(), static_cast<std::int64_t>(samples.size()));
  // A few percent of the samples' memory.
  EXPECT_LT(summary.Bytes(), samples.size() * sizeof(float) / 20);
  std::uniform_int_distribution<std::int64_t> place(0, static_cast<std::int64_t>(samples.size()));
  for (int i = 0; i < 300; ++i) {
    std::int64_t a = place(random), b = place(random);
    if (a > b) std::swap(a, b);
    if (i == 0) a = 0, b = static_cast<std::int64_t>(samples.size());
    if (a == b) continue;
    float low = 0, high = 0;
    ASSERT_TRUE(summary.Range(samples.data(), a, b, &low, &high));
    float lo = std::numeric_limits<float>::infinity(), hi = -lo;
    for (std::int64_t k = a; k < b; ++k) {
      if (std::isnan(samples[static_cast<std::size_t>(k)])) continue;
      lo = std::min(lo, samples[static_cast<std::size_t>(k)]);
      hi = std::max(hi, samples[static_cast<std::size_t>(k)]);
    }
    EXPECT_EQ(low, lo) << a << " " << b;
    EXPECT_EQ(high, hi) << a << " " << b;
  }
  float low = 0, high = 0;
  EXPECT_TRUE(summary.Range(samples.data(), 0, samples.size(), &low, &high));
  EXPECT_EQ(high, 1000.0f);
  std::vector<float> gap(200, std::numeric_limits<float>::quiet_NaN());
  Kiv::MinMaxSummary empty;
  empty.Extend(gap.data(), 200);
  EXPECT_FALSE(empty.Range(gap.data(), 0, 200, &low, &high));
}

struct RampDocument {
  // One channel whose sample i is i (a ramp), in one record of n samples.
  explicit RampDocument(int n) {
    auto data = std::make_unique<HostDoc::DataDocument>(0.001);
    data->AddChannel(u"Ramp", u"mV");
    data->AddRecord();
    std::vector<float> ramp(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) ramp[static_cast<std::size_t>(i)] = static_cast<float>(i);
    data->SetSamples(0, 0, ramp);
    doc = new Kiv::HostDataDocument(std::move(data));
  }
  ~RampDocument() { doc->Release(); }
  ComPtr<IHostPointMap> Map(std::int64_t numerator, std::int64_t denominator, std::int64_t start,
                            GraphScaleTransform t = {1.0, 0.0}) {
    ComPtr<IHostPointMap> map;
    map.Attach(Kiv::CreatePointMap(doc, 0, 0, numerator, denominator, start,
                                   std::numeric_limits<std::int64_t>::max(), t));
    return map;
  }
  TestSuite::TestHost host;
  Kiv::HostDataDocument* doc;
};

TEST(PointMap, ColumnsAboveOneSamplePerPixelReachTheColumnBefore) {
  RampDocument ramp(1000);
  // 10 samples per pixel, from column 5; y = (value + 2) × 0.5.
  ComPtr<IHostPointMap> map = ramp.Map(10, 1, 5, {0.5, 2.0});
  POINT points[256];
  LONG n = 0, k = 0;
  ASSERT_EQ(map->GetPoints(0, 3, 256, points, &n, &k), S_OK);
  EXPECT_EQ(n, 6);
  EXPECT_EQ(k, 3);
  // Column 5: samples 50..59 and sample 49: rows (49 + 2) × 0.5 = 25.5 -> 26 to 30.5 -> 31.
  EXPECT_EQ(points[0].x, 0);
  EXPECT_EQ(points[0].y, 26);
  EXPECT_EQ(points[1].y, 32);  // one beyond the lowest row, so the segment covers it
  EXPECT_EQ(points[2].x, 1);
  EXPECT_EQ(points[2].y, 31);
  // Batches: at most maxPoints points; the end of the record ends the map.
  ASSERT_EQ(map->GetPoints(0, 1000, 100, points, &n, &k), S_OK);
  EXPECT_EQ(n, 100);
  EXPECT_EQ(k, 50);
  ASSERT_EQ(map->GetPoints(90, 100, 256, points, &n, &k), S_OK);
  EXPECT_EQ(n, 10);  // columns 95..99
  EXPECT_EQ(k, 5);
  // Shifting: exact within the record, refused before it or beyond its last column.
  EXPECT_EQ(map->Shift(-5), S_OK);
  std::int64_t start = -1;
  map->GetStart(&start);
  EXPECT_EQ(start, 0);
  EXPECT_EQ(map->Shift(-1), S_FALSE);
  EXPECT_EQ(map->Shift(101), S_FALSE);
  map->GetStart(&start);
  EXPECT_EQ(start, 0);
}

TEST(PointMap, BelowOneSamplePerPixelSegmentsJoinSuccessiveSamples) {
  RampDocument ramp(10);
  // One sample every 4 pixels: sample i starts at column 4i.
  ComPtr<IHostPointMap> map = ramp.Map(1, 4, 0, {1.0, 0.0});
  POINT points[256];
  LONG n = 0, k = 0;
  ASSERT_EQ(map->GetPoints(6, 8, 256, points, &n, &k), S_OK);
  // Column 6 lies inside sample 1's span (4..7): its segment 1 -> 2; then samples 2 and 3 start at
  // columns 8 and 12.
  ASSERT_EQ(n, 6);
  EXPECT_EQ(points[0].x, 4);
  EXPECT_EQ(points[0].y, 1);
  EXPECT_EQ(points[1].x, 8);
  EXPECT_EQ(points[1].y, 2);
  EXPECT_EQ(points[2].x, 8);
  EXPECT_EQ(points[5].x, 16);
  EXPECT_EQ(points[5].y, 4);
  // The last sample is a one-pixel segment.
  ASSERT_EQ(map->GetPoints(36, 10, 256, points, &n, &k), S_OK);
  ASSERT_EQ(n, 2);
  EXPECT_EQ(points[0].x, 36);
  EXPECT_EQ(points[1].y, 10);
  EXPECT_EQ(k, 4);  // the record has 40 columns
}

TEST(PointMap, TheRecordServiceBuildsMapsAtTheViewsRatioAndSummariesFollowSampling) {
  TestSuite::TestHost host;
  auto data = std::make_unique<HostDoc::DataDocument>(0.001);
  data->AddChannel(u"P", u"mmHg");
  const int record = data->AddRecord();
  data->StartSampling(record, 0);
  auto* doc = new Kiv::HostDataDocument(std::move(data));
  ComPtr<IHostRecordDataSource> source;
  source.Attach(Kiv::CreateRecordDataSource(doc));
  ComPtr<IHostRecordView> view;
  source->CreateRecordView(0, view.ReleaseAndGetAddressOf());
  const Qor::Rational ratio{1000, 1};
  view->SetRatio(&ratio, 0);
  ComPtr<IHostRecordPointMaps> maps;
  ASSERT_EQ(view->QueryInterface(IID_IHostRecordPointMaps, maps.ReleaseAndGetVoidAddress()), S_OK);
  std::vector<float> block(5000, 1.0f);
  doc->Document().AppendSamples(record, 0, block.data(), block.size());
  doc->Document().SetAvailable(record, 5000);
  const GraphScaleTransform t{1.0, 0.0};
  ComPtr<IHostPointMap> map;
  ASSERT_EQ(maps->BuildPointMap(0, 0, record, 0, std::numeric_limits<std::int64_t>::max(), &t, 0,
                                map.ReleaseAndGetAddressOf()),
            S_OK);
  POINT points[256];
  LONG n = 0, k = 0;
  map->GetPoints(0, 100, 256, points, &n, &k);
  EXPECT_EQ(k, 5);
  // More samples arrive, with a peak in column 7: the summary grows with them.
  block.assign(5000, 2.0f);
  block[2500] = 90.0f;
  doc->Document().AppendSamples(record, 0, block.data(), block.size());
  doc->Document().SetAvailable(record, 10000);
  map->GetPoints(0, 100, 256, points, &n, &k);
  EXPECT_EQ(k, 10);
  EXPECT_EQ(points[14].y, 2);
  EXPECT_EQ(points[15].y, 91);
  EXPECT_EQ(maps->BuildPointMap(0, 0, 5, 0, 0, &t, 0, map.ReleaseAndGetAddressOf()), E_INVALIDARG);
  view.Reset();
  source.Reset();
  doc->Release();
}

}  // namespace
