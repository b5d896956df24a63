// bin_stream.cpp — typed binary reading and writing, string records, and the IStream buffer.
#include "foundation/bin_stream.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "foundation/xqor.h"

namespace Qor {

// ---- BinStream ----------------------------------------------------------------------------------

BinStream::BinStream(std::streambuf* buffer, bool ownsBuffer)
    : buffer_(buffer), ownsBuffer_(ownsBuffer) {
  // With the state set from the start, the Good() checks in the read and write methods return
  // before buffer_ is dereferenced.
  if (buffer_ == nullptr) state_ = kBadBuffer;
}

BinStream::~BinStream() {
  if (ownsBuffer_) delete buffer_;
}

// ---- BinIStream ---------------------------------------------------------------------------------

BinIStream::BinIStream(std::streambuf* buffer, bool ownsBuffer, bool readHeader,
                       std::int32_t version)
    : BinStream(buffer, ownsBuffer), version_(version) {
  if (readHeader) ReadStreamHeader();
}

BinIStream::~BinIStream() = default;

void BinIStream::ReadStreamHeader() {
  if (!Good()) {
    version_ = 0;
    return;
  }
  std::uint32_t w = 0;
  // With fewer than 4 bytes left ReadRaw has already set kShort, so the stream counts as version 1
  // but is no longer readable.
  if (!ReadRaw(&w, 4)) {
    version_ = 1;
    return;
  }
  // The mask leaves out bits 16 to 23, which carry the version: 0x550AAAAA passes the test and
  // gives 0x0A = 10.
  if ((w & 0xFF00FFFFu) == 0x5500AAAAu) {
    version_ = static_cast<std::int32_t>((w >> 16) & 0xFF);
  } else {
    version_ = 1;
    // The word just read belongs to the data of a headerless stream, so the position goes back
    // over it. A buffer that cannot seek would lose those 4 bytes, hence the failed state.
    if (buffer_->pubseekoff(-4, std::ios_base::cur, std::ios_base::in) == std::streampos(-1))
      SetState(kShort);
  }
}

// On a short read, data may already hold the bytes that did arrive. ReadValue and ReadBytes
// therefore read into a local and copy after success. A request for 0 bytes succeeds even at the
// end of the stream.
bool BinIStream::ReadRaw(void* data, std::size_t n) {
  if (!Good()) return false;
  if (n == 0) return true;
  const std::streamsize got =
      buffer_->sgetn(static_cast<char*>(data), static_cast<std::streamsize>(n));
  if (got != static_cast<std::streamsize>(n)) {
    SetState(kShort);
    return false;
  }
  return true;
}

HRESULT BinIStream::GetPosition(std::int32_t* position) {
  if (position == nullptr) return E_POINTER;
  if (!Good()) {
    *position = -1;
    return E_FAIL;
  }
  // Moving by 0 from the current position is a query: it reports the position and moves nothing. A
  // negative answer means the buffer cannot tell.
  const std::streamoff p = buffer_->pubseekoff(0, std::ios_base::cur, std::ios_base::in);
  if (p < 0) {
    SetState(kShort);
    *position = -1;
    return E_FAIL;
  }
  *position = static_cast<std::int32_t>(p);
  return S_OK;
}

HRESULT BinIStream::ReadByte(std::int8_t* value) {
  // Unlike ReadValue, which leaves its target alone on failure, this method stores something on
  // each path, so a variable read with >> is overwritten even when the read fails.
  if (!Good()) {
    *value = 0;
    return E_FAIL;
  }
  std::int8_t v;
  if (!ReadRaw(&v, 1)) {
    *value = static_cast<std::int8_t>(0xFF);
    return E_FAIL;
  }
  *value = v;
  return S_OK;
}

HRESULT BinIStream::ReadBytes(void* buffer, std::uint32_t count) {
  if (!Good()) return E_FAIL;
  if (count == 0) return S_OK;
  // Read into a scratch block first so that a short read leaves the caller's buffer unchanged.
  const std::int64_t remaining = BytesRemaining();
  // Checked before the scratch block is allocated, so a damaged count of several gigabytes fails
  // here instead of requesting that much memory. A remaining of -1 means unknown and skips the
  // check.
  if (remaining >= 0 && count > remaining) {
    SetState(kShort);
    return E_FAIL;
  }
  std::string scratch(count, '\0');
  if (!ReadRaw(scratch.data(), count)) return E_FAIL;
  std::memcpy(buffer, scratch.data(), count);
  return S_OK;
}

HRESULT BinIStream::GetVersion(std::int32_t* version) {
  if (version == nullptr) return E_POINTER;
  *version = version_;
  return S_OK;
}

BinIStream& BinIStream::operator>>(bool& v) {
  std::uint8_t b = 0;
  // Any nonzero byte reads as true; after a failed read v keeps its former value.
  if (SUCCEEDED(ReadValue(&b))) v = b != 0;
  return *this;
}

std::int64_t BinIStream::BytesRemaining() {
  // Asked directly because seeking to the end and back, as below, would make StorageStreamBuf drop
  // its read window and load it again.
  if (auto* storage = dynamic_cast<StorageStreamBuf*>(buffer_)) return storage->BytesRemaining();
  const std::streamoff here = buffer_->pubseekoff(0, std::ios_base::cur, std::ios_base::in);
  if (here < 0) return -1;
  const std::streamoff end = buffer_->pubseekoff(0, std::ios_base::end, std::ios_base::in);
  // Restores the read position that the measuring seek moved. If the seek to the end failed, end
  // is -1, which is below here, and the result is -1.
  buffer_->pubseekpos(here, std::ios_base::in);
  return end < here ? -1 : end - here;
}

HRESULT BinIStream::ReadCount(std::uint32_t* count, std::uint32_t elementBytes) {
  std::uint32_t n = 0;
  if (FAILED(ReadValue(&n))) return E_FAIL;
  const std::int64_t remaining = BytesRemaining();
  // The product is formed in 64 bits: 0x40000000 elements of 8 bytes would wrap to 0 in 32 bits
  // and pass. *count is stored after the check, so a refused count never reaches the caller.
  if (remaining >= 0 &&
      static_cast<std::uint64_t>(n) * elementBytes > static_cast<std::uint64_t>(remaining)) {
    SetState(kShort);
    return QOR_E_INCONSISTENTRECORD;
  }
  *count = n;
  return S_OK;
}

namespace {

// Empties a string, keeping an unshared representation's capacity.
void EmptyKeepingCapacity(String& s) {
  auto* rep = s.GetRep();
  if (rep->refs_ == 1) {
    s.GetBuffer(0);
  } else {
    s.ResetCapacity(rep->capacity_);
  }
}

}  // namespace

// Reads the record head in the layout for version_, validates the unit count, then reads the text
// as UTF-16 or 8-bit characters. Contradictory heads throw, while a stream that ends or has
// already failed leaves target empty and reports through the sticky state.
void BinIStream::ReadBinString(String& target) {
  std::int32_t kind = 0;
  std::int64_t n = 0;
  if (version_ >= 10) {
    std::int32_t count = 0, check = 0;
    if (Good()) ReadRaw(&kind, 4);
    if (Good()) ReadRaw(&count, 4);
    if (Good()) ReadRaw(&check, 4);
    // Zeros satisfy the check that follows, so a stream ending inside the head leads to the empty
    // string below and not to an exception.
    if (!Good()) kind = count = check = 0;  // bytes the stream no longer holds count as 0
    // Added in 64 bits, since a count and check of 0x80000000 each would cancel to 0 in 32 bits.
    if (std::int64_t{count} + check != 0 || count < 0) throw XQor(QOR_E_BADSTRINGRECORD);
    n = count;
  } else {
    std::uint32_t count = 0;
    if (Good()) ReadRaw(&count, 4);
    if (!Good()) count = 0;
    // kind stays 0 in this older layout, so the text is later read as 8-bit characters.
    if (count > 64000) throw XQor(QOR_E_BADSTRINGRECORD);
    n = count;
  }
  if (!Good()) {
    EmptyKeepingCapacity(target);
    return;
  }
  const std::int64_t bytes = kind < 0 ? 2 * n : n;
  const std::int64_t remaining = BytesRemaining();
  // Both limits apply before GetBuffer or bytesRead allocates, so a damaged count cannot request a
  // huge block. When remaining is unknown (-1), the unit limit alone applies.
  if (static_cast<std::uint64_t>(n) >= kMaxStringRecordUnits ||
      (remaining >= 0 && bytes > remaining))
    throw XQor(QOR_E_BADSTRINGRECORD);

  if (kind < 0) {
    const auto units = static_cast<std::uint32_t>(n);
    char16_t* text = target.GetBuffer(units);
    if (units != 0 && !ReadRaw(text, 2 * std::size_t{units})) {
      EmptyKeepingCapacity(target);
      return;
    }
    auto* rep = target.GetRep();
    // length_ counts the terminator. Three units 'a', 'b', NUL give 3; two units 'a', 'b' get a
    // NUL appended and also give 3. Testing units == 0 first keeps units - 1 from wrapping.
    if (units == 0 || text[units - 1] != 0) {
      text[units] = 0;
      rep->length_ = units + 1;
    } else {
      rep->length_ = units;
    }
  } else {
    // The extra zero byte terminates text stored without a NUL. Because c_str() is passed on, the
    // converted string ends at the first NUL in the record.
    std::string bytesRead(static_cast<std::size_t>(n) + 1, '\0');
    if (n != 0 && !ReadRaw(bytesRead.data(), static_cast<std::size_t>(n))) {
      EmptyKeepingCapacity(target);
      return;
    }
    target = String::ToWide(bytesRead.c_str(), 1);
  }
}

HRESULT BinIStream::ReadString(IQorString** value) {
  if (value == nullptr) return E_POINTER;
  String s;
  // If this throws, *value is not assigned; on a merely failed stream the caller still receives a
  // string it must release.
  if (Good()) ReadBinString(s);
  *value = s.AddRefInterface();
  return Good() ? S_OK : E_FAIL;
}

// ---- BinOStream ---------------------------------------------------------------------------------

BinOStream::BinOStream(std::streambuf* buffer, bool ownsBuffer) : BinStream(buffer, ownsBuffer) {}

BinOStream::~BinOStream() = default;

// Success means that the buffer took the bytes, not that they reached the underlying stream. A
// later write or Flush() may be the one to report a failure.
bool BinOStream::WriteRaw(const void* data, std::size_t n) {
  if (!Good()) return false;
  if (n == 0) return true;
  const std::streamsize put =
      buffer_->sputn(static_cast<const char*>(data), static_cast<std::streamsize>(n));
  if (put != static_cast<std::streamsize>(n)) {
    SetState(kShort);
    return false;
  }
  return true;
}

void BinOStream::WriteHeader() {
  const std::uint32_t header = kBinStreamHeader;
  WriteRaw(&header, 4);
}

HRESULT BinOStream::GetPosition(std::int32_t* position) {
  if (position == nullptr) return E_POINTER;
  if (!Good()) {
    *position = -1;
    return E_FAIL;
  }
  const std::streamoff p = buffer_->pubseekoff(0, std::ios_base::cur, std::ios_base::out);
  if (p < 0) {
    SetState(kShort);
    *position = -1;
    return E_FAIL;
  }
  *position = static_cast<std::int32_t>(p);
  return S_OK;
}

HRESULT BinOStream::Seek(std::uint32_t position) {
  if (!Good()) return E_FAIL;
  if (buffer_->pubseekpos(position, std::ios_base::out) == std::streampos(-1)) {
    SetState(kShort);
    return E_FAIL;
  }
  return S_OK;
}

HRESULT BinOStream::WriteBytes(const void* data, std::uint32_t count) {
  if (!Good()) return E_FAIL;
  return WriteRaw(data, count) ? S_OK : E_FAIL;
}

void BinOStream::WriteBinString(const String& s) {
  const std::int32_t kind = static_cast<std::int32_t>(0x80000001u);
  // n includes the terminator: a Length() of 2 gives n 3, check -3 and 12 + 6 = 18 bytes. The
  // writes need no checks in between, since WriteRaw does nothing once one has failed.
  const std::int32_t n = static_cast<std::int32_t>(s.Length() + 1);
  const std::int32_t check = -n;
  WriteRaw(&kind, 4);
  WriteRaw(&n, 4);
  WriteRaw(&check, 4);
  WriteRaw(s.c_str(), 2 * static_cast<std::size_t>(n));
}

HRESULT BinOStream::WriteString(IQorString* value) {
  if (!Good()) return E_FAIL;
  WriteBinString(String::StringFromInterface(value));
  return Good() ? S_OK : E_FAIL;
}

HRESULT BinOStream::Flush() {
  if (!Good()) return E_FAIL;
  if (buffer_->pubsync() != 0) {
    SetState(kBadBuffer);
    return E_FAIL;
  }
  return S_OK;
}

HRESULT BinOStream::Rewind() {
  if (!Good()) return E_FAIL;
  if (buffer_->pubseekpos(0, std::ios_base::out) == std::streampos(-1)) {
    SetState(kShort);
    return E_FAIL;
  }
  return S_OK;
}

// ---- StorageStreamBuf ---------------------------------------------------------------------------

namespace {
constexpr std::ptrdiff_t kPutBack = 4;
// Read and write windows both start at area_ + kPutBack and span up to kBufferSize bytes, so area_
// in the header must hold the sum of the two constants, 1028 bytes.
constexpr std::ptrdiff_t kBufferSize = 1024;
}  // namespace

StorageStreamBuf::StorageStreamBuf() = default;

StorageStreamBuf::~StorageStreamBuf() {
  if (attached_) Close();
}

bool StorageStreamBuf::AttachStorageStream(IStream* stream) {
  if (attached_ || stream == nullptr) return false;
  STATSTG stat;
  // STATFLAG_NONAME keeps Stat from allocating a name that would have to be freed. The reference
  // is taken after this succeeds, so a refused stream is left without an extra one.
  if (FAILED(stream->Stat(&stat, STATFLAG_NONAME))) return false;
  stream->AddRef();
  stream_ = stream;
  attached_ = 1;
  // The low bits of grfMode are the STGM access mode: 0 read, 1 write, 2 read and write. They
  // become the bit flags 1, 2 and 3 that underflow and overflow test.
  switch (stat.grfMode & 3) {
    case 0:
      access_ = 1;
      break;
    case 1:
      access_ = 2;
      break;
    default:
      access_ = 3;
      break;
  }
  LARGE_INTEGER zero{};
  ULARGE_INTEGER now{};
  position_ = SUCCEEDED(stream->Seek(zero, STREAM_SEEK_CUR, &now))
                  ? static_cast<std::int64_t>(now.QuadPart)
                  : 0;
  // With no window open, the first read enters underflow and the first write enters overflow,
  // which set one up.
  setg(nullptr, nullptr, nullptr);
  setp(nullptr, nullptr);
  writtenMark_ = 0;
  return true;
}

bool StorageStreamBuf::Close() {
  if (!attached_) return true;
  // The stream is released even when this flush fails, so unwritten bytes are then lost and the
  // return value is the one sign of it.
  const bool flushed = sync() == 0;
  stream_->Release();
  stream_ = nullptr;
  attached_ = 0;
  setg(nullptr, nullptr, nullptr);
  setp(nullptr, nullptr);
  return flushed;
}

// Brings the IStream to the logical position: pending output is written, or unread input is given
// back by seeking. Both windows share area_, so underflow and overflow call this before switching
// from one to the other.
int StorageStreamBuf::sync() {
  if (!attached_) return -1;
  const std::ptrdiff_t extent = pbase() ? pptr() - pbase() : 0;
  // After seekoff moves back inside the window, writtenMark_ remembers how far output had reached.
  // With 10 bytes written and the position back at 4, extent is 4 but all 10 are pending; the seek
  // by -6 below then restores position 4.
  const std::ptrdiff_t pending = std::max<std::ptrdiff_t>(extent, writtenMark_);
  if (pending > 0) {
    ULONG written = 0;
    const HRESULT hr = stream_->Write(pbase(), static_cast<ULONG>(pending), &written);
    // Advanced before the failure test, so position_ also follows a partial write.
    position_ += written;
    if (FAILED(hr) || written != static_cast<ULONG>(pending)) return -1;
    if (extent < pending) {
      // The put position was moved back inside the buffer: continue from there.
      LARGE_INTEGER back;
      back.QuadPart = extent - pending;
      if (FAILED(stream_->Seek(back, STREAM_SEEK_CUR, nullptr))) return -1;
      position_ += back.QuadPart;
    }
    writtenMark_ = 0;
    setp(nullptr, nullptr);
  } else if (gptr() < egptr()) {
    LARGE_INTEGER back;
    // The IStream is ahead by the bytes loaded but not consumed: after loading 1024 and using 100,
    // it moves back 924.
    back.QuadPart = -(egptr() - gptr());
    if (FAILED(stream_->Seek(back, STREAM_SEEK_CUR, nullptr))) return -1;
    position_ += back.QuadPart;
    setg(nullptr, nullptr, nullptr);
  } else {
    setp(nullptr, nullptr);
  }
  return 0;
}

StorageStreamBuf::int_type StorageStreamBuf::underflow() {
  if (!attached_ || !(access_ & 1)) return traits_type::eof();
  if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
  // Pending output occupies the same area_ that Read is about to fill, so it has to be written
  // first.
  if (pbase() != nullptr && sync() != 0) return traits_type::eof();
  char* begin = area_.data() + kPutBack;
  ULONG got = 0;
  if (FAILED(stream_->Read(begin, kBufferSize, &got)) || got == 0) {
    setg(nullptr, nullptr, nullptr);
    return traits_type::eof();
  }
  position_ += got;
  setg(begin, begin, begin + got);
  return traits_type::to_int_type(*gptr());
}

StorageStreamBuf::int_type StorageStreamBuf::overflow(int_type c) {
  if (!attached_ || !(access_ & 2)) return traits_type::eof();
  if (sync() != 0) return traits_type::eof();
  char* begin = area_.data() + kPutBack;
  setp(begin, begin + kBufferSize);
  // An eof argument asks for room without a character to store; not_eof turns it into a value that
  // does not signal failure.
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  *pptr() = traits_type::to_char_type(c);
  pbump(1);
  return c;
}

StorageStreamBuf::pos_type StorageStreamBuf::seekoff(off_type off, std::ios_base::seekdir dir,
                                                     std::ios_base::openmode which) {
  const pos_type fail = pos_type(off_type(-1));
  if (!attached_) return fail;
  const bool output = (which & std::ios_base::out) && pbase() != nullptr;
  // position_ lies at the start of the write window but at the end of the read window. With 10
  // bytes pending from 0 the result is 0 + 10; with 1024 loaded from 0 and 100 used it is 1024 -
  // 924 = 100.
  const std::int64_t current = output              ? position_ + (pptr() - pbase())
                               : gptr() != nullptr ? position_ - (egptr() - gptr())
                                                   : position_;
  // A pure position query returns here, without flushing or dropping a window; both GetPosition
  // methods depend on this.
  if (off == 0 && dir == std::ios_base::cur) return pos_type(off_type(current));
  if (dir != std::ios_base::end) {
    const std::int64_t target = dir == std::ios_base::beg ? off : current + off;
    if (output) {
      // Recorded before the pointer moves back, so that sync still writes the bytes beyond it.
      writtenMark_ =
          std::max<std::int32_t>(writtenMark_, static_cast<std::int32_t>(pptr() - pbase()));
      if (target >= position_ && target <= position_ + writtenMark_) {
        pbump(static_cast<int>(target - current));
        return pos_type(off_type(target));
      }
    } else if (gptr() != nullptr) {
      const std::int64_t start = position_ - (egptr() - eback());
      // A target inside the loaded bytes just moves the read pointer. Equality with position_ is
      // allowed: the window is then used up and the next read loads more.
      if (target >= start && target <= position_) {
        setg(eback(), eback() + (target - start), egptr());
        return pos_type(off_type(target));
      }
    }
    if (sync() != 0) return fail;
    LARGE_INTEGER move;
    move.QuadPart = target;
    ULARGE_INTEGER now{};
    if (target < 0 || FAILED(stream_->Seek(move, STREAM_SEEK_SET, &now))) return fail;
    position_ = static_cast<std::int64_t>(now.QuadPart);
    setg(nullptr, nullptr, nullptr);
    return pos_type(off_type(position_));
  }
  // Pending output is written first, since it may extend the stream and so move its end.
  if (sync() != 0) return fail;
  LARGE_INTEGER move;
  move.QuadPart = off;
  ULARGE_INTEGER now{};
  if (FAILED(stream_->Seek(move, STREAM_SEEK_END, &now))) return fail;
  position_ = static_cast<std::int64_t>(now.QuadPart);
  setg(nullptr, nullptr, nullptr);
  return pos_type(off_type(position_));
}

StorageStreamBuf::pos_type StorageStreamBuf::seekpos(pos_type pos, std::ios_base::openmode which) {
  return seekoff(off_type(pos), std::ios_base::beg, which);
}

std::int64_t StorageStreamBuf::BytesRemaining() {
  if (!attached_) return -1;
  STATSTG stat;
  if (FAILED(stream_->Stat(&stat, STATFLAG_NONAME))) return -1;
  // The IStream's own position is past the bytes still unread in the window, so these are counted
  // as remaining.
  const std::int64_t here = gptr() != nullptr ? position_ - (egptr() - gptr()) : position_;
  const auto size = static_cast<std::int64_t>(stat.cbSize.QuadPart);
  return size > here ? size - here : 0;
}

// ---- Storage streams ----------------------------------------------------------------------------

StorageBinIStreamLite::StorageBinIStreamLite(IStream* stream)
    : BinIStream(&storageBuffer_, false, false) {
  if (!storageBuffer_.AttachStorageStream(stream)) {
    state_ = kBadBuffer;
    version_ = 0;
    return;
  }
  // Called here and not by the base constructor, which got readHeader = false because the buffer
  // had no IStream attached yet.
  ReadStreamHeader();
}

StorageBinIStreamLite::~StorageBinIStreamLite() = default;

StorageBinOStreamLite::StorageBinOStreamLite(IStream* stream) : BinOStream(&storageBuffer_) {
  if (!storageBuffer_.AttachStorageStream(stream)) {
    state_ = kBadBuffer;
    return;
  }
  WriteHeader();
}

// A failed flush cannot be reported from here; a caller that needs the outcome calls Flush()
// first.
StorageBinOStreamLite::~StorageBinOStreamLite() { storageBuffer_.Close(); }

HRESULT StorageBinOStreamLite::Rewind() {
  if (!Good()) return E_FAIL;
  if (storageBuffer_.pubsync() != 0) {  // no pending bytes may reach the emptied stream later
    SetState(kBadBuffer);
    return E_FAIL;
  }
  // SetSize does not move the seek position, so the stream goes to byte 0 before it is emptied.
  // The header word is not written again; that takes a call to WriteHeader().
  const HRESULT hr = BinOStream::Rewind();
  if (FAILED(hr)) return hr;
  ULARGE_INTEGER zero{};
  return storageBuffer_.Stream()->SetSize(zero);
}

}  // namespace Qor
