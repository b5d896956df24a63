// Channel and parameter units, choice lists, channel titles and the two host tests before a
// calibration, over a module document on a two-record recording of the stand-in host.
#include "document/step_helpers.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "document/cardyx_document.h"
#include "document/setting_ids.h"
#include "document/tests/test_model_host.h"
#include "host/datadoc/data_document.h"
#include "host/host_data_document.h"
#include "hostclient/document_class.h"
#include "testsuite/test_host.h"

namespace {

using Cardyx::CardyxDocument;
using Cardyx::UnitSetting;
using Kiv::HostDataDocument;

constexpr char16_t kMicro = u'\u00B5';

std::u16string Str(const Qor::String& s) { return std::u16string(s.View()); }
std::u16string Str(const UnitSetting& u) { return Str(u.ToString()); }
std::vector<std::u16string> Strs(const std::vector<Qor::String>& list) {
  std::vector<std::u16string> out;
  for (const Qor::String& s : list) out.push_back(Str(s));
  return out;
}

class StepHelpersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    classObject_ = RegisterCardyxDocumentClass<CardyxDocument>(nullptr);
    classObject_->AddRef();
    // Pressure (0), volume (1) and ECG (2) in two records of 100 samples.
    auto doc = std::make_unique<HostDoc::DataDocument>(0.001);
    doc->AddChannel(u"Pressure", u"mmHg");
    doc->AddChannel(u"Volume", u"RVU");
    doc->AddChannel(u"ECG", u"mV");
    for (int b = 0; b < 2; ++b) {
      const int block = doc->AddRecord();
      for (int c = 0; c < 3; ++c) doc->SetSamples(block, c, std::vector<float>(100, 1.0f));
    }
    data_ = new HostDataDocument(std::move(doc));  // one reference, the test's
    ICustomDocument* created = nullptr;
    ASSERT_EQ(classObject_->CreateDocument(nullptr, static_cast<ITrellDataDocument*>(data_), 0,
                                           &created),
              S_OK);
    document_ = static_cast<CardyxDocument*>(created);
    Cardyx::ModelBaseNoTpl& setup = *document_->GetWorkflowSetupModel();
    *setup.GetChannelSetting(Cardyx::kSettingPressureChannel) = 0;
    *setup.GetChannelSetting(Cardyx::kSettingVolumeChannel) = 1;
  }
  void TearDown() override {
    if (document_ != nullptr) document_->Release();
    if (data_ != nullptr) data_->Release();
    classObject_->Release();
  }

  TestSuite::TestHost host_;
  document_test::TestModelHost models_;  // puts the model class objects on their list
  KivDocumentClass<CardyxDocument>* classObject_ = nullptr;
  HostDataDocument* data_ = nullptr;
  CardyxDocument* document_ = nullptr;
};

TEST_F(StepHelpersTest, ChannelUnitsRawAndConverted) {
  // The volume channel is calibrated into microlitres in every block.
  data_->SetUnitsConversion(1, kUnitsAnyBlock, 2.0, 0.0, {u"L", 6});
  EXPECT_EQ(Cardyx::GetVolumeChannelUnit(*document_, true), UnitSetting(u"L", kMicro));
  EXPECT_EQ(Cardyx::GetParameterUnit(*document_, 3), UnitSetting(u"L", kMicro));
  EXPECT_EQ(Cardyx::GetVolumeChannelUnit(*document_, false), UnitSetting(u"RVU", 0));
  EXPECT_EQ(Cardyx::GetPressureChannelUnit(*document_, true), UnitSetting(u"mmHg", 0));
  // No phase channel: the empty unit.
  EXPECT_EQ(Cardyx::GetPhaseChannelUnit(*document_, true), UnitSetting());
  EXPECT_EQ(Cardyx::GetChannelUnit(*document_, 7, true), UnitSetting());
}

TEST_F(StepHelpersTest, ParameterUnitsFromPressureAndVolume) {
  data_->SetUnitsConversion(1, kUnitsAnyBlock, 2.0, 0.0, {u"L", 6});
  const struct {
    unsigned parameter;
    const char16_t* unit;
  } rows[] = {{1, u"mmHg*µL"},    {2, u"µL/min"},  {3, u"µL"},          {7, u"µL"},
              {8, u"mmHg"},       {14, u"bpm"},    {15, u"%"},          {16, u"mmHg/µL"},
              {17, u"mmHg*µL/s"}, {18, u"mmHg/s"}, {20, u"µL/s"},       {24, u"µL"},
              {26, u"mmHg*µL"},   {28, u""},       {29, u"ms"},         {30, u"mmHg/µL"},
              {31, u"mmHg"},      {0, u""},        {32, u""}};
  for (const auto& r : rows) {
    const UnitSetting unit = Cardyx::GetParameterUnit(*document_, r.parameter);
    EXPECT_EQ(Str(unit), r.unit) << r.parameter;
    // Composites carry no prefix of their own; a plain volume keeps the channel's.
    const bool composite = std::u16string_view(r.unit).find_first_of(u"*/") != std::u16string::npos;
    if (composite) {
      EXPECT_EQ(unit.Prefix(), 0) << r.parameter;
    }
  }
}

TEST_F(StepHelpersTest, ChannelTitles) {
  std::vector<Qor::String> titles{Qor::String(u"old")};
  Cardyx::GetChannelTitles(*document_, titles);
  EXPECT_EQ(Strs(titles), (std::vector<std::u16string>{u"Pressure", u"Volume", u"ECG"}));
}

TEST_F(StepHelpersTest, SingleRecordSelection) {
  EXPECT_FALSE(Cardyx::HasSingleRecordSelection(*document_, 0));  // no selection at all
  data_->SetSelection({10, 0}, {50, 0});
  EXPECT_TRUE(Cardyx::HasSingleRecordSelection(*document_, 0));
  data_->SetSelectionChannels(std::set<LONG>{1, 2});
  EXPECT_FALSE(Cardyx::HasSingleRecordSelection(*document_, 0));  // channel not included
  EXPECT_TRUE(Cardyx::HasSingleRecordSelection(*document_, 1));
  data_->SetSelection({90, 0}, {10, 1});
  EXPECT_FALSE(Cardyx::HasSingleRecordSelection(*document_, 1));  // across two records
  data_->SetSelectionChannels(std::nullopt);
  data_->SetSelection({0, 1}, {99, 1});
  EXPECT_TRUE(Cardyx::HasSingleRecordSelection(*document_, 2));
}

TEST_F(StepHelpersTest, UniformVolumeUnitsCompareUnitsObjects) {
  EXPECT_TRUE(Cardyx::HasUniformVolumeUnits(*document_));  // both blocks: the default units
  data_->SetUnitsConversion(1, kUnitsAnyBlock, 2.0, 0.0, {u"L", 6});
  EXPECT_TRUE(Cardyx::HasUniformVolumeUnits(*document_));  // one shared conversion
  data_->SetUnitsConversion(1, 1, 3.0, 0.0, {u"L", 6});
  EXPECT_FALSE(Cardyx::HasUniformVolumeUnits(*document_));  // block 1 has its own
  // A volume channel without blocks of samples (a channel index the recording lacks).
  *document_->GetWorkflowSetupModel()->GetChannelSetting(Cardyx::kSettingVolumeChannel) = 5;
  EXPECT_TRUE(Cardyx::HasUniformVolumeUnits(*document_));
}

TEST(ChoiceListsTest, UnitChoicesAndTheirPositions) {
  std::vector<UnitSetting> list{UnitSetting(u"V", 0)};
  Cardyx::GetVolumeUnitChoices(list);
  EXPECT_EQ(list, (std::vector<UnitSetting>{{u"L", kMicro}, {u"L", u'm'}}));
  Cardyx::GetMagnitudeUnitChoices(list);
  EXPECT_EQ(list, (std::vector<UnitSetting>{{u"S", kMicro}, {u"S", u'm'}}));
  Cardyx::GetConductanceUnitChoices(list);
  EXPECT_EQ(list, (std::vector<UnitSetting>{{u"S", u'm'}, {u"RVU", 0}}));
  EXPECT_EQ(Cardyx::FindVolumeUnitChoice({u"L", u'm'}), 1);
  EXPECT_EQ(Cardyx::FindVolumeUnitChoice({u"L", kMicro}), 0);
  EXPECT_EQ(Cardyx::FindVolumeUnitChoice({u"L", u'u'}), -1);  // "u" is not the micro sign here
  EXPECT_EQ(Cardyx::FindMagnitudeUnitChoice({u"S", u'm'}), 1);
  EXPECT_EQ(Cardyx::FindMagnitudeUnitChoice({u"S", 0}), -1);
}

TEST(ChoiceListsTest, CathetersPerKind) {
  std::vector<Qor::String> list{Qor::String(u"old")};
  Cardyx::GetTwynCatheterChoices(4, list);
  EXPECT_EQ(Strs(list),
            (std::vector<std::u16string>{u"Mouse", u"Rat", u"Lumivane 1, 15-30mm",
                                         u"Lumivane 2, 20-50mm", u"Lumivane 3, 35-65mm",
                                         u"Lumivane 4, 50-80mm", u"Lumivane 5, 70-100mm",
                                         u"Manual"}));
  Cardyx::GetTwynCatheterChoices(5, list);
  EXPECT_EQ(Strs(list), (std::vector<std::u16string>{u"Mouse", u"Rat", u"Manual"}));
  Cardyx::GetTwynCatheterChoices(6, list);
  EXPECT_EQ(Strs(list),
            (std::vector<std::u16string>{u"Lumivane 1, 15-30mm", u"Lumivane 2, 20-50mm",
                                         u"Lumivane 3, 35-65mm", u"Lumivane 4, 50-80mm",
                                         u"Lumivane 5, 70-100mm", u"Manual"}));
  Cardyx::GetTwynCatheterChoices(1, list);
  EXPECT_EQ(Strs(list), (std::vector<std::u16string>{u"Manual"}));

  const struct {
    int kind;
    unsigned selection;
    int catheter;
  } rows[] = {{4, 0, 0}, {4, 6, 6}, {4, 7, 7}, {4, 8, 7}, {5, 0, 0}, {5, 1, 1}, {5, 2, 7},
              {6, 0, 2}, {6, 4, 6}, {6, 5, 7}, {6, 9, 7}, {3, 0, 7}, {0, 0, 7}};
  for (const auto& r : rows)
    EXPECT_EQ(Cardyx::TwynCatheterFromChoice(r.kind, r.selection), r.catheter)
        << r.kind << "/" << r.selection;
}

TEST(ChoiceListsTest, SegmentsAndAnalysisTypes) {
  std::vector<Qor::String> list;
  Cardyx::BuildSegmentChoices({15, 20, 25, 30}, list);
  EXPECT_EQ(Strs(list), (std::vector<std::u16string>{u"Segment 1 15mm", u"Segment 2 20mm",
                                                     u"Segment 3 25mm", u"Segment 4 30mm"}));
  Cardyx::BuildSegmentChoices({15, 20}, list);
  EXPECT_EQ(Strs(list),
            (std::vector<std::u16string>{u"Segment 1 15mm", u"Segment 2 20mm", u"", u""}));
  Cardyx::BuildSegmentChoices({}, list);
  EXPECT_EQ(Strs(list), (std::vector<std::u16string>{u"", u"", u"", u""}));
  Cardyx::GetAnalysisTypeNames(list);
  EXPECT_EQ(Strs(list), (std::vector<std::u16string>{u"Baseline", u"Occlusion"}));
}

TEST(UnitArithmeticTest, WrittenOutWithoutPrefix) {
  const UnitSetting p(u"mmHg", 0), v(u"L", u'm');
  EXPECT_EQ(Cardyx::DivideUnits(p, v), UnitSetting(u"mmHg/mL", 0));
  EXPECT_EQ(Cardyx::MultiplyUnits(p, v), UnitSetting(u"mmHg*mL", 0));
  EXPECT_EQ(Cardyx::DivideUnits(UnitSetting(), UnitSetting()), UnitSetting(u"/", 0));
}

}  // namespace
