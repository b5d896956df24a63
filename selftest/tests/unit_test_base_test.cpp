// The unit-test protocol as the host meets it: the case table, runs that pass and fail, every
// exception caught, indices checked, the failure text, and the standard-test configuration.
#include "selftest/unit_test_base.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>

#include "foundation/xqor.h"
#include "foundation/prefixed_unit.h"
#include "hostclient/channel_calc_helpers.h"
#include "testsuite/test_host.h"

namespace {

// Hands the getter's reference to a Qor::String, which gives it up on leaving the function; the
// result is a separate copy of the characters.
std::u16string Text(IQorString* s) {
  Qor::String text;
  text.Attach(s);
  return text.ToStdString();
}

// Covers each optional part present and absent. An empty expression or message drops its brackets
// along with its separator, so a message alone still follows the line number after a comma.
TEST(FormatTestFailure, WritesFileLineExpressionAndMessage) {
  EXPECT_EQ(FormatTestFailure("a > b", "checks", 12, u"too small"),
            u"checks, Line 12 [a > b], [too small]");
  EXPECT_EQ(FormatTestFailure("", "checks", 12, Qor::String()), u"checks, Line 12");
  EXPECT_EQ(FormatTestFailure("", "C:\\src\\checks", 12, Qor::String()), u"checks, Line 12");
  // The cut works for both kinds of separator whatever the platform, so forward slashes lose their
  // directories just as the backslashes above do.
  EXPECT_EQ(FormatTestFailure("x", "/home/build/selftest/checks.cpp", 7, Qor::String()),
            u"checks.cpp, Line 7 [x]");
  EXPECT_EQ(FormatTestFailure("", "checks", 12, u"m"), u"checks, Line 12, [m]");
}

TEST(FormatTestFailure, TheCheckThrowsWithItsOwnTextAndNoBuildPath) {
  try {
    const int a = 1, b = 2;
    // The expected text below computes this line's number as __LINE__ - 4, so the distance between
    // the two must stay at four lines. Adding or removing a line in between, even a comment,
    // breaks the test.
    CARDYX_TEST_CHECK(a > b, u"too small");
    FAIL() << "no exception";
  } catch (const UnitTestException& e) {
    const std::u16string expected =
        u"unit_test_base_test.cpp, Line " + Qor::ToWide(std::to_string(__LINE__ - 4).c_str()).ToStdString() +
        u" [a > b], [too small]";
    EXPECT_EQ(e.Text().ToStdString(), expected);
  }
}

// A test of the test's own: case 0 passes, 1 fails a check, 2 throws a standard error, 3 throws
// an XQor, 4 is an empty callback, 5 throws a bad rational.
class LocalTest final : public UnitTestBase {
 public:
  // The counter belongs to the caller and must outlive the object. It lets the test see the
  // deletion after the object itself can no longer be asked.
  explicit LocalTest(int* deletions) : deletions_(deletions) {}
  ~LocalTest() override { ++*deletions_; }
  int setUps = 0, tearDowns = 0;

 protected:
  void RegisterTests() override {
    AddTest([] {}, "passes", 60.0);
    AddTest([] { CARDYX_TEST_CHECK(1 + 1 == 3); }, "fails", 60.0);
    AddTest([] { throw std::runtime_error("boom"); }, "throws", 1.5);
    AddTest([] { throw XQor(Qor::String(u"host said no"), E_FAIL); }, "xqor", 60.0);
    // Calling a std::function without a target throws std::bad_function_call, so registration
    // accepts this case and the failure appears when it runs.
    AddTest(std::function<void()>(), "empty", 60.0);
    // The name starts with the two UTF-8 bytes of U+00B5, which shows that names are converted
    // from UTF-8 and not widened byte by byte.
    AddTest([] { MakeRational(1, 0); }, "\xC2\xB5s rational", 60.0);
  }
  void SetOwner() override { mOwner = u"Cardyx maintainers"; }
  void SetUp() override { ++setUps; }
  void TearDown() override { ++tearDowns; }

 private:
  int* deletions_;
};

// Walks one object through its whole life, so the steps depend on each other: the set-up counters,
// the last verdict and the case count carry over from one block to the next.
TEST(UnitTestBase, CasesRunPassAndFailAsTheHostReadsThem) {
  int deletions = 0;
  auto* test = new LocalTest(&deletions);
  // A bare pointer is used instead of a holder because the last Release, and the deletion it
  // causes, are themselves checked at the end.
  test->AddRef();
  LONG count = -1;
  EXPECT_EQ(test->GetTestCount(&count), S_OK);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(test->GetTestCount(nullptr), E_FAIL);

  // 5 is neither of the two verdicts, so the -1 expected below must come from the call.
  SHORT passed = 5;
  IQorString* message = nullptr;
  ASSERT_EQ(test->GetResult(&passed, &message), S_OK);
  EXPECT_EQ(passed, -1);
  EXPECT_EQ(Text(message), u"");

  ASSERT_EQ(test->InitialiseTests(0, 0), S_OK);
  ASSERT_EQ(test->GetTestCount(&count), S_OK);
  ASSERT_EQ(count, 6);

  // A failed check: 0 and the check's text; no tear-down after it.
  EXPECT_EQ(test->RunTest(1), S_OK);
  ASSERT_EQ(test->GetResult(&passed, &message), S_OK);
  EXPECT_EQ(passed, 0);
  const std::u16string failure = Text(message);
  // rfind with position 0 can match only at the start, so this is a prefix test. The line number
  // after the prefix is left open, which keeps the check valid when lines move.
  EXPECT_EQ(failure.rfind(u"unit_test_base_test.cpp, Line ", 0), 0u);
  EXPECT_NE(failure.find(u"[1 + 1 == 3]"), std::u16string::npos);
  EXPECT_EQ(test->setUps, 1);
  EXPECT_EQ(test->tearDowns, 0);

  // A passing run after it: -1 and "" again.
  EXPECT_EQ(test->RunTest(0), S_OK);
  ASSERT_EQ(test->GetResult(&passed, &message), S_OK);
  EXPECT_EQ(passed, -1);
  EXPECT_EQ(Text(message), u"");
  EXPECT_EQ(test->tearDowns, 1);

  // Any other exception fails the case with its own text; nothing leaves RunTest.
  const std::u16string xqorText =
      Qor::ToWide(XQor(Qor::String(u"host said no"), E_FAIL).what()).ToStdString();
  EXPECT_EQ(xqorText.rfind(u"host said no", 0), 0u);
  // Each row is an index and the text its exception must leave behind. The wording for index 4
  // comes from the standard library, which is free to choose it, so that row depends on the
  // library in use.
  struct {
    ULONG index;
    std::u16string text;
  } const others[] = {{2, u"boom"},
                      {3, xqorText},
                      {4, u"bad_function_call"},
                      {5, u"bad rational: zero denominator"}};
  for (const auto& other : others) {
    // The cases fail one after another on the same object, so each expected text also shows that
    // the message of the previous failure was replaced.
    EXPECT_EQ(test->RunTest(other.index), S_OK) << other.index;
    ASSERT_EQ(test->GetResult(&passed, &message), S_OK);
    EXPECT_EQ(passed, 0);
    EXPECT_EQ(Text(message), other.text) << other.index;
  }

  // Indices at or beyond the count run nothing.
  const int setUps = test->setUps;
  // With six cases the last valid index is 5, so 6 is the first one refused. The unchanged set-up
  // count proves that the refusal comes before SetUp.
  EXPECT_EQ(test->RunTest(6), E_INVALIDARG);
  EXPECT_EQ(test->setUps, setUps);
  IQorString* name = nullptr;
  double value = 0.0;
  EXPECT_EQ(test->GetTestName(6, &name), E_INVALIDARG);
  // The getter clears the output before it checks the index, so a caller finds null and not a
  // stale pointer after the error.
  EXPECT_EQ(name, nullptr);
  EXPECT_EQ(test->GetTestValue(6, &value), E_INVALIDARG);
  EXPECT_EQ(test->GetTestName(0, nullptr), E_POINTER);
  EXPECT_EQ(test->GetTestValue(0, nullptr), E_POINTER);
  EXPECT_EQ(test->GetResult(nullptr, &message), E_POINTER);
  EXPECT_EQ(test->GetOwner(nullptr), E_POINTER);

  ASSERT_EQ(test->GetTestValue(2, &value), S_OK);
  EXPECT_EQ(value, 1.5);
  ASSERT_EQ(test->GetTestName(5, &name), S_OK);
  EXPECT_EQ(Text(name), u"\u00B5s rational");
  ASSERT_EQ(test->GetOwner(&name), S_OK);
  EXPECT_EQ(Text(name), u"Cardyx maintainers");

  // A second InitialiseTests appends every case again.
  ASSERT_EQ(test->InitialiseTests(0, 0), S_OK);
  ASSERT_EQ(test->GetTestCount(&count), S_OK);
  ASSERT_EQ(count, 12);
  for (ULONG i = 0; i < 6; ++i) {
    IQorString* first = nullptr;
    IQorString* second = nullptr;
    ASSERT_EQ(test->GetTestName(i, &first), S_OK);
    ASSERT_EQ(test->GetTestName(i + 6, &second), S_OK);
    EXPECT_EQ(Text(first), Text(second));
  }

  // COM: IUnitTest and IUnknown only; the last Release deletes.
  void* other = reinterpret_cast<void*>(1);
  EXPECT_EQ(test->QueryInterface(IID_IUnitTestRegistry, &other), E_NOINTERFACE);
  EXPECT_EQ(other, nullptr);
  IUnitTest* face = nullptr;
  ASSERT_EQ(test->QueryInterface(IID_IUnitTest, reinterpret_cast<void**>(&face)), S_OK);
  EXPECT_EQ(face, test);
  // The successful query added a reference, making two; giving it back leaves the one taken at the
  // start, and the object must survive.
  EXPECT_EQ(face->Release(), 1u);
  EXPECT_EQ(deletions, 0);
  EXPECT_EQ(test->Release(), 0u);
  EXPECT_EQ(deletions, 1);
}

// Leaves SetOwner and the configuration untouched, so the defaults of ETB can be observed.
// RegisterTests is overridden only because it is pure virtual.
class LocalEventTest final : public ETB {
 public:
  const EnumTestConfig& Config() const { return mConfig; }

 protected:
  void RegisterTests() override {}
};

TEST(EnumTestConfig, DefaultsMakeAndMoveAssignment) {
  TestSuite::TestHost host;
  const DWORD formulaClass = GetFormulaCalcClassId();
  // An untouched EnumTestConfig has id 0, so without this check the id comparisons below could
  // pass even if nobody had set the field.
  ASSERT_NE(formulaClass, 0u);

  auto* test = new LocalEventTest;
  test->AddRef();
  // A reference into the test object, so it must not be used after the Release below.
  const EnumTestConfig& d = test->Config();
  EXPECT_EQ(d.mEnumID, formulaClass);
  EXPECT_EQ(d.mArithString, u"NOT SET");
  EXPECT_EQ(d.mNumSamplesToTest, 26123);
  EXPECT_FALSE(d.mFilling);
  EXPECT_EQ(d.mNumRecords, 3);
  EXPECT_TRUE(d.mSourceExpressions.empty() && d.mChannelFlags.empty() &&
              d.mVirtualChannelExpressions.empty() && d.mSourceSampleRates.empty());
  IQorString* owner = nullptr;
  ASSERT_EQ(test->GetOwner(&owner), S_OK);
  EXPECT_EQ(Text(owner), u"Cardyx test support");
  test->Release();

  EnumTestConfig made = MakeEnumTestConfig(u"sin(t)", u"PVEdpDet(ch1,ch1)", 5000);
  EXPECT_EQ(made.mEnumID, formulaClass);
  EXPECT_EQ(made.mSourceExpressions, std::vector<std::u16string>{u"sin(t)"});
  EXPECT_EQ(made.mChannelFlags, std::vector<std::int32_t>{0});
  EXPECT_EQ(made.mArithString, u"PVEdpDet(ch1,ch1)");
  EXPECT_EQ(made.mNumSamplesToTest, 5000);
  EXPECT_FALSE(made.mFilling);
  EXPECT_EQ(made.mNumRecords, 3);
  EXPECT_TRUE(made.mVirtualChannelExpressions.empty());
  EXPECT_EQ(made.mSourceSampleRates, std::vector<double>{1000.0});

  // Filled with values that differ from the source, so any field the assignment forgets keeps its
  // old value and is noticed: the id must change from 7, and "old" must disappear and not be
  // joined by the new entry.
  EnumTestConfig target;
  target.mEnumID = 7;
  target.mFilling = true;
  target.mVirtualChannelExpressions = {u"old"};
  // Works on a copy because moving empties the lists of the source, while `made` is still needed
  // for the comparisons.
  EnumTestConfig source = made;
  source.mFilling = true;
  source.mNumRecords = 9;
  source.mVirtualChannelExpressions = {u"ch1*2"};
  target = std::move(source);
  EXPECT_EQ(target.mEnumID, formulaClass);
  EXPECT_EQ(target.mSourceExpressions, made.mSourceExpressions);
  EXPECT_EQ(target.mChannelFlags, made.mChannelFlags);
  EXPECT_EQ(target.mArithString, made.mArithString);
  EXPECT_EQ(target.mNumSamplesToTest, 5000);
  EXPECT_TRUE(target.mFilling);
  EXPECT_EQ(target.mNumRecords, 9);
  EXPECT_EQ(target.mVirtualChannelExpressions, std::vector<std::u16string>{u"ch1*2"});
  EXPECT_EQ(target.mSourceSampleRates, made.mSourceSampleRates);

  // The second name makes this a self-assignment that compilers do not flag. Moving a standard
  // string or vector onto itself need not keep its contents, so the texts survive only if the
  // operator returns early.
  EnumTestConfig& self = target;
  target = std::move(self);
  EXPECT_EQ(target.mArithString, made.mArithString);
  EXPECT_EQ(target.mSourceExpressions, made.mSourceExpressions);
  EXPECT_EQ(target.mVirtualChannelExpressions, std::vector<std::u16string>{u"ch1*2"});
}

}  // namespace
