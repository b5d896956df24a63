// The text form of setting values: what `vireonix document` prints and reads.
#include "document/setting_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "document/edit_numbers.h"

// The file's own namespace: its helpers and using-directives stay out of the other test files
// compiled with it in one unity batch.
namespace setting_text_test {

namespace {

using namespace Cardyx;

// One reading of a number for every door: a setting's text (--set, set-setting, --print-settings
// read back) and a page's or the settings dialog's box take the same texts as the same numbers
// (blanks around the number and one plus sign forgiven) and refuse the same texts.
TEST(SettingText, ANumberReadsAlikeInASettingsTextAndInABox) {
  struct Case {
    const char* text;
    bool reads;
    double value;
  } cases[] = {
      {"100", true, 100},     {"+100", true, 100},   {" 100", true, 100},
      {"100 ", true, 100},    {"\t5\t", true, 5},    {" +2.5e-3 ", true, 2.5e-3},
      {"-7", true, -7},       {".5", true, 0.5},     {"5.", true, 5},
      {"+-1", false, 0},      {"++1", false, 0},     {"+", false, 0},
      {"+ 1", false, 0},      {"1 0", false, 0},     {"100abc", false, 0},
      {"1O0", false, 0},      {"1,5", false, 0},     {"- 1", false, 0},
      {"0x10", false, 0},     {"1e", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    double d = -1;
    const SettingValue dv = MakeSettingValue<SettingType::kDouble>(d);
    EXPECT_EQ(ParseSettingValue(dv, c.text), c.reads);
    const std::string text = c.text;
    const double boxed = ParseDoubleText(std::u16string(text.begin(), text.end()));
    EXPECT_EQ(!std::isnan(boxed), c.reads) << boxed;
    if (!c.reads) continue;
    EXPECT_EQ(d, c.value);
    EXPECT_EQ(boxed, c.value);
  }
  // Whole numbers and channels read their texts by the same rule.
  std::int32_t i = 0;
  const SettingValue iv = MakeSettingValue<SettingType::kInt>(i);
  ASSERT_TRUE(ParseSettingValue(iv, " +3 "));
  EXPECT_EQ(i, 3);
  EXPECT_FALSE(ParseSettingValue(iv, "+-3"));
  std::int32_t channel = 0;
  const SettingValue cv = MakeSettingValue<SettingType::kChannel>(channel);
  ASSERT_TRUE(ParseSettingValue(cv, " 2"));
  EXPECT_EQ(channel, 2);
}

TEST(SettingText, ScalarsReadBackToWhatWasWritten) {
  double d = 0;
  const SettingValue dv = MakeSettingValue<SettingType::kDouble>(d);
  for (const char* text : {"20", "0.1", "-2.5e-07", "empty", "nan"}) {
    ASSERT_TRUE(ParseSettingValue(dv, text)) << text;
    EXPECT_EQ(FormatSettingValue(dv), text);
  }
  ASSERT_TRUE(ParseSettingValue(dv, "empty"));
  EXPECT_TRUE(IsEmptyNumberBits(d));
  ASSERT_TRUE(ParseSettingValue(dv, "nan"));
  EXPECT_TRUE(IsInvalidNumberBits(d));
  EXPECT_FALSE(ParseSettingValue(dv, "1,5"));  // the classic locale only
  EXPECT_FALSE(ParseSettingValue(dv, ""));

  bool b = false;
  const SettingValue bv = MakeSettingValue<SettingType::kBool>(b);
  ASSERT_TRUE(ParseSettingValue(bv, "true"));
  EXPECT_TRUE(b);
  EXPECT_EQ(FormatSettingValue(bv), "true");
  EXPECT_FALSE(ParseSettingValue(bv, "1"));

  std::int32_t channel = 3;
  const SettingValue cv = MakeSettingValue<SettingType::kChannel>(channel);
  ASSERT_TRUE(ParseSettingValue(cv, "none"));
  EXPECT_EQ(channel, NoChannel);
  EXPECT_EQ(FormatSettingValue(cv), "none");
  EXPECT_FALSE(ParseSettingValue(cv, "-1"));

  UnitSetting unit;
  const SettingValue uv = MakeSettingValue<SettingType::kUnit>(unit);
  ASSERT_TRUE(ParseSettingValue(uv, "mS"));
  EXPECT_EQ(unit.Prefix(), u'm');
  EXPECT_EQ(unit.Unit(), u"S");
  EXPECT_EQ(FormatSettingValue(uv), "mS");
  ASSERT_TRUE(ParseSettingValue(uv, "mmHg"));
  EXPECT_EQ(unit.Prefix(), 0);
  EXPECT_EQ(FormatSettingValue(uv), "mmHg");

  DataPosition position;
  const SettingValue pv = MakeSettingValue<SettingType::kDataPosition>(position);
  ASSERT_TRUE(ParseSettingValue(pv, "2:150"));
  EXPECT_EQ(position, (DataPosition{150, 2}));
  EXPECT_EQ(FormatSettingValue(pv), "2:150");
}

TEST(SettingText, ListsPrintButAreNotSetFromText) {
  IntSet set{3, 1};
  const SettingValue sv = MakeSettingValue<SettingType::kIntSet>(set);
  EXPECT_EQ(FormatSettingValue(sv), "[1,3]");
  EXPECT_FALSE(ParseSettingValue(sv, "[1]"));
  ValueMatrix m;
  m.SetCell(0, 1, 2.5);
  const SettingValue mv = MakeSettingValue<SettingType::kMatrix>(m);
  EXPECT_EQ(FormatSettingValue(mv), "1x2[empty,2.5]");
}

}  // namespace

}  // namespace setting_text_test
