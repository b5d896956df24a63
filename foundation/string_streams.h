// string_streams.h — wide (char16_t) streams over Qor::String, placeholder formatting, a reader
// over a fixed text, and number-to-text for values shown to the user and read back.
//
// Qor::OStringStream writes straight into the text area of a Qor::String: taking the result costs
// no copy, and the capacity doubles as the text grows. Qor::OFormatStringStream builds a message
// from a format with numbered placeholders '%1' to '%20' whose arguments are written with << one
// after another; the result is written once, when the argument with the highest number arrives:
//
//   Qor::OFormatStringStream f(u"%2 before %1");
//   f << u"a" << u"b";          // f.GetString() == u"b before a"
//
// Placeholder rules: '%n' (n = 1..20, read as a base-10 integer after optional blanks and sign)
// is replaced by argument n at every place it occurs; a '\' right after the number is dropped, so
// that a digit can follow ('%1\2'). '%0', '%' without a number, numbers above 20 and occurrences
// beyond the twentieth stay literal. '%%' in the literal text before a placeholder, or after the
// last one, makes each '%' of that stretch of literal text an escape ('%%' gives '%'); a format
// without any placeholder is written exactly as it stands. Surplus arguments are ignored; with too
// few arguments nothing is written.
//
// Streams imbue the process's stream locale (StreamLocale, wide_facets.h) when built.
#pragma once
#include <cstdint>
#include <istream>
#include <ostream>
#include <streambuf>
#include <string>

#include "foundation/qor_string.h"
#include "platform/base/windef.h"

namespace Qor {

// Base of the memory stream buffers; the three operations after the standard ones.
class MemStreamBufBase : public std::basic_streambuf<char16_t> {
 public:
  // Makes the text private at its capacity; returns it, its capacity and the recorded length - 1.
  virtual char16_t* ReclaimText(std::uint32_t* capacity, std::uint32_t* count) = 0;
  // Records the written extent as the length and sets capacity n; returns the text and capacity.
  virtual char16_t* ResizeText(std::uint32_t n, std::uint32_t* capacity) = 0;
  virtual void Reserved() {}
};

// A stream buffer whose put area is the text area of a Qor::String. Reading (mode bit 0) returns
// what was written; positions are unit offsets from the start of the text.
class StringStreamBuf : public MemStreamBufBase {
 public:
  StringStreamBuf();
  ~StringStreamBuf() override;
  StringStreamBuf(const StringStreamBuf&) = delete;
  StringStreamBuf& operator=(const StringStreamBuf&) = delete;

  // The written text, sharing the buffer's representation (one more reference). Later writes do
  // not change a string handed out.
  String GetString();
  // As GetString, returning the text pointer without a reference (valid until the next write).
  const char16_t* Text();
  // Units written so far (the put position).
  std::uint32_t WrittenExtent() const;

  char16_t* ReclaimText(std::uint32_t* capacity, std::uint32_t* count) override;
  char16_t* ResizeText(std::uint32_t n, std::uint32_t* capacity) override;

 protected:
  int_type overflow(int_type c) override;
  int_type underflow() override;
  int_type pbackfail(int_type c) override;
  pos_type seekoff(off_type off, std::ios_base::seekdir dir,
                   std::ios_base::openmode which) override;
  pos_type seekpos(pos_type pos, std::ios_base::openmode which) override;

 private:
  void HandOut();
  // Re-establishes the put area on the string's text with the put position at `extent` (and keeps
  // the get position).
  void SetAreas(std::uint32_t extent);
  // First write, or first write / seek after a hand-out.
  void PreparePut(bool forWrite);
  void Grow();

  std::int32_t mode_ = 3;
  String text_;
  bool handedOut_ = false;
};

namespace detail {
struct StringStreamBufHolder {
  StringStreamBuf buffer_;
};
}  // namespace detail

// A wide output stream over an embedded StringStreamBuf.
class OStringStream : private detail::StringStreamBufHolder, public std::basic_ostream<char16_t> {
 public:
  OStringStream();
  ~OStringStream() override;
  String GetString() { return buffer_.GetString(); }
  StringStreamBuf& Buffer() { return buffer_; }
};

namespace Automation {
// A wide output stream over a Qor::String with the classic locale: "." decimal point, no digit
// grouping, whatever the user's settings (texts written for automation and macro recording).
class ClassicOStringStream : public OStringStream {
 public:
  ClassicOStringStream();
};
}  // namespace Automation

// Placeholder formatting into a destination stream buffer (see the file comment).
class OFormatStream : public std::basic_ios<char16_t> {
 public:
  struct PlaceholderEntry {
    const char16_t* start;  // the '%'
    const char16_t* end;    // past the number and a '\' after it
    std::int32_t number;    // 1..20
    bool escapes;           // the literal text before this occurrence contains '%%'
  };

  explicit OFormatStream(const String& format);
  ~OFormatStream() override;

  // Attaches the destination and parses the format; a format without placeholders is written at
  // once.
  void Init(std::basic_streambuf<char16_t>* destination);

  // The stream the arguments are written to; set its flags, precision or locale here.
  OStringStream& Args() { return arguments_; }
  // Called after each argument has been written to Args().
  void NextArgument();

  template <typename T>
  OFormatStream& operator<<(const T& value) {
    arguments_ << value;
    NextArgument();
    return *this;
  }
  // Format flags manipulators (std::fixed, std::hex...) change the argument stream only.
  OFormatStream& operator<<(std::ios_base& (*manipulator)(std::ios_base&)) {
    manipulator(arguments_);
    return *this;
  }

 private:
  void WriteLiteral(const char16_t* begin, const char16_t* end, bool escapes);
  void WriteResult();

  String format_;
  const char16_t* formatBegin_ = nullptr;
  const char16_t* formatEnd_ = nullptr;
  OStringStream arguments_;
  std::uint32_t previousEnd_ = 0;
  std::int32_t received_ = 0;
  std::int32_t highest_ = 0;
  std::int32_t occurrenceCount_ = 0;
  PlaceholderEntry occurrences_[20] = {};
  std::uint32_t argumentStart_[20] = {};
  std::uint32_t argumentLength_[20] = {};
  bool trailingEscapes_ = false;
};

namespace detail {
struct FormatBufHolder {
  StringStreamBuf formatBuffer_;
};
}  // namespace detail

// Names a format by its id in this module's string table.
struct FormatResource {
  UINT id;
};

// An OFormatStream that writes into an embedded string buffer.
class OFormatStringStream : private detail::FormatBufHolder, public OFormatStream {
 public:
  explicit OFormatStringStream(const String& format);
  // The format is this module's string `resource.id`, product placeholders replaced.
  explicit OFormatStringStream(FormatResource resource)
      : OFormatStringStream(FormatFromResource(resource.id)) {}
  // The format is the text `id` of this module's string table, product placeholders replaced.
  static String FormatFromResource(UINT id);
  ~OFormatStringStream() override;

  String GetString() { return formatBuffer_.GetString(); }
  const char16_t* Text() { return formatBuffer_.Text(); }
};

// Read-only buffer over a NUL-terminated text it neither copies nor owns.
class basic_strstreambuf : public std::basic_streambuf<char16_t> {
 public:
  basic_strstreambuf() = default;
  ~basic_strstreambuf() override;
  // Null text: no get area (the first read reports end of file).
  void SetReadString(const char16_t* text);

 protected:
  int_type pbackfail(int_type c) override;
  pos_type seekoff(off_type off, std::ios_base::seekdir dir,
                   std::ios_base::openmode which) override;
  pos_type seekpos(pos_type pos, std::ios_base::openmode which) override;
};

namespace detail {
struct StrStreamBufHolder {
  basic_strstreambuf readBuffer_;
};
}  // namespace detail

// A wide input stream reading `text` in place; the text must outlive the stream.
class basic_istrstream : private detail::StrStreamBufHolder, public std::basic_istream<char16_t> {
 public:
  explicit basic_istrstream(const char16_t* text);
  ~basic_istrstream() override;
};

// Writes 8-bit text (thread ANSI code page) to a wide stream; null, huge (>= 0x3FFFFFFF bytes)
// or unconvertible text writes nothing.
void WriteNarrowText(std::basic_ostream<char16_t>& os, const char* text);

// Formats x and trims redundant zeros. flags bit 0 clear: fixed; bits 0 and 1: scientific; bit 0
// alone: general notation. Negative flags: classic locale; otherwise the process's stream locale.
// Returns false (out unchanged) when the stream fails.
// Examples: (2.5, 15, 0) -> "2.5"; (100, 15, 0) -> "100"; (150000, 3, 3) -> "1.5e5".
bool FormatNumberText(double x, std::u16string& out, unsigned precision, std::int32_t flags);

}  // namespace Qor
