/*
 * Registers and configures the cases that run the module's formulas through the host's formula
 * engine. Each concrete test supplies two halves: RegisterTests appends the shared case list for
 * one record type, and SetUp builds the configuration and the record size. The callbacks read both
 * members when they run, not when they are registered, so SetUp has to come before the callback,
 * as UnitTestBase::RunTest arranges. The functions at the end hand out one long-lived factory per
 * test, and each request to a factory yields a separate test object.
 */
#include "selftest/calculations/calculation_tests.h"

#include <string>

#include "analysis/edp_detector.h"
#include "analysis/loop_event.h"
#include "analysis/pva_event.h"
#include "foundation/string_streams.h"
#include "testsuite/unittesthelperlib/teststandardroutines.h"

namespace Cardyx {
namespace {

// Ticks per record of every test (326 s at 1000 samples per second).
constexpr std::int32_t kTestTicks = 326000;
// The value the host receives with every case.
constexpr double kCaseValue = 60.0;

// The test's class object: a new object of T for every request.
template <class T>
class TestClassObject final : public UnitTestClassObjBase {
 public:
  IUnitTest* CreateTest() override { return new T(); }
};

}  // namespace

// ---- CalculationTestBase
// --------------------------------------------------------------------------

void CalculationTestBase::SetOwner() { mOwner = kCalculationTestsOwner; }

// The record size travels as a number because this case, unlike the templated ones, has no record
// type to take it from. It is 0 until SetUp has run, so a direct call without SetUp would pass a
// size of 0.
void CalculationTestBase::EventEnumTestNextOffline() {
  stdtests::TestNextOffline(mConfig, static_cast<std::int32_t>(mEventSize));
}

void CalculationTestBase::EventEnumTestNextOnline() {
  stdtests::TestNextOnline(mConfig, static_cast<std::int32_t>(mEventSize));
}

// The body lives in this source file, so a test class in another source file could not instantiate
// it and would fail to link.
template <class TRecord, class THelper>
void CalculationTestBase::RegisterStandardCases(const char* className) {
  const std::string prefix = std::string(className) + "::";
  // Capturing by reference is enough because `add` is not kept beyond this function. The joined
  // name is a temporary that lives until AddTest returns, and AddTest stores its own converted
  // string.
  const auto add = [&](std::function<void()> test, const char* name) {
    AddTest(std::move(test), (prefix + name).c_str(), kCaseValue);
  };
  // The callback holds a plain `this`. It is stored inside the same object, so it does not keep
  // the test alive and adds no reference count. The order of these calls fixes the index under
  // which the host runs each case.
  add([this] { stdtests::BounceTest<TRecord, THelper>(mConfig, false); }, "EventEnumBounceTest");
  add([this] { stdtests::BounceTest<TRecord, THelper>(mConfig, true); }, "EventEnumBounceTest2");
  add([this] { EventEnumTestNextOffline(); }, "EventEnumTestNextOffline");
  add([this] { EventEnumTestNextOnline(); }, "EventEnumTestNextOnline");
  add([this] { stdtests::OnlineOfflineComparison<TRecord, THelper>(mConfig); },
      "EventEnumOnlineOfflineComparison");
  add([this] { stdtests::TestFind<TRecord, THelper>(mConfig); }, "EventEnumTestFind");
  add([this] { stdtests::TestSetSources<TRecord, THelper>(mConfig); },
      "EventEnumTestSetSourcesLessonix");
}

// ---- The five tests
// -------------------------------------------------------------------------------

void Cardyx_TestEdpDetector::RegisterTests() {
  RegisterStandardCases<CardyxEdpEvent, stdtests::GenericHelper<CardyxEdpEvent>>(
      "Cardyx_TestEdpDetector");
}

void Cardyx_TestEdpDetector::SetUp() {
  // The assignment replaces the whole configuration, which is what lets the push_back calls below
  // start from the same lists on each run. The 26123 is provisional: the last line of this method
  // raises it to kTestTicks.
  mConfig = MakeEnumTestConfig(u"threshold(t,120+5)*(1.5*sin(10*t) + random())",
                               u"PVEdpDet(ch1,vch1)", 26123);
  mEventSize = sizeof(CardyxEdpEvent);
  // First entry of the virtual list, hence the vch1 that the formula refers to.
  mConfig.mVirtualChannelExpressions.push_back(u"CMPeakDet(ch1,0.1,0,120)");
  mConfig.mArithString = u"PVEdpDet(ch1,vch1)";
  // Flags are kept per source and per virtual channel. The configuration comes with one for ch1,
  // so this second one for vch1 makes the list [0, 0].
  mConfig.mChannelFlags.push_back(0);
  mConfig.mNumRecords = 3;
  mConfig.mNumSamplesToTest = kTestTicks;
}

void Cardyx_TestEdpDetector_ECG::RegisterTests() {
  RegisterStandardCases<CardyxEdpEvent, stdtests::GenericHelper<CardyxEdpEvent>>(
      "Cardyx_TestEdpDetector_ECG");
}

void Cardyx_TestEdpDetector_ECG::SetUp() {
  mConfig = MakeEnumTestConfig(
      u"sin(30*t)", u"PVEcgEdpDet(cmpeakdet(shift(ch1,-0.1),1,0),-1,-1,-1,-1)", kTestTicks);
  mEventSize = sizeof(CardyxEdpEvent);
}

void Cardyx_TestEventDetector::RegisterTests() {
  RegisterStandardCases<CardyxEvent, stdtests::GenericHelper<CardyxEvent>>(
      "Cardyx_TestEventDetector");
}

void Cardyx_TestEventDetector::SetUp() {
  mConfig = MakeEnumTestConfig(
      u"sin(30*t)+2",
      u"CardyxAnalyzer(ch1,2+sin(40*t),PVEdpDet(ch1,cmpeakdet(ch1,0.3,0.01)),0,0,-1,-1,-1,-1)",
      kTestTicks);
  // MakeEnumTestConfig has already entered 1000.0 for ch1. Without the clear, the list would be
  // [1000, 100000] and the first entry would still be the old rate.
  mConfig.mSourceSampleRates.clear();
  mConfig.mSourceSampleRates.push_back(100000.0);
  mEventSize = sizeof(CardyxEvent);
}

std::u16string PvaTestFormula() {
  static const std::u16string kSource = u"0.25 * 3 * t * (0.05 * sin(10 * t) + 0.06)";
  Qor::Automation::ClassicOStringStream text;
  // The constants pass through the stream as numbers, so its default format decides their text:
  // 0.0 becomes "0", 4.60996e-05 keeps its exponent, and a constant with more than six significant
  // digits would be rounded.
  text << u"PvaCalc(CardyxAnalyzer(ch1, " << kSource.c_str()
       << u", PVEdpDet(ch1, cmpeakdet(ch1, 5, 0.0), 5), 0, 0, -1, -1, -1, -1), " << 0 << u"," << 0
       << u"," << 0.0187671 << u"," << 4.60996e-05 << u"," << 0.00684076 << u"," << 258.709 << u","
       << 0.0 << u"," << 0.0183904 << u"," << 8.17279 << u")";
  return text.GetString().ToStdString();
}

void Cardyx_TestPVAEvents::RegisterTests() {
  RegisterStandardCases<PVAEvent, stdtests::GenericHelper<PVAEvent>>("Cardyx_TestPVAEvents");
}

void Cardyx_TestPVAEvents::SetUp() {
  // This is the signal of ch1. The string of the same name in PvaTestFormula is a different one:
  // it becomes the analyzer's second argument.
  static const std::u16string kSource = u"3 * t * (0.5 * sin(pi/2 - 10 * t) + 0.61)";
  mConfig = MakeEnumTestConfig(kSource, PvaTestFormula(), kTestTicks);
  mEventSize = sizeof(PVAEvent);
}

void Cardyx_TestSelector::RegisterTests() {
  RegisterStandardCases<QorEventBase, stdtests::QorEventBasehelper>("Cardyx_TestSelector");
}

void Cardyx_TestSelector::SetUp() {
  mConfig = MakeEnumTestConfig(u"sin(30*t)",
                               u"CardyxParamSelector(CardyxAnalyzer(ch1, sin(40*t), "
                               u"PVEdpDet(ch1,cmpeakdet(ch1,0.3,0.01), 0.3),0,0,-1,-1,-1,-1), 1)",
                               kTestTicks);
  mEventSize = sizeof(QorEventBase);
}

// ---- Class objects
// --------------------------------------------------------------------------------

UnitTestClassObjBase& EdpDetectorTestClass() {
  // A local static is built on the first call and lasts until the program ends, so the returned
  // reference stays valid and does not depend on the initialisation order of other source files.
  static TestClassObject<Cardyx_TestEdpDetector> object;
  return object;
}
UnitTestClassObjBase& EcgEdpDetectorTestClass() {
  static TestClassObject<Cardyx_TestEdpDetector_ECG> object;
  return object;
}
UnitTestClassObjBase& EventDetectorTestClass() {
  static TestClassObject<Cardyx_TestEventDetector> object;
  return object;
}
UnitTestClassObjBase& SelectorTestClass() {
  static TestClassObject<Cardyx_TestSelector> object;
  return object;
}
UnitTestClassObjBase& PvaEventsTestClass() {
  static TestClassObject<Cardyx_TestPVAEvents> object;
  return object;
}

}  // namespace Cardyx
