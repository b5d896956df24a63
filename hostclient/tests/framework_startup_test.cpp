// Framework start-up inside a process whose framework class object is not registered yet.
#include <gtest/gtest.h>

#include "foundation/xqor.h"
#include "hostclient/com_class_table.h"
#include "hostclient/host_services.h"
#include "platform/com/co_init.h"

namespace {

bool FrameworkRegistered() {
  void* probe = nullptr;
  if (FAILED(ComClassTable::Get(CLSID_KivFrameWork, IID_IUnknown, &probe))) return false;
  static_cast<IUnknown*>(probe)->Release();
  return true;
}

TEST(FrameworkStartup, OleAlreadyInitialisedThrowsAndALaterCallStartsTheFramework) {
  if (FrameworkRegistered()) GTEST_SKIP() << "the framework was started by an earlier test";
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
