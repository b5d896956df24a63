// The generated registration inside a shared object that has its own copy of the kernel library.
#include <gtest/gtest.h>

#include <string>

#include "platform/base/utf.h"
#include "platform/win/kernel/module.h"

namespace {

TEST(GeneratedModuleTest, RegistersForTheSharedObjectAndLibraryTextsForTheExecutable) {
  HMODULE module = LoadLibraryW(Utf8ToUtf16(RC_SAMPLE_MODULE).c_str());
  ASSERT_NE(module, nullptr);
  auto thisModule = reinterpret_cast<HMODULE (*)()>(GetProcAddress(module, "SampleThisModule"));
  auto load = reinterpret_cast<int (*)(HMODULE, UINT, WCHAR*, int)>(
      GetProcAddress(module, "SampleLoadString"));
  ASSERT_NE(thisModule, nullptr);
  ASSERT_NE(load, nullptr);
  // The object names itself with the handle the loader call returned.
  EXPECT_EQ(thisModule(), module);
  WCHAR buffer[32];
  EXPECT_EQ(load(module, 5, buffer, 32), 11);
  EXPECT_EQ(std::u16string(buffer), u"inside text");
  // Library texts are also found through the null module (the executable) ...
  EXPECT_EQ(load(nullptr, 22001, buffer, 32), 12);
  EXPECT_EQ(std::u16string(buffer), u"library text");
  // ... but the module's own texts are not.
  EXPECT_EQ(load(nullptr, 5, buffer, 32), 0);
  EXPECT_TRUE(FreeLibrary(module));
}

}  // namespace
