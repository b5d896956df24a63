// owl_sampling_button.cpp — the step pages' sampling start/stop button.
#include "workflow/owl_sampling_button.h"

namespace Cardyx {
namespace {
// Works out the placeholder's rectangle in its parent's client coordinates and lays the sampling
// pane over it, once when the pane's window has been created and again on each FollowPlaceholder
// call.
RECT PlaceInParent(HWND window) {
  RECT r{};
  ::GetWindowRect(window, &r);
  ::MapWindowPoints(nullptr, ::GetParent(window), reinterpret_cast<POINT*>(&r), 2);
  return r;
}
}  // namespace

OwlSamplingButton::OwlSamplingButton(HWND placeholder, IUnknown* hostDataDocument,
                                     std::function<void(bool)> stateChanged)
    : owl::TWindow(placeholder) {
  HWND page = ::GetParent(placeholder);
  owl::TWindow* parent = owl::TWindow::GetWindowPtr(page);
  if (parent == nullptr) {
    pageAlias_ = std::make_unique<owl::TWindow>(page);
    parent = pageAlias_.get();
  }
  const auto font = reinterpret_cast<HFONT>(::SendMessageW(page, WM_GETFONT, 0, 0));
  pane_ = new TrellLib::SamplingControlPaneWin(parent, hostDataDocument, font);
  if (stateChanged) pane_->SetStateChangedCallback(std::move(stateChanged));
  if (pane_->Create()) FollowPlaceholder();
  ::ShowWindow(placeholder, SW_HIDE);
}

OwlSamplingButton::~OwlSamplingButton() {
  // The pane is deleted here because pageAlias_, which may be its OWL parent, is destroyed only
  // after this body has run.
  delete pane_;
  pane_ = nullptr;
}

void OwlSamplingButton::FollowPlaceholder() {
  // Without a pane window or a placeholder window there is nothing to place, so the call does
  // nothing.
  if (pane_ != nullptr && pane_->HWindow && HWindow) pane_->SetRect(PlaceInParent(HWindow));
}

}  // namespace Cardyx
