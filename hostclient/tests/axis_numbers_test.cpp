// The axis numbers every axis writes: fixed with the layout's decimals, or every number of the axis
// in scientific form once the widest fixed one is wider than "-00000000".
#include "hostclient/axis_numbers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One pixel per character: "-00000000" is 9 pixels wide.
int CharacterWidth(const std::u16string& text) { return static_cast<int>(text.size()); }

struct LabelCase {
  const char* name;
  std::vector<double> values;
  int decimals;
  double step;
  std::vector<std::u16string> expected;
};

class AxisNumbersTest : public ::testing::TestWithParam<LabelCase> {};

TEST_P(AxisNumbersTest, WritesTheTicksAsEveryAxisDoes) {
  const LabelCase& c = GetParam();
  EXPECT_EQ(AxisNumbers::Labels(c.values, c.decimals, c.step, CharacterWidth), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Ticks, AxisNumbersTest,
    ::testing::Values(
        LabelCase{"PlainWithTheLayoutsDecimals", {-10, 0, 12.5}, 1, 2.5, {u"-10.0", u"0.0", u"12.5"}},
        LabelCase{"NegativeZeroWrittenUnsigned", {-0.0001, 0.5}, 1, 0.5, {u"0.0", u"0.5"}},
        // Nine characters still fit; ten go to scientific form, every number of the axis.
        LabelCase{"NineCharactersStayPlain", {-10000000, 0}, 0, 1e7, {u"-10000000", u"0"}},
        LabelCase{"TenCharactersTurnTheAxisScientific",
                  {0, 5e8, 1e9},
                  0,
                  5e8,
                  {u"0", u"5e8", u"1.0e9"}},
        // 8e-18 in full needs 20 characters.
        LabelCase{"TinyValues", {0, 4e-18, 8e-18}, 18, 4e-18, {u"0", u"4e-18", u"8e-18"}},
        LabelCase{"HugeValues", {2e21, 4e21}, 0, 2e21, {u"2e21", u"4e21"}},
        // 9.99 rounding up to ten is written with the next power.
        LabelCase{"MantissaRoundingUpToTen", {9.996e12, 2e13}, 0, 1e13, {u"1e13", u"2e13"}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
