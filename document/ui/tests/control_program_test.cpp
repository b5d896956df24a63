// The control program launcher against the scripted process table, windows, folders and
// shortcut files of the platform stand-in.
#include "document/ui/control_program.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "document/message_handlers.h"
#include "platform/base/utf.h"
#include "platform/win/kernel/process.h"
#include "platform/win/user/desktop.h"
#include "platform/win/user/shell.h"
#include "platform/win/user/winuser.h"

namespace fs = std::filesystem;
using Cardyx::FindOrvuControlSoftwarePath;
using Cardyx::LaunchOrvuControlSoftware;

namespace {

// The name is in upper case while Install() writes Orvu.exe, so the tests that use it also depend
// on the image name being compared without regard to case.
constexpr char16_t kImage[] = u"\\Device\\HarddiskVolume2\\Program Files\\Orvu\\ORVU.EXE";

// Each test gets its own folder tree, with pf, user and common standing in for the program folder
// and the two start menu folders. The desktop, process table, shell folders and path cache are
// shared by the whole process, so they are reset around each test.
class ControlProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sw::ResetDesktop();
    sw::process::Reset();
    sw::shell::Reset();
    // A path cached by an earlier test would otherwise answer before this test's folders are
    // searched.
    Cardyx::ResetControlProgramPathCacheForTest();
    // Process id plus test name keeps parallel runs of the test binary from deleting each other's
    // files.
    root_ = fs::temp_directory_path() /
            ("cardyx_control_program_" + std::to_string(::getpid()) + "_" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // An aborted run with the same process id may have left an Orvu.exe behind, which would count
    // as an installation.
    fs::remove_all(root_);
    for (const char* sub : {"pf", "user", "common"}) fs::create_directories(root_ / sub);
    MapFolders();
  }
  void TearDown() override {
    Cardyx::ResetControlProgramPathCacheForTest();
    sw::shell::Reset();
    sw::process::Reset();
    fs::remove_all(root_);
  }
  // Kept apart from SetUp so that a test can make the folders known again after it has called
  // sw::shell::Reset(). It needs root_ to be set.
  void MapFolders() {
    sw::shell::SetFolderPath(CSIDL_PROGRAM_FILES, U16(root_ / "pf"));
    sw::shell::SetFolderPath(CSIDL_PROGRAMS, U16(root_ / "user"));
    sw::shell::SetFolderPath(CSIDL_COMMON_PROGRAMS, U16(root_ / "common"));
  }
  static std::u16string U16(const fs::path& p) { return Utf8ToUtf16(p.string()); }
  // Only names the folder. Nothing exists there until Install() runs, so a test without that call
  // sees no installed program.
  fs::path InstalledFolder() const {
    return root_ / "pf" / "Tavrin Instruments" / "Orvu Vasta" / "Orvu Vasta Control Interface";
  }
  // Puts the program file where the installer puts it; returns its path.
  std::u16string Install() {
    fs::create_directories(InstalledFolder());
    // The temporary stream closes at the end of this statement, so the file is complete on disk
    // before its path is returned.
    std::ofstream(InstalledFolder() / "Orvu.exe") << "program";
    return U16(InstalledFolder() / "Orvu.exe");
  }
  // Binary mode keeps the bytes as given, which matters for the shortcut text with "\r\n" line
  // ends.
  static void WriteFile(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
  }
  // A top-level window of process `pid`.
  static HWND Window(DWORD pid, const char16_t* title) {
    // WS_OVERLAPPEDWINDOW does not contain WS_VISIBLE, so the window starts hidden. Tests use this
    // to see whether the launcher has shown it.
    HWND hwnd = CreateWindowExW(0, u"STATIC", title, WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr,
                                nullptr, nullptr, nullptr);
    sw::SetWindowProcess(hwnd, pid);
    return hwnd;
  }
  fs::path root_;
};

TEST_F(ControlProgramTest, OnlyOpenableProcessesWithTheProgramImageAreCollected) {
  // The last two rows pin down the match: a file name that merely ends in "orvu.exe" fails, and so
  // does a path where Orvu.exe is a folder. The whole last component of the path has to be equal.
  struct Case {
    const char16_t* image;
    bool openable;
    bool collected;
  } cases[] = {
      {kImage, true, true},
      {u"\\Device\\HarddiskVolume2\\Tools\\orvu.exe", true, true},
      {kImage, false, false},
      {u"\\Device\\HarddiskVolume2\\Tools\\NotOrvu.exe", true, false},
      {u"\\Device\\HarddiskVolume2\\Orvu.exe\\Other.exe", true, false},
  };
  DWORD pid = 100;
  for (const Case& c : cases) {
    // The id is raised before use, so the rows run as processes 101 to 105 and no row sees the
    // table entry of another.
    sw::process::AddProcess(++pid, c.image, c.openable);
    HWND hwnd = Window(pid, u"Orvu");
    std::vector<HWND> list;
    // The list travels through the LPARAM as in an EnumWindows callback. TRUE is expected for
    // rejected windows too, because FALSE would end such an enumeration early.
    EXPECT_TRUE(Cardyx::CollectControlProgramWindows(hwnd, reinterpret_cast<LPARAM>(&list)));
    EXPECT_EQ(list.size(), c.collected ? 1u : 0u) << Utf16ToUtf8(c.image) << " " << c.openable;
  }
  // A window of the module's own process (not in the table) is not collected either.
  std::vector<HWND> list;
  Cardyx::CollectControlProgramWindows(Window(sw::kOwnProcessId, u"Orvu"),
                                       reinterpret_cast<LPARAM>(&list));
  EXPECT_TRUE(list.empty());
  // Covers the rejected images as well: their process was opened to read the name and has to be
  // closed again.
  EXPECT_EQ(sw::process::OpenHandleCount(), 0);
}

TEST_F(ControlProgramTest, ARunningProgramWithTheTitleWordIsRestoredAndNothingStarts) {
  // With the program installed there is something to start, so the empty log below shows that the
  // window was preferred and not that nothing was found.
  Install();
  sw::process::AddProcess(7, kImage);
  HWND status = Window(7, u"Status");
  HWND main = Window(7, u"ORVU VASTA CONTROL");
  // Starting maximized, and with another window in front, makes both effects visible: IsZoomed
  // must turn false and the foreground must change.
  ShowWindow(main, SW_SHOWMAXIMIZED);
  HWND other = Window(sw::kOwnProcessId, u"Other");
  ShowWindow(other, SW_SHOW);
  SetForegroundWindow(other);
  ASSERT_TRUE(IsZoomed(main));

  EXPECT_TRUE(LaunchOrvuControlSoftware());
  EXPECT_FALSE(IsZoomed(main));
  EXPECT_TRUE(IsWindowVisible(main));
  EXPECT_EQ(GetForegroundWindow(), main);
  // The status window belongs to the same process but lacks the title word, so it has to stay
  // hidden.
  EXPECT_FALSE(IsWindowVisible(status));
  EXPECT_TRUE(sw::shell::ShellExecuteLog().empty());
  EXPECT_EQ(sw::process::OpenHandleCount(), 0);
}

TEST_F(ControlProgramTest, ARunningProgramWithoutTheTitleWordIsStartedAgainFromItsFolder) {
  const std::u16string path = Install();
  sw::process::AddProcess(7, kImage);
  Window(7, u"Status");
  Window(7, u"");

  // Both windows pass the image check but neither title matches, one of them being empty, so the
  // launcher falls through to the installed path.
  EXPECT_TRUE(LaunchOrvuControlSoftware());
  ASSERT_EQ(sw::shell::ShellExecuteLog().size(), 1u);
  const auto& run = sw::shell::ShellExecuteLog()[0];
  EXPECT_EQ(run.owner, nullptr);
  EXPECT_EQ(run.verb, u"");
  EXPECT_EQ(run.file, path);
  EXPECT_EQ(run.parameters, u"");
  EXPECT_EQ(run.directory, U16(InstalledFolder()));
  EXPECT_EQ(run.show, SW_SHOWDEFAULT);

  // A failing start still counts as started: the launch result is not looked at.
  sw::shell::FailShellExecute(true);
  EXPECT_TRUE(LaunchOrvuControlSoftware());
  EXPECT_EQ(sw::shell::ShellExecuteLog().size(), 2u);
}

TEST_F(ControlProgramTest, TheInstalledPathIsCachedAndTheSecondCallTouchesNoFolder) {
  const std::u16string path = Install();
  EXPECT_EQ(FindOrvuControlSoftwarePath(), path);
  // With the folders unknown and the file gone, only the cache can answer.
  sw::shell::Reset();
  fs::remove(InstalledFolder() / "Orvu.exe");
  // The cached path is returned without a check that the file still exists. The launcher makes
  // that check itself, which is why it refuses just below.
  EXPECT_EQ(FindOrvuControlSoftwarePath(), path);
  // ... and the launcher starts nothing at a path where nothing exists any more.
  EXPECT_FALSE(LaunchOrvuControlSoftware());
  EXPECT_TRUE(sw::shell::ShellExecuteLog().empty());
}

TEST_F(ControlProgramTest, AShortcutDeepInAStartMenuFolderIsFoundResolvedAndCached) {
  struct Case {
    const char* folder;
    std::string name;
  } cases[] = {
      {"user", "orvu vasta control interface.LNK"},
      {"common", "Orvu Vasta Control Interface.lnk"},
  };
  for (const Case& c : cases) {
    // Both rows have the same target, so without this reset the first row's cached answer would
    // hide a failure to search the common folder.
    Cardyx::ResetControlProgramPathCacheForTest();
    const fs::path link = root_ / c.folder / "Tavrin" / "Orvu" / "Tools" / c.name;
    const std::u16string target = U16(root_ / "elsewhere" / "Orvu.exe");
    // Nothing creates the "elsewhere" folder: resolving reads the path out of the link and does
    // not need the target to exist.
    WriteFile(link, "#shell-link\n" + (root_ / "elsewhere" / "Orvu.exe").string() + "\n");
    // A file of another name beside it is passed over.
    WriteFile(link.parent_path() / "Orvu Vasta Control.lnk", "#shell-link\n/wrong\n");

    // This step returns the path of the link itself, while FindOrvuControlSoftwarePath returns
    // what the link points to.
    EXPECT_EQ(Cardyx::FindShortcutInFolder(c.folder == std::string("user") ? CSIDL_PROGRAMS
                                                                           : CSIDL_COMMON_PROGRAMS),
              U16(link))
        << c.folder;
    EXPECT_EQ(FindOrvuControlSoftwarePath(), target) << c.folder;
    // Besides proving the cache, this leaves the user folder without a match, so the second row
    // can only be answered from the common folder.
    fs::remove(link);
    EXPECT_EQ(FindOrvuControlSoftwarePath(), target) << c.folder;  // from the cache
  }
}

TEST_F(ControlProgramTest, ShortcutsResolveOnlyInTheStandInFormat) {
  // The first line must be the exact marker and the second is the target, with a trailing carriage
  // return dropped. A missing marker or target gives an empty string, just as a missing file does.
  struct Case {
    std::string text;
    const char16_t* target;
  } cases[] = {
      {"#shell-link\n/opt/orvu/Orvu.exe\n", u"/opt/orvu/Orvu.exe"},
      {"#shell-link\r\n/opt/orvu/Orvu.exe\r\n", u"/opt/orvu/Orvu.exe"},
      {"#shell-link\n", u""},
      {"#shell-link\n\n", u""},
      {"shell-link\n/opt/orvu/Orvu.exe\n", u""},
      {"", u""},
  };
  for (const Case& c : cases) {
    WriteFile(root_ / "link.lnk", c.text);
    EXPECT_EQ(Cardyx::ResolveShortcut(U16(root_ / "link.lnk")), c.target) << c.text;
  }
  EXPECT_EQ(Cardyx::ResolveShortcut(U16(root_ / "missing.lnk")), u"");
}

TEST_F(ControlProgramTest, ABrokenShortcutCachesNothingSoTheNextCallSearchesAgain) {
  const fs::path link = root_ / "user" / "Orvu Vasta Control Interface.lnk";
  WriteFile(link, "not a link\n");
  EXPECT_EQ(FindOrvuControlSoftwarePath(), u"");
  const std::u16string path = Install();
  // The broken link is still in place, so it must not get in the way of the installed file.
  EXPECT_EQ(FindOrvuControlSoftwarePath(), path);
}

TEST_F(ControlProgramTest, NeitherInstalledNorLinkedStartsNothingAndLeavesTheCacheEmpty) {
  // A window titled with the word whose process cannot be opened does not count either.
  sw::process::AddProcess(9, kImage, false);
  // Image and title would both match; only the refused process handle keeps this window out.
  HWND hidden = Window(9, u"Orvu Vasta Control");
  EXPECT_FALSE(LaunchOrvuControlSoftware());
  EXPECT_TRUE(sw::shell::ShellExecuteLog().empty());
  EXPECT_NE(GetForegroundWindow(), hidden);
  EXPECT_FALSE(IsWindowVisible(hidden));
  // With unknown folders the search ends empty as well.
  sw::shell::Reset();
  EXPECT_EQ(FindOrvuControlSoftwarePath(), u"");
  EXPECT_EQ(Cardyx::FindShortcutInFolder(CSIDL_PROGRAMS), u"");
  // The empty cache lets a later installation be found.
  MapFolders();
  const std::u16string path = Install();
  EXPECT_EQ(FindOrvuControlSoftwarePath(), path);
}

TEST_F(ControlProgramTest, TheInstalledLauncherFillsTheDocumentSeam) {
  Cardyx::InstallControlProgramLauncher();
  EXPECT_FALSE(Cardyx::LaunchControlProgram());
  Install();
  EXPECT_TRUE(Cardyx::LaunchControlProgram());
  EXPECT_EQ(sw::shell::ShellExecuteLog().size(), 1u);
  // The seam outlives the test and TearDown does not clear it, so it has to be cleared here.
  Cardyx::SetLaunchControlProgramSeam(nullptr);
}

}  // namespace
