// calculation_tests.h — the module's five self-tests of its event calculations. Each test hands
// one formula naming a module calculation to the host's formula engine over synthetic channels and
// runs the seven standard cases on its enumerator (testsuite/unittesthelperlib/
// teststandardroutines.h):
//
//   Cardyx_TestEdpDetector      PVEdpDet on pressure (events of 32 bytes)
//   Cardyx_TestEdpDetector_ECG  PVEcgEdpDet on the ECG (32 bytes)
//   Cardyx_TestEventDetector    CardyxAnalyzer (280 bytes)
//   Cardyx_TestSelector         CardyxParamSelector (16 bytes)
//   Cardyx_TestPVAEvents        PvaCalc (48 bytes)
//
// The cases, in registration order, each with the value 60.0 and named "<class>::<case>":
// EventEnumBounceTest, EventEnumBounceTest2, EventEnumTestNextOffline, EventEnumTestNextOnline,
// EventEnumOnlineOfflineComparison, EventEnumTestFind, EventEnumTestSetSourcesLessonix. SetUp
// rebuilds the configuration before every case, so no case sees what an earlier one changed.
//
// The class objects (one per test, for the module's registration list) make a new test object
// with reference count 0 on every request; the host's unit-test registry takes the reference.
#pragma once
#include <cstdint>
#include <string>

#include "hostclient/startup_lists.h"
#include "selftest/unit_test_base.h"

namespace Cardyx {

// The owner contact text of the five tests.
inline constexpr char16_t kCalculationTestsOwner[] = u"Cardyx maintainers";

// What the five share: the two conformance cases, the owner and the event size.
class CalculationTestBase : public ETB {
 public:
  const EnumTestConfig& Config() const { return mConfig; }
  std::uint32_t EventSize() const { return mEventSize; }
  // Runs SetUp, as the base does before every case.
  void PrepareConfig() { SetUp(); }

 protected:
  void SetOwner() override;
  void EventEnumTestNextOffline();
  void EventEnumTestNextOnline();
  // Appends the seven cases, named "<className>::<case>", over the record type of the test.
  template <class TRecord, class THelper>
  void RegisterStandardCases(const char* className);

  std::uint32_t mEventSize = 0;
};

class Cardyx_TestEdpDetector final : public CalculationTestBase {
 protected:
  void RegisterTests() override;
  void SetUp() override;
};

class Cardyx_TestEdpDetector_ECG final : public CalculationTestBase {
 protected:
  void RegisterTests() override;
  void SetUp() override;
};

class Cardyx_TestEventDetector final : public CalculationTestBase {
 protected:
  void RegisterTests() override;
  void SetUp() override;
};

class Cardyx_TestPVAEvents final : public CalculationTestBase {
 protected:
  void RegisterTests() override;
  void SetUp() override;
};

class Cardyx_TestSelector final : public CalculationTestBase {
 protected:
  void RegisterTests() override;
  void SetUp() override;
};

// The formula of Cardyx_TestPVAEvents: PvaCalc over the analyzer with its nine constants, written
// by a default-formatted wide stream.
std::u16string PvaTestFormula();

// The class objects, in the order the host's unit-test registry receives their objects.
UnitTestClassObjBase& EdpDetectorTestClass();
UnitTestClassObjBase& EcgEdpDetectorTestClass();
UnitTestClassObjBase& EventDetectorTestClass();
UnitTestClassObjBase& SelectorTestClass();
UnitTestClassObjBase& PvaEventsTestClass();

}  // namespace Cardyx
