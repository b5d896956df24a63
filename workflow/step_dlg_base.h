// step_dlg_base.h — the step-page framework: the page base Cardyx::StepDlgBase<T, N>, the class
// objects Cardyx::StepDlgClassObj<T>, the page helpers (ReadEditDouble, AlignToDescription,
// FitStaticTextHeight, the italic hint font, the host's sampling and Settings states), the
// combo box that shows "Choose ..." while nothing is chosen (ChooseCombo) and Qor::WTLUtils.
//
// A page class T with step id N (1–13) derives from StepDlgBase<T, N>, names its template with
// `enum { IDD = <id> };`, writes its message map with BEGIN_MSG_MAP(T) ... CHAIN_MSG_MAP(
// StepDlgBase<T, N>) END_MSG_MAP() (its own WM_INITDIALOG work leaves bHandled FALSE so that the
// framework's initialisation follows) and a resize map (BEGIN_DLGRESIZE_MAP). It may name its
// control lists by hiding the static functions HintStatics (default: 1074) and SamplingLabels
// (default: none).
//
// Lifecycle. StepDlgClassObj<T>::Create makes the page object for the document (its model
// handler registers with the model and the document) and its modeless dialog from the module's
// resources. The window owns the page: WM_INITDIALOG runs the page's own work, then
// StepDlgBase::OnInitDialog (first display with commits suspended, hint fonts and fitting,
// sampling labels, the host's modeless filter and the idle handler, dialog resizing); WM_DESTROY
// runs OnStepClosing (revert of values that fail the check, filter and idle handler removed, the
// handler leaves the model and the document); after the last message the page deletes itself.
// User-interface thread only.
#pragma once
#include <functional>
#include <memory>
#include <span>
#include <type_traits>
#include <vector>

#include "document/cardyx_document.h"
#include "foundation/qor_string.h"
#include "hostclient/host_services.h"
#include "platform/atl/atlframe.h"
#include "platform/atl/atlwin.h"
#include "platform/win/kernel/module.h"
#include "workflow/owl_sampling_button.h"
#include "workflow/step_dlg_model_handler.h"
#include "workflow/white_dlg.h"

namespace Cardyx {

// Control ids the framework knows.
inline constexpr int kDescriptionId = 1074;      // the page's description (hint static)
inline constexpr int kDetectorSettingsId = 1092;  // "Adjust detector settings" button

// The model id of step 1–13 (0 for any other step).
constexpr int StepModelId(int stepId) {
  constexpr int kModels[] = {0, 1, 2, 3, 4, 5, 6, 7, 10, 11, 14, 17, 18, 19};
  return stepId >= 1 && stepId <= 13 ? kModels[stepId] : 0;
}

// ---- page helpers ------------------------------------------------------------------------------

// The control's text parsed with ParseDoubleText: the empty-field NaN for empty text (and for a
// missing control), the invalid NaN for text that does not parse.
double ReadEditDouble(HWND dialog, int id);
// Puts the control over the horizontal extent of the description 1074: left edge one pixel left
// of it, width two pixels more; top and height kept. Nothing when either control is missing.
void AlignToDescription(HWND dialog, int id);
// The same over the horizontal extent of the control `referenceId`.
void AlignToControl(HWND dialog, int id, int referenceId);
// Measures the control's text at its width and font with word breaks (the "TEXTSTYLE" theme's
// text extent, part 4, when themed; DrawText otherwise). When the text is d > 0 pixels taller than
// the control, the control gets the text's height, every other child whose top lies below the
// control's top moves down by d and the dialog window grows by d. Answers d (0: nothing changed;
// also for a missing control or one without text).
int FitStaticTextHeight(HWND dialog, int id);
// Adds the texts to the drop-down list in order; while adding, the list's drop-down width grows
// to a text's width (measured in the default GUI font in `page`'s device context) plus
// kDropWidthMargin whenever that text is wider than the widest so far, starting from the list's
// current drop-down width.
inline constexpr int kDropWidthMargin = 8;
void FillDropDownList(HWND page, HWND list, const std::vector<Qor::String>& texts);
// The italic hint font: the icon-title font's face at the height of `controlFont`, italic
// (owned by the caller).
HFONT CreateHintFont(HFONT controlFont);
// The host data document's sampling state (false without a document or an online source).
bool IsHostSampling(CardyxDocument& document);
// The host document's state flag that also disables the module's Settings command.
bool IsSettingsCommandBlocked(CardyxDocument& document);
// "Stop sampling:" (267) while sampling, "Start sampling:" (266) otherwise; loaded once.
const Qor::String& SamplingLabelText(bool sampling);
// The module's text `id` (product placeholders replaced).
Qor::String StepPageText(UINT id);
// The apply rule of a check box `boxId` whose state is the bool setting `appliedId` of `model`,
// after the user clicked it. Ticking: when the value check fails the box is unticked, the model
// reverted to what it held before its open edit (values and flags: a refused value is never kept
// for a later edit to meet), the check's balloon shown at the box and nothing stored; otherwise the setting takes the box's state (unless
// locked) and the model is committed; then the value check runs again, and the full status:
// either failing unticks the box and clears the setting again (unless locked, committed once
// more), so that a refused tick leaves the model as before, with the balloon of the failing
// status. Unticking stores false and commits. `updating` is the page's updating flag (lowered
// while the model is reverted, so that the page shows the values it went back to).
// With the page's typed edit `typed`, the boxes typed into are stored again before the check,
// and a refusal puts the models back to what they held before the edit's first keystroke while
// the boxes keep their text (TypedEditBaseline); an Apply that takes ends the edit.
void ApplyCheckBoxRule(HWND dialog, int boxId, ModelBaseNoTpl& model, int appliedId,
                       bool* updating = nullptr, TypedEditBaseline* typed = nullptr);
// The same rule with the applied setting written by `writeApplied` (a page that records what it
// wrote), which answers false when the setting is locked.
void ApplyCheckBoxRule(HWND dialog, int boxId, ModelBaseNoTpl& model,
                       const std::function<bool(bool)>& writeApplied, bool* updating = nullptr,
                       TypedEditBaseline* typed = nullptr);

// Commits what a keystroke in box `boxId` stored into `model`. While the calibration is applied
// (setting `appliedId` true) every keystroke takes effect at once, so a value the model refuses
// is not kept open: the models go back to what they held before the typed edit's first keystroke
// (values and flag, the channel's conversion with them), the box keeps its text and shows the
// refusal. Otherwise the edit stays open when refused, for the Apply to judge.
void CommitTypedKeystroke(HWND dialog, int boxId, ModelBaseNoTpl& model, int appliedId,
                          bool* updating, TypedEditBaseline* typed);

// The model's rule on a write a page's list or box is about to make: `write` is made on a detached
// copy of `model` as it is and judged as an edit of it (only what the write changed, as a
// set-setting write is judged), the model itself untouched. The refusal's status (the rule's
// caption and words), or OK. A page that gets a refusal leaves the model as it is, shows its
// control's old value again and the refusal in a balloon, so that its list refuses what
// `set-setting` and `--set` refuse, and nothing its observers follow (a calibration's channel)
// moves meanwhile.
ModelStatus JudgeWrite(ModelBaseNoTpl& model, const std::function<void(ModelBaseNoTpl&)>& write);

// The re-entrancy guard of a page's input handlers: sets the page's updating flag for the
// handler's duration and clears it at the end (also on an exception) only when this guard was
// the one that set it, so a nested handler leaves the outer one's flag alone.
class DisarmFlagGuard {
 public:
  explicit DisarmFlagGuard(bool& flag) : flag_(flag), armed_(!flag) { flag_ = true; }
  ~DisarmFlagGuard() {
    if (armed_) flag_ = false;
  }
  DisarmFlagGuard(const DisarmFlagGuard&) = delete;
  DisarmFlagGuard& operator=(const DisarmFlagGuard&) = delete;

 private:
  bool& flag_;
  bool armed_;
};

// A combo box that draws "Choose ..." (string 262, loaded once) after its normal painting while
// it has no selection: in its font, 4 pixels from the left edge, vertically centred, on a
// transparent background, grey while the combo is disabled.
class ChooseCombo : public ATL::CWindowImpl<ChooseCombo> {
 public:
  static constexpr int kTextIndent = 4;  // pixels from the combo's left edge
  BEGIN_MSG_MAP(ChooseCombo)
  MESSAGE_HANDLER(WM_PAINT, OnPaint)
  END_MSG_MAP()

 private:
  LRESULT OnPaint(UINT msg, WPARAM wparam, LPARAM lparam, BOOL& handled);
};

}  // namespace Cardyx

namespace Qor {

// Helper functions over the child windows of the ATL window T.
template <class T>
class WTLUtils {
 public:
  // The child's rectangle in T's client coordinates ({0,0,0,0} when missing).
  RECT ChildRect(int id) const {
    HWND self = static_cast<const T*>(this)->m_hWnd;
    RECT r{0, 0, 0, 0};
    if (HWND c = ::GetDlgItem(self, id)) {
      ::GetWindowRect(c, &r);
      ::MapWindowPoints(nullptr, self, reinterpret_cast<POINT*>(&r), 2);
    }
    return r;
  }
  // Whether T has a child with that id.
  bool HasChild(int id) const {
    return ::GetDlgItem(static_cast<const T*>(this)->m_hWnd, id) != nullptr;
  }
};

}  // namespace Qor

namespace Cardyx {

template <class T, int N>
class StepDlgBase : public ATL::CDialogImpl<T>,
                    public WTL::CMessageFilter,
                    public WTL::CIdleHandler,
                    public WTL::CDialogResize<T>,
                    public Qor::WhiteDlg<T>,
                    public Qor::WTLUtils<T>,
                    public StepDlgModelHandler {
  static_assert(N >= 1 && N <= 13, "a step id is 1 to 13");

 public:
  static constexpr int kStepId = N;
  static constexpr int kModelId = StepModelId(N);

  explicit StepDlgBase(CardyxDocument& document) : StepDlgModelHandler(document, kModelId) {}
  ~StepDlgBase() override {
    if (hintFont_) ::DeleteObject(hintFont_);
  }

  // Dialogs come from the module's own resources.
  static HINSTANCE Instance() { return ThisModuleHandle(); }
  // The dialog template the class object creates the page from (a page hides this to choose
  // its template when it is made).
  static int TemplateId() { return T::IDD; }

  // The page's control lists (a page hides these to name its own).
  static std::span<const int> HintStatics() {
    static constexpr int kIds[] = {kDescriptionId};
    return kIds;
  }
  static std::span<const int> SamplingLabels() { return {}; }
  static std::span<const int> SamplingButtonPlaces() { return {}; }

  // Whether the page overrides the operations the framework may skip (decided when compiled).
  static constexpr bool kOverridesDataChanged =
      !std::is_same_v<decltype(&T::OnDataChanged), decltype(&StepDlgModelHandler::OnDataChanged)>;
  static constexpr bool kOverridesCalibrationApplied =
      !std::is_same_v<decltype(&T::OnCalibrationApplied),
                      decltype(&StepDlgModelHandler::OnCalibrationApplied)>;
  static constexpr bool kOverridesCalibrationDisabled =
      !std::is_same_v<decltype(&T::OnCalibrationDisabled),
                      decltype(&StepDlgModelHandler::OnCalibrationDisabled)>;

  // The framework's part of every page's message map.
  BEGIN_MSG_MAP(StepDlgBase)
  MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialogMessage)
  MESSAGE_HANDLER(WM_DESTROY, OnDestroyMessage)
  CHAIN_MSG_MAP(WTL::CDialogResize<T>)
  MESSAGE_HANDLER(WM_SIZE, OnSizeMessage)
  CHAIN_MSG_MAP(Qor::WhiteDlg<T>)
  END_MSG_MAP()

  // WTL's message filter: keyboard navigation of the modeless page.
  BOOL PreTranslateMessage(MSG* msg) override { return ::IsDialogMessageW(this->m_hWnd, msg); }
  // 1092 is enabled exactly while the host allows the Settings command.
  BOOL OnIdle() override {
    if (HWND button = ::GetDlgItem(this->m_hWnd, kDetectorSettingsId))
      ::EnableWindow(button, IsSettingsCommandBlocked(Document()) ? FALSE : TRUE);
    return FALSE;
  }

  // Every control of the sampling-label list shows the host's sampling state.
  void UpdateSamplingLabels() {
    std::span<const int> ids = T::SamplingLabels();
    if (ids.empty()) return;
    const Qor::String& text = SamplingLabelText(IsHostSampling(Document()));
    for (int id : ids)
      if (HWND label = ::GetDlgItem(this->m_hWnd, id)) ::SetWindowTextW(label, text.c_str());
  }

  // The framework's initialisation (after the page's own WM_INITDIALOG work).
  BOOL OnInitDialog() {
    ModelBaseNoTpl& model = Model();
    model.SetCommitSuspended(true);
    OnModelChanged(model.GetBoundSettingIds());
    if constexpr (kOverridesDataChanged) static_cast<T*>(this)->OnDataChanged();
    model.SetCommitSuspended(false);
    for (int id : T::HintStatics()) {
      HWND control = ::GetDlgItem(this->m_hWnd, id);
      if (!control) continue;
      if (!hintFont_)
        hintFont_ = CreateHintFont(reinterpret_cast<HFONT>(::SendMessageW(control, WM_GETFONT, 0, 0)));
      ::SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(hintFont_), FALSE);
      FitStaticTextHeight(this->m_hWnd, id);
    }
    for (int id : T::SamplingButtonPlaces())
      if (HWND place = ::GetDlgItem(this->m_hWnd, id))
        samplingButtons_.push_back(std::make_unique<OwlSamplingButton>(
            place, Document().DataDocument(),
            [this](bool sampling) { static_cast<T*>(this)->OnSamplingStateChanged(sampling); }));
    UpdateSamplingLabels();
    if (IHostAppServices* app = GetHostAppServices()) app->AddModelessFilter(this->m_hWnd);
    WTL::AddPumpIdleHandler(this);
    this->DlgResize_Init(false, true, 0);
    return TRUE;
  }

  // Closing (WM_DESTROY): values that fail the check are reverted; the filter, the idle handler
  // and the registrations with the model and the document go. A page that edits other models
  // hides it with its own, which ends by calling this one.
  void OnStepClosing() {
    ModelBaseNoTpl& model = Model();
    if (model.CheckValues().failed) {
      // Back to what the model held before the typed edit began (else before its open edit).
      if (TypedEdits().Holds(model)) TypedEdits().Restore(this->m_hWnd, &model);
      else model.Revert();
    }
    if (IHostAppServices* app = GetHostAppServices()) app->RemoveModelessFilter(this->m_hWnd);
    WTL::RemovePumpIdleHandler(this);
    Unregister();
  }

  // The sampling buttons' callback: the sampling labels follow the host's state.
  void OnSamplingStateChanged(bool sampling) {
    (void)sampling;
    UpdateSamplingLabels();
  }
  const std::vector<std::unique_ptr<OwlSamplingButton>>& SamplingButtons() const {
    return samplingButtons_;
  }

  HFONT HintFont() const { return hintFont_; }
  // Set while the page handles input from one of its controls (DisarmFlagGuard).
  bool updating_ = false;
  // True while Create of the class object runs (the page object is then deleted by Create when
  // the dialog cannot be made).
  bool creating_ = false;

 protected:
  HWND PageWindow() const override { return this->m_hWnd; }
  bool PageUpdating() const override { return updating_; }
  void CallCalibrationApplied() override {
    if constexpr (kOverridesCalibrationApplied) static_cast<T*>(this)->OnCalibrationApplied();
  }
  void CallCalibrationDisabled() override {
    if constexpr (kOverridesCalibrationDisabled) static_cast<T*>(this)->OnCalibrationDisabled();
  }
  void CallDataChanged() override {
    if constexpr (kOverridesDataChanged) static_cast<T*>(this)->OnDataChanged();
  }
  void OnFinalMessage(HWND) override {
    if (!creating_) delete static_cast<T*>(this);
  }

 private:
  LRESULT OnInitDialogMessage(UINT, WPARAM, LPARAM, BOOL&) { return OnInitDialog(); }
  // After the resize map moved the placeholders, the sampling buttons follow them.
  LRESULT OnSizeMessage(UINT, WPARAM wparam, LPARAM, BOOL& handled) {
    if (wparam != SIZE_MINIMIZED)
      for (const auto& button : samplingButtons_) button->FollowPlaceholder();
    handled = FALSE;
    return 0;
  }
  LRESULT OnDestroyMessage(UINT, WPARAM, LPARAM, BOOL& handled) {
    static_cast<T*>(this)->OnStepClosing();
    handled = FALSE;
    return 0;
  }

  HFONT hintFont_ = nullptr;
  std::vector<std::unique_ptr<OwlSamplingButton>> samplingButtons_;
};

// The class object of page class T (one static instance per page class, named in the module's
// registration list).
template <class T>
class StepDlgClassObj final : public StepDlgClassObjBase {
 public:
  // The page for `document` as a modeless child dialog of `parent`; null (the page object
  // deleted after leaving the model and the document) when the dialog cannot be made, with the
  // last error ERROR_OUTOFMEMORY when its procedure thunk could not be prepared.
  HWND Create(HWND parent, CardyxDocument* document) override {
    if (document == nullptr) return nullptr;
    T* page = new T(*document);
    page->creating_ = true;
    HWND window = nullptr;
    try {
      window = page->ATL::template CDialogImpl<T>::CreateFromTemplate(parent, T::TemplateId());
    } catch (...) {
      // Memory refused while the dialog was made: the platform destroyed the half-made dialog,
      // the page goes as when it cannot be made.
      page->creating_ = false;
      page->Unregister();
      delete page;
      throw;
    }
    page->creating_ = false;
    if (window == nullptr || !::IsWindow(window)) {
      const DWORD error = ::GetLastError();
      page->Unregister();
      delete page;
      ::SetLastError(error);
      return nullptr;
    }
    return window;
  }
  int GetStepId() const override { return T::kStepId; }
};

}  // namespace Cardyx
