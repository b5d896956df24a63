// macro_text.h — a command's macro text and help block, written through the host's macro recorder
// and help writer (hostclient/macro_interfaces.h) from its parameter text (param_text.h).
//
// The host composes statements; these routines decide which calls are made, in which order, with
// which texts, type codes and flags:
//  - compact form (WriteMessageMacroCall): one call statement, its arguments as literals;
//  - expanded form (WriteMessageMacroText, taken when an argument is an array or a rectangle): one
//    variable or array statement per argument, then the call on those variables, framed by the
//    comment lines "' Begin <name>\n" and "' End <name>\n\n" unless the flags hold 0x10000000
//    (the opening line carries the flags with 0x20000000 set);
//  - help (WriteMessageHelp): "Name:        <name>", "Description: <description>", then one line
//    per parameter, "Parameters:  " before the first and 13 blanks before the others, each name
//    with ";" shown as ",", a "," after every parameter but the last.
// In names ";" becomes ","; values are unescaped (UnescapeParamValue). A parameter text whose item
// count is not a multiple of three writes no call in the compact form, a call without arguments
// in the expanded form and no parameter lines in help. Every host answer is passed back; a failed
// write does not stop the following writes of a block. Nothing is thrown but std::bad_alloc.
#pragma once
#include <vector>

#include "foundation/qor_string.h"
#include "hostclient/macro_interfaces.h"

namespace Qor {

// The identity and texts of a command as its macro and help text need them.
class MsgIdMessageClassObjectRootImpl {
 public:
  MsgIdMessageClassObjectRootImpl(LONG idCode, String name, String category, String description,
                                  LONG flags, String customParamText);
  virtual ~MsgIdMessageClassObjectRootImpl();
  MsgIdMessageClassObjectRootImpl(const MsgIdMessageClassObjectRootImpl&) = delete;
  MsgIdMessageClassObjectRootImpl& operator=(const MsgIdMessageClassObjectRootImpl&) = delete;

  LONG IdCode() const { return idCode_; }
  const String& Name() const { return name_; }
  const String& Category() const { return category_; }
  const String& Description() const { return description_; }
  LONG Flags() const { return flags_; }
  const String& CustomParamText() const { return customParamText_; }

 private:
  LONG idCode_;
  String name_;
  String category_;
  String description_;
  LONG flags_;
  String customParamText_;
};

}  // namespace Qor

namespace Cardyx::Commands {

// Flags of the expanded form.
inline constexpr DWORD kMacroNoFraming = 0x10000000;
inline constexpr DWORD kMacroOpeningLine = 0x20000000;

// Type code of a lower-cased type word: "string" 2, "safearray" 3, "rect" 4, "bool" 5, else 0.
LONG ParamTypeFromName(const Qor::String& typeWord);

// Splits a parameter text at its commas; a group between `opener` and `closer` that spans commas
// becomes one item without its outer markers, its pieces joined by ", ". Empty markers: no groups.
std::vector<Qor::String> SplitParameterText(const Qor::String& text, const Qor::String& opener,
                                            const Qor::String& closer);

// `recorder` and `helpWriter` are asked for IMacroRecorder / IHelpWriter; one that answers neither
// gives E_NOINTERFACE.
HRESULT WriteMessageMacroCall(const Qor::MsgIdMessageClassObjectRootImpl& root, DWORD reserved,
                              const Qor::String& paramText, IUnknown* recorder, DWORD flags);
HRESULT WriteMessageMacroText(const Qor::MsgIdMessageClassObjectRootImpl& root, DWORD reserved,
                              const Qor::String& paramText, IUnknown* recorder, DWORD flags);
// Writes the array statement of `name` with the elements of *value (split at every comma) and
// replaces *value by the array's reference text.
HRESULT WriteArrayVariable(IMacroRecorder* recorder, const Qor::String& name, Qor::String* value,
                           DWORD flags);
HRESULT WriteMessageHelp(const Qor::MsgIdMessageClassObjectRootImpl& root,
                         const Qor::String& paramText, IUnknown* helpWriter, DWORD flags);

}  // namespace Cardyx::Commands
