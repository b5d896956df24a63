/*
 * Each finder clears the caller's drawer pointer, asks the host for a drawer, holds what it gets
 * in ComPtr locals and ends in HandOut, which adds the caller's reference. FindChannelDataDrawer
 * splits the position into record and tick for two separate calls, while FindChannelDrawer passes
 * it on packed. The scratch value is written only on success, so after false it keeps its old
 * content.
 */
#include "hostclient/channel_drawers.h"

#include "platform/com/com_object.h"

namespace {
// For position 0x0000000200000064 this gives tick 100 and RecordOf gives record 2.
LONG TickOf(TickPositionValue position) { return static_cast<LONG>(position & 0xFFFFFFFFu); }
LONG RecordOf(TickPositionValue position) { return static_cast<LONG>(position >> 32); }

// Hands out a found drawer: its channel index into the scratch value, a new reference to `out`.
bool HandOut(ITrellRecordDrawer* found, ITrellRecordDrawer** out, LONG* scratch) {
  LONG index = 0;
  found->GetChannelIndex(&index);
  if (scratch != nullptr) *scratch = index;
  if (out != nullptr) {
    // The finder's own ComPtr releases its reference on return, so the caller needs this one.
    found->AddRef();
    *out = found;
  }
  return true;
}
}  // namespace

bool FindChannelDataDrawer(ITrellRecordData* document, ITrellRecordDrawer** drawer, ULONG channel,
                           TickPositionValue position, DWORD flags, LONG* scratch) {
  if (drawer != nullptr) *drawer = nullptr;
  if (document == nullptr) return false;
  ComPtr<IUnknown> data;
  if (FAILED(document->GetChannelData(flags, RecordOf(position), static_cast<LONG>(channel),
                                      data.ReleaseAndGetAddressOf())) ||
      !data)
    return false;
  ComPtr<IDrawerSource> source;
  if (FAILED(data->QueryInterface(IID_IDrawerSource, source.ReleaseAndGetVoidAddress())) ||
      !source)
    return false;
  ComPtr<ITrellRecordDrawer> found;
  // Compared with S_OK, not FAILED, so another success code such as S_FALSE also means no drawer.
  if (source->CreateDrawer(flags, TickOf(position), kWholeRecord, 0,
                           found.ReleaseAndGetAddressOf()) != S_OK ||
      !found)
    return false;
  return HandOut(found.Get(), drawer, scratch);
}

bool FindChannelDrawer(ITrellRecordData* document, ITrellRecordDrawer** drawer, ULONG channel,
                       TickPositionValue position, DWORD flags, LONG* scratch) {
  if (drawer != nullptr) *drawer = nullptr;
  if (document == nullptr) return false;
  ComPtr<ITrellRecordDrawer> found;
  if (document->GetChannelDrawer(flags, static_cast<LONG>(channel), position, kWholeRecord, 0,
                                 found.ReleaseAndGetAddressOf()) != S_OK ||
      !found)
    return false;
  return HandOut(found.Get(), drawer, scratch);
}
