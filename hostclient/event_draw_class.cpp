/*
 * Finds a loop's ordinal and builds the label texts that the draw policies return. The ordinal
 * comes from a chain of interface queries, from record data to data document to results child,
 * where a missing link ends the search with -1. Each reference taken is released once the next
 * object is in hand.
 */
#include "hostclient/event_draw_class.h"

#include "foundation/string_streams.h"
#include "foundation/xqor.h"

namespace Cardyx {

namespace {
// The caller owns the returned reference. `iid` must be the id of T, because the void pointer is
// cast without a check.
template <class T>
T* Query(IUnknown* object, REFIID iid) {
  void* out = nullptr;
  if (object != nullptr) object->QueryInterface(iid, &out);
  return static_cast<T*>(out);
}
}  // namespace

LONG LoopOrdinalOf(IUnknown* recordData, LONG record, LONG tick) {
  LONG ordinal = -1;
  auto* data = Query<IHostRecordData>(recordData, IID_IHostRecordData);
  if (data == nullptr) return ordinal;
  IUnknown* document = nullptr;
  data->GetDataDocument(&document);
  data->Release();
  auto* children = Query<IHostChildData>(document, IID_IHostChildData);
  if (document != nullptr) document->Release();
  if (children == nullptr) return ordinal;
  IUnknown* child = nullptr;
  try {
    children->GetChildData(GetCardyxDocumentTypeId(), &child);
  } catch (const XQor&) {
    child = nullptr;  // no id registry: no results model either
  }
  children->Release();
  if (auto* results = Query<ILoopOrdinalSource>(child, IID_ILoopOrdinalSource)) {
    // A result other than S_OK discards whatever the call wrote.
    if (results->GetLoopIndex(record, tick, &ordinal) != S_OK) ordinal = -1;
    results->Release();
  }
  if (child != nullptr) child->Release();
  return ordinal;
}

Qor::String LoopEventText(LONG ordinal, std::int32_t status, double value, double heartRate) {
  Qor::OStringStream out;
  if (status == 2) {
    out << u"Last in block." << u" Value = " << value;
    return out.GetString();
  }
  // Ordinals are 0-based, so 2 prints as 3 and unknown (-1) as 0. A heart rate of 75 gives a
  // period of 0.8 s.
  out << u"Cardyx: " << ordinal + 1 << (status == 1 ? u", Excluded." : u";") << u" Value = "
      << value << u"; Period = " << 60 / heartRate << u" s";
  return out.GetString();
}

const Qor::String& EdpEventText() {
  static const Qor::String text(u"EDP Event");
  return text;
}

}  // namespace Cardyx
