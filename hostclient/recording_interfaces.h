// recording_interfaces.h — the host's recording interfaces as the module calls them: the data
// document (channels, records, sample readers, event enumerators, unit conversions), its
// data-type registry and calculation manager, per-record property lists, the record data
// (channel objects, units per block, positions and ticks), the selection, the main trace view's
// displayed range, units objects, the online data source and child data.
//
// The host implements all of these; the module only calls them. Plain COM: every interface
// derives from IUnknown, slots are in the order below, texts are UTF-16, and an out interface
// pointer carries one reference for the caller. Every call runs on the host's user-interface
// thread. Where an operation "finds nothing" it answers S_FALSE (or an error) and writes a null
// pointer; callers must not read an out value of a failed call.
//
// How the faces are reached:
//   ITrellDataDocument (the document site)  QI  IHostRecording, IHostDataTypeRegistry,
//                                                IHostCalculationManager, IHostPropertyLists,
//                                                IHostChildData, IHostChildDataStore
//   GetViewIntermediate                          IHostDocumentViews, IHostDisplayProperties
//   GetRecordComponent                           IHostRecordData2, IRecordData, IHostRecordData
//   GetSelectionComponent                        IHostSelection, IHostSelectionRange,
//                                                IHostSelectionChannels
//   IHostRecording::GetMainView                  IHostViewRange, IHostDisplayProperties
//   IHostRecording::GetOnlineDataSource          IHostOnlineDataSource, IHostDataSource
//   GetComponent(0)                              IHostOnlineDataSource
#pragma once
#include "hostclient/calc_interfaces.h"
#include "hostclient/channel_helpers.h"
#include "hostclient/event_iter_merged.h"
#include "hostclient/kiv_interfaces.h"
#include "hostclient/view_interfaces.h"

// ---- Addresses, positions, fixed numbers
// ---------------------------------------------------------

// A channel address: the index in the low 32 bits, the address kind in the high 32 bits.
inline constexpr DWORD kAddressKindRecordChannel = 2;      // a channel of the record data
inline constexpr DWORD kAddressKindPropertyEntry = 4;      // a channel named by a property entry
inline constexpr DWORD kAddressKindCalcType = 0xC0000000;  // a calculation type (internal channel)
inline constexpr ULONGLONG MakeChannelAddress(DWORD index, DWORD kind) {
  return (static_cast<ULONGLONG>(kind) << 32) | index;
}

// The property number under which a channel's units are asked for.
inline constexpr DWORD kUnitsProperty = 0x40002000;
// The block number that asks for a channel's units independent of any block.
inline constexpr LONG kUnitsAnyBlock = 0x7FFFFFFE;
// The same for a data source (asked as block -2).
inline constexpr LONG kSourceUnitsAnyBlock = -2;
// The property-list entry kind of an analysed (event) channel.
inline constexpr DWORD kAnalysedChannelEntryKind = 0x801D0001;
// The event-open kind for a calculation type of the data-type registry.
inline constexpr DWORD kOpenKindCalcType = 0x80000004;

// A position {offset (ticks from the block start), block}; unset is {0x7FFFFFFF, 0x7FFFFFFF}.
struct HostPosition {
  LONG offset = 0x7FFFFFFF;
  LONG block = 0x7FFFFFFF;
};

// One entry of a property list: {channel address, kind, value}.
struct HostPropertyEntry {
  ULONGLONG address = 0;
  DWORD kind = 0;
  ULONGLONG value = 0;
};

// ---- Units ------------------------------------------------------------------------------------

// A units object: the unit text with its prefix code (the host's codes, prefixed_unit.h), two
// unit descriptions and a state flag. Description 0 is the display unit of a calibrated block,
// description 1 the unit of the recorded (raw) values; the state flag is 1 when the block's
// values are converted (a conversion other than the channel's default is in force).
struct IHostUnits : IUnknown {
  virtual HRESULT GetUnitText(BSTR* text) = 0;  // writes a new BSTR
  virtual HRESULT GetPrefixCode(LONG* code) = 0;
  // which: 0 or 1; E_INVALIDARG otherwise.
  virtual HRESULT GetDescription(LONG which, BSTR* text, LONG* prefixCode) = 0;
  virtual HRESULT GetStateFlag(LONG* flag) = 0;
};

// A units-bearing host object: yields a units object for a property number (kUnitsProperty).
struct IHostUnitsBearer : IUnknown {
  virtual HRESULT GetUnitsObject(DWORD property, IHostUnits** units) = 0;
};

// A channel's units conversion in one block: display = scale x raw + offset. The conversion
// object is also a units bearer (its display units).
struct IHostUnitsConversion : IUnknown {
  virtual HRESULT GetScaling(double* scale, double* offset) = 0;
};

// The data document's current units provider (units independent of any selection or view).
struct IHostUnitsProvider : IUnknown {
  // reserved: 0.
  virtual HRESULT GetChannelUnits(DWORD reserved, LONG channel, IHostUnits** units) = 0;
};

// ---- The data document ------------------------------------------------------------------------

struct IHostOnlineDataSource;

struct IHostRecording : IUnknown {
  // Channel counts: which 0 recorded channels, 1 channels shown, 2 channels with calculations.
  virtual HRESULT GetChannelCount(DWORD which, LONG* count) = 0;
  virtual HRESULT GetChannelTitle(LONG channel, BSTR* title) = 0;
  virtual HRESULT GetRecordCount(LONG* count) = 0;
  virtual HRESULT GetRecordLength(LONG record, LONG* ticks) = 0;
  virtual HRESULT GetSampleInterval(LONG record, double* seconds) = 0;
  // A sample reader of a recorded channel in one record, positioned at startTick.
  virtual HRESULT OpenSamples(LONG channel, LONG record, LONG startTick, IEnumFloatEx** reader) = 0;
  // An enumerator over the values of a calculation type in one record. kind has bit 31 set
  // (kOpenKindCalcType); {typeId, typeTag} is the registry's type; outputKind kCalcKindEvents
  // gives an IEnumEventEx positioned at the first event at or after start.offset, and
  // kCalcKindSampled an IEnumFloatEx at that tick. endTick and reserved: 0x7FFFFFFF and 0.
  virtual HRESULT OpenEvents(DWORD kind, LONG typeId, DWORD typeTag, DWORD outputKind,
                             HostPosition start, LONG endTick, DWORD reserved,
                             IUnknown** enumerator) = 0;
  // The units conversion of a channel in a block (kUnitsAnyBlock: the channel's default).
  virtual HRESULT GetUnitsConversion(LONG channel, LONG block,
                                     IHostUnitsConversion** conversion) = 0;
  virtual HRESULT GetCurrentUnitsProvider(IHostUnitsProvider** provider) = 0;
  // The main trace view (IHostViewRange, IHostDisplayProperties); E_NOINTERFACE when none.
  virtual HRESULT GetMainView(IUnknown** view) = 0;
  virtual HRESULT GetOnlineDataSource(IHostOnlineDataSource** source) = 0;
  // The lowest and highest display value of a channel over [start, end) (positions of the
  // record data, across blocks); S_FALSE with NaN outputs when the range holds no finite value.
  virtual HRESULT ComputeRangeExtent(LONG channel, HostPosition start, HostPosition end,
                                     double* low, double* high) = 0;
  // Marks the document modified (settings kept with the recording changed).
  virtual HRESULT SetModified() = 0;
  // The host's derivative filter calculation class (no reference: it lives for the process).
  virtual HRESULT GetDerivativeFilterClass(ICalcEnumClass2** filterClass) = 0;
};

// The data-type registry: calculation types by name. A registration answers the type id and
// the type's key text, by which its properties are set and it is unregistered.
struct IHostDataTypeRegistry : IUnknown {
  // S_OK for a new type; S_FALSE with the existing id and key when the name is registered.
  virtual HRESULT RegisterType(LPCWSTR name, LONG* typeId, BSTR* key) = 0;
  virtual HRESULT SetTypeValue(LPCWSTR key, LONG value) = 0;
  virtual HRESULT SetTypeDisplayName(LPCWSTR key, LPCWSTR displayName) = 0;
  virtual HRESULT GetTypeKey(LONG typeId, BSTR* key) = 0;  // E_INVALIDARG for an unknown id
  virtual HRESULT UnregisterType(LPCWSTR key) = 0;         // S_FALSE when not registered
};

// A calculation installed on a type.
struct IHostCalcHolder : IUnknown {
  virtual HRESULT GetFormula(BSTR* text) = 0;
  virtual HRESULT GetType(LONG* typeId, DWORD* typeTag) = 0;
};

// The calculation manager: formula texts installed on calculation types, evaluated on demand
// by the host's formula engine.
struct IHostCalculationManager : IUnknown {
  // Installs (or replaces) a formula; E_INVALIDARG for an unregistered type or an empty text.
  // The text is parsed when evaluated (it may name types installed later).
  virtual HRESULT InstallFormula(LONG typeId, DWORD typeTag, LPCWSTR text) = 0;
  // The holder of a type's calculation; S_FALSE and null when nothing is installed.
  virtual HRESULT GetCalculationHolder(LONG typeId, DWORD typeTag, IHostCalcHolder** holder) = 0;
  virtual HRESULT RemoveCalculation(IHostCalcHolder* holder) = 0;
  // The enumerator (IEnumFloatEx or IEnumEventEx) of a type's calculation for one record, at 0;
  // E_FAIL when nothing is installed or the text does not parse.
  virtual HRESULT Evaluate(LONG typeId, DWORD typeTag, LONG record, IUnknown** enumerator) = 0;
};

// Property lists by 64-bit key (a record {record, 0xC0000000} or a channel {channel,
// 0xC0000000}).
struct IHostPropertyLists : IUnknown {
  // Entry `index` under key and the list's current count; S_FALSE when index >= count.
  virtual HRESULT EnumEntry(ULONGLONG key, ULONG index, HostPropertyEntry* entry, ULONG* count) = 0;
  // Adds an entry; S_FALSE when an equal entry is already there.
  virtual HRESULT AddEntry(ULONGLONG key, const HostPropertyEntry* entry) = 0;
  // Removes the entry equal in address, kind and value; S_FALSE when there is none.
  virtual HRESULT RemoveEntry(ULONGLONG key, const HostPropertyEntry* entry) = 0;
};

// Setting a data document's child data (IHostChildData reads it).
struct IHostChildDataStore : IUnknown {
  // Keeps `child` (one reference) under id; null removes it.
  virtual HRESULT SetChildData(DWORD id, IUnknown* child) = 0;
};

// A set of channel indices as the host hands it out: bit i of word i / 32 is channel i; every
// channel beyond the words reads the fill (0 or -1: all set).
struct HostChannelSet {
  static constexpr ULONG kMaxWords = 8;
  ULONG wordCount = 0;  // words in use, at most kMaxWords
  DWORD words[kMaxWords] = {};
  LONG fill = 0;
};
inline bool HostChannelSetHas(const HostChannelSet& set, LONG channel) {
  if (channel < 0) return false;
  const ULONG word = static_cast<ULONG>(channel) / 32;
  if (word >= set.wordCount || word >= HostChannelSet::kMaxWords) return set.fill != 0;
  return ((set.words[word] >> (static_cast<ULONG>(channel) % 32)) & 1u) != 0;
}

// The channels whose calculations read a channel (queried from the data document).
struct IHostChannelDependents : IUnknown {
  // The channels whose calculation reads `channel`, directly or through other calculated
  // channels: those addressed by kinds other than kAddressKindPropertyEntry in `first`, those of
  // kind kAddressKindPropertyEntry in `second`. reserved 0; mask 0xFFFF asks for every kind of
  // dependency.
  virtual HRESULT GetChannelSets(DWORD reserved, LONG channel, DWORD mask, HostChannelSet* first,
                                 HostChannelSet* second) = 0;
};

// The data document's values of host document properties (queried from the data document).
struct IHostDocumentPropertyValues : IUnknown {
  // The document's value of `property` (a property object of the property service), one
  // reference; S_FALSE and null when the document holds none.
  virtual HRESULT GetPropertyValue(IUnknown* property, IUnknown** value) = 0;
};
// The property whose value is a message the module document handles when it becomes ready.
inline constexpr DWORD kHostOpenMessageProperty = 0x80010020;

// ---- Record data ------------------------------------------------------------------------------

struct IHostRecordData2 : IUnknown {
  // A units bearer for a channel in a block (kUnitsAnyBlock: the channel's default); S_FALSE
  // and null when the block has no units for the channel (no samples of it).
  virtual HRESULT GetChannelUnits(LONG channel, LONG block, IHostUnitsBearer** units) = 0;
  // Whether a position lies in the recording (0 <= offset <= block length).
  virtual HRESULT IsValidPosition(HostPosition position, BOOL* valid) = 0;
  virtual HRESULT GetBlockEnd(LONG block, HostPosition* end) = 0;
  // The 64-bit tick of a position: the lengths of the earlier blocks plus the offset.
  virtual HRESULT PositionToTick(HostPosition position, LONGLONG* tick) = 0;
  virtual HRESULT TickToPosition(LONGLONG tick, HostPosition* position) = 0;
};

// A recorded channel's data object in one record (IRecordData::GetChannelData, kind 2).
struct IHostChannelData : IUnknown {
  virtual HRESULT GetChannelIndex(LONG* channel) = 0;
  virtual HRESULT GetRecordIndex(LONG* record) = 0;
  virtual HRESULT GetTitle(BSTR* title) = 0;
  virtual HRESULT OpenSamples(LONG startTick, IEnumFloatEx** reader) = 0;
};

// ---- Selection, main view -----------------------------------------------------------------------

struct IHostSelectionRange : IUnknown {
  // S_OK with the range when there is a selection, S_FALSE with unset positions when none.
  virtual HRESULT GetSelectionRange(HostPosition* start, HostPosition* end) = 0;
  // Whether the selection has content (set, and start differs from end).
  virtual HRESULT HasContent(BOOL* content) = 0;
};

// The channels a selection covers (the selection component answers it beside the range).
struct IHostSelectionChannels : IUnknown {
  // VARIANT_TRUE when a selection exists and includes the channel, else VARIANT_FALSE.
  virtual HRESULT IncludesChannel(LONG channel, VARIANT_BOOL* included) = 0;
};

struct IHostViewRange : IUnknown {
  virtual HRESULT GetDisplayedRange(HostPosition* start, HostPosition* end) = 0;
  virtual HRESULT GetCompression(double* compression) = 0;
};

// A host property's value object (handed out by the property service).
struct IHostPropertyValue : IUnknown {
  virtual HRESULT GetValue(LONG* value) = 0;
};

// The view component's typed reads of host property objects.
struct IHostDisplayProperties : IUnknown {
  virtual HRESULT ReadBool(IUnknown* property, BOOL* value) = 0;
  virtual HRESULT ReadInt(IUnknown* property, LONG* value) = 0;
};

// ---- Online data ------------------------------------------------------------------------------

// A data source of the sampler: units of its channels.
struct IHostDataSource : IUnknown {
  // kSourceUnitsAnyBlock (-2) asks for the channel's default units.
  virtual HRESULT GetChannelUnits(LONG channel, LONG block, IHostUnitsBearer** units) = 0;
};

struct IHostOnlineDataSource : IUnknown {
  virtual HRESULT GetSamplingState(LONG* sampling) = 0;  // 1 while a record is sampled
  virtual HRESULT GetDataSource(IHostDataSource** source) = 0;
  virtual HRESULT AddSink(IUnknown* sink) = 0;     // held until removed
  virtual HRESULT RemoveSink(IUnknown* sink) = 0;  // S_FALSE when not added
};

// The host document's state as the module's commands see it.
struct IHostDocumentState : IUnknown {
  // Non-zero while the host does not allow the module's Settings command (the same flag
  // disables the pages' "Adjust detector settings" buttons); 0 otherwise.
  virtual HRESULT GetStateFlag(LONG* flag) = 0;
};

// ---- Interface ids ----------------------------------------------------------------------------
#define CARDYX_RECORDING_IID(n)                                                         \
  {                                                                                     \
    0x5E7C3000 + (n), 0x2B4A, 0x4D19, { 0xA3, 0x52, 0x52, 0x45, 0x43, 0x44, 0x00, (n) } \
  }
inline constexpr IID IID_IHostUnits = CARDYX_RECORDING_IID(0x01);
inline constexpr IID IID_IHostUnitsBearer = CARDYX_RECORDING_IID(0x02);
inline constexpr IID IID_IHostUnitsConversion = CARDYX_RECORDING_IID(0x03);
inline constexpr IID IID_IHostUnitsProvider = CARDYX_RECORDING_IID(0x04);
inline constexpr IID IID_IHostRecording = CARDYX_RECORDING_IID(0x05);
inline constexpr IID IID_IHostDataTypeRegistry = CARDYX_RECORDING_IID(0x06);
inline constexpr IID IID_IHostCalcHolder = CARDYX_RECORDING_IID(0x07);
inline constexpr IID IID_IHostCalculationManager = CARDYX_RECORDING_IID(0x08);
inline constexpr IID IID_IHostPropertyLists = CARDYX_RECORDING_IID(0x09);
inline constexpr IID IID_IHostChildDataStore = CARDYX_RECORDING_IID(0x0A);
inline constexpr IID IID_IHostRecordData2 = CARDYX_RECORDING_IID(0x0B);
inline constexpr IID IID_IHostChannelData = CARDYX_RECORDING_IID(0x0C);
inline constexpr IID IID_IHostSelectionRange = CARDYX_RECORDING_IID(0x0D);
inline constexpr IID IID_IHostViewRange = CARDYX_RECORDING_IID(0x0E);
inline constexpr IID IID_IHostPropertyValue = CARDYX_RECORDING_IID(0x0F);
inline constexpr IID IID_IHostDisplayProperties = CARDYX_RECORDING_IID(0x10);
inline constexpr IID IID_IHostDataSource = CARDYX_RECORDING_IID(0x11);
inline constexpr IID IID_IHostOnlineDataSource = CARDYX_RECORDING_IID(0x12);
inline constexpr IID IID_IHostDisplaySettings = CARDYX_RECORDING_IID(0x13);
inline constexpr IID IID_IHostSelectionChannels = CARDYX_RECORDING_IID(0x16);
inline constexpr IID IID_IHostChannelDependents = CARDYX_RECORDING_IID(0x14);
inline constexpr IID IID_IHostDocumentPropertyValues = CARDYX_RECORDING_IID(0x15);
inline constexpr IID IID_IHostDocumentState = CARDYX_RECORDING_IID(0x17);
#undef CARDYX_RECORDING_IID
