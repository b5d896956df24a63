// TCheckList, TUpDown and TLayoutWindow.
#include <gtest/gtest.h>

#include "platform/owl/checklist.h"
#include "platform/owl/layout.h"
#include "platform/win/user/desktop.h"
#include "platform/win/user/ui_test.h"

namespace {

// Tests a checklist, an up-down with its buddy edit, and a layout window as children of one frame.
// The fixture makes the frame object but no window: a test first adds and configures its controls,
// then frame->Create() makes the windows, and from then on clicks, messages and positions can be
// checked. Teardown drops the frame before the application object and resets the desktop last.
class OwlControls : public ::testing::Test {
 protected:
  void SetUp() override {
    sw::ResetDesktop();
    app = std::make_unique<owl::TApplication>();
    frame = std::make_unique<owl::TWindow>(nullptr, u"frame");
    frame->Attr.Style = WS_POPUP | WS_VISIBLE;
    frame->Attr.X = 0;
    frame->Attr.Y = 0;
    frame->Attr.W = 400;
    frame->Attr.H = 300;
  }
  void TearDown() override {
    frame.reset();
    app.reset();
    sw::ResetDesktop();
  }
  std::unique_ptr<owl::TApplication> app;
  std::unique_ptr<owl::TWindow> frame;
};

TEST_F(OwlControls, CheckListTogglesInTheBoxAndSelectsElsewhere) {
  auto* list = new owl::TCheckList(frame.get(), 3001, 10, 10, 100, 100);
  // Fixes the rows for the clicks below: row 1 spans y 16 to 31, so 16 + 8 is its middle.
  list->SetItemHeight(16);
  list->AddItem(new owl::TCheckListItem(u"1", BST_CHECKED));
  list->AddItem(new owl::TCheckListItem(u"2"));
  ASSERT_TRUE(frame->Create());
  list->AddItem(new owl::TCheckListItem(u"3"));
  EXPECT_EQ(SendMessageW(list->HWindow, LB_GETCOUNT, 0, 0), 3);
  ui::Click(list->HWindow, POINT{5, 16 + 8});  // the box of item 1
  EXPECT_TRUE(list->GetItem(1)->IsChecked());
  ui::Click(list->HWindow, POINT{60, 8});  // the text of item 0: selected, not toggled
  EXPECT_TRUE(list->GetItem(0)->IsChecked());
  EXPECT_EQ(list->GetSelIndex(), 0);
  // Space acts on the selected item, so this needs the selection made by the click before it.
  ui::Char(u' ');
  EXPECT_FALSE(list->GetItem(0)->IsChecked());
  owl::TCheckListItem* detached = list->DetachItem(2);
  ASSERT_TRUE(detached);
  EXPECT_EQ(detached->GetText(), u"3");
  delete detached;
  EXPECT_EQ(list->GetCount(), 2);
  EXPECT_EQ(list->DetachItem(5), nullptr);
}

TEST_F(OwlControls, UpDownKeepsRangeSetBeforeCreation) {
  auto* edit = new owl::TEdit(frame.get(), 1045, u"", 10, 10, 60, 20);
  auto* spin = new owl::TUpDown(frame.get(), 1051, 0, 0, 16, 20, edit);
  // No window exists yet, so the object has to hold the range and position until creation.
  spin->SetRange(0, 6);
  spin->SetPos(2);
  ASSERT_TRUE(frame->Create());
  int lo = -1, hi = -1;
  spin->GetRange(lo, hi);
  EXPECT_EQ(lo, 0);
  EXPECT_EQ(hi, 6);
  EXPECT_EQ(spin->GetBuddy(), edit->HWindow);
  // The control is 20 pixels high, so y = 2 is on the upper arrow: the position goes from 2 to 3
  // and the buddy's text follows.
  ui::Click(spin->HWindow, POINT{8, 2});
  EXPECT_EQ(spin->GetPos(), 3);
  EXPECT_EQ(edit->GetText(), u"3");
}

TEST_F(OwlControls, LayoutPlacesARightAlignedRow) {
  auto* layout = new owl::TLayoutWindow(frame.get());
  layout->Attr.X = 0;
  layout->Attr.Y = 0;
  layout->Attr.W = 300;
  layout->Attr.H = 30;
  auto* combo = new owl::TComboBox(layout, 3005, 0, 0, 10, 10);
  auto* check = new owl::TCheckBox(layout, 3003, u"ED", 0, 0, 10, 10);
  owl::TLayoutMetrics m1;
  // X pins only the right edge, at 200 after the resize; the width of 34 then gives the left edge,
  // 166. The check box ends there and, 30 wide, starts at 136.
  m1.X.Set(owl::lmRight, owl::lmSameAs, owl::lmParent, owl::lmRight);
  m1.Y.Set(owl::lmTop, owl::lmSameAs, owl::lmParent, owl::lmTop, 1);
  m1.Width.Absolute(owl::lmWidth, 34);
  m1.Height.Absolute(owl::lmHeight, 24);
  layout->SetChildLayoutMetrics(*combo, m1);
  owl::TLayoutMetrics m2;
  m2.X.LeftOf(combo, 0);
  m2.Y.Set(owl::lmCenter, owl::lmSameAs, combo, owl::lmCenter);
  m2.Width.Absolute(owl::lmWidth, 30);
  m2.Height.Absolute(owl::lmHeight, 20);
  layout->SetChildLayoutMetrics(*check, m2);
  ASSERT_TRUE(frame->Create());
  layout->MoveWindow(0, 0, 200, 30);  // the size change lays the row out
  // GetWindowRect answers in screen coordinates, while the constraints are in the layout window's
  // client area.
  auto place = [&](owl::TWindow* w) {
    owl::TRect r = w->GetWindowRect();
    owl::TPoint tl = r.TopLeft();
    layout->ScreenToClient(tl);
    return owl::TRect(tl, r.Size());
  };
  EXPECT_EQ(place(combo), owl::TRect(200 - 34, 1, 200, 25));
  // Directly left of the combo box, centred on it: centre y = 13, height 20.
  EXPECT_EQ(place(check), owl::TRect(200 - 34 - 30, 3, 200 - 34, 23));
}

}  // namespace
