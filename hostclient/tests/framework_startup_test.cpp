// Framework start-up inside a process whose framework class object is not registered yet.
#include <gtest/gtest.h>

#include "foundation/xqor.h"
#include "hostclient/host_services.h"
#include "platform/com/class_table.h"
#include "platform/com/co_init.h"

namespace {

bool FrameworkRegistered() {
  void* probe = nullptr;
  if (FAILED(CoGetClassObject(CLSID_KivFrameWork, CLSCTX_ALL, nullptr, IID_IUnknown, &probe)))
    return false;
  static_cast<IUnknown*>(probe)->Release();
  return true;
}

TEST(FrameworkStartup, OleAlreadyInitialisedThrowsAndALaterCallStartsTheFramework) {
  // Every other test makes and destroys a host of its own, so none is registered here, whatever
  // the order the tests run in.
  ASSERT_FALSE(FrameworkRegistered()) << "a test left its host registered";
  ASSERT_EQ(OleInitialize(nullptr), S_OK);
  try {
    EnsureHubStarted();
    FAIL() << "start-up went on with OLE already initialised";
  } catch (const XQor& e) {
    EXPECT_EQ(e.Code(), S_FALSE);
  }
  EXPECT_EQ(OleInitializeCount(), 1);  // the failed step left the count as it found it
  EXPECT_FALSE(FrameworkRegistered());
  OleUninitialize();

  // The OLE step counts as not done, so the next call runs it and loads the framework library.
  EnsureHubStarted();
  EXPECT_TRUE(FrameworkRegistered());
  EXPECT_NE(GetHostServiceProvider(), nullptr);
}

}  // namespace
