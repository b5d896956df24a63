// host_data_run.cpp — what the module's analysis run asks of the data document beside the
// recording: the end of the data, event sources by name, display refreshes, selection edits and
// event reads that run out of memory on request.
#include "host/host_data_document.h"
#include "host/host_data_document_parts.h"

namespace Kiv {

HRESULT HostDataDocument::GetDataEnd(LONG, HostPosition* end) {
  if (end == nullptr) return E_POINTER;
  const LONG records = document_->RecordCount();
  if (records <= 0) {
    *end = HostPosition{};
    return S_FALSE;
  }
  *end = {document_->RecordLength(records - 1), records - 1};
  return S_OK;
}

HRESULT HostDataDocument::ResolveEventSource(LPCWSTR name, HostChannelRef* ref) {
  if (ref == nullptr) return E_POINTER;
  *ref = HostChannelRef{};
  if (name == nullptr) return E_INVALIDARG;
  auto found = eventSources_.find(std::u16string(name));
  if (found == eventSources_.end()) return S_FALSE;
  *ref = found->second;
  return S_OK;
}

HRESULT HostDataDocument::RefreshDisplay() {
  ++displayRefreshes_;
  return S_OK;
}

HRESULT HostDataDocument::Redraw() {
  ++displayRedraws_;
  return S_OK;
}

void HostDataDocument::NoteSelectionEdit(const SelectionEdit& edit) {
  selectionEdits_.push_back(edit);
  if (edit.kind == SelectionEdit::kReset) ClearSelection();
  if (edit.kind == SelectionEdit::kTimeRange) SetSelection(edit.start, edit.end);
}

bool HostDataDocument::TakeEventRead() {
  if (eventReadsLeft_ < 0) return false;
  if (eventReadsLeft_ == 0) {
    eventReadsLeft_ = -1;
    return true;
  }
  --eventReadsLeft_;
  return false;
}

namespace {

// An event enumerator whose reads the data document may make fail (E_OUTOFMEMORY).
class FailingEvents final : public HostObject<IEnumEventEx> {
 public:
  FailingEvents(HostDataDocument* doc, IEnumEventEx* inner) : doc_(doc), inner_(inner) {
    doc_->AddRef();
  }
  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    if (iid == IID_IUnknown || iid == IID_IEnumEventEx)
      return data_document_parts::Answer<IEnumEventEx>(this, out);
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return HostObject::AddRef(); }
  ULONG Release() override { return HostObject::Release(); }
  HRESULT Next(LONG bufferBytes, LONG endTick, void* buffer, LONG* count,
               LONG* nextTick) override {
    if (doc_->TakeEventRead()) {
      if (count != nullptr) *count = 0;
      return E_OUTOFMEMORY;
    }
    return inner_->Next(bufferBytes, endTick, buffer, count, nextTick);
  }
  HRESULT Find(LONG direction, LONG from, LONG start, LONG end) override {
    return inner_->Find(direction, from, start, end);
  }
  HRESULT GetPosition(LONG* tick) override { return inner_->GetPosition(tick); }
  HRESULT Unsupported1(LONG* value) override { return inner_->Unsupported1(value); }
  HRESULT Clone(IEnumEventEx** copy) override { return inner_->Clone(copy); }
  HRESULT GetEventSize(LONG* bytes) override { return inner_->GetEventSize(bytes); }
  HRESULT GetEventTypeId(LONG* typeId) override { return inner_->GetEventTypeId(typeId); }
  HRESULT Unsupported2(LONG* value) override { return inner_->Unsupported2(value); }
  HRESULT GetTimeBase(CalcTimeBase* timeBase) override { return inner_->GetTimeBase(timeBase); }

 private:
  ~FailingEvents() override {
    inner_->Release();
    doc_->Release();
  }
  HostDataDocument* doc_;
  IEnumEventEx* inner_;
};

}  // namespace

IEnumEventEx* HostDataDocument::WrapEventReads(IEnumEventEx* events) {
  if (eventReadsLeft_ < 0 || events == nullptr) return events;
  return new FailingEvents(this, events);  // takes the reference of `events`
}

}  // namespace Kiv
