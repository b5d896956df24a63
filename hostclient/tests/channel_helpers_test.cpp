// Channel helpers: preview compression, the module-wide palette, texts and bolus comparison.
#include "hostclient/channel_helpers.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>

namespace {

// Runs the Cardyx channel helpers on small fixed inputs and compares each result with a literal.
// Two parameterised suites feed named cases to PreviewCompressionForTicks and
// ChannelCalcFlagsAllow, and the other tests build their values inline. The palette test depends
// on shared state: a palette call can change the table that ChannelPalette returns, so its
// expectations hold only in the order written.
struct CompressionCase {
  const char* name;
  std::int64_t ticks;
  double expected;
};
class PreviewCompressionTest : public ::testing::TestWithParam<CompressionCase> {};

TEST_P(PreviewCompressionTest, PicksTheFirstStepNotBelowTicksOver400) {
  EXPECT_EQ(Cardyx::PreviewCompressionForTicks(GetParam().ticks), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Steps, PreviewCompressionTest,
                         ::testing::Values(CompressionCase{"Ticks4000", 4000, 10},
                                           CompressionCase{"Ticks4001", 4001, 20},
                                           CompressionCase{"Ticks400000", 400000, 1000},
                                           CompressionCase{"Ticks500000", 500000, 2000},
                                           CompressionCase{"Ticks1", 1, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

// Puts the requested index into the blue part, so a colour such as RGB(1, 2, 7) proves both that
// the host was asked and with which index. The reference counts are constant because the object
// lives on the test's stack.
class HostPalette final : public Cardyx::IHostDisplaySettings {
 public:
  HRESULT QueryInterface(REFIID, void** ppv) override { return *ppv = nullptr, E_NOINTERFACE; }
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }
  HRESULT GetChannelColour(WORD index, COLORREF* colour) override {
    *colour = RGB(1, 2, static_cast<BYTE>(index));
    return S_OK;
  }
};

// One test: the palette is module-wide, so the order of the steps matters.
TEST(ChannelPaletteTest, TableFollowsTheLastCallerAndTheScreenDepth) {
  HostPalette host;
  EXPECT_EQ(Cardyx::GetPaletteColour(&host, 7, 32), RGB(1, 2, 7));
  EXPECT_EQ(Cardyx::ChannelPalette().count, 37);  // extended while the host has a palette
  EXPECT_EQ(Cardyx::ChannelPalette().orderLength, 18);

  EXPECT_EQ(Cardyx::GetPaletteColour(nullptr, 0, 32), RGB(255, 0, 0));
  // Index 21 lies past the 20 basic entries and still gets a colour, in keeping with 21 mod 20 =
  // 1.
  EXPECT_EQ(Cardyx::GetPaletteColour(nullptr, 21, 32), RGB(0, 0, 255));
  EXPECT_EQ(Cardyx::ChannelPalette().count, 20);  // basic for every user from now on
  EXPECT_EQ(Cardyx::ChannelPalette().table[12], RGB(255, 128, 0));

  // Passing a host again brings the 37 entries back, so the basic table lasts only until the next
  // caller with a palette.
  EXPECT_EQ(Cardyx::GetPaletteColour(&host, 3, 32), RGB(1, 2, 3));
  EXPECT_EQ(Cardyx::ChannelPalette().count, 37);
  EXPECT_EQ(Cardyx::ChannelPalette().table[Cardyx::ChannelPalette().offset], RGB(234, 85, 255));

  // 8 bits per pixel: the first 12 basic colours only.
  Cardyx::InitChannelPalette(true, 8);
  EXPECT_EQ(Cardyx::ChannelPalette().count, 12);
  // Index 12 is one past the last of the 12 entries and gives red, the colour index 0 had above:
  // 12 mod 12 = 0.
  EXPECT_EQ(Cardyx::GetPaletteColour(nullptr, 12, 8), RGB(255, 0, 0));
}

TEST(ChannelHelpersTest, IntToStringIsPlainDecimal) {
  EXPECT_EQ(Cardyx::IntToString(0), u"0");
  // The lowest 32-bit value is written as a subtraction because the literal 2147483648 does not
  // fit an int. It has no positive counterpart either, so a conversion that negates first would
  // overflow.
  EXPECT_EQ(Cardyx::IntToString(-2147483647 - 1), u"-2147483648");
}

TEST(ChannelHelpersTest, BolusListsCompareFieldByField) {
  using Cardyx::BolusRecord;
  // The first record has two indices and the second has none, so both a filled and an empty index
  // list are compared.
  const std::vector<BolusRecord> a = {{1.0, 1, 2, 3, 4, {5, 6}}, {2.0, 0, 0, 0, 0, {}}};
  std::vector<BolusRecord> b = a;
  EXPECT_TRUE(Cardyx::SettingRecordListsEqual(a, b));
  b[0].value = 1.0 + 1e-15;  // within NearlyEqual's relative 1e-13
  EXPECT_TRUE(Cardyx::SettingRecordListsEqual(a, b));
  // The value still differs by 1e-15 here, but that was just accepted, so the false result comes
  // from the index 7 against 6.
  b[0].indices = {5, 7};
  EXPECT_FALSE(Cardyx::SettingRecordListsEqual(a, b));
  // Starting again from a leaves d as the single difference; the same reset precedes the length
  // check below.
  b = a;
  b[1].d = 1;
  EXPECT_FALSE(Cardyx::SettingRecordListsEqual(a, b));
  b = a;
  b.pop_back();
  EXPECT_FALSE(Cardyx::SettingRecordListsEqual(a, b));
  // An empty value (the NaN 0x7FF8700000000000) is unchanged against itself, unlike other NaNs.
  const double empty = std::bit_cast<double>(std::uint64_t{0x7FF8700000000000ull});
  std::vector<BolusRecord> c = a, d = a;
  // A NaN never equals itself under ==, so this case holds only if the comparison recognises the
  // empty value by its bits.
  c[0].value = d[0].value = empty;
  EXPECT_TRUE(Cardyx::SettingRecordListsEqual(c, d));
  d[0].value = std::bit_cast<double>(std::uint64_t{0x7FF8600000000000ull});
  EXPECT_FALSE(Cardyx::SettingRecordListsEqual(c, d));
}

TEST(ChannelHelpersTest, PositionsCompareByBlockThenOffset) {
  // The offset comes first and the block second: block 0 sorts before block 1 although offset 500
  // is larger than 10.
  const Cardyx::RecordPosition a{500, 0}, b{10, 1};
  EXPECT_TRUE(a < b);
  EXPECT_FALSE(Cardyx::RecordPosition{}.IsSet());
}

TEST(ChannelHelpersTest, UnitsBlockPrefersTheSelectionThenTheDisplayedRange) {
  using Cardyx::RecordPosition;
  // The predicates tell which blocks have units: one accepts each block, the other just block 3.
  const auto all = [](std::int32_t) { return true; };
  const auto onlyBlock3 = [](std::int32_t b) { return b == 3; };
  // The selection covers blocks 1 to 4 and the displayed range blocks 3 to 6, so the later of the
  // two starts is 3. With the display moved to blocks 5 to 6 the ranges no longer overlap and the
  // selection's start, 1, is chosen.
  const RecordPosition selStart{100, 1}, selEnd{50, 4}, none{};
  const RecordPosition dispStart{0, 3}, dispEnd{0, 6};
  // Overlapping: the later start block.
  EXPECT_EQ(Cardyx::ChooseUnitsBlock(selStart, selEnd, &dispStart, &dispEnd, all), 3);
  // Displayed range after the selection: the selection's block.
  const RecordPosition lateStart{0, 5}, lateEnd{0, 6};
  EXPECT_EQ(Cardyx::ChooseUnitsBlock(selStart, selEnd, &lateStart, &lateEnd, all), 1);
  // Selection block without units: the displayed start block.
  EXPECT_EQ(Cardyx::ChooseUnitsBlock(selStart, selEnd, &dispStart, &dispEnd, onlyBlock3), 3);
  // No selection, no displayed range: none.
  EXPECT_EQ(Cardyx::ChooseUnitsBlock(none, none, nullptr, nullptr, all), -1);
}

struct FlagCase {
  const char* name;
  bool hasCalc;
  bool readable;
  DWORD word;
  bool flag;
  bool expected;
};
class CalcFlagsTest : public ::testing::TestWithParam<FlagCase> {};

TEST_P(CalcFlagsTest, DecidesFromTheFlagWord) {
  const FlagCase& c = GetParam();
  // An unreadable word is passed as a null pointer, so the case's word value never reaches the
  // function.
  EXPECT_EQ(Cardyx::ChannelCalcFlagsAllow(c.hasCalc, c.readable ? &c.word : nullptr, c.flag),
            c.expected);
}

// Without a calculation the answer is true even with no word to read. Bit 31 allows even when the
// flag is set, whereas bit 30 allows only when it is clear. The unreadable case carries bit 31 in
// its word and still expects false, which shows that a null word refuses.
INSTANTIATE_TEST_SUITE_P(
    Words, CalcFlagsTest,
    ::testing::Values(FlagCase{"NoCalculation", false, false, 0, true, true},
                      FlagCase{"Bit31", true, true, 0x80000000u, true, true},
                      FlagCase{"Bit30WithoutFlag", true, true, 0x40000000u, false, true},
                      FlagCase{"Bit30WithFlag", true, true, 0x40000000u, true, false},
                      FlagCase{"NoBits", true, true, 0x1u, false, false},
                      FlagCase{"Unreadable", true, false, 0x80000000u, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
