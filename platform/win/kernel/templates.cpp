// templates.cpp — bounds-checked readers of dialog, menu and accelerator templates.
#include "platform/win/kernel/templates.h"

namespace {

// A cursor over a byte range; every read checks the remaining bytes and latches failure.
class Reader {
 public:
  // Null data counts as zero bytes, so the first read fails instead of dereferencing the pointer.
  Reader(const void* data, std::size_t size)
      : begin_(static_cast<const BYTE*>(data)), size_(data ? size : 0) {}

  bool ok() const { return ok_; }
  std::size_t offset() const { return offset_; }
  // Gives 0 once a read has failed, whatever the offset still is.
  std::size_t remaining() const { return ok_ ? size_ - offset_ : 0; }
  // Looks at the position only. After a failed read the offset stays put, so loops must test ok()
  // as well or they would not end.
  bool AtEnd() const { return offset_ >= size_; }

  // Assembles the value byte by byte, so neither the alignment of the data nor the host's byte
  // order matters: bytes 34 12 give 0x1234. A failed read gives 0 and does not move.
  WORD Word() {
    if (!Need(2)) return 0;
    WORD v = static_cast<WORD>(begin_[offset_] | (begin_[offset_ + 1] << 8));
    offset_ += 2;
    return v;
  }
  DWORD Dword() {
    // Two separate statements fix the order, low word first; inside one expression the two calls
    // could run in either order.
    DWORD lo = Word();
    DWORD hi = Word();
    return lo | (hi << 16);
  }
  BYTE Byte() {
    if (!Need(1)) return 0;
    return begin_[offset_++];
  }
  SHORT Short() { return static_cast<SHORT>(Word()); }

  std::u16string Text() {
    std::u16string text;
    for (;;) {
      WORD c = Word();
      // The terminating zero is consumed but not stored. Text that runs out of bytes before a zero
      // stops here too, with the failure latched by Word().
      if (!ok_ || c == 0) break;
      text += static_cast<char16_t>(c);
    }
    return text;
  }

  NameOrOrdinal NameOrOrd() {
    NameOrOrdinal field;
    if (!Need(2)) return field;
    // Peeks without advancing, because a first word other than 0xFFFF is already the first
    // character and Text() must read it again. Bytes FF FF 80 00 give ordinal 0x80; a lone zero
    // word gives empty text and takes 2 bytes.
    WORD first = static_cast<WORD>(begin_[offset_] | (begin_[offset_ + 1] << 8));
    if (first == 0xFFFF) {
      Word();
      field.isOrdinal = true;
      field.ordinal = Word();
    } else {
      field.text = Text();
    }
    return field;
  }

  std::vector<BYTE> Bytes(std::size_t n) {
    // Checked before the vector is built, so a length taken from the data cannot cause an
    // allocation larger than the input.
    if (!Need(n)) return {};
    std::vector<BYTE> bytes(begin_ + offset_, begin_ + offset_ + n);
    offset_ += n;
    return bytes;
  }

  void Align4() {
    // Rounds up relative to the start of the buffer, not to the memory address: 5 becomes 8, and 8
    // stays 8.
    std::size_t aligned = (offset_ + 3) & ~static_cast<std::size_t>(3);
    // Padding after the last field may be missing at the very end of a template.
    offset_ = aligned <= size_ ? aligned : size_;
  }

 private:
  bool Need(std::size_t n) {
    // offset_ never exceeds size_, so the subtraction cannot wrap, whereas offset_ + n could. Once
    // ok_ is false each later read fails too, which lets callers read several fields and test ok()
    // once.
    if (!ok_ || n > size_ - offset_) {
      ok_ = false;
      return false;
    }
    return true;
  }

  const BYTE* begin_;
  std::size_t size_;
  std::size_t offset_ = 0;
  bool ok_ = true;
};

// The smallest item: 18 bytes (classic) or 24 (extended) of fixed fields, two 2-byte
// name-or-ordinal fields and the 2-byte extra count.
constexpr std::size_t kMinClassicItem = 18 + 2 + 2 + 2;
constexpr std::size_t kMinExtendedItem = 24 + 2 + 2 + 2;

// Reads one menu level and calls itself for each popup. The depth limit keeps nested popups in
// damaged data from exhausting the stack.
bool ReadMenuItemsClassic(Reader& r, std::vector<MenuTemplateItem>* items, int depth) {
  if (depth > 32) return false;
  for (;;) {
    MenuTemplateItem item;
    WORD flags = r.Word();
    if (!r.ok()) return false;
    item.popup = (flags & MF_POPUP_FLAG) != 0;
    item.type = flags & ~static_cast<WORD>(MF_END_FLAG | MF_POPUP_FLAG);
    // A classic popup stores no id word; its text follows the flags directly, so reading an id
    // here would swallow the first character.
    if (!item.popup) item.id = r.Word();
    item.text = r.Text();
    if (!r.ok()) return false;
    item.separator = !item.popup && item.id == 0 && item.text.empty();
    // The children's records come right after the popup's text, so they must be read before the
    // next sibling. With flags 0x0090 the item is both a popup and the last of its level: its
    // children are read first, then this level ends.
    if (item.popup && !ReadMenuItemsClassic(r, &item.children, depth + 1)) return false;
    items->push_back(std::move(item));
    if (flags & MF_END_FLAG) return true;
    if (r.AtEnd()) return true;  // a template without an end mark ends with its bytes
  }
}

bool ReadMenuItemsExtended(Reader& r, std::vector<MenuTemplateItem>* items, int depth) {
  if (depth > 32) return false;
  for (;;) {
    MenuTemplateItem item;
    item.type = r.Dword();
    item.state = r.Dword();
    item.id = r.Dword();
    WORD resInfo = r.Word();
    item.text = r.Text();
    // The text has variable length, and what follows it, a popup's help id or the next item,
    // starts on a 4-byte boundary.
    r.Align4();
    if (!r.ok()) return false;
    item.popup = (resInfo & 0x01) != 0;
    item.separator = (item.type & MFT_SEPARATOR_TYPE) != 0;
    if (item.popup) {
      item.helpId = r.Dword();
      if (!r.ok() || !ReadMenuItemsExtended(r, &item.children, depth + 1)) return false;
    }
    items->push_back(std::move(item));
    // The end mark closes only this level; the caller goes on with the siblings of the popup.
    if (resInfo & 0x80) return true;
    if (r.AtEnd()) return true;
  }
}

}  // namespace

std::u16string ClassNameOfAtom(WORD atom) {
  switch (atom) {
    case kClassAtomButton:
      return u"BUTTON";
    case kClassAtomEdit:
      return u"EDIT";
    case kClassAtomStatic:
      return u"STATIC";
    case kClassAtomListBox:
      return u"LISTBOX";
    case kClassAtomScrollBar:
      return u"SCROLLBAR";
    case kClassAtomComboBox:
      return u"COMBOBOX";
    default:
      return u"";
  }
}

// Parses into a local object and moves it to *out at the very end, so a failed parse leaves the
// caller's object as it was.
bool ParseDialogTemplate(const void* data, std::size_t size, DialogTemplate* out) {
  if (!out) return false;
  Reader r(data, size);
  DialogTemplate dlg;
  WORD first = r.Word();
  WORD second = r.Word();
  if (!r.ok()) return false;
  dlg.extended = first == 1 && second == 0xFFFF;
  WORD count = 0;
  if (dlg.extended) {
    dlg.helpId = r.Dword();
    dlg.exStyle = r.Dword();
    dlg.style = r.Dword();
  } else {
    // In the classic form the two words already read are the halves of the style: 0x0040 and
    // 0x8000 give 0x80000040.
    dlg.style = first | (static_cast<DWORD>(second) << 16);
    dlg.exStyle = r.Dword();
  }
  count = r.Word();
  dlg.x = r.Short();
  dlg.y = r.Short();
  dlg.cx = r.Short();
  dlg.cy = r.Short();
  dlg.menu = r.NameOrOrd();
  dlg.windowClass = r.NameOrOrd();
  dlg.title = r.Text();
  if (dlg.style & kTemplateHasFontStyle) {
    dlg.hasFont = true;
    dlg.pointSize = r.Word();
    if (dlg.extended) {
      dlg.weight = r.Word();
      dlg.italic = r.Byte();
      dlg.charset = r.Byte();
    }
    dlg.typeface = r.Text();
  }
  if (!r.ok()) return false;
  // The count comes from the data: check it against what the bytes can hold before reserving.
  std::size_t minItem = dlg.extended ? kMinExtendedItem : kMinClassicItem;
  // With 60 bytes left in the extended form, 60 / 30 + 1 allows at most 3 items. The limit is
  // loose by design of the + 1; the reads in the loop still catch a count that is too high.
  if (count > r.remaining() / minItem + 1) return false;
  dlg.items.reserve(count);
  for (WORD i = 0; i < count; ++i) {
    // Aligning before each item, not after, means the last one needs no padding behind it.
    r.Align4();
    DialogItemTemplate item;
    if (dlg.extended) {
      item.helpId = r.Dword();
      item.exStyle = r.Dword();
      item.style = r.Dword();
    } else {
      item.style = r.Dword();
      item.exStyle = r.Dword();
    }
    item.x = r.Short();
    item.y = r.Short();
    item.cx = r.Short();
    item.cy = r.Short();
    item.id = dlg.extended ? r.Dword() : r.Word();
    item.windowClass = r.NameOrOrd();
    item.title = r.NameOrOrd();
    WORD extra = r.Word();
    if (extra) item.creationData = r.Bytes(extra);
    if (!r.ok()) return false;
    dlg.items.push_back(std::move(item));
  }
  *out = std::move(dlg);
  return true;
}

bool ParseMenuTemplate(const void* data, std::size_t size, MenuTemplate* out) {
  if (!out) return false;
  Reader r(data, size);
  MenuTemplate menu;
  WORD version = r.Word();
  WORD headerOffset = r.Word();
  if (!r.ok()) return false;
  if (version == 0) {
    // Skips the extra header bytes between the offset word and the first item.
    if (headerOffset) r.Bytes(headerOffset);
    if (!r.ok()) return false;
    if (!r.AtEnd() && !ReadMenuItemsClassic(r, &menu.items, 0)) return false;
  } else if (version == 1) {
    // The offset counts from the end of the offset word to the first item; the help id follows
    // the offset word when there is room for it.
    std::size_t start = 4 + static_cast<std::size_t>(headerOffset);
    menu.helpId = headerOffset >= 4 ? r.Dword() : 0;
    if (!r.ok() || start > size) return false;
    // The offset is 4 here, or 8 when the help id was read, and the latter needs headerOffset >=
    // 4, so the difference is never negative. A headerOffset of 6 gives start 10 and skips 2
    // bytes.
    r.Bytes(start - r.offset());
    if (!r.ok()) return false;
    menu.extended = true;
    if (!r.AtEnd() && !ReadMenuItemsExtended(r, &menu.items, 0)) return false;
  } else {
    return false;
  }
  *out = std::move(menu);
  return true;
}

bool ParseAcceleratorTable(const void* data, std::size_t size, std::vector<AcceleratorEntry>* out) {
  // Whole 8-byte records mean that the four word reads of each round cannot run short.
  if (!out || !data || size == 0 || size % 8 != 0) return false;
  Reader r(data, size);
  std::vector<AcceleratorEntry> entries;
  while (!r.AtEnd()) {
    WORD flags = r.Word();
    AcceleratorEntry entry;
    entry.key = r.Word();
    entry.command = r.Word();
    r.Word();  // padding
    if (!r.ok()) return false;
    entry.flags = static_cast<BYTE>(flags & 0x7F);
    entries.push_back(entry);
    // Tests the raw word, since the stored flags have lost the mark, and does so after the push so
    // that the marked entry is kept: 0x89 is stored as 0x09 and ends the table.
    if (flags & 0x80) break;
  }
  *out = std::move(entries);
  return true;
}
