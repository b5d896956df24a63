// rc_binary.h — the binary layouts the resource compiler writes (little-endian, UTF-16 texts).
//
// The same plain structs that platform/win/kernel/templates.h reads are written here, so a
// template written by EncodeDialog reads back with ParseDialogTemplate.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/win/kernel/templates.h"

namespace rc {

using Bytes = std::vector<std::uint8_t>;

// An RT_STRING block: 16 entries, each a 16-bit count then that many UTF-16 units, no terminator.
// Throws std::length_error for a text longer than 65535 units.
Bytes EncodeStringBlock(const std::array<std::u16string, 16>& entries);

// A DLGTEMPLATEEX with DLGITEMTEMPLATEEX items (the `extended` flag is ignored: always written in
// the extended form). The font block is written when style has kTemplateHasFontStyle.
Bytes EncodeDialog(const DialogTemplate& dialog);

// A menu: the classic template when !menu.extended (types are the MF_ flags; MF_POPUP and MF_END
// are set by the writer), else the extended one (MENUEX).
Bytes EncodeMenu(const MenuTemplate& menu);

// ACCELTABLEENTRY records, the last marked with 0x80.
Bytes EncodeAccelerators(const std::vector<AcceleratorEntry>& entries);

// One node of a VS_VERSIONINFO tree.
struct VersionNode {
  std::u16string key;
  bool block = false;  // a BLOCK: no value of its own, type 1
  bool isText = false;
  std::u16string text;  // a text value (written with its NUL)
  Bytes binary;         // a binary value
  std::vector<VersionNode> children;
};
// Writes a node and its children (lengths, padding to 4 bytes, type 1 for text values).
Bytes EncodeVersionNode(const VersionNode& node);

// Bytes of a VS_FIXEDFILEINFO record.
Bytes EncodeFixedFileInfo(std::uint32_t fileMS, std::uint32_t fileLS, std::uint32_t productMS,
                          std::uint32_t productLS, std::uint32_t flagsMask, std::uint32_t flags,
                          std::uint32_t os, std::uint32_t type, std::uint32_t subtype);

}  // namespace rc
