// command_line.cpp — the `vireonix` command tree and its parse.
#include "host/cli/command_line.h"

#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cstdio>
#include <cstring>
#include <exception>
#include <iostream>
#include <new>

#include "host/cli/analyze_command.h"
#include "host/cli/cli_options.h"
#include "host/cli/run_command.h"
#include "host/kiv_host.h"
#include "host/message_text.h"
#include "host/pending_file.h"
#include "host/result_set.h"
#include "platform/base/utf.h"
#include "platform/com/bstr.h"

namespace Vireonix {

namespace {

constexpr char kDescription[] =
    "vireonix: pressure-volume loop analysis of recordings with the Cardyx module, without a "
    "screen.\nThe command is build/bin/vireonix; the module it loads is libcardyx.so beside it.";

constexpr char kFooter[] =
    "Run \"vireonix COMMAND --help\" (or \"vireonix help COMMAND\") for a command's options.\n"
    "Exit codes: 0 done, 1 the work failed (one line on stderr), 2 a usage error.";

constexpr std::size_t kNameColumns = 22;
constexpr std::size_t kHelpColumns = 100;

// --list: every class, command and test the module registers.
int ListModule(const std::filesystem::path& module) {
  Kiv::Host& host = Kiv::Host::Instance();
  const HRESULT hr = host.LoadAndRegisterModule(Utf8ToUtf16(module.string()));
  if (FAILED(hr)) {
    std::cerr << "vireonix: " << Cli::ModuleLoadFailure(module, hr) << "\n";
    return 1;
  }
  const auto hex = [](unsigned value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", value);
    return std::string(text);
  };
  for (const auto& c : host.RegisteredClasses())
    std::cout << "class\t" << hex(static_cast<unsigned>(c.typeId)) << "\t" << Utf16ToUtf8(c.name)
              << "\n";
  for (IMsgIdMessageClassObject* command : host.RegisteredCommands()) {
    LONG id = 0;
    BSTR name = nullptr;
    command->GetMsgId(0, &id);
    command->GetName(0, &name);
    std::cout << "command\t" << hex(static_cast<unsigned>(id)) << "\t"
              << Utf16ToUtf8(name != nullptr ? std::u16string(name) : u"") << "\n";
    SysFreeString(name);
  }
  std::cout << "tests\t" << host.RegisteredTests().size() << "\n";
  return 0;
}

// The whole tree; `list` receives --list.
void Declare(CLI::App& app, Invocation& call, bool& list) {
  app.description(kDescription);
  app.get_formatter()->column_width(kNameColumns);
  app.footer(kFooter);
  app.add_option_function<std::string>(
         "--module", [&call](const std::string& path) { call.module = Cli::ModuleFile(path); },
         "The module library to load (default: libcardyx.so beside the executable)")
      ->type_name("PATH");
  app.add_flag("--list", list,
               "Load the module and list every class, command and test it registers");
  AddAnalyzeCommand(app, call);
  AddPlotCommand(app, call);
  AddRenderCommand(app, call);
  AddDocumentCommand(app, call);
  AddWorkflowCommand(app, call);
  AddSelftestCommand(app, call);
  AddRunCommand(app, call);
  AddHelpCommand(app, call);
  AddCommandsCommand(app, call);
  AddGiveUpCommand(app, call);
  // --module is taken after the sub-command's name too.
  for (CLI::App* sub : app.get_subcommands({})) sub->fallthrough();
  // The help fits 100 columns: descriptions start after the 22 of the names.
  Cli::WrapHelp(app, kHelpColumns - kNameColumns);
}

}  // namespace

namespace {

constexpr char kHelpSummary[] =
    "A sub-command's options, or the help of a macro command (any case)";

void DeclareHelp(CLI::App& app, std::string& name, Invocation& call) {
  app.add_option("NAME", name,
                 "A sub-command (analyze, plot …) or a macro command (as \"vireonix commands\" "
                 "lists them); none: every sub-command, then every macro command")
      ->type_name("NAME");
  app.add_option_function<std::string>(
         "--module", [&call](const std::string& path) { call.module = Cli::ModuleFile(path); },
         "The module library whose macro commands are explained")
      ->type_name("PATH");
}

int RunHelp(const std::string& name, const Invocation& call) {
  if (!name.empty()) {
    const std::string help = CommandHelp(name);
    if (!help.empty()) {
      std::cout << help;
      return 0;
    }
    return HelpMain({name}, call.module);
  }
  std::cout << CommandHelp("") << "\nMacro commands (for \"vireonix run\"):\n\n";
  return HelpMain({}, call.module);
}

// Where `help` stands among the arguments (after the command's own options), or -1: its NAME
// may be another sub-command's name, which the tree would take as that sub-command.
int HelpPosition(const std::vector<std::string>& args) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--module") {
      ++i;
    } else if (args[i].rfind("--module=", 0) == 0) {
      continue;
    } else {
      return args[i] == "help" ? static_cast<int>(i) : -1;
    }
  }
  return -1;
}

}  // namespace

std::string CommandHelp(const std::string& name) {
  CLI::App app{"", "vireonix"};
  Invocation call;
  bool list = false;
  Declare(app, call, list);
  if (name.empty()) return app.help();
  for (CLI::App* sub : app.get_subcommands({}))
    if (sub->get_name() == name) return sub->help("vireonix");
  return std::string();
}

std::unique_ptr<CLI::App> MakeCommandTree() {
  auto app = std::make_unique<CLI::App>("", "vireonix");
  static Invocation call;
  static bool list = false;
  Declare(*app, call, list);
  return app;
}

std::vector<std::string> CommandNames() {
  CLI::App app{"", "vireonix"};
  Invocation call;
  bool list = false;
  Declare(app, call, list);
  std::vector<std::string> names;
  for (CLI::App* sub : app.get_subcommands({})) names.push_back(sub->get_name());
  return names;
}

namespace {

// The run's exit code once standard output took everything written to it: a write that failed
// there (a full disk, a file size limit, a closed descriptor) fails a run that went well
// otherwise, with one line on standard error.
int CheckedStandardOutput(int code, const std::string& who, const DescriptorBuffer& written) {
  std::cout.flush();
  const bool failed = written.Error() != 0 || !std::cout;
  const int error = written.Error();
  if (!failed || code != 0) return code;
  std::cerr << who << ": cannot write standard output"
            << (error != 0 ? std::string(": ") + std::strerror(error) : std::string()) << "\n";
  return 1;
}

// RunCommandLine without the check of standard output; `who` receives the name of the command
// run ("vireonix analyze").
int RunTree(const std::vector<std::string>& args, const std::filesystem::path& defaultModule,
            std::string& ran) {
  CLI::App app{"", "vireonix"};
  Invocation call;
  call.module = defaultModule;
  bool list = false;
  Declare(app, call, list);
  // The name of the sub-command being parsed, for the error's first word.
  const auto who = [&app] {
    const std::vector<CLI::App*> chosen = app.get_subcommands();
    return chosen.empty() ? std::string("vireonix") : "vireonix " + chosen.front()->get_name();
  };
  // `help NAME` is parsed on its own: NAME may be a sub-command's name.
  if (const int at = HelpPosition(args); at >= 0) {
    ran = "vireonix help";
    CLI::App help{kHelpSummary, "vireonix help"};
    help.get_formatter()->column_width(kNameColumns);
    std::string name;
    DeclareHelp(help, name, call);
    try {
      for (int i = 0; i < at; ++i) {
        const std::string& arg = args[static_cast<std::size_t>(i)];
        if (arg == "--module")
          call.module = Cli::ModuleFile(args.at(static_cast<std::size_t>(++i)));
        else if (arg.rfind("--module=", 0) == 0)
          call.module = Cli::ModuleFile(arg.substr(9));
      }
      Cli::Parse(help, std::vector<std::string>(args.begin() + at + 1, args.end()));
    } catch (const Cli::HelpRequested&) {
      // As `vireonix help help` prints it: the tree's help of the sub-command.
      std::cout << CommandHelp("help");
      return 0;
    } catch (const UsageError& e) {
      std::cerr << "vireonix help: " << EscapedControls(e.what())
                << " (see vireonix help --help)\n";
      return 2;
    }
    return RunHelp(name, call);
  }
  try {
    std::vector<std::string> reversed(args.rbegin(), args.rend());
    app.parse(reversed);
  } catch (const CLI::CallForHelp&) {
    ran = who();
    std::cout << app.help();  // the chosen sub-command's, else the whole command's
    return 0;
  } catch (const CLI::ParseError& e) {
    std::cerr << who() << ": " << Cli::UsageMessage(e, app, args) << " (see " << who()
              << " --help)\n";
    return 2;
  } catch (const UsageError& e) {
    std::cerr << who() << ": " << EscapedControls(e.what()) << " (see " << who() << " --help)\n";
    return 2;
  }
  ran = who();
  if (call.run) return call.run();
  if (list) return ListModule(call.module);
  // Nothing asked for: what there is to ask.
  std::cout << app.help();
  return 0;
}

}  // namespace

int RunCommandLine(const std::vector<std::string>& args,
                   const std::filesystem::path& defaultModule) {
  std::streambuf* const previous = std::cout.rdbuf();
  std::string ran;
  // Everything the command allocates (the standard output's buffer, the command tree, the
  // parse) is inside this handler: memory refused anywhere ends the run with one line.
  try {
    ran = "vireonix";
    // Standard output through a buffer that keeps the reason of a failed write.
    DescriptorBuffer standardOutput(STDOUT_FILENO);
    std::cout.rdbuf(&standardOutput);
    // On a terminal each piece shows as it is written.
    if (::isatty(STDOUT_FILENO) != 0) std::cout.setf(std::ios::unitbuf);
    int code = 1;
    try {
      code = RunTree(args, defaultModule, ran);
    } catch (...) {
      std::cout.rdbuf(previous);
      throw;
    }
    code = CheckedStandardOutput(code, ran, standardOutput);
    std::cout.rdbuf(previous);
    return code;
  } catch (const std::bad_alloc&) {
    std::cout.rdbuf(previous);
    std::cerr << (ran.empty() ? "vireonix" : ran.c_str()) << ": out of memory\n";
  } catch (const std::exception& e) {
    std::cout.rdbuf(previous);
    std::cerr << (ran.empty() ? "vireonix" : ran.c_str()) << ": " << EscapedControls(e.what()) << "\n";
  }
  return 1;
}

// ---- help and commands ------------------------------------------------------------------------

void AddHelpCommand(CLI::App& parent, Invocation& call) {
  CLI::App* sub = parent.add_subcommand("help", kHelpSummary);
  auto name = std::make_shared<std::string>();
  DeclareHelp(*sub, *name, call);
  sub->callback([name, &call] { call.run = [name, &call] { return RunHelp(*name, call); }; });
}

void AddCommandsCommand(CLI::App& parent, Invocation& call) {
  CLI::App* sub = parent.add_subcommand(
      "commands",
      "List the module's macro commands: name, description and the call with its defaults");
  sub->footer(
      "Each call is one `vireonix run` takes in a document whose guided workflow is off (setting\n"
      "1.34 false, as `run --settings` brings it): with the workflow on (a new document's\n"
      "default), a call that applies a calibration (ApplyCardyxCuvetteCalibration,\n"
      "ApplyCardyxSalineCalibration) is refused until the calibration's earlier step is done.\n"
      "A command whose argument is a position in the list of parallel conductances\n"
      "(EditParallelConductanceInList, RemoveParallelConductanceFromList) is listed without a\n"
      "call: the list starts empty, and no position is taken until it holds an entry.\n\n" +
      std::string(kFooter));
  sub->callback([&call] { call.run = [&call] { return CommandsMain({}, call.module); }; });
}

namespace {

struct GiveUpOptions {
  std::filesystem::path journal;
};

void DeclareGiveUpOptions(CLI::App& app, GiveUpOptions& options) {
  Cli::AddPathOption(app, "JOURNAL", options.journal, "the name is empty",
                     "The journal (FOLDER/.vireonix-commit-PID) of a run that ended, in a folder of "
                     "its unfinished set, as a run refused for that set names it")
      ->required()
      ->type_name("FILE");
  app.footer(
      "A run killed while it put its files in place leaves a journal in each folder of its set;\n"
      "the next run into any of them finishes the set in every folder, and is refused while a\n"
      "folder of the set is not there. When that folder is gone for good (deleted, or another\n"
      "folder made at its path), give-up settles the folders of the set still there, each whole\n"
      "(the new files where every one was written, else the earlier ones), removes the set's\n"
      "temporaries there, and leaves the missing folder out. Each folder settled keeps the set's\n"
      "journal, marked with the way the set went: the folder left out, should it come back, is\n"
      "settled the same way by the next run into it, and then every journal goes. Giving up a\n"
      "journal so marked again changes nothing and says the set was given up already. A folder\n"
      "holding a journal of the set that is a copy of a folder of it (another folder than the\n"
      "set's, which a run refuses) is settled on its own: whole with the set's new files or its\n"
      "earlier ones, as its own files hold them, its journal and temporaries removed. A folder\n"
      "of the set that is there but cannot be written, or a temporary that is not the file the\n"
      "run wrote, fails it (exit 1), as it fails a run.");
}

// What giving up did, told before its journal goes.
void PrintGivenUp(const GivenUpSet& given) {
  // Folder names are printed as "Wrote" prints a path: control characters and the like escaped,
  // so that a name can not steer the terminal or hide a line break.
  const char* const files = given.forward ? "new" : "earlier";
  if (given.copy) {
    std::cout << "Settled " << EscapedControls(given.settled.front()) << " on its own (a copy of a folder of the "
              << "set) with the set's " << files << " files\n";
  } else {
    for (const std::string& folder : given.leftOut) std::cout << "Left out " << EscapedControls(folder) << "\n";
    for (const std::string& folder : given.unjournalled)
      std::cout << "Left as it is " << EscapedControls(folder)
                << " (no journal of the set there: settled before)\n";
    for (const std::string& folder : given.settled)
      std::cout << "Settled " << EscapedControls(folder) << " with the set's " << files << " files\n";
    // Given up again: nothing more is said settled than what was settled now.
    if (given.before)
      std::cout << "Already given up: " << EscapedControls(given.folder) << " was settled with the set's "
                << files << " files then"
                << (given.kept ? "; its journal stays, for the folder left out should it come back"
                               : "")
                << "\n";
  }
  std::cout.flush();
}

int RunGiveUp(GiveUpOptions& options, const std::filesystem::path&) {
  bool told = false;
  const GivenUpSet given = GiveUpSet(options.journal, [&told](const GivenUpSet& done) {
    if (done.leftOut.empty() && done.settled.empty() && done.unjournalled.empty()) return;
    PrintGivenUp(done);
    told = true;
  });
  if (!told)
    std::cout << "Nothing was left of the set of " << EscapedControls(options.journal.string())
              << "\n";
  return 0;
}

}  // namespace

void AddGiveUpCommand(CLI::App& parent, Invocation& call) {
  Cli::AddCommand<GiveUpOptions>(
      parent, call, "give-up",
      "Give up an earlier run's unfinished set whose folder is gone for good",
      &DeclareGiveUpOptions, &RunGiveUp);
}

}  // namespace Vireonix
