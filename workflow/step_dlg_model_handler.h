// step_dlg_model_handler.h — Cardyx::StepDlgModelHandler, the observer part of every step page:
// it holds the page's setting model and the document, receives the model's events 34–37 and the
// document's events 33 and 38 synchronously, and turns them into the page's operations and the
// panel's warning and done marks (window messages 0x402 and 0x403 to the page's parent, the
// panel).
//
// Events and what they call, in this order:
//   34 model changed      OnModelChanged(changed ids), also for a refused commit
//   35 check failed       SendPanelWarning(title, message); OnCheckFailed
//   36 applied            SendPanelDone(true); ClearPanelWarning; OnCalibrationApplied
//   37 disabled           SendPanelDone(false); ClearPanelWarning; OnCalibrationDisabled
//   38 analysis updated   RenotifyModelChanged (OnModelChanged with every bound id)
//   33 data changed       OnDataChanged
// OnCalibrationApplied, OnCalibrationDisabled and OnDataChanged are called only when the page
// overrides them (the page base decides that when it is compiled: CallsDataChanged and the two
// others).
//
// Lifetime: the page's window owns the page object, and with it this handler. The handler
// registers with the model and with the document's subject at construction and leaves both in
// Unregister, which the page calls when its window is destroyed and on the creation failure path
// before the page object is deleted, so no later event reaches a deleted page. The COM count
// only counts (the host never owns the handler). User-interface thread only.
#pragma once
#include <memory>
#include <utility>
#include <vector>

#include "document/model_base.h"
#include "foundation/unknown_imp.h"
#include "hostclient/kiv_event_handler.h"
#include "platform/win/user/winuser.h"

namespace Cardyx {

class CardyxDocument;

// The panel messages a page sends to its parent.
inline constexpr UINT kPanelSetWarning = 0x402;  // wParam title, lParam text; both null clear
inline constexpr UINT kPanelSetDone = 0x403;     // wParam done flag (0 or 1)

// The open typed edit of a page whose boxes commit on every keystroke. The first keystroke after
// the page opened (or after an Apply that took) keeps each model it touches as it was then, and
// every keystroke remembers its box. An Apply stores every remembered box's text again, as typed,
// before it checks, so that the check meets what the boxes show rather than the last keystroke
// that happened to read; when the check refuses, the models go back to what they were before the
// first keystroke (values and flags) while the boxes keep their text, so that a later Apply
// refuses again rather than taking a prefix of the refused text. The next keystroke after such a
// refusal stores the other remembered boxes again first, so that the model holds what every box
// shows, as it did before the Apply.
//
// The edit holds the models it keeps (ModelBaseNoTpl::EditHolder): a door that writes one of them
// otherwise ends it first, every kept model going back to what it held before the first keystroke,
// and the page then shows what the models hold (EndedElsewhere).
class TypedEditBaseline : public ModelBaseNoTpl::EditHolder {
 public:
  TypedEditBaseline() = default;
  ~TypedEditBaseline();
  TypedEditBaseline(const TypedEditBaseline&) = delete;
  TypedEditBaseline& operator=(const TypedEditBaseline&) = delete;

  // Before box `boxId`'s text is stored into `model`: remembers the box and, the first time in
  // this edit, the model as it is; after a refusal, first stores the other boxes again.
  void Typed(HWND dialog, int boxId, ModelBaseNoTpl& model);
  // Keeps `model` as it is unless the edit already holds it.
  void Keep(ModelBaseNoTpl& model);
  // Whether the edit holds the model.
  bool Holds(const ModelBaseNoTpl& model) const;
  bool Empty() const { return kept_.empty() && boxes_.empty(); }
  // Stores every remembered box's text again (but `except`) through the page's own keystroke
  // handler (WM_COMMAND EN_CHANGE to `dialog`).
  void Replay(HWND dialog, int except = 0);
  // Puts every kept model (or only `only`, when given and kept) back to what it held before the
  // edit (its open edit reverted, then the kept values committed), and writes the remembered
  // boxes' texts back into them afterwards (the model's change events may have shown the
  // restored numbers). The edit stays open. Kept values the model refuses (a second point the
  // From-Selection button stored equal to the first, held in the model's open edit before the
  // first keystroke) are left in an open edit again with `keepRefused`, as they were before the
  // edit, else dropped for the model's last committed values (a page that closes).
  void Restore(HWND dialog, ModelBaseNoTpl* only = nullptr, bool keepRefused = false);
  // The edit ended (an Apply that took): forgets the boxes and the kept models.
  void Clear();
  // The model changed through another door (not the page's own input): that change ends the
  // edit, so that a later refusal does not take it back. Nothing while Restore runs. True when an
  // edit was open, or another door ended it since: the boxes may show text the models do not
  // hold, and the page shows every value again.
  bool ChangedElsewhere() {
    if (restoring_) return false;
    const bool open = !Empty() || endedElsewhere_;
    Clear();
    endedElsewhere_ = false;
    return open;
  }
  // Another door is about to write a kept model: every kept model goes back to what it held
  // before the edit (as Restore, without the boxes' texts) and the edit ends.
  void EndEditForAnotherDoor() override;

 private:
  void PutModelsBack(ModelBaseNoTpl* only, bool keepRefused = false);

  std::vector<int> boxes_;
  std::vector<std::pair<ModelBaseNoTpl*, std::shared_ptr<ModelBaseNoTpl>>> kept_;
  bool restored_ = false;
  bool restoring_ = false;
  bool endedElsewhere_ = false;
};

class StepDlgModelHandler : public KivEventHandlerT<1>, public Qor::CComObjectRoot {
  KIV_DECLARE_EVENT_TABLE(StepDlgModelHandler, KivEventHandlerT<1>)

 public:
  // Takes the model `modelId` from the document (created on first request) and registers with it
  // and with the document's subject.
  StepDlgModelHandler(CardyxDocument& document, int modelId);
  ~StepDlgModelHandler() override;
  StepDlgModelHandler(const StepDlgModelHandler&) = delete;
  StepDlgModelHandler& operator=(const StepDlgModelHandler&) = delete;

  HRESULT QueryInterface(REFIID iid, void** out) override;
  ULONG AddRef() override { return static_cast<ULONG>(InternalAddRef()); }
  ULONG Release() override { return static_cast<ULONG>(InternalRelease()); }

  // The page's operations (defaults do nothing).
  virtual void OnModelChanged(const SettingIdSet& changed) { (void)changed; }
  virtual void OnCheckFailed() {}
  virtual void OnCalibrationApplied() {}
  virtual void OnCalibrationDisabled() {}
  virtual void OnDataChanged() {}

  // The panel marks: 0x402 with the two texts, 0x402 with 0, 0, 0x403 with the flag, sent to the
  // parent of the page window (nothing while the page has no window).
  void SendPanelWarning(const Qor::String& title, const Qor::String& message);
  void ClearPanelWarning();
  void SendPanelDone(bool done);
  // Event 34 with every setting id the model binds, delivered to this handler only (document
  // event 38). A page that shows other models too overrides it and calls this one last.
  virtual void RenotifyModelChanged();

  // Leaves the model and the document's subject (again: nothing).
  void Unregister();
  bool IsRegistered() const { return registered_; }

  ModelBaseNoTpl& Model() const { return *model_; }
  const std::shared_ptr<ModelBaseNoTpl>& SharedModel() const { return model_; }
  CardyxDocument& Document() const { return document_; }
  // The page's open typed edit.
  TypedEditBaseline& TypedEdits() { return typedEdits_; }

 protected:
  // Whether the page is handling its own input (its change events are then its own).
  virtual bool PageUpdating() const { return false; }
  // The page window whose parent is the panel.
  virtual HWND PageWindow() const = 0;
  // Calls of the operations that a page may leave alone: the page base calls the page's own
  // override and skips the call when the page has none.
  virtual void CallCalibrationApplied() = 0;
  virtual void CallCalibrationDisabled() = 0;
  virtual void CallDataChanged() = 0;

 private:
  void HandleModelChanged(const ModelChangedPayload* payload);
  void HandleCheckFailed(const ModelCheckFailedPayload* payload);
  void HandleApplied(ModelBaseNoTpl* model);
  void HandleDisabled(ModelBaseNoTpl* model);
  void HandleAnalysisUpdated(LONG_PTR hint);
  void HandleDataChanged(LONG_PTR hint);
  ISubject* DocumentSubject() const;

  CardyxDocument& document_;
  std::shared_ptr<ModelBaseNoTpl> model_;
  bool registered_ = false;
  TypedEditBaseline typedEdits_;
};

}  // namespace Cardyx
