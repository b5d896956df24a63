/*
 * Hands trace display settings to COM callers through two objects. A DisplayProperty carries one
 * threshold setting, and its property id decides which getter answers; SetDisplayProperty files
 * such an object with the host under a key built from channel and index. ChannelDisplay serves
 * grid, colour and line settings from its own fields, but passes property lookups on to the
 * service obtained from the host's provider. Getters check their pointers before writing, so a
 * failed call leaves no output half filled.
 */
#include "host/trace_display.h"

#include "host/kiv_host.h"
#include "hostclient/kiv_guids.h"

namespace Kiv {

HRESULT DisplayProperty::QueryInterface(REFIID iid, void** out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  if (iid != IID_IUnknown && iid != IID_IHostDisplayProperty) return E_NOINTERFACE;
  AddRef();
  *out = static_cast<IHostDisplayProperty*>(this);
  return S_OK;
}

HRESULT DisplayProperty::GetLine(BOOL* shownOut, COLORREF* colourOut) {
  // The id is tested before the pointers, so asking the wrong kind of property gives E_NOTIMPL
  // even when the arguments are null.
  if (propertyId_ != kPropertyThresholdLine) return E_NOTIMPL;
  if (shownOut == nullptr || colourOut == nullptr) return E_POINTER;
  *shownOut = shown;
  *colourOut = colour;
  return S_OK;
}

HRESULT DisplayProperty::GetBands(DWORD* flags, COLORREF* b4, COLORREF* m, COLORREF* b8) {
  if (propertyId_ != kPropertyThresholdBands) return E_NOTIMPL;
  if (flags == nullptr || b4 == nullptr || m == nullptr || b8 == nullptr) return E_POINTER;
  *flags = bandFlags;
  *b4 = band4;
  *m = middle;
  *b8 = band8;
  return S_OK;
}

// Both strings are fresh BSTRs that the caller must release with SysFreeString. An empty prefix
// comes back as a null BSTR, while an empty unit is still allocated with length zero.
HRESULT DisplayProperty::GetLevel(double* levelOut, BSTR* unitOut, BSTR* prefixOut) {
  if (propertyId_ != kPropertyThresholdLevel) return E_NOTIMPL;
  if (levelOut == nullptr || unitOut == nullptr || prefixOut == nullptr) return E_POINTER;
  *levelOut = level;
  *unitOut = SysAllocStringLen(unit.data(), static_cast<UINT>(unit.size()));
  *prefixOut = prefix.empty() ? nullptr
                              : SysAllocStringLen(prefix.data(), static_cast<UINT>(prefix.size()));
  return S_OK;
}

void SetDisplayProperty(Host& host, DWORD propertyId, LONG channel, DWORD index,
                        DisplayProperty* value) {
  // Index fills the high 32 bits and channel the low 32. Casting channel to DWORD first stops a
  // negative value from sign-extending over the index: index 2 with channel -1 gives
  // 0x00000002FFFFFFFF.
  const ULONGLONG key = (static_cast<ULONGLONG>(index) << 32) | static_cast<DWORD>(channel);
  host.SetPropertyObject(propertyId, key, value);
}

HRESULT ChannelDisplay::QueryInterface(REFIID iid, void** out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  // Each interface is a separate base, so the cast must match the requested iid for the caller to
  // get the right vtable. IUnknown goes through IHostGridDisplay every time, which keeps the
  // object's COM identity stable.
  if (iid == IID_IUnknown || iid == IID_IHostGridDisplay) {
    *out = static_cast<IHostGridDisplay*>(this);
  } else if (iid == IID_IHostDisplayScheme) {
    *out = static_cast<IHostDisplayScheme*>(this);
  } else if (iid == IID_IPropertyService) {
    *out = static_cast<IPropertyService*>(this);
  } else if (iid == IID_IHostChannelDisplaySettings) {
    *out = static_cast<IHostChannelDisplaySettings*>(this);
  } else {
    return E_NOINTERFACE;
  }
  AddRef();
  return S_OK;
}

HRESULT ChannelDisplay::GetGrid(BOOL* shown, COLORREF* colour, LONG* style) {
  if (shown == nullptr || colour == nullptr || style == nullptr) return E_POINTER;
  *shown = gridShown;
  *colour = gridColour;
  *style = gridStyle;
  return S_OK;
}

HRESULT ChannelDisplay::GetRecordGapsShown(BOOL* shown) {
  if (shown == nullptr) return E_POINTER;
  *shown = gapsShown;
  return S_OK;
}

COLORREF ChannelDisplay::GetChannelColour(LONG channel) {
  // Uses find so that asking about an unlisted channel returns black without adding an entry to
  // the map.
  const auto it = channelColours.find(channel);
  return it == channelColours.end() ? RGB(0, 0, 0) : it->second;
}

namespace {
// The host's property service, one reference for the caller (null without one).
IPropertyService* PropertyServiceOf(Host& host) {
  void* service = nullptr;
  IKivServiceProvider* provider = host.ServiceProvider();
  if (provider == nullptr || FAILED(provider->GetService(0x8000000A, IID_IPropertyService, &service))) {
    return nullptr;
  }
  return static_cast<IPropertyService*>(service);
}
}  // namespace

HRESULT ChannelDisplay::OpenHandle(DWORD propertyId, DWORD key1, DWORD key2, DWORD reserved,
                                   IUnknown** handle) {
  IPropertyService* service = PropertyServiceOf(host_);
  if (service == nullptr) return E_FAIL;
  const HRESULT hr = service->OpenHandle(propertyId, key1, key2, reserved, handle);
  // Drops the reference taken by PropertyServiceOf, whether or not the lookup succeeded; hr is
  // kept first so the caller sees the service's own result.
  service->Release();
  return hr;
}

HRESULT ChannelDisplay::GetPropertyObject(DWORD propertyId, DWORD keyLow, DWORD keyHigh, REFIID iid,
                                          void** object) {
  IPropertyService* service = PropertyServiceOf(host_);
  if (service == nullptr) return E_FAIL;
  const HRESULT hr = service->GetPropertyObject(propertyId, keyLow, keyHigh, iid, object);
  service->Release();
  return hr;
}

HRESULT ChannelDisplay::GetChannel(LONG* out) {
  if (out == nullptr) return E_POINTER;
  *out = channel;
  return S_OK;
}

HRESULT ChannelDisplay::GetProperty(LONG id, LONG* value) {
  if (value == nullptr) return E_POINTER;
  if (id != kDisplayPropertyColourMode) return E_INVALIDARG;
  *value = colourMode;
  return S_OK;
}

HRESULT ChannelDisplay::GetColour(DWORD which, COLORREF* colour) {
  if (colour == nullptr) return E_POINTER;
  if (which != kDisplayColourTrace) return E_INVALIDARG;
  // E_FAIL means the colour is known but has not been set, distinct from E_INVALIDARG for an
  // unsupported selector; the output stays untouched in both cases.
  if (!traceColourSet) return E_FAIL;
  *colour = traceColour;
  return S_OK;
}

HRESULT ChannelDisplay::GetLineWidth(LONG* width) {
  if (width == nullptr) return E_POINTER;
  *width = lineWidth;
  return S_OK;
}

}  // namespace Kiv
