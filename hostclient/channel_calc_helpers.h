// channel_calc_helpers.h — which calculation a channel of the host's recording carries, and the
// installation of a formula or of a calculation object on a channel.
//
// The host data document is the ITrellDataDocument of a recording: its calculation component
// (IChannelCalcComponent, channel_calc_interfaces.h) knows each channel's calculation. The record
// data is the host object that hands out the channel objects (IRecordDataChannels), or a record
// data object (IHostRecordData) whose data document's calculation component does. A channel is
// addressed by a 64-bit value: the channel index in the low 32 bits, the kind (2 for a channel of
// the record data) in the high 32 bits.
//
// Every helper answers false (or its stated default) when a host lookup yields nothing; none
// throws, except that the run-time id accessors throw XHResult when no id registry can be reached
// (runtime_ids.h). References taken along the way are released on every path. All run on the
// host's user-interface thread.
#pragma once
#include <cstdint>

#include "hostclient/channel_calc_interfaces.h"
#include "hostclient/kiv_interfaces.h"

namespace Qor {
class String;
}

// The channel address of channel `index` with kind 2.
constexpr ULONGLONG RecordChannelAddress(std::int32_t index) {
  return (2ull << 32) | static_cast<std::uint32_t>(index);
}

// Registry index of KivChannelCalcGUID shifted left 16: the channel-calculation service number.
DWORD GetChannelCalcServiceId();
// The same plus 1: the class id of the host's plain text calculation.
DWORD GetChannelCalcClassId();
// The same plus 17: the host's channel-calculation object that a module calculation aggregates.
DWORD GetHostChannelCalcClassId();
// Registry index of KivFormulaCalcGUID shifted left 16: the host's formula calculation class.
DWORD GetFormulaCalcClassId();

// True when the channel's calculation has the class id `classId`; its IChannelCalc is handed out
// (one reference) when `calc` is not null and the calculation offers one (null otherwise).
bool FindChannelCalculation(ITrellDataDocument* document, ULONGLONG address, LONG classId,
                            IChannelCalc** calc);

// Creates a plain text calculation through the root service provider (class GetChannelCalcClassId),
// gives it `formula` and `second` (third argument 0) and installs it (InstallChannelCalculation).
// False when the object, its text interface or the installation fails.
bool SetChannelCalculationText(IUnknown* recordData, const Qor::String& formula,
                               const Qor::String& second, ULONGLONG address);

// Installs `calculation` on a channel: the channel object from the record data, its holder's
// preparation when it offers ICalcHolder, an installer of the channel-calculation service for
// (channel, record data), and the installer given the calculation's IHostCalculation face with
// VARIANT_TRUE. True when that returns S_OK.
bool InstallChannelCalculation(IUnknown* recordData, ULONGLONG address, IUnknown* calculation);

// SetChannelCalculationText with a caller-given service number for the installer.
bool InstallChannelCalculationText(IUnknown* recordData, const Qor::String& formula,
                                   const Qor::String& second, ULONGLONG address,
                                   DWORD serviceNumber);

// Whether a calibration may change the units of channel `channel` (kind 2): true when the channel
// has no calculation; otherwise from its flag word (ChannelCalcFlagsAllow, channel_helpers.h).
// False when the document offers no calculation component.
bool TestChannelCalcFlags(ITrellDataDocument* document, std::int32_t channel, bool flag);
