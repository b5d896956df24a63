// The class object's COM face: identity, counting, and the text queries' handling of their
// out-parameters.
#include <gtest/gtest.h>

#include "commands/tests/command_test_support.h"
#include "foundation/qor_string.h"

namespace {

using command_test::ObjectFor;

TEST(CommandClassObject, AnswersIUnknownAndItsInterfaceWithOnePointer) {
  Qor::MsgIdMessageClassObject* object = ObjectFor(257);
  // The object outlives a single test, so counts are measured against this value and not against a
  // fixed number.
  const LONG before = object->RefCount();
  void* unknown = nullptr;
  void* command = nullptr;
  ASSERT_EQ(object->QueryInterface(IID_IUnknown, &unknown), S_OK);
  ASSERT_EQ(object->QueryInterface(IID_IMsgIdMessageClassObject, &command), S_OK);
  EXPECT_EQ(unknown, command);
  // The class has several bases, so the cast picks the address of the interface part, which is
  // what both queries must return.
  EXPECT_EQ(command, static_cast<IMsgIdMessageClassObject*>(object));
  EXPECT_EQ(object->RefCount(), before + 2);
  for (const IID* other : {&IID_IMessage, &IID_IKivClassObject, &IID_IMessageFactory}) {
    // Starts as a non-null value to show that a refused query really sets the out-parameter to
    // null.
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(object->QueryInterface(*other, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
  }
  object->Release();
  object->Release();
  EXPECT_EQ(object->RefCount(), before);
}

TEST(CommandClassObject, ReleaseAtAnyCountNeverDestroys) {
  Qor::MsgIdMessageClassObject* object = ObjectFor(289);
  const LONG before = object->RefCount();
  // Down through zero and below: the object stays usable.
  for (LONG i = 0; i < before + 2; ++i) object->Release();
  // Releasing two more times than the count held ends at -2 whatever the count was at the start.
  EXPECT_EQ(object->RefCount(), -2);
  BSTR name = nullptr;
  EXPECT_EQ(object->GetName(0, &name), S_OK);
  EXPECT_EQ(std::u16string(name), u"SetCardyxMagnitudeValueFromSel");
  SysFreeString(name);
  // Gives back the same number of references, so tests that share this object find its count
  // unchanged.
  for (LONG i = 0; i < before + 2; ++i) object->AddRef();
  EXPECT_EQ(object->RefCount(), before);
}

TEST(CommandClassObject, TextQueriesFreeWhatTheOutParameterHeldAndLeaveANullOneAlone) {
  Qor::MsgIdMessageClassObject* object = ObjectFor(268);
  // Taken before the stale string is allocated, so that string must be freed as well for the count
  // to return to this value.
  const LONG live = SysLiveStringCount();
  BSTR name = SysAllocString(u"stale text");
  ASSERT_EQ(object->GetName(0, &name), S_OK);
  EXPECT_EQ(std::u16string(name), u"SelectACardyx");
  // The variable still holds the command's name here, so this call has to free that string before
  // storing the category.
  ASSERT_EQ(object->GetCategory(0, &name), S_OK);
  EXPECT_EQ(std::u16string(name), u"Cardyx");
  SysFreeString(name);
  EXPECT_EQ(SysLiveStringCount(), live);  // the stale text and the name were freed
  EXPECT_EQ(object->GetName(0, nullptr), S_OK);
  EXPECT_EQ(object->GetCategory(0, nullptr), S_OK);
  EXPECT_EQ(SysLiveStringCount(), live);
}

TEST(CommandClassObject, DescriptionIsOneSharedStringWithAReferenceForTheCaller) {
  Qor::MsgIdMessageClassObject* object = ObjectFor(276);
  IQorString* first = nullptr;
  IQorString* second = nullptr;
  ASSERT_EQ(object->GetDescription(0, &first), S_OK);
  ASSERT_EQ(object->GetDescription(0, &second), S_OK);
  EXPECT_EQ(first, second);
  EXPECT_EQ(std::u16string(first->GetText()), u"Opens the Cardyx settings dialog");
  // Both calls gave a reference to the same string, so it is released twice.
  Qor::String::ReleaseRep(first);
  Qor::String::ReleaseRep(second);
  // Unlike GetName and GetCategory, a null out-parameter is an error here.
  EXPECT_EQ(object->GetDescription(0, nullptr), E_POINTER);
}

// Command 257 has no parameters and fails for want of a recorder or help writer alone; command 268
// has one parameter, so it fails on the null message although a recorder argument is passed.
TEST(CommandClassObject, DescribingNeedsARecorderAndForParametersAMessage) {
  IUnknown* recorder = command_test::HostWithViews().FrameworkClassObject();
  EXPECT_EQ(ObjectFor(257)->DescribeMessageArgs(0, nullptr, nullptr, 0), E_FAIL);
  EXPECT_EQ(ObjectFor(268)->DescribeMessageArgs(0, nullptr, recorder, 0), E_FAIL);
  EXPECT_EQ(ObjectFor(257)->DescribeParams(0, nullptr, 0), E_FAIL);
  EXPECT_EQ(ObjectFor(257)->WriteHelp(0, nullptr, 0), E_FAIL);
}

}  // namespace
