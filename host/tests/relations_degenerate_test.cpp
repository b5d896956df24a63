// relations.txt and the PVA columns of `vireonix analyze` on recordings whose loops leave some
// relations undetermined, one row of the table per recording: each relation is a line with its
// r², the level of a fitted quantity without spread (slope 0, k = 0, "r2=not computable") or
// "not computable" as a whole; the ESPVR–EDPVR intersection is named the PVA's corner only where
// the PVA columns are filled through it. The recordings are built from one noise-free steady beat
// repeated (identical loops; volumes rising 0.5 µL a beat, so that Ped and dP/dt max are the same
// on every loop; pressures rising 2 % a beat, so that no corner moves in volume) and from a few
// beats of a simulated occlusion (two loops, three loops).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "host/tests/result_files.h"
#include "host/tests/vireonix_process.h"
#include "testsuite/pvgen/pv_generator.h"

namespace relations_degenerate_test {

namespace {

namespace fs = std::filesystem;
namespace PvGen = Cardyx::PvGen;

// What a relation's line says.
enum class Line {
  kAny,       // not checked
  kFitted,    // coefficients and a number r² within [0, 1]
  kLevel,     // coefficients of a level (slope 0, or k = 0) and "r2=not computable"
  kNone,      // "NAME: EQUATION; not computable"
};

enum class Corner { kNone, kUnnamed, kPvaCorner };

// A recording's samples, pressure and volume, one pair per millisecond.
using Samples = std::vector<std::pair<float, float>>;

struct Case {
  const char* name;
  std::function<Samples()> make;
  std::size_t loops;
  std::map<std::string, Line> lines;
  Corner corner;
  bool pvaFilled;
};

// One noise-free steady beat at 600 beats/min sampled at 1 kHz: 100 samples.
Samples SteadyBeat() {
  PvGen::Parameters p;
  p.durationS = 4;
  p.heartRateBpm = 600;
  p.pressureNoise = p.volumeNoise = p.ecgNoise = 0;
  p.occlusionStartS = p.occlusionEndS = 1e9;
  const PvGen::Recording r = PvGen::Generate(p);
  Samples beat;
  for (std::size_t i = 2000; i < 2100; ++i) beat.emplace_back(r.pressure[i], r.volume[i]);
  return beat;
}

// The beat 20 times, each sample through `change`(beat, sample index in the beat, P, V).
Samples Repeated(const std::function<std::pair<float, float>(int, int, float, float)>& change) {
  const Samples beat = SteadyBeat();
  Samples s;
  for (int b = 0; b < 20; ++b)
    for (int j = 0; j < 100; ++j) s.push_back(change(b, j, beat[j].first, beat[j].second));
  return s;
}

// `count` samples of a simulated occlusion from 13 s on, as the venous pressure falls.
Samples OcclusionBeats(std::size_t count) {
  PvGen::Parameters p;
  const PvGen::Recording r = PvGen::Generate(p);
  Samples s;
  for (std::size_t i = 13000; i < 13000 + count; ++i) s.emplace_back(r.pressure[i], r.volume[i]);
  return s;
}

const std::vector<std::string> kRelations = {
    "ESPVR linear", "ESPVR quadratic", "ESPVR perpendicular", "ESPVR tangent", "EDPVR linear",
    "EDPVR exponential", "PRSW", "dP/dt max-EDV", "PVA-EDV", "PVA-ESP"};

std::map<std::string, Line> All(Line line) {
  std::map<std::string, Line> lines;
  for (const std::string& name : kRelations) lines[name] = line;
  return lines;
}

const Case kCases[] = {
    {"IdenticalLoops", [] { return Repeated([](int, int, float p, float v) {
       return std::pair{p, v};
     }); },
     18, All(Line::kNone), Corner::kNone, false},
    {"ConstantPedAndDpdtMax",
     [] {
       return Repeated([](int b, int j, float p, float v) {
         return std::pair{p, static_cast<float>(v + 0.5 * (b * 100 + j) / 100.0)};
       });
     },
     18,
     {{"ESPVR linear", Line::kFitted}, {"ESPVR tangent", Line::kLevel}, {"EDPVR linear", Line::kLevel},
      {"EDPVR exponential", Line::kLevel}, {"dP/dt max-EDV", Line::kLevel},
      {"PRSW", Line::kFitted}, {"PVA-EDV", Line::kNone}, {"PVA-ESP", Line::kNone}},
     // The ESPVR meets the level EDPVR, but the exponential's k = 0 gives the PVA no area.
     Corner::kUnnamed, false},
    {"CornersWithoutVolumeSpread",
     [] {
       return Repeated([](int b, int, float p, float v) {
         return std::pair{static_cast<float>(p * (1 + 0.02 * b)), v};
       });
     },
     18, All(Line::kNone), Corner::kNone, false},
    {"TwoLoops", [] { return OcclusionBeats(300); }, 2,
     {{"ESPVR linear", Line::kFitted}, {"ESPVR quadratic", Line::kNone},
      {"ESPVR perpendicular", Line::kFitted}, {"EDPVR linear", Line::kFitted},
      {"EDPVR exponential", Line::kFitted}, {"PRSW", Line::kFitted},
      {"dP/dt max-EDV", Line::kFitted}, {"PVA-EDV", Line::kNone}, {"PVA-ESP", Line::kNone}},
     // The exponential EDPVR of the PVA needs three loops: the relations meet, no PVA uses it.
     Corner::kUnnamed, false},
    {"ThreeLoops", [] { return OcclusionBeats(380); }, 3,
     {{"ESPVR linear", Line::kFitted}, {"ESPVR quadratic", Line::kNone},
      {"EDPVR exponential", Line::kFitted}, {"PVA-EDV", Line::kFitted},
      {"PVA-ESP", Line::kFitted}},
     Corner::kPvaCorner, true},
};

// relations.txt's line of each relation, by name.
std::map<std::string, std::string> LinesOf(const fs::path& file) {
  std::ifstream in(file);
  std::map<std::string, std::string> lines;
  for (std::string line; std::getline(in, line);)
    if (!line.empty() && line[0] != '#') lines[line.substr(0, line.find(':'))] = line;
  return lines;
}

// The text after " NAME=" in a line, up to the next space or semicolon ("" when absent).
std::string Field(const std::string& line, const std::string& name) {
  const std::size_t at = line.find(" " + name + "=");
  if (at == std::string::npos) return "";
  const std::size_t from = at + name.size() + 2;
  return line.substr(from, line.find_first_of(" ;", from) - from);
}

class Degenerate : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() /
              ("vireonix-degenerate-" + std::string(GetParam().name) + "-" +
               std::to_string(::getpid()));
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }
  fs::path folder_;
};

TEST_P(Degenerate, EachRelationIsALineALevelOrNotComputableAsItsPointsDetermine) {
  const Case& c = GetParam();
  const fs::path recording = folder_ / "recording.txt";
  {
    std::ofstream out(recording, std::ios::binary);
    out << "Time [s]\tPressure [mmHg]\tVolume [uL]\n";
    const Samples samples = c.make();
    char line[120];
    for (std::size_t i = 0; i < samples.size(); ++i) {
      std::snprintf(line, sizeof line, "%.9g\t%.9g\t%.9g\n", static_cast<double>(i) * 1e-3,
                    static_cast<double>(samples[i].first),
                    static_cast<double>(samples[i].second));
      out << line;
    }
  }
  const HostTests::VireonixResult run = HostTests::RunVireonix(
      "analyze '" + recording.string() + "' --out '" + (folder_ / "out").string() + "'", folder_);
  ASSERT_EQ(run.code, 0) << run.err;
  const ResultFiles::LoopTable loops = ResultFiles::ReadLoopTable(folder_ / "out" / "loops.tsv");
  ASSERT_EQ(loops.rows.size(), c.loops) << run.out;
  const std::string text = HostTests::Read(folder_ / "out" / "relations.txt");
  const std::map<std::string, std::string> lines = LinesOf(folder_ / "out" / "relations.txt");

  for (const std::string& name : kRelations) {
    ASSERT_TRUE(lines.count(name)) << name << " in\n" << text;
    const std::string& line = lines.at(name);
    const bool none = line.size() >= 16 && line.compare(line.size() - 16, 16, "; not computable") == 0;
    const std::string r2 = Field(line, "r2");
    // Whatever the case: a line has its r² within [0, 1] or not computable, and no "-0".
    if (!none) {
      ASSERT_FALSE(r2.empty()) << line;
      if (r2 != "not") {
        EXPECT_GE(std::stod(r2), 0.0) << line;
        EXPECT_LE(std::stod(r2), 1.0) << line;
      }
    }
    EXPECT_EQ(line.find("=-0 "), std::string::npos) << line;
    const auto expected = c.lines.find(name);
    const Line want = expected == c.lines.end() ? Line::kAny : expected->second;
    switch (want) {
      case Line::kAny:
        break;
      case Line::kNone:
        EXPECT_TRUE(none) << line;
        break;
      case Line::kFitted:
        EXPECT_FALSE(none) << line;
        EXPECT_NE(r2, "not") << line;
        break;
      case Line::kLevel: {
        EXPECT_FALSE(none) << line;
        EXPECT_EQ(r2, "not") << line;
        // The level's slope (k for the exponential) is written 0; its level is the loops' value
        // (the tangent's: its touching points', which the table does not list).
        const bool exponential = name == "EDPVR exponential";
        EXPECT_EQ(Field(line, exponential ? "k" : "slope"), "0") << line;
        const std::string level = Field(line, exponential ? "A" : "intercept");
        ASSERT_FALSE(level.empty()) << line;
        if (name == "ESPVR tangent") break;
        const std::string column = name == "dP/dt max-EDV" ? "dP/dt max" : "Ped";
        for (std::size_t row = 0; row < loops.rows.size(); ++row)
          EXPECT_NEAR(loops.At(row, column), std::stod(level), 1e-8 * std::abs(std::stod(level)))
              << column << " of loop " << row + 1 << ": " << line;
        break;
      }
    }
  }

  const std::string& corner = lines.at("ESPVR-EDPVR intersection");
  const bool named = corner.find("(the PVA's corner)") != std::string::npos;
  switch (c.corner) {
    case Corner::kNone:
      EXPECT_EQ(corner, "ESPVR-EDPVR intersection: not computable") << corner;
      break;
    case Corner::kUnnamed:
      EXPECT_FALSE(Field(corner, "V").empty()) << corner;
      EXPECT_FALSE(named) << corner;
      break;
    case Corner::kPvaCorner:
      EXPECT_FALSE(Field(corner, "V").empty()) << corner;
      EXPECT_TRUE(named) << corner;
      break;
  }
  for (std::size_t row = 0; row < loops.rows.size(); ++row) {
    for (const char* column : {"PVA", "PE", "CE"})
      EXPECT_EQ(std::isfinite(loops.At(row, column)), c.pvaFilled)
          << column << " of loop " << row + 1;
  }
}

INSTANTIATE_TEST_SUITE_P(Recordings, Degenerate, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

}  // namespace relations_degenerate_test
