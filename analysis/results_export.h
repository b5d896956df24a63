// results_export.h — the results model's loop table and relations as text, as `vireonix analyze`
// writes them to loops.tsv and relations.txt (the host reads them through
// ICardyxResultsExport, hostclient/results_interfaces.h).
//
// Loop table (loops.tsv): a header of the columns "Record", "Loop", "First sample (from 0)",
// "Status (0 included, 1 excluded)" and the 31 parameters' short names, each with its unit in
// brackets as the document names it in the channels' display units ("SW [mmHg*uL]"; none for a
// unitless parameter or without a document); one line per loop of the first connection (closing
// events of records are not loops) in record order, Record and Loop 1-based (Loop counts within
// its record), First sample the loop's first tick in its record counted from 0, Status 0
// computed or 1 excluded, then the values scaled to the channels' display units; PVA, PE and CE
// from the loop's PVA event (empty without one). Numbers: FormatTableNumber.
//
// Relations (relations.txt): two comment lines ("#") naming the units and the form, then one line
// per relation over the included loops, in display units, in one form:
//   NAME: EQUATION; name=value [unit] ...; r2=… n=…
// (r2 the coefficient of determination, n the loops whose points entered the fit), or
// "NAME: EQUATION; not computable". The relations, in order: ESPVR linear, quadratic,
// perpendicular (orthogonal regression; r2 the square of its correlation coefficient) and
// tangent; EDPVR linear and exponential; PRSW (SW against Ved), dP/dt max-EDV, PVA-EDV (straight
// lines through the included loops' display values, as the relation plots fit them; PVA-EDV
// once the ESPVR and EDPVR meet), PVA-ESP; then the points "ESPVR-EDPVR intersection: …; V=…
// P=…" (of the Loop View's ESPVR and EDPVR types; "(the PVA's corner)" where a loop's PVA was
// computed through it) and "V0: …; V0=…" (the linear ESPVR's volume intercept), or "NAME: not
// computable". A fitted quantity without spread gives its relation's level (slope 0) with
// "r2=not computable". Every number is the shortest text that reads back as the same double, a
// zero written "0".
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "analysis/cardyx_data.h"

namespace Cardyx {

// The loop table's header line (ends with a newline).
std::string LoopTableHeader(const CardyxData& data);

// At most 9 significant digits, shortest form, classic locale; NaN and infinities give "".
std::string FormatTableNumber(double value);

// Loops of status 0 whose (x, y) are both finite, as the results model's fits take them.
struct RelationPointCounts {
  std::int32_t endSystolic = 0;
  std::int32_t endDiastolic = 0;
  std::int32_t pvaEndSystolic = 0;  // with a PVA as well
};

// The loop table; *loops the number of loop lines, *counts the relations' point counts. Throws
// std::runtime_error when a loop event cannot be read back. Its numbers are formatted on
// `threads` threads (0: the idle processors, for a table large enough to pay for them): the same
// text on any number.
std::string BuildLoopTable(CardyxData& data, RelationPointCounts& counts, std::int32_t& loops,
                           unsigned threads = 0);
// The same table as a BSTR: the loops are read and formatted once, the UTF-8 text kept in
// pieces of whole lines (never one growing string) until the BSTR's length is known, then
// widened into it; no second UTF-16 copy exists beside it. Throws std::bad_alloc when it cannot
// be allocated and std::runtime_error as BuildLoopTable does.
BSTR BuildLoopTableBstr(CardyxData& data, RelationPointCounts& counts, std::int32_t& loops);
// The relations in the channels' shown units (the loop table's factors applied to the fitted
// terms); the linear ESPVR's slope and intercept, likewise (NaN when not computable).
std::string BuildRelationsText(CardyxData& data, const RelationPointCounts& counts,
                               double& espvrSlope, double& espvrIntercept);

// The BSTR of a UTF-8 text (invalid bytes replaced as Utf8ToUtf16 does), decoded piece by piece
// straight into it, so that a large text never has a second whole UTF-16 copy; null when it
// cannot be allocated.
BSTR Utf8ToBstr(std::string_view utf8);

// The ICardyxResultsExport face of a results model (one reference, holding one on `data`).
IUnknown* MakeResultsExport(CardyxData& data);

}  // namespace Cardyx
