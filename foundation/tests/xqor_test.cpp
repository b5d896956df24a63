// Tests of XQor: messages, the log line and the texts of codes.
#include "foundation/xqor.h"

#include <gtest/gtest.h>

#include "foundation/tests/host_strings.h"

namespace {

using Qor::String;

class XQorTest : public ::testing::Test {
 protected:
  // Runs before each test, so RegisterHostStrings() has to bear repeated calls in one process.
  void SetUp() override { test_support::RegisterHostStrings(); }
};

TEST_F(XQorTest, GeneralCodeKeepsTheMessageAndLogsIt) {
  // Capturing starts before the constructor runs, because the constructor itself writes the log
  // line.
  testing::internal::CaptureStderr();
  const XQor e(String(u"Units size mismatch in UnitConvHandle::Bind()"), QOR_E_GENERAL);
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(e.Message(), u"Units size mismatch in UnitConvHandle::Bind()");
  EXPECT_EQ(log, "QORBOOTLOG: XQor: Units size mismatch in UnitConvHandle::Bind()\n");
  EXPECT_STREQ(e.what(), "Units size mismatch in UnitConvHandle::Bind()");
  EXPECT_EQ(e.Code(), QOR_E_GENERAL);
}

TEST_F(XQorTest, SystemCodeAppendsItsTextAfterALineBreak) {
  testing::internal::CaptureStderr();
  const XQor e(String(u"M"), E_OUTOFMEMORY);
  // The text is not needed, but the call ends the capture; googletest allows only one at a time,
  // so the next CaptureStderr() would abort.
  testing::internal::GetCapturedStderr();
  const std::u16string text = e.Message().ToStdString();
  // Stops the test here if the text is too short for the substr() and back() checks below.
  ASSERT_GT(text.size(), 3u);
  EXPECT_EQ(text.substr(0, 2), u"M\n");
  EXPECT_EQ(text.back(), u'.');
  // Windows system texts usually end in a carriage return and line feed; neither may reach the
  // message.
  EXPECT_EQ(text.find(u'\r'), std::u16string::npos);
}

TEST_F(XQorTest, CopiesShareTheMessageAndDoNotLog) {
  testing::internal::CaptureStderr();
  // Code 0 adds nothing, not even a line break.
  const XQor e(String(u"once"), 0);
  const XQor copy(e);
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(log, "QORBOOTLOG: XQor: once\n");
  // Equal representations mean shared storage, which is stricter than equal text.
  EXPECT_EQ(copy.Message().GetRep(), e.Message().GetRep());
}

TEST_F(XQorTest, OldDllReadsAsTheNewerVersionText) {
  testing::internal::CaptureStderr();
  const XQor e = XQor::XQorFromCode(STG_E_OLDDLL_CODE);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(e.Message(), u"The data was written by a newer version of Vireonix.");
  EXPECT_EQ(e.Code(), STG_E_OLDDLL_CODE);
}

TEST_F(XQorTest, OwnCodeTexts) {
  EXPECT_TRUE(GetQorErrorText(QOR_E_INCONSISTENTRECORD).IsEmpty());
  EXPECT_TRUE(GetQorErrorText(QOR_E_GENERAL).IsEmpty());
  EXPECT_FALSE(GetQorErrorText(MakeQorError(4)).IsEmpty());
  EXPECT_EQ(GetQorErrorText(MakeQorError(4)), GetQorErrorText(QOR_E_NEWERVERSION));
  EXPECT_TRUE(GetQorErrorText(MakeQorError(31)).IsEmpty());  // outside the table
}

TEST_F(XQorTest, Win32ErrorsAreLookedUpByTheirNumber) {
  EXPECT_EQ(GetErrorText(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)),
            u"The system cannot find the file specified.");
  // The macro packs error 2 into 0x80070002, and the lookup gets back to the 2 in the low 16 bits.
  EXPECT_EQ(GetErrorText(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)), GetErrorText(2));
  EXPECT_TRUE(GetErrorText(MakeHr(0x8BADF00Du)).IsEmpty());
}

TEST_F(XQorTest, UnknownCodeLeavesABareLineBreak) {
  testing::internal::CaptureStderr();
  const XQor e(String(u"M"), MakeHr(0x8BADF00Du));
  testing::internal::GetCapturedStderr();
  // The line break is added even if the lookup finds no text, unlike with code 0 or QOR_E_GENERAL.
  EXPECT_EQ(e.Message(), u"M\n");
}

}  // namespace
