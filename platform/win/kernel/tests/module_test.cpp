// Module handles over the dynamic loader.
#include "platform/win/kernel/module.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <string>

#include "platform/base/utf.h"
#include "platform/base/winerror.h"
#include "platform/win/kernel/last_error.h"

namespace {

// Gives the running program's path as the kernel reports it, or an empty string on failure.
// readlink adds no NUL, so the string is built from the returned length.
std::string ExecutablePath() {
  char path[4096];
  ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  return n > 0 ? std::string(path, static_cast<std::size_t>(n)) : std::string();
}

TEST(ModuleTest, TheExecutableIsTheNullModuleAndContainsThisCode) {
  HMODULE exe = GetModuleHandleW(nullptr);
  ASSERT_NE(exe, nullptr);
  EXPECT_EQ(ThisModuleHandle(), exe);
  // The helper function is compiled into this program, so its address must lead back to the
  // executable's handle.
  EXPECT_EQ(GetModuleHandleFromAddress(reinterpret_cast<const void*>(&ExecutablePath)), exe);
}

TEST(ModuleTest, FileNameIsTheFullPathAndTruncatesLikeThePlatform) {
  std::u16string expected = Utf8ToUtf16(ExecutablePath());
  ASSERT_FALSE(expected.empty());
  WCHAR buffer[4096];
  DWORD n = GetModuleFileNameW(nullptr, buffer, 4096);
  EXPECT_EQ(n, expected.size());
  EXPECT_EQ(std::u16string(buffer), expected);
  // Too small: size - 1 units, a NUL, the size as result and ERROR_INSUFFICIENT_BUFFER.
  WCHAR small[5];
  // Clears the last error so that the value checked below must come from the truncated call.
  SetLastError(0);
  EXPECT_EQ(GetModuleFileNameW(GetModuleHandleW(nullptr), small, 5), 5u);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  // Of the 5 units, 4 hold the start of the path and the last holds the NUL.
  EXPECT_EQ(std::u16string(small), expected.substr(0, 4));
  // The address of a local variable is non-null but belongs to no loaded module, so no name is
  // found.
  int notAModule = 0;
  EXPECT_EQ(GetModuleFileNameW(reinterpret_cast<HMODULE>(&notAModule), buffer, 4096), 0u);
}

TEST(ModuleTest, LoadsASharedObjectFindsItsExportsAndFreesIt) {
  HMODULE libm = LoadLibraryW(u"libm.so.6");
  ASSERT_NE(libm, nullptr);
  EXPECT_EQ(GetModuleHandleW(u"libm.so.6"), libm);
  // The same object reached through an address inside it.
  FARPROC cosAddress = GetProcAddress(libm, "cos");
  ASSERT_NE(cosAddress, nullptr);
  EXPECT_EQ(GetModuleHandleFromAddress(reinterpret_cast<const void*>(cosAddress)), libm);
  // The generic pointer must be cast to the real signature of cos before the call.
  auto cosine = reinterpret_cast<double (*)(double)>(cosAddress);
  EXPECT_DOUBLE_EQ(cosine(0.0), 1.0);
  WCHAR path[4096];
  ASSERT_GT(GetModuleFileNameW(libm, path, 4096), 0u);
  EXPECT_NE(std::u16string(path).find(u"libm.so.6"), std::u16string::npos);

  // Clears the error left by earlier calls, so the failed lookup has to set its own.
  SetLastError(0);
  EXPECT_EQ(GetProcAddress(libm, "no_such_function_here"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
  // A name pointer with such a small value stands for an ordinal, here 12, and is not read as
  // text. The lookup gives null.
  EXPECT_EQ(GetProcAddress(libm, reinterpret_cast<LPCSTR>(std::uintptr_t{12})), nullptr);
  // Releases the reference taken by LoadLibraryW above.
  EXPECT_TRUE(FreeLibrary(libm));
}

TEST(ModuleTest, FailuresSetTheirErrors) {
  SetLastError(0);
  EXPECT_EQ(LoadLibraryW(u"/nonexistent/libnothing.so"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
  EXPECT_EQ(LoadLibraryW(nullptr), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  // This call looks up modules that are already loaded and does not load one, so a name that was
  // never loaded is not found.
  EXPECT_EQ(GetModuleHandleW(u"libnothing.so"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
  // A handle that LoadLibraryW never returned holds no reference to free.
  EXPECT_FALSE(FreeLibrary(GetModuleHandleW(nullptr)));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

}  // namespace
