// The analyze job end to end against outputs kept from before its analysis was made to run once:
// the bundled recording and five generated ones (1 to 4 kHz, 300 to 600 beats/min, noise 0 to 1,
// every analysis option varied) must give byte-identical loops.tsv and relations.txt; and one job
// over a recording of two records computes each loop once. (When the files gained their units and
// equations, the kept files were rewritten in the new form with every number as it was.)
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/data_position.h"
#include "analysis/ecg_edp_detector.h"
#include "analysis/edp_detector.h"
#include "analysis/formula_texts.h"
#include "analysis/loop_analyzer.h"
#include "analysis/max_detector.h"
#include "analysis/param_selector.h"
#include "analysis/psine_fit.h"
#include "analysis/pva_calc.h"
#include "host/calc_event_cache.h"
#include "host/cli/analyze_command.h"
#include "host/host_data_document.h"
#include "hostclient/recording_interfaces.h"
#include "platform/com/bstr.h"
#include "testsuite/event_source.h"
#include "testsuite/module_calculations.h"
#include "testsuite/pvgen/pv_generator.h"
#include "testsuite/test_host.h"

// The file's own namespace: its helpers and using-directives stay out of the other test files
// compiled with it in one unity batch.
namespace main_job_test {

namespace {

namespace fs = std::filesystem;

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

class ScratchFolder {
 public:
  explicit ScratchFolder(const std::string& name)
      : dir_(fs::temp_directory_path() / (name + "-" + std::to_string(::getpid()))) {
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  ~ScratchFolder() { fs::remove_all(dir_); }
  const fs::path& Path() const { return dir_; }

 private:
  fs::path dir_;
};

std::string Quoted(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

struct GeneratedCase {
  const char* name;
  double seconds, rateHz, bpm, emax, noise;
  std::uint32_t seed;
  std::vector<std::string> options;
};

// The recordings the kept outputs were made from (with `pvgen --duration … --rate … --heart-rate …
// --emax … --noise … --seed …`, analysed by the job as it was before; PVA, PE, CE and the PVA-ESP
// line kept again once the job took the module's own relation types, linear ESPVR and exponential
// EDPVR, every other column and relation unchanged; the loop tables kept again once the Tau and
// sinusoid fits ran their unbounded passes with exact derivatives: Tau moved by up to 6.4e-6
// relative, Piso and the single-beat ESPVR slope by up to 5.2e-8, nothing else; and again once
// the Tau fits stopped on a step below 1e-6 of their parameters: Tau moved by up to 1.0e-6
// relative, nothing else; the relations kept again once the tangent ESPVR's line came from its
// fast pass with exact derivatives: the tangent line and its r² alone moved; the loop tables kept
// again once the sinusoid and Tau fits ran on their pressures mapped to order one: Piso moved by
// up to 9.7e-9 relative and the single-beat ESPVR slope by up to 2.8e-8, nothing else; both kept
// again once the PVA took the relations' own doubles instead of six digits of them and
// relations.txt wrote every number in full: PVA and CE moved by up to 4.0e-7 relative, PE by up
// to 2.2e-6, the PVA-EDV and PVA-ESP lines by up to 3.4e-7, every other number of relations.txt
// only by its nine digits of before (up to 4e-9), no other column).
const std::vector<GeneratedCase>& GeneratedCases() {
  static const std::vector<GeneratedCase> cases = {
      {"g1", 17, 1000, 570, 6, 0.15, 11, {}},
      {"g2", 16, 2000, 500, 4, 0.3, 22, {"--tau", "1", "--es-mode", "1"}},
      {"g3", 17, 4000, 300, 6, 0, 33, {"--tau", "2", "--sv-mode", "1"}},
      {"g4", 16, 1000, 600, 8, 1, 44, {"--tau", "3", "--ef-method", "1"}},
      {"g5", 18, 2000, 450, 5, 0.5, 55, {"--edp", "ecg"}},
  };
  return cases;
}

std::string GeneratedText(const GeneratedCase& c) {
  Cardyx::PvGen::Parameters p;
  p.durationS = c.seconds;
  p.sampleRateHz = c.rateHz;
  p.heartRateBpm = c.bpm;
  p.emax = c.emax;
  p.pressureNoise = p.volumeNoise = c.noise;
  p.seed = c.seed;
  return Cardyx::PvGen::FormatRecording(p, Cardyx::PvGen::Generate(p));
}

// Runs the built command; its exit code.
int RunVireonix(const fs::path& recording, const fs::path& out,
                const std::vector<std::string>& options, const fs::path& log) {
  std::string command = Quoted(VIREONIX_PATH) + " analyze " + Quoted(recording.string()) +
                        " --out " + Quoted(out.string());
  for (const std::string& o : options) (command += ' ') += Quoted(o);
  command += " >" + Quoted(log.string()) + " 2>&1";
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void ExpectKeptOutputs(const fs::path& recording, const std::vector<std::string>& options,
                       const std::string& kept, const fs::path& scratch) {
  const fs::path out = scratch / (kept + "-out");
  const fs::path log = scratch / (kept + ".log");
  ASSERT_EQ(RunVireonix(recording, out, options, log), 0) << ReadText(log);
  const fs::path expected = fs::path(CARDYX_HOST_TEST_DATA) / "main_job";
  for (const char* file : {"loops.tsv", "relations.txt"}) {
    const std::string want = ReadText(expected / (kept + "." + file));
    ASSERT_FALSE(want.empty()) << "missing " << (expected / (kept + "." + file));
    EXPECT_TRUE(ReadText(out / file) == want) << kept << ": " << file << " differs from the kept one";
  }
}

TEST(MainJob, OutputsAreByteIdenticalToTheKeptOnes) {
  ScratchFolder scratch("vireonix-main-job");
  ExpectKeptOutputs(fs::path(CARDYX_EXAMPLES_DIR) / "mouse_lv_preload_reduction.txt", {},
                    "bundled", scratch.Path());
  for (const GeneratedCase& c : GeneratedCases()) {
    const fs::path recording = scratch.Path() / (std::string(c.name) + ".txt");
    std::ofstream(recording, std::ios::binary) << GeneratedText(c);
    ExpectKeptOutputs(recording, c.options, c.name, scratch.Path());
  }
}

// One job through the built module over two records of different rates: both records' loops
// are read. (The analyzer runs inside the module, whose own calculations keep each loop computed
// once: KeptEvents below.) Like every test that loads the built module, it uses the process-wide
// host.
TEST(MainJob, EveryRecordIsAnalysedInAJob) {
  // Two records of different rates; the second record's header lines are left out.
  GeneratedCase parts[] = {{"a", 12, 1000, 570, 6, 0.15, 7, {}}, {"b", 14, 2000, 420, 5, 0.3, 8, {}}};
  std::string text = GeneratedText(parts[0]);
  const std::string second = GeneratedText(parts[1]);
  text += "#record\n" + second.substr(second.find("\n0\t") + 1);

  ScratchFolder scratch("vireonix-loop-steps");
  Vireonix::AnalyzeOptions options;
  options.recording = scratch.Path() / "two.txt";
  options.outDir = scratch.Path() / "out";
  std::ofstream(options.recording, std::ios::binary) << text;
  std::ostringstream out, err;
  ASSERT_EQ(Vireonix::RunAnalyze(options, CARDYX_MODULE_PATH, out, err, false), 0) << err.str();

  std::istringstream table(ReadText(*options.outDir / "loops.tsv"));
  std::string line;
  std::getline(table, line);  // header
  int loops = 0, perRecord[2] = {0, 0};
  while (std::getline(table, line)) {
    ++loops;
    ++perRecord[line[0] == '2' ? 1 : 0];
  }
  // 12 s at 570/min and 14 s at 420/min: about 114 and 98 beats, less the edges.
  EXPECT_GT(perRecord[0], 100);
  EXPECT_GT(perRecord[1], 85);
  EXPECT_EQ(loops, perRecord[0] + perRecord[1]);
}

// An analysis pass computes its record's loops and their PVA once each: the views' notice after
// the pass does not install the PVA calculation a second time.
TEST(MainJob, AnAnalysisComputesTheLoopsAndTheirPvaOnce) {
  const GeneratedCase part{"a", 12, 1000, 570, 6, 0.15, 7, {}};
  ScratchFolder scratch("vireonix-pva-once");
  Vireonix::AnalyzeOptions options;
  options.recording = scratch.Path() / "one.txt";
  std::ofstream(options.recording, std::ios::binary) << GeneratedText(part);
  std::ostringstream err;
  Vireonix::AnalysisJob job(options, CARDYX_MODULE_PATH, err, false);
  ASSERT_TRUE(job.AnalysisExists()) << err.str();
  // The analyzer's kept events and the PVA's.
  EXPECT_EQ(job.DataDocument().EventCache().ProducerCount(), 2);
}

// The kept events of one installed analyzer: read again from tick 0 they are not computed again;
// installing the text again, changing the record's samples or sampling it computes them anew.
TEST(KeptEvents, AnInstalledCalculationRunsOnceUntilItOrItsRecordChanges) {
  Cardyx::PvGen::Parameters p;
  p.durationS = 6;
  p.occlusionStartS = p.occlusionEndS = 100;
  const Cardyx::PvGen::Recording rec = Cardyx::PvGen::Generate(p);
  auto data = std::make_unique<HostDoc::DataDocument>(rec.sampleIntervalS);
  data->AddChannel(u"Pressure", u"mmHg");
  data->AddChannel(u"Volume", u"uL");
  data->AddRecord();
  data->SetSamples(0, 0, rec.pressure);
  data->SetSamples(0, 1, rec.volume);
  auto* doc = new Kiv::HostDataDocument(std::move(data), &TestSuite::ModuleCalculations());
  LONG type = 0;
  BSTR key = nullptr;
  ASSERT_EQ(doc->RegisterType(u"cardyx", &type, &key), S_OK);
  SysFreeString(key);
  LONG volume = 0;  // the analyzer's volume source, as the results model installs it
  ASSERT_EQ(doc->RegisterType(u"pvvolumewithoutvp", &volume, &key), S_OK);
  SysFreeString(key);
  ASSERT_EQ(doc->InstallFormula(volume, kAddressKindCalcType, u"ch2"), S_OK);
  Cardyx::SetupSettings setup;
  setup.minimumPeakHeight = 20;
  setup.minimumPeriod = 0;
  const std::u16string text =
      Cardyx::BuildAnalyzerFormula(setup, Cardyx::TauSettings{}, false, Cardyx::kNoPosition,
                                   Cardyx::kNoPosition)
          .ToStdString();
  ASSERT_EQ(doc->InstallFormula(type, kAddressKindCalcType, text.c_str()), S_OK);

  // Reads every event of the record from tick 0; the loop steps that took.
  auto read = [&](int& events) {
    const std::int64_t before = Cardyx::LoopStepCount();
    IUnknown* opened = nullptr;
    EXPECT_EQ(doc->OpenEvents(kOpenKindCalcType, type, kAddressKindCalcType, kCalcKindEvents,
                              HostPosition{0, 0}, kRecordEndOffset, 0, &opened),
              S_OK)
        << doc->LastError();
    if (opened == nullptr) return std::int64_t{-1};
    auto* reader = static_cast<IEnumEventEx*>(opened);
    std::vector<std::uint8_t> buffer(4096);
    events = 0;
    for (;;) {
      LONG count = 0, next = 0;
      const HRESULT hr = reader->Next(static_cast<LONG>(buffer.size()), kRecordEndOffset,
                                      buffer.data(), &count, &next);
      events += count;
      if (hr != S_OK || count == 0) break;
    }
    reader->Release();
    return Cardyx::LoopStepCount() - before;
  };
  int events = 0, again = 0;
  const std::int64_t first = read(events);
  EXPECT_GT(first, 40);  // 6 s at 570/min
  EXPECT_EQ(read(again), 0);
  EXPECT_EQ(again, events);
  EXPECT_EQ(doc->EventCache().ProducerCount(), 1);

  ASSERT_EQ(doc->InstallFormula(type, kAddressKindCalcType, text.c_str()), S_OK);
  EXPECT_EQ(read(again), first) << "installed again: computed again";
  EXPECT_EQ(read(again), 0);

  std::vector<float> changed = rec.pressure;
  for (float& v : changed) v *= 1.01f;
  doc->Document().SetSamples(0, 0, changed);
  EXPECT_EQ(read(again), first) << "new samples: computed again";
  EXPECT_EQ(read(again), 0);

  // The analyzer reads the pressure through its conversion: a new one computes it anew.
  doc->SetUnitsConversion(0, kUnitsAnyBlock, 1.0, 0.5, {u"mmHg", 1});
  EXPECT_EQ(read(again), first) << "new conversion: computed again";
  EXPECT_EQ(read(again), 0);

  // A record being sampled keeps its events as they are made: computed once, shared by every
  // reader, and kept as the record's own when its sampling ends (at most the last loop is then
  // finished).
  doc->Document().StartSampling(0, static_cast<std::int32_t>(rec.pressure.size()));
  EXPECT_GT(read(again), first / 2) << "sampled: computed once";
  EXPECT_EQ(read(again), 0) << "sampled: a second reader reads the kept events";
  doc->Document().EndSampling(0);
  doc->SampledRecordEnded(0);
  EXPECT_LE(read(again), 2) << "sampling ended: kept";
  EXPECT_EQ(again, events);
  EXPECT_EQ(read(again), 0);
  EXPECT_EQ(doc->EventCache().ProducerCount(), 5);
  // Sampled again and ended without the writer: the events made while sampling are not taken
  // for the record's.
  doc->Document().StartSampling(0, static_cast<std::int32_t>(rec.pressure.size()));
  EXPECT_GT(read(again), first / 2);
  doc->Document().EndSampling(0);
  EXPECT_EQ(read(again), first) << "ended unannounced: computed again";
  EXPECT_EQ(doc->EventCache().ProducerCount(), 7);
  doc->Release();
}

// Kept events over several of the cache's blocks (2, 4, ... 128 events, then 256 each): the
// producer fills them directly, asked for what is left of the last block; two readers in buffers
// of odd sizes, one running ahead of the other, read every event once, in order, with its bytes.
TEST(KeptEvents, EventsOverSeveralBlocksReadBackWhole) {
  std::vector<QorEventBase> events;
  for (int i = 0; i < 1000; ++i)
    events.push_back({3 * i + 1, 0.25f * static_cast<float>(i % 4), 0.5 * i});
  auto* source = new TestSuite::RecordEventSource(events);
  Kiv::CalcEventCache cache;
  const auto open = [source]() -> IUnknown* {
    source->AddRef();  // the cache's; the test keeps its own
    return source;
  };
  IUnknown* first = cache.Open(u"events", 0, 1, 3001, 0, open);
  ASSERT_NE(first, nullptr);
  IUnknown* second = cache.Open(u"events", 0, 1, 3001, 0, open);
  EXPECT_EQ(cache.ProducerCount(), 1);
  const auto readAll = [&events](IUnknown* opened, LONG perCall, LONG endTick) {
    auto* reader = static_cast<IEnumEventEx*>(opened);
    std::vector<QorEventBase> got, buffer(static_cast<std::size_t>(perCall));
    for (;;) {
      LONG count = 0, next = 0;
      const HRESULT hr = reader->Next(perCall * static_cast<LONG>(sizeof(QorEventBase)), endTick,
                                      buffer.data(), &count, &next);
      got.insert(got.end(), buffer.begin(), buffer.begin() + count);
      if (hr != S_OK || count == 0) break;
    }
    return got;
  };
  // The first reader stops inside a block; the second reads everything; the first goes on.
  std::vector<QorEventBase> ahead = readAll(first, 37, 3 * 600);
  ASSERT_EQ(ahead.size(), 600u);
  const std::vector<QorEventBase> whole = readAll(second, 301, kRecordEndOffset);
  const std::vector<QorEventBase> rest = readAll(first, 1000, kRecordEndOffset);
  ahead.insert(ahead.end(), rest.begin(), rest.end());
  const std::vector<QorEventBase>& together = ahead;
  for (const std::vector<QorEventBase>* got : {&whole, &together}) {
    ASSERT_EQ(got->size(), events.size());
    for (std::size_t i = 0; i < events.size(); ++i) {
      EXPECT_EQ((*got)[i].tick, events[i].tick) << i;
      EXPECT_EQ((*got)[i].fraction, events[i].fraction) << i;
      EXPECT_EQ((*got)[i].value, events[i].value) << i;
    }
  }
  // The producer was never asked for more than the room left in a block, and at first for the
  // room of the first small block.
  ASSERT_FALSE(source->askedBytes.empty());
  EXPECT_EQ(source->askedBytes.front(), 2 * static_cast<LONG>(sizeof(QorEventBase)));
  for (const LONG bytes : source->askedBytes)
    EXPECT_LE(bytes, 256 * static_cast<LONG>(sizeof(QorEventBase)));
  first->Release();
  second->Release();
  source->Release();
}

// A type's calculation changing drops exactly the entries it touches, on every record: those
// opened as its formula and those whose key names it as a source; the others stay.
TEST(KeptEvents, ATypeChangingDropsTheEntriesOfItsFormulaAndOfItsReaders) {
  std::vector<QorEventBase> events = {{2, 0.0f, 1.0}, {5, 0.0f, 2.0}};
  auto* source = new TestSuite::RecordEventSource(events);
  const auto open = [source]() -> IUnknown* {
    source->AddRef();
    return source;
  };
  Kiv::CalcEventCache cache;
  const std::u16string reading = u"calc(vch7)" + Kiv::CalcEventCache::SourceMark(7) + u"ch1";
  for (std::int32_t record = 0; record < 3; ++record) {
    for (const auto& [key, root] : std::vector<std::pair<std::u16string, std::int32_t>>{
             {u"formula of 3", 3}, {reading, 0}, {u"other", 4}}) {
      IUnknown* reader = cache.Open(key, record, 1, 10, root, open);
      ASSERT_NE(reader, nullptr);
      reader->Release();
    }
  }
  ASSERT_EQ(cache.EntryCount(), 9u);
  cache.DropType(5);  // neither a formula kept nor named by a key
  EXPECT_EQ(cache.EntryCount(), 9u);
  cache.DropType(7);  // the key naming vch7, on every record
  EXPECT_EQ(cache.EntryCount(), 6u);
  cache.DropType(3);  // the entries opened as type 3's formula
  EXPECT_EQ(cache.EntryCount(), 3u);
  // The dropped calls are computed again when opened; the one kept is not.
  const int made = cache.ProducerCount();
  for (const std::u16string& key : {std::u16string(u"formula of 3"), std::u16string(u"other")}) {
    IUnknown* reader = cache.Open(key, 0, 1, 10, 0, open);
    ASSERT_NE(reader, nullptr);
    reader->Release();
  }
  EXPECT_EQ(cache.ProducerCount(), made + 1);
  source->Release();
}

// A source made ahead on its own thread answers every call as a kept entry's reader of the same
// events does, however far its thread has gone: the same events, counts, next ticks and results,
// through reads cut at end ticks, finds both ways and a clone. A reader released while its thread
// still runs stops it.
TEST(KeptEvents, ASourceMadeAheadAnswersAsKeptEvents) {
  std::vector<QorEventBase> events;
  for (int i = 0; i < 700; ++i) events.push_back({5 * i + 2, 0.5f, 0.25 * i});
  const auto opener = [&events](TestSuite::RecordEventSource*& made) {
    return [&events, &made]() -> IUnknown* {
      made = new TestSuite::RecordEventSource(events);
      return made;
    };
  };
  Kiv::CalcEventCache cache;
  TestSuite::RecordEventSource *keptSource = nullptr, *aheadSource = nullptr;
  IUnknown* kept = cache.Open(u"kept", 0, 1, 3500, 0, opener(keptSource));
  IUnknown* ahead = cache.OpenAhead(3500, opener(aheadSource));
  ASSERT_NE(kept, nullptr);
  ASSERT_NE(ahead, nullptr);
  auto* k = static_cast<IEnumEventEx*>(kept);
  auto* a = static_cast<IEnumEventEx*>(ahead);
  struct Read {
    LONG perCall, endTick;
  };
  const auto compareNext = [&](IEnumEventEx* x, IEnumEventEx* y, Read r, int step) {
    std::vector<QorEventBase> bx(static_cast<std::size_t>(r.perCall)), by(bx.size());
    LONG cx = -1, cy = -1, nx = -1, ny = -1;
    const LONG bytes = r.perCall * static_cast<LONG>(sizeof(QorEventBase));
    EXPECT_EQ(x->Next(bytes, r.endTick, bx.data(), &cx, &nx),
              y->Next(bytes, r.endTick, by.data(), &cy, &ny))
        << step;
    ASSERT_EQ(cx, cy) << step;
    EXPECT_EQ(nx, ny) << step;
    for (LONG i = 0; i < cx; ++i) EXPECT_EQ(bx[i].tick, by[i].tick) << step;
    LONG px = -1, py = -1;
    x->GetPosition(&px);
    y->GetPosition(&py);
    EXPECT_EQ(px, py) << step;
  };
  const Read reads[] = {{7, 100}, {50, 101}, {1, 102}, {300, 1203}, {256, 1203}, {3, 2500}};
  int step = 0;
  for (const Read r : reads) compareNext(a, k, r, step++);
  const LONG finds[][4] = {{0, 1200, 0, 3500},
                           {1, 2000, 0, 3500},
                           {0, 3400, 0, 3500},
                           {1, 12, 10, 3500},
                           {0, 700, 650, 702}};
  for (const auto& f : finds) {
    EXPECT_EQ(a->Find(f[0], f[1], f[2], f[3]), k->Find(f[0], f[1], f[2], f[3])) << step;
    compareNext(a, k, {4, f[3]}, step++);
  }
  IEnumEventEx *aClone = nullptr, *kClone = nullptr;
  ASSERT_EQ(a->Clone(&aClone), S_OK);
  ASSERT_EQ(k->Clone(&kClone), S_OK);
  compareNext(aClone, kClone, {1000, kRecordEndOffset}, step++);
  compareNext(a, k, {1000, kRecordEndOffset}, step++);
  compareNext(a, k, {10, kRecordEndOffset}, step++);
  for (IEnumEventEx* e : {aClone, kClone, a, k}) e->Release();

  // Released at once, its thread still going: the destructor stops and joins it.
  for (int i = 0; i < 20; ++i) {
    IUnknown* early = cache.OpenAhead(3500, opener(aheadSource));
    ASSERT_NE(early, nullptr);
    early->Release();
  }
}

}  // namespace

}  // namespace main_job_test
