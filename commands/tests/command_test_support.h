// command_test_support.h — what the command tests share: the class object of a number, the
// stand-in host with two view classes registered, and automation argument builders.
#pragma once
#include <string>
#include <vector>

#include "commands/command_class_objects.h"
#include "host/kiv_host.h"
#include "platform/com/variant.h"

namespace command_test {

// The class object of command `number` (null for a number without a command).
Qor::MsgIdMessageClassObject* ObjectFor(WORD number);

// The stand-in host of the process, with the view classes "Loop View" (view type 4) and
// "Cardyx PRSW GraphView" (view type 5) registered once. The tests share the process's host rather
// than make one each: the class objects keep their message codes for the process, as the module's
// run-time ids do, so every test must see the same id registry.
Kiv::Host& HostWithViews();

// The registry index of CardyxDocumentGUID, asked of the host's id registry.
WORD DocumentGuidIndex();

// Owned automation arguments in DISPPARAMS order (the last argument first).
class Args {
 public:
  Args() = default;
  Args(const Args&) = delete;
  ~Args();
  // Appends the next argument in call order.
  Args& Bstr(const char16_t* text);
  Args& NullBstr();
  Args& I4(LONG value);
  Args& R8(double value);
  Args& Bool(bool value);
  Args& Named();  // marks the first argument as named
  DISPPARAMS* Params();

 private:
  Args& Add(VARIANT v);
  std::vector<VARIANT> callOrder_;
  std::vector<VARIANT> reversed_;
  DISPID namedId_ = 0;
  bool named_ = false;
  DISPPARAMS params_{};
};

// The payload bytes of a message.
std::vector<BYTE> PayloadOf(IMessage* message);

}  // namespace command_test
