// host_data_recording.cpp — the data document's recording (IHostRecording): channels, records,
// sample readers and event enumerators, event positions and record values.
#include "host/host_data_document.h"

#include <cmath>
#include <limits>
#include <sstream>

#include "host/formula/derivative_filter.h"
#include "host/formula/formula.h"
#include "host/host_data_document_parts.h"
#include "host/kiv_host.h"
#include "platform/com/bstr.h"
#include "platform/win/kernel/code_pages.h"

namespace Kiv {

using namespace data_document_parts;

// ---- Channels, records, readers -----------------------------------------------------------------

bool HostDataDocument::ValidChannel(LONG channel) const {
  return channel >= 0 && channel < document_->ChannelCount();
}
bool HostDataDocument::ValidRecord(LONG record) const {
  return record >= 0 && record < document_->RecordCount();
}

HRESULT HostDataDocument::GetChannelCount(DWORD which, LONG* count) {
  if (count == nullptr) return E_POINTER;
  if (which > 2) return E_INVALIDARG;
  *count = document_->ChannelCount();
  return S_OK;
}
HRESULT HostDataDocument::GetChannelTitle(LONG channel, BSTR* title) {
  if (title == nullptr) return E_POINTER;
  *title = nullptr;
  if (!ValidChannel(channel)) return E_INVALIDARG;
  *title = NewBstr(document_->Channel(channel).title);
  return S_OK;
}
HRESULT HostDataDocument::GetRecordCount(LONG* count) {
  if (count == nullptr) return E_POINTER;
  *count = document_->RecordCount();
  return S_OK;
}
HRESULT HostDataDocument::GetRecordLength(LONG record, LONG* ticks) {
  if (ticks == nullptr) return E_POINTER;
  if (!ValidRecord(record)) return E_INVALIDARG;
  *ticks = document_->Available(record);
  return S_OK;
}
HRESULT HostDataDocument::GetSampleInterval(LONG record, double* seconds) {
  if (seconds == nullptr) return E_POINTER;
  if (!ValidRecord(record)) return E_INVALIDARG;
  *seconds = document_->SampleInterval();
  return S_OK;
}
HRESULT HostDataDocument::OpenSamples(LONG channel, LONG record, LONG startTick,
                                      IEnumFloatEx** reader) {
  if (reader == nullptr) return E_POINTER;
  *reader = nullptr;
  if (!ValidChannel(channel) || !ValidRecord(record) || startTick < 0) return E_INVALIDARG;
  *reader = document_->CreateReader(record, channel);
  if (startTick > 0) {
    LONG skipped = 0;
    (*reader)->Skip(startTick, &skipped);
  }
  return S_OK;
}

HRESULT HostDataDocument::OpenEvents(DWORD kind, LONG typeId, DWORD typeTag, DWORD outputKind,
                                     HostPosition start, LONG, DWORD, IUnknown** enumerator) {
  if (enumerator == nullptr) return E_POINTER;
  *enumerator = nullptr;
  if ((kind & 0x80000000u) == 0) return E_INVALIDARG;
  if (outputKind != kCalcKindEvents && outputKind != kCalcKindSampled) return E_INVALIDARG;
  IUnknown* opened = nullptr;
  HRESULT hr = Evaluate(typeId, typeTag, start.block, &opened);
  if (FAILED(hr)) return hr;
  if (outputKind == kCalcKindEvents) {
    IEnumEventEx* events = nullptr;
    hr = opened->QueryInterface(IID_IEnumEventEx, reinterpret_cast<void**>(&events));
    opened->Release();
    if (FAILED(hr) || events == nullptr) {
      lastError_ = "the calculation of \"" + Utf16ToUtf8(TypeName(typeId)) + "\" gives no events";
      return E_NOINTERFACE;
    }
    // The first event at or after the start tick.
    if (start.offset > 0) events->Find(0, start.offset, start.offset, kRecordEndOffset);
    *enumerator = WrapEventReads(events);
  } else {
    IEnumFloatEx* values = nullptr;
    hr = opened->QueryInterface(IID_IEnumFloatEx, reinterpret_cast<void**>(&values));
    opened->Release();
    if (FAILED(hr) || values == nullptr) return E_NOINTERFACE;
    if (start.offset > 0) {
      LONG skipped = 0;
      values->Skip(start.offset, &skipped);
    }
    *enumerator = values;
  }
  ++eventOpens_;
  return S_OK;
}


// ---- Event positions and record values ---------------------------------------------------------

void HostDataDocument::SetEventPosition(ULONGLONG reference, LONG block, LONG offset) {
  eventPositions_[reference] =
      (static_cast<ULONGLONG>(static_cast<DWORD>(offset)) << 32) | static_cast<DWORD>(block);
}
bool HostDataDocument::EventPosition(ULONGLONG reference, ULONGLONG* position) const {
  auto it = eventPositions_.find(reference);
  *position = it == eventPositions_.end() ? 0 : it->second;
  return it != eventPositions_.end();
}
double HostDataDocument::RecordValue(LONG record) const {
  auto it = recordValues_.find(record);
  return it == recordValues_.end() ? 0.0 : it->second;
}

}  // namespace Kiv
