// view_interfaces.h — the host interfaces of views, view classes, event drawing and comments.
//
// Like kiv_interfaces.h these are shared by the module and the host: the module implements the
// view classes (IDocViewClass), the document views (IDocView2 + IClientWindow), the enumerator of
// document interfaces (IEnumInterface), the event-draw classes (IPODEventDrawClass), the comments
// (ITrellCommentEx, IQorComment), the show-comment message and the comment popup; the host
// implements the view-class service and its companions, the client site, the host document's
// view operations, the print object and the record-data object. Slots are in the order below; all
// calls run on the host's user-interface thread. Out interface pointers carry one reference.
#pragma once
#include "hostclient/kiv_interfaces.h"

namespace Qor {
class String;
}
namespace owl {
class TModule;
}

struct IDocView2;
struct IClientSite;
struct IEnumInterface;

// ---- View classes -----------------------------------------------------------------------------

// A view class as the host lists it (the IKivClassObject part answers type id, category, name).
struct IViewClass : IKivClassObject {
  virtual HRESULT GetTitle(BSTR* title) = 0;  // frees what *title held, writes a new BSTR
  virtual HRESULT GetModuleInstance(HINSTANCE* instance) = 0;
  virtual HRESULT GetFlags(DWORD* flags) = 0;
  virtual HRESULT InstallCommands() = 0;
};

// A view class that makes document views.
struct IDocViewClass : IViewClass {
  virtual HRESULT CreateView(DWORD reserved, IUnknown* hostDocument, IDocView2** view) = 0;
  virtual HRESULT GetDocumentInterfaces(IEnumInterface** interfaces) = 0;
  virtual HRESULT AddInstance() = 0;
  virtual HRESULT RemoveInstance() = 0;
  virtual HRESULT GetInstanceCount(DWORD reserved, LONG* count) = 0;
};

// Enumerator of interface ids (pointers into a static table; nothing is copied).
struct IEnumInterface : IUnknown {
  virtual HRESULT Next(ULONG count, const IID** ids, ULONG* fetched) = 0;
  virtual HRESULT Skip(ULONG count) = 0;
  virtual HRESULT Reset() = 0;
  virtual HRESULT Clone(IEnumInterface** copy) = 0;
};

// The host's view-class service (numbered service 0x8000000F): one companion per view class.
struct IViewClassService : IUnknown {
  virtual HRESULT CreateCompanion(IUnknown* viewClass, REFIID iid, void** companion) = 0;
};

// The host companion of a view class; the view class forwards every unknown interface id to it.
struct IViewClassCompanion : IUnknown {
  virtual HRESULT Initialise() = 0;
  virtual HRESULT ActivateView(IDocView2* view) = 0;
};

// ---- Document views ---------------------------------------------------------------------------

struct IView : IUnknown {
  virtual HRESULT GetTitle(BSTR* title) = 0;
  virtual HRESULT CanClose(VARIANT_BOOL* canClose) = 0;
  virtual HRESULT Close() = 0;
};

struct IDocView : IView {
  virtual HRESULT SetViewIndex(LONG index) = 0;
  virtual HRESULT GetViewIndex(LONG* index) = 0;
  virtual HRESULT GetViewAddress(ULONGLONG* address) = 0;
  virtual HRESULT Activate() = 0;
  virtual HRESULT GetViewClass(IDocViewClass** viewClass) = 0;
  virtual HRESULT GetDocument(IUnknown** hostDocument) = 0;
  virtual HRESULT GetExtension(IUnknown** extension) = 0;  // null, S_FALSE
};

struct IDocView2 : IDocView {
  virtual HRESULT GetFrameIndex(LONG* index) = 0;
  virtual HRESULT SetFrameIndex(LONG index) = 0;
};

// The window side of a document view, driven by the host's frame.
struct IClientWindow : IUnknown {
  virtual HRESULT CreateClientWindow(IClientSite* site, HWND* window) = 0;
  virtual HRESULT DestroyClientWindow() = 0;
  virtual HRESULT Reserved() = 0;  // S_OK
  virtual HRESULT GetClientSite(IClientSite** site) = 0;
};

// The host frame's side of a client window.
struct IClientSite : IUnknown {
  virtual HRESULT GetParentWindow(HWND* parent) = 0;
  // Asks the frame to close the client; anything but S_OK keeps the view open.
  virtual HRESULT CloseClient(IDocView2* view) = 0;
};

// The host document's operations on its views (queried from the host document of a view).
struct IHostDocumentViews : IUnknown {
  virtual HRESULT CanCloseView(IDocView2* view, VARIANT_BOOL* canClose) = 0;
  virtual HRESULT ActivateView(IDocView2* view) = 0;
  virtual HRESULT RemoveView(IDocView2* view) = 0;
  // The intermediate object from which the print object is queried.
  virtual HRESULT GetPrintHost(IUnknown** printHost) = 0;
};

// A container of host views (a host document): its views and its child containers, by index.
// Out pointers carry one reference; an index out of range gives E_INVALIDARG and null.
struct IHostViewContainer : IUnknown {
  virtual HRESULT GetViewCount(LONG* count) = 0;
  virtual HRESULT GetView(LONG index, IDocView2** view) = 0;
  virtual HRESULT GetChildCount(LONG* count) = 0;
  virtual HRESULT GetChild(LONG index, IHostViewContainer** child) = 0;
};

// The host document's lookup of its views by the property object a view was placed with
// (message KIV_MSG_PLACE_VIEW with the object attached). S_OK and the view (one reference) when
// there is one; S_FALSE and null otherwise.
struct IHostViewLookup : IUnknown {
  virtual HRESULT FindViewByProperty(IUnknown* property, IDocView2** view) = 0;
};

// The host's frame window, queried from the module document's host site interface.
struct IHostFrameWindow : IUnknown {
  virtual HRESULT GetFrameWindow(HWND* window) = 0;
};

// The window that holds the host's views (its client rectangle is what an arrangement of the
// views divides), queried from the host application services.
struct IHostViewClientWindow : IUnknown {
  virtual HRESULT GetViewClientWindow(HWND* window) = 0;
};

// The answer the host scripts for a modal dialog of the module when it runs without a screen,
// queried from the host application services. S_OK and the answer (IDOK = 1, IDCANCEL = 2 …)
// when one is scripted (it is used up); S_FALSE when none is.
struct IHostModalAnswers : IUnknown {
  virtual HRESULT TakeModalAnswer(DWORD dialogId, LONG* answer) = 0;
};

// The extra interface of a host document that views keep for their own use (opaque here).
struct IHostDocumentExtra : IUnknown {};

// The host's print object of a document window.
struct IHostPrintObject : IUnknown {
  virtual HRESULT GetState(VARIANT_BOOL* enabled) = 0;
  virtual HRESULT Perform() = 0;
};

// ---- Event drawing and comments ---------------------------------------------------------------

// What the trace view asks of an event type's draw class.
struct IPODEventDrawClass : IUnknown {
  virtual HRESULT GetEventColour(DWORD reserved, const void* event, COLORREF* colour) = 0;
  // The label of an event; *text receives a new string (the caller owns it).
  virtual HRESULT GetEventText(DWORD reserved, IUnknown* recordData, LONG record, const void* event,
                               double value, Qor::String* text) = 0;
};

// The host's record-data object of a channel (handed to draw classes and comments).
struct IHostRecordData : IUnknown {
  // The position of an event reference: block in the low half, offset in the high half.
  virtual HRESULT GetEventPosition(ULONGLONG eventReference, ULONGLONG* position) = 0;
  virtual HRESULT GetValue(DWORD flags, LONG record, double* value) = 0;
  // The host data document the record data belongs to.
  virtual HRESULT GetDataDocument(IUnknown** dataDocument) = 0;
};

// The child-data face of a host data document.
struct IHostChildData : IUnknown {
  virtual HRESULT GetChildData(DWORD id, IUnknown** child) = 0;
};

// Implemented by the module's results model: the loop index of the loop event at (record, tick);
// S_FALSE and -1 when the statistics are missing or the event is unknown.
struct ILoopOrdinalSource : IUnknown {
  virtual HRESULT GetLoopIndex(LONG record, LONG tick, LONG* loopIndex) = 0;
};

// The draw context the host hands to comment drawing, hit testing, popups and animation.
struct TrellDrawContext {
  LONG size = 24;
  LONG x = 0;
  LONG y = 0;        // top of the marker and start of the event line
  LONG lineEnd = 0;  // end of the event line
  LONG altLineEnd = 0;
  DWORD flags = 0;
};
inline constexpr DWORD kDrawUseAltLineEnd = 0x2000000;
inline constexpr DWORD kDrawEventLine = 0x800000;
inline constexpr DWORD kDrawEventLine2 = 0x100000;
inline constexpr DWORD kDrawBlackMarker = 0x1000000;

struct ICommentPopupWindow;

// The host object a comment may be anchored to.
struct ICommentAnchor : IUnknown {
  virtual HRESULT GetBlock(LONG* block) = 0;
  virtual HRESULT GetStart(LONG* start) = 0;
};

struct ITrellComment : IUnknown {
  virtual HRESULT GetInfo(ULONGLONG* position, LONG* value, LONG* tag, IQorString** text) = 0;
  virtual HRESULT GetOffsetAndBlock(ULONGLONG* position) = 0;
  virtual HRESULT GetOffset(LONG* offset) = 0;
  virtual HRESULT GetEventTypeId(DWORD* typeId) = 0;
  virtual HRESULT GetValue(LONG* value) = 0;
  virtual HRESULT Draw(HDC dc, HDC referenceDc, const TrellDrawContext* context) = 0;
  virtual HRESULT HitTest(HDC dc, const TrellDrawContext* context, POINT point, DWORD reserved,
                          LONG* code) = 0;
  virtual HRESULT OpenPopupAtMarker(HWND window, const TrellDrawContext* context,
                                    IQorString* timeText, ICommentPopupWindow** popup,
                                    DWORD reserved) = 0;
  virtual HRESULT AnimateToMarker(HWND window, const TrellDrawContext* context,
                                  DWORD durationMs) = 0;
  virtual HRESULT GetTag(LONG* tag) = 0;
  virtual HRESULT SetTag(LONG tag) = 0;
  virtual HRESULT SetValue(DWORD reserved, LONG value) = 0;
};

struct ITrellCommentEx : ITrellComment {
  virtual HRESULT GetBlockAndOffset(ULONGLONG* position) = 0;
  virtual HRESULT SetAnchor(ICommentAnchor* anchor) = 0;
  virtual HRESULT GetAnchor(ICommentAnchor** anchor) = 0;
  virtual HRESULT GetAnchoredValue(LONG* value) = 0;
  virtual HRESULT SetText(IQorString* text) = 0;
  virtual HRESULT GetDisplayFlags(DWORD* flags) = 0;
  virtual HRESULT Unsupported1() = 0;  // E_FAIL
  virtual HRESULT Unsupported2() = 0;  // E_FAIL
  virtual HRESULT Unsupported3() = 0;  // E_FAIL
  virtual HRESULT IsAtOrAfter(ITrellCommentEx* other, BOOL* result) = 0;
  virtual HRESULT IsDifferent(ITrellCommentEx* other, BOOL* result) = 0;
};

struct IQorComment : IUnknown {
  virtual HRESULT GetInfo(LONG* offset, LONG* value, LONG* tag, IQorString** text) = 0;
  virtual HRESULT GetValue(LONG* value) = 0;
  virtual HRESULT GetEventNumber(LONG* number) = 0;
  virtual HRESULT GetTag(LONG* tag) = 0;
  virtual HRESULT GetCommentTypeId(DWORD* typeId) = 0;
  virtual HRESULT GetDisplayFlags(DWORD* flags) = 0;
};

struct ICommentPopupWindow : IUnknown {
  virtual HRESULT GetComment(ITrellCommentEx** comment) = 0;
  virtual HRESULT Refresh() = 0;
};

// The show-comment message's own face (its IMessage part is the host's message interface).
struct IShowComment2Message : IUnknown {
  virtual HRESULT GetComment(ITrellCommentEx** comment) = 0;
  virtual HRESULT GetFlags(DWORD* flags) = 0;
};

// Fixed host numbers.
inline constexpr DWORD KIV_MSG_SHOW_COMMENT2 = 0x800C005A;
inline constexpr DWORD KIV_CMD_COPY = 0x80170004;
inline constexpr DWORD KIV_CMD_PRINT = 0x80170000;
inline constexpr DWORD KIV_CMD_THIRD = 0x80170001;
inline constexpr DWORD KIV_MSG_PRINT_ACTION = 0x8001000D;

// ---- Interface ids ----------------------------------------------------------------------------
inline constexpr IID IID_IViewClass = {
    0x7D3E1101, 0x5A20, 0x4C61, {0x8B, 0x11, 0x56, 0x49, 0x45, 0x57, 0x00, 0x01}};
inline constexpr IID IID_IDocViewClass = {
    0x7D3E1102, 0x5A20, 0x4C61, {0x8B, 0x11, 0x56, 0x49, 0x45, 0x57, 0x00, 0x02}};
inline constexpr IID IID_IEnumInterface = {
    0x7D3E1103, 0x5A20, 0x4C61, {0x8B, 0x11, 0x56, 0x49, 0x45, 0x57, 0x00, 0x03}};
inline constexpr IID IID_IViewClassService = {
    0x7D3E1104, 0x5A20, 0x4C61, {0x8B, 0x11, 0x56, 0x49, 0x45, 0x57, 0x00, 0x04}};
inline constexpr IID IID_IViewClassCompanion = {
    0x7D3E1105, 0x5A20, 0x4C61, {0x8B, 0x11, 0x56, 0x49, 0x45, 0x57, 0x00, 0x05}};
inline constexpr IID IID_IView = {
    0x7D3E1106, 0x5A20, 0x4C61, {0x8B, 0x11, 0x56, 0x49, 0x45, 0x57, 0x00, 0x06}};
inline constexpr IID IID_IDocView = {
    0x7D3E1107, 0x5A20, 0x4C61, {0x8B, 0x11, 0x56, 0x49, 0x45, 0x57, 0x00, 0x07}};
inline constexpr IID IID_IDocView2 = {
    0x7D3E1108, 0x5A20, 0x4C61, {0x8B, 0x11, 0x56, 0x49, 0x45, 0x57, 0x00, 0x08}};
inline constexpr IID IID_IClientWindow = {
    0x7D3E1109, 0x5A20, 0x4C61, {0x8B, 0x11, 0x56, 0x49, 0x45, 0x57, 0x00, 0x09}};
inline constexpr IID IID_IClientSite = {
    0x7D3E110A, 0x5A20, 0x4C61, {0x8B, 0x11, 0x56, 0x49, 0x45, 0x57, 0x00, 0x0A}};
inline constexpr IID IID_IHostDocumentViews = {
    0x7D3E110B, 0x5A20, 0x4C61, {0x8B, 0x11, 0x56, 0x49, 0x45, 0x57, 0x00, 0x0B}};
inline constexpr IID IID_IHostViewContainer = {
    0x7D3E111A, 0x5A20, 0x4C61, {0x8B, 0x11, 0x56, 0x49, 0x45, 0x57, 0x00, 0x1A}};
inline constexpr IID IID_IHostDocumentExtra = {
    0x7D3E110C, 0x5A20, 0x4C61, {0x8B, 0x11, 0x56, 0x49, 0x45, 0x57, 0x00, 0x0C}};
inline constexpr IID IID_IHostPrintObject = {
    0x7D3E110D, 0x5A20, 0x4C61, {0x8B, 0x11, 0x56, 0x49, 0x45, 0x57, 0x00, 0x0D}};
inline constexpr IID IID_IKivDocumentSite = {
    0x7D3E110E, 0x5A20, 0x4C61, {0x8B, 0x11, 0x56, 0x49, 0x45, 0x57, 0x00, 0x0E}};
inline constexpr IID IID_ICardyxDocInterface = {
    0x7D3E110F, 0x5A20, 0x4C61, {0x8B, 0x11, 0x56, 0x49, 0x45, 0x57, 0x00, 0x0F}};
inline constexpr IID IID_IPODEventDrawClass = {
    0x7D3E1110, 0x5A20, 0x4C61, {0x8B, 0x11, 0x56, 0x49, 0x45, 0x57, 0x00, 0x10}};
inline constexpr IID IID_IHostRecordData = {
    0x7D3E1111, 0x5A20, 0x4C61, {0x8B, 0x11, 0x56, 0x49, 0x45, 0x57, 0x00, 0x11}};
inline constexpr IID IID_IHostChildData = {
    0x7D3E1112, 0x5A20, 0x4C61, {0x8B, 0x11, 0x56, 0x49, 0x45, 0x57, 0x00, 0x12}};
inline constexpr IID IID_ILoopOrdinalSource = {
    0x7D3E1113, 0x5A20, 0x4C61, {0x8B, 0x11, 0x56, 0x49, 0x45, 0x57, 0x00, 0x13}};
inline constexpr IID IID_ICommentAnchor = {
    0x7D3E1114, 0x5A20, 0x4C61, {0x8B, 0x11, 0x56, 0x49, 0x45, 0x57, 0x00, 0x14}};
inline constexpr IID IID_ITrellComment = {
    0x7D3E1115, 0x5A20, 0x4C61, {0x8B, 0x11, 0x56, 0x49, 0x45, 0x57, 0x00, 0x15}};
inline constexpr IID IID_ITrellCommentEx = {
    0x7D3E1116, 0x5A20, 0x4C61, {0x8B, 0x11, 0x56, 0x49, 0x45, 0x57, 0x00, 0x16}};
inline constexpr IID IID_IQorComment = {
    0x7D3E1117, 0x5A20, 0x4C61, {0x8B, 0x11, 0x56, 0x49, 0x45, 0x57, 0x00, 0x17}};
inline constexpr IID IID_ICommentPopupWindow = {
    0x7D3E1118, 0x5A20, 0x4C61, {0x8B, 0x11, 0x56, 0x49, 0x45, 0x57, 0x00, 0x18}};
inline constexpr IID IID_IShowComment2Message = {
    0x7D3E1119, 0x5A20, 0x4C61, {0x8B, 0x11, 0x56, 0x49, 0x45, 0x57, 0x00, 0x19}};
inline constexpr IID IID_IHostViewLookup = {
    0x7D3E111B, 0x5A20, 0x4C61, {0x8B, 0x11, 0x56, 0x49, 0x45, 0x57, 0x00, 0x1B}};
inline constexpr IID IID_IHostFrameWindow = {
    0x7D3E111C, 0x5A20, 0x4C61, {0x8B, 0x11, 0x56, 0x49, 0x45, 0x57, 0x00, 0x1C}};
inline constexpr IID IID_IHostViewClientWindow = {
    0x7D3E111D, 0x5A20, 0x4C61, {0x8B, 0x11, 0x56, 0x49, 0x45, 0x57, 0x00, 0x1D}};
inline constexpr IID IID_IHostModalAnswers = {
    0x7D3E111E, 0x5A20, 0x4C61, {0x8B, 0x11, 0x56, 0x49, 0x45, 0x57, 0x00, 0x1E}};
