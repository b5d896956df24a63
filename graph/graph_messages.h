// graph_messages.h — the sixteen messages the graph library sends through MessSys senders: redraw
// and range notifications of the drawing engine, mouse tracking, context-menu use, cursor
// dragging and axis drag-scaling.
//
// Every message is plain data built on the sender's stack for one send; pointers in it are valid
// only during that send. The window id is the id attribute of the graph window that owns the
// engine, 0 when the engine has no window. Axis ids: 100 the x axis control, 101 the y axis
// control.
#pragma once
#include <cstdint>

#include "foundation/qor_string.h"
#include "graph/graph_drawer.h"
#include "graph/mess_sys.h"
#include "graph/plot_data.h"

namespace MGraph1 {

inline constexpr std::int32_t kXAxisId = 100;
inline constexpr std::int32_t kYAxisId = 101;

// What a redraw covers: the bitmap size, the plot rectangle in bitmap coordinates and the
// displayed intervals.
struct RedrawRecord {
  std::int32_t width = 0;
  std::int32_t height = 0;
  RECT plot{0, 0, 0, 0};
  Interval x, y;
};

// A context-menu item's state, which the item's receiver may change before the menu is built.
struct MenuItemState {
  bool visible = true;
  bool enabled = true;
  bool checked = false;
  Qor::String text;
};

// At the start of every redraw, before anything is drawn.
class MsgGraph2DDrawerNotifyBeginRedraw : public MessSys::Message {
 public:
  MsgGraph2DDrawerNotifyBeginRedraw(std::int32_t windowId, const RedrawRecord* redraw);
  std::int32_t windowId;
  const RedrawRecord* redraw;
};

// After the redraw, once annotations and cursors are on the target.
class MsgGraph2DDrawerNotifyEndRedraw : public MessSys::Message {
 public:
  explicit MsgGraph2DDrawerNotifyEndRedraw(std::int32_t windowId);
  std::int32_t windowId;
};

// After the displayed x interval changed.
class MsgGraph2DDrawerOnDomainChanged : public MessSys::Message {
 public:
  explicit MsgGraph2DDrawerOnDomainChanged(std::int32_t windowId);
  std::int32_t windowId;
};

// After the displayed y interval changed.
class MsgGraph2DDrawerOnRangeChanged : public MessSys::Message {
 public:
  explicit MsgGraph2DDrawerOnRangeChanged(std::int32_t windowId);
  std::int32_t windowId;
};

// On a mouse move that changed at least one annotation; `unused` is always -1.
class MouseTrackHintMsg : public MessSys::Message {
 public:
  MouseTrackHintMsg(std::int32_t windowId, const HintList* hints, std::int32_t unused = -1);
  std::int32_t windowId;
  const HintList* hints;
  std::int32_t unused;
};

// When the mouse leaves the graph window.
class MouseLeaveMsg : public MessSys::Message {
 public:
  explicit MouseLeaveMsg(std::int32_t windowId);
  std::int32_t windowId;
};

// For each non-separator context-menu item, just before the menu is built; the receiver may
// change the state it points to.
class PreDisplayMenuMessage : public MessSys::Message {
 public:
  PreDisplayMenuMessage(std::int32_t itemId, MenuItemState* state);
  std::int32_t itemId;
  MenuItemState* state;
};

// After the user picked a context-menu item.
class OnMenuItemMessage : public MessSys::Message {
 public:
  explicit OnMenuItemMessage(std::int32_t itemId);
  std::int32_t itemId;
};

// The fields shared by the two cursor-tracking messages: the cursor's committed position (twice)
// and its current position (twice).
class MessageTrackMessage : public MessSys::Message {
 public:
  MessageTrackMessage(std::int32_t cursorId, double committedX, double committedY,
                      double committedX2, double committedY2, double currentX, double currentY,
                      double currentX2, double currentY2);
  std::int32_t cursorId;
  double committedX, committedY, committedX2, committedY2;
  double currentX, currentY, currentX2, currentY2;
};

// While a cursor is dragged and its position changed.
class MessageQueenChanged : public MessageTrackMessage {
 public:
  using MessageTrackMessage::MessageTrackMessage;
};

// When a cursor drag ends, for each cursor whose position was committed.
class MessageQueenTrackEnd : public MessageTrackMessage {
 public:
  using MessageTrackMessage::MessageTrackMessage;
};

// The left button went down inside the plot and a cursor drag may start; `unused` is always 0.
class MessageQueenControllerTrackBegin : public MessSys::Message {
 public:
  explicit MessageQueenControllerTrackBegin(std::int32_t unused = 0);
  std::int32_t unused;
};

// A cursor drag ended; `unused` is always 0.
class MessageQueenControllerTrackEnd : public MessSys::Message {
 public:
  explicit MessageQueenControllerTrackEnd(std::int32_t unused = 0);
  std::int32_t unused;
};

// The user starts dragging an axis.
class MsgBeginDrag : public MessSys::Message {
 public:
  explicit MsgBeginDrag(std::int32_t axisId);
  std::int32_t axisId;
};

// The user released the axis.
class MsgEndDrag : public MessSys::Message {
 public:
  explicit MsgEndDrag(std::int32_t axisId);
  std::int32_t axisId;
};

// The axis control reports new scaling while dragging; `unused` is always 0.
class MsgScalingChanged : public MessSys::Message {
 public:
  MsgScalingChanged(std::int32_t unused, const Transform* pixel, const Transform* unit,
                    std::int32_t axisId);
  std::int32_t unused;
  const Transform* pixel;
  const Transform* unit;
  std::int32_t axisId;
};

// The axis control asks for its automatic range.
class MsgAutoScale : public MessSys::Message {
 public:
  explicit MsgAutoScale(std::int32_t axisId);
  std::int32_t axisId;
};

}  // namespace MGraph1
