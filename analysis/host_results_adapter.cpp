// host_results_adapter.cpp — the results model's host calls forwarded to the data document.
#include "analysis/host_results_adapter.h"

#include <cmath>
#include <string>

#include "analysis/extlib/host_derivative_filter.h"
#include "foundation/prefixed_unit.h"
#include "hostclient/units_conversion.h"
#include "platform/com/bstr.h"
#include "platform/com/com_object.h"

namespace Cardyx {

namespace {

// The address under which a channel's marks are listed. The methods that look up, remove and add
// marks all go through it, so a change here applies to them together.
ULONGLONG ChannelKey(std::int32_t channel) {
  return MakeChannelAddress(static_cast<DWORD>(channel), kAddressKindCalcType);
}

// The mark carries the type in its address, built from id and tag. HasAnalysedChannelMark compares
// address and kind but not value, so both must be built identically when setting and when
// searching.
HostPropertyEntry MarkEntry(CalcType type) {
  HostPropertyEntry entry;
  entry.address = MakeChannelAddress(static_cast<DWORD>(type.id), type.tag);
  entry.kind = kAnalysedChannelEntryKind;
  entry.value = 0;
  return entry;
}

// The registry's key text of a type; empty when it has none.
std::u16string KeyOf(IHostDataTypeRegistry* registry, std::int32_t typeId) {
  // Starts as null because the failure path frees it whatever happened, and SysFreeString accepts
  // null. The registry is tested first, so a null registry is never called.
  BSTR key = nullptr;
  if (registry == nullptr || FAILED(registry->GetTypeKey(typeId, &key)) || key == nullptr) {
    SysFreeString(key);
    return {};
  }
  // Takes the length from the BSTR itself and copies the text before the BSTR is freed.
  std::u16string text(key, SysStringLen(key));
  SysFreeString(key);
  return text;
}

}  // namespace

// The adapter holds its own reference to the document until its destructor runs. A null document
// is accepted: Face then returns null and each method gives its fallback result.
HostResultsAdapter::HostResultsAdapter(ITrellDataDocument* dataDocument) : document_(dataDocument) {
  if (document_ != nullptr) document_->AddRef();
}

HostResultsAdapter::~HostResultsAdapter() {
  if (document_ != nullptr) document_->Release();
}

// Returns a reference that QueryInterface has already counted, so the caller must release it; the
// methods here hand it to a ComPtr. The iid must be the one belonging to T, since the cast from
// void* cannot check that.
template <class T>
T* HostResultsAdapter::Face(REFIID iid) const {
  void* face = nullptr;
  if (document_ == nullptr || FAILED(document_->QueryInterface(iid, &face))) return nullptr;
  return static_cast<T*>(face);
}

// Gives the host's id for the new type, or kNotRegistered when the registry is unavailable or
// refuses. The key the host returns is freed rather than kept; later calls look it up again from
// the id through KeyOf.
std::int32_t HostResultsAdapter::RegisterCalcType(const std::u16string& name) {
  ComPtr<IHostDataTypeRegistry> registry(Face<IHostDataTypeRegistry>(IID_IHostDataTypeRegistry),
                                         false);
  if (!registry) return CalcType::kNotRegistered;
  LONG id = CalcType::kNotRegistered;
  BSTR key = nullptr;
  const HRESULT hr = registry->RegisterType(name.c_str(), &id, &key);
  SysFreeString(key);
  return FAILED(hr) ? CalcType::kNotRegistered : id;
}

// The registry's setters take the key text, not the id, so the id is translated first.
void HostResultsAdapter::SetCalcTypeProperties(std::int32_t typeId, std::int32_t value,
                                               const std::u16string& displayName) {
  ComPtr<IHostDataTypeRegistry> registry(Face<IHostDataTypeRegistry>(IID_IHostDataTypeRegistry),
                                         false);
  const std::u16string key = KeyOf(registry.Get(), typeId);
  // Also covers an unavailable registry, for which KeyOf returns an empty text, so the pointer is
  // not null below this line.
  if (key.empty()) return;
  registry->SetTypeValue(key.c_str(), value);
  registry->SetTypeDisplayName(key.c_str(), displayName.c_str());
}

void HostResultsAdapter::UnregisterCalcType(std::int32_t typeId) {
  ComPtr<IHostDataTypeRegistry> registry(Face<IHostDataTypeRegistry>(IID_IHostDataTypeRegistry),
                                         false);
  const std::u16string key = KeyOf(registry.Get(), typeId);
  // A non-empty key implies that the registry exists, which is why it is not tested separately.
  if (!key.empty()) registry->UnregisterType(key.c_str());
}

bool HostResultsAdapter::InstallCalculationText(CalcType type, const std::u16string& formula) {
  ComPtr<IHostCalculationManager> manager(
      Face<IHostCalculationManager>(IID_IHostCalculationManager), false);
  // Compares with S_OK instead of using SUCCEEDED, so a success code such as S_FALSE counts as not
  // installed.
  return manager && manager->InstallFormula(type.id, type.tag, formula.c_str()) == S_OK;
}

void HostResultsAdapter::RemoveCalculation(CalcType type) {
  ComPtr<IHostCalculationManager> manager(
      Face<IHostCalculationManager>(IID_IHostCalculationManager), false);
  if (!manager) return;
  ComPtr<IHostCalcHolder> holder;
  // The manager removes a calculation by its holder, so the holder is fetched first from id and
  // tag. Without one there is nothing to remove.
  if (manager->GetCalculationHolder(type.id, type.tag, holder.ReleaseAndGetAddressOf()) == S_OK &&
      holder)
    manager->RemoveCalculation(holder.Get());
}

bool HostResultsAdapter::HasAnalysedChannelMark(std::int32_t channel, CalcType type) {
  ComPtr<IHostPropertyLists> lists(Face<IHostPropertyLists>(IID_IHostPropertyLists), false);
  if (!lists) return false;
  const HostPropertyEntry wanted = MarkEntry(type);
  ULONG count = 0;
  // The loop has no bound of its own: it ends at a match or at the first result other than S_OK,
  // so a host error reads as "no mark". The count is filled in by the call but not used.
  for (ULONG i = 0;; ++i) {
    HostPropertyEntry entry;
    if (lists->EnumEntry(ChannelKey(channel), i, &entry, &count) != S_OK) return false;
    if (entry.address == wanted.address && entry.kind == wanted.kind) return true;
  }
}

// Removes the channel's marks of every calculation type, since only the entry kind is compared.
void HostResultsAdapter::RemoveAnalysedChannelMark(std::int32_t channel) {
  ComPtr<IHostPropertyLists> lists(Face<IHostPropertyLists>(IID_IHostPropertyLists), false);
  if (!lists) return;
  ULONG count = 0;
  // The index advances only when an entry stays. With entries mark, mark, other: slot 0 is removed
  // twice, then holds the other entry, and the index moves to 1, where the enumeration ends. A
  // mark the host refuses to remove is stepped over, so the loop cannot stick on it.
  for (ULONG i = 0;;) {
    HostPropertyEntry entry;
    if (lists->EnumEntry(ChannelKey(channel), i, &entry, &count) != S_OK) return;
    if (entry.kind == kAnalysedChannelEntryKind &&
        lists->RemoveEntry(ChannelKey(channel), &entry) == S_OK)
      continue;  // the next entry moved into slot i
    ++i;
  }
}

void HostResultsAdapter::SetAnalysedChannelMark(std::int32_t channel, CalcType type) {
  ComPtr<IHostPropertyLists> lists(Face<IHostPropertyLists>(IID_IHostPropertyLists), false);
  if (!lists) return;
  const HostPropertyEntry entry = MarkEntry(type);
  lists->AddEntry(ChannelKey(channel), &entry);
}

// Opens the type's events from startTick to the end of the record. The caller owns the returned
// reference and must release it; null means that some step failed. HostPosition takes the tick
// before the record, the reverse of this method's parameters.
IEnumEventEx* HostResultsAdapter::OpenEvents(CalcType type, std::int32_t record,
                                             std::int32_t startTick) {
  ComPtr<IHostRecording> recording(Face<IHostRecording>(IID_IHostRecording), false);
  if (!recording) return nullptr;
  ComPtr<IUnknown> opened;
  if (FAILED(recording->OpenEvents(kOpenKindCalcType, type.id, type.tag, kCalcKindEvents,
                                   HostPosition{startTick, record}, kRecordEndOffset, 0,
                                   opened.ReleaseAndGetAddressOf())) ||
      !opened)
    return nullptr;
  // This pointer gets its own reference from QueryInterface, so it stays valid when the opened
  // ComPtr lets go on return.
  IEnumEventEx* events = nullptr;
  if (FAILED(opened->QueryInterface(IID_IEnumEventEx, reinterpret_cast<void**>(&events))))
    return nullptr;
  return events;
}

// As with OpenEvents, the caller must release the returned reader.
IEnumFloatEx* HostResultsAdapter::OpenSamples(std::int32_t channel, std::int32_t record,
                                              std::int32_t startTick) {
  ComPtr<IHostRecording> recording(Face<IHostRecording>(IID_IHostRecording), false);
  IEnumFloatEx* reader = nullptr;
  if (!recording || FAILED(recording->OpenSamples(channel, record, startTick, &reader)))
    return nullptr;
  return reader;
}

// A failure gives -1, which keeps it distinct from a record of length 0.
std::int32_t HostResultsAdapter::RecordLength(std::int32_t record) {
  ComPtr<IHostRecording> recording(Face<IHostRecording>(IID_IHostRecording), false);
  LONG ticks = 0;
  if (!recording || FAILED(recording->GetRecordLength(record, &ticks))) return -1;
  return ticks;
}

// A result of 0.0 means that no interval could be read, so callers must check for it before
// dividing by it.
double HostResultsAdapter::SampleInterval(std::int32_t record) {
  ComPtr<IHostRecording> recording(Face<IHostRecording>(IID_IHostRecording), false);
  double seconds = 0.0;
  if (!recording) return 0.0;
  if (SUCCEEDED(recording->GetSampleInterval(record, &seconds))) return seconds;
  // A record the host does not know: the recording's first interval.
  if (SUCCEEDED(recording->GetSampleInterval(0, &seconds))) return seconds;
  return 0.0;
}

bool HostResultsAdapter::IsSampling() {
  ComPtr<IHostRecording> recording(Face<IHostRecording>(IID_IHostRecording), false);
  if (!recording) return false;
  ComPtr<IHostOnlineDataSource> online;
  LONG sampling = 0;
  // The order matters: each call uses the pointer the one before it obtained. Any failure counts
  // as not sampling.
  return SUCCEEDED(recording->GetOnlineDataSource(online.ReleaseAndGetAddressOf())) && online &&
         SUCCEEDED(online->GetSamplingState(&sampling)) && sampling != 0;
}

UnitsConversion HostResultsAdapter::StoredToBase(std::int32_t channel) {
  ComPtr<IHostRecording> recording(Face<IHostRecording>(IID_IHostRecording), false);
  ComPtr<IHostUnitsConversion> conversion;
  if (!recording ||
      recording->GetUnitsConversion(channel, analysedBlock_, conversion.ReleaseAndGetAddressOf()) !=
          S_OK ||
      !conversion)
    return {};
  // A converting conversion shows a stored sample s as (scale · s · g + offset) / D, g and D the
  // factors of its input and output unit prefixes; the base-unit value is D times that.
  ComPtr<IHostUnitsConversionEx> query;
  UnitsInputDescription input;
  UnitsOutputSide output;
  BSTR inputUnit = nullptr, outputUnit = nullptr;
  const bool queried = SUCCEEDED(conversion->QueryInterface(IID_IHostUnitsConversionEx,
                                                            query.ReleaseAndGetVoidAddress())) &&
                       query &&
                       SUCCEEDED(query->QueryUnits(&input, &inputUnit, &output, &outputUnit));
  // Freed before the result is checked, so that the early return below does not leak them; both
  // start as null in case the query was never made.
  SysFreeString(inputUnit);
  SysFreeString(outputUnit);
  if (!queried || output.converting == 0) return {};
  PrefixedUnit in;
  in.SetPrefixFromCode(input.prefixCode);
  // Folds the input prefix g into the scale, giving S = scale · g, so the base value is S · s +
  // offset. The output prefix D cancels out and is not needed.
  const double scale = output.scale * in.PrefixFactor();
  // S is a divisor below, so zero is turned away here along with infinite and NaN values; the
  // default conversion is returned instead.
  if (!(scale != 0.0) || !std::isfinite(scale) || !std::isfinite(output.offset)) return {};
  // The offset is expressed in stored units, because S · s + offset = S · (s + offset / S). With
  // scale 2, g 0.001 and offset 0.01, S is 0.002 and the second value 5; a sample of 10 gives
  // 0.002 · 15 = 0.03.
  return UnitsConversion{scale, output.offset / scale};
}

// An empty optional means that the host gave no conversion for the channel. A default
// UnitsConversion means that there is one, but no calibrated unit with a prefix could be read from
// it.
std::optional<UnitsConversion> HostResultsAdapter::GetChannelUnitsConversion(std::int32_t channel) {
  ComPtr<IHostRecording> recording(Face<IHostRecording>(IID_IHostRecording), false);
  if (!recording) return std::nullopt;
  ComPtr<IHostUnitsConversion> conversion;
  if (recording->GetUnitsConversion(channel, analysedBlock_, conversion.ReleaseAndGetAddressOf()) !=
          S_OK ||
      !conversion)
    return std::nullopt;
  // The host's formulas read a calibrated channel in the base unit of the unit it shows (the
  // calibration's scale and offset are already applied), so the record that turns the
  // analysis's values into the shown ones is the scale of the shown unit's prefix: 1e6 for
  // microlitres, 1 for an unprefixed unit and for a channel without a calibration.
  ComPtr<IHostUnitsBearer> bearer;
  ComPtr<IHostUnits> units;
  LONG converted = 0, code = 1;
  // Each step needs the pointer from the step before, so the order of the tests must stay.
  if (FAILED(conversion->QueryInterface(IID_IHostUnitsBearer, bearer.ReleaseAndGetVoidAddress())) ||
      !bearer || FAILED(bearer->GetUnitsObject(kUnitsProperty, units.ReleaseAndGetAddressOf())) ||
      !units || FAILED(units->GetStateFlag(&converted)) || converted == 0 ||
      FAILED(units->GetPrefixCode(&code)))
    return UnitsConversion{};
  PrefixedUnit shown;
  shown.SetPrefixFromCode(code);
  // The factor is inverted because it leads from shown to base unit: for a milli prefix, 0.001
  // becomes 1000, and a base value of 0.005 is shown as 5.
  return UnitsConversion{1.0 / shown.PrefixFactor(), 0.0};
}

void HostResultsAdapter::SetSettingsModified() {
  ComPtr<IHostRecording> recording(Face<IHostRecording>(IID_IHostRecording), false);
  if (recording) recording->SetModified();
}

std::shared_ptr<ExtLib::DerivativeFilter> HostResultsAdapter::CreateDerivativeFilter() {
  ComPtr<IHostRecording> recording(Face<IHostRecording>(IID_IHostRecording), false);
  ICalcEnumClass2* filterClass = nullptr;
  if (!recording || FAILED(recording->GetDerivativeFilterClass(&filterClass)) ||
      filterClass == nullptr)
    return nullptr;
  // FromClass yields a callable, which is invoked at once to make the filter.
  return ExtLib::HostDerivativeFilter::FromClass(filterClass)();
}

}  // namespace Cardyx
