// The calibrators over the stand-in host: two-point conversions of the pressure, phase and
// magnitude channels, the volume chain and its expression, the calibrator record, whether a
// calibration is current, the document's unit binding and the helpers of the calibration views.
#include "document/calibrators.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <sstream>

#include "document/calibration_checks.h"
#include "document/cardyx_document.h"
#include "document/setting_ids.h"
#include "document/tests/test_model_host.h"
#include "foundation/special_numbers.h"
#include "foundation/xqor.h"
#include "platform/base/utf.h"
#include "host/host_data_document.h"
#include "host/host_documents.h"
#include "host/kiv_host.h"
#include "host/record_writer.h"
#include "hostclient/channel_calc_helpers.h"
#include "hostclient/document_class.h"
#include "hostclient/record_writer_interfaces.h"
#include "testsuite/test_host.h"

// The file's own namespace: its helpers and using-directives stay out of the other test files
// compiled with it in one unity batch.
namespace calibrators_test {

namespace {

using namespace Cardyx;
using Kiv::HostDataDocument;

constexpr std::int32_t kPressure = 0;   // recorded in V
constexpr std::int32_t kVolume = 1;     // recorded in V
constexpr std::int32_t kMillivolt = 2;  // recorded in mV
constexpr std::int32_t kMagnitude = 3;  // recorded in V

std::u16string Take(BSTR text) {
  std::u16string s = text != nullptr ? std::u16string(text) : u"";
  SysFreeString(text);
  return s;
}

struct TwoPointTexts {
  std::u16string raw1, raw2, calibrated1, calibrated2;
  SHORT flag = 0;
};
TwoPointTexts TextsOf(IHostUnitsConversion* conversion) {
  TwoPointTexts t;
  ComPtr<IHostUnitsConversionEx> ex;
  conversion->QueryInterface(IID_IHostUnitsConversionEx, ex.ReleaseAndGetVoidAddress());
  BSTR a = nullptr, b = nullptr, c = nullptr, d = nullptr;
  ex->GetTwoPoint(&a, &b, &c, &d, &t.flag);
  t.raw1 = Take(a), t.raw2 = Take(b), t.calibrated1 = Take(c), t.calibrated2 = Take(d);
  return t;
}

class CalibratorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    classObject_ = RegisterCardyxDocumentClass<CardyxDocument>(nullptr);
    classObject_->AddRef();
    data_ = Kiv::CreateWritableDataDocument();
    HostDoc::DataDocument& doc = data_->Document();
    doc.AddChannel(u"Pressure", u"V");
    doc.AddChannel(u"Volume", u"V");
    doc.AddChannel(u"Millivolts", u"mV");
    doc.AddChannel(u"Magnitude", u"V");
    for (int b = 0; b < 2; ++b) {
      const int block = doc.AddRecord();
      for (int c = 0; c < 4; ++c) {
        std::vector<float> samples(300);
        for (int i = 0; i < 300; ++i) samples[static_cast<std::size_t>(i)] = 0.5f * (i % 20);
        doc.SetSamples(block, c, samples);
      }
    }
    ICustomDocument* created = nullptr;
    EXPECT_EQ(classObject_->CreateDocument(nullptr, static_cast<ITrellDataDocument*>(data_), 0,
                                           &created),
              S_OK);
    document_ = static_cast<CardyxDocument*>(created);
    ModelBaseNoTpl& setup = *document_->GetWorkflowSetupModel();
    *setup.GetChannelSetting(kSettingPressureChannel) = kPressure;
    *setup.GetChannelSetting(kSettingVolumeChannel) = kVolume;
  }
  void TearDown() override {
    document_->Release();
    data_->Release();
    classObject_->Release();
  }
  CardyxDocument& Doc() { return *document_; }
  ModelBaseNoTpl& Model(int id) { return *Doc().GetModel(id); }
  void SetDouble(int model, int id, double v) { *Model(model).GetDoubleSetting(id) = v; }
  void SetBool(int model, int id, bool v) { *Model(model).GetBoolSetting(id) = v; }
  void SetUnit(int model, int id, PrefixedUnit u) { *Model(model).GetUnitSetting(id) = u; }
  void SetWorkflow(bool mode, std::int32_t kind) {
    *Model(kModelSetup).GetBoolSetting(kSettingGuidedWorkflow) = mode;
    *Model(kModelSetup).GetIntSetting(kSettingWorkflowKind) = kind;
  }
  void PressurePoints(double r1, double c1, double r2, double c2, bool applied = true) {
    SetDouble(kModelPressureCalib, kSettingPressureBase1, r1);
    SetDouble(kModelPressureCalib, kSettingPressureConverted1, c1);
    SetDouble(kModelPressureCalib, kSettingPressureBase2, r2);
    SetDouble(kModelPressureCalib, kSettingPressureConverted2, c2);
    SetBool(kModelPressureCalib, kSettingPressureApplied, applied);
  }
  // The display value of a stored sample under the host's conversion of a channel in block 0.
  double Shown(std::int32_t channel, double stored) {
    HostDataDocument::Conversion c;
    EXPECT_TRUE(data_->ConversionAt(channel, 0, &c));
    return HostDataDocument::Display(c, stored);
  }

  TestSuite::TestHost host_;
  document_test::TestModelHost models_;
  KivDocumentClass<CardyxDocument>* classObject_ = nullptr;
  HostDataDocument* data_ = nullptr;
  CardyxDocument* document_ = nullptr;
};

TEST_F(CalibratorTest, PressureTwoPointConversionShowsMmHgOnTheChannel) {
  PressurePoints(0.85, 0.0, 1.8, 100.0);
  PressureCalibrator& calibrator = Doc().GetPressureCalibrator();
  ComPtr<IHostUnitsConversion> built;
  ASSERT_TRUE(calibrator.BuildConversion(kPressure, built.ReleaseAndGetAddressOf()));
  const TwoPointTexts t = TextsOf(built.Get());
  EXPECT_EQ(t.raw1, u"0.85V");
  EXPECT_EQ(t.raw2, u"1.8V");
  EXPECT_EQ(t.calibrated1, u"0");
  EXPECT_EQ(t.calibrated2, u"100");
  EXPECT_EQ(t.flag, 1);
  ConversionUnits units;
  ASSERT_TRUE(QueryConversionUnits(built.Get(), units));
  EXPECT_EQ(units.outputUnit.View(), u"mmHg");
  EXPECT_EQ(units.output.prefixCode, 1);

  ASSERT_TRUE(Doc().BindChannelUnits(data_, kPressure, &calibrator));
  // (1.325 - 0.85) / (1.8 - 0.85) x 100 = 50.
  EXPECT_NEAR(Shown(kPressure, 1.325), 50.0, 50.0 * 1e-12);
  EXPECT_NEAR(Shown(kPressure, 0.85), 0.0, 1e-12);
  // Bound and current: a second bind sends nothing.
  EXPECT_TRUE(calibrator.IsCalibrationCurrent(kPressure));
  EXPECT_FALSE(Doc().BindChannelUnits(data_, kPressure, &calibrator));
}

TEST_F(CalibratorTest, RawTextsUseTheInputUnitsPrefix) {
  PressurePoints(0.85, 0.0, 1.8, 100.0);
  ComPtr<IHostUnitsConversion> built;
  ASSERT_TRUE(Doc().GetPressureCalibrator().BuildConversion(kMillivolt,
                                                            built.ReleaseAndGetAddressOf()));
  EXPECT_EQ(TextsOf(built.Get()).raw1, u"850mV");
  EXPECT_EQ(TextsOf(built.Get()).raw2, u"1800mV");
}

TEST_F(CalibratorTest, PressureNotAppliedEmptyPointAndRefusal) {
  PressureCalibrator& calibrator = Doc().GetPressureCalibrator();
  PressurePoints(0.85, 0.0, 1.8, 100.0, false);
  IHostUnitsConversion* out = reinterpret_cast<IHostUnitsConversion*>(1);
  EXPECT_FALSE(calibrator.BuildConversion(kPressure, &out));  // no base conversion
  EXPECT_EQ(out, nullptr);

  calibrator.CaptureBaseConversion(kPressure);
  ComPtr<IHostUnitsConversion> base(calibrator.GetChannelConversion(kPressure), false);
  ASSERT_TRUE(base);
  ASSERT_TRUE(calibrator.BuildConversion(kPressure, &out));
  EXPECT_EQ(out, base.Get());  // the very object
  out->Release();

  PressurePoints(0.85, EmptyNumber(), 1.8, 100.0);
  EXPECT_FALSE(calibrator.BuildConversion(kPressure, &out));
  EXPECT_EQ(out, nullptr);
  // Points the model's check refuses (equal raw or equal calibrated values), applied: the
  // calibration is not used, the channel gets its base conversion.
  for (const auto& [raw2, calibrated2] : {std::pair{1.0, 100.0}, std::pair{1.8, 0.0}}) {
    PressurePoints(1.0, 0.0, raw2, calibrated2);
    ASSERT_TRUE(calibrator.BuildConversion(kPressure, &out));
    EXPECT_EQ(out, base.Get());
    out->Release();
  }
}

TEST_F(CalibratorTest, MagnitudeTextsFollowTheUnitTheConversionGets) {
  SetDouble(kModelMagnitudeCalib, kSettingMagnitudeBase1, 1.0);
  SetDouble(kModelMagnitudeCalib, kSettingMagnitudeConverted1, 0.001);
  SetDouble(kModelMagnitudeCalib, kSettingMagnitudeBase2, 2.0);
  SetDouble(kModelMagnitudeCalib, kSettingMagnitudeConverted2, 0.002);
  SetBool(kModelMagnitudeCalib, kSettingMagnitudeApplied, true);
  SetUnit(kModelMagnitudeCalib, kSettingMagnitudeUnit, PrefixedUnit(u"S", u'\u00B5'));
  MagnitudeAdmittanceCalibrator& calibrator = Doc().GetMagnitudeCalibrator();
  struct Case {
    bool mode;
    std::int32_t kind;
    const char16_t *c1, *c2;
    LONG code;
  };
  for (const Case& c : {Case{true, 4, u"1000", u"2000", 6}, Case{true, 1, u"1", u"2", 7},
                        Case{false, 4, u"1", u"2", 7}}) {
    SetWorkflow(c.mode, c.kind);
    ComPtr<IHostUnitsConversion> built;
    ASSERT_TRUE(calibrator.BuildConversion(kMagnitude, built.ReleaseAndGetAddressOf()));
    const TwoPointTexts t = TextsOf(built.Get());
    EXPECT_EQ(t.calibrated1, c.c1) << c.kind;
    EXPECT_EQ(t.calibrated2, c.c2) << c.kind;
    ConversionUnits units;
    ASSERT_TRUE(QueryConversionUnits(built.Get(), units));
    EXPECT_EQ(units.outputUnit.View(), u"S");
    EXPECT_EQ(units.output.prefixCode, c.code);
  }
}

// The volume chain of the example, kind 1 with the mode on.
class VolumeChainTest : public CalibratorTest {
 protected:
  void SetUp() override {
    CalibratorTest::SetUp();
    SetWorkflow(true, 1);
    SetDouble(kModelConductanceCalib, kSettingConductanceBase1, 1.0);
    SetDouble(kModelConductanceCalib, kSettingConductanceConverted1, 0.002);
    SetDouble(kModelConductanceCalib, kSettingConductanceBase2, 2.0);
    SetDouble(kModelConductanceCalib, kSettingConductanceConverted2, 0.004);
    SetUnit(kModelConductanceCalib, kSettingConductanceUnit, PrefixedUnit(u"S", u'm'));
    SetBool(kModelConductanceCalib, kSettingConductanceApplied, true);
    SetDouble(kModelCuvetteCalib, kSettingCuvetteSlope, 2.5e-3);
    SetDouble(kModelCuvetteCalib, kSettingCuvetteIntercept, 1e-6);
    SetUnit(kModelCuvetteCalib, kSettingCuvetteUnit, PrefixedUnit(u"L", u'\u00B5'));
    SetBool(kModelCuvetteCalib, kSettingCuvetteApplied, true);
    SetDouble(kModelSalineCalib, kSettingParallelVolume, 2e-6);
    SetBool(kModelSalineCalib, kSettingSalineApplied, true);
    SetDouble(kModelAlphaCalib, kSettingAlpha, 0.8);
    SetBool(kModelAlphaCalib, kSettingAlphaApplied, true);
  }
  VolumeCalibrator& Volume() { return Doc().GetVolumeCalibrator(); }
  // Kind 6 with the rho stage applied after the conductance line, and no later stage.
  void ApplyRhoAlone(double segmentLength, double rho) {
    SetWorkflow(true, 6);
    for (int model : {kModelCuvetteCalib, kModelSalineCalib, kModelAlphaCalib})
      SetBool(model,
              model == kModelCuvetteCalib  ? kSettingCuvetteApplied
              : model == kModelSalineCalib ? kSettingSalineApplied
                                           : kSettingAlphaApplied,
              false);
    SetDouble(kModelRhoCalib, kSettingSegmentLength, segmentLength);
    SetDouble(kModelRhoCalib, kSettingRho, rho);
    SetBool(kModelRhoCalib, kSettingRhoApplied, true);
  }
};

TEST_F(VolumeChainTest, TheChainByHand) {
  // 1 V: 2 mS; cuvette 2500 x 0.001 x 2 + 1 = 6 uL; minus 2 uL; / 0.8 = 5.
  EXPECT_NEAR(Volume().ConvertVolumeValue(kVolume, 1.0, 1e-6), 5.0, 5e-12);
  // 10 V: 20 mS; 51 uL; 49; 61.25.
  EXPECT_NEAR(Volume().ConvertVolumeValue(kVolume, 10.0, 1e-6), 61.25, 61.25e-12);
  ComPtr<IHostUnitsConversion> built;
  ASSERT_TRUE(Volume().BuildConversion(kVolume, built.ReleaseAndGetAddressOf()));
  const TwoPointTexts t = TextsOf(built.Get());
  EXPECT_EQ(t.raw1, u"1V");
  EXPECT_EQ(t.raw2, u"10V");
  EXPECT_EQ(t.calibrated1, u"5");
  EXPECT_EQ(t.calibrated2, u"61.25");
  ConversionUnits units;
  ASSERT_TRUE(QueryConversionUnits(built.Get(), units));
  EXPECT_EQ(units.outputUnit.View(), u"L");
  EXPECT_EQ(units.output.prefixCode, 6);
}

TEST_F(VolumeChainTest, KindSixWithRhoGivesMillilitres) {
  ApplyRhoAlone(0.01, 1.5);
  // 2 mS, then 0.01^2 x 2 x 1.5 / 0.001 = 0.3.
  EXPECT_NEAR(Volume().ConvertVolumeValue(kVolume, 1.0, 1e-3), 0.3, 0.3e-12);
  PrefixedUnit unit;
  Volume().GetUnit(unit, kVolume);
  EXPECT_EQ(unit, PrefixedUnit(u"L", u'm'));
}

// One physical calibration, 0 V is 0 S and 4.095 V is 0.05 S (settings 9 and 11 hold siemens),
// with the conductance unit in S, mS and µS; segment 30 mm, rho 1.4. The rho volume at 1 V is
// rho x L^2 x G = 1.4 x 0.03^2 m^2 x (0.05 / 4.095) S = 1/65000 m^3 = 200/13 mL, in every unit.
TEST_F(VolumeChainTest, RhoVolumeIsTheSameWhateverTheConductancePrefix) {
  ApplyRhoAlone(0.03, 1.4);
  SetDouble(kModelConductanceCalib, kSettingConductanceBase1, 0.0);
  SetDouble(kModelConductanceCalib, kSettingConductanceConverted1, 0.0);
  SetDouble(kModelConductanceCalib, kSettingConductanceBase2, 4.095);
  SetDouble(kModelConductanceCalib, kSettingConductanceConverted2, 0.05);
  const double expected = 200.0 / 13.0;
  for (const char16_t prefix : {char16_t{0}, u'm', u'\u00B5'}) {
    SCOPED_TRACE(static_cast<int>(prefix));
    SetUnit(kModelConductanceCalib, kSettingConductanceUnit, PrefixedUnit(u"S", prefix));
    EXPECT_NEAR(Volume().ConvertVolumeValue(kVolume, 1.0, 1e-3), expected, expected * 1e-9);
    EXPECT_NEAR(Volume().ConvertVolumeValue(kVolume, 4.095, 1e-3), expected * 4.095,
                expected * 4.095 * 1e-9);
    ComPtr<IHostUnitsConversion> built;
    ASSERT_TRUE(Volume().BuildConversion(kVolume, built.ReleaseAndGetAddressOf()));
    ConversionUnits units;
    ASSERT_TRUE(QueryConversionUnits(built.Get(), units));
    EXPECT_EQ(units.outputUnit.View(), u"L");
    EXPECT_EQ(units.output.prefixCode, 7);
    // The host's line through the two points: 1 V shows 200/13 mL.
    EXPECT_NEAR(units.output.scale * 1.0 + units.output.offset, expected * 1e-3, expected * 1e-12);
  }
}

TEST_F(VolumeChainTest, StagesByWorkflowKind) {
  // Volume line 1 V -> 1e-6 L, 2 V -> 3e-6 L in uL; known volume line through the same points.
  SetDouble(kModelVolumeCalib, kSettingVolumeBase1, 1.0);
  SetDouble(kModelVolumeCalib, kSettingVolumeConverted1, 1e-6);
  SetDouble(kModelVolumeCalib, kSettingVolumeBase2, 2.0);
  SetDouble(kModelVolumeCalib, kSettingVolumeConverted2, 3e-6);
  SetUnit(kModelVolumeCalib, kSettingVolumeUnit, PrefixedUnit(u"L", u'\u00B5'));
  SetBool(kModelVolumeCalib, kSettingVolumeApplied, true);
  SetDouble(kModelRhoCalib, kSettingSegmentLength, 0.01);
  SetDouble(kModelRhoCalib, kSettingRho, 1.5);
  SetBool(kModelRhoCalib, kSettingRhoApplied, true);
  // A base conversion: 10 x raw in mmHg-free units (scale 10, offset 0, no prefix).
  ComPtr<IHostUnitsConversion> base;
  GetConversionService()->CreateTwoPointConversion(
      0, std::array<UnitsInputDescription, 1>{}.data(), u"V", u"0V", u"1V", u"0", u"10", u"X", 1,
      0, 0, base.ReleaseAndGetAddressOf());
  ASSERT_TRUE(base);
  Volume().SetChannelConversion(kVolume, base.Get());
  // At 2 V, unit scale 1e-6. Stages by hand:
  //   conductance 4 mS; volume line 3 uL; base 20; cuvette after conductance 2500 x 0.001 x 4 + 1
  //   = 11; after the base 2500 x 1 x 20 + 1 = 50001; rho after conductance
  //   1e-4 x v x 1.5 / 1e-3 = 0.15 v; saline -2; alpha / 0.8.
  struct Case {
    bool mode;
    std::int32_t kind;
    double expected;
  };
  for (const Case& c : {Case{false, 0, 50001.0 - 2.0}, Case{true, 1, (11.0 - 2.0) / 0.8},
                        Case{true, 2, (3.0 - 2.0) / 0.8}, Case{true, 3, 20.0},
                        Case{true, 4, 3.0}, Case{true, 5, (11.0 - 2.0) / 0.8},
                        Case{true, 6, (0.15 * 4.0 - 2.0) / 0.8}}) {
    SetWorkflow(c.mode, c.kind);
    EXPECT_NEAR(Volume().ConvertVolumeValue(kVolume, 2.0, 1e-6), c.expected,
                std::fabs(c.expected) * 1e-12)
        << c.mode << " " << c.kind;
  }
}

// Every calibration of the volume chain, alone, in every workflow state: either it changes the
// channel's values, or its apply check refuses it in words that it has no part in that
// workflow, so that no door can leave it stored applied and silently unused. The kinds each
// takes part in are those of the stages-by-kind table above, written out independently.
TEST_F(VolumeChainTest, EveryChainCalibrationActsOrIsRefusedInWords) {
  SetDouble(kModelVolumeCalib, kSettingVolumeBase1, 1.0);
  SetDouble(kModelVolumeCalib, kSettingVolumeConverted1, 1e-6);
  SetDouble(kModelVolumeCalib, kSettingVolumeBase2, 2.0);
  SetDouble(kModelVolumeCalib, kSettingVolumeConverted2, 3e-6);
  SetUnit(kModelVolumeCalib, kSettingVolumeUnit, PrefixedUnit(u"L", u'\u00B5'));
  *Model(kModelKnownVolumeCalib).GetIntSetting(kSettingKnownVolumeMode) = 0;
  SetDouble(kModelKnownVolumeCalib, kSettingBaseEsv, 1.0);
  SetDouble(kModelKnownVolumeCalib, kSettingBaseEdv, 2.0);
  SetDouble(kModelKnownVolumeCalib, kSettingKnownEsv, 1e-6);
  SetDouble(kModelKnownVolumeCalib, kSettingKnownEdv, 4e-6);
  SetUnit(kModelKnownVolumeCalib, kSettingKnownVolumeUnit, PrefixedUnit(u"L", u'\u00B5'));
  SetDouble(kModelRhoCalib, kSettingSegmentLength, 0.01);
  SetDouble(kModelRhoCalib, kSettingRho, 1.5);
  struct Step {
    int model, flag;
    const char16_t* name;
    std::vector<std::int32_t> kinds;  // with workflow mode on; 0 also stands for mode off
  };
  const Step steps[] = {
      {kModelConductanceCalib, kSettingConductanceApplied, u"conductance", {1, 5, 6}},
      {kModelVolumeCalib, kSettingVolumeApplied, u"volume", {2, 4}},
      {kModelKnownVolumeCalib, kSettingKnownVolumeApplied, u"known-volume", {3}},
      {kModelRhoCalib, kSettingRhoApplied, u"Rho", {6}},
      {kModelCuvetteCalib, kSettingCuvetteApplied, u"cuvette", {0, 1, 5}},
      {kModelSalineCalib, kSettingSalineApplied, u"saline", {0, 1, 2, 5, 6}},
      {kModelAlphaCalib, kSettingAlphaApplied, u"alpha", {1, 2, 5, 6}},
  };
  for (const Step& step : steps) {
    for (int state = -1; state <= 6; ++state) {  // -1: workflow mode off
      const bool mode = state >= 0;
      const std::int32_t kind = mode ? state : 1;
      SCOPED_TRACE(::testing::Message() << step.model << " mode " << mode << " kind " << kind);
      SetWorkflow(mode, kind);
      for (const Step& other : steps) SetBool(other.model, other.flag, false);
      const double raw = Volume().ConvertVolumeValue(kVolume, 2.0, 1e-6);
      SetBool(step.model, step.flag, true);
      const double calibrated = Volume().ConvertVolumeValue(kVolume, 2.0, 1e-6);
      const ModelStatus status = Model(step.model).GetApplyStatus();
      const std::int32_t effective = mode ? kind : 0;
      const bool acts = std::find(step.kinds.begin(), step.kinds.end(), effective) !=
                        step.kinds.end();
      EXPECT_EQ(CalibrationActsInKind(step.model, effective), acts);
      if (acts) {
        EXPECT_NE(calibrated, raw);
        continue;
      }
      EXPECT_EQ(calibrated, raw);
      ASSERT_TRUE(status.failed);
      EXPECT_EQ(status.caption.View(), u"Can't Apply Calibration");
      const std::u16string expected =
          effective != 0
              ? u"The chosen workflow has no " + std::u16string(step.name) + u" calibration."
              : u"No guided workflow is chosen, and the " + std::u16string(step.name) +
                    u" calibration belongs to one: switch workflow mode on and choose a workflow "
                    u"that has it first.";
      // With no workflow chosen in workflow mode, the set-up step's refusal comes first.
      if (mode && effective == 0 && status.message.View() != expected) {
        EXPECT_NE(status.message.View().find(u"Complete the setup step"), std::u16string::npos)
            << Utf16ToUtf8(status.message.View());
        continue;
      }
      EXPECT_EQ(status.message.View(), expected);
    }
  }
  // The calibrations of a channel of their own act in every kind.
  for (int model : {kModelPressureCalib, kModelPhaseCalib, kModelMagnitudeCalib})
    for (std::int32_t kind = 0; kind <= 6; ++kind) EXPECT_TRUE(CalibrationActsInKind(model, kind));
}

TEST_F(VolumeChainTest, ExpressionsFollowTheDisplayedChain) {
  VolumeCalibrator& v = Volume();
  for (int model : {kModelConductanceCalib, kModelCuvetteCalib})
    SetBool(model, model == kModelConductanceCalib ? kSettingConductanceApplied
                                                   : kSettingCuvetteApplied,
            false);
  EXPECT_EQ(v.BuildVolumeExpression(2).View(), u"ch3");
  // Conductance slope 2.5, intercept -10: points (4, 0) and (8, 10).
  SetDouble(kModelConductanceCalib, kSettingConductanceBase1, 4.0);
  SetDouble(kModelConductanceCalib, kSettingConductanceConverted1, 0.0);
  SetDouble(kModelConductanceCalib, kSettingConductanceBase2, 8.0);
  SetDouble(kModelConductanceCalib, kSettingConductanceConverted2, 10.0);
  SetBool(kModelConductanceCalib, kSettingConductanceApplied, true);
  SetDouble(kModelCuvetteCalib, kSettingCuvetteSlope, 0.5);
  SetDouble(kModelCuvetteCalib, kSettingCuvetteIntercept, 3.0);
  SetBool(kModelCuvetteCalib, kSettingCuvetteApplied, true);
  EXPECT_EQ(v.BuildVolumeExpression(2).View(), u"(0.5 * (2.5 * ch(3, \"base\") + -10) + 3)");
  SetDouble(kModelCuvetteCalib, kSettingCuvetteSlope, 1234.56789);
  EXPECT_EQ(v.BuildVolumeExpression(2).View(),
            u"(1234.56789 * (2.5 * ch(3, \"base\") + -10) + 3)");
  // An empty coefficient leaves its stage out.
  SetDouble(kModelCuvetteCalib, kSettingCuvetteIntercept, EmptyNumber());
  EXPECT_EQ(v.BuildVolumeExpression(2).View(), u"(2.5 * ch(3, \"base\") + -10)");
  // Kind 2: the volume line (points (1, 1) and (3, 2): slope 0.5, intercept 0.5), no cuvette.
  SetWorkflow(true, 2);
  SetDouble(kModelVolumeCalib, kSettingVolumeBase1, 1.0);
  SetDouble(kModelVolumeCalib, kSettingVolumeConverted1, 1.0);
  SetDouble(kModelVolumeCalib, kSettingVolumeBase2, 3.0);
  SetDouble(kModelVolumeCalib, kSettingVolumeConverted2, 2.0);
  SetBool(kModelVolumeCalib, kSettingVolumeApplied, true);
  EXPECT_EQ(v.BuildVolumeExpression(2).View(), u"(0.5 * ch(3, \"base\") + 0.5)");
}

TEST_F(VolumeChainTest, TheExpressionEvaluatesToTheChainBeforeRhoSalineAndAlpha) {
  // Channel 2 is recorded in mV: the expression reads base units (volts).
  SetDouble(kModelCuvetteCalib, kSettingCuvetteIntercept, 1e-6);
  const Qor::String text = Volume().BuildVolumeExpression(kMillivolt);
  LONG typeId = 0;
  BSTR key = nullptr;
  ASSERT_EQ(data_->RegisterType(u"volume", &typeId, &key), S_OK);
  SysFreeString(key);
  ASSERT_EQ(data_->InstallFormula(typeId, kAddressKindCalcType,
                                  std::u16string(text.View()).c_str()),
            S_OK);
  ComPtr<IUnknown> opened;
  ASSERT_EQ(data_->Evaluate(typeId, kAddressKindCalcType, 0, opened.ReleaseAndGetAddressOf()),
            S_OK)
      << data_->LastError();
  ComPtr<IEnumFloatEx> values;
  opened->QueryInterface(IID_IEnumFloatEx, values.ReleaseAndGetVoidAddress());
  ASSERT_TRUE(values);
  float got[300];
  LONG n = 0;
  values->Next(300, got, &n);
  ASSERT_EQ(n, 300);
  SetBool(kModelSalineCalib, kSettingSalineApplied, false);
  SetBool(kModelAlphaCalib, kSettingAlphaApplied, false);
  const std::vector<float>& stored = data_->Document().Samples(0, kMillivolt);
  for (int i = 0; i < 300; i += 7) {
    // The chain in uL at the sample's base value, times 1e-6: litres.
    const double litres =
        Volume().ConvertVolumeValue(kMillivolt, stored[static_cast<std::size_t>(i)] * 1e-3, 1e-6) *
        1e-6;
    EXPECT_NEAR(got[i], litres, std::fabs(litres) * 1e-6 + 1e-15) << i;  // float samples
  }
}

// Kind 6: the expression carries the rho stage, so that the volume the saline fit runs on is the
// rho volume in litres: the displayed chain (in mL) x 1e-3 at every sample, before saline and
// alpha. With the conductance line on the mV channel, and without it on conductance channels
// recorded in S, mS and µS (the same siemens stored as 0.004, 4 and 4000), whose rho volumes are
// then equal: rho x L^2 x G = 1.5 x 1e-4 m^2 x 0.004 S x s = 6e-7 m^3 x s = 6e-4 L x s, s the
// sample's level.
TEST_F(VolumeChainTest, KindSixExpressionIsTheRhoVolumeInLitres) {
  ApplyRhoAlone(0.01, 1.5);
  HostDoc::DataDocument& doc = data_->Document();
  struct Channel {
    std::int32_t index;
  };
  std::vector<Channel> channels{{kMillivolt}};
  for (const auto& [unit, scale] : {std::pair{u"S", 1.0}, {u"mS", 1e3}, {u"uS", 1e6}}) {
    const int c = doc.AddChannel(u"Conductance", unit);
    for (int block = 0; block < static_cast<int>(doc.RecordCount()); ++block) {
      std::vector<float> samples(300);
      for (int i = 0; i < 300; ++i)
        samples[static_cast<std::size_t>(i)] = static_cast<float>(0.004 * (i % 20) * scale);
      doc.SetSamples(block, c, samples);
    }
    channels.push_back({c});
  }
  for (const Channel& c : channels) {
    SCOPED_TRACE(c.index);
    SetBool(kModelConductanceCalib, kSettingConductanceApplied, c.index == kMillivolt);
    Volume().CaptureBaseConversion(c.index);
    const Qor::String text = Volume().BuildVolumeExpression(c.index);
    EXPECT_NE(text.View().find(u"ch("), std::u16string_view::npos);
    LONG typeId = 0;
    BSTR key = nullptr;
    const std::u16string type =
        u"volume" + std::u16string(1, static_cast<char16_t>(u'0' + c.index));
    ASSERT_EQ(data_->RegisterType(type.c_str(), &typeId, &key), S_OK);
    SysFreeString(key);
    ASSERT_EQ(
        data_->InstallFormula(typeId, kAddressKindCalcType, std::u16string(text.View()).c_str()),
        S_OK);
    ComPtr<IUnknown> opened;
    ASSERT_EQ(data_->Evaluate(typeId, kAddressKindCalcType, 0, opened.ReleaseAndGetAddressOf()),
              S_OK)
        << data_->LastError();
    ComPtr<IEnumFloatEx> values;
    opened->QueryInterface(IID_IEnumFloatEx, values.ReleaseAndGetVoidAddress());
    ASSERT_TRUE(values);
    float got[300];
    LONG n = 0;
    values->Next(300, got, &n);
    ASSERT_EQ(n, 300);
    const std::vector<float>& stored = doc.Samples(0, c.index);
    for (int i = 1; i < 300; i += 7) {
      const double level = i % 20;
      if (c.index == kMillivolt) {
        // The chain in mL at the sample's base value (volts), times 1e-3: litres.
        const double litres =
            Volume().ConvertVolumeValue(c.index, stored[static_cast<std::size_t>(i)] * 1e-3, 1e-3) *
            1e-3;
        EXPECT_NEAR(got[i], litres, std::fabs(litres) * 1e-6) << i;
      } else {
        EXPECT_NEAR(got[i], 6e-4 * level, 6e-4 * level * 1e-6) << i;
        // The displayed chain says the same in millilitres.
        EXPECT_NEAR(Volume().ConvertVolumeValue(c.index, 0.004 * level, 1e-3), 0.6 * level,
                    0.6 * level * 1e-9)
            << i;
      }
    }
  }
}

// ---- The calibrator record ----------------------------------------------------------------------

std::vector<std::uint8_t> Record(std::initializer_list<std::int32_t> words,
                                 const std::vector<std::uint8_t>& tail = {}) {
  std::vector<std::uint8_t> bytes;
  for (std::int32_t w : words)
    for (int k = 0; k < 4; ++k) bytes.push_back(static_cast<std::uint8_t>(w >> (8 * k)));
  bytes.insert(bytes.end(), tail.begin(), tail.end());
  return bytes;
}

HRESULT LoadBytes(CalibratorBase& calibrator, const std::vector<std::uint8_t>& bytes) {
  std::stringbuf buffer(std::string(bytes.begin(), bytes.end()));
  Qor::BinIStream in(&buffer, false, false);
  return calibrator.Load(in);
}

TEST_F(CalibratorTest, SalineOnAnUnconvertedMicrolitreChannelSubtractsVpInMicrolitres) {
  // Workflow mode on with no workflow chosen (a new document): the chain of the mode off.
  SetWorkflow(true, 0);
  HostDoc::DataDocument& doc = data_->Document();
  const int microlitres = doc.AddChannel(u"Microlitres", u"uL");
  for (int block = 0; block < static_cast<int>(doc.RecordCount()); ++block)
    doc.SetSamples(block, microlitres, std::vector<float>(10, 50.0f));
  SetDouble(kModelSalineCalib, kSettingParallelVolume, 2e-6);
  SetBool(kModelSalineCalib, kSettingSalineApplied, true);
  VolumeCalibrator& volume = Doc().GetVolumeCalibrator();
  PrefixedUnit unit;
  EXPECT_EQ(volume.SalineRefusal(microlitres, unit), 0u);
  EXPECT_EQ(unit, PrefixedUnit(u"L", u'\u00B5'));
  // The raw points are 1 L and 10 L: 1e6 and 1e7 uL, 2 uL lower.
  ComPtr<IHostUnitsConversion> built;
  ASSERT_TRUE(volume.BuildConversion(microlitres, built.ReleaseAndGetAddressOf()));
  const TwoPointTexts t = TextsOf(built.Get());
  EXPECT_EQ(t.calibrated1, u"999998");
  EXPECT_EQ(t.calibrated2, u"9999998");
  // A volume recorded in volts has no litres to take Vp from.
  EXPECT_EQ(volume.SalineRefusal(kVolume, unit), 497u);
  EXPECT_EQ(unit, PrefixedUnit(u"V", 0));
}

TEST_F(CalibratorTest, TheCalibratorRecord) {
  PressureCalibrator& c = Doc().GetPressureCalibrator();
  c.CreateDefaultConversion(7);
  constexpr std::int32_t kNull = 0x434E5600;
  // A version above 1 (the word is unsigned: -1 is the largest) is refused as newer: the map keeps
  // its entries and the stream is put back where the record starts, ready to be read as
  // something else.
  for (const std::int32_t version : {2, -1}) {
    const std::vector<std::uint8_t> bytes = Record({version, 1, 3, kNull, version});
    std::stringbuf buffer(std::string(bytes.begin(), bytes.end()));
    Qor::BinIStream in(&buffer, false, false);
    EXPECT_EQ(c.Load(in), QOR_E_NEWERVERSION) << version;
    EXPECT_TRUE(in.Good()) << version;
    std::int32_t position = -1;
    EXPECT_EQ(in.GetPosition(&position), S_OK);
    EXPECT_EQ(position, 0) << version;
    EXPECT_TRUE(c.HasChannelEntry(7)) << version;
    EXPECT_FALSE(c.HasChannelEntry(3)) << version;
  }
  // Version 0 has version 1's layout (stored documents hold it): the same record reads the same
  // map, its trailer being its own version.
  for (const std::int32_t version : {0, 1}) {
    c.CreateDefaultConversion(7);
    EXPECT_EQ(LoadBytes(c, Record({version, 1, 3, kNull, version})), S_OK) << version;
    EXPECT_FALSE(c.HasChannelEntry(7)) << version;
    EXPECT_TRUE(c.HasChannelEntry(3)) << version;
    EXPECT_EQ(c.GetChannelConversion(3), nullptr) << version;
    EXPECT_EQ(c.EntryCount(), 1u) << version;
  }
  EXPECT_EQ(LoadBytes(c, Record({0, 1, 4, kNull, 1})), QOR_E_INCONSISTENTRECORD);
  EXPECT_FALSE(c.HasChannelEntry(4));
  EXPECT_EQ(LoadBytes(c, Record({1, 1, 3, kNull, 1})), S_OK);
  EXPECT_FALSE(c.HasChannelEntry(7));
  EXPECT_TRUE(c.HasChannelEntry(3));
  EXPECT_EQ(LoadBytes(c, Record({1, 1, 4, kNull, 2})), QOR_E_INCONSISTENTRECORD);
  EXPECT_FALSE(c.HasChannelEntry(4));  // a refused record changes nothing
  EXPECT_TRUE(c.HasChannelEntry(3));
  EXPECT_EQ(LoadBytes(c, Record({1, 0, 1})), S_OK);
  EXPECT_EQ(c.EntryCount(), 0u);
  c.CreateDefaultConversion(5);
  EXPECT_EQ(LoadBytes(c, Record({1, static_cast<std::int32_t>(0xFFFFFFFF), 1})),
            QOR_E_INCONSISTENTRECORD);
  EXPECT_TRUE(c.HasChannelEntry(5));  // nothing read, nothing changed
  // A blob of another kind does not read back.
  EXPECT_EQ(LoadBytes(c, Record({1, 1, 2, 0x12345678, 1})), QOR_E_INCONSISTENTRECORD);

  // A two-point, a default and a null entry round-trip.
  PressurePoints(0.85, 0.0, 1.8, 100.0);
  ComPtr<IHostUnitsConversion> built;
  ASSERT_TRUE(c.BuildConversion(kPressure, built.ReleaseAndGetAddressOf()));
  EXPECT_EQ(LoadBytes(c, Record({1, 0, 1})), S_OK);
  c.SetChannelConversion(0, built.Get());
  c.CreateDefaultConversion(1);
  c.SetChannelConversion(2, nullptr);
  std::stringbuf buffer;
  {
    Qor::BinOStream out(&buffer);
    ASSERT_EQ(c.Save(out), S_OK);
    out.Flush();
  }
  const std::string saved = buffer.str();
  EXPECT_EQ(LoadBytes(c, Record({1, 0, 1})), S_OK);
  ASSERT_EQ(LoadBytes(c, std::vector<std::uint8_t>(saved.begin(), saved.end())), S_OK);
  EXPECT_EQ(c.EntryCount(), 3u);
  ComPtr<IHostUnitsConversion> back(c.GetChannelConversion(0), false);
  ASSERT_TRUE(back);
  EXPECT_EQ(TextsOf(back.Get()).raw2, u"1.8V");
  EXPECT_EQ(GetConversionUnit(back.Get()), PrefixedUnit(u"mmHg", 0));
  ComPtr<IHostUnitsConversion> usable(c.GetUsableChannelConversion(1), false);
  EXPECT_FALSE(usable);  // the default does not convert
  EXPECT_TRUE(c.HasChannelEntry(2));
  EXPECT_EQ(c.GetChannelConversion(2), nullptr);
}

// ---- Currency, capture, binding -----------------------------------------------------------------

TEST_F(CalibratorTest, CalibrationCurrencyAndCapture) {
  PressureCalibrator& c = Doc().GetPressureCalibrator();
  PressurePoints(0.85, 0.0, 1.8, 100.0);
  EXPECT_FALSE(c.IsCalibrationCurrent(kPressure));  // no base conversion
  ComPtr<IHostUnitsConversion> built;
  ASSERT_TRUE(c.BuildConversion(kPressure, built.ReleaseAndGetAddressOf()));  // captures
  // Every block carries texts equal after whitespace removal, but new data does not yet.
  ComPtr<IHostUnitsConversion> spaced;
  UnitsInputDescription input;
  GetConversionService()->CreateTwoPointConversion(0, &input, u"V", u"0.85 V", u"1.8V", u"0",
                                                   u"100", u"mmHg", 1, 0, 0,
                                                   spaced.ReleaseAndGetAddressOf());
  ASSERT_TRUE(spaced);
  ASSERT_TRUE(data_->SetBlockConversion(kPressure, 0, spaced.Get()));
  ASSERT_TRUE(data_->SetBlockConversion(kPressure, 1, built.Get()));
  EXPECT_FALSE(c.IsCalibrationCurrent(kPressure));
  ASSERT_TRUE(data_->SetBlockConversion(kPressure, kUnitsAnyBlock, built.Get()));
  EXPECT_TRUE(c.IsCalibrationCurrent(kPressure));
  // One block differing in a point.
  ComPtr<IHostUnitsConversion> other;
  GetConversionService()->CreateTwoPointConversion(0, &input, u"V", u"0.9V", u"1.8V", u"0",
                                                   u"100", u"mmHg", 1, 0, 0,
                                                   other.ReleaseAndGetAddressOf());
  ASSERT_TRUE(data_->SetBlockConversion(kPressure, 1, other.Get()));
  EXPECT_FALSE(c.IsCalibrationCurrent(kPressure));

  // A whole-channel region with start = end captures block 0.
  ModelBaseNoTpl& setup = Model(kModelSetup);
  *setup.GetIntSetting(kSettingAnalysisRegion) = 1;
  *setup.GetDataPositionSetting(kSettingRegionStart) = {5, 1};
  *setup.GetDataPositionSetting(kSettingRegionEnd) = {5, 1};
  c.CaptureBaseConversion(kPressure);
  ComPtr<IHostUnitsConversion> captured(c.GetChannelConversion(kPressure), false);
  EXPECT_EQ(TextsOf(captured.Get()).raw1, u"0.85 V");  // block 0's
}

TEST_F(CalibratorTest, BindingARawAndACalculatedChannel) {
  EXPECT_FALSE(Doc().BindChannelUnits(data_, kNoChannel, nullptr));
  // A raw channel without a calibrator gets the default conversion.
  data_->SetUnitsConversion(kVolume, kUnitsAnyBlock, 3.0, 0.0, {u"X", 1});
  EXPECT_TRUE(Doc().BindChannelUnits(data_, kVolume, nullptr));
  EXPECT_DOUBLE_EQ(Shown(kVolume, 2.0), 2.0);

  // A calculated channel: the units-change message, byte for byte.
  IUnknown* component = nullptr;
  ASSERT_EQ(data_->GetCalculationComponent(&component), S_OK);
  ASSERT_TRUE(SetChannelCalculationText(component, Qor::String(u"ch2 * 1"), Qor::String(),
                                        RecordChannelAddress(kPressure)));
  component->Release();
  ASSERT_FALSE(TestChannelCalcFlags(data_, kPressure, true));
  PressurePoints(0.85, 0.0, 1.8, 100.0);
  PressureCalibrator& c = Doc().GetPressureCalibrator();
  ASSERT_TRUE(Doc().BindChannelUnits(data_, kPressure, &c));
  ASSERT_EQ(host_->UnitsChanges().size(), 1u);
  const Kiv::Host::UnitsChange& change = host_->UnitsChanges()[0];
  EXPECT_EQ(change.propertyId, 0x800C0083u);
  EXPECT_EQ(change.key1, static_cast<DWORD>(kPressure));
  EXPECT_EQ(change.key2, 2u);
  std::vector<BYTE> expected = Record({0x277712, kPressure, 1, 23});
  for (char16_t ch : std::u16string(u"0.85V->0;1.8V->100 mmHg"))
    expected.insert(expected.end(), {static_cast<BYTE>(ch), static_cast<BYTE>(ch >> 8)});
  expected.insert(expected.end(), {0, 0});  // to a multiple of 4
  for (std::int32_t w : {0, 0, 0}) {        // two empty prefix texts, the pass-through 0
    const std::vector<BYTE> word = Record({w});
    expected.insert(expected.end(), word.begin(), word.end());
  }
  EXPECT_EQ(change.payload, expected);
  EXPECT_TRUE(change.applied);
  EXPECT_NEAR(Shown(kPressure, 1.325), 50.0, 50.0 * 1e-12);

  // A record size other than 192 throws and sends nothing.
  host_->SetConversionRecordSize(191);
  SetDouble(kModelPressureCalib, kSettingPressureConverted2, 200.0);
  try {
    Doc().BindChannelUnits(data_, kPressure, &c);
    ADD_FAILURE() << "no throw";
  } catch (const XQor& e) {
    EXPECT_EQ(e.Code(), static_cast<HRESULT>(0xA0048210u));
    EXPECT_EQ(e.Message().View(), u"Units size mismatch in UnitConvHandle::Bind()");
  }
  EXPECT_EQ(host_->UnitsChanges().size(), 1u);
}

TEST_F(CalibratorTest, RestoringUncalibratedUnitsKeepsTheCalibrationsApplied) {
  PressurePoints(0.85, 0.0, 1.8, 100.0);
  ASSERT_TRUE(Doc().BindChannelUnits(data_, kPressure, &Doc().GetPressureCalibrator()));
  data_->SetUnitsConversion(kVolume, kUnitsAnyBlock, 3.0, 0.0, {u"uL", 1});
  SetBool(kModelVolumeCalib, kSettingVolumeApplied, true);
  IObserver* observer = static_cast<IObserver*>(document_);
  observer->OnEvent(Doc().HostDocument(), kHostRestoreUnitsEvent, 0, 0);
  EXPECT_DOUBLE_EQ(Shown(kPressure, 1.325), 1.325);
  EXPECT_DOUBLE_EQ(Shown(kVolume, 2.0), 2.0);
  EXPECT_TRUE(*Model(kModelVolumeCalib).GetBoolSetting(kSettingVolumeApplied));
  EXPECT_TRUE(*Model(kModelPressureCalib).GetBoolSetting(kSettingPressureApplied));
}

// An admittance set-up whose volume channel is also its magnitude channel: the volume line
// (0 V is 0 L, 4.095 V is 150 µL) and the magnitude line (4.095 V is 5 mS) both applied, in
// either order, and the magnitude one applied again afterwards: the channel carries the volume
// calibration, 4.095 V shows 150 µL.
class SharedChannelTest : public CalibratorTest, public ::testing::WithParamInterface<bool> {};

TEST_P(SharedChannelTest, TheVolumeCalibrationWinsWhateverTheOrder) {
  SetWorkflow(true, 4);
  *Model(kModelSetup).GetChannelSetting(kSettingMagnitudeChannel) = kVolume;
  SetDouble(kModelVolumeCalib, kSettingVolumeBase1, 0.0);
  SetDouble(kModelVolumeCalib, kSettingVolumeConverted1, 0.0);
  SetDouble(kModelVolumeCalib, kSettingVolumeBase2, 4.095);
  SetDouble(kModelVolumeCalib, kSettingVolumeConverted2, 150e-6);
  SetUnit(kModelVolumeCalib, kSettingVolumeUnit, PrefixedUnit(u"L", u'\u00B5'));
  SetBool(kModelVolumeCalib, kSettingVolumeApplied, true);
  SetDouble(kModelMagnitudeCalib, kSettingMagnitudeBase1, 0.0);
  SetDouble(kModelMagnitudeCalib, kSettingMagnitudeConverted1, 0.0);
  SetDouble(kModelMagnitudeCalib, kSettingMagnitudeBase2, 4.095);
  SetDouble(kModelMagnitudeCalib, kSettingMagnitudeConverted2, 0.005);
  SetUnit(kModelMagnitudeCalib, kSettingMagnitudeUnit, PrefixedUnit(u"S", u'm'));
  SetBool(kModelMagnitudeCalib, kSettingMagnitudeApplied, true);
  const bool volumeFirst = GetParam();
  for (int model : volumeFirst ? std::array{kModelVolumeCalib, kModelMagnitudeCalib}
                               : std::array{kModelMagnitudeCalib, kModelVolumeCalib})
    Doc().ReapplyCalibrationForModel(model);
  EXPECT_NEAR(Shown(kVolume, 4.095), 150.0, 150.0 * 1e-12);
  SetDouble(kModelMagnitudeCalib, kSettingMagnitudeConverted2, 0.004);
  Doc().ReapplyCalibrationForModel(kModelMagnitudeCalib);
  EXPECT_NEAR(Shown(kVolume, 4.095), 150.0, 150.0 * 1e-12);
  EXPECT_NEAR(Shown(kVolume, 1.0), 150.0 / 4.095, 150.0 * 1e-12);
  // Neither calibration is switched off by the other's binding.
  EXPECT_TRUE(*Model(kModelMagnitudeCalib).GetBoolSetting(kSettingMagnitudeApplied));
  EXPECT_TRUE(*Model(kModelVolumeCalib).GetBoolSetting(kSettingVolumeApplied));
}

INSTANTIATE_TEST_SUITE_P(Orders, SharedChannelTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "VolumeFirst" : "MagnitudeFirst");
                         });

// ---- Helpers ------------------------------------------------------------------------------------

TEST_F(CalibratorTest, AverageChannelSelectionReadsChunksOf128) {
  const std::size_t before = data_->SampleReads().size();
  // Samples 0.5 x (i mod 20): 300 samples hold 15 full cycles of mean 4.75.
  EXPECT_DOUBLE_EQ(AverageChannelSelection(data_, kPressure, 0, 0, 300, false), 4.75);
  const std::vector<LONG> reads(data_->SampleReads().begin() + static_cast<long>(before),
                                data_->SampleReads().end());
  EXPECT_EQ(reads, (std::vector<LONG>{128, 128, 44}));
  EXPECT_DOUBLE_EQ(AverageChannelSelection(data_, kPressure, 0, 7, 7, false), 3.5);
  // Base units of a mV channel, and the values a calibrated channel shows.
  EXPECT_NEAR(AverageChannelSelection(data_, kMillivolt, 0, 7, 7, false), 3.5e-3, 1e-9);
  data_->SetUnitsConversion(kPressure, 0, 2.0, 1.0, {u"X", 1});
  EXPECT_DOUBLE_EQ(AverageChannelSelection(data_, kPressure, 0, 7, 7, true), 8.0);
  EXPECT_EQ(std::bit_cast<std::uint64_t>(AverageChannelSelection(data_, kPressure, 0, 9, 8, false)),
            kEmptyNumberBits);
  EXPECT_EQ(std::bit_cast<std::uint64_t>(AverageChannelSelection(nullptr, kPressure, 0, 0, 8, false)),
            kEmptyNumberBits);
}

TEST(CalibrationHelpers, LinesParallelConductancePrefixesAndWhitespace) {
  double a = 0, b = 0, r2 = 0;
  ASSERT_TRUE(FitLeastSquaresLine({0, 1, 2, std::nan(""), 3}, {1, 3, 5, 100, 7}, &a, &b, &r2));
  EXPECT_DOUBLE_EQ(b, 2.0);
  EXPECT_DOUBLE_EQ(a, 1.0);
  EXPECT_DOUBLE_EQ(r2, 1.0);
  EXPECT_FALSE(FitLeastSquaresLine({2, 2, 2}, {1, 2, 3}, &a, &b, &r2));
  EXPECT_FALSE(FitLeastSquaresLine({}, {}, nullptr, nullptr, nullptr));
  ASSERT_TRUE(FitLeastSquaresLine({1, 2, 3}, {4, 4, 4}, nullptr, &b, &r2));
  EXPECT_EQ(b, 0.0);
  EXPECT_TRUE(std::isnan(r2));
  EXPECT_DOUBLE_EQ(ParallelConductanceFromFit(3.0, 0.25), 4.0);
  EXPECT_EQ(std::bit_cast<std::uint64_t>(ParallelConductanceFromFit(3.0, 1.0)), kEmptyNumberBits);
  EXPECT_EQ(GetUnitPrefixFactor(6), 1e-6);
  EXPECT_EQ(GetUnitPrefixFactor(7), 1e-3);
  EXPECT_EQ(GetUnitPrefixFactor(1), 1.0);
  EXPECT_EQ(PrefixLetterFactor(u'k'), 1000.0);
  EXPECT_EQ(PrefixLetterFactor(0), 1.0);
  Qor::String text(u" 0.85 \tV ");
  StripWhitespace(text);
  EXPECT_EQ(text.View(), u"0.85V");
}

}  // namespace

}  // namespace calibrators_test
