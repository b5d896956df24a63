// data_pane.h — TrellDraw::DataPane: the window-less model of a trace display. It shows the data
// of one host record data source as channel lanes above a time-axis child, follows new data while
// the host samples (it is the source's online sink), scrolls by pixels, scroll-bar codes and the
// wheel, and zooms in exact ratios of samples per pixel about an anchor.
//
// Units: a position is a 64-bit pixel index along the whole data at the current ratio. The data
// area is the pane's width less BorderX on each side, W = width − 2 × BorderX. The right edge is
// the position shown at the data area's right end; client x shows position right edge − width +
// BorderX + x.
//
// The pane owns no window: a data window derives from it and supplies the window services
// (timers, invalidation, scrolling, moving, creating the scroll bar and zoom control); without a
// window they do nothing. AddRef and Release of its interfaces answer 1; its owner deletes it.
// Nothing thrown leaves an operation except Load, which throws XQor(QOR_E_NEWERVERSION) for a
// record newer than it reads.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "foundation/bin_stream.h"
#include "foundation/bitset.h"
#include "foundation/prefixed_unit.h"
#include "hostclient/kiv_subject.h"
#include "hostclient/trace_interfaces.h"
#include "platform/com/com_object.h"
#include "platform/win/kernel/sync.h"
#include "tracedraw/child_pane.h"
#include "tracedraw/drawer_data_pane.h"
#include "tracedraw/time_scale.h"
#include "tracedraw/ui_element.h"

namespace TrellDraw {

// Style word bits.
// The room the scroll bar keeps for its thumb beside its arrows, in pixels (the thumb's least
// width).
inline constexpr int kMinimumThumb = 8;
inline constexpr std::uint32_t kStyleIgnoreOnline = 0x00040000;
inline constexpr std::uint32_t kStyleNoZoomControl = 0x00080000;
inline constexpr std::uint32_t kStylePrint = 0x00800000;
inline constexpr std::uint32_t kStyleNoControls = 0x00880000;
inline constexpr std::uint32_t kStyleNoObjectNewData = 0x20000000;
inline constexpr std::uint32_t kStyleNoRangeWhileSampling = 0x40000000;
// Flags word bit: do not start following.
inline constexpr std::uint32_t kFlagsNoFollow = 0x08000000;
inline constexpr std::uint32_t kFullUpdate = 0xFF000000;
inline constexpr int kNoLane = static_cast<int>(0x80000000);

// What the pane tells its interactive objects.
enum class PaneEvent {
  kScrollStart,
  kScrolled,            // a: dx, b: reason
  kScrollRangeChanged,
  kNewData,
  kSamplingStart,       // a: value
  kSamplingStop,        // a: flag
  kUpdate,              // a: 0
  kLaneCount,           // a: count
  kLaneRemoved,         // a: lane
  kLaneRect,            // a: lane
  kRecordView,
  kAttached,
  kScaleChanged,        // a: lane, b: scale number
  kSize,                // answer true to take the size
  kForward,             // a, b: values handed on
  kMouseLeave,
  kPaintStart,
};

// An object that lives over the pane (cursors, markers); reference counted.
class InteractiveObject : public IUnknown {
 public:
  virtual ~InteractiveObject() = default;
  // Returns true when the object takes the event (only asked for kSize).
  virtual bool OnPaneEvent(PaneEvent event, std::int64_t a, std::int64_t b) = 0;
  virtual HRESULT Save(Qor::BinOStream&) const { return S_OK; }
  virtual HRESULT Load(Qor::BinIStream&) { return S_OK; }
  // Mouse messages (kMouse…). Left-button-down and move reach an object only when the first
  // object in key order that does not let that kind through (1 left button, 2 move, 3 paint)
  // is of its group; every other message reaches every object.
  virtual bool LetsThrough(int /*kind*/) const { return true; }
  virtual int Group() const { return 0; }
  virtual void OnMouse(int /*message*/, UINT /*keys*/, POINT /*point*/) {}
  virtual void OnTimer(UINT_PTR /*id*/) {}
  // True when the object handled the notification.
  virtual bool OnNotify(int /*code*/, const void* /*header*/) { return false; }
  // 0: the cursor was not set; 1: set, stop asking; 2: set, ask the next objects too.
  virtual int OnSetCursor(HWND /*window*/, int /*hitCode*/, int /*message*/) { return 0; }
  // Paints over the lanes after them (in key order, under the group rule of kind 3).
  virtual void OnPaint(HDC /*dc*/, const RECT& /*rect*/) {}
};

// The mouse messages the pane hands to its objects.
enum MouseMessage : int {
  kMouseLButtonDown = 1,
  kMouseMove = 2,
  kMouseLButtonUp = 3,
  kMouseRButtonDown = 4,
  kMouseRButtonUp = 5,
  kMouseLButtonDblClk = 6,
};

// The pane's hooks: function objects set by the owner, each called only when set.
struct PaneHooks {
  std::function<void(int, double, std::int32_t, double)> zoomChanged, scrollEnded,
      zoomOrScrollEnded;
  std::function<void(int)> viewChanged;
  std::function<void(bool)> followingChanged;
  std::function<void()> showLatestRequested;
  std::function<void(std::int32_t)> newData;
  std::function<void(std::int32_t, LONG)> recordStart;
  std::function<void(LONG, LONG, double, IHostScaleControl*)> laneScaleChanged;
  std::function<void(LONG, LONG)> scaleRequest;
  std::function<void()> firstData;
  // Paints over the data rectangle after everything else; true: that rectangle is invalidated.
  std::function<bool(HDC, const RECT&)> paintOverlay;
};

// A comment a pane shows the position of: its channel (-1: all channels) and sample.
struct PaneComment {
  LONG channel = -1;
  std::int64_t sample = 0;
};

class DataPane : public IOnlineDataSink, public IDrawerDataPane {
 public:
  DataPane(IHostRecordDataSource* source, std::int32_t creationFlags);
  virtual ~DataPane();
  DataPane(const DataPane&) = delete;
  DataPane& operator=(const DataPane&) = delete;

  // ---- IUnknown (AddRef and Release answer 1)
  HRESULT QueryInterface(REFIID iid, void** out) override;
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }

  // ---- IOnlineDataSink: each forwards to the record view first; style kStyleIgnoreOnline stops
  // there.
  HRESULT GetSinkInfo(ULONGLONG* channels, SHORT* flags) override;
  HRESULT OnStartSampling(IUnknown* source) override;
  HRESULT OnRecordStart(LONG record, LONG reserved, double tickPeriod, RecordStartTime start,
                        LONG reserved2, LONG option, SHORT startFlag) override;
  HRESULT OnNewData(LONG record, LONG firstTick, LONG count) override;
  HRESULT OnRecordEnd(LONG record, LONG ticks) override;
  HRESULT OnStopSampling(LONG flag) override;
  HRESULT OnDataDiscarded(LONG record) override;
  HRESULT Reserved1() override { return E_NOTIMPL; }
  HRESULT Reserved2() override { return E_NOTIMPL; }
  HRESULT OnSourceChanged(IUnknown*) override { return S_OK; }
  HRESULT GetPriority(LONG* priority) override;
  HRESULT GetBlockSize(LONG, LONG, LONG, LONG* ticks) override;

  // The sink operations by their full names.
  void SamplingStart(LONG value);
  void RecordStart(std::int32_t record, double tickPeriod, bool newRecord);
  void NewData(std::int32_t record);
  void RecordEnd(std::int32_t record, LONG argument);
  void SamplingStop(bool flag);

  // ---- IDrawerDataPane
  HDC GetPrintDC() override { return printDc_; }
  double PixelsPerMillimetreX(HDC) override { return kPixelsPerMillimetre; }
  double PixelsPerMillimetreY(HDC) override { return kPixelsPerMillimetre; }
  void GetDrawingScale(double* x, double* y) override;
  SHORT IsPrintMode() override { return (style_ & kStylePrint) != 0 ? -1 : 0; }
  HRESULT SetLayerRect(LONG lane, LONG drawerKey, const RECT* rect) override;
  HRESULT SetLayerAlpha(LONG lane, LONG drawerKey, LONG alpha) override;
  HRESULT GetDataRect(LONG index, RECT* rect) override;
  HRESULT Invalidate(LONG code, const RECT* rect) override;
  bool IsNotSampling() override { return !sampling_; }
  bool IsNotFollowingSampling() override { return !IsFollowingSampling(); }
  COLORREF GetBackgroundColour() override;
  COLORREF AdjustTraceColour(COLORREF colour) override;
  HRESULT GetLaneChannel(LONG lane, LONG* channel) override;
  HRESULT GetLaneScale(LONG lane, LONG which, IGraphScale** scale) override;
  HRESULT GetLaneUnitsAndRange(LONG lane, LONG scaleNumber, LONG unitMode, std::int32_t record,
                               DrawerUnitsAnswer* answer) override;
  LONG GetLaneUnitMode(LONG lane) override;
  void GetStyle(LONG* unitMode, DWORD* style) override;

  // ---- Window services (the data window supplies them).
  virtual UINT_PTR SetTimer(UINT_PTR, UINT) { return 0; }
  virtual void KillTimer(UINT_PTR) {}
  virtual void InvalidateRect(const RECT&, bool /*erase*/) {}
  virtual void InvalidateAll(bool /*erase*/) {}
  virtual void ScrollWindow(int /*dx*/, const RECT&) {}
  virtual bool IsEnabled(int /*question*/) { return true; }
  virtual ScrollBarElement* CreateScrollBar() { return nullptr; }
  virtual ZoomControlElement* CreateZoomControl(std::int32_t /*flags*/) { return nullptr; }
  virtual void MoveWindow(int, int, int, int, bool) {}
  virtual void UpdateWindow() {}
  // Sends a message through the pane's subject (the host's observer service).
  virtual void SendSubjectMessage(DWORD id, LONG_PTR payload);

  // ---- Lifecycle, data source
  void AttachWindow(HWND parent, HWND window);
  void DetachWindow();
  HRESULT SetDataSource(DWORD flags, IHostRecordDataSource* source, const std::int64_t* start);
  void SetSize(SIZE size);
  void LayoutLanes();
  virtual void LayoutControls();
  // Pixels at the left of the strip below the lanes that the scroll bar leaves to a control of
  // the pane's own (0: none).
  virtual int StripLeftReserve() const { return 0; }
  // Called by SetPaneRect before it measures: sets the extra control width, the room a window's
  // control needs right of the lanes (counted into the right column). The data pane reserves none.
  virtual void ReserveControlRoom() {}
  int ExtraControlWidth() const { return extraControlWidth_; }
  void SetLaneCount(int count);
  int LaneCount() const { return static_cast<int>(lanes_.size()); }
  ChannelPane* Lane(int i) const;
  TrellDraw::TimeScale* TimeScale() const { return timeScale_.Get(); }
  // The time scale's height in the layout: none with style kStyleNoZoomControl.
  int TimeScaleHeight() const;
  HRESULT AttachDrawer(int lane, LONG kind, ITrellRecordDrawerFace* drawer);
  void ConnectLaneScales(int lane);
  void Update(std::uint32_t flags);
  bool PollChanges();
  void InvalidateControls();
  void InvalidateChildren();
  void MarkChildrenDirty();
  void InvalidateStrip(int which, int x0, int x1);

  // ---- Queries
  HRESULT GetLaneScaleObject(LONG lane, LONG which, IGraphScale** scale);
  HRESULT GetVisibleRecordRange(RecordSample* first, RecordSample* last);
  HRESULT GetChannelColour(LONG channel, COLORREF* colour);
  void UpdateVisibleRange();
  bool UpdateLaneRange(IHostTraceRecordData* data, std::int32_t record, int lane);
  HRESULT SetLaneScaleRange(LONG number, GraphScaleRange range);
  void OnLaneScaleChanged(int lane, LONG number, double value, IHostScaleControl* control);
  void ScaleRequest(int lane, LONG number);
  int LaneAt(POINT p) const;

  // ---- Window messages, handed to the interactive objects in key order
  void OnLButtonDown(UINT keys, POINT p);
  void OnMouseMove(UINT keys, POINT p);
  void OnLButtonUp(UINT keys, POINT p);
  void OnRButtonDown(UINT keys, POINT p);
  void OnRButtonUp(UINT keys, POINT p);
  void OnLButtonDblClk(UINT keys, POINT p);
  void OnTimer(UINT_PTR id);
  bool OnNotify(int code, const void* header);
  bool OnSetCursor(HWND window, int hitCode, int message);
  void OnMouseLeave() { Tell(PaneEvent::kMouseLeave); }
  // Replaces the items of `menu` by one item per command in [first, end): the zoom control's text
  // of the command's ratio, checked when it is the current ratio.
  void FillRatioMenu(HMENU menu, int first, int end) const;
  // Printing: the print device context drawers ask for (IDrawPrintable).
  void BeginPrinting(HDC dc) { printDc_ = dc; }
  void EndPrinting() { printDc_ = nullptr; }

  // ---- Layout and painting
  // Lanes at the given tops and heights (the draggable rectangles), the last down to the time
  // scale.
  void SetLaneRects(const std::vector<int>& tops, const std::vector<int>& heights);
  // Places the window in `rect` less the widest scale labels at either side and the zoom
  // control's height below.
  void SetPaneRect(const RECT& rect);
  void Paint(HDC dc, const RECT& rect, const RECT* region);
  void PaintBackground(HDC dc, const RECT* region);
  // `only`: paints that child alone, straight onto dc (a child whose buffers failed).
  void PaintData(HDC dc, const RECT& rect, int left, int right, ChildPaneBase* only = nullptr);
  // Copies the children's buffers to dc, over `region` only when one is given.
  void BlitBuffers(HDC dc, const RECT* region = nullptr);
  // Draws a layer again: layer 0 with a DC copies the buffers; another layer is marked dirty
  // over the view (fully with markDirty) in the lane (or every lane for -1) and invalidated.
  std::uint32_t RedrawLayer(int layer, bool draw, std::uint32_t flags, HDC dc, int lane,
                            bool markDirty);
  void SetDisplayScheme(IUnknown* scheme, LONG a, LONG b);
  void OnCommentChanged(std::int32_t record, const PaneComment& comment);
  // The widest extent of the time scale's event-mark drawers (keys 0x401 to 0x600), measured once.
  int EventMarkExtent();
  RECT PaneRect() const { return paneRect_; }
  // The widest labels of the lanes' first and second scales as SetPaneRect measured them.
  int LeftScaleWidth() const { return leftScaleWidth_; }
  int RightScaleWidth() const { return rightScaleWidth_; }
  // The column the lanes' first scales are placed in, left of the window: all the room between
  // the pane rectangle's left (the parent's left edge before a pane rectangle was set) and the
  // window; its owner may have moved the window further right than the measured labels need.
  int LeftScaleColumn() const;
  int minimumLeft_ = 0;
  int minimumRight_ = 0;
  int extraControlWidth_ = 0;
  std::uint32_t drawFlags_ = 0;
  std::uint32_t timeKind_ = 2;
  const Qor::LocaleInfo* locale_ = nullptr;

  // ---- Settings record
  // Throws XQor(QOR_E_NEWERVERSION) for a record newer than version 2 (pane) or 3 (lane).
  void Load(Qor::BinIStream& in);
  void Save(Qor::BinOStream& out) const;

  // ---- Scrolling and zoom
  void ScrollBy(std::int64_t dx);
  void UpdateScrollBar();
  void ScrollByCode(int code, double amount);
  void OnHScroll(int code) { ScrollByCode(code, 1.0); }
  void EndScroll(bool notify);
  void ClampRightEdge();
  void ScrollToPosition(RecordSample at, int alignment);
  void ScrollToEnd();
  void ShowLatest();
  void SetRatio(const Qor::Rational& ratio, const POINT* anchor, bool notify);
  void ApplyRatio(const Qor::Rational& ratio, DWORD flags);
  void StepRatio(bool expand);
  bool OnMouseWheel(UINT keys, int delta, POINT screen);
  void SetFollowLatest(bool following, bool notify);
  void SetFollow(bool following, bool notify);
  bool IsFollowingSampling() const { return sampling_ && following_; }
  bool IsSweeping() const { return sweepMode_ && IsFollowingSampling(); }
  bool IsBuffered() const { return buffering_ && (style_ & kStylePrint) == 0; }
  Qor::Rational GetRatio() const { return ratio_; }
  void EnableRatioMenuItem(int kind, int command, bool* checked) const;
  void SelectRatioMenuItem(int kind, int command);

  // ---- Geometry
  static constexpr int BorderX() { return 1; }
  static constexpr int BorderY() { return 1; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  int DataWidth() const { return width_ - 2 * BorderX(); }
  int DataRight() const { return width_ - BorderX(); }
  RECT DataRect() const { return {BorderX(), 0, width_ - BorderX(), height_}; }
  std::int64_t LeftEdge() const { return rightEdge_ - width_ + 2 * BorderX(); }
  std::int64_t ClientXOfPosition(std::int64_t p) const {
    return p - rightEdge_ + width_ - BorderX();
  }
  int TimeScaleTop(int y) const;

  // ---- Plain state, set by the owner
  std::int64_t rightEdge_ = 0;
  int mode_ = 0;
  std::uint32_t flags_ = 0x80000000;
  std::uint32_t style_ = 0x80000000;
  std::uint32_t pendingUpdate_ = 0;
  std::int32_t laneUnitMode_ = 0;
  // The pane's lane unit mode and every lane's (the host's display mode): modes other than 0, 1
  // and 8 scale a lane's values by its unit factor and put the prefix before its units.
  void SetLaneUnitMode(std::int32_t mode);
  std::int32_t zoomControlFlags_ = 0;
  bool sweepMode_ = false;
  std::int16_t drawingDisabled_ = 0;
  PaneHooks hooks;
  Qor::Bitset rereadFirst_, rereadSecond_;

  bool Sampling() const { return sampling_; }
  void SetSampling(bool sampling) { sampling_ = sampling; }
  void SetSweepMode(bool sweep) { sweepMode_ = sweep; }
  bool Following() const { return following_; }
  int SweepX() const { return sweepX_; }
  std::int64_t ScrollUnit() const { return scrollUnit_; }
  bool RecordOpen() const { return recordOpen_; }
  void SetDragScaling(bool dragging) { dragScaling_ = dragging; }
  bool DragScaling() const { return dragScaling_; }
  IHostRecordView* RecordView() const { return view_.Get(); }
  ScrollBarElement* ScrollBar() const { return scrollBar_.get(); }
  ZoomControlElement* ZoomControl() const { return zoom_.get(); }
  void SetSelectionSource(IHostSelectionSource* s) { selection_ = ComPtr<IHostSelectionSource>(s); }
  void SetSamplingListener(std::function<void(int)> listener) { samplingListener_ = listener; }
  void SetBackgroundColour(COLORREF c) { background_ = c; }
  void SetBuffering(bool on) { buffering_ = on; }
  // The window's place in its parent (the data window keeps it current on WM_MOVE).
  void SetWindowOrigin(POINT origin) { origin_ = origin; }
  POINT WindowOrigin() const { return origin_; }
  HWND WindowHandle() const { return window_; }
  // Fitting the whole data horizontally is not offered: E_NOTIMPL.
  virtual HRESULT AutoFitHorizontally() { return E_NOTIMPL; }
  // Scrolling while sampling (following the latest data) on or off.
  void ScrollWhileSampling(bool on) { SetFollow(on, true); }

  // Interactive objects, in ascending key order (equal keys in insertion order).
  void AddObject(InteractiveObject* object, int key);
  void ForEachObject(const std::function<void(InteractiveObject&)>& call) const;
  void ForwardToObjects(std::int64_t a, std::int64_t b);

  // The data lock (re-entrant on its thread).
  void Lock() { EnterCriticalSection(&lock_); }
  // True when the lock was free (or is this thread's): it is then held once more.
  bool TryLock() { return TryEnterCriticalSection(&lock_) != FALSE; }
  void Unlock() { LeaveCriticalSection(&lock_); }
  class Locked {
   public:
    explicit Locked(DataPane& pane) : pane_(pane) { pane_.Lock(); }
    ~Locked() { pane_.Unlock(); }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;

   private:
    DataPane& pane_;
  };

 protected:
  virtual ChannelPane* CreateLane(int index);
  // The channel a lane shows {channel, kind}, and the lane of a channel (PaneChannelPolicy).
  virtual LONG ChannelOfLane(int lane, LONG* kind) const;
  virtual int LaneOfChannel(LONG channel) const;
  void Tell(PaneEvent event, std::int64_t a = 0, std::int64_t b = 0);
  // Calls `call` for the objects that receive a message of `kind` under the group rule.
  void ForEachObjectOfGroup(int kind, const std::function<void(InteractiveObject&)>& call) const;
  void ForEachChild(const std::function<void(ChildPaneBase&)>& call) const;
  std::int64_t ViewEnd() const;
  // A place on the data that zooming and re-centring keep: a record and offset, and for a
  // position in the gap between two records its distance from the nearer record's edge. A
  // record's end stays its end at any ratio (its offset, rounded up from the samples at each
  // ratio, is not the old offset scaled).
  struct DataAnchor {
    RecordOffset at;
    std::int64_t beyondEdge = 0;
    bool atEnd = false;
  };
  bool AnchorOf(std::int64_t position, DataAnchor* anchor) const;
  bool PositionOfAnchor(const DataAnchor& anchor, std::int64_t* position) const;
  bool RecordAndTimeAt(std::int64_t position, std::int32_t* record, double* time) const;

 private:
  CRITICAL_SECTION lock_{};
  KivSubject subject_;
  HWND parent_ = nullptr;
  HWND window_ = nullptr;
  HDC printDc_ = nullptr;
  int width_ = 0;
  int height_ = 0;
  POINT origin_{0, 0};
  std::int32_t creationFlags_;
  Qor::Rational ratio_{10, 1};
  // Pixels per scroll-bar unit; above 2^31 for data ends near 2^62 pixels.
  std::int64_t scrollUnit_ = 1;
  int sweepX_ = 0;
  bool sampling_ = false;
  bool recordOpen_ = false;
  bool following_ = true;
  bool firstDataPending_ = false;
  bool sizeChanged_ = false;
  bool buffering_ = true;
  bool dragScaling_ = false;
  std::int32_t currentRecord_ = -1;
  LONG recordStartArgument_ = 0;
  DWORD lastObjectNotification_ = 0;
  DWORD lastWheel_ = 0;
  std::int64_t lastEnd_ = 0;
  COLORREF background_ = 0x00FFFFFF;
  std::vector<COLORREF> channelColours_;
  std::vector<int> laneTops_, laneHeights_;
  ComPtr<IHostRecordDataSource> source_;
  ComPtr<IHostRecordView> view_;
  ComPtr<IHostSelectionSource> selection_;
  std::function<void(int)> samplingListener_;
  ComPtr<TrellDraw::TimeScale> timeScale_;
  std::vector<ComPtr<ChannelPane>> lanes_;
  std::unique_ptr<ScrollBarElement> scrollBar_;
  std::unique_ptr<ZoomControlElement> zoom_;
  std::multimap<int, ComPtr<InteractiveObject>> objects_;
  RECT paneRect_{0, 0, 0, 0};
  int leftScaleWidth_ = 0;
  int rightScaleWidth_ = 0;
  int eventExtent_ = -1;
  // The segment at position p: {offset in the record, record} and the record's end.
  bool LocateSegment(std::int64_t p, RecordOffset* at, std::int64_t* end) const;
  bool NextSegment(std::int32_t record, std::int64_t end, RecordOffset* at,
                   std::int64_t* nextEnd) const;
  IRecordDataPixMap* PixelMap() const;
};

}  // namespace TrellDraw
