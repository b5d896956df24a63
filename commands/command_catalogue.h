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

#include "hostclient/command_messages.h"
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
