// document_units.h — the "units" section of the document file: the unit conversions set on a
// data document's channels, so that calibrated channels reopen calibrated.
//
// Layout (foundation/bin_stream.h: the header AA AA 15 55, then little-endian values): int32
// version 1, uint32 entry count, per entry int32 channel, int32 block (0x7FFFFFFE: the channel's
// default, the conversion of new data and of every block without one of its own) and the
// conversion in the units service's blob (host_units_service.cpp), then int32 trailer 1. Entries
// are the conversions set on the document, in channel and block order; a block or channel without
// an entry shows its recorded unit. The count is checked against the bytes left (an entry takes
// at least 12) before anything is read into memory.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "host/datadoc/data_document.h"
#include "hostclient/units_conversion.h"
#include "platform/com/com_object.h"

namespace Kiv {
class HostDataDocument;
}

namespace Vireonix {

struct UnitsEntry {
  LONG channel = 0;
  LONG block = 0;
  ComPtr<IHostUnitsConversion> conversion;
};

// The section's bytes for the conversions set on the document (entries of channels or blocks the
// recording does not have are left out: they could not be read back).
std::string FormatUnitsSection(const Kiv::HostDataDocument& data);
// The entries of a section, checked against the recording they belong to, of `channels` channels
// and `records` blocks (a channel it has, a block it has or the default, each {channel, block}
// once). Throws DocumentFileError ("section 'units' does not read (…)") for anything else;
// nothing is applied.
std::vector<UnitsEntry> ParseUnitsSection(std::string_view bytes, int channels, int records);
// Sets each entry's conversion on the data document.
void ApplyUnits(Kiv::HostDataDocument& data, const std::vector<UnitsEntry>& entries);

}  // namespace Vireonix
