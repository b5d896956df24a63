// vireonix_main.cpp — the stand-in host's command: loads the module and reports what it
// registered, or runs a job with it.
//
//   vireonix [--module PATH] [--list]
// PATH defaults to libcardyx.so beside the executable. --list prints every registered class
// (type id and name), command and test. Exit code 0 on success, 1 when the module cannot be loaded
// or its registration fails.
//
//   vireonix analyze RECORDING [options]
// the pressure–volume loop analysis of a recording with the module beside the executable
// (analyze_command.h).
//
//   vireonix plot RECORDING [--size WxH] [options]
// the analysed loops drawn by the module's document into a PNG (plot_command.h).
//   vireonix render RECORDING [--what NAMES] [--format png|svg] [--size WxH] [--dpi 96|144]
// the module's windows over the recording drawn into PNG or SVG files (render_command.h).
//   vireonix document RECORDING [--list-menu] [--set M.S=V]... [--menu PATH]... [--print-settings]
//                     [--trace-messages]
// the recording opened with the module's document: its menu, settings and messages
// (document_command.h).
//
//   vireonix workflow RECORDING [--script FILE] [--out DIR] [--dpi 96|144]
// the module's workflow pane driven from a script, with pictures (workflow_command.h).
//
//   vireonix selftest [--list] [--filter TEXT] [--seed N]
// the module's built-in self-tests (selftest_command.h).
//
//   vireonix run MACRO RECORDING [options] | help [COMMAND] | commands
// the module's scriptable commands driven from a macro, and their help (macro/run_command.h).
//
// Every sub-command is one entry of kSubCommands: its name, its usage text and its entry point.
// `vireonix <sub-command> --help` (or -h anywhere among its arguments) prints the usage on stdout
// and exits 0 without running it; `vireonix --help` prints every usage.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "host/analyze_command.h"
#include "host/document_command.h"
#include "host/kiv_host.h"
#include "host/macro/run_command.h"
#include "host/plot_command.h"
#include "host/render_command.h"
#include "host/selftest_command.h"
#include "host/workflow_command.h"
#include "platform/base/utf.h"
#include "platform/com/bstr.h"
#include "platform/win/kernel/code_pages.h"

namespace {

struct SubCommand {
  const char* name;
  const char* (*usage)();
  int (*run)(const std::vector<std::string>& args, const std::filesystem::path& module);
};

constexpr SubCommand kSubCommands[] = {
    {"analyze", Vireonix::AnalyzeUsage, Vireonix::AnalyzeMain},
    {"plot", Vireonix::PlotUsage, Vireonix::PlotMain},
    {"render", Vireonix::RenderUsage, Vireonix::RenderMain},
    {"document", Vireonix::DocumentUsage, Vireonix::DocumentMain},
    {"workflow", Vireonix::WorkflowUsage, Vireonix::WorkflowMain},
    {"selftest", Vireonix::SelftestUsage, Vireonix::SelftestMain},
    {"run", Vireonix::RunUsage, Vireonix::RunMain},
    {"help", Vireonix::HelpUsage, Vireonix::HelpMain},
    {"commands", Vireonix::CommandsUsage, Vireonix::CommandsMain},
};

constexpr const char* kUsage = "usage: vireonix [--module PATH] [--list]\n";

void PrintUsage(std::FILE* to) {
  std::fputs(kUsage, to);
  for (const SubCommand& c : kSubCommands) std::fputs(c.usage(), to);
}

bool AsksForHelp(const std::vector<std::string>& args) {
  for (const std::string& a : args)
    if (a == "--help" || a == "-h") return true;
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  std::filesystem::path exe = std::filesystem::canonical("/proc/self/exe");
  std::string module = (exe.parent_path() / "libcardyx.so").string();
  if (argc >= 2) {
    for (const SubCommand& c : kSubCommands) {
      if (std::string(argv[1]) != c.name) continue;
      const std::vector<std::string> args(argv + 2, argv + argc);
      if (AsksForHelp(args)) {
        std::fputs(c.usage(), stdout);
        return 0;
      }
      return c.run(args, module);
    }
  }
  if (AsksForHelp(std::vector<std::string>(argv + 1, argv + argc))) {
    PrintUsage(stdout);
    return 0;
  }
  bool list = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--module" && i + 1 < argc) {
      module = argv[++i];
    } else if (arg == "--list") {
      list = true;
    } else {
      // One line, as every other error: the usage is `vireonix --help`'s.
      std::fprintf(stderr, "vireonix: unknown argument '%s' (see vireonix --help)\n", arg.c_str());
      return 1;
    }
  }
  Kiv::Host& host = Kiv::Host::Instance();
  HRESULT hr = host.LoadAndRegisterModule(Utf8ToUtf16(module));
  if (FAILED(hr)) {
    std::fprintf(stderr, "vireonix: cannot load %s (0x%08X)\n", module.c_str(),
                 static_cast<unsigned>(hr));
    return 1;
  }
  if (list) {
    for (const auto& c : host.RegisteredClasses())
      std::printf("class\t0x%08X\t%s\n", static_cast<unsigned>(c.typeId),
                  Utf16ToUtf8(c.name).c_str());
    for (IMsgIdMessageClassObject* command : host.RegisteredCommands()) {
      LONG id = 0;
      BSTR name = nullptr;
      command->GetMsgId(0, &id);
      command->GetName(0, &name);
      std::printf("command\t0x%08X\t%s\n", static_cast<unsigned>(id),
                  Utf16ToUtf8(name != nullptr ? std::u16string(name) : u"").c_str());
      SysFreeString(name);
    }
    std::printf("tests\t%zu\n", host.RegisteredTests().size());
  }
  return 0;
}
