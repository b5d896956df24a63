// event_draw_class.h — TrellClient::TEventDrawClass, the class object through which the host's
// trace view asks for the colour and the label of an event of one of the module's event types,
// and the two policies that decide them: loop events (Cardyx::CardyxEventDrawPolicy) and
// end-diastolic events (Cardyx::CardyxEdpEventDrawPolicy).
//
// A draw class answers IPODEventDrawClass and IKivClassObject. Its type id is (id-registry index
// of CardyxEventDrawGUID) × 65536 + N (0 loop events, 1 end-diastolic events); both instances are
// named "DeVudaEventDrawClass", have no category and answer S_FALSE to every IsCategory. A null
// event record gives E_FAIL from both operations. A release to zero writes 0xC0000001 into the
// count before deleting the object.
//
// Loop labels, written with the module's wide stream (general notation, six significant digits,
// the process's stream locale):
//   status 2: "Last in block. Value = <value>"
//   status 1: "Cardyx: <n + 1>, Excluded. Value = <value>; Period = <60 / HR> s"
//   otherwise: "Cardyx: <n + 1>; Value = <value>; Period = <60 / HR> s"
// where n is the loop's ordinal from the results model found under the record data's data
// document (child data id GetCardyxDocumentTypeId()), or -1 when there is none. The value is the
// record's own value; the value argument of GetEventText is not used.
#pragma once
#include <atomic>
#include <cstdint>

#include "foundation/qor_string.h"
#include "hostclient/calc_interfaces.h"
#include "hostclient/runtime_ids.h"
#include "hostclient/view_interfaces.h"

namespace Cardyx {

// Colours of loop events by status.
inline constexpr COLORREF kLoopColourLastInBlock = 0x808080;
inline constexpr COLORREF kLoopColourExcluded = 0x404040;
inline constexpr COLORREF kLoopColourIncluded = 0x00FF00;

// The loop's ordinal through the record-data object (see the file comment); -1 when unknown.
LONG LoopOrdinalOf(IUnknown* recordData, LONG record, LONG tick);
// The label of a loop event with the given fields (see the file comment).
Qor::String LoopEventText(LONG ordinal, std::int32_t status, double value, double heartRate);

// Reads the event position (first field), value, status and HR of a loop event record type.
struct CardyxEventDrawPolicy {
  template <class Event>
  static COLORREF Colour(const Event& e) {
    if (e.status == 2) return kLoopColourLastInBlock;
    if (e.status == 1) return kLoopColourExcluded;
    return kLoopColourIncluded;
  }
  template <class Event>
  static Qor::String Text(IUnknown* recordData, LONG record, const Event& e) {
    return LoopEventText(LoopOrdinalOf(recordData, record, e.base.tick), e.status, e.base.value,
                         e.hr);
  }
};

// End-diastolic events: always green, always "EDP Event".
const Qor::String& EdpEventText();
struct CardyxEdpEventDrawPolicy {
  template <class Event>
  static COLORREF Colour(const Event&) {
    return 0x00FF00;
  }
  template <class Event>
  static Qor::String Text(IUnknown*, LONG, const Event&) {
    return EdpEventText();
  }
};

}  // namespace Cardyx

// The type id of a draw class: a run-time id of CardyxEventDrawGUID.
template <const GUID& G, WORD N>
struct TypeIdClass {
  static DWORD TypeId() { return RunTimeIdOf<G, N>(); }
};

namespace TrellClient {

template <class Event, class TypeId, class Policy>
class TEventDrawClass final : public IPODEventDrawClass, public IKivClassObject, public Policy {
 public:
  TEventDrawClass() = default;

  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    if (iid == IID_IUnknown || iid == IID_IPODEventDrawClass)
      *out = static_cast<IPODEventDrawClass*>(this);
    else if (iid == IID_IKivClassObject)
      *out = static_cast<IKivClassObject*>(this);
    else
      return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return static_cast<ULONG>(++refs_); }
  ULONG Release() override {
    const LONG n = --refs_;
    if (n == 0) {
      refs_ = static_cast<LONG>(0xC0000001u);
      delete this;
    }
    return static_cast<ULONG>(n);
  }

  // IKivClassObject
  HRESULT GetTypeId(LONG* typeId) override {
    *typeId = static_cast<LONG>(TypeId::TypeId());
    return S_OK;
  }
  HRESULT GetCategory(const GUID** category) override {
    *category = nullptr;
    return S_OK;
  }
  HRESULT GetName(BSTR* name) override {
    SysFreeString(*name);
    *name = SysAllocString(u"DeVudaEventDrawClass");
    return S_OK;
  }
  HRESULT IsCategory(const GUID*) override { return S_FALSE; }

  // IPODEventDrawClass
  HRESULT GetEventColour(DWORD, const void* event, COLORREF* colour) override {
    if (event == nullptr) return E_FAIL;
    *colour = Policy::Colour(*static_cast<const Event*>(event));
    return S_OK;
  }
  HRESULT GetEventText(DWORD, IUnknown* recordData, LONG record, const void* event, double,
                       Qor::String* text) override {
    if (event == nullptr) return E_FAIL;
    *text = Policy::Text(recordData, record, *static_cast<const Event*>(event));
    return S_OK;
  }

  LONG RefCount() const { return refs_.load(); }

 private:
  ~TEventDrawClass() = default;
  std::atomic<LONG> refs_{0};
};

}  // namespace TrellClient
