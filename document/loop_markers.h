// loop_markers.h — showing a loop's marker in the host: the comment of the event a merged event
// iterator stands on (MakeEventComment) and CardyxDocument::ShowSelectedLoopInHost (defined in
// loop_markers.cpp), which sends that comment to the host in a show-comment message.
//
// The comment objects and the show-comment message belong to the window side; they are made
// through the window seams (hostclient/window_seams.h), so without the window side no comment is
// made and nothing is sent.
#pragma once
#include "hostclient/event_iter_merged.h"

namespace Cardyx {

// The flags of the show-comment message that marks the selected loop.
inline constexpr DWORD kShowLoopCommentFlags = 0x60000000;

// Advances the iterator and hands out (one reference) the comment of the event it then stands
// on: the iterator's own held comment for an event from no source, else a new event comment of
// the event's data, its source's key as value, its position {sample offset, the iterator's
// record} and its source's event type. Returns false when a comment was handed out; true when
// the iterator has no further event or nothing could be made (an event from no source while the
// iterator holds no comment gives nothing).
bool MakeEventComment(MergedEventIterator& iterator, IUnknown** comment);

}  // namespace Cardyx
