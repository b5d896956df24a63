// The text form of setting values: what `vireonix document` prints and reads.
#include "document/setting_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

#include "document/edit_numbers.h"

// The file's own namespace: its helpers and using-directives stay out of the other test files
// compiled with it in one unity batch.
namespace setting_text_test {

namespace {

using namespace Cardyx;

// One reading of a number for every door: a setting's text (--set, set-setting, --print-settings
// read back) and a page's or the settings dialog's box take the same texts as the same numbers
// (blanks around the number and one plus sign forgiven) and refuse the same texts: a control
// character around a number (a tab, a line end) is no blank.
TEST(SettingText, ANumberReadsAlikeInASettingsTextAndInABox) {
  struct Case {
    const char* text;
    bool reads;
    double value;
  } cases[] = {
      {"100", true, 100},     {"+100", true, 100},   {" 100", true, 100},
      {"100 ", true, 100},    {"\t5\t", false, 0},   {" +2.5e-3 ", true, 2.5e-3},
      {"-7", true, -7},       {".5", true, 0.5},     {"5.", true, 5},
      {"+-1", false, 0},      {"++1", false, 0},     {"+", false, 0},
      {"+ 1", false, 0},      {"1 0", false, 0},     {"100abc", false, 0},
      {"1O0", false, 0},      {"1,5", false, 0},     {"- 1", false, 0},
      {"0x10", false, 0},     {"1e", false, 0},      {"1\n", false, 0},
      {"\r1", false, 0},      {"1\v", false, 0},     {"\f1", false, 0},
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

// A negative zero reads as the number 0 (its sign bit dropped), so that it prints as "0"; a
// whole setting reads a whole number in any spelling a number has, within its type, and nothing
// else: the same whole number a command's argument gives.
TEST(SettingText, ANegativeZeroIsZeroAndAWholeNumberReadsInAnySpelling) {
  double d = 1;
  const SettingValue dv = MakeSettingValue<SettingType::kDouble>(d);
  for (const char* zero : {"-0", " -0.000 ", "-0e5", "+0", "0"}) {
    SCOPED_TRACE(zero);
    ASSERT_TRUE(ParseSettingValue(dv, zero));
    EXPECT_EQ(d, 0.0);
    EXPECT_FALSE(std::signbit(d));
    EXPECT_EQ(FormatSettingValue(dv), "0");
  }
  const struct {
    const char* text;
    bool reads;
    std::int32_t value;
  } wholes[] = {
      {"10", true, 10},           {"1e1", true, 10},         {" 1E1 ", true, 10},
      {"10.0", true, 10},         {"+1e1", true, 10},        {"-0", true, 0},
      {"-1e0", true, -1},         {"2147483647", true, 2147483647},
      {"2.147483647e9", true, 2147483647},                   {"-2147483648", true, -2147483647 - 1},
      {"2147483648", false, 0},   {"1e10", false, 0},        {"187.6", false, 0},
      {"1e-1", false, 0},         {"nan", false, 0},         {"inf", false, 0},
      {"true", false, 0},         {"0x10", false, 0},        {"1e1x", false, 0},
  };
  for (const auto& w : wholes) {
    SCOPED_TRACE(w.text);
    std::int32_t i = 7;
    const SettingValue iv = MakeSettingValue<SettingType::kInt>(i);
    EXPECT_EQ(ParseSettingValue(iv, w.text), w.reads);
    EXPECT_EQ(i, w.reads ? w.value : 7);
    // Beyond the type, a whole number is still one (a loop index past the loops).
    EXPECT_EQ(IsWholeNumberText(w.text),
              w.reads || std::string(w.text) == "2147483648" || std::string(w.text) == "1e10");
  }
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

// Lists, sets, a matrix and a bolus list read back from the text they print: a text that reads
// gives the value that prints as the text expected (blanks around numbers forgiven, a set's
// elements in any order and each once); a text that does not read leaves the value as it was.
TEST(SettingText, ListsSetsMatricesAndBolusesReadBackToWhatWasWritten) {
  struct Case {
    SettingType type;
    const char* text;
    const char* printed;  // null: the text does not read
  } cases[] = {
      {SettingType::kDoubleVector, "[]", "[]"},
      {SettingType::kDoubleVector, "[1e-06, 2.5 ,empty,nan]", "[1e-06,2.5,empty,nan]"},
      {SettingType::kDoubleVector, "[1,,2]", nullptr},
      {SettingType::kDoubleVector, "[1,x]", nullptr},
      {SettingType::kDoubleVector, "1,2", nullptr},
      {SettingType::kDoubleVector, "[1,2", nullptr},
      {SettingType::kDoubleVector, "[[1]]", nullptr},
      {SettingType::kIntSet, "[3,1,3]", "[1,3]"},
      {SettingType::kIntSet, "[]", "[]"},
      {SettingType::kIntSet, "[1.5]", nullptr},
      {SettingType::kIntSet, "[2147483648]", nullptr},
      {SettingType::kIndexSet, "[ 4 ,0]", "[0,4]"},
      {SettingType::kIndexSet, "[-1]", "[-1]"},
      {SettingType::kMatrix, "2x3[1,2,empty,4,5.5,6]", "2x3[1,2,empty,4,5.5,6]"},
      {SettingType::kMatrix, "0x0[]", "0x0[]"},
      {SettingType::kMatrix, "0x5[]", "0x5[]"},
      {SettingType::kMatrix, "2x3[1,2]", nullptr},  // fewer values than cells
      {SettingType::kMatrix, "1x1[1,2]", nullptr},  // more
      {SettingType::kMatrix, "-1x1[1]", nullptr},
      {SettingType::kMatrix, "1x[1]", nullptr},
      {SettingType::kMatrix, "x1[1]", nullptr},
      {SettingType::kMatrix, "65536x65536[]", nullptr},
      {SettingType::kMatrix, "[1]", nullptr},
      {SettingType::kBolusList, "[]", "[]"},
      {SettingType::kBolusList, "[(0.5,0:10,0:20,[2,1]),(empty, 1:5 ,2147483647:2147483647,[])]",
       "[(0.5,0:10,0:20,[1,2]),(empty,1:5,2147483647:2147483647,[])]"},
      {SettingType::kBolusList, "[(0.5,0:10,0:20)]", nullptr},       // no indices
      {SettingType::kBolusList, "[(0.5,0:10,0:20,[],1)]", nullptr},  // one field too many
      {SettingType::kBolusList, "[(0.5,0:10,0,[])]", nullptr},       // an end without record
      {SettingType::kBolusList, "[0.5,0:10,0:20,[]]", nullptr},      // no parentheses
      {SettingType::kBolusList, "[(0.5,0:10,0:20,[]]", nullptr},
      {SettingType::kBolusList, "2 boluses", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    DoubleVector vector{7.0};
    IntSet ints{7};
    IndexSet indices{7};
    ValueMatrix matrix;
    matrix.SetCell(0, 0, 7.0);
    BolusList boluses(1);
    SettingValue value = MakeSettingValue<SettingType::kDoubleVector>(vector);
    if (c.type == SettingType::kIntSet) value = MakeSettingValue<SettingType::kIntSet>(ints);
    if (c.type == SettingType::kIndexSet) value = MakeSettingValue<SettingType::kIndexSet>(indices);
    if (c.type == SettingType::kMatrix) value = MakeSettingValue<SettingType::kMatrix>(matrix);
    if (c.type == SettingType::kBolusList)
      value = MakeSettingValue<SettingType::kBolusList>(boluses);
    const std::string was = FormatSettingValue(value);
    EXPECT_EQ(ParseSettingValue(value, c.text), c.printed != nullptr);
    EXPECT_EQ(FormatSettingValue(value), c.printed != nullptr ? c.printed : was);
    if (c.printed == nullptr) continue;
    // What it prints reads back to the same value.
    ASSERT_TRUE(ParseSettingValue(value, c.printed));
    EXPECT_EQ(FormatSettingValue(value), c.printed);
  }
  // A bolus's fields in their places: a value, its start as block:offset, its end, its indices.
  BolusList boluses;
  const SettingValue value = MakeSettingValue<SettingType::kBolusList>(boluses);
  ASSERT_TRUE(ParseSettingValue(value, "[(1.25,2:300,3:40,[5])]"));
  ASSERT_EQ(boluses.size(), 1u);
  EXPECT_EQ(boluses[0].value, 1.25);
  EXPECT_EQ(boluses[0].b, 2);
  EXPECT_EQ(boluses[0].a, 300);
  EXPECT_EQ(boluses[0].d, 3);
  EXPECT_EQ(boluses[0].c, 40);
  EXPECT_EQ(boluses[0].indices, (std::set<std::int32_t>{5}));
}

}  // namespace

}  // namespace setting_text_test
