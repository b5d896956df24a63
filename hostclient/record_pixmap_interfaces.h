// record_pixmap_interfaces.h — the record pixel map: one continuous position axis laid over
// records, each record preceded by a gap; a position turns into {record, offset in the record}
// and back. The table renderer walks table rows through the module's own map (tableview's
// TVF_PixMap); the trace drawers receive the host's maps, which also answer the per-pixel
// questions below and hand out the host's record service.
//
// Plain COM: slots in the order below, results are HRESULTs, an operation a map does not
// implement answers E_NOTIMPL. Every call runs on the user-interface thread.
#pragma once
#include <cstdint>

#include "foundation/prefixed_unit.h"
#include "hostclient/graph_scale_interfaces.h"
#include "platform/base/windef.h"
#include "platform/com/bstr.h"
#include "platform/com/unknown.h"

// A place on the axis: {offset from the record's first data position, record}.
struct PixMapPlace {
  std::int64_t offset = 0;
  std::int32_t record = 0;
};
// A place with a 32-bit offset (LocateNearest's pair).
struct PixMapPlace32 {
  std::int32_t offset = 0;
  std::int32_t record = 0;
};

// SetParameter kinds.
inline constexpr std::int32_t kPixMapFirstGap = 0;
inline constexpr std::int32_t kPixMapLaterGap = 1;
inline constexpr std::int32_t kPixMapThird = 2;
inline constexpr std::int32_t kPixMapGapsShown = 4;   // set to 0 by a drawer that shows gaps
inline constexpr std::int32_t kPixMapGapsHidden = 3;  // set to 0 by a drawer that hides them
inline constexpr std::int32_t kPixMapTickRoom = static_cast<std::int32_t>(0x80000001);
inline constexpr std::int32_t kPixMapGapMarkRoom = static_cast<std::int32_t>(0x80000002);

inline constexpr std::int64_t kPixMapNoPosition = static_cast<std::int64_t>(0x8000000000000000ull);

struct IRecordDataPixMap : IUnknown {
  virtual HRESULT Reset(std::int32_t value) = 0;                                      // 4
  virtual HRESULT MarkDirty() = 0;                                                    // 5
  virtual HRESULT Reserved6() = 0;                                                    // 6
  virtual HRESULT SetParameter(std::int32_t kind, std::int32_t value) = 0;            // 7
  // 8: the value a SetParameter stored (host maps; E_NOTIMPL in the table's map).
  virtual HRESULT GetParameter(std::int32_t kind, std::int32_t* value) = 0;
  virtual HRESULT SetScale(const Qor::Rational* scale) = 0;                           // 9
  virtual HRESULT GetScale(Qor::Rational* scale) = 0;                                 // 10
  virtual HRESULT Reserved11() = 0;                                                   // 11
  virtual HRESULT Reserved12() = 0;                                                   // 12
  virtual HRESULT Rebuild() = 0;                                                      // 13
  virtual HRESULT BeginWalk() = 0;                                                    // 14
  virtual HRESULT Reserved15() = 0;                                                   // 15
  virtual HRESULT EndWalk() = 0;                                                      // 16
  virtual HRESULT GetWalkPosition(std::int32_t ignored, std::int64_t* position) = 0;  // 17
  virtual HRESULT Reserved18() = 0;                                                   // 18
  virtual HRESULT GetExtent(std::int64_t* extent) = 0;                                // 19
  virtual HRESULT GetRecordCount(std::int32_t* count) = 0;                            // 20
  virtual HRESULT Reserved21() = 0;                                                   // 21
  // 22: position -> place and the record's end; S_FALSE outside the record's data.
  virtual HRESULT Locate(std::int64_t position, PixMapPlace* place, std::int64_t* recordEnd) = 0;
  virtual HRESULT Reserved23() = 0;                                                   // 23
  // 24: a record's first position relative to its data (minus its gap) and its end.
  virtual HRESULT GetRecordRange(std::int32_t record, std::int64_t* first, std::int64_t* end) = 0;
  virtual HRESULT LocateNearest(std::int32_t rule, std::int64_t position, std::int64_t* offset,
                                PixMapPlace32* place) = 0;                            // 25
  // 26-31: the per-pixel questions of the trace drawers (host maps).
  // 26: the axis position of the record's first data position.
  virtual HRESULT GetRecordStart(std::int32_t record, std::int64_t* position) = 0;
  // 27: the axis x (unrounded) of a sample of a record.
  virtual HRESULT SampleToX(std::int32_t record, std::int64_t sample, double* x) = 0;
  // 28: seconds per position in a record.
  virtual HRESULT GetSecondsPerPixel(std::int32_t record, double* seconds) = 0;
  // 29: the time of the record's first data position: {seconds since the start of the first
  // record, start time of day in seconds, date offset in seconds for universal time}.
  virtual HRESULT GetRecordTimes(std::int32_t record, double* sinceFirst, double* timeOfDay,
                                 double* dateOffset) = 0;
  // 30: the two size answers of the record-number boxes: their quotient (truncated) is the
  // pixels that one record covers on average.
  virtual HRESULT GetSizeAnswers(std::int64_t* numerator, std::int64_t* denominator) = 0;
  // 31: the record service of the map's data (IHostRecordService), one reference.
  virtual HRESULT GetRecordService(IUnknown** service) = 0;
  virtual HRESULT Reserved32() = 0;                                                   // 32
  virtual HRESULT Reserved33() = 0;                                                   // 33
  virtual HRESULT Reserved34() = 0;                                                   // 34
  // 35: the drawing-data block of the segment of a record that starts at `position`: a pointer
  // owned by the map, valid until the next call, and the segment's first and last sample.
  virtual HRESULT GetSegmentData(std::int32_t record, std::int64_t position, void** block,
                                 std::int64_t* firstSample, std::int64_t* lastSample) = 0;
  virtual HRESULT Reserved36() = 0;                                                   // 36
  virtual HRESULT Reserved37() = 0;                                                   // 37
  virtual HRESULT Reserved38() = 0;                                                   // 38
  virtual HRESULT Reserved39() = 0;                                                   // 39
  virtual HRESULT Reserved40() = 0;                                                   // 40
  virtual HRESULT Reserved41() = 0;                                                   // 41
};

// The drawing-data block the stand-in host hands out for a segment (GetSegmentData).
struct HostSegmentBlock {
  std::int32_t record = 0;
  std::int64_t firstSample = 0;
  std::int64_t lastSample = 0;
  double samplesPerPosition = 1.0;
};

// The record service of a host's recording, as the drawers ask it.
struct IHostRecordService : IUnknown {
  // 3: S_OK when the channel has data in the record, S_FALSE when not.
  virtual HRESULT HasData(std::uint64_t channelRef, std::int32_t record) = 0;
  // 4: the channels flagged at the start of a record: bit c for channel c (channels 0 to 63).
  virtual HRESULT GetRecordStartChannels(std::int32_t record, ULONGLONG* channels) = 0;
  // 5: a channel's raw data range {high, low} over records [first, last]; S_FALSE without data.
  virtual HRESULT GetDataRange(std::uint64_t channelRef, std::int32_t first, std::int32_t last,
                               GraphScaleRange* range) = 0;
  // 6: a channel's raw value at a position of the map's axis (the sample that position shows);
  // S_FALSE (value unchanged) where the position shows no sample of the channel. `flags` are the
  // drawer's request flags (its drawing flags' low byte replaced by the reference's block word).
  virtual HRESULT GetValueAt(std::uint64_t channelRef, DWORD flags, std::int64_t position,
                             double* value) = 0;
  // 7: asks for a channel's data to be at hand for drawing: S_OK when it is, S_FALSE when the
  // host has none of it. `flags` as for GetValueAt.
  virtual HRESULT RequestData(std::uint64_t channelRef, DWORD flags) = 0;
};

// The grid settings of a display object (the host's channel display).
struct IHostGridDisplay : IUnknown {
  virtual HRESULT GetGrid(BOOL* shown, COLORREF* colour, LONG* style) = 0;
  virtual HRESULT GetRecordGapsShown(BOOL* shown) = 0;
};

// A display property value read through the property service (GetPropertyObject(id, channel,
// index)): threshold line (0x800C0084, index 1 or 2), bands (0x800C0085), level (0x800C0086,
// index 1 or 2). An object answers the operation of its own property and E_NOTIMPL otherwise.
struct IHostDisplayProperty : IUnknown {
  virtual HRESULT GetLine(BOOL* shown, COLORREF* colour) = 0;
  // flags: 0x04, 0x10 and 0x08 as the bands are shown.
  virtual HRESULT GetBands(DWORD* flags, COLORREF* band4, COLORREF* middle, COLORREF* band8) = 0;
  // unit and prefix: the caller frees them.
  virtual HRESULT GetLevel(double* level, BSTR* unit, BSTR* prefix) = 0;
};

inline constexpr DWORD kPropertyThresholdLine = 0x800C0084;
inline constexpr DWORD kPropertyThresholdBands = 0x800C0085;
inline constexpr DWORD kPropertyThresholdLevel = 0x800C0086;

// A display scheme: the background and the colour of each channel.
struct IHostDisplayScheme : IUnknown {
  virtual COLORREF GetBackground() = 0;
  virtual COLORREF GetChannelColour(LONG channel) = 0;
};

inline constexpr IID IID_IRecordDataPixMap = {
    0x7A2F4C20, 0x93D1, 0x4E0B, {0xB1, 0x6C, 0x54, 0x52, 0x41, 0x43, 0x45, 0x20}};
inline constexpr IID IID_IHostRecordService = {
    0x7A2F4C21, 0x93D1, 0x4E0B, {0xB1, 0x6C, 0x54, 0x52, 0x41, 0x43, 0x45, 0x21}};
inline constexpr IID IID_IHostGridDisplay = {
    0x7A2F4C22, 0x93D1, 0x4E0B, {0xB1, 0x6C, 0x54, 0x52, 0x41, 0x43, 0x45, 0x22}};
inline constexpr IID IID_IHostDisplayProperty = {
    0x7A2F4C23, 0x93D1, 0x4E0B, {0xB1, 0x6C, 0x54, 0x52, 0x41, 0x43, 0x45, 0x23}};
inline constexpr IID IID_IHostDisplayScheme = {
    0x7A2F4C24, 0x93D1, 0x4E0B, {0xB1, 0x6C, 0x54, 0x52, 0x41, 0x43, 0x45, 0x24}};
