// step_dlg_base.cpp — the step pages' shared helpers (the page base itself is a template).
#include "workflow/step_dlg_base.h"

#include <algorithm>
#include <string>
#include <vector>

#include "document/edit_numbers.h"
#include "foundation/branded_string.h"
#include "foundation/special_numbers.h"
#include "hostclient/module_state.h"
#include "hostclient/recording_interfaces.h"
#include "platform/com/com_object.h"
#include "platform/theme/system_parameters.h"
#include "platform/theme/uxtheme.h"
#include "platform/win/gdi/user_draw.h"
#include "platform/win/user/controls.h"
#include "workflow/step_page_helpers.h"

namespace Cardyx {
namespace {

// The "TEXTSTYLE" part whose text extent measures a page's description.
constexpr int kTextStyleBodyPart = 4;
constexpr UINT kFitTextFlags = DT_WORDBREAK | DT_CALCRECT;

constexpr UINT kStartSamplingText = 266, kStopSamplingText = 267, kChooseText = 262;

std::u16string WindowText(HWND window) {
  const int length = ::GetWindowTextLengthW(window);
  std::u16string text(static_cast<size_t>(length) + 1, u'\0');
  const int got = ::GetWindowTextW(window, text.data(), length + 1);
  text.resize(static_cast<size_t>(got > 0 ? got : 0));
  return text;
}

RECT RectInParent(HWND window, HWND parent) {
  RECT r{};
  ::GetWindowRect(window, &r);
  ::MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

}  // namespace

void TypedEditBaseline::Typed(HWND dialog, int boxId, ModelBaseNoTpl& model) {
  Keep(model);
  if (std::find(boxes_.begin(), boxes_.end(), boxId) == boxes_.end()) boxes_.push_back(boxId);
  if (restored_) Replay(dialog, boxId);
}

TypedEditBaseline::~TypedEditBaseline() { Clear(); }

void TypedEditBaseline::Keep(ModelBaseNoTpl& model) {
  if (Holds(model)) return;
  std::shared_ptr<ModelBaseNoTpl> copy = CopyModel(model);
  if (!copy) return;
  kept_.emplace_back(&model, std::move(copy));
  model.SetEditHolder(this);
}

bool TypedEditBaseline::Holds(const ModelBaseNoTpl& model) const {
  return std::any_of(kept_.begin(), kept_.end(),
                     [&model](const auto& kept) { return kept.first == &model; });
}

void TypedEditBaseline::Replay(HWND dialog, int except) {
  restored_ = false;
  // A copy: the handlers add their box again (already remembered).
  const std::vector<int> boxes = boxes_;
  for (int id : boxes)
    if (HWND box = id != except ? ::GetDlgItem(dialog, id) : nullptr)
      ::SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), EN_CHANGE),
                     reinterpret_cast<LPARAM>(box));
}

void TypedEditBaseline::Restore(HWND dialog, ModelBaseNoTpl* only, bool keepRefused) {
  restoring_ = true;
  struct Done {
    bool& flag;
    ~Done() { flag = false; }
  } done{restoring_};
  std::vector<std::pair<int, std::u16string>> texts;
  for (int id : boxes_)
    if (HWND box = ::GetDlgItem(dialog, id)) texts.emplace_back(id, WindowText(box));
  PutModelsBack(only, keepRefused);
  for (const auto& [id, text] : texts)
    if (HWND box = ::GetDlgItem(dialog, id)) {
      // The pages' boxes take text set by the program without a change notice.
      if (WindowText(box) != text) ::SetWindowTextW(box, text.c_str());
    }
  restored_ = true;
}

void TypedEditBaseline::PutModelsBack(ModelBaseNoTpl* only, bool keepRefused) {
  for (auto& [model, kept] : kept_) {
    if (only != nullptr && model != only) continue;
    model->Revert();
    model->EditFrom(*kept);
    // Values that were refused already before the edit began cannot be committed again: they
    // stay in the model's open edit as they were (keepRefused), or the model keeps its last
    // committed values.
    if (!model->Commit() && !keepRefused) model->Revert();
  }
}

void TypedEditBaseline::EndEditForAnotherDoor() {
  {
    restoring_ = true;
    struct Done {
      bool& flag;
      ~Done() { flag = false; }
    } done{restoring_};
    PutModelsBack(nullptr);
  }
  Clear();
  endedElsewhere_ = true;
}

void TypedEditBaseline::Clear() {
  for (auto& [model, kept] : kept_) model->ReleaseEditHolder(this);
  boxes_.clear();
  kept_.clear();
  restored_ = false;
}

Qor::String StepPageText(UINT id) { return LoadBrandedString(ModuleState::Instance(), id, true); }

void ApplyCheckBoxRule(HWND dialog, int boxId, ModelBaseNoTpl& model, int appliedId,
                       bool* updating, TypedEditBaseline* typed) {
  ApplyCheckBoxRule(
      dialog, boxId, model,
      [&model, appliedId](bool applied) {
        return SetSettingValue<SettingType::kBool>(model, appliedId, applied, true);
      },
      updating, typed);
}

namespace {

// Runs `work` with the page's updating flag lowered (so that the page shows what the models
// went back to) and raises it again afterwards, also on an exception.
template <class F>
void WithUpdatingLowered(bool* updating, F&& work) {
  if (updating == nullptr) {
    work();
    return;
  }
  const bool was = *updating;
  *updating = false;
  struct Raise {
    bool& flag;
    bool value;
    ~Raise() { flag = value; }
  } raise{*updating, was};
  work();
}

}  // namespace

void ApplyCheckBoxRule(HWND dialog, int boxId, ModelBaseNoTpl& model,
                       const std::function<bool(bool)>& writeApplied, bool* updating,
                       TypedEditBaseline* typed) {
  HWND box = ::GetDlgItem(dialog, boxId);
  if (!box) return;
  const bool ticked = ::IsDlgButtonChecked(dialog, boxId) == BST_CHECKED;
  // A refused edit is not kept open: the models go back to what they held before it, values and
  // flags, so that no later edit, of this page or through another door, meets the refused value.
  // With the page's typed edit, that is before its first keystroke, and the boxes keep the text
  // as typed; without, the model's own open edit is reverted.
  auto restore = [&] {
    WithUpdatingLowered(updating, [&] {
      if (typed != nullptr) {
        typed->Keep(model);
        typed->Restore(dialog, &model, true);
      } else {
        model.Revert();
      }
    });
  };
  if (ticked) {
    if (typed != nullptr) {
      // The check meets what the boxes show: every typed box is stored again, as typed.
      typed->Keep(model);
      typed->Replay(dialog);
    }
    const ModelStatus check = model.CheckValues();
    if (check.failed) {
      ::CheckDlgButton(dialog, boxId, BST_UNCHECKED);
      restore();
      ShowStatusBalloon(box, check);
      return;
    }
  }
  writeApplied(ticked);
  model.Commit();
  if (!ticked) {
    // An untick the model took ends the typed edit as an Apply that took does.
    if (typed != nullptr && !model.HasSnapshot() && !model.ValidateSettings().failed)
      typed->Clear();
    return;
  }
  // A tick the value check refuses (a check that holds only while applied: the line taking the
  // channel's values beyond what a sample holds) leaves the model as it was before the click,
  // the flag included: the refused edit is not kept open for a later commit to take.
  ModelStatus failing = model.CheckValues();
  if (!failing.failed) failing = model.GetStatus();
  if (failing.failed) {
    writeApplied(false);
    model.Commit();
    if (typed != nullptr) restore();
    ::CheckDlgButton(dialog, boxId, BST_UNCHECKED);
    ShowStatusBalloon(box, failing);
    return;
  }
  // The edit took: the next keystroke begins a new one.
  if (typed != nullptr) typed->Clear();
}

void CommitTypedKeystroke(HWND dialog, int boxId, ModelBaseNoTpl& model, int appliedId,
                          bool* updating, TypedEditBaseline* typed) {
  const bool* flag = model.GetBoolSetting(appliedId);
  const bool applied = flag != nullptr && *flag;
  model.Commit();
  if (!applied || !model.HasSnapshot()) return;
  // Refused while applied: the edit is not kept open with the flag still true.
  const ModelStatus refusal = model.CheckValues();
  // The box keeps its text and the caret where the typing left it (the restore writes the
  // boxes' texts back), so that the next keystroke lands where the user types.
  HWND edit = ::GetDlgItem(dialog, boxId);
  DWORD from = 0, to = 0;
  if (edit != nullptr)
    ::SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
  WithUpdatingLowered(updating, [&] {
    if (typed != nullptr) {
      typed->Keep(model);
      typed->Restore(dialog, &model);
    } else {
      model.Revert();
    }
  });
  if (edit != nullptr) {
    ::SendMessageW(edit, EM_SETSEL, from, to);
    if (refusal.failed) ShowStatusBalloon(edit, refusal);
  }
}

ModelStatus JudgeWrite(ModelBaseNoTpl& model, const std::function<void(ModelBaseNoTpl&)>& write) {
  std::shared_ptr<ModelBaseNoTpl> trial = CopyModel(model);
  if (!trial) return OkModelStatus();
  trial->CopyBoundSettingsFrom(model);
  trial->SnapshotModel();
  write(*trial);
  return trial->ValidateSettings();
}

void FillDropDownList(HWND page, HWND list, const std::vector<Qor::String>& texts) {
  if (!list) return;
  int width = static_cast<int>(::SendMessageW(list, CB_GETDROPPEDWIDTH, 0, 0));
  HDC dc = ::GetDC(page);
  HGDIOBJ oldFont = ::SelectObject(dc, ::GetStockObject(DEFAULT_GUI_FONT));
  for (const Qor::String& text : texts) {
    SIZE extent{0, 0};
    ::GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.Length()), &extent);
    if (extent.cx > width) {
      ::SendMessageW(list, CB_SETDROPPEDWIDTH, static_cast<WPARAM>(extent.cx + kDropWidthMargin),
                     0);
      width = extent.cx;
    }
    ::SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
  }
  ::SelectObject(dc, oldFont);
  ::ReleaseDC(page, dc);
}

double ReadEditDouble(HWND dialog, int id) {
  HWND edit = ::GetDlgItem(dialog, id);
  if (!edit) return ParseDoubleText(std::u16string_view());
  // Read into a buffer kept between reads: a page reads its box on every keystroke, and a fresh
  // zero-filled buffer for a long text each time cost as much as the copy itself. A read made
  // while another is under way on the thread (from inside the box's text message) takes its own.
  thread_local std::u16string kept;
  thread_local bool inUse = false;
  std::u16string own;
  std::u16string& text = inUse ? own : kept;
  const bool took = !inUse;
  inUse = true;
  struct Release {
    bool took;
    ~Release() {
      if (took) inUse = false;
    }
  } release{took};
  const int length = ::GetWindowTextLengthW(edit);
  text.resize(static_cast<std::size_t>(std::max(length, 0)) + 1);
  const int got = ::GetWindowTextW(edit, text.data(), length + 1);
  return ParseDoubleText(
      std::u16string_view(text.data(), static_cast<std::size_t>(std::max(got, 0))));
}

void AlignToDescription(HWND dialog, int id) { AlignToControl(dialog, id, kDescriptionId); }

void AlignToControl(HWND dialog, int id, int referenceId) {
  HWND control = ::GetDlgItem(dialog, id);
  HWND description = ::GetDlgItem(dialog, referenceId);
  if (!control || !description) return;
  const RECT d = RectInParent(description, dialog);
  const RECT c = RectInParent(control, dialog);
  ::SetWindowPos(control, nullptr, d.left - 1, c.top, (d.right - d.left) + 2, c.bottom - c.top,
                 SWP_NOACTIVATE | SWP_NOZORDER);
}

int FitStaticTextHeight(HWND dialog, int id) {
  HWND control = ::GetDlgItem(dialog, id);
  if (!control) return 0;
  const std::u16string text = WindowText(control);
  if (text.empty()) return 0;
  const RECT place = RectInParent(control, dialog);
  const int width = place.right - place.left;

  RECT extent{0, 0, width, 0};
  HDC dc = ::GetDC(control);
  HGDIOBJ oldFont =
      ::SelectObject(dc, reinterpret_cast<HGDIOBJ>(::SendMessageW(control, WM_GETFONT, 0, 0)));
  if (HTHEME theme = OpenThemeData(control, u"TEXTSTYLE")) {
    const RECT bounding{0, 0, width, 0};
    GetThemeTextExtent(theme, dc, kTextStyleBodyPart, 0, text.c_str(), -1, kFitTextFlags,
                       &bounding, &extent);
    CloseThemeData(theme);
  } else {
    ::DrawTextW(dc, text.c_str(), -1, &extent, kFitTextFlags);
  }
  ::SelectObject(dc, oldFont);
  ::ReleaseDC(control, dc);

  const int textHeight = extent.bottom - extent.top;
  const int d = textHeight - (place.bottom - place.top);
  if (d <= 0) return 0;
  ::SetWindowPos(control, nullptr, 0, 0, width, textHeight,
                 SWP_NOMOVE | SWP_NOACTIVATE | SWP_NOZORDER);
  for (HWND child = ::GetWindow(dialog, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
    if (child == control) continue;
    const RECT r = RectInParent(child, dialog);
    if (r.top > place.top)
      ::SetWindowPos(child, nullptr, r.left, r.top + d, 0, 0,
                     SWP_NOSIZE | SWP_NOACTIVATE | SWP_NOZORDER);
  }
  RECT own{};
  ::GetWindowRect(dialog, &own);
  ::SetWindowPos(dialog, nullptr, 0, 0, own.right - own.left, own.bottom - own.top + d,
                 SWP_NOMOVE | SWP_NOACTIVATE | SWP_NOZORDER);
  return d;
}

HFONT CreateHintFont(HFONT controlFont) {
  LOGFONTW face{};
  SystemParametersInfoW(SPI_GETICONTITLELOGFONT, sizeof face, &face, 0);
  LOGFONTW control{};
  if (controlFont && ::GetObjectW(controlFont, sizeof control, &control) == sizeof control)
    face.lfHeight = control.lfHeight;
  face.lfItalic = TRUE;
  return ::CreateFontIndirectW(&face);
}

bool IsHostSampling(CardyxDocument& document) {
  ITrellDataDocument* data = document.DataDocument();
  if (data == nullptr) return false;
  ComPtr<IHostRecording> recording;
  ComPtr<IHostOnlineDataSource> online;
  LONG sampling = 0;
  return SUCCEEDED(data->QueryInterface(IID_IHostRecording,
                                        reinterpret_cast<void**>(recording.ReleaseAndGetAddressOf()))) &&
         recording && SUCCEEDED(recording->GetOnlineDataSource(online.ReleaseAndGetAddressOf())) &&
         online && SUCCEEDED(online->GetSamplingState(&sampling)) && sampling != 0;
}

bool IsSettingsCommandBlocked(CardyxDocument& document) { return document.IsHostDocumentBusy(); }

const Qor::String& SamplingLabelText(bool sampling) {
  static const Qor::String start = StepPageText(kStartSamplingText);
  static const Qor::String stop = StepPageText(kStopSamplingText);
  return sampling ? stop : start;
}

LRESULT ChooseCombo::OnPaint(UINT msg, WPARAM wparam, LPARAM lparam, BOOL&) {
  const LRESULT result = DefWindowProc(msg, wparam, lparam);
  if (::SendMessageW(m_hWnd, CB_GETCURSEL, 0, 0) != CB_ERR) return result;
  static const Qor::String choose = StepPageText(kChooseText);
  // The selection field: the whole client area of a closed combo, at most the field's height
  // (edit height and sunken edges) where the window also spans the open list.
  RECT client{};
  ::GetClientRect(m_hWnd, &client);
  const LRESULT editHeight = ::SendMessageW(m_hWnd, CB_GETITEMHEIGHT, static_cast<WPARAM>(-1), 0);
  if (editHeight > 0)
    client.bottom = std::min<LONG>(
        client.bottom, client.top + static_cast<LONG>(editHeight) + 2 * ::GetSystemMetrics(SM_CYEDGE));
  client.left += kTextIndent;
  HDC dc = ::GetDC(m_hWnd);
  HGDIOBJ oldFont =
      ::SelectObject(dc, reinterpret_cast<HGDIOBJ>(::SendMessageW(m_hWnd, WM_GETFONT, 0, 0)));
  ::SetBkMode(dc, TRANSPARENT);
  ::SetTextColor(dc, ::GetSysColor(::IsWindowEnabled(m_hWnd) ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
  ::DrawTextW(dc, choose.c_str(), -1, &client, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
  ::SelectObject(dc, oldFont);
  ::ReleaseDC(m_hWnd, dc);
  return result;
}

}  // namespace Cardyx
