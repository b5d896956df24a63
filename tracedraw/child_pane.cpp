/*
 * Draws one lane of a data pane through a list of drawers sorted by layer, and keeps the lane's
 * two scales in step with them. Changes mark a horizontal dirty range per layer. A paint pass
 * takes its range from ComputeRange, draws with DrawSegment, copies the result to the screen with
 * Blit and clears the marks in FinishPass. In a buffered pane the layers draw into bitmaps used as
 * rings, so that scrolling moves an offset instead of pixels. ChannelPane adds the scales, their
 * controls, and the units and ranges they show.
 */
#include "tracedraw/child_pane.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "foundation/xqor.h"
#include "graph/graph_scale.h"
#include "hostclient/runtime_ids.h"
#include "foundation/ui/window_utils.h"
#include "platform/win/gdi/user_draw.h"
#include "platform/win/gdi/wingdi.h"
#include "tracedraw/data_pane.h"
#include "tracedraw/drawer_base.h"
#include "tracedraw/time_axis.h"

namespace TrellDraw {
namespace {

// Save writes this number. Load accepts it and lower ones, and throws QOR_E_NEWERVERSION for a
// higher one.
constexpr LONG kLaneRecordVersion = 3;
// Cuts bits 28, 30 and 31 out of a flags word before the layer's own state bits are set in it.
constexpr std::uint32_t kLaneAllFlagsMask = 0x2FFFFFFF;

// Takes over the BSTR: the text is copied and then freed, so the caller must not use or free it
// again. Null gives an empty string.
std::u16string FromBstr(BSTR text) {
  std::u16string s = text != nullptr ? std::u16string(text) : std::u16string();
  if (text != nullptr) SysFreeString(text);
  return s;
}

}  // namespace

// ---- ChildPaneBase ---------------------------------------------------------------------------

ChildPaneBase::ChildPaneBase(DataPane* owner, int index) : owner_(owner), index_(index) {}

ChildPaneBase::~ChildPaneBase() = default;

HRESULT ChildPaneBase::QueryInterface(REFIID iid, void** out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  // Both ids get the same pointer, so a client comparing IUnknown pointers sees one object.
  if (iid == IID_IUnknown || iid == IID_IDragScaleObserver) {
    *out = static_cast<IDragScaleObserver*>(this);
    AddRef();
    return S_OK;
  }
  return E_NOINTERFACE;
}

ULONG ChildPaneBase::AddRef() { return static_cast<ULONG>(InterlockedIncrement(&refs_)); }

// The count is returned from the local copy, because after the delete refs_ no longer exists.
ULONG ChildPaneBase::Release() {
  const LONG left = InterlockedDecrement(&refs_);
  if (left == 0) delete this;
  return static_cast<ULONG>(left);
}

// The key sorts the drawers, and key / 256 is the layer: keys 1280 to 1535 belong to layer 5. A
// null drawer or a failing GetLayer counts as key 0, which is layer 0.
int ChildPaneBase::KeyOf(ITrellRecordDrawerFace* drawer) {
  LONG key = 0, left = 0, right = 0;
  if (drawer == nullptr || FAILED(drawer->GetLayer(&key, &left, &right))) return 0;
  return static_cast<int>(key);
}

// The new rectangle must be stored before FitLayerDcs, which sizes the bitmaps from rect_, and
// before the drawers are given its address.
void ChildPaneBase::SetLayout(std::uint32_t laneFlags, POINT origin, const RECT& rect, int, int,
                              int) {
  laneFlags_ = laneFlags;
  origin_ = origin;
  Layer& base = layers_[0];
  if (owner_->IsBuffered()) {
    base.flags = (base.flags & kLaneAllFlagsMask) | kLayerBuffered | kLayerRerender;
  } else {
    base.flags &= 0x7FFFFFFF;
  }
  base.flags &= ~kLayerWhiteTransparent;
  // ring_ is a column offset modulo the lane's width, so it means nothing for another width. With
  // the same width it is kept.
  if (rect.right - rect.left != rect_.right - rect_.left) ring_ = 0;
  rect_ = rect;
  laidOut_ = rect;
  FitLayerDcs();
  // Every layer is drawn again.
  for (Layer& layer : layers_) layer.flags = (layer.flags & ~kLayerDrawn) | kLayerRerender;
  owner_->InvalidateRect(rect_, false);
  for (auto& d : drawers_) d->SetLaneRect(static_cast<LONG>(laneFlags_), &rect_);
}

// Gives each buffered layer a bitmap of the lane's size and takes it from the others. A bitmap
// that already fits is kept with its pixels, so calling this again costs little.
void ChildPaneBase::FitLayerDcs() {
  const int width = rect_.right - rect_.left;
  const int height = rect_.bottom - rect_.top;
  for (std::size_t i = 0; i < layers_.size(); ++i) {
    auto& dc = layerDcs_[i];
    if ((layers_[i].flags & kLayerBuffered) == 0) {
      dc.reset();
      continue;
    }
    if (dc && dc->Width() == width && dc->Height() == height) continue;
    // The old bitmap is released before the new one is made, so the two never take up memory
    // together, and the slot is null if the constructor throws.
    dc.reset();
    try {
      dc = std::make_unique<ScreenBitMapDC>(width, height);
    } catch (const XQor&) {
      // No bitmap for this layer now: the child paints unbuffered until one can be made.
      dc.reset();
    }
  }
}

void ChildPaneBase::ApplyScheme(IUnknown* scheme, LONG a, LONG b) {
  for (auto& d : drawers_) d->ApplyScheme(scheme, a, b);
}

// Ties the drawer to the pane and this lane, then files it by key. Because drawers_ is sorted,
// each layer owns one unbroken index range: keys 0, 300, 1290 and 1300 give layer 0 the range
// [0,1), layer 1 [1,2) and layer 5 [2,4).
HRESULT ChildPaneBase::AddDrawer(std::uint32_t flags, ITrellRecordDrawerFace* drawer, int alpha) {
  if (drawer == nullptr) return E_POINTER;
  drawer->SetDrawingService(owner_);
  drawer->SetPaneIndex(0, index_);
  drawer->SetLaneRect(static_cast<LONG>(laneFlags_), &rect_);
  drawers_.emplace_back(drawer);
  // The sort must be stable: drawers with equal keys keep the order in which they were added, and
  // that is the order they draw in.
  std::stable_sort(drawers_.begin(), drawers_.end(),
                   [](const ComPtr<ITrellRecordDrawerFace>& a,
                      const ComPtr<ITrellRecordDrawerFace>& b) {
                     return KeyOf(a.Get()) < KeyOf(b.Get());
                   });
  const int layerIndex = KeyOf(drawer) / 256;
  // Bit 31 of the flags asks to set up the drawer's layer as a buffered one. It has no effect in
  // an unbuffered pane or for a key outside the layers. Clone passes 0 here, so the layer settings
  // it has copied stay as they are.
  if ((flags & 0x80000000u) != 0 && owner_->IsBuffered() && layerIndex >= 0 &&
      layerIndex < kLayerCount) {
    Layer& layer = layers_[static_cast<std::size_t>(layerIndex)];
    layer.flags = (flags & kLaneAllFlagsMask) | kLayerBuffered | kLayerRerender;
    layer.alpha = alpha;
    // Without this flag DrawSegment neither prefills the layer with white nor treats white as
    // transparent when composing it.
    if (alpha != 255) layer.flags &= ~kLayerWhiteTransparent;
    if ((flags & kLayerSelfComposed) != 0) layer.flags |= kLayerSelfComposed;
    FitLayerDcs();
  }
  // An insertion shifts the indices of the drawers behind it, so all ranges are built anew. A
  // layer without drawers stays at -1, which DrawSegment skips.
  for (Layer& layer : layers_) layer.first = layer.end = -1;
  for (std::size_t i = 0; i < drawers_.size(); ++i) {
    const int l = KeyOf(drawers_[i].Get()) / 256;
    // A drawer whose key lies outside the layers stays in the list and still gets events, but no
    // layer draws it.
    if (l < 0 || l >= kLayerCount) continue;
    Layer& layer = layers_[static_cast<std::size_t>(l)];
    if (layer.first == -1) layer.first = static_cast<int>(i);
    layer.end = static_cast<int>(i) + 1;
  }
  // The new drawer may reach further sideways than the others, so ComputeRange must measure the
  // extents again.
  needsMeasuring_ = true;
  return S_OK;
}

// A drawer goes if both its kind and its channel match. A kindMask of 0 stands for any kind and
// kNoChannelRef for any channel, so the two together empty the lane.
HRESULT ChildPaneBase::RemoveDrawers(std::uint32_t kindMask, std::uint64_t idPair) {
  if (kindMask == 0 && idPair == kNoChannelRef) {
    drawers_.clear();
  } else {
    const bool anyChannel = idPair == kNoChannelRef;
    // Walking from the end keeps the indices still to be visited valid after an erase.
    for (std::size_t i = drawers_.size(); i-- > 0;) {
      ITrellRecordDrawerFace* d = drawers_[i].Get();
      const bool kindMatches =
          kindMask == 0 || (static_cast<std::uint32_t>(d->GetKind()) & kindMask) != 0;
      const bool idMatches = anyChannel || d->GetChannelRef() == idPair;
      if (kindMatches && idMatches) drawers_.erase(drawers_.begin() + static_cast<long>(i));
    }
  }
  // The erased drawers have shifted the others, so the old index ranges would draw wrong drawers
  // or run past the end of the list.
  for (Layer& layer : layers_) layer.first = layer.end = -1;
  for (std::size_t i = 0; i < drawers_.size(); ++i) {
    const int l = KeyOf(drawers_[i].Get()) / 256;
    if (l < 0 || l >= kLayerCount) continue;
    Layer& layer = layers_[static_cast<std::size_t>(l)];
    if (layer.first == -1) layer.first = static_cast<int>(i);
    layer.end = static_cast<int>(i) + 1;
  }
  needsMeasuring_ = true;
  return S_OK;
}

void ChildPaneBase::ApplyUpdate(std::uint32_t flags) {
  for (auto& d : drawers_) d->ApplyUpdate(flags);
}

// The sampling methods pass their news to the drawers as a numbered event: 1 start of sampling, 2
// start of a record, 4 end of a record, 5 stop of sampling, 6 sink notification. FinishPass sends
// 7.
void ChildPaneBase::OnSamplingStart(LONG value) {
  if (owner_->Sampling()) owner_->InvalidateRect(rect_, false);
  for (auto& d : drawers_) d->OnOnlineEvent(1, 0, value);
}

void ChildPaneBase::OnRecordStart(std::int32_t record, LONG argument) {
  for (auto& d : drawers_) d->OnOnlineEvent(2, record, argument);
}

void ChildPaneBase::OnRecordEnd(std::int32_t record, LONG argument) {
  for (auto& d : drawers_) d->OnOnlineEvent(4, record, argument);
}

void ChildPaneBase::OnSamplingStop(LONG flag) {
  for (auto& d : drawers_) d->OnOnlineEvent(5, 0, flag);
}

void ChildPaneBase::OnSinkNotification(std::int32_t record, LONG argument) {
  for (auto& d : drawers_) d->OnOnlineEvent(6, record, argument);
}

void ChildPaneBase::GiveRecordView(IHostRecordView* view, DWORD flags) {
  for (auto& d : drawers_) d->SetRecordView(view, flags);
}

// Asks each drawer from which position its picture has changed, marks the lane dirty from the
// smallest answer to the right edge, and then scrolls or invalidates it.
void ChildPaneBase::OnNewData(std::int64_t end, std::int64_t negMoved, std::int64_t* changed) {
  // p0: the position up to which the data can no longer change (the end of the last delivery).
  const std::int64_t p0 = lastEnd_;
  lastEnd_ = end;
  std::int64_t d = end + negMoved;
  std::int64_t largest = std::numeric_limits<std::int64_t>::min();
  bool first = true;
  for (auto& drawer : drawers_) {
    // Preset for each drawer afresh, so one drawer's answer cannot leak into the next one's. A
    // drawer that fails the call has no say in the range.
    std::int64_t from = end + negMoved;
    if (FAILED(drawer->OnNewData(end, negMoved, &from))) continue;
    largest = std::max(largest, from);
    LONG key = 0, leftMargin = 0, rightMargin = 0;
    drawer->GetLayer(&key, &leftMargin, &rightMargin);
    // An answer before the last delivery's end is held to at most the drawer's left margin before
    // it. With p0 1000 and a margin of 20, an answer of 900 becomes 980, while 990 stays.
    if (from < p0) from = std::max(from, p0 - leftMargin);
    d = first ? from : std::min(d, from);
    first = false;
  }
  // The caller gets the largest answer as the drawers gave it, before the margin limit above. If
  // no drawer answered, it gets end + negMoved.
  if (changed != nullptr) *changed = first ? d : largest;
  const std::int64_t x64 = owner_->ClientXOfPosition(d);
  // The limit keeps later int arithmetic from overflowing: twice 0x3FFFFFFF still fits in 31 bits,
  // while a far position's x may not fit in an int at all.
  const int x = static_cast<int>(std::clamp<std::int64_t>(x64, -0x3FFFFFFF, 0x3FFFFFFF));
  // Layers 2 and 3 are drawn again, and layer 0 with them because of the forced flag. The mark is
  // set before the scroll, since ScrollBy carries dirty ranges along with the pixels.
  if (x < rect_.right) MarkRange(x, rect_.right, 2, 4, true);
  const int moved = static_cast<int>(std::clamp<std::int64_t>(-negMoved, -0x3FFFFFFF, 0x3FFFFFFF));
  if (owner_->IsFollowingSampling() && moved != 0) {
    ScrollContent(-moved, x);
    return;
  }
  if (owner_->IsBuffered()) {
    owner_->InvalidateRect(rect_, false);
  } else if (owner_->IsFollowingSampling()) {
    // A nonzero move has returned above, so dx is 0 here: nothing is shifted and the lane is just
    // invalidated from x on, or wholly if its pixels cannot be kept.
    ScrollContent(-moved, x);
  }
}

HRESULT ChildPaneBase::Load(Qor::BinIStream&) { return S_OK; }
HRESULT ChildPaneBase::Save(Qor::BinOStream&) const { return S_OK; }

// The right and bottom edges are outside, so a point on the border between two adjoining lanes
// hits one of them and not both.
bool ChildPaneBase::HitTest(POINT p) const {
  return p.x >= rect_.left && p.x < rect_.right && p.y >= rect_.top && p.y < rect_.bottom;
}

void ChildPaneBase::Widen(Layer& layer, int x0, int x1) const {
  if (x0 >= x1) return;
  if (layer.DirtyEmpty()) {
    layer.dirty.left = x0;
    layer.dirty.right = x1;
  } else {
    layer.dirty.left = std::min(layer.dirty.left, static_cast<LONG>(x0));
    layer.dirty.right = std::max(layer.dirty.right, static_cast<LONG>(x1));
  }
  layer.dirty.top = rect_.top;
  layer.dirty.bottom = rect_.bottom;
}

// Marks the full laid-out rectangle in all layers. Without `invalidate` no paint is requested
// here, so the caller must see to that.
void ChildPaneBase::MarkDirty(bool invalidate) {
  for (Layer& layer : layers_) {
    layer.dirty = laidOut_;
    layer.flags = (layer.flags & ~kLayerDrawn) | kLayerRerender;
  }
  if (invalidate) owner_->InvalidateRect(rect_, false);
}

// Widens the dirty range of the layers from firstLayer up, but sets just firstLayer to endLayer -
// 1 to be drawn again. The layers above need their range because they must be composed again over
// what changed below them. When forced, layer 0 is redrawn too and all layers are widened: (2, 4,
// true) redraws 0, 2 and 3, and the other layers that have a bitmap are composed from it.
void ChildPaneBase::MarkRange(int x0, int x1, int firstLayer, int endLayer, bool forced) {
  int walkFrom = firstLayer;
  if (forced || firstLayer > 7) {
    Widen(layers_[0], x0, x1);
    layers_[0].flags = (layers_[0].flags & ~kLayerDrawn) | kLayerRerender;
    walkFrom = 1;
  }
  for (int l = std::max(walkFrom, 0); l < kLayerCount; ++l) {
    Layer& layer = layers_[static_cast<std::size_t>(l)];
    Widen(layer, x0, x1);
    if (l >= firstLayer && l < endLayer) layer.flags = (layer.flags & ~kLayerDrawn) | kLayerRerender;
  }
}

// Redraws layer 5 and the base under it in the strip. Other layers with bitmaps are just composed
// again.
void ChildPaneBase::InvalidateStrip(int x0, int x1) {
  owner_->InvalidateRect(RECT{x0, rect_.top, x1, rect_.bottom}, false);
  MarkRange(x0, x1, 5, 6, true);
}

// Shifts the lane's picture by dx, to the left when negative. Buffered, the ring offset, dirty
// ranges and translucent rectangles move together; unbuffered, the window's own pixels are
// scrolled. A lane that cannot reuse its pixels is marked dirty as a whole.
void ChildPaneBase::ScrollBy(int dx, bool buffered) {
  if (dx == 0) return;
  if (!KeepsPixelsOnScroll()) {
    MarkDirty(true);
    return;
  }
  if (buffered) {
    // The layers' pixels move by dx now (unless a sweep draws over them in place), with their
    // dirty ranges; the uncovered strip becomes dirty. The bitmaps are rings: the pixel that
    // showed client x shows x + dx once the ring's origin has moved back by dx.
    const int width = rect_.right - rect_.left;
    if (std::abs(dx) < width && !owner_->IsSweeping()) {
      // With width 500 and offset 0, dx -10 gives 10 and dx 10 gives 490. Adding the width before
      // the second % is needed because % of a negative number is negative in C++.
      ring_ = static_cast<int>(((ring_ - dx) % width + width) % width);
    }
    for (Layer& layer : layers_) {
      if (!layer.DirtyEmpty()) {
        layer.dirty.left += dx;
        layer.dirty.right += dx;
        // The part of a dirty range that has left the lane is cut off. If nothing remains, the
        // range becomes empty.
        layer.dirty.left = std::max(layer.dirty.left, rect_.left);
        layer.dirty.right = std::min(layer.dirty.right, rect_.right);
        if (layer.dirty.left >= layer.dirty.right) layer.dirty.left = layer.dirty.right = 0;
      }
      if (layer.hasRect) {
        layer.translucent.left += dx;
        layer.translucent.right += dx;
      }
    }
    // What the drawers draw beside a position (an event mark's half width) reaches from the
    // uncovered strip into the kept pixels: the strip is widened by those extents.
    if (std::abs(dx) >= width) {
      // A move by the full width or more leaves no pixel that could be kept.
      MarkDirty(false);
    } else if (dx < 0) {
      // With the right edge at 600, dx -10 and a left extent of 8, the range is 582..600: 10 new
      // columns, and 8 old ones that a mark in the new strip can reach into.
      MarkRange(std::max(rect_.right + dx - leftExtent_, static_cast<int>(rect_.left)),
                rect_.right, 0, kLayerCount, false);
    } else {
      MarkRange(rect_.left, std::min(rect_.left + dx + rightExtent_, static_cast<int>(rect_.right)),
                0, kLayerCount, false);
    }
    // Just the bitmaps' origin has moved so far. The screen shows the shift when the next paint
    // copies the whole lane.
    owner_->InvalidateRect(rect_, false);
  } else {
    owner_->ScrollWindow(dx, rect_);
  }
}

// Translates client columns into bitmap columns, as one piece or as two when the range crosses the
// wrap. With the lane at 100..600 and ring_ 10, the wrap is at 590: x 100 to 589 have shift -90
// and land in columns 10 to 499, and x 590 to 599 have shift -590 and land in columns 0 to 9.
int ChildPaneBase::RingPieces(int x0, int x1, RingPiece (&pieces)[2]) const {
  const int width = rect_.right - rect_.left;
  const int ring = width > 0 ? ring_ % width : 0;
  // Client x from the wrap on lies at the start of the bitmap.
  const int wrap = static_cast<int>(rect_.right) - ring;
  const int first = ring - static_cast<int>(rect_.left);
  x0 = std::max(x0, static_cast<int>(rect_.left));
  x1 = std::min(x1, static_cast<int>(rect_.right));
  // An empty range still gives one piece of no width, so that DrawLayer makes its pass and the
  // drawers can be called with an empty clip.
  if (x0 >= x1) {
    pieces[0] = {x0, x0, x0 < wrap ? first : first - width};
    return 1;
  }
  int n = 0;
  if (x0 < wrap) pieces[n++] = {x0, std::min(x1, wrap), first};
  if (x1 > wrap) pieces[n++] = {std::max(x0, wrap), x1, first - width};
  return n;
}

// fromX is where the new data begins. If it is at or left of the lane's left edge, no old pixel is
// worth keeping and the lane is drawn anew.
void ChildPaneBase::ScrollContent(int dx, int fromX) {
  if (owner_->IsBuffered()) {
    if (rect_.left < fromX) {
      ScrollBy(dx, true);
    } else {
      MarkDirty(true);
    }
    return;
  }
  if (!KeepsPixelsOnScroll()) {
    MarkDirty(true);
    return;
  }
  if (rect_.left < fromX && dx != 0) owner_->ScrollWindow(dx, rect_);
  // After the scroll everything from fromX to the right edge is out of date, not just the
  // uncovered strip.
  owner_->InvalidateRect(RECT{std::max(static_cast<LONG>(fromX), rect_.left), rect_.top,
                              rect_.right, rect_.bottom},
                         false);
}

// Ends a paint pass. The dirty ranges are cleared here and not while drawing, because one pass may
// draw several segments and each needs them. Bit 30 clears them even if nothing was drawn; bit 31
// sends the drawers event 7.
void ChildPaneBase::FinishPass(std::uint32_t flags) {
  if (clearAfterPass_ || (flags & 0x40000000u) != 0) {
    clearAfterPass_ = false;
    for (Layer& layer : layers_) {
      layer.dirty = RECT{0, 0, 0, 0};
      layer.flags &= ~kLayerRerender;
    }
  }
  if ((flags & 0x80000000u) != 0) {
    for (auto& d : drawers_) d->OnOnlineEvent(7, 0, 0);
  }
}

// ---- Painting ---------------------------------------------------------------------------------

void ChildPaneBase::DrawBorder(HDC dc) {
  if (dc == nullptr) return;
  if ((owner_->style_ & kStylePrint) != 0) {
    if (rect_.bottom - rect_.top < 1 || index_ < 0) return;
    // The pen is 0.3 mm wide whatever the printer's resolution: at 11.8 pixels per millimetre 3.54
    // is rounded to 4.
    const int width = static_cast<int>(0.3 * owner_->PixelsPerMillimetreX(dc) + 0.5);
    HPEN pen = CreatePen(PS_SOLID, width, RGB(0, 0, 0));
    HGDIOBJ old = SelectObject(dc, pen);
    const RECT r{rect_.left - DataPane::BorderX(), rect_.top - DataPane::BorderY(),
                 rect_.right + DataPane::BorderX(), rect_.bottom + DataPane::BorderY()};
    // In print just the left and bottom edges are drawn. The rectangle's bottom is exclusive, so
    // the last row is bottom - 1.
    MoveToEx(dc, r.left, r.top, nullptr);
    LineTo(dc, r.left, r.bottom - 1);
    LineTo(dc, r.right, r.bottom - 1);
    // The pen must be out of the device context before it is deleted, since GDI does not delete a
    // selected object.
    SelectObject(dc, old);
    DeleteObject(pen);
    return;
  }
  const RECT frame{rect_.left - 1, rect_.top - 1, rect_.right + 1, rect_.bottom + 1};
  if (rect_.bottom > rect_.top) {
    if (RectVisible(dc, &frame)) Draw3dFrame(dc, frame);
  } else {
    // A lane without height still has a frame two pixels high, which is filled with the button
    // colour. ExtTextOutW with ETO_OPAQUE and no text fills a rectangle with the background colour
    // without a brush.
    const COLORREF old = SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
    ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &frame, nullptr, 0, nullptr);
    SetBkColor(dc, old);
  }
}

// Keeps the widest reach to each side among the drawers whose key is in the given range.
// ComputeRange and ScrollBy widen their ranges by it.
void ChildPaneBase::MeasureDrawers(int keyFrom, int keyTo) {
  leftExtent_ = rightExtent_ = 0;
  for (auto& d : drawers_) {
    LONG key = 0, left = 0, right = 0;
    if (FAILED(d->GetLayer(&key, &left, &right)) || key < keyFrom || key > keyTo) continue;
    leftExtent_ = std::max(leftExtent_, static_cast<int>(left));
    rightExtent_ = std::max(rightExtent_, static_cast<int>(right));
  }
}

// Finds the columns a pass must draw: the whole lane if bit 24 is set, the union of the layers'
// dirty ranges if buffered, else the part of the region inside the lane. The result is widened by
// the drawers' extents: 200..260 with extents 8 and 5 gives 192..265.
bool ChildPaneBase::ComputeRange(const RECT* region, std::uint32_t passFlags, HDC dc, int* left,
                                 int* right) {
  int l = rect_.left, r = rect_.right;
  if ((passFlags & 0x01000000u) != 0) {
    // The whole child.
  } else if ((passFlags & kPassBuffered) != 0) {
    bool any = false;
    for (const Layer& layer : layers_) {
      if (layer.DirtyEmpty()) continue;
      l = any ? std::min(l, static_cast<int>(layer.dirty.left)) : static_cast<int>(layer.dirty.left);
      r = any ? std::max(r, static_cast<int>(layer.dirty.right)) : static_cast<int>(layer.dirty.right);
      any = true;
    }
    if (!any) l = r = 0;
  } else {
    RECT box = rect_;
    if (region != nullptr) {
      box.left = std::max(region->left, rect_.left);
      box.right = std::min(region->right, rect_.right);
      // A region wholly above or below the lane leaves nothing to draw, however wide it is.
      if (region->top >= rect_.bottom || region->bottom <= rect_.top) box.left = box.right = 0;
    }
    l = box.left;
    r = box.right;
    // DrawSegment skips layers with an empty dirty range, so an unbuffered pass has to mark the
    // region first or nothing would be drawn.
    MarkRange(l, r, 0, kLayerCount, false);
  }
  if (needsMeasuring_) {
    // Keys 0 to 2047 are layers 0 to 7. Without a device context the extents are used for now, but
    // they are measured again at the next call.
    MeasureDrawers(0, 2047);
    if (dc != nullptr) needsMeasuring_ = false;
  }
  if (l >= r) {
    *left = *right = 0;
    return false;
  }
  *left = l - leftExtent_;
  *right = r + rightExtent_;
  return true;
}

// Tries again to make missing bitmaps and says whether a buffered pass is possible. One buffered
// layer without its bitmap is enough to say no, as its content would be missing from the
// composition.
bool ChildPaneBase::BuffersReady() {
  if (!owner_->IsBuffered()) return false;
  FitLayerDcs();
  for (std::size_t i = 0; i < layers_.size(); ++i) {
    if ((layers_[i].flags & kLayerBuffered) != 0 && !layerDcs_[i]) return false;
  }
  return layerDcs_[0] != nullptr;
}

// The bitmaps did not take part in this pass and may be out of date, so everything is marked. Blit
// copies again once unbufferedPass_ is false.
void ChildPaneBase::EndUnbufferedPass() {
  unbufferedPass_ = false;
  // The buffers are drawn again in full at the next paint.
  for (Layer& layer : layers_) {
    layer.dirty = laidOut_;
    layer.flags = (layer.flags & ~kLayerDrawn) | kLayerRerender;
  }
}

void ChildPaneBase::FillBackground(HDC dc, COLORREF colour) {
  FillRange(dc, rect_.left, rect_.right, colour, owner_->IsBuffered());
  // With empty dirty ranges DrawSegment skips the layers, so the plain fill is not drawn over
  // until something is marked again.
  if (owner_->IsBuffered() && layerDcs_[0]) {
    for (Layer& layer : layers_) layer.dirty = RECT{0, 0, 0, 0};
  }
}

// Fills columns of the lane, cut to its rectangle. In the base bitmap the rows start at 0 and the
// columns follow the ring; on a device context client coordinates are used. If `buffered` is set
// but there is no base bitmap, the device context is filled instead.
void ChildPaneBase::FillRange(HDC dc, int x0, int x1, COLORREF colour, bool buffered) {
  x0 = std::max(x0, static_cast<int>(rect_.left));
  x1 = std::min(x1, static_cast<int>(rect_.right));
  if (x0 >= x1 || rect_.bottom <= rect_.top) return;
  HBRUSH brush = CreateSolidBrush(colour);
  if (buffered && layerDcs_[0]) {
    RingPiece pieces[2];
    const int count = RingPieces(x0, x1, pieces);
    for (int k = 0; k < count; ++k) {
      const RECT r{pieces[k].x0 + pieces[k].shift, 0, pieces[k].x1 + pieces[k].shift,
                   rect_.bottom - rect_.top};
      FillRect(layerDcs_[0]->Handle(), &r, brush);
    }
  } else if (dc != nullptr) {
    const RECT r{x0, rect_.top, x1, rect_.bottom};
    if (RectVisible(dc, &r)) FillRect(dc, &r, brush);
  }
  DeleteObject(brush);
}

// Runs a layer's drawers over one clip. They work with client x and with the lane's top at y 0,
// and the viewport origin takes this to the right place. When the clip crosses the ring's wrap,
// the same drawers run twice, each time with another origin and clip.
void ChildPaneBase::DrawLayer(int index, HDC target, bool own, std::int64_t from, std::int64_t to,
                              RecordOffset at, int x, const RECT& clip, DWORD passFlags,
                              TickLayout* axis, void* data, bool viewportIsChild) {
  Layer& layer = layers_[static_cast<std::size_t>(index)];
  (void)own;
  const bool clipped = !(index_ < 0 && (owner_->style_ & kStylePrint) != 0);
  // Into a layer bitmap the range is drawn in the pieces of the ring, each clipped to its own
  // columns; onto a device context in one piece, the child's top at y 0.
  RingPiece pieces[2] = {{clip.left, clip.right, 0}, {0, 0, 0}};
  const int count = viewportIsChild ? RingPieces(clip.left, clip.right, pieces) : 1;
  for (int k = 0; k < count; ++k) {
    const RingPiece& piece = pieces[k];
    // The origin and clip set below are undone by RestoreDC. Otherwise the clips of successive
    // pieces and layers would intersect, and the second piece would come out empty.
    const int saved = SaveDC(target);
    if (viewportIsChild) {
      SetViewportOrgEx(target, piece.shift, 0, nullptr);
    } else {
      POINT org{0, 0};
      GetViewportOrgEx(target, &org);
      // The lane's top is added to the origin already set, so an offset the caller has chosen for
      // the target is kept.
      SetViewportOrgEx(target, org.x, org.y + rect_.top, nullptr);
    }
    const RECT rel{piece.x0, 0, piece.x1, rect_.bottom - rect_.top};
    if (clipped) IntersectClipRect(target, rel.left, rel.top, rel.right, rel.bottom);
    if ((passFlags & kPassFillWhite) != 0) {
      FillRect(target, &rel, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    }
    // For a layer without drawers `first` is -1 and the loop does not run.
    for (int i = layer.first; i >= 0 && i < layer.end; ++i) {
      ITrellRecordDrawerFace* d = drawers_[static_cast<std::size_t>(i)].Get();
      // With an empty clip the drawers are still called, unless bit 29 of the pass flags forbids
      // it.
      if (rel.left >= rel.right && (passFlags & 0x20000000u) != 0) continue;
      d->Draw(target, from, to, at, x, &rel, passFlags, axis, data);
    }
    RestoreDC(target, saved);
  }
  layer.flags |= kLayerDrawn;
}

// Draws one stretch of positions through the layers from the bottom up. Unbuffered, each layer
// draws straight on dc. Buffered, a layer with its own bitmap is redrawn there if needed and then
// composed onto the base bitmap, while the rest draw on the base directly. The screen is not
// touched in that case: Blit copies the base.
void ChildPaneBase::DrawSegment(HDC dc, std::int64_t from, std::int64_t to, RecordOffset at,
                                int x, const RECT& segment, DWORD recordFlags, TickLayout* axis,
                                void* data, bool direct) {
  if (rect_.bottom <= rect_.top) return;
  const bool buffered = !direct && (recordFlags & kPassBuffered) != 0 && layerDcs_[0] != nullptr;
  if (!buffered && (dc == nullptr || !RectVisible(dc, &rect_))) return;
  for (int index = 0; index < kLayerCount; ++index) {
    Layer& layer = layers_[static_cast<std::size_t>(index)];
    if (layer.first < 0 || layer.first == layer.end) continue;
    if (layer.DirtyEmpty()) {
      layer.dirty = RECT{0, 0, 0, 0};
      layer.flags &= ~kLayerRerender;
      continue;
    }
    // The clip: the layer's dirty range within the segment.
    RECT clip{std::max(layer.dirty.left, segment.left), segment.top,
              std::min(layer.dirty.right, segment.right), segment.bottom};
    // A segment of no width is still drawn if it lies within the dirty range: with dirty 100..200
    // and a segment 150..150 the clip is 150..150, and the drawers are called with it.
    if (clip.left >= clip.right) {
      if (segment.left >= layer.dirty.left && segment.left <= layer.dirty.right) {
        clip.left = clip.right = segment.left;
      } else {
        continue;
      }
    }
    const bool own = buffered && index != 0 && layerDcs_[static_cast<std::size_t>(index)];
    // The caller's white fill flag is not passed on as it is. It is set again just for a layer
    // with its own white-transparent bitmap, whose old pixels must become white before drawing so
    // that they turn transparent in the composition.
    DWORD passFlags = recordFlags & ~kPassFillWhite;
    if (own && (layer.flags & kLayerWhiteTransparent) != 0 && (recordFlags & 0x10000000u) == 0) {
      passFlags |= kPassFillWhite;
    }
    if (!buffered) {
      DrawLayer(index, dc, false, from, to, at, x, clip, passFlags & ~kPassBuffered, axis, data,
                false);
      clearAfterPass_ = true;
      continue;
    }
    HDC base = layerDcs_[0]->Handle();
    if (!own) {
      // Layer 0 and layers without a bitmap of their own draw on the base bitmap.
      if ((layer.flags & kLayerRerender) != 0 || index != 0) {
        DrawLayer(index, base, false, from, to, at, x, clip, passFlags, axis, data, true);
      }
      clearAfterPass_ = true;
      continue;
    }
    HDC mem = layerDcs_[static_cast<std::size_t>(index)]->Handle();
    // A layer that is dirty but not marked for redrawing keeps its pixels and is just composed
    // again over the changed base.
    if ((layer.flags & kLayerRerender) != 0) {
      DrawLayer(index, mem, true, from, to, at, x, clip, passFlags, axis, data, true);
    }
    // Composition onto the base over the clip.
    // (Every layer bitmap of the child turns with the same ring: a column holds the same
    // client x in all of them.)
    RingPiece pieces[2];
    // A layer that composes itself, or an empty clip, gives no pieces, so the copy below is left
    // out.
    const int count = (layer.flags & kLayerSelfComposed) == 0 && clip.left < clip.right
                          ? RingPieces(clip.left, clip.right, pieces)
                          : 0;
    for (int k = 0; k < count; ++k) {
      const int w = pieces[k].x1 - pieces[k].x0;
      const int h = rect_.bottom - rect_.top;
      const int sx = pieces[k].x0 + pieces[k].shift;
      BOOL ok = TRUE;
      if ((layer.flags & kLayerWhiteTransparent) != 0) {
        ok = TransparentBlt(base, sx, 0, w, h, mem, sx, 0, w, h, RGB(255, 255, 255));
      } else {
        ok = BitBlt(base, sx, 0, w, h, mem, sx, 0, SRCCOPY);
      }
      // One failed copy leaves the base incomplete. This flag keeps Blit from showing it until
      // EndUnbufferedPass.
      if (!ok) unbufferedPass_ = true;
    }
    clearAfterPass_ = true;
  }
}

// Copies the finished base bitmap to the screen, limited to `box` if given. While sweeping, a
// vertical line is first drawn at sweepX.
void ChildPaneBase::Blit(HDC dc, int sweepX, bool sweeping, const RECT* box) {
  if (dc == nullptr || !layerDcs_[0] || unbufferedPass_) return;
  const Layer& base = layers_[0];
  // The base still waits to be drawn over a dirty range, so copying it now would show old pixels.
  if ((base.flags & kLayerRerender) != 0 && !base.DirtyEmpty()) return;
  if (rect_.right <= rect_.left || rect_.bottom <= rect_.top || !RectVisible(dc, &rect_)) return;
  HDC mem = layerDcs_[0]->Handle();
  const int width = rect_.right - rect_.left;
  if (sweeping) {
    // The line goes into the bitmap, so its x must be turned by the ring: with left 100, width
    // 500, ring_ 10 and sweepX 595, 505 wraps to column 5.
    const int column = (((sweepX - rect_.left + ring_) % width) + width) % width;
    HPEN pen = CreatePen(PS_SOLID, 1, owner_->AdjustTraceColour(RGB(0, 0, 0)));
    HGDIOBJ old = SelectObject(mem, pen);
    MoveToEx(mem, column, 0, nullptr);
    LineTo(mem, column, rect_.bottom - rect_.top);
    SelectObject(mem, old);
    DeleteObject(pen);
  }
  // Only what the paint shows is copied; the ring comes out in at most two pieces.
  int x0 = rect_.left, x1 = rect_.right;
  int y0 = rect_.top, y1 = rect_.bottom;
  if (box != nullptr) {
    x0 = std::max(x0, static_cast<int>(box->left));
    x1 = std::min(x1, static_cast<int>(box->right));
    y0 = std::max(y0, static_cast<int>(box->top));
    y1 = std::min(y1, static_cast<int>(box->bottom));
    if (x0 >= x1 || y0 >= y1) return;
  }
  RingPiece pieces[2];
  const int count = RingPieces(x0, x1, pieces);
  for (int k = 0; k < count; ++k) {
    const RingPiece& piece = pieces[k];
    // Row 0 of the bitmap is the lane's top, hence y0 - rect_.top as the source row.
    BitBlt(dc, piece.x0, y0, piece.x1 - piece.x0, y1 - y0, mem, piece.x0 + piece.shift,
           y0 - rect_.top, SRCCOPY);
  }
}

// ---- ChannelPane -----------------------------------------------------------------------------

ChannelPane::ChannelPane(DataPane* owner, int index) : ChildPaneBase(owner, index) {}

// The scales were given this lane as their drag observer, so it must be withdrawn before the
// object is gone.
ChannelPane::~ChannelPane() { DetachScales(); }

HRESULT ChannelPane::BeginDrag(LONG) {
  owner_->SetDragScaling(true);
  return S_OK;
}

// Reports the scale's final value to the pane. Without a control the value is 0 and the control
// passed is null.
HRESULT ChannelPane::EndDrag(LONG scaleNumber) {
  owner_->SetDragScaling(false);
  IHostScaleControl* control = Control(scaleNumber);
  double value = 0.0;
  GraphScaleTransform conversion{1, 0};
  if (control != nullptr) control->GetValue(&value, &conversion);
  owner_->OnLaneScaleChanged(index_, scaleNumber, value, control);
  return S_OK;
}

// Offers the new transform to all drawers under the pane's lock. One that answers S_OK is enough
// to have the lane drawn again. The interactive objects are told in either case.
HRESULT ChannelPane::ScalingChanged(LONG scaleNumber, LONG,
                                    const GraphScaleTransform* transform) {
  DataPane::Locked lock(*owner_);
  ComPtr<IGraphScale> scale;
  owner_->GetLaneScale(index_, scaleNumber, scale.ReleaseAndGetAddressOf());
  double value = 0.0;
  GraphScaleTransform conversion{1, 0};
  if (IHostScaleControl* control = Control(scaleNumber)) control->GetValue(&value, &conversion);
  bool accepted = false;
  for (auto& d : drawers_) {
    if (d->AcceptTransform(scaleNumber, value, reinterpret_cast<LONG_PTR>(transform),
                           scale.Get()) == S_OK) {
      accepted = true;
    }
  }
  if (accepted) {
    for (Layer& layer : layers_) layer.flags = (layer.flags & ~kLayerDrawn) | kLayerRerender;
    MarkDirty(true);
  }
  owner_->ForEachObject([&](InteractiveObject& o) {
    o.OnPaneEvent(PaneEvent::kScaleChanged, index_, scaleNumber);
  });
  return S_OK;
}

// The pane handles the request first and the control then answers it, so the order matters.
// Without a control, or for a number other than 1 or 2, the result is E_FAIL although the pane has
// been asked.
HRESULT ChannelPane::AutoScaleRequest(LONG scaleNumber) {
  owner_->ScaleRequest(index_, scaleNumber);
  IHostScaleControl* control = Control(scaleNumber);
  if (control == nullptr || (scaleNumber != 1 && scaleNumber != 2)) return E_FAIL;
  return control->AnswerScaleRequest();
}

// Places the scales on both sides of the lane. With origin.x 60, leftScale 50, width 500, border 2
// and rightScale 40, the first takes 10..60 and the second 564..604. Creation flag 0x4000 makes
// both two pixels taller at top and bottom.
void ChannelPane::SetLayout(std::uint32_t laneFlags, POINT origin, const RECT& rect,
                            int leftScale, int rightScale, int border) {
  ChildPaneBase::SetLayout(laneFlags, origin, rect, leftScale, rightScale, border);
  const int grow = (creationFlags & 0x4000) != 0 ? 2 : 0;
  RECT first{origin.x - leftScale, origin.y + rect.top - grow, origin.x,
             origin.y + rect.bottom + grow};
  if (scale1_ && (laneFlags_ & kLaneFirstScaleHidden) == 0) scale1_->SetRect(&first);
  if (scale2_) {
    RECT second = first;
    second.left = origin.x + (rect.right - rect.left) + 2 * border;
    second.right = second.left + rightScale;
    scale2_->SetRect(&second);
  }
}

// Before the general update the drawers get each scale's current value from its control. The
// transform argument is 0 here, as there is no new one; a scale without a control is passed over.
void ChannelPane::ApplyUpdate(std::uint32_t flags) {
  for (int number = 1; number <= 2; ++number) {
    IHostScaleControl* control = Control(number);
    if (Scale(number) == nullptr || control == nullptr) continue;
    double value = 0.0;
    GraphScaleTransform conversion{1, 0};
    if (SUCCEEDED(control->GetValue(&value, &conversion))) {
      for (auto& d : drawers_) d->AcceptTransform(number, value, 0, Scale(number));
    }
  }
  ChildPaneBase::ApplyUpdate(flags);
}

HRESULT ChannelPane::Save(Qor::BinOStream& out) const {
  out << static_cast<std::int32_t>(kLaneRecordVersion);
  return out.Good() ? S_OK : E_FAIL;
}

// Nothing after the version is used. A short stream gives an error code, but a newer version
// throws, so callers must be ready for both.
HRESULT ChannelPane::Load(Qor::BinIStream& in) {
  std::int32_t version = 0;
  in >> version;
  if (!in.Good()) return QOR_E_INCONSISTENTRECORD;
  if (version > kLaneRecordVersion) throw XQor(QOR_E_NEWERVERSION);
  if (version == 2) {
    // Two optional ranges of an older layout, read past and not used.
    for (int i = 0; i < 2; ++i) {
      std::int8_t present = 0;
      in >> present;
      if (present != 0) {
        double a = 0, b = 0;
        in >> a >> b;
      }
    }
  }
  return in.Good() ? S_OK : QOR_E_INCONSISTENTRECORD;
}

// Joins the ranges of all drawers that answer for the visible records. S_FALSE means that none
// did: `limits` is then left untouched, while `identity` has been set.
HRESULT ChannelPane::GetDataLimits(LONG, GraphScaleRange* limits, BOOL* identity) {
  if (limits == nullptr || identity == nullptr) return E_POINTER;
  RecordSample first, last;
  const HRESULT visible = owner_->GetVisibleRecordRange(&first, &last);
  if (visible != S_OK) return visible;
  bool answered = false;
  bool allIdentity = true;
  // Starts reversed, maximum at minus and minimum at plus infinity, so the first answer replaces
  // both.
  GraphScaleRange result{-std::numeric_limits<double>::infinity(),
                         std::numeric_limits<double>::infinity()};
  for (auto& d : drawers_) {
    GraphScaleRange range{};
    BOOL same = TRUE;
    if (d->QueryDataRange(0x10000, first.record, last.record, &range, &same) != S_OK) continue;
    answered = true;
    result.maximum = std::max(result.maximum, range.maximum);
    result.minimum = std::min(result.minimum, range.minimum);
    if (!same) allIdentity = false;
  }
  *identity = unitMode == 0 && allIdentity ? TRUE : FALSE;
  if (!answered) return S_FALSE;
  *limits = result;
  return S_OK;
}

// Builds a second lane on the same pane, with its own bitmaps and cloned drawers. A drawer that
// cannot be cloned is left out. The controls are not connected to the copy.
ChannelPane* ChannelPane::Clone() const {
  auto* copy = new ChannelPane(owner_, index_);
  copy->AddRef();
  copy->laneFlags_ = laneFlags_;
  copy->origin_ = origin_;
  copy->rect_ = rect_;
  copy->laidOut_ = laidOut_;
  copy->layers_ = layers_;
  copy->FitLayerDcs();
  copy->rangeWord = rangeWord;
  copy->creationFlags = creationFlags;
  copy->unitMode = unitMode;
  copy->unitFactor = unitFactor;
  copy->channel_[0] = channel_[0];
  copy->channel_[1] = channel_[1];
  copy->conversion_[0] = conversion_[0];
  copy->conversion_[1] = conversion_[1];
  for (const auto& d : drawers_) {
    ComPtr<ITrellRecordDrawerFace> clone;
    if (SUCCEEDED(d->Clone(0x40000000, clone.ReleaseAndGetAddressOf())) && clone) {
      copy->AddDrawer(0, clone.Get(), 255);
    }
  }
  for (int number = 1; number <= 2; ++number) {
    ComPtr<IGraphScale> scale;
    // A scale with a control is copied through it. Without one, both lanes share the same scale
    // object.
    if (IHostScaleControl* control = Control(number)) {
      control->CreateCopy(scale.ReleaseAndGetAddressOf());
    } else if (Scale(number) != nullptr) {
      scale = ComPtr<IGraphScale>(Scale(number));
    }
    copy->SetScale(number, scale.Get());
  }
  return copy;
}

// Any number but 1 means the second scale. The range interface is asked for on the first scale
// alone, and drag1_ stays null if the scale lacks it.
void ChannelPane::SetScale(int number, IGraphScale* scale) {
  ComPtr<IGraphScale>& slot = number == 1 ? scale1_ : scale2_;
  slot = ComPtr<IGraphScale>(scale);
  if (number == 1) {
    drag1_.Reset();
    if (scale != nullptr) {
      scale->QueryInterface(IID_IGraphScaleRange,
                            reinterpret_cast<void**>(drag1_.ReleaseAndGetAddressOf()));
    }
  }
}

// Moves the drag observation from the old control's time to the new one's, so the lane is not
// registered twice. Set the scale first: without it the control is stored but no observer is
// added, and a second call with the same control returns at once.
void ChannelPane::ConnectControl(int number, IHostScaleControl* control, HWND window) {
  ComPtr<IHostScaleControl>& slot = number == 1 ? control1_ : control2_;
  if (slot.Get() == control) return;
  if (slot && Scale(number) != nullptr) Scale(number)->RemoveDragObserver(this);
  slot = ComPtr<IHostScaleControl>(control);
  if (control != nullptr && Scale(number) != nullptr) Scale(number)->AddDragObserver(this, window);
}

void ChannelPane::CreateScales(HWND parent, HWND window) {
  parent_ = parent;
  window_ = window;
  const bool print = owner_->IsPrintMode() != 0;
  std::int32_t c = creationFlags;
  // Creation flags 0x14 become 0x0C for print. From these the first scale gets 0x08 and the second
  // 0x0E; on screen they get 0x10 and 0x16.
  if (print) c = (c & ~0x10) | 8;
  IGraphScaleFactory* factory = MGraph1::GetGraphScaleFactory();
  const LONG d = (creationFlags & 0x4000) != 0 ? -2 : 0;
  for (int number = 1; number <= 2; ++number) {
    const std::uint32_t bit = number == 1 ? kLaneFirstScale : kLaneSecondScale;
    // The data pane's flags word says which scales every lane has; the lane flags' bit 31 marks
    // the first visible lane only (the layout clears it on the others).
    if ((owner_->flags_ & bit) == 0) continue;
    std::int32_t flags = number == 1 ? (c & ~4) : (c | 2);
    ComPtr<IGraphScale> scale;
    if (print) {
      MGraph1::CreateGraphScale(scale.ReleaseAndGetAddressOf(), d, d, flags);
    } else if (factory != nullptr) {
      factory->CreateAxisControl(parent, d, d, flags, number, scale.ReleaseAndGetAddressOf());
    }
    // If no scale could be made, the slot keeps what it had.
    if (!scale) continue;
    SetScale(number, scale.Get());
  }
}

// Stops observing and lets go of the controls but keeps the scales. A second call finds the slots
// empty and does nothing.
void ChannelPane::DetachScales() {
  for (int number = 1; number <= 2; ++number) {
    ComPtr<IHostScaleControl>& slot = number == 1 ? control1_ : control2_;
    if (slot && Scale(number) != nullptr) Scale(number)->RemoveDragObserver(this);
    slot.Reset();
  }
}

HRESULT ChannelPane::GetChannelTitle(Qor::String* title, int number) const {
  *title = Qor::String();
  IHostRecordView* view = owner_->RecordView();
  ComPtr<IHostTraceRecordData> data;
  if (view == nullptr || FAILED(view->GetRecordData(data.ReleaseAndGetAddressOf())) || !data) {
    return E_FAIL;
  }
  BSTR text = nullptr;
  // The low 32 bits of the reference are the channel number: 0x0000000100000003 means channel 3.
  // Low bits of 0xFFFFFFFF give -1, which is refused as no channel.
  const LONG channel = static_cast<LONG>(channel_[number == 2 ? 1 : 0] & 0xFFFFFFFFu);
  if (channel < 0 || FAILED(data->GetChannelTitle(channel, &text))) {
    SysFreeString(text);
    return E_FAIL;
  }
  *title = Qor::String(FromBstr(text));  // frees the text
  return S_OK;
}

// Asks all drawers, and the first one with a nonempty units text decides the units, conversion,
// limits and channel. The result is true if any successful answer reported a change, even from a
// drawer whose units were not taken. In plain mode the conversion stays 1 and 0 and the limits
// stay infinite.
bool ChannelPane::GetUnitsAndRange(LONG number, LONG mode, std::int32_t record,
                                   std::u16string* units, GraphScaleTransform* conversion,
                                   GraphScaleRange* limits, std::uint64_t* channel,
                                   bool* plainOut) {
  const bool plain = mode == 0 && (owner_->style_ & 0x80000000u) != 0;
  if (plainOut != nullptr) *plainOut = plain;
  bool changed = false;
  units->clear();
  *conversion = {1, 0};
  *limits = {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
  for (auto& d : drawers_) {
    DrawerUnitsAnswer answer;
    answer.limits = {std::numeric_limits<double>::infinity(),
                     -std::numeric_limits<double>::infinity()};
    std::uint64_t id = kNoChannelRef;
    if (d->GetUnits(number, mode, record, plain ? TRUE : FALSE, &answer, &id) != S_OK) {
      // A refused answer may still carry a text, which is freed here; an accepted one is freed by
      // FromBstr.
      if (answer.units != nullptr) SysFreeString(answer.units);
      continue;
    }
    std::u16string text = FromBstr(answer.units);
    if (answer.changed != 0) changed = true;
    if (units->empty()) {
      *units = text;
      if (!plain) {
        *conversion = answer.conversion;
        *limits = answer.limits;
      }
      if (channel != nullptr) *channel = id;
    }
  }
  return changed;
}

// Finds the units for both scales, passes them on with title and limits, and tells the pane's
// subscribers. Returns the record that resolved the first scale, else the one for the second, else
// kNoRecord.
std::int32_t ChannelPane::UpdateScales(std::int32_t first, std::int32_t last) {
  resolved_[0] = resolved_[1] = false;
  std::int32_t result = kNoRecord;
  bool updated = false;
  std::u16string texts[2];
  for (int number = 1; number <= 2; ++number) {
    std::u16string units;
    GraphScaleTransform conversion{1, 0};
    GraphScaleRange limits{};
    bool plain = false;
    bool resolved = false;
    // The records of the range in turn (the second scale from the last); the range none asks
    // once, with kNoRecord: the units whatever the record.
    const int step = number == 1 ? 1 : -1;
    const std::int32_t from = number == 1 ? first : last;
    const std::int32_t to = number == 1 ? last : first;
    for (std::int32_t r = from;; r += step) {
      if (GetUnitsAndRange(number, unitMode, r, &units, &conversion, &limits, &ChannelId(number),
                           &plain)) {
        resolved = true;
        if (number == 1 || result == kNoRecord) result = r;
        break;
      }
      // With records 3 to 5 the first scale asks 3, 4, 5 and the second 5, 4, 3. The test comes
      // after the query, so a reversed range such as 3 to 2 is still asked once.
      if (r == to || (step > 0 ? r > to : r < to)) break;
    }
    LaneUnitConversion& unit = Conversion(number);
    if (!units.empty() && units != u" " && unit.Applies() && unit.prefix != 0) {
      units.insert(units.begin(), unit.prefix);
    }
    texts[number - 1] = units;
    resolved_[number - 1] = resolved;
    IGraphScale* scale = Scale(number);
    if (scale != nullptr && (rangeWord & 0x80000000u) != 0) {
      scale->SetUnits(plain ? nullptr : &conversion, reinterpret_cast<LPCWSTR>(units.c_str()));
      // The scale names what it measures: the title of the channel whose units it shows, which
      // it draws before the units ("Pressure (mmHg)"); no title while nothing resolved.
      Qor::String title;
      if (!resolved || FAILED(GetChannelTitle(&title, number))) title = Qor::String();
      scale->SetLabel(reinterpret_cast<LPCWSTR>(title.c_str()));
      // Infinite limits mean that no drawer has set any, so the scale's former limits are left
      // alone.
      if (number == 1 && drag1_ && std::isfinite(limits.maximum) &&
          std::isfinite(limits.minimum)) {
        drag1_->SetRangeLimits(limits.maximum, limits.minimum);
      }
      scale->SetOption(0, unitMode);
      updated = true;
      IHostScaleControl* control = Control(number);
      if (number == 1 && control != nullptr && (laneFlags_ & kLaneScaleShownByOwner) == 0) {
        control->Show(resolved ? TRUE : FALSE);
        const bool enable =
            resolved && !((owner_->style_ & 0x08000000u) != 0 && first == kNoRecord);
        // 0xFFFF as a SHORT is -1, which is how COM writes true.
        control->Enable(enable ? static_cast<SHORT>(0xFFFF) : 0);
      }
    }
  }
  if (updated) {
    LaneUnitsMessage message;
    message.firstResolved = resolved_[0];
    message.secondResolved = resolved_[1];
    // The message just points into `texts`, so a receiver that needs the units later must copy
    // them during the call.
    message.firstUnits = texts[0].c_str();
    message.secondUnits = texts[1].c_str();
    try {
      owner_->SendSubjectMessage(RunTimeIdOf<TrellLaneUnitsGUID, 1>(),
                                 reinterpret_cast<LONG_PTR>(&message));
      message.extra = -1;
      owner_->SendSubjectMessage(RunTimeIdOf<TrellLaneUnitsGUID, 2>(),
                                 reinterpret_cast<LONG_PTR>(&message));
    } catch (...) {
      // Without an id registry there is nobody to tell.
    }
  }
  return result;
}

// Fits a range to the lane's pixel rows. For 0..100 on 201 rows, reach is 200 and the transform is
// {-2, -100}: with the offset added before the factor is applied, 100 falls on row 0 and 0 on row
// 200. An empty range or a lane of one row or less gives no transform.
void ChannelPane::ShowRangeOnRows(LONG number, const GraphScaleRange& range) {
  SetScaleRange(number, range, true, true);
  const RECT r = Rect();
  const double reach = static_cast<double>(r.bottom - r.top) - 1.0;
  if (!(reach > 0) || !(range.maximum > range.minimum)) return;
  const GraphScaleTransform t{-reach / (range.maximum - range.minimum), -range.maximum};
  ScalingChanged(number, 0, &t);
}

bool ChannelPane::SetScaleRange(LONG number, GraphScaleRange range, bool notify, bool force) {
  if (range.maximum == range.minimum) return false;
  IGraphScale* scale = Scale(number);
  if (scale == nullptr) return false;
  const LaneUnitConversion& unit = Conversion(number);
  if (unit.Applies()) {
    range.maximum *= unit.factor;
    range.minimum *= unit.factor;
  }
  bool notified = false;
  if (notify) {
    IHostScaleControl* control = Control(number);
    notified = control != nullptr && SUCCEEDED(control->NotifyRange(&range));
  }
  if (force) return SUCCEEDED(scale->SetRange(&range));
  return notified;
}

}  // namespace TrellDraw
