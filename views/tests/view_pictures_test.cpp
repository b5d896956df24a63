// The views and dialogs drawn as pictures: the caller's reference is the picture's only one, and
// releasing it takes every window the picture made with it (views, and dialogs, which are not
// their parent window's children).
#include "views/view_pictures.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/win/user/winuser.h"
#include "views/tests/view_fixture.h"

namespace {

// Every window on the desktop: the top-level ones and all their descendants.
void Collect(HWND window, std::set<HWND>& into) {
  into.insert(window);
  for (HWND child = ::GetWindow(window, GW_CHILD); child != nullptr;
       child = ::GetWindow(child, GW_HWNDNEXT))
    Collect(child, into);
}

std::set<HWND> AllWindows() {
  std::set<HWND> windows;
  ::EnumWindows(
      [](HWND window, LPARAM into) -> BOOL {
        Collect(window, *reinterpret_cast<std::set<HWND>*>(into));
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&windows));
  return windows;
}

class ViewPicturesTest : public ViewTesting::ViewTest {};

TEST_F(ViewPicturesTest, ReleasingThePictureDestroysWhatItMade) {
  for (const std::string name : {"table", "loop", "copy-choice", "settings", "channel-calc"}) {
    SCOPED_TRACE(name);
    const std::u16string wide(name.begin(), name.end());
    const std::set<HWND> before = AllWindows();
    IUnknown* picture = nullptr;
    ASSERT_EQ(Cardyx::MakeViewPicture(*doc_, wide.c_str(), docWindow_, 400, 300, &picture), S_OK);
    ASSERT_NE(picture, nullptr);
    EXPECT_GT(AllWindows().size(), before.size());  // the picture made windows
    EXPECT_EQ(picture->Release(), 0u);              // the caller held the only reference
    EXPECT_EQ(AllWindows(), before);                // and every window went with it
  }
}

}  // namespace
