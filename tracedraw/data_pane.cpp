/*
 * Keeps a scrolling view of record data: the right edge in view positions, the sweep column, and
 * the state of sampling and of the open record. Calls from the data source reach the record view
 * first and then, unless kStyleIgnoreOnline is set, the handlers that move the edge and tell the
 * children (the time scale and the lanes). Work that needs a full pass gathers in pendingUpdate_
 * until PollChanges runs Update, which settles the drawers and the right edge before the lanes'
 * scales. Interactive objects hear of many of these steps through Tell and take the mouse and
 * timer messages.
 */
#include "tracedraw/data_pane.h"

#include <algorithm>
#include <cmath>

#include "foundation/xqor.h"
#include "hostclient/runtime_ids.h"

namespace TrellDraw {
namespace {

// Written by Save ahead of all other data; Load checks the first number before it reads the
// second.
constexpr std::int32_t kPaneRecordVersion = 2;
constexpr std::int32_t kPaneRecordSecondVersion = 2;
// The objects get kNewData only when more than this time has passed since the last one; the
// children are told of each block taken while sampling.
constexpr DWORD kObjectNotifyIntervalMs = 300;

}  // namespace

DataPane::DataPane(IHostRecordDataSource* source, std::int32_t creationFlags)
    : creationFlags_(creationFlags) {
  // Made before anything that could enter it through Locked. A thread that finds it taken spins up
  // to 4000 times before it waits.
  InitializeCriticalSectionAndSpinCount(&lock_, 4000);
  lastWheel_ = GetTickCount();
  following_ = (flags_ & kFlagsNoFollow) == 0;
  // Runs while timeScale_ is still null and there are no lanes, which is why ForEachChild and
  // Update test for the time scale.
  if (source != nullptr) SetDataSource(0, source, nullptr);
  // The time-axis child: its drawers arrive with the time scale.
  timeScale_.Attach(new TrellDraw::TimeScale(this));
  // A child's count starts at 0, so the pane takes the first reference itself.
  timeScale_->AddRef();
}

// The order matters: the pane stops being a sink before its children go, the objects, lanes and
// time scale are released while the view and the source still exist, and the lock is deleted last,
// after everything that could still enter it.
DataPane::~DataPane() {
  for (auto& lane : lanes_) lane->DetachScales();
  if (source_) source_->UnregisterSink(0, this, nullptr);
  objects_.clear();
  lanes_.clear();
  timeScale_.Reset();
  scrollBar_.reset();
  zoom_.reset();
  view_.Reset();
  source_.Reset();
  DeleteCriticalSection(&lock_);
}

HRESULT DataPane::QueryInterface(REFIID iid, void** out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  // IUnknown is answered through the same base as IOnlineDataSink, so that every query for it
  // gives one and the same pointer.
  if (iid == IID_IUnknown || iid == IID_IOnlineDataSink || iid == IID_IOnlineDataSinkBase) {
    *out = static_cast<IOnlineDataSink*>(this);
  } else if (iid == IID_IDrawerDataPane) {
    *out = static_cast<IDrawerDataPane*>(this);
  } else if (iid == IID_ISubject) {
    *out = static_cast<ISubject*>(&subject_);
  } else {
    return E_NOINTERFACE;
  }
  return S_OK;
}

// ---- Children, objects ------------------------------------------------------------------------

ChannelPane* DataPane::Lane(int i) const {
  // Any index outside the lanes gives null, also the -1 that drawer calls use for the time scale,
  // so callers with an index from outside must test the result.
  return i >= 0 && i < LaneCount() ? lanes_[static_cast<std::size_t>(i)].Get() : nullptr;
}

// The time scale comes first, then the lanes by index. Unlike ForEachObject this walks the live
// list, so `call` must not add or remove lanes.
void DataPane::ForEachChild(const std::function<void(ChildPaneBase&)>& call) const {
  if (timeScale_) call(*timeScale_.Get());
  for (const auto& lane : lanes_) call(*lane.Get());
}

void DataPane::AddObject(InteractiveObject* object, int key) {
  if (object != nullptr) objects_.emplace(key, ComPtr<InteractiveObject>(object));
}

void DataPane::ForEachObject(const std::function<void(InteractiveObject&)>& call) const {
  // Over a copy, so that an object may add or remove objects while it is told.
  std::vector<ComPtr<InteractiveObject>> all;
  // The copy also holds a reference to each object, so one that is removed by an earlier call
  // stays alive and is still told.
  for (const auto& [key, object] : objects_) all.push_back(object);
  for (auto& object : all) call(*object.Get());
}

// Drops the objects' answers; SetSize, which needs them, makes its own loop.
void DataPane::Tell(PaneEvent event, std::int64_t a, std::int64_t b) {
  ForEachObject([&](InteractiveObject& o) { o.OnPaneEvent(event, a, b); });
}

void DataPane::ForwardToObjects(std::int64_t a, std::int64_t b) { Tell(PaneEvent::kForward, a, b); }

void DataPane::SendSubjectMessage(DWORD id, LONG_PTR payload) { subject_.Notify(id, payload); }

// 0 stands for "no data", "no view" and "the view failed" alike.
std::int64_t DataPane::ViewEnd() const {
  std::int64_t end = 0;
  if (view_ && FAILED(view_->GetEnd(&end))) end = 0;
  return end;
}

// ---- IOnlineDataSink --------------------------------------------------------------------------

HRESULT DataPane::GetSinkInfo(ULONGLONG* channels, SHORT* flags) {
  if (channels != nullptr) *channels = 0;
  if (flags != nullptr) *flags = -1;
  return S_OK;
}

HRESULT DataPane::GetPriority(LONG* priority) {
  if (priority != nullptr) *priority = 100;
  return S_OK;
}

HRESULT DataPane::GetBlockSize(LONG, LONG, LONG, LONG* ticks) {
  if (ticks != nullptr) *ticks = 100;
  return S_OK;
}

// The view is told even with kStyleIgnoreOnline, which stops only the pane's own reaction. It is
// told first, so that children reading from it in SamplingStart find it up to date. The record
// start, record end and stop calls follow the same pattern.
HRESULT DataPane::OnStartSampling(IUnknown*) {
  if (view_) view_->OnSamplingStart(0);
  if ((style_ & kStyleIgnoreOnline) == 0) SamplingStart(0);
  return S_OK;
}

HRESULT DataPane::OnRecordStart(LONG record, LONG, double tickPeriod, RecordStartTime, LONG, LONG,
                                SHORT startFlag) {
  // The flag travels on as -1 or 0, the two values of a VARIANT_BOOL, whatever non-zero number
  // came in.
  if (view_) view_->OnRecordStart(record, tickPeriod, startFlag != 0 ? -1 : 0);
  if ((style_ & kStyleIgnoreOnline) == 0) RecordStart(record, tickPeriod, startFlag != 0);
  return S_OK;
}

// No call to the view here: NewData makes it itself, since it needs the end position the view
// answers with.
HRESULT DataPane::OnNewData(LONG record, LONG, LONG) {
  NewData(record);
  return S_OK;
}

HRESULT DataPane::OnRecordEnd(LONG record, LONG ticks) {
  if (view_) view_->OnRecordEnd(record, ticks);
  if ((style_ & kStyleIgnoreOnline) == 0) RecordEnd(record, ticks);
  return S_OK;
}

HRESULT DataPane::OnStopSampling(LONG flag) {
  if (view_) view_->OnSamplingStop(flag != 0 ? static_cast<SHORT>(0xFFFF) : 0);
  if ((style_ & kStyleIgnoreOnline) == 0) SamplingStop(flag != 0);
  return S_OK;
}

// The children get this directly, with no handler between; the interactive objects are not told.
HRESULT DataPane::OnDataDiscarded(LONG record) {
  if (view_) view_->OnDataDiscarded(record);
  if ((style_ & kStyleIgnoreOnline) == 0) {
    ForEachChild([&](ChildPaneBase& c) { c.OnSinkNotification(record, 0); });
  }
  return S_OK;
}

// sampling_ must be set before UpdateVisibleRange, which treats lanes differently while sampling.
// following_ is taken from the flags again, so a pane that had stopped following earlier follows
// anew unless kFlagsNoFollow is set.
void DataPane::SamplingStart(LONG value) {
  sampling_ = true;
  firstDataPending_ = true;
  MarkChildrenDirty();
  ForEachChild([&](ChildPaneBase& c) { c.OnSamplingStart(value); });
  Tell(PaneEvent::kSamplingStart, value);
  following_ = (flags_ & kFlagsNoFollow) == 0;
  if (zoom_) zoom_->SetLatestData(following_);
  UpdateVisibleRange();
  if (samplingListener_) samplingListener_(1);
  // Here following_ has its new value already, so a pane with kFlagsNoFollow stays where it is.
  if (sweepMode_ && following_ && mode_ != 1) ScrollToEnd();
}

// The record number and the -1 or 0 argument are kept for later: AttachDrawer repeats them to
// drawers added during the record, and RecordEnd moves the right edge only when the argument was
// 0.
void DataPane::RecordStart(std::int32_t record, double, bool newRecord) {
  recordOpen_ = true;
  recordStartArgument_ = newRecord ? -1 : 0;
  currentRecord_ = record;
  ForEachChild([&](ChildPaneBase& c) { c.OnRecordStart(record, recordStartArgument_); });
  if (hooks.recordStart) hooks.recordStart(record, recordStartArgument_);
  // Restarts the interval, so the first kNewData of a record comes more than 300 ms after its
  // start.
  lastObjectNotification_ = GetTickCount();
}

void DataPane::NewData(std::int32_t record) {
  std::int64_t end = 0;
  // The view takes in the data and answers with the new end even when the pane ignores online
  // data; if it fails, the end it reports otherwise is used.
  if (view_ && FAILED(view_->OnNewData(0, record, &end))) end = ViewEnd();
  if ((style_ & kStyleIgnoreOnline) != 0) return;
  if (firstDataPending_) {
    firstDataPending_ = false;
    if (hooks.firstData) hooks.firstData();
  }
  if (sampling_) {
    const int w = DataWidth();
    const std::int64_t old = rightEdge_;
    // The edge goes with the data while following, or while all data still fits the width.
    // Otherwise it stays, `moved` is 0 and the picture stands still.
    if (end < w || IsFollowingSampling()) rightEdge_ = end;
    std::int64_t moved = rightEdge_ - old;
    // A jump wider than the pane replaces all that is shown, so the move is cut to one width and
    // the sweep starts from the far side.
    if (moved > w) {
      moved = w;
      sweepX_ = w;
    } else {
      // Advances the sweep column and wraps it, keeping it within 1 to w. With w = 800, column 790
      // and a move of 30, 820 is past the edge and becomes 20. The lower limit also covers a
      // negative move, when the end fell back.
      sweepX_ = static_cast<int>(sweepX_ + moved);
      if (sweepX_ < 1) sweepX_ = 1;
      if (sweepX_ > w) sweepX_ -= w;
    }
    ForEachChild([&](ChildPaneBase& c) {
      std::int64_t changed = 0;
      // The children take the move with its sign turned: 30 new positions arrive as -30. The
      // redraw position each reports in `changed` is not used here.
      c.OnNewData(end, -moved, &changed);
    });
    if ((style_ & kStyleNoObjectNewData) == 0) {
      const DWORD now = GetTickCount();
      // The unsigned difference stays right when the tick count wraps round to 0.
      if (now - lastObjectNotification_ > kObjectNotifyIntervalMs) {
        Tell(PaneEvent::kNewData, record);
        lastObjectNotification_ = now;
      }
    }
    UpdateScrollBar();
    // A pane that does not follow, with an edge still short of the full width, is updated whole on
    // each block.
    if (!IsFollowingSampling() && rightEdge_ < w) Update(kFullUpdate);
  }
  // Also reached when not sampling, but not with kStyleIgnoreOnline, which returned above.
  lastEnd_ = end;
  if (hooks.newData) hooks.newData(record);
}

// The children hear of the end while recordOpen_ is still set; after that, newly attached drawers
// are no longer told of this record.
void DataPane::RecordEnd(std::int32_t record, LONG argument) {
  ForEachChild([&](ChildPaneBase& c) { c.OnRecordEnd(record, argument); });
  recordOpen_ = false;
  if (recordStartArgument_ == 0) {
    const std::int64_t end = ViewEnd();
    // The view may end before the edge once the record is closed. With the edge at 1000 and an end
    // of 940, the edge becomes 940 and ScrollBy is given 60.
    if (end < rightEdge_) {
      const std::int64_t old = rightEdge_;
      rightEdge_ = end;
      ScrollBy(old - rightEdge_);
      UpdateScrollBar();
    }
  }
}

void DataPane::SamplingStop(bool flag) {
  // Asked before sweepX_ and sampling_ change below, since the answer is needed for the state that
  // is ending.
  const bool wasSweeping = IsSweeping();
  sweepX_ = DataWidth();
  // With the sweep column back at the full width, a picture drawn while sweeping no longer fits
  // and has to be drawn again.
  if (wasSweeping) MarkChildrenDirty();
  sampling_ = false;
  ForEachChild([&](ChildPaneBase& c) { c.OnSamplingStop(flag ? 1 : 0); });
  Tell(PaneEvent::kSamplingStop, flag ? 1 : 0);
  UpdateScrollBar();
  // The zoom control's latest-data indication flashes only while sampling: it stops here.
  if (zoom_) zoom_->SetLatestData(following_);
  if (hooks.viewChanged) hooks.viewChanged(0);
  if (samplingListener_) samplingListener_(0);
}

// ---- IDrawerDataPane --------------------------------------------------------------------------

void DataPane::GetDrawingScale(double* x, double* y) {
  // Both factors stay 1 on screen. In print each is the printer's pixels per millimetre over the
  // reference density, so a printer twice as dense gives 2.0; x and y are separate because a
  // printer may differ between them.
  double sx = 1.0, sy = 1.0;
  if (printDc_ != nullptr) {
    sx = PixelsPerMillimetreX(printDc_) / kPixelsPerMillimetre;
    sy = PixelsPerMillimetreY(printDc_) / kPixelsPerMillimetre;
  }
  if (x != nullptr) *x = sx;
  if (y != nullptr) *y = sy;
}

HRESULT DataPane::SetLayerRect(LONG lane, LONG drawerKey, const RECT* rect) {
  Locked lock(*this);
  ChildPaneBase* child = lane == -1 ? static_cast<ChildPaneBase*>(timeScale_.Get()) : Lane(lane);
  // Drawer keys map to layers in blocks of 256: key 515 belongs to layer 2, and 2048 or more is
  // refused, as there are eight layers.
  const LONG layer = drawerKey / 256;
  if (child == nullptr || layer < 0 || layer >= kLayerCount || rect == nullptr) {
    return E_INVALIDARG;
  }
  // LayerAt gives only a const view of the layer, hence the cast; the same holds in SetLayerAlpha.
  auto& l = const_cast<Layer&>(child->LayerAt(layer));
  l.hasRect = true;
  l.translucent = *rect;
  return S_OK;
}

HRESULT DataPane::SetLayerAlpha(LONG lane, LONG drawerKey, LONG alpha) {
  ChildPaneBase* child = lane == -1 ? static_cast<ChildPaneBase*>(timeScale_.Get()) : Lane(lane);
  const LONG layer = drawerKey / 256;
  if (child == nullptr || layer < 0 || layer >= kLayerCount) return E_INVALIDARG;
  auto& l = const_cast<Layer&>(child->LayerAt(layer));
  l.alpha = alpha;
  // A layer with an alpha of its own gives up the white-is-transparent handling. A later call with
  // 255 does not set the flag again.
  if (alpha != 255) l.flags &= ~kLayerWhiteTransparent;
  return S_OK;
}

HRESULT DataPane::GetDataRect(LONG index, RECT* rect) {
  if (rect == nullptr) return E_POINTER;
  *rect = DataRect();
  // A negative index asks for the area down to the last lane that is really visible: lanes of 12
  // pixels or less are passed over, and the last taller one gives the bottom. With no such lane
  // the call fails, though `rect` has been written. Other indices get the whole data area and are
  // not checked against the lanes.
  if (index < 0) {
    bool found = false;
    for (const auto& lane : lanes_) {
      if (lane->Rect().bottom - lane->Rect().top > 12) {
        rect->bottom = lane->Rect().bottom;
        found = true;
      }
    }
    if (!found) return E_FAIL;
  }
  return S_OK;
}

// A negative code redraws the controls and all children and ignores `rect`; any other code without
// a rectangle does nothing.
HRESULT DataPane::Invalidate(LONG code, const RECT* rect) {
  if (code < 0) {
    InvalidateControls();
  } else if (rect != nullptr) {
    InvalidateRect(*rect, false);
  }
  return S_OK;
}

COLORREF DataPane::GetBackgroundColour() {
  // Only the 24 colour bits are compared, so a flag in the top byte does not hide a black
  // background.
  if ((style_ & kStylePrint) != 0 && (background_ & 0x00FFFFFF) == 0) return 0x00FFFFFF;
  return background_;
}

COLORREF DataPane::AdjustTraceColour(COLORREF colour) {
  // Against the background drawn on: a printout's black background prints white, and black
  // outlines and the sweep line stay black there.
  if ((GetBackgroundColour() & 0x00FFFFFF) != 0) return colour;
  const int r = GetRValue(colour), g = GetGValue(colour), b = GetBValue(colour);
  // Adds one amount to all three parts so that their mean m becomes about 255 - m while their
  // differences, and so the hue, stay roughly as they were. Black has sum 0, gets 255 and turns
  // white; (200, 100, 50) has sum 350, gets 21 and turns into (221, 121, 71). The clamp catches
  // parts pushed out of range.
  const int f = static_cast<int>((765.0 - 2.0 * (r + g + b)) / 255.0 / 3.0 * 255.0);
  auto clamp = [](int v) { return static_cast<BYTE>(std::clamp(v, 0, 255)); };
  return RGB(clamp(r + f), clamp(g + f), clamp(b + f));
}

HRESULT DataPane::GetLaneChannel(LONG lane, LONG* channel) {
  ChannelPane* l = Lane(lane);
  if (l == nullptr || channel == nullptr) return E_INVALIDARG;
  // The low half of a channel id is the channel number. In kNoChannelRef it is 0x80000000,
  // negative as a LONG, so a first scale without a channel falls through to the second. If that
  // has none either, the caller gets a negative number with S_OK.
  const auto first = static_cast<LONG>(l->ChannelId(1) & 0xFFFFFFFFu);
  *channel = first < 0 ? static_cast<LONG>(l->ChannelId(2) & 0xFFFFFFFFu) : first;
  return S_OK;
}

HRESULT DataPane::GetLaneScale(LONG lane, LONG which, IGraphScale** scale) {
  if (scale == nullptr) return E_POINTER;
  *scale = nullptr;
  ChannelPane* l = Lane(lane);
  if (l == nullptr) return E_INVALIDARG;
  // Any `which` other than 1 means the second scale here, while GetLaneScaleObject refuses all but
  // 1 and 2.
  IGraphScale* s = l->Scale(which == 1 ? 1 : 2);
  if (s == nullptr) return E_FAIL;
  // The caller owns this reference and has to release it.
  s->AddRef();
  *scale = s;
  return S_OK;
}

HRESULT DataPane::GetLaneUnitsAndRange(LONG lane, LONG number, LONG unitMode,
                                       std::int32_t record, DrawerUnitsAnswer* answer) {
  ChannelPane* l = Lane(lane);
  if (l == nullptr || answer == nullptr) return E_INVALIDARG;
  std::u16string units;
  std::uint64_t channel = kNoChannelRef;
  bool plain = false;
  // The drawers' answer becomes -1 or 0; the channel and the plain flag that come with it are
  // dropped.
  answer->changed =
      l->GetUnitsAndRange(number, unitMode, record, &units, &answer->conversion, &answer->limits,
                          &channel, &plain)
          ? -1
          : 0;
  // The caller owns this string and frees it with SysFreeString.
  answer->units = SysAllocStringLen(units.data(), static_cast<UINT>(units.size()));
  return S_OK;
}

// The mode is also kept in the pane, so that CreateLane can give it to lanes added later.
void DataPane::SetLaneUnitMode(std::int32_t mode) {
  laneUnitMode_ = mode;
  for (int i = 0; i < LaneCount(); ++i) Lane(i)->unitMode = mode;
}

LONG DataPane::GetLaneUnitMode(LONG lane) {
  ChannelPane* l = Lane(lane);
  // A lane that does not exist answers with the pane's own mode instead of an error.
  return l != nullptr ? l->unitMode : laneUnitMode_;
}

void DataPane::GetStyle(LONG* unitMode, DWORD* style) {
  if (unitMode != nullptr) *unitMode = laneUnitMode_;
  if (style != nullptr) *style = style_;
}

// ---- Lifecycle --------------------------------------------------------------------------------

ChannelPane* DataPane::CreateLane(int index) {
  // Returns the lane with one reference, which the caller must take over with Attach and not count
  // again. Its rectangle is empty until the next LayoutLanes.
  auto* lane = new ChannelPane(this, index);
  lane->AddRef();
  lane->SetLayout(flags_, origin_, RECT{0, 0, 0, 0}, 0, 0, BorderX());
  lane->creationFlags = creationFlags_;
  lane->unitMode = laneUnitMode_;
  return lane;
}

LONG DataPane::ChannelOfLane(int lane, LONG* kind) const {
  if (kind != nullptr) *kind = 0;
  ChannelPane* l = Lane(lane);
  // Two negative answers are possible: -1 for a lane that does not exist, and the low half of
  // kNoChannelRef for a lane whose first scale has no channel.
  return l != nullptr ? static_cast<LONG>(l->ChannelId(1) & 0xFFFFFFFFu) : -1;
}

// Looks at first scales only and returns the lowest lane when several show the same channel.
int DataPane::LaneOfChannel(LONG channel) const {
  for (int i = 0; i < LaneCount(); ++i) {
    if (static_cast<LONG>(lanes_[static_cast<std::size_t>(i)]->ChannelId(1) & 0xFFFFFFFFu) ==
        channel) {
      return i;
    }
  }
  return -1;
}

void DataPane::AttachWindow(HWND parent, HWND window) {
  // A pane has at least one lane once it has a window.
  if (lanes_.empty()) {
    ComPtr<ChannelPane> lane;
    lane.Attach(CreateLane(0));
    lanes_.push_back(lane);
  }
  // Stored before the loop below, since ConnectLaneScales passes window_ on to the scale controls.
  parent_ = parent;
  window_ = window;
  if ((style_ & kStyleNoControls) == 0) {
    scrollBar_.reset(CreateScrollBar());
    if ((style_ & kStyleNoZoomControl) == 0) zoom_.reset(CreateZoomControl(zoomControlFlags_));
  }
  SetFollowLatest(following_, true);
  for (int i = 0; i < LaneCount(); ++i) {
    // Lanes added by SetLaneCount before there was a window have no scales yet; they get them
    // here.
    lanes_[static_cast<std::size_t>(i)]->CreateScales(parent, window);
    ConnectLaneScales(i);
  }
  if (zoom_) zoom_->ShowRatio(ratio_);
  timeScale_->EnsureLabelDrawer();
  Tell(PaneEvent::kRecordView);
  Tell(PaneEvent::kAttached);
}

void DataPane::DetachWindow() {
  for (auto& lane : lanes_) lane->DetachScales();
}

void DataPane::ConnectLaneScales(int index) {
  ChannelPane* lane = Lane(index);
  if (lane == nullptr) return;
  for (int number = 1; number <= 2; ++number) {
    if (number == 1 && lane->Scale(1) == nullptr) {
      ComPtr<IGraphScale> scale;
      if (SUCCEEDED(GetLaneScaleObject(index, 1, scale.ReleaseAndGetAddressOf())) && scale) {
        lane->SetScale(1, scale.Get());
      }
    }
    IGraphScale* scale = lane->Scale(number);
    if (scale == nullptr) continue;
    ComPtr<IHostScaleControl> control;
    // Only a scale that also offers the control interface is connected; any other stays with the
    // lane unconnected.
    if (SUCCEEDED(scale->QueryInterface(IID_IHostScaleControl,
                                        reinterpret_cast<void**>(control.ReleaseAndGetAddressOf())))) {
      lane->ConnectControl(number, control.Get(), window_);
    }
  }
  Tell(PaneEvent::kLaneCount, index);
}

// Two flag bits steer the change. With 0x40000000 the present view is kept and pointed at the new
// source, and no update follows; without it a new view is made. With 0x80000000 the drawers stay
// and are handed the view; without it RemoveDrawers is called on each child.
HRESULT DataPane::SetDataSource(DWORD flags, IHostRecordDataSource* source,
                                const std::int64_t* start) {
  // Cleared first, so that a drawer attached from now on is not told of a record of the old
  // source.
  recordOpen_ = false;
  if (source_) source_->UnregisterSink(0, this, start);
  source_ = ComPtr<IHostRecordDataSource>(source);
  if (source_ && (flags & 0x40000000u) == 0) {
    view_.Reset();
    if (SUCCEEDED(source_->CreateRecordView(flags, view_.ReleaseAndGetAddressOf())) && view_) {
      view_->SetRatio(&ratio_, 0);
    }
    rightEdge_ = start != nullptr ? *start : 0;
    // Registered only after the view and the right edge are set, because sink calls may use both
    // from then on.
    source_->RegisterSink(0x80000000u, this);
  } else if ((flags & 0x40000000u) != 0 && view_) {
    view_->Retarget(0x8000, source);
  }
  ForEachChild([&](ChildPaneBase& c) {
    if ((flags & 0x80000000u) != 0) {
      c.GiveRecordView(view_.Get(), flags);
    } else {
      c.RemoveDrawers(0, kNoChannelRef);
    }
  });
  if (!source_) rightEdge_ = 0;
  Tell(PaneEvent::kRecordView);
  // The value holds bit 0x80000000, so Update also works out the visible records anew.
  if ((flags & 0x40000000u) == 0) Update(0xFF000003);
  return S_OK;
}

void DataPane::SetSize(SIZE size) {
  sizeChanged_ = true;
  width_ = size.cx;
  height_ = size.cy;
  sweepX_ = DataWidth();
  MarkChildrenDirty();
  // The children get their new rectangles before the controls and the objects are told, so an
  // object that reacts to the size finds them in place.
  LayoutLanes();
  LayoutControls();
  bool taken = false;
  ForEachObject([&](InteractiveObject& o) {
    // Every object hears the size, also after one has taken it. If none takes it, the pane lays
    // out its lanes itself once more.
    if (o.OnPaneEvent(PaneEvent::kSize, size.cx, size.cy)) taken = true;
  });
  if (!taken) LayoutLanes();
  // Leaves the new visible range to the next PollChanges.
  pendingUpdate_ |= 0x80000000u;
}

// Counts up from a bottom edge `y`: the time scale's height and a border above and below it.
int DataPane::TimeScaleTop(int y) const {
  if (!timeScale_) return y;
  const RECT& r = timeScale_->Rect();
  return y - 2 * BorderY() - (r.bottom - r.top);
}

int DataPane::TimeScaleHeight() const {
  return (style_ & kStyleNoZoomControl) != 0 || !timeScale_ ? 0 : timeScale_->AxisHeight();
}

void DataPane::LayoutLanes() {
  const int n = LaneCount();
  // Tops and heights set from outside hold only while there is one of each per lane; after a
  // change of the lane count the space is shared out evenly again.
  if (n > 0 && static_cast<int>(laneTops_.size()) == n && static_cast<int>(laneHeights_.size()) == n) {
    SetLaneRects(laneTops_, laneHeights_);
    return;
  }
  const int t = 2 * BorderY() + TimeScaleHeight();
  int top = BorderY();
  if (n > 0) {
    // Each lane gets the same share after the borders and the time scale are taken off. With a
    // height of 400, a vertical border of 2, two lanes and an axis of 20, t is 24 and the share
    // (400 - 8 - 24) / 2 = 184: the lanes run from 2 to 186 and 190 to 374, the time scale from
    // 378 to 398.
    const double g = static_cast<double>(height_ - 2 * BorderY() * n - t) / n;
    for (int i = 0; i < n; ++i) {
      // The last lane ends at a fixed distance from the bottom, so rounding the shares cannot push
      // it into the time scale.
      const int bottom = i + 1 < n ? static_cast<int>(top + g + 0.5) : height_ - BorderY() - t;
      // In this even layout only the first lane has bit 0x80000000 set; it is cleared for the
      // others.
      lanes_[static_cast<std::size_t>(i)]->SetLayout(
          i == 0 ? (flags_ | 0x80000000u) : (flags_ & 0x7FFFFFFFu), origin_,
          RECT{BorderX(), top, width_ - BorderX(), bottom}, LeftScaleColumn(), rightScaleWidth_,
          BorderX());
      top = top + static_cast<int>(g) + 2 * BorderY();
    }
  }
  timeScale_->SetLayout(0, origin_, RECT{BorderX(), top, width_ - BorderX(), height_ - BorderY()},
                        0, 0, BorderX());
}

void DataPane::LayoutControls() {
  SIZE z{0, 0};
  if (zoom_) z = zoom_->GetDesiredSize();
  // The scroll bar keeps its two arrow buttons (as wide as the strip is high) and room for a
  // thumb beside the zoom control: where the strip below the pane is narrower than both (a small
  // dialog at a low DPI), the zoom control is left out and the bar takes the whole strip.
  const int reserve = std::clamp(StripLeftReserve(), 0, std::max(0, width_ - 2 * BorderX()));
  // Not negative while the pane is at least two borders wide, since the reserve is clamped to that
  // width. The std::max there keeps the clamp's upper limit from falling below its lower one.
  const int strip = width_ - 2 * BorderX() - reserve;
  const bool zoomShown = !scrollBar_ || strip - z.cx >= 2 * z.cy + kMinimumThumb;
  const int zoomWidth = zoomShown ? z.cx : 0;
  RECT bar{origin_.x + BorderX() + reserve, origin_.y + height_ + 1,
           origin_.x + BorderX() + reserve + strip - zoomWidth, origin_.y + height_ + 1 + z.cy};
  if (scrollBar_) {
    scrollBar_->SetRect(bar);
    // Read back because the control may settle on another rectangle than it was given; the zoom
    // control is placed against the real edge.
    bar = scrollBar_->GetRect();
  }
  // A zoom control that is left out keeps existing and gets an empty rectangle at the end of the
  // bar.
  if (zoom_)
    zoom_->SetRect(zoomShown ? RECT{bar.right, bar.top, bar.right + z.cx, bar.bottom}
                             : RECT{bar.right, bar.top, bar.right, bar.top});
}

void DataPane::SetLaneCount(int count) {
  if (count < 0 || count == LaneCount()) return;
  while (LaneCount() > count) {
    const int index = LaneCount() - 1;
    lanes_.back()->DetachScales();
    // Told while the lane is still in the list, so its index is valid for the objects, but its
    // scales are already detached.
    Tell(PaneEvent::kLaneRemoved, index);
    lanes_.pop_back();
  }
  while (LaneCount() < count) {
    const int index = LaneCount();
    ComPtr<ChannelPane> lane;
    lane.Attach(CreateLane(index));
    lanes_.push_back(lane);
    // Without a window the scales wait for AttachWindow.
    if (window_ != nullptr) {
      lane->CreateScales(parent_, window_);
      ConnectLaneScales(index);
    }
  }
  LayoutLanes();
  Tell(PaneEvent::kLaneCount, count);
  pendingUpdate_ |= kFullUpdate;
}

HRESULT DataPane::AttachDrawer(int lane, LONG kind, ITrellRecordDrawerFace* drawer) {
  ChildPaneBase* child = lane == -1 ? static_cast<ChildPaneBase*>(timeScale_.Get()) : Lane(lane);
  if (child == nullptr) return E_INVALIDARG;
  if (drawer == nullptr) return E_POINTER;
  // Keeps the drawer alive for the whole call, even if the child does not take it.
  ComPtr<ITrellRecordDrawerFace> held(drawer);
  // The drawer gets its kind and the view before it joins the child, so that it never stands among
  // the child's drawers without them.
  drawer->ApplyUpdate(static_cast<DWORD>(kind));
  drawer->SetRecordView(view_.Get(), 0);
  const HRESULT hr = child->AddDrawer(static_cast<std::uint32_t>(kind), drawer, 255);
  if (lane != -1) pendingUpdate_ |= kFullUpdate;
  // A drawer added during a record missed RecordStart, so it is given the same record and argument
  // now.
  if (recordOpen_) drawer->OnOnlineEvent(2, currentRecord_, recordStartArgument_);
  child->MarkDirty(true);
  return hr;
}

void DataPane::Update(std::uint32_t flags) {
  // The drawers first, then the scales with their drawers once the view is settled.
  for (auto& lane : lanes_) lane->ChildPaneBase::ApplyUpdate(flags);
  if (timeScale_) timeScale_->ApplyUpdate(flags);
  // The drawers' round may have changed where the data ends, so the edge is fitted before the
  // scroll bar and the visible range are worked out from it.
  ClampRightEdge();
  UpdateScrollBar();
  if ((flags & 0x80000000u) != 0) UpdateVisibleRange();
  if (timeScale_) timeScale_->ApplyUpdate(flags);
  for (auto lane : lanes_) lane->ApplyUpdate(flags);
  Tell(PaneEvent::kUpdate, 0);
  InvalidateControls();
}

// Runs the work gathered since the last call, from the pane and from the view together, and
// returns whether there was any. Nothing marked is carried out until this is called.
bool DataPane::PollChanges() {
  DWORD viewFlags = 0;
  if (view_ && FAILED(view_->PollChanges(&viewFlags))) viewFlags = 0;
  const std::uint32_t flags = pendingUpdate_ | viewFlags;
  if (flags == 0) return false;
  // Update needs a bit in the top byte. Flags of 0x2 alone, for example, skip it but still reread
  // the scale controls below and are acknowledged.
  if ((flags & 0xFF000000u) != 0) Update(flags);
  for (int i = 0; i < LaneCount(); ++i) {
    ChannelPane* lane = Lane(i);
    // Marks are kept by lane index and emptied after the loop. They are served only in a pass that
    // some flag has started.
    if (rereadFirst_.Test(static_cast<std::uint32_t>(i)) && lane->Control(1) != nullptr) {
      lane->Control(1)->Reread();
    }
    if (rereadSecond_.Test(static_cast<std::uint32_t>(i)) && lane->Control(2) != nullptr) {
      lane->Control(2)->Reread();
    }
  }
  rereadFirst_ = Qor::Bitset();
  rereadSecond_ = Qor::Bitset();
  // The view gets back just the bits it reported, not those the pane added itself.
  if (view_) view_->AcknowledgeChanges(viewFlags);
  // Clears only what this pass handled, so a different bit raised during Update stays for the next
  // call.
  pendingUpdate_ &= ~flags;
  return true;
}

void DataPane::InvalidateControls() {
  if (zoom_) zoom_->Invalidate(true);
  if (scrollBar_) scrollBar_->Invalidate(false);
  MarkChildrenDirty();
}

void DataPane::MarkChildrenDirty() {
  ForEachChild([](ChildPaneBase& c) { c.MarkDirty(true); });
}

void DataPane::InvalidateChildren() {
  // The locked way in to MarkChildrenDirty, which takes no lock itself.
  Locked lock(*this);
  MarkChildrenDirty();
}

void DataPane::InvalidateStrip(int which, int x0, int x1) {
  Locked lock(*this);
  // `which` is -2 for the time scale and all lanes, -1 for the time scale alone, otherwise one
  // lane; an index without a lane is ignored.
  if (which == -2 || which == -1) timeScale_->InvalidateStrip(x0, x1);
  if (which == -2) {
    for (auto& lane : lanes_) lane->InvalidateStrip(x0, x1);
  } else if (ChannelPane* lane = Lane(which)) {
    lane->InvalidateStrip(x0, x1);
  }
}

// ---- Queries ----------------------------------------------------------------------------------

HRESULT DataPane::GetLaneScaleObject(LONG lane, LONG which, IGraphScale** scale) {
  if (scale == nullptr) return E_POINTER;
  *scale = nullptr;
  ChannelPane* l = Lane(lane);
  if (l == nullptr || (which != 1 && which != 2)) return E_INVALIDARG;
  IGraphScale* s = l->Scale(which);
  if (s == nullptr) return E_INVALIDARG;
  s->AddRef();
  *scale = s;
  return S_OK;
}

HRESULT DataPane::GetVisibleRecordRange(RecordSample* first, RecordSample* last) {
  if (!view_) return E_POINTER;
  RecordSample a, b;
  // The right edge is exclusive, so the last visible position is one before it. Positions below 0
  // are read as 0. When either end does not fall on a sample the answer is S_FALSE and the outputs
  // stay untouched.
  if (view_->PositionToSample(std::max<std::int64_t>(LeftEdge(), 0), &a) != S_OK ||
      view_->PositionToSample(std::max<std::int64_t>(rightEdge_ - 1, 0), &b) != S_OK) {
    return S_FALSE;
  }
  if (a.record > b.record || (a.record == b.record && a.sample > b.sample)) return S_FALSE;
  if (first != nullptr) *first = a;
  if (last != nullptr) *last = b;
  return S_OK;
}

HRESULT DataPane::GetChannelColour(LONG channel, COLORREF* colour) {
  const int lane = LaneOfChannel(channel);
  // The colours are held by lane, not by channel. A lane beyond the end of that list gets black
  // and S_OK.
  if (lane < 0 || lane >= LaneCount() || colour == nullptr) return E_INVALIDARG;
  *colour = static_cast<std::size_t>(lane) < channelColours_.size()
                ? channelColours_[static_cast<std::size_t>(lane)]
                : 0;
  return S_OK;
}

void DataPane::UpdateVisibleRange() {
  RecordSample first, last;
  // No view, or no sample at the left edge, means nothing to show, and all lanes are then given
  // kNoRecord.
  const bool none = !view_ || view_->PositionToSample(std::max<std::int64_t>(LeftEdge(), 0),
                                                      &first) != S_OK;
  if (!none && view_->PositionToSample(std::max<std::int64_t>(rightEdge_ - 1, 0), &last) != S_OK) {
    // Stays in force if the lookup below fails as well; the scales are then set for the first
    // record alone.
    last = first;
    RecordOffset at;
    std::int64_t recordEnd = 0;
    // The right edge may lie in the gap after the last record: its record is the last one.
    if (view_->PositionToRecord(ViewEnd() - 1, &at, &recordEnd) == S_OK) last.record = at.record;
  }
  ComPtr<IHostTraceRecordData> data;
  if (!none) view_->GetRecordData(data.ReleaseAndGetAddressOf());
  for (int i = 0; i < LaneCount(); ++i) {
    ChannelPane* lane = Lane(i);
    // While sampling, a lane is left without a range if the style asks for it or if none of its
    // scales is resolved yet.
    if (none || (sampling_ && ((style_ & kStyleNoRangeWhileSampling) != 0 || !lane->IsResolved()))) {
      lane->UpdateScales(kNoRecord, kNoRecord);
      continue;
    }
    // The lane picks the record whose conversion sets its range; kNoRecord means there is none to
    // set.
    const std::int32_t record = lane->UpdateScales(first.record, last.record);
    if (record != kNoRecord && data) UpdateLaneRange(data.Get(), record, i);
  }
}

bool DataPane::UpdateLaneRange(IHostTraceRecordData* data, std::int32_t record, int index) {
  ChannelPane* lane = Lane(index);
  if (lane == nullptr || data == nullptr) return false;
  // Without this bit in its range word a lane does not take its range from the record, which
  // counts as success.
  if ((lane->rangeWord & 0x40000000u) == 0) return true;
  double scale = 1.0, offset = 0.0;
  const auto channel = static_cast<LONG>(lane->ChannelId(1) & 0xFFFFFFFFu);
  const auto kind = static_cast<DWORD>(lane->ChannelId(1) >> 32) | 0x2000u;
  if (FAILED(data->GetUnitConversion(kind, record, channel, &scale, &offset))) return false;
  // Turns raw values of +32000 and -32000 into units. A scale of 0.005 with offset 0 gives 160 and
  // -160; with offset 400 it gives 162 and -158.
  GraphScaleRange range{(offset + 32000.0) * scale, (offset - 32000.0) * scale};
  // A range without height, as from a scale of 0, is not passed on.
  if (range.maximum == range.minimum) return true;
  // The same three modes as in LaneUnitConversion::Applies leave values alone. In the others a
  // factor of 1000 turns 160 into 160000.
  if (lane->unitMode != 0 && lane->unitMode != 1 && lane->unitMode != 8) {
    range.maximum *= lane->unitFactor;
    range.minimum *= lane->unitFactor;
  }
  if (lane->Scale(1) != nullptr && lane->Control(1) != nullptr) {
    lane->Control(1)->NotifyRange(&range);
  }
  return true;
}

// Works on the first lane only. The range comes in unscaled units and is brought to the lane's
// unit mode here, so callers must not apply the factor themselves.
HRESULT DataPane::SetLaneScaleRange(LONG number, GraphScaleRange range) {
  ChannelPane* lane = Lane(0);
  if (lane == nullptr || range.maximum == range.minimum) return E_FAIL;
  if (lane->unitMode != 0 && lane->unitMode != 1 && lane->unitMode != 8) {
    range.maximum *= lane->unitFactor;
    range.minimum *= lane->unitFactor;
  }
  IGraphScale* scale = lane->Scale(number == 1 ? 1 : 2);
  if (scale == nullptr) return E_FAIL;
  return SUCCEEDED(scale->SetRange(&range)) ? S_OK : E_FAIL;
}

void DataPane::OnLaneScaleChanged(int lane, LONG number, double value,
                                  IHostScaleControl* control) {
  LONG kind = 0;
  const LONG channel = ChannelOfLane(lane, &kind);
  // A hook takes the place of the message, and only the hook receives the control.
  if (hooks.laneScaleChanged) {
    hooks.laneScaleChanged(channel, number, value, control);
    return;
  }
  // Lives on the stack, so a receiver must copy what it needs before it returns.
  LaneScaleMessage message{channel, number, value};
  try {
    SendSubjectMessage(RunTimeIdOf<KivHostNotificationGUID, kLaneScaleChangedMessage>(),
                       reinterpret_cast<LONG_PTR>(&message));
  } catch (...) {
    // Without an id registry there is nobody to tell.
  }
}

void DataPane::ScaleRequest(int lane, LONG number) {
  LONG kind = 0;
  const LONG channel = ChannelOfLane(lane, &kind);
  // As with scale changes, a hook replaces the message; the message carries a value of 0.
  if (hooks.scaleRequest) {
    hooks.scaleRequest(channel, number);
    return;
  }
  LaneScaleMessage message{channel, number, 0.0};
  try {
    SendSubjectMessage(RunTimeIdOf<KivHostNotificationGUID, kScaleRequestMessage>(),
                       reinterpret_cast<LONG_PTR>(&message));
  } catch (...) {
    // Without an id registry there is nobody to tell.
  }
}

int DataPane::LaneAt(POINT p) const {
  // The left border's end is inside and the right border's start outside; -1 means the time scale,
  // kNoLane no child at all.
  if (p.x < BorderX() || p.x >= width_ - BorderX() || p.y < 0 || p.y >= height_) return kNoLane;
  if (timeScale_ && timeScale_->HitTest(p)) return -1;
  for (int i = 0; i < LaneCount(); ++i) {
    if (lanes_[static_cast<std::size_t>(i)]->HitTest(p)) return i;
  }
  return kNoLane;
}

// ---- Window messages --------------------------------------------------------------------------

void DataPane::ForEachObjectOfGroup(int kind,
                                    const std::function<void(InteractiveObject&)>& call) const {
  const InteractiveObject* stopper = nullptr;
  for (const auto& [key, object] : objects_) {
    // The first object that does not let this kind through decides: from then on only objects of
    // its group are called, including those that stand before it. If all let it through, all are
    // called.
    if (!object->LetsThrough(kind)) {
      stopper = object.Get();
      break;
    }
  }
  // Read before the calls, since one of them may remove that object; afterwards its pointer is
  // only compared with null.
  const int group = stopper != nullptr ? stopper->Group() : 0;
  ForEachObject([&](InteractiveObject& o) {
    if (stopper == nullptr || o.Group() == group) call(o);
  });
}

void DataPane::OnLButtonDown(UINT keys, POINT p) {
  ForEachObjectOfGroup(1, [&](InteractiveObject& o) { o.OnMouse(kMouseLButtonDown, keys, p); });
}

void DataPane::OnMouseMove(UINT keys, POINT p) {
  ForEachObjectOfGroup(2, [&](InteractiveObject& o) { o.OnMouse(kMouseMove, keys, p); });
}

void DataPane::OnLButtonUp(UINT keys, POINT p) {
  // Sent to all objects, not to a group, so that a release reaches the object that took the press
  // even if another now blocks the way.
  ForEachObject([&](InteractiveObject& o) { o.OnMouse(kMouseLButtonUp, keys, p); });
}

void DataPane::OnRButtonDown(UINT keys, POINT p) {
  ForEachObject([&](InteractiveObject& o) { o.OnMouse(kMouseRButtonDown, keys, p); });
}

void DataPane::OnRButtonUp(UINT keys, POINT p) {
  ForEachObject([&](InteractiveObject& o) { o.OnMouse(kMouseRButtonUp, keys, p); });
}

void DataPane::OnLButtonDblClk(UINT keys, POINT p) {
  ForEachObject([&](InteractiveObject& o) { o.OnMouse(kMouseLButtonDblClk, keys, p); });
}

void DataPane::OnTimer(UINT_PTR id) {
  ForEachObject([&](InteractiveObject& o) { o.OnTimer(id); });
}

bool DataPane::OnNotify(int code, const void* header) {
  bool handled = false;
  ForEachObject([&](InteractiveObject& o) {
    // All objects see the notification, also after one has handled it.
    if (o.OnNotify(code, header)) handled = true;
  });
  return handled;
}

bool DataPane::OnSetCursor(HWND window, int hitCode, int message) {
  std::vector<ComPtr<InteractiveObject>> all;
  for (const auto& [key, object] : objects_) all.push_back(object);
  bool set = false;
  for (auto& object : all) {
    const int answer = object->OnSetCursor(window, hitCode, message);
    if (answer != 0) set = true;
    // An answer of 1 ends the round; any other non-zero answer counts as set but lets later
    // objects act too. That early end is why ForEachObject is not used.
    if (answer == 1) break;
  }
  return set;
}

void DataPane::FillRatioMenu(HMENU menu, int first, int end) const {
  if (menu == nullptr) return;
  // The old entries go first, so without a zoom control the menu is left empty.
  for (int n = GetMenuItemCount(menu); n > 0; --n) DeleteMenu(menu, 0, MF_BYPOSITION);
  if (!zoom_) return;
  for (int id = first; id < end; ++id) {
    Qor::Rational r;
    if (!zoom_->RatioOfCommand(id, &r)) continue;
    // Numerator and denominator are compared one by one, so 1/2 and 2/4 count as different ratios.
    const bool current = r.numerator == ratio_.numerator && r.denominator == ratio_.denominator;
    const Qor::String text = zoom_->RatioText(r);
    AppendMenuW(menu, MF_STRING | (current ? MF_CHECKED : 0u), static_cast<UINT_PTR>(id),
                reinterpret_cast<LPCWSTR>(text.c_str()));
  }
}

// ---- Settings record --------------------------------------------------------------------------

void DataPane::Save(Qor::BinOStream& out) const {
  out << kPaneRecordVersion << kPaneRecordSecondVersion;
  // No counts or keys are written. The data can only be read back by a pane with the same objects
  // and lanes in the same order.
  for (const auto& [key, object] : objects_) object->Save(out);
  for (const auto& lane : lanes_) lane->Save(out);
}

void DataPane::Load(Qor::BinIStream& in) {
  std::int32_t version = 0;
  in >> version;
  if (!in.Good()) return;
  // A newer record is refused with an exception, since its layout is unknown; an older one is
  // passed over without reading further, which leaves the present settings.
  if (version > kPaneRecordVersion) throw XQor(QOR_E_NEWERVERSION);
  if (version < kPaneRecordVersion) return;
  std::int32_t second = 0;
  in >> second;
  if (!in.Good()) return;
  // Unlike the first number, an older second one is accepted and reading goes on.
  if (second > kPaneRecordSecondVersion) throw XQor(QOR_E_NEWERVERSION);
  // Must keep the order of Save, as each object and lane reads on from where the one before it
  // stopped.
  for (const auto& [key, object] : objects_) object->Load(in);
  for (const auto& lane : lanes_) lane->Load(in);
}

}  // namespace TrellDraw
