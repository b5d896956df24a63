// arrays.h — growable pointer and interface arrays, a value array and a sorted value array.
//
// CArrayVoidP is the growable array of pointers under the family: capacity, item block, count,
// linear step (grow-by, 8) and two flags (owns elements, geometric growth), both set by default.
//   Growth rule A (GrowCount, ElementAtGrow): linear = grow-by + n - n mod grow-by (the smallest
//   multiple of grow-by above n); geometric = (3 * capacity + 1) / 2; the geometric value is taken
//   when the flag is set and it is at least the linear one.
//   Growth rule B (appends): max((3 * capacity + 1) / 2, grow-by) with the geometric flag, else
//   capacity + grow-by.
//   Shrinking (SetCount below the count): when n < capacity / 4 and capacity / 2 >= grow-by, the
//   block halves; destroyed elements' slots are cleared before the count changes.
// Element ownership is the derived class's: CIArray<T, CIArray_CallDelete> deletes its elements,
// WeakInterfaceArray and CIArray<T, CIArray_NeverCallDeleteAtRuntime> never do, IUnknownArray holds
// one reference per element. Allocation failure throws std::bad_alloc and leaves the array as it
// was.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <new>
#include <type_traits>

#include "platform/com/unknown.h"

class Array {
 public:
  virtual ~Array() = default;
};

class CArrayVoidP : public Array {
 public:
  CArrayVoidP() = default;
  CArrayVoidP(const CArrayVoidP&) = delete;
  CArrayVoidP& operator=(const CArrayVoidP&) = delete;
  ~CArrayVoidP() override;

  // A block of n slots receives the first min(n, count) pointers; callers never pass n < count.
  virtual void SetCapacity(std::uint32_t n);
  // Destroys the elements [first, last) by the derived class's rule and clears their slots.
  virtual void DestroyElements(std::uint32_t first, std::uint32_t last) = 0;

  void GrowCount(std::uint32_t n);
  void SetCount(std::uint32_t n);
  void** ElementAtGrow(std::uint32_t index);
  // Removes [first, min(last, count)); destroys them first when `destroy` and the owns flag are
  // set.
  bool RemoveRange(std::uint32_t first, std::uint32_t last, bool destroy);
  // Appends by growth rule B.
  void AddPointer(void* p);
  void InsertPointer(std::uint32_t index, void* p);

  std::uint32_t Count() const { return count_; }
  std::uint32_t Capacity() const { return capacity_; }
  void* const* Items() const { return items_; }
  void* PointerAt(std::uint32_t i) const { return items_[i]; }
  void SetOwnsElements(bool owns) { ownsElements_ = owns; }
  bool OwnsElements() const { return ownsElements_; }
  void SetGeometricGrowth(bool geometric) { geometric_ = geometric; }
  void SetGrowBy(std::int32_t growBy) { growBy_ = growBy > 0 ? growBy : 1; }

 protected:
  std::uint32_t GrowthRuleB() const;

  std::uint32_t capacity_ = 0;
  void** items_ = nullptr;
  std::uint32_t count_ = 0;
  std::int32_t growBy_ = 8;
  bool ownsElements_ = true;
  bool geometric_ = true;
};

struct CIArray_CallDelete {
  template <typename T>
  static void Destroy(T* p) {
    delete p;
  }
};
struct CIArray_NeverCallDeleteAtRuntime {
  template <typename T>
  static void Destroy(T*) {}
};

template <typename T, typename Policy = CIArray_CallDelete>
class CIArray : public CArrayVoidP {
 public:
  CIArray() = default;
  ~CIArray() override {
    DestroyElements(0, count_);
    count_ = 0;
  }

  void DestroyElements(std::uint32_t first, std::uint32_t last) override {
    DeleteRange(first, last);
  }
  // Deletes [first, min(last, count)), last first, when the array owns its elements.
  virtual void DeleteRange(std::uint32_t first, std::uint32_t last) {
    if (!ownsElements_) return;
    last = std::min(last, count_);
    for (std::uint32_t i = last; i-- > first;) {
      T* p = static_cast<T*>(items_[i]);
      items_[i] = nullptr;
      Policy::Destroy(p);
    }
  }
  virtual std::uint32_t IndexOf(const T* p) const {
    for (std::uint32_t i = 0; i < count_; ++i)
      if (items_[i] == p) return i;
    return 0xFFFFFFFFu;
  }

  void Add(T* p) { AddPointer(const_cast<std::remove_const_t<T>*>(p)); }
  void Insert(std::uint32_t index, T* p) { InsertPointer(index, p); }
  T* operator[](std::uint32_t i) const { return static_cast<T*>(items_[i]); }
  T* At(std::uint32_t i) const { return static_cast<T*>(items_[i]); }
  T** begin() const { return reinterpret_cast<T**>(items_); }
  T** end() const { return reinterpret_cast<T**>(items_) + count_; }
};

// Interface pointers without references; nothing is ever released or deleted.
template <typename I>
class WeakInterfaceArray : public CIArray<I, CIArray_NeverCallDeleteAtRuntime> {
 public:
  void DeleteRange(std::uint32_t first, std::uint32_t last) override {
    last = std::min(last, this->count_);
    for (std::uint32_t i = first; i < last; ++i) this->items_[i] = nullptr;
  }
};

// Interface pointers, each holding one reference.
class IUnknownArray : public CArrayVoidP {
 public:
  IUnknownArray();  // capacity 8
  ~IUnknownArray() override;

  // Adds a reference (not for null) and appends (growth rule B).
  void Add(IUnknown* p);
  // Releases and removes element `index`; an index at or beyond the count does nothing.
  void RemoveAt(std::uint32_t index);
  // Releases [first, last), last first, and clears the slots (whatever the owns flag).
  void DestroyElements(std::uint32_t first, std::uint32_t last) override;
  IUnknown* operator[](std::uint32_t i) const { return static_cast<IUnknown*>(items_[i]); }
  std::uint32_t IndexOf(const IUnknown* p) const;
};

class InterfaceArrayBase : public IUnknownArray {};

template <typename I>
class InterfaceArray : public InterfaceArrayBase {
 public:
  void Add(I* p) { IUnknownArray::Add(p); }
  I* operator[](std::uint32_t i) const {
    return static_cast<I*>(static_cast<IUnknown*>(items_[i]));
  }
  I* At(std::uint32_t i) const { return (*this)[i]; }
};

// A growable array of values (grow-by 8).
template <typename T>
class CArrayCtorBase {
 public:
  CArrayCtorBase() = default;
  CArrayCtorBase(const CArrayCtorBase& other) { *this = other; }
  CArrayCtorBase& operator=(const CArrayCtorBase& other) {
    if (this == &other) return *this;
    CArrayCtorBase copy;
    copy.SetCapacity(other.count_);
    for (std::uint32_t i = 0; i < other.count_; ++i) copy.Add(other.items_[i]);
    Swap(copy);
    return *this;
  }
  virtual ~CArrayCtorBase() { Clear(true); }

  // A block of n values receives the current values; the count is kept (callers keep n >= count).
  void SetCapacity(std::uint32_t n) {
    n = std::max(n, count_);
    T* block = n ? static_cast<T*>(::operator new (sizeof(T) * std::size_t{n})) : nullptr;
    std::uint32_t moved = 0;
    try {
      for (; moved < count_; ++moved) new (block + moved) T(std::move_if_noexcept(items_[moved]));
    } catch (...) {
      for (std::uint32_t i = 0; i < moved; ++i) block[i].~T();
      ::operator delete(block);
      throw;
    }
    for (std::uint32_t i = 0; i < count_; ++i) items_[i].~T();
    ::operator delete(items_);
    items_ = block;
    capacity_ = n;
  }
  void Add(const T& value) {
    if (count_ == capacity_) {
      const T copy(value);  // value may live in this array
      Reserve(count_ + 1);
      new (items_ + count_) T(copy);
    } else {
      new (items_ + count_) T(value);
    }
    ++count_;
  }
  void InsertAt(std::uint32_t index, const T& value) {
    index = std::min(index, count_);
    const T copy(value);
    Add(copy);
    for (std::uint32_t i = count_ - 1; i > index; --i) std::swap(items_[i], items_[i - 1]);
  }
  void RemoveAt(std::uint32_t index) {
    if (index >= count_) return;
    for (std::uint32_t i = index; i + 1 < count_; ++i) items_[i] = std::move(items_[i + 1]);
    items_[--count_].~T();
  }
  // Grows with value-initialised elements or drops the last ones.
  void SetCount(std::uint32_t n) {
    if (n > count_) {
      Reserve(n);
      for (; count_ < n; ++count_) new (items_ + count_) T();
    } else {
      while (count_ > n) items_[--count_].~T();
    }
  }
  void Clear(bool freeBlock = false) {
    while (count_ > 0) items_[--count_].~T();
    if (freeBlock) {
      ::operator delete(items_);
      items_ = nullptr;
      capacity_ = 0;
    }
  }
  std::uint32_t Count() const { return count_; }
  std::uint32_t Capacity() const { return capacity_; }
  T& operator[](std::uint32_t i) { return items_[i]; }
  const T& operator[](std::uint32_t i) const { return items_[i]; }
  T* begin() { return items_; }
  T* end() { return items_ + count_; }
  const T* begin() const { return items_; }
  const T* end() const { return items_ + count_; }

 protected:
  void Reserve(std::uint32_t n) {
    if (n <= capacity_) return;
    const std::uint32_t linear = growBy_ + n - n % growBy_;
    const std::uint32_t geometric = (3 * capacity_ + 1) / 2;
    SetCapacity(std::max(linear, geometric));
  }
  void Swap(CArrayCtorBase& o) {
    std::swap(items_, o.items_);
    std::swap(capacity_, o.capacity_);
    std::swap(count_, o.count_);
  }

  T* items_ = nullptr;
  std::uint32_t capacity_ = 0;
  std::uint32_t count_ = 0;
  std::uint32_t growBy_ = 8;
};

template <typename T, int A = 1, int B = 1>
class CArrayCtor : public CArrayCtorBase<T> {};

template <typename T, int A = 1, int B = 1>
class CArrayCtorInit : public CArrayCtorBase<T> {};

namespace Qor {

// Values kept in ascending order without duplicates.
template <typename T, typename Less = std::less<T>, typename Equal = std::equal_to<T>>
class SortedArray : public CArrayCtor<T> {
 public:
  // Index of value, or -1.
  std::int64_t Find(const T& value) const {
    const T* b = this->begin();
    const T* p = std::lower_bound(b, this->end(), value, Less());
    return p != this->end() && Equal()(*p, value) ? p - b : -1;
  }
  // Inserts value at its place (nothing when present); returns its index.
  std::uint32_t Insert(const T& value) {
    const T* b = this->begin();
    const T* e = this->end();
    const T* p = std::lower_bound(b, e, value, Less());
    const auto index = static_cast<std::uint32_t>(p - b);
    if (p != e && Equal()(*p, value)) return index;
    this->InsertAt(index, value);
    return index;
  }
  bool Remove(const T& value) {
    const std::int64_t i = Find(value);
    if (i < 0) return false;
    this->RemoveAt(static_cast<std::uint32_t>(i));
    return true;
  }
};

}  // namespace Qor
