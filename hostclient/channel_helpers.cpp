// channel_helpers.cpp — preview compression, the channel palette, texts and bolus comparison.
#include "hostclient/channel_helpers.h"

#include <sstream>

#include "hostclient/nearly_equal.h"
#include "hostclient/window_seams.h"

namespace Cardyx {

// Picks the smallest step that is at least ticks / 400: 30000 ticks give 75 and so 100. Zero or
// negative ticks give 1, and everything above 400000 ticks gives 2000.
double PreviewCompressionForTicks(std::int64_t ticks) {
  const double f = static_cast<double>(ticks) / 400.0;
  for (double c : {1.0, 2.0, 5.0, 10.0, 20.0, 50.0, 100.0, 200.0, 500.0, 1000.0})
    if (c >= f) return c;
  return 2000.0;
}

namespace {

constexpr COLORREF kBasic[20] = {
    RGB(255, 0, 0),  RGB(0, 0, 255),   RGB(0, 128, 0),   RGB(255, 0, 255), RGB(0, 0, 128),
    RGB(128, 0, 0),  RGB(128, 128, 0), RGB(128, 0, 128), RGB(0, 128, 128), RGB(0, 0, 0),
    RGB(0, 255, 0),  RGB(0, 255, 255), RGB(255, 128, 0), RGB(255, 0, 128), RGB(128, 0, 255),
    RGB(128, 64, 0), RGB(0, 128, 192), RGB(224, 160, 0), RGB(0, 128, 255), RGB(128, 128, 192)};
constexpr int kBasicOrder[20] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,
                                 10, 11, 12, 13, 14, 15, 16, 17, 18, 19};
constexpr COLORREF kExtended[37] = {
    RGB(213, 0, 0),     RGB(234, 88, 0),    RGB(170, 128, 0),   RGB(168, 191, 0),
    RGB(85, 170, 0),    RGB(14, 106, 0),    RGB(0, 128, 32),    RGB(0, 170, 106),
    RGB(0, 170, 170),   RGB(0, 147, 234),   RGB(0, 64, 255),    RGB(19, 0, 149),
    RGB(106, 0, 213),   RGB(168, 0, 191),   RGB(213, 0, 159),   RGB(234, 0, 88),
    RGB(106, 106, 106), RGB(0, 0, 0),       RGB(234, 85, 255),  RGB(255, 106, 218),
    RGB(255, 128, 175), RGB(255, 106, 106), RGB(255, 163, 106), RGB(255, 213, 85),
    RGB(237, 255, 106), RGB(170, 255, 85),  RGB(69, 255, 43),   RGB(64, 255, 112),
    RGB(85, 255, 191),  RGB(64, 255, 255),  RGB(106, 200, 255), RGB(106, 143, 255),
    RGB(125, 106, 255), RGB(181, 106, 255), RGB(181, 181, 181), RGB(138, 138, 138),
    RGB(85, 85, 85)};
// A permutation of 0 to 17, so it reaches only the first 18 entries of kExtended.
constexpr int kExtendedOrder[18] = {0, 10, 5, 14, 11, 7, 2, 12, 6, 1, 9, 4, 15, 13, 8, 16, 3, 17};

// Module-wide by design: every drawing user of the module shares the chosen table.
ChannelPaletteState g_palette;

}  // namespace

const ChannelPaletteState& ChannelPalette() { return g_palette; }

void InitChannelPalette(bool noHostPalette) {
  // Repeats the test of the other overload so that the screen is not queried when the table
  // already fits.
  if (g_palette.initialised && noHostPalette == g_palette.basicVariant) return;
  InitChannelPalette(noHostPalette, WindowSeams::ScreenBitsPerPixel());
}

void InitChannelPalette(bool noHostPalette, int bitsPerPixel) {
  // Depth is not compared: once a table with the requested variant is stored, a call with another
  // depth keeps it.
  if (g_palette.initialised && noHostPalette == g_palette.basicVariant) return;
  ChannelPaletteState p;
  // Low depth overrides the flag: both variants then get the first 12 entries of kBasic.
  if (bitsPerPixel <= 8) {
    p = {kBasic, 12, false, true, 0, 12, kBasicOrder, 12, 0};
  } else if (!noHostPalette) {
    p = {kExtended, 37, false, false, 18, 19, kExtendedOrder, 18, 0};
  } else {
    p = {kBasic, 20, false, true, 0, 20, kBasicOrder, 20, 0};
  }
  p.orderBase = 0;
  p.initialised = true;
  // Assigned whole into the same object, so references obtained earlier from ChannelPalette see
  // the new table.
  g_palette = p;
}

// A negative depth means the screen's own. The shared palette is set up even when `settings`
// supplies the colour, so a call can switch the table for its other users.
COLORREF GetPaletteColour(IHostDisplaySettings* settings, WORD index, int bitsPerPixel) {
  if (bitsPerPixel < 0) {
    InitChannelPalette(settings == nullptr);
  } else {
    InitChannelPalette(settings == nullptr, bitsPerPixel);
  }
  if (settings) {
    COLORREF colour = 0;
    settings->GetChannelColour(index, &colour);
    return colour;
  }
  // Without settings the basic variant is in force, and indices wrap: index 23 gives entry 3 of
  // 20, or entry 11 of 12.
  const int entry = g_palette.offset + index % g_palette.modulus;
  return entry < g_palette.count ? g_palette.table[entry] : g_palette.table[0];
}

bool ChannelCalcFlagsAllow(bool hasCalculation, const DWORD* flagWord, bool flag) {
  if (!hasCalculation) return true;
  if (!flagWord) return false;
  // The top bit allows both values of `flag`; the next bit allows only false. A word of 0x40000000
  // thus answers true for false and false for true.
  return (*flagWord & 0x80000000u) != 0 || ((*flagWord & 0x40000000u) != 0 && !flag);
}

std::u16string IntToString(int value) {
  const std::string text = std::to_string(value);
  // Digits and the minus sign are ASCII, so widening char by char yields valid UTF-16.
  return std::u16string(text.begin(), text.end());
}

// Order counts: the same records in another sequence compare unequal, while two empty lists are
// equal.
bool SettingRecordListsEqual(std::vector<BolusRecord> first, std::vector<BolusRecord> second) {
  if (first.size() != second.size()) return false;
  for (std::size_t i = 0; i < first.size(); ++i) {
    const BolusRecord& x = first[i];
    const BolusRecord& y = second[i];
    if (x.a != y.a || x.b != y.b || x.c != y.c || x.d != y.d) return false;
    // Only this field goes through SameSettingDouble; the others must match exactly.
    if (!SameSettingDouble(x.value, y.value)) return false;
    if (x.indices != y.indices) return false;
  }
  return true;
}

}  // namespace Cardyx
