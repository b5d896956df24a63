// channel_calc_helpers.cpp — a channel's calculation and the installation of calculations.
#include "hostclient/channel_calc_helpers.h"

#include "foundation/qor_string.h"
#include "hostclient/channel_helpers.h"
#include "hostclient/host_services.h"
#include "hostclient/runtime_ids.h"
#include "hostclient/view_interfaces.h"
#include "platform/com/com_object.h"

namespace {

// The calculation component of a host data document, or null.
ComPtr<IChannelCalcComponent> CalculationComponent(ITrellDataDocument* document) {
  ComPtr<IChannelCalcComponent> component;
  if (document == nullptr) return component;
  ComPtr<IUnknown> raw;
  if (FAILED(document->GetCalculationComponent(raw.ReleaseAndGetAddressOf())) || !raw)
    return component;
  // The result is not checked: if the object lacks this interface the component stays null, which
  // is what callers test for.
  raw->QueryInterface(IID_IChannelCalcComponent, component.ReleaseAndGetVoidAddress());
  return component;
}

// A new text calculation holding the two texts, or null.
ComPtr<IUnknown> CreateTextCalculation(const Qor::String& formula, const Qor::String& second) {
  ComPtr<IUnknown> calculation;
  IKivServiceProvider* provider = GetHostServiceProvider();
  if (provider == nullptr) return calculation;
  if (FAILED(provider->CreateObject(RunTimeClassId(GetChannelCalcClassId()), nullptr, IID_IUnknown,
                                    calculation.ReleaseAndGetVoidAddress())))
    return ComPtr<IUnknown>();
  // The texts are set through a second interface of the same object; that reference ends with this
  // function, while the caller receives the IUnknown one.
  ComPtr<ITextCalculation> text;
  if (!calculation ||
      FAILED(calculation->QueryInterface(IID_ITextCalculation, text.ReleaseAndGetVoidAddress())) ||
      !text)
    return ComPtr<IUnknown>();
  if (FAILED(text->SetTexts(&formula, &second, 0))) return ComPtr<IUnknown>();
  return calculation;
}

// The channel objects of the record data: its own, or those of the calculation component of the
// data document it belongs to.
ComPtr<IRecordDataChannels> RecordChannels(IUnknown* recordData) {
  // recordData is used without a null check here; Install tests it before calling.
  ComPtr<IRecordDataChannels> channels;
  if (SUCCEEDED(recordData->QueryInterface(IID_IRecordDataChannels,
                                           channels.ReleaseAndGetVoidAddress())) &&
      channels)
    return channels;
  ComPtr<IHostRecordData> record;
  ComPtr<IUnknown> document;
  ComPtr<ITrellDataDocument> data;
  // The steps depend on their order: each one uses the pointer that the step before it fetched and
  // tested, from record to document to data document, and the first failure stops the chain.
  if (FAILED(recordData->QueryInterface(IID_IHostRecordData, record.ReleaseAndGetVoidAddress())) ||
      !record || FAILED(record->GetDataDocument(document.ReleaseAndGetAddressOf())) || !document ||
      FAILED(document->QueryInterface(IID_ITrellDataDocument, data.ReleaseAndGetVoidAddress())) ||
      !data)
    return ComPtr<IRecordDataChannels>();
  ComPtr<IChannelCalcComponent> component = CalculationComponent(data.Get());
  // Without a component, or without this interface on it, channels stays null and Install gives
  // up.
  if (component)
    component->QueryInterface(IID_IRecordDataChannels, channels.ReleaseAndGetVoidAddress());
  return channels;
}

// Shared end of both installation paths: it resolves the channel object at the address, lets it
// prepare, then asks the service named by serviceNumber for an installer bound to that channel and
// record data. Any missing piece gives false.
bool Install(IUnknown* recordData, ULONGLONG address, IUnknown* calculation, DWORD serviceNumber) {
  if (recordData == nullptr || calculation == nullptr) return false;
  ComPtr<IRecordDataChannels> channels = RecordChannels(recordData);
  if (!channels) return false;
  ComPtr<IUnknown> channel;
  if (FAILED(channels->GetChannel(address, channel.ReleaseAndGetAddressOf())) || !channel)
    return false;
  ComPtr<ICalcHolder> holder;
  // This step is optional: a channel without ICalcHolder is installed to all the same, and the
  // result of PrepareCalculation does not affect the outcome. It comes before the installer is
  // created.
  if (SUCCEEDED(channel->QueryInterface(IID_ICalcHolder, holder.ReleaseAndGetVoidAddress())) &&
      holder)
    holder->PrepareCalculation();
  IKivServiceProvider* provider = GetHostServiceProvider();
  if (provider == nullptr) return false;
  ComPtr<IChannelCalcService> service;
  if (FAILED(provider->GetService(serviceNumber, IID_IChannelCalcService,
                                  service.ReleaseAndGetVoidAddress())) ||
      !service)
    return false;
  ComPtr<IChannelCalcInstaller> installer;
  if (FAILED(service->CreateInstaller(channel.Get(), recordData,
                                      installer.ReleaseAndGetAddressOf())) ||
      !installer)
    return false;
  ComPtr<IHostCalculation> face;
  if (FAILED(calculation->QueryInterface(IID_IHostCalculation, face.ReleaseAndGetVoidAddress())) ||
      !face)
    return false;
  // Only S_OK counts as installed; another success code such as S_FALSE gives false.
  return installer->Install(face.Get(), VARIANT_TRUE) == S_OK;
}

}  // namespace

DWORD GetChannelCalcServiceId() {
  return RunTimeIdOf<KivChannelCalcGUID, kChannelCalcServiceNumber>();
}
DWORD GetChannelCalcClassId() {
  return RunTimeIdOf<KivChannelCalcGUID, kChannelCalcTextClassNumber>();
}
DWORD GetHostChannelCalcClassId() {
  return RunTimeIdOf<KivChannelCalcGUID, kHostChannelCalcClassNumber>();
}
// Built on its own GUID with number 0, whereas the three ids above share KivChannelCalcGUID and
// differ in their number.
DWORD GetFormulaCalcClassId() { return RunTimeIdOf<KivFormulaCalcGUID, 0>(); }

// True only when the channel has a calculation of exactly the class classId. A null calc makes
// this a pure test; otherwise *calc is null on false and carries one reference for the caller on
// true.
bool FindChannelCalculation(ITrellDataDocument* document, ULONGLONG address, LONG classId,
                            IChannelCalc** calc) {
  if (calc != nullptr) *calc = nullptr;
  ComPtr<IChannelCalcComponent> component = CalculationComponent(document);
  if (!component) return false;
  LONG found = 0;
  ComPtr<IChannelCalc> channelCalc;
  // A calculation of another class is released by channelCalc on return and never reaches the
  // caller.
  if (component->GetChannelCalc(address, &found, nullptr, channelCalc.ReleaseAndGetAddressOf()) !=
          S_OK ||
      found != classId)
    return false;
  if (calc != nullptr) *calc = channelCalc.Detach();
  return true;
}

bool InstallChannelCalculation(IUnknown* recordData, ULONGLONG address, IUnknown* calculation) {
  return Install(recordData, address, calculation, GetChannelCalcServiceId());
}

// Builds a new text calculation from both texts and installs it through the standard channel
// calculation service; false if either stage fails.
bool SetChannelCalculationText(IUnknown* recordData, const Qor::String& formula,
                               const Qor::String& second, ULONGLONG address) {
  ComPtr<IUnknown> calculation = CreateTextCalculation(formula, second);
  if (!calculation) return false;
  return InstallChannelCalculation(recordData, address, calculation.Get());
}

// Differs from SetChannelCalculationText only in that the caller chooses the service that supplies
// the installer.
bool InstallChannelCalculationText(IUnknown* recordData, const Qor::String& formula,
                                   const Qor::String& second, ULONGLONG address,
                                   DWORD serviceNumber) {
  ComPtr<IUnknown> calculation = CreateTextCalculation(formula, second);
  if (!calculation) return false;
  return Install(recordData, address, calculation.Get(), serviceNumber);
}

// Without a calculation component the answer is false whatever flag is; in all other cases
// ChannelCalcFlagsAllow decides.
bool TestChannelCalcFlags(ITrellDataDocument* document, std::int32_t channel, bool flag) {
  ComPtr<IChannelCalcComponent> component = CalculationComponent(document);
  if (!component) return false;
  DWORD flagWord = 0;
  // Only the flag word is wanted, so the class id and calculation outputs are passed as null.
  const HRESULT hr =
      component->GetChannelCalc(RecordChannelAddress(channel), nullptr, &flagWord, nullptr);
  // S_FALSE is tested by itself because it is a success code with its own meaning here: it passes
  // false and no flag word. S_OK passes true with the word, and any other result, failures
  // included, passes true with a null word.
  if (hr == S_FALSE) return Cardyx::ChannelCalcFlagsAllow(false, nullptr, flag);
  return Cardyx::ChannelCalcFlagsAllow(true, hr == S_OK ? &flagWord : nullptr, flag);
}
