// module_probe_main.cpp — loads the module into a process without a host and registers it.
// Prints "registered 0x<hr>" and "kiv loaded <0|1>"; exit code 0. When the framework library is
// missing beside the executable, the module ends the process (exit code -1) before that.
#include <dlfcn.h>

#include <cstdio>

#include "platform/com/unknown.h"

namespace {
// A registration object: the module only tests it for null.
struct Dummy final : IUnknown {
  HRESULT QueryInterface(REFIID, void** out) override {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }
};
}  // namespace

int main() {
  void* module = dlopen(CARDYX_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr) {
    std::printf("cannot load module: %s\n", dlerror());
    return 2;
  }
  using RegisterFn = HRESULT (*)(IUnknown*);
  auto entry = reinterpret_cast<RegisterFn>(dlsym(module, "DllRegisterClassObjects"));
  if (entry == nullptr) return 3;
  Dummy dummy;
  HRESULT hr = entry(&dummy);
  std::printf("registered 0x%08X\n", static_cast<unsigned>(hr));
  std::printf("kiv loaded %d\n", dlopen("libKiv.so", RTLD_NOW | RTLD_NOLOAD) != nullptr ? 1 : 0);
  std::fflush(stdout);
  return 0;
}
