// param_text.h — a command's parameter text: the one line in which its parameters travel to the
// macro and help writers (macro_text.h).
//
// The text is empty or type/name/value triples joined by ",": type word ("double", "uint32",
// "int", "String", "bool"), name, value text. A message addressed to a view adds one more triple,
// the view part "KivId,ViewType,\"<registered view name>\"".
//  - Name: the long form is the parameter's whole description, the short form the description up
//    to its first blank. A "," in a name is written as ";", which the writers show as a comma
//    (the catalogue's own convention for descriptions), so a description holding a comma still
//    gives one item.
//  - Value: written by a classic-locale wide stream with its default settings (a double with six
//    significant digits in general notation: 0.5, 1.001e+06, 1e-05; integers in decimal; a
//    Boolean 1 or 0; a string as its text), then escaped so that no bare ",", ";", "{" or "}" of
//    the value reaches the text: ";" → ";:", "{" → ";(", "}" → ";)", then "," → ";;"
//    (EscapeParamValue). The writers undo it (UnescapeParamValue), so every value replays
//    exactly, and a text written by another party (";;" for a comma, a lone ";") reads as before.
//
// The routines keep no state; an out-of-memory ends them with std::bad_alloc.
#pragma once
#include <span>

#include "commands/automation_args.h"
#include "commands/command_catalogue.h"
#include "foundation/qor_string.h"

struct IMessage;

namespace Cardyx::Commands {

// The parameter text of `command` with the given values (one per parameter, of the parameter's
// type), in the short or long form. The empty text for a command without parameters.
Qor::String FormatCommandParams(const CommandDefinition& command,
                                std::span<const ArgumentValue> values, bool shortNames);
// The same with the catalogue's default values (0, 0.0, false, the empty text).
Qor::String FormatCommandParams(const CommandDefinition& command, bool shortNames);

// The argument text of `message`, a message of `command`: the payload's values in the short form,
// then the view part when the message carries flag 0x40 and answers IViewTargetMessage. Throws
// XQor(E_INVALIDARG) for a message whose payload does not hold the command's values.
void FormatCommandArgsText(const CommandDefinition& command, IMessage* message, Qor::String* text);

// The value escaping described above, and its inverse: ";;" → ",", ";:" → ";", ";(" → "{",
// ";)" → "}", scanned left to right; any other ";" stays.
Qor::String EscapeParamValue(const Qor::String& value);
Qor::String UnescapeParamValue(const Qor::String& value);

}  // namespace Cardyx::Commands
