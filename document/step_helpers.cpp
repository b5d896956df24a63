#include "document/step_helpers.h"

#include <algorithm>

#include "analysis/loop_parameters.h"
#include "document/cardyx_document.h"
#include "document/edit_numbers.h"
#include "foundation/branded_string.h"
#include "foundation/string_streams.h"
#include "hostclient/host_channels.h"
#include "hostclient/module_state.h"
#include "platform/com/bstr.h"
#include "platform/com/com_object.h"

namespace Cardyx {

namespace {

constexpr char16_t kMicro = u'\u00B5';

// Strings of the catheter names (1274 + catheter index) and of the segment choices.
constexpr UINT kFirstCatheterName = 1274;
constexpr UINT kSegmentFormat = 1282;
constexpr std::uint32_t kSegmentChoiceCount = 4;

const std::vector<UnitSetting>& VolumeChoices() {
  static const std::vector<UnitSetting> choices{{u"L", kMicro}, {u"L", u'm'}};
  return choices;
}
const std::vector<UnitSetting>& MagnitudeChoices() {
  static const std::vector<UnitSetting> choices{{u"S", kMicro}, {u"S", u'm'}};
  return choices;
}
const std::vector<UnitSetting>& ConductanceChoices() {
  static const std::vector<UnitSetting> choices{{u"S", u'm'}, {u"RVU", 0}};
  return choices;
}

std::int32_t FindChoice(const std::vector<UnitSetting>& choices, const UnitSetting& unit) {
  const auto it = std::find(choices.begin(), choices.end(), unit);
  return it == choices.end() ? -1 : static_cast<std::int32_t>(it - choices.begin());
}

UnitSetting Combine(const UnitSetting& a, char16_t op, const UnitSetting& b) {
  std::u16string text(a.ToString().View());
  text.push_back(op);
  text += b.ToString().View();
  return UnitSetting(std::move(text), 0);
}

Qor::String ModuleText(UINT id) { return LoadBrandedString(ModuleState::Instance(), id, true); }

// The catheter indices a kind's list offers, in list order (Manual last).
std::vector<std::int32_t> CatheterIndices(std::int32_t kind) {
  switch (kind) {
    case 4:
      return {0, 1, 2, 3, 4, 5, 6, 7};
    case 5:
      return {0, 1, 7};
    case 6:
      return {2, 3, 4, 5, 6, 7};
    default:
      return {7};
  }
}

}  // namespace

UnitSetting GetChannelUnit(CardyxDocument& document, std::int32_t channel, bool converted) {
  UnitSetting unit;
  if (!GetChannelUnitsAtSelection(document.RecordComponent(), document.DataDocument(), channel,
                                  unit, converted))
    return UnitSetting();
  return unit;
}

UnitSetting GetPressureChannelUnit(CardyxDocument& document, bool converted) {
  return GetChannelUnit(document, document.GetPressureChannel(), converted);
}
UnitSetting GetVolumeChannelUnit(CardyxDocument& document, bool converted) {
  return GetChannelUnit(document, document.GetVolumeChannel(), converted);
}
UnitSetting GetPhaseChannelUnit(CardyxDocument& document, bool converted) {
  return GetChannelUnit(document, document.GetPhaseChannel(), converted);
}
UnitSetting GetMagnitudeChannelUnit(CardyxDocument& document, bool converted) {
  return GetChannelUnit(document, document.GetMagnitudeChannel(), converted);
}

UnitSetting DivideUnits(const UnitSetting& a, const UnitSetting& b) { return Combine(a, u'/', b); }
UnitSetting MultiplyUnits(const UnitSetting& a, const UnitSetting& b) {
  return Combine(a, u'*', b);
}

UnitSetting GetParameterUnit(CardyxDocument& document, std::uint32_t parameter) {
  if (parameter < 1 || parameter > static_cast<std::uint32_t>(kLoopParameterCount))
    return UnitSetting();
  const UnitSetting p = GetPressureChannelUnit(document, true);
  const UnitSetting v = GetVolumeChannelUnit(document, true);
  const UnitSetting seconds(u"s", 0);
  switch (static_cast<int>(parameter)) {
    case kParamSW:
    case kParamPVA:
    case kParamPE:
      return MultiplyUnits(p, v);
    case kParamCO:
      return DivideUnits(v, UnitSetting(u"min", 0));
    case kParamSV:
    case kParamVmax:
    case kParamVmin:
    case kParamVes:
    case kParamVed:
    case kParamVAtDpdtMax:
    case kParamVAtDpdtMin:
      return v;
    case kParamHR:
      return UnitSetting(u"bpm", 0);
    case kParamEF:
      return UnitSetting(u"%", 0);
    case kParamEa:
    case kParamEspvr:
      return DivideUnits(p, v);
    case kParamPowMax:
      return DivideUnits(MultiplyUnits(p, v), seconds);
    case kParamDpdtMax:
    case kParamDpdtMin:
      return DivideUnits(p, seconds);
    case kParamDvdtMax:
    case kParamDvdtMin:
      return DivideUnits(v, seconds);
    case kParamCE:
      return UnitSetting();
    case kParamTau:
      return UnitSetting(u"ms", 0);
    default:  // the pressures: 8–13, 22, 23, 31
      return p;
  }
}

void GetConductanceUnitChoices(std::vector<UnitSetting>& choices) {
  choices = ConductanceChoices();
}
void GetVolumeUnitChoices(std::vector<UnitSetting>& choices) { choices = VolumeChoices(); }
void GetMagnitudeUnitChoices(std::vector<UnitSetting>& choices) { choices = MagnitudeChoices(); }
std::int32_t FindVolumeUnitChoice(const UnitSetting& unit) {
  return FindChoice(VolumeChoices(), unit);
}
std::int32_t FindMagnitudeUnitChoice(const UnitSetting& unit) {
  return FindChoice(MagnitudeChoices(), unit);
}

void GetChannelTitles(CardyxDocument& document, std::vector<Qor::String>& titles) {
  titles.clear();
  auto recording = QueryComFace<IHostRecording>(document.DataDocument(), IID_IHostRecording);
  const std::int32_t count = document.GetChannelCount();
  for (std::int32_t channel = 0; recording && channel < count; ++channel) {
    BSTR title = nullptr;
    if (FAILED(recording->GetChannelTitle(channel, &title))) title = nullptr;
    titles.emplace_back(
        std::u16string_view(title != nullptr ? title : u"", title ? SysStringLen(title) : 0));
    SysFreeString(title);
  }
}

void GetTwynCatheterChoices(std::uint32_t kind, std::vector<Qor::String>& choices) {
  choices.clear();
  const std::int32_t k = kind > 6 ? 0 : static_cast<std::int32_t>(kind);
  for (std::int32_t index : CatheterIndices(k))
    choices.push_back(ModuleText(kFirstCatheterName + static_cast<UINT>(index)));
}

std::int32_t TwynCatheterFromChoice(std::int32_t kind, std::uint32_t selection) {
  const std::vector<std::int32_t> indices = CatheterIndices(kind);
  return selection < indices.size() ? indices[selection] : 7;
}

int TwynCatheterChoiceOf(std::int32_t kind, std::int32_t index) {
  if (kind < 4 || kind > 6) return -1;
  const std::vector<std::int32_t> indices = CatheterIndices(kind);
  for (std::size_t i = 0; i < indices.size(); ++i)
    if (indices[i] == index) return static_cast<int>(i);
  return -1;
}

void BuildSegmentChoices(std::vector<std::int32_t> lengths, std::vector<Qor::String>& choices) {
  choices.clear();
  const Qor::String format = ModuleText(kSegmentFormat);
  for (std::uint32_t n = 1; n <= kSegmentChoiceCount; ++n) {
    Qor::OFormatStringStream text(format);
    if (lengths.size() >= n) {
      text << FormatDoubleForEdit(n).c_str() << FormatDoubleForEdit(lengths[n - 1]).c_str()
           << u"mm";
    } else {
      text << static_cast<std::int32_t>(n);  // %2 and %3 never come: the text stays empty
    }
    choices.push_back(text.GetString());
  }
}

void GetAnalysisTypeNames(std::vector<Qor::String>& names) {
  names = {Qor::String(u"Baseline"), Qor::String(u"Occlusion")};
}

bool HasSingleRecordSelection(CardyxDocument& document, std::int32_t channel) {
  IUnknown* component = document.SelectionComponent();
  auto channels = QueryComFace<IHostSelectionChannels>(component, IID_IHostSelectionChannels);
  VARIANT_BOOL included = VARIANT_FALSE;
  if (!channels || FAILED(channels->IncludesChannel(channel, &included)) || !included)
    return false;
  auto range = QueryComFace<IHostSelectionRange>(component, IID_IHostSelectionRange);
  HostPosition start, end;  // preset to {0x7FFFFFFF, 0x7FFFFFFF}
  if (!range || FAILED(range->GetSelectionRange(&start, &end))) return false;
  return start.block == end.block;
}

void ReadSelectionRange(IUnknown* selectionComponent, HostPosition& start, HostPosition& end) {
  start = end = HostPosition{};
  auto range = QueryComFace<IHostSelectionRange>(selectionComponent, IID_IHostSelectionRange);
  if (!range || range->GetSelectionRange(&start, &end) != S_OK) start = end = HostPosition{};
}

bool HasUniformVolumeUnits(CardyxDocument& document) {
  const std::int32_t channel = document.GetVolumeChannel();
  auto recording = QueryComFace<IHostRecording>(document.DataDocument(), IID_IHostRecording);
  auto records = QueryComFace<IHostRecordData2>(document.RecordComponent(), IID_IHostRecordData2);
  LONG blocks = 0;
  if (!recording || !records || FAILED(recording->GetRecordCount(&blocks))) return true;
  ComPtr<IHostUnits> first;
  for (LONG block = 0; block < blocks; ++block) {
    ComPtr<IHostUnitsBearer> bearer;
    if (records->GetChannelUnits(channel, block, bearer.ReleaseAndGetAddressOf()) != S_OK ||
        !bearer)
      continue;
    ComPtr<IHostUnits> units;
    if (FAILED(bearer->GetUnitsObject(kUnitsProperty, units.ReleaseAndGetAddressOf())) || !units)
      continue;
    if (!first)
      first = units;
    else if (units.Get() != first.Get())
      return false;
  }
  return true;
}

}  // namespace Cardyx
