#include "host/macro/macro_recorder.h"

#include <cstdio>

#include "foundation/qor_string.h"

namespace Kiv {
namespace {

std::u16string TextOf(IQorString* s) {
  return s != nullptr && s->GetText() != nullptr
             ? std::u16string(s->GetText(), static_cast<size_t>(s->Length()))
             : std::u16string();
}

HRESULT HandOut(const std::u16string& text, IQorString** out) {
  if (out == nullptr) return E_POINTER;
  *out = Qor::String(std::u16string_view(text)).AddRefInterface();
  return S_OK;
}

std::u16string Trimmed(std::u16string_view s) {
  const size_t first = s.find_first_not_of(u" \t");
  if (first == std::u16string_view::npos) return {};
  const size_t last = s.find_last_not_of(u" \t");
  return std::u16string(s.substr(first, last - first + 1));
}

template <class T>
HRESULT Make(T* object, REFIID iid, void** out) {
  if (out == nullptr) {
    delete object;
    return E_POINTER;
  }
  *out = nullptr;
  return object->QueryInterface(iid, out);
}

class CallBuilder final
    : public Qor::SimpleUnknownImp1<Qor::Face<IMacroCallBuilder, IID_IMacroCallBuilder>> {
 public:
  HRESULT Begin(IQorString* target, IQorString* name) override {
    target_ = TextOf(target);
    name_ = TextOf(name);
    arguments_.clear();
    return S_OK;
  }
  HRESULT AddArgument(IQorString*, IQorString* value, LONG typeCode) override {
    arguments_.push_back(MacroValueText(TextOf(value), typeCode));
    return S_OK;
  }
  HRESULT GetStatementText(IQorString** text) override {
    std::u16string s = target_ + u"." + name_ + u"(";
    for (size_t i = 0; i < arguments_.size(); ++i) {
      if (i > 0) s += u", ";
      s += arguments_[i];
    }
    s += u")";
    return HandOut(s, text);
  }

 private:
  std::u16string target_, name_;
  std::vector<std::u16string> arguments_;
};

class VariableBuilder final
    : public Qor::SimpleUnknownImp1<Qor::Face<IMacroVariableBuilder, IID_IMacroVariableBuilder>> {
 public:
  HRESULT SetName(DWORD, IQorString* name) override {
    name_ = TextOf(name);
    return S_OK;
  }
  HRESULT SetValue(DWORD, IQorString* value, LONG typeCode) override {
    value_ = MacroValueText(TextOf(value), typeCode);
    return S_OK;
  }
  HRESULT GetStatementText(DWORD, IQorString** text) override {
    return HandOut(name_ + u" = " + value_, text);
  }

 private:
  std::u16string name_, value_;
};

class ArrayBuilder final
    : public Qor::SimpleUnknownImp1<Qor::Face<IMacroArrayBuilder, IID_IMacroArrayBuilder>> {
 public:
  HRESULT SetName(IQorString* name) override {
    name_ = TextOf(name);
    return S_OK;
  }
  HRESULT AddElement(IQorString* element) override {
    elements_.push_back(Trimmed(TextOf(element)));
    return S_OK;
  }
  HRESULT GetStatementText(IQorString** text) override {
    std::u16string s = name_ + u" = Array(";
    for (size_t i = 0; i < elements_.size(); ++i) {
      if (i > 0) s += u", ";
      s += elements_[i];
    }
    s += u")";
    return HandOut(s, text);
  }
  HRESULT GetReferenceText(IQorString** text) override { return HandOut(name_, text); }

 private:
  std::u16string name_;
  std::vector<std::u16string> elements_;
};

}  // namespace

std::u16string MacroStringLiteral(std::u16string_view text) {
  std::u16string out = u"\"";
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    const bool high = c >= 0xD800 && c <= 0xDBFF;
    const bool low = c >= 0xDC00 && c <= 0xDFFF;
    if (high && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      out += c;
      out += text[++i];
      continue;
    }
    switch (c) {
      case u'"':
        out += u"\\\"";
        continue;
      case u'\\':
        out += u"\\\\";
        continue;
      case u'\n':
        out += u"\\n";
        continue;
      case u'\r':
        out += u"\\r";
        continue;
      case u'\t':
        out += u"\\t";
        continue;
      default:
        break;
    }
    if (c < 0x20 || c == 0x7F || high || low) {
      char buffer[8];
      std::snprintf(buffer, sizeof buffer, "\\u%04X", static_cast<unsigned>(c));
      for (const char* p = buffer; *p != 0; ++p) out += static_cast<char16_t>(*p);
    } else {
      out += c;
    }
  }
  out += u'"';
  return out;
}

std::u16string MacroValueText(std::u16string_view value, LONG typeCode) {
  switch (typeCode) {
    case 2:
      return MacroStringLiteral(value);
    case 5:
      return value == u"0" ? u"False" : u"True";
    default:  // 0 as given, 1 the variable name, 3 and 4 the reference text
      return std::u16string(value);
  }
}

MacroRecorder* MacroRecorder::Create() {
  auto* recorder = new MacroRecorder();
  recorder->AddRef();
  return recorder;
}

HRESULT MacroRecorder::Write(LPCWSTR text, DWORD) {
  if (text == nullptr) return E_POINTER;
  text_ += text;
  if (text_.empty() || text_.back() != u'\n') text_ += u'\n';
  return S_OK;
}

HRESULT MacroRecorder::CreateCallBuilder(DWORD, IMacroCallBuilder** builder) {
  return Make(new CallBuilder(), IID_IMacroCallBuilder, reinterpret_cast<void**>(builder));
}
HRESULT MacroRecorder::CreateArrayBuilder(DWORD, IMacroArrayBuilder** builder) {
  return Make(new ArrayBuilder(), IID_IMacroArrayBuilder, reinterpret_cast<void**>(builder));
}
HRESULT MacroRecorder::CreateVariableBuilder(DWORD, IMacroVariableBuilder** builder) {
  return Make(new VariableBuilder(), IID_IMacroVariableBuilder, reinterpret_cast<void**>(builder));
}
HRESULT MacroRecorder::GetCallTarget(DWORD, IQorString** target) {
  return HandOut(kMacroCallTarget, target);
}

HelpWriter* HelpWriter::Create() {
  auto* writer = new HelpWriter();
  writer->AddRef();
  return writer;
}

HRESULT HelpWriter::WriteLine(LPCWSTR text, DWORD) {
  if (text == nullptr) return E_POINTER;
  lines_.emplace_back(text);
  return S_OK;
}

}  // namespace Kiv
