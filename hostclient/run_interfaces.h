// run_interfaces.h — what the analysis run asks of the host's data document beside the
// recording: the end of the data, editing the selection, event sources by name, and the data of
// the host events that make an analysis stale.
//
// The data document answers IHostDataEnd and IHostEventSources (QueryInterface on
// ITrellDataDocument); its selection component answers IHostSelectionEdit. Plain COM, called on
// the host's user-interface thread; an interface the host does not offer is simply not used.
#pragma once
#include "hostclient/recording_interfaces.h"

// A channel reference as host events name it: {channel index, reference kind}. Kind 4 names an
// event source (a channel addressed through a property entry).
struct HostChannelRef {
  LONG channel = static_cast<LONG>(0x80000000u);
  BYTE kind = 0;
};

// The data of host data event 51 (the event sources of calculations changed): a change code
// (negative: sources went away) and the channel references concerned. Passed by pointer as the
// event's data word; valid for the call.
struct HostSourcesChange {
  LONG changeCode = 0;
  ULONG count = 0;
  const HostChannelRef* refs = nullptr;
};

// The selection kind handed with a time range: {flags, two reserved words}.
struct HostSelectionKind {
  DWORD flags = 0;
  DWORD reserved1 = 0;
  DWORD reserved2 = 0;
};

// The end of the recorded data.
struct IHostDataEnd : IUnknown {
  // The position after the last sample of `channel` (0x80000000: of any channel): the end of
  // the last record. S_FALSE with {0x7FFFFFFF, 0x7FFFFFFF} when there is no record.
  virtual HRESULT GetDataEnd(LONG channel, HostPosition* end) = 0;
};

// Making a selection (the selection component).
struct IHostSelectionEdit : IUnknown {
  // Prepares the selection for a new range: no range, no channel.
  virtual HRESULT ResetSelection() = 0;
  virtual HRESULT SetTimeRange(HostPosition start, HostPosition end,
                               const HostSelectionKind* kind) = 0;
  // Adds a channel to the selection with the value range from `top` to `bottom`.
  virtual HRESULT SelectChannel(LONG channel, double top, double bottom) = 0;
};

// Event sources by the name a formula gives them.
struct IHostEventSources : IUnknown {
  // S_OK with the source's channel reference; S_FALSE with the unset reference when no source
  // has the name.
  virtual HRESULT ResolveEventSource(LPCWSTR name, HostChannelRef* ref) = 0;
  // Whether a formula text is an event source over this data: S_OK when it reads as a formula
  // giving events over channels the data has, with every argument in its domain; S_FALSE with
  // why not in `reason` (one line, in the caller's language: "it names channel 9, which …").
  virtual HRESULT CheckEventSource(LPCWSTR text, BSTR* reason) = 0;
};

inline constexpr IID IID_IHostDataEnd = {
    0x5E7C3040, 0x2B4A, 0x4D19, {0xA3, 0x52, 0x52, 0x55, 0x4E, 0x00, 0x00, 0x01}};
inline constexpr IID IID_IHostSelectionEdit = {
    0x5E7C3041, 0x2B4A, 0x4D19, {0xA3, 0x52, 0x52, 0x55, 0x4E, 0x00, 0x00, 0x02}};
inline constexpr IID IID_IHostEventSources = {
    0x5E7C3042, 0x2B4A, 0x4D19, {0xA3, 0x52, 0x52, 0x55, 0x4E, 0x00, 0x00, 0x03}};

// The host's event families whose run-time ids the document's event table names beside the data
// events (KivDataEventGUID): the data calculations' events and the display region's events.
inline constexpr GUID KivDataCalcEventGUID = {
    0x6B2F91A4, 0x0C3E, 0x4D57, {0x9A, 0x18, 0x2E, 0x71, 0xB5, 0x4C, 0x83, 0x0D}};
inline constexpr GUID KivRegionEventGUID = {
    0x1D84E3C7, 0x5A29, 0x4F60, {0xB3, 0x4E, 0x97, 0x0C, 0x21, 0xAF, 0x6D, 0x58}};

// The recording's display (queried from the data document).
struct IHostDisplayRefresh : IUnknown {
  // Re-reads what the display shows (calculations, marks) and draws it again.
  virtual HRESULT RefreshDisplay() = 0;
  // Draws the display again.
  virtual HRESULT Redraw() = 0;
};
inline constexpr IID IID_IHostDisplayRefresh = {
    0x5E7C3043, 0x2B4A, 0x4D19, {0xA3, 0x52, 0x52, 0x55, 0x4E, 0x00, 0x00, 0x04}};

// The data of host data event 34 (a channel's units were set on the host's side, by the user or
// by a units change the host made): the channel, the block concerned (kUnitsAnyBlock: every
// block) and a reserved word. Passed by pointer as the event's data word; valid for the call.
struct HostChannelUnitsChange {
  LONG channel = 0;
  LONG block = 0;
  LONG reserved = 0;
};

// An event the user selected in the host's trace view: the object passed by pointer (no added
// reference) as the data word of host data event 44.
struct IHostSelectedEvent : IUnknown {
  // The event's calculation type id.
  virtual HRESULT GetEventTypeId(LONG* typeId) = 0;
  // The event's data (one reference), which answers IHostEventPlace.
  virtual HRESULT GetEventData(IUnknown** data) = 0;
};
// Where an event lies: its first sample's offset in its block.
struct IHostEventPlace : IUnknown {
  virtual HRESULT GetEventPosition(HostPosition* position) = 0;
};

// A trace view that can be scrolled to a position (queried from the host's view of view type 2
// of the host comment GUID, the Trell View).
struct IHostTraceScroll : IUnknown {
  // Scrolls the view so that `position` is in sight, with the selection kind.
  virtual HRESULT ScrollToPosition(HostPosition position, const HostSelectionKind* kind) = 0;
};

inline constexpr IID IID_IHostSelectedEvent = {
    0x5E7C3044, 0x2B4A, 0x4D19, {0xA3, 0x52, 0x52, 0x55, 0x4E, 0x00, 0x00, 0x05}};
inline constexpr IID IID_IHostEventPlace = {
    0x5E7C3045, 0x2B4A, 0x4D19, {0xA3, 0x52, 0x52, 0x55, 0x4E, 0x00, 0x00, 0x06}};
inline constexpr IID IID_IHostTraceScroll = {
    0x5E7C3046, 0x2B4A, 0x4D19, {0xA3, 0x52, 0x52, 0x55, 0x4E, 0x00, 0x00, 0x07}};
