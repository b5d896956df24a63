// channel_reader.h — HostDoc::ChannelReader, the host's sample reader (IEnumFloatEx) over one
// channel of one record of a data document.
//
// Positions are ticks of the record, 0 to the record's length. Next delivers the samples that
// exist; while the record is being sampled it answers S_OK with fewer values than asked (more may
// come) and IsFilling is true; otherwise S_FALSE when it delivered fewer than asked. A reader
// without a source channel has no data: it delivers nothing, answers S_FALSE and is not filling.
// The document must outlive its readers. Reference counted; Clone gives an independent reader at
// the same position.
#pragma once
#include <atomic>
#include <vector>

#include "host/datadoc/data_document.h"

namespace HostDoc {

class ChannelReader final : public IEnumFloatEx {
 public:
  // `samples` null: a reader without data.
  ChannelReader(const DataDocument* document, int record, const std::vector<float>* samples);

  HRESULT QueryInterface(REFIID riid, void** ppv) override;
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override;
  HRESULT Clone(IEnumFloatEx** copy) override;
  HRESULT Skip(LONG count, LONG* skipped) override;
  HRESULT GetPosition(LONG* tick) override;
  HRESULT IsFilling(SHORT* filling) override;
  HRESULT GetTimeBase(CalcTimeBase* timeBase) override;
  HRESULT Next(LONG count, float* buffer, LONG* delivered) override;

 private:
  LONG Available() const;
  const DataDocument* document_;
  int record_;
  const std::vector<float>* samples_;
  LONG position_ = 0;
  std::atomic<ULONG> refs_{1};
};

}  // namespace HostDoc
