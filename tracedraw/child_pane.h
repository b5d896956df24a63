// child_pane.h — the child panes of a data pane: ChildPaneBase (the drawers of one lane or of the
// time scale, in eight layers with dirty x ranges) and ChannelPane (a lane with up to two vertical
// scales from the host's graph-scale factory, and the lane's drag-scale observer).
//
// Drawers are kept in ascending key order (equal keys in insertion order); layer = key / 256.
// A layer's dirty range is [left, right) in the data pane's client x; empty when left == right.
// Nothing thrown leaves an operation: failing host calls are skipped.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/bin_stream.h"
#include "foundation/qor_string.h"
#include "foundation/ui/window_utils.h"
#include "hostclient/trace_interfaces.h"
#include "platform/com/com_object.h"

namespace TrellDraw {

class DataPane;
struct TickLayout;

inline constexpr int kLayerCount = 8;
inline constexpr std::int32_t kNoRecord = 0x7FFFFFFE;
inline constexpr std::uint64_t kNoChannelRef = (0xC0000000ull << 32) | 0x80000000u;

// Layer flags.
inline constexpr std::uint32_t kLayerBuffered = 0x80000000;
inline constexpr std::uint32_t kLayerRerender = 0x40000000;
inline constexpr std::uint32_t kLayerWhiteTransparent = 0x20000000;
inline constexpr std::uint32_t kLayerDrawn = 0x10000000;
inline constexpr std::uint32_t kLayerSelfComposed = 0x08000000;

struct Layer {
  RECT dirty{0, 0, 0, 0};
  bool hasRect = false;
  RECT translucent{0, 0, 0, 0};
  int first = -1;
  int end = -1;
  std::uint32_t flags = kLayerWhiteTransparent;
  int alpha = 255;
  bool DirtyEmpty() const { return dirty.left >= dirty.right; }
};

class ChildPaneBase : public IDragScaleObserver {
 public:
  ChildPaneBase(DataPane* owner, int index);
  ~ChildPaneBase() override;
  ChildPaneBase(const ChildPaneBase&) = delete;
  ChildPaneBase& operator=(const ChildPaneBase&) = delete;

  // IUnknown (interlocked count, deleted at 0; the creator takes the first reference).
  HRESULT QueryInterface(REFIID iid, void** out) override;
  ULONG AddRef() override;
  ULONG Release() override;
  // IDragScaleObserver: E_NOTIMPL in the base.
  HRESULT BeginDrag(LONG) override { return E_NOTIMPL; }
  HRESULT EndDrag(LONG) override { return E_NOTIMPL; }
  HRESULT ScalingChanged(LONG, LONG, const GraphScaleTransform*) override { return E_NOTIMPL; }
  HRESULT AutoScaleRequest(LONG) override { return E_NOTIMPL; }

  virtual void SetLayout(std::uint32_t laneFlags, POINT origin, const RECT& rect, int leftScale,
                         int rightScale, int border);
  void ApplyScheme(IUnknown* scheme, LONG a, LONG b);
  HRESULT AddDrawer(std::uint32_t flags, ITrellRecordDrawerFace* drawer, int alpha);
  HRESULT RemoveDrawers(std::uint32_t kindMask, std::uint64_t idPair);
  virtual void ApplyUpdate(std::uint32_t flags);
  void OnSamplingStart(LONG value);
  void OnRecordStart(std::int32_t record, LONG argument);
  // New data up to `end`, the view moved by -negMoved; *changed: the largest redraw position.
  void OnNewData(std::int64_t end, std::int64_t negMoved, std::int64_t* changed);
  void OnRecordEnd(std::int32_t record, LONG argument);
  void OnSamplingStop(LONG flag);
  void OnSinkNotification(std::int32_t record, LONG argument);
  void GiveRecordView(IHostRecordView* view, DWORD flags);
  virtual HRESULT Load(Qor::BinIStream& in);
  virtual HRESULT Save(Qor::BinOStream& out) const;
  virtual bool IsResolved() const { return resolved_[0] || resolved_[1]; }
  bool HitTest(POINT p) const;

  // Dirty marking, scrolling, invalidation.
  void MarkDirty(bool invalidate);
  void MarkRange(int x0, int x1, int firstLayer, int endLayer, bool forced);
  void InvalidateStrip(int x0, int x1);
  void ScrollBy(int dx, bool buffered);
  void ScrollContent(int dx, int fromX);
  // Whether a scroll keeps the pixels drawn so far (moved with the data) and draws only the
  // uncovered strip. A child whose texts must lie whole inside it draws again in full instead:
  // a text kept whole before the scroll may reach over the far edge after it.
  virtual bool KeepsPixelsOnScroll() const { return true; }
  void FinishPass(std::uint32_t flags);

  // Painting.
  // The frame round the child: a grey outline on screen, the left and bottom edges in print.
  void DrawBorder(HDC dc);
  // The x range [*left, *right) a paint must draw: the dirty ranges of a buffered paint (pass
  // flag kPassBuffered), else the region's box in the child (its layers are marked dirty there);
  // widened by the drawers' extents.
  bool ComputeRange(const RECT* region, std::uint32_t passFlags, HDC dc, int* left, int* right);
  // Draws one record segment through the drawers of every layer that needs it: into the
  // buffered layers' bitmaps (composed onto layer 0's) in a buffered pass, else, and with
  // `direct`, straight onto `dc`.
  virtual void DrawSegment(HDC dc, std::int64_t from, std::int64_t to, RecordOffset at, int x,
                           const RECT& segment, DWORD recordFlags, TickLayout* axis, void* data,
                           bool direct);
  // Copies layer 0's bitmap to the screen over the child's part of `box` (the whole child
  // without one); nothing while it still has to be drawn.
  void Blit(HDC dc, int sweepX, bool sweeping, const RECT* box = nullptr);
  // Fills the child with the lane background (into layer 0's bitmap when buffered).
  void FillBackground(HDC dc, COLORREF colour);
  // Fills [x0, x1) of the child (into layer 0's bitmap when buffered).
  void FillRange(HDC dc, int x0, int x1, COLORREF colour, bool buffered);
  // True when every layer that wants a bitmap has one (made again here when missing).
  bool BuffersReady();
  // A layer bitmap or a transparent copy was refused in this pass: the child is painted again
  // straight onto the window DC, and buffered again from the next paint on.
  bool UnbufferedPass() const { return unbufferedPass_; }
  void EndUnbufferedPass();
  void MeasureDrawers(int keyFrom, int keyTo);

  int Index() const { return index_; }
  const RECT& Rect() const { return rect_; }
  std::uint32_t LaneFlags() const { return laneFlags_; }
  std::size_t DrawerCount() const { return drawers_.size(); }
  ITrellRecordDrawerFace* Drawer(std::size_t i) const { return drawers_[i].Get(); }
  const Layer& LayerAt(int i) const { return layers_[static_cast<std::size_t>(i)]; }
  // The memory DC a buffered layer renders into (the child's size); null for other layers.
  const ScreenBitMapDC* LayerDc(int i) const { return layerDcs_[static_cast<std::size_t>(i)].get(); }
  // The layer bitmaps are rings of the child's width: client x is held by bitmap column
  // (x - left + RingOrigin()) mod width, in every layer of the child alike. A scroll turns the
  // ring instead of moving pixels.
  int RingOrigin() const { return ring_; }
  bool NeedsMeasuring() const { return needsMeasuring_; }

 protected:
  static int KeyOf(ITrellRecordDrawerFace* drawer);
  void Widen(Layer& layer, int x0, int x1) const;
  // Gives every buffered layer a memory DC of the child's size (made again when the size
  // changed) and frees the DCs of the others. A layer whose bitmap cannot be made is left
  // unbuffered.
  void FitLayerDcs();

  DataPane* owner_;
  int index_;
  std::uint32_t laneFlags_ = 0;
  POINT origin_{0, 0};
  RECT rect_{0, 0, 0, 0};
  RECT laidOut_{0, 0, 0, 0};
  bool resolved_[2] = {false, false};  // first, second scale
  bool needsMeasuring_ = true;
  int leftExtent_ = 0;
  int rightExtent_ = 0;
  std::vector<ComPtr<ITrellRecordDrawerFace>> drawers_;
  std::array<Layer, kLayerCount> layers_{};
  std::array<std::unique_ptr<ScreenBitMapDC>, kLayerCount> layerDcs_;
  std::int64_t lastEnd_ = 0;
  bool unbufferedPass_ = false;
  bool clearAfterPass_ = false;
  // The bitmap column of the child's left edge in every layer bitmap (see RingOrigin).
  int ring_ = 0;
  // A client x range [x0, x1) whose bitmap columns run without wrapping: column = x + shift.
  struct RingPiece {
    int x0, x1, shift;
  };
  // The client range [x0, x1) within the child in at most two pieces of the ring (one empty
  // piece at x0 for an empty range); the number of pieces.
  int RingPieces(int x0, int x1, RingPiece (&pieces)[2]) const;

 private:
  void DrawLayer(int index, HDC target, bool own, std::int64_t from, std::int64_t to,
                 RecordOffset at, int x, const RECT& clip, DWORD passFlags, TickLayout* axis,
                 void* data, bool viewportIsChild);

  volatile LONG refs_ = 0;
};

// A unit conversion of one scale: modes 0, 1 and 8 leave values and units alone; any other
// multiplies values by the factor and puts the prefix before the units.
struct LaneUnitConversion {
  char16_t prefix = 0;
  double factor = 1.0;
  std::int32_t mode = 0;
  bool Applies() const { return mode != 0 && mode != 1 && mode != 8; }
};

// The payload of the lane-units messages.
struct LaneUnitsMessage {
  bool firstResolved = false;
  bool secondResolved = false;
  const char16_t* firstUnits = u"";
  const char16_t* secondUnits = u"";
  LONG extra = 0;  // -1 on the second message
};
// The payload of the lane-scale-changed message (+46) and of the scale request (+47).
struct LaneScaleMessage {
  LONG channel = 0;
  LONG scaleNumber = 0;
  double value = 0.0;
};

// Lane flags.
inline constexpr std::uint32_t kLaneFirstScale = 0x80000000;
inline constexpr std::uint32_t kLaneSecondScale = 0x40000000;
inline constexpr std::uint32_t kLaneFirstScaleHidden = 0x10000000;
inline constexpr std::uint32_t kLaneScaleShownByOwner = 0x20000000;

class ChannelPane : public ChildPaneBase {
 public:
  ChannelPane(DataPane* owner, int index);
  ~ChannelPane() override;

  // IDragScaleObserver (the scale controls' drags).
  HRESULT BeginDrag(LONG scaleNumber) override;
  HRESULT EndDrag(LONG scaleNumber) override;
  HRESULT ScalingChanged(LONG scaleNumber, LONG ignored,
                         const GraphScaleTransform* transform) override;
  HRESULT AutoScaleRequest(LONG scaleNumber) override;

  void SetLayout(std::uint32_t laneFlags, POINT origin, const RECT& rect, int leftScale,
                 int rightScale, int border) override;
  void ApplyUpdate(std::uint32_t flags) override;
  HRESULT Load(Qor::BinIStream& in) override;
  HRESULT Save(Qor::BinOStream& out) const override;

  // A copy of this lane (drawers cloned, scales copied from the controls), one reference.
  ChannelPane* Clone() const;
  void CreateScales(HWND parent, HWND window);
  void DetachScales();
  HRESULT SendScaleMessage() { return E_FAIL; }
  // The title of the channel of scale `number` (the first scale's channel unless 2).
  HRESULT GetChannelTitle(Qor::String* title, int number = 1) const;
  std::int32_t UpdateScales(std::int32_t first, std::int32_t last);
  // Units of scale `number`: the first drawer with a units text decides; true when a successful
  // answer reported a change.
  bool GetUnitsAndRange(LONG number, LONG unitMode, std::int32_t record, std::u16string* units,
                        GraphScaleTransform* conversion, GraphScaleRange* limits,
                        std::uint64_t* channel, bool* plain);
  bool SetScaleRange(LONG number, GraphScaleRange range, bool notify, bool force);
  // Sets scale `number`'s range (its control told, the scale forced) and hands the lane's drawers
  // the same range over the lane's rows: the maximum on its first row and the minimum on its last,
  // as the lane's scale shows them, so that a trace at its minimum is drawn.
  void ShowRangeOnRows(LONG number, const GraphScaleRange& range);
  // The data limits of the lane's channels over the records the pane shows: the largest high and
  // the smallest low the drawers report (their request 0x10000), and whether every answering
  // drawer's unit conversion is the identity (always false in a unit mode other than 0). S_FALSE
  // when no drawer answered; the pane's failure when it shows no records. Every drawer of the lane
  // is asked, whichever scale `number` names.
  HRESULT GetDataLimits(LONG number, GraphScaleRange* limits, BOOL* identity);

  IGraphScale* Scale(int number) const { return number == 1 ? scale1_.Get() : scale2_.Get(); }
  IHostScaleControl* Control(int number) const {
    return number == 1 ? control1_.Get() : control2_.Get();
  }
  void SetScale(int number, IGraphScale* scale);
  void ConnectControl(int number, IHostScaleControl* control, HWND window);
  LaneUnitConversion& Conversion(int number) { return conversion_[number == 1 ? 0 : 1]; }

  std::uint64_t& ChannelId(int number) { return channel_[number == 1 ? 0 : 1]; }
  std::uint32_t rangeWord = 0xC0000000;
  std::int32_t creationFlags = 0;
  std::int32_t unitMode = 0;
  double unitFactor = 1.0;

 private:
  HWND parent_ = nullptr;
  HWND window_ = nullptr;
  std::uint64_t channel_[2] = {kNoChannelRef, kNoChannelRef};
  LaneUnitConversion conversion_[2];
  ComPtr<IGraphScale> scale1_, scale2_;
  ComPtr<IHostScaleControl> control1_, control2_;
  ComPtr<IGraphScaleRange> drag1_;
};

}  // namespace TrellDraw
