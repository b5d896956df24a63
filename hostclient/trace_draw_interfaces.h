// trace_draw_interfaces.h — what the trace and event drawers ask of the host beyond the record
// pixel map: the record service's point maps and event iterators (IHostRecordPointMaps, a second
// face of the record service), the segment map a record pixel map may offer, the event colour
// objects of the host's numbered services, and the drawing settings of a channel display object.
//
// Plain COM, user-interface thread only; an operation an object does not implement answers
// E_NOTIMPL.
#pragma once
#include <cstdint>

#include "hostclient/graph_scale_interfaces.h"
#include "platform/base/windef.h"
#include "platform/com/unknown.h"

// A per-pixel point map of one channel in one record: column c (0 = the map's start, a pixel
// offset in the record) gives the points of that pixel column; points' x are map columns.
struct IHostPointMap : IUnknown {
  // 3: the record offset (in pixels) of column 0.
  virtual HRESULT GetStart(std::int64_t* start) = 0;
  // 4: moves the start by d pixels; S_FALSE (map unchanged) when the map cannot show the record
  // from there exactly.
  virtual HRESULT Shift(std::int64_t d) = 0;
  // 5: at most maxPoints points (an even number, two per segment) of the columns from `column` on,
  // for at most `columns` columns; *points the number written, *covered the columns they cover.
  // Fewer columns than asked with fewer than maxPoints points: the map has no more points there.
  virtual HRESULT GetPoints(std::int64_t column, LONG columns, LONG maxPoints, POINT* buffer,
                            LONG* points, LONG* covered) = 0;
};

// One event as an event iterator hands it out: the first 16 bytes of the host's event records
// (the tick within the record, its sub-tick fraction, the value); the two position fields are
// the tick and the fraction, and the event's sample position is their sum.
struct HostDrawEvent {
  std::int32_t tick;
  float fraction;
  double value;
};
static_assert(sizeof(HostDrawEvent) == 16);

// An iterator over the events of an event source in one record, read in blocks.
struct IHostEventIterator : IUnknown {
  // 3: the id of the host's numbered service that colours the events, 0 for none.
  virtual HRESULT GetColourId(LONG* id) = 0;
  // 4: places the iterator at the first event at or after the sample `start`.
  virtual HRESULT Seek(std::int64_t start) = 0;
  // 5: the next block: *events points to *count records *stride bytes apart, each starting with
  // a HostDrawEvent, valid until the next call; S_FALSE (count 0) when no event is left.
  virtual HRESULT NextBlock(const BYTE** events, LONG* count, LONG* stride) = 0;
};

// The point maps and event iterators of a record service (a second face of IHostRecordService).
struct IHostRecordPointMaps : IUnknown {
  // 3: a point map of channel `channelRef` in record `block` from pixel offset `start`, limited to
  // positions below maxPosition; y = (value + transform.offset) × transform.scale.
  virtual HRESULT BuildPointMap(std::uint64_t channelRef, DWORD flags, std::int32_t block,
                                std::int64_t start, std::int64_t maxPosition,
                                const GraphScaleTransform* transform, SHORT colourMode,
                                IHostPointMap** map) = 0;
  // 4: an event iterator over the event source `sourceRef` in record `block`, from sample `start`
  // for `length` samples.
  virtual HRESULT OpenEventIterator(std::uint64_t sourceRef, DWORD flags, std::int32_t block,
                                    std::int64_t start, std::int64_t length,
                                    IHostEventIterator** iterator) = 0;
};

// The segments a record pixel map may split records into (data not all at hand).
struct IRecordSegmentMap : IUnknown {
  // 3: the first and last segment of the record; (-1, -1) when the record is whole.
  virtual HRESULT GetSegmentPair(std::int32_t record, std::int32_t* first,
                                 std::int32_t* last) = 0;
  // 4: the part of [from, to) (record offsets in pixels) the segments cover, and its status:
  // 0 or 1 plain data, 2 data standing in for what is not at hand, 3 marked data. S_FALSE when
  // nothing of the range is covered.
  virtual HRESULT GetCoverage(std::int32_t record, std::int64_t from, std::int64_t to,
                              std::int64_t* first, std::int64_t* end, LONG* status) = 0;
  // 5: the samples of a record the segments hold, [first, end); end 0x7FFFFFFF when the record
  // goes on in the next segment.
  virtual HRESULT GetSampleRange(std::int32_t record, std::int64_t* first, std::int64_t* end) = 0;
};

// The fill colour of each event (the numbered service named by an event iterator's colour id).
struct IHostEventColours : IUnknown {
  virtual HRESULT GetEventColour(const HostDrawEvent* event, COLORREF* colour) = 0;
};

// The drawing settings of a channel display object.
struct IHostChannelDisplaySettings : IUnknown {
  // The channel the settings are for; -1 for every channel.
  virtual HRESULT GetChannel(LONG* channel) = 0;
  // A numbered property (2: the colour mode).
  virtual HRESULT GetProperty(LONG id, LONG* value) = 0;
  // A colour by its selector (0x80000000: the trace colour).
  virtual HRESULT GetColour(DWORD which, COLORREF* colour) = 0;
  virtual HRESULT GetLineWidth(LONG* width) = 0;
};

inline constexpr LONG kDisplayPropertyColourMode = 2;
inline constexpr DWORD kDisplayColourTrace = 0x80000000u;

inline constexpr IID IID_IHostPointMap = {
    0x7A2F4C30, 0x93D1, 0x4E0B, {0xB1, 0x6C, 0x54, 0x52, 0x41, 0x43, 0x45, 0x30}};
inline constexpr IID IID_IHostEventIterator = {
    0x7A2F4C31, 0x93D1, 0x4E0B, {0xB1, 0x6C, 0x54, 0x52, 0x41, 0x43, 0x45, 0x31}};
inline constexpr IID IID_IHostRecordPointMaps = {
    0x7A2F4C32, 0x93D1, 0x4E0B, {0xB1, 0x6C, 0x54, 0x52, 0x41, 0x43, 0x45, 0x32}};
inline constexpr IID IID_IRecordSegmentMap = {
    0x7A2F4C33, 0x93D1, 0x4E0B, {0xB1, 0x6C, 0x54, 0x52, 0x41, 0x43, 0x45, 0x33}};
inline constexpr IID IID_IHostEventColours = {
    0x7A2F4C34, 0x93D1, 0x4E0B, {0xB1, 0x6C, 0x54, 0x52, 0x41, 0x43, 0x45, 0x34}};
inline constexpr IID IID_IHostChannelDisplaySettings = {
    0x7A2F4C35, 0x93D1, 0x4E0B, {0xB1, 0x6C, 0x54, 0x52, 0x41, 0x43, 0x45, 0x35}};
