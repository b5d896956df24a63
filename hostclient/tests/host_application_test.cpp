// The application-visible setting read through the stand-in host's settings store.
#include "hostclient/host_application.h"

#include <gtest/gtest.h>

#include "host/kiv_host.h"
#include "testsuite/test_host.h"

namespace {

TEST(HostApplication, VisibleFollowsTheSettingAndDefaultsToTrue) {
  TestSuite::TestHost testHost;
  Kiv::Host& host = Kiv::Host::Instance();
  EXPECT_TRUE(IsApplicationVisible());  // not set: the default
  host.SetSetting(u"qor\\application\\visible", false);
  EXPECT_FALSE(IsApplicationVisible());
  host.SetSetting(u"qor\\application\\visible", true);
  EXPECT_TRUE(IsApplicationVisible());
}

}  // namespace
