// time_axis.h — the time values behind the time axis's labels, their text (FormatTimeText) and
// the tick layout: the tick spacing chosen from the seconds per pixel, and the places of the
// ticks and labels of one record segment.
//
// A time value splits seconds into hours, minutes and seconds. Rounding to the precision can
// carry a value into the next minute: the part of a second rounded up is kept as the carry, so
// the total is exact. Normalising sets the carry when it rounds and clears it otherwise.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "foundation/locale_info.h"
#include "platform/base/windef.h"

namespace TrellDraw {

// Kind word of a time value: the low byte is the kind.
inline constexpr std::uint32_t kTimeSinceFirstRecord = 1;
inline constexpr std::uint32_t kTimeSinceRecordStart = 2;
inline constexpr std::uint32_t kTimeOfDay = 3;
inline constexpr std::uint32_t kTimePlain = 0x10000000;
inline constexpr std::uint32_t kTimeMilliseconds = 0x20000000;
inline constexpr std::uint32_t kTimeUniversal = 0x40000000;
inline constexpr std::uint32_t kTimeSecondsOnly = 0x80000000;

// Format flags of FormatTimeText.
inline constexpr std::uint32_t kFormatUnitLetters = 0x80000;
inline constexpr std::uint32_t kFormatKeepZeros = 0x100000;
inline constexpr std::uint32_t kFormatUtSuffix = 0x200000;
inline constexpr std::uint32_t kFormatHoursMod24 = 0x2000000;
inline constexpr std::uint32_t kFormat12Hour = 0x4000000;
inline constexpr std::uint32_t kFormatFixed = 0x8000000;
inline constexpr std::uint32_t kFormatUnitSuffix = 0x10000000;
inline constexpr std::uint32_t kFormatElapsed = 0x20000000;

// What a time value needs of a record: its start relative to the first record's, its start time
// of day and, for universal time, the date offset (seconds each).
struct RecordTimes {
  double sinceFirst = 0.0;
  double timeOfDay = 0.0;
  double dateOffset = 0.0;
};

struct TimeValue {
  double seconds = 0.0;
  std::uint32_t kind = kTimeSinceRecordStart;
  std::uint32_t formatFlags = 0;
  std::int32_t minutes = 0;
  std::int32_t hours = 0;
  std::int32_t precision = 6;
  double margin = 0.51e-6;
  double carry = 0.0;
  bool negative = false;

  std::uint32_t Kind() const { return kind & 0xFF; }
  bool Plain() const { return (kind & kTimePlain) != 0; }
  // Stores the kind, chooses the format flags and normalises x (plus the record's reference
  // time unless relative). `locale` decides the 12-hour clock of a time of day.
  void Set(std::uint32_t kindWord, const RecordTimes& record, double x, bool relative,
           const Qor::LocaleInfo& locale);
  void Normalise(double x);
  void Add(double x);
  double Total() const;
  void SetPrecision();
  // What Set added to x for this kind.
  double ReferenceTime(const RecordTimes& record) const;
};

// The text of a time value with format flags `flags`, by the locale's separators and designators.
std::u16string FormatTimeText(const TimeValue& value, std::uint32_t flags,
                              const Qor::LocaleInfo& locale);
// The text with the value's own format flags.
std::u16string TimeValueText(const TimeValue& value, const Qor::LocaleInfo& locale);

// The tick layout of one time axis: computed by the data pane for each segment it paints and
// refined by the label drawer.
struct TickLayout {
  double firstLabelTime = 0.0;
  double firstMinorX = 0.0;
  double firstMajorX = 0.0;
  std::int32_t minorsLeft = 0;
  std::int32_t majorsLeft = 0;
  double labelInterval = 0.0;
  double pixelsPerMinor = 0.0;
  std::int32_t minorsPerMajor = 5;
  std::int32_t majorsPerLabel = 1;
  std::uint32_t kind = kTimeSinceRecordStart;
  double firstLabelX = -1.0;
  TimeValue next{};
  std::int32_t minorsBeforeLabel = -1;
  std::int32_t spare = 0;
};

// The tick spacing for `secondsPerPixel` at device scale `scale`, with labels `labelWidth`
// pixels wide.
void ComputeTickSpacing(double secondsPerPixel, double scale, int labelWidth, TickLayout* layout);

// The majors per label of a record `recordSeconds` long: the smallest of 1, 2, 5, 10, 20, …
// (1, 2, 4, 10, 20, 40, … over majors of 3 or 5 units) at which the widest label of the whole
// record, measured by `width` (pixels), leaves at least `room` pixels to its neighbour. `layout`
// is the spacing of ComputeTickSpacing. The choice depends on the record and the spacing only,
// never on the part shown, so every paint of the record spaces its labels alike.
int LabelMajors(const TickLayout& layout, const RecordTimes& record, double recordSeconds,
                const std::function<double(const std::u16string&)>& width, double room,
                const Qor::LocaleInfo& locale);

// The widest label of a record at labels `interval` seconds apart (the multiples of the
// interval within the record's times), measured by `width`.
double WidestLabel(std::uint32_t kind, const RecordTimes& record, double recordSeconds,
                   double interval, const std::function<double(const std::u16string&)>& width,
                   const Qor::LocaleInfo& locale);

// The places of the ticks and labels from the left edge's time in the record (seconds from the
// record's first data position), with a label every `majorsPerLabel` majors.
void LayOutLabels(TickLayout* layout, double leftTime, const RecordTimes& record,
                  double secondsPerPixel, int majorsPerLabel, const Qor::LocaleInfo& locale);

// Advances to the next minor tick: *major tells whether it is a major one, and the label text of
// a labelled tick is returned (empty otherwise).
std::u16string NextTick(TickLayout* layout, bool* major, const Qor::LocaleInfo& locale);

}  // namespace TrellDraw
