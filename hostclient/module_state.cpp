/*
 * Keeps the instance handle and the pending notice in atomics, readable without the lock, and
 * guards the hook pair with a mutex. Attach either shows the notice or leaves it pending for
 * GiveDeferredNotice.
 */
#include "hostclient/module_state.h"

#include <atomic>
#include <mutex>

#include "hostclient/pre_release_notice.h"
#include "platform/win/kernel/resources.h"

namespace {
std::atomic<HMODULE> g_instance{nullptr};
std::atomic<bool> g_noticePending{false};

// The hooks and the attach/detach that run them are serialised, so that a hook set while the
// module attaches runs exactly once.
std::mutex g_hookLock;
ModuleState::AttachHook g_attachHook = nullptr;
ModuleState::DetachHook g_detachHook = nullptr;

bool HasVersionResource(HMODULE instance) {
  return FindResourceW(instance, MAKEINTRESOURCEW(1), RT_VERSION) != nullptr;
}
}  // namespace

void ModuleState::ProcessAttach(HMODULE instance) {
  {
    std::lock_guard<std::mutex> lock(g_hookLock);
    g_instance.store(instance);
    // Runs with g_hookLock held, so a hook must not call SetProcessHooks; Instance takes no lock
    // and already returns the new handle.
    if (g_attachHook != nullptr) g_attachHook(instance);
  }
  if (HasVersionResource(instance))
    ShowPreReleaseNotice(instance);
  else
    g_noticePending.store(true);
}

void ModuleState::ProcessDetach() {
  std::lock_guard<std::mutex> lock(g_hookLock);
  // The hook runs before the handle is cleared, so it can still read Instance.
  if (g_detachHook != nullptr) g_detachHook();
  g_instance.store(nullptr);
}

void ModuleState::GiveDeferredNotice() {
  // The exchange lets just one of several concurrent callers find the flag set.
  if (g_noticePending.exchange(false)) {
    HMODULE instance = g_instance.load();
    if (instance != nullptr) ShowPreReleaseNotice(instance);
  }
}

HMODULE ModuleState::Instance() { return g_instance.load(); }

void ModuleState::SetProcessHooks(AttachHook attach, DetachHook detach) {
  std::lock_guard<std::mutex> lock(g_hookLock);
  g_attachHook = attach;
  g_detachHook = detach;
  HMODULE instance = g_instance.load();
  if (attach != nullptr && instance != nullptr) attach(instance);
}
