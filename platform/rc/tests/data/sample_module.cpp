// A shared object carrying compiled resources, loaded by the compiler tests to check that the
// generated registration works in a module other than the executable.
#include "platform/win/kernel/module.h"
#include "platform/win/kernel/resources.h"

extern "C" __attribute__((visibility("default"))) HMODULE SampleThisModule() {
  return ThisModuleHandle();
}

// Loads string `id` of `module` (null: the executable) through this object's own resource table.
extern "C" __attribute__((visibility("default"))) int SampleLoadString(HMODULE module, UINT id,
                                                                       WCHAR* buffer, int size) {
  return LoadStringW(module, id, buffer, size);
}
