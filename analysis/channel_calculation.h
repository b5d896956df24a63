// channel_calculation.h — Cardyx::CardyxChannelCalculation: one loop parameter as a host channel.
//
// The user picks one of the 31 loop parameters for a channel; the calculation writes a call of
// CardyxParamSelector on the loop-event channel (or CardyxPVAParamSelector on the PVA channel
// for 26 PVA, 27 PE and 28 CE) with the pressure and volume prefix factors, hands that text to the
// host's formula calculation, scales the channel for display so that the low and high limits map
// to the raw numbers -32000 and +32000, and gives the channel the parameter's unit.
//
// Settings (Settings below) persist as a 16-byte record through the typed binary streams:
// int32 version 1, int32 parameter number, float low limit, float high limit (little-endian, no
// tags). A stream of a newer version is refused with QOR_E_NEWERVERSION (0xA0048205).
//
// What the calculation asks of the host (the calculation site, the unit conversion object, the
// formula calculation, the names of the internal channels) goes through ChannelCalcSite, which
// the calculation object of channel_calc_class.h implements over the host's calculation
// component and channel-calculation object.
#pragma once
#include <atomic>
#include <cstdint>
#include <limits>
#include <string>

#include "analysis/results_host.h"
#include "foundation/bin_stream.h"
#include "foundation/prefixed_unit.h"
#include "foundation/qor_string.h"

namespace Cardyx {

class CardyxData;

// A persisted settings object of the host: loads and saves itself through the typed streams.
struct IPersistObject : IUnknown {
  virtual HRESULT Load(IBinInStream* in) = 0;
  virtual HRESULT Save(IBinOutStream* out) = 0;
  virtual HRESULT GetTypeId(LONG* typeId) = 0;
};
inline constexpr IID IID_IPersistObject = {
    0x3C7E5A10, 0x8B21, 0x4D0F, {0xA1, 0x55, 0x43, 0x41, 0x52, 0x44, 0x50, 0x01}};

// Display scaling of a channel: display value = (raw + offset) x scale. Gain and intercept give
// the opposite direction: raw = gain x value + intercept.
struct DisplayScaling {
  double scale = 1.0;
  double offset = 0.0;
  float rangeHigh = std::numeric_limits<float>::infinity();
  float rangeLow = -std::numeric_limits<float>::infinity();
  std::int32_t decimals = 2;
  std::int32_t precision = 1;  // the host prefix code of the channel's unit
  std::int32_t reserved = 0;
  double gain = 1.0;
  double intercept = 0.0;
};

// The scaling that maps low to -32000 and high to +32000 (see channel_calculation.cpp): limits
// closer than 1e-5 are widened by 1e-5 each way, limits are clamped to +-1e24 (NaN to 1e24), a span
// that is not finite becomes 3.4028235e38, a scale that is not finite 3.4028234663852886e38.
DisplayScaling ComputeDisplayScaling(double low, double high, std::int32_t decimals);

// What the calculation asks of the host.
class ChannelCalcSite {
 public:
  virtual ~ChannelCalcSite() = default;
  // The name under which the formula engine knows an internal channel type ("cardyx", "pva").
  virtual std::u16string SourceName(CalcType type) = 0;
  // Creates the channel's unit conversion from the unit text (prefix then unit) and the scaling.
  virtual void SetUnitConversion(std::int32_t channel, const std::u16string& unit,
                                 const DisplayScaling& scaling) = 0;
  // The pressure and volume channels' unit factors of the module's document (1 and 1 when the
  // document does not answer).
  virtual void GetPrefixFactors(double& pressure, double& volume) = 0;
  // Re-creates the formula enumerator of the channel (the rebind of ApplySettings).
  virtual void RebindFormula(std::int32_t channel) = 0;
  // Gives the formula calculation its source (or none), gain, intercept and text, and installs
  // the calculation on the channel; the result is the host's.
  virtual HRESULT InstallFormula(std::int32_t channel, const CalcType* source, double gain,
                                 double intercept, const std::u16string& text) = 0;
};

class CardyxChannelCalculation {
 public:
  class Settings final : public IPersistObject {
   public:
    // Fresh settings for a channel (-1: made by the settings class).
    explicit Settings(std::int32_t channel = -1) : channel(channel) {}
    Settings(const Settings& other);
    Settings& operator=(const Settings& other);

    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override;
    // Reads version, parameter, low, high; a version above 1 gives QOR_E_NEWERVERSION and reads
    // nothing more. Otherwise the result of the last read.
    HRESULT Load(IBinInStream* in) override;
    // Writes 1, parameter, low, high; the result of the last write.
    HRESULT Save(IBinOutStream* out) override;
    // The settings class's run-time id (ChannelCalcSettingsTypeId); the registry's error when
    // the id cannot be formed.
    HRESULT GetTypeId(LONG* typeId) override;

    bool autoRange = true;
    PrefixedUnit unit;
    std::int32_t channel = -1;
    CalcType loopSource{};  // {0x80000000, 0xC0000000}: none
    CalcType pvaSource{};
    Qor::String loopSourceName;
    Qor::String pvaSourceName;
    std::int32_t parameter = 1;
    float low = -1.0f;
    float high = 1.0f;
    float decimals = 4.0f;

   private:
    std::atomic<ULONG> refs_{1};
  };

  static constexpr std::int32_t kSettingsVersion = 1;

  // The calculation text of the settings' parameter and the source it reads. Numbers with the
  // stream's default format in the classic locale:
  //   "CardyxParamSelector(<loop source name>, n, pf, vf)" for n other than 26-28,
  //   "CardyxPVAParamSelector(<PVA source name>, n, pf, vf)" for 26, 27 and 28.
  static std::u16string BuildExpression(const Settings& settings, CalcType& source,
                                        double pressureFactor, double volumeFactor);

  // `site` (not owned) must outlive the calculation; `model` (not owned) may be null (no
  // analysis: the channel is the constant 0).
  CardyxChannelCalculation(ChannelCalcSite* site, CardyxData* model, std::int32_t channel);

  // Applies settings: unless `rebind` (low 16 bits), settings equal to the applied ones (parameter,
  // low, high, decimals, auto-range) change nothing and give S_FALSE. Otherwise computes the
  // display scaling, the unit, the sources, the factors and the text, and installs the formula;
  // the host's result.
  HRESULT ApplySettings(const Settings& settings, DWORD rebind);
  // Copies every field into the applied settings.
  void SetSettings(const Settings& settings) { applied_ = settings; }
  const Settings& Applied() const { return applied_; }
  const DisplayScaling& Scaling() const { return scaling_; }
  const std::u16string& Text() const { return text_; }

 private:
  ChannelCalcSite* site_;
  CardyxData* model_;
  std::int32_t channel_;
  DisplayScaling scaling_;
  Settings applied_;
  std::u16string text_;
};

// A strict load for the module's own use: fresh settings (channel -1) loaded from the stream,
// handed out only when the load succeeds (a refused version gives its error and no settings
// object). The host's entry point, the settings class object's LoadSettings
// (channel_calc_class.h), hands the settings out with the error as well.
HRESULT LoadChannelCalculationSettings(IBinInStream* in, CardyxChannelCalculation::Settings** out);

}  // namespace Cardyx
