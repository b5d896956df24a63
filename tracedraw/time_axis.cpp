/*
 * Turns seconds into axis label text and decides where the ticks and labels of a time axis fall. A
 * value passes through Set into Normalise, which splits it into clock fields; Add joins and splits
 * it again, and TimeValueText prints it. For the axis, ComputeTickSpacing must run first, because
 * LabelMajors and LayOutLabels both recover the major step from the interval it stores.
 * LayOutLabels then loads the countdowns and the first label's value into the TickLayout, and
 * NextTick uses them up one minor tick per call. The layout's kind is read here but not written,
 * so the caller has to set it.
 */
#include "tracedraw/time_axis.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace TrellDraw {
namespace {

// x in fixed notation with `decimals` decimals and the locale's decimal separator.
std::u16string Fixed(double x, int decimals, const Qor::LocaleInfo& locale) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.*f", decimals < 0 ? 0 : decimals, x);
  std::u16string out;
  const char16_t* separator = locale.DecimalSeparator();
  for (const char* p = buffer; *p != 0; ++p) {
    if (*p == '.') {
      out += (separator != nullptr && *separator != 0) ? std::u16string(separator) : u".";
    } else {
      out += static_cast<char16_t>(*p);
    }
  }
  return out;
}

std::u16string Decimal(long long n) {
  const std::string s = std::to_string(n);
  return std::u16string(s.begin(), s.end());
}

std::u16string TwoDigits(long long n) {
  std::u16string s = Decimal(n);
  return s.size() < 2 ? u"0" + s : s;
}

// Removes zeros at the end of the number that ends `text`, keeping one digit after the decimal
// separator; with `dropSingleZero` a lone 0 left there goes with the separator.
void TrimZeros(std::u16string& text, const std::u16string& separator, bool dropSingleZero) {
  // The decimals end the text, so the last separator is the one to search from. Text without it is
  // left alone, which keeps "10" from shrinking to "1". "1.500000" becomes "1.5"; "2.000000"
  // becomes "2.0", or "2" with dropSingleZero.
  const std::size_t at = text.rfind(separator);
  if (separator.empty() || at == std::u16string::npos) return;
  const std::size_t firstDecimal = at + separator.size();
  while (text.size() > firstDecimal + 1 && text.back() == u'0') text.pop_back();
  if (dropSingleZero && text.size() == firstDecimal + 1 && text.back() == u'0') {
    text.erase(at);
  }
}

std::u16string SeparatorOf(const char16_t* s, const char16_t* fallback) {
  return s != nullptr && *s != 0 ? std::u16string(s) : std::u16string(fallback);
}

}  // namespace

// ---- Time values ------------------------------------------------------------------------------

double TimeValue::ReferenceTime(const RecordTimes& record) const {
  switch (Kind()) {
    case kTimeSinceFirstRecord: return record.sinceFirst;
    case kTimeOfDay:
      return record.timeOfDay + ((kind & kTimeUniversal) != 0 ? record.dateOffset : 0.0);
    default: return 0.0;
  }
}

// The kind has to be stored first, since ReferenceTime and Normalise both read it. Precision and
// margin are left as they were, so a value that is set repeatedly keeps them.
void TimeValue::Set(std::uint32_t kindWord, const RecordTimes& record, double x, bool relative,
                    const Qor::LocaleInfo& locale) {
  kind = kindWord;
  formatFlags = 0;
  switch (Kind()) {
    case kTimeSinceFirstRecord:
    case kTimeSinceRecordStart: formatFlags = kFormatElapsed; break;
    case kTimeOfDay:
      if (!locale.Clock24() && (kind & kTimeUniversal) == 0) formatFlags = kFormat12Hour;
      break;
    default: break;
  }
  // A relative x already includes the record's reference time; adding it again would count it
  // twice.
  if (!relative) x += ReferenceTime(record);
  Normalise(x);
}

// Splits the magnitude and keeps the sign apart, so minutes and seconds are not negative for a
// finite clock value. A plain value uses the seconds field alone, and the other fields keep what
// they held.
void TimeValue::Normalise(double x) {
  if (Plain()) {
    seconds = x;
    return;
  }
  negative = x < 0;
  double v = std::fabs(x);
  seconds = std::fmod(v, 60.0);
  carry = 0.0;
  // With the default margin, 59.9999996 lies 4e-7 below the minute and would print as 60.000000.
  // It becomes 1 minute, 0 seconds and a carry of 4e-7, from which Total gets 59.9999996 back. The
  // 0.75 added to v only lifts it over the boundary so that the minutes and hours below count the
  // new minute.
  if (margin > 60.0 - seconds) {
    // Rounds into the next minute: keep what was rounded up.
    carry = negative ? -(60.0 - seconds) : 60.0 - seconds;
    seconds = 0.0;
    v += 0.75;
  }
  if (!std::isfinite(v)) {
    // No clock reading to split: the value stays as given.
    seconds = x;
    carry = 0.0;
    minutes = hours = 0;
    return;
  }
  minutes = static_cast<std::int32_t>(std::floor(std::fmod(v / 60.0, 60.0)));
  // Beyond 2^31 − 1 hours (245 000 years) the count stops at its largest value.
  const double h = std::floor(v / 3600.0);
  // The limit is tested before the cast because converting a double outside the range of int32 is
  // undefined.
  hours = h < 2147483647.0 ? static_cast<std::int32_t>(h) : 2147483647;
}

// Undoes the split of Normalise. Whole days drop out only if the value's own formatFlags hold
// kFormatHoursMod24, which Set does not store there.
double TimeValue::Total() const {
  if (Plain()) return seconds;
  const std::int32_t h = (formatFlags & kFormatHoursMod24) != 0 ? hours % 24 : hours;
  const double magnitude = minutes * 60.0 + h * 3600.0 + seconds - std::fabs(carry);
  return negative ? -magnitude : magnitude;
}

void TimeValue::Add(double x) {
  if (Plain()) {
    seconds += x;
    return;
  }
  // The carry is taken back out first; the sum is split again by the rounding rule.
  const double magnitude = minutes * 60.0 + hours * 3600.0 + seconds - std::fabs(carry);
  Normalise((negative ? -magnitude : magnitude) + x);
}

void TimeValue::SetPrecision() {
  const bool changed = precision != 6;
  const double total = Total();
  precision = 6;
  margin = 0.51e-6;
  // The margin decides which values carry into the next minute, so the new margin must be in place
  // before the total is split again.
  if (changed) Normalise(total);
}

// Writes one of four forms: plain seconds, total milliseconds, total seconds, or hours, minutes
// and seconds. The elapsed form leaves out leading units that are zero: 125 s gives "2:05" and
// 3725.5 s gives "1:02:05.5" with the usual separators. The clock form writes all three.
std::u16string FormatTimeText(const TimeValue& v, std::uint32_t flags,
                              const Qor::LocaleInfo& locale) {
  const std::u16string decimal = SeparatorOf(locale.DecimalSeparator(), u".");
  const std::u16string timeSeparator = SeparatorOf(locale.TimeSeparator(), u":");
  if (v.Plain()) {
    std::u16string text = Fixed(v.seconds, v.precision, locale);
    if ((flags & kFormatKeepZeros) == 0) TrimZeros(text, decimal, false);
    return text;
  }
  const bool timeOfDay = v.Kind() == kTimeOfDay;
  const bool elapsed = (flags & kFormatElapsed) != 0;
  const bool fixedForm = (flags & kFormatFixed) != 0;
  const bool twelve = timeOfDay && !elapsed && (flags & kFormat12Hour) != 0;
  const bool letters = (flags & kFormatUnitLetters) != 0;
  std::u16string text;
  bool hoursOrMinutes = true;
  bool hms = false;
  if ((v.kind & kTimeMilliseconds) != 0 && !timeOfDay) {
    text = Fixed(v.Total() * 1000.0, v.precision, locale);
  } else if ((v.kind & kTimeSecondsOnly) != 0) {
    text = Fixed(v.Total(), v.precision, locale);
  } else {
    hms = true;
    const bool zero = v.hours == 0 && v.minutes == 0 && v.seconds == 0.0;
    if (v.negative && !zero) text += u"-";
    std::int32_t hours = elapsed ? v.hours : v.hours % 24;
    if (twelve) {
      // On the 12-hour clock 0 becomes 12, 12 stays and 13 becomes 1.
      if (hours == 0) {
        hours = 12;
      } else if (hours > 12) {
        hours -= 12;
      }
    }
    hoursOrMinutes = v.hours != 0 || v.minutes != 0;
    if (!elapsed || fixedForm) {
      text += Decimal(hours) + timeSeparator + TwoDigits(v.minutes) + timeSeparator;
    } else {
      const bool useLetters = letters && !fixedForm;
      if (v.hours != 0) {
        text += Decimal(hours) + (useLetters ? u"h" : timeSeparator);
        text += TwoDigits(v.minutes) + (useLetters ? u"m" : timeSeparator);
      } else if (v.minutes != 0) {
        text += Decimal(v.minutes) + (useLetters ? u"m" : timeSeparator);
      }
    }
    // Pads seconds below ten, except where an elapsed time shows seconds alone. The limit lies
    // just under 10 because 9.9999996 prints as 10.000000 and already has two digits.
    if (!(elapsed && !fixedForm && !hoursOrMinutes) && v.seconds < 9.999999) text += u"0";
    // Without the cut to zero, a remainder such as 6e-7 would print as 0.000001.
    text += Fixed(v.seconds < 1e-6 ? 0.0 : v.seconds, v.precision, locale);
  }
  if ((flags & kFormatKeepZeros) == 0) TrimZeros(text, decimal, !fixedForm);
  if (hms && letters && elapsed && !fixedForm) text += u"s";
  if (twelve) {
    // Taken from the stored hours, because the converted hour no longer tells morning from
    // afternoon.
    const bool pm = v.hours % 24 >= 12;
    text += u" ";
    text += pm ? locale.PmDesignator() : locale.AmDesignator();
  }
  if ((flags & kFormatUnitSuffix) != 0) {
    if ((v.kind & kTimeMilliseconds) != 0 && !timeOfDay) {
      // A seconds unit is added only when seconds are all that is shown; "2:05" needs none.
      text += u" ms";
    } else if ((v.kind & kTimeSecondsOnly) != 0 || (hms && !hoursOrMinutes && !timeOfDay)) {
      text += u" s";
    }
  }
  if ((flags & kFormatUtSuffix) != 0 && timeOfDay && (v.kind & kTimeUniversal) != 0) {
    text += u" UT";
  }
  return text;
}

std::u16string TimeValueText(const TimeValue& value, const Qor::LocaleInfo& locale) {
  std::uint32_t flags = value.formatFlags;
  if (value.Kind() == kTimeOfDay) flags |= kFormatHoursMod24;
  return FormatTimeText(value, flags, locale);
}

// ---- Tick layout ------------------------------------------------------------------------------

namespace {
int RoundStep(double x) { return x <= 1 ? 1 : x <= 2 ? 2 : x <= 5 ? 5 : 10; }
}  // namespace

// Picks a major step at least as long as the time d that about 18 scaled pixels cover, rounded up
// in seconds, minutes, hours or days. For p = 0.1 and s = 1, d is 1.8 and RoundStep(2.3) gives a 5
// s major of 50 pixels with five minors of 10. A label 60 pixels wide then needs 60 / 50 + 1 = 2
// majors, so labels come every 10 s. The negated test also turns away a NaN p, leaving the layout
// unchanged.
void ComputeTickSpacing(double p, double s, int labelWidth, TickLayout* layout) {
  if (layout == nullptr || !(p > 0)) return;
  const double d = static_cast<int>(18.001 * s) * p;
  double f = 1.0;
  int e = 1;
  bool six = false;
  if (d < 15) {
    const double g = std::pow(10.0, std::floor(std::log10(d)));
    e = RoundStep(d / g + 0.5);
    f = e * g;
  } else if (d < 900) {
    const double g = std::pow(10.0, std::floor(std::log10(d / 60)));
    e = RoundStep(d / 60 / g + 0.5);
    f = e * g * 60;
    // Steps of 30 s and 1 min split into six minors of 5 s and 10 s; five would give 6 s and 12 s.
    six = f < 61;
  } else if (d < 64800) {
    if (d < 3601) {
      f = 3600;
      e = 1;
      six = true;
    } else {
      const double g = std::pow(10.0, std::floor(std::log10(d / 3600)));
      const double x = d / 3600 / g + 0.5;
      // For d = 7200, x is 2.5 and the step is 6 hours, with six minors of one hour.
      e = x <= 1 ? 1 : x <= 2 ? 2 : x <= 6 ? 6 : x <= 12 ? 12 : 24;
      f = e * g * 3600;
      six = e > 5;
    }
  } else if (d < 86401) {
    f = 86400;
    e = 1;
    six = true;
  } else {
    const double g = std::pow(10.0, std::floor(std::log10(d / 86400)));
    e = RoundStep(d / 86400 / g + 0.5);
    f = e * g * 86400;
  }
  int minors = six ? 6 : (e == 2 ? 4 : 5);
  // Minors closer than about 3 scaled pixels would run together, so the major is only halved.
  if (f / p / minors < static_cast<int>(3 * s)) minors = 2;
  layout->minorsPerMajor = minors;
  layout->pixelsPerMinor = f / p / minors;
  layout->majorsPerLabel =
      static_cast<int>(labelWidth / (layout->pixelsPerMinor * minors)) + 1;
  layout->labelInterval = layout->majorsPerLabel * f;
}

double WidestLabel(std::uint32_t kind, const RecordTimes& record, double recordSeconds,
                   double interval, const std::function<double(const std::u16string&)>& width,
                   const Qor::LocaleInfo& locale) {
  if (!(interval > 0) || !(recordSeconds >= 0) || !std::isfinite(recordSeconds)) return 0.0;
  TimeValue probe;
  probe.Set(kind, record, 0.0, false, locale);
  const double from = probe.ReferenceTime(record);
  const double to = from + recordSeconds;
  // The labels are the multiples j × interval within the record's times.
  const double first = std::ceil(from / interval - 1e-9);
  // The small tolerance keeps a multiple lying exactly on the record's edge when the division
  // comes out slightly off.
  const double last = std::floor(to / interval + 1e-9);
  if (!(last >= first) || !std::isfinite(last - first)) return 0.0;
  double widest = 0.0;
  constexpr int kRun = 12;
  const auto measure = [&](double j0, double j1) {
    // Callers may ask for runs reaching past the record; only labels inside it are measured.
    j0 = std::max(j0, first);
    j1 = std::min(j1, last);
    // Counted: beyond 2^53 a multiple's index plus one is itself.
    const double count = j1 - j0 + 1;
    for (int n = 0; n < count && n <= 4 * kRun; ++n) {
      const double j = j0 + n;
      probe.Set(kind, record, j * interval, true, locale);
      widest = std::max(widest, width(TimeValueText(probe, locale)));
    }
  };
  // A text grows with its number of hours, minutes and decimals. Twelve labels in a row hold
  // every pattern of decimals there is (a cycle of 10 multiples at most); the largest elapsed
  // times lie at the record's end. A time of day can be widest anywhere: each hour that begins
  // within the record (one day's worth: then they repeat) is looked at with its neighbours.
  if (last - first <= 4 * kRun) {
    // Up to 49 labels are all measured, which is also the most that one call of measure visits.
    measure(first, last);
    return widest;
  }
  measure(first, first + kRun - 1);
  measure(last - kRun + 1, last);
  if ((kind & 0xFF) == kTimeOfDay && !(kind & kTimePlain)) {
    double hour = std::ceil(from / 3600.0) * 3600.0;
    for (int n = 0; n < 25 && hour <= to; ++n, hour += 3600.0) {
      // For the hour at 36000 s and an interval of 60 s, j is 600 and labels 588 to 612 are
      // measured.
      const double j = std::floor(hour / interval + 1e-9);
      measure(j - kRun, j + kRun);
    }
  }
  return widest;
}

int LabelMajors(const TickLayout& layout, const RecordTimes& record, double recordSeconds,
                const std::function<double(const std::u16string&)>& width, double room,
                const Qor::LocaleInfo& locale) {
  // An unusable spacing gives one major per label rather than a division by zero below.
  if (!(layout.labelInterval > 0) || layout.majorsPerLabel < 1) return 1;
  const double major = layout.labelInterval / layout.majorsPerLabel;
  const double majorPixels = layout.minorsPerMajor * layout.pixelsPerMinor;
  if (!(major > 0) || !(majorPixels > 0)) return 1;
  // The leading digit of the major step in its own unit (seconds, minutes, hours or days):
  // steps of 3 or 5 units are grouped by 2 and 4 (30 s, 1 min, 2 min; 5, 10, 20 s).
  const double unit = major < 60 ? 1 : major < 3600 ? 60 : major < 86400 ? 3600 : 86400;
  const double scaled = major / unit;
  // The tolerance guards against a logarithm just under a whole number. A 30 s major has lead 3,
  // so its labels are tried at 30, 60 and 120 s.
  const double lead = scaled / std::pow(10.0, std::floor(std::log10(scaled) + 1e-9));
  const bool byFours = std::fabs(lead - 3) < 1e-6 || std::fabs(lead - 5) < 1e-6;
  const double steps[3] = {1, 2, byFours ? 4.0 : 5.0};
  for (double decade = 1; decade < 1e9; decade *= 10) {
    for (double step : steps) {
      const double k = step * decade;
      // A record shorter than the interval holds one label at most.
      if (k * major > recordSeconds) return static_cast<int>(k);
      const double widest =
          WidestLabel(layout.kind, record, recordSeconds, k * major, width, locale);
      // With majors of 50 pixels, a widest label of 60 and a room of 8, k = 1 gives 50 < 68 and k
      // = 2 gives 100, so 2 is returned. The largest k tried is 5e8, which fits an int.
      if (k * majorPixels >= widest + room) return static_cast<int>(k);
    }
  }
  return 1000000000;
}

void LayOutLabels(TickLayout* layout, double leftTime, const RecordTimes& record, double p,
                  int majorsPerLabel, const Qor::LocaleInfo& locale) {
  if (layout == nullptr || !(p > 0) || !(layout->labelInterval > 0)) return;
  TimeValue& value = layout->next;
  // Times are measured from the record's first data position: its time at position 0 is 0.
  const double e = 0.0;
  value.Set(layout->kind, record, leftTime - e, false, locale);
  const double h = value.Total();
  // The major step must be worked out before the next two lines replace the values it comes from.
  const double g = layout->labelInterval / layout->majorsPerLabel;
  layout->majorsPerLabel = std::max(1, majorsPerLabel);
  layout->labelInterval = layout->majorsPerLabel * g;
  const double li = layout->labelInterval;
  // Labels sit on multiples of the interval in the displayed time, reference included, not at
  // multiples counted from the left edge.
  const double first = std::ceil(h / li) * li;
  value.Add(first - h);
  layout->firstLabelTime = value.Total();
  const double minorTime = li / (layout->majorsPerLabel * layout->minorsPerMajor);
  // For an interval of 10 s, minors of 1 s and h = 3.2, the first label is at 10 and t is 7, the
  // 6.8 minors between them rounded.
  const int t = static_cast<int>(std::lround((layout->firstLabelTime - h) / minorTime));
  layout->minorsBeforeLabel = t;
  // Taking the reference time off again makes this a pixel position counted from the record's
  // start, not from the left edge.
  layout->firstLabelX = (layout->firstLabelTime - value.ReferenceTime(record) + e) / p;
  const int m = layout->minorsPerMajor;
  const int mpl = layout->majorsPerLabel;
  layout->firstMinorX = layout->firstLabelX - t * layout->pixelsPerMinor;
  // With m = 5, mpl = 2 and t = 7, two majors and three minors are left: the third NextTick is a
  // major and the eighth carries the label. When t rounds up to a whole label interval, the
  // remainder is 0 and the extra mpl keeps the first label from coming one interval early.
  layout->majorsLeft = (t / m) % mpl + 1 + (mpl * m == t ? mpl : 0);
  layout->firstMajorX = layout->firstLabelX - m * layout->pixelsPerMinor * layout->majorsLeft;
  layout->minorsLeft = t % m + 1;
}

std::u16string NextTick(TickLayout* layout, bool* major, const Qor::LocaleInfo& locale) {
  std::u16string text;
  *major = false;
  // The result describes the tick where firstMinorX stood before this step, so its position has to
  // be read before the call. After LayOutLabels with t = 0, that position is firstLabelX and the
  // first call returns its text.
  layout->firstMinorX += layout->pixelsPerMinor;
  layout->firstMajorX += layout->minorsPerMajor * layout->pixelsPerMinor;
  if (--layout->minorsLeft <= 0) {
    *major = true;
    layout->minorsLeft = layout->minorsPerMajor;
    if (--layout->majorsLeft <= 0) {
      text = TimeValueText(layout->next, locale);
      // Advanced only after the text is taken, so next holds the time of the label still to come.
      layout->next.Add(layout->labelInterval);
      layout->majorsLeft = layout->majorsPerLabel;
    }
  }
  return text;
}

}  // namespace TrellDraw
