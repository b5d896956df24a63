// step_helpers.h — what the step pages, the document's calibration handlers and the views share
// about channels and choices: the units of the source channels and of the loop parameters, the
// fixed choice lists (units, catheters, segments, analysis types), the channel titles, and the
// two host tests that precede a calibration (a selection within one record, one units object for
// the whole volume channel).
//
// Every helper that fills a list clears it first. Channel units come from the host at the block
// of the current selection (GetChannelUnitsAtSelection); a channel without units, or a query the
// host cannot answer, gives the empty unit. Composite units are written out ("mmHg*µL/s") and
// carry no prefix of their own. User-interface thread only.
#pragma once
#include <cstdint>
#include <vector>

#include "document/setting_values.h"
#include "foundation/qor_string.h"
#include "hostclient/recording_interfaces.h"

namespace Cardyx {

class CardyxDocument;

// The unit of `channel` at the selection: with `converted` the host's display unit when a unit
// conversion is in force on the channel, else the recorded signal's unit. Empty when the host
// reports none.
UnitSetting GetChannelUnit(CardyxDocument& document, std::int32_t channel, bool converted);
// The prefix factor between the analysis's values of `channel` and the numbers shown in its
// converted unit (GetChannelUnit with `converted`): the host's formulas read a channel under a
// units conversion in the base unit of the unit it shows (factor of that unit's prefix), one
// without as its stored numbers, already in the unit shown (1). A stored analysis value v shows
// as v / factor; a typed number n is stored as n x factor.
double GetChannelAnalysisFactor(CardyxDocument& document, std::int32_t channel);
// GetChannelUnit of the set-up model's pressure (1), volume (2), phase (76) or admittance
// magnitude (82) channel.
UnitSetting GetPressureChannelUnit(CardyxDocument& document, bool converted);
UnitSetting GetVolumeChannelUnit(CardyxDocument& document, bool converted);
UnitSetting GetPhaseChannelUnit(CardyxDocument& document, bool converted);
UnitSetting GetMagnitudeChannelUnit(CardyxDocument& document, bool converted);

// "a/b" and "a*b" of the written-out units (prefix, then text); no prefix.
UnitSetting DivideUnits(const UnitSetting& a, const UnitSetting& b);
UnitSetting MultiplyUnits(const UnitSetting& a, const UnitSetting& b);
// The unit of loop parameter 1–31 from the converted pressure unit P and volume unit V: P*V (SW,
// PVA, PE), V/min (CO), V (volumes), P (pressures), bpm (HR), % (EF), P/V (Ea, ESPVR), P*V/s
// (PowMax), P/s (dP/dt), V/s (dV/dt), empty (CE), ms (Tau). Any other number: empty. A
// converted channel that shows the unit it was recorded in keeps the recording's spelling of it
// ("uL", not "µL").
UnitSetting GetParameterUnit(CardyxDocument& document, std::uint32_t parameter);

// The unit choices: conductance {mS, RVU}, volume {µL, mL}, admittance magnitude {µS, mS}.
void GetConductanceUnitChoices(std::vector<UnitSetting>& choices);
void GetVolumeUnitChoices(std::vector<UnitSetting>& choices);
void GetMagnitudeUnitChoices(std::vector<UnitSetting>& choices);
// The position of the first equal entry (text and prefix) in the choice list; -1 when none.
std::int32_t FindVolumeUnitChoice(const UnitSetting& unit);
std::int32_t FindMagnitudeUnitChoice(const UnitSetting& unit);

// The title of every channel of the recording, channel 0 first.
void GetChannelTitles(CardyxDocument& document, std::vector<Qor::String>& titles);

// The catheters a two-channel page offers for a workflow kind (strings 1274–1281): kind 4 all
// eight, kind 5 Mouse, Rat, Manual; kind 6 Lumivane 1–5, Manual; any other kind Manual alone.
void GetTwynCatheterChoices(std::uint32_t kind, std::vector<Qor::String>& choices);
// The catheter index (0–7, setting 92 of model 1) of a position in that list; 7 (Manual) for a
// position outside it.
std::int32_t TwynCatheterFromChoice(std::int32_t kind, std::uint32_t selection);
// The position of catheter `index` in the list of workflow kind `kind` (the inverse of
// TwynCatheterFromChoice); -1 when the kind (4–6) does not offer it.
int TwynCatheterChoiceOf(std::int32_t kind, std::int32_t index);
// Four texts "Segment n Lmm" (string 1282) for n = 1 to 4; an empty text where the list has no
// n-th length.
void BuildSegmentChoices(std::vector<std::int32_t> lengths, std::vector<Qor::String>& choices);
// "Baseline", "Occlusion": the names of analysis types 0 and 1 (setting 20 of model 7).
void GetAnalysisTypeNames(std::vector<Qor::String>& names);

// Whether the host's current selection includes `channel` and starts and ends in one record.
bool HasSingleRecordSelection(CardyxDocument& document, std::int32_t channel);
// The host selection's start and end positions; both unset ({0x7FFFFFFF, 0x7FFFFFFF}) when the
// host has no selection or cannot tell.
void ReadSelectionRange(IUnknown* selectionComponent, HostPosition& start, HostPosition& end);
// Whether every block of the volume channel that has a units object has the same one (identity);
// true also for no blocks.
bool HasUniformVolumeUnits(CardyxDocument& document);

}  // namespace Cardyx
