// Tests of the parameter channel: its 16-byte settings record, its calculation texts, its display
// scaling in both directions and the application of settings.
#include "analysis/channel_calculation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/bin_stream.h"
#include "foundation/xqor.h"

namespace {

using Settings = Cardyx::CardyxChannelCalculation::Settings;

// Taking a list of numbers instead of a string literal keeps embedded zero bytes, where
// construction from a C string would stop at the first one.
std::string Bytes(std::initializer_list<unsigned> b) {
  std::string s;
  for (unsigned x : b) s.push_back(static_cast<char>(x));
  return s;
}

TEST(ChannelCalculationSettings, SavesExactlySixteenBytes) {
  Settings s(3);
  s.parameter = 27;
  s.low = -2.5f;   // 0xC0200000
  s.high = 10.0f;  // 0x41200000
  s.decimals = 2;  // not persisted
  std::stringbuf buf;
  Qor::BinOStream out(&buf);
  EXPECT_EQ(s.Save(&out), S_OK);
  // The record is four little-endian 32-bit fields: version 1, parameter 27, low and high. The
  // float 0xC0200000 therefore appears as 00 00 20 C0. Neither channel 3 nor decimals 2 shows up
  // in the bytes.
  EXPECT_EQ(buf.str(), Bytes({1, 0, 0, 0, 27, 0, 0, 0, 0, 0, 0x20, 0xC0, 0, 0, 0x20, 0x41}));
}

TEST(ChannelCalculationSettings, LoadsTheRecordAndRefusesNewerVersions) {
  {
    std::stringbuf buf(Bytes({1, 0, 0, 0, 7, 0, 0, 0, 0, 0, 0x20, 0xC0, 0, 0, 0x20, 0x41}));
    Qor::BinIStream in(&buf, false, false);
    Settings* loaded = nullptr;
    ASSERT_EQ(Cardyx::LoadChannelCalculationSettings(&in, &loaded), S_OK);
    ASSERT_NE(loaded, nullptr);
    // The channel is not part of the record, so a loaded object belongs to no channel until
    // someone assigns one.
    EXPECT_EQ(loaded->channel, -1);
    EXPECT_EQ(loaded->parameter, 7);
    EXPECT_EQ(loaded->low, -2.5f);
    EXPECT_EQ(loaded->high, 10.0f);
    EXPECT_EQ(loaded->decimals, 4.0f);  // a default, not persisted
    // On success the loader hands its caller a reference, which has to be released here.
    loaded->Release();
  }
  {
    std::stringbuf buf(Bytes({2, 0, 0, 0, 7, 0, 0, 0, 0, 0, 0x20, 0xC0, 0, 0, 0x20, 0x41}));
    Qor::BinIStream in(&buf, false, false);
    Settings direct;
    EXPECT_EQ(direct.Load(&in), QOR_E_NEWERVERSION);
    // The bytes after the version hold 7, -2.5 and 10, so seeing 1, -1 and 1 proves that Load
    // stops at the version before assigning any field.
    EXPECT_EQ(direct.parameter, 1);  // fields not read keep their defaults
    EXPECT_EQ(direct.low, -1.0f);
    EXPECT_EQ(direct.high, 1.0f);
  }
  {
    std::stringbuf buf(Bytes({2, 0, 0, 0, 7, 0, 0, 0, 0, 0, 0x20, 0xC0, 0, 0, 0x20, 0x41}));
    Qor::BinIStream in(&buf, false, false);
    // The non-null start value shows that the loader itself writes null on failure. The pointer is
    // only compared, never dereferenced.
    Settings* loaded = reinterpret_cast<Settings*>(0x1);
    EXPECT_EQ(Cardyx::LoadChannelCalculationSettings(&in, &loaded), QOR_E_NEWERVERSION);
    EXPECT_EQ(loaded, nullptr);  // no settings object with the error
  }
  {
    // A record cut after the parameter: the failed read is the result.
    std::stringbuf buf(Bytes({1, 0, 0, 0, 7, 0, 0, 0}));
    Qor::BinIStream in(&buf, false, false);
    Settings* loaded = nullptr;
    EXPECT_TRUE(FAILED(Cardyx::LoadChannelCalculationSettings(&in, &loaded)));
    EXPECT_EQ(loaded, nullptr);
  }
}

TEST(ChannelCalculation, ExpressionCallsTheSelectorOfTheParameter) {
  Settings s;
  s.loopSourceName = u"cardyx";
  s.pvaSourceName = u"pva";
  // The two sources get different ids so that the id returned below tells which one was picked.
  s.loopSource = Cardyx::CalcType{0x10003, 0xC0000000u};
  s.pvaSource = Cardyx::CalcType{0x10004, 0xC0000000u};
  struct Case {
    std::int32_t parameter;
    double pf, vf;
    const char16_t* text;
    std::int32_t sourceId;
  };
  const Case cases[] = {
      {27, 1, 1000, u"CardyxPVAParamSelector(pva, 27, 1, 1000)", 0x10004},
      {26, 1, 1000, u"CardyxPVAParamSelector(pva, 26, 1, 1000)", 0x10004},
      {28, 1, 1000, u"CardyxPVAParamSelector(pva, 28, 1, 1000)", 0x10004},
      {25, 0.001, 1e-06, u"CardyxParamSelector(cardyx, 25, 0.001, 1e-06)", 0x10003},
      {1, 1333.22, 2.5e+06, u"CardyxParamSelector(cardyx, 1, 1333.22, 2.5e+06)", 0x10003},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.parameter);
    s.parameter = c.parameter;
    // BuildExpression fills this in as an output. A fresh zeroed value per case keeps the id of
    // the previous case from satisfying the check.
    Cardyx::CalcType source{};
    EXPECT_EQ(Cardyx::CardyxChannelCalculation::BuildExpression(s, source, c.pf, c.vf), c.text);
    EXPECT_EQ(source.id, c.sourceId);
  }
}

// The expected numbers follow scale = (high - low) / 64000 and offset = 32000 + low / scale. For 0
// to 100, raw 0 gives (0 + 32000) * 100 / 64000 = 50, the middle of the range.
TEST(ChannelCalculation, DisplayScalingMapsTheLimitsToPlusMinus32000BothWays) {
  struct Case {
    const char* name;
    double low, high;
    double lowMapped, highMapped;  // the limits after widening
    double scale, offset;          // hand-computed
  };
  const Case cases[] = {
      {"symmetric unit range", -1, 1, -1, 1, 1.0 / 32000, 0},
      {"zero to hundred", 0, 100, 0, 100, 100.0 / 64000, 32000},
      // Equal limits widen to 4.99999 ... 5.00001: span 2e-5.
      {"equal limits widen", 5, 5, 5 - 1e-5, 5 + 1e-5, 2e-5 / 64000,
       32000 + 64000 * (5 - 1e-5) / 2e-5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Cardyx::DisplayScaling s = Cardyx::ComputeDisplayScaling(c.low, c.high, 3);
    // The widened span 2e-5 is a difference of numbers near 5: about 2e-10 relative rounding.
    EXPECT_NEAR(s.scale, c.scale, 1e-9 * c.scale);
    // The floor of 1.0 keeps the tolerance above zero when the expected offset is 0, as in the
    // symmetric case.
    EXPECT_NEAR(s.offset, c.offset, 1e-9 * std::max(1.0, std::abs(c.offset)));
    EXPECT_EQ(s.decimals, 3);
    EXPECT_TRUE(std::isinf(s.rangeHigh) && s.rangeHigh > 0);
    EXPECT_TRUE(std::isinf(s.rangeLow) && s.rangeLow < 0);
    // value -> raw through gain and intercept; raw -> value through offset and scale.
    const double tol = 1e-6 * 32000;
    // The tolerance amounts to 0.032 raw units out of a span of 64000.
    EXPECT_NEAR(s.gain * c.lowMapped + s.intercept, -32000, tol);
    EXPECT_NEAR(s.gain * c.highMapped + s.intercept, 32000, tol);
    for (double raw : {-32000.0, -1000.0, 0.0, 12345.0, 32000.0}) {
      const double value = (raw + s.offset) * s.scale;
      // Going raw to value and back must return the start, which ties the two coefficient pairs
      // together as inverses.
      EXPECT_NEAR(s.gain * value + s.intercept, raw, tol) << raw;
    }
    EXPECT_NEAR((-32000 + s.offset) * s.scale, c.lowMapped,
                1e-9 * std::max(1.0, std::abs(c.lowMapped)));
  }
  // Limits beyond 1e24 (and NaN) are clamped, so the scale stays finite.
  const Cardyx::DisplayScaling wide = Cardyx::ComputeDisplayScaling(-1e300, NAN, 4);
  // A span of 2e24 with offset 0 is only possible if -1e300 became -1e24 and the NaN upper limit
  // became +1e24.
  EXPECT_NEAR(wide.scale, 2e24 / 64000, 1e-12 * 2e24 / 64000);
  EXPECT_NEAR(wide.offset, 0, 1e-6);
}

// Stands in for the host of the calculation: it answers queries with fixed values and records what
// ApplySettings pushes to it, so the test can check both the arguments and the number of calls.
class RecordingSite : public Cardyx::ChannelCalcSite {
 public:
  std::u16string SourceName(Cardyx::CalcType type) override {
    return type.id == 1 ? u"cardyx" : u"pva";
  }
  void SetUnitConversion(std::int32_t, const std::u16string& unit,
                         const Cardyx::DisplayScaling&) override {
    lastUnit = unit;
  }
  void GetPrefixFactors(double& p, double& v) override {
    p = 1;
    v = 1000;
  }
  void RebindFormula(std::int32_t) override { ++rebinds; }
  HRESULT InstallFormula(std::int32_t, const Cardyx::CalcType* source, double, double,
                         const std::u16string& text) override {
    ++installs;
    lastText = text;
    hadSource = source != nullptr;
    return S_OK;
  }
  std::u16string lastUnit, lastText;
  // Starts as true so that the expectation of false can only be met by an actual InstallFormula
  // call with a null source.
  bool hadSource = true;
  int rebinds = 0, installs = 0;
};

TEST(ChannelCalculation, ApplySettingsInstallsOnceForEqualSettings) {
  RecordingSite site;
  // The site is declared first and so outlives the calculation that is given its address.
  Cardyx::CardyxChannelCalculation calc(&site, nullptr, 4);
  Settings s(4);
  s.parameter = 3;
  s.low = 0;
  s.high = 50;
  s.unit = PrefixedUnit(u"L", u'u');
  EXPECT_EQ(calc.ApplySettings(s, 1), S_OK);  // rebind
  EXPECT_EQ(site.rebinds, 1);
  // Without an analysis the channel is the constant 0 and has no source.
  EXPECT_EQ(site.lastText, u"0");
  EXPECT_FALSE(site.hadSource);
  EXPECT_EQ(site.lastUnit, u"uL");
  // S_FALSE is also a success code, so the test compares the exact value; the unchanged install
  // count confirms that equal settings reach the site no second time.
  EXPECT_EQ(calc.ApplySettings(s, 0), S_FALSE);
  EXPECT_EQ(site.installs, 1);
  // A change in one limit is enough to make the settings differ and trigger a second install, even
  // without a rebind request.
  s.high = 60;
  EXPECT_EQ(calc.ApplySettings(s, 0), S_OK);
  EXPECT_EQ(site.installs, 2);
  EXPECT_EQ(calc.Applied().high, 60.0f);
}

}  // namespace
