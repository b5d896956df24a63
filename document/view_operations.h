// view_operations.h — the document's operations on the host's views: closing the module's views
// that a workflow step does not want, and closing the workflow pane.
//
// Both walk a container's views and then, depth first, its child containers. Only module views
// are touched (type ids of the document GUID): a host view such as the trace view is never closed.
// The views to close are collected first and closed after the walk, so a container whose view
// list shrinks while it is walked loses no view to the walk. A null container does nothing.
#pragma once
#include <cstdint>
#include <vector>

#include "hostclient/view_interfaces.h"

namespace Cardyx {

// One entry of a workflow step's automatic layout: a view type and its rectangle in percent of the
// client area (only the type is used here).
struct ViewTile {
  std::int32_t typeId;
  std::int32_t left, top, right, bottom;
};

// The workflow pane's view type (number 12 of the document GUID).
std::int32_t WorkflowPaneTypeId();

// Closes every module view whose type is neither the workflow pane's nor any tile's.
void CloseViewsNotInList(IHostViewContainer* container, const std::vector<ViewTile>& tiles);
// Closes every workflow pane. The flag is passed down and has no other effect.
void CloseWorkflowViews(IHostViewContainer* container, bool flag);

}  // namespace Cardyx
