// The value and apply checks of the calibration models (2, 3, 5, 6, 10, 11, 14 to 19) as one
// table of cases, with the texts the step pages show.
#include <gtest/gtest.h>

#include <functional>

#include "document/setting_ids.h"
#include "document/tests/test_model_host.h"
#include "testsuite/test_host.h"

namespace {

using Cardyx::EmptyNumber;
using Cardyx::InvalidNumber;
using Cardyx::ModelBaseNoTpl;
using Cardyx::SettingType;
using document_test::Set;
using document_test::TestModelHost;
using T = SettingType;

struct Expect {
  bool failed;
  std::u16string caption, message;
};
const Expect kOk{false, u"", u""};
const Expect kNotApplied{true, u"", u""};
Expect NotANumber(std::u16string message) { return {true, u"Not A Number", std::move(message)}; }
Expect Invalid(std::u16string message) {
  return {true, u"Invalid Calibration Value", std::move(message)};
}
Expect CannotApply(std::u16string message) {
  return {true, u"Can't Apply Calibration", std::move(message)};
}
const std::u16string kTextNotANumber = u"The text entered is not a number.";

// The set-up (model 1): workflow mode, kind, and whether its step is complete (both source
// channels chosen; a kind is chosen whenever `kind` is not 0).
struct Setup {
  bool workflowOn;
  std::int32_t kind;
  bool complete;
};
const Setup kOff{false, 0, false};
const Setup kOnIncomplete{true, 0, false};

void Doubles(ModelBaseNoTpl& m, std::initializer_list<std::pair<int, double>> values) {
  for (const auto& [id, value] : values) Set<T::kDouble>(m, id, value);
}

struct Case {
  const char* name;
  int modelId;
  Setup setup;
  std::function<void(TestModelHost&, ModelBaseNoTpl&)> edit;
  Expect values, apply;
};

// Pressure values 3 = 0.85, 4 = 0, 5 = 1.8, 6 = 100 with 7 set.
void GoodPressure(TestModelHost&, ModelBaseNoTpl& m) {
  Doubles(m, {{3, 0.85}, {4, 0.0}, {5, 1.8}, {6, 100.0}});
  Set<T::kBool>(m, 7, true);
}
void GoodVolume(ModelBaseNoTpl& m) {
  Doubles(m, {{50, 1.0}, {51, 2.0}, {52, 10.0}, {53, 20.0}});
  Set<T::kBool>(m, 54, true);
}

const Case kCases[] = {
    // ---- pressure (2)
    {"pressure complete and applied", 2, kOff, GoodPressure, kOk, kOk},
    {"pressure base values equal within NearlyEqual", 2, kOff,
     [](TestModelHost& h, ModelBaseNoTpl& m) {
       GoodPressure(h, m);
       Set<T::kDouble>(m, 5, 0.85 + 1e-15);
     },
     Invalid(u"The base pressure values cannot be equal."), kOk},
    {"pressure converted values equal", 2, kOff,
     [](TestModelHost&, ModelBaseNoTpl& m) {
       Doubles(m, {{3, 1}, {5, 2}, {4, 7}, {6, 7}});
     },
     Invalid(u"The converted pressure values cannot be equal."), kNotApplied},
    {"pressure both base values invalid names the first", 2, kOff,
     [](TestModelHost&, ModelBaseNoTpl& m) {
       Doubles(m, {{3, InvalidNumber()}, {5, InvalidNumber()}});
     },
     NotANumber(u"The first base pressure value is not a number."),
     CannotApply(u"Fill in all the pressure calibration boxes before applying.")},
    {"pressure second converted value invalid", 2, kOff,
     [](TestModelHost&, ModelBaseNoTpl& m) {
       Doubles(m, {{6, InvalidNumber()}});
     },
     NotANumber(u"The second converted pressure value is not a number."),
     CannotApply(u"Fill in all the pressure calibration boxes before applying.")},
    {"pressure with the set-up step incomplete", 2, kOnIncomplete, GoodPressure, kOk,
     CannotApply(u"Complete the setup step before applying pressure calibration.")},
    {"pressure with the set-up step complete", 2, {true, 3, true}, GoodPressure, kOk, kOk},
    {"pressure valid, not applied", 2, kOff,
     [](TestModelHost& h, ModelBaseNoTpl& m) {
       GoodPressure(h, m);
       Set<T::kBool>(m, 7, false);
     },
     kOk, kNotApplied},
    // ---- conductance (3)
    {"conductance second base value invalid", 3, kOff,
     [](TestModelHost&, ModelBaseNoTpl& m) {
       Doubles(m, {{10, InvalidNumber()}});
     },
     NotANumber(u"The second base conductance value is not a number."),
     CannotApply(u"Fill in all the conductance calibration boxes before applying.")},
    {"conductance first converted value invalid", 3, kOff,
     [](TestModelHost&, ModelBaseNoTpl& m) {
       Doubles(m, {{9, InvalidNumber()}});
     },
     NotANumber(u"The first converted conductance value is not a number."),
     CannotApply(u"Fill in all the conductance calibration boxes before applying.")},
    {"conductance with the set-up step incomplete", 3, kOnIncomplete,
     [](TestModelHost&, ModelBaseNoTpl& m) {
       Doubles(m, {{8, 1}, {10, 2}, {9, 3}, {11, 4}});
     },
     kOk, CannotApply(u"Complete the setup step before applying conductance calibration.")},
    // ---- volume (11)
    {"volume first base value invalid",
     11,
     kOff,
     [](TestModelHost&, ModelBaseNoTpl& m) {
       Doubles(m, {{50, InvalidNumber()}});
     },
     {true, kTextNotANumber, u"The first base volume value is not a number."},
     CannotApply(u"Fill in all the volume calibration boxes before applying.")},
    {"volume converted values equal", 11, kOff,
     [](TestModelHost&, ModelBaseNoTpl& m) {
       Doubles(m, {{50, 1}, {51, 2}, {52, 5}, {53, 5}});
     },
     Invalid(u"The converted volume values cannot be equal."), kNotApplied},
    {"volume with the set-up step incomplete", 11, kOnIncomplete,
     [](TestModelHost&, ModelBaseNoTpl& m) { GoodVolume(m); }, kOk,
     CannotApply(u"Complete the setup step before applying volume calibration.")},
    // ---- alpha (10)
    {"alpha negative",
     10,
     kOff,
     [](TestModelHost&, ModelBaseNoTpl& m) {
       Doubles(m, {{42, -0.5}});
     },
     {true, u"Out of Range", u"The alpha factor must be greater than 0"},
     kNotApplied},
    // A tiny alpha is not 0: the setting's range refuses it in its own words.
    {"alpha 0",
     10,
     kOff,
     [](TestModelHost&, ModelBaseNoTpl& m) {
       Doubles(m, {{42, 0.0}});
     },
     {true, u"Out of Range", u"Alpha can not be exactly 0.0"},
     kNotApplied},
    {"alpha invalid", 10, kOff,
     [](TestModelHost&, ModelBaseNoTpl& m) {
       Doubles(m, {{42, InvalidNumber()}});
     },
     NotANumber(u"The alpha value is not a number."),
     CannotApply(u"Fill in all the alpha calibration boxes before applying.")},
    {"alpha empty", 10, kOff, [](TestModelHost&, ModelBaseNoTpl&) {}, kOk,
     CannotApply(u"Fill in all the alpha calibration boxes before applying.")},
    {"alpha on cardiac output ignores an invalid stroke volume", 10, {true, 1, true},
     [](TestModelHost&, ModelBaseNoTpl& m) {
       Doubles(m, {{42, 1.2}, {47, InvalidNumber()}});
       Set<T::kInt>(m, 44, 1);
       Set<T::kBool>(m, 43, true);
     },
     kOk, kOk},
    {"alpha on cardiac output with an invalid base output", 10, kOff,
     [](TestModelHost&, ModelBaseNoTpl& m) {
       Doubles(m, {{42, 1.2}, {45, InvalidNumber()}});
       Set<T::kInt>(m, 44, 1);
     },
     NotANumber(u"The base cardiac output value is not a number."), kNotApplied},
    {"alpha on stroke volume with an invalid scaled stroke volume", 10, kOff,
     [](TestModelHost&, ModelBaseNoTpl& m) {
       Doubles(m, {{42, 1.2}, {48, InvalidNumber()}});
     },
     NotANumber(u"The scaled stroke volume value is not a number."), kNotApplied},
    // ---- cuvette (5)
    {"cuvette slope beyond the range",
     5,
     kOff,
     [](TestModelHost&, ModelBaseNoTpl& m) {
       Doubles(m, {{15, 2.5e5}, {16, 1}});
     },
     {true, u"Out of Range", u"The slope must be between -100000 and 100000."},
     kNotApplied},
    {"cuvette slope zero",
     5,
     kOff,
     [](TestModelHost&, ModelBaseNoTpl& m) {
       Doubles(m, {{15, 0.0}});
     },
     {true, u"Invalid Slope", u"The slope can not be zero."},
     CannotApply(u"Fill in all the cuvette calibration boxes before applying.")},
    // Not zero, but smaller in size than the settings tell from it: refused as 0 is.
    {"cuvette slope below the smallest size",
     5,
     kOff,
     [](TestModelHost&, ModelBaseNoTpl& m) {
       Doubles(m, {{15, -1e-40}});
     },
     {true, u"Invalid Slope", u"The slope can not be zero."},
     CannotApply(u"Fill in all the cuvette calibration boxes before applying.")},
    {"cuvette slope of the smallest size",
     5,
     kOff,
     [](TestModelHost&, ModelBaseNoTpl& m) {
       Doubles(m, {{15, 1e-32}, {16, 0}});
     },
     kOk, kNotApplied},
    {"cuvette intercept beyond the range",
     5,
     kOff,
     [](TestModelHost&, ModelBaseNoTpl& m) {
       Doubles(m, {{15, 2}, {16, -2e5}});
     },
     {true, u"Out of Range", u"The intercept must be between -100000 and 100000."},
     kNotApplied},
    {"cuvette slope invalid", 5, kOff,
     [](TestModelHost&, ModelBaseNoTpl& m) {
       Doubles(m, {{15, InvalidNumber()}});
     },
     NotANumber(u"The slope entered is not a number."),
     CannotApply(u"Fill in all the cuvette calibration boxes before applying.")},
    {"cuvette empty slope", 5, kOff,
     [](TestModelHost&, ModelBaseNoTpl& m) {
       Doubles(m, {{16, 5}});
     },
     kOk, CannotApply(u"Fill in all the cuvette calibration boxes before applying.")},
    {"cuvette with the conductance step incomplete",
     5,
     {true, 1, true},
     [](TestModelHost&, ModelBaseNoTpl& m) {
       Doubles(m, {{15, 2}, {16, 1}});
       Set<T::kBool>(m, 17, true);
     },
     kOk,
     CannotApply(u"Complete the conductance calibration step before applying cuvette "
                 u"calibration.")},
    // ---- saline (6)
    {"saline in kind 2 with the volume step incomplete",
     6,
     {true, 2, true},
     [](TestModelHost&, ModelBaseNoTpl& m) {
       Doubles(m, {{18, 1e-5}});
       Set<T::kBool>(m, 19, true);
     },
     kOk,
     CannotApply(u"Complete the volume calibration step before applying saline calibration.")},
    // Kind 3 has no saline calibration: its values pass, its apply is refused in those words.
    {"saline in kind 3 is refused",
     6,
     {true, 3, true},
     [](TestModelHost&, ModelBaseNoTpl& m) {
       Doubles(m, {{18, 1e-5}});
       Set<T::kBool>(m, 19, true);
     },
     kOk,
     CannotApply(u"The chosen workflow has no saline calibration.")},
    {"saline in kind 1 with the cuvette step incomplete",
     6,
     {true, 1, true},
     [](TestModelHost&, ModelBaseNoTpl& m) {
       Doubles(m, {{18, 1e-5}});
       Set<T::kBool>(m, 19, true);
     },
     kOk,
     CannotApply(u"Complete the cuvette calibration step before applying saline calibration.")},
    {"saline in kind 2 with the volume step done",
     6,
     {true, 2, true},
     [](TestModelHost& h, ModelBaseNoTpl& m) {
       GoodVolume(*h.GetModel(11));
       Doubles(m, {{18, 1e-5}});
       Set<T::kBool>(m, 19, true);
     },
     kOk,
     kOk},
    {"saline invalid", 6, kOff,
     [](TestModelHost&, ModelBaseNoTpl& m) {
       Doubles(m, {{18, InvalidNumber()}});
     },
     NotANumber(u"The parallel conductance value is not a number."),
     CannotApply(u"Enter a value for parallel conductance before applying.")},
    // ---- known volume (14)
    {"known volume mode 0, equal base values", 14, kOff,
     [](TestModelHost&, ModelBaseNoTpl& m) {
       Doubles(m, {{65, 10}, {66, 10}});
     },
     Invalid(u"The base volume values cannot be equal."),
     CannotApply(u"Fill in all the volume calibration boxes before applying.")},
    {"known volume mode 0, ESV above EDV and equal known values", 14, kOff,
     [](TestModelHost&, ModelBaseNoTpl& m) {
       Doubles(m, {{65, 20}, {66, 10}, {68, 5}, {69, 5}});
     },
     Invalid(u"The converted volume values cannot be equal."), kNotApplied},
    {"known volume mode 0, base ESV above base EDV", 14, kOff,
     [](TestModelHost&, ModelBaseNoTpl& m) {
       Doubles(m, {{65, 20}, {66, 10}, {68, 1}, {69, 2}});
     },
     Invalid(u"The base End Systolic Volume value must be less than the base End Diastolic "
             u"Volume value."),
     kNotApplied},
    {"known volume mode 0, known ESV above known EDV", 14, kOff,
     [](TestModelHost&, ModelBaseNoTpl& m) {
       Doubles(m, {{65, 1}, {66, 2}, {68, 3}, {69, 2}});
     },
     Invalid(u"The converted End Systolic Volume value must be less than the converted End "
             u"Diastolic Volume value."),
     kNotApplied},
    {"known volume mode 0, first point only", 14, kOff,
     [](TestModelHost&, ModelBaseNoTpl& m) {
       Doubles(m, {{65, 40}});
     },
     kOk, CannotApply(u"Fill in all the volume calibration boxes before applying.")},
    {"known volume mode 2, base SV above base EDV", 14, kOff,
     [](TestModelHost&, ModelBaseNoTpl& m) {
       Set<T::kInt>(m, 63, 2);
       Doubles(m, {{66, 40}, {67, 50}, {69, 120}, {70, 80}});
     },
     Invalid(u"The base Stroke Volume value must be less than the base End Diastolic Volume "
             u"value."),
     kNotApplied},
    {"known volume mode 2, known SV above known EDV", 14, kOff,
     [](TestModelHost&, ModelBaseNoTpl& m) {
       Set<T::kInt>(m, 63, 2);
       Doubles(m, {{66, 40}, {67, 30}, {69, 120}, {70, 130}});
     },
     Invalid(u"The converted Stroke Volume value must be less than the converted End Diastolic "
             u"Volume value."),
     kNotApplied},
    // With a stroke volume the line's points are ESV and ESV + SV (EDV - SV and EDV): a stroke
    // volume equal to the ESV (EF 50 %) or to the EDV is an ordinary line; a zero one is not.
    {"known volume mode 1, base SV equal to base ESV", 14, kOff,
     [](TestModelHost&, ModelBaseNoTpl& m) {
       Set<T::kInt>(m, 63, 1);
       Doubles(m, {{65, 20e-6}, {67, 20e-6}, {68, 30e-6}, {70, 30e-6}});
     },
     kOk, kNotApplied},
    {"known volume mode 2, base EDV equal to base SV", 14, kOff,
     [](TestModelHost&, ModelBaseNoTpl& m) {
       Set<T::kInt>(m, 63, 2);
       Doubles(m, {{66, 40e-6}, {67, 40e-6}, {69, 50e-6}, {70, 50e-6}});
     },
     kOk, kNotApplied},
    {"known volume mode 1, zero base SV", 14, kOff,
     [](TestModelHost&, ModelBaseNoTpl& m) {
       Set<T::kInt>(m, 63, 1);
       Doubles(m, {{65, 20e-6}, {67, 0}, {68, 30e-6}, {70, 10e-6}});
     },
     Invalid(u"The base volume values cannot be equal."), kNotApplied},
    {"known volume mode 2, zero known SV", 14, kOff,
     [](TestModelHost&, ModelBaseNoTpl& m) {
       Set<T::kInt>(m, 63, 2);
       Doubles(m, {{66, 40e-6}, {67, 10e-6}, {69, 50e-6}, {70, 0}});
     },
     Invalid(u"The converted volume values cannot be equal."), kNotApplied},
    {"known volume mode 1, invalid base SV",
     14,
     kOff,
     [](TestModelHost&, ModelBaseNoTpl& m) {
       Set<T::kInt>(m, 63, 1);
       Doubles(m, {{65, 10}, {67, InvalidNumber()}, {68, 30}, {70, 60}});
     },
     {true, kTextNotANumber, u"The second base volume value is not a number."},
     CannotApply(u"Fill in all the volume calibration boxes before applying.")},
    {"known volume mode 1, empty base SV", 14, kOff,
     [](TestModelHost&, ModelBaseNoTpl& m) {
       Set<T::kInt>(m, 63, 1);
       Doubles(m, {{65, 10}, {68, 30}, {70, 60}});
       Set<T::kBool>(m, 71, true);
     },
     kOk, CannotApply(u"Fill in all the volume calibration boxes before applying.")},
    {"known volume mode 1, base and known inconsistent",
     14,
     kOff,
     [](TestModelHost&, ModelBaseNoTpl& m) {
       Set<T::kInt>(m, 63, 1);
       Doubles(m, {{65, 10}, {67, 5}, {68, 5}, {70, 10}});
     },
     {true, u"Base and converted values should be consistent.",
      u"Please ensure the correct volume values are placed in the proper areas."},
     kNotApplied},
    {"known volume mode 1 consistent and applied", 14, kOnIncomplete,
     [](TestModelHost&, ModelBaseNoTpl& m) {
       Set<T::kInt>(m, 63, 1);
       Doubles(m, {{65, 30}, {67, 20}, {68, 50}, {70, 40}});
       Set<T::kBool>(m, 71, true);
     },
     kOk, CannotApply(u"Complete the setup step before applying volume calibration.")},
    {"known volume in an unknown mode checks nothing", 14, {true, 3, true},
     [](TestModelHost&, ModelBaseNoTpl& m) {
       Set<T::kInt>(m, 63, 5);
       Doubles(m, {{65, InvalidNumber()}});
       Set<T::kBool>(m, 71, true);
     },
     kOk, kOk},
    // ---- phase (15) and magnitude (16)
    {"magnitude all empty", 16, kOff, [](TestModelHost&, ModelBaseNoTpl&) {}, kOk,
     CannotApply(u"Fill in all the magnitude calibration boxes before applying.")},
    {"magnitude second raw point invalid", 16, kOff,
     [](TestModelHost&, ModelBaseNoTpl& m) {
       Doubles(m, {{83, 1}, {85, InvalidNumber()}});
     },
     NotANumber(u"The second base magnitude value is not a number."),
     CannotApply(u"Fill in all the magnitude calibration boxes before applying.")},
    {"magnitude equal raw points", 16, kOff,
     [](TestModelHost&, ModelBaseNoTpl& m) {
       Doubles(m, {{83, 2}, {85, 2}});
     },
     Invalid(u"The base magnitude values cannot be equal."),
     CannotApply(u"Fill in all the magnitude calibration boxes before applying.")},
    {"phase equal calibrated points", 15, kOff,
     [](TestModelHost&, ModelBaseNoTpl& m) {
       Doubles(m, {{77, 1}, {79, 2}, {78, 5}, {80, 5}});
     },
     Invalid(u"The converted phase values cannot be equal."), kNotApplied},
    {"phase first calibrated point invalid", 15, kOff,
     [](TestModelHost&, ModelBaseNoTpl& m) {
       Doubles(m, {{78, InvalidNumber()}});
     },
     NotANumber(u"The first converted phase value is not a number."),
     CannotApply(u"Fill in all the phase calibration boxes before applying.")},
    {"phase with the set-up step incomplete uses the pressure wording", 15, kOnIncomplete,
     [](TestModelHost&, ModelBaseNoTpl& m) {
       Doubles(m, {{77, 1}, {79, 2}, {78, 3}, {80, 4}});
       Set<T::kBool>(m, 81, true);
     },
     kOk, CannotApply(u"Complete the setup step before applying pressure calibration.")},
    // ---- rho (19)
    {"rho invalid", 19, kOff,
     [](TestModelHost&, ModelBaseNoTpl& m) {
       Doubles(m, {{89, 0.01}, {90, InvalidNumber()}});
     },
     NotANumber(u"The rho value is not a number."),
     CannotApply(u"Fill in all the Rho calibration boxes before applying.")},
    {"segment length invalid", 19, kOff,
     [](TestModelHost&, ModelBaseNoTpl& m) {
       Doubles(m, {{89, InvalidNumber()}, {90, 1.5}});
     },
     NotANumber(u"The segment length value is not a number."),
     CannotApply(u"Fill in all the Rho calibration boxes before applying.")},
    {"rho with the set-up step incomplete", 19, kOnIncomplete,
     [](TestModelHost&, ModelBaseNoTpl& m) {
       Doubles(m, {{89, 0.01}, {90, 1.5}});
       Set<T::kBool>(m, 91, true);
     },
     kOk, CannotApply(u"Complete the setup step before applying Rho calibration.")},
    // ---- two-channel models (17, 18)
    {"admittance: applied pressure, empty volume", 17, kOff,
     [](TestModelHost& h, ModelBaseNoTpl&) { GoodPressure(h, *h.GetModel(2)); }, kOk,
     CannotApply(u"Fill in all the volume calibration boxes before applying.")},
    {"admittance without a phase channel skips an invalid phase model", 17, {true, 4, true},
     [](TestModelHost& h, ModelBaseNoTpl&) {
       GoodPressure(h, *h.GetModel(2));
       GoodVolume(*h.GetModel(11));
       Doubles(*h.GetModel(15), {{77, InvalidNumber()}});
     },
     kOk, kOk},
    {"admittance with a phase channel reports the phase model", 17, {true, 4, true},
     [](TestModelHost& h, ModelBaseNoTpl&) {
       GoodPressure(h, *h.GetModel(2));
       GoodVolume(*h.GetModel(11));
       Set<T::kChannel>(*h.GetModel(1), Cardyx::kSettingPhaseChannel, 4);
       Doubles(*h.GetModel(15), {{77, InvalidNumber()}});
     },
     NotANumber(u"The first base phase value is not a number."),
     NotANumber(u"The first base phase value is not a number.")},
    {"admittance with a magnitude channel and an empty magnitude model", 17, {true, 4, true},
     [](TestModelHost& h, ModelBaseNoTpl&) {
       GoodPressure(h, *h.GetModel(2));
       GoodVolume(*h.GetModel(11));
       Set<T::kChannel>(*h.GetModel(1), Cardyx::kSettingMagnitudeChannel, 4);
     },
     kOk, CannotApply(u"Fill in all the magnitude calibration boxes before applying.")},
    {"conductance two-channel reports the conductance model", 18, kOff,
     [](TestModelHost& h, ModelBaseNoTpl&) {
       GoodPressure(h, *h.GetModel(2));
       Doubles(*h.GetModel(3), {{8, 1}, {10, 1}});
     },
     Invalid(u"The base conductance values cannot be equal."),
     Invalid(u"The base conductance values cannot be equal.")},
};

class CalibrationChecksTest : public ::testing::TestWithParam<Case> {
 protected:
  TestSuite::TestHost testHost;  // first in, last out: the models go before the host
  TestModelHost host;
};

TEST_P(CalibrationChecksTest, ValueAndApplyChecks) {
  const Case& c = GetParam();
  ModelBaseNoTpl& setup = *host.GetModel(Cardyx::kModelSetup);
  Set<T::kBool>(setup, Cardyx::kSettingGuidedWorkflow, c.setup.workflowOn);
  Set<T::kInt>(setup, Cardyx::kSettingWorkflowKind, c.setup.kind);
  if (c.setup.complete) {
    Set<T::kChannel>(setup, Cardyx::kSettingPressureChannel, 0);
    Set<T::kChannel>(setup, Cardyx::kSettingVolumeChannel, 1);
  }
  std::shared_ptr<ModelBaseNoTpl> model = host.GetModel(c.modelId);
  ASSERT_NE(model, nullptr);
  c.edit(host, *model);

  const Cardyx::ModelStatus values = model->ValidateValues();
  EXPECT_EQ(values.failed, c.values.failed);
  EXPECT_EQ(std::u16string(values.caption.View()), c.values.caption);
  EXPECT_EQ(std::u16string(values.message.View()), c.values.message);
  const Cardyx::ModelStatus apply = model->GetApplyStatus();
  EXPECT_EQ(apply.failed, c.apply.failed);
  EXPECT_EQ(std::u16string(apply.caption.View()), c.apply.caption);
  EXPECT_EQ(std::u16string(apply.message.View()), c.apply.message);
}

INSTANTIATE_TEST_SUITE_P(Models, CalibrationChecksTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           std::string name = info.param.name;
                           for (char& ch : name)
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return name;
                         });

}  // namespace
