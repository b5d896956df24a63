// formula.cpp — parser and enumerator wiring of the formula engine.
#include "host/formula/formula.h"

#include <boost/container/small_vector.hpp>
#include <algorithm>
#include <cmath>
#include <limits>
#include <locale>
#include <numbers>
#include <sstream>

#include "foundation/qor_string.h"
#include "host/formula/derivative_filter.h"
#include "host/message_text.h"
#include "host/formula/host_enums.h"
#include "platform/base/utf.h"

namespace HostFormula {

// Turns formula text into a tree of nodes and the tree into live enumerators. Formula::Parse runs
// a recursive descent parser that resolves names and checks argument counts, constants and source
// kinds while it builds the tree, so errors in the text surface as a FormulaError with a position.
// Formula::Open then walks the finished tree through OpenNode, which creates one enumerator per
// operand and wires children into parents, leaving the tree unchanged. Failures while opening
// travel as OpenError and leave Open as an HRESULT. The remaining queries walk the same tree
// without opening anything.
struct Formula::Node {
  enum class Type { kNumber, kTime, kChannel, kVChannel, kUnary, kBinary, kBuiltin, kCalc };
  Type type = Type::kNumber;
  double value = 0.0;
  // Counted from 1 as written in the formula; the document is asked with channel - 1.
  int channel = 0;
  bool raw = false;   // rchN
  bool base = false;  // ch(N, "base"): the recorded values in base units
  char op = 0;
  std::u16string name;
  std::vector<std::unique_ptr<Node>> args;
  // Kept as a plain pointer with no AddRef or Release here, so the class object must outlive the
  // formula.
  ICalcEnumClass2* cls = nullptr;
  // The first sourceCount arguments are opened as sources; those after it are constants that went
  // into the settings at parse time.
  LONG sourceCount = 0;
  DWORD outputKind = kCalcKindSampled;
  std::u16string settings;
  // The same text as the calculations take it, made once (every record's open passes it).
  Qor::String settingsText;
  std::u16string text;  // a calculation call as written, name to closing parenthesis

  // Negation and the four operators count as sampled even over event operands, because OpenSampled
  // holds the events as sampled values before combining them.
  Kind ResultKind() const {
    if (type == Type::kCalc) {
      return (outputKind & kCalcKindEvents) ? Kind::kEvents : Kind::kSampled;
    }
    if (type == Type::kBuiltin &&
        (NamesEqual(name, u"threshold") || NamesEqual(name, u"CMPeakDet"))) {
      return Kind::kEvents;
    }
    if (type == Type::kVChannel) return Kind::kEvents;  // the module's channels carry events
    return Kind::kSampled;
  }
  // Only numbers, pi and arithmetic on them are constant. A function call never is, so shift(ch1,
  // 2*pi) is accepted and shift(ch1, sin(1)) refused.
  bool IsConstant() const {
    switch (type) {
      case Type::kNumber:
        return true;
      case Type::kUnary:
        return args[0]->IsConstant();
      case Type::kBinary:
        return args[0]->IsConstant() && args[1]->IsConstant();
      default:
        return false;
    }
  }
  // Meaningful only where IsConstant holds; other nodes give NaN, which then spreads through the
  // arithmetic. The parser checks constancy before it takes a value into settings.
  double ConstantValue() const {
    switch (type) {
      case Type::kNumber:
        return value;
      case Type::kUnary:
        return -args[0]->ConstantValue();
      case Type::kBinary: {
        const double a = args[0]->ConstantValue(), b = args[1]->ConstantValue();
        return op == '+' ? a + b : op == '-' ? a - b : op == '*' ? a * b : a / b;
      }
      default:
        return std::numeric_limits<double>::quiet_NaN();
    }
  }
};

namespace {

using Node = Formula::Node;

// Plain ASCII letters and the underscore, whatever the locale, so any other letter in a formula is
// an unexpected character.
bool IsAlpha(char16_t c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_';
}
bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// The classic locale keeps the decimal separator a point, and 17 significant digits let a double
// be read back exactly: 0.5 becomes "0.5" and 0.1 becomes "0.10000000000000001".
std::u16string FormatNumber(double v) {
  std::ostringstream os;
  os.imbue(std::locale::classic());
  os.precision(17);
  os << v;
  std::u16string out;
  for (char c : os.str()) out.push_back(static_cast<char16_t>(c));
  return out;
}

// One method per level of precedence: Expr handles + and -, Term * and /, Unary the minus sign,
// Primary operands. Each leaves i_ just behind what it consumed. The parser holds only a view of
// the text, which must stay alive until ParseAll returns.
class Parser {
 public:
  Parser(std::u16string_view text, ICalcClassRegistry& registry) : s_(text), registry_(registry) {}

  std::unique_ptr<Node> ParseAll() {
    auto n = Expr();
    Skip();
    // Expr stops at the first character it cannot use, so without this test "ch1 )" would pass as
    // ch1.
    if (i_ != s_.size()) Fail("unexpected character");
    return n;
  }

 private:
  // Reports the current i_ as the error position. Callers that have already read past the
  // offending name set i_ back to its start first.
  [[noreturn]] void Fail(const std::string& what) const { throw FormulaError(what, i_); }
  void Skip() {
    while (i_ < s_.size() &&
           (s_[i_] == u' ' || s_[i_] == u'\t' || s_[i_] == u'\r' || s_[i_] == u'\n'))
      ++i_;
  }
  // Skips white space even when the character does not match, so a failed Eat may still move i_,
  // but never past anything significant.
  bool Eat(char16_t c) {
    Skip();
    if (i_ < s_.size() && s_[i_] == c) {
      ++i_;
      return true;
    }
    return false;
  }

  std::unique_ptr<Node> Binary(char op, std::unique_ptr<Node> a, std::unique_ptr<Node> b) {
    auto n = std::make_unique<Node>();
    n->type = Node::Type::kBinary;
    n->op = op;
    n->args.push_back(std::move(a));
    n->args.push_back(std::move(b));
    return n;
  }

  // The loop puts the tree so far on the left, which makes the operators left associative: 8 - 3 -
  // 2 becomes (8 - 3) - 2 = 3.
  std::unique_ptr<Node> Expr() {
    auto n = Term();
    for (;;) {
      if (Eat(u'+'))
        n = Binary('+', std::move(n), Term());
      else if (Eat(u'-'))
        n = Binary('-', std::move(n), Term());
      else
        return n;
    }
  }
  std::unique_ptr<Node> Term() {
    auto n = Unary();
    for (;;) {
      if (Eat(u'*'))
        n = Binary('*', std::move(n), Unary());
      else if (Eat(u'/'))
        n = Binary('/', std::move(n), Unary());
      else
        return n;
    }
  }
  // Binds tighter than * and /, so -2 * 3 is (-2) * 3. The recursion accepts repeated signs and a
  // sign after an operator, as in 2 * -3.
  std::unique_ptr<Node> Unary() {
    if (Eat(u'-')) {
      auto n = std::make_unique<Node>();
      n->type = Node::Type::kUnary;
      n->op = '-';
      n->args.push_back(Unary());
      return n;
    }
    return Primary();
  }

  std::unique_ptr<Node> Primary() {
    Skip();
    if (i_ >= s_.size()) Fail("expression expected");
    if (Eat(u'(')) {
      auto n = Expr();
      if (!Eat(u')')) Fail("')' expected");
      return n;
    }
    const char16_t c = s_[i_];
    if (IsDigit(c) || c == u'.') return Number();
    if (!IsAlpha(c)) Fail("unexpected character");
    const std::size_t start = i_;
    while (i_ < s_.size() && (IsAlpha(s_[i_]) || IsDigit(s_[i_]))) ++i_;
    const std::u16string name(s_.substr(start, i_ - start));
    Skip();
    // White space may stand between a name and its parenthesis. Without a parenthesis the name
    // must be the time, pi or a channel.
    const bool call = i_ < s_.size() && s_[i_] == u'(';
    if (!call) return Word(name, start);
    ++i_;
    // Taken before the general argument list because the quoted word in ch(2, "base") is not an
    // expression and Expr would refuse it.
    if (NamesEqual(name, u"ch")) return BaseChannel(start);
    auto n = std::make_unique<Node>();
    n->name = name;
    // An empty list is allowed here, as in random(); Resolve decides whether the function accepts
    // it.
    if (!Eat(u')')) {
      do {
        n->args.push_back(Expr());
      } while (Eat(u','));
      if (!Eat(u')')) Fail("')' expected");
    }
    Resolve(*n, start);
    // The slice runs from the name to the closing parenthesis with inner spacing kept, so two
    // calls that differ only in spacing have different texts.
    if (n->type == Node::Type::kCalc) n->text = s_.substr(start, i_ - start);
    return n;
  }

  // ch(N, "base") after its opening parenthesis: channel N (1-based) in base units.
  std::unique_ptr<Node> BaseChannel(std::size_t at) {
    Skip();
    std::size_t digits = i_;
    int channel = 0;
    while (i_ < s_.size() && IsDigit(s_[i_]) && channel <= 100000)
      channel = channel * 10 + (s_[i_++] - u'0');
    // The loop above stops once the number passes 100000. The largest value it can reach is 100000
    // * 10 + 9 = 1000009, so a long digit string cannot overflow the int before it is refused
    // here.
    if (i_ == digits || channel < 1 || channel > 100000) {
      i_ = at;
      Fail("ch( takes a channel number");
    }
    if (!Eat(u',')) Fail("',' expected");
    Skip();
    static constexpr std::u16string_view kBase = u"\"base\"";
    // Compared character for character, so the word must be in lower case with its quotes directly
    // around it.
    if (s_.substr(i_, kBase.size()) != kBase) Fail("\"base\" expected");
    i_ += kBase.size();
    if (!Eat(u')')) Fail("')' expected");
    auto n = std::make_unique<Node>();
    n->type = Node::Type::kChannel;
    n->channel = channel;
    n->base = true;
    return n;
  }

  // Signs are not read here, since Unary handles a leading minus.
  std::unique_ptr<Node> Number() {
    const std::size_t start = i_;
    while (i_ < s_.size() && (IsDigit(s_[i_]) || s_[i_] == u'.')) ++i_;
    if (i_ < s_.size() && (s_[i_] == u'e' || s_[i_] == u'E')) {
      std::size_t j = i_ + 1;
      if (j < s_.size() && (s_[j] == u'+' || s_[j] == u'-')) ++j;
      // The exponent is taken only when a digit follows, as in 2e3 or 1.5e-3. Otherwise i_ stays
      // on the e and the caller meets it as a stray character.
      if (j < s_.size() && IsDigit(s_[j])) {
        i_ = j;
        while (i_ < s_.size() && IsDigit(s_[i_])) ++i_;
      }
    }
    std::istringstream in(Utf16ToUtf8(s_.substr(start, i_ - start)));
    in.imbue(std::locale::classic());
    auto n = std::make_unique<Node>();
    // Extraction fails for a lone point, which the scan above lets through, and for a value
    // outside the range of double.
    if (!(in >> n->value)) {
      i_ = start;
      Fail("malformed number");
    }
    return n;
  }

  std::unique_ptr<Node> Word(const std::u16string& name, std::size_t at) {
    auto n = std::make_unique<Node>();
    if (NamesEqual(name, u"t")) {
      n->type = Node::Type::kTime;
      return n;
    }
    if (NamesEqual(name, u"pi")) {
      // The type keeps its default kNumber, so pi counts as a constant.
      n->value = std::numbers::pi;
      return n;
    }
    // The number after the prefix, or -1 when there is none, when a character is not a digit or
    // when it exceeds 100000. ch0 gives 0, which the >= 1 tests below refuse, so ch0 and ch2x both
    // end as unknown names.
    auto channelNumber = [&](std::size_t prefix) {
      if (name.size() <= prefix) return -1;
      int v = 0;
      for (std::size_t k = prefix; k < name.size(); ++k) {
        if (!IsDigit(name[k])) return -1;
        v = v * 10 + (name[k] - u'0');
        if (v > 100000) return -1;
      }
      return v;
    };
    if (name.size() > 3 && NamesEqual(name.substr(0, 3), u"vch") && channelNumber(3) >= 1) {
      n->type = Node::Type::kVChannel;
      n->channel = channelNumber(3);
      return n;
    }
    if (name.size() > 2 && NamesEqual(name.substr(0, 2), u"ch") && channelNumber(2) >= 1) {
      n->type = Node::Type::kChannel;
      n->channel = channelNumber(2);
      return n;
    }
    if (name.size() > 3 && NamesEqual(name.substr(0, 3), u"rch") && channelNumber(3) >= 1) {
      n->type = Node::Type::kChannel;
      n->channel = channelNumber(3);
      n->raw = true;
      return n;
    }
    i_ = at;
    // The name is the formula's own text: named as outside text is, cut to a bounded length.
    Fail("unknown name '" + Vireonix::EscapedText(Utf16ToUtf8(name)) + "'");
  }

  // Decides what a call means, builtins first, so a registered class with the name of a builtin is
  // never reached. For a class it also fixes the source count, the output kind and the settings
  // text, which OpenCall later uses unchanged.
  void Resolve(Node& n, std::size_t at) {
    struct Builtin {
      const char16_t* name;
      std::size_t minArgs, maxArgs;
    };
    static constexpr Builtin kBuiltins[] = {{u"sin", 1, 1},       {u"random", 0, 1},
                                            {u"shift", 2, 2},     {u"threshold", 2, 2},
                                            {u"CMPeakDet", 3, 4}, {u"derivative", 3, 3}};
    for (const Builtin& b : kBuiltins) {
      if (NamesEqual(n.name, b.name)) {
        n.type = Node::Type::kBuiltin;
        if (n.args.size() < b.minArgs || n.args.size() > b.maxArgs) {
          i_ = at;
          Fail(Utf16ToUtf8(b.name) + " takes " + std::to_string(b.minArgs) +
               (b.maxArgs != b.minArgs ? " to " + std::to_string(b.maxArgs) : std::string()) +
               " arguments");
        }
        // Argument 0 is the source and may be any expression. The parameters after it must be
        // constant because OpenNode reads them once, when it creates the enumerator.
        for (std::size_t k = 1; k < n.args.size(); ++k) {
          if (!n.args[k]->IsConstant()) {
            i_ = at;
            Fail("argument " + std::to_string(k + 1) + " of " + Utf16ToUtf8(b.name) +
                 " must be constant");
          }
        }
        // The only argument of random is its seed, not a source, and the loop above starts at 1
        // and does not look at it.
        if (NamesEqual(n.name, u"random") && !n.args.empty() && !n.args[0]->IsConstant()) {
          i_ = at;
          Fail("the seed of random must be constant");
        }
        return;
      }
    }
    ICalcEnumClass2* cls = registry_.FindCalcClass(n.name);
    if (!cls) {
      i_ = at;
      Fail("unknown function '" + Vireonix::EscapedText(Utf16ToUtf8(n.name)) + "'");
    }
    n.type = Node::Type::kCalc;
    n.cls = cls;
    ICalcNumericParamsFuncClass* params = nullptr;
    if (FAILED(cls->QueryInterface(IID_ICalcNumericParamsFuncClass,
                                   reinterpret_cast<void**>(&params))) ||
        !params) {
      i_ = at;
      Fail("'" + Utf16ToUtf8(n.name) + "' has no parameter description");
    }
    LONG paramCount = 0;
    DWORD flags = 0;
    params->GetInfo(nullptr, nullptr, &paramCount, &n.sourceCount, &flags, &n.outputKind);
    // Arguments beyond the sources are parameters, so only too few is an error here.
    if (static_cast<LONG>(n.args.size()) < n.sourceCount) {
      // Fail throws, so the parameter interface is released before it.
      params->Release();
      i_ = at;
      Fail("'" + Utf16ToUtf8(n.name) + "' needs " + std::to_string(n.sourceCount) + " sources");
    }
    // Each source must be of the kind its position accepts.
    for (LONG k = 0; k < n.sourceCount; ++k) {
      const DWORD kind = n.args[static_cast<std::size_t>(k)]->ResultKind() == Formula::Kind::kEvents
                             ? kCalcKindEvents
                             : kCalcKindSampled;
      // Only S_OK accepts the kind; S_FALSE is a success code but counts as a refusal.
      if (params->CheckSourceKind(k, kind) != S_OK) {
        params->Release();
        i_ = at;
        Fail("source " + std::to_string(k + 1) + " of '" + Utf16ToUtf8(n.name) +
             "' has the wrong kind");
      }
    }
    params->Release();
    // The name, a 0 and then the parameters, separated by spaces. A class f with one source called
    // as f(ch1, 2, 0.5) gets "f 0 2 0.5"; the source itself does not appear.
    n.settings = n.name + u" 0";
    for (std::size_t k = static_cast<std::size_t>(n.sourceCount); k < n.args.size(); ++k) {
      if (!n.args[k]->IsConstant()) {
        i_ = at;
        Fail("argument " + std::to_string(k + 1) + " of '" + Utf16ToUtf8(n.name) +
             "' must be constant");
      }
      n.settings += u' ';
      n.settings += FormatNumber(n.args[k]->ConstantValue());
    }
    n.settingsText = Qor::String(n.settings.c_str());
  }

  std::u16string_view s_;
  std::size_t i_ = 0;
  ICalcClassRegistry& registry_;
};

// The enumerator of a node, one reference; throws CalcOpenError on failure.
struct OpenError {
  HRESULT hr;
};

// Returns one reference that the caller owns. Depending on the node, the object offers sampled
// values or events, so callers that need samples go through OpenSampled.
IUnknown* OpenNode(const Node& n, const EvalContext& ctx);
// A calculation call: its sources, the class's enumerator, its settings and position.
IUnknown* OpenCall(const Node& n, const EvalContext& ctx);

// Seconds per tick of the context.
double Interval(const EvalContext& ctx) {
  // An interval given in the context takes precedence over the document's. Open makes sure that
  // one is given when there is no document.
  return ctx.sampleInterval > 0.0 ? ctx.sampleInterval : ctx.document->SampleInterval();
}

// A time in seconds as ticks at the interval dt: the quotient rounded in 64 bits and clamped to
// ±0x7FFFFFFF, one tick beyond the longest record, so that a time longer than any record stays
// longer than it (never cut to 32 bits, where 2148 s at 1 MHz would turn negative). NaN gives 0.
LONG TicksOfSeconds(double seconds, double dt) {
  const double ticks = seconds / dt;
  if (std::isnan(ticks)) return 0;
  constexpr double kMost = 0x7FFFFFFF;
  // Clamping comes before rounding because llround is undefined for values it cannot represent. At
  // 0.001 s per tick 0.25 s gives 250; 3000 s at 1 MHz would be 3000000000 ticks and becomes
  // 2147483647.
  return static_cast<LONG>(std::llround(std::clamp(ticks, -kMost, kMost)));
}

// A sampled expression; without a document it computes every tick asked (free running).
SampledExpr* MakeExpr(SampledExpr::Op op, const EvalContext& ctx,
                      std::vector<IEnumFloatEx*> children, double constant = 0.0,
                      std::uint64_t seed = 0, LONG shift = 0) {
  // The references in children pass to the expression; the callers here do not release them
  // afterwards.
  auto* e =
      new SampledExpr(op, ctx.document, ctx.record, std::move(children), constant, seed, shift);
  if (ctx.sampleInterval > 0.0) e->SetSampleInterval(ctx.sampleInterval);
  return e;
}

// The sampled values of a node; events are held (EventHold) from one event to the next.
IEnumFloatEx* OpenSampled(const Node& n, const EvalContext& ctx) {
  IUnknown* u = OpenNode(n, ctx);
  IEnumFloatEx* f = nullptr;
  // Sampled values are asked for first, so an object that offers both interfaces is read directly
  // rather than through EventHold.
  u->QueryInterface(IID_IEnumFloatEx, reinterpret_cast<void**>(&f));
  if (!f) {
    IEnumEventEx* events = nullptr;
    u->QueryInterface(IID_IEnumEventEx, reinterpret_cast<void**>(&events));
    if (events) f = new EventHold(events, ctx.document, ctx.record);
  }
  // The interface obtained above carries its own reference, so the one from OpenNode is dropped
  // whether or not a usable interface was found.
  u->Release();
  if (!f) throw OpenError{E_NOINTERFACE};
  return f;
}

IUnknown* OpenNode(const Node& n, const EvalContext& ctx) {
  using Op = SampledExpr::Op;
  const HostDoc::DataDocument* doc = ctx.document;
  switch (n.type) {
    case Node::Type::kNumber:
      return MakeExpr(Op::kConstant, ctx, {}, n.value);
    case Node::Type::kTime:
      return MakeExpr(Op::kTime, ctx, {});
    case Node::Type::kChannel:
      // A bound source replaces the document entirely: when the callback is set, neither the
      // channel count nor the calibration below is consulted.
      if (ctx.boundSource) {
        IUnknown* bound =
            ctx.boundSource(n.raw ? ChannelRefKind::kRaw : ChannelRefKind::kChannel, n.channel);
        if (!bound) throw OpenError{E_INVALIDARG};
        return bound;
      }
      if (!doc || n.channel > doc->ChannelCount()) throw OpenError{E_INVALIDARG};
      if (n.base) {
        // The stored numbers times the factor of the recorded unit's prefix.
        const double g =
            HostDoc::PrefixCodeFactor(HostDoc::SplitRecordedUnit(doc->Channel(n.channel - 1).unit)
                                          .prefixCode);
        IUnknown* reader = doc->CreateReader(ctx.record, n.channel - 1);
        IEnumFloatEx* values = nullptr;
        const HRESULT hr =
            reader->QueryInterface(IID_IEnumFloatEx, reinterpret_cast<void**>(&values));
        // The queried interface holds its own reference, so the reader's first one goes at once,
        // on failure too.
        reader->Release();
        if (FAILED(hr) || values == nullptr) throw OpenError{E_NOINTERFACE};
        // One product in double, rounded once: the same samples recorded in V and in mV read
        // as the same floats.
        return MakeExpr(Op::kScale, ctx, {values}, g);
      }
      // rchN skips this branch and reads the recorded values. A conversion of gain 1 and offset 0
      // also falls through to the plain reader, which saves two expression layers that would
      // change nothing.
      if (double gain = 1.0, offset = 0.0;
          !n.raw && ctx.channelConversion && ctx.channelConversion(n.channel - 1, gain, offset) &&
          (gain != 1.0 || offset != 0.0)) {
        // chN reads the channel calibrated, in the base unit of the unit it shows.
        IUnknown* reader = doc->CreateReader(ctx.record, n.channel - 1);
        IEnumFloatEx* values = nullptr;
        const HRESULT hr =
            reader->QueryInterface(IID_IEnumFloatEx, reinterpret_cast<void**>(&values));
        reader->Release();
        if (FAILED(hr) || values == nullptr) throw OpenError{E_NOINTERFACE};
        IEnumFloatEx* scaled = MakeExpr(Op::kScale, ctx, {values}, gain);
        // Gain first, then offset: with gain 0.5 and offset 1 a stored 4 reads as 4 * 0.5 + 1 = 3.
        return MakeExpr(Op::kAdd, ctx, {scaled, MakeExpr(Op::kConstant, ctx, {}, offset)});
      }
      return doc->CreateReader(ctx.record, n.channel - 1);
    case Node::Type::kVChannel: {
      // The bound source wins over the virtual channel callback; with neither set, or a null
      // result, the channel cannot be opened.
      IUnknown* v = ctx.boundSource      ? ctx.boundSource(ChannelRefKind::kVirtual, n.channel)
                    : ctx.virtualChannel ? ctx.virtualChannel(n.channel, ctx.record)
                                         : nullptr;
      if (!v) throw OpenError{E_INVALIDARG};
      return v;
    }
    case Node::Type::kUnary:
      return MakeExpr(Op::kNegate, ctx, {OpenSampled(*n.args[0], ctx)});
    case Node::Type::kBinary: {
      IEnumFloatEx* a = OpenSampled(*n.args[0], ctx);
      IEnumFloatEx* b = nullptr;
      // The left operand is already open and not yet owned by an expression, so a failure on the
      // right must release it before passing the error on.
      try {
        b = OpenSampled(*n.args[1], ctx);
      } catch (...) {
        a->Release();
        throw;
      }
      const Op op = n.op == '+'   ? Op::kAdd
                    : n.op == '-' ? Op::kSubtract
                    : n.op == '*' ? Op::kMultiply
                                  : Op::kDivide;
      return MakeExpr(op, ctx, {a, b});
    }
    case Node::Type::kBuiltin: {
      const double dt = Interval(ctx);
      // Handled before the source is opened, because the first argument of random is a seed. It is
      // rounded to a whole number, so 2.6 seeds as 3.
      if (NamesEqual(n.name, u"random")) {
        const double seed = n.args.empty() ? 0.0 : n.args[0]->ConstantValue();
        return MakeExpr(Op::kRandom, ctx, {}, 0.0, static_cast<std::uint64_t>(std::llround(seed)));
      }
      // One reference is held from here on. sin, shift, threshold and the peak detector hand it to
      // the object they create; derivative releases it itself.
      IEnumFloatEx* src = OpenSampled(*n.args[0], ctx);
      if (NamesEqual(n.name, u"sin")) return MakeExpr(Op::kSin, ctx, {src});
      if (NamesEqual(n.name, u"shift")) {
        // Seconds, rounded to ticks; a negative time reads later ticks.
        return MakeExpr(Op::kShift, ctx, {src}, 0.0, 0,
                        TicksOfSeconds(n.args[1]->ConstantValue(), dt));
      }
      if (NamesEqual(n.name, u"derivative")) {
        auto* filter = new DerivativeFilter(DerivativeFilterClass());
        // derivative(ch1, 5, 1) gives "5", "1" and "2" separated by tabs: a window of 5 samples,
        // the first derivative, degree 2.
        const std::u16string settings = FormatNumber(n.args[1]->ConstantValue()) + u"\t" +
                                        FormatNumber(n.args[2]->ConstantValue()) + u"\t2";
        const Qor::String text(settings.c_str());
        filter->SetSettingsText(&text, nullptr);
        IUnknown* sources[] = {src};
        // Settings go in before the sources. The source is freshly opened here, and the filter's
        // outputs begin at the position it has now.
        const HRESULT hr = filter->SetSources(ctx.record, 1, sources, nullptr, dt, 0);
        src->Release();
        if (FAILED(hr)) {
          static_cast<ICalcEnum*>(filter)->Release();
          throw OpenError{hr};
        }
        // The filter was created with one reference, which passes to the caller.
        return static_cast<IEnumFloatEx*>(filter);
      }
      if (NamesEqual(n.name, u"threshold")) {
        return static_cast<IEnumEventEx*>(new DetectorEvents(
            src, std::make_unique<ThresholdDetector>(n.args[1]->ConstantValue())));
      }
      // The minimum period, or the period of the highest rate when that is longer.
      double minPeriod = n.args[2]->ConstantValue();
      // The optional fourth argument is a rate per minute: with a period of 0.3 s, a rate of 120
      // gives 60 / 120 = 0.5 s and wins, while 240 gives 0.25 s and changes nothing. Zero or a
      // negative rate sets no limit and is never divided by.
      if (n.args.size() > 3 && n.args[3]->ConstantValue() > 0.0)
        minPeriod = std::max(minPeriod, 60.0 / n.args[3]->ConstantValue());
      // A period longer than the record lets one peak through: no loop.
      const LONG minTicks = TicksOfSeconds(minPeriod, dt);
      return static_cast<IEnumEventEx*>(new DetectorEvents(
          src, std::make_unique<PeakDetector>(n.args[1]->ConstantValue(), minTicks)));
    }
    case Node::Type::kCalc:
      if ((n.outputKind & kCalcKindEvents) && ctx.eventCalls) {
        // The callback gets the call as written and a function that opens it, so it can choose
        // whether to open at all. That function refers to n and ctx rather than copying them, so
        // it must not be kept beyond this call. Sampled calculations bypass the callback.
        IUnknown* events = ctx.eventCalls(n.text, [&n, &ctx] { return OpenCall(n, ctx); });
        if (!events) throw OpenError{E_FAIL};
        return events;
      }
      return OpenCall(n, ctx);
  }
  throw OpenError{E_FAIL};
}

// Opens the sources, creates the calculation and sets it up in a fixed order: settings, sources,
// position. Every failure path releases what was acquired up to then and throws OpenError.
IUnknown* OpenCall(const Node& n, const EvalContext& ctx) {
  // Held in place for the usual few sources (a calculation is opened for every record).
  boost::container::small_vector<IUnknown*, 8> sources;
  auto releaseSources = [&] {
    for (IUnknown* s : sources) s->Release();
  };
  try {
    for (LONG k = 0; k < n.sourceCount; ++k)
      sources.push_back(OpenNode(*n.args[static_cast<std::size_t>(k)], ctx));
  } catch (...) {
    // Only the sources opened so far are in the list, so a failure at the third releases the first
    // two.
    releaseSources();
    throw;
  }
  ICalcEnum* calc = nullptr;
  HRESULT hr = n.cls->CreateEnum(ctx.creationContext, &calc);
  if (FAILED(hr) || !calc) {
    releaseSources();
    // A success code with no object would look like success to the caller, so it is turned into
    // E_FAIL.
    throw OpenError{FAILED(hr) ? hr : E_FAIL};
  }
  DWORD flags = 0;
  hr = calc->SetSettingsText(&n.settingsText, &flags);
  if (SUCCEEDED(hr)) {
    hr = calc->SetSources(ctx.record, static_cast<LONG>(sources.size()), sources.data(),
                          nullptr, Interval(ctx), ctx.flags);
  }
  releaseSources();  // the calculation holds its own references
  if (SUCCEEDED(hr)) hr = calc->SetPosition(0);
  if (FAILED(hr)) {
    calc->Release();
    throw OpenError{hr};
  }
  IUnknown* face = nullptr;
  // Follows the kind the class declared at parse time, the same bit ResultKind tests, so the
  // object matches what the parser promised to an enclosing call.
  const IID& iid = (n.outputKind & kCalcKindEvents) ? IID_IEnumEventEx : IID_IEnumFloatEx;
  hr = calc->QueryInterface(iid, reinterpret_cast<void**>(&face));
  // From here the reference in face alone keeps the calculation alive; if the query failed, this
  // frees it.
  calc->Release();
  if (FAILED(hr) || !face) throw OpenError{FAILED(hr) ? hr : E_NOINTERFACE};
  return face;
}

// An outer call comes before the calls in its arguments, and repeated calls are listed each time.
void CollectSettings(const Node& n, std::vector<std::u16string>& out) {
  if (n.type == Node::Type::kCalc) out.push_back(n.settings);
  for (const auto& a : n.args) CollectSettings(*a, out);
}

}  // namespace

Formula::Formula(std::unique_ptr<Node> root) : root_(std::move(root)) {}
Formula::~Formula() = default;

// Either returns a complete formula or throws; it never returns null. The nodes copy names and
// call texts, so the text may go once this returns.
std::unique_ptr<Formula> Formula::Parse(std::u16string_view text, ICalcClassRegistry& registry) {
  Parser p(text, registry);
  return std::unique_ptr<Formula>(new Formula(p.ParseAll()));
}

Formula::Kind Formula::ResultKind() const { return root_->ResultKind(); }

// Walks the tree with its own stack and stops at the first channel found, recorded or virtual.
bool Formula::NamesChannels() const {
  std::vector<const Node*> open{root_.get()};
  while (!open.empty()) {
    const Node* n = open.back();
    open.pop_back();
    if (n->type == Node::Type::kChannel || n->type == Node::Type::kVChannel) return true;
    for (const auto& a : n->args) open.push_back(a.get());
  }
  return false;
}

HRESULT Formula::Open(const EvalContext& context, IUnknown** result) const {
  if (!result) return E_POINTER;
  *result = nullptr;
  // With a document the record must exist in it. Without one there is no other place to take the
  // tick length from, so the context must give a positive interval.
  if (context.document ? context.record < 0 || context.record >= context.document->RecordCount()
                       : context.sampleInterval <= 0.0) {
    return E_INVALIDARG;
  }
  try {
    *result = OpenNode(*root_, context);
    return S_OK;
  } catch (const OpenError& e) {
    // The result was cleared above and is assigned only when OpenNode returns, so it stays null
    // after a failure.
    return e.hr;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

// Empty unless the outermost node is itself an event calculation; a negated call does not count.
// The view points into the tree and is valid only as long as the formula.
std::u16string_view Formula::RootEventCallText() const {
  if (root_->type != Node::Type::kCalc || !(root_->outputKind & kCalcKindEvents)) return {};
  return root_->text;
}

std::vector<std::u16string> Formula::SettingsTexts() const {
  std::vector<std::u16string> out;
  CollectSettings(*root_, out);
  return out;
}

namespace {

void CollectBuiltinCalls(const Node& n, std::vector<Formula::BuiltinCall>& out) {
  if (n.type == Node::Type::kBuiltin) {
    Formula::BuiltinCall call{n.name, {}};
    // The first argument is left out, so shift(ch1, 0.5) is listed with the single constant 0.5.
    for (std::size_t k = 1; k < n.args.size(); ++k)
      call.constants.push_back(n.args[k]->IsConstant()
                                   ? n.args[k]->ConstantValue()
                                   : std::numeric_limits<double>::quiet_NaN());
    out.push_back(std::move(call));
  }
  for (const auto& a : n.args) CollectBuiltinCalls(*a, out);
}

// Lists each channel once, in order of first appearance. chN, rchN and ch(N, "base") share the
// recorded list, so ch3 + rch3 + vch3 gives 3 in each list.
void CollectChannels(const Node& n, std::vector<int>& recorded, std::vector<int>& calculated) {
  std::vector<int>* list = n.type == Node::Type::kChannel    ? &recorded
                           : n.type == Node::Type::kVChannel ? &calculated
                                                             : nullptr;
  if (list != nullptr && std::find(list->begin(), list->end(), n.channel) == list->end())
    list->push_back(n.channel);
  for (const auto& a : n.args) CollectChannels(*a, recorded, calculated);
}

}  // namespace

std::vector<Formula::BuiltinCall> Formula::BuiltinCalls() const {
  std::vector<BuiltinCall> out;
  CollectBuiltinCalls(*root_, out);
  return out;
}

// The first list holds the recorded channels, the second the virtual ones, both with the numbers
// used in the formula, counted from 1.
std::pair<std::vector<int>, std::vector<int>> Formula::NamedChannels() const {
  std::pair<std::vector<int>, std::vector<int>> out;
  CollectChannels(*root_, out.first, out.second);
  return out;
}

}  // namespace HostFormula
