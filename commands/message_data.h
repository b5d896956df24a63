// message_data.h — the message record of a scriptable command and the reading of its payload.
//
// The record is {int32 message code, int32 flags, payload}; the payload is {int32 data kind, the
// values in parameter order}, packed to 4 bytes without padding (layouts in command_catalogue.h),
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

#include "commands/command_catalogue.h"
#include "hostclient/kiv_message.h"

struct IQorString;

namespace Cardyx::Commands {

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

}  // namespace Cardyx::Commands
