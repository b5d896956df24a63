// class_table.h — the process's table of registered class objects behind CoGetClassObject.
//
// One table per process: it lives in this shared library, which the host, the module and the
// tests load once. It is created on first use and never destroyed, so registrations may be
// revoked from static destructors that run after this library's.
//
// CoRegisterClassObject(clsid, object, ...): adds a reference to `object` and gives a cookie,
// never 0 (E_INVALIDARG for a null object or cookie pointer). The context and flag arguments are
// accepted and ignored: every registration is in-process and multiple-use.
// CoGetClassObject(clsid, ..., iid, out): the object registered last for `clsid`, queried for
// `iid`; REGDB_E_CLASSNOTREG when none is (E_POINTER for a null `out`).
// CoRevokeClassObject(cookie): releases the registration's reference (E_INVALIDARG for an unknown
// cookie). All three are thread-safe; no lock is held while an object's methods run.
#pragma once
#include "platform/com/unknown.h"

inline constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;
inline constexpr DWORD CLSCTX_ALL = 0x17;
inline constexpr DWORD REGCLS_MULTIPLEUSE = 0x1;

HRESULT CoRegisterClassObject(REFCLSID clsid, IUnknown* object, DWORD context, DWORD flags,
                              DWORD* cookie);
HRESULT CoRevokeClassObject(DWORD cookie);
HRESULT CoGetClassObject(REFCLSID clsid, DWORD context, void* serverInfo, REFIID iid, void** out);
// The registered class object's IClassFactory::CreateInstance; REGDB_E_CLASSNOTREG when none is.
HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid, void** out);
