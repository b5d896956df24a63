// cli_options.cpp — the options every `vireonix` sub-command shares, on CLI11.
#include "host/cli/cli_options.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <ostream>
#include <sstream>
#include <system_error>

#include "host/cli/analyze_command.h"
#include "host/cli/picture_job.h"
#include "host/message_text.h"
#include "host/number_words.h"

namespace Vireonix::Cli {

namespace {

std::string JoinValues(const std::vector<Choice>& choices, const char* separator) {
  std::string text;
  for (std::size_t i = 0; i < choices.size(); ++i) {
    if (i > 0) text += separator;
    text += choices[i].value;
  }
  return text;
}

}  // namespace

CLI::Validator OneOf(const std::vector<Choice>& choices) {
  return CLI::Validator(
      [choices](std::string& input) -> std::string {
        for (const Choice& c : choices)
          if (c.value == input) return std::string();
        return QuotedText(input) + " is not one of " + JoinValues(choices, ", ");
      },
      "");
}

CLI::Option* AddChoice(CLI::App& app, const std::string& name, const std::string& what,
                       const std::vector<Choice>& choices, std::function<void(int)> set,
                       int defaultIndex) {
  std::string help = what + ":";
  for (std::size_t i = 0; i < choices.size(); ++i) {
    help += "\n  " + choices[i].value + "  " + choices[i].meaning;
    if (static_cast<int>(i) == defaultIndex) help += " (default)";
  }
  auto* option = app.add_option_function<std::string>(
      name,
      [choices, set](const std::string& value) {
        for (std::size_t i = 0; i < choices.size(); ++i)
          if (choices[i].value == value) set(static_cast<int>(i));
      },
      help);
  option->type_name(JoinValues(choices, "|"))->check(OneOf(choices));
  return option;
}

CLI::Option* AddNumberedChoice(CLI::App& app, const std::string& name, const std::string& what,
                               const std::vector<std::string>& meanings, int& target) {
  std::vector<Choice> choices;
  for (std::size_t i = 0; i < meanings.size(); ++i)
    choices.push_back({std::to_string(i), meanings[i]});
  return AddChoice(
      app, name, what, choices, [&target](int i) { target = i; }, target);
}

CLI::Option* AddChannel(CLI::App& app, const std::string& name, int& target,
                        const std::string& what) {
  return app
      .add_option_function<std::string>(
          name,
          [&target, name](const std::string& value) {
            const std::optional<int> n = ReadChannelNumber(value);
            if (!n) throw CLI::ValidationError(name, ChannelNumberRefusal(value));
            target = *n;
          },
          what)
      ->type_name("N");
}

void AddRecordingOption(CLI::App& app, AnalyzeOptions& options) {
  AddPathOption(app, "RECORDING", options.recording, "the name is empty",
                "The text recording to analyse: a header line \"Time [s]\" then \"Title [unit]\" "
                "per channel, one tab-separated sample per line, \"#record\" starting a new record")
      ->required()
      ->type_name("FILE");
}

void AddOutOption(CLI::App& app, AnalyzeOptions& options, const std::string& what) {
  AddPathOption(app, "--out", options.outDir, "needs a folder", what)->type_name("DIR");
}

void AddChannelOptions(CLI::App& app, AnalyzeOptions& options) {
  AddChannel(app, "--pressure", options.pressureChannel,
             "Pressure channel (from 1); default: the channel titled \"Pressure\", else 1");
  AddChannel(app, "--volume", options.volumeChannel,
             "Volume channel (from 1); default: the channel titled \"Volume\", else 2; it must "
             "differ from the pressure channel");
  AddChannel(app, "--ecg", options.ecgChannel,
             "ECG channel (from 1) for --edp ecg; default: the channel titled \"ECG\", else 3");
  AddChoice(
      app, "--edp", "How loops are found (each loop starts at its end-diastolic point)",
      {{"pressure",
        "from the pressure channel's peaks of at least 20 pressure units (the analysis "
        "settings' minimum peak height, in the pressure channel's own unit)"},
       {"ecg", "from the R peaks of the ECG channel (half its range as the detector's threshold)"}},
      [&options](int i) { options.edpFromEcg = i == 1; });
}

void AddTimingsOption(CLI::App& app, bool& timings, const std::string& stages) {
  app.add_flag("--timings", timings,
               "After the summary, print one line \"Stages: " + stages +
                   "\" with the wall-clock seconds of each stage");
}

void AddAnalysisOptions(CLI::App& app, AnalyzeOptions& options, const std::string& outWhat) {
  AddRecordingOption(app, options);
  AddOutOption(app, options, outWhat);
  AddChannelOptions(app, options);
  AddNumberedChoice(app, "--tau",
                    "Tau model, the time constant of isovolumic relaxation (column Tau, in ms)",
                    {"exponential decay to zero (Weiss): P = A*exp(-t/Tau)",
                     "exponential decay to an asymptote (Glantz): P = A*exp(-t/Tau) + B",
                     "logistic decay: P = A/(1 + exp(t/Tau)) + B",
                     "none: Tau is not computed and its column stays empty"},
                    options.tauType);
  AddNumberedChoice(app, "--es-mode", "End-systole detection (columns Pes, Ves)",
                    {"the sample of largest P/V within the loop",
                     "a sinusoidal fit of the isovolumic pressure (also gives Piso)"},
                    options.endSystolicMode);
  AddNumberedChoice(app, "--sv-mode", "Stroke-volume method (column SV)",
                    {"stable volumes: the mean volume around dP/dt max (where dP/dt is above half "
                     "its maximum) minus the mean volume over the late-ejection third of the "
                     "pressure fall",
                     "Vmax - Vmin: the loop's largest minus its smallest volume"},
                    options.strokeVolumeMode);
  AddNumberedChoice(
      app, "--ef-method", "Ejection-fraction method (column EF, in %)",
      {"SV / V@dP/dt max * 100 (the volume at the steepest pressure rise)", "SV / EDV * 100"},
      options.ejectionFractionMethod);
}

void AddSizeOption(CLI::App& app, int& width, int& height, const std::string& defaultSize) {
  app.add_option_function<std::string>(
         "--size",
         [&width, &height](const std::string& value) { ParsePictureSize(value, width, height); },
         "The picture's size in pixels, each side from 100 to 4096 (default " + defaultSize + ")")
      ->type_name("WxH");
}

void AddDpiOption(CLI::App& app, unsigned& dpi) {
  AddChoice(app, "--dpi", "The screen's resolution the windows are drawn at",
            {{"96", "100 %, the usual screen"}, {"144", "150 %, a high-resolution screen"}},
            [&dpi](int i) { dpi = i == 0 ? 96u : 144u; });
}

std::string WrapText(const std::string& text, std::size_t width) {
  std::string wrapped;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    // A line's continuation is indented past its own indentation and, for a value's line
    // ("  0  meaning"), past the value.
    std::size_t indent = line.find_first_not_of(' ');
    if (indent == std::string::npos) indent = 0;
    if (indent > 0) {
      const std::size_t gap = line.find("  ", indent);
      if (gap != std::string::npos && gap < indent + 16) indent = gap + 2;
    }
    while (line.size() > width) {
      std::size_t cut = line.rfind(' ', width);
      if (cut == std::string::npos || cut <= indent) cut = line.find(' ', width);
      if (cut == std::string::npos) break;
      wrapped += line.substr(0, cut) + "\n";
      line = std::string(indent, ' ') + line.substr(cut + 1);
    }
    wrapped += line;
    if (end == text.size()) break;
    wrapped += '\n';
    start = end + 1;
  }
  return wrapped;
}

void WrapHelp(CLI::App& app, std::size_t width) {
  for (CLI::Option* option : app.get_options())
    option->description(WrapText(option->get_description(), width));
  for (CLI::App* sub : app.get_subcommands({})) {
    sub->description(WrapText(sub->get_description(), width));
    WrapHelp(*sub, width);
  }
}

std::string UsageMessage(const std::exception& e) {
  // Whole: a value with a line break in it is escaped below, not cut off at the break.
  const std::string message = e.what();
  // CLI11 lists the arguments it did not expect last first: name the first option among them,
  // else the first argument.
  const std::size_t colon = message.find(" not expected: ");
  if (dynamic_cast<const CLI::ExtrasError*>(&e) != nullptr && colon != std::string::npos) {
    std::vector<std::string> extras;
    std::istringstream words(message.substr(colon + 15));
    for (std::string word; words >> word;) extras.insert(extras.begin(), word);
    for (const std::string& word : extras)
      if (word.size() > 1 && word[0] == '-') return "unknown option " + EscapedOption(word);
    if (!extras.empty()) return "unexpected argument " + EscapedText(extras.front());
  }
  // The library's own messages may quote an argument: its control characters are escaped.
  return EscapedControls(message);
}

namespace {

// The arguments a parse left over, in the order given: the tree's own and its chosen
// sub-commands'.
void Leftovers(const CLI::App& app, std::vector<std::string>& out) {
  for (const std::string& arg : app.remaining()) out.push_back(arg);
  for (const CLI::App* sub : app.get_subcommands()) Leftovers(*sub, out);
}

}  // namespace

std::string UsageMessage(const std::exception& e, const CLI::App& app,
                         const std::vector<std::string>& args) {
  if (dynamic_cast<const CLI::ExtrasError*>(&e) != nullptr) {
    std::vector<std::string> extras;
    Leftovers(app, extras);
    // The "--" that ends the options is no argument of its own.
    if (const auto dashes = std::find(extras.begin(), extras.end(), "--"); dashes != extras.end())
      extras.erase(dashes);
    // Options are only the arguments before a "--" that start with a dash.
    const auto end = std::find(args.begin(), args.end(), "--");
    const auto isOption = [&](const std::string& arg) {
      return arg.size() > 1 && arg[0] == '-' && std::find(args.begin(), end, arg) != end;
    };
    for (const std::string& arg : extras)
      if (isOption(arg)) return "unknown option " + EscapedOption(arg);
    if (!extras.empty()) return "unexpected argument " + EscapedText(extras.front());
  }
  const std::string message = e.what();
  // An option given more than once: "--tau: At Most 1 required but received 2".
  if (dynamic_cast<const CLI::ArgumentMismatch*>(&e) != nullptr) {
    const std::size_t colon = message.find(": At Most 1 required but received ");
    if (colon != std::string::npos)
      return EscapedControls(message.substr(0, colon)) +
             ": given more than once (it takes one value)";
  }
  return UsageMessage(e);
}

void Parse(CLI::App& app, const std::vector<std::string>& args) {
  // CLI11 takes the arguments last first.
  std::vector<std::string> reversed(args.rbegin(), args.rend());
  try {
    app.parse(reversed);
  } catch (const CLI::CallForHelp&) {
    throw HelpRequested{};
  } catch (const CLI::ParseError& e) {
    throw UsageError(UsageMessage(e, app, args));
  }
}

std::optional<int> ParseOrExit(CLI::App& app, const std::string& command,
                               const std::vector<std::string>& args, std::ostream& out,
                               std::ostream& err, const std::function<void()>& finish) {
  const std::string see = " (see vireonix " + command + " --help)\n";
  try {
    Parse(app, args);
    if (finish) finish();
  } catch (const HelpRequested&) {
    out << CommandHelp(command);
    return 0;
  } catch (const UsageError& e) {
    err << "vireonix " << command << ": " << EscapedControls(e.what()) << see;
    return 2;
  } catch (const CLI::ParseError& e) {
    err << "vireonix " << command << ": " << UsageMessage(e, app, args) << see;
    return 2;
  }
  return std::nullopt;
}

std::filesystem::path ModuleFile(const std::string& value) {
  // An empty name is no file, as for every other option that names one (not the current folder).
  if (value.empty()) throw UsageError("--module: needs a file name");
  if (value.find('/') != std::string::npos) return value;
  return std::filesystem::path(".") / value;
}

std::string ModuleLoadFailure(const std::filesystem::path& path, HRESULT hr) {
  std::string reason;
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) {
    reason = "no such file";
  } else if (std::filesystem::is_directory(path, ec)) {
    reason = "it is a folder";
  } else if (const char* loader = dlerror(); loader != nullptr) {
    reason = loader;
    // The loader repeats the path first.
    const std::string prefix = path.string() + ": ";
    if (reason.rfind(prefix, 0) == 0) reason.erase(0, prefix.size());
  } else {
    char code[16];
    std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(hr));
    reason = std::string("it registers no classes (") + code + ")";
  }
  // The path and the loader's words are outside text: escaped here, whichever stream says them.
  return "cannot load the module " + EscapedControls(path.string()) + ": " + EscapedControls(reason);
}

}  // namespace Vireonix::Cli
