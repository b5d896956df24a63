// command_arguments.cpp — the checks of scriptable commands' arguments beyond their types.
#include "host/cli/command_arguments.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "foundation/qor_string.h"
#include "host/cli/command_checks.h"
#include "host/cli/picture_job.h"
#include "host/held_stderr.h"
#include "host/macro/macro_recorder.h"
#include "host/message_text.h"
#include "host/number_text.h"
#include "platform/base/utf.h"
#include "platform/com/bstr.h"

namespace Vireonix {

namespace {

// What a command's parameter accepts beyond its type, as the page, dialog or view that sets the
// same value checks it (the module's own handlers ignore what they cannot use, without a word).
struct ArgumentCheck {
  enum class Kind {
    kFinite,
    kWords,
    kLoopIndex,
    kRowIndex,
    kPointIndex,
    kPosition,
    kSetting,
    kBolusValue
  };
  const char* command;
  int parameter;  // in call order, from 0
  Kind kind;
  double low = 0, high = 0;        // kFinite: the accepted range (both 0: any finite number)
  bool nonZero = false;            // kFinite: 0 refused
  std::vector<const char*> words;  // kWords: matched whole, without regard to case
  // kSetting: the value (times ten to the `exponent`) is the setting `setting` of model `model`,
  // written by a command that applies the model (its bool setting `applied`): the model's rule
  // decides.
  long model = 0, setting = 0, applied = -1;
  int exponent = 0;
  const char* accepted = "0";  // kSetting: a value its rule accepts whatever the recording
};

// The cuvette calibration's message carries its slope and intercept in micro-units; the settings
// hold them unprefixed.
constexpr int kMicroExponent = -6;

// A number's shortest text with its decimal exponent moved by `exponent` (1e-30 and -6: 1e-36),
// in the shortest form of the number that text gives: the value as a setting's text.
std::string ShiftedNumber(double value, int exponent) {
  if (exponent == 0 || !std::isfinite(value)) return ShortestNumber(value);
  std::string text = ShortestNumber(value);
  const std::size_t e = text.find_first_of("eE");
  const long shifted = (e == std::string::npos ? 0 : std::stol(text.substr(e + 1))) + exponent;
  text = text.substr(0, e) + "e" + std::to_string(shifted);
  return ShortestNumber(std::strtod(text.c_str(), nullptr));
}

// A number argument as the user wrote it where the door knows the spelling ("-0", "+5",
// "1E21"), else as its value reads; a value that is no number (a Boolean) as a macro writes it.
std::string WrittenNumber(const VARIANT& given, const std::string& givenText, bool converts,
                          double value) {
  if (!converts) return given.vt == VT_BOOL ? givenText : ArgumentText(given);
  return givenText != ArgumentText(given) ? givenText : ShortestNumber(value);
}

// The setting's rule and its model's check asked about `text` (CheckSetting), the reason in
// `why`.
HRESULT AskSetting(ICardyxDocumentScript& script, long model, long setting,
                   const std::string& text, long applied, std::string& why) {
  const std::u16string wide = Utf8ToUtf16(text);
  BSTR reason = nullptr;
  const HRESULT hr = script.CheckSetting(model, setting, wide.c_str(), applied, &reason);
  why = reason != nullptr ? Utf16ToUtf8(std::u16string_view(reason, SysStringLen(reason)))
                          : std::string();
  SysFreeString(reason);
  return hr;
}

const std::vector<ArgumentCheck>& ArgumentChecks() {
  using K = ArgumentCheck::Kind;
  const auto of = [](const char* command, int parameter, K kind) {
    return ArgumentCheck{command, parameter, kind, 0, 0, false, {}};
  };
  const auto words = [](const char* command, std::vector<const char*> list) {
    return ArgumentCheck{command, 0, K::kWords, 0, 0, false, std::move(list)};
  };
  const auto setting = [](const char* command, int parameter, long model, long id, long applied,
                          int exponent, const char* accepted = "0") {
    return ArgumentCheck{command, parameter, K::kSetting, 0,       0,       false,
                         {},      model,     id,          applied, exponent, accepted};
  };
  static const std::vector<ArgumentCheck> checks = {
      setting("ApplyCardyxSalineCalibration", 0, 6, 18, 19, 0),
      words("SetESPVRegressionType", {"Linear", "Quadratic", "Perpendicular", "Tangent"}),
      words("SetEDPVRegressionType", {"Linear", "Exponential"}),
      words("SetShowESPointsType", {"PerBeatESPoints", "TangentFitESPoints"}),
      of("SelectACardyx", 0, K::kLoopIndex),
      setting("ApplyCardyxCuvetteCalibration", 0, 5, 15, 17, kMicroExponent, "1"),  // not 0
      setting("ApplyCardyxCuvetteCalibration", 1, 5, 16, 17, kMicroExponent),
      of("CardyxTableRowSelected", 0, K::kRowIndex),
      of("SetCardyxPressureValueFromSel", 0, K::kPointIndex),
      of("SetCardyxConductanceValueFromSel", 0, K::kPointIndex),
      of("SetCardyxVolumeValueFromSel", 0, K::kPointIndex),
      of("SetKnownCardyxVolumeValueFromSel", 0, K::kPointIndex),
      of("SetCardyxPhaseValueFromSel", 0, K::kPointIndex),
      of("SetCardyxMagnitudeValueFromSel", 0, K::kPointIndex),
      of("RemoveParallelConductanceFromList", 0, K::kPosition),
      of("EditParallelConductanceInList", 0, K::kPosition),
      of("EditParallelConductanceInList", 1, K::kBolusValue),
  };
  return checks;
}

// A parameter's short name: its description up to " - ".
std::u16string ShortName(const std::u16string& name) {
  const std::size_t dash = name.find(u" - ");
  return dash == std::u16string::npos ? name : name.substr(0, dash);
}

// A loop count in words: "1 loop", "188 loops".
std::string Loops(long loops) { return std::to_string(loops) + (loops == 1 ? " loop" : " loops"); }

// The entries of the saline calibration's list of parallel conductances (setting 6.40, whose text
// form is "[(VP,R:S,R:S,[LOOPS]),...]": an entry a parenthesis), made as the command's handler
// makes the model; -1 when it cannot be read.
long ParallelConductanceEntries(ICardyxDocumentScript& script) {
  constexpr long kSalineModel = 6, kBolusList = 40;
  script.FindModel(kSalineModel, VARIANT_TRUE);
  ICardyxSettingsText* settings = nullptr;
  if (FAILED(script.QueryInterface(IID_ICardyxSettingsText, reinterpret_cast<void**>(&settings))) ||
      settings == nullptr)
    return -1;
  BSTR text = nullptr;
  const HRESULT hr = settings->GetSettingText(kSalineModel, kBolusList, &text);
  settings->Release();
  if (FAILED(hr) || text == nullptr) return -1;
  const std::string value = Utf16ToUtf8(std::u16string_view(text, SysStringLen(text)));
  SysFreeString(text);
  if (value.size() < 2 || value.front() != '[' || value.back() != ']') return -1;
  return static_cast<long>(std::count(value.begin(), value.end(), '('));
}

// The saline calibration's list of parallel conductances as the command that edits entry
// `position` (from 1) makes it: the entry holds `value` and, typed in, no region and no excluded
// loops; the text `document --set 6.40=` takes. Empty when the list does not read or has no such
// entry.
std::string ListWithValue(ICardyxDocumentScript& script, long position, const std::string& value) {
  constexpr long kSalineModel = 6, kBolusList = 40;
  script.FindModel(kSalineModel, VARIANT_TRUE);
  ICardyxSettingsText* settings = nullptr;
  if (FAILED(script.QueryInterface(IID_ICardyxSettingsText, reinterpret_cast<void**>(&settings))) ||
      settings == nullptr)
    return {};
  BSTR text = nullptr;
  const HRESULT hr = settings->GetSettingText(kSalineModel, kBolusList, &text);
  settings->Release();
  if (FAILED(hr) || text == nullptr) return {};
  std::string list = Utf16ToUtf8(std::u16string_view(text, SysStringLen(text)));
  SysFreeString(text);
  // An entry is "(VALUE,R:S,R:S,[LOOPS])", from its '(' to its ')' after the loops' ']'.
  std::size_t open = std::string::npos;
  for (long p = 0; p < position; ++p) {
    open = list.find('(', open == std::string::npos ? 0 : open + 1);
    if (open == std::string::npos) return {};
  }
  const std::size_t close = list.find("])", open);
  if (close == std::string::npos) return {};
  return list.substr(0, open) + "(" + value +
         ",2147483647:2147483647,2147483647:2147483647,[])" + list.substr(close + 2);
}

std::string Entries(long entries) {
  return std::to_string(entries) +
         (entries == 1 ? " parallel conductance" : " parallel conductances");
}

char16_t Folded(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; }
}  // namespace

std::u16string FoldedText(std::u16string_view s) {
  std::u16string out(s);
  for (char16_t& c : out) c = Folded(c);
  return out;
}

std::u16string StringText(IQorString* string) {
  if (string == nullptr) return {};
  BSTR text = nullptr;
  if (FAILED(string->GetBSTR(&text)) || text == nullptr) return {};
  std::u16string copy(text, SysStringLen(text));
  SysFreeString(text);
  return copy;
}

namespace {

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
  std::vector<LONG> types;  // each parameter's macro type code (5: a Boolean)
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
    types.clear();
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
    types.push_back(type);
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

}  // namespace

namespace {

// The command's message made of `args`; a message made despite a failure is released.
HRESULT TryCreateMessage(IMsgIdMessageClassObject* command, std::vector<VARIANT> args) {
  DISPPARAMS params{args.empty() ? nullptr : args.data(), nullptr, static_cast<UINT>(args.size()),
                    0};
  IMessage* message = nullptr;
  HRESULT hr = E_FAIL;
  {
    // The conversion's own trace of its exception is held back: the refusal is one line.
    const Kiv::HeldStandardError held;
    hr = command->CreateMessage(0, &params, &message);
  }
  if (message != nullptr) message->Release();
  return hr;
}

// The parameter (in call order) whose conversion fails first: the first k such that the first
// k arguments as given, the others replaced by a harmless 0, still fail.
std::size_t FailingParameter(IMsgIdMessageClassObject* command, const std::vector<VARIANT>& args) {
  const std::size_t n = args.size();
  for (std::size_t k = 1; k < n; ++k) {
    std::vector<VARIANT> trial;  // shallow copies: `args` own their values
    for (std::size_t i = 0; i < n; ++i) {  // automation order: index n-1-i is parameter i
      if (n - 1 - i < k) {
        trial.push_back(args[i]);
      } else {
        VARIANT zero;
        VariantInit(&zero);
        zero.vt = VT_I4;
        zero.lVal = 0;
        trial.push_back(zero);
      }
    }
    if (FAILED(TryCreateMessage(command, trial))) return k - 1;
  }
  return n == 0 ? 0 : n - 1;
}

std::string JoinedNames(const std::vector<std::u16string>& names) {
  std::string s;
  for (std::size_t i = 0; i < names.size(); ++i) s += (i > 0 ? ", " : "") + Utf16ToUtf8(names[i]);
  return s;
}

}  // namespace

MessageRefusal CreateMessageRefusal(IMsgIdMessageClassObject* command, const std::string& name,
                                    const std::vector<VARIANT>& args, HRESULT hr) {
  constexpr HRESULT kBadParamCount = static_cast<HRESULT>(0x8002000E);
  constexpr HRESULT kTypeMismatch = static_cast<HRESULT>(0x80020005);
  constexpr HRESULT kBadVarType = static_cast<HRESULT>(0x80020008);
  constexpr HRESULT kOverflow = static_cast<HRESULT>(0x8002000A);
  constexpr HRESULT kInvalidArg = static_cast<HRESULT>(0x80070057);
  const std::string code = HexCode(hr);
  const std::vector<std::u16string> names = ParamNames(command);
  auto which = [&] {
    if (names.size() <= 1) return " (" + JoinedNames(names) + ")";
    const std::size_t k = FailingParameter(command, args);
    return k < names.size() ? " (" + Utf16ToUtf8(names[k]) + ")" : " (" + JoinedNames(names) + ")";
  };
  const std::string got = std::to_string(args.size());
  switch (hr) {
    case kBadParamCount:
      if (names.empty())
        return {name + " expects no argument or one view type name, got " + got +
                " (DISP_E_BADPARAMCOUNT " + code + ")"};
      return {name + " expects " + std::to_string(names.size()) +
              (names.size() == 1 ? " argument (" : " arguments (") + JoinedNames(names) +
              "), got " + got + " (DISP_E_BADPARAMCOUNT " + code + ")"};
    case kTypeMismatch:
      return {name + ": an argument does not convert to its parameter type" + which() +
              " (DISP_E_TYPEMISMATCH " + code + ")"};
    case kBadVarType:
      return {name + ": an argument is of a type no parameter takes" + which() +
              " (DISP_E_BADVARTYPE " + code + ")"};
    case kOverflow:
      return {name + ": an argument is out of range for its parameter type" + which() +
              " (DISP_E_OVERFLOW " + code + ")"};
    case kInvalidArg:
      if (names.empty() && args.size() == 1) {
        std::u16string text;
        VARIANT asText;
        VariantInit(&asText);
        if (SUCCEEDED(VariantChangeTypeEx(&asText, &args[0], 0x409, 0, VT_BSTR)) &&
            asText.bstrVal != nullptr)
          text.assign(asText.bstrVal, SysStringLen(asText.bstrVal));
        VariantClear(&asText);
        return {name + ": unknown view type name " + QuotedText(text) + " (E_INVALIDARG " + code +
                ")"};
      }
      return {name + ": an argument is not valid (E_INVALIDARG " + code + ")"};
    default:
      return {name + ": the command's message cannot be made (" + code + ")", false};
  }
}

std::vector<std::u16string> ParamNames(IMsgIdMessageClassObject* command) {
  ParamNameCollector collector;
  command->DescribeParams(0, static_cast<IMacroRecorder*>(&collector), 0);
  return collector.names;
}

namespace {

// The macro type code of a Boolean parameter, as a command describes its parameters.
constexpr LONG kBooleanParameter = 5;

// The refusal of a Boolean parameter's argument that is no Boolean: every door reads a Boolean
// one way, True or False (`document --set` takes true and false), and a number only where it
// is 1 or 0; any other number (NaN, 2, 0.5) or a text is refused rather than made True.
std::string RefusedBoolean(IMsgIdMessageClassObject* command, const std::string& name,
                           const std::vector<VARIANT>& args, const std::vector<std::string>& texts) {
  ParamNameCollector collector;
  command->DescribeParams(0, static_cast<IMacroRecorder*>(&collector), 0);
  for (std::size_t p = 0; p < collector.types.size() && p < args.size(); ++p) {
    if (collector.types[p] != kBooleanParameter) continue;
    const std::size_t at = args.size() - 1 - p;
    const VARIANT& given = args[at];
    if (given.vt == VT_BOOL) continue;
    if (given.vt == VT_I4 && (given.lVal == 0 || given.lVal == 1)) continue;
    if (given.vt == VT_R8 && (given.dblVal == 0 || given.dblVal == 1)) continue;
    const std::string givenText =
        at < texts.size() && !texts[at].empty() && given.vt != VT_BSTR ? texts[at]
                                                                       : ArgumentText(given);
    return name + ": " + Utf16ToUtf8(ShortName(collector.names[p])) + " " + givenText +
           " is refused: it accepts True or False (or 1 or 0)";
  }
  return {};
}

}  // namespace

std::string ArgumentText(const VARIANT& v) {
  switch (v.vt) {
    case VT_BOOL:
      return v.boolVal ? "True" : "False";
    case VT_I4:
      return std::to_string(v.lVal);
    case VT_R8:
      return ShortestNumber(v.dblVal);
    case VT_BSTR:
      return QuotedText(std::u16string_view(v.bstrVal, SysStringLen(v.bstrVal)));
    default:
      return "(an array)";
  }
}

std::string AcceptedArgumentText(const std::string& name, int parameter) {
  using Kind = ArgumentCheck::Kind;
  for (const ArgumentCheck& check : ArgumentChecks()) {
    if (name != check.command || parameter != check.parameter) continue;
    switch (check.kind) {
      case Kind::kFinite:
        return check.nonZero ? "1" : "0";
      case Kind::kWords:
        return "\"" + std::string(check.words.front()) + "\"";
      case Kind::kBolusValue:
        return "0";
      case Kind::kLoopIndex:
        return "-1";  // no loop: accepted with or without loops
      case Kind::kRowIndex:
      case Kind::kPointIndex:
        return "0";
      case Kind::kPosition:
        return "1";
      case Kind::kSetting:
        return check.accepted;
    }
  }
  return {};
}

bool AlwaysHasAnAcceptedCall(const std::string& name) {
  const auto& checks = ArgumentChecks();
  return std::none_of(checks.begin(), checks.end(), [&name](const ArgumentCheck& check) {
    return name == check.command && check.kind == ArgumentCheck::Kind::kPosition;
  });
}

std::string RefusedArgument(IMsgIdMessageClassObject* command, const std::string& name,
                            const std::vector<VARIANT>& args,
                            const std::function<long()>& loopCount, ICardyxDocumentScript* script,
                            const std::vector<std::string>& texts) {
  if (!args.empty())
    if (std::string refused = RefusedBoolean(command, name, args, texts); !refused.empty())
      return refused;
  // Most commands have no check: their parameters' names are not asked for.
  const auto& checks = ArgumentChecks();
  if (std::none_of(checks.begin(), checks.end(),
                   [&name](const ArgumentCheck& check) { return name == check.command; }))
    return {};
  using Kind = ArgumentCheck::Kind;
  const std::vector<std::u16string> names = ParamNames(command);
  for (const ArgumentCheck& check : checks) {
    if (name != check.command || check.parameter >= static_cast<int>(args.size()) ||
        check.parameter >= static_cast<int>(names.size()))
      continue;
    const std::size_t at = args.size() - 1 - static_cast<std::size_t>(check.parameter);
    const VARIANT& given = args[at];
    // The argument as the user wrote it where known (a number's own spelling), else as its value
    // reads; a string is named quoted either way.
    const std::string givenText =
        at < texts.size() && !texts[at].empty() && given.vt != VT_BSTR ? texts[at]
                                                                       : ArgumentText(given);
    const std::string head =
        name + ": " + Utf16ToUtf8(ShortName(names[static_cast<std::size_t>(check.parameter)])) +
        " " + givenText + " is refused: it accepts ";
    // The value as the parameter's type holds it; a Boolean is no number here, although
    // automation would make one of it.
    const VARTYPE type = check.kind == Kind::kWords ? VT_BSTR
                         : check.kind == Kind::kFinite || check.kind == Kind::kSetting ||
                                 check.kind == Kind::kBolusValue
                             ? VT_R8
                         : check.kind == Kind::kRowIndex                               ? VT_UI4
                                                                                       : VT_I4;
    const bool converts = given.vt != VT_BOOL || type == VT_BSTR;
    VARIANT converted;
    VariantInit(&converted);
    if (converts && FAILED(VariantChangeTypeEx(&converted, &given, 0x409, 0, type))) continue;
    double value = NAN;
    if (converts && type == VT_R8) value = converted.dblVal;
    if (converts && type == VT_I4) value = static_cast<double>(converted.lVal);
    if (converts && type == VT_UI4) value = static_cast<double>(converted.ulVal);
    std::u16string word;
    if (converts && type == VT_BSTR && converted.bstrVal != nullptr)
      word = FoldedText(std::u16string_view(converted.bstrVal, SysStringLen(converted.bstrVal)));
    VariantClear(&converted);
    switch (check.kind) {
      case Kind::kFinite: {
        std::string accepts = "a finite number";
        if (check.high > check.low)
          accepts += " from " + ShortestNumber(check.low) + " to " + ShortestNumber(check.high);
        if (check.nonZero) accepts += ", not 0";
        // The refusal names the condition the value fails, not only the list of them.
        const std::string& given = givenText;
        if (!converts) return head + accepts + " (" + given + " is no number)";
        if (!std::isfinite(value)) return head + accepts + " (" + given + " is not finite)";
        if (check.high > check.low && (value < check.low || value > check.high))
          return head + accepts + " (" + given + " is outside that range)";
        if (check.nonZero && value == 0) return head + accepts;  // its last condition
        break;
      }
      case Kind::kSetting: {
        // In the words `document --set` gives the same value of the setting.
        if (script == nullptr) break;
        script->FindModel(check.model, VARIANT_TRUE);  // made as the command's handler makes it
        // The value is asked as the setting's text that `--set` would be given: a number as the
        // user wrote it where the command's units are the setting's, so that the rule's words
        // name it so; in other units the setting's value it makes, named after the written one.
        // A Boolean is no number: its text does not read as the setting's value.
        const std::string written = WrittenNumber(given, givenText, converts, value);
        const std::string text = !converts              ? written
                                 : check.exponent == 0 ? written
                                                        : ShiftedNumber(value, check.exponent);
        std::string why;
        HRESULT hr = AskSetting(*script, check.model, check.setting, text, check.applied, why);
        // A spelling of the macro's the settings' text does not read: asked by its value.
        if (hr == CARDYX_E_SETTINGTEXT && converts && check.exponent == 0 &&
            text != ShortestNumber(value))
          hr = AskSetting(*script, check.model, check.setting, ShortestNumber(value),
                          check.applied, why);
        if (FAILED(hr) && hr != CARDYX_E_NOMODEL)
          return name + ": " +
                 SettingRefusal(check.model, check.setting, converts ? written : text, hr, why,
                                converts && check.exponent != 0 && text != ShortestNumber(value)
                                    ? text
                                    : std::string());
        break;
      }
      case Kind::kWords: {
        std::string accepts;
        bool found = false;
        for (std::size_t i = 0; i < check.words.size(); ++i) {
          accepts += (i == 0                        ? ""
                      : i + 1 == check.words.size() ? " or "
                                                    : ", ") +
                     std::string("\"") + check.words[i] + "\"";
          found = found || word == FoldedText(Utf8ToUtf16(check.words[i]));
        }
        if (!found) return head + accepts;
        break;
      }
      case Kind::kLoopIndex: {
        // The index becomes the selected loop, setting 1.58, whose rule checks it against the
        // loops: asked as `document --set 1.58=` asks the same text (a number as written, a
        // Boolean as a macro writes it) and refused in its words.
        constexpr long kSetupModel = 1, kSelectedLoop = 58;
        if (script != nullptr) {
          script->FindModel(kSetupModel, VARIANT_TRUE);
          const std::string text = given.vt == VT_BOOL ? givenText
                                   : !converts           ? ArgumentText(given)
                                   : given.vt == VT_BSTR ? ShortestNumber(value)
                                                         : givenText;
          std::string why;
          const HRESULT hr = AskSetting(*script, kSetupModel, kSelectedLoop, text, -1, why);
          if (FAILED(hr) && hr != CARDYX_E_NOMODEL)
            return name + ": " + SettingRefusal(kSetupModel, kSelectedLoop, text, hr, why);
          break;
        }
        const long loops = loopCount ? loopCount() : 0;
        if (!converts || value < -1 || value >= static_cast<double>(loops))
          return head + (loops == 0 ? std::string("only -1 (no loop): the document has no loops")
                                    : "-1 to " + std::to_string(loops - 1) + " (" + Loops(loops) +
                                          "; -1: no loop)");
        break;
      }
      case Kind::kRowIndex: {
        const long loops = loopCount ? loopCount() : 0;
        if (!converts || value >= static_cast<double>(loops))
          return head + (loops == 0 ? std::string("no row: the document has no loops")
                                    : "0 to " + std::to_string(loops - 1) + " (a row per loop; " +
                                          Loops(loops) + ")");
        break;
      }
      case Kind::kBolusValue: {
        // The value becomes the entry's value in the list of setting 6.40, whose rule judges
        // it: refused in the words `document --set 6.40=` gives the list it would make. (The
        // value is taken as unprefixed litres, as a volume channel without a prefix has it.)
        if (!converts) return head + "a finite number (" + givenText + " is no number)";
        constexpr long kSalineModel = 6, kBolusList = 40;
        const std::size_t positionAt = args.size() - 1;  // parameter 0, checked before this one
        VARIANT position;
        VariantInit(&position);
        if (script == nullptr ||
            FAILED(VariantChangeTypeEx(&position, &args[positionAt], 0x409, 0, VT_I4)))
          break;
        const std::string list = ListWithValue(*script, position.lVal, ShortestNumber(value));
        if (list.empty()) break;
        const std::u16string wide = Utf8ToUtf16(list);
        BSTR reason = nullptr;
        const HRESULT hr = script->CheckSetting(kSalineModel, kBolusList, wide.c_str(), -1, &reason);
        const std::string why = reason != nullptr
                                    ? Utf16ToUtf8(std::u16string_view(reason, SysStringLen(reason)))
                                    : std::string();
        SysFreeString(reason);
        if (FAILED(hr) && hr != CARDYX_E_NOMODEL)
          return name + ": " + SettingRefusal(kSalineModel, kBolusList, list, hr, why);
        break;
      }
      case Kind::kPointIndex:
        if (!converts || (value != 0 && value != 1))
          return head + "0 (the first point) or 1 (the second)";
        break;
      case Kind::kPosition: {
        // Checked against the list as it is, as the saline page's list takes only its rows: the
        // handler passes over a position past the list without a word.
        const long entries = script != nullptr ? ParallelConductanceEntries(*script) : -1;
        if (entries == 0) return head + "no position: the list of parallel conductances is empty";
        if (entries > 0 && (!converts || value < 1 || value > static_cast<double>(entries)))
          return head + "a position in the list, from 1 to " + std::to_string(entries) + " (" +
                 Entries(entries) + ")";
        if (!converts || value < 1) return head + "a position in the list, from 1";
        break;
      }
    }
  }
  // Every argument taken, a command that applies a calibration is asked its apply check's
  // earlier step (the values are the command's own, checked above): refused in the words
  // `document --set` gives its applied flag written true, as the commit would switch it off.
  if (script == nullptr) return {};
  for (const ArgumentCheck& check : checks) {
    if (name != check.command || check.kind != Kind::kSetting || check.applied < 0) continue;
    BSTR reason = nullptr;
    const HRESULT hr = script->CheckEarlierStep(check.model, &reason);
    const std::string why = reason != nullptr
                                ? Utf16ToUtf8(std::u16string_view(reason, SysStringLen(reason)))
                                : std::string();
    SysFreeString(reason);
    if (FAILED(hr) && hr != CARDYX_E_NOMODEL)
      return name + ": " + SettingRefusal(check.model, check.applied, "true", hr, why);
    break;
  }
  return {};
}

}  // namespace Vireonix
