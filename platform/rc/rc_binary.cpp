// rc_binary.cpp — writers of the string-block, dialog, menu, accelerator and version layouts.
#include "platform/rc/rc_binary.h"

#include <stdexcept>

namespace rc {

namespace {

// Turns the plain template structs into little-endian byte blocks. The public encoders each fill a
// Writer of their own from the first byte and move the buffer out at the end, so Align4 pads
// relative to the start of that block. Menus and version trees recurse: menu items append to one
// shared Writer, while a version child is encoded apart and then appended at a 4-byte boundary,
// which keeps its own padding right. Word keeps just the low 16 bits of its argument, so ranges
// have to be checked before it is called.
class Writer {
 public:
  void Word(std::uint32_t v) {
    bytes_.push_back(static_cast<std::uint8_t>(v & 0xFF));
    bytes_.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
  }
  void Dword(std::uint32_t v) {
    Word(v & 0xFFFF);
    Word(v >> 16);
  }
  void Byte(std::uint8_t v) { bytes_.push_back(v); }
  void Text(const std::u16string& s) {
    for (char16_t c : s) Word(c);
    Word(0);
  }
  // An ordinal is two words, FFFF then the number; a text ends in a NUL. An empty text is thus one
  // zero word, which in a dialog template means no menu or the default class.
  void NameOrOrd(const NameOrOrdinal& f) {
    if (f.isOrdinal) {
      Word(0xFFFF);
      Word(f.ordinal);
    } else {
      Text(f.text);
    }
  }
  void Align4() {
    while (bytes_.size() % 4) bytes_.push_back(0);
  }
  void Append(const Bytes& b) { bytes_.insert(bytes_.end(), b.begin(), b.end()); }
  void PatchWord(std::size_t at, std::uint32_t v) {
    bytes_[at] = static_cast<std::uint8_t>(v & 0xFF);
    bytes_[at + 1] = static_cast<std::uint8_t>((v >> 8) & 0xFF);
  }
  std::size_t size() const { return bytes_.size(); }
  Bytes& bytes() { return bytes_; }

 private:
  Bytes bytes_;
};

void WriteMenuItems(Writer& w, const std::vector<MenuTemplateItem>& items) {
  for (std::size_t i = 0; i < items.size(); ++i) {
    const MenuTemplateItem& item = items[i];
    bool last = i + 1 == items.size();
    std::uint32_t flags = item.type & 0xFFFF;
    if (item.popup) flags |= MF_POPUP_FLAG;
    // Readers find the end of a level by this flag, since no item count is stored.
    if (last) flags |= MF_END_FLAG;
    w.Word(flags);
    // A popup has no id word in the classic form; its children follow its text directly.
    if (!item.popup) w.Word(item.separator ? 0 : item.id);
    w.Text(item.separator ? std::u16string() : item.text);
    if (item.popup) WriteMenuItems(w, item.children);
  }
}

void WriteMenuExItems(Writer& w, const std::vector<MenuTemplateItem>& items) {
  for (std::size_t i = 0; i < items.size(); ++i) {
    const MenuTemplateItem& item = items[i];
    bool last = i + 1 == items.size();
    w.Dword(item.type | (item.separator ? MFT_SEPARATOR_TYPE : 0));
    w.Dword(item.state);
    w.Dword(item.id);
    w.Word((last ? 0x80 : 0) | (item.popup ? 0x01 : 0));
    w.Text(item.text);
    // Pads after the text so that the help id, or the next item, starts on a 4-byte boundary.
    w.Align4();
    if (item.popup) {
      w.Dword(item.helpId);
      WriteMenuExItems(w, item.children);
    }
  }
}

}  // namespace

Bytes EncodeStringBlock(const std::array<std::u16string, 16>& entries) {
  Writer w;
  for (const std::u16string& s : entries) {
    if (s.size() > 0xFFFF) throw std::length_error("string longer than 65535 units");
    // An unused slot writes a count of 0, the same as an empty text.
    w.Word(static_cast<std::uint32_t>(s.size()));
    for (char16_t c : s) w.Word(c);
  }
  // bytes() returns a reference, so without std::move the whole buffer would be copied.
  return std::move(w.bytes());
}

Bytes EncodeDialog(const DialogTemplate& d) {
  Writer w;
  w.Word(1);
  w.Word(0xFFFF);
  w.Dword(d.helpId);
  w.Dword(d.exStyle);
  w.Dword(d.style);
  w.Word(static_cast<std::uint32_t>(d.items.size()));
  w.Word(static_cast<std::uint16_t>(d.x));
  w.Word(static_cast<std::uint16_t>(d.y));
  w.Word(static_cast<std::uint16_t>(d.cx));
  w.Word(static_cast<std::uint16_t>(d.cy));
  w.NameOrOrd(d.menu);
  w.NameOrOrd(d.windowClass);
  w.Text(d.title);
  if (d.style & kTemplateHasFontStyle) {
    w.Word(d.pointSize);
    w.Word(d.weight);
    w.Byte(d.italic);
    w.Byte(d.charset);
    w.Text(d.typeface);
  }
  for (const DialogItemTemplate& item : d.items) {
    w.Align4();
    w.Dword(item.helpId);
    w.Dword(item.exStyle);
    w.Dword(item.style);
    w.Word(static_cast<std::uint16_t>(item.x));
    w.Word(static_cast<std::uint16_t>(item.y));
    w.Word(static_cast<std::uint16_t>(item.cx));
    w.Word(static_cast<std::uint16_t>(item.cy));
    w.Dword(item.id);
    w.NameOrOrd(item.windowClass);
    w.NameOrOrd(item.title);
    w.Word(static_cast<std::uint32_t>(item.creationData.size()));
    w.Append(item.creationData);
  }
  return std::move(w.bytes());
}

Bytes EncodeMenu(const MenuTemplate& menu) {
  Writer w;
  if (!menu.extended) {
    w.Word(0);
    w.Word(0);
    WriteMenuItems(w, menu.items);
  } else {
    w.Word(1);
    // 4 is the size of the help id that stands before the first item.
    w.Word(4);
    w.Dword(menu.helpId);
    WriteMenuExItems(w, menu.items);
  }
  return std::move(w.bytes());
}

Bytes EncodeAccelerators(const std::vector<AcceleratorEntry>& entries) {
  Writer w;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const AcceleratorEntry& e = entries[i];
    w.Word(e.flags | (i + 1 == entries.size() ? 0x80 : 0));
    w.Word(e.key);
    w.Word(e.command);
    w.Word(0);
  }
  return std::move(w.bytes());
}

Bytes EncodeVersionNode(const VersionNode& node) {
  Writer w;
  w.Word(0);  // length, patched below
  // Counted in UTF-16 units with the NUL for a text, but in bytes for binary data: "1.0" gives 4,
  // a fixed file info gives 52.
  std::uint32_t valueLength = node.block    ? 0
                              : node.isText ? static_cast<std::uint32_t>(node.text.size() + 1)
                                            : static_cast<std::uint32_t>(node.binary.size());
  w.Word(valueLength);
  w.Word(node.block || node.isText ? 1 : 0);
  w.Text(node.key);
  w.Align4();
  if (node.block) {
  } else if (node.isText) {
    w.Text(node.text);
  } else {
    w.Append(node.binary);
  }
  for (const VersionNode& child : node.children) {
    w.Align4();
    w.Append(EncodeVersionNode(child));
  }
  // The length covers the children too. An oversized value also ends up here, so a value length
  // cut to 16 bits is never returned.
  if (w.size() > 0xFFFF) throw std::length_error("version block longer than 65535 bytes");
  w.PatchWord(0, static_cast<std::uint32_t>(w.size()));
  return std::move(w.bytes());
}

Bytes EncodeFixedFileInfo(std::uint32_t fileMS, std::uint32_t fileLS, std::uint32_t productMS,
                          std::uint32_t productLS, std::uint32_t flagsMask, std::uint32_t flags,
                          std::uint32_t os, std::uint32_t type, std::uint32_t subtype) {
  Writer w;
  for (std::uint32_t v : {0xFEEF04BDu, 0x00010000u, fileMS, fileLS, productMS, productLS, flagsMask,
                          flags, os, type, subtype, 0u, 0u})
    w.Dword(v);
  return std::move(w.bytes());
}

}  // namespace rc
