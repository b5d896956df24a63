// trace_display.h — the host's display objects for trace lanes: a channel display (grid
// settings, record-gap setting, the display scheme's background and channel colours, and the
// property values of its channel through the host's property service) and the threshold
// property values it stores there (0x800C0084 lines, 0x800C0085 bands, 0x800C0086 levels).
#pragma once
#include <map>
#include <string>

#include "host/host_objects.h"
#include "hostclient/record_pixmap_interfaces.h"
#include "hostclient/trace_draw_interfaces.h"

namespace Kiv {

class Host;

// One threshold property value (line, bands or level); answers its own operation only.
class DisplayProperty final : public IHostDisplayProperty, public RefCountedObject {
 public:
  explicit DisplayProperty(DWORD propertyId) : propertyId_(propertyId) {}
  HRESULT QueryInterface(REFIID iid, void** out) override;
  ULONG AddRef() override { return AddRefImpl(); }
  ULONG Release() override { return ReleaseImpl(); }
  HRESULT GetLine(BOOL* shown, COLORREF* colour) override;
  HRESULT GetBands(DWORD* flags, COLORREF* band4, COLORREF* middle, COLORREF* band8) override;
  HRESULT GetLevel(double* level, BSTR* unit, BSTR* prefix) override;

  BOOL shown = FALSE;
  COLORREF colour = RGB(137, 137, 137);
  DWORD bandFlags = 0;
  COLORREF band4 = RGB(254, 194, 194), middle = RGB(177, 254, 197), band8 = RGB(254, 194, 194);
  double level = 0.0;
  std::u16string unit, prefix;

 private:
  DWORD propertyId_;
};

// Stores a property value for (channel, index) in the host's property service (key: index in the
// high half, channel in the low half); the host holds it.
void SetDisplayProperty(Host& host, DWORD propertyId, LONG channel, DWORD index,
                        DisplayProperty* value);

// The channel display object of a trace view. Its drawing settings (channel -1: every channel):
// colour mode (property 2), trace colour (0x80000000; E_FAIL while unset, so a drawer keeps its
// own) and line width.
class ChannelDisplay final : public IHostGridDisplay,
                             public IHostDisplayScheme,
                             public IPropertyService,
                             public IHostChannelDisplaySettings,
                             public RefCountedObject {
 public:
  explicit ChannelDisplay(Host& host) : host_(host) {}
  HRESULT QueryInterface(REFIID iid, void** out) override;
  ULONG AddRef() override { return AddRefImpl(); }
  ULONG Release() override { return ReleaseImpl(); }
  // IHostGridDisplay
  HRESULT GetGrid(BOOL* shown, COLORREF* colour, LONG* style) override;
  HRESULT GetRecordGapsShown(BOOL* shown) override;
  // IHostDisplayScheme (a channel without a colour of its own is black)
  COLORREF GetBackground() override { return background; }
  COLORREF GetChannelColour(LONG channel) override;
  // IPropertyService: the host's.
  HRESULT OpenHandle(DWORD propertyId, DWORD key1, DWORD key2, DWORD reserved,
                     IUnknown** handle) override;
  HRESULT GetPropertyObject(DWORD propertyId, DWORD keyLow, DWORD keyHigh, REFIID iid,
                            void** object) override;

  // IHostChannelDisplaySettings
  HRESULT GetChannel(LONG* channel) override;
  HRESULT GetProperty(LONG id, LONG* value) override;
  HRESULT GetColour(DWORD which, COLORREF* colour) override;
  HRESULT GetLineWidth(LONG* width) override;

  LONG channel = -1;
  LONG colourMode = 0;
  bool traceColourSet = false;
  COLORREF traceColour = RGB(0, 0, 0);
  LONG lineWidth = 1;
  BOOL gridShown = TRUE;
  COLORREF gridColour = RGB(192, 192, 192);
  LONG gridStyle = 0;
  BOOL gapsShown = TRUE;
  COLORREF background = RGB(255, 255, 255);
  std::map<LONG, COLORREF> channelColours;

 private:
  Host& host_;
};

}  // namespace Kiv
