// element_list.h — the drawing engine's lists of graph elements handed over with an owned flag.
//
// Entries keep the order of addition; the same element may be added more than once. An element
// that any of its entries owned is deleted exactly once, when its last entry is removed or the
// list is cleared: removing an owned entry while another entry of the element remains hands the
// ownership to that entry.
#pragma once
#include <algorithm>
#include <cstddef>
#include <vector>

namespace MGraph1 {

template <class T>
class ElementList {
 public:
  struct Entry {
    T* element;
    bool owned;
  };

  ElementList() = default;
  ~ElementList() { Clear(); }
  ElementList(const ElementList&) = delete;
  ElementList& operator=(const ElementList&) = delete;

  void Add(T* element, bool owned) { entries_.push_back({element, owned}); }

  // Removes the last entry of the element; false when there is none.
  bool Remove(T* element) {
    for (std::size_t i = entries_.size(); i-- > 0;) {
      if (entries_[i].element != element) continue;
      const bool owned = entries_[i].owned;
      entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(i));
      if (!owned) return true;
      for (std::size_t j = entries_.size(); j-- > 0;) {
        if (entries_[j].element == element) {
          entries_[j].owned = true;
          return true;
        }
      }
      delete element;
      return true;
    }
    return false;
  }

  // Deletes every owned element once and empties the list.
  void Clear() {
    std::vector<T*> owned;
    for (const Entry& e : entries_) {
      if (e.owned && std::find(owned.begin(), owned.end(), e.element) == owned.end()) {
        owned.push_back(e.element);
      }
    }
    entries_.clear();
    for (T* element : owned) delete element;
  }

  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  T* At(std::size_t index) const {
    return index < entries_.size() ? entries_[index].element : nullptr;
  }
  const std::vector<Entry>& Entries() const { return entries_; }

 private:
  std::vector<Entry> entries_;
};

}  // namespace MGraph1
