// Every iterative fit of the analysis gives the same result in any unit: generated recordings with
// noise, their pressure and volume columns multiplied by factors from 1e-12 to 1e12 (133322.368,
// millimetres of mercury in millipascals, among them), analysed by `vireonix analyze` with each
// Tau model and the sinusoidal end-systole, against the same recording as generated. Compared
// after the unit factors: Tau of each loop (Weiss, Glantz, logistic; within 1e-4), Piso and the
// single-beat ESPVR of each loop (the sine fit; 1e-6), the quadratic ESPVR and the exponential
// EDPVR (1e-6) and the tangent ESPVR.
//
// A factor that is not a power of two rounds the samples themselves: each scaled sample is the
// float nearest to the factor times the generated one, up to half a float step away. The fits
// above move far less than their tolerance with that; the tangent line does not: it touches every
// loop at a sample chosen by a slope between neighbours, so a float step in the samples moves it
// by up to 4e-5 of its size (the bundled recording with its volumes moved by one step), and by
// 1e-3 where a touching point changes sample (a recording at 300 beats/min with its pressures
// x 1e12, where x 1e9 and x 1e15 move it by 1e-6): at those factors it is held to 1e-4 on
// recordings without such a change. Factors that are powers of two (2^-40, 2^40) scale the
// samples without rounding: there every fit, the tangent included, must agree within 1e-6.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "host/tests/result_files.h"
#include "host/tests/vireonix_process.h"
#include "testsuite/pvgen/pv_generator.h"

// The file's own namespace: its helpers stay out of the other test files of its unity batch.
namespace fit_scale_test {

namespace {

namespace fs = std::filesystem;
namespace PvGen = Cardyx::PvGen;

// A generated recording: a preload reduction with noise of 1 mmHg and 1 µL.
struct Generated {
  const char* name;
  PvGen::Recording recording;
};

PvGen::Recording Generate(double heartRate, double emax) {
  PvGen::Parameters p;
  p.durationS = 12.0;
  p.occlusionStartS = 3.0;
  p.occlusionEndS = 10.0;
  p.heartRateBpm = heartRate;
  p.emax = emax;
  p.pressureNoise = p.volumeNoise = 1.0;
  return PvGen::Generate(p);
}

// The recording's text with its pressures times `pf` and its volumes times `vf`, each scaled
// sample written with nine significant digits (the float nearest the scaled value reads back).
std::string Text(const PvGen::Recording& r, double pf, double vf) {
  std::string text = "Time [s]\tPressure [mmHg]\tVolume [uL]\tECG [mV]\n";
  char line[160];
  for (std::size_t i = 0; i < r.pressure.size(); ++i) {
    const float p = static_cast<float>(r.pressure[i] * pf);
    const float v = static_cast<float>(r.volume[i] * vf);
    std::snprintf(line, sizeof line, "%.9g\t%.9g\t%.9g\t%.9g\n",
                  static_cast<double>(i) * r.sampleIntervalS, static_cast<double>(p),
                  static_cast<double>(v), static_cast<double>(r.ecg[i]));
    text += line;
  }
  return text;
}

struct Results {
  ResultFiles::LoopTable loops;
  std::map<std::string, double> relations;
};

class FitScale : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("vireonix-fit-scale-" + std::to_string(::getpid()));
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }

  // The analysis of `text` with Tau model `tau` and the sinusoidal end-systole.
  Results Analyse(const std::string& text, int tau) {
    const fs::path file = folder_ / "scaled.txt";
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
    const fs::path out = folder_ / "out";
    const HostTests::VireonixResult run = HostTests::RunVireonix(
        "analyze '" + file.string() + "' --edp ecg --es-mode 1 --tau " + std::to_string(tau) +
            " --out '" + out.string() + "'",
        folder_);
    EXPECT_EQ(run.code, 0) << run.err;
    Results r;
    r.loops = ResultFiles::ReadLoopTable(out / "loops.tsv");
    r.relations = ResultFiles::ReadRelations(out / "relations.txt");
    return r;
  }

  fs::path folder_;
};

// |got − want| within `tolerance` of `size`, both missing alike.
void ExpectWithin(double got, double want, double size, double tolerance, const std::string& what) {
  if (std::isnan(want) || std::isnan(got)) {
    EXPECT_EQ(std::isnan(got), std::isnan(want)) << what << ": " << got << " for " << want;
    return;
  }
  EXPECT_LE(std::abs(got - want), tolerance * std::abs(size))
      << what << ": " << got << " for " << want << " (off by "
      << std::abs(got - want) / std::abs(size) << " of its size)";
}

TEST_F(FitScale, EveryFitGivesTheSameResultInAnyUnit) {
  const std::vector<Generated> recordings = {{"mouse", Generate(570.0, 6.0)},
                                             {"slower heart", Generate(400.0, 4.0)}};
  struct Factors {
    double pressure, volume;
    bool exact;  // powers of two: the samples scale without rounding
  };
  std::vector<Factors> rows;
  for (const double f : {1e-12, 1e-3, 133322.368, 1e6, 1e12}) {
    rows.push_back({f, f, false});
    rows.push_back({f, 1.0 / f, false});
  }
  rows.push_back({0x1p-40, 0x1p40, true});
  rows.push_back({0x1p40, 0x1p-40, true});
  const char* const tauNames[] = {"Weiss", "Glantz", "logistic"};

  for (const Generated& g : recordings) {
    for (int tau = 0; tau < 3; ++tau) {
      const Results base = Analyse(Text(g.recording, 1.0, 1.0), tau);
      const std::size_t loops = base.loops.rows.size();
      ASSERT_GT(loops, 30u) << g.name;
      // Every loop has its Tau and its Piso as generated: a fit that fails in some unit shows.
      std::size_t taus = 0;
      for (std::size_t i = 0; i < loops; ++i) taus += std::isfinite(base.loops.At(i, "Tau"));
      EXPECT_GT(taus, loops * 9 / 10) << g.name << ", " << tauNames[tau];
      for (const char* key : {"ESPVR quadratic c0", "ESPVR quadratic c1", "ESPVR quadratic c2",
                              "ESPVR tangent slope", "ESPVR tangent intercept",
                              "EDPVR exponential A", "EDPVR exponential k"}) {
        ASSERT_TRUE(base.relations.count(key)) << g.name << ": " << key;
      }
      // The volumes' size, for the coefficients whose terms it multiplies.
      double vmax = 0;
      for (std::size_t i = 0; i < loops; ++i) vmax = std::max(vmax, base.loops.At(i, "Vmax"));

      for (const Factors& f : rows) {
        const std::string row = std::string(g.name) + ", " + tauNames[tau] + ", pressure x " +
                                std::to_string(f.pressure) + ", volume x " +
                                std::to_string(f.volume);
        SCOPED_TRACE(row);
        const Results scaled = Analyse(Text(g.recording, f.pressure, f.volume), tau);
        ASSERT_EQ(scaled.loops.rows.size(), loops);
        const double fitTolerance = 1e-6;
        const double tauTolerance = f.exact ? 1e-6 : 1e-4;
        const double pf = f.pressure, vf = f.volume;
        for (std::size_t i = 0; i < loops; ++i) {
          const std::string loop = " of loop " + std::to_string(i + 1);
          ExpectWithin(scaled.loops.At(i, "Tau"), base.loops.At(i, "Tau"),
                       base.loops.At(i, "Tau"), tauTolerance, "Tau" + loop);
          const double piso = base.loops.At(i, "Piso");
          ExpectWithin(scaled.loops.At(i, "Piso") / pf, piso, piso, fitTolerance, "Piso" + loop);
          const double ees = base.loops.At(i, "ESPVR");
          ExpectWithin(scaled.loops.At(i, "ESPVR") * vf / pf, ees, ees, fitTolerance,
                       "single-beat ESPVR" + loop);
        }
        const auto rel = [&](const Results& r, const std::string& key) {
          const auto it = r.relations.find(key);
          return it == r.relations.end() ? NAN : it->second;
        };
        // The quadratic's coefficients against the size of its terms over the volumes.
        const double c0 = rel(base, "ESPVR quadratic c0"), c1 = rel(base, "ESPVR quadratic c1"),
                     c2 = rel(base, "ESPVR quadratic c2");
        const double curve = std::abs(c0) + std::abs(c1) * vmax + std::abs(c2) * vmax * vmax;
        ExpectWithin(rel(scaled, "ESPVR quadratic c0") / pf, c0, curve, fitTolerance, "c0");
        ExpectWithin(rel(scaled, "ESPVR quadratic c1") * vf / pf * vmax, c1 * vmax, curve,
                     fitTolerance, "c1");
        ExpectWithin(rel(scaled, "ESPVR quadratic c2") * vf * vf / pf * vmax * vmax,
                     c2 * vmax * vmax, curve, fitTolerance, "c2");
        const double a = rel(base, "EDPVR exponential A"), k = rel(base, "EDPVR exponential k");
        ExpectWithin(rel(scaled, "EDPVR exponential A") / pf, a, a, fitTolerance, "EDPVR A");
        ExpectWithin(rel(scaled, "EDPVR exponential k") * vf, k, k, fitTolerance, "EDPVR k");
        const double tangentTolerance = f.exact ? fitTolerance : 1e-4;
        const double slope = rel(base, "ESPVR tangent slope"),
                     intercept = rel(base, "ESPVR tangent intercept");
        const double line = std::abs(intercept) + std::abs(slope) * vmax;
        ExpectWithin(rel(scaled, "ESPVR tangent slope") * vf / pf * vmax, slope * vmax, line,
                     tangentTolerance, "tangent slope");
        ExpectWithin(rel(scaled, "ESPVR tangent intercept") / pf, intercept, line,
                     tangentTolerance, "tangent intercept");
      }
    }
  }
}

}  // namespace

}  // namespace fit_scale_test
