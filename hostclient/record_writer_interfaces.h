// record_writer_interfaces.h — the host's faces for recordings that are written while they are
// read: the data source that the record writer pulls samples from, the record writer itself, the
// record data queries (end position, tick conversions, record and channel timing, channel data and
// drawers), record drawers, the channel list, the online data sink, the formula service and the
// document factory.
//
// Plain COM like recording_interfaces.h: slots are in the order below, texts are UTF-16, every out
// interface pointer carries one reference for the caller, and every call runs on the thread that
// drives the host (the module's self-tests run on the user-interface thread). The host implements
// the writer, record data, drawers, channel list, formula service and document factory; the
// module implements the data source and the online sink.
//
// How the faces are reached:
//   document factory  numbered service GetDocumentFactoryServiceId(); CreateDocument gives a new
//                     empty data document as IRecordWriterSite, ITrellRecordData, IChannelList,
//                     ITrellDataDocument (and every face of recording_interfaces.h)
//   IRecordWriterSite::GetRecordWriter      ITrellRecordWriter
//   ITrellRecordData::GetChannelData        a channel-data object answering IDrawerSource
//   IDrawerSource::CreateDrawer, ITrellRecordData::GetChannelDrawer
//                                           ITrellRecordDrawer, with IEnumFloatEx (recorded
//                                           channels) or IEnumEventEx (calculated event channels)
//   ITrellDataDocument::GetComponent(0)     IHostOnlineDataSource: AddSink takes an IOnlineDataSink
//   ITrellDataDocument QI                   IHostSamplingInfo: sampling state, the sampled record
//   formula calculation class (GetFormulaCalcClassId(), a numbered service and a creatable class)
//                                           IHostFormulaService
#pragma once
#include "hostclient/calc_interfaces.h"
#include "hostclient/recording_interfaces.h"

struct IQorBitset;

// The position of a tick: the tick in the low 32 bits, the record in the high 32 bits (the
// layout of HostPosition {offset, block}).
using TickPositionValue = ULONGLONG;

// A rational period in seconds (numerator / denominator; the denominator is never 0).
struct HostRational {
  LONGLONG numerator = 0;
  LONGLONG denominator = 1;
};

// A record's start time: seconds since 1 January 1970 and a fraction of a second.
struct RecordStartTime {
  double seconds = 0.0;
  double fraction = 0.0;
};

// Numbers of the record writer's calls.
inline constexpr DWORD kChannelDeclarationKind = 0x80020003;  // the declaration's kind word
inline constexpr LONG kWholeRecord = 0x7FFFFFFF;              // "to the end of the record"
// A channel-list position preset: channel 0x80000000 (none yet) with the flags 0xC0000000.
inline constexpr ULONGLONG kNewChannelPosition = (0xC0000000ull << 32) | 0x80000000u;
// Channel kinds of the record data's channel queries (the low bits of their flags word).
inline constexpr DWORD kChannelKindRecorded = 0x40000000;  // a recorded channel (chN)
inline constexpr DWORD kChannelKindRaw = 1;                // its raw values (rchN)
inline constexpr DWORD kChannelKindCalculated = 4;         // a calculated channel (vchN)
inline constexpr DWORD kChannelQueryDrawer = 0x1000;       // the query opens a drawer

// ---- The data source (module side) --------------------------------------------------------------

// Channels of samples that the record writer pulls from.
struct IQorChannelDataSource : IUnknown {
  virtual HRESULT Reserved1() = 0;  // E_NOTIMPL
  // A float-sample enumerator (IEnumFloatEx, as IUnknown) of channel `channel` at its period,
  // positioned at tick 0 of the record being written.
  virtual HRESULT GetChannelEnum(LONG channel, IUnknown** samples) = 0;
  virtual HRESULT Reserved2() = 0;                    // E_NOTIMPL
  virtual HRESULT GetTickCount(LONGLONG* ticks) = 0;  // as GetTicks
  // The length of the record being written in ticks (-1: not set).
  virtual HRESULT GetTicks(LONGLONG* ticks) = 0;
};

struct ITrellDataSource : IQorChannelDataSource {
  // The bit-set operations take over the reference of the set they are given.
  virtual void SetChannels(IQorBitset* channels) = 0;
  virtual void AddChannels(IQorBitset* channels) = 0;
  virtual void RemoveChannels(IQorBitset* channels) = 0;
  // One entry per channel; a negative entry gives the channel the range limits ±10.
  virtual void SetChannelRangeFlags(const LONG* flags, LONG count) = 0;
  virtual void SetRecordOption(LONG option) = 0;
};

// ---- The record writer (host side) --------------------------------------------------------------

struct ITrellRecordWriter : IUnknown {
  // Whether a record can be started now: flag -1 (yes) or 0, with the reason as text when not.
  virtual HRESULT CanSample(BSTR* reason, SHORT* flag) = 0;
  virtual HRESULT PreStart(LONG reserved) = 0;
  // Declares channel (low half of indexAndSwitch; high half 1 when switched on) for the next
  // record: the switch again as -1 or 0, its unit conversion (IUnitConversion or null), its
  // sample period, the tick period, kChannelDeclarationKind and the data source.
  virtual HRESULT DeclareChannel(ULONGLONG indexAndSwitch, SHORT switchedOn, IUnknown* conversion,
                                 HostRational channelPeriod, HostRational tickPeriod, DWORD kind,
                                 IUnknown* source) = 0;
  // Starts a record: the data source (ITrellDataSource), the tick period in seconds, the start
  // time, the record option and -1.
  virtual HRESULT StartRecord(LONG reserved, IUnknown* source, double tickPeriod,
                              RecordStartTime start, LONG reserved2, LONG option, SHORT flag) = 0;
  // Pulls `count` ticks of every switched-on channel from the source and appends them; the
  // record will be `recordLength` ticks long.
  virtual HRESULT AddTicks(LONG count, LONG recordLength) = 0;
  // Ends the record being written; *ticks receives its length.
  virtual HRESULT EndRecord(LONG reserved, LONG* ticks) = 0;
  virtual HRESULT Finish(LONG value) = 0;
};

// The face of a data document through which records are written.
struct IRecordWriterSite : IUnknown {
  virtual HRESULT GetRecordWriter(ITrellRecordWriter** writer) = 0;
};

// ---- Record data, drawers -----------------------------------------------------------------------

// A reader of one channel of one record from a tick on; it answers IEnumFloatEx (a recorded
// channel) or IEnumEventEx (a calculated event channel).
struct ITrellRecordDrawer : IUnknown {
  // The channel index the drawer reads (0-based within its kind).
  virtual HRESULT GetChannelIndex(LONG* channel) = 0;
};

// A channel-data object's face that makes drawers.
struct IDrawerSource : IUnknown {
  // A drawer from `tick` up to `endTick` (kWholeRecord: the end of the record).
  virtual HRESULT CreateDrawer(DWORD flags, LONG tick, LONG endTick, DWORD reserved,
                               ITrellRecordDrawer** drawer) = 0;
};

struct ITrellRecordData : IUnknown {
  // The end of a record: position preset to a record ({x, record}) or {kWholeRecord,
  // kWholeRecord} for the last record; answers {its length, record}. E_INVALIDARG without one.
  virtual HRESULT GetEndPosition(DWORD reserved, TickPositionValue* position) = 0;
  // Absolute ticks count across records: the lengths of the earlier records plus the tick.
  virtual HRESULT PositionToAbsolute(TickPositionValue position, LONGLONG* absolute) = 0;
  virtual HRESULT AbsoluteToPosition(LONGLONG absolute, TickPositionValue* position) = 0;
  // The sample interval of a record in seconds.
  virtual HRESULT GetRecordTiming(DWORD reserved, LONG record, double* interval) = 0;
  // The sample interval of a channel (kind: a kChannelKind… value) in a record.
  virtual HRESULT GetChannelTiming(DWORD kind, LONG record, LONG channel, double* interval) = 0;
  // The channel-data object (IDrawerSource) of a channel of a record.
  virtual HRESULT GetChannelData(DWORD flags, LONG record, LONG channel, IUnknown** data) = 0;
  // A drawer of a channel from a position up to endTick.
  virtual HRESULT GetChannelDrawer(DWORD flags, LONG channel, TickPositionValue position,
                                   LONG endTick, DWORD reserved, ITrellRecordDrawer** drawer) = 0;
};

// ---- Channel list -------------------------------------------------------------------------------

struct IChannelList : IUnknown {
  // Creates the document's next calculated channel: *name receives its name in formulas
  // ("vchN"), *position (preset kNewChannelPosition) its channel address (N in the low half,
  // kAddressKindCalcType in the high half), on which InstallChannelCalculationText installs the
  // channel's formula.
  virtual HRESULT CreateChannel(DWORD reserved1, DWORD reserved2, DWORD reserved3, BSTR* name,
                                ULONGLONG* position) = 0;
};

// ---- Online data sink (module side) -------------------------------------------------------------

// The host calls a sink it was given (IHostOnlineDataSource::AddSink) on its user-interface thread,
// in slot order below after the three of IUnknown (twelve operations in all).
struct IOnlineDataSinkBase : IUnknown {
  // 1: the channels the sink wants (0: all) and its flags (-1).
  virtual HRESULT GetSinkInfo(ULONGLONG* channels, SHORT* flags) = 0;
  // 2: sampling started, with the writer's data source.
  virtual HRESULT OnStartSampling(IUnknown* source) = 0;
  // 3: a record started: its index, the writer's StartRecord arguments (reserved, tick period in
  // seconds, start time, reserved, record option) and, seventh, the start flag (-1 when the record
  // is a new one, 0 when sampling continues a record).
  virtual HRESULT OnRecordStart(LONG record, LONG reserved, double tickPeriod,
                                RecordStartTime start, LONG reserved2, LONG option,
                                SHORT startFlag) = 0;
  // 4: ticks [firstTick, firstTick + count) of the record have been written.
  virtual HRESULT OnNewData(LONG record, LONG firstTick, LONG count) = 0;
  // 5: the record ended with `ticks` ticks.
  virtual HRESULT OnRecordEnd(LONG record, LONG ticks) = 0;
};

struct IOnlineDataSink : IOnlineDataSinkBase {
  virtual HRESULT OnStopSampling(LONG reserved) = 0;     // 6
  virtual HRESULT OnDataDiscarded(LONG record) = 0;      // 7
  virtual HRESULT Reserved1() = 0;                       // 8: E_NOTIMPL
  virtual HRESULT Reserved2() = 0;                       // 9: E_NOTIMPL
  virtual HRESULT OnSourceChanged(IUnknown* source) = 0;  // 10
  virtual HRESULT GetPriority(LONG* priority) = 0;       // 11
  // 12: three host arguments and, fourth, the sink's block size in ticks.
  virtual HRESULT GetBlockSize(LONG reserved1, LONG reserved2, LONG reserved3, LONG* ticks) = 0;
};

// ---- Sampling state (host side) -----------------------------------------------------------------

// The request of GetSampledRecord.
inline constexpr DWORD kSampledRecordRequest = 0xC0000000u;

// The sampling faces of a data document (queried from ITrellDataDocument).
struct IHostSamplingInfo : IUnknown {
  // Whether the host samples into the document: *state non-zero while one of its records is being
  // written. The module asks with which 0 and mask -1 (any record, any kind of sampling); other
  // arguments answer E_INVALIDARG.
  virtual HRESULT GetSamplingState(LONG which, LONG mask, LONG* state) = 0;
  // With kSampledRecordRequest: the index of the record being sampled. E_FAIL (with -1) when no
  // record is being sampled; E_INVALIDARG for any other request.
  virtual HRESULT GetSampledRecord(DWORD request, LONG* record) = 0;
};

// ---- Formula service, document factory
// ------------------------------------------------------------

// The host's formula calculation class: calculation enumerators of formula texts over a data
// document. The enumerator's SetSettingsText parses the text; SetSources with n > 0 sources binds
// the text's channel references (chN, rchN, vchN in order of first appearance, each once) to the
// sources in order; with none it reads its document (a text that names no channel computes any
// tick asked, at the interval given).
struct IHostFormulaService : IUnknown {
  virtual HRESULT CreateCalcEnum(IUnknown* dataDocument, ICalcEnum** calcEnum) = 0;
};

struct IDocumentFactory : IUnknown {
  // A new empty data document, reserved 0.
  virtual HRESULT CreateDocument(DWORD reserved, REFIID iid, void** document) = 0;
};

// The GUID whose id-registry index forms the document factory's number.
inline constexpr GUID KivDocumentFactoryGUID = {
    0x3D5A61C2, 0x7E19, 0x4B83, {0x9C, 0x4F, 0x21, 0x6A, 0xD0, 0x58, 0xE3, 0x17}};

// Index of KivDocumentFactoryGUID in the id registry × 65536: the document factory's number.
DWORD GetDocumentFactoryServiceId();

#define CARDYX_WRITER_IID(n)                                                            \
  {                                                                                     \
    0x5E7C3100 + (n), 0x2B4A, 0x4D19, { 0xA3, 0x52, 0x57, 0x52, 0x49, 0x54, 0x00, (n) } \
  }
inline constexpr IID IID_IQorChannelDataSource = CARDYX_WRITER_IID(0x01);
inline constexpr IID IID_ITrellDataSource = CARDYX_WRITER_IID(0x02);
inline constexpr IID IID_ITrellRecordWriter = CARDYX_WRITER_IID(0x03);
inline constexpr IID IID_IRecordWriterSite = CARDYX_WRITER_IID(0x04);
inline constexpr IID IID_ITrellRecordDrawer = CARDYX_WRITER_IID(0x05);
inline constexpr IID IID_IDrawerSource = CARDYX_WRITER_IID(0x06);
inline constexpr IID IID_ITrellRecordData = CARDYX_WRITER_IID(0x07);
inline constexpr IID IID_IChannelList = CARDYX_WRITER_IID(0x08);
inline constexpr IID IID_IOnlineDataSinkBase = CARDYX_WRITER_IID(0x09);
inline constexpr IID IID_IOnlineDataSink = CARDYX_WRITER_IID(0x0A);
inline constexpr IID IID_IHostFormulaService = CARDYX_WRITER_IID(0x0B);
inline constexpr IID IID_IDocumentFactory = CARDYX_WRITER_IID(0x0C);
inline constexpr IID IID_IHostSamplingInfo = CARDYX_WRITER_IID(0x0D);
#undef CARDYX_WRITER_IID
