// owl_sampling_button.h — Cardyx::OwlSamplingButton: the host's sampling start/stop button on a
// step page, in the place of a placeholder control of the page's template.
//
// An OWL alias of the placeholder (the placeholder keeps its window) that owns the trace drawing
// library's sampling control pane (TrellLib::SamplingControlPaneWin) for the host data document.
// The pane is a child of the page: its OWL parent is the page's OWL object, or an alias of the
// page's window made (and owned) here when the page has none. The pane sits at the placeholder's
// rectangle, in the page's font, and the placeholder is hidden; the pane follows the host's
// sampling state on its own and calls the state callback (when given) whenever sampling starts
// or stops. The page owns the button and deletes it with itself: the pane goes first, then the
// window part. User-interface thread only.
#pragma once
#include <functional>
#include <memory>

#include "platform/owl/window.h"
#include "tracedraw/sampling_control_pane.h"

namespace Cardyx {

class OwlSamplingButton : public owl::TWindow {
 public:
  OwlSamplingButton(HWND placeholder, IUnknown* hostDataDocument,
                    std::function<void(bool)> stateChanged);
  ~OwlSamplingButton() override;
  OwlSamplingButton(const OwlSamplingButton&) = delete;
  OwlSamplingButton& operator=(const OwlSamplingButton&) = delete;

  // Puts the pane at the placeholder's rectangle again (after the page moved the placeholder).
  void FollowPlaceholder();

  TrellLib::SamplingControlPaneWin* Pane() const { return pane_; }

 private:
  std::unique_ptr<owl::TWindow> pageAlias_;  // only when the page has no OWL object
  TrellLib::SamplingControlPaneWin* pane_ = nullptr;
};

}  // namespace Cardyx
