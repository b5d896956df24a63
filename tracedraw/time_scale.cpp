#include "tracedraw/time_scale.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include "foundation/ui/window_utils.h"
#include "foundation/xqor.h"
#include "platform/win/gdi/user_draw.h"
#include "platform/win/gdi/wingdi.h"
#include "platform/win/user/winuser.h"
#include "tracedraw/data_pane.h"

namespace TrellDraw {
namespace {

constexpr std::int32_t kTimeScaleRecordVersion = 2;
constexpr const char16_t* kWidestLabel = u"10:00:00.0000 a.m.";
constexpr COLORREF kRecordBoxColour = RGB(30, 30, 108);

SIZE TextSize(HDC dc, const std::u16string& text) {
  SIZE size{0, 0};
  GetTextExtentPoint32W(dc, reinterpret_cast<LPCWSTR>(text.c_str()), static_cast<int>(text.size()),
                        &size);
  return size;
}

}  // namespace

bool RecordNumberShown(std::int64_t q, int number) {
  if (q <= 10) return number % 100 == 0;
  if (q <= 25) return number % 5 == 0;
  if (q <= 50) return number % 2 == 0;
  return true;
}

// ---- TimeLabelDrawer ---------------------------------------------------------------------------

TimeLabelDrawer::TimeLabelDrawer(TimeScale* owner)
    : DrawerBase(kDrawerKindGraticule, (0xC0000000ull << 32) | 0xFFFFFFFFu), owner_(owner) {
  drawingFlags = 0;
}

HRESULT TimeLabelDrawer::GetLayer(LONG* key, LONG* leftMargin, LONG* rightMargin) {
  const int w = owner_ != nullptr ? owner_->LabelWidth() : 0;
  if (key != nullptr) *key = 0;
  if (leftMargin != nullptr) *leftMargin = w / 2;
  if (rightMargin != nullptr) *rightMargin = w / 2;
  return S_OK;
}

HRESULT TimeLabelDrawer::Clone(DWORD, ITrellRecordDrawerFace** copy) {
  if (copy == nullptr) return E_POINTER;
  auto* made = new TimeLabelDrawer(*this);
  made->AddRef();
  *copy = made;
  return S_OK;
}

int TimeLabelDrawer::MajorsPerLabel(HDC dc, std::int32_t record, double p, const RecordTimes& times,
                                    const Qor::LocaleInfo& locale) {
  std::int64_t first = 0, end = 0;
  if (!map_ || map_->GetRecordRange(record, &first, &end) != S_OK || end <= 0) return 1;
  const double seconds = static_cast<double>(end) * p;
  TEXTMETRICW metrics{};
  GetTextMetricsW(dc, &metrics);
  // The same record, spacing and font give the same answer: kept, since each strip of a
  // scrolled axis asks again.
  const MajorsKey key{record,
                      p,
                      layout_.labelInterval / std::max(1, layout_.majorsPerLabel),
                      layout_.minorsPerMajor * layout_.pixelsPerMinor,
                      layout_.kind,
                      seconds,
                      times.sinceFirst,
                      times.timeOfDay,
                      times.dateOffset,
                      metrics.tmAveCharWidth,
                      metrics.tmHeight,
                      &locale};
  for (const auto& [known, majors] : majorsCache_) {
    if (known == key) return majors;
  }
  const auto width = [dc](const std::u16string& text) {
    return static_cast<double>(TextSize(dc, text).cx);
  };
  // Two average characters between neighbouring labels.
  const int majors =
      LabelMajors(layout_, times, seconds, width, 2.0 * metrics.tmAveCharWidth, locale);
  if (majorsCache_.size() >= 64) majorsCache_.erase(majorsCache_.begin());
  majorsCache_.emplace_back(key, majors);
  return majors;
}

HRESULT TimeLabelDrawer::Draw(HDC dc, std::int64_t from, std::int64_t to, RecordOffset at, LONG x,
                              const RECT* clip, DWORD, void* timeAxis, void*) {
  if (dc == nullptr || clip == nullptr) return E_POINTER;
  labels.clear();
  ticks.clear();
  boxes.clear();
  const Qor::LocaleInfo& loc = locale != nullptr ? *locale : Qor::LocaleInfo::Instance();
  const int h = LaneHeight();
  const std::int32_t r = at.record;
  const std::int64_t o = at.offset;
  const int c = x;
  // 1. White under the segment.
  const int fillLeft = r == 0 ? static_cast<int>(clip->left) : std::max(static_cast<int>(clip->left), c);
  const int fillRight = static_cast<int>(std::min<std::int64_t>(c + (to - from), clip->right));
  if (fillLeft < fillRight) {
    const RECT white{fillLeft, 0, fillRight, h};
    FillRect(dc, &white, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  }
  if (timeAxis == nullptr) return S_OK;
  // 2. The pane's layout, refined for this record and device: the label interval is chosen
  // from the widest label of the whole record.
  layout_ = *static_cast<const TickLayout*>(timeAxis);
  double p = 0.0;
  RecordTimes times;
  if (map_) {
    map_->GetSecondsPerPixel(r, &p);
    map_->GetRecordTimes(r, &times.sinceFirst, &times.timeOfDay, &times.dateOffset);
  }
  if (!(p > 0)) return S_OK;
  LayOutLabels(&layout_, static_cast<double>(o) * p, times, p, MajorsPerLabel(dc, r, p, times, loc),
               loc);
  // 3. Labels stop before the next record's start.
  double nextStart = std::numeric_limits<double>::infinity();
  std::int64_t here = 0, next = 0;
  if (map_ && SUCCEEDED(map_->GetRecordStart(r, &here)) &&
      map_->GetRecordStart(r + 1, &next) == S_OK) {
    nextStart = static_cast<double>(next - here);
  }
  // The record's start (its first data position) and its number box there.
  const int recordStart = static_cast<int>(
      std::clamp<std::int64_t>(static_cast<std::int64_t>(c) - o, INT_MIN / 2, INT_MAX / 2));
  RECT box{};
  // (Where the box would be also when it lies off the device: which labels are drawn must not
  // depend on the part shown.)
  const bool hasBox = NumberBox(dc, r, c, o, &box, nullptr);
  // 4. Tick lengths and the label row.
  const double s = DeviceScaleY();
  const int majorLength = static_cast<int>(2 * s);
  const int minorLength = majorLength / 2;
  const int labelY = static_cast<int>(4 * s - 1);
  const int spacing = std::max(1, static_cast<int>(2 * s));
  const RECT& lane = LaneRect();
  const int margin = owner_ != nullptr ? owner_->LabelWidth() / 2 : 0;
  HPEN pen = CreatePen(PS_SOLID, 1, RGB(0, 0, 0));
  HGDIOBJ oldPen = SelectObject(dc, pen);
  const COLORREF oldText = SetTextColor(dc, RGB(0, 0, 0));
  const COLORREF oldBack = SetBkColor(dc, RGB(255, 255, 255));
  const int oldMode = SetBkMode(dc, TRANSPARENT);
  const UINT oldAlign = SetTextAlign(dc, TA_LEFT | TA_TOP);
  // 5. The ticks from the left edge on. A label is drawn wherever its text meets the fill
  // range, also when its tick lies beyond it (within the drawer's margin): what a strip shows
  // then never depends on where the strip ends, so a scrolled axis matches a fresh one.
  const int segmentRight = static_cast<int>(std::min<std::int64_t>(c + (to - from), INT_MAX));
  const int labelReach = margin + 1;
  std::vector<POINT> tickPoints;
  int count = 0;
  for (int u = -layout_.minorsBeforeLabel; std::isfinite(layout_.firstLabelX) && count < 1000000;
       ++u, ++count) {
    const double w = u * layout_.pixelsPerMinor + layout_.firstLabelX;
    const int tx = static_cast<int>(std::floor(w + 0.5)) + c - static_cast<int>(o);
    if (tx >= segmentRight || tx >= fillRight + labelReach) break;
    bool major = false;
    const std::u16string text = NextTick(&layout_, &major, loc);
    if (w < -0.5) continue;
    if (!text.empty()) {
      const SIZE size = TextSize(dc, text);
      // Centred on its tick, as every label. One that would reach back over its record's start
      // (the "0" of every record, half of which would lie left of the record's data, where the
      // axis is not this record's) or meet the record's number box is left out: its tick and the
      // box mark the record's start.
      const int left = tx - static_cast<int>(size.cx) / 2;
      const int right = left + static_cast<int>(size.cx);
      bool fits = nextStart - w > size.cx && left >= recordStart;
      if (hasBox) fits = fits && (left >= box.right + spacing || right + spacing <= box.left);
      // Only a label that lies whole inside the axis is drawn: one the axis's edge would cut is
      // left out, wherever the strip being drawn lies.
      fits = fits && left >= lane.left && right <= lane.right;
      const bool overlaps = right > fillLeft && left < fillRight;
      if (fits && overlaps) {
        TextOutW(dc, left, labelY, reinterpret_cast<LPCWSTR>(text.c_str()),
                 static_cast<int>(text.size()));
        labels.push_back({tx, text, RECT{left, labelY, right, labelY + static_cast<int>(size.cy)}});
      }
    }
    if (tx >= clip->left && tx < clip->right) {
      tickPoints.push_back(POINT{tx, 0});
      tickPoints.push_back(POINT{tx, major ? majorLength : minorLength});
      ticks.emplace_back(tx, major);
    }
  }
  // The ticks in one call (each two-point segment sets the pixels its MoveToEx and LineTo would).
  if (!tickPoints.empty()) {
    const std::vector<DWORD> counts(tickPoints.size() / 2, 2);
    PolyPolyline(dc, tickPoints.data(), counts.data(), static_cast<DWORD>(counts.size()));
  }
  SetTextAlign(dc, oldAlign);
  SetBkMode(dc, oldMode);
  SetTextColor(dc, oldText);
  SetBkColor(dc, oldBack);
  SelectObject(dc, oldPen);
  DeleteObject(pen);
  // 6. The record number.
  DrawRecordNumber(dc, r, c, o);
  return S_OK;
}

namespace {

// The font of the record numbers on `dc`.
HFONT MakeNumberFont(HDC dc) {
  LOGFONTW lf = MakeDialogFont(dc, 8, 0);
  lf.lfWeight = FW_NORMAL;
  lf.lfCharSet = DEFAULT_CHARSET;
  lf.lfPitchAndFamily = FF_SWISS | VARIABLE_PITCH;
  lf.lfOutPrecision = GetDeviceCaps(dc, TECHNOLOGY) == DT_RASDISPLAY ? OUT_DEFAULT_PRECIS
                                                                     : OUT_TT_ONLY_PRECIS;
  return CreateFontIndirectW(&lf);
}

}  // namespace

bool TimeLabelDrawer::NumberBox(HDC dc, std::int32_t record, int c, std::int64_t o, RECT* box,
                                std::u16string* text) {
  if (!map_) return false;
  std::int64_t num = 0, den = 0;
  if (FAILED(map_->GetSizeAnswers(&num, &den)) || den == 0) return false;
  const std::int64_t q = num / den;
  const int n = record + 1;
  if (!RecordNumberShown(q, n)) return false;
  const std::string digits = std::to_string(n);
  const std::u16string number(digits.begin(), digits.end());
  HFONT font = MakeNumberFont(dc);
  HGDIOBJ oldFont = SelectObject(dc, font);
  const SIZE size = TextSize(dc, number);
  SelectObject(dc, oldFont);
  DeleteObject(font);
  // A box wholly left of the device's x 0 is not drawn (it is still where the record's first
  // label starts).
  if (o > c + size.cx && text != nullptr) return false;
  const double s = DeviceScaleY();
  std::int64_t first = 0, end = 0;
  map_->GetRecordRange(record, &first, &end);
  const double width = static_cast<double>(end - first) * s;
  std::int32_t records = 0;
  map_->GetRecordCount(&records);
  int left = static_cast<int>(c - o);
  if (width <= size.cx + 5 * s && record != records - 1) left = left - size.cx / 2 - 2;
  // The first record's box starts on its first data column: nothing lies left of it to draw on.
  if (record == 0) left = std::max(left, static_cast<int>(c - o) + 1);
  *box =
      RECT{left - 1, -1, left + static_cast<int>(size.cx) + 1, static_cast<int>(0.6 * size.cy) + 1};
  if (text != nullptr) *text = number;
  return true;
}

void TimeLabelDrawer::DrawRecordNumber(HDC dc, std::int32_t record, int c, std::int64_t o) {
  RECT box{};
  std::u16string text;
  if (!NumberBox(dc, record, c, o, &box, &text)) return;
  HFONT font = MakeNumberFont(dc);
  HGDIOBJ oldFont = SelectObject(dc, font);
  HBRUSH brush = CreateSolidBrush(kRecordBoxColour);
  FillRect(dc, &box, brush);
  DeleteObject(brush);
  // The number (centred in the box, one pixel inside its ends) only when it lies whole inside
  // the axis: a box the axis's edge cuts through its number (its record's start scrolled out by
  // a few pixels) shows without it.
  const RECT& lane = LaneRect();
  if (box.left + 1 >= lane.left && box.right - 1 <= lane.right) {
    const COLORREF oldText = SetTextColor(dc, RGB(255, 255, 255));
    const int oldMode = SetBkMode(dc, TRANSPARENT);
    const UINT oldAlign = SetTextAlign(dc, TA_LEFT | TA_TOP);
    DrawTextW(dc, reinterpret_cast<LPCWSTR>(text.c_str()), static_cast<int>(text.size()), &box,
              DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    SetTextAlign(dc, oldAlign);
    SetBkMode(dc, oldMode);
    SetTextColor(dc, oldText);
  }
  boxes.push_back(box);
  SelectObject(dc, oldFont);
  DeleteObject(font);
}

// ---- TimeScale ---------------------------------------------------------------------------------

TimeScale::TimeScale(DataPane* owner) : ChildPaneBase(owner, -1) { RefreshFont(); }

TimeScale::~TimeScale() {
  if (font_ != nullptr) DeleteObject(font_);
}

void TimeScale::RefreshFont() {
  if (font_ != nullptr) DeleteObject(font_);
  font_ = nullptr;
  HDC print = owner_->GetPrintDC();
  if (print != nullptr) {
    FontAndMetrics made;
    MakeDefaultGuiFont(made, print, false);
    font_ = CreateFontIndirectW(&static_cast<const LOGFONTW&>(made.font->GetObject()));
  } else {
    HDC screen = GetDC(nullptr);
    const LOGFONTW lf = MakeDialogFont(screen, DefaultDialogPointSize(0), 0);
    ReleaseDC(nullptr, screen);
    font_ = CreateFontIndirectW(&lf);
  }
  int width = 0;
  Measure(print, &width, &axisHeight_);
  labelWidth_ = 0;
}

void TimeScale::Measure(HDC dc, int* labelWidth, int* axisHeight) {
  HDC screen = nullptr;
  HDC target = dc;
  if (target == nullptr) {
    screen = GetDC(nullptr);
    target = screen;
  }
  HGDIOBJ old = SelectObject(target, font_);
  const SIZE size = TextSize(target, kWidestLabel);
  SelectObject(target, old);
  if (screen != nullptr) ReleaseDC(nullptr, screen);
  double sx = 1.0, sy = 1.0;
  owner_->GetDrawingScale(&sx, &sy);
  if (labelWidth != nullptr) *labelWidth = size.cx;
  if (axisHeight != nullptr) *axisHeight = static_cast<int>(5 * sy + size.cy);
}

int TimeScale::LabelWidth() {
  if (labelWidth_ == 0) Measure(nullptr, &labelWidth_, nullptr);
  return labelWidth_;
}

void TimeScale::EnsureLabelDrawer() {
  if (LabelDrawer() != nullptr) return;
  auto* drawer = new TimeLabelDrawer(this);
  drawer->AddRef();
  AddDrawer(0, drawer, 255);
  drawer->SetRecordView(owner_->RecordView(), 0);
  drawer->Release();
}

TimeLabelDrawer* TimeScale::LabelDrawer() const {
  for (const auto& d : drawers_) {
    if (auto* label = dynamic_cast<TimeLabelDrawer*>(d.Get())) return label;
  }
  return nullptr;
}

void TimeScale::DrawSegment(HDC dc, std::int64_t from, std::int64_t to, RecordOffset at, int x,
                            const RECT& segment, DWORD recordFlags, TickLayout* axis, void* data,
                            bool direct) {
  if (rect_.right <= rect_.left || rect_.bottom <= rect_.top) return;
  HDC target = dc;
  // The axis font goes into every DC the drawers may draw on.
  HGDIOBJ old = target != nullptr ? SelectObject(target, font_) : nullptr;
  HDC base = LayerDc(0) != nullptr ? LayerDc(0)->Handle() : nullptr;
  HGDIOBJ oldBase = base != nullptr ? SelectObject(base, font_) : nullptr;
  ChildPaneBase::DrawSegment(target, from, to, at, x, segment, recordFlags, axis, data, direct);
  if (axis != nullptr) lastKind_ = axis->kind | (axis->next.kind & 0xFFFFFF00u);
  if (base != nullptr) SelectObject(base, oldBase);
  if (target != nullptr) SelectObject(target, old);
}

void TimeScale::DrawOverlay(HDC dc) {
  if (dc == nullptr || (lastKind_ & kTimeMilliseconds) == 0 || (lastKind_ & 0xFF) == kTimeOfDay) {
    return;
  }
  const std::u16string text = u"(ms)";
  HGDIOBJ old = SelectObject(dc, font_);
  const SIZE size = TextSize(dc, text);
  const RECT box{rect_.right - size.cx - 9, rect_.top + 2, rect_.right, rect_.bottom};
  const COLORREF oldText = SetTextColor(dc, RGB(0, 0, 0));
  const COLORREF oldBack = SetBkColor(dc, RGB(255, 255, 255));
  const UINT oldAlign = SetTextAlign(dc, TA_LEFT | TA_TOP);
  ExtTextOutW(dc, rect_.right - size.cx - 2, rect_.top + 3, ETO_OPAQUE, &box,
              reinterpret_cast<LPCWSTR>(text.c_str()), static_cast<UINT>(text.size()), nullptr);
  SetTextAlign(dc, oldAlign);
  SetTextColor(dc, oldText);
  SetBkColor(dc, oldBack);
  SelectObject(dc, old);
}

HRESULT TimeScale::Load(Qor::BinIStream& in) {
  std::int32_t version = 0;
  in >> version;
  if (!in.Good()) return QOR_E_INCONSISTENTRECORD;
  if (version > kTimeScaleRecordVersion) throw XQor(QOR_E_NEWERVERSION);
  return S_OK;
}

HRESULT TimeScale::Save(Qor::BinOStream& out) const {
  out << kTimeScaleRecordVersion;
  return out.Good() ? S_OK : E_FAIL;
}

}  // namespace TrellDraw
