// data_adder.h — synthetic recordings for the self-tests: a data source that the host's record
// writer pulls samples from, so that the module's calculations see test data exactly as they see
// recorded data, offline (a record added whole) or online (added in steps while being read).
//
// DataAdderBase holds what any such source needs (document, writer, channel set, rates, tick
// counts) and writes records: StartRecord declares the channels and starts a record, AddTicks adds
// ticks and checks that the document shows them. FormulaDataAdder computes channel i from formula
// text i at that channel's sample rate through the host's formula service.
//
// The adder is reference counted (0 after construction; the last Release deletes it) and answers
// IUnknown and ITrellDataSource. It keeps the document without a reference (the creator keeps it
// alive), unless it had to create the document itself. Every failure is a failed check
// (UnitTestException); a sample rate below 1 gives a zero-denominator rational
// (QorRationalImp::bad_rational). One thread: the one that runs the test.
#pragma once
#include <string>
#include <vector>

#include "foundation/bitset.h"
#include "foundation/unknown_imp.h"
#include "hostclient/record_writer_interfaces.h"
#include "platform/com/com_object.h"

class DataAdderBase : public ITrellDataSource, protected Qor::CComObjectRoot {
 public:
  // IUnknown: IUnknown and ITrellDataSource only.
  HRESULT QueryInterface(REFIID iid, void** out) override;
  ULONG AddRef() override;
  ULONG Release() override;

  // IQorChannelDataSource: the base answers E_NOTIMPL for the channel and tick queries.
  HRESULT Reserved1() override { return E_NOTIMPL; }
  HRESULT GetChannelEnum(LONG channel, IUnknown** samples) override;
  HRESULT Reserved2() override { return E_NOTIMPL; }
  HRESULT GetTickCount(LONGLONG* ticks) override { return GetTicks(ticks); }
  HRESULT GetTicks(LONGLONG* ticks) override;

  // ITrellDataSource: each bit-set operation takes over the reference of the set it is given.
  void SetChannels(IQorBitset* channels) override;
  void AddChannels(IQorBitset* channels) override;
  void RemoveChannels(IQorBitset* channels) override;
  void SetChannelRangeFlags(const LONG* flags, LONG count) override;
  void SetRecordOption(LONG option) override { mRecordOption = option; }

  // Declares the channels and starts a record. A start time of 0.0 is replaced by the current
  // system time in whole seconds since 1970 (NaN is kept).
  void StartRecord(double startTime);
  // Adds n ticks (at most what remains of the record) and checks the document's end position.
  void AddTicks(LONG n);

  // The record writer while a record is open (no reference), else null.
  ITrellRecordWriter* mSink = nullptr;
  void CloseRecord();  // EndRecord(0), Finish(0xFFFF), mSink = null

  const Qor::Bitset& Channels() const { return mChannels; }
  double TickRate() const { return mTickRate; }
  LONG Ticks() const { return mTicks; }
  LONG TicksAdded() const { return mTicksAdded; }
  IUnknown* Document() const { return mDocument; }

 protected:
  // `document` is a counted pointer taken over: the adder keeps the raw pointer and releases the
  // reference. Null: the adder creates a document through the host's document factory and owns it.
  explicit DataAdderBase(IUnknown* document);
  ~DataAdderBase() override;

  IUnknown* mDocument = nullptr;
  ComPtr<IUnknown> mOwnedDocument;
  Qor::Bitset mChannels;
  std::vector<double> mSampleRates;
  double mTickRate = 0.0;
  LONG mTicks = -1;
  std::vector<LONG> mRangeFlags;
  LONG mRecordOption = 0;
  LONG mTicksAdded = 0;
};

class FormulaDataAdder final : public DataAdderBase {
 public:
  explicit FormulaDataAdder(IUnknown* document = nullptr);

  // Formula i of channel i at rate i, for a record of `ticks` ticks. No formula: channel "1" at
  // 1000 per second. An empty channel set switches on channels 0 to n - 1.
  void SetExpressions(const std::vector<std::u16string>& expressions, LONG ticks,
                      const std::vector<double>& sampleRates);
  // A whole record in one call: SetExpressions, StartRecord, AddTicks(ticks), then the record is
  // ended and finished.
  void AddRecord(const std::vector<std::u16string>& expressions, LONG ticks,
                 const std::vector<double>& sampleRates, double startTime);
  void AddRecord(const std::vector<std::u16string>& expressions, LONG ticks, double sampleRate,
                 double startTime);
  // SetExpressions and StartRecord; the caller adds the ticks and closes the record through mSink.
  void BeginRecord(const std::vector<std::u16string>& expressions, LONG ticks,
                   const std::vector<double>& sampleRates, double startTime);
  void BeginRecord(const std::vector<std::u16string>& expressions, LONG ticks, double sampleRate,
                   double startTime);

  // The channel's samples (IEnumFloatEx): its formula ("0" beyond the formulas) at its rate, from
  // tick 0, through the host's formula service over the document.
  HRESULT GetChannelEnum(LONG channel, IUnknown** samples) override;
  HRESULT GetTicks(LONGLONG* ticks) override;

  const std::vector<std::u16string>& Expressions() const { return mExpressions; }
  const std::vector<double>& SampleRates() const { return mSampleRates; }

 private:
  std::vector<std::u16string> mExpressions;
};
