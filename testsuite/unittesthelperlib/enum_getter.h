// enum_getter.h — the self-tests' way to the calculation under test: the enumerator of a
// calculation text made by the host's formula service (CreateEnum), one source (record drawer)
// per channel the text refers to, handed over at a position (SetSources), all events of a record
// read in blocks of 100 (GetRecordData), and, when asked, a sink on the document's online data
// source so that the end of a record still being written triggers a last read (OnRecordEnd).
//
// The getter is a plain object whose owner controls its lifetime: AddRef and Release answer 1. It
// holds the document without a reference (the owner keeps it alive), the enumerator and the
// sources with one. CreateEnum, SetSources and GetRecordData report failure by returning false
// and throw nothing of their own. One thread: the one that runs the test (the host calls
// OnRecordEnd from within the record writer's closing calls).
#pragma once
#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "foundation/unknown_imp.h"
#include "hostclient/record_writer_interfaces.h"
#include "platform/com/com_object.h"
#include "testsuite/unittesthelperlib/test_support.h"

namespace ExtLib {

class EnumGetterBase : public NoDeleteUnknownImp1<Qor::Face<IOnlineDataSink, IID_IOnlineDataSink>> {
 public:
  // The notification's record and length.
  using EndOfRecordCallback = std::function<void(LONG record, LONG ticks)>;

  // Mode 0 listens for online data (the getter is added as a sink of the document's online data
  // source); mode 1 reads finished records only.
  EnumGetterBase(ITrellRecordData* document, std::int32_t mode);
  // Mode 0 with a callback run at the end of every record (an empty callable is no callback).
  EnumGetterBase(ITrellRecordData* document, EndOfRecordCallback callback);
  EnumGetterBase(const EnumGetterBase&) = delete;
  EnumGetterBase& operator=(const EnumGetterBase&) = delete;
  virtual ~EnumGetterBase();

  // A new enumerator of `text` from the formula service numbered `enumId`, over the document;
  // the text's channel references are scanned (on its lower-cased copy) for SetSources.
  bool CreateEnum(std::uint32_t enumId, std::u16string text);
  // Opens one drawer per channel reference from `position` and hands them to the enumerator,
  // positioned at the position's tick. False while sources are set, or when a channel has no
  // drawer (the drawers this call opened are released), or the enumerator refuses them.
  bool SetSources(TickPositionValue position, double timing);
  void ReleaseSources();

  // IOnlineDataSink.
  HRESULT GetSinkInfo(ULONGLONG* channels, SHORT* flags) override;
  HRESULT OnStartSampling(IUnknown*) override { return S_OK; }
  HRESULT OnRecordStart(LONG, LONG, double, RecordStartTime, LONG, LONG, SHORT) override {
    return S_OK;
  }
  HRESULT OnNewData(LONG, LONG, LONG) override { return S_OK; }
  // Runs the callback, then releases the sources.
  HRESULT OnRecordEnd(LONG record, LONG ticks) override;
  HRESULT OnStopSampling(LONG) override { return S_OK; }
  HRESULT OnDataDiscarded(LONG) override { return S_OK; }
  HRESULT Reserved1() override { return E_NOTIMPL; }
  HRESULT Reserved2() override { return E_NOTIMPL; }
  HRESULT OnSourceChanged(IUnknown*) override { return S_OK; }
  HRESULT GetPriority(LONG* priority) override;
  HRESULT GetBlockSize(LONG reserved1, LONG reserved2, LONG reserved3, LONG* ticks) override;

  ICalcEnum* Enum() const { return mEnum.Get(); }
  const std::vector<ChannelRef>& ChannelRefs() const { return mChannelRefs; }
  bool SourcesSet() const { return mSourcesSet; }
  std::size_t SourceCount() const { return mSources.size(); }
  bool SinkRegistered() const { return mSinkRegistered; }

 protected:
  // The record's timing value: -1.0, or the document's record timing.
  double RecordTiming(LONG record) const;

  ComPtr<ICalcEnum> mEnum;
  ITrellRecordData* mDocument = nullptr;
  std::vector<ChannelRef> mChannelRefs;
  bool mSinkRegistered = false;
  std::int32_t mMode = 1;
  bool mSourcesSet = false;
  std::vector<ComPtr<ITrellRecordDrawer>> mSources;
  bool mHasCallback = false;
  EndOfRecordCallback mEndOfRecordCallback;

 private:
  void RegisterSink();
};

class EventEnumDataGetter : public EnumGetterBase {
 public:
  using EnumGetterBase::EnumGetterBase;

  // Every event of record `record` from tick 0, read in blocks of 100 records of TBufType (whose
  // first member is the QorEventBase). True with the events; the sources are released then.
  template <class TBufType>
  bool GetRecordData(LONG record, std::vector<TBufType>& vec);
};

template <class TBufType>
bool EventEnumDataGetter::GetRecordData(LONG record, std::vector<TBufType>& vec) {
  constexpr LONG kBlock = 100;
  std::vector<TBufType> buffer(kBlock);
  vec.clear();
  const double timing = RecordTiming(record);
  if (!SetSources(static_cast<TickPositionValue>(static_cast<ULONG>(record)) << 32, timing))
    return false;
  ComPtr<IEnumEventEx> events;
  if (FAILED(mEnum->QueryInterface(IID_IEnumEventEx, events.ReleaseAndGetVoidAddress())) ||
      !events)
    return false;
  if (vec.capacity() < kBlock) vec.reserve(kBlock);
  std::size_t returned = 0;
  for (;;) {
    LONG count = 0;
    LONG nextTick = 0;
    events->Next(static_cast<LONG>(kBlock * sizeof(TBufType)), kRecordEndOffset, buffer.data(),
                 &count, &nextTick);
    if (count <= 0) break;
    count = std::min(count, kBlock);
    vec.insert(vec.end(), buffer.begin(), buffer.begin() + count);
    returned += static_cast<std::size_t>(count);
  }
  if (vec.size() != returned) return false;
  ReleaseSources();
  return true;
}

}  // namespace ExtLib
