// drawer_data_pane.h — IDrawerDataPane: what a lane drawer may ask of the data pane that holds it
// (device resolution and scale, print mode, layer rectangles and alpha, data rectangle,
// invalidation, sampling state, colours, lane channels, scales, units and style).
#pragma once
#include <cstdint>

#include "hostclient/trace_interfaces.h"
#include "platform/base/windef.h"

// Millimetres of a 96 dpi device: the pixels per millimetre of every device context.
inline constexpr double kPixelsPerMillimetre = 3.7795276158179276;

struct IDrawerDataPane : IUnknown {
  virtual HDC GetPrintDC() = 0;
  virtual double PixelsPerMillimetreX(HDC dc) = 0;
  virtual double PixelsPerMillimetreY(HDC dc) = 0;
  virtual void GetDrawingScale(double* x, double* y) = 0;
  virtual SHORT IsPrintMode() = 0;  // VARIANT_BOOL
  virtual HRESULT SetLayerRect(LONG lane, LONG drawerKey, const RECT* rect) = 0;
  virtual HRESULT SetLayerAlpha(LONG lane, LONG drawerKey, LONG alpha) = 0;
  virtual HRESULT GetDataRect(LONG index, RECT* rect) = 0;
  virtual HRESULT Invalidate(LONG code, const RECT* rect) = 0;
  virtual bool IsNotSampling() = 0;
  virtual bool IsNotFollowingSampling() = 0;
  virtual COLORREF GetBackgroundColour() = 0;
  virtual COLORREF AdjustTraceColour(COLORREF colour) = 0;
  virtual HRESULT GetLaneChannel(LONG lane, LONG* channel) = 0;
  virtual HRESULT GetLaneScale(LONG lane, LONG which, IGraphScale** scale) = 0;
  virtual HRESULT GetLaneUnitsAndRange(LONG lane, LONG scaleNumber, LONG unitMode,
                                       std::int32_t record, DrawerUnitsAnswer* answer) = 0;
  virtual LONG GetLaneUnitMode(LONG lane) = 0;
  virtual void GetStyle(LONG* unitMode, DWORD* style) = 0;
};

inline constexpr IID IID_IDrawerDataPane = {
    0x7A2F4C10, 0x93D1, 0x4E0B, {0xB1, 0x6C, 0x54, 0x52, 0x41, 0x43, 0x45, 0x10}};
