// cli_options.h — the options layer every `vireonix` sub-command is declared over (CLI11): the
// options several sub-commands share, declared once with their help text, type and allowed
// values; the parsing of a sub-command's arguments into usage errors that name the option; the
// module's load failure in words; the command tree's help.
//
// A sub-command's file declares its options on a CLI::App (its `Declare…Options`), so the same
// declaration serves the command line (command_line.h), its --help and the parse functions the
// tests call. Exit codes of every sub-command: 0 done, 1 the work failed (one line
// "vireonix COMMAND: reason" on stderr), 2 a usage error (one line naming the option).
#pragma once
#include <CLI/CLI.hpp>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/cli/command_line.h"
#include "platform/base/windef.h"

namespace Vireonix {

struct AnalyzeOptions;

namespace Cli {

// One allowed value of an option and what it means.
struct Choice {
  std::string value;
  std::string meaning;
};

// A check that a value is one of `choices` ("\"V\" is not one of A, B" otherwise).
CLI::Validator OneOf(const std::vector<Choice>& choices);

// An option taking one of `choices` (the first is the default unless `defaultValue` says
// otherwise); its help text is `what`, then one line per value with its meaning, the default
// marked. `set` receives the value's position among the choices.
CLI::Option* AddChoice(CLI::App& app, const std::string& name, const std::string& what,
                       const std::vector<Choice>& choices, std::function<void(int)> set,
                       int defaultIndex = 0);
// The same for an integer option whose values are 0, 1, 2 … in the order of `choices`.
CLI::Option* AddNumberedChoice(CLI::App& app, const std::string& name, const std::string& what,
                               const std::vector<std::string>& meanings, int& target);

// A 1-based channel number (N >= 1).
CLI::Option* AddChannel(CLI::App& app, const std::string& name, int& target,
                        const std::string& what);

// An option or argument naming a file or folder: an empty name is refused with the message
// `empty` ("needs a file name"); any other is stored in target (a path or an optional path).
template <class Target>
CLI::Option* AddPathOption(CLI::App& app, const std::string& name, Target& target,
                           const std::string& empty, const std::string& what) {
  return app.add_option_function<std::string>(
      name,
      [&target, name, empty](const std::string& value) {
        if (value.empty()) throw CLI::ValidationError(name, empty);
        target = value;
      },
      what);
}

// The analysis options `analyze`, `plot` and `render` take: RECORDING, --out, the channels, the
// loop detection and the methods (Tau model, end-systole, stroke volume, ejection fraction),
// --timings. `outWhat` describes --out for the command.
void AddAnalysisOptions(CLI::App& app, AnalyzeOptions& options, const std::string& outWhat);
// RECORDING, --out and the channel options alone (`run` takes these).
void AddRecordingOption(CLI::App& app, AnalyzeOptions& options);
void AddOutOption(CLI::App& app, AnalyzeOptions& options, const std::string& what);
void AddChannelOptions(CLI::App& app, AnalyzeOptions& options);
// --size WxH (each side 100 to 4096 pixels).
void AddSizeOption(CLI::App& app, int& width, int& height, const std::string& defaultSize);
// --dpi 96|144.
void AddDpiOption(CLI::App& app, unsigned& dpi);
// --timings.
void AddTimingsOption(CLI::App& app, bool& timings, const std::string& stages);

// Parses the arguments that follow a sub-command's name into `app`. Throws UsageError (with the
// option's name) for anything CLI11 refuses, HelpRequested for -h or --help.
void Parse(CLI::App& app, const std::vector<std::string>& args);
struct HelpRequested {};

// `text` with every line longer than `width` broken at blanks; a continuation is indented as its
// line, past the value of a value's line ("  0  meaning").
std::string WrapText(const std::string& text, std::size_t width);
// Wraps the descriptions of every option and sub-command of `app` and its sub-commands.
void WrapHelp(CLI::App& app, std::size_t width);

// Parses a sub-command's `args` into `app` (then runs `finish`, which may throw what CLI11
// throws): nullopt when they parse; else the exit code, with its output written: the help on
// `out` (0) or one line naming the option on `err` (2).
std::optional<int> ParseOrExit(CLI::App& app, const std::string& command,
                               const std::vector<std::string>& args, std::ostream& out,
                               std::ostream& err, const std::function<void()>& finish = {});

// The options of sub-command `name` parsed from `args` by its declaration. Throws UsageError
// naming the option.
template <class Options>
Options ParseCommandOptions(const char* name, const std::vector<std::string>& args,
                            void (*declare)(CLI::App&, Options&)) {
  CLI::App app{"", name};
  Options options;
  declare(app, options);
  Parse(app, args);
  return options;
}

// Sub-command `name` on the command tree: its options by `declare`; once parsed, `call.run`
// runs `run` with them and the module's path.
template <class Options>
void AddCommand(CLI::App& parent, Invocation& call, const char* name, const char* summary,
                void (*declare)(CLI::App&, Options&),
                int (*run)(Options&, const std::filesystem::path& module)) {
  CLI::App* sub = parent.add_subcommand(name, summary);
  auto options = std::make_shared<Options>();
  declare(*sub, *options);
  sub->callback([options, run, &call] {
    call.run = [options, run, &call] { return run(*options, call.module); };
  });
}

// The help's footer of every sub-command that writes files: how its outputs are written.
inline constexpr char kOutputFilesNote[] =
    "Output files are written under temporary names and renamed into place together once all\n"
    "are complete; a symbolic link is written through (its target replaced, the link kept).\n"
    "Two outputs naming one file, or an output naming a file the run reads (the recording, a\n"
    "macro, a settings document, a script, the module), are refused (exit 2) before anything\n"
    "is written; a document saved onto itself is allowed. An output naming a device or a FIFO\n"
    "is written directly, without that atomicity (a FIFO waits for its reader; one whose\n"
    "reader goes away fails the run: \"Broken pipe\"); it is never replaced.";

// The first line of a CLI11 error, with the option named as on the command line.
std::string UsageMessage(const std::exception& e);
// The same in the command's own words, from the parse of `args` by `app` (the command tree or a
// sub-command's own parser) that threw `e`: an argument it did not expect is named whole, as
// given (blanks in it kept), and is an unknown option only when it looks like one before any
// "--"; an option given more than once and a value that does not read are said so.
std::string UsageMessage(const std::exception& e, const CLI::App& app,
                         const std::vector<std::string>& args);

// The library --module VALUE names: a name without a slash is the file of the current folder that
// the checks look at, never a library of that name on the loader's search path. An empty VALUE
// is a usage error ("--module: needs a file name").
std::filesystem::path ModuleFile(const std::string& value);

// Why a module cannot be loaded from `path` after the host's load answered `hr`: the file is
// missing, is not a shared library the loader takes (the loader's own words), or registers
// nothing; one phrase, "cannot load the module PATH: REASON".
std::string ModuleLoadFailure(const std::filesystem::path& path, HRESULT hr);

}  // namespace Cli
}  // namespace Vireonix
