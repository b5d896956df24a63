// Tests of Qor::Bitset operations and its text form.
#include "foundation/bitset.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

using Qor::Bitset;
using Qor::String;

// Checks sets made of 32-bit words plus a fill, 0 or -1, that stands for all bits past the stored
// words. The tests build sets from bit lists, combine them and compare bits, word counts and
// fills, since a result can have the right bits and still have grown too far. The text tests parse
// and format lists of positions, which count from 1 where bits count from 0.
Bitset Of(std::initializer_list<std::uint32_t> bits) {
  Bitset s;
  for (std::uint32_t b : bits) s.Set(b);
  return s;
}

// Bits at or above the limit are left out without notice, so a set reaching further needs a larger
// limit or a direct comparison.
std::vector<std::uint32_t> BitsOf(const Bitset& s, std::uint32_t limit = 256) {
  std::vector<std::uint32_t> out;
  for (std::uint32_t i = 0; i < limit; ++i)
    if (s.Test(i)) out.push_back(i);
  return out;
}

TEST(BitsetTest, SetGrowsOnlyWhenTheBitDiffersFromTheFill) {
  Bitset s;
  EXPECT_EQ(s.WordCount(), 2u);
  // Bit 100 lies past the 64 stored bits, but false is what the fill already says, so no word is
  // added.
  s.Set(100, false);
  EXPECT_EQ(s.WordCount(), 2u);
  // Differs from the fill, so the words must reach index 100 / 32 = 3, which makes four.
  s.Set(100, true);
  EXPECT_EQ(s.WordCount(), 4u);
  EXPECT_TRUE(s.Test(100));
  EXPECT_FALSE(s.Test(99));
  Bitset all = Bitset::Every();
  all.Set(1000, true);  // already set by the fill
  EXPECT_EQ(all.WordCount(), 2u);
}

TEST(BitsetTest, SetLowBitsFillsWholeWordsAndAPartialOne) {
  Bitset s;
  // 40 = 32 + 8: one full word and the low 8 bits of the next.
  s.SetLowBits(40);
  EXPECT_EQ(s.Rep()->Words()[0], 0xFFFFFFFFu);
  EXPECT_EQ(s.Rep()->Words()[1], 0xFFu);
  s.SetLowBits(0);
  EXPECT_EQ(s.Rep()->Words()[1], 0xFFu);
  Bitset exact;
  // An exact multiple of 32 has no partial word; both words are full and no third one is added.
  exact.SetLowBits(64);
  EXPECT_EQ(exact.Rep()->Words()[1], 0xFFFFFFFFu);
  EXPECT_EQ(exact.WordCount(), 2u);
}

TEST(BitsetTest, BitLengthAndFindFirstSet) {
  EXPECT_EQ(Of({0, 33}).BitLength(), 34);
  EXPECT_EQ(Bitset().BitLength(), 0);
  // With a fill of -1 there is no highest bit, and -1 says so.
  EXPECT_EQ(Bitset::Every().BitLength(), -1);
  EXPECT_EQ(Bitset().FindFirstSet(), 0xFFFFFFFFu);
  EXPECT_EQ(Bitset::Every().FindFirstSet(), 0u);
  // Both stored words are cleared, so the first set bit is the first one covered by the fill: 2 *
  // 32 = 64.
  Bitset tailOnly;
  tailOnly.Adopt(Qor::BitsetRep::Create(2, -1));
  tailOnly.WordAt(0) = 0;
  tailOnly.WordAt(1) = 0;
  EXPECT_EQ(tailOnly.FindFirstSet(), 64u);
  EXPECT_EQ(Of({37, 5}).FindFirstSet(), 5u);
}

TEST(BitsetTest, UnionGrowsOnlyAsFarAsNeeded) {
  Bitset small = Of({1});
  Bitset wide;
  // Touching word 3 makes the set four words long, so the union has to widen its two-word left
  // side to reach bit 100.
  wide.WordAt(3) = 0;
  wide.Set(100);
  small |= wide;
  EXPECT_EQ(small.WordCount(), 4u);
  EXPECT_EQ(BitsOf(small), (std::vector<std::uint32_t>{1, 100}));

  Bitset four = Of({100, 2});
  // The shorter operand must neither shrink the left side nor clear its upper words.
  four |= Of({3});
  EXPECT_EQ(four.WordCount(), 4u);
  EXPECT_EQ(BitsOf(four), (std::vector<std::uint32_t>{2, 3, 100}));
}

TEST(BitsetTest, UnionAndXorWithTheEverySetUseTheFills) {
  Bitset s = Of({3, 70});
  Bitset u = s;
  u |= Bitset::Every();
  EXPECT_EQ(u.Fill(), -1);
  EXPECT_TRUE(u.Test(5000));
  Bitset x = s;
  // Xor with the full set is the complement: stored bits flip and the fill goes from 0 to -1, so
  // bit 5000 is set without being stored.
  x ^= Bitset::Every();
  EXPECT_EQ(x.Fill(), -1);
  EXPECT_FALSE(x.Test(3));
  EXPECT_FALSE(x.Test(70));
  EXPECT_TRUE(x.Test(4));
  EXPECT_TRUE(x.Test(5000));
  const Bitset& alias = x;  // the operand is the set itself
  // The operand changes while it is being read, and the fills must cancel as well (-1 ^ -1 = 0)
  // for the result to equal the empty set.
  x ^= alias;
  EXPECT_EQ(x, Bitset());
}

TEST(BitsetTest, CopiesAreIndependent) {
  Bitset a = Of({1});
  Bitset b = a;
  b.Set(2);
  EXPECT_FALSE(a.Test(2));
  EXPECT_NE(a.Rep(), b.Rep());
}

TEST(BitsetTest, RepresentationInterface) {
  Bitset s = Of({0, 40});
  // Adds a reference that the Release at the end of the test gives back.
  IQorBitset* rep = s.AddRefInterface();
  std::uint32_t words[1] = {};
  std::int32_t fill = 7;
  // S_FALSE reports a cut copy, yet the word asked for and the fill are still delivered; the 7 put
  // into fill beforehand shows that it was written.
  EXPECT_EQ(rep->GetWords(1, words, &fill), S_FALSE);  // 2 words stored, 1 asked
  EXPECT_EQ(words[0], 1u);
  EXPECT_EQ(fill, 0);
  EXPECT_EQ(rep->Destroy(), E_FAIL);  // references remain
  IQorBitset* clone = nullptr;
  EXPECT_EQ(rep->Clone(&clone), S_OK);
  Bitset received;
  FinishBitsetOutParam(received, clone);  // takes over and releases the clone
  EXPECT_EQ(received, s);
  rep->Release();
}

struct ParseCase {
  const char* name;
  const char16_t* text;
  std::vector<std::uint32_t> bits;  // expected set bits below 256
  bool every;
};

class ParseBitsetTextTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseBitsetTextTest, GivesTheExpectedBits) {
  const ParseCase& c = GetParam();
  const Bitset s = Qor::ParseBitsetTextWith(String(c.text), String(u"All"), String(u","));
  if (c.every) {
    // The keyword wins over items read before it: the result is the plain full set of two words,
    // with nothing left of the 1 in "1,All".
    EXPECT_EQ(s.Fill(), -1);
    EXPECT_EQ(s.WordCount(), 2u);
    EXPECT_EQ(s.BitLength(), -1);
  } else {
    EXPECT_EQ(s.Fill(), 0);
    EXPECT_EQ(BitsOf(s), c.bits);
  }
}

// Positions are one higher than bits, so "1-3,7" gives bits 0, 1, 2 and 6, while 0 is taken as bit
// 1. A descending range sets just its two ends. The parse stops at the first item it cannot read
// and keeps what came before: "1, 2" ends at the blank with bit 0. The keyword is found in any
// letter case and even inside a longer word.
INSTANTIATE_TEST_SUITE_P(
    Texts, ParseBitsetTextTest,
    ::testing::Values(ParseCase{"RangeAndPosition", u"1-3,7", {0, 1, 2, 6}, false},
                      ParseCase{"DescendingRangeSetsOnlyItsEnds", u"3-1", {0, 2}, false},
                      ParseCase{"ZeroIsBitOne", u"0", {1}, false},
                      ParseCase{"StopsAtUnknownItem", u"5,x,7", {4}, false},
                      ParseCase{"BlankStopsTheParse", u"1, 2", {0}, false},
                      ParseCase{"Empty", u"", {}, false},
                      ParseCase{"DanglingRangeMarkKeepsPosition", u"4-,9", {3}, false},
                      ParseCase{"HugeNumberDoesNotMatch", u"2,99999999999", {1}, false},
                      ParseCase{"KeywordLowerCase", u"all", {}, true},
                      ParseCase{"KeywordUpperCase", u"ALL", {}, true},
                      ParseCase{"KeywordAfterItems", u"1,All", {}, true},
                      ParseCase{"KeywordInsideAWord", u"overall", {}, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BitsetTextTest, SemicolonSeparator) {
  const Bitset s = Qor::ParseBitsetTextWith(String(u"2;4-5"), String(u"All"), String(u";"));
  EXPECT_EQ(BitsOf(s), (std::vector<std::uint32_t>{1, 3, 4}));
}

TEST(BitsetTextTest, FormattedTextParsesBackToTheSameSet) {
  // Two neighbouring bits are already written as a range (40 and 41 become 41-42), and a single
  // one as a plain position.
  EXPECT_EQ(Qor::FormatBitsetText(Of({0, 1, 2, 6, 40, 41}), String(u","), String(u"All")),
            u"1-3,7,41-42");
  EXPECT_EQ(Qor::FormatBitsetText(Bitset::Every(), String(u","), String(u"All")), u"All");
  std::mt19937 random(7);
  for (int trial = 0; trial < 200; ++trial) {
    Bitset s;
    // Bits up to 299 go well past the two initial words; repeated values do no harm, so a set may
    // hold fewer than 12 bits.
    for (int k = 0; k < 12; ++k) s.Set(random() % 300);
    for (const char16_t* sep : {u",", u";"}) {
      const String text = Qor::FormatBitsetText(s, String(sep), String(u"All"));
      EXPECT_EQ(Qor::ParseBitsetTextWith(text, String(u"All"), String(sep)), s) << text.ToUtf8();
    }
  }
}

TEST(BitsetTextTest, MalformedTextsNeverFail) {
  std::mt19937 random(11);
  // Modulo 16 below picks from these 16 characters and leaves out the terminating NUL. Without an
  // 'l' the keyword cannot be formed, so the full set, whose length of -1 would pass the check
  // trivially, cannot come up.
  const char16_t alphabet[] = u"0123456789,-;xA ";
  for (int trial = 0; trial < 2000; ++trial) {
    std::u16string text;
    const int length = static_cast<int>(random() % 24);
    for (int k = 0; k < length; ++k) text.push_back(alphabet[random() % 16]);
    const Bitset s =
        Qor::ParseBitsetTextWith(String(std::u16string_view(text)), String(u"All"), String(u","));
    // Up to 23 digits in a row can name positions far too large; the bound shows that they do not
    // enlarge the set.
    EXPECT_LE(s.BitLength(), static_cast<std::int64_t>(Qor::kMaxBitsetTextPosition));
  }
}

}  // namespace
