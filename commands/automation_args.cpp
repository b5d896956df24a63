/*
 * Turns automation VARIANTs into the typed values that scriptable commands take, and maps view
 * type names to ids and back through the host's id registry. A failed conversion leaves by
 * exception, while a missing registry raises no error: the caller just gets 0 or a bare pair of
 * quotes.
 */
#include "commands/automation_args.h"

#include "foundation/string_streams.h"
#include "foundation/xqor.h"
#include "hostclient/automation_text.h"
#include "hostclient/host_services.h"

namespace Cardyx::Commands {
namespace {

// `argument` converted to `vt` (used as it stands when it already has that type).
VARIANT ChangeTo(const VARIANT& argument, VARTYPE vt) {
  // The callers ask only for numeric and Boolean types, so the returned VARIANT owns nothing and
  // needs no VariantClear.
  VARIANT out;
  VariantInit(&out);
  const HRESULT hr = VariantChangeTypeEx(&out, &argument, kAutomationLocale, 0, vt);
  if (FAILED(hr)) throw XQor(hr);
  return out;
}

}  // namespace

ArgumentValue ConvertArgument(const VARIANT& argument, ParamType type) {
  switch (type) {
    case ParamType::kInt32:
      return static_cast<std::int32_t>(argument.vt == VT_I4 ? argument.lVal
                                                            : ChangeTo(argument, VT_I4).lVal);
    case ParamType::kUInt32:
      return static_cast<std::uint32_t>(argument.vt == VT_UI4 ? argument.ulVal
                                                              : ChangeTo(argument, VT_UI4).ulVal);
    case ParamType::kDouble:
      return argument.vt == VT_R8 ? argument.dblVal : ChangeTo(argument, VT_R8).dblVal;
    case ParamType::kBool:
      // VARIANT_TRUE is -1, so the test is against zero rather than one.
      return (argument.vt == VT_BOOL ? argument.boolVal : ChangeTo(argument, VT_BOOL).boolVal) != 0;
    case ParamType::kString:
      return VariantToString(argument);
  }
  // Reached only when type matches none of the cases.
  throw XQor(DISP_E_BADVARTYPE);
}

void ResolveViewTypeArg(const VARIANT& argument, std::uint32_t* id) {
  // Converted before *id is written, so a throw leaves the caller's value untouched.
  const Qor::String name = VariantToString(argument);
  *id = 0;
  DWORD found = 0;
  if (IIdRegistry* registry = GetIdRegistry()) {
    registry->NameToId(0, name.Interface(), &found);
    *id = found;
  }
}

void QuoteRegisteredName(Qor::String* out, std::uint32_t id) {
  Qor::String name;
  if (IIdRegistry* registry = GetIdRegistry()) {
    Qor::StringOutParam slot{&name};
    registry->IdToClassName(0, id, slot.Slot());
    FinishStringOutParam(slot);
  }
  Qor::Automation::ClassicOStringStream stream;
  stream << u'"' << name << u'"';
  *out = stream.GetString();
}

}  // namespace Cardyx::Commands
