// column_layout.h — the table view manager's column layout: the display order (data column ids in
// display order) and the column widths (by data column id), with the layout stream that keeps it.
//
// Widths are stored as the user's width in pixels plus kUserWidthBias; a width filled in by a
// reset (or for a column appended later) is the default width itself.
//
// Layout stream, after the typed binary stream's header (foundation/bin_stream.h), each field one
// little-endian int32: version (2), count, count ids in display order, count stored widths by data
// id 0 … count−1 (version 2 with count ≥ 1 only), marker 1337.
//
// Reading is all or nothing: the whole stream is read into temporaries and taken only when it is
// good — count not negative and not more than the bytes left can hold, the ids a permutation of
// 0 … count−1, the widths present (version 2), the marker 1337. A version-1 stream gets the
// default width for every column. A version above 2 throws XQor(QOR_E_NEWERVERSION) before
// anything is read further.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/com/unknown.h"

namespace TableView {

inline constexpr std::int32_t kLayoutStreamVersion = 2;
inline constexpr std::int32_t kLayoutStreamMarker = 1337;
// What a stored width holds beyond the pixels the user gave the column.
inline constexpr std::int32_t kUserWidthBias = 10;

struct ColumnLayout {
  std::vector<std::int32_t> order;   // data column id per display position
  std::vector<std::int32_t> widths;  // stored width per data column id

  bool Empty() const { return order.empty(); }
  // 0, 1, …, n−1 with n copies of `defaultWidth` (an empty layout for n ≤ 0).
  void Reset(std::int32_t n, std::int32_t defaultWidth);
  // Appends ids from the order's length to n−1, each with `defaultWidth`.
  void Append(std::int32_t n, std::int32_t defaultWidth);
  bool ValidPosition(std::int64_t position) const {
    return position >= 0 && position < static_cast<std::int64_t>(order.size());
  }
  // The data column a display position shows; a position outside the order passes unchanged.
  std::int64_t DataColumnOf(std::int64_t position) const {
    return ValidPosition(position) ? order[static_cast<size_t>(position)] : position;
  }
  // The first display position showing data column `id`, or −1.
  std::int32_t DisplayPositionOf(std::int64_t id) const;
  // Removes the entry at `from` and inserts it at `to` of the shortened order (clamped to it).
  // False (nothing moved) when `from` is not a display position.
  bool Move(std::int64_t from, std::int64_t to);
};

// Reads a layout stream from the IStream's current position into *layout (see above): S_OK and
// the new layout, or E_FAIL with *layout untouched; E_POINTER for a null argument. Throws
// XQor(QOR_E_NEWERVERSION) for a version above 2.
HRESULT ReadColumnLayout(IStream* stream, std::int32_t defaultWidth, ColumnLayout* layout);
// Writes the layout as a version-2 stream; each display entry k writes widths[k] (the default
// width where the widths array is shorter). S_OK, or the stream's failure.
HRESULT WriteColumnLayout(IStream* stream, const ColumnLayout& layout, std::int32_t defaultWidth);

}  // namespace TableView
