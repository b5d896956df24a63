// Tests of the file calls over POSIX: dispositions, sharing, delete on close, pointer and size,
// locks, temporary names, full paths and folder searches.
#include "platform/win/kernel/file_io.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <set>
#include <string>

#include "platform/win/kernel/last_error.h"

namespace {

// Widens byte by byte without decoding, and N narrows the same way, so both are correct for ASCII
// names only.
std::u16string W(const std::string& s) { return std::u16string(s.begin(), s.end()); }
std::string N(const std::u16string& s) { return std::string(s.begin(), s.end()); }

// Gives each test its own new folder, so fixed names such as "f" or "x" cannot collide between
// tests or between parallel runs.
class FileIoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Must be a writable array, because mkdtemp replaces the X characters in place with the unique
    // part.
    char pattern[] = "/tmp/cardyx_fileio_XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    folder_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }
  std::u16string Path(const std::string& name) const { return W(folder_ + "/" + name); }
  // Asks POSIX directly instead of the calls under test, so a fault in them cannot hide itself.
  bool Exists(const std::string& name) const {
    struct stat st;
    return ::stat((folder_ + "/" + name).c_str(), &st) == 0;
  }
  // The default share of 0 makes the open exclusive, so a test must close the handle before it
  // opens the same name again, unless it passes share flags at each open.
  HANDLE Open(const std::string& name, DWORD disposition, DWORD share = 0, DWORD flags = 0) {
    return CreateFileW(Path(name).c_str(), GENERIC_READ | GENERIC_WRITE, share, nullptr,
                       disposition, flags | FILE_ATTRIBUTE_NORMAL, nullptr);
  }
  std::string folder_;
};

struct DispositionCase {
  const char* what;
  bool exists;
  DWORD disposition;
  bool succeeds;
  DWORD error;         // last error after the call
  LONGLONG sizeAfter;  // of a file that held 5 bytes, when the call succeeds
};

// The fixture already derives from Test, so the parameter comes in through WithParamInterface;
// TestWithParam would bring in a second Test base.
class CreateDispositionTest : public FileIoTest,
                              public ::testing::WithParamInterface<DispositionCase> {};

TEST_P(CreateDispositionTest, OpensCreatesOrFailsAsTheDispositionSays) {
  const DispositionCase& c = GetParam();
  if (c.exists) {
    // Prepares the 5-byte file and closes it in its own scope; left open, this exclusive handle
    // would make the tested open fail with a sharing violation.
    HANDLE h = Open("f", CREATE_NEW);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD n = 0;
    ASSERT_TRUE(WriteFile(h, "12345", 5, &n, nullptr));
    ASSERT_TRUE(CloseHandle(h));
  }
  // A marker value that no case expects: where ERROR_SUCCESS is expected, it proves that the open
  // resets the last error and does not merely leave it alone.
  SetLastError(12345);
  HANDLE h = Open("f", c.disposition);
  // Read before any other call can change it. A successful open may still report
  // ERROR_ALREADY_EXISTS, as CREATE_ALWAYS and OPEN_ALWAYS do for an existing file.
  EXPECT_EQ(GetLastError(), c.error);
  if (!c.succeeds) {
    EXPECT_EQ(h, INVALID_HANDLE_VALUE);
    return;
  }
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  LARGE_INTEGER size{};
  ASSERT_TRUE(GetFileSizeEx(h, &size));
  // The size tells truncation from plain opening: 5 when the content was kept, 0 when it was cut
  // or the file is new.
  EXPECT_EQ(size.QuadPart, c.sizeAfter);
  EXPECT_TRUE(CloseHandle(h));
}

INSTANTIATE_TEST_SUITE_P(
    Dispositions, CreateDispositionTest,
    ::testing::Values(
        DispositionCase{"NewOnMissing", false, CREATE_NEW, true, ERROR_SUCCESS, 0},
        DispositionCase{"NewOnExisting", true, CREATE_NEW, false, ERROR_FILE_EXISTS, 0},
        DispositionCase{"AlwaysOnMissing", false, CREATE_ALWAYS, true, ERROR_SUCCESS, 0},
        DispositionCase{"AlwaysTruncatesExisting", true, CREATE_ALWAYS, true, ERROR_ALREADY_EXISTS,
                        0},
        DispositionCase{"OpenExisting", true, OPEN_EXISTING, true, ERROR_SUCCESS, 5},
        DispositionCase{"OpenMissing", false, OPEN_EXISTING, false, ERROR_FILE_NOT_FOUND, 0},
        DispositionCase{"OpenAlwaysKeepsContent", true, OPEN_ALWAYS, true, ERROR_ALREADY_EXISTS, 5},
        DispositionCase{"TruncateExisting", true, TRUNCATE_EXISTING, true, ERROR_SUCCESS, 0},
        DispositionCase{"TruncateMissing", false, TRUNCATE_EXISTING, false, ERROR_FILE_NOT_FOUND,
                        0}),
    [](const auto& info) { return std::string(info.param.what); });

// Separates a missing parent folder from a missing file in an existing folder: "nope/f" gives the
// path error for create, open and delete alike, while "absent" gives the file error.
TEST_F(FileIoTest, MissingFolderIsPathNotFound) {
  SetLastError(0);
  EXPECT_EQ(Open("nope/f", CREATE_ALWAYS), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
  EXPECT_EQ(Open("nope/f", OPEN_EXISTING), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
  EXPECT_FALSE(DeleteFileW(Path("nope/f").c_str()));
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
  EXPECT_FALSE(DeleteFileW(Path("absent").c_str()));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST_F(FileIoTest, ExclusiveOpenRefusesOthersWithoutTouchingTheFile) {
  HANDLE first = Open("x", CREATE_NEW);
  ASSERT_NE(first, INVALID_HANDLE_VALUE);
  DWORD n = 0;
  ASSERT_TRUE(WriteFile(first, "keep", 4, &n, nullptr));
  // CREATE_ALWAYS would empty the file, so the sharing check has to come before the truncation;
  // the size check below confirms it.
  EXPECT_EQ(Open("x", CREATE_ALWAYS), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
  // Offering to share on the second open does not help, because the first handle was opened with
  // share 0.
  EXPECT_EQ(Open("x", OPEN_EXISTING, FILE_SHARE_READ), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
  LARGE_INTEGER size{};
  ASSERT_TRUE(GetFileSizeEx(first, &size));
  EXPECT_EQ(size.QuadPart, 4);  // the refused CREATE_ALWAYS did not truncate
  ASSERT_TRUE(CloseHandle(first));
  // Shared opens coexist.
  HANDLE a = Open("x", OPEN_EXISTING, FILE_SHARE_READ | FILE_SHARE_WRITE);
  // Both handles ask for read and write access and both allow the other to do so, which is what
  // lets them coexist.
  HANDLE b = Open("x", OPEN_EXISTING, FILE_SHARE_READ | FILE_SHARE_WRITE);
  EXPECT_NE(a, INVALID_HANDLE_VALUE);
  EXPECT_NE(b, INVALID_HANDLE_VALUE);
  CloseHandle(a);
  CloseHandle(b);
}

TEST_F(FileIoTest, MoveFileReplacesOnlyWhenAskedAndNeverAFolder) {
  // A failed ASSERT inside the lambda returns from the lambda only, so the test body would carry
  // on. It also requires a void return type, which is why read below has no assertions.
  auto make = [&](const std::string& name, const char* text) {
    HANDLE h = Open(name, CREATE_ALWAYS);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD n = 0;
    ASSERT_TRUE(WriteFile(h, text, static_cast<DWORD>(std::strlen(text)), &n, nullptr));
    ASSERT_TRUE(CloseHandle(h));
  };
  auto read = [&](const std::string& name) {
    HANDLE h = Open(name, OPEN_EXISTING);
    char buf[16] = {};
    DWORD n = 0;
    ReadFile(h, buf, sizeof buf, &n, nullptr);
    CloseHandle(h);
    // Builds the string from the count read, so a failed open or read yields an empty string and
    // the comparison fails.
    return std::string(buf, n);
  };
  make("new", "new");
  make("old", "old");
  // Without the replace flag an existing target is an error, and the target must keep its content.
  EXPECT_FALSE(MoveFileExW(Path("new").c_str(), Path("old").c_str(), 0));
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  EXPECT_EQ(read("old"), "old");
  EXPECT_TRUE(MoveFileExW(Path("new").c_str(), Path("old").c_str(), MOVEFILE_REPLACE_EXISTING));
  EXPECT_FALSE(Exists("new"));
  EXPECT_EQ(read("old"), "new");
  // "new" was moved away by the previous step, so the source is now the missing file.
  EXPECT_FALSE(MoveFileExW(Path("new").c_str(), Path("other").c_str(), 0));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  ASSERT_EQ(::mkdir((folder_ + "/dir").c_str(), 0700), 0);
  // The replace flag covers files only: a folder as target is refused, and the source stays where
  // it was.
  EXPECT_FALSE(MoveFileExW(Path("old").c_str(), Path("dir").c_str(), MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_EQ(read("old"), "new");
}

TEST_F(FileIoTest, DeleteOnCloseRemovesTheNameButKeepsTheData) {
  HANDLE h = Open("temp", CREATE_ALWAYS, 0, FILE_FLAG_DELETE_ON_CLOSE);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  // The name is gone as soon as the open returns, not at the close; the data lives on through the
  // open handle, as POSIX allows for an unlinked file.
  EXPECT_FALSE(Exists("temp"));
  DWORD n = 0;
  ASSERT_TRUE(WriteFile(h, "data", 4, &n, nullptr));
  LARGE_INTEGER zero{};
  // The write left the pointer at 4, so reading without going back would return 0 bytes.
  ASSERT_TRUE(SetFilePointerEx(h, zero, nullptr, FILE_BEGIN));
  char buf[4];
  ASSERT_TRUE(ReadFile(h, buf, 4, &n, nullptr));
  EXPECT_EQ(std::string(buf, n), "data");
  EXPECT_TRUE(CloseHandle(h));
  // A symbolic link in its place is not followed.
  ASSERT_EQ(::symlink((folder_ + "/target").c_str(), (folder_ + "/link").c_str()), 0);
  // The link points to a name that does not exist. Following it would create "target", so the open
  // must fail and the next check looks for that file.
  EXPECT_EQ(Open("link", CREATE_ALWAYS, 0, FILE_FLAG_DELETE_ON_CLOSE), INVALID_HANDLE_VALUE);
  EXPECT_FALSE(Exists("target"));
}

TEST_F(FileIoTest, PointerSizeAndEndOfFile) {
  HANDLE h = Open("p", CREATE_NEW);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  DWORD n = 0;
  ASSERT_TRUE(WriteFile(h, "0123456789", 10, &n, nullptr));
  EXPECT_EQ(n, 10u);
  LARGE_INTEGER move, at;
  // Three bytes before the end of a 10-byte file is position 7, so the 8-byte read that follows
  // returns only "789".
  move.QuadPart = -3;
  ASSERT_TRUE(SetFilePointerEx(h, move, &at, FILE_END));
  EXPECT_EQ(at.QuadPart, 7);
  char buf[8];
  ASSERT_TRUE(ReadFile(h, buf, 8, &n, nullptr));
  EXPECT_EQ(std::string(buf, n), "789");
  ASSERT_TRUE(ReadFile(h, buf, 8, &n, nullptr));  // at the end: TRUE with 0 bytes
  EXPECT_EQ(n, 0u);
  // The pointer stands at 10 after the reads, so moving by -20 would give -10, which is refused.
  move.QuadPart = -20;
  EXPECT_FALSE(SetFilePointerEx(h, move, &at, FILE_CURRENT));
  EXPECT_EQ(GetLastError(), ERROR_NEGATIVE_SEEK);
  move.QuadPart = 4;
  ASSERT_TRUE(SetFilePointerEx(h, move, nullptr, FILE_BEGIN));
  // Cuts the file at the current pointer, which the line before set to 4.
  ASSERT_TRUE(SetEndOfFile(h));
  LARGE_INTEGER size{};
  ASSERT_TRUE(GetFileSizeEx(h, &size));
  EXPECT_EQ(size.QuadPart, 4);
  EXPECT_TRUE(FlushFileBuffers(h));
  FILETIME c{}, a{}, w{};
  ASSERT_TRUE(GetFileTime(h, &c, &a, &w));
  // Some time after 2020-01-01 (132223104000000000 in 100 ns units since 1601).
  const std::uint64_t written =
      (static_cast<std::uint64_t>(w.dwHighDateTime) << 32) | w.dwLowDateTime;
  EXPECT_GT(written, 132223104000000000ull);
  ASSERT_TRUE(CloseHandle(h));
  // A closed handle must be recognized as invalid by later calls, not reach a descriptor that may
  // have been reused.
  EXPECT_FALSE(CloseHandle(h));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_FALSE(ReadFile(h, buf, 1, &n, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST_F(FileIoTest, RangeLocksConflictAcrossHandles) {
  // Both opens share read and write, since the locks can only be compared with two handles on the
  // same file.
  HANDLE a = Open("l", CREATE_NEW, FILE_SHARE_READ | FILE_SHARE_WRITE);
  HANDLE b = Open("l", OPEN_EXISTING, FILE_SHARE_READ | FILE_SHARE_WRITE);
  ASSERT_NE(a, INVALID_HANDLE_VALUE);
  ASSERT_NE(b, INVALID_HANDLE_VALUE);
  // Covers bytes 100 to 149. The arguments are offset low, offset high, length low and length
  // high.
  ASSERT_TRUE(LockFile(a, 100, 0, 50, 0));
  // Bytes 120 to 129 lie inside the range that the other handle has locked.
  EXPECT_FALSE(LockFile(b, 120, 0, 10, 0));
  EXPECT_EQ(GetLastError(), ERROR_LOCK_VIOLATION);
  // Byte 149 is the last one of the locked range, so this overlaps by a single byte; 150 in the
  // next lock is the first free one.
  EXPECT_FALSE(LockFile(a, 149, 0, 1, 0));  // the same handle may not stack overlapping locks
  EXPECT_EQ(GetLastError(), ERROR_LOCK_VIOLATION);
  EXPECT_TRUE(LockFile(b, 150, 0, 10, 0));  // adjacent ranges do not overlap
  // Unlocking must name exactly the range that was locked; 40 of the 50 bytes is not a match and
  // releases nothing.
  EXPECT_FALSE(UnlockFile(a, 100, 0, 40, 0));
  EXPECT_EQ(GetLastError(), ERROR_NOT_LOCKED);
  EXPECT_TRUE(UnlockFile(a, 100, 0, 50, 0));
  // The same range that was refused above, now accepted, which shows that the unlock really freed
  // it.
  EXPECT_TRUE(LockFile(b, 120, 0, 10, 0));
  // A high half of 1 and a low half of 0 mean offset 4294967296. If the high half were ignored,
  // this would be a lock on bytes 0 to 9.
  EXPECT_TRUE(LockFile(a, 0, 1, 10, 0));  // offsets above 4 GiB use the high half
  CloseHandle(a);
  CloseHandle(b);
}

TEST_F(FileIoTest, TemporaryNamesAreCreatedUniqueAndPrivate) {
  WCHAR name1[MAX_PATH], name2[MAX_PATH];
  const std::u16string dir = W(folder_);
  // A unique number of 0 asks the call to pick a name and create the file, so two calls in a row
  // must give different names.
  ASSERT_NE(GetTempFileNameW(dir.c_str(), u"Qorx", 0, name1), 0u);
  ASSERT_NE(GetTempFileNameW(dir.c_str(), u"Qorx", 0, name2), 0u);
  const std::string a = N(name1), b = N(name2);
  EXPECT_NE(a, b);
  EXPECT_EQ(a.rfind(folder_ + "/Qor", 0), 0u) << a;  // prefix cut to 3 units
  // Folder, separator, 3 prefix characters, 12 characters that make the name unique, and ".tmp".
  EXPECT_EQ(a.size(), folder_.size() + 1 + 3 + 12 + 4);
  EXPECT_EQ(a.substr(a.size() - 4), ".tmp");
  struct stat st;
  ASSERT_EQ(::stat(a.c_str(), &st), 0);
  // Only the owner may read or write the new file, whatever the prefix or folder.
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  WCHAR fixed[MAX_PATH];
  // A nonzero number is used as given and returned: 0x12A becomes the four digits 012A. The
  // folder's trailing slash is not doubled, and no file is created, as the check below shows.
  EXPECT_EQ(GetTempFileNameW((dir + u"/").c_str(), u"Qor", 0x12A, fixed), 0x12Au);
  EXPECT_EQ(N(fixed), folder_ + "/Qor012A.tmp");
  EXPECT_FALSE(Exists("Qor012A.tmp"));

  EXPECT_EQ(GetTempFileNameW(Path("missing").c_str(), u"Qor", 0, fixed), 0u);
  EXPECT_EQ(GetLastError(), ERROR_DIRECTORY);
}

TEST(FileIoPathTest, TempPathEndsWithSeparatorAndReportsTheNeededLength) {
  WCHAR buf[MAX_PATH + 1];
  const DWORD n = GetTempPathW(MAX_PATH + 1, buf);
  ASSERT_GT(n, 0u);
  ASSERT_LE(n, static_cast<DWORD>(MAX_PATH));
  EXPECT_EQ(buf[n - 1], u'/');
  EXPECT_EQ(buf[0], u'/');
  WCHAR small[1];
  // On success the returned length leaves out the terminator, but for a buffer that is too small
  // it is the size needed with the terminator, hence n + 1.
  EXPECT_EQ(GetTempPathW(1, small), n + 1);
}

struct FullPathCase {
  const char* what;
  const char16_t* input;
  const char16_t* expected;  // relative inputs: expected after the current folder
};

class FullPathTest : public ::testing::TestWithParam<FullPathCase> {};

TEST_P(FullPathTest, NormalisesLexically) {
  const FullPathCase& c = GetParam();
  WCHAR buf[MAX_PATH];
  LPWSTR part = nullptr;
  // The part pointer receives the start of the last component inside buf, so it is valid only
  // while buf is.
  const DWORD n = GetFullPathNameW(c.input, MAX_PATH, buf, &part);
  std::u16string expected = c.expected;
  if (c.input[0] != u'/') {
    char cwd[4096];
    ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
    // The current folder is not known in advance, so it is put in front here. At the root it
    // already ends in a slash, and adding another would give "//".
    expected = W(cwd) + (std::string(cwd) == "/" ? u"" : u"/") + expected;
  }
  ASSERT_EQ(n, expected.size());
  EXPECT_EQ(std::u16string(buf, n), expected);
  // A result ending in a separator names a folder and has no last component, so the pointer must
  // be null: "/x/y/" gives null, while "/a/c" gives "c".
  if (expected.back() == u'/') {
    EXPECT_EQ(part, nullptr);
  } else {
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(std::u16string(part), expected.substr(expected.find_last_of(u'/') + 1));
  }
}

INSTANTIATE_TEST_SUITE_P(Paths, FullPathTest,
                         ::testing::Values(FullPathCase{"DotAndDotDot", u"/a/./b/../c", u"/a/c"},
                                           FullPathCase{"RepeatedSeparators", u"//x//y/", u"/x/y/"},
                                           FullPathCase{"AboveTheRootStaysAtTheRoot", u"/../../z",
                                                        u"/z"},
                                           FullPathCase{"Relative", u"q/r.tmp", u"q/r.tmp"}),
                         [](const auto& info) { return std::string(info.param.what); });

TEST(FileIoPathTest, FullPathTooLongForTheBufferReportsTheNeededLength) {
  WCHAR buf[4];
  // "/abcdef" has 7 characters and needs 8 with its terminator; the buffer holds 4.
  EXPECT_EQ(GetFullPathNameW(u"/abcdef", 4, buf, nullptr), 8u);
  EXPECT_EQ(GetFullPathNameW(u"", 4, buf, nullptr), 0u);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST_F(FileIoTest, FindFilesMatchesWildcardsInOneFolder) {
  for (const char* name : {"one.txt", "two.txt", "three.dat"}) {
    HANDLE h = Open(name, CREATE_NEW);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    CloseHandle(h);
  }
  WIN32_FIND_DATAW data{};
  HANDLE search = FindFirstFileW(Path("*.txt").c_str(), &data);
  ASSERT_NE(search, INVALID_HANDLE_VALUE);
  // The first match arrives with FindFirstFileW itself, so the set starts with it. A set is used
  // because the order in which a folder is listed is not fixed.
  std::set<std::string> found{N(data.cFileName)};
  while (FindNextFileW(search, &data)) found.insert(N(data.cFileName));
  // The loop ends on any FALSE; this error shows that the search ran out of matches and did not
  // break off.
  EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
  EXPECT_TRUE(FindClose(search));
  EXPECT_EQ(found, (std::set<std::string>{"one.txt", "two.txt"}));
  // The question mark stands for the single character "h".
  search = FindFirstFileW(Path("t?ree.dat").c_str(), &data);
  ASSERT_NE(search, INVALID_HANDLE_VALUE);
  EXPECT_EQ(N(data.cFileName), "three.dat");
  EXPECT_EQ(data.dwFileAttributes, FILE_ATTRIBUTE_NORMAL);
  FindClose(search);
  EXPECT_EQ(FindFirstFileW(Path("*.none").c_str(), &data), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  // An existing folder without a match and a folder that does not exist give different errors,
  // like the opens in MissingFolderIsPathNotFound.
  EXPECT_EQ(FindFirstFileW(Path("gone/*").c_str(), &data), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
}

}  // namespace
