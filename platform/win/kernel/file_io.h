// file_io.h — the platform's file calls, over POSIX descriptors.
//
// Paths are UTF-16 and are converted to UTF-8 for the system; '/' is the only separator (a
// backslash is an ordinary character of a Linux file name). Every call that fails returns its
// failure value (FALSE, 0 or INVALID_HANDLE_VALUE) and sets the thread's last error
// (last_error.h) to the Win32 error number that describes the cause; a call that succeeds leaves
// the last error alone unless noted.
//
// Share modes: a share mode of 0 opens the file exclusively (an advisory whole-file lock that
// other exclusive or shared opens through CreateFileW respect: they fail with
// ERROR_SHARING_VIOLATION). FILE_FLAG_DELETE_ON_CLOSE removes the name from its folder as soon
// as the file is open, so that the data disappears with the last descriptor even when the process
// ends without closing it; such a file is created without following a symbolic link and readable
// only by its owner.
#pragma once
#include "platform/base/winerror.h"

inline const HANDLE INVALID_HANDLE_VALUE = reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(-1));

inline constexpr DWORD MAX_PATH = 260;

// Access rights.
inline constexpr DWORD GENERIC_READ = 0x80000000u;
inline constexpr DWORD GENERIC_WRITE = 0x40000000u;
// Share modes.
inline constexpr DWORD FILE_SHARE_READ = 0x1;
inline constexpr DWORD FILE_SHARE_WRITE = 0x2;
inline constexpr DWORD FILE_SHARE_DELETE = 0x4;
// Creation dispositions.
inline constexpr DWORD CREATE_NEW = 1;
inline constexpr DWORD CREATE_ALWAYS = 2;
inline constexpr DWORD OPEN_EXISTING = 3;
inline constexpr DWORD OPEN_ALWAYS = 4;
inline constexpr DWORD TRUNCATE_EXISTING = 5;
// Attributes and flags.
inline constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x1;
inline constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10;
inline constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;
inline constexpr DWORD FILE_ATTRIBUTE_TEMPORARY = 0x100;
inline constexpr DWORD FILE_FLAG_DELETE_ON_CLOSE = 0x04000000u;
inline constexpr DWORD FILE_FLAG_WRITE_THROUGH = 0x80000000u;
// Seek origins.
inline constexpr DWORD FILE_BEGIN = 0;
inline constexpr DWORD FILE_CURRENT = 1;
inline constexpr DWORD FILE_END = 2;

// Win32 error numbers of the file calls that winerror.h does not carry.
inline constexpr DWORD ERROR_TOO_MANY_OPEN_FILES = 4;
inline constexpr DWORD ERROR_NO_MORE_FILES = 18;
inline constexpr DWORD ERROR_GEN_FAILURE = 31;
inline constexpr DWORD ERROR_SHARING_VIOLATION = 32;
inline constexpr DWORD ERROR_LOCK_VIOLATION = 33;
inline constexpr DWORD ERROR_DISK_FULL = 112;
inline constexpr DWORD ERROR_NEGATIVE_SEEK = 131;
inline constexpr DWORD ERROR_NOT_LOCKED = 158;
inline constexpr DWORD ERROR_FILENAME_EXCED_RANGE = 206;
inline constexpr DWORD ERROR_DIRECTORY = 267;

struct SECURITY_ATTRIBUTES;
struct OVERLAPPED;

struct WIN32_FIND_DATAW {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
  DWORD dwReserved0;
  DWORD dwReserved1;
  WCHAR cFileName[MAX_PATH];
  WCHAR cAlternateFileName[14];
};

// Opens or creates a file. access: GENERIC_READ and/or GENERIC_WRITE; share: 0 for exclusive
// use, else any FILE_SHARE_* combination (shared opens coexist); disposition: CREATE_NEW ..
// TRUNCATE_EXISTING; flags: FILE_ATTRIBUTE_* and FILE_FLAG_DELETE_ON_CLOSE (others ignored).
// A file is truncated only after its share check passed. Returns INVALID_HANDLE_VALUE on failure
// (ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND when the folder is missing, ERROR_FILE_EXISTS,
// ERROR_ACCESS_DENIED, ERROR_SHARING_VIOLATION, ...). On success with CREATE_ALWAYS or
// OPEN_ALWAYS over an existing file the last error is ERROR_ALREADY_EXISTS, else 0.
HANDLE CreateFileW(LPCWSTR fileName, DWORD access, DWORD share, SECURITY_ATTRIBUTES* security,
                   DWORD disposition, DWORD flagsAndAttributes, HANDLE templateFile);

// Reads up to toRead bytes at the file pointer and advances it; *read (when given) receives the
// count, 0 at the end of the file (still TRUE). overlapped must be null.
BOOL ReadFile(HANDLE file, void* buffer, DWORD toRead, DWORD* read, OVERLAPPED* overlapped);
// Writes at the file pointer and advances it; *written receives the bytes written, also when the
// call fails part-way (a full disk gives ERROR_DISK_FULL).
BOOL WriteFile(HANDLE file, const void* buffer, DWORD toWrite, DWORD* written,
               OVERLAPPED* overlapped);
// Moves the file pointer by distance bytes from FILE_BEGIN, FILE_CURRENT or FILE_END; a target
// below 0 fails with ERROR_NEGATIVE_SEEK. *newPosition (when given) receives the new position.
BOOL SetFilePointerEx(HANDLE file, LARGE_INTEGER distance, LARGE_INTEGER* newPosition,
                      DWORD method);
// Sets the file's size to the current file pointer (extending with zero bytes or cutting).
BOOL SetEndOfFile(HANDLE file);
// Writes the file's data to the storage device.
BOOL FlushFileBuffers(HANDLE file);
BOOL GetFileSizeEx(HANDLE file, LARGE_INTEGER* size);
// Times as FILETIME (100 ns units since 1601-01-01 UTC); the creation time is the time of the
// last status change, the nearest the system keeps. Any pointer may be null.
BOOL GetFileTime(HANDLE file, FILETIME* creation, FILETIME* lastAccess, FILETIME* lastWrite);
// Exclusive byte-range locks (not waiting). Locking a range that overlaps one held by any handle
// fails with ERROR_LOCK_VIOLATION; UnlockFile needs the exact range of an earlier LockFile on the
// same handle, else ERROR_NOT_LOCKED.
BOOL LockFile(HANDLE file, DWORD offsetLow, DWORD offsetHigh, DWORD lengthLow, DWORD lengthHigh);
BOOL UnlockFile(HANDLE file, DWORD offsetLow, DWORD offsetHigh, DWORD lengthLow, DWORD lengthHigh);
// Closes a handle from CreateFileW. An unknown handle gives ERROR_INVALID_HANDLE.
BOOL CloseHandle(HANDLE handle);
BOOL DeleteFileW(LPCWSTR fileName);
inline constexpr DWORD MOVEFILE_REPLACE_EXISTING = 0x1;
// Renames a file in one step (within one file system). An existing target is replaced only with
// MOVEFILE_REPLACE_EXISTING (else ERROR_ALREADY_EXISTS); a folder is never replaced.
BOOL MoveFileExW(LPCWSTR existingName, LPCWSTR newName, DWORD flags);

// The folder for temporary files: $TMPDIR when it names an existing folder, else "/tmp", always
// ending with '/'. Returns the length without the terminator, or when bufferLength is too small
// the length the buffer needs including it (nothing is copied).
DWORD GetTempPathW(DWORD bufferLength, LPWSTR buffer);
// Builds "<path>/<up to 3 units of prefix><name part>.tmp" into tempFileName (MAX_PATH units).
// unique 0: the name part is 12 random letters and digits and the file is created (exclusively,
// owner-only, not through a symbolic link), so the name is reserved and unpredictable; the
// result is a non-zero number taken from the random part. unique != 0: the name part is the
// upper-case hex of unique's low 16 bits, nothing is created and unique is returned. Returns 0 on
// failure (ERROR_DIRECTORY when the folder does not exist, ERROR_FILENAME_EXCED_RANGE when the
// name would not fit).
UINT GetTempFileNameW(LPCWSTR pathName, LPCWSTR prefix, UINT unique, LPWSTR tempFileName);
// Makes fileName absolute against the current folder and removes "." and ".." components and
// repeated separators (lexically). Returns the length without terminator when it fits in
// bufferLength units, else the length needed including the terminator; 0 on failure. *filePart
// (when given) points at the last component inside buffer, or is null when the path ends with a
// separator.
DWORD GetFullPathNameW(LPCWSTR fileName, DWORD bufferLength, LPWSTR buffer, LPWSTR* filePart);

// Finds the entries of a folder whose names match the last component of pattern ('*' and '?'
// wildcards, matched case-sensitively as the file system names them; "." and ".." are skipped).
// Returns a search handle for FindNextFileW and FindClose, or INVALID_HANDLE_VALUE with
// ERROR_FILE_NOT_FOUND (no match) or ERROR_PATH_NOT_FOUND (no such folder).
HANDLE FindFirstFileW(LPCWSTR pattern, WIN32_FIND_DATAW* data);
// The next match; FALSE with ERROR_NO_MORE_FILES after the last.
BOOL FindNextFileW(HANDLE search, WIN32_FIND_DATAW* data);
BOOL FindClose(HANDLE search);
