/*
 * Builds command payloads in a fixed buffer and reads received ones back with checks. Each record
 * constructor passes its data kind to MsgDataBase, which sets the size and writes the kind; the
 * constructor then puts the values behind it. On the reading side the typed getters all go through
 * Read, which copies a value out only when the kind and the bounds agree.
 */
#include "hostclient/command_messages.h"

#include "hostclient/runtime_ids.h"

namespace Cardyx::Commands {

// Each size is the 4-byte kind plus the values, so an int32 and a double give 4 + 4 + 8 = 16. A
// new kind must also fit kMaxPayload, the size of the record's buffer.
DWORD PayloadSize(DataKind kind) {
  switch (kind) {
    case DataKind::kNone:
      return 4;
    case DataKind::kUInt32:
    case DataKind::kInt32:
      return 8;
    case DataKind::kDouble:
    case DataKind::kString:
      return 12;
    case DataKind::kInt32Double:
      return 16;
    case DataKind::kDoubleDouble:
      return 20;
  }
  return 0;
}

MsgDataBase::MsgDataBase(WORD number, DWORD flagsIn, DataKind kind)
    : code(GetCardyxId(number)), flags(flagsIn), size_(Commands::PayloadSize(kind)) {
  Put(0, kind);
}

MsgData1::MsgData1(WORD number, std::uint32_t value)
    : MsgDataBase(number, 0, DataKind::kUInt32) {
  Put(4, value);
}
MsgData1::MsgData1(WORD number, bool value) : MsgData1(number, std::uint32_t{value ? 1u : 0u}) {}
MsgData1::MsgData1(WORD number, std::int32_t value) : MsgDataBase(number, 0, DataKind::kInt32) {
  Put(4, value);
}
MsgData1::MsgData1(WORD number, double value) : MsgDataBase(number, 0, DataKind::kDouble) {
  Put(4, value);
}
MsgData1::MsgData1(WORD number, IQorString* value) : MsgDataBase(number, 0, DataKind::kString) {
  Put(4, value);
}

MsgData2::MsgData2(std::int32_t position, double value) : MsgData2(285, position, value) {}
MsgData2::MsgData2(WORD number, std::int32_t first, double second)
    : MsgDataBase(number, 0, DataKind::kInt32Double) {
  Put(4, first);
  Put(8, second);
}
MsgData2::MsgData2(WORD number, double first, double second)
    : MsgDataBase(number, 0, DataKind::kDoubleDouble) {
  Put(4, first);
  Put(12, second);
}

template <class T>
std::optional<T> CommandPayload::Read(DataKind expected, DWORD offset) const {
  // Testing offset > size_ first keeps the unsigned subtraction from wrapping. A double at offset
  // 8 of a 12-byte payload has only 4 bytes left and gives nullopt.
  if (Kind() != expected || data_ == nullptr || offset > size_ || size_ - offset < sizeof(T))
    return std::nullopt;
  T value;
  std::memcpy(&value, data_ + offset, sizeof(T));
  return value;
}

std::optional<DataKind> CommandPayload::Kind() const {
  if (data_ == nullptr || size_ < 4) return std::nullopt;
  // The number is not checked against the enumerators; an unknown one is returned as it is and
  // fails the comparison in Read.
  DataKind kind;
  std::memcpy(&kind, data_, 4);
  return kind;
}
std::optional<std::int32_t> CommandPayload::Int32(DataKind expected, DWORD offset) const {
  return Read<std::int32_t>(expected, offset);
}
std::optional<std::uint32_t> CommandPayload::UInt32(DataKind expected, DWORD offset) const {
  return Read<std::uint32_t>(expected, offset);
}
std::optional<double> CommandPayload::Double(DataKind expected, DWORD offset) const {
  return Read<double>(expected, offset);
}
std::optional<IQorString*> CommandPayload::String() const {
  return Read<IQorString*>(DataKind::kString, 4);
}

}  // namespace Cardyx::Commands
