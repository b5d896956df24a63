/*
 * Takes a message from a sender through the host's hub to a target handler, and from a handler
 * down to its children. SendNewMessage and SendWithObject build the message, SendMessageObject
 * keeps it alive and the virtual Send makes the hub call. A handler copies its parent's target
 * once, when its parent is set, and does not pass it on to its own children, so a tree is
 * connected from the root downwards. Disconnect undoes the links on both sides.
 */
#include "hostclient/kiv_message.h"

#include <algorithm>

#include "hostclient/host_services.h"
#include "platform/com/com_object.h"

namespace {

// The message's sender for the duration of a delivery, cleared again however the delivery ends
// (a handler's exception included: a modal loop's driver can unwind through the hub).
class SenderScope {
 public:
  SenderScope(IMessage* message, const void* sender) : message_(message) {
    message_->SetSender(sender);
  }
  ~SenderScope() { message_->SetSender(nullptr); }
  SenderScope(const SenderScope&) = delete;
  SenderScope& operator=(const SenderScope&) = delete;

 private:
  IMessage* message_;
};

}  // namespace

KivMessageSender::~KivMessageSender() {
  if (held_ != nullptr) held_->Release();
}

HRESULT KivMessageSender::Send(IMessageHandler* target, IMessage* message) {
  if (!enabled_ || message == nullptr) return E_FAIL;
  const ComPtr<IMessage> held(message);
  IMessageHub* hub = GetHubClassObject();
  if (hub == nullptr) return E_FAIL;
  // Declared after held, so it is destroyed first and clears the sender while the message is still
  // referenced.
  const SenderScope sender(message, SenderToken());
  return hub->DeliverMessage(message, target);
}

void KivMessageSender::Reset() {
  if (held_ != nullptr) held_->Release();
  held_ = nullptr;
  target_ = nullptr;
}

// The reference is taken outside the virtual Send, so it also covers an override that takes none.
HRESULT KivMessageSender::SendMessageObject(IMessageHandler* target, IMessage* message) {
  if (message == nullptr) return E_POINTER;
  const ComPtr<IMessage> held(message);
  return Send(target, message);
}

HRESULT KivMessageSender::SendNewMessage(const KivMessageRecord& record, DWORD extraFlags) {
  return SendWithObject(record, nullptr, extraFlags);
}

HRESULT KivMessageSender::SendWithObject(const KivMessageRecord& record, IUnknown* attached,
                                         DWORD extraFlags) {
  IMessageService* service = GetHostMessageService();
  if (service == nullptr) return E_FAIL;
  // The created message is owned here from the start, so that it is released whatever way the
  // send ends.
  ComPtr<IMessage> message;
  const HRESULT hr = service->CreateMessage(record.id, record.flags | extraFlags, 0, attached,
                                            record.data, record.size,
                                            message.ReleaseAndGetAddressOf());
  if (FAILED(hr) || !message) return FAILED(hr) ? hr : E_FAIL;
  return SendMessageObject(target_, message.Get());
}

void KivMessageSender::SetTarget(IMessageHandler* target, bool hold) {
  // Referencing the new target before releasing the old one keeps it alive when both are the same
  // object and held_ has its last reference.
  if (hold && target != nullptr) target->AddRef();
  if (held_ != nullptr) held_->Release();
  held_ = hold ? target : nullptr;
  target_ = target;
}

// Not held, since a handler with a counted reference to itself would never reach zero.
KivMessageHandler::KivMessageHandler() { SetTarget(this, false); }

KivMessageHandler::~KivMessageHandler() { Disconnect(); }

LONG KivMessageHandler::HandleMessage(IMessage* message) { return HandleByChildren(message); }

LONG KivMessageHandler::HandleByChildren(IMessage* message) {
  // A child may leave the tree while it handles the message; walk a held copy.
  std::vector<IMessageHandler*> children = children_;
  // All are referenced before the first call, so a child that an earlier one removes is still
  // valid and still asked.
  for (IMessageHandler* c : children) c->AddRef();
  LONG taken = 0;
  for (IMessageHandler* c : children) {
    if (c->HandleMessage(message) != 0) {
      taken = 1;
      break;
    }
  }
  for (IMessageHandler* c : children) c->Release();
  return taken;
}

HRESULT KivMessageHandler::AddChild(IMessageHandler* child) {
  if (child == nullptr) return E_POINTER;
  child->AddRef();
  children_.push_back(child);
  child->SetParent(this);
  return S_OK;
}

HRESULT KivMessageHandler::RemoveChild(IMessageHandler* child) {
  if (child == nullptr) return S_FALSE;
  child->SetParent(nullptr);
  auto it = std::find(children_.begin(), children_.end(), child);
  if (it == children_.end()) return E_FAIL;
  children_.erase(it);
  child->Release();
  return S_OK;
}

HRESULT KivMessageHandler::SetParent(IMessageHandler* parent) {
  parent_ = parent;
  if (parent != nullptr) {
    IMessageHandler* target = nullptr;
    parent->GetTarget(&target);
    // With root R, parent P and child C, C gets R through P and holds it; P gets R as both parent
    // and target and holds nothing.
    SetTarget(target, target != nullptr && target != parent);
    if (target != nullptr) target->Release();
  } else {
    SetTarget(this, false);
  }
  return S_OK;
}

HRESULT KivMessageHandler::GetTarget(IMessageHandler** target) {
  if (target == nullptr) return S_OK;
  *target = Target();
  if (*target != nullptr) (*target)->AddRef();
  return S_OK;
}

BOOL KivMessageHandler::FilterMessage(IMessage* message) {
  if (message == nullptr) return FALSE;
  DWORD flags = 0;
  message->GetFlags(&flags);
  if ((flags & KIV_MSGFLAG_NOT_TO_SENDER) == 0) return TRUE;
  // The token is the one Send records for this object, and a result other than S_OK counts as
  // another sender.
  return message->IsSender(SenderToken()) == S_OK ? FALSE : TRUE;
}

void KivMessageHandler::Reset() { Disconnect(); }

void KivMessageHandler::Disconnect() {
  if (IMessageHandler* parent = parent_) {
    // Cleared first, so that a nested Disconnect during RemoveChild does not leave the parent a
    // second time.
    parent_ = nullptr;
    parent->RemoveChild(this);
  }
  parent_ = nullptr;
  std::vector<IMessageHandler*> children;
  children.swap(children_);
  // Every child is detached before the first release, so a KivMessageHandler destroyed by its
  // release has no parent to call back.
  for (IMessageHandler* c : children) c->SetParent(nullptr);
  for (IMessageHandler* c : children) c->Release();
  // Qualified because the virtual Reset leads back here and would recurse without end. The target
  // ends up null, even where SetParent had just set it to this handler.
  KivMessageSender::Reset();
}
