// trace_drawers.h — the drawers of a lane's data: PolyLineTraceDrawer (one channel's trace as
// vertical per-pixel segments from the record service's point map, drawn with PolyPolyline in
// batches of 128 segments) and EventDrawer (for each event of an event source in the drawn range a
// grey vertical line over the lane and a small circle at its top, sized for the device).
//
// Both keep their cache (point map, event iterator) only from a draw whose flags word is negative
// to the next draw; a new pixel map, a transform, an invalidation or clearing the selection drops
// it. Nothing thrown leaves a drawer; a failing host query leaves the previous values.
#pragma once
#include <cstdint>
#include <optional>

#include "hostclient/trace_draw_interfaces.h"
#include "tracedraw/drawer_base.h"

namespace TrellDraw {

// Flags of a draw: drop the cache first; a negative flags word keeps it for the next draw.
inline constexpr DWORD kDrawDropCache = 0x08000000;
// The bits a trace drawer's data request adds to its request flags.
inline constexpr DWORD kDataRequestFlags = 0x82000100;

// The colour of channel `channel` in the module's channel colour table (the table, permutation,
// count and offset the channel palette chose; the basic table when none was chosen yet).
COLORREF ChannelTableColour(LONG channel);

class PolyLineTraceDrawer : public DrawerBase {
 public:
  // colour: none takes the channel colour table's entry of the channel.
  PolyLineTraceDrawer(std::uint64_t channelRef, LONG scaleNumber,
                      std::optional<COLORREF> colour = std::nullopt,
                      std::uint64_t altChannelRef = (0xC0000000ull << 32) | 0x80000000u);
  PolyLineTraceDrawer(const PolyLineTraceDrawer& other);
  ~PolyLineTraceDrawer() override;

  HRESULT SetPixelMap(IUnknown* map) override;
  HRESULT GetLayer(LONG* key, LONG* leftMargin, LONG* rightMargin) override;
  // The channel's value at a lane position, from the record service (request: the drawer's own
  // scale number, else S_FALSE).
  HRESULT QueryValue(LONG request, std::int64_t position, double* value) override;
  HRESULT QueryDataRange(LONG request, std::int32_t first, std::int32_t last,
                         GraphScaleRange* limits, BOOL* identity) override;
  // Asks the record service for the channel's data, with kDataRequestFlags added to the request
  // flags (request: the drawer's own scale number, else S_FALSE).
  HRESULT RequestData(LONG request) override;
  HRESULT AcceptTransform(LONG scaleNumber, double value, LONG_PTR argument,
                          IGraphScale* scale) override;
  HRESULT InvalidateCache(DWORD flags) override;
  HRESULT Draw(HDC dc, std::int64_t from, std::int64_t to, RecordOffset at, LONG x,
               const RECT* clip, DWORD flags, void* timeAxis, void* data) override;
  HRESULT QueryPosition(std::int64_t* position) override;
  HRESULT ClearSelected() override;
  LONG GetScaleNumber() override { return scaleNumber_; }
  HRESULT DropCache() override;
  HRESULT ReadDisplaySettings(IUnknown* display, IUnknown* channelDisplay) override;
  HRESULT Clone(DWORD flags, ITrellRecordDrawerFace** copy) override;
  // The units of the drawer's channel in `record` from the record data of the view the pixel map
  // belongs to (kAnyRecordUnits: the channel's own units), for its own scale number only (else
  // S_FALSE). `changed` is -1 when the channel has a units text there; the conversion stays the
  // identity and the limits empty (the host's values are drawn as they are); `channelRef` gets
  // the drawer's channel reference.
  HRESULT GetUnits(LONG scaleNumber, LONG unitMode, std::int32_t record, BOOL plain,
                   DrawerUnitsAnswer* answer, std::uint64_t* channelRef) override;

  COLORREF Colour() const { return colour_; }
  SHORT ColourMode() const { return colourMode_; }
  LONG PenWidth() const { return penWidth_; }
  const GraphScaleTransform& Transform() const { return transform_; }
  // The x up to which the last draw got.
  std::int32_t DrawnWidth() const { return drawnWidth_; }
  bool HasCachedMap() const { return static_cast<bool>(pointMap_); }

 protected:
  virtual void BeforeDraw(HDC) {}
  virtual void AfterDraw(HDC) {}
  virtual COLORREF ColourHook(COLORREF colour) { return colour; }
  // Draws `w` columns from device x `x` (map column x − column0X); answers the columns drawn.
  int DrawPoints(HDC dc, std::int64_t w, std::int64_t x, std::int64_t column0X, LONG status);
  // Half the side of the square drawn on each sample where samples lie further apart than twice
  // its width (0: none), scaled by the printout's scale or the device's resolution.
  int SampleMarkerHalf(HDC dc) const;

 private:
  bool OwnChannel() const;
  DWORD DataFlags() const;
  bool BuildMap(std::int32_t record, std::int64_t start);

  std::int64_t pixelOffset_ = 0;
  GraphScaleTransform transform_{1.0, 0.0};
  ComPtr<IHostPointMap> pointMap_;
  std::int32_t mapRecord_ = -1;
  ComPtr<IRecordSegmentMap> segmentMap_;
  SHORT colourMode_ = 0;
  COLORREF colour_ = 0;
  LONG scaleNumber_;
  std::int32_t drawnWidth_ = 0;
  LONG penWidth_ = 1;
};

class EventDrawer : public DrawerBase {
 public:
  EventDrawer(std::uint64_t eventSource,
              std::uint64_t altRef = (0xC0000000ull << 32) | 0x80000000u);
  EventDrawer(const EventDrawer& other);
  ~EventDrawer() override;

  HRESULT SetPixelMap(IUnknown* map) override;
  HRESULT GetLayer(LONG* key, LONG* leftMargin, LONG* rightMargin) override;
  HRESULT InvalidateCache(DWORD flags) override;
  HRESULT Draw(HDC dc, std::int64_t from, std::int64_t to, RecordOffset at, LONG x,
               const RECT* clip, DWORD flags, void* timeAxis, void* data) override;
  HRESULT QueryPosition(std::int64_t* position) override;
  HRESULT ClearSelected() override;
  HRESULT DropCache() override;
  HRESULT Clone(DWORD flags, ITrellRecordDrawerFace** copy) override;

  double MarkScale() const { return markScale_; }
  bool HasIterator() const { return static_cast<bool>(iterator_); }
  LONG ColourId() const { return colourId_; }
  // Events drawn by the last draw.
  int MarksDrawn() const { return marksDrawn_; }

 private:
  double markScale_ = -1.0;
  std::int64_t lastMarkX_ = -1;
  ComPtr<IRecordSegmentMap> segmentMap_;
  ComPtr<IHostEventIterator> iterator_;
  std::int32_t iteratorRecord_ = -1;
  std::int32_t endOffset_ = 0x7FFFFFFF;
  std::int64_t startSample_ = 0, endSample_ = 0;
  ComPtr<IHostEventColours> colours_;
  LONG colourId_ = 0;
  int marksDrawn_ = 0;
};

}  // namespace TrellDraw
