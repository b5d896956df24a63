// Setting values: the double rule, the equality of every value type, value matrices and the set
// of setting ids.
#include "document/setting_values.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <stdexcept>

namespace {

using Cardyx::EmptyNumber;
using Cardyx::InvalidNumber;
using Cardyx::SettingType;

// These tests pin how setting values compare and change shape. Scalar doubles are checked under a
// tolerant rule and an exact one, and the same questions are then put to vectors, matrices, bolus
// lists, sets and typed values. The matrix tests follow cells through growth and column insertion,
// and the last test covers the id bitset at its word and range limits. Empty and invalid numbers
// are NaNs, which never equal themselves under ==, so their checks go through the raw bits this
// helper returns.
std::uint64_t Bits(double d) { return std::bit_cast<std::uint64_t>(d); }

TEST(SettingValues, SpecialNumbersHaveTheirBitPatterns) {
  // Both special numbers are NaNs that differ only in their payload (...87 against ...86), so
  // isnan alone cannot tell them apart.
  EXPECT_EQ(Bits(EmptyNumber()), 0x7FF8700000000000ull);
  EXPECT_EQ(Bits(InvalidNumber()), 0x7FF8600000000000ull);
  EXPECT_TRUE(std::isnan(EmptyNumber()));
  EXPECT_TRUE(Cardyx::IsEmptyNumberBits(EmptyNumber()));
  EXPECT_FALSE(Cardyx::IsEmptyNumberBits(InvalidNumber()));
  EXPECT_FALSE(Cardyx::IsEmptyNumberBits(std::nan("")));
}

TEST(SettingValues, DoubleRuleOfNearlyEqual) {
  struct Case {
    const char* name;
    double a, b;
    bool equal;
  };
  // The tolerance is relative, with an absolute floor near zero. 0 and 1e-40 both lie under 1e-32
  // and count as equal, while 0 against 1e-20 does not: their relative difference is total,
  // however small the numbers are.
  const Case cases[] = {
      {"relative 1e-14 is equal", 1.0, 1.0 + 1e-14, true},
      {"relative 2e-13 is not", 1.0, 1.0 + 2e-13, false},
      {"both below 1e-32", 0.0, 1e-40, true},
      {"zero against 1e-20", 0.0, 1e-20, false},
      {"opposite signs below 1e-32", -1e-33, 1e-33, true},
      {"empty number against itself", EmptyNumber(), EmptyNumber(), false},
      {"invalid number against itself", InvalidNumber(), InvalidNumber(), false},
      {"plain NaN against itself", std::nan(""), std::nan(""), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Checked in both orders, because a relative tolerance scaled by only one operand could answer
    // differently when they are swapped.
    EXPECT_EQ(NearlyEqual(c.a, c.b), c.equal);
    EXPECT_EQ(NearlyEqual(c.b, c.a), c.equal);
  }
}

TEST(SettingValues, SettingsCountTheSameNanPatternAsUnchanged) {
  // Unlike NearlyEqual, this comparison accepts two NaNs with the same bits. Otherwise a setting
  // left empty would look changed at each comparison.
  EXPECT_TRUE(SameSettingDouble(EmptyNumber(), EmptyNumber()));
  EXPECT_TRUE(SameSettingDouble(InvalidNumber(), InvalidNumber()));
  EXPECT_FALSE(SameSettingDouble(EmptyNumber(), InvalidNumber()));
  EXPECT_FALSE(SameSettingDouble(std::nan(""), EmptyNumber()));
  EXPECT_FALSE(SameSettingDouble(EmptyNumber(), 0.0));
  EXPECT_TRUE(SameSettingDouble(1.0, 1.0 + 1e-14));  // the NearlyEqual rule otherwise
  EXPECT_TRUE(SameExactDouble(EmptyNumber(), EmptyNumber()));
  EXPECT_FALSE(SameExactDouble(1.0, 1.0 + 1e-15));
}

TEST(SettingValues, SequencesMatricesBolusesAndSets) {
  using Cardyx::SettingEqual;
  // Vector elements compare exactly: 1e-15 is a tenth of the difference a scalar setting
  // tolerates, yet it makes the vectors differ.
  EXPECT_FALSE(SettingEqual(Cardyx::DoubleVector{1.0}, Cardyx::DoubleVector{1.0 + 1e-15}));
  EXPECT_TRUE(SettingEqual(Cardyx::DoubleVector{1.0, EmptyNumber()},
                           Cardyx::DoubleVector{1.0, EmptyNumber()}));
  EXPECT_FALSE(SettingEqual(Cardyx::DoubleVector{1.0}, Cardyx::DoubleVector{1.0, 2.0}));

  // Both matrices hold the same six values in the same order, so only comparing the dimensions
  // tells them apart.
  const Cardyx::ValueMatrix twoByThree{{1, 2, 3, 4, 5, 6}, 2, 3};
  const Cardyx::ValueMatrix threeByTwo{{1, 2, 3, 4, 5, 6}, 3, 2};
  EXPECT_FALSE(SettingEqual(twoByThree, threeByTwo));
  EXPECT_TRUE(SettingEqual(twoByThree, twoByThree));

  const Cardyx::BolusList a = {{1.0, 1, 2, 3, 4, {5, 6}}};
  Cardyx::BolusList b = a;
  // A bolus value follows the tolerant rule, unlike a vector element: 1e-14 off is still equal,
  // 1e-12 is not.
  b[0].value = 1.0 * (1 + 1e-14);
  EXPECT_TRUE(SettingEqual(a, b));
  b[0].value = 1.0 * (1 + 1e-12);
  EXPECT_FALSE(SettingEqual(a, b));

  EXPECT_EQ((Cardyx::IntSet{1, 2, 3}), (Cardyx::IntSet{3, 2, 1}));
  EXPECT_NE((Cardyx::IntSet{1, 2}), (Cardyx::IntSet{1, 2, 3}));
  Cardyx::IndexSet loops{4, 9};
  EXPECT_EQ(loops.erase(9), 1u);
  EXPECT_EQ(loops.erase(9), 0u);
}

TEST(SettingValues, TaggedValuesCompareByTypeAndAnswerOnlyTheirOwnType) {
  // Same C++ type and same number, so only the setting type can separate the two. The setting
  // value refers to the variable itself, as the &channel check shows, so the variable must outlive
  // it.
  std::int32_t channel = 3, integer = 3;
  const Cardyx::SettingValue c = Cardyx::MakeSettingValue<SettingType::kChannel>(channel);
  const Cardyx::SettingValue i = Cardyx::MakeSettingValue<SettingType::kInt>(integer);
  EXPECT_EQ(Cardyx::TypeOf(c), SettingType::kChannel);
  EXPECT_EQ(Cardyx::SettingAs<SettingType::kChannel>(c), &channel);
  EXPECT_EQ(Cardyx::SettingAs<SettingType::kInt>(c), nullptr);
  EXPECT_FALSE(Cardyx::SettingValuesEqual(c, i));  // no comparison across types
  // p and q are separate objects, so equality here has to come from their contents and not from
  // their addresses.
  Cardyx::DataPosition p{5, 2}, q{5, 2};
  EXPECT_TRUE(Cardyx::SettingValuesEqual(Cardyx::MakeSettingValue<SettingType::kDataPosition>(p),
                                         Cardyx::MakeSettingValue<SettingType::kDataPosition>(q)));
  q.record = 3;
  EXPECT_FALSE(Cardyx::SettingValuesEqual(Cardyx::MakeSettingValue<SettingType::kDataPosition>(p),
                                          Cardyx::MakeSettingValue<SettingType::kDataPosition>(q)));
  Cardyx::UnitSetting u1(u"S", u'm'), u2(u"S", 0);
  EXPECT_FALSE(Cardyx::SettingValuesEqual(Cardyx::MakeSettingValue<SettingType::kUnit>(u1),
                                          Cardyx::MakeSettingValue<SettingType::kUnit>(u2)));
}

bool IsEmptyCell(double d) { return Bits(d) == 0x7FF8700000000000ull; }

TEST(ValueMatrixTest, SetCellGrowsWithEmptyCells) {
  Cardyx::ValueMatrix m;
  // Cell indexes start at 0, so writing (2, 3) into an empty matrix makes it 3 by 4, with eleven
  // of the twelve cells empty.
  m.SetCell(2, 3, 7.5);
  ASSERT_EQ(m.rows, 3);
  ASSERT_EQ(m.columns, 4);
  ASSERT_EQ(m.values.size(), 12u);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c) {
      if (r == 2 && c == 3)
        EXPECT_EQ(m.Cell(r, c), 7.5);
      else
        EXPECT_TRUE(IsEmptyCell(m.Cell(r, c))) << r << "," << c;
    }

  Cardyx::ValueMatrix square{{1, 2, 3, 4}, 2, 2};
  // Widening has to move the later rows. Values lie row by row, so the 3 at (1, 0) goes from flat
  // index 2 to index 6 once a row has six columns.
  square.SetCell(0, 5, 9);
  ASSERT_EQ(square.rows, 2);
  ASSERT_EQ(square.columns, 6);
  EXPECT_EQ(square.Cell(0, 0), 1);
  EXPECT_EQ(square.Cell(0, 1), 2);
  EXPECT_EQ(square.Cell(1, 0), 3);
  EXPECT_EQ(square.Cell(1, 1), 4);
  EXPECT_EQ(square.Cell(0, 5), 9);
  EXPECT_TRUE(IsEmptyCell(square.Cell(1, 5)));
  EXPECT_TRUE(IsEmptyCell(square.Cell(0, 2)));

  square.SetCell(1, 1, -4);  // inside: overwritten, no growth
  EXPECT_EQ(square.Cell(1, 1), -4);
  EXPECT_EQ(square.columns, 6);
}

// GCC 12 at -O3 reports the vectors of a case not yet built as "maybe used uninitialized" on the
// clean-up path of the table's initialisation (a false positive, gone in GCC 13).
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ < 13
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
TEST(ValueMatrixTest, InsertColumnCases) {
  struct Case {
    const char* name;
    Cardyx::ValueMatrix before;
    std::int32_t index;
    std::int32_t columns;
    // Where old column c lands (-1: empty column expected at that place).
    std::vector<int> layout;
  };
  // In the first case row 1, 2, 3 becomes 1, empty, 2, 3. In the second, index 5 on two columns
  // gives six, with columns 2 to 5 empty.
  const Case cases[] = {
      {"inside inserts before", {{1, 2, 3, 4, 5, 6}, 2, 3}, 1, 4, {0, -1, 1, 2}},
      {"beyond appends up to the index", {{1, 2, 3, 4}, 2, 2}, 5, 6, {0, 1, -1, -1, -1, -1}},
      {"at the end appends one", {{1, 2, 3, 4}, 2, 2}, 2, 3, {0, 1, -1}},
      {"negative acts as zero", {{1, 2, 3, 4}, 2, 2}, -1, 3, {-1, 0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Cardyx::ValueMatrix m = c.before;
    m.InsertColumn(c.index);
    // Must stop the test on a mismatch: layout has one entry per expected column, and a wider
    // matrix would read past its end below.
    ASSERT_EQ(m.columns, c.columns);
    ASSERT_EQ(m.rows, c.before.rows);
    for (int r = 0; r < m.rows; ++r)
      for (int col = 0; col < m.columns; ++col) {
        const int old = c.layout[col];
        if (old < 0)
          EXPECT_TRUE(IsEmptyCell(m.Cell(r, col)));
        else
          EXPECT_EQ(m.Cell(r, col), c.before.Cell(r, old));
      }
  }
}
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ < 13
#pragma GCC diagnostic pop
#endif

TEST(SettingIdSetTest, BitsWordsAndRange) {
  Cardyx::SettingIdSet ids;
  ids.Set(0);
  ids.Set(63);
  ids.Set(64);
  ids.Set(94);
  // Words hold 64 ids, lowest bit first: 0 and 63 are the end bits of word 0, while 64 and 94 are
  // bits 0 and 30 of word 1.
  EXPECT_EQ(ids.Word(0), 0x8000000000000001ull);
  EXPECT_EQ(ids.Word(1), (1ull << 0) | (1ull << 30));
  EXPECT_EQ(ids.Count(), 4);
  ids.Clear(63);
  EXPECT_FALSE(ids.Test(63));
  Cardyx::SettingIdSet other;
  other.Set(5);
  ids |= other;
  EXPECT_TRUE(ids.Test(5));
  // Four ids, less 63, plus 5 from the union.
  EXPECT_EQ(ids.Count(), 4);
  try {
    // 94 is the highest valid id, so 95 is the first refused, although word 1 has bits to spare.
    // The count afterwards shows that the refused call changed nothing.
    ids.Set(95);
    FAIL() << "id 95 was accepted";
  } catch (const std::out_of_range& e) {
    EXPECT_STREQ(e.what(), "invalid bitset<N> position");
  }
  EXPECT_EQ(ids.Count(), 4);
}

}  // namespace
