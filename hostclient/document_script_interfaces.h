// document_script_interfaces.h — ICardyxDocumentScript: what the host's command line and its
// scripts ask of the module's document beyond single settings written as text
// (ICardyxSettingsText): which models the document has made and the settings they bind, a setting
// written as a script writes it or as a step page commits it, a setting compared with a text in
// the setting's own type, the guided workflow's steps for the document's kind, online mode
// switched by the document's own toggle, and the number of loops read.
//
// Queried from the module document. Plain COM on the host's user-interface thread. Texts are the
// settings' one text form (UTF-16 here; numbers in the classic locale, "true"/"false", a channel
// as its 0-based index …); BSTRs are the caller's to free. Only FindModel with `make` makes a
// model; every other call answers about the models made so far.
#pragma once
#include "hostclient/kiv_interfaces.h"

struct ICardyxDocumentScript : IUnknown {
  // S_OK when model `model` is made, S_FALSE when it is not. With `make` a model the module
  // registers is made first (as the document makes a model on its first request).
  virtual HRESULT FindModel(LONG model, VARIANT_BOOL make) = 0;
  // The lowest setting id above `after` that the model binds, in *setting: S_OK; S_FALSE when
  // there is none (*setting -1). Start with `after` = -1.
  virtual HRESULT NextBoundSetting(LONG model, LONG after, LONG* setting) = 0;
  // Writes the setting from its text form, then commits the model. With `check` the model first
  // checks its values, as a step page does before it stores them: a refusal reverts the edit,
  // answers E_FAIL and gives the model's reason in *reason (empty when it gives none; `reason`
  // may be null); a calibration's applied flag written true is refused so too while the
  // calibration's earlier step of a guided workflow is not complete. Without `check` the value
  // is committed as it reads.
  virtual HRESULT WriteSetting(LONG model, LONG setting, LPCWSTR text, VARIANT_BOOL check,
                               BSTR* reason) = 0;
  // Compares the setting with the value its text form gives, in the setting's own type: numbers
  // by the settings' tolerance (hostclient/nearly_equal.h), the empty and the invalid number
  // equal to themselves only, other types exactly. S_OK when equal, S_FALSE when not; *actual
  // the setting's own text form either way.
  virtual HRESULT CompareSetting(LONG model, LONG setting, LPCWSTR text, BSTR* actual) = 0;
  // The rows of the guided workflow's step table for the document's kind (set-up model's
  // workflow kind), and the step id of a row (0-based).
  virtual HRESULT GetWorkflowStepCount(LONG* count) = 0;
  virtual HRESULT GetWorkflowStepId(LONG row, LONG* step) = 0;
  // Switches online mode to `on` through the document's own toggle (the command of the menu,
  // which may ask the user) when it is not so already; *now the mode afterwards.
  virtual HRESULT SwitchOnlineMode(VARIANT_BOOL on, VARIANT_BOOL* now) = 0;
  // The number of loops the results model holds in its normal set.
  virtual HRESULT GetLoopCount(LONG* loops) = 0;
  // The model's apply check as a step page asks it (a calibration model: its prerequisite step
  // with workflow mode on, its values filled in, then its applied flag), except that values not
  // all filled in are said before the prerequisite step (no completed step would let such a
  // calibration apply): S_OK when it passes, S_FALSE when it fails, with the check's caption
  // and message (both empty when it fails without texts, such as a calibration that is merely
  // not applied).
  virtual HRESULT GetApplyStatus(LONG model, BSTR* caption, BSTR* message) = 0;
  // Asks the setting's rule and the model's check about a value without writing it: the text is
  // written into a copy of the model (with the bool setting `applied` of the model set true too,
  // as a command that writes the value and applies the calibration does; -1 for none) and the
  // copy checked as WriteSetting with `check` checks. S_OK when accepted, E_FAIL with the reason
  // in *reason when refused, WriteSetting's other failures for a model, setting or text that is
  // none. The document does not change.
  virtual HRESULT CheckSetting(LONG model, LONG setting, LPCWSTR text, LONG applied,
                               BSTR* reason) = 0;
  // The model's values as they are against its check (each setting's rule, then the model's
  // checks across them, then a calibration's applied flag against the values it needs and its
  // earlier step): S_OK
  // when they pass, E_FAIL with the reason when not (a document's settings restored as saved,
  // which no door would have accepted).
  virtual HRESULT CheckModelValues(LONG model, BSTR* reason) = 0;
  // The rule of a setting in one line: "any", "range LOW HIGH" (" or empty"), "choices A,B,…",
  // "unit" or "channel".
  virtual HRESULT GetSettingRule(LONG model, LONG setting, BSTR* rule) = 0;
  // The part of the model's apply check that asks its earlier step of a guided workflow, whatever
  // its values and applied flag (a command that sets the values and applies the calibration asks
  // it before it is sent, as WriteSetting asks it of the flag written true): S_OK when the step
  // is complete or the model has none, E_FAIL with the check's words ("Complete the setup step
  // before applying pressure calibration.") when not. The document does not change.
  virtual HRESULT CheckEarlierStep(LONG model, BSTR* reason) = 0;
  // Notes a write of setting `setting` of model `model` in the same run of writes as the next
  // WriteSetting (settings written one after another and judged together, as `document --set`
  // gives them): `when` -1 for a write made before it, 1 for one still to come; 0 forgets every
  // write noted. Until forgotten, the checks that judge one setting against another (no channel
  // another source role holds) judge two settings at the last write of either in the run, by
  // the state the run leaves: a swap of two channels passes, as the two written at once would,
  // and two roles the run leaves on one channel are refused at the later of their writes. Each
  // value is still judged by its own rule when written. The document does not change.
  virtual HRESULT NoteRunWrite(LONG model, LONG setting, LONG when) = 0;
};

// The failures of the calls that name a model and a setting, besides E_POINTER for a null text
// or out pointer: a model that is not made; a setting the model does not bind; a text that does
// not read as the setting's type (nothing changed).
inline constexpr HRESULT CARDYX_E_NOMODEL = DISP_E_BADINDEX;
inline constexpr HRESULT CARDYX_E_NOSETTING = DISP_E_MEMBERNOTFOUND;
inline constexpr HRESULT CARDYX_E_SETTINGTEXT = DISP_E_TYPEMISMATCH;

inline constexpr IID IID_ICardyxDocumentScript = {
    0x7A3D5E12, 0x4C2B, 0x4E81, {0x9D, 0x36, 0x52, 0x45, 0x53, 0x55, 0x4C, 0x03}};
