// view_commands.cpp — the document's view, dialog and workflow commands: views shown, placed and
// arranged through host view messages, the plots submenu, the analysis settings dialog over
// copies of models 1 and 13, the workflow-mode dialog and the workflow pane, scriptable commands
// 276 and 280.
#include "document/view_commands.h"

#include <atomic>

#include "document/cardyx_document.h"
#include "document/command_states.h"
#include "document/dialog_seams.h"
#include "document/message_handlers.h"
#include "document/document_ids.h"
#include "document/setting_ids.h"
#include "document/workflow_definitions.h"
#include "foundation/branded_string.h"
#include "hostclient/host_commands.h"
#include "hostclient/host_services.h"
#include "hostclient/kiv_message.h"
#include "hostclient/module_state.h"
#include "hostclient/query_face.h"
#include "hostclient/runtime_ids.h"
#include "hostclient/sampling_interfaces.h"
#include "hostclient/view_interfaces.h"
#include "platform/com/com_object.h"

namespace Cardyx {

// ---- window seams -------------------------------------------------------------------------------

namespace {

std::atomic<ClientSizeFn> g_clientSize{nullptr};
std::atomic<ReplacePopupItemsFn> g_replacePopup{nullptr};
std::atomic<ActiveWindowFn> g_activeWindow{nullptr};

}  // namespace

void SetClientSizeSeam(ClientSizeFn fn) { g_clientSize.store(fn); }
// The outputs are written on both paths, so callers can use them without checking for failure: an
// unfilled seam, a null window or a refused query all give 0 x 0.
void WindowClientSize(HWND window, std::int32_t* width, std::int32_t* height) {
  *width = *height = 0;
  // The pointer is loaded once into a local, so a reset on another thread cannot turn it null
  // between the test and the call.
  const ClientSizeFn size = g_clientSize.load();
  // Zeroed a second time because a seam that answers false may already have written one of the
  // outputs.
  if (size == nullptr || window == nullptr || !size(window, width, height)) *width = *height = 0;
}

void SetReplacePopupItemsSeam(ReplacePopupItemsFn fn) { g_replacePopup.store(fn); }
void ReplacePopupItems(HMENU popup, const std::vector<PlotsMenuItem>& items) {
  const ReplacePopupItemsFn replace = g_replacePopup.load();
  // An empty list is still passed on with a count of 0, which empties the popup instead of leaving
  // the old items in it.
  if (replace != nullptr && popup != nullptr) replace(popup, items.data(), items.size());
}

void SetActiveWindowSeam(ActiveWindowFn fn) { g_activeWindow.store(fn); }
HWND ActiveWindow() {
  const ActiveWindowFn active = g_activeWindow.load();
  return active != nullptr ? active() : nullptr;
}

// These are three separate stores, not one atomic step: a concurrent reader can see one seam
// emptied and another still filled.
void ResetViewCommandWindowSeams() {
  g_clientSize.store(nullptr);
  g_replacePopup.store(nullptr);
  g_activeWindow.store(nullptr);
}

// ---- the commands -------------------------------------------------------------------------------

namespace {

std::int32_t ViewType(WORD number) { return static_cast<std::int32_t>(GetCardyxId(number)); }

// The host's property object of `propertyId` for {view type, n} (one reference), or null.
ComPtr<IUnknown> ViewProperty(DWORD propertyId, std::int32_t type, std::int32_t n) {
  IUnknown* object = nullptr;
  try {
    // The key holds n in its upper 32 bits and the type in its lower 32. Both go through DWORD
    // first, since a negative type widened directly would set the upper half as well. Type
    // 0x00050008 with n = 1 gives 0x0000000100050008.
    GetHostPropertyObject(&object, propertyId,
                          (static_cast<ULONGLONG>(static_cast<DWORD>(n)) << 32) |
                              static_cast<DWORD>(type));
  } catch (...) {
    object = nullptr;
  }
  return ComPtr<IUnknown>(object, false);
}

// The plots submenu's rows: item id, string id, the command's number and its handler.
struct PlotsRow {
  // This id, not the row's position, is what OnPlotsMenuItem matches, so it must stay unique
  // within the table.
  UINT item;
  UINT text;
  WORD command;
  void (CardyxDocument::*handler)();
};
constexpr PlotsRow kPlotsRows[] = {
    {1, 2040, 23, &CardyxDocument::OnPrswPlotCommand},
    {2, 2120, 24, &CardyxDocument::OnDpdtPlotCommand},
    {3, 2130, 25, &CardyxDocument::OnPvaEdvPlotCommand},
    {4, 2140, 26, &CardyxDocument::OnPvaEspPlotCommand},
    {5, 2110, 27, &CardyxDocument::OnSalineCalibrationCommand},
    {6, 140, 28, &CardyxDocument::OnCuvetteCalibrationCommand},
};
constexpr std::size_t kPlotsRowCount = sizeof(kPlotsRows) / sizeof(kPlotsRows[0]);

// The six texts, loaded from the string table once.
const Qor::String& PlotsText(std::size_t row) {
  // Built on the first call and unchanged afterwards. OnBuildPlotsMenu hands out c_str() pointers
  // into these strings, so the vector must not be altered or rebuilt. Its order follows
  // kPlotsRows, which lets a row index serve for both.
  static const auto texts = [] {
    std::vector<Qor::String> loaded;
    for (const PlotsRow& r : kPlotsRows)
      loaded.push_back(LoadBrandedString(ModuleState::Instance(), r.text, true));
    return loaded;
  }();
  return texts[row];
}

// Holds what the host's sampling state hands out while the edited settings are written back.
class SamplingStateHold {
 public:
  explicit SamplingStateHold(ITrellDataDocument* data) {
    ComPtr<IHostSamplingDocument> sampling =
        QueryFace<IHostSamplingDocument>(data, IID_IHostSamplingDocument);
    // Without the interface or a state the hold simply stays empty; the constructor reports
    // nothing and the write-back goes ahead without it.
    if (!sampling || FAILED(sampling->GetSamplingState(state_.ReleaseAndGetAddressOf())) ||
        !state_)
      return;
    state_->GetStateObject(0, object_.ReleaseAndGetAddressOf());
  }

 private:
  // Members are destroyed in reverse order, so the object is released before the state that handed
  // it out.
  ComPtr<IHostSamplingState> state_;
  ComPtr<IUnknown> object_;
};

// The modal dialogs' model copies: detached, with commits suspended.
std::shared_ptr<ModelBaseNoTpl> DialogCopy(const std::shared_ptr<ModelBaseNoTpl>& model) {
  // A missing model gives a null copy, which OpenSettingsDialog takes as the sign not to open the
  // dialog.
  if (!model) return nullptr;
  std::shared_ptr<ModelBaseNoTpl> copy = CopyModel(*model);
  if (copy) copy->SetCommitSuspended(true);
  return copy;
}

void WriteBack(ModelBaseNoTpl& model, ModelBaseNoTpl& copy) {
  // The values go over before the commit, so the live model commits the edited values and not its
  // old ones.
  model.AssignModelFrom(&copy);
  model.Commit();
}

}  // namespace

void CardyxDocument::ShowView(WORD number) {
  ShowViewPayload payload;
  payload.type = ViewType(number);
  SendNewMessage(MakeMessageRecord(KIV_MSG_SHOW_VIEW_TYPE, 0, payload), 0);
}

HWND CardyxDocument::FrameWindow() {
  if (!frameWindowAsked_) {
    // Set before the query, so the lookup is tried once per document: if it finds no interface,
    // later calls return null without asking again. The window itself is asked for anew on each
    // call.
    frameWindowAsked_ = true;
    // Kept without a reference, as the site interface it comes from.
    if (ComPtr<IHostFrameWindow> frame =
            QueryFace<IHostFrameWindow>(GetHostSiteInterface(), IID_IHostFrameWindow))
      frameWindowSource_ = frame.Get();
  }
  HWND window = nullptr;
  if (frameWindowSource_ != nullptr && FAILED(frameWindowSource_->GetFrameWindow(&window)))
    window = nullptr;
  return window;
}

// Answers false when the state interface is absent or the call fails, so the settings command
// stays enabled in those cases.
bool CardyxDocument::IsHostDocumentBusy() {
  ComPtr<IHostDocumentState> state =
      QueryFace<IHostDocumentState>(DataDocument(), IID_IHostDocumentState);
  LONG flag = 0;
  return state && SUCCEEDED(state->GetStateFlag(&flag)) && flag != 0;
}

void CardyxDocument::OnHemodynamicsTableCommand() { ShowView(kHemodynamicsTableViewNumber); }
void CardyxDocument::OnLoopViewCommand() { ShowView(kLoopViewTypeNumber); }
void CardyxDocument::OnPrswPlotCommand() { ShowView(kPrswViewNumber); }
void CardyxDocument::OnDpdtPlotCommand() { ShowView(kDpdtViewNumber); }
void CardyxDocument::OnPvaEdvPlotCommand() { ShowView(kPvaEdvViewNumber); }
void CardyxDocument::OnPvaEspPlotCommand() { ShowView(kPvaEspViewNumber); }
void CardyxDocument::OnCuvetteCalibrationCommand() { ShowView(kCuvetteViewNumber); }

// Creates the view centred in the frame when the host finds none open for the placement property,
// then shows it in either case. The same property object serves the lookup and the place message,
// so a later lookup can find the view by it.
void CardyxDocument::OnSalineCalibrationCommand() {
  const std::int32_t type = ViewType(kSalineViewNumber);
  ComPtr<IUnknown> property = ViewProperty(KIV_PROPERTY_VIEW_PLACEMENT, type, 1);
  ComPtr<IDocView2> open;
  // Without the lookup interface `open` stays null, and the command goes on as if no view were
  // open.
  if (ComPtr<IHostViewLookup> lookup =
          QueryFace<IHostViewLookup>(HostDocument(), IID_IHostViewLookup))
    lookup->FindViewByProperty(property.Get(), open.ReleaseAndGetAddressOf());
  if (!open) {
    std::int32_t width = 0, height = 0;
    WindowClientSize(FrameWindow(), &width, &height);
    PlaceViewPayload place;
    place.type = type;
    // A 1000 x 700 client area gives left 275, top 125, right 725 and bottom 575. An area smaller
    // than the view gives negative offsets; the headless 0 x 0 gives -225 to 225 on both axes.
    place.left = (width - kSalineViewSide) / 2;
    place.top = (height - kSalineViewSide) / 2;
    place.right = place.left + kSalineViewSide;
    place.bottom = place.top + kSalineViewSide;
    SendWithObject(MakeMessageRecord(KIV_MSG_PLACE_VIEW, kCreatePlacedViewFlags, place),
                   property.Get(), 0);
  }
  ShowView(kSalineViewNumber);
}

void CardyxDocument::OnUpdatePlotsMenu(IKivCommandEnabler* enabler) {
  // The submenu itself is enabled without a condition; which of its items a workflow step offers
  // is settled in OnBuildPlotsMenu.
  if (enabler != nullptr) enabler->Enable(VARIANT_TRUE);
}

LONG CardyxDocument::OnBuildPlotsMenu(LONG_PTR popup, DWORD) {
  std::vector<PlotsMenuItem> items;
  for (std::size_t i = 0; i < kPlotsRowCount; ++i) {
    const PlotsRow& row = kPlotsRows[i];
    // Rows that the current step does not allow are left out, but the others keep their ids. If
    // only commands 23 and 25 are allowed, the popup holds ids 1 and 3, and OnPlotsMenuItem still
    // finds the right handlers.
    if (IsCommandAllowedInStep(*this, static_cast<std::int32_t>(GetCardyxId(row.command))))
      items.push_back({row.item, PlotsText(i).c_str()});
  }
  ReplacePopupItems(reinterpret_cast<HMENU>(popup), items);
  return 0;
}

LONG CardyxDocument::OnPlotsMenuItem(LONG_PTR, DWORD item) {
  // An id that is not in the table runs no handler, and the answer is 0 all the same.
  for (const PlotsRow& row : kPlotsRows)
    if (row.item == item) (this->*row.handler)();
  return 0;
}

void CardyxDocument::OnUpdateSettingsCommand(IKivCommandEnabler* enabler) {
  if (enabler != nullptr) enabler->Enable(IsHostDocumentBusy() ? VARIANT_FALSE : VARIANT_TRUE);
}

// Edits copies of the setup and Tau models, so a cancel or a refused value leaves the live models
// untouched. After an accepted OK the order matters: the values are written back first, then the
// online sink is updated and the analysis runs on the new settings.
void CardyxDocument::OpenSettingsDialog() {
  const HWND parent = FrameWindow();
  std::shared_ptr<ModelBaseNoTpl> setup = GetWorkflowSetupModel();
  std::shared_ptr<ModelBaseNoTpl> tau = GetModel(kModelTau);
  std::shared_ptr<ModelBaseNoTpl> setupCopy = DialogCopy(setup);
  std::shared_ptr<ModelBaseNoTpl> tauCopy = DialogCopy(tau);
  if (!setupCopy || !tauCopy) return;
  if (RunSetupDialog(parent, *this, *setupCopy, *tauCopy) != kDialogOk) return;
  // The OK commits every value of the copies, held or typed: each is judged by its setting's
  // rule (an answer given for the user closes the dialog without the dialog's own check of its
  // boxes). A refused one is said in the rule's words as the dialog's warning says it, and
  // nothing is committed, as a dialog that cannot close commits nothing.
  const std::int32_t channels = GetChannelCount();
  // Both copies are checked before either is written back; otherwise a refused Tau value could
  // leave the setup model already changed.
  for (ModelBaseNoTpl* copy : {setupCopy.get(), tauCopy.get()}) {
    const SettingIdSet ids = copy->GetBoundSettingIds();
    for (int id = 0; id < kSettingIdCount; ++id) {
      // Ids the model does not bind must be skipped, because the check below dereferences
      // Binding(id).
      if (!ids.Test(id)) continue;
      const ModelStatus status =
          CheckSettingRule(copy->GetModelId(), id, copy->Rule(id), *copy->Binding(id), channels);
      if (!status.failed) continue;
      constexpr DWORD kOkButton = 0x00000000, kIconError = 0x00000010;
      ShowDocumentMessageBox(status.message, status.caption, kOkButton | kIconError);
      return;
    }
  }
  // Lives until the function returns, so it covers the sink update and the analysis as well as the
  // two write-backs.
  const SamplingStateHold hold(DataDocument());
  WriteBack(*setup, *setupCopy);
  WriteBack(*tau, *tauCopy);
  // Online mode may have been switched.
  UpdateOnlineSink();
  ecgSourceLost_ = 0;
  OnAnalyzeNow();
  SetSettingsModified();
}

LONG CardyxDocument::OnOpenSettings() {
  OpenSettingsDialog();
  return 0;
}

void CardyxDocument::OnUpdateWorkflowCommand(IKivCommandEnabler* enabler) {
  if (enabler == nullptr) return;
  std::shared_ptr<ModelBaseNoTpl> setup = GetWorkflowSetupModel();
  // A missing setup model counts as off, which disables the command.
  const bool on = setup && ReadBool(*setup, kSettingGuidedWorkflow);
  enabler->Enable(on ? VARIANT_TRUE : VARIANT_FALSE);
}

void CardyxDocument::OnUpdateWorkflowModeCommand(IKivCommandEnabler* enabler) {
  if (enabler != nullptr) enabler->Enable(IsSampling() ? VARIANT_FALSE : VARIANT_TRUE);
}

// Shows the pane first and then, if the workflow view model asks for automatic tiling, sends the
// arrange message. A missing model means no arranging.
void CardyxDocument::ShowWorkflowPane() {
  const std::int32_t type = ViewType(kWorkflowPaneNumber);
  ComPtr<IUnknown> property = ViewProperty(KIV_PROPERTY_WORKFLOW_PANE, type, 0);
  ViewValuePayload show;
  show.type = type;
  show.value = 1;
  SendWithObject(MakeMessageRecord(KIV_MSG_WORKFLOW_PANE, kPaneMessageFlags, show),
                 property.Get(), 0);
  std::shared_ptr<ModelBaseNoTpl> pane = GetModel(kModelWorkflowView);
  if (pane && ReadBool(*pane, kSettingAutoTile))
    SendNewMessage(MakeMessageRecord(KIV_MSG_ARRANGE_VIEWS, kArrangeMessageFlags,
                                     NoValuesPayload{}),
                   0);
}

// Lets the user switch the guided workflow. Switching it off also fills unset source channels and
// hides the pane; switching it on shows the pane, and leaving it on does not touch the pane.
void CardyxDocument::OnWorkflowModeCommand() {
  std::shared_ptr<ModelBaseNoTpl> setup = GetWorkflowSetupModel();
  if (!setup) return;
  const bool old = ReadBool(*setup, kSettingGuidedWorkflow);
  // Carries the current mode into the dialog and the chosen one back out; `old` is kept to tell a
  // real switch from a plain confirmation.
  bool on = old;
  if (RunWorkflowModeDialog(ActiveWindow(), on) != kDialogOk) return;
  SetSettingValue<SettingType::kBool>(*setup, kSettingGuidedWorkflow, on, true);
  if (!on) {
    // Leaving the guided workflow: unset source channels get the first two channels.
    const std::int32_t p = GetPressureChannel(), v = GetVolumeChannel();
    // The other channel is avoided: volume on 0 gives pressure 1, and otherwise pressure gets 0.
    if (p == kNoChannel)
      SetSettingValue<SettingType::kChannel>(*setup, kSettingPressureChannel, v == 0 ? 1 : 0,
                                             true);
    // Here p is still the value read above, not the one just stored. With both unset, pressure
    // becomes 0 and volume 1; with pressure already on 1, volume becomes 2.
    if (v == kNoChannel)
      SetSettingValue<SettingType::kChannel>(*setup, kSettingVolumeChannel, p == 1 ? 2 : 1, true);
    const std::int32_t type = ViewType(kWorkflowPaneNumber);
    ComPtr<IUnknown> property = ViewProperty(KIV_PROPERTY_WORKFLOW_PANE, type, 0);
    // Its value keeps the default 0, which asks for hiding.
    ViewValuePayload hide;
    hide.type = type;
    SendWithObject(MakeMessageRecord(KIV_MSG_WORKFLOW_PANE, kPaneMessageFlags, hide),
                   property.Get(), 0);
  } else if (!old) {
    ShowWorkflowPane();
  }
  // Reached after each confirmed dialog, even when the mode did not change, so the mode and the
  // channel defaults are committed together.
  setup->Commit();
}

LONG CardyxDocument::OnArrangeViews() {
  const std::vector<ViewTile> tiles = StepTileLayout(*this);
  // A step without a layout leaves the views alone: nothing is placed, and nothing is closed
  // either.
  if (tiles.empty()) return 0;
  HWND client = nullptr;
  try {
    if (IHostAppServices* app = GetHostAppServices())
      if (ComPtr<IHostViewClientWindow> views =
              QueryFace<IHostViewClientWindow>(app, IID_IHostViewClientWindow))
        views->GetViewClientWindow(&client);
  } catch (...) {
    // A failed lookup does not end the command; the null window yields a 0 x 0 area and the
    // messages are still sent.
    client = nullptr;
  }
  std::int32_t width = 0, height = 0;
  WindowClientSize(client, &width, &height);
  // The order within a tile matters: the view is restored before it is placed, so the rectangle
  // applies to a normal window and not to a minimized or maximized one.
  for (const ViewTile& tile : tiles) {
    ViewValuePayload state;
    state.type = tile.typeId;
    state.value = kViewStateBeforePlacing;
    SendNewMessage(MakeMessageRecord(KIV_MSG_VIEW_STATE, kPlaceMessageFlags, state), 0);
    RestoreViewPayload restore;
    restore.type = tile.typeId;
    SendNewMessage(MakeMessageRecord(KIV_MSG_RESTORE_VIEW, kPlaceMessageFlags, restore), 0);
    const RECT r = TileRectangle(tile, width, height);
    PlaceViewPayload place;
    place.type = tile.typeId;
    place.left = r.left;
    place.top = r.top;
    place.right = r.right;
    place.bottom = r.bottom;
    SendNewMessage(MakeMessageRecord(KIV_MSG_PLACE_VIEW, kPlaceMessageFlags, place), 0);
  }
  ComPtr<IHostViewContainer> container =
      QueryFace<IHostViewContainer>(HostDocument(), IID_IHostViewContainer);
  // Closing comes after the layout has been sent and spares the tiled types. A null container is
  // accepted and closes nothing.
  CloseViewsNotInList(container.Get(), tiles);
  return 0;
}

}  // namespace Cardyx
