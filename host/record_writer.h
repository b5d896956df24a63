// record_writer.h — data documents that are written record by record while they are read: the
// host's document factory and the faces it adds to each new data document (the record writer,
// record data queries, record drawers, the channel list, online notifications). The interfaces
// are those of hostclient/record_writer_interfaces.h.
//
// Semantics chosen by this host (host/README.md lists them too):
// - Document factory: the numbered service GetDocumentFactoryServiceId() (index of
//   KivDocumentFactoryGUID × 65536, answered once the module has registered the GUID). Each
//   CreateDocument gives a new HostDataDocument over an empty HostDoc::DataDocument with the faces
//   below; it has no channels and no records until a record is written.
// - Writer: channels are declared before each record (declarations end with the record). A
//   channel's period must be a whole multiple of the tick period (E_INVALIDARG otherwise); its
//   samples are held over the ticks of one period. The first record sets the document's sample
//   interval to the tick period; a later record with another tick period is refused
//   (E_INVALIDARG: one interval per document). Declared channels beyond the document's get the
//   titles "Channel N" and the unit text of their conversion. StartRecord appends a record that
//   is being sampled; AddTicks pulls the ticks of every switched-on channel through the source's
//   GetChannelEnum (one enumerator per channel and record, asked at the record's first AddTicks),
//   appends them (NaN where the source delivers less) and makes them visible; EndRecord ends
//   sampling; Finish ends a record still open and the sampling session. Calls out of order answer
//   E_UNEXPECTED.
// - Online data source: its sinks (IOnlineDataSink or IOnlineDataSinkBase) hear OnStartSampling
//   from the session's first StartRecord, OnRecordStart from every StartRecord (the record's
//   index, then StartRecord's arguments, its flag seventh), OnNewData from every AddTicks,
//   OnRecordEnd from EndRecord (after the record stopped sampling: its readers see it complete),
//   OnStopSampling from Finish (after the session closed), synchronously and in the order they
//   were added, before the writer's call returns. A sink removed during a notification hears
//   nothing more.
// - Sampling state (IHostOnlineDataSource::GetSamplingState, IHostSamplingInfo::GetSamplingState
//   with 0 and -1): on from the session's first StartRecord to its Finish, between its records
//   too, and while the sinks hear OnRecordEnd.
//   IHostSamplingInfo::GetSampledRecord(0xC0000000): the record being written, E_FAIL when none.
// - Record data: positions are {tick, record} (TickPositionValue); absolute ticks count across
//   records. Timing is the document's sample interval for every record and channel.
//   GetChannelData: flags with kChannelKindCalculated address calculated channel N + 1 (a type
//   with a formula), otherwise the recorded channel; the object answers IDrawerSource.
// - Drawers read from a tick to the end of the record (the end tick is not applied): a recorded
//   channel as IEnumFloatEx (while the record is sampled only the written ticks, S_OK on a short
//   read, then S_FALSE at its end), a calculated channel as IEnumEventEx positioned at the first
//   event at or after the tick. GetChannelIndex answers the channel index.
// - Channel list: CreateChannel registers a calculation type named "Calculated channel k" and
//   answers its formula name "vchN" (N the type id, 1 for the first in a new document) and the
//   position {N, kAddressKindCalcType}; InstallChannelCalculationText on that position (the
//   document answers IRecordDataChannels) installs the formula on the type.
// Everything runs on the host's user-interface thread.
#pragma once
#include "host/host_data_document.h"
#include "hostclient/record_writer_interfaces.h"

namespace Kiv {

// A new empty data document with the faces above, one reference. Its formulas resolve calculation
// names with `registry` (not owned; null: the host's registered calculation classes).
HostDataDocument* CreateWritableDataDocument(HostFormula::ICalcClassRegistry* registry = nullptr);
// The same over a recording that is already there (its record data read through the faces
// above, as a recording the host opened from a file).
HostDataDocument* CreateWritableDataDocument(std::unique_ptr<HostDoc::DataDocument> recording,
                                             HostFormula::ICalcClassRegistry* registry = nullptr);

// The numbered services of this file: the document factory. E_NOINTERFACE for any other number.
HRESULT GetRecordWriterService(DWORD number, REFIID iid, void** out);

}  // namespace Kiv
