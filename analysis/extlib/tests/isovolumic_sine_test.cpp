#include "analysis/extlib/isovolumic_sine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using Cardyx::IsovolumicSegments;

TEST(FirstDerivativeExtremes, LastLargestAndFirstSmallest) {
  int iMax = -1, iMin = -1;
  EXPECT_TRUE(
      Cardyx::FindFirstDerivativeExtremes(std::vector<float>{1, 5, 5, -3, -3, 0}, iMax, iMin));
  EXPECT_EQ(iMax, 2);
  EXPECT_EQ(iMin, 3);
  // A fall before the rise is no beat.
  EXPECT_FALSE(Cardyx::FindFirstDerivativeExtremes(std::vector<float>{-3, 0, 5}, iMax, iMin));
  EXPECT_FALSE(Cardyx::FindFirstDerivativeExtremes(std::vector<float>{}, iMax, iMin));
}

TEST(FilterWindows, QuarterOfTheSpanRoundedToAnOddCount) {
  EXPECT_EQ(Cardyx::FirstDerivativeWindow(100), 25);  // 2 · floor(12.5) + 1
  EXPECT_EQ(Cardyx::FirstDerivativeWindow(7), 1);
  EXPECT_EQ(Cardyx::SecondDerivativeWindow(10, 50), 11);  // 2 · floor(5) + 1
}

// A 20-sample beat with hand-made derivatives. Worked through by hand:
//   iMax = 4 (d1 = 10), iMin = 11 (d1 = −12);
//   contraction start: back from 3, first d1 <= 2 is at 1;
//   contraction end: first rise of d2 after iMax, −5 → −4 at 7;
//   relaxation peak: back from 11 while d1 < 0 (11, 10, 9, 8), smallest d2 is −7 at 9;
//   relaxation end: first d1 >= −2.4 from 11 is −2 at 15;
//   relaxation start: from 9, first p <= p[7] = 50 is 49 at 10;
//   half span G = min(15 − 10, 7 − 1) / 4 = 1: second segment max(10, 10) … min(12, 15).
struct HandBeat {
  std::vector<float> p{10, 11, 14, 20, 30, 40, 47, 50, 52, 53,
                       49, 45, 35, 25, 18, 14, 12, 11, 10, 10};
  std::vector<float> d1{0, 1, 3, 8, 10, 9, 6, 2, -1, -4, -9, -12, -10, -5, -3, -2, -1, 0, 0, 0};
  std::vector<float> d2{0, 2, 4, 3, 0, -3, -5, -4, -6, -7, -2, 0, 5, 3, 2, 1, 0, 0, 0, 0};
};

TEST(IsovolumicSegments, LandmarksOfAHandMadeBeat) {
  const HandBeat b;
  IsovolumicSegments s;
  ASSERT_TRUE(Cardyx::FindIsovolumicSegments(b.p, b.d1, b.d2, 4, 11, 5, s));
  EXPECT_EQ(s.contractionStart, 1);
  EXPECT_EQ(s.contractionEnd, 7);
  EXPECT_EQ(s.relaxationPeak, 9);
  EXPECT_EQ(s.relaxationEnd, 15);
  EXPECT_EQ(s.relaxationStart, 10);
  EXPECT_EQ(s.fitStart2, 10);
  EXPECT_EQ(s.fitEnd2, 12);
  EXPECT_EQ(s.PointCount(), 10);

  std::vector<double> x, y;
  Cardyx::IsovolumicFitPoints(b.p, s, x, y);
  EXPECT_EQ(x, (std::vector<double>{1, 2, 3, 4, 5, 6, 7, 10, 11, 12}));
  EXPECT_EQ(y, (std::vector<double>{11, 14, 20, 30, 40, 47, 50, 49, 45, 35}));

  // Pmax = 53: a0 = a1 = 39.75; a2 = 1.6π / (12 + 1 − 1); a3 = −0.4π.
  const std::array<double, 4> start = Cardyx::IsovolumicSineStart(b.p, s);
  EXPECT_DOUBLE_EQ(start[0], 39.75);
  EXPECT_DOUBLE_EQ(start[1], 39.75);
  EXPECT_DOUBLE_EQ(start[2], 5.026548245743669 / 12);
  EXPECT_DOUBLE_EQ(start[3], -1.2566370614359172);
}

TEST(IsovolumicSegments, RelaxationStartFallsBackToTheDerivativeMinimum) {
  // With p[10] above p[7] the scan from 9 reaches iMin = 11 first.
  HandBeat b;
  b.p[10] = 51;
  IsovolumicSegments s;
  ASSERT_TRUE(Cardyx::FindIsovolumicSegments(b.p, b.d1, b.d2, 4, 11, 5, s));
  EXPECT_EQ(s.relaxationStart, 11);
  // G = min(15 − 11, 6) / 4 = 1: the second segment is 11 … 12.
  EXPECT_EQ(s.fitStart2, 11);
  EXPECT_EQ(s.fitEnd2, 12);
}

TEST(IsovolumicSegments, ContractionEndScanNeverReadsBeforeTheFirstSample) {
  // The dP/dt maximum at sample 0 with the scan starting there: d2[−1] does not exist.
  const std::vector<float> p{10, 20, 25, 20, 10}, d1{9, 4, 0, -6, -2}, d2{-1, -3, -5, -2, 4};
  IsovolumicSegments s;
  ASSERT_TRUE(Cardyx::FindIsovolumicSegments(p, d1, d2, 0, 3, 0, s));
  EXPECT_EQ(s.contractionEnd, 0);  // d2 first rises at iMin itself: the end stays at iMax
  EXPECT_EQ(s.contractionStart, 0);
}

// The span of d2 the landmarks' search reads, worked by hand, and the same segments from a d2
// that is NaN everywhere else.
TEST(IsovolumicSegments, SecondDerivativeSpanIsAllTheSearchReads) {
  const auto segmentsWithD2Only = [](const std::vector<float>& p, const std::vector<float>& d1,
                                     const std::vector<float>& d2, int iMax, int iMin,
                                     int candidate, int first, int last) {
    std::vector<float> partial(d2.size(), std::nanf(""));
    for (int i = first; i <= last; ++i) partial[i] = d2[i];
    IsovolumicSegments whole, part;
    EXPECT_TRUE(Cardyx::FindIsovolumicSegments(p, d1, d2, iMax, iMin, candidate, whole));
    EXPECT_TRUE(Cardyx::FindIsovolumicSegments(p, d1, partial, iMax, iMin, candidate, part));
    EXPECT_EQ(part.contractionStart, whole.contractionStart);
    EXPECT_EQ(part.contractionEnd, whole.contractionEnd);
    EXPECT_EQ(part.relaxationPeak, whole.relaxationPeak);
    EXPECT_EQ(part.relaxationEnd, whole.relaxationEnd);
    EXPECT_EQ(part.relaxationStart, whole.relaxationStart);
    EXPECT_EQ(part.fitStart2, whole.fitStart2);
    EXPECT_EQ(part.fitEnd2, whole.fitEnd2);
  };
  // The hand-made beat: the contraction scan reads 4 … 10 (i − 1 from iMax), the relaxation
  // search 11 back to 8 (d1 = −1 is the last negative value): 4 … 11.
  const HandBeat b;
  int first = -1, last = -1;
  Cardyx::SecondDerivativeSpan(b.d1, 4, 11, 5, first, last);
  EXPECT_EQ(first, 4);
  EXPECT_EQ(last, 11);
  segmentsWithD2Only(b.p, b.d1, b.d2, 4, 11, 5, first, last);
  // A contraction scan that starts after the negative run: the run sets the start (8).
  Cardyx::SecondDerivativeSpan(b.d1, 4, 11, 10, first, last);
  EXPECT_EQ(first, 8);
  EXPECT_EQ(last, 11);
  segmentsWithD2Only(b.p, b.d1, b.d2, 4, 11, 10, first, last);
  // The dP/dt maximum at sample 0: the scan from 1 reads d2[0].
  const std::vector<float> p{10, 20, 25, 20, 10}, d1{9, 4, 0, -6, -2}, d2{-1, -3, -5, -2, 4};
  Cardyx::SecondDerivativeSpan(d1, 0, 3, 0, first, last);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(last, 3);
  segmentsWithD2Only(p, d1, d2, 0, 3, 0, first, last);
  // Arguments the search refuses: the whole series.
  Cardyx::SecondDerivativeSpan(d1, 3, 3, 0, first, last);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(last, 4);
}

}  // namespace
