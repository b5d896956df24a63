// The results model over the host's data document: the internal calculated channels registered
// and unregistered with the host, loop events computed by the host's formula engine and read
// back through the host with read-ahead across two records, and the adapter's other forwards.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "analysis/cardyx_data.h"
#include "analysis/ecg_edp_detector.h"
#include "analysis/edp_detector.h"
#include "analysis/formula_texts.h"
#include "analysis/host_results_adapter.h"
#include "analysis/loop_analyzer.h"
#include "analysis/loop_event.h"
#include "analysis/max_detector.h"
#include "analysis/psine_fit.h"
#include "analysis/settings_source.h"
#include "analysis/tests/loop_test_support.h"
#include "host/formula/formula.h"
#include "host/host_data_document.h"
#include "testsuite/pvgen/pv_generator.h"

namespace {

using Kiv::HostDataDocument;

// Two records of pressure, volume and ECG from the generator (different seeds and rates).
std::unique_ptr<HostDoc::DataDocument> TwoRecords() {
  auto doc = std::make_unique<HostDoc::DataDocument>(0.001);
  doc->AddChannel(u"Pressure", u"mmHg");
  doc->AddChannel(u"Volume", u"uL");
  doc->AddChannel(u"ECG", u"mV");
  for (int r = 0; r < 2; ++r) {
    Cardyx::PvGen::Parameters p;
    p.durationS = 2.5;
    p.sampleRateHz = 1000.0;
    p.heartRateBpm = r == 0 ? 480.0 : 600.0;
    p.seed = 100 + static_cast<std::uint32_t>(r);
    const Cardyx::PvGen::Recording rec = Cardyx::PvGen::Generate(p);
    const int record = doc->AddRecord();
    doc->SetSamples(record, 0, rec.pressure);
    doc->SetSamples(record, 1, rec.volume);
    doc->SetSamples(record, 2, rec.ecg);
  }
  return doc;
}

// The first-sample ticks of every loop event of a record, straight from the formula engine
// (without the data document, the adapter or the results model).
std::vector<std::int32_t> DirectLoopTicks(const HostDoc::DataDocument& doc, int record) {
  // The analyzer reads its volume from the internal channel "pvvolumewithoutvp", here ch2.
  std::u16string text = loops_test::PressureVolumeAnalyzerText();
  const std::u16string internal = u"pvvolumewithoutvp";
  const std::size_t at = text.find(internal);
  EXPECT_NE(at, std::u16string::npos);
  if (at != std::u16string::npos) text.replace(at, internal.size(), u"ch2");
  auto formula = HostFormula::Formula::Parse(text, loops_test::Registry());
  HostFormula::EvalContext context;
  context.document = &doc;
  context.record = record;
  IUnknown* opened = nullptr;
  EXPECT_EQ(formula->Open(context, &opened), S_OK);
  IEnumEventEx* events = nullptr;
  opened->QueryInterface(IID_IEnumEventEx, reinterpret_cast<void**>(&events));
  opened->Release();
  std::vector<std::int32_t> ticks;
  Cardyx::CardyxEvent buffer[8];
  for (;;) {
    LONG count = 0, next = 0;
    const HRESULT hr = events->Next(sizeof(buffer), kRecordEndOffset, buffer, &count, &next);
    for (LONG i = 0; i < count; ++i) ticks.push_back(buffer[i].firstSample);
    if (hr != S_OK) break;
  }
  events->Release();
  return ticks;
}

class ResultsOverHost : public ::testing::Test {
 protected:
  void SetUp() override {
    auto recording = TwoRecords();
    reference_ = recording.get();
    doc_ = new HostDataDocument(std::move(recording), &loops_test::Registry());
    adapter_ = std::make_unique<Cardyx::HostResultsAdapter>(doc_);
    settings_.SetInt(Cardyx::kModelSetup, Cardyx::kSettingPressureChannel, 0);
    settings_.SetInt(Cardyx::kModelSetup, Cardyx::kSettingVolumeChannel, 1);
  }
  void TearDown() override {
    adapter_.reset();
    doc_->Release();
  }
  HostDataDocument* doc_ = nullptr;
  const HostDoc::DataDocument* reference_ = nullptr;  // owned by doc_
  std::unique_ptr<Cardyx::HostResultsAdapter> adapter_;
  Cardyx::SettingsSource settings_;
};

TEST_F(ResultsOverHost, InternalChannelsAreRegisteredAndUnregisteredWithTheHost) {
  Cardyx::CardyxData data(adapter_.get(), &settings_);
  data.RegisterInternalChannels();
  const std::vector<std::u16string> expected = {
      u"cardyx",      u"pva",      u"pvvolumewithoutvp",      u"pveventwithoutvp",
      u"cardyx_echo", u"pva_echo", u"pvvolumewithoutvp_echo", u"pveventwithoutvp_echo"};
  EXPECT_EQ(doc_->RegisteredTypeNames(), expected);
  const LONG loopType = doc_->TypeIdOf(u"cardyx");
  EXPECT_EQ(data.First().LoopType().id, loopType);
  EXPECT_EQ(doc_->TypeValue(loopType), 0xFFFF);
  EXPECT_EQ(doc_->TypeDisplayName(loopType), u"Cardyx");
  EXPECT_EQ(data.Second().LoopType().id, doc_->TypeIdOf(u"cardyx_echo"));

  data.UnregisterInternalChannels();
  EXPECT_TRUE(doc_->RegisteredTypeNames().empty());
  // An unregistered type cannot take a calculation any more.
  EXPECT_FALSE(adapter_->InstallCalculationText(data.First().LoopType(), u"ch1"));
}

TEST_F(ResultsOverHost, LoopEventsAreReadBackThroughTheHostAcrossRecords) {
  Cardyx::CardyxData data(adapter_.get(), &settings_);
  data.RegisterInternalChannels();
  ASSERT_TRUE(data.First().InstallAnalysisCalculations(loops_test::PressureVolumeAnalyzerText(), u"ch2", u""));

  // The analysis run: per record, the loop events pulled block by block.
  data.BeginAnalysis();
  for (int r = 0; r < 2; ++r) {
    ASSERT_TRUE(data.StartLoopEventReader(data.First().LoopType(), r, 0));
    const std::int32_t length = reference_->RecordLength(r);
    for (std::int32_t end = 1024;; end += 1024) {
      const bool last = end >= length;
      data.ReadNewLoopEvents(last ? Cardyx::kNoPositionRecord : end);
      if (last) break;
    }
    data.ReleaseLoopEventReader();
  }

  const std::vector<std::int32_t> record0 = DirectLoopTicks(*reference_, 0);
  const std::vector<std::int32_t> record1 = DirectLoopTicks(*reference_, 1);
  ASSERT_GE(record0.size(), 10u);  // 2.5 s at 480 and 600 beats per minute
  ASSERT_GE(record1.size(), 10u);
  Cardyx::VChanData& loops = data.First();
  ASSERT_EQ(loops.EventCount(), static_cast<std::int32_t>(record0.size() + record1.size()));

  // Reading every event in order opens the host's enumerator once per record: the reads within
  // a record come from the reader's blocks of 8.
  const int opensBefore = doc_->EventOpens();
  for (std::int32_t e = 0; e < loops.EventCount(); ++e) {
    Cardyx::CardyxEvent event;
    std::int32_t record = -1;
    ASSERT_TRUE(loops.GetLoopByEventIndex(e, event, &record)) << "event " << e;
    const bool first = e < static_cast<std::int32_t>(record0.size());
    EXPECT_EQ(record, first ? 0 : 1);
    const std::int32_t expectedTick = first ? record0[static_cast<std::size_t>(e)]
                                            : record1[static_cast<std::size_t>(e) - record0.size()];
    EXPECT_EQ(event.firstSample, expectedTick) << "event " << e;
  }
  EXPECT_EQ(doc_->EventOpens() - opensBefore, 2);

  // A jump back into the first record reopens it; an index beyond the last event reads nothing.
  Cardyx::CardyxEvent event;
  ASSERT_TRUE(loops.GetLoopByEventIndex(1, event, nullptr));
  EXPECT_EQ(event.firstSample, record0[1]);
  EXPECT_FALSE(loops.GetLoopByEventIndex(loops.EventCount(), event, nullptr));

  // The installed calculation is removed through its holder.
  IHostCalcHolder* holder = nullptr;
  const Cardyx::CalcType loopType = loops.LoopType();
  ASSERT_EQ(doc_->GetCalculationHolder(loopType.id, loopType.tag, &holder), S_OK);
  holder->Release();
  adapter_->RemoveCalculation(loopType);
  EXPECT_EQ(doc_->GetCalculationHolder(loopType.id, loopType.tag, &holder), S_FALSE);
  EXPECT_EQ(adapter_->OpenEvents(loopType, 0, 0), nullptr);
}

TEST_F(ResultsOverHost, AdapterForwardsUnitsMarksSamplingAndModified) {
  // A calibration 2 raw + 10 shown in kPa: the analysis reads it calibrated in pascals, so the
  // model's record (value + offset) x scale is the prefix's {0.001, 0}, in the analysed block.
  doc_->SetUnitsConversion(0, 1, 2.0, 10.0, {u"Pa", 9});
  doc_->SetUnitsConversion(1, 1, 2.0, 10.0, {u"mmHg", 1});
  EXPECT_EQ(adapter_->GetChannelUnitsConversion(0)->scale, 1.0);  // block 0: the default
  adapter_->SetAnalysedBlock(1);
  const std::optional<Cardyx::UnitsConversion> c = adapter_->GetChannelUnitsConversion(0);
  ASSERT_TRUE(c.has_value());
  EXPECT_EQ(c->scale, 0.001);
  EXPECT_EQ(c->offset, 0.0);
  const std::optional<Cardyx::UnitsConversion> whole = adapter_->GetChannelUnitsConversion(1);
  ASSERT_TRUE(whole.has_value());
  EXPECT_EQ(whole->scale, 1.0);  // an unprefixed unit: the calibrated values as they are
  EXPECT_EQ(whole->offset, 0.0);
  EXPECT_FALSE(adapter_->GetChannelUnitsConversion(7).has_value());  // no such channel

  const Cardyx::CalcType type{3, Cardyx::CalcType::kCalcTypeTag};
  EXPECT_FALSE(adapter_->HasAnalysedChannelMark(0, type));
  adapter_->SetAnalysedChannelMark(0, type);
  adapter_->SetAnalysedChannelMark(1, type);
  EXPECT_TRUE(adapter_->HasAnalysedChannelMark(0, type));
  EXPECT_FALSE(adapter_->HasAnalysedChannelMark(0, {4, Cardyx::CalcType::kCalcTypeTag}));
  adapter_->RemoveAnalysedChannelMark(0);
  EXPECT_FALSE(adapter_->HasAnalysedChannelMark(0, type));
  EXPECT_TRUE(adapter_->HasAnalysedChannelMark(1, type));  // another channel's mark stays

  EXPECT_FALSE(adapter_->IsSampling());
  doc_->Document().StartSampling(1, 100);
  EXPECT_TRUE(adapter_->IsSampling());
  doc_->Document().EndSampling(1);

  adapter_->SetSettingsModified();
  EXPECT_EQ(doc_->ModifiedCount(), 1);
  EXPECT_EQ(adapter_->SampleInterval(1), 0.001);
  EXPECT_NE(adapter_->CreateDerivativeFilter(), nullptr);

  // The sample reader starts at the asked tick: record 1's volume from tick 3.
  IEnumFloatEx* reader = adapter_->OpenSamples(1, 1, 3);
  ASSERT_NE(reader, nullptr);
  float v[2] = {};
  LONG n = 0;
  ASSERT_EQ(reader->Next(2, v, &n), S_OK);
  EXPECT_EQ(v[0], reference_->Samples(1, 1)[3]);
  EXPECT_EQ(v[1], reference_->Samples(1, 1)[4]);
  reader->Release();
  EXPECT_EQ(adapter_->OpenSamples(1, 2, 0), nullptr);  // no record 2
}

TEST(ResultsAdapterWithoutDocument, AnswersNothing) {
  Cardyx::HostResultsAdapter adapter(nullptr);
  EXPECT_EQ(adapter.RegisterCalcType(u"cardyx"), Cardyx::CalcType::kNotRegistered);
  EXPECT_FALSE(adapter.InstallCalculationText({1, Cardyx::CalcType::kCalcTypeTag}, u"ch1"));
  EXPECT_EQ(adapter.OpenEvents({1, Cardyx::CalcType::kCalcTypeTag}, 0, 0), nullptr);
  EXPECT_FALSE(adapter.GetChannelUnitsConversion(0).has_value());
  EXPECT_FALSE(adapter.IsSampling());
  EXPECT_EQ(adapter.CreateDerivativeFilter(), nullptr);
}

}  // namespace
