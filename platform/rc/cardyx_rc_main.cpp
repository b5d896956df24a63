// cardyx_rc_main.cpp — the resource compiler's command line:
//   cardyx_rc [-I dir]... [--anchor NAME] [--executable-strings FIRST-LAST] -o out.cpp script.rc
// Writes the C++ source (rc_emit.h); on an error prints "file:line: error: text" and exits 1
// without writing the output.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "platform/rc/rc_compiler.h"
#include "platform/rc/rc_emit.h"

// Reads the options and the last script path given, compiles that script to resources and writes
// them as one C++ source text. Bad usage that the option loop or the checks after it detect ends
// with exit code 2 before anything is compiled; a failed compile or write ends with 1. The
// compiler, the emitter and the output file are used in that order, so the full text exists before
// the output is opened.
int main(int argc, char** argv) {
  std::vector<std::string> includes;
  std::string output, input;
  rc::EmitOptions options;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // Takes the option's argument and moves i past it, so the loop does not read the value again
    // as an option or as the script.
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) {
        std::cerr << "cardyx_rc: " << a << " needs a value\n";
        std::exit(2);
      }
      return argv[++i];
    };
    if (a == "-I")
      includes.push_back(value());
    else if (a.rfind("-I", 0) == 0)
      includes.push_back(a.substr(2));
    else if (a == "-o")
      output = value();
    else if (a == "--anchor")
      options.anchor = value();
    else if (a == "--executable-strings") {
      std::string range = value();
      std::size_t dash = range.find('-');
      if (dash == std::string::npos) {
        std::cerr << "cardyx_rc: --executable-strings needs FIRST-LAST\n";
        return 2;
      }
      options.executableStrings = true;
      options.executableStringsFirst =
          static_cast<std::uint32_t>(std::stoul(range.substr(0, dash)));
      options.executableStringsLast =
          static_cast<std::uint32_t>(std::stoul(range.substr(dash + 1)));
    } else if (!a.empty() && a[0] == '-') {
      std::cerr << "cardyx_rc: unknown option " << a << "\n";
      return 2;
    } else {
      input = a;
    }
  }
  if (input.empty() || output.empty()) {
    std::cerr << "usage: cardyx_rc [-I dir]... [--anchor NAME] [--executable-strings FIRST-LAST]"
                 " -o out.cpp script.rc\n";
    return 2;
  }
  options.source = input;
  try {
    rc::Compiler compiler(includes);
    compiler.CompileFile(input);
    std::string text = rc::EmitCpp(compiler.Resources(), options);
    std::ofstream out(output, std::ios::binary | std::ios::trunc);
    out << text;
    // A file that could not be opened also lands here, since the stream is then already in a
    // failed state.
    if (!out) {
      std::cerr << output << ": error: cannot write the output\n";
      return 1;
    }
  } catch (const rc::Error& e) {
    std::cerr << e.what() << "\n";
    // Removes output left by an earlier run, so a failed compile does not leave a stale source
    // behind.
    std::remove(output.c_str());
    return 1;
  } catch (const std::exception& e) {
    std::cerr << input << ": error: " << e.what() << "\n";
    std::remove(output.c_str());
    return 1;
  }
  return 0;
}
