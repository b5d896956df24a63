// recording_handler.h — a message handler that takes every message and keeps what it received:
// a stand-in target for tests of the host's message delivery and macro recording.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "foundation/unknown_imp.h"
#include "hostclient/kiv_interfaces.h"

namespace Kiv {

class RecordingMessageHandler final
    : public Qor::SimpleUnknownImp1<Qor::Face<IMessageHandler, IID_IMessageHandler>> {
 public:
  struct Received {
    DWORD id = 0;
    DWORD flags = 0;
    ULONGLONG target = 0;
    std::vector<BYTE> payload;
    // The text of the string a payload of data kind 7 carries at offset 4 (empty without one).
    std::u16string text;
  };
  // One reference for the caller. `onMessage`, when given, runs for each message after it is
  // recorded (a test's stand-in for what a document does on the message).
  static RecordingMessageHandler* Create(std::function<void(IMessage*)> onMessage = {});

  LONG HandleMessage(IMessage* message) override;
  HRESULT AddChild(IMessageHandler*) override { return E_NOTIMPL; }
  HRESULT RemoveChild(IMessageHandler*) override { return E_NOTIMPL; }
  HRESULT SetParent(IMessageHandler*) override { return E_NOTIMPL; }
  HRESULT GetTarget(IMessageHandler** target) override;
  BOOL FilterMessage(IMessage*) override { return FALSE; }

  const std::vector<Received>& Messages() const { return received_; }

 private:
  explicit RecordingMessageHandler(std::function<void(IMessage*)> onMessage)
      : onMessage_(std::move(onMessage)) {}
  std::function<void(IMessage*)> onMessage_;
  std::vector<Received> received_;
};

}  // namespace Kiv
