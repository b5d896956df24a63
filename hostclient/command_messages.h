// command_messages.h — the message record of a scriptable command, its data kinds and the
// reading of its payload. The commands library builds these records from automation arguments and
// the document reads and sends them, so they live below both.
//
// The record is {int32 message code, int32 flags, payload}; the payload is {int32 data kind, the
// values in parameter order}, packed to 4 bytes without padding (layouts by data kind below),
// so a double or the string pointer may stand at an offset that is not a multiple of 8: values are
// written and read with memcpy. The message code and the flags travel as their own arguments of
// the host's create operation; the payload is what the message service receives and what a
// created message holds. A string value is the IQorString of the sender's string representation,
// not owned by the record: the host keeps its own reference for the message's life.
//
// MsgData0, MsgData1 and MsgData2 are the records of commands with no, one and two values; the
// module's own senders fill them and hand Record() to KivMessageSender::SendNewMessage.
#pragma once
#include <cstdint>
#include <cstring>
#include <optional>
#include <type_traits>

#include "foundation/qor_string.h"
#include "hostclient/event_table.h"
#include "hostclient/kiv_message.h"

struct IQorString;

namespace Cardyx::Commands {

// The data kind (first int32 of a message's payload) by signature.
enum class DataKind : std::int32_t {
  kNone = 0,          // no value; payload 4 bytes
  kUInt32 = 1,        // uint32 (or a Boolean as 1 / 0) at 4; 8 bytes
  kInt32 = 2,         // int32 at 4; 8 bytes
  kDouble = 3,        // double at 4; 12 bytes
  kString = 7,        // IQorString pointer at 4; 12 bytes
  kInt32Double = 50,  // int32 at 4, double at 8; 16 bytes
  kDoubleDouble = 51, // double at 4, double at 12; 20 bytes
};

// The payload's size in bytes for a data kind (0 for a kind the commands do not use).
DWORD PayloadSize(DataKind kind);

class MsgDataBase {
 public:
  static constexpr DWORD kMaxPayload = 20;

  DWORD code = 0;
  DWORD flags = 0;

  DataKind Kind() const { return Get<DataKind>(0); }
  const BYTE* Payload() const { return payload_; }
  DWORD PayloadSize() const { return size_; }
  // {code, flags, payload} for KivMessageSender::SendNewMessage (valid while the record lives).
  KivMessageRecord Record() const { return {code, flags, size_, payload_}; }

  template <class T>
  void Put(DWORD offset, const T& value) {
    std::memcpy(payload_ + offset, &value, sizeof(T));
  }
  template <class T>
  T Get(DWORD offset) const {
    T value;
    std::memcpy(&value, payload_ + offset, sizeof(T));
    return value;
  }

 protected:
  // A record of command `number` (its code from GetCardyxId) with the given flags and data kind.
  MsgDataBase(WORD number, DWORD flags, DataKind kind);

 private:
  BYTE payload_[kMaxPayload] = {};
  DWORD size_ = 0;
};

// No value (data kind 0).
class MsgData0 : public MsgDataBase {
 public:
  MsgData0(WORD number, DWORD flags = 0) : MsgDataBase(number, flags, DataKind::kNone) {}
};

// One value: a uint32 (or a Boolean as 1 / 0), an int32, a double or a string.
class MsgData1 : public MsgDataBase {
 public:
  MsgData1(WORD number, std::uint32_t value);  // data kind 1
  MsgData1(WORD number, bool value);           // data kind 1, 1 or 0
  MsgData1(WORD number, std::int32_t value);   // data kind 2
  MsgData1(WORD number, double value);         // data kind 3
  // Data kind 7: the string's representation, not held (keep the string alive for the send).
  MsgData1(WORD number, IQorString* value);
};

// Two values: int32 then double (data kind 50) or double then double (data kind 51).
class MsgData2 : public MsgDataBase {
 public:
  // EditParallelConductanceInList (285): {position, value}, as the saline calibration step sends.
  MsgData2(std::int32_t position, double value);
  MsgData2(WORD number, std::int32_t first, double second);  // data kind 50
  MsgData2(WORD number, double first, double second);        // data kind 51
};

// A received payload as the document's handlers read it: every read checks that the payload
// holds the field and that the data kind is the expected one (nullopt otherwise).
class CommandPayload {
 public:
  CommandPayload(const BYTE* data, DWORD size) : data_(data), size_(size) {}
  std::optional<DataKind> Kind() const;
  std::optional<std::int32_t> Int32(DataKind expected, DWORD offset) const;
  std::optional<std::uint32_t> UInt32(DataKind expected, DWORD offset) const;
  std::optional<double> Double(DataKind expected, DWORD offset) const;
  // The string pointer of data kind 7 (no reference added; valid while the message lives).
  std::optional<IQorString*> String() const;

 private:
  template <class T>
  std::optional<T> Read(DataKind expected, DWORD offset) const;
  const BYTE* data_;
  DWORD size_;
};

// ---- Event-table entries of command messages
// OnCommandMessage<C>(id, &C::Member) binds a command message (mask 0xFFFF) to a member whose
// parameters are the command's values: () kind 0; (bool) kind 1 (non-zero is true);
// (std::uint32_t) kind 1; (std::int32_t) kind 2; (double) kind 3; (Qor::String) kind 7;
// (std::int32_t, double) kind 50; (double, double) kind 51. A payload of another kind or too short
// for its values does not reach the member; the message counts as taken all the same (0).
namespace command_message_detail {
template <class T>
struct Field;
template <>
struct Field<bool> {
  static std::optional<bool> Read(const CommandPayload& p, DWORD at) {
    auto v = p.UInt32(DataKind::kUInt32, at);
    return v ? std::optional<bool>(*v != 0) : std::nullopt;
  }
};
template <>
struct Field<std::uint32_t> {
  static std::optional<std::uint32_t> Read(const CommandPayload& p, DWORD at) {
    return p.UInt32(DataKind::kUInt32, at);
  }
};
template <>
struct Field<std::int32_t> {
  static std::optional<std::int32_t> Read(const CommandPayload& p, DWORD at, DataKind kind) {
    return p.Int32(kind, at);
  }
  static std::optional<std::int32_t> Read(const CommandPayload& p, DWORD at) {
    return Read(p, at, DataKind::kInt32);
  }
};
template <>
struct Field<double> {
  static std::optional<double> Read(const CommandPayload& p, DWORD at, DataKind kind) {
    return p.Double(kind, at);
  }
  static std::optional<double> Read(const CommandPayload& p, DWORD at) {
    return Read(p, at, DataKind::kDouble);
  }
};
template <>
struct Field<Qor::String> {
  static std::optional<Qor::String> Read(const CommandPayload& p, DWORD) {
    auto v = p.String();
    if (!v) return std::nullopt;
    return *v != nullptr ? Qor::String::StringFromInterface(*v) : Qor::String();
  }
};

template <class C>
LONG Adapt0(const BYTE*, DWORD, void* object, ErasedMember member) {
  return (static_cast<C*>(object)->*event_table_detail::Restore<LONG (C::*)()>(member))();
}
template <class C, class A>
LONG Adapt1(const BYTE* data, DWORD size, void* object, ErasedMember member) {
  const CommandPayload payload(data, size);
  const std::optional<A> a = Field<A>::Read(payload, 4);
  if (!a) return 0;
  return (static_cast<C*>(object)->*event_table_detail::Restore<LONG (C::*)(A)>(member))(*a);
}
template <class C, class A>
LONG Adapt2(const BYTE* data, DWORD size, void* object, ErasedMember member) {
  const CommandPayload payload(data, size);
  const DataKind kind =
      std::is_same_v<A, std::int32_t> ? DataKind::kInt32Double : DataKind::kDoubleDouble;
  const std::optional<A> a = Field<A>::Read(payload, 4, kind);
  const std::optional<double> b = payload.Double(kind, std::is_same_v<A, std::int32_t> ? 8 : 12);
  if (!a || !b) return 0;
  return (static_cast<C*>(object)->*event_table_detail::Restore<LONG (C::*)(A, double)>(member))(
      *a, *b);
}
inline EventTableEntry Entry(EventIdGetter id, MessageAdaptor adaptor, ErasedMember member) {
  return {kEventEntryMessage,
          0,
          0xFFFF,
          event_table_detail::GetterWord(id),
          0,
          reinterpret_cast<EventDispatcher>(
              static_cast<MessageDispatcher>(&event_table_detail::MessageWithData)),
          reinterpret_cast<EventAdaptor>(adaptor),
          member};
}
}  // namespace command_message_detail

template <class C>
EventTableEntry OnCommandMessage(EventIdGetter id, LONG (C::*member)()) {
  return command_message_detail::Entry(id, &command_message_detail::Adapt0<C>,
                                       event_table_detail::Erase(member));
}
template <class C, class A>
EventTableEntry OnCommandMessage(EventIdGetter id, LONG (C::*member)(A)) {
  return command_message_detail::Entry(id, &command_message_detail::Adapt1<C, A>,
                                       event_table_detail::Erase(member));
}
template <class C, class A>
  requires std::is_same_v<A, std::int32_t> || std::is_same_v<A, double>
EventTableEntry OnCommandMessage(EventIdGetter id, LONG (C::*member)(A, double)) {
  return command_message_detail::Entry(id, &command_message_detail::Adapt2<C, A>,
                                       event_table_detail::Erase(member));
}

}  // namespace Cardyx::Commands
