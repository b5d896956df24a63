/*
 * Records each recorder and builder call as a line of text, then forwards it to the host's own
 * recorder, so tests can check both the order of calls and the macro that comes out.
 * LoggingRecorder wraps each builder it hands out in a LoggedBuilder, which writes to the
 * recorder's shared log and counts itself in liveBuilders. A builder holds a reference on its
 * recorder, so the log outlives the builders that write to it. Entries are added before
 * forwarding, so a call that fails is logged too.
 */
#include "commands/tests/logging_recorder.h"

#include <cstdio>

#include "foundation/qor_string.h"
#include "platform/base/utf.h"

namespace command_test {
namespace {

// Uses the stated length, so a zero inside the text does not cut it short, and shows a null
// pointer as "(null)" rather than as an empty string.
std::string U8(IQorString* s) {
  return s != nullptr ? Utf16ToUtf8(std::u16string(s->GetText(), static_cast<size_t>(s->Length())))
                      : std::string("(null)");
}

// Common base of the three builder wrappers. It owns one reference on the recorder and takes over
// the caller's reference on the inner builder.
template <class I, const IID& Iid>
class LoggedBuilder : public Qor::SimpleUnknownImp1<Qor::Face<I, Iid>> {
 public:
  LoggedBuilder(LoggingRecorder* owner, I* inner) : owner_(owner), inner_(inner) {
    owner_->AddRef();
    ++owner_->liveBuilders;
  }

 protected:
  ~LoggedBuilder() override {
    inner_->Release();
    --owner_->liveBuilders;
    // Comes last, because it may destroy the recorder whose counter the line above still changes.
    owner_->Release();
  }
  void Log(std::string entry) { owner_->log.push_back(std::move(entry)); }
  LoggingRecorder* owner_;
  I* inner_;
};

// The wrappers change neither arguments nor results; they add only the log entry.
class CallBuilder final : public LoggedBuilder<IMacroCallBuilder, IID_IMacroCallBuilder> {
 public:
  using LoggedBuilder::LoggedBuilder;
  HRESULT Begin(IQorString* target, IQorString* name) override {
    Log("begin(" + U8(target) + ", " + U8(name) + ")");
    return inner_->Begin(target, name);
  }
  HRESULT AddArgument(IQorString* name, IQorString* value, LONG code) override {
    Log("add(" + U8(name) + ", " + U8(value) + ", " + std::to_string(code) + ")");
    return inner_->AddArgument(name, value, code);
  }
  HRESULT GetStatementText(IQorString** text) override {
    Log("statement");
    return inner_->GetStatementText(text);
  }
};

class VariableBuilder final
    : public LoggedBuilder<IMacroVariableBuilder, IID_IMacroVariableBuilder> {
 public:
  using LoggedBuilder::LoggedBuilder;
  HRESULT SetName(DWORD r, IQorString* name) override {
    Log("set name(" + U8(name) + ")");
    return inner_->SetName(r, name);
  }
  HRESULT SetValue(DWORD r, IQorString* value, LONG code) override {
    Log("set value(" + U8(value) + ", " + std::to_string(code) + ")");
    return inner_->SetValue(r, value, code);
  }
  HRESULT GetStatementText(DWORD r, IQorString** text) override {
    Log("statement");
    return inner_->GetStatementText(r, text);
  }
};

class ArrayBuilder final : public LoggedBuilder<IMacroArrayBuilder, IID_IMacroArrayBuilder> {
 public:
  using LoggedBuilder::LoggedBuilder;
  HRESULT SetName(IQorString* name) override {
    Log("set name(" + U8(name) + ")");
    return inner_->SetName(name);
  }
  HRESULT AddElement(IQorString* element) override {
    Log("element(" + U8(element) + ")");
    return inner_->AddElement(element);
  }
  HRESULT GetStatementText(IQorString** text) override {
    Log("statement");
    return inner_->GetStatementText(text);
  }
  HRESULT GetReferenceText(IQorString** text) override {
    Log("reference");
    return inner_->GetReferenceText(text);
  }
};

// Puts a logging wrapper around a freshly made builder and passes on the host's result unchanged.
template <class Logged, class I>
HRESULT Wrap(LoggingRecorder* owner, HRESULT made, I* inner, I** out) {
  // Nothing to wrap: out keeps the null that the Create methods stored before calling.
  if (FAILED(made) || inner == nullptr) return made;
  auto* logged = new Logged(owner, inner);
  // The caller's one reference, balanced by its Release, which also ends the wrapper and lowers
  // liveBuilders.
  logged->AddRef();
  *out = logged;
  return made;
}

}  // namespace

LoggingRecorder* LoggingRecorder::Create() {
  auto* r = new LoggingRecorder();
  // The reference handed to the caller, who gives it back with Release.
  r->AddRef();
  return r;
}
LoggingRecorder::LoggingRecorder() : inner_(Kiv::MacroRecorder::Create()) {}
LoggingRecorder::~LoggingRecorder() { inner_->Release(); }

std::string LoggingRecorder::Text() const { return Utf16ToUtf8(inner_->Text()); }

HRESULT LoggingRecorder::Write(LPCWSTR text, DWORD flags) {
  char hex[16];
  // Eight digits with leading zeros, so flags of 5 are logged as 0x00000005. That takes ten
  // characters and a terminator, which fit the buffer.
  std::snprintf(hex, sizeof hex, "0x%08X", static_cast<unsigned>(flags));
  log.push_back("write(" + Utf16ToUtf8(text) + ", " + hex + ")");
  return inner_->Write(text, flags);
}
HRESULT LoggingRecorder::CreateCallBuilder(DWORD r, IMacroCallBuilder** out) {
  log.push_back("call");
  *out = nullptr;
  // Checked after logging, so a refused request still shows as "call" in the log, with out already
  // null.
  if (refuseBuilders) return E_OUTOFMEMORY;
  IMacroCallBuilder* inner = nullptr;
  const HRESULT made = inner_->CreateCallBuilder(r, &inner);
  return Wrap<CallBuilder>(this, made, inner, out);
}
HRESULT LoggingRecorder::CreateArrayBuilder(DWORD r, IMacroArrayBuilder** out) {
  log.push_back("array");
  *out = nullptr;
  if (refuseBuilders) return E_OUTOFMEMORY;
  IMacroArrayBuilder* inner = nullptr;
  const HRESULT made = inner_->CreateArrayBuilder(r, &inner);
  return Wrap<ArrayBuilder>(this, made, inner, out);
}
HRESULT LoggingRecorder::CreateVariableBuilder(DWORD r, IMacroVariableBuilder** out) {
  log.push_back("variable");
  *out = nullptr;
  if (refuseBuilders) return E_OUTOFMEMORY;
  IMacroVariableBuilder* inner = nullptr;
  const HRESULT made = inner_->CreateVariableBuilder(r, &inner);
  return Wrap<VariableBuilder>(this, made, inner, out);
}
HRESULT LoggingRecorder::GetCallTarget(DWORD r, IQorString** target) {
  log.push_back("target");
  return inner_->GetCallTarget(r, target);
}

}  // namespace command_test
