#pragma once
// Runs the built vireonix executable as a child process for the end-to-end tests: its standard
// output, its standard error (through a file in `folder`) and its exit code; metered, also the work
// it did (its peak resident size and the bytes it read).
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace HostTests {

// The whole content of the file at `path` (empty when it cannot be read).
inline std::string Read(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// `text` quoted for the shell: in single quotes, each single quote of it written as '\''.
inline std::string Quoted(const std::string& text) {
  std::string quoted = "'";
  for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

struct VireonixResult {
  std::string out, err;
  int code = -1;
  // Metered runs only: the process's peak resident size and the bytes its read calls returned.
  long long peakBytes = -1, readBytes = -1;
};

inline VireonixResult RunCommand(const std::string& command, const std::filesystem::path& folder) {
  const std::filesystem::path errFile = folder / "stderr.txt";
  FILE* pipe = popen((command + " 2>'" + errFile.string() + "'").c_str(), "r");
  VireonixResult r;
  if (pipe == nullptr) return r;
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) r.out.append(buffer, n);
  const int status = pclose(pipe);
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::ifstream in(errFile, std::ios::binary);
  r.err.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return r;
}

inline VireonixResult RunVireonix(const std::string& arguments,
                                  const std::filesystem::path& folder) {
  return RunCommand("'" VIREONIX_PATH "' " + arguments, folder);
}

#ifdef PROCESS_METER_PATH
// RunVireonix with the process metered by process_meter, whose own small process starts it: a
// process this test program started would report this program's peak as its own.
inline VireonixResult RunVireonixMetered(const std::string& arguments,
                                         const std::filesystem::path& folder) {
  const std::filesystem::path report = folder / "meter.txt";
  std::filesystem::remove(report);
  VireonixResult r = RunCommand(
      "'" PROCESS_METER_PATH "' '" + report.string() + "' '" VIREONIX_PATH "' " + arguments, folder);
  std::ifstream(report) >> r.peakBytes >> r.readBytes;
  return r;
}
#endif

}  // namespace HostTests
