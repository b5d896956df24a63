// templates.h — readers of the binary dialog, menu and accelerator templates of a module's
// resources, producing plain structs that the window side builds dialogs, menus and accelerator
// tables from.
//
// Layouts read (little-endian, UTF-16 texts, each as the platform stores it):
// - dialogs: DLGTEMPLATEEX (version 1, signature 0xFFFF) with DLGITEMTEMPLATEEX items, and the
//   classic DLGTEMPLATE with DLGITEMTEMPLATE items; items start on 4-byte boundaries;
// - menus: the classic template (header version 0) and the extended one (header version 1);
// - accelerators: arrays of 8-byte ACCELTABLEENTRY records, the last marked with 0x80.
// Every reader checks each field against the bytes given: a truncated or damaged template gives
// false, never a read outside the buffer. Counts are checked against the remaining bytes.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "platform/base/windef.h"

// A name-or-ordinal field: an ordinal (0xFFFF followed by a 16-bit value) or a text (possibly
// empty, the field's "none").
struct NameOrOrdinal {
  bool isOrdinal = false;
  WORD ordinal = 0;
  std::u16string text;

  bool empty() const { return !isOrdinal && text.empty(); }
};

// Atoms of the predefined control classes as item class ordinals.
inline constexpr WORD kClassAtomButton = 0x80;
inline constexpr WORD kClassAtomEdit = 0x81;
inline constexpr WORD kClassAtomStatic = 0x82;
inline constexpr WORD kClassAtomListBox = 0x83;
inline constexpr WORD kClassAtomScrollBar = 0x84;
inline constexpr WORD kClassAtomComboBox = 0x85;
// "BUTTON", "EDIT", "STATIC", "LISTBOX", "SCROLLBAR", "COMBOBOX" for atoms 0x80-0x85, else empty.
std::u16string ClassNameOfAtom(WORD atom);

// The dialog style bit (DS_SETFONT) that says a font block follows the title.
inline constexpr DWORD kTemplateHasFontStyle = 0x40;

struct DialogItemTemplate {
  DWORD helpId = 0;
  DWORD style = 0;
  DWORD exStyle = 0;
  SHORT x = 0, y = 0, cx = 0, cy = 0;  // dialog units
  DWORD id = 0;
  NameOrOrdinal windowClass;       // an atom 0x80..0x85 or a registered class name
  NameOrOrdinal title;             // text, or an ordinal (e.g. an icon's resource id)
  std::vector<BYTE> creationData;  // the item's extra bytes, without their count word
};

struct DialogTemplate {
  bool extended = false;  // DLGTEMPLATEEX
  DWORD helpId = 0;
  DWORD style = 0;
  DWORD exStyle = 0;
  SHORT x = 0, y = 0, cx = 0, cy = 0;  // dialog units
  NameOrOrdinal menu;
  NameOrOrdinal windowClass;
  std::u16string title;
  // Present when style has kTemplateHasFontStyle (weight, italic and charset only in the
  // extended form).
  bool hasFont = false;
  WORD pointSize = 0;
  WORD weight = 0;
  BYTE italic = 0;
  BYTE charset = 0;
  std::u16string typeface;
  std::vector<DialogItemTemplate> items;
};

// Parses a dialog template of `size` bytes at `data` (either form).
bool ParseDialogTemplate(const void* data, std::size_t size, DialogTemplate* out);

// Menu item flags of the classic template (the MF_ values) and types/states of the extended one
// (the MFT_/MFS_ values).
inline constexpr WORD MF_GRAYED_FLAG = 0x0001, MF_DISABLED_FLAG = 0x0002, MF_CHECKED_FLAG = 0x0008,
                      MF_POPUP_FLAG = 0x0010, MF_MENUBARBREAK_FLAG = 0x0020,
                      MF_MENUBREAK_FLAG = 0x0040, MF_END_FLAG = 0x0080, MF_HELP_FLAG = 0x4000;
inline constexpr DWORD MFT_SEPARATOR_TYPE = 0x00000800, MFT_RIGHTJUSTIFY_TYPE = 0x00004000,
                       MFT_RADIOCHECK_TYPE = 0x00000200;
inline constexpr DWORD MFS_GRAYED_STATE = 0x00000003, MFS_CHECKED_STATE = 0x00000008,
                       MFS_DEFAULT_STATE = 0x00001000;

struct MenuTemplateItem {
  // Classic: the item's MF_ flags without MF_END/MF_POPUP; extended: its MFT_ type.
  DWORD type = 0;
  // Classic: 0; extended: its MFS_ state.
  DWORD state = 0;
  DWORD id = 0;            // command id (0 for popups of classic menus and for separators)
  DWORD helpId = 0;        // extended popups only
  std::u16string text;     // "&" marks the mnemonic; "\t" separates the accelerator text
  bool separator = false;  // classic: id 0 with no text and no popup; extended: MFT_SEPARATOR
  bool popup = false;
  std::vector<MenuTemplateItem> children;  // the popup's items
};

struct MenuTemplate {
  bool extended = false;                // MENUEX
  DWORD helpId = 0;                     // extended only
  std::vector<MenuTemplateItem> items;  // the top level
};

// Parses a menu template of `size` bytes (classic or extended).
bool ParseMenuTemplate(const void* data, std::size_t size, MenuTemplate* out);

// Accelerator flags (the platform's FVIRTKEY, FNOINVERT, FSHIFT, FCONTROL and FALT values).
inline constexpr BYTE kAccelVirtKey = 0x01, kAccelNoInvert = 0x02, kAccelShift = 0x04,
                      kAccelControl = 0x08, kAccelAlt = 0x10;

struct AcceleratorEntry {
  BYTE flags = 0;  // kAccel* bits; the end mark removed
  WORD key = 0;    // virtual-key code with kAccelVirtKey, else the character
  WORD command = 0;
};

// Parses an accelerator table of `size` bytes; stops after the entry marked last (or at the end of
// the bytes when none is marked). False for a size that is not a whole number of entries or 0.
bool ParseAcceleratorTable(const void* data, std::size_t size, std::vector<AcceleratorEntry>* out);
