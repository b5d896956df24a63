// Tests of FormatMessageW.
#include "platform/win/kernel/format_message.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/base/winerror.h"
#include "platform/com/hglobal.h"
#include "platform/win/kernel/last_error.h"

namespace {

TEST(FormatMessageTest, SystemTextsEndWithALineEnd) {
  char16_t buffer[510];
  // The result counts the units written without the terminating NUL, so the text is built from
  // buffer and n and compared whole, line end included.
  const DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                 nullptr, ERROR_FILE_NOT_FOUND, 0, buffer, 510, nullptr);
  ASSERT_GT(n, 2u);
  EXPECT_EQ(std::u16string(buffer, n), u"The system cannot find the file specified.\r\n");
  EXPECT_GT(FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, static_cast<DWORD>(E_OUTOFMEMORY),
                           0, buffer, 510, nullptr),
            0u);
}

TEST(FormatMessageTest, UnknownIdsAndShortBuffersFail) {
  char16_t buffer[8];
  // An id with no system text is reported through the last error and gives a count of 0.
  EXPECT_EQ(FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, 0x8BADF00Du, 0, buffer, 8, nullptr),
            0u);
  EXPECT_EQ(GetLastError(), ERROR_MR_MID_NOT_FOUND);
  // The text found here is 44 units long with its line end, so 8 units cannot hold it and the call
  // fails.
  EXPECT_EQ(FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, ERROR_FILE_NOT_FOUND, 0, buffer, 8,
                           nullptr),
            0u);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
}

TEST(FormatMessageTest, AllocatedBuffer) {
  LPWSTR text = nullptr;
  // With the allocate flag the buffer argument is really the address of a pointer, hence the cast,
  // and the size of 0 sets no minimum. The caller owns the result and releases it with LocalFree,
  // which returns null on success.
  const DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_ALLOCATE_BUFFER,
                                 u"as given", 0, 0, reinterpret_cast<LPWSTR>(&text), 0, nullptr);
  ASSERT_EQ(n, 8u);
  EXPECT_EQ(std::u16string(text), u"as given");
  EXPECT_EQ(LocalFree(text), nullptr);
}

}  // namespace
