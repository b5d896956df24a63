/*
 * Turns the gate's answers into display flags on the host's menu commands. The gate and the tile
 * source are process-wide function pointers kept in atomics, and both may be unset.
 * UpdateCommandStates asks the gate about one command at a time, looks that command up through the
 * menu service, switches its flag, and notifies the menus once after the last switch. A missing
 * menu service, interface or command ends that step silently, so callers get no error.
 */
#include "document/command_states.h"

#include <atomic>

#include "document/cardyx_document.h"
#include "document/document_ids.h"
#include "hostclient/host_services.h"
#include "platform/com/com_object.h"

namespace Cardyx {

namespace {

std::atomic<CommandGateFn> gGate{nullptr};
std::atomic<TileLayoutFn> gTiles{nullptr};

// The menu service's command object of the id (one reference), or null.
ComPtr<IKivCommandDisplay> FindCommandDisplay(std::int32_t commandId) {
  ComPtr<IKivCommandDisplay> display;
  IKivMenuService* menus = nullptr;
  // An exception from the service lookup is treated like a null service, so it can't escape into
  // the state update.
  try {
    menus = GetHostMenuService();
  } catch (...) {
    menus = nullptr;
  }
  if (menus == nullptr) return display;
  ComPtr<IKivMenuCommands> lookup;
  if (FAILED(menus->QueryInterface(IID_IKivMenuCommands, lookup.ReleaseAndGetVoidAddress())) ||
      !lookup)
    return display;
  ComPtr<IKivCommand> command;
  // The test is against S_OK, not FAILED, so a success code such as S_FALSE also counts as not
  // found.
  if (lookup->FindCommand(static_cast<DWORD>(commandId), command.ReleaseAndGetAddressOf()) !=
          S_OK ||
      !command)
    return display;
  // The result needs no check: a failed query leaves display null, which SwitchCommandFlag tests.
  command->QueryInterface(IID_IKivCommandDisplay, display.ReleaseAndGetVoidAddress());
  return display;
}

// The flag goes in one argument and 0 in the other: flag 8 passes (8, 0) when on and (0, 8) when
// off.
void SwitchCommandFlag(std::int32_t commandId, DWORD flag, bool on) {
  if (ComPtr<IKivCommandDisplay> display = FindCommandDisplay(commandId))
    display->SetDisplayFlags(on ? flag : 0, on ? 0 : flag);
}

// Tells the host's menus that command states changed.
void RaiseCommandStatesChanged(IUnknown* source) {
  IKivMenuService* menus = nullptr;
  try {
    menus = GetHostMenuService();
  } catch (...) {
    menus = nullptr;
  }
  if (menus == nullptr) return;
  ComPtr<IObserver> observer;
  if (FAILED(menus->QueryInterface(IID_IObserver, observer.ReleaseAndGetVoidAddress())) ||
      !observer)
    return;
  constexpr BYTE kStatesChanged = 1;
  observer->OnEvent(source, KIV_EVENT_COMMAND_STATES, 0, kStatesChanged);
}

}  // namespace

void SetCommandGate(CommandGateFn gate) { gGate.store(gate); }

bool IsCommandAllowedInStep(CardyxDocument& document, std::int32_t commandId) {
  // Loaded once, so the null test and the call use the same pointer even if SetCommandGate runs in
  // between.
  CommandGateFn gate = gGate.load();
  return gate == nullptr || gate(document, commandId);
}

void SetTileLayoutSource(TileLayoutFn fn) { gTiles.store(fn); }

std::vector<ViewTile> StepTileLayout(CardyxDocument& document) {
  std::vector<ViewTile> tiles;
  if (TileLayoutFn source = gTiles.load()) source(document, tiles);
  return tiles;
}

void SetMenuCommandAllowed(std::int32_t commandId, bool allowed) {
  SwitchCommandFlag(commandId, kCommandFlagShown, allowed);
}

void CardyxDocument::UpdateCommandStates() {
  std::int32_t id = 0;
  for (auto getter : {&GetTableViewCommandId, &GetAnalyzeCommandId, &GetPlotsMenuCommandId}) {
    getter(&id);
    SwitchCommandFlag(id, kCommandFlagEnabled, IsCommandAllowedInStep(*this, id));
  }
  for (auto getter :
       {&GetPrswPlotCommandId, &GetDpdtPlotCommandId, &GetPvaEdvPlotCommandId,
        &GetPvaEspPlotCommandId, &GetSalineCalibrationCommandId, &GetCuvetteCalibrationCommandId}) {
    getter(&id);
    SetMenuCommandAllowed(id, IsCommandAllowedInStep(*this, id));
  }
  // The cast picks the base through which the document is passed as IUnknown.
  RaiseCommandStatesChanged(static_cast<ICustomDocument*>(this));
}

}  // namespace Cardyx
