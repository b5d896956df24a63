#include "views/view_pictures.h"

#include <memory>
#include <string_view>

#include "analysis/channel_calculation.h"
#include "document/cardyx_document.h"
#include "document/model_base.h"
#include "document/setting_ids.h"
#include "hostclient/ui/window_picture.h"
#include "platform/com/com_object.h"
#include "views/cardyx_setup_dialog.h"
#include "views/channel_calc_dialog.h"
#include "views/loop_view.h"
#include "views/hemodynamics_table_view.h"
#include "views/relation_plot_views.h"
#include "views/saline_cal_view.h"

namespace Cardyx {

namespace {

using Maker = CardyxViewBase* (*)(owl::TWindow* parent, IUnknown* hostDocument);

template <class View>
CardyxViewBase* Make(owl::TWindow* parent, IUnknown* hostDocument) {
  return new View(parent, nullptr, nullptr, hostDocument, nullptr);
}

struct Entry {
  std::u16string_view name;
  Maker make;
};
constexpr Entry kEntries[] = {{u"prsw", &Make<CardyxPRSWGraphView>},
                              {u"dpdt", &Make<CardyxdPdTMaxEDVGraphView>},
                              {u"pva-edv", &Make<CardyxPVAEDVView>},
                              {u"pva-esp", &Make<CardyxPVAESPView>},
                              {u"loop", &Make<CardyxAnalysisGraphView>},
                              {u"saline", &Make<CardyxSalineCalGraphView>},
                              {u"table", &Make<CardyxHemodynamicsTableView>}};

const Entry* Find(LPCWSTR name) {
  if (name == nullptr) return nullptr;
  for (const Entry& e : kEntries)
    if (e.name == std::u16string_view(name)) return &e;
  return nullptr;
}

// The view inside an alias of the caller's window; the alias deletes the view with it.
class ViewPicture final : public WindowPicture {
 public:
  using WindowPicture::WindowPicture;

 private:
  ~ViewPicture() override = default;
};

// The dialogs shown as pictures. A dialog edits data of the picture's own (copies of the models,
// a new calculation's settings), which the picture keeps until the dialog is gone.
constexpr std::u16string_view kSettingsPicture = u"settings";
constexpr std::u16string_view kSettingsEcgPicture = u"settings-ecg";
constexpr std::u16string_view kChannelCalcPicture = u"channel-calc";

bool IsDialogName(LPCWSTR name) {
  if (name == nullptr) return false;
  const std::u16string_view n(name);
  return n == kSettingsPicture || n == kSettingsEcgPicture || n == kChannelCalcPicture;
}

class DialogPicture final : public WindowPicture {
 public:
  using WindowPicture::WindowPicture;
  std::shared_ptr<ModelBaseNoTpl> setup, tau;
  std::unique_ptr<CardyxChannelCalculation::Settings> calculation;

 private:
  ~DialogPicture() override { DestroyWindows(); }  // the dialog before what it edits
};

// The settings dialog over copies of models 1 and 13: detection from the pressure signal, or
// (fromEcg) from the QRS events of the first channel of the dialog's QRS list (S_FALSE when the
// host has none). The channel-calculation dialog over a new calculation's settings.
HRESULT MakeDialogPicture(CardyxDocument& document, std::u16string_view name, HWND parent,
                          IUnknown** picture) {
  ComPtr<DialogPicture> made(new DialogPicture(parent));  // released on failure
  Qor::DialogBase* dialog = nullptr;
  if (name == kChannelCalcPicture) {
    made->calculation = std::make_unique<CardyxChannelCalculation::Settings>(0);
    dialog = new CardyxChannelCalculationDlg(&made->Parent(), 0, document.DataDocument(),
                                             *made->calculation);
  } else {
    made->setup = CopyModel(*document.GetModel(kModelSetup));
    made->tau = CopyModel(*document.GetModel(kModelTau));
    if (!made->setup || !made->tau) return E_FAIL;
    std::int32_t* source = made->setup->GetIntSetting(kSettingDetectionSource);
    if (source == nullptr) return E_FAIL;
    *source = 0;
    if (name == kSettingsEcgPicture) {
      QrsSourceMap sources;
      FillQrsSourceMap(document.DataDocument(), sources);
      Qor::String* qrs = made->setup->GetStringSetting(kSettingQrsSource);
      if (sources.empty() || qrs == nullptr) return S_FALSE;
      *source = 1;
      *qrs = Qor::String(sources.begin()->second);
    }
    dialog = new CardyxSetupDialog(&made->Parent(), document, *made->setup, *made->tau);
  }
  if (!dialog->Create()) return E_FAIL;
  ::SetWindowPos(dialog->GetHandle(), nullptr, 0, 0, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  ::ShowWindow(dialog->GetHandle(), SW_SHOWNA);
  *picture = made.Detach();
  return S_OK;
}

}  // namespace

bool IsViewPicture(LPCWSTR name) { return Find(name) != nullptr || IsDialogName(name); }

HRESULT MakeViewPicture(CardyxDocument& document, LPCWSTR name, HWND parent, LONG width,
                        LONG height, IUnknown** picture) {
  if (picture == nullptr) return E_POINTER;
  *picture = nullptr;
  if (IsDialogName(name)) return MakeDialogPicture(document, name, parent, picture);
  const Entry* entry = Find(name);
  if (entry == nullptr) return E_INVALIDARG;
  auto* made = new ViewPicture(parent);
  made->AddRef();  // the caller's reference
  CardyxViewBase* view =
      entry->make(&made->Parent(), static_cast<ICardyxDocInterface*>(&document));
  view->Attr.Style |= WS_CHILD | WS_VISIBLE;
  view->Attr.X = 0;
  view->Attr.Y = 0;
  view->Attr.W = width;
  view->Attr.H = height;
  if (!view->Create()) {
    made->Release();
    return E_FAIL;
  }
  *picture = made;
  return S_OK;
}

}  // namespace Cardyx
