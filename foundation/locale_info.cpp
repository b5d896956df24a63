// locale_info.cpp — reading the regional settings, the process stream locale, and date/time
// reading.
//
// Date rules: the settings' date order decides the fields (an unknown order counts as
// month-day-year). Blanks before each field are skipped, and one separator may follow a field
// (":", the first unit of the date separator, "," or "/").
//   1st field: a month name when it starts with a letter (the order then counts as month-day-year);
//              else a month 1-12 (M-D-Y), a day 1-31 (D-M-Y), a year (Y-M-D, Y-D-M).
//   2nd field: a month name for the year-first orders (Y-D-M then counts as Y-M-D), none for
//              M-D-Y; else a day (M-D-Y, Y-D-M) or a month number (D-M-Y, Y-M-D).
//   3rd field: a month name or number for Y-D-M, a day for Y-M-D, a year otherwise.
// Time rules: hours (0-23 unless tm_mday is 0), ":", minutes 0-59; at the end of the text hours
// above 23 fail; a decimal point next means the two numbers were minutes and seconds (the fraction
// stays unread); otherwise ":" and seconds 0-59 follow.
#include "foundation/locale_info.h"

#include <atomic>
#include <clocale>
#include <cstring>
#include <mutex>

#include "foundation/branded_string.h"
#include "foundation/string_streams.h"
#include "foundation/wide_facets.h"
#include "platform/win/kernel/locale_record.h"

namespace Qor {

std::locale::id time_get::id;

namespace {

constexpr const char16_t* kMonthNames[12] = {u"january",   u"february", u"march",    u"april",
                                             u"may",       u"june",     u"july",     u"august",
                                             u"september", u"october",  u"november", u"december"};

std::atomic<LocaleInfo::MessageSink> g_sink{nullptr};

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
bool IsLetter(char16_t c) { return ToLower16(c) != ToUpper16(c) || (c >= u'a' && c <= u'z'); }

void SkipBlanks(const char16_t*& p, const char16_t* end) {
  while (p < end && (*p == u' ' || *p == u'\t')) ++p;
}

bool ReadNumber(const char16_t*& p, const char16_t* end, int& value) {
  SkipBlanks(p, end);
  if (p >= end || !IsDigit(*p)) return false;
  long v = 0;
  while (p < end && IsDigit(*p)) {
    if (v < 100000000) v = v * 10 + (*p - u'0');
    ++p;
  }
  value = static_cast<int>(v);
  return true;
}

}  // namespace

bool time_get::GetMonthName(const char16_t*& p, const char16_t* end, std::tm& t) const {
  SkipBlanks(p, end);
  const char16_t* q = p;
  std::u16string word;
  while (q < end && IsLetter(*q)) word.push_back(ToLower16(*q++));
  if (word.size() < 3) return false;
  for (int m = 0; m < 12; ++m) {
    const std::u16string_view name(kMonthNames[m]);
    if (word == name || word == name.substr(0, 3) || (m == 8 && word == u"sept")) {
      t.tm_mon = m;
      p = q;
      return true;
    }
  }
  return false;
}

bool time_get::GetYear(const char16_t*& p, const char16_t* end, std::tm& t) const {
  int y = 0;
  if (!ReadNumber(p, end, y)) return false;
  if (y >= 1900) {
    t.tm_year = y - 1900;
  } else if (y <= 34) {
    t.tm_year = y + 100;
  } else if (y <= 135) {
    t.tm_year = y;
  } else {
    return false;
  }
  return true;
}

bool time_get::GetDate(const char16_t*& p, const char16_t* end, std::tm& t) const {
  auto separator = [&](const char16_t*& q) {
    SkipBlanks(q, end);
    if (q < end && (*q == u':' || *q == dateSeparator_ || *q == u',' || *q == u'/')) ++q;
  };
  auto day = [&](const char16_t*& q) {
    int d = 0;
    if (!ReadNumber(q, end, d) || d < 1 || d > 31) return false;
    t.tm_mday = d;
    return true;
  };
  auto month = [&](const char16_t*& q) {
    int m = 0;
    if (!ReadNumber(q, end, m) || m < 1 || m > 12) return false;
    t.tm_mon = m - 1;
    return true;
  };
  DateOrder order = order_;
  if (order < kMonthDayYear || order > kYearDayMonth) order = kMonthDayYear;
  const char16_t* q = p;
  SkipBlanks(q, end);
  // First field.
  if (q < end && IsLetter(*q)) {
    if (!GetMonthName(q, end, t)) return false;
    order = kMonthDayYear;
  } else if (order == kMonthDayYear) {
    if (!month(q)) return false;
  } else if (order == kDayMonthYear) {
    if (!day(q)) return false;
  } else if (!GetYear(q, end, t)) {
    return false;
  }
  separator(q);
  // Second field.
  SkipBlanks(q, end);
  const bool firstIsYear = order == kYearMonthDay || order == kYearDayMonth;
  if (q < end && IsLetter(*q)) {
    if (!firstIsYear || !GetMonthName(q, end, t)) return false;
    order = kYearMonthDay;
  } else if (order == kMonthDayYear || order == kYearDayMonth) {
    if (!day(q)) return false;
  } else if (!month(q)) {
    return false;
  }
  separator(q);
  // Third field.
  SkipBlanks(q, end);
  if (order == kYearDayMonth) {
    if (q < end && IsLetter(*q)) {
      if (!GetMonthName(q, end, t)) return false;
    } else if (!month(q)) {
      return false;
    }
  } else if (order == kYearMonthDay) {
    if (!day(q)) return false;
  } else if (!GetYear(q, end, t)) {
    return false;
  }
  p = q;
  return true;
}

bool time_get::GetTime(const char16_t*& p, const char16_t* end, std::tm& t) const {
  const char16_t* q = p;
  int h = 0, m = 0, s = 0;
  if (!ReadNumber(q, end, h) || h < 0) return false;
  if (t.tm_mday != 0 && h > 23) return false;
  if (q >= end || *q != u':') return false;
  ++q;
  if (!ReadNumber(q, end, m) || m > 59) return false;
  if (q >= end) {
    if (h > 23) return false;
    t.tm_hour = h;
    t.tm_min = m;
    p = q;
    return true;
  }
  if (*q == decimalPoint_) {
    t.tm_hour = 0;
    t.tm_min = h;
    t.tm_sec = m;
    p = q;
    return true;
  }
  if (*q != u':') return false;
  ++q;
  if (!ReadNumber(q, end, s) || s > 59) return false;
  t.tm_hour = h;
  t.tm_min = m;
  t.tm_sec = s;
  p = q;
  return true;
}

// ---- LocaleInfo ---------------------------------------------------------------------------------

void LocaleInfo::SetMessageSink(MessageSink sink) { g_sink = sink; }

LocaleInfo& LocaleInfo::Instance() {
  static LocaleInfo instance(true);
  return instance;
}

LocaleInfo::~LocaleInfo() = default;

namespace {

template <std::size_t N>
bool Read(LCTYPE type, char16_t (&field)[N]) {
  return GetLocaleInfoW(LOCALE_USER_DEFAULT, type, field, static_cast<int>(N)) > 0;
}

bool ReadInt(LCTYPE type, int& value) {
  char16_t text[8] = {};
  if (GetLocaleInfoW(LOCALE_USER_DEFAULT, type, text, 8) <= 0) return false;
  value = 0;
  bool negative = text[0] == u'-';
  for (const char16_t* p = text + (negative ? 1 : 0); IsDigit(*p); ++p)
    value = value * 10 + (*p - u'0');
  if (negative) value = -value;
  return true;
}

bool ReadString(LCTYPE type, String& out) {
  const int n = GetLocaleInfoW(LOCALE_USER_DEFAULT, type, nullptr, 0);
  if (n < 1) return false;
  char16_t* buffer = out.GetBuffer(static_cast<std::uint32_t>(n));
  const int got = GetLocaleInfoW(LOCALE_USER_DEFAULT, type, buffer, n);
  out.ReleaseBuffer();
  return got >= 1;
}

// Each host text once per process.
String HostText(UINT id) { return LoadBrandedString(nullptr, id, true); }

}  // namespace

LocaleInfo::LocaleInfo(bool install) : locale_(std::locale()) {
  bool ok = GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, decimalNarrow_, 8) > 0 &&
            Read(LOCALE_SDECIMAL, decimal_) && Read(LOCALE_STHOUSAND, thousands_) &&
            Read(LOCALE_STIME, timeSeparator_) && Read(LOCALE_SDATE, dateSeparator_) &&
            Read(LOCALE_SLIST, listSeparator_) && Read(LOCALE_S1159, am_) &&
            Read(LOCALE_S2359, pm_);
  int clock = 0, position = 0, codePage = 0;
  ok = ok && ReadInt(LOCALE_ITIME, clock) && ReadInt(LOCALE_ITIMEMARKPOSN, position) &&
       ReadInt(LOCALE_IDEFAULTCODEPAGE, codePage);
  if (ok) {
    clock24_ = clock == 1;
    designatorFirst_ = position != 0;
    codePage_ = static_cast<std::int16_t>(codePage);
    ok = ReadString(LOCALE_STIMEFORMAT, timeFormat_) && ReadString(LOCALE_SLONGDATE, longDate_) &&
         ReadString(LOCALE_SSHORTDATE, shortDate_);
  }
  const String caption = ok ? String() : HostText(20007);
  if (!ok) {
    warning_ = HostText(20008);
  } else {
    const char* numeric = std::setlocale(LC_NUMERIC, nullptr);
    if (install && numeric != nullptr && std::strcmp(numeric, "C") == 0) {
      // The user's settings become the stream locale of the process; the C run-time locale stays.
      const char16_t d = decimal_[0] ? decimal_[0] : u'.';
      const char16_t g = thousands_[0] ? thousands_[0] : u',';
      std::locale l = WithWideFacets(std::locale::classic(), d, g);
      l = std::locale(
          l, new CRTBug_UserRadix_NoThousandsSep<wchar_t>(
                 std::locale::classic(), static_cast<wchar_t>(d), static_cast<wchar_t>(g)));
      l = std::locale(l, new CRTBug_UserRadix_NoThousandsSep<char>(
                             std::locale::classic(), d < 0x80 ? static_cast<char>(d) : '.',
                             g < 0x80 ? static_cast<char>(g) : ','));
      const time_get::DateOrder order = [] {
        int o = 0;
        return ReadInt(LOCALE_IDATE, o) ? static_cast<time_get::DateOrder>(o)
                                        : time_get::kMonthDayYear;
      }();
      l = std::locale(l, new time_getEx(order, dateSeparator_[0], d));
      locale_ = l;
      std::locale::global(l);  // unnamed: the C run-time locale is not touched
      installed_ = true;
    }
    const std::u16string_view decimal(decimal_);
    if (std::u16string_view(dateSeparator_) == decimal) warning_ = HostText(20009);
    if (std::u16string_view(listSeparator_) == decimal) warning_ = HostText(20010);
    if (!(decimal == u"," || decimal == u".")) {
      OFormatStringStream f(HostText(20011));
      OStringStream codes;
      codes.imbue(ClassicLocale());
      codes << std::hex;
      for (char16_t c : decimal) codes << u' ' << static_cast<unsigned>(c);
      f << decimal_ << codes.GetString();
      warning_ = f.GetString();
    }
  }
  if (!warning_.IsEmpty()) {
    if (MessageSink sink = g_sink.load())
      sink(warning_, caption.IsEmpty() ? HostText(20007) : caption);
  }
}

const OsInfoRecord& OsInfo() {
  static const OsInfoRecord record;
  return record;
}

}  // namespace Qor
