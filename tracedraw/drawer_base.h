// drawer_base.h — the drawers that paint the layers of a lane: DrawerBase (what every drawer
// shares: reference count, lane rectangle, kind, channel references, current record, selection,
// the record pixel map with its record service and the data pane's drawing service), and the
// graticule: GraticuleDrawer (background, grid rows and verticals, threshold bands and lines,
// out-of-range and pre-trigger shading, record-boundary marks), its metafile form and the
// pre-trigger hatch.
//
// Drawers draw in the data pane's client x and in y relative to the lane's top. Nothing thrown
// leaves a drawer: a failing host query leaves the previous values.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "hostclient/record_pixmap_interfaces.h"
#include "hostclient/trace_interfaces.h"
#include "platform/com/com_object.h"
#include "tracedraw/drawer_data_pane.h"

namespace TrellDraw {

inline constexpr LONG kDrawerKindGraticule = 1;
inline constexpr LONG kDrawerKindTrace = 513;
inline constexpr LONG kDrawerKindEvents = 1026;

// Record flags of a draw pass.
inline constexpr DWORD kPassBuffered = 0x04000000;
inline constexpr DWORD kPassNoGapMark = 0x00040000;
inline constexpr DWORD kPassFillWhite = 0x00080000;

// Shared colours.
inline constexpr COLORREF kOutOfRangeColour = RGB(245, 242, 230);
inline constexpr COLORREF kCurrentRecordColour = RGB(235, 235, 220);
inline constexpr COLORREF kPreTriggerColour = RGB(255, 239, 210);
inline constexpr COLORREF kRecordGapColour = RGB(0, 0, 128);
// The pattern raster operation: the brush where the source is black, the destination where white.
inline constexpr DWORD kRopBrushThroughBlack = 0xB8074A;

struct TickLayout;

class DrawerBase : public ITrellRecordDrawerFace {
 public:
  DrawerBase(LONG kind, std::uint64_t channelRef);
  virtual ~DrawerBase();
  DrawerBase(const DrawerBase& other);
  DrawerBase& operator=(const DrawerBase&) = delete;

  HRESULT QueryInterface(REFIID iid, void** out) override;
  ULONG AddRef() override;
  ULONG Release() override;
  HRESULT SetPixelMap(IUnknown* map) override;
  HRESULT SetLaneRect(LONG laneFlags, const RECT* rect) override;
  LONG GetKind() override { return kind_; }
  HRESULT GetLayer(LONG* key, LONG* leftMargin, LONG* rightMargin) override;
  std::uint64_t GetChannelRef() override { return channelRef_; }
  HRESULT QueryValue(LONG, std::int64_t, double*) override { return E_NOTIMPL; }
  HRESULT QueryDataRange(LONG request, std::int32_t first, std::int32_t last,
                         GraphScaleRange* limits, BOOL* identity) override;
  HRESULT AcceptTransform(LONG, double, LONG_PTR, IGraphScale*) override { return S_FALSE; }
  HRESULT InvalidateCache(DWORD) override { return S_OK; }
  HRESULT Draw(HDC, std::int64_t, std::int64_t, RecordOffset, LONG, const RECT*, DWORD, void*,
               void*) override {
    return E_NOTIMPL;
  }
  HRESULT PrepareBackground(HDC) override { return E_NOTIMPL; }
  HRESULT Select(LONG triggerOffset, BOOL cleared, LONG extra) override;
  HRESULT QueryPosition(std::int64_t*) override { return E_NOTIMPL; }
  HRESULT ClearSelected() override;
  HRESULT Reserved17() override { return S_OK; }
  HRESULT Reserved18() override { return S_OK; }
  HRESULT RequestData(LONG) override { return E_NOTIMPL; }
  LONG GetScaleNumber() override { return 0; }
  HRESULT DropCache() override { return S_OK; }
  std::uint64_t GetEffectiveChannelRef() override;
  HRESULT SetPaneIndex(LONG, LONG index) override;
  HRESULT ReadDisplaySettings(IUnknown*, IUnknown*) override { return S_OK; }
  HRESULT QueryValue2(LONG request, std::int64_t position, double* value) override {
    return QueryValue(request, position, value);
  }
  HRESULT SetDrawingService(IDrawerDataPane* pane) override;
  HRESULT Reserved27() override { return E_NOTIMPL; }
  HRESULT Reserved28() override { return E_NOTIMPL; }
  HRESULT Clone(DWORD, ITrellRecordDrawerFace**) override { return E_NOTIMPL; }
  HRESULT SetGridRow(LONG value) override;
  HRESULT GetUnits(LONG, LONG, std::int32_t, BOOL, DrawerUnitsAnswer*, std::uint64_t*) override {
    return E_NOTIMPL;
  }
  // The record view's pixel map (when it has one) becomes the drawer's.
  HRESULT SetRecordView(IHostRecordView* view, DWORD flags) override;
  HRESULT ApplyUpdate(DWORD) override { return S_OK; }
  HRESULT ApplyScheme(IUnknown*, LONG, LONG) override { return S_OK; }
  HRESULT OnOnlineEvent(LONG kind, std::int32_t record, LONG argument) override;
  HRESULT OnNewData(std::int64_t, std::int64_t, std::int64_t*) override { return E_NOTIMPL; }

  const RECT& LaneRect() const { return rect_; }
  int LaneHeight() const { return rect_.bottom - rect_.top; }
  LONG PaneIndex() const { return paneIndex_; }
  IRecordDataPixMap* PixelMap() const { return map_.Get(); }
  IHostRecordService* RecordService() const { return service_.Get(); }
  IDrawerDataPane* DrawingService() const { return pane_; }
  std::int32_t CurrentRecord() const { return currentRecord_; }
  void SetCurrentRecord(std::int32_t record) { currentRecord_ = record; }
  bool Selected() const { return selected_; }
  LONG TriggerOffset() const { return triggerOffset_; }
  LONG GridRowSetting() const { return gridRow_; }
  std::uint32_t drawingFlags = 0x2000;

 protected:
  // Called when the pixel map, the drawing service or the lane rectangle changed.
  virtual void Setup() {}
  double DeviceScaleX() const;
  double DeviceScaleY() const;

  LONG kind_;
  RECT rect_{0, 0, 0, 0};
  LONG laneFlags_ = 0;
  LONG paneIndex_ = -2;
  std::uint64_t channelRef_;
  std::uint64_t altChannelRef_;
  std::int32_t currentRecord_ = -1;
  LONG gridRow_ = 0;
  LONG triggerOffset_ = 0;
  bool selectionCleared_ = false;
  bool selected_ = false;
  ComPtr<IRecordDataPixMap> map_;
  ComPtr<IHostRecordService> service_;
  IDrawerDataPane* pane_ = nullptr;

 private:
  volatile LONG refs_ = 0;
};

// The diagonal hatch of the pre-trigger part of the current record.
class DrawPreTriggerBackgroundBase {
 public:
  virtual ~DrawPreTriggerBackgroundBase() = default;
  virtual void Prepare(int laneHeight) = 0;
  virtual void Draw(HDC dc, int phase, int left, int right) = 0;
};

class DrawPreTriggerBackground final : public DrawPreTriggerBackgroundBase {
 public:
  DrawPreTriggerBackground() = default;
  ~DrawPreTriggerBackground() override;
  DrawPreTriggerBackground(const DrawPreTriggerBackground&) = delete;
  DrawPreTriggerBackground& operator=(const DrawPreTriggerBackground&) = delete;
  void Prepare(int laneHeight) override;
  void Draw(HDC dc, int phase, int left, int right) override;
  int TileWidth() const { return tileWidth_; }
  HBITMAP Hatch() const { return hatch_; }

 private:
  int height_ = 0;
  int tileWidth_ = 0;
  HBITMAP hatch_ = nullptr;
};

// Threshold display settings of a channel.
struct ThresholdSettings {
  double level[2] = {0, 0};
  std::u16string unit[2];
  std::u16string prefix[2];
  COLORREF line[2] = {RGB(137, 137, 137), RGB(137, 137, 137)};
  COLORREF band4 = RGB(254, 194, 194);
  COLORREF middle = RGB(177, 254, 197);
  COLORREF band8 = RGB(254, 194, 194);
  std::uint32_t flags = 0;  // 0x04, 0x08, 0x10 bands; 0x20, 0x40 lines
  int row[2] = {0, 0};      // pixel rows of line 1 and line 2 as last drawn
};
inline constexpr std::uint32_t kBand4 = 0x04;
inline constexpr std::uint32_t kBand8 = 0x08;
inline constexpr std::uint32_t kBandMiddle = 0x10;
inline constexpr std::uint32_t kLine1 = 0x20;
inline constexpr std::uint32_t kLine2 = 0x40;

// Row flags of the graticule.
inline constexpr std::uint32_t kRowsRebuilding = 0xC0000000;
inline constexpr std::uint32_t kRowsNoVerticals = 0x40000000;
inline constexpr std::uint32_t kRowsNoBackground = 0x20000000;
inline constexpr std::uint32_t kRowsSkipHasData = 0x800000;

struct GridRow {
  std::int32_t y = -1;
  std::int32_t kind = 1;  // 2 major, otherwise minor
};

class GraticuleDrawer : public DrawerBase {
 public:
  GraticuleDrawer(std::uint64_t channelRef, LONG scaleNumber, COLORREF gridColour);
  GraticuleDrawer(const GraticuleDrawer& other);
  ~GraticuleDrawer() override;

  HRESULT SetPixelMap(IUnknown* map) override;
  HRESULT SetLaneRect(LONG laneFlags, const RECT* rect) override;
  HRESULT GetLayer(LONG* key, LONG* leftMargin, LONG* rightMargin) override;
  HRESULT InvalidateCache(DWORD flags) override;
  HRESULT AcceptTransform(LONG scaleNumber, double value, LONG_PTR argument,
                          IGraphScale* scale) override;
  HRESULT Draw(HDC dc, std::int64_t from, std::int64_t to, RecordOffset at, LONG x,
               const RECT* clip, DWORD flags, void* timeAxis, void* data) override;
  HRESULT PrepareBackground(HDC dc) override;
  HRESULT ClearSelected() override;
  HRESULT ReadDisplaySettings(IUnknown* display, IUnknown* channelDisplay) override;
  HRESULT SetDrawingService(IDrawerDataPane* pane) override;
  HRESULT Clone(DWORD flags, ITrellRecordDrawerFace** copy) override;
  LONG GetScaleNumber() override { return scaleNumber_; }

  const ThresholdSettings& Thresholds() const { return thresholds_; }
  ThresholdSettings& Thresholds() { return thresholds_; }
  const std::vector<GridRow>& Rows() const { return rows_; }
  void SetRows(std::vector<GridRow> rows);
  void SetOutOfRangeRows(int upper, bool upperShown, int lower, bool lowerShown);
  void SetPixelTransform(double factor, double offset) {
    pixelFactor_ = factor;
    pixelOffset_ = offset;
  }
  void EnablePreTrigger();
  DrawPreTriggerBackground* PreTrigger() const { return preTrigger_.get(); }
  std::uint32_t rowFlags = 0;
  LONG gridStyle = 0;
  bool gridShown = true;
  bool gapsShown = true;
  COLORREF gridColour;
  int RecordGapWidth() const { return gapWidth_; }
  // The pixel row of a threshold level (with its prefix) by the pixel transform.
  int LevelRow(int line) const;

 protected:
  void Setup() override;
  // The two class operations: rows (of kind major or minor) and vertical lines.
  virtual void DrawRows(HDC dc, int left, int right, bool major);
  virtual void DrawVerticals(HDC dc, int firstX, int lastX, int xOrigin, double start,
                             double spacing, COLORREF colour, bool major, bool* drawn);
  virtual bool IsMetafile() const { return false; }
  void RebuildRows(IGraphScale* scale);
  void RefillColumns();
  void MakeColumns();
  void FreeColumns();
  void DrawThresholds(HDC dc, int left, int right);
  void DrawGrid(HDC dc, const TickLayout& grid, int o, int l, int c, int right, bool noData);
  void DrawRecordMarks(HDC dc, std::int32_t record, int x0, std::int64_t o, std::int64_t span,
                       DWORD flags);

  LONG scaleNumber_;
  HBITMAP minorColumn_ = nullptr;
  HBITMAP majorColumn_ = nullptr;
  HBITMAP solidColumn_ = nullptr;
  HBITMAP solidColumn2_ = nullptr;
  HDC columnDc_ = nullptr;
  int columnHeight_ = 0;
  // The black rows of the minor [0] and major [1] row columns, as last filled.
  std::vector<int> columnRows_[2];
  // The brush colour of the grid pass being drawn (minor or major).
  COLORREF passColour_ = 0;
  // Whether the column copies onto `dc` can be drawn as one-pixel lines instead: device units
  // (MM_TEXT), where a line of the pass colour sets exactly the pixels the copy would.
  static bool LinesMatchColumnCopies(HDC dc);
  // One PolyPolyline of two-point segments in `colour` (solid cosmetic pen, R2_COPYPEN).
  static void DrawSegments(HDC dc, const std::vector<POINT>& points, COLORREF colour);
  double verticalScale_ = 1.0, verticalOffset_ = 0.0;
  double pixelFactor_ = 1.0, pixelOffset_ = 0.0;
  std::unique_ptr<DrawPreTriggerBackground> preTrigger_;
  int gapWidth_ = 0;
  ThresholdSettings thresholds_;
  std::int32_t lastDrawn_ = -1;
  std::vector<GridRow> rows_;
  int upperRow_ = 0, lowerRow_ = 0;
  bool upperShown_ = false, lowerShown_ = false;
};

// The graticule of metafile and print copies: rows and verticals as dotted geometric pens.
class MetafileGraticuleDrawer final : public GraticuleDrawer {
 public:
  explicit MetafileGraticuleDrawer(const GraticuleDrawer& other) : GraticuleDrawer(other) {}

 protected:
  void DrawRows(HDC dc, int left, int right, bool major) override;
  void DrawVerticals(HDC dc, int firstX, int lastX, int xOrigin, double start, double spacing,
                     COLORREF colour, bool major, bool* drawn) override;
  bool IsMetafile() const override { return true; }
};

}  // namespace TrellDraw
