// unknown_imp.h — the IUnknown bases of the module's COM-style objects.
//
// Qor::CComObjectRoot: the reference-count root: a 32-bit count changed with interlocked operations
// (0 after construction) and a critical section that is created only when an object first locks
// itself; the destructor deletes the section only when it was created. It decides nothing about
// lifetime: the object that derives from it answers AddRef and Release with its own policy.
// Constant-constructible, so an object built on it can be constinit.
//
// SimpleUnknownImp1 … SimpleUnknownImp5: IUnknown implemented over one to five interfaces, each
// named with its interface id as Qor::Face<I, IID_I>. QueryInterface answers IUnknown (through the
// first interface) and each listed interface with one added reference; anything else gives
// E_NOINTERFACE and a null out-parameter (E_POINTER for a null out-parameter). The count starts at
// 0 (the creator takes the first reference) and changes with interlocked operations. Count mode 0
// deletes the object through its virtual destructor when Release brings the count to 0; count mode
// 1 never deletes (for objects whose owner controls their lifetime).
//
// NoDeleteUnknownImp1: IUnknown over one interface for plain objects owned elsewhere: the count
// starts at 1 and AddRef and Release always answer 1; nothing is ever deleted.
//
// Every operation may be called from any thread.
#pragma once
#include <mutex>

#include "platform/com/unknown.h"
#include "platform/win/kernel/sync.h"

namespace Qor {

class CComObjectRoot {
 public:
  constexpr CComObjectRoot() = default;
  CComObjectRoot(const CComObjectRoot&) = delete;
  CComObjectRoot& operator=(const CComObjectRoot&) = delete;
  virtual ~CComObjectRoot() {
    if (lockCreated_) DeleteCriticalSection(&lock_);
  }

  // The new count.
  LONG InternalAddRef() { return InterlockedIncrement(&refs_); }
  LONG InternalRelease() { return InterlockedDecrement(&refs_); }
  LONG RefCount() const { return refs_; }
  // Overwrites the count (an object marks itself as being destroyed with a value no AddRef and
  // Release pair can bring back to 0).
  void SetRefCount(LONG count) { refs_ = count; }

  // The object's own lock, created on first use (once, whichever thread locks first).
  void Lock() {
    std::call_once(lockOnce_, [this] {
      InitializeCriticalSection(&lock_);
      lockCreated_ = true;
    });
    EnterCriticalSection(&lock_);
  }
  void Unlock() { LeaveCriticalSection(&lock_); }
  bool LockCreated() const { return lockCreated_; }

 private:
  volatile LONG refs_ = 0;
  CRITICAL_SECTION lock_{};
  std::once_flag lockOnce_;
  bool lockCreated_ = false;
};

// One interface of an object with its interface id.
template <class I, const IID& Iid>
struct Face {
  using Interface = I;
  static constexpr const IID& kIid = Iid;
};

namespace Detail {
// Finds the face whose id is `iid`; stores that interface of `self` in *out (no reference).
template <class Self, class... Faces>
bool FindFace(Self* self, REFIID iid, void** out) {
  return ((iid == Faces::kIid
               ? (*out = static_cast<typename Faces::Interface*>(self), true)
               : false) ||
          ...);
}
template <class First, class...>
struct FirstOf {
  using Type = First;
};
}  // namespace Detail

// The shared implementation behind SimpleUnknownImp1 … 5 (CountMode 0 deletes at zero, 1 never).
template <int CountMode, class... Faces>
class SimpleUnknownImp : public Faces::Interface... {
  static_assert(sizeof...(Faces) >= 1 && sizeof...(Faces) <= 5);
  static_assert(CountMode == 0 || CountMode == 1);
  using Primary = typename Detail::FirstOf<Faces...>::Type::Interface;

 public:
  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    if (iid == IID_IUnknown) {
      *out = static_cast<IUnknown*>(static_cast<Primary*>(this));
    } else if (!Detail::FindFace<SimpleUnknownImp, Faces...>(this, iid, out)) {
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&refs_)); }
  ULONG Release() override {
    const LONG n = InterlockedDecrement(&refs_);
    if constexpr (CountMode == 0) {
      if (n == 0) delete this;
    }
    return static_cast<ULONG>(n);
  }
  LONG RefCount() const { return refs_; }

 protected:
  SimpleUnknownImp() = default;
  virtual ~SimpleUnknownImp() = default;

 private:
  volatile LONG refs_ = 0;
};

template <class F1, int CountMode = 0>
using SimpleUnknownImp1 = SimpleUnknownImp<CountMode, F1>;
template <class F1, class F2, int CountMode = 0>
using SimpleUnknownImp2 = SimpleUnknownImp<CountMode, F1, F2>;
template <class F1, class F2, class F3, int CountMode = 0>
using SimpleUnknownImp3 = SimpleUnknownImp<CountMode, F1, F2, F3>;
template <class F1, class F2, class F3, class F4, int CountMode = 0>
using SimpleUnknownImp4 = SimpleUnknownImp<CountMode, F1, F2, F3, F4>;
template <class F1, class F2, class F3, class F4, class F5, int CountMode = 0>
using SimpleUnknownImp5 = SimpleUnknownImp<CountMode, F1, F2, F3, F4, F5>;

template <class F1>
class NoDeleteUnknownImp1 : public F1::Interface {
 public:
  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    if (iid == IID_IUnknown || iid == F1::kIid) {
      *out = static_cast<typename F1::Interface*>(this);
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }

 protected:
  NoDeleteUnknownImp1() = default;
  ~NoDeleteUnknownImp1() = default;
};

}  // namespace Qor

using Qor::NoDeleteUnknownImp1;
using Qor::SimpleUnknownImp1;
using Qor::SimpleUnknownImp2;
using Qor::SimpleUnknownImp3;
using Qor::SimpleUnknownImp4;
using Qor::SimpleUnknownImp5;
