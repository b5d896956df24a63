// mess_sys.h — the graph library's own synchronous messages: a sender calls each of its receivers
// in turn, on the sender's thread, before Send returns. Independent of the host's message hub.
//
// Messages are built on the sender's stack and live for one send only: a receiver must not keep a
// pointer into one. A receiver tells the kind of a message by its dynamic type (dynamic_cast),
// never by a code.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/win/kernel/sync.h"

namespace MessSys {

class Message {
 public:
  virtual ~Message();
};

class MessageReceiver {
 public:
  virtual ~MessageReceiver();
  // Called by a sender for every message it sends; true when handled. The result does not stop
  // the sender from calling its other receivers. The base handles nothing.
  virtual bool Receive(const Message& message);
};

// A list of receivers that it neither owns nor tells when it is destroyed: a receiver removes
// itself from every sender before it is destroyed. Adding, removing and sending lock the sender's
// critical section, which is re-entrant, so a receiver may send through the same sender from
// inside Receive.
class MessageSender {
 public:
  MessageSender();
  virtual ~MessageSender();
  MessageSender(const MessageSender&) = delete;
  MessageSender& operator=(const MessageSender&) = delete;

  // Appends the receiver (null is ignored). A receiver added twice is called twice per message.
  void AddReceiver(MessageReceiver* receiver);
  // Removes the first registration of the receiver; later duplicates stay; unknown ones are
  // ignored.
  void RemoveReceiver(MessageReceiver* receiver);
  // Calls Receive on every receiver in order of addition. The walk runs over the registrations
  // present when the send began: one removed during the send is skipped if it has not been called
  // yet, one added during the send first hears the next message.
  void Send(const Message& message);
  // Registrations at this moment (duplicates counted).
  std::size_t ReceiverCount() const;

 private:
  struct Registration {
    MessageReceiver* receiver;
    std::uint64_t serial;  // unique per addition, so duplicates are told apart
  };
  bool IsRegistered(std::uint64_t serial) const;

  std::vector<Registration> receivers_;
  std::uint64_t nextSerial_ = 0;
  mutable CRITICAL_SECTION lock_;
};

}  // namespace MessSys
