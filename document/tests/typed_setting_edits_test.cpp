// The typed setting edits of the calibration pages: the setting each one writes, the equality
// that leaves a value alone, the one snapshot per edit, locks, and that they never commit.
#include <gtest/gtest.h>

#include <bit>
#include <variant>

#include "document/model_base.h"
#include "document/setting_ids.h"
#include "document/tests/test_model_host.h"
#include "testsuite/test_host.h"

// The file's own namespace: its helpers and using-directives stay out of the other test files
// compiled with it in one unity batch.
namespace typed_setting_edits_test {

namespace {

using Cardyx::ModelBaseNoTpl;
using Cardyx::UnitSetting;
using document_test::TestModelHost;

constexpr char16_t kMicro = u'\u00B5';
std::uint64_t Bits(double v) { return std::bit_cast<std::uint64_t>(v); }

class TypedEditsTest : public ::testing::Test {
 protected:
  TestSuite::TestHost testHost;  // first in, last out
  TestModelHost host;
  ModelBaseNoTpl& Model(int id) { return *host.GetModel(id); }
};

TEST_F(TypedEditsTest, EachEditWritesItsSettingInItsModel) {
  using DoubleEdit = bool (*)(ModelBaseNoTpl&, double);
  using BoolEdit = bool (*)(ModelBaseNoTpl&, bool);
  using UnitEdit = bool (*)(ModelBaseNoTpl&, const UnitSetting&);
  struct Row {
    int model, setting;
    std::variant<DoubleEdit, BoolEdit, UnitEdit> edit;
  };
  const Row rows[] = {
      {2, 3, &Cardyx::SetPressureBase1Setting},
      {2, 4, &Cardyx::SetPressureConverted1Setting},
      {2, 5, &Cardyx::SetPressureBase2Setting},
      {2, 6, &Cardyx::SetPressureConverted2Setting},
      {2, 7, &Cardyx::SetPressureAppliedSetting},
      {3, 8, &Cardyx::SetConductanceBase1Setting},
      {3, 9, &Cardyx::SetConductanceConverted1Setting},
      {3, 10, &Cardyx::SetConductanceBase2Setting},
      {3, 11, &Cardyx::SetConductanceConverted2Setting},
      {3, 12, &Cardyx::SetConductanceAppliedSetting},
      {3, 13, &Cardyx::SetConductanceUnitSetting},
      {15, 77, &Cardyx::SetPhaseBase1Setting},
      {15, 78, &Cardyx::SetPhaseConverted1Setting},
      {15, 79, &Cardyx::SetPhaseBase2Setting},
      {15, 80, &Cardyx::SetPhaseConverted2Setting},
      {15, 81, &Cardyx::SetPhaseAppliedSetting},
      {11, 49, &Cardyx::SetVolumeUnitSetting},
      {11, 52, &Cardyx::SetVolumeConverted1Setting},
      {11, 53, &Cardyx::SetVolumeConverted2Setting},
  };
  for (const Row& row : rows) {
    ModelBaseNoTpl& m = Model(row.model);
    ASSERT_FALSE(m.HasSnapshot()) << row.setting;
    if (auto* d = std::get_if<DoubleEdit>(&row.edit)) {
      EXPECT_TRUE((*d)(m, 42.5)) << row.setting;
      EXPECT_EQ(*m.GetDoubleSetting(row.setting), 42.5) << row.setting;
    } else if (auto* b = std::get_if<BoolEdit>(&row.edit)) {
      EXPECT_TRUE((*b)(m, true)) << row.setting;
      EXPECT_TRUE(*m.GetBoolSetting(row.setting)) << row.setting;
    } else {
      const UnitSetting unit(u"X", u'k');
      EXPECT_TRUE(std::get<UnitEdit>(row.edit)(m, unit)) << row.setting;
      EXPECT_EQ(*m.GetUnitSetting(row.setting), unit) << row.setting;
    }
    EXPECT_TRUE(m.HasSnapshot()) << row.setting;
    m.Revert();
  }
}

TEST_F(TypedEditsTest, NearlyEqualValuesAreLeftAloneAndNothingIsCommitted) {
  ModelBaseNoTpl& pressure = Model(Cardyx::kModelPressureCalib);
  *pressure.GetDoubleSetting(4) = 1.0 + 1e-14;
  host.recorder.Observe(pressure);
  EXPECT_TRUE(Cardyx::SetPressureConverted1Setting(pressure, 1.0));
  EXPECT_FALSE(pressure.HasSnapshot());
  EXPECT_EQ(*pressure.GetDoubleSetting(4), 1.0 + 1e-14);
  EXPECT_FALSE(pressure.Commit());
  EXPECT_EQ(host.recorder.Summary(), "");

  *pressure.GetDoubleSetting(6) = 0.0;
  EXPECT_TRUE(Cardyx::SetPressureConverted2Setting(pressure, 1e-40));  // both below 1e-32
  EXPECT_FALSE(pressure.HasSnapshot());
  EXPECT_EQ(*pressure.GetDoubleSetting(6), 0.0);

  EXPECT_TRUE(Cardyx::SetPressureConverted2Setting(pressure, 1e-20));  // 0 against 1e-20
  EXPECT_TRUE(pressure.HasSnapshot());
  EXPECT_EQ(*pressure.GetDoubleSetting(6), 1e-20);
  EXPECT_TRUE(host.recorder.Summary().empty());  // the edit itself notifies nothing
}

TEST_F(TypedEditsTest, TheEmptyFieldOverItselfIsNoChange) {
  ModelBaseNoTpl& volume = Model(Cardyx::kModelVolumeCalib);
  ASSERT_EQ(Bits(*volume.GetDoubleSetting(52)), 0x7FF8700000000000ull);  // the default
  EXPECT_TRUE(Cardyx::SetVolumeConverted1Setting(volume, Cardyx::EmptyNumber()));
  EXPECT_FALSE(volume.HasSnapshot());
  // The other NaN is a change, and is stored bit for bit.
  EXPECT_TRUE(Cardyx::SetVolumeConverted1Setting(volume, Cardyx::InvalidNumber()));
  EXPECT_TRUE(volume.HasSnapshot());
  EXPECT_EQ(Bits(*volume.GetDoubleSetting(52)), 0x7FF8600000000000ull);
}

TEST_F(TypedEditsTest, TwoEditsTakeOneSnapshotOfTheValuesBeforeTheFirst) {
  ModelBaseNoTpl& phase = Model(Cardyx::kModelPhaseCalib);
  *phase.GetDoubleSetting(78) = 5.0;
  *phase.GetDoubleSetting(80) = 6.0;
  EXPECT_TRUE(Cardyx::SetPhaseConverted1Setting(phase, 7.0));
  EXPECT_TRUE(Cardyx::SetPhaseConverted2Setting(phase, 8.0));
  EXPECT_TRUE(Cardyx::SetPhaseConverted1Setting(phase, 9.0));
  host.recorder.Observe(phase);
  phase.Revert();  // assigns the snapshot back
  EXPECT_EQ(*phase.GetDoubleSetting(78), 5.0);
  EXPECT_EQ(*phase.GetDoubleSetting(80), 6.0);
  EXPECT_EQ(host.recorder.Summary(), "34{78,80}");
}

TEST_F(TypedEditsTest, UnitsCompareTextAndPrefix) {
  ModelBaseNoTpl& conductance = Model(Cardyx::kModelConductanceCalib);
  *conductance.GetUnitSetting(13) = UnitSetting(u"S", kMicro);
  EXPECT_TRUE(Cardyx::SetConductanceUnitSetting(conductance, UnitSetting(u"S", u'm')));
  EXPECT_TRUE(conductance.HasSnapshot());  // µS to mS is a change
  conductance.Revert();
  *conductance.GetUnitSetting(13) = UnitSetting(u"S", u'm');
  EXPECT_TRUE(Cardyx::SetConductanceUnitSetting(conductance, UnitSetting(u"S", u'm')));
  EXPECT_FALSE(conductance.HasSnapshot());
}

// A model that locks every setting, binding two of the edited ones.
class LockedModel final : public Cardyx::ModelBase<2> {
 public:
  explicit LockedModel(Cardyx::ModelHost& host) : ModelBase(host) {
    BindSetting(4, Cardyx::MakeSettingValue<Cardyx::SettingType::kDouble>(value_));
    BindSetting(13, Cardyx::MakeSettingValue<Cardyx::SettingType::kUnit>(unit_));
  }
  bool IsSettingLocked(int) const override { return true; }

 private:
  double value_ = 3.0;
  UnitSetting unit_{u"S", u'm'};
};

TEST_F(TypedEditsTest, LockedSettingsAreRefusedUntouched) {
  auto model = Cardyx::MakeSharedModel(new LockedModel(host));
  EXPECT_FALSE(Cardyx::SetPressureConverted1Setting(*model, 4.0));
  EXPECT_FALSE(Cardyx::SetConductanceUnitSetting(*model, UnitSetting(u"RVU", 0)));
  EXPECT_EQ(*model->GetDoubleSetting(4), 3.0);
  EXPECT_EQ(*model->GetUnitSetting(13), UnitSetting(u"S", u'm'));
  EXPECT_FALSE(model->HasSnapshot());
}

}  // namespace

}  // namespace typed_setting_edits_test
