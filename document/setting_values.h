// setting_values.h — the value types of the numbered settings, the set of setting ids that model
// events carry, and the equality by which a setting counts as changed.
//
// Every setting id (0 to 94) has one value type for the whole module, by type code:
//   0 int32, 1 channel index (int32, NoChannel = none), 2 bool, 3 double, 4 unit (PrefixedUnit),
//   5 string (Qor::String), 6 double sequence, 7 BolusList, 8 IntSet, 9 DataPosition,
//   10 IndexSet, 11 ValueMatrix.
// A SettingValue is a tagged pointer to the model member that holds a setting: the alternative
// index is the type code. It never owns the member.
//
// Equality of settings (SettingValuesEqual, the setters' change test and the model diff):
//   int32, channel, bool, DataPosition: equal values; unit: same text and prefix letter; string:
//   same UTF-16 code units; IntSet and IndexSet: same elements in any order; double: NearlyEqual;
//   double sequences and matrices: same shape and every element exactly equal; BolusList: same
//   length and every entry equal (doubles NearlyEqual).
//   Everywhere a double is compared here, two NaNs with the same bit pattern count as equal
//   (EmptyNumber against EmptyNumber, InvalidNumber against InvalidNumber): a model holding an
//   empty field is unchanged by a commit that does not touch it. Any other NaN pairing is
//   unequal. NearlyEqual itself keeps "NaN equals nothing" for its other callers.
#pragma once
#include <cstdint>
#include <set>
#include <variant>
#include <vector>

#include "analysis/data_position.h"
#include "foundation/special_numbers.h"
#include "foundation/prefixed_unit.h"
#include "foundation/qor_string.h"
#include "hostclient/channel_helpers.h"
#include "hostclient/nearly_equal.h"

namespace Cardyx {

// Setting ids run from 0 to kLastSettingId.
inline constexpr int kLastSettingId = 94;
inline constexpr int kSettingIdCount = kLastSettingId + 1;

// The channel index meaning "no channel chosen".
inline constexpr std::int32_t NoChannel = static_cast<std::int32_t>(0x80000000u);

// Type codes (the alternative index of SettingValue).
enum class SettingType : int {
  kInt = 0,
  kChannel = 1,
  kBool = 2,
  kDouble = 3,
  kUnit = 4,
  kString = 5,
  kDoubleVector = 6,
  kBolusList = 7,
  kIntSet = 8,
  kDataPosition = 9,
  kIndexSet = 10,
  kMatrix = 11,
};

using UnitSetting = PrefixedUnit;
using DoubleVector = std::vector<double>;

// Sets of int32 without order. Two distinct types with the same contents: IntSet holds visible
// table columns, IndexSet holds indices (loops, boluses). Iteration is ascending; records may
// list elements in any order and readers accept any order. erase(value) answers 1 when the
// value was present.
class IntSet : public std::set<std::int32_t> {
 public:
  using std::set<std::int32_t>::set;
};
class IndexSet : public std::set<std::int32_t> {
 public:
  using std::set<std::int32_t>::set;
};

// A saline bolus: a double, four int32 values and an index set (the saline model gives their
// meanings); the host client's bolus record.
using BolusEntry = BolusRecord;
using BolusList = std::vector<BolusEntry>;

// Doubles row by row: cell (r, c) is values[r * columns + c]; values holds rows × columns
// elements. A cell without a reading holds EmptyNumber.
struct ValueMatrix {
  std::vector<double> values;
  std::int32_t rows = 0;
  std::int32_t columns = 0;

  // The cell (row, column); EmptyNumber outside the matrix.
  double Cell(std::int32_t row, std::int32_t column) const;
  // Writes the cell, growing the matrix first when (row, column) lies outside it: the new cells
  // are EmptyNumber and the old ones keep their (row, column). Row and column must not be
  // negative.
  void SetCell(std::int32_t row, std::int32_t column, double value);
  // Inserts an empty column before `index` when it lies inside the matrix; otherwise appends
  // empty columns up to and including column `index`. A negative index acts as 0.
  void InsertColumn(std::int32_t index);
};

// The set of setting ids carried by model event 34 and returned by the model diff: 128 bits in
// two words, id n at bit (n mod 64) of word (n div 64). Only ids 0 to 94 can be set; Set above
// 94 (or below 0) throws std::out_of_range("invalid bitset<N> position").
class SettingIdSet {
 public:
  void Set(int id);
  bool Test(int id) const;
  void Clear(int id);
  int Count() const;
  bool Empty() const { return words_[0] == 0 && words_[1] == 0; }
  SettingIdSet& operator|=(const SettingIdSet& other) {
    words_[0] |= other.words_[0];
    words_[1] |= other.words_[1];
    return *this;
  }
  std::uint64_t Word(int index) const { return words_[index]; }
  friend bool operator==(const SettingIdSet&, const SettingIdSet&) = default;

 private:
  std::uint64_t words_[2] = {0, 0};
};

// A pointer to the model member that holds a setting, tagged with its type code.
using SettingValue =
    std::variant<std::int32_t*, std::int32_t*, bool*, double*, UnitSetting*, Qor::String*,
                 DoubleVector*, BolusList*, IntSet*, DataPosition*, IndexSet*, ValueMatrix*>;

template <SettingType T>
using SettingMemberType =
    std::remove_pointer_t<std::variant_alternative_t<static_cast<std::size_t>(T), SettingValue>>;

// The SettingValue of type T pointing at `member`.
template <SettingType T>
SettingValue MakeSettingValue(SettingMemberType<T>& member) {
  return SettingValue(std::in_place_index<static_cast<std::size_t>(T)>, &member);
}

// The member when `value` has type T, otherwise null.
template <SettingType T>
SettingMemberType<T>* SettingAs(const SettingValue& value) {
  const auto* p = std::get_if<static_cast<std::size_t>(T)>(&value);
  return p != nullptr ? *p : nullptr;
}

inline SettingType TypeOf(const SettingValue& value) {
  return static_cast<SettingType>(value.index());
}

// The double rules (SameSettingDouble, SameExactDouble) are in hostclient/nearly_equal.h; the
// bolus-list comparison is SettingRecordListsEqual (hostclient/channel_helpers.h).
bool SettingEqual(const DoubleVector& a, const DoubleVector& b);
bool SettingEqual(const ValueMatrix& a, const ValueMatrix& b);
inline bool SettingEqual(const BolusList& a, const BolusList& b) {
  return SettingRecordListsEqual(a, b);
}

// Resizes a double sequence to n elements (n < 0 acts as 0); new elements are 0.0.
void ResizeDoubleVector(DoubleVector& values, std::int32_t n);

// Equality of the members two values point at; false when their types differ.
bool SettingValuesEqual(const SettingValue& a, const SettingValue& b);

}  // namespace Cardyx
