// host_channels.cpp — channel counts, units, display attributes, preview range, property list.
#include "hostclient/host_channels.h"

#include <algorithm>
#include <utility>

#include "hostclient/host_commands.h"
#include "hostclient/host_services.h"
#include "platform/com/bstr.h"
#include "platform/com/com_object.h"

namespace Cardyx {

namespace {

// Takes a BSTR's text and frees it.
std::u16string TakeText(BSTR text) {
  // The length comes from SysStringLen, not from a terminator, so characters after an embedded
  // null are kept. A null BSTR gives an empty string, and SysFreeString accepts null. The caller
  // gives up the BSTR and must not free it again.
  std::u16string s = text != nullptr ? std::u16string(text, SysStringLen(text)) : std::u16string();
  SysFreeString(text);
  return s;
}

PrefixedUnit MakeUnit(std::u16string text, LONG prefixCode) {
  PrefixedUnit unit;
  unit.SetUnit(std::move(text));
  unit.SetPrefixFromCode(prefixCode);
  return unit;
}

// A converted channel that shows the very unit it was recorded in keeps the recording's spelling
// of it: from a host that reports the recorded unit whole, recorded in "uL" and calibrated to
// microlitres it still reads "uL" (the prefix letter alone changes; its exponent, factor and code
// are those of the shown unit). A host that splits the recorded unit into prefix code and unit
// gives the micro sign on both sides.
void KeepRecordedSpelling(IHostUnits* units, PrefixedUnit& shown) {
  // Nothing to respell when the shown unit has no prefix or no conversion is in force.
  LONG converted = 0;
  if (units == nullptr || shown.Prefix() == 0 || FAILED(units->GetStateFlag(&converted)) ||
      converted == 0)
    return;
  BSTR text = nullptr;
  LONG code = 1;
  if (FAILED(units->GetDescription(1, &text, &code))) {
    SysFreeString(text);
    return;
  }
  // Rebuilding the recorded unit as one string lets a split and a whole report compare alike. With
  // recorded "uL" and shown "L" under a micro prefix, the length is 1 + 1, the tail "L" matches
  // and both prefixes mean -6, so the letter becomes 'u'. Recorded "mL" means -3 and changes
  // nothing. The length test comes first because it also guarantees that recorded[0] exists.
  const std::u16string recorded(MakeUnit(TakeText(text), code).ToString().View());
  if (recorded.size() == shown.Unit().size() + 1 &&
      recorded.compare(1, std::u16string::npos, shown.Unit()) == 0 &&
      SiPrefixExponent(recorded[0]) == SiPrefixExponent(shown.Prefix()))
    shown.SetPrefix(recorded[0]);
}

// The units bearer of a channel in a block from a record data or data source face.
template <class Face>
ComPtr<IHostUnitsBearer> BearerFrom(Face* face, LONG channel, LONG block) {
  // Only S_OK counts as an answer: another success code such as S_FALSE also means no units here,
  // and whatever pointer came with it is dropped.
  ComPtr<IHostUnitsBearer> bearer;
  if (face != nullptr &&
      face->GetChannelUnits(channel, block, bearer.ReleaseAndGetAddressOf()) != S_OK)
    bearer.Reset();
  return bearer;
}

RecordPosition FromHost(HostPosition p) {
  RecordPosition r;
  r.offset = p.offset;
  r.block = p.block;
  return r;
}

ULONGLONG RecordKey(LONG record) {
  return MakeChannelAddress(static_cast<DWORD>(record), kAddressKindCalcType);
}

}  // namespace

// A count that cannot be read takes part as 16, so one failure lifts the result to at least 16:
// counts of 4 and 8 with a failed third give 16.
int GetChannelCount(ITrellDataDocument* dataDocument) {
  if (dataDocument == nullptr) return 16;
  auto recording = QueryComFace<IHostRecording>(dataDocument, IID_IHostRecording);
  int largest = 0;
  for (DWORD which = 0; which < 3; ++which) {
    LONG count = 16;
    if (!recording || FAILED(recording->GetChannelCount(which, &count))) count = 16;
    largest = std::max(largest, static_cast<int>(count));
  }
  return largest;
}

// The outputs are cleared before anything can fail, so a false result comes with an empty unit. A
// missing prefix code is tolerated and replaced by 1; missing text is not.
bool ReadUnits(IHostUnits* units, PrefixedUnit& unit, bool* converted) {
  unit = PrefixedUnit();
  if (converted != nullptr) *converted = false;
  if (units == nullptr) return false;
  LONG code = 1;
  if (FAILED(units->GetPrefixCode(&code))) code = 1;
  BSTR text = nullptr;
  if (FAILED(units->GetUnitText(&text))) return false;
  unit = MakeUnit(TakeText(text), code);
  // Must follow MakeUnit, because it compares the finished prefix and unit text with the recorded
  // description.
  KeepRecordedSpelling(units, unit);
  LONG state = 0;
  if (converted != nullptr) *converted = SUCCEEDED(units->GetStateFlag(&state)) && state != 0;
  return true;
}

bool ReadUnitsObject(IUnknown* unitsBearer, DWORD property, PrefixedUnit& unit, bool* converted) {
  unit = PrefixedUnit();
  if (converted != nullptr) *converted = false;
  auto bearer = QueryComFace<IHostUnitsBearer>(unitsBearer, IID_IHostUnitsBearer);
  if (!bearer) return false;
  ComPtr<IHostUnits> units;
  if (FAILED(bearer->GetUnitsObject(property, units.ReleaseAndGetAddressOf())) || !units)
    return false;
  // The result is dropped on purpose of the contract: true means a units object exists. When its
  // text cannot be read the unit stays empty, so a caller that needs text must test for it.
  ReadUnits(units.Get(), unit, converted);
  return true;
}

bool GetChannelUnits(IUnknown* recordData, LONG channel, LONG block, PrefixedUnit& unit,
                     bool* converted) {
  auto data = QueryComFace<IHostRecordData2>(recordData, IID_IHostRecordData2);
  ComPtr<IHostUnitsBearer> bearer = BearerFrom(data.Get(), channel, block);
  // The second lookup runs only when the first gave no bearer. A bearer that then yields no units
  // object ends in false without another try.
  if (!bearer) bearer = BearerFrom(data.Get(), channel, kUnitsAnyBlock);
  return ReadUnitsObject(bearer.Get(), kUnitsProperty, unit, converted);
}

bool GetChannelUnitsFromSource(IUnknown* dataSource, LONG channel, LONG block, PrefixedUnit& unit) {
  auto source = QueryComFace<IHostDataSource>(dataSource, IID_IHostDataSource);
  ComPtr<IHostUnitsBearer> bearer = BearerFrom(source.Get(), channel, block);
  // The data source has its own marker for "any block", different from the one the record data
  // takes; the two constants are not interchangeable.
  if (!bearer) bearer = BearerFrom(source.Get(), channel, kSourceUnitsAnyBlock);
  return ReadUnitsObject(bearer.Get(), kUnitsProperty, unit);
}

namespace {
// Looks in exactly the block given, without the any-block retry of GetChannelUnits, so that a hit
// tells something about that block.
ComPtr<IHostUnits> UnitsInBlock(IHostRecordData2* data, LONG channel, LONG block) {
  ComPtr<IHostUnits> units;
  ComPtr<IHostUnitsBearer> bearer = BearerFrom(data, channel, block);
  if (bearer && FAILED(bearer->GetUnitsObject(kUnitsProperty, units.ReleaseAndGetAddressOf())))
    units.Reset();
  return units;
}
}  // namespace

// Block comes before channel here, the reverse of the neighbouring functions. Both are LONG, so
// the compiler does not notice swapped arguments.
bool HasChannelUnitsInBlock(IUnknown* recordData, LONG block, LONG channel) {
  auto data = QueryComFace<IHostRecordData2>(recordData, IID_IHostRecordData2);
  return static_cast<bool>(UnitsInBlock(data.Get(), channel, block));
}

bool GetChannelUnitsObject(IUnknown* recordData, ITrellDataDocument* dataDocument, LONG channel,
                           IHostUnits** units) {
  if (units == nullptr) return false;
  *units = nullptr;
  auto data = QueryComFace<IHostRecordData2>(recordData, IID_IHostRecordData2);

  // 1. The selection (unset when there is none).
  HostPosition selStart, selEnd;
  if (dataDocument != nullptr) {
    ComPtr<IUnknown> component;
    if (SUCCEEDED(dataDocument->GetSelectionComponent(component.ReleaseAndGetAddressOf()))) {
      auto range = QueryComFace<IHostSelectionRange>(component.Get(), IID_IHostSelectionRange);
      // Both ends are reset together, since a call that did not return S_OK may have filled one of
      // them.
      if (!range || range->GetSelectionRange(&selStart, &selEnd) != S_OK)
        selStart = selEnd = HostPosition{};
    }
  }
  // 2. The main view's displayed range, when there is one.
  bool displayed = false;
  HostPosition shownStart, shownEnd;
  auto recording = QueryComFace<IHostRecording>(dataDocument, IID_IHostRecording);
  if (recording) {
    ComPtr<IUnknown> view;
    if (SUCCEEDED(recording->GetMainView(view.ReleaseAndGetAddressOf()))) {
      auto range = QueryComFace<IHostViewRange>(view.Get(), IID_IHostViewRange);
      // Stays false unless the range was really read; ChooseUnitsBlock then receives null pointers
      // instead of default positions that would look like a real range.
      displayed = range && SUCCEEDED(range->GetDisplayedRange(&shownStart, &shownEnd));
    }
  }
  // 3, 4. The block.
  const RecordPosition ds = FromHost(shownStart), de = FromHost(shownEnd);
  // The callback lets ChooseUnitsBlock test whether the channel has units in a block it considers.
  // A negative result means no block was chosen and leads on to the units provider.
  const std::int32_t block = ChooseUnitsBlock(
      FromHost(selStart), FromHost(selEnd), displayed ? &ds : nullptr, displayed ? &de : nullptr,
      [&](std::int32_t b) { return static_cast<bool>(UnitsInBlock(data.Get(), channel, b)); });
  // 5. The block's units object.
  if (block >= 0) {
    // The callback kept only a yes or no, so the object is fetched again. Detach hands its one
    // reference to the caller. If nothing comes this time the answer is false, without turning to
    // the provider.
    ComPtr<IHostUnits> found = UnitsInBlock(data.Get(), channel, block);
    *units = found.Detach();
    return *units != nullptr;
  }
  // 6. The current units provider.
  if (!recording) return false;
  ComPtr<IHostUnitsProvider> provider;
  if (FAILED(recording->GetCurrentUnitsProvider(provider.ReleaseAndGetAddressOf())) || !provider)
    return false;
  // A pointer left behind by a failed call is released and cleared, which keeps the rule that
  // false goes with a null *units.
  if (FAILED(provider->GetChannelUnits(0, channel, units))) {
    if (*units != nullptr) (*units)->Release();
    *units = nullptr;
  }
  return *units != nullptr;
}

// Unlike ReadUnits, this leaves `unit` as it was when no units object or description is obtained;
// only `converted` is cleared at the start.
bool GetChannelUnitsAtSelection(IUnknown* recordData, ITrellDataDocument* dataDocument,
                                LONG channel, PrefixedUnit& unit, bool flag, bool* converted) {
  if (converted != nullptr) *converted = false;
  ComPtr<IHostUnits> units;
  if (!GetChannelUnitsObject(recordData, dataDocument, channel, units.ReleaseAndGetAddressOf()))
    return false;
  LONG state = 0;
  if (FAILED(units->GetStateFlag(&state))) state = 0;
  // Description 0 is the display unit and 1 the recorded one. With `flag` set but a state of 0, no
  // conversion is in force and 1 is read.
  const LONG which = flag && state != 0 ? 0 : 1;
  BSTR text = nullptr;
  LONG code = 1;
  if (FAILED(units->GetDescription(which, &text, &code))) {
    SysFreeString(text);
    return false;
  }
  unit = MakeUnit(TakeText(text), code);
  // Description 1 is already the recording's own spelling, so only the display unit needs this.
  if (which == 0) KeepRecordedSpelling(units.Get(), unit);
  if (converted != nullptr) *converted = which == 0;
  return !unit.Unit().empty();
}

bool PrefixedUnitsEqual(PrefixedUnit first, PrefixedUnit second) { return first == second; }

// ---- Display attributes -----------------------------------------------------------------------

ChannelDisplayAttributes::ChannelDisplayAttributes(ChannelDisplayAttributes&& other) noexcept {
  *this = std::move(other);
}

ChannelDisplayAttributes& ChannelDisplayAttributes::operator=(
    ChannelDisplayAttributes&& other) noexcept {
  // Without this test a self-move would release the references the object still has to keep.
  if (this == &other) return *this;
  if (viewComponent != nullptr) viewComponent->Release();
  if (displaySettings != nullptr) displaySettings->Release();
  // The source is left with null pointers, so its destructor releases nothing. The move
  // constructor relies on the null member defaults, as this assignment first releases what the
  // target holds.
  viewComponent = std::exchange(other.viewComponent, nullptr);
  displaySettings = std::exchange(other.displaySettings, nullptr);
  flagB = other.flagB;
  colour = other.colour;
  paletteColour = other.paletteColour;
  width = other.width;
  valueE = other.valueE;
  flag9 = other.flag9;
  return *this;
}

ChannelDisplayAttributes::~ChannelDisplayAttributes() {
  if (viewComponent != nullptr) viewComponent->Release();
  if (displaySettings != nullptr) displaySettings->Release();
}

ChannelDisplayAttributes LoadChannelDisplayAttributes(IUnknown* viewComponent) {
  ChannelDisplayAttributes a;
  if (viewComponent != nullptr) {
    viewComponent->AddRef();
    a.viewComponent = viewComponent;
  }
  if (IHostAppServices* app = GetHostAppServices()) {
    // The reference obtained here belongs to the struct and is released by its destructor.
    app->QueryInterface(IID_IHostDisplaySettings, reinterpret_cast<void**>(&a.displaySettings));
  }
  auto reader = QueryComFace<IHostDisplayProperties>(viewComponent, IID_IHostDisplayProperties);
  // Reads one property through the view component; false when either side is missing.
  auto readInt = [&](DWORD number, LONG* value) {
    if (!reader) return false;
    IUnknown* property = nullptr;
    // Delivers a reference that has to be released after the read, whether or not the read
    // succeeded.
    GetHostPropertyObject(&property, number, 0);
    if (property == nullptr) return false;
    const bool ok = SUCCEEDED(reader->ReadInt(property, value));
    property->Release();
    return ok;
  };
  LONG v = 0;
  if (readInt(0x800C000B, &v)) a.flagB = v != 0;
  if (readInt(0x800C000D, &v)) {
    // The palette is set up on first need; if it is still missing or empty afterwards, the colour
    // keeps its default.
    if (ChannelPalette().table == nullptr) InitChannelPalette(false);
    const ChannelPaletteState& palette = ChannelPalette();
    if (palette.table != nullptr && palette.count > 0) {
      const LONG count = palette.count;
      // The remainder of a negative number is negative in C++, hence the added count: with 16
      // entries, -1 gives -1 + 16 = 15, and 18 gives 2.
      a.colour = palette.table[((v % count) + count) % count];
    }
  }
  if (readInt(0x800C000A, &v)) {
    a.paletteColour = GetPaletteColour(a.displaySettings, static_cast<WORD>(v));
  }
  // Only 0 is replaced; other values, negative ones included, pass unchanged.
  if (readInt(0x800C000C, &v)) a.width = v == 0 ? 1 : v;
  if (readInt(0x800C000E, &v)) a.valueE = v;
  if (readInt(0x800C0009, &v)) a.flag9 = v != 0;
  return a;
}

ChannelDisplayAttributes LoadChannelDisplayAttributes(const TrellChildDocument& document) {
  return LoadChannelDisplayAttributes(document.ViewManagement());
}

// ---- Preview range ----------------------------------------------------------------------------

bool GetPreviewRange(ITrellDataDocument* dataDocument, LONG* block, RecordPosition* start,
                     RecordPosition* end, double* compression) {
  // All outputs are required, and none is written when the function returns false.
  if (dataDocument == nullptr || block == nullptr || start == nullptr || end == nullptr ||
      compression == nullptr)
    return false;
  ComPtr<IUnknown> records;
  dataDocument->GetRecordComponent(records.ReleaseAndGetAddressOf());
  auto data = QueryComFace<IHostRecordData2>(records.Get(), IID_IHostRecordData2);
  if (!data) return false;

  // 1. The selection with content, else the displayed range.
  HostPosition s, e;
  bool selection = false;
  ComPtr<IUnknown> component;
  if (SUCCEEDED(dataDocument->GetSelectionComponent(component.ReleaseAndGetAddressOf()))) {
    auto range = QueryComFace<IHostSelectionRange>(component.Get(), IID_IHostSelectionRange);
    BOOL content = FALSE;
    if (range && SUCCEEDED(range->HasContent(&content)) && content &&
        range->GetSelectionRange(&s, &e) == S_OK)
      selection = true;
  }
  ComPtr<IHostViewRange> view;
  auto recording = QueryComFace<IHostRecording>(dataDocument, IID_IHostRecording);
  if (recording) {
    ComPtr<IUnknown> v;
    if (SUCCEEDED(recording->GetMainView(v.ReleaseAndGetAddressOf())))
      view = QueryComFace<IHostViewRange>(v.Get(), IID_IHostViewRange);
  }
  if (!selection) {
    // A selection range that failed may have been partly written, so both ends are cleared before
    // the displayed range is read.
    s = e = HostPosition{};
    if (!view || FAILED(view->GetDisplayedRange(&s, &e))) s = e = HostPosition{};
  }
  // 2. Positions the record data does not accept: block 0 from its start to its end.
  BOOL validStart = FALSE, validEnd = FALSE;
  if (FAILED(data->IsValidPosition(s, &validStart))) validStart = FALSE;
  if (FAILED(data->IsValidPosition(e, &validEnd))) validEnd = FALSE;
  // One refused end replaces both, so the range never mixes a selected or displayed position with
  // a substituted one. `selection` stays set, so the compression below is then worked out from the
  // length of block 0.
  if (!validStart || !validEnd) {
    s = HostPosition{0, 0};
    if (FAILED(data->GetBlockEnd(0, &e))) e = HostPosition{0, 0};
  }
  // 3. The block.
  *block = s.block;
  *start = FromHost(s);
  *end = FromHost(e);
  // 4, 5. The compression.
  if (!selection || (s.offset == e.offset && s.block == e.block)) {
    *compression = 1.0;
    // Reached without a selection, and also when the range is empty because both ends coincide.
    // The view's value is copied only if its call succeeds.
    double c = 1.0;
    if (view && SUCCEEDED(view->GetCompression(&c))) *compression = c;
    return true;
  }
  // The length is measured in ticks: ends at 1000 and 51000 pass 50000 to
  // PreviewCompressionForTicks. If either end cannot be converted the range is still good, so the
  // answer is true with a compression of 1.0.
  LONGLONG ts = 0, te = 0;
  if (FAILED(data->PositionToTick(s, &ts)) || FAILED(data->PositionToTick(e, &te))) {
    *compression = 1.0;
    return true;
  }
  *compression = PreviewCompressionForTicks(te - ts);
  return true;
}

// ---- Record property list ---------------------------------------------------------------------

void RemoveChannelPropertyEntry(ITrellDataDocument* dataDocument, LONG channel, LONG record) {
  auto lists = QueryComFace<IHostPropertyLists>(dataDocument, IID_IHostPropertyLists);
  if (!lists) return;
  // RemoveEntry receives a complete entry, so address, kind and value are all filled in. Its
  // result is ignored, and a caller does not learn whether an entry was there.
  HostPropertyEntry entry;
  entry.address = MakeChannelAddress(static_cast<DWORD>(channel), kAddressKindPropertyEntry);
  entry.kind = kAnalysedChannelEntryKind;
  entry.value = 0;
  lists->RemoveEntry(RecordKey(record), &entry);
}

bool HasChannelPropertyEntry(ITrellDataDocument* dataDocument, LONG channel, LONG record) {
  auto lists = QueryComFace<IHostPropertyLists>(dataDocument, IID_IHostPropertyLists);
  if (!lists) return false;
  ULONG count = 0;
  for (ULONG i = 0;; ++i) {
    HostPropertyEntry entry;
    if (lists->EnumEntry(RecordKey(record), i, &entry, &count) != S_OK) return false;
    // Only the low half of the address, the channel number, and the kind are compared; the entry's
    // value plays no part, whereas RemoveChannelPropertyEntry passes a value of 0.
    if (static_cast<DWORD>(entry.address) == static_cast<DWORD>(channel) &&
        entry.kind == kAnalysedChannelEntryKind)
      return true;
    // Each successful call refreshes the count. With 3 entries the search ends after index 2
    // without asking for a fourth.
    if (i + 1 >= count) return false;
  }
}

}  // namespace Cardyx
