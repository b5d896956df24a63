// data_position.h — a position in a recording as the settings, the formulas and the analysis range
// speak of it: {sample offset within the block (tick), block index (record)}.
//
// The start of the data is {0, 0}; {0x7FFFFFFF, 0x7FFFFFFF} marks the end of the data (an
// open-ended analysis range); a record index of 0x7FFFFFFF alone means "none given" to the
// formula builders. Two positions are equal when both fields are.
#pragma once
#include <cstdint>

namespace Cardyx {

struct DataPosition {
  std::int32_t tick = 0;    // sample offset within the block
  std::int32_t record = 0;  // block (record) index
  friend bool operator==(const DataPosition&, const DataPosition&) = default;
};
inline constexpr std::int32_t kNoPositionRecord = 2147483647;
inline constexpr DataPosition kNoPosition{0, kNoPositionRecord};
inline constexpr DataPosition kEndOfData{kNoPositionRecord, kNoPositionRecord};

// The tick after `tick`; the end-of-data tick (0x7FFFFFFF, a start an analysis range may name)
// has none and stays, so the one-tick range [tick, TickAfter(tick)) a source is positioned with
// is empty there instead of overflowing.
inline constexpr std::int32_t TickAfter(std::int32_t tick) {
  return tick < kEndOfData.tick ? tick + 1 : tick;
}

}  // namespace Cardyx
