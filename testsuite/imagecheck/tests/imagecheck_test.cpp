/*
 * Tests of the picture checks: drawing on a Canvas and reading back its pixels and recorded
 * operations, comparing two surfaces within a tolerance, and matching a picture against a stored
 * golden file. The golden tests steer the checks through environment variables, which EnvVar sets
 * for a scope, and through scratch folders made by TempDir. Folders are declared before variables,
 * so the variables are put back first and the folders removed last. The environment is shared by
 * the whole process, so these tests must not run on parallel threads.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "testsuite/imagecheck/canvas.h"
#include "testsuite/imagecheck/golden.h"

namespace {

namespace fs = std::filesystem;
using imagecheck::Canvas;

// Sets an environment variable for the life of the object and puts the old value back.
class EnvVar {
 public:
  EnvVar(const char* name, std::optional<std::string> value) : name_(name) {
    // The old value is copied before setenv, which may invalidate the pointer getenv returned. An
    // empty old_ means the variable was not set, which differs from set to an empty string.
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) {
      setenv(name, value->c_str(), 1);
    } else {
      unsetenv(name);
    }
  }
  ~EnvVar() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  // Only the pointer is kept, so the name must outlive the object; string literals do.
  const char* name_;
  std::optional<std::string> old_;
};

// A fresh, empty directory under the system's temporary folder, removed afterwards; named by the
// process, so that two runs of these tests at once (two builds, two orders) keep apart.
class TempDir {
 public:
  explicit TempDir(const std::string& leaf)
      : path_(fs::temp_directory_path() /
              ("cardyx_imagecheck_" + leaf + "_" + std::to_string(::getpid()))) {
    // Clears what an aborted run with the same process number may have left; a missing folder is
    // no error here.
    fs::remove_all(path_);
    fs::create_directories(path_);
  }
  ~TempDir() { fs::remove_all(path_); }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

gdi::Surface Plain(int w, int h, std::uint32_t argb) { return gdi::Surface(w, h, argb); }

TEST(Canvas, StartsFilledWithAnEmptyDisplayList) {
  Canvas canvas(20, 10, RGB(10, 20, 30));
  EXPECT_EQ(canvas.At(0, 0), RGB(10, 20, 30));
  EXPECT_EQ(canvas.At(19, 9), RGB(10, 20, 30));
  EXPECT_TRUE(canvas.ops().empty());
  EXPECT_EQ(canvas.surface().width, 20);
  EXPECT_EQ(canvas.surface().height, 10);
}

TEST(Canvas, RecordsWhatIsDrawnAndKeepsTheDcStateComparable) {
  Canvas canvas(20, 10);
  const imagecheck::DcState before = imagecheck::DcState::Of(canvas.dc());
  // Counted before the pen exists, so the count at the end shows whether creating, selecting and
  // deleting it left an object behind.
  const size_t objects = gdi::LiveObjectCount();
  HPEN pen = CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
  HGDIOBJ old = SelectObject(canvas.dc(), pen);
  EXPECT_NE(imagecheck::DcState::Of(canvas.dc()), before);
  MoveToEx(canvas.dc(), 2, 5, nullptr);
  LineTo(canvas.dc(), 12, 5);
  // The old pen goes back in before DeleteObject, because GDI does not allow deleting a pen that
  // is still selected into a device context.
  SelectObject(canvas.dc(), old);
  DeleteObject(pen);
  EXPECT_EQ(imagecheck::DcState::Of(canvas.dc()), before);
  EXPECT_EQ(gdi::LiveObjectCount(), objects);
  EXPECT_EQ(canvas.At(2, 5), RGB(255, 0, 0));
  EXPECT_EQ(canvas.At(11, 5), RGB(255, 0, 0));
  EXPECT_EQ(canvas.At(12, 5), RGB(255, 255, 255));  // LineTo leaves out its end pixel
  // The MoveToEx and LineTo pair is expected as a single polyline; ASSERT stops the test here if
  // it was recorded differently.
  ASSERT_EQ(gdi::DrawLog(canvas.ops()).OfKind(gdi::OpKind::kPolyline).size(), 1u);
  canvas.ClearOps();
  EXPECT_TRUE(canvas.ops().empty());
}

struct CompareCase {
  // Becomes the test's suffix, so it must be unique and hold only characters gtest accepts in
  // names.
  const char* name;
  // At most 50, since the test changes one pixel per column of a single row.
  int changedPixels;  // of 1000 (50 x 20), each with one channel raised by `by`
  int by;
  bool expectWithin;
};

class CompareTest : public ::testing::TestWithParam<CompareCase> {};

TEST_P(CompareTest, PixelsWithinTwoPerChannelAndAtMostOnePerMilleMismatching) {
  const CompareCase& c = GetParam();
  const gdi::Surface expected = Plain(50, 20, gdi::Argb(255, 100, 100, 100));
  gdi::Surface actual = expected;
  // Row 3 gets the changes from the left; `by` may go up to 155 before the channel would pass 255.
  for (int i = 0; i < c.changedPixels; ++i) actual.At(i, 3) = gdi::Argb(255, 100, 100 + c.by, 100);
  const imagecheck::Difference d = imagecheck::Compare(actual, expected, 2);
  EXPECT_TRUE(d.sameSize);
  EXPECT_EQ(d.pixels, 1000u);
  EXPECT_EQ(d.largestChannelDifference, c.changedPixels > 0 ? c.by : 0);
  // The default tolerance is under test here: 1 pixel of 1000 off by 3 passes, 2 of 1000 fail.
  EXPECT_EQ(d.Within(imagecheck::Tolerance{}), c.expectWithin);
}

// AllDifferByTwo changes 50 pixels, far above one per mille, and still passes, because a
// difference of exactly 2 does not count as a mismatch.
INSTANTIATE_TEST_SUITE_P(Cases, CompareTest,
                         ::testing::Values(CompareCase{"Identical", 0, 0, true},
                                           CompareCase{"AllDifferByTwo", 50, 2, true},
                                           CompareCase{"OnePerMilleDiffersByThree", 1, 3, true},
                                           CompareCase{"TwoPerMilleDifferByThree", 2, 3, false},
                                           CompareCase{"ManyDifferByTwenty", 30, 20, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Compare, DifferentSizesNeverMatchAndGiveNoDifferencePicture) {
  // Same colour and width, one row apart, so that size alone decides the result.
  const gdi::Surface a = Plain(10, 10, 0xFFFFFFFF), b = Plain(10, 11, 0xFFFFFFFF);
  const imagecheck::Difference d = imagecheck::Compare(a, b, 2);
  EXPECT_FALSE(d.sameSize);
  EXPECT_FALSE(d.Within(imagecheck::Tolerance{}));
  EXPECT_EQ(imagecheck::DifferencePicture(a, b, 2).width, 0);
}

TEST(Compare, DifferencePictureMarksMismatchesRedAndFadesTheRest) {
  const gdi::Surface expected = Plain(4, 4, gdi::Argb(255, 0, 0, 0));
  gdi::Surface actual = expected;
  actual.At(1, 2) = gdi::Argb(255, 0, 0, 50);
  const imagecheck::Difference d = imagecheck::Compare(actual, expected, 2);
  EXPECT_EQ(d.mismatched, 1u);
  EXPECT_EQ(d.firstX, 1);
  EXPECT_EQ(d.firstY, 2);
  const gdi::Surface diff = imagecheck::DifferencePicture(actual, expected, 2);
  EXPECT_EQ(diff.ColorAt(1, 2), RGB(255, 0, 0));
  // 191 is three quarters of the way from 0 to 255 (191.25) with the fraction dropped.
  EXPECT_EQ(diff.ColorAt(0, 0), RGB(191, 191, 191));  // black faded toward white
}

TEST(Golden, MissingGoldenFailsAndLeavesTheActualPicture) {
  TempDir golden("missing_golden"), artifacts("missing_artifacts");
  EnvVar a("CARDYX_TEST_ARTIFACTS", artifacts.path().string());
  // Unset explicitly, so that a test run started in update mode does not write the golden whose
  // absence is tested.
  EnvVar u("CARDYX_UPDATE_GOLDENS", std::nullopt);
  EnvVar o("CARDYX_UI_OUT", std::nullopt);
  const gdi::Surface picture = Plain(8, 8, 0xFF00FF00);
  const ::testing::AssertionResult r =
      imagecheck::MatchesGoldenIn(golden.path().string(), picture, "sample");
  EXPECT_FALSE(r);
  EXPECT_NE(std::string(r.message()).find("CARDYX_UPDATE_GOLDENS=1"), std::string::npos);
  EXPECT_TRUE(fs::exists(artifacts.path() / "sample.actual.png"));
  // Without a golden there is nothing to compare with, hence no difference picture.
  EXPECT_FALSE(fs::exists(artifacts.path() / "sample.diff.png"));
}

TEST(Golden, UpdateWritesTheGoldenThatTheNextComparisonMatches) {
  TempDir golden("update_golden"), artifacts("update_artifacts");
  EnvVar a("CARDYX_TEST_ARTIFACTS", artifacts.path().string());
  EnvVar o("CARDYX_UI_OUT", std::nullopt);
  const gdi::Surface picture = Plain(8, 8, gdi::Argb(255, 1, 2, 3));
  {
    // The inner scope ends update mode before the comparisons that follow.
    EnvVar u("CARDYX_UPDATE_GOLDENS", "1");
    EXPECT_TRUE(imagecheck::MatchesGoldenIn(golden.path().string(), picture, "sample"));
  }
  EXPECT_TRUE(fs::exists(golden.path() / "sample.png"));
  // The value 0 must count as off: if it switched updating on, the changed picture below would
  // replace the golden and pass.
  EnvVar u("CARDYX_UPDATE_GOLDENS", "0");
  EXPECT_TRUE(imagecheck::MatchesGoldenIn(golden.path().string(), picture, "sample"));
  gdi::Surface changed = picture;
  // One full row of 8 pixels changes, which gives the "8 of 64 pixels" expected in the message.
  for (int x = 0; x < 8; ++x) changed.At(x, 4) = 0xFFFFFFFF;
  const ::testing::AssertionResult r =
      imagecheck::MatchesGoldenIn(golden.path().string(), changed, "sample");
  EXPECT_FALSE(r);
  EXPECT_NE(std::string(r.message()).find("8 of 64 pixels"), std::string::npos) << r.message();
  EXPECT_TRUE(fs::exists(artifacts.path() / "sample.actual.png"));
  EXPECT_TRUE(fs::exists(artifacts.path() / "sample.diff.png"));
  // The colour equals the golden's, so only the extra row can cause the refusal.
  EXPECT_FALSE(
      imagecheck::MatchesGoldenIn(golden.path().string(), Plain(8, 9, 0xFF010203), "sample"));
}

TEST(Golden, UiOutReceivesEveryCheckedAndWrittenPicture) {
  TempDir out("ui_out"), golden("ui_out_golden");
  // The nested folder does not exist yet; the code under test has to create it.
  EnvVar o("CARDYX_UI_OUT", (out.path() / "nested").string());
  EnvVar u("CARDYX_UPDATE_GOLDENS", "1");
  const gdi::Surface picture = Plain(5, 5, 0xFF0000FF);
  EXPECT_EQ(imagecheck::WritePicture(picture, "written"),
            (out.path() / "nested" / "written.png").string());
  EXPECT_TRUE(imagecheck::MatchesGoldenIn(golden.path().string(), picture, "checked"));
  EXPECT_TRUE(fs::exists(out.path() / "nested" / "checked.png"));
}

TEST(Golden, NamesThatCouldLeaveTheFolderAreRefused) {
  TempDir golden("bad_name");
  EnvVar u("CARDYX_UPDATE_GOLDENS", "1");
  // Update mode is on, so an accepted name would write a file next to the golden folder instead of
  // merely failing to find one.
  EXPECT_FALSE(
      imagecheck::MatchesGoldenIn(golden.path().string(), Plain(2, 2, 0xFF000000), "../escape"));
  EXPECT_FALSE(fs::exists(golden.path().parent_path() / "escape.png"));
}

TEST(Golden, StoredGoldenOfACanvasDrawing) {
  Canvas canvas(24, 16);
  HBRUSH brush = CreateSolidBrush(RGB(0, 0, 255));
  RECT r{4, 4, 12, 10};
  FillRect(canvas.dc(), &r, brush);
  // FillRect takes the brush as an argument and never selects it, so it can be deleted at once.
  DeleteObject(brush);
  // Hand-known pixels: the rectangle covers [4, 12) x [4, 10).
  EXPECT_EQ(canvas.At(4, 4), RGB(0, 0, 255));
  EXPECT_EQ(canvas.At(11, 9), RGB(0, 0, 255));
  EXPECT_EQ(canvas.At(12, 9), RGB(255, 255, 255));
  EXPECT_EQ(canvas.At(11, 10), RGB(255, 255, 255));
  // No EnvVar guards this call, so the environment the tests were started with applies.
  EXPECT_TRUE(imagecheck::MatchesGolden(canvas.surface(), "imagecheck_blue_rectangle"));
}

}  // namespace
