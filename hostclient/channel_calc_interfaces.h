// channel_calc_interfaces.h — the host's channel calculations as the module and the host exchange
// them: a calculation that the user puts on a channel of a recording (the module's parameter
// channel, or a plain formula text), the host objects it is built from, and the service that
// installs it.
//
// Who implements what:
// - the module implements IChannelCalc (the calculation on a channel), ICalculationClass (its
//   class object) and IPersistClassObject (the class object of its settings);
// - the host implements everything else: the calculation component of a data document
//   (IChannelCalcComponent, with the calculation site ICalculationSite / ICalculationSiteData),
//   its channel objects (IHostChannel, ICalcHolder), the host's channel-calculation object that a
//   module calculation aggregates (IHostChannelCalc, IHostCalculation), the plain text
//   calculation (ITextCalculation, IHostCalculation), unit conversions (IUnitConversion), the
//   channel-calculation service (IChannelCalcService, IChannelCalcInstaller) and the formula
//   calculation class (an ICalcEnumClass2, calc_interfaces.h).
//
// Every operation runs on the host's user-interface thread. An out interface pointer carries one
// reference for the caller unless the comment says otherwise; Qor::String out parameters receive
// a string the caller owns.
//
// Numbers: the host's channel-calculation class ids and its service number are run-time ids of
// KivChannelCalcGUID (index × 65536 + n): n = 0 the channel-calculation service, n = 1 the plain
// text calculation, n = 17 the channel-calculation object a module calculation aggregates. The
// formula calculation class is KivFormulaCalcGUID's index × 65536. A run-time id is handed to
// IKivServiceProvider::CreateObject as the class id RunTimeClassId(id).
#pragma once
#include "hostclient/calc_interfaces.h"
#include "hostclient/kiv_interfaces.h"
#include "platform/base/guid.h"
#include "platform/base/windef.h"
#include "platform/com/unknown.h"

namespace Qor {
class String;
}

// ---- Numbers and records ------------------------------------------------------------------------

// Flags the calculations pass with their texts and sources, and the flag word of the module's
// parameter channel.
inline constexpr DWORD kChannelCalcTextFlags = 0x40000000u;
inline constexpr DWORD kChannelCalcModuleFlags = 0x10000000u;
// Numbers of KivChannelCalcGUID.
inline constexpr WORD kChannelCalcServiceNumber = 0;
inline constexpr WORD kChannelCalcTextClassNumber = 1;
inline constexpr WORD kHostChannelCalcClassNumber = 17;

// A reference to a host calculation type (an internal calculated channel of a data document):
// {type id, 0xC0000000}; the id 0x80000000 means none.
struct CalcSourceRef {
  LONG id;
  DWORD tag;
};

// The display scaling the module gives the host with a channel's unit: a raw value r shows as
// (r + offset) × scale; the range floats (+inf, -inf: none), the decimals shown, the host prefix
// code of the unit, and a reserved integer (0).
struct ChannelScalingRecord {
  double scale;
  double offset;
  float rangeHigh;
  float rangeLow;
  LONG decimals;
  LONG precision;
  LONG reserved;
};

// The class id under which CreateObject creates the class with run-time id `id`.
constexpr GUID RunTimeClassId(DWORD id) {
  return GUID{id, 0x5254, 0x4944, {0x4B, 0x49, 0x56, 0x43, 0x4C, 0x53, 0x49, 0x44}};
}
// The run-time id of such a class id, or 0 when `clsid` is not one.
inline DWORD RunTimeIdOfClassId(const GUID& clsid) {
  const GUID pattern = RunTimeClassId(0);
  GUID probe = clsid;
  probe.Data1 = 0;
  return probe == pattern ? clsid.Data1 : 0;
}

// ---- The module's calculation and its class objects ---------------------------------------------

// A calculation on a channel as the host drives it (implemented by the module).
struct IChannelCalc : IUnknown {
  // The unit conversion of the channel (one reference; null before settings were applied), the
  // time base {1, 1, 0} and the flags 0; returns what the calculation site answers for `tick`.
  virtual HRESULT GetTiming(LONG tick, DWORD reserved, IUnknown** unitConversion,
                            CalcTimeBase* timeBase, DWORD reserved2, DWORD* flags) = 0;
  // Applies settings (the module's settings object); the low 16 bits of `rebind` re-create the
  // formula enumerator. S_FALSE when nothing changed.
  virtual HRESULT ApplySettings(IUnknown* settings, DWORD rebind) = 0;
  // Copies the given settings into the applied settings without applying them.
  virtual HRESULT SetSettings(DWORD reserved, IUnknown* settings) = 0;
  // A new copy of the applied settings.
  virtual HRESULT GetSettings(IUnknown** settings) = 0;
  virtual HRESULT GetFlags(DWORD* flags) = 0;
  // An operation the module does not offer: *value = 0, E_NOTIMPL.
  virtual HRESULT Unsupported(LONG* value) = 0;
  virtual HRESULT GetDisplayName(Qor::String* name) = 0;
  virtual HRESULT NoOperation() = 0;  // S_OK

 protected:
  virtual ~IChannelCalc() = default;
};

// The host's extent of a channel range handed to EditSettings: ticks [start, end] of every record.
struct ICalcRange : IUnknown {
  virtual HRESULT GetRange(LONG* start, LONG* end) = 0;
};

// The class object of a channel calculation (implemented by the module).
struct ICalculationClass : IKivClassObject {
  using IKivClassObject::GetName;
  virtual HRESULT GetName(Qor::String* name) = 0;
  virtual HRESULT GetDescription(Qor::String* description) = 0;
  virtual HRESULT GetClassInteger(LONG* value) = 0;
  // Lets the user edit settings for `channel` of the host data document `document` (the
  // ITrellDataDocument). `current` may be null or another calculation's settings; `range` may be
  // null. S_OK with new settings in *settings, S_FALSE and null when the user cancels.
  virtual HRESULT EditSettings(HWND parent, DWORD reserved, IUnknown* document, ICalcRange* range,
                               LONG channel, IUnknown* current, IUnknown** settings) = 0;
  // A new calculation for `channel` of `document`, as its IHostChannelCalc face.
  virtual HRESULT CreateCalculation(LONG channel, IUnknown* document, IUnknown** calculation) = 0;
};

struct IBinInStream;
// The class object of persisted calculation settings (implemented by the module).
struct IPersistClassObject : IKivClassObject {
  // Fresh settings answered for `iid`.
  virtual HRESULT CreateSettings(REFIID iid, void** settings) = 0;
  // Settings read from a stream. The settings are handed out even when the stream is refused
  // (then with the error and the fields that were not read at their defaults): the caller
  // releases *settings whenever it is not null.
  virtual HRESULT LoadSettings(IBinInStream* in, IUnknown** settings) = 0;
};

// The module document's unit values: the factors that turn the pressure and volume channels'
// values as formulas read them (calibrated, in base units) into the units they show (1e6 for a
// channel shown in uL; 1.0 for an unprefixed unit or without a conversion). Queried from the
// module's child data of a host document.
struct ICardyxDocInterface : IUnknown {
  virtual HRESULT GetPressureUnitValue(DWORD reserved, double* factor) = 0;
  virtual HRESULT GetVolumeUnitValue(DWORD reserved, double* factor) = 0;
};

// ---- The host's objects -------------------------------------------------------------------------

// The calculation site of a data document.
struct ICalculationSite : IUnknown {
  // S_OK when `tick` lies within the recording's longest record, S_FALSE beyond it.
  virtual HRESULT GetTickState(LONG tick) = 0;
};
// The data face of the calculation site.
struct ICalculationSiteData : IUnknown {
  virtual HRESULT GetSampleInterval(double* seconds) = 0;
  virtual HRESULT GetRecordCount(LONG* count) = 0;
  virtual HRESULT GetRecordLength(LONG record, LONG* ticks) = 0;
};

// A channel's unit conversion made by the host from a unit text and a scaling record.
struct IUnitConversion : IUnknown {
  // display = (raw + offset) × scale
  virtual HRESULT GetConversion(double* scale, double* offset) = 0;
  virtual HRESULT GetUnitText(Qor::String* text) = 0;
  virtual HRESULT GetScaling(ChannelScalingRecord* record) = 0;
};

// What a host calculation carries; the face through which calculations are installed.
struct IHostCalculation : IUnknown {
  virtual HRESULT GetText(Qor::String* text) = 0;
  // The source (none: id 0x80000000), gain and intercept: raw = gain × value + intercept.
  virtual HRESULT GetScaling(CalcSourceRef* source, double* gain, double* intercept) = 0;
  // The module calculation this object is aggregated into (not counted), or null for a plain
  // text calculation.
  virtual HRESULT GetOuterCalc(IChannelCalc** outer) = 0;
  // The class id the channel reports for it: the bound module class's type id (0 while unbound),
  // or the plain text calculation's class id.
  virtual HRESULT GetClassId(LONG* classId) = 0;
};

// The host's channel-calculation object (class number 17), aggregated by a module calculation.
struct IHostChannelCalc : IUnknown {
  // classObject: the module's ICalculationClass; document: the ITrellDataDocument; enumerator:
  // a formula enumerator (ICalcEnum) of the formula calculation class.
  virtual HRESULT Bind(IUnknown* classObject, LONG channel, IUnknown* document,
                       IUnknown* enumerator) = 0;
  // The source the text reads (null: none), flags, and the value-to-raw mapping.
  virtual HRESULT SetSource(const CalcSourceRef* source, DWORD flags, double gain,
                            double intercept) = 0;
  virtual HRESULT SetText(const Qor::String* text, DWORD flags) = 0;
  // The installation face (IHostCalculation) of this object.
  virtual HRESULT GetInstallation(IUnknown** installation) = 0;
};

// A plain formula calculation (class number 1).
struct ITextCalculation : IUnknown {
  // The formula and a second text (a comment shown with it); `reserved` is 0.
  virtual HRESULT SetTexts(const Qor::String* formula, const Qor::String* second,
                           DWORD reserved) = 0;
};

// A channel object of the record data.
struct ICalcHolder : IUnknown {
  // Readies the channel to receive a new calculation.
  virtual HRESULT PrepareCalculation() = 0;
};
struct IHostChannel : IUnknown {
  virtual HRESULT GetChannelIndex(LONG* channel) = 0;
  // The calculation component the channel belongs to.
  virtual HRESULT GetCalculationComponent(IUnknown** component) = 0;
};
// The channel objects of the record data (channel address: index in the low 32 bits, kind 2 in
// the high 32 bits).
struct IRecordDataChannels : IUnknown {
  virtual HRESULT GetChannel(ULONGLONG address, IUnknown** channel) = 0;
};

// The channel-calculation service (numbered service KivChannelCalcGUID index × 65536).
struct IChannelCalcInstaller : IUnknown {
  // Installs `calculation` (its IHostCalculation face) on the installer's channel; with
  // `replace` VARIANT_TRUE an existing calculation is replaced, otherwise S_FALSE leaves it.
  virtual HRESULT Install(IUnknown* calculation, VARIANT_BOOL replace) = 0;
};
struct IChannelCalcService : IUnknown {
  virtual HRESULT CreateInstaller(IUnknown* channel, IUnknown* recordData,
                                  IChannelCalcInstaller** installer) = 0;
};

// The calculation component of a data document (ITrellDataDocument::GetCalculationComponent).
struct IChannelCalcComponent : IUnknown {
  // The calculation site (its ICalculationSite face).
  virtual HRESULT GetCalculationSite(IUnknown** site) = 0;
  // The calculation of a channel: S_OK with its class id (the module class's type id; the text
  // class id for a plain formula), its flag word and its IChannelCalc (null for a plain formula);
  // S_FALSE and nulls when the channel has none. Every out pointer may be null.
  virtual HRESULT GetChannelCalc(ULONGLONG address, LONG* classId, DWORD* flagWord,
                                 IChannelCalc** calc) = 0;
  // Installs a calculation (its IHostCalculation face) on a channel.
  virtual HRESULT InstallCalculation(LONG channel, DWORD flags, IUnknown* installation) = 0;
  // A new unit conversion for a channel from a unit text (prefix character then unit) and the
  // scaling record; it becomes the channel's conversion.
  virtual HRESULT CreateUnitConversion(LONG channel, const WCHAR* unitText,
                                       const ChannelScalingRecord* scaling,
                                       IUnknown** conversion) = 0;
  // The largest and the smallest value that `calculation` (an IHostCalculation) computes over
  // ticks [start, end] of every record: S_OK with both, S_FALSE when it computes no finite value.
  virtual HRESULT ComputeExtent(IUnknown* calculation, LONG start, LONG end, double* high,
                                double* low) = 0;
  // The name under which the formula engine knows a calculation type; E_INVALIDARG for none.
  virtual HRESULT GetSourceName(CalcSourceRef source, Qor::String* name) = 0;
};

// ---- Identifiers --------------------------------------------------------------------------------

inline constexpr GUID KivChannelCalcGUID = {
    0x2F6C51A0, 0x7E43, 0x4B1D, {0x8C, 0x27, 0x43, 0x48, 0x43, 0x41, 0x4C, 0x43}};
inline constexpr GUID KivFormulaCalcGUID = {
    0x2F6C51A1, 0x7E43, 0x4B1D, {0x8C, 0x27, 0x46, 0x4F, 0x52, 0x4D, 0x55, 0x4C}};
inline constexpr GUID CATID_ChannelCalcClasses = {
    0x2F6C51B0, 0x7E43, 0x4B1D, {0x8C, 0x27, 0x43, 0x41, 0x54, 0x00, 0x00, 0x01}};
inline constexpr GUID CATID_PersistSettingsClasses = {
    0x2F6C51B1, 0x7E43, 0x4B1D, {0x8C, 0x27, 0x43, 0x41, 0x54, 0x00, 0x00, 0x02}};

inline constexpr IID IID_IChannelCalc = {
    0x2F6C5201, 0x7E43, 0x4B1D, {0x8C, 0x27, 0x49, 0x49, 0x44, 0x00, 0x00, 0x01}};
inline constexpr IID IID_ICalcRange = {
    0x2F6C5202, 0x7E43, 0x4B1D, {0x8C, 0x27, 0x49, 0x49, 0x44, 0x00, 0x00, 0x02}};
inline constexpr IID IID_ICalculationClass = {
    0x2F6C5203, 0x7E43, 0x4B1D, {0x8C, 0x27, 0x49, 0x49, 0x44, 0x00, 0x00, 0x03}};
inline constexpr IID IID_IPersistClassObject = {
    0x2F6C5204, 0x7E43, 0x4B1D, {0x8C, 0x27, 0x49, 0x49, 0x44, 0x00, 0x00, 0x04}};
inline constexpr IID IID_ICalculationSite = {
    0x2F6C5205, 0x7E43, 0x4B1D, {0x8C, 0x27, 0x49, 0x49, 0x44, 0x00, 0x00, 0x05}};
inline constexpr IID IID_ICalculationSiteData = {
    0x2F6C5206, 0x7E43, 0x4B1D, {0x8C, 0x27, 0x49, 0x49, 0x44, 0x00, 0x00, 0x06}};
inline constexpr IID IID_IUnitConversion = {
    0x2F6C5207, 0x7E43, 0x4B1D, {0x8C, 0x27, 0x49, 0x49, 0x44, 0x00, 0x00, 0x07}};
inline constexpr IID IID_IHostCalculation = {
    0x2F6C5208, 0x7E43, 0x4B1D, {0x8C, 0x27, 0x49, 0x49, 0x44, 0x00, 0x00, 0x08}};
inline constexpr IID IID_IHostChannelCalc = {
    0x2F6C5209, 0x7E43, 0x4B1D, {0x8C, 0x27, 0x49, 0x49, 0x44, 0x00, 0x00, 0x09}};
inline constexpr IID IID_ITextCalculation = {
    0x2F6C520A, 0x7E43, 0x4B1D, {0x8C, 0x27, 0x49, 0x49, 0x44, 0x00, 0x00, 0x0A}};
inline constexpr IID IID_ICalcHolder = {
    0x2F6C520B, 0x7E43, 0x4B1D, {0x8C, 0x27, 0x49, 0x49, 0x44, 0x00, 0x00, 0x0B}};
inline constexpr IID IID_IHostChannel = {
    0x2F6C520C, 0x7E43, 0x4B1D, {0x8C, 0x27, 0x49, 0x49, 0x44, 0x00, 0x00, 0x0C}};
inline constexpr IID IID_IRecordDataChannels = {
    0x2F6C520D, 0x7E43, 0x4B1D, {0x8C, 0x27, 0x49, 0x49, 0x44, 0x00, 0x00, 0x0D}};
inline constexpr IID IID_IChannelCalcInstaller = {
    0x2F6C520E, 0x7E43, 0x4B1D, {0x8C, 0x27, 0x49, 0x49, 0x44, 0x00, 0x00, 0x0E}};
inline constexpr IID IID_IChannelCalcService = {
    0x2F6C520F, 0x7E43, 0x4B1D, {0x8C, 0x27, 0x49, 0x49, 0x44, 0x00, 0x00, 0x0F}};
inline constexpr IID IID_IChannelCalcComponent = {
    0x2F6C5210, 0x7E43, 0x4B1D, {0x8C, 0x27, 0x49, 0x49, 0x44, 0x00, 0x00, 0x10}};
