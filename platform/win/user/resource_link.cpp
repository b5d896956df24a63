// resource_link.cpp — window objects built from a module's resources: menus, accelerator
// tables and dialog templates (module icons and bitmaps are in image_resources.cpp). Resources are
// looked up in the user-interface language first, then as FindResourceW chooses.
#include <map>

#include "platform/win/gdi/gdi.h"
#include "platform/win/kernel/resources.h"
#include "platform/win/kernel/templates.h"
#include "platform/win/user/dialog.h"
#include "platform/win/user/winuser.h"

namespace sw {

// Turns menu and accelerator resources into live handles in stages: the raw bytes are copied out
// of the module, a template parser turns them into entries, and the entries are replayed through
// the ordinary window calls. Both loaders give a null handle when the resource is missing, empty
// or does not parse, before they create a menu or table.
std::optional<std::vector<std::uint8_t>> LoadResourceBytes(HINSTANCE instance, LPCWSTR type,
                                                           LPCWSTR name) {
  HRSRC r = FindResourceExW(instance, type, name, GetUserDefaultUILanguage());
  // The two lookups take type and name in opposite order.
  if (!r) r = FindResourceW(instance, name, type);
  if (!r) return std::nullopt;
  HGLOBAL g = LoadResource(instance, r);
  const auto* p = static_cast<const std::uint8_t*>(LockResource(g));
  DWORD n = SizeofResource(instance, r);
  if (!p || !n) return std::nullopt;
  return std::vector<std::uint8_t>(p, p + n);
}

}  // namespace sw

namespace {

// Calls itself for each popup, so nesting in the template becomes nesting of menus. The separator
// test comes first, so a separator's flags, id and text are ignored.
void AppendItems(HMENU menu, const std::vector<MenuTemplateItem>& items, bool extended) {
  for (const auto& it : items) {
    UINT flags = MF_STRING;
    if (extended) {
      if (it.state & MFS_GRAYED_STATE) flags |= MF_GRAYED;
      if (it.state & MFS_CHECKED_STATE) flags |= MF_CHECKED;
      if (it.state & MFS_DEFAULT_STATE) flags |= MF_DEFAULT;
    } else {
      // In the plain format the type word already holds MF_ bits. The mask lets through only
      // appearance and layout bits; MF_POPUP is added below, where there is a real submenu handle
      // to go with it.
      flags |= it.type & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_MENUBARBREAK | MF_MENUBREAK);
    }
    if (it.separator) {
      AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    } else if (it.popup) {
      HMENU sub = CreatePopupMenu();
      AppendItems(sub, it.children, extended);
      // The submenu handle takes the place of the item id here, so a popup's own id is dropped.
      AppendMenuW(menu, flags | MF_POPUP, reinterpret_cast<UINT_PTR>(sub), it.text.c_str());
    } else {
      AppendMenuW(menu, flags, it.id, it.text.c_str());
    }
  }
}

}  // namespace

HMENU LoadMenuW(HINSTANCE instance, LPCWSTR name) {
  auto bytes = sw::LoadResourceBytes(instance, RT_MENU, name);
  if (!bytes) return nullptr;
  MenuTemplate t;
  if (!ParseMenuTemplate(bytes->data(), bytes->size(), &t)) return nullptr;
  HMENU menu = CreateMenu();
  AppendItems(menu, t.items, t.extended);
  return menu;
}

HACCEL LoadAcceleratorsW(HINSTANCE instance, LPCWSTR name) {
  auto bytes = sw::LoadResourceBytes(instance, RT_ACCELERATOR, name);
  if (!bytes) return nullptr;
  std::vector<AcceleratorEntry> entries;
  // A table that parses but holds no entries counts as a failure too.
  if (!ParseAcceleratorTable(bytes->data(), bytes->size(), &entries) || entries.empty())
    return nullptr;
  std::vector<ACCEL> table;
  for (const auto& e : entries) table.push_back(ACCEL{e.flags, e.key, e.command});
  return CreateAcceleratorTableW(table.data(), static_cast<int>(table.size()));
}
