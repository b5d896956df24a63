/*
 * Writes synthetic records into a document for tests and acts as the data source behind them.
 * StartRecord finds the document's record writer, declares one channel per sample rate and starts
 * the record with the adder itself as source. AddTicks extends the record and compares the
 * document's end position with its own count, and CloseRecord ends it. SetExpressions has to come
 * before StartRecord, because it supplies the rates and the tick rate checked there. mSink ties
 * the steps together: StartRecord sets it and CloseRecord clears it.
 */
#include "testsuite/unittesthelperlib/data_adder.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "foundation/prefixed_unit.h"
#include "foundation/qor_string.h"
#include "hostclient/channel_calc_helpers.h"
#include "hostclient/channel_calc_interfaces.h"
#include "hostclient/host_services.h"
#include "hostclient/window_seams.h"
#include "selftest/unit_test_base.h"
#include "testsuite/unittesthelperlib/teststandardroutines.h"

namespace {
using TChanIndex = LONG;

// The position {tick, record} a record-data query answers, as its two halves.
struct RecordPosition {
  // The tick is the low half of the 64-bit position and the record the high half:
  // 0x00000001000001F4 is tick 500 of record 1.
  LONG mRecordOffset;
  LONG mRecord;
};

// Null when the document can't be created; the constructor accepts that, and the failure shows up
// in StartRecord as a missing writer.
ComPtr<IUnknown> NewDocument() {
  ComPtr<IUnknown> document;
  if (ComPtr<ITrellRecordData> data = CreateTestDocument())
    data->QueryInterface(IID_IUnknown, document.ReleaseAndGetVoidAddress());
  return document;
}
}  // namespace

// ---- DataAdderBase --------------------------------------------------------------------------------

DataAdderBase::DataAdderBase(IUnknown* document) {
  // mOwnedDocument stays null on this path, so the destructor releases nothing and the document
  // must outlive the adder.
  if (document != nullptr) {
    mDocument = document;
    document->Release();  // the creator keeps the document alive
  } else {
    mOwnedDocument = NewDocument();
    mDocument = mOwnedDocument.Get();
  }
}

DataAdderBase::~DataAdderBase() = default;

HRESULT DataAdderBase::QueryInterface(REFIID iid, void** out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  // Both interfaces are answered with the same pointer, which keeps the COM identity rule for
  // IUnknown.
  if (iid != IID_IUnknown && iid != IID_ITrellDataSource) return E_NOINTERFACE;
  *out = static_cast<ITrellDataSource*>(this);
  AddRef();
  return S_OK;
}

ULONG DataAdderBase::AddRef() { return static_cast<ULONG>(InternalAddRef()); }

// The count starts at 0, so an adder that nobody holds a reference to is deleted by the first
// AddRef and Release pair. The result is kept in a local because no member may be read after the
// delete.
ULONG DataAdderBase::Release() {
  const LONG n = InternalRelease();
  if (n == 0) delete this;
  return static_cast<ULONG>(n);
}

HRESULT DataAdderBase::GetChannelEnum(LONG, IUnknown** samples) {
  if (samples != nullptr) *samples = nullptr;
  return E_NOTIMPL;
}

// GetTickCount forwards here, so a derived class that overrides GetTicks answers both queries.
HRESULT DataAdderBase::GetTicks(LONGLONG*) { return E_NOTIMPL; }

void DataAdderBase::SetChannels(IQorBitset* channels) { FinishBitsetOutParam(mChannels, channels); }

void DataAdderBase::AddChannels(IQorBitset* channels) {
  Qor::Bitset given;
  FinishBitsetOutParam(given, channels);
  mChannels |= given;
}

// The OR first sets all the given bits, so the XOR clears exactly those, including ones that were
// not set before. With channels 0110 and given 0011, the OR makes 0111 and the XOR leaves 0100.
void DataAdderBase::RemoveChannels(IQorBitset* channels) {
  Qor::Bitset given;
  FinishBitsetOutParam(given, channels);
  mChannels |= given;
  mChannels ^= given;
}

void DataAdderBase::SetChannelRangeFlags(const LONG* flags, LONG count) {
  // vector::assign must not read from its own elements, so the own list is left as it is, whatever
  // the count.
  if (flags == mRangeFlags.data()) return;  // its own list
  if (flags == nullptr || count <= 0) {
    mRangeFlags.clear();
    return;
  }
  mRangeFlags.assign(flags, flags + count);
}

void DataAdderBase::StartRecord(double startTime) {
  // Cleared first, so that a failed lookup can't leave the writer of an earlier record in place.
  mSink = nullptr;
  ComPtr<IRecordWriterSite> site;
  if (mDocument != nullptr &&
      SUCCEEDED(mDocument->QueryInterface(IID_IRecordWriterSite, site.ReleaseAndGetVoidAddress())) &&
      site) {
    ComPtr<ITrellRecordWriter> writer;
    if (SUCCEEDED(site->GetRecordWriter(writer.ReleaseAndGetAddressOf())))
      mSink = writer.Get();  // the document keeps its writer
  }
  // 0.0 asks for the current time; NaN compares unequal and is kept.
  if (startTime == 0.0) startTime = std::floor(WindowSeams::SystemTimeSeconds());

  // The writer is kept as a raw pointer; the check reads as its validity.
  if (mSink == nullptr) ThrowTestFailure("mSink.IsValid()", __FILE__, __LINE__);
  CARDYX_TEST_CHECK(mTicks!=-1);
  CARDYX_TEST_CHECK(mTickRate>0);

  Qor::Bitset channels = mChannels;
  // Works on a copy: with no channel chosen, channel 0 is on for this record while mChannels stays
  // empty.
  if (channels.BitLength() == 0) channels.Set(0);

  IUnitsService* units = GetUnitsService();
  // The cast drops any fraction of the rate: 1000.0 gives a period of 1/1000, and 2.5 would give
  // 1/2.
  const Qor::Rational tickPeriod = MakeRational(1, static_cast<std::int64_t>(mTickRate));
  for (TChanIndex channel = 0; channel < static_cast<TChanIndex>(mSampleRates.size()); ++channel) {
    // A negative flag limits the channel to -10 to 10; a channel without a flag, or with one of 0
    // or more, gets an infinite range.
    const bool limited = static_cast<std::size_t>(channel) < mRangeFlags.size() &&
                         mRangeFlags[static_cast<std::size_t>(channel)] < 0;
    const float high = limited ? 10.0f : std::numeric_limits<float>::infinity();
    const float low = limited ? -10.0f : -std::numeric_limits<float>::infinity();
    const ChannelScalingRecord range{1.0, 0.0, high, low, 2, 1, 0};
    ComPtr<IUnknown> conversion;
    if (units != nullptr)
      units->CreateUnitConversion(0, &range, u"V", 0, 0, conversion.ReleaseAndGetAddressOf());
    CARDYX_TEST_CHECK(channel < (TChanIndex)(mSampleRates.size()));
    const Qor::Rational channelPeriod = MakeRational(
        1, static_cast<std::int64_t>(mSampleRates[static_cast<std::size_t>(channel)]));
    const bool on = channels.Test(static_cast<std::uint32_t>(channel));
    // Bit 32 carries the on switch and the low 32 bits the index: channel 3 switched on is
    // 0x100000003.
    const ULONGLONG indexAndSwitch =
        (static_cast<ULONGLONG>(on ? 1 : 0) << 32) | static_cast<ULONG>(channel);
    mSink->DeclareChannel(indexAndSwitch, on ? -1 : 0, conversion.Get(),
                          {channelPeriod.numerator, channelPeriod.denominator},
                          {tickPeriod.numerator, tickPeriod.denominator}, kChannelDeclarationKind,
                          static_cast<ITrellDataSource*>(this));
  }

  BSTR reason = nullptr;
  SHORT flag = 0;
  mSink->CanSample(&reason, &flag);
  // Freed before the check, which would otherwise leave the function with the string still
  // allocated. SysFreeString accepts null.
  SysFreeString(reason);
  const bool canSample = flag != 0;
  CARDYX_TEST_CHECK(canSample);

  mSink->PreStart(0);
  // Needs at least one rate, since the result of max_element is dereferenced; SetExpressions fills
  // in a default rate for an empty list. Rates of 100 and 1000 give a period of 0.001.
  const double highest = *std::max_element(mSampleRates.begin(), mSampleRates.end());
  mSink->StartRecord(0, static_cast<ITrellDataSource*>(this), 1.0 / highest,
                     RecordStartTime{startTime, 0.0}, 0, mRecordOption, -1);
  mTicksAdded = 0;
}

void DataAdderBase::AddTicks(LONG n) {
  CARDYX_TEST_CHECK(mSink);
  // The sum is formed in 64 bits so that it can't overflow. With 10240 ticks in the record and
  // 10000 added, a request for 500 is cut to 240.
  if (static_cast<LONGLONG>(mTicksAdded) + n > mTicks) n = mTicks - mTicksAdded;
  mSink->AddTicks(n, mTicks);
  mTicksAdded += n;

  ComPtr<ITrellRecordData> recdata;
  if (mDocument != nullptr)
    mDocument->QueryInterface(IID_ITrellRecordData, recdata.ReleaseAndGetVoidAddress());
  CARDYX_TEST_CHECK(recdata);
  // Given a value beforehand, because the result of the query below is not tested and the
  // comparison must not read an uninitialised position.
  TickPositionValue end = (static_cast<TickPositionValue>(kWholeRecord) << 32) |
                          static_cast<TickPositionValue>(kWholeRecord);
  recdata->GetEndPosition(0, &end);
  const RecordPosition endpos{static_cast<LONG>(end & 0xFFFFFFFFu), static_cast<LONG>(end >> 32)};
  CARDYX_TEST_CHECK(endpos.mRecordOffset == mTicksAdded);
}

void DataAdderBase::CloseRecord() {
  CARDYX_TEST_CHECK(mSink);
  LONG ticks = 0;
  mSink->EndRecord(0, &ticks);
  mSink->Finish(0xFFFF);
  // From here AddTicks and CloseRecord fail their check until StartRecord finds a writer again.
  mSink = nullptr;  // no reference was held
}

// ---- FormulaDataAdder -----------------------------------------------------------------------------

FormulaDataAdder::FormulaDataAdder(IUnknown* document) : DataAdderBase(document) {
  // Replaces the base's -1, which StartRecord rejects. The tick rate is still 0, so SetExpressions
  // remains necessary before a record.
  mTicks = 10240;
}

void FormulaDataAdder::SetExpressions(const std::vector<std::u16string>& expressions, LONG ticks,
                                      const std::vector<double>& sampleRates) {
  mExpressions = expressions;
  mSampleRates = sampleRates;
  CARDYX_TEST_CHECK(mExpressions.size() == mSampleRates.size());
  if (mExpressions.empty()) {
    mExpressions.push_back(u"1");
    mSampleRates.push_back(1000.0);
  }
  mTicks = ticks;
  // Tests the argument, not the member: for the default formula the set stays empty and
  // StartRecord switches channel 0 on. A set that already has channels is kept across records, so
  // a later call with more formulas doesn't switch the additional ones on.
  if (mChannels.BitLength() == 0 && !expressions.empty())
    mChannels.SetLowBits(static_cast<std::uint32_t>(expressions.size()));
  // One tick is one sample of the fastest channel.
  mTickRate = *std::max_element(mSampleRates.begin(), mSampleRates.end());
}

void FormulaDataAdder::AddRecord(const std::vector<std::u16string>& expressions, LONG ticks,
                                 const std::vector<double>& sampleRates, double startTime) {
  SetExpressions(expressions, ticks, sampleRates);
  StartRecord(startTime);
  AddTicks(mTicks);
  CloseRecord();
}

void FormulaDataAdder::AddRecord(const std::vector<std::u16string>& expressions, LONG ticks,
                                 double sampleRate, double startTime) {
  // An empty formula list gives an equally empty rate list, so the size check passes and the
  // default formula applies.
  AddRecord(expressions, ticks, std::vector<double>(expressions.size(), sampleRate), startTime);
}

void FormulaDataAdder::BeginRecord(const std::vector<std::u16string>& expressions, LONG ticks,
                                   const std::vector<double>& sampleRates, double startTime) {
  SetExpressions(expressions, ticks, sampleRates);
  StartRecord(startTime);
}

void FormulaDataAdder::BeginRecord(const std::vector<std::u16string>& expressions, LONG ticks,
                                   double sampleRate, double startTime) {
  BeginRecord(expressions, ticks, std::vector<double>(expressions.size(), sampleRate), startTime);
}

// Answers the planned length of the record, not the number of ticks added so far.
HRESULT FormulaDataAdder::GetTicks(LONGLONG* ticks) {
  if (ticks == nullptr) return E_POINTER;
  *ticks = mTicks;
  return S_OK;
}

// Makes a new enumerator on each call. A missing service provider or a bad channel index throws a
// test failure, while a formula service that can't be had is reported as E_FAIL.
HRESULT FormulaDataAdder::GetChannelEnum(LONG chan, IUnknown** samples) {
  if (samples == nullptr) return E_POINTER;
  *samples = nullptr;
  ComPtr<ITrellDataDocument> dataDocument;
  if (mDocument != nullptr)
    mDocument->QueryInterface(IID_ITrellDataDocument, dataDocument.ReleaseAndGetVoidAddress());
  IKivServiceProvider* root = GetHostServiceProvider();
  if (root == nullptr)
    ThrowTestFailure("ObjectFactoryAccessor::Get()", __FILE__, __LINE__, u"Kiv.DLL couldnt be loaded?");

  ComPtr<ICalcEnum> calc;
  {
    ComPtr<IUnknown> evaluator;
    ComPtr<IHostFormulaService> service;
    if (FAILED(root->CreateObject(RunTimeClassId(GetFormulaCalcClassId()), nullptr, IID_IUnknown,
                                  evaluator.ReleaseAndGetVoidAddress())) ||
        !evaluator ||
        FAILED(evaluator->QueryInterface(IID_IHostFormulaService,
                                         service.ReleaseAndGetVoidAddress())) ||
        !service ||
        FAILED(service->CreateCalcEnum(dataDocument.Get(), calc.ReleaseAndGetAddressOf())) || !calc)
      return E_FAIL;
  }
  // A negative channel wraps to a huge index here, so chan itself is tested before the index is
  // used.
  const std::size_t index = static_cast<std::size_t>(chan);
  const Qor::String text(chan >= 0 && index < mExpressions.size()
                             ? std::u16string_view(mExpressions[index])
                             : std::u16string_view(u"0"));
  DWORD kind = 0;
  calc->SetSettingsText(&text, &kind);
  CARDYX_TEST_CHECK(chan >= 0);
  // Guards the read of mSampleRates below; SetExpressions keeps the formula and rate lists equally
  // long.
  CARDYX_TEST_CHECK(chan < (TChanIndex)(mSampleRates.size()));
  calc->SetSources(0, 0, nullptr, nullptr, 1.0 / mSampleRates[index], 0);
  calc->SetPosition(0);
  // The caller gets a reference of its own from this query; the one held by calc ends with the
  // function.
  return calc->QueryInterface(IID_IEnumFloatEx, reinterpret_cast<void**>(samples));
}
