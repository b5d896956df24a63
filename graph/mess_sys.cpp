/*
 * Delivers each message by direct calls to a list of receivers, on the caller's thread. Adding,
 * removing, counting and sending take the same critical section, so a send holds off other threads
 * until its last receiver has returned. Serials, not pointers, tie the send's copied list to the
 * live one.
 */
#include "graph/mess_sys.h"

#include <algorithm>

namespace MessSys {
namespace {

// Holds a critical section for the life of a scope.
class Lock {
 public:
  explicit Lock(CRITICAL_SECTION* section) : section_(section) { EnterCriticalSection(section_); }
  ~Lock() { LeaveCriticalSection(section_); }
  Lock(const Lock&) = delete;
  Lock& operator=(const Lock&) = delete;

 private:
  CRITICAL_SECTION* section_;
};

}  // namespace

Message::~Message() = default;

MessageReceiver::~MessageReceiver() = default;

bool MessageReceiver::Receive(const Message&) { return false; }

MessageSender::MessageSender() { InitializeCriticalSection(&lock_); }

MessageSender::~MessageSender() { DeleteCriticalSection(&lock_); }

void MessageSender::AddReceiver(MessageReceiver* receiver) {
  if (receiver == nullptr) return;
  Lock lock(&lock_);
  receivers_.push_back(Registration{receiver, nextSerial_++});
}

void MessageSender::RemoveReceiver(MessageReceiver* receiver) {
  Lock lock(&lock_);
  const auto found =
      std::find_if(receivers_.begin(), receivers_.end(),
                   [receiver](const Registration& r) { return r.receiver == receiver; });
  if (found != receivers_.end()) receivers_.erase(found);
}

// Takes no lock itself: the caller must already hold it, as Send does.
bool MessageSender::IsRegistered(std::uint64_t serial) const {
  return std::any_of(receivers_.begin(), receivers_.end(),
                     [serial](const Registration& r) { return r.serial == serial; });
}

void MessageSender::Send(const Message& message) {
  Lock lock(&lock_);
  // A copy: receivers may add or remove registrations while the walk runs.
  const std::vector<Registration> snapshot = receivers_;
  for (const Registration& registration : snapshot) {
    // Looked up in the live list just before the call, because an earlier receiver may have
    // removed this one and destroyed it. One removed and added again has a new serial and waits
    // for the next message.
    if (!IsRegistered(registration.serial)) continue;
    registration.receiver->Receive(message);
  }
}

std::size_t MessageSender::ReceiverCount() const {
  Lock lock(&lock_);
  return receivers_.size();
}

}  // namespace MessSys
