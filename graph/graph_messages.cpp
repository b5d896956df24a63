/*
 * Each constructor only copies its arguments into fields, so a message owns nothing and whatever
 * its pointers refer to must outlive the send.
 */
#include "graph/graph_messages.h"

namespace MGraph1 {

MsgGraph2DDrawerNotifyBeginRedraw::MsgGraph2DDrawerNotifyBeginRedraw(std::int32_t id,
                                                                     const RedrawRecord* r)
    : windowId(id), redraw(r) {}

MsgGraph2DDrawerNotifyEndRedraw::MsgGraph2DDrawerNotifyEndRedraw(std::int32_t id) : windowId(id) {}

MsgGraph2DDrawerOnDomainChanged::MsgGraph2DDrawerOnDomainChanged(std::int32_t id) : windowId(id) {}

MsgGraph2DDrawerOnRangeChanged::MsgGraph2DDrawerOnRangeChanged(std::int32_t id) : windowId(id) {}

MouseTrackHintMsg::MouseTrackHintMsg(std::int32_t id, const HintList* h, std::int32_t u)
    : windowId(id), hints(h), unused(u) {}

MouseLeaveMsg::MouseLeaveMsg(std::int32_t id) : windowId(id) {}

// The state pointer is stored as non-const so that a receiver's edits land in the sender's own
// object; GraphMenu::Show passes its item's state and reads it again after the send.
PreDisplayMenuMessage::PreDisplayMenuMessage(std::int32_t id, MenuItemState* s)
    : itemId(id), state(s) {}

OnMenuItemMessage::OnMenuItemMessage(std::int32_t id) : itemId(id) {}

// The committed four come before the current four, and all eight are doubles, so swapped arguments
// would compile unnoticed.
MessageTrackMessage::MessageTrackMessage(std::int32_t id, double cx, double cy, double cx2,
                                         double cy2, double x, double y, double x2, double y2)
    : cursorId(id),
      committedX(cx),
      committedY(cy),
      committedX2(cx2),
      committedY2(cy2),
      currentX(x),
      currentY(y),
      currentX2(x2),
      currentY2(y2) {}

MessageQueenControllerTrackBegin::MessageQueenControllerTrackBegin(std::int32_t u) : unused(u) {}

MessageQueenControllerTrackEnd::MessageQueenControllerTrackEnd(std::int32_t u) : unused(u) {}

MsgBeginDrag::MsgBeginDrag(std::int32_t id) : axisId(id) {}

MsgEndDrag::MsgEndDrag(std::int32_t id) : axisId(id) {}

// The pixel and unit transforms share one type, so their order matters; Graph2DWindowBase::Receive
// takes a null one as a default Transform.
MsgScalingChanged::MsgScalingChanged(std::int32_t u, const Transform* p, const Transform* t,
                                     std::int32_t id)
    : unused(u), pixel(p), unit(t), axisId(id) {}

MsgAutoScale::MsgAutoScale(std::int32_t id) : axisId(id) {}

}  // namespace MGraph1
