// channel_calc_class.cpp — the parameter channel's class objects and the calculation object.
#include "analysis/channel_calc_class.h"

#include <mutex>
#include <new>
#include <utility>

#include "analysis/calc_class.h"
#include "analysis/calc_guard.h"
#include "analysis/cardyx_data.h"
#include "foundation/branded_string.h"
#include "foundation/xqor.h"
#include "hostclient/channel_calc_helpers.h"
#include "hostclient/host_services.h"
#include "hostclient/module_state.h"
#include "hostclient/runtime_ids.h"
#include "hostclient/trell_data_child.h"
#include "hostclient/view_interfaces.h"
#include "platform/com/bstr.h"
#include "platform/com/com_object.h"

namespace Cardyx {

// Presents a calculated data channel to the host and carries out its calculation. A static class
// object creates calculations and runs the settings dialog, and it owns the heap object that
// creates and loads settings. The calculation object aggregates a host object and owns a core that
// works out scaling and formula text. Applying settings runs from the interface method into the
// core, which calls back through Site to rebind when asked, set the unit conversion and install
// the formula. Binding an enumerator to the inner object comes before giving it a source and text.
const GUID kCardyxChannelCalcGuid = {
    0x5E3B7A40, 0x2C19, 0x4F6E, {0x9D, 0x31, 0x43, 0x48, 0x41, 0x4E, 0x43, 0x43}};

namespace {

constexpr UINT kNameStringId = 104;
constexpr UINT kDescriptionStringId = 185;
constexpr std::uint16_t kCalcSubNumber = 0;
constexpr std::uint16_t kSettingsSubNumber = 1;

// The descriptor record of the two classes: class integer 0, the class GUID, sub-numbers 0 and 1
// and the cached run-time ids (constant-initialised, so that they are valid before any static
// initialiser runs). The texts come from the module's string table, which is reachable only once
// the module is attached, so they are loaded on first use.
constexpr std::int32_t kClassInteger = 0;
constinit std::atomic<std::int32_t> g_calcTypeId{0};
constinit std::atomic<std::int32_t> g_settingsTypeId{0};

struct DescriptorTexts {
  Qor::String name;
  Qor::String description;
};

// The first call fixes both texts for the rest of the run, so it must not come before the module
// is attached. If loading throws, the static stays uninitialised and the next call tries again.
const DescriptorTexts& Texts() {
  static const DescriptorTexts texts{
      LoadBrandedString(ModuleState::Instance(), kNameStringId, true),
      LoadBrandedString(ModuleState::Instance(), kDescriptionStringId, true)};
  return texts;
}

// Zero in the cache means "not resolved yet". If the lookup throws, nothing is stored, so a later
// call resolves again; the interface methods therefore call this inside CalcGuard.
std::int32_t ResolveId(std::uint16_t subNumber, std::atomic<std::int32_t>& cache) {
  const std::int32_t cached = cache.load();
  if (cached != 0) return cached;
  CalcEnums::CalcDescriptor d{nullptr,   nullptr, kClassInteger, &kCardyxChannelCalcGuid,
                              subNumber, 0};
  const std::int32_t id = CalcEnums::ResolveTypeId(d);
  cache.store(id);  // every writer writes the same value
  return id;
}

// Replaces the string in *out, so the caller must pass either null or a BSTR it owns; an
// uninitialised variable would be handed to SysFreeString. An empty text succeeds with a null
// BSTR, which by convention means an empty string.
HRESULT WriteBstr(const Qor::String& text, BSTR* out) {
  if (!out) return E_POINTER;
  SysFreeString(*out);
  *out = nullptr;
  if (text.View().empty()) return S_OK;
  // SysAllocString reads up to a terminating null, which a view does not promise; the copy
  // supplies one.
  const std::u16string copy(text.View());
  *out = SysAllocString(copy.c_str());
  return *out ? S_OK : E_OUTOFMEMORY;
}

// Equal addresses settle the usual case, because GetCategory hands out the address of the same
// constant; otherwise the values are compared. A mismatch or a null pointer gives S_FALSE, which
// is still a success code, so callers have to compare with S_OK rather than use SUCCEEDED.
HRESULT AnswerCategory(const GUID* asked, const GUID& mine) {
  if (asked == &mine) return S_OK;
  return (asked && *asked == mine) ? S_OK : S_FALSE;
}

// The module's settings behind an interface pointer, or null.
CardyxChannelCalculation::Settings* AsSettings(IUnknown* object) {
  // The result carries no reference: the one taken by the query is dropped on return, so the
  // caller's own reference must keep the object alive while the pointer is used.
  if (!object) return nullptr;
  ComPtr<IPersistObject> persist;
  if (FAILED(object->QueryInterface(IID_IPersistObject, persist.ReleaseAndGetVoidAddress())) ||
      !persist)
    return nullptr;
  // Another class may also implement IPersistObject; the cast gives null for it, and callers treat
  // that as "no usable settings".
  return dynamic_cast<CardyxChannelCalculation::Settings*>(persist.Get());
}

// Guards the installed dialog function; both the reader (RunDialog) and the writer
// (SetChannelCalcDialog) take it before touching DialogSlot.
std::mutex g_dialogLock;
// A function-local static, so the slot exists by the time it is first used, even when a dialog is
// installed during static initialisation.
ChannelCalcDialog& DialogSlot() {
  static ChannelCalcDialog dialog;
  return dialog;
}

// Returns the dialog's answer, where 2 means cancelled. With no dialog installed the answer is
// also 2, so an edit then ends without new settings.
int RunDialog(HWND parent, LONG channel, IUnknown* document,
              CardyxChannelCalculation::Settings& settings) {
  // The function is copied under the lock and called outside it. A modal dialog would otherwise
  // hold the mutex for as long as it is open, and a dialog that installs another one would
  // deadlock. The copy also keeps the running function alive if the slot is replaced meanwhile.
  ChannelCalcDialog dialog;
  {
    std::lock_guard<std::mutex> lock(g_dialogLock);
    dialog = DialogSlot();
  }
  if (!dialog) return 2;
  return dialog(parent, channel, document, settings);
}

// The document's interface of a host data document's child data under `id`, queried for `iid`.
template <class T>
ComPtr<T> ChildInterface(IUnknown* document, DWORD id, REFIID iid) {
  ComPtr<T> result;
  ComPtr<IUnknown> child = HostChildData(document, id);
  // The result code is not needed: callers test the returned pointer, which stays null when there
  // is no child or the interface is not supported.
  if (child) child->QueryInterface(iid, result.ReleaseAndGetVoidAddress());
  return result;
}

// ---- the calculation class object ---------------------------------------------------------------

class ChannelCalcClass final : public ICalculationClass, public KivClassObjectListNode {
 public:
  ChannelCalcClass() = default;
  ~ChannelCalcClass() {
    // Gives back the creation reference taken over in AttachSettingsClass. The settings class
    // object is deleted here only if nobody else still holds it.
    if (settingsClass_) settingsClass_->Release();
  }
  // Takes over the caller's reference without adding one. It does not release an earlier pointer,
  // so it is meant to be called once, as CalcClass does.
  void AttachSettingsClass(ChannelCalcSettingsClass* settingsClass) {
    settingsClass_ = settingsClass;
  }
  ChannelCalcSettingsClass* SettingsClass() const { return settingsClass_; }

  IUnknown* PrimaryInterface() override { return static_cast<ICalculationClass*>(this); }

  // Hands out the pointer without counting, since the object is a static and its lifetime does not
  // depend on references.
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (riid == IID_IUnknown || riid == IID_IKivClassObject || riid == IID_ICalculationClass) {
      *ppv = static_cast<ICalculationClass*>(this);
      return S_OK;
    }
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }

  HRESULT GetTypeId(LONG* typeId) override {
    if (!typeId) return E_POINTER;
    // Resolving the id can throw when the registry is missing; the guard turns that into an
    // HRESULT so that no exception crosses the interface.
    return CalcEnums::CalcGuard([&] {
      *typeId = ChannelCalcTypeId();
      return S_OK;
    });
  }
  HRESULT GetCategory(const GUID** category) override {
    if (!category) return E_POINTER;
    *category = &CATID_ChannelCalcClasses;
    return S_OK;
  }
  HRESULT GetName(BSTR* name) override {
    // No null check here, because WriteBstr makes it. It also frees whatever *name held before,
    // unlike the Qor::String overload, which assigns.
    return CalcEnums::CalcGuard([&] { return WriteBstr(Texts().name, name); });
  }
  HRESULT IsCategory(const GUID* category) override {
    return AnswerCategory(category, CATID_ChannelCalcClasses);
  }
  HRESULT GetName(Qor::String* name) override {
    if (!name) return E_POINTER;
    return CalcEnums::CalcGuard([&] {
      *name = Texts().name;
      return S_OK;
    });
  }
  HRESULT GetDescription(Qor::String* description) override {
    if (!description) return E_POINTER;
    return CalcEnums::CalcGuard([&] {
      *description = Texts().description;
      return S_OK;
    });
  }
  HRESULT GetClassInteger(LONG* value) override {
    if (!value) return E_POINTER;
    *value = kClassInteger;
    return S_OK;
  }

  // Edits a private copy, so cancelling leaves the caller's object as it was. Returns S_FALSE with
  // *settings null on cancel, and S_OK with one reference to the edited copy otherwise. If current
  // is null or not this module's settings, editing starts from fresh settings for the channel.
  HRESULT EditSettings(HWND parent, DWORD, IUnknown* document, ICalcRange* range, LONG channel,
                       IUnknown* current, IUnknown** settings) override {
    if (!settings) return E_POINTER;
    *settings = nullptr;
    return CalcEnums::CalcGuard([&]() -> HRESULT {
      CardyxChannelCalculation::Settings* edited = nullptr;
      if (CardyxChannelCalculation::Settings* given = AsSettings(current))
        edited = new CardyxChannelCalculation::Settings(*given);
      else
        edited = new CardyxChannelCalculation::Settings(channel);
      // Adopts the creation reference without adding one, so each early return or exception
      // deletes the copy; Detach passes that same reference to the caller.
      ComPtr<IPersistObject> holder(edited, false);
      if (RunDialog(parent, channel, document, *edited) == 2) return S_FALSE;

      double pressureFactor = 1.0, volumeFactor = 1.0;
      GetPrefixFactors(document, pressureFactor, volumeFactor);
      // With automatic range, the limits left by the dialog are replaced by the extent of the
      // formula's values over the given range.
      if (edited->autoRange) {
        CalcType source{};
        const std::u16string text = CardyxChannelCalculation::BuildExpression(
            *edited, source, pressureFactor, volumeFactor);
        // Without a range object, the whole span from tick 0 to the largest LONG is examined.
        LONG start = 0, end = 2147483647;
        if (range) range->GetRange(&start, &end);
        double high = 0, low = 0;
        // Compares with S_OK on purpose: any other answer, S_FALSE included, may leave no usable
        // extent, so the limits from the dialog stay and the edit still succeeds.
        if (ComputeRange(document, channel, *edited, text, source, start, end, high, low) == S_OK) {
          edited->high = static_cast<float>(high);
          edited->low = static_cast<float>(low);
        }
      }
      *settings = holder.Detach();
      return S_OK;
    });
  }

  HRESULT CreateCalculation(LONG channel, IUnknown* document, IUnknown** calculation) override {
    if (!calculation) return E_POINTER;
    *calculation = nullptr;
    if (!document) return E_FAIL;
    return CalcEnums::CalcGuard([&]() -> HRESULT {
      // The count is 1 from construction and 2 after the query, because an interface of the
      // aggregated inner object counts on the outer one. It returns to 1 when the holder goes, and
      // that one is the caller's. If the query fails, for example without an inner object, the
      // holder deletes the calculation.
      ComPtr<ChannelCalcObject> object(
          new ChannelCalcObject(static_cast<ICalculationClass*>(this), document, channel), false);
      return object->QueryInterface(IID_IHostChannelCalc, reinterpret_cast<void**>(calculation));
    });
  }

 private:
  // The extent of the values of `text` over [start, end] through a temporary calculation.
  HRESULT ComputeRange(IUnknown* document, LONG channel,
                       const CardyxChannelCalculation::Settings& settings,
                       const std::u16string& text, const CalcType& source, LONG start, LONG end,
                       double& high, double& low) {
    // A separate object keeps the trial run away from the calculation already on the channel; it
    // is released as soon as the extent is known.
    ComPtr<ChannelCalcObject> temporary(
        new ChannelCalcObject(static_cast<ICalculationClass*>(this), document, channel), false);
    // The interface takes a non-const IUnknown, hence the cast.
    const HRESULT hr =
        temporary->SetSettings(0, const_cast<CardyxChannelCalculation::Settings*>(&settings));
    if (FAILED(hr)) return hr;
    return temporary->ComputeExtent(text, source, start, end, high, low);
  }

  ChannelCalcSettingsClass* settingsClass_ = nullptr;  // one reference
};

// The calculation class object, its settings class object attached (constructed on first use).
ChannelCalcClass& CalcClass() {
  static ChannelCalcClass* const calcClass = [] {
    static ChannelCalcClass object;
    object.AttachSettingsClass(new ChannelCalcSettingsClass());
    return &object;
  }();
  return *calcClass;
}

}  // namespace

// Null stands for every failure: no document, no IHostChildData on it, or no such child. The
// pointer is reset after a failed call so that callers need only this one test.
ComPtr<IUnknown> HostChildData(IUnknown* document, DWORD id) {
  ComPtr<IUnknown> child;
  if (!document) return child;
  ComPtr<IHostChildData> children;
  if (FAILED(document->QueryInterface(IID_IHostChildData, children.ReleaseAndGetVoidAddress())) ||
      !children)
    return child;
  if (FAILED(children->GetChildData(id, child.ReleaseAndGetAddressOf()))) child.Reset();
  return child;
}

// Replaces the dialog for later edits; one that is already open goes on with its own copy.
void SetChannelCalcDialog(ChannelCalcDialog dialog) {
  std::lock_guard<std::mutex> lock(g_dialogLock);
  DialogSlot() = std::move(dialog);
}

// Both results are set to 1.0 before anything can fail, so callers always get usable multipliers.
// The two units are asked for separately: if pressure succeeds and volume fails, the pressure
// factor is kept and volume stays 1.
void GetPrefixFactors(IUnknown* document, double& pressureFactor, double& volumeFactor) {
  pressureFactor = 1.0;
  volumeFactor = 1.0;
  try {
    ComPtr<ICardyxDocInterface> module =
        ChildInterface<ICardyxDocInterface>(document, GetCardyxIdBase(), IID_ICardyxDocInterface);
    if (!module) return;
    double factor = 1.0;
    if (SUCCEEDED(module->GetPressureUnitValue(0, &factor))) pressureFactor = factor;
    factor = 1.0;
    if (SUCCEEDED(module->GetVolumeUnitValue(0, &factor))) volumeFactor = factor;
  } catch (const XQor&) {
    // No id registry: the document cannot answer; the factors stay 1.
  }
}

ICalculationClass* ChannelCalcClassObject() { return &CalcClass(); }
// Like the list node below, this is a borrowed pointer: no reference is added for the caller.
IPersistClassObject* ChannelCalcSettingsClassObject() { return CalcClass().SettingsClass(); }
KivClassObjectListNode* ChannelCalcClassListNode() { return &CalcClass(); }
KivClassObjectListNode* ChannelCalcSettingsClassListNode() { return CalcClass().SettingsClass(); }
std::int32_t ChannelCalcTypeId() { return ResolveId(kCalcSubNumber, g_calcTypeId); }
std::int32_t ChannelCalcSettingsTypeId() { return ResolveId(kSettingsSubNumber, g_settingsTypeId); }

// ---- settings class object ----------------------------------------------------------------------

ChannelCalcSettingsClass::ChannelCalcSettingsClass() = default;

HRESULT ChannelCalcSettingsClass::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (riid == IID_IUnknown || riid == IID_IKivClassObject || riid == IID_IPersistClassObject) {
    *ppv = static_cast<IPersistClassObject*>(this);
    AddRef();
    return S_OK;
  }
  return E_NOINTERFACE;
}

ULONG ChannelCalcSettingsClass::AddRef() { return ++refs_; }

ULONG ChannelCalcSettingsClass::Release() {
  // The new count is kept in a local because the object may no longer exist when the function
  // returns.
  const std::uint32_t n = --refs_;
  if (n == 0) {
    // The mark is set before FinalRelease so that an AddRef and Release pair during destruction
    // moves the count from 0xC0000001 to 0xC0000002 and back, never to zero, and cannot start a
    // second deletion.
    refs_ = kReleasedMark;
    FinalRelease();
  }
  return n;
}

HRESULT ChannelCalcSettingsClass::GetTypeId(LONG* typeId) {
  if (!typeId) return E_POINTER;
  return CalcEnums::CalcGuard([&] {
    *typeId = ChannelCalcSettingsTypeId();
    return S_OK;
  });
}

HRESULT ChannelCalcSettingsClass::GetCategory(const GUID** category) {
  if (!category) return E_POINTER;
  *category = &CATID_PersistSettingsClasses;
  return S_OK;
}

HRESULT ChannelCalcSettingsClass::GetName(BSTR* name) {
  return CalcEnums::CalcGuard([&] {
    // Appends to a local copy, since the cached name is shared with the calculation class.
    // "Cardyx" thus becomes "CardyxSettings".
    Qor::String text = Texts().name;
    text.AppendString(Qor::String(u"Settings"));
    return WriteBstr(text, name);
  });
}

HRESULT ChannelCalcSettingsClass::IsCategory(const GUID* category) {
  return AnswerCategory(category, CATID_PersistSettingsClasses);
}

HRESULT ChannelCalcSettingsClass::CreateSettings(REFIID iid, void** settings) {
  if (!settings) return E_POINTER;
  *settings = nullptr;
  return CalcEnums::CalcGuard([&] {
    // The holder owns the creation reference and the query adds the caller's. An unsupported iid
    // therefore deletes the fresh object and leaves *settings null. Channel -1 stands for settings
    // not yet tied to a channel.
    ComPtr<IPersistObject> fresh(new CardyxChannelCalculation::Settings(-1), false);
    return fresh->QueryInterface(iid, settings);
  });
}

HRESULT ChannelCalcSettingsClass::LoadSettings(IBinInStream* in, IUnknown** settings) {
  if (!settings) return E_POINTER;
  *settings = nullptr;
  // A refused or damaged stream gives its error and no settings object: a caller that sees a
  // failure never has to release anything.
  return CalcEnums::CalcGuard([&] {
    CardyxChannelCalculation::Settings* loaded = nullptr;
    const HRESULT hr = LoadChannelCalculationSettings(in, &loaded);
    // The creation reference of the loaded object passes to the caller as it is, so there is no
    // AddRef.
    if (loaded) *settings = static_cast<IPersistObject*>(loaded);
    return hr;
  });
}

// ---- the calculation ----------------------------------------------------------------------------

// What CardyxChannelCalculation asks of the host, answered by the host's calculation component
// and the inner channel-calculation object.
class ChannelCalcObject::Site final : public ChannelCalcSite {
 public:
  explicit Site(ChannelCalcObject& owner) : o_(owner) {}

  // An empty name means that there is no calculation component or that it refused the source.
  std::u16string SourceName(CalcType type) override {
    if (!o_.component_) return {};
    Qor::String name;
    if (FAILED(o_.component_->GetSourceName(CalcSourceRef{type.id, type.tag}, &name))) return {};
    return std::u16string(name.View());
  }

  void SetUnitConversion(std::int32_t channel, const std::u16string& unit,
                         const DisplayScaling& scaling) override {
    // The old conversion is dropped and the pointer cleared first, so without a component
    // GetTiming hands out null rather than a conversion for outdated scaling.
    if (o_.unitConversion_) {
      o_.unitConversion_->Release();
      o_.unitConversion_ = nullptr;
    }
    if (!o_.component_) return;
    const ChannelScalingRecord record{scaling.scale,    scaling.offset,   scaling.rangeHigh,
                                      scaling.rangeLow, scaling.decimals, scaling.precision,
                                      scaling.reserved};
    o_.component_->CreateUnitConversion(channel, unit.c_str(), &record, &o_.unitConversion_);
  }

  void GetPrefixFactors(double& pressure, double& volume) override {
    // Qualified because this member hides the free function of the same name.
    Cardyx::GetPrefixFactors(o_.document_, pressure, volume);
  }

  // The core's callback returns nothing, so the result is kept for InstallFormula to report. It
  // stays in force for later installs until another rebind replaces it.
  void RebindFormula(std::int32_t channel) override { o_.rebindResult_ = o_.Rebind(channel); }

  // Steps in order: source with gain and intercept, then text, then the installation made from
  // them, which the component puts on the channel. The first failure ends the sequence, so a
  // channel is not given a half-described formula. A null source is passed on as null, for a
  // formula that reads no channel.
  HRESULT InstallFormula(std::int32_t channel, const CalcType* source, double gain,
                         double intercept, const std::u16string& text) override {
    if (FAILED(o_.rebindResult_)) return o_.rebindResult_;
    if (!o_.innerCalc_ || !o_.component_) return E_NOINTERFACE;
    const CalcSourceRef ref = source ? CalcSourceRef{source->id, source->tag} : CalcSourceRef{};
    HRESULT hr =
        o_.innerCalc_->SetSource(source ? &ref : nullptr, kChannelCalcTextFlags, gain, intercept);
    if (FAILED(hr)) return hr;
    const Qor::String formula(text);
    hr = o_.innerCalc_->SetText(&formula, kChannelCalcTextFlags);
    if (FAILED(hr)) return hr;
    ComPtr<IUnknown> installation;
    hr = o_.innerCalc_->GetInstallation(installation.ReleaseAndGetAddressOf());
    if (FAILED(hr)) return hr;
    return o_.component_->InstallCalculation(channel, kChannelCalcTextFlags, installation.Get());
  }

 private:
  ChannelCalcObject& o_;
};

// Missing host parts do not make construction fail: the matching pointers stay null and the
// methods that need them return an error later. The count is already 1 here, so a balanced AddRef
// and Release by the host during aggregation cannot delete the half-built object.
ChannelCalcObject::ChannelCalcObject(IUnknown* classObject, IUnknown* document, LONG channel)
    : document_(document), classObject_(classObject), channel_(channel) {
  // The calculation site of the document's calculation component (held without references: the
  // component lives with the document, which outlives its calculations).
  ComPtr<ITrellDataDocument> data;
  if (document &&
      SUCCEEDED(
          document->QueryInterface(IID_ITrellDataDocument, data.ReleaseAndGetVoidAddress())) &&
      data) {
    ComPtr<IUnknown> raw;
    ComPtr<IChannelCalcComponent> component;
    if (SUCCEEDED(data->GetCalculationComponent(raw.ReleaseAndGetAddressOf())) && raw &&
        SUCCEEDED(
            raw->QueryInterface(IID_IChannelCalcComponent, component.ReleaseAndGetVoidAddress())) &&
        component) {
      component_ = component.Get();
      ComPtr<IUnknown> site;
      if (SUCCEEDED(component->GetCalculationSite(site.ReleaseAndGetAddressOf())) && site) {
        ComPtr<ICalculationSite> face;
        ComPtr<ICalculationSiteData> dataFace;
        site->QueryInterface(IID_ICalculationSite, face.ReleaseAndGetVoidAddress());
        site->QueryInterface(IID_ICalculationSiteData, dataFace.ReleaseAndGetVoidAddress());
        // These pointers outlive the ComPtrs they come from, which is sound only under the
        // lifetime rule stated above: the document must outlive this object.
        site_ = face.Get();
        siteData_ = dataFace.Get();
      }
    }
  }
  // The host's channel-calculation object, aggregated into this one.
  if (IKivServiceProvider* provider = GetHostServiceProvider()) {
    // COM aggregation needs the outer object's identity and a request for IID_IUnknown, which
    // yields the inner object's own, non-delegating unknown. The query below then raises this
    // object's count from 1 to 2; the Release after it brings it back to 1, without which the
    // object would keep itself alive.
    IUnknown* outer = static_cast<IChannelCalc*>(this);
    if (SUCCEEDED(provider->CreateObject(RunTimeClassId(GetHostChannelCalcClassId()), outer,
                                         IID_IUnknown, reinterpret_cast<void**>(&inner_))) &&
        inner_) {
      // The inner object's faces count on this object; hold the interface without a reference.
      if (SUCCEEDED(inner_->QueryInterface(IID_IHostChannelCalc,
                                           reinterpret_cast<void**>(&innerCalc_))) &&
          innerCalc_)
        Release();
    }
  }
  // The document's results model, when the document carries one (held without a reference).
  try {
    ComPtr<ITrellDataChildData> child = ChildInterface<ITrellDataChildData>(
        document, GetCardyxDocumentTypeId(), IID_ITrellDataChildData);
    // A child of another implementation gives null, the same as no model.
    if (child) model_ = dynamic_cast<CardyxData*>(child.Get());
  } catch (const XQor&) {
    // Without an id registry the object still works, but the core then has no sources and installs
    // the constant text 0.
    model_ = nullptr;
  }
  // The core stores plain pointers to the site and the model, so both must be set before it is
  // built.
  hostSite_ = std::make_unique<Site>(*this);
  core_ = std::make_unique<CardyxChannelCalculation>(hostSite_.get(), model_, channel);
}

ChannelCalcObject::~ChannelCalcObject() {
  if (unitConversion_) unitConversion_->Release();
  // Releases the inner object's own unknown. innerCalc_ is not released, because its reference was
  // already given back in the constructor.
  if (inner_) inner_->Release();
  // The core points into hostSite_, so it goes first; hostSite_ is destroyed with the members
  // afterwards.
  core_.reset();
}

ULONG ChannelCalcObject::Release() {
  const ULONG n = --refs_;
  if (n == 0) delete this;
  return n;
}

// IUnknown is answered here, never by the inner object, so that the aggregate has one identity.
HRESULT ChannelCalcObject::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (riid == IID_IUnknown || riid == IID_IChannelCalc) {
    *ppv = static_cast<IChannelCalc*>(this);
    AddRef();
    return S_OK;
  }
  if (!inner_) return E_NOINTERFACE;
  // Has to go through inner_, the non-delegating unknown. A query on innerCalc_ would be delegated
  // back to this method and recurse without end.
  return inner_->QueryInterface(riid, ppv);
}

// Every output is optional. A unit conversion is returned with a reference for the caller, or as
// null when none was created. Without a calculation site the outputs are still filled, but the
// result is E_FAIL.
HRESULT ChannelCalcObject::GetTiming(LONG tick, DWORD, IUnknown** unitConversion,
                                     CalcTimeBase* timeBase, DWORD, DWORD* flags) {
  if (unitConversion) {
    *unitConversion = unitConversion_;
    if (unitConversion_) unitConversion_->AddRef();
  }
  if (timeBase) *timeBase = CalcTimeBase{1, 1, 0};
  if (flags) *flags = 0;
  return site_ ? site_->GetTickState(tick) : E_FAIL;
}

// Settings of another class, or null, are refused with E_INVALIDARG before the core is touched.
HRESULT ChannelCalcObject::ApplySettings(IUnknown* settings, DWORD rebind) {
  CardyxChannelCalculation::Settings* given = AsSettings(settings);
  if (!given) return E_INVALIDARG;
  return CalcEnums::CalcGuard([&] { return core_->ApplySettings(*given, rebind); });
}

HRESULT ChannelCalcObject::SetSettings(DWORD, IUnknown* settings) {
  CardyxChannelCalculation::Settings* given = AsSettings(settings);
  if (!given) return E_INVALIDARG;
  return CalcEnums::CalcGuard([&] {
    core_->SetSettings(*given);
    return S_OK;
  });
}

HRESULT ChannelCalcObject::GetSettings(IUnknown** settings) {
  if (!settings) return E_POINTER;
  *settings = nullptr;
  // The caller receives a copy with its own reference, so changing it does not affect the running
  // calculation.
  return CalcEnums::CalcGuard([&] {
    *settings =
        static_cast<IPersistObject*>(new CardyxChannelCalculation::Settings(core_->Applied()));
    return S_OK;
  });
}

HRESULT ChannelCalcObject::GetFlags(DWORD* flags) {
  if (!flags) return E_POINTER;
  *flags = kChannelCalcModuleFlags;
  return S_OK;
}

HRESULT ChannelCalcObject::Unsupported(LONG* value) {
  // Cleared so that a caller that ignores the result reads 0.
  if (value) *value = 0;
  return E_NOTIMPL;
}

HRESULT ChannelCalcObject::GetDisplayName(Qor::String* name) {
  if (!name) return E_POINTER;
  return CalcEnums::CalcGuard([&] {
    *name = Texts().name;
    return S_OK;
  });
}

// Gives the inner object a new formula enumerator for the channel. The class id is recorded before
// anything can fail past the first check, so FormulaClassId shows what was asked for.
HRESULT ChannelCalcObject::Rebind(std::int32_t channel) {
  if (!innerCalc_) return E_NOINTERFACE;
  formulaClassId_ = static_cast<std::int32_t>(GetFormulaCalcClassId());
  IKivServiceProvider* provider = GetHostServiceProvider();
  if (!provider) return E_FAIL;
  ComPtr<ICalcEnumClass2> formulaClass;
  HRESULT hr = provider->GetService(static_cast<DWORD>(formulaClassId_), IID_ICalcEnumClass2,
                                    formulaClass.ReleaseAndGetVoidAddress());
  if (FAILED(hr)) return hr;
  // A success code with a null pointer is treated as a missing interface, as the next step
  // dereferences it.
  if (!formulaClass) return E_NOINTERFACE;
  ComPtr<ICalcEnum> enumerator;
  hr = formulaClass->CreateEnum(site_, enumerator.ReleaseAndGetAddressOf());
  if (FAILED(hr)) return hr;
  return innerCalc_->Bind(classObject_, channel, document_, enumerator.Get());
}

HRESULT ChannelCalcObject::ComputeExtent(const std::u16string& text, const CalcType& source,
                                         LONG start, LONG end, double& high, double& low) {
  return CalcEnums::CalcGuard([&]() -> HRESULT {
    // Also covers a missing inner object: Rebind fails then, so innerCalc_ can be used below
    // without a further check.
    HRESULT hr = Rebind(channel_);
    if (FAILED(hr)) return hr;
    const CalcSourceRef ref{source.id, source.tag};
    // Gain 1 and intercept 0 leave the values unscaled, so the extent can serve directly as
    // display limits.
    hr = innerCalc_->SetSource(&ref, kChannelCalcTextFlags, 1.0, 0.0);
    if (FAILED(hr)) return hr;
    const Qor::String formula(text);
    hr = innerCalc_->SetText(&formula, kChannelCalcTextFlags);
    if (FAILED(hr)) return hr;
    if (!component_) return E_NOINTERFACE;
    ComPtr<IUnknown> installation;
    hr = innerCalc_->GetInstallation(installation.ReleaseAndGetAddressOf());
    if (FAILED(hr)) return hr;
    // Only evaluates the installation; unlike InstallFormula, it does not put the formula on the
    // channel.
    return component_->ComputeExtent(installation.Get(), start, end, &high, &low);
  });
}

}  // namespace Cardyx
