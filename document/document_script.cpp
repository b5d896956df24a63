// document_script.cpp — what the host's command line and scripts ask of the document
// (ICardyxDocumentScript): the models made and their settings, settings written and compared in
// their text form, the workflow's steps, online mode, the loop count and a model's apply check.
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

#include "document/cardyx_document.h"
#include "document/setting_text.h"
#include "document/workflow_definitions.h"
#include "document/workflow_setup.h"
#include "foundation/special_numbers.h"
#include "hostclient/nearly_equal.h"
#include "platform/base/utf.h"
#include "platform/com/bstr.h"

namespace Cardyx {

namespace {

BSTR MakeBstr(const std::string& utf8) {
  const std::u16string text = Utf8ToUtf16(utf8);
  return SysAllocStringLen(text.c_str(), static_cast<UINT>(text.size()));
}

// A setting's value read from a text into a scratch member of the setting's own type: the model
// is not touched until the text is known to read.
struct ProbedValue {
  SettingValue value;
  std::shared_ptr<void> scratch;
};

bool Probe(const SettingValue& binding, const std::string& text, ProbedValue& probed) {
  probed.value = binding;
  std::visit(
      [&probed](auto*& member) {
        using T = std::remove_pointer_t<std::remove_reference_t<decltype(member)>>;
        auto copy = std::make_shared<T>(*member);
        member = copy.get();
        probed.scratch = copy;
      },
      probed.value);
  return ParseSettingValue(probed.value, text);
}

// Empty when `value` (an int setting whose rule is an index of a loop) names one of the `loops`
// loops or -1 for none; otherwise why not, as the refusal's reason: "the document has 188 loops:
// 0 to 187, or -1 for none". An index is checked against what exists at every door that writes
// it; a document's saved selection is not (it is put back to -1 by an analysis that finds fewer).
std::string LoopsAccepted(LONG loops) {
  if (loops <= 0) return "the document has no loops: -1 for none";
  return "the document has " + std::to_string(loops) + (loops == 1 ? " loop" : " loops") +
         ": 0 to " + std::to_string(loops - 1) + ", or -1 for none";
}

std::string LoopIndexRefusal(const SettingRule& rule, const SettingValue& value, LONG loops) {
  if (rule.kind == SettingRule::Kind::kLoopIndices) {
    // A set of loops, judged against the loops there are while there are some (a document not
    // analysed yet keeps what it is given; its model's rule refuses a negative index).
    const IndexSet* indices = SettingAs<SettingType::kIndexSet>(value);
    if (indices == nullptr || indices->empty() || loops <= 0 || *indices->rbegin() < loops)
      return {};
    return "loop " + std::to_string(*indices->rbegin()) + " is past the loops: the document has " +
           std::to_string(loops) + (loops == 1 ? " loop: 0" : " loops: 0 to " +
                                                                 std::to_string(loops - 1));
  }
  if (rule.kind != SettingRule::Kind::kLoopIndex) return {};
  const std::int32_t* index = SettingAs<SettingType::kInt>(value);
  if (index == nullptr || (*index >= -1 && *index < loops)) return {};
  return LoopsAccepted(loops);
}

// A text of a whole number too large for the setting's type ("99999999999", "1e11"), asked when
// the text did not read: for an index of a loop it is an index beyond the loops, refused as such
// rather than as no number.
bool BeyondTheLoops(const SettingRule& rule, const std::string& text) {
  return rule.kind == SettingRule::Kind::kLoopIndex && IsWholeNumberText(text);
}

// The text a setting was written from, noted with its model for the value check to name the
// number as written (blanks around it dropped), and forgotten when the check is done.
class WrittenText {
 public:
  WrittenText(ModelBaseNoTpl& model, LONG setting, const std::string& text) : model_(model) {
    const std::size_t first = text.find_first_not_of(' ');
    const std::size_t last = text.find_last_not_of(' ');
    model_.NoteWrittenText(static_cast<int>(setting),
                           first == std::string::npos ? std::string()
                                                      : text.substr(first, last - first + 1));
  }
  ~WrittenText() { model_.ForgetWrittenText(); }
  WrittenText(const WrittenText&) = delete;
  WrittenText& operator=(const WrittenText&) = delete;

 private:
  ModelBaseNoTpl& model_;
};

}  // namespace

// The model made so far and the setting it binds, or the failure that names what is missing.
HRESULT CardyxDocument::FindScriptSetting(LONG modelId, LONG setting,
                                          std::shared_ptr<ModelBaseNoTpl>& model,
                                          const SettingValue*& binding) {
  const auto found = models_.find(modelId);
  if (found == models_.end() || !found->second) return CARDYX_E_NOMODEL;
  model = found->second;
  binding = model->Binding(setting);
  return binding != nullptr ? S_OK : CARDYX_E_NOSETTING;
}

HRESULT CardyxDocument::FindModel(LONG modelId, VARIANT_BOOL make) {
  if (models_.count(modelId) != 0) return S_OK;
  if (make == VARIANT_FALSE) return S_FALSE;
  return GetModel(modelId) ? S_OK : S_FALSE;
}

HRESULT CardyxDocument::NextBoundSetting(LONG modelId, LONG after, LONG* setting) {
  if (setting == nullptr) return E_POINTER;
  *setting = -1;
  const auto found = models_.find(modelId);
  if (found == models_.end() || !found->second) return CARDYX_E_NOMODEL;
  const SettingIdSet ids = found->second->GetBoundSettingIds();
  for (int s = after < 0 ? 0 : static_cast<int>(after) + 1; s < kSettingIdCount; ++s) {
    if (!ids.Test(s)) continue;
    *setting = s;
    return S_OK;
  }
  return S_FALSE;
}

HRESULT CardyxDocument::WriteSetting(LONG modelId, LONG setting, LPCWSTR text, VARIANT_BOOL check,
                                     BSTR* reason) {
  if (reason != nullptr) *reason = nullptr;
  if (text == nullptr) return E_POINTER;
  std::shared_ptr<ModelBaseNoTpl> model;
  const SettingValue* binding = nullptr;
  if (const HRESULT hr = FindScriptSetting(modelId, setting, model, binding); FAILED(hr)) return hr;
  const std::string value = Utf16ToUtf8(text);
  ProbedValue probed;
  if (!Probe(*binding, value, probed)) {
    if (check == VARIANT_FALSE || !BeyondTheLoops(model->Rule(setting), value))
      return CARDYX_E_SETTINGTEXT;
    if (reason != nullptr)
      *reason = MakeBstr(LoopsAccepted(static_cast<LONG>(Results().First().LoopCount())));
    return E_FAIL;
  }
  // An edit left open with a value the model refuses (a page's box typed into and not applied) is
  // not carried into this one: the model goes back to what it held before that edit first, so
  // that this value is checked on its own and a refusal names its own reason. A page's edit goes
  // back to before its first keystroke, and ends.
  model->EndHeldEdit();
  if (model->HasSnapshot() && model->ValidateSettings().failed) model->Revert();
  model->SnapshotModel();
  ParseSettingValue(*binding, value);
  const WrittenText written(*model, setting, value);
  if (check != VARIANT_FALSE) {
    if (const std::string why = LoopIndexRefusal(model->Rule(setting), *binding,
                                                 static_cast<LONG>(Results().First().LoopCount()));
        !why.empty()) {
      model->Revert();
      if (reason != nullptr) *reason = MakeBstr(why);
      return E_FAIL;
    }
    ModelStatus status = model->CheckValues();
    // The applied flag written true is asked the apply check, both its parts, in the words its
    // step page gives: the values not all filled in ("Fill in all the pressure calibration boxes
    // before applying."), then the earlier step of a guided workflow not complete ("Complete the
    // setup step before applying pressure calibration."). Refused, not applied and switched off
    // again by the commit.
    if (!status.failed && setting == model->AppliedSettingId())
      status = model->AppliedWithoutValues();
    if (!status.failed && setting == model->AppliedSettingId())
      status = model->AppliedBeforeItsStep();
    if (status.failed) {
      model->Revert();
      if (reason != nullptr) *reason = MakeBstr(Utf16ToUtf8(status.message.View()));
      return E_FAIL;
    }
  }
  model->Commit();
  return S_OK;
}

HRESULT CardyxDocument::CompareSetting(LONG modelId, LONG setting, LPCWSTR text, BSTR* actual) {
  if (actual == nullptr) return E_POINTER;
  *actual = nullptr;
  if (text == nullptr) return E_POINTER;
  std::shared_ptr<ModelBaseNoTpl> model;
  const SettingValue* binding = nullptr;
  if (const HRESULT hr = FindScriptSetting(modelId, setting, model, binding); FAILED(hr)) return hr;
  ProbedValue probed;
  if (!Probe(*binding, Utf16ToUtf8(text), probed)) return CARDYX_E_SETTINGTEXT;
  bool same = false;
  if (const double* expected = SettingAs<SettingType::kDouble>(probed.value)) {
    const double value = *SettingAs<SettingType::kDouble>(*binding);
    if (IsEmptyNumberBits(*expected) || IsInvalidNumberBits(*expected) ||
        IsEmptyNumberBits(value) || IsInvalidNumberBits(value))
      same = IsEmptyNumberBits(*expected) == IsEmptyNumberBits(value) &&
             IsInvalidNumberBits(*expected) == IsInvalidNumberBits(value);
    else
      same = NearlyEqual(*expected, value);
  } else {
    same = SettingValuesEqual(probed.value, *binding);
  }
  *actual = MakeBstr(FormatSettingValue(*binding));
  if (*actual == nullptr) return E_OUTOFMEMORY;
  return same ? S_OK : S_FALSE;
}

HRESULT CardyxDocument::GetWorkflowStepCount(LONG* count) {
  if (count == nullptr) return E_POINTER;
  *count = Cardyx::GetWorkflowStepCount(Cardyx::GetWorkflowKind(*this));
  return S_OK;
}

HRESULT CardyxDocument::GetWorkflowStepId(LONG row, LONG* step) {
  if (step == nullptr) return E_POINTER;
  *step = 0;
  const WorkflowStepInfo* info = Cardyx::GetWorkflowStep(Cardyx::GetWorkflowKind(*this), row);
  if (info == nullptr) return E_INVALIDARG;
  *step = info->stepId;
  return S_OK;
}

HRESULT CardyxDocument::SwitchOnlineMode(VARIANT_BOOL on, VARIANT_BOOL* now) {
  if (now == nullptr) return E_POINTER;
  std::shared_ptr<ModelBaseNoTpl> setup = GetWorkflowSetupModel();
  if (!setup) return E_FAIL;
  const bool wanted = on != VARIANT_FALSE;
  if (*setup->GetBoolSetting(kSettingOnlineMode) != wanted) OnToggleOnlineMode();
  *now = *setup->GetBoolSetting(kSettingOnlineMode) ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT CardyxDocument::GetLoopCount(LONG* loops) {
  if (loops == nullptr) return E_POINTER;
  *loops = static_cast<LONG>(Results().First().LoopCount());
  return S_OK;
}

HRESULT CardyxDocument::GetApplyStatus(LONG modelId, BSTR* caption, BSTR* message) {
  if (caption == nullptr || message == nullptr) return E_POINTER;
  *caption = *message = nullptr;
  const auto found = models_.find(modelId);
  if (found == models_.end() || !found->second) return CARDYX_E_NOMODEL;
  // A calibration whose values are not all there says that first: no earlier step completed
  // would let it apply.
  ModelStatus status = found->second->GetApplyValuesStatus();
  if (!status.failed) status = found->second->GetApplyStatus();
  *caption = SysAllocStringLen(status.caption.c_str(), static_cast<UINT>(status.caption.Length()));
  *message = SysAllocStringLen(status.message.c_str(), static_cast<UINT>(status.message.Length()));
  if (*caption == nullptr || *message == nullptr) {
    SysFreeString(*caption);
    SysFreeString(*message);
    *caption = *message = nullptr;
    return E_OUTOFMEMORY;
  }
  return status.failed ? S_FALSE : S_OK;
}

HRESULT CardyxDocument::CheckSetting(LONG modelId, LONG setting, LPCWSTR text, LONG applied,
                                     BSTR* reason) {
  if (reason != nullptr) *reason = nullptr;
  if (text == nullptr) return E_POINTER;
  std::shared_ptr<ModelBaseNoTpl> model;
  const SettingValue* binding = nullptr;
  if (const HRESULT hr = FindScriptSetting(modelId, setting, model, binding); FAILED(hr)) return hr;
  // A detached copy: nothing it holds reaches the document or the models observing this one.
  std::shared_ptr<ModelBaseNoTpl> trial = CopyModel(*model);
  if (!trial) return E_FAIL;
  trial->CopyBoundSettingsFrom(*model);
  // The value is judged as an edit of the model as it is, as a write would be.
  trial->SnapshotModel();
  const SettingValue* trialBinding = trial->Binding(setting);
  if (trialBinding == nullptr) return CARDYX_E_SETTINGTEXT;
  if (!ParseSettingValue(*trialBinding, Utf16ToUtf8(text))) {
    if (!BeyondTheLoops(trial->Rule(setting), Utf16ToUtf8(text))) return CARDYX_E_SETTINGTEXT;
    if (reason != nullptr)
      *reason = MakeBstr(LoopsAccepted(static_cast<LONG>(Results().First().LoopCount())));
    return E_FAIL;
  }
  if (const std::string why = LoopIndexRefusal(trial->Rule(setting), *trialBinding,
                                               static_cast<LONG>(Results().First().LoopCount()));
      !why.empty()) {
    if (reason != nullptr) *reason = MakeBstr(why);
    return E_FAIL;
  }
  if (applied >= 0) {
    bool* flag = trial->GetBoolSetting(applied);
    if (flag == nullptr) return CARDYX_E_NOSETTING;
    *flag = true;
  }
  const WrittenText written(*trial, setting, Utf16ToUtf8(text));
  const ModelStatus status = trial->ValidateSettings();
  if (!status.failed) return S_OK;
  if (reason != nullptr) *reason = MakeBstr(Utf16ToUtf8(status.message.View()));
  return E_FAIL;
}

HRESULT CardyxDocument::CheckModelValues(LONG modelId, BSTR* reason) {
  if (reason != nullptr) *reason = nullptr;
  const auto found = models_.find(modelId);
  if (found == models_.end() || !found->second) return CARDYX_E_NOMODEL;
  // Judged as the values' texts are at every door that reads them.
  const WrittenText restored(*found->second, -1, std::string());
  ModelStatus status = found->second->ValidateSettings();
  // A calibration restored applied without the values it needs would be used as though applied
  // while no conversion can be built from them: refused as a commit would switch it off.
  if (!status.failed) status = found->second->AppliedWithoutValues();
  if (!status.failed) status = found->second->AppliedBeforeItsStep();
  if (!status.failed) return S_OK;
  if (reason != nullptr) *reason = MakeBstr(Utf16ToUtf8(status.message.View()));
  return E_FAIL;
}

HRESULT CardyxDocument::CheckEarlierStep(LONG modelId, BSTR* reason) {
  if (reason != nullptr) *reason = nullptr;
  const auto found = models_.find(modelId);
  if (found == models_.end() || !found->second) return CARDYX_E_NOMODEL;
  const ModelStatus status = found->second->EarlierStepStatus();
  if (!status.failed) return S_OK;
  if (reason != nullptr) *reason = MakeBstr(Utf16ToUtf8(status.message.View()));
  return E_FAIL;
}

HRESULT CardyxDocument::NoteRunWrite(LONG modelId, LONG setting, LONG when) {
  if (when == 0) {
    runWrites_.clear();
    return S_OK;
  }
  int& noted = runWrites_[{static_cast<int>(modelId), static_cast<int>(setting)}];
  noted = noted == 1 || when > 0 ? 1 : -1;
  return S_OK;
}

int CardyxDocument::RunWrite(int modelId, int id) {
  const auto found = runWrites_.find({modelId, id});
  return found != runWrites_.end() ? found->second : 0;
}

HRESULT CardyxDocument::GetSettingRule(LONG modelId, LONG setting, BSTR* rule) {
  if (rule == nullptr) return E_POINTER;
  *rule = nullptr;
  std::shared_ptr<ModelBaseNoTpl> model;
  const SettingValue* binding = nullptr;
  if (const HRESULT hr = FindScriptSetting(modelId, setting, model, binding); FAILED(hr)) return hr;
  *rule = MakeBstr(DescribeSettingRule(model->Rule(setting), TypeOf(*binding)));
  return *rule != nullptr ? S_OK : E_OUTOFMEMORY;
}

}  // namespace Cardyx
