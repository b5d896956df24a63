// trace_record_view.h — the record data source of a host data document and the record views it
// creates (hostclient/trace_interfaces.h): the document's records laid end to end on one pixel
// axis at a ratio of samples per pixel, for the trace drawing library.
//
// Semantics chosen by this host (host/README.md lists them too):
// - A record of n samples (while sampled: the samples written so far) covers ceil(n / ratio)
//   positions; record 0 starts at position 0, each later record kRecordGapPixels after the end of
//   the one before. A record's end is one beyond its last position, and counts as part of it when
//   converting a position (so the end of the data converts to {last record, its length}); the
//   gaps and anything beyond the end convert to nothing (S_FALSE).
// - Position -> sample: offset × ratio, truncated and kept below the record's length.
// - Time per position: the document's sample interval × the ratio.
// - The view's change flags: OnNewData sets kViewChangedNewData, record start and end
//   kViewChangedRecords; AcknowledgeChanges clears the flags given.
// - Record data: channel titles; unit conversions from the document's per-block conversions
//   ({1, 0} for a valid channel without one).
// - Record service: a channel's value at a position is the stored (raw) value of the sample that
//   position converts to (S_FALSE in a gap or beyond the data); a data request answers S_OK when
//   the channel has samples in some record (all data is in memory), S_FALSE when it has none.
//   Both keep the channel reference and flags they were asked with (LastRecordServiceRequest).
// - Sinks are the document's online sinks (IHostOnlineDataSource::AddSink), so the record writer
//   delivers sampling start, record start, new data and record end to them. The sampling record
//   is the last record still being sampled, -1 when none.
#pragma once
#include "host/host_data_document.h"
#include "hostclient/trace_interfaces.h"

namespace Kiv {

// The record data source of `document` (held with a reference), one reference for the caller.
IHostRecordDataSource* CreateRecordDataSource(HostDataDocument* document);

// The channel reference and flags of the last value query or data request a record view of this
// host answered ({} for another object or before any).
struct RecordServiceRequest {
  std::uint64_t channelRef = 0;
  DWORD flags = 0;
};
RecordServiceRequest LastRecordServiceRequest(IUnknown* view);

}  // namespace Kiv
