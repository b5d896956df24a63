/*
 * Resolves the ids of an event table on first use, then searches or walks it. Lookup and
 * apply-to-all both test the header's unresolved bit before using any id, because until then the
 * id words hold function addresses. The trigger decides what matches and the action decides what
 * is done, so the loops themselves need only the entry kinds and the terminator.
 */
#include "hostclient/event_table.h"

namespace {
DWORD CallGetter(ULONGLONG word) {
  auto getter = reinterpret_cast<EventIdGetter>(static_cast<UINT_PTR>(word));
  return getter != nullptr ? *getter() : 0;
}
}  // namespace

bool CommandTrigger::Matches(const EventTableEntry& entry) const {
  switch (entry.rangeOrMask) {
    case 0:
      return static_cast<DWORD>(entry.id) == number_;
    case 1:
      // The end is exclusive: with id 100 and endId 110, numbers 100 to 109 match and 110 does
      // not.
      return static_cast<DWORD>(entry.id) <= number_ && number_ < static_cast<DWORD>(entry.endId);
    default:
      return false;
  }
}

void RegisterAction::Apply(const EventTableEntry& entry) {
  if (entry.kind == kEventEntryObserver && subject_ != nullptr)
    subject_->AttachForEvent(observer_, static_cast<DWORD>(entry.id), 0);
}

void ResolveEventTableIds(const void* /*handler*/, EventTableEntry* table) {
  for (EventTableEntry* e = table; e->kind != kEventEntryEnd; ++e) {
    switch (e->kind) {
      case kEventEntryExecute:
      case kEventEntryUpdate:
      case kEventEntryPopupBuild:
      case kEventEntryPopupTeardown:
        e->id = CallGetter(e->id);
        if (e->rangeOrMask == 1) e->endId = CallGetter(e->endId);
        break;
      case kEventEntryObserver:
      case kEventEntryMessage:
        e->id = CallGetter(e->id);
        break;
      default:
        break;
    }
  }
  // Ids overwrite the getter addresses in place, so the bit must be cleared: a second pass would
  // call an id as if it were a function.
  table->flags = static_cast<BYTE>(table->flags & ~kEventTableUnresolved);
}

const EventTableEntry* FindEventTableEntry(const void* handler, EventTableEntry* table,
                                           const EventTrigger& trigger) {
  if (table->flags & kEventTableUnresolved) ResolveEventTableIds(handler, table);
  const BYTE kind = trigger.Kind();
  const EventTableEntry* e = table;
  while (e->kind != kEventEntryEnd && e->kind != kind) ++e;
  for (; e->kind != kEventEntryEnd; ++e)
    if (e->kind == kind && trigger.Matches(*e)) return e;
  return nullptr;
}

void ApplyToEventTable(const void* handler, EventTableEntry* table, TableEntryAction& action) {
  if (table->flags & kEventTableUnresolved) ResolveEventTableIds(handler, table);
  for (EventTableEntry* e = table; e->kind != kEventEntryEnd; ++e) action.Apply(*e);
}
