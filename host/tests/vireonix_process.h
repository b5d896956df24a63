#pragma once
// Runs the built vireonix executable as a child process for the end-to-end tests: its standard
// output, its standard error (through a file in `folder`) and its exit code.
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace HostTests {

struct VireonixResult {
  std::string out, err;
  int code = -1;
};

inline VireonixResult RunVireonix(const std::string& arguments,
                                  const std::filesystem::path& folder) {
  const std::filesystem::path errFile = folder / "stderr.txt";
  FILE* pipe =
      popen(("'" VIREONIX_PATH "' " + arguments + " 2>'" + errFile.string() + "'").c_str(), "r");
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

}  // namespace HostTests
