// channel_calc.h — the stand-in host's channel calculations: the calculation component of a data
// document (which calculation each channel carries, the calculation site, unit conversions,
// installation and the extent of calculated values), the host's calculation objects (the
// channel-calculation object that a module calculation aggregates, the plain text calculation),
// the formula calculation class and the channel-calculation service.
//
// The interfaces are those of hostclient/channel_calc_interfaces.h. Semantics this host gives
// them (see also host/README.md):
// - A calculation is evaluated from its text with the host's formula engine over one record of
//   the data document. Names of the data document's calculation types in a text are "vchN"; the
//   data document supplies their names and their enumerators (SetCalcTypeResolver); by default a
//   type id N is named "vchN" and no type can be opened.
// - A channel's value at a tick: for a formula of events (the module's selectors), the value of
//   the last event at or before the tick (NaN before the first event); for sampled values, the
//   value of the tick. Raw = gain × value + intercept (1 and 0 for a plain text calculation);
//   display = (raw + offset) × scale through the channel's unit conversion (identity without one).
// - The calculation site answers S_OK for ticks inside the longest record, S_FALSE beyond.
// - A plain text calculation has the class id GetChannelCalcClassId and the flag word 0; a module
//   calculation has its class object's type id and the flags its GetFlags gives.
// Everything runs on the host's user-interface thread.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "hostclient/channel_calc_interfaces.h"

namespace HostDoc {
class DataDocument;
}

namespace Kiv {

// The calculation component of a data document, with one reference for the caller, or null when
// the host has none. `document` must outlive the component; `hostDocument` is the data document's
// COM object (not held).
IUnknown* CreateCalculationComponent(HostDoc::DataDocument& document, IUnknown* hostDocument);

// What the component asks of the data document about its calculation types.
struct CalcTypeResolver {
  // The name of calculation type `id` in formula texts ("vchN"); empty: unknown type.
  std::function<std::u16string(LONG id)> name;
  // The enumerator (one reference) of vchN (the N of the name) for a record, or null.
  std::function<IUnknown*(int vch, int record)> open;
  // Installs a formula text on calculation type `id` (a channel address of kind 0xC0000000);
  // unset: such addresses are refused.
  std::function<HRESULT(LONG id, const std::u16string& text)> install;
};

// The component's own operations, for the data document and for tests (through
// CalculationComponentOf).
class CalculationComponentApi {
 public:
  virtual void SetCalcTypeResolver(CalcTypeResolver resolver) = 0;
  // A channel's values in display units at every tick of a record (empty without a calculation;
  // NaN where the calculation computes nothing).
  virtual std::vector<double> ReadChannel(int channel, int record) = 0;
  // The flags passed with the installation of a channel's calculation (0 without one).
  virtual DWORD InstallFlags(int channel) const = 0;
  // How often a channel object's holder was prepared for a new calculation.
  virtual int Preparations(int channel) const = 0;
  // The formula text of a channel's calculation (empty without one).
  virtual std::u16string ChannelFormula(int channel) const = 0;

 protected:
  ~CalculationComponentApi() = default;
};
// The C++ side of a component made by CreateCalculationComponent, or null for any other object.
CalculationComponentApi* CalculationComponentOf(IUnknown* component);

// The host's numbered services of this file: the channel-calculation service (index of
// KivChannelCalcGUID × 65536) and the formula calculation class (index of KivFormulaCalcGUID ×
// 65536, answering ICalcEnumClass2). Any other number: E_NOINTERFACE.
HRESULT GetChannelCalcService(DWORD number, REFIID iid, void** out);

// A unit-conversion object (IUnitConversion, one reference) of a unit text and a range
// description: the class that channel conversions (CreateUnitConversion) and the units service
// share.
IUnknown* CreateUnitConversionObject(std::u16string unit, const ChannelScalingRecord& range);

// Creates the host's calculation classes given by RunTimeClassId: number 17 of KivChannelCalcGUID
// (the channel-calculation object, aggregated only: `outer` must be given and `iid` IID_IUnknown)
// and number 1 (the plain text calculation). REGDB_E_CLASSNOTREG for any other class id.
HRESULT CreateChannelCalcObject(REFCLSID clsid, IUnknown* outer, REFIID iid, void** out);

}  // namespace Kiv
