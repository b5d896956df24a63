// menu.cpp — menus built at run time, popup menus answered by the scripted driver, and
// accelerator tables.
#include <algorithm>

#include "platform/win/user/modal_script.h"
#include "platform/win/user/window_impl.h"

namespace sw::impl {
// Keeps menus and accelerator tables in shared maps keyed by handle, so clearing the maps makes
// the old handles unknown. Items refer to submenus by handle, and each use looks the handle up
// again. Functions that act on one item find it through a common search, by position or by
// command, and then edit it in place. Showing a popup records its items, asks the test script for
// an answer, and returns that command or posts it to the owner. Accelerators are matched against
// key and character messages and sent as commands.
void ResetMenus() {
  D().menus.clear();
  D().accels.clear();
}
}  // namespace sw::impl

using namespace sw::impl;

namespace {

// The map keeps ownership. The pointer stays good while other menus are added, but not once this
// menu is destroyed.
Menu* FindMenu(HMENU h) {
  auto it = D().menus.find(h);
  return it == D().menus.end() ? nullptr : it->second.get();
}

HMENU NewMenu(bool popup) {
  HMENU h = static_cast<HMENU>(NewHandle());
  auto m = std::make_unique<Menu>();
  m->popup = popup;
  D().menus[h] = std::move(m);
  return h;
}

// Finds an item by command (searching submenus) or by position.
MenuItem* Locate(HMENU menu, UINT item, UINT flags, Menu** owner = nullptr,
                 size_t* index = nullptr) {
  Menu* m = FindMenu(menu);
  if (!m) return nullptr;
  // A position refers to the given menu alone; submenus are searched only by command.
  if (flags & MF_BYPOSITION) {
    if (item >= m->items.size()) return nullptr;
    if (owner) *owner = m;
    if (index) *index = item;
    return &m->items[item];
  }
  for (size_t i = 0; i < m->items.size(); ++i) {
    MenuItem& it = m->items[i];
    // A popup item carries a submenu instead of a command, so its id is not compared. The search
    // goes depth first in item order, and the first match wins.
    if (!(it.flags & MF_POPUP) && it.id == item) {
      // The match may sit in a submenu, so callers that insert or erase need the menu that really
      // holds it.
      if (owner) *owner = m;
      if (index) *index = i;
      return &it;
    }
    if (it.submenu)
      if (MenuItem* found = Locate(it.submenu, item, flags, owner, index)) return found;
  }
  return nullptr;
}

MenuItem MakeItem(UINT flags, UINT_PTR id_or_popup, LPCWSTR text) {
  MenuItem it;
  // MF_BYPOSITION says how a caller finds the place and is no state of the item, so it is not
  // stored.
  it.flags = flags & ~MF_BYPOSITION;
  if (flags & MF_POPUP)
    it.submenu = reinterpret_cast<HMENU>(id_or_popup);
  else
    it.id = id_or_popup;
  // For these kinds the text argument need not point to a string, so it is not read.
  if (!(flags & (MF_SEPARATOR | MF_OWNERDRAW | 0x4 /* MF_BITMAP */)) && text) it.text = text;
  return it;
}

}  // namespace

HMENU CreateMenu() { return NewMenu(false); }
HMENU CreatePopupMenu() { return NewMenu(true); }

BOOL DestroyMenu(HMENU menu) {
  Menu* m = FindMenu(menu);
  if (!m) return FALSE;
  // The submenu handles are copied out because erasing the menu frees its items. The menu is
  // erased before its submenus are visited, so a menu that contains itself is not found a second
  // time and the recursion ends.
  std::vector<HMENU> subs;
  for (auto& it : m->items)
    if (it.submenu) subs.push_back(it.submenu);
  D().menus.erase(menu);
  for (HMENU s : subs) DestroyMenu(s);
  return TRUE;
}

BOOL IsMenu(HMENU menu) { return FindMenu(menu) ? TRUE : FALSE; }

BOOL AppendMenuW(HMENU menu, UINT flags, UINT_PTR id_or_popup, LPCWSTR text) {
  Menu* m = FindMenu(menu);
  if (!m) return FALSE;
  m->items.push_back(MakeItem(flags, id_or_popup, text));
  return TRUE;
}

BOOL InsertMenuW(HMENU menu, UINT position, UINT flags, UINT_PTR id_or_popup, LPCWSTR text) {
  Menu* m = FindMenu(menu);
  if (!m) return FALSE;
  // Position -1 appends, whichever lookup mode the flags give.
  if (position == static_cast<UINT>(-1)) return AppendMenuW(menu, flags, id_or_popup, text);
  size_t at = m->items.size();
  if (flags & MF_BYPOSITION) {
    // A position past the end is treated as the end.
    at = std::min<size_t>(position, m->items.size());
  } else {
    Menu* owner = nullptr;
    size_t index = 0;
    // By command, the new item goes directly before the found one, in the submenu where that one
    // lives.
    if (!Locate(menu, position, MF_BYCOMMAND, &owner, &index)) return FALSE;
    owner->items.insert(owner->items.begin() + static_cast<long>(index),
                        MakeItem(flags, id_or_popup, text));
    return TRUE;
  }
  m->items.insert(m->items.begin() + static_cast<long>(at), MakeItem(flags, id_or_popup, text));
  return TRUE;
}

BOOL ModifyMenuW(HMENU menu, UINT position, UINT flags, UINT_PTR id_or_popup, LPCWSTR text) {
  MenuItem* it = Locate(menu, position, flags);
  // On success the item is replaced whole, so a check mark or grayed state survives only if the
  // new flags repeat it.
  if (!it) return FALSE;
  *it = MakeItem(flags, id_or_popup, text);
  return TRUE;
}

BOOL RemoveMenu(HMENU menu, UINT position, UINT flags) {
  Menu* owner = nullptr;
  size_t index = 0;
  if (!Locate(menu, position, flags, &owner, &index)) return FALSE;
  owner->items.erase(owner->items.begin() + static_cast<long>(index));
  return TRUE;
}

BOOL DeleteMenu(HMENU menu, UINT position, UINT flags) {
  Menu* owner = nullptr;
  size_t index = 0;
  MenuItem* it = Locate(menu, position, flags, &owner, &index);
  if (!it) return FALSE;
  // Read before the erase, which leaves the item pointer invalid.
  HMENU sub = it->submenu;
  owner->items.erase(owner->items.begin() + static_cast<long>(index));
  if (sub) DestroyMenu(sub);  // DeleteMenu destroys the submenu, RemoveMenu does not
  return TRUE;
}

int GetMenuItemCount(HMENU menu) {
  Menu* m = FindMenu(menu);
  return m ? static_cast<int>(m->items.size()) : -1;
}

UINT GetMenuItemID(HMENU menu, int position) {
  Menu* m = FindMenu(menu);
  if (!m || position < 0 || static_cast<size_t>(position) >= m->items.size())
    return static_cast<UINT>(-1);
  const MenuItem& it = m->items[static_cast<size_t>(position)];
  // An item that opens a submenu has no command of its own and reports -1, like a bad position.
  return it.submenu ? static_cast<UINT>(-1) : static_cast<UINT>(it.id);
}

HMENU GetSubMenu(HMENU menu, int position) {
  Menu* m = FindMenu(menu);
  if (!m || position < 0 || static_cast<size_t>(position) >= m->items.size()) return nullptr;
  return m->items[static_cast<size_t>(position)].submenu;
}

int GetMenuStringW(HMENU menu, UINT item, LPWSTR buffer, int max_count, UINT flags) {
  MenuItem* it = Locate(menu, item, flags);
  if (!it) return 0;
  // Without a usable buffer the full length is returned, so a caller can size one.
  if (!buffer || max_count <= 0) return static_cast<int>(it->text.size());
  // One place is kept for the terminator: "Print" with max_count 4 is copied as "Pri" and returns
  // 3.
  int n = std::min<int>(static_cast<int>(it->text.size()), max_count - 1);
  std::copy_n(it->text.begin(), n, buffer);
  buffer[n] = 0;
  return n;
}

DWORD CheckMenuItem(HMENU menu, UINT item, UINT check) {
  // One argument carries both the lookup mode and the new state.
  MenuItem* it = Locate(menu, item, check);
  if (!it) return static_cast<DWORD>(-1);
  DWORD old = it->flags & MF_CHECKED;
  if (check & MF_CHECKED)
    it->flags |= MF_CHECKED;
  else
    it->flags &= ~MF_CHECKED;
  return old;
}

BOOL EnableMenuItem(HMENU menu, UINT item, UINT enable) {
  MenuItem* it = Locate(menu, item, enable);
  if (!it) return -1;
  // The previous state is returned, so a caller can put it back; -1 is kept for an item that was
  // not found.
  UINT old = it->flags & (MF_GRAYED | MF_DISABLED);
  // Enabled means that neither bit is set. Other flags, such as a check mark, are kept.
  it->flags = (it->flags & ~(MF_GRAYED | MF_DISABLED)) | (enable & (MF_GRAYED | MF_DISABLED));
  return static_cast<BOOL>(old);
}

UINT GetMenuState(HMENU menu, UINT item, UINT flags) {
  MenuItem* it = Locate(menu, item, flags);
  if (!it) return static_cast<UINT>(-1);
  UINT state = it->flags & ~MF_POPUP;
  // The submenu's item count goes above the low byte: three items add 0x300.
  if (it->submenu) state |= static_cast<UINT>(GetMenuItemCount(it->submenu)) << 8 | MF_POPUP;
  return state;
}

BOOL CheckMenuRadioItem(HMENU menu, UINT first, UINT last, UINT check, UINT flags) {
  bool any = false;
  for (UINT i = first; i <= last; ++i) {
    MenuItem* it = Locate(menu, i, flags);
    // Gaps in the range are allowed. The call succeeds if at least one item was found, even when
    // that is not the one to check.
    if (!it) continue;
    any = true;
    if (i == check)
      it->flags |= MF_CHECKED;
    else
      it->flags &= ~MF_CHECKED;
  }
  return any ? TRUE : FALSE;
}

BOOL SetMenuDefaultItem(HMENU menu, UINT item, UINT by_position) {
  Menu* m = FindMenu(menu);
  if (!m) return FALSE;
  // The old default is cleared before the lookup, so an item that is not found leaves this menu
  // without one.
  for (auto& it : m->items) it.flags &= ~MF_DEFAULT;
  MenuItem* it = Locate(menu, item, by_position ? MF_BYPOSITION : MF_BYCOMMAND);
  if (!it) return FALSE;
  it->flags |= MF_DEFAULT;
  return TRUE;
}

HMENU GetMenu(HWND hwnd) {
  Window* w = Find(hwnd);
  return w && !(w->style & WS_CHILD) ? w->menu : nullptr;
}

BOOL SetMenu(HWND hwnd, HMENU menu) {
  Window* w = Find(hwnd);
  // Child windows have no menu, and GetMenu applies the same rule.
  if (!w || (w->style & WS_CHILD)) return FALSE;
  w->menu = menu;
  return TRUE;
}

BOOL TrackPopupMenuEx(HMENU menu, UINT flags, int x, int y, HWND owner, TPMPARAMS* params) {
  Menu* m = FindMenu(menu);
  if (!m) return FALSE;
  sw::test::PopupMenuRecord rec;
  rec.flags = flags;
  rec.x = x;
  rec.y = y;
  rec.owner = owner;
  if (params) rec.exclude = params->rcExclude;
  for (const auto& it : m->items)
    rec.items.push_back(
        sw::test::PopupMenuRecord::Item{static_cast<UINT>(it.id), it.flags, it.text, it.submenu});
  if (!(flags & TPM_NONOTIFY) && owner) {
    SendMessageW(owner, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(menu), 0);
  }
  UINT chosen = sw::test::detail::AnswerPopupMenu(rec);
  // The owner may have been destroyed while handling the earlier message or during the answer, so
  // it is checked again.
  if (!(flags & TPM_NONOTIFY) && owner && IsWindow(owner))
    SendMessageW(owner, WM_UNINITMENUPOPUP, reinterpret_cast<WPARAM>(menu), 0);
  // The caller gets the command as the result, 0 for no choice, and no WM_COMMAND is posted.
  if (flags & TPM_RETURNCMD) return static_cast<BOOL>(chosen);
  // Posted rather than sent, so the owner handles the command after this call has returned.
  if (chosen && owner && !(flags & TPM_NONOTIFY)) PostMessageW(owner, WM_COMMAND, chosen, 0);
  return TRUE;
}

BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int, HWND owner, const RECT*) {
  return TrackPopupMenuEx(menu, flags, x, y, owner, nullptr);
}

// ---- Accelerators ---------------------------------------------------------------------------

HACCEL CreateAcceleratorTableW(const ACCEL* entries, int count) {
  if (!entries || count <= 0) return nullptr;
  HACCEL h = static_cast<HACCEL>(NewHandle());
  // The entries are copied, so the caller's array need not outlive the call.
  D().accels[h] = std::vector<ACCEL>(entries, entries + count);
  return h;
}

BOOL DestroyAcceleratorTable(HACCEL table) { return D().accels.erase(table) ? TRUE : FALSE; }

int CopyAcceleratorTableW(HACCEL table, ACCEL* entries, int count) {
  auto it = D().accels.find(table);
  if (it == D().accels.end()) return 0;
  // A null array asks for the number of entries.
  if (!entries) return static_cast<int>(it->second.size());
  int n = std::min<int>(count, static_cast<int>(it->second.size()));
  std::copy_n(it->second.begin(), n, entries);
  return n;
}

int TranslateAcceleratorW(HWND hwnd, HACCEL table, MSG* msg) {
  if (!msg || !hwnd) return 0;
  auto it = D().accels.find(table);
  if (it == D().accels.end()) return 0;
  bool key = msg->message == WM_KEYDOWN || msg->message == WM_SYSKEYDOWN;
  bool chr = msg->message == WM_CHAR || msg->message == WM_SYSCHAR;
  if (!key && !chr) return 0;
  bool shift = GetKeyState(VK_SHIFT) < 0, ctrl = GetKeyState(VK_CONTROL) < 0,
       alt = GetKeyState(VK_MENU) < 0;
  for (const ACCEL& a : it->second) {
    bool virt = (a.fVirt & FVIRTKEY) != 0;
    // Virtual-key entries match only key-down messages, and the others only character messages.
    if (virt != key) continue;
    if (a.key != msg->wParam) continue;
    // Modifiers must match exactly: an entry for Ctrl+S does not fire while Shift is also held.
    // Character entries skip this test.
    if (virt && (((a.fVirt & FSHIFT) != 0) != shift || ((a.fVirt & FCONTROL) != 0) != ctrl ||
                 ((a.fVirt & FALT) != 0) != alt))
      continue;
    // The high word 1 marks a command from an accelerator. It is sent, so it has been handled when
    // 1 tells the caller that the message is used up. Later entries are not tried.
    SendMessageW(hwnd, WM_COMMAND, MAKEWPARAM(a.cmd, 1), 0);
    return 1;
  }
  return 0;
}
