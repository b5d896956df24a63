#include "host/cli/run_command.h"

#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>

#include "foundation/qor_string.h"
#include "host/cli/analyze_command.h"
#include "host/cli/cli_options.h"
#include "host/cli/command_checks.h"
#include "host/cli/command_line.h"
#include "host/document_file.h"
#include "host/held_stderr.h"
#include "host/input_file.h"
#include "host/macro/macro_recorder.h"
#include "host/macro/macro_recording.h"
#include "host/macro/macro_script.h"
#include "host/number_text.h"
#include "host/pending_file.h"
#include "host/recording_file.h"
#include "host/result_set.h"
#include "platform/base/utf.h"
#include "platform/com/bstr.h"
#include "platform/com/safearray.h"
#include "platform/win/user/modal_script.h"

namespace Vireonix {
namespace {

constexpr HRESULT kBadParamCount = static_cast<HRESULT>(0x8002000E);
constexpr HRESULT kTypeMismatch = static_cast<HRESULT>(0x80020005);
constexpr HRESULT kOverflow = static_cast<HRESULT>(0x8002000A);
constexpr HRESULT kInvalidArg = static_cast<HRESULT>(0x80070057);

std::string U8(std::u16string_view s) { return Utf16ToUtf8(s); }

std::string Hex(HRESULT hr) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "0x%08X", static_cast<unsigned>(hr));
  return buffer;
}

// A refused argument of a macro's call: a usage error of the macro (exit 2).
class ArgumentError : public JobError {
 public:
  using JobError::JobError;
};

// What a command's parameter accepts beyond its type, as the page, dialog or view that sets the
// same value checks it (the module's own handlers ignore what they cannot use, without a word).
struct ArgumentCheck {
  enum class Kind { kFinite, kWords, kLoopIndex, kPointIndex, kPosition };
  const char* command;
  int parameter;  // in call order, from 0
  Kind kind;
  double low = 0, high = 0;         // kFinite: the accepted range (both 0: any finite number)
  bool nonZero = false;             // kFinite: 0 refused
  std::vector<const char*> words;   // kWords: matched whole, without regard to case
};

// The cuvette calibration's slope and intercept are held unprefixed within +-1e5 (the cuvette
// model's check); the message carries them in micro-units, so +-1e11. The slope of a calibration
// line is never 0.
constexpr double kCuvetteMessageBound = 1e11;

const std::vector<ArgumentCheck>& ArgumentChecks() {
  using K = ArgumentCheck::Kind;
  const auto of = [](const char* command, int parameter, K kind) {
    return ArgumentCheck{command, parameter, kind, 0, 0, false, {}};
  };
  const auto finite = [](const char* command, int parameter, double bound, bool nonZero) {
    return ArgumentCheck{command, parameter, K::kFinite, -bound, bound, nonZero, {}};
  };
  const auto words = [](const char* command, std::vector<const char*> list) {
    return ArgumentCheck{command, 0, K::kWords, 0, 0, false, std::move(list)};
  };
  static const std::vector<ArgumentCheck> checks = {
      of("ApplyCardyxSalineCalibration", 0, K::kFinite),
      words("SetESPVRegressionType", {"Linear", "Quadratic", "Perpendicular", "Tangent"}),
      words("SetEDPVRegressionType", {"Linear", "Exponential"}),
      words("SetShowESPointsType", {"PerBeatESPoints", "TangentFitESPoints"}),
      of("SelectACardyx", 0, K::kLoopIndex),
      finite("ApplyCardyxCuvetteCalibration", 0, kCuvetteMessageBound, true),
      finite("ApplyCardyxCuvetteCalibration", 1, kCuvetteMessageBound, false),
      of("SetCardyxPressureValueFromSel", 0, K::kPointIndex),
      of("RemoveParallelConductanceFromList", 0, K::kPosition),
      of("EditParallelConductanceInList", 0, K::kPosition),
      of("EditParallelConductanceInList", 1, K::kFinite),
  };
  return checks;
}

char16_t Folded(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; }
std::u16string FoldedText(std::u16string_view s) {
  std::u16string out(s);
  for (char16_t& c : out) c = Folded(c);
  return out;
}

// An owned VARIANT.
struct Variant {
  VARIANT v;
  Variant() { VariantInit(&v); }
  Variant(const Variant& other) {
    VariantInit(&v);
    if (FAILED(VariantCopy(&v, &other.v))) throw std::bad_alloc();
  }
  Variant& operator=(const Variant& other) {
    if (this != &other) {
      VariantClear(&v);
      if (FAILED(VariantCopy(&v, &other.v))) throw std::bad_alloc();
    }
    return *this;
  }
  ~Variant() { VariantClear(&v); }
};

// A reference-counted host object, released at the end of the scope.
template <class T>
struct Held {
  T* p = nullptr;
  ~Held() {
    if (p != nullptr) p->Release();
  }
};

// The text of a string object (empty for none), through its automation face.
std::u16string StringText(IQorString* string) {
  if (string == nullptr) return {};
  BSTR text = nullptr;
  if (FAILED(string->GetBSTR(&text)) || text == nullptr) return {};
  std::u16string copy(text, SysStringLen(text));
  SysFreeString(text);
  return copy;
}

// The parameter names of a command, from the call statement its DescribeParams builds. The call
// target and the statement come from the host's macro recorder, whose call builder also sees
// every argument.
// It lives on its caller's stack: references count nothing.
class ParamNameCollector final : public IMacroRecorder, public IMacroCallBuilder {
 public:
  ParamNameCollector() : recorder_(Kiv::MacroRecorder::Create()) {}
  ParamNameCollector(const ParamNameCollector&) = delete;
  ParamNameCollector& operator=(const ParamNameCollector&) = delete;
  ~ParamNameCollector() {
    if (call_ != nullptr) call_->Release();
    recorder_->Release();
  }
  std::vector<std::u16string> names;
  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IMacroRecorder)
      *out = static_cast<IMacroRecorder*>(this);
    else if (iid == IID_IMacroCallBuilder)
      *out = static_cast<IMacroCallBuilder*>(this);
    else
      return *out = nullptr, E_NOINTERFACE;
    return S_OK;
  }
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT Write(LPCWSTR, DWORD) override { return S_OK; }
  HRESULT CreateCallBuilder(DWORD, IMacroCallBuilder** builder) override {
    names.clear();
    if (call_ != nullptr) call_->Release();
    call_ = nullptr;
    recorder_->CreateCallBuilder(0, &call_);
    AddRef();
    *builder = this;
    return S_OK;
  }
  HRESULT CreateArrayBuilder(DWORD, IMacroArrayBuilder** builder) override {
    *builder = nullptr;
    return E_NOTIMPL;
  }
  HRESULT CreateVariableBuilder(DWORD, IMacroVariableBuilder** builder) override {
    *builder = nullptr;
    return E_NOTIMPL;
  }
  HRESULT GetCallTarget(DWORD, IQorString** target) override {
    return recorder_->GetCallTarget(0, target);
  }
  HRESULT Begin(IQorString* target, IQorString* name) override {
    return call_ != nullptr ? call_->Begin(target, name) : S_OK;
  }
  HRESULT AddArgument(IQorString* name, IQorString* value, LONG type) override {
    names.push_back(StringText(name));
    return call_ != nullptr ? call_->AddArgument(name, value, type) : S_OK;
  }
  HRESULT GetStatementText(IQorString** text) override {
    if (call_ != nullptr) return call_->GetStatementText(text);
    *text = nullptr;
    return E_FAIL;
  }

 private:
  Kiv::MacroRecorder* recorder_;       // one reference
  IMacroCallBuilder* call_ = nullptr;  // one reference, the statement being built
};

std::vector<std::u16string> ParamNames(IMsgIdMessageClassObject* command) {
  ParamNameCollector collector;
  command->DescribeParams(0, static_cast<IMacroRecorder*>(&collector), 0);
  return collector.names;
}

std::string JoinNames(const std::vector<std::u16string>& names) {
  std::string s;
  for (size_t i = 0; i < names.size(); ++i) s += (i > 0 ? ", " : "") + U8(names[i]);
  return s;
}

std::string ReadMacroFile(const std::filesystem::path& path) {
  try {
    return ReadTextInput(path, Kiv::kMaxMacroBytes, "16 MiB");
  } catch (const InputFileError& e) {
    throw JobError(path.string() + ": " + e.what());
  }
}

// Loads the module into the host unless its commands are registered already.
void LoadModule(Kiv::Host& host, const std::filesystem::path& modulePath) {
  if (!host.RegisteredCommands().empty()) return;
  const HRESULT hr = host.LoadAndRegisterModule(Utf8ToUtf16(modulePath.string()));
  if (FAILED(hr)) throw JobError(Cli::ModuleLoadFailure(modulePath, hr));
  if (host.RegisteredCommands().empty())
    throw JobError("the module " + modulePath.string() + " registers no commands");
}

// One run of a macro's statements.
class MacroRun {
 public:
  MacroRun(const RunOptions& options, Kiv::Host& host, IMessageHandler* document,
           const MessageWatch& watch, std::ostream& err)
      : options_(options), host_(host), document_(document), watch_(watch), err_(err) {
    host_.FrameworkClassObject()->QueryInterface(IID_IMessageHub,
                                                 reinterpret_cast<void**>(&hub_.p));
    if (hub_.p == nullptr) throw JobError("the host offers no message hub");
  }

  int delivered = 0;

  void Run(const Kiv::MacroStatement& s) {
    line_ = s.line;
    if (s.kind == Kiv::MacroStatement::Kind::kAssignment) {
      variables_.insert_or_assign(FoldedText(s.name), ToVariant(s.values.front()));
      return;
    }
    if (FoldedText(s.target) != FoldedText(Kiv::kMacroCallTarget))
      Fail("unknown call target \"" + U8(s.target) + "\" (calls are addressed to " +
           U8(Kiv::kMacroCallTarget) + ")");
    IMsgIdMessageClassObject* command = Kiv::FindCommandByName(host_, s.name);
    if (command == nullptr) Fail("unknown command \"" + U8(s.name) + "\"");
    name_ = U8(Kiv::CommandName(command));

    // Automation order: the last argument first.
    std::vector<Variant> args;
    args.reserve(s.values.size());
    for (auto it = s.values.rbegin(); it != s.values.rend(); ++it) args.push_back(ToVariant(*it));
    IMessage* message = nullptr;
    const HRESULT hr = Create(command, args, &message);
    if (FAILED(hr) || message == nullptr) ReportCreateFailure(command, s, args, hr);
    try {
      CheckArguments(command, args);
      // A command that would do nothing on the document as it is set up is refused with why.
      if (const std::string why = cannotAct_ ? cannotAct_(name_) : std::string(); !why.empty())
        Fail(name_ + " cannot act: " + why);
    } catch (...) {
      message->Release();
      throw;
    }
    Deliver(message);
    // A calibration the command applied that its apply check switched off again is said so; the
    // run goes on, as the document does.
    if (const std::string off = switchedOff_ ? switchedOff_(name_) : std::string(); !off.empty())
      err_ << "vireonix run: " << options_.macro.string() << ":" << line_ << ": " << name_ << ": "
           << off << "\n";
  }

 private:
  [[noreturn]] void Fail(const std::string& what) const {
    throw JobError(options_.macro.string() + ":" + std::to_string(line_) + ": " + what);
  }

  [[noreturn]] void Refuse(const std::string& what) const {
    throw ArgumentError(options_.macro.string() + ":" + std::to_string(line_) + ": " + what);
  }

  // The arguments (automation order: the last first), which converted to their parameters'
  // types, against what those parameters accept. A Boolean is no number here, although
  // automation would make one of it.
  void CheckArguments(IMsgIdMessageClassObject* command, const std::vector<Variant>& args) {
    // Most commands have no check: their parameters' names are not asked for.
    const auto& checks = ArgumentChecks();
    if (std::none_of(checks.begin(), checks.end(),
                     [this](const ArgumentCheck& check) { return name_ == check.command; }))
      return;
    const std::vector<std::u16string> names = ParamNames(command);
    for (const ArgumentCheck& check : checks) {
      if (name_ != check.command || check.parameter >= static_cast<int>(args.size()) ||
          check.parameter >= static_cast<int>(names.size()))
        continue;
      const VARIANT& given = args[args.size() - 1 - static_cast<std::size_t>(check.parameter)].v;
      const std::string head =
          name_ + ": " + U8(ShortName(names[static_cast<std::size_t>(check.parameter)])) + " " +
          ArgumentText(given) + " is refused: it accepts ";
      Variant converted;
      const VARTYPE type = check.kind == ArgumentCheck::Kind::kWords    ? VT_BSTR
                           : check.kind == ArgumentCheck::Kind::kFinite ? VT_R8
                                                                        : VT_I4;
      const bool converts = given.vt != VT_BOOL || type == VT_BSTR;
      if (converts && FAILED(VariantChangeTypeEx(&converted.v, &given, 0x409, 0, type))) continue;
      const double value = !converts       ? NAN
                           : type == VT_R8 ? converted.v.dblVal
                           : type == VT_I4 ? converted.v.lVal
                                           : 0;
      switch (check.kind) {
        case ArgumentCheck::Kind::kFinite: {
          std::string accepts = "a finite number";
          if (check.high > check.low)
            accepts += " from " + ShortestNumber(check.low) + " to " + ShortestNumber(check.high);
          if (check.nonZero) accepts += ", not 0";
          if (!std::isfinite(value) ||
              (check.high > check.low && (value < check.low || value > check.high)) ||
              (check.nonZero && value == 0))
            Refuse(head + accepts);
          break;
        }
        case ArgumentCheck::Kind::kWords: {
          const std::u16string word = FoldedText(
              std::u16string_view(converted.v.bstrVal, SysStringLen(converted.v.bstrVal)));
          std::string accepts;
          bool found = false;
          for (std::size_t i = 0; i < check.words.size(); ++i) {
            accepts += (i == 0 ? "" : i + 1 == check.words.size() ? " or " : ", ") +
                       std::string("\"") + check.words[i] + "\"";
            found = found || word == FoldedText(Utf8ToUtf16(check.words[i]));
          }
          if (!found) Refuse(head + accepts);
          break;
        }
        case ArgumentCheck::Kind::kLoopIndex: {
          const long loops = loopCount_ ? loopCount_() : 0;
          if (!converts || value < -1 || value >= loops)
            Refuse(head + (loops == 0 ? std::string("only -1 (no loop): the document has no loops")
                                      : "-1 to " + std::to_string(loops - 1) + " (" +
                                            std::to_string(loops) +
                                            (loops == 1 ? " loop" : " loops") + "; -1: no loop)"));
          break;
        }
        case ArgumentCheck::Kind::kPointIndex:
          if (!converts || (value != 0 && value != 1))
            Refuse(head + "0 (the first point) or 1 (the second)");
          break;
        case ArgumentCheck::Kind::kPosition:
          if (!converts || value < 1) Refuse(head + "a position in the list, from 1");
          break;
      }
    }
  }

  // An argument as the macro writes it: a number, True or False, a string literal.
  static std::string ArgumentText(const VARIANT& v) {
    switch (v.vt) {
      case VT_BOOL:
        return v.boolVal ? "True" : "False";
      case VT_I4:
        return std::to_string(v.lVal);
      case VT_R8:
        return ShortestNumber(v.dblVal);
      case VT_BSTR:
        return U8(Kiv::MacroStringLiteral(std::u16string_view(v.bstrVal, SysStringLen(v.bstrVal))));
      default:
        return "(an array)";
    }
  }

  // A parameter's short name: its description up to " - ".
  static std::u16string ShortName(const std::u16string& name) {
    const std::size_t dash = name.find(u" - ");
    return dash == std::u16string::npos ? name : name.substr(0, dash);
  }

 public:
  // The number of loops the document holds now (for loop indexes), asked only when needed.
  std::function<long()> loopCount_;
  // Why a command (its name) cannot act, and what a calibration it applied became
  // (command_checks.h); empty texts when all is well.
  std::function<std::string(const std::string&)> cannotAct_, switchedOff_;

 private:
  Variant ToVariant(const Kiv::MacroValue& value) const {
    Variant out;
    switch (value.kind) {
      case Kiv::MacroValue::Kind::kInteger:
        out.v.vt = VT_I4;
        out.v.lVal = value.integer;
        break;
      case Kiv::MacroValue::Kind::kDouble:
        out.v.vt = VT_R8;
        out.v.dblVal = value.number;
        break;
      case Kiv::MacroValue::Kind::kBoolean:
        out.v.vt = VT_BOOL;
        out.v.boolVal = value.boolean ? VARIANT_TRUE : VARIANT_FALSE;
        break;
      case Kiv::MacroValue::Kind::kString:
        out.v.vt = VT_BSTR;
        out.v.bstrVal = SysAllocStringLen(value.text.data(), static_cast<UINT>(value.text.size()));
        if (out.v.bstrVal == nullptr) throw std::bad_alloc();
        break;
      case Kiv::MacroValue::Kind::kVariable: {
        const auto found = variables_.find(FoldedText(value.text));
        if (found == variables_.end()) Fail("unknown variable \"" + U8(value.text) + "\"");
        return found->second;
      }
      case Kiv::MacroValue::Kind::kArray: {
        SAFEARRAY* array =
            SafeArrayCreateVector(VT_VARIANT, 0, static_cast<ULONG>(value.elements.size()));
        if (array == nullptr) throw std::bad_alloc();
        out.v.vt = VT_ARRAY | VT_VARIANT;
        out.v.parray = array;
        for (size_t i = 0; i < value.elements.size(); ++i) {
          const Variant element = ToVariant(value.elements[i]);
          if ((element.v.vt & VT_ARRAY) != 0) Fail("an array holds no arrays");
          const LONG index = static_cast<LONG>(i);
          if (FAILED(SafeArrayPutElement(array, &index, &element.v))) throw std::bad_alloc();
        }
        break;
      }
    }
    return out;
  }

  static HRESULT Create(IMsgIdMessageClassObject* command, std::vector<Variant>& args,
                        IMessage** message) {
    std::vector<VARIANT> raw;
    raw.reserve(args.size());
    for (Variant& a : args) raw.push_back(a.v);  // shallow: the owners outlive the call
    DISPPARAMS params{raw.empty() ? nullptr : raw.data(), nullptr, static_cast<UINT>(raw.size()),
                      0};
    *message = nullptr;
    // A refused argument is reported by the run itself, in one line: the conversion's own trace
    // of its exception (the module's XQor log on standard error) is held back.
    HRESULT hr = E_FAIL;
    {
      const Kiv::HeldStandardError held;
      hr = command->CreateMessage(0, &params, message);
    }
    if (FAILED(hr) && *message != nullptr) {
      (*message)->Release();
      *message = nullptr;
    }
    return hr;
  }

  // The parameter (in call order) whose conversion fails first: the first k such that the first
  // k arguments as given, the others replaced by a harmless 0, still fail.
  static size_t FailingParameter(IMsgIdMessageClassObject* command,
                                 const std::vector<Variant>& args) {
    const size_t n = args.size();
    for (size_t k = 1; k < n; ++k) {
      std::vector<Variant> trial;
      for (size_t i = 0; i < n; ++i) {  // DISPPARAMS order: index n-1-i is parameter i
        const size_t parameter = n - 1 - i;
        if (parameter < k) {
          trial.push_back(args[i]);
        } else {
          Variant zero;
          zero.v.vt = VT_I4;
          zero.v.lVal = 0;
          trial.push_back(zero);
        }
      }
      IMessage* message = nullptr;
      const HRESULT hr = Create(command, trial, &message);
      if (message != nullptr) message->Release();
      if (FAILED(hr)) return k - 1;
    }
    return n - 1;
  }

  [[noreturn]] void ReportCreateFailure(IMsgIdMessageClassObject* command,
                                        const Kiv::MacroStatement& s,
                                        const std::vector<Variant>& args, HRESULT hr) {
    const std::vector<std::u16string> names = ParamNames(command);
    auto which = [&] {
      if (names.size() <= 1) return " (" + JoinNames(names) + ")";
      const size_t k = FailingParameter(command, args);
      return k < names.size() ? " (" + U8(names[k]) + ")" : " (" + JoinNames(names) + ")";
    };
    const std::string got = std::to_string(s.values.size());
    switch (hr) {
      case kBadParamCount:
        if (names.empty())
          Refuse(name_ + " expects no argument or one view type name, got " + got +
               " (DISP_E_BADPARAMCOUNT " + Hex(hr) + ")");
        Refuse(name_ + " expects " + std::to_string(names.size()) +
             (names.size() == 1 ? " argument (" : " arguments (") + JoinNames(names) + "), got " +
             got + " (DISP_E_BADPARAMCOUNT " + Hex(hr) + ")");
      case kTypeMismatch:
        Refuse(name_ + ": an argument does not convert to its parameter type" + which() +
             " (DISP_E_TYPEMISMATCH " + Hex(hr) + ")");
      case kOverflow:
        Refuse(name_ + ": an argument is out of range for its parameter type" + which() +
             " (DISP_E_OVERFLOW " + Hex(hr) + ")");
      case kInvalidArg:
        if (names.empty() && args.size() == 1) {
          std::u16string text;
          Variant asText;
          if (SUCCEEDED(VariantChangeTypeEx(&asText.v, &args[0].v, 0x409, 0, VT_BSTR)) &&
              asText.v.bstrVal != nullptr)
            text.assign(asText.v.bstrVal, SysStringLen(asText.v.bstrVal));
          Refuse(name_ + ": unknown view type name \"" + U8(text) + "\" (E_INVALIDARG " + Hex(hr) +
               ")");
        }
        Refuse(name_ + ": an argument is not valid (E_INVALIDARG " + Hex(hr) + ")");
      default:
        Fail(name_ + ": the command's message cannot be made (" + Hex(hr) + ")");
    }
  }

  // Delivers and releases the message; a dialog ends the run, message boxes are echoed.
  void Deliver(IMessage* message) {
    bool dialog = false;
    sw::test::ResetScripts();
    sw::test::OnModal([&dialog](HWND window) {
      dialog = true;
      EndDialog(window, IDCANCEL);
    });
    sw::test::AnswerMessageBox(IDOK);
    const size_t boxesBefore = host_.MessageBoxes().size();
    const size_t dialogsBefore = host_.ModalAnswers().size();
    try {
      if (watch_) watch_(message);
      hub_.p->DeliverMessage(message, document_);
    } catch (...) {
      message->Release();
      sw::test::ResetScripts();
      throw;
    }
    message->Release();
    ++delivered;
    if (host_.ModalAnswers().size() != dialogsBefore) dialog = true;
    const auto platformBoxes = sw::test::MessageBoxLog();
    sw::test::ResetScripts();
    std::string refusal;
    for (size_t i = boxesBefore; i < host_.MessageBoxes().size(); ++i) {
      const auto& box = host_.MessageBoxes()[i];
      // A box with the error icon is the command's refusal: it ends the run.
      if ((box.style & kIconMask) == kIconError && refusal.empty())
        refusal = U8(box.caption) + ": " + U8(OneLine(box.text));
      else
        EchoBox(box.caption, box.text);
    }
    for (const auto& box : platformBoxes) EchoBox(box.caption, box.text);
    if (dialog) Fail(name_ + " opens a dialog, which vireonix run cannot show");
    if (!refusal.empty()) Fail(name_ + " is refused: " + refusal);
  }

  static constexpr DWORD kIconMask = 0xF0, kIconError = 0x10;  // MB_ICONMASK, MB_ICONERROR

  // The text's line breaks become spaces.
  static std::u16string OneLine(const std::u16string& text) {
    std::u16string line;
    for (size_t i = 0; i < text.size(); ++i) {
      if (text[i] == u'\r' || text[i] == u'\n') {
        if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
        line += u' ';
      } else {
        line += text[i];
      }
    }
    return line;
  }

  // One line on stderr.
  void EchoBox(const std::u16string& caption, const std::u16string& text) {
    err_ << "vireonix run: " << options_.macro.string() << ":" << line_ << ": " << name_
         << " shows a message box, answered OK: " << U8(caption) << ": " << U8(OneLine(text))
         << "\n";
  }

  const RunOptions& options_;
  Kiv::Host& host_;
  IMessageHandler* document_;
  const MessageWatch& watch_;
  std::ostream& err_;
  Held<IMessageHub> hub_;
  std::map<std::u16string, Variant> variables_;
  int line_ = 0;
  std::string name_;
};

double ParseSeconds(const std::string& text, const std::string& whole) {
  double value = 0;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), value);
  if (r.ec != std::errc() || r.ptr != text.data() + text.size() || !std::isfinite(value) ||
      value < 0)
    throw UsageError("--select takes R:T-R:T (record 1-based, time in seconds), not \"" + whole +
                     "\"");
  return value;
}

RecordTime ParseRecordTime(const std::string& text, const std::string& whole) {
  const size_t colon = text.find(':');
  if (colon == std::string::npos)
    throw UsageError("--select takes R:T-R:T (record 1-based, time in seconds), not \"" + whole +
                     "\"");
  RecordTime t;
  const std::string record = text.substr(0, colon);
  const auto r = std::from_chars(record.data(), record.data() + record.size(), t.record);
  if (r.ec != std::errc() || r.ptr != record.data() + record.size() || t.record < 1)
    throw UsageError("--select takes R:T-R:T (record 1-based, time in seconds), not \"" + whole +
                     "\"");
  t.seconds = ParseSeconds(text.substr(colon + 1), whole);
  return t;
}

void Write(std::ostream& out, const std::u16string& text) { out << U8(text); }

std::vector<IMsgIdMessageClassObject*> CommandsByName(Kiv::Host& host) {
  std::vector<IMsgIdMessageClassObject*> commands = host.RegisteredCommands();
  std::stable_sort(commands.begin(), commands.end(), [](auto* a, auto* b) {
    return FoldedText(Kiv::CommandName(a)) < FoldedText(Kiv::CommandName(b));
  });
  return commands;
}

template <class F>
int Guard(const char* job, std::ostream& err, F&& body) {
  try {
    return body();
  } catch (const UsageError& e) {
    err << "vireonix " << job << ": " << e.what() << " (see vireonix " << job << " --help)\n";
    return 2;
  } catch (const ArgumentError& e) {
    err << "vireonix " << job << ": " << e.what() << "\n";
    return 2;
  } catch (const JobError& e) {
    err << "vireonix " << job << ": " << e.what() << "\n";
  } catch (const Kiv::MacroSyntaxError& e) {
    err << "vireonix " << job << ": " << e.what() << "\n";
  } catch (const std::bad_alloc&) {
    err << "vireonix " << job << ": out of memory\n";
  } catch (const std::exception& e) {
    err << "vireonix " << job << ": " << e.what() << "\n";
  }
  return 1;
}

}  // namespace

void DeclareRunOptions(CLI::App& app, RunOptions& options) {
  app.footer(Cli::kOutputFilesNote);
  Cli::AddPathOption(
      app, "MACRO", options.macro, "the name is empty",
      "The macro to run: statements such as Doc.AnalyzeCardyxNow() (\"vireonix commands\" "
      "lists the commands, \"vireonix help NAME\" explains one)")
      ->required()
      ->type_name("FILE");
  Cli::AddRecordingOption(app, options.analysis);
  Cli::AddOutOption(app, options.analysis,
                    "Folder for loops.tsv and relations.txt when the document holds an analysis "
                    "at the end (default out/<recording name>)");
  const auto file = [&app](const char* name, std::optional<std::filesystem::path>& target,
                           const char* what) {
    Cli::AddPathOption(app, name, target, "needs a file name", what)->type_name("FILE");
  };
  file("--record", options.recordFile,
       "Record every command the macro delivers as macro text into FILE");
  file("--settings", options.settingsFile,
       "Load the document's settings from a document file instead of the default set-up (the "
       "channel options given still apply)");
  file("--save-settings", options.saveSettingsFile,
       "Write the document file of the recording with the document's settings at the end");
  app.add_option_function<std::string>(
         "--select",
         [&options](const std::string& value) {
           try {
             const size_t dash = value.find('-');
             if (dash == std::string::npos)
               throw UsageError("--select takes R:T-R:T (record 1-based, time in seconds), not \"" +
                                value + "\"");
             options.selection = {ParseRecordTime(value.substr(0, dash), value),
                                  ParseRecordTime(value.substr(dash + 1), value)};
           } catch (const UsageError& e) {
             throw CLI::ValidationError(e.what());
           }
         },
         "Analyse the selection from record R (from 1) at T seconds to record R at T seconds "
         "instead of the whole recording")
      ->type_name("R:T-R:T");
  Cli::AddChannelOptions(app, options.analysis);
}

RunOptions ParseRunOptions(const std::vector<std::string>& args) {
  return Cli::ParseCommandOptions("run", args, &DeclareRunOptions);
}

std::string RunUsage() { return CommandHelp("run"); }

void AddRunCommand(CLI::App& parent, Invocation& call) {
  Cli::AddCommand<RunOptions>(
      parent, call, "run", "Run a macro of the module's scriptable commands over a recording",
      &DeclareRunOptions, [](RunOptions& options, const std::filesystem::path& module) {
        return RunMacro(options, module, std::cout, std::cerr);
      });
}

namespace {

// Where the outputs of a run go; checked before anything is written.
void PrepareFolder(const std::filesystem::path& file) {
  std::error_code ec;
  if (std::filesystem::is_directory(file, ec))
    throw JobError("cannot write " + file.string() + ": it is a folder");
  const std::filesystem::path parent = file.parent_path();
  if (parent.empty()) return;
  std::filesystem::create_directories(parent, ec);
  if (ec) throw JobError("cannot create the folder " + parent.string() + ": " + ec.message());
}

void Run(const RunOptions& options, const std::filesystem::path& modulePath, std::ostream& out,
         std::ostream& err, const MessageWatch& watch) {
  // The outputs: all made under temporary names, then renamed into place together; two of them
  // naming one file are refused before anything runs.
  const std::filesystem::path dir =
      options.analysis.outDir ? *options.analysis.outDir
                              : std::filesystem::path("out") / options.analysis.recording.stem();
  {
    std::vector<NamedOutput> outputs = ResultFileOutputs(dir, options.analysis.outDir.has_value());
    if (options.recordFile)
      outputs.push_back({"--record " + options.recordFile->string(), *options.recordFile});
    if (options.saveSettingsFile)
      outputs.push_back(
          {"--save-settings " + options.saveSettingsFile->string(), *options.saveSettingsFile});
    CheckDistinctOutputs(outputs);
  }
  std::vector<Kiv::MacroStatement> statements;
  try {
    statements = Kiv::ParseMacro(ReadMacroFile(options.macro));
  } catch (const Kiv::MacroSyntaxError& e) {
    throw JobError(options.macro.string() + ":" + std::to_string(e.Line()) + ":" +
                   std::to_string(e.Column()) + ": syntax error: " + e.what());
  }
  // The module's document on the recording, set up as analyze sets it up, without the analysis.
  DocumentSetUp setUp;
  setUp.settingsFile = options.settingsFile;
  setUp.selection = options.selection;
  setUp.analyze = false;
  AnalysisJob job(options.analysis, modulePath, err, false, setUp);
  Kiv::Host& host = Kiv::Host::Instance();
  // The module's own dialogs are answered by the host (IDCANCEL) and never shown; Deliver
  // reports them as dialogs.
  const Kiv::Host::WithoutScreenScope screenless(host);
  Held<IMessageHandler> document;
  job.Document().QueryInterface(IID_IMessageHandler, reinterpret_cast<void**>(&document.p));
  if (document.p == nullptr) throw JobError("the module's document takes no messages");

  std::optional<Kiv::MacroRecording> recorded;
  if (options.recordFile) recorded.emplace(host);
  MacroRun run(options, host, document.p, watch, err);
  run.loopCount_ = [&job]() -> long {
    if (!job.AnalysisExists()) return 0;
    ComPtr<ICardyxLoopTableText> table;
    LONG loops = 0;
    if (FAILED(job.Results().ReadLoopTable(table.ReleaseAndGetAddressOf(), &loops))) return 0;
    return loops;
  };
  ComPtr<ICardyxSettingsText> settings;
  ComPtr<ICardyxDocumentScript> script;
  job.Document().QueryInterface(IID_ICardyxSettingsText, settings.ReleaseAndGetVoidAddress());
  job.Document().QueryInterface(IID_ICardyxDocumentScript, script.ReleaseAndGetVoidAddress());
  if (!settings || !script) throw JobError("the module's document takes no settings");
  run.cannotAct_ = [&job, &settings](const std::string& command) {
    return WhyCommandCannotAct(command, job.DataDocument(), *settings.Get(), &job.Document());
  };
  run.switchedOff_ = [&script](const std::string& command) {
    return CalibrationSwitchedOff(command, *script.Get());
  };
  for (const Kiv::MacroStatement& s : statements) run.Run(s);
  const std::string recordedText = recorded ? U8(recorded->Text()) : std::string();
  recorded.reset();

  if (options.recordFile) PrepareFolder(*options.recordFile);
  if (options.saveSettingsFile) PrepareFolder(*options.saveSettingsFile);
  std::string settingsBytes;
  if (options.saveSettingsFile) {
    try {
      settingsBytes = FormatDocumentFile(
          ModuleDocumentSections(job.DataDocument(), &job.Document(), "Cardyx Document"));
    } catch (const DocumentFileError& e) {
      throw JobError("--save-settings " + options.saveSettingsFile->string() + ": " + e.what());
    }
  }
  // The folder of the results, or of the first other file when there are none.
  const bool analysed = job.AnalysisExists();
  std::optional<ResultSet> set;
  if (analysed)
    set.emplace(dir);
  else if (options.recordFile)
    set.emplace(options.recordFile->parent_path());
  else if (options.saveSettingsFile)
    set.emplace(options.saveSettingsFile->parent_path());
  std::optional<ResultFiles> results;
  if (analysed) results = WriteResultFiles(job.Results(), *set);
  if (options.recordFile) set->Add(*options.recordFile, recordedText);
  if (options.saveSettingsFile) set->Add(*options.saveSettingsFile, settingsBytes);
  if (set) set->Commit();

  out << "Macro: " << options.macro.string() << " (" << statements.size() << " statements, "
      << run.delivered << " commands delivered)\n";
  out << "Recording: " << options.analysis.recording.string() << " (" << job.RecordCount()
      << (job.RecordCount() == 1 ? " record, " : " records, ") << job.SampleCount()
      << " samples)\n";
  if (results) {
    out << "Loops found: " << results->loops << "\n";
    if (results->loops == 0) err << "vireonix run: no loops found: " << job.NoLoopsReason() << "\n";
    out << "Wrote " << results->loopsFile.string() << "\n";
    out << "Wrote " << results->relationsFile.string() << "\n";
  } else {
    out << "No analysis at the end: no loops.tsv or relations.txt written\n";
  }
  if (options.recordFile) out << "Wrote " << options.recordFile->string() << "\n";
  if (options.saveSettingsFile) out << "Wrote " << options.saveSettingsFile->string() << "\n";
}

}  // namespace

int RunMacro(const RunOptions& options, const std::filesystem::path& modulePath, std::ostream& out,
             std::ostream& err, const MessageWatch& watch) {
  return Guard("run", err, [&] {
    Run(options, modulePath, out, err, watch);
    return 0;
  });
}

bool WriteCommandHelp(Kiv::Host& host, const std::string& command, std::ostream& out) {
  std::vector<IMsgIdMessageClassObject*> commands;
  if (command.empty()) {
    commands = CommandsByName(host);
  } else if (IMsgIdMessageClassObject* found = Kiv::FindCommandByName(host, Utf8ToUtf16(command))) {
    commands.push_back(found);
  } else {
    return false;
  }
  for (size_t i = 0; i < commands.size(); ++i) {
    Kiv::HelpWriter* writer = Kiv::HelpWriter::Create();
    commands[i]->WriteHelp(0, writer, 0);
    if (i > 0) out << "\n";
    for (const std::u16string& line : writer->Lines()) {
      Write(out, line);
      out << "\n";
    }
    writer->Release();
  }
  return true;
}

void WriteCommandList(Kiv::Host& host, std::ostream& out) {
  for (IMsgIdMessageClassObject* command : CommandsByName(host)) {
    IQorString* description = nullptr;
    command->GetDescription(0, &description);
    const std::u16string text = StringText(description);
    if (description != nullptr) description->Release();
    Kiv::MacroRecorder* recorder = Kiv::MacroRecorder::Create();
    command->DescribeParams(0, recorder, 0);
    std::u16string statement = recorder->Text();
    recorder->Release();
    while (!statement.empty() && statement.back() == u'\n') statement.pop_back();
    Write(out, Kiv::CommandName(command));
    out << "\t";
    Write(out, text);
    out << "\t";
    Write(out, statement);
    out << "\n";
  }
}

int HelpMain(const std::vector<std::string>& args, const std::filesystem::path& modulePath) {
  return Guard("help", std::cerr, [&] {
    if (args.size() > 1) throw UsageError("more than one command: " + args[1]);
    LoadModule(Kiv::Host::Instance(), modulePath);
    const std::string command = args.empty() ? std::string() : args[0];
    if (!WriteCommandHelp(Kiv::Host::Instance(), command, std::cout))
      throw JobError("unknown command \"" + command + "\"");
    return 0;
  });
}

int CommandsMain(const std::vector<std::string>& args, const std::filesystem::path& modulePath) {
  return Guard("commands", std::cerr, [&] {
    if (!args.empty()) throw UsageError("unexpected argument " + args[0]);
    LoadModule(Kiv::Host::Instance(), modulePath);
    WriteCommandList(Kiv::Host::Instance(), std::cout);
    return 0;
  });
}

}  // namespace Vireonix
