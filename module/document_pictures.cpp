#include "module/document_pictures.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <initializer_list>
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
#include "graph/glyph_plot_data.h"
#include "graph/glyph_plotter.h"
#include "graph/graph_window.h"
#include "graph/xyc_plot_data.h"
#include "graph/xyc_plotter.h"
#include "hostclient/recording_interfaces.h"
#include "hostclient/ui/window_picture.h"
#include "hostclient/units_conversion.h"
#include "hostclient/units_map.h"
#include "foundation/prefixed_unit.h"
#include "module/trace_pictures.h"
#include "views/view_pictures.h"
#include "platform/com/bstr.h"
#include "platform/com/com_object.h"

namespace Cardyx {

namespace {

constexpr std::u16string_view kPvLoops = u"pv-loops";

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

// ---- what the graph draws -----------------------------------------------------------------------

// Point series by series id, as the XY plotters ask for them.
class PictureSeries final : public MGraph1::XYCPlotData {
 public:
  struct Series {
    std::vector<float> x, y;
    COLORREF colour = 0;
    std::int32_t flags = 0;
  };
  std::vector<Series> series;

  bool GetSeries(std::int32_t id, std::int32_t* count, std::int32_t* firstIndex, const float** x,
                 const float** y, const COLORREF** colours, COLORREF* colour,
                 std::int32_t* flags) override {
    if (id < 0 || static_cast<std::size_t>(id) >= series.size()) return false;
    const Series& s = series[static_cast<std::size_t>(id)];
    *count = static_cast<std::int32_t>(s.x.size());
    *firstIndex = 0;
    *x = s.x.data();
    *y = s.y.data();
    *colours = nullptr;
    *colour = s.colour;
    *flags = s.flags;
    return true;
  }
};

// The fitted relations: polynomials (series 0) and exponentials (series 1).
class PictureFunctions final : public MGraph1::FunctionGlyphPlotData {
 public:
  std::vector<MGraph1::PolynomialFunctionRecord> polynomials;
  std::vector<MGraph1::ExponentialFunctionRecord> exponentials;

  bool GetGlyphs(double, double, std::int32_t, std::int32_t* count,
                 const MGraph1::GlyphRecord** glyphs) override {
    *count = 0;
    *glyphs = nullptr;
    return false;
  }
  bool GetFunctions(double, double, std::int32_t, std::int32_t* count,
                    const MGraph1::PolynomialFunctionRecord** functions) override {
    *count = static_cast<std::int32_t>(polynomials.size());
    *functions = polynomials.data();
    return true;
  }
  bool GetFunctions(double, double, std::int32_t, std::int32_t* count,
                    const MGraph1::ExponentialFunctionRecord** functions) override {
    *count = static_cast<std::int32_t>(exponentials.size());
    *functions = exponentials.data();
    return true;
  }
};

// A picture: the graph window inside an alias of the caller's window, and the data it draws. The
// windows (and the plotters the engine owns) go before the data.
class Picture final : public WindowPicture {
 public:
  using WindowPicture::WindowPicture;

  PictureSeries series;
  PictureFunctions functions;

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
  if (!d.converting) return c;
  c = {d.scale, d.offset, d.inputFactor, d.outputFactor, true, {}};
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
  text = nullptr;
  if (SUCCEEDED(recording->GetCurrentUnitsProvider(provider.ReleaseAndGetAddressOf())) &&
      provider &&
      SUCCEEDED(provider->GetChannelUnits(0, channel, units.ReleaseAndGetAddressOf())) && units &&
      SUCCEEDED(units->GetUnitText(&text)) && text != nullptr) {
    unit = Qor::String(std::u16string_view(text));
  }
  SysFreeString(text);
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
                const ChannelUnits& pressure, bool stored, PictureSeries::Series& out) {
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
  const std::int32_t loops = results.First().LoopCount();
  for (std::int32_t m = loops; m >= 1; --m) {  // oldest loop first
    PictureSeries::Series s;
    if (!TakeSeries(source, 18 + m, volumeUnits, pressureUnits, true, s)) continue;
    s.colour = kPictureLoopColour;
    s.flags = MGraph1::kSeriesJoin | MGraph1::kSeriesNoHits;
    picture->series.series.push_back(std::move(s));
  }
  const std::size_t loopSeries = picture->series.series.size();
  const struct {
    int kind;
    std::int32_t marker;
  } corners[] = {{15, MGraph1::kFilledSquare}, {17, MGraph1::kFilledTriangleUp}};
  for (const auto& corner : corners) {
    PictureSeries::Series s;
    if (!TakeSeries(source, corner.kind, volumeUnits, pressureUnits, false, s)) continue;
    s.flags = MGraph1::kSeriesMarkers | corner.marker;
    picture->series.series.push_back(std::move(s));
  }
  // The relations are fitted over the loop values and drawn in the shown units: with P' = cp P
  // and V' = cv V, P = a exp(k V) is P' = cp a exp(k / cv V') and P = b + m V is
  // P' = cp b + cp m / cv V'.
  const double cp = pressureUnits.Value(1.0), cv = volumeUnits.Value(1.0);
  double intercept = NAN, slope = NAN, r = NAN, a = NAN, k = NAN;
  if (results.FitEdpvrExponential(true, a, k, &r)) {
    MGraph1::ExponentialFunctionRecord edpvr;
    edpvr.colour = kPictureEdpvrColour;
    edpvr.parameters = {cp * a, k / cv};
    picture->functions.exponentials.push_back(edpvr);
  }
  if (results.FitEspvrLinear(intercept, slope, r)) {
    MGraph1::PolynomialFunctionRecord espvr;
    espvr.colour = kPictureEspvrColour;
    espvr.parameters.coefficients = {cp * intercept, cp * slope / cv};
    picture->functions.polynomials.push_back(espvr);
  }

  auto* graph = new MGraph1::Graph2DWindow(&picture->Parent());  // the alias deletes it
  graph->Attr.X = 0;
  graph->Attr.Y = 0;
  graph->Attr.W = width;
  graph->Attr.H = height;
  if (!graph->Create()) return E_FAIL;
  MGraph1::Graph2DDrawer& engine = graph->Engine();
  Qor::String volumeTitle, volumeUnit, pressureTitle, pressureUnit;
  ChannelNames(recording.Get(), volume, volumeTitle, volumeUnit);
  ChannelNames(recording.Get(), pressure, pressureTitle, pressureUnit);
  engine.SetXLabel(volumeTitle);
  if (!volumeUnits.unit.empty()) volumeUnit = Qor::String(std::u16string_view(volumeUnits.unit));
  if (!pressureUnits.unit.empty()) pressureUnit = Qor::String(std::u16string_view(pressureUnits.unit));
  engine.SetXUnits(volumeUnit);
  engine.SetYLabel(pressureTitle);
  engine.SetYUnits(pressureUnit);
  double xMin = 0, xMax = 0, yMin = 0, yMax = 0;
  Padded(volumeUnits.Value(extents.vminMin), volumeUnits.Value(extents.vmaxMax), xMin, xMax);
  Padded(pressureUnits.Value(extents.pminMin), pressureUnits.Value(extents.pmaxMax), yMin, yMax);
  engine.SetXDomain(xMin, xMax);
  engine.SetYDomain(yMin, yMax);
  // Loops first, the corner points over them, the relations on top.
  for (std::size_t i = 0; i < picture->series.series.size(); ++i) {
    auto* plotter = new MGraph1::XYCPlotter;
    plotter->SetPlotData(&picture->series, static_cast<std::int32_t>(i), false);
    if (i < loopSeries) plotter->SetColour(kPictureLoopColour);
    engine.AddPlotter(plotter, true);
  }
  auto* exponential = new MGraph1::ExponentialFunctionPlotter;
  exponential->SetPlotData(&picture->functions, 1, false);
  engine.AddPlotter(exponential, true);
  auto* polynomial = new MGraph1::PolynomialFunctionPlotter;
  polynomial->SetPlotData(&picture->functions, 0, false);
  engine.AddPlotter(polynomial, true);
  engine.Invalidate();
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
