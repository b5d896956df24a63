/*
 * Turns delivered command messages into recorded statements: an observer set on the host hands
 * each message to Record, which finds the registered command with the same message id and has it
 * describe the message to the recorder. The observer holds a raw pointer to the MacroRecording, so
 * it must be cleared before the object goes.
 */
#include "host/macro/macro_recording.h"

#include "platform/com/bstr.h"

namespace Kiv {
namespace {

// Folds ASCII letters only, so 'É' and 'é' stay different.
char16_t Folded(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; }

bool SameIgnoringCase(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Folded(a[i]) != Folded(b[i])) return false;
  return true;
}

}  // namespace

std::u16string CommandName(IMsgIdMessageClassObject* command) {
  BSTR name = nullptr;
  command->GetName(0, &name);
  // The length comes from the BSTR itself, so embedded nulls survive.
  std::u16string text = name != nullptr ? std::u16string(name, SysStringLen(name)) : u"";
  SysFreeString(name);
  return text;
}

IMsgIdMessageClassObject* FindCommandById(const Host& host, DWORD id) {
  for (IMsgIdMessageClassObject* command : host.RegisteredCommands()) {
    LONG commandId = 0;
    if (SUCCEEDED(command->GetMsgId(0, &commandId)) && static_cast<DWORD>(commandId) == id)
      return command;
  }
  return nullptr;
}

IMsgIdMessageClassObject* FindCommandByName(const Host& host, std::u16string_view name) {
  for (IMsgIdMessageClassObject* command : host.RegisteredCommands())
    if (SameIgnoringCase(CommandName(command), name)) return command;
  return nullptr;
}

MacroRecording::MacroRecording(Host& host) : host_(host), recorder_(MacroRecorder::Create()) {
  host_.SetTopLevelDeliveryObserver([this](IMessage* message) { Record(message); });
}

MacroRecording::~MacroRecording() {
  // Cleared first, so that no delivery reaches the recorder once it is released.
  host_.SetTopLevelDeliveryObserver(nullptr);
  recorder_->Release();
}

void MacroRecording::Record(IMessage* message) {
  DWORD id = 0;
  if (message == nullptr || FAILED(message->GetId(&id))) return;
  if (IMsgIdMessageClassObject* command = FindCommandById(host_, id))
    lastResult_ = command->DescribeMessageArgs(0, message, recorder_, 0);
}

}  // namespace Kiv
