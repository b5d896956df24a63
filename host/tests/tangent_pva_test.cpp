// The pressure–volume area with the tangent ESPVR, as `vireonix document` computes it, against a
// recomputation of this file's own: each loop's touching point on the fitted tangent line found
// from the recording's samples, and the area closed through that point, the ESPVR–EDPVR
// intersection and the exponential EDPVR. Run on a simulated occlusion and on the bundled
// recording. The area depends on the touching points only through the creation context of the
// area calculation (the host's record data, its data document, the module's results model), so
// these tests fail when the product does not wire that path.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/extlib/host_derivative_filter.h"
#include "host/formula/derivative_filter.h"
#include "host/tests/result_files.h"
#include "host/tests/vireonix_process.h"
#include "testsuite/pvgen/pv_generator.h"

namespace tangent_pva_test {

namespace {

namespace fs = std::filesystem;

// One record of a text recording: pressure and volume as the host keeps them (floats).
struct Samples {
  double interval = 0;
  std::vector<std::vector<float>> pressure, volume;  // by record
};

Samples ReadRecording(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  Samples s;
  std::string line;
  int pressureColumn = -1, volumeColumn = -1;
  double firstTime = NAN;
  bool header = true;
  s.pressure.emplace_back();
  s.volume.emplace_back();
  while (std::getline(in, line)) {
    if (line.rfind("#record", 0) == 0) {
      s.pressure.emplace_back();
      s.volume.emplace_back();
      continue;
    }
    if (line.empty() || line[0] == '#') continue;
    const std::vector<std::string> cells = ::ResultFiles::SplitTabs(line);
    if (header) {
      for (std::size_t c = 0; c < cells.size(); ++c) {
        if (cells[c].rfind("Pressure", 0) == 0) pressureColumn = static_cast<int>(c);
        if (cells[c].rfind("Volume", 0) == 0) volumeColumn = static_cast<int>(c);
      }
      header = false;
      continue;
    }
    const double t = std::stod(cells[0]);
    if (std::isnan(firstTime))
      firstTime = t;
    else if (s.interval == 0)
      s.interval = t - firstTime;
    s.pressure.back().push_back(static_cast<float>(std::stod(cells[pressureColumn])));
    s.volume.back().push_back(static_cast<float>(std::stod(cells[volumeColumn])));
  }
  return s;
}

// The touching point of one loop on the line P = b V + c: the loop's stretch from its largest
// pressure on (to its smallest, or a quarter of the loop when that comes first), smoothed with the
// host's filter; its farthest point from end-diastole in the loop's own scale; cut where the
// pressure falls below 0.6 of that point's; then the sample pair whose secant slope is nearest
// b, the point moved to where the distance to the line crosses zero between the two samples.
struct Touch {
  long sample = -1;  // absolute, in the record
  float volume = 0, pressure = 0;
};

Touch TouchingPoint(const std::vector<float>& p, const std::vector<float>& v, long first, long end,
                    double interval, double b, double c, ExtLib::DerivativeFilter& filter) {
  const auto pBegin = p.begin() + first, pEnd = p.begin() + end;
  const long pmax = std::max_element(pBegin, pEnd) - p.begin();
  const long pmin = std::min_element(pBegin, pEnd) - p.begin();
  const float vmax = *std::max_element(v.begin() + first, v.begin() + end);
  const float vmin = *std::min_element(v.begin() + first, v.begin() + end);
  const long stop = pmin < pmax ? pmax + (end - first) / 4 : pmin;
  const long length = std::min<long>(stop, static_cast<long>(p.size())) - pmax;
  std::vector<float> sp(p.begin() + pmax, p.begin() + pmax + length);
  std::vector<float> sv(v.begin() + pmax, v.begin() + pmax + length);
  const long q = static_cast<long>(std::floor(static_cast<double>(length) * 0.25));
  const long w = q % 2 == 1 ? q : q + 1;
  if (w <= length) {
    std::vector<float> smoothed;
    EXPECT_TRUE(filter.Apply(static_cast<int>(w), 0, interval, sp, smoothed));
    sp = smoothed;
    EXPECT_TRUE(filter.Apply(static_cast<int>(w), 0, interval, sv, smoothed));
    sv = smoothed;
  }
  const double scale = std::abs(
      (static_cast<double>(p[static_cast<std::size_t>(pmax)]) - p[static_cast<std::size_t>(pmin)]) /
      (static_cast<double>(vmax) - vmin));
  const double ved = v[static_cast<std::size_t>(first)], ped = p[static_cast<std::size_t>(first)];
  std::size_t far = 0;
  double farthest = -1;
  for (std::size_t j = 0; j < sp.size(); ++j) {
    const double dv = sv[j] - ved, dp = sp[j] - ped;
    const double d = scale * scale * dv * dv + dp * dp;
    if (d > farthest) farthest = d, far = j;
  }
  if (far == 0) far = 1;
  std::size_t cut = far;
  while (cut < sp.size() && sp[cut] >= 0.6 * sp[far]) ++cut;
  sp.resize(cut);
  sv.resize(cut);

  std::size_t d = 0;
  double best = 1.79769313486231570e308;
  for (std::size_t j = 1; j < sp.size(); ++j) {
    const double dv = static_cast<double>(sv[j]) - sv[j - 1];
    if (dv == 0) continue;
    const double error = std::abs((static_cast<double>(sp[j]) - sp[j - 1]) / dv - b);
    if (error < best) best = error, d = j;
  }
  double tv = sv[d], tp = sp[d];
  if (d > 1) {
    const double rd = std::abs(b * sv[d] + c - sp[d]);
    const double rp = std::abs(b * sv[d - 1] + c - sp[d - 1]);
    const double h = rp / (rd + rp);
    tv = (1 - h) * sv[d - 1] + h * sv[d];
    tp = (1 - h) * sp[d - 1] + h * sp[d];
  }
  return {pmax + static_cast<long>(d) - 1, static_cast<float>(tv), static_cast<float>(tp)};
}

// The loop's area from end-diastole (its first sample) along its samples to the end-systolic
// sample, then straight to the end-systolic point, to the intersection (vi, pi) and back; the
// exponential EDPVR P = A exp(k V) below the chord from the intersection to end-diastole adds the
// area between them. Positive for a loop run anticlockwise in the (V, P) plane.
double LoopPva(const std::vector<float>& p, const std::vector<float>& v, long first, long end,
               long esSample, double ves, double pes, double vi, double pi, double a, double k) {
  const long n = end - first;
  long e = esSample - first;
  if (e < 0) e += n;
  const double p0 = p[static_cast<std::size_t>(first)], v0 = v[static_cast<std::size_t>(first)];
  // The polygon's vertices relative to the start, summed as the shoelace formula does.
  std::vector<std::pair<double, double>> corners = {{0, 0}};
  for (long j = 1; j <= e; ++j) {
    const std::size_t at = static_cast<std::size_t>(first + j % n);
    corners.emplace_back(v[at] - v0, p[at] - p0);
  }
  corners.emplace_back(ves - v0, pes - p0);
  corners.emplace_back(vi - v0, pi - p0);
  double twice = 0;
  for (std::size_t i = 0; i < corners.size(); ++i) {
    const auto& [x0, y0] = corners[i];
    const auto& [x1, y1] = corners[(i + 1) % corners.size()];
    twice += x0 * y1 - x1 * y0;  // anticlockwise in (V, P) counts positive
  }
  const double width = std::abs(v0 - vi);
  double chord = 0.5 * std::abs(p0 - pi) * width;
  if (pi > 0 && p0 > 0) chord += std::min(pi, p0) * width;
  const double underCurve = a / k * (std::exp(k * v0) - std::exp(k * vi));
  return 0.5 * twice + chord - underCurve;
}

class TangentPva : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("tangent-pva-" + std::string(GetParam()) + "-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    if (std::string(GetParam()) == "bundled") {
      recording_ = fs::path(CARDYX_EXAMPLES_DIR) / "mouse_lv_preload_reduction.txt";
    } else {
      // A vena-cava occlusion with noise of 1 mmHg and 1 uL.
      Cardyx::PvGen::Parameters params;
      params.pressureNoise = params.volumeNoise = 1.0;
      recording_ = dir_ / "occlusion.txt";
      std::ofstream(recording_, std::ios::binary)
          << Cardyx::PvGen::FormatRecording(params, Cardyx::PvGen::Generate(params));
    }
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path dir_, recording_;
};

TEST_P(TangentPva, EachLoopsAreaClosesThroughItsTouchingPointOnTheTangentLine) {
  const auto run = HostTests::RunVireonix(
      "document '" + recording_.string() +
          "' --set 1.27=1 --set 8.23=3 --menu 'Cardyx|Analyze^ANALYZE' --out '" +
          (dir_ / "out").string() + "'",
      dir_);
  ASSERT_EQ(run.code, 0) << run.err;
  const ::ResultFiles::LoopTable loops = ::ResultFiles::ReadLoopTable(dir_ / "out" / "loops.tsv");
  const auto relations = ::ResultFiles::ReadRelations(dir_ / "out" / "relations.txt");
  ASSERT_TRUE(relations.count("ESPVR tangent slope")) << run.out;
  const double b = relations.at("ESPVR tangent slope");
  const double c = relations.at("ESPVR tangent intercept");
  const double vi = relations.at("ESPVR-EDPVR intersection V");
  const double pi = relations.at("ESPVR-EDPVR intersection P");
  const double a = relations.at("EDPVR exponential A");
  const double k = relations.at("EDPVR exponential k");
  // The intersection lies on the tangent line (the PVA's corner is where it meets the EDPVR).
  EXPECT_NEAR(pi, b * vi + c, 1e-6 * (std::abs(pi) + std::abs(c)));

  const Samples samples = ReadRecording(recording_);
  ASSERT_GT(samples.interval, 0);
  auto filter = ExtLib::HostDerivativeFilter::FromClass(HostFormula::DerivativeFilterClass())();
  ASSERT_TRUE(filter);
  ASSERT_GT(loops.rows.size(), 20u);
  int compared = 0, movedByTheTangent = 0;
  for (std::size_t row = 0; row < loops.rows.size(); ++row) {
    if (loops.At(row, "Status (0 included, 1 excluded)") != 0) continue;
    const std::size_t record = static_cast<std::size_t>(loops.At(row, "Record")) - 1;
    const std::vector<float>& p = samples.pressure.at(record);
    const std::vector<float>& v = samples.volume.at(record);
    const long first = static_cast<long>(loops.At(row, "First sample (from 0)"));
    // A loop runs to the next end-diastole: its length from its heart rate (printed to nine
    // digits, so the rounding gives the tick count exactly).
    const long end = first + std::lround(60.0 / loops.At(row, "HR") / samples.interval);
    ASSERT_LE(end, static_cast<long>(p.size()));
    const Touch t = TouchingPoint(p, v, first, end, samples.interval, b, c, *filter);
    ASSERT_GE(t.sample, first);
    const double expected = LoopPva(p, v, first, end, t.sample, t.volume, t.pressure, vi, pi, a, k);
    const double pva = loops.At(row, "PVA");
    // Nine printed digits of the loop's PVA; the exponential EDPVR the area uses is fitted again
    // for it (in the channels' units), which agrees with relations.txt's to the solver's
    // tolerance: 2e-5 of the terms A/k·exp(kV) it enters.
    const double curve =
        std::abs(a / k) * (std::exp(k * v[static_cast<std::size_t>(first)]) + std::exp(k * vi));
    EXPECT_NEAR(pva, expected, 2e-7 * std::abs(expected) + 2e-5 * curve) << "loop " << row + 1;
    EXPECT_NEAR(loops.At(row, "PE"), pva - loops.At(row, "SW"), 2e-8 * std::abs(pva));
    EXPECT_NEAR(loops.At(row, "CE"), loops.At(row, "SW") / pva, 1e-8);
    // The loop's own end-systolic point (largest P/V) closes another area.
    long own = first;
    for (long j = first; j < end; ++j)
      if (p[static_cast<std::size_t>(j)] / v[static_cast<std::size_t>(j)] >
          p[static_cast<std::size_t>(own)] / v[static_cast<std::size_t>(own)])
        own = j;
    const double ownPva = LoopPva(p, v, first, end, own, v[static_cast<std::size_t>(own)],
                                  p[static_cast<std::size_t>(own)], vi, pi, a, k);
    if (std::abs(ownPva - expected) > 1e-4 * std::abs(expected)) ++movedByTheTangent;
    ++compared;
  }
  EXPECT_GT(compared, 20);
  // Most loops' touching points are not their own end-systolic points.
  EXPECT_GT(movedByTheTangent, compared / 2);
}

INSTANTIATE_TEST_SUITE_P(Recordings, TangentPva, ::testing::Values("occlusion", "bundled"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace

}  // namespace tangent_pva_test
