// string_streams.cpp — the string stream buffer, the placeholder format stream, the fixed-text
// reader and the number-to-text routine.
#include "foundation/string_streams.h"

#include <algorithm>
#include <cstring>
#include <sstream>

#include "foundation/branded_string.h"
#include "foundation/wide_facets.h"
#include "platform/win/kernel/code_pages.h"
#include "platform/win/kernel/module.h"

namespace Qor {

using Traits = std::char_traits<char16_t>;

// ---- StringStreamBuf ----------------------------------------------------------------------------

StringStreamBuf::StringStreamBuf() = default;
StringStreamBuf::~StringStreamBuf() = default;

// An open put area knows the extent from its pointers. After HandOut that area is null and the
// length of the text counts instead. Before either, the extent is 0.
std::uint32_t StringStreamBuf::WrittenExtent() const {
  if (pbase() != nullptr) return static_cast<std::uint32_t>(pptr() - pbase());
  return handedOut_ ? text_.Length() : 0;
}

// Points the stream areas at the current representation of text_. Every step that may replace that
// representation has to call this afterwards, or the pointers would refer to the old one. The get
// position survives as an offset.
void StringStreamBuf::SetAreas(std::uint32_t extent) {
  const std::ptrdiff_t getOffset = eback() ? gptr() - eback() : 0;
  char16_t* text = text_.GetRep()->Text();
  setp(text, text + text_.Capacity());
  pbump(static_cast<int>(extent));
  if (mode_ & 1) {
    // The get area ends at the get position, so the next read goes through underflow, which
    // extends it to the written extent. With extent 5 and offset 2, reading resumes at 2 and
    // underflow moves the end to 5.
    const std::ptrdiff_t g = std::min<std::ptrdiff_t>(getOffset, extent);
    setg(text, text + g, text + g);
  }
}

// Opens the put area for overflow (forWrite true) and for seekoff (false), which only moves the
// position and needs no extra room. May throw std::bad_alloc; both callers catch it.
void StringStreamBuf::PreparePut(bool forWrite) {
  if (handedOut_) {
    // Take the text back: the length stays as handed out; a write doubles the capacity when fewer
    // than 8 units would remain free. The handed-out string keeps its own copy.
    const std::uint32_t length = text_.GetRep()->length_;
    std::uint32_t capacity = text_.Capacity();
    // With capacity 16 and length 10 just 6 units remain, so the capacity becomes 32. Beyond
    // 0x3FFFFFFF it goes to 0x7FFFFFFF instead of doubling.
    if (forWrite && capacity - length < 8)
      capacity = capacity > 0x3FFFFFFF ? 0x7FFFFFFF : 2 * capacity;
    // With a single reference and enough room the same memory is used again. Otherwise SetCapacity
    // separates this buffer from the string that was handed out.
    if (text_.GetRep()->refs_ == 1 && capacity == text_.Capacity()) {
      text_.MakeUnique();
    } else {
      text_.SetCapacity(capacity);
    }
    // Cleared only after the steps that can throw, so a failed allocation leaves the buffer in its
    // handed-out state.
    handedOut_ = false;
    // length_ counts the terminating NUL. For "abc" it is 4 and the put position becomes 3, so the
    // next character overwrites the NUL.
    SetAreas(text_.GetRep()->length_ - 1);
    return;
  }
  // First write: make the string private at its capacity; continue after existing text.
  const std::uint32_t capacity = text_.Capacity();
  if (text_.GetRep()->refs_ == 1) {
    text_.MakeUnique();
  } else {
    text_.SetCapacity(capacity);
  }
  SetAreas(text_.GetRep()->length_ - 1);
}

void StringStreamBuf::Grow() {
  const std::uint32_t extent = static_cast<std::uint32_t>(pptr() - pbase());
  const std::uint32_t capacity = text_.Capacity();
  const std::uint32_t doubled = capacity > 0x3FFFFFFF ? 0x7FFFFFFF : 2 * capacity;
  // Stops when doubling gains nothing, as at the maximum capacity. The check also guarantees room
  // for the NUL written at extent below.
  if (doubled <= extent) throw std::bad_alloc();
  // The old representation stays alive through `old` while its units are copied, since the
  // written extent may fill the whole area (no room for a NUL in the length field's terms).
  const String old = text_;
  text_.SetCapacity(doubled);
  // Writing through the put area does not update length_, so SetCapacity cannot be relied on to
  // carry over the full extent. The units are copied again from the old text.
  std::memcpy(text_.GetRep()->Text(), old.c_str(), 2 * std::size_t{extent});
  text_.GetRep()->Text()[extent] = 0;
  text_.GetRep()->length_ = extent + 1;
  SetAreas(extent);
}

StringStreamBuf::int_type StringStreamBuf::overflow(int_type c) {
  if (!(mode_ & 2)) return Traits::eof();
  try {
    // A null put area means the first write or the first one after HandOut. PreparePut may leave
    // the area full when existing text fills it, hence the second check.
    if (pbase() == nullptr) {
      PreparePut(true);
      if (pptr() == epptr()) Grow();
    } else if (pptr() == epptr()) {
      Grow();
    }
  } catch (const std::bad_alloc&) {
    // Turned into end-of-file, the buffer's way to report failure, so the exception does not leave
    // overflow.
    return Traits::eof();
  }
  // An end-of-file argument asks for room only; nothing is stored.
  if (Traits::eq_int_type(c, Traits::eof())) return Traits::not_eof(c);
  *pptr() = Traits::to_char_type(c);
  pbump(1);
  return c;
}

// Terminates the text, records its length and closes the put area. The next write then has to pass
// through overflow and PreparePut, which keeps it from changing a string that shares the text.
void StringStreamBuf::HandOut() {
  if (pbase() == nullptr) {
    if (!handedOut_) {
      // Nothing written yet: the string is handed out as it is.
      handedOut_ = true;
    }
    return;
  }
  // A zero already written last serves as the terminator. Otherwise one is added: "ab" gets extent
  // 3 and length_ 3. sputc may grow the buffer and move the text, so the extent is taken after it.
  if (pptr() == pbase() || pptr()[-1] != 0) sputc(0);
  const std::uint32_t extent = static_cast<std::uint32_t>(pptr() - pbase());
  text_.GetRep()->length_ = std::max<std::uint32_t>(1, extent);
  text_.GetRep()->Text()[text_.GetRep()->length_ - 1] = 0;
  const std::ptrdiff_t getOffset = eback() ? gptr() - eback() : 0;
  setp(nullptr, nullptr);
  if (mode_ & 1) {
    char16_t* text = text_.GetRep()->Text();
    const std::ptrdiff_t g = std::min<std::ptrdiff_t>(getOffset, text_.Length());
    setg(text, text + g, text + g);
  }
  handedOut_ = true;
}

String StringStreamBuf::GetString() {
  HandOut();
  return text_;
}

// The pointer leads into the buffer's own text. Unlike the result of GetString it holds no
// reference, so a later write may change or replace what it points to.
const char16_t* StringStreamBuf::Text() {
  HandOut();
  return text_.c_str();
}

char16_t* StringStreamBuf::ReclaimText(std::uint32_t* capacity, std::uint32_t* count) {
  text_.SetCapacity(text_.Capacity());
  // SetCapacity may have moved the text, so an open put area is attached again at the same extent.
  if (pbase() != nullptr) SetAreas(static_cast<std::uint32_t>(pptr() - pbase()));
  if (capacity) *capacity = text_.Capacity();
  if (count) *count = text_.Length();
  return text_.GetRep()->Text();
}

char16_t* StringStreamBuf::ResizeText(std::uint32_t n, std::uint32_t* capacity) {
  std::uint32_t extent = WrittenExtent();
  if (pbase() != nullptr) {
    // Records the written extent in length_ before the capacity changes, because writes do not
    // keep that field current. One unit is reserved for the NUL.
    text_.MakeUnique();
    extent = std::min(extent, text_.Capacity() - 1);
    text_.GetRep()->Text()[extent] = 0;
    text_.GetRep()->length_ = extent + 1;
  }
  text_.SetCapacity(n);
  // After shrinking, the put position must still fit. If the capacity comes out as 6 with an
  // extent of 10, writing goes on at 5.
  if (pbase() != nullptr) SetAreas(std::min(extent, text_.Capacity() - 1));
  if (capacity) *capacity = text_.Capacity();
  return text_.GetRep()->Text();
}

StringStreamBuf::int_type StringStreamBuf::underflow() {
  if (!(mode_ & 1) || eback() == nullptr) return Traits::eof();
  // Readable text ends at the put position while writing, and at the length of the text once it
  // has been handed out. This is how a reader sees characters written after its area was set.
  char16_t* end = pbase() != nullptr ? pptr() : eback() + text_.Length();
  if (end > egptr()) setg(eback(), gptr(), end);
  return gptr() < egptr() ? Traits::to_int_type(*gptr()) : Traits::eof();
}

StringStreamBuf::int_type StringStreamBuf::pbackfail(int_type c) {
  if (eback() == nullptr || gptr() == eback()) return Traits::eof();
  if (Traits::eq_int_type(c, Traits::eof())) {
    gbump(-1);
    return Traits::not_eof(c);
  }
  // Putting back a different character is refused, so putback never alters the text.
  if (gptr()[-1] != Traits::to_char_type(c)) return Traits::eof();
  gbump(-1);
  return c;
}

StringStreamBuf::pos_type StringStreamBuf::seekoff(off_type off, std::ios_base::seekdir dir,
                                                   std::ios_base::openmode which) {
  const pos_type fail = pos_type(off_type(-1));
  const bool in = (which & std::ios_base::in) != 0;
  const bool out = (which & std::ios_base::out) != 0;
  // The two positions can differ, so a move relative to the current one has no single meaning. The
  // put position moves first, and the get position then goes to the same absolute place.
  if (in && out) {
    if (dir == std::ios_base::cur) return fail;
    const pos_type w = seekoff(off, dir, std::ios_base::out);
    if (w == fail) return fail;
    return seekoff(off_type(w), std::ios_base::beg, std::ios_base::in);
  }
  if (out) {
    if (!(mode_ & 2)) return fail;
    // The position query (0 from the current position) does not take the text back.
    if (off == 0 && dir == std::ios_base::cur) return pos_type(off_type(WrittenExtent()));
    try {
      if (pbase() == nullptr) PreparePut(false);
    } catch (const std::bad_alloc&) {
      return fail;
    }
    const off_type current = pptr() - pbase();
    // An offset from the end counts from the put position, as one from the current position does.
    // With 5 units written, -2 leads to 3.
    off_type target = dir == std::ios_base::beg   ? off
                      : dir == std::ios_base::cur ? current + off
                                                  : current + off;
    if (target < 0 || target > epptr() - pbase()) return fail;
    pbump(static_cast<int>(target - current));
    // The readable range must not go past the new put position. Moving the put position from 8 to
    // 3 while the get position is 5 brings both the get position and the get end to 3.
    if ((mode_ & 1) && eback() != nullptr) {
      char16_t* g = std::min(gptr(), pptr());
      setg(eback(), g, pptr());
    }
    return pos_type(target);
  }
  if (in) {
    if (!(mode_ & 1) || dir == std::ios_base::end) return fail;
    // No text is attached yet, so position 0 is the one place that exists.
    if (eback() == nullptr) {
      if (off == 0) return pos_type(off_type(0));
      return fail;
    }
    underflow();  // bring the get end up to the written extent
    const off_type current = gptr() - eback();
    const off_type target = dir == std::ios_base::beg ? off : current + off;
    if (target < 0 || target > egptr() - eback()) return fail;
    setg(eback(), eback() + target, egptr());
    return pos_type(target);
  }
  return fail;
}

StringStreamBuf::pos_type StringStreamBuf::seekpos(pos_type pos, std::ios_base::openmode which) {
  return seekoff(off_type(pos), std::ios_base::beg, which);
}

// ---- OStringStream ------------------------------------------------------------------------------

OStringStream::OStringStream() : std::basic_ostream<char16_t>(&buffer_) { imbue(StreamLocale()); }
OStringStream::~OStringStream() = default;

Automation::ClassicOStringStream::ClassicOStringStream() { imbue(ClassicLocale()); }

// ---- OFormatStream ------------------------------------------------------------------------------

OFormatStream::OFormatStream(const String& format) : format_(format) {
  // There is no destination yet, which leaves the stream in a bad state until Init sets one and
  // clears it.
  std::basic_ios<char16_t>::init(nullptr);
  imbue(StreamLocale());
}

OFormatStream::~OFormatStream() = default;

namespace {

// Reads a base-10 integer the way wcstol does (blanks, sign, digits); false when no digit follows.
// Saturates far above the placeholder range.
bool ReadPlaceholderNumber(const char16_t* p, const char16_t* end, long& value,
                           const char16_t*& after) {
  while (p < end && IsSpace16(*p)) ++p;
  bool negative = false;
  if (p < end && (*p == u'+' || *p == u'-')) negative = *p++ == u'-';
  // Leaves value and after untouched, so the caller must not use them on false.
  if (p >= end || *p < u'0' || *p > u'9') return false;
  long v = 0;
  while (p < end && *p >= u'0' && *p <= u'9') {
    // Further digits are consumed but no longer counted, which keeps v below 10000000. "12345678"
    // gives 1234567, still far above the accepted numbers.
    if (v < 1000000) v = v * 10 + (*p - u'0');
    ++p;
  }
  value = negative ? -v : v;
  after = p;
  return true;
}

}  // namespace

// Splits the format into placeholders and the literal text between them. The entries point into
// format_, so it must stay unchanged while they are in use.
void OFormatStream::Init(std::basic_streambuf<char16_t>* destination) {
  previousEnd_ = 0;
  received_ = 0;
  highest_ = 0;
  occurrenceCount_ = 0;
  formatBegin_ = format_.c_str();
  formatEnd_ = formatBegin_ + format_.Length();
  rdbuf(destination);
  clear();

  bool escapes = false;
  const char16_t* p = formatBegin_;
  while (p < formatEnd_) {
    const char16_t* percent = std::find(p, formatEnd_, u'%');
    if (percent == formatEnd_) break;
    // The flag belongs to the literal before the next placeholder; it is stored with that entry
    // and then reset.
    if (percent + 1 < formatEnd_ && percent[1] == u'%') {
      escapes = true;
      p = percent + 2;
      continue;
    }
    long n = 0;
    const char16_t* end = nullptr;
    // A percent sign without a number, or with 0, is left in the literal, and the search goes on
    // right behind it.
    if (!ReadPlaceholderNumber(percent + 1, formatEnd_, n, end) || n == 0) {
      p = percent + 1;
      continue;
    }
    // A backslash ends the number and is dropped, so "%1\5" means argument 1 followed by the digit
    // 5.
    if (end < formatEnd_ && *end == u'\\') ++end;
    // A number outside 1 to 20, or a placeholder beyond the twentieth, gets no entry and stays
    // part of the literal text. This also keeps the argument arrays within 20.
    if (n >= 1 && n <= 20 && occurrenceCount_ < 20) {
      highest_ = std::max<std::int32_t>(highest_, static_cast<std::int32_t>(n));
      occurrences_[occurrenceCount_++] = {percent, end, static_cast<std::int32_t>(n), escapes};
      escapes = false;
    }
    p = end;
  }
  trailingEscapes_ = escapes;
  // Without placeholders highest_ is 0 and NextArgument returns at once, so the text has to be
  // written here.
  if (occurrenceCount_ == 0 && destination != nullptr)
    destination->sputn(formatBegin_, formatEnd_ - formatBegin_);
}

void OFormatStream::NextArgument() {
  if (received_ >= highest_) return;  // surplus arguments are ignored
  arguments_.flush();
  // The arguments share one buffer, and each is the stretch added since the previous call. "ab"
  // followed by "xyz" gives starts 0 and 2 and lengths 2 and 3.
  const std::uint32_t cur = arguments_.Buffer().WrittenExtent();
  argumentStart_[received_] = previousEnd_;
  argumentLength_[received_] = cur - previousEnd_;
  ++received_;
  // The result waits for the highest number, not for the count of placeholders: a format with just
  // "%3" needs three arguments.
  if (received_ == highest_) WriteResult();
  previousEnd_ = cur;
}

void OFormatStream::WriteLiteral(const char16_t* begin, const char16_t* end, bool escapes) {
  auto* out = rdbuf();
  if (out == nullptr || begin >= end) return;
  if (!escapes) {
    out->sputn(begin, end - begin);
    return;
  }
  for (const char16_t* p = begin; p < end; ++p) {
    if (*p == u'%') {
      // Drops the percent sign and writes the character after it, so "50%%" becomes "50%".
      if (++p >= end) break;
    }
    out->sputc(*p);
  }
}

void OFormatStream::WriteResult() {
  auto* out = rdbuf();
  if (out == nullptr) return;
  // The argument text is read in place; GetString would hand the buffer out, so read through a
  // private copy instead.
  const String args = arguments_.Buffer().GetString();
  const char16_t* p = formatBegin_;
  for (std::int32_t i = 0; i < occurrenceCount_; ++i) {
    // Goes in the order of the format, so an argument can appear several times or out of order.
    // Each number is at most highest_, and that many arguments have arrived by now.
    const PlaceholderEntry& e = occurrences_[i];
    WriteLiteral(p, e.start, e.escapes);
    const std::uint32_t length = argumentLength_[e.number - 1];
    if (length != 0) out->sputn(args.c_str() + argumentStart_[e.number - 1], length);
    p = e.end;
  }
  WriteLiteral(p, formatEnd_, trailingEscapes_);
}

// ---- OFormatStringStream ------------------------------------------------------------------------

OFormatStringStream::OFormatStringStream(const String& format) : OFormatStream(format) {
  // Has to run in the body, once formatBuffer_ exists, because Init writes to it at once when the
  // format has no placeholders.
  Init(&formatBuffer_);
}

String OFormatStringStream::FormatFromResource(UINT id) {
  return LoadBrandedString(ThisModuleHandle(), id, true);
}

OFormatStringStream::~OFormatStringStream() = default;

// ---- basic_strstreambuf / basic_istrstream ------------------------------------------------------

basic_strstreambuf::~basic_strstreambuf() = default;

// Reads the caller's text in place without a copy, so it must outlive the reading. The terminating
// NUL is not part of the readable range, and null gives an empty one.
void basic_strstreambuf::SetReadString(const char16_t* text) {
  if (text == nullptr) {
    setg(nullptr, nullptr, nullptr);
    return;
  }
  auto* begin = const_cast<char16_t*>(text);  // read only: the put area stays empty
  setg(begin, begin, begin + Traits::length(text));
}

basic_strstreambuf::int_type basic_strstreambuf::pbackfail(int_type c) {
  if (eback() == nullptr || gptr() == eback()) return Traits::eof();
  if (!Traits::eq_int_type(c, Traits::eof()) && gptr()[-1] != Traits::to_char_type(c))
    return Traits::eof();
  gbump(-1);
  return Traits::not_eof(c);
}

basic_strstreambuf::pos_type basic_strstreambuf::seekoff(off_type off, std::ios_base::seekdir dir,
                                                         std::ios_base::openmode which) {
  const pos_type fail = pos_type(off_type(-1));
  if (!(which & std::ios_base::in)) return fail;
  const off_type length = egptr() - eback();
  const off_type base = dir == std::ios_base::beg   ? 0
                        : dir == std::ios_base::cur ? gptr() - eback()
                                                    : length;
  // For "hello", -2 from the end gives 3. With a null text the length is 0, so 0 is the one target
  // accepted.
  const off_type target = base + off;
  if (target < 0 || target > length) return fail;
  if (eback() != nullptr) setg(eback(), eback() + target, egptr());
  return pos_type(target);
}

basic_strstreambuf::pos_type basic_strstreambuf::seekpos(pos_type pos,
                                                         std::ios_base::openmode which) {
  return seekoff(off_type(pos), std::ios_base::beg, which);
}

basic_istrstream::basic_istrstream(const char16_t* text)
    : std::basic_istream<char16_t>(&readBuffer_) {
  imbue(StreamLocale());
  readBuffer_.SetReadString(text);
}

basic_istrstream::~basic_istrstream() = default;

// ---- Narrow text and numbers --------------------------------------------------------------------

void WriteNarrowText(std::basic_ostream<char16_t>& os, const char* text) {
  if (text == nullptr) return;
  const std::size_t bytes = std::strlen(text);
  if (bytes >= 0x3FFFFFFF) return;
  if (bytes == 0) return;
  // A conversion to UTF-16 gives at most one unit for each input byte, so this size is enough.
  std::u16string wide(bytes + 1, u'\0');
  const int n = MultiByteToWideChar(CP_THREAD_ACP, 0, text, static_cast<int>(bytes), wide.data(),
                                    static_cast<int>(bytes + 1));
  if (n <= 0) return;
  // The length was passed without the NUL, so n counts text alone. write is unformatted and
  // ignores the stream's width and fill.
  os.write(wide.data(), n);
}

// A negative flags value selects the classic locale. Bit 1 clear means fixed notation, bits 1 and
// 2 together scientific, and bit 1 alone the general form. On failure out keeps its old value.
bool FormatNumberText(double x, std::u16string& out, unsigned precision, std::int32_t flags) {
  std::basic_ostringstream<char16_t> os;
  os.imbue(flags < 0 ? ClassicLocale() : StreamLocale());
  if ((flags & 1) == 0) {
    os.setf(std::ios_base::fixed, std::ios_base::floatfield);
  } else if (flags & 2) {
    os.setf(std::ios_base::scientific, std::ios_base::floatfield);
  } else {
    os.unsetf(std::ios_base::floatfield);
  }
  os.precision(static_cast<std::streamsize>(precision));
  os << x;
  if (os.fail()) return false;
  std::u16string text = os.str();
  // Taken from the locale in use, since the decimal point need not be '.'.
  const char16_t d = std::use_facet<std::numpunct<char16_t>>(os.getloc()).decimal_point();
  const std::size_t exp = text.find_last_of(u"eE");
  if (exp == std::u16string::npos) {
    const std::size_t dp = text.find(d);
    if (dp != std::u16string::npos) {
      // "2.500" becomes "2.5" and "3.000" becomes "3". Text without a decimal point is skipped, so
      // the zeros of "100" stay.
      std::size_t last = text.find_last_not_of(u'0');
      if (last == dp) --last;
      text.erase(last + 1);
    }
  } else {
    // Exponent: drop '+' and leading zeros (an exponent of only zeros stays as it is).
    std::size_t from = exp + 1;
    // A minus sign is kept: "e-05" becomes "e-5", while "e+05" becomes "e5".
    if (from < text.size() && text[from] == u'-') ++from;
    std::size_t to = from;
    while (to < text.size() && (text[to] == u'+' || text[to] == u'0')) ++to;
    if (to < text.size()) text.erase(from, to - from);
    // Mantissa: zeros before the exponent letter, and the point when no digit remains after it.
    const std::size_t dp = text.find(d);
    if (dp != std::u16string::npos && dp < exp) {
      std::size_t z = exp;
      while (z > dp + 1 && text[z - 1] == u'0') --z;
      // "2.000e5" loses its zeros and then the point, giving "2e5". exp is still valid here
      // because the earlier erase happened behind it.
      if (z == dp + 1) z = dp;
      text.erase(z, exp - z);
    }
  }
  out = text;
  return true;
}

}  // namespace Qor
