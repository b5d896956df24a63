// legacy_settings.h — readers of the settings streams written by earlier versions of the module:
// kind 0 (settings) in versions 1 to 16 and kind 1 (state) in versions 1 to 9. Nothing writes
// these layouts any more.
//
// Each reader opens its own binary reader at the stream's position (where the version starts),
// reads the layout field by field into scratch copies of the models (settings_streams.h) through
// the setters' rule, converting where a meaning or unit changed, and applies nothing until the
// whole layout read: a short read anywhere, or bytes after the layout's last field, is 0xA004820A,
// a wrong end mark (123456 expected) E_FAIL, a version above the layouts' or a cuvette table format
// above 1 0xA0048205, and each of these changes nothing. Counts (strings, rows, columns, loop
// flags, cuvette lines) are checked against the bytes left before they are used. Once the layout
// checked out, the models take their new values as edits and are committed (kind 0: models 1, 8,
// 12, 5, 6; kind 1: 1, 8, 5), and the calibrator steps of the kind-1 layout run (base conversions,
// the old cuvette line).
#pragma once
#include <array>
#include <cstdint>

#include "platform/com/unknown.h"

namespace Cardyx {

class CardyxDocument;

// The 33 column flag bytes of the old kind-0 layout.
struct LegacyColumnFlags {
  std::array<std::uint8_t, 33> bytes{};
};
// The byte of a loop parameter number in the old order: 1–21 bytes 0–20, 22–25 bytes 27–30,
// 26–29 bytes 23–26, 30 and 31 bytes 31 and 32; any other number (0 included) is true.
bool GetParamTypeFlag(const LegacyColumnFlags& flags, int number);

// The readers of kind 0 and kind 1 (the document's loading-settings flag is set by the caller).
HRESULT LoadLegacySettingsStream(IStream* stream, CardyxDocument& document);
HRESULT LoadLegacyStateStream(IStream* stream, CardyxDocument& document);

// Re-expresses the cuvette line (settings 15, 16) and readings (38) of a state stream older than
// version 9 through the volume channel's conversion (scale and offset in base units): the volume
// calibrator's usable base conversion of the channel when there is one (slope g / scale,
// intercept h - g x offset / scale; a slope of 0 becomes 1e-6 with intercept 0), else, while an
// analysis exists, the channel's conversion in the analysed block; a converting conversion turns
// each reading v that is a number into scale x v + offset.
void ConvertLegacyCuvetteCalibration(CardyxDocument& document);

}  // namespace Cardyx
