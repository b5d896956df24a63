// comment.h — event comments: small coloured markers on the host's trace view attached to one of
// the module's events, with a popup showing the event's time and label; and ShowComment2Msg, the
// message that asks the host to show one.
//
// TrellCommentBase holds the fields and the position, anchor, ordering and text operations;
// EventCommentBase adds the marker (drawing, hit test, popup at the marker, animation towards it);
// TrellClient::EventDataCommentTP is the comment of one event of a host channel, whose colour and
// label come from the event type's draw class (event_draw_class.h). Positions are reported as two
// 32-bit halves: GetInfo and GetBlockAndOffset put the block in the low half, GetOffsetAndBlock
// the offset. Comments live by reference counts; a release to zero writes 0xC0000001 into the
// count before deletion.
//
// Marker geometry: s = the reference DC's LOGPIXELSX / 96 (at least 1), a = floor(3 s); for the
// draw context's point (x, y) the marker is (x - a, y, x + a + 1, y + 2a + 1): 7 × 7 pixels at
// 96 DPI, 9 × 9 at 144.
#pragma once
#include <atomic>
#include <cstdint>

#include "foundation/qor_string.h"
#include "hostclient/view_interfaces.h"

class TrellCommentBase : public ITrellCommentEx, public IQorComment {
 public:
  HRESULT QueryInterface(REFIID iid, void** out) override;
  ULONG AddRef() override;
  ULONG Release() override;

  // ITrellComment(Ex) operations common to every comment.
  HRESULT GetInfo(ULONGLONG* position, LONG* value, LONG* tag, IQorString** text) override;
  HRESULT GetOffsetAndBlock(ULONGLONG* position) override;
  HRESULT GetOffset(LONG* offset) override;
  HRESULT GetEventTypeId(DWORD* typeId) override;
  HRESULT GetValue(LONG* value) override;
  HRESULT OpenPopupAtMarker(HWND window, const TrellDrawContext* context, IQorString* timeText,
                            ICommentPopupWindow** popup, DWORD reserved) override;
  HRESULT GetTag(LONG* tag) override;
  HRESULT SetTag(LONG tag) override;
  HRESULT SetValue(DWORD reserved, LONG value) override;
  HRESULT GetBlockAndOffset(ULONGLONG* position) override;
  HRESULT SetAnchor(ICommentAnchor* anchor) override;
  HRESULT GetAnchor(ICommentAnchor** anchor) override;
  HRESULT GetAnchoredValue(LONG* value) override;
  HRESULT SetText(IQorString* text) override;
  HRESULT IsAtOrAfter(ITrellCommentEx* other, BOOL* result) override;
  HRESULT IsDifferent(ITrellCommentEx* other, BOOL* result) override;

  // IQorComment (GetValue and GetTag are shared with ITrellComment).
  HRESULT GetInfo(LONG* offset, LONG* value, LONG* tag, IQorString** text) override;
  HRESULT GetEventNumber(LONG* number) override = 0;

  // The anchor's start plus the offset; -1 and E_FAIL without an anchor.
  HRESULT GetAbsoluteOffset(LONG* offset);
  HRESULT SetOffset(LONG offset);
  // The position through the anchor: the anchor's block in the low half and the anchor's start
  // plus the offset in the high half (the GetBlockAndOffset layout). E_FAIL without an anchor, and
  // the out value is left untouched then.
  HRESULT GetAbsolutePosition(ULONGLONG* position);

  // Opens the popup of this comment at a marker rectangle given in the window's client
  // coordinates.
  HRESULT OpenPopup(HWND window, const TrellDrawContext* context, IQorString* timeText,
                    ICommentPopupWindow** popup, DWORD reserved, const RECT& marker);

  const Qor::String& Text() const { return text_; }
  COLORREF Colour() const { return colour_; }
  LONG Block() const;
  LONG RefCount() const { return refs_.load(); }

 protected:
  TrellCommentBase() = default;
  virtual ~TrellCommentBase() = default;

  std::atomic<LONG> refs_{0};
  DWORD eventTypeId_ = 0;
  LONG tag_ = 0;
  LONG offset_ = 0;
  LONG value_ = 0;
  Qor::String text_;
  DWORD displayFlags_ = 0;
  Qor::String title_;
  ICommentAnchor* anchor_ = nullptr;  // no reference
  LONG block_ = -1;
  COLORREF colour_ = 0xFFFFFF;
};

class EventCommentBase : public TrellCommentBase {
 public:
  HRESULT Draw(HDC dc, HDC referenceDc, const TrellDrawContext* context) override;
  HRESULT HitTest(HDC dc, const TrellDrawContext* context, POINT point, DWORD reserved,
                  LONG* code) override;
  HRESULT OpenPopupAtMarker(HWND window, const TrellDrawContext* context, IQorString* timeText,
                            ICommentPopupWindow** popup, DWORD reserved) override;
  HRESULT AnimateToMarker(HWND window, const TrellDrawContext* context, DWORD durationMs) override;
  HRESULT GetDisplayFlags(DWORD* flags) override;
  HRESULT Unsupported1() override { return E_FAIL; }
  HRESULT Unsupported2() override { return E_FAIL; }
  HRESULT Unsupported3() override { return E_FAIL; }

  HRESULT AnimateRectangle(HWND window, const RECT& from, const RECT& to, DWORD durationMs);
  HRESULT AnimateEllipse(HWND window, const RECT& from, const RECT& to, DWORD durationMs);
  // mode 0 rectangle outline, 1 ellipse; ten frames from `from` towards `to` (the last, `to`
  // itself, is never drawn) on the first window up from `window` with WS_THICKFRAME.
  HRESULT Animate(HWND window, int mode, const RECT& from, const RECT& to, DWORD durationMs);
  COLORREF GetMarkerColour(bool black) const { return black ? 0 : colour_; }
  void GetMarkerRectForDraw(HDC dc, HDC referenceDc, const TrellDrawContext* context,
                            RECT* rect) const {
    GetMarkerRect(dc, referenceDc, context, rect);
  }
  void GetMarkerRect(HDC dc, HDC referenceDc, const TrellDrawContext* context, RECT* rect) const;
};

// How the comment code waits during an animation (a stand-in for the thread sleeping; the default
// only counts the milliseconds, so no real time passes).
using CommentSleeper = void (*)(DWORD ms);
void SetCommentSleeper(CommentSleeper sleeper);
// Milliseconds the default sleeper was asked to wait since the process started.
ULONGLONG CommentSleptMs();

namespace TrellClient {

class EventDataCommentTP final : public EventCommentBase {
 public:
  // recordData (IHostRecordData) may be null; an eventTypeId of 0 means no draw class, so the
  // comment stays white with an empty text. Count 0 after construction.
  EventDataCommentTP(IUnknown* recordData, const void* event, LONG value, ULONGLONG eventReference,
                     DWORD eventTypeId);

  HRESULT GetEventNumber(LONG* number) override;
  HRESULT SetEventNumber(LONG number);
  HRESULT GetEventReference(ULONGLONG* reference);
  HRESULT GetCommentTypeId(DWORD* typeId) override;
  HRESULT GetTypeAndColour(DWORD* type, COLORREF* colour, DWORD* reserved);

 private:
  ULONGLONG eventReference_;
};

}  // namespace TrellClient

// The host's comment type id: (id-registry index of KivRunTimeIdGUID) × 65536 + 18.
DWORD CommentTypeId();

// The message that asks the host to show a comment (message code 0x800C005A, flags as given; the
// document sends it with 0x60000000). The comment is not held: the sender keeps it alive while the
// message is sent. Count 0 after construction.
class ShowComment2Msg final : public IMessage, public IShowComment2Message {
 public:
  ShowComment2Msg(ITrellCommentEx* comment, DWORD flags) : comment_(comment), flags_(flags) {}
  HRESULT QueryInterface(REFIID iid, void** out) override;
  ULONG AddRef() override;
  ULONG Release() override;
  // IMessage
  HRESULT GetId(DWORD* id) override;
  HRESULT GetFlags(DWORD* flags) override;
  HRESULT GetData(const BYTE** data, DWORD* size) override;
  HRESULT SetSender(const void* sender) override;
  HRESULT IsSender(const void* sender) override;
  HRESULT GetAttachedObject(IUnknown** object) override;
  HRESULT GetTarget(ULONGLONG* target) override;
  // IShowComment2Message
  HRESULT GetComment(ITrellCommentEx** comment) override;
  // A new message with the same comment, flags and sender, with one reference.
  HRESULT Clone(IMessage** copy);

 private:
  ~ShowComment2Msg() = default;
  std::atomic<LONG> refs_{0};
  ITrellCommentEx* comment_;
  DWORD flags_;
  const void* sender_ = nullptr;
};
