// `vireonix document` with document files: a calibrated, edited document saved with --save
// reopens with the same settings streams and channel conversions; every container error is one
// line and exit 1 with nothing opened; a refused settings stream is such an error at every door
// that reads the file; usage errors exit 2.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "host/document_file.h"
#include "host/document_units.h"
#include "host/host_data_document.h"
#include "host/recording_file.h"
#include "host/tests/result_files.h"
#include "host/tests/vireonix_process.h"
#include "testsuite/test_host.h"

// The file's own namespace: its helpers and using-directives stay out of the other test files
// compiled with it in one unity batch.
namespace vireonix_document_file_test {

namespace {

using namespace Vireonix;
namespace fs = std::filesystem;

using Result = HostTests::VireonixResult;
using HostTests::RunVireonix;

std::string Quote(const fs::path& p) { return "'" + p.string() + "'"; }

// A time in seconds of a sample offset at 1000 samples a second, as --select takes it.
std::string Seconds(long tick) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", static_cast<double>(tick) / 1000.0);
  return text;
}

std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The rows of a loops.tsv (header dropped), each split at its tabs.
std::vector<std::vector<std::string>> LoopRows(const fs::path& p) {
  return ::ResultFiles::ReadLoopRowTexts(p);
}

const std::string kBundled = "'" CARDYX_EXAMPLES_DIR "/mouse_lv_preload_reduction.txt'";
const std::string kAnalyzeMenu = " --menu 'Cardyx|Analyze^ANALYZE'";

class DocumentFileCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("vxdoc-command-" + std::to_string(::getpid()));
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }

  fs::path Write(const std::string& name, const std::vector<DocumentSection>& sections) {
    const fs::path p = folder_ / name;
    WriteDocumentFile(p, sections);
    return p;
  }
  fs::path WriteBytes(const std::string& name, const std::string& bytes) {
    const fs::path p = folder_ / name;
    std::ofstream(p, std::ios::binary) << bytes;
    return p;
  }

  // A small recording with a two-point calibration of its pressure channel (0.85 mV -> 0 mmHg,
  // 1.8 mV -> 100 mmHg) as a document file without settings.
  fs::path CalibratedDocument() {
    TestSuite::TestHost host;
    Recording recording = ReadRecordingFile(CARDYX_EXAMPLES_DIR "/mouse_lv_preload_reduction.txt");
    ComPtr<Kiv::HostDataDocument> data(new Kiv::HostDataDocument(recording.TakeDataDocument()),
                                       false);
    UnitsInputDescription input;
    input.prefixCode = 1;
    Kiv::HostDataDocument::Conversion c;
    EXPECT_EQ(Kiv::MakeTwoPointConversion(input, u"mmHg", u"0.85mmHg", u"1.8mmHg", u"0", u"100",
                                          u"mmHg", 1, 0, &c),
              S_OK);
    ComPtr<IHostUnitsConversion> conversion(Kiv::MakeConversionObject(c), false);
    EXPECT_TRUE(data->SetBlockConversion(0, kUnitsAnyBlock, conversion.Get()));
    units_ = FormatUnitsSection(*data.Get());
    return Write("calibrated.vxdoc", {{"recording", FormatRecording(data->Document())},
                                      {"units", units_}});
  }

  fs::path folder_;
  std::string units_;
};

TEST_F(DocumentFileCommand, SavedDocumentReopensWithTheSameStreamsAndConversions) {
  const fs::path calibrated = CalibratedDocument();
  const fs::path first = folder_ / "first.vxdoc", second = folder_ / "second.vxdoc";
  // Edited: the source channels and two settings of model 1.
  const Result edited = RunVireonix("document " + Quote(calibrated) +
                                     " --set 1.1=0 --set 1.2=1 --set 1.30=25 --set 1.36=false"
                                     " --save " + Quote(first) + " --print-settings",
                                 folder_);
  ASSERT_EQ(edited.code, 0) << edited.err;
  EXPECT_EQ(edited.err, "");
  EXPECT_EQ(edited.out.rfind("Wrote " + first.string() + "\n", 0), 0u) << edited.out;
  EXPECT_NE(edited.out.find("model 1 setting 30 = 25\n"), std::string::npos);

  const Result reopened = RunVireonix(
      "document " + Quote(first) + " --save " + Quote(second) + " --print-settings", folder_);
  ASSERT_EQ(reopened.code, 0) << reopened.err;
  EXPECT_EQ(reopened.err, "");
  // The same settings (everything after the "saved" line).
  EXPECT_EQ(reopened.out.substr(reopened.out.find('\n')), edited.out.substr(edited.out.find('\n')));

  const std::vector<DocumentSection> a = ReadDocumentFile(first), b = ReadDocumentFile(second);
  ASSERT_EQ(a.size(), 4u);
  ASSERT_EQ(b.size(), 4u);
  for (std::size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(a[i].name, b[i].name);
    EXPECT_TRUE(a[i].bytes == b[i].bytes) << a[i].name;
  }
  EXPECT_EQ(a[0].name, "recording");
  EXPECT_EQ(a[1].name, "units");
  EXPECT_EQ(a[2].name, "settings/Cardyx Document/0");
  EXPECT_EQ(a[3].name, "settings/Cardyx Document/1");
  // The conversion came through both saves unchanged; the kind-0 stream starts with its header
  // and version 22, the kind-1 stream with version 12.
  EXPECT_TRUE(a[1].bytes == units_);
  EXPECT_EQ(a[2].bytes.substr(0, 8), std::string("\xAA\xAA\x15\x55\x16\x00\x00\x00", 8));
  EXPECT_EQ(a[3].bytes.substr(0, 8), std::string("\xAA\xAA\x15\x55\x0C\x00\x00\x00", 8));
}

// Reopening a document restores what it holds and acts on none of it: a one-entry bolus
// selection selects no region and overwrites no analysed region; the sampling step saved with
// online mode off stays off.
TEST_F(DocumentFileCommand, ReopeningRestoresTheSettingsAndActsOnNothing) {
  const fs::path b1 = folder_ / "b1.vxdoc", b2 = folder_ / "b2.vxdoc", on1 = folder_ / "on1.vxdoc";
  const Result bolus = RunVireonix("document " + kBundled + " --select 1:10-1:16 --set 1.27=0" +
                                       kAnalyzeMenu + " --message 281 --save " + Quote(b1),
                                   folder_);
  ASSERT_EQ(bolus.code, 0) << bolus.err;
  const Result region = RunVireonix("document " + Quote(b1) +
                                        " --set 1.59=0:2000 --set 1.60=0:8000 --save " + Quote(b2),
                                    folder_);
  ASSERT_EQ(region.code, 0) << region.err;
  const Result reopened = RunVireonix("document " + Quote(b2) + " --print-settings", folder_);
  ASSERT_EQ(reopened.code, 0) << reopened.err;
  EXPECT_NE(reopened.out.find("model 6 setting 41 = [0]\n"), std::string::npos) << reopened.out;
  EXPECT_NE(reopened.out.find("model 1 setting 59 = 0:2000\n"), std::string::npos) << reopened.out;
  EXPECT_NE(reopened.out.find("model 1 setting 60 = 0:8000\n"), std::string::npos) << reopened.out;

  const Result online = RunVireonix("document " + kBundled +
                                        " --set 1.0=1 --set 9.25=4 --set 1.35=false --save " +
                                        Quote(on1),
                                    folder_);
  ASSERT_EQ(online.code, 0) << online.err;
  const Result again = RunVireonix("document " + Quote(on1) + " --print-settings", folder_);
  ASSERT_EQ(again.code, 0) << again.err;
  EXPECT_NE(again.out.find("model 9 setting 25 = 4\n"), std::string::npos) << again.out;
  EXPECT_NE(again.out.find("model 1 setting 35 = false\n"), std::string::npos) << again.out;
}

TEST_F(DocumentFileCommand, ContainerErrorsAreOneLineAndExitOne) {
  const std::vector<DocumentSection> good = {{"recording", "Time [s]\tP [mmHg]\n0\t1\n0.001\t2\n"}};
  const std::string bytes = FormatDocumentFile(good);
  std::string version = bytes;
  version[8] = 2;
  std::string damaged = bytes;
  damaged[40] ^= 1;  // a byte of the recording's text
  const struct {
    fs::path file;
    std::string message;
  } cases[] = {
      {WriteBytes("text.vxdoc", "Time [s]\tP [mmHg]\n0\t1\n"), "not a Vireonix document"},
      {WriteBytes("version.vxdoc", version), "unsupported document version 2"},
      {WriteBytes("cut.vxdoc", bytes.substr(0, bytes.size() - 6)),
       "section 'recording' is truncated"},
      {WriteBytes("damaged.vxdoc", damaged), "section 'recording' is damaged (checksum)"},
      {Write("missing.vxdoc", {{"units", ""}}), "missing section 'recording'"},
  };
  for (const auto& c : cases) {
    const Result r = RunVireonix("document " + Quote(c.file) + " --print-settings", folder_);
    EXPECT_EQ(r.code, 1) << c.message;
    EXPECT_EQ(r.err, "vireonix: " + c.file.string() + ": " + c.message + "\n");
    EXPECT_EQ(r.out, "");  // nothing opened, nothing printed
  }
  // Two sections of one name, written by hand (the writer refuses to).
  std::string two = FormatDocumentFile({good[0], {"recordinG", good[0].bytes}});
  two[two.rfind("recordinG") + 8] = 'g';
  const fs::path duplicated = WriteBytes("duplicate.vxdoc", two);
  const Result r = RunVireonix("document " + Quote(duplicated), folder_);
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, "vireonix: " + duplicated.string() + ": duplicate section 'recording'\n");
}

// A settings stream the module refuses, under a valid checksum (a trailer of an older layout,
// bytes after the trailer of either stream, which the module never writes), is a damaged
// document file at every door that reads one: `document FILE` (whatever it was asked to do) and
// `run --settings FILE` fail alike, exit 1, in the same words after their own prefix, with nothing
// run and nothing written.
TEST_F(DocumentFileCommand, ARefusedStreamFailsEveryDoorThatReadsIt) {
  const fs::path calibrated = CalibratedDocument();
  const fs::path saved = folder_ / "saved.vxdoc";
  ASSERT_EQ(RunVireonix("document " + Quote(calibrated) + " --set 1.30=25 --save " + Quote(saved),
                     folder_)
                .code,
            0);
  const std::vector<DocumentSection> sound = ReadDocumentFile(saved);
  ASSERT_EQ(sound.size(), 4u);
  ASSERT_EQ(sound[2].name, "settings/Cardyx Document/0");
  ASSERT_EQ(sound[3].name, "settings/Cardyx Document/1");
  const struct {
    const char* name;
    std::size_t section;
    void (*spoil)(std::string&);
  } damages[] = {
      // Trailer 21 instead of 22.
      {"OlderTrailer", 2,
       [](std::string& b) {
         ASSERT_EQ(b.substr(b.size() - 4), std::string("\x16\x00\x00\x00", 4));
         b[b.size() - 4] = 0x15;
       }},
      {"ByteAfterTheSettingsTrailer", 2, [](std::string& b) { b.push_back('\0'); }},
      {"SecondSettingsTrailer", 2, [](std::string& b) { b += b.substr(b.size() - 4); }},
      {"BytesAfterTheStateTrailer", 3, [](std::string& b) { b += "more"; }},
  };
  for (const auto& damage : damages) {
    SCOPED_TRACE(damage.name);
    std::vector<DocumentSection> sections = sound;
    damage.spoil(sections[damage.section].bytes);
    const fs::path refused = Write(std::string(damage.name) + ".vxdoc", sections);
    const std::string words = "Cardyx Document settings (kind " +
                              std::to_string(damage.section - 2) + ") refused: 0xA004820A\n";
    const fs::path out = folder_ / "out";
    const fs::path resaved = folder_ / "resaved.vxdoc";
    for (const std::string& asked :
         {std::string(" --print-settings"), " --save " + Quote(resaved),
          kAnalyzeMenu + " --out " + Quote(out), std::string(" --list-menu")}) {
      SCOPED_TRACE(asked);
      const Result r = RunVireonix("document " + Quote(refused) + asked, folder_);
      EXPECT_EQ(r.code, 1);
      EXPECT_EQ(r.err, "vireonix: " + refused.string() + ": " + words);
      EXPECT_EQ(r.out, "");
      EXPECT_FALSE(fs::exists(resaved));
      EXPECT_FALSE(fs::exists(out));
    }
    const fs::path macro = folder_ / "analyze.macro";
    std::ofstream(macro) << "Doc.AnalyzeCardyxNow()\n";
    const Result run =
        RunVireonix("run " + Quote(macro) + " " + kBundled + " --settings " + Quote(refused) +
                        " --out " + Quote(out) + " --save-settings " + Quote(resaved),
                    folder_);
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.err, "vireonix run: --settings " + refused.string() + ": " + words);
    EXPECT_FALSE(fs::exists(out));
    EXPECT_FALSE(fs::exists(resaved));
  }
  // The sound document opens.
  EXPECT_EQ(RunVireonix("document " + Quote(saved) + " --print-settings", folder_).code, 0);
}

TEST_F(DocumentFileCommand, UsageErrorsExitTwo) {
  for (const std::string& args : {std::string("document"), std::string("document a.txt --bogus"),
                                  std::string("document a.txt --save"),
                                  std::string("document a.txt b.txt")}) {
    const Result r = RunVireonix(args, folder_);
    EXPECT_EQ(r.code, 2) << args;
    EXPECT_EQ(r.err.rfind("vireonix document: ", 0), 0u) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  }
}

// --sample plays the bundled recording into an empty document through the host's sampler with
// online mode on: the document reads as many loops as the offline analysis finds.
TEST_F(DocumentFileCommand, SamplingTheBundledRecordingFindsTheOfflineLoops) {
  const std::string recording = Quote(CARDYX_EXAMPLES_DIR "/mouse_lv_preload_reduction.txt");
  const Result analysed =
      RunVireonix("analyze " + recording + " --out " + Quote(folder_ / "analysed"), folder_);
  ASSERT_EQ(analysed.code, 0) << analysed.err;
  const auto at = analysed.out.find("Loops found: ");
  ASSERT_NE(at, std::string::npos);
  const std::string loops = analysed.out.substr(at + 13, analysed.out.find('\n', at) - at - 13);
  const Result sampled = RunVireonix("document " + recording + " --sample", folder_);
  EXPECT_EQ(sampled.code, 0) << sampled.err;
  EXPECT_EQ(sampled.out, "sampled 20000 samples in 20 blocks: " + loops + " loops\n");
  // A document file is no recording to sample.
  const Result refused =
      RunVireonix("document " + Quote(CalibratedDocument()) + " --sample", folder_);
  EXPECT_EQ(refused.code, 2);
}

// --out after the Analyze menu command writes the same bytes as `vireonix analyze` with the same
// channels (Pressure and Volume by title) and the same choices, whole channel.
TEST_F(DocumentFileCommand, OutAfterAnalyzeMatchesTheAnalyzeCommandByteForByte) {
  ASSERT_EQ(RunVireonix("analyze " + kBundled + " --out " + Quote(folder_ / "analysed"), folder_).code,
            0);
  const fs::path out = folder_ / "new" / "results";  // both levels created
  const Result r = RunVireonix(
      "document " + kBundled + " --set 1.27=1" + kAnalyzeMenu + " --out " + Quote(out), folder_);
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "menu Cardyx|Analyze^ANALYZE: handled\nWrote " + (out / "loops.tsv").string() +
                       "\nWrote " + (out / "relations.txt").string() + "\n");
  for (const char* name : {"loops.tsv", "relations.txt"}) {
    const std::string expected = ReadAll(folder_ / "analysed" / name);
    ASSERT_FALSE(expected.empty()) << name;
    EXPECT_EQ(ReadAll(out / name), expected) << name;
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(out), fs::directory_iterator()), 2);
}

// --select sets the recording's selection before the menu commands: with the analysis region on
// the selection (setting 27 = 0) Analyze reads exactly the loops of the whole-channel analysis that
// lie inside it (a loop runs from its first sample to the next loop's), with their values.
TEST_F(DocumentFileCommand, SelectLimitsTheAnalysisToTheSelectedSamples) {
  const fs::path full = folder_ / "full";
  ASSERT_EQ(RunVireonix("analyze " + kBundled + " --out " + Quote(full), folder_).code, 0);
  const auto all = LoopRows(full / "loops.tsv");
  ASSERT_GT(all.size(), 100u);
  struct Case {
    long start, end;
  };
  // Mid-beat boundaries, one in the steady part and one in the preload reduction (10 s to 16 s);
  // --select takes seconds (the recording has 1000 samples a second).
  for (const Case c : {Case{3000, 6000}, Case{11050, 12460}}) {
    std::vector<std::vector<std::string>> inside;
    for (size_t i = 0; i + 1 < all.size(); ++i) {
      const long first = std::stol(all[i][2]), next = std::stol(all[i + 1][2]);
      if (first >= c.start && next <= c.end) inside.push_back(all[i]);
    }
    ASSERT_GE(inside.size(), 10u);
    const std::string range =
        "1:" + Seconds(c.start) + "-1:" + Seconds(c.end);
    const fs::path out = folder_ / ("selected-" + std::to_string(c.start));
    const Result r = RunVireonix("document " + kBundled + " --set 1.27=0 --select " + range +
                                  kAnalyzeMenu + " --out " + Quote(out),
                              folder_);
    ASSERT_EQ(r.code, 0) << r.err;
    const auto selected = LoopRows(out / "loops.tsv");
    ASSERT_EQ(selected.size(), inside.size()) << range;
    for (size_t i = 0; i < selected.size(); ++i) {
      EXPECT_EQ(selected[i][1], std::to_string(i + 1)) << range;  // numbered within the selection
      EXPECT_EQ(selected[i][2], inside[i][2]) << range;
      // The loop's own parameters 1 to 25 (the pressure–volume area columns depend on the
      // relations fitted over the loops analysed).
      for (size_t f = 4; f < 29; ++f) EXPECT_EQ(selected[i][f], inside[i][f]) << range << " " << f;
    }
  }
}

// --sample with --out writes what the document holds once sampling has ended: the files of the
// offline analysis of the same samples, byte for byte — the loops, the pressure–volume area
// (installed again when sampling ends) and the relations; with the tangent ESPVR in use as well
// (its fit, the tangent end-systolic cells and the Ves, Pes and Ea summaries). Analyze after
// sampling gives them again.
TEST_F(DocumentFileCommand, SampleWithOutWritesTheOfflineFiles) {
  for (const std::string& settings : {std::string(), std::string(" --set 8.23=3 --set 8.74=1")}) {
    SCOPED_TRACE(settings);
    const fs::path offline = folder_ / "offline";
    fs::remove_all(offline);
    ASSERT_EQ(RunVireonix("document " + kBundled + settings + " --set 1.27=1" + kAnalyzeMenu +
                              " --out " + Quote(offline),
                          folder_)
                  .code,
              0);
    const auto expected = LoopRows(offline / "loops.tsv");
    const fs::path sampledDir = folder_ / "sampled";
    fs::remove_all(sampledDir);
    const Result r = RunVireonix(
        "document " + kBundled + settings + " --sample --out " + Quote(sampledDir), folder_);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out.rfind("sampled 20000 samples in 20 blocks: " + std::to_string(expected.size()) +
                              " loops\nWrote ",
                          0),
              0u)
        << r.out;
    EXPECT_EQ(ReadAll(sampledDir / "loops.tsv"), ReadAll(offline / "loops.tsv"));
    EXPECT_EQ(ReadAll(sampledDir / "relations.txt"), ReadAll(offline / "relations.txt"));
    const fs::path analysed = folder_ / "sampled-analysed";
    fs::remove_all(analysed);
    ASSERT_EQ(RunVireonix("document " + kBundled + settings + " --sample" + kAnalyzeMenu +
                              " --out " + Quote(analysed),
                          folder_)
                  .code,
              0);
    EXPECT_EQ(ReadAll(analysed / "loops.tsv"), ReadAll(offline / "loops.tsv"));
    EXPECT_EQ(ReadAll(analysed / "relations.txt"), ReadAll(offline / "relations.txt"));
  }
}

// A malformed or out-of-range selection and a missing --out folder are usage errors: one line,
// exit 2, nothing written. An --out that cannot be made fails with one line and exit 1.
TEST_F(DocumentFileCommand, SelectAndOutErrors) {
  const fs::path out = folder_ / "out";
  for (const char* select :
       {"1:10", "1:10-", "x:1-1:20", "1:1-1:2x", "0:0-1:20", "1:-5-1:20", "1:nan-1:20", "2:0-2:10",
        "1:0-1:20.001", "1:0.5-1:0.5", "1:0.6-1:0.5", "1:0.5-1:0.5002"}) {
    const Result r = RunVireonix("document " + kBundled + " --select '" + select + "'" + kAnalyzeMenu +
                                  " --out " + Quote(out),
                              folder_);
    EXPECT_EQ(r.code, 2) << select;
    EXPECT_EQ(r.err.rfind("vireonix document: ", 0), 0u) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_TRUE(r.out.empty()) << select << ": " << r.out;
    EXPECT_FALSE(fs::exists(out)) << select;
  }
  // The whole record is a selection: its end may be the record's length.
  EXPECT_EQ(RunVireonix("document " + kBundled + " --select 1:0-1:20", folder_).code, 0);
  for (const std::string& args : {std::string(" --out"), std::string(" --out ''"),
                                  std::string(" --select")}) {
    const Result r = RunVireonix("document " + kBundled + args, folder_);
    EXPECT_EQ(r.code, 2) << args;
  }
  // A file where the folder should be.
  std::ofstream(folder_ / "blocked") << "x";
  const Result blocked = RunVireonix("document " + kBundled + kAnalyzeMenu + " --out " +
                                      Quote(folder_ / "blocked" / "d"),
                                  folder_);
  EXPECT_EQ(blocked.code, 1);
  EXPECT_EQ(blocked.err.rfind("vireonix document: --out ", 0), 0u) << blocked.err;
  EXPECT_EQ(std::count(blocked.err.begin(), blocked.err.end(), '\n'), 1) << blocked.err;
  EXPECT_EQ(ReadAll(folder_ / "blocked"), "x");
}

// --message sends a command to the document as a macro does, in order with --set: over a pressure
// ramp 0, 1, 2 … sampled at 10 Hz, the first 100 s of record 1 hold the samples 0 … 999, whose
// mean 499.5 becomes the pressure calibration's first point.
TEST_F(DocumentFileCommand, MessageSendsACommandWithItsArguments) {
  const fs::path ramp = folder_ / "ramp.txt";
  {
    std::ofstream out(ramp);
    out << "Time [s]\tPressure [V]\tVolume [V]\n";
    for (int i = 0; i < 1500; ++i) out << i / 10 << "." << i % 10 << "\t" << i << "\t3\n";
  }
  const Result r = RunVireonix("document " + Quote(ramp) +
                                " --set 1.1=0 --select 1:0-1:100 --message 273,0 --message "
                                "273,1 --print-settings",
                            folder_);
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("message 273,0: handled\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("model 2 setting 3 = 499.5\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("model 2 setting 5 = 499.5\n"), std::string::npos) << r.out;
  // A string argument and a Boolean; the words reach the loop view's settings.
  const Result words = RunVireonix("document " + Quote(ramp) +
                                    " --message 266,tangent --message 265,true --print-settings",
                                folder_);
  ASSERT_EQ(words.code, 0) << words.err;
  EXPECT_NE(words.out.find("model 8 setting 23 = 3\n"), std::string::npos) << words.out;
  EXPECT_NE(words.out.find("model 8 setting 22 = true\n"), std::string::npos) << words.out;
  // Errors: a number without a command (exit 1), arguments the command does not take (refused
  // arguments: exit 2, as in `run`), a malformed option.
  for (const auto& [bad, code] :
       {std::pair{"275", 1}, std::pair{"273,x,y", 2}, std::pair{"273,abc", 2}}) {
    const Result e = RunVireonix("document " + Quote(ramp) + " --message " + bad, folder_);
    EXPECT_EQ(e.code, code) << bad;
    EXPECT_EQ(e.err.rfind(std::string("vireonix document: --message ") + bad + ": ", 0), 0u)
        << e.err;
    EXPECT_EQ(std::count(e.err.begin(), e.err.end(), '\n'), 1) << e.err;
  }
  for (const char* bad : {"x", "", ",1"})
    EXPECT_EQ(RunVireonix("document " + Quote(ramp) + " --message '" + bad + "'", folder_).code, 2)
        << bad;
}

// A document file whose pressure unit holds ESC, a line break and a tab (which would split the
// header rows of loops.tsv and relations.txt) is refused as a recording with such a unit is, by
// `document` and by `run --settings`: one line, nothing written.
TEST_F(DocumentFileCommand, AUnitWithControlCharactersIsRefusedAtEveryDoor) {
  TestSuite::TestHost host;
  Recording recording = ReadRecordingFile(CARDYX_EXAMPLES_DIR "/mouse_lv_preload_reduction.txt");
  ComPtr<Kiv::HostDataDocument> data(new Kiv::HostDataDocument(recording.TakeDataDocument()),
                                     false);
  UnitsInputDescription input;
  input.prefixCode = 1;
  Kiv::HostDataDocument::Conversion c;
  ASSERT_EQ(Kiv::MakeTwoPointConversion(input, u"mmHg", u"0mmHg", u"100mmHg", u"0", u"100",
                                        u"mm\x1b[31m\nHg\t", 1, 0, &c),
            S_OK);
  ComPtr<IHostUnitsConversion> conversion(Kiv::MakeConversionObject(c), false);
  ASSERT_TRUE(data->SetBlockConversion(0, kUnitsAnyBlock, conversion.Get()));
  // The module's settings streams of a saved document beside them, as `run --settings` needs.
  const fs::path saved = folder_ / "saved.vxdoc";
  ASSERT_EQ(RunVireonix("document " + kBundled + " --save " + Quote(saved), folder_).code, 0);
  std::vector<DocumentSection> sections{{"recording", FormatRecording(data->Document())},
                                        {"units", FormatUnitsSection(*data.Get())}};
  for (const DocumentSection& section : ReadDocumentFile(saved))
    if (section.name.rfind("settings/", 0) == 0) sections.push_back(section);
  const fs::path spoiled = Write("unit.vxdoc", sections);
  const std::string why =
      "section 'units' does not read (entry 1: a control character (U+001B) in a unit or "
      "calibration text)\n";
  const Result document = RunVireonix("document " + Quote(spoiled) + kAnalyzeMenu + " --out " +
                                          Quote(folder_ / "out"),
                                      folder_);
  EXPECT_EQ(document.code, 1);
  EXPECT_EQ(document.err, "vireonix: " + spoiled.string() + ": " + why);
  const fs::path macro = WriteBytes("a.macro", "Doc.AnalyzeCardyxNow()\n");
  const Result run = RunVireonix("run " + Quote(macro) + " " + kBundled + " --settings " +
                                     Quote(spoiled) + " --out " + Quote(folder_ / "out"),
                                 folder_);
  EXPECT_EQ(run.code, 1);
  EXPECT_EQ(run.err, "vireonix run: --settings " + spoiled.string() + ": " + why);
  EXPECT_FALSE(fs::exists(folder_ / "out"));
}

}  // namespace

}  // namespace vireonix_document_file_test
