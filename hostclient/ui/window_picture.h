#pragma once
// WindowPicture: the object a picture job holds while the module draws a picture into a window of
// the caller. It keeps an OWL alias of the caller's window; the windows the picture makes are the
// alias's children, so deleting the alias deletes them. COM references keep it alive.
#include <memory>

#include "platform/com/com_object.h"
#include "platform/owl/window.h"

namespace Cardyx {

class WindowPicture : public IUnknown {
 public:
  explicit WindowPicture(HWND parent) : parent_(std::make_unique<owl::TWindow>(parent)) {}
  WindowPicture(const WindowPicture&) = delete;
  WindowPicture& operator=(const WindowPicture&) = delete;

  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    if (iid != IID_IUnknown) {
      *out = nullptr;
      return E_NOINTERFACE;
    }
    *out = static_cast<IUnknown*>(this);
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return static_cast<ULONG>(refs_.Increment()); }
  ULONG Release() override {
    const LONG left = refs_.Decrement();
    if (left == 0) delete this;
    return static_cast<ULONG>(left);
  }

  owl::TWindow& Parent() { return *parent_; }

 protected:
  virtual ~WindowPicture() = default;
  // Deletes the alias and with it the picture's windows. A subclass whose members the windows
  // use (data they plot, a recording they read) calls it in its destructor, so the windows go
  // before those members.
  void DestroyWindows() { parent_.reset(); }

 private:
  ComRefCount refs_;
  std::unique_ptr<owl::TWindow> parent_;
};

}  // namespace Cardyx
