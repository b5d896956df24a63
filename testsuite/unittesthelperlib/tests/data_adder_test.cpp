// Synthetic records from formulas written through the host's record writer: what the adder
// declares and starts, the samples the document then holds, adding in steps, the channel set,
// and every failed check with its text.
#include "testsuite/unittesthelperlib/data_adder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "hostclient/window_seams.h"
#include "selftest/unit_test_base.h"
#include "testsuite/unittesthelperlib/tests/adder_fixture.h"

// The file's own namespace: its helpers and using-directives stay out of the other test files
// compiled with it in one unity batch.
namespace data_adder_test {

namespace {

using namespace AdderTest;

// The text of the failed check that `action` throws ("" when it throws none).
template <class F>
std::u16string FailedCheck(F action) {
  // Only a UnitTestException is turned into a text; an exception of another type passes through to
  // the test framework. Since a run without a failed check also gives an empty text, callers match
  // the expected expression instead of testing for emptiness.
  try {
    action();
  } catch (const UnitTestException& failure) {
    return failure.Text().ToStdString();
  }
  return u"";
}

// rfind with start 0 can match nowhere but at the very beginning, so the first half is a prefix
// test. The line number after the prefix is not compared, which lets data_adder.cpp grow without
// breaking the tests. The expression must match character for character between the brackets,
// spacing included: "mTicks!=-1" would not match "mTicks != -1".
bool HasCheck(const std::u16string& failure, const std::u16string& expression) {
  return failure.rfind(u"data_adder.cpp, Line ", 0) == 0 &&
         failure.find(u" [" + expression + u"]") != std::u16string::npos;
}

LONG RecordCount(IUnknown* doc) {
  // Starting at -1 keeps a call that writes nothing from passing as a document with no records.
  LONG count = -1;
  As<IHostRecording>(doc, IID_IHostRecording)->GetRecordCount(&count);
  return count;
}

TEST(FormulaDataAdder, WithoutExpressionsOneChannelOfOnesIsDeclaredAndWritten) {
  TestSuite::TestHost host;
  ComPtr<IUnknown> doc = NewDocument();
  ASSERT_TRUE(doc);
  // The proxy's AddRef and Release do not count, so its lifetime is its scope. It is declared
  // after the document, whose bare pointer it keeps, and before the adder that uses it, because
  // locals are destroyed in reverse order.
  WriterProxy proxy(doc.Get());
  ComPtr<FormulaDataAdder> adder = MakeAdder(proxy.Unknown());
  adder->AddRecord({}, 500, std::vector<double>{}, 1.5);

  ASSERT_EQ(proxy.declarations.size(), 1u);
  const Declaration& d = proxy.declarations[0];
  EXPECT_EQ(d.indexAndSwitch, 1ull << 32);  // channel 0, switched on
  EXPECT_EQ(d.switchedOn, -1);
  EXPECT_EQ(d.range.scale, 1.0);
  EXPECT_EQ(d.range.offset, 0.0);
  EXPECT_EQ(d.range.rangeHigh, std::numeric_limits<float>::infinity());
  EXPECT_EQ(d.range.rangeLow, -std::numeric_limits<float>::infinity());
  EXPECT_EQ(d.range.decimals, 2);
  EXPECT_EQ(d.range.precision, 1);
  EXPECT_EQ(d.range.reserved, 0);
  EXPECT_EQ(d.unit, u"V");
  EXPECT_EQ(d.channelPeriod.numerator, 1);
  EXPECT_EQ(d.channelPeriod.denominator, 1000);
  EXPECT_EQ(d.tickPeriod.denominator, 1000);
  EXPECT_EQ(d.kind, 0x80020003u);
  EXPECT_EQ(d.source, static_cast<ITrellDataSource*>(adder.Get()));
  ASSERT_EQ(proxy.starts.size(), 1u);
  EXPECT_DOUBLE_EQ(proxy.starts[0].tickPeriod, 0.001);
  EXPECT_EQ(proxy.starts[0].time.seconds, 1.5);
  EXPECT_EQ(proxy.starts[0].time.fraction, 0.0);
  EXPECT_EQ(proxy.starts[0].flag, -1);

  EXPECT_EQ(adder->Expressions(), std::vector<std::u16string>{u"1"});
  EXPECT_EQ(adder->SampleRates(), std::vector<double>{1000.0});
  EXPECT_EQ(adder->mSink, nullptr);
  const std::vector<float> samples = Samples(doc.Get(), 0, 0);
  ASSERT_EQ(samples.size(), 500u);
  for (float s : samples) ASSERT_EQ(s, 1.0f);
}

TEST(FormulaDataAdder, AddRecordWritesTheFormulasSamples) {
  TestSuite::TestHost host;
  ComPtr<IUnknown> doc = NewDocument();
  ComPtr<FormulaDataAdder> adder = MakeAdder(doc.Get());
  adder->AddRecord({u"sin(30*t)"}, 326000, 1000.0, 1.0);
  LONGLONG ticks = 0;
  EXPECT_EQ(adder->GetTicks(&ticks), S_OK);
  EXPECT_EQ(ticks, 326000);
  EXPECT_EQ(adder->GetTicks(nullptr), E_POINTER);
  const std::vector<float> samples = Samples(doc.Get(), 0, 0);
  ASSERT_EQ(samples.size(), 326000u);
  // The samples are floats; late in the record the time itself carries a float's precision
  // (3e-5 s at 326 s, 1e-3 of sin(30 t)).
  double early = 0.0, worst = 0.0;
  for (size_t i = 0; i < samples.size(); ++i) {
    const double error = std::fabs(samples[i] - std::sin(30.0 * static_cast<double>(i) / 1000.0));
    // In the first second t is below 1, where neighbouring floats are at most 6e-8 apart; times 30
    // that is 1.8e-6, so the bound of 1e-5 also catches an error that the looser bound for the
    // whole record would hide.
    if (i < 1000) early = std::max(early, error);
    worst = std::max(worst, error);
  }
  EXPECT_LT(early, 1e-5);
  EXPECT_LT(worst, 2e-3);
  // Records follow one another.
  adder->AddRecord({u"2"}, 100, 1000.0, 1.0);
  EXPECT_EQ(RecordCount(doc.Get()), 2);
}

TEST(FormulaDataAdder, AddTicksAddsOnlyTheRemainderAndStillChecksTheEnd) {
  TestSuite::TestHost host;
  ComPtr<IUnknown> doc = NewDocument();
  WriterProxy proxy(doc.Get());
  ComPtr<FormulaDataAdder> adder = MakeAdder(proxy.Unknown());
  // BeginRecord leaves the record open with mSink set; AddTicks needs that sink, and CloseRecord
  // must follow to end the record.
  adder->BeginRecord({u"t"}, 1000, 1000.0, 2.0);
  ASSERT_NE(adder->mSink, nullptr);
  adder->AddTicks(600);
  adder->AddTicks(600);
  EXPECT_EQ(adder->TicksAdded(), 1000);
  adder->AddTicks(5);
  // Each request is cut to what is left of the 1000 ticks: 600, then 1000 - 600 = 400, then 0. The
  // last call still reaches the writer, with a count of 0.
  EXPECT_EQ(proxy.added, (std::vector<LONG>{600, 400, 0}));
  adder->CloseRecord();
  EXPECT_EQ(adder->mSink, nullptr);
  const std::vector<float> samples = Samples(doc.Get(), 0, 0);
  ASSERT_EQ(samples.size(), 1000u);
  EXPECT_FLOAT_EQ(samples[999], 0.999f);
}

TEST(FormulaDataAdder, TheHighestRateSetsTheTicks) {
  TestSuite::TestHost host;
  ComPtr<IUnknown> doc = NewDocument();
  WriterProxy proxy(doc.Get());
  ComPtr<FormulaDataAdder> adder = MakeAdder(proxy.Unknown());
  adder->AddRecord({u"1", u"2"}, 2000, std::vector<double>{1000.0, 100000.0}, 1.0);
  EXPECT_EQ(adder->TickRate(), 100000.0);
  ASSERT_EQ(proxy.starts.size(), 1u);
  EXPECT_DOUBLE_EQ(proxy.starts[0].tickPeriod, 1e-5);
  ASSERT_EQ(proxy.declarations.size(), 2u);
  EXPECT_EQ(proxy.declarations[0].channelPeriod.denominator, 1000);
  EXPECT_EQ(proxy.declarations[1].channelPeriod.denominator, 100000);
  for (const Declaration& d : proxy.declarations) EXPECT_EQ(d.tickPeriod.denominator, 100000);
  // Both channels come back with 2000 samples although the first has a hundredth of the tick rate:
  // the length counts ticks, and the slower channel is not thinned to 20 samples.
  EXPECT_EQ(Samples(doc.Get(), 0, 0), std::vector<float>(2000, 1.0f));
  EXPECT_EQ(Samples(doc.Get(), 1, 0), std::vector<float>(2000, 2.0f));
}

TEST(FormulaDataAdder, ChannelSetRangeFlagsAndStartTime) {
  TestSuite::TestHost host;
  ComPtr<IUnknown> doc = NewDocument();
  WriterProxy proxy(doc.Get());
  ComPtr<FormulaDataAdder> adder = MakeAdder(proxy.Unknown());
  Qor::Bitset all;
  all.SetLowBits(3);
  adder->SetChannels(all.AddRefInterface());
  Qor::Bitset second;
  second.Set(1);
  adder->RemoveChannels(second.AddRefInterface());
  EXPECT_TRUE(adder->Channels().Test(0));
  EXPECT_FALSE(adder->Channels().Test(1));
  EXPECT_TRUE(adder->Channels().Test(2));
  adder->AddChannels(second.AddRefInterface());
  adder->RemoveChannels(second.AddRefInterface());
  // Only channel 2 is flagged, so its range becomes -10 to 10 while channel 0 keeps the infinite
  // one.
  const LONG flags[] = {0, 0, -1};
  adder->SetChannelRangeFlags(flags, 3);

  // A start time of 0 takes the system clock, so the clock is fixed here; NaN is passed on as it
  // is. The clock is put back right after the two records because the replacement is set through a
  // static function, not tied to an object of this test.
  WindowSeams::SetSystemTimeSeconds([] { return 1767225600.75; });
  adder->AddRecord({u"1", u"2", u"3"}, 10, 1000.0, 0.0);
  adder->AddRecord({u"1", u"2", u"3"}, 10, 1000.0, std::numeric_limits<double>::quiet_NaN());
  WindowSeams::SetSystemTimeSeconds(nullptr);

  // Two records of three channels give six entries, 0 to 2 for the first record. A channel that is
  // switched off is still declared, with its switch cleared.
  ASSERT_EQ(proxy.declarations.size(), 6u);
  EXPECT_EQ(proxy.declarations[1].indexAndSwitch, 1u);  // channel 1, switched off
  EXPECT_EQ(proxy.declarations[1].switchedOn, 0);
  EXPECT_EQ(proxy.declarations[2].indexAndSwitch, (1ull << 32) | 2u);
  EXPECT_EQ(proxy.declarations[0].range.rangeHigh, std::numeric_limits<float>::infinity());
  EXPECT_EQ(proxy.declarations[2].range.rangeHigh, 10.0f);
  EXPECT_EQ(proxy.declarations[2].range.rangeLow, -10.0f);
  ASSERT_EQ(proxy.starts.size(), 2u);
  EXPECT_EQ(proxy.starts[0].time.seconds, 1767225600.0);
  EXPECT_TRUE(std::isnan(proxy.starts[1].time.seconds));
}

TEST(FormulaDataAdder, AnswersOnlyItsDataSourceFaces) {
  TestSuite::TestHost host;
  ComPtr<IUnknown> doc = NewDocument();
  ComPtr<FormulaDataAdder> adder = MakeAdder(doc.Get());
  void* face = nullptr;
  EXPECT_EQ(adder->QueryInterface(IID_ITrellDataSource, &face), S_OK);
  // The successful query added a reference for face. Giving it back leaves the one held by the
  // ComPtr, hence 1.
  EXPECT_EQ(adder->Release(), 1u);
  EXPECT_EQ(adder->QueryInterface(IID_IQorChannelDataSource, &face), E_NOINTERFACE);
  EXPECT_EQ(face, nullptr);
  EXPECT_EQ(adder->Reserved1(), E_NOTIMPL);
  LONGLONG ticks = 0;
  EXPECT_EQ(adder->GetTickCount(&ticks), S_OK);
  EXPECT_EQ(ticks, 10240);  // the constructor's length

  // Without a document the adder makes one of its own.
  ComPtr<FormulaDataAdder> own = MakeAdder(nullptr);
  ASSERT_NE(own->Document(), nullptr);
  own->AddRecord({u"3"}, 20, 1000.0, 1.0);
  EXPECT_EQ(Samples(own->Document(), 0, 0), std::vector<float>(20, 3.0f));
}

TEST(FormulaDataAdder, FailedChecksCarryTheirTexts) {
  TestSuite::TestHost host;
  ComPtr<IUnknown> doc = NewDocument();
  WriterProxy proxy(doc.Get());
  ComPtr<FormulaDataAdder> adder = MakeAdder(proxy.Unknown());

  EXPECT_PRED2(HasCheck, FailedCheck([&] {
                 adder->SetExpressions({u"1", u"2"}, 10, {1000.0});
               }),
               u"mExpressions.size() == mSampleRates.size()");
  EXPECT_PRED2(HasCheck, FailedCheck([&] {
                 adder->SetExpressions({u"1"}, -1, {1000.0});
                 adder->StartRecord(1.0);
               }),
               u"mTicks!=-1");
  EXPECT_PRED2(HasCheck, FailedCheck([&] {
                 adder->SetExpressions({u"1"}, 10, {0.0});
                 adder->StartRecord(1.0);
               }),
               u"mTickRate>0");
  // The refusal comes back as S_OK with a flag of 0, so the adder has to look at the flag and not
  // just at the result code.
  proxy.refuse = true;
  EXPECT_PRED2(HasCheck, FailedCheck([&] {
                 adder->SetExpressions({u"1"}, 10, {1000.0});
                 adder->StartRecord(1.0);
               }),
               u"canSample");
  proxy.refuse = false;
  IUnknown* samples = nullptr;
  // The last SetExpressions left one sample rate, so channel 1 is the first index out of range: 1
  // < 1 is false.
  EXPECT_PRED2(HasCheck, FailedCheck([&] { adder->GetChannelEnum(1, &samples); }),
               u"chan < (TChanIndex)(mSampleRates.size())");
  EXPECT_EQ(samples, nullptr);
  ComPtr<FormulaDataAdder> idle = MakeAdder(doc.Get());
  EXPECT_PRED2(HasCheck, FailedCheck([&] { idle->AddTicks(1); }), u"mSink");
  // A document without a record writer.
  ComPtr<IUnknown> notADocument(static_cast<ITrellDataSource*>(MakeAdder(doc.Get()).Get()));
  ComPtr<FormulaDataAdder> lost = MakeAdder(notADocument.Get());
  EXPECT_PRED2(HasCheck, FailedCheck([&] { lost->AddRecord({u"1"}, 10, 1000.0, 1.0); }),
               u"mSink.IsValid()");
}

// A case that writes at half a sample per second: the rational period has no denominator.
class HalfRateTest final : public UnitTestBase {
 public:
  explicit HalfRateTest(IUnknown* doc) : doc_(doc) {}

 protected:
  void RegisterTests() override {
    // In the other tests the period's denominator is the rate, 1000 for 1000 per second. A rate of
    // 0.5 cut to a whole number is 0, which the rational rejects by throwing.
    AddTest([this] { MakeAdder(doc_)->AddRecord({u"1"}, 10, 0.5, 1.0); }, "half rate", 60.0);
  }
  void SetOwner() override {}

 private:
  IUnknown* doc_;
};

TEST(FormulaDataAdder, ARateBelowOneFailsTheCaseWithTheRationalsError) {
  TestSuite::TestHost host;
  ComPtr<IUnknown> doc = NewDocument();
  ComPtr<HalfRateTest> test(new HalfRateTest(doc.Get()));
  ASSERT_EQ(test->InitialiseTests(0, 0), S_OK);
  // RunTest succeeds even though the case throws; the failure is found only through GetResult.
  EXPECT_EQ(test->RunTest(0), S_OK);
  // -1 means passed, so a value left unwritten would fail the check for 0 below.
  SHORT passed = -1;
  Qor::String message;
  Qor::StringOutParam out{&message};
  ASSERT_EQ(test->GetResult(&passed, out.Slot()), S_OK);
  Qor::FinishStringOutParam(out);
  EXPECT_EQ(passed, 0);
  EXPECT_EQ(message, u"bad rational: zero denominator");
}

}  // namespace

}  // namespace data_adder_test
