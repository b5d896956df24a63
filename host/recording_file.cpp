// recording_file.cpp — line-by-line parser of text recordings.
#include "host/recording_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "host/input_file.h"
#include "host/message_text.h"
#include "host/number_text.h"
#include "platform/base/utf.h"
#include "platform/win/kernel/code_pages.h"
#include "platform/win/kernel/process.h"

namespace Vireonix {

namespace {

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

std::vector<std::string_view> SplitTabs(std::string_view line) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t tab = line.find('\t', start);
    if (tab == std::string_view::npos) {
      parts.push_back(line.substr(start));
      return parts;
    }
    parts.push_back(line.substr(start, tab - start));
    start = tab + 1;
  }
}

// The run of decimal digits at p appended to `digits` (digits · 10^n + their value, modulo 2^64);
// returns where the run ends. Eight bytes at a time where eight are left: which of them are
// digits and the value of the leading ones come from a few operations on the bytes as one word.
[[gnu::always_inline]] inline const char* ReadDigits(const char* p, const char* end,
                                                     std::uint64_t& digits) {
  static constexpr std::uint64_t kScale[] = {1,      10,      100,      1000,     10000,
                                             100000, 1000000, 10000000, 100000000};
  constexpr std::uint64_t kBytes = 0x0101010101010101ULL;
  while (end - p >= 8) {
    std::uint64_t word;
    std::memcpy(&word, p, 8);
    if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
    const std::uint64_t x = word ^ (kBytes * '0');  // a digit byte becomes its value 0 … 9
    // Bit 7 of a byte set: the byte is no digit (its value, from 0x80 on or from 10 on).
    const std::uint64_t other = (((x & (kBytes * 0x7F)) + kBytes * 0x76) | x) & (kBytes * 0x80);
    const int n = other == 0 ? 8 : std::countr_zero(other) / 8;
    if (n == 0) return p;
    // The n leading digits, first digit in the lowest byte, moved up behind 8 − n zero digits
    // and combined pairwise: 2-digit, 4-digit, then the 8-digit value.
    std::uint64_t v = x << (8 * (8 - n));
    v = (v * 10 + (v >> 8)) & 0x00FF00FF00FF00FFULL;
    v = (v * 100 + (v >> 16)) & 0x0000FFFF0000FFFFULL;
    v = (v * 10000 + (v >> 32)) & 0xFFFFFFFFULL;
    digits = digits * kScale[n] + v;
    p += n;
    if (n < 8) return p;
  }
  for (unsigned d; p < end && (d = static_cast<unsigned char>(*p - '0')) <= 9; ++p)
    digits = digits * 10 + d;
  return p;
}

// The common short number at p: [digits][.digits] of one to nine digits, the point (if any)
// within the first eight bytes, that ends at a byte that is neither a digit nor an exponent's
// 'e' within the next eleven bytes (samples such as "24.3537", times such as "299.9965" and
// "3599.9995"). Its digits as an integer and the count of those after the point are found from
// one 8-byte word (the bytes that are no digit, the point taken out, the rest combined pairwise)
// and at most two digits after it. Returns where the number ends, or nullptr for anything else,
// which ReadPlainDecimalAt then reads digit run by digit run: the same integer and exponent.
[[gnu::always_inline]] inline const char* ReadShortDecimal(const char* p, const char* end,
                                                           std::uint64_t& digits, int& fraction) {
  constexpr std::uint64_t kBytes = 0x0101010101010101ULL;
  if (end - p < 11) return nullptr;
  std::uint64_t word;
  std::memcpy(&word, p, 8);
  if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
  const std::uint64_t x = word ^ (kBytes * '0');
  const std::uint64_t other = (((x & (kBytes * 0x7F)) + kBytes * 0x76) | x) & (kBytes * 0x80);
  if (other == 0) return nullptr;             // eight digits or more
  const int a = std::countr_zero(other) / 8;  // the first byte that is no digit
  std::uint64_t combined = a > 0 ? x & ((std::uint64_t{1} << (8 * a)) - 1) : 0;
  int n = a, stop = a;  // digits in the word, and where they end
  fraction = 0;
  if (p[a] == '.') {
    if (a == 7) return nullptr;
    const std::uint64_t rest = other & (~std::uint64_t{0} << (8 * (a + 1)));
    stop = rest != 0 ? std::countr_zero(rest) / 8 : 8;  // 8: every byte after the point a digit
    fraction = stop - a - 1;
    if (fraction > 0)
      combined |= ((x >> (8 * (a + 1))) & ((std::uint64_t{1} << (8 * fraction)) - 1)) << (8 * a);
    n = a + fraction;
  }
  if (n == 0) return nullptr;
  std::uint64_t v = combined << (8 * (8 - n));
  v = (v * 10 + (v >> 8)) & 0x00FF00FF00FF00FFULL;
  v = (v * 100 + (v >> 16)) & 0x0000FFFF0000FFFFULL;
  v = (v * 10000 + (v >> 32)) & 0xFFFFFFFFULL;
  // Digits after the point may go on past the word: two more at most.
  int at = stop;
  if (stop == 8) {
    for (unsigned d; at < 10 && (d = static_cast<unsigned char>(p[at] - '0')) <= 9; ++at) {
      v = v * 10 + d;
      ++fraction;
    }
    if (static_cast<unsigned char>(p[at] - '0') <= 9) return nullptr;  // ten digits or more
  }
  if (p[at] == 'e' || p[at] == 'E') return nullptr;
  digits = v;
  return p + at;
}

#if defined(__x86_64__)
// ReadShortDecimal on sixteen bytes at once (SSSE3 and SSE4.1), for the threads that read a file's
// pieces: [digits][.digits] of one to fifteen digits ended, within the sixteen bytes at p, by a
// byte that is neither a digit nor an exponent's 'e' (a second point ends it as any other byte
// does). Which bytes are digits and where the point is come from one comparison of the sixteen
// bytes; the digits are gathered behind zeros (the point left out) and combined pairwise by
// multiply-adds into two 8-digit halves. The same integer and count of digits after the point
// that the digit runs of ReadPlainDecimalAt give, hence the same double. Returns where the number
// ends, or nullptr for anything else (read then as before). Needs sixteen bytes at p.
__attribute__((target("ssse3,sse4.1"))) inline const char* ReadWideDecimal(const char* p,
                                                                          std::uint64_t& digits,
                                                                          int& fraction) {
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i x = _mm_sub_epi8(bytes, _mm_set1_epi8('0'));  // a digit byte becomes 0 … 9
  const __m128i isDigit = _mm_cmpeq_epi8(_mm_min_epu8(x, _mm_set1_epi8(9)), x);
  // Bits 16 and up set: the bytes past the sixteen count as no digit.
  const unsigned other = ~static_cast<unsigned>(_mm_movemask_epi8(isDigit));
  // The first byte that is no digit, at most 16 (`other` is never 0: no test for it).
  const int first = __builtin_ctz(other);
  int point = 16, stop = first;  // point 16: none
  if (first < 16 && p[first] == '.') {
    point = first;
    stop = __builtin_ctz(other & ~((2u << first) - 1));
  }
  // The digits: fifteen at most when the number ends within the sixteen bytes (below 2^53).
  const int n = stop - (point < 16 ? 1 : 0);
  if (stop >= 16 || n == 0) return nullptr;
  if (p[stop] == 'e' || p[stop] == 'E') return nullptr;
  // Byte j of the gathered digits is digit i = j − (16 − n) (a zero for i < 0: the index's high
  // bit set), found at i, or at i + 1 from the point on.
  const __m128i i = _mm_add_epi8(_mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15),
                                 _mm_set1_epi8(static_cast<char>(n - 16)));
  const __m128i from = _mm_sub_epi8(i, _mm_cmpgt_epi8(i, _mm_set1_epi8(static_cast<char>(point - 1))));
  const __m128i d = _mm_shuffle_epi8(x, from);
  const __m128i pairs = _mm_maddubs_epi16(d, _mm_setr_epi8(10, 1, 10, 1, 10, 1, 10, 1, 10, 1, 10, 1,
                                                           10, 1, 10, 1));
  const __m128i quads = _mm_madd_epi16(pairs, _mm_setr_epi16(100, 1, 100, 1, 100, 1, 100, 1));
  const __m128i packed = _mm_packus_epi32(quads, quads);
  const __m128i halves =
      _mm_madd_epi16(packed, _mm_setr_epi16(10000, 1, 10000, 1, 10000, 1, 10000, 1));
  digits = static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm_cvtsi128_si32(halves))) *
               100000000u +
           static_cast<std::uint32_t>(_mm_extract_epi32(halves, 1));
  fraction = point < 16 ? stop - point - 1 : 0;
  return p + stop;
}

// Whether this processor has what ReadWideDecimal uses.
bool WideDecimalsAvailable() {
  static const bool available = __builtin_cpu_supports("ssse3") && __builtin_cpu_supports("sse4.1");
  return available;
}
#else
bool WideDecimalsAvailable() { return false; }
#endif

// The plain decimal that starts at p ([-]digits[.digits][e[±]digits], at most 19 digits, a value
// below 2^53 times a power of ten up to 22), read as far as its characters go: the digits as an
// integer times a power of ten is one exactly rounded multiplication or division, the same double
// std::from_chars gives. Returns where the number ends, or nullptr when what starts at p is not
// such a number (the caller then reads the field otherwise).
// With kWide (only where WideDecimalsAvailable, in a function built for it), a number with
// sixteen bytes from its digits on is read by ReadWideDecimal first.
template <bool kWide = false>
[[gnu::always_inline]] inline const char* ReadPlainDecimalAt(const char* p, const char* end,
                                                             double& value) {
  static constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                       1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                       1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  const bool negative = p < end && *p == '-';
  if (negative) ++p;
  std::uint64_t digits = 0;
  int fraction = 0;
#if defined(__x86_64__)
  if constexpr (kWide) {
    if (end - p >= 16) {
      if (const char* const after = ReadWideDecimal(p, digits, fraction)) {
        const double m = static_cast<double>(digits);
        value = fraction == 0 ? m : m / kPowers[fraction];
        if (negative) value = -value;
        return after;
      }
    }
  }
#endif
  if (const char* const after = ReadShortDecimal(p, end, digits, fraction)) {
    const double m = static_cast<double>(digits);
    value = fraction == 0 ? m : m / kPowers[fraction];
    if (negative) value = -value;
    return after;
  }
  // The digits before and after the point; their count and the exponent from where they end.
  const char* const first = p;
  p = ReadDigits(p, end, digits);
  long count = p - first;
  int exponent = 0;
  if (p < end && *p == '.') {
    const char* const fraction = ++p;
    p = ReadDigits(p, end, digits);
    count += p - fraction;
    exponent = -static_cast<int>(std::min<long>(p - fraction, 20));  // beyond 19: refused below
  }
  if (count == 0 || count > 19) return nullptr;
  if (p < end && (*p == 'e' || *p == 'E')) {
    ++p;
    const bool down = p < end && *p == '-';
    if (p < end && (*p == '-' || *p == '+')) ++p;
    if (p == end || static_cast<unsigned char>(*p - '0') > 9) return nullptr;  // no exponent digit
    int e = 0;
    for (; p < end && static_cast<unsigned char>(*p - '0') <= 9; ++p) {
      if (e > 1000) return nullptr;
      e = e * 10 + (*p - '0');
    }
    exponent += down ? -e : e;
  }
  if (digits > (std::uint64_t{1} << 53) || exponent < -22 || exponent > 22) return nullptr;
  const double m = static_cast<double>(digits);
  value = exponent >= 0 ? m * kPowers[exponent] : m / kPowers[-exponent];
  if (negative) value = -value;
  return p;
}

// [p, end) as a whole is a plain decimal (see ReadPlainDecimalAt).
bool ParsePlainDecimal(const char* p, const char* end, double& value) {
  return ReadPlainDecimalAt(p, end, value) == end;
}

// The end of what may be a plain decimal at p: its sign, digits, point and exponent characters.
const char* ScanPlainDecimal(const char* p, const char* end) {
  while (p < end && ((*p >= '0' && *p <= '9') || *p == '.' || *p == '-' || *p == 'e' || *p == 'E' ||
                     *p == '+'))
    ++p;
  return p;
}

// Whether the decimal [p, end) ([-]digits[.digits][e[±]digits], as std::from_chars matched it)
// is large rather than small: the power of ten of its first significant digit is at least 0.
// Asked only of numbers beyond a double's range, which lie far from that boundary (beyond 1e308
// or below 1e-324), so the power's count saturates harmlessly.
bool DecimalIsLarge(const char* p, const char* end) {
  if (p < end && *p == '-') ++p;
  long power = 0;
  bool found = false;
  long whole = 0;  // digits before the point from the first significant one
  for (; p < end && *p >= '0' && *p <= '9'; ++p) {
    if (*p != '0') found = true;
    if (found) ++whole;
  }
  if (found) {
    power = whole - 1;
  } else if (p < end && *p == '.') {
    long zeros = 0;
    for (++p; p < end && *p == '0'; ++p) ++zeros;
    power = -zeros - 1;
  }
  if (p < end && *p == '.') ++p;
  while (p < end && *p >= '0' && *p <= '9') ++p;
  if (p < end && (*p == 'e' || *p == 'E')) {
    ++p;
    const bool down = p < end && *p == '-';
    if (p < end && (*p == '-' || *p == '+')) ++p;
    long e = 0;
    for (; p < end && *p >= '0' && *p <= '9'; ++p) e = std::min(e * 10 + (*p - '0'), 1L << 40);
    power += down ? -e : e;
  }
  return power >= 0;
}

// A number in the classic format: at most one sign ('+' or '-'), digits, point, exponent. A
// number too large for a double reads as an infinity of its sign (refused by the callers as
// beyond the range of a sample or a time); one too small in magnitude for any double reads as a
// zero of its sign, as every number rounds to its nearest value (the nearest float sample of a
// number below the smallest float is zero too). "inf", "nan" and other texts are not numbers.
bool ParseNumber(std::string_view text, double& value) {
  text = Trim(text);
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    // One sign at most: "+-1" and "++1" are not numbers.
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) return false;
  }
  if (text.empty()) return false;
  const char* end = text.data() + text.size();
  if (ParsePlainDecimal(text.data(), end, value)) return true;
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (ptr != end) return false;
  if (ec == std::errc::result_out_of_range) {
    const bool negative = text.front() == '-';
    value = DecimalIsLarge(text.data(), end) ? std::numeric_limits<double>::infinity() : 0.0;
    if (negative) value = -value;
    return true;
  }
  if (ec != std::errc()) return false;
  // A number's digits never read as an infinity or a NaN: those are the words "inf" and "nan".
  return std::isfinite(value);
}

// A sample field that ParseNumber read (one sign at most, a finite number or one beyond a
// double's range) rounded to a float directly from its digits: the float nearest to the decimal,
// which rounding it first to a double and then to a float misses where the double falls exactly
// halfway between two floats (MaybeFloatTie). Beyond a float's range: an infinity of its sign
// (refused as beyond the range of a sample); below its smallest: a zero of its sign.
double FloatOfField(std::string_view field) {
  std::string_view text = Trim(field);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  const char* const end = text.data() + text.size();
  float value = 0.0f;
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (ec == std::errc::result_out_of_range) {
    value = DecimalIsLarge(text.data(), end) ? std::numeric_limits<float>::infinity() : 0.0f;
    if (!text.empty() && text.front() == '-') value = -value;
  }
  return value;
}

// Asks for huge pages behind the untouched room of a large sample list: an hour of samples is
// tens of megabytes, and taking it in 4 KiB page faults costs more than parsing the text. Only
// whole 2 MiB stretches inside the room are advised; nothing changes when the kernel declines.
void AdviseHugePages(const void* data, std::size_t bytes) {
  constexpr std::uintptr_t kHuge = std::uintptr_t{2} << 20;
  const auto at = reinterpret_cast<std::uintptr_t>(data);
  const std::uintptr_t begin = (at + kHuge - 1) & ~(kHuge - 1);
  const std::uintptr_t end = (at + bytes) & ~(kHuge - 1);
  if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

// The refusals of a text that is no recording: a NUL byte, and a line longer than any header or
// sample line of 4096 channels needs (which would otherwise be held whole however long it is).
constexpr char kNulByte[] = "a NUL byte: this is not a text recording";
constexpr std::size_t kMaxLineBytes = std::size_t{16} << 20;
constexpr char kLongLine[] = "the line is longer than 16 MiB";


// A field for a message: quoted as every message quotes outside text (message_text.h), its first
// 40 bytes only: a field is a number or a title, and 40 bytes show which.
std::string Quote(std::string_view field) { return QuotedText(field, 40); }

// Whether rounding the double v to a float may be a tie that its decimal is not: v lies exactly
// halfway between two adjacent floats (the low 29 bits of its significand a one and zeros), or in
// the floats' subnormal range, where the halfway points lie elsewhere. The decimal v was read from
// may lie on either side of it, so such a sample is rounded to a float from its text
// (FloatOfField) rather than through the double; quick readings leave its line to Line.
inline bool MaybeFloatTie(double v) {
  return (std::bit_cast<std::uint64_t>(v) & 0x1FFFFFFFu) == 0x10000000u ||
         (std::abs(v) < 0x1p-126 && v != 0.0);
}

// Whether every sample of a line's values (after the time) stays finite as a float and rounds to
// it through the double (no MaybeFloatTie).
bool SamplesInRange(const double* values, std::size_t count) {
  for (std::size_t i = 1; i < count; ++i)
    if (std::isinf(static_cast<float>(values[i])) || MaybeFloatTie(values[i])) return false;
  return true;
}

// Helper threads kept for the windows of one read: each window's work is handed to every one of
// them, and Wait returns when each has finished it. A window costs a wake-up, not a thread.
class Crew {
 public:
  // As many helpers as the system gives, at most `helpers`.
  explicit Crew(unsigned helpers) {
    threads_.reserve(helpers);
    try {
      for (unsigned t = 0; t < helpers; ++t) threads_.emplace_back([this] { Serve(); });
    } catch (const std::system_error&) {
      // No more threads to be had: those started and the calling thread do the work.
    }
  }
  ~Crew() {
    {
      const std::lock_guard lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    for (std::thread& thread : threads_) thread.join();
  }
  Crew(const Crew&) = delete;
  Crew& operator=(const Crew&) = delete;

  // Runs `job` on every helper; `job` must outlive the next Wait.
  void Start(const std::function<void()>& job) {
    {
      const std::lock_guard lock(mutex_);
      job_ = &job;
      busy_ = threads_.size();
      ++round_;
    }
    wake_.notify_all();
  }

  void Wait() {
    std::unique_lock lock(mutex_);
    done_.wait(lock, [this] { return busy_ == 0; });
  }

 private:
  void Serve() {
    std::uint64_t seen = 0;
    for (;;) {
      const std::function<void()>* job;
      {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [&] { return stop_ || round_ != seen; });
        if (stop_) return;
        seen = round_;
        job = job_;
      }
      (*job)();
      bool last;
      {
        const std::lock_guard lock(mutex_);
        last = --busy_ == 0;
      }
      if (last) done_.notify_one();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_, done_;
  const std::function<void()>* job_ = nullptr;
  std::uint64_t round_ = 0;  // the windows handed out
  std::size_t busy_ = 0;     // helpers still on the current window
  bool stop_ = false;
  std::vector<std::thread> threads_;
};

// The ordinary sample lines at the start of one piece of a window, read by one thread into
// buffers that it keeps from window to window: channel c's samples at samples[c * stride].
struct Piece {
  const char* begin = nullptr;
  const char* end = nullptr;
  const char* stop = nullptr;  // the first line not read (end when every line was)
  std::size_t lines = 0;
  double firstTime = 0, lastTime = 0;
  std::size_t stride = 0;            // samples per channel the buffers hold
  std::unique_ptr<float[]> samples;  // not zero-filled: only what is read is used
  std::vector<double> values;  // one line's fields

  // Reads the lines of [begin, end) as Parser::PlainLines does, the time check against the
  // piece's own previous line (the caller checks its first line), until the first line that
  // is not an ordinary sample line. `most` is the largest piece of the window: the buffers are
  // laid out for it once, so that window after window the same pages are written.
  void Read(std::size_t fields, std::size_t most) {
    const std::size_t channels = fields - 1;
    // Room for a line per kLineBytes of the largest piece: recordings' sample lines are longer
    // (a line of three fields is some twenty bytes), and a piece of shorter lines grows its
    // buffers as it goes (Grow). Laid out once: window after window the same pages are written.
    if (stride == 0) {
      stride = std::max<std::size_t>(static_cast<std::size_t>(end - begin), most) / kLineBytes + 1;
      samples.reset(new float[stride * channels]);
    }
    // The usual field counts (pressure and volume, with or without a third channel) with the
    // count known to the compiler: the fields' loop unrolled, a line's values in registers.
    // Sixteen bytes of a number at a time where the processor can (ReadWideDecimal).
    const bool wide = WideDecimalsAvailable();
    if (fields == 3) {
      wide ? ReadWideLines<3>(fields) : ReadLines<3, false>(fields);
    } else if (fields == 4) {
      wide ? ReadWideLines<4>(fields) : ReadLines<4, false>(fields);
    } else {
      values.resize(fields);
      wide ? ReadWideLines<0>(fields) : ReadLines<0, false>(fields);
    }
  }

 private:
  // ReadLines with the wide reading, built for the instructions it uses (everything it calls
  // taken into it).
  template <std::size_t kFields>
#if defined(__x86_64__)
  __attribute__((target("ssse3,sse4.1"), flatten))
#endif
  void ReadWideLines(std::size_t fields) {
    ReadLines<kFields, true>(fields);
  }

  // Read's lines with `fields` fields (kFields when not 0).
  template <std::size_t kFields, bool kWide>
  void ReadLines(std::size_t fields) {
    if constexpr (kFields != 0) fields = kFields;
    const std::size_t channels = fields - 1;
    double fixed[kFields != 0 ? kFields : 1];
    double* const v = kFields != 0 ? fixed : values.data();
    lines = 0;
    float* out = samples.get();
    std::size_t room = stride;
    const char* p = begin;
    while (p < end) {
      if (lines == room) {
        Grow(channels);
        out = samples.get();
        room = stride;
      }
      const char* q = p;
      for (std::size_t i = 0;; ++i) {
        q = ReadPlainDecimalAt<kWide>(q, end, v[i]);
        if (q == nullptr || q == end) break;
        if (i + 1 < fields) {
          if (*q != '\t') break;
          ++q;
          continue;
        }
        if (*q == '\r') ++q;
        if (q == end || *q != '\n') break;
        ++q;
        goto complete;
      }
      break;  // not an ordinary sample line
    complete:
      if (lines > 0 && v[0] < lastTime) break;
      // Each sample rounded to a float once, stored, and its range checked (SamplesInRange): a
      // slot past the piece's lines is not looked at, so a refused line's samples may be left.
      bool inRange = true;
      for (std::size_t c = 0; c < channels; ++c) {
        const float sample = static_cast<float>(v[c + 1]);
        out[c * room + lines] = sample;
        inRange &= !std::isinf(sample) && !MaybeFloatTie(v[c + 1]);
      }
      if (!inRange) break;
      if (lines == 0) firstTime = v[0];
      lastTime = v[0];
      ++lines;
      p = q;
    }
    stop = p;
  }

  // Twice the room per channel, the samples read so far kept.
  void Grow(std::size_t channels) {
    const std::size_t larger = 2 * stride;
    std::unique_ptr<float[]> moved(new float[larger * channels]);
    for (std::size_t c = 0; c < channels; ++c)
      std::memcpy(moved.get() + c * larger, samples.get() + c * stride, lines * sizeof(float));
    samples = std::move(moved);
    stride = larger;
  }

  // The bytes of a piece per line its buffers first make room for.
  static constexpr std::size_t kLineBytes = 16;
};

class Parser {
 public:
  explicit Parser(std::string_view name) : name_(EchoedPath(name)) {}

  // The bytes of the text still to come after the current line (0: unknown), from which a new
  // record's sample lists are reserved.
  void SetRemainingBytes(std::size_t bytes) { remaining_ = bytes; }

  // Reads the ordinary sample lines at the start of [p, end) as Line would, in one pass over
  // their bytes: each line complete (ended by '\n' inside the text), made of plain decimals
  // separated by tabs (see ReadPlainFields), in a record already begun, its time not running
  // backwards. Returns where it stopped: the start of the first line left to Line (end when
  // every line was read).
  const char* PlainLines(const char* p, const char* const end) {
    auto& records = recording_.records;
    if (!haveHeader_ || newRecord_ || records.empty()) return p;
    auto& record = records.back();
    const std::size_t count = values_.size();
    double* const values = values_.data();
    while (p < end) {
      const char* q = p;
      for (std::size_t i = 0;; ++i) {
        q = ReadPlainDecimalAt(q, end, values[i]);
        if (q == nullptr || q == end) return p;
        if (i + 1 < count) {
          if (*q != '\t') return p;
          ++q;
          continue;
        }
        if (*q == '\r') ++q;
        if (q == end || *q != '\n') return p;
        ++q;
        break;
      }
      Flush();
      if (values[0] < previousTime_ || record.front().size() >= kMaxRecordSamples) return p;
      if (!SamplesInRange(values, count)) return p;  // Line reports it, or reads a tie
      ++lineNo_;
      Append(record);
      p = q;
    }
    return p;
  }

  // Whether the next line is read by PlainLines (the header read, a record begun).
  bool InRecord() const { return haveHeader_ && !newRecord_ && !recording_.records.empty(); }

  // Reads the ordinary sample lines at the start of [p, end) (end just after a line end) as
  // PlainLines would, on this thread and the crew's: the text is cut at line starts into pieces,
  // which the threads take one after the other as they finish (a thread that waits for its
  // processor holds up one small piece, not its share of the window). `pieces` holds two sets of
  // pieces: this window's are read into the set whose samples are not waiting to be appended.
  // This thread first runs `meanwhile` (which must not touch [p, end)) and appends the previous
  // window's samples while the helpers begin, then reads pieces with them. The pieces are checked
  // in order at once (time, record length, line numbers), but their samples are appended only
  // before anything else touches the record (Flush): usually during the next window's reading.
  // Returns where it stopped: the start of the first line left to Line (end when every line was
  // read).
  template <class Meanwhile>
  const char* PieceLines(const char* p, const char* const end, std::vector<Piece>& pieces,
                         Crew& crew, void (*beforePiece)(std::size_t), Meanwhile&& meanwhile) {
    if (!InRecord()) return p;
    const std::size_t n = pieces.size() / 2;
    Piece* const set = pieces.data() + (pending_ == pieces.data() ? n : 0);
    const char* from = p;
    std::size_t most = 0;
    for (std::size_t k = 0; k < n; ++k) {
      const char* to = end;
      if (k + 1 < n) {
        to = p + static_cast<std::size_t>(end - p) / n * (k + 1);
        if (to <= from) {
          to = from;
        } else {
          const void* nl = std::memchr(to - 1, '\n', static_cast<std::size_t>(end - (to - 1)));
          to = nl == nullptr ? end : static_cast<const char*>(nl) + 1;
        }
      }
      set[k].begin = from;
      set[k].end = to;
      most = std::max(most, static_cast<std::size_t>(to - from));
      from = to;
    }
    // Room for a quarter more than this window's largest piece: the next windows' pieces, a few
    // bytes longer or shorter, write the same pages.
    most += most / 4;
    const std::size_t fields = values_.size();
    std::atomic<std::size_t> next{0};
    const std::function<void()> work = [set, &next, n, fields, most, before = beforePiece] {
      for (std::size_t k; (k = next.fetch_add(1)) < n;) {
        if (before != nullptr) before(k);
        set[k].Read(fields, most);
      }
    };
    {
      crew.Start(work);
      const struct Joined {
        Crew& crew;
        ~Joined() { crew.Wait(); }  // also when this thread's part throws
      } joined{crew};
      meanwhile();
      Flush();
      work();
    }
    auto& records = recording_.records;
    std::size_t size = records.back().front().size();
    const char* stop = end;
    std::size_t accepted = 0;
    for (std::size_t k = 0; k < n; ++k) {
      const Piece& piece = set[k];
      if (piece.lines > 0) {
        // The first line is checked here, as PlainLines checks each line; a refused one is
        // left to Line, which reports it.
        if (piece.firstTime < previousTime_ || size + piece.lines > kMaxRecordSamples) {
          stop = piece.begin;
          break;
        }
        if (records.size() == 1 && size == 1) interval_ = piece.firstTime - previousTime_;
        size += piece.lines;
        previousTime_ = piece.lastTime;
        lineNo_ += static_cast<int>(piece.lines);
        accepted = k + 1;
      }
      if (piece.stop != piece.end) {
        stop = piece.stop;
        break;
      }
    }
    pending_ = set;
    pendingPieces_ = accepted;
    return stop;
  }

  // Makes room for `more` samples in every channel of `record`. A short record grows as a
  // vector does; a long one by eight times at a time, at most to what the rest of the text can
  // hold (address space: its pages are taken as the samples arrive), so a long record is moved
  // a few times only and a recording of many records reserves no more than they fill.
  void Room(std::vector<std::vector<float>>& record, std::size_t more) {
    const std::size_t need = record.front().size() + more;
    const std::size_t capacity = record.front().capacity();
    if (need <= capacity || need < kLongRecordSamples) return;
    const std::size_t samples = std::max(need, std::min(reserveSamples_, capacity * 8));
    for (auto& channel : record) {
      channel.reserve(samples);
      AdviseHugePages(channel.data(), channel.capacity() * sizeof(float));
    }
  }

  // Appends the samples of the pieces PieceLines accepted last, if not yet done.
  void Flush() {
    if (pendingPieces_ == 0) return;
    auto& record = recording_.records.back();
    std::size_t more = 0;
    for (std::size_t k = 0; k < pendingPieces_; ++k) more += pending_[k].lines;
    Room(record, more);
    for (std::size_t k = 0; k < pendingPieces_; ++k) {
      const Piece& piece = pending_[k];
      for (std::size_t c = 0; c < record.size(); ++c) {
        const float* samples = piece.samples.get() + c * piece.stride;
        record[c].insert(record[c].end(), samples, samples + piece.lines);
      }
    }
    pendingPieces_ = 0;
    pending_ = nullptr;
  }

  void Line(std::string_view line) {
    Flush();
    ++lineNo_;
    if (line.size() > kMaxLineBytes) Fail(kLongLine);
    if (lineNo_ == 1 && line.substr(0, 3) == "\xEF\xBB\xBF") line.remove_prefix(3);
    const std::string_view trimmed = Trim(line);
    if (trimmed.empty()) return;
    if (trimmed.front() == '#') {
      if (trimmed == "#record") newRecord_ = true;
      return;
    }
    if (!haveHeader_) {
      Header(line);
      haveHeader_ = true;
      return;
    }
    Sample(line);
  }

  // Refuses the line after the last one read: it holds a NUL byte, which no text recording
  // does, or it is longer than any recording's line.
  [[noreturn]] void RefuseNextLine(const std::string& what) {
    Flush();
    ++lineNo_;
    Fail(what);
  }

  Recording Finish() {
    Flush();
    if (!haveHeader_) throw RecordingError(name_ + ": no header line (\"Time [s]\" ...)", 0);
    if (recording_.records.empty()) throw RecordingError(name_ + ": no samples", 0);
    if (recording_.records.front().front().size() >= 2 && !(interval_ > 0.0)) {
      throw RecordingError(name_ + ": the first two samples do not advance in time", 0);
    }
    if (interval_ > 0.0) {
      if (!(interval_ >= kShortestSampleInterval && interval_ <= kLongestSampleInterval)) {
        throw RecordingError(name_ + ": the sample interval of " + ShortestNumber(interval_) +
                                 " s is outside 1e-06 s to 1000 s (1 MHz to 1 mHz), the range "
                                 "the analysis carries",
                             0);
      }
      recording_.sampleInterval = interval_;
    }
    return std::move(recording_);
  }

 private:
  [[noreturn]] void Fail(const std::string& what) const {
    throw RecordingError(name_ + ":" + std::to_string(lineNo_) + ": " + what, lineNo_);
  }

  // "Title [unit]": false when the field has no bracketed unit at its end or no title.
  bool SplitTitle(std::string_view field, RecordingChannel& channel) const {
    field = Trim(field);
    if (field.empty() || field.back() != ']') return false;
    const std::size_t open = field.rfind('[');
    if (open == std::string_view::npos) return false;
    const std::string_view title = Trim(field.substr(0, open));
    const std::string_view unit = Trim(field.substr(open + 1, field.size() - open - 2));
    if (title.empty()) return false;
    RefuseControlCharacter(title);
    RefuseControlCharacter(unit);
    channel.title.clear();
    channel.unit.clear();
    if (!DecodeUtf8(title, channel.title) || !DecodeUtf8(unit, channel.unit)) {
      Fail("malformed header: not UTF-8 text");
    }
    RefuseDisruptiveCharacter(unit, channel.unit);
    return true;
  }

  // A unit heads the columns of tables and the views, as a unit setting does, and refuses what
  // a unit setting refuses (FirstDisruptiveCharacter): beyond the control characters, a line or
  // paragraph separator, a bidirectional control, an invisible character (U+200B, U+FEFF, ...)
  // and U+FFFD. Refused with its line and byte column. A title is a name in the recording's
  // language, where joiners and direction marks are part of the spelling: only its control
  // characters are refused.
  void RefuseDisruptiveCharacter(std::string_view text, std::u16string_view decoded) const {
    const DisruptiveCharacterAt found = FirstDisruptiveCharacter(decoded);
    if (found.kind == DisruptiveCharacter::kNone) return;
    char hex[16];
    std::snprintf(hex, sizeof hex, "U+%04X", static_cast<unsigned>(found.code));
    const std::size_t before = Utf16ToUtf8(decoded.substr(0, found.at)).size();
    const auto column = static_cast<std::size_t>(text.data() - header_.data()) + before + 1;
    throw RecordingError(name_ + ":" + std::to_string(lineNo_) + ":" + std::to_string(column) +
                             ": malformed header: " + DisruptiveCharacterName(found.kind) + " (" +
                             hex + ") in a unit",
                         lineNo_);
  }

  // A title or unit never holds a control character (U+0000 to U+001F, U+007F to U+009F): it
  // would end up inside the lines of tables and summaries. Refused with its line and byte column.
  void RefuseControlCharacter(std::string_view text) const {
    for (std::size_t i = 0; i < text.size(); ++i) {
      const auto byte = static_cast<unsigned char>(text[i]);
      unsigned code = 0;
      if (byte < 0x20 || byte == 0x7F) {
        code = byte;
      } else if (byte == 0xC2 && i + 1 < text.size() &&
                 static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                 static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
        code = static_cast<unsigned char>(text[i + 1]);
      } else {
        continue;
      }
      char hex[8];
      std::snprintf(hex, sizeof hex, "U+%04X", code);
      const auto column = static_cast<std::size_t>(text.data() + i - header_.data()) + 1;
      throw RecordingError(name_ + ":" + std::to_string(lineNo_) + ":" + std::to_string(column) +
                               ": malformed header: a control character (" + hex +
                               ") in a title or unit",
                           lineNo_);
    }
  }

  void Header(std::string_view line) {
    header_ = line;
    const std::vector<std::string_view> fields = SplitTabs(line);
    RecordingChannel time;
    if (!SplitTitle(fields[0], time) || time.title != u"Time" || time.unit != u"s") {
      Fail("malformed header: the first column must be \"Time [s]\", found " + Quote(fields[0]));
    }
    if (fields.size() < 2) Fail("malformed header: no channel after \"Time [s]\"");
    if (fields.size() - 1 > kMaxRecordingChannels) {
      Fail("malformed header: more than " + std::to_string(kMaxRecordingChannels) + " channels");
    }
    recording_.channels.resize(fields.size() - 1);
    for (std::size_t i = 1; i < fields.size(); ++i) {
      if (!SplitTitle(fields[i], recording_.channels[i - 1])) {
        Fail("malformed header: column " + std::to_string(i + 1) + " " + Quote(fields[i]) +
             " is not \"Title [unit]\"");
      }
    }
    values_.resize(fields.size());
  }

  // The fields of a sample line into values_: true when it has as many as the header and each
  // is a number. Nothing is allocated.
  bool ReadFields(std::string_view line) {
    const char* p = line.data();
    const char* const end = p + line.size();
    if (ReadPlainFields(p, end)) return true;
    for (std::size_t i = 0; i < values_.size(); ++i) {
      const bool last = i + 1 == values_.size();
      const char* tab = static_cast<const char*>(std::memchr(p, '\t', static_cast<std::size_t>(end - p)));
      if ((tab == nullptr) != last) return false;  // too few or too many fields
      const char* fieldEnd = last ? end : tab;
      if (!ParseNumber(std::string_view(p, static_cast<std::size_t>(fieldEnd - p)), values_[i]))
        return false;
      p = fieldEnd + 1;
    }
    return true;
  }

  // The common line: each field a plain decimal (no sign '+', no blanks) ended by a tab, the last
  // by the line's end or a carriage return there. The same values ReadFields' general reading
  // gives; false (values_ unspecified) for any other line, which that reading then takes.
  bool ReadPlainFields(const char* p, const char* const end) {
    const std::size_t count = values_.size();
    for (std::size_t i = 0; i < count; ++i) {
      const char* stop = ScanPlainDecimal(p, end);
      if (stop == p) return false;
      const char* const fieldEnd = stop;
      if (i + 1 < count) {
        if (stop == end || *stop != '\t') return false;
        ++stop;
      } else if (stop != end && !(*stop == '\r' && stop + 1 == end)) {
        return false;
      }
      // Read up to the line's end, not the field's: the number stops at its tab all the same,
      // and a short number near the end of a field takes the quick reading too.
      if (ReadPlainDecimalAt(p, end, values_[i]) != fieldEnd) return false;
      p = stop;
    }
    return true;
  }

  void Sample(std::string_view line) {
    if (!ReadFields(line)) {
      // The line is malformed: find what to report, the field count first.
      const std::vector<std::string_view> fields = SplitTabs(line);
      if (fields.size() != values_.size()) {
        Fail("expected " + std::to_string(values_.size()) + " tab-separated values, found " +
             std::to_string(fields.size()));
      }
      for (std::size_t i = 0; i < fields.size(); ++i) {
        if (!ParseNumber(fields[i], values_[i])) {
          Fail("column " + std::to_string(i + 1) + ": " + Quote(fields[i]) + " is not a number");
        }
      }
    }
    // A time beyond a double's range (read as an infinity) is refused as such.
    if (std::isinf(values_[0])) {
      Fail("column 1: " + Quote(Trim(SplitTabs(line)[0])) + " is beyond the range of a time (" +
           ShortestNumber(std::numeric_limits<double>::max()) + " s)");
    }
    // A sample whose double is a tie between two floats is rounded to a float from its text.
    for (std::size_t i = 1; i < values_.size(); ++i) {
      if (MaybeFloatTie(values_[i])) values_[i] = FloatOfField(SplitTabs(line)[i]);
    }
    // Samples are kept as float: a number that rounds past its range would become an infinity;
    // at either end, whether the number is beyond a float's range or a double's, it is refused
    // in one wording. The test is on the rounded float, so the largest float written with nine
    // digits (3.40282347e+38, a little above it as a double) still reads back as itself.
    for (std::size_t i = 1; i < values_.size(); ++i) {
      if (std::isinf(static_cast<float>(values_[i]))) {
        Fail("column " + std::to_string(i + 1) + ": " + Quote(Trim(SplitTabs(line)[i])) +
             " is beyond the range of a sample (" +
             ShortestNumber(std::numeric_limits<float>::max()) + ")");
      }
    }
    auto& records = recording_.records;
    if (newRecord_ || records.empty()) {
      records.emplace_back(recording_.channels.size());
      newRecord_ = false;
      // At most one sample per line of what remains of the text: the bound of a long record's
      // reservations (see Room).
      reserveSamples_ =
          remaining_ > 0
              ? std::min(kMaxRecordSamples,
                         remaining_ / std::max<std::size_t>(line.size() / 2, 1) + 1)
              : 0;
      // The first record takes the bound at once (a recording is most often one record, read
      // without moving its samples); later ones start with the room the record before them
      // took (the records of a protocol are mostly of one length: thousands of short ones take
      // what they hold), up to a long record's, and grow from there (see Room).
      const std::size_t room =
          records.size() == 1
              ? (reserveSamples_ > 0 ? reserveSamples_ : kFirstRecordSamples)
              : std::clamp<std::size_t>(records[records.size() - 2].front().size(), 1,
                                        kLongRecordSamples);
      for (auto& channel : records.back()) {
        channel.reserve(room);
        AdviseHugePages(channel.data(), channel.capacity() * sizeof(float));
      }
    } else if (values_[0] < previousTime_) {
      Fail("time runs backwards (" + ShortestNumber(values_[0]) + " s after " +
           ShortestNumber(previousTime_) + " s)");
    }
    auto& record = records.back();
    if (record.front().size() >= kMaxRecordSamples) {
      Fail("the record has more than " + std::to_string(kMaxRecordSamples) + " samples");
    }
    Append(record);
  }

  // The line's values (checked) as the next sample of the last record.
  void Append(std::vector<std::vector<float>>& record) {
    if (recording_.records.size() == 1 && record.front().size() == 1)
      interval_ = values_[0] - previousTime_;
    previousTime_ = values_[0];
    Room(record, 1);
    for (std::size_t c = 0; c < record.size(); ++c) {
      record[c].push_back(static_cast<float>(values_[c + 1]));
    }
  }

  std::string name_;
  int lineNo_ = 0;
  bool haveHeader_ = false;
  bool newRecord_ = false;
  double previousTime_ = 0.0;
  double interval_ = 0.0;
  std::vector<double> values_;  // one line's fields
  std::string_view header_;     // the header line while it is read
  std::size_t remaining_ = 0;
  // The most samples the last record can take (what the rest of the text can hold; 0: unknown).
  std::size_t reserveSamples_ = 0;
  static constexpr std::size_t kFirstRecordSamples = 16;
  static constexpr std::size_t kLongRecordSamples = std::size_t{1} << 16;
  Recording recording_;
  // The pieces whose samples wait to be appended to the last record (see PieceLines).
  const Piece* pending_ = nullptr;
  std::size_t pendingPieces_ = 0;
};

}  // namespace

#if defined(__x86_64__)
namespace {
__attribute__((target("ssse3,sse4.1"), flatten)) const char* ReadWideRecordingDecimal(
    const char* p, const char* end, double& value) {
  return ReadPlainDecimalAt<true>(p, end, value);
}
}  // namespace
#endif

const char* ReadRecordingDecimal(const char* p, const char* end, double& value, bool wide) {
#if defined(__x86_64__)
  if (wide && WideDecimalsAvailable()) return ReadWideRecordingDecimal(p, end, value);
#endif
  static_cast<void>(wide);
  return ReadPlainDecimalAt(p, end, value);
}

bool WideRecordingDecimals() { return WideDecimalsAvailable(); }

std::size_t Recording::SampleCount() const {
  std::size_t n = 0;
  for (const auto& record : records) n += record.empty() ? 0 : record.front().size();
  return n;
}

std::unique_ptr<HostDoc::DataDocument> Recording::TakeDataDocument() {
  auto document = std::make_unique<HostDoc::DataDocument>(sampleInterval);
  for (const RecordingChannel& channel : channels)
    document->AddChannel(channel.title, channel.unit);
  document->ReserveRecords(records.size());
  for (auto& record : records) {
    document->AddRecord(std::move(record));
    record = {};
  }
  return document;
}

Recording ParseRecording(std::string_view utf8, std::string_view name) {
  Parser parser(name);
  // A NUL byte ends the text: the lines before its own are read, then it is refused (for its
  // line's length when that had outgrown the limit before it, as the file's reader finds).
  const std::size_t nul = utf8.find('\0');
  const char* nulRefusal = kNulByte;
  if (nul != std::string_view::npos) {
    const std::size_t lineStart = utf8.rfind('\n', nul);
    const std::size_t from = lineStart == std::string_view::npos ? 0 : lineStart + 1;
    if (nul - from > kMaxLineBytes) nulRefusal = kLongLine;
    utf8 = utf8.substr(0, from);
  }
  while (!utf8.empty()) {
    const char* const plain = parser.PlainLines(utf8.data(), utf8.data() + utf8.size());
    utf8.remove_prefix(static_cast<std::size_t>(plain - utf8.data()));
    if (utf8.empty()) break;
    const std::size_t end = utf8.find('\n');
    parser.SetRemainingBytes(end == std::string_view::npos ? 0 : utf8.size() - end - 1);
    parser.Line(utf8.substr(0, end));
    if (end == std::string_view::npos) break;
    utf8.remove_prefix(end + 1);
  }
  if (nul != std::string_view::npos) parser.RefuseNextLine(nulRefusal);
  return parser.Finish();
}

RecordingReadPlan DefaultReadPlan(std::size_t fileBytes) {
  RecordingReadPlan plan;
  // A thread per 2 MiB of the file, at most 4, as many as are idle; one for a file under 4 MiB.
  constexpr std::size_t kBytesPerThread = std::size_t{2} << 20;
  const long processors = sw::process::IdleProcessors();
  const std::size_t shares = fileBytes / kBytesPerThread;
  plan.threads = static_cast<unsigned>(std::clamp<long>(
      std::min<long>(processors, static_cast<long>(std::min<std::size_t>(shares, 4))), 1, 4));
  if (shares < 2) plan.threads = 1;
  return plan;
}

namespace {

// The input opened for a recording's reading; its errors as a recording's.
std::unique_ptr<InputFile> OpenRecording(const std::filesystem::path& path) {
  try {
    return std::make_unique<InputFile>(path);
  } catch (const InputFileError& e) {
    const std::string why = e.what();
    throw RecordingError(EchoedPath(path.string()) + ": " +
                             (why == "is a directory" ? why + ", not a recording" : why),
                         0);
  }
}

std::size_t RegularBytes(const InputFile& in) {
  return in.RegularSize() > 0 ? static_cast<std::size_t>(in.RegularSize()) : 0;
}

}  // namespace

Recording ReadRecordingFile(const std::filesystem::path& path) {
  const std::unique_ptr<InputFile> in = OpenRecording(path);
  return ReadRecordingFile(*in, path.string(), DefaultReadPlan(RegularBytes(*in)));
}

Recording ReadRecordingFile(const std::filesystem::path& path, const RecordingReadPlan& plan) {
  const std::unique_ptr<InputFile> in = OpenRecording(path);
  return ReadRecordingFile(*in, path.string(), plan);
}

Recording ReadRecordingFile(InputFile& in, const std::string& name) {
  return ReadRecordingFile(in, name, DefaultReadPlan(RegularBytes(in)));
}

Recording ReadRecordingFile(InputFile& in, const std::string& name,
                            const RecordingReadPlan& plan) {
  const std::size_t size = RegularBytes(in);
  const int fd = in.Descriptor();
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  // Windows of 1 MiB, or of one piece per thread: the lines they complete are parsed in place,
  // a cut line is carried over. The window is allocated once (not zero-filled: only what was
  // read is looked at) and grows only for a line longer than itself. With helper threads, this
  // thread reads the next window into a second buffer (the cut line first) while they begin on
  // the pieces of this one, so that the file's reading is not added to their parsing.
  const unsigned threads = std::max(1u, plan.threads);
  constexpr std::size_t kPiecesPerThread = 4;
  // Two sets of pieces: one window's samples are appended while the next window is read.
  std::vector<Piece> pieces(threads > 1 ? 2 * threads * kPiecesPerThread : 0);
  std::unique_ptr<Crew> crew;  // the helpers, from the first window cut into pieces
  std::size_t capacity =
      threads > 1 ? threads * std::max<std::size_t>(plan.pieceBytes, 1) : std::size_t{1} << 20;
  std::unique_ptr<char[]> buffer(new char[capacity]);
  std::unique_ptr<char[]> next;  // the window read ahead
  std::size_t nextCapacity = 0;
  // Fills `window` from `filled` on as far as the file goes: kMore when it is full, kEnd at the
  // file's end, kFailed for a read error and kNul when a NUL byte came (`filled` then ends
  // before it: the text ends there, and nothing after it is read).
  constexpr int kMore = 1, kEnd = 0, kFailed = -1, kNul = 2;
  const auto fill = [&](char* window, std::size_t& filled, std::size_t room) {
    while (filled < room) {
      const long long got = in.Read(window + filled, room - filled);
      if (got < 0) return kFailed;
      if (got == 0) return kEnd;
      if (const void* nul = std::memchr(window + filled, '\0', static_cast<std::size_t>(got))) {
        filled = static_cast<std::size_t>(static_cast<const char*>(nul) - window);
        return kNul;
      }
      filled += static_cast<std::size_t>(got);
    }
    return kMore;
  };
  Parser parser(name);
  std::size_t filled = 0, consumed = 0;
  bool atEnd = false, nul = false;
  // The window was read ahead: its bytes from `carried` on are new.
  bool readAhead = false;
  std::size_t carried = 0;
  for (;;) {
    std::size_t before = carried;
    if (!readAhead) {
      if (filled == capacity) {  // a line longer than the window
        if (filled > kMaxLineBytes) parser.RefuseNextLine(kLongLine);
        std::unique_ptr<char[]> larger(new char[capacity * 2]);
        std::memcpy(larger.get(), buffer.get(), filled);
        buffer = std::move(larger);
        capacity *= 2;
      }
      before = filled;
      const int status = fill(buffer.get(), filled, capacity);
      if (status == kFailed) throw RecordingError(EchoedPath(name) + ": read error", 0);
      atEnd = status != kMore;
      nul = status == kNul;
      consumed += filled - before;
    }
    readAhead = false;
    const std::string_view text(buffer.get(), filled);
    const char* const last = static_cast<const char*>(::memrchr(text.data(), '\n', filled));
    const std::size_t complete =
        last == nullptr ? 0 : static_cast<std::size_t>(last - text.data()) + 1;
    // The next window into the other buffer: the cut line (from `complete` on), then the file.
    struct Ahead {
      bool ready = false;
      int status = kMore;  // of its reading
      std::size_t carried = 0, filled = 0;
    } ahead;
    const auto readNext = [&] {
      if (atEnd) return;
      if (nextCapacity != capacity) {
        next.reset(new char[capacity]);
        nextCapacity = capacity;
      }
      ahead.carried = ahead.filled = filled - complete;
      std::memcpy(next.get(), buffer.get() + complete, ahead.carried);
      ahead.status = fill(next.get(), ahead.filled, capacity);
      ahead.ready = true;
    };
    std::size_t start = 0;
    bool pieced = pieces.empty();  // the threads read at most once per window
    for (std::size_t at = before;;) {
      if (!pieced && parser.InRecord() &&
          complete - std::min(start, complete) >= pieces.size() / 2) {
        pieced = true;
        if (crew == nullptr) crew = std::make_unique<Crew>(threads - 1);
        start =
            static_cast<std::size_t>(parser.PieceLines(text.data() + start, text.data() + complete,
                                                       pieces, *crew, plan.beforePiece, readNext) -
                                     text.data());
      }
      // The ordinary lines in one pass; a line they cannot take goes through Line.
      start = static_cast<std::size_t>(
          parser.PlainLines(text.data() + start, text.data() + text.size()) - text.data());
      at = std::max(at, start);
      const void* nl = std::memchr(text.data() + at, '\n', text.size() - at);
      if (nl == nullptr) break;
      const auto end = static_cast<std::size_t>(static_cast<const char*>(nl) - text.data());
      parser.SetRemainingBytes(size > consumed ? size - consumed + (filled - end - 1) : filled - end - 1);
      parser.Line(text.substr(start, end - start));
      start = at = end + 1;
    }
    // Every complete line was read; the cut line is what is left (start == complete).
    if (ahead.ready) {
      if (ahead.status == kFailed) throw RecordingError(EchoedPath(name) + ": read error", 0);
      std::swap(buffer, next);
      filled = ahead.filled;
      carried = ahead.carried;
      consumed += filled - carried;
      atEnd = ahead.status != kMore;
      nul = ahead.status == kNul;
      readAhead = true;
      continue;
    }
    // The cut line moves to the front of the window.
    std::memmove(buffer.get(), buffer.get() + start, filled - start);
    filled -= start;
    carried = 0;
    if (atEnd) break;
  }
  // A NUL byte ends the text in the line that holds it; that line is refused for its length
  // when it had outgrown the limit before the NUL came.
  if (nul) parser.RefuseNextLine(filled > kMaxLineBytes ? kLongLine : kNulByte);
  // The file's last line, without its end.
  if (filled > 0) {
    parser.SetRemainingBytes(0);
    parser.Line(std::string_view(buffer.get(), filled));
  }
  return parser.Finish();
}

namespace {

// A title or unit that the header reads back unchanged.
bool HeaderField(const std::u16string& text, bool unit, std::string& out) {
  if (!unit && text.empty()) return false;
  if (!text.empty() && (text.front() == u' ' || text.front() == u'\t' || text.back() == u' ' ||
                        text.back() == u'\t'))
    return false;
  for (const char16_t c : text)
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F) || (unit && c == u'[')) return false;
  // What the reader refuses in a unit (the one list of FirstDisruptiveCharacter).
  if (unit && FirstDisruptiveCharacter(text).kind != DisruptiveCharacter::kNone) return false;
  out.clear();
  return EncodeUtf8(text, out);
}

void AppendNumber(std::string& out, double value, int significant) {
  if (significant > 0)
    AppendSignificantNumber(out, value, significant);
  else
    AppendShortestNumber(out, value);
}

}  // namespace

std::string FormatRecording(const HostDoc::DataDocument& document) {
  const auto fail = [](const std::string& what) -> void { throw RecordingError(what, 0); };
  const int channels = document.ChannelCount();
  const int records = document.RecordCount();
  if (channels == 0) fail("the recording has no channels");
  if (records == 0) fail("the recording has no records");
  const double interval = document.SampleInterval();
  if (!(interval > 0.0) || !std::isfinite(interval)) fail("the sample interval is not positive");
  std::string text = "Time [s]";
  std::string title, unit;
  for (int c = 0; c < channels; ++c) {
    const HostDoc::ChannelInfo& info = document.Channel(c);
    if (!HeaderField(info.title, false, title) || !HeaderField(info.unit, true, unit))
      fail("channel " + std::to_string(c + 1) + " has a title or unit the format cannot hold");
    text += "\t" + title + " [" + unit + "]";
  }
  text += "\n";
  for (int r = 0; r < records; ++r) {
    const std::size_t n = document.Samples(r, 0).size();
    if (n == 0) fail("record " + std::to_string(r + 1) + " has no samples");
    for (int c = 1; c < channels; ++c)
      if (document.Samples(r, c).size() != n)
        fail("the channels of record " + std::to_string(r + 1) + " differ in length");
    if (r == 0 && n == 1 && interval != 0.001)
      fail("the first record has one sample: its interval cannot be written");
    if (r > 0) text += "#record\n";
    for (std::size_t i = 0; i < n; ++i) {
      AppendNumber(text, static_cast<double>(i) * interval, 0);
      for (int c = 0; c < channels; ++c) {
        const float v = document.Samples(r, c)[i];
        if (!std::isfinite(v))
          fail("record " + std::to_string(r + 1) + " holds a sample that is not a number");
        text += '\t';
        AppendNumber(text, static_cast<double>(v), 9);
      }
      text += '\n';
    }
  }
  return text;
}

}  // namespace Vireonix
