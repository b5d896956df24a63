// What the adder and getter tests share: a host of the test's own with a new writable document,
// a writer proxy that logs what the adder declares and starts (and can refuse to sample), and
// readers of the document's samples.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hostclient/channel_calc_interfaces.h"
#include "hostclient/host_services.h"
#include "hostclient/record_writer_interfaces.h"
#include "platform/com/bstr.h"
#include "platform/com/com_object.h"
#include "testsuite/test_host.h"
#include "testsuite/unittesthelperlib/data_adder.h"

namespace AdderTest {

template <class I>
ComPtr<I> As(IUnknown* object, REFIID iid) {
  ComPtr<I> face;
  if (object) object->QueryInterface(iid, face.ReleaseAndGetVoidAddress());
  return face;
}

inline ComPtr<IUnknown> NewDocument() {
  ComPtr<IDocumentFactory> factory;
  GetHostServiceProvider()->GetService(GetDocumentFactoryServiceId(), IID_IDocumentFactory,
                                       factory.ReleaseAndGetVoidAddress());
  ComPtr<IUnknown> doc;
  if (factory) factory->CreateDocument(0, IID_IUnknown, doc.ReleaseAndGetVoidAddress());
  return doc;
}

struct Declaration {
  ULONGLONG indexAndSwitch;
  SHORT switchedOn;
  ChannelScalingRecord range;
  std::u16string unit;
  HostRational channelPeriod, tickPeriod;
  DWORD kind;
  IUnknown* source;
};
struct Start {
  double tickPeriod;
  RecordStartTime time;
  LONG option;
  SHORT flag;
  IUnknown* source;
};

// Stands between the adder and the document: the writer's calls are logged, then handed to the
// document's own writer; every other face is the document's.
class WriterProxy final : public IRecordWriterSite, public ITrellRecordWriter {
 public:
  explicit WriterProxy(IUnknown* document) : doc_(document) {
    auto site = As<IRecordWriterSite>(document, IID_IRecordWriterSite);
    site->GetRecordWriter(real_.ReleaseAndGetAddressOf());
  }
  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (iid == IID_IRecordWriterSite) {
      *out = static_cast<IRecordWriterSite*>(this);
      return S_OK;
    }
    if (iid == IID_ITrellRecordWriter) {
      *out = static_cast<ITrellRecordWriter*>(this);
      return S_OK;
    }
    return doc_->QueryInterface(iid, out);
  }
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }
  HRESULT GetRecordWriter(ITrellRecordWriter** writer) override {
    *writer = this;
    return S_OK;
  }
  HRESULT CanSample(BSTR* reason, SHORT* flag) override {
    if (!refuse) return real_->CanSample(reason, flag);
    *reason = SysAllocString(u"Refused by the test.");
    *flag = 0;
    return S_OK;
  }
  HRESULT PreStart(LONG reserved) override { return real_->PreStart(reserved); }
  HRESULT DeclareChannel(ULONGLONG indexAndSwitch, SHORT switchedOn, IUnknown* conversion,
                         HostRational channelPeriod, HostRational tickPeriod, DWORD kind,
                         IUnknown* source) override {
    Declaration d{indexAndSwitch, switchedOn, {}, u"", channelPeriod, tickPeriod, kind, source};
    if (auto units = As<IUnitConversion>(conversion, IID_IUnitConversion)) {
      units->GetScaling(&d.range);
      Qor::String unit;
      units->GetUnitText(&unit);
      d.unit = unit.ToStdString();
    }
    declarations.push_back(d);
    return real_->DeclareChannel(indexAndSwitch, switchedOn, conversion, channelPeriod, tickPeriod,
                                 kind, source);
  }
  HRESULT StartRecord(LONG reserved, IUnknown* source, double tickPeriod, RecordStartTime start,
                      LONG reserved2, LONG option, SHORT flag) override {
    starts.push_back({tickPeriod, start, option, flag, source});
    return real_->StartRecord(reserved, source, tickPeriod, start, reserved2, option, flag);
  }
  HRESULT AddTicks(LONG count, LONG recordLength) override {
    added.push_back(count);
    return real_->AddTicks(count, recordLength);
  }
  HRESULT EndRecord(LONG reserved, LONG* ticks) override { return real_->EndRecord(reserved, ticks); }
  HRESULT Finish(LONG value) override { return real_->Finish(value); }

  IUnknown* Unknown() { return static_cast<IRecordWriterSite*>(this); }

  bool refuse = false;
  std::vector<Declaration> declarations;
  std::vector<Start> starts;
  std::vector<LONG> added;

 private:
  IUnknown* doc_;
  ComPtr<ITrellRecordWriter> real_;
};

// A new adder over `document` (the adder takes over a counted pointer; the test holds the adder).
inline ComPtr<FormulaDataAdder> MakeAdder(IUnknown* document) {
  if (document) document->AddRef();
  return ComPtr<FormulaDataAdder>(new FormulaDataAdder(document));
}

// The samples of a recorded channel of a record.
inline std::vector<float> Samples(IUnknown* doc, LONG channel, LONG record) {
  auto recording = As<IHostRecording>(doc, IID_IHostRecording);
  LONG length = 0;
  recording->GetRecordLength(record, &length);
  ComPtr<IEnumFloatEx> reader;
  std::vector<float> values(static_cast<size_t>(length));
  if (FAILED(recording->OpenSamples(channel, record, 0, reader.ReleaseAndGetAddressOf())) || !reader)
    return {};
  LONG delivered = 0;
  reader->Next(length, values.data(), &delivered);
  values.resize(static_cast<size_t>(delivered));
  return values;
}

}  // namespace AdderTest
