// run_inputs.h — the files a vireonix run reads, kept apart from the files it writes.
//
// Every sub-command that writes names the files it reads (the recording, a macro, a settings
// document, a workflow script, the module library) beside its outputs before it writes anything:
// an output that names one of them is refused as two outputs naming one file are
// (result_set.h's CheckDistinctOutputs, SameOutputFile): directly, through a symbolic link (the
// output's or the input's, its folder's too), through "..", or through a hard link. A character
// device (a terminal, /dev/null) may be both: it is written directly and never replaced.
#pragma once
#include <filesystem>
#include <string>
#include <vector>

namespace Vireonix {

struct NamedOutput;

// One file a run reads, named for a clash's message ("the recording R", "--settings S").
struct NamedInput {
  std::string what;
  std::filesystem::path path;
};

// Throws UsageError "OUTPUT and INPUT name one file" for the first output (in order) that names
// one of the inputs.
void CheckOutputsSpareInputs(const std::vector<NamedOutput>& outputs,
                             const std::vector<NamedInput>& inputs);

// Standard output, when it is a regular file (`> F`, `>> F`), is one more output of the run: the
// run's summary goes into it, so an output renamed over it, or an input it appends to, loses the
// one or the other. Throws UsageError "standard output and OUTPUT name one file" (or "… and
// INPUT …") by the comparison above; a terminal, a device, a FIFO or a pipe is no clash.
void CheckStandardOutput(const std::vector<NamedOutput>& outputs,
                         const std::vector<NamedInput>& inputs);

}  // namespace Vireonix
