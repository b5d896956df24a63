// host_preview.cpp — the data document's preview source, the formula evaluator and the preview
// calculations' log (host_preview.h).
#include "host/host_preview.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "host/channel_calc.h"
#include "host/formula/formula.h"
#include "host/host_data_document.h"
#include "host/host_views.h"
#include "host/kiv_host.h"
#include "hostclient/channel_calc_interfaces.h"
#include "hostclient/trace_interfaces.h"
#include "platform/com/bstr.h"
#include "platform/com/com_object.h"

namespace Kiv {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr LONG kRecordedKind = static_cast<LONG>(kAddressKindRecordChannel);

// Widening char by char is enough here, since to_string yields only ASCII digits and a minus sign.
std::u16string Decimal(long long value) {
  const std::string digits = std::to_string(value);
  return std::u16string(digits.begin(), digits.end());
}

// The number after `prefix` in a name ("ch12" → 12), or -1.
long long NumberAfter(std::u16string_view name, std::u16string_view prefix) {
  // A name that is just the prefix has no number and gives -1, as does a different prefix: "vch3"
  // does not match "ch".
  if (name.size() <= prefix.size() || name.substr(0, prefix.size()) != prefix) return -1;
  long long n = 0;
  for (char16_t c : name.substr(prefix.size())) {
    // The limit is tested before the multiplication, so the largest result is 1000000009, which
    // still fits a LONG. A further digit after that gives -1, and so does any character that is
    // not a digit.
    if (c < u'0' || c > u'9' || n > 100000000) return -1;
    n = n * 10 + (c - u'0');
  }
  return n;
}

// The formula's result kind, or false when it does not parse.
bool YieldsEvents(HostDataDocument& doc, const std::u16string& formula) {
  // An empty text never reaches the parser, and a parse error is caught below, so callers get a
  // plain false in both cases.
  if (formula.empty()) return false;
  try {
    auto parsed = HostFormula::Formula::Parse(formula, doc.CalcRegistry());
    return parsed->ResultKind() == HostFormula::Formula::Kind::kEvents;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace

// One log for the whole process, built at the first call. Callers get the vector itself and can
// read or clear it, but references to its elements do not survive a later push_back that
// reallocates.
std::vector<PreviewCalcRecord>& PreviewCalculationLog() {
  static std::vector<PreviewCalcRecord> log;
  return log;
}

HRESULT PreviewCalcFace::SetPreviewFormula(LPCWSTR formula, LPCWSTR unit, double top,
                                           double bottom, LONG decimals, DWORD outputFlags) {
  PreviewCalcRecord record;
  // A null string is recorded as an empty one, because building a u16string from null is
  // undefined.
  record.formula = formula != nullptr ? formula : u"";
  record.unit = unit != nullptr ? unit : u"";
  record.top = top;
  record.bottom = bottom;
  record.decimals = decimals;
  record.outputFlags = outputFlags;
  // The log takes a copy before TakeFormula runs, so the request is on record whatever becomes of
  // the formula.
  PreviewCalculationLog().push_back(record);
  TakeFormula(record.formula);
  return S_OK;
}

// ---- a channel's calculation object ---------------------------------------------------------------

class ChannelCalcObject final : public HostObject<IHostCalcRemoval, IHostCalcInformation> {
 public:
  // typeId > 0: a temporary channel's type; otherwise recorded channel `channel`.
  ChannelCalcObject(HostDataDocument* doc, LONG typeId, LONG channel, std::u16string formula)
      : doc_(doc), typeId_(typeId), channel_(channel), formula_(std::move(formula)) {
    // The caller may keep this object longer than its other references to the document, so it
    // holds the document until its destructor.
    doc_->AddRef();
  }
  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    // IUnknown is answered through the same base each time, because COM callers compare IUnknown
    // pointers to tell whether two interfaces belong to one object.
    if (iid == IID_IUnknown || iid == IID_IHostCalcRemoval)
      *out = static_cast<IHostCalcRemoval*>(this);
    else if (iid == IID_IHostCalcInformation)
      *out = static_cast<IHostCalcInformation*>(this);
    else
      return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return HostObject::AddRef(); }
  ULONG Release() override { return HostObject::Release(); }

  HRESULT RemoveFromChannel() override {
    // Only a type's calculation can be removed here; an object made for a recorded channel has
    // typeId 0 and stops at this test.
    if (typeId_ <= 0) return E_NOTIMPL;
    ComPtr<IHostCalcHolder> holder;
    // The holder is looked up at each call rather than kept, so a calculation that is already gone
    // gives S_FALSE.
    if (doc_->GetCalculationHolder(typeId_, kAddressKindCalcType,
                                   holder.ReleaseAndGetAddressOf()) != S_OK)
      return S_FALSE;
    return doc_->RemoveCalculation(holder.Get());
  }
  HRESULT GetFlag(LONG which, BOOL* yes) override {
    if (yes == nullptr) return E_POINTER;
    *yes = FALSE;
    // Flag 0, whether the formula yields events, is the only one answered. The formula is parsed
    // again at each call, against the document's current registry.
    if (which != 0) return E_INVALIDARG;
    *yes = YieldsEvents(*doc_, formula_) ? TRUE : FALSE;
    return S_OK;
  }
  // Finds the lowest and highest finite value in [start, end) within the record of `start`. Both
  // results are set to NaN first and stay so when S_FALSE is returned: for an invalid record, no
  // channel to read, or no finite value.
  HRESULT GetValueRange(HostPosition start, HostPosition end, double* low,
                        double* high) override {
    if (low == nullptr || high == nullptr) return E_POINTER;
    *low = *high = kNaN;
    const LONG record = start.block;
    if (!doc_->ValidRecord(record)) return S_FALSE;
    const LONG from = std::max<LONG>(0, start.offset);
    // A range that ends in another record is cut at the end of this one; later records are not
    // read.
    const LONG to = end.block == record ? end.offset : doc_->Document().RecordLength(record);
    // Starting at +infinity and -infinity lets the first finite value replace both, and leaves lo
    // > hi when there was none.
    double lo = std::numeric_limits<double>::infinity(), hi = -lo;
    // The signal the calculation reads: the first recorded channel its own text names, else
    // (a recorded channel's calculation) the channel itself.
    LONG channel = typeId_ > 0 ? -1 : channel_;
    if (typeId_ > 0) {
      // Looks for "ch" with no lower-case letter before it, so the "ch" inside "vch3" is passed
      // over. In "vch3 + ch12" the match is "ch12", which gives channel 11 counted from 0.
      for (std::size_t i = 0; i + 2 < formula_.size(); ++i) {
        if (formula_.compare(i, 2, u"ch") != 0 || (i > 0 && formula_[i - 1] >= u'a' &&
                                                   formula_[i - 1] <= u'z'))
          continue;
        std::size_t j = i + 2;
        long long n = 0;
        // The cap on n ends the loop early on long digit runs, so the number cannot overflow.
        while (j < formula_.size() && formula_[j] >= u'0' && formula_[j] <= u'9' && n < 100000)
          n = n * 10 + (formula_[j++] - u'0');
        // A number outside the document's channels does not end the search; a later valid name can
        // still be used.
        if (j > i + 2 && n >= 1 && n <= doc_->Document().ChannelCount()) {
          channel = static_cast<LONG>(n - 1);
          break;
        }
      }
    }
    if (channel < 0) return S_FALSE;
    if (typeId_ > 0) {
      // The recorded samples, in display units.
      const std::vector<float>& samples = doc_->Document().Samples(record, channel);
      HostDataDocument::Conversion conversion;
      // The conversion is fetched once and used for the whole record. Mind the argument order:
      // ConversionAt takes the channel first, Samples the record first. Without a conversion the
      // stored values are used as they are.
      const bool converted = doc_->ConversionAt(channel, record, &conversion);
      // Stops at the sample count too, because end.offset comes from the caller and may lie past
      // the data.
      for (LONG t = from; t < to && t < static_cast<LONG>(samples.size()); ++t) {
        const double stored = samples[static_cast<std::size_t>(t)];
        const double v = converted ? HostDataDocument::Display(conversion, stored) : stored;
        // A single NaN or infinity would spoil the range, so such samples are left out.
        if (!std::isfinite(v)) continue;
        lo = std::min(lo, v);
        hi = std::max(hi, v);
      }
    } else {
      IUnknown* component = nullptr;
      doc_->GetCalculationComponent(&component);
      ComPtr<IUnknown> held(component, false);
      // Here the values come from the calculation component, not from the stored samples. Without
      // that interface nothing is read and the lo > hi test below gives S_FALSE.
      if (CalculationComponentApi* api = CalculationComponentOf(component)) {
        const std::vector<double> values = api->ReadChannel(channel, record);
        for (LONG t = from; t < to && t < static_cast<LONG>(values.size()); ++t) {
          if (!std::isfinite(values[static_cast<std::size_t>(t)])) continue;
          lo = std::min(lo, values[static_cast<std::size_t>(t)]);
          hi = std::max(hi, values[static_cast<std::size_t>(t)]);
        }
      }
    }
    if (lo > hi) return S_FALSE;
    *low = lo;
    *high = hi;
    return S_OK;
  }

 private:
  ~ChannelCalcObject() override { doc_->Release(); }
  HostDataDocument* doc_;
  LONG typeId_, channel_;
  std::u16string formula_;
};

// ---- the preview source ----------------------------------------------------------------------------

class PreviewSource final : public HostObject<IHostPreviewSourceObject, IHostChannelNames,
                                              IHostChannelCalcAccess, IHostPreviewDisplay,
                                              IRecordDataChannels> {
 public:
  explicit PreviewSource(HostDataDocument& doc) : doc_(doc) {}

  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    // IUnknown goes through IHostChannelNames, the same base that GetDataSource and
    // PreviewSourceUnknown use, so the identity pointer is the same by each route.
    if (iid == IID_IUnknown || iid == IID_IHostChannelNames)
      *out = static_cast<IHostChannelNames*>(this);
    else if (iid == IID_IHostPreviewSourceObject)
      *out = static_cast<IHostPreviewSourceObject*>(this);
    else if (iid == IID_IHostChannelCalcAccess)
      *out = static_cast<IHostChannelCalcAccess*>(this);
    else if (iid == IID_IHostPreviewDisplay)
      *out = static_cast<IHostPreviewDisplay*>(this);
    else if (iid == IID_IRecordDataChannels)
      *out = static_cast<IRecordDataChannels*>(this);
    else if (iid == IID_IHostRecordDataSource) {
      // The document's record data source: what the trace drawing library shows.
      ComPtr<IUnknown> online;
      // This interface belongs to another object of the document. That object's own QueryInterface
      // takes the reference, so the early return must skip the AddRef below or this source would
      // gain a count nobody releases.
      if (FAILED(doc_.GetComponent(0, online.ReleaseAndGetAddressOf())) || !online)
        return E_NOINTERFACE;
      return online->QueryInterface(iid, out);
    } else {
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return HostObject::AddRef(); }
  ULONG Release() override { return HostObject::Release(); }

  // IHostPreviewSourceObject
  HRESULT GetDataSource(DWORD kind, IUnknown** source) override {
    if (source == nullptr) return E_POINTER;
    *source = nullptr;
    if (kind != kPreviewDataSourceKind) return E_NOINTERFACE;
    *source = static_cast<IHostChannelNames*>(this);
    AddRef();
    return S_OK;
  }

  // IHostChannelNames
  HRESULT AllocateName(BSTR* name, PreviewChannelRef* reference) override {
    if (name == nullptr || reference == nullptr) return E_POINTER;
    *name = nullptr;
    LONG id = 0;
    BSTR key = nullptr;
    // The counter goes up even when registration fails, so a type name is not used twice by this
    // source.
    const std::u16string typeName = u"Preview channel " + Decimal(++allocated_);
    const HRESULT hr = doc_.RegisterType(typeName.c_str(), &id, &key);
    if (FAILED(hr)) {
      // The key is freed on the failure path as well; SysFreeString accepts null.
      SysFreeString(key);
      return hr;
    }
    // The name carries the type id, the reference one less: id 5 gives "vch5" and channel 4 of the
    // preview kind. GetChannelCalculation and GetChannel add the 1 back, so the three must change
    // together.
    const std::u16string vch = u"vch" + Decimal(id);
    // The key is copied into the map because FreeName needs it to unregister the type, and the
    // BSTR is freed on the next line.
    temporary_[vch] = {id, key != nullptr ? std::u16string(key) : std::u16string()};
    SysFreeString(key);
    *name = SysAllocString(vch.c_str());
    *reference = PreviewChannelRef{id - 1, static_cast<LONG>(kPreviewChannelKind)};
    return S_OK;
  }
  // Only names from AllocateName can be freed; others, and a name freed before, give S_FALSE.
  HRESULT FreeName(LPCWSTR name) override {
    if (name == nullptr) return E_POINTER;
    auto it = temporary_.find(name);
    if (it == temporary_.end()) return S_FALSE;
    ComPtr<IHostCalcHolder> holder;
    // The calculation goes first, while the type id can still be looked up; after that the type is
    // unregistered and the entry erased.
    if (doc_.GetCalculationHolder(it->second.id, kAddressKindCalcType,
                                  holder.ReleaseAndGetAddressOf()) == S_OK)
      doc_.RemoveCalculation(holder.Get());
    doc_.UnregisterType(it->second.key.c_str());
    // Erased last, since the lines above still read the id and key through the iterator.
    temporary_.erase(it);
    return S_OK;
  }
  // Builds the full list at each call and copies a window of it, recorded channels before types.
  // With 3 names, first 2 and count 2 fetch one name and return S_FALSE. The caller frees the
  // strings.
  HRESULT EnumNames(DWORD kind, LONG first, LONG count, BSTR* names, LONG* fetched) override {
    if (names == nullptr || fetched == nullptr) return E_POINTER;
    *fetched = 0;
    // A block larger than kChannelNameBlock is refused before the caller's array is touched.
    if (count < 1 || count > kChannelNameBlock || first < 0) return E_INVALIDARG;
    std::vector<std::u16string> all;
    if (kind == kAllChannelKinds || kind == kAddressKindRecordChannel)
      for (int c = 0; c < doc_.Document().ChannelCount(); ++c) all.push_back(u"ch" + Decimal(c + 1));
    // Type ids start at 1 and the limit is included. Temporary channels are registered types too,
    // so one loop serves both kinds.
    if (kind == kAllChannelKinds || kind == kAddressKindCalcType || kind == kPreviewChannelKind)
      for (LONG t = 1; t <= doc_.TypeIdLimit(); ++t) {
        // An id without a name is a gap in the numbering and is not listed.
        if (doc_.TypeName(t).empty()) continue;
        const std::u16string name = u"vch" + Decimal(t);
        const bool temporary = temporary_.count(name) != 0;
        // When one kind is asked for, a name passes only if being temporary agrees with that kind,
        // so each type shows up under one of the two.
        if (kind == kAllChannelKinds || temporary == (kind == kPreviewChannelKind))
          all.push_back(name);
      }
    LONG n = 0;
    for (LONG i = first; i < static_cast<LONG>(all.size()) && n < count; ++i, ++n)
      names[n] = SysAllocString(all[static_cast<std::size_t>(i)].c_str());
    *fetched = n;
    // S_OK means the block was filled, not that more follows: a list that ends exactly at the
    // block still gives S_OK, and the next call fetches 0.
    return n == count ? S_OK : S_FALSE;
  }
  HRESULT GetNameReference(LPCWSTR name, PreviewChannelRef* reference) override {
    if (name == nullptr || reference == nullptr) return E_POINTER;
    const std::u16string_view n(name);
    // Temporary names are tried first because they also have the "vch" form; the next test would
    // otherwise report them as ordinary calculation types.
    if (auto it = temporary_.find(std::u16string(n)); it != temporary_.end()) {
      *reference = PreviewChannelRef{it->second.id - 1, static_cast<LONG>(kPreviewChannelKind)};
      return S_OK;
    }
    // An ordinary type keeps its id as the channel, so "vch5" gives 5 here but 4 when it is
    // temporary. An id without a registered name is refused.
    if (const long long t = NumberAfter(n, u"vch"); t >= 1) {
      if (t > doc_.TypeIdLimit() || doc_.TypeName(static_cast<LONG>(t)).empty())
        return E_INVALIDARG;
      *reference = PreviewChannelRef{static_cast<LONG>(t), static_cast<LONG>(kAddressKindCalcType)};
      return S_OK;
    }
    // Recorded names count from 1 and references from 0: "ch5" gives channel 4. NumberAfter's -1
    // for any other text fails the range test too.
    const long long c = NumberAfter(n, u"ch");
    if (c < 1 || c > doc_.Document().ChannelCount()) return E_INVALIDARG;
    *reference = PreviewChannelRef{static_cast<LONG>(c - 1), kRecordedKind};
    return S_OK;
  }
  HRESULT GetDisplayText(LPCWSTR name, BSTR* text) override {
    if (name == nullptr || text == nullptr) return E_POINTER;
    *text = nullptr;
    PreviewChannelRef reference;
    if (FAILED(GetNameReference(name, &reference))) return E_INVALIDARG;
    // A temporary channel shows its own "vch" name instead of the type name made up in
    // AllocateName.
    if (static_cast<DWORD>(reference.kind) == kPreviewChannelKind) {
      *text = SysAllocString(name);
    } else if (static_cast<DWORD>(reference.kind) == kAddressKindCalcType) {
      *text = SysAllocString(doc_.TypeName(reference.channel).c_str());
    } else {
      *text = SysAllocString(doc_.Document().Channel(reference.channel).title.c_str());
    }
    return S_OK;
  }

  // IHostChannelCalcAccess
  HRESULT GetChannelCalculation(PreviewChannelRef reference, IUnknown** calculation) override {
    if (calculation == nullptr) return E_POINTER;
    *calculation = nullptr;
    if (static_cast<DWORD>(reference.kind) == kPreviewChannelKind ||
        static_cast<DWORD>(reference.kind) == kAddressKindCalcType) {
      // Turns either reference back into a type id: preview channel 4 and calculation type 5 both
      // mean type 5.
      const LONG typeId = static_cast<DWORD>(reference.kind) == kPreviewChannelKind
                              ? reference.channel + 1
                              : reference.channel;
      ComPtr<IHostCalcHolder> holder;
      Qor::String text;
      if (doc_.GetCalculationHolder(typeId, kAddressKindCalcType,
                                    holder.ReleaseAndGetAddressOf()) != S_OK ||
          !holder)
        return S_FALSE;
      BSTR formula = nullptr;
      holder->GetFormula(&formula);
      const std::u16string f = formula != nullptr ? std::u16string(formula) : std::u16string();
      SysFreeString(formula);
      *calculation = static_cast<IHostCalcRemoval*>(new ChannelCalcObject(&doc_, typeId, 0, f));
      return S_OK;
    }
    // Any kind but the two above is taken as a recorded channel, so the index is checked before
    // use.
    if (reference.channel < 0 || reference.channel >= doc_.Document().ChannelCount())
      return E_INVALIDARG;
    IUnknown* component = nullptr;
    doc_.GetCalculationComponent(&component);
    ComPtr<IUnknown> held(component, false);
    CalculationComponentApi* api = CalculationComponentOf(component);
    // Without the component's interface the formula counts as empty, which gives the same S_FALSE
    // as a channel that has no calculation.
    const std::u16string formula = api != nullptr ? api->ChannelFormula(reference.channel) : u"";
    if (formula.empty()) return S_FALSE;
    *calculation =
        static_cast<IHostCalcRemoval*>(new ChannelCalcObject(&doc_, 0, reference.channel, formula));
    return S_OK;
  }

  // IHostPreviewDisplay
  HRESULT GetDisplayMode(LONG* mode) override {
    // A mode never set reads as 0 with S_FALSE, which tells it apart from a mode set to 0.
    if (mode == nullptr) return E_POINTER;
    *mode = displayMode_.value_or(0);
    return displayMode_ ? S_OK : S_FALSE;
  }
  HRESULT GetLiveData(IHostLiveData** live) override {
    if (live == nullptr) return E_POINTER;
    *live = live_.Get();
    if (*live == nullptr) return S_FALSE;
    (*live)->AddRef();
    return S_OK;
  }
  HRESULT GetChannelColour(LONG channel, COLORREF* colour) override {
    if (colour == nullptr) return E_POINTER;
    // A channel without a colour of its own is black, still with S_OK.
    auto it = colours_.find(channel);
    *colour = it != colours_.end() ? it->second : RGB(0, 0, 0);
    return S_OK;
  }

  // IRecordDataChannels: a temporary channel is its type's channel object.
  HRESULT GetChannel(ULONGLONG address, IUnknown** channel) override {
    if (channel == nullptr) return E_POINTER;
    *channel = nullptr;
    // The high half of an address is the kind, the low half the channel. Preview channel 4 becomes
    // calculation type 5; other addresses pass unchanged.
    if ((address >> 32) == kPreviewChannelKind)
      address = MakeChannelAddress(static_cast<DWORD>(static_cast<std::uint32_t>(address) + 1),
                                   kAddressKindCalcType);
    IUnknown* component = nullptr;
    doc_.GetCalculationComponent(&component);
    ComPtr<IUnknown> held(component, false);
    ComPtr<IRecordDataChannels> channels;
    if (!component || FAILED(component->QueryInterface(IID_IRecordDataChannels,
                                                       channels.ReleaseAndGetVoidAddress())) ||
        !channels)
      return E_NOINTERFACE;
    return channels->GetChannel(address, channel);
  }

  // A null pointer clears the live data, after which GetLiveData answers S_FALSE.
  void SetLive(IHostLiveData* live) { live_ = ComPtr<IHostLiveData>(live); }
  void SetColour(LONG channel, COLORREF colour) { colours_[channel] = colour; }
  void SetDisplayMode(std::optional<LONG> mode) { displayMode_ = mode; }
  HostDataDocument& Document() const { return doc_; }
  // The order is that of the map, by text and not by number: "vch10" comes before "vch9".
  std::vector<std::u16string> TemporaryNames() const {
    std::vector<std::u16string> names;
    for (const auto& [name, entry] : temporary_) names.push_back(name);
    return names;
  }

 private:
  // The type id and registration key of one allocated name; FreeName needs both to undo what
  // AllocateName did.
  struct Temporary {
    LONG id = 0;
    std::u16string key;
  };
  HostDataDocument& doc_;  // the document owns this object
  std::map<std::u16string, Temporary> temporary_;
  long long allocated_ = 0;
  ComPtr<IHostLiveData> live_;
  std::map<LONG, COLORREF> colours_;
  std::optional<LONG> displayMode_;
};

// PreviewSource is defined only in this source file, so other code creates and changes it through
// these free functions.
PreviewSource* MakePreviewSource(HostDataDocument& document) { return new PreviewSource(document); }
// Several bases derive from IUnknown, so a direct conversion would be ambiguous. No reference is
// added.
IUnknown* PreviewSourceUnknown(PreviewSource* source) {
  return static_cast<IHostChannelNames*>(source);
}
void SetPreviewLiveData(PreviewSource* source, IHostLiveData* live) { source->SetLive(live); }
void SetPreviewChannelColour(PreviewSource* source, LONG channel, COLORREF colour) {
  source->SetColour(channel, colour);
}
void SetPreviewDisplayMode(PreviewSource* source, std::optional<LONG> mode) {
  source->SetDisplayMode(mode);
}
std::vector<std::u16string> PreviewTemporaryNames(PreviewSource* source) {
  return source->TemporaryNames();
}

// ---- the formula evaluator ---------------------------------------------------------------------------

class FormulaEvaluator final : public HostObject<IHostFormulaEvaluator> {
 public:
  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    if (iid != IID_IUnknown && iid != IID_IHostFormulaEvaluator) return E_NOINTERFACE;
    *out = static_cast<IHostFormulaEvaluator*>(this);
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return HostObject::AddRef(); }
  ULONG Release() override { return HostObject::Release(); }
  // Checks a formula in two steps, first the syntax and then the channel names. The parsed formula
  // is thrown away; only the result and message_ remain. Without a data source that offers names,
  // the second step is left out.
  HRESULT Parse(IUnknown* dataSource, LPCWSTR text, PreviewChannelRef) override {
    // Cleared first so that GetErrorMessage never shows the error of an earlier formula.
    message_.clear();
    const std::u16string formula = text != nullptr ? text : u"";
    if (formula.empty()) return S_OK;
    ComPtr<IHostChannelNames> names;
    if (dataSource != nullptr)
      dataSource->QueryInterface(IID_IHostChannelNames, names.ReleaseAndGetVoidAddress());
    // Only a PreviewSource leads to a document and its registry; with another source, or none, the
    // cast gives null and the host's own classes are used.
    auto* source = dynamic_cast<PreviewSource*>(names.Get());
    try {
      HostFormula::Formula::Parse(formula, source != nullptr ? source->Document().CalcRegistry()
                                                             : Host::Instance().CalcClasses());
    } catch (const std::exception& e) {
      const std::string what = e.what();
      message_.assign(what.begin(), what.end());
      return E_INVALIDARG;
    }
    // Every channel the text names must exist in the data source.
    if (!names) return S_OK;
    std::size_t i = 0;
    while (i < formula.size()) {
      // A word may start only at a "c" or "v" with no letter before it. In "avg(ch3)" the "v"
      // follows a letter and is skipped, so the first word taken is "ch3".
      if (!(formula[i] == u'c' || formula[i] == u'v') ||
          (i > 0 && ((formula[i - 1] >= u'a' && formula[i - 1] <= u'z') ||
                     (formula[i - 1] >= u'A' && formula[i - 1] <= u'Z')))) {
        ++i;
        continue;
      }
      std::size_t j = i;
      while (j < formula.size() && ((formula[j] >= u'a' && formula[j] <= u'z') ||
                                    (formula[j] >= u'0' && formula[j] <= u'9')))
        ++j;
      const std::u16string word = formula.substr(i, j - i);
      // Names such as "cos" give -1 for both prefixes and are left alone. "ch0" gives 0 and is
      // looked up, and GetNameReference refuses it.
      if (NumberAfter(word, u"ch") >= 0 || NumberAfter(word, u"vch") >= 0) {
        PreviewChannelRef reference;
        if (FAILED(names->GetNameReference(word.c_str(), &reference))) {
          message_ = u"Unknown channel " + word;
          return E_INVALIDARG;
        }
      }
      // Goes on after the whole word. The word holds at least its first letter, so the loop moves
      // forward each time.
      i = j;
    }
    return S_OK;
  }
  // Gives the text of the last Parse, empty if it succeeded; the caller frees the string.
  HRESULT GetErrorMessage(BSTR* message) override {
    if (message == nullptr) return E_POINTER;
    *message = SysAllocString(message_.c_str());
    return S_OK;
  }

 private:
  std::u16string message_;
};

HRESULT CreateFormulaEvaluator(REFIID iid, void** out) {
  if (out == nullptr) return E_POINTER;
  auto* evaluator = new FormulaEvaluator();
  const HRESULT hr = evaluator->QueryInterface(iid, out);
  // Drops the creator's reference. After a successful QueryInterface the caller's reference
  // remains; after a failed one this deletes the evaluator.
  evaluator->Release();
  return hr;
}

}  // namespace Kiv
