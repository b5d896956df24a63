// record_writer_interfaces.cpp — the document factory's run-time number.
#include "hostclient/record_writer_interfaces.h"

#include "hostclient/runtime_ids.h"

DWORD GetDocumentFactoryServiceId() { return RunTimeIdOf<KivDocumentFactoryGUID, 0>(); }
