// atlframe.cpp — WTL's message loop over the stand-in's pump.
#include "platform/atl/atlframe.h"

#include <map>

namespace WTL {

CMessageLoop::CMessageLoop() {
  filter_cookie_ = sw::AddMessageFilter([this](MSG& m) {
    // Last added first, as WTL does.
    std::vector<CMessageFilter*> filters = filters_;
    for (auto it = filters.rbegin(); it != filters.rend(); ++it)
      if ((*it)->PreTranslateMessage(&m)) return true;
    return false;
  });
  idle_cookie_ = sw::AddIdleHandler([this] {
    std::vector<CIdleHandler*> handlers = idle_;
    for (CIdleHandler* h : handlers) h->OnIdle();
    return false;
  });
}

CMessageLoop::~CMessageLoop() {
  sw::RemoveMessageFilter(filter_cookie_);
  sw::RemoveIdleHandler(idle_cookie_);
}

BOOL CMessageLoop::AddMessageFilter(CMessageFilter* filter) {
  if (!filter) return FALSE;
  filters_.push_back(filter);
  return TRUE;
}

BOOL CMessageLoop::RemoveMessageFilter(CMessageFilter* filter) {
  auto n = filters_.size();
  std::erase(filters_, filter);
  return filters_.size() != n ? TRUE : FALSE;
}

BOOL CMessageLoop::AddIdleHandler(CIdleHandler* handler) {
  if (!handler) return FALSE;
  idle_.push_back(handler);
  return TRUE;
}

BOOL CMessageLoop::RemoveIdleHandler(CIdleHandler* handler) {
  auto n = idle_.size();
  std::erase(idle_, handler);
  return idle_.size() != n ? TRUE : FALSE;
}

namespace {
std::map<CIdleHandler*, int>& PumpIdleHandlers() {
  static std::map<CIdleHandler*, int> handlers;
  return handlers;
}
}  // namespace

BOOL AddPumpIdleHandler(CIdleHandler* handler) {
  if (!handler || PumpIdleHandlers().count(handler)) return FALSE;
  PumpIdleHandlers()[handler] = sw::AddIdleHandler([handler] {
    handler->OnIdle();
    return false;  // once per idle pass
  });
  return TRUE;
}

BOOL RemovePumpIdleHandler(CIdleHandler* handler) {
  auto it = PumpIdleHandlers().find(handler);
  if (it == PumpIdleHandlers().end()) return FALSE;
  sw::RemoveIdleHandler(it->second);
  PumpIdleHandlers().erase(it);
  return TRUE;
}

size_t PumpIdleHandlerCount() { return PumpIdleHandlers().size(); }

}  // namespace WTL
