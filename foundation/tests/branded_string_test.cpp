// Tests of LoadBrandedString: lookup, language preference and placeholder replacement.
#include "foundation/branded_string.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "foundation/tests/host_strings.h"
#include "platform/win/kernel/module.h"
#include "platform/win/kernel/resources.h"

namespace {

using Qor::String;

// A private module handle: the address of a local object stands for a module with its own table.
HMODULE TestModule() {
  static char anchor;
  return reinterpret_cast<HMODULE>(&anchor);
}

class BrandedStringTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    test_support::RegisterStrings(TestModule(), {{1, u"TRELLFORWINDOWS Analysis"},
                                                 {2, u"TRELLX and Trell and trell"},
                                                 {3, u"OEMTRELL"},
                                                 {4, u"abc"},
                                                 {5, u"abcdefg"},
                                                 {6, u"abcdefghijklmnopqrst"},
                                                 {7, u"Default text"},
                                                 {40, u"VOLTRUNE box by OEM"}});
    // In German, string 7 is missing (an empty entry) and string 4 differs.
    test_support::RegisterStrings(TestModule(), {{4, u"German"}, {7, u""}}, 0x0407);
  }
  void TearDown() override { Qor::SetApplicationLanguageQuery(nullptr); }
};

struct BrandCase {
  const char* name;
  UINT id;
  const char16_t* expected;
};

class BrandedStringCaseTest : public BrandedStringTest,
                              public ::testing::WithParamInterface<BrandCase> {};

TEST_P(BrandedStringCaseTest, ReplacesPlaceholders) {
  EXPECT_EQ(LoadBrandedString(TestModule(), GetParam().id, true), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, BrandedStringCaseTest,
    ::testing::Values(BrandCase{"LongerPlaceholderFirst", 1, u"Vireonix Analysis"},
                      BrandCase{"InsideWordsButCaseSensitive", 2, u"VireonixX and Trell and trell"},
                      BrandCase{"LaterRowsSearchInsertedText", 3, u"QuorvantelicsVireonix"},
                      BrandCase{"HardwareAndMaker", 40, u"Voltrune box by Quorvantelics"},
                      BrandCase{"IdZero", 0, u""}, BrandCase{"NoSuchId", 999, u""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(BrandedStringTest, WithoutSubstitutionTheTextStaysAndTheTableIsNotBuilt) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");  // a fresh process: nothing built yet
  EXPECT_EXIT(
      {
        const String s = LoadBrandedString(TestModule(), 1, false);
        std::exit(s == u"TRELLFORWINDOWS Analysis" && !Qor::IsBrandingTableBuilt() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(BrandedStringTest, CapacityFollowsTheTextLength) {
  EXPECT_EQ(LoadBrandedString(TestModule(), 4, false).Capacity(), 8u);
  EXPECT_EQ(LoadBrandedString(TestModule(), 5, false).Capacity(), 8u);
  EXPECT_EQ(LoadBrandedString(TestModule(), 6, false).Capacity(), 21u);
}

TEST_F(BrandedStringTest, ApplicationLanguageFirstThenTheDefault) {
  Qor::SetApplicationLanguageQuery([]() -> LANGID { return 0x0407; });
  EXPECT_EQ(LoadBrandedString(TestModule(), 4, true), u"German");
  EXPECT_EQ(LoadBrandedString(TestModule(), 7, true), u"Default text");
  Qor::SetApplicationLanguageQuery([]() -> LANGID { return 0; });  // no application object
  EXPECT_EQ(LoadBrandedString(TestModule(), 4, true), u"abc");
}

}  // namespace

#include "foundation/string_streams.h"

namespace {

TEST(FormatFromResourceTest, LoadsTheFormatFromThisModulesTable) {
  test_support::RegisterStrings(ThisModuleHandle(), {{300, u"%1 of TRELL"}});
  Qor::OFormatStringStream f(Qor::FormatResource{300});
  f << u"x";
  EXPECT_EQ(f.GetString(), u"x of Vireonix");
}

}  // namespace

// A text found once without placeholders is not taken for the same again when the module's table
// holds other text at the same place: a module's resources can be unloaded and others loaded
// where they were. The block is rewritten in place, so the entry keeps its address.
TEST_F(BrandedStringTest, TextRewrittenAtTheSameAddressIsSearchedAgain) {
  static char anchor;
  const HMODULE module = reinterpret_cast<HMODULE>(&anchor);
  // Block 4 holds ids 48 to 63: id 48 is "plain words", the other fifteen entries are empty.
  static char16_t block[1 + 11 + 15] = {11, u'p', u'l', u'a', u'i', u'n', u' ',
                                        u'w', u'o', u'r', u'd', u's'};
  static const ResourceItem item{RT_STRING, MAKEINTRESOURCEW(4), 0x0409,
                                 reinterpret_cast<const BYTE*>(block), sizeof block};
  ASSERT_TRUE(RegisterModuleResources(module, &item, 1));
  EXPECT_EQ(LoadBrandedString(module, 48, true), u"plain words");
  EXPECT_EQ(LoadBrandedString(module, 48, true), u"plain words");
  std::copy_n(u"TRELL", 5, block + 1);
  EXPECT_EQ(LoadBrandedString(module, 48, true), u"Vireonix words");
  EXPECT_EQ(LoadBrandedString(module, 48, false), u"TRELL words");
  std::copy_n(u"plain", 5, block + 1);
  EXPECT_EQ(LoadBrandedString(module, 48, true), u"plain words");
  UnregisterModuleResources(module, &item);
}
