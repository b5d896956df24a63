// analysis_manager.h — the host document's analysis manager and the service provider through which
// a module document reaches it (hostclient/analysis_manager_interfaces.h).
//
// Semantics chosen by this host (host/README.md lists them too):
// - Every host document has one manager, made on first request and kept for the document's life.
//   The document's service provider (IHostDocumentServices::GetServiceProvider, any arguments)
//   answers the number GetAnalysisManagerServiceId() (index of AnalysisManagerGUID × 65536) with
//   the manager, unless the host document was told not to offer one; every other number, and
//   CreateObject and RegisterClassObject, answer E_NOINTERFACE and E_NOTIMPL.
// - RegisterClient records the caption and key and answers the cookies 1, 2, … in order.
//   HandOverSettings records {cookie, kind, object (no reference), loaded} and answers S_OK, or the
//   failure set for that kind. GetClientState answers the scripted state flag (default 0) and
//   result (default S_OK). ReportRange records {cookie, request, start, end}. SettingsChanged
//   counts the calls. An unknown cookie answers E_INVALIDARG and is not recorded.
// - Its requests are observer events of the analysis-manager GUID raised on the module document,
//   with its host document as the source: 5 clear, 6 re-apply calibrations, 7 report the range
//   (data: the request value).
// Everything runs on the host's user-interface thread.
#pragma once
#include <map>
#include <string>
#include <vector>

#include "host/host_views.h"
#include "hostclient/analysis_manager_interfaces.h"

namespace Kiv {

class HostDocument;

class HostAnalysisManager final : public HostObject<IAnalysisManager> {
 public:
  // Raises its events on `document`'s module document; the document must call Forget before it
  // goes.
  explicit HostAnalysisManager(HostDocument* document) : document_(document) {}
  HRESULT QueryInterface(REFIID iid, void** out) override;
  ULONG AddRef() override { return HostObject::AddRef(); }
  ULONG Release() override { return HostObject::Release(); }

  // IAnalysisManager
  HRESULT RegisterClient(LPCWSTR caption, LPCWSTR key, LONG* cookie) override;
  HRESULT HandOverSettings(LONG cookie, LONG kind, IPersistStreamInit* object,
                           VARIANT_BOOL loaded) override;
  HRESULT GetClientState(LONG cookie, SHORT* state) override;
  HRESULT ReportRange(LONG cookie, DWORD request, HostPosition start, HostPosition end) override;
  HRESULT SettingsChanged(LONG cookie) override;

  struct Client {
    std::u16string caption, key;
    LONG cookie;
  };
  struct HandOver {
    LONG cookie;
    LONG kind;
    IPersistStreamInit* object;  // no reference
    VARIANT_BOOL loaded;
    HRESULT answer;
  };
  struct RangeReport {
    LONG cookie;
    DWORD request;
    HostPosition start, end;
  };
  const std::vector<Client>& Clients() const { return clients_; }
  const std::vector<HandOver>& HandOvers() const { return handOvers_; }
  const std::vector<RangeReport>& RangeReports() const { return reports_; }
  int SettingsChangedCount() const { return settingsChanged_; }
  int StateQueries() const { return stateQueries_; }

  // What GetClientState answers from now on.
  void SetClientState(SHORT state, HRESULT result = S_OK) {
    state_ = state;
    stateResult_ = result;
  }
  // HandOverSettings of `kind` answers `failure` from now on (S_OK accepts again).
  void RefuseHandOver(LONG kind, HRESULT failure) { refusals_[kind] = failure; }

  // The manager's requests, raised on the module document: the observer's result, -1 without one.
  LONG RequestClear();
  LONG RequestReapply();
  LONG RequestRange(DWORD request);

  // The host document is going: no more events.
  void Forget() { document_ = nullptr; }

  // Index of AnalysisManagerGUID × 65536 + number, registered with the host's id registry.
  static DWORD EventId(WORD number);

 private:
  bool Known(LONG cookie) const;
  LONG Raise(WORD number, LONG_PTR data);

  HostDocument* document_;  // no reference: the document holds the manager
  std::vector<Client> clients_;
  std::vector<HandOver> handOvers_;
  std::vector<RangeReport> reports_;
  std::map<LONG, HRESULT> refusals_;
  int settingsChanged_ = 0;
  int stateQueries_ = 0;
  SHORT state_ = 0;
  HRESULT stateResult_ = S_OK;
};

// The service provider of a host document: the analysis-manager number only.
class HostDocumentServiceProvider final : public HostObject<IKivServiceProvider> {
 public:
  // `manager` is held (one reference), or null: no analysis manager is offered.
  explicit HostDocumentServiceProvider(HostAnalysisManager* manager);
  HRESULT QueryInterface(REFIID iid, void** out) override;
  ULONG AddRef() override { return HostObject::AddRef(); }
  ULONG Release() override { return HostObject::Release(); }
  HRESULT CreateObject(REFCLSID, IUnknown*, REFIID, void** out) override;
  HRESULT GetService(DWORD number, REFIID iid, void** out) override;
  HRESULT RegisterClassObject(IUnknown*) override { return E_NOTIMPL; }

 private:
  ~HostDocumentServiceProvider() override;
  HostAnalysisManager* manager_;
};

}  // namespace Kiv
