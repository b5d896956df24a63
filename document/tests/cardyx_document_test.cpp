// The module's document over the stand-in host: its model table, conversions through the host's
// units, its notifications (events 33 and 38 through its host document) and the ready event.
#include "document/cardyx_document.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "document/document_ids.h"
#include "document/setting_ids.h"
#include "document/tests/test_model_host.h"
#include "host/datadoc/data_document.h"
#include "host/host_data_document.h"
#include "host/host_documents.h"
#include "host/host_objects.h"
#include "platform/com/bstr.h"
#include "hostclient/document_class.h"
#include "hostclient/document_script_interfaces.h"
#include "hostclient/runtime_ids.h"
#include "hostclient/units_conversion.h"
#include "hostclient/units_map.h"
#include "hostclient/window_seams.h"
#include "testsuite/test_host.h"

namespace {

using Cardyx::CardyxDocument;
using Kiv::HostDataDocument;

// Two channels (pressure 0, volume 1) in two blocks of 100 samples, recorded in the given units.
HostDataDocument* MakeDataDocument(const char16_t* pressureUnit = u"mmHg",
                                   const char16_t* volumeUnit = u"uL") {
  // The wrapped document is filled completely before the host object takes it over, so tests start
  // with both channels and both blocks in place.
  auto doc = std::make_unique<HostDoc::DataDocument>(0.001);
  doc->AddChannel(u"Pressure", pressureUnit);
  doc->AddChannel(u"Volume", volumeUnit);
  // Two blocks are needed because units conversions are set per channel and per block: a test can
  // give block 1 another conversion than block 0 and see which one is read. The constant sample
  // values only fill the blocks.
  for (int b = 0; b < 2; ++b) {
    const int block = doc->AddRecord();
    doc->SetSamples(block, 0, std::vector<float>(100, 1.0f));
    doc->SetSamples(block, 1, std::vector<float>(100, 2.0f));
  }
  // The move hands the inner document to the wrapper.
  return new HostDataDocument(std::move(doc));  // one reference, the test's
}

// Fixture that holds one reference each on the class object, the host data and the open document.
// A test that releases the document itself must also null document_, or TearDown releases it a
// second time.
class DocumentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    classObject_ = RegisterCardyxDocumentClass<CardyxDocument>(nullptr);
    // Takes the fixture's own reference, which the last line of TearDown gives back.
    classObject_->AddRef();
  }
  void TearDown() override {
    // The document goes first because its last release takes the results model out of the host's
    // data, so data_ must still be alive then. The class object that created it goes last.
    if (document_ != nullptr) document_->Release();
    if (data_ != nullptr) data_->Release();
    classObject_->Release();
  }
  // A document on `site` (null: no host data at all), through the class object as the host does.
  CardyxDocument& Open(IUnknown* site) {
    // Creation hands back one reference, which document_ keeps. The check is EXPECT and not ASSERT
    // because ASSERT can only be used in a function returning void.
    ICustomDocument* created = nullptr;
    EXPECT_EQ(classObject_->CreateDocument(nullptr, site, 0, &created), S_OK);
    // Overwrites document_ without releasing an earlier one, so a test that opens two documents
    // must first release or take over the first.
    document_ = static_cast<CardyxDocument*>(created);
    return *document_;
  }
  // Opens a document on fresh host data and binds pressure to channel 0 and volume to channel 1.
  // The values are written straight through the setting pointers, so the check that WriteSetting
  // makes through the script face is not involved here.
  CardyxDocument& OpenOnData(const char16_t* pressureUnit = u"mmHg",
                             const char16_t* volumeUnit = u"uL") {
    data_ = MakeDataDocument(pressureUnit, volumeUnit);
    CardyxDocument& doc = Open(static_cast<ITrellDataDocument*>(data_));
    *doc.GetWorkflowSetupModel()->GetChannelSetting(Cardyx::kSettingPressureChannel) = 0;
    *doc.GetWorkflowSetupModel()->GetChannelSetting(Cardyx::kSettingVolumeChannel) = 1;
    return doc;
  }
  // Finds the host document by the identity of the module document it carries. The cast is needed
  // so that both sides of the comparison are pointers to the same base. Returns null when none
  // matches, which callers assert on before using it.
  Kiv::HostDocument* HostDocumentOf(CardyxDocument& doc) {
    for (Kiv::HostDocument* host : Kiv::DocumentAttachService::Instance().Attached())
      if (host->Document() == static_cast<ICustomDocument*>(&doc)) return host;
    return nullptr;
  }

  TestSuite::TestHost host_;
  document_test::TestModelHost models_;  // puts the model class objects on their list
  KivDocumentClass<CardyxDocument>* classObject_ = nullptr;
  HostDataDocument* data_ = nullptr;
  CardyxDocument* document_ = nullptr;
};

TEST_F(DocumentTest, ConstructionMakesTheCalibratorsModelsAndGetModelMakesEachIdOnce) {
  CardyxDocument& doc = Open(nullptr);
  // The eleven ids match the count checked next, so the constructor makes these models and no
  // others. HasModel only looks; it does not create.
  for (int id : {1, 2, 3, 5, 6, 10, 11, 14, 15, 16, 19}) EXPECT_TRUE(doc.HasModel(id)) << id;
  EXPECT_EQ(doc.ModelCount(), 11u);
  EXPECT_FALSE(doc.HasModel(4));
  // Model 4 is absent, so this call creates it and the count goes from 11 to 12. The second call
  // returns the same shared object and the count stays at 12.
  std::shared_ptr<Cardyx::ModelBaseNoTpl> four = doc.GetModel(4);
  ASSERT_NE(four, nullptr);
  EXPECT_EQ(four->GetModelId(), 4);
  EXPECT_EQ(doc.GetModel(4), four);
  EXPECT_EQ(doc.ModelCount(), 12u);
  // Ids 0 and 20 give null, and the unchanged count shows that a failed lookup leaves no entry
  // behind.
  EXPECT_EQ(doc.GetModel(0), nullptr);
  EXPECT_EQ(doc.GetModel(20), nullptr);
  EXPECT_EQ(doc.ModelCount(), 12u);
  EXPECT_EQ(doc.GetWorkflowSetupModel(), doc.GetModel(1));
  // Setting 1 of the set-up model is the pressure channel, so the document's getter must agree
  // with what the model stores.
  EXPECT_EQ(doc.GetPressureChannel(), doc.GetModel(1)->GetChannelSetting(1)[0]);
}

TEST_F(DocumentTest, TheLastReleaseLeavesTheObserverAttachmentsAsTheyWere) {
  // Taken after SetUp, so anything that registering the class attached is already part of the
  // baseline and only the document's own attachments are measured.
  const size_t before = host_->AttachmentCount();
  CardyxDocument& doc = Open(nullptr);
  EXPECT_GT(host_->AttachmentCount(), before);
  // A model someone still holds outlives the document without observing it.
  std::shared_ptr<Cardyx::ModelBaseNoTpl> pressure = doc.GetModel(Cardyx::kModelPressureCalib);
  document_->Release();
  // Nulled so that TearDown does not release it again.
  document_ = nullptr;
  pressure.reset();
  EXPECT_EQ(host_->AttachmentCount(), before);
}

TEST_F(DocumentTest, ConversionsFollowTheChannelsConversionInTheAnalysedBlock) {
  CardyxDocument& doc = OpenOnData();
  // Host form: shown = 2 x stored + 2 (the record {scale 2, offset 1} of the module's old form).
  data_->SetUnitsConversion(0, 0, 2.0, 2.0, {u"mmHg", 1});
  // Both calls overwrite their argument: 3 becomes 2 x 3 + 2 = 8, and (8 - 2) / 2 brings it back
  // to 3.
  double value = 3.0;
  doc.ToConvertedValue(0, value);
  EXPECT_DOUBLE_EQ(value, 8.0);
  doc.ToUnconvertedValue(0, value);
  EXPECT_DOUBLE_EQ(value, 3.0);
  // The analysis reads the calibrated channel in base units: the unit value is only the scale
  // of the shown unit's prefix, whatever the calibration's scale and offset.
  double unit = 0.0;
  EXPECT_EQ(doc.GetPressureUnitValue(0, &unit), S_OK);
  EXPECT_DOUBLE_EQ(unit, 1.0);  // mmHg has no prefix
  EXPECT_EQ(doc.GetVolumeUnitValue(0, &unit), S_OK);
  EXPECT_DOUBLE_EQ(unit, 1.0);  // the volume channel keeps the default
  // Only volume gets a new conversion here, and its scale 0.5 and offset -3 must not show up in
  // the unit value.
  data_->SetUnitsConversion(1, 0, 0.5, -3.0, {u"L", 6});
  // The comma makes the call run first and fill unit, and then yields unit as the value to
  // compare.
  EXPECT_DOUBLE_EQ((doc.GetVolumeUnitValue(0, &unit), unit), 1e6);  // litres shown in uL

  // An analysis starting in block 1 reads block 1's conversion.
  data_->SetUnitsConversion(0, 1, 10.0, 0.0, {u"Pa", 9});
  Cardyx::ModelBaseNoTpl& setup = *doc.GetWorkflowSetupModel();
  *setup.GetDataPositionSetting(Cardyx::kSettingRegionStart) = {0, 1};
  // The region start already names block 1, but it counts only once the analysis-exists setting is
  // true. Until then block 0 is read, where pressure is in mmHg.
  EXPECT_DOUBLE_EQ((doc.GetPressureUnitValue(0, &unit), unit), 1.0);  // 39 not set: block 0
  *setup.GetBoolSetting(Cardyx::kSettingAnalysisExists) = true;
  // Block 1 is now the analysed block. One pascal is 0.001 kPa, and the conversion's scale of 10
  // plays no part.
  EXPECT_DOUBLE_EQ((doc.GetPressureUnitValue(0, &unit), unit), 0.001);  // pascals in kPa
  *setup.GetDataPositionSetting(Cardyx::kSettingRegionStart) = {0, 2};  // past the last block
  // The data has only blocks 0 and 1, so block 2 has no conversion. The lookup gives null and
  // ToConvertedValue then leaves the 3.0 as it was.
  EXPECT_EQ(doc.GetChannelUnitsConversion(0), nullptr);
  value = 3.0;
  doc.ToConvertedValue(0, value);
  EXPECT_DOUBLE_EQ(value, 3.0);
  // A negative channel gives null as well, so callers must test the pointer before using it.
  EXPECT_EQ(doc.GetChannelUnitsConversion(-1), nullptr);
}

TEST_F(DocumentTest, ConvertedValuesCountTheUnitPrefixesOfTheConversion) {
  // Pressure recorded in mV, 500 mV is 0 mmHg and 1500 mV is 100 mmHg: 0.1 mmHg per mV from
  // 500 mV. Volume recorded in V, 0 V is 0 L and 2 V is 50 L shown in microlitres: 25 uL per V.
  CardyxDocument& doc = OpenOnData(u"mV", u"V");
  UnitsChangePayload pressure;
  pressure.channel = 0;
  pressure.flag = 1;
  // Two stored=>shown points fix the straight line: 100 mmHg over 1000 mV is 0.1 per mV, so 1000
  // mV gives (1000 - 500) x 0.1 = 50.
  pressure.description = u"500mV->0;1500mV->100 mmHg";
  ASSERT_TRUE(data_->ApplyUnitsChange(pressure));
  UnitsChangePayload volume;
  volume.channel = 1;
  volume.flag = 1;
  volume.description = u"0V->0;2V->50 L";
  // The output prefix applies to the shown number, so the second point means 50 uL and not 50 L.
  volume.outputPrefix = u"u";
  ASSERT_TRUE(data_->ApplyUnitsChange(volume));
  struct Case {
    std::int32_t channel;
    double stored, shown;
  };
  // Two cases lie outside the calibration points, because the line is extended and not clamped:
  // 250 mV gives (250 - 500) x 0.1 = -25, and 2.4 V gives 2.4 x 25 = 60.
  for (const Case& c : {Case{0, 500, 0}, Case{0, 1000, 50}, Case{0, 1500, 100}, Case{0, 250, -25},
                        Case{1, 0, 0}, Case{1, 1, 25}, Case{1, 2.4, 60}}) {
    double value = c.stored;
    doc.ToConvertedValue(c.channel, value);
    // The tolerance grows with the expected value, and the added 1 keeps it above zero where the
    // expected value is 0.
    EXPECT_NEAR(value, c.shown, 1e-9 * (1 + std::fabs(c.shown))) << c.channel << " " << c.stored;
    // The inverse takes the shown value back to the stored one, prefixes included.
    value = c.shown;
    doc.ToUnconvertedValue(c.channel, value);
    EXPECT_NEAR(value, c.stored, 1e-12 * (1 + std::fabs(c.stored))) << c.channel << " " << c.shown;
    doc.ToConvertedValue(c.channel, value);
    EXPECT_NEAR(value, c.shown, 1e-12 * (1 + std::fabs(c.shown))) << c.channel << " " << c.shown;
  }
  const CardyxDocument::ChannelDisplay p = doc.GetChannelDisplay(0), v = doc.GetChannelDisplay(1);
  EXPECT_EQ(p.unit.ToString(), Qor::String(u"mmHg"));
  // The prefix is given as a plain u but displayed as the micro sign.
  EXPECT_EQ(v.unit.ToString(), Qor::String(u"\u00B5L"));
  EXPECT_TRUE(p.converting && v.converting);
  // The input factor belongs to the recorded unit's prefix, milli for mV. The output factor
  // belongs to the shown unit's prefix, micro for uL.
  EXPECT_DOUBLE_EQ(p.inputFactor, 1e-3);
  EXPECT_DOUBLE_EQ(v.outputFactor, 1e-6);
  // A converting channel is read by the analysis in base units already.
  EXPECT_EQ(v.AnalysisToBase(), 1.0);
}

TEST_F(DocumentTest, AnUnconvertedChannelShowsItsSamplesInItsRecordedPrefixedUnit) {
  CardyxDocument& doc = OpenOnData(u"kPa", u"uL");
  for (std::int32_t channel : {0, 1}) {
    for (double stored : {0.0, 2.5, -7.25}) {
      double value = stored;
      doc.ToConvertedValue(channel, value);
      // Compared exactly, unlike the converting case: without a conversion the number must come
      // back untouched, whatever prefix the unit has.
      EXPECT_EQ(value, stored);
      doc.ToUnconvertedValue(channel, value);
      EXPECT_EQ(value, stored);
    }
  }
  const CardyxDocument::ChannelDisplay p = doc.GetChannelDisplay(0), v = doc.GetChannelDisplay(1);
  // With converting false the samples stay in the recorded unit, so AnalysisToBase has to supply
  // the prefix factor. For a converting channel it is 1.
  EXPECT_FALSE(p.converting || v.converting);
  EXPECT_EQ(p.unit.ToString(), Qor::String(u"kPa"));
  EXPECT_EQ(v.unit.ToString(), Qor::String(u"\u00B5L"));
  // The analysis reads the stored numbers: microlitres are 1e-6 of the base unit, kilopascals
  // 1000 pascals.
  EXPECT_DOUBLE_EQ(v.AnalysisToBase(), 1e-6);
  EXPECT_DOUBLE_EQ(p.AnalysisToBase(), 1e3);
}

TEST_F(DocumentTest, TheUnitsMapAndItsInverse) {
  struct Case {
    double stored, scale, offset, g, d, shown;
  };
  // The cases fix the order of the steps: shown = (stored x g x scale + offset) / d. With g =
  // 1000, 3 x 1000 x 2 + 2 = 6002. With d = 0.001, (3 x 2 + 2) / 0.001 = 8000, so the offset is
  // divided by d too.
  for (const Case& c : {Case{3, 2, 2, 1, 1, 8}, Case{3, 2, 2, 1000, 1, 6002},
                        Case{3, 2, 2, 1, 0.001, 8000}, Case{-1, 0.5, 0, 1, 1, -0.5}}) {
    EXPECT_DOUBLE_EQ(UnitsMap::ToDisplay(c.stored, c.scale, c.offset, c.g, c.d), c.shown);
    EXPECT_DOUBLE_EQ(UnitsMap::ToStored(c.shown, c.scale, c.offset, c.g, c.d), c.stored);
  }
  // A scale of zero has no inverse, so the result is 0 instead of a division by zero. A NaN scale
  // is not caught by that rule and comes through as NaN.
  EXPECT_EQ(UnitsMap::ToStored(5.0, 0.0, 1.0), 0.0);
  EXPECT_TRUE(std::isnan(UnitsMap::ToStored(5.0, std::nan(""), 1.0)));
}

TEST_F(DocumentTest, WithoutHostDataValuesStayAndTheUnitValueIsOne) {
  CardyxDocument& doc = Open(nullptr);
  double value = 3.0;
  doc.ToConvertedValue(0, value);
  EXPECT_EQ(value, 3.0);
  // Starts at 0 so that the 1.0 checked below can only have been written by the call, which
  // succeeds even without host data.
  double unit = 0.0;
  EXPECT_EQ(doc.GetPressureUnitValue(0, &unit), S_OK);
  EXPECT_EQ(unit, 1.0);
  EXPECT_EQ(doc.GetChannelCount(), 0);
}

TEST_F(DocumentTest, TheDocumentInterfaceIsAnsweredAndTheResultsAreTheHostsChildData) {
  CardyxDocument& doc = OpenOnData();
  ICardyxDocInterface* face = nullptr;
  // Asked through one base interface, the document must answer with its own ICardyxDocInterface
  // base. The query adds a reference, which the Release below gives back.
  ASSERT_EQ(static_cast<ICustomDocument*>(&doc)->QueryInterface(IID_ICardyxDocInterface,
                                                                reinterpret_cast<void**>(&face)),
            S_OK);
  EXPECT_EQ(face, static_cast<ICardyxDocInterface*>(&doc));
  face->Release();
  IUnknown* child = nullptr;
  ASSERT_EQ(data_->GetChildData(0, &child), S_OK);
  // The results model is compared as IUnknown reached through ITrellDataChildData, because an
  // object with several COM bases can have several IUnknown addresses.
  EXPECT_EQ(child, static_cast<IUnknown*>(static_cast<ITrellDataChildData*>(&doc.Results())));
  child->Release();
  EXPECT_EQ(doc.GetChannelCount(), 2);
  // Leaving the document takes the results model back out of the host's data.
  document_->Release();
  document_ = nullptr;
  EXPECT_EQ(data_->GetChildData(0, &child), S_FALSE);
}

// The host's script face: only FindModel with `make` makes a model; a write the set-up model
// refuses is reverted and gives the model's reason; missing models and settings are told apart.
TEST_F(DocumentTest, TheScriptFaceMakesModelsOnlyWhenAskedAndRevertsARefusedWrite) {
  CardyxDocument& doc = OpenOnData();
  ICardyxDocumentScript* script = nullptr;
  ASSERT_EQ(static_cast<ICustomDocument*>(&doc)->QueryInterface(
                IID_ICardyxDocumentScript, reinterpret_cast<void**>(&script)),
            S_OK);
  // Asking without make reports S_FALSE, and the two setting calls below report a missing model.
  // HasModel then confirms that none of the three created model 4.
  EXPECT_EQ(script->FindModel(4, VARIANT_FALSE), S_FALSE);
  LONG setting = 0;
  EXPECT_EQ(script->NextBoundSetting(4, -1, &setting), CARDYX_E_NOMODEL);
  EXPECT_EQ(script->WriteSetting(4, 1, u"1", VARIANT_FALSE, nullptr), CARDYX_E_NOMODEL);
  EXPECT_FALSE(doc.HasModel(4));
  EXPECT_EQ(script->FindModel(4, VARIANT_TRUE), S_OK);
  EXPECT_TRUE(doc.HasModel(4));
  // Even with make, an id that has no model gives S_FALSE and not an error.
  EXPECT_EQ(script->FindModel(20, VARIANT_TRUE), S_FALSE);

  // The set-up model binds the channels (1, 2) and none above the last id.
  EXPECT_EQ(script->NextBoundSetting(1, 0, &setting), S_OK);
  EXPECT_EQ(setting, 1);
  EXPECT_EQ(script->NextBoundSetting(1, Cardyx::kSettingIdCount - 1, &setting), S_FALSE);
  EXPECT_EQ(setting, -1);
  // The last setting id is not bound by the set-up model, so this is a missing setting and not a
  // missing model.
  EXPECT_EQ(script->WriteSetting(1, Cardyx::kSettingIdCount - 1, u"1", VARIANT_TRUE, nullptr),
            CARDYX_E_NOSETTING);
  // Text that cannot be read as the setting's value has its own error, distinct from the E_FAIL
  // for a readable value that the model refuses.
  EXPECT_EQ(script->WriteSetting(1, 30, u"twenty", VARIANT_TRUE, nullptr), CARDYX_E_SETTINGTEXT);

  // Volume on the pressure channel: refused, reverted, with a reason.
  BSTR reason = nullptr;
  // OpenOnData put pressure on channel 0, so volume may not take it too. The reason comes back as
  // a string the caller must free, and the volume channel still reads 1 afterwards.
  EXPECT_EQ(script->WriteSetting(1, Cardyx::kSettingVolumeChannel, u"0", VARIANT_TRUE, &reason),
            E_FAIL);
  ASSERT_NE(reason, nullptr);
  EXPECT_GT(SysStringLen(reason), 0u);
  SysFreeString(reason);
  EXPECT_EQ(doc.GetVolumeChannel(), 1);
  // The text none stands for kNoChannel and is accepted. The reason pointer may be null when the
  // caller does not want it.
  EXPECT_EQ(script->WriteSetting(1, Cardyx::kSettingVolumeChannel, u"none", VARIANT_TRUE, nullptr),
            S_OK);
  EXPECT_EQ(doc.GetVolumeChannel(), Cardyx::kNoChannel);
  script->Release();
}

TEST_F(DocumentTest, ChannelAvailability) {
  CardyxDocument& bare = Open(nullptr);
  EXPECT_FALSE(bare.IsChannelAvailable(Cardyx::kNoChannel, 1));
  EXPECT_TRUE(bare.IsChannelAvailable(0, 1));  // no host data: the host cannot tell
  // The first document is released and nulled by hand because OpenOnData stores the second one in
  // the same member.
  document_->Release();
  document_ = nullptr;
  CardyxDocument& doc = OpenOnData();
  EXPECT_FALSE(doc.IsChannelAvailable(0, 1));  // no analysis channel yet
  EXPECT_FALSE(doc.IsChannelAvailable(Cardyx::kNoChannel, 4));
}

TEST_F(DocumentTest, NotifyViewsSendsTheChangeFlagsWithEvent33AndClearsThem) {
  CardyxDocument& doc = Open(nullptr);
  Kiv::HostDocument* host = HostDocumentOf(doc);
  ASSERT_NE(host, nullptr);
  // A new document starts with flags already set, so the first NotifyViews sends 0x18 without any
  // change having been added.
  EXPECT_EQ(doc.ChangeFlags(), 0x18);
  doc.NotifyViews();
  EXPECT_EQ(doc.ChangeFlags(), 0);
  // Flags collect in one word until the next NotifyViews, so these two travel in one event as
  // 0x24.
  doc.AddChangeFlags(Cardyx::kChangeLoopSelected | Cardyx::kChangeTableRowSelected);
  doc.NotifyViews();
  EXPECT_EQ(doc.ChangeFlags(), 0);
  doc.NotifyAnalysisUpdated();
  // The first value of each pair is the event id formed from the document GUID and the second is
  // the hint. The order of the pairs is checked too.
  const std::vector<std::pair<DWORD, DWORD>> expected = {
      {GetCardyxId(33), 0x18}, {GetCardyxId(33), 0x24}, {GetCardyxId(38), 0}};
  EXPECT_EQ(host->RaisedEvents(), expected);
}

TEST_F(DocumentTest, ARebindRaisesEvent33WithHint8OnlyOnSuccessAndNeverWhileSampling) {
  CardyxDocument& doc = OpenOnData();
  Kiv::HostDocument* host = HostDocumentOf(doc);
  ASSERT_NE(host, nullptr);
  int runs = 0;
  // The callback counts its run and reports failure through the comma expression. It did run, but
  // no event may follow.
  EXPECT_FALSE(doc.RebindKeepingRegressions([&] { return ++runs, false; }));
  EXPECT_TRUE(host->RaisedEvents().empty());
  EXPECT_TRUE(doc.RebindKeepingRegressions([&] { return ++runs, true; }));
  const std::vector<std::pair<DWORD, DWORD>> once = {{GetCardyxId(33), 8}};
  EXPECT_EQ(host->RaisedEvents(), once);
  EXPECT_EQ(doc.ChangeFlags(), 0x18);  // the word is not touched
  // While sampling, the callback must not even be called: runs stays at 2 and the event list keeps
  // its single entry.
  data_->Document().StartSampling(1, 10);
  EXPECT_FALSE(doc.RebindKeepingRegressions([&] { return ++runs, true; }));
  EXPECT_EQ(runs, 2);
  EXPECT_EQ(host->RaisedEvents(), once);
}

TEST_F(DocumentTest, TheReadyEventCountsOnlyFromTheDocumentsOwnHostDocument) {
  CardyxDocument& doc = Open(nullptr);
  CardyxDocument* first = document_;
  // The first document is taken out of the member so that Open can store the second. From here
  // first is released by hand at the end, and TearDown releases the other.
  document_ = nullptr;
  CardyxDocument& other = Open(nullptr);
  IObserver* observer = static_cast<IObserver*>(first);
  // The same event arrives from another document's host document and must be ignored. Only the
  // sender differs from the call that follows, so the source alone decides.
  observer->OnEvent(other.HostDocument(), Cardyx::kHostDocumentReadyEvent, 0, 0);
  EXPECT_FALSE(doc.IsReady());
  observer->OnEvent(doc.HostDocument(), Cardyx::kHostDocumentReadyEvent, 0, 0);
  EXPECT_TRUE(doc.IsReady());
  first->Release();
}

TEST_F(DocumentTest, InternalChannelsAreRegisteredOnTheHostsCall) {
  CardyxDocument& doc = OpenOnData();
  EXPECT_FALSE(doc.InternalChannelsRegistered());
  // Creating the document does not register the channels; this call does. The type name then has a
  // non-zero id in the host data until DetachFromHost takes it out again.
  EXPECT_EQ(doc.RegisterInternalChannels(), S_OK);
  EXPECT_TRUE(doc.InternalChannelsRegistered());
  EXPECT_NE(data_->TypeIdOf(u"cardyx"), 0);
  EXPECT_EQ(doc.DetachFromHost(), S_OK);
  EXPECT_EQ(data_->TypeIdOf(u"cardyx"), 0);
}

TEST_F(DocumentTest, TheClassInstallsItsTwentySixMenuEntriesInMenuOrder) {
  ASSERT_EQ(classObject_->InstallCommands(nullptr), S_OK);
  // One row per menu entry, in the order of creation. For the plain entry and the separators the
  // flags and key columns are checked against other fields than for commands.
  struct Expected {
    const char16_t* path;
    DWORD number;  // 0, or the document GUID's run-time id n
    UINT text;
    DWORD image;
    DWORD flags;
    const char16_t* key;
  };
  // A plain entry and separators carry their flags as the entry kind; commands as option 1.
  const Expected expected[] = {
      {u"Cardyx", 0, 0, 0, 56, u"Cardyx"},
      {u"Cardyx^EXTENSION|", 0, 2010, 0, 2, u""},
      {u"Cardyx|Workflow", 31, 2160, 0, 2, u""},
      {u"Cardyx|-", 0, 0, 0, 2, u""},
      {u"Cardyx|Settings...", 13, 2020, 114, 10, u"Cardyx"},
      {u"Cardyx|-", 0, 0, 0, 2, u""},
      {u"Cardyx^EXTENSION|CardyxA^VIEWS", 15, 2030, 117, 10, u"Cardyx"},
      {u"Cardyx^EXTENSION|CardyxPlots^VIEWS", 22, 2150, 120, 0x208, u"Cardyx"},
      {u"Cardyx^EXTENSION|CardyxH^VIEWS", 14, 2050, 115, 10, u"Cardyx"},
      {u"Cardyx|-", 0, 0, 0, 2, u""},
      {u"Cardyx^EXTENSION|CardyxSaline^CALIBRATIONS", 27, 2110, 116, 2, u"Cardyx"},
      {u"Cardyx^EXTENSION|CardyxCuvette^CALIBRATIONS", 28, 140, 116, 2, u"Cardyx"},
      {u"Cardyx|-", 0, 0, 0, 2, u""},
      {u"Cardyx^EXTENSION|CardyxPRSW^PLOTS", 23, 2040, 116, 2, u"Cardyx"},
      {u"Cardyx^EXTENSION|CardyxdPdT^PLOTS", 24, 2120, 116, 2, u"Cardyx"},
      {u"Cardyx^EXTENSION|CardyxPvaEdv^PLOTS", 25, 2130, 116, 2, u"Cardyx"},
      {u"Cardyx^EXTENSION|CardyxPvaEsp^PLOTS", 26, 2140, 116, 2, u"Cardyx"},
      {u"Cardyx|-", 0, 0, 0, 2, u""},
      {u"Cardyx|Show Loop Markers^ONLINE", 17, 2070, 0, 2, u""},
      {u"Cardyx|Online Mode^ONLINE", 19, 2080, 0, 2, u""},
      {u"Cardyx|-", 0, 0, 0, 2, u""},
      {u"Cardyx|Reselect^ANALYZE", 18, 2090, 0, 2, u""},
      {u"Cardyx|Clear Analysis^ANALYZE", 20, 2100, 0, 2, u""},
      {u"Cardyx|Analyze^ANALYZE", 21, 2060, 112, 10, u"Cardyx"},
      {u"Cardyx|-", 0, 0, 0, 2, u""},
      {u"Cardyx|Workflow Mode...", 32, 2170, 0, 2, u""},
  };
  const std::vector<Kiv::HostCommand*>& made = host_->CreatedCommands();
  // Asserted before the loop, since the loop indexes the expected table by the number of created
  // commands.
  ASSERT_EQ(made.size(), std::size(expected));
  for (size_t i = 0; i < made.size(); ++i) {
    // Failures name the entry by its one-based place in the menu.
    SCOPED_TRACE(i + 1);
    const Kiv::HostCommand::Fields& f = made[i]->GetFields();
    const Expected& e = expected[i];
    // Building a u16string compares the characters; two plain pointers would compare addresses.
    const bool plainOrSeparator = i == 0 || e.path == std::u16string(u"Cardyx|-");
    if (plainOrSeparator) {
      EXPECT_EQ(f.kind, e.flags);
      EXPECT_EQ(f.menuPath, e.path);
      EXPECT_EQ(f.separator, e.key);
      continue;
    }
    // Number 0 stays 0 and is not turned into an id, as for the second entry, which has a text but
    // no command number.
    const DWORD id = e.number != 0 ? GetCardyxId(static_cast<WORD>(e.number)) : 0;
    EXPECT_EQ(f.menuPath, e.path);
    EXPECT_EQ(f.number, id);
    EXPECT_EQ(f.resourceId, e.text);
    EXPECT_EQ(f.option1, e.flags);
    EXPECT_EQ(f.option2, e.image);
    EXPECT_EQ(f.text1, e.key);
    EXPECT_EQ(f.text2, u"");
    if (id != 0) {
      EXPECT_EQ(made[i]->Id(), id);
    }
  }
  // Every entry went to the registrar of the document GUID.
  ASSERT_FALSE(host_->Registrars().empty());
  EXPECT_EQ(host_->Registrars().back()->Commands().size(), std::size(expected));
}

struct BoxCall {
  HWND owner;
  std::u16string text, caption;
  UINT type;
};
// The list lives for the whole run, so a test must clear it before recording.
std::vector<BoxCall>& BoxCalls() {
  static std::vector<BoxCall> calls;
  return calls;
}
// Stands in for the message box. It copies both texts, so they need not outlive the call, and
// returns 7 so that its answer can be told from the 1 given without a window side.
int RecordBox(HWND owner, const WCHAR* text, const WCHAR* caption, UINT type) {
  BoxCalls().push_back({owner, text, caption, type});
  return 7;
}

TEST_F(DocumentTest, TheOutOfMemoryMessage) {
  CardyxDocument& doc = Open(nullptr);
  EXPECT_EQ(doc.ShowOutOfMemoryMessage(), 1);  // no window side: IDOK
  BoxCalls().clear();
  WindowSeams::SetOwnedMessageBox(&RecordBox);
  EXPECT_EQ(doc.ShowOutOfMemoryMessage(), 7);
  // Removed before the checks, because a failed ASSERT leaves the test at once and would keep the
  // recorder installed for later tests.
  WindowSeams::SetOwnedMessageBox(nullptr);
  ASSERT_EQ(BoxCalls().size(), 1u);
  EXPECT_EQ(BoxCalls()[0].text,
            u"Vireonix has run out of memory. Cardyx analysis is being abandoned, please save "
            u"your documents.");
  EXPECT_EQ(BoxCalls()[0].caption, u"Cardyx");
  EXPECT_EQ(BoxCalls()[0].type, 0x30u);
  // Stays null when there are no app services, and the box is then expected to have no owner.
  HWND main = nullptr;
  if (IHostAppServices* app = GetHostAppServices()) app->GetMainWindow(&main);
  EXPECT_EQ(BoxCalls()[0].owner, main);
}

}  // namespace

namespace {

TEST(DocumentIds, GettersAreStableAndFormedFromTheDocumentGuid) {
  struct Case {
    // Each getter writes the id through the pointer and returns that same pointer, which the test
    // checks on the first call.
    std::int32_t* (*getter)(std::int32_t*);
    WORD n;
  };
  const Case cases[] = {
      {&Cardyx::GetDpdtMaxEdvViewTypeId, 7},   {&Cardyx::GetCuvetteViewTypeId, 11},
      {&Cardyx::GetSettingsCommandId, 13},     {&Cardyx::GetAnalyzeCommandId, 21},
      {&Cardyx::GetWorkflowModeCommandId, 32}, {&Cardyx::GetDataChangedHintId, 33},
      {&Cardyx::GetAnalysisUpdatedMsgId, 38},  {&Cardyx::GetAddSelToCuvetteMsgId, 256},
      {&Cardyx::GetOpenSettingsMsgId, 276},    {&Cardyx::GetArrangeViewsMsgId, 280},
      {&Cardyx::GetMagnitudeFromSelMsgId, 289}};
  const std::int32_t base = static_cast<std::int32_t>(GetCardyxIdBase());
  for (const Case& c : cases) {
    std::int32_t first = 0, second = 0;
    EXPECT_EQ(c.getter(&first), &first);
    c.getter(&second);
    EXPECT_EQ(first, second);
    // Each id is the GUID's run-time base plus a fixed number, so the base is read at run time and
    // only the offsets are fixed here.
    EXPECT_EQ(first, base + c.n) << c.n;
  }
  // Another GUID has an index of its own.
  EXPECT_NE(GetLoopEventTypeId() >> 16, GetCardyxIdBase() >> 16);
}

}  // namespace
