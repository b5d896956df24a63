/*
 * Implements comments placed in a recording, with their drawing, hit test, popup and animation,
 * and a message object that carries a comment. A comment stores an offset within a block; while it
 * has an anchor, the anchor supplies the block and the start from which absolute offsets are
 * counted. Event comments add a round marker and a dotted line, and one marker rectangle serves
 * drawing, hit test, popup and animation alike. A comment for a recorded event takes its position,
 * colour and text at construction from the record data and the draw class of the event type.
 */
#include "hostclient/ui/comment.h"

#include <algorithm>
#include <cmath>

#include "foundation/xqor.h"
#include "hostclient/host_services.h"
#include "hostclient/runtime_ids.h"
#include "hostclient/ui/comment_popup.h"
#include "platform/owl/window.h"
#include "platform/win/gdi/wingdi.h"

namespace {
void CountSleep(DWORD ms);
// The default sleeper adds to a counter and returns at once, so Animate runs without waiting until
// SetCommentSleeper installs a function that really sleeps.
CommentSleeper sleeper = &CountSleep;
std::atomic<ULONGLONG> sleptMs{0};
void CountSleep(DWORD ms) { sleptMs += ms; }

// Both halves pass through DWORD so that a negative low half is not sign-extended over the high
// one: MakePosition(-1, 5) gives 0x00000005FFFFFFFF.
ULONGLONG MakePosition(LONG low, LONG high) {
  return (static_cast<ULONGLONG>(static_cast<DWORD>(high)) << 32) | static_cast<DWORD>(low);
}

// The HRESULT is not looked at: COM requires a failed QueryInterface to null its out pointer, so
// null covers both failure and a null object. The caller owns the reference of a non-null result.
template <class T>
T* Query(IUnknown* object, REFIID iid) {
  void* out = nullptr;
  if (object != nullptr) object->QueryInterface(iid, &out);
  return static_cast<T*>(out);
}
}  // namespace

// Null brings back the counting default, so the sleeper pointer can be called without a test.
void SetCommentSleeper(CommentSleeper s) { sleeper = s ? s : &CountSleep; }
ULONGLONG CommentSleptMs() { return sleptMs.load(); }

DWORD CommentTypeId() { return RunTimeIdOf<KivRunTimeIdGUID, 18>(); }

// ---- TrellCommentBase -------------------------------------------------------------------------

HRESULT TrellCommentBase::QueryInterface(REFIID iid, void** out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  // ITrellComment is answered with the ITrellCommentEx pointer, which holds as long as the former
  // stays the leading base of the latter. IUnknown gets that same pointer each time, as COM
  // identity demands.
  if (iid == IID_IUnknown || iid == IID_ITrellComment || iid == IID_ITrellCommentEx)
    *out = static_cast<ITrellCommentEx*>(this);
  else if (iid == IID_IQorComment)
    *out = static_cast<IQorComment*>(this);
  else
    return E_NOINTERFACE;
  AddRef();
  return S_OK;
}
ULONG TrellCommentBase::AddRef() { return static_cast<ULONG>(++refs_); }
ULONG TrellCommentBase::Release() {
  const LONG n = --refs_;
  if (n == 0) {
    // The count is moved far from zero before the delete, so that an AddRef and Release pair made
    // during destruction cannot reach zero and delete the object a second time.
    refs_ = static_cast<LONG>(0xC0000001u);
    delete this;
  }
  return static_cast<ULONG>(n);
}

// An anchored comment asks its anchor each time and so follows a change of block; block_ counts
// only without an anchor. The result is -1 when the anchor supplies no block.
LONG TrellCommentBase::Block() const {
  if (anchor_ == nullptr) return block_;
  LONG block = -1;
  anchor_->GetBlock(&block);
  return block;
}

// The block goes in the low half and the offset in the high half: block 2, offset 300 gives
// 0x0000012C00000002. Null outputs are skipped, and the text carries a reference that the caller
// releases.
HRESULT TrellCommentBase::GetInfo(ULONGLONG* position, LONG* value, LONG* tag, IQorString** text) {
  if (position != nullptr) *position = MakePosition(Block(), offset_);
  if (value != nullptr) *value = value_;
  if (tag != nullptr) *tag = tag_;
  if (text != nullptr) *text = text_.AddRefInterface();
  return S_OK;
}
// Packs the halves the other way round from GetInfo and GetBlockAndOffset: block 2, offset 300
// gives 0x000000020000012C. The two forms must not be mixed in a comparison.
HRESULT TrellCommentBase::GetOffsetAndBlock(ULONGLONG* position) {
  *position = MakePosition(offset_, Block());
  return S_OK;
}
HRESULT TrellCommentBase::GetOffset(LONG* offset) {
  *offset = offset_;
  return S_OK;
}
HRESULT TrellCommentBase::GetEventTypeId(DWORD* typeId) {
  *typeId = eventTypeId_;
  return S_OK;
}
HRESULT TrellCommentBase::GetValue(LONG* value) {
  if (value != nullptr) *value = value_;
  return S_OK;
}
HRESULT TrellCommentBase::OpenPopupAtMarker(HWND window, const TrellDrawContext* context,
                                            IQorString* timeText, ICommentPopupWindow** popup,
                                            DWORD reserved) {
  // This marker sits at fixed client rows 10 to 20 and takes only x from the context: x = 100
  // gives {100, 10, 110, 20}.
  const RECT marker{context->x, 10, context->x + 10, 20};
  return OpenPopup(window, context, timeText, popup, reserved, marker);
}
HRESULT TrellCommentBase::GetTag(LONG* tag) {
  if (tag != nullptr) *tag = tag_;
  return S_OK;
}
HRESULT TrellCommentBase::SetTag(LONG tag) {
  tag_ = tag;
  return S_OK;
}
HRESULT TrellCommentBase::SetValue(DWORD, LONG value) {
  value_ = value;
  return S_OK;
}
HRESULT TrellCommentBase::GetBlockAndOffset(ULONGLONG* position) {
  *position = MakePosition(Block(), offset_);
  return S_OK;
}
HRESULT TrellCommentBase::SetAnchor(ICommentAnchor* anchor) {
  if (anchor == nullptr) {
    // Block() still reads the old anchor here, so the comment keeps the block it was last in.
    // Clearing anchor_ first would bring back the stale block_.
    block_ = Block();
    anchor_ = nullptr;
  } else {
    anchor_ = anchor;
  }
  return S_OK;
}
HRESULT TrellCommentBase::GetAnchor(ICommentAnchor** anchor) {
  *anchor = anchor_;
  if (anchor_ == nullptr) return S_FALSE;
  anchor_->AddRef();
  return S_OK;
}
HRESULT TrellCommentBase::GetAnchoredValue(LONG* value) { return GetAbsoluteOffset(value); }
// Adds the anchor's start to the stored offset: start 1000 and offset 20 give 1020. Without an
// anchor there is no start to count from, so the output is -1 and the call fails.
HRESULT TrellCommentBase::GetAbsoluteOffset(LONG* offset) {
  if (anchor_ == nullptr) {
    *offset = -1;
    return E_FAIL;
  }
  LONG start = 0;
  anchor_->GetStart(&start);
  *offset = start + offset_;
  return S_OK;
}
HRESULT TrellCommentBase::GetAbsolutePosition(ULONGLONG* position) {
  // The anchor is tested before the pointer, so a comment without an anchor answers E_FAIL even
  // for a null output.
  if (anchor_ == nullptr) return E_FAIL;
  if (position == nullptr) return E_POINTER;
  LONG block = -1, start = 0;
  anchor_->GetBlock(&block);
  anchor_->GetStart(&start);
  *position = MakePosition(block, start + offset_);
  return S_OK;
}
HRESULT TrellCommentBase::SetOffset(LONG offset) {
  offset_ = offset;
  return S_OK;
}
HRESULT TrellCommentBase::SetText(IQorString* text) {
  text_ = text ? Qor::String::StringFromInterface(text) : Qor::String();
  return S_OK;
}

// Orders two comments by block, offset, tag, event type, value and finally text; the first
// difference decides. Two comments equal in all of these give TRUE in both directions, so this is
// no strict "less than" for a sort.
HRESULT TrellCommentBase::IsAtOrAfter(ITrellCommentEx* other, BOOL* result) {
  ULONGLONG mine = 0, theirs = 0;
  LONG myValue = 0, theirValue = 0, myTag = 0, theirTag = 0;
  IQorString* myText = nullptr;
  IQorString* theirText = nullptr;
  GetInfo(&mine, &myValue, &myTag, &myText);
  other->GetInfo(&theirs, &theirValue, &theirTag, &theirText);
  DWORD myType = 0, theirType = 0;
  GetEventTypeId(&myType);
  other->GetEventTypeId(&theirType);
  const Qor::String a = Qor::String::StringFromInterface(myText);
  const Qor::String b = Qor::String::StringFromInterface(theirText);
  // GetInfo handed out a reference with each text; they are dropped once both strings have been
  // built.
  if (myText) myText->Release();
  if (theirText) theirText->Release();
  BOOL answer;
  if (mine != theirs) {
    // The packed values cannot be compared whole, since the offset is in the high half and would
    // outrank the block. Block 1 with offset 900 must come before block 2 with offset 5. The
    // halves compare unsigned, so block -1 sorts after block 5.
    const DWORD myBlock = static_cast<DWORD>(mine), theirBlock = static_cast<DWORD>(theirs);
    const DWORD myOffset = static_cast<DWORD>(mine >> 32);
    const DWORD theirOffset = static_cast<DWORD>(theirs >> 32);
    answer = myBlock > theirBlock || (myBlock == theirBlock && myOffset > theirOffset);
  } else if (myTag != theirTag) {
    answer = myTag > theirTag;
  } else if (myType != theirType) {
    answer = myType > theirType;
  } else if (myValue != theirValue) {
    answer = myValue > theirValue;
  } else {
    answer = !(a.View() < b.View());
  }
  *result = answer;
  return S_OK;
}

// Compares the same fields as IsAtOrAfter, but through GetInfo's block-relative position, so two
// comments at equal offsets in different blocks are different. A comment never differs from
// itself.
HRESULT TrellCommentBase::IsDifferent(ITrellCommentEx* other, BOOL* result) {
  if (other == static_cast<ITrellCommentEx*>(this)) {
    *result = FALSE;
    return S_OK;
  }
  ULONGLONG mine = 0, theirs = 0;
  LONG myValue = 0, theirValue = 0, myTag = 0, theirTag = 0;
  IQorString* theirText = nullptr;
  GetInfo(&mine, &myValue, &myTag, nullptr);
  other->GetInfo(&theirs, &theirValue, &theirTag, &theirText);
  DWORD myType = 0, theirType = 0;
  GetEventTypeId(&myType);
  other->GetEventTypeId(&theirType);
  const Qor::String b = Qor::String::StringFromInterface(theirText);
  if (theirText) theirText->Release();
  *result = !(mine == theirs && myValue == theirValue && myTag == theirTag && myType == theirType &&
              text_.View() == b.View());
  return S_OK;
}

// This overload reports the absolute offset instead of block and offset. It returns S_OK without
// an anchor too, and the offset is then -1.
HRESULT TrellCommentBase::GetInfo(LONG* offset, LONG* value, LONG* tag, IQorString** text) {
  if (offset != nullptr) GetAbsoluteOffset(offset);
  if (value != nullptr) *value = value_;
  if (tag != nullptr) *tag = tag_;
  if (text != nullptr) *text = text_.AddRefInterface();
  return S_OK;
}

HRESULT TrellCommentBase::OpenPopup(HWND window, const TrellDrawContext*, IQorString* timeText,
                                    ICommentPopupWindow** popup, DWORD, const RECT& marker) {
  // The popup is anchored at the middle of the marker's top edge, in screen coordinates, and is
  // told the marker's height. Marker {100, 10, 110, 20} gives the client point (105, 10) and
  // height 10.
  POINT anchor{(marker.left + marker.right) / 2, marker.top};
  if (window != nullptr) ClientToScreen(window, &anchor);
  // Without this reference, a popup that takes and drops one on a comment nobody else holds would
  // delete it during construction. The matching Release stands after the catch, so it runs on
  // success and on XQor alike.
  AddRef();  // held while the popup is made
  HRESULT hr = S_OK;
  try {
    auto* created = new CommentPopup(owl::TWindow::GetWindowPtr(window), anchor, this, timeText,
                                     marker.bottom - marker.top);
    // The local reference keeps the popup alive until the caller's own has been added. On XQor the
    // output is left untouched and the error code returned.
    created->AddRef();
    if (popup != nullptr) {
      created->AddRef();
      *popup = created;
    }
    created->Release();
  } catch (const XQor& e) {
    hr = e.Code();
  }
  Release();
  return hr;
}

// ---- EventCommentBase -------------------------------------------------------------------------

namespace {
// Scale against 96 dpi, never below 1: 144 dpi gives 1.5, while 72 dpi gives 1 and not 0.75.
double DpiScale(HDC referenceDc) {
  const double s = GetDeviceCaps(referenceDc, LOGPIXELSX) / 96.0;
  return std::max(1.0, s);
}
}  // namespace

void EventCommentBase::GetMarkerRect(HDC, HDC referenceDc, const TrellDrawContext* context,
                                     RECT* rect) const {
  // The extra 1 makes up for the exclusive right and bottom edges, so the marker is centred on x
  // with an odd width. At 96 dpi a is 3 and the marker 7 by 7; at 144 dpi a is 4 (4.5 cut) and it
  // is 9 by 9.
  const int a = static_cast<int>(3 * DpiScale(referenceDc));
  *rect = RECT{context->x - a, context->y, context->x + a + 1, context->y + 2 * a + 1};
}

HRESULT EventCommentBase::Draw(HDC dc, HDC referenceDc, const TrellDrawContext* context) {
  LONG lineEnd = context->lineEnd;
  // The alternative line end counts only when the flag asks for it and it is positive; otherwise
  // the normal end stays.
  if ((context->flags & kDrawUseAltLineEnd) != 0 && context->altLineEnd > 0)
    lineEnd = context->altLineEnd;
  if ((context->flags & (kDrawEventLine | kDrawEventLine2)) != 0) {
    const DWORD width = static_cast<DWORD>(DpiScale(referenceDc));
    LOGBRUSH brush{BS_SOLID, 0xC0C0C0, 0};
    // Applies when drawing goes straight to the reference device and its technology value is odd,
    // as for a raster display (1) but not a raster printer (2). Other targets get a geometric
    // dotted pen of the scaled width.
    const bool alternate = dc == referenceDc && (GetDeviceCaps(dc, TECHNOLOGY) & 1) != 0;
    HPEN pen =
        ExtCreatePen(alternate ? PS_ALTERNATE : (PS_GEOMETRIC | PS_DOT), width, &brush, 0, nullptr);
    HGDIOBJ old = SelectObject(dc, pen);
    // Only the dots: the gaps keep the traces drawn beneath.
    const int oldBkMode = SetBkMode(dc, TRANSPARENT);
    MoveToEx(dc, context->x, context->y, nullptr);
    LineTo(dc, context->x, lineEnd);
    SetBkMode(dc, oldBkMode);
    // A pen still selected into a device context cannot be deleted, so the old one goes back
    // first.
    SelectObject(dc, old);
    DeleteObject(pen);
  }
  RECT marker;
  // The marker is drawn after the line so that it covers the line's upper end.
  GetMarkerRect(dc, referenceDc, context, &marker);
  HBRUSH brush = CreateSolidBrush(GetMarkerColour((context->flags & kDrawBlackMarker) != 0));
  HGDIOBJ oldPen = SelectObject(dc, GetStockObject(BLACK_PEN));
  HGDIOBJ oldBrush = SelectObject(dc, brush);
  Ellipse(dc, marker.left, marker.top, marker.right, marker.bottom);
  SelectObject(dc, oldBrush);
  SelectObject(dc, oldPen);
  DeleteObject(brush);
  return S_OK;
}

// Tests the marker's bounding rectangle, not the ellipse, so its corners count as hits. Right and
// bottom are exclusive: at 96 dpi with x = 100, columns 97 to 103 hit. The code is 4 on a hit and
// 0 otherwise.
HRESULT EventCommentBase::HitTest(HDC dc, const TrellDrawContext* context, POINT point, DWORD,
                                  LONG* code) {
  RECT marker;
  GetMarkerRect(dc, dc, context, &marker);
  const bool inside = point.x >= marker.left && point.x < marker.right && point.y >= marker.top &&
                      point.y < marker.bottom;
  if (code != nullptr) *code = inside ? 4 : 0;
  return inside ? S_OK : S_FALSE;
}

HRESULT EventCommentBase::OpenPopupAtMarker(HWND window, const TrellDrawContext* context,
                                            IQorString* timeText, ICommentPopupWindow** popup,
                                            DWORD reserved) {
  // The window's device context is needed only for its resolution, which sizes the marker, and is
  // released before the popup opens.
  HDC dc = GetDC(window);
  RECT marker;
  GetMarkerRect(dc, dc, context, &marker);
  ReleaseDC(window, dc);
  return OpenPopup(window, context, timeText, popup, reserved, marker);
}

HRESULT EventCommentBase::AnimateToMarker(HWND window, const TrellDrawContext* context,
                                          DWORD durationMs) {
  if (!IsWindowVisible(window) || IsIconic(window)) return S_OK;
  HDC dc = GetDC(window);
  RECT marker;
  GetMarkerRect(dc, dc, context, &marker);
  ReleaseDC(window, dc);
  // The animation starts 50 pixels outside the marker on each side: a marker of 7 by 7 begins as
  // 107 by 107 and shrinks towards it.
  const RECT grown{marker.left - 50, marker.top - 50, marker.right + 50, marker.bottom + 50};
  POINT p{context->x, context->y};
  ClientToScreen(window, &p);
  // Animates only if the window is the topmost one at the marker's point; when another window
  // covers it, the call does nothing and still succeeds.
  if (WindowFromPoint(p) == window) return AnimateEllipse(window, grown, marker, durationMs);
  return S_OK;
}

HRESULT EventCommentBase::GetDisplayFlags(DWORD* flags) {
  if (flags != nullptr) *flags = displayFlags_;
  return S_OK;
}

HRESULT EventCommentBase::AnimateRectangle(HWND window, const RECT& from, const RECT& to,
                                           DWORD durationMs) {
  return Animate(window, 0, from, to, durationMs);
}
HRESULT EventCommentBase::AnimateEllipse(HWND window, const RECT& from, const RECT& to,
                                         DWORD durationMs) {
  return Animate(window, 1, from, to, durationMs);
}

HRESULT EventCommentBase::Animate(HWND window, int mode, const RECT& from, const RECT& to,
                                  DWORD durationMs) {
  if (window == nullptr || !IsWindowVisible(window) || IsIconic(window)) return S_OK;
  // Ten steps share the duration, so 300 ms gives 30 ms a step, and anything below 10 ms gives 0.
  // The 50 ms pause before the first step comes on top.
  const DWORD step = durationMs / 10;
  GdiFlush();
  sleeper(50);
  HWND target = window;
  // Climbs to the nearest window with a sizing frame, the window itself included, and draws there
  // so that the outline may reach beyond the child window. Without such a window nothing is drawn.
  while (target != nullptr && (GetWindowLongW(target, GWL_STYLE) & WS_THICKFRAME) == 0)
    target = GetParent(target);
  if (target == nullptr || !IsWindowVisible(target) || IsIconic(target)) return S_OK;
  // The client area's offset inside the whole window.
  RECT windowRect;
  GetWindowRect(target, &windowRect);
  POINT clientOrigin{0, 0};
  ClientToScreen(target, &clientOrigin);
  // GetWindowDC counts from the corner of the whole window, frame and caption included, while
  // mapped points count from the client area. With the client origin 8 right and 31 down, client
  // point (0, 0) is drawn at (8, 31).
  const int dx = clientOrigin.x - windowRect.left, dy = clientOrigin.y - windowRect.top;

  HDC dc = GetWindowDC(target);
  HPEN pen = CreatePen(PS_SOLID, 2, 0);
  HGDIOBJ oldPen = SelectObject(dc, pen);
  HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
  // R2_NOT inverts the pixels under the pen, so drawing the same rectangle outline a second time
  // removes it, whatever the pen's colour.
  const int oldRop = SetROP2(dc, R2_NOT);
  HBITMAP saved = CreateCompatibleBitmap(dc, from.right - from.left, from.bottom - from.top);
  HDC savedDc = CreateCompatibleDC(dc);
  HGDIOBJ oldBitmap = SelectObject(savedDc, saved);
  for (int i = 0; i < 10; ++i) {
    // Each corner moves a tenth of the way per step: left going from 50 to 100 takes 50, 55 and so
    // on to 95. The end rectangle itself is not drawn.
    POINT corners[2] = {
        {from.left + (to.left - from.left) * i / 10, from.top + (to.top - from.top) * i / 10},
        {from.right + (to.right - from.right) * i / 10,
         from.bottom + (to.bottom - from.bottom) * i / 10}};
    MapWindowPoints(window, target, corners, 2);
    RECT r{corners[0].x + dx, corners[0].y + dy, corners[1].x + dx, corners[1].y + dy};
    const POINT outline[5] = {{r.left, r.top},
                              {r.right, r.top},
                              {r.right, r.bottom},
                              {r.left, r.bottom},
                              {r.left, r.top}};
    if (i == 0)
      BitBlt(savedDc, 0, 0, r.right - r.left, r.bottom - r.top, dc, r.left, r.top, SRCCOPY);
    if (mode == 1)
      Ellipse(dc, r.left + 1, r.top, r.right, r.bottom);
    else
      Polyline(dc, outline, 5);
    GdiFlush();
    sleeper(step);
    if (mode == 1)
      BitBlt(dc, r.left, r.top, r.right - r.left, r.bottom - r.top, savedDc, 0, 0, SRCCOPY);
    else
      Polyline(dc, outline, 5);
    GdiFlush();
  }
  SelectObject(savedDc, oldBitmap);
  DeleteDC(savedDc);
  DeleteObject(saved);
  SetROP2(dc, oldRop);
  SelectObject(dc, oldBrush);
  SelectObject(dc, oldPen);
  DeleteObject(pen);
  ReleaseDC(target, dc);
  return S_OK;
}

// ---- EventDataCommentTP -----------------------------------------------------------------------

namespace TrellClient {

EventDataCommentTP::EventDataCommentTP(IUnknown* recordData, const void* event, LONG value,
                                       ULONGLONG eventReference, DWORD eventTypeId)
    : eventReference_(eventReference) {
  eventTypeId_ = eventTypeId;
  value_ = value;
  auto* data = Query<IHostRecordData>(recordData, IID_IHostRecordData);
  if (data != nullptr) {
    ULONGLONG position = 0;
    data->GetEventPosition(eventReference, &position);
    // The position has GetInfo's layout, block low and offset high. Without record data both
    // members keep their initial values.
    block_ = static_cast<LONG>(static_cast<DWORD>(position));
    offset_ = static_cast<LONG>(static_cast<DWORD>(position >> 32));
  }
  if (eventTypeId != 0) {
    void* drawClass = nullptr;
    // An XQor from the service lookup must not stop the comment from being made: it then simply
    // keeps its default colour and text.
    try {
      if (IKivServiceProvider* provider = GetHostServiceProvider())
        provider->GetService(eventTypeId, IID_IPODEventDrawClass, &drawClass);
    } catch (const XQor&) {
      drawClass = nullptr;
    }
    if (auto* draw = static_cast<IPODEventDrawClass*>(drawClass)) {
      draw->GetEventColour(0, event, &colour_);
      // The event reference holds the record in its high half and the event number in its low
      // half: 0x0000000200000005 is event 5 of record 2.
      const LONG record = static_cast<LONG>(eventReference >> 32);
      double recordValue = 0;
      if (data != nullptr) data->GetValue(0xC0000000u, record, &recordValue);
      draw->GetEventText(0, recordData, record, event, recordValue, &text_);
      draw->Release();
    }
  }
  // Released last, because the draw class branch above still reads the record's value through it.
  if (data != nullptr) data->Release();
}

HRESULT EventDataCommentTP::GetEventNumber(LONG* number) {
  if (number == nullptr) return E_INVALIDARG;
  *number = static_cast<LONG>(static_cast<DWORD>(eventReference_));
  return S_OK;
}
HRESULT EventDataCommentTP::SetEventNumber(LONG number) {
  // Replaces the low half only, so the record in the high half survives. The DWORD cast keeps a
  // negative number from overwriting it.
  eventReference_ = (eventReference_ & 0xFFFFFFFF00000000ull) | static_cast<DWORD>(number);
  return S_OK;
}
HRESULT EventDataCommentTP::GetEventReference(ULONGLONG* reference) {
  if (reference == nullptr) return E_INVALIDARG;
  *reference = eventReference_;
  return S_OK;
}
HRESULT EventDataCommentTP::GetCommentTypeId(DWORD* typeId) {
  // XQor is turned into its error code here, since a C++ exception must not cross a COM call; the
  // type id is then 0.
  try {
    *typeId = CommentTypeId();
    return S_OK;
  } catch (const XQor& e) {
    *typeId = 0;
    return e.Code();
  }
}
// The result of the type query is not passed on: if it fails, the type is 0 and the call still
// returns S_OK with the colour. Type and colour must not be null; reserved may be.
HRESULT EventDataCommentTP::GetTypeAndColour(DWORD* type, COLORREF* colour, DWORD* reserved) {
  GetCommentTypeId(type);
  *colour = colour_;
  if (reserved != nullptr) *reserved = 0;
  return S_OK;
}

}  // namespace TrellClient

// ---- ShowComment2Msg --------------------------------------------------------------------------

HRESULT ShowComment2Msg::QueryInterface(REFIID iid, void** out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  if (iid == IID_IUnknown || iid == IID_IMessage)
    *out = static_cast<IMessage*>(this);
  else if (iid == IID_IShowComment2Message)
    *out = static_cast<IShowComment2Message*>(this);
  else
    return E_NOINTERFACE;
  AddRef();
  return S_OK;
}
ULONG ShowComment2Msg::AddRef() { return static_cast<ULONG>(++refs_); }
ULONG ShowComment2Msg::Release() {
  const LONG n = --refs_;
  if (n == 0) delete this;
  return static_cast<ULONG>(n);
}
HRESULT ShowComment2Msg::GetId(DWORD* id) {
  *id = KIV_MSG_SHOW_COMMENT2;
  return S_OK;
}
HRESULT ShowComment2Msg::GetFlags(DWORD* flags) {
  *flags = flags_;
  return S_OK;
}
// This message has no byte payload; receivers get its content through GetComment and GetFlags.
HRESULT ShowComment2Msg::GetData(const BYTE** data, DWORD* size) {
  if (data != nullptr) *data = nullptr;
  if (size != nullptr) *size = 0;
  return E_NOTIMPL;
}
HRESULT ShowComment2Msg::SetSender(const void* sender) {
  sender_ = sender;
  return S_OK;
}
// The sender is an identity only: its address is compared, never dereferenced, and no reference is
// held on it.
HRESULT ShowComment2Msg::IsSender(const void* sender) { return sender == sender_ ? S_OK : S_FALSE; }
HRESULT ShowComment2Msg::GetAttachedObject(IUnknown** object) {
  if (object != nullptr) *object = nullptr;
  return S_FALSE;
}
HRESULT ShowComment2Msg::GetTarget(ULONGLONG* target) {
  if (target != nullptr) *target = 0;
  return E_NOTIMPL;
}
// A non-null result carries a reference for the caller. A message without a comment gives null and
// still S_OK, so receivers must test the pointer.
HRESULT ShowComment2Msg::GetComment(ITrellCommentEx** comment) {
  if (comment == nullptr) return S_OK;
  if (comment_ != nullptr) comment_->AddRef();
  *comment = comment_;
  return S_OK;
}
HRESULT ShowComment2Msg::Clone(IMessage** copy) {
  if (copy == nullptr) return S_OK;
  auto* clone = new ShowComment2Msg(comment_, flags_);
  // The constructor takes just the comment and flags, so the sender is copied separately;
  // otherwise IsSender would answer differently on the clone. The AddRef that follows is the
  // caller's reference.
  clone->sender_ = sender_;
  clone->AddRef();
  *copy = clone;
  return S_OK;
}
