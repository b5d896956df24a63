// logging_recorder.h — a macro recorder for the command tests: the host's own recorder
// (host/macro/macro_recorder.h) behind a face that logs every call the command side makes, in
// order, with its texts, type codes and flags.
#pragma once
#include <string>
#include <vector>

#include "foundation/unknown_imp.h"
#include "host/macro/macro_recorder.h"

namespace command_test {

class LoggingRecorder final
    : public Qor::SimpleUnknownImp1<Qor::Face<IMacroRecorder, IID_IMacroRecorder>> {
 public:
  // One reference for the caller.
  static LoggingRecorder* Create();

  HRESULT Write(LPCWSTR text, DWORD flags) override;
  HRESULT CreateCallBuilder(DWORD reserved, IMacroCallBuilder** builder) override;
  HRESULT CreateArrayBuilder(DWORD reserved, IMacroArrayBuilder** builder) override;
  HRESULT CreateVariableBuilder(DWORD reserved, IMacroVariableBuilder** builder) override;
  HRESULT GetCallTarget(DWORD reserved, IQorString** target) override;

  // The calls, one entry each: "target", "call", "array", "variable", "begin(T, N)",
  // "add(name, value, code)", "statement", "set name(N)", "set value(V, code)", "element(E)",
  // "reference", "write(text, 0xFLAGS)" (texts in UTF-8).
  std::vector<std::string> log;
  // What the host's recorder wrote (UTF-8).
  std::string Text() const;
  // Builders the test made the recorder refuse (nothing made, this result).
  bool refuseBuilders = false;
  // Live builders (made and not yet released).
  int liveBuilders = 0;

 private:
  LoggingRecorder();
  ~LoggingRecorder() override;
  Kiv::MacroRecorder* inner_;
};

}  // namespace command_test
