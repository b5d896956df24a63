/*
 * Checks a drawn surface against a stored PNG and leaves pictures behind when they differ.
 * MatchesGoldenIn drives the work: it validates the name, saves the picture for viewing, then
 * either rewrites the golden or reads it, counts mismatching pixels with Compare and applies the
 * tolerance. A failure message is built from the resulting Difference and from the paths of the
 * pictures LeaveArtifacts wrote. Directories and the update switch come from the environment on
 * each call.
 */
#include "testsuite/imagecheck/golden.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <system_error>
#include <vector>

#include "platform/images/image_codecs.h"

namespace imagecheck {
namespace {

namespace fs = std::filesystem;

int Channel(std::uint32_t pixel, int shift) { return static_cast<int>((pixel >> shift) & 0xFF); }

// Takes the maximum over the channels, not their sum: 0xFF102030 against 0xFF132130 differs by 3
// in red and 1 in green, which gives 3.
int LargestChannelDifference(std::uint32_t a, std::uint32_t b) {
  int largest = 0;
  for (int shift : {24, 16, 8, 0}) {
    largest = std::max(largest, std::abs(Channel(a, shift) - Channel(b, shift)));
  }
  return largest;
}

// The name becomes part of a file path, so dots and separators are refused, which keeps the file
// inside its directory. The ranges are plain ASCII and do not depend on the locale.
bool ValidName(std::string_view name) {
  return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-';
  });
}

// Writes beside the target and renames, so that a reader never sees half a file.
bool WritePng(const gdi::Surface& picture, const fs::path& path) {
  std::error_code ec;
  // The error code is not looked at here: if the directory is still missing, the save below fails.
  // The rename sets it anew.
  fs::create_directories(path.parent_path(), ec);
  const fs::path temporary = path.string() + ".part";
  if (!gdi::SaveSurfaceAsPng(picture, temporary.string())) return false;
  fs::rename(temporary, path, ec);
  if (ec) fs::remove(temporary, ec);
  return !ec;
}

std::optional<gdi::Surface> ReadPng(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                        std::istreambuf_iterator<char>()};
  return img::DecodePng(bytes);
}

// Leaves the actual and (when the sizes agree) difference pictures for a failed comparison and
// returns the sentence that names them.
std::string LeaveArtifacts(const gdi::Surface& picture, const gdi::Surface* expected,
                           std::string_view name, int channelTolerance) {
  const fs::path dir = ArtifactsDir();
  const fs::path actualPath = dir / (std::string(name) + ".actual.png");
  std::string text;
  if (WritePng(picture, actualPath)) text += " actual picture: " + actualPath.string() + ";";
  // Without a golden or with another size there is no pixel-by-pixel difference to draw, so only
  // the actual picture is left.
  if (expected != nullptr && expected->width == picture.width &&
      expected->height == picture.height) {
    const fs::path diffPath = dir / (std::string(name) + ".diff.png");
    if (WritePng(DifferencePicture(picture, *expected, channelTolerance), diffPath)) {
      text += " difference (red = mismatch): " + diffPath.string() + ";";
    }
  }
  return text;
}

}  // namespace

bool Difference::Within(const Tolerance& tolerance) const {
  // For 200 x 100 pixels and a fraction of 0.001, up to 20 mismatches pass. The size test is
  // needed because pictures of different sizes have 0 mismatches of 0 pixels, which would satisfy
  // the comparison.
  return sameSize && static_cast<double>(mismatched) <=
                         tolerance.mismatchFraction * static_cast<double>(pixels);
}

Difference Compare(const gdi::Surface& actual, const gdi::Surface& expected, int channelTolerance) {
  Difference d;
  d.sameSize = actual.width == expected.width && actual.height == expected.height &&
               actual.pixels.size() == expected.pixels.size();
  // Returning here also keeps the loops below from reading `expected` outside its bounds.
  if (!d.sameSize) return d;
  d.pixels = actual.pixels.size();
  for (int y = 0; y < actual.height; ++y) {
    for (int x = 0; x < actual.width; ++x) {
      const int diff = LargestChannelDifference(actual.At(x, y), expected.At(x, y));
      // Updated before the tolerance is applied, so it also covers differences small enough to
      // match.
      d.largestChannelDifference = std::max(d.largestChannelDifference, diff);
      if (diff > channelTolerance) {
        // The count is still 0 only at the first mismatch, so later ones leave the position alone.
        if (d.mismatched == 0) {
          d.firstX = x;
          d.firstY = y;
        }
        ++d.mismatched;
      }
    }
  }
  return d;
}

gdi::Surface DifferencePicture(const gdi::Surface& actual, const gdi::Surface& expected,
                               int channelTolerance) {
  if (actual.width != expected.width || actual.height != expected.height) return gdi::Surface();
  gdi::Surface out(actual.width, actual.height);
  for (int y = 0; y < actual.height; ++y) {
    for (int x = 0; x < actual.width; ++x) {
      const std::uint32_t e = expected.At(x, y);
      if (LargestChannelDifference(actual.At(x, y), e) > channelTolerance) {
        out.At(x, y) = gdi::Argb(255, 255, 0, 0);
      } else {
        // Luminance of the expected pixel, faded three quarters of the way to white.
        const int grey = (Channel(e, 16) * 299 + Channel(e, 8) * 587 + Channel(e, 0) * 114) / 1000;
        // Black becomes 191 and white 254, so the sum fits a BYTE. Pure red has grey 76 and
        // becomes 191 + 19 = 210. The picture stays pale enough for the red mismatches to stand
        // out.
        const auto faded = static_cast<BYTE>(191 + grey / 4);
        out.At(x, y) = gdi::Argb(255, faded, faded, faded);
      }
    }
  }
  return out;
}

// A variable that is set but empty gives the same result as an unset one, and WritePicture then
// writes nothing.
std::string UiOutDir() {
  const char* dir = std::getenv("CARDYX_UI_OUT");
  return dir != nullptr ? std::string(dir) : std::string();
}

std::string ArtifactsDir() {
  const char* dir = std::getenv("CARDYX_TEST_ARTIFACTS");
  if (dir != nullptr && *dir != '\0') return dir;
  return CARDYX_DEFAULT_ARTIFACTS_DIR;
}

bool UpdatingGoldens() {
  const char* flag = std::getenv("CARDYX_UPDATE_GOLDENS");
  // Exactly "1" switches rewriting on; values such as "0" or "true" leave the comparison in force.
  return flag != nullptr && std::string_view(flag) == "1";
}

std::string WritePicture(const gdi::Surface& picture, std::string_view name) {
  // Checked before the output directory, so a bad name fails the test even when no pictures are
  // being saved.
  if (!ValidName(name)) {
    ADD_FAILURE() << "picture name \"" << name << "\" is not letters, digits, '_' and '-'";
    return {};
  }
  const std::string dir = UiOutDir();
  if (dir.empty()) return {};
  const fs::path path = fs::path(dir) / (std::string(name) + ".png");
  if (!WritePng(picture, path)) {
    ADD_FAILURE() << "could not write " << path;
    return {};
  }
  return path.string();
}

::testing::AssertionResult MatchesGoldenIn(const std::string& goldenDir,
                                           const gdi::Surface& picture, std::string_view name,
                                           const Tolerance& tolerance) {
  if (!ValidName(name)) {
    return ::testing::AssertionFailure()
           << "golden name \"" << name << "\" is not letters, digits, '_' and '-'";
  }
  // The returned path is not needed. A failed write has already marked the test as failed through
  // ADD_FAILURE, which does not stop it, so the comparison still runs.
  WritePicture(picture, name);
  const fs::path goldenPath = fs::path(goldenDir) / (std::string(name) + ".png");
  // Comes before the golden is read, so that a golden that does not exist yet can be created this
  // way.
  if (UpdatingGoldens()) {
    if (!WritePng(picture, goldenPath)) {
      return ::testing::AssertionFailure() << "could not write the golden " << goldenPath;
    }
    return ::testing::AssertionSuccess() << "golden " << goldenPath << " rewritten";
  }
  const std::optional<gdi::Surface> expected = ReadPng(goldenPath);
  if (!expected) {
    return ::testing::AssertionFailure()
           << "no readable golden " << goldenPath << " (CARDYX_UPDATE_GOLDENS=1 writes it);"
           << LeaveArtifacts(picture, nullptr, name, tolerance.channel);
  }
  const Difference d = Compare(picture, *expected, tolerance.channel);
  if (d.Within(tolerance)) return ::testing::AssertionSuccess();
  ::testing::AssertionResult failure = ::testing::AssertionFailure();
  failure << name << " differs from " << goldenPath << ":";
  if (!d.sameSize) {
    failure << " size " << picture.width << "x" << picture.height << ", golden " << expected->width
            << "x" << expected->height << ";";
  } else {
    failure << " " << d.mismatched << " of " << d.pixels << " pixels differ by more than "
            << tolerance.channel << " (largest " << d.largestChannelDifference << ", first at ("
            << d.firstX << ", " << d.firstY << "));";
  }
  // The golden is passed even when the sizes differ; LeaveArtifacts compares them itself and then
  // skips the difference picture.
  return failure << LeaveArtifacts(picture, &*expected, name, tolerance.channel);
}

}  // namespace imagecheck
