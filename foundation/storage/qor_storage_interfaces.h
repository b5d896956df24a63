// qor_storage_interfaces.h — the private interfaces of the compound scratch file's objects.
// They let the file's objects reach the byte array below them; with file lock bytes there is no
// direct view of the file's bytes.
#pragma once
#include "platform/com/storage.h"

namespace Qor {

inline constexpr IID IID_IQorLockBytes = {
    0x5B0E3C41, 0x7A2D, 0x4C19, {0x9E, 0x61, 0x2F, 0x84, 0xD0, 0x13, 0xA7, 0x01}};
inline constexpr IID IID_IQorStorage = {
    0x5B0E3C42, 0x7A2D, 0x4C19, {0x9E, 0x61, 0x2F, 0x84, 0xD0, 0x13, 0xA7, 0x01}};
inline constexpr IID IID_IQorStream = {
    0x5B0E3C43, 0x7A2D, 0x4C19, {0x9E, 0x61, 0x2F, 0x84, 0xD0, 0x13, 0xA7, 0x01}};

// Implemented by the byte array under a compound file.
struct IQorLockBytes : IUnknown {
  // A pointer to the bytes [offset, offset + length) when the byte array keeps them in memory,
  // else null (the file lock bytes answer null).
  virtual const void* DirectView(ULONGLONG offset, ULONG length) = 0;
  // Sets *value to a private value of the byte array (0 for the file lock bytes); S_OK.
  virtual HRESULT PrivateQuery(DWORD_PTR* value, DWORD_PTR arg1, DWORD_PTR arg2) = 0;
  // A private notification; the file lock bytes answer 0.
  virtual LRESULT PrivateNotify(DWORD_PTR code, DWORD_PTR arg) = 0;
};

// Implemented by the storages of a compound file.
struct IQorStorage : IUnknown {
  // Forwards to the byte array's PrivateQuery (S_FALSE with *value 0 when it has none).
  virtual HRESULT PrivateQuery(DWORD_PTR* value, DWORD_PTR arg1, DWORD_PTR arg2) = 0;
  // The byte array with a new reference (S_OK), or null and S_FALSE when the file is closed.
  virtual HRESULT GetLockBytes(ILockBytes** bytes) = 0;
  // Forwarded to the byte array for the root storage; 0 for a child.
  virtual LRESULT PrivateNotify(DWORD_PTR code, DWORD_PTR arg) = 0;
};

// Implemented by the streams of a compound file.
struct IQorStream : IUnknown {
  // S_OK with a pointer to the stream's bytes when the byte array offers a direct view, else
  // S_FALSE with null.
  virtual HRESULT GetDirectView(ULONGLONG offset, ULONG length, const void** view) = 0;
  virtual HRESULT PrivateQuery(DWORD_PTR* value, DWORD_PTR arg1, DWORD_PTR arg2) = 0;
  virtual HRESULT GetLockBytes(ILockBytes** bytes) = 0;
};

}  // namespace Qor
