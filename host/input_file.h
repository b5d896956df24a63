// input_file.h — the vireonix command's reading of the files it is given (recordings, macros,
// workflow scripts, document files): whatever the path names (a regular file, a FIFO, a device), what is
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

// An open input: the path is opened once, and everything the command takes from it (a look at
// its first bytes, then its reading) comes through that one descriptor. A FIFO or a pipe is thus
// never opened twice: a second open would wait for a writer that has already gone. Reads bytes as
// they come (a FIFO's writer may be slow), never past what asked.
class InputFile {
 public:
  explicit InputFile(const std::filesystem::path& path);  // throws InputFileError
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  // The first `count` bytes (fewer only at the input's end), read and kept for the reading that
  // follows: Append and Read give them again first. Before any reading (after it: what is kept).
  const std::string& Head(std::size_t count);
  // Appends up to `count` bytes to `out`, fewer only at the input's end; returns those appended.
  // Memory grows with the bytes that arrive, not with `count`.
  std::size_t Append(std::string& out, std::size_t count);
  // Reads up to `count` bytes into `to` as read(2) does (retried after signals): the number read,
  // 0 at the end, -1 with errno set on an error.
  long long Read(char* to, std::size_t count);
  // The size of a regular file, or -1 for a FIFO, a device or a socket.
  long long RegularSize() const { return regularSize_; }
  int Descriptor() const { return fd_; }

 private:
  int fd_ = -1;
  long long regularSize_ = -1;
  std::string head_;      // bytes read ahead by Head, given again first
  std::size_t given_ = 0;  // of head_, given already
  bool reading_ = false;
};

// The whole of a text input of at most `limit` bytes (`limitText` says it: "16 MiB"). Refused: a
// larger input (read no further than the limit), a NUL byte (read no further than the block that
// holds it). Throws InputFileError.
std::string ReadTextInput(const std::filesystem::path& path, std::size_t limit,
                          const char* limitText);
std::string ReadTextInput(InputFile& in, std::size_t limit, const char* limitText);

}  // namespace Vireonix
