/*
 * Checks the grid's value types by themselves, with no window or table. A position pairs an index
 * with a fixed count, and a range holds a first and an end position for rows and for columns, so
 * the range tests build on the position rules tested first. The later tests pack a cell into the
 * 64-bit coordinate and turn cell values into text and back.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "tableview/grid_types.h"

namespace {

using TVF_Grid::GridCell;
using TVF_Grid::GridPos;
using TVF_Grid::GridRange;

TEST(GridPosTest, EqualityIgnoresFixedCountsAndTreatsUnsetAlike) {
  struct Case {
    GridPos a, b;
    bool equal;
  } cases[] = {
      {{-1, -1}, {-1, -1}, true},  // cleared equals cleared
      {{-1, 1}, {3, -1}, true},    // any unset equals any unset
      {{5, 1}, {5, 0}, true},      // fixed counts are not compared
      {{5, 1}, {6, 1}, false},
      {{5, 1}, {-1, -1}, false},
      {{0, 0}, {0, 0}, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.a == c.b, c.equal) << c.a.index << "/" << c.a.fixed << " vs " << c.b.index << "/"
                                   << c.b.fixed;
  }
  // An index below the fixed count is a header: 0 of 1 is, 1 of 1 is not. A position with an unset
  // fixed count also answers as header, whatever its index. DataIndex takes the fixed count off: 7
  // - 1 = 6.
  EXPECT_TRUE((GridPos{0, 1}).IsHeader());
  EXPECT_FALSE((GridPos{1, 1}).IsHeader());
  EXPECT_TRUE((GridPos{3, -1}).IsHeader());
  EXPECT_EQ((GridPos{7, 1}).DataIndex(), 6);
}

TEST(GridRangeTest, ValidityNeedsAllEightNumbersAndNonEmptySpans) {
  struct Case {
    // Braces give first row, end row, first column, end column. Ends are exclusive, so rows 1 to 2
    // are one row and rows 1 to 3 are two.
    GridRange r;
    bool valid, oneCell;
  } cases[] = {
      {{{1, 1}, {2, 1}, {1, 1}, {2, 1}}, true, true},
      {{{1, 1}, {3, 1}, {1, 1}, {2, 1}}, true, false},
      {{{1, 1}, {1, 1}, {1, 1}, {2, 1}}, false, false},   // empty rows
      {{{1, 1}, {2, 1}, {2, 1}, {2, 1}}, false, false},   // empty columns
      {{{1, 1}, {2, -1}, {1, 1}, {2, 1}}, false, false},  // a negative fixed count
      {{{-1, 1}, {2, 1}, {1, 1}, {2, 1}}, false, false},
      {{}, false, false},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(cases[i].r.IsValid(), cases[i].valid) << i;
    EXPECT_EQ(cases[i].r.IsOneCell(), cases[i].oneCell) << i;
  }
}

TEST(GridRangeTest, ExtendsToCellsOnEverySideAndFromUnset) {
  GridRange r;
  // An unset range takes on just the added cell, each end one past it: row 5 gives 5 to 6.
  r.Extend({{5, 1}, {3, 1}});
  EXPECT_EQ(r, (GridRange{{5, 1}, {6, 1}, {3, 1}, {4, 1}}));
  EXPECT_TRUE(r.IsOneCell());
  r.Extend({{2, 1}, {3, 1}});  // above
  EXPECT_EQ(r, (GridRange{{2, 1}, {6, 1}, {3, 1}, {4, 1}}));
  r.Extend({{9, 1}, {3, 1}});  // below
  EXPECT_EQ(r, (GridRange{{2, 1}, {10, 1}, {3, 1}, {4, 1}}));
  r.Extend({{4, 1}, {1, 1}});  // left
  EXPECT_EQ(r, (GridRange{{2, 1}, {10, 1}, {1, 1}, {4, 1}}));
  r.Extend({{4, 1}, {7, 1}});  // right
  EXPECT_EQ(r, (GridRange{{2, 1}, {10, 1}, {1, 1}, {8, 1}}));
  r.Extend({{4, 1}, {5, 1}});  // inside: unchanged
  EXPECT_EQ(r, (GridRange{{2, 1}, {10, 1}, {1, 1}, {8, 1}}));
  EXPECT_TRUE(r.Contains({{9, 1}, {7, 1}}));
  // Row 10 is the exclusive end, so row 9 is the last one inside.
  EXPECT_FALSE(r.Contains({{10, 1}, {7, 1}}));
}

TEST(CellCoordinateTest, DataRowAndColumnAreSentOneHigherWithTheColumnOnTop) {
  // Data row r, data column c: absolute row r + 1 low, absolute column c + 1 high.
  const int r = 41, c = 6;
  GridCell cell{{r + 1, 1}, {c + 1, 1}};
  EXPECT_EQ(TVF_Grid::ToCoordinate(cell), (std::uint64_t{7} << 32) | 42u);
  EXPECT_EQ(TableView::CellRow(TVF_Grid::ToCoordinate(cell)), 42u);
  EXPECT_EQ(TableView::CellColumn(TVF_Grid::ToCoordinate(cell)), 7u);
  // The title of column c is row 0; the label of row r is column 0.
  EXPECT_EQ(TVF_Grid::ToCoordinate({{0, 1}, {c + 1, 1}}), std::uint64_t{7} << 32);
  EXPECT_EQ(TVF_Grid::ToCoordinate({{r + 1, 1}, {0, 1}}), 42u);
}

TEST(CellDataTest, ListValuesAndTheirTexts) {
  // A negative index or one beyond 32 bits is refused, not wrapped into another index.
  struct Case {
    const char16_t* text;
    std::optional<std::uint32_t> index;
  };
  // Leading blanks are skipped and reading stops at the first non-digit, so "  7x" gives 7 and
  // text without digits gives 0. Wrapped to 32 bits, "-4294967295" would become 1 and "4294967296"
  // would become 0.
  for (const Case& c :
       {Case{u"12", 12u}, Case{u"abc", 0u}, Case{u"  7x", 7u}, Case{u"", 0u}, Case{u"+3", 3u},
        Case{u"4294967295", 0xFFFFFFFFu}, Case{u"-1", std::nullopt}, Case{u" -0", 0u},
        Case{u"-4294967295", std::nullopt}, Case{u"4294967296", std::nullopt},
        Case{u"99999999999999999999", std::nullopt}}) {
    EXPECT_EQ(TVF_Grid::ParseListIndex(c.text), c.index)
        << std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text));
  }
  TVF_Grid::TVF_CellUint32Data value;
  // The text is signed although the value is not. ParseListIndex refuses "-1", so this text does
  // not lead back to the value.
  value.SetValue(0xFFFFFFFFu);  // a drop-down list without selection
  EXPECT_EQ(value.GetText().ToStdString(), u"-1");
  EXPECT_EQ(value.GetValue(), 0xFFFFFFFFu);
  value.SetValue(3);
  EXPECT_EQ(value.GetText().ToStdString(), u"3");
  TVF_Grid::TVF_CellStringData text(u"Heart rate");
  EXPECT_EQ(text.GetText().ToStdString(), u"Heart rate");
  text.SetText(u"HR");
  EXPECT_EQ(text.GetText().ToStdString(), u"HR");
}

}  // namespace
