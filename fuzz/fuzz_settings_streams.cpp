// fuzz_settings_streams.cpp — the document's two settings streams (PersistSettings::Load of kind 0
// and kind 1, the legacy readers of the old layouts included) over a document the stand-in host
// opened on a small recording (pressure and volume), with every model present and a calibrator
// entry.
//
// Input: one byte choosing the kind (bit 0), then the stream. Checks beyond "no crash": the result
// is S_OK or one of the load's codes (damaged, newer, wrong end mark); a refused stream leaves
// both streams' bytes and the model table as they were and the object not loaded; a current
// stream that loads saves again to bytes that load and save to the same bytes, and those bytes
// with one more after the stream's end are refused as damaged, changing nothing. What loads is then
// used: the document analyses (Analyze), re-binds every calibration and clears the analysis, so
// that a loaded value no commit would accept (kept as saved: a refused commit keeps it) shows
// under the sanitizers wherever it is used.
#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "document/calibration_models.h"
#include "document/calibrators.h"
#include "document/cardyx_document.h"
#include "document/cuvette_saline_models.h"
#include "document/setting_ids.h"
#include "document/settings_streams.h"
#include "document/step_models.h"
#include "document/twyn_models.h"
#include "document/view_models.h"
#include "document/workflow_setup.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/model_classes.h"
#include "fuzz/refused_values.h"
#include "host/host_data_document.h"
#include "host/host_documents.h"
#include "host/kiv_host.h"
#include "hostclient/document_class.h"
#include "platform/com/mem_stream.h"

namespace {

using namespace Cardyx;

KivDocumentClass<CardyxDocument>& ClassObject() {
  static KivDocumentClass<CardyxDocument>* classObject = [] {
    Kiv::Host::Instance();
    FuzzSupport::RegisterModelClasses();
    auto* made = RegisterCardyxDocumentClass<CardyxDocument>(nullptr);
    made->AddRef();
    return made;
  }();
  return *classObject;
}

// Eight beats of a left ventricle at 1 kHz: pressure in mmHg, volume in microlitres.
Kiv::HostDataDocument& Data() {
  static auto* data = [] {
    auto document = std::make_unique<HostDoc::DataDocument>(0.001);
    document->AddChannel(u"Pressure", u"mmHg");
    document->AddChannel(u"Volume", u"uL");
    const int block = document->AddRecord();
    constexpr int kSamples = 1000;
    std::vector<float> pressure(kSamples), volume(kSamples);
    for (int i = 0; i < kSamples; ++i) {
      const double phase = 2.0 * 3.141592653589793 * 8.0 * i / kSamples;
      const double s = std::sin(phase);
      pressure[static_cast<std::size_t>(i)] = static_cast<float>(5.0 + 95.0 * (s > 0 ? s * s : 0));
      volume[static_cast<std::size_t>(i)] = static_cast<float>(30.0 + 10.0 * std::cos(phase));
    }
    document->SetSamples(block, 0, pressure);
    document->SetSamples(block, 1, volume);
    return new Kiv::HostDataDocument(std::move(document));
  }();
  return *data;
}

// A document opened as the host opens one (ready), on channels 0 and 1, with every model and a
// base conversion of channel 0. A new one now and then: the stand-in host's document logs the
// events it sees.
CardyxDocument& Document() {
  static CardyxDocument* document = nullptr;
  static int uses = 0;
  if (document != nullptr && ++uses % 512 == 0) {
    Kiv::CloseModuleDocument(&Data(), document);
    document = nullptr;
  }
  if (document == nullptr) {
    ICustomDocument* created = nullptr;
    Kiv::OpenModuleDocument(&ClassObject(), &Data(), &created);
    if (created == nullptr) FuzzSupport::Fail("no document");
    document = static_cast<CardyxDocument*>(created);
    for (int id = 1; id <= 19; ++id) document->GetModel(id);
    ModelBaseNoTpl& setup = *document->GetWorkflowSetupModel();
    *setup.GetChannelSetting(kSettingPressureChannel) = 0;
    *setup.GetChannelSetting(kSettingVolumeChannel) = 1;
    document->GetVolumeCalibrator().CreateDefaultConversion(0);
  }
  return *document;
}

std::string Save(CardyxDocument& doc, int kind) {
  IStream* stream = SHCreateMemStream(nullptr, 0);
  FUZZ_CHECK(doc.SettingsObject(kind).Save(stream, FALSE) == S_OK);
  STATSTG stat{};
  stream->Stat(&stat, STATFLAG_NONAME);
  std::string bytes(static_cast<std::size_t>(stat.cbSize.QuadPart), '\0');
  LARGE_INTEGER zero{};
  stream->Seek(zero, STREAM_SEEK_SET, nullptr);
  ULONG read = 0;
  if (!bytes.empty()) stream->Read(bytes.data(), static_cast<ULONG>(bytes.size()), &read);
  stream->Release();
  return bytes;
}

HRESULT Load(CardyxDocument& doc, int kind, const std::string& bytes) {
  IStream* stream = SHCreateMemStream(reinterpret_cast<const BYTE*>(bytes.data()),
                                      static_cast<UINT>(bytes.size()));
  const HRESULT hr = doc.SettingsObject(kind).Load(stream);
  stream->Release();
  return hr;
}

void WriteSeeds(const FuzzSupport::SeedWriter& seeds) {
  CardyxDocument& doc = Document();
  ModelBaseNoTpl& setup = *doc.GetWorkflowSetupModel();
  *setup.GetStringSetting(kSettingQrsSource) = Qor::String(u"ECG");
  *doc.GetModel(kModelLoopView)->GetIndexSetSetting(kSettingExcludedLoops) = {1, 4};
  ValueMatrix readings;
  readings.SetCell(1, 2, 3.5);
  *doc.GetModel(kModelCuvetteCalib)->GetMatrixSetting(kSettingCuvetteReadings) = readings;
  seeds.Write("settings", std::string(1, '\0') + Save(doc, 0));
  seeds.Write("state", std::string(1, '\1') + Save(doc, 1));
  // An analysis that exists, over the whole channel; then the same with values a model's check
  // refuses, each kept as a refused commit keeps it and saved with it: the stream loads them as
  // saved, and the analysis, the re-bound calibrations and the clearing must cope.
  *setup.GetBoolSetting(kSettingAnalysisExists) = true;
  *setup.GetIntSetting(kSettingAnalysisRegion) = 1;
  seeds.Write("settings-analysed", std::string(1, '\0') + Save(doc, 0));
  const std::string analysed = Save(doc, 0);
  FuzzSupport::WithEachRefusedValue(doc, [&](const std::string& name) {
    seeds.Write("settings-refused-" + name, std::string(1, '\0') + Save(doc, 0));
  });
  FUZZ_CHECK(Save(doc, 0) == analysed);
  *setup.GetBoolSetting(kSettingAnalysisExists) = false;
  *setup.GetIntSetting(kSettingAnalysisRegion) = 0;
  // An old settings layout (version 4: through the cuvette table and its end mark) and an old
  // state layout (version 2).
  const auto legacySettings = [](std::int32_t pressure, std::int32_t volume) {
    std::stringbuf legacy;
    Qor::BinOStream out(&legacy);
    out.WriteHeader();
    out << std::int32_t{4} << pressure << volume << 5.0 << 0.2;
    for (std::int32_t w : {1, 0, 10, 1, 100, 1, 0, 0, 1, 0, 1, 2}) out << w;
    for (int i = 0; i < 27; ++i) out << std::int32_t{1};
    out << std::int32_t{3} << std::int32_t{1} << std::int32_t{2};
    out << Qor::String(u"Volume") << Qor::String(u"150");
    out << std::int32_t{0} << Qor::String(u"") << std::int32_t{0} << std::int32_t{0}
        << std::int32_t{0} << std::int32_t{123456} << std::int32_t{4};
    out.Flush();
    return legacy.str();
  };
  seeds.Write("legacy-settings", std::string(1, '\0') + legacySettings(0, 1));
  // The same layout with channels the set-up model refuses, loaded as saved.
  seeds.Write("legacy-settings-no-such-channel",
              std::string(1, '\0') + legacySettings(2147483647, 1));
  seeds.Write("legacy-settings-one-channel", std::string(1, '\0') + legacySettings(1, 1));
  std::stringbuf state;
  {
    Qor::BinOStream out(&state);
    out.WriteHeader();
    for (std::int32_t w : {2, 0, 2, -2, 1, 0, 1, 1}) out << w;
    out << Qor::String(u"1") << Qor::String(u"150") << Qor::String(u"0.5");
    out << 0.0 << 2.0 << std::int32_t{123456};
    out.Flush();
  }
  seeds.Write("legacy-state", std::string(1, '\1') + state.str());
}

}  // namespace

CARDYX_FUZZ_SEEDS(WriteSeeds)

// Every loaded input runs an analysis, whose freed memory fills AddressSanitizer's quarantine (256
// MB by default); with the allocator's caches that is the whole of the fuzzing runs' 512 MB limit.
// A smaller quarantine keeps the run well inside it and still catches late uses of freed memory.
extern "C" const char* __asan_default_options() { return "quarantine_size_mb=64"; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const int kind = data[0] & 1;
  const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  CardyxDocument& doc = Document();
  const bool wasLoaded = doc.SettingsObject(kind).Loaded();
  const std::string settings = Save(doc, 0), state = Save(doc, 1);
  const std::size_t models = doc.ModelCount();
  const HRESULT hr = Load(doc, kind, bytes);
  FUZZ_CHECK(hr == S_OK || hr == QOR_E_INCONSISTENTRECORD || hr == QOR_E_NEWERVERSION ||
             hr == E_FAIL);
  if (hr != S_OK) {
    FUZZ_CHECK(Save(doc, 0) == settings);
    FUZZ_CHECK(Save(doc, 1) == state);
    FUZZ_CHECK(doc.ModelCount() == models);
    FUZZ_CHECK(doc.SettingsObject(kind).Loaded() == wasLoaded);
    return 0;
  }
  FUZZ_CHECK(doc.SettingsObject(kind).Loaded());
  // What loaded saves, loads and saves again to the same bytes; the same bytes with one more
  // after the stream's end are a damaged stream and change nothing.
  const std::string saved = Save(doc, kind);
  FUZZ_CHECK(Load(doc, kind, saved) == S_OK);
  FUZZ_CHECK(Save(doc, kind) == saved);
  FUZZ_CHECK(Load(doc, kind, saved + std::string(1, static_cast<char>(data[0]))) ==
             QOR_E_INCONSISTENTRECORD);
  FUZZ_CHECK(Save(doc, kind) == saved);
  // The loaded settings at work: an analysis (of the selection or the whole channel, as they say)
  // and its clearing. Dialogs answer themselves.
  const Kiv::Host::WithoutScreenScope screenless(Kiv::Host::Instance());
  doc.OnAnalyzeNow();
  for (int id = 1; id <= 19; ++id) doc.ReapplyCalibrationForModel(id);
  doc.OnClearAnalysis();
  return 0;
}
