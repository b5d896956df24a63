// trace_interfaces.h — the host's faces that the trace drawing library draws recordings through:
// the record data source of a data document, the record view it creates (records laid end to end
// on one pixel axis at a ratio of samples per pixel), the view's record data, the selection
// source, the scale-control face of the host's axis control windows, and the drawer interface of
// the trace library's lane drawers.
//
// Plain COM like recording_interfaces.h: slots are in the order below, an out interface pointer
// carries one reference for the caller, every call runs on the user-interface thread.
//
// Positions are signed 64-bit pixel indexes at the view's ratio: position 0 is the first pixel of
// the first record; each later record starts after a gap of kRecordGapPixels. A record of n
// samples covers ceil(n / ratio) positions; its end is one beyond its last data position.
#pragma once
#include <cstdint>

#include "foundation/prefixed_unit.h"
#include "hostclient/graph_scale_interfaces.h"
#include "hostclient/record_writer_interfaces.h"
#include "platform/base/windef.h"
#include "platform/com/bstr.h"

// The GUID whose run-time ids number the host's notification messages (lane scale changed
// + 46, scale request + 47).
inline constexpr GUID KivHostNotificationGUID = {
    0x4C1E8A20, 0x6D3B, 0x4F57, {0x8A, 0x11, 0x5E, 0x72, 0x0C, 0x93, 0xB4, 0x61}};
// The GUID whose run-time ids number the lane-units messages (+ 1 first scale, + 2 second).
inline constexpr GUID TrellLaneUnitsGUID = {
    0x4C1E8A21, 0x6D3B, 0x4F57, {0x8A, 0x11, 0x5E, 0x72, 0x0C, 0x93, 0xB4, 0x62}};

inline constexpr WORD kLaneScaleChangedMessage = 46;
inline constexpr WORD kScaleRequestMessage = 47;

// The gap in positions the host's record views leave before every record but the first.
inline constexpr std::int64_t kRecordGapPixels = 8;

// A place in a record: {offset in positions from the record's start, record index}.
struct RecordOffset {
  std::int64_t offset = 0;
  std::int32_t record = 0;
};
// A sample of a record.
struct RecordSample {
  std::int32_t record = 0;
  std::int64_t sample = 0;
};

// Change flags of a record view (set by new data, polled and acknowledged by the pane).
inline constexpr DWORD kViewChangedNewData = 0x00000001;
inline constexpr DWORD kViewChangedRecords = 0x00000002;

struct IHostTraceRecordData;

// The record view a data source creates for one drawing.
struct IHostRecordView : IUnknown {
  // 3, 4: the ratio of samples per pixel (numerator, denominator > 0).
  virtual HRESULT SetRatio(const Qor::Rational* ratio, DWORD flags) = 0;
  virtual HRESULT GetRatio(Qor::Rational* ratio) = 0;
  // 5: the position just after the last data (0 without records).
  virtual HRESULT GetEnd(std::int64_t* end) = 0;
  // 6: position -> {record, offset} and the record's end; a position in the gap between two
  // records takes the nearer edge (the earlier record's end on a tie, else the later record's
  // start). S_FALSE before the first position or beyond the data, the outputs then untouched.
  virtual HRESULT PositionToRecord(std::int64_t position, RecordOffset* at,
                                   std::int64_t* recordEnd) = 0;
  // 7: {record, offset} -> position; E_INVALIDARG for a record that does not exist.
  virtual HRESULT RecordToPosition(RecordOffset at, std::int64_t* position) = 0;
  // 8: the start {record + 1, 0} and end of the record after `record`; S_FALSE when none.
  virtual HRESULT NextRecord(std::int32_t record, RecordOffset* start, std::int64_t* end) = 0;
  // 9: record and sample -> position, unrounded.
  virtual HRESULT SampleToPosition(std::int32_t record, std::int64_t sample, double* position) = 0;
  // 10: seconds per position in a record: its sample interval × the ratio.
  virtual HRESULT GetTimePerPosition(std::int32_t record, double* seconds) = 0;
  // 11: position -> {record, sample} (a gap's position the sample at the nearer edge); S_FALSE
  // beyond the data or without records.
  virtual HRESULT PositionToSample(std::int64_t position, RecordSample* at) = 0;
  // 12: a comment at a sample of a record -> position.
  virtual HRESULT CommentPosition(std::int32_t record, std::int64_t sample,
                                  std::int64_t* position) = 0;
  // 13, 14: change flags since the last acknowledgement (kViewChanged…), and their
  // acknowledgement (the flags given are cleared).
  virtual HRESULT PollChanges(DWORD* flags) = 0;
  virtual HRESULT AcknowledgeChanges(DWORD flags) = 0;
  // 15: the record data of the view's document.
  virtual HRESULT GetRecordData(IHostTraceRecordData** data) = 0;
  // 16: points the view at another data source (flags 0x8000).
  virtual HRESULT Retarget(DWORD flags, IUnknown* source) = 0;
  // 17-22: the online sink calls, forwarded by the pane before it acts on them.
  virtual HRESULT OnSamplingStart(LONG value) = 0;
  virtual HRESULT OnRecordStart(std::int32_t record, double tickPeriod, SHORT newRecord) = 0;
  // flags 0: the new end position of the data into *end.
  virtual HRESULT OnNewData(DWORD flags, std::int32_t record, std::int64_t* end) = 0;
  virtual HRESULT OnRecordEnd(std::int32_t record, LONG ticks) = 0;
  virtual HRESULT OnSamplingStop(SHORT flag) = 0;
  virtual HRESULT OnDataDiscarded(std::int32_t record) = 0;
};

// The record a lane asks for when it shows none: the units whatever the record.
inline constexpr std::int32_t kAnyRecordUnits = 0x7FFFFFFE;

// What a view tells of its document's channels.
struct IHostTraceRecordData : IUnknown {
  // 3: a channel's title; E_INVALIDARG for a channel that does not exist.
  virtual HRESULT GetChannelTitle(LONG channel, BSTR* title) = 0;
  // 4: the unit conversion of a channel (kind word with 0x2000) in a record: value =
  // (raw + offset) × scale. E_INVALIDARG for a record or channel that does not exist.
  virtual HRESULT GetUnitConversion(DWORD kind, std::int32_t record, LONG channel, double* scale,
                                    double* offset) = 0;
  // 5: a channel's units text in a record (the caller frees it; record kAnyRecordUnits: the
  // channel's own units, whatever the record). S_FALSE with an empty text when the channel has no
  // units there; E_INVALIDARG for a record or channel that does not exist.
  virtual HRESULT GetChannelUnits(std::int32_t record, LONG channel, BSTR* units) = 0;
};

// The record data source of a data document (its online source answers it).
struct IHostRecordDataSource : IUnknown {
  // 3: adds an online sink (flags 0x80000000), held until unregistered; S_FALSE when present.
  virtual HRESULT RegisterSink(DWORD flags, IOnlineDataSink* sink) = 0;
  // 4: removes it (start: the position the sink was showing, or null); S_FALSE when absent.
  virtual HRESULT UnregisterSink(DWORD flags, IOnlineDataSink* sink,
                                 const std::int64_t* start) = 0;
  // 5: a new record view of the document.
  virtual HRESULT CreateRecordView(DWORD flags, IHostRecordView** view) = 0;
  // 6: the index of the record being sampled, -1 when none.
  virtual HRESULT GetSamplingRecord(std::int32_t* record) = 0;
};

// The current selection of a document view.
struct IHostSelectionSource : IUnknown {
  // 3: the start of the selection; E_FAIL (negative) without one.
  virtual HRESULT GetSelectionStart(RecordSample* at) = 0;
};

// The face of a host axis control window that is also its axis object (IGraphScale).
struct IHostScaleControl : IUnknown {
  // 3, 4: shown or hidden; whether hidden.
  virtual HRESULT Show(BOOL show) = 0;
  virtual HRESULT IsHidden(BOOL* hidden) = 0;
  // 5, 6: enable (0xFFFF) or disable (0); whether enabled.
  virtual HRESULT Enable(SHORT enable) = 0;
  virtual HRESULT IsEnabled(BOOL* enabled) = 0;
  // 7: the current value (the displayed range's span) and conversion {factor, offset}.
  virtual HRESULT GetValue(double* value, GraphScaleTransform* conversion) = 0;
  // 8: the drag-scale notification of a new range: the range is set and the observer hears
  // ScalingChanged. E_INVALIDARG for an empty range.
  virtual HRESULT NotifyRange(const GraphScaleRange* range) = 0;
  // 9: the control's answer to a scale request of its axis (S_OK: the range was reset to the
  // home range, S_FALSE without one).
  virtual HRESULT AnswerScaleRequest() = 0;
  // 10: a new windowless axis object with this control's range, units and label.
  virtual HRESULT CreateCopy(IGraphScale** copy) = 0;
  // 11: the width in pixels the labels need (96 dpi).
  virtual HRESULT GetLabelWidth(LONG* width) = 0;
  // 12: re-reads its scale (drops what it cached of the range).
  virtual HRESULT Reread() = 0;
  // 13: the window of the control (null before created).
  virtual HWND GetWindow() = 0;
  // 14: the rectangle it was placed in.
  virtual HRESULT GetPlacement(RECT* rect) = 0;
};

struct IDrawerDataPane;

// What a lane drawer tells of its units.
struct DrawerUnitsAnswer {
  BSTR units = nullptr;                  // the caller frees it
  GraphScaleTransform conversion{1, 0};  // full query only
  GraphScaleRange limits{};              // full query only: {high, low}
  SHORT changed = 0;                     // -1 when the drawer found its channel's units there
};

// The interface of the trace library's lane drawers (reference counted). Operations a drawer
// does not need answer E_NOTIMPL or do nothing.
struct ITrellRecordDrawerFace : IUnknown {
  virtual HRESULT SetPixelMap(IUnknown* map) = 0;                                  // 3
  virtual HRESULT SetLaneRect(LONG laneFlags, const RECT* rect) = 0;               // 4
  virtual LONG GetKind() = 0;                                                      // 5
  virtual HRESULT GetLayer(LONG* key, LONG* leftMargin, LONG* rightMargin) = 0;    // 6
  virtual std::uint64_t GetChannelRef() = 0;                                       // 7
  // 8: the value of the drawer's channel at a position of the lane (request: a scale number).
  virtual HRESULT QueryValue(LONG request, std::int64_t position, double* value) = 0;
  // 9: the channel's limits over records [first, last] (request 0x10000) and whether its unit
  // conversion is the identity.
  virtual HRESULT QueryDataRange(LONG request, std::int32_t first, std::int32_t last,
                                 GraphScaleRange* limits, BOOL* identity) = 0;
  // 10: offered a change of a lane scale; S_OK when the drawer takes it.
  virtual HRESULT AcceptTransform(LONG scaleNumber, double value, LONG_PTR argument,
                                  IGraphScale* scale) = 0;
  virtual HRESULT InvalidateCache(DWORD flags) = 0;                                // 11
  virtual HRESULT Draw(HDC dc, std::int64_t from, std::int64_t to, RecordOffset at, LONG x,
                       const RECT* clip, DWORD flags, void* timeAxis, void* data) = 0;  // 12
  virtual HRESULT PrepareBackground(HDC dc) = 0;                                   // 13
  virtual HRESULT Select(LONG triggerOffset, BOOL cleared, LONG extra) = 0;        // 14
  virtual HRESULT QueryPosition(std::int64_t* position) = 0;                       // 15
  virtual HRESULT ClearSelected() = 0;                                             // 16
  virtual HRESULT Reserved17() = 0;
  virtual HRESULT Reserved18() = 0;
  virtual HRESULT RequestData(LONG request) = 0;                                   // 19
  virtual LONG GetScaleNumber() = 0;                                               // 20
  virtual HRESULT DropCache() = 0;                                                 // 21
  virtual std::uint64_t GetEffectiveChannelRef() = 0;                              // 22
  virtual HRESULT SetPaneIndex(LONG reserved, LONG index) = 0;                     // 23
  virtual HRESULT ReadDisplaySettings(IUnknown* service, IUnknown* display) = 0;  // 24
  virtual HRESULT QueryValue2(LONG request, std::int64_t position, double* value) = 0;  // 25
  virtual HRESULT SetDrawingService(IDrawerDataPane* pane) = 0;                    // 26
  virtual HRESULT Reserved27() = 0;
  virtual HRESULT Reserved28() = 0;
  // 29: a copy with the same settings and empty caches (request 0x40000000: for another lane).
  virtual HRESULT Clone(DWORD flags, ITrellRecordDrawerFace** copy) = 0;
  virtual HRESULT SetGridRow(LONG value) = 0;                                      // 30
  // The lane's calls from here on.
  // 31: the units of the drawer's channel in a record: plain asks for units and changed only.
  virtual HRESULT GetUnits(LONG scaleNumber, LONG unitMode, std::int32_t record, BOOL plain,
                           DrawerUnitsAnswer* answer, std::uint64_t* channelRef) = 0;
  // 32: the record view and flags of a new data source.
  virtual HRESULT SetRecordView(IHostRecordView* view, DWORD flags) = 0;
  // 33: update flags, display scheme, online events (kind: 1 sampling start, 2 record start,
  // 4 record end, 5 sampling stop, 6 notification, 7 pass ended).
  virtual HRESULT ApplyUpdate(DWORD flags) = 0;
  virtual HRESULT ApplyScheme(IUnknown* scheme, LONG a, LONG b) = 0;
  virtual HRESULT OnOnlineEvent(LONG kind, std::int32_t record, LONG argument) = 0;
  // 36: new data up to end E, moved by -moved: the position from which the drawer must redraw.
  virtual HRESULT OnNewData(std::int64_t end, std::int64_t negMoved, std::int64_t* redrawFrom) = 0;
};

inline constexpr IID IID_IHostRecordView = {
    0x7A2F4C01, 0x93D1, 0x4E0B, {0xB1, 0x6C, 0x54, 0x52, 0x41, 0x43, 0x45, 0x01}};
inline constexpr IID IID_IHostTraceRecordData = {
    0x7A2F4C02, 0x93D1, 0x4E0B, {0xB1, 0x6C, 0x54, 0x52, 0x41, 0x43, 0x45, 0x02}};
inline constexpr IID IID_IHostRecordDataSource = {
    0x7A2F4C03, 0x93D1, 0x4E0B, {0xB1, 0x6C, 0x54, 0x52, 0x41, 0x43, 0x45, 0x03}};
inline constexpr IID IID_IHostSelectionSource = {
    0x7A2F4C04, 0x93D1, 0x4E0B, {0xB1, 0x6C, 0x54, 0x52, 0x41, 0x43, 0x45, 0x04}};
inline constexpr IID IID_IHostScaleControl = {
    0x7A2F4C05, 0x93D1, 0x4E0B, {0xB1, 0x6C, 0x54, 0x52, 0x41, 0x43, 0x45, 0x05}};
inline constexpr IID IID_ITrellRecordDrawerFace = {
    0x7A2F4C06, 0x93D1, 0x4E0B, {0xB1, 0x6C, 0x54, 0x52, 0x41, 0x43, 0x45, 0x06}};
