// dialog_template.h — reading and writing the binary dialog templates (DLGTEMPLATEEX with
// DLGITEMTEMPLATEEX items, and the classic DLGTEMPLATE/DLGITEMTEMPLATE form) as plain structs.
// Coordinates are dialog units. Class and text may be ordinals (0x0080 Button, 0x0081 Edit,
// 0x0082 Static, 0x0083 ListBox, 0x0084 ScrollBar, 0x0085 ComboBox; a text ordinal names an
// icon or bitmap resource).
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/windef.h"

namespace sw {

// A string or an ordinal (ordinal != 0 wins).
struct NameOrId {
  std::u16string name;
  WORD id = 0;
  bool empty() const { return id == 0 && name.empty(); }
};

struct DialogItemTemplate {
  DWORD help_id = 0;
  DWORD ex_style = 0;
  DWORD style = 0;
  short x = 0, y = 0, cx = 0, cy = 0;
  DWORD id = 0;
  NameOrId window_class;
  NameOrId title;
  std::vector<std::uint8_t> creation_data;
};

struct DialogTemplate {
  bool extended = true;
  DWORD help_id = 0;
  DWORD ex_style = 0;
  DWORD style = 0;
  short x = 0, y = 0, cx = 0, cy = 0;
  NameOrId menu;
  NameOrId window_class;
  std::u16string title;
  // Font (DS_SETFONT / DS_SHELLFONT).
  WORD point_size = 0;
  WORD weight = 400;
  BYTE italic = 0;
  BYTE charset = 1;
  std::u16string typeface;
  std::vector<DialogItemTemplate> items;
};

// Reads a template of at most `size` bytes. nullopt when it is malformed or runs past `size`
// (item counts are checked against the bytes left before anything is reserved).
std::optional<DialogTemplate> ParseDialogTemplate(const void* data, size_t size);
// Writes the DLGTEMPLATEEX form (or the classic form when !extended), DWORD-aligned items.
std::vector<std::uint8_t> WriteDialogTemplate(const DialogTemplate& t);

}  // namespace sw
