// Readers of dialog, menu and accelerator templates, on bytes written out by hand.
#include "platform/win/kernel/templates.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class Bytes {
 public:
  Bytes& W(unsigned v) {
    b_.push_back(static_cast<BYTE>(v & 0xFF));
    b_.push_back(static_cast<BYTE>((v >> 8) & 0xFF));
    return *this;
  }
  Bytes& D(unsigned v) { return W(v & 0xFFFF).W(v >> 16); }
  Bytes& B(unsigned v) {
    b_.push_back(static_cast<BYTE>(v));
    return *this;
  }
  Bytes& T(const std::u16string& s) {
    for (char16_t c : s) W(c);
    return W(0);
  }
  Bytes& Pad() {
    while (b_.size() % 4) b_.push_back(0);
    return *this;
  }
  const std::vector<BYTE>& v() const { return b_; }

 private:
  std::vector<BYTE> b_;
};

// DLGTEMPLATEEX: 30 x 20 DLU at (1, 2), caption "Hi", font 8 "MS Shell Dlg", two items: an EDIT by
// atom with id 1006 and style flags, and a custom class with an ordinal title and 2 extra bytes.
std::vector<BYTE> ExtendedDialog() {
  Bytes b;
  b.W(1).W(0xFFFF).D(7).D(0x200).D(0x80C800C0 | 0x40).W(2).W(1).W(2).W(30).W(20);
  b.W(0).W(0).T(u"Hi").W(8).W(400).B(1).B(1).T(u"MS Shell Dlg");
  b.Pad().D(0).D(0x200).D(0x50010080).W(5).W(6).W(40).W(12).D(1006).W(0xFFFF).W(0x81).T(u"");
  b.W(0);
  b.Pad().D(9).D(0).D(0x50000000).W(0xFFFB).W(0).W(10).W(10).D(0xFFFFFFFF).T(u"Accordion");
  b.W(0xFFFF).W(201).W(2).B(0xAB).B(0xCD);
  return b.v();
}

TEST(DialogTemplateTest, ReadsTheExtendedForm) {
  std::vector<BYTE> bytes = ExtendedDialog();
  DialogTemplate d;
  ASSERT_TRUE(ParseDialogTemplate(bytes.data(), bytes.size(), &d));
  EXPECT_TRUE(d.extended);
  EXPECT_EQ(d.helpId, 7u);
  EXPECT_EQ(d.exStyle, 0x200u);
  EXPECT_EQ(d.style, 0x80C800C0u | 0x40u);
  EXPECT_EQ(d.x, 1);
  EXPECT_EQ(d.y, 2);
  EXPECT_EQ(d.cx, 30);
  EXPECT_EQ(d.cy, 20);
  EXPECT_TRUE(d.menu.empty());
  EXPECT_TRUE(d.windowClass.empty());
  EXPECT_EQ(d.title, u"Hi");
  ASSERT_TRUE(d.hasFont);
  EXPECT_EQ(d.pointSize, 8);
  EXPECT_EQ(d.weight, 400);
  EXPECT_EQ(d.italic, 1);
  EXPECT_EQ(d.charset, 1);
  EXPECT_EQ(d.typeface, u"MS Shell Dlg");
  ASSERT_EQ(d.items.size(), 2u);
  const DialogItemTemplate& edit = d.items[0];
  EXPECT_EQ(edit.exStyle, 0x200u);
  EXPECT_EQ(edit.style, 0x50010080u);
  EXPECT_EQ(edit.id, 1006u);
  EXPECT_TRUE(edit.windowClass.isOrdinal);
  EXPECT_EQ(ClassNameOfAtom(edit.windowClass.ordinal), u"EDIT");
  EXPECT_TRUE(edit.title.empty());
  EXPECT_TRUE(edit.creationData.empty());
  const DialogItemTemplate& custom = d.items[1];
  EXPECT_EQ(custom.helpId, 9u);
  EXPECT_EQ(custom.x, -5);
  EXPECT_EQ(custom.id, 0xFFFFFFFFu);
  EXPECT_EQ(custom.windowClass.text, u"Accordion");
  EXPECT_TRUE(custom.title.isOrdinal);
  EXPECT_EQ(custom.title.ordinal, 201);
  EXPECT_EQ(custom.creationData, (std::vector<BYTE>{0xAB, 0xCD}));
}

TEST(DialogTemplateTest, ReadsTheClassicForm) {
  Bytes b;
  // style WS_POPUP | DS_SETFONT, no ex style, one item, menu by ordinal 5, class text, title.
  b.D(0x80000040).D(0).W(1).W(0).W(0).W(50).W(40).W(0xFFFF).W(5).T(u"MyClass").T(u"T");
  b.W(9).T(u"Tahoma");
  b.Pad().D(0x50000001).D(0).W(1).W(2).W(3).W(4).W(1).W(0xFFFF).W(0x80).T(u"OK").W(0);
  DialogTemplate d;
  ASSERT_TRUE(ParseDialogTemplate(b.v().data(), b.v().size(), &d));
  EXPECT_FALSE(d.extended);
  EXPECT_EQ(d.style, 0x80000040u);
  EXPECT_TRUE(d.menu.isOrdinal);
  EXPECT_EQ(d.menu.ordinal, 5);
  EXPECT_EQ(d.windowClass.text, u"MyClass");
  EXPECT_EQ(d.pointSize, 9);
  EXPECT_EQ(d.weight, 0);
  EXPECT_EQ(d.typeface, u"Tahoma");
  ASSERT_EQ(d.items.size(), 1u);
  EXPECT_EQ(d.items[0].id, 1u);
  EXPECT_EQ(d.items[0].title.text, u"OK");
  EXPECT_EQ(ClassNameOfAtom(d.items[0].windowClass.ordinal), u"BUTTON");
}

TEST(DialogTemplateTest, EveryTruncationIsRejected) {
  std::vector<BYTE> bytes = ExtendedDialog();
  DialogTemplate d;
  for (std::size_t n = 0; n + 1 < bytes.size(); ++n) {
    EXPECT_FALSE(ParseDialogTemplate(bytes.data(), n, &d)) << n;
  }
}

TEST(DialogTemplateTest, AnItemCountBeyondTheBytesIsRejectedBeforeReading) {
  std::vector<BYTE> bytes = ExtendedDialog();
  bytes[16] = 0xFF;  // cDlgItems = 0xFFFF
  bytes[17] = 0xFF;
  DialogTemplate d;
  EXPECT_FALSE(ParseDialogTemplate(bytes.data(), bytes.size(), &d));
}

TEST(DialogTemplateTest, SingleByteDamageNeverReadsOutside) {
  // Every byte replaced by a few telling values: the reader either rejects the bytes or returns
  // what they hold, never more items than the bytes can carry. Run under a sanitizer build, this
  // also shows that no read leaves the buffer.
  const std::vector<BYTE> good = ExtendedDialog();
  for (std::size_t at = 0; at < good.size(); ++at) {
    for (BYTE v : {0x00, 0x7F, 0x80, 0xFF}) {
      std::vector<BYTE> bytes = good;
      bytes[at] = v;
      DialogTemplate d;
      if (ParseDialogTemplate(bytes.data(), bytes.size(), &d)) {
        EXPECT_LE(d.items.size(), good.size() / 30) << at;
      }
    }
  }
}

TEST(MenuTemplateTest, ReadsTheClassicTree) {
  Bytes b;
  b.W(0).W(0);
  b.W(0x10).T(u"&File");                 // popup
  b.W(0x08).W(101).T(u"&Open\tCtrl+O");  //   checked item
  b.W(0).W(0).T(u"");                    //   separator
  b.W(0x80 | 0x01).W(102).T(u"E&xit");   //   last, grayed
  b.W(0x80).W(200).T(u"&Help");          // last top-level item
  MenuTemplate m;
  ASSERT_TRUE(ParseMenuTemplate(b.v().data(), b.v().size(), &m));
  EXPECT_FALSE(m.extended);
  ASSERT_EQ(m.items.size(), 2u);
  const MenuTemplateItem& file = m.items[0];
  EXPECT_TRUE(file.popup);
  EXPECT_EQ(file.text, u"&File");
  ASSERT_EQ(file.children.size(), 3u);
  EXPECT_EQ(file.children[0].id, 101u);
  EXPECT_EQ(file.children[0].type, MF_CHECKED_FLAG);
  EXPECT_EQ(file.children[0].text, u"&Open\tCtrl+O");
  EXPECT_TRUE(file.children[1].separator);
  EXPECT_EQ(file.children[2].type, MF_GRAYED_FLAG);
  EXPECT_EQ(m.items[1].id, 200u);
  EXPECT_FALSE(m.items[1].popup);
  for (std::size_t n = 4; n + 1 < b.v().size(); ++n) {
    MenuTemplate cut;
    // A cut after a complete item can still read as a shorter menu; inside an item it must fail.
    if (ParseMenuTemplate(b.v().data(), n, &cut)) {
      EXPECT_LE(cut.items.size(), 2u);
    }
  }
}

TEST(MenuTemplateTest, ReadsTheExtendedTree) {
  Bytes b;
  b.W(1).W(4).D(33);
  b.D(0).D(0).D(0).W(0x01).T(u"Ratio").Pad().D(77);  // popup with help id 77
  b.D(0x200).D(0x8).D(1130).W(0).T(u"1:1").Pad();    //   radio-checked item
  b.D(0x800).D(0).D(0).W(0x80).T(u"").Pad();         //   last: separator
  b.D(0).D(3).D(1150).W(0x80).T(u"Last").Pad();      // last top-level, grayed
  MenuTemplate m;
  ASSERT_TRUE(ParseMenuTemplate(b.v().data(), b.v().size(), &m));
  EXPECT_TRUE(m.extended);
  EXPECT_EQ(m.helpId, 33u);
  ASSERT_EQ(m.items.size(), 2u);
  EXPECT_TRUE(m.items[0].popup);
  EXPECT_EQ(m.items[0].helpId, 77u);
  ASSERT_EQ(m.items[0].children.size(), 2u);
  EXPECT_EQ(m.items[0].children[0].type, MFT_RADIOCHECK_TYPE);
  EXPECT_EQ(m.items[0].children[0].state, MFS_CHECKED_STATE);
  EXPECT_EQ(m.items[0].children[0].id, 1130u);
  EXPECT_TRUE(m.items[0].children[1].separator);
  EXPECT_EQ(m.items[1].state, MFS_GRAYED_STATE);
  EXPECT_EQ(m.items[1].text, u"Last");
}

TEST(MenuTemplateTest, UnknownVersionAndBadOffsetAreRejected) {
  Bytes v2;
  v2.W(2).W(0);
  Bytes far;
  far.W(1).W(400).D(0);
  MenuTemplate m;
  EXPECT_FALSE(ParseMenuTemplate(v2.v().data(), v2.v().size(), &m));
  EXPECT_FALSE(ParseMenuTemplate(far.v().data(), far.v().size(), &m));
}

TEST(AcceleratorTableTest, ReadsEntriesUpToTheLastMark) {
  Bytes b;
  b.W(kAccelVirtKey).W(0x25).W(16802).W(0);
  b.W(kAccelVirtKey | kAccelShift | 0x80).W(0x25).W(16804).W(0);
  b.W(kAccelVirtKey).W(0x27).W(1).W(0);  // after the end mark: not part of the table
  std::vector<AcceleratorEntry> entries;
  ASSERT_TRUE(ParseAcceleratorTable(b.v().data(), b.v().size(), &entries));
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].flags, kAccelVirtKey);
  EXPECT_EQ(entries[0].key, 0x25);
  EXPECT_EQ(entries[0].command, 16802);
  EXPECT_EQ(entries[1].flags, kAccelVirtKey | kAccelShift);
  EXPECT_EQ(entries[1].command, 16804);
  EXPECT_FALSE(ParseAcceleratorTable(b.v().data(), 12, &entries));
  EXPECT_FALSE(ParseAcceleratorTable(b.v().data(), 0, &entries));
}

}  // namespace
