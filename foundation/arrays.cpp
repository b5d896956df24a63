// arrays.cpp — growth, shrinking and removal of the pointer arrays.
#include "foundation/arrays.h"

#include <cstdlib>

// Manages the raw pointer block behind the array classes: reallocation, stepped growth, halving
// and closing gaps. Growth computes a new capacity and hands it to SetCapacity, which replaces the
// block; count_ is raised afterwards, so a failed allocation leaves the old contents in place.
// Destroying elements is left to the virtual DestroyElements, which IUnknownArray implements with
// Release. A derived destructor has to destroy its own elements, because the base destructor frees
// just the block.
CArrayVoidP::~CArrayVoidP() { ::operator delete(items_); }

void CArrayVoidP::SetCapacity(std::uint32_t n) {
  void** block = n ? static_cast<void**>(::operator new (sizeof(void*) * std::size_t{n})) : nullptr;
  const std::uint32_t keep = std::min(n, count_);
  // Skipped at zero, where items_ or block may be null. The old block is freed once the new one
  // exists, so a throwing operator new changes nothing.
  if (keep) std::memcpy(block, items_, sizeof(void*) * keep);
  ::operator delete(items_);
  items_ = block;
  capacity_ = n;
}

void CArrayVoidP::GrowCount(std::uint32_t n) {
  if (count_ >= n) return;
  if (capacity_ < n) {
    const std::uint64_t by = static_cast<std::uint64_t>(growBy_);
    const std::uint64_t linear = by + n - n % by;
    const std::uint64_t geometric = (3ull * capacity_ + 1) / 2;
    // Capacity 8 and n 9: linear is 16, geometric 12, so 16 is taken. Capacity 100 and n 101:
    // linear is 104, geometric 150, so 150.
    const std::uint64_t chosen = geometric_ && geometric >= linear ? geometric : linear;
    if (chosen > 0xFFFFFFFFull) throw std::bad_alloc();
    SetCapacity(static_cast<std::uint32_t>(chosen));
  }
  std::fill(items_ + count_, items_ + n, nullptr);
  count_ = n;
}

void CArrayVoidP::SetCount(std::uint32_t n) {
  if (n > count_) {
    GrowCount(n);
  } else if (n < count_) {
    // Capacity 64, grow-by 8 and n 10 reach the halving branch, since 10 < 16 and 32 >= 8; n then
    // fits the half block.
    if (n >= capacity_ / 4 || capacity_ / 2 < static_cast<std::uint32_t>(growBy_)) {
      DestroyElements(n, count_);
    } else {
      const std::uint32_t half = capacity_ / 2;
      void** block = static_cast<void**>(::operator new (sizeof(void*) * std::size_t{half}));
      if (n) std::memcpy(block, items_, sizeof(void*) * n);
      DestroyElements(n, count_);
      ::operator delete(items_);
      items_ = block;
      capacity_ = half;
    }
    count_ = n;
  }
}

void** CArrayVoidP::ElementAtGrow(std::uint32_t index) {
  if (index < count_) return &items_[index];
  if (index >= capacity_) {
    const std::uint64_t geometric = (3ull * capacity_ + 1) / 2;
    const std::uint64_t wanted = std::uint64_t{index} + static_cast<std::uint64_t>(growBy_);
    const std::uint64_t chosen = geometric_ && geometric >= wanted ? geometric : wanted;
    if (chosen > 0xFFFFFFFFull) throw std::bad_alloc();
    SetCapacity(static_cast<std::uint32_t>(chosen));
  }
  // Capacity already covers index + 1 here, so this just nulls the new slots and raises the count.
  GrowCount(index + 1);
  return &items_[index];
}

bool CArrayVoidP::RemoveRange(std::uint32_t first, std::uint32_t last, bool destroy) {
  last = std::min(last, count_);
  if (first >= last) return false;
  if (ownsElements_ && destroy) DestroyElements(first, last);
  std::memmove(items_ + first, items_ + last, sizeof(void*) * (count_ - last));
  count_ -= last - first;
  std::fill(items_ + count_, items_ + count_ + (last - first), nullptr);
  return true;
}

std::uint32_t CArrayVoidP::GrowthRuleB() const {
  // With the default settings capacity runs 0, 8, 12, 18, 27. The + 1 rounds up, so capacity 1
  // still grows, to 2.
  const std::uint64_t grown =
      geometric_
          ? std::max<std::uint64_t>((3ull * capacity_ + 1) / 2, static_cast<std::uint64_t>(growBy_))
          : std::uint64_t{capacity_} + static_cast<std::uint64_t>(growBy_);
  if (grown > 0xFFFFFFFFull) throw std::bad_alloc();
  return static_cast<std::uint32_t>(grown);
}

void CArrayVoidP::AddPointer(void* p) {
  if (count_ >= capacity_) SetCapacity(GrowthRuleB());
  items_[count_++] = p;
}

void CArrayVoidP::InsertPointer(std::uint32_t index, void* p) {
  index = std::min(index, count_);
  if (count_ >= capacity_) SetCapacity(GrowthRuleB());
  std::memmove(items_ + index + 1, items_ + index, sizeof(void*) * (count_ - index));
  items_[index] = p;
  ++count_;
}

IUnknownArray::IUnknownArray() { SetCapacity(8); }

IUnknownArray::~IUnknownArray() {
  // Has to happen here: in the base destructor DestroyElements is pure virtual again and the
  // references would leak.
  DestroyElements(0, count_);
  count_ = 0;
}

void IUnknownArray::Add(IUnknown* p) {
  if (count_ >= capacity_)
    SetCapacity(GrowthRuleB());  // before AddRef: a throw leaves no reference
  if (p) p->AddRef();
  items_[count_++] = p;
}

void IUnknownArray::RemoveAt(std::uint32_t index) {
  if (index >= count_) return;
  if (auto* p = static_cast<IUnknown*>(items_[index])) {
    items_[index] = nullptr;
    p->Release();
  }
  std::memmove(items_ + index, items_ + index + 1, sizeof(void*) * (count_ - index - 1));
  items_[--count_] = nullptr;
}

void IUnknownArray::DestroyElements(std::uint32_t first, std::uint32_t last) {
  last = std::min(last, count_);
  // The comparison uses i before the decrement, so the unsigned loop also ends properly when first
  // is 0.
  for (std::uint32_t i = last; i-- > first;) {
    if (auto* p = static_cast<IUnknown*>(items_[i])) {
      items_[i] = nullptr;
      p->Release();
    }
  }
}

std::uint32_t IUnknownArray::IndexOf(const IUnknown* p) const {
  for (std::uint32_t i = 0; i < count_; ++i)
    if (items_[i] == p) return i;
  return 0xFFFFFFFFu;
}
