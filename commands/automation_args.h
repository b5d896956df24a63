// automation_args.h — automation arguments of scriptable commands: typed values and view type
// names.
//
// Numbers and texts in arguments are read with locale 1033 (US English: "." decimal point)
// whatever the user's locale. Conversion failures are thrown as XQor carrying the conversion's
// HRESULT (DISP_E_TYPEMISMATCH, DISP_E_OVERFLOW …); the interface boundary turns them back into
// that code.
#pragma once
#include <cstdint>
#include <variant>

#include "commands/command_catalogue.h"
#include "foundation/qor_string.h"
#include "platform/com/variant.h"

namespace Cardyx::Commands {

// The locale of automation arguments (US English).
inline constexpr LCID kAutomationLocale = 0x409;

using ArgumentValue = std::variant<std::int32_t, std::uint32_t, double, bool, Qor::String>;

// `argument` as a value of `type`: an argument already of the target VARIANT type is used as it
// stands, any other converted with VariantChangeTypeEx (locale 1033, no flags). A Boolean is true
// for any non-zero VARIANT_BOOL. A string takes a BSTR's whole length (a null BSTR is the empty
// text) and converts anything else to text. Throws XQor with the conversion's HRESULT.
ArgumentValue ConvertArgument(const VARIANT& argument, ParamType type);

// The view type id of the registered class that `argument` names (its BSTR, or its conversion to
// text; matched by the host without regard to case). *id is preset to 0 and then set by the id
// registry's name-to-id operation, whose result is not examined: an unknown name (or no id
// registry) leaves 0. Throws XQor when the argument cannot be turned into text.
void ResolveViewTypeArg(const VARIANT& argument, std::uint32_t* id);

// The registered name of view type `id` between double quotes ("Loop View" with its quotes), written
// through the classic-locale automation stream; `""` for an id the registry does not know.
void QuoteRegisteredName(Qor::String* out, std::uint32_t id);

}  // namespace Cardyx::Commands
