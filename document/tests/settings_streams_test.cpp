// The document's settings streams: the bytes of both kinds, the round trip, the refusals that
// change nothing, dirty and the failing stream, the settings-object requests, InitNew, and every
// truncation and seeded one-byte mutations of the round-trip streams.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "document/setting_ids.h"
#include "document/tests/allocation_probe.h"
#include "document/tests/settings_stream_fixture.h"
#include "foundation/xqor.h"
#include "host/host_documents.h"
#include "hostclient/channel_calc_helpers.h"

// The file's own namespace: its helpers and using-directives stay out of the other test files
// compiled with it in one unity batch.
namespace settings_streams_test {

namespace {

using namespace Cardyx;
using namespace document_test;

constexpr std::int32_t kSettingsVersion = 22;
constexpr std::int32_t kStateVersion = 12;
const Bytes kHeader = {0xAA, 0xAA, 0x15, 0x55};
const Bytes kEmptyCalibratorRecord = Words({1, 0, 1});

// The models a just-constructed document holds: the set-up model and the calibrators' models.
const std::vector<int> kFreshModels = {1, 2, 3, 5, 6, 10, 11, 14, 15, 16, 19};

Bytes Slice(const Bytes& bytes, std::size_t from, std::size_t count) {
  return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(from),
               bytes.begin() + static_cast<std::ptrdiff_t>(from + count));
}
std::int32_t WordAt(const Bytes& bytes, std::size_t at) {
  std::uint32_t w = 0;
  for (int k = 0; k < 4; ++k) w |= static_cast<std::uint32_t>(bytes[at + k]) << (8 * k);
  return static_cast<std::int32_t>(w);
}
void PutWord(Bytes& bytes, std::size_t at, std::int32_t word) {
  const Bytes w = Words({word});
  std::copy(w.begin(), w.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
}

class SettingsStreams : public SettingsStreamTest {
 protected:
  ModelBaseNoTpl& M(CardyxDocument& doc, int id) { return *doc.GetModel(id); }

  // Every model present and away from its defaults: a pressure calibration applied to the
  // channel, a base conversion of the volume channel, exclusions, a bolus list, a cuvette matrix
  // and the analysed channel.
  CardyxDocument& EditedDocument() {
    CardyxDocument& doc = NewDocument();
    UseChannels(doc);
    for (int id = 1; id <= 19; ++id) RequireModel(doc, id);
    ModelBaseNoTpl& setup = M(doc, kModelSetup);
    *setup.GetStringSetting(kSettingQrsSource) = Qor::String(u"ECG lead II");
    *setup.GetDoubleSetting(kSettingMinPeakHeight) = 12.5;
    *setup.GetBoolSetting(kSettingAnalysisExists) = true;
    *setup.GetDataPositionSetting(kSettingRegionStart) = {5, 0};
    *setup.GetDataPositionSetting(kSettingRegionEnd) = {150, 1};
    ModelBaseNoTpl& pressure = M(doc, kModelPressureCalib);
    *pressure.GetDoubleSetting(kSettingPressureBase1) = 0.5;
    *pressure.GetDoubleSetting(kSettingPressureConverted1) = 0.0;
    *pressure.GetDoubleSetting(kSettingPressureBase2) = 1.5;
    *pressure.GetDoubleSetting(kSettingPressureConverted2) = 100.0;
    *pressure.GetBoolSetting(kSettingPressureApplied) = true;
    EXPECT_TRUE(doc.BindChannelUnits(data_, kPressure, &doc.GetPressureCalibrator()));
    doc.GetVolumeCalibrator().CreateDefaultConversion(kVolume);
    *M(doc, kModelLoopView).GetIndexSetSetting(kSettingExcludedLoops) = {1, 3};
    BolusRecord bolus;
    bolus.value = 2.5;
    bolus.a = 1;
    bolus.indices = {0, 2};
    *M(doc, kModelSalineCalib).GetBolusListSetting(kSettingBoluses) = {bolus, bolus};
    ValueMatrix matrix;
    matrix.SetCell(0, 0, 1.25);
    matrix.SetCell(1, 2, 3.5);
    *M(doc, kModelCuvetteCalib).GetMatrixSetting(kSettingCuvetteReadings) = matrix;
    *M(doc, kModelCuvetteCalib).GetDoubleVectorSetting(kSettingCuvetteKnownVolumes) = {1e-4, 2e-4};
    *M(doc, kModelHemoTable).GetIntSetSetting(kSettingTableColumns) = {0, 3, 7};
    *M(doc, kModelTau).GetIntSetting(kSettingTauModel) = 1;
    doc.SetAnalysedChannel(kPressure);
    return doc;
  }
  static void RequireModel(CardyxDocument& doc, int id) { ASSERT_TRUE(doc.GetModel(id)) << id; }

  // A refused stream leaves the document as it was; what a load accepts becomes the new baseline.
  // No load allocates more than a small multiple of the stream's size in one block.
  void CheckHostileLoads(CardyxDocument& doc, int kind, const std::vector<Bytes>& inputs,
                         std::size_t& accepted) {
    auto fingerprint = [&doc] { return FingerprintOf(doc); };
    Fingerprint before = fingerprint();
    for (std::size_t i = 0; i < inputs.size(); ++i) {
      const Bytes& bytes = inputs[i];
      TestSuite::FailingStream* stream = TestSuite::FailingStream::Create(bytes);
      HRESULT hr;
      std::size_t largest;
      {
        AllocationProbe probe;
        hr = doc.SettingsObject(kind).Load(stream);
        largest = probe.Largest();
      }
      stream->Release();
      EXPECT_LE(largest, 64 * 1024 + 16 * bytes.size()) << "input " << i;
      if (hr == S_OK) {
        ++accepted;
        before = fingerprint();
        continue;
      }
      if (!(fingerprint() == before)) {
        ADD_FAILURE() << "kind " << kind << " input " << i << " (" << bytes.size()
                      << " bytes) refused with 0x" << std::hex << static_cast<std::uint32_t>(hr)
                      << " changed the document";
        return;
      }
    }
  }

  // The host's conversion of the pressure channel in block 0 converts (a calibration shows).
  bool PressureShownCalibrated() {
    Kiv::HostDataDocument::Conversion c;
    EXPECT_TRUE(data_->ConversionAt(kPressure, 0, &c));
    return c.scale != 1.0 || c.offset != 0.0;
  }
};

// Walks a stream of the document's layout: header, version, count, then per model its id and the
// record a detached model of that id in `doc`'s state writes; returns where the records end.
std::size_t CheckModelEntries(const Bytes& bytes, std::int32_t version, CardyxDocument& doc,
                              int kind, std::vector<int>& seen) {
  EXPECT_EQ(Slice(bytes, 0, 4), kHeader);
  EXPECT_EQ(WordAt(bytes, 4), version);
  const std::int32_t count = WordAt(bytes, 8);
  std::size_t at = 12;
  for (std::int32_t i = 0; i < count; ++i) {
    const int id = WordAt(bytes, at);
    seen.push_back(id);
    at += 4;
    std::shared_ptr<ModelBaseNoTpl> model = doc.GetModel(id);
    const std::vector<std::uint8_t> record =
        kind == 0 ? SettingsRecord(*model) : StateRecord(*model);
    EXPECT_EQ(Slice(bytes, at, record.size()), Bytes(record.begin(), record.end())) << id;
    at += record.size();
  }
  return at;
}

TEST_F(SettingsStreams, TheStreamsOfAJustConstructedDocument) {
  CardyxDocument& doc = NewDocument();
  ASSERT_EQ(doc.ModelCount(), kFreshModels.size());
  const Bytes settings = Save(doc, 0);
  std::vector<int> seen;
  std::size_t at = CheckModelEntries(settings, kSettingsVersion, doc, 0, seen);
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(seen, kFreshModels);
  EXPECT_EQ(Slice(settings, at, 12), kEmptyCalibratorRecord);
  EXPECT_EQ(Slice(settings, at + 12, 12), kEmptyCalibratorRecord);
  EXPECT_EQ(Slice(settings, at + 24, 8), Words({static_cast<std::int32_t>(0x80000000u), 22}));
  EXPECT_EQ(settings.size(), at + 32);

  const Bytes state = Save(doc, 1);
  seen.clear();
  at = CheckModelEntries(state, kStateVersion, doc, 1, seen);
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(seen, kFreshModels);
  EXPECT_EQ(Slice(state, at, 4), Words({12}));
  EXPECT_EQ(state.size(), at + 4);
}

TEST_F(SettingsStreams, MinimalStateStreamAndStreamsThatNameModelsNotYetMade) {
  CardyxDocument& doc = NewDocument();
  const Bytes minimal = {0xAA, 0xAA, 0x15, 0x55, 0x0C, 0, 0, 0, 0, 0, 0, 0, 0x0C, 0, 0, 0};
  EXPECT_EQ(Load(doc, 1, minimal), S_OK);
  EXPECT_TRUE(doc.SettingsObject(1).Loaded());
  EXPECT_FALSE(doc.HasModel(4));

  // Records of models 4 and 12 as detached models of another document write them.
  CardyxDocument& other = NewDocument();
  std::shared_ptr<ModelBaseNoTpl> sampling = CreateDetachedModel(4, other);
  std::shared_ptr<ModelBaseNoTpl> table = CreateDetachedModel(12, other);
  *sampling->GetBoolSetting(kSettingSamplingDone) = true;
  *table->GetIntSetSetting(kSettingTableColumns) = {0, 5};
  const std::vector<std::uint8_t> r4 = SettingsRecord(*sampling), r12 = SettingsRecord(*table);
  StreamBuilder stream;
  stream.I({22, 2, 4}).Raw(Bytes(r4.begin(), r4.end())).I(12).Raw(Bytes(r12.begin(), r12.end()));
  stream.Raw(kEmptyCalibratorRecord).Raw(kEmptyCalibratorRecord).I({3, 22});
  ASSERT_EQ(Load(doc, 0, stream.Get()), S_OK);
  ASSERT_TRUE(doc.HasModel(4));
  ASSERT_TRUE(doc.HasModel(12));
  EXPECT_EQ(doc.ModelCount(), kFreshModels.size() + 2);
  EXPECT_TRUE(*doc.GetModel(4)->GetBoolSetting(kSettingSamplingDone));
  EXPECT_EQ(*doc.GetModel(12)->GetIntSetSetting(kSettingTableColumns), (IntSet{0, 5}));
  EXPECT_EQ(doc.AnalysedChannel(), 3);
}

TEST_F(SettingsStreams, RoundTripOfAnEditedDocument) {
  CardyxDocument& source = EditedDocument();
  const Bytes settings = Save(source, 0);
  const Bytes state = Save(source, 1);
  CardyxDocument& copy = NewDocument();
  ASSERT_EQ(Load(copy, 0, settings), S_OK);
  ASSERT_EQ(Load(copy, 1, state), S_OK);
  EXPECT_EQ(Save(copy, 0), settings);
  EXPECT_EQ(Save(copy, 1), state);
  EXPECT_EQ(copy.ModelCount(), 19u);
  EXPECT_EQ(copy.AnalysedChannel(), kPressure);
  EXPECT_TRUE(copy.GetPressureCalibrator().HasChannelEntry(kPressure));
  EXPECT_TRUE(copy.GetVolumeCalibrator().HasChannelEntry(kVolume));
  EXPECT_EQ(*copy.GetModel(kModelLoopView)->GetIndexSetSetting(kSettingExcludedLoops),
            (IndexSet{1, 3}));
  EXPECT_EQ(copy.GetModel(kModelSalineCalib)->GetBolusListSetting(kSettingBoluses)->size(), 2u);
  EXPECT_EQ(
      copy.GetModel(kModelCuvetteCalib)->GetMatrixSetting(kSettingCuvetteReadings)->Cell(1, 2),
      3.5);
  EXPECT_EQ(*copy.GetWorkflowSetupModel()->GetStringSetting(kSettingQrsSource),
            Qor::String(u"ECG lead II"));
}

TEST_F(SettingsStreams, ACurrentStreamWithoutHeaderReadsVersionOneStrings) {
  CardyxDocument& source = NewDocument();
  *source.GetWorkflowSetupModel()->GetStringSetting(kSettingQrsSource) = Qor::String(u"ECG");
  const std::vector<std::uint8_t> record = SettingsRecord(*source.GetWorkflowSetupModel());
  // Each string as written now (kind 0x80000001, n units with the NUL, -n, UTF-16) becomes the
  // old form (uint32 n, ANSI text with the NUL): "ECG" and the model's empty text.
  Bytes rewritten(record.begin(), record.end());
  auto replace = [&rewritten](const Bytes& now, const Bytes& old) {
    auto found = std::search(rewritten.begin(), rewritten.end(), now.begin(), now.end());
    ASSERT_NE(found, rewritten.end());
    const auto at = found - rewritten.begin();
    rewritten.erase(found, found + static_cast<std::ptrdiff_t>(now.size()));
    rewritten.insert(rewritten.begin() + at, old.begin(), old.end());
  };
  replace(
      {0x01, 0x00, 0x00, 0x80, 4, 0, 0, 0, 0xFC, 0xFF, 0xFF, 0xFF, 'E', 0, 'C', 0, 'G', 0, 0, 0},
      {4, 0, 0, 0, 'E', 'C', 'G', 0});
  replace({0x01, 0x00, 0x00, 0x80, 1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0}, {1, 0, 0, 0, 0});
  Bytes stream = Words({22, 1, 1});
  stream.insert(stream.end(), rewritten.begin(), rewritten.end());
  for (const Bytes& tail : {kEmptyCalibratorRecord, kEmptyCalibratorRecord, Words({-1, 22})})
    stream.insert(stream.end(), tail.begin(), tail.end());

  CardyxDocument& doc = NewDocument();
  ASSERT_EQ(Load(doc, 0, stream), S_OK);
  EXPECT_EQ(*doc.GetWorkflowSetupModel()->GetStringSetting(kSettingQrsSource), Qor::String(u"ECG"));
}

// ---- refusals -----------------------------------------------------------------------------------

TEST_F(SettingsStreams, RefusedStreamsChangeNothing) {
  // The streams come from a document with other values and no calibrator entries; they are
  // refused by an edited, calibrated document.
  CardyxDocument& source = NewDocument();
  UseChannels(source);
  for (int id = 1; id <= 19; ++id) source.GetModel(id);
  *source.GetModel(kModelLoopView)->GetIndexSetSetting(kSettingExcludedLoops) = {7};
  *source.GetWorkflowSetupModel()->GetDoubleSetting(kSettingMinPeriod) = 0.75;
  source.SetAnalysedChannel(kVolume);
  const Bytes settings = Save(source, 0);
  const Bytes state = Save(source, 1);
  const std::size_t calibrators = settings.size() - 32;  // two empty records, channel, trailer
  ASSERT_EQ(Slice(settings, calibrators, 12), kEmptyCalibratorRecord);

  struct Case {
    const char* name;
    int kind;
    Bytes bytes;
    HRESULT expected;
  };
  std::vector<Case> cases;
  auto patched = [](Bytes bytes, std::size_t at, std::int32_t word) {
    PutWord(bytes, at, word);
    return bytes;
  };
  cases.push_back({"version 0", 0, patched(settings, 4, 0), QOR_E_INCONSISTENTRECORD});
  cases.push_back({"version 23 (nothing after it)", 0, Slice(settings, 0, 8), QOR_E_NEWERVERSION});
  cases.back().bytes[4] = 23;
  cases.push_back({"model id 20", 0, patched(settings, 12, 20), QOR_E_INCONSISTENTRECORD});
  cases.push_back(
      {"trailer 21", 0, patched(settings, settings.size() - 4, 21), QOR_E_INCONSISTENTRECORD});
  cases.push_back({"count above the entries", 1, patched(state, 8, WordAt(state, 8) + 1),
                   QOR_E_INCONSISTENTRECORD});
  cases.push_back(
      {"calibrator record version 2", 0, patched(settings, calibrators, 2), QOR_E_NEWERVERSION});
  cases.push_back({"pressure calibrator record version 2", 0,
                   patched(settings, calibrators + 12, 2), QOR_E_NEWERVERSION});
  cases.push_back({"state version 13", 1, patched(state, 4, 13), QOR_E_NEWERVERSION});
  cases.push_back({"negative count", 1, patched(state, 8, -1), QOR_E_INCONSISTENTRECORD});
  cases.push_back({"empty stream", 0, Bytes{}, QOR_E_INCONSISTENTRECORD});
  cases.push_back(
      {"channel cut off", 0, Slice(settings, 0, settings.size() - 6), QOR_E_INCONSISTENTRECORD});
  // The trailer ends a stream: a byte after it, a second trailer, a whole second stream.
  auto followed = [](Bytes bytes, const Bytes& tail) {
    bytes.insert(bytes.end(), tail.begin(), tail.end());
    return bytes;
  };
  cases.push_back(
      {"a byte after the trailer", 0, followed(settings, {0}), QOR_E_INCONSISTENTRECORD});
  cases.push_back({"two trailers", 0, followed(settings, Slice(settings, settings.size() - 4, 4)),
                   QOR_E_INCONSISTENTRECORD});
  cases.push_back({"two streams", 0, followed(settings, settings), QOR_E_INCONSISTENTRECORD});
  cases.push_back(
      {"a byte after the state's trailer", 1, followed(state, {0xFF}), QOR_E_INCONSISTENTRECORD});
  cases.push_back({"two state trailers", 1, followed(state, Slice(state, state.size() - 4, 4)),
                   QOR_E_INCONSISTENTRECORD});

  CardyxDocument& doc = EditedDocument();
  ModelEventRecorder recorder;
  for (int id = 1; id <= 19; ++id) recorder.Observe(*doc.GetModel(id));
  const Fingerprint before = FingerprintOf(doc);
  for (const Case& c : cases) {
    EXPECT_EQ(Load(doc, c.kind, c.bytes), c.expected) << c.name;
    EXPECT_TRUE(FingerprintOf(doc) == before) << c.name;
    EXPECT_EQ(doc.AnalysedChannel(), kPressure) << c.name;
    EXPECT_TRUE(PressureShownCalibrated()) << c.name;
  }
  EXPECT_EQ(recorder.Summary(), "");
  EXPECT_FALSE(doc.SettingsObject(0).Loaded());
  EXPECT_FALSE(doc.SettingsObject(1).Loaded());
  // The same streams unpatched load.
  EXPECT_EQ(Load(doc, 0, settings), S_OK);
  EXPECT_EQ(doc.AnalysedChannel(), kVolume);
  EXPECT_EQ(doc.GetPressureCalibrator().EntryCount(), 0u);
}

// Values the set-up model's check refuses are no damage: the stream loads them as saved (a
// refused commit keeps them, a save writes them), and the document uses a channel the recording
// lacks as no channel.
TEST_F(SettingsStreams, ValuesTheModelsCheckRefusesLoadAsSaved) {
  CardyxDocument& doc = NewDocument();
  UseChannels(doc);
  const Bytes settings = Save(doc, 0);
  // The set-up record (model 1, first) starts with the guided-workflow byte, then the pressure
  // channel.
  ASSERT_EQ(WordAt(settings, 12), kModelSetup);
  ASSERT_EQ(WordAt(settings, 17), kPressure);
  const struct {
    const char* name;
    std::int32_t pressure, used;
  } cases[] = {{"pressure channel 2147483647", 2147483647, kNoChannel},
               {"pressure channel -7", -7, kNoChannel},
               {"pressure channel equal to the volume channel", kVolume, kVolume}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes patchedBytes = settings;
    PutWord(patchedBytes, 17, c.pressure);
    ASSERT_EQ(Load(doc, 0, patchedBytes), S_OK);
    ModelBaseNoTpl& setup = *doc.GetWorkflowSetupModel();
    EXPECT_EQ(*setup.GetChannelSetting(kSettingPressureChannel), c.pressure);
    EXPECT_TRUE(setup.ValidateValues().failed);
    EXPECT_FALSE(setup.HasSnapshot());
    EXPECT_EQ(doc.GetPressureChannel(), c.used);
    // Saved again, the stream is the one loaded.
    EXPECT_EQ(Save(doc, 0), patchedBytes);
  }
}

// ---- dirty, failing streams, settings objects ---------------------------------------------------

TEST_F(SettingsStreams, DirtyFollowsCommitsAndSavesAndAFailingStreamIsReported) {
  CardyxDocument& doc = NewDocument();
  PersistSettings& settings = doc.SettingsObject(0);
  PersistSettings& state = doc.SettingsObject(1);
  EXPECT_EQ(settings.IsDirty(), S_FALSE);
  ModelBaseNoTpl& setup = *doc.GetWorkflowSetupModel();
  SetMinPeriodSetting(setup, 0.5);
  ASSERT_TRUE(setup.Commit());
  EXPECT_EQ(settings.IsDirty(), S_OK);
  EXPECT_EQ(state.IsDirty(), S_OK);

  TestSuite::FailingStream* failing = TestSuite::FailingStream::Create({}, 10);
  EXPECT_EQ(settings.Save(failing, TRUE), STG_E_WRITEFAULT);
  failing->Release();
  EXPECT_EQ(settings.IsDirty(), S_OK);

  Save(doc, 0, TRUE);
  EXPECT_EQ(settings.IsDirty(), S_FALSE);
  EXPECT_EQ(state.IsDirty(), S_OK);  // only the object saved is clean
  Save(doc, 1, FALSE);
  EXPECT_EQ(state.IsDirty(), S_OK);
  Save(doc, 1, TRUE);
  EXPECT_EQ(state.IsDirty(), S_FALSE);

  SetMinPeriodSetting(setup, 0.25);
  ASSERT_TRUE(setup.Commit());
  EXPECT_EQ(settings.IsDirty(), S_OK);
  Save(doc, 0);
  Save(doc, 1);

  // A change committed while the document loads its settings marks nothing.
  {
    CardyxDocument::LoadingSettingsScope loading(doc);
    SetMinPeriodSetting(setup, 0.125);
    ASSERT_TRUE(setup.Commit());
  }
  EXPECT_EQ(settings.IsDirty(), S_FALSE);
  EXPECT_EQ(state.IsDirty(), S_FALSE);

  ULARGE_INTEGER size{};
  EXPECT_EQ(settings.GetSizeMax(&size), E_NOTIMPL);
  CLSID id{};
  EXPECT_EQ(settings.GetClassID(&id), S_OK);
  EXPECT_TRUE(id == CardyxDocumentGUID);
}

TEST_F(SettingsStreams, SettingsObjectRequests) {
  CardyxDocument& doc = NewDocument();
  struct Request {
    DWORD kind, type;
    HRESULT expected;
  };
  for (const Request& r :
       {Request{0, 2, S_OK}, Request{1, 2, S_OK}, Request{2, 2, S_FALSE}, Request{0, 1, S_FALSE},
        Request{1, 0, S_FALSE}, Request{0, 3, S_FALSE}, Request{0xFFFFFFFF, 2, S_FALSE}}) {
    DWORD flag = 77;
    IUnknown* object = reinterpret_cast<IUnknown*>(&flag);
    EXPECT_EQ(doc.GetPersistObject(r.kind, r.type, &flag, &object), r.expected) << r.kind;
    EXPECT_EQ(flag, 0u);
    if (r.expected != S_OK) {
      EXPECT_EQ(object, nullptr);
      continue;
    }
    ASSERT_NE(object, nullptr);
    // The IPersist face of that kind's object, the same object on every request.
    EXPECT_EQ(object, static_cast<IPersist*>(&doc.SettingsObject(static_cast<int>(r.kind))));
    IPersistStreamInit* init = nullptr;
    EXPECT_EQ(object->QueryInterface(IID_IPersistStreamInit, reinterpret_cast<void**>(&init)),
              S_OK);
    init->Release();
    object->Release();
  }
}

TEST_F(SettingsStreams, ASettingsObjectOutlivingItsDocumentRefusesEverything) {
  CardyxDocument& doc = NewDocument();
  IUnknown* object = nullptr;
  DWORD flag = 0;
  ASSERT_EQ(doc.GetPersistObject(0, 2, &flag, &object), S_OK);
  documents_.pop_back();
  doc.Release();
  auto* persist = static_cast<IPersistStreamInit*>(static_cast<IPersist*>(object));
  TestSuite::FailingStream* stream = TestSuite::FailingStream::Create();
  EXPECT_EQ(persist->Save(stream, TRUE), E_UNEXPECTED);
  EXPECT_EQ(persist->Load(stream), E_UNEXPECTED);
  EXPECT_EQ(persist->InitNew(), E_UNEXPECTED);
  stream->Release();
  object->Release();
}

// ---- the host's settings store ------------------------------------------------------------------

TEST_F(SettingsStreams, TheFirstChangeHandsBothObjectsToTheStoreUntilItAcceptsTheState) {
  CardyxDocument& doc = NewDocument();
  Kiv::HostDocument* host = Kiv::DocumentAttachService::Instance().Find(&doc);
  ASSERT_NE(host, nullptr);
  ASSERT_NE(doc.GetHostSiteInterface(), nullptr);
  host->RefuseSettings(E_FAIL, 1);
  ModelBaseNoTpl& setup = *doc.GetWorkflowSetupModel();
  auto change = [&setup](double period) {
    SetMinPeriodSetting(setup, period);
    ASSERT_TRUE(setup.Commit());
  };
  change(0.5);
  ASSERT_EQ(host->HandOvers().size(), 2u);
  for (DWORD kind : {0u, 1u}) {
    const auto& call = host->HandOvers()[kind];
    EXPECT_EQ(call.kind, kind);
    EXPECT_EQ(call.site, doc.GetHostSiteInterface());
    EXPECT_EQ(call.object, static_cast<IPersistStreamInit*>(&doc.SettingsObject(int(kind))));
    EXPECT_EQ(call.reserved1, 0u);
    EXPECT_EQ(call.reserved2, 0u);
  }
  EXPECT_EQ(host->HandOvers()[0].answer, S_OK);
  EXPECT_EQ(host->HandOvers()[1].answer, E_FAIL);
  EXPECT_FALSE(doc.SettingsHandedOver());
  EXPECT_EQ(doc.SettingsObject(0).IsDirty(), S_OK);
  EXPECT_EQ(doc.SettingsObject(1).IsDirty(), S_OK);

  // Refused: asked again at the next change; accepted: never again.
  host->RefuseSettings(S_OK);
  change(0.25);
  ASSERT_EQ(host->HandOvers().size(), 4u);
  EXPECT_EQ(host->HandOvers()[2].kind, 0u);
  EXPECT_EQ(host->HandOvers()[3].kind, 1u);
  EXPECT_EQ(host->HandOvers()[3].answer, S_OK);
  EXPECT_TRUE(doc.SettingsHandedOver());
  change(0.125);
  EXPECT_EQ(host->HandOvers().size(), 4u);
  EXPECT_EQ(host->KeptSettings().size(), 2u);
  // Handed over, never loaded: InitNew resets.
  EXPECT_EQ(doc.SettingsObject(0).InitNew(), S_OK);
  EXPECT_NE(*setup.GetDoubleSetting(kSettingMinPeriod), 0.125);
}

TEST_F(SettingsStreams, WithoutAStoreNothingIsHandedOverAndNothingFails) {
  CardyxDocument& doc = NewDocument();
  Kiv::HostDocument* host = Kiv::DocumentAttachService::Instance().Find(&doc);
  ASSERT_NE(host, nullptr);
  host->OfferSettingsStore(false);
  ModelBaseNoTpl& setup = *doc.GetWorkflowSetupModel();
  SetMinPeriodSetting(setup, 0.5);
  ASSERT_TRUE(setup.Commit());
  EXPECT_TRUE(host->HandOvers().empty());
  EXPECT_FALSE(doc.SettingsHandedOver());
  EXPECT_EQ(doc.SettingsObject(0).IsDirty(), S_OK);
  host->OfferSettingsStore(true);
  SetMinPeriodSetting(setup, 0.25);
  ASSERT_TRUE(setup.Commit());
  EXPECT_EQ(host->HandOvers().size(), 2u);
  EXPECT_TRUE(doc.SettingsHandedOver());
}

// ---- InitNew ------------------------------------------------------------------------------------

TEST_F(SettingsStreams, InitNewResetsOnlyAfterALoadAndRebindsTheChannels) {
  CardyxDocument& doc = EditedDocument();
  ASSERT_TRUE(PressureShownCalibrated());
  ModelEventRecorder recorder;
  for (int id = 1; id <= 19; ++id) recorder.Observe(*doc.GetModel(id));
  const Fingerprint before = FingerprintOf(doc);
  // Neither handed over nor loaded: nothing to reset.
  EXPECT_EQ(doc.SettingsObject(0).InitNew(), S_FALSE);
  EXPECT_EQ(doc.SettingsObject(1).InitNew(), S_FALSE);
  EXPECT_TRUE(FingerprintOf(doc) == before);
  EXPECT_EQ(recorder.Summary(), "");

  const Bytes minimal = {0xAA, 0xAA, 0x15, 0x55, 0x0C, 0, 0, 0, 0, 0, 0, 0, 0x0C, 0, 0, 0};
  ASSERT_EQ(Load(doc, 1, minimal), S_OK);
  EXPECT_EQ(doc.SettingsObject(1).InitNew(), S_OK);
  // One event 34 per model, nothing else.
  EXPECT_EQ(recorder.events.size(), 19u);
  for (const RecordedEvent& e : recorder.events) EXPECT_EQ(e.number, 34);
  // Every model's records are those of a fresh document's models.
  CardyxDocument& fresh = NewDocument();
  for (int id = 1; id <= 19; ++id) {
    EXPECT_EQ(SettingsRecord(*doc.GetModel(id)), SettingsRecord(*fresh.GetModel(id))) << id;
    EXPECT_EQ(StateRecord(*doc.GetModel(id)), StateRecord(*fresh.GetModel(id))) << id;
  }
  // The pressure calibration is off: the channel shows its base conversion again.
  EXPECT_FALSE(PressureShownCalibrated());
}

// ---- truncations and mutations ------------------------------------------------------------------

TEST_F(SettingsStreams, EveryTruncationAndSeededMutationsOfTheRoundTripStreams) {
  CardyxDocument& source = EditedDocument();
  const Bytes streams[2] = {Save(source, 0), Save(source, 1)};
  // The targets: documents with values of their own, a new one for every batch of inputs (the
  // stand-in host's document keeps a log of the events it sees, which must not grow into the
  // allocations measured).
  auto target = [this]() -> CardyxDocument& {
    CardyxDocument& doc = NewDocument();
    UseChannels(doc);
    *doc.GetModel(kModelLoopView)->GetIndexSetSetting(kSettingExcludedLoops) = {9};
    return doc;
  };
  auto check = [&](int kind, const std::vector<Bytes>& inputs) {
    std::size_t accepted = 0;
    for (std::size_t from = 0; from < inputs.size(); from += 250) {
      const std::vector<Bytes> batch(
          inputs.begin() + static_cast<std::ptrdiff_t>(from),
          inputs.begin() + static_cast<std::ptrdiff_t>(std::min(inputs.size(), from + 250)));
      CheckHostileLoads(target(), kind, batch, accepted);
    }
    return accepted;
  };
  std::mt19937 random(20261215);
  for (int kind = 0; kind < 2; ++kind) {
    const Bytes& whole = streams[kind];
    std::vector<Bytes> truncations;
    for (std::size_t n = 0; n < whole.size(); ++n) truncations.push_back(Slice(whole, 0, n));
    EXPECT_EQ(check(kind, truncations), 0u) << "a cut stream was accepted (kind " << kind << ")";

    std::vector<Bytes> mutations;
    std::uniform_int_distribution<std::size_t> position(0, whole.size() - 1);
    std::uniform_int_distribution<int> delta(1, 255);
    for (int i = 0; i < 2000; ++i) {
      Bytes bytes = whole;
      BYTE& b = bytes[position(random)];
      b = static_cast<BYTE>(b + delta(random));
      mutations.push_back(std::move(bytes));
    }
    const std::size_t accepted = check(kind, mutations);
    // Many one-byte changes land in values that read back; many others must be refused.
    EXPECT_GT(accepted, 0u);
    EXPECT_LT(accepted, mutations.size());
  }
}

}  // namespace

}  // namespace settings_streams_test
