// fuzz_document_file.cpp — the stand-in host's document file (host/document_file.h): the
// container, then its "recording" section (the text recording reader), its "units" section
// (host/document_units.h, the units service's blobs) and its settings sections, as `vireonix
// document` reads them.
//
// Input: a document file's bytes. Checks beyond "no crash": a container that reads writes back
// to the same bytes and always holds a "recording" section; a refused one gives one of the
// format's one-line messages; the same bytes read as a pipe hands them over (a few bytes at a
// time, no size known beforehand: ReadDocumentStream) give the same sections, or a one-line
// refusal where the whole bytes are refused too; a recording section that reads writes back as text
// that reads to the same samples, bit for bit; a units section that reads is checked against the
// recording and applies, and the applied conversions write a section that reads back with as many
// entries. The module's document is then opened on the recording with the file's settings streams
// (a refused stream gives one of the load's codes) and analyses, re-binds its calibrations and
// clears the analysis, so that any settings a saved document may hold (values its models' checks
// refuse among them) show under the sanitizers where they are used.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "document/calibrators.h"
#include "document/cardyx_document.h"
#include "document/setting_ids.h"
#include "foundation/xqor.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/model_classes.h"
#include "fuzz/refused_values.h"
#include "host/document_file.h"
#include "host/document_units.h"
#include "host/host_data_document.h"
#include "host/host_documents.h"
#include "host/kiv_host.h"
#include "host/recording_file.h"
#include "hostclient/document_class.h"

namespace {

using namespace Vireonix;

bool OneLine(const std::string& text) {
  for (const char c : text)
    if (static_cast<unsigned char>(c) < 0x20) return false;
  return !text.empty();
}

constexpr char kClassName[] = "Cardyx Document";

KivDocumentClass<Cardyx::CardyxDocument>& ClassObject() {
  static KivDocumentClass<Cardyx::CardyxDocument>* classObject = [] {
    Kiv::Host::Instance();
    FuzzSupport::RegisterModelClasses();
    auto* made = RegisterCardyxDocumentClass<Cardyx::CardyxDocument>(nullptr);
    made->AddRef();
    return made;
  }();
  return *classObject;
}

// The module's document opened on `data` with `settings`, as `vireonix document` opens a document
// file, then put to work: analysed, its calibrations re-bound, its analysis cleared.
void UseModuleDocument(Kiv::HostDataDocument& data, const Kiv::SettingsStreams& settings) {
  std::vector<Kiv::SettingsRefusal> refused;
  ICustomDocument* made = nullptr;
  Kiv::OpenModuleDocument(&ClassObject(), &data, settings, &refused, &made);
  if (made == nullptr) FuzzSupport::Fail("no document");
  // A document file may name settings of a kind the document does not have (it has kinds 0 and
  // 1): those are refused as no such object, the others only as a stream that does not load.
  for (const Kiv::SettingsRefusal& r : refused)
    FUZZ_CHECK(r.kind >= 2
                   ? r.result == E_NOINTERFACE
                   : r.result == QOR_E_INCONSISTENTRECORD || r.result == QOR_E_NEWERVERSION ||
                         r.result == E_FAIL || r.result == E_OUTOFMEMORY);
  auto* doc = static_cast<Cardyx::CardyxDocument*>(made);
  {
    const Kiv::Host::WithoutScreenScope screenless(Kiv::Host::Instance());
    doc->OnAnalyzeNow();
    for (int id = 1; id <= 19; ++id) doc->ReapplyCalibrationForModel(id);
    doc->OnClearAnalysis();
  }
  Kiv::CloseModuleDocument(&data, made);
}

bool SameBits(const std::vector<float>& a, const std::vector<float>& b) {
  return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * 4) == 0);
}

void WriteSeeds(const FuzzSupport::SeedWriter& seeds) {
  Kiv::Host::Instance();
  const std::string recording =
      "Time [s]\tPressure [mmHg]\tVolume [uL]\n0\t1.5\t20\n0.001\t2.25\t21\n#record\n0\t3\t22\n";
  seeds.Write("recording-only", FormatDocumentFile({{"recording", recording}}));
  // A calibrated pressure channel (its default) and a block conversion of the volume.
  Recording parsed = ParseRecording(recording, "seed");
  ComPtr<Kiv::HostDataDocument> data(new Kiv::HostDataDocument(parsed.TakeDataDocument()), false);
  UnitsInputDescription input;
  Kiv::HostDataDocument::Conversion c;
  Kiv::MakeTwoPointConversion(input, u"mmHg", u"0.85mmHg", u"1.8mmHg", u"0", u"100", u"mmHg", 1, 0,
                              &c);
  ComPtr<IHostUnitsConversion> conversion(Kiv::MakeConversionObject(c), false);
  data->SetBlockConversion(0, kUnitsAnyBlock, conversion.Get());
  data->SetUnitsConversion(1, 1, 2.0, 0.5, Kiv::HostUnit{u"uL", 1});
  // A header declaring a section of 2^56 bytes: from a pipe it is refused before any is read.
  std::string huge = FormatDocumentFile({{"recording", recording}});
  const std::size_t sizeAt = sizeof kDocumentMagic + 8 + 2 + std::string_view("recording").size();
  for (int i = 0; i < 8; ++i) huge[sizeAt + static_cast<std::size_t>(i)] = i == 7 ? 1 : 0;
  seeds.Write("pipe-huge-section", huge);
  seeds.Write("calibrated", FormatDocumentFile(
                                {{"recording", recording},
                                 {"units", FormatUnitsSection(*data.Get())},
                                 {"settings/Cardyx Document/0", std::string("\xAA\xAA\x15\x55", 4)},
                                 {"settings/Cardyx Document/1", ""}}));
  // Settings of a kind the document does not have: refused as such, the rest still opened.
  seeds.Write("unknown-kind",
              FormatDocumentFile({{"recording", recording}, {"settings/Cardyx Document/5", ""}}));

  // Saved documents of eight beats (pressure in mmHg, volume in microlitres at 1 kHz) holding an
  // analysis over the whole channel, plainly and with each model's refused values.
  std::string beats = "Time [s]\tPressure [mmHg]\tVolume [uL]\n";
  for (int i = 0; i < 1000; ++i) {
    const double phase = 2.0 * 3.141592653589793 * 8.0 * i / 1000.0;
    const double sine = std::sin(phase);
    char line[96];
    std::snprintf(line, sizeof line, "%g\t%.3f\t%.3f\n", i / 1000.0,
                  5.0 + 95.0 * (sine > 0 ? sine * sine : 0), 30.0 + 10.0 * std::cos(phase));
    beats += line;
  }
  Recording beatsRecording = ParseRecording(beats, "seed");
  ComPtr<Kiv::HostDataDocument> beatsData(
      new Kiv::HostDataDocument(beatsRecording.TakeDataDocument()), false);
  ICustomDocument* made = nullptr;
  Kiv::OpenModuleDocument(&ClassObject(), beatsData.Get(), &made);
  if (made == nullptr) FuzzSupport::Fail("no document");
  auto* doc = static_cast<Cardyx::CardyxDocument*>(made);
  for (int id = 1; id <= 19; ++id) doc->GetModel(id);
  Cardyx::ModelBaseNoTpl& setup = *doc->GetWorkflowSetupModel();
  *setup.GetChannelSetting(Cardyx::kSettingPressureChannel) = 0;
  *setup.GetChannelSetting(Cardyx::kSettingVolumeChannel) = 1;
  *setup.GetBoolSetting(Cardyx::kSettingAnalysisExists) = true;
  *setup.GetIntSetting(Cardyx::kSettingAnalysisRegion) = 1;
  const auto saved = [&] {
    doc->SetSettingsModified();  // the first change hands the settings objects to the host
    return FormatDocumentFile(ModuleDocumentSections(*beatsData.Get(), made, kClassName));
  };
  seeds.Write("analysed", saved());
  FuzzSupport::WithEachRefusedValue(
      *doc, [&](const std::string& name) { seeds.Write("refused-" + name, saved()); });
  Kiv::CloseModuleDocument(beatsData.Get(), made);
}

}  // namespace

CARDYX_FUZZ_SEEDS(WriteSeeds)

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Kiv::Host& host = Kiv::Host::Instance();
  (void)host;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  // The same bytes as a pipe hands them: in pieces of 1 to 7 bytes, no size known.
  std::size_t at = 0;
  const auto pipe = [&](std::string& out, std::size_t count) {
    std::size_t got = 0;
    while (got < count && at < bytes.size()) {
      const std::size_t piece = std::min({count - got, bytes.size() - at, std::size_t{1} + at % 7});
      out.append(bytes.substr(at, piece));
      at += piece;
      got += piece;
    }
    return got;
  };
  std::vector<DocumentSection> streamed;
  bool streamedOk = false;
  try {
    streamed = ReadDocumentStream(pipe, -1);
    streamedOk = true;
  } catch (const DocumentFileError& e) {
    FUZZ_CHECK(OneLine(e.what()));
  }
  std::vector<DocumentSection> sections;
  try {
    sections = ParseDocumentFile(bytes);
  } catch (const DocumentFileError& e) {
    FUZZ_CHECK(OneLine(e.what()));
    FUZZ_CHECK(!streamedOk);
    return 0;
  }
  // Whatever reads whole reads from a pipe (an input this small is far below the pipe's cap).
  FUZZ_CHECK(streamedOk && streamed.size() == sections.size());
  for (std::size_t i = 0; i < sections.size(); ++i)
    FUZZ_CHECK(streamed[i].name == sections[i].name && streamed[i].bytes == sections[i].bytes);
  FUZZ_CHECK(FormatDocumentFile(sections) == bytes);
  const DocumentSection* recordingSection = FindSection(sections, kRecordingSection);
  FUZZ_CHECK(recordingSection != nullptr);

  Recording recording;
  try {
    recording = ParseRecording(recordingSection->bytes, "section 'recording'");
  } catch (const RecordingError&) {
    return 0;
  }
  const int channels = static_cast<int>(recording.channels.size());
  const int records = static_cast<int>(recording.records.size());
  std::vector<UnitsEntry> units;
  bool unitsRead = false;
  if (const DocumentSection* found = FindSection(sections, kUnitsSection)) {
    try {
      units = ParseUnitsSection(found->bytes, channels, records);
      unitsRead = true;
    } catch (const DocumentFileError& e) {
      FUZZ_CHECK(OneLine(e.what()));
    }
  }
  const Recording copy = recording;
  ComPtr<Kiv::HostDataDocument> document(new Kiv::HostDataDocument(recording.TakeDataDocument()),
                                         false);
  // The text written back reads to the same channels and samples.
  std::string text;
  try {
    text = FormatRecording(document->Document());
  } catch (const RecordingError&) {
    // Titles, units or an interval the reader accepted but the writer cannot write back exactly
    // (e.g. a lone first sample at another interval) are refused, never written wrongly.
    return 0;
  }
  const Recording back = ParseRecording(text, "written");
  FUZZ_CHECK(back.channels.size() == copy.channels.size());
  FUZZ_CHECK(back.sampleInterval == copy.sampleInterval);
  FUZZ_CHECK(back.records.size() == copy.records.size());
  for (std::size_t r = 0; r < copy.records.size(); ++r)
    for (std::size_t c = 0; c < copy.records[r].size(); ++c)
      FUZZ_CHECK(SameBits(back.records[r][c], copy.records[r][c]));
  if (unitsRead) {
    ApplyUnits(*document.Get(), units);
    const std::string written = FormatUnitsSection(*document.Get());
    FUZZ_CHECK(ParseUnitsSection(written, channels, records).size() == units.size());
  }
  Kiv::SettingsStreams settings;
  for (const DocumentSection& section : sections) {
    std::uint32_t kind = 0;
    if (ParseSettingsSectionName(section.name, kClassName, &kind)) settings[kind] = section.bytes;
  }
  if (!settings.empty()) UseModuleDocument(*document.Get(), settings);
  return 0;
}
