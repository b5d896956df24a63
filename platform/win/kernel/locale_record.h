// locale_record.h — the user's regional settings, as GetLocaleInfoW reports them.
//
// There is one process-wide record, by default US English (LCID 1033). Tests and the host may
// replace it (SetLocaleRecord, or ScopedLocaleRecord for a block). It never changes the C run-time
// locale: it only answers GetLocaleInfo. Every LCID gets the record's answers;
// LOCALE_NOUSEROVERRIDE is accepted and ignored; LOCALE_RETURN_NUMBER returns the numeric settings
// as a DWORD (2 units). GetLocaleInfoW returns the units written including the NUL (with size 0:
// the size needed); 0 with ERROR_INSUFFICIENT_BUFFER, ERROR_INVALID_PARAMETER (unknown type, bad
// buffer) or ERROR_INVALID_FLAGS; every read fails with ERROR_INVALID_PARAMETER while `readable` is
// false.
#pragma once
#include <string>

#include "platform/base/windef.h"

using LCTYPE = DWORD;

inline constexpr LCID LOCALE_USER_DEFAULT = 0x0400;
inline constexpr LCID LOCALE_SYSTEM_DEFAULT = 0x0800;
inline constexpr LCID LOCALE_INVARIANT = 0x007F;
inline constexpr LCTYPE LOCALE_NOUSEROVERRIDE = 0x80000000;
inline constexpr LCTYPE LOCALE_RETURN_NUMBER = 0x20000000;
inline constexpr LCTYPE LOCALE_ILANGUAGE = 0x0001;
inline constexpr LCTYPE LOCALE_SENGLANGUAGE = 0x1001;
inline constexpr LCTYPE LOCALE_IDEFAULTCODEPAGE = 0x000B;
inline constexpr LCTYPE LOCALE_IDEFAULTANSICODEPAGE = 0x1004;
inline constexpr LCTYPE LOCALE_SLIST = 0x000C;
inline constexpr LCTYPE LOCALE_SDECIMAL = 0x000E;
inline constexpr LCTYPE LOCALE_STHOUSAND = 0x000F;
inline constexpr LCTYPE LOCALE_SGROUPING = 0x0010;
inline constexpr LCTYPE LOCALE_SDATE = 0x001D;
inline constexpr LCTYPE LOCALE_STIME = 0x001E;
inline constexpr LCTYPE LOCALE_SSHORTDATE = 0x001F;
inline constexpr LCTYPE LOCALE_SLONGDATE = 0x0020;
inline constexpr LCTYPE LOCALE_IDATE = 0x0021;
inline constexpr LCTYPE LOCALE_ITIME = 0x0023;
inline constexpr LCTYPE LOCALE_S1159 = 0x0028;
inline constexpr LCTYPE LOCALE_S2359 = 0x0029;
inline constexpr LCTYPE LOCALE_STIMEFORMAT = 0x1003;
inline constexpr LCTYPE LOCALE_ITIMEMARKPOSN = 0x1005;
inline constexpr DWORD ERROR_INVALID_FLAGS = 1004;

struct LocaleRecord {
  LCID lcid = 1033;
  std::u16string decimalSeparator = u".";
  std::u16string thousandsSeparator = u",";
  std::u16string grouping = u"3;0";
  std::u16string listSeparator = u",";
  std::u16string timeSeparator = u":";
  std::u16string dateSeparator = u"/";
  std::u16string amDesignator = u"AM";
  std::u16string pmDesignator = u"PM";
  std::u16string timeFormat = u"h:mm:ss tt";
  std::u16string shortDateFormat = u"M/d/yyyy";
  std::u16string longDateFormat = u"dddd, MMMM d, yyyy";
  int clock24 = 0;          // LOCALE_ITIME: 1 for a 24-hour clock
  int timeMarkBefore = 0;   // LOCALE_ITIMEMARKPOSN: 1 when AM/PM precedes the time
  int dateOrder = 0;        // LOCALE_IDATE: 0 M-D-Y, 1 D-M-Y, 2 Y-M-D
  int oemCodePage = 437;    // LOCALE_IDEFAULTCODEPAGE
  int ansiCodePage = 1252;  // LOCALE_IDEFAULTANSICODEPAGE
  bool readable = true;     // false: every GetLocaleInfo call fails
};

LocaleRecord GetLocaleRecord();
void SetLocaleRecord(const LocaleRecord& record);
// Back to the US English defaults.
void ResetLocaleRecord();

// Installs a record for the life of the object and restores the previous one afterwards.
class ScopedLocaleRecord {
 public:
  explicit ScopedLocaleRecord(const LocaleRecord& record) : previous_(GetLocaleRecord()) {
    SetLocaleRecord(record);
  }
  ~ScopedLocaleRecord() { SetLocaleRecord(previous_); }
  ScopedLocaleRecord(const ScopedLocaleRecord&) = delete;
  ScopedLocaleRecord& operator=(const ScopedLocaleRecord&) = delete;

 private:
  LocaleRecord previous_;
};

int GetLocaleInfoW(LCID locale, LCTYPE type, LPWSTR data, int size);
// 8-bit form (UTF-8 text); sizes in bytes.
int GetLocaleInfoA(LCID locale, LCTYPE type, LPSTR data, int size);
LCID GetUserDefaultLCID();
LCID GetSystemDefaultLCID();
LCID GetThreadLocale();
BOOL SetThreadLocale(LCID locale);
