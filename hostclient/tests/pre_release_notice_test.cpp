// The pre-release notice: which version texts and file versions give one, and its text.
#include "hostclient/pre_release_notice.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

struct NoticeCase {
  const char* name;
  DWORD fileVersionLS;
  std::u16string version;
  std::optional<std::u16string> expected;
};

void PrintTo(const NoticeCase& c, std::ostream* os) { *os << c.name; }

class PreReleaseNoticeTest : public ::testing::TestWithParam<NoticeCase> {};

TEST_P(PreReleaseNoticeTest, GivesTheDescriptionAndVersionOnlyForPreReleases) {
  const NoticeCase& c = GetParam();
  EXPECT_EQ(PreReleaseNoticeText(c.fileVersionLS, c.version, u"Cardyx PV Loop Analysis"),
            c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Versions, PreReleaseNoticeTest,
    ::testing::Values(
        NoticeCase{"BetaBelow1024", 0x00020005, u"2.1.0.5 Beta",
                   u"Cardyx PV Loop Analysis 2.1.0.5 Beta"},
        NoticeCase{"BetaAt1024", 0x00020400, u"2.1.0.1024 Beta", std::nullopt},
        NoticeCase{"OnlyTheLow16BitsCount", 0x04000005, u"Beta", u"Cardyx PV Loop Analysis Beta"},
        NoticeCase{"Alpha", 3, u"1.0 alpha 3", u"Cardyx PV Loop Analysis 1.0 alpha 3"},
        NoticeCase{"Final", 7, u"3.0 Final", u"Cardyx PV Loop Analysis 3.0 Final"},
        NoticeCase{"Development", 7, u"3.0 dev", std::nullopt},
        NoticeCase{"Unreadable", 7, u"N/A", std::nullopt},
        // "N/A" is tested first, so a text that also names a stage gives no notice.
        NoticeCase{"NotAvailableWinsOverStage", 7, u"N/A Beta", std::nullopt},
        NoticeCase{"ReleaseWithoutStage", 7, u"3.0.0.7", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ReleaseStage, FirstMatchingSubstringWins) {
  // "Developer beta": "eta" comes before "ev" in the order of the tests.
  EXPECT_EQ(ClassifyVersionText(u"Developer beta"), ReleaseStage::kBeta);
  EXPECT_EQ(ClassifyVersionText(u"Final alpha"), ReleaseStage::kAlpha);
  EXPECT_EQ(ClassifyVersionText(u"Revision"), ReleaseStage::kDevelopment);
}

TEST(PreReleaseNotice, LongTextsAreCutToTheBuffer) {
  std::u16string description(300, u'd');
  auto text = PreReleaseNoticeText(1, u"beta", description);
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(text->size(), 255u);
}

}  // namespace
