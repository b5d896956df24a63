// module.h — OWL's module (a resource instance) and the application object.
#pragma once
#include <string>

#include "platform/owl/geometry.h"
#include "platform/win/kernel/resources.h"
#include "platform/win/user/winuser.h"

namespace owl {

class TWindow;

class TModule {
 public:
  explicit TModule(HINSTANCE instance = nullptr, LANGID language = 0x0409)
      : instance_(instance), language_(language) {}
  virtual ~TModule() = default;
  HINSTANCE GetHandle() const { return instance_; }
  HINSTANCE GetInstance() const { return instance_; }
  operator HINSTANCE() const { return instance_; }  // NOLINT
  LANGID GetLanguage() const { return language_; }
  // The module's menu resource (LoadMenuW); nullptr when missing. The caller destroys it.
  HMENU LoadMenu(LPCWSTR name) const;
  // String resource `id` (LoadStringW): copied into buffer (truncated, NUL-terminated), the
  // number of characters copied; or the whole text (empty when missing).
  int LoadString(UINT id, WCHAR* buffer, int size) const;
  std::u16string LoadString(UINT id) const;
  // The resource in the module's language, else as FindResourceW chooses.
  HRSRC FindResource(LPCWSTR name, LPCWSTR type) const;
  HCURSOR LoadCursor(LPCWSTR name) const { return LoadCursorW(instance_, name); }

 private:
  HINSTANCE instance_;
  LANGID language_;
};

// The application: owns the main window pointer (not the window), and while it exists runs
// OWL's message pre-processing (PreProcessMsg of the target window and its OWL ancestors, in
// that order) for input messages and OWL idle processing (IdleAction of the main window, which
// passes it on to its children) whenever the window system's pump is idle.
class TApplication : public TModule {
 public:
  explicit TApplication(HINSTANCE instance = nullptr);
  ~TApplication() override;
  TApplication(const TApplication&) = delete;
  TApplication& operator=(const TApplication&) = delete;
  TWindow* GetMainWindow() const { return main_window_; }
  void SetMainWindow(TWindow* window) { main_window_ = window; }
  // Returns true while more idle processing is wanted.
  virtual bool IdleAction(long idle_count);
  // The pre-processing chain for one message; true when a window consumed it.
  static bool ProcessAppMsg(MSG& msg);

 private:
  TWindow* main_window_ = nullptr;
  int filter_cookie_ = 0;
  int idle_cookie_ = 0;
  long idle_count_ = 0;
};

// The application object alive now (the latest one constructed), or nullptr.
TApplication* GetApplicationObject();

}  // namespace owl
