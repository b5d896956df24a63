// runtime_ids.h — run-time ids: the 16-bit index that the host's id registry assigns to a GUID,
// in the high half, plus a number in the low half.
//
// The registry gives the same index for the same GUID for the whole process, so an id formed
// anywhere from the same GUID and number is the same value. Each id accessor registers its GUID on
// first use and keeps the index and the finished id in thread-safe one-time statics; later calls
// cost one read. Without an id registry (no host and no framework library) the first call throws
// XHResult(E_FAIL) and nothing is cached.
//
// Ids with the high bit set (0x8000xxxx …) are the host's own fixed numbers and are used as they
// stand; they are never formed here.
#pragma once
#include "hostclient/kiv_interfaces.h"

// Registers `guid` with the host's id registry and returns its 16-bit index.
WORD RegisterGuidIndex(REFGUID guid);

constexpr DWORD MakeRunTimeId(WORD guidIndex, WORD number) {
  return (static_cast<DWORD>(guidIndex) << 16) | number;
}

// The cached index of one GUID.
template <const GUID& G>
WORD GuidIndexOf() {
  static const WORD index = RegisterGuidIndex(G);
  return index;
}

// The cached run-time id (index of G) × 65536 + N.
template <const GUID& G, WORD N>
DWORD RunTimeIdOf() {
  static const DWORD id = MakeRunTimeId(GuidIndexOf<G>(), N);
  return id;
}

// The same id held in a static, for tables that keep a pointer to the id (event tables).
template <const GUID& G, WORD N>
const DWORD* RunTimeIdPointer() {
  static const DWORD id = RunTimeIdOf<G, N>();
  return &id;
}

// The module's ids, formed from CardyxDocumentGUID unless stated.
DWORD GetCardyxIdBase();          // number 0: the document type id
DWORD GetCardyxDocumentTypeId();  // number 5: the module's document data (the PRSW view type)
DWORD GetSalineCalViewTypeId();   // number 8
DWORD GetLoopEventTypeId();       // CardyxEventDrawGUID, number 0
DWORD GetEdpEventTypeId();        // CardyxEventDrawGUID, number 1
// Number 2 of the host's run-time id GUID (KivRunTimeIdGUID, whose number 18 is the comment type):
// the view type of the host's main trace view, the Trell View.
DWORD GetHostEventId2();
// Any number of the document GUID (view types, menu commands 13–32, document events 33 and 38,
// model messages 34–37, scriptable commands 256–289).
DWORD GetCardyxId(WORD number);
