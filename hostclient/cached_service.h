// cached_service.h — the pattern every cached host-service accessor follows: a slot holding the
// raw service pointer (no reference) and a critical section created on the accessor's first call
// (spin count 4000) and deleted at unload. The fast path is one pointer read; the slow path runs
// under the slot's own lock. A lookup that fails leaves the slot null, to be tried again.
#pragma once
#include <atomic>
#include <mutex>

#include "hostclient/host_services.h"
#include "platform/win/kernel/sync.h"

namespace hostclient_detail {

inline constexpr DWORD kCriticalSectionSpinCount = 4000;

// A critical section created on first use and deleted at unload.
class LazyCriticalSection {
 public:
  LazyCriticalSection() = default;
  ~LazyCriticalSection() {
    if (created_) DeleteCriticalSection(&cs_);
  }
  LPCRITICAL_SECTION Get() {
    std::call_once(once_, [this] {
      InitializeCriticalSectionAndSpinCount(&cs_, kCriticalSectionSpinCount);
      created_ = true;
    });
    return &cs_;
  }

 private:
  std::once_flag once_;
  CRITICAL_SECTION cs_;
  bool created_ = false;
};

class CriticalSectionGuard {
 public:
  explicit CriticalSectionGuard(LPCRITICAL_SECTION cs) : cs_(cs) { EnterCriticalSection(cs_); }
  ~CriticalSectionGuard() { LeaveCriticalSection(cs_); }
  CriticalSectionGuard(const CriticalSectionGuard&) = delete;
  CriticalSectionGuard& operator=(const CriticalSectionGuard&) = delete;

 private:
  LPCRITICAL_SECTION cs_;
};

// Every slot joins the process's list of slots when it is constructed, so that ForgetHostServices
// can clear them all.
class ServiceSlotBase {
 public:
  ServiceSlotBase();
  virtual void Forget() = 0;
  ServiceSlotBase* NextSlot() const { return next_; }

 protected:
  ~ServiceSlotBase() = default;

 private:
  ServiceSlotBase* next_ = nullptr;
};

template <class I>
struct ServiceSlot final : ServiceSlotBase {
  std::atomic<I*> pointer{nullptr};
  LazyCriticalSection lock;
  void Forget() override { pointer.store(nullptr, std::memory_order_release); }
};

template <class I>
I* NumberedServiceAccessor(ServiceSlot<I>& slot, DWORD number, REFIID iid) {
  LPCRITICAL_SECTION cs = slot.lock.Get();
  if (I* p = slot.pointer.load(std::memory_order_acquire)) return p;
  CriticalSectionGuard guard(cs);
  if (slot.pointer.load(std::memory_order_relaxed) == nullptr) {
    IKivServiceProvider* provider = GetHostServiceProvider();
    void* out = nullptr;
    if (provider != nullptr && SUCCEEDED(provider->GetService(number, iid, &out)) &&
        out != nullptr) {
      I* p = static_cast<I*>(out);
      p->Release();
      slot.pointer.store(p, std::memory_order_release);
    }
  }
  return slot.pointer.load(std::memory_order_acquire);
}

}  // namespace hostclient_detail
