// The module's compiled resources, loaded through the platform's resource calls and compared with
// the texts and tables of the module's design.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/win/kernel/module.h"
#include "platform/win/kernel/resources.h"
#include "platform/win/kernel/templates.h"
#include "resources/resource.h"

namespace {

std::u16string LoadText(HMODULE module, UINT id) {
  LPCWSTR text = nullptr;
  int n = LoadStringW(module, id, reinterpret_cast<LPWSTR>(&text), 0);
  return n > 0 ? std::u16string(text, static_cast<std::size_t>(n)) : std::u16string();
}

struct TextCase {
  UINT id;
  const char16_t* text;
};

TEST(ModuleStringsTest, TextsByIdAreTheModulesTexts) {
  const TextCase cases[] = {
      {174, u"Cardyx"},
      {109, u"Hemodynamics Table"},
      {402, u"The %1 base pressure value is not a number."},
      {2080, u"Analyze wh&ile sampling"},
      {22027, u"Start "},  // the trailing blank belongs to the text
      {22936, u"Volume [ \u00B5L ] = ("},
      {200, u"ESPVR: Pes = %1 * Ves\u00B2 %2 %3 * Ves %4 %5, r\u00B2 = %6"},
      {22942,
       u"Online data would be discontinuous with the existing analysis region.\r\n"
       u"To allow sampling, the existing analysis will be cleared and the\n"
       u"analysis region changed to whole channel."},
      {177,
       u"These settings will create a circular dependancy. Choose Pressure and Volume channels "
       u"that don't depend on the PV analysis."},
      {26010, u"No %1 available - sampling is disabled"},
  };
  HMODULE module = ThisModuleHandle();
  for (const TextCase& c : cases) EXPECT_EQ(LoadText(module, c.id), c.text) << c.id;
}

TEST(ModuleStringsTest, CopyingFormTruncatesAndMissingIdsAreEmpty) {
  WCHAR buffer[7];
  EXPECT_EQ(LoadStringW(ThisModuleHandle(), 22028, buffer, 7), 4);
  EXPECT_EQ(std::u16string(buffer), u"Stop");
  EXPECT_EQ(LoadStringW(ThisModuleHandle(), 2010, buffer, 4), 3);
  EXPECT_EQ(std::u16string(buffer), u"Car");
  // 105 shares a block with 104 but has no text; 30000 is in no block.
  EXPECT_EQ(LoadStringW(ThisModuleHandle(), 105, buffer, 7), 0);
  EXPECT_EQ(LoadStringW(ThisModuleHandle(), 30000, buffer, 7), 0);
}

TEST(ModuleStringsTest, LibraryTextsAreFoundThroughTheNullModule) {
  // In a test executable the executable is the module itself.
  EXPECT_EQ(LoadText(nullptr, 22022), u"Invalid Value");
  EXPECT_EQ(LoadText(nullptr, IDS_HOST_ALL_KEYWORD), u"All");
}

TEST(ModuleTemplatesTest, RatioMenuHasTwentyOneItemsInOrder) {
  HRSRC found =
      FindResourceExW(ThisModuleHandle(), RT_MENU, u"XCOMPRESSEXPAND", GetUserDefaultUILanguage());
  ASSERT_NE(found, nullptr);
  MenuTemplate menu;
  ASSERT_TRUE(ParseMenuTemplate(LockResource(LoadResource(nullptr, found)),
                                SizeofResource(nullptr, found), &menu));
  ASSERT_EQ(menu.items.size(), 21u);
  for (std::size_t i = 0; i < 21; ++i) EXPECT_EQ(menu.items[i].id, 1130u + i);
  EXPECT_EQ(menu.items[0].text, u"     x10");
  EXPECT_EQ(menu.items[1].text, u"     x5");
  EXPECT_EQ(menu.items[12].text, u"   1k:1 ");
  EXPECT_EQ(menu.items[20].text, u" 500k:1 ");
}

TEST(ModuleTemplatesTest, BolusListContextMenu) {
  HRSRC found = FindResourceW(ThisModuleHandle(), MAKEINTRESOURCEW(127), RT_MENU);
  ASSERT_NE(found, nullptr);
  MenuTemplate menu;
  ASSERT_TRUE(ParseMenuTemplate(LockResource(LoadResource(nullptr, found)),
                                SizeofResource(nullptr, found), &menu));
  ASSERT_EQ(menu.items.size(), 1u);
  EXPECT_TRUE(menu.items[0].popup);
  EXPECT_EQ(menu.items[0].text, u"Bolus list");
  ASSERT_EQ(menu.items[0].children.size(), 2u);
  EXPECT_EQ(menu.items[0].children[0].text, u"&Edit");
  EXPECT_EQ(menu.items[0].children[0].id, 40008u);
  EXPECT_EQ(menu.items[0].children[1].text, u"&Delete");
  EXPECT_EQ(menu.items[0].children[1].id, 40007u);
}

TEST(ModuleTemplatesTest, DataWindowAccelerators) {
  HRSRC found = FindResourceW(ThisModuleHandle(), u"TRELLDRAWACCELS", RT_ACCELERATOR);
  ASSERT_NE(found, nullptr);
  std::vector<AcceleratorEntry> entries;
  ASSERT_TRUE(ParseAcceleratorTable(LockResource(LoadResource(nullptr, found)),
                                    SizeofResource(nullptr, found), &entries));
  ASSERT_EQ(entries.size(), 4u);
  const struct {
    BYTE flags;
    WORD key;
    WORD command;
  } expected[] = {{kAccelVirtKey, 0x25, 16802},
                  {kAccelVirtKey, 0x27, 16803},
                  {kAccelVirtKey | kAccelShift, 0x25, 16804},
                  {kAccelVirtKey | kAccelShift, 0x27, 16805}};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(entries[i].flags, expected[i].flags) << i;
    EXPECT_EQ(entries[i].key, expected[i].key) << i;
    EXPECT_EQ(entries[i].command, expected[i].command) << i;
  }
}

TEST(ModuleTemplatesTest, InvalidSettingsDialog) {
  HRSRC found = FindResourceW(ThisModuleHandle(), u"INVALIDSETTINGSDLG", RT_DIALOG);
  ASSERT_NE(found, nullptr);
  DialogTemplate d;
  ASSERT_TRUE(ParseDialogTemplate(LockResource(LoadResource(nullptr, found)),
                                  SizeofResource(nullptr, found), &d));
  EXPECT_TRUE(d.extended);
  EXPECT_EQ(d.cx, 252);
  EXPECT_EQ(d.cy, 82);
  // WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT | DS_FIXEDSYS
  // | DS_3DLOOK
  EXPECT_EQ(d.style,
            0x80000000u | 0x10000000u | 0x00C00000u | 0x00080000u | 0x80u | 0x40u | 0x08u | 0x04u);
  EXPECT_TRUE(d.title.empty());
  EXPECT_EQ(d.typeface, u"MS Shell Dlg 2");
  EXPECT_EQ(d.pointSize, 8);
  ASSERT_EQ(d.items.size(), 8u);
  // The caller's reason first of the texts (shown below them), empty in the template.
  EXPECT_EQ(d.items[1].id, 1003u);
  EXPECT_TRUE(d.items[1].title.text.empty());
  EXPECT_EQ(d.items[4].id, 1002u);
  EXPECT_EQ(d.items[4].title.text, u"#128");
  EXPECT_EQ(d.items[4].style & 0xFFu, 0x0Eu);  // SS_BITMAP
  // The sentence the marker stands in ends after it, so that the texts read in order are whole
  // sentences.
  EXPECT_EQ(d.items[5].title.text, u"sign.");
  EXPECT_EQ(d.items[7].id, 2u);
  EXPECT_EQ(d.items[7].title.text, u"OK");
  EXPECT_EQ(d.items[7].style & 0xFu, 0x1u);  // BS_DEFPUSHBUTTON
}

DialogTemplate LoadDialog(UINT id) {
  DialogTemplate d;
  HRSRC found = FindResourceW(ThisModuleHandle(), MAKEINTRESOURCEW(id), RT_DIALOG);
  EXPECT_NE(found, nullptr) << id;
  if (found) {
    EXPECT_TRUE(ParseDialogTemplate(LockResource(LoadResource(nullptr, found)),
                                    SizeofResource(nullptr, found), &d));
  }
  return d;
}

TEST(ModuleTemplatesTest, EveryDialogReadsBackWithItsControls) {
  const struct {
    UINT id;
    std::size_t controls;
  } dialogs[] = {{119, 17}, {121, 4},  {123, 4},  {124, 11}, {133, 22}, {137, 8},         {135, 22}, {136, 22},
                 {138, 7},  {139, 10}, {140, 14}, {141, 13},         {142, 22}, {143, 5},
                 {144, 21}, {145, 22}, {195, 26}, {196, 9 + 4 * 16}, {197, 57},
                 {1004, 6}};
  for (const auto& c : dialogs) {
    DialogTemplate d = LoadDialog(c.id);
    EXPECT_EQ(d.items.size(), c.controls) << c.id;
    EXPECT_EQ(d.pointSize, 8) << c.id;
  }
}

TEST(ModuleTemplatesTest, CopyChoiceRadiosHaveNeitherTabStopNorGroup) {
  DialogTemplate d = LoadDialog(121);
  EXPECT_EQ(d.title, u"Copy Cuvette Calibration View");
  ASSERT_EQ(d.items.size(), 4u);
  for (int i = 0; i < 2; ++i) {
    // WS_CHILD | WS_VISIBLE | BS_AUTORADIOBUTTON only.
    EXPECT_EQ(d.items[i].style, 0x50000009u) << i;
  }
  EXPECT_EQ(d.items[0].title.text, u"Copy graph as image");
  EXPECT_EQ(d.items[1].id, 1039u);
  EXPECT_EQ(d.items[3].title.text, u"Cancel");
}

TEST(ModuleTemplatesTest, PressureStepWithSamplingHasTheLaunchButtonAndStartField) {
  DialogTemplate present = LoadDialog(135);
  DialogTemplate absent = LoadDialog(144);
  EXPECT_EQ(present.cy, 154);
  EXPECT_EQ(absent.cy, 134);
  EXPECT_EQ(present.exStyle, 0x00010000u);  // WS_EX_CONTROLPARENT
  auto find = [](const DialogTemplate& d, DWORD id) -> const DialogItemTemplate* {
    for (const DialogItemTemplate& item : d.items) {
      if (item.id == id) return &item;
    }
    return nullptr;
  };
  ASSERT_NE(find(present, 1112), nullptr);
  EXPECT_EQ(find(absent, 1112), nullptr);
  ASSERT_NE(find(absent, 1104), nullptr);
  EXPECT_EQ(find(absent, 1104)->style & 0x10000000u, 0u);  // the launch button is hidden
  EXPECT_NE(find(present, 1104)->style & 0x10000000u, 0u);
  const DialogItemTemplate* edit = find(present, 1079);
  ASSERT_NE(edit, nullptr);
  // Border, tab stop and automatic horizontal scrolling.
  EXPECT_EQ(edit->style, 0x50000000u | 0x00800000u | 0x00010000u | 0x80u);
  EXPECT_EQ(find(present, 1105)->title.text, u"|Start sampling:|");
  EXPECT_EQ(find(absent, 1077)->y, 118);
}

TEST(ModuleTemplatesTest, ChannelCalculationDialogStyles) {
  DialogTemplate d = LoadDialog(119);
  EXPECT_EQ(d.title, u"Cardyx");
  EXPECT_EQ(d.style & 0x1000u, 0x1000u);  // DS_CENTERMOUSE
  ASSERT_EQ(d.items.size(), 17u);
  constexpr DWORD kChild = 0x50000000;  // every control is a visible child
  const struct {
    std::size_t index;
    DWORD id;
    DWORD style;
  } expected[] = {
      {2, 1058, kChild | 0x3 | 0x00200000 | 0x00010000},     // CBS_DROPDOWNLIST, WS_VSCROLL, tab
      {5, 1047, kChild | 0x00800000 | 0x80 | 0x00010000},    // border, ES_AUTOHSCROLL, tab
      {8, 1045, kChild | 0x00800000 | 0x2000 | 0x00010000},  // border, ES_NUMBER, tab
      {9, 1051, kChild | 0x10 | 0x4 | 0x20 | 0x100},         // no UDS_SETBUDDYINT
      {13, 1046, kChild | 0x3 | 0x00010000},                 // BS_AUTOCHECKBOX, tab
  };
  for (const auto& e : expected) {
    EXPECT_EQ(d.items[e.index].id, e.id) << e.id;
    EXPECT_EQ(d.items[e.index].style, e.style) << e.id;
  }
  EXPECT_EQ(d.items[9].windowClass.text, u"msctls_updown32");
  EXPECT_EQ(d.items[2].windowClass.ordinal, kClassAtomComboBox);
}

TEST(ModuleTemplatesTest, CuvetteStepKeepsItsNonAsciiTexts) {
  DialogTemplate d = LoadDialog(138);
  ASSERT_EQ(d.items.size(), 7u);
  EXPECT_EQ(d.items[1].title.text, u"1 \u00B5L =");
  EXPECT_EQ(d.items[3].title.text, u"|\u00D7 1 ms +|");
  EXPECT_EQ(d.items[1].id, 1112u);
}

TEST(ModuleImagesTest, ImagesKeepTheirFormatsAndSizes) {
  auto bytes = [](LPCWSTR type, UINT id) {
    HRSRC found = FindResourceW(ThisModuleHandle(), MAKEINTRESOURCEW(id), type);
    EXPECT_NE(found, nullptr) << id;
    const BYTE* p =
        found ? static_cast<const BYTE*>(LockResource(LoadResource(nullptr, found))) : nullptr;
    return p ? std::vector<BYTE>(p, p + SizeofResource(nullptr, found)) : std::vector<BYTE>();
  };
  auto be32 = [](const std::vector<BYTE>& b, std::size_t at) {
    return (b[at] << 24) | (b[at + 1] << 16) | (b[at + 2] << 8) | b[at + 3];
  };
  // PNG: signature, then the IHDR width and height (big-endian) at bytes 16 and 20.
  const struct {
    UINT id;
    int size;
  } pngs[] = {{6020, 13},
              {6021, 19},
              {6022, 13},
              {6024, 16},
              {6027, 19},
              // the document's menu pictures
              {112, 16},
              {114, 16},
              {115, 16},
              {116, 16},
              {117, 16},
              {120, 16},
              // the workflow's cross pictures
              {192, 12},
              {193, 12}};
  for (const auto& c : pngs) {
    std::vector<BYTE> png = bytes(RT_PNG_NAME, c.id);
    ASSERT_GT(png.size(), 24u) << c.id;
    EXPECT_EQ(png[1], 'P');
    EXPECT_EQ(be32(png, 16), c.size) << c.id;
    EXPECT_EQ(be32(png, 20), c.size) << c.id;
  }
  // A bitmap resource starts with its 40-byte info header (the file header is not kept).
  std::vector<BYTE> help = bytes(RT_BITMAP, 1002);
  ASSERT_GT(help.size(), 40u);
  EXPECT_EQ(help[0], 40);
  EXPECT_EQ(help[4], 16);  // width
  std::vector<BYTE> start = bytes(RT_SVG_NAME, 214);
  EXPECT_EQ(std::string(start.begin(), start.begin() + 4), "<svg");
  // The zoom control's glyphs, each as PNG and SVG: expand and compress 18 x 16, auto-scale and
  // show latest data 16 x 16; the preview and trace controls' glyphs 18 x 16.
  const struct {
    UINT id;
    int width, height;
  } zoomGlyphs[] = {{103, 18, 16}, {109, 18, 16}, {213, 16, 16}, {2149, 16, 16},
                   {106, 18, 16}, {107, 18, 16}, {108, 18, 16}, {209, 18, 16}, {210, 18, 16},
                   {211, 18, 16}};
  for (const auto& g : zoomGlyphs) {
    std::vector<BYTE> png = bytes(RT_PNG_NAME, g.id);
    ASSERT_GT(png.size(), 24u) << g.id;
    EXPECT_EQ(be32(png, 16), g.width) << g.id;
    EXPECT_EQ(be32(png, 20), g.height) << g.id;
    std::vector<BYTE> svg = bytes(RT_SVG_NAME, g.id);
    ASSERT_GT(svg.size(), 4u) << g.id;
    EXPECT_EQ(std::string(svg.begin(), svg.begin() + 4), "<svg") << g.id;
  }
}

TEST(ModuleVersionTest, VersionTextsThroughTheFileVersionCalls) {
  WCHAR path[4096];
  ASSERT_GT(GetModuleFileNameW(ThisModuleHandle(), path, 4096), 0u);
  DWORD handle = 7;
  DWORD size = GetFileVersionInfoSizeW(path, &handle);
  ASSERT_GT(size, 0u);
  EXPECT_EQ(handle, 0u);
  std::vector<BYTE> block(size);
  ASSERT_TRUE(GetFileVersionInfoW(path, 0, size, block.data()));
  LPVOID value = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueW(block.data(), u"\\", &value, &length));
  const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(value);
  EXPECT_EQ(fixed->dwFileVersionMS, 0x00010000u);
  EXPECT_LT(fixed->dwFileVersionLS & 0xFFFF, 1024u);
  ASSERT_TRUE(VerQueryValueW(block.data(), u"\\StringFileInfo\\040904b0\\FileDescription", &value,
                             &length));
  EXPECT_EQ(std::u16string(static_cast<const WCHAR*>(value)), u"Cardyx PV Loop Analysis");
  ASSERT_TRUE(
      VerQueryValueW(block.data(), u"\\StringFileInfo\\040904b0\\FileVersion", &value, &length));
  EXPECT_EQ(std::u16string(static_cast<const WCHAR*>(value)), u"1.0.0.0");
}

}  // namespace
