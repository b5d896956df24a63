// channel_drawers.h — opening a reader (record drawer) of one channel of a host data document from
// a position to the end of its record, the two ways the host offers: through the channel's data
// object (FindChannelDataDrawer) or straight from the record data (FindChannelDrawer).
//
// Both take the document's record data, an out drawer (may be null: the call then only says
// whether a drawer exists), the channel, the position {tick, record}, the query's flags word (a
// channel kind of record_writer_interfaces.h with kChannelQueryDrawer) and a scratch value that
// receives the drawer's channel index. True with a new reference in *drawer on success; every
// intermediate reference is released. Used by the self-tests' data getter and by the document's
// channel averaging.
#pragma once
#include "hostclient/record_writer_interfaces.h"

bool FindChannelDataDrawer(ITrellRecordData* document, ITrellRecordDrawer** drawer, ULONG channel,
                           TickPositionValue position, DWORD flags, LONG* scratch);
bool FindChannelDrawer(ITrellRecordData* document, ITrellRecordDrawer** drawer, ULONG channel,
                       TickPositionValue position, DWORD flags, LONG* scratch);
