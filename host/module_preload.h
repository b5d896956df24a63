// module_preload.h — loads a module library on a helper thread while the caller goes on (a job
// reads its recording meanwhile), so that the host's own load of it later finds it in memory.
//
// The helper opens the library as the host does (RTLD_NOW | RTLD_LOCAL): its dependencies are
// mapped and relocated and its static objects constructed there. The host's later dlopen of the
// same path only counts one more reference; nothing is registered with the host here. A library
// that cannot be opened is left to the host's load, which reports it. The destructor waits for
// the helper and drops its reference.
#pragma once
#include <filesystem>
#include <thread>

namespace Vireonix {

class ModulePreload {
 public:
  explicit ModulePreload(const std::filesystem::path& library);
  ~ModulePreload();
  ModulePreload(const ModulePreload&) = delete;
  ModulePreload& operator=(const ModulePreload&) = delete;

 private:
  void* handle_ = nullptr;
  std::thread loader_;
};

}  // namespace Vireonix
