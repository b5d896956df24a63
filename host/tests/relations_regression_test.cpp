// relations.txt of `vireonix analyze` on noise-free recordings, whose loops give points that do
// not (identical loops) or only barely (a long recording's sums) determine the relations: every
// r² lies in [0, 1] or the relation is "not computable", relations over identical points are not
// computable, and volumes written in mL instead of uL give the same verdicts and r².
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "host/tests/result_files.h"
#include "host/tests/vireonix_process.h"
#include "testsuite/pvgen/pv_generator.h"

namespace relations_regression_test {

namespace {

namespace fs = std::filesystem;

// Each relation line's r2 (NaN for "not computable"), by relation name.
std::map<std::string, double> RSquaredOf(const fs::path& relations) {
  std::ifstream in(relations);
  std::map<std::string, double> r2;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    const std::string name = line.substr(0, line.find(':'));
    if (line.find("not computable") != std::string::npos) {
      r2[name] = NAN;
      continue;
    }
    const std::size_t at = line.find(" r2=");
    if (at != std::string::npos) r2[name] = std::stod(line.substr(at + 4));
  }
  return r2;
}

struct Case {
  const char* name;
  double durationS, heartRateBpm;
  bool occlusion;
};

class NoiseFree : public ::testing::TestWithParam<Case> {};

TEST_P(NoiseFree, EveryRSquaredLiesWithinZeroAndOneInEveryUnit) {
  const Case& c = GetParam();
  const fs::path dir = fs::temp_directory_path() /
                       ("relations-" + std::string(c.name) + "-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  Cardyx::PvGen::Parameters p;
  p.durationS = c.durationS;
  p.heartRateBpm = c.heartRateBpm;
  p.pressureNoise = p.volumeNoise = p.ecgNoise = 0;
  if (!c.occlusion) p.occlusionStartS = p.occlusionEndS = 1e9;
  p.ecgColumn = false;
  const Cardyx::PvGen::Recording rec = Cardyx::PvGen::Generate(p);
  const std::string text = Cardyx::PvGen::FormatRecording(p, rec);
  std::ofstream(dir / "uL.txt", std::ios::binary) << text;
  // The same samples with the volumes in mL.
  {
    std::istringstream in(text);
    std::ofstream out(dir / "mL.txt", std::ios::binary);
    bool header = true;
    for (std::string line; std::getline(in, line);) {
      if (line.empty() || line[0] == '#') {
        out << line << '\n';
      } else if (header) {
        header = false;
        out << "Time [s]\tPressure [mmHg]\tVolume [mL]\n";
      } else {
        const auto cells = ::ResultFiles::SplitTabs(line);
        std::ostringstream v;
        v.precision(9);
        v << std::stod(cells[2]) * 1e-3;
        out << cells[0] << '\t' << cells[1] << '\t' << v.str() << '\n';
      }
    }
  }
  std::map<std::string, double> verdicts[2];
  int u = 0;
  for (const char* unit : {"uL", "mL"}) {
    const auto run = HostTests::RunVireonix(
        "analyze '" + (dir / unit).string() + ".txt' --out '" + (dir / unit).string() + "'", dir);
    ASSERT_EQ(run.code, 0) << run.err;
    const auto r2 = RSquaredOf(dir / unit / "relations.txt");
    ASSERT_GE(r2.size(), 9u);
    for (const auto& [name, value] : r2) {
      if (!std::isnan(value)) {
        EXPECT_GE(value, 0.0) << name << " in " << unit;
        EXPECT_LE(value, 1.0) << name << " in " << unit;
      }
    }
    // Loops whose end-diastolic points are all the same point determine no EDPVR, and the
    // same end-diastolic volume no PRSW or dP/dt max-EDV line.
    const ::ResultFiles::LoopTable loops = ::ResultFiles::ReadLoopTable(dir / unit / "loops.tsv");
    ASSERT_GT(loops.rows.size(), 100u);
    bool sameVed = true;
    for (std::size_t row = 1; row < loops.rows.size(); ++row)
      sameVed = sameVed && loops.At(row, "Ved") == loops.At(0, "Ved");
    if (sameVed) {
      for (const char* name : {"EDPVR linear", "PRSW", "dP/dt max-EDV", "PVA-EDV"})
        EXPECT_TRUE(std::isnan(r2.at(name))) << name << " in " << unit;
    }
    verdicts[u++] = r2;
  }
  for (const auto& [name, value] : verdicts[0]) {
    ASSERT_TRUE(verdicts[1].count(name)) << name;
    const double other = verdicts[1].at(name);
    EXPECT_EQ(std::isnan(value), std::isnan(other)) << name;
    // The perpendicular line depends on the units by its nature.
    if (!std::isnan(value) && !std::isnan(other) && name != "ESPVR perpendicular") {
      EXPECT_NEAR(value, other, 1e-6) << name;
    }
  }
  fs::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(Recordings, NoiseFree,
                         ::testing::Values(Case{"IdenticalLoops", 25, 600, false},
                                           Case{"TwentyMinutes", 1200, 570, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

}  // namespace relations_regression_test
