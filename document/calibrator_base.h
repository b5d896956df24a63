// calibrator_base.h — Cardyx::CalibratorBase, the base of the document's four calibrators, and the
// small numeric and text helpers of the calibration views and step pages.
//
// A calibration never rewrites recorded data: it replaces the host's units conversion of a
// recorded channel (hostclient/units_conversion.h). Per channel a calibrator keeps the channel's
// base conversion, the uncalibrated conversion captured from the host before a calibration was
// applied, builds the calibrated conversion from its setting models on request, and tells whether
// the host's conversion of the channel already is that one. The map owns one reference per entry;
// an entry may be null.
//
// The calibrator record (inside the document's kind-0 settings stream): int32 version 1, uint32 n,
// n entries {int32 channel, the units service's blob of the conversion}, int32 trailer equal to
// the version. Load checks n against the bytes left before reading any entry.
//
// Everything runs on the host's user-interface thread; no locks.
#pragma once
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "document/edit_numbers.h"
#include "foundation/bin_stream.h"
#include "foundation/prefixed_unit.h"
#include "foundation/qor_string.h"
#include "hostclient/units_conversion.h"
#include "platform/com/com_object.h"

namespace Cardyx {

class CardyxDocument;

// The smallest a calibrator record entry can be: the channel and a null marker.
inline constexpr std::uint32_t kCalibratorEntryMinBytes = 8;

// The result of a conversion's unit query.
struct ConversionUnits {
  UnitsInputDescription input;
  Qor::String inputUnit;
  UnitsOutputSide output;
  Qor::String outputUnit;
};
class CalibratorBase {
 public:
  explicit CalibratorBase(CardyxDocument& document);
  CalibratorBase(const CalibratorBase&) = delete;
  CalibratorBase& operator=(const CalibratorBase&) = delete;

  // The conversion the channel should carry now (one reference in *conversion): the calibrated
  // one, or the base conversion while the calibration is off. False and null when there is none.
  virtual bool BuildConversion(std::int32_t channel, IHostUnitsConversion** conversion) = 0;
  // Whether the calibration is switched on.
  virtual bool IsApplied() = 0;
  // The unit of the calibrated values.
  virtual void GetUnit(PrefixedUnit& unit, std::int32_t channel) = 0;

  // The stored base conversion with one added reference; null without one.
  IHostUnitsConversion* GetChannelConversion(std::int32_t channel) const;
  // The stored base conversion only when its unit query succeeds and it converts.
  IHostUnitsConversion* GetUsableChannelConversion(std::int32_t channel) const;
  // Replaces the entry with the conversion the host holds at the start of the analysis region
  // (the block's, else the one new data gets, else a new default conversion).
  void CaptureBaseConversion(std::int32_t channel);
  // Replaces the entry with a new default conversion of the host's units service.
  void CreateDefaultConversion(std::int32_t channel);
  void EraseChannelConversion(std::int32_t channel);
  bool HasChannelEntry(std::int32_t channel) const { return conversions_.count(channel) != 0; }
  std::size_t EntryCount() const { return conversions_.size(); }
  // Stores a conversion (one added reference; null allowed) as the channel's base conversion.
  void SetChannelConversion(std::int32_t channel, IHostUnitsConversion* conversion);

  // Whether every block of the channel, and for a raw channel the new-data conversion, carries
  // exactly the conversion BuildConversion yields now.
  bool IsCalibrationCurrent(std::int32_t channel);
  // Whether the block's current conversion (block 0x7FFFFFFF: the new-data one) equals the given
  // one; true when the block has none.
  bool BlockConversionEquals(std::int32_t channel, std::int32_t block,
                             IHostUnitsConversion* conversion);

  using ConversionMap = std::unordered_map<std::int32_t, ComPtr<IHostUnitsConversion>>;
  // Reads a calibrator record into `map`, which is replaced only on S_OK: S_OK; 0xA0048205 for a
  // newer version and 0xA004820A for an older one (version 1 is the only one written), both with
  // the stream put back where the record starts; 0xA004820A for a damaged record (a count the
  // bytes cannot hold is refused before any entry is read).
  static HRESULT ReadRecord(Qor::BinIStream& in, ConversionMap& map);
  // Reads a calibrator record into this calibrator's map (ReadRecord): all or nothing.
  HRESULT Load(Qor::BinIStream& in);
  // Replaces every base conversion with those of `map`.
  void ReplaceConversions(ConversionMap map) { conversions_ = std::move(map); }
  // Writes the record (the units service writes each conversion), entries in channel order.
  HRESULT Save(Qor::BinOStream& out) const;

 protected:
  ~CalibratorBase();
  // The steps every BuildConversion starts with. The base conversion of the channel (captured
  // when the calibration is applied and none is stored) goes to `base`. Not applied: hands out
  // the base conversion (true) or null (false) and sets `done`. Applied: false and `done` when
  // there is no base conversion or its unit query fails; otherwise the query's answer in `units`.
  bool PrepareBuild(std::int32_t channel, bool applied, IHostUnitsConversion** out,
                    ComPtr<IHostUnitsConversion>& base, ConversionUnits& units, bool& done);
  CardyxDocument& Document() const { return document_; }
  // The host's conversions face of the data document (one reference) or null.
  IHostChannelConversions* ChannelConversions() const;
  // Creates a two-point conversion from the base conversion's input side; false when the
  // service refuses or is missing.
  bool CreateTwoPoint(const UnitsInputDescription& input,
                      const Qor::String& inputUnit, const std::u16string& raw1,
                      const std::u16string& raw2, const std::u16string& calibrated1,
                      const std::u16string& calibrated2, const PrefixedUnit& unit,
                      LONG passThrough, IHostUnitsConversion** conversion);

 private:
  CardyxDocument& document_;
  ConversionMap conversions_;
};

// ---- Conversion queries ---------------------------------------------------------------------------

// The unit query; false when the conversion is null or does not answer.
bool QueryConversionUnits(IHostUnitsConversion* conversion, ConversionUnits& units);
// The output unit of a conversion (prefix from its output code); empty for null.
PrefixedUnit GetConversionUnit(IHostUnitsConversion* conversion);
// The host's conversion service, or null.
IHostConversionService* GetConversionService();  // no added reference

// ---- Helpers ------------------------------------------------------------------------------------

// Removes every character the global locale classifies as space or blank.
void StripWhitespace(Qor::String& text);
// 10^exponent of a prefix letter, exact; 1 for none.
double PrefixLetterFactor(char16_t prefix);
// The shortest text that reads back exactly: fixed notation up to 24 characters, scientific
// beyond ("0.85", "1e+260").
std::u16string FormatPointText(double value);
// The lowest and highest recorded value (base units) of a channel over every record of the data,
// read through the channel's drawer; false when it has none.
bool RecordedChannelExtremes(ITrellDataDocument* data, std::int32_t channel, double* low,
                             double* high);
// Mean of a channel over [start, end) of a block (one sample when start equals end), read through
// the channel's drawer: recorded values in base units, or with `shown` the values the channel
// shows. EmptyNumber when no drawer opens or end < start; NaN when nothing was read.
double AverageChannelSelection(ITrellDataDocument* data, std::int32_t channel, std::int32_t block,
                               std::int32_t start, std::int32_t end, bool shown);
// Least-squares line of y on x over the pairs with finite values (centred sums, LineSums); each
// out pointer may be null. False when fewer than 2 pairs are left or x does not spread at its own
// scale; r squared lies in [0, 1], NaN for constant y.
bool FitLeastSquaresLine(const std::vector<double>& x, const std::vector<double>& y,
                         double* intercept, double* slope, double* rSquared);
// intercept / (1 - slope); EmptyNumber for a slope of 1.
double ParallelConductanceFromFit(double intercept, double slope);

}  // namespace Cardyx
