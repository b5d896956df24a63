// data_document_face.h — the host's data document as far as channel calculations use it: its
// calculation component and its child data (the module's results model and its document).
//
// GetCalculationComponent hands `component` (E_NOINTERFACE when null); GetChildData hands `model`
// for GetCardyxDocumentTypeId() and `moduleDocument` for GetCardyxIdBase() (E_FAIL for any other
// id or when the one asked for is null); every other component is E_NOINTERFACE. The face lives
// on the test's stack: AddRef and Release only count nothing, and it holds no reference to what
// it hands out.
#pragma once
#include "analysis/cardyx_data.h"
#include "hostclient/kiv_interfaces.h"
#include "hostclient/runtime_ids.h"
#include "hostclient/trell_data_child.h"
#include "hostclient/view_interfaces.h"

namespace TestSuite {

class DataDocumentFace final : public ITrellDataDocument, public IHostChildData {
 public:
  HRESULT QueryInterface(REFIID iid, void** out) override {
    *out = nullptr;
    if (iid == IID_IUnknown || iid == IID_ITrellDataDocument)
      return Hand(static_cast<ITrellDataDocument*>(this), out);
    if (iid == IID_IHostChildData) return Hand(static_cast<IHostChildData*>(this), out);
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT GetChannelComponent(IUnknown**) override { return E_NOINTERFACE; }
  HRESULT GetViewIntermediate(IUnknown**) override { return E_NOINTERFACE; }
  HRESULT GetRecordComponent(IUnknown**) override { return E_NOINTERFACE; }
  HRESULT GetCalculationComponent(IUnknown** c) override {
    *c = nullptr;
    if (component == nullptr) return E_NOINTERFACE;
    return Hand(component, reinterpret_cast<void**>(c));
  }
  HRESULT GetEventComponent(IUnknown**) override { return E_NOINTERFACE; }
  HRESULT GetSelectionComponent(IUnknown**) override { return E_NOINTERFACE; }
  HRESULT GetComponent(DWORD, IUnknown**) override { return E_NOINTERFACE; }
  HRESULT GetChildData(DWORD id, IUnknown** child) override {
    *child = nullptr;
    if (model != nullptr && id == GetCardyxDocumentTypeId())
      return Hand(static_cast<IUnknown*>(static_cast<ITrellDataChildData*>(model)),
                  reinterpret_cast<void**>(child));
    if (moduleDocument != nullptr && id == GetCardyxIdBase())
      return Hand(moduleDocument, reinterpret_cast<void**>(child));
    return E_FAIL;
  }

  IUnknown* component = nullptr;
  Cardyx::CardyxData* model = nullptr;
  IUnknown* moduleDocument = nullptr;

 private:
  template <class I>
  static HRESULT Hand(I* face, void** out) {
    face->AddRef();
    *out = face;
    return S_OK;
  }
};

}  // namespace TestSuite
