// golden.h — pictures as test outputs: writing every checked picture for people to look at, and
// comparing a surface with a stored golden PNG.
//
// Environment:
//   CARDYX_UI_OUT          when set, every picture a test writes or checks is saved there as
//                          <name>.png (the directory is created when missing);
//   CARDYX_TEST_ARTIFACTS  where a failed comparison leaves <name>.actual.png and <name>.diff.png
//                          (default: <build>/test-artifacts);
//   CARDYX_UPDATE_GOLDENS  "1": a golden comparison writes the picture as the new golden and
//   passes.
//
// A golden lives in the golden/ folder beside the test's sources, as <name>.png. Names are made of
// letters, digits, '_' and '-' only, and are unique across the project's tests (prefix them with
// the library, "graph_xy_markers"). A new or rewritten golden is looked at by eye before it is
// committed, and the test that uses it also asserts hand-computed pixels or display-list ops, so
// a wrong golden cannot pass alone.
#pragma once
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/win/gdi/gdi.h"

namespace imagecheck {

// Two pixels match when none of their four channels (alpha, red, green, blue as stored) differs by
// more than `channel`; two pictures match when they have the same size and at most
// `mismatchFraction` of their pixels do not (room for other font versions).
struct Tolerance {
  int channel = 2;
  double mismatchFraction = 0.001;
};

struct Difference {
  bool sameSize = false;
  std::size_t pixels = 0;      // pixels compared; 0 when the sizes differ
  std::size_t mismatched = 0;  // pixels that do not match
  int largestChannelDifference = 0;
  int firstX = -1, firstY = -1;  // the first mismatching pixel in row order, or -1
  bool Within(const Tolerance& tolerance) const;
};

Difference Compare(const gdi::Surface& actual, const gdi::Surface& expected, int channelTolerance);

// A picture of the same size: matching pixels as a faded grey copy of `expected`, mismatching ones
// opaque red. Empty (0 x 0) when the sizes differ.
gdi::Surface DifferencePicture(const gdi::Surface& actual, const gdi::Surface& expected,
                               int channelTolerance);

// Directories and switches read from the environment on every call.
std::string UiOutDir();      // "" when CARDYX_UI_OUT is not set
std::string ArtifactsDir();  // never empty
bool UpdatingGoldens();

// Saves the picture as $CARDYX_UI_OUT/<name>.png when CARDYX_UI_OUT is set. Returns the path
// written, "" when the variable is not set; a bad name or a failed write fails the calling test
// (ADD_FAILURE) and returns "".
std::string WritePicture(const gdi::Surface& picture, std::string_view name);

// Writes the picture as WritePicture does, then compares it with <goldenDir>/<name>.png. On a
// mismatch, a missing or unreadable golden, it writes the actual and difference pictures into
// ArtifactsDir() and fails with a message naming them. With CARDYX_UPDATE_GOLDENS=1 it writes the
// golden instead and succeeds.
::testing::AssertionResult MatchesGoldenIn(const std::string& goldenDir,
                                           const gdi::Surface& picture, std::string_view name,
                                           const Tolerance& tolerance = {});

#ifdef CARDYX_GOLDEN_DIR
// The golden folder of the test executable being compiled (set by linking cardyx_imagecheck).
inline ::testing::AssertionResult MatchesGolden(const gdi::Surface& picture, std::string_view name,
                                                const Tolerance& tolerance = {}) {
  return MatchesGoldenIn(CARDYX_GOLDEN_DIR, picture, name, tolerance);
}
#endif

}  // namespace imagecheck
