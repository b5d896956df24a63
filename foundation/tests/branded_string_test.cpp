// Tests of LoadBrandedString: lookup, language preference and placeholder replacement.
#include "foundation/branded_string.h"

#include <gtest/gtest.h>

#include "foundation/tests/host_strings.h"
#include "platform/win/kernel/module.h"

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
