// Tests of the settable locale record behind GetLocaleInfoW.
#include "platform/win/kernel/locale_record.h"

#include <gtest/gtest.h>

#include "platform/base/winerror.h"
#include "platform/win/kernel/last_error.h"

namespace {

TEST(LocaleRecordTest, DefaultsAreUsEnglish) {
  // Installs a default-constructed record for the length of the test, so the values below come
  // from LocaleRecord's own defaults.
  ScopedLocaleRecord english{LocaleRecord{}};
  char16_t text[16];
  // The result counts the terminating NUL, so the one-character separator gives 2.
  EXPECT_EQ(GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, text, 16), 2);
  EXPECT_EQ(std::u16string(text), u".");
  // A null buffer with size 0 asks for the units needed and writes nothing.
  EXPECT_EQ(GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SLIST, nullptr, 0), 2);
  EXPECT_EQ(GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_ITIME, text, 16), 2);
  EXPECT_EQ(std::u16string(text), u"0");
  EXPECT_EQ(GetUserDefaultLCID(), 1033u);
}

TEST(LocaleRecordTest, SettingsCanBeReplacedForABlock) {
  LocaleRecord r;
  r.decimalSeparator = u",";
  r.listSeparator = u";";
  r.clock24 = 1;
  r.amDesignator = u"";
  {
    ScopedLocaleRecord german{r};
    char16_t text[16];
    // The no-override flag is combined with the field id, and the installed record still answers.
    GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL | LOCALE_NOUSEROVERRIDE, text, 16);
    EXPECT_EQ(std::u16string(text), u",");
    EXPECT_EQ(GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_S1159, text, 16), 1);  // empty text
    DWORD number = 0;
    // With the number flag a DWORD is written in place of text. The size stays in 16-bit units, so
    // 2 units are the 4 bytes of number.
    EXPECT_EQ(GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_ITIME | LOCALE_RETURN_NUMBER,
                             reinterpret_cast<LPWSTR>(&number), 2),
              2);
    EXPECT_EQ(number, 1u);
    char narrow[8];
    EXPECT_EQ(GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SLIST, narrow, 8), 2);
    EXPECT_STREQ(narrow, ";");
  }
  // The scoped record ended with the block, so the earlier decimal point is back.
  char16_t text[4];
  GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, text, 4);
  EXPECT_EQ(std::u16string(text), u".");
}

TEST(LocaleRecordTest, Failures) {
  char16_t text[2];
  EXPECT_EQ(GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_STIMEFORMAT, text, 2), 0);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(GetLocaleInfoW(LOCALE_USER_DEFAULT, 0x7777, text, 2), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  LocaleRecord r;
  // An unreadable record makes a request fail even though the buffer would hold "." and its NUL.
  r.readable = false;
  ScopedLocaleRecord broken{r};
  EXPECT_EQ(GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, text, 2), 0);
}

}  // namespace
