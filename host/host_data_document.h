// host_data_document.h — the host's data document as COM objects over HostDoc::DataDocument:
// ITrellDataDocument with its components, and the recording faces of
// hostclient/recording_interfaces.h (channels, records, sample readers, event enumerators by
// calculation type and record, per-block unit conversions and units objects, the data-type
// registry, the calculation manager over the host formula engine, property lists, child data,
// selection, the main view's displayed range, the online data source, range extents).
//
// Semantics chosen by this host (host/README.md lists them too):
// - Components. (1) channel component: IHostDataPositions (the record count); (2) view
//   intermediate: IHostDocumentViews (forwarded to a HostViewDocument, see Views()) and
//   IHostDisplayProperties (the main view's typed reads); (3) record component: IHostRecordData2,
//   IRecordData and IHostRecordData; (4) calculation component: Kiv::CreateCalculationComponent
//   of host/channel_calc.h, made on first request (null when that gives none);
//   (5) event component: an object answering IHostRecording for the document; (6) selection
//   component: IHostSelection, IHostSelectionRange and IHostSelectionChannels (every channel
//   unless SetSelectionChannels names some; nothing without a selection); (7) GetComponent(0): the online data
//   source. IHostDataPadSource gives the host's Data Pad (host/data_pad.h). Components live
//   as long as the data document (it holds one reference to each and
//   they hold none back).
// - Units. A channel's default units are its recorded unit, split into prefix code and unit as a
//   host reports it ("mV" is V with code 7, "mmHg" stays whole with code 1), scale 1,
//   offset 0. SetUnitsConversion sets a block's conversion (display = scale x raw + offset) with
//   its display unit; block kUnitsAnyBlock sets the channel's default. A block has units for a
//   channel when the block exists and holds samples of the channel. A units object's
//   description 0 is the display unit, description 1 the recorded unit, its state flag 1 when the
//   block's conversion was set (not the default); its own text and prefix are description 0.
//   Blocks under one conversion share one units object (compared by identity).
// - Data types: ids from 1 in registration order, never reused; the key text is the name.
//   Registering a name that is registered answers S_FALSE with the same id and key.
//   Unregistering removes the type's calculation.
// - Calculations: a formula is kept as text when installed (it may name types whose formulas
//   come later) and parsed when evaluated; an empty text is refused. Evaluating a type expands
//   every name of an installed type that is not a function call into its formula in parentheses
//   (at most 8 levels), then opens the formula engine for the record (flags bit 31 while the
//   record is sampled); "vchN" in a text is calculation type N, opened the same way (also at
//   most 8 levels deep). Opened formulas are kept for the document's life (their enumerators may
//   refer to them), one per expanded text.
// - Kept events: every calculation call giving events that is an installed type's whole formula
//   (the type evaluated, or one inside another's text) is computed once per record and its
//   events kept (calc_event_cache.h), keyed by the call's expanded text, the texts of the vchN it
//   reads and the record; readers opened later read
//   the kept events. An entry is dropped when the type whose formula it is, or a vchN it reads, is
//   installed, removed or unregistered, and when its record's data changes; nothing is kept for a
//   record that is being sampled.
// - Record data: GetChannelData with kind 2 or 4 gives a channel's data object
//   (IHostChannelData) and with kind 0xC0000000 a calculation type's (IChannelEventSource).
//   Ticks count across blocks: the lengths of the earlier blocks plus the offset.
// - Observers, title, parent: the document is a subject (ISubject) whose observers the host's
//   observer service keeps; renaming a channel raises event 4 of the document-event family
//   (KivDataEventGUID), a rename to the same title event 0. It answers its title as a BSTR
//   (IDocumentSite) and has no parent (IHostParentLink: null, S_FALSE).
// - The main view can be made unavailable (GetMainView answers E_NOINTERFACE), and so can the
//   current units provider. The selection starts unset; the displayed range starts at the whole
//   of block 0 with compression 1.
// Everything runs on the host's user-interface thread.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "host/calc_event_cache.h"
#include "host/datadoc/data_document.h"
#include "host/host_views.h"
#include "hostclient/data_pad_interfaces.h"
#include "hostclient/parent_link.h"
#include "hostclient/recording_interfaces.h"
#include "hostclient/run_interfaces.h"
#include "hostclient/units_conversion.h"

namespace HostFormula {
class Formula;
class ICalcClassRegistry;
}  // namespace HostFormula

namespace Kiv {

class PreviewSource;

// A host property's value (what the property service hands out for display attributes).
class HostPropertyValue final : public HostObject<IHostPropertyValue> {
 public:
  explicit HostPropertyValue(LONG value) : value_(value) {}
  HRESULT QueryInterface(REFIID iid, void** out) override;
  HRESULT GetValue(LONG* value) override;

 private:
  LONG value_;
};

// A unit: text and the host's prefix code (1: no prefix).
struct HostUnit {
  std::u16string text;
  LONG prefixCode = 1;
};

class HostDataDocument;
class SampleSummaries;

// A unit-name object (IHostUnits, one reference): both descriptions are `unit`, state flag 0. The
// class of the units objects the data document hands out.
IHostUnits* MakeUnitName(HostUnit unit);

// A recorded unit text split into its prefix code and the unit without the prefix: "mV" is {"V",
// 7}, "uL" {"L", 6}; a text whose remainder after a prefix letter is not one of the base units
// V, A, S, L, Pa, Hz, g, s and ohm stays whole ("mmHg" is {"mmHg", 1}).
HostUnit SplitRecordedUnit(const std::u16string& unit);
// The text of a unit as it is shown: its prefix letter (U+00B5 for micro), then its text; the
// text alone without a prefix or when the text is empty. The one place the host joins the two.
std::u16string HostUnitText(const HostUnit& unit);
// 10^exponent of a host prefix code; 1 for 1 and for any code without a prefix.
double HostPrefixFactor(LONG code);
// The prefix letter of a host prefix code (U+00B5 for 6), 0 for none.
char16_t HostPrefixLetter(LONG code);
// The code of a prefix letter ("u" and U+00B5 both 6), 1 for 0 or an unknown letter.
LONG HostPrefixCodeOf(char16_t letter);

// Further faces of a data document, answered on its behalf (host/record_writer.h): the faces'
// AddRef and Release are the document's, and the document destroys the extension with itself.
class DataDocumentExtension {
 public:
  virtual ~DataDocumentExtension() = default;
  // S_OK with the face (one reference to the document) or E_NOINTERFACE.
  virtual HRESULT QueryFace(REFIID iid, void** out) = 0;
};

class HostDataDocument final
    : public HostObject<ITrellDataDocument, IHostRecording, IHostDataTypeRegistry,
                        IHostCalculationManager, IHostPropertyLists, IHostChildData,
                        IHostChildDataStore, IHostUnitsProvider, IHostChannelDependents,
                        IHostDocumentPropertyValues, IHostChannelConversions,
                        IHostDataPadSource, ISubject, IDocumentSite, IHostParentLink,
                        IHostDataEnd, IHostEventSources, IHostDisplayRefresh,
                        IHostDocumentState> {
 public:
  // Owns the recording. Formulas resolve calculation names with `registry` (not owned, must
  // outlive the document), or with the root's registered classes when it is null.
  explicit HostDataDocument(std::unique_ptr<HostDoc::DataDocument> document,
                            HostFormula::ICalcClassRegistry* registry = nullptr);
  HRESULT QueryInterface(REFIID iid, void** out) override;
  ULONG AddRef() override { return HostObject::AddRef(); }
  ULONG Release() override { return HostObject::Release(); }

  // ITrellDataDocument
  HRESULT GetChannelComponent(IUnknown** component) override;
  HRESULT GetViewIntermediate(IUnknown** intermediate) override;
  HRESULT GetRecordComponent(IUnknown** component) override;
  HRESULT GetCalculationComponent(IUnknown** component) override;
  HRESULT GetEventComponent(IUnknown** component) override;
  HRESULT GetSelectionComponent(IUnknown** component) override;
  HRESULT GetComponent(DWORD which, IUnknown** component) override;
  // IHostDataPadSource: the application's Data Pad (Host::DataPad) while it is available.
  HRESULT GetDataPad(IHostDataPad** pad) override;
  // IHostRecording
  HRESULT GetChannelCount(DWORD which, LONG* count) override;
  HRESULT GetChannelTitle(LONG channel, BSTR* title) override;
  HRESULT GetRecordCount(LONG* count) override;
  HRESULT GetRecordLength(LONG record, LONG* ticks) override;
  HRESULT GetSampleInterval(LONG record, double* seconds) override;
  HRESULT OpenSamples(LONG channel, LONG record, LONG startTick, IEnumFloatEx** reader) override;
  HRESULT OpenEvents(DWORD kind, LONG typeId, DWORD typeTag, DWORD outputKind, HostPosition start,
                     LONG endTick, DWORD reserved, IUnknown** enumerator) override;
  HRESULT GetUnitsConversion(LONG channel, LONG block, IHostUnitsConversion** conversion) override;
  HRESULT GetCurrentUnitsProvider(IHostUnitsProvider** provider) override;
  HRESULT GetMainView(IUnknown** view) override;
  HRESULT GetOnlineDataSource(IHostOnlineDataSource** source) override;
  HRESULT ComputeRangeExtent(LONG channel, HostPosition start, HostPosition end, double* low,
                             double* high) override;
  HRESULT SetModified() override;
  HRESULT GetDerivativeFilterClass(ICalcEnumClass2** filterClass) override;
  // IHostDataTypeRegistry
  HRESULT RegisterType(LPCWSTR name, LONG* typeId, BSTR* key) override;
  HRESULT SetTypeValue(LPCWSTR key, LONG value) override;
  HRESULT SetTypeDisplayName(LPCWSTR key, LPCWSTR displayName) override;
  HRESULT GetTypeKey(LONG typeId, BSTR* key) override;
  HRESULT UnregisterType(LPCWSTR key) override;
  // IHostCalculationManager
  HRESULT InstallFormula(LONG typeId, DWORD typeTag, LPCWSTR text) override;
  HRESULT GetCalculationHolder(LONG typeId, DWORD typeTag, IHostCalcHolder** holder) override;
  HRESULT RemoveCalculation(IHostCalcHolder* holder) override;
  HRESULT Evaluate(LONG typeId, DWORD typeTag, LONG record, IUnknown** enumerator) override;
  // IHostPropertyLists
  HRESULT EnumEntry(ULONGLONG key, ULONG index, HostPropertyEntry* entry, ULONG* count) override;
  HRESULT AddEntry(ULONGLONG key, const HostPropertyEntry* entry) override;
  HRESULT RemoveEntry(ULONGLONG key, const HostPropertyEntry* entry) override;
  // IHostChildData, IHostChildDataStore
  HRESULT GetChildData(DWORD id, IUnknown** child) override;
  HRESULT SetChildData(DWORD id, IUnknown* child) override;
  // IHostUnitsProvider
  HRESULT GetChannelUnits(DWORD reserved, LONG channel, IHostUnits** units) override;
  // IHostChannelConversions (host_data_units.cpp). The new-data conversion is the channel's
  // default (kUnitsAnyBlock); setting {channel, 1} drops the channel's block conversions and
  // makes the given one its default (a conversion that does not convert restores the recorded
  // unit).
  HRESULT GetBlockConversion(LONG channel, LONG block, DWORD flags,
                             IHostUnitsConversion** conversion) override;
  HRESULT GetNewDataConversion(LONG channel, IHostUnitsConversion** conversion) override;
  HRESULT SetChannelConversion(LONG channel, LONG kind, IHostUnitsConversion* conversion) override;
  // Called with the channel after each conversion SetChannelConversion took (a test's stand-in for
  // what the host does when a channel's units change: its data events); empty: none.
  void OnChannelConversionSet(std::function<void(LONG channel)> observer) {
    conversionObserver_ = std::move(observer);
  }
  // Applies a units-change message's payload to its channel: the two-point conversion its
  // description gives over the channel's input unit (flag 0: the default). False when the
  // payload does not describe a conversion of an existing channel.
  bool ApplyUnitsChange(const UnitsChangePayload& payload);
  // IHostChannelDependents: the channels whose calculation reads the channel, transitively, from
  // the sources declared with SetChannelSources; E_FAIL while FailChannelSets is set.
  HRESULT GetChannelSets(DWORD reserved, LONG channel, DWORD mask, HostChannelSet* first,
                         HostChannelSet* second) override;
  // IHostDocumentPropertyValues: the value set with SetDocumentPropertyValue for the property
  // object's id (a property object of the host's property service).
  HRESULT GetPropertyValue(IUnknown* property, IUnknown** value) override;
  // ISubject (host_data_events.cpp): observers attach through the host's observer service, which
  // tells them the document's events with this subject as their source (no references held; the
  // document forgets its observers when it goes).
  HRESULT Notify(DWORD eventId, LONG_PTR data) override;
  HRESULT Attach(IObserver* observer) override;
  HRESULT Detach(IObserver* observer) override;
  HRESULT AttachForEvent(IObserver* observer, DWORD eventId, DWORD flag) override;
  // IDocumentSite: the document's title (SetDocumentTitle; empty until set).
  HRESULT GetDocumentTitle(BSTR* title) override;
  // IHostParentLink: the data document belongs to nothing further: null and S_FALSE.
  HRESULT GetParentLink(IUnknown** next) override;

  // IHostDocumentState: the flag set with SetSettingsCommandBlocked (0 until set).
  HRESULT GetStateFlag(LONG* flag) override {
    if (flag == nullptr) return E_POINTER;
    *flag = settingsBlocked_ ? 1 : 0;
    return S_OK;
  }

  // ---- The host's own side (what the user or the sampler does) ------------------------------
  // The document state that disables the module's Settings command (IHostDocumentState).
  void SetSettingsCommandBlocked(bool blocked) { settingsBlocked_ = blocked; }
  // The events of the document-event family (KivDataEventGUID): number n is the run-time id
  // (index of the GUID) × 65536 + n. Number 4 tells that channel titles changed; number 0 that the
  // document was touched without such a change.
  static DWORD DataEventId(WORD number);
  void SetDocumentTitle(std::u16string title) { title_ = std::move(title); }
  // Renames a channel as the user does: event 4 when the title changed, event 0 when it is the
  // same. False (no event) for a channel the recording does not have.
  bool RenameChannel(LONG channel, std::u16string title);
  // Raises event `number` of the family to the observers.
  void RaiseDataEvent(WORD number);
  // ---- What the analysis run asks (host_data_run.cpp)
  // IHostDataEnd: the end of the last record for any channel ({0x7FFFFFFF, 0x7FFFFFFF} and
  // S_FALSE without records).
  HRESULT GetDataEnd(LONG channel, HostPosition* end) override;
  // IHostEventSources: the names SetEventSource gave.
  HRESULT ResolveEventSource(LPCWSTR name, HostChannelRef* ref) override;
  // IHostEventSources: the text parsed by the formula engine with this document's calculation
  // classes; its channels must be the recording's (chN, rchN) or registered calculations (vchN),
  // its result events, and the host's detectors' arguments within their domains.
  HRESULT CheckEventSource(LPCWSTR text, BSTR* reason) override;
  void SetEventSource(const std::u16string& name, HostChannelRef ref) { eventSources_[name] = ref; }
  // IHostDisplayRefresh: counted.
  HRESULT RefreshDisplay() override;
  HRESULT Redraw() override;
  int DisplayRefreshes() const { return displayRefreshes_; }
  int DisplayRedraws() const { return displayRedraws_; }
  // The selection component's edits (IHostSelectionEdit), in order. A time range also becomes
  // the selection's range; a reset clears it.
  struct SelectionEdit {
    enum Kind { kReset, kTimeRange, kChannel } kind = kReset;
    HostPosition start, end;
    HostSelectionKind selectionKind;
    LONG channel = 0;
    double top = 0, bottom = 0;
  };
  void NoteSelectionEdit(const SelectionEdit& edit);
  const std::vector<SelectionEdit>& SelectionEdits() const { return selectionEdits_; }
  // From now on the (n + 1)-th event read (IEnumEventEx::Next of an enumerator OpenEvents gave)
  // answers E_OUTOFMEMORY, once; -1 never.
  void FailEventReadsAfter(int reads) { eventReadsLeft_ = reads; }
  // Whether the next event read fails (counts the read).
  bool TakeEventRead();
  // While reads are to fail, an enumerator whose reads count (it takes the reference of
  // `events`); otherwise `events` itself.
  IEnumEventEx* WrapEventReads(IEnumEventEx* events);

  // Events read instead of the calculation of type `typeId` in `record` (whole records of
  // `eventSize` bytes in tick order; scripted_events.h), until the document goes. Empty bytes
  // script a record without events.
  void ScriptCalcEvents(LONG typeId, LONG record, std::vector<std::uint8_t> bytes, LONG eventSize);
  // The user sets a channel's units on the host's side: the channel's default conversion becomes
  // scale x raw + offset in `unit`, then host data event 34 goes to the observers with the
  // channel (HostChannelUnitsChange, block kUnitsAnyBlock).
  void ChangeChannelUnits(LONG channel, double scale, double offset, HostUnit unit);
  // The user selects an event in the trace view: host data event 44 goes to the observers with
  // an event object (IHostSelectedEvent) of the type id whose data answers the position
  // (IHostEventPlace).
  void SelectEvent(LONG typeId, HostPosition position);
  // The module document opened on this data document: the child lookup under `id` (the document
  // class's type id) answers it. No reference is held: the document holds this data document.
  void SetModuleDocument(DWORD id, IUnknown* document);
  void ForgetModuleDocument(IUnknown* document);
  // Declares that the calculation of {channel, kind} reads the channels `sources` (kind 4: a
  // channel named by a property entry, reported in the second set; any other kind in the first).
  void SetChannelSources(LONG channel, DWORD kind, std::vector<LONG> sources);
  // The fill both channel sets report for the channels beyond their words (0 or -1).
  void SetChannelSetFill(LONG fill) { channelSetFill_ = fill; }
  // While set, GetChannelSets fails (E_FAIL).
  void FailChannelSets(bool fail) { failChannelSets_ = fail; }
  // This document's value of a host property (held; null removes it).
  void SetDocumentPropertyValue(DWORD propertyId, IUnknown* value);
  HostDoc::DataDocument& Document() { return *document_; }
  // The record component (IHostRecordData), no reference added: the creation context of every
  // calculation the document's formulas create (it lives as long as the document).
  IUnknown* RecordData() const { return records_; }
  const HostDoc::DataDocument& Document() const { return *document_; }
  // What the document's views asked of the host (activations, removals, the print object).
  HostViewDocument& Views() { return *views_; }
  // A block's conversion (kUnitsAnyBlock: the channel's default) with its display unit.
  void SetUnitsConversion(LONG channel, LONG block, double scale, double offset, HostUnit unit);
  // A block's conversion from a conversion object of this host (kUnitsAnyBlock: the default).
  bool SetBlockConversion(LONG channel, LONG block, IHostUnitsConversion* conversion);
  // The chunk sizes asked of the sample drawers of the record data (IEnumFloatEx::Next counts).
  void NoteSampleRead(LONG count) { sampleReads_.push_back(count); }
  const std::vector<LONG>& SampleReads() const { return sampleReads_; }
  void SetSelection(HostPosition start, HostPosition end);
  void ClearSelection();
  // The channels the selection includes (none given: every channel of the recording).
  void SetSelectionChannels(std::optional<std::set<LONG>> channels);
  void SetDisplayedRange(HostPosition start, HostPosition end, double compression);
  void SetMainViewAvailable(bool available) { mainViewAvailable_ = available; }
  void SetUnitsProviderAvailable(bool available) { unitsProviderAvailable_ = available; }
  // The registered type of a name (0 when none), its value and display name.
  LONG TypeIdOf(const std::u16string& name) const;
  LONG TypeValue(LONG typeId) const;
  std::u16string TypeDisplayName(LONG typeId) const;
  // The name of a registered type; empty when the id is not registered.
  std::u16string TypeName(LONG typeId) const;
  // The highest type id handed out so far (ids 1 to it; unregistered ones have no name).
  LONG TypeIdLimit() const { return static_cast<LONG>(types_.size()); }
  // Names of the types registered now, in registration order.
  std::vector<std::u16string> RegisteredTypeNames() const;
  int ModifiedCount() const { return modified_; }
  // The sinks added to the online data source (no added reference).
  const std::vector<IUnknown*>& OnlineSinks() const;
  // The host samples while a record is being written and while the writer tells the sinks that a
  // record ended (the sampling state stays on until they heard it): the record writer marks that
  // notification here.
  void SetTellingRecordEnd(bool telling) { tellingRecordEnd_ = telling; }
  bool TellingRecordEnd() const { return tellingRecordEnd_; }
  // A sampling session (from the first record's start to the stop): the host samples also between
  // its records, so nothing that waits for the end of sampling runs between two of them.
  void SetSamplingSession(bool open) { samplingSession_ = open; }
  bool SamplingSession() const { return samplingSession_; }
  // What the record data's IHostRecordData face answers (event drawing and comments): the
  // position of an event reference (block in the low half, offset in the high half) and a value
  // per record (0 when none was set).
  void SetEventPosition(ULONGLONG reference, LONG block, LONG offset);
  void SetRecordValue(LONG record, double value) { recordValues_[record] = value; }
  bool EventPosition(ULONGLONG reference, ULONGLONG* position) const;
  double RecordValue(LONG record) const;
  // The flag words the record data's value query was asked with, in order.
  void NoteValueFlags(DWORD flags) { valueFlags_.push_back(flags); }
  const std::vector<DWORD>& ValueFlagsAsked() const { return valueFlags_; }
  // The document's preview source (host_preview.h), made on first request; owned by the document.
  PreviewSource* Preview();
  // The calculation classes its formulas are parsed with.
  HostFormula::ICalcClassRegistry& CalcRegistry() const { return Registry(); }

  // How many event enumerators OpenEvents has handed out.
  int EventOpens() const { return eventOpens_; }
  // How many times GetUnitsConversion answered with a conversion, and how many conversion
  // objects it made for those answers.
  int UnitsConversionsAnswered() const { return unitsConversionsAnswered_; }
  int UnitsConversionsMade() const { return unitsConversionsMade_; }
  // The kept events of calculation calls (calc_event_cache.h): how many calculations were run
  // and how many entries are kept.
  const CalcEventCache& EventCache() const { return eventCache_; }
  // The record writer has ended the sampling of `record`: the calculated events kept while it was
  // sampled stay, as those of its data now.
  void SampledRecordEnded(LONG record);
  // Why the last evaluation of a calculation type failed (UTF-8, for the command's messages).
  const std::string& LastError() const { return lastError_; }
  // The min/max summaries of the samples that the trace point maps read (host/trace_point_map.h),
  // made on first use and kept for the document's life.
  SampleSummaries& Summaries() const;
  // The id of the numbered service that colours the events of a calculation type in the trace
  // drawing (0: none, the default).
  void SetEventColourId(LONG typeId, LONG colourId) { eventColourIds_[typeId] = colourId; }
  LONG EventColourId(LONG typeId) const {
    const auto it = eventColourIds_.find(typeId);
    return it == eventColourIds_.end() ? 0 : it->second;
  }
  // Adds faces that QueryInterface answers after the document's own (replaces an earlier one).
  void SetExtension(std::unique_ptr<DataDocumentExtension> extension) {
    extension_ = std::move(extension);
  }

  // ---- Shared with the component objects ----------------------------------------------------
  // A conversion: display = ToDisplay(stored, scale, offset, inputFactor, outputFactor) of
  // hostclient/units_map.h while `set` (converting); the stored values otherwise.
  struct Conversion {
    double scale = 1.0;
    double offset = 0.0;
    HostUnit display;
    HostUnit recorded;
    bool set = false;
    double inputFactor = 1.0;
    double outputFactor = 1.0;
    HostUnit input;  // the input unit without its prefix, and the prefix's code
    UnitsInputDescription description;
    LONG passThrough = 0;
    bool twoPoint = false;
    std::u16string raw1, raw2, calibrated1, calibrated2;
  };
  // The display value of a stored sample under a conversion.
  static double Display(const Conversion& c, double stored);
  // The conversions set on the document, by {channel, block} (kUnitsAnyBlock: the channel's
  // default); blocks and channels without one show their recorded unit.
  const std::map<std::pair<LONG, LONG>, Conversion>& SetConversions() const {
    return conversions_;
  }
  // The conversion in force for a channel in a block; false when the block has no units for it.
  bool ConversionAt(LONG channel, LONG block, Conversion* conversion) const;
  // The unit a channel shows in a block (by default the channel's own units), written with its
  // prefix (HostUnitText): the recorded "uL" shows as "\u00B5L". Empty for a channel or block
  // without units.
  std::u16string ShownUnitText(LONG channel, LONG block = kUnitsAnyBlock) const;
  // What the formula engine reads for chN in a block: the channel calibrated by its conversion
  // there, in the base unit of the unit it shows (gain x stored + offset, the display value
  // times the factor of the display unit's prefix); false without a converting conversion.
  std::function<bool(int channel, double& gain, double& offset)> ChannelConversionOf(
      LONG block) const;
  // The units object of that conversion (one reference; null when the block has no units for the
  // channel). Blocks under the same conversion (their own, or the channel's default) get the same
  // object for as long as that conversion is unchanged, as the host's units objects are shared.
  IHostUnits* UnitsObjectAt(LONG channel, LONG block) const;
  // The same for a conversion ConversionAt has just given for that channel and block.
  IHostUnits* UnitsObjectFor(LONG channel, LONG block, const Conversion& conversion) const;
  bool ValidChannel(LONG channel) const;
  bool ValidRecord(LONG record) const;
  HostPosition SelectionStart() const { return selectionStart_; }
  HostPosition SelectionEnd() const { return selectionEnd_; }
  bool SelectionIncludes(LONG channel) const;
  HostPosition DisplayedStart() const { return displayedStart_; }
  HostPosition DisplayedEnd() const { return displayedEnd_; }
  double Compression() const { return compression_; }

 private:
  bool settingsBlocked_ = false;
  ~HostDataDocument() override;
  struct Type {
    std::u16string name;
    LONG value = 0;
    std::u16string displayName;
    bool registered = true;
    std::u16string formula;  // empty: nothing installed
  };
  Type* FindType(LONG id, DWORD tag);
  Type* FindKey(LPCWSTR key);
  std::u16string Expand(std::u16string_view text, int depth) const;
  // The event cache's key of a calculation call read on a record: its text, then for each vchN it
  // names the mark of N and N's expanded text with its own sources; none beyond 8 levels.
  std::optional<std::u16string> EventKey(std::u16string_view text, int depth) const;
  HostFormula::ICalcClassRegistry& Registry() const;
  HRESULT EvaluateAt(LONG typeId, LONG record, int depth, IUnknown** enumerator);
  HRESULT Give(IUnknown* component, IUnknown** out);
  void ForgetObservers();

  std::unique_ptr<HostDoc::DataDocument> document_;
  HostFormula::ICalcClassRegistry* registry_;
  std::u16string title_;
  bool observed_ = false;  // an observer was attached once
  std::map<std::pair<LONG, LONG>, Conversion> conversions_;
  // Counts the changes of conversions_: formulas read calibrated channels, so kept events of a
  // record are current only for the data and the conversions they were computed with.
  std::uint64_t conversionsVersion_ = 0;
  // The units objects handed out, by conversion key, with the conversion they describe (one
  // reference each).
  mutable std::map<std::pair<LONG, LONG>, std::pair<Conversion, IHostUnits*>> unitsObjects_;
  // The conversion objects GetUnitsConversion handed out, by {channel, block} (one reference
  // each), with what they were made from: they are read-only, so the same object answers again
  // while the conversions and the channel's recorded unit stay as they were (a view asks for
  // every table cell and trace it reads).
  struct HandedConversion {
    std::uint64_t conversionsVersion = 0;
    std::u16string recordedUnit;
    IHostUnitsConversion* object = nullptr;
  };
  std::map<std::pair<LONG, LONG>, HandedConversion> handedConversions_;
  // Whether a block has units for a channel (kUnitsAnyBlock: the channel's default).
  bool HasUnits(LONG channel, LONG block) const;
  void ReleaseUnitsObjects();
  std::vector<Type> types_;  // id = index + 1
  // What EvaluateAt derives from the types' names and formulas alone, kept while they stay as
  // they were (every change of a name, formula or registration counts in typesVersion_): a
  // recording of thousands of records opens the same calculations once per record.
  std::uint64_t typesVersion_ = 0;
  struct Derived {
    std::uint64_t version = ~std::uint64_t{0};
    // By type id, the parsed formulas (of formulas_) of types whose formulas expand.
    std::map<LONG, const HostFormula::Formula*> formulas;
    std::optional<std::vector<std::u16string>> whole;  // expanded whole formulas, trimmed
    // What an event call is: a type's whole formula, one that reads kept events or internal
    // channels, and its kept events' key (once it has been worked out). By where the call's
    // text lies: the engine hands the hook views of its parsed formulas' texts, and those
    // formulas are kept for the document's life (formulas_), so an address and length name one
    // text for as long as this is kept.
    struct Call {
      bool whole = false;
      bool shares = false;
      bool keyed = false;
      const std::u16string* key = nullptr;  // the event cache's copy; null: not to be kept
    };
    std::map<std::pair<const char16_t*, std::size_t>, Call> calls;
  };
  Derived derived_;
  Derived& CurrentDerived();
  // Parsed formulas by expanded text, kept for the document's life (enumerators may refer to
  // them); the kept events of calculation calls (destroyed first: their producers are such
  // enumerators).
  std::map<std::u16string, std::unique_ptr<HostFormula::Formula>> formulas_;
  CalcEventCache eventCache_;
  std::map<ULONGLONG, std::vector<HostPropertyEntry>> propertyLists_;
  std::map<DWORD, IUnknown*> children_;         // one reference each
  std::map<DWORD, IUnknown*> moduleDocuments_;  // no reference
  struct ChannelSources {
    LONG channel;
    DWORD kind;
    std::vector<LONG> sources;
  };
  std::vector<ChannelSources> channelSources_;
  LONG channelSetFill_ = 0;
  bool failChannelSets_ = false;
  std::map<DWORD, IUnknown*> propertyValues_;  // one reference each
  std::map<ULONGLONG, ULONGLONG> eventPositions_;
  std::map<LONG, double> recordValues_;
  std::vector<DWORD> valueFlags_;
  std::vector<LONG> sampleReads_;
  HostPosition selectionStart_, selectionEnd_;
  std::optional<std::set<LONG>> selectionChannels_;
  HostPosition displayedStart_{0, 0}, displayedEnd_;
  double compression_ = 1.0;
  bool mainViewAvailable_ = true;
  bool unitsProviderAvailable_ = true;
  int modified_ = 0;
  int eventOpens_ = 0;
  int unitsConversionsAnswered_ = 0;
  int unitsConversionsMade_ = 0;
  bool tellingRecordEnd_ = false;
  bool samplingSession_ = false;
  std::string lastError_;
  // Components, one reference each.
  IUnknown* channels_;
  HostViewDocument* views_;
  IUnknown* viewIntermediate_ = nullptr;
  IUnknown* records_;
  IUnknown* calculations_ = nullptr;
  bool calculationsAsked_ = false;
  IUnknown* events_;
  IUnknown* selection_;
  IUnknown* mainView_;
  class OnlineSource;
  OnlineSource* online_;
  PreviewSource* preview_ = nullptr;
  std::unique_ptr<DataDocumentExtension> extension_;
  // The sampling faces (host/host_sampling.h): subject, sampling state, new recordings.
  std::unique_ptr<DataDocumentExtension> sampling_;
  mutable std::unique_ptr<SampleSummaries> summaries_;
  std::map<LONG, LONG> eventColourIds_;
  std::map<std::u16string, HostChannelRef> eventSources_;
  std::function<void(LONG)> conversionObserver_;
  std::vector<SelectionEdit> selectionEdits_;
  int displayRefreshes_ = 0;
  int displayRedraws_ = 0;
  int eventReadsLeft_ = -1;
  std::map<std::pair<LONG, LONG>, std::pair<std::shared_ptr<const std::vector<std::uint8_t>>, LONG>>
      scriptedEvents_;  // by {type id, record}: the bytes and the event size
};

// Conversion objects of this host (IHostUnitsConversionEx, IHostUnitsBearer; one reference).
IHostUnitsConversion* MakeConversionObject(const HostDataDocument::Conversion& c);
// The conversion a conversion object of this host carries; false for any other object.
bool ReadConversionObject(IUnknown* object, HostDataDocument::Conversion* c);
// A two-point conversion from the service's texts (hostclient/units_conversion.h says how they
// read); E_INVALIDARG for texts that do not make one.
HRESULT MakeTwoPointConversion(const UnitsInputDescription& input, const std::u16string& inputUnit,
                               const std::u16string& raw1, const std::u16string& raw2,
                               const std::u16string& calibrated1,
                               const std::u16string& calibrated2, const std::u16string& unit,
                               LONG prefixCode, LONG passThrough,
                               HostDataDocument::Conversion* conversion);

// The calculation component of a data document (host/channel_calc.h), one reference or null;
// it names the document's calculation types "vchN" (N the type id) and opens them through
// Evaluate.
IUnknown* MakeCalculationComponent(HostDataDocument& document);

}  // namespace Kiv

