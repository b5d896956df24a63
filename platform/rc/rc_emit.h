// rc_emit.h — writes compiled resources as a C++ source that registers them at load time.
//
// The source defines one aligned byte array per resource and a table of ResourceItem entries
// (platform/win/kernel/resources.h); a static object registers the table for the HMODULE of the
// object the source is linked into (ThisModuleHandle) and unregisters it when that object
// unloads. An extern "C" anchor variable lets a build force the source into a link from a static
// library (-Wl,-u,<anchor>).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/rc/rc_compiler.h"

namespace rc {

struct EmitOptions {
  std::string source;  // the script's name, for the header comment
  std::string anchor = "CardyxResourcesAnchor";
  // String ids [executableStringsFirst, executableStringsLast] are also registered for the
  // executable when the resources are linked into a shared object: the stand-in host has no
  // string table of its own, and libraries load these texts with a null module (the executable).
  bool executableStrings = false;
  std::uint32_t executableStringsFirst = 0;
  std::uint32_t executableStringsLast = 0;
};

std::string EmitCpp(const std::vector<Resource>& resources, const EmitOptions& options);

}  // namespace rc
