/*
 * Keeps, for each channel number, the host units conversion found there before a calibration was
 * applied, and supplies what is needed to build a two-point conversion on it. PrepareBuild hands
 * back that stored conversion when the calibration is off, or captures one if needed and reports
 * its units when it is on; CreateTwoPoint then makes the new conversion through the host's
 * service. IsCalibrationCurrent compares a freshly built conversion with what the recording's
 * blocks carry, and Load and Save move the map to and from a stream. The free functions at the end
 * supply point texts, sample averages and extremes, and line fits.
 */
#include "document/calibrator_base.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cwctype>
#include <limits>
#include <locale>
#include <sstream>

#include "analysis/line_fit.h"
#include "document/cardyx_document.h"
#include "document/setting_ids.h"
#include "foundation/special_numbers.h"
#include "foundation/string_streams.h"
#include "hostclient/channel_calc_helpers.h"
#include "hostclient/channel_drawers.h"
#include "hostclient/host_services.h"
#include "hostclient/nearly_equal.h"

namespace Cardyx {

namespace {

// Takes ownership of the string: it is freed here and must not be used by the caller afterwards.
// Null becomes an empty string, and SysFreeString accepts null.
Qor::String TakeBstr(BSTR text) {
  Qor::String s(std::u16string_view(text != nullptr ? text : u""));
  SysFreeString(text);
  return s;
}

// The pointer returned carries the reference QueryInterface added, so callers put it in a ComPtr
// constructed with false, which adopts the reference instead of adding another. Null in, or an
// object without the interface, gives null.
IHostUnitsConversionEx* ExFace(IHostUnitsConversion* conversion) {
  if (conversion == nullptr) return nullptr;
  void* face = nullptr;
  if (FAILED(conversion->QueryInterface(IID_IHostUnitsConversionEx, &face))) return nullptr;
  return static_cast<IHostUnitsConversionEx*>(face);
}

// As with ExFace, the caller owns the returned reference. Null data gives null, which lets callers
// pass a document's data unchecked and test just the result.
IHostRecording* RecordingOf(ITrellDataDocument* data) {
  if (data == nullptr) return nullptr;
  void* face = nullptr;
  if (FAILED(data->QueryInterface(IID_IHostRecording, &face))) return nullptr;
  return static_cast<IHostRecording*>(face);
}

// Save writes this number at both ends of the record, and ReadRecord refuses anything larger, so a
// change of layout has to raise it.
constexpr std::int32_t kRecordVersion = 1;

}  // namespace

// ---- Conversion queries ---------------------------------------------------------------------------

IHostConversionService* GetConversionService() {
  // An exception from GetUnitsService is turned into a missing service, so callers have one case
  // to test: a null result.
  IUnitsService* units = nullptr;
  try {
    units = GetUnitsService();
  } catch (...) {
    units = nullptr;
  }
  if (units == nullptr) return nullptr;
  void* face = nullptr;
  if (FAILED(units->QueryInterface(IID_IHostConversionService, &face)) || face == nullptr)
    return nullptr;
  // The service lives for the process; the accessor keeps no reference either.
  static_cast<IHostConversionService*>(face)->Release();
  return static_cast<IHostConversionService*>(face);
}

// Reports the input and output side of a conversion. It answers false for null, for an object
// without the extended interface and for a failed query; the two unit texts are assigned on
// success, and TakeBstr frees the host's strings.
bool QueryConversionUnits(IHostUnitsConversion* conversion, ConversionUnits& units) {
  ComPtr<IHostUnitsConversionEx> ex(ExFace(conversion), false);
  if (!ex) return false;
  BSTR inputUnit = nullptr, outputUnit = nullptr;
  if (FAILED(ex->QueryUnits(&units.input, &inputUnit, &units.output, &outputUnit))) return false;
  units.inputUnit = TakeBstr(inputUnit);
  units.outputUnit = TakeBstr(outputUnit);
  return true;
}

PrefixedUnit GetConversionUnit(IHostUnitsConversion* conversion) {
  ConversionUnits units;
  if (!QueryConversionUnits(conversion, units)) return PrefixedUnit();
  // The unit is built without a prefix first, because the host gives the prefix as a code, which
  // SetPrefixFromCode then applies.
  PrefixedUnit unit(std::u16string(units.outputUnit.View()), 0);
  unit.SetPrefixFromCode(units.output.prefixCode);
  return unit;
}

// ---- CalibratorBase -----------------------------------------------------------------------------

CalibratorBase::CalibratorBase(CardyxDocument& document) : document_(document) {
  conversions_.max_load_factor(1.0f);
}

CalibratorBase::~CalibratorBase() = default;

// The caller owns the reference returned; null stands for no open data document as well as for a
// host without the interface.
IHostChannelConversions* CalibratorBase::ChannelConversions() const {
  ITrellDataDocument* data = document_.DataDocument();
  if (data == nullptr) return nullptr;
  void* face = nullptr;
  if (FAILED(data->QueryInterface(IID_IHostChannelConversions, &face))) return nullptr;
  return static_cast<IHostChannelConversions*>(face);
}

// Adds a reference for the caller, who must release it or adopt it. An entry holding a null
// pointer counts the same as no entry.
IHostUnitsConversion* CalibratorBase::GetChannelConversion(std::int32_t channel) const {
  auto found = conversions_.find(channel);
  if (found == conversions_.end() || !found->second) return nullptr;
  found->second->AddRef();
  return found->second.Get();
}

// Narrower than GetChannelConversion: a stored conversion whose units cannot be read, or whose
// output side is not marked as converting, is also answered with null. Detach passes the reference
// on to the caller.
IHostUnitsConversion* CalibratorBase::GetUsableChannelConversion(std::int32_t channel) const {
  ComPtr<IHostUnitsConversion> stored(GetChannelConversion(channel), false);
  ConversionUnits units;
  if (!stored || !QueryConversionUnits(stored.Get(), units) || units.output.converting == 0)
    return nullptr;
  return stored.Detach();
}

void CalibratorBase::SetChannelConversion(std::int32_t channel, IHostUnitsConversion* conversion) {
  conversions_[channel] = ComPtr<IHostUnitsConversion>(conversion);
}

void CalibratorBase::EraseChannelConversion(std::int32_t channel) { conversions_.erase(channel); }

// Without a service, or when it creates nothing, the channel still gets an entry, but a null one,
// which GetChannelConversion reports as none. PrepareBuild relies on that to detect a failed
// capture.
void CalibratorBase::CreateDefaultConversion(std::int32_t channel) {
  IHostConversionService* service = GetConversionService();
  ComPtr<IHostUnitsConversion> created;
  if (service != nullptr) service->CreateDefaultConversion(created.ReleaseAndGetAddressOf());
  conversions_[channel] = created;
}

// Stores the conversion the channel has now, trying the block of the analysis selection, then the
// one for new data, then a default. It overwrites the channel's entry, so calling it while a
// calibration is in force would record that calibration as the base.
void CalibratorBase::CaptureBaseConversion(std::int32_t channel) {
  std::shared_ptr<ModelBaseNoTpl> setup = document_.GetModel(kModelSetup);
  DataPosition start{0, 0}, end{0, 0};
  std::int32_t region = 0;
  if (setup) {
    if (const DataPosition* p = setup->GetDataPositionSetting(kSettingRegionStart)) start = *p;
    if (const DataPosition* p = setup->GetDataPositionSetting(kSettingRegionEnd)) end = *p;
    if (const std::int32_t* r = setup->GetIntSetting(kSettingAnalysisRegion)) region = *r;
  }
  // Region 1 with an empty selection is given a range beginning at record 0, so that the block
  // chosen below can come from it. Without records the range stays empty and kUnitsAnyBlock is
  // used.
  if (region == 1 && start == end) {
    ComPtr<IHostRecording> recording(RecordingOf(document_.DataDocument()), false);
    LONG records = 0;
    if (recording && SUCCEEDED(recording->GetRecordCount(&records)) && records > 0) {
      start = DataPosition{0, 0};
      end = DataPosition{kNoPositionRecord, records - 1};
    }
  }
  const LONG block =
      (start == end || start.record == kNoPositionRecord) ? kUnitsAnyBlock : start.record;
  conversions_.erase(channel);
  ComPtr<IHostChannelConversions> host(ChannelConversions(), false);
  ComPtr<IHostUnitsConversion> found;
  // Success is judged by whether a conversion arrived, not by the returned code; the fallbacks
  // below test the same pointer.
  if (host) host->GetBlockConversion(channel, block, kBlockConversionFlags,
                                     found.ReleaseAndGetAddressOf());
  // The units object of the selection (GetChannelUnitsObject) is no conversion in this host, so
  // the next source is the conversion new data of the channel gets.
  if (!found && host) host->GetNewDataConversion(channel, found.ReleaseAndGetAddressOf());
  if (!found) {
    CreateDefaultConversion(channel);
    return;
  }
  conversions_[channel] = found;
}

// Tells whether a block carries the given two-point conversion, comparing the output unit, the
// four point texts and the flag. Having nothing to compare, through a missing host interface or a
// block without a conversion, counts as equal, so it does not make a calibration look outdated.
bool CalibratorBase::BlockConversionEquals(std::int32_t channel, std::int32_t block,
                                           IHostUnitsConversion* conversion) {
  ComPtr<IHostChannelConversions> host(ChannelConversions(), false);
  if (!host) return true;
  ComPtr<IHostUnitsConversion> current;
  if (block == kNewDataBlock)
    host->GetNewDataConversion(channel, current.ReleaseAndGetAddressOf());
  else
    host->GetBlockConversion(channel, block, kBlockConversionFlags,
                             current.ReleaseAndGetAddressOf());
  // A block without samples of the channel has nothing the user could have recalibrated.
  if (!current) return true;
  ComPtr<IHostUnitsConversionEx> a(ExFace(current.Get()), false);
  ComPtr<IHostUnitsConversionEx> b(ExFace(conversion), false);
  SHORT twoPoint = 0;
  // A block whose conversion is not a two-point one cannot be the built calibration, so it differs
  // before any texts are fetched.
  if (!a || FAILED(a->GetTwoPointFlag(&twoPoint)) || twoPoint == 0) return false;
  if (!b || !(GetConversionUnit(current.Get()) == GetConversionUnit(conversion))) return false;
  BSTR texts[2][4] = {};
  SHORT flags[2] = {0, 0};
  const HRESULT ha = a->GetTwoPoint(&texts[0][0], &texts[0][1], &texts[0][2], &texts[0][3], &flags[0]);
  const HRESULT hb = b->GetTwoPoint(&texts[1][0], &texts[1][1], &texts[1][2], &texts[1][3], &flags[1]);
  Qor::String strings[2][4];
  // Both results are looked at after this loop, so that the strings of one call are freed even if
  // the other call failed.
  for (int i = 0; i < 2; ++i)
    for (int k = 0; k < 4; ++k) {
      strings[i][k] = TakeBstr(texts[i][k]);
      StripWhitespace(strings[i][k]);
    }
  if (FAILED(ha) || FAILED(hb) || (flags[0] == 0) != (flags[1] == 0)) return false;
  // The comparison is between texts, not numbers: "1.0" and "1" differ, while "1 000" and "1000"
  // match once the spaces are stripped.
  for (int k = 0; k < 4; ++k)
    if (strings[0][k].View() != strings[1][k].View()) return false;
  return true;
}

// True when each recorded block, and the new-data conversion if the channel's calculation flags
// ask for it, matches what BuildConversion gives now. One differing block is enough for false;
// with no records the loop passes without a test.
bool CalibratorBase::IsCalibrationCurrent(std::int32_t channel) {
  // The find must come before operator[], which would otherwise insert an empty entry for an
  // unknown channel and so change what Save writes.
  if (conversions_.find(channel) == conversions_.end() || !conversions_[channel]) return false;
  ComPtr<IHostUnitsConversion> built;
  if (!BuildConversion(channel, built.ReleaseAndGetAddressOf()) || !built) return false;
  ComPtr<IHostRecording> recording(RecordingOf(document_.DataDocument()), false);
  LONG records = 0;
  if (!recording || FAILED(recording->GetRecordCount(&records))) return false;
  for (LONG block = 0; block < records; ++block)
    if (!BlockConversionEquals(channel, block, built.Get())) return false;
  if (TestChannelCalcFlags(document_.DataDocument(), channel, true))
    return BlockConversionEquals(channel, kNewDataBlock, built.Get());
  return true;
}

// Reads a version, a count, that many pairs of channel and conversion, and the version again.
// Entries collect in a local map that replaces the caller's at the very end, so a failed read
// leaves the caller's map as it was. If a channel occurs twice, the later entry wins.
HRESULT CalibratorBase::ReadRecord(Qor::BinIStream& in, ConversionMap& map) {
  // Unsigned, so that a negative word counts as a huge version and is refused as newer, rather
  // than passing the comparison.
  std::uint32_t version = 0;
  in >> version;
  if (!in.Good()) return QOR_E_INCONSISTENTRECORD;
  // Versions 0 and 1 share the layout (documents may hold either); a newer one is refused and the
  // stream put back before the version word.
  if (version > static_cast<std::uint32_t>(kRecordVersion)) {
    in.Buffer()->pubseekoff(-static_cast<std::streamoff>(sizeof version), std::ios_base::cur,
                            std::ios_base::in);
    return QOR_E_NEWERVERSION;
  }
  // The count is checked against the bytes left before anything is read into the map.
  std::uint32_t n = 0;
  if (in.ReadCount(&n, kCalibratorEntryMinBytes) != S_OK) return QOR_E_INCONSISTENTRECORD;
  ConversionMap read;
  IHostConversionService* service = GetConversionService();
  for (std::uint32_t i = 0; i < n; ++i) {
    std::int32_t channel = 0;
    in >> channel;
    ComPtr<IHostUnitsConversion> conversion;
    // The service is needed per entry, so a record with a count of 0 still loads without one.
    if (!in.Good() || service == nullptr ||
        service->ReadConversion(&in, conversion.ReleaseAndGetAddressOf()) != S_OK)
      return QOR_E_INCONSISTENTRECORD;
    read[channel] = conversion;
  }
  std::int32_t trailer = 0;
  in >> trailer;
  // The closing word must repeat the opening one, 0 with 0 or 1 with 1; a mismatch means the
  // entries were not read at the right length.
  if (!in.Good() || static_cast<std::uint32_t>(trailer) != version)
    return QOR_E_INCONSISTENTRECORD;
  map = std::move(read);
  return S_OK;
}

// The stored conversions are replaced on S_OK alone; after a failure the calibrator keeps those it
// had.
HRESULT CalibratorBase::Load(Qor::BinIStream& in) {
  ConversionMap read;
  const HRESULT hr = ReadRecord(in, read);
  if (hr == S_OK) conversions_ = std::move(read);
  return hr;
}

// A failure part way leaves the words already written in the stream, so the caller must discard
// the output when this does not return S_OK.
HRESULT CalibratorBase::Save(Qor::BinOStream& out) const {
  IHostConversionService* service = GetConversionService();
  out.WriteLong(kRecordVersion);
  out.WriteLong(static_cast<std::int32_t>(conversions_.size()));
  // In channel order, so that equal maps write equal bytes.
  std::vector<std::int32_t> channels;
  channels.reserve(conversions_.size());
  for (const auto& entry : conversions_) channels.push_back(entry.first);
  std::sort(channels.begin(), channels.end());
  for (std::int32_t channel : channels) {
    out.WriteLong(channel);
    if (service == nullptr ||
        FAILED(service->WriteConversion(&out, conversions_.at(channel).Get())))
      return E_FAIL;
  }
  out.WriteLong(kRecordVersion);
  return out.Good() ? S_OK : E_FAIL;
}

// The common first step of a build. With done true the return value is final: either a failure, or
// the calibration is off and *out holds the stored conversion. With done false the caller goes on
// to build its own conversion from base and units, and *out is still null.
bool CalibratorBase::PrepareBuild(std::int32_t channel, bool applied, IHostUnitsConversion** out,
                                  ComPtr<IHostUnitsConversion>& base, ConversionUnits& units,
                                  bool& done) {
  *out = nullptr;
  // Set before the first exit, so that each early return below counts as final; it is cleared once
  // base and units are both ready.
  done = true;
  base = ComPtr<IHostUnitsConversion>(GetChannelConversion(channel), false);
  if (applied && !base) {
    CaptureBaseConversion(channel);
    base = ComPtr<IHostUnitsConversion>(GetChannelConversion(channel), false);
    if (!base) return false;
  }
  if (!applied) {
    if (!base) return false;
    *out = base.Detach();
    return true;
  }
  if (!QueryConversionUnits(base.Get(), units)) return false;
  done = false;
  return true;
}

// The points are passed as texts, which the host keeps as given. On success the caller owns
// *conversion; on failure it is null.
bool CalibratorBase::CreateTwoPoint(const UnitsInputDescription& input,
                                    const Qor::String& inputUnit, const std::u16string& raw1,
                                    const std::u16string& raw2, const std::u16string& calibrated1,
                                    const std::u16string& calibrated2, const PrefixedUnit& unit,
                                    LONG passThrough, IHostUnitsConversion** conversion) {
  *conversion = nullptr;
  IHostConversionService* service = GetConversionService();
  if (service == nullptr) return false;
  const std::u16string inputText(inputUnit.View());
  ComPtr<IHostUnitsConversion> created;
  const HRESULT hr = service->CreateTwoPointConversion(
      0, &input, inputText.c_str(), raw1.c_str(), raw2.c_str(), calibrated1.c_str(),
      calibrated2.c_str(), unit.Unit().c_str(), unit.PrefixCode(), passThrough, 0,
      created.ReleaseAndGetAddressOf());
  // Stricter than FAILED: another success code, or S_OK without an object, is refused too.
  if (hr != S_OK || !created) return false;
  *conversion = created.Detach();
  return true;
}

// ---- Helpers ------------------------------------------------------------------------------------

void StripWhitespace(Qor::String& text) {
  // A default-constructed locale is a copy of the global one, so which characters count as blank
  // follows the program's locale. Blanks inside the text go as well as those at its ends.
  const std::locale global;
  const auto& facet = std::use_facet<std::ctype<wchar_t>>(global);
  std::u16string kept;
  for (char16_t c : text.View()) {
    const auto w = static_cast<wchar_t>(c);
    if (facet.is(std::ctype_base::space, w) || facet.is(std::ctype_base::blank, w)) continue;
    kept.push_back(c);
  }
  text = Qor::String(std::u16string_view(kept));
}

// Multiplies up whole powers of ten, which a double holds exactly up to 1e22, and divides once for
// a negative exponent: for -3, p reaches 1000 and the result is 1/1000. Repeated multiplication by
// 0.1 would gather rounding errors.
double PrefixLetterFactor(char16_t prefix) {
  const std::int32_t exponent = SiPrefixExponent(prefix);
  double p = 1.0;
  for (std::int32_t k = 0; k < (exponent < 0 ? -exponent : exponent); ++k) p *= 10.0;
  return exponent < 0 ? 1.0 / p : p;
}

std::u16string FormatPointText(double value) {
  // The shortest text that reads back as the same double: in fixed notation while that stays
  // short, in scientific notation beyond (a conversion's texts are stored at most 256 characters
  // long, and a fixed 1e260 or 1e-30 would not be exact within that).
  constexpr std::ptrdiff_t kLongestFixed = 24;
  char buffer[64];
  // Two things lead to scientific notation: the buffer overflows, as for 1e260, or the text fits
  // but is too long, as for 1e-30, whose 32 fixed characters become "1e-30".
  auto written = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  if (written.ec != std::errc() || written.ptr - buffer > kLongestFixed)
    written = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  if (written.ec != std::errc()) return std::u16string();
  return std::u16string(buffer, written.ptr);
}

// Averages the samples from start up to but not including end; equal bounds mean the one sample at
// start. Reversed bounds, null data or a missing drawer or reader give EmptyNumber. A NaN sample
// is not skipped and makes the average NaN.
double AverageChannelSelection(ITrellDataDocument* data, std::int32_t channel, std::int32_t block,
                               std::int32_t start, std::int32_t end, bool shown) {
  if (end < start || data == nullptr) return EmptyNumber();
  ComPtr<ITrellRecordData> records;
  if (FAILED(data->QueryInterface(IID_ITrellRecordData, records.ReleaseAndGetVoidAddress())) ||
      !records)
    return EmptyNumber();
  // With 0x4000 the host's drawer reads the recorded values in base units, without it the
  // values the channel shows.
  const DWORD query = shown ? 0xC0001000u : (0xC0001000u | 0x4000u);
  // The block fills the upper 32 bits and the tick the lower. Going through uint32 keeps a
  // negative start from spreading its sign bits over the block.
  const TickPositionValue position =
      (static_cast<TickPositionValue>(static_cast<std::uint32_t>(block)) << 32) |
      static_cast<std::uint32_t>(start);
  ComPtr<ITrellRecordDrawer> drawer;
  LONG scratch = 0;
  if (!FindChannelDrawer(records.Get(), drawer.ReleaseAndGetAddressOf(),
                         static_cast<ULONG>(channel), position, query, &scratch))
    return EmptyNumber();
  ComPtr<IEnumFloatEx> reader;
  if (FAILED(drawer->QueryInterface(IID_IEnumFloatEx, reader.ReleaseAndGetVoidAddress())) ||
      !reader)
    return EmptyNumber();
  std::int64_t remaining = start == end ? 1 : static_cast<std::int64_t>(end) - start;
  double sum = 0.0;
  std::int64_t count = 0;
  float chunk[128];
  // Reads in pieces: 300 samples are asked for as 128, 128 and 44. If the reader ends early the
  // mean covers what arrived, and if nothing arrived the quotient 0/0 is a NaN.
  while (remaining > 0) {
    const LONG ask = static_cast<LONG>(remaining < 128 ? remaining : 128);
    LONG got = 0;
    reader->Next(ask, chunk, &got);
    if (got <= 0) break;
    for (LONG i = 0; i < got; ++i) sum += static_cast<double>(chunk[i]);
    count += got;
    remaining -= got;
  }
  return sum / static_cast<double>(count);
}

// Scans the recorded samples of each block for the smallest and largest finite value. Blocks that
// are empty or cannot be read are skipped; low and high are written only when true is returned.
bool RecordedChannelExtremes(ITrellDataDocument* data, std::int32_t channel, double* low,
                             double* high) {
  ComPtr<IHostRecording> recording(RecordingOf(data), false);
  ComPtr<ITrellRecordData> records;
  LONG count = 0;
  // The order matters: null data yields a null recording, so the test stops before data is
  // dereferenced.
  if (!recording || FAILED(recording->GetRecordCount(&count)) ||
      FAILED(data->QueryInterface(IID_ITrellRecordData, records.ReleaseAndGetVoidAddress())) ||
      !records)
    return false;
  // Starting from +infinity and -infinity, lo <= hi first holds once a finite sample has been
  // seen, which is what the final test uses.
  double lo = std::numeric_limits<double>::infinity(), hi = -lo;
  for (LONG block = 0; block < count; ++block) {
    LONG ticks = 0;
    if (FAILED(recording->GetRecordLength(block, &ticks)) || ticks <= 0) continue;
    const TickPositionValue position = static_cast<TickPositionValue>(
                                           static_cast<std::uint32_t>(block))
                                       << 32;
    ComPtr<ITrellRecordDrawer> drawer;
    LONG scratch = 0;
    // 0x4000: the recorded values in base units.
    if (!FindChannelDrawer(records.Get(), drawer.ReleaseAndGetAddressOf(),
                           static_cast<ULONG>(channel), position, 0xC0001000u | 0x4000u,
                           &scratch))
      continue;
    ComPtr<IEnumFloatEx> reader;
    if (FAILED(drawer->QueryInterface(IID_IEnumFloatEx, reader.ReleaseAndGetVoidAddress())) ||
        !reader)
      continue;
    float chunk[512];
    for (std::int64_t remaining = ticks; remaining > 0;) {
      LONG got = 0;
      reader->Next(static_cast<LONG>(remaining < 512 ? remaining : 512), chunk, &got);
      if (got <= 0) break;
      for (LONG i = 0; i < got; ++i) {
        const double v = chunk[i];
        if (!std::isfinite(v)) continue;
        lo = std::min(lo, v);
        hi = std::max(hi, v);
      }
      remaining -= got;
    }
  }
  if (!(lo <= hi)) return false;
  *low = lo;
  *high = hi;
  return true;
}

// Fits y = intercept + slope * x over as many pairs as the shorter vector has. For x 1, 2, 3 and y
// 3, 5, 7 the slope is 2 and the intercept 5 - 2 * 2 = 1. Each output may be null, and none is
// written on failure, which is x without spread or a result that is not finite.
bool FitLeastSquaresLine(const std::vector<double>& x, const std::vector<double>& y,
                         double* intercept, double* slope, double* rSquared) {
  const std::size_t len = x.size() < y.size() ? x.size() : y.size();
  LineSums sums;
  for (std::size_t i = 0; i < len; ++i) sums.Add(x[i], y[i]);
  if (!sums.SpreadX()) return false;
  // The line needs only x to spread; constant y give the flat line and no r squared.
  const double b = sums.Sxy() / sums.Sxx();
  const double a = sums.MeanY() - b * sums.MeanX();
  LineFit fit;
  const double r2 = sums.Fit(fit) ? fit.rSquared : NAN;
  if (!std::isfinite(a) || !std::isfinite(b)) return false;
  if (intercept != nullptr) *intercept = a;
  if (slope != nullptr) *slope = b;
  if (rSquared != nullptr) *rSquared = r2;
  return true;
}

// Finds where the fitted line meets y = x: v = intercept + slope * v gives v = intercept / (1 -
// slope). With intercept 2 and slope 0.5 that is 4, and 2 + 0.5 * 4 is 4 again. A slope near 1
// runs parallel to y = x and has no usable crossing, hence the empty number.
double ParallelConductanceFromFit(double intercept, double slope) {
  if (NearlyEqual(slope, 1.0)) return EmptyNumber();
  return intercept / (1.0 - slope);
}

}  // namespace Cardyx
