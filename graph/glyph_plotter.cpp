#include "graph/glyph_plotter.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>
#include <string>
#include <vector>

#include "foundation/ui/window_utils.h"
#include "graph/line_clip.h"
#include "graph/pixel_math.h"

namespace MGraph1 {
namespace {

// The pen every glyph draw starts with.
constexpr COLORREF kStartPenColour = 0x00FFFF00;
// Marker arrow: tip 10 pixels below the top edge, shoulders 5 below it, 5 wide each side, the
// shaft 3 wide each side.
constexpr int kArrowTip = 10;
constexpr int kArrowShoulder = 5;
constexpr int kArrowHalfWidth = 5;
constexpr int kArrowShaft = 3;
// Labels of horizontal and vertical lines: 9 points, 2 pixels right of the line's start, and
// vertical labels 5 pixels above the bottom edge, rotated by 90°.
constexpr int kLineLabelPoints = 9;
constexpr int kLineLabelInset = 2;
constexpr int kVerticalLabelLift = 5;
constexpr int kVerticalEscapement = 900;
// Labels of sloped lines and curves: 10 points, 5 pixels right of the label x offset and 1 below
// the label y offset; the legend sample lies 5 points lower, 16 points long, 2 points before the
// label.
constexpr int kSlopedLabelPoints = 10;
// The smallest size a sloped line's label is set in to fit the plot's width.
constexpr int kSmallestLabelPoints = 6;
constexpr int kSlopedLabelInset = 5;
// What an equation that is whole at no size leaves in its place, after its relation's name: the
// longer where it fits ("ESPVR: equation left out"). Without a name the text starts after ": ".
constexpr const char16_t* kLeftOutNotes[] = {u": equation left out", u": left out"};
// What stands for the equations of a graph that holds not every one's note.
constexpr const char16_t* kLeftOutTogetherNotes[] = {u": equations left out", u": left out"};
constexpr int kSampleDropPoints = 5;
constexpr int kSampleLengthPoints = 16;
constexpr int kSampleGapPoints = 2;
constexpr int kPointsPerInch = 72;

int PointsToPixels(int points, int dotsPerInch) {
  return TruncToInt(static_cast<double>(points) * dotsPerInch / kPointsPerInch);
}

// The DC set-up of one glyph or function draw and its undoing.
class GlyphPainter {
 public:
  GlyphPainter(HDC dc, HDC attribute, const GlyphPlotter& plotter)
      : dc_(dc), caps_(attribute != nullptr ? attribute : dc), plotter_(plotter) {
    previousPen_ = SelectObject(dc_, GetStockObject(BLACK_PEN));
    previousBrush_ = SelectObject(dc_, GetStockObject(BLACK_BRUSH));
    previousRop_ = SetROP2(dc_, plotter_.RasterOperation());
    previousFill_ = SetPolyFillMode(dc_, WINDING);
    pen_ = CreatePen(plotter_.PenStyle(), plotter_.PenWidth(), penColour_);
    SelectObject(dc_, pen_);
  }
  ~GlyphPainter() {
    SetPolyFillMode(dc_, previousFill_);
    SetROP2(dc_, previousRop_);
    SelectObject(dc_, previousBrush_);
    SelectObject(dc_, previousPen_);
    DeleteObject(pen_);
  }
  GlyphPainter(const GlyphPainter&) = delete;
  GlyphPainter& operator=(const GlyphPainter&) = delete;

  HDC dc() const { return dc_; }

  void UsePen(COLORREF colour) {
    if (colour == penColour_) return;
    HPEN pen = CreatePen(plotter_.PenStyle(), plotter_.PenWidth(), colour);
    SelectObject(dc_, pen);
    DeleteObject(pen_);
    pen_ = pen;
    penColour_ = colour;
  }

  void Line(int x0, int y0, int x1, int y1) {
    MoveToEx(dc_, x0, y0, nullptr);
    LineTo(dc_, x1, y1);
  }

  // Writes `text` at (x, y) with the alignment in a dialog font of `points` and `escapement`.
  void Label(const Qor::String& text, int x, int y, UINT align, int points, int escapement) {
    if (text.Length() == 0) return;
    HFONT font = nullptr;
    CreateDialogFontHandle(caps_, &font, points, escapement, false);
    HGDIOBJ previousFont = SelectObject(dc_, font);
    const UINT previousAlign = SetTextAlign(dc_, align);
    TextOutW(dc_, x, y, text.c_str(), static_cast<int>(text.Length()));
    SetTextAlign(dc_, previousAlign);
    SelectObject(dc_, previousFont);
    DeleteObject(font);
  }

  // The label of a sloped line or curve at the plotter's label offsets, after its legend sample
  // when asked. A centred or right-aligned label is drawn as it is; a left-aligned one (an
  // equation) is set by the EquationSetter: the graph's shared one while the graph draws its
  // labels, else one of its own over this plot alone.
  void OffsetLabel(const RECT& plot, const Qor::String& text, bool legendSample) {
    if (text.Length() == 0) return;
    const int dpiX = GetDeviceCaps(caps_, LOGPIXELSX);
    const int dpiY = GetDeviceCaps(caps_, LOGPIXELSY);
    const int labelDrop = PointsToPixels(plotter_.LabelYOffsetPoints(), dpiY);
    const int x = plot.left + plotter_.LabelXOffsetPixels() + kSlopedLabelInset;
    const int y = plot.top + labelDrop + 1;
    const UINT align = static_cast<UINT>(plotter_.LabelAlignment());
    if ((align & (TA_CENTER | TA_RIGHT)) != 0) {
      DrawSample(legendSample, x, y, dpiX, dpiY);
      Label(text, x, y, align, kSlopedLabelPoints, 0);
      return;
    }
    EquationSetter::Request request{plot,
                                    text,
                                    legendSample,
                                    x,
                                    y,
                                    penColour_,
                                    plotter_.PenStyle(),
                                    plotter_.PenWidth(),
                                    plotter_.RasterOperation()};
    if (EquationSetter* shared = plotter_.SharedEquations()) {
      shared->Add(std::move(request));
      return;
    }
    EquationSetter alone;
    alone.Add(std::move(request));
    alone.Draw(dc_, caps_);
  }

  // The legend sample before a label at (x, y) when asked; the label's x after it.
  int DrawSample(bool legendSample, int x, int y, int dpiX, int dpiY) {
    if (!legendSample) return x;
    const int sampleY = y + PointsToPixels(kSampleDropPoints, dpiY);
    const int sampleEnd = x + PointsToPixels(kSampleLengthPoints, dpiX);
    Line(x, sampleY, sampleEnd, sampleY);
    return sampleEnd + PointsToPixels(kSampleGapPoints, dpiX);
  }

 private:
  HDC dc_;
  HDC caps_;
  const GlyphPlotter& plotter_;
  HGDIOBJ previousPen_ = nullptr;
  HGDIOBJ previousBrush_ = nullptr;
  int previousRop_ = R2_COPYPEN;
  int previousFill_ = ALTERNATE;
  HPEN pen_ = nullptr;
  COLORREF penColour_ = kStartPenColour;
};

// What one draw of a plotter covers: everything, the data alone (its equations follow in a pass
// of their own), or the equations alone.
enum class Pass { kAll, kData, kLabels };

void DrawGlyph(GlyphPainter& painter, const GlyphRecord& glyph, const RECT& plot,
               const Transform& xt, const Transform& yt, Pass pass) {
  if (pass == Pass::kLabels && glyph.kind != GlyphKind::kLine) return;
  const double gx = xt.ToPixel(glyph.x, plot.left);
  const double gy = yt.ToPixel(glyph.y, plot.top);
  HDC dc = painter.dc();
  switch (glyph.kind) {
    case GlyphKind::kMarkerArrow: {
      if (!(plot.left < gx && gx < plot.right)) return;
      const int x = TruncToInt(gx);
      const int t = plot.top;
      const POINT arrow[] = {{x, t + kArrowTip},
                             {x + kArrowHalfWidth, t + kArrowShoulder},
                             {x + kArrowShaft, t + kArrowShoulder},
                             {x + kArrowShaft, t},
                             {x - kArrowShaft, t},
                             {x - kArrowShaft, t + kArrowShoulder},
                             {x - kArrowHalfWidth, t + kArrowShoulder}};
      Polygon(dc, arrow, static_cast<int>(std::size(arrow)));
      return;
    }
    case GlyphKind::kHorizontalLine: {
      if (!(plot.top < gy && gy < plot.bottom)) return;
      const int y = TruncToInt(gy);
      painter.Line(plot.left, y, plot.right, y);
      painter.Label(glyph.label, plot.left + kLineLabelInset, y, TA_BOTTOM | TA_LEFT,
                    kLineLabelPoints, 0);
      return;
    }
    case GlyphKind::kHorizontalSegment: {
      const double gx2 = xt.ToPixel(glyph.x2, plot.left);
      const bool firstInside = plot.left < gx && gx < plot.right;
      const bool secondInside = plot.left < gx2 && gx2 < plot.right;
      if (!(plot.top < gy && gy < plot.bottom) || !(firstInside || secondInside)) return;
      const int y = TruncToInt(gy);
      // From max(gx, left) to min(second x, right), each end also kept within the plot so that an
      // end beyond the other edge draws nothing outside it; a NaN end lies at the plot's edge.
      const int start =
          gx > plot.left ? (gx < plot.right ? TruncToInt(gx) : plot.right) : plot.left;
      const int end =
          gx2 < plot.right ? (gx2 > plot.left ? TruncToInt(gx2) : plot.left) : plot.right;
      painter.Line(start, y, end, y);
      painter.Label(glyph.label, start + kLineLabelInset, y, TA_BOTTOM | TA_LEFT, kLineLabelPoints,
                    0);
      return;
    }
    case GlyphKind::kLine: {
      const double gx2 = xt.ToPixel(glyph.x2, plot.left);
      const double gy2 = yt.ToPixel(glyph.y2, plot.top);
      if (std::isnan(gx) || std::isnan(gy) || std::isnan(gx2) || std::isnan(gy2)) return;
      Segment s{gx, gy, gx2, gy2};
      if (!ClipSegment(s, plot).visible) return;
      if (pass != Pass::kLabels)
        painter.Line(TruncToInt(s.x0), TruncToInt(s.y0), TruncToInt(s.x1), TruncToInt(s.y1));
      if (pass != Pass::kData) painter.OffsetLabel(plot, glyph.label, glyph.legendSample);
      return;
    }
    case GlyphKind::kVerticalLine: {
      if (!(plot.left < gx && gx < plot.right)) return;
      const int x = TruncToInt(gx);
      painter.Line(x, plot.top, x, plot.bottom);
      painter.Label(glyph.label, x, plot.bottom - kVerticalLabelLift, TA_BOTTOM | TA_LEFT,
                    kLineLabelPoints, kVerticalEscapement);
      return;
    }
  }
}

// A pixel coordinate clamped into [low, high] and rounded down after adding 0.5; NaN stays out.
int RoundClamped(double pixel, double low, double high) {
  return TruncToInt(std::floor(std::clamp(pixel, low, high) + 0.5));
}

}  // namespace

ClipGuard ClipToRect(HDC dc, const RECT& rect) {
  ClipGuard guard{dc, false};
  HRGN existing = CreateRectRgn(0, 0, 0, 0);
  if (GetClipRgn(dc, existing) == 1) guard.saved = SaveDC(dc) != 0;
  DeleteObject(existing);
  IntersectClipRect(dc, rect.left, rect.top, rect.right, rect.bottom);
  return guard;
}

void RestoreClipRegion(const ClipGuard& guard) {
  if (guard.dc == nullptr) return;
  if (guard.saved) {
    RestoreDC(guard.dc, -1);
  } else {
    SelectClipRgn(guard.dc, nullptr);
  }
}

// ---- EquationSetter -----------------------------------------------------------------------------

namespace {

// Widths and line heights of texts in the dialog font of a size, on the DC that gives the fonts
// their resolution.
class TextMeasure {
 public:
  explicit TextMeasure(HDC caps) : caps_(caps) {}

  int Width(std::u16string_view text, int points) const {
    HFONT font = nullptr;
    CreateDialogFontHandle(caps_, &font, points, 0, false);
    HGDIOBJ previousFont = SelectObject(caps_, font);
    SIZE size{0, 0};
    GetTextExtentPoint32W(caps_, text.data(), static_cast<int>(text.size()), &size);
    SelectObject(caps_, previousFont);
    DeleteObject(font);
    return size.cx;
  }

  int LineHeight(int points) const {
    HFONT font = nullptr;
    CreateDialogFontHandle(caps_, &font, points, 0, false);
    HGDIOBJ previousFont = SelectObject(caps_, font);
    TEXTMETRICW metrics{};
    GetTextMetricsW(caps_, &metrics);
    SelectObject(caps_, previousFont);
    DeleteObject(font);
    return metrics.tmHeight;
  }

 private:
  HDC caps_;
};

// One way to set a label: its lines, their size and the rows they take.
struct LabelForm {
  std::vector<std::u16string> lines;
  int points = kSlopedLabelPoints;
  int height = 0;
  bool note = false;  // a note that the equation is left out
};

// `whole` on two lines at `points` within `room` pixels: broken at the space nearest the middle
// whose lines both fit, after a comma when one fits. A space after an operator or a sign stays:
// the term goes with its operator. False when no break fits.
bool TwoLines(const TextMeasure& measure, std::u16string_view whole, int points, int room,
              LabelForm& form) {
  std::size_t best = std::u16string_view::npos;
  bool bestAfterComma = false;
  const auto distance = [&](std::size_t k) {
    return k > whole.size() / 2 ? k - whole.size() / 2 : whole.size() / 2 - k;
  };
  for (std::size_t i = 1; i + 1 < whole.size(); ++i) {
    if (whole[i] != u' ') continue;
    const char16_t before = whole[i - 1];
    if (before == u'=' || before == u'+' || before == u'-' || before == u'*' || before == u'/' ||
        before == u'\u2212')
      continue;
    if (measure.Width(whole.substr(0, i), points) > room ||
        measure.Width(whole.substr(i + 1), points) > room)
      continue;
    const bool afterComma = before == u',';
    if (best == std::u16string_view::npos || (afterComma && !bestAfterComma) ||
        (afterComma == bestAfterComma && distance(i) < distance(best))) {
      best = i;
      bestAfterComma = afterComma;
    }
  }
  if (best == std::u16string_view::npos) return false;
  form.lines = {std::u16string(whole.substr(0, best)), std::u16string(whole.substr(best + 1))};
  form.points = points;
  form.height = 2 * measure.LineHeight(points);
  return true;
}

// The name of the relation `equation` gives: the text before ":" in "ESPVR: Pes = …", else the
// left side of "SW = …"; empty when it has neither.
std::u16string RelationName(std::u16string_view equation) {
  std::size_t nameEnd = equation.find(u':');
  if (nameEnd == std::u16string_view::npos) nameEnd = equation.find(u" = ");
  return std::u16string(equation.substr(0, nameEnd == std::u16string_view::npos ? 0 : nameEnd));
}

// Every form of `equation` (none when empty) and then of its `notes` whose lines fit `room`
// pixels, best first: the equation on one line from 10 points down to the smallest size, on two
// lines at it, then a note on one line (the first of `notes` that fits) and on two lines.
std::vector<LabelForm> FormsOf(const TextMeasure& measure, std::u16string_view equation,
                               const std::vector<std::u16string>& notes, int room) {
  std::vector<LabelForm> forms;
  if (room <= 0) return forms;
  const int small = kSmallestLabelPoints;
  if (!equation.empty()) {
    for (int points = kSlopedLabelPoints; points >= small; --points) {
      if (measure.Width(equation, points) > room) continue;
      forms.push_back(LabelForm{{std::u16string(equation)}, points, measure.LineHeight(points)});
    }
    LabelForm split;
    if (TwoLines(measure, equation, small, room, split)) forms.push_back(std::move(split));
  }
  for (const std::u16string& note : notes) {
    if (measure.Width(note, small) > room) continue;
    forms.push_back(LabelForm{{note}, small, measure.LineHeight(small), true});
    break;
  }
  for (const std::u16string& note : notes) {
    LabelForm lines;
    if (!TwoLines(measure, note, small, room, lines)) continue;
    lines.note = true;
    forms.push_back(std::move(lines));
    break;
  }
  return forms;
}

// The tops of labels of `heights` in the order of their own tops `wanted`, between `top` and
// `bottom`: each at its own top, moved up where it would end below `bottom`, never above the end of
// the label before it. False when one does not fit.
bool PlaceLabels(const std::vector<int>& wanted, const std::vector<int>& heights, int top,
                 int bottom, std::vector<int>& tops) {
  tops.assign(wanted.size(), 0);
  int floor = top;
  for (std::size_t i = 0; i < wanted.size(); ++i) {
    const int y = std::max(floor, std::min(wanted[i], bottom - heights[i]));
    if (y + heights[i] > bottom) return false;
    tops[i] = y;
    floor = y + heights[i];
  }
  return true;
}

// A label as set: where it stands and in which form.
struct SetEquation {
  std::size_t request = 0;
  int x = 0;
  int y = 0;
  LabelForm form;
};

}  // namespace

bool EquationSetter::Draw(HDC dc, HDC attribute) {
  std::vector<Request> requests;
  requests.swap(requests_);
  leftOutUnsaid_ = 0;
  if (requests.empty()) return true;
  leftOutUnsaid_ = static_cast<int>(requests.size());  // until they are set
  HDC caps = attribute != nullptr ? attribute : dc;
  const TextMeasure measure(caps);
  const int dpiX = GetDeviceCaps(caps, LOGPIXELSX);
  const int dpiY = GetDeviceCaps(caps, LOGPIXELSY);
  const int sampleWidth = PointsToPixels(kSampleLengthPoints + kSampleGapPoints, dpiX);
  // From the top down, by the labels' own tops.
  std::vector<std::size_t> order(requests.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return requests[a].y < requests[b].y; });

  // Sets every label within `area`; false when not all fit.
  const auto setWithin = [&](const RECT& area, std::vector<SetEquation>& set) {
    const std::size_t n = order.size();
    std::vector<std::vector<LabelForm>> forms(n);
    std::vector<int> wanted(n), xs(n), chosen(n);
    for (std::size_t k = 0; k < n; ++k) {
      const Request& r = requests[order[k]];
      xs[k] = r.x;
      wanted[k] = r.y;
      const int room = area.right - xs[k] - (r.legendSample ? sampleWidth : 0);
      const std::u16string name = RelationName(r.text.View());
      std::vector<std::u16string> notes;
      for (const char16_t* note : kLeftOutNotes)
        notes.push_back(name.empty() ? std::u16string(note + 2) : name + note);
      forms[k] = FormsOf(measure, r.text.View(), notes, room);
      if (forms[k].empty()) return false;
      // The form of fewest rows (the better of equals).
      int fewest = 0;
      for (std::size_t f = 1; f < forms[k].size(); ++f)
        if (forms[k][f].height < forms[k][static_cast<std::size_t>(fewest)].height)
          fewest = static_cast<int>(f);
      chosen[k] = fewest;
    }
    const int top = area.top + 1;
    std::vector<int> heights(n), tops;
    const auto place = [&] {
      for (std::size_t k = 0; k < n; ++k)
        heights[k] = forms[k][static_cast<std::size_t>(chosen[k])].height;
      return PlaceLabels(wanted, heights, top, area.bottom, tops);
    };
    // The area of the white box under label k in form f, and of all of them as chosen.
    const int pad = std::max(1, dpiX / 96);
    const auto boxArea = [&](std::size_t k, int f) {
      const LabelForm& form = forms[k][static_cast<std::size_t>(f)];
      int widest = 0;
      for (const std::u16string& line : form.lines)
        widest = std::max(widest, measure.Width(line, form.points));
      const int sample = requests[order[k]].legendSample ? sampleWidth : 0;
      return static_cast<long long>(widest + sample + 2 * pad) * (form.height + 2 * pad);
    };
    const long long plotArea =
        static_cast<long long>(area.right - area.left) * (area.bottom - area.top);
    const auto within = [&] {
      long long covered = 0;
      for (std::size_t k = 0; k < n; ++k) covered += boxArea(k, chosen[k]);
      return covered * shareDenominator_ <= plotArea;
    };
    if (!place()) return false;
    for (std::size_t k = 0; k < n; ++k) {
      const int fewest = chosen[k];
      for (int f = 0; f < fewest; ++f) {
        chosen[k] = f;
        if (place() && within()) break;
        chosen[k] = fewest;
      }
    }
    // Over its share of the plot the boxes hide the data they stand on: the largest box takes its
    // next smaller form while that still places, an equation first a smaller size (every
    // equation, before any is left out), then its note, until they are within their share or
    // none can be smaller.
    bool notes = false;
    while (!within()) {
      std::size_t largest = n;
      int next = 0;
      long long largestArea = 0;
      for (std::size_t k = 0; k < n; ++k) {
        const long long now = boxArea(k, chosen[k]);
        if (now <= largestArea) continue;
        const int was = chosen[k];
        for (int f = was + 1; f < static_cast<int>(forms[k].size()); ++f) {
          if (boxArea(k, f) >= now || (!notes && forms[k][static_cast<std::size_t>(f)].note))
            continue;
          chosen[k] = f;
          const bool placed = place();
          chosen[k] = was;
          if (!placed) continue;
          largest = k;
          next = f;
          largestArea = now;
          break;
        }
      }
      if (largest == n) {
        if (notes) break;
        notes = true;
        continue;
      }
      chosen[largest] = next;
    }
    // Notes that still cover more than their share give way to one note for them all; a single
    // one is left out.
    if (!within()) return false;
    place();
    set.clear();
    for (std::size_t k = 0; k < n; ++k)
      set.push_back(
          SetEquation{order[k], xs[k], tops[k], forms[k][static_cast<std::size_t>(chosen[k])]});
    return true;
  };

  const RECT plot = requests.front().plot;
  std::vector<SetEquation> set;
  // A last note that covers more than the share stands only where it hides no data.
  bool overTheShare = false;
  if (!setWithin(plot, set)) {
    // Not every label holds even its note within the share: one note for them all, on the first
    // label's place ("ESPVR, EDPVR: equations left out", or a single label's own note), so that
    // none is left out unsaid.
    std::u16string names;
    for (const std::size_t i : order) {
      const std::u16string name = RelationName(requests[i].text.View());
      if (!name.empty()) names += (names.empty() ? u"" : u", ") + name;
    }
    std::vector<std::u16string> notes;
    for (const char16_t* note : order.size() < 2 ? kLeftOutNotes : kLeftOutTogetherNotes)
      notes.push_back(names.empty() ? std::u16string(note + 2) : names + note);
    const Request& first = requests[order.front()];
    std::vector<LabelForm> forms = FormsOf(measure, u"", notes, plot.right - first.x);
    // The first form within the plot's height and the boxes' share of its area, else the first
    // within its height; none: the plot holds no note, nothing is drawn.
    const int notePad = std::max(1, dpiX / 96);
    const long long plotArea =
        static_cast<long long>(plot.right - plot.left) * (plot.bottom - plot.top);
    const auto tallEnough = [&](const LabelForm& form) {
      return plot.top + 1 + form.height <= plot.bottom;
    };
    auto fits = std::find_if(forms.begin(), forms.end(), [&](const LabelForm& form) {
      int widest = 0;
      for (const std::u16string& line : form.lines)
        widest = std::max(widest, measure.Width(line, form.points));
      const long long box =
          static_cast<long long>(widest + 2 * notePad) * (form.height + 2 * notePad);
      return tallEnough(form) && box * shareDenominator_ <= plotArea;
    });
    if (fits == forms.end()) {
      overTheShare = true;
      fits = std::find_if(forms.begin(), forms.end(), tallEnough);
    }
    if (fits == forms.end()) return false;
    Request joint = first;
    joint.legendSample = false;
    const int x = joint.x;
    requests.push_back(std::move(joint));
    set = {SetEquation{requests.size() - 1, x, plot.top + 1, *fits}};
  }
  const RECT area = plot;
  const int pad = std::max(1, dpiX / 96);
  // The box a label stands on at (x, y), the legend sample's room included.
  const auto boxAt = [&](const SetEquation& label, int x, int y) {
    const LabelForm& form = label.form;
    int widest = 0;
    for (const std::u16string& line : form.lines)
      widest = std::max(widest, measure.Width(line, form.points));
    const int sample = requests[label.request].legendSample ? sampleWidth : 0;
    return RECT{x - pad, y - pad, x + sample + widest + pad,
                y + static_cast<int>(form.lines.size()) * measure.LineHeight(form.points) + pad};
  };
  // Notes carry no value: each is left to the owner, or moved to where it hides the fewest data
  // pixels (anything but white within the plot) and no other label: its own place first, then the
  // plot's corners.
  int unsaid = 0;
  std::vector<SetEquation> drawn;
  for (const SetEquation& label : set) {
    const bool joint = requests.size() > order.size();  // one note for them all (or the only)
    if (!label.form.note) {
      drawn.push_back(label);
      continue;
    }
    if (notesElsewhere_) {
      unsaid += joint ? static_cast<int>(order.size()) : 1;
      continue;
    }
    drawn.push_back(label);
  }
  for (SetEquation& label : drawn) {
    if (!label.form.note) continue;
    const RECT own = boxAt(label, label.x, label.y);
    const int w = own.right - own.left, h = own.bottom - own.top;
    const POINT candidates[] = {{label.x, label.y},
                                {area.left + 2 * pad, area.top + pad + 1},
                                {area.right - w + pad, area.top + pad + 1},
                                {area.left + 2 * pad, area.bottom - h + pad},
                                {area.right - w + pad, area.bottom - h + pad}};
    long long best = -1;
    POINT at{label.x, label.y};
    for (const POINT& c : candidates) {
      const RECT box = boxAt(label, c.x, c.y);
      if (box.left < area.left || box.top < area.top || box.right > area.right ||
          box.bottom > area.bottom)
        continue;
      bool overlaps = false;
      for (const SetEquation& other : drawn) {
        if (&other == &label) continue;
        const RECT o = boxAt(other, other.x, other.y);
        if (box.left < o.right && o.left < box.right && box.top < o.bottom && o.top < box.bottom)
          overlaps = true;
      }
      if (overlaps) continue;
      long long hidden = 0;
      for (int y = box.top; y < box.bottom; ++y)
        for (int x = box.left; x < box.right; ++x) {
          const COLORREF colour = GetPixel(dc, x, y);
          if (colour != CLR_INVALID && (colour & 0xFFFFFF) != 0xFFFFFF) ++hidden;
        }
      if (best < 0 || hidden < best) {
        best = hidden;
        at = c;
      }
    }
    label.x = at.x;
    label.y = at.y;
    if (overTheShare && best != 0) {
      unsaid += static_cast<int>(order.size());
      label.form.lines.clear();  // left out: it would hide data
    }
  }
  leftOutUnsaid_ = unsaid;
  for (const SetEquation& label : drawn) {
    if (label.form.lines.empty()) continue;
    const Request& r = requests[label.request];
    const LabelForm& form = label.form;
    const int lineHeight = measure.LineHeight(form.points);
    RECT box = boxAt(label, label.x, label.y);
    box = RECT{std::max(box.left, area.left), std::max(box.top, area.top),
               std::min(box.right, area.right), std::min(box.bottom, area.bottom)};
    FillRect(dc, &box, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    int x = label.x;
    if (r.legendSample) {
      const int previousRop = SetROP2(dc, r.rop2);
      HPEN pen = CreatePen(r.penStyle, r.penWidth, r.colour);
      HGDIOBJ previousPen = SelectObject(dc, pen);
      const int sampleY = label.y + PointsToPixels(kSampleDropPoints, dpiY);
      const int sampleEnd = x + PointsToPixels(kSampleLengthPoints, dpiX);
      MoveToEx(dc, x, sampleY, nullptr);
      LineTo(dc, sampleEnd, sampleY);
      SelectObject(dc, previousPen);
      DeleteObject(pen);
      SetROP2(dc, previousRop);
      x = sampleEnd + PointsToPixels(kSampleGapPoints, dpiX);
    }
    HFONT font = nullptr;
    CreateDialogFontHandle(caps, &font, form.points, 0, false);
    HGDIOBJ previousFont = SelectObject(dc, font);
    const UINT previousAlign = SetTextAlign(dc, TA_LEFT | TA_TOP);
    for (std::size_t i = 0; i < form.lines.size(); ++i)
      TextOutW(dc, x, label.y + static_cast<int>(i) * lineHeight, form.lines[i].c_str(),
               static_cast<int>(form.lines[i].size()));
    SetTextAlign(dc, previousAlign);
    SelectObject(dc, previousFont);
    DeleteObject(font);
  }
  return unsaid == 0;
}

// ---- GlyphPlotter -------------------------------------------------------------------------------

void GlyphPlotter::OnXIntervalChanged(double, double) {
  CopyIntervalInto(dynamic_cast<GlyphPlotData*>(Data()), true);
}

void GlyphPlotter::OnYIntervalChanged(double, double) {
  CopyIntervalInto(dynamic_cast<GlyphPlotData*>(Data()), false);
}

void GlyphPlotter::OnDraw(HDC target, HDC attribute, RECT plot, RECT) {
  DrawPass(target, attribute, plot, deferLabels_ ? 1 : 0);
}

void GlyphPlotter::OnDrawLabels(HDC target, HDC attribute, RECT plot, RECT) {
  if (deferLabels_) DrawPass(target, attribute, plot, 2);
}

void GlyphPlotter::DrawPass(HDC target, HDC attribute, const RECT& plot, int pass) {
  auto* data = dynamic_cast<GlyphPlotData*>(Data());
  if (data == nullptr) return;
  std::int32_t count = 0;
  const GlyphRecord* glyphs = nullptr;
  if (!data->GetGlyphs(XInterval().minimum, XInterval().maximum, SeriesId(), &count, &glyphs) ||
      glyphs == nullptr) {
    return;
  }
  GlyphPainter painter(target, attribute, *this);
  const Transform& xt = TransformOrDefault(TransformKind::kXPixel);
  const Transform& yt = TransformOrDefault(TransformKind::kYPixel);
  for (std::int32_t i = 0; i < count; ++i) {
    painter.UsePen(glyphs[i].colour);
    DrawGlyph(painter, glyphs[i], plot, xt, yt, static_cast<Pass>(pass));
  }
}

// ---- FunctionGlyphPlotterBase -------------------------------------------------------------------

void FunctionGlyphPlotterBase::DrawCurve(HDC dc, const RECT& plot, const Transform& xt,
                                         const Transform& yt, double x0, double x1,
                                         const Curve& curve) {
  if (curve.evaluate == nullptr) return;
  if ((curve.flags & kFunctionHasMinimumX) && curve.minimumX > x0) x0 = curve.minimumX;
  if ((curve.flags & kFunctionHasMaximumX) && curve.maximumX < x1) x1 = curve.maximumX;
  const int width = plot.right - plot.left;
  if (width < 1 || !std::isfinite(x0) || !std::isfinite(x1)) return;
  const double xLow = plot.left - kCurveMargin, xHigh = plot.right + kCurveMargin;
  const double yLow = plot.top - kCurveMargin, yHigh = plot.bottom + kCurveMargin;
  std::array<POINT, 2 * kCurveChunk> points;
  std::array<DWORD, kCurveChunk> counts;
  double start = x0;
  for (int column = 0; column < width; column += kCurveChunk) {
    const int n = std::min(kCurveChunk, width - column);
    const double end = start + (x1 - x0) * n / width;
    DWORD segments = 0;
    bool havePrevious = false;
    POINT previous{0, 0};
    double x = start;
    const double step = n > 1 ? (end - start) / (n - 1) : 0.0;
    for (int i = 0; i < n; ++i) {
      if (i > 0) x += step;
      const double fx = curve.evaluate(curve.record, x);
      const double pxReal = xt.ToPixel(x, plot.left);
      if (std::isnan(fx) || std::isnan(pxReal)) continue;
      // floor(v + 0.5) of the mapped value; the plot's edges are whole pixels, so adding the
      // origin before or after rounding gives the same point.
      const POINT point{RoundClamped(pxReal, xLow, xHigh),
                        RoundClamped(yt.ToPixel(fx, plot.top), yLow, yHigh)};
      if (!havePrevious) {
        // The chunk's first point (or the first with a value) starts the curve.
        previous = point;
        havePrevious = true;
        continue;
      }
      if (point.y < plot.top) continue;  // above the plot: dropped
      points[2 * segments] = previous;
      points[2 * segments + 1] = point;
      counts[segments] = 2;
      ++segments;
      previous = point;
    }
    if (segments > 0) PolyPolyline(dc, points.data(), counts.data(), segments);
    start = end;
  }
}

void FunctionGlyphPlotterBase::DrawPass(HDC target, HDC attribute, const RECT& plot, int pass) {
  auto* data = dynamic_cast<FunctionGlyphPlotData*>(Data());
  if (data == nullptr) return;
  std::int32_t count = 0;
  const void* records = nullptr;
  if (!FetchCurves(*data, &count, &records)) return;
  GlyphPainter painter(target, attribute, *this);
  const Transform* xUnit = GetTransform(TransformKind::kXUnit);
  const Transform* yUnit = GetTransform(TransformKind::kYUnit);
  for (std::int32_t i = 0; i < count; ++i) {
    const Curve curve = CurveOf(records, i);
    painter.UsePen(curve.colour);
    const ClipGuard clip = ClipToRect(target, plot);
    // The function's own x and y are divided by the units' factors before the pixel mapping: a
    // curve takes and gives the values the axes show, while the pixel transforms map stored ones.
    Transform xt = TransformOrDefault(TransformKind::kXPixel);
    Transform yt = TransformOrDefault(TransformKind::kYPixel);
    if (xUnit != nullptr) {
      xt.scale /= xUnit->scale;
      xt.offset *= xUnit->scale;
    }
    if (yUnit != nullptr) {
      yt.scale /= yUnit->scale;
      yt.offset *= yUnit->scale;
    }
    if (static_cast<Pass>(pass) != Pass::kLabels)
      DrawCurve(target, plot, xt, yt, XInterval().minimum, XInterval().maximum, curve);
    if (curve.label != nullptr && static_cast<Pass>(pass) != Pass::kData)
      painter.OffsetLabel(plot, *curve.label, curve.legendSample);
    RestoreClipRegion(clip);
  }
}

}  // namespace MGraph1
