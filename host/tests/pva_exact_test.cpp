// PVA, PE and CE of `vireonix analyze` against a recomputation of this file's own from the
// recording's samples and the relations relations.txt prints (every number there reads back as
// the relation's own double): each loop's area from end-diastole along its samples to its
// end-systolic point (the sample of largest P/V, the table's Ves and Pes), straight to the
// ESPVR–EDPVR intersection and back along the exponential EDPVR. The loop table's Ves, Pes, Ved
// and Ped are samples, floats in nine digits, read back as those floats. Run on a simulated
// occlusion as generated, with its volumes moved by an offset, and with its pressures and volumes
// scaled by powers of two and by decimal factors (the units of pascals and millilitres, among
// others).
// Relations rounded to six or nine digits on their way to the area move PE by far more than
// the tolerance here; a power-of-two scale, which scales every sample exactly, scales PVA
// exactly.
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

namespace pva_exact_test {

namespace {

namespace fs = std::filesystem;
namespace PvGen = Cardyx::PvGen;

struct Transform {
  const char* name;
  double volumeOffset;  // added to every volume (µL), before the scales
  double pressureScale, volumeScale;
  bool exactScale;  // the same loops, their samples scaled by powers of two without rounding
};

const Transform kTransforms[] = {
    {"AsGenerated", 0, 1, 1, true},
    {"Volumes200Higher", 200, 1, 1, false},
    {"Volumes37Point5Higher", 37.5, 1, 1, false},
    // Far from zero a volume's nine printed digits differ from the float by up to 1e-5 µL, which
    // the area's cancellation would make visible in PVA's ninth digit: read as the float, exact.
    {"Volumes1000Higher", 1000, 1, 1, false},
    {"VolumesTimesTwoToTheTenth", 0, 1, 0x1p10, true},
    {"VolumesTimesTwoToTheMinus30th", 0, 1, 0x1p-30, true},
    // A pressure scale also moves the detector's smallest peak height (20 in the channel's unit)
    // against the loops: another set of loops, compared with the recomputation alone.
    {"PressuresTimesEightVolumesOverSixteen", 0, 0x1p3, 0x1p-4, false},
    {"PascalsAndMillilitres", 0, 133.322368, 1e-3, false},
    {"MegaAndNano", 0, 1e6, 1e-9, false},
};

// The samples as the host keeps them: floats.
struct Samples {
  std::vector<float> pressure, volume;
};

// The recording's text, each sample its transform's float written with nine significant digits
// (the float reads back); the samples kept as written.
std::string Text(const PvGen::Recording& r, const Transform& t, Samples& kept) {
  std::string text = "Time [s]\tPressure [mmHg]\tVolume [uL]\n";
  char line[160];
  for (std::size_t i = 0; i < r.pressure.size(); ++i) {
    const float p = static_cast<float>(static_cast<double>(r.pressure[i]) * t.pressureScale);
    const float v = static_cast<float>((static_cast<double>(r.volume[i]) + t.volumeOffset) *
                                       t.volumeScale);
    kept.pressure.push_back(p);
    kept.volume.push_back(v);
    std::snprintf(line, sizeof line, "%.9g\t%.9g\t%.9g\n", static_cast<double>(i) * r.sampleIntervalS,
                  static_cast<double>(p), static_cast<double>(v));
    text += line;
  }
  return text;
}

// The relations the area is closed with.
struct Relations {
  double vi, pi, a, k;
};

// One loop's PVA: the polygon from its first sample along the samples to the end-systolic sample
// `es`, then to (ves, pes), to the intersection and back to the first sample (shoelace sum,
// anticlockwise positive), plus the area between the chord from the intersection to end-diastole
// (ved, ped) and the exponential EDPVR below it.
double LoopPva(const Samples& s, long first, long es, double ves, double pes, double ved,
               double ped, const Relations& r) {
  const double v0 = s.volume[static_cast<std::size_t>(first)];
  const double p0 = s.pressure[static_cast<std::size_t>(first)];
  std::vector<std::pair<double, double>> corners = {{0, 0}};
  for (long j = first + 1; j <= es; ++j)
    corners.emplace_back(s.volume[static_cast<std::size_t>(j)] - v0,
                         s.pressure[static_cast<std::size_t>(j)] - p0);
  corners.emplace_back(ves - v0, pes - p0);
  corners.emplace_back(r.vi - v0, r.pi - p0);
  double twice = 0;
  for (std::size_t i = 0; i < corners.size(); ++i) {
    const auto& [x0, y0] = corners[i];
    const auto& [x1, y1] = corners[(i + 1) % corners.size()];
    twice += x0 * y1 - x1 * y0;
  }
  // The area under the chord: a trapezoid over the volume axis when both ends lie above it.
  const double width = std::abs(ved - r.vi);
  double chord = 0.5 * std::abs(ped - r.pi) * width;
  if (r.pi > 0 && ped > 0) chord += std::min(r.pi, ped) * width;
  // The integral of A·exp(kV) from the intersection to end-diastole.
  const double underCurve = r.a / r.k * (std::exp(r.k * ved) - std::exp(r.k * r.vi));
  return 0.5 * twice + chord - underCurve;
}

// The size of the terms a loop's PVA is the difference of, for the tolerance.
double TermSize(double pva, double ved, double ped, const Relations& r) {
  return std::abs(pva) + std::abs(ped - r.pi) * std::abs(ved - r.vi) +
         std::abs(r.a / r.k) * (std::exp(r.k * ved) + std::exp(r.k * r.vi));
}

// `value` rounded to `digits` significant digits.
double Rounded(double value, int digits) {
  char text[40];
  std::snprintf(text, sizeof text, "%.*g", digits, value);
  return std::stod(text);
}

struct Analysed {
  ResultFiles::LoopTable loops;
  std::map<std::string, double> relations;
};

class PvaExact : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("vireonix-pva-exact-" + std::to_string(::getpid()));
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }

  Analysed Analyse(const std::string& name, const std::string& text) {
    const fs::path file = folder_ / (name + ".txt"), out = folder_ / name;
    std::ofstream(file, std::ios::binary) << text;
    const HostTests::VireonixResult run = HostTests::RunVireonix(
        "analyze '" + file.string() + "' --out '" + out.string() + "'", folder_);
    EXPECT_EQ(run.code, 0) << run.err;
    return {ResultFiles::ReadLoopTable(out / "loops.tsv"),
            ResultFiles::ReadRelations(out / "relations.txt")};
  }

  fs::path folder_;
};

TEST_F(PvaExact, EveryLoopsAreaIsClosedWithTheRelationsAsPrintedInEveryUnit) {
  PvGen::Parameters params;
  params.ecgColumn = false;
  const PvGen::Recording recording = PvGen::Generate(params);
  // PVA by the loop's first sample.
  std::map<long, double> basePva;
  for (const Transform& t : kTransforms) {
    SCOPED_TRACE(t.name);
    Samples samples;
    const Analysed a = Analyse(t.name, Text(recording, t, samples));
    ASSERT_GT(a.loops.rows.size(), 150u);
    const auto relation = [&a](const std::string& key) {
      const auto it = a.relations.find(key);
      EXPECT_NE(it, a.relations.end()) << key;
      return it == a.relations.end() ? NAN : it->second;
    };
    const Relations exact{relation("ESPVR-EDPVR intersection V"),
                          relation("ESPVR-EDPVR intersection P"), relation("EDPVR exponential A"),
                          relation("EDPVR exponential k")};
    ASSERT_TRUE(std::isfinite(exact.vi + exact.pi + exact.a + exact.k));
    const auto roundedTo = [&exact](int digits) {
      return Relations{Rounded(exact.vi, digits), Rounded(exact.pi, digits),
                       Rounded(exact.a, digits), Rounded(exact.k, digits)};
    };
    const Relations six = roundedTo(6), nine = roundedTo(9);
    int compared = 0, movedBySix = 0, movedByNine = 0;
    std::map<long, double> pvas;
    for (std::size_t row = 0; row < a.loops.rows.size(); ++row) {
      const double pva = a.loops.At(row, "PVA");
      const long first = static_cast<long>(a.loops.At(row, "First sample (from 0)"));
      pvas[first] = pva;
      if (a.loops.At(row, "Status (0 included, 1 excluded)") != 0) continue;
      const long end = first + std::lround(60.0 / a.loops.At(row, "HR") / recording.sampleIntervalS);
      ASSERT_LE(end, static_cast<long>(samples.volume.size()));
      // End-systole: the loop's sample of largest P/V, the table's Ves and Pes (nine digits of a
      // float: the float itself).
      const float ves = static_cast<float>(a.loops.At(row, "Ves"));
      const float pes = static_cast<float>(a.loops.At(row, "Pes"));
      long es = -1;
      for (long j = first; j < end; ++j)
        if (samples.volume[static_cast<std::size_t>(j)] == ves &&
            samples.pressure[static_cast<std::size_t>(j)] == pes)
          es = j;
      ASSERT_GE(es, first) << "loop " << row + 1;
      // End-diastole: the loop's first sample, a float too.
      const double ved = static_cast<float>(a.loops.At(row, "Ved"));
      const double ped = static_cast<float>(a.loops.At(row, "Ped"));
      ASSERT_EQ(ved, samples.volume[static_cast<std::size_t>(first)]) << "loop " << row + 1;
      ASSERT_EQ(ped, samples.pressure[static_cast<std::size_t>(first)]) << "loop " << row + 1;
      const double want = LoopPva(samples, first, es, ves, pes, ved, ped, exact);
      const double size = TermSize(want, ved, ped, exact);
      // Nine printed digits of PVA, PE and CE; the sums in another order.
      const double tolerance = 5e-9 * std::abs(want) + 1e-11 * size;
      EXPECT_NEAR(pva, want, tolerance) << "loop " << row + 1;
      const double sw = a.loops.At(row, "SW");
      EXPECT_NEAR(a.loops.At(row, "PE"), want - sw,
                  5e-9 * std::abs(want - sw) + tolerance + 5e-9 * std::abs(sw))
          << "loop " << row + 1;
      EXPECT_NEAR(a.loops.At(row, "CE"), sw / want,
                  std::abs(sw / want) * (1e-8 + tolerance / std::abs(want)))
          << "loop " << row + 1;
      // The same area through relations rounded on their way: six digits as the call text once
      // carried them, and nine.
      if (std::abs(LoopPva(samples, first, es, ves, pes, ved, ped, six) - want) > tolerance)
        ++movedBySix;
      if (std::abs(LoopPva(samples, first, es, ves, pes, ved, ped, nine) - want) > tolerance)
        ++movedByNine;
      ++compared;
    }
    EXPECT_GT(compared, 150);
    // The check sees relations that lost digits on any of these recordings.
    EXPECT_GT(movedBySix, compared / 2);
    std::printf("%s: %d loops, %d moved by six digits, %d by nine\n", t.name, compared,
                movedBySix, movedByNine);
    // A power-of-two scale of the same loops scales each PVA exactly: nine printed digits of the
    // same value.
    if (t.exactScale) {
      if (basePva.empty()) {
        basePva = pvas;
        continue;
      }
      ASSERT_EQ(pvas.size(), basePva.size());
      const double factor = t.pressureScale * t.volumeScale;
      int matched = 0;
      for (const auto& [first, pva] : pvas) {
        const auto base = basePva.find(first);
        if (base == basePva.end()) continue;
        ASSERT_TRUE(std::isfinite(base->second)) << "loop at " << first;
        // Two roundings to nine digits.
        EXPECT_NEAR(pva / factor, base->second, 1e-8 * std::abs(base->second))
            << "loop at " << first;
        ++matched;
      }
      EXPECT_GT(matched, 180);
    }
  }
}

}  // namespace

}  // namespace pva_exact_test
