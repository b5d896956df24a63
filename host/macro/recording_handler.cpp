/*
 * Copies the id, flags, target and payload of each non-null message into a list, then hands the
 * message itself to an optional callback.
 */
#include "host/macro/recording_handler.h"

#include <cstring>

#include "foundation/qor_string.h"

namespace Kiv {

RecordingMessageHandler* RecordingMessageHandler::Create(std::function<void(IMessage*)> onMessage) {
  auto* handler = new RecordingMessageHandler(std::move(onMessage));
  handler->AddRef();
  return handler;
}

LONG RecordingMessageHandler::HandleMessage(IMessage* message) {
  if (message == nullptr) return 0;
  Received r;
  message->GetId(&r.id);
  message->GetFlags(&r.flags);
  message->GetTarget(&r.target);
  const BYTE* data = nullptr;
  DWORD size = 0;
  if (SUCCEEDED(message->GetData(&data, &size)) && data != nullptr) {
    r.payload.assign(data, data + size);
    std::int32_t kind = 0;
    // The payload must hold a 4-byte kind and a pointer; memcpy is used because offset 4 may not
    // be aligned for a pointer.
    if (size >= 4 + sizeof(IQorString*)) {
      std::memcpy(&kind, data, 4);
      IQorString* text = nullptr;
      std::memcpy(&text, data + 4, sizeof text);
      if (kind == 7 && text != nullptr && text->GetText() != nullptr)
        r.text.assign(text->GetText(), static_cast<size_t>(text->Length()));
    }
  }
  // Stored before the callback runs, so the callback finds the message already in the list.
  received_.push_back(std::move(r));
  if (onMessage_) onMessage_(message);
  return 1;
}

HRESULT RecordingMessageHandler::GetTarget(IMessageHandler** target) {
  if (target == nullptr) return E_POINTER;
  *target = this;
  AddRef();
  return S_OK;
}

}  // namespace Kiv
