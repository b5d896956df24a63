// preview_interfaces.h — what the settings dialog and its preview of detected loops ask of the
// host: the channel-name service of a data source (temporary channel names "vchN", every
// channel's name, a name's reference and display text), the channel-calculation access (a
// channel's calculation object, its removal and its information), the formula evaluator, the
// calculation made for a preview channel, the source object's preview data source and the
// data document's preview display (display mode, live data, channel colours).
//
// The host implements all of these; the module only calls them. Plain COM: every interface derives
// from IUnknown, slots are in the order below, texts are UTF-16, out interface pointers and BSTRs
// carry one reference / are the caller's to free. Every call runs on the host's user-interface
// thread.
//
// How the faces are reached:
//   ITrellDataDocument::GetComponent(0) (the source object)  QI  IHostPreviewSourceObject
//   IHostPreviewSourceObject::GetDataSource(kPreviewDataSourceKind)  the preview data source:
//       QI IHostChannelNames, IHostChannelCalcAccess (and the record data source the trace
//       drawing library reads)
//   ITrellDataDocument QI  IHostChannelNames, IHostChannelCalcAccess, IHostPreviewDisplay
//   IHostChannelCalcAccess::GetChannelCalculation  QI  IHostCalcRemoval, IHostCalcInformation
//   the root service provider's CreateObject(RunTimeClassId(GetFormulaCalcClassId()))
//       QI IHostFormulaEvaluator
//   the plain text calculation (GetChannelCalcClassId)  QI  IHostPreviewCalculation
#pragma once
#include "hostclient/recording_interfaces.h"

// A channel reference {channel, kind}. Temporary channels of a preview data source have the kind
// kPreviewChannelKind; their name is "vch" followed by (channel + 1).
struct PreviewChannelRef {
  LONG channel = static_cast<LONG>(0x80000000u);
  LONG kind = static_cast<LONG>(0xC0000000u);
};
inline constexpr DWORD kPreviewDataSourceKind = 0xC0000000;  // GetDataSource's argument
inline constexpr DWORD kPreviewChannelKind = 0xC0000004;     // kind byte 4: a temporary channel
inline constexpr DWORD kAllChannelKinds = 0x80000000;        // EnumNames: every channel
inline constexpr LONG kChannelNameBlock = 16;                // EnumNames: names per call at most

struct IHostChannelNames : IUnknown {
  // A new temporary channel: its name and reference. The channel carries no calculation yet.
  virtual HRESULT AllocateName(BSTR* name, PreviewChannelRef* reference) = 0;
  // Frees a temporary channel (its calculation goes with it); S_FALSE for an unknown name.
  virtual HRESULT FreeName(LPCWSTR name) = 0;
  // The names of the channels of `kind` (kAllChannelKinds: all), from index `first`, at most
  // `count` (1 to kChannelNameBlock) into names[0 .. *fetched); S_FALSE when fewer than `count`
  // were left. E_INVALIDARG for a count outside 1 to kChannelNameBlock.
  virtual HRESULT EnumNames(DWORD kind, LONG first, LONG count, BSTR* names, LONG* fetched) = 0;
  // The channel reference of a name; E_INVALIDARG for an unknown name.
  virtual HRESULT GetNameReference(LPCWSTR name, PreviewChannelRef* reference) = 0;
  // The text a name is shown with (a channel's title); E_INVALIDARG for an unknown name.
  virtual HRESULT GetDisplayText(LPCWSTR name, BSTR* text) = 0;
};

struct IHostChannelCalcAccess : IUnknown {
  // The calculation object of a channel; S_FALSE and null when the channel has none.
  virtual HRESULT GetChannelCalculation(PreviewChannelRef reference, IUnknown** calculation) = 0;
};

// A channel's calculation object: removing it from its channel.
struct IHostCalcRemoval : IUnknown {
  virtual HRESULT RemoveFromChannel() = 0;
};

// The calculation-information face of a channel's calculation object.
struct IHostCalcInformation : IUnknown {
  // Yes/no flag `which`: 0 asks whether the calculation yields events. E_INVALIDARG otherwise.
  virtual HRESULT GetFlag(LONG which, BOOL* yes) = 0;
  // The lowest and highest value of what the calculation is shown against over [start, end) (the
  // host says which signal that is); S_FALSE with NaN outputs when there is none.
  virtual HRESULT GetValueRange(HostPosition start, HostPosition end, double* low,
                                double* high) = 0;
};

// A formula evaluator (made with the formula calculation class id).
struct IHostFormulaEvaluator : IUnknown {
  // Parses `text` against a data source (its channel names), for `channel` (none:
  // {0x80000000, 0xC0000000}). A failure leaves its reason in GetErrorMessage.
  virtual HRESULT Parse(IUnknown* dataSource, LPCWSTR text, PreviewChannelRef channel) = 0;
  virtual HRESULT GetErrorMessage(BSTR* message) = 0;
};

// The plain text calculation's face for a preview channel: the formula, the unit text (prefix
// character then unit), the top and bottom of its display range, the decimal places and the
// output flags (kCalcKindEvents: an event calculation).
struct IHostPreviewCalculation : IUnknown {
  virtual HRESULT SetPreviewFormula(LPCWSTR formula, LPCWSTR unit, double top, double bottom,
                                    LONG decimals, DWORD outputFlags) = 0;
};

// The source object of a data document (its component 0).
struct IHostPreviewSourceObject : IUnknown {
  // The data source of `kind` (kPreviewDataSourceKind); E_NOINTERFACE when it offers none.
  virtual HRESULT GetDataSource(DWORD kind, IUnknown** source) = 0;
};

// The live data of a data document: what it samples from.
struct IHostLiveData : IUnknown {
  virtual HRESULT GetState(LONG* state) = 0;  // 0: ready
  virtual HRESULT GetCount(LONG* count) = 0;  // sources it offers
  // The live source (an IHostSamplingService); null when there is none.
  virtual HRESULT GetSource(IUnknown** source) = 0;
};

// The data document's display as a preview takes it over.
struct IHostPreviewDisplay : IUnknown {
  // The display mode; S_FALSE when the document reports none.
  virtual HRESULT GetDisplayMode(LONG* mode) = 0;
  // The live data object; S_FALSE and null without one.
  virtual HRESULT GetLiveData(IHostLiveData** live) = 0;
  // The colour a channel is drawn in.
  virtual HRESULT GetChannelColour(LONG channel, COLORREF* colour) = 0;
};

#define CARDYX_PREVIEW_IID(n)                                                           \
  {                                                                                     \
    0x5E7C3400 + (n), 0x2B4A, 0x4D19, { 0xA3, 0x52, 0x50, 0x52, 0x45, 0x56, 0x00, (n) } \
  }
inline constexpr IID IID_IHostChannelNames = CARDYX_PREVIEW_IID(0x01);
inline constexpr IID IID_IHostChannelCalcAccess = CARDYX_PREVIEW_IID(0x02);
inline constexpr IID IID_IHostCalcRemoval = CARDYX_PREVIEW_IID(0x03);
inline constexpr IID IID_IHostCalcInformation = CARDYX_PREVIEW_IID(0x04);
inline constexpr IID IID_IHostFormulaEvaluator = CARDYX_PREVIEW_IID(0x05);
inline constexpr IID IID_IHostPreviewCalculation = CARDYX_PREVIEW_IID(0x06);
inline constexpr IID IID_IHostPreviewSourceObject = CARDYX_PREVIEW_IID(0x07);
inline constexpr IID IID_IHostLiveData = CARDYX_PREVIEW_IID(0x08);
inline constexpr IID IID_IHostPreviewDisplay = CARDYX_PREVIEW_IID(0x09);
#undef CARDYX_PREVIEW_IID
