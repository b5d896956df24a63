// command_line.h — the `vireonix` command line: one CLI11 tree of every sub-command, each
// declared in its own file over the shared options layer (cli_options.h), parsed once; the chosen
// sub-command then runs.
//
//   vireonix                        the sub-commands, one line each (as --help)
//   vireonix --help | -h            the same
//   vireonix [--module PATH] --list every class, command and test the module registers
//   vireonix COMMAND [options]      a sub-command; COMMAND --help gives its options
//   vireonix help [NAME]            a sub-command's options, or a macro command's help
//
// --module PATH (anywhere on the line) names the module library; default libcardyx.so beside the
// executable. Exit codes: 0 done; 1 the work failed, with one line "vireonix COMMAND: reason"
// on stderr; 2 a usage error (an unknown option, a missing or out-of-range value, a missing
// argument), with one line naming the option on stderr.
#pragma once
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

namespace CLI {
class App;
}

namespace Vireonix {

// What the parsed command line asks for: the module's path and the chosen sub-command's run.
struct Invocation {
  std::filesystem::path module;
  std::function<int()> run;
};

// Each sub-command's declaration on the tree (in its own file); the sub-command's callback sets
// `call.run`.
void AddAnalyzeCommand(CLI::App& parent, Invocation& call);
void AddPlotCommand(CLI::App& parent, Invocation& call);
void AddRenderCommand(CLI::App& parent, Invocation& call);
void AddDocumentCommand(CLI::App& parent, Invocation& call);
void AddWorkflowCommand(CLI::App& parent, Invocation& call);
void AddSelftestCommand(CLI::App& parent, Invocation& call);
void AddRunCommand(CLI::App& parent, Invocation& call);
void AddHelpCommand(CLI::App& parent, Invocation& call);
void AddCommandsCommand(CLI::App& parent, Invocation& call);
void AddGiveUpCommand(CLI::App& parent, Invocation& call);

// The help text of sub-command `name` as `vireonix NAME --help` prints it; of the whole command
// for an empty name; empty for a name that is no sub-command.
std::string CommandHelp(const std::string& name);
// The whole command tree as the command line declares it (for a look at its options).
std::unique_ptr<CLI::App> MakeCommandTree();
// The names of the sub-commands, in the order the help lists them.
std::vector<std::string> CommandNames();

// Parses `args` (without the program's name) and runs what they ask for. `defaultModule` is the
// module's path when --module is not given. Returns the exit code.
int RunCommandLine(const std::vector<std::string>& args,
                   const std::filesystem::path& defaultModule);

}  // namespace Vireonix
