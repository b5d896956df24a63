// The time axis of `vireonix render --what trace` over a 200 s recording at 2 kHz (the first
// record whole: 500:1), at 96 and 144 DPI: the labels stand apart at one interval all along
// (the later, wider labels "1:00", "1:10", … never run into each other), each centred on its
// tick, the first one interval from the record's start (its "0" left out rather than moved
// right).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "host/tests/vireonix_process.h"
#include "platform/images/image_codecs.h"
#include "platform/win/gdi/wingdi.h"
#include "testsuite/imagecheck/golden.h"

// The file's own namespace: its helpers stay out of the other test files compiled with it in one
// unity batch.
namespace vireonix_trace_axis_test {

namespace {

namespace fs = std::filesystem;

constexpr COLORREF kNumberBox = RGB(30, 30, 108);

// 200 s at 2 kHz of a rat's left ventricle: pressure 5 to 120 mmHg, volume 110 to 300 uL at
// 350 beats/min.
void WriteRecording(const fs::path& file) {
  std::ofstream out(file);
  out << "Time [s]\tPressure [mmHg]\tVolume [uL]\n";
  char line[96];
  for (int i = 0; i < 200 * 2000; ++i) {
    const double t = i / 2000.0;
    const double phase = 2 * M_PI * 350.0 / 60.0 * t;
    const double s = std::sin(phase);
    std::snprintf(line, sizeof line, "%.4f\t%.3f\t%.3f\n", t, 5 + 115 * (s > 0 ? s * s : 0),
                  205 + 95 * std::cos(phase - 0.6));
    out << line;
  }
}

bool Ink(COLORREF c) { return GetRValue(c) < 140 && GetGValue(c) < 140 && GetBValue(c) < 140; }

// Columns with ink, as runs [first, last] of columns at most `join` apart.
std::vector<std::pair<int, int>> InkRuns(const gdi::Surface& s, int x0, int x1, int y0, int y1,
                                         int join) {
  std::vector<std::pair<int, int>> runs;
  for (int x = x0; x < x1; ++x) {
    bool ink = false;
    for (int y = y0; y < y1 && !ink; ++y)
      ink = Ink(s.ColorAt(x, y)) && s.ColorAt(x, y) != kNumberBox;
    if (!ink) continue;
    if (!runs.empty() && x - runs.back().second <= join) {
      runs.back().second = x;
    } else {
      runs.emplace_back(x, x);
    }
  }
  return runs;
}

TEST(VireonixTraceAxis, LabelsOfAWholeTwoHundredSecondRecordStandApartAtOneInterval) {
  const fs::path dir =
      fs::temp_directory_path() / ("vireonix_trace_axis_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const fs::path recording = dir / "rat_200s.txt";
  WriteRecording(recording);
  for (int dpi : {96, 144}) {
    SCOPED_TRACE(std::to_string(dpi) + " DPI");
    const fs::path out = dir / std::to_string(dpi);
    const auto run =
        HostTests::RunVireonix("render '" + recording.string() + "' --what trace --dpi " +
                                   std::to_string(dpi) + " --out '" + out.string() + "'",
                               dir);
    ASSERT_EQ(run.code, 0) << run.err;
    std::ifstream in(out / "trace.png", std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                          std::istreambuf_iterator<char>()};
    const std::optional<gdi::Surface> picture = img::DecodePng(bytes);
    ASSERT_TRUE(picture.has_value());
    imagecheck::WritePicture(*picture, "render_trace_200s_" + std::to_string(dpi) + "dpi");
    // The record's number box (its number "1") marks the axis's top.
    int boxLeft = -1, boxRight = -1, boxTop = -1;
    for (int y = picture->height - 1; y >= 0; --y)
      for (int x = 0; x < picture->width; ++x)
        if (picture->ColorAt(x, y) == kNumberBox) {
          boxTop = y;
          boxLeft = boxLeft < 0 ? x : std::min(boxLeft, x);
          boxRight = std::max(boxRight, x);
        }
    ASSERT_GE(boxTop, 0);
    const auto px = [dpi](double at96) { return static_cast<int>(std::lround(at96 * dpi / 96.0)); };
    // Under the ticks (the box stands a row above the axis; major ticks are 2 px long at 96 DPI).
    const auto runs = InkRuns(*picture, boxRight + 1, picture->width - px(20), boxTop + px(4) + 1,
                              boxTop + px(16), px(4));
    ASSERT_GE(runs.size(), 8u);
    // Every label (the last may be cut by the picture's edge) stands at one interval, centred on
    // its tick, each apart from the next by some characters' room. The record's "0", which
    // centred on the record's start would reach back before it, is left out: the first label
    // stands one interval right of the start (the box's left column), none between.
    const auto centre = [&](std::size_t i) { return (runs[i].first + runs[i].second) / 2.0; };
    const std::size_t last = runs.size() - 2;
    const double interval = (centre(last) - centre(0)) / static_cast<double>(last);
    EXPECT_GT(interval, px(30));
    EXPECT_NEAR(centre(0) - boxLeft, interval, px(2));
    for (std::size_t i = 1; i < runs.size(); ++i) {
      SCOPED_TRACE("label " + std::to_string(i));
      EXPECT_GE(runs[i].first - runs[i - 1].second, px(8));
      if (i <= last) {
        EXPECT_NEAR(centre(i) - centre(i - 1), interval, px(2));
      }
    }
  }
  fs::remove_all(dir);
}

}  // namespace

}  // namespace vireonix_trace_axis_test
