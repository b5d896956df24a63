// dialog_template.cpp — binary dialog template reader and writer.
#include "platform/win/user/dialog_template.h"

#include <cstring>

namespace sw {
namespace {

// Converts binary dialog templates, extended or classic, to DialogTemplate structs and back.
// Parsing walks a bounds-checked cursor through the header, the optional font block and then the
// items. A failed read latches an error flag and later Get calls yield zeros, so a run of fields
// needs just one check afterwards. Writing appends the same fields in the same order to a growing
// byte vector, so a change to the layout on one side must be mirrored on the other.
class Reader {
 public:
  Reader(const std::uint8_t* p, size_t n) : p_(p), n_(n) {}
  bool ok() const { return ok_; }
  size_t pos() const { return pos_; }
  size_t left() const { return n_ - pos_; }
  template <class T>
  T Get() {
    // Value-initialised so that a failed read returns zero rather than leftover memory.
    T v{};
    if (!ok_ || left() < sizeof(T)) {
      ok_ = false;
      return v;
    }
    // Copied bytewise because a field may sit at an address unsuitable for T, for instance after a
    // string of odd length.
    std::memcpy(&v, p_ + pos_, sizeof(T));
    pos_ += sizeof(T);
    return v;
  }
  std::u16string String() {
    std::u16string s;
    while (ok_) {
      auto c = Get<char16_t>();
      // A failed Get also returns 0, so ok_ is what tells a terminator from running out of data.
      if (!ok_ || c == 0) break;
      s += c;
    }
    return s;
  }
  NameOrId NameOrOrdinal() {
    NameOrId r;
    if (left() < 2) {
      ok_ = false;
      return r;
    }
    // Peeks at the first word without consuming it: unless it is 0 or 0xFFFF it is already the
    // first character of the name, and String must read it again.
    WORD first;
    std::memcpy(&first, p_ + pos_, 2);
    if (first == 0) {
      pos_ += 2;
    } else if (first == 0xFFFF) {
      pos_ += 2;
      r.id = Get<WORD>();
    } else {
      r.name = String();
    }
    return r;
  }
  void Align4() {
    // Alignment counts from the start of the template, not from the memory address: position 30
    // moves to 32, and 32 stays.
    size_t aligned = (pos_ + 3) & ~size_t{3};
    if (aligned > n_) aligned = n_;  // the last item may end the data unaligned
    pos_ = aligned;
  }
  void Skip(size_t k) {
    if (left() < k)
      ok_ = false;
    else
      pos_ += k;
  }
  const std::uint8_t* here() const { return p_ + pos_; }

 private:
  const std::uint8_t* p_;
  size_t n_;
  size_t pos_ = 0;
  bool ok_ = true;
};

// Collects the output; its alignment is also relative to the first byte, matching the reader.
class Writer {
 public:
  template <class T>
  void Put(T v) {
    auto* b = reinterpret_cast<const std::uint8_t*>(&v);
    out.insert(out.end(), b, b + sizeof(T));
  }
  void String(const std::u16string& s) {
    for (char16_t c : s) Put<char16_t>(c);
    Put<char16_t>(0);
  }
  // An empty name with id 0 comes out as a single zero word, which the reader turns back into an
  // empty value.
  void NameOrOrdinal(const NameOrId& n) {
    if (n.id) {
      Put<WORD>(0xFFFF);
      Put<WORD>(n.id);
    } else {
      String(n.name);
    }
  }
  void Align4() {
    while (out.size() % 4) out.push_back(0);
  }
  std::vector<std::uint8_t> out;
};

}  // namespace

std::optional<DialogTemplate> ParseDialogTemplate(const void* data, size_t size) {
  if (!data) return std::nullopt;
  Reader r(static_cast<const std::uint8_t*>(data), size);
  DialogTemplate t;
  WORD count = 0;
  WORD version = r.Get<WORD>();
  WORD signature = r.Get<WORD>();
  if (!r.ok()) return std::nullopt;
  // The two words together select the extended form; in the classic form those same four bytes are
  // the style, low word first, so 0x00C0 and 0x80C8 give 0x80C800C0.
  if (version == 1 && signature == 0xFFFF) {
    t.extended = true;
    t.help_id = r.Get<DWORD>();
    t.ex_style = r.Get<DWORD>();
    t.style = r.Get<DWORD>();
  } else {
    t.extended = false;
    t.style = static_cast<DWORD>(version) | (static_cast<DWORD>(signature) << 16);
    t.ex_style = r.Get<DWORD>();
  }
  count = r.Get<WORD>();
  t.x = r.Get<short>();
  t.y = r.Get<short>();
  t.cx = r.Get<short>();
  t.cy = r.Get<short>();
  t.menu = r.NameOrOrdinal();
  t.window_class = r.NameOrOrdinal();
  t.title = r.String();
  if (t.style & 0x40 /* DS_SETFONT */) {
    t.point_size = r.Get<WORD>();
    if (t.extended) {
      t.weight = r.Get<WORD>();
      t.italic = r.Get<BYTE>();
      t.charset = r.Get<BYTE>();
    }
    t.typeface = r.String();
  }
  if (!r.ok()) return std::nullopt;
  // Every item takes at least 24 bytes (18 in the classic form): refuse counts the data cannot
  // hold before reserving anything.
  size_t min_item = t.extended ? 24 : 18;
  // The 3 bytes per item allow for alignment padding. Ten extended items need 240 bytes against
  // left + 30, so fewer than 210 remaining bytes are refused.
  if (static_cast<size_t>(count) * min_item > r.left() + 3 * count) return std::nullopt;
  t.items.reserve(count);
  for (WORD i = 0; i < count; ++i) {
    r.Align4();
    DialogItemTemplate it;
    if (t.extended) {
      it.help_id = r.Get<DWORD>();
      it.ex_style = r.Get<DWORD>();
      it.style = r.Get<DWORD>();
    } else {
      // The classic form stores style before extended style, the reverse of the extended form.
      it.style = r.Get<DWORD>();
      it.ex_style = r.Get<DWORD>();
    }
    it.x = r.Get<short>();
    it.y = r.Get<short>();
    it.cx = r.Get<short>();
    it.cy = r.Get<short>();
    it.id = t.extended ? r.Get<DWORD>() : r.Get<WORD>();
    it.window_class = r.NameOrOrdinal();
    it.title = r.NameOrOrdinal();
    WORD extra = r.Get<WORD>();
    // Must precede the copy below, which forms a pointer range of `extra` bytes from the cursor.
    if (!r.ok() || extra > r.left()) return std::nullopt;
    it.creation_data.assign(r.here(), r.here() + extra);
    r.Skip(extra);
    if (!r.ok()) return std::nullopt;
    t.items.push_back(std::move(it));
  }
  return t;
}

std::vector<std::uint8_t> WriteDialogTemplate(const DialogTemplate& t) {
  Writer w;
  if (t.extended) {
    w.Put<WORD>(1);
    w.Put<WORD>(0xFFFF);
    w.Put<DWORD>(t.help_id);
    w.Put<DWORD>(t.ex_style);
    w.Put<DWORD>(t.style);
  } else {
    w.Put<DWORD>(t.style);
    w.Put<DWORD>(t.ex_style);
  }
  w.Put<WORD>(static_cast<WORD>(t.items.size()));
  w.Put<short>(t.x);
  w.Put<short>(t.y);
  w.Put<short>(t.cx);
  w.Put<short>(t.cy);
  w.NameOrOrdinal(t.menu);
  w.NameOrOrdinal(t.window_class);
  w.String(t.title);
  // The font block exists only with this style bit; writing it without the bit would make a reader
  // take it for items.
  if (t.style & 0x40) {
    w.Put<WORD>(t.point_size);
    if (t.extended) {
      w.Put<WORD>(t.weight);
      w.Put<BYTE>(t.italic);
      w.Put<BYTE>(t.charset);
    }
    w.String(t.typeface);
  }
  for (const auto& it : t.items) {
    // Padding goes before each item rather than after it, so the last item ends the data unpadded.
    w.Align4();
    if (t.extended) {
      w.Put<DWORD>(it.help_id);
      w.Put<DWORD>(it.ex_style);
      w.Put<DWORD>(it.style);
    } else {
      w.Put<DWORD>(it.style);
      w.Put<DWORD>(it.ex_style);
    }
    w.Put<short>(it.x);
    w.Put<short>(it.y);
    w.Put<short>(it.cx);
    w.Put<short>(it.cy);
    if (t.extended)
      w.Put<DWORD>(it.id);
    else
      w.Put<WORD>(static_cast<WORD>(it.id));
    w.NameOrOrdinal(it.window_class);
    w.NameOrOrdinal(it.title);
    w.Put<WORD>(static_cast<WORD>(it.creation_data.size()));
    w.out.insert(w.out.end(), it.creation_data.begin(), it.creation_data.end());
  }
  return w.out;
}

}  // namespace sw
