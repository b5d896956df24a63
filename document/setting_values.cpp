// setting_values.cpp — value matrices, setting-id sets and the equality of settings.
#include "document/setting_values.h"

#include <algorithm>
#include <bit>
#include <stdexcept>

namespace Cardyx {

// ---- ValueMatrix --------------------------------------------------------------------------------

namespace {
std::size_t CellIndex(std::int32_t row, std::int32_t column, std::int32_t columns) {
  return static_cast<std::size_t>(row) * static_cast<std::size_t>(columns) +
         static_cast<std::size_t>(column);
}
}  // namespace

double ValueMatrix::Cell(std::int32_t row, std::int32_t column) const {
  if (row < 0 || column < 0 || row >= rows || column >= columns) return EmptyNumber();
  return values[CellIndex(row, column, columns)];
}

void ValueMatrix::SetCell(std::int32_t row, std::int32_t column, double value) {
  if (row >= rows || column >= columns) {
    const std::int32_t newRows = std::max(rows, row + 1);
    const std::int32_t newColumns = std::max(columns, column + 1);
    std::vector<double> grown(CellIndex(newRows, 0, newColumns), EmptyNumber());
    for (std::int32_t r = 0; r < rows; ++r)
      for (std::int32_t c = 0; c < columns; ++c)
        grown[CellIndex(r, c, newColumns)] = values[CellIndex(r, c, columns)];
    values = std::move(grown);
    rows = newRows;
    columns = newColumns;
  }
  values[CellIndex(row, column, columns)] = value;
}

void ValueMatrix::InsertColumn(std::int32_t index) {
  index = std::max(index, 0);
  const std::int32_t newColumns = index < columns ? columns + 1 : index + 1;
  std::vector<double> moved(CellIndex(rows, 0, newColumns), EmptyNumber());
  for (std::int32_t r = 0; r < rows; ++r)
    for (std::int32_t c = 0; c < columns; ++c)
      moved[CellIndex(r, c >= index ? c + 1 : c, newColumns)] = values[CellIndex(r, c, columns)];
  values = std::move(moved);
  columns = newColumns;
}

// ---- SettingIdSet -------------------------------------------------------------------------------

void SettingIdSet::Set(int id) {
  if (id < 0 || id > kLastSettingId) throw std::out_of_range("invalid bitset<N> position");
  words_[id / 64] |= std::uint64_t{1} << (id % 64);
}

bool SettingIdSet::Test(int id) const {
  if (id < 0 || id >= 128) return false;
  return (words_[id / 64] >> (id % 64)) & 1u;
}

void SettingIdSet::Clear(int id) {
  if (id < 0 || id >= 128) return;
  words_[id / 64] &= ~(std::uint64_t{1} << (id % 64));
}

int SettingIdSet::Count() const { return std::popcount(words_[0]) + std::popcount(words_[1]); }

// ---- Equality -----------------------------------------------------------------------------------

bool SettingEqual(const DoubleVector& a, const DoubleVector& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), SameExactDouble);
}

bool SettingEqual(const ValueMatrix& a, const ValueMatrix& b) {
  return a.rows == b.rows && a.columns == b.columns && SettingEqual(a.values, b.values);
}

bool SettingValuesEqual(const SettingValue& a, const SettingValue& b) {
  if (a.index() != b.index()) return false;
  switch (TypeOf(a)) {
    case SettingType::kInt:
      return *SettingAs<SettingType::kInt>(a) == *SettingAs<SettingType::kInt>(b);
    case SettingType::kChannel:
      return *SettingAs<SettingType::kChannel>(a) == *SettingAs<SettingType::kChannel>(b);
    case SettingType::kBool:
      return *SettingAs<SettingType::kBool>(a) == *SettingAs<SettingType::kBool>(b);
    case SettingType::kDouble:
      return SameSettingDouble(*SettingAs<SettingType::kDouble>(a),
                               *SettingAs<SettingType::kDouble>(b));
    case SettingType::kUnit:
      return *SettingAs<SettingType::kUnit>(a) == *SettingAs<SettingType::kUnit>(b);
    case SettingType::kString:
      return *SettingAs<SettingType::kString>(a) == *SettingAs<SettingType::kString>(b);
    case SettingType::kDoubleVector:
      return SettingEqual(*SettingAs<SettingType::kDoubleVector>(a),
                          *SettingAs<SettingType::kDoubleVector>(b));
    case SettingType::kBolusList:
      return SettingEqual(*SettingAs<SettingType::kBolusList>(a),
                          *SettingAs<SettingType::kBolusList>(b));
    case SettingType::kIntSet:
      return *SettingAs<SettingType::kIntSet>(a) == *SettingAs<SettingType::kIntSet>(b);
    case SettingType::kDataPosition:
      return *SettingAs<SettingType::kDataPosition>(a) == *SettingAs<SettingType::kDataPosition>(b);
    case SettingType::kIndexSet:
      return *SettingAs<SettingType::kIndexSet>(a) == *SettingAs<SettingType::kIndexSet>(b);
    case SettingType::kMatrix:
      return SettingEqual(*SettingAs<SettingType::kMatrix>(a), *SettingAs<SettingType::kMatrix>(b));
  }
  return false;
}

void ResizeDoubleVector(DoubleVector& values, std::int32_t n) {
  values.resize(n > 0 ? static_cast<std::size_t>(n) : 0, 0.0);
}

}  // namespace Cardyx
