// Clipboard, recorded shell calls and the scripted Save dialog.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/com/hglobal.h"
#include "platform/win/gdi/gdi.h"
#include "platform/win/user/clipboard.h"
#include "platform/win/user/desktop.h"
#include "platform/win/user/modal_script.h"
#include "platform/win/user/shell.h"

namespace {

class ShellClipboard : public ::testing::Test {
 protected:
  void SetUp() override { sw::ResetDesktop(); }
  void TearDown() override {
    EXPECT_FALSE(sw::clipboard::IsOpen()) << "clipboard left open";
    sw::ResetDesktop();
  }
};

HGLOBAL TextBlock(const std::u16string& s) {
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, (s.size() + 1) * sizeof(char16_t));
  auto* p = static_cast<char16_t*>(GlobalLock(h));
  std::memcpy(p, s.c_str(), (s.size() + 1) * sizeof(char16_t));
  GlobalUnlock(h);
  return h;
}

TEST_F(ShellClipboard, TextCopyFollowsTheProtocol) {
  HGLOBAL h = TextBlock(u"EF\t62 %");
  EXPECT_EQ(SetClipboardData(CF_UNICODETEXT, h), nullptr);  // not open: refused
  ASSERT_TRUE(OpenClipboard(nullptr));
  EXPECT_FALSE(OpenClipboard(nullptr));                     // already open
  EXPECT_EQ(SetClipboardData(CF_UNICODETEXT, h), nullptr);  // not emptied first
  ASSERT_TRUE(EmptyClipboard());
  EXPECT_EQ(SetClipboardData(CF_UNICODETEXT, h), h);
  EXPECT_TRUE(CloseClipboard());
  EXPECT_EQ(sw::clipboard::Text(), u"EF\t62 %");
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_UNICODETEXT));
}

TEST_F(ShellClipboard, InjectedOpenFailure) {
  sw::clipboard::FailNextOpens(1);
  EXPECT_FALSE(OpenClipboard(nullptr));
  EXPECT_TRUE(OpenClipboard(nullptr));
  CloseClipboard();
}

TEST_F(ShellClipboard, ShellCallsAreRecordedAndAnswered) {
  ShellExecuteW(nullptr, u"open", u"https://example.invalid/help", nullptr, nullptr, SW_SHOW);
  ASSERT_EQ(sw::shell::ShellExecuteLog().size(), 1u);
  EXPECT_EQ(sw::shell::ShellExecuteLog()[0].file, u"https://example.invalid/help");
  sw::shell::SetFolderPath(CSIDL_PERSONAL, u"/home/user/Documents");
  WCHAR path[MAX_PATH];
  EXPECT_EQ(SHGetFolderPathW(nullptr, CSIDL_PERSONAL, nullptr, SHGFP_TYPE_CURRENT, path), S_OK);
  EXPECT_EQ(std::u16string(path), u"/home/user/Documents");
}

// Stock icons come small or large; the failure switch still hands out the icon it was asked
// for, which the caller must destroy.
TEST_F(ShellClipboard, StockIconsBySizeAndTheFailureSwitch) {
  const size_t live = gdi::LiveObjectCount();
  for (UINT flags : {SHGSI_ICON | SHGSI_SMALLICON, SHGSI_ICON | SHGSI_LARGEICON}) {
    SHSTOCKICONINFO info{};
    info.cbSize = sizeof info;
    ASSERT_EQ(SHGetStockIconInfo(SIID_ERROR, flags, &info), S_OK);
    const int expected = (flags & SHGSI_SMALLICON) ? 16 : 32;
    EXPECT_EQ(gdi::GetIconSize(info.hIcon).cx, expected);
    DestroyIcon(info.hIcon);
  }
  SHSTOCKICONINFO info{};
  info.cbSize = sizeof info;
  EXPECT_EQ(SHGetStockIconInfo(static_cast<SHSTOCKICONID>(3), SHGSI_ICON, &info), E_INVALIDARG);
  info.cbSize = 8;
  EXPECT_EQ(SHGetStockIconInfo(SIID_INFO, SHGSI_ICON, &info), E_INVALIDARG);
  info.cbSize = sizeof info;
  sw::shell::FailStockIcon(E_FAIL);
  EXPECT_EQ(SHGetStockIconInfo(SIID_WARNING, SHGSI_ICON, &info), E_FAIL);
  EXPECT_NE(info.hIcon, nullptr);
  DestroyIcon(info.hIcon);
  sw::shell::Reset();
  EXPECT_EQ(gdi::LiveObjectCount(), live);
}

TEST_F(ShellClipboard, SaveDialogIsScriptedAndLogged) {
  WCHAR file[32] = u"loops";
  const WCHAR filter[] = u"Text (*.txt)\0*.txt\0All files\0*.*\0";
  OPENFILENAMEW ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.lpstrFilter = filter;
  ofn.nFilterIndex = 1;
  ofn.lpstrFile = file;
  ofn.nMaxFile = 32;
  ofn.lpstrDefExt = u"txt";
  ofn.Flags = OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY;
  sw::shell::AnswerSaveDialog(u"/tmp/a/loops.txt");
  ASSERT_TRUE(GetSaveFileNameW(&ofn));
  EXPECT_EQ(std::u16string(file), u"/tmp/a/loops.txt");
  EXPECT_EQ(ofn.nFileOffset, 7);
  EXPECT_EQ(ofn.nFileExtension, 13);
  const auto& rec = sw::shell::SaveDialogLog().at(0);
  EXPECT_EQ(rec.filter,
            (std::vector<std::u16string>{u"Text (*.txt)", u"*.txt", u"All files", u"*.*"}));
  EXPECT_EQ(rec.initial_file, u"loops");
  EXPECT_EQ(rec.flags, OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY);
  // A path longer than the buffer fails instead of overrunning it.
  sw::shell::AnswerSaveDialog(u"/a/very/long/path/name/that/is/too/long.txt");
  EXPECT_FALSE(GetSaveFileNameW(&ofn));
  sw::shell::AnswerSaveDialog(std::nullopt);
  EXPECT_FALSE(GetSaveFileNameW(&ofn));
  EXPECT_THROW(GetSaveFileNameW(&ofn), sw::test::UnexpectedModal);
}

}  // namespace
