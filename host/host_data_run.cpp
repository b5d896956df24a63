// host_data_run.cpp — what the module's analysis run asks of the data document beside the
// recording: the end of the data, event sources by name, display refreshes, selection edits and
// event reads that run out of memory on request.
#include "host/host_data_document.h"
#include "host/host_data_document_parts.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

#include "host/formula/formula.h"
#include "platform/base/utf.h"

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

namespace {

std::string ArgumentText(double v) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.9g", v);
  return buffer;
}

// Why a built-in call's constant arguments are outside what the detectors can act on, or empty:
// a peak detector's height above 0 and within the range of float samples (a larger one is never
// met), its minimum period 0 or more seconds and its highest rate above 0 beats per minute; a
// threshold's level within the samples' range; a shift's time finite.
std::string ArgumentProblem(const HostFormula::Formula::BuiltinCall& call) {
  const std::string name = Utf16ToUtf8(call.name);
  const auto refused = [&name](std::size_t k, const char* what, double v, const char* takes) {
    return "argument " + std::to_string(k + 2) + " of " + name + " (" + what + ") is " +
           ArgumentText(v) + ", where it takes " + takes;
  };
  const auto lower = [](std::u16string text) {
    for (char16_t& c : text)
      if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    return text;
  };
  const std::u16string n = lower(call.name);
  const std::vector<double>& a = call.constants;
  if (n == u"cmpeakdet") {
    if (a.size() > 0 && !(a[0] > 0.0 && a[0] <= FLT_MAX))
      return refused(0, "the height", a[0], "a number above 0 and at most 3.40282347e+38");
    if (a.size() > 1 && !(a[1] >= 0.0 && std::isfinite(a[1])))
      return refused(1, "the minimum period", a[1], "a finite number of seconds, 0 or more");
    if (a.size() > 2 && !(a[2] > 0.0 && std::isfinite(a[2])))
      return refused(2, "the highest rate", a[2], "a finite number of beats per minute above 0");
  } else if (n == u"threshold") {
    if (a.size() > 0 && !(std::fabs(a[0]) <= FLT_MAX))
      return refused(0, "the level", a[0], "a number from -3.40282347e+38 to 3.40282347e+38");
  } else if (n == u"shift") {
    if (a.size() > 0 && !std::isfinite(a[0]))
      return refused(0, "the time", a[0], "a finite number of seconds");
  }
  return {};
}

}  // namespace

HRESULT HostDataDocument::CheckEventSource(LPCWSTR text, BSTR* reason) {
  if (reason == nullptr) return E_POINTER;
  *reason = nullptr;
  if (text == nullptr) return E_INVALIDARG;
  const auto answer = [reason](const std::string& why) {
    const std::u16string wide = Utf8ToUtf16(why);
    *reason = SysAllocStringLen(wide.c_str(), static_cast<UINT>(wide.size()));
    return *reason != nullptr ? S_FALSE : E_OUTOFMEMORY;
  };
  std::unique_ptr<HostFormula::Formula> formula;
  try {
    formula = HostFormula::Formula::Parse(text, Registry());
  } catch (const HostFormula::FormulaError& e) {
    return answer(std::string("it does not read as a formula (") + e.what() + ")");
  }
  const auto [recorded, calculated] = formula->NamedChannels();
  const int channels = document_->ChannelCount();
  for (const int c : recorded)
    if (c > channels)
      return answer("it names channel " + std::to_string(c) +
                    ", which the recording does not have: it has " + std::to_string(channels) +
                    (channels == 1 ? " channel" : " channels"));
  for (const int c : calculated)
    if (c > TypeIdLimit() || TypeName(c).empty())
      return answer("it names vch" + std::to_string(c) + ", which is no calculated channel");
  for (const HostFormula::Formula::BuiltinCall& call : formula->BuiltinCalls())
    if (const std::string problem = ArgumentProblem(call); !problem.empty()) return answer(problem);
  if (formula->ResultKind() != HostFormula::Formula::Kind::kEvents)
    return answer("it gives sampled values, not events");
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
