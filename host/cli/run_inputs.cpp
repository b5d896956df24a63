// run_inputs.cpp — outputs checked against the files the run reads.
#include "host/cli/run_inputs.h"

#include <sys/stat.h>

#include "host/cli/analyze_command.h"
#include "host/pending_file.h"
#include "host/result_set.h"

namespace Vireonix {

namespace {

// A device is written in place and never replaced: reading it and writing it in one run loses
// nothing.
bool CharacterDevice(const std::filesystem::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISCHR(st.st_mode);
}

}  // namespace

void CheckOutputsSpareInputs(const std::vector<NamedOutput>& outputs,
                             const std::vector<NamedInput>& inputs) {
  for (const NamedOutput& output : outputs)
    for (const NamedInput& input : inputs)
      if (SameOutputFile(output.path, input.path) && !CharacterDevice(input.path))
        throw UsageError(output.what + " and " + input.what + " name one file");
}

}  // namespace Vireonix
