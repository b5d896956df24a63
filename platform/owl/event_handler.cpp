// event_handler.cpp — response-table lookup.
#include "platform/owl/event_handler.h"

namespace owl {

// Finds the handler entry for a message by walking from the object's most derived table along the
// base pointers to the empty root table.
const TResponseTable* TEventHandler::GetResponseTable() const { return &ResponseTable_(); }

const TResponseTable& TEventHandler::ResponseTable_() {
  static const TResponseTable table{nullptr, {}};
  return table;
}

const TResponseTableEntry* TEventHandler::Find(UINT msg, UINT id, UINT notify) const {
  const bool keyed = msg == WM_COMMAND || msg == WM_NOTIFY || msg == WM_COMMAND_ENABLE;
  for (const TResponseTable* t = GetResponseTable(); t; t = t->base) {
    for (const auto& e : t->entries) {
      if (!e.dispatch || e.msg != msg) continue;
      if (keyed) {
        // 0xFFFFFFFF is the wildcard; an earlier wildcard entry wins over a later exact one.
        if (e.id != id && e.id != 0xFFFFFFFFu) continue;
        if (e.notify != notify && e.notify != 0xFFFFFFFFu) continue;
      }
      return &e;
    }
  }
  return nullptr;
}

}  // namespace owl
