/*
 * Keeps a table of test cases, runs one by index and turns whatever happens into a verdict and a
 * text the host can read afterwards. Failed checks travel as a UnitTestException whose text is
 * formatted where the check fails; RunTest catches it, stores the outcome in the object, and
 * GetResult reports that stored outcome. Derived classes fill the table through AddTest while
 * InitialiseTests runs, so there is nothing to run before that call. The rest supplies the
 * configuration that enumerator tests start from.
 */
#include "selftest/unit_test_base.h"

#include <new>
#include <string>
#include <utility>

#include "hostclient/channel_calc_helpers.h"

Qor::String FormatTestFailure(const char* expression, const char* path, int line,
                              const Qor::String& message) {
  std::u16string file = Qor::ToWide(path ? path : "").ToStdString();
  // With no separator the whole path is kept. Otherwise the separator goes as well:
  // "/home/build/selftest/checks.cpp" becomes "checks.cpp".
  const std::size_t cut = file.find_last_of(u"\\/");
  if (cut != std::u16string::npos) file.erase(0, cut + 1);
  const std::string number = std::to_string(line);
  // Decimal digits are ASCII, so copying them char by char into UTF-16 gives the right text.
  std::u16string text = file + u", Line " + std::u16string(number.begin(), number.end());
  const Qor::String expr = Qor::ToWide(expression ? expression : "");
  if (!expr.IsEmpty()) text += u" [" + expr.ToStdString() + u"]";
  if (!message.IsEmpty()) text += u", [" + message.ToStdString() + u"]";
  return Qor::String(std::u16string_view(text));
}

void ThrowTestFailure(const char* expression, const char* path, int line,
                      const Qor::String& message) {
  throw UnitTestException(FormatTestFailure(expression, path, line, message));
}

// ---- UnitTestBase ---------------------------------------------------------------------------------

HRESULT UnitTestBase::GetTestCount(LONG* count) {
  if (count == nullptr) return E_FAIL;
  *count = static_cast<LONG>(mTests.size());
  return S_OK;
}

HRESULT UnitTestBase::RunTest(ULONG index) {
  // Checked before any state changes, so a refused index leaves the previous verdict and message
  // readable.
  if (index >= mTests.size()) return E_INVALIDARG;
  // Clears the outcome of the last run; otherwise a passing case after a failed one would still
  // report the failure.
  mPassed = true;
  mMessage = Qor::String();
  try {
    // Inside the try block so that an exception from SetUp fails the case instead of reaching the
    // host.
    SetUp();
    // An empty callback throws std::bad_function_call, failing the case like any other error.
    mTests[index]();
    // Reached only when the callback returned normally. An exception thrown here still turns the
    // case into a failure.
    TearDown();
  } catch (const UnitTestException& failure) {
    // This handler has to stand before the one for std::exception, its base class, which would
    // otherwise catch failed checks first. It takes the stored text directly, without the detour
    // through UTF-8.
    mPassed = false;
    mMessage = failure.Text();
  } catch (const std::bad_alloc&) {
    // No verdict: the host ends its run out of memory.
    mPassed = false;
    return E_OUTOFMEMORY;
  } catch (const std::exception& error) {
    mPassed = false;
    mMessage = Qor::ToWide(error.what());
  } catch (...) {
    mPassed = false;
    mMessage = u"unknown exception";
  }
  return S_OK;
}

HRESULT UnitTestBase::GetTestName(ULONG index, IQorString** name) {
  if (name == nullptr) return E_POINTER;
  *name = nullptr;
  if (index >= mTestNames.size()) return E_INVALIDARG;
  *name = mTestNames[index].AddRefInterface();
  return S_OK;
}

HRESULT UnitTestBase::GetResult(SHORT* passed, IQorString** message) {
  if (passed == nullptr || message == nullptr) return E_POINTER;
  *passed = mPassed ? -1 : 0;
  // A new copy: the host may keep it while the next run changes the message.
  *message = Qor::String(mMessage.View()).AddRefInterface();
  return S_OK;
}

HRESULT UnitTestBase::InitialiseTests(LONG_PTR, LONG_PTR) {
  RegisterTests();
  return S_OK;
}

HRESULT UnitTestBase::GetOwner(IQorString** owner) {
  if (owner == nullptr) return E_POINTER;
  // Filled in on each request, so a derived class need not set the owner in its constructor.
  SetOwner();
  *owner = mOwner.AddRefInterface();
  return S_OK;
}

HRESULT UnitTestBase::GetTestValue(ULONG index, double* value) {
  if (value == nullptr) return E_POINTER;
  if (index >= mTestValues.size()) return E_INVALIDARG;
  *value = mTestValues[index];
  return S_OK;
}

void UnitTestBase::AddTest(std::function<void()> test, const char* name, double value) {
  // The three lists run in parallel: one index names the callback, its name and its value. A case
  // must therefore be added to all three, in the same order.
  mTests.push_back(std::move(test));
  mTestNames.push_back(Qor::ToWide(name ? name : ""));
  mTestValues.push_back(value);
}

// ---- EnumTestConfig, ETB --------------------------------------------------------------------------

EnumTestConfig& EnumTestConfig::operator=(EnumTestConfig&& other) noexcept {
  // Without this return, a self-assignment would move each list and string onto itself, which need
  // not preserve its contents.
  if (this == &other) return *this;
  mEnumID = other.mEnumID;
  mSourceExpressions = std::move(other.mSourceExpressions);
  mChannelFlags = std::move(other.mChannelFlags);
  mArithString = std::move(other.mArithString);
  mNumSamplesToTest = other.mNumSamplesToTest;
  mFilling = other.mFilling;
  mNumRecords = other.mNumRecords;
  mVirtualChannelExpressions = std::move(other.mVirtualChannelExpressions);
  mSourceSampleRates = std::move(other.mSourceSampleRates);
  return *this;
}

EnumTestConfig MakeEnumTestConfig(std::u16string sourceExpression, std::u16string arithString,
                                  std::int32_t numSamples) {
  EnumTestConfig config;
  // Asked for on each call and not cached, because the id is assigned at run time.
  config.mEnumID = GetFormulaCalcClassId();
  config.mSourceExpressions.push_back(std::move(sourceExpression));
  config.mChannelFlags.push_back(0);
  config.mArithString = std::move(arithString);
  config.mNumSamplesToTest = numSamples;
  config.mFilling = false;
  config.mNumRecords = 3;
  config.mSourceSampleRates.push_back(1000.0);
  return config;
}

// Placeholder values for tests that do not build their own configuration. The source list stays
// empty, so a derived test has to provide its channels and formula before its cases can use them.
ETB::ETB() {
  mConfig.mEnumID = GetFormulaCalcClassId();
  mConfig.mArithString = u"NOT SET";
  mConfig.mNumSamplesToTest = 26123;
  mConfig.mFilling = false;
  mConfig.mNumRecords = 3;
}

void ETB::SetOwner() { mOwner = kTestSupportOwner; }
