// run_inputs.cpp — outputs checked against the files the run reads and against standard output.
#include "host/cli/run_inputs.h"

#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <system_error>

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

// The path standard output was opened by, when it is a regular file that still has that name
// (one unlinked or renamed since reaches no output and no input).
std::optional<std::filesystem::path> StandardOutputFile() {
  struct stat st {}, named{};
  if (::fstat(STDOUT_FILENO, &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  std::error_code ec;
  const std::filesystem::path path = std::filesystem::read_symlink("/proc/self/fd/1", ec);
  if (ec || ::stat(path.c_str(), &named) != 0 || named.st_dev != st.st_dev ||
      named.st_ino != st.st_ino)
    return std::nullopt;
  return path;
}

}  // namespace

void CheckOutputsSpareInputs(const std::vector<NamedOutput>& outputs,
                             const std::vector<NamedInput>& inputs) {
  for (const NamedOutput& output : outputs)
    for (const NamedInput& input : inputs)
      if (SameOutputFile(output.path, input.path) && !CharacterDevice(input.path))
        throw UsageError(output.what + " and " + input.what + " name one file");
}

void CheckStandardOutput(const std::vector<NamedOutput>& outputs,
                         const std::vector<NamedInput>& inputs) {
  const std::optional<std::filesystem::path> stdoutFile = StandardOutputFile();
  if (!stdoutFile) return;
  const NamedOutput standardOutput{"standard output", *stdoutFile};
  for (const NamedOutput& output : outputs)
    CheckDistinctOutputs({standardOutput, output});
  CheckOutputsSpareInputs({standardOutput}, inputs);
}

}  // namespace Vireonix
