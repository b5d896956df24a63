// channel_calc_class.h — the parameter channel as the host sees it: its class object, the class
// object of its settings, and the calculation object the host puts on a channel.
//
// Class objects. Both are members of the calculation class-object list (the calculation class
// object constructed at init priority 60110, the settings class object at 60120) and are
// registered with the host with every other calculation class. Their descriptor: name string 104
// with the product placeholders replaced ("Cardyx"), description string 185 ("Generates data from
// the hemodynamics table."), class integer 0, run-time ids (index of the class GUID) × 65536 + 0
// for the calculation class and + 1 for the settings class, each resolved on first request.
// - The calculation class object (ICalculationClass, category CATID_ChannelCalcClasses) is a
//   static: AddRef and Release return 1. At unload it releases the settings class object.
// - The settings class object (IPersistClassObject, category CATID_PersistSettingsClasses) lives
//   on the heap with a real count (1 from its creation): its name is the descriptor name followed
//   by "Settings"; the Release that reaches zero marks the count 0xC0000001 and deletes it.
//
// The calculation (ChannelCalcObject) aggregates the host's channel-calculation object: its
// QueryInterface answers IUnknown and IChannelCalc itself and passes every other interface id to
// that inner object (E_NOINTERFACE without one). It drives CardyxChannelCalculation
// (channel_calculation.h) over the host's calculation component of the document: the unit
// conversion, the formula enumerator of the host's formula calculation class, the text, source,
// gain and intercept, and the installation on the channel.
//
// The settings dialog belongs to the user interface; EditSettings calls it through a replaceable
// hook (SetChannelCalcDialog). Without a hook it answers 2 (cancel).
//
// All operations run on the host's user-interface thread; no exception leaves an interface call
// (allocation failure: E_OUTOFMEMORY; a missing id registry: its HRESULT).
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "analysis/channel_calculation.h"
#include "hostclient/channel_calc_interfaces.h"
#include "hostclient/startup_lists.h"
#include "platform/com/com_object.h"

namespace Cardyx {

// The class GUID of the parameter channel's calculation and settings classes.
extern const GUID kCardyxChannelCalcGuid;

// The channel-calculation dialog: (parent window, channel, host document, settings to edit) -> 2
// when the user cancels; any other value means OK with the settings written. The dialog loads its
// resources from the module's resource module itself (the user-interface side installs it).
using ChannelCalcDialog = std::function<int(HWND parent, LONG channel, IUnknown* document,
                                            CardyxChannelCalculation::Settings& settings)>;
// Installs the dialog (an empty function restores "no dialog": every edit is cancelled).
void SetChannelCalcDialog(ChannelCalcDialog dialog);

// The child data `id` of a host data document (IHostChildData), one reference; null when the
// document or the child is missing.
ComPtr<IUnknown> HostChildData(IUnknown* document, DWORD id);

// The pressure and volume unit factors of the module's document behind a host data document:
// both 1.0 unless the document's child data under GetCardyxIdBase answers ICardyxDocInterface.
void GetPrefixFactors(IUnknown* document, double& pressureFactor, double& volumeFactor);

// The static class objects (constructed on first use), and their nodes of the calculation
// class-object list (module/module_init.cpp pushes them).
ICalculationClass* ChannelCalcClassObject();
IPersistClassObject* ChannelCalcSettingsClassObject();
KivClassObjectListNode* ChannelCalcClassListNode();
KivClassObjectListNode* ChannelCalcSettingsClassListNode();
// The run-time ids of the two classes (resolved through the id registry on first request).
std::int32_t ChannelCalcTypeId();
std::int32_t ChannelCalcSettingsTypeId();

// The settings class object. Made public so that its lifetime can be observed.
class ChannelCalcSettingsClass : public IPersistClassObject, public KivClassObjectListNode {
 public:
  // One reference for the creator.
  ChannelCalcSettingsClass();
  IUnknown* PrimaryInterface() override { return static_cast<IPersistClassObject*>(this); }

  HRESULT QueryInterface(REFIID riid, void** ppv) override;
  ULONG AddRef() override;
  ULONG Release() override;
  HRESULT GetTypeId(LONG* typeId) override;
  HRESULT GetCategory(const GUID** category) override;
  HRESULT GetName(BSTR* name) override;
  HRESULT IsCategory(const GUID* category) override;
  // Fresh settings (channel -1) answered for `iid`.
  HRESULT CreateSettings(REFIID iid, void** settings) override;
  // Fresh settings (channel -1) loaded from the stream. A refused version (QOR_E_NEWERVERSION) or
  // a short stream gives its error and no settings object.
  HRESULT LoadSettings(IBinInStream* in, IUnknown** settings) override;

  static constexpr std::uint32_t kReleasedMark = 0xC0000001u;
  std::uint32_t RawCount() const { return refs_.load(); }

 protected:
  virtual ~ChannelCalcSettingsClass() = default;
  // Called once the count is marked released; deletes the object.
  virtual void FinalRelease() { delete this; }

 private:
  std::atomic<std::uint32_t> refs_{1};
};

// The calculation on a channel.
class ChannelCalcObject final : public IChannelCalc {
 public:
  // CreateCalculation's steps: stores the class object, document and channel, obtains the
  // calculation site from the document's calculation component, creates the host's
  // channel-calculation object aggregated into this one, makes the settings for the channel and
  // finds the document's results model. Count 1 for the creator; may throw.
  ChannelCalcObject(IUnknown* classObject, IUnknown* document, LONG channel);

  HRESULT QueryInterface(REFIID riid, void** ppv) override;
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override;

  HRESULT GetTiming(LONG tick, DWORD reserved, IUnknown** unitConversion, CalcTimeBase* timeBase,
                    DWORD reserved2, DWORD* flags) override;
  HRESULT ApplySettings(IUnknown* settings, DWORD rebind) override;
  HRESULT SetSettings(DWORD reserved, IUnknown* settings) override;
  HRESULT GetSettings(IUnknown** settings) override;
  HRESULT GetFlags(DWORD* flags) override;
  HRESULT Unsupported(LONG* value) override;
  HRESULT GetDisplayName(Qor::String* name) override;
  HRESULT NoOperation() override { return S_OK; }

  // Binds a new formula enumerator, then gives the inner object `text` and `source` (flags
  // 0x40000000, gain 1, intercept 0) and asks the host for the extent of the values over ticks
  // [start, end]: S_OK with high and low, otherwise the host's answer.
  HRESULT ComputeExtent(const std::u16string& text, const CalcType& source, LONG start, LONG end,
                        double& high, double& low);

  const CardyxChannelCalculation& Core() const { return *core_; }
  CardyxData* Model() const { return model_; }
  IHostChannelCalc* Inner() const { return innerCalc_; }
  IUnknown* UnitConversion() const { return unitConversion_; }
  std::int32_t FormulaClassId() const { return formulaClassId_; }

 private:
  class Site;
  ~ChannelCalcObject() override;
  // Obtains the formula calculation class, creates an enumerator with the calculation site as its
  // context and binds it to the inner object.
  HRESULT Rebind(std::int32_t channel);

  std::atomic<ULONG> refs_{1};
  IUnknown* inner_ = nullptr;                   // the inner object's own unknown (counted)
  IHostChannelCalc* innerCalc_ = nullptr;       // not counted
  ICalculationSite* site_ = nullptr;            // not counted
  ICalculationSiteData* siteData_ = nullptr;    // not counted
  IChannelCalcComponent* component_ = nullptr;  // not counted
  IUnknown* document_;                          // not counted
  IUnknown* classObject_;
  LONG channel_;
  IUnknown* unitConversion_ = nullptr;  // counted
  std::int32_t formulaClassId_ = 0;
  HRESULT rebindResult_ = S_OK;
  CardyxData* model_ = nullptr;  // not counted
  std::unique_ptr<Site> hostSite_;
  std::unique_ptr<CardyxChannelCalculation> core_;
};

}  // namespace Cardyx
