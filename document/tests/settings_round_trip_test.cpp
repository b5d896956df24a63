// A document saved through the document file and reopened in a fresh document gives back exactly
// what it held: every setting of every model (each away from its default, the values chosen from
// the models' own setting lists), with the host selection untouched and no analysis run while the
// streams are read; the analysis the settings ask for runs once, when the document is ready, and
// changes none of them. Values a model's check refuses come back as saved too.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "document/cardyx_document.h"
#include "document/model_settings_reader.h"
#include "document/setting_ids.h"
#include "document/setting_text.h"
#include "document/settings_streams.h"
#include "document/tests/settings_stream_fixture.h"
#include "document/tests/test_model_host.h"
#include "host/document_file.h"
#include "host/host_data_document.h"
#include "host/host_documents.h"
#include "host/recording_file.h"
#include "hostclient/document_class.h"
#include "platform/base/utf.h"
#include "platform/com/bstr.h"
#include "testsuite/failing_stream.h"
#include "testsuite/module_calculations.h"
#include "testsuite/test_host.h"

// The file's own namespace: its helpers and using-directives stay out of the other test files
// compiled with it in one unity batch.
namespace settings_round_trip_test {

namespace {

using namespace Cardyx;
using T = SettingType;

constexpr char kClassName[] = "Cardyx Document";
constexpr int kLastModelId = 19;

// Candidate values of each type, tried in order until one differs from the default and passes the
// model's checks, its settings' rules included (a unit of the setting's family: nL for a volume
// unit, µS for a conductance unit whose default is mS; 7 for the period unit's choices 7 and 8).
// A setting of a new type shows up as a setting without a value.
bool TryCandidates(ModelBaseNoTpl& model, int id, const SettingValue& fallback) {
  const SettingValue& value = *model.Binding(id);
  const auto tryEach = [&](auto* member, const auto& candidates) {
    const auto saved = *member;
    for (const auto& candidate : candidates) {
      *member = candidate;
      if (!SettingValuesEqual(value, fallback) && !model.ValidateSettings().failed) return true;
    }
    *member = saved;
    return false;
  };
  // The catheter a Lumivane one, which has segments: the segment entry (19.93) names one of
  // the chosen catheter's segments, and a catheter without any takes none.
  if (model.GetModelId() == kModelSetup && id == kSettingCatheterPreset)
    return tryEach(SettingAs<T::kInt>(value), std::vector<std::int32_t>{2});
  switch (TypeOf(value)) {
    case T::kInt:
      return tryEach(SettingAs<T::kInt>(value), std::vector<std::int32_t>{1, 2, 3, 0, 4, 7});
    case T::kChannel:
      return tryEach(SettingAs<T::kChannel>(value), std::vector<std::int32_t>{0, 1, 2});
    case T::kBool:
      return tryEach(SettingAs<T::kBool>(value), std::vector<bool>{true, false});
    case T::kDouble:
      return tryEach(SettingAs<T::kDouble>(value),
                     std::vector<double>{0.5e-6, 2.5e-6, 0.75, 3.5, 40.0});
    case T::kUnit:
      return tryEach(SettingAs<T::kUnit>(value),
                     std::vector<PrefixedUnit>{{u"L", u'n'}, {u"S", u'm'}, {u"S", u'\u00B5'}});
    case T::kString:
      return tryEach(SettingAs<T::kString>(value),
                     std::vector<Qor::String>{Qor::String(u"ECG lead II"),
                                              Qor::String(u"CMPeakDet(ch1, 0.5, 0)")});
    case T::kDoubleVector:
      return tryEach(SettingAs<T::kDoubleVector>(value),
                     std::vector<DoubleVector>{{10e-6, 25e-6, 40e-6}});
    case T::kBolusList: {
      BolusEntry bolus;
      bolus.value = 1.5e-6;
      bolus.a = 10000;  // start offset
      bolus.b = 0;      // start block
      bolus.c = 16000;  // end offset
      bolus.d = 0;      // end block
      bolus.indices = {2};
      return tryEach(SettingAs<T::kBolusList>(value), std::vector<BolusList>{{bolus}});
    }
    case T::kIntSet:
      return tryEach(SettingAs<T::kIntSet>(value), std::vector<IntSet>{{0, 3, 7}});
    case T::kDataPosition:
      return tryEach(SettingAs<T::kDataPosition>(value),
                     std::vector<DataPosition>{{2000, 0}, {8000, 0}});
    case T::kIndexSet:
      // One entry: for the bolus selection, one bolus selected.
      return tryEach(SettingAs<T::kIndexSet>(value), std::vector<IndexSet>{{0}});
    case T::kMatrix: {
      ValueMatrix readings;
      readings.SetCell(0, 0, 1.25e-3);
      readings.SetCell(1, 2, 3.5e-3);
      return tryEach(SettingAs<T::kMatrix>(value), std::vector<ValueMatrix>{readings});
    }
  }
  return false;
}

struct Override {
  int model, setting;
  std::string text;  // as `--set` takes it
};

// The host's opening of a document with the settings of a document file, in two halves: created,
// attached, internal channels registered, the streams loaded; then ready.
class Reopened {
 public:
  // `readyFirst`: the document is ready before the streams are loaded into it.
  Reopened(KivDocumentClass<CardyxDocument>& documentClass, Kiv::HostDataDocument& data,
           const Kiv::SettingsStreams& streams, bool readyFirst = false)
      : data_(data) {
    ICustomDocument* made = nullptr;
    EXPECT_EQ(documentClass.CreateDocument(nullptr, static_cast<ITrellDataDocument*>(&data), 0,
                                           &made),
              S_OK);
    document_ = static_cast<CardyxDocument*>(made);
    LONG typeId = 0;
    documentClass.GetTypeId(&typeId);
    data.SetModuleDocument(static_cast<DWORD>(typeId), made);
    document_->RegisterInternalChannels();
    if (readyFirst) Ready();
    for (const auto& [kind, bytes] : streams) {
      TestSuite::FailingStream* stream =
          TestSuite::FailingStream::Create(document_test::Bytes(bytes.begin(), bytes.end()));
      results_[kind] = document_->SettingsObject(static_cast<int>(kind)).Load(stream);
      stream->Release();
    }
  }
  ~Reopened() { Kiv::CloseModuleDocument(&data_, document_); }
  Reopened(const Reopened&) = delete;
  Reopened& operator=(const Reopened&) = delete;

  void Ready() {
    Kiv::HostDocument* host = Kiv::DocumentAttachService::Instance().Find(document_);
    ASSERT_NE(host, nullptr);
    host->RaiseDocumentEvent(kHostDocumentReadyEvent, 0);
  }
  CardyxDocument& Doc() { return *document_; }
  const std::map<DWORD, HRESULT>& Results() const { return results_; }

 private:
  Kiv::HostDataDocument& data_;
  CardyxDocument* document_ = nullptr;
  std::map<DWORD, HRESULT> results_;
};

class SettingsRoundTrip : public ::testing::Test {
 protected:
  void SetUp() override {
    classObject_ = RegisterCardyxDocumentClass<CardyxDocument>(nullptr);
    classObject_->AddRef();
    Vireonix::Recording recording =
        Vireonix::ReadRecordingFile(CARDYX_EXAMPLES_DIR "/mouse_lv_preload_reduction.txt");
    data_ = Kiv::CreateWritableDataDocument(recording.TakeDataDocument(),
                                            &TestSuite::ModuleCalculations());
    recordingSection_ = Vireonix::FormatRecording(data_->Document());
  }
  void TearDown() override {
    for (CardyxDocument* doc : opened_) Kiv::CloseModuleDocument(data_, doc);
    data_->Release();
    classObject_->Release();
  }

  // A document opened by the host on the bundled recording, with every model made.
  CardyxDocument& Open() {
    ICustomDocument* made = nullptr;
    EXPECT_EQ(Kiv::OpenModuleDocument(classObject_, data_, &made), S_OK);
    auto* doc = static_cast<CardyxDocument*>(made);
    opened_.push_back(doc);
    for (int id = 1; id <= kLastModelId; ++id) EXPECT_TRUE(doc->GetModel(id)) << id;
    return *doc;
  }
  // The same, analysing the recording's pressure and volume channels.
  CardyxDocument& OpenOnChannels() {
    CardyxDocument& doc = Open();
    SetText(doc, kModelSetup, kSettingPressureChannel, u"0");
    SetText(doc, kModelSetup, kSettingVolumeChannel, u"1");
    return doc;
  }

  // The settings whose values no record carries, each for its reason: the known-volume
  // calibration keeps only the values of its mode (two of the others here), and
  // the two-channel models' "changed last" follows the edits of their member models.
  static bool CarriedByNoRecord(int model, int setting) {
    return (model == kModelKnownVolumeCalib && (setting == 66 || setting == 69)) ||
           ((model == kModelTwynAdmittance || model == kModelTwynConductance) &&
            setting == kSettingLastChanged);
  }

  // The settings of `model` whose value shows in its settings or state record: each bound setting
  // set back to the default of a fresh model in turn, the records compared.
  static std::vector<int> SettingsInTheRecords(CardyxDocument& doc, int modelId) {
    std::shared_ptr<ModelBaseNoTpl> model = doc.GetModel(modelId);
    std::vector<int> carried;
    for (int id = 0; id <= kLastSettingId; ++id) {
      if (model->Binding(id) == nullptr) continue;
      std::shared_ptr<ModelBaseNoTpl> copy = CopyModel(*model);
      copy->CopyBoundSettingsFrom(*model);
      std::shared_ptr<ModelBaseNoTpl> defaults = CreateDetachedModel(modelId, doc);
      const SettingValue& value = *copy->Binding(id);
      const SettingValue& fallback = *defaults->Binding(id);
      std::visit(
          [](auto* member, auto* from) {
            if constexpr (std::is_same_v<decltype(member), decltype(from)>) *member = *from;
          },
          value, fallback);
      if (document_test::SettingsRecord(*copy) != document_test::SettingsRecord(*model) ||
          document_test::StateRecord(*copy) != document_test::StateRecord(*model))
        carried.push_back(id);
    }
    return carried;
  }

  // Every bound setting of every model of `doc` away from its default and passing its model's
  // checks, written in place (no commit, so that no handler reacts); the overrides last. Returns
  // the "model.setting" names that got no such value.
  static std::vector<std::string> EverySettingAwayFromItsDefault(
      CardyxDocument& doc, const std::vector<Override>& overrides) {
    std::vector<std::string> missing;
    for (int modelId : doc.ModelIds()) {
      std::shared_ptr<ModelBaseNoTpl> model = doc.GetModel(modelId);
      std::shared_ptr<ModelBaseNoTpl> defaults = CreateDetachedModel(modelId, doc);
      // A setting whose value turns on the use of a later one (1.28 = 1 finds the loops from the
      // event source 1.29, empty until then) is tried again once the later one has its value.
      std::vector<int> again;
      for (int id = 0; id <= kLastSettingId; ++id) {
        if (model->Binding(id) == nullptr) continue;
        if (!TryCandidates(*model, id, *defaults->Binding(id))) again.push_back(id);
      }
      for (const int id : again)
        if (!TryCandidates(*model, id, *defaults->Binding(id)))
          missing.push_back(std::to_string(modelId) + "." + std::to_string(id));
    }
    // The analysed region runs from 0:2000 (the first position candidate) to 0:8000.
    std::vector<Override> all = {{kModelSetup, kSettingRegionEnd, "0:8000"}};
    all.insert(all.end(), overrides.begin(), overrides.end());
    for (const Override& o : all) {
      std::shared_ptr<ModelBaseNoTpl> model = doc.GetModel(o.model);
      EXPECT_TRUE(ParseSettingValue(*model->Binding(o.setting), o.text))
          << o.model << "." << o.setting;
      EXPECT_FALSE(model->ValidateValues().failed) << o.model << "." << o.setting;
    }
    return missing;
  }

  // The document's settings through the document file: saved, formatted, parsed, and the
  // settings streams of this document class taken out again.
  Kiv::SettingsStreams ThroughTheDocumentFile(CardyxDocument& doc) {
    // The first change hands the settings objects to the host, which keeps them.
    doc.SetSettingsModified();
    const std::vector<Vireonix::DocumentSection> sections =
        Vireonix::ModuleDocumentSections(*data_, &doc, kClassName);
    const std::string file = Vireonix::FormatDocumentFile(sections);
    Kiv::SettingsStreams streams;
    for (const Vireonix::DocumentSection& s : Vireonix::ParseDocumentFile(file)) {
      std::uint32_t kind = 0;
      if (Vireonix::ParseSettingsSectionName(s.name, kClassName, &kind)) streams[kind] = s.bytes;
      if (s.name == Vireonix::kRecordingSection) {
        EXPECT_EQ(s.bytes, recordingSection_);
      }
    }
    EXPECT_EQ(streams.size(), 2u);
    return streams;
  }

  // A fresh data document of the saved recording, with a host selection of its own.
  Kiv::HostDataDocument* FreshData() {
    Vireonix::Recording recording = Vireonix::ParseRecording(recordingSection_, "recording");
    Kiv::HostDataDocument* data = Kiv::CreateWritableDataDocument(
        recording.TakeDataDocument(), &TestSuite::ModuleCalculations());
    data->SetSelection(kSelectionStart, kSelectionEnd);
    return data;
  }

  // Of a document whose every setting is away from its default: the settings that show in their
  // model's records although known to be in none, or that are in none without being known.
  static std::vector<std::string> RecordsMismatch(CardyxDocument& doc) {
    std::vector<std::string> mismatch;
    for (int modelId : doc.ModelIds()) {
      const std::vector<int> carried = SettingsInTheRecords(doc, modelId);
      for (int id = 0; id <= kLastSettingId; ++id) {
        if (doc.GetModel(modelId)->Binding(id) == nullptr) continue;
        const bool inRecords = std::find(carried.begin(), carried.end(), id) != carried.end();
        if (inRecords == CarriedByNoRecord(modelId, id))
          mismatch.push_back(std::to_string(modelId) + "." + std::to_string(id) +
                             (inRecords ? " is in the records" : " is in no record"));
      }
    }
    return mismatch;
  }

  // Every setting of `reopened` that a record carries equal to the same setting of `saved`; the
  // names that differ.
  static std::vector<std::string> Differences(CardyxDocument& saved, CardyxDocument& reopened) {
    std::vector<std::string> differ;
    for (int modelId : saved.ModelIds()) {
      std::shared_ptr<ModelBaseNoTpl> a = saved.GetModel(modelId);
      std::shared_ptr<ModelBaseNoTpl> b = reopened.GetModel(modelId);
      for (int id = 0; id <= kLastSettingId; ++id) {
        if (a->Binding(id) == nullptr || CarriedByNoRecord(modelId, id)) continue;
        if (b->Binding(id) == nullptr || !SettingValuesEqual(*a->Binding(id), *b->Binding(id))) {
          BSTR was = nullptr, is = nullptr;
          saved.GetSettingText(modelId, id, &was);
          reopened.GetSettingText(modelId, id, &is);
          differ.push_back(std::to_string(modelId) + "." + std::to_string(id) + " saved " +
                           Utf16ToUtf8(was != nullptr ? was : u"") + " reopened " +
                           Utf16ToUtf8(is != nullptr ? is : u""));
          SysFreeString(was);
          SysFreeString(is);
        }
      }
    }
    return differ;
  }

  // Differences once the stored analysis ran: a selected loop past the loops it found is none
  // (-1) then, not the saved index.
  static std::vector<std::string> DifferencesOnceAnalysed(CardyxDocument& saved,
                                                          CardyxDocument& reopened) {
    std::vector<std::string> differ = Differences(saved, reopened);
    LONG loops = 0;
    EXPECT_EQ(reopened.GetLoopCount(&loops), S_OK);
    const std::int32_t was = *saved.GetWorkflowSetupModel()->GetIntSetting(kSettingSelectedLoop);
    const std::int32_t is = *reopened.GetWorkflowSetupModel()->GetIntSetting(kSettingSelectedLoop);
    if (reopened.AnalysisRunCount() > 0 && was >= loops) {
      EXPECT_EQ(is, -1) << "selected " << was << " of " << loops << " loops";
      std::erase_if(differ, [](const std::string& d) { return d.rfind("1.58 ", 0) == 0; });
    }
    return differ;
  }

  // Saves `doc` through the document file, reopens it in a fresh document and checks it: every
  // setting equal, the host selection untouched and no analysis while the streams are read; the
  // same after the ready event, which runs the stored analysis once when there is one.
  void CheckRoundTrip(CardyxDocument& doc) {
    const Kiv::SettingsStreams streams = ThroughTheDocumentFile(doc);
    Kiv::HostDataDocument* data = FreshData();
    {
      Reopened reopened(*classObject_, *data, streams);
      CardyxDocument& fresh = reopened.Doc();
      for (const auto& [kind, result] : reopened.Results())
        EXPECT_EQ(result, S_OK) << "kind " << kind;
      EXPECT_EQ(Differences(doc, fresh), std::vector<std::string>{}) << "after the load";
      EXPECT_EQ(fresh.AnalysisRunCount(), 0);
      EXPECT_TRUE(data->SelectionEdits().empty());
      EXPECT_EQ(fresh.SettingsModifiedCalls(), 0);

      reopened.Ready();
      EXPECT_EQ(DifferencesOnceAnalysed(doc, fresh), std::vector<std::string>{}) << "once ready";
      const bool* exists = fresh.GetWorkflowSetupModel()->GetBoolSetting(kSettingAnalysisExists);
      EXPECT_EQ(fresh.AnalysisRunCount(), *exists ? 1 : 0);
      EXPECT_TRUE(data->SelectionEdits().empty());
      EXPECT_EQ(data->SelectionStart().block, kSelectionStart.block);
      EXPECT_EQ(data->SelectionStart().offset, kSelectionStart.offset);
      EXPECT_EQ(data->SelectionEnd().offset, kSelectionEnd.offset);
    }
    data->Release();
  }

  void SetText(CardyxDocument& doc, int model, int setting, const char16_t* text) {
    EXPECT_EQ(doc.SetSettingText(model, setting, reinterpret_cast<LPCWSTR>(text)), S_OK)
        << model << "." << setting;
  }

  static constexpr HostPosition kSelectionStart{500, 0};
  static constexpr HostPosition kSelectionEnd{1500, 0};

  TestSuite::TestHost host_;
  document_test::TestModelHost models_;
  KivDocumentClass<CardyxDocument>* classObject_ = nullptr;
  Kiv::HostDataDocument* data_ = nullptr;
  std::string recordingSection_;
  std::vector<CardyxDocument*> opened_;
};

// Each case sets every setting of every model to a valid value other than its default, then its
// own overrides.
TEST_F(SettingsRoundTrip, EverySettingOfEveryModelComesBackAsSaved) {
  const struct {
    const char* name;
    std::vector<Override> overrides;
  } cases[] = {
      // The bolus list holds one entry (0:10000 to 0:16000) and the selection names it; the
      // analysed region lies elsewhere.
      {"every setting, a one-entry bolus selection", {}},
      {"the sampling step with online mode off",
       {{kModelSetup, kSettingWorkflowKind, "1"},
        {kModelWorkflowView, kSettingWorkflowStep, "4"},
        {kModelSetup, kSettingOnlineMode, "false"}}},
      {"the analysis step with online mode on",
       {{kModelWorkflowView, kSettingWorkflowStep, "7"},
        {kModelSetup, kSettingOnlineMode, "true"}}},
      {"the baseline analysis type with a tangent ESPVR",
       {{kModelAnalysisStep, kSettingAnalysisType, "0"},
        {kModelLoopView, kSettingEspvrType, "3"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CardyxDocument& doc = Open();
    EXPECT_EQ(EverySettingAwayFromItsDefault(doc, c.overrides), std::vector<std::string>{});
    if (c.overrides.empty()) {
      EXPECT_EQ(RecordsMismatch(doc), std::vector<std::string>{});
    }
    CheckRoundTrip(doc);
  }
}

// The first reproduction: a bolus added from an analysis of a selection, then the region
// changed by hand; reopening keeps the region and the selection.
TEST_F(SettingsRoundTrip, AOneEntryBolusSelectionKeepsTheSavedRegion) {
  CardyxDocument& doc = OpenOnChannels();
  data_->SetSelection({10000, 0}, {16000, 0});
  SetText(doc, kModelSetup, kSettingAnalysisRegion, u"0");
  doc.OnAnalyzeNow();
  ASSERT_GT(doc.Results().First().LoopCount(), 0) ;
  doc.OnAddAnalyzedParallelConductance();
  ASSERT_EQ(doc.GetModel(kModelSalineCalib)->GetIndexSetSetting(kSettingBolusSelection)->size(),
            1u);
  SetText(doc, kModelSetup, kSettingRegionStart, u"0:2000");
  SetText(doc, kModelSetup, kSettingRegionEnd, u"0:8000");
  CheckRoundTrip(doc);
}

// The second reproduction: the sampling step saved with online mode off.
TEST_F(SettingsRoundTrip, TheSamplingStepKeepsOnlineModeOff) {
  CardyxDocument& doc = OpenOnChannels();
  SetText(doc, kModelSetup, kSettingWorkflowKind, u"1");
  SetText(doc, kModelWorkflowView, kSettingWorkflowStep, u"4");
  SetText(doc, kModelSetup, kSettingOnlineMode, u"false");
  ASSERT_FALSE(*doc.GetWorkflowSetupModel()->GetBoolSetting(kSettingOnlineMode));
  CheckRoundTrip(doc);
}

// Streams loaded into a document that is ready already: the load acts on nothing while it reads,
// then the settings take effect once, as on opening (the stored analysis runs once) and change
// nothing.
TEST_F(SettingsRoundTrip, ALoadIntoAReadyDocumentTakesEffectOnceAfterwards) {
  CardyxDocument& doc = OpenOnChannels();
  EXPECT_EQ(EverySettingAwayFromItsDefault(doc, {}), std::vector<std::string>{});
  ASSERT_TRUE(*doc.GetWorkflowSetupModel()->GetBoolSetting(kSettingAnalysisExists));
  const Kiv::SettingsStreams streams = ThroughTheDocumentFile(doc);
  Kiv::HostDataDocument* data = FreshData();
  {
    Reopened reopened(*classObject_, *data, streams, true);
    for (const auto& [kind, result] : reopened.Results()) EXPECT_EQ(result, S_OK) << kind;
    CardyxDocument& fresh = reopened.Doc();
    EXPECT_EQ(DifferencesOnceAnalysed(doc, fresh), std::vector<std::string>{});
    // Each of the two loads ends with the settings taking effect: an analysis each.
    EXPECT_EQ(fresh.AnalysisRunCount(), 2);
    EXPECT_TRUE(data->SelectionEdits().empty());
  }
  data->Release();
}

// Values a model's check refuses, kept in the model by a refused commit as a page's values are:
// the document file carries them and the reopened document holds them as saved (every setting
// equal, the model still failing its check). The reopened document analyses, re-binds every
// calibration and clears soundly: a channel the recording lacks is no channel, a calibration
// whose values are refused is not used.
TEST_F(SettingsRoundTrip, RefusedValuesOfEveryModelComeBackAsSaved) {
  const struct {
    const char* name;
    std::vector<Override> values;
  } cases[] = {
      {"pressure channel beyond the recording",
       {{kModelSetup, kSettingPressureChannel, "2147483647"}}},
      {"volume channel below 0", {{kModelSetup, kSettingVolumeChannel, "-5"}}},
      {"one channel for pressure and volume", {{kModelSetup, kSettingVolumeChannel, "0"}}},
      {"an infinite minimum peak height", {{kModelSetup, kSettingMinPeakHeight, "inf"}}},
      {"an invalid minimum period", {{kModelSetup, kSettingMinPeriod, "nan"}}},
      {"equal pressure points, applied",
       {{kModelPressureCalib, kSettingPressureBase1, "0.5"},
        {kModelPressureCalib, kSettingPressureBase2, "0.5"},
        {kModelPressureCalib, kSettingPressureConverted1, "0"},
        {kModelPressureCalib, kSettingPressureConverted2, "100"},
        {kModelPressureCalib, kSettingPressureApplied, "true"}}},
      {"an invalid conductance point, applied",
       {{kModelConductanceCalib, kSettingConductanceConverted1, "nan"},
        {kModelConductanceCalib, kSettingConductanceApplied, "true"}}},
      {"a cuvette slope beyond its range, applied",
       {{kModelCuvetteCalib, kSettingCuvetteSlope, "1e12"},
        {kModelCuvetteCalib, kSettingCuvetteApplied, "true"}}},
      {"a cuvette slope of 0", {{kModelCuvetteCalib, kSettingCuvetteSlope, "0"}}},
      {"an invalid parallel volume, applied",
       {{kModelSalineCalib, kSettingParallelVolume, "nan"},
        {kModelSalineCalib, kSettingSalineApplied, "true"}}},
      {"alpha 0, applied",
       {{kModelAlphaCalib, kSettingAlpha, "0"}, {kModelAlphaCalib, kSettingAlphaApplied, "true"}}},
      {"a negative alpha", {{kModelAlphaCalib, kSettingAlpha, "-2"}}},
      {"equal volume points",
       {{kModelVolumeCalib, kSettingVolumeBase1, "1"},
        {kModelVolumeCalib, kSettingVolumeBase2, "1"}}},
      {"a known end-systolic volume above the end-diastolic, applied",
       {{kModelKnownVolumeCalib, kSettingKnownVolumeMode, "0"},
        {kModelKnownVolumeCalib, kSettingBaseEsv, "2"},
        {kModelKnownVolumeCalib, kSettingBaseEdv, "3"},
        {kModelKnownVolumeCalib, kSettingKnownEsv, "60e-6"},
        {kModelKnownVolumeCalib, kSettingKnownEdv, "20e-6"},
        {kModelKnownVolumeCalib, kSettingKnownVolumeApplied, "true"}}},
      {"equal phase points",
       {{kModelPhaseCalib, kSettingPhaseBase1, "2"}, {kModelPhaseCalib, kSettingPhaseBase2, "2"}}},
      {"equal magnitude values",
       {{kModelMagnitudeCalib, kSettingMagnitudeConverted1, "4"},
        {kModelMagnitudeCalib, kSettingMagnitudeConverted2, "4"}}},
      {"an invalid rho, applied",
       {{kModelRhoCalib, kSettingRho, "nan"}, {kModelRhoCalib, kSettingRhoApplied, "true"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CardyxDocument& doc = OpenOnChannels();
    SetText(doc, kModelSetup, kSettingAnalysisExists, u"true");
    const int modelId = c.values.front().model;
    std::shared_ptr<ModelBaseNoTpl> model = doc.GetModel(modelId);
    model->SnapshotModel();
    // Channel indexes as numbers (their text form reads only indexes and "none").
    for (const Override& v : c.values) {
      if (std::int32_t* channel = model->GetChannelSetting(v.setting))
        *channel = std::stoi(v.text);
      else
        ASSERT_TRUE(ParseSettingValue(*model->Binding(v.setting), v.text)) << v.setting;
    }
    EXPECT_FALSE(model->Commit());
    ASSERT_TRUE(model->ValidateValues().failed);
    const Kiv::SettingsStreams streams = ThroughTheDocumentFile(doc);
    Kiv::HostDataDocument* data = FreshData();
    {
      Reopened reopened(*classObject_, *data, streams);
      CardyxDocument& fresh = reopened.Doc();
      for (const auto& [kind, result] : reopened.Results())
        EXPECT_EQ(result, S_OK) << "kind " << kind;
      EXPECT_TRUE(fresh.SettingsObject(0).Loaded());
      EXPECT_EQ(Differences(doc, fresh), std::vector<std::string>{});
      EXPECT_TRUE(fresh.GetModel(modelId)->ValidateValues().failed);
      reopened.Ready();
      fresh.OnAnalyzeNow();
      for (int id = 1; id <= kLastModelId; ++id) fresh.ReapplyCalibrationForModel(id);
      fresh.OnClearAnalysis();
      // The refused values are still those saved.
      for (const Override& v : c.values) {
        BSTR was = nullptr, is = nullptr;
        doc.GetSettingText(v.model, v.setting, &was);
        fresh.GetSettingText(v.model, v.setting, &is);
        EXPECT_EQ(Utf16ToUtf8(is != nullptr ? is : u""), Utf16ToUtf8(was != nullptr ? was : u""))
            << v.model << "." << v.setting;
        SysFreeString(was);
        SysFreeString(is);
      }
    }
    data->Release();
  }
}

// A channel index the recording does not have is no channel to every user: the document's
// channel getters and the analysis's settings reader answer NoChannel, the analysis finds none to
// read and runs nothing.
TEST_F(SettingsRoundTrip, AChannelBeyondTheRecordingIsNoChannel) {
  CardyxDocument& doc = OpenOnChannels();
  const std::int32_t channels = doc.GetChannelCount();
  ASSERT_GT(channels, 1);
  for (const std::int32_t beyond : {channels, 2147483647, -1, -2147483647}) {
    SCOPED_TRACE(beyond);
    *doc.GetWorkflowSetupModel()->GetChannelSetting(kSettingPressureChannel) = beyond;
    EXPECT_EQ(doc.GetPressureChannel(), kNoChannel);
    EXPECT_EQ(doc.GetVolumeChannel(), 1);
    ModelSettingsReader reader(doc);
    EXPECT_EQ(reader.GetInt(kModelSetup, kSettingPressureChannel), kNoChannel);
    EXPECT_EQ(reader.GetInt(kModelSetup, kSettingVolumeChannel), 1);
    const int runs = doc.AnalysisRunCount();
    doc.OnAnalyzeNow();
    EXPECT_EQ(doc.AnalysisRunCount(), runs);
    EXPECT_EQ(doc.Results().First().LoopCount(), 0);
  }
}

}  // namespace

}  // namespace settings_round_trip_test
