// channel_calc.cpp — the stand-in host's channel calculations.
#include "host/channel_calc.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <utility>

#include "foundation/qor_string.h"
#include "host/calc_enum_slots.h"
#include "host/datadoc/data_document.h"
#include "host/formula/formula.h"
#include "host/formula_service.h"
#include "host/host_preview.h"
#include "host/kiv_host.h"
#include "hostclient/kiv_interfaces.h"
#include "platform/com/bstr.h"
#include "platform/com/com_object.h"

namespace Kiv {

namespace {

// The source id that stands for having no source: CalcState starts with it, SetSource stores it
// when given a null source, and GetSourceName refuses it.
constexpr LONG kNoSource = static_cast<LONG>(0x80000000u);
// The upper 32 bits of a channel address when it names a channel of the record; the lower 32 bits
// are the channel's index. So 0x0000000200000003 is channel 3.
constexpr ULONGLONG kRecordChannelKind = 2;
// Marks a tick without a value. Values fills its result with it first, and ComputeExtent skips it.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Reference counting for the host's objects here (count 1 for the creator).
class Counted {
 public:
  ULONG AddRefImpl() { return ++refs_; }
  // The new count is kept in a local because the members are gone once the object has deleted
  // itself. The decrement is atomic, so exactly one release sees zero.
  ULONG ReleaseImpl() {
    const ULONG n = --refs_;
    if (n == 0) delete this;
    return n;
  }

 protected:
  // Virtual, so that the delete in ReleaseImpl runs the derived class's destructor, and protected,
  // so that outside code gives up an object through Release.
  virtual ~Counted() = default;

 private:
  std::atomic<ULONG> refs_{1};
};

// Each COM interface a class implements declares its own AddRef and Release. This one pair
// overrides them all and sends them to the single count in Counted, which is not itself an
// IUnknown and so could not override them by inheritance.
#define KIV_COUNTED_UNKNOWN                        \
  ULONG AddRef() override { return AddRefImpl(); } \
  ULONG Release() override { return ReleaseImpl(); }

template <class I>
HRESULT Give(I* face, void** out) {
  // The reference handed out belongs to the caller. The template type keeps the exact interface
  // pointer the caller cast to, which matters for classes with several COM bases.
  face->AddRef();
  *out = face;
  return S_OK;
}

// The id of a host class from its GUID and number, only when the GUID is registered already.
bool IsHostNumber(DWORD number, const GUID& guid, WORD expected) {
  return Host::Instance().IsServiceNumber(number, guid, expected);
}

// A class id carries the number of the registered GUID in its upper 16 bits and the class's number
// within it in the lower 16. With a GUID number of 5, the result is 0x00050000 combined with
// kChannelCalcTextClassNumber.
DWORD TextClassId() {
  return (static_cast<DWORD>(Host::Instance().RegisterGuid(KivChannelCalcGUID)) << 16) |
         kChannelCalcTextClassNumber;
}

class CalcComponent;

// ---- unit conversion ----------------------------------------------------------------------------

class UnitConversion final : public IUnitConversion, public Counted {
 public:
  // The scaling record is copied, so the caller's may go away. Nothing changes the object
  // afterwards; a different conversion for a channel means a new object.
  UnitConversion(std::u16string unit, const ChannelScalingRecord& scaling)
      : unit_(std::move(unit)), scaling_(scaling) {}
  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (iid == IID_IUnknown || iid == IID_IUnitConversion)
      return Give(static_cast<IUnitConversion*>(this), out);
    return E_NOINTERFACE;
  }
  KIV_COUNTED_UNKNOWN
  HRESULT GetConversion(double* scale, double* offset) override {
    // ReadChannel applies the pair as (value + offset) * scale, so the offset is in the units
    // before scaling.
    if (!scale || !offset) return E_POINTER;
    *scale = scaling_.scale;
    *offset = scaling_.offset;
    return S_OK;
  }
  HRESULT GetUnitText(Qor::String* text) override {
    if (!text) return E_POINTER;
    *text = Qor::String(unit_);
    return S_OK;
  }
  HRESULT GetScaling(ChannelScalingRecord* record) override {
    if (!record) return E_POINTER;
    *record = scaling_;
    return S_OK;
  }

 private:
  std::u16string unit_;
  ChannelScalingRecord scaling_;
};

// ---- the calculation component ------------------------------------------------------------------

class CalcComponent final : public IChannelCalcComponent,
                            public ICalculationSite,
                            public ICalculationSiteData,
                            public IRecordDataChannels,
                            public CalculationComponentApi,
                            public Counted {
 public:
  // Neither argument is counted or owned, so both must outlive the component. A null hostDocument
  // is accepted: Open then evaluates formulas without a creation context.
  CalcComponent(HostDoc::DataDocument& document, IUnknown* hostDocument)
      : doc_(document), hostDocument_(hostDocument) {}

  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    // IUnknown is answered through IChannelCalcComponent each time. The class has several IUnknown
    // bases at different addresses, and COM compares objects by this one pointer.
    // CalculationComponentApi has no interface id here; CalculationComponentOf reaches it by a
    // cast.
    if (iid == IID_IUnknown || iid == IID_IChannelCalcComponent)
      return Give(static_cast<IChannelCalcComponent*>(this), out);
    if (iid == IID_ICalculationSite) return Give(static_cast<ICalculationSite*>(this), out);
    if (iid == IID_ICalculationSiteData) return Give(static_cast<ICalculationSiteData*>(this), out);
    if (iid == IID_IRecordDataChannels) return Give(static_cast<IRecordDataChannels*>(this), out);
    return E_NOINTERFACE;
  }
  KIV_COUNTED_UNKNOWN

  // IChannelCalcComponent
  HRESULT GetCalculationSite(IUnknown** site) override {
    if (!site) return E_POINTER;
    *site = static_cast<ICalculationSite*>(this);
    AddRef();
    return S_OK;
  }
  HRESULT GetChannelCalc(ULONGLONG address, LONG* classId, DWORD* flagWord,
                         IChannelCalc** calc) override;
  // Always replaces what the channel has and keeps the caller's flags, while an Installer passes
  // zero flags and lets its caller choose whether to replace.
  HRESULT InstallCalculation(LONG channel, DWORD flags, IUnknown* installation) override {
    return Install(channel, installation, flags, true);
  }
  HRESULT CreateUnitConversion(LONG channel, const WCHAR* unitText,
                               const ChannelScalingRecord* scaling, IUnknown** conversion) override;
  HRESULT ComputeExtent(IUnknown* calculation, LONG start, LONG end, double* high,
                        double* low) override;
  HRESULT GetSourceName(CalcSourceRef source, Qor::String* name) override;

  // ICalculationSite
  HRESULT GetTickState(LONG tick) override {
    // A tick counts as present when the longest record reaches it, whichever record that is. With
    // records of 100 and 250 ticks, tick 249 gives S_OK and tick 250 gives S_FALSE; with no
    // records every tick gives S_FALSE.
    std::int32_t longest = 0;
    for (int r = 0; r < doc_.RecordCount(); ++r) longest = std::max(longest, doc_.RecordLength(r));
    return tick >= 0 && tick < longest ? S_OK : S_FALSE;
  }
  // ICalculationSiteData
  HRESULT GetSampleInterval(double* seconds) override {
    if (!seconds) return E_POINTER;
    *seconds = doc_.SampleInterval();
    return S_OK;
  }
  HRESULT GetRecordCount(LONG* count) override {
    if (!count) return E_POINTER;
    *count = doc_.RecordCount();
    return S_OK;
  }
  HRESULT GetRecordLength(LONG record, LONG* ticks) override {
    if (!ticks) return E_POINTER;
    if (record < 0 || record >= doc_.RecordCount()) return E_INVALIDARG;
    *ticks = doc_.RecordLength(record);
    return S_OK;
  }
  // IRecordDataChannels
  HRESULT GetChannel(ULONGLONG address, IUnknown** channel) override;

  // CalculationComponentApi
  void SetCalcTypeResolver(CalcTypeResolver resolver) override { resolver_ = std::move(resolver); }
  std::vector<double> ReadChannel(int channel, int record) override;
  // Zero means either that nothing is installed or that it was installed with zero flags; the two
  // cannot be told apart here.
  DWORD InstallFlags(int channel) const override {
    const auto it = calcs_.find(channel);
    return it != calcs_.end() ? it->second.installFlags : 0;
  }
  // The key may be negative: the channel object of a calculation type carries the negated type id
  // and counts its preparations under it.
  int Preparations(int channel) const override {
    const auto it = preparations_.find(channel);
    return it != preparations_.end() ? it->second : 0;
  }
  // The text is asked of the installed calculation on every call, not kept here, so a later change
  // to the calculation's text shows at once. Nothing installed, or a failing GetText, gives an
  // empty string.
  std::u16string ChannelFormula(int channel) const override {
    const auto it = calcs_.find(channel);
    Qor::String text;
    if (it == calcs_.end() || FAILED(it->second.calculation->GetText(&text))) return {};
    return std::u16string(text.View());
  }

  // The installer's work: `replace` false leaves an existing calculation (S_FALSE).
  HRESULT Install(LONG channel, IUnknown* installation, DWORD flags, bool replace);
  void Prepared(int channel) { ++preparations_[channel]; }
  // A formula's values (before gain and intercept) at every tick of a record. Throws
  // HostFormula::FormulaError for a text the engine cannot parse.
  std::vector<double> Values(const std::u16string& text, int record);
  // The enumerator of a parsed formula for a record, or a failure.
  HRESULT Open(const HostFormula::Formula& formula, int record, IUnknown** result);
  // Refuses the negated ids of calculation types too, so a caller that accepts those has to deal
  // with them before this test.
  bool ValidChannel(LONG channel) const { return channel >= 0 && channel < doc_.ChannelCount(); }

 private:
  ~CalcComponent() override = default;

  // What GetChannelCalc reports of a channel. The class id and flag word are read once, during
  // Install, and are not refreshed if the calculation changes them later.
  struct Installed {
    // The counted reference that keeps an installed calculation alive; installing another on the
    // channel, or the end of the component, gives it up.
    ComPtr<IHostCalculation> calculation;
    LONG classId = 0;
    DWORD flagWord = 0;
    DWORD installFlags = 0;
  };
  HostDoc::DataDocument& doc_;
  IUnknown* hostDocument_;  // not held: the data document holds this component
  // Its functions are empty until SetCalcTypeResolver is called. Without an install function a
  // negative channel is simply invalid, without a name function source names fall back to vchN,
  // and without an open function a formula's virtual channels give null.
  CalcTypeResolver resolver_;
  // Keyed by record channels only. A calculation installed on a negated type id goes to the
  // resolver and leaves no entry here.
  std::map<int, Installed> calcs_;
  // Kept apart from calcs_, so a channel's unit conversion survives the replacement of its
  // calculation and may exist before there is one.
  std::map<int, ComPtr<IUnitConversion>> conversions_;
  std::map<int, int> preparations_;
};

// A channel object of the record data.
class ChannelObject final : public IHostChannel, public ICalcHolder, public Counted {
 public:
  // Holds a counted reference to the component, given back in the destructor. The component keeps
  // no list of its channel objects, so this makes no cycle. The channel is a record channel's
  // index or a negated calculation type id.
  ChannelObject(CalcComponent* component, LONG channel) : component_(component), channel_(channel) {
    component_->AddRef();
  }
  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (iid == IID_IUnknown || iid == IID_IHostChannel)
      return Give(static_cast<IHostChannel*>(this), out);
    if (iid == IID_ICalcHolder) return Give(static_cast<ICalcHolder*>(this), out);
    return E_NOINTERFACE;
  }
  KIV_COUNTED_UNKNOWN
  HRESULT GetChannelIndex(LONG* channel) override {
    if (!channel) return E_POINTER;
    *channel = channel_;
    return S_OK;
  }
  HRESULT GetCalculationComponent(IUnknown** component) override {
    if (!component) return E_POINTER;
    return component_->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(component));
  }
  // Does no calculation work: it only adds one to the count that Preparations reports for this
  // channel.
  HRESULT PrepareCalculation() override {
    component_->Prepared(channel_);
    return S_OK;
  }

 private:
  ~ChannelObject() override { component_->Release(); }
  CalcComponent* component_;
  LONG channel_;
};

// ---- formula calculation: class object and enumerator ------------------------------------------

class FormulaEnum final : public Kiv::HostCalcEnumSlots, public Counted {
 public:
  // The component is not held: the enumerator lives inside a calculation that the component
  // holds, and a counted reference would keep both alive for ever.
  FormulaEnum(ICalcEnumClass2* classObject, CalcComponent* component)
      : class_(classObject), component_(component) {}
  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (iid == IID_IUnknown || iid == IID_ICalcEnum)
      return Give(static_cast<ICalcEnum*>(this), out);
    return E_NOINTERFACE;
  }
  KIV_COUNTED_UNKNOWN
  HRESULT GetTypeId(LONG* typeId) override { return class_->GetTypeId(typeId); }
  // The pointer is handed out without a reference being added. That is enough because the class
  // object is the static g_formulaClass, whose reference counts have no effect.
  HRESULT GetClass(ICalcEnumClass2** classObject) override {
    if (classObject) *classObject = class_;
    return S_OK;
  }
  // Parses the text; E_INVALIDARG (and no formula) when the engine refuses it.
  HRESULT SetSettingsText(const Qor::String* text, DWORD* flags) override {
    // The text is stored before it is parsed, so GetSettingsText returns it even when it is
    // refused. The old formula and whatever was opened from it go first, so a failed parse cannot
    // leave the previous calculation running under the new text.
    text_ = text ? std::u16string(text->View()) : std::u16string();
    formula_.reset();
    Close();
    try {
      formula_ = HostFormula::Formula::Parse(text_, Host::Instance().CalcClasses());
    } catch (const std::exception&) {
      return E_INVALIDARG;
    }
    // Reached only after a successful parse; on E_INVALIDARG the caller's flags are left as they
    // were.
    if (flags)
      *flags = formula_->ResultKind() == HostFormula::Formula::Kind::kEvents ? kCalcKindEvents
                                                                             : kCalcKindSampled;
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
  // Opens the formula for the record (the sources are the formula's own).
  HRESULT SetSources(LONG recordIndex, LONG, IUnknown* const*, IUnknown* const*, double,
                     DWORD) override {
    // The previous result is released before the pointer is written again, since opened_ is a
    // plain pointer and overwriting it would lose its reference. It also means that a failed open
    // leaves no result of an earlier record behind.
    Close();
    if (!formula_ || !component_) return E_FAIL;
    return component_->Open(*formula_, recordIndex, &opened_);
  }
  // The tick is not used: the answer tells whether SetSources has left an opened result.
  HRESULT SetPosition(LONG) override { return opened_ ? S_OK : S_FALSE; }
  HRESULT ReleaseSources() override {
    Close();
    return S_OK;
  }
  // Without a parsed formula the kind is the one for sampled results, as events are reported only
  // when the formula says so.
  HRESULT GetKind(DWORD* kind) override {
    if (!kind) return E_POINTER;
    *kind = formula_ && formula_->ResultKind() == HostFormula::Formula::Kind::kEvents ? 0x801B0002u
                                                                                      : 0x801B0001u;
    return S_OK;
  }

 private:
  ~FormulaEnum() override { Close(); }
  // May run any number of times: the pointer is cleared after the release, so a second call does
  // nothing.
  void Close() {
    if (opened_) opened_->Release();
    opened_ = nullptr;
  }
  ICalcEnumClass2* class_;
  // Valid only while the component lives. An enumerator kept past it must not call SetSources with
  // a parsed formula, which would use this pointer.
  CalcComponent* component_;  // not counted
  std::u16string text_;
  std::unique_ptr<HostFormula::Formula> formula_;
  // One owned reference, filled by CalcComponent::Open and released by Close.
  IUnknown* opened_ = nullptr;
};

// The formula engine's class object. It exists once, as the static g_formulaClass, and makes a
// FormulaEnum for each calculation. It carries no state, so all callers can share it.
class FormulaClass final : public ICalcEnumClass2 {
 public:
  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (iid == IID_IUnknown || iid == IID_IKivClassObject || iid == IID_ICalcEnumClass2) {
      *out = static_cast<ICalcEnumClass2*>(this);
      return S_OK;
    }
    // Calculation enumerators over a data document (host/formula_service.h).
    if (iid == IID_IHostFormulaService) return GetFormulaService(out);
    return E_NOINTERFACE;
  }
  // The object is static and never deleted, so the count is a constant and QueryInterface hands
  // out pointers without adding to it.
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }
  // The class number in the lower 16 bits is 0, which is the number GetChannelCalcService and
  // CreateChannelCalcObject look for together with this GUID.
  HRESULT GetTypeId(LONG* typeId) override {
    if (!typeId) return E_POINTER;
    *typeId = static_cast<LONG>(
        static_cast<DWORD>(Host::Instance().RegisterGuid(KivFormulaCalcGUID)) << 16);
    return S_OK;
  }
  HRESULT GetCategory(const GUID** category) override {
    if (!category) return E_POINTER;
    *category = &CATID_CalcEnumClasses;
    return S_OK;
  }
  HRESULT GetName(BSTR* name) override {
    if (!name) return E_POINTER;
    // The string already in *name is freed first, so the caller must pass either null or a valid
    // BSTR, never an uninitialised variable. The new string is the caller's to free.
    SysFreeString(*name);
    *name = SysAllocString(u"Formula");
    return S_OK;
  }
  HRESULT IsCategory(const GUID* category) override {
    return category && *category == CATID_CalcEnumClasses ? S_OK : S_FALSE;
  }
  HRESULT GetName(Qor::String* name) override {
    if (!name) return E_POINTER;
    *name = Qor::String(u"Formula");
    return S_OK;
  }
  HRESULT GetDescription(Qor::String* description) override {
    if (!description) return E_POINTER;
    *description = Qor::String(u"A calculation text of the host's formula engine.");
    return S_OK;
  }
  HRESULT GetClassInteger(LONG* value) override {
    if (!value) return E_POINTER;
    *value = 0;
    return S_OK;
  }
  HRESULT GetHostValue(LONG* value) override {
    if (value) *value = 0;
    return E_NOTIMPL;
  }
  // `context` is the calculation site (ICalculationSite) of a data document's component.
  HRESULT CreateEnum(void* context, ICalcEnum** result) override {
    if (!result) return E_POINTER;
    *result = nullptr;
    // The pointer arrives untyped, so it must have been an ICalculationSite pointer when it was
    // passed. Any other face of the component has a different address and would be misread here.
    // The dynamic_cast then refuses sites that belong to some other implementation.
    auto* component =
        context ? dynamic_cast<CalcComponent*>(static_cast<ICalculationSite*>(context)) : nullptr;
    if (!component) return E_INVALIDARG;
    *result = new FormulaEnum(this, component);
    return S_OK;
  }
  HRESULT CreateInstance(IUnknown*, void*, IUnknown** result) override {
    if (result) *result = nullptr;
    return CLASS_E_NOAGGREGATION;
  }
};

FormulaClass g_formulaClass;

// ---- host calculation objects ------------------------------------------------------------------

// What every host calculation keeps: its text, source, flags, gain and intercept.
struct CalcState {
  std::u16string text;
  // With no source, a gain of 1 and an intercept of 0, a calculation that never had SetSource
  // called leaves its values unscaled.
  CalcSourceRef source{kNoSource, 0xC0000000u};
  DWORD sourceFlags = 0;
  DWORD textFlags = 0;
  double gain = 1.0;
  double intercept = 0.0;
};

// The channel-calculation object a module calculation aggregates.
class HostChannelCalc final : public ComAggregatable,
                              public IHostChannelCalc,
                              public IHostCalculation {
 public:
  explicit HostChannelCalc(IUnknown* outer) : ComAggregatable(outer) {}
  CARDYX_DELEGATING_UNKNOWN

  HRESULT Bind(IUnknown* classObject, LONG channel, IUnknown*, IUnknown* enumerator) override {
    // Both members are emptied first, so a null argument unbinds. An object that lacks the wanted
    // interface leaves the member empty too, and the result is still S_OK: GetClassId then gives 0
    // and SetText does no parsing.
    classObject_.Reset();
    if (classObject)
      classObject->QueryInterface(IID_IKivClassObject, classObject_.ReleaseAndGetVoidAddress());
    channel_ = channel;
    enumerator_.Reset();
    if (enumerator)
      enumerator->QueryInterface(IID_ICalcEnum, enumerator_.ReleaseAndGetVoidAddress());
    return S_OK;
  }
  HRESULT SetSource(const CalcSourceRef* source, DWORD flags, double gain,
                    double intercept) override {
    state_.source = source ? *source : CalcSourceRef{kNoSource, 0xC0000000u};
    state_.sourceFlags = flags;
    state_.gain = gain;
    state_.intercept = intercept;
    return S_OK;
  }
  // Stores the text; with a bound formula enumerator, the enumerator's parse is the result.
  HRESULT SetText(const Qor::String* text, DWORD flags) override {
    // The text stays stored even if the enumerator refuses it. A caller that sees a failure should
    // not take it to mean that the earlier text is still in place.
    state_.text = text ? std::u16string(text->View()) : std::u16string();
    state_.textFlags = flags;
    if (!enumerator_) return S_OK;
    const Qor::String copy(state_.text);
    DWORD kind = 0;
    return enumerator_->SetSettingsText(&copy, &kind);
  }
  HRESULT GetInstallation(IUnknown** installation) override {
    if (!installation) return E_POINTER;
    return QueryInterface(IID_IHostCalculation, reinterpret_cast<void**>(installation));
  }

  HRESULT GetText(Qor::String* text) override {
    if (!text) return E_POINTER;
    *text = Qor::String(state_.text);
    return S_OK;
  }
  HRESULT GetScaling(CalcSourceRef* source, double* gain, double* intercept) override {
    if (source) *source = state_.source;
    if (gain) *gain = state_.gain;
    if (intercept) *intercept = state_.intercept;
    return S_OK;
  }
  // Gives the module calculation this object is part of, without a reference for the caller.
  // GetChannelCalc adds one before passing it on; CalcComponent::Install only uses it briefly and
  // adds none.
  HRESULT GetOuterCalc(IChannelCalc** outer) override {
    if (!outer) return E_POINTER;
    *outer = nullptr;
    if (!IsAggregated()) return S_FALSE;
    IChannelCalc* calc = nullptr;
    if (SUCCEEDED(ControllingUnknown()->QueryInterface(IID_IChannelCalc,
                                                       reinterpret_cast<void**>(&calc))) &&
        calc) {
      // QueryInterface added a reference to the outer object. Keeping it would let the inner
      // object hold its own owner, and neither would ever be freed.
      calc->Release();  // not counted: this object lives inside it
      *outer = calc;
    }
    return *outer ? S_OK : S_FALSE;
  }
  // Without a bound class object the id is 0 and the call still succeeds.
  HRESULT GetClassId(LONG* classId) override {
    if (!classId) return E_POINTER;
    *classId = 0;
    return classObject_ ? classObject_->GetTypeId(classId) : S_OK;
  }

 protected:
  HRESULT QueryOwnInterface(REFIID iid, void** out) override {
    if (iid == IID_IHostChannelCalc) {
      *out = static_cast<IHostChannelCalc*>(this);
    } else if (iid == IID_IHostCalculation) {
      *out = static_cast<IHostCalculation*>(this);
    } else {
      return E_NOINTERFACE;
    }
    return S_OK;
  }

 private:
  ComPtr<IKivClassObject> classObject_;
  ComPtr<ICalcEnum> enumerator_;
  LONG channel_ = -1;
  CalcState state_;
};

// The plain formula calculation.
class TextCalc final : public ComAggregatable,
                       public ITextCalculation,
                       public IHostCalculation,
                       public PreviewCalcFace {
 public:
  explicit TextCalc(IUnknown* outer) : ComAggregatable(outer) {}
  CARDYX_DELEGATING_UNKNOWN

  HRESULT SetTexts(const Qor::String* formula, const Qor::String* second, DWORD) override {
    text_ = formula ? std::u16string(formula->View()) : std::u16string();
    second_ = second ? std::u16string(second->View()) : std::u16string();
    return S_OK;
  }
  HRESULT GetText(Qor::String* text) override {
    if (!text) return E_POINTER;
    *text = Qor::String(text_);
    return S_OK;
  }
  // The scaling is fixed, so for this calculation ReadChannel applies the channel's unit
  // conversion alone.
  HRESULT GetScaling(CalcSourceRef* source, double* gain, double* intercept) override {
    if (source) *source = CalcSourceRef{kNoSource, 0xC0000000u};
    if (gain) *gain = 1.0;
    if (intercept) *intercept = 0.0;
    return S_OK;
  }
  // There is no module calculation around this one. An installed TextCalc therefore keeps a flag
  // word of 0, and GetChannelCalc returns S_OK with a null calculation; its class id is what tells
  // that the channel has one.
  HRESULT GetOuterCalc(IChannelCalc** outer) override {
    if (!outer) return E_POINTER;
    *outer = nullptr;
    return S_FALSE;
  }
  HRESULT GetClassId(LONG* classId) override {
    if (!classId) return E_POINTER;
    *classId = static_cast<LONG>(TextClassId());
    return S_OK;
  }

 protected:
  HRESULT QueryOwnInterface(REFIID iid, void** out) override {
    if (iid == IID_ITextCalculation) {
      *out = static_cast<ITextCalculation*>(this);
    } else if (iid == IID_IHostCalculation) {
      *out = static_cast<IHostCalculation*>(this);
    } else if (iid == IID_IHostPreviewCalculation) {
      *out = static_cast<IHostPreviewCalculation*>(this);
    } else {
      return E_NOINTERFACE;
    }
    return S_OK;
  }

 private:
  // Replaces the formula and leaves second_ alone. If the calculation is already installed, the
  // next read of its channel uses the new text, because the component asks for the text each time.
  void TakeFormula(const std::u16string& formula) override { text_ = formula; }
  std::u16string text_;
  std::u16string second_;
};

// ---- the channel-calculation service -----------------------------------------------------------

class Installer final : public IChannelCalcInstaller, public Counted {
 public:
  // The counted reference keeps the component alive until the installer is released, even if the
  // channel object it was made from has gone.
  Installer(CalcComponent* component, LONG channel) : component_(component), channel_(channel) {
    component_->AddRef();
  }
  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (iid == IID_IUnknown || iid == IID_IChannelCalcInstaller)
      return Give(static_cast<IChannelCalcInstaller*>(this), out);
    return E_NOINTERFACE;
  }
  KIV_COUNTED_UNKNOWN
  HRESULT Install(IUnknown* calculation, VARIANT_BOOL replace) override {
    // Only VARIANT_TRUE, which is -1, asks for replacement. Any other value, 1 included, leaves an
    // existing calculation in place and returns S_FALSE.
    return component_->Install(channel_, calculation, 0, replace == VARIANT_TRUE);
  }

 private:
  ~Installer() override { component_->Release(); }
  CalcComponent* component_;
  LONG channel_;
};

class CalcService final : public IChannelCalcService {
 public:
  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (iid == IID_IUnknown || iid == IID_IChannelCalcService) {
      *out = static_cast<IChannelCalcService*>(this);
      return S_OK;
    }
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }
  HRESULT CreateInstaller(IUnknown* channel, IUnknown*,
                          IChannelCalcInstaller** installer) override {
    if (!installer) return E_POINTER;
    *installer = nullptr;
    if (!channel) return E_INVALIDARG;
    ComPtr<IHostChannel> face;
    if (FAILED(channel->QueryInterface(IID_IHostChannel, face.ReleaseAndGetVoidAddress())) || !face)
      return E_NOINTERFACE;
    // The channel object supplies both halves of the installer: its index, negative for a
    // calculation type, and its component.
    LONG index = -1;
    face->GetChannelIndex(&index);
    ComPtr<IUnknown> raw;
    face->GetCalculationComponent(raw.ReleaseAndGetAddressOf());
    ComPtr<IChannelCalcComponent> component;
    if (raw) raw->QueryInterface(IID_IChannelCalcComponent, component.ReleaseAndGetVoidAddress());
    // An Installer calls CalcComponent directly, so a component of another class is refused
    // although it offers the same interface. The local references keep the component alive until
    // the Installer has added its own.
    auto* owner = component ? dynamic_cast<CalcComponent*>(component.Get()) : nullptr;
    if (!owner) return E_NOINTERFACE;
    *installer = new Installer(owner, index);
    return S_OK;
  }
};

CalcService g_calcService;

// ---- CalcComponent
// -------------------------------------------------------------------------------

HRESULT CalcComponent::GetChannelCalc(ULONGLONG address, LONG* classId, DWORD* flagWord,
                                      IChannelCalc** calc) {
  // The results are all optional and are cleared before any test, so a caller can rely on zeros
  // and null whenever the call fails or finds nothing.
  if (classId) *classId = 0;
  if (flagWord) *flagWord = 0;
  if (calc) *calc = nullptr;
  // Only addresses of record channels are answered. The lower 32 bits are then the key into
  // calcs_, and a channel without a calculation gives S_FALSE, not an error.
  if ((address >> 32) != kRecordChannelKind) return E_INVALIDARG;
  const auto it = calcs_.find(static_cast<int>(static_cast<std::uint32_t>(address)));
  if (it == calcs_.end()) return S_FALSE;
  if (classId) *classId = it->second.classId;
  if (flagWord) *flagWord = it->second.flagWord;
  if (calc) {
    it->second.calculation->GetOuterCalc(calc);
    if (*calc) (*calc)->AddRef();
  }
  return S_OK;
}

HRESULT CalcComponent::Install(LONG channel, IUnknown* installation, DWORD flags, bool replace) {
  if (!installation) return E_POINTER;
  // Must come before ValidChannel, which refuses negative numbers. Channel -5 hands the
  // calculation's text to type 5; the calculation object itself is not kept, and `flags` and
  // `replace` have no effect.
  if (channel < 0 && resolver_.install) {
    // A calculation type's channel (-id): the type takes the calculation's text.
    ComPtr<IHostCalculation> calculation;
    Qor::String text;
    if (FAILED(installation->QueryInterface(IID_IHostCalculation,
                                            calculation.ReleaseAndGetVoidAddress())) ||
        !calculation || FAILED(calculation->GetText(&text)))
      return E_NOINTERFACE;
    return resolver_.install(-channel, std::u16string(text.View()));
  }
  if (!ValidChannel(channel)) return E_INVALIDARG;
  if (!replace && calcs_.count(channel)) return S_FALSE;
  // The entry is completed before it is stored, so an object that is not a host calculation leaves
  // the channel's present calculation untouched.
  Installed entry;
  if (FAILED(installation->QueryInterface(IID_IHostCalculation,
                                          entry.calculation.ReleaseAndGetVoidAddress())) ||
      !entry.calculation)
    return E_NOINTERFACE;
  entry.calculation->GetClassId(&entry.classId);
  IChannelCalc* outer = nullptr;
  // The pointer is not counted and must not be released here; the calculation held in `entry`
  // keeps it valid. Without an outer calculation the flag word stays 0.
  if (entry.calculation->GetOuterCalc(&outer) == S_OK && outer) outer->GetFlags(&entry.flagWord);
  entry.installFlags = flags;
  calcs_[channel] = std::move(entry);
  return S_OK;
}

HRESULT CalcComponent::CreateUnitConversion(LONG channel, const WCHAR* unitText,
                                            const ChannelScalingRecord* scaling,
                                            IUnknown** conversion) {
  if (!conversion || !scaling) return E_POINTER;
  *conversion = nullptr;
  if (!ValidChannel(channel)) return E_INVALIDARG;
  auto* made = new UnitConversion(unitText ? std::u16string(unitText) : std::u16string(), *scaling);
  // The new object starts with one reference, which the map takes over; the next line adds the
  // caller's own. A later conversion for the channel drops only the map's reference, so one
  // already handed out stays usable.
  conversions_[channel].Attach(made);
  made->AddRef();
  *conversion = made;
  return S_OK;
}

HRESULT CalcComponent::GetSourceName(CalcSourceRef source, Qor::String* name) {
  if (!name) return E_POINTER;
  if (source.id == kNoSource) return E_INVALIDARG;
  std::u16string text;
  if (resolver_.name) {
    text = resolver_.name(source.id);
  } else {
    // The digits are plain ASCII, so widening them one by one gives correct UTF-16: id 7 becomes
    // vch7.
    const std::string digits = std::to_string(source.id);
    text = u"vch" + std::u16string(digits.begin(), digits.end());
  }
  // An empty name from the resolver means that it knows no such type.
  if (text.empty()) return E_INVALIDARG;
  *name = Qor::String(text);
  return S_OK;
}

HRESULT CalcComponent::GetChannel(ULONGLONG address, IUnknown** channel) {
  if (!channel) return E_POINTER;
  *channel = nullptr;
  const LONG index = static_cast<LONG>(static_cast<std::uint32_t>(address));
  // The name test makes sure the type exists. An index of 0 is not accepted as a type, since its
  // negated id would be the same as record channel 0.
  if ((address >> 32) == kAddressKindCalcType && resolver_.install && index > 0 &&
      !resolver_.name(index).empty()) {
    // A calculation type: its channel object carries the negated type id.
    *channel = static_cast<IHostChannel*>(new ChannelObject(this, -index));
    return S_OK;
  }
  if ((address >> 32) != kRecordChannelKind || !ValidChannel(index)) return E_INVALIDARG;
  *channel = static_cast<IHostChannel*>(new ChannelObject(this, index));
  return S_OK;
}

HRESULT CalcComponent::Open(const HostFormula::Formula& formula, int record, IUnknown** result) {
  HostFormula::EvalContext context;
  context.document = &doc_;
  // The record and the sampling flag are fixed at this point. The flag is set only while the
  // document reports the record as being sampled, so an enumerator opened earlier keeps the flags
  // it was opened with.
  context.record = record;
  context.flags = doc_.IsSampling(record) ? 0x80000000u : 0u;
  // The document's record component is the creation context of the calculations the formula
  // makes (the data document holds it for its life).
  ComPtr<ITrellDataDocument> data;
  ComPtr<IUnknown> records;
  if (hostDocument_ != nullptr &&
      SUCCEEDED(
          hostDocument_->QueryInterface(IID_ITrellDataDocument, data.ReleaseAndGetVoidAddress())) &&
      data && SUCCEEDED(data->GetRecordComponent(records.ReleaseAndGetAddressOf())))
    context.creationContext = records.Get();
  // Lets a formula read other calculation types through the resolver: it gets the type's number
  // and the record, and null when no open function is set.
  context.virtualChannel = [this](int vch, int r) -> IUnknown* {
    return resolver_.open ? resolver_.open(vch, r) : nullptr;
  };
  return formula.Open(context, result);
}

std::vector<double> CalcComponent::Values(const std::u16string& text, int record) {
  const std::int32_t length = doc_.RecordLength(record);
  // Every tick starts as NaN, so a formula that cannot be opened, or delivers only part of the
  // record, leaves NaN in the rest and the result still has the record's full length.
  std::vector<double> values(static_cast<std::size_t>(std::max(0, length)), kNaN);
  const auto formula = HostFormula::Formula::Parse(text, Host::Instance().CalcClasses());
  ComPtr<IUnknown> opened;
  if (FAILED(Open(*formula, record, opened.ReleaseAndGetAddressOf())) || !opened) return values;

  // Sampled results are tried first; what does not offer them is read as events below.
  ComPtr<IEnumFloatEx> sampled;
  if (SUCCEEDED(opened->QueryInterface(IID_IEnumFloatEx, sampled.ReleaseAndGetVoidAddress())) &&
      sampled) {
    std::vector<float> buffer(values.size());
    LONG delivered = 0;
    // The whole record is asked for in one call. The delivered count, not the return code, decides
    // how many values are copied; it is limited to the record's length to stay within both
    // buffers.
    sampled->Next(length, buffer.data(), &delivered);
    for (LONG t = 0; t < std::min(delivered, length); ++t)
      values[static_cast<std::size_t>(t)] = buffer[static_cast<std::size_t>(t)];
    return values;
  }
  ComPtr<IEnumEventEx> events;
  if (FAILED(opened->QueryInterface(IID_IEnumEventEx, events.ReleaseAndGetVoidAddress())) ||
      !events)
    return values;
  LONG size = 0;
  // A smaller event would make the copy below read past the end of the last one. A larger one is
  // accepted, as only its leading QorEventBase is used.
  if (FAILED(events->GetEventSize(&size)) || size < static_cast<LONG>(sizeof(QorEventBase)))
    return values;
  constexpr LONG kBlock = 64;
  std::vector<std::uint8_t> buffer(static_cast<std::size_t>(size) * kBlock);
  std::vector<std::pair<std::int32_t, double>> held;
  for (;;) {
    LONG count = 0, next = 0;
    // The enumerator keeps its own position, so each call goes on where the last one stopped. The
    // first argument is the buffer's size in bytes, room for 64 events.
    const HRESULT hr = events->Next(size * kBlock, length, buffer.data(), &count, &next);
    if (FAILED(hr)) break;
    for (LONG k = 0; k < count; ++k) {
      QorEventBase e;
      // Events lie `size` bytes apart, which may be more than sizeof(QorEventBase). Copying the
      // bytes avoids reading through a pointer that may not be aligned for the structure.
      std::memcpy(&e, buffer.data() + static_cast<std::size_t>(k) * static_cast<std::size_t>(size),
                  sizeof e);
      held.emplace_back(e.tick, e.value);
    }
    // A short block ends at the end tick or the record's end; no events at all while the record
    // is still being sampled means nothing more is there yet.
    if (hr == S_FALSE || next >= length || count == 0) break;
  }
  // Each event's value holds from its tick up to the next event's, and the last one's to the
  // record's end. In a record of 10 ticks, events of 5.0 at tick 2 and 7.0 at tick 6 give NaN at 0
  // and 1, 5.0 at 2 to 5 and 7.0 at 6 to 9. Of two events at one tick the later wins, as the
  // earlier one's span is empty.
  for (std::size_t k = 0; k < held.size(); ++k) {
    const std::int32_t from = std::clamp<std::int32_t>(held[k].first, 0, length);
    const std::int32_t to =
        k + 1 < held.size() ? std::clamp<std::int32_t>(held[k + 1].first, 0, length) : length;
    for (std::int32_t t = from; t < to; ++t) values[static_cast<std::size_t>(t)] = held[k].second;
  }
  return values;
}

std::vector<double> CalcComponent::ReadChannel(int channel, int record) {
  const auto it = calcs_.find(channel);
  // An empty result means no calculation or no such record; a formula that cannot be evaluated
  // gives a full-length result of NaN instead.
  if (it == calcs_.end() || record < 0 || record >= doc_.RecordCount()) return {};
  Qor::String text;
  it->second.calculation->GetText(&text);
  double gain = 1.0, intercept = 0.0;
  it->second.calculation->GetScaling(nullptr, &gain, &intercept);
  double scale = 1.0, offset = 0.0;
  const auto conversion = conversions_.find(channel);
  if (conversion != conversions_.end() && conversion->second)
    conversion->second->GetConversion(&scale, &offset);
  std::vector<double> values;
  try {
    values = Values(std::u16string(text.View()), record);
  } catch (const std::exception&) {
    return std::vector<double>(static_cast<std::size_t>(doc_.RecordLength(record)), kNaN);
  }
  // The calculation's gain and intercept come first, then the channel's unit conversion. With gain
  // 2, intercept 1, offset 3 and scale 0.5, a value of 4 becomes (8 + 1 + 3) * 0.5 = 6. NaN stays
  // NaN.
  for (double& v : values) v = (gain * v + intercept + offset) * scale;
  return values;
}

HRESULT CalcComponent::ComputeExtent(IUnknown* calculation, LONG start, LONG end, double* high,
                                     double* low) {
  if (!calculation || !high || !low) return E_POINTER;
  ComPtr<IHostCalculation> calc;
  if (FAILED(calculation->QueryInterface(IID_IHostCalculation, calc.ReleaseAndGetVoidAddress())) ||
      !calc)
    return E_NOINTERFACE;
  Qor::String text;
  calc->GetText(&text);
  // Starting from the opposite infinities lets the first finite value set both limits without a
  // special case.
  double top = -std::numeric_limits<double>::infinity();
  double bottom = std::numeric_limits<double>::infinity();
  bool any = false;
  try {
    for (int r = 0; r < doc_.RecordCount(); ++r) {
      // These are the formula's own values: neither the calculation's gain and intercept nor a
      // channel's unit conversion is applied to the extent.
      const std::vector<double> values = Values(std::u16string(text.View()), r);
      // `end` is inclusive and is cut to each record's last tick. With start 0 and end 999, a
      // record of 500 ticks is read from 0 to 499; an empty record gives -1 and the loop does not
      // run.
      const LONG last = std::min<LONG>(end, static_cast<LONG>(values.size()) - 1);
      for (LONG t = std::max<LONG>(start, 0); t <= last; ++t) {
        const double v = values[static_cast<std::size_t>(t)];
        if (!std::isfinite(v)) continue;
        top = std::max(top, v);
        bottom = std::min(bottom, v);
        any = true;
      }
    }
  } catch (const std::exception&) {
    return E_INVALIDARG;
  }
  // No finite value in the range: *high and *low are left as the caller had them, so they may be
  // read only after S_OK.
  if (!any) return S_FALSE;
  *high = top;
  *low = bottom;
  return S_OK;
}

}  // namespace

// The caller receives the one reference the component is created with. The cast picks the same
// IUnknown that QueryInterface returns for IID_IUnknown.
IUnknown* CreateCalculationComponent(HostDoc::DataDocument& document, IUnknown* hostDocument) {
  return static_cast<IChannelCalcComponent*>(new CalcComponent(document, hostDocument));
}

CalculationComponentApi* CalculationComponentOf(IUnknown* component) {
  if (!component) return nullptr;
  ComPtr<IChannelCalcComponent> face;
  if (FAILED(
          component->QueryInterface(IID_IChannelCalcComponent, face.ReleaseAndGetVoidAddress())) ||
      !face)
    return nullptr;
  // The result is not counted: the local reference ends with this function, so the pointer is good
  // only as long as the caller keeps `component`. A component of another class gives null.
  return dynamic_cast<CalcComponent*>(face.Get());
}

// Finds the two static service objects by their run-time number: the channel-calculation service,
// and the formula class object under number 0 of its own GUID. Any other number, or one whose GUID
// is not registered yet, gives E_NOINTERFACE.
HRESULT GetChannelCalcService(DWORD number, REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (IsHostNumber(number, KivChannelCalcGUID, kChannelCalcServiceNumber))
    return g_calcService.QueryInterface(iid, out);
  if (IsHostNumber(number, KivFormulaCalcGUID, 0)) return g_formulaClass.QueryInterface(iid, out);
  return E_NOINTERFACE;
}

// The conversion belongs to no channel: it is not entered in any component's conversions_, so the
// caller's is the only reference.
IUnknown* CreateUnitConversionObject(std::u16string unit, const ChannelScalingRecord& range) {
  return static_cast<IUnitConversion*>(new UnitConversion(std::move(unit), range));
}

HRESULT CreateChannelCalcObject(REFCLSID clsid, IUnknown* outer, REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  // An id of 0 matches none of the branches below and ends as REGDB_E_CLASSNOTREG.
  const DWORD id = RunTimeIdOfClassId(clsid);
  if (id != 0 && IsHostNumber(id, KivChannelCalcGUID, kHostChannelCalcClassNumber)) {
    if (!outer) return CLASS_E_NOAGGREGATION;  // it lives only inside a module calculation
    return ComAggregatable::Create<HostChannelCalc>(outer, iid, out);
  }
  if (id != 0 && IsHostNumber(id, KivChannelCalcGUID, kChannelCalcTextClassNumber))
    return ComAggregatable::Create<TextCalc>(outer, iid, out);
  if (id != 0 && IsHostNumber(id, KivFormulaCalcGUID, 0)) {
    // The formula class object is a shared static and cannot become part of another object.
    if (outer) return CLASS_E_NOAGGREGATION;
    // The evaluator has its own factory; requests for other interfaces go to the shared class
    // object, which makes nothing new.
    if (iid == IID_IHostFormulaEvaluator) return CreateFormulaEvaluator(iid, out);
    return g_formulaClass.QueryInterface(iid, out);
  }
  return REGDB_E_CLASSNOTREG;
}

}  // namespace Kiv
