// item_list.cpp — the item list shared by the combo box and the list box.
#include "platform/win/user/item_list.h"

#include "platform/win/user/window_impl.h"

namespace sw::impl {

// Keeps an ordered list of items and one selected index, which inserting and deleting shift so
// that it stays on the same item. Sorted adding first picks a position and then goes through the
// ordinary insert. Texts are compared in lower case.
int ItemList::SortedPosition(const std::u16string& text) const {
  auto key = Lower(text);
  int i = 0;
  for (; i < static_cast<int>(items.size()); ++i)
    if (Lower(items[static_cast<size_t>(i)].text) > key) break;
  return i;
}

int ItemList::Add(const std::u16string& text, bool sorted, LPARAM data) {
  int at = sorted ? SortedPosition(text) : static_cast<int>(items.size());
  return Insert(at, text, data);
}

int ItemList::Insert(int index, const std::u16string& text, LPARAM data) {
  if (index == -1) index = static_cast<int>(items.size());
  if (index < 0 || index > static_cast<int>(items.size())) return -1;
  items.insert(items.begin() + index, ListItem{text, data, false});
  // With sel 2, an insert at 2 pushes the selected item to 3; sel -1 is below any valid index and
  // stays.
  if (sel >= index) ++sel;
  return index;
}

int ItemList::Delete(int index) {
  if (!Valid(index)) return -1;
  items.erase(items.begin() + index);
  if (sel == index)
    sel = -1;
  else if (sel > index)
    --sel;
  return static_cast<int>(items.size());
}

int ItemList::Find(int start, const std::u16string& prefix, bool exact) const {
  int n = static_cast<int>(items.size());
  if (n == 0) return -1;
  auto key = Lower(prefix);
  // With three items and start 1 the search visits 2, 0, 1, so the start item itself is tried
  // last.
  int first = (start < 0 || start >= n) ? 0 : start + 1;
  for (int k = 0; k < n; ++k) {
    int i = (first + k) % n;
    auto t = Lower(items[static_cast<size_t>(i)].text);
    if (exact ? t == key : t.compare(0, key.size(), key) == 0) return i;
  }
  return -1;
}

}  // namespace sw::impl
