// test_host.h — a stand-in host of a test's own: made when the test starts, destroyed when it
// ends.
//
// TestHost constructs a Kiv::Host for the test (which registers its class objects in the process
// class table and is Kiv::Host::Instance() while it lives) and makes the module's cached service
// accessors forget what they found before; its destruction destroys the host (revoking its class
// objects) and makes them forget this one. Tests that use it link the framework library (Kiv) and
// the module's host client (cardyx_hostclient); the header needs no library of its own.
#pragma once
#include "host/kiv_host.h"
#include "hostclient/host_services.h"

namespace TestSuite {

class TestHost {
 public:
  TestHost() : host_(Kiv::Host::ForTest{}) { ForgetHostServices(); }
  ~TestHost() { ForgetHostServices(); }
  TestHost(const TestHost&) = delete;
  TestHost& operator=(const TestHost&) = delete;

  Kiv::Host& host() { return host_; }
  Kiv::Host* operator->() { return &host_; }

 private:
  Kiv::Host host_;
};

}  // namespace TestSuite
