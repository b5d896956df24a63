// The five calculation tests as the host sees them: their case tables, their owner and the
// configuration each case runs with.
#include "selftest/calculations/calculation_tests.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hostclient/channel_calc_helpers.h"
#include "testsuite/test_host.h"

// The file's own namespace: its helpers and using-directives stay out of the other test files
// compiled with it in one unity batch.
namespace calculation_tests_test {

namespace {

using namespace Cardyx;

// Consumes the reference that a getter handed out. The text is copied before Release because the
// string may be gone afterwards; a null pointer gives an empty text.
std::u16string Take(IQorString* s) {
  std::u16string text = s != nullptr ? std::u16string(s->GetText()) : u"";
  if (s != nullptr) s->Release();
  return text;
}

// A test object as the registry holds it: one reference, released at the end.
struct Held {
  // The downcast is unchecked. It holds because the five class objects used here all create types
  // derived from CalculationTestBase; a factory for another kind of test must not be passed in.
  explicit Held(UnitTestClassObjBase& cls)
      : test(static_cast<CalculationTestBase*>(cls.CreateTest())) {
    // The object arrives with count 0, so this makes it 1 and the Release in the destructor brings
    // it back to 0, which deletes the object.
    test->AddRef();
  }
  ~Held() { test->Release(); }
  CalculationTestBase* operator->() const { return test; }
  CalculationTestBase* test;
};

// Pins the case table the host reads. Names and order are spelled out here rather than taken from
// the registration code, so a renamed or moved case shows up as a failure.
TEST(CalculationTests, TheSelectorRegistersItsSevenCasesInOrderEachWorthSixty) {
  TestSuite::TestHost host;
  Held test(SelectorTestClass());
  // Starts at a value no count can have, so the 0 expected below must have been written by the
  // call.
  LONG count = -1;
  ASSERT_EQ(test->GetTestCount(&count), S_OK);
  EXPECT_EQ(count, 0);  // nothing before InitialiseTests
  // Called once on purpose: registration appends, so a second call would give 14 cases instead of
  // 7.
  ASSERT_EQ(test->InitialiseTests(0, 0), S_OK);
  ASSERT_EQ(test->GetTestCount(&count), S_OK);
  ASSERT_EQ(count, 7);
  const char16_t* const cases[] = {u"EventEnumBounceTest",
                                   u"EventEnumBounceTest2",
                                   u"EventEnumTestNextOffline",
                                   u"EventEnumTestNextOnline",
                                   u"EventEnumOnlineOfflineComparison",
                                   u"EventEnumTestFind",
                                   u"EventEnumTestSetSourcesLessonix"};
  for (ULONG i = 0; i < 7; ++i) {
    IQorString* name = nullptr;
    ASSERT_EQ(test->GetTestName(i, &name), S_OK);
    EXPECT_EQ(Take(name), u"Cardyx_TestSelector::" + std::u16string(cases[i]));
    double value = 0.0;
    ASSERT_EQ(test->GetTestValue(i, &value), S_OK);
    // Exact comparison is fine for a double here, since the value is stored and returned without
    // arithmetic.
    EXPECT_EQ(value, 60.0);
  }
  // GetOwner fills in the owner by itself, so it needs neither InitialiseTests nor a run before
  // it.
  IQorString* owner = nullptr;
  ASSERT_EQ(test->GetOwner(&owner), S_OK);
  EXPECT_EQ(Take(owner), kCalculationTestsOwner);
}

// One row of expectations per test. The class object is held as a function pointer, so it is first
// created when the test body calls it and not while the parameter list is built.
struct ConfigCase {
  const char* name;
  UnitTestClassObjBase& (*cls)();
  const char16_t* source;
  std::u16string formula;
  double rate;
  std::uint32_t eventSize;
};

class CalculationTestConfig : public ::testing::TestWithParam<ConfigCase> {};

TEST_P(CalculationTestConfig, SetUpGivesTheTestsConfiguration) {
  const ConfigCase& c = GetParam();
  TestSuite::TestHost host;
  // Declared after the host, so it is destroyed first and the test object is released while the
  // host still exists.
  Held test(c.cls());
  // Reaches the protected SetUp without registering or running a case, so the configuration is
  // seen exactly as SetUp leaves it.
  test->PrepareConfig();
  const EnumTestConfig& config = test->Config();
  EXPECT_EQ(config.mEnumID, GetFormulaCalcClassId());
  // Comparing whole lists also checks their length: a second source expression would fail here.
  EXPECT_EQ(config.mSourceExpressions, std::vector<std::u16string>{c.source});
  EXPECT_EQ(config.mArithString, c.formula);
  EXPECT_EQ(config.mNumSamplesToTest, 326000);
  EXPECT_EQ(config.mNumRecords, 3);
  EXPECT_FALSE(config.mFilling);
  EXPECT_EQ(config.mSourceSampleRates, std::vector<double>{c.rate});
  EXPECT_EQ(test->EventSize(), c.eventSize);
  // Only this row has a calculated channel, so only it expects a second flag and an entry in the
  // virtual list. The comparison uses the row's own name, so renaming the row changes which branch
  // it takes.
  const bool edp = std::string(c.name) == "EdpDetector";
  const std::vector<std::int32_t> flags =
      edp ? std::vector<std::int32_t>{0, 0} : std::vector<std::int32_t>{0};
  EXPECT_EQ(config.mChannelFlags, flags);
  const std::vector<std::u16string> virtuals =
      edp ? std::vector<std::u16string>{u"CMPeakDet(ch1,0.1,0,120)"}
          : std::vector<std::u16string>{};
  EXPECT_EQ(config.mVirtualChannelExpressions, virtuals);
}

// The formulas are written out in full instead of being taken from the production code. For
// PvaEvents this checks the stream formatting too: 0.0 has to arrive as "0", with no space after
// the commas between the constants.
INSTANTIATE_TEST_SUITE_P(
    FiveTests, CalculationTestConfig,
    ::testing::Values(
        ConfigCase{"EdpDetector", &EdpDetectorTestClass,
                   u"threshold(t,120+5)*(1.5*sin(10*t) + random())", u"PVEdpDet(ch1,vch1)", 1000.0,
                   32},
        ConfigCase{"EcgEdpDetector", &EcgEdpDetectorTestClass, u"sin(30*t)",
                   u"PVEcgEdpDet(cmpeakdet(shift(ch1,-0.1),1,0),-1,-1,-1,-1)", 1000.0, 32},
        ConfigCase{"EventDetector", &EventDetectorTestClass, u"sin(30*t)+2",
                   u"CardyxAnalyzer(ch1,2+sin(40*t),PVEdpDet(ch1,cmpeakdet(ch1,0.3,0.01)),0,0,-1,"
                   u"-1,-1,-1)",
                   100000.0, 280},
        ConfigCase{"Selector", &SelectorTestClass, u"sin(30*t)",
                   u"CardyxParamSelector(CardyxAnalyzer(ch1, sin(40*t), PVEdpDet(ch1,cmpeakdet(ch1,"
                   u"0.3,0.01), 0.3),0,0,-1,-1,-1,-1), 1)",
                   1000.0, 16},
        // The nine constants as a default-formatted stream writes them (six significant digits).
        ConfigCase{"PvaEvents", &PvaEventsTestClass, u"3 * t * (0.5 * sin(pi/2 - 10 * t) + 0.61)",
                   u"PvaCalc(CardyxAnalyzer(ch1, 0.25 * 3 * t * (0.05 * sin(10 * t) + 0.06), "
                   u"PVEdpDet(ch1, cmpeakdet(ch1, 5, 0.0), 5), 0, 0, -1, -1, -1, -1), "
                   u"0,0,0.0187671,4.60996e-05,0.00684076,258.709,0,0.0183904,8.17279)",
                   1000.0, 48}),
    [](const auto& info) { return std::string(info.param.name); });

// SetUp appends to lists, which is harmless only because it first assigns a fresh configuration.
// If it did not, four calls would leave four virtual channels instead of one.
TEST(CalculationTests, TheEdpDetectorKeepsOneVirtualChannelHoweverOftenSetUpRuns) {
  TestSuite::TestHost host;
  Held test(EdpDetectorTestClass());
  for (int i = 0; i < 4; ++i) test->PrepareConfig();
  EXPECT_EQ(test->Config().mVirtualChannelExpressions.size(), 1u);
  EXPECT_EQ(test->Config().mChannelFlags, (std::vector<std::int32_t>{0, 0}));
}

TEST(CalculationTests, EveryCaseRunsWithTheConfigurationOfItsTest) {
  // A host without the module's calculation classes: the formula cannot be created, so every
  // case fails at the creation of its enumerator, after its set-up.
  TestSuite::TestHost host;
  Held test(EdpDetectorTestClass());
  ASSERT_EQ(test->InitialiseTests(0, 0), S_OK);
  // Index 2 is the offline case and index 0 the first bounce case. Running them out of order shows
  // that a case does not rely on an earlier one having run.
  for (ULONG index : {2u, 0u}) {
    // S_OK says that the run took place, not that the case passed; the verdict comes from
    // GetResult.
    ASSERT_EQ(test->RunTest(index), S_OK);
    SHORT passed = -1;
    IQorString* message = nullptr;
    ASSERT_EQ(test->GetResult(&passed, &message), S_OK);
    EXPECT_EQ(passed, 0);
    // The failure text carries the checked condition in brackets exactly as written in the source,
    // so this string has to follow any rewording of that check.
    EXPECT_NE(Take(message).find(u"[edg.CreateEnum(config.mEnumID, config.mArithString)]"),
              std::u16string::npos);
    // The configuration can still be read after the failure, because a failed case skips the
    // tear-down and nothing else resets it.
    EXPECT_EQ(test->Config().mArithString, u"PVEdpDet(ch1,vch1)");
    EXPECT_EQ(test->Config().mVirtualChannelExpressions.size(), 1u);
    EXPECT_EQ(test->Config().mNumSamplesToTest, 326000);
  }
}

TEST(CalculationTests, EveryRequestMakesANewObjectWithoutAReference) {
  IUnitTest* a = SelectorTestClass().CreateTest();
  IUnitTest* b = SelectorTestClass().CreateTest();
  // Both objects are alive at this point, so different addresses prove that they are separate
  // objects.
  EXPECT_NE(a, b);
  EXPECT_EQ(a->AddRef(), 1u);  // count 0 after construction
  EXPECT_EQ(a->Release(), 0u);
  // Release deletes when the count drops to 0, so the new object first needs a reference before it
  // can be disposed of this way.
  b->AddRef();
  b->Release();
}

}  // namespace

}  // namespace calculation_tests_test
