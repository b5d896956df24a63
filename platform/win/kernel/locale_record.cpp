// locale_record.cpp — the process's locale record behind GetLocaleInfo.
#include "platform/win/kernel/locale_record.h"

#include <mutex>
#include <string>

#include "platform/base/winerror.h"
#include "platform/win/kernel/code_pages.h"
#include "platform/win/kernel/last_error.h"

namespace {

// Answers queries about regional settings from one process-wide record guarded by a mutex. Reading
// and replacing copy the whole record under the lock, so a query works on its own consistent
// snapshot. The wide query strips the modifier bits from the type, picks the matching field as
// text or number, and then handles the buffer size; the 8-bit query calls it and converts the
// result to UTF-8. The thread locale is kept apart, per thread, and does not influence the
// answers.
struct State {
  std::mutex mutex;
  LocaleRecord record;
};

// The function-local static is built on first use, so static initializers elsewhere can ask for
// settings whatever the initialization order. The language makes that first construction
// thread-safe.
State& GetState() {
  static State state;
  return state;
}

thread_local LCID g_threadLocale = 0;  // 0: the user default

// std::to_string gives only ASCII digits and perhaps a minus sign, so widening each char to one
// UTF-16 unit is exact.
std::u16string NumberText(int v) {
  const std::string s = std::to_string(v);
  return std::u16string(s.begin(), s.end());
}

// The text of `type`, or false for an unknown type. Numeric settings also give `number`.
bool Answer(const LocaleRecord& r, LCTYPE type, std::u16string& text, int& number, bool& numeric) {
  numeric = false;
  switch (type) {
    case LOCALE_SDECIMAL:
      text = r.decimalSeparator;
      return true;
    case LOCALE_STHOUSAND:
      text = r.thousandsSeparator;
      return true;
    case LOCALE_SGROUPING:
      text = r.grouping;
      return true;
    case LOCALE_SLIST:
      text = r.listSeparator;
      return true;
    case LOCALE_STIME:
      text = r.timeSeparator;
      return true;
    case LOCALE_SDATE:
      text = r.dateSeparator;
      return true;
    case LOCALE_S1159:
      text = r.amDesignator;
      return true;
    case LOCALE_S2359:
      text = r.pmDesignator;
      return true;
    case LOCALE_STIMEFORMAT:
      text = r.timeFormat;
      return true;
    case LOCALE_SSHORTDATE:
      text = r.shortDateFormat;
      return true;
    case LOCALE_SLONGDATE:
      text = r.longDateFormat;
      return true;
    case LOCALE_SENGLANGUAGE:
      text = u"English";
      return true;
    default:
      break;
  }
  // Set before the type is known to be valid; for an unknown type the caller sees false and
  // ignores the other outputs.
  numeric = true;
  switch (type) {
    case LOCALE_ITIME:
      number = r.clock24;
      break;
    case LOCALE_ITIMEMARKPOSN:
      number = r.timeMarkBefore;
      break;
    case LOCALE_IDATE:
      number = r.dateOrder;
      break;
    case LOCALE_IDEFAULTCODEPAGE:
      number = r.oemCodePage;
      break;
    case LOCALE_IDEFAULTANSICODEPAGE:
      number = r.ansiCodePage;
      break;
    case LOCALE_ILANGUAGE: {
      // Four hexadecimal digits, as the platform writes the language id.
      static const char16_t kHex[] = u"0123456789abcdef";
      text.clear();
      // The shifts 12, 8, 4 and 0 emit the highest digit first, so 1033 (0x0409) becomes "0409".
      // This case returns directly because the shared conversion below would replace the text with
      // the decimal "1033".
      for (int shift = 12; shift >= 0; shift -= 4) text.push_back(kHex[(r.lcid >> shift) & 0xF]);
      number = static_cast<int>(r.lcid & 0xFFFF);
      return true;
    }
    default:
      return false;
  }
  // Numeric settings are also available as decimal text, for callers that do not ask for
  // LOCALE_RETURN_NUMBER.
  text = NumberText(number);
  return true;
}

}  // namespace

// Returns a copy, so the strings stay usable after the lock is released even if another thread
// replaces the record.
LocaleRecord GetLocaleRecord() {
  State& s = GetState();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.record;
}

void SetLocaleRecord(const LocaleRecord& record) {
  State& s = GetState();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.record = record;
}

void ResetLocaleRecord() { SetLocaleRecord(LocaleRecord{}); }

int GetLocaleInfoW(LCID, LCTYPE type, LPWSTR data, int size) {
  // A null data pointer is accepted only with size 0, which asks for the needed size.
  if (size < 0 || (size > 0 && data == nullptr)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const LocaleRecord r = GetLocaleRecord();
  if (!r.readable) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const bool returnNumber = (type & LOCALE_RETURN_NUMBER) != 0;
  // The modifier bits must go before the type is compared with the setting constants; the number
  // request is saved first because this erases it.
  type &= ~(LOCALE_NOUSEROVERRIDE | LOCALE_RETURN_NUMBER);
  std::u16string text;
  int number = 0;
  bool numeric = false;
  if (!Answer(r, type, text, number, numeric)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (returnNumber) {
    if (!numeric) {
      SetLastError(ERROR_INVALID_FLAGS);
      return 0;
    }
    // Sizes count 16-bit units, so a DWORD takes two, low half first: 1252 is stored as 0x04E4,
    // then 0.
    if (size == 0) return 2;
    if (size < 2) {
      SetLastError(ERROR_INSUFFICIENT_BUFFER);
      return 0;
    }
    const DWORD value = static_cast<DWORD>(number);
    data[0] = static_cast<WCHAR>(value & 0xFFFF);
    data[1] = static_cast<WCHAR>(value >> 16);
    return 2;
  }
  // The count includes the NUL, so a decimal separator of "." needs 2 units.
  const int needed = static_cast<int>(text.size()) + 1;
  if (size == 0) return needed;
  if (size < needed) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  text.copy(data, text.size());
  data[text.size()] = 0;
  return needed;
}

int GetLocaleInfoA(LCID locale, LCTYPE type, LPSTR data, int size) {
  WCHAR wide[128];
  // Dropping LOCALE_RETURN_NUMBER guarantees NUL-terminated text, which the conversions below rely
  // on when they pass -1 as the length. A text over 127 units does not fit, and the wide call's
  // error is passed on.
  const int n = GetLocaleInfoW(locale, type & ~LOCALE_RETURN_NUMBER, wide, 128);
  if (n == 0) return 0;
  // Measures the UTF-8 form first, since bytes and units can differ: a no-break space is one unit
  // but two bytes.
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
  if (size == 0) return bytes;
  if (data == nullptr || size < bytes) {
    SetLastError(data == nullptr ? ERROR_INVALID_PARAMETER : ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  return WideCharToMultiByte(CP_UTF8, 0, wide, -1, data, size, nullptr, nullptr);
}

LCID GetUserDefaultLCID() { return GetLocaleRecord().lcid; }
LCID GetSystemDefaultLCID() { return GetLocaleRecord().lcid; }
// A stored 0 means no choice was made, so SetThreadLocale(0) returns the thread to the user
// default.
LCID GetThreadLocale() { return g_threadLocale ? g_threadLocale : GetUserDefaultLCID(); }
BOOL SetThreadLocale(LCID locale) {
  g_threadLocale = locale;
  return TRUE;
}
