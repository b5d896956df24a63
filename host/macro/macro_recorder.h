// macro_recorder.h — the host's macro recorder, statement builders and help writer
// (hostclient/macro_interfaces.h), writing the host's macro language.
//
// Statements (one per line; the recorder ends every written text with a line feed unless it has
// one):
//   ' …                      a comment (the expanded form's framing lines)
//   Doc.Name(v1, v2)         a call, arguments by position; "Doc" is the call target
//   name = v                 a variable
//   name = Array(v, …)       an array; later statements refer to it as `name`
// A value by its type code: 0 written as given; 1 the variable name; 2 a string literal "…" with
// \" \\ \n \r \t, and \uXXXX for every other control character (below U+0020, U+007F) and for a
// lone surrogate; 3 and 4 the reference text; 5 True, or False when the text is "0". Array
// elements are written as given, without surrounding blanks.
//
// Objects are reference counted (created with one reference for the caller) and used on one
// thread.
#pragma once
#include <string>
#include <vector>

#include "foundation/unknown_imp.h"
#include "hostclient/macro_interfaces.h"

namespace Kiv {

// The call target of recorded statements.
inline constexpr const char16_t* kMacroCallTarget = u"Doc";

// A value as a statement writes it, by type code.
std::u16string MacroValueText(std::u16string_view value, LONG typeCode);
// A string literal with its escapes.
std::u16string MacroStringLiteral(std::u16string_view text);

class MacroRecorder final
    : public Qor::SimpleUnknownImp1<Qor::Face<IMacroRecorder, IID_IMacroRecorder>> {
 public:
  // A new recorder with one reference.
  static MacroRecorder* Create();

  HRESULT Write(LPCWSTR text, DWORD flags) override;
  HRESULT CreateCallBuilder(DWORD reserved, IMacroCallBuilder** builder) override;
  HRESULT CreateArrayBuilder(DWORD reserved, IMacroArrayBuilder** builder) override;
  HRESULT CreateVariableBuilder(DWORD reserved, IMacroVariableBuilder** builder) override;
  HRESULT GetCallTarget(DWORD reserved, IQorString** target) override;

  // Everything written so far.
  const std::u16string& Text() const { return text_; }
  void Clear() { text_.clear(); }

 private:
  MacroRecorder() = default;
  std::u16string text_;
};

// The help writer: keeps the lines written.
class HelpWriter final : public Qor::SimpleUnknownImp1<Qor::Face<IHelpWriter, IID_IHelpWriter>> {
 public:
  static HelpWriter* Create();
  HRESULT WriteLine(LPCWSTR text, DWORD flags) override;
  const std::vector<std::u16string>& Lines() const { return lines_; }

 private:
  HelpWriter() = default;
  std::vector<std::u16string> lines_;
};

}  // namespace Kiv
