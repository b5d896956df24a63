// Tests of the detector and analyzer calculation texts.
#include "analysis/formula_texts.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using Cardyx::DataPosition;
using Cardyx::SetupSettings;

std::u16string Str(const Qor::String& s) { return s.ToStdString(); }

SetupSettings WorkedExample() {
  SetupSettings s;
  // Channels are numbered from 0 in the settings and from 1 in the text: 0 is written as ch1.
  s.pressureChannel = 0;
  s.volumeChannel = 1;
  s.minimumPeakHeight = 10;
  s.minimumPeriod = 0.2;
  s.wholeChannel = 1;
  // The text gives the two numbers of a position in the opposite order: {1234, 1} in the selection
  // case below comes out as 1, 1234.
  s.analysisStart = {0, 0};
  return s;
}

TEST(FormulaTexts, TheWorkedExampleExactly) {
  // The volume channel is set to 1, yet ch2 does not appear: this builder writes pvvolumewithoutvp
  // in its place.
  EXPECT_EQ(Str(Cardyx::BuildAnalyzerFormula(WorkedExample(), {}, false, Cardyx::kNoPosition,
                                             Cardyx::kNoPosition)),
            u"CardyxAnalyzer(ch1, pvvolumewithoutvp, PVEdpDet(ch1, CMPeakDet(ch1, 10, 0.2), 10, "
            u"0, 0, 2147483647, 2147483647), 0, 0, 0, 0, 2147483647, 2147483647, 0, 0)");
}

TEST(FormulaTexts, VariantsOfTheDetectorAndTheLimits) {
  struct Case {
    const char* name;
    SetupSettings setup;
    bool omitLimits;
    DataPosition start, end;
    std::u16string expected;
  };
  SetupSettings ecg = WorkedExample();
  ecg.loopDetectionFromEcg = 1;
  ecg.ecgEventSource = Qor::String(u"threshold(ch3, 0.5)");
  SetupSettings online = WorkedExample();
  // The online flag wins over wholeChannel, so both end limits become -1 instead of 2147483647.
  online.online = true;
  online.wholeChannel = 1;
  SetupSettings selection = WorkedExample();
  selection.wholeChannel = 0;
  selection.pressureChannel = 2;
  // Together with the period below this covers both exponent forms, 1e-05 and 2.5e+06, while 10
  // and 0.2 in the worked example stay plain.
  selection.minimumPeakHeight = 0.00001;
  selection.minimumPeriod = 2.5e6;
  selection.analysisStart = {1234, 1};
  selection.analysisEnd = {5678, 3};
  const Case cases[] = {
      {"FromEcgNamesNoChannel", ecg, false, Cardyx::kNoPosition, Cardyx::kNoPosition,
       u"PVEcgEdpDet(threshold(ch3, 0.5), 0, 0, 2147483647, 2147483647)"},
      {"OnlineEndsAtMinusOneWhateverTheRange", online, false, Cardyx::kNoPosition,
       Cardyx::kNoPosition, u"PVEdpDet(ch1, CMPeakDet(ch1, 10, 0.2), 10, 0, 0, -1, -1)"},
      {"SelectionTakesTheStoredPositionsAndSmallNumbersUseExponents", selection, false,
       Cardyx::kNoPosition, Cardyx::kNoPosition,
       u"PVEdpDet(ch3, CMPeakDet(ch3, 1e-05, 2.5e+06), 1e-05, 1, 1234, 3, 5678)"},
      {"GivenPositionsAreWrittenAsGiven", selection, false, DataPosition{7, 2}, DataPosition{9, 4},
       u"PVEdpDet(ch3, CMPeakDet(ch3, 1e-05, 2.5e+06), 1e-05, 2, 7, 4, 9)"},
      {"OmittedLimits", WorkedExample(), true, Cardyx::kNoPosition, Cardyx::kNoPosition,
       u"PVEdpDet(ch1, CMPeakDet(ch1, 10, 0.2), 10)"},
  };
  for (const Case& c : cases) {
    // kNoPosition leaves the limits to the settings, and a real position replaces them: the
    // selection's stored 1, 1234 gives way to 2, 7 when {7, 2} is passed.
    EXPECT_EQ(Str(Cardyx::BuildEdpDetectorFormula(c.setup, c.omitLimits, c.start, c.end)),
              c.expected)
        << c.name;
  }
}

TEST(FormulaTexts, AnalyzerWithTheVolumeChannelAndEveryMode) {
  SetupSettings s = WorkedExample();
  // Written as ch5, in the place that pvvolumewithoutvp takes in the form without a volume
  // channel.
  s.volumeChannel = 4;
  // All three modes are 1, so the expected text shows that each one is written but not which place
  // belongs to which mode. The 2 after the detector comes from the braced argument.
  s.strokeVolumeMode = 1;
  s.endSystolicMode = 1;
  s.ejectionFractionMethod = 1;
  EXPECT_EQ(
      Str(Cardyx::BuildAnalyzerFormulaWithVolume(s, {2}, Cardyx::kNoPosition, Cardyx::kNoPosition)),
      u"CardyxAnalyzer(ch1, ch5, PVEdpDet(ch1, CMPeakDet(ch1, 10, 0.2), 10, 0, 0, "
      u"2147483647, 2147483647), 2, 1, 0, 0, 2147483647, 2147483647, 1, 1)");
}

}  // namespace
