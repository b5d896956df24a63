#include "module/document_pictures.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/data_position.h"
#include "analysis/host_results_adapter.h"
#include "analysis/plot_series.h"
#include "analysis/settings_source.h"
#include "document/cardyx_document.h"
#include "document/document_pictures.h"
#include "document/setting_ids.h"
#include "foundation/prefixed_unit.h"
#include "graph/graph_window.h"
#include "graph/plotter.h"
#include "hostclient/axis_numbers.h"
#include "hostclient/host_channels.h"
#include "hostclient/recording_interfaces.h"
#include "hostclient/ui/window_picture.h"
#include "hostclient/units_conversion.h"
#include "hostclient/units_map.h"
#include "module/trace_pictures.h"
#include "platform/com/bstr.h"
#include "platform/com/com_object.h"
#include "platform/owl/dc.h"
#include "platform/owl/window.h"
#include "views/view_pictures.h"
#include "views/view_texts.h"

namespace Cardyx {

namespace {

constexpr std::u16string_view kPvLoops = u"pv-loops";
// The graph window's engine draws kGraphInset pixels inside the window.
constexpr int kGraphInset = 5;
// The significant digits of the legend's coefficients and r².
constexpr int kLegendDigits = 4;

// ---- options ------------------------------------------------------------------------------------

// "key=value" pairs separated by ';' whose keys are among `keys` and whose values are
// non-negative integers; false for anything else. Empty pairs (";;", a trailing ';') are skipped.
bool ParseOptions(LPCWSTR text, std::initializer_list<std::u16string_view> keys,
                  std::map<std::u16string, std::int32_t>& out) {
  if (text == nullptr) return true;
  std::u16string_view rest(text);
  while (!rest.empty()) {
    const std::size_t end = std::min(rest.find(u';'), rest.size());
    const std::u16string_view pair = rest.substr(0, end);
    rest.remove_prefix(std::min(end + 1, rest.size()));
    if (pair.empty()) continue;
    const std::size_t equals = pair.find(u'=');
    if (equals == std::u16string_view::npos) return false;
    const std::u16string_view key = pair.substr(0, equals);
    const std::u16string_view value = pair.substr(equals + 1);
    if (std::find(keys.begin(), keys.end(), key) == keys.end()) return false;
    if (value.empty() || value.size() > 9) return false;
    std::string digits;
    for (char16_t c : value) {
      if (c < u'0' || c > u'9') return false;
      digits += static_cast<char>(c);
    }
    std::int32_t n = 0;
    std::from_chars(digits.data(), digits.data() + digits.size(), n);
    out[std::u16string(key)] = n;
  }
  return true;
}

// ---- what the picture draws ---------------------------------------------------------------------

// The picture's sizes in pixels. One unit is a pixel of a 96-DPI screen in a picture of 800 x 600
// or smaller; it grows with the screen's DPI and with the picture beyond that size, so that text,
// lines and markers keep their share of a larger picture.
struct PvStyle {
  double unit = 1.0;
  int font = 12;  // the text's em height (9 points at 96 DPI)
  int gap = 4, tick = 5;
  int loopPen = 1, relationPen = 2, framePen = 1, markerHalf = 2;
};

PvStyle StyleFor(int dpi, LONG width, LONG height) {
  PvStyle s;
  const double grow = std::max(1.0, std::min(width / 800.0, height / 600.0));
  s.unit = std::max(1.0, dpi / 96.0) * grow;
  const auto scaled = [&s](double pixels, int least) {
    return std::max(least, static_cast<int>(std::lround(pixels * s.unit)));
  };
  s.font = scaled(12, 12);
  s.gap = scaled(4, 4);
  s.tick = scaled(5, 5);
  // Hairline loops: a line per loop, so that two hundred of them stay apart.
  s.loopPen = scaled(0.5, 1);
  s.relationPen = scaled(1.5, 2);
  s.framePen = scaled(1, 1);
  s.markerHalf = scaled(1.5, 2);
  return s;
}

// A series of points in display units.
struct PointSeries {
  std::vector<float> x, y;
  COLORREF colour = 0;
};

enum class Sample { kLine, kTriangle, kSquare };

// A fitted relation across the plot: P = a + b·V (linear) or P = a·exp(b·V).
struct Relation {
  bool exponential = false;
  double a = 0, b = 0;
  COLORREF colour = 0;
  double At(double v) const { return exponential ? a * std::exp(b * v) : a + b * v; }
};

struct LegendEntry {
  Sample sample = Sample::kLine;
  COLORREF colour = 0;
  std::u16string text;
  bool relation = false;  // the relations stand in the legend's second column when there is room
};

// Axis ticks: the values, and the decimals their numbers are written with.
struct Ticks {
  std::vector<double> values;
  int decimals = 0;
  double step = 0.0;
};

// Everything the picture's windows draw, in display units, with the layout made for its size.
struct PvLoopsData {
  PvStyle style;
  std::vector<PointSeries> loops;
  PointSeries endDiastolic, endSystolic;
  std::vector<Relation> relations;
  std::vector<LegendEntry> legend;
  std::u16string xTitle, yTitle;
  double xMin = 0, xMax = 1, yMin = 0, yMax = 1;
  Ticks xTicks, yTicks;
  // Two legend columns (the marks, then the relations) or one.
  bool legendColumns = false;
  int legendColumnWidth = 0;
};

// A font of the picture: Arial at the style's em height, optionally turned by 90 degrees.
HFONT PictureFont(const PvStyle& style, bool vertical) {
  const int angle = vertical ? 900 : 0;
  return CreateFontW(-style.font, 0, angle, angle, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                     OUT_TT_ONLY_PRECIS, CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY,
                     FF_SWISS | VARIABLE_PITCH, u"Arial");
}

SIZE TextSize(HDC dc, std::u16string_view text) {
  SIZE size{0, 0};
  GetTextExtentPoint32W(dc, text.data(), static_cast<int>(text.size()), &size);
  return size;
}

void DrawText(HDC dc, int x, int y, UINT align, std::u16string_view text) {
  SetTextAlign(dc, align);
  TextOutW(dc, x, y, text.data(), static_cast<int>(text.size()));
}

// A number with `significant` digits, trailing zeros kept ("%#.*g"), as the legend writes the
// relations' coefficients. A point with no digit after it ("9378." or "1.e+05", which "%#g" writes
// where every digit stands before it) is left out: it reads as a cut number.
std::u16string Significant(double value, int significant) {
  char text[32];
  std::snprintf(text, sizeof text, "%#.*g", significant, value);
  std::string number(text);
  const std::size_t point = number.find('.');
  if (point != std::string::npos &&
      (point + 1 == number.size() || number[point + 1] == 'e' || number[point + 1] == 'E'))
    number.erase(point, 1);
  return std::u16string(number.begin(), number.end());
}

std::u16string Decimal(std::size_t n) {
  const std::string text = std::to_string(n);
  return std::u16string(text.begin(), text.end());
}

// The numbers of `ticks` as the views' axes write them (fixed, or scientific beyond a width), in
// the DC's font.
std::vector<std::u16string> TickLabels(HDC dc, const Ticks& ticks) {
  return AxisNumbers::Labels(ticks.values, ticks.decimals, ticks.step,
                             [dc](const std::u16string& text) { return TextSize(dc, text).cx; });
}

// Ticks at the multiples of 1, 2 or 5 × 10ⁿ in [low, high], at least `room` pixels apart over
// `pixels`.
Ticks NiceTicks(double low, double high, double pixels, double room) {
  Ticks t;
  const double span = high - low;
  if (!(span > 0) || !(pixels > 0)) return t;
  const double wanted = span / std::max(1.0, std::floor(pixels / std::max(room, 1.0)));
  const double decade = std::pow(10.0, std::floor(std::log10(wanted)));
  double step = 10.0 * decade;
  for (const double f : {1.0, 2.0, 5.0}) {
    if (f * decade >= wanted * (1 - 1e-9)) {
      step = f * decade;
      break;
    }
  }
  t.decimals = std::max(0, -static_cast<int>(std::floor(std::log10(step) + 1e-9)));
  t.step = step;
  const double first = std::ceil(low / step - 1e-9);
  for (double i = first; i * step <= high + step * 1e-9 && t.values.size() < 1000; i += 1.0)
    t.values.push_back(i * step);
  return t;
}

// A marker of half size `half` centred on (x, y), filled in its colour.
void DrawMarker(HDC dc, Sample shape, int x, int y, int half, COLORREF colour) {
  HPEN pen = CreatePen(PS_SOLID, 1, colour);
  HBRUSH brush = CreateSolidBrush(colour);
  HGDIOBJ oldPen = SelectObject(dc, pen);
  HGDIOBJ oldBrush = SelectObject(dc, brush);
  if (shape == Sample::kTriangle) {
    const POINT p[3] = {{x, y - half}, {x + half, y + half}, {x - half, y + half}};
    Polygon(dc, p, 3);
  } else {
    Rectangle(dc, x - half, y - half, x + half + 1, y + half + 1);
  }
  SelectObject(dc, oldBrush);
  SelectObject(dc, oldPen);
  DeleteObject(brush);
  DeleteObject(pen);
}

// A pixel coordinate kept within reach of the plot (a steep relation's far end; not a number
// lands on the plot's origin rather than on an undefined one).
int Pixel(double value) {
  if (std::isnan(value)) return 0;
  return static_cast<int>(std::lround(std::clamp(value, -1e6, 1e6)));
}

// The plot and its axes, drawn into the graph's bitmap: the grid, the loops, the corner points
// and the relations inside the plot; the frame, ticks, numbers and axis titles in the margins.
class PvLoopsPlotter final : public MGraph1::Plotter {
 public:
  explicit PvLoopsPlotter(const PvLoopsData& data) : data_(data) {}

  void OnDraw(HDC dc, HDC, RECT plot, RECT client) override {
    const MGraph1::Transform& tx = TransformOrDefault(MGraph1::TransformKind::kXPixel);
    const MGraph1::Transform& ty = TransformOrDefault(MGraph1::TransformKind::kYPixel);
    const auto px = [&](double v) { return Pixel(tx.ToPixel(v, plot.left)); };
    const auto py = [&](double v) { return Pixel(ty.ToPixel(v, plot.top)); };
    const PvStyle& s = data_.style;
    const int saved = SaveDC(dc);
    IntersectClipRect(dc, plot.left, plot.top, plot.right, plot.bottom);
    // The grid at the numbered values.
    HPEN grid = CreatePen(PS_SOLID, 1, kPictureGridColour);
    SelectObject(dc, grid);
    for (const double v : data_.xTicks.values) {
      MoveToEx(dc, px(v), plot.top, nullptr);
      LineTo(dc, px(v), plot.bottom);
    }
    for (const double v : data_.yTicks.values) {
      MoveToEx(dc, plot.left, py(v), nullptr);
      LineTo(dc, plot.right, py(v));
    }
    // The loops, oldest first.
    HPEN loop = CreatePen(PS_SOLID, s.loopPen, kPictureLoopColour);
    SelectObject(dc, loop);
    std::vector<POINT> points;
    for (const PointSeries& series : data_.loops) {
      points.resize(series.x.size());
      for (std::size_t i = 0; i < series.x.size(); ++i)
        points[i] = POINT{px(series.x[i]), py(series.y[i])};
      if (points.size() > 1) Polyline(dc, points.data(), static_cast<int>(points.size()));
    }
    // The relations over the loops, the corner points over them.
    for (const Relation& relation : data_.relations) {
      HPEN pen = CreatePen(PS_SOLID, s.relationPen, relation.colour);
      HGDIOBJ previous = SelectObject(dc, pen);
      const int steps = relation.exponential ? std::max(2, (plot.right - plot.left) / 4) : 1;
      points.clear();
      for (int i = 0; i <= steps; ++i) {
        const double v = data_.xMin + (data_.xMax - data_.xMin) * i / steps;
        points.push_back(POINT{px(v), py(relation.At(v))});
      }
      Polyline(dc, points.data(), static_cast<int>(points.size()));
      SelectObject(dc, previous);
      DeleteObject(pen);
    }
    for (const auto& [series, shape] : {std::pair{&data_.endDiastolic, Sample::kSquare},
                                        std::pair{&data_.endSystolic, Sample::kTriangle}}) {
      for (std::size_t i = 0; i < series->x.size(); ++i)
        DrawMarker(dc, shape, px(series->x[i]), py(series->y[i]), s.markerHalf, series->colour);
    }
    RestoreDC(dc, saved);
    DeleteObject(grid);
    DeleteObject(loop);
    DrawAxes(dc, plot, client, px, py);
  }

 private:
  template <class ToX, class ToY>
  void DrawAxes(HDC dc, const RECT& plot, const RECT& client, const ToX& px, const ToY& py) const {
    const PvStyle& s = data_.style;
    const int saved = SaveDC(dc);
    HPEN frame = CreatePen(PS_SOLID, s.framePen, RGB(0, 0, 0));
    SelectObject(dc, frame);
    // The frame's lines lie just outside the plot, so that no data pixel hides under them.
    const int left = plot.left - (s.framePen + 1) / 2, bottom = plot.bottom + s.framePen / 2;
    MoveToEx(dc, left, plot.top, nullptr);
    LineTo(dc, left, bottom);
    LineTo(dc, plot.right, bottom);
    HFONT font = PictureFont(s, false);
    HFONT vertical = PictureFont(s, true);
    SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(0, 0, 0));
    TEXTMETRICW tm{};
    GetTextMetricsW(dc, &tm);
    const int textHeight = tm.tmHeight;
    // x: ticks below the frame, numbers centred on them; the last number moved in to end inside
    // the picture, a number that would run into the one before it left out.
    int previousRight = INT_MIN;
    const std::vector<std::u16string> xLabels = TickLabels(dc, data_.xTicks);
    for (std::size_t i = 0; i < data_.xTicks.values.size(); ++i) {
      const int x = px(data_.xTicks.values[i]);
      MoveToEx(dc, x, bottom, nullptr);
      LineTo(dc, x, bottom + s.tick);
      const std::u16string& text = xLabels[i];
      const int width = TextSize(dc, text).cx;
      const int start = std::clamp(x - width / 2, static_cast<int>(client.left),
                                   static_cast<int>(client.right) - width);
      if (start < previousRight + s.gap) continue;
      DrawText(dc, start, bottom + s.tick + s.gap, TA_LEFT | TA_TOP, text);
      previousRight = start + width;
    }
    DrawText(dc, (plot.left + plot.right) / 2, bottom + s.tick + 2 * s.gap + textHeight,
             TA_CENTER | TA_TOP, data_.xTitle);
    // y: ticks left of the frame, numbers right-aligned beside them, kept inside the picture.
    const std::vector<std::u16string> yLabels = TickLabels(dc, data_.yTicks);
    for (std::size_t i = 0; i < data_.yTicks.values.size(); ++i) {
      const int y = py(data_.yTicks.values[i]);
      MoveToEx(dc, left - s.tick, y, nullptr);
      LineTo(dc, left, y);
      const int top = std::clamp(y - textHeight / 2, static_cast<int>(client.top),
                                 static_cast<int>(client.bottom) - textHeight);
      DrawText(dc, left - s.tick - s.gap, top, TA_RIGHT | TA_TOP, yLabels[i]);
    }
    // The pressure title turned by 90 degrees, its top facing the picture's left edge.
    SelectObject(dc, vertical);
    DrawText(dc, client.left + s.gap, (plot.top + plot.bottom) / 2, TA_CENTER | TA_TOP,
             data_.yTitle);
    RestoreDC(dc, saved);
    DeleteObject(frame);
    DeleteObject(font);
    DeleteObject(vertical);
  }

  const PvLoopsData& data_;
};

// The legend: a framed box below the graph naming the loops, the corner points and each relation
// with its equation and r², every entry after a sample of its line or marker.
class PvLoopsLegend final : public owl::TWindow {
 public:
  PvLoopsLegend(owl::TWindow* parent, const PvLoopsData& data)
      : owl::TWindow(parent), data_(data) {}

  void Paint(owl::TDC& paint, bool, owl::TRect&) override {
    const HDC dc = paint.GetHDC();
    const PvStyle& s = data_.style;
    RECT client{0, 0, 0, 0};
    ::GetClientRect(GetHandle(), &client);
    FillRect(dc, &client, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    const int saved = SaveDC(dc);
    HPEN border = CreatePen(PS_SOLID, s.framePen, kPictureLegendBorderColour);
    SelectObject(dc, border);
    SelectObject(dc, GetStockObject(NULL_BRUSH));
    const RECT box = LegendBox(client);
    Rectangle(dc, box.left, box.top, box.right, box.bottom);
    HFONT font = PictureFont(s, false);
    SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(0, 0, 0));
    const int row = RowHeight(s);
    int marks = 0, relations = 0;
    for (const LegendEntry& entry : data_.legend) {
      const bool second = data_.legendColumns && entry.relation;
      const int index = second ? relations++ : marks++;
      const int x = box.left + s.gap + (second ? data_.legendColumnWidth : 0);
      const int y = box.top + s.gap + index * row;
      const int middle = y + row / 2;
      const int sample = SampleWidth(s);
      if (entry.sample == Sample::kLine) {
        HPEN pen = CreatePen(
            PS_SOLID, entry.colour == kPictureLoopColour ? s.loopPen : s.relationPen, entry.colour);
        HGDIOBJ previous = SelectObject(dc, pen);
        MoveToEx(dc, x, middle, nullptr);
        LineTo(dc, x + sample, middle);
        SelectObject(dc, previous);
        DeleteObject(pen);
      } else {
        DrawMarker(dc, entry.sample, x + sample / 2, middle, s.markerHalf, entry.colour);
      }
      DrawText(dc, x + sample + s.gap, y + (row - s.font) / 2, TA_LEFT | TA_TOP, entry.text);
    }
    RestoreDC(dc, saved);
    DeleteObject(border);
    DeleteObject(font);
  }

  static int RowHeight(const PvStyle& s) { return s.font + s.font / 3; }
  static int SampleWidth(const PvStyle& s) { return 2 * s.font; }
  // The box in the window: a gap from the window's edges.
  RECT LegendBox(const RECT& client) const {
    const PvStyle& s = data_.style;
    return RECT{client.left + s.gap, client.top + s.gap, client.right - s.gap,
                client.bottom - s.gap};
  }

 private:
  const PvLoopsData& data_;
};

// A picture: the graph and the legend inside an alias of the caller's window, and the data they
// draw. The windows (and the plotter the engine owns) go before the data.
class Picture final : public WindowPicture {
 public:
  using WindowPicture::WindowPicture;

  PvLoopsData data;

 private:
  ~Picture() override { DestroyWindows(); }
};

// ---- reading the document -----------------------------------------------------------------------

// How a channel's numbers become the values it shows. Its stored samples (the loop traces) show
// as (scale x stored x g + offset) / D, g and D the factors of the conversion's input and output
// unit prefixes; the analysis reads the channel calibrated in the base unit of the shown unit, so
// its loop values (corner points, extents, relations) show as value / D. Without a converting
// conversion both show as they are.
struct ChannelUnits {
  double scale = 1.0, offset = 0.0, inputFactor = 1.0, outputFactor = 1.0;
  bool converting = false;
  std::u16string unit;  // the shown unit with its prefix; empty when the host's text stands
  double Trace(double stored) const {
    return converting ? UnitsMap::ToDisplay(stored, scale, offset, inputFactor, outputFactor)
                      : stored;
  }
  double Value(double analysed) const { return converting ? analysed / outputFactor : analysed; }
};

ChannelUnits ChannelConversion(CardyxDocument& document, std::int32_t channel) {
  ChannelUnits c;
  const CardyxDocument::ChannelDisplay d = document.GetChannelDisplay(channel);
  if (d.converting) c = {d.scale, d.offset, d.inputFactor, d.outputFactor, true, {}};
  if (!d.unit.Unit().empty()) c.unit = d.unit.ToString().ToStdString();
  return c;
}

ComPtr<IHostRecording> RecordingOf(CardyxDocument& document) {
  ITrellDataDocument* data = document.DataDocument();
  void* face = nullptr;
  if (data == nullptr || FAILED(data->QueryInterface(IID_IHostRecording, &face)) ||
      face == nullptr) {
    return {};
  }
  return ComPtr<IHostRecording>(static_cast<IHostRecording*>(face), false);
}

// The channel's title and display unit, as the host names them (empty when it cannot).
void ChannelNames(IHostRecording* recording, std::int32_t channel, Qor::String& title,
                  Qor::String& unit) {
  if (recording == nullptr) return;
  BSTR text = nullptr;
  if (SUCCEEDED(recording->GetChannelTitle(channel, &text)) && text != nullptr)
    title = Qor::String(std::u16string_view(text));
  SysFreeString(text);
  ComPtr<IHostUnitsProvider> provider;
  ComPtr<IHostUnits> units;
  PrefixedUnit shown;
  if (SUCCEEDED(recording->GetCurrentUnitsProvider(provider.ReleaseAndGetAddressOf())) &&
      provider &&
      SUCCEEDED(provider->GetChannelUnits(0, channel, units.ReleaseAndGetAddressOf())) && units &&
      ReadUnits(units.Get(), shown))
    unit = shown.ToString();
}

// Reads every loop of the analysis installed on the results model's loop type, record by record.
void ReadInstalledLoops(CardyxData& results, IHostRecording* recording) {
  const CalcType type = results.First().LoopType();
  LONG records = 0;
  if (!type.Registered() || recording == nullptr || FAILED(recording->GetRecordCount(&records)))
    return;
  results.BeginAnalysis();
  for (LONG r = 0; r < records; ++r) {
    if (!results.StartLoopEventReader(type, r, 0)) continue;
    results.ReadNewLoopEvents(kNoPositionRecord);
    results.ReleaseLoopEventReader();
  }
}

// [low, high] widened by the padding share of its span on each side (1 each side for no span).
void Padded(double low, double high, double& minimum, double& maximum) {
  if (low > high) std::swap(low, high);
  const double pad = high > low ? (high - low) * kPictureRangePadding : 1.0;
  minimum = low - pad;
  maximum = high + pad;
}

// One series of PlotSeries in display units, the loop traces (`stored`) from the channels'
// samples, the corner points from the loop values; false when it has no point.
bool TakeSeries(PlotSeries& source, int kind, const ChannelUnits& volume,
                const ChannelUnits& pressure, bool stored, PointSeries& out) {
  std::int32_t count = 0;
  const float* x = nullptr;
  const float* y = nullptr;
  std::uint32_t colour = 0;
  source.GetPointSeries(kind, count, &x, &y, nullptr, &colour);
  if (count <= 0) return false;
  out.x.resize(static_cast<std::size_t>(count));
  out.y.resize(static_cast<std::size_t>(count));
  for (std::int32_t i = 0; i < count; ++i) {
    out.x[static_cast<std::size_t>(i)] =
        static_cast<float>(stored ? volume.Trace(x[i]) : volume.Value(x[i]));
    out.y[static_cast<std::size_t>(i)] =
        static_cast<float>(stored ? pressure.Trace(y[i]) : pressure.Value(y[i]));
  }
  out.colour = static_cast<COLORREF>(colour);
  return true;
}

// The picture's pressure and volume channels: the options "pressure" and "volume", each
// defaulting to the document's set-up channel; false for a refused option or a channel the
// recording does not have.
bool PictureChannels(CardyxDocument& document, LPCWSTR options, std::int32_t& pressure,
                     std::int32_t& volume) {
  std::map<std::u16string, std::int32_t> chosen;
  if (!ParseOptions(options, {u"pressure", u"volume"}, chosen)) return false;
  ComPtr<IHostRecording> recording = RecordingOf(document);
  LONG channels = 0;
  if (recording) recording->GetChannelCount(0, &channels);
  auto channelOf = [&](const char16_t* key, std::int32_t fallback) {
    const auto found = chosen.find(key);
    return found != chosen.end() ? found->second : fallback;
  };
  pressure = channelOf(u"pressure", document.GetPressureChannel());
  volume = channelOf(u"volume", document.GetVolumeChannel());
  return pressure >= 0 && pressure < channels && volume >= 0 && volume < channels;
}

// "title (unit)", or the title alone without a unit.
std::u16string AxisTitle(const Qor::String& title, const Qor::String& unit) {
  std::u16string text(title.View());
  if (!unit.View().empty()) text += u" (" + std::u16string(unit.View()) + u")";
  return text;
}

// The legend's texts of the relations, their coefficients with kLegendDigits significant digits.
// ", r² = 0.9996", or ", r² not computable" as relations.txt says it of a level (every fitted
// value the same).
std::u16string RSquaredLegend(double r2) {
  return ViewTexts::RSquaredClause(r2,
                                   [](double value) { return Significant(value, kLegendDigits); });
}

std::u16string LinearLegend(const char16_t* name, double intercept, double slope, double r2) {
  std::u16string text = std::u16string(name) + u": P = " +
                        Significant(slope + 0.0, kLegendDigits) + u"\u00b7V " +
                        (intercept < 0 ? u"- " : u"+ ") +
                        Significant(std::fabs(intercept), kLegendDigits);
  return text + RSquaredLegend(r2);
}

std::u16string ExponentialLegend(const char16_t* name, double a, double k, double r2) {
  return std::u16string(name) + u": P = " + Significant(a, kLegendDigits) + u"\u00b7exp(" +
         Significant(k + 0.0, kLegendDigits) + u"\u00b7V)" + RSquaredLegend(r2);
}

// Lays the picture out for width x height: the legend's columns and height, the graph's margins
// and the axes' ticks. False when the picture cannot hold the axes and the legend.
bool LayOut(PvLoopsData& data, LONG width, LONG height, int& legendHeight,
            MGraph1::GraphMargins& margins) {
  const PvStyle& s = data.style;
  HDC dc = CreateCompatibleDC(nullptr);
  if (dc == nullptr) return false;
  HFONT font = PictureFont(s, false);
  HGDIOBJ previous = SelectObject(dc, font);
  TEXTMETRICW tm{};
  GetTextMetricsW(dc, &tm);
  const int textHeight = tm.tmHeight;

  // The legend: the marks in one column and the relations in a second when both fit side by
  // side, else one column.
  int marksWidth = 0, relationsWidth = 0, marks = 0, relations = 0;
  for (const LegendEntry& entry : data.legend) {
    int& widest = entry.relation ? relationsWidth : marksWidth;
    widest =
        std::max<int>(widest, PvLoopsLegend::SampleWidth(s) + s.gap + TextSize(dc, entry.text).cx);
    ++(entry.relation ? relations : marks);
  }
  const int room = width - 4 * s.gap;  // inside the box: a gap each side of it and in it
  data.legendColumnWidth = marksWidth + 3 * s.gap;
  data.legendColumns = relations > 0 && data.legendColumnWidth + relationsWidth <= room;
  const int rows = data.legendColumns ? std::max(marks, relations) : marks + relations;
  const bool legendFits = std::max(marksWidth, relationsWidth) <= room;
  legendHeight = 4 * s.gap + rows * PvLoopsLegend::RowHeight(s);

  // The graph above it: the engine's client is kGraphInset inside the graph window.
  const int plotHeight = static_cast<int>(height) - legendHeight - 2 * kGraphInset -
                         (s.framePen + s.tick + 3 * s.gap + 2 * textHeight);
  margins.bottom = static_cast<int>(height) - legendHeight - 2 * kGraphInset - plotHeight;
  data.yTicks = NiceTicks(data.yMin, data.yMax, plotHeight, 2.0 * textHeight);
  int widest = 0;
  for (const std::u16string& text : TickLabels(dc, data.yTicks))
    widest = std::max<int>(widest, TextSize(dc, text).cx);
  margins.left = s.gap + textHeight + s.gap + widest + s.gap + s.tick + s.framePen;
  const int plotWidth = static_cast<int>(width) - 2 * kGraphInset - margins.left;
  // x numbers at least their width and two gaps apart: measured at a first guess, then again.
  double spacing = 6.0 * s.font;
  for (int pass = 0; pass < 2; ++pass) {
    data.xTicks = NiceTicks(data.xMin, data.xMax, plotWidth, spacing);
    int numberWidth = 0;
    for (const std::u16string& text : TickLabels(dc, data.xTicks))
      numberWidth = std::max<int>(numberWidth, TextSize(dc, text).cx);
    spacing = numberWidth + 2.0 * s.font;
  }
  data.xTicks = NiceTicks(data.xMin, data.xMax, plotWidth, spacing);
  SelectObject(dc, previous);
  DeleteObject(font);
  DeleteDC(dc);
  return legendFits && plotHeight >= 3 * textHeight && plotWidth >= 3 * textHeight;
}

HRESULT MakePvLoops(CardyxDocument& document, HWND parent, LONG width, LONG height,
                    std::int32_t pressure, std::int32_t volume, IUnknown** out) {
  ComPtr<IHostRecording> recording = RecordingOf(document);

  CardyxData& results = document.Results();
  if (results.First().LoopCount() == 0) ReadInstalledLoops(results, recording.Get());
  const ParameterExtents& extents = results.Extents();
  if (results.First().LoopCount() == 0 || !(extents.vmaxMax >= extents.vminMin) ||
      !(extents.pmaxMax >= extents.pminMin)) {
    return S_FALSE;
  }

  // The loops and corner points in display units, read with the picture's channels.
  const ChannelUnits volumeUnits = ChannelConversion(document, volume);
  const ChannelUnits pressureUnits = ChannelConversion(document, pressure);
  SettingsSource settings;
  settings.SetInt(kModelSetup, kSettingPressureChannel, pressure);
  settings.SetInt(kModelSetup, kSettingVolumeChannel, volume);
  const PlotSeriesSettings extra;
  HostResultsAdapter host(document.DataDocument());
  PlotSeries source(results, settings, extra, &host);

  ComPtr<Picture> picture(new Picture(parent), false);
  PvLoopsData& data = picture->data;
  int dpi = 96;
  if (HDC screen = GetDC(parent)) {
    dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(parent, screen);
  }
  data.style = StyleFor(dpi, width, height);
  const std::int32_t loops = results.First().LoopCount();
  for (std::int32_t m = loops; m >= 1; --m) {  // oldest loop first
    PointSeries s;
    if (TakeSeries(source, 18 + m, volumeUnits, pressureUnits, true, s))
      data.loops.push_back(std::move(s));
  }
  const bool endDiastolic =
      TakeSeries(source, 15, volumeUnits, pressureUnits, false, data.endDiastolic);
  const bool endSystolic =
      TakeSeries(source, 17, volumeUnits, pressureUnits, false, data.endSystolic);
  data.legend.push_back({Sample::kLine, kPictureLoopColour,
                         u"Loops (n = " + Decimal(data.loops.size()) + u")", false});
  if (endSystolic) {
    data.legend.push_back(
        {Sample::kTriangle, data.endSystolic.colour, u"End-systolic points", false});
  }
  if (endDiastolic) {
    data.legend.push_back(
        {Sample::kSquare, data.endDiastolic.colour, u"End-diastolic points", false});
  }
  // The relations are fitted over the loop values and drawn in the shown units: with P' = cp P
  // and V' = cv V, P = a exp(k V) is P' = cp a exp(k / cv V') and P = b + m V is
  // P' = cp b + cp m / cv V'. The legend gives the same coefficients.
  const double cp = pressureUnits.Value(1.0), cv = volumeUnits.Value(1.0);
  double intercept = NAN, slope = NAN, r2 = NAN, a = NAN, k = NAN;
  if (results.FitEspvrLinear(intercept, slope, r2)) {
    data.relations.push_back({false, cp * intercept, cp * slope / cv, kPictureEspvrColour});
    data.legend.push_back({Sample::kLine, kPictureEspvrColour,
                           LinearLegend(u"ESPVR", cp * intercept, cp * slope / cv, r2), true});
  }
  if (results.FitEdpvrExponential(true, a, k, &r2)) {
    data.relations.push_back({true, cp * a, k / cv, kPictureEdpvrColour});
    data.legend.push_back({Sample::kLine, kPictureEdpvrColour,
                           ExponentialLegend(u"EDPVR", cp * a, k / cv, r2), true});
  }

  Qor::String volumeTitle, volumeUnit, pressureTitle, pressureUnit;
  ChannelNames(recording.Get(), volume, volumeTitle, volumeUnit);
  ChannelNames(recording.Get(), pressure, pressureTitle, pressureUnit);
  if (!volumeUnits.unit.empty()) volumeUnit = Qor::String(std::u16string_view(volumeUnits.unit));
  if (!pressureUnits.unit.empty()) pressureUnit = Qor::String(std::u16string_view(pressureUnits.unit));
  data.xTitle = AxisTitle(volumeTitle, volumeUnit);
  data.yTitle = AxisTitle(pressureTitle, pressureUnit);
  Padded(volumeUnits.Value(extents.vminMin), volumeUnits.Value(extents.vmaxMax), data.xMin,
         data.xMax);
  Padded(pressureUnits.Value(extents.pminMin), pressureUnits.Value(extents.pmaxMax), data.yMin,
         data.yMax);

  int legendHeight = 0;
  MGraph1::GraphMargins margins;
  if (!LayOut(data, width, height, legendHeight, margins)) return E_INVALIDARG;

  auto* graph = new MGraph1::Graph2DWindow(&picture->Parent());  // the alias deletes it
  graph->Attr.X = 0;
  graph->Attr.Y = 0;
  graph->Attr.W = width;
  graph->Attr.H = height - legendHeight;
  MGraph1::Graph2DDrawer& engine = graph->Engine();
  // The picture draws its own grid and axes, sized with its text.
  engine.ShowAxes(false);
  engine.ShowGrid(false);
  engine.Margins() = margins;
  if (!graph->Create()) return E_FAIL;
  // The axis controls (the host's windows over the margins, which draw their own axes) stay
  // hidden: the picture's axes are drawn with its text.
  for (owl::TWindow* control : {static_cast<owl::TWindow*>(graph->XDragScale()),
                                static_cast<owl::TWindow*>(graph->YDragScale())}) {
    if (control != nullptr && control->GetHandle() != nullptr)
      ShowWindow(control->GetHandle(), SW_HIDE);
  }
  engine.SetXDomain(data.xMin, data.xMax);
  engine.SetYDomain(data.yMin, data.yMax);
  engine.AddPlotter(new PvLoopsPlotter(data), true);
  engine.Invalidate();

  auto* legend = new PvLoopsLegend(&picture->Parent(), data);
  legend->Attr.X = 0;
  legend->Attr.Y = height - legendHeight;
  legend->Attr.W = width;
  legend->Attr.H = legendHeight;
  if (!legend->Create()) return E_FAIL;
  *out = picture.Detach();
  return S_OK;
}

}  // namespace

HRESULT MakeDocumentPictureWindow(CardyxDocument& document, LPCWSTR name, HWND parent, LONG width,
                                  LONG height, LPCWSTR options, IUnknown** picture) {
  if (picture == nullptr) return E_POINTER;
  *picture = nullptr;
  if (name == nullptr) return E_POINTER;
  if (width < 1 || height < 1 || !IsWindow(parent)) return E_INVALIDARG;
  try {
    const bool pvLoops = std::u16string_view(name) == kPvLoops;
    const bool view = IsViewPicture(name);
    if (!pvLoops && !view && !IsTracePicture(name)) return E_INVALIDARG;
    std::int32_t pressure = 0, volume = 0;
    if (!PictureChannels(document, options, pressure, volume)) return E_INVALIDARG;
    if (view) {
      // The views label their axes from the set-up model's channels: a document that names none
      // yet takes the picture's.
      if (std::shared_ptr<ModelBaseNoTpl> setup = document.GetWorkflowSetupModel()) {
        std::int32_t* p = setup->GetChannelSetting(kSettingPressureChannel);
        std::int32_t* v = setup->GetChannelSetting(kSettingVolumeChannel);
        if (p != nullptr && *p == kNoChannel) *p = pressure;
        if (v != nullptr && *v == kNoChannel) *v = volume;
      }
      // The views read the results model: the installed analysis's loops when it has none.
      if (document.Results().First().LoopCount() == 0) {
        ReadInstalledLoops(document.Results(), RecordingOf(document).Get());
        document.Results().InstallPvaCalculation();  // the PVA of the loops just read
      }
      return MakeViewPicture(document, name, parent, width, height, picture);
    }
    if (pvLoops) return MakePvLoops(document, parent, width, height, pressure, volume, picture);
    return MakeTracePicture(document, name, parent, width, height, pressure, volume, picture);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_FAIL;
  }
}

void InstallDocumentPictures() { SetPictureMaker(&MakeDocumentPictureWindow); }

}  // namespace Cardyx
