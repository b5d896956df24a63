// Tests of the PVA calculation text built from the results model's relations.
#include "analysis/pva_formula.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "analysis/tests/pva_results_fixture.h"

namespace {

using pva_test::TwoRecordAnalysis;

// The numbers of a PVA call after its name and channels, as written and as read back.
std::vector<std::string> CallNumbers(const std::u16string& call) {
  const std::string text(call.begin(), call.end());
  std::vector<std::string> numbers;
  std::size_t at = text.find(", ch2, ");
  EXPECT_NE(at, std::string::npos) << text;
  for (at += 7; at < text.size();) {
    const std::size_t end = text.find_first_of(",)", at);
    numbers.push_back(text.substr(at, end - at));
    at = end + 2;
  }
  return numbers;
}

TEST_F(TwoRecordAnalysis, PvaFormulaCarriesTheLinearRelationsAndTheirIntersectionExactly) {
  // ESPVR P = 10 V - 20 and EDPVR P = 0.5 V - 10 meet at V = 10 / 9.5, P = 100 / 9.5 - 20.
  const std::u16string call = Cardyx::BuildPvaFormula(*model_, settings_).ToStdString();
  EXPECT_EQ(call.rfind(u"PVACalc(cardyx, ch1, ch2, 0, 0, ", 0), 0u)
      << std::string(call.begin(), call.end());
  const std::vector<std::string> numbers = CallNumbers(call);
  ASSERT_EQ(numbers.size(), 9u);
  // e and f (linear relations), Pi, Vi, the ESPVR's terms, the EDPVR's.
  const double want[9] = {0, 0, 100 / 9.5 - 20, 10 / 9.5, -20, 10, 0, -10, 0.5};
  for (std::size_t i = 0; i < 9; ++i) {
    // Each number is the shortest text of a double (so it reads back as that double, not six
    // digits of it), within rounding of the exact intersection and terms.
    const double value = std::strtod(numbers[i].c_str(), nullptr);
    char shortest[32];
    const auto written = std::to_chars(shortest, shortest + sizeof shortest, value);
    EXPECT_EQ(numbers[i], std::string(shortest, written.ptr)) << i;
    EXPECT_NEAR(value, want[i], 1e-14 * std::abs(want[i])) << numbers[i];
  }
  // The intersection keeps its digits: six of them would be 1e-6 off.
  EXPECT_GE(numbers[3].size(), 16u) << numbers[3];
}

TEST_F(TwoRecordAnalysis, PvaFormulaFallsBackWithoutRelations) {
  const std::u16string fallback = u"PVACalc(cardyx, -1 , 0, 0, 0, 0, 0, 0, 0)";
  // While the host samples.
  host_.sampling = true;
  EXPECT_EQ(Cardyx::BuildPvaFormula(*model_, settings_).ToStdString(), fallback);
  host_.sampling = false;
  // Too few included loops for the regressions.
  model_->SetExcludedLoops({0, 1, 2, 3});
  EXPECT_EQ(Cardyx::BuildPvaFormula(*model_, settings_).ToStdString(), fallback);
  // An ESPVR type without a relation has no intersection.
  model_->SetExcludedLoops({1});
  settings_.SetInt(Cardyx::kModelLoopView, Cardyx::kSettingEspvrType, 7);
  EXPECT_EQ(Cardyx::BuildPvaFormula(*model_, settings_).ToStdString(), fallback);
}

TEST_F(TwoRecordAnalysis, PvaFormulaIsInstalledThroughTheModel) {
  model_->SetPvaFormulaBuilder(Cardyx::MakePvaFormulaBuilder(settings_));
  model_->InstallPvaCalculation();
  EXPECT_EQ(host_.installed[model_->First().PvaType().id],
            Cardyx::BuildPvaFormula(*model_, settings_).ToStdString());
  EXPECT_EQ(CallNumbers(host_.installed[model_->First().PvaType().id]).size(), 9u);
}

}  // namespace
