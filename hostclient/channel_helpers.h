// channel_helpers.h — small helpers over the host's recording shared by the document, the views,
// the step pages and the calculations: data positions, the preview compression, the channel
// colour palette, decimal texts and the comparison of saline bolus lists.
//
// The palette is module-wide state (one table for every user: display attributes, trace
// colours), written on the user-interface thread without a lock. Two tables exist: the basic one
// (20 colours, of which the first 12 serve screens of 8 bits per pixel or less) and the extended
// one (37 colours) used while the host offers its own palette.
#pragma once
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "platform/base/windef.h"
#include "platform/com/unknown.h"

namespace Cardyx {

// A position in a recording: {sample offset, block}. Unset is {0x7FFFFFFF, 0x7FFFFFFF}.
// Positions compare by block, then offset.
struct RecordPosition {
  std::int32_t offset = 0x7FFFFFFF;
  std::int32_t block = 0x7FFFFFFF;
  bool IsSet() const { return offset != 0x7FFFFFFF || block != 0x7FFFFFFF; }
  friend bool operator<(const RecordPosition& a, const RecordPosition& b) {
    return a.block != b.block ? a.block < b.block : a.offset < b.offset;
  }
  friend bool operator==(const RecordPosition&, const RecordPosition&) = default;
};

// The compression that shows a selection of `ticks` ticks in a 400-pixel preview: the first of
// 1, 2, 5, 10, 20, 50, 100, 200, 500, 1000 not below ticks / 400, or 2000 beyond 1000.
double PreviewCompressionForTicks(std::int64_t ticks);

// The host application's display settings, as far as the palette uses them: the host's colour
// for a channel index.
struct IHostDisplaySettings : IUnknown {
  virtual HRESULT GetChannelColour(WORD index, COLORREF* colour) = 0;
};

// The module-wide palette state.
struct ChannelPaletteState {
  const COLORREF* table = nullptr;
  int count = 0;
  bool initialised = false;
  bool basicVariant = false;  // the variant marker: true for the basic table
  int offset = 0;
  int modulus = 0;
  const int* order = nullptr;
  int orderLength = 0;
  int orderBase = 0;
};
const ChannelPaletteState& ChannelPalette();

// Chooses the palette table. Nothing happens when it is initialised and noHostPalette equals
// the recorded marker. Screens of 8 bits per pixel or less: basic table, 12 entries, offset 0.
// Otherwise, with a host palette: extended table (37), modulus 19, offset 18, order of 18;
// without one: basic table, 20 entries, offset 0. The first form reads the screen's depth
// (WindowSeams::ScreenBitsPerPixel: 32 where the window side is not loaded).
void InitChannelPalette(bool noHostPalette);
void InitChannelPalette(bool noHostPalette, int bitsPerPixel);

// A channel's palette colour: the host's colour when display settings are given, else the
// table's entry at offset + (index mod modulus). Calls InitChannelPalette first (flag set when
// settings is null); bitsPerPixel < 0 reads the screen's depth.
COLORREF GetPaletteColour(IHostDisplaySettings* settings, WORD index, int bitsPerPixel = -1);

// The block whose units describe a channel at the user's view (steps 1–4 of the units lookup):
// the selection's start block when it has units — or, when the displayed range overlaps the
// selection (displayed start before selection end and selection start before displayed end), the
// later of the two start blocks; else the displayed range's start block when it has units.
// hasUnits(block) answers whether the record data has a units object for the channel there.
// None (-1) when neither applies: the caller then asks the host's current units provider.
template <typename HasUnits>
std::int32_t ChooseUnitsBlock(RecordPosition selectionStart, RecordPosition selectionEnd,
                              const RecordPosition* displayedStart,
                              const RecordPosition* displayedEnd, HasUnits hasUnits) {
  const bool selection = selectionStart.block != 0x7FFFFFFF && selectionEnd.block != 0x7FFFFFFF;
  const bool displayed = displayedStart && displayedEnd;
  if (selection && hasUnits(selectionStart.block)) {
    std::int32_t block = selectionStart.block;
    if (displayed && *displayedStart < selectionEnd && selectionStart < *displayedEnd &&
        displayedStart->block > block)
      block = displayedStart->block;
    return block;
  }
  if (displayed && hasUnits(displayedStart->block)) return displayedStart->block;
  return -1;
}

// Whether a calibration may change a channel's units, from its calculation's flag word: true
// without a calculation; otherwise true when bit 31 is set, or bit 30 is set and `flag` is false;
// false when the flag word cannot be read (flagWord null).
bool ChannelCalcFlagsAllow(bool hasCalculation, const DWORD* flagWord, bool flag);

// The decimal text of a value.
std::u16string IntToString(int value);

// A saline bolus entry of the settings models.
struct BolusRecord {
  double value = 0.0;
  std::int32_t a = 0, b = 0, c = 0, d = 0;
  std::set<std::int32_t> indices;
};

// Equal counts and, position by position, equal integers, equal index sets and doubles equal
// by the settings' rule (SameSettingDouble: NearlyEqual, or the same NaN bit pattern).
bool SettingRecordListsEqual(std::vector<BolusRecord> first, std::vector<BolusRecord> second);

}  // namespace Cardyx
