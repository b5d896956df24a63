// The sample intervals a recording may have: the reader's limits, and the analysis at both ends
// of the accepted range giving the loop columns of the same samples at 1 ms (the values taken at
// a landmark unchanged, the rates scaled by the interval).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "host/recording_file.h"
#include "host/tests/result_files.h"
#include "host/tests/vireonix_process.h"

namespace sample_interval_test {

namespace {

namespace fs = std::filesystem;

std::string Time(double seconds) {
  char text[40];
  std::snprintf(text, sizeof text, "%.17g", seconds);
  return text;
}

struct IntervalCase {
  const char* name;
  double interval;
  bool accepted;
};

class ReaderInterval : public ::testing::TestWithParam<IntervalCase> {};

TEST_P(ReaderInterval, IsAcceptedWithinOneMicrosecondToAThousandSeconds) {
  const IntervalCase& c = GetParam();
  const std::string text =
      "Time [s]\tP [mmHg]\n0\t1\n" + Time(c.interval) + "\t2\n" + Time(2 * c.interval) + "\t3\n";
  if (c.accepted) {
    const Vireonix::Recording r = Vireonix::ParseRecording(text, "rec.txt");
    EXPECT_EQ(r.sampleInterval, c.interval);
    return;
  }
  try {
    Vireonix::ParseRecording(text, "rec.txt");
    FAIL() << "accepted " << c.interval;
  } catch (const Vireonix::RecordingError& e) {
    const std::string what = e.what();
    EXPECT_EQ(what.rfind("rec.txt: the sample interval of ", 0), 0u) << what;
    EXPECT_NE(what.find(" s is outside 1e-06 s to 1000 s (1 MHz to 1 mHz), the range the "
                        "analysis carries"),
              std::string::npos)
        << what;
    EXPECT_EQ(what.find('\n'), std::string::npos);
    EXPECT_EQ(e.Line(), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Limits, ReaderInterval,
    ::testing::Values(IntervalCase{"SmallestDenormal", 5e-324, false},
                      IntervalCase{"TenToTheMinus300", 1e-300, false},
                      IntervalCase{"BelowFloatRange", 1e-38, false},
                      IntervalCase{"JustBelowOneMicrosecond", 0.99999999999999e-6, false},
                      IntervalCase{"OneMicrosecond", 1e-6, true},
                      IntervalCase{"OneMillisecond", 1e-3, true},
                      IntervalCase{"OneSecond", 1, true},
                      IntervalCase{"AThousandSeconds", 1000, true},
                      IntervalCase{"JustAboveAThousandSeconds", 1000.0000000001, false},
                      IntervalCase{"TenToThe300", 1e300, false}),
    [](const auto& info) { return std::string(info.param.name); });

// The bundled recording's samples with their times at `interval` seconds apart.
fs::path Retimed(const fs::path& to, double interval) {
  std::ifstream in(fs::path(CARDYX_EXAMPLES_DIR) / "mouse_lv_preload_reduction.txt");
  std::ofstream out(to, std::ios::binary);
  bool header = true;
  long tick = 0;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') {
      out << line << '\n';
      continue;
    }
    if (header) {
      header = false;
      out << line << '\n';
      continue;
    }
    out << Time(static_cast<double>(tick++) * interval) << line.substr(line.find('\t')) << '\n';
  }
  return to;
}

// The columns of loops.tsv at the ends of the range against those at 1 ms: a value taken at a
// landmark of the derivatives (P@dP/dt max …) and every value without time in its unit is the
// same; a rate is scaled by 1 ms / interval.
TEST(SampleInterval, LoopColumnsAtBothEndsOfTheRangeAreThoseOfTheSameSamples) {
  const fs::path dir =
      fs::temp_directory_path() / ("sample-interval-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  auto analyse = [&](double interval, const std::string& name) {
    const fs::path recording = Retimed(dir / (name + ".txt"), interval);
    const auto run = HostTests::RunVireonix(
        "analyze '" + recording.string() + "' --out '" + (dir / name).string() + "'", dir);
    EXPECT_EQ(run.code, 0) << run.err;
    return ::ResultFiles::ReadLoopTable(dir / name / "loops.tsv");
  };
  const ::ResultFiles::LoopTable reference = analyse(1e-3, "ms");
  ASSERT_GT(reference.rows.size(), 100u);
  const char* same[] = {"P@dP/dt max", "V@dP/dt max", "V@dP/dt min", "P@dV/dt max", "SW",
                        "SV",          "Ves",         "Ved",         "Pes",         "Ped",
                        "Pmax",        "Pmin",        "EF",          "PVA",         "PE"};
  const char* rates[] = {"dP/dt max", "dP/dt min", "dV/dt max", "dV/dt min", "HR", "CO", "PowMax"};
  for (const double interval :
       {Vireonix::kShortestSampleInterval, Vireonix::kLongestSampleInterval}) {
    const ::ResultFiles::LoopTable loops = analyse(interval, Time(interval));
    ASSERT_EQ(loops.rows.size(), reference.rows.size()) << interval;
    for (std::size_t row = 0; row < loops.rows.size(); ++row) {
      for (const char* column : same) {
        const double want = reference.At(row, column);
        // Nine printed digits.
        EXPECT_NEAR(loops.At(row, column), want, 2e-8 * std::abs(want))
            << column << " of loop " << row + 1 << " at " << interval << " s";
      }
      for (const char* column : rates) {
        const double want = reference.At(row, column) * (1e-3 / interval);
        // The derivative filter's float arithmetic at another scale: float rounding.
        EXPECT_NEAR(loops.At(row, column), want, 1e-5 * std::abs(want))
            << column << " of loop " << row + 1 << " at " << interval << " s";
      }
    }
  }
  fs::remove_all(dir);
}

}  // namespace

}  // namespace sample_interval_test
