/*
 * Routes host commands, messages and observer events to handlers through event tables. The host
 * side talks to a reference-counted proxy, which forwards to the C++ handler it is attached to;
 * the handler looks up an entry by trigger and calls that entry's dispatcher. Proxy and handler
 * point at each other, and whichever goes first clears the other's pointer, so a proxy that is
 * still referenced can outlive its handler and then answers without it. Return values differ by
 * route: for Execute and Update 0 means handled, for messages 1 does.
 */
#include "hostclient/kiv_event_handler.h"

#include "hostclient/host_services.h"

// Turns a failed framework start into null. The proxy's destructor depends on this, since an
// exception leaving a destructor would end the process.
IObserverService* ObserverServiceOrNull() {
  try {
    return GetObserverServiceClass();
  } catch (...) {
    return nullptr;
  }
}

// ---- KivEventHandlerBase -------------------------------------------------------------------

bool KivEventHandlerBase::FindEventEntry(const EventTrigger&, const EventTableEntry**, void**) {
  // The base has no table, so commands, messages and events find nothing unless a derived class
  // overrides the lookup.
  return false;
}

void KivEventHandlerBase::ApplyToAllEntries(TableEntryAction&) {}

LONG KivEventHandlerBase::ExecuteCommand(DWORD number) {
  const EventTableEntry* entry = nullptr;
  void* object = nullptr;
  if (!FindEventEntry(CommandTrigger(number, kEventEntryExecute), &entry, &object)) return 1;
  // The entry stores its dispatcher as a general pointer, and the kind in the trigger decides
  // which signature it is cast back to. An entry whose dispatcher does not match its kind would be
  // called with the wrong arguments.
  reinterpret_cast<ExecuteDispatcher>(entry->dispatcher)(number, object, entry->member);
  return 0;
}

LONG KivEventHandlerBase::UpdateCommand(DWORD number, IKivCommandEnabler* enabler) {
  const EventTableEntry* entry = nullptr;
  void* object = nullptr;
  if (FindEventEntry(CommandTrigger(number, kEventEntryUpdate), &entry, &object)) {
    reinterpret_cast<UpdateDispatcher>(entry->dispatcher)(number, enabler, object, entry->member);
    return 0;
  }
  // A command with an execute entry but no update entry is simply enabled. With neither, the
  // answer is 1 and the enabler is left untouched.
  if (FindEventEntry(CommandTrigger(number, kEventEntryExecute), &entry, &object)) {
    if (enabler != nullptr) enabler->Enable(VARIANT_TRUE);
    return 0;
  }
  return 1;
}

LONG KivEventHandlerBase::HandleCommandEvent(DWORD number, BYTE kind, LONG_PTR argument,
                                             DWORD value) {
  const EventTableEntry* entry = nullptr;
  void* object = nullptr;
  if (!FindEventEntry(CommandTrigger(number, kind), &entry, &object)) return 1;
  // Here the dispatcher's own result is passed on, so a 1 may come from the entry as well as from
  // the failed lookup above.
  return reinterpret_cast<PopupDispatcher>(entry->dispatcher)(number, argument, value, object,
                                                              entry->member);
}

LONG KivEventHandlerBase::HandleMessage(IMessage* message) {
  if (message == nullptr) return 0;
  DWORD id = 0, flags = 0;
  message->GetId(&id);
  message->GetFlags(&flags);
  // Stored before the lookup, so the member reflects the latest message even when no entry matches
  // it.
  messageFlags_ = flags;
  const EventTableEntry* entry = nullptr;
  void* object = nullptr;
  if (!FindEventEntry(MsgEventTrigger(id, flags), &entry, &object)) return 0;
  LONG result = reinterpret_cast<MessageDispatcher>(entry->dispatcher)(message, object, *entry);
  // Dispatchers report success as 0 while callers of this function expect 1 for a handled message,
  // so the result is inverted: 0 becomes 1, and 5 becomes 0.
  return result == 0 ? 1 : 0;
}

void KivEventHandlerBase::DispatchObserverEvent(IUnknown* source, DWORD eventId, LONG_PTR data) {
  const EventTableEntry* entry = nullptr;
  void* object = nullptr;
  if (FindEventEntry(ObserverEventTrigger(eventId), &entry, &object))
    reinterpret_cast<ObserverDispatcher>(entry->dispatcher)(source, data, object, *entry);
}

// ---- KivCppEventHandler ---------------------------------------------------------------------

KivCppEventHandler::KivCppEventHandler() { AttachProxy(new KivProxyEventHandler()); }

// The back pointer is cleared before the release. If others still hold the proxy, its calls no
// longer reach this object; if this was the last reference, the proxy's destructor finds no
// handler to write to.
KivCppEventHandler::~KivCppEventHandler() {
  if (proxy_ != nullptr) {
    proxy_->handler_ = nullptr;
    proxyObserver_ = nullptr;
    KivProxyEventHandler* proxy = proxy_;
    proxy_ = nullptr;
    static_cast<IObserver*>(proxy)->Release();
  }
  subjects_.clear();
  Reset();
}

// Replaces the current proxy, and a null argument just detaches it. The old proxy is unlinked
// before its release, for the same reason as in the destructor. The new one is referenced and
// linked both ways before its target is taken over and the remembered subjects are attached to it.
void KivCppEventHandler::AttachProxy(KivProxyEventHandler* proxy) {
  if (proxy_ != nullptr) {
    proxy_->handler_ = nullptr;
    KivProxyEventHandler* old = proxy_;
    proxy_ = nullptr;
    proxyObserver_ = nullptr;
    static_cast<IObserver*>(old)->Release();
  }
  if (proxy == nullptr) return;
  proxyObserver_ = static_cast<IObserver*>(proxy);
  proxyObserver_->AddRef();
  proxy_ = proxy;
  proxy->handler_ = this;
  IMessageHandler* target = nullptr;
  proxy->GetTarget(&target);
  SetTarget(target, true);
  // Gives back the reference that GetTarget handed out.
  if (target != nullptr) target->Release();
  for (ISubject* subject : subjects_) subject->Attach(proxyObserver_);
  subjects_.clear();
}

void KivCppEventHandler::AddSubject(ISubject* subject) {
  if (subject == nullptr) return;
  if (proxyObserver_ != nullptr) subject->Attach(proxyObserver_);
  // Remembered even when already attached, so that the next AttachProxy can attach its new proxy
  // to this subject too.
  subjects_.push_back(subject);
}

// ---- KivProxyEventHandler -------------------------------------------------------------------

KivProxyEventHandler::~KivProxyEventHandler() {
  // Clears both of the handler's pointers to this proxy, so the handler neither releases it again
  // nor attaches subjects to it.
  if (handler_ != nullptr) {
    handler_->proxy_ = nullptr;
    handler_->proxyObserver_ = nullptr;
    handler_ = nullptr;
  }
  if (IObserverService* service = ObserverServiceOrNull())
    service->ForgetObserver(static_cast<IObserver*>(this));
}

HRESULT KivProxyEventHandler::QueryInterface(REFIID iid, void** out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  // IUnknown is answered through one fixed base, since COM identity requires the same pointer for
  // every such query.
  if (iid == IID_IUnknown || iid == IID_IKivCommandHandler)
    *out = static_cast<IKivCommandHandler*>(this);
  else if (iid == IID_IObserver)
    *out = static_cast<IObserver*>(this);
  else if (iid == IID_IMessageHandler)
    *out = static_cast<IMessageHandler*>(this);
  else if (iid == IID_ISimpleMessageHandler)
    *out = static_cast<ISimpleMessageHandler*>(this);
  else
    return E_NOINTERFACE;
  AddRef();
  return S_OK;
}

ULONG KivProxyEventHandler::AddRef() { return static_cast<ULONG>(++refs_); }

ULONG KivProxyEventHandler::Release() {
  LONG n = --refs_;
  if (n == 0) {
    refs_.store(static_cast<LONG>(0xC0000001u));
    delete this;
  }
  return static_cast<ULONG>(n);
}

LONG KivProxyEventHandler::Execute(DWORD number) {
  // With the handler gone the answer is 0, the same as for a command that ran, whereas an unknown
  // number gives 1.
  return handler_ != nullptr ? handler_->ExecuteCommand(number) : 0;
}
LONG KivProxyEventHandler::Update(DWORD number, IKivCommandEnabler* enabler) {
  return handler_ != nullptr ? handler_->UpdateCommand(number, enabler) : 0;
}
LONG KivProxyEventHandler::Popup(DWORD number, DWORD kind, LONG_PTR argument, DWORD value) {
  return handler_ != nullptr
             ? handler_->HandleCommandEvent(number, static_cast<BYTE>(kind), argument, value)
             : 0;
}
LONG KivProxyEventHandler::Register(ISubject* subject) {
  if (handler_ == nullptr) return 1;
  // The action carries the proxy as the observer, so events come back through OnEvent here and not
  // directly to the handler.
  RegisterAction action(subject, static_cast<IObserver*>(this));
  handler_->ApplyToAllEntries(action);
  return 0;
}
LONG KivProxyEventHandler::OnEvent(IUnknown* source, DWORD eventId, DWORD, LONG_PTR data) {
  if (handler_ != nullptr) handler_->DispatchObserverEvent(source, eventId, data);
  return 0;
}
LONG KivProxyEventHandler::HandleMessage(IMessage* message) {
  if (!FilterMessage(message)) return 0;
  DWORD flags = 0;
  message->GetFlags(&flags);
  // A message flagged as not meant for its sender is dropped when the handler's token matches, and
  // the children do not see it either.
  if (handler_ != nullptr && (flags & KIV_MSGFLAG_NOT_TO_SENDER) != 0 &&
      message->IsSender(handler_->SenderToken()) == S_OK)
    return 0;
  // The qualified call runs the table lookup alone and bypasses any override in the handler.
  // Children get the message when the table does not take it, or when there is no handler.
  if (handler_ != nullptr && handler_->KivEventHandlerBase::HandleMessage(message) == 1) return 1;
  return HandleByChildren(message);
}
