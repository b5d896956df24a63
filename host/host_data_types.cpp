// host_data_types.cpp — the data document's data-type registry (IHostDataTypeRegistry) and its
// calculation manager over the host's formula engine (IHostCalculationManager).
#include "host/host_data_document.h"

#include <cmath>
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
  if (tag != kAddressKindCalcType || id < 1 || static_cast<std::size_t>(id) > types_.size())
    return nullptr;
  Type* t = &types_[static_cast<std::size_t>(id) - 1];
  return t->registered ? t : nullptr;
}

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
  for (std::size_t i = 0; i < types_.size(); ++i) {
    if (types_[i].registered && types_[i].name == name) {
      *typeId = static_cast<LONG>(i + 1);
      *key = NewBstr(types_[i].name);
      return S_FALSE;
    }
  }
  types_.push_back(Type{name, 0, {}, true, {}});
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

HRESULT HostDataDocument::UnregisterType(LPCWSTR key) {
  Type* t = FindKey(key);
  if (t == nullptr) return S_FALSE;
  t->registered = false;
  t->formula.clear();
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
  return S_OK;
}

std::u16string HostDataDocument::Expand(std::u16string_view text, int depth) const {
  if (depth > kMaxExpansionDepth)
    throw HostFormula::FormulaError("internal channels refer to each other", 0);
  std::u16string out;
  std::size_t i = 0;
  while (i < text.size()) {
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
    const bool call = next < text.size() && text[next] == u'(';
    const Type* internal = nullptr;
    if (!call) {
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

HRESULT HostDataDocument::Evaluate(LONG typeId, DWORD typeTag, LONG record, IUnknown** enumerator) {
  if (enumerator == nullptr) return E_POINTER;
  *enumerator = nullptr;
  if (typeTag != kAddressKindCalcType) return E_INVALIDARG;
  return EvaluateAt(typeId, record, 0, enumerator);
}

HRESULT HostDataDocument::EvaluateAt(LONG typeId, LONG record, int depth, IUnknown** enumerator) {
  if (enumerator == nullptr) return E_POINTER;
  *enumerator = nullptr;
  const Type* t = FindType(typeId, kAddressKindCalcType);
  if (t == nullptr || t->formula.empty()) {
    lastError_ = "no calculation is installed on the internal channel";
    return t == nullptr ? E_INVALIDARG : E_FAIL;
  }
  if (!ValidRecord(record)) {
    lastError_ = "record " + std::to_string(record + 1) + " does not exist";
    return E_INVALIDARG;
  }
  const std::string name = Utf16ToUtf8(t->name);
  try {
    formulas_.push_back(HostFormula::Formula::Parse(Expand(t->formula, 0), Registry()));
    HostFormula::EvalContext context;
    context.document = document_.get();
    context.record = record;
    context.flags = document_->IsSampling(record) ? 0x80000000u : 0u;
    // vchN is calculation type N; a chain of them ends after 8 levels.
    context.virtualChannel = [this, depth](int channel, int rec) -> IUnknown* {
      IUnknown* opened = nullptr;
      if (depth >= kMaxExpansionDepth || FAILED(EvaluateAt(channel, rec, depth + 1, &opened))) {
        if (depth >= kMaxExpansionDepth) lastError_ = "internal channels refer to each other";
        return nullptr;
      }
      return opened;
    };
    const HRESULT hr = formulas_.back()->Open(context, enumerator);
    if (SUCCEEDED(hr) && *enumerator != nullptr) return S_OK;
    std::ostringstream s;
    s << "the calculation of \"" << name << "\" cannot be opened (0x" << std::hex
      << static_cast<unsigned>(hr) << ")";
    lastError_ = s.str();
    return FAILED(hr) ? hr : E_FAIL;
  } catch (const std::exception& e) {
    lastError_ = "the calculation of \"" + name + "\" is not valid: " + e.what();
    return E_FAIL;
  }
}

}  // namespace Kiv
