// The results model's texts for the host's exports: the table number format.
#include "analysis/results_export.h"

#include <gtest/gtest.h>

#include "platform/com/bstr.h"

#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace {

using Cardyx::FormatTableNumber;

TEST(FormatTableNumber, NineSignificantDigitsAtMostAndEmptyForNoValue) {
  const std::vector<std::pair<double, std::string>> cases = {
      {56.27609531234, "56.2760953"},  // rounded to 9 significant digits
      {0.1, "0.1"},                    // no padding
      {-2.5, "-2.5"},
      {0.0, "0"},
      {1e-05, "1e-05"},
      {123456789012.0, "1.23456789e+11"},
      {570.0, "570"},
      {std::nan(""), ""},
      {INFINITY, ""},
      {-INFINITY, ""},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(FormatTableNumber(value), text) << value;
}

// The text is decoded in pieces of 64 Ki bytes; a character cut by a seam, and invalid bytes on
// either side of it, come out as decoding the whole at once gives them.
TEST(Utf8ToBstr, CharactersAcrossThePiecesSeamsDecodeAsTheWhole) {
  constexpr std::size_t kSeam = std::size_t{1} << 16;
  struct Case {
    std::string bytes;      // placed to start one byte before the seam
    std::u16string units;   // what they decode to
  };
  const std::vector<Case> cases = {
      {"\xC3\xA9", u"\u00E9"},
      {"\xE2\x82\xAC", u"\u20AC"},
      {"\xF0\x9F\x98\x80", u"\U0001F600"},
      {"\xE2\x82x", u"\uFFFD\uFFFDx"},  // a cut-short sequence: each byte replaced
      {"\x80\x80", u"\uFFFD\uFFFD"},    // continuation bytes where a character should start
  };
  for (std::size_t seam : {kSeam, 2 * kSeam}) {
    for (const Case& c : cases) {
      std::string text(seam - 1, 'a');
      std::u16string expected(seam - 1, u'a');
      text += c.bytes;
      expected += c.units;
      text += std::string(kSeam + 5, 'b');
      expected += std::u16string(kSeam + 5, u'b');
      BSTR bstr = Cardyx::Utf8ToBstr(text);
      ASSERT_NE(bstr, nullptr);
      const std::u16string got(bstr, SysStringLen(bstr));
      SysFreeString(bstr);
      EXPECT_EQ(got.size(), expected.size()) << "seam " << seam << ", bytes " << c.bytes.size();
      EXPECT_TRUE(got == expected) << "seam " << seam << ", bytes " << c.bytes.size();
    }
  }
  BSTR empty = Cardyx::Utf8ToBstr("");
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(SysStringLen(empty), 0u);
  SysFreeString(empty);
}

}  // namespace
