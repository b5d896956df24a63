// bin_stream.h — typed binary streams: the format of every binary record the module keeps.
//
// Format: little-endian values without alignment, padding or type tags, after a 4-byte header word
// AA AA vv 55 (0x5515AAAA as written: format version vv = 21). A stream whose first word w does not
// satisfy (w & 0xFF00FFFF) == 0x5500AAAA has no header: version 1, and reading restarts at that
// word. String records: int32 kind (0x80000001 as written; negative = UTF-16, otherwise 8-bit ANSI
// text), int32 n (units, NUL included), int32 -n, then the text; before version 10: uint32 n <=
// 64000 and n bytes of ANSI text. The empty string is written as the 14 bytes 01 00 00 80 01 00 00
// 00 FF FF FF FF 00 00.
//
// State (sticky): 0 good; 2 a transfer moved fewer bytes than asked or a seek failed; 4 the buffer
// could not be attached or a flush failed. Once not 0, reads and writes touch nothing and return
// E_FAIL (ReadByte stores 0 on an already failed stream and 0xFF when the read itself hits the
// end).
//
// Damaged input never crashes or allocates a huge block: a string record whose check does not
// cancel its count, whose count is negative, above the string limit, or larger than the bytes that
// remain, throws XQor(QOR_E_BADSTRINGRECORD). Record code checks its own counts with ReadCount,
// which answers QOR_E_INCONSISTENTRECORD for a count the remaining bytes cannot hold.
#pragma once
#include <array>
#include <cstdint>
#include <streambuf>

#include "foundation/qor_string.h"
#include "foundation/xqor.h"
#include "platform/com/unknown.h"

inline constexpr IID IID_IBinInStream = {
    0x6B1D2E42, 0x51A3, 0x4C27, {0x9E, 0x10, 0x3A, 0x7C, 0x52, 0x11, 0xD0, 0x01}};
inline constexpr IID IID_IBinOutStream = {
    0x6B1D2E43, 0x51A3, 0x4C27, {0x9E, 0x10, 0x3A, 0x7C, 0x52, 0x11, 0xD0, 0x01}};

// Typed input, in the host's slot order. Slots marked Unused return E_NOTIMPL.
struct IBinInStream : IUnknown {
  virtual HRESULT GetStatus() = 0;
  virtual HRESULT GetPosition(std::int32_t* position) = 0;
  virtual HRESULT Unused6() = 0;
  virtual HRESULT ReadByte(std::int8_t* value) = 0;
  virtual HRESULT ReadShort(std::int16_t* value) = 0;
  virtual HRESULT ReadLong(std::int32_t* value) = 0;
  virtual HRESULT ReadFloat(float* value) = 0;
  virtual HRESULT ReadDouble(double* value) = 0;
  virtual HRESULT ReadBytes(void* buffer, std::uint32_t count) = 0;
  virtual HRESULT Unused13() = 0;
  virtual HRESULT Unused14() = 0;
  virtual HRESULT Unused15() = 0;
  virtual HRESULT Unused16() = 0;
  virtual HRESULT Unused17() = 0;
  virtual HRESULT Unused18() = 0;
  // Hands out the string's representation with one reference for the caller.
  virtual HRESULT ReadString(IQorString** value) = 0;
  virtual HRESULT GetVersion(std::int32_t* version) = 0;
  virtual HRESULT ReadUShort(std::uint16_t* value) = 0;
  virtual HRESULT ReadULong(std::uint32_t* value) = 0;
  virtual HRESULT ReadInt64(std::int64_t* value) = 0;
  virtual HRESULT ReadUInt64(std::uint64_t* value) = 0;
};

// Typed output, in the host's slot order.
struct IBinOutStream : IUnknown {
  virtual HRESULT GetStatus() = 0;
  virtual HRESULT GetPosition(std::int32_t* position) = 0;
  virtual HRESULT Seek(std::uint32_t position) = 0;
  virtual HRESULT Unused7() = 0;
  virtual HRESULT WriteByte(std::int8_t value) = 0;
  virtual HRESULT WriteShort(std::int16_t value) = 0;
  virtual HRESULT WriteLong(std::int32_t value) = 0;
  virtual HRESULT WriteFloat(float value) = 0;
  virtual HRESULT WriteDouble(double value) = 0;
  virtual HRESULT WriteBytes(const void* data, std::uint32_t count) = 0;
  virtual HRESULT Unused14() = 0;
  virtual HRESULT Unused15() = 0;
  virtual HRESULT Unused16() = 0;
  virtual HRESULT Unused17() = 0;
  virtual HRESULT Unused18() = 0;
  virtual HRESULT Unused19() = 0;
  virtual HRESULT WriteString(IQorString* value) = 0;
  virtual HRESULT WriteInt64(std::int64_t value) = 0;
  // Pushes buffered bytes to the IStream: S_OK, or E_FAIL and state 4 when that fails.
  virtual HRESULT Flush() = 0;
  // Moves the write position to byte 0 (state 2 when that fails).
  virtual HRESULT Rewind() = 0;
};

namespace Qor {

inline constexpr std::uint32_t kBinStreamHeader = 0x5515AAAA;
inline constexpr std::int32_t kBinStreamVersion = 21;
// Longest string record accepted (units, NUL included) from version 10 on.
inline constexpr std::uint32_t kMaxStringRecordUnits = 0x01000000;

// The common part: a byte stream buffer and the sticky state.
class BinStream {
 public:
  enum State : std::int32_t { kGood = 0, kShort = 2, kBadBuffer = 4 };

  explicit BinStream(std::streambuf* buffer, bool ownsBuffer = false);
  virtual ~BinStream();
  BinStream(const BinStream&) = delete;
  BinStream& operator=(const BinStream&) = delete;

  std::int32_t State() const { return state_; }
  bool Good() const { return state_ == kGood; }
  void SetState(std::int32_t state) {
    if (state_ == kGood) state_ = state;
  }
  std::streambuf* Buffer() const { return buffer_; }

 protected:
  std::streambuf* buffer_;
  std::int32_t state_ = kGood;
  bool ownsBuffer_;
};

class BinIStream : public BinStream, public IBinInStream {
 public:
  // Reads the header from the buffer's current position unless readHeader is false (then the
  // version is `version`).
  explicit BinIStream(std::streambuf* buffer, bool ownsBuffer = false, bool readHeader = true,
                      std::int32_t version = kBinStreamVersion);
  ~BinIStream() override;

  // Not reference counted: QueryInterface E_NOTIMPL, AddRef/Release 1.
  HRESULT QueryInterface(REFIID, void**) override { return E_NOTIMPL; }
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }

  HRESULT GetStatus() override { return Good() ? S_OK : E_FAIL; }
  HRESULT GetPosition(std::int32_t* position) override;
  HRESULT Unused6() override { return E_NOTIMPL; }
  HRESULT ReadByte(std::int8_t* value) override;
  HRESULT ReadShort(std::int16_t* value) override { return ReadValue(value); }
  HRESULT ReadLong(std::int32_t* value) override { return ReadValue(value); }
  HRESULT ReadFloat(float* value) override { return ReadValue(value); }
  HRESULT ReadDouble(double* value) override { return ReadValue(value); }
  HRESULT ReadBytes(void* buffer, std::uint32_t count) override;
  HRESULT Unused13() override { return E_NOTIMPL; }
  HRESULT Unused14() override { return E_NOTIMPL; }
  HRESULT Unused15() override { return E_NOTIMPL; }
  HRESULT Unused16() override { return E_NOTIMPL; }
  HRESULT Unused17() override { return E_NOTIMPL; }
  HRESULT Unused18() override { return E_NOTIMPL; }
  // Throws XQor(QOR_E_BADSTRINGRECORD) for a damaged record; *value gets "" on a failed stream.
  HRESULT ReadString(IQorString** value) override;
  HRESULT GetVersion(std::int32_t* version) override;
  HRESULT ReadUShort(std::uint16_t* value) override { return ReadValue(value); }
  HRESULT ReadULong(std::uint32_t* value) override { return ReadValue(value); }
  HRESULT ReadInt64(std::int64_t* value) override { return ReadValue(value); }
  HRESULT ReadUInt64(std::uint64_t* value) override { return ReadValue(value); }

  std::int32_t Version() const { return version_; }
  // Reads one string record into `target` (throws as ReadString).
  void ReadBinString(String& target);
  // Bytes between the read position and the end, or -1 when the buffer cannot tell.
  std::int64_t BytesRemaining();
  // Reads a uint32 count of elements of `elementBytes` each and checks that the remaining bytes can
  // hold them: S_OK; E_FAIL on a failed stream; QOR_E_INCONSISTENTRECORD (and state 2) when not.
  HRESULT ReadCount(std::uint32_t* count, std::uint32_t elementBytes);
  // For record readers: QOR_E_NEWERVERSION when the stream's version is above `newestKnown`, else
  // S_OK.
  HRESULT CheckVersion(std::int32_t newestKnown) const {
    return version_ > newestKnown ? QOR_E_NEWERVERSION : S_OK;
  }
  // For record readers, at the end of a record: S_OK while the stream is good, else
  // QOR_E_INCONSISTENTRECORD (a short or damaged record).
  HRESULT RecordResult() const { return Good() ? S_OK : QOR_E_INCONSISTENTRECORD; }

  // Chainable forms for record code; the sticky state tells the outcome.
  BinIStream& operator>>(std::int8_t& v) {
    ReadByte(&v);
    return *this;
  }
  BinIStream& operator>>(std::uint8_t& v) {
    ReadValue(&v);
    return *this;
  }
  BinIStream& operator>>(std::int16_t& v) {
    ReadValue(&v);
    return *this;
  }
  BinIStream& operator>>(std::uint16_t& v) {
    ReadValue(&v);
    return *this;
  }
  BinIStream& operator>>(std::int32_t& v) {
    ReadValue(&v);
    return *this;
  }
  BinIStream& operator>>(std::uint32_t& v) {
    ReadValue(&v);
    return *this;
  }
  BinIStream& operator>>(std::int64_t& v) {
    ReadValue(&v);
    return *this;
  }
  BinIStream& operator>>(std::uint64_t& v) {
    ReadValue(&v);
    return *this;
  }
  BinIStream& operator>>(float& v) {
    ReadValue(&v);
    return *this;
  }
  BinIStream& operator>>(double& v) {
    ReadValue(&v);
    return *this;
  }
  BinIStream& operator>>(bool& v);
  BinIStream& operator>>(String& v) {
    ReadBinString(v);
    return *this;
  }

 protected:
  void ReadStreamHeader();
  // Reads exactly n bytes or sets state 2; false when the state is not good afterwards.
  bool ReadRaw(void* data, std::size_t n);
  template <typename T>
  HRESULT ReadValue(T* value) {
    if (!Good()) return E_FAIL;
    T v;
    if (!ReadRaw(&v, sizeof v)) return E_FAIL;
    *value = v;
    return S_OK;
  }

  std::int32_t version_ = 1;
};

class BinOStream : public BinStream, public IBinOutStream {
 public:
  explicit BinOStream(std::streambuf* buffer, bool ownsBuffer = false);
  ~BinOStream() override;

  HRESULT QueryInterface(REFIID, void**) override { return E_NOTIMPL; }
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }

  HRESULT GetStatus() override { return Good() ? S_OK : E_FAIL; }
  HRESULT GetPosition(std::int32_t* position) override;
  HRESULT Seek(std::uint32_t position) override;
  HRESULT Unused7() override { return E_NOTIMPL; }
  HRESULT WriteByte(std::int8_t value) override { return WriteValue(value); }
  HRESULT WriteShort(std::int16_t value) override { return WriteValue(value); }
  HRESULT WriteLong(std::int32_t value) override { return WriteValue(value); }
  HRESULT WriteFloat(float value) override { return WriteValue(value); }
  HRESULT WriteDouble(double value) override { return WriteValue(value); }
  HRESULT WriteBytes(const void* data, std::uint32_t count) override;
  HRESULT Unused14() override { return E_NOTIMPL; }
  HRESULT Unused15() override { return E_NOTIMPL; }
  HRESULT Unused16() override { return E_NOTIMPL; }
  HRESULT Unused17() override { return E_NOTIMPL; }
  HRESULT Unused18() override { return E_NOTIMPL; }
  HRESULT Unused19() override { return E_NOTIMPL; }
  HRESULT WriteString(IQorString* value) override;
  HRESULT WriteInt64(std::int64_t value) override { return WriteValue(value); }
  HRESULT Flush() override;
  HRESULT Rewind() override;

  void WriteHeader();
  void WriteBinString(const String& s);

  BinOStream& operator<<(std::int8_t v) {
    WriteValue(v);
    return *this;
  }
  BinOStream& operator<<(std::uint8_t v) {
    WriteValue(v);
    return *this;
  }
  BinOStream& operator<<(std::int16_t v) {
    WriteValue(v);
    return *this;
  }
  BinOStream& operator<<(std::uint16_t v) {
    WriteValue(v);
    return *this;
  }
  BinOStream& operator<<(std::int32_t v) {
    WriteValue(v);
    return *this;
  }
  BinOStream& operator<<(std::uint32_t v) {
    WriteValue(v);
    return *this;
  }
  BinOStream& operator<<(std::int64_t v) {
    WriteValue(v);
    return *this;
  }
  BinOStream& operator<<(std::uint64_t v) {
    WriteValue(v);
    return *this;
  }
  BinOStream& operator<<(float v) {
    WriteValue(v);
    return *this;
  }
  BinOStream& operator<<(double v) {
    WriteValue(v);
    return *this;
  }
  BinOStream& operator<<(bool v) {
    WriteValue(static_cast<std::uint8_t>(v ? 1 : 0));
    return *this;
  }
  BinOStream& operator<<(const String& v) {
    WriteBinString(v);
    return *this;
  }

 protected:
  bool WriteRaw(const void* data, std::size_t n);
  template <typename T>
  HRESULT WriteValue(T value) {
    if (!Good()) return E_FAIL;
    return WriteRaw(&value, sizeof value) ? S_OK : E_FAIL;
  }
};

// A byte stream buffer over a COM IStream through a 1024-byte buffer (4 bytes of put-back room).
class StorageStreamBuf : public std::streambuf {
 public:
  StorageStreamBuf();
  ~StorageStreamBuf() override;
  StorageStreamBuf(const StorageStreamBuf&) = delete;
  StorageStreamBuf& operator=(const StorageStreamBuf&) = delete;

  // Refused (false) when already attached or when IStream::Stat fails. Takes one reference and
  // starts at the IStream's current position.
  bool AttachStorageStream(IStream* stream);
  // Flushes pending output, releases the IStream and detaches; false when the flush failed.
  bool Close();
  bool IsAttached() const { return attached_ != 0; }
  IStream* Stream() const { return stream_; }
  // Bytes from the read position to the end of the IStream, or -1.
  std::int64_t BytesRemaining();

 protected:
  int_type underflow() override;
  int_type overflow(int_type c) override;
  int sync() override;
  pos_type seekoff(off_type off, std::ios_base::seekdir dir,
                   std::ios_base::openmode which) override;
  pos_type seekpos(pos_type pos, std::ios_base::openmode which) override;

  std::int64_t position_ = 0;  // the IStream's position as last read, written or sought
  std::int32_t writtenMark_ = 0;
  IStream* stream_ = nullptr;
  std::int32_t access_ = 0;  // bit 0 read, bit 1 write
  std::int16_t attached_ = 0;
  std::array<char, 4 + 1024> area_{};
};

class StorageInStreamBuf : public StorageStreamBuf {};
class StorageOutStreamBuf : public StorageStreamBuf {};

namespace detail {
struct StorageInHolder {
  StorageInStreamBuf storageBuffer_;
};
struct StorageOutHolder {
  StorageOutStreamBuf storageBuffer_;
};
}  // namespace detail

// Typed reading from an IStream's current position; lives as long as the load routine.
class StorageBinIStreamLite : private detail::StorageInHolder, public BinIStream {
 public:
  explicit StorageBinIStreamLite(IStream* stream);
  ~StorageBinIStreamLite() override;
};

// Typed writing at an IStream's current position (the header word first); pending bytes are
// written when it is destroyed.
class StorageBinOStreamLite : private detail::StorageOutHolder, public BinOStream {
 public:
  explicit StorageBinOStreamLite(IStream* stream);
  ~StorageBinOStreamLite() override;
  // Moves to byte 0 and empties the IStream, so that the stream can be written anew.
  HRESULT Rewind() override;
};

}  // namespace Qor
