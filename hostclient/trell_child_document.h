// trell_child_document.h — TrellChildDocument: a KivDocument on the host's data document (the
// recording: channels, records, selection, sampling state).
//
// Construction queries the site for ITrellDataDocument (held with one reference) and, when a site
// is given, fetches nine components in this order: (1) the channel component, (2) the view
// intermediate, from which IHostDocumentViews is queried (the intermediate is released at once),
// (3) the record, (4) the calculation and (5) the event component, (6) the selection component,
// (7) the component asked for with 0, then (8) IHostSelection queried from (6) and (9)
// IHostDataPositions queried from (1). Each component is a raw pointer whose reference is dropped
// at once: the data document keeps them alive. Without a site (or without a data document) all
// nine are null.
//
// DetachFromHost releases the data document (and clears it), then resets the message sender.
// Destruction releases the data document if it is still held.
#pragma once
#include "hostclient/kiv_document.h"
#include "hostclient/view_interfaces.h"

class TrellChildDocument : public KivDocument {
 public:
  TrellChildDocument(IUnknown* site, KivDocumentClassBase* classObject, DWORD flags);

  HRESULT DetachFromHost() override;

  ITrellDataDocument* DataDocument() const { return dataDocument_; }  // no added reference
  IUnknown* ChannelComponent() const { return channels_; }
  IHostDocumentViews* ViewManagement() const { return views_; }
  IUnknown* RecordComponent() const { return records_; }
  IUnknown* CalculationComponent() const { return calculations_; }
  IUnknown* EventComponent() const { return events_; }
  IUnknown* SelectionComponent() const { return selectionComponent_; }
  IUnknown* Component0() const { return component0_; }
  IHostSelection* Selection() const { return selection_; }
  IHostDataPositions* DataPositions() const { return positions_; }

 protected:
  ~TrellChildDocument() override;

 private:
  void FetchComponents();

  ITrellDataDocument* dataDocument_ = nullptr;
  IUnknown* channels_ = nullptr;
  IHostDocumentViews* views_ = nullptr;
  IUnknown* records_ = nullptr;
  IUnknown* calculations_ = nullptr;
  IUnknown* events_ = nullptr;
  IUnknown* selectionComponent_ = nullptr;
  IUnknown* component0_ = nullptr;
  IHostSelection* selection_ = nullptr;
  IHostDataPositions* positions_ = nullptr;
};
