// time_scale.h — the time axis under the lanes: TimeScale (the child pane with the axis font and
// height, the "(ms)" unit mark and the time scale's settings record) and TimeLabelDrawer (the
// ticks, time labels and record-number boxes of each record segment).
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/bin_stream.h"
#include "platform/owl/gdi_objects.h"
#include "tracedraw/child_pane.h"
#include "tracedraw/drawer_base.h"
#include "tracedraw/time_axis.h"

namespace TrellDraw {

class TimeScale;

// Whether the number box of record number `number` (record index + 1) is shown when a record
// covers `q` pixels on average: q <= 10 multiples of 100, 11-25 multiples of 5, 26-50 even
// numbers, above 50 all.
bool RecordNumberShown(std::int64_t q, int number);

class TimeLabelDrawer final : public DrawerBase {
 public:
  explicit TimeLabelDrawer(TimeScale* owner);
  TimeLabelDrawer(const TimeLabelDrawer& other) = default;

  HRESULT GetLayer(LONG* key, LONG* leftMargin, LONG* rightMargin) override;
  HRESULT Draw(HDC dc, std::int64_t from, std::int64_t to, RecordOffset at, LONG x,
               const RECT* clip, DWORD flags, void* timeAxis, void* data) override;
  HRESULT Clone(DWORD flags, ITrellRecordDrawerFace** copy) override;

  // The layout of the last draw, as the drawer refined it.
  const TickLayout& Layout() const { return layout_; }
  // What the last draw drew: labels {tick x, text, the text's box} and ticks {x, major}.
  struct Label {
    int x;
    std::u16string text;
    RECT box;
  };
  std::vector<Label> labels;
  std::vector<std::pair<int, bool>> ticks;
  std::vector<RECT> boxes;
  // The locale of the label texts (the process's by default).
  const Qor::LocaleInfo* locale = nullptr;

 private:
  void DrawRecordNumber(HDC dc, std::int32_t record, int c, std::int64_t o);
  // The number box of `record` (its start at device x c − o) when the record's number is shown,
  // and its text. Asked for its text, it answers false for a box wholly left of x 0 (not drawn).
  bool NumberBox(HDC dc, std::int32_t record, int c, std::int64_t o, RECT* box,
                 std::u16string* text);
  // The majors per label of `record`, from its widest label in the DC's font.
  int MajorsPerLabel(HDC dc, std::int32_t record, double p, const RecordTimes& times,
                     const Qor::LocaleInfo& locale);

  struct MajorsKey {
    std::int32_t record;
    double p, major, majorPixels;
    std::uint32_t kind;
    double seconds, sinceFirst, timeOfDay, dateOffset;
    LONG averageWidth, height;
    const Qor::LocaleInfo* locale;
    bool operator==(const MajorsKey&) const = default;
  };
  std::vector<std::pair<MajorsKey, int>> majorsCache_;
  TickLayout layout_;
  TimeScale* owner_;
};

class TimeScale final : public ChildPaneBase {
 public:
  explicit TimeScale(DataPane* owner);
  ~TimeScale() override;

  // Chooses the axis font (the print context's GUI font when printing, else the dialog font of
  // 10 points, 12 for Chinese and Japanese) and measures the axis height.
  void RefreshFont();
  // The width and height "10:00:00.0000 a.m." needs in the axis font (on `dc`, or the screen).
  void Measure(HDC dc, int* labelWidth, int* axisHeight);
  int AxisHeight() const { return axisHeight_; }
  int LabelWidth();
  HFONT Font() const { return font_; }
  // The label drawer is made when there is none.
  void EnsureLabelDrawer();
  TimeLabelDrawer* LabelDrawer() const;
  void DrawSegment(HDC dc, std::int64_t from, std::int64_t to, RecordOffset at, int x,
                   const RECT& segment, DWORD recordFlags, TickLayout* axis, void* data,
                   bool direct) override;
  void DrawOverlay(HDC dc);
  std::uint32_t LastKind() const { return lastKind_; }

  // Settings record: version 2; a newer one throws XQor(QOR_E_NEWERVERSION).
  // The labels and record numbers lie whole inside the axis, so a scroll draws it again in full
  // (one row of ticks and a few labels) instead of moving what it showed.
  bool KeepsPixelsOnScroll() const override { return false; }
  HRESULT Load(Qor::BinIStream& in) override;
  HRESULT Save(Qor::BinOStream& out) const override;

 private:
  int axisHeight_ = 0;
  int labelWidth_ = 0;
  HFONT font_ = nullptr;
  std::uint32_t lastKind_ = 0;
};

}  // namespace TrellDraw
