// file_io.cpp — the platform's file calls over POSIX descriptors.
#include "platform/win/kernel/file_io.h"
#include "platform/win/kernel/process.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/win/kernel/code_pages.h"
#include "platform/win/kernel/last_error.h"

namespace {

// ---- Handles -------------------------------------------------------------------------------
struct FileObject {
  int fd = -1;
  // UnlockFile needs the exact pair that was locked, and locks of length zero exist nowhere but in
  // this list.
  std::vector<std::pair<std::uint64_t, std::uint64_t>> locks;  // (offset, length) held
};

// A directory search is read completely when it is opened. FindNextFileW then walks this snapshot,
// so later changes in the folder don't show.
struct FindObject {
  std::vector<WIN32_FIND_DATAW> matches;
  std::size_t next = 0;
};

// Live handles, so that a stale or foreign handle is refused rather than dereferenced.
struct HandleTable {
  // Guards both sets. Files and searches are kept apart so that a handle of one kind is refused by
  // the calls for the other.
  std::mutex mutex;
  std::unordered_set<void*> files;
  std::unordered_set<void*> searches;
};

HandleTable& Handles() {
  static HandleTable table;
  return table;
}

// Membership is tested on the pointer value alone, before the cast, so an unknown handle is not
// read through.
FileObject* LookUpFile(HANDLE h) {
  HandleTable& t = Handles();
  std::lock_guard<std::mutex> lock(t.mutex);
  if (t.files.count(h) == 0) return nullptr;
  return static_cast<FileObject*>(h);
}

BOOL Fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

// ---- Text ----------------------------------------------------------------------------------
std::u16string Wide(LPCWSTR s) { return s ? std::u16string(s) : std::u16string(); }

// Copies text with its terminator when it fits; returns what the platform's path calls return.
DWORD CopyOut(const std::u16string& text, DWORD bufferLength, LPWSTR buffer) {
  // Success returns the length without the terminator, failure the size needed with it. For
  // "/tmp/" a buffer of 5 units gives 6 and one of 6 gives 5, so callers can tell the two apart.
  if (buffer == nullptr || text.size() + 1 > bufferLength)
    return static_cast<DWORD>(text.size() + 1);
  std::copy(text.begin(), text.end(), buffer);
  buffer[text.size()] = 0;
  return static_cast<DWORD>(text.size());
}

// ---- Errors --------------------------------------------------------------------------------
bool FolderExists(const std::string& path) {
  std::string dir = path;
  std::size_t slash = dir.find_last_of('/');
  // Without a slash the name is relative to the current folder, which is taken to exist. An empty
  // path ends here too, so ENOENT without a path becomes ERROR_FILE_NOT_FOUND.
  if (slash == std::string::npos) return true;  // the current folder
  // "/a/b.txt" is checked as "/a". A slash at index 0 must stay as the root, since cutting there
  // would leave an empty name.
  dir = slash == 0 ? "/" : dir.substr(0, slash);
  struct stat st;
  return ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Callers pass errno by value, so the stat call made for ENOENT can't disturb the code being
// translated. The path matters for that case alone.
DWORD ErrorFromErrno(int e, const std::string& path = std::string()) {
  switch (e) {
    case ENOENT:
      return FolderExists(path) ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
    case ENOTDIR:
      return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EISDIR:
    case ELOOP:
    case EROFS:
      return ERROR_ACCESS_DENIED;
    case EEXIST:
      return ERROR_FILE_EXISTS;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return ERROR_DISK_FULL;
    case EMFILE:
    case ENFILE:
      return ERROR_TOO_MANY_OPEN_FILES;
    case ENAMETOOLONG:
      return ERROR_FILENAME_EXCED_RANGE;
    case EBADF:
      return ERROR_INVALID_HANDLE;
    case ENOMEM:
      return ERROR_NOT_ENOUGH_MEMORY;
    case EINVAL:
      return ERROR_INVALID_PARAMETER;
    // On Linux this is the same value as EAGAIN, so LockFile handles that error itself before it
    // calls this function.
    case EWOULDBLOCK:
      return ERROR_SHARING_VIOLATION;
    default:
      return ERROR_GEN_FAILURE;
  }
}

// ---- Times ---------------------------------------------------------------------------------
FILETIME ToFileTime(const struct timespec& ts) {
  // 100 ns ticks between 1601-01-01 and 1970-01-01.
  constexpr std::uint64_t kEpochDelta = 116444736000000000ull;
  // Seconds become 10,000,000 ticks and nanoseconds are cut to whole ticks. One second after the
  // 1970 epoch gives 116444736010000000.
  std::uint64_t ticks = kEpochDelta + static_cast<std::uint64_t>(ts.tv_sec) * 10000000ull +
                        static_cast<std::uint64_t>(ts.tv_nsec) / 100;
  return FILETIME{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
}

// ---- Wildcards -----------------------------------------------------------------------------
bool Matches(const char16_t* p, const char16_t* s) {
  // An exhausted pattern matches only an exhausted name, so the whole name must match and not just
  // its start.
  if (*p == 0) return *s == 0;
  if (*p == u'*') {
    // Tries the rest of the pattern at each remaining position, the empty tail included. For "a*c"
    // and "abbc" the star is tried at "bbc", "bc" and then "c", which matches.
    for (const char16_t* t = s;; ++t) {
      if (Matches(p + 1, t)) return true;
      if (*t == 0) return false;
    }
  }
  if (*s == 0) return false;
  // Units are compared exactly, so matching is case-sensitive. A question mark takes one UTF-16
  // unit and can't stand for the end of the name.
  if (*p == u'?' || *p == *s) return Matches(p + 1, s + 1);
  return false;
}

WIN32_FIND_DATAW FindData(const std::u16string& name, const struct stat& st) {
  // Zeroing the record also supplies the terminator for the name copied below.
  WIN32_FIND_DATAW d{};
  d.dwFileAttributes = S_ISDIR(st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
  // The inode change time stands in for the creation time, as in GetFileTime, so both calls report
  // the same value for a file.
  d.ftCreationTime = ToFileTime(st.st_ctim);
  d.ftLastAccessTime = ToFileTime(st.st_atim);
  d.ftLastWriteTime = ToFileTime(st.st_mtim);
  auto size = static_cast<std::uint64_t>(st.st_size);
  // A size of 5 GiB is 0x140000000, which splits into high 1 and low 0x40000000.
  d.nFileSizeHigh = static_cast<DWORD>(size >> 32);
  d.nFileSizeLow = static_cast<DWORD>(size);
  // Longer names are cut so that the last of the MAX_PATH units stays zero.
  std::size_t n = std::min<std::size_t>(name.size(), MAX_PATH - 1);
  std::copy(name.begin(), name.begin() + static_cast<std::ptrdiff_t>(n), d.cFileName);
  return d;
}

// The number is mixed from the same random draws but can't be turned back into the name. Zero is
// replaced by 1, because GetTempFileNameW returns it and 0 means failure there.
std::string RandomName(std::size_t length, std::uint32_t* number) {
  static constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device device;
  std::string s;
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < length; ++i) {
    std::uint32_t r = device();
    value = value * 31 + r;
    // The array size includes the terminator, so one is taken off to keep the NUL out of names.
    s += kAlphabet[r % (sizeof(kAlphabet) - 1)];
  }
  *number = value == 0 ? 1 : value;
  return s;
}

}  // namespace

// A file passes through open, the directory check, the share lock and any truncation before it is
// registered as a handle. Failures after the open close the descriptor, so no half-made handle
// remains.
HANDLE CreateFileW(LPCWSTR fileName, DWORD access, DWORD share, SECURITY_ATTRIBUTES*,
                   DWORD disposition, DWORD flagsAndAttributes, HANDLE) {
  if (fileName == nullptr || fileName[0] == 0) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  const std::string path = Utf16ToUtf8(fileName);
  const bool deleteOnClose = (flagsAndAttributes & FILE_FLAG_DELETE_ON_CLOSE) != 0;
  int flags = O_CLOEXEC;
  const bool read = (access & GENERIC_READ) != 0, write = (access & GENERIC_WRITE) != 0;
  // With neither read nor write access the file is still opened for reading, since a descriptor
  // needs some mode.
  flags |= read && write ? O_RDWR : write ? O_WRONLY : O_RDONLY;
  switch (disposition) {
    case CREATE_NEW:
      // O_EXCL makes the existence test and the creation one step. An existing file then fails
      // with ERROR_FILE_EXISTS.
      flags |= O_CREAT | O_EXCL;
      break;
    case CREATE_ALWAYS:
    case OPEN_ALWAYS:
      // CREATE_ALWAYS doesn't ask for O_TRUNC, which would empty the file before the share lock is
      // held.
      flags |= O_CREAT;
      break;
    case OPEN_EXISTING:
    case TRUNCATE_EXISTING:
      break;
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return INVALID_HANDLE_VALUE;
  }
  // unlink below removes a link and not its target, so a link as the last path component is
  // refused here. The open then fails with ELOOP, reported as ERROR_ACCESS_DENIED.
  if (deleteOnClose) flags |= O_NOFOLLOW;
  struct stat before;
  // Must be read before the open, which may create the file itself.
  const bool existed = ::lstat(path.c_str(), &before) == 0;
  int fd = ::open(path.c_str(), flags, deleteOnClose ? 0600 : 0666);
  if (fd < 0) {
    SetLastError(ErrorFromErrno(errno, path));
    return INVALID_HANDLE_VALUE;
  }
  struct stat st;
  // A folder can be opened read-only without an error, so it has to be turned away here. Asking
  // the descriptor checks the object really opened, even if the path has changed since.
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    ::close(fd);
    SetLastError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  // The share check comes before any truncation, so that a refused open changes nothing.
  if (::flock(fd, (share == 0 ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
    ::close(fd);
    // Share value 0 takes an exclusive lock and other values a shared one, without separating read
    // from write sharing. The lock belongs to this open, so a second open in the same process can
    // conflict too. It is advisory and binds only those who also use flock.
    SetLastError(ERROR_SHARING_VIOLATION);
    return INVALID_HANDLE_VALUE;
  }
  if ((disposition == CREATE_ALWAYS || disposition == TRUNCATE_EXISTING) &&
      ::ftruncate(fd, 0) != 0) {
    // Translated before the close, which may overwrite errno. A TRUNCATE_EXISTING open without
    // write access ends here, because ftruncate needs a writable descriptor.
    DWORD e = ErrorFromErrno(errno, path);
    ::close(fd);
    SetLastError(e);
    return INVALID_HANDLE_VALUE;
  }
  // The name goes at once, while the contents stay reachable through the descriptor until it is
  // closed. Doing this after the share check keeps a refused open from removing the file.
  if (deleteOnClose) ::unlink(path.c_str());
  auto* file = new FileObject;
  file->fd = fd;
  {
    HandleTable& t = Handles();
    std::lock_guard<std::mutex> lock(t.mutex);
    t.files.insert(file);
  }
  const bool reportExisting =
      existed && (disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS);
  // The last error is set on success as well: callers that get a valid handle can read from it
  // whether the file was already there.
  SetLastError(reportExisting ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return file;
}

BOOL ReadFile(HANDLE h, void* buffer, DWORD toRead, DWORD* read, OVERLAPPED* overlapped) {
  if (read) *read = 0;
  FileObject* f = LookUpFile(h);
  if (f == nullptr) return Fail(ERROR_INVALID_HANDLE);
  // Overlapped requests are refused because transfers use the descriptor's current position. A
  // null buffer is fine for zero bytes, since the loop then doesn't run.
  if (overlapped != nullptr || (buffer == nullptr && toRead > 0))
    return Fail(ERROR_INVALID_PARAMETER);
  DWORD done = 0;
  // read may deliver less than asked, so the loop goes on until the request is filled or the file
  // ends. Reaching the end still returns TRUE, with a smaller count.
  while (done < toRead) {
    ssize_t n = ::read(f->fd, static_cast<char*>(buffer) + done, toRead - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      // Bytes read before the error have already moved the file position, so their count is
      // reported with the failure.
      if (read) *read = done;
      return Fail(ErrorFromErrno(errno));
    }
    if (n == 0) break;
    done += static_cast<DWORD>(n);
  }
  if (read) *read = done;
  return TRUE;
}

BOOL WriteFile(HANDLE h, const void* buffer, DWORD toWrite, DWORD* written,
               OVERLAPPED* overlapped) {
  if (written) *written = 0;
  FileObject* f = LookUpFile(h);
  if (f == nullptr) return Fail(ERROR_INVALID_HANDLE);
  if (overlapped != nullptr || (buffer == nullptr && toWrite > 0))
    return Fail(ERROR_INVALID_PARAMETER);
  DWORD done = 0;
  // Short writes are continued from where they stopped, so TRUE means that the full count was
  // accepted.
  while (done < toWrite) {
    ssize_t n = ::write(f->fd, static_cast<const char*>(buffer) + done, toWrite - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (written) *written = done;
      return Fail(ErrorFromErrno(errno));
    }
    // A write that makes no progress without an error would otherwise repeat forever.
    if (n == 0) {
      if (written) *written = done;
      return Fail(ERROR_DISK_FULL);
    }
    done += static_cast<DWORD>(n);
  }
  if (written) *written = done;
  return TRUE;
}

// Computes an absolute target first and seeks once, so a refused request leaves the position
// alone. From position 10 a distance of -20 gives -10 and fails with ERROR_NEGATIVE_SEEK.
BOOL SetFilePointerEx(HANDLE h, LARGE_INTEGER distance, LARGE_INTEGER* newPosition, DWORD method) {
  FileObject* f = LookUpFile(h);
  if (f == nullptr) return Fail(ERROR_INVALID_HANDLE);
  std::int64_t base = 0;
  if (method == FILE_CURRENT) {
    base = ::lseek(f->fd, 0, SEEK_CUR);
  } else if (method == FILE_END) {
    struct stat st;
    if (::fstat(f->fd, &st) != 0) return Fail(ErrorFromErrno(errno));
    base = st.st_size;
  } else if (method != FILE_BEGIN) {
    return Fail(ERROR_INVALID_PARAMETER);
  }
  // A negative base can only come from the failed lseek above, whose errno is still intact here.
  if (base < 0) return Fail(ErrorFromErrno(errno));
  std::int64_t target = 0;
  if (__builtin_add_overflow(base, distance.QuadPart, &target))
    return Fail(ERROR_INVALID_PARAMETER);
  if (target < 0) return Fail(ERROR_NEGATIVE_SEEK);
  // A target beyond the end is accepted, and the file doesn't grow until something is written
  // there.
  if (::lseek(f->fd, target, SEEK_SET) < 0) return Fail(ErrorFromErrno(errno));
  if (newPosition) newPosition->QuadPart = target;
  return TRUE;
}

BOOL SetEndOfFile(HANDLE h) {
  FileObject* f = LookUpFile(h);
  if (f == nullptr) return Fail(ERROR_INVALID_HANDLE);
  off_t at = ::lseek(f->fd, 0, SEEK_CUR);
  // Cuts the file at the current position or extends it with zeros up to there. The position
  // itself stays put.
  if (at < 0 || ::ftruncate(f->fd, at) != 0) return Fail(ErrorFromErrno(errno));
  return TRUE;
}

BOOL FlushFileBuffers(HANDLE h) {
  FileObject* f = LookUpFile(h);
  if (f == nullptr) return Fail(ERROR_INVALID_HANDLE);
  // fdatasync writes the contents and the metadata needed to read them back, but may leave out
  // details such as timestamps.
  if (::fdatasync(f->fd) != 0) return Fail(ErrorFromErrno(errno));
  return TRUE;
}

BOOL GetFileSizeEx(HANDLE h, LARGE_INTEGER* size) {
  FileObject* f = LookUpFile(h);
  if (f == nullptr) return Fail(ERROR_INVALID_HANDLE);
  if (size == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  struct stat st;
  if (::fstat(f->fd, &st) != 0) return Fail(ErrorFromErrno(errno));
  size->QuadPart = st.st_size;
  return TRUE;
}

BOOL GetFileTime(HANDLE h, FILETIME* creation, FILETIME* lastAccess, FILETIME* lastWrite) {
  FileObject* f = LookUpFile(h);
  if (f == nullptr) return Fail(ERROR_INVALID_HANDLE);
  struct stat st;
  if (::fstat(f->fd, &st) != 0) return Fail(ErrorFromErrno(errno));
  if (creation) *creation = ToFileTime(st.st_ctim);
  if (lastAccess) *lastAccess = ToFileTime(st.st_atim);
  if (lastWrite) *lastWrite = ToFileTime(st.st_mtim);
  return TRUE;
}

namespace {

bool Overlap(std::uint64_t a, std::uint64_t alen, std::uint64_t b, std::uint64_t blen) {
  // Ranges are half-open, so 0..9 and a range starting at 10 don't overlap. The sums can't wrap
  // because LockFile limits offset plus length before it calls this.
  return alen != 0 && blen != 0 && a < b + blen && b < a + alen;
}

// Applies an open-file-description record lock, so that two handles of one process conflict as
// two handles do on the original platform.
bool RecordLock(int fd, short type, std::uint64_t offset, std::uint64_t length) {
  // The zeroed structure matters: open-file-description locks require l_pid to be 0.
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = static_cast<off_t>(offset);
  // Length 0 would mean "to the end of the file" to the kernel, so both callers skip this function
  // for empty ranges.
  fl.l_len = static_cast<off_t>(length);
  return ::fcntl(fd, F_OFD_SETLK, &fl) == 0;
}

}  // namespace

BOOL LockFile(HANDLE h, DWORD offsetLow, DWORD offsetHigh, DWORD lengthLow, DWORD lengthHigh) {
  FileObject* f = LookUpFile(h);
  if (f == nullptr) return Fail(ERROR_INVALID_HANDLE);
  std::uint64_t offset = (static_cast<std::uint64_t>(offsetHigh) << 32) | offsetLow;
  std::uint64_t length = (static_cast<std::uint64_t>(lengthHigh) << 32) | lengthLow;
  constexpr std::uint64_t kMax = static_cast<std::uint64_t>(INT64_MAX);
  // Subtracting instead of adding avoids overflow in the test, and the limit keeps both values
  // within the signed off_t.
  if (offset > kMax || length > kMax - offset) return Fail(ERROR_INVALID_PARAMETER);
  // The kernel sees no conflict between locks of one descriptor and would merge them, so overlaps
  // within the same handle must be found here.
  for (const auto& held : f->locks)
    if (Overlap(held.first, held.second, offset, length)) return Fail(ERROR_LOCK_VIOLATION);
  if (length != 0 && !RecordLock(f->fd, F_WRLCK, offset, length)) {
    // A conflict may be reported as either errno value. The general translation would turn them
    // into a sharing or access error instead of a lock violation.
    return Fail(errno == EAGAIN || errno == EACCES ? ERROR_LOCK_VIOLATION : ErrorFromErrno(errno));
  }
  f->locks.emplace_back(offset, length);
  return TRUE;
}

BOOL UnlockFile(HANDLE h, DWORD offsetLow, DWORD offsetHigh, DWORD lengthLow, DWORD lengthHigh) {
  FileObject* f = LookUpFile(h);
  if (f == nullptr) return Fail(ERROR_INVALID_HANDLE);
  std::uint64_t offset = (static_cast<std::uint64_t>(offsetHigh) << 32) | offsetLow;
  std::uint64_t length = (static_cast<std::uint64_t>(lengthHigh) << 32) | lengthLow;
  // Offset and length must both match, so a lock on 0..99 can't be released in halves.
  auto it = std::find(f->locks.begin(), f->locks.end(), std::make_pair(offset, length));
  if (it == f->locks.end()) return Fail(ERROR_NOT_LOCKED);
  if (length != 0 && !RecordLock(f->fd, F_UNLCK, offset, length))
    return Fail(ErrorFromErrno(errno));
  // Removed after the kernel has let go, so a failed unlock keeps the range on record and can be
  // tried again.
  f->locks.erase(it);
  return TRUE;
}

BOOL CloseHandle(HANDLE h) {
  // Process handles share this call and get the first try. What is left must be a file handle, as
  // searches are closed by FindClose.
  if (sw::process::CloseProcessHandle(h)) return TRUE;
  {
    HandleTable& t = Handles();
    std::lock_guard<std::mutex> lock(t.mutex);
    // Erasing under the mutex decides who owns the object: of two closes on one handle, just one
    // gets past this line.
    if (t.files.erase(h) == 0) return Fail(ERROR_INVALID_HANDLE);
  }
  auto* f = static_cast<FileObject*>(h);
  int rc = ::close(f->fd);  // releases the share lock and the record locks with the descriptor
  // Saved before the delete, which may change errno. The handle is gone even when the close
  // reports an error.
  int e = errno;
  delete f;
  if (rc != 0) return Fail(ErrorFromErrno(e));
  return TRUE;
}

BOOL DeleteFileW(LPCWSTR fileName) {
  if (fileName == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  const std::string path = Utf16ToUtf8(fileName);
  struct stat st;
  // lstat doesn't follow links, so a link to a folder passes this test and unlink removes the link
  // itself.
  if (::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return Fail(ERROR_ACCESS_DENIED);
  if (::unlink(path.c_str()) != 0) return Fail(ErrorFromErrno(errno, path));
  return TRUE;
}

BOOL MoveFileExW(LPCWSTR existingName, LPCWSTR newName, DWORD flags) {
  if (existingName == nullptr || newName == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  const std::string from = Utf16ToUtf8(existingName), to = Utf16ToUtf8(newName);
  struct stat st;
  if (::lstat(from.c_str(), &st) != 0) return Fail(ErrorFromErrno(errno, from));
  // rename replaces an existing file without asking, so the refusals have to come before it. A
  // folder at the destination is refused even with the replace flag.
  if (::lstat(to.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return Fail(ERROR_ACCESS_DENIED);
    if ((flags & MOVEFILE_REPLACE_EXISTING) == 0) return Fail(ERROR_ALREADY_EXISTS);
  }
  // The source was found above, so the destination path is used to tell a missing folder from a
  // missing file. A move to another file system fails here, as rename doesn't copy.
  if (::rename(from.c_str(), to.c_str()) != 0) return Fail(ErrorFromErrno(errno, to));
  return TRUE;
}

DWORD GetTempPathW(DWORD bufferLength, LPWSTR buffer) {
  std::string dir = "/tmp";
  // A relative TMPDIR is ignored, since its meaning would change with the current folder. One that
  // isn't an existing folder falls back to /tmp as well.
  if (const char* env = std::getenv("TMPDIR"); env != nullptr && env[0] == '/') {
    struct stat st;
    if (::stat(env, &st) == 0 && S_ISDIR(st.st_mode)) dir = env;
  }
  if (dir.back() != '/') dir += '/';
  return CopyOut(Utf8ToUtf16(dir), bufferLength, buffer);
}

UINT GetTempFileNameW(LPCWSTR pathName, LPCWSTR prefix, UINT unique, LPWSTR tempFileName) {
  if (pathName == nullptr || tempFileName == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::u16string folder = pathName[0] != 0 ? std::u16string(pathName) : std::u16string(1, u'.');
  struct stat st;
  if (::stat(Utf16ToUtf8(folder.c_str()).c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    SetLastError(ERROR_DIRECTORY);
    return 0;
  }
  if (folder.back() != u'/') folder += u'/';
  // At most three units of the prefix are used, and a null prefix counts as empty.
  std::u16string stem = Wide(prefix).substr(0, 3);
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::u16string name = folder + stem;
    std::uint32_t number = unique;
    if (unique == 0) {
      name += Utf8ToUtf16(RandomName(12, &number));
    } else {
      static constexpr char16_t kHex[] = u"0123456789ABCDEF";
      // Writes the low 16 bits as four digits from the highest down, so 0x1F becomes "001F". The
      // full number is still what the call returns.
      for (int shift = 12; shift >= 0; shift -= 4) name += kHex[(unique >> shift) & 0xF];
    }
    name += u".tmp";
    // With this limit met, the CopyOut below has room for the name and its terminator.
    if (name.size() + 1 > MAX_PATH) {
      SetLastError(ERROR_FILENAME_EXCED_RANGE);
      return 0;
    }
    // A generated name is claimed by creating the file, and O_EXCL makes a name already taken fail
    // with EEXIST and draw a new one. With a caller's number no file is created or checked.
    if (unique == 0) {
      int fd = ::open(Utf16ToUtf8(name.c_str()).c_str(),
                      O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_WRONLY, 0600);
      if (fd < 0) {
        if (errno == EEXIST) continue;
        SetLastError(ErrorFromErrno(errno));
        return 0;
      }
      ::close(fd);
    }
    CopyOut(name, MAX_PATH, tempFileName);
    return number;
  }
  SetLastError(ERROR_FILE_EXISTS);
  return 0;
}

// Works on the text alone: links are not resolved and the path need not exist. "/a/./b/../c" keeps
// the parts a and c and gives "/a/c".
DWORD GetFullPathNameW(LPCWSTR fileName, DWORD bufferLength, LPWSTR buffer, LPWSTR* filePart) {
  if (filePart) *filePart = nullptr;
  if (fileName == nullptr || fileName[0] == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::u16string path = fileName;
  if (path[0] != u'/') {
    char cwd[4096];
    if (::getcwd(cwd, sizeof cwd) == nullptr) {
      SetLastError(ErrorFromErrno(errno));
      return 0;
    }
    path = Utf8ToUtf16(cwd) + u"/" + path;
  }
  // Splitting loses a final slash, so it is remembered here and put back at the end.
  const bool trailing = path.back() == u'/';
  std::vector<std::u16string> parts;
  std::size_t i = 0;
  while (i <= path.size()) {
    std::size_t j = path.find(u'/', i);
    if (j == std::u16string::npos) j = path.size();
    std::u16string part = path.substr(i, j - i);
    if (part == u"..") {
      // At the root there is nothing to remove, so "/.." stays "/".
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != u".") {
      parts.push_back(part);
    }
    i = j + 1;
  }
  std::u16string full;
  for (const auto& p : parts) full += u"/" + p;
  if (full.empty() || trailing) full += u"/";
  DWORD n = CopyOut(full, bufferLength, buffer);
  // The lengths are equal only if the text was copied, since a buffer that is too small gives one
  // more. A result ending in a slash has no file part, and the pointer stays null.
  if (n == full.size() && filePart && full.back() != u'/') {
    *filePart = buffer + full.find_last_of(u'/') + 1;
  }
  return n;
}

HANDLE FindFirstFileW(LPCWSTR pattern, WIN32_FIND_DATAW* data) {
  if (pattern == nullptr || data == nullptr || pattern[0] == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  std::u16string p = pattern;
  std::size_t slash = p.find_last_of(u'/');
  std::u16string folder = slash == std::u16string::npos ? u"."
                          : slash == 0                  ? u"/"
                                                        : p.substr(0, slash);
  // Wildcards work in the last component alone. A pattern ending in a slash leaves this empty,
  // which matches no entry and ends in ERROR_FILE_NOT_FOUND.
  std::u16string namePattern = slash == std::u16string::npos ? p : p.substr(slash + 1);
  const std::string folder8 = Utf16ToUtf8(folder.c_str());
  DIR* dir = ::opendir(folder8.c_str());
  if (dir == nullptr) {
    SetLastError(errno == ENOENT || errno == ENOTDIR ? ERROR_PATH_NOT_FOUND
                                                     : ErrorFromErrno(errno));
    return INVALID_HANDLE_VALUE;
  }
  auto search = std::make_unique<FindObject>();
  while (dirent* e = ::readdir(dir)) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    std::u16string name = Utf8ToUtf16(e->d_name);
    if (!Matches(namePattern.c_str(), name.c_str())) continue;
    struct stat st;
    // An entry that disappears between the listing and this call is skipped instead of failing the
    // search. Links are described as themselves, not as their targets.
    if (::lstat((folder8 + "/" + e->d_name).c_str(), &st) != 0) continue;
    search->matches.push_back(FindData(name, st));
  }
  ::closedir(dir);
  if (search->matches.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  *data = search->matches[0];
  // The first match has been handed out, so FindNextFileW continues with index 1.
  search->next = 1;
  // Ownership leaves the smart pointer here, and FindClose later deletes the object.
  FindObject* raw = search.release();
  HandleTable& t = Handles();
  std::lock_guard<std::mutex> lock(t.mutex);
  t.searches.insert(raw);
  return raw;
}

BOOL FindNextFileW(HANDLE h, WIN32_FIND_DATAW* data) {
  FindObject* s = nullptr;
  {
    HandleTable& t = Handles();
    std::lock_guard<std::mutex> lock(t.mutex);
    if (t.searches.count(h) == 0) return Fail(ERROR_INVALID_HANDLE);
    s = static_cast<FindObject*>(h);
  }
  if (data == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  // The position stays at the end, so further calls keep giving the same error until the search is
  // closed.
  if (s->next >= s->matches.size()) return Fail(ERROR_NO_MORE_FILES);
  *data = s->matches[s->next++];
  return TRUE;
}

BOOL FindClose(HANDLE h) {
  {
    HandleTable& t = Handles();
    std::lock_guard<std::mutex> lock(t.mutex);
    // The handle leaves the table before the object is deleted, so a second FindClose is refused
    // and doesn't free it twice.
    if (t.searches.erase(h) == 0) return Fail(ERROR_INVALID_HANDLE);
  }
  delete static_cast<FindObject*>(h);
  return TRUE;
}
