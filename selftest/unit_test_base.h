// unit_test_base.h — the object side of the host's unit-test protocol: UnitTestBase (the case
// table, running a case, the IUnitTest answers), ETB (the base of the event-enumerator tests with
// their EnumTestConfig), the failure exception UnitTestException with its text
// (FormatTestFailure) and the check that throws it (CARDYX_TEST_CHECK).
//
// A test object is reference counted (0 after construction; the host's registry takes the first
// reference; the last Release deletes it). The host asks for the cases (InitialiseTests appends
// them, once more on every call), runs one by index and reads whether it passed and why not. A
// run catches every exception: a failed check gives its failure text, any other exception its own
// text (what()), so nothing but an HRESULT crosses back to the host. Runs of one object must not
// overlap; only the reference count is safe across threads.
#pragma once
#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <vector>

#include "foundation/qor_string.h"
#include "foundation/unknown_imp.h"
#include "hostclient/kiv_guids.h"
#include "hostclient/kiv_interfaces.h"

// A failed check: carries the failure text. Copies share the text.
class UnitTestException : public std::exception {
 public:
  explicit UnitTestException(Qor::String text) : text_(std::move(text)), utf8_(text_.ToUtf8()) {}
  const char* what() const noexcept override { return utf8_.c_str(); }
  const Qor::String& Text() const noexcept { return text_; }

 private:
  Qor::String text_;
  std::string utf8_;
};

// "<file name>, Line <line>[ [<expression>]][, [<message>]]": the file name is what follows the
// last '\' or '/' of the path, so no build path reaches a message. Expression and path are UTF-8.
Qor::String FormatTestFailure(const char* expression, const char* path, int line,
                              const Qor::String& message);

// Throws UnitTestException with FormatTestFailure of the arguments.
[[noreturn]] void ThrowTestFailure(const char* expression, const char* path, int line,
                                   const Qor::String& message = Qor::String());

// The check of every self-test: when `condition` does not hold, fails the running case with the
// condition's text as written, the source file, the line and the optional message.
#define CARDYX_TEST_CHECK(condition, ...)                                                     \
  do {                                                                                        \
    if (!(condition)) ::ThrowTestFailure(#condition, __FILE__, __LINE__ __VA_OPT__(, ) __VA_ARGS__); \
  } while (false)

class UnitTestBase : public SimpleUnknownImp1<Qor::Face<IUnitTest, IID_IUnitTest>> {
 public:
  // E_FAIL for a null pointer.
  HRESULT GetTestCount(LONG* count) override;
  // Runs case `index`: SetUp, the case, TearDown. A failed check or any other exception fails the
  // case with its text (no tear-down after a failure); S_OK whatever the case did. E_INVALIDARG
  // for an index at or beyond the count (nothing runs).
  HRESULT RunTest(ULONG index) override;
  HRESULT GetTestName(ULONG index, IQorString** name) override;
  // -1 and "" when the last run passed or nothing has run; 0 and the failure text after a failure.
  HRESULT GetResult(SHORT* passed, IQorString** message) override;
  // Appends the cases (RegisterTests), again on every call.
  HRESULT InitialiseTests(LONG_PTR reserved1, LONG_PTR reserved2) override;
  HRESULT GetOwner(IQorString** owner) override;
  HRESULT GetTestValue(ULONG index, double* value) override;

  ~UnitTestBase() override = default;

 protected:
  UnitTestBase() = default;

  virtual void RegisterTests() = 0;
  virtual void SetOwner() = 0;
  virtual void SetUp() {}
  virtual void TearDown() {}

  // Appends a case: its callback, its name (UTF-8; a text that converts to nothing gives "") and
  // its number.
  void AddTest(std::function<void()> test, const char* name, double value);

  Qor::String mOwner;

 private:
  std::vector<std::function<void()>> mTests;
  std::vector<Qor::String> mTestNames;
  std::vector<double> mTestValues;
  bool mPassed = true;
  Qor::String mMessage;
};

// What the standard enumerator tests build and check.
struct EnumTestConfig {
  std::uint32_t mEnumID = 0;  // run-time id of the calculation class the formula is created under
  std::vector<std::u16string> mSourceExpressions;  // formula of source channel i + 1 (chN)
  std::vector<std::int32_t> mChannelFlags;         // 0 per source and virtual channel
  std::u16string mArithString;                     // the formula under test
  std::int32_t mNumSamplesToTest = 0;              // ticks per record
  bool mFilling = false;                           // the test document counts as still filling
  std::int32_t mNumRecords = 0;                    // records of the record-based tests
  std::vector<std::u16string> mVirtualChannelExpressions;  // calculated channels vch1, vch2, …
  std::vector<double> mSourceSampleRates;                  // samples per second per source

  EnumTestConfig() = default;
  EnumTestConfig(const EnumTestConfig&) = default;
  EnumTestConfig(EnumTestConfig&&) noexcept = default;
  EnumTestConfig& operator=(const EnumTestConfig&) = default;
  // Replaces every field (lists and strings taken over); assigning to itself changes nothing.
  EnumTestConfig& operator=(EnumTestConfig&& other) noexcept;
};

// One source expression at 1000 samples per second, the formula under test and a tick count:
// channel flags [0], no virtual channels, 3 records, not filling, the formula-calculation class.
EnumTestConfig MakeEnumTestConfig(std::u16string sourceExpression, std::u16string arithString,
                                  std::int32_t numSamples);

// The base of the event-enumerator tests: the configuration with its defaults (the formula-
// calculation class, "NOT SET", 26123 ticks, not filling, 3 records).
class ETB : public UnitTestBase {
 public:
  ETB();

 protected:
  void SetOwner() override;

  EnumTestConfig mConfig;
};

// The owner text of the test support's own base.
inline constexpr char16_t kTestSupportOwner[] = u"Cardyx test support";
