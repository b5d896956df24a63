// host_channels.h — channel counts, units, display attributes, the preview range and the
// record property list, read through the host's recording interfaces
// (hostclient/recording_interfaces.h).
//
// "Data document" is the host's ITrellDataDocument (its other faces are queried from it);
// "record data" is its record component (IHostRecordData2). Every operation runs on the host's
// user-interface thread. A host lookup that yields nothing makes an operation answer false (or
// its stated default) without throwing; references taken along the way are released on every
// path.
#pragma once
#include <cstdint>

#include "foundation/prefixed_unit.h"
#include "hostclient/channel_helpers.h"
#include "hostclient/recording_interfaces.h"
#include "hostclient/trell_child_document.h"
#include "platform/com/com_object.h"

namespace Cardyx {

// The object's interface `iid` as a held pointer; empty for a null object or an interface it
// does not answer.
template <class T>
ComPtr<T> QueryComFace(IUnknown* object, REFIID iid) {
  ComPtr<T> out;
  if (object != nullptr) object->QueryInterface(iid, out.ReleaseAndGetVoidAddress());
  return out;
}

// The largest of the document's three channel counts, each 16 when it cannot be read; 16
// without a document.
int GetChannelCount(ITrellDataDocument* dataDocument);

// The unit a units object gives (its text with the prefix of its prefix code) and its state
// flag (whether a units conversion is in force) into `converted` when given. False, with the empty
// unit, for a null object or one whose text cannot be read.
bool ReadUnits(IHostUnits* units, PrefixedUnit& unit, bool* converted = nullptr);

// Clears `unit`; when `unitsBearer` (IHostUnitsBearer) yields a units object for `property`,
// stores its unit text and the prefix of its prefix code (the recording's prefix letter when a
// conversion shows the unit the channel was recorded in, should the two spell it differently).
// False when there is no units object. `converted`, when given, receives the object's state flag:
// whether a units conversion is in force (false without a units object).
bool ReadUnitsObject(IUnknown* unitsBearer, DWORD property, PrefixedUnit& unit,
                     bool* converted = nullptr);

// A channel's units in a block (property 0x40002000), asking again for the block-independent
// units (0x7FFFFFFE) when the block has none. False when neither exists. `converted` as for
// ReadUnitsObject.
bool GetChannelUnits(IUnknown* recordData, LONG channel, LONG block, PrefixedUnit& unit,
                     bool* converted = nullptr);
// The same through the sampler's data source (IHostDataSource), retrying with block -2.
bool GetChannelUnitsFromSource(IUnknown* dataSource, LONG channel, LONG block, PrefixedUnit& unit);

// Whether the record data has a units object for the channel in the block.
bool HasChannelUnitsInBlock(IUnknown* recordData, LONG block, LONG channel);

// The units object of a channel where the user looks: the block chosen from the selection and
// the main view's displayed range (ChooseUnitsBlock), or else the document's current units
// provider. *units receives one reference; false (and null) when no units object came.
bool GetChannelUnitsObject(IUnknown* recordData, ITrellDataDocument* dataDocument, LONG channel,
                           IHostUnits** units);

// The channel's unit at the selection: the units object's first description (the display unit)
// when `flag` and the object's state flag are both set, else its second (the recorded unit).
// The host reports each split into prefix and unit ("mV" as V with the prefix m). True when the
// stored unit's text is not empty. A display unit that is the unit the channel was recorded in
// keeps the recording's prefix letter, as in GetChannelUnits. `converted`, when given, receives
// whether the display unit was taken (false on failure).
bool GetChannelUnitsAtSelection(IUnknown* recordData, ITrellDataDocument* dataDocument,
                                LONG channel, PrefixedUnit& unit, bool flag,
                                bool* converted = nullptr);

// Same unit text and prefix letter.
bool PrefixedUnitsEqual(PrefixedUnit first, PrefixedUnit second);

// A channel's display attributes as the document's views draw them. Holds a reference to the
// view component and to the display settings (either may be null); moving transfers them.
struct ChannelDisplayAttributes {
  IUnknown* viewComponent = nullptr;
  IHostDisplaySettings* displaySettings = nullptr;
  bool flagB = false;          // property 0x800C000B
  COLORREF colour = 0;         // palette entry (index mod count), index from 0x800C000D
  COLORREF paletteColour = 0;  // GetPaletteColour(display settings, index from 0x800C000A)
  LONG width = 1;              // property 0x800C000C; 0 becomes 1
  LONG valueE = 0;             // property 0x800C000E
  bool flag9 = false;          // property 0x800C0009

  ChannelDisplayAttributes() = default;
  ChannelDisplayAttributes(ChannelDisplayAttributes&& other) noexcept;
  ChannelDisplayAttributes& operator=(ChannelDisplayAttributes&& other) noexcept;
  ChannelDisplayAttributes(const ChannelDisplayAttributes&) = delete;
  ChannelDisplayAttributes& operator=(const ChannelDisplayAttributes&) = delete;
  ~ChannelDisplayAttributes();
};

// Keeps the document's view component and the application's display settings, then reads each
// attribute: the host property service's object for the property number (key 0), read by the
// view component's typed read (IHostDisplayProperties). An attribute that cannot be read keeps
// its default above.
ChannelDisplayAttributes LoadChannelDisplayAttributes(IUnknown* viewComponent);
// The same with the document's view component (its view-management interface).
ChannelDisplayAttributes LoadChannelDisplayAttributes(const TrellChildDocument& document);

// The range to preview: the selection when it has content, else the main view's displayed
// range; positions the record data does not accept become {0, 0} to the end of block 0. The
// block is the start's. The compression is the view's (1.0 without one) unless a selection was
// taken: then PreviewCompressionForTicks of its length in ticks. False without a document or
// record data.
bool GetPreviewRange(ITrellDataDocument* dataDocument, LONG* block, RecordPosition* start,
                     RecordPosition* end, double* compression);

// The record's property list (key {record, 0xC0000000}): removes the entry {{channel, 4},
// 0x801D0001, 0}; tells whether an entry of kind 0x801D0001 names the channel.
void RemoveChannelPropertyEntry(ITrellDataDocument* dataDocument, LONG channel, LONG record);
bool HasChannelPropertyEntry(ITrellDataDocument* dataDocument, LONG channel, LONG record);

}  // namespace Cardyx
