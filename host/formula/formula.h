// formula.h — the stand-in host's formula engine: parses a calculation text and wires the
// enumerators that compute it for one record.
//
// Grammar (names and keywords ignore case; white space is free):
//   expr    := term (('+' | '-') term)*
//   term    := unary (('*' | '/') unary)*
//   unary   := '-' unary | primary
//   primary := number | 't' | 'pi' | 'ch'N | 'rch'N | 'vch'N | '(' expr ')'
//            | 'ch' '(' N ',' '"base"' ')' | name '(' [expr (',' expr)*] ')'
// Values: numbers; t (seconds from the record start); pi; chN, the record's samples of channel N
// (1-based), calibrated by the channel's conversion when the context gives one
// (EvalContext::channelConversion); ch(N, "base"), the recorded samples in base units (times the
// recorded unit's prefix factor); rchN, the recorded samples as stored; vchN, the module's
// internal calculated channel N (1-based), supplied by the caller.
// Built-in functions: sin(x); random([seed]) (pseudo-random in [0, 1), the same for the same seed
// and tick; no seed is seed 0); shift(x, seconds) (x delayed by the time rounded to ticks; a
// negative time advances; NaN where the source tick lies outside the finished record);
// threshold(x, level) (events where x rises to or through level); CMPeakDet(x, h, minimum period in
// seconds[, highest rate in beats per minute]) (the cyclic peak detector, exactly one event per
// cycle, see PeakDetector); derivative(x, window, order) (the derivative filter with settings
// "window\torder\t2", see derivative_filter.h). An event function used as an operand of
// arithmetic (or of sin, shift, threshold, CMPeakDet) holds the value of its last event, 0 before
// the first.
// Every other name is a calculation class of the registry, by name or alias: its first
// `source count` arguments are its sources (nested calls and channels, wired as enumerators), the
// remaining arguments must be constant and become its settings text: the name as written, the
// integer 0, then each argument in the classic locale with round-trip precision, separated by
// blanks (the framing the module's event calculations read).
//
// Parse failures throw FormulaError with the offset in the text. Open returns an enumerator with
// one reference (IEnumFloatEx for sampled values, IEnumEventEx for events) or a failure HRESULT.
#pragma once
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/datadoc/data_document.h"
#include "host/formula/calc_class_registry.h"

namespace HostFormula {

class FormulaError : public std::runtime_error {
 public:
  FormulaError(const std::string& message, std::size_t offset)
      : std::runtime_error(message + " at offset " + std::to_string(offset)), offset_(offset) {}
  std::size_t Offset() const { return offset_; }

 private:
  std::size_t offset_;
};

// How a formula names a channel: chN, rchN (its raw values) or vchN.
enum class ChannelRefKind { kChannel, kRaw, kVirtual };

// What a formula is computed over.
struct EvalContext {
  // Null computes a formula that names no channel without a record: every tick asked has a
  // value, at `sampleInterval`.
  const HostDoc::DataDocument* document = nullptr;
  int record = 0;
  DWORD flags = 0;  // bit 31 while the host samples online
  // Seconds per tick; 0 takes the document's.
  double sampleInterval = 0.0;
  // The creation context handed to every calculation class the formula creates (CreateEnum):
  // the record component (IHostRecordData) of the host data document the formula is computed
  // for, through which a calculation finds that document and its child data; null without one.
  IUnknown* creationContext = nullptr;
  // The enumerator (one reference) of internal calculated channel vchN (1-based) for a record, or
  // null when there is none.
  std::function<IUnknown*(int channel, int record)> virtualChannel;
  // The units conversion of recorded channel `channel` (0-based) in the context's record: chN
  // reads gain x stored + offset (calibrated, in base units); false (or unset) leaves chN the
  // stored numbers.
  std::function<bool(int channel, double& gain, double& offset)> channelConversion;
  // When set, every channel reference (N 1-based) is opened through it instead of the document:
  // one reference to a reader of its own, or null when the reference is not bound.
  std::function<IUnknown*(ChannelRefKind kind, int channel)> boundSource;
  // When set, every calculation call whose result is events is opened through it (the call
  // itself and the calls among its sources): `text` is the call as written in the formula, from
  // its name to its closing parenthesis; `open` opens it as the engine would (one reference, or it
  // throws). The hook answers an enumerator of the same events (one reference).
  std::function<IUnknown*(std::u16string_view text, const std::function<IUnknown*()>& open)>
      eventCalls;
};

class Formula {
 public:
  enum class Kind { kSampled, kEvents };
  struct Node;

  // Resolves calculation names with `registry` (which must outlive the formula).
  static std::unique_ptr<Formula> Parse(std::u16string_view text, ICalcClassRegistry& registry);
  ~Formula();

  Kind ResultKind() const;
  // Whether the text names a channel (chN, rchN or vchN).
  bool NamesChannels() const;
  // The enumerator of the whole formula for the context's record, positioned at tick 0.
  HRESULT Open(const EvalContext& context, IUnknown** result) const;
  // The text of the formula's outermost node when it is a calculation call giving events (as the
  // eventCalls hook receives it), else empty.
  std::u16string_view RootEventCallText() const;
  // The settings text written for each calculation-class call, in the order they appear.
  std::vector<std::u16string> SettingsTexts() const;
  // Each call of a built-in function (sin, CMPeakDet, …) as written, with the values of its
  // constant arguments after the first (NaN for one that is not constant), in the order the calls
  // appear: what a caller checks against the domain its use of them has.
  struct BuiltinCall {
    std::u16string name;
    std::vector<double> constants;
  };
  std::vector<BuiltinCall> BuiltinCalls() const;
  // The channel numbers (1-based) the formula names as chN or rchN (first), and as vchN
  // (second), each once, in the order they appear.
  std::pair<std::vector<int>, std::vector<int>> NamedChannels() const;

 private:
  explicit Formula(std::unique_ptr<Node> root);
  std::unique_ptr<Node> root_;
};

}  // namespace HostFormula
