// graph_scale_interfaces.h — the host's graph-scale factory and axis objects, and the drag observer
// the graph library implements to hear about axis drags.
//
// An axis object keeps a displayed range, the rectangle it draws in (graph-window client
// coordinates), and from them the value-to-pixel transform and the tick positions; it draws its
// ticks, numbers, units and label. The host makes them through its factory, numbered service
// (index of KivGraphScaleGUID) × 65536 + 9. Every operation runs on the caller's (user-interface)
// thread. Slots are in the order below (QueryInterface is slot 0); reserved slots answer E_NOTIMPL.
// An out interface pointer carries one reference for the caller.
#pragma once
#include "platform/base/guid.h"
#include "platform/base/windef.h"
#include "platform/com/bstr.h"
#include "platform/com/unknown.h"

// The GUID whose id-registry index forms the factory's service number.
inline constexpr GUID KivGraphScaleGUID = {
    0x99558D8A, 0xED42, 0x41DF, {0xA5, 0x34, 0xEE, 0x06, 0xF7, 0x56, 0x8F, 0x1A}};
// The factory's number within KivGraphScaleGUID's ids.
inline constexpr WORD kGraphScaleFactoryNumber = 9;

inline constexpr GUID IID_IGraphScaleFactory = {
    0x13F1B67E, 0x2AE5, 0x4C3C, {0xBD, 0x51, 0xFF, 0x59, 0x93, 0x15, 0x3B, 0xAE}};
inline constexpr GUID IID_IGraphScale = {
    0x999A2F00, 0xC936, 0x4F1D, {0x9F, 0x73, 0x66, 0x91, 0xC4, 0xDF, 0x67, 0xB2}};
inline constexpr GUID IID_IGraphScaleDrawing = {
    0x46EF311E, 0x9E5A, 0x4B91, {0x99, 0xA0, 0xD2, 0xE9, 0x67, 0x45, 0x41, 0x68}};
inline constexpr GUID IID_IGraphScaleRange = {
    0x233C5531, 0x4669, 0x4A42, {0xA0, 0xA3, 0x8E, 0xCC, 0xFF, 0x9E, 0x3F, 0xEB}};
inline constexpr GUID IID_IGraphScaleSpan = {
    0x93C72E4E, 0x901E, 0x407E, {0x87, 0xB8, 0x78, 0x45, 0xE9, 0xBC, 0xCF, 0x93}};
inline constexpr GUID IID_IDragScaleObserver = {
    0x02773D3B, 0xAB56, 0x4A1C, {0x9F, 0x00, 0x8E, 0x20, 0x32, 0x2C, 0x86, 0x63}};
inline constexpr GUID IID_IHostLabelSize = {
    0x477A386F, 0x5D95, 0x4BEC, {0x81, 0x4D, 0x99, 0x73, 0x5E, 0x00, 0xD6, 0xE3}};

// Creation flags of an axis object.
inline constexpr LONG kGraphScaleXAxis = 67;
inline constexpr LONG kGraphScaleYAxis = 64;
// Creation flags of an axis control window, and the axis ids of the graph window's two controls.
inline constexpr LONG kGraphScaleXControl = 110035;
inline constexpr LONG kGraphScaleYControl = 110032;
inline constexpr LONG kGraphScaleXAxisId = 100;
inline constexpr LONG kGraphScaleYAxisId = 101;

// Draw flags: on the screen, and when printing or copying.
inline constexpr SHORT kGraphScaleDrawScreen = static_cast<SHORT>(0xFFFF);
inline constexpr SHORT kGraphScaleDrawPrint = 0;
// Measure request: the height (x axis) or width (y axis) the axis drawing needs.
inline constexpr LONG kGraphScaleMeasureExtent = 5;
// State word bit: a non-empty rectangle and a range with maximum > minimum are set.
inline constexpr LONG kGraphScaleReady = 0x8000;

// pixel = (value + offset) × scale + plot origin (left edge for x, top edge for y).
struct GraphScaleTransform {
  double scale;
  double offset;
};
struct GraphScaleRange {
  double maximum;
  double minimum;
};
// One tick: its offset in pixels from the rectangle's left (x) or top (y) edge, and a weight (1).
struct GraphScaleTick {
  LONG offset;
  LONG weight;
};

struct IDragScaleObserver;

// The axis object's base interface.
struct IGraphScale : IUnknown {
  // 3: units transform {factor, offset} (null: unchanged) and units text (null: unchanged).
  virtual HRESULT SetUnits(const GraphScaleTransform* unit, LPCWSTR units) = 0;
  // 4: the units transform (caller presets {1, 0}) and a new BSTR of the units text (caller frees).
  virtual HRESULT GetUnits(GraphScaleTransform* unit, BSTR* units) = 0;
  // 5: the displayed range.
  virtual HRESULT SetRange(const GraphScaleRange* range) = 0;
  // 6: the displayed range; S_FALSE (the caller's preset untouched) before a range was set.
  virtual HRESULT GetRange(GraphScaleRange* range) = 0;
  virtual HRESULT Reserved7() { return E_NOTIMPL; }
  // 8: the rectangle: x axis {plot left, plot bottom, plot right, client bottom}, y axis
  // {client left, plot top, plot left, plot bottom}.
  virtual HRESULT SetRect(const RECT* rect) = 0;
  // 9: the pixel transform; S_FALSE (the caller's preset untouched) until the axis is ready.
  virtual HRESULT GetPixelTransform(GraphScaleTransform* transform) = 0;
  virtual HRESULT Reserved10() { return E_NOTIMPL; }
  // 11: kGraphScaleMeasureExtent: the height (x) or width (y) the drawing needs on `dc`.
  virtual HRESULT Measure(LONG request, HDC dc, LONG reserved, LONG* size) = 0;
  // 12: the ticks as an evenly spaced run: the largest offset first, a negative step (pixels);
  // the ticks run from the first offset down to 0. S_FALSE with {0, 0} when there are none.
  virtual HRESULT GetTickSpacing(LONG reserved, double* first, double* step) = 0;
  // 13: the label text (null: none).
  virtual HRESULT SetLabel(LPCWSTR label) = 0;
  // 14: an option: a 16-bit flag (0xFFFF or 0) and a value; stored.
  virtual HRESULT SetOption(SHORT flag, LONG value) = 0;
  virtual HRESULT Reserved15() { return E_NOTIMPL; }
  virtual HRESULT Reserved16() { return E_NOTIMPL; }
  virtual HRESULT Reserved17() { return E_NOTIMPL; }
  virtual HRESULT Reserved18() { return E_NOTIMPL; }
  // 19: draws the ticks, numbers, units and label into `dc` (kGraphScaleDrawScreen or
  // kGraphScaleDrawPrint; both draw the same). `attribute` (nullable) is not needed.
  virtual HRESULT Draw(HDC dc, HDC attribute, SHORT flags) = 0;
  virtual HRESULT Reserved20() { return E_NOTIMPL; }
  virtual HRESULT Reserved21() { return E_NOTIMPL; }
  virtual HRESULT Reserved22() { return E_NOTIMPL; }
  virtual HRESULT Reserved23() { return E_NOTIMPL; }
  virtual HRESULT Reserved24() { return E_NOTIMPL; }
  // 25, 26: the drag observer (held while registered) and the window that owns it.
  virtual HRESULT AddDragObserver(IDragScaleObserver* observer, HWND owner) = 0;
  virtual HRESULT RemoveDragObserver(IDragScaleObserver* observer) = 0;
};

// The axis object's drawing interface.
struct IGraphScaleDrawing : IUnknown {
  // 3: the number of ticks.
  virtual HRESULT GetTickCount(LONG* count) = 0;
  // 4: up to `capacity` ticks, in increasing value order, into `ticks`; `count` out.
  virtual HRESULT GetTicks(LONG capacity, GraphScaleTick* ticks, LONG* count) = 0;
  // 5: the rectangle given with SetRect ({0, 0, 0, 0} before).
  virtual HRESULT GetRect(RECT* rect) = 0;
};

// The axis object's range interface: home range, limits, span, state word, frozen copy. Home
// range, limits and span are stored, not enforced.
struct IGraphScaleRange : IUnknown {
  virtual HRESULT Reserved3() { return E_NOTIMPL; }
  virtual HRESULT Reserved4() { return E_NOTIMPL; }
  virtual HRESULT Reserved5() { return E_NOTIMPL; }
  virtual HRESULT Reserved6() { return E_NOTIMPL; }
  virtual HRESULT Reserved7() { return E_NOTIMPL; }
  virtual HRESULT Reserved8() { return E_NOTIMPL; }
  virtual HRESULT Reserved9() { return E_NOTIMPL; }
  virtual HRESULT Reserved10() { return E_NOTIMPL; }
  virtual HRESULT Reserved11() { return E_NOTIMPL; }
  virtual HRESULT Reserved12() { return E_NOTIMPL; }
  virtual HRESULT Reserved13() { return E_NOTIMPL; }
  virtual HRESULT Reserved14() { return E_NOTIMPL; }
  virtual HRESULT Reserved15() { return E_NOTIMPL; }
  virtual HRESULT Reserved16() { return E_NOTIMPL; }
  virtual HRESULT Reserved17() { return E_NOTIMPL; }
  virtual HRESULT Reserved18() { return E_NOTIMPL; }
  virtual HRESULT Reserved19() { return E_NOTIMPL; }
  virtual HRESULT Reserved20() { return E_NOTIMPL; }
  virtual HRESULT Reserved21() { return E_NOTIMPL; }
  virtual HRESULT Reserved22() { return E_NOTIMPL; }
  // 23: the home range.
  virtual HRESULT SetHomeRange(const GraphScaleRange* range) = 0;
  virtual HRESULT Reserved24() { return E_NOTIMPL; }
  virtual HRESULT Reserved25() { return E_NOTIMPL; }
  virtual HRESULT Reserved26() { return E_NOTIMPL; }
  // 27: the range limits.
  virtual HRESULT SetRangeLimits(double maximum, double minimum) = 0;
  // 28: the span setting.
  virtual HRESULT SetSpan(double first, double second) = 0;
  virtual HRESULT Reserved29() { return E_NOTIMPL; }
  virtual HRESULT Reserved30() { return E_NOTIMPL; }
  virtual HRESULT Reserved31() { return E_NOTIMPL; }
  // 32: the state word (kGraphScaleReady and the bits ORed in by SetState); S_OK.
  virtual HRESULT GetState(LONG* state) = 0;
  // 33: ORs `bits` into the state word.
  virtual HRESULT SetState(LONG bits) = 0;
  // 34: a new windowless axis object with the same range, rectangle, units and label, which keeps
  // them when the original changes.
  virtual HRESULT CreateFrozenCopy(LONG reserved, IGraphScale** copy) = 0;
};

// The axis object's span interface: what the range interface stored.
struct IGraphScaleSpan : IUnknown {
  // 3: the span setting; S_FALSE (outputs untouched) before one was set.
  virtual HRESULT GetSpan(double* first, double* second) = 0;
  // 4: the home range and the range limits; S_FALSE for a value never set (left untouched).
  virtual HRESULT GetHomeRange(GraphScaleRange* range) = 0;
  virtual HRESULT GetRangeLimits(double* maximum, double* minimum) = 0;
};

// The size a host wants the labels drawn beside a graph's curves to have, offered by the axes of
// the graph (an axis object or control may answer it).
struct IHostLabelSize : IUnknown {
  // 3: *points holds the module's size in points; the host writes its own and answers S_OK, or
  // leaves it and answers S_FALSE.
  virtual HRESULT AdjustLabelSize(LONG* points) = 0;
};

// The host's graph-scale factory.
struct IGraphScaleFactory : IUnknown {
  virtual HRESULT Reserved3() { return E_NOTIMPL; }
  virtual HRESULT Reserved4() { return E_NOTIMPL; }
  virtual HRESULT Reserved5() { return E_NOTIMPL; }
  virtual HRESULT Reserved6() { return E_NOTIMPL; }
  // 7: an axis control window (kGraphScaleXControl / kGraphScaleYControl, axis id 100 / 101).
  virtual HRESULT CreateAxisControl(HWND parent, LONG reserved, LONG reserved2, LONG flags,
                                    LONG axisId, IGraphScale** axis) = 0;
  // 8: a windowless axis object (kGraphScaleXAxis or kGraphScaleYAxis).
  virtual HRESULT CreateScale(LONG reserved, LONG reserved2, LONG flags, IGraphScale** axis) = 0;
};

// Implemented by the graph library; every operation returns S_OK.
struct IDragScaleObserver : IUnknown {
  virtual HRESULT BeginDrag(LONG axisId) = 0;
  virtual HRESULT EndDrag(LONG axisId) = 0;
  virtual HRESULT ScalingChanged(LONG axisId, LONG ignored,
                                 const GraphScaleTransform* transform) = 0;
  virtual HRESULT AutoScaleRequest(LONG axisId) = 0;
  virtual HRESULT Reserved7() { return S_OK; }  // answered with 0
  virtual ~IDragScaleObserver() = default;
};
