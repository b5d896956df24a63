// locale_info.h — the user's regional settings, read once per process, and the number and time
// facets that make them the process's stream locale.
//
// LocaleInfo::Instance() reads the settings (GetLocaleInfoW of the user default locale) on first
// use. When the C run-time numeric locale is still "C" at that moment, it also makes a stream
// locale from the settings — the classic locale with the user's decimal point and thousands
// separator for char, wchar_t and char16_t streams, never any digit grouping — and installs it as
// the global stream locale (std::locale::global with an unnamed locale, which leaves the C run-time
// locale alone). Streams that must not depend on the user's settings imbue Qor::ClassicLocale().
// Ambiguous settings are reported once, through the message sink (a message box in the host):
// date separator = decimal separator (text 20009), list separator = decimal separator (20010), a
// decimal separator other than one "," or "." (20011 with %1 the separator and %2 its character
// codes, each " " + hexadecimal). Unreadable settings report text 20008 and leave the fields empty.
// The caption is text 20007. Texts come from the host application's string table.
#pragma once
#include <cstdint>
#include <ctime>
#include <locale>
#include <string>

#include "foundation/qor_string.h"

// Number punctuation that never groups digits; the other answers come from `base`.
template <typename C>
class NoThousandsSep : public std::numpunct<C> {
 public:
  explicit NoThousandsSep(const std::locale& base, std::size_t refs = 0)
      : std::numpunct<C>(refs),
        decimal_(std::use_facet<std::numpunct<C>>(base).decimal_point()),
        thousands_(std::use_facet<std::numpunct<C>>(base).thousands_sep()),
        truename_(std::use_facet<std::numpunct<C>>(base).truename()),
        falsename_(std::use_facet<std::numpunct<C>>(base).falsename()) {}

 protected:
  C do_decimal_point() const override { return decimal_; }
  C do_thousands_sep() const override { return thousands_; }
  std::string do_grouping() const override { return std::string(); }
  std::basic_string<C> do_truename() const override { return truename_; }
  std::basic_string<C> do_falsename() const override { return falsename_; }

  C decimal_;
  C thousands_;

 private:
  std::basic_string<C> truename_;
  std::basic_string<C> falsename_;
};

// NoThousandsSep answering a stored decimal point and thousands separator.
template <typename C>
class CRTBug_UserRadix_NoThousandsSep : public NoThousandsSep<C> {
 public:
  CRTBug_UserRadix_NoThousandsSep(const std::locale& base, C decimal, C thousands)
      : NoThousandsSep<C>(base) {
    this->decimal_ = decimal;
    this->thousands_ = thousands;
  }
};

namespace Qor {

// Date and time reading by the rules of the user's settings (see locale_info.cpp for the rules).
// Reading stops at `end`; `p` is left after what was read. False when the text does not match.
class time_get : public std::locale::facet {
 public:
  enum DateOrder { kMonthDayYear = 0, kDayMonthYear = 1, kYearMonthDay = 2, kYearDayMonth = 3 };
  static std::locale::id id;

  time_get(DateOrder order, char16_t dateSeparator, char16_t decimalPoint, std::size_t refs = 0)
      : std::locale::facet(refs),
        order_(order),
        dateSeparator_(dateSeparator),
        decimalPoint_(decimalPoint) {}

  // Fills tm_mday, tm_mon (0-11) and tm_year (years since 1900).
  bool GetDate(const char16_t*& p, const char16_t* end, std::tm& t) const;
  // Fills tm_hour, tm_min, tm_sec. Hours above 23 are accepted only when t.tm_mday is 0.
  bool GetTime(const char16_t*& p, const char16_t* end, std::tm& t) const;
  // Fills tm_year by the year rule: 1900 and above as written, 0-34 -> 2000-2034,
  // 35-135 -> 1935-2035, 136-1899 fail.
  bool GetYear(const char16_t*& p, const char16_t* end, std::tm& t) const;
  // Month from its English long or short name (case-insensitive) into tm_mon.
  bool GetMonthName(const char16_t*& p, const char16_t* end, std::tm& t) const;

  DateOrder Order() const { return order_; }

 private:
  DateOrder order_;
  char16_t dateSeparator_;
  char16_t decimalPoint_;
};

class time_getEx : public time_get {
 public:
  using time_get::time_get;
};

class LocaleInfo {
 public:
  // The process-wide object, built on first use (thread-safe).
  static LocaleInfo& Instance();
  virtual ~LocaleInfo();

  const char* DecimalSeparatorNarrow() const { return decimalNarrow_; }
  const char16_t* DecimalSeparator() const { return decimal_; }
  const char16_t* ThousandsSeparator() const { return thousands_; }
  const char16_t* TimeSeparator() const { return timeSeparator_; }
  const char16_t* DateSeparator() const { return dateSeparator_; }
  const char16_t* ListSeparator() const { return listSeparator_; }
  const char16_t* AmDesignator() const { return am_; }
  const char16_t* PmDesignator() const { return pm_; }
  const String& TimeFormat() const { return timeFormat_; }
  const String& ShortDateFormat() const { return shortDate_; }
  const String& LongDateFormat() const { return longDate_; }
  const std::locale& Locale() const { return locale_; }
  std::int16_t DefaultAnsiCodePage() const { return codePage_; }
  bool Clock24() const { return clock24_; }
  bool DesignatorBeforeTime() const { return designatorFirst_; }
  bool LocaleInstalled() const { return installed_; }
  // The message shown at construction (empty when none).
  const String& Warning() const { return warning_; }

  // Reads the settings as LocaleInfo::Instance does; `install` permits installing the global
  // stream locale (tests build private instances with false).
  explicit LocaleInfo(bool install = true);

  // Receives the construction message and its caption; null: the message is only kept in
  // Warning(). Set by the host application framework (a task-modal message box).
  using MessageSink = void (*)(const String& text, const String& caption);
  static void SetMessageSink(MessageSink sink);

 private:
  char decimalNarrow_[8] = {};
  char16_t decimal_[8] = {};
  char16_t thousands_[8] = {};
  char16_t timeSeparator_[8] = {};
  char16_t dateSeparator_[8] = {};
  char16_t listSeparator_[8] = {};
  char16_t am_[16] = {};
  char16_t pm_[16] = {};
  String timeFormat_;
  String shortDate_;
  String longDate_;
  std::locale locale_;
  std::int16_t codePage_ = 0;
  bool clock24_ = false;
  bool designatorFirst_ = false;
  bool installed_ = false;
  String warning_;
};

// The operating system's description as the libraries test it.
struct OsInfoRecord {
  DWORD platformId = 2;  // NT
  DWORD majorVersion = 10;
  DWORD minorVersion = 0;
  DWORD buildNumber = 19045;
  DWORD pageSize = 4096;
  DWORD allocationGranularity = 65536;
  DWORD numberOfProcessors = 1;
  std::int32_t granularityMask = -65536;  // minus the allocation granularity
};
const OsInfoRecord& OsInfo();

}  // namespace Qor
