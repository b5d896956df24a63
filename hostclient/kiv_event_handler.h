// kiv_event_handler.h — the event-handler bases that own an event table and answer the host's
// three channels: host commands, observer events and messages.
//
//   KivEventHandlerBase   lookups over the class's table chain (no COM).
//   KivEventHandlerT<1>   IKivCommandHandler + IObserver + KivEventHandlerBase + KivMessageHandler:
//                         the base of the document, the setting models and the step pages (their
//                         COM object supplies IUnknown; QueryHandlerInterface helps it).
//   KivCppEventHandler    the in-process side of windows and panes (not COM), with its COM proxy
//   KivProxyEventHandler  which the host holds and which forwards to the attached handler.
//
// A class with a table writes KIV_DECLARE_EVENT_TABLE(Class, Base) in its body and defines
// `EventTableEntry Class::kivEventTable[] = {EventTableHeader(), ..., EventTableEnd()};` in its
// .cpp. Lookups search the class's own table first, then the base class's (most derived first);
// the object handed to a member is the containing object as the class that declared the entry.
//
// Results (host conventions): execute and popup 0 handled, 1 not; update 0 handled (or enabled
// because an execute entry exists), 1 not; message handling 1 taken, 0 not; observer events 0.
#pragma once
#include <atomic>
#include <vector>

#include "hostclient/event_table.h"
#include "hostclient/kiv_message.h"

class KivEventHandlerBase {
 public:
  KivEventHandlerBase() = default;
  virtual ~KivEventHandlerBase() = default;

  // The entry for a trigger in this class's table chain, and the object to call it on.
  virtual bool FindEventEntry(const EventTrigger& trigger, const EventTableEntry** entry,
                              void** object);
  // Applies `action` to every entry of the chain (own table first).
  virtual void ApplyToAllEntries(TableEntryAction& action);

  LONG ExecuteCommand(DWORD number);
  LONG UpdateCommand(DWORD number, IKivCommandEnabler* enabler);
  LONG HandleCommandEvent(DWORD number, BYTE kind, LONG_PTR argument, DWORD value);
  // Reads the message's id and flags (kept in MessageFlags()), finds a message entry and calls
  // it: 1 when an entry was found and returned 0, otherwise 0.
  LONG HandleMessage(IMessage* message);
  // Finds the observer entry for `eventId` and calls it; nothing when there is none.
  void DispatchObserverEvent(IUnknown* source, DWORD eventId, LONG_PTR data);

  // The flags of the message being handled (0 before the first).
  DWORD MessageFlags() const { return messageFlags_; }

 private:
  DWORD messageFlags_ = 0;
};

#define KIV_DECLARE_EVENT_TABLE(Class, Base)                                                     \
 public:                                                                                         \
  static EventTableEntry kivEventTable[];                                                        \
  bool FindEventEntry(const EventTrigger& trigger, const EventTableEntry** entry, void** object) \
      override {                                                                                 \
    if (const EventTableEntry* found = FindEventTableEntry(this, kivEventTable, trigger)) {      \
      *entry = found;                                                                            \
      *object = static_cast<void*>(static_cast<Class*>(this));                                   \
      return true;                                                                               \
    }                                                                                            \
    return Base::FindEventEntry(trigger, entry, object);                                         \
  }                                                                                              \
  void ApplyToAllEntries(TableEntryAction& action) override {                                    \
    ApplyToEventTable(this, kivEventTable, action);                                              \
    Base::ApplyToAllEntries(action);                                                             \
  }                                                                                              \
                                                                                                 \
 private:

// The observer service, or null when it cannot be obtained.
IObserverService* ObserverServiceOrNull();

template <int N>
class KivEventHandlerT : public IKivCommandHandler,
                         public IObserver,
                         public KivEventHandlerBase,
                         public KivMessageHandler {
 public:
  KivEventHandlerT() : observerService_(ObserverServiceOrNull()) {}
  ~KivEventHandlerT() override {
    if (observerService_ != nullptr)
      observerService_->ForgetObserver(static_cast<IObserver*>(this));
  }

  // IKivCommandHandler
  LONG Execute(DWORD number) override { return ExecuteCommand(number); }
  LONG Update(DWORD number, IKivCommandEnabler* enabler) override {
    return UpdateCommand(number, enabler);
  }
  LONG Popup(DWORD number, DWORD kind, LONG_PTR argument, DWORD value) override {
    return HandleCommandEvent(number, static_cast<BYTE>(kind), argument, value);
  }

  // IObserver
  LONG Register(ISubject* subject) override {
    RegisterAction action(subject, static_cast<IObserver*>(this));
    ApplyToAllEntries(action);
    return 0;
  }
  LONG OnEvent(IUnknown* source, DWORD eventId, DWORD, LONG_PTR data) override {
    DispatchObserverEvent(source, eventId, data);
    return 0;
  }

  // IMessageHandler: filter, own table chain, then the children.
  LONG HandleMessage(IMessage* message) override {
    if (!FilterMessage(message)) return 0;
    if (KivEventHandlerBase::HandleMessage(message) == 1) return 1;
    return HandleByChildren(message);
  }

  // For the containing object's QueryInterface: the handler interfaces answered by their parts
  // (with a reference); E_NOINTERFACE for any other id.
  HRESULT QueryHandlerInterface(REFIID iid, void** out) {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    if (iid == IID_IKivCommandHandler)
      *out = static_cast<IKivCommandHandler*>(this);
    else if (iid == IID_IObserver)
      *out = static_cast<IObserver*>(this);
    else if (iid == IID_IMessageHandler)
      *out = static_cast<IMessageHandler*>(this);
    else if (iid == IID_ISimpleMessageHandler)
      *out = static_cast<ISimpleMessageHandler*>(this);
    else
      return E_NOINTERFACE;
    static_cast<IUnknown*>(static_cast<IKivCommandHandler*>(this))->AddRef();
    return S_OK;
  }

 private:
  IObserverService* observerService_;
};

class KivProxyEventHandler;

// The in-process handler of a window or pane: a table chain and a sender that targets the root of
// the proxy's message tree. It creates its proxy at construction and owns it through one reference.
class KivCppEventHandler : public KivEventHandlerBase, public KivMessageSender {
 public:
  KivCppEventHandler();
  ~KivCppEventHandler() override;

  // Replaces the proxy: detaches the old one (releasing it), holds the new one's observer, targets
  // the proxy's target, and attaches the proxy's observer to every subject recorded so far.
  void AttachProxy(KivProxyEventHandler* proxy);
  // Attaches the proxy's observer to `subject` now when there is a proxy, and records the subject
  // (without a reference) for a later proxy.
  void AddSubject(ISubject* subject);

  KivProxyEventHandler* Proxy() const { return proxy_; }
  size_t PendingSubjectCount() const { return subjects_.size(); }

 private:
  friend class KivProxyEventHandler;
  KivProxyEventHandler* proxy_ = nullptr;
  IObserver* proxyObserver_ = nullptr;
  std::vector<ISubject*> subjects_;
};

// The COM face of a KivCppEventHandler. It forwards to the attached handler; detached (after the
// handler is gone) it forwards nothing and answers 0 (1 for register). A release to zero writes
// 0xC0000001 into the count before deleting the object.
class KivProxyEventHandler final : public IKivCommandHandler,
                                   public IObserver,
                                   public KivMessageHandler {
 public:
  KivProxyEventHandler() = default;

  HRESULT QueryInterface(REFIID iid, void** out) override;
  ULONG AddRef() override;
  ULONG Release() override;

  LONG Execute(DWORD number) override;
  LONG Update(DWORD number, IKivCommandEnabler* enabler) override;
  LONG Popup(DWORD number, DWORD kind, LONG_PTR argument, DWORD value) override;
  LONG Register(ISubject* subject) override;
  LONG OnEvent(IUnknown* source, DWORD eventId, DWORD reserved, LONG_PTR data) override;
  LONG HandleMessage(IMessage* message) override;

  KivCppEventHandler* Handler() const { return handler_; }
  LONG RefCount() const { return refs_.load(); }

 private:
  friend class KivCppEventHandler;
  ~KivProxyEventHandler() override;
  std::atomic<LONG> refs_{0};
  KivCppEventHandler* handler_ = nullptr;
};
