/*
 * Closes host views chosen by their type id. CollectViews asks a predicate from the caller about
 * each type it can read and keeps the accepted views, with their references, in a vector. CloseAll
 * then uses up that vector, so each collected view is closed and released once.
 */
#include "document/view_operations.h"

#include <algorithm>
#include <functional>

#include "hostclient/runtime_ids.h"
#include "platform/com/com_object.h"

namespace Cardyx {

namespace {

// The view's type id through its view class; false when it cannot be had.
bool ViewTypeId(IDocView2* view, std::int32_t* typeId) {
  IDocViewClass* viewClass = nullptr;
  if (FAILED(view->GetViewClass(&viewClass)) || viewClass == nullptr) return false;
  LONG id = 0;
  // The output is written even if this call fails, so it counts only when the function answers
  // true.
  const bool known = SUCCEEDED(viewClass->GetTypeId(&id));
  viewClass->Release();
  *typeId = id;
  return known;
}

// Collects (with a reference) the views of the container and its children that `wanted` accepts.
void CollectViews(IHostViewContainer* container, const std::function<bool(std::int32_t)>& wanted,
                  std::vector<IDocView2*>& found) {
  if (container == nullptr) return;
  LONG views = 0;
  if (SUCCEEDED(container->GetViewCount(&views))) {
    for (LONG i = 0; i < views; ++i) {
      IDocView2* view = nullptr;
      if (FAILED(container->GetView(i, &view)) || view == nullptr) continue;
      std::int32_t typeId = 0;
      // A view whose type cannot be read is released and left open. An accepted one passes its
      // reference to `found`.
      if (ViewTypeId(view, &typeId) && wanted(typeId))
        found.push_back(view);
      else
        view->Release();
    }
  }
  LONG children = 0;
  // Child containers are still walked when the view count above failed.
  if (FAILED(container->GetChildCount(&children))) return;
  for (LONG i = 0; i < children; ++i) {
    IHostViewContainer* child = nullptr;
    if (FAILED(container->GetChild(i, &child)) || child == nullptr) continue;
    CollectViews(child, wanted, found);
    child->Release();
  }
}

void CloseAll(std::vector<IDocView2*>& views) {
  for (IDocView2* view : views) {
    // The held reference keeps the view alive until Close has returned.
    view->Close();
    view->Release();
  }
  views.clear();
}

bool IsModuleType(std::int32_t typeId) {
  // Compares the upper 16 bits, unsigned: with a base of 0x00120000, 0x0012000C belongs to the
  // module and 0x0013000C does not.
  return (static_cast<DWORD>(typeId) >> 16) == (GetCardyxIdBase() >> 16);
}

}  // namespace

std::int32_t WorkflowPaneTypeId() {
  static const std::int32_t id = static_cast<std::int32_t>(GetCardyxId(12));
  return id;
}

void CloseViewsNotInList(IHostViewContainer* container, const std::vector<ViewTile>& tiles) {
  std::vector<IDocView2*> views;
  CollectViews(
      container,
      [&tiles](std::int32_t typeId) {
        if (!IsModuleType(typeId) || typeId == WorkflowPaneTypeId()) return false;
        return std::none_of(tiles.begin(), tiles.end(),
                            [typeId](const ViewTile& tile) { return tile.typeId == typeId; });
      },
      views);
  CloseAll(views);
}

void CloseWorkflowViews(IHostViewContainer* container, bool /*flag*/) {
  std::vector<IDocView2*> views;
  CollectViews(
      container, [](std::int32_t typeId) { return typeId == WorkflowPaneTypeId(); }, views);
  CloseAll(views);
}

}  // namespace Cardyx
