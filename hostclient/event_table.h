// event_table.h — static event tables: host commands, observer events and messages mapped to
// member functions, with lazily resolved run-time ids.
//
// A table is a static array of EventTableEntry in declaration order: a header (kind 1) first, a
// terminator (kind 0) last. Before resolution an entry's id words hold the address of an id getter
// (a function returning a pointer to a 32-bit id, e.g. RunTimeIdPointer<G, N> or FixedId<V>); the
// first lookup (or apply-to-all) calls the getters once and stores the ids, then clears the
// header's unresolved bit 0x02. Resolution happens on the host's user-interface thread without a
// lock and never during static initialisation.
//
// Matching (first match in table order wins, only entries of the trigger's kind are looked at):
//   command (kinds 2, 3, 6, 7): range-or-mask 0 — id equals the number; 1 — id <= number < end id
//     (unsigned); any other value never matches;
//   observer event (kind 4): id equals the event id;
//   message (kind 5): (message id & m) == (entry id & m) with m = 0xFFFF0000 | entry mask; mask 0
//     matches every id of the same GUID index, 0xFFFF one id exactly.
//
// Declaring a table for class C (member functions of C):
//   static EventTableEntry table[] = {
//     EventTableHeader(),
//     OnCommand<C>(&GetMyCommandId, &C::OnMyCommand),              // void ()  or void (DWORD)
//     OnCommandRange<C>(&FirstId, &EndId, &C::OnRange),            // void (DWORD)
//     OnCommandUpdate<C>(&GetMyCommandId, &C::OnUpdateMyCommand),  // void (IKivCommandEnabler*)
//     OnPopupBuild<C>(&GetMenuId, &C::OnPopup),  // LONG (LONG_PTR argument, DWORD value)
//     OnObserverEvent<C, T>(&GetEventId, &C::OnEvent),             // void (T data)
//     OnMessage<C>(&GetMsgId, 0xFFFF, &C::OnMsg),                  // LONG ()
//     OnMessageData<C, P>(&GetMsgId, 0xFFFF, &C::OnMsgData),       // LONG (const P& payload)
//     EventTableEnd()};
// Message members return 0 when they took the message.
#pragma once
#include <cstring>
#include <type_traits>

#include "hostclient/kiv_interfaces.h"

// Entry kinds.
enum : BYTE {
  kEventEntryEnd = 0,
  kEventEntryHeader = 1,
  kEventEntryExecute = 2,
  kEventEntryUpdate = 3,
  kEventEntryObserver = 4,
  kEventEntryMessage = 5,
  kEventEntryPopupBuild = 6,
  kEventEntryPopupTeardown = 7,
};
inline constexpr BYTE kEventTableUnresolved = 0x02;

using EventIdGetter = const DWORD* (*)();

// A host-fixed number used as an event-table id.
template <DWORD V>
const DWORD* FixedId() {
  static const DWORD id = V;
  return &id;
}

// A member function pointer with its class and signature erased (its bytes); dispatchers
// restore both. Every pointer to member function has the same size on this platform.
struct EventTableAnyClass;
struct ErasedMember {
  alignas(void*) unsigned char bytes[sizeof(void(EventTableAnyClass::*)())];
};

struct EventTableEntry;
using EventDispatcher = void (*)();  // cast to the kind's signature below
using EventAdaptor = void (*)();

using ExecuteDispatcher = void (*)(DWORD number, void* object, ErasedMember member);
using UpdateDispatcher = void (*)(DWORD number, IKivCommandEnabler* enabler, void* object,
                                  ErasedMember member);
using PopupDispatcher = LONG (*)(DWORD number, LONG_PTR argument, DWORD value, void* object,
                                 ErasedMember member);
using ObserverDispatcher = void (*)(IUnknown* source, LONG_PTR data, void* object,
                                    const EventTableEntry& entry);
using ObserverAdaptor = void (*)(LONG_PTR data, void* object, ErasedMember member);
using MessageDispatcher = LONG (*)(IMessage* message, void* object, const EventTableEntry& entry);
using MessageAdaptor = LONG (*)(const BYTE* data, DWORD size, void* object, ErasedMember member);

struct EventTableEntry {
  BYTE kind;
  BYTE flags;
  WORD rangeOrMask;
  ULONGLONG id;     // getter address before resolution, then the 32-bit id
  ULONGLONG endId;  // command ranges: the exclusive end, in the same two forms
  EventDispatcher dispatcher;
  EventAdaptor adaptor;
  ErasedMember member;
};

// ---- Triggers and actions ---------------------------------------------------------------------

class EventTrigger {
 public:
  virtual BYTE Kind() const = 0;
  virtual bool Matches(const EventTableEntry& entry) const = 0;

 protected:
  ~EventTrigger() = default;
};

class CommandTrigger final : public EventTrigger {
 public:
  CommandTrigger(DWORD number, BYTE kind) : number_(number), kind_(kind) {}
  BYTE Kind() const override { return kind_; }
  bool Matches(const EventTableEntry& entry) const override;

 private:
  DWORD number_;
  BYTE kind_;
};

class ObserverEventTrigger final : public EventTrigger {
 public:
  explicit ObserverEventTrigger(DWORD eventId) : eventId_(eventId) {}
  BYTE Kind() const override { return kEventEntryObserver; }
  bool Matches(const EventTableEntry& entry) const override {
    return static_cast<DWORD>(entry.id) == eventId_;
  }

 private:
  DWORD eventId_;
};

class MsgEventTrigger final : public EventTrigger {
 public:
  MsgEventTrigger(DWORD messageId, DWORD flags) : messageId_(messageId), flags_(flags) {}
  BYTE Kind() const override { return kEventEntryMessage; }
  bool Matches(const EventTableEntry& entry) const override {
    DWORD m = 0xFFFF0000u | entry.rangeOrMask;
    return (messageId_ & m) == (static_cast<DWORD>(entry.id) & m);
  }
  DWORD Flags() const { return flags_; }

 private:
  DWORD messageId_;
  DWORD flags_;
};

class TableEntryAction {
 public:
  virtual void Apply(const EventTableEntry& entry) = 0;

 protected:
  ~TableEntryAction() = default;
};

// Applied to an observer-event entry: attaches the observer to the subject for that entry's event
// (attach-for-event with a zero third argument). Other kinds are ignored.
class RegisterAction final : public TableEntryAction {
 public:
  RegisterAction(ISubject* subject, IObserver* observer) : subject_(subject), observer_(observer) {}
  void Apply(const EventTableEntry& entry) override;

 private:
  ISubject* subject_;
  IObserver* observer_;
};

// ---- Table operations -------------------------------------------------------------------------

// Calls the id getters of every entry (kinds 2, 3, 6, 7: id, and the end id of a range; kinds 4
// and 5: id only) and clears the header's unresolved bit. `handler` is the owner, for traces.
void ResolveEventTableIds(const void* handler, EventTableEntry* table);
// The first entry of the trigger's kind that matches, resolving the table first if needed; null
// when none does.
const EventTableEntry* FindEventTableEntry(const void* handler, EventTableEntry* table,
                                           const EventTrigger& trigger);
// Resolves the table if needed, then applies the action to every entry from the header up to the
// terminator (the terminator excluded).
void ApplyToEventTable(const void* handler, EventTableEntry* table, TableEntryAction& action);

// ---- Entry builders ---------------------------------------------------------------------------

namespace event_table_detail {
template <class M>
ErasedMember Erase(M member) {
  static_assert(sizeof(M) == sizeof(ErasedMember), "unexpected member pointer size");
  ErasedMember erased;
  std::memcpy(erased.bytes, &member, sizeof(M));
  return erased;
}
template <class M>
M Restore(ErasedMember member) {
  static_assert(sizeof(M) == sizeof(ErasedMember), "unexpected member pointer size");
  M restored;
  std::memcpy(&restored, member.bytes, sizeof(M));
  return restored;
}
inline ULONGLONG GetterWord(EventIdGetter getter) {
  return static_cast<ULONGLONG>(reinterpret_cast<UINT_PTR>(getter));
}

template <class C, class M>
void Execute(DWORD number, void* object, ErasedMember member) {
  C* self = static_cast<C*>(object);
  M m = Restore<M>(member);
  if constexpr (std::is_invocable_v<M, C*, DWORD>)
    (self->*m)(number);
  else
    (self->*m)();
}
template <class C>
void Update(DWORD, IKivCommandEnabler* enabler, void* object, ErasedMember member) {
  (static_cast<C*>(object)->*Restore<void (C::*)(IKivCommandEnabler*)>(member))(enabler);
}
template <class C>
LONG Popup(DWORD, LONG_PTR argument, DWORD value, void* object, ErasedMember member) {
  return (static_cast<C*>(object)->*Restore<LONG (C::*)(LONG_PTR, DWORD)>(member))(argument, value);
}
inline void ObserverDispatch(IUnknown*, LONG_PTR data, void* object, const EventTableEntry& entry) {
  ErasedMember member = entry.member;
  reinterpret_cast<ObserverAdaptor>(entry.adaptor)(data, object, member);
}
template <class C, class T>
void ObserverAdapt(LONG_PTR data, void* object, ErasedMember member) {
  auto m = Restore<void (C::*)(T)>(member);
  if constexpr (std::is_pointer_v<T>)
    (static_cast<C*>(object)->*m)(reinterpret_cast<T>(data));
  else
    (static_cast<C*>(object)->*m)(static_cast<T>(data));
}
template <class C>
LONG MessageNoArg(IMessage*, void* object, const EventTableEntry& entry) {
  return (static_cast<C*>(object)->*Restore<LONG (C::*)()>(entry.member))();
}
inline LONG MessageWithData(IMessage* message, void* object, const EventTableEntry& entry) {
  const BYTE* data = nullptr;
  DWORD size = 0;
  if (message != nullptr) message->GetData(&data, &size);
  return reinterpret_cast<MessageAdaptor>(entry.adaptor)(data, size, object, entry.member);
}
// The payload converted to P: copied when it holds at least sizeof(P) bytes, else
// value-initialised (a short payload never reads past its end).
template <class C, class P>
LONG MessageAdapt(const BYTE* data, DWORD size, void* object, ErasedMember member) {
  P payload{};
  if (data != nullptr && size >= sizeof(P)) std::memcpy(&payload, data, sizeof(P));
  return (static_cast<C*>(object)->*Restore<LONG (C::*)(const P&)>(member))(payload);
}
}  // namespace event_table_detail

inline EventTableEntry EventTableHeader() {
  return {kEventEntryHeader, kEventTableUnresolved, 0, 0, 0, nullptr, nullptr, ErasedMember{}};
}
inline EventTableEntry EventTableEnd() {
  return {kEventEntryEnd, 0, 0, 0, 0, nullptr, nullptr, ErasedMember{}};
}

// Command execute: M is void (C::*)() or void (C::*)(DWORD number).
template <class C, class M>
EventTableEntry OnCommand(EventIdGetter id, M member) {
  namespace d = event_table_detail;
  return {kEventEntryExecute,
          0,
          0,
          d::GetterWord(id),
          0,
          reinterpret_cast<EventDispatcher>(static_cast<ExecuteDispatcher>(&d::Execute<C, M>)),
          nullptr,
          d::Erase(member)};
}
// Command execute for the range [first, end).
template <class C, class M>
EventTableEntry OnCommandRange(EventIdGetter first, EventIdGetter end, M member) {
  EventTableEntry e = OnCommand<C>(first, member);
  e.rangeOrMask = 1;
  e.endId = event_table_detail::GetterWord(end);
  return e;
}
template <class C>
EventTableEntry OnCommandUpdate(EventIdGetter id, void (C::*member)(IKivCommandEnabler*)) {
  namespace d = event_table_detail;
  return {kEventEntryUpdate,
          0,
          0,
          d::GetterWord(id),
          0,
          reinterpret_cast<EventDispatcher>(static_cast<UpdateDispatcher>(&d::Update<C>)),
          nullptr,
          d::Erase(member)};
}
template <class C>
EventTableEntry OnPopupBuild(EventIdGetter id, LONG (C::*member)(LONG_PTR, DWORD)) {
  namespace d = event_table_detail;
  return {kEventEntryPopupBuild,
          0,
          0,
          d::GetterWord(id),
          0,
          reinterpret_cast<EventDispatcher>(static_cast<PopupDispatcher>(&d::Popup<C>)),
          nullptr,
          d::Erase(member)};
}
template <class C>
EventTableEntry OnPopupTeardown(EventIdGetter id, LONG (C::*member)(LONG_PTR, DWORD)) {
  EventTableEntry e = OnPopupBuild<C>(id, member);
  e.kind = kEventEntryPopupTeardown;
  return e;
}
// A popup menu's item chosen (kind 7): the member takes the argument and value words.
template <class C>
EventTableEntry OnPopupItem(EventIdGetter id, LONG (C::*member)(LONG_PTR, DWORD)) {
  return OnPopupTeardown<C>(id, member);
}
// Observer event: the member takes the event data converted to T (an integer or a pointer).
template <class C, class T>
EventTableEntry OnObserverEvent(EventIdGetter id, void (C::*member)(T)) {
  namespace d = event_table_detail;
  return {kEventEntryObserver,
          0,
          0,
          d::GetterWord(id),
          0,
          reinterpret_cast<EventDispatcher>(static_cast<ObserverDispatcher>(&d::ObserverDispatch)),
          reinterpret_cast<EventAdaptor>(static_cast<ObserverAdaptor>(&d::ObserverAdapt<C, T>)),
          d::Erase(member)};
}
// Message without argument.
template <class C>
EventTableEntry OnMessage(EventIdGetter id, WORD mask, LONG (C::*member)()) {
  namespace d = event_table_detail;
  return {kEventEntryMessage,
          0,
          mask,
          d::GetterWord(id),
          0,
          reinterpret_cast<EventDispatcher>(static_cast<MessageDispatcher>(&d::MessageNoArg<C>)),
          nullptr,
          d::Erase(member)};
}
// Message whose payload is read as a P (trivially copyable).
template <class C, class P>
EventTableEntry OnMessageData(EventIdGetter id, WORD mask, LONG (C::*member)(const P&)) {
  namespace d = event_table_detail;
  return {kEventEntryMessage,
          0,
          mask,
          d::GetterWord(id),
          0,
          reinterpret_cast<EventDispatcher>(static_cast<MessageDispatcher>(&d::MessageWithData)),
          reinterpret_cast<EventAdaptor>(static_cast<MessageAdaptor>(&d::MessageAdapt<C, P>)),
          d::Erase(member)};
}
