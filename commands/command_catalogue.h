// command_catalogue.h — the module's thirty scriptable commands: number, name, description,
// parameters and flags, in one table.
//
// Macros and automation call a command by name with typed arguments; the module's own menus, step
// pages and models send the same commands as messages to the document. A command's message code
// is (id-registry index of CardyxDocumentGUID) × 65536 + its number (GetCardyxId). The numbers 275,
// 277, 278 and 279 have no command.
//
// A parameter description begins with the parameter's short name (the part before the first
// blank); a ";" in a description stands where help shows a comma. Every default value is zero
// (0, 0.0, false or the empty text).
#pragma once
#include <array>
#include <cstdint>
#include <span>

#include "platform/base/windef.h"

namespace Cardyx::Commands {

// The value type of a parameter, with the automation type its argument is converted to.
enum class ParamType : std::uint8_t {
  kInt32,   // VT_I4
  kUInt32,  // VT_UI4
  kDouble,  // VT_R8
  kBool,    // VT_BOOL, stored as 1 or 0
  kString,  // VT_BSTR
};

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

struct ParamDefinition {
  const char16_t* description;
  ParamType type;
};

struct CommandDefinition {
  WORD number;  // 256 to 289
  const char16_t* name;
  const char16_t* description;
  int paramCount;  // 0, 1 or 2
  std::array<ParamDefinition, 2> params;
  DataKind dataKind;
  DWORD dataFlags;              // 4 for OpenCardyxSettings, else 0
  bool secondBooleanProperty;   // the answer of the second Boolean query
};

// "Cardyx", the category of every command.
inline constexpr const char16_t* kCommandCategory = u"Cardyx";
// The message flags word of every command (ORed into the flags of each message it creates).
inline constexpr DWORD kCommandMessageFlags = 0;

// The thirty definitions, by number.
std::span<const CommandDefinition> CommandCatalogue();
// The definition of command `number`, or null (275, 277, 278, 279 and anything out of range).
const CommandDefinition* FindCommand(WORD number);

}  // namespace Cardyx::Commands
