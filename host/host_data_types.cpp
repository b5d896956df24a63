// host_data_types.cpp — the data document's data-type registry (IHostDataTypeRegistry) and its
// calculation manager over the host's formula engine (IHostCalculationManager).
#include "host/host_data_document.h"
#include "host/scripted_events.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <sstream>

#include "host/formula/derivative_filter.h"
#include "host/formula/formula.h"
#include "host/host_data_document_parts.h"
#include "host/kiv_host.h"
#include "platform/com/bstr.h"
#include "platform/win/kernel/code_pages.h"

namespace Kiv {

using namespace data_document_parts;

namespace {
// How deep internal channels may refer to each other (by name or as vchN).
constexpr int kMaxExpansionDepth = 8;
}  // namespace

// ---- Data-type registry -----------------------------------------------------------------------

HostDataDocument::Type* HostDataDocument::FindType(LONG id, DWORD tag) {
  // Ids are one-based positions in types_, so id 1 is types_[0]. The test for id < 1 stands before
  // the cast, because a negative id would turn into a huge index.
  if (tag != kAddressKindCalcType || id < 1 || static_cast<std::size_t>(id) > types_.size())
    return nullptr;
  Type* t = &types_[static_cast<std::size_t>(id) - 1];
  return t->registered ? t : nullptr;
}

// Compares keys exactly, case included, while Expand matches names without case. The pointer goes
// into types_, so it must not be kept across RegisterType, whose push_back may move the elements.
HostDataDocument::Type* HostDataDocument::FindKey(LPCWSTR key) {
  if (key == nullptr) return nullptr;
  for (Type& t : types_)
    if (t.registered && t.name == key) return &t;
  return nullptr;
}

HRESULT HostDataDocument::RegisterType(LPCWSTR name, LONG* typeId, BSTR* key) {
  if (name == nullptr || typeId == nullptr || key == nullptr) return E_POINTER;
  *key = nullptr;
  if (name[0] == 0) return E_INVALIDARG;
  // The search passes over unregistered slots, so a name that comes back gets a fresh id: with
  // three slots and id 2 unregistered, registering its name again gives id 4.
  for (std::size_t i = 0; i < types_.size(); ++i) {
    if (types_[i].registered && types_[i].name == name) {
      *typeId = static_cast<LONG>(i + 1);
      *key = NewBstr(types_[i].name);
      return S_FALSE;
    }
  }
  types_.push_back(Type{name, 0, {}, true, {}});
  // CurrentDerived compares this count with the one it was built for, so a change to the
  // registered names or formulas has to raise it, or stale expansions stay in use.
  ++typesVersion_;
  *typeId = static_cast<LONG>(types_.size());
  *key = NewBstr(types_.back().name);
  return S_OK;
}

HRESULT HostDataDocument::SetTypeValue(LPCWSTR key, LONG value) {
  Type* t = FindKey(key);
  if (t == nullptr) return E_INVALIDARG;
  t->value = value;
  return S_OK;
}

HRESULT HostDataDocument::SetTypeDisplayName(LPCWSTR key, LPCWSTR displayName) {
  Type* t = FindKey(key);
  if (t == nullptr || displayName == nullptr) return E_INVALIDARG;
  t->displayName = displayName;
  return S_OK;
}

HRESULT HostDataDocument::GetTypeKey(LONG typeId, BSTR* key) {
  if (key == nullptr) return E_POINTER;
  *key = nullptr;
  const Type* t = FindType(typeId, kAddressKindCalcType);
  if (t == nullptr) return E_INVALIDARG;
  *key = NewBstr(t->name);
  return S_OK;
}

// Marks the slot instead of erasing it, since erasing would shift the later types and change their
// ids. A key that is not registered gives S_FALSE, not an error.
HRESULT HostDataDocument::UnregisterType(LPCWSTR key) {
  Type* t = FindKey(key);
  if (t == nullptr) return S_FALSE;
  t->registered = false;
  t->formula.clear();
  ++typesVersion_;
  eventCache_.DropType(static_cast<LONG>(t - types_.data()) + 1);
  return S_OK;
}

LONG HostDataDocument::TypeIdOf(const std::u16string& name) const {
  for (std::size_t i = 0; i < types_.size(); ++i)
    if (types_[i].registered && types_[i].name == name) return static_cast<LONG>(i + 1);
  return 0;
}
LONG HostDataDocument::TypeValue(LONG typeId) const {
  if (typeId < 1 || static_cast<std::size_t>(typeId) > types_.size()) return 0;
  return types_[static_cast<std::size_t>(typeId) - 1].value;
}
std::u16string HostDataDocument::TypeDisplayName(LONG typeId) const {
  if (typeId < 1 || static_cast<std::size_t>(typeId) > types_.size()) return {};
  return types_[static_cast<std::size_t>(typeId) - 1].displayName;
}
std::u16string HostDataDocument::TypeName(LONG typeId) const {
  if (typeId < 1 || static_cast<std::size_t>(typeId) > types_.size()) return {};
  const Type& t = types_[static_cast<std::size_t>(typeId) - 1];
  return t.registered ? t.name : std::u16string();
}
std::vector<std::u16string> HostDataDocument::RegisteredTypeNames() const {
  std::vector<std::u16string> names;
  for (const Type& t : types_)
    if (t.registered) names.push_back(t.name);
  return names;
}

// ---- Calculation manager ----------------------------------------------------------------------

namespace {

// Holds the formula text as it was when the holder was made, so a later InstallFormula does not
// change what GetFormula returns. RemoveCalculation goes by the id alone and does not compare the
// text.
class CalcHolder final : public HostObject<IHostCalcHolder> {
 public:
  CalcHolder(LONG typeId, std::u16string formula) : typeId_(typeId), formula_(std::move(formula)) {}
  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    if (iid == IID_IUnknown || iid == IID_IHostCalcHolder)
      return Answer<IHostCalcHolder>(this, out);
    return E_NOINTERFACE;
  }
  HRESULT GetFormula(BSTR* text) override {
    if (text == nullptr) return E_POINTER;
    *text = NewBstr(formula_);
    return S_OK;
  }
  HRESULT GetType(LONG* typeId, DWORD* typeTag) override {
    if (typeId == nullptr || typeTag == nullptr) return E_POINTER;
    *typeId = typeId_;
    *typeTag = kAddressKindCalcType;
    return S_OK;
  }

 private:
  LONG typeId_;
  std::u16string formula_;
};

}  // namespace

HostFormula::ICalcClassRegistry& HostDataDocument::Registry() const {
  return registry_ != nullptr ? *registry_ : Host::Instance().CalcClasses();
}

HRESULT HostDataDocument::InstallFormula(LONG typeId, DWORD typeTag, LPCWSTR text) {
  Type* t = FindType(typeId, typeTag);
  if (t == nullptr || text == nullptr || text[0] == 0) return E_INVALIDARG;
  // Parsed only when evaluated: the text may name types whose formulas come later.
  t->formula = text;
  // Types that name this one expand to a different text from now on. The new version makes
  // CurrentDerived forget the old expansions, and DropType lets go of the events kept for this id.
  ++typesVersion_;
  eventCache_.DropType(typeId);
  return S_OK;
}

HRESULT HostDataDocument::GetCalculationHolder(LONG typeId, DWORD typeTag,
                                               IHostCalcHolder** holder) {
  if (holder == nullptr) return E_POINTER;
  *holder = nullptr;
  const Type* t = FindType(typeId, typeTag);
  if (t == nullptr) return E_INVALIDARG;
  if (t->formula.empty()) return S_FALSE;
  *holder = new CalcHolder(typeId, t->formula);
  return S_OK;
}

HRESULT HostDataDocument::RemoveCalculation(IHostCalcHolder* holder) {
  if (holder == nullptr) return E_POINTER;
  LONG id = 0;
  DWORD tag = 0;
  if (FAILED(holder->GetType(&id, &tag))) return E_INVALIDARG;
  Type* t = FindType(id, tag);
  if (t == nullptr) return E_INVALIDARG;
  if (t->formula.empty()) return S_FALSE;
  t->formula.clear();
  ++typesVersion_;
  eventCache_.DropType(id);
  return S_OK;
}

// Copies the text and puts a type's expanded formula in place of its name. The brackets keep
// precedence: with A installed as x+1, the text A*2 becomes (x+1)*2, not x+1*2. Depth counts
// nested replacements, so a type that names itself ends in a FormulaError instead of endless
// recursion.
std::u16string HostDataDocument::Expand(std::u16string_view text, int depth) const {
  if (depth > kMaxExpansionDepth)
    throw HostFormula::FormulaError("internal channels refer to each other", 0);
  std::u16string out;
  std::size_t i = 0;
  while (i < text.size()) {
    // A name starts at a non-digit that does not follow an identifier character or a dot. So the e
    // in 2e3 and the part after a dot are copied as they stand.
    const bool starts = IsIdentifierChar(text[i]) && !(text[i] >= u'0' && text[i] <= u'9') &&
                        (i == 0 || (!IsIdentifierChar(text[i - 1]) && text[i - 1] != u'.'));
    if (!starts) {
      out += text[i++];
      continue;
    }
    std::size_t end = i;
    while (end < text.size() && IsIdentifierChar(text[end])) ++end;
    const std::u16string_view name = text.substr(i, end - i);
    std::size_t next = end;
    while (next < text.size() && text[next] == u' ') ++next;
    // A name followed by an opening bracket, even after blanks, is a function call and stays,
    // although a type may have the same name.
    const bool call = next < text.size() && text[next] == u'(';
    const Type* internal = nullptr;
    if (!call) {
      // The loop runs on after a match, so of two names that differ only in case the type
      // registered later is used.
      for (const Type& t : types_)
        if (t.registered && !t.formula.empty() && EqualIgnoringCase(t.name, name)) internal = &t;
    }
    if (internal != nullptr) {
      out += u"(" + Expand(internal->formula, depth + 1) + u")";
    } else {
      out += name;
    }
    i = end;
  }
  return out;
}

// Builds the text under which events are kept: the call itself, then for each vchN a mark and,
// where that type has a formula, the key of its expansion. F(vch2) with type 2 holding G(vch3)
// gives F(vch2), the mark of 2, G(vch3), the mark of 3 and so on. Without these parts the key
// would stay the same when the formula of type 2 changes. No value means that the chain is too
// deep or cannot be expanded.
std::optional<std::u16string> HostDataDocument::EventKey(std::u16string_view text,
                                                          int depth) const {
  if (depth > kMaxExpansionDepth) return std::nullopt;
  std::u16string key(text);
  std::vector<LONG> seen;
  std::size_t i = 0;
  while (i < text.size()) {
    const bool starts = IsIdentifierChar(text[i]) &&
                        (i == 0 || (!IsIdentifierChar(text[i - 1]) && text[i - 1] != u'.'));
    if (!starts) {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < text.size() && IsIdentifierChar(text[end])) ++end;
    const std::u16string_view name = text.substr(i, end - i);
    i = end;
    if (name.size() < 4 || !EqualIgnoringCase(name.substr(0, 3), u"vch")) continue;
    LONG id = 0;
    bool digits = true;
    for (char16_t c : name.substr(3)) {
      // The limit is tested before another digit is added, so id gets no higher than 100000 * 10 +
      // 9 = 1000009 and cannot overflow a LONG.
      if (c < u'0' || c > u'9' || id > 100000) {
        digits = false;
        break;
      }
      id = id * 10 + (c - u'0');
    }
    if (!digits || std::find(seen.begin(), seen.end(), id) != seen.end()) continue;
    seen.push_back(id);
    key += CalcEventCache::SourceMark(id);
    if (id < 1 || static_cast<std::size_t>(id) > types_.size()) continue;
    const Type& source = types_[static_cast<std::size_t>(id) - 1];
    if (!source.registered || source.formula.empty()) continue;
    try {
      const std::optional<std::u16string> inner = EventKey(Expand(source.formula, 0), depth + 1);
      // One source without a key leaves the whole call without one, and EvaluateAt then opens it
      // without keeping its events.
      if (!inner) return std::nullopt;
      key += *inner;
    } catch (const HostFormula::FormulaError&) {
      return std::nullopt;
    }
  }
  return key;
}

void HostDataDocument::SampledRecordEnded(LONG record) {
  if (!ValidRecord(record)) return;
  eventCache_.EndLive(record, document_->DataVersion(record) + conversionsVersion_,
                      document_->RecordLength(record));
}

HRESULT HostDataDocument::Evaluate(LONG typeId, DWORD typeTag, LONG record, IUnknown** enumerator) {
  if (enumerator == nullptr) return E_POINTER;
  *enumerator = nullptr;
  if (typeTag != kAddressKindCalcType) return E_INVALIDARG;
  return EvaluateAt(typeId, record, 0, enumerator);
}

void HostDataDocument::ScriptCalcEvents(LONG typeId, LONG record, std::vector<std::uint8_t> bytes,
                                        LONG eventSize) {
  // A second script for the same type and record replaces the first. EvaluateAt looks here before
  // it checks the type or the record, so a script answers even where no formula is installed.
  scriptedEvents_[{typeId, record}] = {
      std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes)), eventSize};
}

HostDataDocument::Derived& HostDataDocument::CurrentDerived() {
  if (derived_.version != typesVersion_) {
    derived_ = Derived();
    derived_.version = typesVersion_;
  }
  return derived_;
}

HRESULT HostDataDocument::EvaluateAt(LONG typeId, LONG record, int depth, IUnknown** enumerator) {
  if (enumerator == nullptr) return E_POINTER;
  *enumerator = nullptr;
  if (auto scripted = scriptedEvents_.find({typeId, record}); scripted != scriptedEvents_.end()) {
    *enumerator = static_cast<IEnumEventEx*>(
        new ScriptedEvents(scripted->second.first, scripted->second.second, typeId));
    return S_OK;
  }
  const Type* t = FindType(typeId, kAddressKindCalcType);
  if (t == nullptr || t->formula.empty()) {
    lastError_ = "no calculation is installed on the internal channel";
    return t == nullptr ? E_INVALIDARG : E_FAIL;
  }
  if (!ValidRecord(record)) {
    lastError_ = "record " + std::to_string(record + 1) + " does not exist";
    return E_INVALIDARG;
  }
  // For the messages only (the calculation opens once per record).
  const auto name = [t] { return Utf16ToUtf8(t->name); };
  try {
    Derived& derived = CurrentDerived();
    auto known = derived.formulas.find(typeId);
    if (known == derived.formulas.end()) {
      const std::u16string expanded = Expand(t->formula, 0);
      // Parsed formulas are kept by expanded text and outlive a reset of the derived data, so
      // types with the same expansion share one, and a text that returns needs no new parse. When
      // Parse throws, the empty entry stays and the next call tries again.
      std::unique_ptr<HostFormula::Formula>& parsed = formulas_[expanded];
      if (!parsed) parsed = HostFormula::Formula::Parse(expanded, Registry());
      known = derived.formulas.emplace(typeId, parsed.get()).first;
    }
    const HostFormula::Formula& formula = *known->second;
    HostFormula::EvalContext context;
    context.document = document_.get();
    context.record = record;
    context.flags = document_->IsSampling(record) ? 0x80000000u : 0u;
    context.channelConversion = ChannelConversionOf(record);
    context.creationContext = records_;
    // vchN is calculation type N; a chain of them ends after 8 levels.
    context.virtualChannel = [this, depth](int channel, int rec) -> IUnknown* {
      IUnknown* opened = nullptr;
      // Depth 0 is the type asked for, so a chain may reach depth 8, and a further vchN yields
      // null. Null also stands for a type or record that could not be evaluated.
      if (depth >= kMaxExpansionDepth || FAILED(EvaluateAt(channel, rec, depth + 1, &opened))) {
        if (depth >= kMaxExpansionDepth) lastError_ = "internal channels refer to each other";
        return nullptr;
      }
      return opened;
    };
    // Calls giving events read their kept events, unless the record is being sampled. The
    // first call the engine opens is the formula's own when its outermost node is one.
    // Kept are the calls that are an installed type's whole formula (the type evaluated, or
    // one named inside it, as the analyzer is inside the PVA text); the calls among their
    // sources are computed by them once and need no copy of their own.
    bool first = true;
    const std::u16string_view root = formula.RootEventCallText();
    std::optional<std::vector<std::u16string>>& whole = derived.whole;
    auto isWholeFormula = [&](std::u16string_view text) {
      // Made on first need and kept in derived, so the formulas are expanded for this list once
      // per version of the types. Blanks around a formula are cut off because calls are compared
      // character by character; a type that cannot be expanded is passed over.
      if (!whole) {
        whole.emplace();
        for (const Type& type : types_) {
          if (!type.registered || type.formula.empty()) continue;
          try {
            std::u16string text = Expand(type.formula, 0);
            const std::size_t begin = text.find_first_not_of(u' ');
            const std::size_t end = text.find_last_not_of(u' ');
            whole->push_back(begin == std::u16string::npos ? std::u16string()
                                                           : text.substr(begin, end - begin + 1));
          } catch (const HostFormula::FormulaError&) {
          }
        }
      }
      return std::find(whole->begin(), whole->end(), text) != whole->end();
    };
    const auto eventCalls = [&](std::u16string_view text,
                                const std::function<IUnknown*()>& open) -> IUnknown* {
      const bool isRoot =
          first && !root.empty() &&
          ((text.data() == root.data() && text.size() == root.size()) || text == root);
      first = false;
      // A record being sampled keeps the events of the formula itself as they are made (one
      // producer for every reader of the record); its sources are read by that producer alone.
      const bool sampling = document_->IsSampling(record);
      if (sampling && !isRoot) return open();
      // What the call is, worked out once while the types stay as they are (every record
      // opens the same calls).
      const std::pair<const char16_t*, std::size_t> at{text.data(), text.size()};
      auto worked = derived.calls.find(at);
      if (worked == derived.calls.end()) {
        Derived::Call call;
        // This has to run before the loop below, because isWholeFormula fills the list that the
        // loop reads through *whole.
        call.whole = isWholeFormula(text);
        call.shares = ContainsIgnoringCase(text, u"vch");
        for (const std::u16string& w : *whole)
          call.shares = call.shares || text.find(w) != text.npos;
        worked = derived.calls.emplace(at, call).first;
      }
      Derived::Call& call = worked->second;
      if (!sampling && !isRoot && !call.whole) {
        // A source inside the calculation: its events are made ahead on a second thread while
        // the calculation reads them, unless it reads kept events or internal channels (whose
        // readers other calculations share).
        if (call.shares) return open();
        return eventCache_.OpenAhead(document_->RecordLength(record), open);
      }
      // The key is made on the first call that needs it. A missing key is remembered as a null
      // pointer with keyed set, so a failed attempt is not repeated for later records.
      if (!call.keyed) {
        const std::optional<std::u16string> key = EventKey(text, 0);
        call.key = key ? eventCache_.Intern(*key) : nullptr;
        call.keyed = true;
      }
      if (call.key == nullptr) return open();
      if (sampling) return eventCache_.OpenLive(call.key, record, typeId, open);
      // Both counts only grow, so their sum changes with either of them.
      return eventCache_.Open(call.key, record, document_->DataVersion(record) + conversionsVersion_,
                              document_->RecordLength(record), isRoot ? typeId : 0, open);
    };
    // By reference: the hook is used only while the formula opens, and held so it takes no block
    // of its own on each record.
    context.eventCalls = std::ref(eventCalls);
    const HRESULT hr = formula.Open(context, enumerator);
    // A success without an enumerator counts as a failure too and becomes E_FAIL, so S_OK promises
    // the caller a pointer that is not null.
    if (SUCCEEDED(hr) && *enumerator != nullptr) return S_OK;
    std::ostringstream s;
    s << "the calculation of \"" << name() << "\" cannot be opened (0x" << std::hex
      << static_cast<unsigned>(hr) << ")";
    lastError_ = s.str();
    return FAILED(hr) ? hr : E_FAIL;
  } catch (const std::exception& e) {
    // Errors thrown while expanding or parsing end here as text in lastError_ and E_FAIL, so that
    // no std::exception leaves a method whose result is an HRESULT.
    lastError_ = "the calculation of \"" + name() + "\" is not valid: " + e.what();
    return E_FAIL;
  }
}

}  // namespace Kiv
