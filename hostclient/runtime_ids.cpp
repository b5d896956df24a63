#include "hostclient/runtime_ids.h"

#include "hostclient/host_services.h"

WORD RegisterGuidIndex(REFGUID guid) {
  IIdRegistry* registry = GetIdRegistry();
  WORD index = 0;
  if (registry == nullptr) throw XHResult(E_FAIL);
  HRESULT hr = registry->RegisterGuid(guid, &index);
  if (FAILED(hr)) throw XHResult(hr);
  return index;
}

DWORD GetCardyxIdBase() { return RunTimeIdOf<CardyxDocumentGUID, 0>(); }
DWORD GetCardyxDocumentTypeId() { return RunTimeIdOf<CardyxDocumentGUID, 5>(); }
DWORD GetSalineCalViewTypeId() { return RunTimeIdOf<CardyxDocumentGUID, 8>(); }
DWORD GetLoopEventTypeId() { return RunTimeIdOf<CardyxEventDrawGUID, 0>(); }
DWORD GetEdpEventTypeId() { return RunTimeIdOf<CardyxEventDrawGUID, 1>(); }
DWORD GetHostEventId2() { return RunTimeIdOf<KivRunTimeIdGUID, 2>(); }
DWORD GetCardyxId(WORD number) { return MakeRunTimeId(GuidIndexOf<CardyxDocumentGUID>(), number); }
