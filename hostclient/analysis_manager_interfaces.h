// analysis_manager_interfaces.h — the host's analysis manager as analysis modules reach it: one
// manager per host document, with which a module registers, to which it hands the objects that
// persist its settings with the recording, and which sends it requests (report the analysed range,
// clear the analysis, re-apply the calibrations) as observer events of the analysis-manager GUID.
//
// How it is reached: the host document (the module document's HostDocument()) answers
// IHostDocumentServices; its service provider answers the numbered service
// GetAnalysisManagerServiceId() (index of AnalysisManagerGUID × 65536 + 0), which is queried for
// IAnalysisManager. GetAnalysisManager below does the three steps.
//
// Plain COM: slots in the order below, texts UTF-16, out interface pointers with one reference for
// the caller. Everything runs on the host's user-interface thread.
#pragma once
#include "hostclient/kiv_interfaces.h"
#include "hostclient/recording_interfaces.h"

struct IPersistStreamInit;

// The host document's services.
struct IHostDocumentServices : IUnknown {
  // The document's service provider; the two arguments are the host's and are passed through.
  virtual HRESULT GetServiceProvider(DWORD reserved1, DWORD reserved2,
                                     IKivServiceProvider** provider) = 0;
};

// The analysis manager of one host document.
struct IAnalysisManager : IUnknown {
  // Registers a client under a caption (shown to the user) and a key (fixed text); *cookie
  // receives the client's id, by which every further call names it.
  virtual HRESULT RegisterClient(LPCWSTR caption, LPCWSTR key, LONG* cookie) = 0;
  // Hands over a settings object of the client: kind 0 (settings) or 1 (state), the object, and
  // whether the object was loaded from a stream (VARIANT_TRUE) or is new. 0 (S_OK): taken.
  virtual HRESULT HandOverSettings(LONG cookie, LONG kind, IPersistStreamInit* object,
                                   VARIANT_BOOL loaded) = 0;
  // The manager's 16-bit state flag for the client (non-zero: the client's analysis is in the
  // manager's care; clear and re-apply requests act only then).
  virtual HRESULT GetClientState(LONG cookie, SHORT* state) = 0;
  // The client's answer to a report-range request: the request value as received, the start and
  // the end of the analysed region ({0x7FFFFFFF, 0x7FFFFFFF}: open end).
  virtual HRESULT ReportRange(LONG cookie, DWORD request, HostPosition start,
                              HostPosition end) = 0;
  // The client's settings changed.
  virtual HRESULT SettingsChanged(LONG cookie) = 0;
};

// The GUID whose id-registry index forms the manager's service number and its event ids.
inline constexpr GUID AnalysisManagerGUID = {
    0x6B2E4D71, 0x0C93, 0x4A5F, {0xB8, 0x1D, 0x72, 0x3E, 0x94, 0xA0, 0x5C, 0x26}};

// Numbers of the analysis-manager GUID's run-time ids.
inline constexpr WORD kAnalysisManagerServiceNumber = 0;
inline constexpr WORD kAnalysisManagerClearEvent = 5;    // clear the analysis
inline constexpr WORD kAnalysisManagerReapplyEvent = 6;  // re-apply the calibrations
inline constexpr WORD kAnalysisManagerReportEvent = 7;   // report the range; data: the request

// Index of AnalysisManagerGUID × 65536 + n.
DWORD GetAnalysisManagerServiceId();
DWORD GetAnalysisManagerEventId(WORD number);

// The analysis manager of a host document (one reference in *manager), or an error with null:
// E_POINTER for a null host document or out pointer; the failure of the document's
// service-provider request (E_NOINTERFACE when the document has no services face); E_FAIL when
// the provider has no analysis-manager service or the service is no IAnalysisManager.
HRESULT GetAnalysisManager(IUnknown* hostDocument, IAnalysisManager** manager, DWORD reserved1,
                           DWORD reserved2);

inline constexpr IID IID_IHostDocumentServices = {
    0x6B2E4D72, 0x0C93, 0x4A5F, {0xB8, 0x1D, 0x72, 0x3E, 0x94, 0xA0, 0x5C, 0x26}};
inline constexpr IID IID_IAnalysisManager = {
    0x6B2E4D73, 0x0C93, 0x4A5F, {0xB8, 0x1D, 0x72, 0x3E, 0x94, 0xA0, 0x5C, 0x26}};
