// Tests of the file lock bytes and of CreateScratchStorage over real temporary files.
#include "foundation/storage/file_lock_bytes.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "foundation/storage/qor_storage.h"
#include "foundation/xqor.h"
#include "platform/base/utf.h"

namespace {

using FileLockBytesImpl::FileLockBytes;

// Checks a lock-bytes object backed by a real file, and scratch storage built on such a file,
// through their COM interfaces. The fixture makes a fresh folder per test, and a test creates its
// object there, or in the temporary folder when it passes no name. Results are compared after
// writes, reads, resizing and Stat. Objects are released before the test ends, because TearDown
// can remove just an empty folder.
Qor::String Wide(const std::string& s) {
  // Each byte becomes one UTF-16 unit, so paths given here must be ASCII.
  const std::u16string wide(s.begin(), s.end());
  return Qor::String(std::u16string_view(wide));
}
bool Exists(const std::string& path) {
  // A failing stat for whatever reason, a missing parent folder included, counts as absent.
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

class FileLockBytesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X characters in place, so the pattern must be a writable array and not
    // a literal.
    char pattern[] = "/tmp/cardyx_lockbytes_XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    folder_ = pattern;
  }
  void TearDown() override { ::rmdir(folder_.c_str()); }
  std::string folder_;
};

ULARGE_INTEGER U(ULONGLONG v) {
  ULARGE_INTEGER u;
  u.QuadPart = v;
  return u;
}

TEST_F(FileLockBytesTest, WritesAndReadsAtOffsetsMovingThePointerOnlyWhenNeeded) {
  FileLockBytes* bytes = FileLockBytes::Create(Wide(folder_ + "/data.tmp"));
  const std::string text = "abcdefghijklmnop";
  ULONG n = 0;
  ASSERT_EQ(bytes->WriteAt(U(100), text.data(), 16, &n), S_OK);
  EXPECT_EQ(n, 16u);
  // 16 bytes written at 100 leave the position at 116.
  EXPECT_EQ(bytes->CachedPosition(), 116);
  // Taken after the write, so that its own seek does not enter the comparison below.
  const std::uint64_t seeks = bytes->SeekCount();
  char buf[8] = {};
  ASSERT_EQ(bytes->ReadAt(U(100), buf, 4, &n), S_OK);      // moves once
  ASSERT_EQ(bytes->ReadAt(U(104), buf + 4, 4, &n), S_OK);  // adjacent: no move
  EXPECT_EQ(bytes->SeekCount(), seeks + 1);
  EXPECT_EQ(std::string(buf, 8), "abcdefgh");
  // Reading past the end gives what is there.
  ASSERT_EQ(bytes->ReadAt(U(112), buf, 8, &n), S_OK);
  // The file ends at 116, so a read of 8 at 112 yields 4 and still succeeds.
  EXPECT_EQ(n, 4u);
  ASSERT_EQ(bytes->SetSize(U(50)), S_OK);
  EXPECT_EQ(bytes->Flush(), S_OK);
  STATSTG st;
  ASSERT_EQ(bytes->Stat(&st, STATFLAG_NONAME), S_OK);
  EXPECT_EQ(st.pwcsName, nullptr);
  EXPECT_EQ(st.cbSize.QuadPart, 50u);
  EXPECT_EQ(st.type, static_cast<DWORD>(STGTY_LOCKBYTES));
  EXPECT_EQ(st.grfMode, 0x4011012u);
  // The high half of a FILETIME is nonzero for present-day dates, so zero would mean the time was
  // left unset.
  EXPECT_NE(st.mtime.dwHighDateTime, 0u);
  EXPECT_EQ(bytes->Release(), 0u);
}

TEST_F(FileLockBytesTest, NameIsAbsoluteLowerCaseAndTheFileLeavesItsFolder) {
  char cwd[4096];
  ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
  // The relative name must resolve against the test folder. The working directory belongs to the
  // whole process, so it is restored straight after Create.
  ASSERT_EQ(::chdir(folder_.c_str()), 0);
  FileLockBytes* bytes = FileLockBytes::Create(Qor::String(u"./Sub/../UPPER.Tmp"));
  ASSERT_EQ(::chdir(cwd), 0);
  STATSTG st;
  ASSERT_EQ(bytes->Stat(&st, STATFLAG_DEFAULT), S_OK);
  std::string expected = folder_ + "/upper.tmp";
  // The random suffix from mkdtemp may hold capitals, so the folder part is lowered too. "Sub"
  // does not exist: "Sub/.." has to be resolved from the text alone.
  for (char& c : expected) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  EXPECT_EQ(Utf16ToUtf8(st.pwcsName), expected);
  CoTaskMemFree(st.pwcsName);
  // Deleted on close: the name is gone at once, the data stays while the object lives.
  EXPECT_FALSE(Exists(folder_ + "/UPPER.Tmp"));
  ULONG n = 0;
  ASSERT_EQ(bytes->WriteAt(U(0), "xy", 2, &n), S_OK);
  char buf[2];
  ASSERT_EQ(bytes->ReadAt(U(0), buf, 2, &n), S_OK);
  EXPECT_EQ(std::string(buf, 2), "xy");
  // Private interface and region locks.
  Qor::IQorLockBytes* priv = nullptr;
  ASSERT_EQ(bytes->QueryInterface(Qor::IID_IQorLockBytes, reinterpret_cast<void**>(&priv)), S_OK);
  EXPECT_EQ(priv->DirectView(0, 2), nullptr);
  // Starts at 7 so that the zero below proves the call stored a value.
  DWORD_PTR value = 7;
  EXPECT_EQ(priv->PrivateQuery(&value, 0, 0), S_OK);
  EXPECT_EQ(value, 0u);
  EXPECT_EQ(priv->PrivateNotify(1, 2), 0);
  priv->Release();
  EXPECT_EQ(bytes->LockRegion(U(0), U(10), LOCK_EXCLUSIVE), S_OK);
  EXPECT_EQ(bytes->UnlockRegion(U(0), U(10), LOCK_EXCLUSIVE), S_OK);
  // The first unlock removed the lock, so a second one for the same range must report that nothing
  // is locked.
  EXPECT_EQ(bytes->UnlockRegion(U(0), U(10), LOCK_EXCLUSIVE), HRESULT_FROM_WIN32(158));
  bytes->Release();
}

TEST_F(FileLockBytesTest, MissingFolderThrowsTheCreationErrorAfterLogging) {
  ::testing::internal::CaptureStderr();
  // If Create did not throw, this value would remain and the comparison below would fail.
  HRESULT code = S_OK;
  try {
    FileLockBytes::Create(Wide(folder_ + "/missing/file.tmp"));
  } catch (const Qor::XLockBytesCreate& x) {
    code = x.Code();
  }
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(code, MakeHr(0x80070003u));  // ERROR_PATH_NOT_FOUND
  EXPECT_NE(log.find("QORBOOTLOG: XQor: "), std::string::npos);
}

TEST_F(FileLockBytesTest, ScratchStorageOnATemporaryFile) {
  // A non-null dummy shows that the call sets the pointer itself; on failure it must become null,
  // as checked at the end.
  IStorage* root = reinterpret_cast<IStorage*>(0x1);
  ASSERT_EQ(CreateScratchStorage(Qor::String(), 0, 0, &root), S_OK);
  STATSTG st;
  ASSERT_EQ(root->Stat(&st, STATFLAG_DEFAULT), S_OK);
  const std::string name = Utf16ToUtf8(st.pwcsName);
  CoTaskMemFree(st.pwcsName);
  EXPECT_EQ(st.type, static_cast<DWORD>(STGTY_STORAGE));
  EXPECT_EQ(st.grfMode, 0x4011012u);
  EXPECT_NE(name.find("/qor"), std::string::npos) << name;
  EXPECT_EQ(name.substr(name.size() - 4), ".tmp");
  EXPECT_FALSE(Exists(name));  // never visible in the temporary folder while in use
  IStream* s = nullptr;
  ASSERT_EQ(
      root->CreateStream(u"preview", STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0, &s),
      S_OK);
  std::string data(100000, 'p');
  ULONG n = 0;
  ASSERT_EQ(s->Write(data.data(), static_cast<ULONG>(data.size()), &n), S_OK);
  ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK);
  LARGE_INTEGER zero{};
  // The write left the pointer at 100000, so reading back needs a return to the start.
  ASSERT_EQ(s->Seek(zero, STREAM_SEEK_SET, nullptr), S_OK);
  std::string back(data.size(), '\0');
  ASSERT_EQ(s->Read(back.data(), static_cast<ULONG>(back.size()), &n), S_OK);
  EXPECT_EQ(back, data);
  // With the stream gone first, a zero from the root's Release shows that nothing else still holds
  // it.
  s->Release();
  EXPECT_EQ(root->Release(), 0u);

  root = reinterpret_cast<IStorage*>(0x1);
  EXPECT_EQ(CreateScratchStorage(Wide(folder_ + "/no/such.tmp"), 0, 0, &root), MakeHr(0x80070003u));
  EXPECT_EQ(root, nullptr);
}

}  // namespace
