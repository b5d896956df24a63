// macro_recording.h — the host recording a macro: while a MacroRecording lives, every command
// message the host delivers at nesting depth 0 (from a macro, a menu or a step page; not one a
// handler sends while it handles another) is described by its command's class object
// (IMsgIdMessageClassObject::DescribeMessageArgs) through the host's macro recorder, before the
// target handles it. Messages that belong to no registered command are not recorded.
#pragma once
#include <string>

#include "host/kiv_host.h"
#include "host/macro/macro_recorder.h"

namespace Kiv {

class MacroRecording {
 public:
  // Starts recording on `host` (one recording per host at a time).
  explicit MacroRecording(Host& host);
  // Stops recording.
  ~MacroRecording();
  MacroRecording(const MacroRecording&) = delete;
  MacroRecording& operator=(const MacroRecording&) = delete;

  // The statements written so far.
  const std::u16string& Text() const { return recorder_->Text(); }
  // The answer of the last description (S_OK before any).
  HRESULT LastResult() const { return lastResult_; }

 private:
  void Record(IMessage* message);
  Host& host_;
  MacroRecorder* recorder_;
  HRESULT lastResult_ = S_OK;
};

// The registered command whose message id is `id`, or null.
IMsgIdMessageClassObject* FindCommandById(const Host& host, DWORD id);
// The registered command whose name matches `name` without regard to case, or null.
IMsgIdMessageClassObject* FindCommandByName(const Host& host, std::u16string_view name);
// The name of a command ("" when it gives none).
std::u16string CommandName(IMsgIdMessageClassObject* command);

}  // namespace Kiv
