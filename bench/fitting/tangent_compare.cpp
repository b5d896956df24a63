// tangent_compare.cpp — the tangent ESPVR's two solvers side by side on the segments the analysis
// reads: the fast pass (exact derivatives) and the general bounded solver (its fallback).
//
// Each recording is written as the job reads it (pvgen's text, or the bundled example), its loops
// found by the analyzer formula with the job's settings (beats from the pressure, peaks of at
// least 20 mmHg, no minimum period), and the tangent segments read by the results model as the
// job's fit reads them (the host's smoothing filter). On those segments it prints three tables:
//   comparison  each solver's line, its sum of squared residuals (the method's own measure, mmHg²,
//               at its own line), evaluations and time, and on recordings with a preload
//               reduction the slope's error against the generator's Emax;
//   stability   how far each solver's line moves when its start moves by 0.1 % either way;
//   scale       how far the job's line moves (after the unit factors) when the same recording is
//               shown in other units: its samples as recorded under a conversion of the volume
//               to litres (as a channel shown in mL reads them), of the pressure to pascals (kPa),
//               and both, read and fitted as the results model does; and, for comparison, the
//               fast pass's line on the segments written again in kPa and mL (other floats:
//               other data).
// Usage: tangent_compare [--quick] [--no-hour] [--seeds N]   (--quick: the kept cases and the
// two 10-minute recordings only; --seeds N: each generated recording made with N seeds, the
// first the table's own, the others 1000, 2000, … further on)
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/cardyx_data.h"
#include "analysis/extlib/host_derivative_filter.h"
#include "analysis/formula_texts.h"
#include "analysis/loop_event.h"
#include "analysis/settings_source.h"
#include "analysis/tangent_espvr.h"
#include "host/datadoc/data_document.h"
#include "host/formula/derivative_filter.h"
#include "host/formula/formula.h"
#include "testsuite/module_calculations.h"
#include "testsuite/pvgen/pv_generator.h"
#include "testsuite/results_hosts.h"

namespace {

struct Samples {
  double interval = 0.001;
  std::vector<float> pressure, volume;
};

// The recording's text as the job reads it: time, pressure, volume (and ECG) per line; lines
// starting with '#' and the column header skipped.
Samples ParseRecording(const std::string& text) {
  Samples s;
  std::istringstream in(text);
  std::string line;
  double t0 = NAN, t1 = NAN;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#' ||
        !(std::isdigit(static_cast<unsigned char>(line[0])) || line[0] == '-' || line[0] == '.'))
      continue;
    char* end = nullptr;
    const double t = std::strtod(line.c_str(), &end);
    const float p = std::strtof(end, &end);
    const float v = std::strtof(end, &end);
    if (std::isnan(t0)) {
      t0 = t;
    } else if (std::isnan(t1)) {
      t1 = t;
    }
    s.pressure.push_back(p);
    s.volume.push_back(v);
  }
  if (std::isfinite(t1 - t0) && t1 > t0) s.interval = t1 - t0;
  return s;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The loops of the analyzer formula over the recording, closing event included.
std::vector<Cardyx::CardyxEvent> FindLoops(const Samples& rec) {
  HostDoc::DataDocument doc(rec.interval);
  doc.AddChannel(u"Pressure", u"mmHg");
  doc.AddChannel(u"Volume", u"uL");
  const int r = doc.AddRecord();
  doc.SetSamples(r, 0, rec.pressure);
  doc.SetSamples(r, 1, rec.volume);
  Cardyx::SetupSettings setup;
  setup.minimumPeakHeight = 20;
  setup.minimumPeriod = 0;
  const Qor::String text = Cardyx::BuildAnalyzerFormulaWithVolume(
      setup, Cardyx::TauSettings{0}, Cardyx::kNoPosition, Cardyx::kNoPosition);
  auto formula = HostFormula::Formula::Parse(text.View(), TestSuite::ModuleCalculations());
  HostFormula::EvalContext ctx;
  ctx.document = &doc;
  IUnknown* u = nullptr;
  formula->Open(ctx, &u);
  IEnumEventEx* e = nullptr;
  u->QueryInterface(IID_IEnumEventEx, reinterpret_cast<void**>(&e));
  u->Release();
  std::vector<Cardyx::CardyxEvent> loops, buf(64);
  LONG end = 100000;
  for (;;) {
    LONG n = 0, next = 0;
    const HRESULT hr = e->Next(static_cast<LONG>(buf.size() * sizeof(Cardyx::CardyxEvent)), end,
                               buf.data(), &n, &next);
    loops.insert(loops.end(), buf.begin(), buf.begin() + n);
    if (hr != S_OK) break;
    if (n == 0 && next >= end)
      end = end > kRecordEndOffset - 100000 ? kRecordEndOffset : end + 100000;
  }
  e->Release();
  return loops;
}

// The in-memory host of the results model's tests, with sample readers that borrow the
// recording's channels instead of copying them for every reader (an hour is 7.2 million samples).
// The base value of one stored unit of each channel (a channel shown in kPa reads pascals, one
// shown in mL litres).
struct Units {
  double pressure = 1, volume = 1;
};

class BorrowingHost final : public Cardyx::ResultsHost {
 public:
  explicit BorrowingHost(const Samples& rec, Units units = {}) : rec_(rec), units_(units) {
    fake.makeFilter = [] {
      return ExtLib::HostDerivativeFilter::FromClass(HostFormula::DerivativeFilterClass())();
    };
  }
  std::int32_t RegisterCalcType(const std::u16string& name) override {
    return fake.RegisterCalcType(name);
  }
  void SetCalcTypeProperties(std::int32_t id, std::int32_t value,
                             const std::u16string& text) override {
    fake.SetCalcTypeProperties(id, value, text);
  }
  void UnregisterCalcType(std::int32_t id) override { fake.UnregisterCalcType(id); }
  bool InstallCalculationText(Cardyx::CalcType type, const std::u16string& formula) override {
    return fake.InstallCalculationText(type, formula);
  }
  void RemoveCalculation(Cardyx::CalcType type) override { fake.RemoveCalculation(type); }
  bool HasAnalysedChannelMark(std::int32_t channel, Cardyx::CalcType type) override {
    return fake.HasAnalysedChannelMark(channel, type);
  }
  void RemoveAnalysedChannelMark(std::int32_t channel) override {
    fake.RemoveAnalysedChannelMark(channel);
  }
  void SetAnalysedChannelMark(std::int32_t channel, Cardyx::CalcType type) override {
    fake.SetAnalysedChannelMark(channel, type);
  }
  IEnumEventEx* OpenEvents(Cardyx::CalcType type, std::int32_t record,
                           std::int32_t startTick) override {
    return fake.OpenEvents(type, record, startTick);
  }
  IEnumFloatEx* OpenSamples(std::int32_t channel, std::int32_t record,
                            std::int32_t start) override {
    if (record != 0 || (channel != 0 && channel != 1)) return nullptr;
    auto* source =
        TestSuite::VectorFloatSource::Borrowing(channel == 0 ? rec_.pressure : rec_.volume);
    LONG skipped = 0;
    source->Skip(start, &skipped);
    return source;
  }
  double SampleInterval(std::int32_t) override { return rec_.interval; }
  bool IsSampling() override { return false; }
  std::optional<Cardyx::UnitsConversion> GetChannelUnitsConversion(std::int32_t) override {
    return std::nullopt;
  }
  Cardyx::UnitsConversion StoredToBase(std::int32_t channel) override {
    return {channel == 0 ? units_.pressure : units_.volume, 0.0};
  }
  void SetSettingsModified() override {}
  std::shared_ptr<ExtLib::DerivativeFilter> CreateDerivativeFilter() override {
    return fake.CreateDerivativeFilter();
  }

  TestSuite::FakeResultsHost fake;

 private:
  const Samples& rec_;
  Units units_;
};

// The tangent segments and start the results model reads from those loops, with the channels
// shown in `units` (the loops' values then in their base units, each a float as the analysis of
// the converted samples gives it).
bool ReadSegments(const Samples& rec, const std::vector<Cardyx::CardyxEvent>& loops,
                  Cardyx::TangentSegments& out, Units units = {}) {
  BorrowingHost host(rec, units);
  Cardyx::SettingsSource settings;
  Cardyx::CardyxData data(&host, &settings);
  settings.SetInt(Cardyx::kModelSetup, Cardyx::kSettingPressureChannel, 0);
  settings.SetInt(Cardyx::kModelSetup, Cardyx::kSettingVolumeChannel, 1);
  data.RegisterInternalChannels();
  const std::int32_t type = host.fake.types.at(u"cardyx");
  for (Cardyx::CardyxEvent e : loops) {
    // The values the segments' reading compares against.
    const auto to = [](double& x, double factor) { x = static_cast<float>(x * factor); };
    for (double* p : {&e.pmax, &e.pmin, &e.ped}) to(*p, units.pressure);
    for (double* v : {&e.vmax, &e.vmin, &e.ved}) to(*v, units.volume);
    host.fake.AddEvent(type, 0, e);
  }
  data.BeginAnalysis();
  if (data.StartLoopEventReader(data.First().LoopType(), 0, 0)) data.ReadNewLoopEvents(0x7FFFFFFF);
  data.ReleaseLoopEventReader();
  return Cardyx::ReadTangentSegments(host, data.First(), 0, 1, rec.interval, out);
}

struct Case {
  std::string name;
  std::string text;   // the recording's text
  double emax = NAN;  // the generator's, where the recording has a preload reduction
};

Case Generated(const std::string& name, double seconds, double rate, double bpm, double emax,
               double noise, std::uint32_t seed, bool steady, bool ecg = true) {
  Cardyx::PvGen::Parameters p;
  p.durationS = seconds;
  p.sampleRateHz = rate;
  p.heartRateBpm = bpm;
  p.emax = emax;
  p.pressureNoise = p.volumeNoise = noise;
  p.seed = seed;
  p.ecgColumn = ecg;
  if (steady) p.pvEnd = p.pvStart;
  return {name, Cardyx::PvGen::FormatRecording(p, Cardyx::PvGen::Generate(p)), steady ? NAN : emax};
}

struct Fit {
  bool ok = false;
  double line[2] = {NAN, NAN};
  double sumOfSquares = NAN;
  int evaluations = 0;
  double seconds = 0;
};

double SumOfSquares(const std::vector<Cardyx::TangentSegment>& segments, const double line[2]) {
  double sum = 0;
  for (const Cardyx::TangentSegment& s : segments) {
    const double r = Cardyx::TouchSegment(s, line[0], line[1]).exactResidual;
    sum += r * r;
  }
  return sum;
}

Fit Run(const std::vector<Cardyx::TangentSegment>& segments, const double start[2],
        Cardyx::TangentSolver solver) {
  Fit f;
  const auto begin = std::chrono::steady_clock::now();
  f.ok = Cardyx::FitCommonTangentLine(segments, start, f.line, nullptr, &f.evaluations,
                                      Cardyx::kTangentFitIterations, 1, solver);
  f.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  if (f.ok) f.sumOfSquares = SumOfSquares(segments, f.line);
  return f;
}

double Relative(double a, double b) { return std::abs(a - b) / std::abs(b); }

// The largest relative move of slope and intercept over the starts moved by ±0.1 %.
void StartMoves(const std::vector<Cardyx::TangentSegment>& segments, const double start[2],
                Cardyx::TangentSolver solver, const Fit& at, double moves[2]) {
  moves[0] = moves[1] = 0;
  if (!at.ok) {
    moves[0] = moves[1] = NAN;
    return;
  }
  for (const double factor : {1.001, 0.999}) {
    const double moved[2] = {start[0] * factor, start[1] * factor};
    const Fit f = Run(segments, moved, solver);
    if (!f.ok) {
      moves[0] = moves[1] = INFINITY;
      return;
    }
    moves[0] = std::max(moves[0], Relative(f.line[0], at.line[0]));
    moves[1] = std::max(moves[1], Relative(f.line[1], at.line[1]));
  }
}

// The job's line (read and fitted as the results model does) of the recording shown in other
// units, brought back, against its line as recorded: the relative moves.
void ShownMoves(const Samples& rec, const std::vector<Cardyx::CardyxEvent>& loops,
                const double at[2], bool atOk, Units units, double moves[2]) {
  moves[0] = moves[1] = NAN;
  Cardyx::TangentSegments read;
  if (!atOk || !ReadSegments(rec, loops, read, units)) return;
  Cardyx::TangentEspvrCache cache;
  double intercept, slope, r2;
  if (!Cardyx::FitTangentSegments(std::move(read), cache, intercept, slope, r2)) return;
  moves[0] = Relative(slope * units.volume / units.pressure, at[0]);
  moves[1] = Relative(intercept / units.pressure, at[1]);
}

// The fast pass on the same segments written again in other units (each sample rounded again: other
// data), its line brought back: the relative moves.
void UnitMoves(const std::vector<Cardyx::TangentSegment>& segments, const double start[2],
               const Fit& at, double pressureUnit, double volumeUnit, double moves[2]) {
  std::vector<Cardyx::TangentSegment> other = segments;
  for (Cardyx::TangentSegment& s : other) {
    for (float& p : s.pressures) p = static_cast<float>(p * pressureUnit);
    for (float& v : s.volumes) v = static_cast<float>(v * volumeUnit);
  }
  const double otherStart[2] = {start[0] * pressureUnit / volumeUnit, start[1] * pressureUnit};
  const Fit f = Run(other, otherStart, Cardyx::TangentSolver::kFast);
  if (!at.ok || !f.ok) {
    moves[0] = moves[1] = NAN;
    return;
  }
  moves[0] = Relative(f.line[0] * volumeUnit / pressureUnit, at.line[0]);
  moves[1] = Relative(f.line[1] / pressureUnit, at.line[1]);
}

double Median(std::vector<double> x) {
  if (x.empty()) return NAN;
  std::sort(x.begin(), x.end());
  const std::size_t n = x.size();
  return n % 2 ? x[n / 2] : (x[n / 2 - 1] + x[n / 2]) / 2;
}
double Percentile90(std::vector<double> x) {
  if (x.empty()) return NAN;
  std::sort(x.begin(), x.end());
  return x[static_cast<std::size_t>(std::ceil(0.9 * static_cast<double>(x.size()))) - 1];
}

}  // namespace

int main(int argc, char** argv) {
  bool quick = false, hour = true;
  int seeds = 1;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--quick") == 0) {
      quick = true;
    } else if (std::strcmp(argv[i], "--no-hour") == 0) {
      hour = false;
    } else if (std::strcmp(argv[i], "--seeds") == 0 && i + 1 < argc && std::atoi(argv[i + 1]) > 0) {
      seeds = std::atoi(argv[++i]);
    } else {
      std::fprintf(stderr, "usage: tangent_compare [--quick] [--no-hour] [--seeds N]\n");
      return std::strcmp(argv[i], "--help") == 0 ? 0 : 2;
    }
  }
  std::vector<Case> cases;
  cases.push_back({"bundled", ReadFile(EXAMPLES_DIR "/mouse_lv_preload_reduction.txt"), 6.0});
  // The main job's kept cases (g5's beats come from the pressure here, the job's from the ECG).
  cases.push_back(Generated("g1", 17, 1000, 570, 6, 0.15, 11, false));
  cases.push_back(Generated("g2", 16, 2000, 500, 4, 0.3, 22, false));
  cases.push_back(Generated("g3", 17, 4000, 300, 6, 0, 33, false));
  cases.push_back(Generated("g4", 16, 1000, 600, 8, 1, 44, false));
  cases.push_back(Generated("g5*", 18, 2000, 450, 5, 0.5, 55, false));
  cases.push_back(Generated("10 min preload", 600, 2000, 570, 6, 0.15, 12345, false));
  cases.push_back(Generated("10 min steady", 600, 2000, 570, 6, 0.15, 12345, true));
  for (int round = 0; round < seeds && !quick; ++round) {
    std::uint32_t seed = 100 + 1000 * static_cast<std::uint32_t>(round);
    const std::string tag = round == 0 ? "" : " s" + std::to_string(seed);
    for (const double emax : {3.0, 6.0, 10.0}) {
      for (const double rate : {1000.0, 4000.0}) {
        for (const double bpm : {300.0, 570.0}) {
          for (const double noise : {0.0, 0.3, 1.0}) {
            char name[80];
            std::snprintf(name, sizeof name, "pr E%g %gHz %gbpm n%g", emax, rate, bpm, noise);
            cases.push_back(Generated(name + tag, 17, rate, bpm, emax, noise, ++seed, false));
          }
        }
      }
    }
    for (const double emax : {3.0, 6.0, 10.0}) {
      for (const auto& [rate, bpm] : {std::pair{1000.0, 570.0}, std::pair{2000.0, 450.0}}) {
        for (const double noise : {0.0, 1.0}) {
          char name[80];
          std::snprintf(name, sizeof name, "ss E%g %gHz %gbpm n%g", emax, rate, bpm, noise);
          cases.push_back(Generated(name + tag, 17, rate, bpm, emax, noise, ++seed, true));
        }
      }
    }
  }
  if (hour) {
    Case h = Generated("hour", 3600, 2000, 500, 6, 0.15, 12345, false, false);
    h.emax = 6.0;
    cases.push_back(std::move(h));
  }

  constexpr double kKpaPerMmHg = 0.133322387415;
  std::vector<double> ssFast, ssGeneral, ratio, errFast, errGeneral;
  std::string comparison, stability, scale;
  char row[512];
  for (Case& c : cases) {
    const Samples rec = ParseRecording(c.text);
    c.text.clear();
    const std::vector<Cardyx::CardyxEvent> loops = FindLoops(rec);
    Cardyx::TangentSegments read;
    if (!ReadSegments(rec, loops, read)) {
      std::fprintf(stderr, "%s: no segments\n", c.name.c_str());
      continue;
    }
    std::fprintf(stderr, "%s: %zu segments\n", c.name.c_str(), read.segments.size());
    const std::vector<Cardyx::TangentSegment>& segments = read.segments;
    const Fit general = Run(segments, read.start, Cardyx::TangentSolver::kGeneral);
    const Fit fast = Run(segments, read.start, Cardyx::TangentSolver::kFast);
    const Fit fit = Run(segments, read.start, Cardyx::TangentSolver::kFastFirst);
    const auto lineText = [](const Fit& f, char* out, std::size_t size) {
      if (!f.ok) {
        std::snprintf(out, size, "%-10s %-11s %-11s %5d %7.1f", "no line", "", "", f.evaluations,
                      f.seconds * 1e3);
      } else {
        std::snprintf(out, size, "%-10.6g %-11.6g %-11.4e %5d %7.1f", f.line[0], f.line[1],
                      f.sumOfSquares, f.evaluations, f.seconds * 1e3);
      }
    };
    char g[160], fa[160];
    lineText(general, g, sizeof g);
    lineText(fast, fa, sizeof fa);
    std::string errors;
    if (std::isfinite(c.emax) && general.ok && fast.ok) {
      const double eg = Relative(general.line[0], c.emax), ef = Relative(fast.line[0], c.emax);
      errGeneral.push_back(eg);
      errFast.push_back(ef);
      char e[64];
      std::snprintf(e, sizeof e, " %8.2e %8.2e", eg, ef);
      errors = e;
    }
    if (general.ok && fast.ok) {
      ssGeneral.push_back(general.sumOfSquares);
      ssFast.push_back(fast.sumOfSquares);
      ratio.push_back(fast.sumOfSquares / general.sumOfSquares);
    }
    std::snprintf(row, sizeof row, "%-26s %6zu | %s | %s |%s%s\n", c.name.c_str(), segments.size(),
                  g, fa, errors.c_str(), fit.ok && !fast.ok ? "  (fit: the general solver)" : "");
    comparison += row;

    double mg[2], mf[2];
    StartMoves(segments, read.start, Cardyx::TangentSolver::kGeneral, general, mg);
    StartMoves(segments, read.start, Cardyx::TangentSolver::kFast, fast, mf);
    std::snprintf(row, sizeof row, "%-26s | %9.2e %9.2e | %9.2e %9.2e\n", c.name.c_str(), mg[0],
                  mg[1], mf[0], mf[1]);
    stability += row;

    // The job's own line as recorded, then shown in litres, pascals and both.
    Cardyx::TangentSegments copy = read;
    Cardyx::TangentEspvrCache cache;
    double job[2], r2;
    const bool jobOk = Cardyx::FitTangentSegments(std::move(copy), cache, job[1], job[0], r2);
    double ml[2], kpa[2], both[2], again[2];
    ShownMoves(rec, loops, job, jobOk, {1.0, 1e-6}, ml);
    ShownMoves(rec, loops, job, jobOk, {1e3 * kKpaPerMmHg, 1.0}, kpa);
    ShownMoves(rec, loops, job, jobOk, {1e3 * kKpaPerMmHg, 1e-6}, both);
    UnitMoves(segments, read.start, fast, kKpaPerMmHg, 1e-3, again);
    std::snprintf(row, sizeof row, "%-26s | %9.2e %9.2e | %9.2e %9.2e | %9.2e %9.2e | %9.2e %9.2e\n",
                  c.name.c_str(), ml[0], ml[1], kpa[0], kpa[1], both[0], both[1], again[0],
                  again[1]);
    scale += row;
  }

  std::printf(
      "Comparison: each solver's line (slope mmHg/uL, intercept mmHg), its sum of squared\n"
      "residuals at that line (mmHg^2), evaluations and ms; slope error against Emax\n\n");
  std::printf("%-26s %6s | %-10s %-11s %-11s %5s %7s | %-10s %-11s %-11s %5s %7s | %8s %8s\n",
              "case", "loops", "general", "", "SS", "evals", "ms", "fast", "", "SS", "evals", "ms",
              "err gen", "err fast");
  std::fputs(comparison.c_str(), stdout);
  std::printf(
      "\nmedian SS: general %.4e, fast %.4e; median fast/general %.4f; fast lower or "
      "equal on %zu of %zu\n",
      Median(ssGeneral), Median(ssFast), Median(ratio),
      static_cast<std::size_t>(
          std::count_if(ratio.begin(), ratio.end(), [](double r) { return r <= 1.0; })),
      ratio.size());
  std::printf(
      "slope error against Emax (%zu preload-reduction cases): median general %.3e, fast "
      "%.3e; 90th percentile general %.3e, fast %.3e\n",
      errFast.size(), Median(errGeneral), Median(errFast), Percentile90(errGeneral),
      Percentile90(errFast));
  std::printf(
      "\nStability: largest relative move of slope and intercept when the start moves by "
      "0.1 %% either way\n\n%-26s | %-19s | %-19s\n",
      "case", "general slope, int.", "fast slope, int.");
  std::fputs(stability.c_str(), stdout);
  std::printf(
      "\nScale: the job's line of the recording shown in mL (read in L), kPa (read in Pa) and "
      "both, against its line in mmHg and uL; and the fast pass's line on the segments written "
      "again in kPa and mL (relative)\n\n%-26s | %-19s | %-19s | %-19s | %-19s\n",
      "case", "mL slope, int.", "kPa slope, int.", "kPa and mL", "written again");
  std::fputs(scale.c_str(), stdout);
  return 0;
}
