/*
 * Turns a command's parameter text into host macro statements or help lines. SplitParameterText
 * cuts the text into items, which are read in threes as type word, name and value. The compact
 * writer feeds the values to one call builder and hands the whole job to the expanded writer when
 * it meets an array or rectangle; the expanded writer writes a statement per argument before the
 * call that refers to them. Nothing is kept between calls, and Held releases each recorder, writer
 * and builder on every return path.
 */
#include "commands/macro_text.h"

#include <string>
#include <utility>

#include "commands/param_text.h"
#include "hostclient/automation_text.h"

namespace Qor {

MsgIdMessageClassObjectRootImpl::MsgIdMessageClassObjectRootImpl(LONG idCode, String name,
                                                                 String category,
                                                                 String description, LONG flags,
                                                                 String customParamText)
    : idCode_(idCode),
      name_(std::move(name)),
      category_(std::move(category)),
      description_(std::move(description)),
      flags_(flags),
      customParamText_(std::move(customParamText)) {}

// Members go in reverse order: the custom parameter text, the description, the category, the name.
MsgIdMessageClassObjectRootImpl::~MsgIdMessageClassObjectRootImpl() = default;

}  // namespace Qor

namespace Cardyx::Commands {
namespace {

// One reference to a host object, released at the end of the scope.
template <class T>
class Held {
 public:
  Held() = default;
  // Takes the pointer without AddRef, so the caller's own reference is the one released at the end
  // of the scope.
  explicit Held(T* p) : p_(p) {}
  ~Held() {
    if (p_ != nullptr) p_->Release();
  }
  // A copy would hold the same pointer without a reference of its own and release it a second
  // time.
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
  T* get() const { return p_; }
  // For calls that fill in a pointer. What is already held is not released first, so pass it only
  // while the object is empty.
  T** out() { return &p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }

 private:
  T* p_ = nullptr;
};

template <class T>
HRESULT Query(IUnknown* object, REFIID iid, Held<T>* out) {
  // A null recorder therefore ends as E_FAIL, while an object that lacks the interface gives the
  // code of its own QueryInterface.
  if (object == nullptr) return E_FAIL;
  return object->QueryInterface(iid, reinterpret_cast<void**>(out->out()));
}

// A string object handed back by the host, taken over.
template <class F>
Qor::String TakeText(F&& call, HRESULT* hr) {
  IQorString* rep = nullptr;
  *hr = call(&rep);
  Qor::String text;
  // Attach takes over the reference the host handed out, so there is no Release here.
  text.Attach(rep);
  return text;
}

Qor::String ReplaceChar(const Qor::String& text, char16_t from, char16_t to) {
  std::u16string s(text.View());
  for (char16_t& c : s)
    if (c == from) c = to;
  return Qor::String(std::u16string_view(s));
}

// Changes A to Z only and so does not depend on the locale; that is enough for the ASCII type
// words it is compared with.
Qor::String Lower(const Qor::String& text) {
  std::u16string s(text.View());
  for (char16_t& c : s)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  return Qor::String(std::u16string_view(s));
}

// The name before its first blank.
Qor::String FirstWord(const Qor::String& name) {
  // Used to make a variable name from a parameter description: "Type 0; 1" gives "Type", and a
  // text without a blank is returned whole.
  const std::u16string_view v = name.View();
  const size_t blank = v.find(u' ');
  return blank == std::u16string_view::npos ? name : Qor::String(v.substr(0, blank));
}

struct Triple {
  Qor::String name;
  Qor::String value;
  LONG code;
};

// The triples of a parameter text, names and values unescaped; false when the item count is not
// a multiple of three.
bool ReadTriples(const Qor::String& paramText, std::vector<Triple>* triples) {
  // Items come as type word, name, value. "bool,Show 1; 0,1" gives the name "Show 1, 0" and code
  // 5; a comma in a name has to travel as ";" because the text is split at commas. An empty text
  // has no items and counts as valid, with no triples.
  const std::vector<Qor::String> items = SplitParameterText(paramText, u"{{", u"}}");
  if (items.size() % 3 != 0) return false;
  for (size_t i = 0; i < items.size(); i += 3)
    triples->push_back({ReplaceChar(items[i + 1], u';', u','), UnescapeParamValue(items[i + 2]),
                        ParamTypeFromName(Lower(items[i]))});
  return true;
}

// The framing comment line "' <word> <name>" with `feeds` line feeds.
Qor::String FramingLine(const char16_t* word, const Qor::String& name, int feeds) {
  // With the word "Begin", the name "AnalyzeCardyxNow" and one feed the result is "' Begin
  // AnalyzeCardyxNow\n".
  std::u16string line = u"' ";
  line += word;
  line += u' ';
  line += name.View();
  line.append(static_cast<size_t>(feeds), u'\n');
  return Qor::String(std::u16string_view(line));
}

// The recorder's macro face and its call target. False, with the answer to return in *hr, when
// no call is written: a recorder without the interface, an empty command name or call target.
bool OpenCall(const Qor::MsgIdMessageClassObjectRootImpl& root, IUnknown* recorderIn,
              Held<IMacroRecorder>* recorder, Qor::String* target, HRESULT* hr) {
  *hr = Query(recorderIn, IID_IMacroRecorder, recorder);
  // A query that succeeds but leaves the pointer null is turned into E_NOINTERFACE, so the caller
  // never reports success for a missing recorder.
  if (FAILED(*hr) || !*recorder) {
    if (SUCCEEDED(*hr)) *hr = E_NOINTERFACE;
    return false;
  }
  *target = TakeText([&](IQorString** t) { return (*recorder)->GetCallTarget(0, t); }, hr);
  // With an empty name or target, *hr keeps the answer of GetCallTarget, so the writers can return
  // success although nothing was written.
  return !root.Name().IsEmpty() && !target->IsEmpty();
}

}  // namespace

// Compares exactly, so the word must be lower-cased first. Code 1 is not among the answers; the
// expanded writer passes it itself for an argument that names a variable.
LONG ParamTypeFromName(const Qor::String& typeWord) {
  const std::u16string_view w = typeWord.View();
  if (w == u"string") return 2;
  if (w == u"safearray") return 3;
  if (w == u"rect") return 4;
  if (w == u"bool") return 5;
  return 0;
}

std::vector<Qor::String> SplitParameterText(const Qor::String& textIn, const Qor::String& opener,
                                            const Qor::String& closer) {
  std::vector<Qor::String> items;
  const std::u16string_view text = textIn.View();
  const std::u16string_view open = opener.View();
  const std::u16string_view close = closer.View();
  const size_t n = text.size();
  if (n == 0) return items;
  constexpr size_t npos = std::u16string_view::npos;

  // Whether a comma at `comma` (n for the end of the text) lies inside a group.
  auto insideGroup = [&](size_t comma) {
    if (open.empty()) return false;
    size_t o = text.find(open, 0);
    while (true) {
      if (o == npos || o >= comma) return false;
      const size_t c = close.empty() ? npos : text.find(close, o);
      if (c == npos || c >= comma) return true;
      o = text.find(open, c);
    }
  };

  std::u16string current;
  bool groupOpen = false;
  size_t p = 0;
  bool found = true;
  while (found) {
    const size_t comma = p < n ? text.find(u',', p) : npos;
    found = comma != npos;
    const size_t end = found ? comma : n;
    const std::u16string_view piece = text.substr(p, end - p);
    if (insideGroup(end)) {
      // The first piece of a group loses as many characters as the opener has, so the opener must
      // stand directly after the preceding comma. "{{1,2}}" starts with "1" and ends as the single
      // item "1, 2".
      if (!groupOpen) {
        current.assign(piece.substr(std::min(open.size(), piece.size())));
        groupOpen = true;
      } else {
        current += u", ";
        current += piece;
      }
    } else if (groupOpen) {
      if (!close.empty() && piece.find(close) != npos) current += u", ";
      // The closer's length is cut from the end of the last piece, so the closer must be the last
      // thing before the comma or the end of the text.
      current += piece.substr(0, piece.size() - std::min(close.size(), piece.size()));
      items.emplace_back(std::u16string_view(current));
      current.clear();
      groupOpen = false;
    } else {
      // A group without a comma inside also comes here and keeps its markers: "{{7}}" stays
      // "{{7}}".
      items.emplace_back(piece);
    }
    // After a trailing comma p equals n, and one more round adds an empty last item: "a," gives
    // "a" and "".
    p = end + 1;
  }
  return items;
}

HRESULT WriteMessageMacroCall(const Qor::MsgIdMessageClassObjectRootImpl& root, DWORD reserved,
                              const Qor::String& paramText, IUnknown* recorderIn, DWORD flags) {
  Held<IMacroRecorder> recorder;
  Qor::String target;
  HRESULT hr = S_OK;
  if (!OpenCall(root, recorderIn, &recorder, &target, &hr)) return hr;

  Held<IMacroCallBuilder> call;
  hr = recorder->CreateCallBuilder(0, call.out());
  if (!call) return hr;
  hr = call->Begin(target.Interface(), root.Name().Interface());

  std::vector<Triple> triples;
  if (!ReadTriples(paramText, &triples)) return hr;
  for (const Triple& t : triples) {
    // The expanded writer starts again from the parameter text with its own builder. The call
    // begun here, with the arguments added so far, is dropped without being written.
    if (t.code == 3 || t.code == 4)
      return WriteMessageMacroText(root, reserved, paramText, recorderIn, flags);
    call->AddArgument(t.name.Interface(), t.value.Interface(), t.code);
  }
  const Qor::String statement =
      TakeText([&](IQorString** s) { return call->GetStatementText(s); }, &hr);
  return recorder->Write(statement.c_str(), flags);
}

HRESULT WriteMessageMacroText(const Qor::MsgIdMessageClassObjectRootImpl& root, DWORD,
                              const Qor::String& paramText, IUnknown* recorderIn, DWORD flags) {
  Held<IMacroRecorder> recorder;
  Qor::String target;
  HRESULT hr = S_OK;
  if (!OpenCall(root, recorderIn, &recorder, &target, &hr)) return hr;
  // With flags 0 the opening line is written with 0x20000000 and the statements after it with 0.
  const bool framed = (flags & kMacroNoFraming) == 0;
  if (framed)
    recorder->Write(FramingLine(u"Begin", root.Name(), 1).c_str(), flags | kMacroOpeningLine);

  Held<IMacroCallBuilder> call;
  hr = recorder->CreateCallBuilder(0, call.out());
  if (!call) return hr;
  call->Begin(target.Interface(), root.Name().Interface());

  std::vector<Triple> triples;
  if (ReadTriples(paramText, &triples)) {
    for (Triple& t : triples) {
      if (t.code == 3 || t.code == 4) {
        // A one-element array still has its markers after splitting, so they are removed before
        // the elements are counted out.
        Qor::String value = ReplaceAll(ReplaceAll(t.value, u"{{", u""), u"}}", u"");
        WriteArrayVariable(recorder.get(), t.name, &value, flags);
        // WriteArrayVariable has replaced value by the array's reference text, so the call refers
        // to the array instead of repeating its elements.
        call->AddArgument(t.name.Interface(), value.Interface(), t.code);
        continue;
      }
      Held<IMacroVariableBuilder> variable;
      recorder->CreateVariableBuilder(0, variable.out());
      // Without a builder the argument is left out, and the remaining ones are still handled.
      if (!variable) continue;
      const Qor::String variableName = FirstWord(t.name);
      variable->SetName(0, variableName.Interface());
      variable->SetValue(0, t.value.Interface(), t.code);
      HRESULT textHr = S_OK;
      const Qor::String statement =
          TakeText([&](IQorString** s) { return variable->GetStatementText(0, s); }, &textHr);
      recorder->Write(statement.c_str(), flags);
      // The argument keeps its full name; only the variable is named by the first word. Code 1
      // marks the value as a variable's name, where t.code would describe a literal.
      call->AddArgument(t.name.Interface(), variableName.Interface(), 1);
    }
  }
  const Qor::String statement =
      TakeText([&](IQorString** s) { return call->GetStatementText(s); }, &hr);
  hr = recorder->Write(statement.c_str(), flags);
  if (framed) hr = recorder->Write(FramingLine(u"End", root.Name(), 2).c_str(), flags);
  return hr;
}

HRESULT WriteArrayVariable(IMacroRecorder* recorder, const Qor::String& name, Qor::String* value,
                           DWORD flags) {
  if (recorder == nullptr || value == nullptr) return E_POINTER;
  Held<IMacroArrayBuilder> array;
  HRESULT hr = recorder->CreateArrayBuilder(0, array.out());
  // *value is still unchanged at this point, so the caller then passes the plain element list as
  // the argument.
  if (!array) return hr;
  array->SetName(name.Interface());
  // Empty markers switch grouping off, so each comma separates two elements. The method returns
  // the answer for the last element added.
  for (const Qor::String& element : SplitParameterText(*value, u"", u""))
    hr = array->AddElement(element.Interface());
  HRESULT textHr = S_OK;
  const Qor::String statement =
      TakeText([&](IQorString** s) { return array->GetStatementText(s); }, &textHr);
  recorder->Write(statement.c_str(), flags);
  *value = TakeText([&](IQorString** s) { return array->GetReferenceText(s); }, &textHr);
  return hr;
}

HRESULT WriteMessageHelp(const Qor::MsgIdMessageClassObjectRootImpl& root,
                         const Qor::String& paramText, IUnknown* helpWriterIn, DWORD flags) {
  // A command without a name has no help, and that counts as success.
  if (root.Name().IsEmpty() || helpWriterIn == nullptr) return S_OK;
  Held<IHelpWriter> writer;
  HRESULT hr = Query(helpWriterIn, IID_IHelpWriter, &writer);
  if (FAILED(hr) || !writer) return FAILED(hr) ? hr : E_NOINTERFACE;
  // Each line overwrites hr, so the method returns the answer for the last line written.
  auto line = [&](std::u16string_view label, std::u16string_view text) {
    std::u16string l(label);
    l += text;
    hr = writer->WriteLine(l.c_str(), flags);
  };
  line(u"Name:        ", root.Name().View());
  if (!root.Description().IsEmpty()) line(u"Description: ", root.Description().View());
  if (!paramText.IsEmpty()) {
    const std::vector<Qor::String> items = SplitParameterText(paramText, u"{{", u"}}");
    if (!items.empty() && items.size() % 3 == 0) {
      for (size_t i = 0; i < items.size(); i += 3) {
        std::u16string name(ReplaceChar(items[i + 1], u';', u',').View());
        // With two parameters there are six items: at i = 0, 3 < 6 adds the comma; at i = 3, 6 < 6
        // fails and the last name stays bare.
        if (i + 3 < items.size()) name += u',';
        line(i == 0 ? u"Parameters:  " : u"             ", name);
      }
    }
  }
  return hr;
}

}  // namespace Cardyx::Commands
