// document_settings_text.cpp — the document's settings written and read as text
// (ICardyxSettingsText), as the host's command line and scripts set them.
#include "document/cardyx_document.h"
#include "document/setting_text.h"
#include "platform/base/utf.h"
#include "platform/com/bstr.h"

namespace Cardyx {

HRESULT CardyxDocument::SetSettingText(LONG modelId, LONG setting, LPCWSTR text) {
  if (text == nullptr) return E_POINTER;
  std::shared_ptr<ModelBaseNoTpl> model = GetModel(modelId);
  if (!model) return E_INVALIDARG;
  const SettingValue* binding = model->Binding(setting);
  if (binding == nullptr) return E_INVALIDARG;
  model->EndHeldEdit();  // a page's open edit goes back to before it began, and ends
  model->SnapshotModel();
  if (!ParseSettingValue(*binding, Utf16ToUtf8(text))) {
    model->Revert();
    return E_INVALIDARG;
  }
  if (model->CheckValues().failed) {
    model->Revert();
    return E_FAIL;
  }
  model->Commit();
  return S_OK;
}

HRESULT CardyxDocument::GetSettingText(LONG modelId, LONG setting, BSTR* text) {
  if (text == nullptr) return E_POINTER;
  *text = nullptr;
  std::shared_ptr<ModelBaseNoTpl> model = GetModel(modelId);
  const SettingValue* binding = model ? model->Binding(setting) : nullptr;
  if (binding == nullptr) return E_INVALIDARG;
  const std::u16string value = Utf8ToUtf16(FormatSettingValue(*binding));
  *text = SysAllocStringLen(value.c_str(), static_cast<UINT>(value.size()));
  return *text != nullptr ? S_OK : E_OUTOFMEMORY;
}

}  // namespace Cardyx
