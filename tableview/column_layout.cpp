// The column layout and its stream.
#include "tableview/column_layout.h"

#include <algorithm>

#include "foundation/bin_stream.h"
#include "foundation/xqor.h"

namespace TableView {

void ColumnLayout::Reset(std::int32_t n, std::int32_t defaultWidth) {
  order.clear();
  widths.clear();
  Append(n, defaultWidth);
}

void ColumnLayout::Append(std::int32_t n, std::int32_t defaultWidth) {
  for (auto id = static_cast<std::int32_t>(order.size()); id < n; ++id) {
    order.push_back(id);
    widths.push_back(defaultWidth);
  }
}

std::int32_t ColumnLayout::DisplayPositionOf(std::int64_t id) const {
  const auto it = std::find(order.begin(), order.end(), id);
  return it == order.end() ? -1 : static_cast<std::int32_t>(it - order.begin());
}

bool ColumnLayout::Move(std::int64_t from, std::int64_t to) {
  if (!ValidPosition(from)) return false;
  const std::int32_t id = order[static_cast<size_t>(from)];
  order.erase(order.begin() + from);
  to = std::clamp<std::int64_t>(to, 0, static_cast<std::int64_t>(order.size()));
  order.insert(order.begin() + to, id);
  return true;
}

HRESULT ReadColumnLayout(IStream* stream, std::int32_t defaultWidth, ColumnLayout* layout) {
  if (stream == nullptr || layout == nullptr) return E_POINTER;
  Qor::StorageBinIStreamLite in(stream);
  std::int32_t version = 0, count = 0;
  if (in.ReadLong(&version) != S_OK) return E_FAIL;
  if (version > kLayoutStreamVersion) throw XQor(QOR_E_NEWERVERSION);
  if (in.ReadLong(&count) != S_OK || count < 0) return E_FAIL;
  const bool withWidths = version >= 2 && count >= 1;
  // Every field left is 4 bytes: the ids, the widths, the marker.
  const std::int64_t needed = (static_cast<std::int64_t>(count) * (withWidths ? 2 : 1) + 1) * 4;
  const std::int64_t remaining = in.BytesRemaining();
  if (remaining >= 0 && remaining < needed) return E_FAIL;
  ColumnLayout read;
  // With the size known the arrays are reserved; otherwise they grow only as values arrive.
  if (remaining >= 0) read.order.reserve(static_cast<size_t>(count));
  for (std::int32_t i = 0; i < count; ++i) {
    std::int32_t id = 0;
    if (in.ReadLong(&id) != S_OK || id < 0 || id >= count) return E_FAIL;
    read.order.push_back(id);
  }
  // Ids in [0, count) without a repeat are a permutation of 0 … count−1.
  std::vector<std::int32_t> sorted(read.order);
  std::sort(sorted.begin(), sorted.end());
  if (std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end()) return E_FAIL;
  if (withWidths) {
    read.widths.reserve(static_cast<size_t>(count));
    for (std::int32_t i = 0; i < count; ++i) {
      std::int32_t width = 0;
      if (in.ReadLong(&width) != S_OK) return E_FAIL;
      read.widths.push_back(width);
    }
  } else {
    read.widths.assign(static_cast<size_t>(count), defaultWidth);
  }
  std::int32_t marker = 0;
  if (in.ReadLong(&marker) != S_OK || marker != kLayoutStreamMarker) return E_FAIL;
  *layout = std::move(read);
  return S_OK;
}

HRESULT WriteColumnLayout(IStream* stream, const ColumnLayout& layout, std::int32_t defaultWidth) {
  if (stream == nullptr) return E_POINTER;
  Qor::StorageBinOStreamLite out(stream);
  out << kLayoutStreamVersion << static_cast<std::int32_t>(layout.order.size());
  for (std::int32_t id : layout.order) out << id;
  if (!layout.order.empty())
    for (size_t k = 0; k < layout.order.size(); ++k)
      out << (k < layout.widths.size() ? layout.widths[k] : defaultWidth);
  out << kLayoutStreamMarker;
  return out.Flush() == S_OK && out.Good() ? S_OK : E_FAIL;
}

}  // namespace TableView
