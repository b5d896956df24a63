#include "document/loop_markers.h"

#include <cstring>

#include "document/cardyx_document.h"
#include "document/setting_ids.h"
#include "hostclient/window_seams.h"
#include "platform/com/com_object.h"

namespace Cardyx {

bool MakeEventComment(MergedEventIterator& iterator, IUnknown** comment) {
  if (comment == nullptr) return true;
  *comment = nullptr;
  std::shared_ptr<std::vector<std::uint8_t>> event;
  if (MergedEventIteratorNext(iterator, event) != S_OK || !event ||
      event->size() < sizeof(std::int32_t))
    return true;
  if (iterator.chosenSource == 0) {
    // An event from no source is the iterator's own comment; without one there is nothing to
    // show and no source to ask for the event's type.
    if (iterator.comment == nullptr) return true;
    iterator.comment->AddRef();
    *comment = iterator.comment;
    return false;
  }
  const std::size_t source = iterator.chosenSource - 1;
  LONG typeId = 0;
  if (source < iterator.iterators.size() && iterator.iterators[source]->Source() != nullptr)
    iterator.iterators[source]->Source()->GetEventTypeId(&typeId);
  const LONG kind = source < iterator.keys.size() ? static_cast<LONG>(iterator.keys[source]) : 0;
  std::int32_t tick = 0;
  std::memcpy(&tick, event->data(), sizeof tick);
  const ULONGLONG reference =
      (static_cast<ULONGLONG>(iterator.recordIndex) << 32) | static_cast<DWORD>(tick);
  *comment = WindowSeams::MakeEventDataComment(iterator.recordData, event->data(), kind, reference,
                                               static_cast<DWORD>(typeId));
  return *comment == nullptr;
}

void CardyxDocument::ShowSelectedLoopInHost(LoopPosition position) {
  if (!propagateLoopSelection_) return;
  if (position.sample == 0x7FFFFFFF && position.record == 0x7FFFFFFF) return;
  std::shared_ptr<ModelBaseNoTpl> setup = GetWorkflowSetupModel();
  const bool* markers = setup ? setup->GetBoolSetting(kSettingLoopMarkers) : nullptr;
  if (markers == nullptr || !*markers) return;
  IUnknown* records = RecordComponent();
  if (records == nullptr) return;
  ComPtr<IRecordData> recordData;
  if (FAILED(records->QueryInterface(IID_IRecordData, recordData.ReleaseAndGetVoidAddress())) ||
      !recordData)
    return;
  MergedEventIterator iterator;
  InitMergedEventIterator(
      iterator, MakeChannelAddress(static_cast<DWORD>(GetPressureChannel()), kAddressKindCalcType),
      recordData.Get(), static_cast<std::uint32_t>(position.record), position.sample);
  IUnknown* comment = nullptr;
  MakeEventComment(iterator, &comment);
  DestroyMergedEventIterator(iterator);
  if (comment == nullptr) return;
  if (IMessage* message = WindowSeams::MakeShowCommentMessage(comment, kShowLoopCommentFlags)) {
    SendMessageObject(Target(), message);
    message->Release();
  }
  comment->Release();
}

}  // namespace Cardyx
