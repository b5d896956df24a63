/*
 * Turns a command's parameters into one comma-joined line, and escapes and unescapes the values in
 * it. FormatCommandArgsText checks the kind word at the start of a message's payload, walks the
 * values behind it in parameter order through ReadValue, passes them to FormatCommandParams and
 * then appends the view part. The overload for default values ends in that same routine, so names
 * and values are treated alike on both paths. ValueText picks its format from the alternative an
 * ArgumentValue holds, not from the parameter's type, so the two must agree or the type word would
 * contradict the value beside it.
 */
#include "commands/param_text.h"

#include <cstring>
#include <string>

#include "foundation/string_streams.h"
#include "foundation/xqor.h"
#include "hostclient/kiv_interfaces.h"

namespace Cardyx::Commands {
namespace {

const char16_t* TypeWord(ParamType type) {
  switch (type) {
    case ParamType::kDouble:
      return u"double";
    case ParamType::kUInt32:
      return u"uint32";
    case ParamType::kInt32:
      return u"int";
    case ParamType::kString:
      return u"String";
    case ParamType::kBool:
      return u"bool";
  }
  return u"";
}

// The exact type of the returned literal selects the variant's alternative, and with it the branch
// ValueText takes later.
ArgumentValue DefaultValue(ParamType type) {
  switch (type) {
    case ParamType::kDouble:
      return 0.0;
    case ParamType::kUInt32:
      return std::uint32_t{0};
    case ParamType::kInt32:
      return std::int32_t{0};
    case ParamType::kString:
      return Qor::String();
    case ParamType::kBool:
      return false;
  }
  return std::int32_t{0};
}

// The value as the classic-locale stream writes it with its default settings.
Qor::String ValueText(const ArgumentValue& value) {
  Qor::Automation::ClassicOStringStream stream;
  if (const auto* d = std::get_if<double>(&value)) {
    stream << *d;
  } else if (const auto* i = std::get_if<std::int32_t>(&value)) {
    stream << *i;
  } else if (const auto* u = std::get_if<std::uint32_t>(&value)) {
    stream << *u;
  } else if (const auto* b = std::get_if<bool>(&value)) {
    stream << (*b ? 1 : 0);
  } else {
    // A string skips the stream and is returned as it is; escaping is left to FormatCommandParams.
    return std::get<Qor::String>(value);
  }
  return stream.GetString();
}

// The name of a parameter: its description, cut before the first blank in the short form, with
// every "," written as ";".
std::u16string ParamName(const ParamDefinition& param, bool shortNames) {
  // A null description gives an empty name. "LoopIdx - loop index, starting from zero" becomes
  // "LoopIdx" in the short form and "LoopIdx - loop index; starting from zero" in the long one.
  std::u16string name = param.description != nullptr ? param.description : u"";
  if (shortNames) {
    const size_t blank = name.find(u' ');
    if (blank != std::u16string::npos) name.resize(blank);
  }
  for (char16_t& c : name)
    if (c == u',') c = u';';
  return name;
}

// Reads the value of `type` at `offset` of the payload; returns the offset after it.
DWORD ReadValue(const BYTE* data, DWORD size, DWORD offset, ParamType type, ArgumentValue* out) {
  auto read = [&](auto sample) {
    using T = decltype(sample);
    // The first test keeps the unsigned subtraction from wrapping. With size 10 and offset 4, six
    // bytes are left, so a double is refused and an int32 is accepted.
    if (offset > size || size - offset < sizeof(T)) throw XQor(E_INVALIDARG);
    T v;
    // Values follow a four-byte kind word without padding, so a double or pointer may lie
    // unaligned; copying the bytes avoids a misaligned access.
    std::memcpy(&v, data + offset, sizeof(T));
    return v;
  };
  switch (type) {
    case ParamType::kDouble:
      *out = read(double{});
      return offset + 8;
    case ParamType::kInt32:
      *out = read(std::int32_t{});
      return offset + 4;
    case ParamType::kUInt32:
      *out = read(std::uint32_t{});
      return offset + 4;
    // A Boolean fills a whole four-byte word in the payload, and any nonzero word reads as true.
    case ParamType::kBool:
      *out = read(std::uint32_t{}) != 0;
      return offset + 4;
    case ParamType::kString: {
      // The payload holds the string's interface pointer, not its characters, so the step to the
      // next value is the pointer size of the build. A null pointer reads as the empty text.
      IQorString* rep = read(static_cast<IQorString*>(nullptr));
      Qor::String text;
      if (rep != nullptr) text.AssignInterface(rep);
      *out = text;
      return offset + static_cast<DWORD>(sizeof(IQorString*));
    }
  }
  throw XQor(E_INVALIDARG);
}

}  // namespace

// One pass over the input, so the semicolons it adds are not escaped again: "a;b,{c}" becomes
// "a;:b;;;(c;)".
Qor::String EscapeParamValue(const Qor::String& value) {
  std::u16string out;
  out.reserve(value.Length());
  for (char16_t c : value.View()) {
    switch (c) {
      case u';':
        out += u";:";
        break;
      case u'{':
        out += u";(";
        break;
      case u'}':
        out += u";)";
        break;
      case u',':
        out += u";;";
        break;
      default:
        out += c;
    }
  }
  return Qor::String(std::u16string_view(out));
}

Qor::String UnescapeParamValue(const Qor::String& value) {
  const std::u16string_view in = value.View();
  if (in.find(u';') == std::u16string_view::npos) return value;
  std::u16string out;
  out.reserve(in.size());
  for (size_t i = 0; i < in.size(); ++i) {
    // A ";" at the very end has no partner and is copied unchanged.
    if (in[i] == u';' && i + 1 < in.size()) {
      const char16_t next = in[i + 1];
      const char16_t plain = next == u';'   ? u','
                             : next == u':' ? u';'
                             : next == u'(' ? u'{'
                             : next == u')' ? u'}'
                                            : 0;
      if (plain != 0) {
        out += plain;
        // Steps over the pair's second character. Without this, ";;:" would have its middle ";"
        // read twice instead of giving ",:".
        ++i;
        continue;
      }
    }
    out += in[i];
  }
  return Qor::String(std::u16string_view(out));
}

Qor::String FormatCommandParams(const CommandDefinition& command,
                                std::span<const ArgumentValue> values, bool shortNames) {
  std::u16string text;
  for (int i = 0; i < command.paramCount; ++i) {
    const ParamDefinition& param = command.params[static_cast<size_t>(i)];
    if (i > 0) text += u',';
    text += TypeWord(param.type);
    text += u',';
    text += ParamName(param, shortNames);
    text += u',';
    text += EscapeParamValue(ValueText(values[static_cast<size_t>(i)])).View();
  }
  return Qor::String(std::u16string_view(text));
}

Qor::String FormatCommandParams(const CommandDefinition& command, bool shortNames) {
  // Both slots are filled whatever paramCount is; the loop in the other overload reads just the
  // first paramCount of them.
  const ArgumentValue defaults[2] = {DefaultValue(command.params[0].type),
                                     DefaultValue(command.params[1].type)};
  return FormatCommandParams(command, defaults, shortNames);
}

// The caller's text is assigned as the last step, so a throw leaves it as it was.
void FormatCommandArgsText(const CommandDefinition& command, IMessage* message, Qor::String* text) {
  if (message == nullptr || text == nullptr) throw XQor(E_POINTER);
  Qor::String result;
  if (command.paramCount > 0) {
    const BYTE* data = nullptr;
    DWORD size = 0;
    if (FAILED(message->GetData(&data, &size)) || data == nullptr || size < 4)
      throw XQor(E_INVALIDARG);
    DataKind kind;
    std::memcpy(&kind, data, 4);
    // The kind fixes the payload's layout, so a mismatch must stop here, before bytes are read as
    // the wrong types.
    if (kind != command.dataKind) throw XQor(E_INVALIDARG);
    ArgumentValue values[2];
    // Values start right after the kind word. Two doubles are read at offsets 4 and 12 and need a
    // payload of 20 bytes.
    DWORD offset = 4;
    for (int i = 0; i < command.paramCount; ++i)
      offset =
          ReadValue(data, size, offset, command.params[static_cast<size_t>(i)].type, &values[i]);
    result = FormatCommandParams(command, std::span(values, command.paramCount), true);
  }
  DWORD flags = 0;
  message->GetFlags(&flags);
  if ((flags & 0x40) != 0) {
    IViewTargetMessage* view = nullptr;
    if (SUCCEEDED(
            message->QueryInterface(IID_IViewTargetMessage, reinterpret_cast<void**>(&view))) &&
        view != nullptr) {
      DWORD viewType = 0;
      const HRESULT hr = view->GetViewTypeId(&viewType);
      // Released before the result is examined, so the reference is given back on failure too.
      view->Release();
      if (SUCCEEDED(hr)) {
        Qor::String quoted;
        QuoteRegisteredName(&quoted, viewType);
        Qor::Automation::ClassicOStringStream part;
        part << u"KivId" << u',' << u"ViewType" << u',' << quoted;
        // The comma is needed just when parameter triples came first; otherwise the text starts
        // with "KivId".
        if (!result.IsEmpty()) result.AppendChar(u',');
        result.AppendString(part.GetString());
      }
    }
  }
  *text = result;
}

}  // namespace Cardyx::Commands
