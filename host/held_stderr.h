// held_stderr.h — what the module writes to standard error while a call of it runs, held back.
//
// The module traces an exception it turns into a result ("QORBOOTLOG: XQor: …") on standard
// error. Where the host reports that result in its own line (a refused argument, a settings
// stream that does not load), the trace would be a second line for one failure: the caller holds
// it back for the call.
#pragma once
#include <iostream>
#include <sstream>
#include <string>

namespace Kiv {

class HeldStandardError {
 public:
  HeldStandardError() : saved_(std::cerr.rdbuf(held_.rdbuf())) {}
  ~HeldStandardError() { std::cerr.rdbuf(saved_); }
  HeldStandardError(const HeldStandardError&) = delete;
  HeldStandardError& operator=(const HeldStandardError&) = delete;

  std::string Text() const { return held_.str(); }

 private:
  std::ostringstream held_;
  std::streambuf* saved_;
};

}  // namespace Kiv
