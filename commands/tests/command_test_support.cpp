/*
 * Gives the command tests their fixtures: command lookup, a prepared host, argument lists and
 * message bytes. HostWithViews registers two static view classes with the process's host, and
 * DocumentGuidIndex goes through it to reach the id registry. Args collects owned VARIANTs in call
 * order and lends them out as a DISPPARAMS that points into the Args object itself, so that object
 * must stay alive and unchanged while the call under test runs. PayloadOf copies a message's
 * bytes, so its result can be kept after the message is released.
 */
#include "commands/tests/command_test_support.h"

#include <algorithm>

#include "hostclient/runtime_ids.h"

namespace command_test {
namespace {

// A view class as the host registers it: a name and a type id.
class FakeViewClass final : public IKivClassObject {
 public:
  FakeViewClass(const char16_t* name, WORD viewNumber) : name_(name), viewNumber_(viewNumber) {}
  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (iid == IID_IUnknown || iid == IID_IKivClassObject) {
      *out = static_cast<IKivClassObject*>(this);
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  // The reference counts are constants because the instances are function statics: no Release may
  // destroy them, however often the host calls it.
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT GetTypeId(LONG* typeId) override {
    *typeId = static_cast<LONG>(GetCardyxId(viewNumber_));
    return S_OK;
  }
  HRESULT GetCategory(const GUID** category) override {
    *category = nullptr;
    return S_OK;
  }
  HRESULT GetName(BSTR* name) override {
    // The incoming string is freed before it is replaced, so the caller must pass null or a BSTR
    // it owns, not an uninitialised pointer.
    SysFreeString(*name);
    *name = SysAllocString(name_);
    return S_OK;
  }
  HRESULT IsCategory(const GUID*) override { return S_FALSE; }

 private:
  // Held without a copy, so the text must outlive the object; string literals do.
  const char16_t* name_;
  WORD viewNumber_;
};

}  // namespace

Qor::MsgIdMessageClassObject* ObjectFor(WORD number) {
  using namespace Cardyx::Commands;
  Qor::MsgIdMessageClassObject* all[] = {
      AddSelToCardyxCuvetteCalibrationClassObject(), AnalyzeCardyxNowClassObject(),
      ClearCardyxAnalysisClassObject(), ReselectCardyxAnalyzedRegionClassObject(),
      ToggleCardyxOnlineModeClassObject(), ToggleCardyxEventMarkersClassObject(),
      ApplyCardyxSalineCalibrationClassObject(), DisableCardyxSalineCalibrationClassObject(),
      ShowESPVRegressionClassObject(), ShowEDPVRegressionClassObject(),
      SetESPVRegressionTypeClassObject(), SetEDPVRegressionTypeClassObject(),
      SelectACardyxClassObject(), CardyxTableRowSelectedClassObject(),
      ApplyCardyxCuvetteCalibrationClassObject(), DisableCardyxCuvetteCalibrationClassObject(),
      CopyPVTableToDataPadClassObject(), SetCardyxPressureValueFromSelClassObject(),
      SetCardyxConductanceValueFromSelClassObject(), OpenCardyxSettingsClassObject(),
      ArrangeCardyxViewsClassObject(), AddAnalyzedParallelConductanceClassObject(),
      RemoveParallelConductanceFromListClassObject(), SetCardyxVolumeValueFromSelClassObject(),
      OpenOrvuControlSoftwareClassObject(), EditParallelConductanceInListClassObject(),
      SetKnownCardyxVolumeValueFromSelClassObject(), SetShowESPointsTypeClassObject(),
      SetCardyxPhaseValueFromSelClassObject(), SetCardyxMagnitudeValueFromSelClassObject(),
  };
  // A linear search on the number in each definition. A new command must be added to the array
  // above, or its tests get null here.
  for (Qor::MsgIdMessageClassObject* object : all)
    if (object->Definition().number == number) return object;
  return nullptr;
}

Kiv::Host& HostWithViews() {
  Kiv::Host& host = Kiv::Host::Instance();
  static FakeViewClass loopView(u"Loop View", 4);
  static FakeViewClass prswView(u"Cardyx PRSW GraphView", 5);
  // The initialiser of a function static runs once per process, so repeated calls do not register
  // the views again.
  static const bool registered = [&] {
    host.ServiceProvider()->RegisterClassObject(&loopView);
    host.ServiceProvider()->RegisterClassObject(&prswView);
    return true;
  }();
  (void)registered;
  return host;
}

WORD DocumentGuidIndex() {
  IUnknown* framework = HostWithViews().FrameworkClassObject();
  IIdRegistry* registry = nullptr;
  framework->QueryInterface(IID_IIdRegistry, reinterpret_cast<void**>(&registry));
  WORD index = 0;
  registry->RegisterGuid(CardyxDocumentGUID, &index);
  // Gives back the reference QueryInterface added. The framework pointer is used without being
  // released.
  registry->Release();
  return index;
}

Args::~Args() {
  // Only callOrder_ is cleared, because reversed_ holds bitwise copies of the same VARIANTs and
  // clearing both would free each BSTR twice.
  for (VARIANT& v : callOrder_) VariantClear(&v);
}

// Takes over whatever the VARIANT owns; the caller must not clear it afterwards.
Args& Args::Add(VARIANT v) {
  callOrder_.push_back(v);
  return *this;
}
Args& Args::Bstr(const char16_t* text) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_BSTR;
  v.bstrVal = SysAllocString(text);
  return Add(v);
}
Args& Args::NullBstr() {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_BSTR;
  v.bstrVal = nullptr;
  return Add(v);
}
Args& Args::I4(LONG value) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_I4;
  v.lVal = value;
  return Add(v);
}
Args& Args::R8(double value) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_R8;
  v.dblVal = value;
  return Add(v);
}
Args& Args::Bool(bool value) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_BOOL;
  v.boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
  return Add(v);
}
Args& Args::Named() {
  named_ = true;
  return *this;
}

DISPPARAMS* Args::Params() {
  // DISPPARAMS wants the last argument first: R8(2.5).R8(10) gives rgvarg[0] = 10 and rgvarg[1] =
  // 2.5. The array is rebuilt on each call, so arguments added later need another Params call.
  reversed_.assign(callOrder_.rbegin(), callOrder_.rend());
  params_.rgvarg = reversed_.empty() ? nullptr : reversed_.data();
  params_.cArgs = static_cast<UINT>(reversed_.size());
  params_.rgdispidNamedArgs = named_ ? &namedId_ : nullptr;
  params_.cNamedArgs = named_ ? 1 : 0;
  return &params_;
}

std::vector<BYTE> PayloadOf(IMessage* message) {
  const BYTE* data = nullptr;
  DWORD size = 0;
  message->GetData(&data, &size);
  // Null data gives an empty vector, whatever size says.
  return data != nullptr ? std::vector<BYTE>(data, data + size) : std::vector<BYTE>();
}

}  // namespace command_test
