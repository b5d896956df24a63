// module_preload.cpp — the module library opened on a helper thread.
#include "host/module_preload.h"

#include <dlfcn.h>

#include <string>
#include <system_error>

namespace Vireonix {

ModulePreload::ModulePreload(const std::filesystem::path& library) {
  try {
    loader_ = std::thread([this, path = library.string()] {
      handle_ = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    });
  } catch (const std::system_error&) {
    // No thread to spare: the host loads the library when it needs it.
  }
}

ModulePreload::~ModulePreload() {
  if (loader_.joinable()) loader_.join();
  if (handle_ != nullptr) ::dlclose(handle_);
}

}  // namespace Vireonix
