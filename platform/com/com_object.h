// com_object.h — reference counting and aggregation helpers for COM-style objects, and ComPtr.
//
// ComRefCount: an atomic count starting at 1 (the creator's reference) or a given value.
//
// Aggregation: an object that can be aggregated derives from ComAggregatable and from its
// interfaces; its IUnknown methods forward to the controlling unknown (DelegatingQueryInterface,
// DelegatingAddRef, DelegatingRelease), which is the outer object when aggregated and the object's
// own non-delegating unknown otherwise. The non-delegating unknown (NonDelegatingUnknown(), given
// to the outer object at creation) owns the object's lifetime: its count reaches zero, the object
// is deleted. Derived classes answer their own interfaces in QueryOwnInterface (without AddRef);
// the non-delegating QueryInterface adds the reference. Use ComAggregatable::Create to make one: an
// outer object may ask only for IID_IUnknown (else CLASS_E_NOAGGREGATION).
#pragma once
#include <atomic>
#include <new>
#include <utility>

#include "platform/com/unknown.h"

class ComRefCount {
 public:
  explicit ComRefCount(LONG initial = 1) : count_(initial) {}
  LONG Increment() { return ++count_; }
  LONG Decrement() { return --count_; }
  LONG Value() const { return count_.load(); }
  void Set(LONG value) { count_ = value; }

 private:
  std::atomic<LONG> count_;
};

// Same slot layout as IUnknown, so that it can serve as the object's own identity unknown.
struct INonDelegatingUnknown {
  virtual HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) = 0;
  virtual ULONG NonDelegatingAddRef() = 0;
  virtual ULONG NonDelegatingRelease() = 0;

 protected:
  ~INonDelegatingUnknown() = default;
};

class ComAggregatable : public INonDelegatingUnknown {
 public:
  // Null outer: the object is its own controlling unknown.
  explicit ComAggregatable(IUnknown* outer)
      : outer_(outer ? outer
                     : reinterpret_cast<IUnknown*>(static_cast<INonDelegatingUnknown*>(this))) {}
  ComAggregatable(const ComAggregatable&) = delete;
  ComAggregatable& operator=(const ComAggregatable&) = delete;

  // The object's own identity unknown (what an aggregating outer object keeps).
  IUnknown* NonDelegatingUnknown() {
    return reinterpret_cast<IUnknown*>(static_cast<INonDelegatingUnknown*>(this));
  }
  IUnknown* ControllingUnknown() const { return outer_; }
  bool IsAggregated() const {
    return outer_ !=
           reinterpret_cast<const IUnknown*>(static_cast<const INonDelegatingUnknown*>(this));
  }

  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    if (riid == IID_IUnknown) {
      *ppv = NonDelegatingUnknown();
    } else if (FAILED(QueryOwnInterface(riid, ppv)) || *ppv == nullptr) {
      *ppv = nullptr;
      return E_NOINTERFACE;
    }
    static_cast<IUnknown*>(*ppv)->AddRef();
    return S_OK;
  }
  ULONG NonDelegatingAddRef() override { return static_cast<ULONG>(refs_.Increment()); }
  ULONG NonDelegatingRelease() override {
    const LONG n = refs_.Decrement();
    if (n == 0) delete this;
    return static_cast<ULONG>(n);
  }

  HRESULT DelegatingQueryInterface(REFIID riid, void** ppv) {
    return outer_->QueryInterface(riid, ppv);
  }
  ULONG DelegatingAddRef() { return outer_->AddRef(); }
  ULONG DelegatingRelease() { return outer_->Release(); }

  // Creates T(outer, args...) and answers riid through its non-delegating unknown.
  template <typename T, typename... Args>
  static HRESULT Create(IUnknown* outer, REFIID riid, void** ppv, Args&&... args) {
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    if (outer != nullptr && riid != IID_IUnknown) return CLASS_E_NOAGGREGATION;
    T* object = new (std::nothrow) T(outer, std::forward<Args>(args)...);
    if (object == nullptr) return E_OUTOFMEMORY;
    const HRESULT hr = object->NonDelegatingQueryInterface(riid, ppv);
    object->NonDelegatingRelease();  // the creation reference; ppv holds one on success
    return hr;
  }

 protected:
  virtual ~ComAggregatable() = default;
  // Stores this object's interface for riid in *ppv (no AddRef) or returns E_NOINTERFACE.
  virtual HRESULT QueryOwnInterface(REFIID riid, void** ppv) = 0;

 private:
  IUnknown* outer_;
  ComRefCount refs_;
};

// Forwards IUnknown to the controlling unknown; put in a class deriving from ComAggregatable and
// from interfaces.
#define CARDYX_DELEGATING_UNKNOWN                            \
  HRESULT QueryInterface(REFIID riid, void** ppv) override { \
    return DelegatingQueryInterface(riid, ppv);              \
  }                                                          \
  ULONG AddRef() override { return DelegatingAddRef(); }     \
  ULONG Release() override { return DelegatingRelease(); }

// An owning interface pointer: releases on destruction and on reassignment.
template <typename T>
class ComPtr {
 public:
  ComPtr() = default;
  ComPtr(std::nullptr_t) {}  // NOLINT(google-explicit-constructor)
  explicit ComPtr(T* p, bool addRef = true) : p_(p) {
    if (p_ && addRef) p_->AddRef();
  }
  ComPtr(const ComPtr& o) : p_(o.p_) {
    if (p_) p_->AddRef();
  }
  ComPtr(ComPtr&& o) noexcept : p_(o.p_) { o.p_ = nullptr; }
  ~ComPtr() { Reset(); }
  ComPtr& operator=(const ComPtr& o) {
    if (o.p_) o.p_->AddRef();
    Reset();
    p_ = o.p_;
    return *this;
  }
  ComPtr& operator=(ComPtr&& o) noexcept {
    if (this != &o) {
      Reset();
      p_ = o.p_;
      o.p_ = nullptr;
    }
    return *this;
  }
  void Reset() {
    if (p_) {
      T* p = p_;
      p_ = nullptr;
      p->Release();
    }
  }
  // Takes over a reference.
  void Attach(T* p) {
    Reset();
    p_ = p;
  }
  T* Detach() {
    T* p = p_;
    p_ = nullptr;
    return p;
  }
  T* Get() const { return p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  // For out-parameters: releases what is held and gives the slot.
  T** ReleaseAndGetAddressOf() {
    Reset();
    return &p_;
  }
  void** ReleaseAndGetVoidAddress() { return reinterpret_cast<void**>(ReleaseAndGetAddressOf()); }

 private:
  T* p_ = nullptr;
};
