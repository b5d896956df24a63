// Tests of the PVA calculation text built from the results model's relations.
#include "analysis/pva_formula.h"

#include <gtest/gtest.h>

#include "analysis/tests/pva_results_fixture.h"

namespace {

using pva_test::TwoRecordAnalysis;

TEST_F(TwoRecordAnalysis, PvaFormulaCarriesTheLinearRelationsAndTheirIntersection) {
  // ESPVR P = 10 V - 20 and EDPVR P = 0.5 V - 10 meet at V = 10 / 9.5, P = 100 / 9.5 - 20.
  EXPECT_EQ(Cardyx::BuildPvaFormula(*model_, settings_).ToStdString(),
            u"PVACalc(cardyx, ch1, ch2, 0, 0, -9.47368, 1.05263, -20, 10, 0, -10, 0.5)");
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
            u"PVACalc(cardyx, ch1, ch2, 0, 0, -9.47368, 1.05263, -20, 10, 0, -10, 0.5)");
}

}  // namespace
