// channel_calculation.cpp — settings record, calculation text and display scaling of the
// parameter channel.
#include "analysis/channel_calculation.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

#include "analysis/calc_guard.h"
#include "analysis/cardyx_data.h"
#include "analysis/channel_calc_class.h"
#include "analysis/loop_parameters.h"
#include "foundation/string_streams.h"
#include "foundation/wide_facets.h"
#include "foundation/xqor.h"

namespace Cardyx {

namespace {

// Turns channel settings into a display scaling and a formula text and hands both to the host.
// ApplySettings drives the work: it computes the scaling, looks up source types and names, records
// the result in applied_ and installs the text through the site. The settings object is reference
// counted and reads and writes a small versioned record. Site and model are plain pointers that
// may be null, and each is tested before use.
constexpr double kLimitClamp = 1e24;

double ClampLimit(double x) {
  // Comparisons with NaN are false, so std::clamp would let it through; it is replaced first.
  if (std::isnan(x)) return kLimitClamp;
  return std::clamp(x, -kLimitClamp, kLimitClamp);
}

}  // namespace

// Maps [low, high] onto raw values from -32000 to 32000. For 0 to 100 the span is 100, so scale is
// 0.0015625, offset 32000, gain 640 and intercept -32000: value 0 gives -32000 and value 100 gives
// 64000 - 32000 = 32000.
DisplayScaling ComputeDisplayScaling(double low, double high, std::int32_t decimals) {
  DisplayScaling s;
  // Nearly equal limits would give a span near zero and a division by it. Limits of 5 and 5 become
  // 4.99999 and 5.00001.
  if (std::abs(high - low) < 1e-5) {
    low -= 1e-5;
    high += 1e-5;
  }
  low = ClampLimit(low);
  high = ClampLimit(high);
  double span = high - low;
  if (!std::isfinite(span)) span = 3.4028235e38;
  s.scale = span / 64000.0;
  if (!std::isfinite(s.scale)) s.scale = 3.4028234663852886e38;
  s.offset = 32000.0 + 64000.0 * low / span;
  // raw = value / scale - offset: low gives -32000 and high +32000. The pair (gain, intercept)
  // is that same mapping written as raw = gain x value + intercept.
  s.gain = 1.0 / s.scale;
  s.intercept = -s.offset;
  s.rangeHigh = std::numeric_limits<float>::infinity();
  s.rangeLow = -std::numeric_limits<float>::infinity();
  // A default only; ApplySettings overwrites it with the unit's prefix code.
  s.precision = 1;
  s.decimals = decimals;
  s.reserved = 0;
  return s;
}

// ---- Settings -----------------------------------------------------------------------------------

CardyxChannelCalculation::Settings::Settings(const Settings& other)
    : IPersistObject(),
      autoRange(other.autoRange),
      unit(other.unit),
      channel(other.channel),
      loopSource(other.loopSource),
      pvaSource(other.pvaSource),
      loopSourceName(other.loopSourceName),
      pvaSourceName(other.pvaSourceName),
      parameter(other.parameter),
      low(other.low),
      high(other.high),
      decimals(other.decimals) {}

// The reference count is left out on purpose: it belongs to the object, not to its contents, and
// its holders stay the same.
CardyxChannelCalculation::Settings& CardyxChannelCalculation::Settings::operator=(
    const Settings& other) {
  autoRange = other.autoRange;
  unit = other.unit;
  channel = other.channel;
  loopSource = other.loopSource;
  pvaSource = other.pvaSource;
  loopSourceName = other.loopSourceName;
  pvaSourceName = other.pvaSourceName;
  parameter = other.parameter;
  low = other.low;
  high = other.high;
  decimals = other.decimals;
  return *this;
}

HRESULT CardyxChannelCalculation::Settings::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (riid == IID_IUnknown || riid == IID_IPersistObject) {
    *ppv = static_cast<IPersistObject*>(this);
    AddRef();
    return S_OK;
  }
  return E_NOINTERFACE;
}

ULONG CardyxChannelCalculation::Settings::Release() {
  const ULONG n = --refs_;
  if (n == 0) delete this;
  return n;
}

// Reads version, parameter, low and high, in the order Save writes them. Only a newer version is
// refused; older ones are read with the same layout. A field whose read fails keeps its previous
// value, and fields outside the record, such as unit and decimals, are not touched.
HRESULT CardyxChannelCalculation::Settings::Load(IBinInStream* in) {
  if (!in) return E_POINTER;
  std::int32_t version = 0;
  HRESULT hr = in->ReadLong(&version);
  if (FAILED(hr)) return hr;
  if (version > kSettingsVersion) return QOR_E_NEWERVERSION;
  std::int32_t number = parameter;
  float lo = low, hi = high;
  hr = in->ReadLong(&number);
  if (SUCCEEDED(hr)) parameter = number;
  hr = in->ReadFloat(&lo);
  if (SUCCEEDED(hr)) low = lo;
  hr = in->ReadFloat(&hi);
  if (SUCCEEDED(hr)) high = hi;
  return hr;
}

// The order and types must match Load; a change to the layout needs a higher kSettingsVersion so
// that older readers refuse the record.
HRESULT CardyxChannelCalculation::Settings::Save(IBinOutStream* out) {
  if (!out) return E_POINTER;
  out->WriteLong(kSettingsVersion);
  out->WriteLong(parameter);
  out->WriteFloat(low);
  return out->WriteFloat(high);
}

HRESULT CardyxChannelCalculation::Settings::GetTypeId(LONG* typeId) {
  if (!typeId) return E_POINTER;
  return CalcEnums::CalcGuard([&] {
    *typeId = ChannelCalcSettingsTypeId();
    return S_OK;
  });
}

// On success the caller owns the one creation reference. On failure, including a null stream, that
// reference is released here and *out stays null.
HRESULT LoadChannelCalculationSettings(IBinInStream* in, CardyxChannelCalculation::Settings** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  auto* settings = new (std::nothrow) CardyxChannelCalculation::Settings(-1);
  if (!settings) return E_OUTOFMEMORY;
  const HRESULT hr = settings->Load(in);
  if (FAILED(hr)) {
    settings->Release();
    return hr;
  }
  *out = settings;
  return hr;
}

// ---- calculation --------------------------------------------------------------------------------

std::u16string CardyxChannelCalculation::BuildExpression(const Settings& settings, CalcType& source,
                                                         double pressureFactor,
                                                         double volumeFactor) {
  Qor::OStringStream out;
  // The text is parsed as a formula, so a locale with decimal commas or digit grouping would break
  // the argument list.
  out.imbue(Qor::ClassicLocale());
  const bool pva = IsPvaParameter(settings.parameter);
  if (pva) {
    out << u"CardyxPVAParamSelector(" << settings.pvaSourceName.View();
    source = settings.pvaSource;
  } else {
    out << u"CardyxParamSelector(" << settings.loopSourceName.View();
    source = settings.loopSource;
  }
  // For a loop parameter 5, source name Loop and factors 1 and 0.001, the text is
  // CardyxParamSelector(Loop, 5, 1, 0.001).
  out << u", " << settings.parameter << u", " << pressureFactor << u", " << volumeFactor << u")";
  return out.GetString().ToStdString();
}

CardyxChannelCalculation::CardyxChannelCalculation(ChannelCalcSite* site, CardyxData* model,
                                                   std::int32_t channel)
    : site_(site), model_(model), channel_(channel), applied_(channel) {}

HRESULT CardyxChannelCalculation::ApplySettings(const Settings& settings, DWORD rebind) {
  // Only the low 16 bits ask for a rebind: 1 does, 0x10000 does not. A rebind also skips the
  // comparison below, so unchanged settings are installed again on the new enumerator.
  if ((rebind & 0xFFFF) != 0) {
    if (site_) site_->RebindFormula(channel_);
  } else if (settings.parameter == applied_.parameter && settings.low == applied_.low &&
             settings.high == applied_.high && settings.decimals == applied_.decimals &&
             settings.autoRange == applied_.autoRange) {
    return S_FALSE;
  }
  scaling_ = ComputeDisplayScaling(settings.low, settings.high,
                                   static_cast<std::int32_t>(settings.decimals));
  const std::u16string unitText = settings.unit.ToString().ToStdString();
  // Has to follow ComputeDisplayScaling, which resets the whole record, and precede
  // SetUnitConversion, which passes it to the host.
  scaling_.precision = settings.unit.PrefixCode();
  if (site_) site_->SetUnitConversion(channel_, unitText, scaling_);

  // The sources: the results model's loop and PVA channel types, by the names the host gives.
  CalcType loopType{}, pvaType{};
  Qor::String loopName, pvaName;
  bool possible = false;
  if (model_) {
    loopType = model_->First().LoopType();
    pvaType = model_->First().PvaType();
    if (site_) {
      loopName = Qor::String(site_->SourceName(loopType));
      pvaName = Qor::String(site_->SourceName(pvaType));
    }
    possible = loopType.Registered();
  }
  double pf = 1.0, vf = 1.0;
  if (site_) site_->GetPrefixFactors(pf, vf);

  // The copy comes first and the sources are then overwritten, so types and names come from the
  // current model and not from the caller's settings.
  applied_ = settings;
  applied_.loopSource = loopType;
  applied_.pvaSource = pvaType;
  applied_.loopSourceName = loopName;
  applied_.pvaSourceName = pvaName;

  CalcType source{};
  // Without a model or a registered loop type, the text is the constant 0 and the source passed on
  // is null, so the channel still gets a valid formula.
  text_ = possible ? BuildExpression(applied_, source, pf, vf) : std::u16string(1, u'0');
  if (!site_) return S_OK;
  return site_->InstallFormula(channel_, possible ? &source : nullptr, scaling_.gain,
                               scaling_.intercept, text_);
}

}  // namespace Cardyx
