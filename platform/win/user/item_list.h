// item_list.h — the item list shared by the combo box and the list box (internal).
#pragma once
#include <string>
#include <vector>

#include "platform/win/user/winuser.h"

namespace sw::impl {

struct ListItem {
  std::u16string text;
  LPARAM data = 0;
  bool selected = false;  // multiple-selection list boxes
};

struct ItemList {
  std::vector<ListItem> items;
  int sel = -1;
  int item_height = 16;
  int top = 0;

  // Index at which a sorted list inserts text (after equal texts; case-insensitive).
  int SortedPosition(const std::u16string& text) const;
  int Add(const std::u16string& text, bool sorted, LPARAM data);
  int Insert(int index, const std::u16string& text, LPARAM data);  // -1 appends
  int Delete(int index);  // returns the remaining count or -1
  // First item after `start` (-1: from the beginning) whose text starts with `prefix`
  // (exact: equals it), case-insensitively, wrapping round to the top; -1 when none.
  int Find(int start, const std::u16string& prefix, bool exact) const;
  bool Valid(int index) const { return index >= 0 && index < static_cast<int>(items.size()); }
};

}  // namespace sw::impl
