// kiv_message.h — message senders and message handlers.
//
// Messages carry the module's requests for actions: a menu command, a button or a view sends a
// message instead of calling the document, and the host's message hub delivers it to a tree of
// handlers, each of which tries its own event table before passing the message to its children.
// Every handler's sender targets the root of its tree (a root targets itself; setting a parent
// copies the parent's target), so a message sent from anywhere in a tree enters at the root.
// Everything here runs on the host's user-interface thread and takes no lock.
#pragma once
#include <vector>

#include "hostclient/kiv_interfaces.h"

// What a caller hands to a sender to build a host message: the message id (a run-time id or a host
// number), its flags and its payload bytes (not owned; valid for the call).
struct KivMessageRecord {
  DWORD id;
  DWORD flags;
  DWORD size;
  const BYTE* data;
};
template <class P>
KivMessageRecord MakeMessageRecord(DWORD id, DWORD flags, const P& payload) {
  return {id, flags, static_cast<DWORD>(sizeof(P)), reinterpret_cast<const BYTE*>(&payload)};
}

// Sends messages to one target handler through the host's hub. The target is held without a
// reference unless SetTarget was asked to hold it. A sender is enabled at construction.
class KivMessageSender {
 public:
  KivMessageSender() = default;
  virtual ~KivMessageSender();
  KivMessageSender(const KivMessageSender&) = delete;
  KivMessageSender& operator=(const KivMessageSender&) = delete;

  // Delivers `message` to `target` through the hub, with this sender recorded as the message's
  // sender for the duration. E_FAIL when disabled or without a hub; otherwise the hub's result
  // (S_OK taken, S_FALSE not taken).
  virtual HRESULT Send(IMessageHandler* target, IMessage* message);
  // Releases the held reference and clears the target.
  virtual void Reset();

  // Send, holding a reference to the message during the call.
  HRESULT SendMessageObject(IMessageHandler* target, IMessage* message);
  // Creates a host message from the record (flags OR extraFlags, target address 0) with the host
  // message service and sends it to this sender's target. E_FAIL without a message service.
  HRESULT SendNewMessage(const KivMessageRecord& record, DWORD extraFlags);
  // The same, with `attached` handed to the message.
  HRESULT SendWithObject(const KivMessageRecord& record, IUnknown* attached, DWORD extraFlags);

  // Releases the held reference, sets the target; `hold` keeps a reference to it.
  void SetTarget(IMessageHandler* target, bool hold);
  IMessageHandler* Target() const { return target_; }
  void SetEnabled(bool enabled) { enabled_ = enabled; }
  bool IsEnabled() const { return enabled_; }
  // The identity a message records as its sender.
  const void* SenderToken() const { return static_cast<const KivMessageSender*>(this); }

 private:
  IMessageHandler* target_ = nullptr;
  IUnknown* held_ = nullptr;
  bool enabled_ = true;
};

// The two message-handler interfaces with the plain face routed to the full one.
class UnimplementedIMessageHandler : public IMessageHandler, public ISimpleMessageHandler {
 public:
  LONG HandleSimpleMessage(IMessage* message) override { return HandleMessage(message); }

 protected:
  ~UnimplementedIMessageHandler() = default;
};

// A handler in a tree: children (one reference each, asked in the order they were added), a
// parent (no reference) and the sender part, which targets the handler itself at construction.
// IUnknown is supplied by the containing COM object.
class KivMessageHandler : public UnimplementedIMessageHandler, public KivMessageSender {
 public:
  KivMessageHandler();
  ~KivMessageHandler() override;

  // Asks each child in order; 1 at the first child that takes the message, else 0.
  LONG HandleMessage(IMessage* message) override;
  // Appends the child (one reference) and sets its parent to this handler; 0.
  HRESULT AddChild(IMessageHandler* child) override;
  // Null: S_FALSE. Otherwise clears the child's parent first, then removes it (releasing it): 0,
  // or E_FAIL when it is not a child.
  HRESULT RemoveChild(IMessageHandler* child) override;
  // Records the parent and targets the parent's target (held unless it is the parent itself);
  // without a parent targets this handler. 0.
  HRESULT SetParent(IMessageHandler* parent) override;
  // The sender's target with a reference (null when none); a null out pointer is ignored. 0.
  HRESULT GetTarget(IMessageHandler** target) override;
  // False only for a message with flag 0x8 that this handler's own sender sent.
  BOOL FilterMessage(IMessage* message) override;
  // Disconnects: leaves the parent, makes every child a root, releases the children and the
  // held target, clears the target.
  void Reset() override;

  IMessageHandler* Parent() const { return parent_; }
  size_t ChildCount() const { return children_.size(); }

 protected:
  LONG HandleByChildren(IMessage* message);

 private:
  void Disconnect();
  std::vector<IMessageHandler*> children_;
  IMessageHandler* parent_ = nullptr;
};
