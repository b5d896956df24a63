// formula_service.cpp — calculation enumerators of formula texts over a data document.
#include "host/formula_service.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>

#include "foundation/qor_string.h"
#include "host/calc_enum_slots.h"
#include "host/channel_calc.h"
#include "host/formula/host_enums.h"
#include "host/host_data_document.h"
#include "host/kiv_host.h"

namespace Kiv {

namespace {

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

ICalcEnumClass2* FormulaClass() {
  void* face = nullptr;
  // Reached only through the class, so its GUID is registered already.
  const DWORD number = static_cast<DWORD>(Host::Instance().RegisterGuid(KivFormulaCalcGUID)) << 16;
  if (FAILED(GetChannelCalcService(number, IID_ICalcEnumClass2, &face))) return nullptr;
  return static_cast<ICalcEnumClass2*>(face);  // lives for the process
}

// The data document behind a face of it, or null.
HostDataDocument* DocumentOf(IUnknown* face) {
  if (face == nullptr) return nullptr;
  ITrellDataDocument* trell = nullptr;
  if (FAILED(face->QueryInterface(IID_ITrellDataDocument, reinterpret_cast<void**>(&trell))) ||
      trell == nullptr)
    return nullptr;
  auto* doc = dynamic_cast<HostDataDocument*>(trell);
  trell->Release();
  return doc;
}

// A second reader of a source at its position: IEnumFloatEx or IEnumEventEx, one reference.
IUnknown* CloneSource(IUnknown* source) {
  IEnumFloatEx* sampled = nullptr;
  if (SUCCEEDED(source->QueryInterface(IID_IEnumFloatEx, reinterpret_cast<void**>(&sampled))) &&
      sampled) {
    IEnumFloatEx* copy = nullptr;
    sampled->Clone(&copy);
    sampled->Release();
    return copy;
  }
  IEnumEventEx* events = nullptr;
  if (SUCCEEDED(source->QueryInterface(IID_IEnumEventEx, reinterpret_cast<void**>(&events))) &&
      events) {
    IEnumEventEx* copy = nullptr;
    events->Clone(&copy);
    events->Release();
    return copy;
  }
  return nullptr;
}

// Moves a source back to tick 0 (its first event), where the formula's own readers start; the
// formula is then positioned as a whole.
void Rewind(IUnknown* source) {
  IEnumFloatEx* sampled = nullptr;
  if (SUCCEEDED(source->QueryInterface(IID_IEnumFloatEx, reinterpret_cast<void**>(&sampled))) &&
      sampled) {
    LONG at = 0, moved = 0;
    if (SUCCEEDED(sampled->GetPosition(&at)) && at != 0) sampled->Skip(-at, &moved);
    sampled->Release();
    return;
  }
  IEnumEventEx* events = nullptr;
  if (SUCCEEDED(source->QueryInterface(IID_IEnumEventEx, reinterpret_cast<void**>(&events))) &&
      events) {
    events->Find(0, 0, 0, kRecordEndOffset);
    events->Release();
  }
}

class DocumentFormulaEnum final : public Kiv::HostCalcEnumSlots, public IEnumFloatEx, public IEnumEventEx {
 public:
  explicit DocumentFormulaEnum(HostDataDocument* doc) : doc_(doc) {
    if (doc_) doc_->AddRef();
  }

  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (iid == IID_IUnknown || iid == IID_ICalcEnum) *out = static_cast<ICalcEnum*>(this);
    if (formula_ && Events() && iid == IID_IEnumEventEx) *out = static_cast<IEnumEventEx*>(this);
    if (formula_ && !Events() && (iid == IID_IEnumFloatEx || iid == IID_IEnumExBase))
      *out = static_cast<IEnumFloatEx*>(this);
    if (!*out) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    const ULONG n = --refs_;
    if (n == 0) delete this;
    return n;
  }

  // ---- ICalcEnum
  HRESULT GetTypeId(LONG* typeId) override {
    ICalcEnumClass2* cls = FormulaClass();
    if (!cls) return E_FAIL;
    return cls->GetTypeId(typeId);
  }
  HRESULT GetClass(ICalcEnumClass2** classObject) override {
    if (classObject) *classObject = FormulaClass();
    return S_OK;
  }
  HRESULT SetSettingsText(const Qor::String* text, DWORD* flags) override {
    Close();
    formula_.reset();
    text_ = text ? std::u16string(text->View()) : std::u16string();
    try {
      formula_ = HostFormula::Formula::Parse(text_, Host::Instance().CalcClasses());
    } catch (const std::exception&) {
      return E_INVALIDARG;
    }
    std::u16string lower = text_;
    for (char16_t& c : lower)
      if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
    refs_in_text_ = ScanFormulaChannelRefs(lower);
    if (flags) *flags = Events() ? kCalcKindEvents : kCalcKindSampled;
    return S_OK;
  }
  HRESULT GetSettingsText(Qor::String* text) override {
    if (!text) return E_POINTER;
    *text = Qor::String(text_);
    return S_OK;
  }
  HRESULT Clone(IUnknown*, IUnknown** result) override {
    if (result) *result = nullptr;
    return E_NOTIMPL;
  }
  HRESULT SetSources(LONG record, LONG count, IUnknown* const* sources, IUnknown* const*,
                     double interval, DWORD flags) override {
    Close();
    if (!formula_) return E_UNEXPECTED;
    if (count < 0 || (count > 0 && sources == nullptr)) return E_INVALIDARG;
    return HostFormula::HostGuard([&]() -> HRESULT {
      HostFormula::EvalContext context;
      context.record = record;
      context.flags = flags;
      context.sampleInterval = interval > 0.0 ? interval : 0.0;
      std::vector<bool> used(static_cast<std::size_t>(count), false);
      if (count > 0) {
        if (!doc_) return E_INVALIDARG;
        context.document = &doc_->Document();
        context.creationContext = doc_->RecordData();
        context.boundSource = [&](HostFormula::ChannelRefKind kind, int channel) -> IUnknown* {
          const FormulaChannelRef ref{channel - 1, kind == HostFormula::ChannelRefKind::kRaw,
                                      kind == HostFormula::ChannelRefKind::kVirtual};
          const auto it = std::find(refs_in_text_.begin(), refs_in_text_.end(), ref);
          const auto k = static_cast<std::size_t>(it - refs_in_text_.begin());
          if (it == refs_in_text_.end() || k >= used.size() || !sources[k]) return nullptr;
          IUnknown* reader = used[k] ? CloneSource(sources[k]) : sources[k];
          if (!reader) return nullptr;
          if (!used[k]) reader->AddRef();
          used[k] = true;
          Rewind(reader);
          return reader;
        };
      } else if (!formula_->NamesChannels()) {
        // Free running: any tick asked has a value.
        if (context.sampleInterval <= 0.0 && doc_)
          context.sampleInterval = doc_->Document().SampleInterval();
      } else {
        if (!doc_) return E_INVALIDARG;
        context.document = &doc_->Document();
        context.creationContext = doc_->RecordData();
        if (context.document->IsSampling(record)) context.flags |= 0x80000000u;
        HostDataDocument* doc = doc_;
        context.virtualChannel = [doc](int vch, int rec) -> IUnknown* {
          IUnknown* opened = nullptr;
          if (FAILED(doc->Evaluate(vch, kAddressKindCalcType, rec, &opened))) return nullptr;
          return opened;
        };
      }
      IUnknown* opened = nullptr;
      const HRESULT hr = formula_->Open(context, &opened);
      if (FAILED(hr)) return hr;
      opened_ = opened;
      if (Events())
        opened_->QueryInterface(IID_IEnumEventEx, reinterpret_cast<void**>(&events_));
      else
        opened_->QueryInterface(IID_IEnumFloatEx, reinterpret_cast<void**>(&sampled_));
      if (!events_ && !sampled_) {
        Close();
        return E_NOINTERFACE;
      }
      return S_OK;
    });
  }
  HRESULT SetPosition(LONG tick) override {
    if (sampled_) {
      LONG now = 0, moved = 0;
      sampled_->GetPosition(&now);
      return sampled_->Skip(tick - now, &moved);
    }
    if (!events_) return E_UNEXPECTED;
    ICalcEnum* calc = nullptr;
    if (SUCCEEDED(opened_->QueryInterface(IID_ICalcEnum, reinterpret_cast<void**>(&calc))) &&
        calc) {
      const HRESULT hr = calc->SetPosition(tick);
      calc->Release();
      return hr;
    }
    const HRESULT hr = events_->Find(0, tick, tick, kRecordEndOffset);
    return FAILED(hr) ? hr : S_OK;
  }
  HRESULT ReleaseSources() override {
    Close();
    return S_OK;
  }
  HRESULT GetKind(DWORD* kind) override {
    if (!kind) return E_POINTER;
    *kind = Events() ? 0x801B0002u : 0x801B0001u;
    return S_OK;
  }
  // The float face has a time-base slot of its own; both answer the default.
  HRESULT GetTimeBase(CalcTimeBase* timeBase) override {
    return HostCalcEnumSlots::GetTimeBase(timeBase);
  }

  // ---- IEnumFloatEx
  HRESULT Clone(IEnumFloatEx** copy) override {
    if (!copy) return E_POINTER;
    *copy = nullptr;
    return sampled_ ? sampled_->Clone(copy) : E_UNEXPECTED;
  }
  HRESULT Skip(LONG count, LONG* skipped) override {
    return sampled_ ? sampled_->Skip(count, skipped) : E_UNEXPECTED;
  }
  HRESULT GetPosition(LONG* tick) override {
    if (sampled_) return sampled_->GetPosition(tick);
    if (events_) return events_->GetPosition(tick);
    return E_UNEXPECTED;
  }
  HRESULT IsFilling(SHORT* filling) override {
    return sampled_ ? sampled_->IsFilling(filling) : E_UNEXPECTED;
  }
  HRESULT Next(LONG count, float* buffer, LONG* delivered) override {
    if (delivered) *delivered = 0;
    return sampled_ ? sampled_->Next(count, buffer, delivered) : E_UNEXPECTED;
  }

  // ---- IEnumEventEx
  HRESULT Next(LONG bufferBytes, LONG endTick, void* buffer, LONG* count, LONG* nextTick) override {
    if (count) *count = 0;
    return events_ ? events_->Next(bufferBytes, endTick, buffer, count, nextTick) : E_UNEXPECTED;
  }
  HRESULT Find(LONG direction, LONG from, LONG start, LONG end) override {
    return events_ ? events_->Find(direction, from, start, end) : E_UNEXPECTED;
  }
  HRESULT Unsupported1(LONG* value) override {
    if (value) *value = 0;
    return E_NOTIMPL;
  }
  HRESULT Clone(IEnumEventEx** copy) override {
    if (!copy) return E_POINTER;
    *copy = nullptr;
    return events_ ? events_->Clone(copy) : E_UNEXPECTED;
  }
  HRESULT GetEventSize(LONG* bytes) override {
    return events_ ? events_->GetEventSize(bytes) : E_UNEXPECTED;
  }
  HRESULT GetEventTypeId(LONG* typeId) override {
    return events_ ? events_->GetEventTypeId(typeId) : E_UNEXPECTED;
  }
  HRESULT Unsupported2(LONG* value) override {
    if (value) *value = 0;
    return E_NOTIMPL;
  }

 private:
  ~DocumentFormulaEnum() {
    Close();
    if (doc_) doc_->Release();
  }
  bool Events() const {
    return formula_ && formula_->ResultKind() == HostFormula::Formula::Kind::kEvents;
  }
  void Close() {
    for (IUnknown** p : {reinterpret_cast<IUnknown**>(&sampled_),
                         reinterpret_cast<IUnknown**>(&events_), &opened_}) {
      if (*p) (*p)->Release();
      *p = nullptr;
    }
  }

  HostDataDocument* doc_;  // one reference (null: no document)
  std::u16string text_;
  std::unique_ptr<HostFormula::Formula> formula_;
  std::vector<FormulaChannelRef> refs_in_text_;
  IUnknown* opened_ = nullptr;
  IEnumFloatEx* sampled_ = nullptr;
  IEnumEventEx* events_ = nullptr;
  std::atomic<ULONG> refs_{1};
};

class FormulaService final : public IHostFormulaService {
 public:
  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (iid == IID_IUnknown || iid == IID_IHostFormulaService) {
      *out = static_cast<IHostFormulaService*>(this);
      return S_OK;
    }
    // The service is a face of the formula calculation class.
    ICalcEnumClass2* cls = FormulaClass();
    return cls ? cls->QueryInterface(iid, out) : E_NOINTERFACE;
  }
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }
  HRESULT CreateCalcEnum(IUnknown* dataDocument, ICalcEnum** calcEnum) override {
    if (!calcEnum) return E_POINTER;
    *calcEnum = nullptr;
    return HostFormula::HostGuard([&] {
      *calcEnum = new DocumentFormulaEnum(DocumentOf(dataDocument));
      return S_OK;
    });
  }
};

FormulaService g_service;

}  // namespace

std::vector<FormulaChannelRef> ScanFormulaChannelRefs(std::u16string_view text) {
  std::vector<FormulaChannelRef> refs;
  const std::size_t n = text.size();
  std::size_t from = 0;
  for (;;) {
    const std::size_t c = text.find(u'c', from);
    if (c == std::u16string_view::npos || n < 3 || c > n - 3) break;
    const bool raw = c > 0 && text[c - 1] == u'r';
    const bool virt = c > 0 && text[c - 1] == u'v';
    from = c + 1;
    if (text[c + 1] != u'h') continue;
    std::size_t start = c + 2;
    if (n >= 8 && c <= n - 8 && text.substr(c + 2, 5) == u"annel") start = c + 7;
    if (!IsDigit(text[start])) continue;
    long number = 0;
    for (std::size_t k = start; k < n && IsDigit(text[k]) && number < 100000000; ++k)
      number = number * 10 + (text[k] - u'0');
    const FormulaChannelRef ref{static_cast<int>(number - 1), raw, virt};
    if (std::find(refs.begin(), refs.end(), ref) == refs.end()) refs.push_back(ref);
  }
  return refs;
}

HRESULT GetFormulaService(void** service) {
  if (!service) return E_POINTER;
  *service = static_cast<IHostFormulaService*>(&g_service);
  return S_OK;
}

}  // namespace Kiv
