// input_file.h — the vireonix command's reading of the files it is given (macros, workflow
// scripts, document files): whatever the path names (a regular file, a FIFO, a device), what is
// read is bounded before it is kept, and a text file stops at the first NUL byte.
#pragma once
#include <cstddef>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace Vireonix {

// The reason an input cannot be read, without the file's name (callers put it in their line):
// "is a directory", "cannot open (<system reason>)", "read error (<system reason>)", "it is
// larger than <limit text>", "line N holds a NUL byte: this is not a text file".
class InputFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// An open input: reads bytes as they come (a FIFO's writer may be slow), never past what asked.
class InputFile {
 public:
  explicit InputFile(const std::filesystem::path& path);  // throws InputFileError
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  // Appends up to `count` bytes to `out`, fewer only at the input's end; returns those appended.
  // Memory grows with the bytes that arrive, not with `count`.
  std::size_t Append(std::string& out, std::size_t count);
  // The size of a regular file, or -1 for a FIFO, a device or a socket.
  long long RegularSize() const { return regularSize_; }

 private:
  int fd_ = -1;
  long long regularSize_ = -1;
};

// The first bytes of an input, looked at without taking them: a regular file's are read; a
// pipe's (a FIFO, a shell's pipe named /dev/stdin) are copied out of it with tee(2) and stay in it
// for the reader that opens the path next, waiting for the writer until `count` bytes are there or
// it closes. A pipe is held open while this object lives, so that its writer never finds it without
// a reader. Anything else (a device, a socket, what cannot be opened) shows no bytes: its reader
// says what is wrong with it.
class InputHead {
 public:
  InputHead(const std::filesystem::path& path, std::size_t count);
  ~InputHead();
  InputHead(const InputHead&) = delete;
  InputHead& operator=(const InputHead&) = delete;
  const std::string& Bytes() const { return bytes_; }

 private:
  int held_ = -1;  // the pipe, open for reading
  std::string bytes_;
};

// The whole of a text input of at most `limit` bytes (`limitText` says it: "16 MiB"). Refused: a
// larger input (read no further than the limit), a NUL byte (read no further than the block that
// holds it). Throws InputFileError.
std::string ReadTextInput(const std::filesystem::path& path, std::size_t limit,
                          const char* limitText);

}  // namespace Vireonix
